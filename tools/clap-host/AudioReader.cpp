/*
 * Reads an audio file through libsndfile for the host, turning each failure into a HostError whose
 * message names the cause. The constructor first uses stat and faccessat to catch a missing,
 * unreadable or folder path, then opens the file and checks its channels and sample rate. It then
 * reads up to 4096 frames into mFirst, which proves the file holds audio. Read hands those
 * buffered frames out before reading on from the file. The helpers parse libsndfile's header log
 * to tell a damaged header apart from an unknown format, and to spot an audio chunk that runs past
 * the file's end, which Shortfall reports once reading is done.
 */
#include "AudioReader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "FileIO.h"
#include "HostError.h"
#include "SndfileFormat.h"

namespace
{
// Whether the header gives the audio chunk ("data" in WAV, "SSND" in AIFF)
// more bytes than the file holds. libsndfile then reads what is there and
// notes the header's length beside the true one in its log.
bool AudioChunkCutShort(SNDFILE* file)
{
  // The log is copied into a zeroed 16384-byte buffer, so a longer log is cut at that size.
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::istringstream lines(log.data());
  for (std::string line; std::getline(lines, line);)
  {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
      continue;
    // The chunk name plus its trailing space; for example "  data : 1000 (should be 800)" trims to
    // "data " and holds "(should be", so the chunk is cut short.
    const std::string chunk = line.substr(start, 5);
    if ((chunk == "data " || chunk == "SSND ") && line.find("(should be") != std::string::npos)
      return true;
  }
  return false;
}

// The first number libsndfile's log gives for `key` ("sample rate",
// "channels"; any case), as the header stated it.
std::optional<long long> LoggedHeaderValue(const std::string& log, const std::string& key)
{
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
  {
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    std::string name = line.substr(0, colon);
    // A name of only spaces becomes empty here, and the next erase then removes nothing.
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (name != key)
      continue;
    const char* value = line.c_str() + colon + 1;
    char* end = nullptr;
    // strtoll skips leading blanks; for "Sample Rate : 44100" the value " 44100" gives 44100,
    // while a line with no digits after its colon is passed over and the search goes on.
    const long long number = std::strtoll(value, &end, 10);
    if (end != value)
      return number;
  }
  return std::nullopt;
}

std::string SampleRateProblem(const std::string& path, long long rate)
{
  return "input '" + path + "' is damaged: its header gives a sample rate of " + std::to_string(rate) + " Hz";
}

// Why libsndfile could not open `path`, from its error and its log of the
// header as far as it got.
std::string OpenFailure(const std::string& path)
{
  // With a null handle, sf_error and sf_strerror report the failure of the last open.
  const int code = sf_error(nullptr);
  const std::string text = sf_strerror(nullptr);
  std::vector<char> log(16384, '\0');
  sf_command(nullptr, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::optional<long long> rate = LoggedHeaderValue(log.data(), "sample rate");
  // A rate outside 1..INT_MAX cannot fit SF_INFO's int, and it is reported as a damaged header
  // ahead of the general error text.
  if (rate && (*rate <= 0 || *rate > INT_MAX))
    return SampleRateProblem(path, *rate);
  const std::optional<long long> channels = LoggedHeaderValue(log.data(), "channels");
  if (channels && *channels <= 0)
    return "input '" + path + "' is damaged: its header gives " + std::to_string(*channels) + " channels";
  if (code == SF_ERR_UNRECOGNISED_FORMAT)
    return "cannot read input '" + path + "': it is not a sound file this host knows (WAV, FLAC, AIFF, ...)";
  return "cannot read input '" + path + "': " + TidySndfileText(text);
}

} // namespace

AudioReader::AudioReader(const std::string& path) : mPath(path)
{
  struct stat status
  {
  };
  if (stat(path.c_str(), &status) != 0)
    throw HostError("cannot open input '" + path + "': " + ReadProblem(errno, path));
  if (S_ISDIR(status.st_mode))
    throw HostError("cannot open input '" + path + "': it is a folder");
  // AT_EACCESS checks with the effective IDs, so a permission problem gets an errno-based message
  // before libsndfile hides it.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
    throw HostError("cannot open input '" + path + "': " + ReadProblem(errno, path));
  SF_INFO info{};
  mFile = sf_open(path.c_str(), SFM_READ, &info);
  if (!mFile)
    throw HostError(OpenFailure(path));
  // Closed by hand on the way out: the destructor does not run for a
  // constructor that throws.
  auto fail = [this](const std::string& message)
  {
    sf_close(mFile);
    mFile = nullptr;
    throw HostError(message);
  };
  if (info.channels < 1 || info.channels > 2)
    fail("input '" + path + "' has " + std::to_string(info.channels) +
         " channels; only mono and stereo are supported");
  if (info.samplerate <= 0)
    fail(SampleRateProblem(path, info.samplerate));
  mSampleRate = info.samplerate;
  mChannels = info.channels;
  mFormat = info.format;
  // A negative or zero count becomes 0, so mHeaderFrames never wraps.
  mHeaderFrames = info.frames > 0 ? static_cast<uint64_t>(info.frames) : 0;
  // Checked straight after opening, while the log still describes the header parse.
  mCutShort = AudioChunkCutShort(mFile);
  mFirst.resize(4096 * static_cast<size_t>(mChannels));
  const sf_count_t got = sf_readf_float(mFile, mFirst.data(), 4096);
  // mFirst is shrunk to the frames actually read; a negative result counts as none.
  mFirst.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)) * static_cast<size_t>(mChannels));
  const int error = sf_error(mFile);
  if (error != SF_ERR_NO_ERROR)
    fail("cannot read input '" + path + "': " + TidySndfileText(sf_error_number(error)));
  // A file that opens but yields no frame fails here, not at the first Read.
  if (mFirst.empty())
    fail("input '" + path + "' holds no audio frames");
}

AudioReader::~AudioReader()
{
  if (mFile)
    sf_close(mFile);
}

size_t AudioReader::Read(float* to, size_t frames)
{
  const size_t channels = static_cast<size_t>(mChannels);
  size_t done = 0;
  // mFirstUsed counts samples. For stereo with 4096 buffered frames (8192 samples), Read(to, 1000)
  // copies 1000 frames and sets mFirstUsed to 2000.
  if (mFirstUsed < mFirst.size())
  {
    done = std::min(frames, (mFirst.size() - mFirstUsed) / channels);
    std::copy_n(mFirst.data() + mFirstUsed, done * channels, to);
    mFirstUsed += done * channels;
  }
  // Once mProblem is set, the file is not read again; only the buffered frames are still handed
  // out.
  if (done < frames && mProblem.empty())
  {
    const sf_count_t got =
        sf_readf_float(mFile, to + done * channels, static_cast<sf_count_t>(frames - done));
    if (got > 0)
      done += static_cast<size_t>(got);
    // A short read is either the end of the file or an error, and sf_error tells which.
    if (done < frames)
    {
      const int error = sf_error(mFile);
      if (error != SF_ERR_NO_ERROR)
      {
        mProblem = "cannot read input '" + mPath + "': " + TidySndfileText(sf_error_number(error));
        // On an error the call returns 0 and FramesRead does not count this call's frames.
        return 0;
      }
    }
  }
  mFramesRead += done;
  return done;
}

std::string AudioReader::Shortfall() const
{
  // Either sign suffices: a header with 10000 frames and 8000 read gives the message, as does a
  // cut chunk even when every promised frame came.
  if (!mCutShort && mFramesRead >= mHeaderFrames)
    return std::string();
  return "input '" + mPath + "' is shorter than its header says; using the " + std::to_string(mFramesRead) +
         " frames it holds";
}
