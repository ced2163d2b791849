// Strong branching's learning rule on hand-built candidate lists: how much a
// trial teaches the pseudo-costs of a column, by what the search has already
// observed of it.
//
// The fixture is two binaries a and b at 0.5, each in its own row
// x - u + v = 0.5 whose continuous u and v price the two trials: the down
// trial of a column costs half its v's cost, the up trial half its u's.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class StrongBranchRules : public TreeTest {
 protected:
  // cost: the objective of a, b, ua, va, ub, vb.
  void build_pair(const std::vector<double> &cost) {
    TreeTest::TearDown();
    TreeTest::SetUp();
    build(
        make_dense_mip(6, 0, 1, {{{1, 0, -1, 1, 0, 0}, 'E', 0.5}, {{0, 1, 0, 0, -1, 1}, 'E', 0.5}},
                       cost),
        true, {2, 3, 4, 5});
    root_ = make_root(0);
    bnb_->cur_node = root_;
    bnb_->best_bound = 0;
    bnb_->strongbranchdonum = 0;
    solve_node();
  }
  void solve_node() {
    int st = 0;
    bnb_optimizeLP(bnb_.get(), &st, 0, -1e30, 0);
    ASSERT_TRUE(st == 1 || st == 2);
    ASSERT_NEAR(model_->sol->x[0], 0.5, 1e-9);
    ASSERT_NEAR(model_->sol->x[1], 0.5, 1e-9);
  }
  void observe(int k, float pc, int trials) {
    bnb_->ip.iflags[k] |= IPF_PC_UP_SEEN | IPF_PC_DN_SEEN;
    bnb_->ip.pc_up[k] = bnb_->ip.pc_dn[k] = pc;
    bnb_->tree.pc.up_trials[k] = bnb_->tree.pc.down_trials[k] = trials;
  }
  // Strong branching at `at` over the given candidates (all at 0.5); the
  // pick's column, or -1.
  int branch(int at, std::vector<int> cols, int cap = 4, int mode = 1) {
    std::vector<int> ints(cols.size(), 0);
    std::vector<double> fracs(cols.size(), 0.5);
    sb_result sb{};
    int finished = 0, err = 0, resolve = 0;
    const int pick =
        node_strong_branch(bnb_.get(), at, static_cast<int>(cols.size()), cols.data(),
                           fracs.data(), ints.data(), cap, &sb, &finished, &err, &resolve, 0,
                           nullptr, mode);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(resolve, 0);
    return pick < 0 ? -1 : cols[static_cast<size_t>(pick)];
  }
  int root_ = -1;
};

// a's trials rise by 1 on either side, 2 per unit. A column never observed
// learns that in full; an observed one counts the trials towards its
// reliability and moves the pseudo-costs its children taught a tenth of the
// way towards the trial's figure.
TEST_F(StrongBranchRules, TrialsOfAnObservedColumnCountAndBlendIntoItsPseudoCosts) {
  struct Case {
    const char *name;
    double cost;    // of ua and va
    bool observed;  // both sides observed before, pseudo-costs 100, no trials
    double pc;      // both pseudo-costs after the round
  };
  for (const Case c : {Case{"never observed", 2, false, 2.0}, Case{"observed", 2, true, 90.2}}) {
    build_pair({0, 0, c.cost, c.cost, 1, 1});
    if (c.observed) observe(0, 100, 0);
    EXPECT_EQ(branch(root_, {0}), 0) << c.name;
    EXPECT_NEAR(bnb_->ip.pc_up[0], c.pc, 1e-4 * c.pc) << c.name;
    EXPECT_NEAR(bnb_->ip.pc_dn[0], c.pc, 1e-4 * c.pc) << c.name;
    EXPECT_EQ(bnb_->tree.pc.up_trials[0], 1) << c.name;
    EXPECT_EQ(bnb_->tree.pc.down_trials[0], 1) << c.name;
  }
}

}  // namespace
}  // namespace tarvo_test
