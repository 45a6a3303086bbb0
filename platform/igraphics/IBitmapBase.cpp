#include "igraphics/IBitmapBase.h"

#include <cmath>

namespace iplug
{
namespace igraphics
{

int IBitmapBase::FrameForValue(double value, int nFrames)
{
  if (nFrames < 1)
    return 1;
  const double d = 0.5 + value * static_cast<double>(nFrames - 1);
  // Out-of-range and NaN values land on the end frames instead of overflowing.
  if (!(d >= 0.0))
    return 1;
  if (d >= static_cast<double>(nFrames))
    return nFrames;
  const int frame = 1 + static_cast<int>(d);
  return frame > nFrames ? nFrames : frame;
}

} // namespace igraphics
} // namespace iplug
