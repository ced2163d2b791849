// The filing funnel refuses a cut whose terms or right-hand side reach the
// size the separators count as infinite (or are not numbers): such a cut
// comes from an infinite bound taken as a value, and written as a row it
// left the root relaxation of a fixed-charge model unsolvable in unscaled
// form, so its re-solves answered "infeasible" for a node holding the
// optimum. Large finite cuts are still filed.
#include <cmath>
#include <limits>

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class FunnelInfiniteTest : public CutTest {
 protected:
  // Three columns in [0, 4], one row x0 + x1 + x2 <= 6.
  void SetUp() override {
    CutTest::SetUp();
    load(make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 6}}));
  }
  int file(int sense, std::vector<int> ind, std::vector<double> val, double rhs) {
    return bnb_add_cut(&ctx_, 100, sense, static_cast<int>(ind.size()), ind.data(), val.data(),
                       b_.zero_tol, rhs, &filed_, 0, nullptr, 0, "FLOW");
  }
  int filed_ = 0;
};

TEST_F(FunnelInfiniteTest, CutsWithInfiniteTermsOrRightHandSidesAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::vector<double> val;
    double rhs;
  } refused[] = {
      {{-3e30}, -3e30},      // x0 >= 1 scaled by three times the infinity
      {{1, 1e28}, 2},        // one term at the bound
      {{1, 1}, -1e29},       // right-hand side beyond it
      {{1, nan}, 1},         // not a number
      {{1, 1}, inf},         // an infinite right-hand side
  };
  for (const auto &c : refused) {
    std::vector<int> ind;
    for (size_t k = 0; k < c.val.size(); ++k) ind.push_back(static_cast<int>(k));
    EXPECT_EQ(file(1, ind, c.val, c.rhs), CUT_REFUSED) << "first term " << c.val[0];
  }
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(filed_, 0);
  // A large but finite cut still goes in.
  EXPECT_EQ(file(1, {0, 1}, {1e20, 1}, 4e20), CUT_FILED);
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

}  // namespace
}  // namespace tarvo_test
