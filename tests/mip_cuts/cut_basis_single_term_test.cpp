// A basis-round cut that keeps a single term is a bound of its column: it
// must reach the search through the derived-bound list, so that the cut loop
// re-solves before the node's point is judged. Set at once inside the pass,
// the bound fixed an integer column the stale point held at 0.5, and the
// point was taken as an integral incumbent better than the optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class BasisSingleTerm : public EnvModelTest {};

TEST_F(BasisSingleTerm, SearchWithBasisCutsKeepsItsPointsIntegral) {
  // Found by the random hunt (basis cuts alone at the top and in the tree).
  DenseMip d = make_dense_mip(7, 0, 1,
                              {{{-1, 0, 0, 0, -1, -3, 6}, 'L', 3},
                               {{3, 1, -1, -1, 0, 0, 0}, 'E', -1},
                               {{0, -1, 0, 6, 2, 0, -1}, 'L', 7.5}},
                              {-6, 4, 2.5, -4.5, -6, -5.5, 1});
  d.lb[1] = -2, d.ub[1] = 2;
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  for (int prelevel : {-1, 0}) {
    SCOPED_TRACE(prelevel);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 4096);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 4096);
    if (prelevel == 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    std::vector<double> x(d.n);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    EXPECT_NEAR(obj, *opt, 1e-9);
    for (int j = 0; j < d.n; ++j) EXPECT_EQ(x[j], std::round(x[j])) << "column " << j;
  }
}

}  // namespace
}  // namespace tarvo_test
