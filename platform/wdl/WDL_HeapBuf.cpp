/*
 * Resize rounds each request up to the growth step, reuses the held storage when it suffices, and
 * otherwise allocates nothrow, copies the kept prefix and frees the old block.
 */
#include "wdl/WDL_HeapBuf.h"

#include <climits>
#include <cstring>
#include <new>

WDL_HeapBuf::WDL_HeapBuf(int granul) : mGranul(granul > 0 ? granul : 1) {}

WDL_HeapBuf::~WDL_HeapBuf()
{
  ::operator delete(mBuf);
}

bool WDL_HeapBuf::RoundUp(int bytes, int& rounded) const
{
  // Example: 5000 bytes at granularity 4096 gives 2 steps, 8192 bytes; long long keeps sizes near
  // INT_MAX from overflowing.
  const long long steps = (static_cast<long long>(bytes) + mGranul - 1) / mGranul;
  const long long total = steps * mGranul;
  if (total > INT_MAX)
    return false;
  rounded = static_cast<int>(total);
  return true;
}

void* WDL_HeapBuf::Resize(int newSize, bool resizeDown)
{
  if (newSize < 0)
    return Get();

  if (newSize == 0 && resizeDown)
  {
    ::operator delete(mBuf);
    mBuf = nullptr;
    mAlloc = 0;
    mSize = 0;
    return nullptr;
  }

  int wanted = 0;
  if (!RoundUp(newSize, wanted))
    return Get(); // storage this large cannot even be counted, let alone held

  // With resizeDown, shrinking reallocates only when the rounded size falls below the storage
  // held.
  if (newSize <= mAlloc && !(resizeDown && wanted < mAlloc))
  {
    mSize = newSize;
    return Get();
  }

  void* fresh = ::operator new(static_cast<std::size_t>(wanted), std::nothrow);
  if (!fresh)
  {
    // Shrinking can always fall back on the storage already held.
    if (newSize <= mAlloc)
      mSize = newSize;
    return Get();
  }
  const int keep = mSize < newSize ? mSize : newSize;
  if (keep > 0)
    std::memcpy(fresh, mBuf, static_cast<std::size_t>(keep));
  ::operator delete(mBuf);
  mBuf = fresh;
  mAlloc = wanted;
  mSize = newSize;
  return Get();
}
