// Rewriting slack pooled disaggregation cuts in place: which two-term cuts
// become the violated variable upper bound of their continuous column, and
// which are left alone (two binaries, a bound the point keeps, pass 1 off).
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SlackDisaggTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // Columns x, y continuous in [0, 5], z, w binary; one loose row.
  void build() {
    DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 20}});
    d.ub[0] = d.ub[1] = 5;
    load(d, "CCBB");
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < 4; ++j) cg_.ivub_link[j] = 0;
  }
  void file(std::vector<int> ind, std::vector<double> val, double rhs) {
    int count = 0;
    ASSERT_EQ(bnb_add_cut(&ctx_, 100, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                          1e-10, rhs, &count, 0, nullptr, 0, "DISAGG"),
              CUT_FILED);
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(SlackDisaggTest, SlackTwoTermCutsBecomeTheViolatedBoundOfTheirContinuousColumn) {
  struct Case {
    const char *name;
    std::vector<int> ind;  // the slack pooled cut, sum <= rhs
    std::vector<double> val;
    double rhs;
    int link;              // ivub_link of x (binary + 1, above n its complement)
    std::vector<double> x;
    int pass1;
    int rewritten;
    std::vector<double> want;  // the pooled cut afterwards (dense), and its rhs
    double want_rhs;
  };
  const std::vector<double> at{3, 1, 0.2, 0.3};
  const Case cases[] = {
      {"plain link", {0, 1}, {1, 1}, 10, 3, at, 1, 1, {1, 0, -5, 0}, 0},
      {"complemented link", {0, 1}, {1, 1}, 10, 3 + 4, {3, 1, 0.8, 0.3}, 1, 1, {1, 0, 5, 0}, 5},
      {"two binaries stay", {2, 3}, {1, 1}, 1, 3, at, 1, 0, {0, 0, 1, 1}, 1},
      {"bound kept by the point", {0, 1}, {1, 1}, 10, 3, {0.5, 1, 0.2, 0.3}, 1, 0, {1, 1, 0, 0}, 10},
      {"no link", {0, 1}, {1, 1}, 10, 0, at, 1, 0, {1, 1, 0, 0}, 10},
      {"pass 1 off", {0, 1}, {1, 1}, 10, 3, at, 0, 0, {1, 1, 0, 0}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build();
    file(c.ind, c.val, c.rhs);
    cg_.ivub_link[0] = c.link;
    EXPECT_EQ(check_slack_disagg_cuts(&ctx_, &cg_, c.x.data(), 1e-6, c.pass1, 0), c.rewritten);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].coef, c.want);
    EXPECT_EQ(cuts[0].rhs, c.want_rhs);
    EXPECT_EQ(cuts[0].sense, 'L');
    EXPECT_EQ(cuts[0].cls, 5);
  }
}

TEST_F(SlackDisaggTest, AnEmptyPoolOrAViolatedCutGivesNothing) {
  build();
  cg_.ivub_link[0] = 3;
  const std::vector<double> x{3, 1, 0.2, 0.3};
  EXPECT_EQ(check_slack_disagg_cuts(&ctx_, &cg_, x.data(), 1e-6, 1, 1), 0);
  file({0, 1}, {1, 1}, 3);  // violated at the point: not slack, kept
  EXPECT_EQ(check_slack_disagg_cuts(&ctx_, &cg_, x.data(), 1e-6, 1, 1), 0);
  EXPECT_EQ(pooled_cuts()[0].rhs, 3.0);
}

TEST_F(SlackDisaggTest, ImpliedBoundCutsKeepTheirSlotWithoutAStrongerLongerCut) {
  // A slack two-term implied-bound cut regenerates at most a two-term cut,
  // which is not taken; with pass 2 off nothing is read at all.
  build();
  cg_.ivub_link[0] = 3;
  std::vector<int> ind{0, 2};
  std::vector<double> val{1, -5};
  int count = 0;
  ASSERT_EQ(bnb_add_cut(&ctx_, 100, 1, 2, ind.data(), val.data(), 1e-10, 1, &count, 0, nullptr, 0,
                        "IBOU"),
            CUT_FILED);
  const std::vector<double> x{0.5, 1, 0.2, 0.3};
  for (int pass2 : {0, 1}) {
    EXPECT_EQ(check_slack_disagg_cuts(&ctx_, &cg_, x.data(), 1e-6, 0, pass2), 0);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 0, -5, 0}));
    EXPECT_EQ(cuts[0].rhs, 1.0);
    EXPECT_EQ(cuts[0].cls, 23);
  }
}

}  // namespace
}  // namespace tarvo_test
