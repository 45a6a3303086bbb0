// Editor callbacks: the X11 graphics context at the editor's size, 18 frames
// a second, draw scale 1, laid out by the editor's layout.
#include "MoxbarEditorHooks.h"

#include "MakeGraphics.h"
#include "Moxbar.h"
#include "MoxbarConfig.h"
#include "MoxbarEditorLayout.h"
#include "MoxbarFreqBarControl.h"

iplug::igraphics::IGraphics* MoxbarMakeGraphicsFunc(Moxbar& plug)
{
  return iplug::igraphics::MakeGraphics(plug, kEditorWidth, kEditorHeight, 18, 1.f);
}

void MoxbarLayoutFunc(Moxbar& plug, iplug::igraphics::IGraphics* graphics)
{
  plug.mFreqBarControl = nullptr;
  if (graphics)
    MoxbarEditorLayout(*graphics, &plug.mFreqBarControl);
}

void MoxbarSetFreqBarRange(MoxbarFreqBarControl& bar, double lowHz, double highHz)
{
  bar.SetRange(lowHz, highHz);
}
