/*
 * Builds each editor's graphics context as a heap-allocated IGraphicsLinux from the given
 * arguments.
 */
#include "MakeGraphics.h"

#include "igraphics/IGraphicsLinux.h"

namespace iplug
{
namespace igraphics
{

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int width, int height, int fps, float scale)
{
  return new IGraphicsLinux(dlg, width, height, fps, scale);
}

} // namespace igraphics
} // namespace iplug
