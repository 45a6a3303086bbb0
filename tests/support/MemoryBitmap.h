#pragma once
// A bitmap made in memory for control tests: n transparent frames of w x h,
// stacked vertically, under a resource name that names no file.
#include "igraphics/IBitmap.h"

#include <cairo.h>
#include <memory>

namespace moxbar_test
{

inline iplug::igraphics::IBitmap MemoryBitmap(int n, int w, int h)
{
  std::shared_ptr<cairo_surface_t> s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * n),
                                     cairo_surface_destroy);
  return iplug::igraphics::IBitmap(s, n, false, "test");
}

} // namespace moxbar_test
