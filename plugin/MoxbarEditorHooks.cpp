// Editor callbacks: the X11 graphics context at the editor's size, 18 frames
// a second, draw scale 1, laid out by the editor's layout.
#include "MoxbarEditorHooks.h"

#include "MakeGraphics.h"
#include "Moxbar.h"
#include "MoxbarConfig.h"
#include "MoxbarDisplayScale.h"
#include "MoxbarEditorLayout.h"

iplug::igraphics::IGraphics* MoxbarMakeGraphicsFunc(Moxbar& plug)
{
  return iplug::igraphics::MakeGraphics(plug, kEditorWidth, kEditorHeight, 18, 1.f);
}

void MoxbarLayoutFunc(Moxbar& plug, iplug::igraphics::IGraphics* graphics)
{
  plug.mFreqBarControl = nullptr; // the panel has no frequency bar yet
  if (graphics)
    MoxbarEditorLayout(*graphics);
}

float MoxbarOpeningScaleFunc()
{
  return LoadMoxbarDisplayScale();
}

void MoxbarScaleChosenFunc(float scale)
{
  SaveMoxbarDisplayScale(scale);
}

// No frequency bar is attached yet (mFreqBarControl stays null), so the core
// never reaches this with a bar to move.
void MoxbarSetFreqBarRange(MoxbarFreqBarControl&, double, double) {}
