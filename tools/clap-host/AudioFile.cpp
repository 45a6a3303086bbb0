#include "AudioFile.h"

#include <sndfile.h>

#include <cctype>
#include <new>

#include "AudioReader.h"
#include "AudioWriter.h"
#include "HostError.h"
#include "PendingFile.h"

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

AudioData ReadAudioFile(const std::string& path)
{
  AudioReader reader(path);
  AudioData data;
  data.mSampleRate = reader.SampleRate();
  data.mFormat = reader.Format();
  const size_t channels = static_cast<size_t>(reader.Channels());
  try
  {
    data.mChannels.assign(channels, std::vector<float>());
    std::vector<float> interleaved(4096 * channels);
    size_t got = 0;
    while ((got = reader.Read(interleaved.data(), 4096)) > 0)
      for (size_t f = 0; f < got; ++f)
        for (size_t c = 0; c < channels; ++c)
          data.mChannels[c].push_back(interleaved[f * channels + c]);
  }
  catch (const std::bad_alloc&)
  {
    // The header's count, or what was read when the length is unknown.
    const uint64_t frames = reader.HeaderFrames() > 0 && reader.HeaderFrames() != uint64_t{SF_COUNT_MAX}
                                ? reader.HeaderFrames()
                                : static_cast<uint64_t>(data.Frames());
    throw HostError("not enough memory to read input '" + path + "' (" + std::to_string(frames) + " frames)");
  }
  if (!reader.Problem().empty())
    throw HostError(reader.Problem());
  data.mShortfall = reader.Shortfall();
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
  PendingFile file(path);
  AudioWriter writer(file, data.mSampleRate, static_cast<int>(data.mChannels.size()), sourceFormat,
                     data.Frames());
  const size_t channels = data.mChannels.size();
  std::vector<float> interleaved(4096 * channels);
  for (size_t start = 0; start < data.Frames(); start += 4096)
  {
    const size_t count = std::min<size_t>(4096, data.Frames() - start);
    for (size_t f = 0; f < count; ++f)
      for (size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = data.mChannels[c][start + f];
    if (!writer.Write(interleaved.data(), count))
      throw HostError(writer.Problem());
  }
  writer.Finish();
  writer.Commit();
}
