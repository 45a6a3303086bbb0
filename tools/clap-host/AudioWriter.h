#pragma once
#include <cstddef>
#include <string>

#include "PendingFile.h"

typedef struct sf_private_tag SNDFILE;

// An audio file written front to back in pieces into a PendingFile, in the
// container of a source format with 32-bit float samples, or 24-bit
// integers where the container has no float encoding (FLAC). A regular file
// gets its header finished by libsndfile at the end, so it is whole whatever
// the count of frames. A device or FIFO, which cannot seek back to a header,
// gets the finished file copied into it at Commit from an unnamed spool file
// in the temporary folder ($TMPDIR, else /tmp): the reader sees a complete,
// correct file, and nothing at all when the run fails before Commit.
// Write neither throws nor prints, so it may run on a rendering thread.
class AudioWriter
{
public:
  // Throws HostError when the encoder cannot be opened.
  AudioWriter(PendingFile& destination, int sampleRate, int channels, int sourceFormat);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Appends `frames` interleaved frames; false on failure, Problem saying
  // why.
  bool Write(const float* from, size_t frames);
  const std::string& Problem() const { return mProblem; }
  // Completes the file (its header). Throws HostError.
  void Finish();
  // Makes the finished file the destination: the rename, or for a device or
  // FIFO the copy into it. Throws HostError.
  void Commit();

private:
  PendingFile& mDestination; // where the file goes
  SNDFILE* mFile = nullptr;  // the encoder, until Finish
  int mSpool = -1;           // the file made for a device or FIFO
  std::string mProblem;      // why a write failed
};
