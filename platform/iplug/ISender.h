#pragma once
// One record from the audio thread to the editor, and the single-producer
// single-consumer ring that carries it. The ring has QUEUE_SIZE + 1 slots,
// allocated at construction, so QUEUE_SIZE records can wait; a record pushed
// into a full ring is dropped. The producer copies a record into its slot
// before publishing the write index (release); the consumer reads the write
// index (acquire) before copying a slot and publishes the read index
// (release) after the copy. PushData never allocates or locks.

#include "IEditorDelegate.h"
#include "IPlugConstants.h"

#include <atomic>
#include <memory>

namespace iplug
{

template <int MAXNC = 1, typename T = float>
struct ISenderData
{
  int controlTag = kNoTag; // control the record is for
  int channelCount = MAXNC; // entries of values in use
  int channelOffset = 0;    // first channel the values stand for
  T values[MAXNC] = {};     // the values
};

template <int MAXNC = 1, int QUEUE_SIZE = 64, typename T = float>
class ISender
{
public:
  using Data = ISenderData<MAXNC, T>;
  static constexpr int kSlots = QUEUE_SIZE + 1;

  ISender() : mSlots(new Data[kSlots]) {}
  virtual ~ISender() = default;
  ISender(const ISender&) = delete;
  ISender& operator=(const ISender&) = delete;

  // Producer (audio thread). False when the ring was full and the record dropped.
  bool PushData(const Data& data)
  {
    const int w = mWrite.load(std::memory_order_relaxed);
    const int next = (w + 1) % kSlots;
    if (next == mRead.load(std::memory_order_acquire))
      return false;
    mSlots[w] = data;
    mWrite.store(next, std::memory_order_release);
    return true;
  }

  // Consumer (main thread): takes the oldest record, if any.
  bool PopData(Data& data)
  {
    const int r = mRead.load(std::memory_order_relaxed);
    if (r == mWrite.load(std::memory_order_acquire))
      return false;
    data = mSlots[r];
    mRead.store((r + 1) % kSlots, std::memory_order_release);
    return true;
  }

  int ElementsAvailable() const
  {
    const int w = mWrite.load(std::memory_order_acquire);
    const int r = mRead.load(std::memory_order_acquire);
    return w >= r ? w - r : w - r + kSlots;
  }

  // Consumer (main thread): every waiting record, oldest first, through
  // PrepareDataForUI to the control under its tag (message tag 0).
  void TransmitData(IEditorDelegate& dlg)
  {
    Data d;
    while (PopData(d))
    {
      PrepareDataForUI(d);
      dlg.SendControlMsgFromDelegate(d.controlTag, 0, static_cast<int>(sizeof(Data)), &d);
    }
  }

  // Runs on each record taken out, before delivery.
  virtual void PrepareDataForUI(Data& /*data*/) {}

private:
  std::unique_ptr<Data[]> mSlots; // the ring
  std::atomic<int> mWrite{0};     // next slot to fill
  std::atomic<int> mRead{0};      // oldest waiting slot
};

} // namespace iplug
