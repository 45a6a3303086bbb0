#pragma once
// Base of everything drawn in an editor. A control has a drawing rectangle
// (mRECT, redrawn when dirty) and a target rectangle (mTargetRECT, takes the
// mouse), one normalised value (0..1) that may be linked to a parameter of
// the delegate, a tag for messages from the plug-in, and dirty/mouse-over
// flags. The graphics context owns attached controls.
//
// SetDirty(true) also sends the value to the linked parameter and to the
// other controls on that parameter; SetDirty(false) only asks for a redraw.
// Mouse-over and mouse-out keep mMouseIsOver and redraw on a change.
#include "igraphics/IGraphicsConstants.h"
#include "igraphics/IMouseMod.h"
#include "igraphics/IRECT.h"

#include <string>

namespace iplug
{
class IParam;

namespace igraphics
{

class IGraphics;
class IGEditorDelegate;

class IControl
{
public:
  explicit IControl(const IRECT& bounds, int paramIdx = kNoParameter);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
  virtual void OnMouseUp(float x, float y, const IMouseMod& mod);
  virtual void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  // Linked controls return to the parameter's default.
  virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  virtual void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
  virtual void OnMouseOut();
  virtual void OnMsgFromDelegate(int msgTag, int dataSize, const void* pData);
  virtual void OnInit() {}
  virtual void OnResize() {}
  virtual void OnRescale() {}
  virtual void OnAttached() {}
  virtual void Draw(IGraphics& g) = 0;
  virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }
  // A value pushed from the parameter: set and redraw, no action.
  virtual void SetValueFromDelegate(double value, int valIdx = 0);
  virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);

  void SetValue(double value, int valIdx = 0);
  double GetValue(int valIdx = 0) const;
  int NVals() const { return 1; }
  int GetParamIdx(int valIdx = 0) const;
  // The linked parameter of the delegate; null when unlinked or unattached.
  const IParam* GetParam(int valIdx = 0) const;
  void SetParamIdx(int paramIdx, int valIdx = 0);
  // The linked parameter's default, normalised; the current value if unlinked.
  double GetDefault(int valIdx = 0) const;
  void SetValueToDefault(int valIdx = kNoValIdx);

  bool IsDirty() const { return mDirty; }
  void ClearDirty() { mDirty = false; }
  const IRECT& GetRECT() const { return mRECT; }
  void SetRECT(const IRECT& r) { mRECT = r; }
  const IRECT& GetTargetRECT() const { return mTargetRECT; }
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  void SetTargetAndDrawRECTs(const IRECT& r) { mRECT = mTargetRECT = r; }
  int GetTag() const { return mTag; }
  void SetTag(int tag) { mTag = tag; }
  const std::string& GetGroup() const { return mGroup; }
  void SetGroup(const char* group) { mGroup = group ? group : ""; }
  bool GetMouseIsOver() const { return mMouseIsOver; }
  bool IsHidden() const { return mHide; }
  void Hide(bool hide);
  bool IsDisabled() const { return mDisabled; }
  void SetDisabled(bool disable);
  bool GetIgnoreMouse() const { return mIgnoreMouse; }
  void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }

  IGraphics* GetUI() const { return mGraphics; }
  IGEditorDelegate* GetDelegate() const;
  void SetGraphics(IGraphics* g) { mGraphics = g; }

protected:
  IRECT mRECT;                    // drawing rectangle, logical
  IRECT mTargetRECT;              // mouse rectangle, logical
  int mParamIdx;                  // linked parameter or kNoParameter
  double mValue = 0.;             // normalised value 0..1
  int mTag = kNoTag;              // message tag given at attachment
  std::string mGroup;             // group name given at attachment
  bool mDirty = true;             // needs a redraw
  bool mMouseIsOver = false;      // pointer is over the control (mouse-over tracking)
  bool mHide = false;             // not drawn, takes no mouse
  bool mDisabled = false;         // drawn, takes no mouse
  bool mIgnoreMouse = false;      // takes no mouse
  IGraphics* mGraphics = nullptr; // context it is attached to
};

} // namespace igraphics
} // namespace iplug
