// The node loop's objective-cut step: between nodes the pooled
// objective-bound cut follows the best bound once the bound has passed its
// level by more than the step margin times the integrality tolerance, and
// does nothing without a pooled cut.
#include <algorithm>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class LoopObjectiveCutTest : public CutTest {
 protected:
  // Objective 3x + 6y + 9z over [0, 3]^3 with one row x + y + z >= 1: the
  // attainable objective values are the multiples of 3.
  void load_step_model() {
    load(make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'G', 1}}, {3, 6, 9}, 1));
    b_.obj_unit = 3;
    b_.obj_step_cut = 2.999;
    b_.inttol = 1e-5;
  }
  void file_cut(double bound) {
    int budget = 10, filed = 0, res = -1;
    b_.best_bound = bound;
    ASSERT_EQ(bnb_add_objcut(&ctx_, 2, 0, &budget, &filed, nullptr, nullptr, 57342, 0, &res), 0);
    ASSERT_EQ(res, 2);
  }
};

TEST_F(LoopObjectiveCutTest, RaisesThePooledCutOnceTheBoundPassesItsLevel) {
  load_step_model();
  file_cut(10.2);  // filed at 12
  ASSERT_EQ(pooled_cuts()[0].rhs, 12.0);
  // A bound rise that reached the search without the cut (an update that
  // did not ask for it) leaves the cut behind until the step between nodes.
  ASSERT_EQ(bnb_update_global_bound(&b_, nullptr, 0, 0, 4, 12.02, -1.0), 0);
  ASSERT_EQ(pooled_cuts()[0].rhs, 12.0);
  const struct {
    double bound, rhs;
  } steps[] = {
      {12.02, 15},  // past 12 by more than 2.999e-5: raised to the next multiple
      {15.00002, 15},  // within the margin of the level: left alone
      {16.5, 18},
  };
  for (const auto &st : steps) {
    b_.best_bound = std::max(b_.best_bound, st.bound);
    ASSERT_EQ(bnb_objcut_step(&b_), 0);
    EXPECT_EQ(pooled_cuts()[0].rhs, st.rhs) << st.bound;
    EXPECT_EQ(b_.obj_cut_level, st.rhs) << st.bound;
    EXPECT_GE(b_.best_bound, st.bound) << st.bound;
  }
  EXPECT_EQ(cp_num_cuts(model_), 1);  // raised in place, never filed again
}

TEST_F(LoopObjectiveCutTest, FilesNothingWithoutAPooledCut) {
  load_step_model();
  b_.best_bound = 12.02;
  ASSERT_EQ(bnb_objcut_step(&b_), 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(b_.obj_cut_flags & 2, 0);
}

}  // namespace
}  // namespace tarvo_test
