// The row- and link-guided fixing rules of the dives: unit rows as long as
// the row count, the all-integer unit row (rejected when too few of its
// columns sit at the bound it leans on), two-of-n equality rows, the switching binaries of
// semi-continuous links, the model-size gate of the variable-bound rule, and the writing of integer
// bounds into the model with integer infinities (in one call per bound side, keeping a resident
// work record).
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip_submip/record_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class RowFixingTest : public SearchRecordTest {};

TEST_F(RowFixingTest, UnitRowWithFewColumnsAtItsBoundIsRejected) {
  // x0 + ... + x39 <= 40 over [0, 3]: 5 columns at 0 (the bound the row
  // leans on), the others at 1.5.
  DenseMip d = make_dense_mip(40, 0, 3, {{std::vector<double>(40, 1.0), 'L', 40}});
  load(d, {RCLS_INT_UNIT});
  EXPECT_EQ(submip::find_invar_row(&b_), 1);
  std::vector<double> x(40, 1.5);
  for (int j = 0; j < 5; ++j) x[static_cast<size_t>(j)] = 0;
  int nf = 0;
  EXPECT_EQ(submip::look_at_invar_row(&b_, x.data(), &nf, saved_lb_.data(), saved_ub_.data(), 0), 0);
  EXPECT_TRUE(fixed().empty());
  // With 30 of them at 0 the row is taken and exactly those are fixed.
  for (int j = 0; j < 30; ++j) x[static_cast<size_t>(j)] = 0;
  EXPECT_EQ(submip::look_at_invar_row(&b_, x.data(), &nf, saved_lb_.data(), saved_ub_.data(), 0), 1);
  EXPECT_EQ(static_cast<int>(fixed().size()), 30);
  EXPECT_EQ(nf, 30);
  expect_activities_current();
}

// A column whose propagation fails goes back, and the rule stops; the
// fixed count keeps it.
TEST_F(RowFixingTest, UnitRowKeepsTheCountOfAColumnItGivesBack) {
  // -x0 + x1 <= 1 is the unit row; x0 + x2 <= 1 with x2 at 1 makes x0 = 1
  // (the bound the row leans on for x0) infeasible; x2 was fixed before
  // the dive.
  load(make_dense_mip(3, 0, 1, {{{-1, 1, 0}, 'L', 1}, {{1, 0, 1}, 'L', 1}}),
       {RCLS_INT_UNIT, RCLS_SETPACK});
  fix(2, 1);
  saved_lb_[static_cast<size_t>(pos(2))] = 1;
  const std::vector<double> x = {1, 0, 1};
  int nf = 0;
  EXPECT_EQ(submip::look_at_invar_row(&b_, x.data(), &nf, saved_lb_.data(), saved_ub_.data(), 0),
            1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{2, 1}}));
  EXPECT_EQ(nf, 1);
  expect_activities_current();
}

TEST_F(RowFixingTest, UnitRowsAsLongAsTheRowCount) {
  const DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'E', 1}, {{1, 1, 1}, 'L', 3}});
  const std::vector<double> x = {1, 0, 0.5}, cost = {5, 5, 0};
  struct nall_case {
    std::string name;
    std::vector<int> classes;
    int keep, result, stopped;
    std::map<int, int> after;
    std::vector<int> listed = {0, 1};  // rows listed first by the root set-up
  };
  const std::vector<nall_case> cases = {
      {"no row as long as the row count", {RCLS_NONE, RCLS_BIN_UNIT}, 0, 0, 0, {}},
      {"the literal at 1 ends the walk on its share", {RCLS_BIN_UNIT, RCLS_BIN_UNIT}, 0, 1, 1, {{0, 1}}},
      {"kept: the costly columns at a bound", {RCLS_BIN_UNIT, RCLS_BIN_UNIT}, 1, 1, 0, {{0, 1}, {1, 0}}},
      // Only the rows listed first are looked at.
      {"the long row not listed", {RCLS_BIN_UNIT, RCLS_BIN_UNIT}, 1, 0, 0, {}, {1}},
      {"no row listed", {RCLS_BIN_UNIT, RCLS_BIN_UNIT}, 0, 0, 0, {}, {}},
  };
  for (const nall_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(d, c.classes);
    list_allint_rows(c.listed);
    int nf = 0, stopped = 0;
    EXPECT_EQ(submip::look_at_nall(&b_, x.data(), cost.data(), &nf, 1, c.keep, 10, &stopped), c.result);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(fixed(), c.after);
    EXPECT_EQ(nf, static_cast<int>(c.after.size()));
    expect_activities_current();
  }
}

// The direct pass tests the target after each fixing: with a target of 1
// the first row stops after one fixing, and the second row, reached with
// the target met, still fixes its first candidate.
TEST_F(RowFixingTest, UnitRowsReachedAtTheTargetFixOneColumnEach) {
  const DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'L', 1}, {{0, 0, 1, 1}, 'L', 1}});
  load(d, {RCLS_BIN_UNIT, RCLS_BIN_UNIT});
  list_allint_rows({0, 1});
  const std::vector<double> x = {0, 0, 0, 1}, cost = {5, 5, 5, 5};
  int nf = 0, stopped = 0;
  EXPECT_EQ(submip::look_at_nall(&b_, x.data(), cost.data(), &nf, 1, 0, 1, &stopped), 1);
  EXPECT_EQ(stopped, 0);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 0}, {2, 0}}));
  EXPECT_EQ(nf, 2);
  expect_activities_current();
}

TEST_F(RowFixingTest, TwoOfNEqualityRows) {
  struct two_case {
    std::string name;
    std::vector<double> x;
    std::map<int, int> after;
  };
  const std::vector<two_case> cases = {
      {"both leaders sure: the rest at 0", {0.9, 0.8, 0.2, 0.1}, {{0, 1}, {1, 1}, {2, 0}, {3, 0}}},
      {"the leader with a partner", {0.7, 0.5, 0.5, 0.3}, {{0, 1}}},
      {"nobody sure", {0.5, 0.5, 0.5, 0.5}, {}},
  };
  for (const two_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 1}, 'E', 2}}), {RCLS_BIN_UNIT});
    int nf = 0;
    EXPECT_EQ(submip::look_at_invar_eq_rows(&b_, c.x.data(), &nf), c.after.empty() ? 0 : 1);
    EXPECT_EQ(fixed(), c.after);
    EXPECT_EQ(nf, static_cast<int>(c.after.size()));
    expect_activities_current();
  }
}

TEST_F(RowFixingTest, SwitchingBinariesFollowTheRelaxation) {
  // x0, x1 switch the continuous x2, x3: x2 <= 10 x0, x3 <= 10 x1.
  DenseMip d = make_dense_mip(4, 0, 1, {{{-10, 0, 1, 0}, 'L', 0}, {{0, -10, 0, 1}, 'L', 0}});
  d.ub[2] = d.ub[3] = 10;
  ASSERT_EQ(load_dense_mip(model_, d), 0);
  const char types[] = {'I', 'I', 'C', 'C'};
  ASSERT_EQ(ZQloadVarType(model_, types), 0);
  d_ = d;
  const lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
  loaded_ = true;
  ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, b_.model, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub));
  lpdata_delete_SClist(&b_.sclist);
  b_.sclist.entries = static_cast<SClink *>(std::malloc(2 * sizeof(SClink)));
  b_.sclist.entries[0] = {0, 2, -1, 0, 10};
  b_.sclist.entries[1] = {1, 3, -1, 1, 10};
  b_.sclist.count = b_.sclist.capacity = 2;
  // x0 at 1 with no reduced cost is fixed at 1; x1 at 0 needs a cost.
  const std::vector<double> x = {1, 0, 5, 0}, none(4, 0.0), cost = {0, 2, 0, 0};
  EXPECT_EQ(submip::fix_semicont_vars(&b_, x.data(), none.data(), 10), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 1}}));
  EXPECT_EQ(submip::fix_semicont_vars(&b_, x.data(), cost.data(), 10), 1);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 1}, {1, 0}}));
  // The variable-bound rule needs fewer integer columns than rows.
  EXPECT_EQ(submip::fix_disagg_vars(&b_, x.data(), cost.data(), 10), 0);
}

// The link rules of a dive's fixing pass: the indicators of the
// semi-continuous columns, or, when they fix nothing, those of columns far
// below their level; the dive goes to its sub-MIP (with a boost) once they
// fix a quarter of the free columns (counted three times) or the target.
// Not for the sorted sweep's dives nor in a light nested sub-MIP.
TEST_F(RowFixingTest, LinkRulesOfTheDiveEndTheFixingOnEnoughIndicators) {
  struct Case {
    const char *name;
    std::vector<double> x;  // x0, x1 (indicators), x2, x3 (switched columns)
    int no_nb, light, nf, fix_target;
    bool go;
    std::map<int, int> after;
  };
  const Case cases[] = {
      {"two of 32 free: few", {1, 0, 5, 0}, 0, 0, 0, 10, false, {{0, 1}, {1, 0}}},
      {"two of 24 free: a quarter", {1, 0, 5, 0}, 0, 0, 8, 10, true, {{0, 1}, {1, 0}}},
      {"the target reached", {1, 0, 5, 0}, 0, 0, 0, 2, true, {{0, 1}, {1, 0}}},
      {"the target caps them", {1, 0, 5, 0}, 0, 0, 0, 1, true, {{1, 0}}},
      {"sorted sweep", {1, 0, 5, 0}, 1, 0, 8, 10, false, {}},
      {"light nested", {1, 0, 5, 0}, 0, 1, 8, 10, false, {}},
      {"far below its level", {0.5, 0.5, 0.5, 5}, 0, 0, 0, 1, true, {{0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    // x0, x1 switch the continuous x2, x3 (x2 <= 10 x0, x3 <= 10 x1, at
    // least 10 when on); thirty more binaries in no row.
    constexpr int kN = 34;
    std::vector<double> r0(kN, 0.0), r1(kN, 0.0);
    r0[0] = -10, r0[2] = 1, r1[1] = -10, r1[3] = 1;
    DenseMip d = make_dense_mip(kN, 0, 1, {{r0, 'L', 0}, {r1, 'L', 0}});
    d.ub[2] = d.ub[3] = 10;
    std::string types(kN, 'I');
    types[2] = types[3] = 'C';
    load(d, {RCLS_NONE, RCLS_NONE}, types.c_str());
    ASSERT_EQ(b_.ip.nint, 32);
    lpdata_delete_SClist(&b_.sclist);
    b_.sclist.entries = static_cast<SClink *>(std::malloc(2 * sizeof(SClink)));
    b_.sclist.entries[0] = {0, 2, -1, 0, 10};
    b_.sclist.entries[1] = {1, 3, -1, 1, 10};
    b_.sclist.count = b_.sclist.capacity = 2;
    std::vector<double> x(kN, 0.0), cost(kN, 0.0);
    std::copy(c.x.begin(), c.x.end(), x.begin());
    cost[1] = 2;  // x1 at 0 is fixed only with a cost
    if (c.light) b_.sub_level = 1, b_.sub_kind = 0;
    for (int j = 0; j < kN; ++j) b_.relax.x[j] = x[static_cast<size_t>(j)];
    submip::dive_settings set{0, 0, 0, 0, 1};
    set.no_nb = c.no_nb;
    submip::dive_ctl C;
    EXPECT_EQ(submip::fix_by_links(&b_, set, c.nf, c.fix_target, cost.data(), C), c.go);
    EXPECT_EQ(C.boost, c.go ? 1 : 0);
    EXPECT_EQ(fixed(), c.after);
    b_.sub_level = 0;
  }
}

TEST_F(RowFixingTest, IntegerBoundsReachTheModelWithInfinities) {
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, 1}, 'L', 10}});
  load(d, {RCLS_NONE});
  const std::vector<int> lb = {-2147483647, 2}, ub = {5, 2147483646};
  submip::bnb_apply_int_bounds_prob(&b_, lb.data(), ub.data());
  EXPECT_LE(model_->lb[0], -1e30);
  EXPECT_EQ(model_->ub[0], 5);
  EXPECT_EQ(model_->lb[1], 2);
  EXPECT_GE(model_->ub[1], 1e30);
}

// The integer bounds go to the model in one lower- and one upper-bound call.
// The record's infinite lower bound of x0 is one the model holds already and
// must not reach it: a resident work record cannot take an infinite lower
// bound in place and would be dropped with the real edit of x1 it came with.
TEST_F(RowFixingTest, IntegerBoundsKeepTheResidentRecordWhenOnlyFiniteBoundsMove) {
  // min x0 + x1 + x2 with x0 >= x1 - 3, x1 + x2 >= 1 and x0 unbounded below.
  DenseMip d = make_dense_mip(3, 0, 5, {{{1, -1, 0}, 'G', -3}, {{0, 1, 1}, 'G', 1}}, {1, 1, 1});
  d.lb[0] = -1e30;
  load(d, {RCLS_NONE, RCLS_NONE});
  int st = 0;
  bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
  ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
  ASSERT_NE(model_->glp_, nullptr);
  std::vector<int> lb(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub(b_.ip.iub, b_.ip.iub + b_.ip.nint);
  lb[static_cast<size_t>(pos(1))] = 2;
  submip::bnb_apply_int_bounds_prob(&b_, lb.data(), ub.data());
  EXPECT_NE(model_->glp_, nullptr);
  EXPECT_LE(model_->lb[0], -1e30);
  EXPECT_EQ(model_->lb[1], 2);
  // The re-solve on the kept record reaches the new optimum x = (-1, 2, 0).
  bnb_optimizeLP(&b_, &st, 4, -1e30, 0);
  ASSERT_TRUE(st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) << st;
  double obj = 0;
  ASSERT_EQ(ZQgetObjective(model_, &obj), 0);
  EXPECT_NEAR(obj, 1, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
