// Duplicate two-term rows through one column: the verdicts on proportional
// and dominated pairs in both list orders and with either partner search,
// the work-space checks, the zeroed caller arrays, and random models whose
// feasible set must stay exactly the same.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_reductions.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

struct Work {
  std::vector<int> iwork, pairpos, colcount;
  explicit Work(const MipKernel &k, int spare = 1000)
      : iwork(k.n + spare), pairpos(k.m), colcount(k.n) {}
  bool clean() const {
    for (int v : pairpos)
      if (v) return false;
    for (int v : colcount)
      if (v) return false;
    return true;
  }
};

// Runs the check over column j with the given partner search.
int run(MipKernel &k, Work &w, int j, bool with_arrays) {
  return mip_check_j_dup_row2(&k.pd, j, nullptr, &k.par, &k.ps, nullptr, nullptr, w.iwork.data(),
                              static_cast<int>(w.iwork.size()),
                              with_arrays ? w.pairpos.data() : nullptr,
                              with_arrays ? w.colcount.data() : nullptr);
}

struct Case {
  const char *what;
  std::vector<DenseRow> rows;  // over x, y on [0, 4]
  int result;
  std::vector<bool> kept;
  char sense0;  // sense of row 0 afterwards ('-' deleted)
};

TEST(DupRowsOverColumn, PairVerdicts) {
  const Case cases[] = {
      {"proportional same direction: the weaker first row goes",
       {{{1, 1}, 'L', 4}, {{2, 2}, 'L', 6}},
       1,
       {false, true},
       '-'},
      {"opposite rows without room: the L row becomes an equality",
       {{{1, 1}, 'L', 4}, {{1, 1}, 'G', 4}},
       1,
       {true, false},
       'E'},
      {"opposite rows that cross", {{{1, 1}, 'L', 3}, {{1, 1}, 'G', 4}}, -1, {true, true}, 'L'},
      {"opposite rows with room stay", {{{1, 1}, 'L', 5}, {{1, 1}, 'G', 3}}, 0, {true, true}, 'L'},
      {"negative ratio, opposite senses: nothing",
       {{{1, 1}, 'L', 5}, {{-1, -1}, 'L', -5}},
       0,
       {true, true},
       'L'},
      {"equalities that disagree", {{{1, 1}, 'E', 3}, {{2, 2}, 'E', 7}}, -1, {true, true}, 'E'},
      {"an equality implies a proportional L row",
       {{{1, 1}, 'E', 3}, {{-2, -2}, 'L', -5}},
       1,
       {true, false},
       'E'},
      {"an L row outside the equality",
       {{{1, 1}, 'L', 2}, {{3, 3}, 'E', 9}},
       -1,
       {true, true},
       'L'},
      {"dominance kind 2: the second row goes",
       {{{1, 2}, 'L', 4}, {{1, 1}, 'L', 4}},
       1,
       {true, false},
       'L'},
      {"kind 3: x + y <= 5 after x + 2y <= 0 goes",
       {{{1, 2}, 'L', 0}, {{1, 1}, 'L', 5}},
       1,
       {true, false},
       'L'},
      {"kind 4: x + y <= 5 before x + 2y <= 0 goes",
       {{{1, 1}, 'L', 5}, {{1, 2}, 'L', 0}},
       1,
       {false, true},
       '-'},
      {"crossing coefficients: neither implies the other",
       {{{1, 2}, 'L', 4}, {{2, 1}, 'L', 4}},
       0,
       {true, true},
       'L'},
      {"G rows compare oriented",
       {{{-1, -2}, 'G', -4}, {{-1, -1}, 'G', -4}},
       1,
       {true, false},
       'G'},
  };
  for (const bool arrays : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (arrays ? " (partners by column)" : " (by list)"));
      const auto d = make_dense_mip(2, 0, 4, c.rows, {-1, -1});
      MipKernel k(d, {true, true});
      Work w(k);
      const int r = run(k, w, 0, arrays);
      EXPECT_EQ(r, c.result);
      EXPECT_TRUE(w.clean());
      if (r < 0) continue;
      for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), c.kept[i]) << "row " << i;
      if (c.sense0 != '-') {
        EXPECT_EQ(k.rowtype[0], c.sense0 == 'E' ? 0 : c.sense0 == 'L' ? 1 : -1);
      }
      int live = 0;
      for (int i = 0; i < k.m; ++i) live += k.row_on(i);
      EXPECT_EQ(k.ps.ncons, live);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
}

// Rows through the column with more than two terms, a column in one row,
// or too little work: nothing is touched.
TEST(DupRowsOverColumn, LeavesWhatItCannotCheck) {
  {
    const auto d = make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 4}, {{1, 1, 1}, 'L', 6}});
    MipKernel k(d, {true, true, true});
    Work w(k);
    EXPECT_EQ(run(k, w, 0, true), 0);
    EXPECT_TRUE(k.row_on(0) && k.row_on(1));
  }
  {
    const auto d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 4}, {{0, 1}, 'L', 6}});
    MipKernel k(d, {true, true});
    Work w(k);
    EXPECT_EQ(run(k, w, 0, true), 0);
  }
  {
    const auto d = make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 4}, {{2, 2}, 'L', 6}});
    MipKernel k(d, {true, true});
    Work w(k, 999);
    EXPECT_EQ(run(k, w, 0, false), 0);
    EXPECT_TRUE(k.row_on(0) && k.row_on(1));
    EXPECT_EQ(mip_check_j_dup_row2(&k.pd, 0, nullptr, &k.par, &k.ps, nullptr, nullptr, nullptr,
                                   5000, nullptr, nullptr),
              0);
  }
}

// A three-term row whose term count went stale (it reads as two terms) is
// still not compared: x + y - 5z <= 4 does not imply x + y <= 4.
TEST(DupRowsOverColumn, StaleTermCountsDoNotHideATerm) {
  const auto d = make_dense_mip(3, 0, 4, {{{1, 1, -5}, 'L', 4}, {{1, 1, 0}, 'L', 4}});
  MipKernel k(d, {true, true, true});
  k.row_nnz[0] = 3;  // two terms and the slack
  Work w(k);
  EXPECT_EQ(run(k, w, 0, true), 0);
  EXPECT_TRUE(k.row_on(0) && k.row_on(1));
}

// Random models of two-term rows over four integer columns, many sharing
// both columns with scaled and perturbed copies: the check over every
// column keeps the set of feasible points, or says none exists.
TEST(DupRowsOverColumn, RandomModelsKeepTheirFeasibleSet) {
  std::mt19937 rng(58);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 8), pick(0, 5), col(0, 3), bit(0, 1);
  const double scales[] = {1, 2, -1, 0.5, -3, 1};
  const char senses[] = "LGEL";
  int deleted = 0, infeasible = 0;
  for (int t = 0; t < 300; ++t) {
    const int n = 4;
    std::vector<DenseRow> rows;
    for (int g = 0; g < 2; ++g) {
      const int c1 = col(rng), c2 = (c1 + 1 + col(rng) % 3) % n;
      DenseRow base{std::vector<double>(n), senses[pick(rng) % 4], double(rhs(rng))};
      base.coef[c1] = coef(rng) ? coef(rng) : 1;
      base.coef[c2] = coef(rng) ? coef(rng) : 2;
      rows.push_back(base);
      for (int copy = 0; copy < 2; ++copy) {
        DenseRow r = base;
        const double f = scales[pick(rng)];
        for (double &v : r.coef) v *= f;
        r.rhs = base.rhs * f + (bit(rng) ? coef(rng) : 0);
        r.sense = senses[pick(rng) % 4];
        if (bit(rng)) r.coef[c2] += 1;
        rows.push_back(r);
      }
    }
    const auto d = make_dense_mip(n, bit(rng) ? 0 : -2, 3, rows, {1, -1, 2, -1});
    const auto before = tarvo_test::oracle_points(d);
    MipKernel k(d, std::vector<bool>(n, true));
    Work w(k);
    int r = 0;
    for (int j = 0; j < n && r >= 0; ++j) r = run(k, w, j, t % 2 == 1);
    EXPECT_TRUE(w.clean());
    if (r < 0) {
      EXPECT_TRUE(before.empty()) << "model " << t << " declared infeasible";
      ++infeasible;
      continue;
    }
    for (int i = 0; i < k.m; ++i) deleted += !k.row_on(i);
    ASSERT_EQ(tarvo_test::oracle_points(k.reduced()), before) << "model " << t;
  }
  EXPECT_GT(deleted, 100);
  EXPECT_GT(infeasible, 5);
}

}  // namespace
