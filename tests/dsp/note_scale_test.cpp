/*
 * Tests the note scale helpers. FreqNote maps a frequency to semitones above 55 Hz, NoteFreq maps
 * back, and NoteStr names the nearest semitone with a two-character string from a cycle that
 * starts at A. The exact cases fix 55 Hz as note 0 with 12 notes per doubling, so 440 Hz, three
 * octaves up, is note 36. Edge cases cover 0 Hz, halfway notes, and negative or non-finite
 * frequencies, which must still get a name.
 */
#include "NoteScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
struct NoteCase
{
  double hz;
  double note;
};

// What the case tried, in failure messages and test names.
void PrintTo(const NoteCase& c, std::ostream* os)
{
  *os << c.hz << " Hz, note " << c.note;
}

class FreqNoteExact : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(FreqNoteExact, GivesTheNote)
{
  EXPECT_EQ(FreqNote(GetParam().hz), GetParam().note) << GetParam().hz << " Hz";
}

// 0 Hz maps to note 0, the same as 55 Hz, rather than to log(0).
INSTANTIATE_TEST_SUITE_P(Oracle, FreqNoteExact,
                         ::testing::Values(NoteCase{0.0, 0.0}, NoteCase{55.0, 0.0}, NoteCase{110.0, 12.0},
                                           NoteCase{27.5, -12.0}, NoteCase{220.0, 24.0}));

TEST(FreqNote, ZeroHzIsNoteZeroNotMinusInfinity)
{
  EXPECT_EQ(FreqNote(0.0), FreqNote(55.0));
  EXPECT_TRUE(std::isfinite(FreqNote(0.0)));
}

TEST(FreqNote, A440IsNote36)
{
  EXPECT_NEAR(FreqNote(440.0), 36.0, 1e-12);
}

// Compares bit for bit against log(hz / 55) × 12 / ln 2, computed in that order, over a sweep with
// a ratio of 1.0137 per step.
TEST(FreqNote, MultipliesBeforeDividingByLn2)
{
  // The order of operations shows in the last bit for some inputs; this
  // compares against the stated order on a sweep.
  for (double hz = 20.0; hz < 20000.0; hz *= 1.0137)
    ASSERT_EQ(FreqNote(hz), std::log(hz / 55.0) * 12.0 / 0.6931471805599453) << hz;
}

class NoteFreqExact : public ::testing::TestWithParam<NoteCase>
{
};

TEST_P(NoteFreqExact, GivesTheFrequency)
{
  EXPECT_EQ(NoteFreq(GetParam().note), GetParam().hz) << "note " << GetParam().note;
}

INSTANTIATE_TEST_SUITE_P(Oracle, NoteFreqExact,
                         ::testing::Values(NoteCase{55.0, 0.0}, NoteCase{440.0, 36.0}, NoteCase{27.5, -12.0},
                                           NoteCase{261.6255653005986, 27.0}));

TEST(NoteFreq, InvertsFreqNote)
{
  // Round trips from -24 to 100 in steps of 0.37 must agree to within 1e-9.
  for (double note = -24.0; note <= 100.0; note += 0.37)
    ASSERT_NEAR(FreqNote(NoteFreq(note)), note, 1e-9) << note;
}

struct NameCase
{
  double hz;
  const char* name;
};

// What the case tried, in failure messages and test names.
void PrintTo(const NameCase& c, std::ostream* os)
{
  *os << c.hz << " Hz";
}

class NoteStrName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(NoteStrName, NamesTheNearestSemitone)
{
  const char* got = NoteStr(GetParam().hz);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, GetParam().name) << GetParam().hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Oracle, NoteStrName,
                         ::testing::Values(NameCase{440.0, "A "}, NameCase{55.0, "A "},
                                           NameCase{261.6255653005986, "C "},
                                           NameCase{51.91308719749314, "G#"}, // note -1
                                           NameCase{20.0, "D#"}, // note about -17.51, nearest -18
                                           NameCase{0.0, "A "}, NameCase{58.27047018976124, "A#"},
                                           NameCase{123.47082531403103, "B "}, NameCase{27.5, "A "},
                                           NameCase{8.0, "C "})); // note about -33.4, nearest -33

TEST(NoteStr, EverySemitoneAboveAndBelowHasItsName)
{
  const char* const names[12] = {"A ", "A#", "B ", "C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#"};
  for (int n = -36; n <= 96; ++n)
  {
    // % keeps the sign of n, so adding 12 brings negative notes into 0..11. For example, n = -1
    // gives (-1 + 12) % 12 = 11, which is G#.
    const int k = ((n % 12) + 12) % 12;
    // A little off the semitone either way still names it.
    EXPECT_STREQ(NoteStr(NoteFreq(n + 0.3)), names[k]) << n;
    EXPECT_STREQ(NoteStr(NoteFreq(n - 0.3)), names[k]) << n;
  }
}

// Halves round upward, not away from zero. For example, -11.5 goes to -11 (A#) and -12.5 to -12
// (A).
TEST(NoteStr, HalfwayGoesToTheUpperSemitone)
{
  // Frequencies whose note comes out exactly halfway between two semitones.
  struct Half
  {
    double hz;
    double note;
    const char* upper;
  };
  const Half halves[] = {{106.86851352689665, 11.5, "A "},  {113.22324603078413, 12.5, "A#"},
                         {226.44649206156825, 24.5, "A#"},  {28.30581150769603, -11.5, "A#"},
                         {26.717128381724162, -12.5, "A "}, {13.358564190862081, -24.5, "A "}};
  for (const Half& h : halves)
  {
    // Confirms that the frequency really lands on the half, so the name check tests the rounding
    // and not floating-point noise.
    ASSERT_EQ(FreqNote(h.hz), h.note) << h.hz;
    EXPECT_STREQ(NoteStr(h.hz), h.upper) << h.note;
  }
}

TEST(NoteStr, NamesAreTwoCharactersWithNaturalsPadded)
{
  // Sweeps 30 Hz to 5000 Hz in 3% steps.
  for (double hz = 30.0; hz < 5000.0; hz *= 1.03)
    ASSERT_EQ(std::strlen(NoteStr(hz)), 2u) << hz;
  // Note 27 is C, a natural, so its second character is a space.
  EXPECT_EQ(NoteStr(NoteFreq(27.0))[1], ' ');
}

TEST(NoteStr, ReturnsStorageThatNeedsNoCopy)
{
  // Two calls for the same semitone hand out the same constant name.
  EXPECT_EQ(NoteStr(440.0), NoteStr(55.0));
}

TEST(NoteStr, NonFiniteOrNegativeFrequencyStillGetsAName)
{
  // Covers negative values, both infinities, NaN, a subnormal and a value near the double maximum.
  const double bad[] = {-1.0,
                        -440.0,
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(),
                        1e-320,
                        1e308};
  for (double hz : bad)
  {
    const char* name = NoteStr(hz);
    ASSERT_NE(name, nullptr) << hz;
    EXPECT_EQ(std::strlen(name), 2u) << hz;
  }
}
} // namespace
