// Nonlinear fallback of the relaxation solves: a root relaxation that the
// barrier finds not convex ends the search with 2018 unless the settings let
// the search switch to the nonlinear method, which then solves it
// (min -x0^2 - x1, x0 + x1 <= 3.5, x0 integer in [0, 3], x1 in [0, 3]:
// optimum -9.5 at x0 = 3, x1 = 0.5).
#include "bnb_fixture.h"
#include "tarvo/structured.h"

namespace tarvo_test {
namespace {

TEST_F(BnbTest, NonConvexRootFallsBackToTheNonlinearMethodWhenAllowed) {
  std::vector<DenseRow> rows = {{{1, 1}, 'L', 3.5}};
  ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 3, rows, {0, -1}), false), 0);
  ASSERT_EQ(ZQloadVarType(model_, "IC"), 0);
  const int qr[] = {-1}, c1[] = {0}, c2[] = {0};
  const double q[] = {-2.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, c1, c2, q), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 3);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 0);
  struct Case {
    int ipm2grg;    // ZQ_IPARAM_NLP_IPM2GRG
    int rc;         // result of ZQsolveMIP
    int status;     // MIP status
  };
  for (const Case c : {Case{0, ZQERR_NOT_CONVEX, -1}, Case{1, 0, ZQ_STATUS_OPTIMAL}}) {
    SCOPED_TRACE(c.ipm2grg);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_IPM2GRG, c.ipm2grg);
    int status = 0;
    EXPECT_EQ(ZQsolveMIP(model_, &status), c.rc);
    if (c.status < 0) continue;
    EXPECT_EQ(status, c.status);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, -9.5, 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test
