// The editor remembers its user's display scale: Moxbar's editor, drawn
// headless and opened through the wrapper's GUI calls, takes the stored
// scale on a first opening that neither the instance nor the host sized,
// and a grip drag stores the scale it snaps to. Every test works in a
// temporary config folder.
#include "MoxbarTestRig.h"
#include "igraphics/IGraphics.h"
#include "support/FileText.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseInfo;
using iplug::igraphics::IMouseMod;
using moxbar_test::ReadFileText;
using moxbar_test::ScopedConfigHome;

namespace
{

class EditorScaleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_FALSE(mConfig.Path().empty());
    mPlug = std::make_unique<moxbar_test::TestMoxbar>();
    // The product's layout on a context without a window.
    moxbar_test::TestMoxbar& plug = *mPlug;
    plug.mMakeGraphicsFunc = [&plug]() { return new IGraphics(plug, kEditorWidth, kEditorHeight, 18, 1.f); };
    ASSERT_TRUE(plug.guiCreate(CLAP_WINDOW_API_X11, false));
  }

  void TearDown() override
  {
    if (mPlug)
      mPlug->guiDestroy();
  }

  void Store(const std::string& text)
  {
    const std::string path = mConfig.ScaleFile("Moxbar");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  void Open()
  {
    clap_window_t window = {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 1;
    ASSERT_TRUE(mPlug->guiSetParent(&window));
    ASSERT_NE(mPlug->GetUI(), nullptr);
  }

  void Close()
  {
    mPlug->guiDestroy();
    ASSERT_TRUE(mPlug->guiCreate(CLAP_WINDOW_API_X11, false));
  }

  // The editor's size as the host sees it, and as its view is drawn.
  void ExpectSize(uint32_t width, uint32_t height)
  {
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(mPlug->guiGetSize(&w, &h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    IGraphics* g = mPlug->GetUI();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->WindowWidth(), static_cast<int>(width));
    EXPECT_EQ(g->WindowHeight(), static_cast<int>(height));
    EXPECT_EQ(g->Width(), kEditorWidth); // only the draw scale changes
    EXPECT_EQ(g->Height(), kEditorHeight);
  }

  static std::vector<IMouseInfo> Point(float x, float y, bool shift = false)
  {
    IMouseInfo p;
    p.x = x;
    p.y = y;
    p.dX = 1.f;
    p.dY = 1.f;
    p.ms = IMouseMod(true, false, shift);
    return {p};
  }

  // Presses the corner grip, drags to `scale` and releases there.
  void DragGripTo(float scale, bool shift = false)
  {
    IGraphics* g = mPlug->GetUI();
    const float d = g->GetDrawScale();
    const float x = kEditorWidth - 10.f / d, y = kEditorHeight - 10.f / d; // inside the grip at any scale
    g->OnMouseDown(Point(x, y));
    ASSERT_TRUE(g->mDragResizing) << "the press missed the grip";
    g->OnMouseDrag(Point(x * scale / d, y * scale / d, shift));
    const float now = g->GetDrawScale();
    g->OnMouseUp(Point(x * now / d, y * now / d, shift));
  }

  ScopedConfigHome mConfig;
  std::unique_ptr<moxbar_test::TestMoxbar> mPlug;
};

TEST_F(EditorScaleTest, AFirstOpeningTakesTheStoredScale)
{
  Store("1.5\n");
  Open();
  EXPECT_FLOAT_EQ(mPlug->GetUI()->GetDrawScale(), 1.5f);
  ExpectSize(975, 375);
}

struct StoredCase
{
  const char* text; // the file's content
  float scale;      // the draw scale of the first opening
};

// What the case tried, in failure messages and test names.
void PrintTo(const StoredCase& c, std::ostream* os)
{
  *os << ::testing::PrintToString(c.text ? std::string(c.text) : std::string("null"));
}

class EditorStoredScaleTest : public EditorScaleTest, public ::testing::WithParamInterface<StoredCase>
{
};

// Clamped to the grip's range; a bad file changes nothing and stays as it is.
TEST_P(EditorStoredScaleTest, OpensAtTheStoredScaleInTheGripsRange)
{
  Store(GetParam().text);
  Open();
  EXPECT_FLOAT_EQ(mPlug->GetUI()->GetDrawScale(), GetParam().scale);
  EXPECT_EQ(ReadFileText(mConfig.ScaleFile("Moxbar")), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Files, EditorStoredScaleTest,
                         ::testing::Values(StoredCase{"1.2500\n", 1.25f}, StoredCase{"3.5\n", 2.f},
                                           StoredCase{"0.6\n", 1.f}, StoredCase{"abc\n", 1.f},
                                           StoredCase{"-1.5\n", 1.f}, StoredCase{"", 1.f},
                                           StoredCase{"1.5 px\n", 1.f}));

TEST_F(EditorScaleTest, NoFileOpensAtOneAndCreatesNothing)
{
  Open();
  ExpectSize(650, 250);
  EXPECT_FALSE(std::filesystem::exists(mConfig.Path() + "/Pellquist Audio"));
}

TEST_F(EditorScaleTest, AHostSizeWinsOverTheFile)
{
  Store("1.5\n");
  ASSERT_TRUE(mPlug->guiSetSize(812, 312)); // before the window exists
  Open();
  ExpectSize(812, 312);
  EXPECT_EQ(ReadFileText(mConfig.ScaleFile("Moxbar")), "1.5\n"); // the host's size is not the user's choice
}

TEST_F(EditorScaleTest, TheScaleKeptByTheInstanceWinsOverTheFile)
{
  Open();
  ExpectSize(650, 250);
  Close();
  Store("1.75\n"); // another instance's choice, made meanwhile
  Open();
  ExpectSize(650, 250);
}

TEST_F(EditorScaleTest, AGripDragStoresTheScaleItSnapsTo)
{
  Open();
  DragGripTo(1.72f);
  EXPECT_FLOAT_EQ(mPlug->GetUI()->GetDrawScale(), 1.75f);
  EXPECT_EQ(ReadFileText(mConfig.ScaleFile("Moxbar")), "1.7500\n");

  // A new instance opens there.
  mPlug->guiDestroy();
  mPlug.reset();
  SetUp();
  Open();
  ExpectSize(1137, 437);
}

TEST_F(EditorScaleTest, APressWithoutMovingStoresNothing)
{
  Open();
  IGraphics* g = mPlug->GetUI();
  g->OnMouseDown(Point(645.f, 245.f));
  ASSERT_TRUE(g->mDragResizing);
  g->OnMouseUp(Point(645.f, 245.f));
  EXPECT_FALSE(std::filesystem::exists(mConfig.ScaleFile("Moxbar")));
}

TEST_F(EditorScaleTest, ADoubleClickBackToOneIsStoredToo)
{
  Store("1.5\n");
  Open();
  IGraphics* g = mPlug->GetUI();
  g->OnMouseDblClick(645.f, 245.f, IMouseMod(true));
  ExpectSize(650, 250);
  EXPECT_EQ(ReadFileText(mConfig.ScaleFile("Moxbar")), "1.0000\n");
}

} // namespace
