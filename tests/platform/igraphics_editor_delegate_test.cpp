// The toolkit's editor delegate with a headless context: the calling order
// when the editor opens, parameter values pushed after the layout, messages
// to tagged controls, host sizes, and the size and scale kept from one
// opening to the next.
#include "igraphics/IGEditorDelegate.h"
#include "igraphics/IGraphics.h"
#include "igraphics/IPanelControl.h"
#include "support/RecordingEditorDelegate.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace iplug::igraphics;
using moxbar_test::RecordingEditorDelegate;

namespace
{

class ProbeControl : public IControl
{
public:
  ProbeControl(int paramIdx, std::vector<std::string>* log)
      : IControl(IRECT(10, 10, 50, 50), paramIdx), mLog(log)
  {
  }
  void Draw(IGraphics&) override {}
  void OnMsgFromDelegate(int msgTag, int dataSize, const void* pData) override
  {
    mLog->push_back("msg " + std::to_string(msgTag) + " " + std::to_string(dataSize) + " " +
                    std::to_string(*static_cast<const int*>(pData)));
  }
  std::vector<std::string>* mLog;
};

class OrderDelegate : public RecordingEditorDelegate
{
public:
  OrderDelegate()
  {
    mMakeGraphicsFunc = [this]()
    {
      mLog.push_back("make");
      return new IGraphics(*this, 650, 250, 18, 1.f);
    };
    mLayoutFunc = [this](IGraphics* g)
    {
      mLog.push_back("layout " + std::to_string(g->NControls()) + " " + std::to_string(g->Width()) + "x" +
                     std::to_string(g->Height()) + " @" + std::to_string(g->GetDrawScale()));
      g->AttachControl(new IPanelControl(g->GetBounds(), COLOR_BLACK));
      g->AttachControl(new ProbeControl(0, &mLog), 7);
    };
  }
  void OnUIOpen() override
  {
    mLog.push_back("open");
    RecordingEditorDelegate::OnUIOpen();
  }
  void OnUIClose() override { mLog.push_back(GetUI() ? "close with ui" : "close without ui"); }
  std::vector<std::string> mLog;
};

TEST(EditorDelegateTest, OpensInOrderAndPushesParameterValues)
{
  OrderDelegate dlg;
  EXPECT_TRUE(dlg.EditorAvailable());
  dlg.GetParam(0)->SetNormalized(0.8);
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  ASSERT_NE(dlg.GetUI(), nullptr);
  ASSERT_EQ(dlg.mLog.size(), 3u);
  EXPECT_EQ(dlg.mLog[0], "make");
  EXPECT_EQ(dlg.mLog[1].substr(0, 19), "layout 0 650x250 @1");
  EXPECT_EQ(dlg.mLog[2], "open");
  EXPECT_NEAR(dlg.GetUI()->GetControlWithTag(7)->GetValue(), 0.8, 1e-9);
  // Later values from the plug-in, plain or normalised, reach it too.
  dlg.SendParameterValueFromDelegate(0, 0.3, true);
  EXPECT_NEAR(dlg.GetUI()->GetControlWithTag(7)->GetValue(), 0.3, 1e-9);
  dlg.SendParameterValueFromDelegate(0, 0.6, false); // range 0..1: same number
  EXPECT_NEAR(dlg.GetUI()->GetControlWithTag(7)->GetValue(), 0.6, 1e-9);
}

TEST(EditorDelegateTest, MessagesReachTheTaggedControlOnlyWhileOpen)
{
  OrderDelegate dlg;
  const int payload = 42;
  dlg.SendControlMsgFromDelegate(7, 0, 4, &payload); // closed: nothing
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  dlg.SendControlMsgFromDelegate(7, 0, 4, &payload);
  dlg.SendControlMsgFromDelegate(8, 0, 4, &payload); // no such tag
  EXPECT_EQ(dlg.mLog.back(), "msg 0 4 42");
  EXPECT_EQ(std::count_if(dlg.mLog.begin(), dlg.mLog.end(),
                          [](const std::string& s) { return s[0] == 'm' && s[1] == 's'; }),
            1);
}

TEST(EditorDelegateTest, ClosingCallsOnUICloseFirstAndReopeningKeepsTheScale)
{
  OrderDelegate dlg;
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  dlg.OnParentWindowResize(975, 375);
  EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), 1.5f);
  EXPECT_TRUE(dlg.HostRequests().empty());
  dlg.CloseWindow();
  EXPECT_EQ(dlg.mLog.back(), "close with ui");
  EXPECT_EQ(dlg.GetUI(), nullptr);
  dlg.OnParentWindowResize(650, 250); // no editor: nothing happens
  dlg.CloseWindow();                  // already closed: no second OnUIClose
  EXPECT_EQ(std::count(dlg.mLog.begin(), dlg.mLog.end(), "close with ui"), 1);

  dlg.mLog.clear();
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  // Laid out at scale 1 on 650 x 250, then the kept scale is applied.
  EXPECT_EQ(dlg.mLog[1].substr(0, 19), "layout 0 650x250 @1");
  EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), 1.5f);
  EXPECT_EQ(dlg.GetUI()->Width(), 650);
  ASSERT_FALSE(dlg.HostRequests().empty());
  EXPECT_EQ(dlg.HostRequests().back().width, 975);
  EXPECT_EQ(dlg.HostRequests().back().height, 375);
}

// The product's opening scale applies only when the instance kept none and
// no host size is waiting, and after the layout, like a kept one.
class OpeningScaleDelegate : public OrderDelegate
{
public:
  bool HostSizePending() const override { return mHostSizePending; }
  bool mHostSizePending = false;
};

struct OpeningCase
{
  float offered;        // what the opening-scale callback answers
  bool hostSizePending; // the host set a size before the window
  float scale;          // the draw scale after opening
};

// What the case tried, in failure messages and test names.
void PrintTo(const OpeningCase& c, std::ostream* os)
{
  *os << "offered " << c.offered << (c.hostSizePending ? ", host size pending" : "");
}

class EditorDelegateOpeningScale : public ::testing::TestWithParam<OpeningCase>
{
};

TEST_P(EditorDelegateOpeningScale, AppliesOnlyWhenNothingElseDecides)
{
  const OpeningCase& c = GetParam();
  OpeningScaleDelegate dlg;
  int asked = 0;
  dlg.mOpeningScaleFunc = [&]()
  {
    ++asked;
    return c.offered;
  };
  dlg.mHostSizePending = c.hostSizePending;
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  EXPECT_EQ(dlg.mLog[1].substr(0, 19), "layout 0 650x250 @1");
  EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), c.scale);
  EXPECT_EQ(dlg.GetUI()->Width(), 650);
  EXPECT_EQ(asked, c.hostSizePending ? 0 : 1);
  const bool resized = c.scale != 1.f;
  ASSERT_EQ(dlg.HostRequests().size(), resized ? 1u : 0u);
  if (resized)
  {
    EXPECT_EQ(dlg.HostRequests()[0].width, static_cast<int>(650.f * c.scale));
  }

  // Closed and opened again: the kept scale decides, the callback is not asked.
  dlg.CloseWindow();
  dlg.mHostSizePending = false;
  ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
  EXPECT_FLOAT_EQ(dlg.GetUI()->GetDrawScale(), c.scale);
  EXPECT_EQ(asked, c.hostSizePending ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorDelegateOpeningScale,
                         ::testing::Values(OpeningCase{1.5f, false, 1.5f}, OpeningCase{1.5f, true, 1.f},
                                           OpeningCase{0.f, false, 1.f}, OpeningCase{-2.f, false, 1.f},
                                           OpeningCase{9.f, false, 4.f}));

TEST(EditorDelegateTest, WithoutCallbacksNoEditorOpens)
{
  RecordingEditorDelegate dlg;
  EXPECT_EQ(dlg.CreateGraphics(), nullptr);
  EXPECT_EQ(dlg.OpenWindow(nullptr), nullptr);
  EXPECT_EQ(dlg.GetUI(), nullptr);
  dlg.LayoutUI(nullptr);
}

} // namespace
