// A nested solve handed its caller's cutoff as the cap of its own: the
// child searches only for points better than the cap. It reports the
// sub-model's optimum when that lies below the cap, and otherwise no point
// at all (also when the presolve leaves only one point); either way the
// bound it hands back (share mode 2) is one that every point of the
// sub-model meets. Its tree prunes by the cap, so a point above the cap
// that a son's relaxation happens to meet is no optimum: taken as the
// child's incumbent it ended the child "optimal" at that value and handed
// the value back as the caller's bound; and the least bound of the nodes
// left when the tree ran dry is no bound of the sub-model either.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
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
  d.n += 1;
  std::vector<double> a;
  for (int i = 0; i < d.m; ++i) {
    for (int j = 0; j < d.n - 1; ++j) a.push_back(d.at(i, j));
    a.push_back(0);
  }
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

class NestedCutoffCap : public tarvo_test::EnvModelTest {};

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
        ZQdeleteModel(&model_);
        int rc = 0;
        model_ = ZQcreateModel(env_, &rc);
        ASSERT_EQ(tarvo_test::load_dense_mip(model_, d), 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
        internal_bnb_settings set{};
        set.solution_limit = -1;
        set.share_mode = 2;  // the child shares its bound with the caller
        set.prelevel = prelevel;
        set.incumbent_cap = opt + off;
        int lp = 0, br = 0, a = 0, b = 0, c = 0, proven = 0, presolved = 0, stop = 0;
        int stop_data[2] = {0, 0};
        double sim = 0, bar = 0, nlp = 0;
        double bound = s * (opt - 50);  // the caller's own bound, model sense
        char buf[1024] = {};
        ASSERT_EQ(internal_bnbSolve(model_, &set, &lp, &br, &sim, &bar, &nlp, &a, &b, &c, &bound,
                                    &proven, &presolved, &stop, stop_data, nullptr, nullptr, buf,
                                    0, 6),
                  0);
        int status = 0;
        ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &status), 0);
        EXPECT_EQ(presolved, prelevel && mo.presolve_solves ? 1 : 0);
        EXPECT_LE(s * bound, opt + 1e-6) << "handed-back bound above the optimum";
        if (off > 0) {
          EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
        } else if (off < 0) {
          ++searched_below;
          EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << "a point above the cap was taken";
        }
        if (status != ZQ_STATUS_OPTIMAL) continue;
        double z = 0;
        ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &z), 0);
        EXPECT_NEAR(s * z, opt, 1e-6);
        if (!presolved) {
          EXPECT_NEAR(s * bound, opt, 1e-6);  // the child's search closed at its optimum
        }
        std::vector<double> x(static_cast<size_t>(d.n));
        ASSERT_EQ(ZQgetMIPSolution(model_, nullptr, x.data()), 0);
        for (double &v : x) v = std::round(v);
        EXPECT_TRUE(tarvo_test::oracle_feasible(d, x));
      }
    }
  }
  EXPECT_EQ(searched_below, 24);
}

}  // namespace
