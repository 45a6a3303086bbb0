#include "support/AllocationGuard.h"
#include "wdl/WDL_HeapBuf.h"
#include "wdl/WDL_Mutex.h"
#include "wdl/WDL_TypedBuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MOXBAR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MOXBAR_SANITIZED 1
#endif
#endif

namespace
{
void FillPattern(unsigned char* p, int n)
{
  for (int i = 0; i < n; ++i)
    p[i] = static_cast<unsigned char>(i * 7 + 3);
}

bool HasPattern(const unsigned char* p, int n)
{
  for (int i = 0; i < n; ++i)
    if (p[i] != static_cast<unsigned char>(i * 7 + 3))
      return false;
  return true;
}

#ifndef MOXBAR_SANITIZED
// Lowers the address-space limit for its scope so that a large allocation
// really fails, then restores it.
class AddressSpaceLimit
{
public:
  explicit AddressSpaceLimit(rlim_t bytes)
  {
    mOk = getrlimit(RLIMIT_AS, &mOld) == 0;
    if (mOk)
    {
      rlimit lowered = mOld;
      lowered.rlim_cur = bytes;
      mOk = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
  }
  ~AddressSpaceLimit()
  {
    if (mOk)
      setrlimit(RLIMIT_AS, &mOld);
  }
  bool Ok() const { return mOk; }

private:
  rlimit mOld{};
  bool mOk = false;
};

long CurrentAddressSpaceBytes()
{
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r"))
  {
    if (std::fscanf(f, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  return pages * 4096L;
}
#endif
} // namespace

TEST(WdlHeapBuf, StartsEmpty)
{
  WDL_HeapBuf buf;
  EXPECT_EQ(buf.GetSize(), 0);
  EXPECT_EQ(buf.Get(), nullptr);
}

TEST(WdlHeapBuf, GrowKeepsContents)
{
  WDL_HeapBuf buf(16);
  auto* p = static_cast<unsigned char*>(buf.Resize(100));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(buf.GetSize(), 100);
  FillPattern(p, 100);
  auto* q = static_cast<unsigned char*>(buf.Resize(100000));
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(buf.GetSize(), 100000);
  EXPECT_TRUE(HasPattern(q, 100));
  std::memset(q + 100, 0xAB, 100000 - 100); // the new bytes are writable
  EXPECT_EQ(buf.Get(), q);
}

TEST(WdlHeapBuf, GrowthWithinGranularityStepDoesNotAllocate)
{
  WDL_HeapBuf buf(4096);
  void* p = buf.Resize(10);
  AllocationGuard guard;
  EXPECT_EQ(buf.Resize(4096), p);
  EXPECT_EQ(buf.Resize(1, false), p);
  EXPECT_EQ(buf.Resize(4000, false), p);
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_EQ(buf.GetSize(), 4000);
}

TEST(WdlHeapBuf, AllocationsAreSeenByTheAllocationCounter)
{
  // The real-time tests rely on this: a buffer that grows on the audio path
  // must show up in AllocationGuard.
  WDL_HeapBuf buf(64);
  AllocationGuard guard;
  buf.Resize(1000);
  EXPECT_GE(guard.Count(), 1);
}

TEST(WdlHeapBuf, ShrinkWithoutResizeDownKeepsStorage)
{
  WDL_HeapBuf buf(64);
  auto* p = static_cast<unsigned char*>(buf.Resize(10000));
  FillPattern(p, 10000);
  EXPECT_EQ(buf.Resize(10, false), p);
  EXPECT_EQ(buf.GetSize(), 10);
  // Growing back within the held storage finds the old bytes again.
  AllocationGuard guard;
  auto* q = static_cast<unsigned char*>(buf.Resize(10000, false));
  EXPECT_EQ(guard.Count(), 0);
  EXPECT_EQ(q, p);
  EXPECT_TRUE(HasPattern(q, 10000));
}

TEST(WdlHeapBuf, ShrinkWithResizeDownKeepsLeadingBytes)
{
  WDL_HeapBuf buf(64);
  auto* p = static_cast<unsigned char*>(buf.Resize(100000));
  FillPattern(p, 100000);
  auto* q = static_cast<unsigned char*>(buf.Resize(50, true));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(buf.GetSize(), 50);
  EXPECT_TRUE(HasPattern(q, 50));
}

TEST(WdlHeapBuf, ResizeToZeroEmpties)
{
  WDL_HeapBuf buf;
  buf.Resize(100);
  EXPECT_EQ(buf.Resize(0), nullptr);
  EXPECT_EQ(buf.GetSize(), 0);
  EXPECT_EQ(buf.Get(), nullptr);
}

TEST(WdlHeapBuf, NegativeSizeFailsAndKeepsOldSize)
{
  WDL_HeapBuf buf;
  auto* p = static_cast<unsigned char*>(buf.Resize(30));
  FillPattern(p, 30);
  EXPECT_EQ(buf.Resize(-1), p);
  EXPECT_EQ(buf.GetSize(), 30);
  EXPECT_TRUE(HasPattern(p, 30));
}

TEST(WdlHeapBuf, SizeWhoseStorageOverflowsFailsAndKeepsOldSize)
{
  // INT_MAX rounded up to the 4096-byte step no longer fits an int.
  WDL_HeapBuf buf;
  auto* p = static_cast<unsigned char*>(buf.Resize(200));
  FillPattern(p, 200);
  EXPECT_EQ(buf.Resize(INT_MAX), p);
  EXPECT_EQ(buf.GetSize(), 200);
  EXPECT_TRUE(HasPattern(p, 200));
}

TEST(WdlHeapBuf, FailedAllocationKeepsOldSizeAndContents)
{
#ifdef MOXBAR_SANITIZED
  GTEST_SKIP() << "sanitizer runtimes abort on a refused allocation instead of returning null";
#else
  WDL_HeapBuf buf;
  auto* p = static_cast<unsigned char*>(buf.Resize(5000));
  FillPattern(p, 5000);
  const int huge = INT_MAX - 8192; // about 2 GiB, far above the lowered limit
  void* result = nullptr;
  {
    AddressSpaceLimit limit(static_cast<rlim_t>(CurrentAddressSpaceBytes()) + (256L << 20));
    ASSERT_TRUE(limit.Ok());
    result = buf.Resize(huge);
  }
  EXPECT_EQ(result, p);
  EXPECT_EQ(buf.GetSize(), 5000);
  EXPECT_TRUE(HasPattern(p, 5000));
  // The buffer still works after the failure.
  auto* q = static_cast<unsigned char*>(buf.Resize(6000));
  ASSERT_EQ(buf.GetSize(), 6000);
  EXPECT_TRUE(HasPattern(q, 5000));
#endif
}

TEST(WdlTypedBuf, SizesCountElements)
{
  WDL_TypedBuf<double> buf;
  double* p = buf.Resize(300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(buf.GetSize(), 300);
  for (int i = 0; i < 300; ++i)
    p[i] = i * 0.5;
  double* q = buf.Resize(5000);
  ASSERT_EQ(buf.GetSize(), 5000);
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(q[i], i * 0.5);
  EXPECT_EQ(buf.Get(), q);
}

TEST(WdlTypedBuf, ResizeOKReturnsNullOnFailureAndKeepsContents)
{
  WDL_TypedBuf<float> buf;
  float* p = buf.ResizeOK(8192);
  ASSERT_NE(p, nullptr);
  p[8191] = 1.5f;
  // More elements than an int can count in bytes.
  EXPECT_EQ(buf.ResizeOK(INT_MAX / 2), nullptr);
  EXPECT_EQ(buf.GetSize(), 8192);
  EXPECT_EQ(buf.Get(), p);
  EXPECT_EQ(p[8191], 1.5f);
  EXPECT_EQ(buf.Resize(INT_MAX / 2), p);
  EXPECT_EQ(buf.ResizeOK(-3), nullptr);
  EXPECT_EQ(buf.GetSize(), 8192);
}

TEST(WdlTypedBuf, ResizeOKReturnsStorageOnSuccess)
{
  WDL_TypedBuf<int> buf;
  int* p = buf.ResizeOK(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, buf.Get());
  EXPECT_EQ(buf.GetSize(), 10);
}

TEST(WdlMutex, SameThreadMayEnterAgain)
{
  WDL_Mutex m;
  m.Enter();
  m.Enter(); // a plain mutex would deadlock here
  {
    WDL_MutexLock nested(&m);
  }
  m.Leave();
  m.Leave();
  WDL_MutexLock none(nullptr); // a null guard is allowed
}

TEST(WdlMutexThreaded, HeldUntilEveryEnterIsLeft)
{
  WDL_Mutex m;
  std::atomic<bool> otherEntered{false};
  m.Enter();
  m.Enter();
  std::thread other(
      [&]
      {
        WDL_MutexLock lock(&m);
        otherEntered = true;
      });
  m.Leave();
  // Still held once: the other thread must not get in. A wait cannot make a
  // correct mutex fail; it only gives a broken one a chance to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherEntered.load());
  m.Leave();
  other.join();
  EXPECT_TRUE(otherEntered.load());
}

TEST(WdlMutexThreaded, ExcludesConcurrentWriters)
{
  WDL_Mutex m;
  long counter = 0; // unguarded increments would race (and TSan would say so)
  auto work = [&]
  {
    for (int i = 0; i < 20000; ++i)
    {
      WDL_MutexLock outer(&m);
      WDL_MutexLock inner(&m);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}
