#include "env/string_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(StringBuffer, CreationSizesTheBlock) {
  std::string big(2000, 'x');
  StringBuffer *a = StringBuffer_new(big.c_str());
  EXPECT_EQ(a->capacity, 2001);
  EXPECT_EQ(StringBuffer_len(a), 2000);
  StringBuffer *b = StringBuffer_new(nullptr);
  EXPECT_EQ(b->capacity, 1024);
  EXPECT_EQ(StringBuffer_len(b), 0);
  EXPECT_STREQ(StringBuffer_getRef(b), "");
  StringBuffer_delete(a);
  StringBuffer_delete(b);
}

TEST(StringBuffer, GrowthRule) {
  StringBuffer *a = StringBuffer_new(nullptr);
  std::string s(1023, 'y');
  StringBuffer_add(a, s.c_str());  // needs exactly 1024 bytes
  EXPECT_EQ(a->capacity, 2048);
  EXPECT_EQ(StringBuffer_len(a), 1023);
  StringBuffer *b = StringBuffer_new(nullptr);
  std::string t(4999, 'z');
  StringBuffer_add(b, t.c_str());  // needs 5000 bytes
  EXPECT_EQ(b->capacity, 2048 + 5000);
  EXPECT_EQ(std::string(StringBuffer_getRef(b)), t);
  StringBuffer_delete(a);
  StringBuffer_delete(b);
}

TEST(StringBuffer, EditingOperations) {
  StringBuffer *sb = StringBuffer_new("cd");
  StringBuffer_prepend(sb, "ab");
  EXPECT_STREQ(StringBuffer_getRef(sb), "abcd");
  EXPECT_EQ(StringBuffer_len(sb), 4);
  StringBuffer_addChar(sb, 'e');
  StringBuffer_addN(sb, "fghij", 2);
  EXPECT_STREQ(StringBuffer_getRef(sb), "abcdefg");
  EXPECT_STREQ(StringBuffer_addAll(sb, 3, "1", "22", "333"), "abcdefg122333");
  StringBuffer_set(sb, "new");
  EXPECT_STREQ(StringBuffer_getRef(sb), "new");
  int cap = sb->capacity;
  StringBuffer_prune(sb);
  EXPECT_EQ(sb->capacity, cap);
  EXPECT_EQ(StringBuffer_len(sb), 0);
  char *copy = StringBuffer_getCopy(sb);
  EXPECT_STREQ(copy, "");
  std::free(copy);
  StringBuffer_delete(sb);
}

TEST(StringBuffer, FormattingWidensItsWindow) {
  StringBuffer *sb = StringBuffer_new("old");
  std::string long150(150, 'q');
  EXPECT_EQ(StringBuffer_printf(sb, "%s", long150.c_str()), 150);
  EXPECT_EQ(std::string(StringBuffer_getRef(sb)), long150);
  EXPECT_EQ(StringBuffer_addPrintf(sb, "-%d", 42), 153);
  EXPECT_EQ(std::string(StringBuffer_getRef(sb)), long150 + "-42");
  StringBuffer_delete(sb);
}

TEST(StringBuffer, HandingOutTheText) {
  StringBuffer *sb = StringBuffer_new("keep");
  char *t = StringBuffer_getBuffer(sb);
  EXPECT_STREQ(t, "keep");
  std::free(t);
  EXPECT_EQ(StringBuffer_len(sb), 0);
  EXPECT_EQ(sb->capacity, 1024);
  StringBuffer_add(sb, "again");
  char *last = StringBuffer_deleteGet(sb);
  EXPECT_STREQ(last, "again");
  std::free(last);
}

TEST(StringBuffer, RecoversAfterLosingItsText) {
  StringBuffer *sb = StringBuffer_new("x");
  std::free(sb->text);  // as after a failed growth
  sb->text = nullptr;
  sb->capacity = sb->length = 0;
  EXPECT_EQ(StringBuffer_getRef(sb), nullptr);
  StringBuffer_prune(sb);
  EXPECT_STREQ(StringBuffer_add(sb, "abc"), "abc");
  EXPECT_EQ(StringBuffer_len(sb), 3);
  StringBuffer_delete(sb);
}

}  // namespace
