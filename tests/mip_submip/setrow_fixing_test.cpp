// The set-row fixing rules of the dives on small packing and covering
// models: the leading member of a packing row and what it forces, a
// reference point that vetoes the guess, members at literal 0, covering
// rows met by the column that covers most of them, and the release rules
// after an infeasible step. After every call the row activity bounds agree
// with a recount.
#include <map>
#include <string>
#include <vector>

#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

class SetRowFixingTest : public SearchRecordTest {
 protected:
  int lead(const std::vector<double> &x, const double *ref, int *nf, double *last) {
    return submip::look_at_gub_eq(&b_, x.data(), nf, saved_lb_.data(), saved_ub_.data(), 100, b_.ip.nint, ref, last);
  }
  // Fixes j at v and follows it, as a dive does.
  void fix_follow(int j, int v) {
    fix(j, v);
    ASSERT_GE(submip::imply_bound_tight(&b_, j, saved_lb_.data(), saved_ub_.data(), queue_.data()), 0);
  }
};

TEST_F(SetRowFixingTest, LeadingMemberOfAPackingRow) {
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}});
  struct lead_case {
    std::string name;
    std::vector<double> x;
    std::vector<double> ref;  // empty: none
    int result;
    std::map<int, int> after;
  };
  const std::vector<lead_case> cases = {
      {"no sure member", {0.4, 0.3, 0.3}, {}, 0, {}},
      {"the leader at 1 forces the others", {0.95, 0.05, 0}, {}, 1, {{0, 1}, {1, 0}, {2, 0}}},
      {"a reference against it fixes the row at 0", {0.95, 0.05, 0}, {0, 1, 0}, 1, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const lead_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(d, {RCLS_SETPACK});
    int nf = 0;
    double last = 0;
    EXPECT_EQ(lead(c.x, c.ref.empty() ? nullptr : c.ref.data(), &nf, &last), c.result);
    EXPECT_EQ(fixed(), c.after);
    if (c.result == 1) {
      EXPECT_DOUBLE_EQ(last, 0.95);
    }
    expect_activities_current();
  }
}

TEST_F(SetRowFixingTest, MembersAtZeroAreFixedThereOnly) {
  load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'L', 1}}), {RCLS_SETPACK});
  int nf = 0;
  const std::vector<double> x = {0, 0.3, 0.7, 0};
  EXPECT_EQ(submip::look_at_gub_eq2(&b_, x.data(), &nf, saved_lb_.data(), saved_ub_.data(), 10), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}, {3, 0}}));
  EXPECT_EQ(nf, 2);
  expect_activities_current();
}

TEST_F(SetRowFixingTest, CoveringRowsAreMetByTheColumnCoveringMost) {
  // x0 covers three rows at 0.6 with no cost; each other column one row.
  load(make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'G', 1}, {{1, 0, 1, 0}, 'G', 1}, {{1, 0, 0, 1}, 'G', 1}}),
       {RCLS_COVER, RCLS_COVER, RCLS_COVER});
  int nf = 0;
  const std::vector<double> x = {0.6, 0.4, 0.4, 0.4};
  EXPECT_EQ(submip::look_at_glb(&b_, x.data(), &nf, saved_lb_.data(), saved_ub_.data()), 3);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 1}}));
  EXPECT_EQ(nf, 1);
  expect_activities_current();
}

TEST_F(SetRowFixingTest, WeakestPackingFixingGoesBackWithWhatItForced) {
  load(make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 1}, 'L', 1}}),
       {RCLS_SETPACK, RCLS_SETPACK});
  for (int j = 0; j < 6; ++j) b_.lp.colclass[j] = 1;
  const std::vector<double> x = {0.6, 0.2, 0.2, 0.8, 0.1, 0.1};
  EXPECT_EQ(submip::look_at_gub_inv_eq(&b_, x.data(), saved_lb_.data(), saved_ub_.data()), 0);
  fix_follow(0, 1);
  fix_follow(3, 1);
  // x0 has the smaller literal: it goes back with the two members it forced.
  EXPECT_EQ(submip::look_at_gub_inv_eq(&b_, x.data(), saved_lb_.data(), saved_ub_.data()), 3);
  EXPECT_EQ(fixed(), (std::map<int, int>{{3, 1}, {4, 0}, {5, 0}}));
  expect_activities_current();
}

TEST_F(SetRowFixingTest, UndoGubsReleasesAChainOfForcedMembers) {
  // x1 at 1 forced x2 to 0 in the first row; x2 at 0 forced nothing.
  load(make_dense_mip(4, 0, 1, {{{0, 1, 1, 0}, 'L', 1}, {{0, 0, 1, 1}, 'L', 1}}), {RCLS_SETPACK, RCLS_SETPACK});
  fix_follow(1, 1);
  int nf = 2;
  submip::undo_gubs(&b_, saved_lb_.data(), saved_ub_.data(), 1, 0, &nf);
  EXPECT_EQ(nf, 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{1, 1}}));
  expect_activities_current();
}

}  // namespace
}  // namespace tarvo_test
