#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

// An audio file read front to back in pieces, so that a file of any length
// takes a few buffers of memory: WAV, FLAC, AIFF (anything libsndfile
// reads) with one or two channels. Opening checks the file as a whole read
// would, including that it holds at least one frame; a file cut short of
// what its header says reads to where it ends, and Shortfall then says so.
// Read neither throws nor prints, so it may run on a rendering thread.
class AudioReader
{
public:
  // Throws HostError for a missing, unreadable or unsupported file and for
  // one without a single audio frame, saying what is wrong in the user's
  // words: a folder that cannot be entered, a damaged header.
  explicit AudioReader(const std::string& path);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }
  int Format() const { return mFormat; } // libsndfile format: container and encoding
  // What the header promises; the file may hold fewer (SF_COUNT_MAX when
  // the length is unknown).
  uint64_t HeaderFrames() const { return mHeaderFrames; }
  // The frames the file holds as far as can be told before reading them:
  // the header's count, or 0 when it gives none or the file is seen to be
  // cut short of it.
  uint64_t ExpectedFrames() const
  {
    return mCutShort || mHeaderFrames >= uint64_t{INT64_MAX} ? 0 : mHeaderFrames;
  }

  // Reads up to `frames` interleaved frames into `to`; fewer only at the
  // end of the audio, 0 past it or on a read error (Problem then says what).
  size_t Read(float* to, size_t frames);
  const std::string& Problem() const { return mProblem; }
  uint64_t FramesRead() const { return mFramesRead; }
  // Once the end is read: why the file held less audio than its header
  // says, or empty when it was whole.
  std::string Shortfall() const;

private:
  std::string mPath;          // as named
  SNDFILE* mFile = nullptr;   // open until destroyed
  int mSampleRate = 0;        // frames per second
  int mChannels = 0;          // 1 or 2
  int mFormat = 0;            // libsndfile format
  uint64_t mHeaderFrames = 0; // as the header says
  bool mCutShort = false;     // the audio chunk's size runs past the file's end
  std::vector<float> mFirst;  // the first frames, read to see there is one
  size_t mFirstUsed = 0;      // of them handed out, in samples
  uint64_t mFramesRead = 0;   // handed out so far
  std::string mProblem;       // why a read failed
};
