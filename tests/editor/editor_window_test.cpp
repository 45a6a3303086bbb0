// The editor in a real X server: a minimal CLAP host opens Moxbar.clap's
// editor in a top-level window of its own Xvfb; a pointer drag with XTest on
// the corner grip to about 1.62 and a release leave the editor at 975 x 375
// with the host asked for that size, and a screenshot of the editor window
// equals the headless rendering at draw scale 1.5.
#include "HeadlessMoxbar.h"
#include "MoxbarEditorLayout.h"
#include "XTrafficCounter.h"
#include "clap/clap.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IGraphicsLinux.h"
#include "igraphics/ResourceLocator.h"
#include "iplug/IEditorHost.h"
#include "support/RecordingEditorDelegate.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ThreadStacks.h"

#include <gtest/gtest.h>
// X11 after gtest: its macros (None, Bool, ...) would break gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cairo-xlib.h>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace iplug::igraphics;

namespace
{

using Clock = std::chrono::steady_clock;

// How long a test waits for an event before it gives up and checks: far
// beyond what a loaded machine delays, and spent only when the event never
// comes (the check then fails).
constexpr int kPatienceMs = 20000;

std::string FindXvfb()
{
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size())
  {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = dir + "/Xvfb";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string();
}

// A file for writing in the temporary folder, already unlinked (-1 if none
// could be made).
int AnonymousTempFile()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/moxbar-xvfb-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0)
    unlink(path.c_str());
  return fd;
}

// An Xvfb of our own; the server picks a free display number itself and
// reports it through a pipe (-displayfd), so parallel runs never collide.
class XvfbServer
{
public:
  // A screen of this many bits a pixel (its default visual).
  bool Start(const std::string& xvfb, int depth = 24)
  {
    // Servers starting at the same moment can race for one display number,
    // and the loser exits: it is started again.
    for (int attempt = 0; attempt < 5; ++attempt)
      if (StartOnce(xvfb, depth))
        return true;
    return false;
  }

  bool StartOnce(const std::string& xvfb, int depth)
  {
    const std::string screen = "1600x1200x" + std::to_string(depth);
    int fds[2];
    if (pipe(fds) != 0)
      return false;
    // The server's own messages go to a file of our own, unnamed at once.
    const int log = AnonymousTempFile();
    mPid = fork();
    if (mPid == 0)
    {
      close(fds[0]);
      if (log >= 0)
      {
        dup2(log, 1);
        dup2(log, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      // No reset when the last client leaves: a reset server refuses the
      // connections of the next test a while.
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (log >= 0)
      close(log);
    if (mPid < 0)
    {
      close(fds[0]);
      return false;
    }
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline && poll(&p, 1, 100) >= 0)
    {
      if (!(p.revents & (POLLIN | POLLHUP)))
        continue;
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n')
        break;
      number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
      Stop();
      return false;
    }
    mDisplay = ":" + number;
    return true;
  }

  void Stop()
  {
    if (mPid > 0)
    {
      kill(mPid, SIGTERM);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }

  // Ends the server at once, as a crash would: no client hears a word.
  void Kill()
  {
    if (mPid > 0)
    {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }

  ~XvfbServer() { Stop(); }
  const std::string& DisplayName() const { return mDisplay; }

private:
  pid_t mPid = -1;
  std::string mDisplay;
};

// The host side: timers, fds, gui resize requests and thread checks, all
// served on this (main) thread by Pump.
class MiniHost
{
public:
  MiniHost()
  {
    mHost.clap_version = CLAP_VERSION;
    mHost.host_data = this;
    mHost.name = "editor window test";
    mHost.vendor = "moxbar tests";
    mHost.url = "";
    mHost.version = "1";
    mHost.get_extension = GetExtension;
    mHost.request_restart = [](const clap_host_t*) {};
    mHost.request_process = [](const clap_host_t*) {};
    mHost.request_callback = [](const clap_host_t* h) { Self(h).mCallbackRequested = true; };
  }

  // What the plug-in sent in a flush: event type, parameter id, value.
  struct ParamEvent
  {
    uint16_t type;
    clap_id param;
    double value;
  };

  // The host's params flush, as it runs one when asked or to automate a
  // parameter while not processing: `changes` go in, the plug-in's
  // gestures and values come out into mParamEvents.
  void Flush(const std::vector<clap_event_param_value_t>& changes = {})
  {
    auto* params = static_cast<const clap_plugin_params_t*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    clap_input_events_t in = {};
    in.ctx = const_cast<std::vector<clap_event_param_value_t>*>(&changes);
    in.size = [](const clap_input_events_t* list)
    {
      return static_cast<uint32_t>(
          static_cast<const std::vector<clap_event_param_value_t>*>(list->ctx)->size());
    };
    in.get = [](const clap_input_events_t* list, uint32_t i)
    { return &(*static_cast<const std::vector<clap_event_param_value_t>*>(list->ctx))[i].header; };
    clap_output_events_t out = {};
    out.ctx = this;
    out.try_push = [](const clap_output_events_t* list, const clap_event_header_t* ev)
    {
      auto& self = *static_cast<MiniHost*>(list->ctx);
      if (ev->type == CLAP_EVENT_PARAM_VALUE)
      {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(ev);
        self.mParamEvents.push_back({ev->type, v->param_id, v->value});
      }
      else if (ev->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || ev->type == CLAP_EVENT_PARAM_GESTURE_END)
      {
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(ev);
        self.mParamEvents.push_back({ev->type, g->param_id, 0.0});
      }
      return true;
    };
    mFlushRequested = false;
    params->flush(mPlugin, &in, &out);
  }

  double ParamValue(clap_id id) const
  {
    auto* params = static_cast<const clap_plugin_params_t*>(mPlugin->get_extension(mPlugin, CLAP_EXT_PARAMS));
    double value = -1.0;
    if (!params || !params->get_value(mPlugin, id, &value))
      ADD_FAILURE() << "no value for parameter " << id;
    return value;
  }

  // Serves the plug-in for ms milliseconds, or until done() holds.
  void Pump(int ms, std::function<bool()> done = nullptr)
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline)
    {
      if (mCallbackRequested && mPlugin)
      {
        mCallbackRequested = false;
        mPlugin->on_main_thread(mPlugin);
      }
      if (mFlushRequested && mPlugin)
        Flush();
      ApplyPendingResize();
      std::vector<pollfd> pfds;
      for (int fd : mFds)
        pfds.push_back({fd, POLLIN, 0});
      poll(pfds.data(), pfds.size(), 5);
      for (const pollfd& p : pfds)
        if ((p.revents & POLLIN) && mFdExt)
          Timed([&] { mFdExt->on_fd(mPlugin, p.fd, CLAP_POSIX_FD_READ); });
      const auto now = Clock::now();
      for (size_t i = 0; i < mTimers.size(); ++i)
        if ((mEagerTimers || now >= mTimers[i].due) && mTimerExt)
        {
          mTimers[i].due = now + std::chrono::milliseconds(mTimers[i].period);
          const clap_id id = mTimers[i].id;
          if (mTimers[i].period == kFramePeriodMs)
            ++mFrames;
          Timed([&] { mTimerExt->on_timer(mPlugin, id); });
        }
      // A sloppy host goes on calling what the plug-in has unregistered.
      if (mCallRetired && mTimerExt && mFdExt)
      {
        for (const clap_id id : mRetiredTimers)
          Timed([&] { mTimerExt->on_timer(mPlugin, id); });
        for (const int fd : mRetiredFds)
          Timed([&] { mFdExt->on_fd(mPlugin, fd, CLAP_POSIX_FD_READ); });
      }
      if (done && done())
        return;
    }
  }

  // Serves the plug-in's fds alone, once, when one is readable within ms
  // milliseconds (no timer, no main-thread callback, no resize request):
  // true when a call was made.
  bool ServeFdsOnce(int ms)
  {
    std::vector<pollfd> pfds;
    for (int fd : mFds)
      pfds.push_back({fd, POLLIN, 0});
    if (pfds.empty() || poll(pfds.data(), pfds.size(), ms) <= 0)
      return false;
    for (const pollfd& p : pfds)
      if ((p.revents & POLLIN) && mFdExt)
        Timed([&] { mFdExt->on_fd(mPlugin, p.fd, CLAP_POSIX_FD_READ); });
    return true;
  }

  // Calls into the plug-in, keeping the longest call.
  template <typename F> void Timed(F call)
  {
    const auto start = Clock::now();
    call();
    mLongestCall = std::max(mLongestCall, Clock::now() - start);
  }

  void Bind(const clap_plugin_t* plugin)
  {
    mPlugin = plugin;
    mFdExt = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    mTimerExt = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    mGui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  }

  // Like a real host: the top-level window follows a request, then the
  // plug-in hears the new size (its own request coming back).
  void ApplyPendingResize()
  {
    if (!mHasPending)
      return;
    mHasPending = false;
    if (mDisplay && mTopLevel)
    {
      XResizeWindow(mDisplay, mTopLevel, mPendingW, mPendingH);
      XSync(mDisplay, False);
    }
    if (mGui)
      mGui->set_size(mPlugin, mPendingW, mPendingH);
  }

  clap_host_t mHost{};
  const clap_plugin_t* mPlugin = nullptr;
  const clap_plugin_gui_t* mGui = nullptr;
  Display* mDisplay = nullptr;
  Window mTopLevel = 0;
  std::vector<std::pair<uint32_t, uint32_t>> mResizeRequests;
  std::vector<ParamEvent> mParamEvents; // everything the plug-in sent in flushes
  std::vector<int> mFds;                // registered fds
  int mClosedFdUnregistrations = 0;     // fds unregistered after they were closed
  std::vector<bool> mClosed;            // gui closed calls, was_destroyed of each
  int mClosedOffMainThread = 0;         // of them, calls on another thread
  std::thread::id mMainThread = std::this_thread::get_id();
  bool mEagerTimers = false;           // fire every timer at every pass
  bool mCallRetired = false;           // go on calling unregistered timers and fds
  std::vector<clap_id> mRetiredTimers; // unregistered timer ids
  std::vector<int> mRetiredFds;        // unregistered fds
  Clock::duration mLongestCall{};      // the longest timer or fd call so far
  size_t mFrames = 0;                  // calls of the editor's redraw timer so far
  // The redraw timer's period.
  static constexpr uint32_t kFramePeriodMs = 1000 / 18;
  size_t TimerCount() const { return mTimers.size(); }
  bool HasTimerOfPeriod(uint32_t ms) const
  {
    for (const Timer& t : mTimers)
      if (t.period == ms)
        return true;
    return false;
  }

private:
  struct Timer
  {
    clap_id id;
    uint32_t period;
    Clock::time_point due;
  };

  static MiniHost& Self(const clap_host_t* h) { return *static_cast<MiniHost*>(h->host_data); }

  static const void* GetExtension(const clap_host_t*, const char* extId)
  {
    static const clap_host_timer_support_t timers = {
        [](const clap_host_t* h, uint32_t period, clap_id* id)
        {
          MiniHost& self = Self(h);
          *id = self.mNextTimerId++;
          self.mTimers.push_back({*id, period, Clock::now() + std::chrono::milliseconds(period)});
          return true;
        },
        [](const clap_host_t* h, clap_id id)
        {
          auto& t = Self(h).mTimers;
          for (size_t i = 0; i < t.size(); ++i)
            if (t[i].id == id)
            {
              t.erase(t.begin() + static_cast<long>(i));
              Self(h).mRetiredTimers.push_back(id);
              return true;
            }
          return false;
        }};
    static const clap_host_posix_fd_support_t fds = {[](const clap_host_t* h, int fd, clap_posix_fd_flags_t)
                                                     {
                                                       Self(h).mFds.push_back(fd);
                                                       return true;
                                                     },
                                                     [](const clap_host_t*, int, clap_posix_fd_flags_t)
                                                     { return true; },
                                                     [](const clap_host_t* h, int fd)
                                                     {
                                                       // A host polls the fd until this call: it
                                                       // must still be the editor's open socket.
                                                       if (fcntl(fd, F_GETFD) == -1)
                                                         Self(h).mClosedFdUnregistrations++;
                                                       auto& f = Self(h).mFds;
                                                       for (size_t i = 0; i < f.size(); ++i)
                                                         if (f[i] == fd)
                                                         {
                                                           f.erase(f.begin() + static_cast<long>(i));
                                                           Self(h).mRetiredFds.push_back(fd);
                                                           return true;
                                                         }
                                                       return false;
                                                     }};
    static const clap_host_gui_t gui = {[](const clap_host_t*) {},
                                        [](const clap_host_t* h, uint32_t w, uint32_t hh)
                                        {
                                          MiniHost& self = Self(h);
                                          self.mResizeRequests.emplace_back(w, hh);
                                          self.mHasPending = true;
                                          self.mPendingW = w;
                                          self.mPendingH = hh;
                                          return true;
                                        },
                                        [](const clap_host_t*) { return true; },
                                        [](const clap_host_t*) { return true; },
                                        [](const clap_host_t* h, bool wasDestroyed)
                                        {
                                          MiniHost& self = Self(h);
                                          self.mClosed.push_back(wasDestroyed);
                                          if (std::this_thread::get_id() != self.mMainThread)
                                            self.mClosedOffMainThread++;
                                        }};
    static const clap_host_thread_check_t threads = {[](const clap_host_t*) { return true; },
                                                     [](const clap_host_t*) { return false; }};
    static const clap_host_params_t params = {[](const clap_host_t*, clap_param_rescan_flags) {},
                                              [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
                                              [](const clap_host_t* h) { Self(h).mFlushRequested = true; }};
    if (!std::strcmp(extId, CLAP_EXT_TIMER_SUPPORT))
      return &timers;
    if (!std::strcmp(extId, CLAP_EXT_POSIX_FD_SUPPORT))
      return &fds;
    if (!std::strcmp(extId, CLAP_EXT_GUI))
      return &gui;
    if (!std::strcmp(extId, CLAP_EXT_THREAD_CHECK))
      return &threads;
    if (!std::strcmp(extId, CLAP_EXT_PARAMS))
      return &params;
    return nullptr;
  }

  const clap_plugin_posix_fd_support_t* mFdExt = nullptr;
  const clap_plugin_timer_support_t* mTimerExt = nullptr;
  std::vector<Timer> mTimers;
  clap_id mNextTimerId = 1;
  bool mCallbackRequested = false;
  bool mFlushRequested = false;
  bool mHasPending = false;
  uint32_t mPendingW = 0;
  uint32_t mPendingH = 0;
};

Window FirstChild(Display* d, Window w)
{
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window child = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) && n > 0)
    child = children[0];
  if (children)
    XFree(children);
  return child;
}

void WindowSize(Display* d, Window w, int& width, int& height)
{
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  width = a.width;
  height = a.height;
}

// The view's top-left 650 x 250 pixels are not one flat colour: the
// editor has put a picture.
bool ShowsAPicture(Display* display, Window view)
{
  // A window not yet shown, or smaller, has no such pixels to read.
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, view, &a) || a.map_state != IsViewable || a.width < 650 ||
      a.height < 250)
    return false;
  XImage* shot = XGetImage(display, view, 0, 0, 650, 250, AllPlanes, ZPixmap);
  if (!shot)
    return false;
  const unsigned long first = XGetPixel(shot, 0, 0);
  int differing = 0;
  for (int y = 0; y < 250; y += 5)
    for (int x = 0; x < 650; x += 5)
      differing += XGetPixel(shot, x, y) != first ? 1 : 0;
  XDestroyImage(shot);
  return differing > 100;
}

class EditorWindowTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty())
      return;
    sServer = new XvfbServer();
    if (!sServer->Start(xvfb))
    {
      delete sServer;
      sServer = nullptr;
      return;
    }
    setenv("DISPLAY", sServer->DisplayName().c_str(), 1);
  }

  static void TearDownTestSuite()
  {
    delete sServer;
    sServer = nullptr;
  }

  void SetUp() override
  {
    if (FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_NE(sServer, nullptr) << "could not start Xvfb";
    mModule = dlopen(MOXBAR_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(mModule, nullptr) << dlerror();
    mEntry = static_cast<const clap_plugin_entry_t*>(dlsym(mModule, "clap_entry"));
    ASSERT_NE(mEntry, nullptr);
    ASSERT_TRUE(mEntry->init(MOXBAR_CLAP_PATH));
    auto* factory = static_cast<const clap_plugin_factory_t*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    CreatePlugin();

    mDisplay = XOpenDisplay(nullptr);
    ASSERT_NE(mDisplay, nullptr);
    mHost.mDisplay = mDisplay;
  }

  void TearDown() override
  {
    if (mPlugin)
    {
      if (mGuiCreated)
        mHost.mGui->destroy(mPlugin);
      mPlugin->destroy(mPlugin);
    }
    if (mDisplay)
    {
      if (mHost.mTopLevel)
        XDestroyWindow(mDisplay, mHost.mTopLevel);
      XCloseDisplay(mDisplay);
    }
    if (mEntry)
      mEntry->deinit();
    // The module stays loaded: its process-wide tables (envelope curves, FFT)
    // live until the process ends, as in a host.
  }

  void CreatePlugin()
  {
    auto* factory = static_cast<const clap_plugin_factory_t*>(mEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(desc, nullptr);
    mPlugin = factory->create_plugin(factory, &mHost.mHost, desc->id);
    ASSERT_NE(mPlugin, nullptr);
    ASSERT_TRUE(mPlugin->init(mPlugin));
    mHost.Bind(mPlugin);
    ASSERT_NE(mHost.mGui, nullptr) << "no gui extension";
  }

  // Closes the editor, its window and the instance.
  void DestroyPlugin()
  {
    if (mGuiCreated)
      mHost.mGui->destroy(mPlugin);
    mGuiCreated = false;
    mPlugin->destroy(mPlugin);
    mPlugin = nullptr;
    if (mHost.mTopLevel)
      XDestroyWindow(mDisplay, mHost.mTopLevel);
    mHost.mTopLevel = 0;
    XSync(mDisplay, False);
  }

  // Serves the plug-in until holds() is true, asking it at once, after each
  // frame of the editor and at least every 50 ms, for at most kPatienceMs;
  // returns what holds() said last. The caller then checks the state.
  bool PumpUntil(const std::function<bool()>& holds)
  {
    bool held = holds();
    size_t frames = mHost.mFrames;
    auto asked = Clock::now();
    if (!held)
      mHost.Pump(kPatienceMs,
                 [&]
                 {
                   if (mHost.mFrames == frames && Clock::now() - asked < std::chrono::milliseconds(50))
                     return false;
                   frames = mHost.mFrames;
                   asked = Clock::now();
                   held = holds();
                   return held;
                 });
    return held;
  }

  // Serves the plug-in through n more frames of the editor (calls of its
  // redraw timer): a check that nothing else happened waits a number of
  // frames, not a time.
  void PumpFrames(size_t n)
  {
    const size_t until = mHost.mFrames + n;
    mHost.Pump(kPatienceMs, [&] { return mHost.mFrames >= until; });
  }

  bool ViewSizeIs(int w, int h)
  {
    int viewW = 0, viewH = 0;
    WindowSize(mDisplay, mView, viewW, viewH);
    return viewW == w && viewH == h;
  }

  // Presses the grip's hit square and drags from the corner outwards in
  // steps to (toX, toY) view pixels, the view's origin measured once at the
  // press; the button stays down.
  void PressGripAndDragTo(int toX, int toY)
  {
    MovePointer(630, 230);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(mDisplay, mView, DefaultRootWindow(mDisplay), 0, 0, &rootX, &rootY, &child);
    mOriginKnown = true;
    mOriginX = rootX;
    mOriginY = rootY;
    Button(true);
    const int steps = 6;
    for (int i = 1; i <= steps; ++i)
      MovePointer(630 + (toX - 630) * i / steps, 230 + (toY - 230) * i / steps);
  }

  // The host was last asked for w x h and the editor's view has that size.
  void ExpectAskedAndShownAt(uint32_t w, uint32_t h)
  {
    PumpUntil(
        [&]
        {
          return !mHost.mResizeRequests.empty() && mHost.mResizeRequests.back() == std::make_pair(w, h) &&
                 ViewSizeIs(static_cast<int>(w), static_cast<int>(h));
        });
    ASSERT_FALSE(mHost.mResizeRequests.empty());
    EXPECT_EQ(mHost.mResizeRequests.back(), std::make_pair(w, h));
    int viewW = 0, viewH = 0;
    WindowSize(mDisplay, mView, viewW, viewH);
    EXPECT_EQ(viewW, static_cast<int>(w));
    EXPECT_EQ(viewH, static_cast<int>(h));
  }

  // A press and release at a view pixel.
  void Click(int viewX, int viewY)
  {
    mOriginKnown = false;
    MovePointer(viewX, viewY);
    Button(true);
    Button(false);
  }

  // Gesture ends the plug-in has sent for these parameters.
  size_t GestureEnds(const std::vector<clap_id>& params) const
  {
    size_t ends = 0;
    for (const auto& e : mHost.mParamEvents)
      if (e.type == CLAP_EVENT_PARAM_GESTURE_END &&
          std::find(params.begin(), params.end(), e.param) != params.end())
        ++ends;
    return ends;
  }

  // Two presses and releases of the first button where the pointer is, sent
  // back to back before anything is served: the server stamps both presses
  // within one batch of requests, well inside the double-click interval
  // however long the test is kept off the processor.
  void DoubleClick()
  {
    for (int i = 0; i < 2; ++i)
    {
      XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
      XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
    }
    XSync(mDisplay, False);
  }

  // The view's pixels in a rectangle of view pixels, 0xRRGGBB.
  std::vector<unsigned long> Pixels(int x, int y, int w, int h)
  {
    std::vector<unsigned long> out;
    XImage* shot = XGetImage(mDisplay, mView, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                             AllPlanes, ZPixmap);
    if (!shot)
      return out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        out.push_back(XGetPixel(shot, i, j) & 0xFFFFFF);
    XDestroyImage(shot);
    return out;
  }

  // A top-level window of the host, w x h, with the screen's default visual
  // or (depth 32) an alpha visual as compositing hosts use.
  Window MakeTopLevel(unsigned w, unsigned h, int depth = 0)
  {
    Window top = 0;
    XVisualInfo info;
    if (depth == 32 && XMatchVisualInfo(mDisplay, DefaultScreen(mDisplay), 32, TrueColor, &info))
    {
      XSetWindowAttributes attrs = {};
      attrs.colormap = XCreateColormap(mDisplay, DefaultRootWindow(mDisplay), info.visual, AllocNone);
      attrs.border_pixel = 0;
      attrs.background_pixel = 0;
      top = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), 40, 30, w, h, 0, 32, InputOutput,
                          info.visual, CWColormap | CWBorderPixel | CWBackPixel, &attrs);
    }
    else if (depth == 0)
    {
      top = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 40, 30, w, h, 0, 0, 0);
    }
    if (top)
    {
      XMapWindow(mDisplay, top);
      XSync(mDisplay, False);
    }
    return top;
  }

  // Creates the editor (unless it exists) inside a new top-level window of
  // the host's size.
  void OpenEditor(int depth = 0)
  {
    const clap_plugin_gui_t* gui = mHost.mGui;
    if (!mGuiCreated)
    {
      ASSERT_TRUE(gui->is_api_supported(mPlugin, CLAP_WINDOW_API_X11, false));
      ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
      mGuiCreated = true;
      EXPECT_FALSE(gui->set_scale(mPlugin, 1.0)); // the editor scales itself
    }
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(gui->get_size(mPlugin, &w, &h));
    EXPECT_EQ(w, 650u);
    EXPECT_EQ(h, 250u);
    EXPECT_FALSE(gui->can_resize(mPlugin));
    mHost.mTopLevel = MakeTopLevel(w, h, depth);
    ASSERT_NE(mHost.mTopLevel, 0u) << "no visual of depth " << depth;
    clap_window_t window;
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = mHost.mTopLevel;
    ASSERT_TRUE(gui->set_parent(mPlugin, &window));
    ASSERT_TRUE(gui->show(mPlugin));
    PumpUntil(
        [&]
        {
          mView = FirstChild(mDisplay, mHost.mTopLevel);
          return mView && ShowsAPicture(mDisplay, mView);
        });
    ASSERT_NE(mView, 0u) << "the editor made no child window";
  }

  // Pixels of the view (w x h from its top-left) that differ from the
  // editor's layout drawn headless at draw scale s, optionally hovered at a
  // view pixel. The view may show an older picture a while (the editor's
  // drawing can reach the server after the test's requests): the count is
  // that of the first picture that matches, or of the last one seen.
  int MismatchesWithHeadless(int w, int h, float s, int hoverX = -1, int hoverY = -1)
  {
    const std::vector<uint32_t> headless = HeadlessPicture(w, h, s, hoverX, hoverY);
    if (headless.empty())
      return w * h;
    int mismatches = w * h;
    PumpUntil(
        [&]
        {
          mismatches = MismatchesWith(headless, w, h);
          return mismatches == 0;
        });
    return mismatches;
  }

  // The editor's layout drawn headless at draw scale s, w x h pixels
  // 0xAARRGGBB, optionally hovered at a view pixel (empty if it could not be drawn).
  std::vector<uint32_t> HeadlessPicture(int w, int h, float s, int hoverX, int hoverY)
  {
    // A Moxbar of its own with the same (default) parameter values.
    moxbar_test::HeadlessMoxbar plug;
    IGraphics* opened = plug.Open();
    if (!opened)
      return {};
    IGraphics& headless = *opened;
    plug.WithResources(
        [&]
        {
          headless.Resize(650, 250, s, false);
          if (hoverX >= 0)
            headless.OnMouseOver(static_cast<float>(hoverX) / s, static_cast<float>(hoverY) / s, IMouseMod());
          headless.DrawAll();
        });
    EXPECT_EQ(headless.WindowWidth(), w);
    std::vector<uint32_t> picture;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        picture.push_back(headless.GetPixel(x, y));
    return picture;
  }

  // Pixels of the view (w x h from its top-left) that differ from a picture.
  int MismatchesWith(const std::vector<uint32_t>& picture, int w, int h)
  {
    XImage* shot = XGetImage(mDisplay, mView, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                             AllPlanes, ZPixmap);
    if (!shot)
      return w * h;
    // Pictures resampled to a scale other than 1 or 2 may differ in the last
    // bit of a channel where the window repainted only part of the view (the
    // resampler's steps start from the repainted area); anything more is a
    // difference.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
      {
        const uint32_t a = static_cast<uint32_t>(XGetPixel(shot, x, y));
        const uint32_t b = picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        for (int shift = 0; shift < 24; shift += 8)
          if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
          {
            ++mismatches;
            break;
          }
      }
    XDestroyImage(shot);
    return mismatches;
  }

  // Moves the pointer to a view pixel (relative to the editor's top-left).
  void MovePointer(int viewX, int viewY)
  {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(mDisplay, mView, DefaultRootWindow(mDisplay), 0, 0, &rootX, &rootY, &child);
    // The view's origin stays put during the drag, measured once at the press.
    if (mOriginKnown)
    {
      rootX = mOriginX;
      rootY = mOriginY;
    }
    XTestFakeMotionEvent(mDisplay, -1, rootX + viewX, rootY + viewY, CurrentTime);
    XSync(mDisplay, False);
    mHost.Pump(60);
  }

  void Button(bool down)
  {
    XTestFakeButtonEvent(mDisplay, 1, down ? True : False, CurrentTime);
    XSync(mDisplay, False);
    mHost.Pump(80);
  }

  static XvfbServer* sServer;
  moxbar_test::ScopedConfigHome mConfig; // the editor's remembered scale, kept from the user's
  MiniHost mHost;
  void* mModule = nullptr;
  const clap_plugin_entry_t* mEntry = nullptr;
  const clap_plugin_t* mPlugin = nullptr;
  bool mGuiCreated = false;
  Display* mDisplay = nullptr;
  Window mView = 0;
  bool mOriginKnown = false;
  int mOriginX = 0;
  int mOriginY = 0;
};

XvfbServer* EditorWindowTest::sServer = nullptr;

TEST_F(EditorWindowTest, GripDragSnapsTo975By375AndMatchesTheHeadlessPicture)
{
  OpenEditor();
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, 650);
  EXPECT_EQ(h, 250);

  // Press on the grip's hit square, then drag from the corner outwards in
  // steps to 630 x 1.62 by 230 x 1.62 view pixels: scale min(1.6206, 1.6217).
  PressGripAndDragTo(1021, 373);
  PumpUntil([&] { return !mHost.mResizeRequests.empty() && mHost.mResizeRequests.back().first == 1053u; });
  ASSERT_FALSE(mHost.mResizeRequests.empty()) << "the drag asked the host for nothing";
  EXPECT_EQ(mHost.mResizeRequests.back().first, 1053u); // trunc(650 x 1.6206)
  {
    // The snap label: 58 x 20 pixels, its bottom-right corner 8 pixels left
    // of and above the grip triangle's square, dark, with white text in the
    // font the plug-in found beside its module.
    const float scale = 1021.f / 630.f;
    const int triL = static_cast<int>((650.f - 20.f / scale + 1.f) * scale);
    const int triT = static_cast<int>((250.f - 20.f / scale + 1.f) * scale);
    const int x0 = triL - 66, y0 = triT - 28;
    unsigned long fill = 255;
    int bright = 0;
    PumpUntil(
        [&]
        {
          XImage* label = XGetImage(mDisplay, mView, x0, y0, 58, 20, AllPlanes, ZPixmap);
          if (!label)
            return false;
          bright = 0;
          for (int y = 5; y < 15; ++y)
            for (int x = 5; x < 53; ++x)
              if (((XGetPixel(label, x, y) >> 16) & 0xFF) > 180)
                ++bright;
          fill = (XGetPixel(label, 3, 10) >> 16) & 0xFF;
          XDestroyImage(label);
          return fill < 60u && bright > 10;
        });
    EXPECT_LT(fill, 60u); // the label's dark fill
    EXPECT_GT(bright, 10) << "no label text: font not found beside the module?";
  }
  Button(false);
  // Rest on the grip: it draws its black hover triangle.
  MovePointer(960, 360);
  // The hovered picture at the new size, or the last seen after the patience.
  const int mismatches = MismatchesWithHeadless(975, 375, 1.5f, 960, 360);

  ExpectAskedAndShownAt(975, 375);
  WindowSize(mDisplay, mHost.mTopLevel, w, h);
  EXPECT_EQ(w, 975);
  EXPECT_EQ(h, 375);
  uint32_t gw = 0, gh = 0;
  ASSERT_TRUE(mHost.mGui->get_size(mPlugin, &gw, &gh));
  EXPECT_EQ(gw, 975u);
  EXPECT_EQ(gh, 375u);

  XImage* shot = XGetImage(mDisplay, mView, 970, 200, 1, 171, AllPlanes, ZPixmap);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(XGetPixel(shot, 0, 170) & 0xFFFFFF, 0u); // the hovered grip is black
  EXPECT_NE(XGetPixel(shot, 0, 0) & 0xFFFFFF, 0u);   // the panel is not
  XDestroyImage(shot);
  // The same layout drawn headless at draw scale 1.5.
  EXPECT_EQ(mismatches, 0);
}

TEST_F(EditorWindowTest, ReopeningKeepsTheChosenScale)
{
  OpenEditor();
  // Double click on the grip from a host-set scale, then a host size.
  ASSERT_TRUE(mHost.mGui->set_size(mPlugin, 975, 375));
  PumpUntil([&] { return ViewSizeIs(975, 375); });
  PumpFrames(3);
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, 975);
  EXPECT_EQ(h, 375);
  EXPECT_TRUE(mHost.mResizeRequests.empty()); // the host started it: nothing sent back

  mHost.mGui->destroy(mPlugin);
  mGuiCreated = false;
  PumpUntil([&] { return FirstChild(mDisplay, mHost.mTopLevel) == 0; });
  EXPECT_EQ(FirstChild(mDisplay, mHost.mTopLevel), 0u);
  XResizeWindow(mDisplay, mHost.mTopLevel, 975, 375);
  ASSERT_TRUE(mHost.mGui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  mGuiCreated = true;
  uint32_t gw = 0, gh = 0;
  ASSERT_TRUE(mHost.mGui->get_size(mPlugin, &gw, &gh));
  EXPECT_EQ(gw, 975u);
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = mHost.mTopLevel;
  ASSERT_TRUE(mHost.mGui->set_parent(mPlugin, &window));
  PumpUntil(
      [&]
      {
        mView = FirstChild(mDisplay, mHost.mTopLevel);
        return mView && ShowsAPicture(mDisplay, mView);
      });
  ASSERT_NE(mView, 0u);
  PumpFrames(3);
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, 975);
  EXPECT_EQ(h, 375);
  EXPECT_TRUE(mHost.mResizeRequests.empty()); // same size as recorded: no request

  // A double click on the grip (at 1.5 its hit square starts at 624.33 logical).
  mOriginKnown = false;
  MovePointer(960, 360);
  DoubleClick();
  PumpUntil([&] { return ViewSizeIs(650, 250); });
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, 650);
  EXPECT_EQ(h, 250);
  ASSERT_FALSE(mHost.mResizeRequests.empty());
  EXPECT_EQ(mHost.mResizeRequests.back(), std::make_pair(650u, 250u));
}

// The panel's controls reach the host through the wrapper: a knob drag is
// one gesture (begin, values, end) and changes the parameter; the
// filter-type switch and a selector segment set theirs.
TEST_F(EditorWindowTest, KnobSwitchAndSelectorChangeTheirParametersForTheHost)
{
  OpenEditor();
  const double fxBefore = mHost.ParamValue(0);
  // The fx level knob at (284, 174), 55 x 55: dragged 40 pixels upwards.
  mOriginKnown = false;
  MovePointer(311, 201);
  Button(true);
  for (int i = 1; i <= 5; ++i)
    MovePointer(311, 201 - 8 * i);
  Button(false);
  PumpUntil(
      [&]
      {
        mHost.Flush();
        return GestureEnds({0}) > 0;
      });
  mHost.Flush();
  std::vector<MiniHost::ParamEvent> knob;
  for (const auto& e : mHost.mParamEvents)
    if (e.param == 0)
      knob.push_back(e);
  ASSERT_GE(knob.size(), 3u);
  EXPECT_EQ(knob.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
  EXPECT_EQ(knob.back().type, CLAP_EVENT_PARAM_GESTURE_END);
  for (size_t i = 1; i + 1 < knob.size(); ++i)
    EXPECT_EQ(knob[i].type, CLAP_EVENT_PARAM_VALUE) << i;
  const double fxAfter = mHost.ParamValue(0);
  EXPECT_GT(fxAfter, fxBefore);
  EXPECT_EQ(knob[knob.size() - 2].value, fxAfter);

  // Filter type (588, 190), 18 x 30, from "low pass" (1) to "all pass" (0).
  ASSERT_EQ(mHost.ParamValue(2), 1.0);
  Click(597, 205);
  PumpUntil(
      [&]
      {
        mHost.Flush();
        return GestureEnds({2}) > 0;
      });
  mHost.Flush();
  EXPECT_EQ(mHost.ParamValue(2), 0.0);
  // The second of the selector's four 24-pixel segments at (537, 140).
  ASSERT_EQ(mHost.ParamValue(1), 4.0);
  Click(537 + 24 + 12, 151);
  PumpUntil(
      [&]
      {
        mHost.Flush();
        return GestureEnds({1}) > 0;
      });
  mHost.Flush();
  EXPECT_EQ(mHost.ParamValue(1), 2.0);
  EXPECT_EQ(GestureEnds({1, 2}), 2u);
}

// Host automation: a value the host flushes in moves the knob's frame.
TEST_F(EditorWindowTest, HostAutomationMovesTheKnob)
{
  OpenEditor();
  const std::vector<unsigned long> before = Pixels(284, 174, 55, 55);
  clap_event_param_value_t change = {};
  change.header.size = sizeof change;
  change.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
  change.header.type = CLAP_EVENT_PARAM_VALUE;
  change.param_id = 0; // fx level, from 0.75
  change.note_id = -1;
  change.port_index = -1;
  change.channel = -1;
  change.key = -1;
  change.value = 0.0;
  mHost.Flush({change});
  size_t changed = 0;
  PumpUntil(
      [&]
      {
        const std::vector<unsigned long> after = Pixels(284, 174, 55, 55);
        changed = 0;
        for (size_t i = 0; i < after.size() && i < before.size(); ++i)
          changed += after[i] != before[i] ? 1 : 0;
        return changed > 50u;
      });
  EXPECT_EQ(mHost.ParamValue(0), 0.0);
  EXPECT_GT(changed, 50u) << "the knob did not move";
}

// The grip's snap is the user's choice: stored, and a new instance's editor
// opens at it and asks its host for that size.
TEST_F(EditorWindowTest, TheSnappedScaleIsWhereTheNextInstanceOpens)
{
  OpenEditor();
  PressGripAndDragTo(1021, 373);
  Button(false);
  PumpUntil([&] { return ViewSizeIs(975, 375); });
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  ASSERT_EQ(w, 975);
  std::ifstream stored(mConfig.ScaleFile("Moxbar"));
  std::string line;
  std::getline(stored, line);
  EXPECT_EQ(line, "1.5000");

  DestroyPlugin();
  mHost.mResizeRequests.clear();
  CreatePlugin();
  OpenEditor(); // in a 650 x 250 window, the size the new editor reports first
  ExpectAskedAndShownAt(975, 375);
}

TEST_F(EditorWindowTest, AHostSizeSetBeforeTheWindowOpensBecomesItsScale)
{
  const clap_plugin_gui_t* gui = mHost.mGui;
  ASSERT_TRUE(gui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  mGuiCreated = true;
  ASSERT_TRUE(gui->set_size(mPlugin, 812, 312)); // recorded until the window exists
  mHost.mTopLevel = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 812, 312, 0, 0, 0);
  XMapWindow(mDisplay, mHost.mTopLevel);
  XSync(mDisplay, False);
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = mHost.mTopLevel;
  ASSERT_TRUE(gui->set_parent(mPlugin, &window));
  PumpUntil(
      [&]
      {
        mView = FirstChild(mDisplay, mHost.mTopLevel);
        return mView && ShowsAPicture(mDisplay, mView);
      });
  ASSERT_NE(mView, 0u);
  PumpFrames(3);
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, 812); // draw scale 1.25 reproduces both sides
  EXPECT_EQ(h, 312);
  EXPECT_TRUE(mHost.mResizeRequests.empty());
}

// The host's 812 x 312 is the grip's 125 %: the same picture, not one drawn
// at 812 / 650, whose every picture edge lands a fraction elsewhere.
TEST_F(EditorWindowTest, AHostSizeOf812By312ShowsThePictureOfTheSnapTo125)
{
  OpenEditor();
  // As a host does: its window first, then the editor.
  XResizeWindow(mDisplay, mHost.mTopLevel, 812, 312);
  XSync(mDisplay, False);
  ASSERT_TRUE(mHost.mGui->set_size(mPlugin, 812, 312));
  PumpUntil([&] { return ViewSizeIs(812, 312); });
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  ASSERT_EQ(w, 812);
  ASSERT_EQ(h, 312);
  EXPECT_EQ(MismatchesWithHeadless(812, 312, 1.25f), 0);
}

// A host size set while the editor says it cannot be resized: sizes that a
// draw scale (or, failing that, the logical size) reproduces are taken;
// any other is refused, and get_size always reports the view as it is.
struct HostSizeCase
{
  const char* mLabel; // test name
  uint32_t mWidth;    // the size the host sets
  uint32_t mHeight;
  bool mTaken;    // what set_size answers
  int mViewWidth; // the view's size afterwards
  int mViewHeight;
};

// What the case tried, in failure messages and test names.
void PrintTo(const HostSizeCase& c, std::ostream* os)
{
  *os << c.mWidth << " x " << c.mHeight;
}

class EditorHostSizeTest : public EditorWindowTest, public ::testing::WithParamInterface<HostSizeCase>
{
};

TEST_P(EditorHostSizeTest, SetSizeAnswersWhatTheViewTookAndGetSizeReportsTheView)
{
  const HostSizeCase& c = GetParam();
  OpenEditor();
  EXPECT_EQ(mHost.mGui->set_size(mPlugin, c.mWidth, c.mHeight), c.mTaken);
  PumpUntil([&] { return ViewSizeIs(c.mViewWidth, c.mViewHeight); });
  PumpFrames(3);
  uint32_t gw = 0, gh = 0;
  ASSERT_TRUE(mHost.mGui->get_size(mPlugin, &gw, &gh));
  EXPECT_EQ(gw, static_cast<uint32_t>(c.mViewWidth));
  EXPECT_EQ(gh, static_cast<uint32_t>(c.mViewHeight));
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  EXPECT_EQ(w, c.mViewWidth);
  EXPECT_EQ(h, c.mViewHeight);
  EXPECT_TRUE(mHost.mResizeRequests.empty()); // the host started it: nothing sent back
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorHostSizeTest,
                         ::testing::Values(HostSizeCase{"Unchanged", 650, 250, true, 650, 250},
                                           HostSizeCase{"Scale1_5", 975, 375, true, 975, 375},
                                           HostSizeCase{"Scale4", 2600, 1000, true, 2600, 1000},
                                           HostSizeCase{"OtherAspectWithinLimits", 800, 250, true, 800, 250},
                                           HostSizeCase{"Huge", 65536, 25207, false, 1950, 750},
                                           HostSizeCase{"JustBeyondScale4", 2601, 1000, false, 1950, 750},
                                           HostSizeCase{"BelowTheLimits", 100, 50, false, 216, 83}),
                         [](const ::testing::TestParamInfo<HostSizeCase>& param)
                         { return std::string(param.param.mLabel); });

// Each resize step, the moment the view has its new size, before the host
// serves anything else: the middle of the view shows a picture, never the
// black of an empty window. Steps are grip drag positions in view pixels
// (then the release, which snaps) or sizes the host sets; the picture the
// editor settles on is the one drawn headless at that scale.
struct ResizeFlashCase
{
  const char* mLabel;                                // test name
  bool mGrip;                                        // grip drag steps, else host sizes
  std::vector<std::pair<unsigned, unsigned>> mSteps; // pointer positions or host sizes
  int mSettledWidth;                                 // the view once settled
  int mSettledHeight;
  float mSettledScale;
};

void PrintTo(const ResizeFlashCase& c, std::ostream* os)
{
  *os << (c.mGrip ? "grip drag through" : "host sizes");
  for (const auto& step : c.mSteps)
    *os << " " << step.first << " x " << step.second;
}

class EditorResizeFlashTest : public EditorWindowTest, public ::testing::WithParamInterface<ResizeFlashCase>
{
protected:
  // The top-level's pixel at the middle of the view, 0xRRGGBB.
  unsigned long MiddleOfTheView()
  {
    int w = 0, h = 0;
    WindowSize(mDisplay, mView, w, h);
    XImage* shot = XGetImage(mDisplay, mHost.mTopLevel, w / 2, h / 2, 1, 1, AllPlanes, ZPixmap);
    if (!shot)
      return 0;
    const unsigned long pixel = XGetPixel(shot, 0, 0) & 0xFFFFFF;
    XDestroyImage(shot);
    return pixel;
  }

  bool ViewSizeIsNot(int w, int h)
  {
    int nowW = 0, nowH = 0;
    WindowSize(mDisplay, mView, nowW, nowH);
    return nowW != w || nowH != h;
  }

  // Waits for the view to leave the size w x h, serving nothing meanwhile.
  bool WaitForNewViewSize(int w, int h)
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (Clock::now() < deadline)
    {
      if (ViewSizeIsNot(w, h))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // Serves the view's socket call by call until one of them resized it.
  bool ServeUntilResized(int w, int h)
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (Clock::now() < deadline)
      if (mHost.ServeFdsOnce(50) && WaitForNewViewSize(w, h))
        return true;
    return false;
  }
};

TEST_P(EditorResizeFlashTest, EveryStepShowsAPictureWithTheNewSize)
{
  const ResizeFlashCase& c = GetParam();
  OpenEditor();
  ASSERT_NE(MiddleOfTheView(), 0u) << "the panel is black there: the check would prove nothing";
  if (c.mGrip)
  {
    MovePointer(630, 230);
    mOriginKnown = true;
    Window child = 0;
    XTranslateCoordinates(mDisplay, mView, DefaultRootWindow(mDisplay), 0, 0, &mOriginX, &mOriginY, &child);
    Button(true);
  }
  // The grip's release is the last step: it snaps.
  const size_t steps = c.mSteps.size() + (c.mGrip ? 1 : 0);
  for (size_t i = 0; i < steps; ++i)
  {
    int w = 0, h = 0;
    WindowSize(mDisplay, mView, w, h);
    if (!c.mGrip)
    {
      // As a host does: its window first, then the editor.
      const auto [hostW, hostH] = c.mSteps[i];
      XResizeWindow(mDisplay, mHost.mTopLevel, hostW, hostH);
      XSync(mDisplay, False);
      ASSERT_TRUE(mHost.mGui->set_size(mPlugin, hostW, hostH));
      ASSERT_TRUE(WaitForNewViewSize(w, h)) << "host size " << hostW << " x " << hostH;
    }
    else
    {
      if (i < c.mSteps.size())
        XTestFakeMotionEvent(mDisplay, -1, mOriginX + static_cast<int>(c.mSteps[i].first),
                             mOriginY + static_cast<int>(c.mSteps[i].second), CurrentTime);
      else
        XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
      XSync(mDisplay, False);
      ASSERT_TRUE(ServeUntilResized(w, h)) << "step " << i << " resized nothing";
    }
    EXPECT_NE(MiddleOfTheView(), 0u) << "black in the middle of the view after step " << i << " from " << w
                                     << " x " << h;
    mHost.Pump(60);
  }

  mOriginKnown = false;
  MovePointer(c.mSettledWidth / 2, c.mSettledHeight / 2);
  PumpUntil([&] { return ViewSizeIs(c.mSettledWidth, c.mSettledHeight); });
  int w = 0, h = 0;
  WindowSize(mDisplay, mView, w, h);
  ASSERT_EQ(w, c.mSettledWidth);
  ASSERT_EQ(h, c.mSettledHeight);
  EXPECT_EQ(MismatchesWithHeadless(w, h, c.mSettledScale, w / 2, h / 2), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EditorResizeFlashTest,
    ::testing::Values(
        // Outwards to about 1.62 (snaps to 1.5), the first step the first above 1.
        ResizeFlashCase{"GripOutwards",
                        true,
                        {{695, 253}, {760, 277}, {825, 301}, {890, 325}, {955, 349}, {1021, 373}},
                        975,
                        375,
                        1.5f},
        // Inwards to about 0.67, then the release snaps back to 1.
        ResizeFlashCase{"GripInwards",
                        true,
                        {{595, 217}, {560, 204}, {525, 190}, {490, 177}, {455, 164}, {420, 150}},
                        650,
                        250,
                        1.f},
        ResizeFlashCase{
            "HostSizes", false, {{812, 312}, {1300, 500}, {650, 250}, {975, 375}}, 975, 375, 1.5f}),
    [](const ::testing::TestParamInfo<ResizeFlashCase>& param) { return std::string(param.param.mLabel); });

} // namespace

namespace
{
bool IsMapped(Display* d, Window w)
{
  XWindowAttributes attrs;
  return XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable;
}
} // namespace

TEST_F(EditorWindowTest, HideUnmapsTheEditorAndShowMapsItAgain)
{
  OpenEditor();
  EXPECT_TRUE(IsMapped(mDisplay, mView));
  ASSERT_TRUE(mHost.mGui->hide(mPlugin));
  PumpUntil([&] { return !IsMapped(mDisplay, mView); });
  EXPECT_FALSE(IsMapped(mDisplay, mView));
  ASSERT_TRUE(mHost.mGui->show(mPlugin));
  PumpUntil([&] { return IsMapped(mDisplay, mView); });
  EXPECT_TRUE(IsMapped(mDisplay, mView));
}

// The editor in a host that tears its windows down in its own order: the
// editor's connection to the X server makes no X error reach the process
// (Xlib's default handler would end it), unregisters its socket and timer
// before closing, and closes its connection when the editor goes.
TEST_F(EditorWindowTest, ParentWindowDestroyedUnderTheEditorIsSurvived)
{
  const XErrorHandler hostHandler = XSetErrorHandler(nullptr);
  XSetErrorHandler(hostHandler);
  OpenEditor();
  const size_t timersOpen = mHost.TimerCount();
  ASSERT_EQ(mHost.mFds.size(), 1u);
  const int editorFd = mHost.mFds[0];

  XDestroyWindow(mDisplay, mHost.mTopLevel); // takes the editor's view with it
  mHost.mTopLevel = 0;
  XSync(mDisplay, False);
  XTestFakeMotionEvent(mDisplay, -1, 40 + 600, 30 + 200, CurrentTime); // where the view stood
  XSync(mDisplay, False);
  mHost.Pump(200);
  mHost.mGui->destroy(mPlugin);
  mGuiCreated = false;

  EXPECT_TRUE(mHost.mFds.empty());
  EXPECT_EQ(mHost.TimerCount(), timersOpen - 1); // the redraw timer went, the idle timer stays
  EXPECT_EQ(mHost.mClosedFdUnregistrations, 0);
  EXPECT_EQ(fcntl(editorFd, F_GETFD), -1) << "the editor's X connection stayed open";
  const XErrorHandler after = XSetErrorHandler(hostHandler);
  EXPECT_EQ(after, hostHandler) << "the process's X error handler was not given back";

  // The same instance opens its editor again in a new window.
  OpenEditor();
  EXPECT_EQ(mHost.mFds.size(), 1u);
  EXPECT_EQ(mHost.TimerCount(), timersOpen);
}

// A user can kill the editor's window (xkill): the server then closes the
// editor's connection alone. The host goes on and stops watching the closed
// connection; the editor closes later without waiting on it.
TEST_F(EditorWindowTest, AKilledEditorConnectionLeavesTheHostRunning)
{
  OpenEditor();
  const size_t timersOpen = mHost.TimerCount();
  ASSERT_EQ(mHost.mFds.size(), 1u);
  XKillClient(mDisplay, mView);
  XSync(mDisplay, False);
  PumpUntil([&] { return mHost.mFds.empty() && mHost.TimerCount() == timersOpen - 1; });
  EXPECT_TRUE(mHost.mFds.empty()) << "the host still watches a closed connection";
  EXPECT_EQ(mHost.TimerCount(), timersOpen - 1);
  mHost.mGui->destroy(mPlugin);
  mGuiCreated = false;
  EXPECT_EQ(mHost.mClosedFdUnregistrations, 0);

  OpenEditor(); // a new connection serves a new window
  EXPECT_EQ(mHost.mFds.size(), 1u);
}

TEST_F(EditorWindowTest, RedrawsEighteenTimesASecondWhileOpen)
{
  OpenEditor();
  EXPECT_TRUE(mHost.HasTimerOfPeriod(MiniHost::kFramePeriodMs));
  mHost.mGui->destroy(mPlugin);
  mGuiCreated = false;
  EXPECT_FALSE(mHost.HasTimerOfPeriod(MiniHost::kFramePeriodMs));
}

TEST_F(EditorWindowTest, AParentWindowThatIsGoneIsRefused)
{
  ASSERT_TRUE(mHost.mGui->create(mPlugin, CLAP_WINDOW_API_X11, false));
  mGuiCreated = true;
  const Window gone = MakeTopLevel(650, 250);
  XDestroyWindow(mDisplay, gone);
  XSync(mDisplay, False);
  clap_window_t window;
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = gone;
  EXPECT_FALSE(mHost.mGui->set_parent(mPlugin, &window));
  EXPECT_TRUE(mHost.mFds.empty()); // nothing left registered for a failed opening
  mHost.Pump(100);

  OpenEditor(); // a live window works afterwards
  EXPECT_EQ(mHost.mFds.size(), 1u);
}

// Compositing hosts give their windows a 32-bit visual; the editor's view
// keeps the screen's default visual and draws the same picture.
TEST_F(EditorWindowTest, AParentWithAnAlphaVisualShowsTheEditor)
{
  OpenEditor(32);
  EXPECT_EQ(MismatchesWithHeadless(650, 250, 1.f), 0);
}

// ---------------------------------------------------------------------------
// What the editor sends to the X server

namespace
{

// The plug-in activated and fed blocks of input on the calling thread, as a
// host's audio callback feeds it (the test's host answers no thread check).
class BlockFeed
{
public:
  explicit BlockFeed(const clap_plugin_t* plugin) : mPlugin(plugin)
  {
    mActive = plugin->activate(plugin, 48000.0, 1, kFrames) && plugin->start_processing(plugin);
    for (int c = 0; c < 2; ++c)
    {
      mIn[c].assign(kFrames, 0.f);
      mOut[c].assign(kFrames, 0.f);
      mInPtr[c] = mIn[c].data();
      mOutPtr[c] = mOut[c].data();
    }
  }
  ~BlockFeed()
  {
    if (mActive)
    {
      mPlugin->stop_processing(mPlugin);
      mPlugin->deactivate(mPlugin);
    }
  }
  bool Active() const { return mActive; }

  // One block of a sine at hz (0: silence).
  void Process(double hz)
  {
    for (uint32_t f = 0; f < kFrames; ++f)
    {
      const float v = hz > 0.0 ? static_cast<float>(0.3 * std::sin(mPhase)) : 0.f;
      mPhase += 2.0 * M_PI * hz / 48000.0;
      mIn[0][f] = mIn[1][f] = v;
    }
    clap_audio_buffer_t in = {};
    in.data32 = mInPtr;
    in.channel_count = 2;
    clap_audio_buffer_t out = {};
    out.data32 = mOutPtr;
    out.channel_count = 2;
    clap_input_events_t events = {};
    events.size = [](const clap_input_events_t*) -> uint32_t { return 0; };
    events.get = [](const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; };
    clap_output_events_t sink = {};
    sink.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return true; };
    clap_process_t process = {};
    process.steady_time = mSteadyTime;
    process.frames_count = kFrames;
    process.audio_inputs = &in;
    process.audio_inputs_count = 1;
    process.audio_outputs = &out;
    process.audio_outputs_count = 1;
    process.in_events = &events;
    process.out_events = &sink;
    mPlugin->process(mPlugin, &process);
    mSteadyTime += kFrames;
  }

private:
  static constexpr uint32_t kFrames = 512;
  const clap_plugin_t* mPlugin;
  bool mActive = false;
  std::vector<float> mIn[2], mOut[2];
  float* mInPtr[2] = {};
  float* mOutPtr[2] = {};
  double mPhase = 0.0;
  int64_t mSteadyTime = 0;
};

struct WireCase
{
  const char* name;
  float scale;
  bool tone; // a tone whose pitch moves: only the keyboard strip changes
};

// What the case tried, in failure messages and test names.
void PrintTo(const WireCase& c, std::ostream* os)
{
  *os << c.name;
}

} // namespace

class EditorWireTest : public EditorWindowTest, public ::testing::WithParamInterface<WireCase>
{
};

// With the plug-in playing, the editor's connection (through a counting
// display) carries only what changed on screen: nothing at all while the
// core's records show the same picture, and far less than whole pictures
// while only the keyboard strip changes.
TEST_P(EditorWireTest, SendsOnlyTheChangedPixels)
{
  const WireCase& c = GetParam();
  XTrafficCounter counter;
  ASSERT_TRUE(counter.Start(sServer->DisplayName()));
  {
    moxbar_test::ScopedEnvironmentVariable display("DISPLAY", counter.DisplayName().c_str());
    OpenEditor();
  }
  const int w = static_cast<int>(650.f * c.scale), h = static_cast<int>(250.f * c.scale);
  if (c.scale != 1.f)
  {
    XResizeWindow(mDisplay, mHost.mTopLevel, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(mDisplay, False);
    ASSERT_TRUE(mHost.mGui->set_size(mPlugin, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
  }
  PumpUntil([&] { return ViewSizeIs(w, h); });
  BlockFeed feed(mPlugin);
  ASSERT_TRUE(feed.Active());
  // Plays frame by frame: five blocks (53 ms of sound) before each frame of
  // the editor, however fast the host's loop turns; the tone moves by a
  // semitone every two frames.
  int frame = 0;
  auto play = [&](int frames)
  {
    for (int i = 0; i < frames; ++i, ++frame)
    {
      for (int block = 0; block < 5; ++block)
        feed.Process(c.tone ? 220.0 * std::pow(2.0, frame / 2 % 12 / 12.0) : 0.0);
      PumpFrames(1);
    }
  };
  play(9); // the lamps settle
  int viewW = 0, viewH = 0;
  WindowSize(mDisplay, mView, viewW, viewH);
  ASSERT_EQ(viewW, w);
  ASSERT_EQ(viewH, h);
  counter.ResetCount();
  const int frames = 13;
  play(frames);
  const uint64_t sent = counter.ClientBytes();
  const double wholePicture = 4.0 * w * h;
  if (c.tone)
  {
    // The strip is 390 x 70 of the 650 x 250 panel, 17 % of a picture.
    EXPECT_GT(sent, 0u) << "the strip's changes were not sent";
    EXPECT_LT(static_cast<double>(sent), 0.25 * wholePicture * frames)
        << static_cast<double>(sent) / frames << " bytes a frame, " << wholePicture << " a whole picture";
  }
  else
  {
    EXPECT_LT(sent, 1024u) << "sent with nothing changing on screen";
  }
}

// A part of the view that the server lost (cleared here, as when another
// window covered it) comes back, and only that part is sent.
TEST_F(EditorWindowTest, AnExposedAreaIsPutAgainAlone)
{
  XTrafficCounter counter;
  ASSERT_TRUE(counter.Start(sServer->DisplayName()));
  {
    moxbar_test::ScopedEnvironmentVariable display("DISPLAY", counter.DisplayName().c_str());
    OpenEditor();
  }
  PumpFrames(4);
  counter.ResetCount();
  const int areaBytes = 4 * 120 * 60;
  XClearArea(mDisplay, mView, 100, 40, 120, 60, True);
  XSync(mDisplay, False);
  // The area comes back; a few more frames show whether more follows.
  PumpUntil([&] { return counter.ClientBytes() >= static_cast<uint64_t>(areaBytes); });
  PumpFrames(4);
  const uint64_t sent = counter.ClientBytes();
  EXPECT_GE(sent, static_cast<uint64_t>(areaBytes));
  EXPECT_LT(sent, static_cast<uint64_t>(areaBytes + 4096)) << "a whole picture is " << 4 * 650 * 250;
  EXPECT_EQ(MismatchesWithHeadless(650, 250, 1.f), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Playing, EditorWireTest,
    ::testing::Values(WireCase{"SilenceAt100", 1.f, false}, WireCase{"SilenceAt200", 2.f, false},
                      WireCase{"ToneAt100", 1.f, true}, WireCase{"ToneAt200", 2.f, true}),
    [](const ::testing::TestParamInfo<WireCase>& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// Screens of other depths

namespace
{

struct DepthCase
{
  int depth; // bits a pixel of the screen
  float scale;
};

// What the case tried, in failure messages and test names.
void PrintTo(const DepthCase& c, std::ostream* os)
{
  *os << c.depth << "-bit screen at scale " << c.scale;
}

} // namespace

class EditorScreenDepthTest : public ::testing::TestWithParam<DepthCase>
{
protected:
  void SetUp() override
  {
    if (FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  }
  moxbar_test::ScopedConfigHome mConfig; // the editor's remembered scale, kept from the user's
};

// The view converts its picture to the screen's pixels itself: they are the
// pixels cairo's own Xlib surface puts for the same picture.
TEST_P(EditorScreenDepthTest, ShowsThePixelsCairoPutsForThePicture)
{
  const DepthCase& c = GetParam();
  XvfbServer server;
  ASSERT_TRUE(server.Start(FindXvfb(), c.depth));
  moxbar_test::ScopedEnvironmentVariable displayName("DISPLAY", server.DisplayName().c_str());
  Display* display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(DefaultDepth(display, DefaultScreen(display)), c.depth);
  const int w = static_cast<int>(650.f * c.scale), h = static_cast<int>(250.f * c.scale);
  const Window root = DefaultRootWindow(display);
  const Window top =
      XCreateSimpleWindow(display, root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 0, 0);
  const Window reference = XCreateSimpleWindow(display, root, 0, h + 10, static_cast<unsigned>(w),
                                               static_cast<unsigned>(h), 0, 0, 0);
  XMapWindow(display, top);
  XMapWindow(display, reference);
  XSync(display, False);

  moxbar_test::HeadlessMoxbar plug;
  plug.mMakeGraphicsFunc = [&plug]()
  { return new IGraphicsLinux(plug, kEditorWidth, kEditorHeight, 18, 1.f); };
  IGraphicsLinux* view = nullptr;
  plug.WithResources(
      [&]
      {
        ASSERT_NE(plug.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(top))), nullptr);
        view = dynamic_cast<IGraphicsLinux*>(plug.GetUI());
        ASSERT_NE(view, nullptr);
        view->Resize(650, 250, c.scale, false);
        // Glows at fractional keys, so the conversion meets blended colours.
        NoteRecord notes;
        std::memset(static_cast<void*>(&notes), 0, sizeof(notes));
        notes.controlTag = kCtrlTagKeyboard;
        notes.channelCount = 2;
        notes.values[0] = NoteCont{30.4, 0.0, 0.7};
        notes.values[1] = NoteCont{41.0, 0.0, 0.35};
        plug.mNoteSender.PushData(notes);
        plug.OnIdle();
        // Each frame handles what the server sent before the last one
        // (the view's exposure first), and the server has done its requests.
        for (int i = 0; i < 10; ++i)
        {
          view->OnFrameTimer();
          XSync(view->GetDisplay(), False);
        }
      });
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->WindowWidth(), w);

  // The oracle: the same drawn picture through cairo's Xlib surface.
  cairo_surface_t* xlib =
      cairo_xlib_surface_create(display, reference, DefaultVisual(display, DefaultScreen(display)), w, h);
  cairo_t* cr = cairo_create(xlib);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, view->GetDrawSurface(), 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(xlib);
  cairo_surface_destroy(xlib);
  XSync(display, False);

  const Window shown = FirstChild(display, top);
  ASSERT_NE(shown, 0u);
  XImage* a =
      XGetImage(display, shown, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  XImage* b = XGetImage(display, reference, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                        AllPlanes, ZPixmap);
  ASSERT_TRUE(a && b);
  int differing = 0, distinct = 0;
  const unsigned long first = XGetPixel(b, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      differing += XGetPixel(a, x, y) != XGetPixel(b, x, y) ? 1 : 0;
      distinct += XGetPixel(b, x, y) != first ? 1 : 0;
    }
  XDestroyImage(a);
  XDestroyImage(b);
  EXPECT_GT(distinct, w * h / 4) << "the reference shows no panel";
  EXPECT_EQ(differing, 0) << "of " << w * h << " pixels";
  plug.CloseWindow();
  XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Screens, EditorScreenDepthTest,
                         ::testing::Values(DepthCase{15, 1.f}, DepthCase{16, 1.f}, DepthCase{16, 1.5f},
                                           DepthCase{30, 1.f}, DepthCase{30, 2.f}),
                         [](const ::testing::TestParamInfo<DepthCase>& row)
                         {
                           return std::to_string(row.param.depth) + "BitsAt" +
                                  std::to_string(static_cast<int>(row.param.scale * 100.f));
                         });

namespace
{

// Host services served by hand: the test decides when the timer fires.
class ManualEditorHost : public iplug::IEditorHost
{
public:
  bool RegisterTimer(uint32_t, std::function<void()> fn, uint32_t* timerId) override
  {
    mTimer = std::move(fn);
    *timerId = 1;
    return true;
  }
  void UnregisterTimer(uint32_t) override { mTimer = nullptr; }
  bool RegisterFd(int fd, std::function<void()> onReadable) override
  {
    mFd = fd;
    mOnReadable = std::move(onReadable);
    return true;
  }
  void UnregisterFd(int) override
  {
    mFd = -1;
    mOnReadable = nullptr;
  }
  bool RequestResize(uint32_t, uint32_t) override { return true; }

  std::function<void()> mTimer;
  std::function<void()> mOnReadable;
  int mFd = -1;
};

class PressCounter : public IControl
{
public:
  PressCounter() : IControl(IRECT(0, 0, 650, 250)) {}
  void Draw(IGraphics&) override {}
  void OnMouseDown(float, float, const IMouseMod&) override { ++mPresses; }
  int mPresses = 0;
};

} // namespace

// Any reply read on the view's connection also reads the events queued
// before it into Xlib's own queue, where the socket no longer shows them:
// the frame timer still handles them.
TEST_F(EditorWindowTest, EventsAlreadyReadFromTheSocketAreHandledOnTheNextFrame)
{
  moxbar_test::RecordingEditorDelegate dlg;
  ManualEditorHost host;
  dlg.mEditorHost = &host;
  IGraphicsLinux view(dlg, 650, 250, 18, 1.f);
  mHost.mTopLevel = MakeTopLevel(650, 250);
  ASSERT_NE(view.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(mHost.mTopLevel))), nullptr);
  auto* counter = static_cast<PressCounter*>(view.AttachControl(new PressCounter()));
  ASSERT_GE(host.mFd, 0);
  ASSERT_TRUE(host.mTimer);

  XEvent press = {};
  press.xbutton.type = ButtonPress;
  press.xbutton.window = view.GetWindow();
  press.xbutton.root = DefaultRootWindow(mDisplay);
  press.xbutton.x = 100;
  press.xbutton.y = 100;
  press.xbutton.button = Button1;
  press.xbutton.same_screen = True;
  XSendEvent(mDisplay, view.GetWindow(), False, ButtonPressMask, &press);
  XSync(mDisplay, False);
  XSync(view.GetDisplay(), False); // the press now waits in Xlib's queue
  host.mTimer();
  EXPECT_EQ(counter->mPresses, 1);
  view.CloseWindow();
  EXPECT_EQ(host.mFd, -1);
  EXPECT_FALSE(host.mTimer);
  // Closed: what the host or the editor still calls reaches no connection.
  EXPECT_EQ(view.GetDisplay(), nullptr);
  view.SetMouseCursor(ECursor::HAND);
  view.Resize(650, 250, 2.f, true);
  view.ShowWindow(true);
  view.OnFrameTimer();
  view.Present();
  view.ProcessEvents();
  EXPECT_FALSE(view.WindowIsOpen());
}

namespace
{

XEvent PointerEvent(int type, Window w, int x, int y, unsigned int state, unsigned long time)
{
  XEvent ev = {};
  ev.type = type;
  if (type == MotionNotify)
  {
    ev.xmotion.window = w;
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.x_root = x;
    ev.xmotion.y_root = y;
    ev.xmotion.state = state;
    ev.xmotion.time = time;
    ev.xmotion.same_screen = True;
  }
  else
  {
    ev.xbutton.window = w;
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.x_root = x;
    ev.xbutton.y_root = y;
    ev.xbutton.state = state;
    ev.xbutton.button = Button1;
    ev.xbutton.time = time;
    ev.xbutton.same_screen = True;
  }
  return ev;
}

} // namespace

// Another client can take the pointer in the middle of a drag (a window
// manager's grab): the release then never reaches the editor. The next press
// ends the drag-resize that was left on instead of rescaling the editor
// under an ordinary drag.
TEST_F(EditorWindowTest, APressAfterALostReleaseEndsTheScaleDrag)
{
  moxbar_test::RecordingEditorDelegate dlg;
  ManualEditorHost host;
  dlg.mEditorHost = &host;
  IGraphicsLinux view(dlg, 650, 250, 18, 1.f);
  mHost.mTopLevel = MakeTopLevel(650, 250);
  ASSERT_NE(view.OpenWindow(reinterpret_cast<void*>(static_cast<uintptr_t>(mHost.mTopLevel))), nullptr);
  MoxbarEditorLayout(view);
  const Window w = view.GetWindow();
  // The view's own round trip reads the event into its queue: the server
  // sent it before the reply, however late it writes to the view's socket.
  auto send = [&](XEvent ev)
  {
    XSendEvent(mDisplay, w, False, NoEventMask, &ev);
    XSync(mDisplay, False);
    XSync(view.GetDisplay(), False);
    host.mTimer();
  };

  send(PointerEvent(ButtonPress, w, 630, 230, 0, 1000)); // on the grip
  ASSERT_TRUE(view.mDragResizing);
  send(PointerEvent(MotionNotify, w, 693, 253, Button1Mask, 1010));
  const float dragged = view.GetDrawScale();
  EXPECT_NEAR(dragged, 1.1f, 0.001f);
  // No release: the pointer went to another client.

  send(PointerEvent(ButtonPress, w, 100, 100, 0, 3000)); // on the panel
  EXPECT_FALSE(view.mDragResizing);
  send(PointerEvent(MotionNotify, w, 150, 150, Button1Mask, 3010));
  EXPECT_EQ(view.GetDrawScale(), dragged);
  send(PointerEvent(ButtonRelease, w, 150, 150, Button1Mask, 3020));
  EXPECT_EQ(view.GetDrawScale(), dragged);
  EXPECT_EQ(view.mPendingSnapScale, 0.f);
  view.CloseWindow();
}

// ---------------------------------------------------------------------------
// The editor's X connection lost under a redrawing editor: its window killed
// (xkill) or its X server gone. Each loss runs in a child process of its own
// with its own Xvfb, so that an editor stuck on the dead connection fails
// the test (by the parent's watchdog) instead of blocking the suite.

namespace
{

enum class LostBy
{
  KilledClient, // another client kills the view's connection (xkill)
  KilledServer, // the X server dies (SIGKILL)
};

// How the connection goes, on a screen of some depth.
struct LossKind
{
  LostBy mBy;
  int mDepth; // bits a pixel of the server's screen
};

void PrintTo(const LossKind& kind, std::ostream* os)
{
  *os << (kind.mBy == LostBy::KilledClient ? "the view's client killed" : "the X server killed")
      << " on a screen of " << kind.mDepth << " bits a pixel";
}

// When the loss strikes.
enum class LossMoment
{
  ServerHeld,   // while the server, grabbed by another client, holds the editor's last picture unread
  WhileDrawing, // at a moment the editor redraws as fast as the host lets it
};

struct LossCase
{
  LostBy mBy;
  int mDepth; // bits a pixel of the server's screen
  LossMoment mMoment;
  int mDelayMs; // from the start of the redrawing to the loss
};

// The whole life of one editor through the loss, in the calling (child)
// process; returns what went wrong, empty when nothing did.
class LossScenario
{
public:
  explicit LossScenario(const LossCase& c) : mCase(c) {}

  std::string Run()
  {
    const std::string xvfb = FindXvfb();
    if (!mServer.Start(xvfb, mCase.mDepth))
      return "could not start Xvfb";
    setenv("DISPLAY", mServer.DisplayName().c_str(), 1);
    // Like a host: the process's broken-connection handler does not end
    // the process, and neither do the host's own connections.
    XSetIOErrorHandler([](Display*) { return 0; });
    if (!LoadPlugin())
      return mFailures;
    if (!OpenOn(mServer))
      return mFailures;

    mHost.mEagerTimers = true;
    const size_t timersBefore = mHost.TimerCount();
    const int editorFd = mHost.mFds.empty() ? -1 : mHost.mFds[0];
    // The killer's own connection, made here: Xlib's handlers are global.
    Display* killer = XOpenDisplay(mServer.DisplayName().c_str());
    if (!Check(killer != nullptr, "no connection for the killer"))
      return mFailures;
    XSetIOErrorExitHandler(
        killer, [](Display*, void*) {}, nullptr);
    const auto start = Clock::now();
    std::atomic<bool> lost{false};
    std::thread killerThread([&] { Kill(killer, lost); });
    // The host goes on as if nothing happened: parameters change, so the
    // editor redraws, and timers and fds are served, also those that the
    // plug-in has given back.
    mHost.mCallRetired = true;
    // After the loss it goes on for a second and at least 100 passes of its
    // loop, however slowly these turn.
    auto lostAt = Clock::time_point::max();
    int passesSinceLoss = 0;
    double value = 0.0;
    while (lostAt == Clock::time_point::max() || Clock::now() - lostAt < std::chrono::milliseconds(1000) ||
           passesSinceLoss < 100)
    {
      value = value > 0.9 ? 0.05 : value + 0.1;
      ChangeFxLevel(value);
      mHost.Pump(2);
      if (lostAt == Clock::time_point::max() && lost.load())
        lostAt = Clock::now();
      else if (lostAt != Clock::time_point::max())
        ++passesSinceLoss;
    }
    killerThread.join();
    const auto pumped = Clock::now() - start;
    mHost.mCallRetired = false;
    mHost.mEagerTimers = false;

    Check(pumped < std::chrono::seconds(8), "the pumping phase took " + Ms(pumped));
    Check(mHost.mLongestCall < std::chrono::seconds(3), "a host call took " + Ms(mHost.mLongestCall));
    Check(mHost.mClosed.size() == 1,
          "gui closed was reported " + std::to_string(mHost.mClosed.size()) + " times");
    Check(!mHost.mClosed.empty() && mHost.mClosed[0], "gui closed did not say the gui was destroyed");
    Check(mHost.mClosedOffMainThread == 0, "gui closed came on another thread");
    Check(mHost.mFds.empty(), "the host still watches the lost connection");
    Check(mHost.TimerCount() == timersBefore - 1, "the redraw timer is still registered");

    // The host destroys the gui, as closed asked it to.
    const auto destroyStart = Clock::now();
    mHost.mGui->destroy(mPlugin);
    Check(Clock::now() - destroyStart < std::chrono::seconds(3), "destroy took a while");
    Check(editorFd >= 0 && fcntl(editorFd, F_GETFD) == -1, "the lost connection's socket stayed open");
    const size_t closedBefore = mHost.mClosed.size();
    mHost.Pump(50);
    Check(mHost.mClosed.size() == closedBefore, "gui closed was reported again after destroy");

    // A later editor opens where a server is there.
    if (mCase.mBy == LostBy::KilledServer)
    {
      if (!mSecondServer.Start(xvfb, mCase.mDepth))
        return "could not start a second Xvfb";
      setenv("DISPLAY", mSecondServer.DisplayName().c_str(), 1);
      OpenOn(mSecondServer);
    }
    else
    {
      OpenOn(mServer);
    }
    if (mHost.mGui)
      mHost.mGui->destroy(mPlugin);
    mPlugin->destroy(mPlugin);
    Check(mHost.mClosed.size() == closedBefore, "gui closed was reported for the new editor");
    return mFailures;
  }

private:
  bool LoadPlugin()
  {
    void* module = dlopen(MOXBAR_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module)
      return Check(false, dlerror());
    auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    if (!entry || !entry->init(MOXBAR_CLAP_PATH))
      return Check(false, "no entry");
    auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor_t* desc = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    mPlugin = desc ? factory->create_plugin(factory, &mHost.mHost, desc->id) : nullptr;
    if (!mPlugin || !mPlugin->init(mPlugin))
      return Check(false, "no plug-in");
    mHost.Bind(mPlugin);
    return Check(mHost.mGui != nullptr, "no gui extension");
  }

  // Creates the editor in a new top-level window of the host on the server,
  // and checks that it shows the panel.
  bool OpenOn(XvfbServer& server)
  {
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    if (!display)
      return Check(false, "the host cannot reach " + server.DisplayName());
    XSetIOErrorExitHandler(
        display, [](Display*, void*) {}, nullptr);
    mHost.mDisplay = display;
    const Window top = XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 30, 650, 250, 0, 0, 0);
    XMapWindow(display, top);
    XSync(display, False);
    mHost.mTopLevel = top;
    if (!Check(mHost.mGui->create(mPlugin, CLAP_WINDOW_API_X11, false), "create failed"))
      return false;
    clap_window_t window;
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = top;
    if (!Check(mHost.mGui->set_parent(mPlugin, &window), "set_parent failed on " + server.DisplayName()))
      return false;
    mHost.mGui->show(mPlugin);
    mView = 0;
    mHost.Pump(kPatienceMs, [&] { return ShowsAPanel(display, top); });
    return Check(ShowsAPanel(display, top), "the editor shows no panel");
  }

  // The view is there and shows a picture.
  bool ShowsAPanel(Display* display, Window top)
  {
    mView = FirstChild(display, top);
    return mView && ShowsAPicture(display, mView);
  }

  // The killer thread: waits, then takes the editor's connection away.
  void Kill(Display* killer, std::atomic<bool>& lost)
  {
    if (mCase.mMoment == LossMoment::ServerHeld)
    {
      // The editor's requests wait unread while the server serves this
      // client alone; the editor meanwhile draws on.
      XGrabServer(killer);
      XSync(killer, False);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(mCase.mDelayMs));
    if (mCase.mBy == LostBy::KilledClient)
    {
      XKillClient(killer, mView);
      XUngrabServer(killer);
      XSync(killer, False);
      XCloseDisplay(killer);
    }
    else
    {
      mServer.Kill(); // the killer's connection goes with it, and stays open
    }
    lost = true;
  }

  void ChangeFxLevel(double value)
  {
    clap_event_param_value_t change = {};
    change.header.size = sizeof change;
    change.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    change.header.type = CLAP_EVENT_PARAM_VALUE;
    change.param_id = 0;
    change.note_id = -1;
    change.port_index = -1;
    change.channel = -1;
    change.key = -1;
    change.value = value;
    mHost.Flush({change});
  }

  bool Check(bool ok, const std::string& what)
  {
    if (!ok)
      mFailures += what + "\n";
    return ok;
  }

  static std::string Ms(Clock::duration d)
  {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
  }

  LossCase mCase;
  XvfbServer mServer;
  XvfbServer mSecondServer;
  MiniHost mHost;
  const clap_plugin_t* mPlugin = nullptr;
  Window mView = 0;
  std::string mFailures;
};

// Runs the scenario in a child process (its own process group, with its
// servers); a child that is not done within the limit is stuck.
::testing::AssertionResult SurvivesLoss(const LossCase& c, std::chrono::seconds limit)
{
  int report[2];
  if (pipe(report) != 0)
    return ::testing::AssertionFailure() << "no pipe";
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
  {
    setpgid(0, 0);
    close(report[0]);
    const std::string failures = LossScenario(c).Run();
    const ssize_t written = write(report[1], failures.data(), failures.size());
    _exit(written == static_cast<ssize_t>(failures.size()) && failures.empty() ? 0 : 1);
  }
  close(report[1]);
  if (pid < 0)
  {
    close(report[0]);
    return ::testing::AssertionFailure() << "no child process";
  }
  setpgid(pid, pid);
  std::string text;
  bool finished = false;
  const auto deadline = Clock::now() + limit;
  pollfd p = {report[0], POLLIN, 0};
  while (Clock::now() < deadline)
  {
    if (poll(&p, 1, 50) > 0)
    {
      char buffer[512];
      const ssize_t n = read(report[0], buffer, sizeof buffer);
      if (n <= 0)
      {
        finished = true;
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  close(report[0]);
  std::string stacks;
  if (!finished)
    stacks = moxbar_test::ThreadStacksOf(pid);
  int status = 0;
  if (!finished || waitpid(pid, &status, 0) != pid)
  {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return ::testing::AssertionFailure() << "the host was stuck after the loss\n" << stacks;
  }
  if (!WIFEXITED(status))
    return ::testing::AssertionFailure() << "the host died (signal " << WTERMSIG(status) << ")\n" << text;
  if (WEXITSTATUS(status) != 0)
    return ::testing::AssertionFailure() << text;
  return ::testing::AssertionSuccess();
}

class EditorConnectionLossTest : public ::testing::TestWithParam<LossKind>
{
protected:
  void SetUp() override
  {
    if (FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  }
  moxbar_test::ScopedConfigHome mConfig; // the editor's remembered scale, kept from the user's
};

// Once lost, the editor never waits on its connection again: every timer
// call returns at once, the host hears gui closed (destroyed) once on the
// main thread, destroy returns, and a new editor opens on a live server.
TEST_P(EditorConnectionLossTest, TheHostGoesOnAndHearsTheGuiClosedOnce)
{
  const LossKind& kind = GetParam();
  std::vector<LossCase> cases = {{kind.mBy, kind.mDepth, LossMoment::ServerHeld, 150}};
  for (int delay : {90, 200})
    cases.push_back({kind.mBy, kind.mDepth, LossMoment::WhileDrawing, delay});
  for (const LossCase& c : cases)
  {
    SCOPED_TRACE(std::string(c.mMoment == LossMoment::ServerHeld ? "server held" : "while drawing") +
                 ", lost after " + std::to_string(c.mDelayMs) + " ms");
    // A child that is stuck never ends: the limit is far beyond a loaded
    // machine's run (about 12 s for the slowest case).
    const ::testing::AssertionResult survived = SurvivesLoss(c, std::chrono::seconds(90));
    EXPECT_TRUE(survived);
    if (!survived)
      break;
  }
}

// A screen that takes the picture as drawn (24 bits), one that takes it
// converted (16 bits) and a colour-mapped one (8 bits).
INSTANTIATE_TEST_SUITE_P(
    Lost, EditorConnectionLossTest,
    ::testing::Values(LossKind{LostBy::KilledClient, 24}, LossKind{LostBy::KilledServer, 24},
                      LossKind{LostBy::KilledServer, 16}, LossKind{LostBy::KilledServer, 8}),
    [](const ::testing::TestParamInfo<LossKind>& param)
    {
      return std::string(param.param.mBy == LostBy::KilledClient ? "KilledClient" : "KilledServer") + "At" +
             std::to_string(param.param.mDepth) + "Bits";
    });

// What the host asks of the editor as its X server dies.
enum class CallAsTheServerDies
{
  Redraw,  // a parameter changes: the editor's timer draws and puts the picture
  Resize,  // set_size: the editor draws, resizes its view and puts the picture
  Hide,    // hide: the view is unmapped
  Destroy, // destroy: the connection is synced and closed
};

struct DeadSocketCase
{
  const char* mName; // test name suffix
  CallAsTheServerDies mCall;
};

void PrintTo(const DeadSocketCase& c, std::ostream* os)
{
  *os << c.mName;
}

// A host that keeps SIGPIPE at its default (this test program sets it so):
// the editor writes to its connection at the moment its X server dies. Xlib
// (xcb) looks at the socket before each write and writes nothing to one
// already hung up, so the signal comes from a server that dies between that
// look and the write. The test holds the connection at that moment: the
// server is stopped, and the editor's socket is shut for writing, so that
// the kernel refuses the next write as it refuses one to a server that has
// just died (EPIPE, and SIGPIPE in the writing thread); then the server is
// killed. The host must live on and hear of the loss once, as when the
// editor reads it first. The editor runs in a child process with a server
// of its own.
class EditorDeadSocketTest : public EditorWindowTest, public ::testing::WithParamInterface<DeadSocketCase>
{
protected:
  // In the child: the whole life of the editor through the loss, reported
  // through the test's failures.
  void WriteAsTheServerDies()
  {
    signal(SIGPIPE, SIG_DFL);
    XvfbServer server;
    ASSERT_TRUE(server.Start(FindXvfb()));
    setenv("DISPLAY", server.DisplayName().c_str(), 1);
    // Like a host: a broken connection of its own ends nothing either.
    XSetIOErrorHandler([](Display*) { return 0; });
    mDisplay = XOpenDisplay(nullptr); // the parent's stays the parent's
    ASSERT_NE(mDisplay, nullptr);
    XSetIOErrorExitHandler(
        mDisplay, [](Display*, void*) {}, nullptr);
    mHost.mDisplay = mDisplay;
    OpenEditor();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(mHost.mFds.size(), 1u);
    const int editorFd = mHost.mFds[0];

    ucred peer = {};
    socklen_t length = sizeof peer;
    ASSERT_EQ(getsockopt(editorFd, SOL_SOCKET, SO_PEERCRED, &peer, &length), 0);
    ASSERT_EQ(kill(peer.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(waitpid(peer.pid, &status, WUNTRACED), peer.pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(shutdown(editorFd, SHUT_WR), 0);

    switch (GetParam().mCall)
    {
    case CallAsTheServerDies::Redraw:
    {
      clap_event_param_value_t fxLevel = {}; // parameter 0
      fxLevel.header = {sizeof fxLevel, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
      fxLevel.note_id = fxLevel.port_index = fxLevel.channel = fxLevel.key = -1;
      fxLevel.value = 0.2; // from 0.75
      mHost.Flush({fxLevel});
      mHost.Pump(3000, [&] { return !mHost.mClosed.empty(); });
      break;
    }
    case CallAsTheServerDies::Resize:
      mHost.mGui->set_size(mPlugin, 812, 312);
      break;
    case CallAsTheServerDies::Hide:
      mHost.mGui->hide(mPlugin);
      break;
    case CallAsTheServerDies::Destroy:
      mHost.mGui->destroy(mPlugin);
      mGuiCreated = false;
      break;
    }
    server.Kill();
    if (mGuiCreated)
    {
      mHost.Pump(3000, [&] { return !mHost.mClosed.empty(); });
      ASSERT_EQ(mHost.mClosed.size(), 1u) << "the host did not hear of the loss once";
      EXPECT_TRUE(mHost.mClosed[0]) << "gui closed did not say the gui was destroyed";
      EXPECT_TRUE(mHost.mFds.empty()) << "the host still watches the lost connection";
      mHost.mGui->destroy(mPlugin);
      mGuiCreated = false;
    }
    EXPECT_EQ(fcntl(editorFd, F_GETFD), -1) << "the lost connection's socket stayed open";
    // Nothing of the host's signal handling changed: SIGPIPE is neither
    // blocked nor left pending in its thread.
    sigset_t blocked, pending;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  }
};

TEST_P(EditorDeadSocketTest, AHostKeepingSigpipeAtItsDefaultLivesOnAndHearsTheLoss)
{
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0)
  {
    setpgid(0, 0);
    WriteAsTheServerDies();
    _exit(HasFailure() ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  setpgid(pid, pid);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done != pid)
  {
    const std::string stacks = moxbar_test::ThreadStacksOf(pid);
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the host was stuck after the loss\n" << stacks;
  }
  kill(-pid, SIGKILL); // a server the child left behind when it died
  const int killedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  ASSERT_EQ(killedBy, 0) << "the host died of a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's failures are above";
}

INSTANTIATE_TEST_SUITE_P(Written, EditorDeadSocketTest,
                         ::testing::Values(DeadSocketCase{"Redraw", CallAsTheServerDies::Redraw},
                                           DeadSocketCase{"Resize", CallAsTheServerDies::Resize},
                                           DeadSocketCase{"Hide", CallAsTheServerDies::Hide},
                                           DeadSocketCase{"Destroy", CallAsTheServerDies::Destroy}),
                         [](const ::testing::TestParamInfo<DeadSocketCase>& param)
                         { return std::string(param.param.mName); });

} // namespace
