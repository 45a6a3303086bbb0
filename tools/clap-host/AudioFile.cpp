#include "AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>

#include "FileIO.h"
#include "HostError.h"

namespace
{
// Whether the header gives the audio chunk ("data" in WAV, "SSND" in AIFF)
// more bytes than the file holds. libsndfile then reads what is there and
// notes the header's length beside the true one in its log.
bool AudioChunkCutShort(SNDFILE* file)
{
  std::vector<char> log(16384, '\0');
  sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::istringstream lines(log.data());
  for (std::string line; std::getline(lines, line);)
  {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
      continue;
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
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (name != key)
      continue;
    const char* value = line.c_str() + colon + 1;
    char* end = nullptr;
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

// libsndfile's message made to read like the host's own: no "System
// error :" prefix, no capital, no full stop; "Error in WAV file. No 'data'
// chunk marker." becomes "its WAV header is damaged: no 'data' chunk marker".
std::string TidySndfileText(std::string text)
{
  const std::string system = "System error : ";
  if (text.compare(0, system.size(), system) == 0)
    text.erase(0, system.size());
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
    text.pop_back();
  const std::string errorIn = "Error in ";
  const size_t fileDot = text.find(" file. ");
  if (text.compare(0, errorIn.size(), errorIn) == 0 && fileDot != std::string::npos)
  {
    std::string detail = text.substr(fileDot + 7);
    detail[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(detail[0])));
    return "its " + text.substr(errorIn.size(), fileDot - errorIn.size()) + " header is damaged: " + detail;
  }
  if (!text.empty())
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Why libsndfile could not open `path`, from its error and its log of the
// header as far as it got.
std::string OpenFailure(const std::string& path)
{
  const int code = sf_error(nullptr);
  const std::string text = sf_strerror(nullptr);
  std::vector<char> log(16384, '\0');
  sf_command(nullptr, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  const std::optional<long long> rate = LoggedHeaderValue(log.data(), "sample rate");
  if (rate && (*rate <= 0 || *rate > INT_MAX))
    return SampleRateProblem(path, *rate);
  const std::optional<long long> channels = LoggedHeaderValue(log.data(), "channels");
  if (channels && *channels <= 0)
    return "input '" + path + "' is damaged: its header gives " + std::to_string(*channels) + " channels";
  if (code == SF_ERR_UNRECOGNISED_FORMAT)
    return "cannot read input '" + path + "': it is not a sound file this host knows (WAV, FLAC, AIFF, ...)";
  return "cannot read input '" + path + "': " + TidySndfileText(text);
}

// A growing file in memory for libsndfile's virtual I/O.
struct MemoryFile
{
  std::vector<uint8_t> mBytes; // the file
  sf_count_t mPosition = 0;    // where the next read or write goes

  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(Of(self).mBytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self)
  {
    MemoryFile& file = Of(self);
    const sf_count_t base = whence == SEEK_CUR   ? file.mPosition
                            : whence == SEEK_END ? static_cast<sf_count_t>(file.mBytes.size())
                                                 : 0;
    if (base + offset < 0)
      return -1;
    file.mPosition = base + offset;
    return file.mPosition;
  }
  static sf_count_t Read(void* to, sf_count_t count, void* self)
  {
    MemoryFile& file = Of(self);
    const sf_count_t size = static_cast<sf_count_t>(file.mBytes.size());
    const sf_count_t got = std::max<sf_count_t>(0, std::min(count, size - file.mPosition));
    if (got > 0)
      std::memcpy(to, file.mBytes.data() + file.mPosition, static_cast<size_t>(got));
    file.mPosition += got;
    return got;
  }
  static sf_count_t Write(const void* from, sf_count_t count, void* self)
  {
    MemoryFile& file = Of(self);
    const size_t end = static_cast<size_t>(file.mPosition + count);
    try
    {
      if (end > file.mBytes.size())
        file.mBytes.resize(end);
    }
    catch (const std::bad_alloc&)
    {
      return 0; // libsndfile reports the short write
    }
    std::memcpy(file.mBytes.data() + file.mPosition, from, static_cast<size_t>(count));
    file.mPosition += count;
    return count;
  }
  static sf_count_t Tell(void* self) { return Of(self).mPosition; }
  static MemoryFile& Of(void* self) { return *static_cast<MemoryFile*>(self); }
};

// Writes every frame of `data` to the open `file` and closes it.
void WriteFrames(SNDFILE* file, const AudioData& data, const std::string& path)
{
  // Integer encodings clip at full scale; the float ones keep overs.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const size_t frames = data.Frames();
  const size_t channels = data.mChannels.size();
  std::vector<float> interleaved(4096 * channels);
  for (size_t start = 0; start < frames; start += 4096)
  {
    const size_t count = std::min<size_t>(4096, frames - start);
    for (size_t f = 0; f < count; ++f)
      for (size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = data.mChannels[c][start + f];
    if (sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(count)) !=
        static_cast<sf_count_t>(count))
    {
      const std::string why = TidySndfileText(sf_strerror(file));
      sf_close(file);
      throw HostError("cannot write '" + path + "': " + why);
    }
  }
  if (sf_close(file) != 0)
    throw HostError("cannot write '" + path + "'");
}

SF_INFO OutputInfo(const AudioData& data, int sourceFormat)
{
  SF_INFO info{};
  info.samplerate = data.mSampleRate;
  info.channels = static_cast<int>(data.mChannels.size());
  info.format = OutputFormatFor(sourceFormat);
  return info;
}
} // namespace

AudioData ReadAudioFile(const std::string& path)
{
  struct stat status
  {
  };
  if (stat(path.c_str(), &status) != 0)
    throw HostError("cannot open input '" + path + "': " + ReadProblem(errno, path));
  if (S_ISDIR(status.st_mode))
    throw HostError("cannot open input '" + path + "': it is a folder");
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
    throw HostError("cannot open input '" + path + "': " + ReadProblem(errno, path));
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw HostError(OpenFailure(path));
  if (info.channels < 1 || info.channels > 2)
  {
    sf_close(file);
    throw HostError("input '" + path + "' has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported");
  }
  if (info.samplerate <= 0)
  {
    sf_close(file);
    throw HostError(SampleRateProblem(path, info.samplerate));
  }
  const bool cutShort = AudioChunkCutShort(file);
  AudioData data;
  data.mSampleRate = info.samplerate;
  data.mFormat = info.format;
  try
  {
    data.mChannels.assign(static_cast<size_t>(info.channels), std::vector<float>());
    std::vector<float> interleaved(4096 * static_cast<size_t>(info.channels));
    sf_count_t got = 0;
    while ((got = sf_readf_float(file, interleaved.data(), 4096)) > 0)
      for (sf_count_t f = 0; f < got; ++f)
        for (int c = 0; c < info.channels; ++c)
          data.mChannels[static_cast<size_t>(c)].push_back(
              interleaved[static_cast<size_t>(f * info.channels + c)]);
  }
  catch (const std::bad_alloc&)
  {
    sf_close(file);
    // The header's count, or what was read when the length is unknown.
    const sf_count_t frames =
        info.frames > 0 && info.frames != SF_COUNT_MAX ? info.frames : static_cast<sf_count_t>(data.Frames());
    throw HostError("not enough memory to read input '" + path + "' (" + std::to_string(frames) + " frames)");
  }
  const int error = sf_error(file);
  sf_close(file);
  if (error != SF_ERR_NO_ERROR)
    throw HostError("cannot read input '" + path + "': " + TidySndfileText(sf_error_number(error)));
  if (data.Frames() == 0)
    throw HostError("input '" + path + "' holds no audio frames");
  if (cutShort || static_cast<sf_count_t>(data.Frames()) < info.frames)
    data.mShortfall = "input '" + path + "' is shorter than its header says; using the " +
                      std::to_string(data.Frames()) + " frames it holds";
  return data;
}

int OutputFormatFor(int sourceFormat)
{
  const int container = sourceFormat & SF_FORMAT_TYPEMASK;
  SF_INFO probe{};
  probe.channels = 2;
  probe.samplerate = 48000;
  probe.format = container | SF_FORMAT_FLOAT;
  if (sf_format_check(&probe))
    return probe.format;
  probe.format = container | SF_FORMAT_PCM_24;
  if (sf_format_check(&probe))
    return probe.format;
  return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
}

void WriteAudioFile(const std::string& path, const AudioData& data, int sourceFormat)
{
  if (WritesInPlace(path))
  {
    // A device or FIFO takes the file front to back, while libsndfile
    // finishes a header by seeking back to it: the file is made in memory
    // and then written out whole.
    MemoryFile memory;
    try
    {
      memory.mBytes.reserve(data.Frames() * data.mChannels.size() * sizeof(float) + 4096);
    }
    catch (const std::bad_alloc&)
    {
      throw HostError("not enough memory to write '" + path + "' (" + std::to_string(data.Frames()) +
                      " frames)");
    }
    SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write,
                     &MemoryFile::Tell};
    SF_INFO info = OutputInfo(data, sourceFormat);
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
      throw HostError("cannot write '" + path + "': " + TidySndfileText(sf_strerror(nullptr)));
    WriteFrames(file, data, path);
    WriteBinaryFileAtomically(path, memory.mBytes);
    return;
  }
  ReplaceFileAtomically(path,
                        [&](const std::string& tempPath)
                        {
                          SF_INFO info = OutputInfo(data, sourceFormat);
                          SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
                          if (!file)
                            throw HostError("cannot write '" + path +
                                            "': " + TidySndfileText(sf_strerror(nullptr)));
                          WriteFrames(file, data, path);
                        });
}
