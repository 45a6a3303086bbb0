/*
 * Checks that WDL_PtrList keeps pointers in the order added and answers null for indices outside
 * 0..size-1. Items are deleted only by Empty(true), from last to first; Empty() and the destructor
 * leave them alone.
 */
#include "wdl/WDL_PtrList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records its id into a shared log when deleted.
struct Tracked
{
  int id;
  std::vector<int>* log;
  // Appending the id on deletion lets a test read the order in which items were deleted.
  ~Tracked() { log->push_back(id); }
};
} // namespace

TEST(WDLPtrList, AddsInOrderAndAnswersNullOutOfRange)
{
  int a = 1, b = 2, c = 3;
  WDL_PtrList<int> list;
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(list.Get(0), nullptr);
  EXPECT_EQ(list.Add(&a), &a);
  EXPECT_EQ(list.Add(&b), &b);
  EXPECT_EQ(list.Add(&c), &c);
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.Get(0), &a);
  EXPECT_EQ(list.Get(2), &c);
  EXPECT_EQ(list.GetList()[1], &b);
  EXPECT_EQ(list.Get(3), nullptr);
  EXPECT_EQ(list.Get(-1), nullptr);
  list.Empty(); // not owning: the ints stay untouched
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_EQ(b, 2);
}

TEST(WDLPtrList, EmptyWithDeleteDeletesLastToFirst)
{
  std::vector<int> log;
  {
    WDL_PtrList<Tracked> list;
    for (int i = 0; i < 100; ++i)
      list.Add(new Tracked{i, &log});
    EXPECT_EQ(list.GetSize(), 100);
    list.Empty(true);
    EXPECT_EQ(list.GetSize(), 0);
  }
  ASSERT_EQ(log.size(), 100u);
  // With 100 items, log[0] is 99 and log[99] is 0, so deletion ran from the last item back to the
  // first.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(log[i], 99 - i);
}

TEST(WDLPtrList, DestructorLeavesItemsToTheirOwner)
{
  std::vector<int> log;
  Tracked* item = new Tracked{7, &log};
  {
    WDL_PtrList<Tracked> list;
    list.Add(item);
  }
  // An empty log means destroying the list deleted nothing, so the test must delete the item
  // itself.
  EXPECT_TRUE(log.empty());
  delete item;
  EXPECT_EQ(log.size(), 1u);
}
