// The quadratic path of the global entry past its convex attempt: convex
// integer QPs (class 22), nonconvex QPs given as quadratic data or as
// instruction lists of products and powers (quadratic box search), the
// fallback to the linearizable path with ZQ_IPARAM_GOP_QUAD_METHOD 0 (which
// never nests and answers 2029 when the model stays nonlinear), and the
// union of conic programs a sign split produces.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "global/entry/entry.h"
#include "global/qp/qp.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class EntryQuadraticTest : public ListsTest {
 protected:
  // Linear data of n columns and the given rows, then the quadratic terms.
  void load_qp(int sense, std::vector<double> cost, std::vector<std::vector<double>> rows,
               const char *types, std::vector<double> rhs, std::vector<double> lb,
               std::vector<double> ub, std::vector<int> qrow, std::vector<int> q1,
               std::vector<int> q2, std::vector<double> qv, const char *vartypes = nullptr) {
    const int n = static_cast<int>(cost.size()), m = static_cast<int>(rows.size());
    std::vector<int> beg, len, idx;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg.push_back(static_cast<int>(idx.size()));
      for (int i = 0; i < m; ++i)
        if (rows[i][j] != 0) idx.push_back(i), val.push_back(rows[i][j]);
      len.push_back(static_cast<int>(idx.size()) - beg.back());
    }
    beg.push_back(static_cast<int>(idx.size()));
    ASSERT_EQ(ZQloadLPData(model_, m, n, sense, 0, cost.data(), rhs.data(), types,
                           static_cast<int>(idx.size()), beg.data(), len.data(), val.data(),
                           idx.data(), lb.data(), ub.data()),
              0);
    if (vartypes) {
      ASSERT_EQ(ZQloadVarType(model_, vartypes), 0);
    }
    ASSERT_EQ(ZQloadQCData(model_, static_cast<int>(qv.size()), qrow.data(), q1.data(), q2.data(),
                           qv.data()),
              0);
  }
  // min 2x + 4y - x^2 - y^2 over [0, 3]^2 as quadratic data: -3 at (3, 0)
  // (a local solve from the centre ends at a corner of value 0 or 3).
  void load_concave() {
    load_qp(ZQ_MIN, {2, 4}, {{1, 1}}, "L", {10}, {0, 0}, {3, 3}, {-1, -1}, {0, 1}, {0, 1},
            {-2, -2});
  }
};

TEST_F(EntryQuadraticTest, ConvexIntegerQuadraticProgramIsClass22) {
  // min x^2 + y^2, x + y >= 1.5, x integer: 1.25 at (1, 0.5) or (0, ...): x = 1, y = 0.5.
  load_qp(ZQ_MIN, {0, 0}, {{1, 1}}, "G", {1.5}, {-10, -10}, {10, 10}, {-1, -1}, {0, 1}, {0, 1},
          {2, 2}, "IC");
  int st = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 1.25, 1e-6);
  EXPECT_EQ(model_->model_type_override, 22);
}

TEST_F(EntryQuadraticTest, NonconvexQuadraticProgramIsSolvedByTheQuadraticBoxSearch) {
  load_concave();
  // A separable objective does not suit the box search by the method check:
  // the path declines and leaves the model to the general search.
  int st = -1;
  EXPECT_EQ(ZQsolveGOP_QP(model_, &st, nullptr, 0), kGopPathNotApplicable);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
  ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, -3.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 3.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 0.0, 1e-6);
  EXPECT_LE(model_->gopsol->gop_bestbound, -3.0 + 1e-6);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_NEAR(model_->sol->x[0], 3.0, 1e-6);
}

TEST_F(EntryQuadraticTest, ObjectiveConstantIsCarriedThroughTheBoxSearch) {
  // min -(x - 1)^2 - (y - 2)^2 over [0, 3]^2: -8 at (3, 0); the constant -5
  // of the expanded form must not mislead the search (0 at (1, 2) and -5 at
  // the origin are not optimal).
  load_concave();
  ZQmodifyObjConstant(model_, -5);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, -8.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_bestbound, -8.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 3.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 0.0, 1e-6);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_NEAR(model_->sol->pobj, -8.0, 1e-6);
}

TEST_F(EntryQuadraticTest, LimitThatStopsTheBoxSearchIsPassedOnWithItsIncumbent) {
  // A solution limit of 1 stops the box search at its first point: the
  // path answers the limit (not success) and the point found is the model's,
  // with a bound that never passes the optimum -3.
  load_concave();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_SOLLIM, 1), 0);
  int st = -1;
  EXPECT_EQ(ZQsolveGOP(model_, &st), ZQERR_SOL_LIMIT);
  EXPECT_EQ(st, ZQ_STATUS_FEASIBLE);
  int gst = -1;
  double obj = 0, bound = 0;
  ZQgetInfo(model_, ZQ_IINFO_GOP_STATUS, &gst);
  ZQgetInfo(model_, ZQ_DINFO_GOP_OBJ, &obj);
  ZQgetInfo(model_, ZQ_DINFO_GOP_BESTBOUND, &bound);
  EXPECT_EQ(gst, st);
  EXPECT_GE(obj, -3.0 - 1e-6);
  EXPECT_LE(obj, 3.0 + 1e-6);  // a corner or better
  EXPECT_LE(bound, -3.0 + 1e-6);
  std::vector<double> x(2, -1);
  ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
  double at = 0;
  ASSERT_EQ(ZQcalcObjFunc(model_, x.data(), &at), 0);
  EXPECT_NEAR(at, obj, 1e-6);
}

TEST_F(EntryQuadraticTest, InstructionListOfProductsGoesThroughItsQuadraticCopy) {
  // The same concave objective written as code: 2x + 4y - x*x - y^2.
  Lists l;
  l.nvars = 2;
  l.objective().c(2).x(0).op(EP_MULTIPLY).c(4).x(1).op(EP_MULTIPLY).op(EP_PLUS)
      .x(0).x(0).op(EP_MULTIPLY).op(EP_MINUS).x(1).c(2).op(EP_POWER).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {3, 3};
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
  int st = -1;
  const int rc = ZQsolveGOP_QP(model_, &st, nullptr, 0);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_EQ(model_->gopsol->GOPstatus, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(model_->gopsol->gop_obj, -3.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 3.0, 1e-6);
}

TEST_F(EntryQuadraticTest, QuadMethodZeroFallsBackToTheLinearizablePathOnce) {
  // Continuous products stay quadratic after the linearization: 2029, and
  // the linearization switch is back at -1 afterwards.
  load_concave();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 0), 0);
  int st = -1;
  EXPECT_EQ(ZQsolveGOP_QP(model_, &st, nullptr, 0), kGopPathNotApplicable);
  EXPECT_EQ(model_->GOPPam_->gop_linearz, -1);
}

TEST_F(EntryQuadraticTest, QuadMethodZeroLinearizesABinaryProduct) {
  // min -x*y - y, x binary, y in [0, 2], x + y <= 2.5: -4 at (1, 2)... with
  // the row, y <= 1.5 when x = 1: -3 at (1, 1.5); x = 0 gives -2.
  load_qp(ZQ_MIN, {0, -1}, {{1, 1}}, "L", {2.5}, {0, 0}, {1, 2}, {-1}, {0}, {1}, {-1}, "BC");
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 0), 0);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, -3.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[0], 1.0, 1e-6);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 1.5, 1e-6);
  EXPECT_EQ(model_->model_type_override, 15);
  EXPECT_EQ(model_->GOPPam_->gop_linearz, -1);
}

// x^2 >= 1 over [lo, hi] with a linear objective: the presolve splits x's
// sign, one conic program per side.
// The global minimum of 0.5 x'Qx + c'x + k over a box by enumeration of
// its faces: on each face (every column free, at its lower or at its upper
// bound) the stationary point of the free columns, when the face's matrix
// is regular and the point lies in the box. A singular or indefinite face
// has its minimum on a smaller face, which the enumeration also visits.
double box_qp_minimum(int n, const std::vector<double> &Q, const std::vector<double> &c, double k,
                      const std::vector<double> &lb, const std::vector<double> &ub,
                      std::vector<double> *arg) {
  double best = 1e300;
  int faces = 1;
  for (int j = 0; j < n; ++j) faces *= 3;
  for (int f = 0; f < faces; ++f) {
    std::vector<int> state(n), free;
    std::vector<double> x(n, 0.0);
    for (int j = 0, code = f; j < n; ++j, code /= 3) {
      state[j] = code % 3;
      if (state[j] == 1) x[j] = lb[j];
      if (state[j] == 2) x[j] = ub[j];
      if (state[j] == 0) free.push_back(j);
    }
    const int m = static_cast<int>(free.size());
    // Q_FF x_F = -(c_F + Q_F,fixed x_fixed) by Gaussian elimination.
    std::vector<double> A(m * (m + 1));
    for (int a = 0; a < m; ++a) {
      double r = -c[free[a]];
      for (int j = 0; j < n; ++j)
        if (state[j] != 0) r -= Q[free[a] * n + j] * x[j];
      for (int b = 0; b < m; ++b) A[a * (m + 1) + b] = Q[free[a] * n + free[b]];
      A[a * (m + 1) + m] = r;
    }
    bool regular = true;
    for (int p = 0; p < m && regular; ++p) {
      int piv = p;
      for (int a = p + 1; a < m; ++a)
        if (std::fabs(A[a * (m + 1) + p]) > std::fabs(A[piv * (m + 1) + p])) piv = a;
      if (std::fabs(A[piv * (m + 1) + p]) < 1e-9) regular = false;
      if (!regular) break;
      for (int b = 0; b <= m; ++b) std::swap(A[p * (m + 1) + b], A[piv * (m + 1) + b]);
      for (int a = 0; a < m; ++a) {
        if (a == p) continue;
        const double t = A[a * (m + 1) + p] / A[p * (m + 1) + p];
        for (int b = p; b <= m; ++b) A[a * (m + 1) + b] -= t * A[p * (m + 1) + b];
      }
    }
    if (!regular) continue;
    bool inside = true;
    for (int a = 0; a < m; ++a) {
      x[free[a]] = A[a * (m + 1) + m] / A[a * (m + 1) + a];
      inside = inside && x[free[a]] >= lb[free[a]] - 1e-12 && x[free[a]] <= ub[free[a]] + 1e-12;
    }
    if (!inside) continue;
    double v = k;
    for (int i = 0; i < n; ++i) {
      v += c[i] * x[i];
      for (int j = 0; j < n; ++j) v += 0.5 * Q[i * n + j] * x[i] * x[j];
    }
    if (v < best) best = v, *arg = x;
  }
  return best;
}

TEST_F(EntryQuadraticTest, RandomBoxQpsWithAConstantMatchTheirFaceEnumeration) {
  // Random indefinite or concave box QPs of two and three columns, each with
  // an objective constant, through the quadratic box search: the objective
  // is the enumerated minimum and the bound never passes it.
  std::srand(20261231);
  auto draw = [](double lo, double hi) { return lo + (hi - lo) * (std::rand() / (double)RAND_MAX); };
  int searched = 0;
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 2 + trial % 2;
    std::vector<double> Q(n * n), c(n), lb(n), ub(n);
    // Mostly concave diagonals: the box search, not the barrier, must answer.
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j)
        Q[i * n + j] = Q[j * n + i] = std::round(draw(i == j ? -4 : -3, i == j ? 1 : 3) * 4) / 4;
    for (int j = 0; j < n; ++j) {
      c[j] = std::round(draw(-3, 3) * 4) / 4;
      lb[j] = std::round(draw(-3, 0)), ub[j] = lb[j] + 1 + std::round(draw(0, 3));
    }
    // Constants of both signs, the negative ones large against the objective.
    const double k = std::round(draw(-20, 6) * 2) / 2;
    std::vector<double> x_best;
    const double best = box_qp_minimum(n, Q, c, k, lb, ub, &x_best);
    TearDown();
    SetUp();
    // Lower triangle of Q as quadratic data (diagonal entries are halved by
    // the loader's convention, off-diagonal pairs are written once).
    std::vector<int> qr, q1, q2;
    std::vector<double> qv;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j)
        if (Q[i * n + j] != 0) qr.push_back(-1), q1.push_back(i), q2.push_back(j), qv.push_back(Q[i * n + j]);
    if (qv.empty()) continue;
    load_qp(ZQ_MIN, c, {std::vector<double>(n, 1.0)}, "L", {100}, lb, ub, qr, q1, q2, qv);
    ZQmodifyObjConstant(model_, k);
    double at = 0;
    ASSERT_EQ(ZQcalcObjFunc(model_, x_best.data(), &at), 0);
    ASSERT_NEAR(at, best, 1e-9) << "the enumeration reads the data as the loader does";
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_QUAD_METHOD, 1), 0);
    int st = -1;
    ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
    double obj = 0, bound = 0;
    ZQgetInfo(model_, ZQ_DINFO_GOP_OBJ, &obj);
    ZQgetInfo(model_, ZQ_DINFO_GOP_BESTBOUND, &bound);
    EXPECT_NEAR(obj, best, 1e-5 * std::max(1.0, std::fabs(best)));
    EXPECT_LE(bound, best + 1e-5 * std::max(1.0, std::fabs(best)));
    ++searched;
  }
  EXPECT_GE(searched, 20);
}

class EntryConicUnionTest : public EntryQuadraticTest {
 protected:
  void load_union(int sense, double lo, double hi, double r = 1) {
    load_qp(sense, {1}, {{1}, {0}}, "LG", {hi, r}, {lo}, {hi}, {1}, {0}, {0}, {2});
  }
};

TEST_F(EntryConicUnionTest, BestSideOfTheSplitIsKept) {
  const struct {
    const char *name;
    int sense;
    double lo, hi, opt;
    int patterns;  // 0: the presolve settled the sign itself
  } cases[] = {
      {"max x on [-3, 0.5]: only x <= -1 is feasible", ZQ_MAX, -3, 0.5, -1, 0},
      {"min x on [-3, 3]: the negative side wins", ZQ_MIN, -3, 3, -3, 2},
      {"max x on [-3, 3]: the positive side wins", ZQ_MAX, -3, 3, 3, 2},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    load_union(k.sense, k.lo, k.hi);
    int st = -1;
    ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
    ASSERT_NE(model_->gopsol, nullptr);
    EXPECT_NEAR(model_->gopsol->gop_obj, k.opt, 1e-6);
    EXPECT_NEAR(model_->gopsol->gop_x[0], k.opt, 1e-6);
    EXPECT_EQ(model_->model_type_override, 12);
    EXPECT_EQ(model_->gopsol->nbox, k.patterns);
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_NEAR(model_->sol->x[0], k.opt, 1e-6);
  }
}

TEST_F(EntryConicUnionTest, NoFeasibleSideIsInfeasible) {
  // x^2 >= 100 on [-3, 3]: the presolve proves it.
  load_union(ZQ_MIN, -3, 3, 100);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_EQ(model_->gopsol->GOPstatus, ZQ_STATUS_INFEASIBLE);
}

TEST_F(EntryConicUnionTest, BranchLimitCutsTheEnumerationShortWithoutAProof) {
  // min x on [-3, 3] with room for one pattern: the side x >= 0 gives 1, the
  // better side is never solved, so neither 1 (optimal) nor 3 may be claimed.
  load_union(ZQ_MIN, -3, 3);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BRANCH_LIMIT, 1), 0);
  int st = -1;
  EXPECT_EQ(ZQsolveGOP(model_, &st), ZQERR_GOP_BRANCH_LIMIT);
  EXPECT_EQ(st, ZQ_STATUS_LOCAL_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_EQ(model_->gopsol->GOPstatus, ZQ_STATUS_LOCAL_OPTIMAL);
  EXPECT_NEAR(model_->gopsol->gop_obj, 1.0, 1e-6);
  EXPECT_EQ(model_->gopsol->nbox, 1);
  // With room for nothing the enumeration proves nothing either.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_BRANCH_LIMIT, 0), 0);
  st = -1;
  EXPECT_EQ(ZQsolveGOP(model_, &st), ZQERR_GOP_BRANCH_LIMIT);
  EXPECT_NE(st, ZQ_STATUS_OPTIMAL);
  EXPECT_NE(st, ZQ_STATUS_INFEASIBLE);
}

// The enumeration on a presolved model built by hand: columns (t, x), the
// cone t >= |x| with t split (t may be negative: the model is |t| >= |x|),
// one row x - t <= 10.
class SubConicTest : public ListsTest {
 protected:
  void load(int sense, double tlo, double thi, double xlo, double xhi) {
    const double c[] = {0, 1}, rhs[] = {10}, a[] = {-1, 1}, lb[] = {tlo, xlo}, ub[] = {thi, xhi};
    const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 2, sense, 0, c, rhs, "L", 2, beg, len, a, rows, lb, ub), 0);
    const int cbeg[] = {0, 2}, cols[] = {0, 1};
    ASSERT_EQ(ZQloadConeData(model_, 1, "Q", nullptr, cbeg, cols), 0);
    const int vars[] = {0}, blks[] = {0};
    ASSERT_EQ(qp_state_set_union(model_, 1, vars, blks), 0);
  }
};

TEST_F(SubConicTest, MirroredSideEntersTheConeAndTheBestPatternIsKept) {
  // max x, |t| >= |x|, t in [-2, 1], x in [0, 3]: 2 with t = -2 (pattern 1).
  load(ZQ_MAX, -2, 1, 0, 3);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP_subConic(model_, 0, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  ASSERT_NE(model_->gopsol, nullptr);
  EXPECT_NEAR(model_->gopsol->gop_obj, 2.0, 1e-5);
  EXPECT_NEAR(model_->gopsol->gop_x[1], 2.0, 1e-5);
  EXPECT_EQ(model_->gopsol->nbox, 2);
  // The presolved model itself is left as it was: one cone, two columns.
  EXPECT_EQ(model_->nvars, 2);
  EXPECT_EQ(model_->lb[0], -2);
}

TEST_F(SubConicTest, NoFeasiblePatternIsInfeasibleAfterAllOfThem) {
  // |t| >= x with t in [-1, 1] and x in [2, 3]: neither side is feasible.
  load(ZQ_MAX, -1, 1, 2, 3);
  int st = -1;
  ASSERT_EQ(ZQsolveGOP_subConic(model_, 0, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(model_->gopsol->nbox, 2);
}

}  // namespace
