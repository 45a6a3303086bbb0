#pragma once
#include <cstdint>
#include <vector>

#include "clap/clap.h"

// A `clap_ostream_t` that appends to a byte vector.
class MemoryOutStream
{
public:
  MemoryOutStream();
  const clap_ostream_t* Stream() const { return &mStream; }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
  static int64_t Write(const clap_ostream_t* stream, const void* buffer, uint64_t size);

  clap_ostream_t mStream;      // record handed to the plug-in
  std::vector<uint8_t> mBytes; // everything written so far
};

// A `clap_istream_t` over a byte vector. Reads may come in pieces of at most
// mChunk bytes, so a plug-in that assumes one read returns everything is
// caught.
class MemoryInStream
{
public:
  explicit MemoryInStream(const std::vector<uint8_t>& bytes, uint64_t chunk = UINT64_MAX);
  const clap_istream_t* Stream() const { return &mStream; }

private:
  static int64_t Read(const clap_istream_t* stream, void* buffer, uint64_t size);

  clap_istream_t mStream;             // record handed to the plug-in
  const std::vector<uint8_t>& mBytes; // the content
  uint64_t mChunk;                    // largest piece one read returns
  uint64_t mPosition = 0;             // bytes already read
};
