#pragma once
// The X11 view: a child window of the host's parent window (an XID) that
// shows the graphics context's image. X events are read when the host's
// posix-fd-support reports the connection readable, redraws run on the
// host's timer at the context's frame rate, both on the main thread through
// the delegate's IEditorHost; without a host the owner calls OnFrameTimer.
// A frame puts only the pixels its drawing changed, an expose the exposed
// ones, with XPutImage (which never waits for the server), converted to the
// screen's pixel layout where it differs from the drawing's.
//
// Pointer positions are divided by the draw scale. A press that starts a
// drag-resize switches the drag to screen coordinates: the pointer's travel
// on the root window, added to the press position in view pixels, gives a
// position that does not depend on the view's own size while it changes
// under the pointer (the view's top-left corner stays put). An even click
// count (presses within 400 ms and 4 pixels) is a double click.
//
// A new size never shows the window's background: the window has none and
// keeps its contents at the top-left, and once a picture is on screen every
// resize draws the new picture and puts it right behind the window's new
// size. A resize caused by an event (a drag step, the grip's snap on
// release) is shown once the event has been handled in full.
//
// In a host: X errors of the view's own connection never reach the
// process's error handler; a window destroyed with its parent is forgotten;
// closing unregisters the timer and the socket before the connection
// closes, and after closing no X call is made. A connection that breaks
// (the window killed, the server gone) is let go of without ending the
// process: it is unregistered at once, nothing more is drawn or sent on it,
// and the host is told that the GUI is closed. A drag-resize whose release
// another client took ends at the next press.
#include "igraphics/IGraphics.h"

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
struct pixman_indexed;

namespace iplug
{
namespace igraphics
{

class IGraphicsLinux : public IGraphics
{
public:
  IGraphicsLinux(IGEditorDelegate& dlg, int w, int h, int fps = 0, float scale = 1.f);
  ~IGraphicsLinux() override;

  void* OpenWindow(void* pParent) override;
  void CloseWindow() override;
  bool WindowIsOpen() const override { return mWindow != 0; }
  void PlatformResize(bool parentHasResized) override;
  void ShowWindow(bool visible) override;
  ECursor SetMouseCursor(ECursor cursor) override;
  void OnFrameTimer() override;

  // Reads and handles every pending X event.
  void ProcessEvents();
  // Copies the drawn image to the window: all of it, or the area's pixels.
  void Present();
  void Present(const std::vector<PixelRect>& area);
  unsigned long GetWindow() const { return mWindow; }
  Display* GetDisplay() const { return mDisplay; }

  // Screen tracking of a scale drag-resize.
  bool mScaleResizeDrag = false;        // the view tracks the drag in screen coordinates
  double mScaleResizeScreenStartX = 0.; // press position on the root window
  double mScaleResizeScreenStartY = 0.;
  float mScaleResizeLocalStartX = 0.f; // press position, logical
  float mScaleResizeLocalStartY = 0.f;
  float mScaleResizeStartDrawScale = 1.f; // draw scale at the press
  bool mMouseOutDuringDrag = false;       // the pointer left the view with a button held

private:
  void HandleEvent(XEvent& ev);
  // Draws the picture of the current size, gives the window that size and
  // puts the picture.
  void ShowNewSize();
  // Drops the drawing surface and the window (destroying it unless the
  // server already has).
  void ForgetWindow(bool destroy);
  void StopHostCallbacks(); // unregisters the redraw timer and the socket watch
  // Xlib reports that the server closed the connection; the view stops
  // using it (DropLostConnection) and lets it go in CloseWindow.
  static void OnConnectionLost(Display* display, void* view);
  // Once per lost connection: stops the host's callbacks, forgets the
  // window and tells the host that the view is gone.
  void DropLostConnection();
  // Sends the area of the drawing surface, converted to the screen's pixel
  // layout where it has another (see Present).
  void PutImage(cairo_surface_t* drawn, const std::vector<PixelRect>& area);
  IMouseInfo MakeInfo(int x, int y, unsigned int state, bool left, bool right) const;

  Display* mDisplay = nullptr;     // our own connection to the X server
  unsigned long mWindow = 0;       // the view's window, 0 while closed
  void* mGC = nullptr;             // X graphics context for putting the picture on mWindow
  unsigned long mCursorHandle = 0; // current X cursor
  uint32_t mTimerId = 0;           // host timer for redraws
  bool mTimerRegistered = false;
  bool mFdRegistered = false;
  bool mConnectionLost = false; // the server closed the connection (window killed, server gone)
  bool mLostReported = false;   // the host heard of that loss
  bool mPictureShown = false;   // a picture has been put on the window
  bool mInEvent = false;        // an X event is being handled
  bool mResizePending = false;  // the window is still to follow a resize made by that event
  float mPrevX = 0.f;           // previous pointer position, logical
  float mPrevY = 0.f;
  unsigned long mLastPressTime = 0; // X time of the last press (ms)
  int mLastPressX = -1000;          // its position, view pixels
  int mLastPressY = -1000;
  unsigned int mLastPressButton = 0;
  int mClickCount = 0; // presses in the current click series

  uint32_t mScreenFormat = 0;               // the screen's pixel layout (pixman), 0 when none is put
  std::unique_ptr<pixman_indexed> mPalette; // colours of a colour-mapped screen, null otherwise
  std::vector<uint32_t> mConverted;         // the view's pixels in that layout, when not the surface's
  std::vector<PixelRect> mExposed;          // exposed rectangles not yet put
};

} // namespace igraphics
} // namespace iplug
