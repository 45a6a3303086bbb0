#pragma once
#include <string>
#include <vector>

// A whole audio file in memory, one vector of samples per channel.
struct AudioData
{
  int mSampleRate = 0;                       // frames per second
  int mFormat = 0;                           // libsndfile format of the source (container and encoding)
  std::vector<std::vector<float>> mChannels; // planar samples
  std::string mShortfall; // why the file held less audio than its header says; empty when whole

  size_t Frames() const { return mChannels.empty() ? 0 : mChannels[0].size(); }
};

// Reads a whole file into memory (AudioReader reads one in pieces): WAV,
// FLAC, AIFF (anything libsndfile reads) with one or two channels. Throws
// HostError for a missing, unreadable or unsupported file, and for one
// without a single audio frame. A file cut short of what its header says
// gives the frames it holds, with mShortfall saying so. The messages say
// what is wrong in the user's words: a folder that cannot be entered, a
// damaged header (sample rate, channels), too little memory.
AudioData ReadAudioFile(const std::string& path);

// Writes `data` as AudioWriter does: in the container the name of `path`
// promises, else in that of `sourceFormat`. A file appears only once
// complete; a device or FIFO gets the finished file written into it. Throws
// HostError on failure.
void WriteAudioFile(const std::string& path, const AudioData& data, int sourceFormat);
