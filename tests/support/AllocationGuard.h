#pragma once
// Counts operator new calls made by the current thread while a guard is
// alive. The replaced global operators live in AllocationGuard.cpp; linking
// moxbar_test_support installs them. C libraries that call malloc directly
// are caught by MallocCounter.h instead.
//
//   AllocationGuard guard;
//   plugin.ProcessBlock(...);
//   EXPECT_EQ(guard.Count(), 0);

class AllocationGuard
{
public:
  AllocationGuard();
  ~AllocationGuard();
  AllocationGuard(const AllocationGuard&) = delete;
  AllocationGuard& operator=(const AllocationGuard&) = delete;

  long Count() const; // allocations on this thread since the guard was made

private:
  long mStart; // thread counter value when the guard was made
  bool mWasArmed; // nesting: the outer guard keeps counting
};

namespace allocation_guard_detail
{
// Called from the replaced allocation functions.
void NoteAllocation();
} // namespace allocation_guard_detail
