// End-to-end runs of the clap-host program on generated inputs, through a
// small test plug-in whose output is known exactly (input x gain, negated
// when "invert" is on) and which fails on any call made on the wrong thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "HostProgramRun.h"

using namespace hosttest;

namespace
{
const std::string kGain = MOXBAR_TEST_GAIN_CLAP;
const int kWavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Checks out == in x factor on every channel for the input's length, then
// silence for the tail.
void ExpectScaled(const Audio& in, const Audio& out, double factor, double tailSeconds)
{
  ASSERT_EQ(out.mChannels.size(), in.mChannels.size());
  ASSERT_EQ(out.mSampleRate, in.mSampleRate);
  const size_t tail = static_cast<size_t>(std::llround(tailSeconds * in.mSampleRate));
  ASSERT_EQ(out.Frames(), in.Frames() + tail);
  for (size_t c = 0; c < in.mChannels.size(); ++c)
  {
    for (size_t i = 0; i < in.Frames(); ++i)
      ASSERT_EQ(out.mChannels[c][i], static_cast<float>(in.mChannels[c][i] * factor))
          << "channel " << c << " frame " << i;
    for (size_t i = in.Frames(); i < out.Frames(); ++i)
      ASSERT_EQ(out.mChannels[c][i], 0.0f) << "tail, channel " << c << " frame " << i;
  }
}

struct FormatCase
{
  const char* mExtension; // file name extension
  int mInputFormat;       // how the input is written
  int mExpectedOutput;    // what the host must write
  size_t mChannels;       // mono or stereo
  int mSampleRate;        // input rate
  int mBlockSize;         // --block-size
};

// What the case tried, in failure messages and test names.
void PrintTo(const FormatCase& c, std::ostream* os)
{
  *os << c.mExtension << ", " << c.mChannels << " channels at " << c.mSampleRate << " Hz, blocks of "
      << c.mBlockSize;
}

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(RenderFormats, WritesTheInputsFormatWithFloatSamplesAtTheInputsRate)
{
  const FormatCase& format = GetParam();
  ScratchDir dir;
  const std::string in = dir / (std::string("in.") + format.mExtension);
  const std::string out = dir / (std::string("out.") + format.mExtension);
  ASSERT_TRUE(WriteAudio(in, Tone(format.mSampleRate, format.mChannels, 440, 0.3, 0.5, format.mInputFormat)));
  const Audio input = ReadAudio(in); // as quantised by the input format

  const RunResult run = RunHost(dir, {"render", kGain, in, out, "--param", "gain=0.5", "--tail", "0.1",
                                      "--block-size", std::to_string(format.mBlockSize)});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  const Audio output = ReadAudio(out);
  EXPECT_EQ(output.mFormat, format.mExpectedOutput);
  if ((format.mExpectedOutput & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT)
    ExpectScaled(input, output, 0.5, 0.1);
  else
  {
    // 24-bit output: equal to within one step of 2^-23.
    ASSERT_EQ(output.Frames(), input.Frames() + static_cast<size_t>(0.1 * format.mSampleRate));
    for (size_t c = 0; c < input.mChannels.size(); ++c)
      for (size_t i = 0; i < input.Frames(); ++i)
        ASSERT_NEAR(output.mChannels[c][i], input.mChannels[c][i] * 0.5, 1.5 / 8388608.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFormats,
    ::testing::Values(FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kWavFloat, 1, 44100, 512},
                      FormatCase{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, kWavFloat, 2, 48000, 1},
                      FormatCase{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_FLOAT,
                                 2, 96000, 64},
                      FormatCase{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                                 1, 44100, 4096},
                      FormatCase{"wav", kWavFloat, kWavFloat, 2, 22050, 333}));

TEST(ClapHostProgram, SetsParametersByNameIdOrTextAndLoadsPresetsByNameOrKey)
{
  ScratchDir dir;
  const std::string in = dir / "in.wav";
  ASSERT_TRUE(WriteAudio(in, Tone(44100, 2, 300, 0.2, 0.6, kWavFloat)));
  const Audio input = ReadAudio(in);
  struct Case
  {
    std::vector<std::string> mArgs; // options after the paths
    double mFactor;                 // expected input-to-output factor
  };
  const Case cases[] = {
      {{"--param", "7=1.5"}, 1.5},
      {{"--param", "gain=0.25 x"}, 0.25},
      {{"--param", "invert=on"}, -1.0},
      {{"--param", "invert=1", "--param", "gain=2"}, -2.0},
      {{"--preset", "Half Inverted"}, -0.5},
      {{"--preset", "half-inv"}, -0.5},
      {{"--preset", "half-inv", "--param", "gain=1"}, -1.0}, // the parameter wins over the preset
  };
  for (const Case& c : cases)
  {
    const std::string out = dir / "out.wav";
    std::vector<std::string> args = {"render", kGain, in, out, "--tail", "0"};
    args.insert(args.end(), c.mArgs.begin(), c.mArgs.end());
    const RunResult run = RunHost(dir, args);
    ASSERT_EQ(run.mExitCode, 0) << c.mArgs[1] << ": " << run.mErr;
    SCOPED_TRACE(c.mArgs[1]);
    ExpectScaled(input, ReadAudio(out), c.mFactor, 0.0);
  }
}

TEST(ClapHostProgram, SavedStateLoadedAgainReproducesTheSameOutput)
{
  ScratchDir dir;
  const std::string in = dir / "in.wav";
  ASSERT_TRUE(WriteAudio(in, Tone(48000, 1, 1000, 0.2, 0.9, kWavFloat)));
  const std::string state = dir / "state.bin";
  RunResult run = RunHost(dir, {"render", kGain, in, dir / "first.wav", "--preset", "Half Inverted",
                                "--param", "gain=0.75", "--save-state", state});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  ASSERT_TRUE(FileExists(state));
  run = RunHost(dir, {"render", kGain, in, dir / "second.wav", "--load-state", state});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  const Audio first = ReadAudio(dir / "first.wav");
  const Audio second = ReadAudio(dir / "second.wav");
  ASSERT_EQ(first.mChannels, second.mChannels);
  ExpectScaled(ReadAudio(in), second, -0.75, 2.0);
}

TEST(ClapHostProgram, PrintsAOneLineSummaryWithPeakLevel)
{
  ScratchDir dir;
  const std::string in = dir / "in.wav";
  ASSERT_TRUE(WriteAudio(in, Tone(44100, 2, 440, 1.0, 0.5, kWavFloat)));
  const RunResult run = RunHost(dir, {"render", kGain, in, dir / "out.wav", "--param", "gain=2"});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  // 0.5 x 2 = full scale: peak 0.0 dBFS; 1 s of input and the 2 s tail.
  EXPECT_NE(run.mOut.find("3.00 s (2.00 s tail) at 44100 Hz"), std::string::npos) << run.mOut;
  EXPECT_NE(run.mOut.find("peak -0.0 dBFS"), std::string::npos) << run.mOut;
  EXPECT_NE(run.mOut.find("real time"), std::string::npos) << run.mOut;
  EXPECT_EQ(std::count(run.mOut.begin(), run.mOut.end(), '\n'), 1);
  // Not a terminal: no progress bar.
  EXPECT_EQ(run.mErr, "");
}

// The byte offset just past an audio chunk's id ("data", "SSND") in a file.
size_t ChunkSizeOffset(const std::string& bytes, const char* id)
{
  const size_t at = bytes.find(id, 12);
  return at == std::string::npos ? 0 : at + 4;
}

struct ShortInputCase
{
  const char* mLabel;     // test name
  int mFormat;            // how the whole input is written
  const char* mExtension; // file name extension
  const char* mChunk;     // the audio chunk's id
  bool mClaim4GiB;        // the chunk's size field made 0xFFFFFFFF
  size_t mFramesKept;     // stereo 16-bit frames left after the chunk's header
};

// What the case tried, in failure messages and test names.
void PrintTo(const ShortInputCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class RenderShortInputs : public ::testing::TestWithParam<ShortInputCase>
{
};

// A file whose header promises more audio than it holds renders the frames
// that are there and says so in one warning line.
TEST_P(RenderShortInputs, RenderWhatIsThereWithOneWarning)
{
  const ShortInputCase& c = GetParam();
  ScratchDir dir;
  const std::string whole = dir / (std::string("whole.") + c.mExtension);
  ASSERT_TRUE(WriteAudio(whole, Tone(44100, 2, 440, 1.0, 0.5, c.mFormat)));
  const Audio original = ReadAudio(whole);
  std::string bytes = ReadText(whole);
  const size_t sizeAt = ChunkSizeOffset(bytes, c.mChunk);
  ASSERT_GT(sizeAt, 0u);
  // WAV's chunk header is id and size; AIFF's SSND adds offset and block size.
  const size_t dataAt = sizeAt + 4 + (std::string(c.mChunk) == "SSND" ? 8 : 0);
  if (c.mClaim4GiB)
    bytes.replace(sizeAt, 4, "\xff\xff\xff\xff");
  bytes.resize(dataAt + c.mFramesKept * 4);
  const std::string in = dir / (std::string("in.") + c.mExtension);
  {
    std::ofstream file(in, std::ios::binary);
    file << bytes;
  }
  const std::string out = dir / "out.wav";
  const RunResult run = RunHost(dir, {"render", kGain, in, out, "--tail", "0"});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
  EXPECT_NE(run.mErr.find("warning: input '" + in + "' is shorter than its header says; using the " +
                          std::to_string(c.mFramesKept) + " frames it holds"),
            std::string::npos)
      << run.mErr;
  const Audio output = ReadAudio(out);
  ASSERT_EQ(output.Frames(), c.mFramesKept);
  for (size_t ch = 0; ch < 2; ++ch)
    for (size_t i = 0; i < c.mFramesKept; ++i)
      ASSERT_EQ(output.mChannels[ch][i], original.mChannels[ch][i]) << "channel " << ch << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderShortInputs,
    ::testing::Values(
        ShortInputCase{"WavClaiming4GiB", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", "data", true, 2400},
        ShortInputCase{"WavCutShort", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", "data", false, 2400},
        ShortInputCase{"AiffCutShort", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", "SSND", false, 1000}),
    [](const ::testing::TestParamInfo<ShortInputCase>& param) { return std::string(param.param.mLabel); });

TEST(ClapHostProgram, ListsDescriptorPortsConfigurationsParametersAndPresets)
{
  ScratchDir dir;
  const RunResult run = RunHost(dir, {"list", kGain});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  for (const char* expected :
       {"id:          org.moxbar.test.gain", "features:    audio-effect",
        "port 0 \"in\": 2 channels, stereo, main",
        "config 1 \"mono\": 1 in / 1 out ports, main in 1 ch, main out 1 ch",
        "7 \"gain\": 0 to 2 (\"0.00 x\" to \"2.00 x\"), default 1 (\"1.00 x\")",
        "9 \"invert\": 0 to 1 (\"off\" to \"on\"), default 0 (\"off\"), stepped", "presets: 2",
        "key \"half-inv\": \"Half Inverted\" (for clap:org.moxbar.test.gain, factory)"})
    EXPECT_NE(run.mOut.find(expected), std::string::npos) << expected << "\n" << run.mOut;
}

struct ErrorCase
{
  const char* mLabel;             // test name
  std::vector<std::string> mArgs; // with {in}, {dir}, {gain}, {bad} placeholders
  const char* mMessage;           // part of the one error line
  int mExitCode;                  // 1 failure, 2 misuse
};

// What the case tried, in failure messages and test names.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(RenderErrors, FailWithOneLineAndLeaveNoOutput)
{
  const ErrorCase& error = GetParam();
  ScratchDir dir;
  const std::string in = dir / "in.wav";
  ASSERT_TRUE(WriteAudio(in, Tone(44100, 2, 440, 0.1, 0.5, kWavFloat)));
  {
    std::ofstream text(dir / "text.wav");
    text << "this is not audio\n";
    std::ofstream wrongSize(dir / "wrong-size.state");
    wrongSize << "123456789";
  }
  // Inputs without a single frame: a 16-bit WAV cut one byte short of its
  // 44-byte header (the data chunk's size incomplete), and a whole header
  // with an empty data chunk.
  ASSERT_TRUE(
      WriteAudio(dir / "header-only.wav", Tone(44100, 2, 440, 0.1, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
  std::filesystem::resize_file(dir / "header-only.wav", 43);
  ASSERT_TRUE(WriteAudio(dir / "no-frames.wav", Tone(44100, 2, 440, 0.0, 0.5, kWavFloat)));
  const std::string out = dir / "out.wav";
  const std::string existing = dir / "existing.wav";
  {
    std::ofstream keep(existing);
    keep << "an earlier result";
  }
  auto expand = [&](std::string arg)
  {
    const std::pair<const char*, std::string> names[] = {
        {"{in}", in}, {"{dir}", dir.Path()}, {"{gain}", kGain}, {"{out}", out}, {"{existing}", existing}};
    for (const auto& name : names)
    {
      const size_t at = arg.find(name.first);
      if (at != std::string::npos)
        arg.replace(at, std::strlen(name.first), name.second);
    }
    return arg;
  };
  std::vector<std::string> args;
  for (const std::string& arg : error.mArgs)
    args.push_back(expand(arg));

  const RunResult run = RunHost(dir, args);
  EXPECT_EQ(run.mExitCode, error.mExitCode) << run.mErr;
  EXPECT_NE(run.mErr.find(error.mMessage), std::string::npos) << run.mErr;
  EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
  EXPECT_EQ(run.mOut, "");
  EXPECT_FALSE(FileExists(out));
  EXPECT_EQ(ReadText(existing), "an earlier result");
  // No temporary file left either: only what the test made.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
  {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    ++files;
  }
  EXPECT_EQ(files, 8u); // in, text, wrong-size, header-only, no-frames, existing, host.out, host.err
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    ::testing::Values(
        ErrorCase{"MissingPlugin", {"render", "{dir}/none.clap", "{in}", "{out}"}, "no such file", 1},
        ErrorCase{"NotAPlugin", {"render", "{in}", "{in}", "{out}"}, "is not a CLAP plug-in", 1},
        ErrorCase{"SharedObjectWithoutEntry",
                  {"render", "/lib/x86_64-linux-gnu/libm.so.6", "{in}", "{out}"},
                  "exports no clap_entry",
                  1},
        ErrorCase{"UnknownPluginId",
                  {"render", "{gain}", "{in}", "{out}", "--plugin-id", "org.moxbar.TEST.gain"},
                  "unknown plug-in id 'org.moxbar.TEST.gain'",
                  1},
        ErrorCase{"MissingInput", {"render", "{gain}", "{dir}/none.wav", "{out}"}, "no such file", 1},
        ErrorCase{"UnreadableInput", {"render", "{gain}", "{dir}/text.wav", "{out}"}, "cannot read input", 1},
        ErrorCase{"InputCutInItsHeader",
                  {"render", "{gain}", "{dir}/header-only.wav", "{out}"},
                  "holds no audio frames",
                  1},
        ErrorCase{"InputWithoutFrames",
                  {"render", "{gain}", "{dir}/no-frames.wav", "{out}"},
                  "holds no audio frames",
                  1},
        ErrorCase{"UnknownPreset",
                  {"render", "{gain}", "{in}", "{out}", "--preset", "Quarter"},
                  "unknown preset 'Quarter'",
                  1},
        ErrorCase{"UnknownParameter",
                  {"render", "{gain}", "{in}", "{out}", "--param", "volume=1"},
                  "unknown parameter 'volume'",
                  1},
        ErrorCase{"UnknownParameterId",
                  {"render", "{gain}", "{in}", "{out}", "--param", "8=1"},
                  "unknown parameter '8'",
                  1},
        ErrorCase{"ValueAboveRange",
                  {"render", "{gain}", "{in}", "{out}", "--param", "gain=2.0001"},
                  "value 2.0001 is out of range for parameter 'gain' (0 to 2)",
                  1},
        ErrorCase{"ValueBelowRange",
                  {"render", "{gain}", "{in}", "{out}", "--param", "gain=-1"},
                  "out of range",
                  1},
        ErrorCase{"UnreadableValue",
                  {"render", "{gain}", "{in}", "{out}", "--param", "invert=maybe"},
                  "cannot read 'maybe' as a value of parameter 'invert'",
                  1},
        ErrorCase{"RefusedState",
                  {"render", "{gain}", "{in}", "{out}", "--load-state", "{dir}/wrong-size.state"},
                  "refused the state",
                  1},
        ErrorCase{"MissingState",
                  {"render", "{gain}", "{in}", "{out}", "--load-state", "{dir}/none.state"},
                  "cannot read",
                  1},
        ErrorCase{"FailureKeepsAnEarlierOutput",
                  {"render", "{gain}", "{in}", "{existing}", "--preset", "Quarter"},
                  "unknown preset",
                  1},
        ErrorCase{"MissingPaths", {"render", "{gain}", "{in}"}, "render needs PLUGIN INPUT OUTPUT", 2},
        ErrorCase{
            "BadBlockSize", {"render", "{gain}", "{in}", "{out}", "--block-size", "0"}, "block size", 2},
        ErrorCase{"UnknownOption",
                  {"render", "{gain}", "{in}", "{out}", "--gain", "2"},
                  "unknown option --gain",
                  2}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.mLabel); });
} // namespace

namespace
{
TEST(ClapHostProgram, DrawsAProgressBarOnATerminalForLongFiles)
{
  ScratchDir dir;
  const std::string in = dir / "long.wav";
  // 30 s of audio at a low rate: long for the bar, quick to render.
  ASSERT_TRUE(WriteAudio(in, Tone(8000, 1, 440, 30.0, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
  // script(1) gives the program a terminal and copies what it drew.
  const std::string command = std::string(MOXBAR_CLAP_HOST_PATH) + " render " + Quote(kGain) + " " +
                              Quote(in) + " " + Quote(dir / "out.wav") + " --block-size 16";
  const RunResult run = RunHostThroughTerminal(dir, command);
  ASSERT_EQ(run.mExitCode, 0) << run.mOut;
  EXPECT_NE(run.mOut.find("[########################################] 100%"), std::string::npos) << run.mOut;
  EXPECT_NE(run.mOut.find("32.00 s (2.00 s tail) at 8000 Hz"), std::string::npos) << run.mOut;
}
} // namespace
