// The search view a separator reads: the cut context carries it from its
// set-up, it points at the search's own records and node bounds, and its
// live values follow the search while a separator runs.
#include <vector>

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
  EXPECT_EQ(v.rhs, b_.rhs);
  EXPECT_EQ(v.row_slack_ub, b_.row_slack_ub);
  EXPECT_EQ(v.sclist, &b_.sclist);
}

TEST_F(ViewTest, StoresAndSettingsTheSearchChangesLaterAreSeen) {
  const search_view &v = ctx_.view;
  // Stores a set-up creates after the context was made (the upper-link store
  // of the root's first cut call, the switching links, the first one-node
  // relaxation point, a conflict graph built by a tree rule) reach the
  // separators that read them through the same view.
  std::vector<int> links(b_.lp.n, 0), bins(2 * b_.lp.n, 0);
  std::vector<double> coefs(b_.lp.n, 0.0), top(b_.lp.n + 1, 0.0);
  int graph_stand_in = 0;
  b_.stored_ivub_link = links.data();
  b_.stored_ivub_coef = coefs.data();
  b_.vub_bin1 = bins.data();
  b_.top_x = top.data();
  b_.cgraph = &graph_stand_in;
  b_.ivb_col = links.data();
  b_.n_knap_rows = 1;
  EXPECT_EQ(*v.ivb_col, links.data());
  EXPECT_EQ(*v.n_knap_rows, 1);
  EXPECT_EQ(*v.stored_ivub_link, links.data());
  EXPECT_EQ(*v.stored_ivub_coef, coefs.data());
  EXPECT_EQ(*v.vub_bin1, bins.data());
  EXPECT_EQ(*v.top_x, top.data());
  EXPECT_EQ(*v.cgraph, &graph_stand_in);
  b_.stored_ivub_link = nullptr, b_.stored_ivub_coef = nullptr, b_.vub_bin1 = nullptr;
  b_.top_x = nullptr, b_.cgraph = nullptr, b_.ivb_col = nullptr, b_.n_knap_rows = 0;
  // Values the root set-up and a nested caller settle during the search.
  b_.obj_step_cut = 1.5;
  b_.usecutoffobj = 2;
  b_.cutoffobj = 7.0;
  b_.own_rhs = 3;
  b_.start_state = START_IN_PLACE;
  EXPECT_EQ(*v.obj_step_cut, 1.5);
  EXPECT_EQ(*v.use_cutoff_obj, 2);
  EXPECT_EQ(*v.cutoff_obj, 7.0);
  EXPECT_EQ(*v.own_rhs, 3);
  EXPECT_EQ(*v.start_state, static_cast<uint32_t>(START_IN_PLACE));
  // A tree rule's view taken at its entry carries the branching settings.
  b_.branchrule = 2;
  b_.pcost_w_hi = 6.25;
  const search_view t = search_view_of(&b_);
  EXPECT_EQ(t.branch_rule, 2);
  EXPECT_EQ(t.pcost_w_hi, 6.25);
  EXPECT_EQ(search_sense(t), b_.lp.objsign < 0 ? -1.0 : 1.0);
}

}  // namespace
}  // namespace tarvo_test
