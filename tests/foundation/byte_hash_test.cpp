#include "foundation/byte_hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kFourScore[] = "Four score and seven years ago";

// Reference values published with lookup3.
TEST(ByteHash, Lookup3ReferenceValues) {
  EXPECT_EQ(hashlittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(hashlittle("", 0, 0xdeadbeef), 0xbd5b7ddeu);
  EXPECT_EQ(hashlittle(kFourScore, 30, 0), 0x17770551u);
  EXPECT_EQ(hashlittle(kFourScore, 30, 1), 0xcd628161u);

  struct Case {
    const char *text;
    size_t len;
    uint32_t c0, b0, c1, b1;
  } cases[] = {
      {"", 0, 0, 0, 0xdeadbeef, 0xdeadbeef},
      {"", 0, 0, 0xdeadbeef, 0xbd5b7dde, 0xdeadbeef},
      {"", 0, 0xdeadbeef, 0xdeadbeef, 0x9c093ccd, 0xbd5b7dde},
      {kFourScore, 30, 0, 0, 0x17770551, 0xce7226e6},
      {kFourScore, 30, 0, 1, 0xe3607cae, 0xbd371de4},
      {kFourScore, 30, 1, 0, 0xcd628161, 0x6cbea4b3},
  };
  for (const auto &c : cases) {
    uint32_t pc = c.c0, pb = c.b0;
    hashlittle2(c.text, c.len, &pc, &pb);
    EXPECT_EQ(pc, c.c1) << c.len << " " << c.c0 << " " << c.b0;
    EXPECT_EQ(pb, c.b1);
  }
}

// The result must not depend on where the bytes lie, and every tail length
// (1..12 bytes after the last full block) must reach the hash.
TEST(ByteHash, AlignmentAndTailsMatter) {
  std::vector<unsigned char> buf(64 + 8);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 37 + 11);
  for (size_t len = 0; len <= 40; ++len) {
    std::vector<unsigned char> copy(buf.begin(), buf.begin() + len);
    uint32_t ref = hashlittle(copy.data(), len, 7);
    for (size_t off = 1; off < 4; ++off) {
      std::vector<unsigned char> shifted(len + off);
      if (len > 0) std::memcpy(shifted.data() + off, copy.data(), len);
      ASSERT_EQ(hashlittle(shifted.data() + off, len, 7), ref) << len << "/" << off;
    }
    if (len > 0) {
      copy[len - 1] ^= 1;
      EXPECT_NE(hashlittle(copy.data(), len, 7), ref) << "last byte ignored at length " << len;
    }
  }
}

TEST(ByteHash, WordAndBigEndianForms) {
  // hashword over whole words equals hashlittle over their little-endian bytes
  // only for the empty input; check consistency of hashword2 with hashword.
  uint32_t words[] = {1, 2, 3, 4, 5};
  for (size_t n = 0; n <= 5; ++n) {
    uint32_t pc = 17, pb = 0;
    hashword2(words, n, &pc, &pb);
    EXPECT_EQ(pc, hashword(words, n, 17));
  }
  // hashbig reads big-endian words: the byte-reversed words hash alike.
  unsigned char le[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char be[8] = {4, 3, 2, 1, 8, 7, 6, 5};
  EXPECT_EQ(hashbig(be, 8, 3), hashlittle(le, 8, 3));
  EXPECT_EQ(hashbig("", 0, 5), hashlittle("", 0, 5));
}

TEST(ByteHash, FingerprintsAndChains) {
  const std::string s = "objective vector";
  uint32_t pc = 1031, pb = 19;
  hashlittle2(s.data(), s.size(), &pc, &pb);
  const uint64_t expect = (static_cast<uint64_t>(pb) << 32) | pc;
  EXPECT_EQ(zqi_hash64(s.data(), s.size()), expect);
  EXPECT_EQ(static_cast<uint32_t>(zqi_hash64(s.data(), s.size())), pc);
  EXPECT_EQ(zqi_hash32(s.data(), s.size()), hashlittle(s.data(), s.size(), 1031));

  uint32_t c = 1031, b = 19;
  EXPECT_EQ(zqi_hash64_u(s.data(), s.size(), &c, &b), expect);
  EXPECT_EQ(c, pc);
  EXPECT_EQ(b, pb);
  // Continuing the chain with a second array changes the fingerprint and
  // null data returns the fingerprint of the seeds as they stand.
  uint64_t two = zqi_hash64_u("rhs", 3, &c, &b);
  EXPECT_NE(two, expect);
  EXPECT_EQ(zqi_hash64_u(nullptr, 99, &c, &b), two);
  uint32_t c0 = 1031, b0 = 19;
  EXPECT_EQ(zqi_hash64_u(nullptr, 0, &c0, &b0), (uint64_t{19} << 32) | 1031);
}

TEST(ByteHash, TextHelpers) {
  char arch = 0;
  EXPECT_EQ(GetProdArch(&arch), 0);
  EXPECT_EQ(arch, 'D');

  struct Case {
    int value, radix;
    const char *text;
  } cases[] = {
      {-255, 16, "-ff"},
      {31, 32, "v"},
      {0, 10, "0"},
      {1234567, 10, "1234567"},
      {INT_MIN, 2, "-10000000000000000000000000000000"},
      {INT_MAX, 16, "7fffffff"},
  };
  for (const auto &c : cases) {
    char buf[40];
    EXPECT_STREQ(ZQI_itoa(c.value, buf, c.radix), c.text);
  }
  char empty[] = "";
  EXPECT_STREQ(ZQI_strrev(empty), "");
  char one[] = "x";
  EXPECT_STREQ(ZQI_strrev(one), "x");
  char even[] = "abcd", odd[] = "abcde";
  EXPECT_STREQ(ZQI_strrev(even), "dcba");
  EXPECT_STREQ(ZQI_strrev(odd), "edcba");
}

}  // namespace
