// The bounding relaxation of quadratic models: it must never cut off a
// feasible point. Points of a nonconvex model (a '>=' row, an equality row,
// a '<=' row, products and squares of both signs) are sampled, extended to
// the auxiliary columns by their defining products, and checked against
// every relaxation row and against the relaxed objective, for a minimised
// and a maximised objective; the relaxation itself must be convex. The square of a single column gets its secant
// column and rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "global/qp/qp_relax.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct Env {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  Env() {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    m = ZQcreateModel(env, &rc);
  }
  ~Env() {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
};

// Row activities (objective as row -1) of model m at x, quadratic terms included.
std::vector<double> activities(const ZQmodel *m, const std::vector<double> &x) {
  std::vector<double> a(m->ncons + 1, 0.0);  // a[0] the objective
  for (int j = 0; j < m->nvars; ++j) {
    a[0] += m->cost[j] * x[j];
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      a[m->arow[p] + 1] += m->acoef[p] * x[j];
  }
  for (int b = 0; b < m->nqcrows; ++b)
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t) {
      const int i = m->qc_col1[t], j = m->qc_col2[t];
      const double q = m->qc_val[t] * x[i] * x[j];
      a[m->qc_row[b] + 1] += i == j ? 0.5 * q : q;
    }
  return a;
}

bool holds(char t, double a, double b) {
  const double tol = 1e-6 * (1 + std::fabs(b));
  return t == 'L' ? a <= b + tol : t == 'G' ? a >= b - tol : t == 'E' ? std::fabs(a - b) <= tol : true;
}

TEST(RelaxRows, NeverCutsOffAFeasiblePoint) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    Env e;
    // x, y in [-1, 2], z in [0, 3]
    const double c[3] = {1, -1, 0.5}, lb[3] = {-1, -1, 0}, ub[3] = {2, 2, 3};
    const double rhs[3] = {-1, 1, 3};
    const int beg[4] = {0, 2, 4, 6}, len[3] = {2, 2, 2}, rows[6] = {0, 2, 1, 2, 1, 2};
    const double vals[6] = {1, 1, 1, -1, 1, 1};
    ASSERT_EQ(0, ZQloadLPData(e.m, 3, 3, sense, 0, c, rhs, "GEL", 6, beg, len, vals, rows, lb, ub));
    // objective: x y - x^2 ; row 0 ('G'): x^2 - y^2 + x y ; row 1 ('E'): x y ;
    // row 2 ('L'): -x^2 + 2 y^2 + x z
    const int qr[9] = {-1, -1, 0, 0, 0, 1, 2, 2, 2}, q1[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0},
              q2[9] = {1, 0, 0, 1, 1, 1, 0, 1, 2};
    const double qv[9] = {1, -2, 2, -2, 1, 1, -2, 4, 1};
    ASSERT_EQ(0, ZQloadQCData(e.m, 9, qr, q1, q2, qv));
    dsave d;
    ASSERT_EQ(0, gopquad_relax_0(e.m, lb, ub, nullptr, &d));
    ASSERT_NE(nullptr, d.relaxation);
    const ZQmodel *R = d.relaxation;
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> U(0, 1);
    int tested = 0;
    for (int s = 0; s < 4000 && tested < 300; ++s) {
      std::vector<double> x = {-1 + 3 * U(gen), -1 + 3 * U(gen), 0};
      // the equality row y + z + x y = 1 fixes z
      x[2] = 1 - x[1] - x[0] * x[1];
      if (x[2] < 0 || x[2] > 3) continue;
      const auto a = activities(e.m, x);
      bool feasible = true;
      for (int r = 0; r < 3; ++r) feasible = feasible && holds(e.m->contype[r], a[r + 1], rhs[r]);
      if (!feasible) continue;
      ++tested;
      std::vector<double> X(R->nvars, 0.0);
      for (int j = 0; j < 3; ++j) X[j] = x[j];
      for (int k = 0; k < d.count; ++k) X[d.aux[k]] = x[d.col1[k]] * x[d.col2[k]];
      const auto ra = activities(R, X);
      for (int r = 0; r < R->ncons; ++r)
        ASSERT_TRUE(holds(R->contype[r], ra[r + 1], R->rhs[r]))
            << "row " << r << " " << R->contype[r] << " " << ra[r + 1] << " vs " << R->rhs[r];
      if (sense == 1) EXPECT_LE(ra[0], a[0] + 1e-6);
      else EXPECT_GE(ra[0], a[0] - 1e-6);
      for (int j = 0; j < R->nvars; ++j) {
        EXPECT_GE(X[j], R->lb[j] - 1e-9);
        EXPECT_LE(X[j], R->ub[j] + 1e-9);
      }
    }
    EXPECT_GT(tested, 50);
    // what the relaxation keeps quadratic is convex on the side each row and
    // the objective are bounded from
    EXPECT_NE(ZQERR_NOT_CONVEX, ZQcheckConvexity(d.relaxation));
    dsave_reset(&d, 0);
  }
}

TEST(RelaxRows, ConcaveSquareOfOneColumn) {
  // min -x^2, x in [-1, 2]: w in [0, 4] with cost -1, w - x <= 2 and x^2 <= w
  Env e;
  const double c[1] = {0}, lb[1] = {-1}, ub[1] = {2}, rhs[1] = {10};
  const int beg[2] = {0, 1}, len[1] = {1}, rows[1] = {0};
  const double vals[1] = {1};
  ASSERT_EQ(0, ZQloadLPData(e.m, 1, 1, 1, 0, c, rhs, "L", 1, beg, len, vals, rows, lb, ub));
  const int qr[1] = {-1}, q[1] = {0};
  const double qv[1] = {-2};
  ASSERT_EQ(0, ZQloadQCData(e.m, 1, qr, q, q, qv));
  dsave d;
  ASSERT_EQ(0, gopquad_relax_0(e.m, lb, ub, nullptr, &d));
  ASSERT_EQ(1, d.count);
  EXPECT_DOUBLE_EQ(2, d.weight[0]);
  const ZQmodel *R = d.relaxation;
  const int w = d.aux[0], s = d.first_row[0];
  EXPECT_LE(R->lb[w], 0.0);
  EXPECT_GE(R->ub[w], 4.0);
  EXPECT_DOUBLE_EQ(-1, R->cost[w]);
  EXPECT_EQ('L', R->contype[s]);
  EXPECT_DOUBLE_EQ(2, R->rhs[s]);
  EXPECT_EQ('L', R->contype[s + 1]);
  EXPECT_DOUBLE_EQ(0, R->rhs[s + 1]);
  dsave_reset(&d, 0);
}

}  // namespace
