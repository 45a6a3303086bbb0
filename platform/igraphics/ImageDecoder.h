#pragma once
// Decodes PNG (libpng) and JPEG (libjpeg-turbo) files into ARGB32
// premultiplied cairo images. The format is taken from the file's first
// bytes, not its name. A file that cannot be read or decoded gives null.
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

class ImageDecoder
{
public:
  static std::shared_ptr<cairo_surface_t> DecodeFile(const std::string& path);
  static std::shared_ptr<cairo_surface_t> DecodePNG(const std::string& path);
  static std::shared_ptr<cairo_surface_t> DecodeJPEG(const std::string& path);
  // Pixel size of an image file: read from a PNG's header, other formats
  // decoded. False when the file holds no image.
  static bool ReadSize(const std::string& path, int& width, int& height);
};

} // namespace igraphics
} // namespace iplug
