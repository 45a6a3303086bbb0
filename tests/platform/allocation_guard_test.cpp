/*
 * Checks that AllocationGuard counts heap allocations made inside its scope and ignores
 * allocations made before it was constructed.
 */
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(AllocationGuard, CountsAllocationsInsideTheScope)
{
  AllocationGuard guard;
  auto v = std::make_unique<std::vector<int>>(16);
  EXPECT_GE(guard.Count(), 2);
}

TEST(AllocationGuard, IgnoresAllocationsBeforeTheScope)
{
  std::vector<int> v(16);
  AllocationGuard guard;
  v[3] = 4;
  EXPECT_EQ(guard.Count(), 0);
}
