// The MPS reader's name index: numbering in insertion order, duplicates
// refused, lookups of absent names, growth past the expected count, and
// names that share a hash word (same first eight bytes, prefixes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/mps_name_index.h"

namespace {

TEST(MpsNameIndex, NumbersNamesInOrderAndRefusesDuplicates) {
  MpsNameIndex t;
  EXPECT_EQ(t.find("R1"), -1);  // before init
  t.init(4);
  // Names that differ only past the first word, prefixes of each other,
  // an empty name and names with blanks or high bytes.
  const std::vector<std::string> names = {"ROWNAME_1", "ROWNAME_2", "ROWNAME_", "ROW",
                                          "",          "a b",       "\xe9t\xe9",  "ROWNAME_10",
                                          "R",         "ROWNAME_1x"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(t.insert(names[i].c_str()), static_cast<int>(i)) << names[i];
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(t.find(names[i].c_str()), static_cast<int>(i)) << names[i];
    EXPECT_EQ(t.insert(names[i].c_str()), -1) << names[i];
    EXPECT_EQ(t.name(static_cast<int>(i)), names[i]);
  }
  EXPECT_EQ(t.count(), static_cast<int>(names.size()));
  for (const char *absent : {"ROWNAME_3", "ROWNAME_11", "RO", "ROWNAME_1 ", "a  b", "r"})
    EXPECT_EQ(t.find(absent), -1) << absent;
  EXPECT_EQ(t.find(nullptr), -1);
}

TEST(MpsNameIndex, GrowsPastTheExpectedCountKeepingEveryName) {
  MpsNameIndex t;
  t.init(2);
  const int n = 20000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(t.insert(("C" + std::to_string(i)).c_str()), i);
  for (int i = 0; i < n; ++i) ASSERT_EQ(t.find(("C" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(t.find("C20000"), -1);
  EXPECT_EQ(t.name(12345), "C12345");
}

TEST(MpsNameIndex, HashReadsEveryByteOfTheName) {
  // Every byte position changes the hash, within and past the first word.
  const std::string base = "ABCDEFGHIJKLMNOPQ";
  for (size_t len = 1; len <= base.size(); ++len)
    for (size_t k = 0; k < len; ++k) {
      std::string other = base.substr(0, len);
      other[k] = 'z';
      EXPECT_NE(mps_name_hash(base.data(), static_cast<uint32_t>(len)),
                mps_name_hash(other.data(), static_cast<uint32_t>(len)))
          << len << " " << k;
    }
}

TEST(MpsNameIndex, FieldLookupsAgreeWithWholeNameLookups) {
  // Fields of every length up to five words, with other bytes (not zeros)
  // in the slack past their terminator, as a line record holds them.
  MpsNameIndex t;
  t.init(8);
  std::vector<std::string> names;
  for (size_t len = 0; len <= 40; ++len) {
    std::string name;
    for (size_t i = 0; i < len; ++i) name += static_cast<char>('A' + (i * 7 + len) % 26);
    names.push_back(name);
    ASSERT_EQ(t.insert(name.c_str()), static_cast<int>(len));
  }
  for (size_t len = 0; len <= 40; ++len) {
    std::string field = names[len];
    field += '\0';
    field += "XXXXXXXXXXXXXXXX";
    uint32_t measured = 99;
    EXPECT_EQ(mps_token_hash(field.data(), &measured),
              mps_name_hash(names[len].data(), static_cast<uint32_t>(len)))
        << len;
    EXPECT_EQ(measured, len);
    EXPECT_EQ(t.find_token(field.data()), static_cast<int>(len)) << len;
    field[len > 0 ? len - 1 : 0] = '#';  // no longer a stored name
    EXPECT_EQ(t.find_token(field.data()), -1) << len;
  }
}

}  // namespace
