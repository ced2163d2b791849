// The steps of the GUB fixing pass one at a time on small working records:
// the rows each one writes, the columns it fixes or eliminates, and the
// replay of the reduced model's optimum through the postsolve stack onto
// the model as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "mip_pre/gub_fix_fixture.h"

namespace gubfix_test {
namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::map<int, double>;

void expect_row(const GubKernel &k, int i, const Row &want, double rhs) {
  EXPECT_EQ(k.row_map(i), want) << "row " << i;
  EXPECT_NEAR(k.rhs[i], rhs, 1e-12) << "row " << i;
}

int gknap(GubKernel &k, int r) {
  return gknap_check(&k.pd, r, k.stack(), &k.par, &k.ps, k.iwork.data(), k.dwork.data(),
                     static_cast<int>(k.dwork.size()));
}

TEST(GubKnapsack, TighteningThenReformulationThenNothing) {
  auto d = make_dense_mip(3, 0, 1, {{{4, 2, 1}, 'L', 4}}, {-3, -2, -1});
  GubKernel k(d);
  ASSERT_EQ(gknap(k, 0), 1);
  expect_row(k, 0, {{0, 3}, {1, 2}, {2, 1}}, 3);
  ASSERT_EQ(gknap(k, 0), 1);
  expect_row(k, 0, {{0, 2}, {1, 1}, {2, 1}}, 2);
  EXPECT_EQ(gknap(k, 0), 0);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubKnapsack, FixingsAndReformulations) {
  struct Case {
    const char *name;
    std::vector<double> coef;    // the one row
    char sense;
    double side;
    std::vector<int> fixed;      // columns fixed
    std::vector<double> values;  // at these values
    Row after;                   // the row left (when it stays)
    double rhs;
  };
  const std::vector<Case> cases = {
      {"room 4 fixes the 5", {5, 2, 2}, 'L', 4, {0}, {0}, {{1, 2}, {2, 2}}, 4},
      {"G row fixes two at 1", {3, 2, 1}, 'G', 5, {0, 1}, {1, 1}, {}, 0},
      {"fractions become units", {1, 1, 0.3, 0.3}, 'L', 1, {}, {},
       {{0, 2}, {1, 2}, {2, 1}, {3, 1}}, 2},
      {"the same row negated", {-1, -1, -0.3, -0.3}, 'G', -1, {}, {},
       {{0, 2}, {1, 2}, {2, 1}, {3, 1}}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.coef.size());
    auto d = make_dense_mip(n, 0, 1, {DenseRow{c.coef, c.sense, c.side}},
                            std::vector<double>(n, -1.0));
    GubKernel k(d);
    ASSERT_EQ(gknap(k, 0), 1);
    for (size_t t = 0; t < c.fixed.size(); ++t) {
      EXPECT_FALSE(k.present(c.fixed[t]));
      EXPECT_EQ(k.lb[c.fixed[t]], c.values[t]);
    }
    if (!c.after.empty() && k.row_on(0)) {
      expect_row(k, 0, c.after, c.rhs);
      EXPECT_EQ(k.rowtype[0], 1);
      EXPECT_EQ(gknap(k, 0), 0) << "a second call leaves the row alone";
    }
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubKnapsack, RowWithAGeneralIntegerIsLeftAlone) {
  auto d = make_dense_mip(3, 0, 1, {{{4, 2, 1}, 'L', 4}});
  d.ub[1] = 3;
  GubKernel k(d);
  EXPECT_EQ(gknap(k, 0), 0);
  expect_row(k, 0, {{0, 4}, {1, 2}, {2, 1}}, 4);
}

TEST(GubKnapsack, OneNonUnitCoefficientIsCutToTheExcess) {
  struct Case {
    std::vector<double> coef;  // the row, a <= row
    double side;
    Row after;
    double rhs;
    int cls;
  };
  const std::vector<Case> cases = {
      {{1, 4}, 4, {{0, 1}, {1, 1}}, 1, 3},
      {{1, 1, 5}, 5, {{0, 1}, {1, 1}, {2, 2}}, 2, 6},
      {{1, 1, 1, 5}, 6, {{0, 1}, {1, 1}, {2, 1}, {3, 2}}, 3, 23},
  };
  for (const Case &c : cases) {
    const int n = static_cast<int>(c.coef.size());
    auto d = make_dense_mip(n, 0, 1, {DenseRow{c.coef, 'L', c.side}}, std::vector<double>(n, -1.0));
    GubKernel k(d);
    ASSERT_EQ(k.rowclass[0], 23);
    ASSERT_EQ(knap_check_none(&k.pd, 0, k.stack(), &k.par, &k.ps, nullptr), 1);
    expect_row(k, 0, c.after, c.rhs);
    EXPECT_EQ(k.rowclass[0], c.cls);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubKnapsack, SwitchRowAgainstTheGubRowsOfItsSwitch) {
  // Columns x1 x2 x3 y; row 0 the switch row x1 + x2 + x3 + 3y <= 3.
  const DenseRow plant{{1, 1, 1, 3}, 'L', 3};
  struct Case {
    const char *name;
    std::vector<double> gub;  // the GUB row, a <= row
    double side;
    int fixed;   // column fixed at 0, -1 none
    Row after;   // row 0 afterwards
    double rhs;
  };
  const std::vector<Case> cases = {
      {"shared literals leave the row", {1, 1, 0, 1}, 1, -1, {{2, 1}, {3, 1}}, 1},
      {"a contradiction fixes the switch", {-1, 0, 0, 1}, 0, 3, {{0, 1}, {1, 1}, {2, 1}}, 3},
      {"a literal both rows exclude", {1, 0, 0, -1}, 0, 0, {{1, 1}, {2, 1}, {3, 3}}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {plant, DenseRow{c.gub, 'L', c.side}}, {-1, -1, -2, -2});
    GubKernel k(d);
    ASSERT_EQ(k.rowclass[0], 6);
    ASSERT_TRUE(k.rowclass[1] == 3);
    ASSERT_EQ(knap_check_plant(&k.pd, 0, k.stack(), &k.par, &k.ps, k.iwork.data(),
                               static_cast<int>(k.iwork.size())),
              1);
    if (c.fixed >= 0) {
      EXPECT_FALSE(k.present(c.fixed));
      EXPECT_EQ(k.ub[c.fixed], 0.0);
    }
    if (k.row_on(0)) expect_row(k, 0, c.after, c.rhs);
    if (c.fixed < 0) {
      EXPECT_EQ(k.rowclass[0], 3);
    }
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

int gub3(GubKernel &k) {
  return check_gub3_eq(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(), k.iwork.data(),
                       static_cast<int>(k.iwork.size()), k.dwork.data(),
                       static_cast<int>(k.dwork.size()));
}
int gub4(GubKernel &k) {
  return check_gub4_eq(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(), k.iwork.data(),
                       static_cast<int>(k.iwork.size()), k.dwork.data(),
                       static_cast<int>(k.dwork.size()));
}

TEST(GubEquations, ThreeMemberEquationAgainstOtherRows) {
  // x1 + x2 + x3 = 1 inside the unit row x1 + ... + x5 <= 2: x4 + x5 <= 1.
  auto d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'E', 1}, {{1, 1, 1, 1, 1}, 'L', 2}},
                          {-1, -2, -3, -4, -5});
  GubKernel k(d);
  ASSERT_EQ(gub3(k), 1);
  expect_row(k, 1, {{3, 1}, {4, 1}}, 1);
  EXPECT_EQ(k.rowclass[1], 3);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubEquations, ThreeMemberEquationInsideAGubRow) {
  // x1 + x2 + x3 = 1 inside a GUB row r: r is implied and goes. Its extra
  // literals are fixed at 0, which is a change of the call; the deletion of
  // r alone is none.
  struct Case {
    const char *name;
    std::vector<double> row;
    int status;
    std::vector<int> gone;  // columns no longer present
  };
  const std::vector<Case> cases = {
      {"the same members", {1, 1, 1, 0}, 0, {}},
      {"one more member", {1, 1, 1, 1}, 1, {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'E', 1}, {c.row, 'L', 1}}, {-1, -2, -3, -4});
    GubKernel k(d);
    ASSERT_EQ(gub3(k), c.status);
    EXPECT_FALSE(k.row_on(1));
    EXPECT_TRUE(k.row_on(0));
    for (int j : c.gone) EXPECT_FALSE(k.present(j)) << j;
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(k.present(j)) << j;
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubEquations, ShorterEquationsGoFirst) {
  // x1 + x2 + x3 = 1 (row 0) and x1 + x2 = 1 (row 1). Taken first, the
  // two-member equation lies inside row 0, which goes with x3 fixed at 0;
  // read in row order, row 0 would hold row 1 and drop it instead.
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}, {{1, 1, 0}, 'E', 1}}, {-1, -2, -3});
  GubKernel k(d);
  ASSERT_EQ(gub3(k), 1);
  EXPECT_FALSE(k.row_on(0));
  EXPECT_TRUE(k.row_on(1));
  EXPECT_FALSE(k.present(2));
  EXPECT_EQ(k.ub[2], 0.0);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubEquations, MissingMemberShortensARow) {
  // x1 + x2 + x3 = 1 with x3 in no other row; x1 + x2 + y + z <= 1
  // becomes -x3 + y + z <= 0.
  auto d = make_dense_mip(5, 0, 1, {{{1, 1, 1, 0, 0}, 'E', 1}, {{1, 1, 0, 1, 1}, 'L', 1}},
                          {-1, -1, 0, -2, -2});
  GubKernel k(d);
  ASSERT_EQ(gub3(k), 1);
  expect_row(k, 1, {{2, -1}, {3, 1}, {4, 1}}, 0);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubEquations, SubstitutionWaitsForStorageRoom) {
  // x0 + x1 = 1 with x0 in (1 - x0) + x2 + x3 <= 1: x0 = 1 - x1 turns that
  // row into x1 + x2 + x3 <= 1, which keeps x1 binary, so x0 and the
  // equation go. The rewritten row and x1's column each need one more
  // slot; without a spare slot in the storage the call leaves them alone.
  struct Case {
    int spare;
    int status;
    bool done;
  };
  for (const Case &c : std::vector<Case>{{64, 1, true}, {0, 0, false}}) {
    SCOPED_TRACE(c.spare);
    auto d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'E', 1}, {{-1, 0, 1, 1}, 'L', 0}},
                            {-1, -2, -3, -4});
    GubKernel k(d, c.spare);
    ASSERT_EQ(gub3(k), c.status);
    EXPECT_EQ(k.row_on(0), !c.done);
    EXPECT_EQ(k.present(0), !c.done);
    if (c.done)
      expect_row(k, 1, {{1, 1}, {2, 1}, {3, 1}}, 1);
    else
      expect_row(k, 1, {{0, -1}, {2, 1}, {3, 1}}, 0);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubEquations, ContradictoryGubRowsAreInfeasible) {
  auto d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'E', 1}, {{-1, -1, -1}, 'L', -2}});
  for (int four : {0, 1}) {
    GubKernel k(d);
    EXPECT_EQ(four ? gub4(k) : gub3(k), PRESOLVE_PASS_INFEASIBLE);
  }
}

TEST(GubEquations, FourMemberStepFixesAndEliminates) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    std::vector<int> gone;  // columns no longer present
    int status;             // two opposite members fix without a change of the call
  };
  const std::vector<Case> cases = {
      {"containing row", {{{1, 1, 1, 0}, 'E', 1}, {{1, 1, 1, 1}, 'L', 1}}, {3}, 1},
      {"one opposite member", {{{1, 1, 1, 0}, 'E', 1}, {{-1, 1, 1, 0}, 'L', 0}}, {0, 1, 2}, 1},
      {"two opposite members", {{{1, 1, 1, 0}, 'E', 1}, {{-1, -1, 1, 0}, 'L', -1}}, {2}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(4, 0, 1, c.rows, {-1, -2, -3, -4});
    GubKernel k(d);
    ASSERT_EQ(gub4(k), c.status);
    for (int j : c.gone) EXPECT_FALSE(k.present(j)) << j;
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubEquations, TwoMemberEquationEliminatesItsSparserMember) {
  // x1 + x2 = 1; x1 also in x1 + x3 <= 1, x2 in two more rows: x1 goes
  // with record 5 and x3 - x2 <= 0 takes the place of x1 + x3 <= 1.
  auto d = make_dense_mip(4, 0, 1,
                          {{{1, 1, 0, 0}, 'E', 1},
                           {{1, 0, 1, 0}, 'L', 1},
                           {{0, 1, 0, 1}, 'L', 1},
                           {{0, 2, 1, 1}, 'L', 2}},
                          {-3, -1, -2, -1});
  GubKernel k(d);
  ASSERT_EQ(gub4(k), 1);
  EXPECT_FALSE(k.present(0));
  EXPECT_FALSE(k.row_on(0));
  expect_row(k, 1, {{1, -1}, {2, 1}}, 0);
  const poststack *st = k.stack();
  ASSERT_GT(st->inuse, 0);
  EXPECT_EQ(st->istack[st->inuse - 1], 5);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubSubstitution, RunsOfEqualCoefficientsCancel) {
  struct Case {
    std::vector<double> coef;  // the row, a <= row
    double side;
    Row after;
    double rhs;
    double yz_ub;  // bounds of y and z
  };
  const std::vector<Case> cases = {
      {{3, 3, 3, 1, 0}, 5, {{3, 1}}, 2, 3},
      {{2, 2, 5, 0, 0}, 6, {{2, 3}}, 4, 3},
      {{1, 1, 0, 1, 1}, 2, {{2, -1}, {3, 1}, {4, 1}}, 1, 1},
      {{0.5, 0.7, 0.9, 1, 0}, 2, {{0, 0.5}, {1, 0.7}, {2, 0.9}, {3, 1}}, 2, 3},
  };
  for (const Case &c : cases) {
    // Columns x1 x2 x3 y z; x3 sits in a third row so the missing-member
    // rewrite may use it.
    auto d = make_dense_mip(5, 0, 1,
                            {{{1, 1, 1, 0, 0}, 'E', 1}, {c.coef, 'L', c.side}, {{0, 0, 1, 1, 1}, 'L', 4}},
                            {-1, -2, -1, -1, -1});
    d.ub[3] = d.ub[4] = c.yz_ub;
    GubKernel k(d);
    ASSERT_GE(mip_gub_subst_eqs(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(),
                                k.iwork.data(), static_cast<int>(k.iwork.size())),
              0);
    if (k.row_on(1)) expect_row(k, 1, c.after, c.rhs);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubOneGubColumns, TheDearerLiteralIsFixed) {
  for (int sense : {1, -1}) {
    auto d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}}, {1, 2}, sense);
    GubKernel k(d);
    ASSERT_EQ(mip_use_one_gub_cols(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(),
                                   k.iwork.data(), static_cast<int>(k.iwork.size())),
              1);
    const int fixed = sense > 0 ? 1 : 0;
    EXPECT_FALSE(k.present(fixed));
    EXPECT_TRUE(k.present(1 - fixed));
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubOneGubColumns, RowsOfTheKeptMemberMustHoldTheOther) {
  // x2 alone in x2 + 3u <= 4: x2 still goes. x1 alone in it: nothing goes.
  for (int in_row : {1, 0}) {
    std::vector<double> extra{0, 0, 3};
    extra[in_row] = 1;
    auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {extra, 'L', 4}}, {1, 2, -1});
    d.ub[2] = 2;
    GubKernel k(d);
    const int r = mip_use_one_gub_cols(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(),
                                       k.iwork.data(), static_cast<int>(k.iwork.size()));
    EXPECT_EQ(r, in_row == 1 ? 1 : 0);
    if (in_row == 1) {
      EXPECT_FALSE(k.present(1));
    }
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubThreeRowColumns, ABinaryOfThreeRowsLeavesThroughTheFourTermEquation) {
  // Columns x1 x2 x3 y z w v.
  auto d = make_dense_mip(7, 0, 1,
                          {{{1, 1, 1, 0, 0, 0, 0}, 'E', 1},
                           {{1, 1, 0, -1, -1, 0, 0}, 'E', 0},
                           {{1, 0, 0, 0, 0, 1, 1}, 'L', 2}},
                          {-3, 0, 0, 0, 0, -1, -1});
  GubKernel k(d);
  ASSERT_EQ(check_invar_gub3_eq(&k.pd, k.stack(), &k.par, &k.ps, k.rowtag_v.data(),
                                k.iwork.data(), static_cast<int>(k.iwork.size()), k.dwork.data(),
                                static_cast<int>(k.dwork.size())),
            1);
  EXPECT_FALSE(k.present(0));
  expect_row(k, 0, {{2, 1}, {3, 1}, {4, 1}}, 1);
  expect_row(k, 1, {{1, 1}, {3, -1}, {4, -1}}, 0);
  EXPECT_EQ(k.rowtype[1], 1);
  expect_row(k, 2, {{1, -1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 2);
  const poststack *st = k.stack();
  EXPECT_EQ(st->istack[st->inuse - 1], 5);
  expect_consistent(k);
  expect_replay(k, tarvo_test::oracle_optimum(d));
}


// Calls the four-member step as the pass does, while it reports a change,
// and checks each outcome against enumeration: an infeasible verdict only
// for an infeasible model, otherwise no reduced point outside the model
// and the optimum kept. Returns the number of calls that changed something.
int gub4_until_settled(const tarvo_test::DenseMip &d) {
  GubKernel k(d);
  const auto opt = tarvo_test::oracle_optimum(d);
  int changes = 0;
  for (int call = 0; call < 8; ++call) {
    const int s = gub4(k);
    if (s == PRESOLVE_PASS_INFEASIBLE) {
      EXPECT_FALSE(opt.has_value()) << "infeasible verdict on a feasible model, call " << call;
      return changes;
    }
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 1);
    expect_consistent(k);
    expect_reduced_points_replay(k);
    if (s != 1 || ::testing::Test::HasFailure()) break;
    ++changes;
  }
  expect_replay(k, opt);
  return changes;
}

TEST(GubEquations, FixingsImpliedThroughConflictsAreChecked) {
  // The second call takes x1 + x2 + x4 = 1 against (1 - x1) + x2 + x4 <= 1:
  // x1 = 1, whose conflicts fix x4 at 1 through x1 - x4 <= 0, while the
  // equation needs x4 = 0. The model has no point and the step must say so
  // rather than drop the equation.
  auto d = make_dense_mip(6, 0, 1,
                          {{{0, 1, 0, 0, -1, 0}, 'L', 0},
                           {{0, 1, 0, 0, -1, 0}, 'L', 0},
                           {{0, 1, 1, 0, 1, 0}, 'E', 1},
                           {{0, 0, 1, -1, 1, 0}, 'E', 0},
                           {{0, 0, 0, 1, 0, 1}, 'L', 1},
                           {{0, 1, 0, 0, 0, 1}, 'E', 1}},
                          {3, 1, 2, 0, -4, -3});
  ASSERT_FALSE(tarvo_test::oracle_optimum(d).has_value());
  EXPECT_EQ(gub4_until_settled(d), 1);
  // Without the pair x1 + x5 = 1 the model has points; they all survive.
  d.rhs[5] = 2;
  d.sense[5] = 'L';
  ASSERT_TRUE(tarvo_test::oracle_optimum(d).has_value());
  gub4_until_settled(d);
}

// A random GUB row over 2-4 of n binaries with mixed polarities: "exactly
// one literal" (an equation) or "at most one".
tarvo_test::DenseRow random_gub_row(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> size(2, 4), coin(0, 1), eq(0, 2);
  std::vector<int> cols(n);
  for (int j = 0; j < n; ++j) cols[j] = j;
  std::shuffle(cols.begin(), cols.end(), rng);
  cols.resize(size(rng));
  tarvo_test::DenseRow r{std::vector<double>(n, 0.0), eq(rng) ? 'E' : 'L', 1.0};
  for (int j : cols) {
    const bool neg = coin(rng) == 0 && coin(rng) == 0;
    r.coef[j] = neg ? -1.0 : 1.0;
    r.rhs -= neg;
  }
  return r;
}

TEST(GubEquations, RandomPairAndFourMemberEquationModels) {
  std::mt19937 rng(68);
  std::uniform_int_distribution<int> cost(-4, 4), rows(4, 7);
  int changes = 0;
  for (int t = 0; t < 1500; ++t) {
    const int n = 6, m = rows(rng);
    std::vector<DenseRow> rs;
    for (int i = 0; i < m; ++i) rs.push_back(random_gub_row(rng, n));
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    const auto d = make_dense_mip(n, 0, 1, rs, c, t % 2 ? -1 : 1);
    changes += gub4_until_settled(d);
    if (::testing::Test::HasFailure()) {
      std::string dump;
      for (const DenseRow &row : rs) {
        for (double v : row.coef) dump += std::to_string(static_cast<int>(v)) + " ";
        dump += std::string(1, row.sense) + " " + std::to_string(row.rhs) + "\n";
      }
      ADD_FAILURE() << "model " << t << "\n" << dump;
      return;
    }
  }
  EXPECT_GT(changes, 500);  // the family does exercise the step
}

// Runs of three-member calls on two copies of a model, one keeping the
// memo between calls: every call must answer the same and leave the same
// model. Returns the equations the memo held a visit of before a call.
int gub3_rounds_with_and_without_memo(const tarvo_test::DenseMip &d) {
  GubKernel a(d), b(d);
  gub3_memo memo;
  int held = 0;
  for (int call = 0; call < 8; ++call) {
    for (long long t : memo.seen) held += t >= 0;
    const int sa = check_gub3_eq(&a.pd, a.stack(), &a.par, &a.ps, a.rowtag_v.data(), a.iwork.data(),
                                 static_cast<int>(a.iwork.size()), a.dwork.data(),
                                 static_cast<int>(a.dwork.size()), &memo);
    const int sb = gub3(b);
    EXPECT_EQ(sa, sb) << "call " << call;
    const tarvo_test::DenseMip ra = a.reduced(), rb = b.reduced();
    EXPECT_EQ(ra.a, rb.a) << "call " << call;
    EXPECT_EQ(ra.rhs, rb.rhs) << "call " << call;
    EXPECT_EQ(ra.sense, rb.sense) << "call " << call;
    EXPECT_EQ(ra.lb, rb.lb) << "call " << call;
    EXPECT_EQ(ra.ub, rb.ub) << "call " << call;
    for (int i = 0; i < a.m; ++i)
      if (a.row_on(i)) {
        EXPECT_EQ(a.rowclass[i], b.rowclass[i]) << "row " << i << " call " << call;
      }
    if (sa != 1 || ::testing::Test::HasFailure()) break;
  }
  return held;
}

TEST(GubEquations, ThreeMemberRoundsReplayOnlyUnchangedEquations) {
  // GUB rows of 2-4 members, exactly or at most one, with unit rows
  // "at most two of three" among them: the rounds fix, drop, subtract,
  // substitute and shorten while most equations stay as they were.
  std::mt19937 rng(91);
  std::uniform_int_distribution<int> cost(-4, 4), rows(5, 9), pick(0, 7), coin(0, 3);
  int held = 0;
  for (int t = 0; t < 1500; ++t) {
    const int n = 8, m = rows(rng);
    std::vector<DenseRow> rs;
    for (int i = 0; i < m; ++i) {
      if (coin(rng) == 0) {
        DenseRow u{std::vector<double>(n, 0.0), 'L', 2.0};
        for (int c = 0; c < 3; ++c) u.coef[pick(rng)] = 1.0;
        rs.push_back(u);
      } else {
        rs.push_back(random_gub_row(rng, n));
      }
    }
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    held += gub3_rounds_with_and_without_memo(make_dense_mip(n, 0, 1, rs, c, t % 2 ? -1 : 1));
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "model " << t;
      return;
    }
  }
  EXPECT_GT(held, 100);  // the memo is in use
}

}  // namespace
}  // namespace gubfix_test
