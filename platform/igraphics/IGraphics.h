#pragma once
// The graphics context of one open editor: logical size and draw scale, the
// controls in attachment (= drawing) order, mouse routing with per-pointer
// capture and mouse-over tracking, the scale drag-resize, resources, and
// software drawing with cairo into an image of the view's size (logical size
// x draw scale, truncated), the draw scale applied as a transform.
//
// This class is also the headless view: it draws and can write its image as
// PNG without any window. Platform views derive from it and override the
// Platform* hooks, SetMouseCursor and OpenWindow/CloseWindow.
//
// Drag-resize rules the corner grip relies on: StartDragResize sets
// mDragResizing and clears mNoSnap; Resize keeps the mouse capture while
// mDragResizing; each one-pointer drag during a drag-resize stores its Shift
// state in mNoSnap and rescales; the release runs the captured controls'
// OnMouseUp, ends the drag-resize, then applies mPendingSnapScale (> 0) in a
// fresh StartDragResize/EndDragResize pair. The scale a drag-resize settles
// on, when it differs from the scale at its start, goes to the delegate
// (OnDrawScaleChosen), which may remember the user's choice.
//
// Main thread only.
#include "igraphics/IBitmap.h"
#include "igraphics/IBlend.h"
#include "igraphics/IColor.h"
#include "igraphics/IGraphicsConstants.h"
#include "igraphics/IMouseMod.h"
#include "igraphics/IRECT.h"
#include "igraphics/IText.h"
#include "igraphics/PixelRect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

class IControl;
class IGEditorDelegate;

class IGraphics
{
public:
  IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IGEditorDelegate* GetDelegate() const { return mDelegate; }

  // Size and scale
  int Width() const { return mWidth; }   // logical width
  int Height() const { return mHeight; } // logical height
  float GetDrawScale() const { return mDrawScale; }
  int FPS() const { return mFPS; }
  int WindowWidth() const;  // view width in pixels: trunc(Width x scale)
  int WindowHeight() const; // view height in pixels
  IRECT GetBounds() const { return IRECT(0.f, 0.f, float(mWidth), float(mHeight)); }
  float GetMinScale() const { return mMinScale; }
  float GetMaxScale() const { return mMaxScale; }
  EUIResizerMode GetResizerMode() const { return mGUISizeMode; }
  bool GetLayoutOnResize() const { return mLayoutOnResize; }
  bool HasCornerResizer() const { return false; } // the toolkit's own resizer is not offered
  virtual float GetPlatformWindowScale() const { return 1.f; }

  // Logical size, draw scale (clamped to the limits) and whether the host is
  // asked for the new window size. Does nothing when nothing changes. A new
  // draw scale outside a drag-resize also runs the controls' OnRescale (a
  // drag-resize runs it once, at its end), so bitmaps follow a scale set by
  // the host or kept from an earlier opening.
  void Resize(int w, int h, float scale, bool needsPlatformResize);
  // Begins a drag-resize. One that starts where the 1x pictures are drawn
  // reads their @2x files now, so that no step of the drag waits for them.
  void StartDragResize();
  // Ends a drag-resize; unless a snap is still to come, a draw scale that
  // moved since the start is reported to the delegate as the user's choice.
  void EndDragResize();

  // Controls
  IControl* AttachControl(IControl* pControl, int tag = kNoTag, const char* group = "");
  IControl* AttachBackground(const char* fileName);
  void RemoveAllControls();
  int NControls() const { return int(mControls.size()); }
  IControl* GetControl(int idx) const;
  IControl* GetControlWithTag(int tag) const;
  int GetControlIdx(const IControl* pControl) const;
  // Sets every control linked to paramIdx to the normalised value (no action).
  void UpdateControlsFromParam(int paramIdx, double normalizedValue);
  // Gives the other controls linked to the same parameter the caller's value.
  void UpdatePeers(IControl* pCaller, int valIdx);
  void SetAllControlsDirty();

  // Mouse input in logical coordinates
  void OnMouseDown(const std::vector<IMouseInfo>& points);
  void OnMouseUp(const std::vector<IMouseInfo>& points);
  void OnMouseDrag(const std::vector<IMouseInfo>& points);
  bool OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
  bool OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverEnabled() const { return mEnableMouseOver; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  IControl* GetCapturedControl(ITouchID id = 0) const;
  void ReleaseMouseCapture();
  // Sets the cursor and returns the one it replaces.
  virtual ECursor SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }

  // Resources. A bitmap is loaded for a target scale, 0 meaning the current
  // draw scale: above 1 it is the "name@2x.png" file when that exists and is
  // exactly twice the size of "name.png", else "name.png"; either way its
  // logical size is that of "name.png". The choice and the decoded files are
  // kept while the context lives (a failed name too), so reloading and
  // drawing at another scale read no file twice.
  IBitmap LoadBitmap(const char* fileName, int nStates = 1, bool framesAreHorizontal = false,
                     int targetScale = 0);
  // Pixels per logical pixel of the bitmaps that suit the draw scale: 2 above
  // scale 1, else 1.
  int GetBitmapScale() const { return mDrawScale > 1.f ? 2 : 1; }
  // The file of the same picture that suits the current draw scale, if it
  // exists; otherwise bitmap itself.
  IBitmap ForDrawScale(const IBitmap& bitmap);
  bool LoadFont(const char* fontID, const char* fileName);

  // Drawing, in logical coordinates. Valid inside Draw passes (controls' Draw).
  // A bitmap is drawn from the file that suits the current draw scale
  // (ForDrawScale), whichever one the caller holds, so a picture that a
  // control keeps from an earlier scale is never drawn upscaled while its
  // @2x file exists; at an integer pixel position and draw scale 2 a @2x
  // bitmap maps one to one onto view pixels.
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1, const IBlend* pBlend = nullptr);
  void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int srcX, int srcY, const IBlend* pBlend);
  void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr);
  void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* pBlend = nullptr);
  void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* pBlend = nullptr);
  void DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius = 5.f,
                     const IBlend* pBlend = nullptr, float thickness = 1.f);
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend = nullptr);
  // Drawing between BeginGroup and EndGroup goes into a transparent layer of
  // its own, which EndGroup then draws onto the view with the blend. Shapes
  // that abut on a fraction of a view pixel, drawn into one group with
  // EBlend::Add after the first, fill that pixel with their two shares
  // alone; drawn one over the other the background would show through it.
  // A group left open by a control's Draw is ended after it.
  void BeginGroup();
  void EndGroup(const IBlend* pBlend = nullptr);
  // Width and height of str in logical pixels for the style.
  bool MeasureText(const IText& text, const char* str, float& width, float& height) const;

  // Redraw: IsDirty collects the controls marked dirty (and a pending full
  // redraw) into one rectangle; Draw repaints that area, every control that
  // meets it in attachment order, and clears the marks.
  //
  // A repainted area gets exactly the pixels of a whole new drawing; at a
  // draw scale that resamples the pictures (other than 1 and 2) that takes
  // repainting the whole view, which starts from the background as the last
  // whole painting at this size left it, while the background is unchanged.
  bool IsDirty(IRECT& rect) const;
  void Draw(const IRECT& rect);
  // Repaints whatever is dirty; true when something was drawn. DrawnArea
  // then holds the dirty controls' rectangles (the whole view after a full
  // redraw) in view pixels, rounded outwards, clipped to the view, those
  // that touch merged: the pixels that may have changed.
  bool DrawIfDirty();
  void DrawAll();
  const std::vector<PixelRect>& DrawnArea() const { return mDrawnArea; }
  // A logical rectangle's view pixels at the draw scale, rounded outwards.
  PixelRect PixelsOf(const IRECT& r) const;
  // Called by the frame timer of a platform view.
  virtual void OnFrameTimer() { DrawIfDirty(); }

  // The drawn image (view size). Null before the first draw surface exists.
  cairo_surface_t* GetDrawSurface() const { return mSurface; }
  // ARGB32 premultiplied pixel at view pixel (x, y); 0 outside.
  uint32_t GetPixel(int x, int y) const;
  bool WritePNG(const char* path) const;

  // Platform view hooks; the headless context has no window.
  virtual void* OpenWindow(void* pParent);
  virtual void CloseWindow();
  virtual bool WindowIsOpen() const { return false; }
  // The view follows the new size; parentHasResized: the host already did.
  // Called at the end of Resize: the controls and the drawing surface have
  // the new size, and everything is marked dirty.
  virtual void PlatformResize(bool parentHasResized) { (void)parentHasResized; }
  // Maps or unmaps the view; a view without a window has nothing to show.
  virtual void ShowWindow(bool visible) { (void)visible; }

  // Drag-resize state (shared with the corner grip)
  bool mDragResizing = false;                          // a drag-resize is in progress
  EUIResizerMode mGUISizeMode = EUIResizerMode::Scale; // what a drag-resize changes
  float mPendingSnapScale = 0.f;                       // scale to apply after the drag ends; <= 0 none
  bool mNoSnap = false;                                // Shift at the latest drag-resize event
  float mMouseDownX = -1.f;                            // logical position of the last one-pointer press
  float mMouseDownY = -1.f;
  float mDragStartScale = 1.f; // draw scale when the current drag-resize began

protected:
  void OnDragResize(float x, float y);
  IControl* GetMouseControl(float x, float y, bool mouseOver) const;
  void SetCapture(ITouchID id, IControl* pControl);
  void RemoveCapture(ITouchID id);
  void DrawResize();
  // Repaints the view pixels of area (see Draw) and clears the marks.
  void DrawArea(const std::vector<PixelRect>& area);
  // The view right after the background's painting, kept for repaints at a
  // resampling draw scale.
  void KeepBackdrop();
  void DropBackdrop();
  // The picture chosen for a resource name and bitmap scale (1 or 2), from
  // the cache or loaded into it; a null surface when there is none.
  struct Picture
  {
    std::shared_ptr<cairo_surface_t> surface; // decoded file
    int scale = 1;                            // its pixels per logical pixel
  };
  const Picture& LoadPicture(const std::string& fileName, int scale);
  // Every picture loaded so far, also for the bitmap scale given.
  void LoadPicturesForBitmapScale(int scale);
  void ApplyBlend(const IBlend* pBlend) const;
  void SetColor(const IColor& color, const IBlend* pBlend) const;

  IGEditorDelegate* mDelegate; // the plug-in side; outlives the context
  int mWidth;                  // logical size
  int mHeight;
  int mFPS;               // redraws per second of a platform view
  float mDrawScale;       // view pixels per logical pixel
  float mMinScale = 0.5f; // draw-scale limits
  float mMaxScale = 4.f;
  bool mLayoutOnResize = false;                             // never switched on here
  bool mEnableMouseOver = false;                            // OnMouseOver is routed to controls
  bool mFullRedraw = true;                                  // the whole view needs painting
  ECursor mCursor = ECursor::ARROW;                         // current cursor
  IControl* mMouseOver = nullptr;                           // control under the pointer, if tracked
  std::vector<std::unique_ptr<IControl>> mControls;         // attachment order
  std::vector<std::pair<ITouchID, IControl*>> mCapture;     // pointer id -> captured control
  cairo_surface_t* mSurface = nullptr;                      // view-sized image
  cairo_t* mCairo = nullptr;                                // drawing state on mSurface, logical transform
  int mOpenGroups = 0;                                      // BeginGroup calls not yet ended
  std::map<std::pair<std::string, int>, Picture> mPictures; // by name and bitmap scale; kept while open
  std::vector<PixelRect> mDrawnArea;                        // what the last draw changed, view pixels
  std::vector<IRECT> mPaintedArea;                          // what DrawArea repaints, logical
  IControl* mBackground = nullptr;                          // the control AttachBackground put first
  cairo_surface_t* mBackdrop = nullptr; // the view after the background at this size, or null
};

} // namespace igraphics
} // namespace iplug
