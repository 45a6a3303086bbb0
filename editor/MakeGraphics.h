#pragma once
// Creates the graphics context of a new editor window: the X11 view over the
// toolkit's context, with the logical size, frame rate and draw scale given.
// The caller (the editor delegate) owns the result.
namespace iplug
{
namespace igraphics
{

class IGraphics;
class IGEditorDelegate;

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale);

} // namespace igraphics
} // namespace iplug
