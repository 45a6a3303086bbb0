// The clap-host program rendering through the real Moxbar.clap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "AudioFile.h"
#include "AudioThread.h"
#include "BlockProcessor.h"
#include "ClapModule.h"
#include "HostProgramRun.h"
#include "PluginInstance.h"
#include "PrivateXServer.h"
#include "Renderer.h"

using namespace hosttest;

namespace
{
// Path of the plugin binary, fixed at build time through the MOXBAR_CLAP_PATH macro; every test
// here loads this same file.
const std::string kMoxbar = MOXBAR_CLAP_PATH;

// Fixture for the command-line render tests: each test gets its own scratch directory holding a
// freshly written input tone, and renders it through the host program as a child process.
class ClapHostMoxbar : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // One second of 440 Hz, then the host's 2 s tail.
    ASSERT_TRUE(WriteAudio(mInput, Tone(44100, 2, 440, 1.0, 0.5, SF_FORMAT_WAV | SF_FORMAT_FLOAT)));
  }

  // Runs `render <plugin> <input> <output>` followed by the given options, then reads back the
  // written file. The exit code is checked with EXPECT rather than ASSERT, so the output is still
  // read and returned after a failure, and the host's error text is shown with it.
  Audio Render(const std::vector<std::string>& options, const std::string& name)
  {
    std::vector<std::string> args = {"render", kMoxbar, mInput, mDir / name};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = RunHost(mDir, args);
    EXPECT_EQ(run.mExitCode, 0) << run.mErr;
    return ReadAudio(mDir / name);
  }

  ScratchDir mDir;                              // inputs and outputs
  // Declared after mDir on purpose: members are built in declaration order, and this path needs
  // the scratch directory to exist already.
  const std::string mInput = mDir / "tone.wav"; // the tone
};

TEST_F(ClapHostMoxbar, DefaultPresetOnAToneIsLouderThanTheDryPartAndRingsAtItsPitch)
{
  const Audio in = ReadAudio(mInput);
  const Audio out = Render({"--preset", "Default"}, "default.wav");
  // The one-second input is 44100 frames, and the host's default tail adds 2 × 44100, so the
  // output must be 132300 frames long.
  ASSERT_EQ(out.Frames(), in.Frames() + 2 * 44100);
  // Second half of the tone: the dry part alone would be 0.25 x input.
  const size_t begin = 22050, end = 44100;
  const double dry = 0.25 * Rms(in.mChannels[0], begin, end);
  EXPECT_GT(Rms(out.mChannels[0], begin, end), 1.2 * dry);
  // Subtracting the dry share from the output leaves only what the plugin added, so the pitch
  // check below looks at the wet sound alone.
  std::vector<float> wet(end);
  for (size_t i = 0; i < end; ++i)
    wet[i] = out.mChannels[0][i] - 0.25f * in.mChannels[0][i];
  // The wet signal must be at least ten times stronger at 440 Hz than at two nearby frequencies,
  // one below (392 Hz) and one above (493.9 Hz).
  const double at440 = ToneMagnitude(wet, begin, end, 440, 44100);
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, end, 392, 44100));
  EXPECT_GT(at440, 10 * ToneMagnitude(wet, begin, end, 493.9, 44100));
}

TEST_F(ClapHostMoxbar, PresetsByNameAndByKeyAreTheSame)
{
  // The same preset is chosen once by its name and once by its numeric key, 13; the two outputs
  // must match exactly.
  const Audio byName = Render({"--preset", "Snare Variator"}, "by-name.wav");
  const Audio byKey = Render({"--preset", "13"}, "by-key.wav");
  ASSERT_FALSE(byName.mChannels.empty());
  EXPECT_EQ(byName.mChannels, byKey.mChannels);
  // A third render with a different preset rules out the case where the --preset option is ignored
  // altogether.
  const Audio other = Render({"--preset", "Default"}, "default.wav");
  EXPECT_NE(byName.mChannels, other.mChannels) << "the preset changes the sound";
}

TEST_F(ClapHostMoxbar, StateSavedAndLoadedReproducesTheOutputSampleForSample)
{
  const std::string state = mDir / "moxbar.state";
  // A preset plus two parameters given as text, one of them with a unit ("200 Hz"), are all stored
  // into the saved state file.
  const Audio first = Render({"--preset", "Under Water", "--param", "resonance=0.300", "--param",
                              "low freq=200 Hz", "--save-state", state},
                             "first.wav");
  ASSERT_TRUE(FileExists(state));
  // The saved state must have exactly this size in bytes.
  EXPECT_EQ(std::filesystem::file_size(state), 88u);
  const Audio second = Render({"--load-state", state}, "second.wav");
  ASSERT_FALSE(first.mChannels.empty());
  EXPECT_EQ(first.mChannels, second.mChannels);
  // With no options at all the output must differ from the first render, which proves the loaded
  // state, not the defaults, produced the match with `second`.
  const Audio plain = Render({}, "plain.wav");
  EXPECT_NE(first.mChannels, plain.mChannels) << "the state carried the settings";
}

TEST_F(ClapHostMoxbar, ParameterTextsAndRangesAreChecked)
{
  // An out-of-range value must make the host exit with code 1 and name the allowed range in its
  // error text.
  RunResult run = RunHost(mDir, {"render", kMoxbar, mInput, mDir / "x.wav", "--param", "resonators=5"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_NE(run.mErr.find("out of range for parameter 'resonators' (1 to 4)"), std::string::npos) << run.mErr;
  // A value text the parameter cannot parse fails the same way.
  run = RunHost(mDir, {"render", kMoxbar, mInput, mDir / "x.wav", "--param", "filter type=band pass"});
  EXPECT_EQ(run.mExitCode, 1);
  EXPECT_NE(run.mErr.find("cannot read 'band pass'"), std::string::npos) << run.mErr;
  // Neither failed run may leave an output file behind.
  EXPECT_FALSE(FileExists(mDir / "x.wav"));
}

// The whole render in memory, as the host did before it streamed: the
// reference that a streamed render must equal sample for sample. Blocks of
// `blockSize` over the input and the tail, silence past the input's end.
AudioData RenderInMemory(const AudioData& input, uint32_t blockSize, double tailSeconds,
                         const std::vector<std::pair<std::string, double>>& params)
{
  // The plugin is loaded in this process, with no preset given, and named parameters are looked up
  // and flushed to their ids before activation, so the first block already sees them.
  ClapModule module;
  module.Init(kMoxbar);
  PluginInstance plugin(module, "");
  std::vector<std::pair<clap_id, double>> values;
  for (const auto& param : params)
    values.emplace_back(plugin.FindParam(param.first).mId, param.second);
  EXPECT_TRUE(plugin.FlushParamValues(values));
  // The requested tail is rounded to frames, e.g. 0.1 s at 44100 Hz gives 4410. A longer tail
  // reported by the plugin replaces it, capped at 60 s (2646000 frames); UINT32_MAX from the
  // plugin is ignored.
  uint64_t tail = static_cast<uint64_t>(std::llround(tailSeconds * input.mSampleRate));
  if (const std::optional<uint32_t> pluginTail = plugin.TailFrames())
    if (*pluginTail > tail && *pluginTail != UINT32_MAX)
      tail = std::min<uint64_t>(*pluginTail, 60ull * static_cast<uint64_t>(input.mSampleRate));
  const uint32_t channels = static_cast<uint32_t>(input.mChannels.size());
  BlockProcessor processor;
  // The processor's buffers are configured before Activate, which receives 1 as the minimum and
  // blockSize as the maximum frame count.
  ConfigureProcessor(plugin, channels, blockSize, processor);
  EXPECT_TRUE(plugin.Activate(input.mSampleRate, 1, blockSize));

  const uint64_t total = input.Frames() + tail;
  AudioData output;
  output.mSampleRate = input.mSampleRate;
  output.mChannels.assign(channels, std::vector<float>(total));
  const clap_plugin_t* raw = plugin.Plugin();
  // start_processing, every process call and stop_processing run together on the audio thread.
  // Deactivate comes only after that thread's work has returned.
  RunOnAudioThread(
      plugin.Host(),
      [&]
      {
        raw->start_processing(raw);
        const uint32_t mainOut = processor.MainOutputChannels();
        for (uint64_t position = 0; position < total; position += blockSize)
        {
          // Only the last block can be short. For example, 30011 input frames plus a 2 s tail make
          // 118211 frames; with 512-frame blocks that is 230 full blocks and a final block of 451
          // frames.
          const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(blockSize, total - position));
          for (uint32_t c = 0; c < processor.MainInputChannels(); ++c)
            for (uint32_t f = 0; f < frames; ++f)
            {
              const uint64_t at = position + f;
              // Past the input's end the plugin is fed zeros. Plugin inputs beyond the file's
              // channel count repeat its last channel, so a mono file feeds both inputs of a
              // stereo plugin.
              processor.SetInput(c, f,
                                 at < input.Frames() ? input.mChannels[std::min(c, channels - 1)][at] : 0.0f);
            }
          processor.Process(raw, frames);
          for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t f = 0; f < frames; ++f)
              output.mChannels[c][position + f] = static_cast<float>(
                  channels == 1 && mainOut >= 2 ? 0.5 * (processor.Output(0, f) + processor.Output(1, f))
                                                : processor.Output(std::min(c, mainOut - 1), f));
        }
        raw->stop_processing(raw);
      },
      nullptr);
  plugin.Deactivate();
  return output;
}

// One row of the streamed-render comparison: file format, length, block size and tail are varied
// together.
struct StreamCase
{
  const char* mLabel;     // test name
  size_t mChannels;       // mono or stereo
  int mFormat;            // how the input is written
  const char* mExtension; // its file name extension
  size_t mFrames;         // its length: no multiple of the block
  uint32_t mBlockSize;    // --block-size
  double mTail;           // --tail
  size_t mKeptFrames;     // 0: the whole file; else a WAV cut to this many frames, its header unchanged
};

// gtest prints parameters with this function, so failure messages show the case label instead of
// the struct's raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
  *os << c.mLabel;
}

class StreamedRender : public ::testing::TestWithParam<StreamCase>
{
};

// Reading, processing and writing block by block gives the file that
// rendering the whole recording in memory gives, sample for sample, tail
// and last partial block included.
TEST_P(StreamedRender, EqualsTheRenderOfTheWholeRecordingInMemory)
{
  const StreamCase& c = GetParam();
  ScratchDir dir;
  const std::string in = dir / (std::string("in.") + c.mExtension);
  // The duration adds half a frame to mFrames, so that converting it back to whole frames lands on
  // mFrames, as the check on the input's length below requires.
  ASSERT_TRUE(WriteAudio(in, Tone(44100, c.mChannels, 220, (c.mFrames + 0.5) / 44100, 0.7, c.mFormat)));
  if (c.mKeptFrames > 0)
  {
    std::string bytes = ReadText(in);
    // The cut keeps everything up to the "data" chunk id plus 8 bytes (the id and its size field),
    // then 2 bytes per sample per channel of 16-bit PCM. For example, 12345 stereo frames keep
    // 49380 bytes, while the header still announces 30000 frames.
    bytes.resize(bytes.find("data") + 8 + c.mKeptFrames * c.mChannels * 2);
    std::ofstream(in, std::ios::binary) << bytes;
  }
  // The same values as the command line below, given as numbers; "filter type=1" is passed as its
  // numeric value rather than its name.
  const std::vector<std::pair<std::string, double>> params = {{"resonance", 0.97}, {"filter type", 1}};
  const std::string out = dir / (std::string("out.") + c.mExtension);
  const RunResult run =
      RunHost(dir, {"render", kMoxbar, in, out, "--block-size", std::to_string(c.mBlockSize), "--tail",
                    std::to_string(c.mTail), "--param", "resonance=0.97", "--param", "filter type=1"});
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  // Only the cut file must make the host print anything to its error stream.
  EXPECT_EQ(run.mErr.empty(), c.mKeptFrames == 0) << run.mErr;

  const AudioData input = ReadAudioFile(in);
  // The host and the reference must both see only the frames actually present in a cut file.
  ASSERT_EQ(input.Frames(), c.mKeptFrames > 0 ? c.mKeptFrames : c.mFrames);
  const std::string reference = dir / (std::string("reference.") + c.mExtension);
  // The reference is written in the input's format, so quantisation on writing treats both files
  // alike.
  WriteAudioFile(reference, RenderInMemory(input, c.mBlockSize, c.mTail, params), input.mFormat);
  const Audio expected = ReadAudio(reference);
  const Audio streamed = ReadAudio(out);
  ASSERT_EQ(streamed.mFormat, expected.mFormat);
  ASSERT_EQ(streamed.Frames(), expected.Frames());
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both full sample vectors.
  EXPECT_TRUE(streamed.mChannels == expected.mChannels);
  EXPECT_GT(Rms(streamed.mChannels[0], 0, streamed.Frames()), 0.01) << "a render that says something";
}

// The last argument names each test instance after the case's label.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamedRender,
    ::testing::Values(
        StreamCase{"MonoWav", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", 30011, 512, 2.0, 0},
        StreamCase{"StereoWavSmallBlocks", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 20007, 100, 0.1, 0},
        StreamCase{"StereoFlacNoTail", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac", 25013, 4096, 0.0, 0},
        StreamCase{"MonoAiffOddBlocks", 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", 17777, 333, 0.05, 0},
        StreamCase{"StereoWavLargeBlocksNoTail", 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", 9001, 16384, 0.0,
                   0},
        StreamCase{"StereoWavShorterThanItsHeader", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 30000, 512,
                   0.5, 12345}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.mLabel); });

// A picture piped on from standard output is the PNG file alone; the
// summary goes to the error stream.
TEST(ClapHostMoxbarSnapshot, ToStandardOutputTheStreamIsThePictureAlone)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir dir;
  // The exit status is saved to a file inside the braces, because the pipeline's own status is
  // that of cat. Standard error goes to host.err so that only the picture reaches the pipe.
  // Standard input is replaced by an empty input.
  const std::string command = "cd " + Quote(dir.Path()) + " && { " + Quote(MOXBAR_CLAP_HOST_PATH) +
                              " snapshot " + Quote(kMoxbar) + " --scale 0.5 --headless --out /dev/stdout <" +
                              Quote(hosttest::EmptyInput()) +
                              " 2>host.err; echo $? >status; } "
                              "| cat >piped.png";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadText(dir / "status"), "0\n") << ReadText(dir / "host.err");
  const std::string png = ReadText(dir / "piped.png");
  // The first eight bytes must be the PNG signature and the last eight must be the end chunk;
  // anything written to standard output after the picture would break the second check.
  const std::string end("IEND\xae\x42\x60\x82", 8);
  EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  ASSERT_GT(png.size(), end.size());
  EXPECT_EQ(png.substr(png.size() - end.size()), end) << "the stream goes on after the picture's end";
  const std::string err = ReadText(dir / "host.err");
  // The summary line, with the picture size for scale 0.5, must open the error stream.
  EXPECT_EQ(err.rfind("/dev/stdout: 325 x 125, editor of Moxbar at scale 0.5", 0), 0u) << err;
}
} // namespace

namespace
{
// A snapshot plays its input from the file as it reads it, and no further
// than --at: twenty minutes of stereo (212 MB of samples as floats) play to
// their third second in 128 MiB of address space, and the picture is the one
// that the three seconds alone give.
TEST(ClapHostMoxbarSnapshot, PlaysALongInputToItsMomentInAFixedAmountOfMemory)
{
  if (PrivateXServer::FindXvfb().empty())
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  ScratchDir dir;
  const Audio start = Tone(44100, 2, 440, 3.0, 0.5, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_TRUE(WriteAudio(dir / "start.wav", start));
  // The long file begins with the same three seconds of tone as start.wav, so its state at the
  // third second can be compared with a render of start.wav alone.
  ASSERT_TRUE(WriteLongWav(dir / "long.wav", start, 20 * 60 * 44100));
  // The X server runs outside the limit: only the host is held to it.
  PrivateXServer server;
  server.Start(1600, 1200);
  const std::string display = "DISPLAY=" + server.DisplayName() + " ";
  const std::vector<std::string> snapshot = {"snapshot", kMoxbar, "--scale", "1"};
  auto take = [&](const std::vector<std::string>& input, const std::string& prefix)
  {
    std::vector<std::string> args = snapshot;
    args.insert(args.end(), input.begin(), input.end());
    return RunHost(dir, args, prefix + display);
  };

  // A sanitizer's shadow memory does not fit in a limited address space.
  const std::string limit = kShadowMemory ? "" : "ulimit -v 131072 && ";
  RunResult run = take({"--input", dir / "long.wav", "--at", "3", "--out", dir / "long.png"}, limit);
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  // The host's standard output must report that it stopped after 3 s of the long file.
  EXPECT_NE(run.mOut.find("after 3 s of " + dir / "long.wav"), std::string::npos) << run.mOut;
  run = take({"--input", dir / "start.wav", "--out", dir / "start.png"}, "");
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  run = take({"--out", dir / "silent.png"}, "");
  ASSERT_EQ(run.mExitCode, 0) << run.mErr;
  const std::string picture = ReadText(dir / "long.png");
  EXPECT_EQ(picture.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  // Matching pictures show that playback stopped at --at, while differing from the silent render
  // shows that the input was played at all.
  EXPECT_TRUE(picture == ReadText(dir / "start.png")) << "the moment drawn is not the input's third second";
  EXPECT_FALSE(picture == ReadText(dir / "silent.png")) << "the tone left no trace in the picture";
}
} // namespace
