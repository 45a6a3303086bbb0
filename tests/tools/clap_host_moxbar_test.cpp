// The clap-host program rendering through the real Moxbar.clap.
#include <gtest/gtest.h>

#include "HostProgramRun.h"

using namespace hosttest;

namespace
{
const std::string kMoxbar = MOXBAR_CLAP_PATH;

class ClapHostMoxbar : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // One second of 440 Hz, then the host's 2 s tail.
    ASSERT_TRUE(WriteAudio(mInput, Tone(44100, 2, 440, 1.0, 0.5, SF_FORMAT_WAV | SF_FORMAT_FLOAT)));
  }

  Audio Render(const std::vector<std::string>& options, const std::string& name)
  {
    std::vector<std::string> args = {"render", kMoxbar, mInput, mDir / name};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = RunHost(mDir, args);
    EXPECT_EQ(run.mExitCode, 0) << run.mErr;
    return ReadAudio(mDir / name);
  }

  ScratchDir mDir;                              // inputs and outputs
  const std::string mInput = mDir / "tone.wav"; // the tone
};

TEST_F(ClapHostMoxbar, DefaultPresetOnAToneIsLouderThanTheDryPartAndRingsAtItsPitch)
{
  const Audio in = ReadAudio(mInput);
  const Audio out = Render({"--preset", "Default"}, "default.wav");
  ASSERT_EQ(out.Frames(), in.Frames() + 2 * 44100);
  // Second half of the tone: the dry part alone would be 0.25 x input.
  const size_t begin = 22050, end = 44100;
  const double dry = 0.25 * Rms(in.mChannels[0], begin, end);
  EXPECT_GT(Rms(out.mChannels[0], begin, end), 1.2 * dry);
  std::vector<float> wet(end);
  for (size_t i = 0; i < end; ++i)
    wet[i] = out.mChannels[0][i] - 0.25f * in.mChannels[0][i];
  const double at440 = ToneMagnitude(wet, begin, end, 440, 44100);
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, end, 392, 44100));
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, end, 493.9, 44100));
}

TEST_F(ClapHostMoxbar, PresetsByNameAndByKeyAreTheSame)
{
  const Audio byName = Render({"--preset", "Snare Variator"}, "by-name.wav");
  const Audio byKey = Render({"--preset", "13"}, "by-key.wav");
  ASSERT_FALSE(byName.mChannels.empty());
  EXPECT_EQ(byName.mChannels, byKey.mChannels);
  const Audio other = Render({"--preset", "Default"}, "default.wav");
  EXPECT_NE(byName.mChannels, other.mChannels) << "the preset changes the sound";
}

TEST_F(ClapHostMoxbar, StateSavedAndLoadedReproducesTheOutputSampleForSample)
{
  const std::string state = mDir / "moxbar.state";
  const Audio first = Render({"--preset", "Under Water", "--param", "resonance=0.300", "--param",
                              "low freq=200 Hz", "--save-state", state},
                             "first.wav");
  ASSERT_TRUE(FileExists(state));
  EXPECT_EQ(std::filesystem::file_size(state), 88u);
  const Audio second = Render({"--load-state", state}, "second.wav");
  ASSERT_FALSE(first.mChannels.empty());
  EXPECT_EQ(first.mChannels, second.mChannels);
  const Audio plain = Render({}, "plain.wav");
  EXPECT_NE(first.mChannels, plain.mChannels) << "the state carried the settings";
}

TEST_F(ClapHostMoxbar, ParameterTextsAndRangesAreChecked)
{
  RunResult run = RunHost(mDir, {"render", kMoxbar, mInput, mDir / "x.wav", "--param", "resonators=5"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_NE(run.mErr.find("out of range for parameter 'resonators' (1 to 4)"), std::string::npos) << run.mErr;
  run = RunHost(mDir, {"render", kMoxbar, mInput, mDir / "x.wav", "--param", "filter type=band pass"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_NE(run.mErr.find("cannot read 'band pass'"), std::string::npos) << run.mErr;
  EXPECT_FALSE(FileExists(mDir / "x.wav"));
}
} // namespace
