#pragma once
// Turns a window size set by the host into the editor's draw scale. In scale
// mode the logical size stays and a draw scale is searched that reproduces
// the host's size exactly in whole pixels (so the editor's own size request
// at that scale equals what the host set and nothing is sent back); the
// candidates are the current scale, s1 rounded to a whole percentage (the
// scale the editor's own resizing gives that size, so the picture does not
// depend on who set the size), the ratio s1 of the sizes and the floats just
// below and above s1. When none fits (another aspect ratio, beyond the
// scale limits) the host's size becomes the logical size at scale 1.
// Never asks the host for a size: the host started this resize.
namespace iplug
{
namespace igraphics
{

class IGraphics;

class HostWindowFit
{
public:
  static void Apply(IGraphics& g, int width, int height);
  // The window size IGraphics::Resize asks for at scale s equals (w, h) and s
  // lies inside the draw-scale limits.
  static bool Fits(const IGraphics& g, float s, int width, int height);
};

} // namespace igraphics
} // namespace iplug
