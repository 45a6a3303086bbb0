#pragma once
#include <cairo.h>
#include <string>

// Writes a cairo image as a PNG whose bytes depend on the pixels only:
// fixed compression and filters, no time stamp, no text chunks. Fully
// opaque images are written as RGB, others as straight-alpha RGBA.
class PngWriter
{
public:
  // False when the file cannot be written.
  static bool Write(const std::string& path, cairo_surface_t* surface);
};
