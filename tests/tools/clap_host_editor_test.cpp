// The host's editor commands. `snapshot` draws Moxbar's editor on a private
// X server and writes a PNG whose size gives the asked draw scale and whose
// pixels are the editor's own (compared with the editor's layout drawn
// headless). `editor` opens a real window on an X server the test starts,
// with the plug-in's view inside it, and ends cleanly on the window
// manager's close message or on SIGINT. Failures (no display, no editor,
// bad options) give one line and a non-zero exit, and write nothing.
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AudioFile.h"
#include "ClapHost.h"
#include "ClapModule.h"
#include "EditorWindow.h"
#include "HeldDisplayNumber.h"
#include "HostProgramRun.h"
#include "MoxbarEditorMessages.h"
#include "PluginInstance.h"
#include "PrivateXServer.h"
#include "editor/HeadlessMoxbar.h"
#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ResourceLocator.h"
#include "plugin/MoxbarTestRig.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ThreadStacks.h"

#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool, ...) would break gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
using hosttest::FileExists;
using hosttest::RunHost;
using hosttest::RunResult;
using hosttest::ScratchDir;
using Clock = std::chrono::steady_clock;

// A PNG file read back: 0xRRGGBB per pixel.
class PngPicture
{
public:
  explicit PngPicture(const std::string& path) : mSurface(cairo_image_surface_create_from_png(path.c_str()))
  {
  }
  ~PngPicture() { cairo_surface_destroy(mSurface); }
  PngPicture(const PngPicture&) = delete;
  PngPicture& operator=(const PngPicture&) = delete;

  bool Valid() const { return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(mSurface); }
  int Height() const { return cairo_image_surface_get_height(mSurface); }
  bool Opaque() const { return cairo_image_surface_get_format(mSurface) == CAIRO_FORMAT_RGB24; }
  uint32_t At(int x, int y) const
  {
    const unsigned char* row =
        cairo_image_surface_get_data(mSurface) +
        static_cast<size_t>(y) * static_cast<size_t>(cairo_image_surface_get_stride(mSurface));
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + 4 * static_cast<size_t>(x), sizeof pixel);
    return pixel & 0xFFFFFF;
  }

private:
  cairo_surface_t* mSurface; // decoded image
};

// The editor's layout drawn without a window at a draw scale, optionally
// without its corner grip (the last control): what the editor paints.
class HeadlessEditor
{
public:
  // Sized as the host sizes the window: the draw scale that gives exactly
  // width x height (1137 x 437 is drawn at 1.75, as the editor's own snap draws it).
  HeadlessEditor(int width, int height, bool withGrip) : mGraphics(mPlug.Open())
  {
    if (!mGraphics)
      return;
    if (!withGrip && mGraphics->NControls() > 0)
      mGraphics->GetControl(mGraphics->NControls() - 1)->Hide(true);
    mPlug.WithResources(
        [&]
        {
          mPlug.OnParentWindowResize(width, height);
          mGraphics->DrawAll();
        });
  }
  uint32_t At(int x, int y) const { return mGraphics ? mGraphics->GetPixel(x, y) & 0xFFFFFF : 0u; }

private:
  moxbar_test::HeadlessMoxbar mPlug; // default parameter values, as the host's instance
  iplug::igraphics::IGraphics* mGraphics;
};

bool HasOneLine(const std::string& text)
{
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// ---------------------------------------------------------------------------
// snapshot

struct SnapshotCase
{
  const char* mName; // test name suffix
  double mScale;     // --scale
  int mWidth;        // expected picture size
  int mHeight;
  const char* mDisplay; // DISPLAY for the run, null: unset
  bool mHeadless;       // --headless
};

// What the case tried, in failure messages and test names.
void PrintTo(const SnapshotCase& c, std::ostream* os)
{
  *os << c.mName;
}

class SnapshotTest : public ::testing::TestWithParam<SnapshotCase>
{
};

TEST_P(SnapshotTest, WritesTheEditorAtTheAskedScale)
{
  const SnapshotCase& c = GetParam();
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir scratch;
  const std::string out = scratch / "editor.png";
  std::vector<std::string> args = {"snapshot", MOXBAR_CLAP_PATH, "--scale", std::to_string(c.mScale), "--out",
                                   out};
  if (c.mHeadless)
    args.push_back("--headless");
  // "test" stands for a display of the test's own, which the host uses.
  PrivateXServer server;
  const bool ownDisplay = c.mDisplay && std::string(c.mDisplay) == "test";
  if (ownDisplay)
  {
    ASSERT_NO_THROW(server.Start(1280, 1024));
  }
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", ownDisplay ? server.DisplayName().c_str() : c.mDisplay);
    run = RunHost(scratch, args);
  }
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  EXPECT_NE(run.mOut.find(std::to_string(c.mWidth) + " x " + std::to_string(c.mHeight)), std::string::npos)
      << run.mOut;

  PngPicture picture(out);
  ASSERT_TRUE(picture.Valid());
  EXPECT_TRUE(picture.Opaque());
  ASSERT_EQ(picture.Width(), c.mWidth);
  ASSERT_EQ(picture.Height(), c.mHeight);

  const HeadlessEditor editor(c.mWidth, c.mHeight, true);
  const HeadlessEditor background(c.mWidth, c.mHeight, false);
  // The panel's centre: the editor's background, not the window's black.
  const int cx = c.mWidth / 2, cy = c.mHeight / 2;
  EXPECT_EQ(picture.At(cx, cy), editor.At(cx, cy));
  EXPECT_NE(picture.At(cx, cy), 0u);
  // Inside the grip's triangle, 4 screen pixels from the corner at every
  // scale: the grip as the editor draws it, over a background it changes.
  const int gx = c.mWidth - 4, gy = c.mHeight - 4;
  EXPECT_EQ(picture.At(gx, gy), editor.At(gx, gy));
  EXPECT_NE(picture.At(gx, gy), background.At(gx, gy)) << "no corner grip in the bottom-right corner";
  // Right above the grip's square (20 screen pixels at every scale) the
  // picture is the background again.
  EXPECT_EQ(picture.At(gx, c.mHeight - 30), background.At(gx, c.mHeight - 30));
}

INSTANTIATE_TEST_SUITE_P(
    Scales, SnapshotTest,
    ::testing::Values(SnapshotCase{"Scale1WithoutDisplay", 1.0, 650, 250, nullptr, false},
                      // A display that cannot be reached: --headless never asks it.
                      SnapshotCase{"Scale1_5Headless", 1.5, 975, 375, ":4242", true},
                      SnapshotCase{"Scale1_75OnTheGivenDisplay", 1.75, 1137, 437, "test", false}),
    [](const ::testing::TestParamInfo<SnapshotCase>& param) { return param.param.mName; });

struct FailureCase
{
  const char* mName;              // test name suffix
  const char* mPlugin;            // bundle
  std::vector<std::string> mArgs; // after --scale 1 --out FILE
  const char* mMessage;           // part of the error line
};

// What the case tried, in failure messages and test names.
void PrintTo(const FailureCase& c, std::ostream* os)
{
  *os << c.mName;
}

class SnapshotFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(SnapshotFailureTest, FailsWithOneLineAndKeepsTheOldFile)
{
  ScratchDir scratch;
  const std::string out = scratch / "kept.png";
  {
    std::ofstream(out) << "old";
  }
  std::vector<std::string> args = {"snapshot", GetParam().mPlugin, "--scale", "1", "--out", out};
  args.insert(args.end(), GetParam().mArgs.begin(), GetParam().mArgs.end());
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    run = RunHost(scratch, args);
  }
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_TRUE(HasOneLine(run.mErr)) << run.mErr;
  EXPECT_NE(run.mErr.find(GetParam().mMessage), std::string::npos) << run.mErr;
  EXPECT_EQ(hosttest::ReadText(out), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SnapshotFailureTest,
    ::testing::Values(
        FailureCase{"PluginWithoutEditor", MOXBAR_TEST_GAIN_CLAP, {}, "no X11 editor"},
        FailureCase{"UnknownPreset", MOXBAR_CLAP_PATH, {"--preset", "No Such Preset"}, "unknown preset"},
        FailureCase{"UnknownPluginId", MOXBAR_CLAP_PATH, {"--id", "no.such.id"}, "unknown plug-in id"},
        FailureCase{"MissingBundle", "/nonexistent/x.clap", {}, "x.clap"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return param.param.mName; });

// The asked scale is the snapshot's, whatever scale the user last chose.
TEST(SnapshotSize, AStoredUserScaleDoesNotChangeIt)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  moxbar_test::ScopedConfigHome config;
  std::filesystem::create_directories(std::filesystem::path(config.ScaleFile("Moxbar")).parent_path());
  std::ofstream(config.ScaleFile("Moxbar")) << "1.5000\n";
  ScratchDir scratch;
  const std::string out = scratch / "one.png";
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    run = RunHost(scratch, {"snapshot", MOXBAR_CLAP_PATH, "--scale", "1", "--out", out});
  }
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  PngPicture picture(out);
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.Width(), 650);
  EXPECT_EQ(picture.Height(), 250);
  EXPECT_EQ(hosttest::ReadText(config.ScaleFile("Moxbar")), "1.5000\n");
}

// A module installed without its Moxbar-resources folder still gives its
// picture, and the plug-in says why it is blank in one log line naming the
// folder; with its pictures it says nothing.
TEST(SnapshotResources, AMissingResourcesFolderIsSaidInOneLogLine)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir scratch;
  const std::string module = scratch / "Moxbar.clap";
  std::filesystem::copy_file(MOXBAR_CLAP_PATH, module);
  RunResult bare;
  RunResult installed;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    bare = RunHost(scratch, {"snapshot", module, "--scale", "1", "--out", scratch / "bare.png"});
    installed =
        RunHost(scratch, {"snapshot", MOXBAR_CLAP_PATH, "--scale", "1", "--out", scratch / "full.png"});
  }
  ASSERT_EQ(bare.mExitCode, 0) << bare.mErr;
  EXPECT_TRUE(HasOneLine(bare.mErr)) << bare.mErr;
  EXPECT_EQ(bare.mErr.rfind("plug-in log: Moxbar: ", 0), 0u) << bare.mErr;
  EXPECT_NE(bare.mErr.find("\"" + (scratch / "Moxbar-resources") + "\""), std::string::npos) << bare.mErr;
  PngPicture picture(scratch / "bare.png");
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.Width(), 650);
  EXPECT_EQ(picture.Height(), 250);
  ASSERT_EQ(installed.mExitCode, 0) << installed.mErr;
  EXPECT_EQ(installed.mErr, "");
}

TEST(SnapshotSize, WithAPresetScale1_25Gives812By312)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir scratch;
  const std::string out = scratch / "preset.png";
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    run = RunHost(scratch,
                  {"snapshot", MOXBAR_CLAP_PATH, "--preset", "Drum Break", "--scale", "1.25", "--out", out});
  }
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  PngPicture picture(out);
  ASSERT_TRUE(picture.Valid());
  EXPECT_EQ(picture.Width(), 812); // trunc(650 x 1.25)
  EXPECT_EQ(picture.Height(), 312);
}

struct UsageCase
{
  const char* mName;              // test name suffix
  std::vector<std::string> mArgs; // after the plug-in path
  const char* mMessage;           // part of the error line
};

// What the case tried, in failure messages and test names.
void PrintTo(const UsageCase& c, std::ostream* os)
{
  *os << c.mName;
}

class SnapshotUsageTest : public ::testing::TestWithParam<UsageCase>
{
};

TEST_P(SnapshotUsageTest, RefusedWithExitCode2AndNoFile)
{
  ScratchDir scratch;
  std::vector<std::string> args = {"snapshot", MOXBAR_CLAP_PATH};
  for (const std::string& arg : GetParam().mArgs)
    args.push_back(arg == "OUT" ? scratch / "x.png" : arg);
  const RunResult run = RunHost(scratch, args);
  EXPECT_EQ(run.mExitCode, 2);
  EXPECT_TRUE(HasOneLine(run.mErr)) << run.mErr;
  EXPECT_NE(run.mErr.find(GetParam().mMessage), std::string::npos) << run.mErr;
  EXPECT_FALSE(FileExists(scratch / "x.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Options, SnapshotUsageTest,
    ::testing::Values(UsageCase{"ScaleAboveTheLimit", {"--scale", "4.01", "--out", "OUT"}, "scale must be"},
                      UsageCase{"ScaleBelowTheLimit", {"--scale", "0.49", "--out", "OUT"}, "scale must be"},
                      UsageCase{"ScaleNotANumber", {"--scale", "big", "--out", "OUT"}, "scale must be"},
                      UsageCase{"NoScale", {"--out", "OUT"}, "needs --scale"},
                      UsageCase{"NoOutput", {"--scale", "1"}, "needs --out"},
                      UsageCase{
                          "AtWithoutInput", {"--scale", "1", "--out", "OUT", "--at", "1"}, "--at needs"},
                      UsageCase{"AtBeforeTheStart",
                                {"--scale", "1", "--out", "OUT", "--input", "x.wav", "--at", "-1"},
                                "--at must be"}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return param.param.mName; });

// ---------------------------------------------------------------------------
// editor

// ---------------------------------------------------------------------------
// snapshot --input

// The notes the engine sounds after `frames` frames of `input`, processed as
// the snapshot processes them (blocks of 512 at the input's rate, float
// samples): the note record of the last block.
std::vector<NoteCont> EngineNotesAfter(const AudioData& input, uint64_t frames)
{
  const int block = 512;
  moxbar_test::TestMoxbar plug;
  plug.Activate(input.mSampleRate, block);
  moxbar_test::StereoBuffers buffers(block);
  for (uint64_t position = 0; position < frames; position += block)
  {
    const int count = static_cast<int>(std::min<uint64_t>(block, frames - position));
    for (int f = 0; f < count; ++f)
    {
      buffers.inL[f] = input.mChannels[0][position + f];
      buffers.inR[f] = input.mChannels[input.mChannels.size() - 1][position + f];
    }
    if (position + count == frames)
      plug.OnIdle(); // what was queued before, as the snapshot's idle takes it
    plug.mDeliveries.clear();
    plug.ProcessBlock(buffers.In(), buffers.Out(), count);
  }
  plug.OnIdle();
  std::vector<NoteCont> notes;
  for (const moxbar_test::Delivery& d : plug.mDeliveries)
  {
    if (d.ctrlTag != kCtrlTagKeyboard || d.bytes.size() != 208)
      continue;
    int32_t count = 0;
    std::memcpy(&count, d.bytes.data() + 4, sizeof count);
    notes.resize(static_cast<size_t>(std::max(0, std::min(count, 8))));
    std::memcpy(notes.data(), d.bytes.data() + 16, notes.size() * sizeof(NoteCont));
  }
  return notes;
}

// The demo's input, plucked chords and a melody, written by its generator.
bool WriteDemoInput(const std::string& path)
{
  const std::string command = hosttest::Quote(MOXBAR_DEMO_INPUT_PATH) + " " + hosttest::Quote(path) + " >" +
                              hosttest::Quote(path + ".log");
  return std::system(command.c_str()) == 0;
}

int Brightness(uint32_t rgb)
{
  return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

// The demo input played to 3 s, where chords ring: the keyboard strip glows
// at the engine's notes and nowhere else, and the lamps show it resonating.
TEST(SnapshotInput, LightsTheKeysOfTheNotesTheEngineSounds)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir scratch;
  const std::string wav = scratch / "demo.wav";
  ASSERT_TRUE(WriteDemoInput(wav));
  const AudioData input = ReadAudioFile(wav);
  const double at = 3.0;
  const std::vector<NoteCont> notes =
      EngineNotesAfter(input, static_cast<uint64_t>(std::llround(at * input.mSampleRate)));
  int loud = 0;
  for (const NoteCont& n : notes)
    loud += n.level >= 0.3 ? 1 : 0;
  ASSERT_GE(loud, 2) << "the demo no longer rings at " << at << " s";

  const std::string played = scratch / "played.png";
  const std::string plain = scratch / "plain.png";
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    run = RunHost(scratch, {"snapshot", MOXBAR_CLAP_PATH, "--scale", "1", "--out", played, "--input", wav,
                            "--at", "3"});
    ASSERT_EQ(run.mExitCode, 0) << run.mErr;
    EXPECT_NE(run.mOut.find("after 3 s of"), std::string::npos) << run.mOut;
    run = RunHost(scratch, {"snapshot", MOXBAR_CLAP_PATH, "--scale", "1", "--out", plain});
    ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  }
  PngPicture lit(played);
  PngPicture dark(plain);
  ASSERT_TRUE(lit.Valid());
  ASSERT_TRUE(dark.Valid());
  ASSERT_EQ(lit.Width(), 650);

  // Glows: note n's has its left edge at 119 + 6 (n - 10) and is 6 wide.
  const int y = 56; // halfway down the strip (21..91)
  for (const NoteCont& n : notes)
  {
    if (n.level < 0.3 || n.note < 9.5 || n.note >= 70.5)
      continue;
    const int centre = static_cast<int>(119.0 + 6.0 * (n.note - 10.0)) + 3;
    EXPECT_GT(Brightness(lit.At(centre, y)), Brightness(dark.At(centre, y)) + 30)
        << "no glow at note " << n.note << " (x " << centre << ")";
  }
  int unlitColumns = 0;
  for (int x = 119; x < 485; ++x)
  {
    bool nearANote = false;
    for (const NoteCont& n : notes)
    {
      const double left = 119.0 + 6.0 * (n.note - 10.0);
      nearANote = nearANote || (x >= left - 2.0 && x <= left + 8.0);
    }
    if (nearANote)
      continue;
    ++unlitColumns;
    EXPECT_EQ(lit.At(x, y), dark.At(x, y)) << "a glow at x " << x << " where the engine had no note";
  }
  EXPECT_GT(unlitColumns, 200);

  // The green lamp (181, 211) lit, the red one (110, 211) as dark as in an
  // editor that has heard nothing yet.
  EXPECT_GT(Brightness(lit.At(188, 218)), Brightness(dark.At(188, 218)) + 30);
  EXPECT_EQ(lit.At(117, 218), dark.At(117, 218));
}

TEST(SnapshotInput, AMomentBeyondTheInputFailsWithOneLine)
{
  ScratchDir scratch;
  const std::string wav = scratch / "demo.wav";
  ASSERT_TRUE(WriteDemoInput(wav));
  const std::string out = scratch / "x.png";
  const RunResult run = RunHost(
      scratch, {"snapshot", MOXBAR_CLAP_PATH, "--scale", "1", "--out", out, "--input", wav, "--at", "60"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_TRUE(HasOneLine(run.mErr)) << run.mErr;
  EXPECT_NE(run.mErr.find("beyond the end"), std::string::npos) << run.mErr;
  EXPECT_FALSE(FileExists(out));
}

TEST(EditorFailure, WithoutADisplayFailsWithOneLine)
{
  ScratchDir scratch;
  RunResult run;
  {
    ScopedEnvironment display("DISPLAY", nullptr);
    run = RunHost(scratch, {"editor", MOXBAR_CLAP_PATH});
  }
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_TRUE(HasOneLine(run.mErr)) << run.mErr;
  EXPECT_NE(run.mErr.find("DISPLAY is not set"), std::string::npos) << run.mErr;
}

TEST(EditorFailure, PluginWithoutEditorFailsWithOneLine)
{
  ScratchDir scratch;
  const RunResult run = RunHost(scratch, {"editor", MOXBAR_TEST_GAIN_CLAP});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_TRUE(HasOneLine(run.mErr)) << run.mErr;
  EXPECT_NE(run.mErr.find("no X11 editor"), std::string::npos) << run.mErr;
}

// The editor command as a child process on the test's own X server.
class EditorProcess
{
public:
  // Standard output and error go to outPath, or error to errPath if given.
  // The plug-in is `plugin`, named from `folder` when one is given.
  EditorProcess(const std::string& display, const std::string& outPath, const std::string& errPath = "",
                const std::string& plugin = MOXBAR_CLAP_PATH, const std::string& folder = "")
  {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = errPath.empty() ? -1 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    mPid = fork();
    if (mPid == 0)
    {
      setenv("DISPLAY", display.c_str(), 1);
      if (out >= 0)
      {
        dup2(out, 1);
        dup2(err >= 0 ? err : out, 2);
      }
      if (!folder.empty() && chdir(folder.c_str()) != 0)
        _exit(127);
      execl(MOXBAR_CLAP_HOST_PATH, "clap-host", "editor", plugin.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (out >= 0)
      close(out);
    if (err >= 0)
      close(err);
  }
  ~EditorProcess()
  {
    if (mPid > 0)
    {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  pid_t Pid() const { return mPid; }
  // The exit code once the process ends within the time, else -1.
  int WaitForExit(std::chrono::milliseconds limit)
  {
    const auto deadline = Clock::now() + limit;
    while (mPid > 0 && Clock::now() < deadline)
    {
      int status = 0;
      const pid_t done = waitpid(mPid, &status, WNOHANG);
      if (done == mPid)
      {
        mPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

private:
  pid_t mPid = -1; // the running host, -1 once reaped
};

struct WindowInfo
{
  Window mWindow = 0; // 0 when not found
  int mWidth = 0;
  int mHeight = 0;
  bool mViewable = false;
};

WindowInfo Describe(Display* display, Window window)
{
  WindowInfo info;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes))
    return info;
  info.mWindow = window;
  info.mWidth = attributes.width;
  info.mHeight = attributes.height;
  info.mViewable = attributes.map_state == IsViewable;
  return info;
}

std::vector<Window> Children(Display* display, Window window)
{
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> result;
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
  {
    result.assign(children, children + count);
    XFree(children);
  }
  return result;
}

// The host's top-level window: the child of the root named after the plug-in.
Window FindHostWindow(Display* display)
{
  for (Window window : Children(display, DefaultRootWindow(display)))
  {
    char* name = nullptr;
    const bool named = XFetchName(display, window, &name) && name;
    const bool isHost = named && std::string(name) == "Moxbar";
    if (name)
      XFree(name);
    if (isHost)
      return window;
  }
  return 0;
}

enum class CloseBy
{
  WindowManager, // WM_DELETE_WINDOW client message
  Interrupt,     // SIGINT
};

// A private X server per test, and the test's own connection to it.
class EditorWindowFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (PrivateXServer::FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    ASSERT_NO_THROW(mServer.Start(1280, 1024));
    mDisplay = XOpenDisplay(mServer.DisplayName().c_str());
    ASSERT_NE(mDisplay, nullptr);
    // Asking about a window that has gone is part of the checks.
    mOldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  void TearDown() override
  {
    if (mDisplay)
    {
      XCloseDisplay(mDisplay);
      XSetErrorHandler(mOldHandler);
    }
  }

  // Waits for the host's window with the plug-in's view inside, both
  // viewable, for which `done` holds (30 s at most: a host under sanitizers
  // on a loaded machine can take several to start).
  template <typename Done> void WaitForWindows(WindowInfo& top, WindowInfo& view, Done done)
  {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline)
    {
      if (const Window window = FindHostWindow(mDisplay))
      {
        top = Describe(mDisplay, window);
        const std::vector<Window> children = Children(mDisplay, window);
        if (children.size() == 1)
          view = Describe(mDisplay, children[0]);
        if (top.mViewable && view.mViewable && done(top, view))
          return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void CloseByWindowManager(Window window)
  {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(mDisplay, window, False, NoEventMask, &event);
    XSync(mDisplay, False);
  }

  PrivateXServer mServer;
  Display* mDisplay = nullptr;
  XErrorHandler mOldHandler = nullptr;
};

// How the editor is opened and closed.
struct OpenCase
{
  const char* mName;            // test name suffix
  CloseBy mCloseBy;             // how it ends
  const char* mRememberedScale; // the user's remembered scale, as the editor stores it; null: none
  bool mBareName;               // the module named by its file name, from its folder
  int mWidth;                   // the size it opens at
  int mHeight;
};

// What the case tried, in failure messages and test names.
void PrintTo(const OpenCase& c, std::ostream* os)
{
  *os << c.mName;
}

class EditorWindowTest : public EditorWindowFixture, public ::testing::WithParamInterface<OpenCase>
{
};

class EditorWindowFollowTest : public EditorWindowFixture
{
};

TEST_P(EditorWindowTest, OpensTheViewInItsWindowAndEndsCleanly)
{
  const OpenCase& c = GetParam();
  moxbar_test::ScopedConfigHome config;
  if (c.mRememberedScale)
  {
    std::filesystem::create_directories(std::filesystem::path(config.ScaleFile("Moxbar")).parent_path());
    std::ofstream(config.ScaleFile("Moxbar")) << c.mRememberedScale << "\n";
  }
  ScratchDir scratch;
  const std::string log = scratch / "editor.log";
  const std::filesystem::path module(MOXBAR_CLAP_PATH);
  EditorProcess host(mServer.DisplayName(), log, "",
                     c.mBareName ? module.filename().string() : module.string(),
                     c.mBareName ? module.parent_path().string() : std::string());
  ASSERT_GT(host.Pid(), 0);

  WindowInfo top, view;
  WaitForWindows(top, view,
                 [&](const WindowInfo& t, const WindowInfo& v)
                 { return t.mWidth == c.mWidth && t.mHeight == c.mHeight && v.mWidth == c.mWidth; });
  ASSERT_NE(top.mWindow, 0u) << "no host window; log: " << hosttest::ReadText(log);
  ASSERT_NE(view.mWindow, 0u) << "no editor view inside the host window";
  EXPECT_TRUE(top.mViewable);
  EXPECT_TRUE(view.mViewable);
  EXPECT_EQ(top.mWidth, c.mWidth);
  EXPECT_EQ(top.mHeight, c.mHeight);
  EXPECT_EQ(view.mWidth, c.mWidth);
  EXPECT_EQ(view.mHeight, c.mHeight);
  // The window tells a window manager it cannot be resized by hand.
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(mDisplay, top.mWindow, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, c.mWidth);
  EXPECT_EQ(hints.max_height, c.mHeight);

  if (c.mCloseBy == CloseBy::WindowManager)
  {
    // The host must have asked for the message, as a window manager checks.
    const Atom deleteWindow = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    Atom* asked = nullptr;
    int count = 0;
    bool askedForDelete = false;
    if (XGetWMProtocols(mDisplay, top.mWindow, &asked, &count))
    {
      for (int i = 0; i < count; ++i)
        askedForDelete = askedForDelete || asked[i] == deleteWindow;
      XFree(asked);
    }
    EXPECT_TRUE(askedForDelete);
    CloseByWindowManager(top.mWindow);
  }
  else
  {
    kill(host.Pid(), SIGINT);
  }

  EXPECT_EQ(host.WaitForExit(std::chrono::seconds(20)), 0) << hosttest::ReadText(log);
  // Both windows are gone: the plug-in destroyed its view, the host its window.
  EXPECT_EQ(FindHostWindow(mDisplay), 0u);
  EXPECT_EQ(Describe(mDisplay, view.mWindow).mWindow, 0u);
  // The size it opened at, and nothing else to say (the editor found its
  // resources beside the module).
  EXPECT_EQ(hosttest::ReadText(log).rfind("Moxbar: editor open (" + std::to_string(c.mWidth) + " x " +
                                              std::to_string(c.mHeight) + "); ",
                                          0),
            0u)
      << hosttest::ReadText(log);
  EXPECT_TRUE(HasOneLine(hosttest::ReadText(log))) << hosttest::ReadText(log);
}

INSTANTIATE_TEST_SUITE_P(
    CloseBy, EditorWindowTest,
    ::testing::Values(
        OpenCase{"WindowManager", CloseBy::WindowManager, nullptr, false, 650, 250},
        OpenCase{"Interrupt", CloseBy::Interrupt, nullptr, false, 650, 250},
        OpenCase{"InterruptAtARememberedScale2", CloseBy::Interrupt, "2.0000", false, 1300, 500},
        OpenCase{"WindowManagerNamedByItsFileName", CloseBy::WindowManager, nullptr, true, 650, 250}),
    [](const ::testing::TestParamInfo<OpenCase>& param) { return std::string(param.param.mName); });

// The editor resizes itself through its corner grip and asks the host: the
// host's window must follow, and the view must end at the size it asked for.
TEST_F(EditorWindowFollowTest, WindowFollowsTheEditorsOwnResize)
{
  ScratchDir scratch;
  const std::string log = scratch / "editor.log";
  EditorProcess host(mServer.DisplayName(), log);
  ASSERT_GT(host.Pid(), 0);
  WindowInfo top, view;
  WaitForWindows(top, view, [](const WindowInfo&, const WindowInfo&) { return true; });
  ASSERT_NE(view.mWindow, 0u) << hosttest::ReadText(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(200)); // first frames drawn

  // The host's window sits at the root's origin (no window manager), so
  // view pixels are root pixels. Press on the grip, drag outwards in steps
  // to about scale 1.62, release: the grip snaps the editor to scale 1.5.
  auto moveTo = [&](int x, int y)
  {
    XTestFakeMotionEvent(mDisplay, -1, x, y, CurrentTime);
    XSync(mDisplay, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  moveTo(630, 230);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XSync(mDisplay, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  const int steps = 6;
  for (int i = 1; i <= steps; ++i)
    moveTo(630 + (1021 - 630) * i / steps, 230 + (373 - 230) * i / steps);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XSync(mDisplay, False);

  WaitForWindows(top, view,
                 [](const WindowInfo& t, const WindowInfo& v)
                 { return t.mWidth == 975 && t.mHeight == 375 && v.mWidth == 975 && v.mHeight == 375; });
  EXPECT_EQ(top.mWidth, 975);
  EXPECT_EQ(top.mHeight, 375);
  EXPECT_EQ(view.mWidth, 975);
  EXPECT_EQ(view.mHeight, 375);
  // The size hints follow too: the window still cannot be resized by hand.
  XSizeHints hints = {};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(mDisplay, top.mWindow, &hints, &supplied));
  EXPECT_EQ(hints.min_width, 975);
  EXPECT_EQ(hints.max_height, 375);

  CloseByWindowManager(top.mWindow);
  EXPECT_EQ(host.WaitForExit(std::chrono::seconds(20)), 0) << hosttest::ReadText(log);
}

// The editor's view shrinks first (a grip drag inwards) and the host's
// window follows when the host next looks at the request: in between, the
// part of the window the view has left keeps the picture it had, not the
// window's black.
TEST_F(EditorWindowFollowTest, AShrinkingViewLeavesItsPictureUntilTheWindowFollows)
{
  moxbar_test::ScopedConfigHome config;
  ScopedEnvironment display("DISPLAY", mServer.DisplayName().c_str());
  ClapModule module;
  module.Init(MOXBAR_CLAP_PATH);
  PluginInstance plugin(module, "");
  ASSERT_TRUE(plugin.Activate(48000.0, 1, 4096));
  std::optional<EditorWindow> window;
  window.emplace(plugin);
  window->Open("Moxbar");
  window->Serve(std::chrono::milliseconds(300), 6, std::chrono::seconds(5));
  const Window top = FindHostWindow(mDisplay);
  ASSERT_NE(top, 0u);
  const std::vector<Window> children = Children(mDisplay, top);
  ASSERT_EQ(children.size(), 1u);
  const Window view = children[0];

  auto pixelAt = [&](int x, int y)
  {
    XImage* shot = XGetImage(mDisplay, top, x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = shot ? XGetPixel(shot, 0, 0) & 0xFFFFFF : 0;
    if (shot)
      XDestroyImage(shot);
    return pixel;
  };
  // Only the plug-in is served: the host's window keeps its size.
  auto servePlugin = [&](int ms)
  {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline)
      plugin.Host().PumpMainThread(std::chrono::milliseconds(5));
  };
  // Panel right of where the shrunk view ends (the window sits at the
  // root's origin, so window pixels are root pixels).
  const unsigned long panel = pixelAt(600, 125);
  ASSERT_NE(panel, 0u) << "the panel is black there: the check would prove nothing";

  XTestFakeMotionEvent(mDisplay, -1, 630, 230, CurrentTime);
  XSync(mDisplay, False);
  servePlugin(100);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XSync(mDisplay, False);
  servePlugin(150);
  XTestFakeMotionEvent(mDisplay, -1, 500, 180, CurrentTime); // scale about 0.79
  XSync(mDisplay, False);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline && Describe(mDisplay, view).mWidth >= 600)
    servePlugin(5);
  ASSERT_LT(Describe(mDisplay, view).mWidth, 600);
  ASSERT_EQ(Describe(mDisplay, top).mWidth, 650);
  EXPECT_EQ(pixelAt(600, 125), panel);

  // The window follows; the release snaps the editor back to 650 x 250.
  // Served until it shows (20 s at most), however slowly a loaded machine
  // runs the host.
  auto serveUntil = [&](auto shown)
  {
    for (const auto until = Clock::now() + std::chrono::seconds(20); !shown() && Clock::now() < until;)
      window->Serve(std::chrono::milliseconds(10), 0, std::chrono::milliseconds(10));
  };
  serveUntil([&] { return Describe(mDisplay, top).mWidth == Describe(mDisplay, view).mWidth; });
  EXPECT_EQ(Describe(mDisplay, top).mWidth, Describe(mDisplay, view).mWidth);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XSync(mDisplay, False);
  serveUntil([&] { return Describe(mDisplay, top).mWidth == 650 && Describe(mDisplay, view).mWidth == 650; });
  EXPECT_EQ(Describe(mDisplay, top).mWidth, 650);
  EXPECT_EQ(Describe(mDisplay, view).mWidth, 650);
  window.reset();
  plugin.Deactivate();
}

// The X server goes away under a running editor: the host reports it in
// one line of its own (not Xlib's "connection broken" and exit), closes the
// plug-in's editor, deactivates and destroys the plug-in, and exits with 1.
enum class WhileServerDies
{
  Idle,         // the editor just sits there
  DraggingGrip, // a scale drag on the corner grip is under way
  JustOpened,   // right after the windows appeared
};

const char* WhileServerDiesName(WhileServerDies when)
{
  switch (when)
  {
  case WhileServerDies::Idle:
    return "Idle";
  case WhileServerDies::DraggingGrip:
    return "DraggingGrip";
  case WhileServerDies::JustOpened:
    break;
  }
  return "JustOpened";
}

// What the case tried, in failure messages and test names.
void PrintTo(WhileServerDies c, std::ostream* os)
{
  *os << WhileServerDiesName(c);
}

class EditorServerLossTest : public EditorWindowFixture, public ::testing::WithParamInterface<WhileServerDies>
{
};

TEST_P(EditorServerLossTest, ReportsItInOneLineAndClosesThePlugInInOrder)
{
  ScratchDir scratch;
  const std::string out = scratch / "editor.out";
  const std::string err = scratch / "editor.err";
  EditorProcess host(mServer.DisplayName(), out, err);
  ASSERT_GT(host.Pid(), 0);
  WindowInfo top, view;
  WaitForWindows(top, view, [](const WindowInfo&, const WindowInfo&) { return true; });
  ASSERT_NE(view.mWindow, 0u) << hosttest::ReadText(err);
  if (GetParam() == WhileServerDies::Idle)
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (GetParam() == WhileServerDies::DraggingGrip)
  {
    XTestFakeMotionEvent(mDisplay, -1, 630, 230, CurrentTime);
    XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
    XTestFakeMotionEvent(mDisplay, -1, 700, 260, CurrentTime);
    XSync(mDisplay, False);
    // Under way once the editor has grown with the drag.
    WaitForWindows(top, view, [](const WindowInfo&, const WindowInfo& v) { return v.mWidth > 650; });
    ASSERT_GT(view.mWidth, 650) << "the drag did not take: " << hosttest::ReadText(err);
  }
  // The test's own connection goes first: it would break too.
  XCloseDisplay(mDisplay);
  mDisplay = nullptr;
  const std::string display = mServer.DisplayName();
  hosttest::HeldDisplayNumber held(mServer.Pid(), display);
  mServer.Stop();
  held.ServerEnded();

  // A loaded machine under sanitizers can take a few seconds; a host that
  // is still there after that is stuck, and its threads' stacks say where.
  const pid_t pid = host.Pid();
  const int status = host.WaitForExit(std::chrono::seconds(20));
  EXPECT_EQ(status, 1) << hosttest::ReadText(err)
                       << (status == -1 ? "\nstacks of the host:\n" + moxbar_test::ThreadStacksOf(pid)
                                        : std::string());
  const std::string errors = hosttest::ReadText(err);
  EXPECT_TRUE(HasOneLine(errors)) << errors;
  EXPECT_EQ(errors.rfind("clap-host: error: the X server of display '" + display + "' went away", 0), 0u)
      << errors;
  // Right after the windows appear the host may still be inside the
  // plug-in's opening calls, so the open line may not have come yet; it is
  // then the only thing missing.
  const std::string said = hosttest::ReadText(out);
  if (GetParam() == WhileServerDies::JustOpened && said.empty())
    return;
  EXPECT_NE(said.find("editor open (650 x 250)"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(While, EditorServerLossTest,
                         ::testing::Values(WhileServerDies::Idle, WhileServerDies::DraggingGrip,
                                           WhileServerDies::JustOpened),
                         [](const ::testing::TestParamInfo<WhileServerDies>& param)
                         { return std::string(WhileServerDiesName(param.param)); });

// An Xvfb as a user starts one (it resets when its last client leaves,
// which the host's private server never does). Its process is the test's
// to signal; its output goes to a file of the test's.
class UserXServer
{
public:
  explicit UserXServer(const ScratchDir& scratch)
  {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return;
    const std::string log = scratch / "xvfb.log";
    const int output = open(log.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string fdText = std::to_string(fds[1]);
    const std::string xvfb = PrivateXServer::FindXvfb();
    mPid = fork();
    if (mPid == 0)
    {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(output, 0);
      dup2(output, 1);
      dup2(output, 2);
      fcntl(fds[1], F_SETFD, 0);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (output >= 0)
      close(output);
    std::string number;
    char c = 0;
    pollfd readable = {fds[0], POLLIN, 0};
    // Until the number is written or the server ends (30 s at most).
    while (poll(&readable, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (c == '\n' && !number.empty())
      mNumber = number;
  }
  ~UserXServer() { Stop(SIGTERM); }
  UserXServer(const UserXServer&) = delete;
  UserXServer& operator=(const UserXServer&) = delete;

  bool Up() const { return mPid > 0 && !mNumber.empty(); }
  pid_t Pid() const { return mPid; }
  std::string DisplayName() const { return ":" + mNumber; }
  // Sends `signal` and waits for the server to end. One killed outright
  // leaves its socket and lock file behind; they go too.
  void Stop(int signal)
  {
    if (mPid <= 0)
      return;
    kill(mPid, signal);
    waitpid(mPid, nullptr, 0);
    mPid = -1;
    if (signal == SIGKILL && !mNumber.empty())
    {
      std::error_code ignored;
      std::filesystem::remove("/tmp/.X11-unix/X" + mNumber, ignored);
      std::filesystem::remove("/tmp/.X" + mNumber + "-lock", ignored);
    }
  }

private:
  pid_t mPid = -1;     // the server, -1 once ended
  std::string mNumber; // its display number, empty when it did not come up
};

// How the host's X connection ends under a running editor.
enum class ConnectionEnd
{
  ServerTerminated,          // SIGTERM to the X server, as when a session ends
  ServerEndsAfterThePlugIns, // the server closes the plug-in's connection,
                             // stops answering and dies: the plug-in reports
                             // its view lost before the host's own connection
                             // breaks, as a SIGTERM can have it
  HostWindowKilled,          // another client kills the host's window (xkill)
  ViewKilled,                // another client kills the plug-in's view (xkill)
};

struct ConnectionEndCase
{
  const char* mName;   // test name suffix
  ConnectionEnd mEnd;  // what happens
  int mExitCode;       // the host's exit status
  const char* mErrors; // all of standard error, with {display}
};

// What the case tried, in failure messages and test names.
void PrintTo(const ConnectionEndCase& c, std::ostream* os)
{
  *os << c.mName;
}

class EditorConnectionEndTest : public EditorWindowFixture,
                                public ::testing::WithParamInterface<ConnectionEndCase>
{
protected:
  // The case starts a server of its own.
  void SetUp() override
  {
    if (PrivateXServer::FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  }
};

// The host reports what happened to its own connection: a server that went
// away, or a window killed on a server that still runs, each in one line
// and exit 1; a killed view of the plug-in's is the plug-in's to report, and
// the host ends as on a close.
TEST_P(EditorConnectionEndTest, SaysWhatEndedItsConnection)
{
  const ConnectionEndCase& c = GetParam();
  ScratchDir scratch;
  UserXServer server(scratch);
  ASSERT_TRUE(server.Up()) << hosttest::ReadText(scratch / "xvfb.log");
  const std::string out = scratch / "editor.out";
  const std::string err = scratch / "editor.err";
  EditorProcess host(server.DisplayName(), out, err);
  ASSERT_GT(host.Pid(), 0);
  mDisplay = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(mDisplay, nullptr);
  WindowInfo top, view;
  WaitForWindows(top, view, [](const WindowInfo&, const WindowInfo&) { return true; });
  ASSERT_NE(view.mWindow, 0u) << hosttest::ReadText(err);
  // As a user would: a moment after the editor shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A server the case ends keeps its display number to itself meanwhile.
  std::optional<hosttest::HeldDisplayNumber> held;
  switch (c.mEnd)
  {
  case ConnectionEnd::ServerTerminated:
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    held.emplace(server.Pid(), server.DisplayName());
    server.Stop(SIGTERM);
    held->ServerEnded();
    break;
  case ConnectionEnd::ServerEndsAfterThePlugIns:
    // The host waits while the server closes the plug-in's connection and
    // stops; it then hears of the view first, from a server that no longer
    // answers and is gone a moment later.
    kill(host.Pid(), SIGSTOP);
    XKillClient(mDisplay, view.mWindow);
    XSync(mDisplay, False);
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    kill(server.Pid(), SIGSTOP);
    kill(host.Pid(), SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.emplace(server.Pid(), server.DisplayName());
    server.Stop(SIGKILL);
    held->ServerEnded();
    break;
  case ConnectionEnd::HostWindowKilled:
  case ConnectionEnd::ViewKilled:
    XKillClient(mDisplay, c.mEnd == ConnectionEnd::HostWindowKilled ? top.mWindow : view.mWindow);
    XSync(mDisplay, False);
    break;
  }

  const pid_t pid = host.Pid();
  const int status = host.WaitForExit(std::chrono::seconds(20));
  std::string expected = c.mErrors;
  if (const size_t at = expected.find("{display}"); at != std::string::npos)
    expected.replace(at, std::strlen("{display}"), server.DisplayName());
  EXPECT_EQ(status, c.mExitCode) << (status == -1 ? "stacks of the host:\n" + moxbar_test::ThreadStacksOf(pid)
                                                  : std::string());
  EXPECT_EQ(hosttest::ReadText(err), expected);
  EXPECT_NE(hosttest::ReadText(out).find("editor open (650 x 250)"), std::string::npos);
  // Before the server goes.
  if (mDisplay)
    XCloseDisplay(mDisplay);
  mDisplay = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    By, EditorConnectionEndTest,
    ::testing::Values(ConnectionEndCase{"ServerTerminated", ConnectionEnd::ServerTerminated, 1,
                                        "clap-host: error: the X server of display '{display}' went away; "
                                        "editor closed\n"},
                      ConnectionEndCase{"ServerEndingAfterThePlugInsConnection",
                                        ConnectionEnd::ServerEndsAfterThePlugIns, 1,
                                        "clap-host: error: the X server of display '{display}' went away; "
                                        "editor closed\n"},
                      ConnectionEndCase{"HostWindowKilled", ConnectionEnd::HostWindowKilled, 1,
                                        "clap-host: error: the editor's window was killed (the X server of "
                                        "display '{display}' closed the host's connection, as xkill does); "
                                        "editor closed\n"},
                      ConnectionEndCase{"ViewKilled", ConnectionEnd::ViewKilled, 0, ""}),
    [](const ::testing::TestParamInfo<ConnectionEndCase>& param) { return std::string(param.param.mName); });

// The X server dies inside a call of the host's into the plug-in's editor:
// a test plug-in ends it there and fails the call. The host tells the
// server's loss from a refusal of the plug-in's, says it in the line it
// says when the server goes while the editor runs, and closes the plug-in
// in order. A server that dies just as the host writes to it (the host's
// connection then refuses the write: EPIPE, and SIGPIPE where not kept
// off) must not end the host either.
struct DeathInACallCase
{
  const char* mName;  // test name suffix
  const char* mCall;  // the gui call the server dies in
  const char* mDeath; // how: at-once, or as-the-host-writes (TestEditorPlugin.cpp)
  const char* mCalls; // every call the plug-in gets, in order
};

// What the case tried, in failure messages and test names.
void PrintTo(const DeathInACallCase& c, std::ostream* os)
{
  *os << c.mName;
}

class EditorServerDeathInACallTest : public EditorWindowFixture,
                                     public ::testing::WithParamInterface<DeathInACallCase>
{
protected:
  // The case starts a server of its own.
  void SetUp() override
  {
    if (PrivateXServer::FindXvfb().empty())
      GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  }
};

TEST_P(EditorServerDeathInACallTest, SaysTheServerWentAwayAndClosesThePlugInInOrder)
{
  const DeathInACallCase& c = GetParam();
  ScratchDir scratch;
  UserXServer server(scratch);
  ASSERT_TRUE(server.Up()) << hosttest::ReadText(scratch / "xvfb.log");
  const std::string out = scratch / "editor.out";
  const std::string err = scratch / "editor.err";
  const std::string calls = scratch / "calls.txt";
  int status = -1;
  {
    ScopedEnvironment failsIn("MOXBAR_TEST_EDITOR_FAILS_IN", c.mCall);
    ScopedEnvironment serverPid("MOXBAR_TEST_EDITOR_SERVER", std::to_string(server.Pid()).c_str());
    ScopedEnvironment death("MOXBAR_TEST_EDITOR_DEATH", c.mDeath);
    ScopedEnvironment record("MOXBAR_TEST_EDITOR_CALLS", calls.c_str());
    EditorProcess host(server.DisplayName(), out, err, MOXBAR_TEST_EDITOR_CLAP);
    ASSERT_GT(host.Pid(), 0);
    const pid_t pid = host.Pid();
    status = host.WaitForExit(std::chrono::seconds(20));
    EXPECT_EQ(status, 1) << hosttest::ReadText(err) << "(-1: killed by a signal, or stuck)\n"
                         << (status == -1 ? moxbar_test::ThreadStacksOf(pid) : std::string());
  }
  // Also a server the plug-in stopped.
  server.Stop(SIGKILL);
  EXPECT_EQ(hosttest::ReadText(err), "clap-host: error: the X server of display '" + server.DisplayName() +
                                         "' went away; editor closed\n");
  EXPECT_EQ(hosttest::ReadText(out), "") << "said the editor was open";
  EXPECT_EQ(hosttest::ReadText(calls), c.mCalls);
}

INSTANTIATE_TEST_SUITE_P(
    Inside, EditorServerDeathInACallTest,
    ::testing::Values(
        DeathInACallCase{"Create", "create", "at-once", "activate\ncreate\ndeactivate\ndestroy\n"},
        DeathInACallCase{"GetSize", "get_size", "at-once",
                         "activate\ncreate\nset_scale\nget_size\ngui_destroy\ndeactivate\ndestroy\n"},
        DeathInACallCase{
            "SetParent", "set_parent", "at-once",
            "activate\ncreate\nset_scale\nget_size\nset_parent\ngui_destroy\ndeactivate\ndestroy\n"},
        DeathInACallCase{"Show", "show", "at-once",
                         "activate\ncreate\nset_scale\nget_size\nset_parent\nshow\ngui_destroy\ndeactivate\n"
                         "destroy\n"},
        DeathInACallCase{
            "SetParentAsTheHostWrites", "set_parent", "as-the-host-writes",
            "activate\ncreate\nset_scale\nget_size\nset_parent\ngui_destroy\ndeactivate\ndestroy\n"},
        DeathInACallCase{"ShowAsTheHostWrites", "show", "as-the-host-writes",
                         "activate\ncreate\nset_scale\nget_size\nset_parent\nshow\ngui_destroy\ndeactivate\n"
                         "destroy\n"}),
    [](const ::testing::TestParamInfo<DeathInACallCase>& param) { return std::string(param.param.mName); });

// An editor left alone: the host's loop sleeps until its X connection, a
// plug-in fd or the next timer wakes it, and serves every timer of the
// plug-in (the editor's redraw, the framework's idle) at its rate.
class EditorIdleTest : public EditorWindowFixture
{
};

// What the calling thread has had of the machine so far.
struct ThreadTimes
{
  double mCpu = 0;             // seconds on a CPU
  double mWaitingForACpu = 0;  // seconds runnable but kept off every CPU (load)
  long mVoluntarySwitches = 0; // times it gave up its CPU to wait
};

ThreadTimes CallingThreadTimes()
{
  ThreadTimes times;
  // Nanoseconds on a CPU, then waiting on a run queue, then time slices.
  std::ifstream schedstat("/proc/thread-self/schedstat");
  double running = 0, waiting = 0;
  if (schedstat >> running >> waiting)
  {
    times.mCpu = 1e-9 * running;
    times.mWaitingForACpu = 1e-9 * waiting;
  }
  rusage usage = {};
  if (getrusage(RUSAGE_THREAD, &usage) == 0)
    times.mVoluntarySwitches = usage.ru_nvcsw;
  return times;
}

TEST_F(EditorIdleTest, LoopSleepsBetweenTimersAndServesEachAtItsRate)
{
  ScopedEnvironment display("DISPLAY", mServer.DisplayName().c_str());
  ClapModule module;
  module.Init(MOXBAR_CLAP_PATH);
  PluginInstance plugin(module, "");
  ASSERT_TRUE(plugin.Activate(48000.0, 1, 4096));
  std::optional<EditorWindow> window;
  window.emplace(plugin);
  window->Open("Moxbar");
  // The first frames and their Expose; from then on nothing happens.
  window->Serve(std::chrono::milliseconds(300), 6, std::chrono::seconds(5));

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::thread stopper(
      [&]
      {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(write(stop[1], "x", 1), 1);
      });
  const std::vector<ClapHost::TimerRecord> before = plugin.Host().TimerRecords();
  const uint64_t wakeupsBefore = plugin.Host().Wakeups();
  const ThreadTimes timesBefore = CallingThreadTimes();
  const auto start = Clock::now();
  const EditorWindow::EndReason end = window->Run(stop[0]);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const ThreadTimes timesAfter = CallingThreadTimes();
  const uint64_t wakeups = plugin.Host().Wakeups() - wakeupsBefore;
  const std::vector<ClapHost::TimerRecord> after = plugin.Host().TimerRecords();
  stopper.join();
  window.reset();
  plugin.Deactivate();
  for (int fd : stop)
    close(fd);

  EXPECT_EQ(end, EditorWindow::EndReason::Interrupted);
  // The editor's 18 fps redraw among them.
  EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                          [](const ClapHost::TimerRecord& timer)
                          { return timer.mPeriod == std::chrono::milliseconds(1000 / 18); }));
  // The time the loop could not have been waiting for a deadline: kept off
  // the CPUs by a loaded machine, or at work. A timer whose wake-up comes a
  // period late or more skips the deadlines it missed.
  const double heldUp =
      (timesAfter.mWaitingForACpu - timesBefore.mWaitingForACpu) + (timesAfter.mCpu - timesBefore.mCpu);
  uint64_t fires = 0;
  for (const ClapHost::TimerRecord& timer : after)
  {
    const auto was = std::find_if(before.begin(), before.end(),
                                  [&](const ClapHost::TimerRecord& old) { return old.mId == timer.mId; });
    ASSERT_NE(was, before.end()) << "timer " << timer.mId << " appeared while idle";
    const double period = 1e-3 * static_cast<double>(timer.mPeriod.count());
    const uint64_t fired = timer.mFires - was->mFires;
    fires += fired;
    // Never before it is due (the first may have been due just before the
    // run), and every deadline served while the loop could run.
    EXPECT_LE(static_cast<double>(fired), seconds / period + 2.0)
        << "timer of " << timer.mPeriod.count() << " ms";
    EXPECT_GE(static_cast<double>(fired), 0.85 * (seconds - heldUp) / period)
        << "timer of " << timer.mPeriod.count() << " ms; " << heldUp << " s of " << seconds << " s held up";
  }
  // It sleeps between timers: a wake-up for each deadline (two that fall
  // together share one), a few for the X connection and the stop. A loop
  // that polls every millisecond or spins until a timer is due wakes
  // thousands of times, and one that sleeps elsewhere gives up its CPU as
  // often.
  const long switches = timesAfter.mVoluntarySwitches - timesBefore.mVoluntarySwitches;
  EXPECT_LE(wakeups, fires + 10) << fires << " timer fires";
  EXPECT_LE(switches, static_cast<long>(fires) + 10) << fires << " timer fires";
}

// ---------------------------------------------------------------------------
// The host record's side of an editor: resize requests and the host's own fds.

TEST(EditorHostRecord, ResizeRequestsAreTakenOnceNewestFirst)
{
  ClapHost host;
  const auto* gui =
      static_cast<const clap_host_gui_t*>(host.Record()->get_extension(host.Record(), CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  uint32_t width = 0, height = 0;
  EXPECT_FALSE(host.TakeResizeRequest(width, height));
  EXPECT_TRUE(gui->request_resize(host.Record(), 812, 312));
  EXPECT_TRUE(gui->request_resize(host.Record(), 975, 375));
  ASSERT_TRUE(host.TakeResizeRequest(width, height));
  EXPECT_EQ(width, 975u);
  EXPECT_EQ(height, 375u);
  EXPECT_FALSE(host.TakeResizeRequest(width, height));
  // A window cannot have no size.
  EXPECT_FALSE(gui->request_resize(host.Record(), 0, 375));
  EXPECT_FALSE(host.TakeResizeRequest(width, height));
}

TEST(EditorHostRecord, ClosedGuiIsReported)
{
  ClapHost host;
  const auto* gui =
      static_cast<const clap_host_gui_t*>(host.Record()->get_extension(host.Record(), CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  EXPECT_FALSE(host.GuiClosed());
  gui->closed(host.Record(), true);
  EXPECT_TRUE(host.GuiClosed());
}

TEST(EditorHostRecord, PumpReportsTheHostsOwnReadyFds)
{
  ClapHost host;
  int idle[2], ready[2];
  ASSERT_EQ(pipe(idle), 0);
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(write(ready[1], "x", 1), 1);
  std::vector<pollfd> fds = {{idle[0], POLLIN, POLLIN}, {ready[0], POLLIN, 0}};
  const auto start = Clock::now();
  host.PumpMainThread(std::chrono::milliseconds(2000), &fds);
  // A ready host fd ends the wait at once.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(fds[0].revents, 0); // stale revents are cleared
  EXPECT_TRUE(fds[1].revents & POLLIN);
  for (int fd : {idle[0], idle[1], ready[0], ready[1]})
    close(fd);
}

// A plug-in record with timer support alone, counting its timer calls.
struct TimedPlugin
{
  clap_plugin_t mPlugin = {};
  clap_plugin_timer_support_t mTimerSupport = {};
  uint64_t mCalls = 0; // on_timer calls

  TimedPlugin()
  {
    mPlugin.plugin_data = this;
    mPlugin.get_extension = [](const clap_plugin_t* plugin, const char* id) -> const void*
    {
      auto* self = static_cast<TimedPlugin*>(plugin->plugin_data);
      return std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &self->mTimerSupport : nullptr;
    };
    mTimerSupport.on_timer = [](const clap_plugin_t* plugin, clap_id)
    { ++static_cast<TimedPlugin*>(plugin->plugin_data)->mCalls; };
  }
};

TEST(EditorHostRecord, PumpWaitsForTheDueTimerAndFiresItOnEveryWakeUp)
{
  ClapHost host;
  TimedPlugin plugin;
  host.AttachPlugin(&plugin.mPlugin);
  const auto* timers = static_cast<const clap_host_timer_support_t*>(
      host.Record()->get_extension(host.Record(), CLAP_EXT_TIMER_SUPPORT));
  ASSERT_NE(timers, nullptr);
  // Timed from before the registration, where the timer's beat starts.
  const auto start = Clock::now();
  clap_id id = CLAP_INVALID_ID;
  ASSERT_TRUE(timers->register_timer(host.Record(), 7, &id));
  // A wait that ends a fraction of a millisecond early finds nothing due,
  // and the pump is called again and again until the timer is (twice as
  // many pumps as fires at most, to end a test that sees it).
  int pumps = 0;
  while (plugin.mCalls < 12 && pumps < 24)
  {
    host.PumpMainThread(std::chrono::milliseconds(1000));
    ++pumps;
  }
  EXPECT_EQ(plugin.mCalls, 12u);
  EXPECT_EQ(pumps, 12);
  // Never before it is due: 12 periods at least.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(12 * 7 - 1));
}

} // namespace
