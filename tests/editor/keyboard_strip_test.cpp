// The keyboard strip: note records kept and clamped, glow positions and
// weights, and the additive glow in pixels.
#include "MoxbarEditorMessages.h"
#include "MoxbarKeyboardControl.h"
#include "PanelPictures.h"
#include "igraphics/IGraphics.h"
#include "iplug/ISender.h"
#include "support/MemoryBitmap.h"
#include "support/RecordingEditorDelegate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace iplug::igraphics;
using NoteRecord = iplug::ISenderData<kMaxRes, NoteCont>;

namespace
{

// A 6 x 70 glow bitmap made in memory.
IBitmap Glow()
{
  return moxbar_test::MemoryBitmap(1, 6, 70);
}

std::vector<unsigned char> Bytes(const NoteRecord& r)
{
  // The filler bytes past the record are 0x7F, so a dataSize larger than the record, such as the
  // 240-byte case, points at real memory instead of past the buffer.
  std::vector<unsigned char> b(sizeof(r) + 32, 0x7F); // more than a record
  std::memcpy(b.data(), &r, sizeof(r));
  return b;
}

NoteRecord Record(int count, std::initializer_list<NoteCont> notes)
{
  NoteRecord r;
  // Zeroing the whole record, padding included, makes unused entries note 0 and lets the byte-wise
  // memcmp in StripRepeat compare stored entries exactly.
  std::memset(static_cast<void*>(&r), 0, sizeof(r));
  r.controlTag = kCtrlTagKeyboard;
  r.channelCount = count;
  int i = 0;
  for (const NoteCont& n : notes)
    r.values[i++] = n;
  return r;
}

struct RecordCase
{
  int msgTag;
  int dataSize;
  int count;    // channelCount in the record
  // Each case first delivers a two-entry record, so an ignored message leaves mNumNotes at 2 and
  // mNotes[0].note at 20.
  int expected; // mNumNotes afterwards (it starts at 2)
};

// What the case tried, in failure messages and test names.
void PrintTo(const RecordCase& c, std::ostream* os)
{
  *os << "tag " << c.msgTag << ", " << c.dataSize << " bytes, " << c.count << " notes";
}

class StripRecord : public ::testing::TestWithParam<RecordCase>
{
};

TEST_P(StripRecord, KeepsTheListedEntries)
{
  const RecordCase& c = GetParam();
  MoxbarKeyboardControl strip(Glow());
  auto before = Bytes(Record(2, {{20, 0, 1}, {30, 0, 1}}));
  strip.OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(NoteRecord)), before.data());
  ASSERT_EQ(strip.mNumNotes, 2);
  strip.ClearDirty();
  NoteRecord r = Record(
      c.count,
      {{11, 0, 1}, {12, 0, 1}, {13, 0, 1}, {14, 0, 1}, {15, 0, 1}, {16, 0, 1}, {17, 0, 1}, {18, 0, 1}});
  auto bytes = Bytes(r);
  strip.OnMsgFromDelegate(c.msgTag, c.dataSize, bytes.data());
  EXPECT_EQ(strip.mNumNotes, c.expected);
  // Only the sender message tag with a positive size is accepted, and acceptance alone marks the
  // strip dirty, even for a count of 0.
  const bool taken = c.msgTag == kSenderMsgTag && c.dataSize > 0;
  EXPECT_EQ(strip.IsDirty(), taken);
  // Notes are compared only when dataSize covers a 16-byte header plus 24 bytes per kept entry;
  // for example, 3 entries need 16 + 72 = 88 of 208 bytes, while the 4-byte case skips the check.
  if (taken && c.dataSize >= 16 + 24 * c.expected)
  {
    for (int i = 0; i < c.expected; ++i)
      EXPECT_EQ(strip.mNotes[i].note, 11.0 + i) << i;
  }
  if (!taken)
  {
    EXPECT_EQ(strip.mNotes[0].note, 20.0);
  }
}

// Counts are clamped into 0 to 8: 12 keeps 8 entries and -1 keeps none, while a wrong tag or zero
// size leaves the earlier 2.
INSTANTIATE_TEST_SUITE_P(Records, StripRecord,
                         ::testing::Values(RecordCase{0, 208, 3, 3}, RecordCase{0, 208, 12, 8},
                                           RecordCase{0, 208, -1, 0}, RecordCase{0, 208, 0, 0},
                                           RecordCase{0, 240, 8, 8}, // read as its first 208 bytes
                                           RecordCase{1, 208, 3, 2}, // another message tag
                                           RecordCase{0, 0, 3, 2},   // no data
                                           RecordCase{0, 4, 3, 8})); // count left at 8

struct RepeatCase
{
  const char* name;
  NoteRecord after; // delivered after Shown()
  bool redrawn;     // the strip asks for a redraw
};

// What the case tried, in failure messages.
void PrintTo(const RepeatCase& c, std::ostream* os)
{
  *os << c.name;
}

// Two glows shown, a third entry outside the keys.
NoteRecord Shown()
{
  // In the glow cases below, notes from 9.5 up to below 70.5 fall on the keys, so notes 20 and
  // 36.5 glow and 80 does not. The middle field differs per entry to show that it never affects a
  // redraw.
  return Record(3, {{20, 100, 0.5}, {36.5, 200, 1}, {80, 300, 1}});
}

class StripRepeat : public ::testing::TestWithParam<RepeatCase>
{
};

// The core sends a record with every block: only one that changes a glow
// asks for a redraw.
TEST_P(StripRepeat, RedrawsOnlyWhenAGlowChanges)
{
  const RepeatCase& c = GetParam();
  MoxbarKeyboardControl strip(Glow());
  auto shown = Bytes(Shown());
  strip.OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(NoteRecord)), shown.data());
  strip.ClearDirty();
  auto after = Bytes(c.after);
  strip.OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(NoteRecord)), after.data());
  // Comparing with the shown record, a redraw follows only a change in the position or weight of a
  // glow that is on the keys, or a change in the count or order of entries.
  EXPECT_EQ(strip.IsDirty(), c.redrawn);
  // The entries are kept either way.
  ASSERT_EQ(strip.mNumNotes, c.after.channelCount);
  for (int i = 0; i < strip.mNumNotes; ++i)
    EXPECT_EQ(std::memcmp(&strip.mNotes[i], &c.after.values[i], sizeof(NoteCont)), 0) << i;
}

NoteRecord WithExtra(NoteCont unseen)
{
  NoteRecord r = Shown();
  // Slot 5 lies past channelCount 3, so its contents must neither be kept nor trigger a redraw.
  r.values[5] = unseen; // beyond the count
  return r;
}

// Level 1.8 against 1 gives no redraw because both weights clamp to 1. Moving note 80 to 75 stays
// off the keys, whereas moving 80 to 70 brings a glow onto them.
INSTANTIATE_TEST_SUITE_P(
    Records, StripRepeat,
    ::testing::Values(
        RepeatCase{"the same record", Shown(), false},
        RepeatCase{"other frequencies", Record(3, {{20, 101, 0.5}, {36.5, 7, 1}, {80, 3, 1}}), false},
        RepeatCase{"a full glow brighter still", Record(3, {{20, 100, 0.5}, {36.5, 200, 1.8}, {80, 300, 1}}),
                   false},
        RepeatCase{"an unseen entry moves", Record(3, {{20, 100, 0.5}, {36.5, 200, 1}, {75, 300, 0.2}}),
                   false},
        RepeatCase{"an entry beyond the count", WithExtra({40, 0, 1}), false},
        RepeatCase{"a glow dims", Record(3, {{20, 100, 0.25}, {36.5, 200, 1}, {80, 300, 1}}), true},
        RepeatCase{"a glow moves", Record(3, {{21, 100, 0.5}, {36.5, 200, 1}, {80, 300, 1}}), true},
        RepeatCase{"a glow moves a little", Record(3, {{20, 100, 0.5}, {36.51, 200, 1}, {80, 300, 1}}), true},
        RepeatCase{"an unseen entry shows", Record(3, {{20, 100, 0.5}, {36.5, 200, 1}, {70, 300, 1}}), true},
        RepeatCase{"a glow leaves the keys", Record(3, {{20, 100, 0.5}, {70.5, 200, 1}, {80, 300, 1}}), true},
        RepeatCase{"one entry fewer", Record(2, {{20, 100, 0.5}, {36.5, 200, 1}}), true},
        RepeatCase{"one entry more", Record(4, {{20, 100, 0.5}, {36.5, 200, 1}, {80, 300, 1}, {9, 0, 1}}),
                   true},
        RepeatCase{"the entries swapped", Record(3, {{36.5, 200, 1}, {20, 100, 0.5}, {80, 300, 1}}), true}),
    [](const ::testing::TestParamInfo<RepeatCase>& row)
    {
      std::string name = row.param.name;
      // gtest parameter names must be alphanumeric or underscore, so "a glow dims" becomes
      // "a_glow_dims".
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

// A 4-byte record: eight zero entries, note 0, none drawn.
TEST(KeyboardStrip, AShortRecordDrawsNothing)
{
  MoxbarKeyboardControl strip(Glow());
  auto bytes = Bytes(Record(3, {{36, 440, 1}}));
  // With only 4 bytes delivered, the strip ends up with 8 zeroed entries.
  strip.OnMsgFromDelegate(kSenderMsgTag, 4, bytes.data());
  EXPECT_EQ(strip.mNumNotes, 8);
  IRECT r;
  float w = 0.f;
  for (int i = 0; i < 8; ++i)
    EXPECT_FALSE(strip.GlowOf(i, r, w)) << i;
}

struct GlowCase
{
  double note, level;
  bool drawn;
  // left is the glow's expected left edge in pixels; weight is its expected brightness factor.
  float left, weight;
};

// What the case tried, in failure messages and test names.
void PrintTo(const GlowCase& c, std::ostream* os)
{
  *os << "note " << c.note << ", level " << c.level;
}

class StripGlow : public ::testing::TestWithParam<GlowCase>
{
};

TEST_P(StripGlow, SitsAtItsNoteWithItsLevel)
{
  const GlowCase& c = GetParam();
  MoxbarKeyboardControl strip(Glow());
  auto bytes = Bytes(Record(1, {{c.note, 0, c.level}}));
  strip.OnMsgFromDelegate(kSenderMsgTag, static_cast<int>(sizeof(NoteRecord)), bytes.data());
  IRECT r;
  // Starting at -1 means a GlowOf that left the weight unwritten could not pass for a weight of 0
  // or 1.
  float w = -1.f;
  ASSERT_EQ(strip.GlowOf(0, r, w), c.drawn);
  if (!c.drawn)
    return;
  // The left edge is 119 + 6 × (note − 10): note 36 gives 119 + 156 = 275, and note 70.4 gives
  // 481.4.
  EXPECT_FLOAT_EQ(r.L, c.left);
  EXPECT_FLOAT_EQ(r.R, c.left + 6);
  // The glow spans 21 to 91, the 70-pixel height of the glow bitmap, whatever the note.
  EXPECT_EQ(r.T, 21.f);
  EXPECT_EQ(r.B, 91.f);
  EXPECT_EQ(w, c.weight);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Levels clamp into 0 to 1 and a NaN level weighs 0, while a NaN note is never drawn.
INSTANTIATE_TEST_SUITE_P(Notes, StripGlow,
                         ::testing::Values(GlowCase{10, 1, true, 119, 1}, GlowCase{36, 1, true, 275, 1},
                                           GlowCase{9.5, 1, true, 116, 1}, GlowCase{70, 1, true, 479, 1},
                                           GlowCase{70.4, 0.5, true, 481.4f, 0.5f},
                                           GlowCase{70.5, 1, false, 0, 0}, GlowCase{9.49, 1, false, 0, 0},
                                           GlowCase{kNaN, 1, false, 0, 0}, GlowCase{36, 1.7, true, 275, 1},
                                           GlowCase{36, -0.2, true, 275, 0}, GlowCase{36, kNaN, true, 275, 0},
                                           GlowCase{36.5, 0.25, true, 278, 0.25f}));

// After 5 entries and then 2, only the 2 new ones are drawn.
TEST(KeyboardStrip, ALaterShorterRecordDrawsOnlyItsEntries)
{
  moxbar_test::PanelPictures pictures;
  moxbar_test::RecordingEditorDelegate dlg;
  IGraphics g(dlg, 650, 250);
  const IBitmap glow = g.LoadBitmap((pictures.Dir() + "/glow.png").c_str());
  ASSERT_TRUE(glow.IsValid());
  auto* strip =
      static_cast<MoxbarKeyboardControl*>(g.AttachControl(new MoxbarKeyboardControl(glow), kCtrlTagKeyboard));
  auto five = Bytes(Record(5, {{20, 0, 1}, {25, 0, 1}, {30, 0, 1}, {36, 0, 1}, {40, 0, 1}}));
  // 208 bytes is a full record: a 16-byte header plus 8 entries of 24.
  strip->OnMsgFromDelegate(kSenderMsgTag, 208, five.data());
  auto two = Bytes(Record(2, {{36, 0, 1}, {36, 0, 0.5}}));
  // The second record's count of 2 must hide entries 3 to 5 left from the first one.
  strip->OnMsgFromDelegate(kSenderMsgTag, 208, two.data());
  g.DrawAll();
  const auto glowColour = moxbar_test::panel_colours::Glow();
  auto px = [&](int x) { return g.GetPixel(x, 50) & 0xFFFFFFu; };
  // Note 20 would sit at 119 + 60 = 179, and note 40 at 299.
  EXPECT_EQ(px(119 + 6 * 10), 0u); // note 20: gone
  EXPECT_EQ(px(119 + 6 * 30), 0u); // note 40: gone
  // Pixels 274 and 281 lie just outside the 275 to 280 span of the note-36 glow.
  EXPECT_EQ(px(274), 0u);
  EXPECT_EQ(px(281), 0u);
  // Two glows at note 36 add up: 1.5 times the colour.
  for (int x = 275; x < 281; ++x)
  {
    const uint32_t p = px(x);
    // The weights 1 and 0.5 add, so each channel is 1.5 times the glow colour, within one step of
    // rounding.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), glowColour.r * 3 / 2, 1) << x;
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), glowColour.g * 3 / 2, 1) << x;
    EXPECT_NEAR(static_cast<int>(p & 0xFF), glowColour.b * 3 / 2, 1) << x;
  }
}

} // namespace
