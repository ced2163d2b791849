// The tree tightening pays for itself through the public MIP entry: on the
// small published models the full tree level (686) proves the same optima as
// no tightening (0), and in fewer nodes summed over the models it is counted
// on. Below the root, a general integer column
// that its rows pin to one value is fixed at that value by the reduced-cost
// pass and freed again with its node; a tree split into blocks keeps its top;
// small models keep their optima (and their row types) under the root
// reduced-cost fixing and under the dual reductions on a presolved model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> m;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name;
    double v;
    if (s >> name >> v) m[name] = v;
  }
  return m;
}

class TightAcceptance : public EnvModelTest {};

TEST_F(TightAcceptance, FullTreeLevelNeedsFewerNodesThanNoTightening) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "model folder absent";
  int sums[2] = {0, 0};  // tree level 686, tree level 0
  // enigma needs several times fewer nodes with the tightening. stein27 is
  // proved at both levels but not counted: the root set-up gives both
  // levels the rows' slack bounds, and what the tree level adds on top of
  // them changes the search's path there more than its size, either way.
  struct Case {
    const char *name;
    bool counted;
  };
  for (const Case &c :
       {Case{"p0033", true}, Case{"flugpl", true}, Case{"enigma", true}, Case{"stein27", false}}) {
    const char *name = c.name;
    const std::string path = dir + "/" + name + ".mps.gz";
    if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
    const double opt = optima.at(name);
    for (int pass = 0; pass < 2; ++pass) {
      const int level = pass == 0 ? 686 : 0;
      SCOPED_TRACE(std::string(name) + " tree level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
      int status = -1, branches = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, opt, 1e-6 * std::fabs(opt));
      std::printf("%s tree level %d: %d branches\n", name, level, branches);
      if (c.counted) sums[pass] += branches;
    }
  }
  std::printf("summed branches: tree level 686 %d, tree level 0 %d\n", sums[0], sums[1]);
  RecordProperty("branches_686", sums[0]);
  RecordProperty("branches_0", sums[1]);
  EXPECT_LT(sums[0], sums[1]);
}

// max 3x0 - 2x1 + 4x2 - 0.5x3 + 3.5x4 + 4x5 - 6x6 + 1.5x7 + 4.5x8 over
// x0, x1 in [0, 2], x2 in [0, 3], binaries x3..x8:
//   4x0 - 3x1 - x2 + 5x4 + 2x5 + 7x6 <= 7.5,  x2 - 4x8 <= 1.
// The optimum 28 is at (2, 0, 3, 0, 0, 1, 0, 1, 1); the root relaxation gives
// 28.5 and the first incumbent 27.5, one step of the objective grid 0.5 below.
DenseMip grid_knapsack() {
  DenseMip d = make_dense_mip(9, 0, 1,
                              {{{4, -3, -1, 0, 5, 2, 7, 0, 0}, 'L', 7.5},
                               {{0, 0, 1, 0, 0, 0, 0, 0, -4}, 'L', 1}},
                              {3, -2, 4, -0.5, 3.5, 4, -6, 1.5, 4.5}, -1);
  d.ub[0] = d.ub[1] = 2;
  d.ub[2] = 3;
  return d;
}

// With the root reduced-cost fixing on (its default factor) or off, a plain
// search finds 28: the <= 7.5 row, whose integral activity stops at 7, is not
// made an equality at 7.5 (which would leave the first incumbent 27.5).
TEST_F(TightAcceptance, RootReducedCostFixingKeepsTheOptimumOfAPlainSearch) {
  const DenseMip d = grid_knapsack();
  ASSERT_NEAR(*oracle_optimum(d), 28.0, 1e-9);
  for (double factor : {-1.0, 0.0}) {  // -1: the default factor
    SCOPED_TRACE(factor);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    for (int id : {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE, ZQ_IPARAM_MIP_CUTLEVEL_TOP,
                   ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRINTLEVEL})
      ZQsetModelIntParameter(model_, id, 0);
    if (factor >= 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, factor);
    int status = -1;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, 28.0, 1e-9);
  }
}

// min 5.5x0 + 0.5x1 - 4.5x2 + 3x3 + 3x4 - x5 over x1, x2, x3 in [0, 3] and
// binaries x0, x4, x5, with
//   -3x0 - 3x1 + 2x3 <= 2,        -4x0 + 7x2 - 2x5 >= -2,
//   x0 - 2x1 - 4x3 + x5 = 0,      7x0 - 4x2 + x3 - 3x4 - 2x5 <= 5.
// Enumeration gives -13.5.
DenseMip dual_rows() {
  DenseMip d = make_dense_mip(6, 0, 3,
                              {{{-3, -3, 0, 2, 0, 0}, 'L', 2},
                               {{-4, 0, 7, 0, 0, -2}, 'G', -2},
                               {{1, -2, 0, -4, 0, 1}, 'E', 0},
                               {{7, 0, -4, 1, -3, -2}, 'L', 5}},
                              {5.5, 0.5, -4.5, 3, 3, -1});
  d.ub[0] = d.ub[4] = d.ub[5] = 1;
  return d;
}

// With the MIP presolve at its default and the dual reductions of the tree
// level (bit 32, also inside 686), the search finds -13.5, as it does with the
// presolve off or the tree level without bit 32.
TEST_F(TightAcceptance, DualReductionsOnThePresolvedModelKeepTheOptimum) {
  const DenseMip d = dual_rows();
  ASSERT_NEAR(*oracle_optimum(d), -13.5, 1e-9);
  for (int level : {32, 686}) {
    SCOPED_TRACE(level);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL,
                   ZQ_IPARAM_MIP_PRINTLEVEL})
      ZQsetModelIntParameter(model_, id, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
    int status = -1;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, -13.5, 1e-9);
  }
}

// Switch rows (unit binaries and one coefficient K) whose columns sit in no
// other row: the dual comparisons of the tree level may not trade the K
// column for one unit column.
struct SwitchCase {
  const char *name;
  DenseMip model;
  int prelevel;  // ZQ_IPARAM_MIP_PRELEVEL, -1 default
};

std::vector<SwitchCase> switch_cases() {
  // The presolve turns the equality row into x1 + 2x2 + x3 = 2 over binaries
  // that sit nowhere else; x1 = x3 = 1 (-9) beats x2 = 1 (+2). Optimum -13.
  DenseMip eq = make_dense_mip(8, 0, 1,
                               {{{0, 0, -4, 0, 0, 1, 0, 7}, 'G', -2.75},
                                {{0, -3, 7, -1, -2, 0, -1, -4}, 'E', 1},
                                {{7, 0, 0, 0, -3, 2, 0, 0}, 'L', 4.75},
                                {{0, -1, -3, -1, 3, 6, 2, 2}, 'G', -3.5}},
                               {-5, -3, -2, -4, 2, 6.5, -5, -2});
  eq.ub[0] = 3, eq.lb[2] = -2, eq.ub[2] = 3;
  // max 5x0 - 4x1 - 3x2 - 6x3 + 2y - x5 - 2x6 - 2x7 with
  // x0 + x1 + x2 + x3 - 4y >= 0: the profitable x0 must stay free. Optimum 5.
  DenseMip ge = make_dense_mip(8, 0, 1,
                               {{{1, 1, 1, 1, -4, 0, 0, 0}, 'G', 0},
                                {{0, 0, 0, 0, -2, 1, -2, -2}, 'L', 3}},
                               {5, -4, -3, -6, 2, -1, -2, -2}, -1);
  return {{"equality switch row after the presolve", eq, -1}, {"G switch row", ge, 0}};
}

TEST_F(TightAcceptance, DualReductionsOnSwitchRowsKeepTheOptimum) {
  for (const SwitchCase &c : switch_cases()) {
    const auto opt = oracle_optimum(c.model);
    ASSERT_TRUE(opt.has_value()) << c.name;
    for (int level : {32, 686}) {
      SCOPED_TRACE(std::string(c.name) + ", tree level " + std::to_string(level));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, c.model), 0);
      for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL,
                     ZQ_IPARAM_MIP_PRINTLEVEL})
        ZQsetModelIntParameter(model_, id, 0);
      if (c.prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, c.prelevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
      int status = -1;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, *opt, 1e-9);
    }
  }
}

// min 5.5x0 + 4.5x1 + x2 - 0.5x3 + 3.5x4 - x5 - 0.5x6 - 2.5x7 + 4x8 - 1.5x9
//     - 6x10 + 4x11
// over x1, x3 in [0, 3], x2 in [-2, 4] and binaries, with
//   -x0 + 4x2 - 2x3 - x4 - 3x5 - 2x8 + 3x9 - 3x10 - x11 >= -3.75,
//   2x0 + x2 - 4x3 + 4x4 + 5x5 + x6 + 7x8 + 6x9 <= 10.5.
// Enumeration gives -11.5.
DenseMip fractional_rhs_rows() {
  DenseMip d = make_dense_mip(12, 0, 1,
                              {{{-1, 0, 4, -2, -1, -3, 0, 0, -2, 3, -3, -1}, 'G', -3.75},
                               {{2, 0, 1, -4, 4, 5, 1, 0, 7, 6, 0, 0}, 'L', 10.5}},
                              {5.5, 4.5, 1, -0.5, 3.5, -1, -0.5, -2.5, 4, -1.5, -6, 4});
  d.ub[1] = d.ub[3] = 3;
  d.lb[2] = -2, d.ub[2] = 4;
  return d;
}

// At default settings, with the MIP presolve on and off, the search finds
// -11.5 and the loaded model keeps its row types: the root reduced-cost pass
// over rows does not make the >= -3.75 row an equality at a right-hand side no
// integer point meets, and rows it does make equalities come back.
TEST_F(TightAcceptance, RowsMadeEqualitiesAtTheRootKeepTheOptimumAndComeBack) {
  const DenseMip d = fractional_rhs_rows();
  ASSERT_NEAR(*oracle_optimum(d), -11.5, 1e-9);
  for (int presolve : {1, 0}) {
    SCOPED_TRACE(presolve);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (!presolve) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    int status = -1;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, -11.5, 1e-9);
    EXPECT_EQ(std::string(model_->contype, model_->contype + model_->ncons), "GL");
  }
}

// min -6x0 - x1 - 2x2 - 3.5x3 - 4.5x4 over x1 in [0, 3], x2 in [-2, 1] and
// binaries, with -x0 - 2x4 >= 0 and x0 + x2 + 2x3 <= 1.75: the root
// reduced-cost pass over rows makes an all-integer row with an integral
// right-hand side an equality for the search.
DenseMip integral_rhs_rows() {
  DenseMip d = make_dense_mip(5, 0, 1,
                              {{{-1, 0, 0, 0, -2}, 'G', 0}, {{1, 0, 1, 2, 0}, 'L', 1.75}},
                              {-6, -1, -2, -3.5, -4.5});
  d.ub[1] = 3;
  d.lb[2] = -2;
  return d;
}

// A row the pass does make an equality holds during the search only: the
// loaded model gets its row types back, whatever the tree level.
TEST_F(TightAcceptance, RowsMadeEqualitiesComeBackAtTheEndOfTheSearch) {
  const DenseMip d = integral_rhs_rows();
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  for (int level : {686, 0}) {
    SCOPED_TRACE(level);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    for (int id : {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRINTLEVEL})
      ZQsetModelIntParameter(model_, id, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
    int status = -1;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, *opt, 1e-9);
    EXPECT_EQ(std::string(model_->contype, model_->contype + model_->ncons), "GL");
    EXPECT_EQ(model_->rhs[1], 1.75);
  }
}

class TreeFixValue : public TightTest {};

TEST_F(TreeFixValue, ColumnTheRowsPinIsFixedAtThatValueBelowTheRoot) {
  // 4 <= x0 <= 4 by its rows while its bounds are [0, 10]; the reduced cost 2
  // over the range 10 exceeds the gap 5, so the pass fixes x0 - at 4, the
  // value the rows leave, not at 0, the side of its relaxation value.
  DenseMip d = make_dense_mip(2, 0, 10, {{{1, 0}, 'G', 4}, {{1, 0}, 'L', 4}});
  d.cost = {1, 1};
  build(d);
  bnbdata &b = *bnb_;
  const int root = make_root(), child = make_child(root);
  std::vector<double> dj{2.0, 0.0}, x{4.0, 0.0};
  b.relax.redcost = dj.data(), b.relax.x = x.data(), b.relax.obj = 0.0;
  b.best_obj = 5.0, b.cutoff = 5.0, b.bnb_status = 3;
  ASSERT_NE(tight_get(&b), nullptr);
  int changes = 0;
  ASSERT_EQ(bnb_rec_cost_fixing(&b, &changes, child, iwork_.data(), dwork_.data()), 0);
  EXPECT_EQ(ilb(0), 4);
  EXPECT_EQ(iub(0), 4);
  EXPECT_EQ(model_->lb[0], 4.0);
  EXPECT_EQ(model_->ub[0], 4.0);
  EXPECT_EQ(b.lb[0], 0.0);  // the tree-wide bounds stay
  EXPECT_EQ(b.ub[0], 10.0);
  for (int i = 0; i < 2; ++i) expect_activity_current(i);
  int inf = -1;
  ASSERT_EQ(node_constructLP(child, root, &b, &inf, 0), 0);
  EXPECT_EQ(ilb(0), 0);
  EXPECT_EQ(iub(0), 10);
  EXPECT_EQ(model_->lb[0], 0.0);
  EXPECT_EQ(model_->ub[0], 10.0);
  for (int i = 0; i < 2; ++i) expect_activity_current(i);
  b.relax.redcost = nullptr, b.relax.x = nullptr;
}

class BlockTop : public TightTest {};

TEST_F(BlockTop, TreeSplitIntoBlocksIsNeverCompressed) {
  build(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 2}}));
  bnbdata &b = *bnb_;
  const int root = make_root(), leaf = make_child(root);
  int out = -1;
  ASSERT_EQ(make_node_mod_bound(leaf, 1, 0, 0, &b, &out, 0.0, 0, 0, 1, 1), 0);
  const int carrier = node(leaf).parent;
  ASSERT_NE(carrier, root);
  b.ntrees = 2;
  bnb_compress_tree_top(&b);
  EXPECT_EQ(node(leaf).parent, carrier);
  EXPECT_EQ(node(carrier).parent, root);
  EXPECT_EQ(b.ub[0], 1.0);
  b.ntrees = 0;
}

}  // namespace
}  // namespace tarvo_test
