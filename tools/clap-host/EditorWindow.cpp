#include "EditorWindow.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "HostError.h"
#include "igraphics/ScopedSigPipeBlock.h"
// Xlib last: its macros (None, Status, Bool, ...) would clash with the above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using Clock = std::chrono::steady_clock;
// Every write of the host to its X connection runs with SIGPIPE kept off
// the thread: a server that dies just as the host writes fails the write,
// which Xlib reports as a broken connection, instead of ending the host.
// Only there: elsewhere (a render to a pipe) the signal's default stands.
using QuietPipe = iplug::igraphics::ScopedSigPipeBlock;

XErrorHandler gOldErrorHandler = nullptr;     // handler before the window's
XIOErrorHandler gOldIOErrorHandler = nullptr; // broken-connection handler before the window's
Display* gHostDisplay = nullptr;              // the window's own connection

// Errors from a window that vanished, or from the plug-in's connection
// (the handler is process-wide), must not end the host.
int IgnoreXError(Display*, XErrorEvent*)
{
  return 0;
}

// A broken connection of the host's own is the host's to report, in one
// line once the plug-in is closed, not Xlib's: the handler returns without
// a word, and Xlib hands the connection to its exit handler
// (EditorWindow::OnServerLost), which marks it lost instead of ending the
// process. Other connections go to the handler installed before.
int OnXConnectionBroken(Display* display)
{
  if (display == gHostDisplay)
    return 0;
  return gOldIOErrorHandler ? gOldIOErrorHandler(display) : 0;
}

// How long a server that does not answer is waited for before it counts as
// gone.
constexpr std::chrono::milliseconds kAnswerLimit(2000);

// Waits until `fd` is ready for `events` (or has failed), at most until
// `deadline`; false when the time ran out.
bool WaitUntilReady(int fd, short events, Clock::time_point deadline)
{
  for (;;)
  {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    pollfd entry = {fd, events, 0};
    const int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR)
      continue;
    return ready > 0;
  }
}

// Whether an X server takes a new connection at this socket address within
// `limit`: a connection setup is sent, and any reply (a refusal too) shows
// a server at work. Plain socket calls, so that a hung server cannot hang
// the host and a gone one cannot end it through Xlib.
bool ServerAnswers(const std::vector<unsigned char>& address, std::chrono::milliseconds limit)
{
  sockaddr_storage peer = {};
  if (address.size() < sizeof peer.ss_family || address.size() > sizeof peer)
    return false;
  std::memcpy(&peer, address.data(), address.size());
  const int fd = socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  const Clock::time_point deadline = Clock::now() + limit;
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), static_cast<socklen_t>(address.size())) == 0 ||
      (errno == EINPROGRESS && WaitUntilReady(fd, POLLOUT, deadline)))
  {
    int error = 0;
    socklen_t length = sizeof error;
    // Byte order, protocol 11.0, no authorisation.
    const uint16_t one = 1, major = 11;
    unsigned char setup[12] = {};
    setup[0] = *reinterpret_cast<const unsigned char*>(&one) ? 'l' : 'B';
    std::memcpy(setup + 2, &major, sizeof major);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
        send(fd, setup, sizeof setup, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof setup) &&
        WaitUntilReady(fd, POLLIN, deadline))
    {
      unsigned char status = 0;
      answered = recv(fd, &status, 1, 0) == 1;
    }
  }
  close(fd);
  return answered;
}

// Position of the lowest set bit and the width of a colour mask.
void MaskShape(unsigned long mask, int& shift, int& bits)
{
  shift = 0;
  bits = 0;
  if (mask == 0)
    return;
  while (!(mask & 1ul))
  {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1ul)
  {
    mask >>= 1;
    ++bits;
  }
}

// A channel of `bits` bits scaled to 8 bits.
uint32_t ToByte(unsigned long value, int bits)
{
  if (bits >= 8)
    return static_cast<uint32_t>(value >> (bits - 8)) & 0xFF;
  const unsigned long max = (1ul << bits) - 1;
  return max ? static_cast<uint32_t>((value * 255 + max / 2) / max) : 0;
}
} // namespace

EditorWindow::EditorWindow(PluginInstance& plugin)
    : mPlugin(plugin), mGui(plugin.GetExtension<clap_plugin_gui_t>(CLAP_EXT_GUI))
{
  if (!mGui || !mGui->is_api_supported || !mGui->create || !mGui->destroy || !mGui->set_parent ||
      !mGui->get_size || !mGui->is_api_supported(mPlugin.Plugin(), CLAP_WINDOW_API_X11, false))
    throw HostError("the plug-in has no X11 editor that a host window can hold");
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name)
    throw HostError("no X display: DISPLAY is not set");
  mDisplayName = name;
  const QuietPipe quiet;
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay)
    throw HostError(std::string("cannot open the X display '") + name + "'");
  gOldErrorHandler = XSetErrorHandler(&IgnoreXError);
  gHostDisplay = mDisplay;
  gOldIOErrorHandler = XSetIOErrorHandler(&OnXConnectionBroken);
  XSetIOErrorExitHandler(mDisplay, &EditorWindow::OnServerLost, this);
  mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
  sockaddr_storage peer = {};
  socklen_t length = sizeof peer;
  if (getpeername(ConnectionNumber(mDisplay), reinterpret_cast<sockaddr*>(&peer), &length) == 0)
    mServerAddress.assign(reinterpret_cast<const unsigned char*>(&peer),
                          reinterpret_cast<const unsigned char*>(&peer) + length);
}

EditorWindow::~EditorWindow()
{
  Close();
  const QuietPipe quiet;
  XCloseDisplay(mDisplay);
  XSetIOErrorHandler(gOldIOErrorHandler);
  gOldIOErrorHandler = nullptr;
  gHostDisplay = nullptr;
  XSetErrorHandler(gOldErrorHandler);
  gOldErrorHandler = nullptr;
}

void EditorWindow::OnServerLost(Display*, void* window)
{
  static_cast<EditorWindow*>(window)->mServerLost = true;
}

void EditorWindow::Open(const std::string& title, std::optional<double> sizeFactor)
{
  const clap_plugin_t* plugin = mPlugin.Plugin();
  if (!mGui->create(plugin, CLAP_WINDOW_API_X11, false))
    Refused("the plug-in could not create its editor");
  mGuiCreated = true;
  // X11 has no system-wide interface scale: the editor is told 1.0. A
  // plug-in may refuse, which changes nothing here.
  if (mGui->set_scale)
    mGui->set_scale(plugin, 1.0);
  uint32_t editorWidth = 0, editorHeight = 0;
  if (!mGui->get_size(plugin, &editorWidth, &editorHeight) || editorWidth == 0 || editorHeight == 0)
    Refused("the plug-in's editor reported no size");

  uint32_t width = editorWidth, height = editorHeight;
  const bool sized = sizeFactor.has_value();
  if (sized)
  {
    const float factor = static_cast<float>(*sizeFactor);
    width = static_cast<uint32_t>(static_cast<float>(editorWidth) * factor);
    height = static_cast<uint32_t>(static_cast<float>(editorHeight) * factor);
    if (width == 0 || height == 0 || width > 32767 || height > 32767)
      throw HostError("no window size for this scale");
    // A plug-in that can adjust a size gets the chance; one that cannot
    // (can_resize false) is given the size as it stands.
    uint32_t adjustedWidth = width, adjustedHeight = height;
    if (mGui->adjust_size && mGui->adjust_size(plugin, &adjustedWidth, &adjustedHeight) &&
        adjustedWidth > 0 && adjustedHeight > 0 && adjustedWidth <= 32767 && adjustedHeight <= 32767)
    {
      width = adjustedWidth;
      height = adjustedHeight;
    }
  }

  MakeWindow(title, width, height);

  const bool sizedBefore = sized && mGui->set_size && mGui->set_size(plugin, width, height);
  clap_window_t window = {};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = mWindow;
  if (!mGui->set_parent(plugin, &window))
    Refused("the plug-in refused to open its editor in the host's window");
  if (sized && !sizedBefore && (width != editorWidth || height != editorHeight))
    if (!mGui->set_size || !mGui->set_size(plugin, width, height))
      Refused("the plug-in's editor refused the size " + std::to_string(width) + " x " +
              std::to_string(height));
  // A plug-in may have no use for show: a failed one only ends the opening
  // when the server went away.
  if (mGui->show && mGui->show(plugin))
    mShown = true;
  else if (mGui->show)
    ThrowIfConnectionEnded();
  if (!sized)
  {
    FollowResizeRequest();
    FollowEditorSize();
  }
  // Black until the editor's view is in; from then on no background: a view
  // that shrinks before the window follows leaves its last picture around
  // it instead of the window's black.
  const QuietPipe quiet;
  XSetWindowBackgroundPixmap(mDisplay, mWindow, None);
  XFlush(mDisplay);
}

void EditorWindow::MakeWindow(const std::string& title, uint32_t width, uint32_t height)
{
  const QuietPipe quiet;
  const int screen = DefaultScreen(mDisplay);
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(mDisplay, screen);
  attributes.event_mask = StructureNotifyMask;
  mWindow = XCreateWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, width, height, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  mWidth = width;
  mHeight = height;
  XStoreName(mDisplay, mWindow, title.c_str());
  XClassHint classHint;
  char resName[] = "clap-host";
  char resClass[] = "Clap-host";
  classHint.res_name = resName;
  classHint.res_class = resClass;
  XSetClassHint(mDisplay, mWindow, &classHint);
  Atom protocols[] = {static_cast<Atom>(mDeleteAtom)};
  XSetWMProtocols(mDisplay, mWindow, protocols, 1);
  SetSizeHints(width, height);
  XMapWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
}

void EditorWindow::Refused(const std::string& refusal)
{
  // The plug-in's own X calls fail with a server that went away: that is
  // what is reported, as when it goes while the editor runs.
  ThrowIfConnectionEnded();
  throw HostError(refusal);
}

void EditorWindow::ThrowIfConnectionEnded()
{
  const EndReason end = Confirmed(EndReason::PluginClosed);
  if (end == EndReason::ServerLost || end == EndReason::ConnectionClosed)
    throw HostError(EndMessage(end));
}

std::string EditorWindow::EndMessage(EndReason reason) const
{
  if (reason == EndReason::ServerLost)
    return "the X server of display '" + mDisplayName + "' went away; editor closed";
  if (reason == EndReason::ConnectionClosed)
    return "the editor's window was killed (the X server of display '" + mDisplayName +
           "' closed the host's connection, as xkill does); editor closed";
  return std::string();
}

void EditorWindow::FollowEditorSize()
{
  uint32_t width = 0, height = 0;
  if (!mWindow || !mGui->get_size(mPlugin.Plugin(), &width, &height) || width == 0 || height == 0 ||
      width > 32767 || height > 32767 || (width == mWidth && height == mHeight))
    return;
  ResizeTo(width, height);
}

void EditorWindow::ResizeTo(uint32_t width, uint32_t height)
{
  const QuietPipe quiet;
  SetSizeHints(width, height);
  XResizeWindow(mDisplay, mWindow, width, height);
  XSync(mDisplay, False);
  mWidth = width;
  mHeight = height;
}

void EditorWindow::SetSizeHints(uint32_t width, uint32_t height)
{
  // The editor decides its size (it resizes itself through its own
  // controls); a window manager should not offer the user another.
  XSizeHints* hints = XAllocSizeHints();
  if (!hints)
    return;
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = static_cast<int>(width);
  hints->min_height = hints->max_height = static_cast<int>(height);
  XSetWMNormalHints(mDisplay, mWindow, hints);
  XFree(hints);
}

void EditorWindow::FollowResizeRequest()
{
  uint32_t width = 0, height = 0;
  if (!mPlugin.Host().TakeResizeRequest(width, height) || !mWindow)
    return;
  // Limits of an X window's size.
  if (width > 32767 || height > 32767)
    return;
  ResizeTo(width, height);
  // The window has the size: tell the editor, as a host confirms a request.
  if (mGuiCreated && mGui->set_size)
    mGui->set_size(mPlugin.Plugin(), width, height);
}

bool EditorWindow::HandleEvents()
{
  // XPending sends what is buffered.
  const QuietPipe quiet;
  bool ended = false;
  while (!mServerLost && XPending(mDisplay) > 0)
  {
    XEvent event;
    XNextEvent(mDisplay, &event);
    if (event.type == ClientMessage && event.xclient.window == mWindow && event.xclient.format == 32 &&
        static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
      ended = true;
    else if (event.type == DestroyNotify && event.xdestroywindow.window == mWindow)
    {
      // Gone already, and the plug-in's view with it.
      mWindow = 0;
      ended = true;
    }
  }
  return ended;
}

EditorWindow::EndReason EditorWindow::Run(int stopFd)
{
  std::vector<pollfd> hostFds = {{ConnectionNumber(mDisplay), POLLIN, 0}};
  if (stopFd >= 0)
    hostFds.push_back({stopFd, POLLIN, 0});
  for (;;)
  {
    FollowResizeRequest();
    // Right before the wait: events Xlib has already read (a resize's sync
    // reads them too) sit in its queue, out of poll's sight. Its XPending
    // also sends what is buffered, so nothing is left to flush.
    if (HandleEvents())
      return Confirmed(EndReason::WindowClosed);
    if (mServerLost)
      return Confirmed(EndReason::ServerLost);
    if (mPlugin.Host().GuiClosed())
      return Confirmed(EndReason::PluginClosed);
    // Sleeps until the connection, a plug-in fd or the next timer wakes it;
    // the limit is for size requests and closes from other threads.
    mPlugin.Host().PumpMainThread(std::chrono::milliseconds(100), &hostFds);
    if (stopFd >= 0 && (hostFds[1].revents & POLLIN))
      return EndReason::Interrupted;
  }
}

EditorWindow::EndReason EditorWindow::Confirmed(EndReason reason)
{
  if (!mServerLost && ConnectionAnswers(kAnswerLimit))
    return reason;
  return ServerAnswers(mServerAddress, kAnswerLimit) ? EndReason::ConnectionClosed : EndReason::ServerLost;
}

bool EditorWindow::ConnectionAnswers(std::chrono::milliseconds limit)
{
  if (mServerLost)
    return false;
  const QuietPipe quiet;
  // A property change on a window made for the purpose comes back as an
  // event: a round trip that is waited for with poll, never in Xlib.
  XSetWindowAttributes attributes = {};
  attributes.event_mask = PropertyChangeMask;
  const ::Window probe = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1, 1, 0, 0, InputOnly,
                                       CopyFromParent, CWEventMask, &attributes);
  XChangeProperty(mDisplay, probe, XA_WM_NAME, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XFlush(mDisplay);
  const Clock::time_point deadline = Clock::now() + limit;
  bool answered = false;
  XEvent event;
  // Reading never blocks: Xlib reads only what has arrived, and a broken
  // connection marks itself lost (OnServerLost).
  while (!mServerLost && !(answered = XCheckTypedWindowEvent(mDisplay, probe, PropertyNotify, &event)))
    if (!WaitUntilReady(ConnectionNumber(mDisplay), POLLIN, deadline))
      break;
  if (!mServerLost && !answered)
  {
    // Given up on: nothing more is sent on it, and nothing can block on it.
    shutdown(ConnectionNumber(mDisplay), SHUT_RDWR);
    XPending(mDisplay);
    mServerLost = true;
  }
  if (!mServerLost)
  {
    XDestroyWindow(mDisplay, probe);
    XFlush(mDisplay);
  }
  return answered;
}

void EditorWindow::Serve(std::chrono::milliseconds atLeast, uint64_t timerFires,
                         std::chrono::milliseconds atMost)
{
  ClapHost& host = mPlugin.Host();
  const Clock::time_point start = Clock::now();
  const uint64_t firesWanted = host.TimerFires() + timerFires;
  std::vector<pollfd> hostFds = {{ConnectionNumber(mDisplay), POLLIN, 0}};
  for (;;)
  {
    HandleEvents();
    FollowResizeRequest();
    const Clock::duration elapsed = Clock::now() - start;
    if (mServerLost || elapsed >= atMost || (elapsed >= atLeast && host.TimerFires() >= firesWanted))
      return;
    {
      const QuietPipe quiet;
      XFlush(mDisplay);
    }
    host.PumpMainThread(std::chrono::milliseconds(10), &hostFds);
  }
}

void EditorWindow::Close()
{
  const clap_plugin_t* plugin = mPlugin.Plugin();
  if (mShown && mGui->hide)
    mGui->hide(plugin);
  mShown = false;
  if (mGuiCreated)
    mGui->destroy(plugin);
  mGuiCreated = false;
  const QuietPipe quiet;
  // A lost connection takes the window with it; nothing is sent on it.
  if (mWindow && !mServerLost)
    XDestroyWindow(mDisplay, mWindow);
  mWindow = 0;
  if (!mServerLost)
    XSync(mDisplay, False);
}

bool EditorWindow::ViewSize(uint32_t& width, uint32_t& height) const
{
  if (!mWindow)
    return false;
  const QuietPipe quiet;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(mDisplay, mWindow, &root, &parent, &children, &count) && count > 0)
  {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(mDisplay, children[0], &attributes))
    {
      width = static_cast<uint32_t>(attributes.width);
      height = static_cast<uint32_t>(attributes.height);
      found = true;
    }
  }
  if (children)
    XFree(children);
  return found;
}

RgbImage EditorWindow::Grab() const
{
  if (!mWindow)
    throw HostError("the editor window is gone");
  const QuietPipe quiet;
  XSync(mDisplay, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(mDisplay, mWindow, &attributes))
    throw HostError("cannot read the editor window");
  XImage* image = XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image)
    throw HostError("cannot read the editor window (it must be mapped and wholly on the screen)");
  int redShift = 0, redBits = 0, greenShift = 0, greenBits = 0, blueShift = 0, blueBits = 0;
  MaskShape(attributes.visual->red_mask, redShift, redBits);
  MaskShape(attributes.visual->green_mask, greenShift, greenBits);
  MaskShape(attributes.visual->blue_mask, blueShift, blueBits);
  if (redBits == 0 || greenBits == 0 || blueBits == 0)
  {
    XDestroyImage(image);
    throw HostError("the editor window's visual is not true colour");
  }
  RgbImage result;
  result.mWidth = attributes.width;
  result.mHeight = attributes.height;
  result.mPixels.resize(static_cast<size_t>(result.mWidth) * static_cast<size_t>(result.mHeight));
  const unsigned long redMax = (1ul << redBits) - 1, greenMax = (1ul << greenBits) - 1,
                      blueMax = (1ul << blueBits) - 1;
  for (int y = 0; y < result.mHeight; ++y)
    for (int x = 0; x < result.mWidth; ++x)
    {
      const unsigned long pixel = XGetPixel(image, x, y);
      const uint32_t r = ToByte((pixel >> redShift) & redMax, redBits);
      const uint32_t g = ToByte((pixel >> greenShift) & greenMax, greenBits);
      const uint32_t b = ToByte((pixel >> blueShift) & blueMax, blueBits);
      result.mPixels[static_cast<size_t>(y) * static_cast<size_t>(result.mWidth) + x] =
          (r << 16) | (g << 8) | b;
    }
  XDestroyImage(image);
  return result;
}
