// Column bound edits on a model whose work record is resident: edits the
// record can take are written into it (same record, bounds in its scaled
// space, basic values following the bounds) and the re-solve matches a cold
// solve of the edited model; edits it cannot take drop it, and the re-solve
// is still right.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

// small_lp with costs that keep it bounded: column 0 boxed [0, 4], column 1
// [0, inf), column 2 fixed at 1, column 3 upper-bounded only (stored
// negated), column 4 free.
Lp edit_lp() {
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  return lp;
}

struct Edit {
  int col;
  bool lower;
  double value;
  bool kept;  // the record takes it in place
};

class RecordBoundEdit : public SimplexTest {
 protected:
  void TearDown() override {
    if (cold_) ZQdeleteModel(&cold_);
    SimplexTest::TearDown();
  }
  // Solves without the LP presolve, which would keep no record of the
  // model's own.
  static int solve(ZQmodel *md, double *obj) {
    EXPECT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    int st = -1;
    EXPECT_EQ(ZQoptimize(md, 2, &st), 0);
    if (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) {
      EXPECT_EQ(ZQgetInfo(md, ZQ_DINFO_POBJ, obj), 0);
    }
    return st;
  }
  static int apply(ZQmodel *md, const Edit &e) {
    return e.lower ? ZQmodifyLowerBounds(md, 1, &e.col, &e.value)
                   : ZQmodifyUpperBounds(md, 1, &e.col, &e.value);
  }
  // A fresh model with the LP and every edit so far, solved cold.
  int cold_solve(const std::vector<Edit> &done, double *obj, const Lp &lp = edit_lp()) {
    if (cold_) ZQdeleteModel(&cold_);
    int rc = 0;
    cold_ = ZQcreateModel(env_, &rc);
    std::vector<int> len;
    for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
    EXPECT_EQ(ZQloadLPData(cold_, lp.m(), lp.n(), lp.objsense, lp.objconst, lp.c.data(),
                           lp.b.data(), lp.types.data(), lp.beg[lp.n()], lp.beg.data(), len.data(),
                           lp.vals.data(), lp.rows.data(), lp.lb.data(), lp.ub.data()),
              0);
    for (const Edit &e : done) EXPECT_EQ(apply(cold_, e), 0);
    return solve(cold_, obj);
  }
  ZQmodel *cold_ = nullptr;
};

// Record bounds (unscaled) agree with the model's for every column that is
// stored as loaded.
void expect_record_bounds(const ZQmodel *md, const glp *g) {
  for (int j = 0; j < md->nvars; ++j) {
    if (g->cflip[j]) continue;
    const double f = g->scale && g->cscal ? g->cscal[j] : 1.0;
    if (md->lb[j] > -1e30) {
      EXPECT_DOUBLE_EQ(g->clb[j] * f, md->lb[j]) << j;
    }
    if (md->ub[j] < 1e30) {
      EXPECT_DOUBLE_EQ(g->cub[j] * f, md->ub[j]) << j;
    }
    EXPECT_EQ(g->clb[j], g->clb0[j]) << j;
    EXPECT_EQ(g->cub[j], g->cub0[j]) << j;
  }
}

TEST_F(RecordBoundEdit, EditsTheRecordTakesKeepItAndResolvesMatchColdSolves) {
  ASSERT_EQ(load(edit_lp()), 0);
  double obj = 0, ref = 0;
  ASSERT_EQ(solve(model_, &obj), ZQ_STATUS_BASIC_OPTIMAL);
  // Tightening, loosening, fixing and unfixing boxed and one-sided columns,
  // then edits of kinds the record cannot take in place.
  const std::vector<Edit> edits = {
      {0, false, 2.5, true},  {1, true, 0.5, true},   {0, true, 1.0, true},
      {0, true, 2.5, true},   {0, true, 0.0, true},   {1, false, 1.5, false},
      {2, true, 0.0, true},   {3, false, 2.0, false}, {4, true, -3.0, false},
      {1, false, 1e30, false}, {0, true, -1e30, false},
  };
  std::vector<Edit> done;
  for (const Edit &e : edits) {
    SCOPED_TRACE(testing::Message() << "col " << e.col << (e.lower ? " lb " : " ub ") << e.value);
    glp *before = model_->glp_;
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(apply(model_, e), 0);
    done.push_back(e);
    if (e.kept) {
      EXPECT_EQ(model_->glp_, before);
      expect_record_bounds(model_, before);
    } else {
      EXPECT_EQ(model_->glp_, nullptr);
    }
    const int st = solve(model_, &obj);
    EXPECT_EQ(st, cold_solve(done, &ref));
    if (st == ZQ_STATUS_BASIC_OPTIMAL) {
      EXPECT_NEAR(obj, ref, 1e-8 * (1 + std::fabs(ref)));
    }
  }
}

// Basic values follow an edit before any re-solve: the record's point puts
// a nonbasic column on its new bound and keeps every row satisfied.
TEST_F(RecordBoundEdit, RecordPointFollowsTheNewBoundsAtOnce) {
  const Lp lp = edit_lp();
  ASSERT_EQ(load(lp), 0);
  double obj = 0;
  ASSERT_EQ(solve(model_, &obj), ZQ_STATUS_BASIC_OPTIMAL);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  int j = -1;
  for (int k = 0; k < g->n && j < 0; ++k)
    if (!g->cflip[k] && g->cbas[k] == -1 && model_->ub[k] < 1e30 && model_->ub[k] > model_->lb[k])
      j = k;
  if (j < 0) GTEST_SKIP() << "no boxed column at its lower bound in this optimum";
  const double v = 0.5 * (model_->lb[j] + model_->ub[j]);
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &v), 0);
  ASSERT_EQ(model_->glp_, g);
  const double *point = spx_record_point(g);
  std::vector<double> x(point, point + lp.n());
  EXPECT_NEAR(x[j], v, 1e-12);
  const std::vector<double> act = activities(lp, x);
  for (int i = 0; i < lp.m(); ++i) {
    const double slack = point[lp.n() + i];
    EXPECT_NEAR(act[i] + (lp.types[i] == 'G' ? -slack : slack), lp.b[i], 1e-9) << i;
  }
}

// The record's point after an edit is the one computed afresh from the new
// bounds, whether the edit moved a nonbasic column's value (the basic values
// move) or not (a basic column's bound, or the bound a nonbasic column does
// not sit at: only the infeasibility count may change).
TEST_F(RecordBoundEdit, PointAndInfeasibilityCountMatchARecomputeAfterEveryEdit) {
  const Lp lp = two_row_lp();
  ASSERT_EQ(load(lp), 0);
  double obj = 0;
  ASSERT_EQ(solve(model_, &obj), ZQ_STATUS_BASIC_OPTIMAL);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  const int N = g->n + g->m;
  struct Case {
    const char *what;
    int col;
    bool lower;
    double value;
  };
  std::vector<Case> cases;
  for (int j = 0; j < g->n; ++j) {
    if (g->cflip[j] || model_->lb[j] <= -1e30) continue;
    const double lo = model_->lb[j], up = model_->ub[j], x = model_->sol->x[j];
    if (g->cbas[j] >= 0) {
      // A basic column's lower bound above its value: infeasible, no move.
      cases.push_back({"basic lb above the value", j, true, x + 0.75});
      cases.push_back({"basic lb back", j, true, lo});
    } else if (g->cbas[j] == -1 && up < 1e30 && up > lo) {
      cases.push_back({"ub of a column at its lb", j, false, 0.5 * (lo + up)});
      cases.push_back({"lb of a column at it", j, true, 0.25 * (lo + up)});
      cases.push_back({"lb back", j, true, lo});
      cases.push_back({"ub back", j, false, up});
    }
  }
  ASSERT_EQ(cases.size(), 8u);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << ": col " << c.col << " = " << c.value);
    ASSERT_EQ(c.lower ? ZQmodifyLowerBounds(model_, 1, &c.col, &c.value)
                      : ZQmodifyUpperBounds(model_, 1, &c.col, &c.value),
              0);
    ASSERT_EQ(model_->glp_, g);
    const double *point = spx_record_point(g);
    const std::vector<double> x(point, point + N), xb(g->xbar, g->xbar + g->m);
    const int np = spx_record_npinf(g);
    zqi_calc_primal(g, g->x, 0, &g->npinf);
    EXPECT_EQ(np, g->npinf);
    for (int k = 0; k < N; ++k) EXPECT_NEAR(x[k], g->x[k], 1e-12 * (1 + std::fabs(g->x[k]))) << k;
    for (int i = 0; i < g->m; ++i)
      EXPECT_NEAR(xb[i], g->xbar[i], 1e-12 * (1 + std::fabs(g->xbar[i]))) << i;
  }
}

// The point read after several edits the record took with no re-solve in
// between (the bound a nonbasic column sits at, which moves the basic
// values, then bounds of basic columns, which do not) is the one of the new
// bounds: bit for bit what the record's factors give computed afresh, and
// up to rounding what a fresh model with those bounds gives once the same
// basis is loaded into its record (its scaling follows its own bounds).
TEST_F(RecordBoundEdit, PointReadAfterEditsIsTheOneAFreshModelGivesForTheBasis) {
  const Lp lp = two_row_lp();
  ASSERT_EQ(load(lp), 0);
  double obj = 0, ref = 0;
  ASSERT_EQ(solve(model_, &obj), ZQ_STATUS_BASIC_OPTIMAL);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  // The optimum: x0 = 1 and x1 = 3 basic, x2 at its lower bound 0.
  ASSERT_GE(g->cbas[0], 0);
  ASSERT_GE(g->cbas[1], 0);
  ASSERT_EQ(g->cbas[2], -1);
  const std::vector<Edit> edits = {
      {2, true, 1.0, true}, {0, true, 0.5, true}, {1, false, 2.5, true}};
  for (const Edit &e : edits) ASSERT_EQ(apply(model_, e), 0);
  ASSERT_EQ(model_->glp_, g);
  const int n = g->n, N = g->n + g->m;
  const double *point = spx_record_point(g);
  const std::vector<double> x(point, point + N);
  EXPECT_EQ(x[2], 1.0);
  EXPECT_NEAR(x[0], 2.0, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  std::vector<double> fresh(N);
  int np = -1;
  zqi_calc_primal(g, fresh.data(), 0, &np);
  EXPECT_EQ(np, spx_record_npinf(g));
  for (int k = 0; k < N; ++k)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x[k]), std::bit_cast<std::uint64_t>(fresh[k])) << k;

  std::vector<int> cb(lp.n()), rb(lp.m());
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(cold_solve(edits, &ref, lp), ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_NE(cold_->glp_, nullptr);
  cold_->SplexPam_->inMIP = 1;  // a search loads a basis into the record in place
  ASSERT_EQ(ZQloadBasis(cold_, cb.data(), rb.data()), 0);
  cold_->SplexPam_->inMIP = 0;
  glp *h = cold_->glp_;
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->n + h->m, N);
  const double *other = spx_record_point(h);
  for (int k = 0; k < N; ++k)
    EXPECT_NEAR(x[k], other[k], 1e-12 * (1 + std::fabs(other[k]))) << (k < n ? "column " : "row ")
                                                                      << (k < n ? k : k - n);
}

}  // namespace
}  // namespace spx_test
