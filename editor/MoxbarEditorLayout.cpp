/*
 * Builds the editor panel. Three helpers serve MoxbarEditorLayout: MakeLamp configures a lamp,
 * PictureLoader counts every image request and remembers the failures, and SetFirstRange seeds the
 * frequency bar from the parameters. Controls are attached in drawing order. ReportMissing runs
 * last so its count covers every picture, which is nine in all.
 */
#include "MoxbarEditorLayout.h"

#include "IRasterScaleCornerDragControl.h"
#include "MoxbarEditorMessages.h"
#include "MoxbarFreqBarControl.h"
#include "MoxbarKeyboardControl.h"
#include "MoxbarLEDControl.h"
#include "MoxbarParams.h"
#include "MoxbarResKnobControl.h"
#include "MoxbarResNumControl.h"
#include "igraphics/IBKnobControl.h"
#include "igraphics/IBSwitchControl.h"
#include "igraphics/IGEditorDelegate.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ITextControl.h"
#include "igraphics/ResourceLocator.h"
#include "iplug/IParam.h"

#include <string>
#include <vector>

using namespace iplug::igraphics;

namespace
{
const IColor kBlack(255, 0, 0, 0);
const IColor kTransparent(0, 0, 0, 0);

// Both lamps read records tagged kCtrlTagLED whatever tag they are attached under; only
// litWhenHigh tells them apart, false for red and true for green.
MoxbarLEDControl* MakeLamp(float x, float y, const IBitmap& bitmap, bool litWhenHigh)
{
  auto* lamp = new MoxbarLEDControl(x, y, bitmap);
  lamp->mListenTag = kCtrlTagLED;
  lamp->mLitWhenHigh = litWhenHigh;
  return lamp;
}

// Loads the layout's pictures and keeps the names of those that could not
// be loaded, so that one line can say why the editor opens without them.
class PictureLoader
{
public:
  explicit PictureLoader(IGraphics& g) : mGraphics(g) {}

  IBitmap Load(const char* fileName, int frames)
  {
    IBitmap bitmap = mGraphics.LoadBitmap(fileName, frames);
    Tally(fileName, bitmap.IsValid());
    return bitmap;
  }
  void AttachBackground(const char* fileName)
  {
    // A null background counts as a missing picture.
    Tally(fileName, mGraphics.AttachBackground(fileName) != nullptr);
  }

  // One line for the host's log when any picture is missing, naming the
  // folders they were looked for in; nothing when all were found.
  void ReportMissing() const
  {
    if (mMissing.empty())
      return;
    std::string line = "Moxbar: editor pictures ";
    // Names are listed only when some pictures loaded; for example, two failures out of nine give
    // "Moxbar: editor pictures glow.png, button.png not found or unreadable".
    if (mMissing.size() < static_cast<size_t>(mTried))
    {
      for (size_t i = 0; i < mMissing.size(); ++i)
        line += (i ? ", " : "") + mMissing[i];
      line += " ";
    }
    line += "not found or unreadable";
    const std::vector<std::string> folders = ResourceLocator::SearchFolders();
    if (folders.empty())
      line += " (no resources folder is known)";
    else
    {
      // With folders A, B and C this appends ` in "A" (also looked in "B", "C")`.
      line += " in \"" + folders[0] + "\"";
      for (size_t i = 1; i < folders.size(); ++i)
        line += (i == 1 ? " (also looked in \"" : ", \"") + folders[i] + "\"";
      if (folders.size() > 1)
        line += ")";
    }
    line += "; the editor opens without them";
    // Without a delegate nothing is logged.
    if (IGEditorDelegate* dlg = mGraphics.GetDelegate())
      dlg->LogToHost(line.c_str());
  }

private:
  void Tally(const char* fileName, bool loaded)
  {
    ++mTried;
    if (!loaded)
      mMissing.push_back(fileName);
  }

  // This is a reference only, so the loader must not outlive the context; the layout keeps it
  // local.
  IGraphics& mGraphics;
  int mTried = 0;                    // pictures asked for
  std::vector<std::string> mMissing; // those that could not be loaded, in order
};

// The bar's first range: the parameters' current values, widened by 1 Hz as
// the core does when they do not increase. Nothing without the parameters.
void SetFirstRange(IGraphics& g, MoxbarFreqBarControl& bar)
{
  const IGEditorDelegate* dlg = g.GetDelegate();
  const iplug::IParam* lowParam = dlg ? dlg->GetParam(kLowFreq) : nullptr;
  const iplug::IParam* highParam = dlg ? dlg->GetParam(kHighFreq) : nullptr;
  // A missing delegate leaves both pointers null, so the bar keeps its default span of 0..10
  // pixels.
  if (!lowParam || !highParam)
    return;
  double low = lowParam->Value();
  double high = highParam->Value();
  FixPitchWindow(low, high);
  bar.SetRange(low, high);
}
} // namespace

void MoxbarEditorLayout(IGraphics& g, MoxbarFreqBarControl** freqBar)
{
  g.EnableMouseOver(true);
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  PictureLoader pictures(g);
  pictures.AttachBackground("bg.png");

  const IBitmap ledRed = pictures.Load("led-red.png", 2);
  const IBitmap ledGreen = pictures.Load("led-grn.png", 2);
  g.AttachControl(MakeLamp(110.f, 211.f, ledRed, false), kCtrlTagLED);
  g.AttachControl(MakeLamp(181.f, 211.f, ledGreen, true), kCtrlTagLEDGreen);

  const IBitmap knob = pictures.Load("knobstack.png", 136);
  const IBitmap digits = pictures.Load("numbers.png", 10);
  g.AttachControl(new MoxbarResKnobControl(284.f, 174.f, knob, digits, kFxLevel, false));
  g.AttachControl(new MoxbarResKnobControl(206.f, 174.f, knob, digits, kResonance, false));
  g.AttachControl(new MoxbarResKnobControl(126.f, 174.f, knob, digits, kThreshold, true));
  g.AttachControl(new MoxbarResKnobControl(363.f, 174.f, knob, digits, kAttack, false));
  g.AttachControl(new MoxbarResKnobControl(442.f, 174.f, knob, digits, kRelease, false));
  g.AttachControl(new IBKnobControl(20.f, 36.f, knob, kHighFreq, EDirection::Vertical, 10.0));
  g.AttachControl(new IBKnobControl(20.f, 119.f, knob, kLowFreq, EDirection::Vertical, 10.0));

  const IBitmap button = pictures.Load("button.png", 2);
  g.AttachControl(new IBSwitchControl(588.f, 190.f, button, kFilterType));
  g.AttachControl(new IBSwitchControl(19.f, 194.f, button, kCPUKiller));
  g.AttachControl(new IBSwitchControl(551.f, 190.f, button, kLimit));

  const IBitmap selector = pictures.Load("no-of-res-buttons.png", 4);
  g.AttachControl(new MoxbarResNumControl(537.f, 140.f, selector, kResonators));

  const IBitmap barCaps = pictures.Load("freq-bar.png", 1);
  IControl* attachedBar = g.AttachControl(new MoxbarFreqBarControl(barCaps));
  // AttachControl hands back an IControl pointer; the cast gives null when nothing was attached,
  // and the caller then gets null and no range is set.
  MoxbarFreqBarControl* bar = dynamic_cast<MoxbarFreqBarControl*>(attachedBar);
  if (freqBar)
    *freqBar = bar;
  if (bar)
    SetFirstRange(g, *bar);

  const IBitmap glow = pictures.Load("glow.png", 1);
  // Attaching under kCtrlTagKeyboard lets note records reach the keyboard strip.
  g.AttachControl(new MoxbarKeyboardControl(glow), kCtrlTagKeyboard);

  const IText versionStyle(10.f, kBlack, "Roboto-Regular", EAlign::Near, EVAlign::Middle, 0.f,
                           DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);
  g.AttachControl(
      new ITextControl(IRECT(532.f, 93.f, 582.f, 106.f), "v4.1.2", versionStyle, kTransparent, false));

  // The grip places itself at the bottom-right corner of these logical bounds.
  const IRECT bounds(0.f, 0.f, static_cast<float>(g.Width()), static_cast<float>(g.Height()));
  const IText cornerLabel(12.f, COLOR_WHITE, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                          DEFAULT_TEXTENTRY_BGCOLOR, DEFAULT_TEXTENTRY_FGCOLOR);
  // These snap scales span the same 1..2 range as kMinDisplayScale and kMaxDisplayScale.
  g.AttachControl(new IRasterScaleCornerDragControl(bounds, 20.f, {1.0f, 1.25f, 1.5f, 1.75f, 2.0f},
                                                    COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK,
                                                    cornerLabel));
  // This runs only after every Load and AttachBackground call, so the "some" versus "all" wording
  // uses the full count.
  pictures.ReportMissing();
}
