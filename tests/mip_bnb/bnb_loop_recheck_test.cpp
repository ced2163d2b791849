// A node whose relaxation comes back below the bound it inherited is
// checked again with its own duals: they become the search's trusted
// reduced costs, the forced pre-check fixes what they prove against the
// cutoff and the changed node is solved again; a node at or above its
// inherited bound is left as it is. On an objective grid a solved node's
// value is bounded by the next attainable value where that decides.
//
// Fixture: min x0 + 10 x1 + 2 y, x0 + x1 + y >= 1.5, x0 integer in [0, 5],
// x1 binary, y continuous in [0, 10]: the relaxation is x0 = 1.5 (value
// 1.5) and x1 has the reduced cost 9, so with a cutoff of 5 the node's own
// duals prove x1 = 0.
#include <gtest/gtest.h>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/data/ipdata.h"
#include "mip/tree/tree.h"

namespace tarvo_test {
namespace {

class RecheckBelowInherited : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(load_mixed_three(b_));
    loaded_ = true;
    bnb_optimizeLP(&b_, &status_, 4, -1e30, 0);
    ASSERT_TRUE(status_ == RLX_OPTIMAL || status_ == RLX_BASIC_OPTIMAL) << status_;
    ASSERT_NEAR(b_.model->sol->pobj, 1.5, 1e-9);
    b_.cutoff = 5;  // an incumbent of value 5
    b_.best_obj = 5;
    b_.bnb_status = BNB_INCUMBENT;
    b_.rc_kept = 0;
    // The node under test: a root of its own, as the search makes one (the
    // search stopped before it made its pool).
    if (b_.pool.capacity == 0) {
      ASSERT_EQ(node_create_NodePool(&b_.pool, 8, 0, 0, b_.ip.nbin, model_), 0);
      b_.pool.int_index = b_.ip.intmap;
      b_.pool.owner = &b_;
    }
    ASSERT_EQ(node_get_freeNode(&b_.pool, &node_), 0);
    node_initialize(&b_.pool, node_, -1, 0);
    b_.pool.nodes[node_].mod = modification{};
    b_.root_node = b_.cur_node = b_.at_node = node_;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    BnbTest::TearDown();
  }
  int iub(int j) const { return b_.ip.iub[b_.ip.intmap[j]]; }

  bnbdata b_{};
  bool loaded_ = false;
  int status_ = 0;
  int node_ = -1;
};

TEST_F(RecheckBelowInherited, NodeBelowItsInheritedBoundIsFixedByItsOwnDualsAndSolvedAgain) {
  b_.pool.nodes[node_].bound = 3.0;  // the parent promised more than 1.5
  const int solves = b_.lp_solves;
  ASSERT_EQ(bnb_recheck_below_inherited(&b_, node_, &status_), 0);
  EXPECT_EQ(b_.rc_kept, 1);
  EXPECT_EQ(iub(1), 0) << "x1's reduced cost 9 exceeds the gap to the cutoff";
  EXPECT_EQ(b_.model->ub[1], 0.0);
  EXPECT_GE(b_.lp_solves, solves + 1) << "the changed node is solved again";
  EXPECT_TRUE(status_ == RLX_OPTIMAL || status_ == RLX_BASIC_OPTIMAL) << status_;
}

TEST_F(RecheckBelowInherited, NodeAtItsInheritedBoundIsLeftAlone) {
  b_.pool.nodes[node_].bound = 1.5;
  const int solves = b_.lp_solves;
  ASSERT_EQ(bnb_recheck_below_inherited(&b_, node_, &status_), 0);
  EXPECT_EQ(b_.rc_kept, 0);
  EXPECT_EQ(iub(1), 1);
  EXPECT_EQ(b_.lp_solves, solves);
}

// On an objective grid of step 0.25 (incumbent 13.75, so the cutoff lies
// just above 13.5 and the global bound is 13.375) a solved node is bounded
// by the next grid value above its relaxation value when that reaches the
// cutoff (13.5003 cannot beat 13.75: the node is pruned) or when the value
// fell below the global bound; otherwise it keeps its value. An unreliable
// answer, and a search without a grid, keep the value.
TEST_F(RecheckBelowInherited, NodeValueOnAnObjectiveGridIsBoundedByTheNextAttainableValue) {
  b_.obj_unit = 0.25;
  b_.obj_step_cut = 0.249;
  b_.cutoff = 13.5011;
  b_.best_bound = 13.375;
  struct Case {
    int status;
    double z, bound;
  };
  for (const Case c : {Case{RLX_OPTIMAL, 13.5003, 13.75}, Case{RLX_BASIC_OPTIMAL, 13.45, 13.45},
                       Case{RLX_OPTIMAL, 13.3, 13.5}, Case{RLX_UNRELIABLE, 13.5003, 13.5003}})
    EXPECT_DOUBLE_EQ(bnb_node_value_bound(&b_, c.status, c.z), c.bound) << c.z;
  EXPECT_GE(bnb_node_value_bound(&b_, RLX_OPTIMAL, 13.5003), b_.cutoff);
  b_.obj_step_cut = 0;
  EXPECT_DOUBLE_EQ(bnb_node_value_bound(&b_, RLX_OPTIMAL, 13.5003), 13.5003);
}

}  // namespace
}  // namespace tarvo_test
