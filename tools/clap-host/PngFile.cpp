/*
 * Copies an RGB picture into a cairo image surface and has cairo encode it as PNG into the
 * temporary path that ReplaceFileAtomically hands out, destroying the surface on every way out.
 */
#include "PngFile.h"

#include <cairo.h>

#include <cstring>

#include "FileIO.h"
#include "HostError.h"

void WritePngFile(const std::string& path, const RgbImage& image)
{
  // The pixel count must equal width times height (a 3 x 2 picture needs exactly 6 words), because
  // the row copy reads width words per row from the vector.
  if (image.mWidth <= 0 || image.mHeight <= 0 ||
      image.mPixels.size() != static_cast<size_t>(image.mWidth) * static_cast<size_t>(image.mHeight))
    throw HostError("no picture to write");
  // RGB24 keeps one pixel in the low 24 bits of a native 32-bit word, which
  // is the picture's own layout; cairo writes it without an alpha channel.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.mWidth, image.mHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
  {
    cairo_surface_destroy(surface);
    throw HostError("no memory for a picture of " + std::to_string(image.mWidth) + " x " +
                    std::to_string(image.mHeight));
  }
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Rows go one at a time because cairo's stride may be wider than width * 4 bytes.
  for (int y = 0; y < image.mHeight; ++y)
    std::memcpy(data + static_cast<size_t>(y) * static_cast<size_t>(stride),
                image.mPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.mWidth),
                static_cast<size_t>(image.mWidth) * sizeof(uint32_t));
  // Tells cairo the surface memory was written directly, after the flush above made that access
  // valid.
  cairo_surface_mark_dirty(surface);
  try
  {
    ReplaceFileAtomically(
        path,
        [&](const std::string& tempPath)
        {
          const cairo_status_t status = cairo_surface_write_to_png(surface, tempPath.c_str());
          if (status != CAIRO_STATUS_SUCCESS)
            throw HostError("cannot write '" + path + "': " + cairo_status_to_string(status));
        });
  }
  catch (...)
  {
    // The surface is released before any error from the encode or the rename propagates.
    cairo_surface_destroy(surface);
    throw;
  }
  cairo_surface_destroy(surface);
}
