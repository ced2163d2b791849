// Continuous bound changes of the tightening keep their double value, at the
// root and in the tree on both sides, and a tree change comes off to the
// exact bound it replaced; on the small published models the full tree
// level needs fewer branches than no tree tightening with the MIP presolve
// off as well; small models found by random hunting keep their brute-force
// optima under the tree tightening with and without root cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

TEST_F(TightTest, ContinuousBoundChangesKeepTheirExactValue) {
  struct Case {
    const char *what;
    bool at_root, upper;
    double loaded, value;  // the bound as loaded and the tightened one
  } cases[] = {
      {"root, upper", true, true, 2.3000000000000003, 1.7000000000000002},
      {"root, lower", true, false, 0.30000000000000004, 0.70000000000000007},
      {"tree, upper", false, true, 2.3000000000000003, 1.7000000000000002},
      {"tree, lower", false, false, 0.30000000000000004, 0.70000000000000007},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DenseMip d = make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 100}});
    (c.upper ? d.ub : d.lb)[1] = c.loaded;
    build(d, {1});
    bnbdata &b = *bnb_;
    const int root = make_root();
    const int at = c.at_root ? root : make_child(root);
    ASSERT_EQ(tight::tree_record_cont(&b, at, c.upper, 1, c.value), 0);
    const double *model_bound = c.upper ? model_->ub : model_->lb;
    EXPECT_EQ(model_bound[1], c.value);  // bit for bit, not rounded to an integer
    if (c.at_root) {
      EXPECT_EQ((c.upper ? b.ub : b.lb)[1], c.value);
      expect_activity_current(0);
    } else {
      const int carrier = node(at).parent;
      ASSERT_NE(carrier, root);
      EXPECT_EQ(node(carrier).mod.kind, c.upper ? MOD_CONT_UB : MOD_CONT_LB);
      int inf = -1;
      ASSERT_EQ(node_constructLP(at, root, &b, &inf, 0), 0);
      EXPECT_EQ(model_bound[1], c.loaded);
      ASSERT_EQ(node_constructLP(root, at, &b, &inf, 0), 0);
      EXPECT_EQ(model_bound[1], c.value);
    }
    TearDown();
    SetUp();
  }
}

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

class TightAcceptance2 : public EnvModelTest {};

TEST_F(TightAcceptance2, FullTreeLevelNeedsFewerBranchesWithoutThePresolve) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "model folder absent";
  int sums[2] = {0, 0};  // tree level 686, tree level 0
  for (const char *name : {"p0033", "flugpl", "stein27"}) {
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
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, level);
      int status = -1, branches = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, opt, 1e-6 * std::fabs(opt));
      std::printf("%s presolve off, tree level %d: %d branches\n", name, level, branches);
      sums[pass] += branches;
    }
  }
  std::printf("summed branches, presolve off: tree level 686 %d, tree level 0 %d\n", sums[0],
              sums[1]);
  RecordProperty("branches_686_presolve_off", sums[0]);
  RecordProperty("branches_0_presolve_off", sums[1]);
  EXPECT_LT(sums[0], sums[1]);
}

// A solve of d with the given settings (-1 leaves a setting at its default)
// against the brute-force optimum.
struct Setting {
  const char *what;
  int prelevel, cut_top, cut_tree, heu, tree;
  double rcfix;  // ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, negative for the default
};

void expect_optimum(ZQenv *env, const DenseMip &d, const Setting &s) {
  SCOPED_TRACE(s.what);
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(load_dense_mip(m, d), 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  const int ids[] = {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                     ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE};
  const int vals[] = {s.prelevel, s.cut_top, s.cut_tree, s.heu, s.tree};
  for (int k = 0; k < 5; ++k)
    if (vals[k] >= 0) ZQsetModelIntParameter(m, ids[k], vals[k]);
  if (s.rcfix >= 0) ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF, s.rcfix);
  int status = -1;
  double obj = 0;
  EXPECT_EQ(ZQsolveMIP(m, &status), 0);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, *opt, 1e-6);
  ZQdeleteModel(&m);
}

// Small minimisations with one general integer whose box starts below zero.
// The root is solved again after its first fixings, and the up and down
// costs kept from the earlier solve must be measured from that solve's
// objective, not from the new one: measured from the new one they claimed
// more than the earlier solve proved and fixed a column of the optimum
// (runs ended "optimal" one or two grid steps short).
TEST_F(TightAcceptance2, ReducedCostFixingOfNegativeBoxesKeepsTheOptimum) {
  struct Case {
    const char *what;
    DenseMip d;
  };
  // x2 in [-2, 1]; optimum 1.5 at (1, 0, 1, 1, 0), the search ends at 2.
  DenseMip a = make_dense_mip(5, 0, 1, {{{2, 1, 1, -1, 2}, 'G', 2}, {{1, 0, 2, 0, 6}, 'L', 3.5}},
                              {2, 2, 0, -0.5, 0});
  a.lb[2] = -2;
  // x1 in [-1, 1], x5 in [-1, 0]; optimum -1.5, the search ends at 0.
  DenseMip b = make_dense_mip(6, 0, 1,
                              {{{0, 0, 1, -1, 5, -1}, 'E', 0},
                               {{-1, -1, 0, 0, 0, -1}, 'E', -1},
                               {{5, 5, 0, 0, 0, 0}, 'L', 8}},
                              {3.5, 0, 2.5, -4, -1.5, 3.5});
  b.lb[1] = -1, b.lb[5] = -1, b.ub[5] = 0;
  // x6 in [-1, 1]; optimum -5.5 at (0, 1, 0, 0, 0, 0, 1), the search ends at -4.5.
  DenseMip c = make_dense_mip(7, 0, 1,
                              {{{-1, 0, 2, -1, 0, 0, 0}, 'E', 0}, {{0, 0, -1, 0, 3, -1, -1}, 'E', -1}},
                              {0, -2, 0, -2.5, 0, 1.5, -3.5});
  c.lb[6] = -1;
  // x0 in [-1, 3], x2 in [-2, 1], x4 in [0, 4]; optimum -1.5, the search ended at 0.5.
  DenseMip e = make_dense_mip(6, 0, 1,
                              {{{0, 1, -1, 4, -4, 0}, 'E', -13}, {{6, 0, -4, 4, 4, 0}, 'L', 10}},
                              {5, 3.5, 5.5, -2, 0, 3.5});
  e.lb[0] = -1, e.ub[0] = 3, e.lb[2] = -2, e.ub[4] = 4;
  const Case cases[] = {{"x2 in [-2, 1]", a}, {"x1 in [-1, 1], x5 in [-1, 0]", b},
                        {"x6 in [-1, 1]", c}, {"x0 in [-1, 3], x2 in [-2, 1], x4 in [0, 4]", e}};
  const Setting settings[] = {
      {"tree level 2 alone", 0, 0, 0, 0, 2, -1},
      {"presolve off, the rest at defaults", 0, -1, -1, -1, -1, -1},
      {"control: no reduced-cost fixing", 0, 0, 0, 0, 2, 0.0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (const Setting &s : settings) expect_optimum(env_, k.d, s);
  }
  // The first model at fully default settings.
  expect_optimum(env_, a, {"defaults", -1, -1, -1, -1, -1, -1});
  expect_optimum(env_, e, {"defaults", -1, -1, -1, -1, -1, -1});
  // Control: the first model with x2 shifted onto [0, 3].
  DenseMip shifted = make_dense_mip(5, 0, 1, {{{2, 1, 1, -1, 2}, 'G', 4}, {{1, 0, 2, 0, 6}, 'L', 7.5}},
                                    {2, 2, 0, -0.5, 0});
  shifted.ub[2] = 3;
  expect_optimum(env_, shifted, {"control: shifted box, tree level 2", 0, 0, 0, 0, 2, -1});
}

// Maximisation and minimisation with a column outside every row, found
// wrong with the presolve off at otherwise default settings: the two-value
// objective cuts at the root (cut level bit 2048) cut off the optimum
// together with the tree's bit 2 or the root reduced-cost fixing.
DenseMip objective_cut_model(int k) {
  if (k == 0) {
    // max -4x0 + 3.5x1 - x2 - 3.5x3, x0 in [1, 2]; -3x0 + x2 + x3 <= -4.5;
    // optimum -4.5 at (2, 1, 0, 0).
    DenseMip a = make_dense_mip(4, 0, 1, {{{-3, 0, 1, 1}, 'L', -4.5}}, {-4, 3.5, -1, -3.5}, -1);
    a.lb[0] = 1, a.ub[0] = 2;
    return a;
  }
  if (k == 1) {
    // min -1.5x1 - 1.5x2 + 2.5x3 - 0.5x4, x1 in [2, 3]; 2x0 + 2x1 + 5x3 + x4 >= 11;
    // optimum -4 at (0, 3, 1, 1, 1).
    DenseMip b = make_dense_mip(5, 0, 1, {{{2, 2, 0, 5, 1}, 'G', 11}}, {0, -1.5, -1.5, 2.5, -0.5});
    b.lb[1] = 2, b.ub[1] = 3;
    return b;
  }
  // min 3.5x0 - x2 - 3x4 over binaries; optimum -1 at (0, 0, 1, 1, 0).
  return make_dense_mip(5, 0, 1,
                        {{{0, -4, -1, -1, 4}, 'L', -1.5},
                         {{0, -1, 1, 1, 3}, 'L', 3.5},
                         {{-1, 0, 0, -1, 0}, 'G', -1}},
                        {3.5, 0, -1, 0, -3});
}

TEST_F(TightAcceptance2, RootObjectiveCutsKeepTheOptimumWithoutThePresolve) {
  const Setting settings[] = {
      {"presolve off, the rest at defaults", 0, -1, -1, -1, -1, -1},
      {"presolve off, tree level 0", 0, -1, -1, -1, 0, -1},
      {"presolve off, no reduced-cost fixing", 0, -1, -1, -1, -1, 0.0},
      {"root cuts without bit 2048", 0, 57342 & ~2048, -1, -1, -1, -1},
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    for (const Setting &s : settings) expect_optimum(env_, objective_cut_model(k), s);
  }
}

// The root's two-value objective cuts alone (bit 2048, tree cuts and
// heuristics off) with the tree's bit 2: the fixings move the box off the
// incumbent, whose group counts then no longer give back its objective and
// must not be excluded as "no better" (the first two models ended a grid
// step short, -5.5 and -3.5).
TEST_F(TightAcceptance2, RootObjectiveCutsWithTreeFixingKeepTheOptimum) {
  const Setting settings[] = {
      {"root cut bit 2048, tree level 2", 0, 2048, 0, 0, 2, -1},
      {"control: tree level 0", 0, 2048, 0, 0, 0, -1},
      {"control: no root cuts", 0, 0, 0, 0, 2, -1},
  };
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    for (const Setting &s : settings) expect_optimum(env_, objective_cut_model(k), s);
  }
}

// Two small all-integer models that tree level 34 (bits 32 and 2
// together; each alone is right) with the presolve, cuts and heuristics off
// ended "optimal" one grid step short, also with both reduced-cost cut-offs
// at 0. (a) min -1.5x1 + 0.5x3, x0 in [0, 2], x1 in [0, 3], x2 and x3
// binary; -4x1 + 7x2 + 3x3 >= -3, -2x0 + x1 + 2x3 >= -1; optimum -4 at
// (0, 3, 1, 1), the search ends at -3. (b) max 0.5x3, x2 in [-2, 0], the
// rest binary; 2x1 + x2 + 6x3 <= 5, 4x0 + 3x2 >= -2; optimum 0.5 at
// (1, 0, -1, 1), the search ends at 0. Found by the tightening hunt
// (seeds 9779 and 9798, full tree level 686).
TEST_F(TightAcceptance2, TreeDualReductionsWithBitTwoKeepTheOptimum) {
  DenseMip a = make_dense_mip(4, 0, 1, {{{0, -4, 7, 3}, 'G', -3}, {{-2, 1, 0, 2}, 'G', -1}},
                              {0, -1.5, 0, 0.5});
  a.ub[0] = 2, a.ub[1] = 3;
  DenseMip b = make_dense_mip(4, 0, 1, {{{0, 2, 1, 6}, 'L', 5}, {{4, 0, 3, 0}, 'G', -2}},
                              {0, 0, 0, 0.5}, -1);
  b.lb[2] = -2, b.ub[2] = 0;
  for (const DenseMip &d : {a, b}) {
    SCOPED_TRACE(d.objsense > 0 ? "(a)" : "(b)");
    expect_optimum(env_, d, {"tree level 34", 0, 0, 0, 0, 34, -1});
    expect_optimum(env_, d, {"tree level 686", 0, 0, 0, 0, 686, -1});
    expect_optimum(env_, d, {"control: tree level 32", 0, 0, 0, 0, 32, -1});
    expect_optimum(env_, d, {"control: tree level 2", 0, 0, 0, 0, 2, -1});
  }
}

// Six binaries, x0 + x1 + 3 x2 + 3 x3 <= 6, x2 + x3 <= 7 and at least three
// ones; minimise -2 x0 - 2 x1 - 5 (x2 + x3 + x4 + x5). The root's coefficient
// reduction changes the first two rows after the root relaxation was
// recorded, and a heuristic then finds -19 and solves the relaxation under
// objectives of its own without recording it. The root data set up again
// after that must not take the recorded duals for the changed rows: their
// dual constant put up and down costs of 10 on every binary, the reduced-cost
// fixing closed the root and the search ended "optimal" at -19.
TEST_F(TightAcceptance2, RecordedDualsAreNotUsedOnRowsChangedAfterThem) {
  DenseMip d = make_dense_mip(6, 0, 1,
                              {{{1, 1, 3, 3, 0, 0}, 'L', 6}, {{0, 0, 1, 1, 0, 0}, 'L', 7},
                               {{-1, -1, -1, -1, -1, -1}, 'L', -3}},
                              {-2, -2, -5, -5, -5, -5});
  const auto opt = oracle_optimum(d);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, -20, 1e-9);
  for (int symmetry : {0, 1, 2}) {
    SCOPED_TRACE(symmetry);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(load_dense_mip(m, d), 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_HEULEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_SYMMETRY_MODE, symmetry);
    int status = -1;
    double obj = 0;
    EXPECT_EQ(ZQsolveMIP(m, &status), 0);
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, -20, 1e-6);
    ZQdeleteModel(&m);
  }
}

}  // namespace
}  // namespace tarvo_test
