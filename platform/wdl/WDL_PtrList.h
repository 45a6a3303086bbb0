#pragma once
// Growable list of pointers to T, stored in a WDL_TypedBuf<T*>.
//
// Rules callers rely on:
// - The list does not own its items unless asked: the destructor leaves them
//   alone, Empty(true) deletes them, last to first.
// - Add returns null (and leaves the list as it was) when the storage cannot
//   grow; it never throws. Adding within the storage already held does not
//   allocate (the buffer grows in steps of its granularity).
// - Get returns null for an index out of range.
#include "wdl/WDL_TypedBuf.h"

template <class T> class WDL_PtrList
{
public:
  explicit WDL_PtrList(int granul = 4096) : mList(granul) {}
  WDL_PtrList(const WDL_PtrList&) = delete;
  WDL_PtrList& operator=(const WDL_PtrList&) = delete;

  int GetSize() const { return mList.GetSize(); }
  T* const* GetList() const { return mList.Get(); }

  T* Get(int index) const { return index >= 0 && index < GetSize() ? mList.Get()[index] : nullptr; }

  T* Add(T* item)
  {
    const int n = GetSize();
    if (!mList.ResizeOK(n + 1, false))
      return nullptr;
    mList.Get()[n] = item;
    return item;
  }

  void Empty(bool wantDelete = false)
  {
    if (wantDelete)
      for (int i = GetSize() - 1; i >= 0; --i)
        delete mList.Get()[i];
    mList.Resize(0);
  }

private:
  WDL_TypedBuf<T*> mList; // the pointers, in insertion order
};
