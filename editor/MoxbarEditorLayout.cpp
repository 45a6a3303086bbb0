#include "MoxbarEditorLayout.h"

#include "IRasterScaleCornerDragControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IPanelControl.h"

using namespace iplug::igraphics;

namespace
{
const IColor kPanelColor(255, 46, 52, 64); // background until the panel bitmap exists
}

void MoxbarEditorLayout(IGraphics& g)
{
  g.EnableMouseOver(true);
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  const IRECT bounds(0.f, 0.f, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
  g.AttachControl(new IPanelControl(bounds, kPanelColor));
  const IText cornerLabel(12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                          DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);
  g.AttachControl(new IRasterScaleCornerDragControl(bounds, 20.f, {1.0f, 1.25f, 1.5f, 1.75f, 2.0f},
                                                    COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK,
                                                    cornerLabel));
}
