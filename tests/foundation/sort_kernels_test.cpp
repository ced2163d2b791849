/*
 * Checks sorting, index, rank, merge and number routines against std::sort or small results worked
 * out by hand. Key sorts get payloads made from the original positions, so each check can look up
 * where an entry came from and see that it still sits beside its key. Index sorts are tested in
 * two parts: the result must be a permutation, and the keys read through it must be in order.
 * Random input comes from fixed seeds, so a failure can be repeated. Index bases and argument
 * orders differ between routines, and the calls here show which applies.
 */
#include "foundation/sort_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tarvo/errors.h"

namespace {

std::vector<int> random_ints(int n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  // Both bounds are included, so lo = hi = 0 gives an array of equal keys.
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<int> v(n);
  for (auto &x : v) x = d(rng);
  return v;
}

// Every key/payload sort must leave the keys ascending and keep each payload
// attached to its key. Payload = original position, so (key, payload) pairs
// must be a permutation of the input pairs.
template <class Sort>
void expect_sorts_pairs(Sort sort, int n, int range, unsigned seed) {
  std::vector<int> key = random_ints(n, 0, range, seed);
  std::vector<int> orig = key;
  std::vector<int> pay(n);
  std::iota(pay.begin(), pay.end(), 0);
  // The payload goes first and the key second. A failed assertion leaves only this helper, so the
  // caller goes on to its next sort.
  sort(pay.data(), key.data(), n);
  ASSERT_TRUE(std::is_sorted(key.begin(), key.end()));
  std::vector<int> seen(n, 0);
  for (int i = 0; i < n; ++i) {
    // If key 7 stood at position 2, then after sorting the 7 must have payload 2. Equal keys could
    // hide a payload used twice, which the counts in seen rule out.
    ASSERT_EQ(key[i], orig[pay[i]]) << "payload detached at " << i;
    ++seen[pay[i]];
  }
  for (int c : seen) ASSERT_EQ(c, 1);
}

TEST(SortKernels, IntKeySortsKeepPayloadAttached) {
  // The qsort variants take inclusive bounds instead of a length; n = 0 becomes the empty range
  // 0..-1.
  auto qs = [](int *p, int *k, int n) { ZOV_qsort_II(p, k, 0, n - 1); };
  for (int n : {0, 1, 2, 7, 8, 100, 1000}) {
    for (int range : {0, 3, 1000}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " range=" << range);
      expect_sorts_pairs(qs, n, range, 1u + n);
      expect_sorts_pairs(ZOV_nqsort_II, n, range, 2u + n);
      expect_sorts_pairs(ZOV_hsort_II, n, range, 3u + n);
      expect_sorts_pairs(ZOV_hsort_IIx, n, range, 4u + n);
      // The bucket sort also needs the largest key. 1000 covers all three ranges, and the return
      // value 0 means success.
      expect_sorts_pairs(
          [](int *p, int *k, int n2) { ASSERT_EQ(ZOV_bucketsort_II(p, k, n2, 1000), 0); }, n, range,
          5u + n);
    }
  }
}

TEST(SortKernels, DoubleAndMixedSortsAgreeWithStdSort) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 5);
  const int n = 500;
  std::vector<double> kd(n);
  // Rounding to tenths leaves at most 101 different values for 500 entries, so ties are certain.
  for (auto &x : kd) x = std::round(u(rng) * 10) / 10;  // plenty of ties
  std::vector<double> expect = kd;
  std::sort(expect.begin(), expect.end());

  {  // int payload, double key
    std::vector<double> k = kd;
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    ZOV_nqsort_ID(p.data(), k.data(), n);
    EXPECT_EQ(k, expect);
    // Ties make the order of the payload undefined, so it is checked through the key it points to,
    // not against a fixed list.
    for (int i = 0; i < n; ++i) EXPECT_EQ(kd[p[i]], k[i]);
    std::vector<double> k2 = kd;
    std::iota(p.begin(), p.end(), 0);
    ZOV_qsort_ID(p.data(), k2.data(), 0, n - 1);
    EXPECT_EQ(k2, expect);
    for (int i = 0; i < n; ++i) EXPECT_EQ(kd[p[i]], k2[i]);
  }
  {  // double payload, double key
    std::vector<double> k = kd, p(n);
    // The offset of 1000 keeps payloads apart from the keys, which lie in -5..5, so a mix-up of
    // the two arrays would show. It is taken off again to index kd.
    for (int i = 0; i < n; ++i) p[i] = 1000.0 + i;
    ZOV_nqsort_DD(p.data(), k.data(), n);
    EXPECT_EQ(k, expect);
    for (int i = 0; i < n; ++i) EXPECT_EQ(kd[static_cast<int>(p[i]) - 1000], k[i]);
    std::vector<double> k2 = kd;
    for (int i = 0; i < n; ++i) p[i] = 1000.0 + i;
    ZOV_qsort_DD(p.data(), k2.data(), 0, n - 1);
    EXPECT_EQ(k2, expect);
  }
  {  // double payload, int key (and the second int payload of nqsort_DII)
    std::vector<int> k = random_ints(n, 0, 20, 9), orig = k, q(n);
    std::vector<double> p(n);
    for (int i = 0; i < n; ++i) {
      p[i] = i;
      // The second payload is the negative of the first, so the two must still match after every
      // exchange.
      q[i] = -i;
    }
    ZOV_nqsort_DII(p.data(), k.data(), q.data(), n);
    EXPECT_TRUE(std::is_sorted(k.begin(), k.end()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(orig[static_cast<int>(p[i])], k[i]);
      EXPECT_EQ(q[i], -static_cast<int>(p[i]));
    }
    std::vector<int> k2 = orig;
    for (int i = 0; i < n; ++i) p[i] = i;
    ZOV_nqsort_DI(p.data(), k2.data(), n);
    EXPECT_TRUE(std::is_sorted(k2.begin(), k2.end()));
    k2 = orig;
    for (int i = 0; i < n; ++i) p[i] = i;
    ZOV_qsort_DI(p.data(), k2.data(), 0, n - 1);
    EXPECT_TRUE(std::is_sorted(k2.begin(), k2.end()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(orig[static_cast<int>(p[i])], k2[i]);
  }
}

TEST(SortKernels, SingleArraySorts) {
  for (int n : {0, 1, 5, 300}) {
    std::vector<int> a = random_ints(n, -50, 50, 11u + n), e = a;
    std::sort(e.begin(), e.end());
    std::vector<int> b = a, c = a;
    ZOV_nqsort_I(b.data(), n);
    ZOV_hsort_I(c.data(), n);
    EXPECT_EQ(b, e);
    EXPECT_EQ(c, e);
    // Separate input for the bucket sort: its keys run from 0 to the maximum given as the first
    // argument, whereas the array above has negative values.
    std::vector<int> d = random_ints(n, 0, 40, 12u + n), de = d;
    std::sort(de.begin(), de.end());
    ASSERT_EQ(ZOV_bucketsort(40, n, d.data()), 0);
    EXPECT_EQ(d, de);
  }
}

TEST(SortKernels, LexicographicKeysCarryPayload) {
  int k1[] = {2, 1, 2};
  int k2[] = {1, 5, 0};
  double p[] = {10, 20, 30};
  // The triples (k1, k2, p) are (2, 1, 10), (1, 5, 20) and (2, 0, 30). k1 puts 20 first, and the
  // tie at 2 is settled by k2, so 30 comes before 10.
  ZOV_qsort_DII(p, k1, k2, 0, 2);
  EXPECT_EQ(std::vector<int>(k1, k1 + 3), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(std::vector<int>(k2, k2 + 3), (std::vector<int>{5, 0, 1}));
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{20, 30, 10}));

  int a1[] = {1, 1, 1, 0}, a2[] = {2, 2, 1, 9}, a3[] = {3, 1, 7, 0};
  double q[] = {0, 1, 2, 3};
  // Each key decides one step: a1 puts payload 3 first, a2 puts 2 ahead of the rest, and a3 places
  // 1 before 0. The input is thus exactly reversed.
  ZOV_qsort_DIII(q, a1, a2, a3, 0, 3);
  EXPECT_EQ(std::vector<double>(q, q + 4), (std::vector<double>{3, 2, 1, 0}));
}

// The pivot is the first element, so sorted input is the worst case for
// time; the explicit stack must still stay tiny (smaller part first).
TEST(SortKernels, NonRecursiveSortHandlesSortedAndConstantInput) {
  const int n = 10000;
  std::vector<int> key(n), p(n);
  std::iota(key.begin(), key.end(), 0);
  std::iota(p.begin(), p.end(), 0);
  ZOV_nqsort_II(p.data(), key.data(), n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(key[i], i);
  // Descending values n..1, then a constant array: two more inputs that a first-element pivot
  // splits badly or not at all.
  std::vector<int> rev(n);
  for (int i = 0; i < n; ++i) rev[i] = n - i;
  ZOV_nqsort_I(rev.data(), n);
  EXPECT_TRUE(std::is_sorted(rev.begin(), rev.end()));
  std::vector<int> same(n, 4);
  ZOV_nqsort_I(same.data(), n);
  EXPECT_EQ(same, std::vector<int>(n, 4));
}

TEST(SortKernels, MatrixSortOrdersVectorsComponentwise) {
  double r0[] = {3, 1}, r1[] = {1, 0}, r2[] = {2, 1}, r3[] = {1, 0};
  double *rows[] = {r0, r1, r2, r3};
  // Only the row pointers move. r1 and r3 are equal and may land in either order, so the first two
  // rows are checked by value and the others by address.
  ZOV_nqsort_Matrix(rows, 4, 2);
  EXPECT_EQ(rows[0][0], 1);
  EXPECT_EQ(rows[1][0], 1);
  EXPECT_EQ(rows[2], r2);
  EXPECT_EQ(rows[3], r0);
  double s[] = {5, 3, 9, 1};
  double *one[] = {&s[0], &s[1], &s[2], &s[3]};
  ZOV_nqsort_Matrix(one, 4, 1);
  EXPECT_EQ(*one[0], 1);
  EXPECT_EQ(*one[3], 9);
}

// Many equal keys: the index sorts' comparators never answer 0, so ties must
// not let a scan run past its range.
TEST(SortKernels, IndexSortsOrderByKey) {
  // A negative entry marks a run with constant keys: -100 means 100 keys, all equal to 3.
  for (int n : {0, 1, 6, 7, 8, 9, 50, 1000, -100}) {
    const bool constant = n < 0;
    n = std::abs(n);
    SCOPED_TRACE(n);
    std::vector<int> key = constant ? std::vector<int>(n, 3) : random_ints(n, 0, 30, 21u + n);
    std::vector<int> idx(n), idx2(n), idx3(n);
    ZOV_nqindex(idx.data(), n, ZQI_CompAscend_I, key.data());
    // ZQI_CompAscend_I1 reads 1-based entries, yet the finished idx2 is 0-based like the others
    // and goes through the same checks.
    EXPECT_EQ(ZOV_nqindex2(idx2.data(), n, ZQI_CompAscend_I1, key.data()), 0);
    // ZOV_qindex rearranges the indices it is given, so the caller must fill them first.
    // ZOV_nqindex starts from an array of zeros and fills it itself. The guard below avoids
    // calling with an empty inclusive range.
    std::iota(idx3.begin(), idx3.end(), 0);
    if (n > 0) ZOV_qindex(idx3.data(), 0, n - 1, ZQI_CompAscend_I, key.data());
    for (auto *v : {&idx, &idx2, &idx3}) {
      std::vector<int> s = *v;
      std::sort(s.begin(), s.end());
      for (int i = 0; i < n; ++i) ASSERT_EQ(s[i], i) << "not a permutation";
      for (int i = 1; i < n; ++i) ASSERT_LE(key[(*v)[i - 1]], key[(*v)[i]]);
    }
  }
  std::vector<double> kd = {0.5, -1, 3, 0.25};
  std::vector<int> id(4);
  // In ascending order the keys are -1, 0.25, 0.5 and 3, at positions 1, 3, 0 and 2.
  ZOV_nqindex(id.data(), 4, ZQI_CompAscend_D, kd.data());
  EXPECT_EQ(id, (std::vector<int>{1, 3, 0, 2}));
}

TEST(SortKernels, ComparatorsNeverReportEqualIndexEntries) {
  int key[] = {5, 5};
  int i = 0, j = 1;
  // Equal keys give -1 in both directions. That is not a consistent order, so these comparators do
  // not suit routines such as std::qsort, which require one.
  EXPECT_EQ(ZQI_CompAscend_I(&i, &j, key), -1);
  EXPECT_EQ(ZQI_CompAscend_I(&j, &i, key), -1);
  // The _I1 variant counts from 1: entries 1 and 2 refer to key[0] and key[1].
  int i1 = 1, j1 = 2;
  EXPECT_EQ(ZQI_CompAscend_I1(&i1, &j1, key), -1);
  double x = 1, y = 2;
  EXPECT_EQ(ZOV_compareDoubles(&x, &y), -1);
  EXPECT_EQ(ZOV_compareDoubles(&y, &x), 1);
  EXPECT_EQ(ZOV_compareDoubles(&x, &x), 0);
}

TEST(SortKernels, HeapIndexesDescend) {
  int key[] = {4, 9, 1, 9, 0};
  int idx[5];
  ZOV_heapindex_II(idx, key, 5);
  // The indices are 1-based, hence the - 1. The two keys of 9 may come in either order, so only
  // the falling sequence is checked.
  for (int i = 1; i < 5; ++i) EXPECT_GE(key[idx[i - 1] - 1], key[idx[i] - 1]);
  std::vector<int> s(idx, idx + 5);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<int>{1, 2, 3, 4, 5}));

  float kf[] = {0.5f, 2.5f, -1.0f};
  int fi[3];
  ZOV_heapindex_IF(fi, kf, 3);
  // 2.5 is the second key, 0.5 the first and -1.0 the third.
  EXPECT_EQ(std::vector<int>(fi, fi + 3), (std::vector<int>{2, 1, 3}));

  char a[] = "pear", b[] = "apple", c[] = "zoo";
  char *ks[] = {a, b, c};
  int si[3];
  ZOV_heapindex_IS(si, ks, 3);
  EXPECT_EQ(std::vector<int>(si, si + 3), (std::vector<int>{3, 1, 2}));

  int one[1];
  ZOV_heapindex_II(one, key, 1);
  EXPECT_EQ(one[0], 1);
}

TEST(SortKernels, OrthOrdersIndicesByDoubleKey) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int n : {1, 2, 3, 10, 257}) {
    // Three more keys than indices: idx covers positions 3 to n + 2, so the result must be ordered
    // through the given indices and not through positions from 0.
    std::vector<double> key(n + 3);
    for (auto &x : key) x = u(rng);
    std::vector<int> idx(n);
    for (int i = 0; i < n; ++i) idx[i] = i + 3;  // a subset of key positions
    zqorth(n, n, idx.data(), key.data());
    for (int i = 1; i < n; ++i) ASSERT_LE(key[idx[i - 1]], key[idx[i]]);
  }
  // zqhepr leaves the largest key on top.
  double key[] = {1, 7, 3, 5};
  int idx[] = {0, 1, 2, 3};
  zqhepr(4, 4, idx, key);
  EXPECT_EQ(idx[0], 1);
}

TEST(SortKernels, BucketIndexIsStable) {
  int key[] = {3, 1, 3, 0};
  int idx[] = {0, 1, 2, 3};
  // The largest key comes first here and the length second, whereas ZOV_bucketsort_II below takes
  // them the other way round. The two 3s at positions 0 and 2 keep their order.
  ASSERT_EQ(ZOV_bucketindex(3, 4, key, idx), 0);
  EXPECT_EQ(std::vector<int>(idx, idx + 4), (std::vector<int>{3, 1, 0, 2}));
  int p[] = {10, 11, 12, 13};
  int k2[] = {3, 1, 3, 0};
  ASSERT_EQ(ZOV_bucketsort_II(p, k2, 4, 3), 0);
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{13, 11, 10, 12}));
  // With length 0 the array is not needed, so null is accepted.
  EXPECT_EQ(ZOV_bucketsort(5, 0, nullptr), 0);
}

TEST(SortKernels, RanksAndPercentiles) {
  {
    int src[] = {4, 0, 4};
    int perm[3], rank[3];
    // Ranks start at 0 and equal keys get separate ones in order of position: the two 4s rank 1
    // and 2.
    ASSERT_EQ(ZOV_getRank_II(src, 3, perm, rank, INT_MIN), 0);
    EXPECT_EQ(std::vector<int>(perm, perm + 3), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(std::vector<int>(rank, rank + 3), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(ZOV_getRank_II(nullptr, 3, perm, rank, 4), ZQERR_ILLEGAL_NULL_POINTER);
  }
  {
    double src[] = {10, 20, 20, 30};
    double rank[4];
    ASSERT_EQ(ZOV_getRank_DD(src, 4, rank), 0);
    // Here ties share the mean of their ranks: the two 20s hold places 1 and 2, so both get 1.5.
    EXPECT_EQ(std::vector<double>(rank, rank + 4), (std::vector<double>{0, 1.5, 1.5, 3}));
    EXPECT_EQ(ZOV_getRank_DD(nullptr, 4, rank), ZQERR_ILLEGAL_NULL_POINTER);
  }
  {
    double src[] = {2.5, -1, 7};
    int rank[3];
    ASSERT_EQ(ZOV_getRank_DI(src, 3, nullptr, rank), 0);  // scratch permutation
    EXPECT_EQ(std::vector<int>(rank, rank + 3), (std::vector<int>{1, 0, 2}));
    int key[] = {9, 2, 5};
    int idx[3], r2[3];
    ASSERT_EQ(ZOV_getRank_IIa(key, 3, idx, r2), 0);
    EXPECT_EQ(std::vector<int>(r2, r2 + 3), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(ZOV_getRank_IIa(nullptr, 3, idx, r2), ZQERR_ILLEGAL_NULL_POINTER);
  }
  {
    int src[] = {7, 1, 5, 3};
    int pct[4];
    double pd[4];
    ASSERT_EQ(ZOV_getPercentile_II(src, 4, pct, 7), 0);
    // The percentile is (rank + 0.5) / n, cut to a whole percent: 7 has rank 3, so 3.5 / 4 = 0.875
    // gives 87. The double version below keeps the fraction.
    EXPECT_EQ(std::vector<int>(pct, pct + 4), (std::vector<int>{87, 12, 62, 37}));
    ASSERT_EQ(ZOV_getPercentile_ID(src, 4, pd, INT_MIN), 0);
    EXPECT_DOUBLE_EQ(pd[1], 0.125);
    EXPECT_DOUBLE_EQ(pd[0], 0.875);
    EXPECT_EQ(ZOV_getPercentile_ID(nullptr, 4, pd, 7), ZQERR_ILLEGAL_NULL_POINTER);
  }
}

TEST(SortKernels, MergesDropDuplicates) {
  int a[] = {1, 1, 3}, b[] = {1, 2, 3, 3};
  // The output has room for 3 + 4 entries, the case without duplicates. n starts at -1, so the
  // call must set it.
  int out[7], n = -1;
  ZOV_mergeI1I1_no_dups(a, 3, b, 4, out, &n);
  EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{1, 2, 3}));
  int c[] = {4, 4, 6};
  ZOV_mergeI1I1_no_dups(a, 3, c, 3, out, &n);
  EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{1, 3, 4, 6}));
  // A length of 0 makes the first list empty whatever its array holds; duplicates within the other
  // list are still dropped.
  ZOV_mergeI1I1_no_dups(a, 0, c, 3, out, &n);
  EXPECT_EQ(std::vector<int>(out, out + n), (std::vector<int>{4, 6}));

  int ak[] = {1, 2}, av[] = {5, 0}, bk[] = {1, 1}, bv[] = {4, 5};
  int ok[4], ov[4];
  // A pair is a duplicate only if key and value both match. (1, 5) is in both lists and is kept
  // once, while (1, 4) stays beside it; equal keys are ordered by value.
  ZOV_mergeI2I2_no_dups(ak, av, 2, bk, bv, 2, ok, ov, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<int>(ok, ok + 3), (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(std::vector<int>(ov, ov + 3), (std::vector<int>{4, 5, 0}));
}

TEST(SortKernels, Predicates) {
  int asc[] = {1, 2, 2, 5}, desc[] = {5, 2, 2, 1};
  // The last argument selects the direction, 1 for ascending and 0 for descending. Equal
  // neighbours are allowed, and lengths 0 and 1 pass either way.
  EXPECT_EQ(ZOV_isSorted(asc, 4, 1), 1);
  EXPECT_EQ(ZOV_isSorted(asc, 4, 0), 0);
  EXPECT_EQ(ZOV_isSorted(desc, 4, 0), 1);
  EXPECT_EQ(ZOV_isSorted(asc, 0, 0), 1);
  EXPECT_EQ(ZOV_isSorted(desc, 1, 1), 1);
  // The first components tie, so the second ones, 2 and 3, decide the result.
  double x[] = {1, 2}, y[] = {1, 3};
  EXPECT_EQ(ZOV_vector_GE(y, x, 2), 1);
  EXPECT_EQ(ZOV_vector_GE(x, y, 2), 0);
  EXPECT_EQ(ZOV_vector_LE(x, y, 2), 1);
}

TEST(SortKernels, TwelveCharacterNumberFormat) {
  // The text is always 12 characters wide. Decimals shrink as the integer part or a sign takes
  // room, and very small or large values switch to an exponent behind a leading blank. 999999999.5
  // still prints plainly, while -2e9 does not.
  struct Case {
    double x;
    const char *text;
  } cases[] = {
      {0, "0.0000000000"},
      {12.5, "12.500000000"},
      {-12.5, "-12.50000000"},
      {1e-5, " 1.00000e-05"},
      {-1e-5, " -1.0000e-05"},
      {3.25, "3.2500000000"},
      {-3.25, "-3.250000000"},
      {123456.0, "123456.00000"},
      {-123456.0, "-123456.0000"},
      {2e10, " 2.00000e+10"},
      {-2e9, " -2.0000e+09"},
      {999999999.5, "999999999.50"},
      {std::nan(""), "         nan"},
  };
  for (const auto &c : cases) {
    char buf[64];
    ZOV_sprintFormatDou(buf, c.x);
    EXPECT_STREQ(buf, c.text) << c.x;
    EXPECT_EQ(std::string(buf).size(), 12u) << c.x;
  }
}

TEST(SortKernels, GreatestCommonDivisors) {
  // Signs are ignored, and zero with x gives the magnitude of x.
  EXPECT_EQ(zqgcde(-12, 18), 6);
  EXPECT_EQ(zqgcde(0, -7), 7);
  EXPECT_EQ(zqgcde(0, 0), 0);
  // The magnitude of INT_MIN, 2^31, does not fit an int, so simply negating the argument would
  // overflow. 2^31 and 6 share only the factor 2.
  EXPECT_EQ(zqgcde(INT_MIN, 6), 2);
  // 0.25 goes into 0.5 twice and into 0.75 three times. A result of 0 means that no divisor was
  // found; unlike zqgcde, this function also gives 0 when an argument is zero.
  EXPECT_DOUBLE_EQ(zqgcdf(0.5, 0.75, 1e-7), 0.25);
  EXPECT_EQ(zqgcdf(1, 1.0 / 3, 1e-7), 0);
  EXPECT_EQ(zqgcdf(3, 3, 1e-7), 3);
  EXPECT_EQ(zqgcdf(2.5, 0, 1e-7), 0);
  EXPECT_DOUBLE_EQ(zqgcdf(-6, 4, 1e-7), 2);
  EXPECT_EQ(zqgcdf(3e8, 1e8 + 1, 1e-7), 0);  // too large to scale
}

TEST(SortKernels, RationalApproximation) {
  int num[2], den[2];
  double err[2];
  // The limit bounds the denominators, not the numerators: 2818 / 897 is accepted with 1000. Entry
  // 0 is the closest fraction, and entry 1 lies on the other side of pi.
  ZOV_frap(1000, num, den, err, M_PI);
  EXPECT_EQ(num[0], 355);
  EXPECT_EQ(den[0], 113);
  EXPECT_EQ(num[1], 2818);
  EXPECT_EQ(den[1], 897);
  // The error is signed, value minus fraction; here it is negative, as 355 / 113 is slightly above
  // pi.
  EXPECT_NEAR(err[0], M_PI - 355.0 / 113, 1e-15);
  ZOV_frap(10, num, den, err, 0.5);
  EXPECT_EQ(num[0], 1);
  EXPECT_EQ(den[0], 2);
  EXPECT_EQ(err[0], 0);
}

}  // namespace
