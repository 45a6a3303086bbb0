/*
 * Turns note records from the plug-in core into glow positions and weights, then draws them.
 * OnMsgFromDelegate copies a record into a local struct and asks GlowOf whether any visible glow
 * would change before it stores the entries. Draw asks GlowOf again for each kept entry, so both
 * use one rule for placement and brightness.
 */
#include "MoxbarKeyboardControl.h"

#include "igraphics/IGraphics.h"
#include "iplug/ISender.h"

#include <algorithm>
#include <cstring>

using namespace iplug::igraphics;

namespace
{
const IRECT kStripRect(118.f, 21.f, 508.f, 91.f);
constexpr float kNote10X = 119.f; // left edge of note 10's glow
} // namespace

MoxbarKeyboardControl::MoxbarKeyboardControl(const IBitmap& glow) : IControl(kStripRect), mGlow(glow) {}

void MoxbarKeyboardControl::OnMsgFromDelegate(int msgTag, int dataSize, const void* pData)
{
  if (msgTag != kSenderMsgTag || dataSize <= 0 || !pData)
    return;
  iplug::ISenderData<kMaxRes, NoteCont> record; // channelCount 8, entries zero
  static_assert(sizeof(record) == 208, "note record layout");
  std::memcpy(static_cast<void*>(&record), pData,
              std::min<size_t>(static_cast<size_t>(dataSize), sizeof(record)));
  // Clamped count: a channelCount above kMaxRes keeps kMaxRes entries, and a negative one keeps
  // none.
  const int32_t count = std::min(kMaxRes, std::max(0, record.channelCount));
  // Redrawn only when a glow moves, dims, appears or goes: the record comes
  // with every block the core processes, mostly showing what is shown.
  bool changed = count != mNumNotes;
  // This loop only runs when the count is unchanged, so GlowOf's bound on mNumNotes also fits the
  // new record. Each slot's new entry is swapped in, measured and swapped back. The loop stops at
  // the first difference.
  for (int i = 0; i < kMaxRes && !changed; ++i)
  {
    IRECT was, now;
    float wasWeight = 0.f, nowWeight = 0.f;
    const bool wasDrawn = GlowOf(i, was, wasWeight);
    const NoteCont kept = mNotes[i];
    mNotes[i] = record.values[i];
    const bool nowDrawn = GlowOf(i, now, nowWeight);
    mNotes[i] = kept;
    changed = wasDrawn != nowDrawn || (nowDrawn && (was != now || wasWeight != nowWeight));
  }
  mNumNotes = count;
  for (int i = 0; i < mNumNotes; ++i)
    mNotes[i] = record.values[i];
  if (changed)
    SetDirty(false);
}

bool MoxbarKeyboardControl::GlowOf(int i, IRECT& rect, float& weight) const
{
  if (i < 0 || i >= mNumNotes)
    return false;
  const double d = mNotes[i].note - 10.0;
  if (!(d >= -0.5 && d < 60.5)) // NaN is outside too
    return false;
  // Note 12 gives d = 2 and a left edge of 131.
  const float left = kNote10X + static_cast<float>(6.0 * d);
  rect = IRECT(left, mRECT.T, left + static_cast<float>(mGlow.FW()), mRECT.B);
  const float level = static_cast<float>(mNotes[i].level);
  // A NaN level fails both tests and weighs 0.
  weight = level >= 1.f ? 1.f : (level > 0.f ? level : 0.f);
  return true;
}

void MoxbarKeyboardControl::Draw(IGraphics& g)
{
  for (int i = 0; i < mNumNotes; ++i)
  {
    IRECT rect;
    float weight = 0.f;
    if (!GlowOf(i, rect, weight))
      continue;
    const IBlend add(EBlend::Add, weight);
    g.DrawBitmap(mGlow, rect, 1, &add);
  }
}
