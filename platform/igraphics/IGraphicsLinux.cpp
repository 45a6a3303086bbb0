#include "igraphics/IGraphicsLinux.h"

#include "igraphics/IGEditorDelegate.h"
#include "igraphics/ScopedSigPipeBlock.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pixman.h>
#include <utility>
#include <vector>

namespace iplug
{
namespace igraphics
{
namespace
{

constexpr unsigned long kDoubleClickMs = 400; // presses closer than this form a series
constexpr int kDoubleClickSlop = 4;           // and no further apart than this, in pixels

// X errors and broken connections are reported through handlers for the
// whole process, and Xlib's default ones end the process: a window the host
// destroyed before closing the editor, a parent id that is already gone, or
// the editor's connection killed must not take the host down. Every call of
// the view that can send to or read from its own connection runs inside a
// trap; errors of a trapped connection are counted and dropped, errors of
// any other connection go to the handlers installed before. Nor may a write
// to a server that has just died end the host by SIGPIPE: the signal is
// kept off the thread while a trap is set, and the write fails instead,
// which Xlib reports as a broken connection. Traps nest (an event handler
// resizes the view); the handlers are installed by the outermost one only.
// Main thread only.
class XErrorTrap
{
public:
  explicit XErrorTrap(Display* display) : mDisplay(display), mOuter(sInnermost), mFirstError(sErrors)
  {
    if (!sInnermost)
    {
      sPrevious = XSetErrorHandler(&Handler);
      sPreviousIO = XSetIOErrorHandler(&IOHandler);
    }
    sInnermost = this;
  }
  ~XErrorTrap()
  {
    sInnermost = mOuter;
    if (!sInnermost)
    {
      XSetIOErrorHandler(sPreviousIO);
      XSetErrorHandler(sPrevious);
    }
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Errors of trapped connections read since this trap was set.
  unsigned long Errors() const { return sErrors - mFirstError; }

private:
  static int Handler(Display* display, XErrorEvent* error)
  {
    if (Trapped(display))
    {
      ++sErrors;
      return 0;
    }
    return sPrevious ? sPrevious(display, error) : 0;
  }

  // A broken trapped connection returns to Xlib, which then calls the
  // connection's own exit handler (the view's, which does not exit).
  static int IOHandler(Display* display)
  {
    if (Trapped(display))
      return 0;
    return sPreviousIO ? sPreviousIO(display) : 0;
  }

  static bool Trapped(const Display* display)
  {
    for (const XErrorTrap* t = sInnermost; t; t = t->mOuter)
      if (t->mDisplay == display)
        return true;
    return false;
  }

  static XErrorTrap* sInnermost;      // the latest trap set, null when none
  static XErrorHandler sPrevious;     // error handler before the outermost trap
  static XIOErrorHandler sPreviousIO; // broken-connection handler before it
  static unsigned long sErrors;       // errors dropped so far
  ScopedSigPipeBlock mQuietPipe;      // SIGPIPE kept off the thread meanwhile
  Display* mDisplay;                  // the trapped connection
  XErrorTrap* mOuter;                 // the enclosing trap, if any
  unsigned long mFirstError;          // sErrors when this trap was set
};

XErrorTrap* XErrorTrap::sInnermost = nullptr;
XErrorHandler XErrorTrap::sPrevious = nullptr;
XIOErrorHandler XErrorTrap::sPreviousIO = nullptr;
unsigned long XErrorTrap::sErrors = 0;

int NativeByteOrder()
{
  const uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first ? LSBFirst : MSBFirst;
}

// The view puts its pictures with a plain XPutImage, which never waits for
// the server: cairo's own upload goes through shared memory and, for each
// picture, waits until the server has read the last one; on a connection
// that breaks during that wait, Xlib returns at once without the answer, and
// cairo asks again for ever. The drawing surface's pixels (32 bits, 8 bits a
// channel, alpha on top) go as they are to a screen whose pixels have that
// layout; for the other TrueColor layouts pixman converts them first, as
// cairo does for such a screen. Zero: a visual without such a layout
// (colour-mapped, see NearestColours).
pixman_format_code_t ScreenPixelFormat(Display* display, int screen)
{
  const Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (visual->c_class != TrueColor)
    return static_cast<pixman_format_code_t>(0);
  int bpp = 0;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  for (int i = 0; formats && i < count; ++i)
    if (formats[i].depth == depth)
      bpp = formats[i].bits_per_pixel;
  if (formats)
    XFree(formats);
  struct Layout
  {
    pixman_format_code_t format;
    int depth;
    unsigned long red, green, blue;
  };
  static const Layout layouts[] = {
      {PIXMAN_x8r8g8b8, 24, 0xFF0000, 0xFF00, 0xFF},
      {PIXMAN_x8r8g8b8, 32, 0xFF0000, 0xFF00, 0xFF},
      {PIXMAN_x8b8g8r8, 24, 0xFF, 0xFF00, 0xFF0000},
      {PIXMAN_r8g8b8, 24, 0xFF0000, 0xFF00, 0xFF},
      {PIXMAN_b8g8r8, 24, 0xFF, 0xFF00, 0xFF0000},
      {PIXMAN_x2r10g10b10, 30, 0x3FF00000, 0xFFC00, 0x3FF},
      {PIXMAN_x2b10g10r10, 30, 0x3FF, 0xFFC00, 0x3FF00000},
      {PIXMAN_r5g6b5, 16, 0xF800, 0x7E0, 0x1F},
      {PIXMAN_b5g6r5, 16, 0x1F, 0x7E0, 0xF800},
      {PIXMAN_x1r5g5b5, 15, 0x7C00, 0x3E0, 0x1F},
      {PIXMAN_x1b5g5r5, 15, 0x1F, 0x3E0, 0x7C00},
  };
  for (const Layout& l : layouts)
    if (l.depth == depth && static_cast<int>(PIXMAN_FORMAT_BPP(l.format)) == bpp &&
        visual->red_mask == l.red && visual->green_mask == l.green && visual->blue_mask == l.blue)
      return l.format;
  return static_cast<pixman_format_code_t>(0);
}

// An 8-bit colour-mapped screen (no setup asks for one) gets each pixel as
// the nearest colour of the screen's default colormap, read once: pixman
// looks the colours up by their top 5 bits a channel. Null for another
// visual, which gets no picture.
std::unique_ptr<pixman_indexed_t> NearestColours(Display* display, int screen)
{
  const Visual* visual = DefaultVisual(display, screen);
  const int entries = std::min(256, visual->map_entries);
  if (visual->c_class == TrueColor || visual->c_class == DirectColor || DefaultDepth(display, screen) != 8 ||
      entries <= 0)
    return nullptr;
  std::vector<XColor> colours(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i)
    colours[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
  XQueryColors(display, DefaultColormap(display, screen), colours.data(), entries);
  auto palette = std::make_unique<pixman_indexed_t>();
  palette->color = visual->c_class == PseudoColor || visual->c_class == StaticColor;
  std::memset(palette->rgba, 0, sizeof palette->rgba);
  for (int i = 0; i < entries; ++i)
  {
    const XColor& c = colours[static_cast<size_t>(i)];
    palette->rgba[i] = 0xFF000000u | (c.red >> 8u) << 16u | (c.green >> 8u) << 8u | (c.blue >> 8u);
  }
  for (uint32_t key = 0; key < 32768; ++key)
  {
    const auto channel = [key](uint32_t shift)
    {
      const int top = static_cast<int>((key >> shift) & 31u);
      return top << 3 | top >> 2;
    };
    const int r = channel(10), g = channel(5), b = channel(0);
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < entries; ++i)
    {
      const uint32_t p = palette->rgba[i];
      const int dr = r - static_cast<int>((p >> 16) & 0xFF), dg = g - static_cast<int>((p >> 8) & 0xFF),
                db = b - static_cast<int>(p & 0xFF);
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance)
      {
        bestDistance = distance;
        best = i;
      }
    }
    palette->ent[key] = static_cast<pixman_index_type>(best);
  }
  return palette;
}

unsigned int FontCursorFor(ECursor c)
{
  switch (c)
  {
  case ECursor::IBEAM:
    return XC_xterm;
  case ECursor::WAIT:
  case ECursor::APPSTARTING:
    return XC_watch;
  case ECursor::CROSS:
    return XC_crosshair;
  case ECursor::UPARROW:
    return XC_sb_up_arrow;
  case ECursor::SIZENWSE:
    return XC_bottom_right_corner;
  case ECursor::SIZENESW:
    return XC_bottom_left_corner;
  case ECursor::SIZEWE:
    return XC_sb_h_double_arrow;
  case ECursor::SIZENS:
    return XC_sb_v_double_arrow;
  case ECursor::SIZEALL:
    return XC_fleur;
  case ECursor::INO:
    return XC_X_cursor;
  case ECursor::HAND:
    return XC_hand2;
  case ECursor::HELP:
    return XC_question_arrow;
  case ECursor::ARROW:
    break;
  }
  return XC_left_ptr;
}

} // namespace

IGraphicsLinux::IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale)
{
}

IGraphicsLinux::~IGraphicsLinux()
{
  CloseWindow();
}

void* IGraphicsLinux::OpenWindow(void* pParent)
{
  CloseWindow();
  IGraphics::OpenWindow(pParent);
  {
    // Connecting writes the connection's setup, before any trap can be set.
    const ScopedSigPipeBlock quietPipe;
    mDisplay = XOpenDisplay(nullptr);
  }
  if (!mDisplay)
    return nullptr;
  // A connection the server closes (the window killed) would otherwise end
  // the process after Xlib's report.
  mConnectionLost = false;
  mLostReported = false;
  mPictureShown = false;
  mResizePending = false;
  mExposed.clear();
  XSetIOErrorExitHandler(mDisplay, &IGraphicsLinux::OnConnectionLost, this);
  bool created = false;
  {
    XErrorTrap trap(mDisplay);
    const Window parent =
        pParent ? static_cast<Window>(reinterpret_cast<uintptr_t>(pParent)) : DefaultRootWindow(mDisplay);
    const int screen = DefaultScreen(mDisplay);
    // The screen's default visual, whatever the parent's (compositing hosts
    // use 32-bit windows): the drawing surface is made for this visual.
    // A depth other than the parent's needs its own colormap and border.
    // No background: the server never clears the view, so a resize leaves
    // the previous picture in place (at the top-left) until the next is put.
    XSetWindowAttributes attrs = {};
    attrs.background_pixmap = None;
    attrs.bit_gravity = NorthWestGravity;
    attrs.border_pixel = 0;
    attrs.colormap = DefaultColormap(mDisplay, screen);
    attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                       EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
    mWindow = XCreateWindow(mDisplay, parent, 0, 0, static_cast<unsigned>(std::max(1, WindowWidth())),
                            static_cast<unsigned>(std::max(1, WindowHeight())), 0,
                            DefaultDepth(mDisplay, screen), InputOutput, DefaultVisual(mDisplay, screen),
                            CWBackPixmap | CWBitGravity | CWBorderPixel | CWColormap | CWEventMask, &attrs);
    mScreenFormat = static_cast<uint32_t>(ScreenPixelFormat(mDisplay, screen));
    mPalette = mScreenFormat ? nullptr : NearestColours(mDisplay, screen);
    if (mPalette)
      mScreenFormat = static_cast<uint32_t>(PIXMAN_c8);
    if (mScreenFormat)
      mGC = XCreateGC(mDisplay, mWindow, 0, nullptr);
    XMapWindow(mDisplay, mWindow);
    SetMouseCursor(GetMouseCursor());
    // A parent that is gone shows up as an error of these requests.
    XSync(mDisplay, False);
    created = trap.Errors() == 0 && !mConnectionLost;
  }
  if (!created)
  {
    CloseWindow();
    return nullptr;
  }

  if (IEditorHost* host = GetDelegate()->mEditorHost)
  {
    mFdRegistered = host->RegisterFd(ConnectionNumber(mDisplay), [this] { ProcessEvents(); });
    const uint32_t period = static_cast<uint32_t>(1000 / (FPS() > 0 ? FPS() : 30));
    mTimerRegistered = host->RegisterTimer(
        period, [this] { OnFrameTimer(); }, &mTimerId);
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow));
}

void IGraphicsLinux::CloseWindow()
{
  if (!mDisplay)
    return;
  // The host stops watching the socket before it is closed.
  StopHostCallbacks();
  if (!mConnectionLost)
  {
    // A server that went away without this connection noticing yet (the
    // host closes the editor before serving its socket) shows up here, as
    // a lost connection.
    XErrorTrap trap(mDisplay);
    XSync(mDisplay, False);
  }
  if (mConnectionLost)
  {
    // Xlib sends and waits for nothing on a connection it knows is broken:
    // this only frees the graphics context, the connection and its socket.
    XErrorTrap trap(mDisplay);
    ForgetWindow(false);
    XCloseDisplay(mDisplay);
  }
  else
  {
    XErrorTrap trap(mDisplay);
    ForgetWindow(true);
    if (mCursorHandle)
      XFreeCursor(mDisplay, mCursorHandle);
    XCloseDisplay(mDisplay);
  }
  mCursorHandle = 0;
  mDisplay = nullptr;
  mScaleResizeDrag = false;
}

void IGraphicsLinux::StopHostCallbacks()
{
  if (IEditorHost* host = GetDelegate()->mEditorHost)
  {
    if (mTimerRegistered)
      host->UnregisterTimer(mTimerId);
    if (mFdRegistered)
      host->UnregisterFd(ConnectionNumber(mDisplay));
  }
  mTimerRegistered = mFdRegistered = false;
}

void IGraphicsLinux::OnConnectionLost(Display*, void* view)
{
  static_cast<IGraphicsLinux*>(view)->mConnectionLost = true;
}

void IGraphicsLinux::DropLostConnection()
{
  if (!mConnectionLost || !mDisplay || mLostReported)
    return;
  mLostReported = true;
  // The socket stays open until CloseWindow, but a host watching it would
  // wake up for ever: it is unregistered now, and so is the redraw timer.
  StopHostCallbacks();
  // Nothing more is drawn; a cairo surface is never released (CloseWindow).
  mWindow = 0;
  mScaleResizeDrag = false;
  // The view cannot come back: the host is told to destroy the GUI.
  if (IEditorHost* host = GetDelegate()->mEditorHost)
    host->ReportViewLost();
}

void IGraphicsLinux::ForgetWindow(bool destroy)
{
  if (mGC)
    XFreeGC(mDisplay, static_cast<GC>(mGC));
  mGC = nullptr;
  if (mWindow && destroy)
    XDestroyWindow(mDisplay, mWindow);
  mWindow = 0;
}

void IGraphicsLinux::ShowWindow(bool visible)
{
  if (!mWindow || mConnectionLost)
    return;
  {
    XErrorTrap trap(mDisplay);
    if (visible)
      XMapWindow(mDisplay, mWindow);
    else
      XUnmapWindow(mDisplay, mWindow);
    XFlush(mDisplay);
  }
  DropLostConnection();
}

void IGraphicsLinux::PlatformResize(bool)
{
  if (!mDisplay || !mWindow || mConnectionLost)
    return;
  // An event handler may go on changing the view (the grip's release snaps
  // and then ends the drag): its picture waits until the event is done.
  if (mInEvent)
  {
    mResizePending = true;
    return;
  }
  ShowNewSize();
}

void IGraphicsLinux::ShowNewSize()
{
  mResizePending = false;
  if (!mDisplay || !mWindow || mConnectionLost)
    return;
  const int w = std::max(1, WindowWidth());
  const int h = std::max(1, WindowHeight());
  // Drawn before the window changes, so that the new picture follows the
  // new size at once. Before the first picture (an opening at a kept scale)
  // there is nothing to keep on screen, and the controls are not set yet.
  if (mPictureShown)
    DrawIfDirty();
  {
    XErrorTrap trap(mDisplay);
    // The window stays at the parent's origin: the screen-tracked drag
    // relies on the top-left corner staying put.
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(mDisplay);
  }
  if (mPictureShown)
    Present();
  DropLostConnection();
}

ECursor IGraphicsLinux::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = IGraphics::SetMouseCursor(cursor);
  if (mDisplay && mWindow && !mConnectionLost)
  {
    XErrorTrap trap(mDisplay);
    const Cursor next = XCreateFontCursor(mDisplay, FontCursorFor(cursor));
    XDefineCursor(mDisplay, mWindow, next);
    if (mCursorHandle)
      XFreeCursor(mDisplay, mCursorHandle);
    mCursorHandle = next;
    XFlush(mDisplay);
  }
  return previous;
}

void IGraphicsLinux::OnFrameTimer()
{
  if (mConnectionLost)
    return;
  // Also with the socket watched: events that a reply read along with it
  // wait in Xlib's queue, where the socket no longer shows them.
  ProcessEvents();
  if (DrawIfDirty())
    Present(DrawnArea());
}

void IGraphicsLinux::Present()
{
  cairo_surface_t* drawn = GetDrawSurface();
  if (drawn)
    Present({PixelRect{0, 0, cairo_image_surface_get_width(drawn), cairo_image_surface_get_height(drawn)}});
}

void IGraphicsLinux::Present(const std::vector<PixelRect>& area)
{
  cairo_surface_t* drawn = GetDrawSurface();
  if (!mWindow || !drawn || mConnectionLost || !mGC || area.empty())
    return;
  {
    XErrorTrap trap(mDisplay);
    PutImage(drawn, area);
    XFlush(mDisplay);
    mPictureShown = true;
  }
  DropLostConnection();
}

void IGraphicsLinux::PutImage(cairo_surface_t* drawn, const std::vector<PixelRect>& area)
{
  cairo_surface_flush(drawn);
  unsigned char* data = cairo_image_surface_get_data(drawn);
  const int w = cairo_image_surface_get_width(drawn);
  const int h = cairo_image_surface_get_height(drawn);
  const int stride = cairo_image_surface_get_stride(drawn);
  if (!data || w <= 0 || h <= 0)
    return;
  const auto format = static_cast<pixman_format_code_t>(mScreenFormat);
  const bool asTheyAre = format == PIXMAN_x8r8g8b8;
  char* pixels = reinterpret_cast<char*>(data);
  int bytesPerLine = stride;
  const int bpp = static_cast<int>(PIXMAN_FORMAT_BPP(format));
  if (!asTheyAre)
  {
    // Only the area is converted, into a buffer of the view's size that
    // grows with the view and is kept.
    bytesPerLine = (w * bpp + 31) / 32 * 4;
    const size_t words = static_cast<size_t>(bytesPerLine / 4) * static_cast<size_t>(h);
    if (mConverted.size() < words)
      mConverted.resize(words);
    pixman_image_t* source =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, reinterpret_cast<uint32_t*>(data), stride);
    pixman_image_t* target = pixman_image_create_bits(format, w, h, mConverted.data(), bytesPerLine);
    if (target && mPalette)
      pixman_image_set_indexed(target, mPalette.get());
    if (!source || !target)
    {
      if (source)
        pixman_image_unref(source);
      if (target)
        pixman_image_unref(target);
      return;
    }
    for (const PixelRect& r : area)
    {
      const PixelRect c = r.ClippedTo(w, h);
      if (!c.Empty())
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, c.x, c.y, 0, 0, c.x, c.y, c.w, c.h);
    }
    pixman_image_unref(target);
    pixman_image_unref(source);
    pixels = reinterpret_cast<char*>(mConverted.data());
  }
  const int screen = DefaultScreen(mDisplay);
  XImage* image = XCreateImage(mDisplay, DefaultVisual(mDisplay, screen),
                               static_cast<unsigned>(DefaultDepth(mDisplay, screen)), ZPixmap, 0, pixels,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, bytesPerLine);
  if (!image)
    return;
  // The pixels are in this machine's byte order; Xlib swaps them for a
  // server of the other order.
  image->byte_order = NativeByteOrder();
  for (const PixelRect& r : area)
  {
    const PixelRect c = r.ClippedTo(w, h);
    if (!c.Empty())
      XPutImage(mDisplay, mWindow, static_cast<GC>(mGC), image, c.x, c.y, c.x, c.y,
                static_cast<unsigned>(c.w), static_cast<unsigned>(c.h));
  }
  image->data = nullptr; // the drawing surface's or the buffer's, not the image's
  XDestroyImage(image);
}

void IGraphicsLinux::ProcessEvents()
{
  if (!mDisplay)
    return;
  XErrorTrap trap(mDisplay);
  // Handling an event can close the window (a host reacting to a resize).
  while (mDisplay && !mConnectionLost && XPending(mDisplay) > 0)
  {
    XEvent ev;
    XNextEvent(mDisplay, &ev);
    mInEvent = true;
    try
    {
      HandleEvent(ev);
    }
    catch (...)
    {
      mInEvent = false;
      throw;
    }
    mInEvent = false;
    if (mResizePending)
      ShowNewSize();
  }
  DropLostConnection();
}

IMouseInfo IGraphicsLinux::MakeInfo(int x, int y, unsigned int state, bool left, bool right) const
{
  IMouseInfo info;
  const double s = GetDrawScale();
  info.x = static_cast<float>(x / s);
  info.y = static_cast<float>(y / s);
  info.ms =
      IMouseMod(left, right, (state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0);
  return info;
}

void IGraphicsLinux::HandleEvent(XEvent& ev)
{
  if (ev.xany.window != mWindow)
    return;
  switch (ev.type)
  {
  case Expose:
  {
    // The exposed rectangles, and what the draw changes, are put once the
    // last of a series has come.
    const XExposeEvent& e = ev.xexpose;
    mExposed.push_back(PixelRect{e.x, e.y, e.width, e.height});
    if (e.count == 0)
    {
      if (DrawIfDirty())
        mExposed.insert(mExposed.end(), DrawnArea().begin(), DrawnArea().end());
      Present(mExposed);
      mExposed.clear();
    }
    break;
  }

  case ButtonPress:
  {
    const XButtonEvent& b = ev.xbutton;
    if (b.button == Button4 || b.button == Button5)
    {
      const IMouseInfo info = MakeInfo(b.x, b.y, b.state, false, false);
      OnMouseWheel(info.x, info.y, info.ms, b.button == Button4 ? 1.f : -1.f);
      break;
    }
    if (b.button != Button1 && b.button != Button3)
      break;
    if (mDragResizing && !(b.state & (Button1Mask | Button3Mask)))
    {
      // A drag-resize is still on, yet no button was held: its release went
      // to another client that took the pointer. End it here, without a
      // snap, rather than rescale the editor under this press's drag.
      ReleaseMouseCapture();
      EndDragResize();
      mNoSnap = false;
      mScaleResizeDrag = false;
    }
    const bool series = b.button == mLastPressButton && b.time - mLastPressTime < kDoubleClickMs &&
                        std::abs(b.x - mLastPressX) <= kDoubleClickSlop &&
                        std::abs(b.y - mLastPressY) <= kDoubleClickSlop;
    mClickCount = series ? mClickCount + 1 : 1;
    mLastPressTime = b.time;
    mLastPressX = b.x;
    mLastPressY = b.y;
    mLastPressButton = b.button;

    IMouseInfo info = MakeInfo(b.x, b.y, b.state, b.button == Button1, b.button == Button3);
    mPrevX = info.x;
    mPrevY = info.y;
    if (mClickCount % 2 == 0)
    {
      OnMouseDblClick(info.x, info.y, info.ms);
      break;
    }
    OnMouseDown({info});
    if (mDragResizing)
    {
      mScaleResizeDrag = true;
      mScaleResizeScreenStartX = b.x_root;
      mScaleResizeScreenStartY = b.y_root;
      mScaleResizeLocalStartX = info.x;
      mScaleResizeLocalStartY = info.y;
      mScaleResizeStartDrawScale = GetDrawScale();
    }
    break;
  }

  case MotionNotify:
  {
    // Only the latest position matters: skip motion queued right behind
    // this one (never past a press or release, which must keep their order).
    while (XPending(mDisplay) > 0)
    {
      XEvent next;
      XPeekEvent(mDisplay, &next);
      if (next.type != MotionNotify || next.xany.window != mWindow)
        break;
      XNextEvent(mDisplay, &ev);
    }
    const XMotionEvent& m = ev.xmotion;
    const bool left = (m.state & Button1Mask) != 0;
    const bool right = (m.state & Button3Mask) != 0;
    IMouseInfo info = MakeInfo(m.x, m.y, m.state, left, right);
    if (!left && !right)
    {
      mPrevX = info.x;
      mPrevY = info.y;
      OnMouseOver(info.x, info.y, info.ms);
      break;
    }
    const float prevX = mPrevX;
    const float prevY = mPrevY;
    if (mScaleResizeDrag && mDragResizing)
    {
      // Root y grows downwards like the view's, so no sign change.
      const float dx = static_cast<float>(static_cast<double>(m.x_root) - mScaleResizeScreenStartX);
      const float dy = static_cast<float>(static_cast<double>(m.y_root) - mScaleResizeScreenStartY);
      const float d = GetDrawScale();
      info.x = (mScaleResizeLocalStartX * mScaleResizeStartDrawScale + dx) / d;
      info.y = (mScaleResizeLocalStartY * mScaleResizeStartDrawScale + dy) / d;
    }
    info.dX = info.x - prevX;
    info.dY = info.y - prevY;
    mPrevX = info.x;
    mPrevY = info.y;
    OnMouseDrag({info});
    break;
  }

  case ButtonRelease:
  {
    const XButtonEvent& b = ev.xbutton;
    if (b.button != Button1 && b.button != Button3)
      break;
    const IMouseInfo info = MakeInfo(b.x, b.y, b.state, b.button == Button1, b.button == Button3);
    OnMouseUp({info});
    mScaleResizeDrag = false;
    if (mMouseOutDuringDrag)
    {
      OnMouseOut();
      mMouseOutDuringDrag = false;
    }
    break;
  }

  case DestroyNotify:
    // The host destroyed the parent, and this window with it, before closing
    // the editor: nothing is drawn or done with the window any more.
    if (ev.xdestroywindow.window == mWindow)
    {
      ForgetWindow(false);
      mScaleResizeDrag = false;
    }
    break;

  case LeaveNotify:
    if (ev.xcrossing.state & (Button1Mask | Button3Mask))
      mMouseOutDuringDrag = true;
    else
      OnMouseOut();
    break;

  default:
    break;
  }
}

} // namespace igraphics
} // namespace iplug
