/*
 * Adapts a byte vector to the CLAP stream records: each record's ctx points back at its object,
 * and the static callbacks cast it back to reach the vector.
 */
#include "MemoryStreams.h"

#include <algorithm>
#include <cstring>

MemoryOutStream::MemoryOutStream()
{
  mStream.ctx = this;
  mStream.write = &MemoryOutStream::Write;
}

int64_t MemoryOutStream::Write(const clap_ostream_t* stream, const void* buffer, uint64_t size)
{
  auto* self = static_cast<MemoryOutStream*>(stream->ctx);
  // A null buffer with a nonzero size fails with -1; size 0 appends nothing and returns 0.
  if (size > 0 && !buffer)
    return -1;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  self->mBytes.insert(self->mBytes.end(), bytes, bytes + size);
  return static_cast<int64_t>(size);
}

MemoryInStream::MemoryInStream(const std::vector<uint8_t>& bytes, uint64_t chunk)
    : mBytes(bytes), mChunk(std::max<uint64_t>(chunk, 1))
{
  mStream.ctx = this;
  mStream.read = &MemoryInStream::Read;
}

int64_t MemoryInStream::Read(const clap_istream_t* stream, void* buffer, uint64_t size)
{
  auto* self = static_cast<MemoryInStream*>(stream->ctx);
  if (size > 0 && !buffer)
    return -1;
  const uint64_t left = self->mBytes.size() - self->mPosition;
  // With 10 bytes, chunk 4 and requests of 100, reads return 4, 4, 2, then 0 at the end.
  const uint64_t count = std::min({size, left, self->mChunk});
  if (count > 0)
    std::memcpy(buffer, self->mBytes.data() + self->mPosition, count);
  self->mPosition += count;
  return static_cast<int64_t>(count);
}
