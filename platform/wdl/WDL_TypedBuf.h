#pragma once
// Growable array of trivially copyable T over WDL_HeapBuf: sizes are counted
// in elements, the granularity in bytes. Failure rules are the byte
// buffer's: a failed Resize keeps the old size and contents; ResizeOK returns
// null instead of the old pointer so callers can test it directly.
#include "wdl/WDL_HeapBuf.h"

#include <climits>
#include <type_traits>

template <class T> class WDL_TypedBuf
{
  static_assert(std::is_trivially_copyable<T>::value, "WDL_TypedBuf moves its elements as bytes");

public:
  explicit WDL_TypedBuf(int granul = 4096) : mHeap(granul) {}

  T* Get() const { return static_cast<T*>(mHeap.Get()); }
  int GetSize() const { return mHeap.GetSize() / static_cast<int>(sizeof(T)); }

  T* Resize(int n, bool resizeDown = true)
  {
    // A count whose byte size overflows an int can never be held.
    if (n < 0 || n > INT_MAX / static_cast<int>(sizeof(T)))
      return Get();
    return static_cast<T*>(mHeap.Resize(n * static_cast<int>(sizeof(T)), resizeDown));
  }

  T* ResizeOK(int n, bool resizeDown = true)
  {
    T* p = Resize(n, resizeDown);
    return GetSize() == n ? p : nullptr;
  }

private:
  WDL_HeapBuf mHeap; // byte storage
};
