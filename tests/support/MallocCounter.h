#pragma once
// Counts malloc-family calls made by the current thread while a counter is
// alive. AllocationGuard sees operator new only; C libraries such as the FFT
// allocate with malloc, so real-time tests use both.
//
// This header defines malloc, calloc, realloc and memalign (forwarding to
// glibc's own entry points): include it from exactly one source file of a
// test executable. Under AddressSanitizer or ThreadSanitizer the sanitizer
// owns malloc, nothing is replaced and Count() stays 0 (kMallocCounted false).
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MOXBAR_MALLOC_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MOXBAR_MALLOC_COUNTED 0
#endif
#endif
#ifndef MOXBAR_MALLOC_COUNTED
#define MOXBAR_MALLOC_COUNTED 1
#endif

constexpr bool kMallocCounted = MOXBAR_MALLOC_COUNTED != 0;

namespace malloc_counter_detail
{
inline thread_local long tCount = 0; // calls on this thread while armed
inline thread_local int tArmed = 0;  // live counters on this thread
} // namespace malloc_counter_detail

class MallocCounter
{
public:
  MallocCounter() : mStart(malloc_counter_detail::tCount) { ++malloc_counter_detail::tArmed; }
  ~MallocCounter() { --malloc_counter_detail::tArmed; }
  MallocCounter(const MallocCounter&) = delete;
  MallocCounter& operator=(const MallocCounter&) = delete;

  long Count() const { return malloc_counter_detail::tCount - mStart; }

private:
  long mStart; // thread count when the counter was made
};

#if MOXBAR_MALLOC_COUNTED
extern "C"
{
  void* __libc_malloc(std::size_t size) noexcept;
  void* __libc_calloc(std::size_t n, std::size_t size) noexcept;
  void* __libc_realloc(void* p, std::size_t size) noexcept;
  void* __libc_memalign(std::size_t align, std::size_t size) noexcept;

  void* malloc(std::size_t size) noexcept
  {
    if (malloc_counter_detail::tArmed)
      ++malloc_counter_detail::tCount;
    return __libc_malloc(size);
  }
  void* calloc(std::size_t n, std::size_t size) noexcept
  {
    if (malloc_counter_detail::tArmed)
      ++malloc_counter_detail::tCount;
    return __libc_calloc(n, size);
  }
  void* realloc(void* p, std::size_t size) noexcept
  {
    if (malloc_counter_detail::tArmed)
      ++malloc_counter_detail::tCount;
    return __libc_realloc(p, size);
  }
  void* memalign(std::size_t align, std::size_t size) noexcept
  {
    if (malloc_counter_detail::tArmed)
      ++malloc_counter_detail::tCount;
    return __libc_memalign(align, size);
  }
}
#endif
