#pragma once
// The activity lamp: a two-frame bitmap (frame 1 unlit, frame 2 lit) set by
// the activity records the plug-in core delivers on the main thread. A record
// counts only when its control tag is mListenTag; its value is high at 0.5
// or more (NaN is low), and the lamp is lit when high equals mLitWhenHigh.
// Records of another message tag or without data change nothing; a short
// record reads its missing fields as tag -1 and value 0, a long one as its
// first 16 bytes. A record that leaves the lamp as it is asks for no
// redraw. Drawing and rescaling are the stock bitmap control's.
#include "igraphics/IBitmapControl.h"

#include <cstdint>

class MoxbarLEDControl : public iplug::igraphics::IBitmapControl
{
public:
  using IBitmapControl::IBitmapControl;

  void OnMsgFromDelegate(int msgTag, int dataSize, const void* pData) override;

  int32_t mListenTag = -1;   // control tag an activity record must carry to reach this lamp
  bool mLitWhenHigh = false; // lit while the value is >= 0.5 (true) or below it (false)
};
