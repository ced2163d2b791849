// Name hash table over a caller-owned name store, and the pointer vector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/name_table.h"
#include "tarvo/errors.h"

namespace {

// A table with its caller-owned name store, freed at the end.
struct Table {
  HashTable t;
  char **names = nullptr;
  char *text = nullptr;
  explicit Table(unsigned expected) {
    ZQclearHashTable(&t);
    EXPECT_EQ(HashTable_Initialize(&t, &names, &text, expected), 0);
  }
  ~Table() {
    HashTable_Delete(&t);
    std::free(names);
    std::free(text);
  }
  int insert(const std::string &s, int v = 0) {
    return HashTable_Insert(&t, s.c_str(), v, &names, &text);
  }
  int lookup(const std::string &s, int *v = nullptr) {
    int dummy;
    return HashTable_Lookup(&t, s.c_str(), v ? v : &dummy);
  }
};

TEST(HashTable, BucketCountComesFromThePrimeList) {
  const struct {
    unsigned expected, buckets;
  } cases[] = {{0, 29}, {29, 29}, {30, 229}, {884, 1671}, {10000000, 9999991}};
  for (const auto &c : cases) {
    Table t(c.expected);
    EXPECT_EQ(t.t.nbuckets, c.buckets) << c.expected;
    EXPECT_EQ(t.t.names_capacity, static_cast<int>(c.buckets));
    EXPECT_EQ(t.t.text_capacity, 8 * c.buckets);
  }
}

TEST(HashTable, InsertLookupDuplicatesAndCase) {
  Table t(10);
  EXPECT_EQ(t.insert("x1", 42), 0);
  EXPECT_EQ(t.insert("x1", 7), -1);
  EXPECT_EQ(t.insert("X1", 5), 1);
  int v = 0;
  EXPECT_EQ(t.lookup("x1", &v), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(t.lookup("X1", &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(t.lookup("x2"), -1);
  EXPECT_EQ(HashTable_Lookup(&t.t, nullptr, &v), -1);
  EXPECT_EQ(t.t.count, 2u);
  EXPECT_STREQ(t.names[0], "x1");
  EXPECT_EQ(t.names[1], t.names[0] + 3);  // packed: "x1\0X1\0"
}

TEST(HashTable, HashIsTheElfStringHash) {
  Table t(0);
  HashTable_Hash(&t.t, "abc");
  // ((('a' << 4) + 'b') << 4) + 'c' = 26499, modulo 29 buckets.
  EXPECT_EQ(t.t.last_hash, 26499u % 29u);
}

TEST(HashTable, GrowthKeepsEveryNameAndRebasesTheStore) {
  Table t(10);
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("column_name_" + std::to_string(i));
  const char *first_block = t.text;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(t.insert(names[static_cast<size_t>(i)], i * 3), i);
  EXPECT_NE(t.text, first_block);  // the text block was reallocated
  EXPECT_EQ(t.t.names_capacity, 29 + 100 * 10);
  for (int i = 0; i < 1000; ++i) {
    int v = -1;
    ASSERT_EQ(t.lookup(names[static_cast<size_t>(i)], &v), i);
    EXPECT_EQ(v, i * 3);
    EXPECT_EQ(names[static_cast<size_t>(i)], t.names[i]);
    // Every name points into the caller's current block.
    EXPECT_GE(t.names[i], t.text);
    EXPECT_LT(t.names[i], t.text + t.t.text_used);
  }
}

TEST(HashTable, TextStoreGrowsGeometricallyForLongNames) {
  // Names longer than the 8 bytes a bucket reserves overflow the text
  // store; growing it by a name's length at a time rebased every name on
  // each growth, quadratic in the table size.
  const int n = 100000;
  Table t(n);
  unsigned capacity = t.t.text_capacity;
  int growths = 0;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(t.insert("a_longer_column_name_" + std::to_string(i)), i);
    if (t.t.text_capacity != capacity) ++growths, capacity = t.t.text_capacity;
  }
  EXPECT_LE(growths, 8);
  int v = -1;
  EXPECT_EQ(t.lookup("a_longer_column_name_0", &v), 0);
  EXPECT_STREQ(t.names[n - 1], "a_longer_column_name_99999");
}

TEST(HashTable, InitializeRefusesAFilledStoreAndDeleteIsSafe) {
  HashTable t;
  ZQclearHashTable(&t);
  EXPECT_EQ(HashTable_Delete(&t), 0);  // harmless on a cleared table
  char **names = static_cast<char **>(std::calloc(1, sizeof(char *)));
  char *text = nullptr;
  EXPECT_EQ(HashTable_Initialize(&t, &names, &text, 5), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(HashTable_Delete(&t), 0);
  EXPECT_EQ(HashTable_Delete(nullptr), ZQERR_INTERNAL_ERROR);
  std::free(names);
}

TEST(Vector, AddGetSetDeleteAndShrink) {
  auto *v = static_cast<vector *>(std::calloc(1, sizeof(vector)));
  vector_init(v, nullptr);
  EXPECT_EQ(v->capacity, 4);
  int items[8];
  for (int i = 0; i < 8; ++i) vector_add(v, &items[i]);
  EXPECT_EQ(vector_len(v), 8);
  EXPECT_EQ(v->capacity, 8);
  EXPECT_EQ(vector_get(v, -1), nullptr);
  EXPECT_EQ(vector_get(v, 8), nullptr);
  vector_set(v, 8, &items[0]);  // ignored
  vector_set(v, 7, &items[0]);
  EXPECT_EQ(vector_get(v, 7), &items[0]);
  vector_delete(v, 0);
  EXPECT_EQ(vector_get(v, 0), &items[1]);
  for (int i = 0; i < 5; ++i) vector_delete(v, 0);
  EXPECT_EQ(vector_len(v), 2);
  EXPECT_EQ(v->capacity, 4);  // shrunk at a quarter of the capacity
  vector_delete(v, 5);        // ignored
  EXPECT_EQ(vector_len(v), 2);
  vector_free(&v);
  EXPECT_EQ(v, nullptr);
}

TEST(Vector, DeletingTheOnlyElementKeepsCapacityAndReportsMoves) {
  static std::vector<std::pair<void *, int>> moves;
  moves.clear();
  auto *v = static_cast<vector *>(std::calloc(1, sizeof(vector)));
  vector_init(v, [](void *item, int idx) { moves.emplace_back(item, idx); });
  int a, b, c;
  vector_add(v, &a);
  vector_add(v, &b);
  vector_add(v, &c);
  vector_delete(v, 0);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], std::make_pair(static_cast<void *>(&b), 0));
  EXPECT_EQ(moves[1], std::make_pair(static_cast<void *>(&c), 1));
  vector_delete(v, 0);
  EXPECT_EQ(v->capacity, 2);  // length 1 is a quarter of 4
  vector_delete(v, 0);        // the only element
  EXPECT_EQ(vector_len(v), 0);
  EXPECT_EQ(v->capacity, 2);
  vector_free(&v);
}

}  // namespace
