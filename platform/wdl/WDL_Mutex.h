#pragma once
// Recursive mutex: the thread holding it may Enter again; it is released
// after as many Leave calls as Enter calls. Never used on the audio path.
#include <mutex>

class WDL_Mutex
{
public:
  WDL_Mutex();
  ~WDL_Mutex();
  WDL_Mutex(const WDL_Mutex&) = delete;
  WDL_Mutex& operator=(const WDL_Mutex&) = delete;

  void Enter();
  void Leave();

private:
  std::recursive_mutex mMutex; // the lock itself
};

// Holds a WDL_Mutex for the guard's scope; a null mutex is allowed and ignored.
class WDL_MutexLock
{
public:
  explicit WDL_MutexLock(WDL_Mutex* mutex) : mMutex(mutex)
  {
    if (mMutex)
      mMutex->Enter();
  }
  ~WDL_MutexLock()
  {
    if (mMutex)
      mMutex->Leave();
  }
  WDL_MutexLock(const WDL_MutexLock&) = delete;
  WDL_MutexLock& operator=(const WDL_MutexLock&) = delete;

private:
  WDL_Mutex* mMutex; // held mutex, may be null
};
