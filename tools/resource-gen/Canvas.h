#pragma once
#include <cairo.h>

// A transparent cairo image of a logical size drawn at a whole-number
// scale: the surface has scale times the pixels and the context is scaled,
// so painters draw in logical pixels and the @2x picture is drawn, never
// enlarged.
class Canvas
{
public:
  Canvas(int logicalWidth, int logicalHeight, int scale);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  cairo_t* Context() const { return mCr; }
  cairo_surface_t* Surface() const { return mSurface; }
  int Scale() const { return mScale; }
  int LogicalWidth() const { return mWidth; }
  int LogicalHeight() const { return mHeight; }

private:
  int mWidth;                // logical width
  int mHeight;               // logical height
  int mScale;                // device pixels per logical pixel
  cairo_surface_t* mSurface; // ARGB32, premultiplied
  cairo_t* mCr;              // drawing context, scaled by mScale
};
