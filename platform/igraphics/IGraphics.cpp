/*
 * A headless cairo context that owns the attached controls and renders them into an ARGB32 image
 * surface sized to the logical size times the draw scale. It routes mouse and touch input to them
 * and loads bitmaps and fonts through caches. Redrawing is driven by dirty flags: DrawIfDirty
 * merges the dirty control rectangles into pixel rectangles, and DrawArea paints a black base and
 * then every intersecting control in attachment order, the background first. Resize and
 * drag-resizing change the scale and recreate the surface via DrawResize. Bitmaps switch to their
 * @2x files when the scale calls for it, and input searches the controls from the last attached
 * down.
 */
#include "igraphics/IGraphics.h"

#include "igraphics/FontCache.h"
#include "igraphics/IBitmapControl.h"
#include "igraphics/IControl.h"
#include "igraphics/IGEditorDelegate.h"
#include "igraphics/ImageDecoder.h"
#include "igraphics/ResourceLocator.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>

namespace iplug
{
namespace igraphics
{
namespace
{

cairo_operator_t ToCairoOperator(EBlend method)
{
  // Default and SrcOver both become OVER, and any value not listed here falls through to OVER as
  // well.
  switch (method)
  {
  case EBlend::Clear:
    return CAIRO_OPERATOR_CLEAR;
  case EBlend::SrcIn:
    return CAIRO_OPERATOR_IN;
  case EBlend::SrcOut:
    return CAIRO_OPERATOR_OUT;
  case EBlend::SrcAtop:
    return CAIRO_OPERATOR_ATOP;
  case EBlend::DstOver:
    return CAIRO_OPERATOR_DEST_OVER;
  case EBlend::DstIn:
    return CAIRO_OPERATOR_DEST_IN;
  case EBlend::Add:
    return CAIRO_OPERATOR_ADD;
  case EBlend::XOR:
    return CAIRO_OPERATOR_XOR;
  case EBlend::Default:
  case EBlend::SrcOver:
    break;
  }
  return CAIRO_OPERATOR_OVER;
}

float BlendWeight(const IBlend* pBlend)
{
  // A null blend means full weight. Weights are clamped, so 1.5 gives 1 and -0.2 gives 0.
  if (!pBlend)
    return 1.f;
  return std::min(1.f, std::max(0.f, pBlend->mWeight));
}

void RoundRectPath(cairo_t* cr, const IRECT& r, float radius)
{
  // The radius is clamped to half the shorter side. A 20x10 rectangle with radius 8 gets 5, so its
  // short sides become full semicircles. A negative radius gives square corners.
  const double rad = std::max(0.0, std::min<double>(radius, 0.5 * std::min(r.W(), r.H())));
  const double pi = 3.14159265358979323846;
  // Starting a new sub-path keeps the shape from being joined to an earlier current point. The
  // four quarter arcs then run clockwise from the top-right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.R - rad, r.T + rad, rad, -0.5 * pi, 0.0);
  cairo_arc(cr, r.R - rad, r.B - rad, rad, 0.0, 0.5 * pi);
  cairo_arc(cr, r.L + rad, r.B - rad, rad, 0.5 * pi, pi);
  cairo_arc(cr, r.L + rad, r.T + rad, rad, pi, 1.5 * pi);
  cairo_close_path(cr);
}

// Text is laid out without hinted metrics so that its logical size does not
// depend on the draw scale. A font id that was never loaded draws with the
// first font loaded; with no font at all no text is drawn (the system's font
// lookup is never consulted, so the picture does not depend on the machine).
bool SetTextFont(cairo_t* cr, const IText& text)
{
  cairo_font_face_t* face = FontCache::Get(text.mFont);
  if (!face)
    face = FontCache::Get(std::string());
  if (!face)
    return false;
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, text.mSize);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  return true;
}

} // namespace

IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : mDelegate(&dlg), mWidth(w), mHeight(h), mFPS(fps), mDrawScale(1.f)
{
  // The requested scale is clamped before the first surface is made. mDragStartScale starts equal
  // to it, so a drag that ends where it began reports nothing.
  mDrawScale = std::min(mMaxScale, std::max(mMinScale, scale));
  mDragStartScale = mDrawScale;
  DrawResize();
}

IGraphics::~IGraphics()
{
  RemoveAllControls();
  if (mCairo)
    cairo_destroy(mCairo);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  DropBackdrop();
}

int IGraphics::WindowWidth() const
{
  // The result is truncated: a logical width of 300 gives 450 at scale 1.5 and 399 at scale 1.33.
  return static_cast<int>(static_cast<float>(mWidth) * mDrawScale);
}

int IGraphics::WindowHeight() const
{
  return static_cast<int>(static_cast<float>(mHeight) * mDrawScale);
}

// ---------------------------------------------------------------------------
// Size and scale

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
  mDelegate->ConstrainEditorResize(w, h);
  // Clamping happens before the comparison, so a request that clamps to the current size and scale
  // returns without changing anything.
  const float s = std::min(mMaxScale, std::max(mMinScale, scale));
  if (w == mWidth && h == mHeight && s == mDrawScale)
    return;

  // The dragging control must keep receiving the drag and its release while
  // the view grows or shrinks under the pointer.
  if (!mDragResizing)
    ReleaseMouseCapture();

  // This is computed before mDrawScale is overwritten.
  const bool rescaled = s != mDrawScale;
  mDrawScale = s;
  mWidth = w;
  mHeight = h;

  const float p = GetPlatformWindowScale();
  // The platform size is the logical size times the draw scale, truncated, then times the platform
  // window scale and truncated again. For w 300, s 1.25 and p 2 this gives 375 and then 750.
  const int windowW = static_cast<int>(static_cast<float>(static_cast<int>(static_cast<float>(w) * s)) * p);
  const int windowH = static_cast<int>(static_cast<float>(static_cast<int>(static_cast<float>(h) * s)) * p);
  // The delegate's answer tells PlatformResize whether the parent has already taken the new size.
  const bool parentHasResized = mDelegate->EditorResizeFromUI(windowW, windowH, needsPlatformResize);

  for (auto& c : mControls)
    c->OnResize();
  // During a drag only OnResize runs at each step. In Scale mode, OnRescale is left to
  // EndDragResize.
  if (rescaled && !mDragResizing)
    for (auto& c : mControls)
      c->OnRescale();
  // DrawResize recreates the surface and forces a full redraw, so every control is also marked
  // dirty.
  SetAllControlsDirty();
  DrawResize();
  // Last, so that a view can draw the new size before it shows it.
  PlatformResize(parentHasResized);
}

void IGraphics::StartDragResize()
{
  if (!mDragResizing)
  {
    // Only the first call of a drag records the start scale. Later calls just clear mNoSnap.
    mDragStartScale = mDrawScale;
    // Read in the middle of the first step above 1, the @2x files held that
    // step up for tens of milliseconds.
    if (mGUISizeMode == EUIResizerMode::Scale && GetBitmapScale() < 2 && mMaxScale > 1.f)
      LoadPicturesForBitmapScale(2);
  }
  mDragResizing = true;
  mNoSnap = false;
}

void IGraphics::EndDragResize()
{
  mDragResizing = false;
  // In Scale mode the controls now get the OnRescale they skipped during the drag.
  if (mGUISizeMode == EUIResizerMode::Scale)
  {
    for (auto& c : mControls)
      c->OnRescale();
    SetAllControlsDirty();
  }
  // The delegate is told only when no snap is pending and the scale moved by more than 0.0001.
  // Recording the new start scale keeps the same scale from being reported twice.
  if (!(mPendingSnapScale > 0.f) && std::fabs(mDrawScale - mDragStartScale) > 0.0001f)
  {
    mDragStartScale = mDrawScale;
    mDelegate->OnDrawScaleChosen(mDrawScale);
  }
}

void IGraphics::OnDragResize(float x, float y)
{
  if (mGUISizeMode == EUIResizerMode::Scale)
  {
    // The scale follows the pointer's position relative to the press point. Pressed at (400,300)
    // at scale 1 and dragged to (480,330), this gives sx 1.2 and sy 1.1. The smaller one, 1.1, is
    // used, so the view fits both.
    const float d = mDrawScale;
    const float sx = x * d / mMouseDownX;
    const float sy = y * d / mMouseDownY;
    const float s = sy < sx ? sy : sx;
    if (std::isnan(s))
      return; // a press at the origin gives no ratio
    Resize(mWidth, mHeight, s, true);
  }
  else
  {
    // In the other modes the pointer position, truncated, becomes the new logical size at the
    // current scale.
    Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale, true);
  }
}

// ---------------------------------------------------------------------------
// Controls

IControl* IGraphics::AttachControl(IControl* pControl, int tag, const char* group)
{
  if (!pControl)
    return nullptr;
  if (tag != kNoTag && GetControlWithTag(tag))
  {
    // A tag names one control; the context took ownership, so the refused
    // control is released here rather than leaked.
    delete pControl;
    return nullptr;
  }
  // Tag, group and context are set before the hooks run, so each hook can reach the context and
  // the delegate. The hooks run in the order init, resize, rescale, attached.
  pControl->SetTag(tag);
  pControl->SetGroup(group);
  pControl->SetGraphics(this);
  mControls.emplace_back(pControl);
  pControl->OnInit();
  pControl->OnResize();
  pControl->OnRescale();
  pControl->OnAttached();
  mFullRedraw = true;
  return pControl;
}

IControl* IGraphics::AttachBackground(const char* fileName)
{
  // The background is always a single frame at the current bitmap scale.
  IBitmap bmp = LoadBitmap(fileName, 1, false);
  if (!bmp.IsValid())
    return nullptr;
  IControl* pBG = new IBitmapControl(0.f, 0.f, bmp);
  pBG->SetGraphics(this);
  // Inserted at the front, the background is drawn first and hit-tested last. It keeps the default
  // tag, so GetControlWithTag never returns it.
  mControls.emplace(mControls.begin(), pBG);
  mBackground = pBG;
  // A kept backdrop shows the previous background, so it is dropped.
  DropBackdrop();
  pBG->OnInit();
  pBG->OnResize();
  pBG->OnRescale();
  pBG->OnAttached();
  mFullRedraw = true;
  return pBG;
}

void IGraphics::RemoveAllControls()
{
  // Every pointer held into the list is cleared together with the list.
  mBackground = nullptr;
  DropBackdrop();
  mMouseOver = nullptr;
  mCapture.clear();
  mControls.clear();
  mFullRedraw = true;
}

IControl* IGraphics::GetControl(int idx) const
{
  // An index out of range gives null.
  if (idx < 0 || idx >= NControls())
    return nullptr;
  return mControls[static_cast<size_t>(idx)].get();
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  // kNoTag never matches, so untagged controls cannot be found by tag. Otherwise the first match
  // in attachment order is returned.
  if (tag == kNoTag)
    return nullptr;
  for (const auto& c : mControls)
    if (c->GetTag() == tag)
      return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const
{
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i].get() == pControl)
      return static_cast<int>(i);
  return -1;
}

void IGraphics::UpdateControlsFromParam(int paramIdx, double normalizedValue)
{
  // Every linked control receives the value, including hidden and disabled ones. Each redraws only
  // if its value changed.
  if (paramIdx <= kNoParameter)
    return;
  for (auto& c : mControls)
    if (c->GetParamIdx() == paramIdx)
      c->SetValueFromDelegate(normalizedValue);
}

void IGraphics::UpdatePeers(IControl* pCaller, int valIdx)
{
  // The caller is skipped so it never receives its own value back. Peers take the value through
  // SetValueFromDelegate, which triggers no action, so they do not send it on.
  const int paramIdx = pCaller->GetParamIdx(valIdx);
  if (paramIdx <= kNoParameter)
    return;
  const double v = pCaller->GetValue(valIdx);
  for (auto& c : mControls)
    if (c.get() != pCaller && c->GetParamIdx() == paramIdx)
      c->SetValueFromDelegate(v);
}

void IGraphics::SetAllControlsDirty()
{
  for (auto& c : mControls)
    c->SetDirty(false);
}

// ---------------------------------------------------------------------------
// Mouse

IControl* IGraphics::GetMouseControl(float x, float y, bool) const
{
  // The search runs from the last attached control to the first, so the topmost control wins.
  // Hidden, disabled and mouse-ignoring controls let the pointer pass to those beneath them.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl* c = it->get();
    if (c->IsHidden() || c->IsDisabled() || c->GetIgnoreMouse())
      continue;
    if (c->IsHit(x, y))
      return c;
  }
  return nullptr;
}

IControl* IGraphics::GetCapturedControl(ITouchID id) const
{
  for (const auto& entry : mCapture)
    if (entry.first == id)
      return entry.second;
  return nullptr;
}

void IGraphics::SetCapture(ITouchID id, IControl* pControl)
{
  // Each touch id holds at most one control, and a second capture for the same id replaces the
  // first.
  for (auto& entry : mCapture)
    if (entry.first == id)
    {
      entry.second = pControl;
      return;
    }
  mCapture.emplace_back(id, pControl);
}

void IGraphics::RemoveCapture(ITouchID id)
{
  mCapture.erase(std::remove_if(mCapture.begin(), mCapture.end(),
                                [id](const std::pair<ITouchID, IControl*>& e) { return e.first == id; }),
                 mCapture.end());
}

void IGraphics::ReleaseMouseCapture()
{
  mCapture.clear();
}

void IGraphics::OnMouseDown(const std::vector<IMouseInfo>& points)
{
  if (points.size() == 1)
  {
    // The press point is recorded only for single-pointer presses. OnDragResize divides by it.
    mMouseDownX = points[0].x;
    mMouseDownY = points[0].y;
  }
  for (const IMouseInfo& p : points)
  {
    IControl* c = GetMouseControl(p.x, p.y, false);
    if (!c)
      continue;
    // Each pointer captures the control under it. For a linked control, the host gesture is opened
    // before OnMouseDown and closed in OnMouseUp.
    SetCapture(p.ms.touchID, c);
    const int paramIdx = c->GetParamIdx();
    if (paramIdx > kNoParameter)
      mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
    c->OnMouseDown(p.x, p.y, p.ms);
  }
}

void IGraphics::OnMouseUp(const std::vector<IMouseInfo>& points)
{
  for (const IMouseInfo& p : points)
  {
    // A release goes to the control captured at the press, even if the pointer has since left it.
    // Pointers with no capture are ignored.
    IControl* c = GetCapturedControl(p.ms.touchID);
    if (!c)
      continue;
    c->OnMouseUp(p.x, p.y, p.ms);
    const int paramIdx = c->GetParamIdx();
    if (paramIdx > kNoParameter)
      mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
    RemoveCapture(p.ms.touchID);
  }

  if (mDragResizing)
  {
    EndDragResize();
    mNoSnap = false;
  }

  if (mPendingSnapScale > 0.f)
  {
    // A pending snap scale is applied as a one-step drag. It is cleared first so that
    // EndDragResize reports the snapped scale as chosen.
    const float snap = mPendingSnapScale;
    mPendingSnapScale = 0.f;
    mDragResizing = true;
    mNoSnap = false;
    Resize(mWidth, mHeight, snap, true);
    EndDragResize();
  }

  // After a single mouse release (touch id 0), mouse-over is evaluated again, because the pointer
  // may now be over another control.
  if (points.size() == 1 && points[0].ms.touchID == 0)
    OnMouseOver(points[0].x, points[0].y, points[0].ms);
}

void IGraphics::OnMouseDrag(const std::vector<IMouseInfo>& points)
{
  if (mDragResizing && points.size() == 1)
  {
    // While drag-resizing, a single-pointer drag resizes the view and reaches no control. The
    // shift state is kept in mNoSnap.
    mNoSnap = points[0].ms.S;
    OnDragResize(points[0].x, points[0].y);
    return;
  }
  if (mCapture.empty())
    return;
  for (const IMouseInfo& p : points)
  {
    IControl* c = GetCapturedControl(p.ms.touchID);
    // Drag events with no movement are dropped.
    if (c && (p.dX != 0.f || p.dY != 0.f))
      c->OnMouseDrag(p.x, p.y, p.dX, p.dY, p.ms);
  }
}

bool IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  IControl* c = GetMouseControl(x, y, false);
  if (c)
  {
    const int paramIdx = c->GetParamIdx();
    // The double-click is bracketed by a begin and end gesture, so a reset reaches the host as one
    // edit.
    if (paramIdx > kNoParameter)
      mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
    c->OnMouseDblClick(x, y, mod);
    if (paramIdx > kNoParameter)
      mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
  }
  // Any capture is dropped after a double-click, whether or not a control was hit.
  ReleaseMouseCapture();
  return c != nullptr;
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  IControl* c = GetMouseControl(x, y, false);
  if (!c)
    return;
  const int paramIdx = c->GetParamIdx();
  // A wheel step is bracketed the same way, one host gesture per event.
  if (paramIdx > kNoParameter)
    mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  c->OnMouseWheel(x, y, mod, delta);
  if (paramIdx > kNoParameter)
    mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (!mEnableMouseOver)
    return false;
  IControl* c = GetMouseControl(x, y, true);
  // When the control under the pointer changes, the old one gets OnMouseOut before the new one is
  // stored. The current control gets OnMouseOver on every move, and it redraws only on entry.
  if (c != mMouseOver)
  {
    if (mMouseOver)
      mMouseOver->OnMouseOut();
    mMouseOver = c;
  }
  if (mMouseOver)
    mMouseOver->OnMouseOver(x, y, mod);
  return c != nullptr;
}

void IGraphics::OnMouseOut()
{
  if (mMouseOver)
    mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  mCursor = cursor;
  return previous;
}

// ---------------------------------------------------------------------------
// Resources

namespace
{
// "knobstack.png" -> "knobstack@2x.png"; the suffix goes before the last
// extension of the file name, or at the end when it has none.
std::string HighResolutionName(const std::string& name)
{
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  // A dot at position 0, right after the last slash, or only inside a directory name does not
  // count as an extension. So "dir/.hidden" gives "dir/.hidden@2x" and "a.b/c" gives "a.b/c@2x".
  if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash + 2))
    return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

int SurfaceWidth(cairo_surface_t* s)
{
  return cairo_image_surface_get_width(s);
}
int SurfaceHeight(cairo_surface_t* s)
{
  return cairo_image_surface_get_height(s);
}

std::shared_ptr<cairo_surface_t> DecodeResource(const std::string& fileName)
{
  std::string path;
  // A file that cannot be located gives a null surface.
  if (!ResourceLocator::Locate(fileName, path))
    return nullptr;
  return ImageDecoder::DecodeFile(path);
}
} // namespace

const IGraphics::Picture& IGraphics::LoadPicture(const std::string& fileName, int scale)
{
  // Pictures are cached by (name, scale), including failed loads, so a missing file is looked up
  // once per scale.
  const auto key = std::make_pair(fileName, scale);
  const auto cached = mPictures.find(key);
  if (cached != mPictures.end())
    return cached->second;
  Picture picture;
  if (scale >= 2)
  {
    // The 1x file decides the logical size; without it there is no bitmap.
    const Picture& base = LoadPicture(fileName, 1);
    std::shared_ptr<cairo_surface_t> high =
        base.surface ? DecodeResource(HighResolutionName(fileName)) : nullptr;
    // The @2x file is used only if it is exactly twice the 1x size both ways, so a 100x50 base
    // needs 200x100. Otherwise the 1x picture is stored under scale 2 as well, keeping its scale
    // of 1.
    if (high && SurfaceWidth(high.get()) == 2 * SurfaceWidth(base.surface.get()) &&
        SurfaceHeight(high.get()) == 2 * SurfaceHeight(base.surface.get()))
    {
      picture.surface = high;
      picture.scale = 2;
    }
    else
    {
      picture = base;
    }
  }
  else
  {
    picture.surface = DecodeResource(fileName);
  }
  return mPictures.emplace(key, picture).first->second;
}

void IGraphics::LoadPicturesForBitmapScale(int scale)
{
  std::vector<std::string> names;
  // Names are collected first because LoadPicture inserts into mPictures, which would disturb this
  // loop. Only 1x pictures that loaded are included.
  for (const auto& entry : mPictures)
    if (entry.first.second == 1 && entry.second.surface)
      names.push_back(entry.first.first);
  for (const std::string& name : names)
    LoadPicture(name, scale);
}

IBitmap IGraphics::LoadBitmap(const char* fileName, int nStates, bool framesAreHorizontal, int targetScale)
{
  if (!fileName || !*fileName)
    return IBitmap();
  // A targetScale of 0 or less means the context's current bitmap scale. Any scale of 2 or more
  // maps to 2, and everything else maps to 1.
  const int scale = (targetScale > 0 ? targetScale : GetBitmapScale()) >= 2 ? 2 : 1;
  const Picture& picture = LoadPicture(fileName, scale);
  if (!picture.surface)
    return IBitmap();
  return IBitmap(picture.surface, nStates, framesAreHorizontal, fileName, picture.scale);
}

IBitmap IGraphics::ForDrawScale(const IBitmap& bitmap)
{
  const int want = GetBitmapScale();
  // The bitmap is returned unchanged when it is invalid, already at the wanted scale, or has no
  // resource name to reload it by.
  if (!bitmap.IsValid() || bitmap.GetScale() == want || bitmap.GetResourceName().empty())
    return bitmap;
  IBitmap other =
      LoadBitmap(bitmap.GetResourceName().c_str(), bitmap.N(), bitmap.GetFramesAreHorizontal(), want);
  // The reloaded bitmap is used only if it got the wanted scale and the same logical size.
  // Otherwise the given one is drawn and resampled.
  if (other.IsValid() && other.GetScale() == want && other.W() == bitmap.W() && other.H() == bitmap.H())
    return other;
  return bitmap;
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  std::string path;
  if (!fontID || !fileName || !ResourceLocator::Locate(fileName, path))
    return false;
  return FontCache::Load(fontID, path);
}

// ---------------------------------------------------------------------------
// Drawing

void IGraphics::DrawResize()
{
  if (mCairo)
    cairo_destroy(mCairo);
  if (mSurface)
    cairo_surface_destroy(mSurface);
  // The surface is at least 1x1 pixel, even at zero size. The context is scaled so that drawing
  // uses logical coordinates. The backdrop no longer matches the pixel size, so it is dropped.
  const int w = std::max(1, WindowWidth());
  const int h = std::max(1, WindowHeight());
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  mCairo = cairo_create(mSurface);
  cairo_scale(mCairo, mDrawScale, mDrawScale);
  mFullRedraw = true;
  DropBackdrop();
}

void IGraphics::DropBackdrop()
{
  if (mBackdrop)
    cairo_surface_destroy(mBackdrop);
  mBackdrop = nullptr;
}

void IGraphics::KeepBackdrop()
{
  // The pixel buffer is written directly, so the source is flushed before reading and the copy is
  // marked dirty afterwards. If the backdrop cannot be made or its stride differs, none is kept.
  cairo_surface_flush(mSurface);
  const int w = cairo_image_surface_get_width(mSurface);
  const int h = cairo_image_surface_get_height(mSurface);
  if (!mBackdrop)
    mBackdrop = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(mBackdrop) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_stride(mBackdrop) != cairo_image_surface_get_stride(mSurface))
  {
    DropBackdrop();
    return;
  }
  cairo_surface_flush(mBackdrop);
  std::memcpy(cairo_image_surface_get_data(mBackdrop), cairo_image_surface_get_data(mSurface),
              static_cast<size_t>(cairo_image_surface_get_stride(mSurface)) * static_cast<size_t>(h));
  cairo_surface_mark_dirty(mBackdrop);
}

void IGraphics::ApplyBlend(const IBlend* pBlend) const
{
  cairo_set_operator(mCairo, ToCairoOperator(pBlend ? pBlend->mMethod : EBlend::Default));
}

void IGraphics::SetColor(const IColor& color, const IBlend* pBlend) const
{
  // Channels are mapped to 0..1 and alpha is multiplied by the blend weight. A colour with A 255
  // at weight 0.5 paints at alpha 0.5.
  cairo_set_source_rgba(mCairo, color.R / 255.0, color.G / 255.0, color.B / 255.0,
                        color.A / 255.0 * BlendWeight(pBlend));
  ApplyBlend(pBlend);
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame, const IBlend* pBlend)
{
  if (!bitmap.IsValid())
    return;
  // Frames count from 1 and are clamped to 1..N: frame 0 draws the first frame, and frame 9 of 5
  // draws the last. In a horizontal strip, frame 3 with a frame width of 40 starts at srcX 80.
  const int f = std::min(bitmap.N(), std::max(1, frame)) - 1;
  const int srcX = bitmap.GetFramesAreHorizontal() ? f * bitmap.FW() : 0;
  const int srcY = bitmap.GetFramesAreHorizontal() ? 0 : f * bitmap.FH();
  // Never more than one frame, whatever the bounds.
  const IRECT dest(bounds.L, bounds.T, std::min(bounds.R, bounds.L + bitmap.FW()),
                   std::min(bounds.B, bounds.T + bitmap.FH()));
  DrawBitmap(bitmap, dest, srcX, srcY, pBlend);
}

void IGraphics::DrawBitmap(const IBitmap& given, const IRECT& bounds, int srcX, int srcY,
                           const IBlend* pBlend)
{
  if (!given.IsValid() || bounds.Empty() || !mCairo)
    return;
  const IBitmap bitmap = ForDrawScale(given);
  // Sizes are in logical units, limited to what is left of the bitmap past the source offset. A
  // bounds width of 30.2 rounds up to 31.
  const int w = std::min(static_cast<int>(std::ceil(bounds.W())), bitmap.W() - srcX);
  const int h = std::min(static_cast<int>(std::ceil(bounds.H())), bitmap.H() - srcY);
  if (srcX < 0 || srcY < 0 || w <= 0 || h <= 0)
    return;
  // A sub-image with padded edges: scaled drawing never samples the
  // neighbouring frame or fades into transparency at the frame's border.
  const int k = bitmap.GetScale();
  // The sub-surface is addressed in image pixels, so the logical offsets and sizes are multiplied
  // by the bitmap's scale.
  cairo_surface_t* sub =
      cairo_surface_create_for_rectangle(bitmap.GetSurface(), srcX * k, srcY * k, w * k, h * k);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(sub);
  // Logical (x, y) shows image pixel ((x - L) k, (y - T) k).
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, k, k);
  cairo_matrix_translate(&m, -bounds.L, -bounds.T);
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_save(mCairo);
  // The clip limits painting to the part of the bounds the bitmap covers. Save and restore keep
  // the clip and the operator from reaching later drawing.
  cairo_rectangle(mCairo, bounds.L, bounds.T, std::min<double>(bounds.W(), w),
                  std::min<double>(bounds.H(), h));
  cairo_clip(mCairo);
  cairo_set_source(mCairo, pattern);
  ApplyBlend(pBlend);
  // The blend weight is applied as the paint's alpha. The operator only selects the compositing
  // rule.
  cairo_paint_with_alpha(mCairo, BlendWeight(pBlend));
  cairo_restore(mCairo);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(sub);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend)
{
  if (!mCairo)
    return;
  // Save and restore keep the source and operator set by SetColor from reaching the next drawing.
  cairo_save(mCairo);
  SetColor(color, pBlend);
  cairo_rectangle(mCairo, bounds.L, bounds.T, bounds.W(), bounds.H());
  cairo_fill(mCairo);
  cairo_restore(mCairo);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* pBlend)
{
  if (!mCairo)
    return;
  cairo_save(mCairo);
  SetColor(color, pBlend);
  cairo_move_to(mCairo, x1, y1);
  cairo_line_to(mCairo, x2, y2);
  cairo_line_to(mCairo, x3, y3);
  cairo_close_path(mCairo);
  cairo_fill(mCairo);
  cairo_restore(mCairo);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                              const IBlend* pBlend)
{
  if (!mCairo)
    return;
  cairo_save(mCairo);
  SetColor(color, pBlend);
  RoundRectPath(mCairo, bounds, cornerRadius);
  cairo_fill(mCairo);
  cairo_restore(mCairo);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                              const IBlend* pBlend, float thickness)
{
  if (!mCairo)
    return;
  cairo_save(mCairo);
  SetColor(color, pBlend);
  // cairo centres the stroke on the path, so a thickness of 2 reaches 1 unit inside and 1 unit
  // outside the bounds.
  cairo_set_line_width(mCairo, thickness);
  RoundRectPath(mCairo, bounds, cornerRadius);
  cairo_stroke(mCairo);
  cairo_restore(mCairo);
}

void IGraphics::BeginGroup()
{
  if (!mCairo)
    return;
  // Drawing is redirected into an offscreen group until EndGroup composites it with its blend. The
  // count lets DrawArea close any groups a control leaves open.
  cairo_push_group(mCairo);
  ++mOpenGroups;
}

void IGraphics::EndGroup(const IBlend* pBlend)
{
  // An EndGroup with no open group is ignored.
  if (!mCairo || mOpenGroups == 0)
    return;
  --mOpenGroups;
  cairo_pop_group_to_source(mCairo);
  ApplyBlend(pBlend);
  cairo_paint_with_alpha(mCairo, BlendWeight(pBlend));
}

bool IGraphics::MeasureText(const IText& text, const char* str, float& width, float& height) const
{
  if (!str)
    return false;
  // A throwaway 1x1 surface is used, so measuring needs no view and leaves the view's state alone.
  // The width is the advance and the height is ascent plus descent, in unscaled units. Without a
  // font it returns false and leaves width and height untouched.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  if (!SetTextFont(cr, text))
  {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return false;
  }
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, str, &te);
  cairo_font_extents(cr, &fe);
  width = static_cast<float>(te.x_advance);
  height = static_cast<float>(fe.ascent + fe.descent);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return true;
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend)
{
  if (!mCairo || !str || !*str)
    return;
  cairo_save(mCairo);
  if (!SetTextFont(mCairo, text))
  {
    cairo_restore(mCairo);
    return;
  }
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(mCairo, str, &te);
  cairo_font_extents(mCairo, &fe);
  // The horizontal position comes from the advance. Far with R 110 and an advance of 40 starts at
  // 70.
  double x = bounds.L;
  if (text.mAlign == EAlign::Center)
    x = bounds.MW() - 0.5 * te.x_advance;
  else if (text.mAlign == EAlign::Far)
    x = bounds.R - te.x_advance;
  // By default the baseline sits where the midpoint of ascent and descent lands on the centre. Top
  // puts the ascent at the top edge and Bottom puts the descent at the bottom edge.
  double y = bounds.MH() + 0.5 * (fe.ascent - fe.descent);
  if (text.mVAlign == EVAlign::Top)
    y = bounds.T + fe.ascent;
  else if (text.mVAlign == EVAlign::Bottom)
    y = bounds.B - fe.descent;
  SetColor(text.mFGColor, pBlend);
  cairo_move_to(mCairo, x, y);
  cairo_show_text(mCairo, str);
  cairo_restore(mCairo);
}

bool IGraphics::IsDirty(IRECT& rect) const
{
  // A full redraw reports the whole bounds. Otherwise the union of the dirty rectangles is clipped
  // to the view, and an empty result reports nothing to draw.
  if (mFullRedraw)
  {
    rect = GetBounds();
    return true;
  }
  IRECT area;
  for (const auto& c : mControls)
    if (c->IsDirty())
      area = area.Union(c->GetRECT());
  const IRECT b = GetBounds();
  area = IRECT(std::max(area.L, b.L), std::max(area.T, b.T), std::min(area.R, b.R), std::min(area.B, b.B));
  if (area.Empty())
    return false;
  rect = area;
  return true;
}

PixelRect IGraphics::PixelsOf(const IRECT& r) const
{
  const double s = mDrawScale;
  // The rectangle is rounded outward to whole pixels. At scale 1.5, L 10.3 gives 15 and R 20.1
  // gives 31, a width of 16.
  const int l = static_cast<int>(std::floor(r.L * s)), t = static_cast<int>(std::floor(r.T * s));
  const int right = static_cast<int>(std::ceil(r.R * s)), b = static_cast<int>(std::ceil(r.B * s));
  return PixelRect{l, t, right - l, b - t};
}

void IGraphics::Draw(const IRECT& rect)
{
  DrawArea({PixelsOf(rect)});
}

void IGraphics::DrawArea(const std::vector<PixelRect>& area)
{
  if (!mCairo || area.empty())
    return;
  const double s = mDrawScale;
  // Pictures resampled to the view (a draw scale other than their own) come
  // out with other last bits when painted in part: cairo places the
  // resampler's fixed-point grid by the painted extent. Then the whole view
  // is painted, else only the area, in whole view pixels so that no
  // half-covered pixel keeps old colour.
  const bool resampled = mDrawScale != static_cast<float>(GetBitmapScale());
  // Resampling the background is most of a whole view's painting; the view
  // as it was after the background, kept from the last whole painting at
  // this size, stands in for it while the background is unchanged.
  const bool background = !mControls.empty() && mControls[0].get() == mBackground;
  const bool fromBackdrop = resampled && background && mBackdrop && !mFullRedraw && !mBackground->IsDirty();
  // The logical rectangles actually painted decide which controls draw again.
  std::vector<IRECT>& painted = mPaintedArea;
  painted.clear();
  cairo_save(mCairo);
  // With the identity matrix, the clip and the base fill are in view pixels.
  cairo_identity_matrix(mCairo);
  if (resampled)
  {
    cairo_rectangle(mCairo, 0, 0, cairo_image_surface_get_width(mSurface),
                    cairo_image_surface_get_height(mSurface));
    painted.push_back(GetBounds());
  }
  else
  {
    for (const PixelRect& p : area)
    {
      cairo_rectangle(mCairo, p.x, p.y, p.w, p.h);
      // Each pixel rectangle is turned back into logical units by dividing by the scale.
      painted.emplace_back(static_cast<float>(p.x / s), static_cast<float>(p.y / s),
                           static_cast<float>(p.R() / s), static_cast<float>(p.B() / s));
    }
  }
  cairo_clip(mCairo);
  // SOURCE replaces the old pixels with opaque black or the backdrop instead of blending over
  // them.
  cairo_set_operator(mCairo, CAIRO_OPERATOR_SOURCE);
  if (fromBackdrop)
    cairo_set_source_surface(mCairo, mBackdrop, 0, 0);
  else
    cairo_set_source_rgba(mCairo, 0, 0, 0, 1);
  cairo_paint(mCairo);
  cairo_scale(mCairo, s, s);
  // Starting at 1 skips the background when its kept image was painted in its place.
  for (size_t i = fromBackdrop ? 1 : 0; i < mControls.size(); ++i)
  {
    IControl* c = mControls[i].get();
    // A control draws only if it is visible and meets a painted rectangle. Save and restore keep
    // its state changes from reaching the next control.
    if (!c->IsHidden() && std::any_of(painted.begin(), painted.end(),
                                      [&](const IRECT& r) { return c->GetRECT().Intersects(r); }))
    {
      cairo_save(mCairo);
      c->Draw(*this);
      // Groups a control left open are closed here, so later controls draw to the view.
      while (mOpenGroups > 0)
        EndGroup();
      cairo_restore(mCairo);
    }
    // The snapshot is taken right after the background, so later paintings can stand it in for the
    // background.
    if (i == 0 && resampled && background)
      KeepBackdrop();
  }
  cairo_restore(mCairo);
  cairo_surface_flush(mSurface);
  // Every control's dirty flag is cleared, including those outside the painted area.
  for (auto& c : mControls)
    c->ClearDirty();
  mFullRedraw = false;
}

bool IGraphics::DrawIfDirty()
{
  mDrawnArea.clear();
  const int w = cairo_image_surface_get_width(mSurface);
  const int h = cairo_image_surface_get_height(mSurface);
  if (mFullRedraw)
  {
    mDrawnArea.push_back(PixelRect{0, 0, w, h});
  }
  else
  {
    // Each dirty control's rectangle is clipped to the surface, and empty ones are skipped.
    for (const auto& c : mControls)
    {
      if (!c->IsDirty())
        continue;
      PixelRect p = PixelsOf(c->GetRECT()).ClippedTo(w, h);
      if (p.Empty())
        continue;
      // Merged with every rectangle it touches, until it touches none.
      for (size_t i = 0; i < mDrawnArea.size();)
      {
        if (mDrawnArea[i].Touches(p))
        {
          p = p.Bounding(mDrawnArea[i]);
          mDrawnArea.erase(mDrawnArea.begin() + static_cast<long>(i));
          // The scan restarts at 0 because the grown rectangle may now touch rectangles already
          // passed.
          i = 0;
        }
        else
        {
          ++i;
        }
      }
      mDrawnArea.push_back(p);
    }
  }
  // Nothing dirty means no painting and a false result.
  if (mDrawnArea.empty())
    return false;
  DrawArea(mDrawnArea);
  return true;
}

void IGraphics::DrawAll()
{
  // Setting the flag makes DrawIfDirty paint the whole view.
  mFullRedraw = true;
  DrawIfDirty();
}

uint32_t IGraphics::GetPixel(int x, int y) const
{
  // Coordinates outside the surface give 0.
  if (!mSurface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(mSurface) ||
      y >= cairo_image_surface_get_height(mSurface))
    return 0;
  cairo_surface_flush(mSurface);
  const unsigned char* data = cairo_image_surface_get_data(mSurface);
  const int stride = cairo_image_surface_get_stride(mSurface);
  // Returns the raw ARGB32 word, which cairo stores premultiplied.
  return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
}

bool IGraphics::WritePNG(const char* path) const
{
  // Returns false for a null surface, a null path or a write error.
  return mSurface && path && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Window

// The headless context is its own view: its handle is the context itself.
void* IGraphics::OpenWindow(void*)
{
  // Opening empties the controls and recreates the surface, so layout has to come after it.
  // CloseWindow does nothing.
  RemoveAllControls();
  DrawResize();
  return this;
}

void IGraphics::CloseWindow() {}

} // namespace igraphics
} // namespace iplug
