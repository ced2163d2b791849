// The MIP presolve on models with quadratic, conic and evaluator-valued
// data: hand-built cone cases through ZQsolveMIP at the full level and off;
// the reduced model's share of quadratic terms that touch fixed columns;
// the quadratic transfer of a continuous column and its refusal; the
// scaling of large-cost continuous columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mip/presolve/mip_pre.h"
#include "model/model.h"
#include "model/side_records.h"
#include "nlp/nlp.h"
#include "mip_pre/mip_pre_fixture.h"
#include "presolve/poststack.h"
#include "tarvo/structured.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kOff = 0;

// ---- Cones through the solve -----------------------------------------------------

struct ConeCase {
  const char *name;
  Spec s;
  char type;
  double alpha;
  std::vector<int> members;
  bool feasible;
  std::vector<double> want;  // the point (feasible cases)
};

// (t; u, w) with u = 3 and w = 4 fixed and t fixed at 4.9 or 5; t fixed at
// 0 with u in [-2, 5] maximised; the power cone x0^0.5 x1^0.5 >= |x2| with
// x0 = 4, x1 = 1 and an integer x2 in [-10, 10] maximised. A free integer
// y in a row keeps every model a MIP with something to presolve.
std::vector<ConeCase> cone_cases() {
  Spec q;
  q.rows = {{0, 0, 0, 1}};
  q.sense = "L", q.rhs = {3};
  q.lb = {4.9, 3, 4, 0}, q.ub = {4.9, 3, 4, 5}, q.cost = {0, 0, 0, -1}, q.types = "CCCI";
  Spec q5 = q;
  q5.lb[0] = q5.ub[0] = 5;
  Spec z = q;
  z.lb = {0, -2, 1, 0}, z.ub = {0, 5, 1, 5}, z.cost = {0, -1, 0, -1};
  Spec p;
  p.rows = {{0, 0, 1, 1}};
  p.sense = "L", p.rhs = {7};
  p.lb = {4, 1, -10, 0}, p.ub = {4, 1, 10, 5}, p.cost = {0, 0, -1, -1}, p.types = "CCII";
  return {{"head 4.9 below the norm 5", q, 'Q', 0, {0, 1, 2}, false, {}},
          {"head 5 meets the norm", q5, 'Q', 0, {0, 1, 2}, true, {5, 3, 4, 3}},
          {"zero head zeroes the tail", z, 'Q', 0, {0, 1}, true, {0, 0, 1, 3}},
          {"power cone bounds the integer", p, 'P', 0.5, {0, 1, 2}, true, {4, 1, 2, 5}}};
}

class NonlinSolve : public PresolvedSolve {};

TEST_F(NonlinSolve, HandBuiltConeModelsAgreeOnAndOff) {
  for (const ConeCase &c : cone_cases()) {
    for (int level : {kFull, kOff}) {
      SCOPED_TRACE(testing::Message() << c.name << " level " << level);
      fresh_model();
      ASSERT_EQ(load(c.s), 0);
      const int beg[2] = {0, static_cast<int>(c.members.size())};
      const char types[2] = {c.type, 0};
      ASSERT_EQ(ZQloadConeData(model_, 1, types, &c.alpha, beg, c.members.data()), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0);
      if (!c.feasible) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      const std::vector<double> x = mip_x();
      for (size_t j = 0; j < c.want.size(); ++j) EXPECT_NEAR(x[j], c.want[j], 1e-5) << j;
      EXPECT_LE(violation(read_loaded(model_), x).rows_bounds, 1e-7);
    }
  }
}

// A small MIQP: min x0^2 + x1^2 + x0 x1 - 3 x0 - x1 + 2 x1 x2 + x2^2 over
// integers x0, x1 in [-3, 3] with x0 + x1 <= 2 and x0 - x1 >= -2, and x2
// fixed at 1 (its terms fold into x1's cost and the constant). Enumerated
// optimum against the solve at the full level and off. As loaded the
// quadratic form is indefinite (x2 free in it): the search without the
// presolve solves its nodes locally and calls its optimum a local one; the
// reduced model, x2 folded, is convex.
TEST_F(NonlinSolve, HandBuiltQuadraticModelAgreesOnAndOff) {
  auto f = [](double a, double b) { return a * a + b * b + a * b - 3 * a - b + 2 * b + 1; };
  double want = 1e30;
  for (int a = -3; a <= 3; ++a)
    for (int b = -3; b <= 3; ++b)
      if (a + b <= 2 && a - b >= -2) want = std::min(want, f(a, b));
  Spec s;
  s.rows = {{1, 1, 0}, {1, -1, 0}};
  s.sense = "LG", s.rhs = {2, -2};
  s.lb = {-3, -3, 1}, s.ub = {3, 3, 1}, s.cost = {-3, -1, 0}, s.types = "IIC";
  const int rows[] = {-1, -1, -1, -1, -1}, c1[] = {0, 1, 0, 1, 2}, c2[] = {0, 1, 1, 2, 2};
  const double v[] = {2, 2, 1, 2, 2};
  for (int level : {kFull, kOff}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQloadQCData(model_, 5, rows, c1, c2, v), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, level == kOff ? ZQ_STATUS_LOCAL_OPTIMAL : ZQ_STATUS_OPTIMAL);
    const std::vector<double> x = mip_x();
    EXPECT_NEAR(mip_obj(), want, 1e-6);
    EXPECT_NEAR(f(x[0], x[1]), want, 1e-6);
    EXPECT_LE(violation(read_loaded(model_), x).rows_bounds, 1e-7);
  }
}

// ---- The reduced model through mip_pre ---------------------------------------------

class NonlinPre : public PresolvedSolve {
 protected:
  void TearDown() override {
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    PresolvedSolve::TearDown();
  }
  int presolve() {
    if (!model_->mipsol) ZQmipallocateSolution(model_);
    const mip_pre_opts o{kFull, 0, 1, -1.0};
    return mip_pre(model_, &st_, &o, &red_, &outcome_);
  }
  // Reduced column of loaded column j, -1 when removed.
  int reduced_col(int j) const {
    for (int k = 0; k < red_->nvars; ++k)
      if (st_.colmap[k] == j) return k;
    return -1;
  }
  struct Term {
    int row, c1, c2;
    double v;
  };
  std::vector<Term> terms() const {
    const int n = red_->nqc_nnz;
    std::vector<int> r(n + 1), a(n + 1), b(n + 1);
    std::vector<double> v(n + 1);
    EXPECT_EQ(ZQgetQCData(red_, r.data(), a.data(), b.data(), v.data()), 0);
    std::vector<Term> out;
    for (int k = 0; k < n; ++k) out.push_back({r[k], a[k], b[k], v[k]});
    return out;
  }
  double term(int row, int c1, int c2) const {
    for (const Term &t : terms())
      if (t.row == row && ((t.c1 == c1 && t.c2 == c2) || (t.c1 == c2 && t.c2 == c1))) return t.v;
    return 0.0;
  }
  std::vector<double> replay(const std::vector<double> &xr) {
    std::vector<double> x(model_->nvars + 1, 0.0);
    int status = 0;
    mip_undo_pre_stack(&st_, nullptr, x.data(), xr.data(), &status);
    EXPECT_EQ(status, 0);
    return x;
  }
  int qc(const std::vector<int> &rows, const std::vector<int> &c1, const std::vector<int> &c2,
         const std::vector<double> &v) {
    return ZQloadQCData(model_, static_cast<int>(v.size()), rows.data(), c1.data(), c2.data(),
                        v.data());
  }

  poststack st_{};
  ZQmodel *red_ = nullptr;
  int outcome_ = -9;
};

// x0 fixed at 2 (q = 3): the objective term 3 x0 x1 adds 6 to x1's cost,
// the row term 3 x0 x1 of row 0 adds 6 to x1's entry 1 there, the diagonal
// 5/2 x0^2 adds 10 to the constant; the term x1 x2 is kept.
TEST_F(NonlinPre, TermsOnAFixedColumnBecomeCostsEntriesAndConstants) {
  Spec s;
  s.rows = {{1, 1, 1, 0}, {0, 1, -1, 1}};
  s.sense = "LG", s.rhs = {20, -4};
  s.lb = {2, 0, 0, 0}, s.ub = {2, 6, 6, 6}, s.cost = {1, 1, 2, 0}, s.types = "CIIC";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(qc({-1, -1, -1, 0}, {0, 0, 1, 0}, {1, 0, 2, 1}, {3, 5, 1, 3}), 0);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_EQ(reduced_col(0), -1);
  const int k1 = reduced_col(1), k2 = reduced_col(2);
  ASSERT_GE(k1, 0);
  ASSERT_GE(k2, 0);
  EXPECT_NEAR(red_->cost[k1], 1 + 3 * 2, 1e-12);
  EXPECT_NEAR(red_->objconst, 2 * 1 + 0.5 * 5 * 4, 1e-12);
  EXPECT_NEAR(term(-1, k1, k2), 1, 1e-12);
  EXPECT_EQ(terms().size(), 1u) << "the row term is linear now";
  // Row 0 becomes (1 + 6) x1 + x2 <= 20 - 2.
  double a = 0;
  for (int p = red_->acol_beg[k1]; p < red_->acol_beg[k1] + red_->acol_len[k1]; ++p)
    if (red_->arow[p] == 0) a = red_->acoef[p];
  EXPECT_NEAR(a, 7, 1e-12);
  EXPECT_NEAR(red_->rhs[0], 18, 1e-12);
}

// Columns x, y, z, w: min 2 x y + w with x continuous in [-100, 100] and
// only in the equality row F; y, z integers in [0, 10] also in the row
// y + z + w <= 15. With F: x - y + z = 4 the transfer eliminates x: y gets
// the cost 8 and the terms (y, y) 4 and (y, z) -2, and the replay gives x
// = 4 + y - z. With F: x + y + z = 4 the new diagonal term would be
// concave in a minimisation: refused, x and its term stay.
TEST_F(NonlinPre, QuadraticTransferEliminatesTheColumnOrIsRefused) {
  for (double ay : {-1.0, 1.0}) {
    SCOPED_TRACE(ay);
    fresh_model();
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    st_ = poststack{};
    Spec s;
    s.rows = {{1, ay, 1, 0}, {0, 1, 1, 1}};
    s.sense = "EL", s.rhs = {4, 15};
    s.lb = {-100, 0, 0, 0}, s.ub = {100, 10, 10, 3}, s.cost = {0, 0, 0, 1}, s.types = "CIIC";
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(qc({-1}, {0}, {1}, {2}), 0);
    ASSERT_EQ(presolve(), 0);
    ASSERT_EQ(outcome_, MIPPRE_REDUCED);
    const int ky = reduced_col(1), kz = reduced_col(2);
    ASSERT_GE(ky, 0);
    ASSERT_GE(kz, 0);
    if (ay > 0) {
      const int kx = reduced_col(0);
      ASSERT_GE(kx, 0) << "refused: x stays";
      EXPECT_NEAR(term(-1, kx, ky), 2, 1e-12);
      continue;
    }
    EXPECT_EQ(reduced_col(0), -1);
    EXPECT_NEAR(red_->cost[ky], 8, 1e-12);
    EXPECT_NEAR(term(-1, ky, ky), 4, 1e-12);
    EXPECT_NEAR(term(-1, ky, kz), -2, 1e-12);
    EXPECT_EQ(terms().size(), 2u);
    std::vector<double> xr(red_->nvars, 0.0);
    xr[ky] = 3, xr[kz] = 5;
    EXPECT_NEAR(replay(xr)[0], 4 + 3 - 5, 1e-12);
  }
}

// Continuous x0 (cost -c0) and x1 (cost -1) bounded by knapsack rows over
// integers, beside an integer fixed at 1: cost 1e9 is scaled by 100 (not
// above 1e9), so the reduced column has cost 1e7 and entry 0.01; 2e7 is
// not 1e8 times the smallest cost and nothing is scaled.
TEST_F(NonlinPre, LargeCostContinuousColumnsAreScaled) {
  struct Row {
    double c0, factor;
  };
  for (const Row &r : {Row{1e9, 100}, Row{2e7, 1}}) {
    SCOPED_TRACE(r.c0);
    fresh_model();
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    st_ = poststack{};
    Spec s;
    s.rows = {{-1, 0, 3, 2, 5, 1}, {0, -1, 4, 6, 1, 0}, {0, 0, 7, 5, 3, 0}, {1, 1, 0, 0, 0, 0}};
    s.sense = "GGLL", s.rhs = {0.5, 0.25, 11.5, 15};
    s.lb = {0, 0, 0, 0, 0, 1}, s.ub = {10, 10, 3, 3, 3, 1};
    s.cost = {-r.c0, -1, 0, 0, 0, 0}, s.types = "CCIIII";
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(presolve(), 0);
    ASSERT_EQ(outcome_, MIPPRE_REDUCED);
    const int k0 = reduced_col(0);
    ASSERT_GE(k0, 0);
    EXPECT_NEAR(red_->cost[k0], -r.c0 / r.factor, 1e-6);
    EXPECT_NEAR(std::fabs(red_->acoef[red_->acol_beg[k0]]), 1 / r.factor, 1e-12);
    // One loaded unit of x0 is `factor` reduced units.
    std::vector<double> xr(red_->nvars, 0.0);
    const double at0 = replay(xr)[0];
    xr[k0] = r.factor;
    EXPECT_NEAR(std::fabs(replay(xr)[0] - at0), 1, 1e-12);
  }
}

// Semidefinite block over x0, x1, x2 with x1 fixed at 0.5; x3 integer in
// rows with x0 and x2. The block keeps all its columns: x1 comes back as a
// fixed column of no cost and every block entry names a reduced column.
TEST_F(NonlinPre, BlockColumnsComeBackAndTheBlockIsRenumbered) {
  Spec s;
  s.rows = {{1, 0, 1, 1}, {1, 0, -1, 2}};
  s.sense = "LG", s.rhs = {6, 1};
  s.lb = {0, 0.5, 0, 0}, s.ub = {4, 0.5, 4, 3}, s.cost = {1, 3, 1, -1}, s.types = "CCCI";
  ASSERT_EQ(load(s), 0);
  const int dims[] = {2}, beg[] = {0, 3}, rows[] = {0, 1, 1}, cols[] = {0, 0, 1};
  const int vars[] = {0, 1, 2};
  ASSERT_EQ(ZQloadPOSDData(model_, 1, dims, beg, rows, cols, vars), 0);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  const int k1 = reduced_col(1);
  ASSERT_GE(k1, 0) << "the fixed block column is kept";
  EXPECT_EQ(red_->lb[k1], 0.5);
  EXPECT_EQ(red_->ub[k1], 0.5);
  EXPECT_EQ(red_->cost[k1], 0.0);
  EXPECT_NEAR(red_->objconst, 1.5, 1e-12) << "its cost went into the constant";
  ASSERT_EQ(red_->nPOSD, 1);
  const ZQposd_block &b = red_->posd_blocks[0];
  for (int e = 0; e < b.ntri; ++e) {
    if (b.var[e] >= 0) {
      EXPECT_EQ(st_.colmap[b.var[e]], model_->posd_blocks[0].var[e]) << e;
    }
  }
}

// Perspective-cut triples: one over kept columns is carried, renumbered;
// one naming the fixed column is not.
TEST_F(NonlinPre, PerspectiveTriplesOverKeptColumnsAreCarried) {
  Spec s;
  s.rows = {{-1, 0, 3, 2, 5, 1}, {0, -1, 4, 6, 1, 0}, {0, 0, 7, 5, 3, 0}, {1, 1, 0, 0, 0, 0}};
  s.sense = "GGLL", s.rhs = {0.5, 0.25, 11.5, 15};
  s.lb = {0, 0, 0, 0, 0, 1}, s.ub = {10, 10, 3, 3, 3, 1};
  s.cost = {-5, -1, 0, 0, 0, 0}, s.types = "CCIIII";
  ASSERT_EQ(load(s), 0);
  auto *d = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
  d->count = d->capacity = 2;
  d->value = static_cast<double *>(std::calloc(2, sizeof(double)));
  d->x = static_cast<int *>(std::calloc(2, sizeof(int)));
  d->t = static_cast<int *>(std::calloc(2, sizeof(int)));
  d->z = static_cast<int *>(std::calloc(2, sizeof(int)));
  d->x[0] = 0, d->t[0] = 1, d->z[0] = 2, d->value[0] = 7;
  d->x[1] = 0, d->t[1] = 5, d->z[1] = 2, d->value[1] = 8;
  model_->persp_data = d;
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_EQ(reduced_col(5), -1);
  ASSERT_NE(red_->persp_data, nullptr);
  ASSERT_EQ(red_->persp_data->count, 1);
  EXPECT_EQ(red_->persp_data->x[0], reduced_col(0));
  EXPECT_EQ(red_->persp_data->t[0], reduced_col(1));
  EXPECT_EQ(red_->persp_data->z[0], reduced_col(2));
  EXPECT_EQ(red_->persp_data->value[0], 7);
}

// A cone the checks settle (every member fixed, the cone met) is not
// loaded; a cone with free members is, over its kept members.
TEST_F(NonlinPre, SettledConesStayOutOfTheReducedModel) {
  Spec s;
  s.rows = {{0, 0, 0, 1, 1, 0}, {0, 0, 0, 1, -1, 1}};
  s.sense = "LG", s.rhs = {5, -2};
  s.lb = {5, 3, 4, 0, 0, 0}, s.ub = {5, 3, 4, 9, 9, 3};
  s.cost = {0, 0, 0, 1, 0, -1}, s.types = "CCCCCI";
  ASSERT_EQ(load(s), 0);
  const char types[] = "QQ";
  const double alpha[] = {0, 0};
  const int beg[] = {0, 3, 5}, cols[] = {0, 1, 2, 3, 4};
  ASSERT_EQ(ZQloadConeData(model_, 2, types, alpha, beg, cols), 0);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_EQ(red_->ncones, 1);
  char type = 0;
  int nnz = 0, got[4] = {0};
  ASSERT_EQ(ZQgetConeDatai(red_, 0, &type, nullptr, &nnz, got), 0);
  EXPECT_EQ(type, 'Q');
  ASSERT_EQ(nnz, 2);
  EXPECT_EQ(st_.colmap[got[0]], 3);
  EXPECT_EQ(st_.colmap[got[1]], 4);
}

// ---- Evaluator-valued models ------------------------------------------------------

// The host's evaluator of a small model, whole rows and objective:
//   objective  x0^2 + exp(x1) + x3
//   row 0      x0^2 + x1            (nonlinear in x0)
// It records every point it sees and can be told to fail.
struct HostEval {
  int calls = 0, row0_calls = 0;
  bool fail_objective = false;
  double fixed3 = 2;           // x3's value in every mapped point
  bool saw_unmapped = false;   // a point whose x3 was not fixed3
  bool row0_x2 = false;        // row 0 is x0^2 + x1 + x2
};

int host_fde(ZQmodel *, void *ud, int base, int row, int mode, double *x, int, int *, int,
             double *value, double *partials, int *nfail) {
  HostEval *h = static_cast<HostEval *>(ud);
  row -= base;  // rows come in the caller's index base; base - 1 is the objective
  ++h->calls;
  if (std::fabs(x[3] - h->fixed3) > 1e-9) h->saw_unmapped = true;
  if (row == 0) ++h->row0_calls;
  if (row < 0 && h->fail_objective) {
    if (nfail) ++*nfail;
    return 1;
  }
  const double f = row < 0 ? x[0] * x[0] + std::exp(x[1]) + x[3]
                           : x[0] * x[0] + x[1] + (h->row0_x2 ? x[2] : 0.0);
  if ((mode == 1 || mode == 3) && value) *value = f;
  if ((mode == 2 || mode == 3) && partials) {
    partials[0] = 2 * x[0];
    partials[1] = row < 0 ? std::exp(x[1]) : 1.0;
    partials[2] = 0.0;
    partials[3] = row < 0 ? 1.0 : 0.0;
  }
  return 0;
}

// The same evaluator failing on row 0.
int failing_row_fde(ZQmodel *m, void *ud, int base, int row, int mode, double *x, int np,
                    int *cols, int ncols, double *value, double *partials, int *nfail) {
  if (row - base == 0) {
    ++static_cast<HostEval *>(ud)->row0_calls;
    if (nfail) ++*nfail;
    return 1;
  }
  return host_fde(m, ud, base, row, mode, x, np, cols, ncols, value, partials, nfail);
}

// Columns x0 integer in [-3, 3], x1 in [-2, 2], x2 integer in [0, 4], x3
// fixed at 2 (cost 1); row 0: x0^2 + x1 <= 6 (nonlinear), row 1: x0 + x1 +
// x3 >= 3.5, row 2: x1 + x2 <= 5. Optimum x0 = 1, x1 = 0.5: 1 + e^0.5 + 2.
class NonlinEval : public NonlinPre {
 protected:
  void load_minlp(double x0_lo, double x0_hi, double x1_lo, double x1_hi) {
    Spec s;
    s.rows = {{0, 1, 0, 0}, {1, 1, 0, 1}, {0, 1, 1, 0}};
    s.sense = "LGL", s.rhs = {6, 3.5, 5};
    s.lb = {x0_lo, x1_lo, 0, 2}, s.ub = {x0_hi, x1_hi, 4, 2}, s.cost = {0, 0, 0, 1};
    s.types = "ICIC";
    ASSERT_EQ(load(s), 0);
    const int beg[] = {0, 1, 1, 1, 1}, cnt[] = {1, 0, 0, 0}, rows[] = {0};
    const int objcols[] = {0, 1};
    ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, rows, 2, objcols, nullptr), 0);
    ASSERT_EQ(ZQsetFDECallback(model_, &host_fde, &eval_), 0);
  }
  HostEval eval_;
};

// The reduced model values its points through the loaded evaluator at the
// mapped point: at the image of (1, 0.5, x2, 2) its objective and row 0
// are the loaded ones, and the evaluator only ever sees loaded points
// (x3 at its fixed value).
TEST_F(NonlinEval, ReducedModelValuesPointsThroughMappedPoints) {
  load_minlp(-3, 3, -2, 2);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  const int k0 = reduced_col(0), k1 = reduced_col(1), k2 = reduced_col(2);
  ASSERT_GE(k0, 0);
  ASSERT_GE(k1, 0);
  std::vector<double> xr(red_->nvars, 0.0);
  xr[k0] = 1, xr[k1] = 0.5;
  if (k2 >= 0) xr[k2] = 1;
  const std::vector<double> x = replay(xr);
  int errs = 0;
  EXPECT_NEAR(ZQcalObjective(red_, xr.data(), &errs), 1 + std::exp(0.5) + 2, 1e-12);
  std::vector<double> sr(red_->ncons + 1), sl(model_->ncons + 1);
  ZQcalSlacks(red_, xr.data(), sr.data(), &errs, 0, 0);
  ZQcalSlacks(model_, x.data(), sl.data(), &errs, 0, 0);
  EXPECT_NEAR(sr[0], sl[0], 1e-12) << "row 0: 6 - (1 + 0.5)";
  EXPECT_NEAR(sl[0], 4.5, 1e-12);
  EXPECT_GT(eval_.calls, 0);
  EXPECT_FALSE(eval_.saw_unmapped);
}

// Through the search, presolve on and off: the same optimum, x0 = 1 and
// x1 = 0.5, the node relaxations solved by the local nonlinear solver on the
// node's bounds. Its optima are local ones: the status says so unless the
// host declares the model convex.
TEST_F(NonlinEval, SearchSolvesTheModelOnAndOff) {
  for (bool convex : {false, true}) {
    for (int level : {kFull, kOff}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " convex " << convex);
      fresh_model();
      eval_ = HostEval{};
      load_minlp(-3, 3, -2, 2);
      if (convex) {
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEX, 1), 0);
      }
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
      int status = -1;
      ASSERT_EQ(solve(level, &status), 0) << log_;
      EXPECT_EQ(status, convex ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_LOCAL_OPTIMAL);
      EXPECT_EQ(log_.find("Local optimum found") != std::string::npos, !convex);
      const std::vector<double> x = mip_x();
      EXPECT_NEAR(x[0], 1, 1e-6);
      EXPECT_NEAR(x[1], 0.5, 1e-5);
      EXPECT_NEAR(x[3], 2, 1e-9);
      EXPECT_NEAR(mip_obj(), 1 + std::exp(0.5) + 2, 1e-6);
      EXPECT_FALSE(eval_.saw_unmapped);
    }
  }
}

// Quadratic data beside the evaluator's terms: the quadratic routes value a
// model from its quadratic blocks alone, so the search is refused with a
// clear line instead of closing at a point that ignores the evaluator's row
// and objective terms (it reported 8.146 as optimal for a model whose
// optimum is 1 + e^0.5 + 2).
TEST_F(NonlinEval, QuadraticTermsBesideTheEvaluatorAreRefused) {
  for (int level : {kFull, kOff}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    fresh_model();
    eval_ = HostEval{};
    load_minlp(-3, 3, -2, 2);
    const int rows[] = {-1}, c1[] = {2}, c2[] = {2};
    const double v[] = {2};
    ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, v), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
    int status = -1;
    const int rc = solve(level, &status);
    EXPECT_NE(rc, 0);
    EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NE(log_.find("Quadratic data beside evaluator-valued rows"), std::string::npos) << log_;
  }
}

// Evaluator of a model whose nonlinear row holds a linear column tied to
// another: row 0 is x0^2 + x1 + x4, row 1 is x4 - x1 = 0.5 (x4 free), the
// objective x0^2 + exp(x1) + x3 as above.
int tied_fde(ZQmodel *, void *, int base, int row, int mode, double *x, int, int *, int,
             double *value, double *partials, int *) {
  row -= base;
  const double f = row < 0 ? x[0] * x[0] + std::exp(x[1]) + x[3] : x[0] * x[0] + x[1] + x[4];
  if ((mode == 1 || mode == 3) && value) *value = f;
  if ((mode == 2 || mode == 3) && partials) {
    partials[0] = 2 * x[0];
    partials[1] = row < 0 ? std::exp(x[1]) : 1.0;
    partials[2] = 0.0;
    partials[3] = row < 0 ? 1.0 : 0.0;
    partials[4] = row < 0 ? 0.0 : 1.0;
  }
  return 0;
}

// The reduced model's relayed partials match finite differences of its
// relayed values, whatever the presolve did with the tied column.
TEST_F(NonlinEval, RelayedPartialsMatchTheRelayedValues) {
  Spec s;
  s.rows = {{0, 1, 0, 0, 1}, {0, -1, 0, 0, 1}, {1, 1, 0, 1, 0}};
  s.sense = "LEG", s.rhs = {6, 0.5, 3.5};
  s.lb = {-3, -2, 0, 2, -1e30}, s.ub = {3, 2, 4, 2, 1e30}, s.cost = {0, 0, 0, 1, 0};
  s.types = "ICICC";
  ASSERT_EQ(load(s), 0);
  const int beg[] = {0, 1, 1, 1, 1, 1}, cnt[] = {1, 0, 0, 0, 0}, rows[] = {0};
  const int objcols[] = {0, 1};
  ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, rows, 2, objcols, nullptr), 0);
  ASSERT_EQ(ZQsetFDECallback(model_, &tied_fde, nullptr), 0);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  ASSERT_NE(red_->cb_fde, nullptr);
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(red_->cb_fde);
  const int n = red_->nvars;
  std::vector<int> cols(n);
  for (int k = 0; k < n; ++k) cols[k] = k;
  std::vector<double> x(n, 0.5), d(n, 0.0);
  ZQallocateSolution(red_);
  for (int r = -1; r < red_->ncons; ++r) {
    SCOPED_TRACE(r);
    if (r >= 0 && (!red_->nlp_rowcnt || red_->nlp_rowcnt[r] < 1)) continue;
    double f0 = 0;
    int err = 0;
    ASSERT_EQ(fde(red_, red_->cb_fde_data, 0, r, 3, x.data(), 1, cols.data(), n, &f0, d.data(),
                  &err), 0);
    for (int k = 0; k < n; ++k) {
      std::vector<double> y = x;
      y[k] += 1e-6;
      double f1 = 0;
      ASSERT_EQ(fde(red_, red_->cb_fde_data, 0, r, 1, y.data(), 1, nullptr, 0, &f1, nullptr,
                    &err), 0);
      EXPECT_NEAR(d[k], (f1 - f0) / 1e-6, 1e-4) << "column " << k << " (loaded "
                                                 << st_.colmap[k] << ")";
    }
  }
}

// x0 and x1 fixed at 1 and 0.5: the objective's value at the fixed point
// (less the linear costs already in the constant) goes into the constant,
// the reduced model has no nonlinear objective, and row 0 is linear now.
TEST_F(NonlinEval, FixedNonlinearPartsBecomeConstantsAndLinearRows) {
  load_minlp(1, 1, 0.5, 0.5);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7), 0);
  ASSERT_EQ(presolve(), 0);
  if (outcome_ == MIPPRE_DECIDED) {
    EXPECT_NEAR(st_.obj_const, 1 + std::exp(0.5) + 2, 1e-9);
  } else {
    ASSERT_EQ(outcome_, MIPPRE_REDUCED);
    EXPECT_NEAR(red_->objconst, 1 + std::exp(0.5) + 2, 1e-9);
    EXPECT_EQ(red_->nnlp_obj_nnz, 0);
    EXPECT_EQ(red_->nnlp_nnz, 0);
  }
  EXPECT_EQ(eval_.row0_calls, 1) << "row 0 is evaluated once, at the fixed point";
}

// Only x0 fixed (at 1): row 0 (x0^2 + x1 + x2 <= 6) is evaluated once at
// the fixed point and becomes x1 + x2 <= 6 - 1, which the linear passes
// then use; the objective stays
// nonlinear in x1. The loaded coefficient 4 at the nonlinear place (a
// linearisation the host stored) is no linear term and does not move the
// side. A failing evaluator leaves the row nonlinear, never infeasible.
TEST_F(NonlinEval, RowWithItsNonlinearColumnFixedBecomesLinear) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    fresh_model();
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    st_ = poststack{};
    eval_ = HostEval{};
    eval_.row0_x2 = true;
    Spec s;
    s.rows = {{4, 1, 1, 0}, {1, 1, 0, 1}, {0, 1, -1, 0}};
    s.sense = "LGL", s.rhs = {6, 3.5, 5.5};
    s.lb = {1, -2, 0, 2}, s.ub = {1, 2, 4, 2}, s.cost = {0, 0, -1, 1}, s.types = "ICIC";
    ASSERT_EQ(load(s), 0);
    const int beg[] = {0, 1, 1, 1, 1}, cnt[] = {1, 0, 0, 0}, rows[] = {0};
    const int objcols[] = {0, 1};
    ASSERT_EQ(ZQloadNLPData(model_, beg, cnt, nullptr, rows, 2, objcols, nullptr), 0);
    ASSERT_EQ(ZQsetFDECallback(model_, fail ? &failing_row_fde : &host_fde, &eval_), 0);
    ASSERT_EQ(presolve(), 0);
    // The failed row keeps its nonlinear mark but no nonlinear column: the
    // presolve is dropped and the model solved as loaded.
    ASSERT_EQ(outcome_, fail ? MIPPRE_RAN : MIPPRE_REDUCED);
    if (!fail) {
      // Linear, the row is x1 + x2 <= 5; x2 goes to its upper bound 4 and
      // the row leaves x1 <= 1.
      EXPECT_EQ(red_->nnlp_nnz, 0);
      const int k1 = reduced_col(1);
      ASSERT_GE(k1, 0);
      EXPECT_NEAR(red_->ub[k1], 1, 1e-9);
      EXPECT_EQ(eval_.row0_calls, 1);
      EXPECT_EQ(red_->nnlp_obj_nnz, 1);
    }
  }
}

// A failed evaluation of the fixed objective drops the presolve: the model
// is solved as loaded, never reported unbounded.
TEST_F(NonlinEval, FailedObjectiveAtTheFixedPointDropsThePresolve) {
  load_minlp(1, 1, 0.5, 0.5);
  eval_.fail_objective = true;
  ASSERT_EQ(presolve(), 0);
  EXPECT_EQ(outcome_, MIPPRE_RAN);
  EXPECT_EQ(red_, nullptr);
}

// With x0 free the nonlinear row and objective stay; at MIP print level 7
// the log names what the reduced model holds.
TEST_F(NonlinEval, ReducedModelCarriesTheNonlinearStructure) {
  load_minlp(-3, 3, -2, 2);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7), 0);
  ASSERT_EQ(presolve(), 0);
  ASSERT_EQ(outcome_, MIPPRE_REDUCED);
  EXPECT_EQ(red_->nnlp_obj_nnz, 2);
  EXPECT_GT(red_->nnlp_nnz, 0);
  EXPECT_NE(log_.find("\nLoaded NLP data (nlp_cons:1, nlp_vars:2)"), std::string::npos) << log_;
  // Row 0 keeps its side as loaded: the evaluator values it whole.
  EXPECT_NEAR(red_->rhs[0], 6, 1e-12);
}

}  // namespace
}  // namespace mippre_test
