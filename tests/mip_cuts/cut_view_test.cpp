// The search view a separator reads: the cut context carries it from its
// set-up, it points at the search's own records and node bounds, and its
// live values follow the search while a separator runs.
#include "mip/bnb/search_view.h"

#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class ViewTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    load(make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 6}}), types_);
  }
  std::string types_;
};

TEST_F(ViewTest, ContextViewPointsAtTheSearchAndFollowsItsLiveValues) {
  const search_view &v = ctx_.view;
  EXPECT_EQ(v.model, b_.model);
  EXPECT_EQ(v.lp, &b_.lp);
  EXPECT_EQ(v.ip, &b_.ip);
  EXPECT_EQ(v.lb, b_.lb);
  EXPECT_EQ(v.ub, b_.ub);
  EXPECT_EQ(v.relax, &b_.relax);
  EXPECT_EQ(v.int_tol, b_.inttol);
  EXPECT_EQ(v.feas_tol, b_.feas_tol);
  EXPECT_EQ(v.cut_tol, b_.cut_tol);
  // An incumbent and a bound found after the context was set up are seen.
  b_.best_obj = 12.5;
  b_.best_bound = 3.25;
  b_.cutoff = 12.0;
  b_.bnb_status = BNB_INCUMBENT;
  EXPECT_EQ(*v.best_obj, 12.5);
  EXPECT_EQ(*v.best_bound, 3.25);
  EXPECT_EQ(*v.cutoff, 12.0);
  EXPECT_EQ(*v.bnb_status, BNB_INCUMBENT);
  // A node bound the search moves is the one the view reads.
  b_.ub[1] = 2.0;
  EXPECT_EQ(v.ub[1], 2.0);
}

}  // namespace
}  // namespace tarvo_test
