#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PluginInstance.h"
#include "clap/clap.h"

typedef struct _XDisplay Display;

// A picture read back from the screen: 0xRRGGBB per pixel, row by row.
struct RgbImage
{
  int mWidth = 0;                // pixels per row
  int mHeight = 0;               // rows
  std::vector<uint32_t> mPixels; // mWidth x mHeight values

  uint32_t At(int x, int y) const
  {
    return mPixels[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + x];
  }
};

// The host's side of a plug-in editor embedded in X11: a top-level window
// of the host's own connection that is handed to the plug-in as parent,
// the plug-in's GUI opened in it, and the main loop that serves the
// plug-in's fds and timers (through its ClapHost) on this thread.
//
// The top-level window follows the editor: it is made the editor's size,
// cannot be resized by the user (the editor says whether it can be), and a
// size request of the plug-in resizes it, then confirms the size with the
// GUI's set_size, as hosts do. Once the editor is in, the window has no
// background, so it never shows black where the editor's picture was.
// Close (or the destructor) hides and destroys the GUI before the window
// goes; the plug-in instance itself is the caller's. X errors are ignored
// while the object lives, so a window that disappears under the host ends
// the loop instead of the process; so does the X server going away (the
// connection is marked lost rather than Xlib ending the process, and a
// write to a server that just died fails instead of raising SIGPIPE),
// after which the caller closes the plug-in in order. One instance at a
// time.
class EditorWindow
{
public:
  // Throws HostError when the plug-in has no embeddable X11 editor, or when
  // the X display named by DISPLAY cannot be opened.
  explicit EditorWindow(PluginInstance& plugin);
  ~EditorWindow();
  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;

  // Creates the GUI, a top-level window of the editor's size (times
  // `sizeFactor`, when given), hands the window over and shows the editor.
  // Without a factor the window then takes the size the editor opened at
  // (one it asked for while opening, as for a remembered scale), so Width()
  // and Height() are the size on screen.
  // A factor makes a size (truncated in single precision, as the editor
  // computes the size it asks for at a draw scale) that is offered to the
  // GUI's adjust_size and set with set_size before the window is handed
  // over, so the editor opens at it whatever size it would choose itself
  // (once more after, for a plug-in that takes a size only with a window).
  // Without a factor the editor keeps the size it reports, or asks for
  // another. Throws HostError when the plug-in refuses a step, with
  // EndMessage's line instead when the host's connection ended meanwhile (a
  // plug-in's step fails with the server it draws on; a failed show ends
  // the opening only then).
  void Open(const std::string& title, std::optional<double> sizeFactor = std::nullopt);

  enum class EndReason
  {
    WindowClosed,     // the user closed the window, or it was destroyed
    Interrupted,      // stopFd became readable
    PluginClosed,     // the plug-in reported its GUI closed
    ServerLost,       // the connection to the X server broke, and the server is gone
    ConnectionClosed, // the server closed the host's connection and still runs
                      // (a client killed the window, as xkill does)
  };
  // Serves the plug-in until the window is closed (WM_DELETE_WINDOW), the
  // plug-in closes its GUI, stopFd (when >= 0) becomes readable or the
  // host's connection ends. A closed window or GUI counts as such only while
  // the server still answers on the host's connection: a server going away
  // destroys windows, and the plug-in may see its own connection end first.
  // A broken connection is told apart by whether the server still takes a
  // new one.
  EndReason Run(int stopFd);

  // Serves the plug-in for at least `atLeast` and until it has had
  // `timerFires` more timer callbacks, but no longer than `atMost` or until
  // the X server goes away.
  void Serve(std::chrono::milliseconds atLeast, uint64_t timerFires, std::chrono::milliseconds atMost);

  // Hides and destroys the GUI, then destroys the window. Safe to repeat.
  void Close();

  // The line that reports an end of the host's connection (ServerLost,
  // ConnectionClosed) once the editor is closed; empty for other ends.
  std::string EndMessage(EndReason reason) const;

  uint32_t Width() const { return mWidth; }
  uint32_t Height() const { return mHeight; }
  unsigned long Window() const { return mWindow; }
  // Size of the plug-in's view (the first child of the host's window);
  // false when there is none.
  bool ViewSize(uint32_t& width, uint32_t& height) const;
  // The window's content as on screen. Throws HostError when the server
  // cannot return it (window not viewable or not wholly on the screen).
  RgbImage Grab() const;

private:
  // The top-level window, mapped, at this size.
  void MakeWindow(const std::string& title, uint32_t width, uint32_t height);
  // A step of the plug-in's editor failed: throws the end of the host's
  // connection when it has ended, else `refusal`.
  [[noreturn]] void Refused(const std::string& refusal);
  void ThrowIfConnectionEnded();
  // Handles the host connection's queued events; true when they end the loop.
  bool HandleEvents();
  void FollowResizeRequest();
  // Resizes the window to the editor's own size when that differs.
  void FollowEditorSize();
  // Whether the server answers on the host's connection within `limit`;
  // marks the connection lost when it does not.
  bool ConnectionAnswers(std::chrono::milliseconds limit);
  // The end of Run for `reason`, once the connection has been checked.
  EndReason Confirmed(EndReason reason);
  // The window at this size, which the window manager may not change.
  void ResizeTo(uint32_t width, uint32_t height);
  void SetSizeHints(uint32_t width, uint32_t height);
  // Xlib's exit handler of the host's connection: marks it lost and returns.
  static void OnServerLost(Display* display, void* window);

  PluginInstance& mPlugin;       // the instance whose editor this is
  const clap_plugin_gui_t* mGui; // its gui extension
  Display* mDisplay = nullptr;   // the host's own X connection
  std::string mDisplayName;      // its name, as DISPLAY gave it
  unsigned long mWindow = 0;     // the top-level window, 0 while none
  unsigned long mDeleteAtom = 0; // WM_DELETE_WINDOW
  uint32_t mWidth = 0;           // current size of the window
  uint32_t mHeight = 0;
  bool mGuiCreated = false;                  // create succeeded, destroy owed
  bool mShown = false;                       // show succeeded, hide owed
  bool mServerLost = false;                  // the connection broke; nothing more is sent on it
  std::vector<unsigned char> mServerAddress; // the server's socket address, to try it anew
};
