/*
 * Moves samples between libsndfile's interleaved frames and AudioData's per-channel vectors, 4096
 * frames at a time. ReadAudioFile reads from AudioReader until a read returns zero, turns running
 * out of memory into a HostError naming the frame count, and keeps the reader's shortfall note.
 * WriteAudioFile interleaves each block into AudioWriter over a PendingFile, then finishes and
 * commits.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <new>

#include "AudioReader.h"
#include "AudioWriter.h"
#include "HostError.h"
#include "PendingFile.h"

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
    // Read counts frames, not samples: for stereo the buffer holds 8192 floats.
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
    // A header count of zero or SF_COUNT_MAX means an unknown length, so the message uses the
    // frames gathered so far.
    throw HostError("not enough memory to read input '" + path + "' (" + std::to_string(frames) + " frames)");
  }
  if (!reader.Problem().empty())
    throw HostError(reader.Problem());
  data.mShortfall = reader.Shortfall();
  return data;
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
    // The last block is partial: 10000 frames go out as 4096, 4096 and 1808.
    const size_t count = std::min<size_t>(4096, data.Frames() - start);
    for (size_t f = 0; f < count; ++f)
      for (size_t c = 0; c < channels; ++c)
        interleaved[f * channels + c] = data.mChannels[c][start + f];
    if (!writer.Write(interleaved.data(), count))
      throw HostError(writer.Problem());
  }
  // Finish comes before Commit, so the file is complete before it appears at path.
  writer.Finish();
  writer.Commit();
}
