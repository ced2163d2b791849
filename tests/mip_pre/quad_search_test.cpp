// Random small mixed-integer quadratic models against enumeration. Each
// model has integers x0..x3 in [-2, 2] (some fixed, some binary), columns
// u_k = x_k - offset_k tied by equalities, random rows on the integers, a
// convex quadratic objective 1/2 z'Qz + c'z over all columns (Q = L L'
// with small integer L) and, in every other model, a convex quadratic row
// x0^2 + u1^2 <= R. For a fixed integer point every column is known, so
// the oracle is exact.
//
// The presolve is checked on its own: with integer offsets every column is
// integer, so the reduced model's integer points are enumerated too; its
// optimum must be the loaded one and its best point must replay into a
// loaded point of that value. The presolve fixes columns, substitutes the
// tied ones and folds the terms that touch fixed columns.
//
// Through ZQsolveMIP (continuous u_k with fractional offsets), presolve on
// and off, the answer is the oracle's: infeasible when it is, else the
// optimum, at a point that meets every row, the quadratic row and the
// bounds, with integral integers and its reported value. (The node bound
// tightening once fixed an integer whose rows no longer bind at the bound
// its linear cost favours, which a quadratic objective need not: 11 of
// these models lost their optimum and one was called infeasible. A node
// retried by a simplex after the barrier failed with error 2006, which
// ended two reduced models' searches in error 2015.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "mip/presolve/mip_pre.h"
#include "mip_pre/mip_pre_fixture.h"
#include "model/model.h"
#include "nlp/nlp.h"
#include "presolve/poststack.h"
#include "tarvo/structured.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kOff = 0;
constexpr int kInts = 4, kTied = 2, kCols = kInts + kTied;
constexpr int kIntLo = -2, kIntHi = 2;
constexpr double kRowTol = 1e-6;
constexpr double kObjTol = 1e-6;
// Node relaxations come from the interior-point solver, whose integers
// land within about 1e-4 of an integer on such models; the search takes a
// value as integral within 1e-6, or within 8e-5 relative to |x| + 1 on
// nonlinear models (the default relative tolerance, ten times wider there).
constexpr double kIntTol = 1e-6, kNonlinearRelIntTol = 8e-5;
constexpr long kMaxReducedPoints = 200000;

struct QuadModel {
  Spec lin;
  std::vector<double> offset;          // u_k = x_k - offset_k
  std::vector<std::vector<double>> Q;  // kCols x kCols, symmetric
  bool qrow = false;                   // x0^2 + u1^2 <= radius
  double radius = 0;
};

// Columns: x0..x3, u0, u1; rows 0..1 tie u to x, rows 2..3 random, row 4
// the quadratic row (no linear entries) when asked.
QuadModel random_model(std::mt19937 &rng, bool qrow, bool integer_ties) {
  std::uniform_int_distribution<int> coef(-2, 2), side(-2, 4), cost(-3, 3), coin(0, 3), lf(-1, 1);
  std::uniform_real_distribution<double> off(-1.0, 1.0);
  QuadModel c;
  Spec &s = c.lin;
  s.lb.assign(kCols, kIntLo), s.ub.assign(kCols, kIntHi), s.cost.assign(kCols, 0);
  s.types = integer_ties ? "IIIIII" : "IIIICC";
  s.objconst = 0.5;
  for (int k = 0; k < kInts; ++k) {
    s.cost[k] = cost(rng);
    const int roll = coin(rng);
    if (roll == 0) s.lb[k] = s.ub[k] = coef(rng);
    if (roll == 1) s.lb[k] = 0, s.ub[k] = 1, s.types[k] = 'B';
  }
  for (int k = 0; k < kTied; ++k) {
    s.lb[kInts + k] = -10, s.ub[kInts + k] = 10;
    std::vector<double> row(kCols, 0.0);
    row[k] = -1, row[kInts + k] = 1;
    const double o = integer_ties ? lf(rng) : std::round(off(rng) * 4) / 4;
    s.rows.push_back(row), s.sense += 'E', s.rhs.push_back(-o);
    c.offset.push_back(o);
  }
  for (int r = 0; r < 2; ++r) {
    std::vector<double> row(kCols, 0.0);
    for (int k = 0; k < kInts; ++k) row[k] = coef(rng);
    s.rows.push_back(row), s.sense += 'L', s.rhs.push_back(side(rng));
  }
  std::vector<std::vector<double>> L(kCols, std::vector<double>(2));
  for (auto &l : L)
    for (double &v : l) v = lf(rng);
  c.Q.assign(kCols, std::vector<double>(kCols, 0.0));
  for (int i = 0; i < kCols; ++i)
    for (int k = 0; k < kCols; ++k) c.Q[i][k] = L[i][0] * L[k][0] + L[i][1] * L[k][1];
  c.qrow = qrow;
  c.radius = 2 + coin(rng);
  if (qrow)
    s.rows.push_back(std::vector<double>(kCols, 0.0)), s.sense += 'L', s.rhs.push_back(c.radius);
  return c;
}

double quad_obj(const QuadModel &c, const std::vector<double> &z) {
  double g = c.lin.objconst;
  for (int j = 0; j < kCols; ++j) g += c.lin.cost[j] * z[j];
  for (int i = 0; i < kCols; ++i)
    for (int k = 0; k < kCols; ++k) g += 0.5 * c.Q[i][k] * z[i] * z[k];
  return g;
}

double qrow_value(const std::vector<double> &z) { return z[0] * z[0] + z[kInts + 1] * z[kInts + 1]; }

struct OracleResult {
  bool feasible = false;
  double obj = 0;
};

OracleResult oracle(const QuadModel &c) {
  const Spec &s = c.lin;
  OracleResult best;
  std::vector<double> z(kCols);
  int x[kInts];
  for (x[0] = (int)s.lb[0]; x[0] <= (int)s.ub[0]; ++x[0])
    for (x[1] = (int)s.lb[1]; x[1] <= (int)s.ub[1]; ++x[1])
      for (x[2] = (int)s.lb[2]; x[2] <= (int)s.ub[2]; ++x[2])
        for (x[3] = (int)s.lb[3]; x[3] <= (int)s.ub[3]; ++x[3]) {
          for (int k = 0; k < kInts; ++k) z[k] = x[k];
          for (int k = 0; k < kTied; ++k) z[kInts + k] = x[k] - c.offset[k];
          bool ok = true;
          for (int r = kTied; r < kTied + 2; ++r) {
            double a = 0;
            for (int k = 0; k < kInts; ++k) a += s.rows[r][k] * x[k];
            ok = ok && a <= s.rhs[r] + 1e-9;
          }
          if (c.qrow) ok = ok && qrow_value(z) <= c.radius + 1e-9;
          if (!ok) continue;
          const double g = quad_obj(c, z);
          if (!best.feasible || g < best.obj) best = {true, g};
        }
  return best;
}

// Every integer column of x is integral by the search's rule above.
bool integral_for_the_search(const Loaded &d, const std::vector<double> &x) {
  for (int j = 0; j < d.n; ++j) {
    if (d.vtype[j] == 'C') continue;
    const double g = std::fabs(x[j] - std::round(x[j]));
    if (g > kIntTol && g / (std::fabs(x[j]) + 1) > kNonlinearRelIntTol) return false;
  }
  return true;
}

// The loaded point meets every row, the quadratic row and the bounds.
bool meets_loaded(const QuadModel &c, const Loaded &d, const std::vector<double> &x) {
  if (violation(d, x).rows_bounds > kRowTol) return false;
  return !c.qrow || qrow_value(x) <= c.radius + kRowTol;
}

// Best integer point of a reduced model by enumeration over its bounds:
// rows (quadratic terms included) by the model's own slacks, value by its
// objective. false when it cannot be enumerated (a continuous or unbounded
// column, too many points).
struct ReducedBest {
  bool feasible = false;
  double obj = 0;
  std::vector<double> x;
};
bool enumerate_reduced(ZQmodel *red, ReducedBest *out) {
  const int n = red->nvars, m = red->ncons;
  long points = 1;
  for (int j = 0; j < n; ++j) {
    const bool fixed = red->lb[j] == red->ub[j];
    if ((!fixed && red->vartype[j] == 'C') || red->ub[j] - red->lb[j] > 20) return false;
    points *= static_cast<long>(red->ub[j] - red->lb[j]) + 1;
    if (points > kMaxReducedPoints) return false;
  }
  std::vector<double> x(n), s(m + 1);
  for (int j = 0; j < n; ++j) x[j] = std::ceil(red->lb[j] - 1e-9);
  for (long p = 0; p < points; ++p) {
    int errs = 0;
    ZQcalSlacks(red, x.data(), s.data(), &errs, 0, 0);
    bool ok = true;
    for (int i = 0; i < m && ok; ++i) {
      const char t = red->contype[i];
      ok = t == 'N' || (t == 'E' && std::fabs(s[i]) <= 1e-9) || (t == 'L' && s[i] >= -1e-9) ||
           (t == 'G' && s[i] <= 1e-9);
    }
    if (ok) {
      const double g = ZQcalObjective(red, x.data(), &errs);
      const double sense = red->objsense == ZQ_MAX ? -1 : 1;
      if (!out->feasible || sense * g < sense * out->obj) *out = {true, g, x};
    }
    for (int j = 0; j < n; ++j) {  // next point, odometer order
      if (x[j] + 1 <= red->ub[j] + 1e-9) {
        x[j] += 1;
        break;
      }
      x[j] = std::ceil(red->lb[j] - 1e-9);
    }
  }
  return true;
}

class QuadSearch : public PresolvedSolve {
 protected:
  int load_quad(const QuadModel &c) {
    if (int rc = load(c.lin)) return rc;
    std::vector<int> rows, c1, c2;
    std::vector<double> v;
    for (int i = 0; i < kCols; ++i)
      for (int k = i; k < kCols; ++k)
        if (c.Q[i][k] != 0)
          rows.push_back(-1), c1.push_back(i), c2.push_back(k), v.push_back(c.Q[i][k]);
    if (c.qrow) {  // 2/2 x0^2 + 2/2 u1^2
      const int r = static_cast<int>(c.lin.rows.size()) - 1;
      rows.push_back(r), c1.push_back(0), c2.push_back(0), v.push_back(2);
      rows.push_back(r), c1.push_back(kInts + 1), c2.push_back(kInts + 1), v.push_back(2);
    }
    return ZQloadQCData(model_, static_cast<int>(v.size()), rows.data(), c1.data(), c2.data(),
                        v.data());
  }
};

// Presolve alone: the reduced model's enumerated optimum is the loaded one.
// The second and third seeds draw models on which dual arguments priced a
// column with quadratic terms by its linear cost alone (a binary's row made
// tight by its cost, a follower or dominated column moved to the bound its
// cost prefers): their optimum was lost.
TEST_F(QuadSearch, ReducedQuadraticModelsKeepTheOptimum) {
  int enumerated = 0, decided = 0;
  for (unsigned seed : {5u, 14000047u, 16000053u}) {
    std::mt19937 rng(seed);
    for (int t = 0; t < 600; ++t) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " model " << t);
      const QuadModel c = random_model(rng, t % 2 == 1, true);
      const OracleResult want = oracle(c);
      fresh_model();
      ASSERT_EQ(load_quad(c), 0);
      ASSERT_EQ(ZQmipallocateSolution(model_), 0);
      poststack st{};
      ZQmodel *red = nullptr;
      int outcome = -9;
      const mip_pre_opts o{kFull, 0, 1, -1.0};
      ASSERT_EQ(mip_pre(model_, &st, &o, &red, &outcome), 0);
      const Loaded d = read_loaded(model_);
      if (outcome == MIPPRE_INFEASIBLE) {
        EXPECT_FALSE(want.feasible);
      }
      if (outcome == MIPPRE_DECIDED) {
        ASSERT_TRUE(want.feasible);
        std::vector<double> x(kCols + 1, 0.0);
        int status = 0;
        mip_undo_pre_stack(&st, nullptr, x.data(), nullptr, &status);
        x.resize(kCols);
        EXPECT_TRUE(meets_loaded(c, d, x));
        EXPECT_NEAR(quad_obj(c, x), want.obj, kObjTol);
        ++decided;
        // The terms of the fixed columns are in the constant the stack keeps.
        EXPECT_NEAR(st.obj_const, want.obj, kObjTol);
      }
      ReducedBest best;
      if (outcome == MIPPRE_REDUCED && red && enumerate_reduced(red, &best)) {
        ++enumerated;
        ASSERT_EQ(best.feasible, want.feasible);
        if (want.feasible) {
          EXPECT_NEAR(best.obj, want.obj, kObjTol);
          std::vector<double> x(kCols + st.nslack + 1, 0.0);
          int status = 0;
          mip_undo_pre_stack(&st, nullptr, x.data(), best.x.data(), &status);
          x.resize(kCols);
          EXPECT_TRUE(meets_loaded(c, d, x));
          EXPECT_NEAR(quad_obj(c, x), want.obj, kObjTol);
        }
      }
      if (red) ZQdeleteModel(&red);
      deallocate_poststack(&st);
    }
  }
  EXPECT_GE(enumerated, 900) << "too few reduced models could be enumerated";
  EXPECT_GT(decided, 0) << "no model was settled by the presolve";
}

// Through the solve: the oracle's optimum at a feasible point of that value.
TEST_F(QuadSearch, SolvesFindTheOptimumOnAndOff) {
  for (unsigned seed : {23u, 1u}) {
    std::mt19937 rng(seed);
    for (int t = 0; t < 160; ++t) {
      const QuadModel c = random_model(rng, t % 2 == 1, false);
      const OracleResult want = oracle(c);
      for (int level : {kFull, kOff}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " model " << t << " level "
                                        << level);
        fresh_model();
        ASSERT_EQ(load_quad(c), 0);
        int status = -1;
        ASSERT_EQ(solve(level, &status), 0);
        if (!want.feasible) {
          EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
          continue;
        }
        ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
        const std::vector<double> x = mip_x();
        EXPECT_TRUE(meets_loaded(c, read_loaded(model_), x));
        EXPECT_TRUE(integral_for_the_search(read_loaded(model_), x));
        EXPECT_NEAR(mip_obj(), quad_obj(c, x), 1e-5);
        EXPECT_NEAR(mip_obj(), want.obj, 1e-5);
      }
    }
  }
}

// Quadratic transfer family: a continuous x with one equality entry (C x +
// a_p p + a_m m = b) and one objective term q x p, integers p, m, k in
// [-2, 2] with a random row and diagonal terms. x is known from the
// integers, so the loaded optimum is enumerated; when the transfer
// eliminates x the reduced model is all integer and is enumerated too.
struct TransferModel {
  Spec lin;
  std::vector<int> rows, c1, c2;
  std::vector<double> val;
};

TransferModel random_transfer(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-2, 2), cost(-3, 3), pos(1, 3), side(-1, 3);
  TransferModel t;
  Spec &s = t.lin;
  // Columns x, p, m, k.
  s.lb = {-50, -2, -2, -2}, s.ub = {50, 2, 2, 2}, s.types = "CIII";
  s.cost = {static_cast<double>(cost(rng)), static_cast<double>(cost(rng)),
            static_cast<double>(cost(rng)), static_cast<double>(cost(rng))};
  const double C = coef(rng) >= 0 ? 1 : -2;
  double ap = coef(rng), am = coef(rng);
  if (ap == 0) ap = 1;
  s.rows = {{C, ap, am, 0}, {0, static_cast<double>(coef(rng)), static_cast<double>(coef(rng)),
                              static_cast<double>(coef(rng))}};
  s.sense = "EL", s.rhs = {static_cast<double>(side(rng)), static_cast<double>(side(rng) + 2)};
  const double q = coef(rng) == 0 ? -1 : 1;
  t.rows = {-1, -1, -1, -1};
  t.c1 = {0, 1, 2, 3}, t.c2 = {1, 1, 2, 3};
  t.val = {q, static_cast<double>(2 * pos(rng)), static_cast<double>(2 * pos(rng)),
           static_cast<double>(2 * pos(rng))};
  return t;
}

double transfer_obj(const TransferModel &t, const std::vector<double> &z) {
  double g = 0;
  for (int j = 0; j < 4; ++j) g += t.lin.cost[j] * z[j];
  for (size_t e = 0; e < t.val.size(); ++e) {
    const int a = t.c1[e], b = t.c2[e];
    g += a == b ? 0.5 * t.val[e] * z[a] * z[a] : t.val[e] * z[a] * z[b];
  }
  return g;
}

OracleResult transfer_oracle(const TransferModel &t, std::vector<double> *arg) {
  const Spec &s = t.lin;
  OracleResult best;
  std::vector<double> z(4);
  for (int p = -2; p <= 2; ++p)
    for (int m = -2; m <= 2; ++m)
      for (int k = -2; k <= 2; ++k) {
        z = {0, double(p), double(m), double(k)};
        z[0] = (s.rhs[0] - s.rows[0][1] * p - s.rows[0][2] * m) / s.rows[0][0];
        if (z[0] < s.lb[0] || z[0] > s.ub[0]) continue;
        double a = 0;
        for (int j = 1; j < 4; ++j) a += s.rows[1][j] * z[j];
        if (a > s.rhs[1] + 1e-9) continue;
        const double g = transfer_obj(t, z);
        if (!best.feasible || g < best.obj) best = {true, g}, *arg = z;
      }
  return best;
}

TEST_F(QuadSearch, QuadraticTransferKeepsTheOptimum) {
  std::mt19937 rng(3);
  int transferred = 0;
  for (int t = 0; t < 400; ++t) {
    SCOPED_TRACE(testing::Message() << "model " << t);
    const TransferModel c = random_transfer(rng);
    std::vector<double> arg;
    const OracleResult want = transfer_oracle(c, &arg);
    fresh_model();
    ASSERT_EQ(load(c.lin), 0);
    ASSERT_EQ(ZQloadQCData(model_, 4, c.rows.data(), c.c1.data(), c.c2.data(), c.val.data()), 0);
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    poststack st{};
    ZQmodel *red = nullptr;
    int outcome = -9;
    const mip_pre_opts o{kFull, 0, 1, -1.0};
    ASSERT_EQ(mip_pre(model_, &st, &o, &red, &outcome), 0);
    if (outcome == MIPPRE_INFEASIBLE) {
      EXPECT_FALSE(want.feasible);
    }
    ReducedBest best;
    const bool x_gone = red && [&] {
      for (int k = 0; k < red->nvars; ++k)
        if (st.colmap[k] == 0) return false;
      return true;
    }();
    if (outcome == MIPPRE_REDUCED && x_gone && enumerate_reduced(red, &best)) {
      ++transferred;
      ASSERT_EQ(best.feasible, want.feasible);
      if (want.feasible) {
        EXPECT_NEAR(best.obj, want.obj, kObjTol);
        std::vector<double> x(4 + st.nslack + 1, 0.0);
        int status = 0;
        mip_undo_pre_stack(&st, nullptr, x.data(), best.x.data(), &status);
        x.resize(4);
        EXPECT_LE(violation(read_loaded(model_), x).rows_bounds, kRowTol);
        EXPECT_NEAR(transfer_obj(c, x), want.obj, kObjTol);
      }
    }
    if (red) ZQdeleteModel(&red);
    deallocate_poststack(&st);
  }
  EXPECT_GE(transferred, 50) << "too few models had x transferred";
}

}  // namespace
}  // namespace mippre_test
