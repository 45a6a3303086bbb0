#include "igraphics/IBitmap.h"

#include <cairo.h>

namespace iplug
{
namespace igraphics
{

IBitmap::IBitmap(std::shared_ptr<cairo_surface_t> surface, int nFrames, bool framesAreHorizontal,
                 const std::string& name)
    : mSurface(std::move(surface)), mN(nFrames < 1 ? 1 : nFrames), mFramesAreHorizontal(framesAreHorizontal),
      mResourceName(name)
{
  if (mSurface)
  {
    mW = cairo_image_surface_get_width(mSurface.get());
    mH = cairo_image_surface_get_height(mSurface.get());
  }
}

} // namespace igraphics
} // namespace iplug
