#pragma once
// The editor's panel on a new graphics context: mouse-over tracking, the
// Roboto font, the background, then the lamps, knobs, switches, selector,
// frequency bar, keyboard strip, version label and scale corner in drawing
// order, each image loaded right before its first user. The bar gets its
// first range from the delegate's "low freq" and "high freq" (widened by
// 1 Hz when not increasing); with freqBar given, *freqBar is set to the bar
// (null when it could not be attached) right after the bar is attached.
// Pictures that cannot be loaded leave their controls blank; the layout goes
// on and says so once, in one line naming the folders searched, through the
// delegate's log (the host's log, else standard error).
class MoxbarFreqBarControl;

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

void MoxbarEditorLayout(iplug::igraphics::IGraphics& g, MoxbarFreqBarControl** freqBar = nullptr);
