#pragma once
// A rectangle filled with one colour; takes no mouse.
#include "igraphics/IColor.h"
#include "igraphics/IControl.h"

namespace iplug
{
namespace igraphics
{

class IPanelControl : public IControl
{
public:
  IPanelControl(const IRECT& bounds, const IColor& color) : IControl(bounds), mColor(color)
  {
    SetIgnoreMouse(true);
  }
  void Draw(IGraphics& g) override;

  IColor mColor; // fill colour
};

} // namespace igraphics
} // namespace iplug
