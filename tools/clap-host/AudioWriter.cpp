#include "AudioWriter.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileIO.h"
#include "HostError.h"
#include "SndfileFormat.h"

namespace
{
// The folder spool files are made in: $TMPDIR, else /tmp.
std::string TemporaryFolder()
{
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// An unnamed file in `folder`, gone with the process; -1 with errno set
// when none can be made.
int OpenSpool(const std::string& folder)
{
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
    return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string pattern = folder + "/clap-host-spool-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0)
    unlink(pattern.c_str());
  return named;
}

bool WriteAll(int fd, const char* bytes, size_t count, int& error)
{
  while (count > 0)
  {
    const ssize_t wrote = write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
    {
      error = wrote < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

// Where libsndfile's writes to a virtual file of ours go next, and how far
// they have reached.
struct WritePosition
{
  sf_count_t mPosition = 0; // where the next write goes
  sf_count_t mLength = 0;   // how far writes have reached

  sf_count_t SeekTo(sf_count_t offset, int whence)
  {
    const sf_count_t base = whence == SEEK_CUR ? mPosition : whence == SEEK_END ? mLength : 0;
    if (base + offset < 0)
      return -1;
    return mPosition = base + offset;
  }
  void Advance(sf_count_t count)
  {
    mPosition += count;
    mLength = std::max(mLength, mPosition);
  }
};

// libsndfile's calls into a write-only virtual file T (a WritePosition with
// a Write member); reading gives nothing.
template <class T> SF_VIRTUAL_IO WriteOnlyIo()
{
  return SF_VIRTUAL_IO{[](void* self) { return static_cast<T*>(self)->mLength; },
                       [](sf_count_t offset, int whence, void* self)
                       { return static_cast<T*>(self)->SeekTo(offset, whence); },
                       [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
                       [](const void* from, sf_count_t count, void* self)
                       { return static_cast<T*>(self)->Write(from, count); },
                       [](void* self) { return static_cast<T*>(self)->mPosition; }};
}

// A virtual file for libsndfile that keeps its first bytes (the header) and
// only counts the rest: a dry run of the encoder over the promised frames
// gives the header the finished file has.
struct HeaderProbe : WritePosition
{
  static constexpr sf_count_t kKept = 65536;
  std::string mBytes; // the file's first bytes

  sf_count_t Write(const void* from, sf_count_t count)
  {
    const sf_count_t end = std::min(mPosition + count, kKept);
    if (mPosition < end)
    {
      if (static_cast<sf_count_t>(mBytes.size()) < end)
        mBytes.resize(static_cast<size_t>(end));
      std::memcpy(&mBytes[static_cast<size_t>(mPosition)], from, static_cast<size_t>(end - mPosition));
    }
    Advance(count);
    return count;
  }
};

// The PEAK chunk needs every sample before the header can go out.
void SetUpStreamedEncoder(SNDFILE* file)
{
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

// The first `dataStart` bytes of the file libsndfile makes of `frames`
// frames in this format, and where its samples begin; empty when it makes
// none.
std::string HeaderFor(SF_INFO info, uint64_t frames, sf_count_t& dataStart)
{
  HeaderProbe probe;
  SF_VIRTUAL_IO io = WriteOnlyIo<HeaderProbe>();
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &probe);
  if (!file)
    return std::string();
  SetUpStreamedEncoder(file);
  dataStart = probe.mPosition;
  const std::vector<float> silence(4096 * static_cast<size_t>(info.channels), 0.0f);
  bool written = true;
  for (uint64_t done = 0; done < frames && written;)
  {
    const sf_count_t count = static_cast<sf_count_t>(std::min<uint64_t>(4096, frames - done));
    written = sf_writef_float(file, silence.data(), count) == count;
    done += static_cast<uint64_t>(count);
  }
  if (sf_close(file) != 0 || !written || dataStart <= 0 ||
      dataStart > static_cast<sf_count_t>(probe.mBytes.size()))
    return std::string();
  return probe.mBytes.substr(0, static_cast<size_t>(dataStart));
}
} // namespace

// libsndfile's view of the spool file that a device or FIFO's file is made
// in first: written at its positions, keeping the errno of a failed write
// so that the message can name the temporary folder as what failed.
struct AudioWriter::Spool : WritePosition
{
  int mFd = -1;        // the unnamed file
  std::string mFolder; // where it is
  int mError = 0;      // errno of a failed write

  sf_count_t Write(const void* from, sf_count_t count)
  {
    const char* bytes = static_cast<const char*>(from);
    if (mError)
      return 0; // the first failure is the one to report
    for (sf_count_t done = 0; done < count;)
    {
      const ssize_t wrote =
          pwrite(mFd, bytes + done, static_cast<size_t>(count - done), static_cast<off_t>(mPosition + done));
      if (wrote < 0 && errno == EINTR)
        continue;
      if (wrote <= 0)
      {
        mError = wrote < 0 ? errno : ENOSPC;
        Advance(done);
        return done;
      }
      done += wrote;
    }
    Advance(count);
    return count;
  }

  // Why the file could not be made: the folder's problem, and the way out.
  std::string Problem(const std::string& path, int error) const
  {
    return "cannot write '" + path + "': temporary folder '" + mFolder +
           "', where it is made first: " + WriteProblem(error, mFolder + "/") +
           "; TMPDIR can name another folder";
  }
};

// libsndfile's view of a device or FIFO: the header it writes (at the
// start, at the first samples and at the end) stays here, and the one made
// for the promised count goes out instead, just before the first sample;
// the samples go straight through.
struct AudioWriter::Stream : WritePosition
{
  int mFd = -1;                // the device or FIFO
  std::string mHeader;         // made for the promised frames, sent
  std::string mWritten;        // the header as libsndfile last wrote it
  bool mSamples = false;       // the encoder is set up: what comes from the header's end on are samples
  bool mSent = false;          // the header went out
  sf_count_t mSampleBytes = 0; // sent after the header
  int mError = 0;              // errno of a failed write, or EIO for a write out of order

  sf_count_t Write(const void* from, sf_count_t count)
  {
    const char* bytes = static_cast<const char*>(from);
    const sf_count_t headerEnd = static_cast<sf_count_t>(mHeader.size());
    if (mError)
      return 0;
    if (!mSamples || mPosition < headerEnd)
    {
      if (mSamples && mPosition + count > headerEnd)
      {
        mError = EIO; // a header of another length
        return 0;
      }
      const size_t end = static_cast<size_t>(mPosition + count);
      if (mWritten.size() < end)
        mWritten.resize(end);
      mWritten.replace(static_cast<size_t>(mPosition), static_cast<size_t>(count), bytes,
                       static_cast<size_t>(count));
    }
    else
    {
      // A device takes bytes in order only.
      if (mPosition != headerEnd + mSampleBytes)
      {
        mError = EIO;
        return 0;
      }
      if (!mSent)
      {
        mSent = true;
        if (!WriteAll(mFd, mHeader.data(), mHeader.size(), mError))
          return 0;
      }
      if (!WriteAll(mFd, bytes, static_cast<size_t>(count), mError))
        return 0;
      mSampleBytes += count;
    }
    Advance(count);
    return count;
  }
};

AudioWriter::AudioWriter(PendingFile& destination, int sampleRate, int channels, int sourceFormat,
                         uint64_t promisedFrames)
    : mDestination(destination), mChannels(channels), mPromised(promisedFrames)
{
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  // The container the name promises; a device or FIFO, whose name is not
  // a file's that a player opens, gets the source's as a name without one.
  const int named = destination.InPlace() ? 0 : ContainerNamedBy(destination.Path());
  info.format = OutputFormatFor(named != 0 ? named : sourceFormat);
  const std::string& path = destination.Path();
  if (destination.InPlace())
  {
    sf_count_t dataStart = 0;
    const std::string header = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC && promisedFrames > 0
                                   ? HeaderFor(info, promisedFrames, dataStart)
                                   : std::string();
    if (!header.empty())
    {
      mStream = std::make_unique<Stream>();
      mStream->mHeader = header;
      mStream->mFd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (mStream->mFd < 0)
        throw HostError("cannot write '" + path + "': " + WriteProblem(errno, path));
      SF_VIRTUAL_IO io = WriteOnlyIo<Stream>();
      mFile = sf_open_virtual(&io, SFM_WRITE, &info, mStream.get());
      if (mFile)
        SetUpStreamedEncoder(mFile);
      if (!mFile || mStream->mPosition != dataStart)
      {
        // Not the encoder the dry run saw: nothing has gone out yet.
        if (mFile)
          sf_close(mFile);
        close(mStream->mFd);
        throw HostError(
            "cannot write '" + path + "': " +
            (mFile ? std::string("its encoder changed its header") : TidySndfileText(sf_strerror(nullptr))));
      }
      mStream->mSamples = true;
    }
    else
    {
      mSpool = std::make_unique<Spool>();
      mSpool->mFolder = TemporaryFolder();
      mSpool->mFd = OpenSpool(mSpool->mFolder);
      if (mSpool->mFd < 0)
        throw HostError(mSpool->Problem(path, errno));
      SF_VIRTUAL_IO io = WriteOnlyIo<Spool>();
      mFile = sf_open_virtual(&io, SFM_WRITE, &info, mSpool.get());
      if (!mFile && mSpool->mError)
        throw HostError(mSpool->Problem(path, mSpool->mError));
    }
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
  if (mSpool && mSpool->mFd >= 0)
    close(mSpool->mFd);
  if (mStream && mStream->mFd >= 0)
    close(mStream->mFd);
}

bool AudioWriter::Write(const float* from, size_t frames)
{
  if (!mProblem.empty())
    return false;
  if (mStream && mWritten + frames > mPromised)
  {
    mProblem = "cannot write '" + mDestination.Path() + "': more frames came than its header gives";
    return false;
  }
  if (sf_writef_float(mFile, from, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames))
  {
    mWritten += frames;
    return true;
  }
  mProblem = FailureText(sf_strerror(mFile));
  return false;
}

void AudioWriter::Finish()
{
  if (mStream && mWritten < mPromised)
  {
    const std::vector<float> silence(4096 * static_cast<size_t>(mChannels), 0.0f);
    const uint64_t written = mWritten;
    while (mWritten < mPromised)
      if (!Write(silence.data(), static_cast<size_t>(std::min<uint64_t>(4096, mPromised - mWritten))))
        throw HostError(mProblem);
    mPadded = mWritten - written;
  }
  SNDFILE* file = mFile;
  mFile = nullptr;
  if (file && sf_close(file) != 0)
    throw HostError(FailureText(""));
  if (mStream)
  {
    const int fd = mStream->mFd;
    mStream->mFd = -1;
    int error = mStream->mError;
    if (close(fd) != 0 && error == 0 && errno != EINTR)
      error = errno;
    if (error)
      throw HostError("cannot write '" + mDestination.Path() +
                      "': " + WriteProblem(error, mDestination.Path()));
    if (mStream->mWritten.compare(0, mStream->mHeader.size(), mStream->mHeader) != 0)
      throw HostError("cannot write '" + mDestination.Path() +
                      "': its header came out other than the one sent");
  }
}

void AudioWriter::Commit()
{
  if (mStream)
    return;
  if (!mSpool)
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
    const ssize_t got = pread(mSpool->mFd, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
    {
      error = got < 0 ? errno : 0;
      break;
    }
    at += got;
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(got), error))
      break;
  }
  if (close(to) != 0 && error == 0 && errno != EINTR)
    error = errno;
  if (error)
    throw HostError("cannot write '" + path + "': " + WriteProblem(error, path));
}

std::string AudioWriter::FailureText(const std::string& encoderText) const
{
  const std::string& path = mDestination.Path();
  if (mSpool && mSpool->mError)
    return mSpool->Problem(path, mSpool->mError);
  if (mStream && mStream->mError)
    return "cannot write '" + path + "': " + WriteProblem(mStream->mError, path);
  return "cannot write '" + path + "'" + (encoderText.empty() ? "" : ": " + TidySndfileText(encoderText));
}
