// The two objective steps on small working records. GUB rows in the
// objective (equal-cost rows and large-cost shifts): the costs each row is
// left with, the constant it gains, and
// an unchanged objective value at every feasible point; rows that must be
// left alone. Objective-sign fixing: which columns a quadratic objective
// fixes, and the models and columns it must leave alone.
#include <gtest/gtest.h>

#include <vector>

#include "mip/presolve/mip_obj_steps.h"
#include "mip_pre/gub_fix_fixture.h"

namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

// The objective value of the working record (costs and constant) at x.
double record_objective(const gubfix_test::GubKernel &k, const std::vector<double> &x) {
  double v = k.lp.objconst;
  for (int j = 0; j < k.n; ++j) v += k.pd.cost[j] * x[j];
  return v;
}

TEST(GubRowsInObjective, LargeCostsOfExactlyOneRowsMoveIntoTheConstant) {
  struct Case {
    const char *name;
    std::vector<DenseRow> rows;
    std::vector<double> cost;
    std::vector<double> after;  // costs afterwards (equal to cost: left alone)
  };
  const std::vector<Case> cases = {
      {"common value of three", {{{1, 1, 1, 1}, 'E', 1}}, {5000, 5000, 5000, 7000},
       {0, 0, 0, 2000}},
      {"no common value, all large", {{{1, 1, 0, 0}, 'E', 1}}, {20000, 30000, 0, 0},
       {0, 10000, 0, 0}},
      {"all large and negative", {{{1, 1, 0, 0}, 'E', 1}}, {-20000, -30000, 0, 0},
       {0, -10000, 0, 0}},
      {"both signs", {{{1, 1, 0, 0}, 'E', 1}}, {20000, -30000, 0, 0}, {20000, -30000, 0, 0}},
      {"complemented member", {{{1, 1, -1, 0}, 'E', 0}}, {5000, 5000, -5000, 1},
       {0, 0, 0, 1}},
      {"reversed orientation", {{{-1, -1, -1, 0}, 'E', -1}}, {3000, 3000, 9000, 0},
       {0, 0, 6000, 0}},
      {"one small cost", {{{1, 1, 1, 0}, 'E', 1}}, {5000, 5000, 500, 0}, {5000, 5000, 500, 0}},
      {"member in a second GUB row", {{{1, 1, 1, 0}, 'E', 1}, {{1, 0, 0, 1}, 'L', 1}},
       {5000, 5000, 7000, 0}, {5000, 5000, 7000, 0}},
      // Equal costs of any size move out whole, also with shared members;
      // of two rows sharing a member the longer is taken, the other left.
      {"equal small costs, shared member", {{{1, 1, 1, 0}, 'E', 1}, {{1, 0, 0, 1}, 'L', 1}},
       {7, 7, 7, 0}, {0, 0, 0, 0}},
      {"two equal-cost rows share a member", {{{1, 1, 1, 0}, 'E', 1}, {{1, 0, 0, 1}, 'E', 1}},
       {4, 4, 4, 4}, {0, 0, 0, 4}},
      {"an inequality", {{{1, 1, 1, 0}, 'L', 1}}, {5000, 5000, 5000, 0}, {5000, 5000, 5000, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = make_dense_mip(4, 0, 1, c.rows, c.cost);
    gubfix_test::GubKernel k(d);
    const bool shifts = c.after != c.cost;
    EXPECT_EQ(check_gub_in_obj(&k.pd), shifts ? 1 : 0);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(k.pd.cost[j], c.after[j], 1e-9) << "column " << j;
    for (const std::vector<double> &x : tarvo_test::oracle_points(d))
      EXPECT_NEAR(record_objective(k, x), tarvo_test::oracle_objective(d, x), 1e-9);
  }
}

// A working record for the sign step: the quadratic terms are handed in,
// the record told they are all the model's quadratic entries.
int sign_step(gubfix_test::GubKernel &k, const std::vector<obj_qterm> &terms, int nqc) {
  k.lp.nqc = nqc;
  k.lp.obj_nlin = static_cast<int>(terms.size());
  return obj_bound_tighten_terms(&k.pd, terms.data(), static_cast<int>(terms.size()), nqc);
}

TEST(ObjectiveSignFixing, FixesWhereTheObjectiveAndEveryRowAgree) {
  // Columns x0 in [0,5] and x1 in [0,3] integer, x2 in [-2,3]; costs and
  // terms per case; rows x0 + x1 <= 6 (both loosen downwards) and
  // x1 - x2 >= -4.
  struct Case {
    const char *name;
    std::vector<double> cost;
    std::vector<obj_qterm> terms;
    int nqc;                   // the model's quadratic entries
    std::vector<double> ub0;   // upper bounds afterwards (x0, x1)
    int fixed;
  };
  const std::vector<Case> cases = {
      {"positive cost and term", {1, 0, 0}, {{0, 1, 1.0}}, 1, {0, 3}, 1},
      {"term against the cost", {1, 0, 0}, {{0, 1, -1.0}}, 1, {5, 3}, 0},
      {"a quadratic constraint too", {1, 0, 0}, {{0, 1, 1.0}}, 2, {5, 3}, 0},
      {"no quadratic terms", {1, 0, 0}, {}, 0, {5, 3}, 0},
      {"zero cost, partner straddles zero, then a positive term", {0, 0, 0},
       {{0, 2, 1.0}, {0, 1, 1.0}}, 2, {5, 3}, 0},
      {"zero cost, no term", {0, 1, 0}, {{1, 1, 1.0}}, 1, {5, 3}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(3, 0, 5, {{{1, 1, 0}, 'L', 6}, {{0, 1, -1}, 'G', -4}}, c.cost);
    d.ub[1] = 3, d.lb[2] = -2, d.ub[2] = 3;
    gubfix_test::GubKernel k(d, {true, true, false});
    EXPECT_EQ(sign_step(k, c.terms, c.nqc), c.fixed);
    EXPECT_EQ(k.pd.ub[0], c.ub0[0]);
    EXPECT_EQ(k.pd.ub[1], c.ub0[1]);
  }
}

TEST(ObjectiveSignFixing, ColumnsThatStay) {
  // min x0 + x0^2 with x0 in [lo, 5]: the objective wants x0 at lo.
  struct Case {
    const char *name;
    char sense;      // x0's one row, x0 <= 4 or x0 = 2
    double lo;       // x0's lower bound
    int colflag;     // extra column flag of x0
    bool fixed;
  };
  const std::vector<Case> cases = {
      {"inequality row", 'L', 0, 0, true},
      {"only row an equality", 'E', 0, 0, false},
      {"huge bound", 'L', -1e8, 0, false},
      {"cone member", 'L', 0, COLF_CONEMEM, false},
      {"semidefinite-block member", 'L', 0, COLF_POSD, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(1, 0, 5, {{{1}, c.sense, c.sense == 'E' ? 2.0 : 4.0}}, {1});
    gubfix_test::GubKernel k(d, {false});
    k.pd.lb[0] = c.lo;
    k.lp.colflags[0] |= c.colflag;
    sign_step(k, {{0, 0, 1.0}}, 1);
    EXPECT_EQ(k.pd.ub[0] == k.pd.lb[0], c.fixed);
  }
}

}  // namespace
