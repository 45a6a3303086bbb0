// The sender ring: order, full-drop, delivery through the editor delegate.
#include "iplug/ISender.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{

// Three doubles, 24 bytes, held in each value slot of the note record below.
struct Note
{
  double note;
  double freqHz;
  double level;
};

// These checks fix the record sizes: the one-float record takes 16 bytes, and the note record is a
// 16-byte head followed by eight 24-byte Notes, 16 + 192 = 208.
static_assert(sizeof(iplug::ISenderData<1, float>) == 16, "LED record");
static_assert(sizeof(iplug::ISenderData<8, Note>) == 208, "note record");
using NoteRecord = iplug::ISenderData<8, Note>;
static_assert(offsetof(NoteRecord, values) == 16, "");

class RecordingDelegate : public iplug::IEditorDelegate
{
public:
  // Checks that the payload is exactly one one-float record, copies it out and logs its control
  // tag, message tag and first value; a failed ASSERT returns before anything is logged.
  void SendControlMsgFromDelegate(int ctrlTag, int msgTag, int dataSize, const void* pData) override
  {
    iplug::ISenderData<1, float> d;
    ASSERT_EQ(dataSize, static_cast<int>(sizeof(d)));
    std::memcpy(&d, pData, sizeof(d));
    mTags.push_back(ctrlTag);
    mMsgTags.push_back(msgTag);
    mValues.push_back(d.values[0]);
  }
  std::vector<int> mTags, mMsgTags;
  std::vector<float> mValues;
};

class DoublingSender : public iplug::ISender<1, 4, float>
{
public:
  // Runs on each record before delivery, so the 1.5 pushed below reaches the delegate as 3.0, with
  // its tag 3 unchanged.
  void PrepareDataForUI(Data& d) override { d.values[0] *= 2.0f; }
};

TEST(ISender, DeliversInOrderWithMessageTagZero)
{
  iplug::ISender<1, 64, float> sender;
  RecordingDelegate dlg;
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(sender.PushData({1, 1, 0, {static_cast<float>(i)}}));
  EXPECT_EQ(sender.ElementsAvailable(), 5);
  sender.TransmitData(dlg);
  EXPECT_EQ(dlg.mValues, (std::vector<float>{0, 1, 2, 3, 4}));
  EXPECT_EQ(dlg.mTags, (std::vector<int>(5, 1)));
  EXPECT_EQ(dlg.mMsgTags, (std::vector<int>(5, 0)));
  EXPECT_EQ(sender.ElementsAvailable(), 0);
}

TEST(ISender, FullRingDropsNewRecordsAndKeepsTheOldest)
{
  iplug::ISender<1, 64, float> sender;
  int accepted = 0;
  // 70 pushes into 64 slots: the first 64 are kept and the last 6 refused.
  for (int i = 0; i < 70; ++i)
    accepted += sender.PushData({1, 1, 0, {static_cast<float>(i)}}) ? 1 : 0;
  EXPECT_EQ(accepted, 64);
  RecordingDelegate dlg;
  sender.TransmitData(dlg);
  ASSERT_EQ(dlg.mValues.size(), 64u);
  EXPECT_EQ(dlg.mValues.front(), 0.0f);
  EXPECT_EQ(dlg.mValues.back(), 63.0f);
  // Room again after draining, across the wrap.
  EXPECT_TRUE(sender.PushData({1, 1, 0, {100.0f}}));
  sender.TransmitData(dlg);
  EXPECT_EQ(dlg.mValues.back(), 100.0f);
}

TEST(ISender, PrepareRunsOnEachRecordBeforeDelivery)
{
  DoublingSender sender;
  RecordingDelegate dlg;
  sender.PushData({3, 1, 0, {1.5f}});
  sender.TransmitData(dlg);
  ASSERT_EQ(dlg.mValues.size(), 1u);
  EXPECT_EQ(dlg.mValues[0], 3.0f);
  EXPECT_EQ(dlg.mTags[0], 3);
}

TEST(ISender, PushAllocatesNothing)
{
  iplug::ISender<8, 64, Note> sender;
  iplug::ISenderData<8, Note> rec{2, 3, 0, {}};
  AllocationGuard guard;
  // 100 pushes into 64 slots: the last 36 are refused, and neither accepted nor refused pushes
  // allocate.
  for (int i = 0; i < 100; ++i)
    sender.PushData(rec);
  EXPECT_EQ(guard.Count(), 0);
}

TEST(ISender, BaseDelegateDeliversNothing)
{
  iplug::ISender<1, 4, float> sender;
  iplug::IEditorDelegate dlg;
  sender.PushData({1, 1, 0, {1.0f}});
  sender.TransmitData(dlg); // no editor: the record is discarded
  EXPECT_EQ(sender.ElementsAvailable(), 0);
}

} // namespace
