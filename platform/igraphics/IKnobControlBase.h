#pragma once
// A knob's mouse behaviour. A drag moves the value by the pointer's travel
// over the drag bounds' height (vertical: up raises) or width (horizontal:
// right raises), divided by the gearing (ten times finer with Control); the
// wheel moves it by 0.01 per step (0.001 with Control). Each change is sent
// to the linked parameter; the graphics context wraps them in a gesture.
#include "igraphics/IControl.h"

namespace iplug
{
namespace igraphics
{

class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;
  virtual IRECT GetKnobDragBounds() const { return mTargetRECT; }
  double GetGearing() const { return mGearing; }
  EDirection GetDirection() const { return mDirection; }

protected:
  EDirection mDirection;       // drag axis
  double mGearing;             // drag distance, in bound lengths, for the full range
  double mMouseDragValue = 0.; // unclamped value followed during a drag
  bool mMouseDown = false;     // a press started on this knob
};

} // namespace igraphics
} // namespace iplug
