/*
 * Counts the current thread's operator new calls while a guard is alive, by replacing every global
 * operator new and delete. Each replaced new calls NoteAllocation, which bumps a thread-local
 * counter only while armed. A guard records that counter when made and restores the earlier armed
 * flag when destroyed. Memory comes from malloc or aligned_alloc, and every delete returns it with
 * free.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long tAllocations = 0;
thread_local bool tArmed = false;
} // namespace

void allocation_guard_detail::NoteAllocation()
{
  if (tArmed)
    ++tAllocations;
}

AllocationGuard::AllocationGuard() : mStart(tAllocations), mWasArmed(tArmed) { tArmed = true; }

// Restoring rather than clearing keeps an outer guard counting after a nested one ends.
AllocationGuard::~AllocationGuard() { tArmed = mWasArmed; }

long AllocationGuard::Count() const { return tAllocations - mStart; }

// Every form of operator new funnels through these two, so counting here
// catches containers, std::function, strings and plain new alike.
static void* CountedAlloc(std::size_t size)
{
  allocation_guard_detail::NoteAllocation();
  // A zero-size request asks for 1 byte so that a distinct non-null pointer comes back.
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

static void* CountedAlignedAlloc(std::size_t size, std::align_val_t align)
{
  allocation_guard_detail::NoteAllocation();
  const std::size_t a = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment: size 10 at alignment 16 gives
  // (10 + 15) / 16 * 16 = 16.
  const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, rounded))
    return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  // Still counted; the failure becomes a null return instead of bad_alloc.
  try
  {
    return CountedAlloc(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  try
  {
    return CountedAlloc(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return CountedAlignedAlloc(size, align); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
