// The step that improves an incumbent with its integers fixed, on a search
// whose relaxations have moved to the barrier: its first relaxation (the
// continuous rest of the model under the fixed integers) is solved by the
// barrier when the model has more than twice as many columns as integer
// columns, by the node method otherwise, and the node method is the
// search's own again when the step returns.
#include <string>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pump/pump.h"
#include "mip_pump/pump_fixture.h"

namespace tarvo_test {
namespace {

struct BarrierCase {
  const char *name;
  std::string types;  // the integer column y is column 0
  bool barrier;       // the first relaxation goes to the barrier
};

class FixedIntegerMethodTest : public PumpTest, public testing::WithParamInterface<BarrierCase> {};

// min y + x1 + 2 x2 + 3 x3 with y + x1 + x2 + x3 >= 5, x1 - x2 <= 2 and
// y + x3 <= 4; the incumbent (1, 3, 1, 0.5) of value 7.5 improves to 6 with
// y fixed at 1.
TEST_P(FixedIntegerMethodTest, TheFirstRelaxationFollowsTheSearchToTheBarrier) {
  const BarrierCase &c = GetParam();
  DenseMip d = make_dense_mip(
      4, 0, 10, {{{1, 1, 1, 1}, 'G', 5}, {{0, 1, -1, 0}, 'L', 2}, {{1, 0, 0, 1}, 'L', 4}},
      {1, 1, 2, 3});
  d.ub[0] = 4;
  load(d, c.types);
  std::vector<double> inc = {1, 3, 1, 0.5};
  int st = 0;
  bnb_update_ipsol(&b_, inc.data(), -1, 1, 0, 7.5, -1, &st, 12);
  ASSERT_EQ(b_.bnb_status, 3);
  int rst = 0;
  bnb_optimizeLP(&b_, &rst, 2, -BNB_INF, 0);
  b_.node_lp_method = 3;  // the search's relaxations went to the barrier
  const int reopt = b_.reopt;
  const double ipm0 = b_.iter_ipm;
  int flag = -1;
  EXPECT_EQ(
      bnb_fixe_ints_opt(&b_, 1, &flag, b_.iwork, b_.dwork, b_.iwork_len, -1, 0, -1, b_.dwork_len),
      0);
  EXPECT_EQ(b_.reopt, reopt);
  EXPECT_EQ(b_.iter_ipm > ipm0, c.barrier);
  EXPECT_NEAR(b_.best_obj, 6, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Columns, FixedIntegerMethodTest,
                         testing::Values(BarrierCase{"OneIntegerOfFour", "ICCC", true},
                                         BarrierCase{"TwoIntegersOfFour", "IICC", false}),
                         [](const testing::TestParamInfo<BarrierCase> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tarvo_test
