#pragma once
// Growable byte buffer. Storage grows in steps of the granularity so that a
// buffer resized often settles on one allocation.
//
// Rules callers rely on:
// - Resize never throws. When the new storage cannot be had, the buffer keeps
//   its old size and contents and returns the old pointer; callers detect the
//   failure by GetSize() != the size they asked for.
// - Growing keeps the first GetSize() bytes; new bytes are uninitialised.
// - Shrinking with resizeDown false keeps the storage (no allocation at all);
//   with resizeDown true the storage is trimmed to the granularity step, and
//   to nothing at size 0.
// - Storage comes from the nothrow global operator new, so allocation
//   counters that replace operator new see every allocation made here.
class WDL_HeapBuf
{
public:
  explicit WDL_HeapBuf(int granul = 4096);
  ~WDL_HeapBuf();
  WDL_HeapBuf(const WDL_HeapBuf&) = delete;
  WDL_HeapBuf& operator=(const WDL_HeapBuf&) = delete;

  void* Get() const { return mSize > 0 ? mBuf : nullptr; }
  int GetSize() const { return mSize; }
  void* Resize(int newSize, bool resizeDown = true);

private:
  bool RoundUp(int bytes, int& rounded) const; // false when the rounding overflows an int

  void* mBuf = nullptr; // storage, null until first grown
  int mAlloc = 0;       // bytes of storage held
  int mSize = 0;        // bytes in use, <= mAlloc
  int mGranul;          // growth step in bytes, at least 1
};
