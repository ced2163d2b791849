// Bounds implied by a strong-branching trial against the incumbent: the line
// through the node's value at floor + f and the trial's value bounds the
// relaxation further out, so the column cannot pass the point where that
// line reaches the incumbent's value. The node's value and fraction are
// those of its relaxation point, so a point the node's present bounds cut
// off implies nothing.
#include <gtest/gtest.h>

#include "tree_fixture.h"
#include "mip/pool/cgraph.h"
#include "mip/tree/solution.h"

#include <cstdlib>

namespace tarvo_test {
namespace {

class ImplyBounds : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    build(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 5}}, {1, 1}));
    bnb_->bnb_status = 3;
    bnb_->best_obj = 13;  // minimisation: the incumbent's value
    // The relaxation point the values come from: floor 0 + 0.5 and 2 + 0.5.
    ASSERT_EQ(solution_initialize(&bnb_->relax, 2, 1, 0, 0), 0);
    bnb_->relax.x[0] = 0.5, bnb_->relax.x[1] = 2.5;
    bnb_->relax.obj = 10;
  }
  int ilb(int j) { return bnb_->ip.ilb[bnb_->ip.intmap[j]]; }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
};

TEST_F(ImplyBounds, UpTrialLowersTheUpperBoundAtTheTop) {
  // floor 0, f 0.5, node 10, up trial 12, incumbent 13: t = 0.5 + 3 * 0.5 / 2 = 1.25.
  int node = -1;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 1);
  EXPECT_EQ(iub(0), 1);
  EXPECT_EQ(model_->ub[0], 1);
  EXPECT_EQ(ilb(0), 0);
}

TEST_F(ImplyBounds, DownTrialRaisesTheLowerBound) {
  // floor 2, f 0.5, down trial 12: t = 2.5 - 3 * 0.5 / 2 = 1.75, so x >= 2.
  int node = -1;
  EXPECT_EQ(bnb_find_imply_lb(12, 10, 0.5, bnb_.get(), 1, 2, &node), 1);
  EXPECT_EQ(ilb(1), 2);
  EXPECT_EQ(iub(1), 3);
}

TEST_F(ImplyBounds, NothingMovesWithoutReferenceOrSlope) {
  int node = -1;
  struct Case {
    const char *name;
    int status;      // search status (3: incumbent)
    double v, z, f;  // trial value, node value, fraction
  } cases[] = {
      {"no incumbent", 0, 12, 10, 0.5},
      {"trial no worse than the node", 3, 10, 10, 0.5},
      {"incumbent reached only beyond the bound", 3, 10.5, 10, 0.5},
      {"integral value", 3, 12, 10, 0},
  };
  for (const Case &c : cases) {
    bnb_->bnb_status = c.status;
    EXPECT_EQ(bnb_find_imply_ub(c.v, c.z, c.f, bnb_.get(), 0, 0, &node), 0) << c.name;
    EXPECT_EQ(iub(0), 3) << c.name;
  }
}

// A bound moved after the solve (the candidate fixing before branching moves
// bounds without solving again) that cuts the point off: the node's value no
// longer is the least value of the problem the trials solve, and the line
// bounds nothing. A moved bound that the point still meets leaves the rule
// in force.
TEST_F(ImplyBounds, PointOutsideThePresentBoundsImpliesNothing) {
  int node = -1;
  lb_[1] = 3;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 0);
  EXPECT_EQ(iub(0), 3);
  lb_[1] = 2;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 1);
  EXPECT_EQ(iub(0), 1);
}

// The same with only the integer bounds moved (the basis-row pre-pass of
// strong branching records its bounds there; the column bounds follow
// later): the trials are solved within them, so a point they cut off
// implies nothing either.
TEST_F(ImplyBounds, PointOutsideTheIntegerBoundsImpliesNothing) {
  int node = -1;
  bnb_->ip.ilb[bnb_->ip.intmap[1]] = 3;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 0);
  EXPECT_EQ(iub(0), 3);
  bnb_->ip.ilb[bnb_->ip.intmap[1]] = 2;
  EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, bnb_.get(), 0, 0, &node), 1);
  EXPECT_EQ(iub(0), 1);
}

// At the top node the implied bound of a binary is followed through the
// conflict graph when the tree presolve level asks for it: x0 = 0 conflicts
// with x1 = 1, so x0 <= 0 fixes x1 to 0 as well; without the level's
// conflict-graph bit only x0 moves.
TEST_F(ImplyBounds, FixedBinaryFollowsTheConflictGraphWhenAsked) {
  for (int level : {0x80, 0}) {
    SCOPED_TRACE(level);
    TearDown();
    TreeTest::SetUp();
    build(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}, {1, 1}));
    bnbdata *b = bnb_.get();
    b->bnb_status = 3;
    b->best_obj = 10.5;  // t = 0.5 + 0.5 * 0.5 / 2 < 1: x0 <= 0
    b->prelevel_tree = level;
    ASSERT_EQ(solution_initialize(&b->relax, 2, 1, 0, 0), 0);
    b->relax.x[0] = 0.5, b->relax.x[1] = 0.5;
    b->relax.obj = 10;
    cgraph *g = cgraph_create(2, 16);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(cgraph_add_edge(g, 2 + 0, 1, 1, 0), 1);  // "x0 = 0" with "x1 = 1"
    b->cgraph = g;
    b->iwork_len = 64;
    b->iwork = static_cast<int *>(std::calloc(64, sizeof(int)));
    int node = -1;
    EXPECT_EQ(bnb_find_imply_ub(12, 10, 0.5, b, 0, 0, &node), 1);
    EXPECT_EQ(b->ip.iub[b->ip.intmap[0]], 0);
    EXPECT_EQ(b->ip.iub[b->ip.intmap[1]], level ? 0 : 1);
    EXPECT_EQ(b->ip.ilb[b->ip.intmap[1]], 0);
  }
}

// Through the whole search (presolve, node presolve and root cuts off): the
// candidate fixing at the top of the first block's tree fixes y = 1 and
// tightens w without a new solve, and strong branching on x then drew the
// line from the stale point (x = 2/3, y = 1/3) through the trial x >= 1 and
// cut x <= 1 off for the whole tree, losing the optimum at x = 2.
//   min c0 + a/2 + 2x + c5 + 5y - u - 3p/2 + 5q/2 - 5w/2
// Blocks: {a, x, y, w} with x - 2y <= 0, a - 3y <= 0, -a - x + 2y + w = -3
// (optimum a = 3, x = 2, y = 1, w = 0: objective 10.5); {u, v, p, q} with
// 6u + v <= 6, v - p - 2q = 0, -2v <= 4 (optimum u = 0, v = p = 2: objective -3);
// two columns in no row (objective 0). The optimum is 7.5.
TEST(ImplyBoundsSearch, StaleRelaxationPointImpliesNoBoundInTheTree) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  // Columns: c0, a, x, c5, y, u (integer), v, p, q, w (continuous).
  const std::vector<DenseRow> rows = {
      {{0, 0, 0, 0, 0, 6, 1, 0, 0, 0}, 'L', 6},
      {{0, 0, 0, 0, 0, 0, 1, -1, -2, 0}, 'E', 0},
      {{0, 0, 0, 0, 0, 0, -2, 0, 0, 0}, 'L', 4},
      {{0, 0, 1, 0, -2, 0, 0, 0, 0, 0}, 'L', 0},
      {{0, 1, 0, 0, -3, 0, 0, 0, 0, 0}, 'L', 0},
      {{0, -1, -1, 0, 2, 0, 0, 0, 0, 1}, 'E', -3},
  };
  DenseMip d = make_dense_mip(10, 0, 1, rows, {1, 0.5, 2, 1, 5, -1, 0, -1.5, 2.5, -2.5});
  d.lb = {0, 0, 0, 0, 0, 0, 0, 0, 0, -2};
  d.ub = {5, 3, 2, 1, 1, 1, 10, 2, 1, 6};
  ASSERT_EQ(load_dense_mip(model, d, false), 0);
  ASSERT_EQ(ZQloadVarType(model, "IIIIIICCCC"), 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, 7.5, 1e-9);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// All-integer models whose boxes reach below zero, solved with the presolve,
// cuts, heuristics, node presolve and reduced-cost fixing off (strong
// branching on): at a child, the basis-row pre-pass raised the lower bound
// of a column whose relaxation value lay below it, and a trial drawn from
// that stale point then raised another column's bound past the optimum.
TEST(ImplyBoundsSearch, PrePassBoundsPastTheRelaxationPointImplyNothing) {
  struct Case {
    const char *name;
    int n, objsense;
    std::vector<double> lb, ub, cost;
    std::vector<DenseRow> rows;
    double optimum;
  };
  const Case cases[] = {
      {"max, two rows",
       6,
       -1,
       {-3, 0, -2, -2, 0, -2},
       {1, 1, -1, 1, 1, 1},
       {-1.5, -4, -1, -2, 0, 0.5},
       {{{-2, 0, -4, 0, -4, -3}, 'E', 9}, {{0, -2, 0, -1, -2, 0}, 'L', -0.5}},
       7},
      {"min, four rows",
       7,
       1,
       {-3, -2, 0, 0, -3, -1, 0},
       {1, 2, 1, 1, -1, 2, 1},
       {-0.5, 2.5, 4, 3, -1, -1, -3.5},
       {{{0, -2, 4, -1, 0, 4, 0}, 'L', 13.5},
        {{3, -4, 0, 0, 0, 0, -4}, 'E', 3},
        {{0, -1, 4, -4, 0, -4, -4}, 'L', -1.5},
        {{1, 0, 0, 0, 0, 2, 3}, 'L', 5.5}},
       -5.5},
      {"max, twin columns",
       7,
       -1,
       {-1, 0, 0, 0, -1, 0, 0},
       {2, 1, 1, 3, 2, 1, 1},
       {2, 0.5, -2.5, 1, -4, -3.5, -3.5},
       {{{3, -3, 1, 2, 0, -4, -4}, 'E', -2},
        {{-4, 0, 4, 0, 3, 2, 2}, 'E', 7},
        {{4, 2, 0, -4, 0, 3, 3}, 'G', -6}},
       -6},
  };
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DenseMip d = make_dense_mip(c.n, 0, 1, c.rows, c.cost, c.objsense);
    d.lb = c.lb;
    d.ub = c.ub;
    ASSERT_EQ(*oracle_optimum(d), c.optimum);
    ZQmodel *model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(load_dense_mip(model, d), 0);
    for (int id : {ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE,
                   ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL})
      ZQsetModelIntParameter(model, id, 0);
    ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, 0.0);
    ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE, 0.0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, c.optimum, 1e-9);
    ZQdeleteModel(&model);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
}  // namespace tarvo_test
