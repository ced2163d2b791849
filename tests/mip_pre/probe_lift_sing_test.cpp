// Singleton lifting after a probe: a column that one side of a binary
// fixes at 0 joins the binary's tight variable-upper-bound row, through the
// probe itself. Covered: the lifting on the down side and on the up side
// (complemented row), no change without the level bit, without matrix
// room or when the side does not fix the column, the insertion of a new
// entry in index order over a zero slot, a column fixed at its upper
// bound lifted as its complement (with the pending facts and equations
// following), and random switched models whose brute-force optimum (and,
// with complements, whose conflict edges in the working columns) survive
// the pass with matrix room for liftings.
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
#include "mip/pool/cgraph.h"
#include "presolve/poststack.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

constexpr int kLiftLevel = 0x100;

using probe_check::expect_recount;
using probe_check::expect_same_optimum;
using probe_check::expect_rows_read_alike;
using probe_check::row_of;

// Column c's coefficient in row i (0 when absent).
double mipred_coef(MipKernel &k, int i, int c) {
  for (const auto &e : row_of(k, i))
    if (e.first == c) return e.second;
  return 0.0;
}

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

TEST(ProbeSingletonLifting, MemberOfTheSwitchedRowIsNoSwitch) {
  // Row 0 is 5y + x1 + 2x2 <= 5 (y switches x1 and x2 off), and c + 3x1
  // <= 3 fixes c at 0 when the binary member x1 is 1. Lifting c into row 0
  // as if x1 were its switch (5y + 4x1 + 2x2 + c <= 8) would let y = 1,
  // x2 = 1 through: the probe of x1 must leave row 0 as it is.
  auto d = make_dense_mip(4, 0, 1, {{{5, 1, 2, 0}, 'L', 5}, {{0, 3, 0, 1}, 'L', 3}},
                          {-1, -1, -1, 1});
  d.ub[2] = 2, d.ub[3] = 3;
  MipKernel k(d, {true, true, false, false}, 8);
  k.lp.rowclass[0] = RCLS_VUB_EXACT;
  probe(k, 1, kLiftLevel);
  EXPECT_EQ(row_of(k, 0),
            (std::vector<std::pair<int, double>>{{0, 5.0}, {1, 1.0}, {2, 2.0}}));
  EXPECT_EQ(k.rhs[0], 5.0);
  expect_recount(k);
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

TEST(ProbeSingletonLifting, NewEntryPacksTheRowAroundDeadSlots) {
  // Row 0 over six columns (coefficient: column + 1) loses two entries
  // (their values zeroed in both copies) and a column not in it enters
  // with coefficient 9: the live entries close up in their order, the new
  // one takes its place by index wherever the dead slots were, and the
  // slot left over at the end reads as empty.
  struct Case {
    const char *name;
    std::vector<double> row;
    int dead1, dead2, enter;
    std::vector<std::pair<int, double>> want;
  } cases[] = {
      {"front", {0, 2, 3, 4, 5, 6}, 2, 4, 0, {{0, 9}, {1, 2}, {3, 4}, {5, 6}}},
      {"end", {1, 2, 3, 4, 5, 0}, 0, 2, 5, {{1, 2}, {3, 4}, {4, 5}, {5, 9}}},
      {"middle", {1, 2, 3, 0, 5, 6}, 1, 5, 3, {{0, 1}, {2, 3}, {3, 9}, {4, 5}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(6, 0, 1, {{c.row, 'L', 30}}, {});
    MipKernel k(d, std::vector<bool>(6, true), 4);
    const lmat *ar = k.lp.arow, *ac = k.lp.acol;
    for (int dead : {c.dead1, c.dead2}) {
      for (int p = ar->starts[0]; p < ar->starts[1]; ++p)
        if (ar->indices[p] == dead) ar->values[p] = 0.0;
      for (int p = ac->starts[dead]; p < ac->starts[dead + 1]; ++p) ac->values[p] = 0.0;
      k.colcnt[dead] = 0, --k.ps.nnzA;
    }
    k.refresh(0);
    ASSERT_EQ(make_room_col2(&k.lp, k.colcnt.data(), c.enter, 1, 1), 1);
    ASSERT_TRUE(addnew_aij(&k.pd, &k.ps, c.enter, 0, 1, 1, 9.0, k.lb.data(), k.ub.data()));
    EXPECT_EQ(row_of(k, 0), c.want);
    EXPECT_EQ(k.lp.arow->values[k.lp.arow->starts[1] - 1], 0.0);
    expect_recount(k);
  }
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

TEST(ProbeSingletonLifting, ColumnAtItsUpperBoundIsComplementedAndLifted) {
  // Columns y (binary, 0), x1 in [0, 1], x2 in [0, 2], c in [0, 3]. Down
  // side: row 0 is x1 + 2x2 <= 5y (class 19) and c + 3y >= 3 fixes c at 3
  // when y = 0; c is replaced by c' = 3 - c, which that side fixes at 0,
  // so row 0 becomes x1 + 2x2 + c' <= 8y and row 1 -c' + 3y >= 0. Up side:
  // the complemented row x1 + 5y <= 5 (x1 in [0, 5]) and c - 3y >= 0 give
  // x1 + c' + 8y <= 8 and -c' - 3y >= -3. Without the lifting (no level
  // bit) c is left as it was: a complement alone gains nothing. An
  // integer c gets the side's fixing from the probe; a continuous one
  // (whose implied bounds the probe widens by a margin) from a fact.
  struct Case {
    const char *name;
    std::vector<double> row0, row1;
    double rhs0, rhs1, ub1, want_y, want_rhs0, want_c1, want_rhs1;
    int level;
    bool integer;
  } cases[] = {
      {"down side", {-5, 1, 2, 0}, {3, 0, 0, 1}, 0, 3, 1, -8, 0, -1, 0, kLiftLevel, true},
      {"up side", {5, 1, 0, 0}, {-3, 0, 0, 1}, 5, 0, 5, 8, 8, -1, -3, kLiftLevel, true},
      {"continuous c", {-5, 1, 2, 0}, {3, 0, 0, 1}, 0, 3, 1, -8, 0, -1, 0, kLiftLevel, false},
      {"no level bit", {-5, 1, 2, 0}, {3, 0, 0, 1}, 0, 3, 1, -5, 0, 1, 3, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{c.row0, 'L', c.rhs0}, {c.row1, 'G', c.rhs1}}, {1, -1, -1, 2});
    d.ub[1] = c.ub1, d.ub[2] = 2, d.ub[3] = 3;
    MipKernel k(d, {true, false, false, c.integer}, 8);
    k.lp.rowclass[0] = RCLS_VUB_EXACT;
    const bool lifted = c.level != 0;
    if (c.integer) {
      EXPECT_EQ(probe(k, 0, c.level), lifted ? 1 : 0);
    } else {
      std::vector<int> fixed;
      const probe_lift_fact f{0, 3, 0, 0, 1, 3.0, 3.0};
      EXPECT_EQ(probe_singleton_lifting(&k.pd, &k.ps, f, c.level, &fixed), 2);
    }
    const auto row = row_of(k, 0);
    EXPECT_EQ(row.front(), (std::pair<int, double>{0, c.want_y}));
    EXPECT_EQ(row.back().first == 3, lifted);
    EXPECT_EQ(k.rhs[0], c.want_rhs0);
    EXPECT_EQ(row_of(k, 1).back(), (std::pair<int, double>{3, c.want_c1}));
    EXPECT_EQ(k.rhs[1], c.want_rhs1);
    EXPECT_EQ(k.lb[3], 0.0);
    EXPECT_EQ(k.ub[3], 3.0);
    if (c.integer) {
      EXPECT_EQ(k.ilb[k.intmap[3]], 0);
      EXPECT_EQ(k.iub[k.intmap[3]], 3);
    }
    expect_recount(k);
    // The postsolve gives c back: c' = 1 in the working model is c = 2.
    std::vector<double> x(4, 0.0), xr{0, 0, 0, 1};
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(x[3], lifted ? 2.0 : 1.0);
  }
}

TEST(ProbeSingletonLifting, ComplementFollowsTheFactsAndEquationsStillPending) {
  // c (column 1) in [0, 4]: the down side fixed it at 4 (its fact is being
  // lifted), the up side at 0 (a later fact) and the equation -4x_y - x_c
  // = -4 (c = 4 - 4y) waits for its elimination. Once c is replaced by
  // c' = 4 - c the later fact reads c' = 4 on the up side and the equation
  // 4x_y - x_c' = 0 (c' = 4y), so neither is used in the space c left.
  auto d = make_dense_mip(3, 0, 1, {{{-5, 0, 1}, 'L', 0}, {{4, 1, 0}, 'G', 4}}, {1, 1, -1});
  d.ub[1] = 4, d.ub[2] = 5;
  MipKernel k(d, {true, true, false}, 8);
  k.lp.rowclass[0] = RCLS_VUB_EXACT;
  probe_scratch s;
  probe_scratch_init(&s, &k.pd);
  s.facts = {{0, 1, 0, 0, 1, 4, 4}, {0, 1, 1, 0, 1, 0, 0}};
  s.implied = {{0, 1, -4.0, -4.0}};
  std::vector<int> fixed;
  s.relbits.assign(3, 0), s.liftmark.assign(3, 0);
  EXPECT_EQ(probe_singleton_lifting(&k.pd, &k.ps, s.facts[0], kLiftLevel, &fixed, &s), 2);
  EXPECT_EQ(row_of(k, 0), (std::vector<std::pair<int, double>>{{0, -9}, {1, 1}, {2, 1}}));
  EXPECT_EQ(s.facts[1].cl, 4.0);
  EXPECT_EQ(s.facts[1].cu, 4.0);
  EXPECT_EQ(s.implied[0].aj, 4.0);
  EXPECT_EQ(s.implied[0].rhs, 0.0);
  expect_recount(k);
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

// Binary y (0) switches the integers x1, x2 through a tight row x1 + 2x2
// <= 5y (or x1 + 2x2 + 5y <= 5), and the integers c3, c4 in [0, u] (random
// u) through c <= u y, c + u y <= u, c >= u y, c + u y >= u, c = u y or
// c + u y = u, so a side fixes a c at 0 or at u, or both sides do (an
// implied equation); a binary b (5) and two random rows tie them
// together. Every column is integer, so the feasible points can be listed.
tarvo_test::DenseMip complement_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 4), rhs(0, 8), keep(0, 2), cap(2, 4), c(-6, 4), bit(0, 1),
      form(0, 5);
  const int n = 6;
  std::vector<DenseRow> rows{bit(rng) ? DenseRow{{-5, 1, 2, 0, 0, 0}, 'L', 0.0}
                                      : DenseRow{{5, 1, 2, 0, 0, 0}, 'L', 5.0}};
  std::vector<double> ubc;
  for (int k = 3; k < 5; ++k) {
    DenseRow r{std::vector<double>(n), 'L', 0.0};
    const double u = cap(rng);
    const int f = form(rng);
    r.coef[k] = 1, r.coef[0] = f % 2 ? u : -u;
    r.sense = f < 2 ? 'L' : f < 4 ? 'G' : 'E';
    r.rhs = f % 2 ? u : 0.0;
    rows.push_back(r);
    ubc.push_back(u);
  }
  for (int t = 0; t < 2; ++t) {
    DenseRow r{std::vector<double>(n), bit(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
    for (double &v : r.coef) v = keep(rng) ? coef(rng) : 0.0;
    rows.push_back(r);
  }
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[2] = 2, d.ub[3] = ubc[0], d.ub[4] = ubc[1];
  return d;
}

// No feasible point of d, carried into the working model through the
// postsolve records, has both literals of an edge at 1 (the graph speaks
// of the working columns, complemented ones included). The edge count.
int expect_edges_hold_in_working_space(MipKernel &k, const cgraph *cg, const tarvo_test::DenseMip &d) {
  const int ncg = cg->n;
  std::vector<int> iwork(256);
  std::vector<double> xw(d.n), dwork(d.n + 8);
  int edges = 0;
  for (const auto &x : tarvo_test::oracle_points(d)) {
    EXPECT_EQ(mip_use_pre_stack_red_x(k.stack(), xw.data(), x.data(), iwork.data(), 256, dwork.data(), 1), 1);
    auto holds = [&](int lit) { return lit < ncg ? xw[lit] == 1.0 : xw[lit - ncg] == 0.0; };
    for (int a = 0; a < 2 * ncg; ++a)
      for (int s = cg->head[a]; s >= 0; s = cg->next[s]) {
        ++edges;
        EXPECT_FALSE(holds(a) && holds(cg->target[s])) << "edge " << a << "-" << cg->target[s];
      }
  }
  return edges;
}

TEST(ProbeComplementSolve, ComplementedColumnsKeepTheOptimumAndTheEdges) {
  std::mt19937 rng(4110);
  int complemented = 0, edges = 0;
  for (int t = 0; t < 300; ++t) {
    const auto d = complement_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, "BIIIIB"}));
    MipKernel k(d, std::vector<bool>(d.n, true), 16);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    k.lp.rowclass[0] = RCLS_VUB_EXACT;
    cgraph *cg = cgraph_create(d.n, 64);
    k.pd.cg = cg;
    probe_state st;
    probe_args a;
    a.coef_mode = t % 2, a.level = 3070, a.lift_level = t % 3;
    // A second call with lifting on finds the entries the first one's
    // liftings wanted (or only counted) and reserves room for them before
    // its sweeps.
    probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    if (r.ret >= 0 && r.ret < 3) {
      a.pass = 1, a.lift_level = 1 + t % 2;
      const probe_result r2 = mip_probe_ints(&k.pd, &st, a, &k.ps);
      if (r2.ret != 0) r = r2;
    }
    k.pd.cg = nullptr;
    const auto opt = tarvo_test::oracle_optimum(d);
    for (int c = 3; c < 5; ++c) complemented += k.present(c) && row_of(k, c - 2).size() > 0 &&
                                                 mipred_coef(k, c - 2, c) == -1.0;
    if (r.ret < 0) {
      EXPECT_FALSE(opt.has_value());
    } else {
      edges += expect_edges_hold_in_working_space(k, cg, d);
      expect_recount(k);
      expect_rows_read_alike(k);
      expect_replay(k, opt);
    }
    cgraph_destroy(&cg);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(complemented, 10);
  EXPECT_GT(edges, 10);
}

}  // namespace
