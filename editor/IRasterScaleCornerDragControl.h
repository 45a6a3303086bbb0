#pragma once
// The grip in the editor's bottom-right corner that scales the whole editor.
// A press starts the graphics context's drag-resize (the context turns each
// drag into a new draw scale); the release snaps to the nearest entry of
// mScales unless Shift is held at the release or the scale did not move; a
// double click returns to scale 1. While dragging (and Shift was up at the
// last drag) a label shows the percentage a release would snap to.
//
// The grip keeps its size on screen: its logical geometry is divided by the
// draw scale, recomputed on attachment, on every resize and rescale. Only the
// hit square (2c/s back from the corner) takes the mouse; the larger control
// rectangle also covers the label. Geometry and snapping are computed in
// single precision, as the scale list and the label depend on it.
#include "igraphics/IColor.h"
#include "igraphics/IControl.h"
#include "igraphics/IRECT.h"
#include "igraphics/IText.h"

#include <initializer_list>
#include <vector>

namespace iplug
{
namespace igraphics
{

class IRasterScaleCornerDragControl : public IControl
{
public:
  IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize, std::initializer_list<float> scales,
                                const IColor& idleColor, const IColor& hoverColor, const IColor& dragColor,
                                const IText& labelText);
  IRasterScaleCornerDragControl(const IRECT& bounds, float cornerSize, const std::vector<float>& scales,
                                const IColor& idleColor, const IColor& hoverColor, const IColor& dragColor,
                                const IText& labelText);
  ~IRasterScaleCornerDragControl() override = default;

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  void OnMouseOut() override;
  void OnRescale() override;
  void OnResize() override;
  void OnAttached() override;
  void Draw(IGraphics& g) override;
  bool IsHit(float x, float y) const override;

  // The entry of mScales nearest to v (the smaller of two at the same
  // distance); v itself when the list is empty.
  float NearestScale(float v) const;
  // Whether Draw shows the label now, and where.
  bool LabelShown() const;
  IRECT LabelRect() const;
  // Radius of the label's corners and size of its text, logical pixels.
  float LabelUnit() const;

  float mCornerSize;          // c: grip size in logical pixels at draw scale 1
  float mScaleAtDown = 1.f;   // draw scale when the last drag started
  bool mHovering = false;     // the resize cursor is set and mSavedCursor holds the previous one
  int mSavedCursor = 0;       // cursor to restore when the mouse leaves (an ECursor value)
  IRECT mHitRect;             // takes the mouse; all zero until attached
  IRECT mTriangleRect;        // holds the grip triangle
  IText mLabelText;           // style of the percentage label (its size is replaced when drawn)
  IColor mIdleColor;          // grip colour when idle
  IColor mHoverColor;         // grip colour under the mouse
  IColor mDragColor;          // grip colour during a drag-resize
  std::vector<float> mScales; // snap scales, ascending

private:
  void UpdateGeometry();
};

} // namespace igraphics
} // namespace iplug
