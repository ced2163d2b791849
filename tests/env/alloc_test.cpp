/*
 * Checks the contract of the typed allocation wrappers: they return a code and store the block
 * through a pointer argument. The tests cover zero counts, resizing, requests too large to meet,
 * and moving a packed name table to a new text block.
 */
#include "env/alloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "tarvo/errors.h"

namespace {

TEST(Alloc, ZeroCountStoresNullForEveryForm) {
  int *ip = static_cast<int *>(std::malloc(8));
  EXPECT_EQ(IntRealloc(&ip, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(ip, nullptr);
  // The address 0x1 is not a real block, so this would crash if the zeroing form tried to free or
  // read the old pointer.
  double *dp = reinterpret_cast<double *>(0x1);
  EXPECT_EQ(DoubleCalloc(&dp, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(dp, nullptr);
  char **cp = reinterpret_cast<char **>(0x1);
  EXPECT_EQ(CharPtrMalloc(&cp, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(cp, nullptr);
}

TEST(Alloc, ResizeKeepsLeadingValuesAndNullActsAsMalloc) {
  int *a = nullptr;
  ASSERT_EQ(IntRealloc(&a, 3, __FILE__, __LINE__), 0);
  a[0] = 7, a[1] = 8, a[2] = 9;
  ASSERT_EQ(IntRealloc(&a, 5, __FILE__, __LINE__), 0);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[2], 9);
  std::free(a);
  double *z = nullptr;
  ASSERT_EQ(DoubleCalloc(&z, 4, __FILE__, __LINE__), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(z[i], 0.0);
  std::free(z);
}

TEST(Alloc, OversizedRequestAnswers2001AndResizeKeepsOldBlock) {
  double *d = nullptr;
  // Either count is so large that multiplying by the element size overflows 64 bits, and the -5
  // below becomes 2^64 - 5. The wrappers must refuse instead of allocating a wrapped size.
  uint64_t huge = std::numeric_limits<uint64_t>::max() / 2;
  EXPECT_EQ(DoubleMalloc(&d, huge, __FILE__, __LINE__), ZQERR_OUT_OF_MEMORY);
  EXPECT_EQ(d, nullptr);
  int *a = nullptr;
  ASSERT_EQ(IntMalloc(&a, 2, __FILE__, __LINE__), 0);
  a[0] = 42;
  EXPECT_EQ(IntRealloc(&a, static_cast<uint64_t>(-5), __FILE__, __LINE__), ZQERR_OUT_OF_MEMORY);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 42);
  std::free(a);
}

TEST(Alloc, PackedNamesAreRebasedByDistance) {
  char oldblock[] = "ab\0c\0def";
  char newblock[16] = "ab\0c\0def";
  char **names = static_cast<char **>(std::malloc(3 * sizeof(char *)));
  names[0] = oldblock, names[1] = oldblock + 3, names[2] = oldblock + 5;
  // The counts are old, then new. Each name keeps its distance from the first one: offsets 0, 3
  // and 5 carry over.
  ASSERT_EQ(PACharPtrRealloc(&names, newblock, 3, 3, __FILE__, __LINE__), 0);
  EXPECT_EQ(names[0], newblock);
  EXPECT_EQ(names[1], newblock + 3);
  EXPECT_EQ(names[2], newblock + 5);
  EXPECT_STREQ(names[2], "def");
  ASSERT_EQ(PACharPtrRealloc(&names, newblock, 3, 2, __FILE__, __LINE__), 0);
  EXPECT_EQ(names[1], newblock + 3);
  ASSERT_EQ(PACharPtrRealloc(&names, newblock, 2, 0, __FILE__, __LINE__), 0);
  EXPECT_EQ(names, nullptr);
}

}  // namespace
