#pragma once
// Helpers for tests that run the clap-host program: a scratch directory,
// running the program with captured streams, and audio files in and out.
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ToneMagnitude.h"

namespace hosttest
{
// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir
{
public:
  ScratchDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "clap-host-test-XXXXXX").string();
    mPath = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir()
  {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }
  const std::string& Path() const { return mPath; }

private:
  std::string mPath; // the directory
};

struct RunResult
{
  int mExitCode = -1; // the program's exit status, -1 if it did not exit
  std::string mOut;   // standard output
  std::string mErr;   // standard error
};

inline std::string Quote(const std::string& text)
{
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty file for a program's standard input, in a folder of its own (a
// test's scratch folder holds only what the test made): the machine's own
// /dev/null is not handed to what a test runs.
inline const std::string& EmptyInput()
{
  static const ScratchDir folder;
  static const std::string path = []
  {
    const std::string file = folder / "empty";
    std::ofstream(file).flush();
    return file;
  }();
  return path;
}

// Runs the host program with these arguments; the streams go to files in
// `scratch` and are read back. `shellPrefix` goes before the program in the
// shell command: "cd DIR && ", "ulimit -v KIB && ", a launcher.
inline RunResult RunHost(const ScratchDir& scratch, const std::vector<std::string>& args,
                         const std::string& shellPrefix = "")
{
  std::string command = shellPrefix + Quote(MOXBAR_CLAP_HOST_PATH);
  for (const std::string& arg : args)
    command += " " + Quote(arg);
  const std::string out = scratch / "host.out";
  const std::string err = scratch / "host.err";
  command += " <" + Quote(EmptyInput()) + " >" + Quote(out) + " 2>" + Quote(err);
  const int status = std::system(command.c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status))
    result.mExitCode = WEXITSTATUS(status);
  result.mOut = ReadText(out);
  result.mErr = ReadText(err);
  return result;
}

// Runs a shell command with a terminal as its standard streams (through
// script(1)); mOut receives everything the terminal showed (script's own
// record of it goes to a file of the scratch folder).
inline RunResult RunHostThroughTerminal(const ScratchDir& scratch, const std::string& command)
{
  const std::string out = scratch / "terminal.out";
  const std::string line = "script -qec " + Quote(command) + " " + Quote(scratch / "terminal.typescript") +
                           " <" + Quote(EmptyInput()) + " >" + Quote(out) + " 2>&1";
  const int status = std::system(line.c_str());
  RunResult result;
  if (status != -1 && WIFEXITED(status))
    result.mExitCode = WEXITSTATUS(status);
  result.mOut = ReadText(out);
  return result;
}

inline bool FileExists(const std::string& path)
{
  return std::filesystem::exists(path);
}

struct Audio
{
  int mSampleRate = 0;                       // frames per second
  int mFormat = 0;                           // libsndfile format
  std::vector<std::vector<float>> mChannels; // planar samples
  size_t Frames() const { return mChannels.empty() ? 0 : mChannels[0].size(); }
};

inline bool WriteAudio(const std::string& path, const Audio& audio)
{
  SF_INFO info{};
  info.samplerate = audio.mSampleRate;
  info.channels = static_cast<int>(audio.mChannels.size());
  info.format = audio.mFormat;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file)
    return false;
  std::vector<float> interleaved;
  for (size_t f = 0; f < audio.Frames(); ++f)
    for (const auto& channel : audio.mChannels)
      interleaved.push_back(channel[f]);
  const auto frames = static_cast<sf_count_t>(audio.Frames());
  const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

inline Audio ReadAudio(const std::string& path)
{
  Audio audio;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    return audio;
  audio.mSampleRate = info.samplerate;
  audio.mFormat = info.format;
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  audio.mChannels.assign(static_cast<size_t>(info.channels), std::vector<float>());
  for (size_t f = 0; f < static_cast<size_t>(info.frames); ++f)
    for (size_t c = 0; c < audio.mChannels.size(); ++c)
      audio.mChannels[c].push_back(interleaved[f * audio.mChannels.size() + c]);
  return audio;
}

// A sine of this frequency on every channel, the right channel at a
// different level so that swapped or duplicated channels show.
inline Audio Tone(int sampleRate, size_t channels, double hz, double seconds, double level, int format)
{
  Audio audio;
  audio.mSampleRate = sampleRate;
  audio.mFormat = format;
  const size_t frames = static_cast<size_t>(seconds * sampleRate);
  for (size_t c = 0; c < channels; ++c)
  {
    std::vector<float> channel(frames);
    for (size_t i = 0; i < frames; ++i)
      channel[i] =
          static_cast<float>(level * (c == 0 ? 1.0 : 0.5) * std::sin(2 * M_PI * hz * i / sampleRate));
    audio.mChannels.push_back(channel);
  }
  return audio;
}

// A 16-bit stereo WAV whose header gives `frames` frames: the samples of
// `start` (16-bit stereo, at most `frames`) first, then silence in a sparse
// data chunk that takes no disk.
inline bool WriteLongWav(const std::string& path, const Audio& start, uint32_t frames)
{
  if (!WriteAudio(path, start))
    return false;
  std::string bytes = ReadText(path);
  if (bytes.size() < 44 || bytes.compare(36, 4, "data") != 0)
    return false;
  const uint32_t data = frames * 4;
  const uint32_t riff = data + 36;
  bytes.replace(4, 4, reinterpret_cast<const char*>(&riff), 4);
  bytes.replace(40, 4, reinterpret_cast<const char*>(&data), 4);
  std::ofstream(path, std::ios::binary) << bytes;
  std::filesystem::resize_file(path, 44 + uint64_t{data});
  return true;
}

// Whether this tree (the host and this test alike) is built with a sanitizer
// that reserves shadow memory, which an address-space limit leaves no room
// for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif
#else
constexpr bool kShadowMemory = false;
#endif

using moxbar_test::ToneMagnitude;

inline double Rms(const std::vector<float>& samples, size_t begin, size_t end)
{
  double sum = 0;
  for (size_t i = begin; i < end; ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(end - begin));
}
} // namespace hosttest
