// The structure passes of the sweeps on small working records: lower
// bounds moved to zero, all-integer equality rows, and the doubleton rows
// with their integer equality doubletons and relation rows. Each fixture
// shows one rule; random all-integer models then check that every pass
// alone keeps the optimum and that the replayed point meets the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "gub_points.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_dbl_passes.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// The row classes; the classification's own verdict (0, or negative when
// the activity bounds already prove the model infeasible).
int classify(MipKernel &k) {
  std::vector<int> colwork(2 * static_cast<size_t>(k.n) + 1);
  int status = 0;
  EXPECT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &status), 0);
  return status;
}

int ilb(MipKernel &k, int j) { return k.ip.ilb[k.intmap[j]]; }
int iub(MipKernel &k, int j) { return k.ip.iub[k.intmap[j]]; }

// Row i after the pass, as (column, coefficient) pairs of the rebuilt
// row-wise matrix.
std::vector<std::pair<int, double>> live_row(MipKernel &k, int i) {
  std::vector<std::pair<int, double>> r;
  for (auto [j, a] : k.row(i))
    if (a != 0.0 && k.present(j)) r.push_back({j, a});
  return r;
}

// Live entries of the working model, and the size counter that follows them.
int live_nnz(MipKernel &k) {
  int c = 0;
  for (int i = 0; i < k.m; ++i)
    if (k.row_on(i)) c += static_cast<int>(live_row(k, i).size());
  return c;
}

// ---- Lower bounds moved to zero --------------------------------------------

struct MoveCase {
  const char *name;
  double lb, ub, coef;
  bool integer;
  int ilb;        // integer lower bound written over the rounded one
  double shift;   // expected shift, 0 when the column stays
};

TEST(MoveBounds, SmallLowerBoundsMoveToZero) {
  const MoveCase cases[] = {
      {"lower bound 0", 0, 5, 1, false, 0, 0},
      {"lower bound -20000", -20000, 5, 1e-6, false, 0, 0},
      {"upper bound 10000", 2, 10000, 1, false, 0, 0},
      {"continuous from -3", -3, 5, 2, false, 0, -3},
      {"integer 2.5 / 3", 2.5, 8, 1, true, 3, 3},
  };
  for (const MoveCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(1, c.lb, c.ub, {{{c.coef}, 'L', 20}}, {1.0});
    MipKernel k(d, {c.integer});
    k.colflags[0] = COLF_GUBPART;
    if (c.integer) k.ip.ilb[k.intmap[0]] = c.ilb;
    k.lb[0] = c.lb;
    const int r = check_move_bounds(&k.pd, &k.ps);
    ASSERT_EQ(r, c.shift != 0 ? 1 : 0);
    EXPECT_DOUBLE_EQ(k.rhs[0], 20 - c.shift * c.coef);
    EXPECT_DOUBLE_EQ(k.lp.objconst, c.shift);
    if (c.shift != 0) {
      EXPECT_DOUBLE_EQ(k.ub[0], c.ub - c.shift);
    }
  }
}

TEST(MoveBounds, UnflaggedAndNonlinearColumnsStay) {
  auto d = make_dense_mip(2, -3, 5, {{{1, 1}, 'L', 4}});
  MipKernel k(d, {false, false});
  k.colflags[1] = COLF_GUBPART | COLF_NONLINEAR;
  EXPECT_EQ(check_move_bounds(&k.pd, &k.ps), 0);
  EXPECT_EQ(k.lb[0], -3);
  EXPECT_EQ(k.lb[1], -3);
}

TEST(MoveBounds, LargeCoefficientCarriesOverToLaterColumns) {
  // Column 0 (lower bound -1, coefficient 5000) moves; column 1 with lower
  // bound -3 and coefficient 1 would move alone, but 3 x 5000 is not below
  // 10000.
  auto d = make_dense_mip(2, 0, 5, {{{5000, 1}, 'L', 4}});
  MipKernel k(d, {false, false});
  k.lb[0] = -1, k.lb[1] = -3;
  k.colflags[0] = k.colflags[1] = COLF_GUBPART;
  EXPECT_EQ(check_move_bounds(&k.pd, &k.ps), 1);
  EXPECT_EQ(k.lb[0], 0);
  EXPECT_EQ(k.lb[1], -3);
}

// ---- Integer equality rows --------------------------------------------------

TEST(IntEqRows, TwoColumnRowKeepsTheReachableValues) {
  // 3 y1 + 5 y2 = 3 with y1 in 0..5, y2 in 0..4: only y1 = 1, y2 = 0.
  auto d = make_dense_mip(2, 0, 5, {{{3, 5}, 'E', 3}}, {1, 1});
  d.ub[1] = 4;
  MipKernel k(d, {true, true});
  k.rowclass[0] = RCLS_INT_GEN;
  ASSERT_EQ(check_int_eq_rows(&k.pd, &k.ps, -1), 1);
  EXPECT_EQ(iub(k, 1), 0);
  EXPECT_EQ(ilb(k, 0), 1);
  EXPECT_EQ(iub(k, 0), 1);
  expect_replay(k, 1.0);
}

TEST(IntEqRows, RowsOutsideTheIntegerFormStay) {
  struct Case {
    const char *name;
    std::vector<double> coef;
    double rhs;
    std::vector<bool> ints;
  } const cases[] = {
      {"continuous column", {3, 5}, 3, {true, false}},
      {"fractional coefficient", {3, 5.5}, 3, {true, true}},
      {"fractional right-hand side", {3, 5}, 3.5, {true, true}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(2, 0, 5, {{c.coef, 'E', c.rhs}}, {1, 1});
    MipKernel k(d, c.ints);
    k.rowclass[0] = RCLS_INT_GEN;
    EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, 1), 0);
    EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, -1), 0);
    EXPECT_EQ(k.ub[0], 5);
    EXPECT_EQ(k.ub[1], 5);
  }
}

TEST(IntEqRows, DualStepCutsTheRangeOfAColumnWorthTheWholeRow) {
  // y1 + 3 y2 + y3 = 3, every column free to drop (only this row, costs
  // >= 0): y2 needs no value above 1. The lattice alone would keep y2 in
  // 0..1 too, so the third column breaks it: y3 in 0..5 with cost 0.
  auto d = make_dense_mip(3, 0, 5, {{{1, 3, 1}, 'E', 3}}, {1, 2, 0});
  MipKernel k(d, {true, true, true});
  k.rowclass[0] = RCLS_INT_GEN;
  ASSERT_EQ(check_int_eq_rows(&k.pd, &k.ps, 1), 1);
  EXPECT_EQ(iub(k, 1), 1);
  EXPECT_EQ(iub(k, 0), 5);
  expect_replay(k, 0.0);
}

TEST(IntEqRows, MirroredCallNeverRunsTheDualStep) {
  // Long row (beyond the lattice step), every column free: only the dual
  // step could cut y0, and the call with orientation -1 must not.
  std::vector<double> coef(14, 1.0);
  coef[0] = 3;
  auto d = make_dense_mip(14, 0, 5, {{coef, 'E', 3}}, std::vector<double>(14, 1.0));
  MipKernel k(d, std::vector<bool>(14, true));
  k.rowclass[0] = RCLS_INT_GEN;
  EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, -1), 0);
  EXPECT_EQ(iub(k, 0), 5);
  EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, 1), 1);
  EXPECT_EQ(iub(k, 0), 1);
}

TEST(IntEqRows, HugeShiftsPassTheRowOver) {
  // Lower bounds near the int range: C would leave 32 bits.
  auto d = make_dense_mip(2, 0, 5, {{{1000, 1000}, 'E', 0}}, {1, 1});
  MipKernel k(d, {true, true});
  k.rowclass[0] = RCLS_INT_GEN;
  for (int j = 0; j < 2; ++j) {
    k.ip.ilb[k.intmap[j]] = 2000000000, k.ip.iub[k.intmap[j]] = 2000000004;
    k.lb[j] = 2e9, k.ub[j] = 2000000004;
  }
  k.rhs[0] = 4e12 + 3000;
  EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, 1), 0);
  EXPECT_EQ(check_int_eq_rows(&k.pd, &k.ps, -1), 0);
}

// ---- Doubleton rows ---------------------------------------------------------

struct DblCase {
  const char *name;
  double a, c, r, zlb, zub;
  int status;             // pass status
  double new_lb, new_ub;  // z's bounds after (substituted: z' in 0..1)
  bool z_present;
};

TEST(DoubletonRows, IntegerEqualityDoubletons) {
  const DblCase cases[] = {
      {"2y + z = 5", 2, 1, 5, 0, 10, 1, 0, 1, true},
      {"2y + 3z = 7", 2, 3, 7, 0, 10, -1, 0, 10, true},
      {"y + z = 4, z <= 3", 1, 1, 4, 0, 3, 1, 3, 3, false},
      {"y + z = 4, z in 3..4", 1, 1, 4, 3, 4, 0, 3, 4, true},
      {"y + z = 14, z <= 10", 1, 1, 14, 0, 10, -1, 0, 10, true},
  };
  for (const DblCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Columns y, z and a binary w; y + w <= 1 gives y its second row (the
    // pass skips columns of one entry). The class is set as the row
    // classification gives it (it would itself find the last case
    // infeasible from the activity bounds).
    auto d = make_dense_mip(3, 0, 1, {{{c.a, c.c, 0}, 'E', c.r}, {{1, 0, 1}, 'L', 1}}, {0, 1, 1});
    d.lb[1] = c.zlb, d.ub[1] = c.zub;
    MipKernel k(d, {true, true, true});
    k.rowclass[0] = RCLS_VARBOUND;
    EXPECT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), c.status);
    if (c.status < 0) continue;
    EXPECT_EQ(k.present(1), c.z_present);
    EXPECT_EQ(k.lb[1], c.new_lb);
    EXPECT_EQ(k.ub[1], c.new_ub);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr).value());
  }
}

TEST(DoubletonRows, ConflictPairModelsAreSkipped) {
  // Ten conflict rows x_i + x_{i+1} <= 1 and one doubleton equality.
  std::vector<DenseRow> rows;
  for (int i = 0; i < 10; ++i) {
    std::vector<double> r(12, 0.0);
    r[i] = r[i + 1] = 1;
    rows.push_back({r, 'L', 1});
  }
  std::vector<double> eq(12, 0.0);
  eq[0] = 2, eq[11] = 1;
  rows.push_back({eq, 'E', 5});
  auto d = make_dense_mip(12, 0, 1, rows);
  d.ub[11] = 10;
  MipKernel k(d, std::vector<bool>(12, true));
  ASSERT_EQ(classify(k), 0);
  EXPECT_EQ(check_whether_check_for_doubleton_rows(&k.pd), 0);
  EXPECT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 0);
  EXPECT_EQ(k.ub[11], 10);
}

TEST(DoubletonRows, RelationRowBecomesEqualityOrColumnContinuous) {
  // Columns z (integer 0..5), y (binary), u (integer 0..5):
  // z - 5y <= 0, z - u <= 0, u - z + 3y <= 3.
  for (double ucost : {1.0, -1.0}) {
    SCOPED_TRACE(ucost);
    auto d = make_dense_mip(3, 0, 5,
                            {{{1, -5, 0}, 'L', 0}, {{1, 0, -1}, 'L', 0}, {{-1, 3, 1}, 'L', 3}},
                            {-1, 1, ucost});
    d.ub[1] = 1;
    MipKernel k(d, {true, true, true});
    ASSERT_EQ(classify(k), 0);
    EXPECT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 1), 1);
    if (ucost > 0) {
      EXPECT_EQ(k.rowtype[1], 0);
      EXPECT_GE(k.intmap[0], 0);
    } else {
      EXPECT_NE(k.rowtype[1], 0);
      EXPECT_LT(k.intmap[0], 0);
    }
  }
}

// ---- Transfer rows and implied integers -------------------------------------

TEST(TransferRows, CarriedColumnsLeaveTheBigMRow) {
  // Columns x1, x2, x3 (continuous, upper bound 10), y binary:
  // x1 + x2 + x3 - 30 y <= 0 and the transfer row x1 + x2 - x3 = 0.
  auto d = make_dense_mip(4, 0, 10, {{{1, 1, 1, -30}, 'L', 0}, {{1, 1, -1, 0}, 'E', 0}});
  d.ub[3] = 1;
  MipKernel k(d, {false, false, false, true});
  k.rowclass[0] = RCLS_VUB_EXACT, k.rowclass[1] = RCLS_CONT;
  ASSERT_EQ(check_transfer_cons(&k.pd, &k.ps), 1);
  const std::vector<double> want{0, 0, 1, -10};
  for (int j = 0; j < 4; ++j) {
    double v = 0;
    for (auto [c, a] : k.row(0))
      if (c == j) v = a;
    EXPECT_EQ(v, want[j]) << "column " << j;
  }
  EXPECT_EQ(k.rhs[0], 0);
  EXPECT_EQ(k.colcnt[0], 1);
}

TEST(TransferRows, RowsThatCarryNothingStay) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
  } const cases[] = {
      // The carrier x3 has no other row.
      {"carrier of one row", {{{1, 1, 0, -30}, 'L', 0}, {{1, 1, -1, 0}, 'E', 0}}},
      // The big-M row holds the carrier but none of the carried columns.
      {"big-M row without them", {{{0, 0, 1, -10}, 'L', 0}, {{1, 1, -1, 0}, 'E', 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 10, c.rows);
    d.ub[3] = 1;
    MipKernel k(d, {false, false, false, true});
    k.rowclass[0] = RCLS_VUB_EXACT, k.rowclass[1] = RCLS_CONT;
    EXPECT_EQ(check_transfer_cons(&k.pd, &k.ps), 0);
  }
}

TEST(ImpliedInts, MarksFollowTheIntegralityOfTheBounds) {
  struct Case {
    const char *name;
    double lb, ub;
    bool keeps;
    double feastol = 1e-7;
  } const cases[] = {
      {"[0, 0.999995]", 0, 0.999995, true},
      {"[0, 1.000001]", 0, 1.000001, false},
      {"[0.99, 2]", 0.99, 2, false},
      {"[0, 3]", 0, 3, true},
      {"[0, 0.99995]", 0, 0.99995, false},
      // A feasibility tolerance above 1e-5 widens the band below an integer.
      {"[0, 0.99995], tolerance 1e-4", 0, 0.99995, true, 1e-4},
      {"[0.00005, 1], tolerance 1e-4", 0.00005, 1, true, 1e-4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // x continuous and y integer in x + y <= 4 (an inequality: nothing is
    // converted, only the marks are read).
    auto d = make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 4}});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, true});
    k.pd.par.feastol = c.feastol;
    k.impint_marks[0] = 1;
    EXPECT_EQ(check_imp_ints(&k.pd, &k.ps), 0);
    EXPECT_EQ(k.impint_marks[0] != 0, c.keeps);
  }
}

TEST(ImpliedInts, MarkedColumnOfAnIntegerEqualityBecomesInteger) {
  struct Case {
    const char *name;
    double lb, ub;
    bool converts;
  } const cases[] = {
      {"[0, 1]", 0, 1, true},
      {"[0, 2]: range too wide", 0, 2, false},
      {"[-1, 0]: negative lower bound", -1, 0, false},
      {"[0, 0.999995]: bound off the integers", 0, 0.999995, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // x + 2 y1 + y2 = 2 with y1, y2 integer.
    auto d = make_dense_mip(3, 0, 3, {{{1, 2, 1}, 'E', 2}}, {1, 1, 1});
    d.lb[0] = c.lb, d.ub[0] = c.ub;
    MipKernel k(d, {false, true, true});
    k.impint_marks[0] = 1;
    EXPECT_EQ(check_imp_ints(&k.pd, &k.ps), c.converts ? 1 : 0);
    EXPECT_EQ(k.intmap[0] >= 0, c.converts);
    if (c.converts) {
      EXPECT_EQ(k.ip.ilb[k.intmap[0]], 0);
      EXPECT_EQ(k.ip.iub[k.intmap[0]], 1);
      expect_replay(k, 1.0);
    }
  }
}

// ---- Continuous-column reductions --------------------------------------------

double entry(MipKernel &k, int i, int j) {
  for (auto [c, a] : k.row(i))
    if (c == j) return a;
  return 0.0;
}

TEST(ContCols, OppositePairMergesIntoOneFreeColumn) {
  // x1 - x2 + 3 y = 5, x1, x2 >= 0 of costs 1 and -1 in no other row.
  auto d = make_dense_mip(3, 0, 10, {{{1, -1, 3}, 'E', 5}}, {1, -1, 0});
  d.ub[0] = d.ub[1] = 1e30;
  MipKernel k(d, {false, false, true});
  k.rowclass[0] = RCLS_INT_2CONT;
  ASSERT_EQ(cont_redu(&k.pd, &k.ps), 2);
  EXPECT_FALSE(k.present(1));
  EXPECT_LE(k.lb[0], -1e30);
  // The reduced optimum x1 = 5 - 30 = -25 replays to a point of the row
  // with both columns non-negative.
  std::vector<double> xr(3, 0.0), x(3, 0.0);
  xr[0] = -25, xr[2] = 10;
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_GE(x[0], 0);
  EXPECT_GE(x[1], 0);
  EXPECT_NEAR(x[0] - x[1] + 3 * x[2], 5, 1e-9);
  EXPECT_NEAR(x[0] - x[1], -25, 1e-9);
}

TEST(ContCols, PairsThatMustNotMerge) {
  struct Case {
    const char *name;
    double lb1, ub1, cost2;
  } const cases[] = {
      {"lower bound 2.5", 2.5, 1e30, -1},
      {"both bounds finite", 0, 50, -1},
      {"no finite bound", -1e30, 1e30, -1},
      {"costs not opposite", 0, 1e30, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(3, 0, 10, {{{1, -1, 3}, 'E', 5}}, {1, c.cost2, 0});
    d.lb[0] = c.lb1, d.ub[0] = c.ub1, d.ub[1] = 1e30;
    MipKernel k(d, {false, false, true});
    k.rowclass[0] = RCLS_INT_2CONT;
    EXPECT_LT(cont_redu(&k.pd, &k.ps), 2);
    EXPECT_TRUE(k.present(1));
  }
}

TEST(ContCols, PairOfAFractionalEqualityGetsItsBounds) {
  // x1 + x2 + 3 y = 5.5 with x1, x2 in [0, 100], y integer in [0, 10].
  auto d = make_dense_mip(3, 0, 100, {{{1, 1, 3}, 'E', 5.5}});
  d.ub[2] = 10;
  MipKernel k(d, {false, false, true});
  k.rowclass[0] = RCLS_INT_2CONT;
  EXPECT_EQ(cont_redu(&k.pd, &k.ps), 1);
  EXPECT_DOUBLE_EQ(k.ub[0], 5.5);
  EXPECT_DOUBLE_EQ(k.ub[1], 5.5);
}

TEST(ContCols, ProportionalPairLeavesTheOtherRowOnlyWithRoom) {
  // Equality x1 + 2 x2 + y = 4 (costs 1, 1: no merge) and the row
  // 2 x1 + 4 x2 + z <= 10: it becomes -2 y + z <= 2, y entering the row.
  // Without spare room in the matrices the row is left as it is.
  for (int spare : {0, 4}) {
    SCOPED_TRACE(spare);
    auto d = make_dense_mip(4, 0, 10, {{{1, 2, 1, 0}, 'E', 4}, {{2, 4, 0, 1}, 'L', 10}},
                            {1, 1, 0, 0});
    MipKernel k(d, {false, false, true, true}, spare);
    k.rowclass[0] = k.rowclass[1] = RCLS_INT_2CONT;
    const int r = cont_redu(&k.pd, &k.ps);
    if (spare == 0) {
      EXPECT_EQ(entry(k, 1, 0), 2);
      EXPECT_EQ(entry(k, 1, 2), 0);
      continue;
    }
    EXPECT_EQ(r, 2);
    EXPECT_EQ(entry(k, 1, 0), 0);
    EXPECT_EQ(entry(k, 1, 1), 0);
    EXPECT_EQ(entry(k, 1, 2), -2);
    EXPECT_EQ(entry(k, 1, 3), 1);
    EXPECT_DOUBLE_EQ(k.rhs[1], 2);
  }
}

// Both matrix copies hold the same live entries (rows live, columns present).
void expect_copies_agree(MipKernel &k) {
  std::vector<std::tuple<int, int, double>> by_row, by_col;
  for (int i = 0; i < k.m; ++i)
    if (k.row_on(i))
      for (auto [j, a] : k.row(i))
        if (k.present(j)) by_row.push_back({i, j, a});
  for (int j = 0; j < k.n; ++j)
    if (k.present(j))
      for (int p = k.lp.acol->starts[j]; p < k.lp.acol->starts[j + 1]; ++p) {
        const int i = k.lp.acol->indices[p];
        if (k.lp.acol->values[p] != 0.0 && k.row_on(i)) by_col.push_back({i, j, k.lp.acol->values[p]});
      }
  std::sort(by_row.begin(), by_row.end());
  std::sort(by_col.begin(), by_col.end());
  EXPECT_EQ(by_row, by_col);
}

TEST(ContCols, DoubletonColumnLeavesItsOtherRow) {
  // x1 + x2 + y = 4 and 2 x1 + 2 x2 + x3 <= 9 (x1, x2 in these rows only):
  // the inequality takes -2 times the equality and reads x3 - 2 y <= 1.
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    int spare;
    bool aggregated;
  } const cases[] = {
      {"fewer entries", {{{1, 1, 0, 1}, 'E', 4}, {{2, 2, 1, 0}, 'L', 9}}, 4, true},
      // 2 x1 + x2 + x3 <= 9 keeps x2: as many entries as before.
      {"no fewer entries", {{{1, 1, 0, 1}, 'E', 4}, {{2, 1, 1, 0}, 'L', 9}}, 4, false},
      {"no room for the fill-in", {{{1, 1, 0, 1}, 'E', 4}, {{2, 2, 1, 0}, 'L', 9}}, 0, false},
      // With y's coefficient 2 + 5e-6 in the inequality, y would keep 5e-6.
      {"tiny coefficient", {{{1, 1, 0, 1}, 'E', 4}, {{2, 2, 1, 2 + 5e-6}, 'L', 9}}, 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 4, c.rows, {1, -1, -1, 1});
    MipKernel k(d, {true, true, true, true}, c.spare);
    k.rowclass[0] = k.rowclass[1] = RCLS_INT_GEN;
    const int r = cont_redu_doubleton(&k.pd, &k.ps, 0, 1e-5);
    EXPECT_EQ(r, c.aggregated ? 1 : 0);
    expect_copies_agree(k);
    if (c.aggregated) {
      using P = std::pair<int, double>;
      EXPECT_EQ(live_row(k, 1), (std::vector<P>{{2, 1}, {3, -2}}));
      EXPECT_DOUBLE_EQ(k.rhs[1], 1);
      EXPECT_EQ(k.rowtype[1], 1);
    } else {
      EXPECT_EQ(entry(k, 1, 0), 2);
    }
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

TEST(ContCols, RandomDoubletonColumnsKeepTheOptimum) {
  // Integers 0..3: columns 0 and 1 only in rows 0 (an equality) and 1 (a
  // multiple of row 0 over them, or not, plus other columns); rows 2 and 3
  // over the other columns. Every pass result keeps the optimum, both
  // copies agree and the size counter follows the entries.
  std::mt19937 g(6771);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 6;
    std::vector<double> r0(n, 0.0), r1(n, 0.0);
    const double f = pick(g) % 2 ? 2 : -1;
    for (int k = 0; k < 2; ++k) {
      r0[k] = w(g) ? w(g) : 1;
      r1[k] = pick(g) < 4 ? f * r0[k] : w(g);
    }
    for (int k = 2; k < n; ++k) {
      if (pick(g) < 3) r0[k] = w(g);
      if (pick(g) < 3) r1[k] = w(g);
    }
    std::vector<DenseRow> rows{{r0, 'E', static_cast<double>(w(g) + 2)},
                               {r1, "LGE"[pick(g) % 3], static_cast<double>(w(g) + 3)}};
    for (int t = 0; t < 2; ++t) {
      std::vector<double> r(n, 0.0);
      for (int k = 2; k < n; ++k) r[k] = pick(g) < 4 ? w(g) : 0;
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g) + 2)});
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = w(g);
    auto d = make_dense_mip(n, 0, 3, rows, cost);
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(n, true), 8);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    const int r = cont_redu(&k.pd, &k.ps);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    ASSERT_TRUE(r >= 0 && r <= 2) << r;
    changed += r > 0;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 40) << changed;
}

// ---- Doubleton integer columns ------------------------------------------------

TEST(DblIntCols, ProportionalRowTakesOneEntryOfJ) {
  // Columns j (0..5), A, B (0..4), z (0..9): o: j + A + 2B = 4, p: j + z <= 5,
  // r: 2A + 4B + z <= 6 holds the pair in o's proportion.
  auto d = make_dense_mip(4, 0, 4,
                          {{{1, 1, 2, 0}, 'E', 4}, {{1, 0, 0, 1}, 'L', 5}, {{0, 2, 4, 1}, 'L', 6}},
                          {1, 1, 1, -1});
  d.ub[0] = 5, d.ub[3] = 9;
  MipKernel k(d, {true, true, true, true});
  k.rowclass[0] = k.rowclass[1] = k.rowclass[2] = RCLS_INT_GEN;
  const double opt = tarvo_test::oracle_optimum(d, nullptr).value();
  ASSERT_EQ(check_for_doubleton_int_cols(&k.pd, &k.ps), 1);
  EXPECT_EQ(entry(k, 2, 1), 0);
  EXPECT_EQ(entry(k, 2, 2), 0);
  EXPECT_EQ(entry(k, 2, 0), -2);
  EXPECT_EQ(entry(k, 2, 3), 1);
  EXPECT_DOUBLE_EQ(k.rhs[2], -2);
  expect_replay(k, opt);
}

TEST(DblIntCols, CancellingCoefficientTakesAllThreeEntries) {
  // p: 2j + 2A + 4B <= 10 is twice o: j + A + 2B = 4 over the pair and j.
  auto d = make_dense_mip(3, 0, 4, {{{1, 1, 2}, 'E', 4}, {{2, 2, 4}, 'L', 10}}, {1, 1, 1});
  MipKernel k(d, {true, true, true});
  k.rowclass[0] = k.rowclass[1] = RCLS_INT_GEN;
  ASSERT_EQ(check_for_doubleton_int_cols(&k.pd, &k.ps), 1);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(entry(k, 1, j), 0) << j;
  EXPECT_DOUBLE_EQ(k.rhs[1], 2);
}

TEST(DblIntCols, ThirdRowOrNonlinearColumnIsNeverTouched) {
  for (bool third : {true, false}) {
    SCOPED_TRACE(third);
    std::vector<DenseRow> rows{{{1, 1, 2, 0}, 'E', 4}, {{0, 2, 4, 1}, 'L', 6}, {{1, 0, 0, 1}, 'L', 5}};
    if (third) rows.push_back({{1, 0, 0, 0}, 'L', 3});
    auto d = make_dense_mip(4, 0, 4, rows);
    MipKernel k(d, {true, true, true, true});
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = RCLS_INT_GEN;
    if (!third) k.colflags[0] = COLF_NONLINEAR;
    EXPECT_EQ(check_for_doubleton_int_cols(&k.pd, &k.ps), 0);
    EXPECT_EQ(entry(k, 1, 1), 2);
  }
}

TEST(DblIntCols, PackingRowOverThePairFixesOnlyWhatTheEqualityForces) {
  // Binaries j, A, B, N, M: o: j + A + B = 1; p holds A, B, N, M and j
  // either as j (same literal: N and M go to 0, p goes) or as 1 - j
  // (complemented: j = 1, A = B = 0, and p keeps N + M, here an equality
  // N + M = 1 that fixing N and M would make infeasible).
  for (bool same : {true, false}) {
    SCOPED_TRACE(same);
    const std::vector<double> p = same ? std::vector<double>{1, 1, 1, 1, 1}
                                       : std::vector<double>{-1, 1, 1, 1, 1};
    auto d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'E', 1}, {p, same ? 'L' : 'E', same ? 1.0 : 0.0}},
                            {2, 1, 3, -1, 1});
    MipKernel k(d, std::vector<bool>(5, true));
    k.rowclass[0] = k.rowclass[1] = RCLS_SETPACK;
    const double opt = tarvo_test::oracle_optimum(d, nullptr).value();
    ASSERT_EQ(check_for_doubleton_int_cols(&k.pd, &k.ps), 1);
    if (same) {
      EXPECT_FALSE(k.row_on(1));
      EXPECT_FALSE(k.present(3));
      EXPECT_FALSE(k.present(4));
    } else {
      EXPECT_TRUE(k.row_on(1));
      EXPECT_TRUE(k.present(3));
      EXPECT_TRUE(k.present(4));
      EXPECT_FALSE(k.present(0));
      EXPECT_FALSE(k.present(1));
      EXPECT_FALSE(k.present(2));
    }
    expect_replay(k, opt);
  }
}

TEST(DblIntCols, PackingRowOverThePairLetsJBeEliminated) {
  // Binaries j, A, B, z, w: o: j + A + B = 1, q: j - z <= 0 and, when
  // given, P: A + B + w <= 1, which keeps j = 1 - A - B in [0, 1]. j goes
  // through o and q reads -A - B - z <= -1.
  for (bool with_p : {true, false}) {
    SCOPED_TRACE(with_p);
    std::vector<DenseRow> rows{{{1, 1, 1, 0, 0}, 'E', 1}, {{1, 0, 0, -1, 0}, 'L', 0}};
    if (with_p) rows.push_back({{0, 1, 1, 0, 1}, 'L', 1});
    auto d = make_dense_mip(5, 0, 1, rows, {2, 1, 3, 1, -1});
    MipKernel k(d, std::vector<bool>(5, true));
    EXPECT_EQ(classify(k), 0);
    k.rowclass[0] = RCLS_SETPACK;
    const int nnz0 = k.ps.nnzA;
    EXPECT_EQ(check_for_doubleton_int_cols(&k.pd, &k.ps), with_p ? 1 : 0);
    expect_copies_agree(k);
    EXPECT_EQ(k.present(0), !with_p);
    EXPECT_EQ(k.row_on(0), !with_p);
    if (with_p) {
      using P = std::pair<int, double>;
      EXPECT_EQ(live_row(k, 1), (std::vector<P>{{1, -1}, {2, -1}, {3, -1}}));
      EXPECT_DOUBLE_EQ(k.rhs[1], -1);
      EXPECT_EQ(k.ps.nnzA, nnz0 - 2);
      EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    }
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

TEST(DblIntCols, RandomPackingPairsKeepTheOptimum) {
  // Binaries j, A, B and three more: o: j + A + B = 1, j's other row
  // random, a packing row over A and B (with one more member or not) and
  // random rows over the rest.
  std::mt19937 g(6742);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 6;
    std::vector<DenseRow> rows;
    rows.push_back({{1, 1, 1, 0, 0, 0}, 'E', 1});
    std::vector<double> q(n, 0.0);
    q[0] = w(g) ? w(g) : 2;
    for (int k = 1; k < n; ++k)
      if (pick(g) < 2) q[k] = w(g);
    rows.push_back({q, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))});
    std::vector<double> p(n, 0.0);
    p[1] = p[2] = 1;
    if (pick(g) % 2) p[3 + pick(g) % 3] = 1;
    rows.push_back({p, pick(g) == 0 ? 'E' : 'L', 1});
    for (int t = 0; t < 2; ++t) {
      std::vector<double> r(n, 0.0);
      for (int k = 1; k < n; ++k)
        if (pick(g) < 3) r[k] = w(g);
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))});
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = w(g);
    auto d = make_dense_mip(n, 0, 1, rows, cost);
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(n, true));
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    const int r = check_for_doubleton_int_cols(&k.pd, &k.ps);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 20);
}

// ---- Down two-sets ------------------------------------------------------------

// Column j in [-5, 10] (integer or not), binaries y1, y2 with the pair rows
// j + y_k <= M + 1 and the cover row y1 + y2 >= 1: one y is 1, so j <= M.
MipKernel two_set_model(double M, bool integer) {
  auto d = make_dense_mip(3, 0, 1,
                          {{{1, 1, 0}, 'L', M + 1}, {{1, 0, 1}, 'L', M + 1}, {{0, 1, 1}, 'G', 1}},
                          {-1, 0, 0});
  d.lb[0] = -5, d.ub[0] = 10;
  MipKernel k(d, {integer, true, true});
  k.rowclass[0] = k.rowclass[1] = RCLS_VARBOUND;
  k.rowclass[2] = RCLS_COVER;
  return k;
}

TEST(DownTwoSets, CoverRowOverThePartnersBoundsTheColumn) {
  struct Case {
    double M, up;
  } const cases[] = {{2.9995, 2}, {3.0, 3}, {3 - 1e-12, 3}, {-1.0005, -2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.M);
    MipKernel k = two_set_model(c.M, true);
    // General integers take part in the later rounds' calls.
    EXPECT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 1), 1);
    EXPECT_EQ(k.ub[0], c.up);
    EXPECT_EQ(iub(k, 0), c.up);
  }
}

TEST(DownTwoSets, ContinuousBoundMovesWithoutCountingAsAChange) {
  MipKernel k = two_set_model(2.5, false);
  EXPECT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 0);
  EXPECT_DOUBLE_EQ(k.ub[0], 2.5);
}

TEST(DownTwoSets, SeenPairRowAbandonsTheSet) {
  MipKernel k = two_set_model(3, true);
  std::vector<char> seen(k.m, 0);
  seen[1] = 1;
  std::vector<two_set_entry> set;
  EXPECT_EQ(find_J2_set(&k.pd, 0, seen.data(), &set), 0);
  seen[1] = 0;
  ASSERT_EQ(find_J2_set(&k.pd, 0, seen.data(), &set), 1);
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0].partner, 1);
  EXPECT_DOUBLE_EQ(set[0].ratio, 1);
  EXPECT_DOUBLE_EQ(set[0].bound, 4);
}

// A binary column x0 with the pair rows x0 + y_k <= 1 and the cover row
// y1 + y2 >= 1 has the down two-set that makes it 0, unless it has a
// variable-bound row (x3 <= 5 x0, x3 a general integer): its
// variable-bound rows are then the step it takes, and the two-set checks
// are left out.
TEST(DownTwoSets, BinaryWithAVariableBoundRowTakesNoTwoSetCheck) {
  for (bool vub : {false, true}) {
    SCOPED_TRACE(vub);
    std::vector<tarvo_test::DenseRow> rows = {
        {{1, 1, 0, 0}, 'L', 1}, {{1, 0, 1, 0}, 'L', 1}, {{0, 1, 1, 0}, 'G', 1}};
    if (vub) rows.push_back({{-5, 0, 0, 1}, 'L', 0});
    auto d = make_dense_mip(4, 0, 1, rows, {-1, 1, 1, -1});
    d.ub[3] = 5;
    MipKernel k(d, {true, true, true, true});
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(k.present(0) && k.ub[0] == 1.0, vub) << r;
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// Column j in [0, 10] with the pair rows j + 5 y_k <= 6 (j <= 1 once y_k
// is 1) and one unit row over y1..y3. Two or more y at 1 bound j by 1; an
// equality is read in the sense that demands them even when its class
// reads it the other way round.
TEST(DownTwoSets, UnitRowOverThePartnersReadInTheSenseThatBindsThem) {
  struct Case {
    char sense;
    double rhs, up;
  } const cases[] = {{'E', 2, 1}, {'G', 2, 1}, {'E', 3, 1}, {'L', 2, 10}, {'E', 0, 10}};
  for (const Case &c : cases) {
    for (bool integer : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.sense << c.rhs << integer);
      std::vector<DenseRow> rows;
      for (int k = 1; k <= 3; ++k) {
        std::vector<double> r(4, 0.0);
        r[0] = 1, r[k] = 5;
        rows.push_back({r, 'L', 6});
      }
      rows.push_back({{0, 1, 1, 1}, c.sense, c.rhs});
      auto d = make_dense_mip(4, 0, 1, rows, {-1, 0.5, 0.25, 0.125});
      d.ub[0] = 10;
      MipKernel k(d, {integer, true, true, true});
      ASSERT_EQ(classify(k), 0);
      const int r = check_for_doubleton_rows(&k.pd, &k.ps, 3070, 1);
      ASSERT_GE(r, 0);
      if (k.present(0)) EXPECT_EQ(k.ub[0], c.up);
      if (!integer) continue;  // the replay check reads an all-integer model
      for (int i = 0; i < k.m; ++i)
        if (k.row_on(i)) k.refresh(i);
      expect_replay(k, tarvo_test::oracle_optimum(d));
    }
  }
}

TEST(DownTwoSets, RandomSetsKeepTheOptimum) {
  // j integer in 0..6, binaries y1..y4 with pair rows j + c y_k <= b and
  // one unit binary row over the y's.
  std::mt19937 g(1467);
  std::uniform_int_distribution<int> c(-3, 3), b(1, 6), kind(0, 3), sign(0, 1);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<DenseRow> rows;
    for (int k = 1; k <= 4; ++k) {
      std::vector<double> r(5, 0.0);
      r[0] = 1, r[k] = c(g);
      if (r[k] == 0) r[k] = 2;
      rows.push_back({r, 'L', static_cast<double>(b(g))});
    }
    std::vector<double> u(5, 0.0);
    int neg = 0;
    for (int k = 1; k <= 4; ++k) u[k] = sign(g) ? 1 : -1, neg += u[k] < 0;
    const int t = kind(g);
    const char sense = t == 0 ? 'L' : t == 1 ? 'G' : 'E';
    rows.push_back({u, sense, static_cast<double>(1 - neg + (t == 3 ? 1 : 0))});
    std::vector<double> cost{-1, 0.5, 0.25, -0.5, 1};
    auto d = make_dense_mip(5, 0, 1, rows, cost);
    d.ub[0] = 6;
    if (t == 3) d.sense.back() = 'G';
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(5, true));
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    const int r = check_for_doubleton_rows(&k.pd, &k.ps, 3070, 1);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    changed += r;
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 20);
}

// ---- Rows of a two-set's column and its members -----------------------------

// Column j (0..ub, integer or not) and binaries y1, y2; the rows are given
// densely over (j, y1, y2). Rows 0 and 1 are the pair rows.
MipKernel set_rows_model(const std::vector<DenseRow> &rows, double ub, bool integer) {
  auto d = make_dense_mip(3, 0, 1, rows, {-1, 0, 0});
  d.ub[0] = ub;
  MipKernel k(d, {integer, true, true});
  EXPECT_EQ(classify(k), 0);
  return k;
}

// Runs the set of j in direction dir; the status of the entry.
int run_set(MipKernel &k, int dir) {
  std::vector<two_set_entry> set;
  if (!find_J2_set(&k.pd, 0, nullptr, &set, dir)) return -100;
  return dir > 0 ? check_dn2_set(&k.pd, &k.ps, 0, set) : check_up2_set(&k.pd, &k.ps, 0, set);
}

TEST(TwoSetRows, PairRowsAndRowsOfTheSetColumn) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    double ub;
    int dir;
    int status;
    std::vector<bool> on;  // which rows are left
    int eq_pairs;          // pair rows that became equalities
  } const cases[] = {
      // j <= 1 when a y is 1, j <= 6 otherwise, and the third row says the
      // same in both states: both pair rows go.
      {"dominated pair rows",
       {{{1, 5, 0}, 'L', 6}, {{1, 0, 5}, 'L', 6}, {{1, 5, 5}, 'L', 6}}, 10, 1, 1,
       {false, false, true}, 0},
      // The third row bounds j by 1 when y1 = 1 but only by 10 (its upper
      // bound) when y1 = 0, where the pair row says 6: the pair rows stay.
      {"pair row tighter when its binary is 0",
       {{{1, 5, 0}, 'L', 6}, {{1, 0, 5}, 'L', 6}, {{1, 10, 10}, 'L', 11}}, 10, 1, 0,
       {true, true, true}, 0},
      // j <= y1, j <= y2 give 2j <= y1 + y2.
      {"implied inequality", {{{1, -1, 0}, 'L', 0}, {{1, 0, -1}, 'L', 0}, {{2, -1, -1}, 'L', 0}},
       1, 1, 1, {true, true, false}, 0},
      // 2j = y1 + y2 with j <= y_k: j = y1 = y2.
      {"implied equality", {{{1, -1, 0}, 'L', 0}, {{1, 0, -1}, 'L', 0}, {{2, -1, -1}, 'E', 0}},
       1, 1, 1, {true, true, false}, 2},
      // 3j <= y1 + y2 cuts j = 1 off although the pair rows allow it.
      {"row tighter than the pair rows",
       {{{1, -1, 0}, 'L', 0}, {{1, 0, -1}, 'L', 0}, {{3, -1, -1}, 'L', 0}}, 1, 1, 0,
       {true, true, true}, 0},
      // Up set: y1 <= j, y2 <= j give y1 + y2 <= 2j.
      {"up set implied row", {{{-1, 1, 0}, 'L', 0}, {{-1, 0, 1}, 'L', 0}, {{-2, 1, 1}, 'L', 0}},
       1, -1, 1, {true, true, false}, 0},
      // Up set: y1 + y2 <= j holds both pair rows, which go; the row stays.
      {"up set dominated pair rows",
       {{{-1, 1, 0}, 'L', 0}, {{-1, 0, 1}, 'L', 0}, {{-1, 1, 1}, 'L', 0}}, 1, -1, 1,
       {false, false, true}, 0},
      // Binary j, y_k <= j, j <= y1 + y2 and nothing keeps the y's low: y1
      // is raised to j, which alone then holds the row.
      {"up set raised member holds the row",
       {{{-1, 1, 0}, 'L', 0}, {{-1, 0, 1}, 'L', 0}, {{1, -1, -1}, 'L', 0}}, 1, -1, 1,
       {true, true, false}, 1},
      // 3j <= y1 + y2: both y's are raised, but 3j <= 2j still forces j = 0,
      // so the row stays.
      {"up set raised members do not hold a heavier row",
       {{{-1, 1, 0}, 'L', 0}, {{-1, 0, 1}, 'L', 0}, {{3, -1, -1}, 'L', 0}}, 1, -1, 1,
       {true, true, true}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MipKernel k = set_rows_model(c.rows, c.ub, true);
    EXPECT_EQ(run_set(k, c.dir), c.status);
    int eq = 0;
    for (int i = 0; i < k.m; ++i) {
      EXPECT_EQ(k.row_on(i), c.on[i]) << "row " << i;
      if (i < 2 && k.row_on(i) && k.rowtype[i] == 0) ++eq;
    }
    EXPECT_EQ(eq, c.eq_pairs);
  }
}

TEST(TwoSetRows, RandomSetRowsKeepTheOptimum) {
  // j integer in 0..4 and binaries y1..y3, pair rows dir j + c y_k <= b in
  // one direction, and rows over j and two or three of the y's.
  std::mt19937 g(6740);
  std::uniform_int_distribution<int> c(-3, 3), b(-1, 4), w(-3, 3), pick(0, 3);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double dir = pick(g) % 2 ? 1 : -1;
    std::vector<DenseRow> rows;
    for (int k = 1; k <= 3; ++k) {
      std::vector<double> r(4, 0.0);
      r[0] = dir, r[k] = c(g);
      if (r[k] == 0) r[k] = dir;
      double rhs = b(g);
      if (pick(g) == 0) r[k] = 1, rhs = 0;  // y_k <= j (up) or j + y_k <= 0 (down)
      rows.push_back({r, 'L', rhs});
    }
    for (int t = 0, nrows = 1 + pick(g) % 2; t < nrows; ++t) {
      std::vector<double> r(4, 0.0);
      r[0] = w(g);
      if (r[0] == 0) r[0] = 2 * dir;
      const int skip = pick(g);
      for (int k = 1; k <= 3; ++k)
        if (k != skip) r[k] = w(g) ? w(g) : -dir;
      const int kind = pick(g);
      rows.push_back({r, kind == 0 ? 'E' : kind == 1 ? 'G' : 'L', static_cast<double>(b(g))});
    }
    std::vector<double> cost{pick(g) - 1.5, 0.5, -0.25, pick(g) - 1.0};
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    d.ub[0] = pick(g) % 2 ? 4 : 1;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true));
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<two_set_entry> set;
    if (!find_J2_set(&k.pd, 0, nullptr, &set, static_cast<int>(dir))) continue;
    const int r = dir > 0 ? check_dn2_set(&k.pd, &k.ps, 0, set) : check_up2_set(&k.pd, &k.ps, 0, set);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 20);
}

// ---- Switch rows of one binary ----------------------------------------------------

// Binary y (column 0) and general integers x1..x3 in [0, 2]; switch rows
// sum a x - M y <= 0 given as (a over x1..x3, M).
MipKernel switch_model(const std::vector<std::pair<std::vector<double>, double>> &rows,
                       std::vector<double> cost) {
  std::vector<DenseRow> dr;
  for (const auto &[a, M] : rows) dr.push_back({{-M, a[0], a[1], a[2]}, 'L', 0});
  auto d = make_dense_mip(4, 0, 2, dr, cost);
  d.ub[0] = 1;
  MipKernel k(d, {true, true, true, true});
  EXPECT_EQ(classify(k), 0);
  return k;
}

TEST(BinarySwitchRows, RowsImpliedByOtherSwitchRowsOfTheBinary) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::vector<double>, double>> rows;
    std::vector<int> cls;   // classes before
    int status;
    std::vector<bool> on;
    int row;                // row whose M changes (-1 none)
    double M;
  } const cases[] = {
      // Every column sits in two rows: the first goes, then each of the
      // others has a column of its own.
      {"three exact rows", {{{1, 1, 0}, 4}, {{0, 1, 1}, 4}, {{1, 0, 1}, 4}}, {19, 19, 19}, 1,
       {false, true, true}, -1, 0},
      {"one exact row", {{{1, 1, 0}, 4}}, {19}, 0, {true}, -1, 0},
      // x1 + x2 <= y inside x1 + x2 + 3 x3 <= 8 y: at y = 1 the big row
      // reaches at most 1 + 3 * 2 = 7.
      {"contained row lowers M", {{{1, 1, 0}, 1}, {{1, 1, 3}, 8}}, {27, 27}, 1, {true, true}, 1, 7},
      // x1 + x2 <= 4 y exact, its columns also in x1 + x2 + x3 <= 5 y.
      {"exact row inside a loose one", {{{1, 1, 0}, 4}, {{1, 1, 1}, 5}}, {19, 27}, 1,
       {false, true}, -1, 0},
      // x1 + x2 <= y covers all of x1 + x2 <= 1.5 y.
      {"covered row goes", {{{1, 1, 0}, 1}, {{1, 1, 0}, 1.5}}, {27, 27}, 1, {true, false}, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MipKernel k = switch_model(c.rows, {-3, -1, -2, -1});
    const tarvo_test::DenseMip d = k.d;
    for (size_t i = 0; i < c.cls.size(); ++i) EXPECT_EQ(k.rowclass[i], c.cls[i]) << i;
    std::vector<char> seen(k.m, 0);
    EXPECT_EQ(check_disagg_rows_on_j(&k.pd, &k.ps, 0, seen), c.status);
    for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), c.on[i]) << "row " << i;
    if (c.row >= 0) {
      EXPECT_DOUBLE_EQ(entry(k, c.row, 0), -c.M);
      EXPECT_EQ(k.rowclass[c.row], RCLS_VUB_LOOSE);
    }
    expect_copies_agree(k);
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

TEST(BinarySwitchRows, RandomSwitchRowsKeepTheOptimum) {
  std::mt19937 g(6731);
  std::uniform_int_distribution<int> a(0, 2), pick(0, 5), w(-3, 3);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::pair<std::vector<double>, double>> rows;
    for (int t = 0, nr = 2 + pick(g) % 3; t < nr; ++t) {
      std::vector<double> c{static_cast<double>(a(g)), static_cast<double>(a(g)),
                            static_cast<double>(a(g))};
      if (c[0] + c[1] + c[2] == 0) c[t % 3] = 1;
      const double top = 2 * (c[0] + c[1] + c[2]);
      rows.push_back({c, pick(g) < 3 ? top : std::max(1.0, top - pick(g) - 0.5 * (pick(g) % 2))});
    }
    std::vector<double> cost{static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    MipKernel k = switch_model(rows, cost);
    const tarvo_test::DenseMip d = k.d;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_disagg_rows_on_j(&k.pd, &k.ps, 0, seen);
    ASSERT_TRUE(r == 0 || r == 1);
    changed += r;
    expect_copies_agree(k);
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 40) << changed;
}

// ---- Variable upper bounds of one binary -------------------------------------------

// Binary y (column 0) and columns x1..xk (0..ub, integer or not) with the
// rows x_k - u_k y <= 0, then the further rows given densely.
MipKernel vub_model(const std::vector<double> &u, const std::vector<DenseRow> &more, bool integer) {
  const int k = static_cast<int>(u.size()), n = k + 1;
  std::vector<DenseRow> rows;
  for (int t = 0; t < k; ++t) {
    std::vector<double> r(n, 0.0);
    r[0] = -u[t], r[t + 1] = 1;
    rows.push_back({r, 'L', 0});
  }
  rows.insert(rows.end(), more.begin(), more.end());
  std::vector<double> cost(n, -1.0);
  cost[0] = 2;
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  for (int t = 0; t < k; ++t) d.ub[t + 1] = u[t];
  std::vector<bool> ints(n, integer);
  ints[0] = true;
  MipKernel m(d, ints, 64);
  EXPECT_EQ(classify(m), 0);
  return m;
}

TEST(BinaryVubRows, BoundRowsAggregateIntoOneRow) {
  using P = std::pair<int, double>;
  // With a further row of y and row aggregation on: x1 + x2 + x3 - 12 y <= 0.
  MipKernel k = vub_model({4, 4, 4}, {{{1, 1, 0, 0}, 'G', 0}}, false);
  std::vector<char> seen(k.m, 0);
  ASSERT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), 1);
  expect_copies_agree(k);
  EXPECT_EQ(k.ps.nnzA, live_nnz(k));
  EXPECT_TRUE(k.row_on(0));
  EXPECT_FALSE(k.row_on(1));
  EXPECT_FALSE(k.row_on(2));
  EXPECT_EQ(live_row(k, 0), (std::vector<P>{{0, -12}, {1, 1}, {2, 1}, {3, 1}}));
  // Without the aggregation bit, or when they are y's only rows, they stay.
  for (int level : {3070 & ~256, 3070}) {
    MipKernel k2 = level == 3070 ? vub_model({4, 4, 4}, {}, false)
                                 : vub_model({4, 4, 4}, {{{1, 1, 0, 0}, 'G', 0}}, false);
    std::vector<char> seen2(k2.m, 0);
    EXPECT_EQ(check_binary_vub_rows(&k2.pd, &k2.ps, 0, level, seen2), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(k2.row_on(i));
  }
}

TEST(BinaryVubRows, SmallBoundsStayOutOfAManyRowAggregate) {
  // Twenty rows x - 100 y <= 0 and five x - y <= 0: the five stay, the
  // twenty become sum x - 2000 y <= 0.
  std::vector<double> u(20, 100.0);
  u.insert(u.end(), 5, 1.0);
  std::vector<double> extra(26, 0.0);
  extra[0] = 1, extra[25] = 1;
  MipKernel k = vub_model(u, {{extra, 'L', 1.5}}, false);
  std::vector<char> seen(k.m, 0);
  ASSERT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), 1);
  expect_copies_agree(k);
  EXPECT_EQ(entry(k, 0, 0), -2000);
  for (int i = 1; i < 20; ++i) EXPECT_FALSE(k.row_on(i)) << i;
  for (int i = 20; i < 25; ++i) EXPECT_TRUE(k.row_on(i)) << i;
}

TEST(BinaryVubRows, ComplementAndBoundsFromTheBinarysOtherRows) {
  // x + 5 y <= 5 is x <= 5 (1 - y): y = 1 - y', the row reads x - 5 y' <= 0.
  // (y's other row y + x + z <= 5 is of another class.)
  auto d = make_dense_mip(3, 0, 5, {{{5, 1, 0}, 'L', 5}, {{1, 1, 1}, 'L', 5}}, {1, -1, 0});
  d.ub[0] = 1;
  MipKernel k(d, {true, false, false});
  ASSERT_EQ(classify(k), 0);
  std::vector<char> seen(k.m, 0);
  ASSERT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), 1);
  EXPECT_DOUBLE_EQ(entry(k, 0, 0), -5);
  EXPECT_DOUBLE_EQ(k.rhs[0], 0);
  // x - 10 y <= 0 with -2 y - x + z >= -6 (z binary): at y = 1, x <= 5;
  // with -2 y - x + z >= 0 the value -1 is raised to 0.
  for (double r : {-6.0, 0.0}) {
    SCOPED_TRACE(r);
    auto d2 = make_dense_mip(3, 0, 1, {{{-10, 1, 0}, 'L', 0}, {{-2, -1, 1}, 'G', r}}, {1, -1, 0});
    d2.ub[1] = 10;
    MipKernel k2(d2, {true, false, false});
    ASSERT_EQ(classify(k2), 0);
    std::vector<char> seen2(k2.m, 0);
    ASSERT_EQ(check_binary_vub_rows(&k2.pd, &k2.ps, 0, 3070, seen2), 1);
    EXPECT_DOUBLE_EQ(k2.ub[1], r == -6 ? 5 : 0);
  }
}

// y binary, x (integer 0..10) held by x - 10 y <= 0, w continuous on
// [0, inf): -2 y - x + w >= -7 has w as the one infinite term of its
// maximum, so w takes the upper bound its rows imply (w + y <= R gives R
// below 1e6; nothing above).
TEST(BinaryVubRows, OpenTermOfABinarysRowTakesItsImpliedBound) {
  struct Case {
    double R, ub_after;
  };
  for (const Case &c : {Case{8, 8}, Case{2e6, tarvo_test::kBoxInf}}) {
    SCOPED_TRACE(c.R);
    auto d = make_dense_mip(3, 0, 1,
                            {{{-10, 1, 0}, 'L', 0}, {{-2, -1, 1}, 'G', -7}, {{1, 0, 1}, 'L', c.R}},
                            {1, -1, 1});
    d.ub[1] = 10, d.ub[2] = tarvo_test::kBoxInf;
    MipKernel k(d, {true, true, false});
    ASSERT_EQ(classify(k), 0);
    std::vector<char> seen(k.m, 0);
    EXPECT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), c.R < 1e6 ? 1 : 0);
    EXPECT_EQ(k.ub[2], c.ub_after);
    expect_copies_agree(k);
  }
}

TEST(BinaryVubRows, CostFreeBinaryOfAPartitionRowIsEliminated) {
  using P = std::pair<int, double>;
  // Columns y, x (integer 0..3), t1, t2: x - 3 y <= 0 and -y + t1 + t2 = 0
  // become x - 3 t1 - 3 t2 <= 0 and t1 + t2 <= 1; replay gives y back.
  for (int spare : {4, 0}) {
    SCOPED_TRACE(spare);
    auto d = make_dense_mip(4, 0, 1, {{{-3, 1, 0, 0}, 'L', 0}, {{-1, 0, 1, 1}, 'E', 0}},
                            {0, -1, 1, 2});
    d.ub[1] = 3;
    MipKernel k(d, std::vector<bool>(4, true), spare);
    ASSERT_EQ(classify(k), 0);
    const int nnz0 = k.ps.nnzA;
    std::vector<char> seen(k.m, 0);
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    if (spare == 0) {
      // No room for the new entries of the bound row.
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(k.present(0));
      continue;
    }
    ASSERT_EQ(r, 1);
    EXPECT_FALSE(k.present(0));
    EXPECT_EQ(live_row(k, 0), (std::vector<P>{{1, 1}, {2, -3}, {3, -3}}));
    EXPECT_EQ(live_row(k, 1), (std::vector<P>{{2, 1}, {3, 1}}));
    EXPECT_EQ(k.rowtype[1], 1);
    EXPECT_DOUBLE_EQ(k.rhs[1], 1);
    EXPECT_EQ(k.ps.nnzA, nnz0);
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

TEST(BinaryVubRows, RandomPartitionRowsKeepTheOptimum) {
  // y (cost 0), x in 0..u, t1, t2 in 0..1 or 0..2: x - u y <= 0, the
  // equality a y + u1 t1 + u2 t2 = r of unit coefficients, a row over x, t1, t2.
  std::mt19937 g(6734);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double u = 1 + pick(g) % 3, a = pick(g) % 2 ? 1 : -1;
    const double u1 = pick(g) % 3 ? 1 : -1, u2 = pick(g) % 3 ? 1 : -1;
    std::vector<DenseRow> rows{{{-u, 1, 0, 0}, 'L', 0},
                               {{a, 0, u1, u2}, 'E', static_cast<double>(pick(g) % 3 - 1)},
                               {{0, static_cast<double>(w(g)), static_cast<double>(w(g)),
                                 static_cast<double>(w(g))},
                                pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))}};
    std::vector<double> cost{0, static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g))};
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    d.ub[1] = u, d.ub[2] = 1 + pick(g) % 2, d.ub[3] = 1 + pick(g) % 2;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true), 8);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r && !k.present(0);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 30) << changed;
}

TEST(BinaryVubRows, RandomBoundRowsKeepTheOptimum) {
  // y binary and integers x1..x3 in 0..u: bound rows x - u y <= 0 (or
  // x + u y <= u), and rows over y and the x's.
  std::mt19937 g(6732);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5), ub(1, 6);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    std::vector<double> u(4, 1.0);
    for (int t = 1; t <= 3; ++t) {
      u[t] = ub(g);
      std::vector<double> r(4, 0.0);
      const bool comp = pick(g) == 0;
      r[t] = 1, r[0] = comp ? u[t] : -u[t];
      if (pick(g) < 5) rows.push_back({r, 'L', comp ? u[t] : 0});
    }
    for (int t = 0, nr = 1 + pick(g) % 2; t < nr; ++t) {
      std::vector<double> r(4, 0.0);
      if (pick(g) < 3) {
        // a y + c x + ... <= rhs with a, c of one sign (or its mirror >=):
        // the shape that bounds x at y = 1.
        const double sg = pick(g) % 2 ? 1 : -1;
        const int t1 = 1 + pick(g) % 3, t2 = 1 + (t1 + pick(g) % 2) % 3;
        r[0] = sg * (1 + pick(g) % 4), r[t1] = sg * (1 + pick(g) % 3);
        r[t2] = w(g) ? w(g) : 1;
        rows.push_back({r, sg > 0 ? 'L' : 'G', sg * (2 + pick(g) + pick(g))});
        continue;
      }
      for (int k = 0; k < 4; ++k)
        if (pick(g) < 4) r[k] = w(g);
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))});
    }
    std::vector<double> cost{static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    for (int t = 1; t <= 3; ++t) d.ub[t] = u[t];
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 40) << changed;
}

// y binary, x1, x2 (0..4) held by x - 4 y <= 0, x3 (0..3) free of y, and
// the exact switch row x1 + x2 + 2 x3 - 14 y <= 0 (or its mirror, or a
// row with a larger M when not exact).
MipKernel switch_model(char sense, double M) {
  const double sg = sense == 'L' ? 1 : -1;
  std::vector<DenseRow> rows{{{-4, 1, 0, 0}, 'L', 0},
                             {{-4, 0, 1, 0}, 'L', 0},
                             {{-sg * M, sg, sg, 2 * sg}, sense, 0}};
  auto d = make_dense_mip(4, 0, 1, rows, {2, -1, -1, -1});
  d.ub[1] = d.ub[2] = 4, d.ub[3] = 3;
  MipKernel k(d, {true, false, false, false}, 16);
  EXPECT_EQ(classify(k), 0);
  return k;
}

TEST(BinaryVubRows, HeldColumnsLeaveAnExactSwitchRow) {
  using P = std::pair<int, double>;
  constexpr int kNoAggregation = 3070 & ~256;
  struct Case {
    char sense;
    double M;
    int level, result;
    std::vector<P> row;  // the switch row afterwards
  };
  const std::vector<Case> cases{
      {'L', 14, kNoAggregation, 1, {{0, -6}, {3, 2}}},
      {'G', 14, kNoAggregation, 1, {{0, 6}, {3, -2}}},
      {'L', 15, kNoAggregation, 0, {{0, -15}, {1, 1}, {2, 1}, {3, 2}}},  // not exact
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.M);
    MipKernel k = switch_model(c.sense, c.M);
    std::vector<char> seen(k.m, 0);
    EXPECT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, c.level, seen), c.result);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    EXPECT_TRUE(k.row_on(0) && k.row_on(1));
    EXPECT_EQ(live_row(k, 2), c.row);
  }
  // With row aggregation on the switch row is left to the other steps.
  MipKernel k = switch_model('L', 14);
  std::vector<char> seen(k.m, 0);
  check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen);
  EXPECT_EQ(live_row(k, 2), (std::vector<P>{{0, -14}, {1, 1}, {2, 1}, {3, 2}}));
}

TEST(BinaryVubRows, RandomSwitchRowSubstitutionsKeepTheOptimum) {
  // y binary, integers x1..x3 in 0..u, bound rows x - u y <= 0 on
  // some, a switch row of y over them (exact or not), and random further
  // rows.
  std::mt19937 g(9173);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5), ub(1, 5);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    std::vector<double> u(4, 1.0), sw(4, 0.0);
    for (int t = 1; t <= 3; ++t) {
      u[t] = ub(g);
      std::vector<double> r(4, 0.0);
      r[t] = 1, r[0] = -u[t];
      if (pick(g) < 4) rows.push_back({r, 'L', 0});
      sw[t] = pick(g) < 5 ? 1 + pick(g) % 3 : 0;
      sw[0] -= sw[t] * u[t];
    }
    if (pick(g) < 2 && sw[0] < -1)
      sw[0] += 1 + pick(g) % 2;  // M below the largest sum: binding at y = 1
    const double sg = pick(g) % 2 ? 1 : -1;
    for (double &v : sw) v *= sg;
    rows.push_back({sw, sg > 0 ? 'L' : 'G', 0});
    for (int t = 0, nr = pick(g) % 3; t < nr; ++t) {
      std::vector<double> r(4, 0.0);
      for (int k = 0; k < 4; ++k)
        if (pick(g) < 4) r[k] = w(g);
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))});
    }
    std::vector<double> cost{static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    for (int t = 1; t <= 3; ++t) d.ub[t] = u[t];
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, 3070 & ~256, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 40) << changed;
}

TEST(BinaryVubRows, ColumnInSeveralSwitchRowsKeepsOne) {
  using P = std::pair<int, double>;
  // y binary, x1 in 0..4, x2 in 0..2, x3 in 0..3 and no bound rows:
  // R0: x1 + x3 - 7 y <= 0 and R1: 2 x1 + x2 - 10 y <= 0 are exact, R2:
  // x1 + x2 - 5 y <= 0 binds. x1 keeps R2 and leaves R0 and R1; x2 then
  // keeps R2 and leaves R1, which is left empty; x3 has one row.
  for (char sense : {'L', 'G'}) {
    SCOPED_TRACE(sense);
    const double sg = sense == 'L' ? 1 : -1;
    std::vector<DenseRow> rows{{{-7 * sg, sg, 0, sg}, sense, 0},
                               {{-10 * sg, 2 * sg, sg, 0}, sense, 0},
                               {{-5 * sg, sg, sg, 0}, sense, 0}};
    auto d = make_dense_mip(4, 0, 1, rows, {2, -1, -1, -1});
    d.ub[1] = 4, d.ub[2] = 2, d.ub[3] = 3;
    MipKernel k(d, std::vector<bool>(4, true), 16);
    ASSERT_EQ(classify(k), 0);
    std::vector<char> seen(k.m, 0);
    EXPECT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), 1);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    EXPECT_EQ(live_row(k, 0), (std::vector<P>{{0, -3 * sg}, {3, sg}}));
    EXPECT_EQ(live_row(k, 1), (std::vector<P>{}));
    EXPECT_EQ(live_row(k, 2), (std::vector<P>{{0, -5 * sg}, {1, sg}, {2, sg}}));
  }
}

TEST(BinaryVubRows, RowThatLostItsSwitchIsNoLongerALink) {
  using P = std::pair<int, double>;
  // y binary, x1 and x3 in 0..4, x2 continuous in [0, 1e-12]: R0: x1 + x3
  // - 7 y <= 0 binds, R1: x1 + x2 - 4 y <= 0 and R2: x2 + x3 - 5 y <= 0 are
  // exact. x1 keeps R0 and leaves R1, whose y coefficient cancels to 0, so
  // y leaves R1 too; x3 keeps R0 and leaves R2. R1 then forces nothing, so
  // x2 has the one link R2 left and stays in both of its rows.
  for (char sense : {'L', 'G'}) {
    SCOPED_TRACE(sense);
    const double sg = sense == 'L' ? 1 : -1;
    std::vector<DenseRow> rows{{{-7 * sg, sg, 0, sg}, sense, 0},
                               {{-4 * sg, sg, sg, 0}, sense, 0},
                               {{-5 * sg, 0, sg, sg}, sense, 0}};
    auto d = make_dense_mip(4, 0, 1, rows, {2, -1, -1, -1});
    d.ub[1] = 4, d.ub[2] = 1e-12, d.ub[3] = 4;
    MipKernel k(d, {true, true, false, true}, 16);
    ASSERT_EQ(classify(k), 0);
    std::vector<char> seen(k.m, 0);
    EXPECT_EQ(check_binary_vub_rows(&k.pd, &k.ps, 0, 3070, seen), 1);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    EXPECT_EQ(k.pd.colcnt[0], 2);
    EXPECT_EQ(live_row(k, 0), (std::vector<P>{{0, -7 * sg}, {1, sg}, {3, sg}}));
    EXPECT_EQ(live_row(k, 1), (std::vector<P>{{2, sg}}));
    EXPECT_EQ(live_row(k, 2), (std::vector<P>{{0, -1 * sg}, {2, sg}}));
  }
}

TEST(BinaryVubRows, RandomSwitchRowLinksKeepTheOptimum) {
  // y binary, integers x1..x3 in 0..u, one to three switch rows of y over
  // them (exact, or binding at y = 1), bound rows x - u y <= 0 on some,
  // random further rows; with and without row aggregation.
  std::mt19937 g(4411);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5), ub(1, 5);
  int changed = 0;
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<DenseRow> rows;
    std::vector<double> u(4, 1.0);
    for (int t = 1; t <= 3; ++t) {
      u[t] = ub(g);
      std::vector<double> r(4, 0.0);
      r[t] = 1, r[0] = -u[t];
      if (pick(g) < 2) rows.push_back({r, 'L', 0});
    }
    for (int q = 0, ns = 1 + pick(g) % 3; q < ns; ++q) {
      std::vector<double> sw(4, 0.0);
      for (int t = 1; t <= 3; ++t) {
        sw[t] = pick(g) < 4 ? 1 + pick(g) % 3 : 0;
        sw[0] -= sw[t] * u[t];
      }
      if (pick(g) < 2 && sw[0] < -1) sw[0] += 1 + pick(g) % 2;  // binding at y = 1
      const double sg = pick(g) % 2 ? 1 : -1;
      for (double &v : sw) v *= sg;
      rows.push_back({sw, sg > 0 ? 'L' : 'G', 0});
    }
    for (int t = 0, nr = pick(g) % 3; t < nr; ++t) {
      std::vector<double> r(4, 0.0);
      for (int k = 0; k < 4; ++k)
        if (pick(g) < 4) r[k] = w(g);
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', static_cast<double>(w(g))});
    }
    std::vector<double> cost{static_cast<double>(w(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    for (int t = 1; t <= 3; ++t) d.ub[t] = u[t];
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int level = trial % 2 ? 3070 : 3070 & ~256;
    const int r = check_binary_vub_rows(&k.pd, &k.ps, 0, level, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 80) << changed;
}

// ---- Binary minimum of a down two-set -----------------------------------------------

// Columns j (continuous 0..1), kp, b (binary), p (continuous 0..pub): pair
// rows j + c kp <= c, j - cb b <= 0, j + p <= 1, the equality
// j + kp - b - p = 0, and the further rows given densely.
MipKernel minbin_model(double c, double cb, double pub, std::vector<double> cost,
                       const std::vector<DenseRow> &more) {
  std::vector<DenseRow> rows{{{1, c, 0, 0}, 'L', c},
                             {{1, 0, -cb, 0}, 'L', 0},
                             {{1, 0, 0, 1}, 'L', 1},
                             {{1, 1, -1, -1}, 'E', 0}};
  rows.insert(rows.end(), more.begin(), more.end());
  auto d = make_dense_mip(4, 0, 1, rows, cost);
  d.ub[3] = pub;
  MipKernel k(d, {false, true, true, false}, 8);
  EXPECT_EQ(classify(k), 0);
  return k;
}

TEST(BinaryMinimum, ContinuousColumnOfTwoBinariesIsTheirMinimum) {
  struct Case {
    const char *name;
    double c, cb, pub, pcost;
    std::vector<DenseRow> more;
    int status;
    bool j_left, p_left;
  } const cases[] = {
      {"cost-free j leaves as the minimum", 1, 1, 2, 0, {}, 1, false, false},
      // p's cost moves onto j, which stays (marked implied integer).
      {"j takes p's cost", 1, 1, 2, 2, {}, 1, true, false},
      // c = 0.5: kp = 0, b = 1 is infeasible; j's rows keep that.
      {"narrow pair row keeps j", 0.5, 1, 2, 0, {}, 1, true, false},
      // p stays, but the equality still holds j at 0 or 1: j is marked.
      {"p with a row of its own", 1, 1, 2, 0, {{{0, 1, 0, 1}, 'L', 1.5}}, 1, true, true},
      {"p bounded below 1", 1, 1, 0.5, 0, {}, 1, true, true},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    MipKernel k = minbin_model(t.c, t.cb, t.pub, {0, 1, -1, t.pcost}, t.more);
    const tarvo_test::DenseMip d = k.d;
    std::vector<two_set_entry> set;
    ASSERT_EQ(find_J2_set(&k.pd, 0, nullptr, &set, 1), 1);
    EXPECT_EQ(check_binary_minimum(&k.pd, &k.ps, 0, set), t.status);
    EXPECT_EQ(k.present(0), t.j_left);
    EXPECT_EQ(k.present(3), t.p_left);
    if (t.status && t.j_left) {
      EXPECT_TRUE(k.impint_marks[0]);
    }
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    if (!t.status || t.p_left) continue;  // p stays continuous: no integer replay
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

// p = x_kp (1 - x_b) at every point of the structure: a bound row of p
// that holds it at 0 fixes it; one that p's values always meet (ratio at
// least 1) goes; one with a smaller ratio cuts x_kp = 1, x_b = 0 and stays.
TEST(BinaryMinimum, BoundRowsOfTheEliminatedColumn) {
  struct Case {
    const char *name;
    DenseRow bound;  // over j, kp, b, p
    bool p_fixed;    // p held at 0 and removed (its bound row left to the row stages)
    bool row_left;   // the bound row is still there, and p with it
    bool j_left;     // j stays even when cost-free
  } const cases[] = {
      {"p <= 0.5 b holds p at 0", {{0, 0, -0.5, 1}, 'L', 0}, true, false, true},
      {"p <= 1 - kp holds p at 0", {{0, 1, 0, 1}, 'L', 1}, true, false, true},
      {"p <= 2 (1 - b) is implied", {{0, 0, 2, 1}, 'L', 2}, false, false, false},
      {"p <= kp is implied", {{0, -1, 0, 1}, 'L', 0}, false, false, false},
      {"p <= 0.5 (1 - b) cuts kp = 1, b = 0", {{0, 0, 0.5, 1}, 'L', 0.5}, false, true, true},
      {"p <= 0.5 kp cuts kp = 1, b = 0", {{0, -0.5, 0, 1}, 'L', 0}, false, true, true},
      {"as a >= row: -p >= -kp", {{0, 1, 0, -1}, 'G', 0}, false, false, false},
  };
  for (const Case &t : cases)
    for (const auto &cost : std::vector<std::vector<double>>{{0, 1, -1, 0}, {0, -2, 1, 3}}) {
      SCOPED_TRACE(t.name);
      MipKernel k = minbin_model(1, 1, 2, cost, {t.bound});
      const tarvo_test::DenseMip d = k.d;
      std::vector<two_set_entry> set;
      ASSERT_EQ(find_J2_set(&k.pd, 0, nullptr, &set, 1), 1);
      EXPECT_EQ(check_binary_minimum(&k.pd, &k.ps, 0, set), 1);
      EXPECT_EQ(k.present(3), t.row_left);  // else fixed or eliminated
      if (t.p_fixed) {
        EXPECT_EQ(k.ub[3], 0.0);
      } else {
        EXPECT_EQ(k.row_on(4), t.row_left);
      }
      // p's cost moves onto j, which then stays.
      EXPECT_EQ(k.present(0), t.j_left || cost[3] != 0);
      expect_copies_agree(k);
      EXPECT_EQ(k.ps.nnzA, live_nnz(k));
      for (int i = 0; i < k.m; ++i)
        if (k.row_on(i)) k.refresh(i);
      expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
    }
}

TEST(BinaryMinimum, RandomMinimumStructuresKeepTheOptimum) {
  // The structure above with random ratios, costs and a row over kp and b;
  // p's range over the integers (its values are 0 or 1 in the structure).
  std::mt19937 g(6735);
  std::uniform_int_distribution<int> w(-3, 3), pick(0, 5);
  const double ratios[] = {0.5, 1, 2};
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<DenseRow> more;
    if (pick(g) < 2) more.push_back({{0, 1, 1, 0}, pick(g) % 2 ? 'L' : 'G', 1});
    std::vector<double> cost{pick(g) < 3 ? 0.0 : w(g), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), pick(g) < 3 ? 0.0 : w(g)};
    MipKernel k = minbin_model(ratios[pick(g) % 3], ratios[pick(g) % 3], pick(g) % 2 ? 1 : 2,
                               cost, more);
    const tarvo_test::DenseMip d = k.d;
    SCOPED_TRACE(trial);
    std::vector<two_set_entry> set;
    if (!find_J2_set(&k.pd, 0, nullptr, &set, 1)) continue;
    const int r = check_binary_minimum(&k.pd, &k.ps, 0, set);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
  EXPECT_GT(changed, 100) << changed;
}

// ---- Plant rows of a binary paired -------------------------------------------

// Columns x1, x2, x3 and y (binaries); rows 0 and 1 the plant rows.
TEST(PlantRows, ExactRowDropsTheColumnsTheOtherHolds) {
  struct Case {
    const char *name;
    DenseRow p, q;
    int result;
    int changed_row;             // -1 none
    std::vector<double> coefs;   // that row afterwards (empty: deleted)
  };
  const Case cases[] = {
      {"the later exact row loses x1, x2", {{1, 1, 0, -2}, 'L', 0}, {{1, 1, 1, -3}, 'L', 0}, 1, 1,
       {0, 0, 1, -1}},
      {"mirrored as >= rows", {{-1, -1, 0, 2}, 'G', 0}, {{-1, -1, -1, 3}, 'G', 0}, 1, 1,
       {0, 0, -1, 1}},
      {"a row left without columns goes", {{1, 1, 1, -3}, 'L', 0}, {{1, 1, 0, -2}, 'L', 0}, 1, 1,
       {}},
      // x1 + x2 + x3 - 4y <= 0 is no plant row of the exact form (its
      // class is another): nothing to pair.
      {"an inexact row is not paired", {{1, 1, 0, -2}, 'L', 0}, {{1, 1, 1, -4}, 'L', 0}, 0, -1,
       {}},
      // x1 + x2 - 2 x3 <= 0 beside x1 + x2 + x3 - 3 y <= 0: big columns
      // differ, and lowering 3 to 2 would cut x = y = 1.
      {"different big columns", {{1, 1, -2, 0}, 'L', 0}, {{1, 1, 1, -3}, 'L', 0}, 0, -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A third row keeps y in more rows than its plant rows.
    auto d = make_dense_mip(4, 0, 1, {c.p, c.q, {{0, 0, 1, 1}, 'L', 1}});
    MipKernel k(d, std::vector<bool>(4, true));
    ASSERT_EQ(classify(k), 0);
    std::vector<char> seen(k.m, 0);
    const int big = c.name[0] == 'd' ? 2 : 3;
    EXPECT_EQ(pair_plant_rows(&k.pd, &k.ps, big, seen), c.result);
    if (c.changed_row >= 0) {
      if (c.coefs.empty()) {
        EXPECT_FALSE(k.row_on(c.changed_row));
      } else {
        std::vector<double> now(4, 0.0);
        for (auto [j, v] : live_row(k, c.changed_row)) now[j] = v;
        EXPECT_EQ(now, c.coefs);
        EXPECT_DOUBLE_EQ(k.rhs[c.changed_row], 0.0);
      }
    }
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    gubtest::expect_same_points(k, d);
  }
}

TEST(PlantRows, RandomPlantRowsKeepTheirPoints) {
  // Binaries x0..x4 and y = x5: two to four rows sum_S x - beta b <= 0 of
  // y (b = y, or x4 with y in S; beta the size of S, or one more; mirrored
  // at random), a packing row.
  std::mt19937 g(131);
  std::uniform_int_distribution<int> pick(0, 5);
  const int n = 6, y = 5;
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    for (int t = 0, nr = 2 + pick(g) % 3; t < nr; ++t) {
      // The big column is y, or x4 with y among the units.
      const int big = pick(g) < 4 ? y : 4;
      std::vector<double> r(n, 0.0);
      for (int j = 0; j < n; ++j)
        if (j != big && pick(g) < 3) r[j] = 1;
      r[0] = r[1] = 1;
      if (big != y) r[y] = 1;
      int size = 0;
      for (int j = 0; j < n; ++j) size += j != big && r[j] != 0.0;
      r[big] = -(size + (pick(g) == 0 ? 1 : 0));
      const bool mirror = pick(g) % 2;
      if (mirror)
        for (double &v : r) v = -v;
      rows.push_back({r, mirror ? 'G' : 'L', 0});
    }
    std::vector<double> pack(n, 0.0);
    for (int j = 0; j < n; ++j) pack[j] = pick(g) < 2 ? 1 : 0;
    pack[y] = 1;
    rows.push_back({pack, 'L', 1});
    auto d = make_dense_mip(n, 0, 1, rows);
    MipKernel k(d, std::vector<bool>(n, true));
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = pair_plant_rows(&k.pd, &k.ps, y, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    ASSERT_TRUE(gubtest::same_points(k, d)) << "trial " << trial;
  }
  EXPECT_GT(changed, 100) << changed;
}

// ---- Pair rows merged over a packing row --------------------------------------

// j integer in 0..10 and binaries y1..y3 with the pair rows j + c_k y_k <= d_k
// and the packing row over the y's given densely (rows 0..2 the pair rows).
MipKernel merge_model(const std::vector<double> &c, const std::vector<double> &d, DenseRow pack,
                      int spare) {
  std::vector<DenseRow> rows;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> r(4, 0.0);
    r[0] = 1, r[k + 1] = c[k];
    rows.push_back({r, 'L', d[k]});
  }
  rows.push_back(pack);
  auto dm = make_dense_mip(4, 0, 1, rows, {-1, 0.5, 0.25, 0.5});
  dm.ub[0] = 10;
  MipKernel k(dm, {true, true, true, true}, spare);
  EXPECT_EQ(classify(k), 0);
  return k;
}

TEST(TwoSetMerge, PairRowsOverAPackingRowBecomeOneRow) {
  using P = std::pair<int, double>;
  struct Case {
    const char *name;
    std::vector<double> c, d;
    std::vector<double> pack;  // the packing row, <= prhs
    double prhs;
    int spare;
    std::vector<bool> on;       // rows left
    std::vector<P> merged;      // row 0 after (when it was rewritten)
    double rhs;
    int status;
  } const cases[] = {
      // j <= 4 at y1 = 1, 5 at y2 = 1, 8 at y3 = 1, else 7: y3's pair row
      // says nothing beyond 7 and leaves with no term.
      {"three members", {4, 2, 1}, {8, 7, 9}, {0, 1, 1, 1}, 1, 8,
       {true, false, false, true}, {{0, 1}, {1, 3}, {2, 2}}, 7, 1},
      // Only y1 and y2 bind harder at 1 (y3's pair row binds at 0).
      {"a member of the other sign stays", {4, 2, -1}, {8, 7, 9}, {0, 1, 1, 1}, 1, 8,
       {true, false, true, true}, {{0, 1}, {1, 3}, {2, 2}}, 7, 1},
      // A complemented literal: y1 + (1 - y3) <= 1 holds y3's pair row
      // j - y3 <= 6 (j <= 6 at y3 = 0, 7 at y3 = 1) with its literal 1 - y3.
      {"complemented member", {4, 0.5, -1}, {8, 20, 6}, {0, 1, 0, -1}, 0, 8,
       {true, true, false, true}, {{0, 1}, {1, 3}, {3, -1}}, 6, 1},
      // (The cardinality step still lowers j's bound to 9: one of y2, y3 is 0.)
      {"one member of the right sign", {4, -2, -1}, {8, 7, 9}, {0, 1, 1, 1}, 1, 8,
       {true, true, true, true}, {}, 0, 1},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.name);
    MipKernel k = merge_model(t.c, t.d, {t.pack, 'L', t.prhs}, t.spare);
    const tarvo_test::DenseMip d = k.d;
    std::vector<two_set_entry> set;
    ASSERT_EQ(find_J2_set(&k.pd, 0, nullptr, &set, 1), 1);
    EXPECT_EQ(check_dn2_set(&k.pd, &k.ps, 0, set), t.status);
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i) EXPECT_EQ(k.row_on(i), t.on[i]) << "row " << i;
    if (!t.merged.empty()) {
      EXPECT_EQ(live_row(k, 0), t.merged);
      EXPECT_DOUBLE_EQ(k.rhs[0], t.rhs);
      EXPECT_EQ(k.rowtype[0], 1);
    }
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, tarvo_test::oracle_optimum(d, nullptr));
  }
}

TEST(TwoSetMerge, MergeShortOfRoomAsksForItAndThePassMakesIt) {
  MipKernel k = merge_model({4, 2, 1}, {8, 7, 9}, {{0, 1, 1, 1}, 'L', 1}, 0);
  std::vector<two_set_entry> set;
  ASSERT_EQ(find_J2_set(&k.pd, 0, nullptr, &set, 1), 1);
  EXPECT_EQ(check_dn2_set(&k.pd, &k.ps, 0, set), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(k.row_on(i));
  EXPECT_GT(k.pd.nroomreq, 0);
  // The pass inserts the room and scans again.
  MipKernel k2 = merge_model({4, 2, 1}, {8, 7, 9}, {{0, 1, 1, 1}, 'L', 1}, 0);
  EXPECT_EQ(check_for_doubleton_rows(&k2.pd, &k2.ps, 3070, 1), 1);
  expect_copies_agree(k2);
  EXPECT_FALSE(k2.row_on(1));
  using P = std::pair<int, double>;
  EXPECT_EQ(live_row(k2, 0), (std::vector<P>{{0, 1}, {1, 3}, {2, 2}}));
}

TEST(TwoSetMerge, RandomPackingRowsKeepTheOptimum) {
  // j integer in 0..6 and binaries y1..y4: pair rows dir j + c y_k <= b in
  // one direction and one or two packing rows over the y's (complemented
  // entries among them), in both senses of the set.
  std::mt19937 g(6714);
  std::uniform_int_distribution<int> c(-3, 3), b(0, 6), pick(0, 5);
  int merged = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const double dir = pick(g) % 2 ? 1 : -1;
    std::vector<DenseRow> rows;
    for (int k = 1; k <= 4; ++k) {
      std::vector<double> r(5, 0.0);
      r[0] = dir, r[k] = c(g) ? c(g) : 2;
      rows.push_back({r, 'L', static_cast<double>(dir > 0 ? b(g) : b(g) - 6)});
    }
    for (int t = 0, np = 1 + pick(g) % 2; t < np; ++t) {
      std::vector<double> u(5, 0.0);
      int neg = 0;
      for (int k = 1; k <= 4; ++k)
        if (pick(g) < 4) u[k] = pick(g) == 0 ? -1 : 1, neg += u[k] < 0;
      rows.push_back({u, pick(g) == 0 ? 'E' : 'L', static_cast<double>(1 - neg)});
    }
    std::vector<double> cost{pick(g) - 2.5, 0.5, -0.25, pick(g) - 2.0, 1};
    auto d = make_dense_mip(5, 0, 1, rows, cost);
    d.ub[0] = 6;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(5, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<two_set_entry> set;
    if (!find_J2_set(&k.pd, 0, nullptr, &set, static_cast<int>(dir))) continue;
    const int before = live_nnz(k);
    const int r = dir > 0 ? check_dn2_set(&k.pd, &k.ps, 0, set) : check_up2_set(&k.pd, &k.ps, 0, set);
    if (r < 0) {
      EXPECT_FALSE(opt.has_value());
      continue;
    }
    ASSERT_TRUE(r == 0 || r == 1) << r;
    merged += r && live_nnz(k) < before;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(merged, 30) << merged;
}

// ---- Variable lower bounds ------------------------------------------------------

// Column x (continuous, 0..100) and binaries y1..yk with the bound rows
// x - rho_k y_k >= 0 and one row over the y's.
MipKernel vlb_model(const std::vector<double> &rho, DenseRow ys) {
  const int k = static_cast<int>(rho.size()), n = k + 1;
  std::vector<DenseRow> rows;
  for (int t = 0; t < k; ++t) {
    std::vector<double> r(n, 0.0);
    r[0] = 1, r[t + 1] = -rho[t];
    rows.push_back({r, 'G', 0});
  }
  rows.push_back(ys);
  auto d = make_dense_mip(n, 0, 1, rows, std::vector<double>(n, 0.0));
  d.ub[0] = 100;
  std::vector<bool> ints(n, true);
  ints[0] = false;
  MipKernel m(d, ints);
  for (int t = 0; t < k; ++t) m.rowclass[t] = RCLS_VARBOUND;
  m.rowclass[k] = ys.sense == 'E' ? RCLS_SETPACK : RCLS_COVER;
  return m;
}

TEST(VarLowerBounds, PartitionRaisesTheBoundAndAggregatesTheRest) {
  MipKernel k = vlb_model({3, 5, 6}, {{0, 1, 1, 1}, 'E', 1});
  ASSERT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 1);
  EXPECT_EQ(k.lb[0], 3);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_FALSE(k.row_on(2));
  ASSERT_TRUE(k.row_on(1));
  // x >= 3 + 2 y2 + 3 y3 as -x + 2 y2 + 3 y3 <= -3.
  using P = std::pair<int, double>;
  EXPECT_EQ(live_row(k, 1), (std::vector<P>{{0, -1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(k.rowtype[1], 1);
  EXPECT_EQ(k.rhs[1], -3);
}

TEST(VarLowerBounds, TwoBoundsOfAPartitionLeaveOneRow) {
  MipKernel k = vlb_model({3, 5}, {{0, 1, 1}, 'E', 1});
  ASSERT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 1);
  EXPECT_EQ(k.lb[0], 3);
  EXPECT_FALSE(k.row_on(0));
  ASSERT_TRUE(k.row_on(1));
  using P = std::pair<int, double>;
  EXPECT_EQ(live_row(k, 1), (std::vector<P>{{0, 1}, {2, -5}}));
}

TEST(VarLowerBounds, CoverOfTwoRaisesTheBoundToTheSecondRatio) {
  MipKernel k = vlb_model({2, 4, 6}, {{0, 1, 1, 1}, 'G', 2});
  ASSERT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 1);
  EXPECT_EQ(k.lb[0], 4);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_FALSE(k.row_on(1));
  ASSERT_TRUE(k.row_on(2));
  // x >= 4 + 2 y3.
  using P = std::pair<int, double>;
  EXPECT_EQ(live_row(k, 2), (std::vector<P>{{0, 1}, {3, -2}}));
  EXPECT_EQ(k.rhs[2], 4);
}

// x >= 2 y1, x >= 4 y2, x >= 6 y3 and the row y1 + y2 + y3 + c z >= b with
// a further binary z: the y's at 1 number at least b - 1 when z works
// against them (c = 1), at least b when it does not (c = -1).
TEST(VarLowerBounds, RowWithAnotherColumnRaisesTheBoundByItsWorstCase) {
  struct Case {
    double c, b, lb;
    int dropped;  // bound rows implied by the new lower bound
  } const cases[] = {{-1, 2, 4, 2}, {1, 2, 2, 1}, {1, 3, 4, 2}, {1, 1, 0, 0}};
  for (const Case &t : cases) {
    SCOPED_TRACE(testing::Message() << t.c << " " << t.b);
    std::vector<DenseRow> rows;
    const double rho[3] = {2, 4, 6};
    for (int q = 0; q < 3; ++q) {
      std::vector<double> r(5, 0.0);
      r[0] = 1, r[q + 1] = -rho[q];
      rows.push_back({r, 'G', 0});
    }
    rows.push_back({{0, 1, 1, 1, t.c}, 'G', t.b});
    auto d = make_dense_mip(5, 0, 1, rows, {1, -1, -2, 1, 0.5});
    d.ub[0] = 12;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(5, true), 16);
    ASSERT_EQ(classify(k), 0);
    std::vector<char> seen(k.m, 0);
    const int r = check_sb_rows_invarknap(&k.pd, &k.ps, 0, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    if (t.dropped > 0) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(k.lb[0], t.lb);
      for (int q = 0; q < 3; ++q) EXPECT_EQ(k.row_on(q), q >= t.dropped) << q;
    }
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
}

TEST(VarLowerBounds, RandomRowsWithOtherColumnsKeepTheOptimum) {
  // x integer in 0..12, bounds x >= rho y or x >= rho (1 - y) on y1..y3 and
  // one unit row over the y's and one or two further binaries.
  std::mt19937 g(9151);
  std::uniform_int_distribution<int> rho(1, 5), w(-3, 3), pick(0, 5);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    for (int t = 1; t <= 3; ++t) {
      std::vector<double> r(6, 0.0);
      const double p = rho(g);
      const bool comp = pick(g) == 0;
      r[0] = 1, r[t] = comp ? p : -p;
      rows.push_back({r, 'G', comp ? p : 0});
    }
    std::vector<double> u(6, 0.0);
    for (int t = 1; t <= 5; ++t) u[t] = pick(g) % 2 ? 1 : -1;
    if (pick(g) < 2) u[5] = 0;
    const bool ge = pick(g) % 2;
    rows.push_back({u, ge ? 'G' : 'L', static_cast<double>(w(g))});
    std::vector<double> cost(6);
    cost[0] = 1 + pick(g);
    for (int t = 1; t < 6; ++t) cost[t] = w(g);
    auto d = make_dense_mip(6, 0, 1, rows, cost);
    d.ub[0] = 12;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(6, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_sb_rows_invarknap(&k.pd, &k.ps, 0, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r && k.lb[0] > 0;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 10) << changed;
}

TEST(VarLowerBounds, PackingRowWithAComplementedLiteralDropsTheImpliedBound) {
  // x >= 3 y1, x >= 5 y2 and y1 + (1 - y2) <= 1: y1 = 1 forces y2 = 1,
  // so x >= 5 covers x >= 3 y1.
  MipKernel k = vlb_model({3, 5}, {{0, 1, -1}, 'L', 0});
  k.rowclass[2] = RCLS_SETPACK;
  ASSERT_EQ(check_for_doubleton_rows(&k.pd, &k.ps, 3070, 0), 1);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_TRUE(k.row_on(1));
  // Without the complement (y1 + y2 <= 1) neither bound implies the
  // other; the up two-set of x merges them over the packing row instead:
  // x >= 3 y1 + 5 y2.
  MipKernel k2 = vlb_model({3, 5}, {{0, 1, 1}, 'L', 1});
  k2.rowclass[2] = RCLS_SETPACK;
  EXPECT_EQ(check_for_doubleton_rows(&k2.pd, &k2.ps, 3070, 0), 1);
  EXPECT_TRUE(k2.row_on(0));
  EXPECT_FALSE(k2.row_on(1));
  using P = std::pair<int, double>;
  EXPECT_EQ(live_row(k2, 0), (std::vector<P>{{0, -1}, {1, 3}, {2, 5}}));
  EXPECT_EQ(k2.rhs[0], 0);
}

// Column x (0..100) and binaries y_k of cost -1 whose only rows are the
// bounds x - rho_k y_k >= 0: every literal is free.
MipKernel free_vlb_model(const std::vector<double> &rho, int spare, bool integer) {
  const int k = static_cast<int>(rho.size()), n = k + 1;
  std::vector<DenseRow> rows;
  for (int t = 0; t < k; ++t) {
    std::vector<double> r(n, 0.0);
    r[0] = 1, r[t + 1] = -rho[t];
    rows.push_back({r, 'G', 0});
  }
  std::vector<double> cost(n, -1.0);
  cost[0] = 1;
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  d.ub[0] = 100;
  std::vector<bool> ints(n, true);
  ints[0] = integer;
  MipKernel m(d, ints, spare);
  for (int t = 0; t < k; ++t) m.rowclass[t] = RCLS_VARBOUND;
  return m;
}

TEST(VarLowerBounds, FreeLiteralsAreLinkedOrChained) {
  using P = std::pair<int, double>;
  // Ratios 1, 3, 4: x - y1 - 2 y2 - y3 >= 0 with y2 <= y1, y3 <= y2.
  MipKernel k = free_vlb_model({1, 3, 4}, 8, false);
  std::vector<char> seen(k.m, 0);
  ASSERT_EQ(check_sb_rows_invarknap(&k.pd, &k.ps, 0, seen), 1);
  expect_copies_agree(k);
  EXPECT_EQ(k.ps.nnzA, live_nnz(k));
  EXPECT_EQ(live_row(k, 0), (std::vector<P>{{0, -1}, {1, 1}, {2, 2}, {3, 1}}));
  EXPECT_EQ(live_row(k, 1), (std::vector<P>{{1, -1}, {2, 1}}));
  EXPECT_EQ(live_row(k, 2), (std::vector<P>{{2, -1}, {3, 1}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(k.rowtype[i], 1) << i;
  // Equal ratios: the second bound row reads y1 - y2 = 0.
  MipKernel k2 = free_vlb_model({2, 2}, 8, false);
  std::vector<char> seen2(k2.m, 0);
  ASSERT_EQ(check_sb_rows_invarknap(&k2.pd, &k2.ps, 0, seen2), 1);
  expect_copies_agree(k2);
  EXPECT_EQ(live_row(k2, 1), (std::vector<P>{{1, 1}, {2, -1}}));
  EXPECT_EQ(k2.rowtype[1], 0);
  // Without room in y1's column the link waits for it.
  MipKernel k3 = free_vlb_model({2, 2}, 0, false);
  std::vector<char> seen3(k3.m, 0);
  EXPECT_EQ(check_sb_rows_invarknap(&k3.pd, &k3.ps, 0, seen3), 0);
  EXPECT_EQ(k3.colroom[1], 1);
  EXPECT_EQ(live_row(k3, 1), (std::vector<P>{{0, 1}, {2, -2}}));
  // Ratios 2 and 2.000001: no rebuild.
  MipKernel k4 = free_vlb_model({2, 2.000001}, 8, false);
  std::vector<char> seen4(k4.m, 0);
  EXPECT_EQ(check_sb_rows_invarknap(&k4.pd, &k4.ps, 0, seen4), 0);
}

TEST(VarLowerBounds, RandomFreeLiteralsKeepTheOptimum) {
  // x integer in 0..12 (the rebuild does not read x's type) and binaries
  // y1..y3 with bounds x >= rho y or x >= rho (1 - y), random costs and
  // now and then a row over the y's.
  std::mt19937 g(6733);
  std::uniform_int_distribution<int> rho(1, 5), w(-3, 3), pick(0, 5);
  int changed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<DenseRow> rows;
    for (int t = 1; t <= 3; ++t) {
      std::vector<double> r(4, 0.0);
      const double p = rho(g);
      const bool comp = pick(g) == 0;
      r[0] = 1, r[t] = comp ? p : -p;
      rows.push_back({r, 'G', comp ? p : 0});
    }
    if (pick(g) < 2) {
      std::vector<double> r{0, 1, 1, 1};
      r[1 + pick(g) % 3] = 0;
      rows.push_back({r, pick(g) % 2 ? 'L' : 'G', 1});
    }
    std::vector<double> cost{static_cast<double>(1 + pick(g)), static_cast<double>(w(g)),
                             static_cast<double>(w(g)), static_cast<double>(w(g))};
    if (pick(g) == 0) cost[0] = -1;
    auto d = make_dense_mip(4, 0, 1, rows, cost);
    d.ub[0] = 12;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    MipKernel k(d, std::vector<bool>(4, true), 16);
    if (classify(k) != 0) continue;
    SCOPED_TRACE(trial);
    std::vector<char> seen(k.m, 0);
    const int r = check_sb_rows_invarknap(&k.pd, &k.ps, 0, seen);
    ASSERT_TRUE(r == 0 || r == 1) << r;
    changed += r;
    expect_copies_agree(k);
    EXPECT_EQ(k.ps.nnzA, live_nnz(k));
    for (int i = 0; i < k.m; ++i)
      if (k.row_on(i)) k.refresh(i);
    expect_replay(k, opt);
  }
  EXPECT_GT(changed, 40) << changed;
}

// ---- Random all-integer models against the oracle ---------------------------

// Small models of binaries and general integers with doubleton equalities
// a y + c z = r, all-integer equality rows and variable-bound rows z <= u y.
tarvo_test::DenseMip random_model(std::mt19937 &g) {
  std::uniform_int_distribution<int> coef(1, 4), pick(0, 5), gen(0, 2);
  const int n = 6;
  std::vector<DenseRow> rows;
  for (int t = 0; t < 3; ++t) {
    std::vector<double> r(n, 0.0);
    const int kind = gen(g);
    const int y = pick(g) % 3, z = 3 + pick(g) % 3;
    if (kind == 0) {
      r[y] = coef(g), r[z] = coef(g) * (pick(g) % 2 ? 1 : -1);
      rows.push_back({r, 'E', static_cast<double>(coef(g) + 2)});
    } else if (kind == 1) {
      for (int j = 0; j < n; ++j)
        if (pick(g) < 3) r[j] = coef(g) * (pick(g) % 3 ? 1 : -1);
      rows.push_back({r, 'E', static_cast<double>(coef(g) + pick(g))});
    } else {
      r[z] = 1, r[y] = -3;
      rows.push_back({r, 'L', 0});
    }
  }
  std::vector<double> all(n, 1.0);
  rows.push_back({all, 'G', 2});
  std::vector<double> cost(n);
  for (double &c : cost) c = coef(g) - 2.5;
  auto d = make_dense_mip(n, 0, 1, rows, cost);
  for (int j = 3; j < n; ++j) d.ub[j] = 4;
  return d;
}

TEST(DblPassesRandom, EachPassKeepsTheOptimum) {
  std::mt19937 g(67);
  int models = 0, changed[5] = {0, 0, 0, 0, 0};
  for (int trial = 0; trial < 600; ++trial) {
    const tarvo_test::DenseMip d = random_model(g);
    const std::optional<double> opt = tarvo_test::oracle_optimum(d, nullptr);
    ++models;
    for (int pass = 0; pass < 5; ++pass) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " pass " + std::to_string(pass));
      MipKernel k(d, std::vector<bool>(d.n, true));
      if (classify(k) != 0) {
        EXPECT_FALSE(opt.has_value()) << "classification refused a feasible model";
        break;
      }
      int r = 0;
      if (pass == 0) r = check_for_doubleton_rows(&k.pd, &k.ps, 3070, 1);
      if (pass == 1) r = check_int_eq_rows(&k.pd, &k.ps, 1);
      if (pass == 2) r = check_int_eq_rows(&k.pd, &k.ps, -1);
      if (pass == 3) r = check_for_doubleton_int_cols(&k.pd, &k.ps);
      if (pass == 4) r = cont_redu(&k.pd, &k.ps);
      if (r < 0) {
        EXPECT_FALSE(opt.has_value()) << "an infeasible verdict on a feasible model";
        continue;
      }
      ASSERT_TRUE(r >= 0 && r <= 2) << r;
      changed[pass] += r > 0;
      expect_copies_agree(k);
      for (int i = 0; i < k.m; ++i)
        if (k.row_on(i)) k.refresh(i);
      expect_replay(k, opt);
    }
  }
  EXPECT_GT(changed[0], 20);
  EXPECT_GT(changed[1], 20);
  EXPECT_GT(models, 0);
}

}  // namespace
