#include "AudioWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "AudioFile.h"
#include "FileIO.h"
#include "HostError.h"

namespace
{
// An unnamed file in the temporary folder, gone with the process.
int OpenSpool()
{
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !*folder)
    folder = "/tmp";
  const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0)
    return fd;
  FILE* file = std::tmpfile();
  return file ? dup(fileno(file)) : -1; // the FILE's own descriptor closes with the process
}
} // namespace

AudioWriter::AudioWriter(PendingFile& destination, int sampleRate, int channels, int sourceFormat)
    : mDestination(destination)
{
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = OutputFormatFor(sourceFormat);
  const std::string& path = destination.Path();
  if (destination.InPlace())
  {
    mSpool = OpenSpool();
    if (mSpool < 0)
      throw HostError("cannot write '" + path +
                      "': no temporary file for it: " + WriteProblem(errno, "/tmp/"));
    mFile = sf_open_fd(mSpool, SFM_WRITE, &info, SF_FALSE);
  }
  else
    mFile = sf_open(destination.WritePath().c_str(), SFM_WRITE, &info);
  if (!mFile)
    throw HostError("cannot write '" + path + "': " + TidySndfileText(sf_strerror(nullptr)));
  // Integer encodings clip at full scale; the float ones keep overs.
  sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter()
{
  if (mFile)
    sf_close(mFile);
  if (mSpool >= 0)
    close(mSpool);
}

bool AudioWriter::Write(const float* from, size_t frames)
{
  if (!mProblem.empty())
    return false;
  if (sf_writef_float(mFile, from, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames))
    return true;
  mProblem = "cannot write '" + mDestination.Path() + "': " + TidySndfileText(sf_strerror(mFile));
  return false;
}

void AudioWriter::Finish()
{
  SNDFILE* file = mFile;
  mFile = nullptr;
  if (file && sf_close(file) != 0)
    throw HostError("cannot write '" + mDestination.Path() + "'");
}

void AudioWriter::Commit()
{
  if (mSpool < 0)
  {
    mDestination.Commit();
    return;
  }
  const std::string& path = mDestination.Path();
  const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (to < 0)
    throw HostError("cannot write '" + path + "': " + WriteProblem(errno, path));
  std::vector<char> buffer(65536);
  int error = 0;
  for (off_t at = 0;;)
  {
    const ssize_t got = pread(mSpool, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
    {
      error = got < 0 ? errno : 0;
      break;
    }
    at += got;
    for (ssize_t put = 0; put < got && error == 0;)
    {
      const ssize_t wrote = write(to, buffer.data() + put, static_cast<size_t>(got - put));
      if (wrote > 0)
        put += wrote;
      else if (wrote < 0 && errno != EINTR)
        error = errno;
    }
    if (error)
      break;
  }
  if (close(to) != 0 && error == 0 && errno != EINTR)
    error = errno;
  if (error)
    throw HostError("cannot write '" + path + "': " + WriteProblem(error, path));
}
