/*
 * Creates a surface scale times the logical size with a context on it, and destroys the context
 * before the surface.
 */
#include "Canvas.h"

Canvas::Canvas(int logicalWidth, int logicalHeight, int scale)
    : mWidth(logicalWidth), mHeight(logicalHeight), mScale(scale),
      mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, logicalWidth * scale, logicalHeight * scale)),
      mCr(cairo_create(mSurface))
{
  // Drawing coordinates are logical pixels from here on.
  cairo_scale(mCr, scale, scale);
}

Canvas::~Canvas()
{
  cairo_destroy(mCr);
  cairo_surface_destroy(mSurface);
}
