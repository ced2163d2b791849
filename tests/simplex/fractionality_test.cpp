// Fractional basic integer columns and the MIP violation list.
#include "simplex_fixture.h"

namespace spx_test {
namespace {

class Fractionality : public SimplexTest {
 protected:
  // Four integer columns with bounds [0, 10], all basic except in a 4-row LP
  // of unit rows; xbar carries the values to test.
  glp *setup(const std::vector<double> &values) {
    Lp lp;
    int n = static_cast<int>(values.size());
    for (int j = 0; j < n; ++j) {
      lp.c.push_back(1);
      lp.b.push_back(1);
      lp.types += "L";
      lp.beg.push_back(j);
      lp.rows.push_back(j);
      lp.vals.push_back(1);
      lp.lb.push_back(0);
      lp.ub.push_back(10);
    }
    lp.beg.push_back(n);
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x80), 0);
    EXPECT_EQ(load(lp), 0);
    EXPECT_EQ(ZQloadVarType(model_, std::string(n, 'I').c_str()), 0);
    EXPECT_EQ(ZQI_LoadAllStats(model_), 0);
    int rc = 0;
    glp_ = spx_lpini_model(model_, &rc);
    EXPECT_NE(glp_, nullptr) << rc;
    for (int j = 0; j < n; ++j) {
      glp_->cbas[j] = j;
      glp_->rbas[j] = j;
      glp_->xbar[j] = values[j];
      glp_->cbas[n + j] = -1;
    }
    return glp_;
  }
};

TEST_F(Fractionality, CountsFractionalBasicIntegers) {
  glp *g = setup({2.9999995, 2.5, 11.5, 4});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(zqi_is_frac(g, 0), 0);
  EXPECT_EQ(zqi_is_frac(g, 1), 1);
  EXPECT_EQ(zqi_is_frac(g, 2), 1);  // outside its bounds: f = 0.5
  EXPECT_EQ(zqi_count_frac(g), 2);
  EXPECT_EQ(zqi_count_frac_b(g), 0);  // no MIP search attached
  EXPECT_EQ(g->svec_n4->nnz, 0);
}

TEST_F(Fractionality, ViolationListOrder) {
  glp *g = setup({3 + 1e-9, 3.5, 3.00005, 3, 3.5});
  ASSERT_NE(g, nullptr);
  int cols[] = {0, 1, 2, 3, 4};
  int level[] = {0, 0, 0, 0, 4};
  int flags[] = {0x800, 0, 0, 0, 0};
  spx_mip_ints mi;
  mi.n = 5;
  mi.cols = cols;
  mi.level = level;
  mi.flags = flags;
  int list[5] = {-1, -1, -1, -1, -1};
  int nnear = -1, nint = -1, nfix = -1;
  int r = zqi_vio_list_basis_b(g, &mi, list, 1e-6, 8e-6, &nnear, &nint, &nfix);
  // 0: strict column at 3+1e-9 is fractional; 1: 3.5; 4: level 4 gives
  // f = 0.125, fractional; 2: nearly integral; 3: integral.
  EXPECT_EQ(r, 4);
  EXPECT_EQ(nnear, 1);
  EXPECT_EQ(nint, 1);
  EXPECT_EQ(nfix, 0);
  EXPECT_EQ(std::vector<int>(list, list + 5), (std::vector<int>{0, 1, 4, 2, 3}));
}

}  // namespace
}  // namespace spx_test
