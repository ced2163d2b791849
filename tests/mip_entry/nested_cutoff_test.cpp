// A nested solve handed its caller's cutoff as the cap of its own: the
// child searches only for points better than the cap. It reports the
// sub-model's optimum when that lies below the cap, and either way the
// bound it hands back (share mode 2) is one that every point of the
// sub-model meets. Its tree prunes by the cap, so a point above the cap
// that a son's relaxation happens to meet (which its search still takes as
// a first incumbent) is no optimum: its value was handed back as the
// caller's bound, and so was the least bound of the nodes left when the
// tree ran dry.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/hunt_env.h"
#include "common/mip_oracle.h"
#include "mip/entry/nested_bnb.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;

// Seven general-integer columns over three rows: the remaining problem of
// a small search handed over at an open node. Its optimum is -11, and its
// child meets an integral son at -8 while it prunes at a cap below -11.
DenseMip handed_over_model() {
  DenseMip d = tarvo_test::make_dense_mip(7, 0, 2,
                                          {{{0, 7, 5, -3, -1, 3, -1}, 'L', 6.5},
                                           {{6, -2, 1, -3, 5, -2, -3}, 'L', 6.5},
                                           {{4, -2, -3, -3, 5, 6, 1}, 'G', -4.5}},
                                          {2, 5, -6, -2, 6, -3, 4});
  d.ub[3] = 1;
  d.ub[5] = 3;
  return d;
}

// The same problem with an objective constant of its own and a column the
// presolve fixes (a row forces it to its upper bound), whose cost the
// presolve moves into the reduced model's objective constant.
DenseMip with_constants(DenseMip d) {
  std::vector<double> a;
  for (int i = 0; i < d.m; ++i) {
    for (int j = 0; j < d.n; ++j) a.push_back(d.at(i, j));
    a.push_back(0);
  }
  d.n += 1;
  std::vector<double> forced(static_cast<size_t>(d.n), 0.0);
  forced.back() = 1;
  a.insert(a.end(), forced.begin(), forced.end());
  d.a = a;
  d.m += 1;
  d.sense.push_back('G');
  d.rhs.push_back(2);
  d.lb.push_back(0);
  d.ub.push_back(2);
  d.cost.push_back(3);
  d.objconst = 2.5;
  return d;
}

// The same problem maximising the negated objective.
DenseMip maximising(DenseMip d) {
  for (double &c : d.cost) c = -c;
  d.objconst = -d.objconst;
  d.objsense = -1;
  return d;
}

class NestedCutoffCap : public tarvo_test::EnvModelTest {
 protected:
  struct child_result {
    int status = 0;
    int presolved = 0;
    double bound = 0;  // handed back, model sense
    double obj = 0;
    double proved = 0;  // the solve's final_bound, minimisation sense
    std::vector<double> x;
  };
  // One nested solve of d as the sub-MIP engine runs its child: the cap,
  // in minimisation sense, is the caller's cutoff; the caller's own bound
  // starts far below the optimum.
  // Optimality tolerances other than the defaults when given.
  child_result solve_under_cap(const DenseMip &d, int prelevel, double cap, double start_bound,
                               double abs_tol = -1, double rel_tol = -1) {
    child_result out;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    EXPECT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
    // The tree alone, without the enumerators that would settle these
    // small models before it.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
    if (abs_tol >= 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, abs_tol);
    if (rel_tol >= 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, rel_tol);
    internal_bnb_settings set{};
    set.solution_limit = -1;
    set.share_mode = 2;  // the child shares its bound with the caller
    set.prelevel = prelevel;
    set.incumbent_cap = cap;
    int lp = 0, br = 0, a = 0, b = 0, c = 0, proven = 0, stop = 0;
    int stop_data[2] = {0, 0};
    double sim = 0, bar = 0, nlp = 0;
    out.bound = start_bound;
    char buf[1024] = {};
    EXPECT_EQ(internal_bnbSolve(model_, &set, &lp, &br, &sim, &bar, &nlp, &a, &b, &c, &out.bound,
                                &proven, &out.presolved, &stop, stop_data, nullptr, nullptr, buf, 0,
                                6),
              0);
    out.proved = set.final_bound;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &out.status), 0);
    if (out.status != ZQ_STATUS_OPTIMAL) return out;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &out.obj), 0);
    out.x.resize(static_cast<size_t>(d.n));
    EXPECT_EQ(ZQgetMIPSolution(model_, nullptr, out.x.data()), 0);
    for (double &v : out.x) v = std::round(v);
    return out;
  }
};

// Small general-integer models over three rows, either sense.
DenseMip random_general_mip(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(5, 7), coef(-4, 7), cost(-6, 6), ub(1, 3);
  const int n = ncol(gen);
  const std::vector<tarvo_test::DenseRow> rows = tarvo_test::three_random_rows(gen, n, coef);
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen));
  DenseMip d = tarvo_test::make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n; ++j) d.ub[j] = ub(gen);
  if (gen() % 3 == 0) d.objconst = 2.5;
  return d;
}

TEST_F(NestedCutoffCap, ChildUnderTheCallersCutoffHandsBackAValidBound) {
  const DenseMip base = handed_over_model();
  ASSERT_EQ(*tarvo_test::oracle_optimum(base), -11);
  // x0 + x1 >= 2 on binaries: the presolve fixes both columns and leaves
  // no search, only the one point to compare with the cap.
  const DenseMip fixed = tarvo_test::make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 2}}, {3, 4});
  struct Model {
    const char *what;
    DenseMip d;
    bool presolve_solves;
  } models[] = {
      {"minimising", base, false},
      {"minimising with constants", with_constants(base), false},
      {"maximising", maximising(base), false},
      {"maximising with constants", maximising(with_constants(base)), false},
      {"fixed by its row", fixed, true},
      {"fixed by its row, maximising", maximising(fixed), true},
  };
  // Caps relative to the optimum, in the minimising sense: above it, at it,
  // a caller's cutoff one objective step below an incumbent at the optimum,
  // and far below.
  const double offsets[] = {3, 0, -1 + 1.11e-3, -3};
  int searched_below = 0;
  for (const Model &mo : models) {
    const DenseMip &d = mo.d;
    const double s = d.objsense;
    const double opt = s * *tarvo_test::oracle_optimum(d);  // minimising sense
    for (int prelevel : {0, 766}) {
      for (double off : offsets) {
        SCOPED_TRACE(testing::Message() << mo.what << ", presolve level " << prelevel
                                        << ", cap at optimum " << std::showpos << off);
        const child_result r = solve_under_cap(d, prelevel, opt + off, s * (opt - 50));
        EXPECT_EQ(r.presolved, prelevel && mo.presolve_solves ? 1 : 0);
        EXPECT_LE(s * r.bound, opt + 1e-6) << "handed-back bound above the optimum";
        if (off < 0) ++searched_below;
        if (off > 0) {
          EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
        }
        if (r.status != ZQ_STATUS_OPTIMAL) continue;
        EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
        if (off <= 0) continue;  // a point at or above the cap, which the caller does not take
        EXPECT_NEAR(s * r.obj, opt, 1e-6);
        if (!r.presolved) {
          EXPECT_NEAR(s * r.bound, opt, 1e-6);  // the child's search closed at its optimum
        }
      }
    }
  }
  EXPECT_EQ(searched_below, 24);
}

// What the child proved of its model (final_bound, which the sub-MIP
// engine relies on to answer neighbourhoods inside this one) is never above
// the optimum, also when loose optimality tolerances close its tree at the
// first point it meets, short of the optimum: its bound was then raised to
// that point's value, which it did not prove.
TEST_F(NestedCutoffCap, WhatTheChildProvedStaysBelowTheOptimumUnderItsTolerances) {
  struct Tol {
    const char *what;
    double abs_tol, rel_tol;
    bool closes_early;  // closes short of the optimum
  } tols[] = {
      {"default tolerances", -1, -1, false},
      {"an absolute tolerance of 100", 100, -1, true},
      {"a relative tolerance of 0.9", -1, 0.9, true},
  };
  const DenseMip base = handed_over_model();
  for (const DenseMip &d : {base, maximising(base)}) {
    const double s = d.objsense;
    const double opt = s * *tarvo_test::oracle_optimum(d);  // minimising sense
    for (const Tol &t : tols) {
      SCOPED_TRACE(testing::Message() << t.what << (s < 0 ? ", maximising" : ""));
      const child_result r = solve_under_cap(d, 0, 1e30, s * (opt - 50), t.abs_tol, t.rel_tol);
      ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
      EXPECT_LE(r.proved, opt + 1e-6) << "a proved bound above the optimum";
      if (t.closes_early) {
        EXPECT_GT(s * r.obj, opt + 0.5) << "the fixture no longer closes early";
      } else {
        EXPECT_NEAR(s * r.obj, opt, 1e-6);
        EXPECT_NEAR(r.proved, opt, 1e-4);  // the tree ran to its end
      }
    }
  }
}

// Random models, presolved and not, under caps above, just below and far
// below their optima (TARVO_NESTED_CAP_HUNT_SEED and _MODELS for longer
// runs): the child finds the optimum when it beats the cap and never hands
// back a bound past the optimum.
TEST_F(NestedCutoffCap, RandomSubModelsUnderCapsMeetTheOracle) {
  std::mt19937 gen(tarvo_test::env_int("TARVO_NESTED_CAP_HUNT_SEED", 8309));
  const int models = tarvo_test::env_int("TARVO_NESTED_CAP_HUNT_MODELS", 40);
  int feasible = 0;
  for (int t = 0; t < models; ++t) {
    const DenseMip d = random_general_mip(gen);
    const auto best = tarvo_test::oracle_optimum(d);
    const double s = d.objsense;
    for (int prelevel : {0, 766}) {
      if (!best) {
        SCOPED_TRACE(testing::Message() << "model " << t << " (no point), level " << prelevel);
        EXPECT_NE(solve_under_cap(d, prelevel, 1e30, -1e30 * s).status, ZQ_STATUS_OPTIMAL);
        continue;
      }
      const double opt = s * *best;  // minimising sense
      for (double off : {1.0, -0.5, -2.0}) {
        SCOPED_TRACE(testing::Message() << "model " << t << ", level " << prelevel
                                        << ", cap at optimum " << std::showpos << off);
        const child_result r = solve_under_cap(d, prelevel, opt + off, s * (opt - 50));
        EXPECT_LE(s * r.bound, opt + 1e-6) << "handed-back bound above the optimum";
        if (off > 0) {
          ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
          EXPECT_NEAR(s * r.obj, opt, 1e-6);
        }
        if (r.status == ZQ_STATUS_OPTIMAL) {
          EXPECT_TRUE(tarvo_test::oracle_feasible(d, r.x));
        }
      }
    }
    feasible += best.has_value();
  }
  RecordProperty("feasible", feasible);
  EXPECT_GT(feasible, models / 2) << "too few models had a point";
}

}  // namespace
