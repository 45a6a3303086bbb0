#pragma once
// The seam between the plug-in core and its editor. The core installs the
// editor callbacks (graphics, layout, the user's display scale) and moves
// the frequency-range bar only through these functions, so the plug-in
// builds and runs without an editor.

class Moxbar;
class MoxbarFreqBarControl;

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

// Creates the graphics context of a new editor window; null when the product
// is built without an editor.
iplug::igraphics::IGraphics* MoxbarMakeGraphicsFunc(Moxbar& plug);

// Attaches the editor's controls to a new graphics context and points
// plug.mFreqBarControl at the frequency-range bar.
void MoxbarLayoutFunc(Moxbar& plug, iplug::igraphics::IGraphics* graphics);

// Moves the bar's lit span to lowHz..highHz. Main thread only.
void MoxbarSetFreqBarRange(MoxbarFreqBarControl& bar, double lowHz, double highHz);
