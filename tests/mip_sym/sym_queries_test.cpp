// Queries of a symmetry result used by the branch and bound: orbit kinds
// and the orbits of the subgroup that keeps a set of columns together. The
// records are built by hand so that each case shows one rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mip/sym/sym.h"

namespace {

// A result over n columns (no rows) with the given column orbits and
// generators.
struct Record {
  SymInfo *info;
  Record(int n, const std::vector<std::vector<int>> &orbits,
         const std::vector<std::vector<int>> &gens) {
    // Zeroed memory leaves each field that the constructor does not set at zero or null. The
    // destructor hands the whole record to ZQIdeleteSymInfo.
    info = static_cast<SymInfo *>(std::calloc(1, sizeof(SymInfo)));
    info->ncols = info->nverts = n;
    info->orbit_members = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    info->orbit_start = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
    info->theta = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    // at is the next free place in orbit_members and k the orbit being written. Orbits {0,1,2,3}
    // and {4} give orbit_start 0, 4, 5 and theta 0, 0, 0, 0, 4.
    int at = 0, k = 0;
    for (const auto &o : orbits) {
      info->orbit_start[k++] = at;
      for (int v : o) {
        info->orbit_members[at++] = v;
        // The first listed member stands for its orbit, so the cases list the smallest column
        // first.
        info->theta[v] = o[0];
      }
    }
    // Closing entry: orbit k ends where orbit k + 1 starts. Since it is n, the orbits passed in
    // must cover all n columns, singletons included.
    info->orbit_start[k] = n;
    info->num_orbits = info->num_col_orbits = k;
    info->gen_capacity = info->num_generators = static_cast<int>(gens.size());
    // Generators lie one after another, n ints each, with entry j holding the image of column j.
    // The extra int keeps the request above zero bytes when there are no generators.
    info->generators =
        static_cast<int *>(std::calloc(gens.size() * static_cast<size_t>(n) + 1, sizeof(int)));
    for (size_t g = 0; g < gens.size(); ++g)
      for (int j = 0; j < n; ++j) info->generators[g * static_cast<size_t>(n) + j] = gens[g][static_cast<size_t>(j)];
  }
  ~Record() { ZQIdeleteSymInfo(&info); }
};

TEST(SymQueries, OrbitKindsFollowTheGeneratorCycles) {
  struct Case {
    const char *what;
    int n;
    std::vector<std::vector<int>> orbits, gens;
    // Expected kind of orbit 0: 1 where the generators yield every permutation of it, 2 where they
    // yield just the rotations of one full cycle, 0 otherwise. In "orders 2 and 2", (0 1)(2 3) and
    // (0 2)(1 3) reach all four columns but yield only four permutations, hence 0.
    int kind;
  } cases[] = {
      {"pair", 2, {{0, 1}}, {{1, 0}}, 1},
      {"one 3-cycle", 3, {{0, 1, 2}}, {{1, 2, 0}}, 2},
      {"two 4-cycles", 4, {{0, 1, 2, 3}}, {{1, 2, 3, 0}, {3, 0, 1, 2}}, 2},
      {"orders 2 and 2", 4, {{0, 1, 2, 3}}, {{1, 0, 3, 2}, {2, 3, 0, 1}}, 0},
      {"s - 1 generators", 4, {{0, 1, 2, 3}}, {{1, 0, 2, 3}, {0, 2, 1, 3}, {0, 1, 3, 2}}, 1},
      {"orders 2, 3, 4", 4, {{0, 1, 2, 3}}, {{1, 0, 2, 3}, {1, 2, 0, 3}, {1, 2, 3, 0}, {0, 1, 3, 2}}, 1},
      {"singleton", 2, {{0}, {1}}, {{0, 1}}, 0},
  };
  for (const Case &c : cases) {
    Record r(c.n, c.orbits, c.gens);
    std::vector<int> work(static_cast<size_t>(c.n) * 4 + 8);
    int kind = -1, size = -1;
    std::vector<int> members(static_cast<size_t>(c.n));
    ASSERT_EQ(ZQIgetOrbitInfo(r.info, work.data(), static_cast<int>(work.size()), 0, members.data(),
                              &size, &kind), 0) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(size, static_cast<int>(c.orbits[0].size())) << c.what;
  }
  Record r(4, {{0, 1, 2, 3}}, {{1, 0, 3, 2}, {2, 3, 0, 1}});
  int kind = -1, work[2];
  EXPECT_EQ(ZQIgetOrbitType(r.info, 0, work, 2, &kind), ZQERR_OUT_OF_MEMORY);
  // Orbit 0 is the only one. The buffer is too small here as well, so the index error has to win
  // over the memory error.
  EXPECT_EQ(ZQIgetOrbitType(r.info, 1, work, 2, &kind), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQIgetOrbitInfo(r.info, work, 2, 1, nullptr, nullptr, nullptr), ZQERR_INDEX_OUT_OF_RANGE);
}

TEST(SymQueries, StabilizerOrbitsUseOnlyGeneratorsKeepingTheFixedSet) {
  // Generators: (0 1), (2 3), (0 2)(1 3). One orbit {0,1,2,3} plus {4}.
  Record r(5, {{0, 1, 2, 3}, {4}}, {{1, 0, 2, 3, 4}, {0, 1, 3, 2, 4}, {2, 3, 0, 1, 4}});
  // The work array takes three ints per column, 15 for 5 columns. starts needs one more entry than
  // the largest possible orbit count.
  std::vector<int> work(15), members(5), starts(6);
  int count = -1;
  // No fixed columns: the search's orbits.
  ASSERT_EQ(ZQIgetStabilizerOrbits(r.info, nullptr, 0, work.data(), 15, members.data(),
                                   starts.data(), &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(members, (std::vector<int>{0, 1, 2, 3, 4}));
  // Column 0 fixed: (0 1) and (0 2)(1 3) move it out of the set, only (2 3) stays.
  const int fixed0[] = {0};
  ASSERT_EQ(ZQIgetStabilizerOrbits(r.info, fixed0, 1, work.data(), 15, members.data(),
                                   starts.data(), &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(members, (std::vector<int>{0, 1, 2, 3, 4}));
  // The orbits are {0}, {1}, {2,3}, {4}: column 1 stands alone once (0 1) is left out.
  EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + 5), (std::vector<int>{0, 1, 2, 4, 5}));
  // {0, 1} fixed: (0 1) and (2 3) keep it, (0 2)(1 3) does not.
  const int fixed01[] = {0, 1};
  // The set is kept as a whole, not column by column: (0 1) swaps its two members and still
  // counts, giving {0,1}, {2,3}, {4}.
  ASSERT_EQ(ZQIgetStabilizerOrbits(r.info, fixed01, 2, work.data(), 15, members.data(),
                                   starts.data(), &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + 4), (std::vector<int>{0, 2, 4, 5}));
  const int bad[] = {5};
  EXPECT_EQ(ZQIgetStabilizerOrbits(r.info, bad, 1, work.data(), 15, members.data(), starts.data(),
                                   &count), ZQERR_INDEX_OUT_OF_RANGE);
  // One int short of the 15 needed.
  EXPECT_EQ(ZQIgetStabilizerOrbits(r.info, fixed0, 1, work.data(), 14, members.data(),
                                   starts.data(), &count), ZQERR_OUT_OF_MEMORY);
  // 0 and 4 are the smallest columns of their orbits, while 1 shares its orbit with the smaller 0.
  const int roots[] = {0, 4}, moved[] = {1};
  EXPECT_EQ(ZQIcheckLexicoMin(r.info, roots, 2), 1);
  EXPECT_EQ(ZQIcheckLexicoMin(r.info, moved, 1), 0);
}

}  // namespace
