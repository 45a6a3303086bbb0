#include "MoxbarLEDControl.h"

#include "MoxbarEditorMessages.h"
#include "iplug/ISender.h"

#include <algorithm>
#include <cstring>

void MoxbarLEDControl::OnMsgFromDelegate(int msgTag, int dataSize, const void* pData)
{
  if (msgTag != kSenderMsgTag || dataSize <= 0 || !pData)
    return;
  iplug::ISenderData<1, float> record;
  record.controlTag = -1;
  record.values[0] = 0.f;
  static_assert(sizeof(record) == 16, "activity record layout");
  std::memcpy(&record, pData, std::min<size_t>(static_cast<size_t>(dataSize), sizeof(record)));
  if (record.controlTag != mListenTag)
    return;
  const bool high = record.values[0] >= 0.5f;
  const double lit = high == mLitWhenHigh ? 1.0 : 0.0;
  // The record comes with every block the core processes: a lamp that stays
  // as it is is not redrawn.
  if (lit == GetValue())
    return;
  SetValue(lit);
  SetDirty(false);
}
