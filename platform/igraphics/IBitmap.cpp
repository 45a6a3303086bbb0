/*
 * Builds a bitmap record, raising scale and frame count to at least 1 and deriving the logical
 * size from the surface's pixel size.
 */
#include "igraphics/IBitmap.h"

#include <cairo.h>

namespace iplug
{
namespace igraphics
{

IBitmap::IBitmap(std::shared_ptr<cairo_surface_t> surface, int nFrames, bool framesAreHorizontal,
                 const std::string& name, int scale)
    : mSurface(std::move(surface)), mScale(scale < 1 ? 1 : scale), mN(nFrames < 1 ? 1 : nFrames),
      mFramesAreHorizontal(framesAreHorizontal), mResourceName(name)
{
  if (mSurface)
  {
    // Integer division: a 201-pixel-wide image at scale 2 is 100 wide.
    mW = cairo_image_surface_get_width(mSurface.get()) / mScale;
    mH = cairo_image_surface_get_height(mSurface.get()) / mScale;
  }
}

} // namespace igraphics
} // namespace iplug
