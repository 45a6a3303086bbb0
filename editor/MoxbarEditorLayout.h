#pragma once
// The editor's panel as far as it exists: mouse-over tracking on, the Roboto
// font, a plain background and the scale corner grip on the context's
// logical bounds. Knobs, lamps, the frequency bar and the keyboard strip are
// attached here too once they exist.
namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

void MoxbarEditorLayout(iplug::igraphics::IGraphics& g);
