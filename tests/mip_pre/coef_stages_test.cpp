// The coefficient stages of the MIP presolve: zero and negligible
// coefficients, right-hand sides rounded to their rows' divisor, coefficient
// reduction, the covering and packing rewrites of all-integer rows and the
// unit-column rewrite of equalities. Small working records show each rewrite;
// random all-integer models check every stage alone against the enumeration
// oracle (the reduced model keeps the optimum and its point maps back to a
// feasible one), and small mixed models check the whole presolve through
// ZQsolveMIP at its default level against level 0 and the brute force.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../common/mip_fixture.h"
#include "../common/mixed_box_model.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip_pre_fixture.h"

namespace {

using tarvo_test::DenseMip;

DenseMip dense(int n, const std::vector<std::vector<double>> &rows, const std::string &sense,
               const std::vector<double> &rhs, const std::vector<double> &lb,
               const std::vector<double> &ub) {
  DenseMip d;
  d.n = n, d.m = static_cast<int>(rows.size());
  for (const auto &r : rows) d.a.insert(d.a.end(), r.begin(), r.end());
  d.sense.assign(sense.begin(), sense.end());
  d.rhs = rhs, d.lb = lb, d.ub = ub, d.cost.assign(n, 0.0);
  return d;
}

// Row i of the working record as dense coefficients over the live columns.
std::vector<double> row_of(MipKernel &k, int i) {
  std::vector<double> r(k.n, 0.0);
  for (auto [j, v] : k.row(i))
    if (k.present(j)) r[j] = v;
  return r;
}

// Classes every row, as the pass loop does before the stages run.
void classify(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) {
    int inf = 0, fl = 0;
    k.rowclass[i] = static_cast<char>(mip_rowclass_irow(&k.pd, &k.par, &inf, &fl, i));
  }
}

void expect_row(MipKernel &k, int i, const std::vector<double> &coef, double rhs) {
  EXPECT_EQ(row_of(k, i), coef) << "row " << i;
  EXPECT_NEAR(k.rhs[i], rhs, 1e-12) << "row " << i;
}

// ---- Coefficient reduction ---------------------------------------------------

TEST(CoefReduction, RowsGetTheCoefficientTheirRoomAllows) {
  // 4x + y <= 5, x binary, y in [0, 2]: from x's upper bound, x + y <= 2.
  {
    MipKernel k(dense(2, {{4, 1}}, "L", {5}, {0, 0}, {1, 2}), {true, false});
    classify(k);
    EXPECT_EQ(try_coef_reduction(&k.pd, &k.ps, nullptr, nullptr), 1);
    expect_row(k, 0, {1, 1}, 2);
  }
  // 3x + y >= 2, x binary, y in [0, 1]: from x's lower bound, 2x + y >= 2.
  {
    MipKernel k(dense(2, {{3, 1}}, "G", {2}, {0, 0}, {1, 1}), {true, false});
    classify(k);
    EXPECT_EQ(try_coef_reduction(&k.pd, &k.ps, nullptr, nullptr), 1);
    expect_row(k, 0, {2, 1}, 2);
  }
  // A row with room for every value of x never binds on it: x leaves the
  // row (first raised to the room, then reduced to 0 from its upper bound).
  {
    MipKernel k(dense(2, {{1, 1}}, "L", {5}, {0, 0}, {1, 2}), {true, false});
    classify(k);
    EXPECT_EQ(try_coef_reduction(&k.pd, &k.ps, nullptr, nullptr), 2);
    expect_row(k, 0, {0, 1}, 2);
  }
}

TEST(CoefReduction, EqualityHoldsAColumnAtItsLowerBound) {
  // 5x + y = 3, x integer in [0, 4], y in [0, 4]: x = 1 already breaks it.
  MipKernel k(dense(2, {{5, 1}}, "E", {3}, {0, 0}, {4, 4}), {true, false});
  classify(k);
  std::vector<double> lbc(2, 0.0), ubc(2, 4.0);
  EXPECT_EQ(try_coef_reduction(&k.pd, &k.ps, lbc.data(), ubc.data()), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_EQ(ubc[0], 0.0);
  EXPECT_NEAR(k.rhs[0], 3.0, 1e-12);
}

// ---- Row tightening --------------------------------------------------------

TEST(RowTightening, AllIntegerRowsBecomeTheirSmallIntegerForms) {
  struct Case {
    const char *what;
    std::vector<double> row;
    char sense;
    double rhs;
    std::vector<double> want;
    double want_rhs;
  } cases[] = {
      {"covering", {3, 3, 3}, 'G', 5, {1, 1, 1}, 2},
      {"packing", {4, 4, 4}, 'L', 9, {1, 1, 1}, 2},
      {"packing with a heavy weight", {5, 2, 2}, 'L', 6, {3, 1, 1}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(dense(3, {c.row}, std::string(1, c.sense), {c.rhs}, {0, 0, 0}, {1, 1, 1}),
                {true, true, true});
    EXPECT_GE(zq_try_tight_row(&k.pd, &k.ps, 0, c.sense == 'L' ? 1 : -1), 1);
    expect_row(k, 0, c.want, c.want_rhs);
  }
}

TEST(RowTightening, HeavyPackingColumnIsFixedAndCoveringRowMetByAllGoes) {
  // 8 y1 + 2 y2 + 2 y3 <= 5: y1 = 1 breaks the row, so y1 is fixed at 0.
  {
    MipKernel k(dense(3, {{8, 2, 2}}, "L", {5}, {0, 0, 0}, {1, 1, 1}), {true, true, true});
    EXPECT_EQ(zq_try_tight_row(&k.pd, &k.ps, 0, 1), 2);
    EXPECT_FALSE(k.present(0));
    EXPECT_EQ(k.lb[0], 0.0);
  }
  // y1 + y2 + y3 >= 1e-9 is a covering row whose right-hand side every
  // point meets within the tolerance: the row goes.
  {
    MipKernel k(dense(3, {{1, 1, 1}}, "G", {1e-9}, {0, 0, 0}, {1, 1, 1}), {true, true, true});
    EXPECT_EQ(zq_try_tight_row(&k.pd, &k.ps, 0, 1), 1);
    EXPECT_FALSE(k.row_on(0));
  }
}

TEST(RowTightening, UnitColumnOfAnEqualityMovesByTheResidue) {
  // 2 x1 + 4 x2 + z = 5 over integers at lower bound 0: z is odd, z >= 1.
  MipKernel k(dense(3, {{2, 4, 1}}, "E", {5}, {0, 0, 0}, {3, 3, 5}), {true, true, true});
  EXPECT_EQ(zq_try_tight_row_eq(&k.pd, &k.ps, 0), 1);
  EXPECT_EQ(k.lb[2], 1.0);
  // An even right-hand side gives no residue.
  MipKernel e(dense(3, {{2, 4, 1}}, "E", {6}, {0, 0, 0}, {3, 3, 5}), {true, true, true});
  EXPECT_EQ(zq_try_tight_row_eq(&e.pd, &e.ps, 0), 0);
}

// ---- Right-hand sides ------------------------------------------------------

TEST(RhsTightening, RoundsFirstAndDividesOnTheNextCall) {
  MipKernel k(dense(2, {{2, 4}, {2, 4}}, "LG", {7, 7}, {0, 0}, {5, 5}), {true, true});
  std::vector<char> row_int;
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, &row_int, 1, 1), 1);
  expect_row(k, 0, {2, 4}, 6);
  expect_row(k, 1, {2, 4}, 8);
  EXPECT_EQ(row_int, (std::vector<char>{1, 1}));
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, 1), 1);
  expect_row(k, 0, {1, 2}, 3);
  expect_row(k, 1, {1, 2}, 4);
  // Without division all-integer rows keep their scale.
  MipKernel n(dense(2, {{2, 4}}, "L", {7}, {0, 0}, {5, 5}), {true, true});
  EXPECT_EQ(tighten_rhs(&n.pd, &n.ps, nullptr, 1, 0), 1);
  EXPECT_EQ(tighten_rhs(&n.pd, &n.ps, nullptr, 1, 0), 0);
  expect_row(n, 0, {2, 4}, 6);
}

TEST(RhsTightening, EqualityWithoutAMultipleIsInfeasible) {
  MipKernel k(dense(2, {{2, 4}}, "E", {7}, {0, 0}, {10, 10}), {true, true});
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, -1), PRESOLVE_PASS_INFEASIBLE);
}

TEST(RhsTightening, UnitColumnIsRescaledAndRecorded) {
  // 2x + 4y + z = 6, z integer in [0, 5]: z = 2 z' with z' in [0, 2], and
  // the row becomes x + 2y + z' = 3.
  DenseMip d = dense(3, {{2, 4, 1}}, "E", {6}, {0, 0, 0}, {5, 5, 5});
  d.cost = {1, 1, -1};
  MipKernel k(d, {true, true, true});
  const int before = k.stack()->inuse;
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, -1), 1);
  expect_row(k, 0, {1, 2, 1}, 3);
  EXPECT_EQ(k.ub[2], 2.0);
  EXPECT_GT(k.stack()->inuse, before);
  // The reduced optimum maps back to the loaded one.
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(RhsTightening, RescaledColumnKeepsTheMultiplesOfANegativeRange) {
  // -x1 + 2 x2 + 2 x3 = 4 with x1 in [-2, 1]: x1 = 2 x1' with x1' in
  // [-1, 0], so x1 = -2 stays (the rescaling once rounded -2 / 2 up to 0).
  DenseMip d = dense(3, {{-1, 2, 2}}, "E", {4}, {-2, 0, 0}, {1, 1, 1});
  d.cost = {1, 1, 0};
  MipKernel k(d, {true, true, true});
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, -1), 1);
  EXPECT_EQ(k.lb[0], -1.0);
  EXPECT_EQ(k.ub[0], 0.0);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(RhsTightening, FractionalRowIsDividedByItsRealDivisor) {
  MipKernel k(dense(2, {{0.5, 0.25}}, "L", {0.75}, {0, 0}, {5, 5}), {true, true});
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 0, 1), 1);
  expect_row(k, 0, {2, 1}, 3);
  MipKernel i(dense(2, {{0.5, 0.25}}, "L", {0.75}, {0, 0}, {5, 5}), {true, true});
  EXPECT_EQ(tighten_rhs(&i.pd, &i.ps, nullptr, 1, 1), 0);
}

// ---- Passes that keep what they read ---------------------------------------

// A random all-integer model of a few short rows over small boxes.
DenseMip random_int_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 5), box(1, 3), sense(0, 2), rhs(-2, 9);
  const int n = 5, m = 4;
  DenseMip d;
  d.n = n, d.m = m;
  d.a.assign(static_cast<size_t>(n) * m, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      if (rng() % 3 != 0) d.a[static_cast<size_t>(i) * n + j] = 2 * coef(rng);
  for (int i = 0; i < m; ++i) d.sense.push_back("LGE"[sense(rng)]), d.rhs.push_back(rhs(rng));
  d.lb.assign(n, 0.0), d.cost.assign(n, 0.0);
  for (int j = 0; j < n; ++j) d.ub.push_back(box(rng));
  return d;
}

// Two working records of one model get the same passes and edits; the
// second forgets what its passes kept before every pass. Both must end
// each pass alike: rows, right-hand sides, bounds, present columns and
// the conflict graph's edges.
template <class Pass, class Forget, class Edit>
void twin_passes(Pass pass, Forget forget, Edit edit) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const DenseMip d = random_int_model(rng);
    const std::vector<bool> ints(d.n, true);
    MipKernel a(d, ints), b(d, ints);
    a.pd.cg = cgraph_create(d.n, 64), b.pd.cg = cgraph_create(d.n, 64);
    for (int step = 0; step < 6; ++step) {
      forget(b);
      const int ra = pass(a), rb = pass(b);
      ASSERT_EQ(ra, rb) << "step " << step;
      if (presolve_stops(ra)) break;
      for (int i = 0; i < d.m; ++i) {
        ASSERT_EQ(a.row_on(i), b.row_on(i));
        if (!a.row_on(i)) continue;
        EXPECT_EQ(row_of(a, i), row_of(b, i)) << "row " << i << " step " << step;
        EXPECT_EQ(a.rhs[i], b.rhs[i]) << "row " << i << " step " << step;
      }
      for (int j = 0; j < d.n; ++j) {
        ASSERT_EQ(a.present(j), b.present(j)) << "column " << j;
        EXPECT_EQ(a.lb[j], b.lb[j]);
        EXPECT_EQ(a.ub[j], b.ub[j]);
      }
      EXPECT_EQ(cgraph_num_egdes(a.pd.cg), cgraph_num_egdes(b.pd.cg)) << "step " << step;
      const unsigned r = rng();
      edit(a, r), edit(b, r);
    }
    cgraph_destroy(&a.pd.cg), cgraph_destroy(&b.pd.cg);
  }
}

// One edit every other step: a present column's upper bound comes down by
// one (removing the column when it meets the lower), or a coefficient of
// a present column in a live row changes. Every third step the conflict
// graph loses its edges (a pass must ask for them again).
void edit_model(MipKernel &k, unsigned r) {
  if ((r >> 8) % 3 == 0)
    for (int j = 0; j < k.n; ++j) cgraph_delete_vertex(k.pd.cg, j, 1);
  if (r % 2) return;
  const int j = static_cast<int>((r >> 1) % k.n);
  if (!k.present(j)) return;
  if ((r >> 4) % 2 && k.ub[j] > k.lb[j]) {
    mipred::set_ub(&k.pd, j, k.ub[j] - 1);
    if (k.ub[j] == k.lb[j]) remove_fixe_int(&k.pd, k.stack(), j, &k.ps, 1, "test");
    return;
  }
  for (int i = 0; i < k.m; ++i)
    for (auto [c, v] : k.row(i))
      if (c == j && v != 0.0 && k.row_on(i)) {
        coef_stage_set(&k.pd, &k.ps, i, j, v + ((r >> 5) % 2 ? 2 : -1));
        return;
      }
}

TEST(RowTightening, RowsKeptFromAPassFollowTheModelsChanges) {
  twin_passes(
      [](MipKernel &k) {
        classify(k);
        return zq_rows_tighting(&k.pd, &k.ps);
      },
      [](MipKernel &k) { k.pd.tmemo = tight_memo{}; }, edit_model);
}

TEST(RhsTightening, KeptDivisorsFollowTheModelsChanges) {
  twin_passes([](MipKernel &k) { return tighten_rhs(&k.pd, &k.ps, nullptr, 1, -1); },
              [](MipKernel &k) { k.pd.gmemo = rowgcd_memo{}; }, edit_model);
  // A row whose divisor grows when a column leaves: 2x + 3y <= 7 keeps
  // its right-hand side until y is fixed and removed, then 2x <= 7 rounds
  // to 2x <= 6.
  MipKernel k(dense(2, {{2, 3}}, "L", {7}, {0, 0}, {5, 5}), {true, true});
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, 0), 0);
  mipred::set_ub(&k.pd, 1, 0);
  remove_fixe_int(&k.pd, k.stack(), 1, &k.ps, 1, "test");
  EXPECT_EQ(tighten_rhs(&k.pd, &k.ps, nullptr, 1, 0), 1);
  EXPECT_EQ(k.rhs[0], 6.0);
}

// ---- Zero coefficients -----------------------------------------------------

TEST(ZeroCoefficients, TinyCoefficientsLeaveAndNegligibleOnesKeepTheRowsPoints) {
  // 1e-11 leaves any non-free row, here one with a wide column.
  {
    MipKernel k(dense(2, {{1, 1e-11}}, "L", {5}, {0, 0}, {100, 1e6}), {true, false});
    EXPECT_EQ(check_for_zero_coefs(&k.pd, &k.ps), 2);
    expect_row(k, 0, {1, 0}, 5);
  }
  // 3e-10 on a column at lower bound 1 in a row with minimum slack 5 whose
  // ranges are all at most 10: it leaves, with its term at the lower bound
  // moved into the right-hand side.
  for (double range2 : {10.0, 11.0}) {
    SCOPED_TRACE(range2);
    MipKernel k(dense(3, {{1, 1, 3e-10}}, "L", {5 + 3e-10}, {0, 0, 1}, {0, range2, 2}),
                {false, false, false});
    k.rowclass[0] = RCLS_MIXED;
    const bool goes = range2 <= 10.0;
    EXPECT_EQ(check_for_zero_coefs(&k.pd, &k.ps), goes ? 2 : 0);
    EXPECT_EQ(row_of(k, 0)[2], goes ? 0.0 : 3e-10);
    EXPECT_NEAR(k.rhs[0], goes ? 5.0 : 5 + 3e-10, 1e-15);
    EXPECT_EQ(k.lb[2], 1.0);
  }
}

// ---- Random models against the oracle --------------------------------------

// A random all-integer model with small boxes, some fractional right-hand
// sides, coefficients with common divisors and (with tiny) the odd
// negligible entry.
DenseMip random_model(std::mt19937 &rng, bool tiny) {
  std::uniform_int_distribution<int> nd(3, 5), md(1, 3), coef(-6, 6), pick(0, 9), width(1, 3);
  DenseMip d;
  d.n = nd(rng), d.m = md(rng);
  for (int j = 0; j < d.n; ++j) {
    d.lb.push_back(pick(rng) < 3 ? -1 : 0);
    d.ub.push_back(d.lb.back() + (pick(rng) < 5 ? 1 : width(rng)));
    d.cost.push_back(coef(rng));
  }
  for (int i = 0; i < d.m; ++i) {
    const int scale = pick(rng) < 3 ? 2 : 1;
    double act_max = 0.0;
    for (int j = 0; j < d.n; ++j) {
      double v = pick(rng) < 7 ? scale * coef(rng) : 0.0;
      if (tiny && v == 0.0 && pick(rng) == 0) v = 1e-11;
      d.a.push_back(v);
      act_max += std::fabs(v) * std::max(std::fabs(d.lb[j]), std::fabs(d.ub[j]));
    }
    const int t = pick(rng);
    d.sense.push_back(t < 2 ? 'E' : t < 6 ? 'L' : 'G');
    double r = std::uniform_int_distribution<int>(-static_cast<int>(act_max / 2),
                                                  static_cast<int>(act_max / 2) + 1)(rng);
    if (pick(rng) < 3) r += 0.5;
    d.rhs.push_back(r);
  }
  d.objsense = pick(rng) < 5 ? 1 : -1;
  return d;
}

TEST(CoefStagesOracle, EveryStageAloneKeepsTheOptimum) {
  using stage = std::function<int(MipKernel &)>;
  const std::pair<const char *, stage> stages[] = {
      {"zero coefficients", [](MipKernel &k) { return check_for_zero_coefs(&k.pd, &k.ps); }},
      {"rhs", [](MipKernel &k) { return tighten_rhs(&k.pd, &k.ps, nullptr, 0, 1); }},
      {"coefficients",
       [](MipKernel &k) { return try_coef_reduction(&k.pd, &k.ps, nullptr, nullptr); }},
      {"rows", [](MipKernel &k) { return zq_rows_tighting(&k.pd, &k.ps); }},
  };
  std::mt19937 rng(66);
  int changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const DenseMip d = random_model(rng, true);
    const std::optional<double> opt = tarvo_test::oracle_optimum(d);
    for (const auto &[name, run] : stages) {
      SCOPED_TRACE(testing::Message() << name << ", trial " << trial);
      MipKernel k(d, std::vector<bool>(d.n, true));
      for (int i = 0; i < k.m; ++i) {
        int inf = 0, fl = 0;
        k.rowclass[i] = static_cast<char>(mip_rowclass_irow(&k.pd, &k.par, &inf, &fl, i));
      }
      const int r = run(k);
      ASSERT_TRUE(r >= -1 && r <= 2) << r;
      changed += r > 0;
      if (r == PRESOLVE_PASS_INFEASIBLE) {
        EXPECT_FALSE(opt.has_value());
        continue;
      }
      expect_replay(k, opt);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(changed, 100);  // the models exercise the stages
}

class CoefStagesSolve : public mippre_test::PresolvedSolve {};

TEST_F(CoefStagesSolve, VerdictsAgreeAtTheDefaultLevelAndWithoutPresolve) {
  using mippre_test::Spec;
  struct Case {
    const char *what;
    mippre_test::Spec s;
    bool feasible;
    double obj;
  };
  Spec infeasible{{{2, 4}}, "E", {7}, {0, 0}, {10, 10}, {0, 0}, "II"};
  Spec fixed{{{5, 1}}, "E", {3}, {0, 0}, {4, 4}, {0, 1}, "IC"};
  Spec unit{{{2, 4, 1}}, "E", {5}, {0, 0, 0}, {10, 10, 1e30}, {0, 0, 1}, "III"};
  Spec packing{{{4, 4, 4}}, "L", {9}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, "BBB", ZQ_MAX};
  Spec covering{{{3, 3, 3}}, "G", {5}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, "BBB"};
  const Case cases[] = {{"2x + 4y = 7", infeasible, false, 0}, {"5x + y = 3", fixed, true, 3},
                        {"2x1 + 4x2 + z = 5", unit, true, 1},  {"packing", packing, true, 2},
                        {"covering", covering, true, 2}};
  for (const Case &c : cases)
    for (int level : {3070, 0}) {
      SCOPED_TRACE(testing::Message() << c.what << ", level " << level);
      fresh_model();
      ASSERT_EQ(load(c.s), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      if (!c.feasible) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), c.obj, 1e-9);
      const mippre_test::Violation v = mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
      EXPECT_LE(v.rows_bounds, 1e-7);
      EXPECT_LE(v.integrality, 1e-6);
    }
  // 5x + y = 3 ends at x = 0, y = 3.
  fresh_model();
  ASSERT_EQ(load(fixed), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  const std::vector<double> x = mip_x();
  EXPECT_NEAR(x[0], 0.0, 1e-9);
  EXPECT_NEAR(x[1], 3.0, 1e-9);
}

// Small mixed models (general integers, binaries and continuous columns,
// rows with common divisors and fractional right-hand sides) solved with
// the presolve at its default level: the optimum is the brute force's and
// the point meets the loaded model.
TEST_F(CoefStagesSolve, RandomMixedModelsKeepTheirOptimum) {
  std::mt19937 rng(6601);
  for (int trial = 0; trial < 60; ++trial) {
    tarvo_test::BoxModel M;
    // No negligible entries: the brute force's LPs do not take them well.
    M.d = random_model(rng, false);
    for (int j = 0; j < M.d.n; ++j)
      M.types += j == M.d.n - 1 && trial % 2 ? 'C' : (M.d.lb[j] == 0 && M.d.ub[j] == 1 ? 'B' : 'I');
    SCOPED_TRACE(tarvo_test::describe(M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    fresh_model();
    mippre_test::Spec s;
    for (int i = 0; i < M.d.m; ++i)
      s.rows.emplace_back(M.d.a.begin() + i * M.d.n, M.d.a.begin() + (i + 1) * M.d.n);
    s.sense.assign(M.d.sense.begin(), M.d.sense.end());
    s.rhs = M.d.rhs, s.lb = M.d.lb, s.ub = M.d.ub, s.cost = M.d.cost, s.types = M.types;
    s.objsense = M.d.objsense;
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    if (!opt) {
      EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB)
          << "status " << status << " objective " << mip_obj();
      continue;
    }
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), *opt, 1e-6);
    const mippre_test::Violation v = mippre_test::violation(mippre_test::read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-6);
    EXPECT_LE(v.integrality, 1e-6);
    if (HasFailure()) return;
  }
}

}  // namespace
