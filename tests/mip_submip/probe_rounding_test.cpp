// The objective-cut probe rounds a fractional relaxation point with the
// dispatcher's ordinary limit on hard columns: one collected column that is
// not easy to round must not turn it to the equality-GUB rounding, which
// cannot place general integers in inequality rows.
#include <vector>

#include "mip/submip/submip.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class ProbeRoundingTest : public SearchRecordTest {};

TEST_F(ProbeRoundingTest, ProbePointIsRoundedByTheMainPath) {
  // min -x0 + 2 x1 - 2 x2 over integers in [0, 4]; the relaxation is at
  // (0.5, 0, 4), -8.5; rounding x0 down gives the optimum (0, 0, 4), -8.
  const std::vector<DenseRow> rows = {
      {{2, 1, 1}, 'G', 3.5}, {{3, 2, 1}, 'L', 5.5}, {{1, 1, -1}, 'L', 0}};
  load(make_dense_mip(3, 0, 4, rows, {-1, 2, -2}, 1), {});
  ASSERT_LE(b_.has_incumbent, 0);
  const int n = 3, m = 3;
  std::vector<double> bwork(4 * (n + m) + 16), x(n + 1);
  std::vector<int> list(4 * (n + m) + 16);
  double obj = 0;
  int nfrac = 0, solved = 0, aux = 0, status = 0;
  submip::bnb_compute_lp_cut(&b_, &obj, x.data(), bwork.data(), list.data(),
                             static_cast<int>(bwork.size()), static_cast<int>(list.size()), &nfrac,
                             &solved, &aux, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(solved, 1);
  EXPECT_NEAR(obj, -8.5, 1e-9);
  EXPECT_EQ(nfrac, 1);
  ASSERT_GT(b_.has_incumbent, 0);
  EXPECT_NEAR(b_.best_obj, -8, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
