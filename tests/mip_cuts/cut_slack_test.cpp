// Slack-cut housekeeping: deactivation of the slackest cuts, reactivation of
// violated ones and deletion of the newest cuts.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class SlackCutTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    // Twelve columns: the keep limit applies only below the column count.
    std::vector<double> row(12, 1.0);
    load(make_dense_mip(12, 0, 1, {{row, 'L', 20}}));
  }
  // x0 + x1 <= rhs (a clique cut: short cuts qualify).
  void file(double rhs) {
    std::vector<int> ind{0, 1};
    std::vector<double> val{1, 1};
    ASSERT_EQ(bnb_add_cut(&ctx_, 100, 1, 2, ind.data(), val.data(), 1e-10, rhs, &filed_, 0,
                          nullptr, 0, "CLIQUE"),
              CUT_FILED);
  }
  std::vector<char> active() {
    int k = 0;
    std::vector<char> st(cp_num_cuts(model_));
    ZQgetCutsInfo(model_, &k, st.data());
    return st;
  }
  int filed_ = 0;
};

TEST_F(SlackCutTest, KeepsTheSlackestCutsInactiveUpToTheLimit) {
  for (double r : {3.0, 9.0, 4.0, 12.0, 5.0}) file(r);
  std::vector<double> xv(12, 0.0);
  xv[0] = xv[1] = 1;
  const double *x = xv.data();
  std::vector<int> out(16);
  std::vector<cp_cut_slack> work(16);
  int act = 5, del = 0;
  EXPECT_EQ(delete_slack_cuts(&ctx_, out.data(), work.data(), &act, x, 2, 1e-6, &del, 1), 2);
  EXPECT_EQ(act, 3);
  EXPECT_EQ(del, 2);
  const auto st = active();
  EXPECT_EQ(st[1], 0);  // rhs 9 and 12: the largest slacks
  EXPECT_EQ(st[3], 0);
  EXPECT_NE(st[0], 0);
  // keep -1: every slack cut found.
  EXPECT_EQ(delete_slack_cuts(&ctx_, out.data(), work.data(), nullptr, x, -1, 1e-6, nullptr, 1), 3);
}

TEST_F(SlackCutTest, ViolatedInactiveCutsComeBack) {
  file(3), file(8);
  std::vector<double> xv(12, 0.0);
  xv[0] = xv[1] = 1;
  const double *x = xv.data();
  std::vector<int> out(16);
  std::vector<cp_cut_slack> work(16);
  delete_slack_cuts(&ctx_, out.data(), work.data(), nullptr, x, -1, 1e-6, nullptr, 1);
  int rc = -1;
  std::vector<double> farv(12, 0.0);
  farv[0] = 3, farv[1] = 4;
  const double *far = farv.data();
  EXPECT_EQ(bnb_check_cuts_vio(&ctx_, x, &rc, out.data(), 10, 1e-6), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(bnb_check_cuts_vio(&ctx_, far, &rc, out.data(), 10, 1e-6), 1);
  EXPECT_EQ(rc, 0);
  const auto st = active();
  EXPECT_NE(st[0], 0);  // 7 > 3: violated again
  EXPECT_EQ(st[1], 0);  // 7 <= 8
}

TEST_F(SlackCutTest, DeletesTheNewestCuts) {
  for (double r : {1.0, 2.0, 3.0, 4.0, 5.0}) file(r);
  int buf[8];
  delete_cuts(&ctx_, 2, buf);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[2].rhs, 3.0);
  delete_cuts(&ctx_, 9, buf);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

}  // namespace
}  // namespace tarvo_test
