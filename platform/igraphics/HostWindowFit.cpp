#include "igraphics/HostWindowFit.h"

#include "igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{
namespace
{

float Clamp(const IGraphics& g, float s)
{
  return std::min(g.GetMaxScale(), std::max(g.GetMinScale(), s));
}

// The host's size in whole view points for a platform scale p.
int WholePoints(float logical, int hostPixels, float p)
{
  const int c = static_cast<int>(std::ceil(logical));
  if (static_cast<int>(static_cast<float>(c - 1) * p) == hostPixels)
    return c - 1;
  return static_cast<int>(static_cast<float>(c) * p) < hostPixels ? c + 1 : c;
}

} // namespace

bool HostWindowFit::Fits(const IGraphics& g, float s, int width, int height)
{
  const float p = g.GetPlatformWindowScale();
  const float W = static_cast<float>(g.Width());
  const float H = static_cast<float>(g.Height());
  return Clamp(g, s) == s && static_cast<int>(static_cast<float>(static_cast<int>(W * s)) * p) == width &&
         static_cast<int>(static_cast<float>(static_cast<int>(H * s)) * p) == height;
}

void HostWindowFit::Apply(IGraphics& g, int width, int height)
{
  const float p = g.GetPlatformWindowScale();
  const float lw = static_cast<float>(width) / p;
  const float lh = static_cast<float>(height) / p;

  const bool scaleSearch =
      g.GetResizerMode() == EUIResizerMode::Scale && !(!g.HasCornerResizer() && g.GetLayoutOnResize());
  if (scaleSearch)
  {
    const float rw = static_cast<float>(WholePoints(lw, width, p));
    const float rh = static_cast<float>(WholePoints(lh, height, p));
    const float W = static_cast<float>(g.Width());
    const float H = static_cast<float>(g.Height());
    const float s1 = Clamp(g, std::max(rh / H, rw / W));
    // The editor's own resizing (a snap, a kept scale) reaches a size at a
    // whole percentage, 1.25 say, while the ratio of the sizes lies a hair
    // beside it, where every picture edge lands elsewhere. The percentage
    // goes first, so one window size never shows two pictures.
    const float percent = std::round(s1 * 100.f) / 100.f;
    const float candidates[] = {g.GetDrawScale(), percent, s1, std::nextafterf(s1, 0.f),
                                std::nextafterf(s1, s1 + 1.f)};
    for (const float s : candidates)
    {
      if (Fits(g, s, width, height))
      {
        g.Resize(g.Width(), g.Height(), s, false);
        return;
      }
    }
  }
  g.Resize(static_cast<int>(lw), static_cast<int>(lh), 1.f, false);
}

} // namespace igraphics
} // namespace iplug
