/*
 * Converts a cairo image surface to a PNG file. Unpremultiply reads the surface's 32-bit ARGB
 * words into a byte buffer of straight-alpha RGB or RGBA, choosing RGB only when every alpha is
 * 255. Write then sets fixed libpng options and writes that buffer row by row. It returns false if
 * the file cannot be opened, if libpng fails or if closing fails.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

struct Pixels
{
  std::vector<uint8_t> bytes; // rows of RGB or RGBA
  int channels = 4;           // 3 when every pixel is opaque
};

// Cairo keeps premultiplied ARGB in native-endian words; PNG wants
// straight alpha, byte order R G B A.
Pixels Unpremultiply(cairo_surface_t* surface)
{
  // Flushed so drawing still pending on the surface is in memory before its data is read.
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);

  bool opaque = true;
  // The scan stops at the first alpha below 255.
  for (int y = 0; y < h && opaque; ++y)
  {
    // Rows are addressed by stride, which may exceed four bytes times the width.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w && opaque; ++x)
      opaque = (row[x] >> 24) == 255;
  }

  Pixels out;
  out.channels = opaque ? 3 : 4;
  out.bytes.reserve(static_cast<size_t>(w) * h * out.channels);
  for (int y = 0; y < h; ++y)
  {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
    {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      auto straight = [a](uint32_t c) -> uint8_t
      { return a == 0 ? 0 : static_cast<uint8_t>((c * 255 + a / 2) / a); };
      // Red, green and blue come from bits 16, 8 and 0 of the native word, giving PNG's byte
      // order.
      out.bytes.push_back(straight((p >> 16) & 0xff));
      out.bytes.push_back(straight((p >> 8) & 0xff));
      out.bytes.push_back(straight(p & 0xff));
      if (!opaque)
        out.bytes.push_back(static_cast<uint8_t>(a));
    }
  }
  return out;
}

} // namespace

bool PngWriter::Write(const std::string& path, cairo_surface_t* surface)
{
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const Pixels pixels = Unpremultiply(surface);

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng jumps back here when a later call fails, and the structs and file are released.
  if (!info || setjmp(png_jmpbuf(png)))
  {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // These settings are fixed, so the same pixels always give the same bytes.
  png_set_compression_level(png, 9);
  png_set_compression_strategy(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               pixels.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const size_t rowBytes = static_cast<size_t>(w) * pixels.channels;
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(&pixels.bytes[static_cast<size_t>(y) * rowBytes]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // A failing close also counts as failure, since buffered bytes are written then.
  return std::fclose(file) == 0;
}
