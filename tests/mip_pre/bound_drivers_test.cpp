// The full bound-tightening driver: which tighter bounds stay (integer
// ones, continuous ones in the named cases) and which go back, and the
// columns whose implied bounds meet.
#include <gtest/gtest.h>

#include "mip/presolve/mip_bound_drivers.h"
#include "common/mip_fixture.h"

namespace {

constexpr double kInf = 1e30;

struct BoundCase {
  const char *what;
  tarvo_test::DenseMip d;
  std::vector<bool> ints;
  int result;                 // of bound_tighing
  int flag;                   // bt_flag: a tighter bound was given back
  std::vector<double> lb, ub; // afterwards (removed columns: not checked)
  std::vector<bool> removed;
};

// The model with two free guard columns f1, f2 appended and the rows
// x + f1 + f2 = 0 (over every column x) and f1 - f2 = 0: they imply no
// bound, but every column sits in an equality without a slack, so the
// rounded sweep that the driver runs after the propagation finds no dual
// move and the keep rules alone decide the bounds.
tarvo_test::DenseMip model(int n, std::vector<tarvo_test::DenseRow> rows,
                           std::vector<double> lb, std::vector<double> ub) {
  for (auto &r : rows) r.coef.resize(n + 2, 0.0);
  std::vector<double> all(n + 2, 1.0), pair(n + 2, 0.0);
  pair[n] = 1, pair[n + 1] = -1;
  rows.push_back({all, 'E', 0});
  rows.push_back({pair, 'E', 0});
  tarvo_test::DenseMip d = tarvo_test::make_dense_mip(n + 2, 0, 1, rows);
  lb.insert(lb.end(), {-kInf, -kInf}), ub.insert(ub.end(), {kInf, kInf});
  d.lb = std::move(lb), d.ub = std::move(ub);
  return d;
}

// Expectations over the guard columns too (free and present).
BoundCase guarded(BoundCase c) {
  c.ints.insert(c.ints.end(), {false, false});
  c.removed.insert(c.removed.end(), {false, false});
  if (!c.lb.empty()) {
    c.lb.insert(c.lb.end(), {-kInf, -kInf});
    c.ub.insert(c.ub.end(), {kInf, kInf});
  }
  return c;
}

std::vector<BoundCase> cases() {
  std::vector<BoundCase> c;
  // x0 = x1 with x1 in [0, 7]: the free x0 gets its sign, not the bound 7.
  c.push_back({"free column gets its sign", model(2, {{{1, -1}, 'E', 0}}, {-kInf, 0}, {kInf, 7}),
               {false, false}, 1, 1, {0, 0}, {kInf, 7}, {false, false}});
  // x0 <= x1 + x2 <= 50: a huge upper bound becomes moderate, a moderate
  // one goes back.
  c.push_back({"huge bound made moderate",
               model(3, {{{1, -1, -1}, 'L', 0}}, {0, 0, 0}, {1e10, 25, 25}),
               {false, false, false}, 1, 0, {0, 0, 0}, {50, 25, 25}, {false, false, false}});
  c.push_back({"moderate bound given back",
               model(3, {{{1, -1, -1}, 'L', 0}}, {0, 0, 0}, {1e6, 25, 25}),
               {false, false, false}, 0, 1, {0, 0, 0}, {1e6, 25, 25}, {false, false, false}});
  // x0 + x1 = 4 and x0 - x1 = 4 pin x0 at 4 and x1 at 0.
  c.push_back({"implied bounds meet",
               model(2, {{{1, 1}, 'E', 4}, {{1, -1}, 'E', 4}}, {0, 0}, {10, 10}),
               {false, false}, 1, 0, {}, {}, {true, true}});
  // 3 x0 >= 2 and 2 x0 <= 3 over an integer: x0 = 1, removed.
  c.push_back({"integer bounds meet",
               model(2, {{{3, 1}, 'G', 2}, {{2, -1}, 'L', 3}}, {0, 0}, {10, 0.5}),
               {true, false}, 1, 0, {0, 0}, {0, 0.5}, {true, false}});
  // The continuous partner of a variable-bound row gets its bound back: x1 <= 4 y.
  c.push_back({"variable-bound partner gets its bound back",
               model(2, {{{-4, 1}, 'L', 0}}, {0, 0}, {1, 100}),
               {true, false}, 0, 1, {0, 0}, {1, 100}, {false, false}});
  return c;
}

TEST(BoundTightening, KeepsAndGivesBackByColumnKind) {
  for (const BoundCase &c0 : cases()) {
    const BoundCase c = guarded(c0);
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    std::vector<double> work;
    int flag = -1;
    EXPECT_EQ(bound_tighing(&k.pd, &k.ps, 0, work, &flag, nullptr), c.result);
    EXPECT_EQ(flag, c.flag);
    for (int j = 0; j < k.n; ++j) {
      EXPECT_EQ(!k.present(j), c.removed[j]) << "column " << j;
      if (c.removed[j] || c.lb.empty()) continue;
      EXPECT_NEAR(k.lb[j], c.lb[j], 1e-12 * std::max(1.0, std::fabs(c.lb[j]))) << "column " << j;
      EXPECT_NEAR(k.ub[j], c.ub[j], 1e-12 * std::max(1.0, std::fabs(c.ub[j]))) << "column " << j;
    }
    // The activity sums follow every bound that stayed or went back.
    for (int i = 0; i < k.m; ++i) {
      if (!k.row_on(i)) continue;
      const double minres = k.row_minres[i], maxres = k.row_maxres[i];
      const int nmin = k.row_nmin[i], nmax = k.row_nmax[i];
      k.refresh(i);
      EXPECT_NEAR(k.row_minres[i], minres, 1e-9) << "row " << i;
      EXPECT_NEAR(k.row_maxres[i], maxres, 1e-9) << "row " << i;
      EXPECT_EQ(k.row_nmin[i], nmin);
      EXPECT_EQ(k.row_nmax[i], nmax);
    }
  }
}

}  // namespace

namespace {

// A bound given back is marked for the next run, whose list pass works on
// it again inside the run: the second run settles to the same bounds and
// reports no change, so the sweeps that call it come to an end.
TEST(BoundTightening, GivenBackBoundsAreMarkedAndRunsSettle) {
  const auto d = model(3, {{{1, -1, -1}, 'L', 0}, {{-10, 1, 0}, 'L', 0}}, {0, 0, 0},
                       {1e6, 25, 25});
  MipKernel k(d, {false, false, false, false, false}, 16);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  std::vector<double> work;
  bt_state st;
  int flag = 0;
  bound_tighing(&k.pd, &k.ps, 0, work, &flag, &st);
  EXPECT_EQ(st.done, 1);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(st.newbnd[0], 1);
  EXPECT_EQ(k.ub[0], 1e6);
  const std::vector<double> lb = k.lb, ub = k.ub;
  EXPECT_EQ(bound_tighing(&k.pd, &k.ps, 1, work, &flag, &st), 0);
  EXPECT_EQ(k.lb, lb);
  EXPECT_EQ(k.ub, ub);
}

}  // namespace

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// A fixed-charge model whose scaled implied-integer column x3 gets the
// propagated upper bound -8e-16 instead of 0: kept as it stood, a later
// rounding read it as below 0 and the presolved optimum lost x3 = 0
// (-14.083 instead of -15.25). Kept bounds of such columns go out to the
// integer they stand next to.
TEST_F(PresolvedSolve, ImpliedIntegerBoundsKeptNearAnIntegerKeepTheOptimum) {
  Spec s;
  s.rows = {{0, 1, 0, 0, 0, 0, -3, 0, 0, 0, 0, 0},  {0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0},
            {0, 0, 0, 1, 0, 0, 0, -5, 0, 0, 0, 0},  {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0},
            {0, -1, -2, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, -3, 0, 0, -1, 0, 0, 0, 0, 0},
            {0, 0, 0, 0, 0, -10, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, -1, 0},
            {0, 0, 0, 1, 0, 0, 0, -5, 0, 0, 0, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0, 0, 0, 1}};
  s.sense = "LLLLEELELE";
  s.rhs = std::vector<double>(10, 0.0);
  s.lb = {-1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0};
  s.ub = {3, 3, 4, 5, 1, 1, 1, 1, 10, 2, 6, 5};
  s.cost = {-0.5, 1.5, 2, 2, 1.5, 3, 2, 1, -0.5, -0.5, -2.5, 0.5};
  s.types = "CICCCBBBCCCC";
  for (int level : {0, 2, 3070}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL,
                   ZQ_IPARAM_MIP_PRELEVEL_TREE})
      ZQsetModelIntParameter(model_, id, 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -15.25, 1e-6);
  }
}

// Propagation can approach a limit that rows set from one side: around
// x2 = x3 - x0, x2 = 2 x3 + x0, x3 = x4 the bound of x4 runs 2 + 2^-10,
// 2 + 2^-14, ... 2 + 2^-22; in the second model x0 = x2 with 3 x0 + x2 = 0
// leaves x0 >= -2.1e-7. Kept for the partner of a variable-bound row, such
// a bound let rows go as redundant within the tolerances, and the returned
// point broke a row by 2.4e-7 and 8.4e-7 (objectives off by 2e-6). Partner
// bounds are given back by the full tightening.
TEST_F(PresolvedSolve, BoundsCreepingToALimitAreNotKept) {
  Spec a;
  a.rows = {{0, 1, 0, 0, 0, -5, 0},  {0, 0, 1, 0, 0, -4, 0},  {0, 0, 0, 1, 0, -3, 0},
            {0, 0, 0, 0, 1, -1, 0},  {0, 0, 0, 1, -1, 0, 0},  {-1, 0, -1, 1, 0, 0, 0},
            {-1, 0, 1, -2, 0, 0, 0}, {0, 0, 0, 0, 1, -4, 0},  {1, 0, 0, 0, 0, -1, 0},
            {1, 0, 0, 0, -1, 3, 1}};
  a.sense = "LLLGEEELLE";
  a.rhs = std::vector<double>(10, 0.0);
  a.lb = {-1, 0, 0, -1, 0, 0, 0};
  a.ub = {1, 6, 4, 5, 4, 1, 8};
  a.cost = {2, -2, 1, 0.5, 3, -1, 3.5};
  a.types = "ICCCCBC";
  a.objsense = ZQ_MAX;
  Spec b;
  b.rows = {{1, 0, 0, 0, 0, -3, 0}, {0, 0, 1, 0, 0, 6, 0}, {3, 0, 1, 0, 0, 0, 0},
            {0, -1, 0, 0, 2, 0, 0}, {1, 0, -1, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0, -1},
            {0, -2, 0, 0, 0, -1, 0}};
  b.sense = "LLEEEEL";
  b.rhs = {0, 6, 0, 0, 0, 0, 1};
  b.lb = {-1, 0, -1, 0, 0, 0, 0};
  b.ub = {5, 6, 6, 6, 1, 1, 7};
  b.cost = {3.5, -1.5, 2, -2.5, 1, -1, 1.5};
  b.types = "CCCCBBC";
  const std::pair<const Spec *, double> models[] = {{&a, 7.0}, {&b, -9.0}};
  for (const auto &[s, opt] : models)
    for (int level : {0, 10, 3070}) {
      SCOPED_TRACE(level);
      fresh_model();
      ASSERT_EQ(load(*s), 0);
      for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                     ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
        ZQsetModelIntParameter(model_, id, 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), opt, 1e-9);
      EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
    }
}

// -x0 + 3 x4 = 1 with x0 in [0, 1] and x4 binary has no point: x0 would
// be -1 or 2. The implied-integer scan aligns x0 to the values 3 k - 1 and
// leaves it the bounds [2, -1]; the presolve says infeasible (it used to
// fix x0 at one end and answer "optimal" with x0 = -1).
TEST_F(PresolvedSolve, LatticeWithNoValueInTheBoxIsInfeasible) {
  Spec s;
  s.rows = {{-1, 0, 3}, {0, 1, 1}};
  s.sense = "EL";
  s.rhs = {1, 1};
  s.lb = {0, 0, 0};
  s.ub = {1, 4, 1};
  s.cost = {1.5, -2, 1};
  s.types = "CCB";
  for (int level : {0, 2, 3070}) expect_infeasible_at(s, level);
}

// The model of the two tests below (see the first one).
Spec given_back_model() {
  Spec s;
  s.rows = {{3, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, -1}};
  s.sense = "LGL";
  s.rhs = {4, 3, 1};
  s.lb = {0, 0, 0, 0};
  s.ub = {1, 1, 10, 10};
  s.cost = {1, 1, -1, -2};
  s.types = "BBCC";
  s.objsense = ZQ_MAX;
  return s;
}

// max x1 + x2 - z1 - 2 z2 with 3 x1 + 2 x2 <= 4 over binaries x and
// z1 + z2 >= 3, z1 - z2 <= 1 over z in [0, 10]: the rounded sweep moves
// both z's upper bounds to 3 (their costs push them down) and the keep
// rules give the bounds back. Counted as a change, every later run made
// the same move again, so the sweeps of the maximum-pass level (1024)
// never ended; the optimum is -3 at x = (0, 1) or (1, 0), z = (2, 1).
TEST_F(PresolvedSolve, GivenBackSweepMovesDoNotKeepTheSweepsGoing) {
  const Spec s = given_back_model();
  for (int level : {0, 3070, 4094}) expect_optimum_at(s, level, -3.0, 1e-9);
}

// Whether every "coe" row of the presolve table shows a model smaller than
// the row before it.
bool coe_rows_all_reduce(const std::string &log) {
  std::istringstream in(log);
  std::string line, prev;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string tag, sizes, v;
    if (!(f >> tag) || tag.size() < 3 || tag.size() > 4 || !std::isalpha(tag[0])) continue;
    while (f >> v) sizes += v + " ";
    if (sizes.empty() || !std::isdigit(sizes[0])) continue;
    if (tag == "coe" && sizes == prev) return false;
    prev = sizes;
  }
  return true;
}

// The same model at the usual levels: the moves the keep rules give back
// are no change, so the bound pass reports none, and every "coe" row shows
// a reduction (counted as a change, the pass reported the same moves in
// every sweep until the sweeps' fingerprint stopped them, in four "coe"
// rows per pass round that left the sizes as they were).
TEST_F(PresolvedSolve, GivenBackBoundMovesAreNoChange) {
  const Spec s = given_back_model();
  for (int level : {654, 3070}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -3.0, 1e-9);
    EXPECT_TRUE(coe_rows_all_reduce(log_)) << log_;
  }
}

}  // namespace
}  // namespace mippre_test

namespace mippre_test {
namespace {

// Finds of the random hunts that the bound stage got wrong.
TEST_F(PresolvedSolve, BoundStageKeepsTheOptimumOfHuntFinds) {
  struct Case {
    const char *what;
    Spec s;
    std::vector<int> levels;
    double optimum;
  };
  Spec a;
  a.rows = {{0, 1, -2, -4, 0, 0}, {-3, 0, 0, 3, 4, 1}, {0, 4, -1, 1, 0, 0}, {-2, 5, 1, 0, 0, 0}};
  a.sense = "GGLL";
  a.rhs = {-3, -5.5, 3, 4};
  a.lb = {0, 0, -1, 0, -2, 0};
  a.ub = {1, 1, 1, 1, -1, 2.5};
  a.cost = {5, 5, 0.5, 1.5, -5, -2};
  a.types = "BBIIIC";
  a.objsense = ZQ_MAX;
  const Case cases[] = {{"mixed box 10118/34661", a, {0, 136, 3070}, 12.5}};
  for (const Case &c : cases)
    for (int level : c.levels) {
      SCOPED_TRACE(testing::Message() << c.what << " level " << level);
      fresh_model();
      ASSERT_EQ(load(c.s), 0);
      for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                     ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
        ZQsetModelIntParameter(model_, id, 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), c.optimum, 1e-9);
      EXPECT_LE(violation(read_loaded(model_), mip_x()).rows_bounds, 1e-7);
    }
}

}  // namespace
}  // namespace mippre_test

namespace {

// In coefficient mode the driver reduces coefficients (and rewrites rows)
// after its propagation, in place of the rounded sweeps, and its answer
// counts that change: 4x + y <= 5 over a binary x and y in [0, 2] becomes
// x + y <= 2. Outside it the row stays as it is (the guard rows of model()
// keep the rounded sweep from moving the columns).
TEST(BoundTightening, CoefficientModeReducesCoefficients) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    const auto d = model(2, {{{4, 1}, 'L', 5}}, {0, 0}, {1, 2});
    MipKernel k(d, {true, false, false, false}, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    std::vector<double> work;
    int flag = -1;
    const int r = bound_tighing(&k.pd, &k.ps, 1, work, &flag, nullptr, mode);
    std::vector<double> row(4, 0.0);
    for (auto [j, v] : k.row(0))
      if (k.present(j)) row[j] = v;
    row.resize(2);
    if (mode) {
      EXPECT_GE(r, 1);
      EXPECT_EQ(row, (std::vector<double>{1, 1}));
      EXPECT_NEAR(k.rhs[0], 2.0, 1e-12);
    } else {
      EXPECT_EQ(row, (std::vector<double>{4, 1}));
      EXPECT_NEAR(k.rhs[0], 5.0, 1e-12);
    }
    EXPECT_EQ(k.lb[1], 0.0);
    EXPECT_EQ(k.ub[1], 2.0);
  }
}

}  // namespace
