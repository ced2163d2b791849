// The binary shifts of two-valued integer columns in the pass loop: they
// wait for a sweep that starts over, so a sweep whose changes were all
// small leaves an integer column on [3, 4] as it is for the stages after
// it (the coefficient stage's row of the size table does not count it as
// a binary), and the presolved solve keeps the optimum.
#include <cstdio>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// The binary count of the first size-table row tagged `tag` (-1: none).
int nbin_of_row(const std::string &log, const char *tag) {
  const size_t at = log.find(std::string("\n ") + tag + " ");
  if (at == std::string::npos) return -1;
  unsigned rows = 0, cols = 0, nnz = 0, nint = 0, nbin = 0;
  const std::string fmt = std::string("\n ") + tag + " %u %u %u %u %u";
  if (std::sscanf(log.c_str() + at, fmt.c_str(), &rows, &cols, &nnz, &nint, &nbin) != 5) return -1;
  return static_cast<int>(nbin);
}

TEST_F(PresolvedSolve, TwoValuedIntegerWaitsForASweepThatStartsOver) {
  Spec s;
  //            x1 x2 x3  y  z
  s.rows = {{2, 3, 4, 1, 2}, {1, 1, 1, 0, -1}, {3, 1, 0, 2, -3}, {4, 7, 0, 0, 0}};
  s.sense = "LGLL";
  s.rhs = {12.5, 0.5, 9.5, 8};
  s.lb = {0, 0, 0, 3, 0}, s.ub = {1, 1, 1, 4, 3};  // y on [3, 4]
  s.cost = {-3, -2, -4, -1, -2};
  s.types = "BBBII";
  double obj[2] = {0, 0};
  const int levels[2] = {0, 3070};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(levels[k]);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = 0;
    ASSERT_EQ(solve(levels[k], &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    obj[k] = mip_obj();
  }
  EXPECT_NEAR(obj[1], obj[0], 1e-9);
  // The first sweep's changes are small: the coefficient stage still sees
  // the three binaries of the loaded model and z, which the knapsack-GUB
  // stage bounds by 1 before it; y, shifted, would make five.
  EXPECT_EQ(nbin_of_row(log_, "ini"), 3) << log_;
  EXPECT_EQ(nbin_of_row(log_, "coe"), 4) << log_;
}

}  // namespace
}  // namespace mippre_test
