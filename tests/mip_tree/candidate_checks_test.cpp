// Candidate checks after a bound change: a GUB row used up by its column
// at 1 fixes the other fractional members (at the node or for the whole
// search), a binary equality row with residual 0 fixes its members, a
// residual below -0.5 proves the node infeasible, a row that forces nothing
// nominates its member, and the list check passes over what it must.
#include <gtest/gtest.h>

#include <vector>

#include "mip/data/lpdata_classify.h"
#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class CandidateChecks : public TreeTest {
 protected:
  void TearDown() override {
    if (bnb_) bnb_->relax.x = nullptr;
    TreeTest::TearDown();
  }
  // One row over four 0/1 columns with the given class.
  void make(const std::vector<double> &coef, char sense, double rhs, int cls) {
    DenseMip d = make_dense_mip(4, 0, 1, {{coef, sense, rhs}});
    build(d);
    if (!bnb_->lp.acol) {
      ASSERT_EQ(lpdata_create_acol(&bnb_->lp), 1);
    }
    bnb_->lp.rowclass[0] = static_cast<char>(cls);
    bnb_->inttol = 1e-6;
    bnb_->zero_tol = 1e-10;
    root_ = make_root();
  }
  void point(const std::vector<double> &x) {
    x_ = x;
    bnb_->relax.x = x_.data();
  }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
  int ilb(int j) { return bnb_->ip.ilb[bnb_->ip.intmap[j]]; }
  std::vector<double> x_;
  int root_ = -1;
};

TEST_F(CandidateChecks, UsedUpGubRowFixesItsFractionalMembers) {
  // x0 + x1 + x2 + x3 <= 1 with x0 at 1: x1 (0.3) and x3 (0.6) go to 0; x2
  // at 0.0 stays free. At the node the fixings are bin-node entries of it,
  // for the whole search tree-wide bounds.
  for (bool global : {false, true}) {
    SCOPED_TRACE(global);
    TearDown();
    SetUp();
    make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
    bnb_->ip.ilb[bnb_->ip.intmap[0]] = 1;
    point({1, 0.3, 0.0, 0.6});
    EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, global ? -1 : root_, nullptr, nullptr,
                                          nullptr),
              2);
    EXPECT_EQ(iub(1), 0);
    EXPECT_EQ(iub(2), 1);
    EXPECT_EQ(iub(3), 0);
    EXPECT_EQ(ub_[1], global ? 0.0 : 1.0);
    int entries = 0;
    for (int e = node(root_).binhead; e >= 0; e = bnb_->pool.bin_nodes[e].next) ++entries;
    EXPECT_EQ(entries, global ? 0 : 2);
  }
}

TEST_F(CandidateChecks, BinaryEqualityRows) {
  // x0 fixed at 0 and x1..x3 free: -x1 - x2 - x3 = 0 fixes the members to 0;
  // x1 + x2 + x3 = -0.7 cannot be met; = -0.3 forces nothing.
  struct Case {
    double sign, rhs;
    int result;
    int ub1;
  };
  for (const Case c : {Case{-1, 0, 3, 0}, Case{1, -0.7, -1, 1}, Case{1, -0.3, 0, 1}}) {
    SCOPED_TRACE(c.rhs);
    TearDown();
    SetUp();
    make({1, c.sign, c.sign, c.sign}, 'E', c.rhs, RCLS_BIN_UNIT);
    bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
    point({0, 0.5, 0.2, 0.4});
    EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, root_, nullptr, nullptr, nullptr),
              c.result);
    EXPECT_EQ(iub(1), c.ub1);
  }
}

TEST_F(CandidateChecks, RowThatForcesNothingNominatesAMember) {
  // x0 at 0 leaves the GUB row open: the first fractional member (x1,
  // distance 0.4) gives way to x3 (distance 0.2, above 0.1); x2 at 0.05 is
  // too near to count.
  make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
  bnb_->ip.iub[bnb_->ip.intmap[0]] = 0;
  point({0, 0.4, 0.05, 0.2});
  std::vector<int> list(4, -1);
  int len = 0;
  EXPECT_EQ(strong_check_gub_rows_invar(bnb_.get(), 0, root_, nullptr, &len, list.data()), 0);
  ASSERT_EQ(len, 1);
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(iub(3), 1);
}

TEST_F(CandidateChecks, ListCheckPassesOverDroppedFixedAndSkippedEntries) {
  make({1, 1, 1, 1}, 'L', 1, RCLS_SETPACK);
  bnb_->ip.iub[bnb_->ip.intmap[2]] = 0;
  point({0.5, 0.5, 0, 0.5});
  const std::vector<int> cols{~0, 1, 2}, floors{0, 0, 0};
  EXPECT_EQ(strong_check_frac_list(bnb_.get(), root_, 1, 3, cols.data(), floors.data(), nullptr), 0);
  EXPECT_EQ(ilb(1), 0);
  EXPECT_EQ(iub(1), 1);
}

}  // namespace
}  // namespace tarvo_test
