#pragma once
// The plug-in as its editor sees it. The wrapper drives the editor through
// these virtuals (open, close, scale, host-set size); the editor reaches the
// plug-in through them (parameter gestures, resize requests). Everything here
// runs on the main thread. The base offers no editor (EditorAvailable false)
// and delivers nothing.

#include "IEditorHost.h"

namespace iplug
{

class IParam;

class IEditorDelegate
{
public:
  IEditorDelegate() = default;
  virtual ~IEditorDelegate() = default;
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Parameters the editor shows (the plug-in base answers these).
  virtual IParam* GetParam(int /*paramIdx*/) { return nullptr; }
  virtual const IParam* GetParam(int /*paramIdx*/) const { return nullptr; }
  virtual int NParams() const { return 0; }

  // Window lifecycle, called by the wrapper.
  virtual bool EditorAvailable() const { return false; }
  virtual void* OpenWindow(void* /*pParent*/) { return nullptr; }
  virtual void CloseWindow() {}
  // The host's screen scale; true when the editor applies it, false when it
  // ignores it (the host then leaves the scaling to the editor).
  virtual bool SetScreenScale(double /*scale*/) { return false; }
  // Maps or unmaps the open editor's window; false when no window is open.
  virtual bool ShowEditorWindow(bool /*visible*/) { return false; }
  // The host set the window to width x height (not an echo of our own request).
  virtual void OnParentWindowResize(int /*width*/, int /*height*/) {}
  // The host set a window size before the window existed; the wrapper
  // applies it right after the window opens.
  virtual bool HostSizePending() const { return false; }
  // After the layout: push every parameter's value to the controls.
  virtual void OnUIOpen();
  virtual void OnUIClose() {}

  // Window size in host pixels, and the limits of the editor's logical size.
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  void SetEditorSize(int width, int height)
  {
    mEditorWidth = width;
    mEditorHeight = height;
  }
  void SetSizeConstraints(int minW, int maxW, int minH, int maxH)
  {
    mMinWidth = minW;
    mMaxWidth = maxW;
    mMinHeight = minH;
    mMaxHeight = maxH;
  }
  int GetMinWidth() const { return mMinWidth; }
  int GetMaxWidth() const { return mMaxWidth; }
  int GetMinHeight() const { return mMinHeight; }
  int GetMaxHeight() const { return mMaxHeight; }
  // Clamps each dimension to its limits when the size is outside them;
  // returns true when the size changed.
  bool ConstrainEditorResize(int& width, int& height) const;

  // The editor changed its own size; with needsPlatformResize the host is
  // asked to follow. The plug-in base decides; here nothing happens.
  virtual bool EditorResizeFromUI(int /*viewWidth*/, int /*viewHeight*/,
                                  bool /*needsPlatformResize*/)
  {
    return true;
  }

  // Plug-in -> editor, main thread: a record for the control under ctrlTag
  // (nothing while no editor is open), and a parameter value for its controls.
  virtual void SendControlMsgFromDelegate(int /*ctrlTag*/, int /*msgTag*/, int /*dataSize*/ = 0,
                                          const void* /*pData*/ = nullptr)
  {
  }
  virtual void SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/,
                                              bool /*normalized*/)
  {
  }

  // Editor -> plug-in: a gesture on one parameter (begin, values, end).
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void SendParameterValueFromUI(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}

  // One line for the user, from the editor (main thread, never the audio
  // thread): to the host's log as a warning when the host keeps one, else
  // to standard error. What to say is the plug-in's choice.
  void LogToHost(const char* message);

  IEditorHost* mEditorHost = nullptr; // host services, set by the wrapper; null without a host

protected:
  int mEditorWidth = 0;  // window width in host pixels
  int mEditorHeight = 0; // window height in host pixels
  int mMinWidth = 0;     // logical size limits
  int mMaxWidth = 1 << 16;
  int mMinHeight = 0;
  int mMaxHeight = 1 << 16;
};

} // namespace iplug
