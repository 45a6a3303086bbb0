#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <sstream>
#include <sys/stat.h>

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
} // namespace

AudioData ReadAudioFile(const std::string& path)
{
  struct stat status
  {
  };
  if (stat(path.c_str(), &status) != 0)
    throw HostError("cannot open input '" + path + "': no such file");
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file)
    throw HostError("cannot read input '" + path + "': " + sf_strerror(nullptr));
  if (info.channels < 1 || info.channels > 2)
  {
    sf_close(file);
    throw HostError("input '" + path + "' has " + std::to_string(info.channels) +
                    " channels; only mono and stereo are supported");
  }
  if (info.samplerate <= 0)
  {
    sf_close(file);
    throw HostError("input '" + path + "' has no valid sample rate");
  }
  const bool cutShort = AudioChunkCutShort(file);
  AudioData data;
  data.mSampleRate = info.samplerate;
  data.mFormat = info.format;
  data.mChannels.assign(static_cast<size_t>(info.channels), std::vector<float>());
  std::vector<float> interleaved(4096 * static_cast<size_t>(info.channels));
  sf_count_t got = 0;
  while ((got = sf_readf_float(file, interleaved.data(), 4096)) > 0)
    for (sf_count_t f = 0; f < got; ++f)
      for (int c = 0; c < info.channels; ++c)
        data.mChannels[static_cast<size_t>(c)].push_back(
            interleaved[static_cast<size_t>(f * info.channels + c)]);
  const int error = sf_error(file);
  sf_close(file);
  if (error != SF_ERR_NO_ERROR)
    throw HostError("cannot read input '" + path + "': " + sf_error_number(error));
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
  ReplaceFileAtomically(path,
                        [&](const std::string& tempPath)
                        {
                          SF_INFO info{};
                          info.samplerate = data.mSampleRate;
                          info.channels = static_cast<int>(data.mChannels.size());
                          info.format = OutputFormatFor(sourceFormat);
                          SNDFILE* file = sf_open(tempPath.c_str(), SFM_WRITE, &info);
                          if (!file)
                            throw HostError("cannot write '" + path + "': " + sf_strerror(nullptr));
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
                              const std::string why = sf_strerror(file);
                              sf_close(file);
                              throw HostError("cannot write '" + path + "': " + why);
                            }
                          }
                          if (sf_close(file) != 0)
                            throw HostError("cannot write '" + path + "'");
                        });
}
