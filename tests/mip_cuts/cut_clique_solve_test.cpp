// The clique, GUB-cover and cardinality families through the public MIP
// entry: small set-packing and knapsack models reach their optima with the
// cuts off, at the default levels and with the cardinality bit added.
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class CliqueSolveTest : public EnvModelTest {
 protected:
  // Optimum of d (all binary) at the given cut level (-1 the defaults, or
  // the defaults plus `extra`).
  double optimum(const DenseMip &d, int level, int extra) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    EXPECT_EQ(load_dense_mip(model_, d, true), 0);
    for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE}) {
      int v = level;
      if (level < 0) ZQgetModelIntParameter(model_, id, &v), v |= extra;
      ZQsetModelIntParameter(model_, id, v);
    }
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    return obj;
  }
};

TEST_F(CliqueSolveTest, SmallPackingAndKnapsackModelsKeepTheirOptima) {
  struct solve_case {
    const char *name;
    DenseMip d;
    double opt;
  };
  const std::vector<solve_case> cases{
      {"three pair rows",
       make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}, {{0, 1, 1}, 'L', 1}},
                      {1, 1, 1}, -1),
       1},
      {"knapsack with a GUB pair",
       make_dense_mip(4, 0, 1, {{{3, 3, 2, 2}, 'L', 5}, {{1, 1, 0, 0}, 'L', 1}}, {5, 5, 4, 4}, -1),
       9},
  };
  constexpr int kCardinality = 8192;
  for (const solve_case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(optimum(c.d, 0, 0), c.opt, 1e-9);
    EXPECT_NEAR(optimum(c.d, -1, 0), c.opt, 1e-9);
    EXPECT_NEAR(optimum(c.d, -1, kCardinality), c.opt, 1e-9);
  }
}

}  // namespace
}  // namespace tarvo_test
