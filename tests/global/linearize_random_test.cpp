// Random models of two to four integer variables using every operator
// family the linearization rewrites: loaded with ZQ_IPARAM_NLP_LINEARZ 3
// and solved as a MIP, each must reach the optimum found by enumerating
// every integer point of the model as written (a rewrite that cuts off a
// point or admits a wrong value shows up as a mismatch).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "global/linearize_random_models.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::RandomLnzModel;

class LinearizeRandom : public tarvo_test::EnvModelTest {
 protected:
  ZQmodel *fresh(int linearz) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, linearz);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
    // The strictness of the comparison rows is kept well above the solver's
    // feasibility tolerance; the values these models compare differ by more.
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_DELTA, 1e-4);
    return m;
  }
};

TEST_F(LinearizeRandom, MipOptimumMatchesEnumeration) {
  constexpr int kModels = 60;
  int checked = 0;
  for (unsigned seed = 1; seed <= kModels; ++seed) {
    SCOPED_TRACE(seed);
    const RandomLnzModel g(seed);
    Lists l;
    g.build(l, 0);
    ZQmodel *plain = fresh(1);
    // Row-by-row loading keeps the lists of a model that reads as linear.
    ZQsetModelIntParameter(plain, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
    ASSERT_EQ(l.load(plain), 0);
    const auto pts = g.points();
    std::vector<double> obj(pts.size()), con(pts.size());
    int rc = 0;
    for (size_t k = 0; k < pts.size(); ++k) {
      obj[k] = tarvo_test::lnz_row_value(plain, 0, pts[k], &rc);
      ASSERT_EQ(rc, 0);
      con[k] = tarvo_test::lnz_row_value(plain, 1, pts[k], &rc);
      ASSERT_EQ(rc, 0);
    }
    ZQdeleteModel(&plain);
    // The bound keeps a point of the box feasible.
    const double bound = con[(seed * 7) % pts.size()];
    double best = g.sense() == ZQ_MAX ? -1e300 : 1e300;
    for (size_t k = 0; k < pts.size(); ++k)
      if (con[k] <= bound + 1e-9)
        best = g.sense() == ZQ_MAX ? std::max(best, obj[k]) : std::min(best, obj[k]);
    g.build(l, bound);
    ZQmodel *lin = fresh(3);
    ASSERT_EQ(l.load(lin), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(lin, &status), 0);
    double got = 0;
    ASSERT_EQ(ZQgetInfo(lin, ZQ_DINFO_MIP_OBJ, &got), 0);
    // The search may report a point integral within its integrality
    // tolerance at its own value (seed 41: x1 = -0.999997833, 3.4e-6 below).
    EXPECT_NEAR(got, best, 1e-5 * (1 + std::fabs(best)));
    ZQdeleteModel(&lin);
    ++checked;
  }
  EXPECT_EQ(checked, kModels);
}

}  // namespace
