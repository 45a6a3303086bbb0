#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "PendingFile.h"

typedef struct sf_private_tag SNDFILE;

// An audio file written front to back in pieces into a PendingFile, in the
// container its file name promises (ContainerNamedBy), else in that of the
// source format (a name without an audio extension, a device, a FIFO), with
// 32-bit float samples, or 24-bit integers where the container has no float
// encoding (FLAC).
//
// A regular file gets its header finished by libsndfile at the end, so it
// is whole whatever the count of frames. A device or FIFO cannot seek back
// to a header, so it gets one made for the promised count of frames before
// the first sample, and the samples as they come (WAV and AIFF; their PEAK
// chunk, which needs every sample first, becomes padding). Should fewer
// frames come, silence fills the file up to the promised count, so that the
// reader still gets a whole file. Where no count is promised, and for FLAC,
// whose stream header holds a checksum of all samples, the file is made in
// an unnamed spool file in the temporary folder ($TMPDIR, else /tmp) and
// copied in at Commit; a failure there names that folder.
//
// Write neither throws nor prints, so it may run on a rendering thread.
class AudioWriter
{
public:
  // `promisedFrames`: how many frames will be written, 0 when not known.
  // Throws HostError when the encoder or a device cannot be opened, and
  // for a name that promises a format the host does not write.
  AudioWriter(PendingFile& destination, int sampleRate, int channels, int sourceFormat,
              uint64_t promisedFrames);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Appends `frames` interleaved frames; false on failure, Problem saying
  // why.
  bool Write(const float* from, size_t frames);
  const std::string& Problem() const { return mProblem; }
  // Completes the file (its header). Throws HostError.
  void Finish();
  // Makes the finished file the destination: the rename, or for a spooled
  // device or FIFO the copy into it. Throws HostError.
  void Commit();
  // Whether the samples go to a device or FIFO as they are written.
  bool Streams() const { return mStream != nullptr; }
  // Frames of silence Finish added to a stream to make up the promised count.
  uint64_t PaddedFrames() const { return mPadded; }

  struct Stream; // a device or FIFO written as the samples come
  struct Spool;  // the file made in the temporary folder for a device or FIFO

private:
  // The one-line message for a failed write or close: what the spool or the
  // device reported, else libsndfile's `encoderText` (may be empty).
  std::string FailureText(const std::string& encoderText) const;

  PendingFile& mDestination;       // where the file goes
  SNDFILE* mFile = nullptr;        // the encoder, until Finish
  int mChannels = 0;               // per frame
  std::unique_ptr<Spool> mSpool;   // the file made for a device or FIFO
  std::unique_ptr<Stream> mStream; // or the device or FIFO itself
  uint64_t mPromised = 0;          // frames the stream's header gives
  uint64_t mWritten = 0;           // frames written
  uint64_t mPadded = 0;            // silence added at Finish
  std::string mProblem;            // why a write failed
};
