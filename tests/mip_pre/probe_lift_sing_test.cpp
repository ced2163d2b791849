// Singleton lifting after a probe: a column that one side of a binary
// fixes at 0 joins the binary's tight variable-upper-bound row, through the
// probe itself. Covered: the lifting on the down side and on the up side
// (complemented row), no change without the level bit, without matrix
// room or when the side does not fix the column, the insertion of a new
// entry in index order over a zero slot, and random switched models whose
// brute-force optimum survives the pass with matrix room for liftings.
// After each change both copies agree, entries stay in ascending order and
// the counts equal a recount.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pre_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

constexpr int kLiftLevel = 0x100;

using probe_check::expect_recount;
using probe_check::expect_same_optimum;
using probe_check::expect_rows_read_alike;
using probe_check::row_of;

int probe(MipKernel &k, int j, int level) {
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  s.level = level;
  return probe_column(&k.pd, &k.ps, &s, j, 0, 0, 1, 1, 1000);
}

TEST(ProbeSingletonLifting, SwitchedColumnJoinsTheTightRow) {
  // Columns y (binary, 0), x1 in [0, 1], x2 in [0, 2], c in [0, 3].
  // Down side: row 0 is x1 + 2x2 <= 5y (class 19) and c <= 3y fixes c at
  // 0 when y = 0: row 0 becomes x1 + 2x2 + c <= 8y. Up side: row 0 is the
  // complemented x1 + 5y <= 5 (x1 in [0, 5]) and c + 3y <= 3 fixes c at 0
  // when y = 1: row 0 becomes x1 + c + 8y <= 8.
  struct Case {
    const char *name;
    std::vector<double> row0, row1;
    double rhs0, rhs1, ub1, want_y, want_rhs;
    int level, spare;
    bool lifted;
  } cases[] = {
      {"down side", {-5, 1, 2, 0}, {-3, 0, 0, 1}, 0, 0, 1, -8, 0, kLiftLevel, 8, true},
      {"up side", {5, 1, 0, 0}, {3, 0, 0, 1}, 5, 3, 5, 8, 8, kLiftLevel, 8, true},
      {"no level bit", {-5, 1, 2, 0}, {-3, 0, 0, 1}, 0, 0, 1, -5, 0, 0, 8, false},
      {"no matrix room", {-5, 1, 2, 0}, {-3, 0, 0, 1}, 0, 0, 1, -5, 0, kLiftLevel, 0, false},
      {"c not fixed", {-5, 1, 2, 0}, {-3, 0, 0, 1}, 0, 0.5, 1, -5, 0, kLiftLevel, 8, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{c.row0, 'L', c.rhs0}, {c.row1, 'L', c.rhs1}}, {1, -1, -1, -1});
    d.ub[1] = c.ub1, d.ub[2] = 2, d.ub[3] = 3;
    MipKernel k(d, {true, false, false, false}, c.spare);
    k.lp.rowclass[0] = RCLS_VUB_EXACT;
    EXPECT_EQ(probe(k, 0, c.level), c.lifted ? 1 : 0);
    const auto row = row_of(k, 0);
    EXPECT_EQ(row.front(), (std::pair<int, double>{0, c.want_y}));
    const bool has_c = row.back().first == 3;
    EXPECT_EQ(has_c, c.lifted);
    if (has_c) {
      EXPECT_EQ(row.back().second, 1.0);
    }
    EXPECT_EQ(k.rhs[0], c.want_rhs);
    expect_recount(k);
  }
}

TEST(ProbeSingletonLifting, NewEntryFillsAZeroSlotInIndexOrder) {
  // Row 0 holds columns 0, 1 and 3 with a zero value stored for column 1;
  // column 2 enters between 0 and 3 and the zero slot is used up.
  auto d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 1}, 'L', 2}}, {});
  MipKernel k(d, std::vector<bool>(4, true), 4);
  k.lp.arow->values[k.lp.arow->starts[0] + 1] = 0.0;
  for (int p = k.lp.acol->starts[1]; p < k.lp.acol->starts[2]; ++p) k.lp.acol->values[p] = 0.0;
  k.colcnt[1] = 0, --k.ps.nnzA;
  k.refresh(0);
  ASSERT_EQ(make_room_col2(&k.lp, k.colcnt.data(), 2, 1, 1), 1);
  ASSERT_TRUE(addnew_aij(&k.pd, &k.ps, 2, 0, 1, 1, 2.0, k.lb.data(), k.ub.data()));
  EXPECT_EQ(row_of(k, 0), (std::vector<std::pair<int, double>>{{0, 1}, {2, 2}, {3, 1}}));
  EXPECT_EQ(k.colcnt[2], 1);
  expect_recount(k);
  // No free slot left in the row: nothing is inserted.
  ASSERT_EQ(make_room_col2(&k.lp, k.colcnt.data(), 1, 1, 1), 1);
  EXPECT_FALSE(addnew_aij(&k.pd, &k.ps, 1, 0, 1, 1, 5.0, k.lb.data(), k.ub.data()));
  EXPECT_EQ(row_of(k, 0).size(), 3u);
  expect_recount(k);
}

TEST(ProbeSingletonLifting, RowsBoundAColumnASideFixesInside) {
  // Integer c (column 1) in [-10, 10] that a side fixed at 3 (or -5): its
  // row c + y <= b bounds it by b, truncated after the integrality
  // tolerance; the lifting then has nothing to lift (no tight row).
  struct Case {
    double b, side, want;
  } cases[] = {{4.9999995, 3, 5}, {-2.5, -5, -2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.b);
    auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', c.b}}, {1, 1});
    d.lb[1] = -10, d.ub[1] = 10;
    MipKernel k(d, {true, true});
    k.par.inttol = k.pd.par.inttol = 1e-6;
    std::vector<int> fixed;
    const probe_lift_fact f{0, 1, 0, 0, 1, c.side, c.side};
    EXPECT_EQ(probe_singleton_lifting(&k.pd, &k.ps, f, kLiftLevel, &fixed), 1);
    EXPECT_EQ(k.ub[1], c.want);
    EXPECT_EQ(k.iub[k.intmap[1]], c.want);
    EXPECT_TRUE(fixed.empty());
    expect_recount(k);
  }
}

TEST(ProbeSingletonLifting, ColumnFixedForGoodRecordsTheProvenValue) {
  // Continuous c (column 1) in [0, 10]; the down side of y fixes it near 3
  // and its rows hold it in [2.999999999, 3.000000001]: c is fixed for good
  // at the value its rows prove (not at a side's bound), and the postsolve
  // gives that value back.
  auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 3.000000001}, {{0, 1}, 'G', 2.999999999}}, {1, 1});
  d.ub[1] = 10;
  MipKernel k(d, {true, false});
  std::vector<int> fixed;
  const probe_lift_fact f{0, 1, 0, 0, 1, 3.0, 3.0};
  EXPECT_EQ(probe_singleton_lifting(&k.pd, &k.ps, f, kLiftLevel, &fixed), 1);
  EXPECT_FALSE(k.present(1));
  EXPECT_EQ(fixed, std::vector<int>{1});
  std::vector<double> x(2, 0.0), xr(2, 0.0);
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x[1], 2.999999999);
}

class ProbeSingletonLiftingSolve : public probe_check::SolveTest {};

// Binary y (0) switches x1, x2 through a tight row x1 + 2x2 <= 5y (or its
// complemented form x1 + 2x2 + 5y <= 5) and
// continuous c3, c4 through c <= u y or c + u y <= u (random u), beside a
// random mixed row, so probes fix the c columns on one side.
tarvo_test::DenseMip vub_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 4), rhs(0, 8), keep(0, 2), cap(1, 4), c(-6, 4), bit(0, 1);
  const int n = 5;
  std::vector<DenseRow> rows{bit(rng) ? DenseRow{{-5, 1, 2, 0, 0}, 'L', 0.0}
                                      : DenseRow{{5, 1, 2, 0, 0}, 'L', 5.0}};
  for (int k = 3; k < n; ++k) {
    DenseRow r{std::vector<double>(n), 'L', 0.0};
    const double u = cap(rng);
    r.coef[k] = 1;
    if (bit(rng)) r.coef[0] = -u;
    else r.coef[0] = u, r.rhs = u;
    rows.push_back(r);
  }
  DenseRow r{std::vector<double>(n), bit(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
  for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
  rows.push_back(r);
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[2] = 2, d.ub[3] = d.ub[4] = 4;
  return d;
}

TEST_F(ProbeSingletonLiftingSolve, RandomSwitchedModelsKeepTheirOptimum) {
  std::mt19937 rng(110);
  const std::string types = "BCCCC";
  int lifted = 0;
  for (int t = 0; t < 300; ++t) {
    const auto d = vub_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, {true, false, false, false, false}, 16);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    k.lp.rowclass[0] = RCLS_VUB_EXACT;
    const int nnz0 = k.ps.nnzA;
    probe_state st;
    probe_args a;
    a.coef_mode = t % 2, a.level = 3070;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    lifted += k.ps.nnzA > nnz0;
    expect_recount(k);
    expect_rows_read_alike(k);
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(lifted, 20);
}

}  // namespace
