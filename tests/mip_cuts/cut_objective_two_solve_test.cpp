// Two-value objective cuts through the public MIP entry: small all-integer
// models whose objective falls into two magnitudes once the root fixes a
// column keep their enumerated optimum with the cuts on, alone and together
// with the tree's bound tightening, with and without the MIP presolve.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct Setting {
  const char *what;
  int prelevel, cut_top, tree;  // negative: the default
};

void expect_optimum(ZQenv *env, const DenseMip &d, const Setting &s) {
  SCOPED_TRACE(s.what);
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(load_dense_mip(m, d), 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  const int ids[] = {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_PRELEVEL_TREE};
  const int vals[] = {s.prelevel, s.cut_top, s.tree};
  for (int k = 0; k < 3; ++k)
    if (vals[k] >= 0) ZQsetModelIntParameter(m, ids[k], vals[k]);
  int status = -1;
  double obj = 0;
  EXPECT_EQ(ZQsolveMIP(m, &status), 0);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, *opt, 1e-6);
  ZQdeleteModel(&m);
}

class TwoValueSolveTest : public EnvModelTest {};

// Each model has a column in no row and a column the row fixes, so the
// remaining objective has exactly two magnitudes.
TEST_F(TwoValueSolveTest, ModelsKeepTheirOptimumWithTreeTightening) {
  // max -4x0 + 3.5x1 - x2 - 3.5x3, x0 in [1, 2]; -3x0 + x2 + x3 <= -4.5;
  // optimum -4.5 at (2, 1, 0, 0).
  DenseMip a = make_dense_mip(4, 0, 1, {{{-3, 0, 1, 1}, 'L', -4.5}}, {-4, 3.5, -1, -3.5}, -1);
  a.lb[0] = 1, a.ub[0] = 2;
  // min -1.5x1 - 1.5x2 + 2.5x3 - 0.5x4, x1 in [2, 3]; 2x0 + 2x1 + 5x3 + x4 >= 11;
  // optimum -4 at (0, 3, 1, 1, 1).
  DenseMip b = make_dense_mip(5, 0, 1, {{{2, 2, 0, 5, 1}, 'G', 11}}, {0, -1.5, -1.5, 2.5, -0.5});
  b.lb[1] = 2, b.ub[1] = 3;
  const Setting settings[] = {
      {"presolve off, root cut bit 2048, tree level 2", 0, 2048, 2},
      {"presolve off, the rest at defaults", 0, -1, -1},
      {"defaults", -1, -1, -1},
      {"presolve off, root cut bit 2048, tree level 0", 0, 2048, 0},
  };
  for (const DenseMip *d : {&a, &b})
    for (const Setting &s : settings) expect_optimum(env_, *d, s);
}

}  // namespace
}  // namespace tarvo_test
