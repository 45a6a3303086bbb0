// End-to-end runs of the clap-host program on generated inputs, through a
// small test plug-in whose output is known exactly (input x gain, negated
// when "invert" is on) and which fails on any call made on the wrong thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "HostProgramRun.h"
#include "PrivateXServer.h"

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

// Names in `dir` of temporary files left behind.
std::vector<std::string> TemporaryFiles(const std::string& dir)
{
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

struct FormatCase
{
  const char* mLabel;     // test name
  const char* mExtension; // input file name extension
  int mInputFormat;       // how the input is written
  const char* mOutput;    // output file name
  int mExpectedOutput;    // what the host must write; 0 when the name is refused
  size_t mChannels;       // mono or stereo
  int mSampleRate;        // input rate
  int mBlockSize;         // --block-size
  const char* mRefusal;   // the refusal after "cannot write '{out}': ", for a name refused
};

// What the case tried, in failure messages.
void PrintTo(const FormatCase& c, std::ostream* os)
{
  *os << c.mExtension << " to " << c.mOutput << ", " << c.mChannels << " channels at " << c.mSampleRate
      << " Hz, blocks of " << c.mBlockSize;
}

class RenderFormats : public ::testing::TestWithParam<FormatCase>
{
};

// The output's name promises a container (in any case): it gets that
// container, with the samples a render into it always had; a name without
// an extension, or with one that names no audio format, gets the input's.
// A name promising an audio format the host does not write is refused
// before the plug-in or the input is opened.
TEST_P(RenderFormats, WritesTheContainerTheNameGivesWithFloatSamplesAtTheInputsRate)
{
  const FormatCase& format = GetParam();
  ScratchDir dir;
  const std::string in = dir / (std::string("in.") + format.mExtension);
  const std::string out = dir / format.mOutput;
  ASSERT_TRUE(WriteAudio(in, Tone(format.mSampleRate, format.mChannels, 440, 0.3, 0.5, format.mInputFormat)));
  const Audio input = ReadAudio(in); // as quantised by the input format

  if (format.mRefusal)
  {
    // A plug-in and an input that could not be opened, and an earlier
    // output and state that must stay: the refusal comes first.
    std::ofstream(in) << "this is not audio\n";
    std::ofstream(out) << "an earlier result";
    const RunResult run =
        RunHost(dir, {"render", dir / "none.clap", in, out, "--save-state", dir / "s.state"});
    EXPECT_EQ(run.mExitCode, 1) << run.mErr;
    EXPECT_EQ(run.mErr, "clap-host: error: cannot write '" + out + "': " + format.mRefusal + "\n");
    EXPECT_EQ(run.mOut, "");
    EXPECT_EQ(ReadText(out), "an earlier result");
    EXPECT_FALSE(FileExists(dir / "s.state"));
    EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
    return;
  }

  const RunResult run = RunHost(dir, {"render", kGain, in, out, "--param", "gain=0.5", "--tail", "0.1",
                                      "--block-size", std::to_string(format.mBlockSize)});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  // The container as libsndfile reads it back from the bytes, whatever the name.
  const Audio output = ReadAudio(out);
  EXPECT_EQ(output.mFormat, format.mExpectedOutput)
      << std::hex << "0x" << output.mFormat << " instead of 0x" << format.mExpectedOutput;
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

const int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
const int kFlac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
const int kAiff16 = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
const int kFlac24 = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
const int kAiffFloat = SF_FORMAT_AIFF | SF_FORMAT_FLOAT;

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFormats,
    ::testing::Values(
        FormatCase{"Wav16", "wav", kWav16, "out.wav", kWavFloat, 1, 44100, 512, nullptr},
        FormatCase{"Wav24", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", kWavFloat, 2, 48000, 1,
                   nullptr},
        FormatCase{"Aiff", "aiff", kAiff16, "out.aiff", kAiffFloat, 2, 96000, 64, nullptr},
        FormatCase{"Flac", "flac", kFlac16, "out.flac", kFlac24, 1, 44100, 4096, nullptr},
        FormatCase{"WavFloat", "wav", kWavFloat, "out.wav", kWavFloat, 2, 22050, 333, nullptr},
        // The name's container, not the input's.
        FormatCase{"WavToFlac", "wav", kWavFloat, "out.flac", kFlac24, 2, 44100, 512, nullptr},
        FormatCase{"WavToFlacInCapitals", "wav", kWav16, "out.FLAC", kFlac24, 1, 48000, 512, nullptr},
        FormatCase{"FlacToAiff", "flac", kFlac16, "out.aiff", kAiffFloat, 2, 44100, 512, nullptr},
        FormatCase{"FlacToAif", "flac", kFlac16, "out.aif", kAiffFloat, 1, 44100, 64, nullptr},
        FormatCase{"WavToAifc", "wav", kWav16, "out.AifC", kAiffFloat, 2, 44100, 512, nullptr},
        FormatCase{"AiffToWav", "aiff", kAiff16, "out.wav", kWavFloat, 2, 44100, 512, nullptr},
        FormatCase{"AiffToFlac", "aiff", kAiff16, "out.flac", kFlac24, 2, 96000, 512, nullptr},
        FormatCase{"FlacToWav", "flac", kFlac16, "out.Wav", kWavFloat, 2, 44100, 512, nullptr},
        FormatCase{"WavToCaf", "wav", kWav16, "out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 2, 44100, 512,
                   nullptr},
        FormatCase{"FlacToAu", "flac", kFlac16, "out.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 1, 44100, 512,
                   nullptr},
        // No extension, or one that names no audio format: the input's container.
        FormatCase{"FlacToNoExtension", "flac", kFlac16, "out", kFlac24, 2, 44100, 512, nullptr},
        FormatCase{"AiffToText", "aiff", kAiff16, "out.txt", kAiffFloat, 2, 44100, 512, nullptr},
        FormatCase{"WavToRaw", "wav", kWav16, "out.raw", kWavFloat, 1, 44100, 512, nullptr},
        FormatCase{"FlacToHiddenName", "flac", kFlac16, ".wav", kFlac24, 1, 44100, 512, nullptr},
        // Lossy formats are refused, whatever the input.
        FormatCase{"WavToMp3Refused", "wav", kWav16, "out.mp3", 0, 2, 44100, 512,
                   "MP3 is not a format this host writes (WAV, FLAC, AIFF, CAF, AU)"},
        FormatCase{"FlacToOggRefused", "flac", kFlac16, "out.Ogg", 0, 2, 44100, 512,
                   "Ogg is not a format this host writes (WAV, FLAC, AIFF, CAF, AU)"},
        FormatCase{"AiffToM4aRefused", "aiff", kAiff16, "out.M4A", 0, 2, 44100, 512,
                   "M4A is not a format this host writes (WAV, FLAC, AIFF, CAF, AU)"}),
    [](const ::testing::TestParamInfo<FormatCase>& param) { return std::string(param.param.mLabel); });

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
  // Through a symbolic link, as a saved state often is.
  std::filesystem::create_symlink("state.bin", dir / "link.state");
  run = RunHost(dir, {"render", kGain, in, dir / "second.wav", "--load-state", dir / "link.state"});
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
  // A private "full" device (as /dev/full: every write fails for want of
  // space), for the cases that name it.
  const std::string full = dir / "full";
  const bool needsFull = std::any_of(error.mArgs.begin(), error.mArgs.end(),
                                     [](const std::string& arg) { return arg == "{full}"; });
  if (needsFull && mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here, and /dev/full itself is not written by tests";
  auto expand = [&](std::string arg)
  {
    const std::pair<const char*, std::string> names[] = {
        {"{in}", in},   {"{dir}", dir.Path()},    {"{gain}", kGain},
        {"{out}", out}, {"{existing}", existing}, {"{full}", full}};
    for (const auto& name : names)
      for (size_t at; (at = arg.find(name.first)) != std::string::npos;)
        arg.replace(at, std::strlen(name.first), name.second);
    return arg;
  };
  std::vector<std::string> args;
  for (const std::string& arg : error.mArgs)
    args.push_back(expand(arg));

  const RunResult run = RunHost(dir, args);
  EXPECT_EQ(run.mExitCode, error.mExitCode) << run.mErr;
  EXPECT_NE(run.mErr.find(expand(error.mMessage)), std::string::npos) << run.mErr;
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
  // in, text, wrong-size, header-only, no-frames, existing, host.out, host.err (and full)
  EXPECT_EQ(files, needsFull ? 9u : 8u);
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
        // A state that cannot be saved leaves the output as it was, or
        // makes none; an output that cannot be written leaves the state.
        ErrorCase{"StateFolderMissingKeepsAnEarlierOutput",
                  {"render", "{gain}", "{in}", "{existing}", "--save-state", "{dir}/none/s.state"},
                  "cannot write '{dir}/none/s.state': folder '{dir}/none' does not exist",
                  1},
        ErrorCase{"StateFolderMissingMakesNoOutput",
                  {"render", "{gain}", "{in}", "{out}", "--save-state", "{dir}/none/s.state"},
                  "folder '{dir}/none' does not exist",
                  1},
        ErrorCase{"StateIsAFolder",
                  {"render", "{gain}", "{in}", "{existing}", "--save-state", "{dir}"},
                  "cannot write '{dir}': it is a folder",
                  1},
        ErrorCase{"StateOnAFullDeviceKeepsAnEarlierOutput",
                  {"render", "{gain}", "{in}", "{existing}", "--save-state", "{full}"},
                  "cannot write '{dir}/full': no space left on its disk",
                  1},
        ErrorCase{"StateOnAFullDeviceMakesNoOutput",
                  {"render", "{gain}", "{in}", "{out}", "--save-state", "{full}"},
                  "no space left on its disk",
                  1},
        ErrorCase{"OutputOnAFullDeviceKeepsAnEarlierState",
                  {"render", "{gain}", "{in}", "{full}", "--save-state", "{existing}"},
                  "cannot write '{dir}/full': no space left on its disk",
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

namespace
{
bool IsCharacterDevice(const std::string& path, dev_t device)
{
  struct stat status
  {
  };
  return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == device;
}

// Reads a FIFO to its end on a thread of its own, as a program reading the
// host's output would. The FIFO is held open for writing meanwhile, so that
// neither side waits for the other to open it and the reader sees the end
// only once Finish lets go, whether the host wrote into it or not.
class FifoReader
{
public:
  explicit FifoReader(const std::string& path) : mHold(open(path.c_str(), O_RDWR | O_CLOEXEC))
  {
    mThread = std::thread(
        [this, path]
        {
          const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0)
            return;
          char buffer[65536];
          ssize_t got = 0;
          while ((got = read(fd, buffer, sizeof buffer)) > 0)
            mBytes.append(buffer, static_cast<size_t>(got));
          close(fd);
        });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool Holding() const { return mHold >= 0; }
  // Everything that came through.
  const std::string& Finish()
  {
    if (mHold >= 0)
      close(mHold);
    mHold = -1;
    if (mThread.joinable())
      mThread.join();
    return mBytes;
  }

private:
  int mHold;           // a writer's end, held until Finish
  std::thread mThread; // the reader
  std::string mBytes;  // what it read
};

// What the output path names.
enum class OutputKind
{
  NewFile,      // nothing yet
  Device,       // a character device like /dev/null
  Fifo,         // a named pipe with a reader
  Link,         // a symbolic link to an earlier result in a subfolder
  DanglingLink, // a symbolic link to a file not made yet
  Input,        // the input file, spelled some way: refused
  StateFile,    // the --save-state file, spelled some way: refused
};

struct OutputPathCase
{
  const char* mLabel;             // test name
  OutputKind mKind;               // what {out} names
  std::string mOut;               // its spelling, relative to the scratch folder
  std::vector<std::string> mArgs; // with {gain}, {out}, {dir}; run in the scratch folder
};

void PrintTo(const OutputPathCase& c, std::ostream* to)
{
  *to << c.mLabel;
}

class RenderOutputPaths : public ::testing::TestWithParam<OutputPathCase>
{
};

// The temporary file and rename are for regular files and new paths only: a
// link is followed, a device or FIFO is written in place, and an output
// that is the input is refused before anything is read.
TEST_P(RenderOutputPaths, WriteWhereThePathLeadsAndNeverOverTheInput)
{
  const OutputPathCase& c = GetParam();
  ScratchDir dir;
  ASSERT_TRUE(WriteAudio(dir / "in.wav", Tone(44100, 2, 440, 0.1, 0.5, kWavFloat)));
  std::filesystem::create_directory(dir / "sub");
  ASSERT_TRUE(WriteAudio(dir / "sub/target.wav", Tone(44100, 1, 220, 0.05, 0.9, kWavFloat)));
  std::filesystem::create_symlink("sub/target.wav", dir / "link.wav");
  std::filesystem::create_symlink("sub/new.wav", dir / "new-link.wav");
  std::filesystem::create_symlink("in.wav", dir / "to-input.wav");
  std::filesystem::create_hard_link(dir / "in.wav", dir / "hard.wav");
  std::filesystem::create_hard_link(dir / "sub/target.wav", dir / "target-hard.wav");
  const std::string inputBytes = ReadText(dir / "in.wav");
  const std::string targetBytes = ReadText(dir / "sub/target.wav");
  const Audio input = ReadAudio(dir / "in.wav");

  std::string out = c.mOut;
  const dev_t null = makedev(1, 3);
  if (c.mKind == OutputKind::Device)
  {
    // A private device node of the same kind: the machine's own /dev/null
    // is never written (and a rename over it would replace it).
    if (mknod((dir / "null").c_str(), S_IFCHR | 0666, null) != 0)
      GTEST_SKIP() << "cannot make a device node here (it needs root), and /dev/null itself is not written";
    out = dir / "null";
  }
  std::optional<FifoReader> reader;
  if (c.mKind == OutputKind::Fifo)
  {
    ASSERT_EQ(mkfifo((dir / c.mOut).c_str(), 0600), 0);
    reader.emplace(dir / c.mOut);
    ASSERT_TRUE(reader->Holding());
  }

  std::vector<std::string> args;
  for (std::string arg : c.mArgs)
  {
    const std::pair<const char*, std::string> names[] = {
        {"{gain}", kGain}, {"{out}", out}, {"{dir}", dir.Path()}};
    for (const auto& name : names)
      if (const size_t at = arg.find(name.first); at != std::string::npos)
        arg.replace(at, std::strlen(name.first), name.second);
    args.push_back(arg);
  }
  const RunResult run = RunHost(dir, args, "cd " + Quote(dir.Path()) + " && ");
  EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());

  if (c.mKind == OutputKind::Input)
  {
    EXPECT_EQ(run.mExitCode, 1) << run.mErr;
    EXPECT_NE(run.mErr.find("is the input file 'in.wav'; choose another path"), std::string::npos)
        << run.mErr;
    EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
    EXPECT_EQ(run.mOut, "");
    EXPECT_TRUE(ReadText(dir / "in.wav") == inputBytes) << "the input was changed";
    EXPECT_FALSE(FileExists(dir / "out.wav"));
    return;
  }

  if (c.mKind == OutputKind::StateFile)
  {
    EXPECT_EQ(run.mExitCode, 1) << run.mErr;
    EXPECT_NE(run.mErr.find("is the output '" + out + "'; choose another path for the --save-state file"),
              std::string::npos)
        << run.mErr;
    EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), 1) << run.mErr;
    EXPECT_EQ(run.mOut, "");
    EXPECT_TRUE(ReadText(dir / "sub/target.wav") == targetBytes) << "the earlier result was changed";
    EXPECT_FALSE(FileExists(dir / "out.wav"));
    EXPECT_FALSE(FileExists(dir / "sub/new.wav"));
    return;
  }

  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  EXPECT_EQ(run.mOut.rfind(out + ": ", 0), 0u) << run.mOut;
  switch (c.mKind)
  {
  case OutputKind::NewFile:
    ExpectScaled(input, ReadAudio(dir / c.mOut), 1.0, 0.25);
    break;
  case OutputKind::Device:
    EXPECT_TRUE(IsCharacterDevice(out, null)) << out << " is no longer the device";
    EXPECT_TRUE(IsCharacterDevice("/dev/null", null));
    break;
  case OutputKind::Fifo:
  {
    const std::string bytes = reader->Finish();
    EXPECT_TRUE(std::filesystem::is_fifo(dir / c.mOut)) << "the FIFO was replaced";
    {
      std::ofstream copy(dir / "from-fifo.wav", std::ios::binary);
      copy << bytes;
    }
    // The reader got the whole file, its header finished.
    EXPECT_EQ(bytes.size(), std::filesystem::file_size(dir / "from-fifo.wav"));
    ExpectScaled(input, ReadAudio(dir / "from-fifo.wav"), 1.0, 0.25);
    break;
  }
  case OutputKind::Link:
  case OutputKind::DanglingLink:
  {
    const std::string target = c.mKind == OutputKind::Link ? "sub/target.wav" : "sub/new.wav";
    ASSERT_TRUE(std::filesystem::is_symlink(dir / c.mOut)) << "the link was replaced";
    EXPECT_EQ(std::filesystem::read_symlink(dir / c.mOut).string(), target);
    ExpectScaled(input, ReadAudio(dir / target), 1.0, 0.25);
    break;
  }
  case OutputKind::Input:
  case OutputKind::StateFile:
    break;
  }
}

const std::vector<std::string> kRenderToOut = {"render", "{gain}", "in.wav", "{out}", "--tail", "0.25"};

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOutputPaths,
    ::testing::Values(
        OutputPathCase{"NewFile", OutputKind::NewFile, "out.wav", kRenderToOut},
        OutputPathCase{"CharacterDevice", OutputKind::Device, "", kRenderToOut},
        OutputPathCase{"Fifo", OutputKind::Fifo, "out.fifo", kRenderToOut},
        OutputPathCase{"SymbolicLink", OutputKind::Link, "link.wav", kRenderToOut},
        OutputPathCase{"DanglingSymbolicLink", OutputKind::DanglingLink, "new-link.wav", kRenderToOut},
        OutputPathCase{"InputSamePath", OutputKind::Input, "in.wav", kRenderToOut},
        OutputPathCase{"InputDotSlash", OutputKind::Input, "./in.wav", kRenderToOut},
        OutputPathCase{"InputThroughSubfolder", OutputKind::Input, "sub/../in.wav", kRenderToOut},
        OutputPathCase{"InputAbsolute", OutputKind::Input, "{dir}/in.wav", kRenderToOut},
        OutputPathCase{"InputThroughLink", OutputKind::Input, "to-input.wav", kRenderToOut},
        OutputPathCase{"InputHardLink", OutputKind::Input, "hard.wav", kRenderToOut},
        OutputPathCase{"StateOverInput",
                       OutputKind::Input,
                       "out.wav",
                       {"render", "{gain}", "in.wav", "out.wav", "--save-state", "./in.wav"}},
        // The state and the output are one file, however spelled: refused
        // before either is written.
        OutputPathCase{"StateOverNewOutput",
                       OutputKind::StateFile,
                       "out.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "out.wav"}},
        OutputPathCase{"StateOverOutputDotSlash",
                       OutputKind::StateFile,
                       "out.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "./out.wav"}},
        OutputPathCase{"StateOverOutputAbsolute",
                       OutputKind::StateFile,
                       "sub/../out.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "{dir}/out.wav"}},
        OutputPathCase{"StateOverOutputThroughLink",
                       OutputKind::StateFile,
                       "link.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "sub/target.wav"}},
        OutputPathCase{"StateOverOutputThroughDanglingLink",
                       OutputKind::StateFile,
                       "new-link.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "sub/new.wav"}},
        OutputPathCase{"StateOverOutputHardLink",
                       OutputKind::StateFile,
                       "sub/target.wav",
                       {"render", "{gain}", "in.wav", "{out}", "--save-state", "target-hard.wav"}},
        OutputPathCase{"SnapshotOverInput",
                       OutputKind::Input,
                       "sub/../in.wav",
                       {"snapshot", "{gain}", "--scale", "1", "--input", "in.wav", "--out", "{out}"}}),
    [](const ::testing::TestParamInfo<OutputPathCase>& param) { return std::string(param.param.mLabel); });

// The file streams through the host: two minutes of stereo at 44.1 kHz
// (85 MB of samples in and out) render in 64 MiB of address space, which
// holds the program and a few blocks but not the recording.
TEST(ClapHostProgram, RendersALongFileInAFixedAmountOfMemory)
{
  if (kShadowMemory)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in a limited address space";
  ScratchDir dir;
  const uint32_t frames = 120 * 44100;
  ASSERT_TRUE(WriteLongWav(dir / "in.wav", Audio{44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {{}, {}}}, frames));

  const RunResult run =
      RunHost(dir, {"render", kGain, dir / "in.wav", dir / "out.wav"}, "ulimit -v 65536 && ");
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  EXPECT_EQ(run.mErr, "");
  EXPECT_NE(run.mOut.find("122.00 s (2.00 s tail) at 44100 Hz"), std::string::npos) << run.mOut;
  SF_INFO info{};
  SNDFILE* out = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(out, nullptr);
  sf_close(out);
  EXPECT_EQ(info.frames, sf_count_t{frames} + 2 * 44100);
  EXPECT_EQ(info.channels, 2);
}

class RenderToStandardOutput : public ::testing::TestWithParam<const char*>
{
};

// Piped on, the stream is the file alone, as long as its header says, with
// the samples the same render writes to a file; the summary goes to the
// error stream.
TEST_P(RenderToStandardOutput, StreamIsTheFileAloneAndTheSummaryGoesToTheErrorStream)
{
  ScratchDir dir;
  ASSERT_TRUE(WriteAudio(dir / "in.wav", Tone(44100, 2, 440, 0.1, 0.5, kWavFloat)));
  const std::string render = Quote(MOXBAR_CLAP_HOST_PATH) + " render " + Quote(kGain) + " in.wav ";
  const std::string command = "cd " + Quote(dir.Path()) + " && { " + render + Quote(GetParam()) +
                              " --tail 0.25 <" + Quote(EmptyInput()) +
                              " 2>host.err; echo $? >status; } | cat >piped.wav && " + render +
                              "file.wav --tail 0.25 <" + Quote(EmptyInput()) + " >file.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir / "file.out");
  EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "host.err");
  const std::string piped = ReadText(dir / "piped.wav");
  ASSERT_GT(piped.size(), 44u);
  uint32_t riffSize = 0;
  std::memcpy(&riffSize, piped.data() + 4, 4);
  EXPECT_EQ(riffSize + 8ull, piped.size()) << "bytes after the WAV file";
  const Audio file = ReadAudio(dir / "file.wav");
  ASSERT_EQ(file.Frames(), 4410u + 11025u); // 0.1 s and the 0.25 s tail
  EXPECT_TRUE(ReadAudio(dir / "piped.wav").mChannels == file.mChannels);
  const std::string err = ReadText(dir / "host.err");
  EXPECT_EQ(err.rfind(std::string(GetParam()) + ": 0.35 s (0.25 s tail) at 44100 Hz", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Names, RenderToStandardOutput, ::testing::Values("/dev/stdout", "/proc/self/fd/1"),
                         [](const ::testing::TestParamInfo<const char*>& param)
                         { return std::string(param.param) == "/dev/stdout" ? "DevStdout" : "ProcSelfFd1"; });

struct FifoCase
{
  const char* mLabel;     // test name
  const char* mExtension; // input file name extension
  int mFormat;            // how the input is written
  double mKept;           // the part of the input's bytes kept: 1 whole, less cut short
};

void PrintTo(const FifoCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class RenderToAFifo : public ::testing::TestWithParam<FifoCase>
{
};

// A FIFO's reader gets a whole file, all the frames its header gives, with
// the samples the same render writes to a file.
TEST_P(RenderToAFifo, ReaderGetsAWholeFileWithTheRendersSamples)
{
  const FifoCase& c = GetParam();
  ScratchDir dir;
  const std::string in = dir / (std::string("in.") + c.mExtension);
  ASSERT_TRUE(WriteAudio(in, Tone(44100, 2, 440, 0.5, 0.5, c.mFormat)));
  if (c.mKept < 1)
    std::filesystem::resize_file(in, static_cast<uintmax_t>(std::filesystem::file_size(in) * c.mKept));
  const std::string fileOut = dir / (std::string("file.") + c.mExtension);
  const RunResult toFile = RunHost(dir, {"render", kGain, in, fileOut, "--tail", "0.1"});
  ASSERT_EQ(toFile.mExitCode, 0) << toFile.mErr;

  // Named as a WAV file: a FIFO gets the input's container whatever its name.
  const std::string fifo = dir / "out.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.Holding());
  const RunResult run = RunHost(dir, {"render", kGain, in, fifo, "--tail", "0.1"});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  const std::string streamed = dir / (std::string("streamed.") + c.mExtension);
  std::ofstream(streamed, std::ios::binary) << reader.Finish();

  const Audio file = ReadAudio(fileOut);
  SF_INFO info{};
  SNDFILE* header = sf_open(streamed.c_str(), SFM_READ, &info);
  ASSERT_NE(header, nullptr) << sf_strerror(nullptr);
  sf_close(header);
  const Audio stream = ReadAudio(streamed);
  EXPECT_EQ(stream.mFormat, file.mFormat);
  ASSERT_GE(stream.Frames(), file.Frames());
  const size_t padded = stream.Frames() - file.Frames();
  for (size_t ch = 0; ch < 2; ++ch)
  {
    EXPECT_TRUE(
        std::equal(file.mChannels[ch].begin(), file.mChannels[ch].end(), stream.mChannels[ch].begin()));
    EXPECT_TRUE(std::all_of(stream.mChannels[ch].begin() + static_cast<long>(file.Frames()),
                            stream.mChannels[ch].end(), [](float x) { return x == 0.0f; }));
  }
  // Every frame the header gives is there.
  SNDFILE* again = sf_open(streamed.c_str(), SFM_READ, &info);
  ASSERT_NE(again, nullptr);
  std::vector<float> frames(static_cast<size_t>(info.frames + 1) * 2);
  EXPECT_EQ(sf_readf_float(again, frames.data(), info.frames + 1), info.frames);
  sf_close(again);
  EXPECT_EQ(run.mErr.find(toFile.mErr.substr(0, toFile.mErr.size() - 1)), 0u) << run.mErr;
  EXPECT_EQ(std::count(run.mErr.begin(), run.mErr.end(), '\n'), c.mKept < 1 ? 1 : 0) << run.mErr;
  EXPECT_EQ(padded, 0u) << "an input seen to be short from its header gets a header for what it holds";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToAFifo,
    ::testing::Values(FifoCase{"Wav", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0},
                      FifoCase{"Aiff", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0},
                      FifoCase{"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0},
                      FifoCase{"Au", "au", SF_FORMAT_AU | SF_FORMAT_FLOAT, 1.0},
                      FifoCase{"WavCutShort", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.6},
                      FifoCase{"AiffCutShort", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.6}),
    [](const ::testing::TestParamInfo<FifoCase>& param) { return std::string(param.param.mLabel); });

// The host started directly, without a shell, so that a test can signal it
// and see how it ended. Its streams go to host.out and host.err in the
// scratch folder. Traced, it stops at its first instruction for the test's
// ptrace calls (and ends with the test).
class SpawnedHost
{
public:
  SpawnedHost(const ScratchDir& dir, const std::vector<std::string>& args, bool traced)
      : mOut(dir / "host.out"), mErr(dir / "host.err")
  {
    std::vector<std::string> argv = {MOXBAR_CLAP_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const std::string& input = EmptyInput();
    mPid = fork();
    if (mPid == 0)
    {
      // Only async-signal-safe calls between fork and exec.
      const int in = open(input.c_str(), O_RDONLY);
      const int out = open(mOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(mErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
        _exit(127);
      if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        _exit(126);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
  }
  ~SpawnedHost()
  {
    if (mPid > 0 && !mWaited)
    {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }
  SpawnedHost(const SpawnedHost&) = delete;
  SpawnedHost& operator=(const SpawnedHost&) = delete;

  pid_t Pid() const { return mPid; }

  // Waits for the end, or takes the wait status of an end a tracer saw;
  // mExitCode is -1 when a signal ended the host.
  RunResult Wait(std::optional<int> seenEnd = std::nullopt)
  {
    int status = seenEnd.value_or(0);
    while (!seenEnd && waitpid(mPid, &status, 0) < 0 && errno == EINTR)
    {
    }
    mWaited = true;
    RunResult result;
    result.mExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status))
      result.mErr = "(ended by signal " + std::to_string(WTERMSIG(status)) + ") ";
    result.mOut = ReadText(mOut);
    result.mErr += ReadText(mErr);
    return result;
  }

private:
  std::string mOut;     // its standard output
  std::string mErr;     // its standard error
  pid_t mPid = -1;      // the host
  bool mWaited = false; // reaped
};

// Waits until `fd` has something to read or the host ends; true for the former.
bool WaitForBytesFrom(int fd, pid_t host)
{
  const int hostFd = static_cast<int>(syscall(SYS_pidfd_open, host, 0));
  if (hostFd < 0)
    return false;
  pollfd watched[2] = {{fd, POLLIN, 0}, {hostFd, POLLIN, 0}};
  int ready = 0;
  while ((ready = poll(watched, 2, -1)) < 0 && errno == EINTR)
  {
  }
  close(hostFd);
  return ready > 0 && (watched[0].revents & POLLIN) && !(watched[1].revents & POLLIN);
}

#if defined(__x86_64__)
// Runs a traced host (stopped at its exec) until the rename that puts
// `target` in place has returned, sends it `signal` there and lets it go on
// untraced. False when the host ended before that rename (`status` then
// holds its end) or could not be traced further.
bool SignalRightAfterRenameTo(pid_t host, const std::string& target, int signal, int& status)
{
  if (waitpid(host, &status, 0) != host || !WIFSTOPPED(status))
    return false;
  ptrace(PTRACE_SETOPTIONS, host, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  const int memory = open(("/proc/" + std::to_string(host) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  bool renaming = false; // inside the rename to `target`
  int passOn = 0;        // a signal the host received, handed on
  bool found = false;
  while (memory >= 0 && !found && ptrace(PTRACE_SYSCALL, host, nullptr, passOn) == 0 &&
         waitpid(host, &status, 0) == host && WIFSTOPPED(status))
  {
    passOn = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80))
    {
      passOn = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, host, sizeof info, &info) <= 0)
      break;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY)
    {
      const uint64_t nr = info.entry.nr;
      const uint64_t newPath = nr == SYS_rename                            ? info.entry.args[1]
                               : nr == SYS_renameat || nr == SYS_renameat2 ? info.entry.args[3]
                                                                           : 0;
      char path[4096] = {};
      renaming = newPath != 0 && pread(memory, path, sizeof path - 1, static_cast<off_t>(newPath)) > 0 &&
                 std::string(path) == target;
    }
    else if (info.op == PTRACE_SYSCALL_INFO_EXIT && renaming)
    {
      kill(host, signal);
      found = true;
    }
  }
  if (memory >= 0)
    close(memory);
  // On its way, signalled or not.
  if (WIFSTOPPED(status))
    ptrace(PTRACE_DETACH, host, nullptr, nullptr);
  return found;
}
#endif

// Where the signal reaches the render.
enum class SignalPoint
{
  ReadingAFifoInput,  // the input comes through a FIFO; signalled while more is to come
  WritingAFifoOutput, // the output is a FIFO whose reader has stopped reading
  BetweenTheRenames,  // the new state is in place, the new output not yet
};

struct InterruptCase
{
  const char* mLabel; // test name
  int mSignal;        // SIGINT or SIGTERM
  SignalPoint mPoint; // where it lands
};

void PrintTo(const InterruptCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class InterruptedRender : public ::testing::TestWithParam<InterruptCase>
{
};

// Ctrl+C or SIGTERM leaves the output and the state a pair: both as they
// were when the signal comes before the results are put in place, both new
// when it comes while they are; one line says which, and the run exits
// with 128 + the signal's number, leaving no temporary file.
TEST_P(InterruptedRender, LeavesOutputAndStateAPairAndSaysWhichInOneLine)
{
  const InterruptCase& c = GetParam();
#if !defined(__x86_64__)
  if (c.mPoint == SignalPoint::BetweenTheRenames)
    GTEST_SKIP() << "the test stops the host at a rename through x86-64 system call numbers";
#endif
  ScratchDir dir;
  // A second of stereo floats (352 KB) and the 2 s tail: far more than a
  // pipe holds, so a FIFO output stops the host until it is read.
  const std::string wav = dir / "in.wav";
  ASSERT_TRUE(WriteAudio(wav, Tone(44100, 2, 440, 1.0, 0.5, kWavFloat)));
  const std::string state = dir / "s.state";
  std::ofstream(state) << "an earlier state";
  std::string in = wav;
  std::string out = dir / "out.wav";
  std::ofstream(out) << "an earlier result";
  if (c.mPoint == SignalPoint::ReadingAFifoInput)
  {
    in = dir / "in.fifo";
    ASSERT_EQ(mkfifo(in.c_str(), 0600), 0);
  }
  int outputReader = -1;
  if (c.mPoint == SignalPoint::WritingAFifoOutput)
  {
    out = dir / "out.fifo";
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    outputReader = open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(outputReader, 0);
  }

  SpawnedHost host(dir, {"render", kGain, in, out, "--save-state", state},
                   c.mPoint == SignalPoint::BetweenTheRenames);
  ASSERT_GT(host.Pid(), 0);
  std::string sent; // what the output FIFO got
  switch (c.mPoint)
  {
  case SignalPoint::ReadingAFifoInput:
  {
    // The open waits for the host's, which comes after its handlers are set.
    const int writer = open(in.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string bytes = ReadText(wav);
    ASSERT_EQ(write(writer, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
    kill(host.Pid(), c.mSignal);
    close(writer); // the input ends: the render could now finish
    break;
  }
  case SignalPoint::WritingAFifoOutput:
  {
    ASSERT_TRUE(WaitForBytesFrom(outputReader, host.Pid())) << ReadText(dir / "host.err");
    kill(host.Pid(), c.mSignal);
    // Read on to the end: the host may write again, and must stop.
    fcntl(outputReader, F_SETFL, 0);
    char buffer[65536];
    for (ssize_t got; (got = read(outputReader, buffer, sizeof buffer)) > 0;)
      sent.append(buffer, static_cast<size_t>(got));
    close(outputReader);
    break;
  }
  case SignalPoint::BetweenTheRenames:
  {
#if defined(__x86_64__)
    int status = 0;
    if (!SignalRightAfterRenameTo(host.Pid(), state, c.mSignal, status))
    {
      const bool ended = WIFEXITED(status) || WIFSIGNALED(status);
      const RunResult run = host.Wait(ended ? std::optional<int>(status) : std::nullopt);
      if (run.mExitCode == 126)
        GTEST_SKIP() << "the test may not trace the host here";
      FAIL() << "the host never renamed its state into place: " << run.mErr;
    }
#endif
    break;
  }
  }
  const RunResult run = host.Wait();

  const std::string name = c.mSignal == SIGINT ? "SIGINT" : "SIGTERM";
  EXPECT_EQ(run.mExitCode, 128 + c.mSignal) << run.mErr;
  EXPECT_EQ(run.mOut, "");
  EXPECT_TRUE(TemporaryFiles(dir.Path()).empty());
  switch (c.mPoint)
  {
  case SignalPoint::ReadingAFifoInput:
    EXPECT_EQ(run.mErr, "clap-host: interrupted (" + name + "); '" + out + "' and '" + state +
                            "' are left as they were\n");
    EXPECT_EQ(ReadText(out), "an earlier result");
    EXPECT_EQ(ReadText(state), "an earlier state");
    break;
  case SignalPoint::WritingAFifoOutput:
    EXPECT_EQ(run.mErr, "clap-host: interrupted (" + name + "); '" + state + "' is left as it was; '" + out +
                            "' keeps what was sent\n");
    EXPECT_EQ(ReadText(state), "an earlier state");
    EXPECT_TRUE(std::filesystem::is_fifo(out)) << "the FIFO was replaced";
    EXPECT_EQ(sent.rfind("RIFF", 0), 0u) << "the FIFO did not get the file's start";
    break;
  case SignalPoint::BetweenTheRenames:
    EXPECT_EQ(run.mErr, "clap-host: interrupted (" + name + ") once the results were in place: '" + out +
                            "' and '" + state + "' are the new ones\n");
    ExpectScaled(ReadAudio(wav), ReadAudio(out), 1.0, 2.0);
    EXPECT_NE(ReadText(state), "an earlier state");
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedRender,
    ::testing::Values(InterruptCase{"CtrlCWhileReadingAFifoInput", SIGINT, SignalPoint::ReadingAFifoInput},
                      InterruptCase{"SigtermWhileReadingAFifoInput", SIGTERM, SignalPoint::ReadingAFifoInput},
                      InterruptCase{"CtrlCWhileWritingAFifoOutput", SIGINT, SignalPoint::WritingAFifoOutput},
                      InterruptCase{"SigtermWhileWritingAFifoOutput", SIGTERM,
                                    SignalPoint::WritingAFifoOutput},
                      InterruptCase{"CtrlCBetweenTheRenames", SIGINT, SignalPoint::BetweenTheRenames},
                      InterruptCase{"SigtermBetweenTheRenames", SIGTERM, SignalPoint::BetweenTheRenames}),
    [](const ::testing::TestParamInfo<InterruptCase>& param) { return std::string(param.param.mLabel); });

struct FullSpoolCase
{
  const char* mLabel; // test name
  size_t mFreeBytes;  // room left in the temporary folder's 64 KiB disk
};

void PrintTo(const FullSpoolCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class RenderToAFifoWithAFullTemporaryFolder : public ::testing::TestWithParam<FullSpoolCase>
{
};

// FLAC for a FIFO is made in $TMPDIR first: when that folder's disk is full
// (from the start, or before the file is done), the one line names the
// folder and the way out, not the FIFO; the FIFO gets nothing, the saved
// state stays as it was.
TEST_P(RenderToAFifoWithAFullTemporaryFolder, NamesTheFolderAndTmpdir)
{
  const FullSpoolCase& c = GetParam();
  ScratchDir dir;
  const std::string spool = dir / "spool";
  std::filesystem::create_directory(spool);
  // A small disk of its own, mounted where only the host sees it.
  const std::string mountSpool = "mount -t tmpfs -o size=64k tmpfs " + Quote(spool);
  if (std::system(("unshare -m sh -c " + Quote(mountSpool + " && umount " + Quote(spool)) + " 2>" +
                   Quote(dir / "mount.err"))
                      .c_str()) != 0)
    GTEST_SKIP() << "a disk of its own cannot be mounted here (unshare -m and a tmpfs mount need root)";
  const std::string in = dir / "in.flac";
  ASSERT_TRUE(WriteAudio(in, Tone(44100, 2, 440, 2.0, 0.5, SF_FORMAT_FLAC | SF_FORMAT_PCM_16)));
  std::ofstream(dir / "s.state") << "an earlier state";
  const std::string fifo = dir / "ff.flac";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FifoReader reader(fifo);
  ASSERT_TRUE(reader.Holding());

  // Filled up to the asked room (`yes` stops when the disk is full), then
  // the host run in the same mount namespace with TMPDIR there.
  const std::string fill = "{ yes | head -c " + std::to_string(64 * 1024 - c.mFreeBytes) + " >" +
                           Quote(spool + "/fill") + "; } 2>" + Quote(dir / "fill.err") + "; ";
  const std::string prefix =
      "unshare -m sh -c " +
      Quote(mountSpool + " && { " + fill + "} && TMPDIR=" + Quote(spool) + " exec \"$0\" \"$@\"") + " ";
  const RunResult run = RunHost(dir, {"render", kGain, in, fifo, "--save-state", dir / "s.state"}, prefix);
  EXPECT_EQ(run.mExitCode, 1) << run.mErr;
  EXPECT_EQ(run.mErr,
            "clap-host: error: cannot write '" + fifo + "': temporary folder '" + spool +
                "', where it is made first: no space left on its disk; TMPDIR can name another folder\n");
  EXPECT_EQ(run.mOut, "");
  EXPECT_EQ(reader.Finish(), "");
  EXPECT_EQ(ReadText(dir / "s.state"), "an earlier state");
  EXPECT_TRUE(std::filesystem::is_empty(spool)) << "the mount stayed the host's own";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderToAFifoWithAFullTemporaryFolder,
                         ::testing::Values(FullSpoolCase{"FullFromTheStart", 0},
                                           FullSpoolCase{"FillingUpOnTheWay", 16 * 1024}),
                         [](const ::testing::TestParamInfo<FullSpoolCase>& param)
                         { return std::string(param.param.mLabel); });

// How a message case runs the host.
enum class Limit
{
  None,
  Permission, // where folder and file permissions hold, also for root
  Sticky,     // also where a sticky folder holds root to a file's owner
  Bounded,    // within 10 s, and with 256 MiB of address space where no
              // sanitizer needs more: a read without end fails the case
              // instead of filling the machine or hanging
};

struct MessageCase
{
  const char* mLabel; // test name
  // Makes the files in the scratch folder; returns the arguments, with
  // {gain} and {dir} placeholders.
  std::function<std::vector<std::string>(const ScratchDir& dir)> mSetup;
  std::string mMessage; // the whole error line after "clap-host: error: ", with {dir}
  Limit mLimit;         // how it runs
  std::string mLocked;  // for Limit::Permission: what must be closed to the host; for
                        // Limit::Sticky: a file the host must not be able to remove
};

std::string Expand(std::string text, const ScratchDir& dir)
{
  const std::pair<const char*, std::string> names[] = {{"{gain}", kGain}, {"{dir}", dir.Path()}};
  for (const auto& name : names)
    for (size_t at; (at = text.find(name.first)) != std::string::npos;)
      text.replace(at, std::strlen(name.first), name.second);
  return text;
}

// Root passes every permission check through two capabilities; without them
// in its bounding set (setpriv drops them for the host) it is held to the
// mode bits as any user is.
std::string PermissionsHoldPrefix()
{
  return geteuid() == 0 ? "setpriv --bounding-set -dac_override,-dac_read_search " : "";
}

// A 16-bit stereo WAV of a tone with bytes of its header replaced.
std::vector<std::string> PatchedWav(const ScratchDir& dir, size_t at, const std::string& bytes)
{
  EXPECT_TRUE(WriteAudio(dir / "in.wav", Tone(44100, 2, 440, 0.1, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16)));
  std::string file = ReadText(dir / "in.wav");
  file.replace(at, bytes.size(), bytes);
  std::ofstream(dir / "in.wav", std::ios::binary) << file;
  return {"render", "{gain}", "{dir}/in.wav", "{dir}/out.wav"};
}

std::vector<std::string> PlainInput(const ScratchDir& dir)
{
  EXPECT_TRUE(WriteAudio(dir / "in.wav", Tone(44100, 2, 440, 0.1, 0.5, kWavFloat)));
  return {"render", "{gain}", "{dir}/in.wav", "{dir}/out.wav"};
}

// A folder of mode 0 holding a copy of `name`.
void LockedFolderWith(const ScratchDir& dir, const std::string& name)
{
  std::filesystem::create_directory(dir / "locked");
  std::filesystem::copy_file(name == "gain.clap" ? kGain : dir / name, dir / ("locked/" + name));
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::none);
}

void PrintTo(const MessageCase& c, std::ostream* to)
{
  *to << c.mLabel;
}

class RenderMessages : public ::testing::TestWithParam<MessageCase>
{
};

// Each failure is one line that says what is wrong in the user's words, not
// in a library's.
TEST_P(RenderMessages, SayWhatIsWrongInOneLine)
{
  const MessageCase& c = GetParam();
  ScratchDir dir;
  const std::vector<std::string> args = c.mSetup(dir);
  if (args.empty())
    GTEST_SKIP() << "the case's files cannot be made here (a device node needs root)";
  std::string prefix;
  if (c.mLimit == Limit::Bounded)
    prefix = std::string(kShadowMemory ? "" : "ulimit -v 262144 && ") + "timeout -s KILL 10 ";
  if (c.mLimit == Limit::Permission || c.mLimit == Limit::Sticky)
  {
    prefix = PermissionsHoldPrefix();
    if (c.mLimit == Limit::Sticky && geteuid() == 0)
      prefix.insert(prefix.find(' ', std::strlen("setpriv --bounding-set ")), ",-fowner");
    const std::string locked = dir / c.mLocked;
    const std::string probe = c.mLimit == Limit::Sticky               ? "rm -f " + Quote(locked)
                              : std::filesystem::is_directory(locked) ? "cd " + Quote(locked)
                                                                      : "head -c 1 " + Quote(locked);
    // The host is run only where the same launcher is seen to work and to
    // be refused what the case locks. What they say goes to a file.
    const std::string quiet = " >" + Quote(dir / "probe.out") + " 2>&1";
    if (std::system((prefix + "true" + quiet).c_str()) != 0 ||
        std::system((prefix + "sh -c " + Quote(probe) + quiet).c_str()) == 0)
      GTEST_SKIP() << "permission checks do not hold here (root, and setpriv cannot drop the capabilities "
                      "that bypass them)";
  }
  std::vector<std::string> expanded;
  for (const std::string& arg : args)
    expanded.push_back(Expand(arg, dir));
  const RunResult run = RunHost(dir, expanded, prefix);
  // Open again, so that the scratch folder can be removed.
  std::error_code ignored;
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  EXPECT_EQ(run.mExitCode, 1) << run.mErr;
  EXPECT_EQ(run.mErr, "clap-host: error: " + Expand(c.mMessage, dir) + "\n");
  EXPECT_EQ(run.mOut, "");
  EXPECT_FALSE(FileExists(dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderMessages,
    ::testing::Values(
        MessageCase{
            "SampleRateZero", [](const ScratchDir& dir) { return PatchedWav(dir, 24, std::string(4, '\0')); },
            "input '{dir}/in.wav' is damaged: its header gives a sample rate of 0 Hz", Limit::None, ""},
        MessageCase{"NoChannels",
                    [](const ScratchDir& dir) { return PatchedWav(dir, 22, std::string(2, '\0')); },
                    "input '{dir}/in.wav' is damaged: its header gives 0 channels", Limit::None, ""},
        MessageCase{"NoDataChunk",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      std::filesystem::resize_file(dir / "in.wav", 30);
                      return args;
                    },
                    "cannot read input '{dir}/in.wav': its WAV header is damaged: no 'data' chunk marker",
                    Limit::None, ""},
        MessageCase{
            "NotASoundFile",
            [](const ScratchDir& dir)
            {
              std::ofstream(dir / "in.wav") << "this is not audio\n";
              return std::vector<std::string>{"render", "{gain}", "{dir}/in.wav", "{dir}/out.wav"};
            },
            "cannot read input '{dir}/in.wav': it is not a sound file this host knows (WAV, FLAC, AIFF, ...)",
            Limit::None, ""},
        MessageCase{
            "InputInAFolderThatCannotBeEntered",
            [](const ScratchDir& dir)
            {
              PlainInput(dir);
              LockedFolderWith(dir, "in.wav");
              return std::vector<std::string>{"render", "{gain}", "{dir}/locked/in.wav", "{dir}/out.wav"};
            },
            "cannot open input '{dir}/locked/in.wav': no permission to enter folder '{dir}/locked'",
            Limit::Permission, "locked"},
        MessageCase{"InputNotReadable",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      std::filesystem::permissions(dir / "in.wav", std::filesystem::perms::none);
                      return args;
                    },
                    "cannot open input '{dir}/in.wav': no permission to read it", Limit::Permission,
                    "in.wav"},
        MessageCase{
            "PluginInAFolderThatCannotBeEntered",
            [](const ScratchDir& dir)
            {
              PlainInput(dir);
              LockedFolderWith(dir, "gain.clap");
              return std::vector<std::string>{"render", "{dir}/locked/gain.clap", "{dir}/in.wav",
                                              "{dir}/out.wav"};
            },
            "cannot open plug-in '{dir}/locked/gain.clap': no permission to enter folder '{dir}/locked'",
            Limit::Permission, "locked"},
        MessageCase{
            "OutputInAFolderThatCannotBeEntered",
            [](const ScratchDir& dir)
            {
              PlainInput(dir);
              LockedFolderWith(dir, "in.wav");
              return std::vector<std::string>{"render", "{gain}", "{dir}/in.wav", "{dir}/locked/out.wav"};
            },
            "cannot write '{dir}/locked/out.wav': no permission to enter folder '{dir}/locked'",
            Limit::Permission, "locked"},
        MessageCase{"OutputFolderMissing",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      args.back() = "{dir}/none/deeper/out.wav";
                      return args;
                    },
                    "cannot write '{dir}/none/deeper/out.wav': folder '{dir}/none' does not exist",
                    Limit::None, ""},
        MessageCase{"OutputIsAFolder",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      std::filesystem::create_directory(dir / "folder");
                      args.back() = "{dir}/folder";
                      return args;
                    },
                    "cannot write '{dir}/folder': it is a folder", Limit::None, ""},
        MessageCase{"MissingState",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      args.insert(args.end(), {"--load-state", "{dir}/none.state"});
                      return args;
                    },
                    "cannot read '{dir}/none.state': no such file", Limit::None, ""},
        // A saved state is a small regular file: anything that could feed
        // bytes for ever, or block, is refused before it is read.
        MessageCase{"StateFromAZeroDevice",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      // The machine's own /dev/zero is not touched: a node of the same kind.
                      if (mknod((dir / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0)
                        return std::vector<std::string>();
                      args.insert(args.end(), {"--load-state", "{dir}/zero"});
                      return args;
                    },
                    "cannot read '{dir}/zero': it is a character device, not a file", Limit::Bounded, ""},
        MessageCase{"StateFromAFifoWithoutWriter",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      EXPECT_EQ(mkfifo((dir / "state.fifo").c_str(), 0600), 0);
                      args.insert(args.end(), {"--load-state", "{dir}/state.fifo"});
                      return args;
                    },
                    "cannot read '{dir}/state.fifo': it is a FIFO, not a file", Limit::Bounded, ""},
        MessageCase{"StateLargerThanAStateCanBe",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      std::ofstream(dir / "big.state", std::ios::binary) << std::string(64 * 1024 + 1, 'x');
                      args.insert(args.end(), {"--load-state", "{dir}/big.state"});
                      return args;
                    },
                    "cannot read '{dir}/big.state': it is larger than a saved state can be (64 KiB)",
                    Limit::Bounded, ""},
        MessageCase{"StateIsAFolder",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      std::filesystem::create_directory(dir / "states");
                      args.insert(args.end(), {"--load-state", "{dir}/states"});
                      return args;
                    },
                    "cannot read '{dir}/states': it is a folder", Limit::Bounded, ""},
        MessageCase{"OutputPathEmpty",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      args.back() = "";
                      return args;
                    },
                    "the output path is empty", Limit::None, ""},
        MessageCase{"StatePathEmpty",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      args.insert(args.end(), {"--save-state", ""});
                      return args;
                    },
                    "the --save-state path is empty", Limit::None, ""},
        MessageCase{"OutputOfAnotherUserInAStickyFolder",
                    [](const ScratchDir& dir)
                    {
                      std::vector<std::string> args = PlainInput(dir);
                      // As /tmp is to a user: a sticky folder of someone
                      // else's, holding a file of a third's. The chowns fail
                      // without root; the case is then skipped.
                      std::filesystem::create_directory(dir / "sticky");
                      EXPECT_EQ(chmod((dir / "sticky").c_str(), 01777), 0);
                      (void)!chown((dir / "sticky").c_str(), 65533, 65533);
                      for (const char* name : {"sticky/out.wav", "sticky/probe"})
                      {
                        std::ofstream(dir / name) << "another user's file";
                        (void)!chown((dir / name).c_str(), 65534, 65534);
                      }
                      args.back() = "{dir}/sticky/out.wav";
                      return args;
                    },
                    "cannot write '{dir}/sticky/out.wav': it belongs to another user, and its folder "
                    "'{dir}/sticky' is sticky: only the file's owner may replace it",
                    Limit::Sticky, "sticky/probe"}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.mLabel); });
} // namespace

namespace
{
// A plug-in named by a bare file name, from its own folder: the command
// loads that file, whatever the loader's library path holds.
struct BareNameCase
{
  const char* mLabel;             // test name
  std::string mPlugin;            // the bundle, run from its folder by its file name
  std::vector<std::string> mArgs; // with {name} (the bare name) and {dir} (the scratch folder)
  std::string mOut;               // the start of standard output, with {name}
};

void PrintTo(const BareNameCase& c, std::ostream* to)
{
  *to << c.mLabel;
}

class BareFileNames : public ::testing::TestWithParam<BareNameCase>
{
};

TEST_P(BareFileNames, LoadTheFileInTheCurrentFolder)
{
  const BareNameCase& c = GetParam();
  const bool drawsTheEditor = c.mArgs[0] == "snapshot";
  if (drawsTheEditor && PrivateXServer::FindXvfb().empty())
  {
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  }
  ScratchDir dir;
  ASSERT_TRUE(WriteAudio(dir / "in.wav", Tone(44100, 2, 440, 0.1, 0.5, kWavFloat)));
  const std::filesystem::path plugin(c.mPlugin);
  const std::string name = plugin.filename().string();
  auto expand = [&](std::string text)
  {
    const std::pair<const char*, std::string> names[] = {{"{name}", name}, {"{dir}", dir.Path()}};
    for (const auto& each : names)
      for (size_t at; (at = text.find(each.first)) != std::string::npos;)
        text.replace(at, std::strlen(each.first), each.second);
    return text;
  };
  std::vector<std::string> args;
  for (const std::string& arg : c.mArgs)
    args.push_back(expand(arg));
  // The snapshot starts an X server of its own.
  const RunResult run =
      RunHost(dir, args, "cd " + Quote(plugin.parent_path().string()) + " && env -u DISPLAY ");
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  EXPECT_EQ(run.mOut.rfind(expand(c.mOut), 0), 0u) << run.mOut;
  // Nothing to say: Moxbar's editor found its resources beside the module.
  EXPECT_EQ(run.mErr, "");
  if (c.mArgs[0] == "render")
  {
    ExpectScaled(ReadAudio(dir / "in.wav"), ReadAudio(dir / "out.wav"), 1.0, 0.0);
  }
  if (drawsTheEditor)
  {
    EXPECT_TRUE(FileExists(dir / "editor.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BareFileNames,
    ::testing::Values(BareNameCase{"List", kGain, {"list", "{name}"}, "bundle: {name} (CLAP "},
                      BareNameCase{"Render",
                                   kGain,
                                   {"render", "{name}", "{dir}/in.wav", "{dir}/out.wav", "--tail", "0"},
                                   "{dir}/out.wav: "},
                      BareNameCase{"SnapshotOfMoxbar",
                                   MOXBAR_CLAP_PATH,
                                   {"snapshot", "{name}", "--scale", "1", "--out", "{dir}/editor.png"},
                                   "{dir}/editor.png: 650 x 250, editor of Moxbar"}),
    [](const ::testing::TestParamInfo<BareNameCase>& param) { return std::string(param.param.mLabel); });
} // namespace
