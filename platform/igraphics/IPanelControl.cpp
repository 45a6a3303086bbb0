/*
 * Draws the panel by filling its whole rectangle with its colour.
 */
#include "igraphics/IPanelControl.h"

#include "igraphics/IGraphics.h"

namespace iplug
{
namespace igraphics
{

void IPanelControl::Draw(IGraphics& g)
{
  g.FillRect(mColor, mRECT);
}

} // namespace igraphics
} // namespace iplug
