// Cone checks on small working records: the member a cone bounds once the
// others are fixed, the cones fixed values violate (a negative head among
// them), the cones settled here, and removed members brought back as fixed
// columns with the matrix left consistent.
#include <gtest/gtest.h>

#include <vector>

#include "mip/presolve/mip_cone_check.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip_pre/gub_fix_fixture.h"

namespace {

using tarvo_test::make_dense_mip;

// Four columns in [-10, 10], each in the one row x0 + x1 + x2 + x3 <= 40;
// ints says which are integer.
struct ConeRecord {
  tarvo_test::DenseMip d;
  gubfix_test::GubKernel k;
  explicit ConeRecord(std::vector<bool> ints = {false, false, false, false})
      : d(make_dense_mip(4, -10, 10, {{{1, 1, 1, 1}, 'L', 40}}, {1, 1, 1, 1})),
        k(d, std::move(ints)) {}
  void fix(int j, double v) {
    mipred::set_lb(&k.pd, j, v);
    mipred::set_ub(&k.pd, j, v);
    ASSERT_EQ(mipred::is_int(&k.pd, j) ? remove_fixe_int(&k.pd, k.stack(), j, &k.ps, 0, "test")
                                       : remove_fixe_cont(&k.pd, k.stack(), j, &k.ps),
              1);
  }
  void bounds(int j, double lo, double hi) {
    mipred::set_lb(&k.pd, j, lo);
    mipred::set_ub(&k.pd, j, hi);
  }
  int check(const cone_members &c, std::vector<int> &status) {
    return check_cone_list(&k.pd, &k.ps, k.stack(), {c}, status);
  }
};

TEST(ConeChecks, FixedMembersDecideOrBoundTheCone) {
  struct Fix {
    int j;
    double v;
  };
  struct Case {
    const char *name;
    cone_members cone;
    std::vector<Fix> fixed;
    int want;           // result
    int cone_status;    // when not infeasible
    int bounded = -1;   // a member whose bounds are checked
    double lo = 0, hi = 0;
    bool int_bounded = false;
  };
  const std::vector<Case> cases = {
      {"3-4-5 holds", {'Q', 0, {0, 1, 2}}, {{1, 3}, {2, 4}, {0, 5}}, 1, CONE_RESOLVED},
      {"head 4.9 too short", {'Q', 0, {0, 1, 2}}, {{1, 3}, {2, 4}, {0, 4.9}}, -1, 0},
      {"negative head", {'Q', 0, {0, 1}}, {{1, 3}, {0, -5}}, -1, 0},
      {"negative rotated heads", {'R', 0, {0, 1, 2}}, {{0, -1}, {1, -2}, {2, 1}}, -1, 0},
      {"rotated heads hold", {'R', 0, {0, 1, 2}}, {{0, 1}, {1, 2}, {2, 2}}, 1, CONE_RESOLVED},
      {"head 0 fixes the tail", {'Q', 0, {0, 1}}, {{0, 0}}, 1, CONE_RESOLVED, 1, 0, 0},
      {"head 0, tail fixed at -1", {'Q', 0, {0, 1}}, {{0, 0}, {1, -1}}, -1, 0},
      {"exponential head bound", {'E', 0, {0, 1, 2}}, {{1, 1}, {2, 0}}, 1, CONE_RESOLVED, 0, 1, 10},
      {"power cone bounds x2", {'P', 0.5, {0, 1, 2}}, {{0, 4}, {1, 1}}, 1, CONE_RESOLVED, 2, -2, 2},
      {"power cone, integer x2",
       {'P', 0.5, {0, 1, 3}},
       {{0, 4}, {1, 1}},
       1,
       CONE_RESOLVED,
       3,
       -2,
       2,
       true},
      // Fixed values outside the domain of the bound formulas: the cone
      // still constrains the other members, so it goes on whole.
      {"exponential cone with x1 at 0", {'E', 0, {0, 1, 2}}, {{1, 0}, {2, 1}}, 1, CONE_KEPT},
      {"exponential cone with x0 below 0", {'E', 0, {0, 1, 2}}, {{0, -1}, {1, 1}}, 1, CONE_KEPT},
      {"power cone with a negative head", {'P', 0.5, {0, 1, 2}}, {{0, -4}, {1, 1}}, 1, CONE_KEPT},
      {"power cone with x0 and x2 at 0", {'P', 0.5, {0, 1, 2}}, {{0, 0}, {2, 0}}, 1, CONE_KEPT},
      {"nothing removed", {'Q', 0, {0, 1, 2}}, {}, 0, CONE_KEPT, 1, -10, 10},
      {"tail at 0 stays removed", {'Q', 0, {0, 1, 2}}, {{1, 0}, {2, 0}}, 0, CONE_KEPT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ConeRecord r({false, false, false, true});
    r.bounds(0, c.cone.type == 'E' ? 0 : -10, 10);
    for (const Fix &f : c.fixed) r.fix(f.j, f.v);
    std::vector<int> status;
    ASSERT_EQ(r.check(c.cone, status), c.want);
    if (c.want < 0) continue;
    EXPECT_EQ(status[0], c.cone_status);
    if (c.bounded >= 0) {
      EXPECT_NEAR(r.k.pd.lb[c.bounded], c.lo, 1e-9);
      EXPECT_NEAR(r.k.pd.ub[c.bounded], c.hi, 1e-9);
    }
    if (c.int_bounded) {
      EXPECT_EQ(mipred::ilb(&r.k.pd, c.bounded), -2);
      EXPECT_EQ(mipred::iub(&r.k.pd, c.bounded), 2);
    }
    if (c.name == std::string("tail at 0 stays removed")) {
      EXPECT_FALSE(r.k.present(1));
      EXPECT_FALSE(r.k.present(2));
    }
    gubfix_test::expect_consistent(r.k);
  }
}

TEST(ConeChecks, RemovedMembersComeBackAsFixedColumns) {
  // (t; u, w) with u fixed at 3: u comes back at 3 with no cost and no
  // entries (its row already holds its value), so the cone goes whole.
  ConeRecord r;
  r.fix(1, 3);
  const int vars = r.k.ps.nvars;
  const double rhs = r.k.rhs[0];
  std::vector<int> status;
  ASSERT_EQ(r.check({'Q', 0, {0, 1, 2}}, status), 1);
  EXPECT_EQ(status[0], CONE_KEPT);
  EXPECT_TRUE(r.k.present(1));
  EXPECT_EQ(r.k.pd.lb[1], 3.0);
  EXPECT_EQ(r.k.pd.ub[1], 3.0);
  EXPECT_EQ(r.k.pd.cost[1], 0.0);
  EXPECT_EQ(r.k.ps.nvars, vars + 1);
  EXPECT_EQ(r.k.rhs[0], rhs);
  gubfix_test::expect_consistent(r.k);
}

TEST(ConeChecks, UnreadableOrMalformedConesAreSetAside) {
  ConeRecord r;
  cone_members unread{'Q', 0, {0, 1}, false};
  cone_members short_exp{'E', 0, {0, 1}};
  cone_members out_of_range{'Q', 0, {0, 7}};
  std::vector<int> status;
  EXPECT_EQ(check_cone_list(&r.k.pd, &r.k.ps, r.k.stack(), {unread, short_exp, out_of_range},
                            status),
            0);
  EXPECT_EQ(status, (std::vector<int>{CONE_RESOLVED, CONE_RESOLVED, CONE_RESOLVED}));
}

}  // namespace
