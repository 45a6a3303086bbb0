#pragma once
// Lights the keyboard picture of the background: one glow per sounding
// resonator at its note (6 pixels per semitone, note 10 at x = 119 in editor
// coordinates, whatever the control's rectangle), drawn additively with the
// resonator's envelope level as its weight. Note records arrive on the main
// thread; the strip keeps the first channelCount (0..8) entries of the last
// one and draws those whose note lies in [9.5, 70.5); a record that leaves
// every glow where and as bright as it was asks for no redraw. mGlow is kept
// as given (the toolkit draws it from the file that suits the draw scale).
#include "MoxbarEditorMessages.h"
#include "igraphics/IBitmap.h"
#include "igraphics/IControl.h"

#include <cstdint>

class MoxbarKeyboardControl : public iplug::igraphics::IControl
{
public:
  explicit MoxbarKeyboardControl(const iplug::igraphics::IBitmap& glow);
  ~MoxbarKeyboardControl() override = default;

  void OnMsgFromDelegate(int msgTag, int dataSize, const void* pData) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  // Where entry i's glow goes and how strongly; false when it is not drawn.
  bool GlowOf(int i, iplug::igraphics::IRECT& rect, float& weight) const;

  iplug::igraphics::IBitmap mGlow; // glow bitmap, one frame
  NoteCont mNotes[kMaxRes] = {};   // entries of the last note record
  int32_t mNumNotes = 0;           // entries of mNotes to draw, 0..8
};
