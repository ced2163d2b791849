// Set-packing rows that grew through lifting (flagged) against the other
// set-packing rows of a visited binary j (column 0): covered rows go, a
// covered equation fixes the covering row's other literals, and a pair
// that differs in one literal t is completed through t's rows. Random
// set-packing models with random flags keep their optimum.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pre_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"

namespace {

using probe_check::expect_recount;
using probe_check::expect_same_optimum;
using probe_check::row_of;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::vector<std::pair<int, double>>;

// Runs the comparison for column 0 with the given rows flagged; every
// row is a set-packing row. The fixed columns are returned.
std::vector<int> scan(MipKernel &k, const std::vector<int> &flagged, int *ret) {
  for (int i = 0; i < k.m; ++i) k.lp.rowclass[i] = RCLS_SETPACK;
  for (int r : flagged) k.lp.rowflags[r] |= ROWF_GUB_GAINED;
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  std::vector<int> fixed;
  *ret = probe_scan_gub_flag(&k.pd, &k.ps, &s, 0, &fixed);
  for (int v : s.colwork) EXPECT_EQ(v, 0);
  for (int v : s.rowtag) EXPECT_EQ(v, 0);
  return fixed;
}

TEST(ProbeGubFlag, CoveredRowsGo) {
  // Columns j, x1, x2, x3. Identical inequalities: the flagged row 1
  // goes. A flagged equation x_j + x1 = 1 inside x_j + x1 + x2 <= 1 fixes
  // x2 at 0 and the inequality goes.
  {
    auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 1, 0}, 'L', 1}}, {});
    MipKernel k(d, std::vector<bool>(4, true));
    int ret = 0;
    EXPECT_TRUE(scan(k, {1}, &ret).empty());
    EXPECT_EQ(ret, 1);
    EXPECT_FALSE(k.lp.rowflags[1] & ROWF_GUB_GAINED);  // examined
    EXPECT_TRUE(k.row_on(0));
    EXPECT_FALSE(k.row_on(1));
    expect_recount(k);
  }
  {
    auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 0}, 'E', 1}}, {});
    MipKernel k(d, std::vector<bool>(4, true));
    int ret = 0;
    EXPECT_EQ(scan(k, {1}, &ret), std::vector<int>{2});
    EXPECT_EQ(ret, 1);
    EXPECT_FALSE(k.row_on(0));
    EXPECT_TRUE(k.row_on(1));
    EXPECT_FALSE(k.present(2));
    expect_recount(k);
  }
}

TEST(ProbeGubFlag, NonBinaryColumnIsLeftAlone) {
  auto d = make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 1}, {{1, 1}, 'L', 1}}, {});
  MipKernel k(d, std::vector<bool>(2, true));
  int ret = -1;
  for (int i = 0; i < 2; ++i) k.lp.rowclass[i] = RCLS_SETPACK, k.lp.rowflags[i] |= ROWF_GUB_GAINED;
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  std::vector<int> fixed;
  ret = probe_scan_gub_flag(&k.pd, &k.ps, &s, 0, &fixed);
  EXPECT_EQ(ret, 0);
  EXPECT_TRUE(k.row_on(0) && k.row_on(1));
}

TEST(ProbeGubFlag, PairDifferingInOneLiteralIsCompletedThroughItsRows) {
  // P (row 0) = {j, a, b}, flagged Q (row 1) = {j, a, t}; row 2 is V over
  // t and one literal: b lets b join Q (Q then holds P, which goes); 1 - a
  // rules t out; 1 - b makes Q implied.
  struct Case {
    const char *name;
    std::vector<double> V;
    double rhsV;
    bool P_on, Q_on, t_fixed;
    Row Q;
  } cases[] = {
      {"b joins Q", {0, 0, 1, 1}, 1, false, true, false, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"t ruled out", {0, -1, 0, 1}, 0, true, true, true, {{0, 1}, {1, 1}}},
      {"Q implied", {0, 0, -1, 1}, 0, true, false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Columns j (0), a (1), b (2), t (3).
    auto d = make_dense_mip(4, 0, 1,
                            {{{1, 1, 1, 0}, 'L', 1}, {{1, 1, 0, 1}, 'L', 1}, {c.V, 'L', c.rhsV}}, {});
    MipKernel k(d, std::vector<bool>(4, true), 8);
    int ret = 0;
    const std::vector<int> fixed = scan(k, {1}, &ret);
    EXPECT_GE(ret, 1);
    EXPECT_EQ(k.row_on(0), c.P_on);
    EXPECT_EQ(k.row_on(1), c.Q_on);
    EXPECT_EQ(!k.present(3), c.t_fixed);
    if (c.Q_on) {
      EXPECT_EQ(row_of(k, 1), c.Q);
    }
    expect_recount(k);
  }
}

TEST(ProbeGubFlag, LiftedSetPackingRowReplacesTheRowsItCovers) {
  // x_a + x_b <= 1 (row 0) has both literals 0 when x_j = 1 (rows 1 and
  // 2): the pass lifts j into it (the first call counts, a second one that
  // visits every column lifts) and the grown row then covers rows 1 and 2,
  // which go.
  auto d = make_dense_mip(3, 0, 1, {{{0, 1, 1}, 'L', 1}, {{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}},
                          {-1, -1, -1});
  MipKernel k(d, std::vector<bool>(3, true), 8);
  for (int i = 0; i < 3; ++i) k.lp.rowclass[i] = RCLS_SETPACK;
  probe_state st;
  probe_args a;
  a.level = 3070, a.lift_level = 1;
  mip_probe_ints(&k.pd, &st, a, &k.ps);
  a.pass = 1, a.max_pass = 1, a.level |= 1024;
  mip_probe_ints(&k.pd, &st, a, &k.ps);
  ASSERT_TRUE(k.row_on(0));
  EXPECT_EQ(row_of(k, 0), (Row{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_FALSE(k.row_on(1));
  EXPECT_FALSE(k.row_on(2));
  expect_recount(k);
}

TEST(ProbeGubFlag, CoveredEquationWhoseFixingsMeetAFixedColumnIsInfeasible) {
  // The equation (1 - x0) + x1 = 1 lies in the flagged row (1 - x0) + x1 +
  // (1 - x3) + (1 - x4) <= 1, so x3 = x4 = 1; fixing x3 leaves x3 + x4 <= 1
  // as x4 <= 0, which fixes x4 at 0 first. The rows contradict each other:
  // the scan must say so rather than pass over the fixed x4 and delete the
  // flagged row.
  auto d = make_dense_mip(5, 0, 1,
                          {{{1, 0, 0, 0, -1}, 'L', 0},
                           {{-1, 1, 0, -1, -1}, 'L', -2},
                           {{-1, 1, 0, 0, 0}, 'E', 0},
                           {{0, 0, 0, -1, 1}, 'L', 0},
                           {{0, 0, 0, 1, 1}, 'L', 1}},
                          {-4, -4, -2, -4, -4});
  MipKernel k(d, std::vector<bool>(5, true), 16);
  int ret = 0;
  scan(k, {1}, &ret);
  EXPECT_EQ(ret, PRESOLVE_PASS_INFEASIBLE);
}

class ProbeGubFlagSolve : public probe_check::SolveTest {};

TEST_F(ProbeGubFlagSolve, RandomSetPackingRowsKeepTheirOptimum) {
  std::mt19937 rng(102);
  std::uniform_int_distribution<int> col(1, 4), c(-6, 4), bit(0, 1), len(1, 3);
  const std::string types = "BBBBB";
  int changed = 0;
  for (int t = 0; t < 600; ++t) {
    std::vector<DenseRow> rows;
    std::vector<int> flagged;
    for (int i = 0; i < 5; ++i) {
      DenseRow r{std::vector<double>(5), (bit(rng) && bit(rng)) ? 'E' : 'L', 1.0};
      r.coef[0] = i < 3 ? 1 : 0;
      for (int e = len(rng); e > 0; --e) r.coef[col(rng)] = 1;
      for (double &v : r.coef)
        if (v != 0.0 && bit(rng) && bit(rng)) v = -1, r.rhs -= 1;
      rows.push_back(r);
      if (bit(rng)) flagged.push_back(i);
    }
    std::vector<double> cost(5);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(5, 0, 1, rows, cost, bit(rng) ? 1 : -1);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, std::vector<bool>(5, true), 16);
    int ret = 0;
    scan(k, flagged, &ret);
    ASSERT_NE(ret, 3);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    changed += ret;
    expect_recount(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(changed, 100);
}

}  // namespace
