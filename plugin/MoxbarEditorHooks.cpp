// Editor callbacks of a build without an editor: no graphics context is
// created, so no layout runs and no frequency bar ever exists.
#include "MoxbarEditorHooks.h"

iplug::igraphics::IGraphics* MoxbarMakeGraphicsFunc(Moxbar&) { return nullptr; }

void MoxbarLayoutFunc(Moxbar&, iplug::igraphics::IGraphics*) {}

void MoxbarSetFreqBarRange(MoxbarFreqBarControl&, double, double) {}
