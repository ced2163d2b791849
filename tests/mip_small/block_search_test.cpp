// The block search through the MIP entry: models of 2 to 8 independent
// blocks that the fast enumeration solver leaves open (multi-row binary
// knapsacks of 16 columns), some with a continuous column inside each
// block and some with a block of continuous columns only, presolve on and
// off. The optimum is the sum of the blocks' optima (each block enumerated
// on its own); a search stopped by its time limit must report a feasible
// point no better than the optimum and a bound no worse than it. The split
// search needs fewer nodes than the single tree on the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/column_model.h"
#include "common/env_model_fixture.h"
#include "common/tree_search.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kBins = 18;  // binaries per block: too many for the mini solve
constexpr int kRows = 5;   // rows per block: too many for the value knapsack

// One block: maximise c.x - q y over binaries x and (mixed blocks) one
// continuous y in [0, ymax] with rows A x <= b and w.x - y <= W; a cover
// block minimises c.x + q y over A x >= b instead (every part of a cover
// model is positive, so a node's bound exceeds any one block's part).
struct Block {
  std::vector<std::vector<double>> a;  // kRows x kBins
  std::vector<double> b, c, w;
  double W = 0, q = 0, ymax = 0;
  bool mixed = false, cover = false;
};

Block random_block(std::mt19937 &g, bool mixed, double tight = 0.3, bool cover = false) {
  std::uniform_int_distribution<int> coef(1, 60), cost(5, 40);
  Block k;
  k.mixed = mixed, k.cover = cover;
  k.a.assign(kRows, std::vector<double>(kBins, 0));
  for (int i = 0; i < kRows; ++i) {
    double sum = 0;
    for (int j = 0; j < kBins; ++j) {
      k.a[i][j] = coef(g);  // dense rows: beyond the state-space search
      sum += k.a[i][j];
    }
    k.b.push_back(std::floor(sum * (cover ? 1 - tight : tight)));
  }
  for (int j = 0; j < kBins; ++j) k.c.push_back(cost(g));
  if (mixed) {
    double sum = 0;
    for (int j = 0; j < kBins; ++j) k.w.push_back(coef(g)), sum += k.w.back();
    k.W = std::floor(sum * 0.25), k.q = 0.7, k.ymax = sum;
  }
  return k;
}

// The block's optimum by enumeration of its binaries (y at its least value),
// in the model's sense.
double block_optimum(const Block &k) {
  const double s = k.cover ? -1 : 1;  // compared as a maximisation
  double best = -1e30;
  for (int mask = 0; mask < (1 << kBins); ++mask) {
    bool ok = true;
    for (int i = 0; i < kRows && ok; ++i) {
      double act = 0;
      for (int j = 0; j < kBins; ++j)
        if (mask >> j & 1) act += k.a[i][j];
      ok = k.cover ? act >= k.b[i] : act <= k.b[i];
    }
    if (!ok) continue;
    double v = 0, wx = 0;
    for (int j = 0; j < kBins; ++j)
      if (mask >> j & 1) v += k.c[j], wx += k.mixed ? k.w[j] : 0;
    if (k.mixed) v += (k.cover ? 1 : -1) * k.q * std::fmax(0.0, wx - k.W);
    best = std::fmax(best, s * v);
  }
  return s * best;
}

// The whole model in column-major form: block after block, then (with
// cont) a block of two continuous columns, min z1 + 2 z2 over z1 + z2 >= 3,
// z1 - z2 <= 1 (optimum 4, entering a maximisation as -4). Cover blocks
// make a minimisation.
ColumnModel build(const std::vector<Block> &blocks, bool cont) {
  ColumnModel M;
  const bool cover = !blocks.empty() && blocks[0].cover;
  M.objsense = cover ? 1 : -1;
  for (const Block &k : blocks) {
    const int r0 = M.m;
    for (int i = 0; i < kRows; ++i) M.rhs.push_back(k.b[i]), M.sense += cover ? 'G' : 'L';
    M.m += kRows;
    if (k.mixed) M.rhs.push_back(k.W), M.sense += 'L', ++M.m;
    for (int j = 0; j < kBins; ++j) {
      std::vector<std::pair<int, double>> col;
      for (int i = 0; i < kRows; ++i)
        if (k.a[i][j] != 0) col.push_back({r0 + i, k.a[i][j]});
      if (k.mixed) col.push_back({r0 + kRows, k.w[j]});
      M.cols.push_back(col), M.cost.push_back(k.c[j]), M.lb.push_back(0), M.ub.push_back(1);
      M.types += 'I';
    }
    if (k.mixed) {
      M.cols.push_back({{r0 + kRows, -1.0}}), M.cost.push_back(cover ? k.q : -k.q);
      M.lb.push_back(0);
      M.ub.push_back(k.ymax), M.types += 'C';
    }
    M.optimum += block_optimum(k);
  }
  if (cont) {
    const int r0 = M.m;
    M.rhs.push_back(3), M.sense += 'G', M.rhs.push_back(1), M.sense += 'L', M.m += 2;
    M.cols.push_back({{r0, 1.0}, {r0 + 1, 1.0}}), M.cost.push_back(cover ? 1 : -1);
    M.cols.push_back({{r0, 1.0}, {r0 + 1, -1.0}}), M.cost.push_back(cover ? 2 : -2);
    for (int t = 0; t < 2; ++t) M.lb.push_back(0), M.ub.push_back(10), M.types += 'C';
    M.optimum += cover ? 4 : -4;
  }
  M.n = static_cast<int>(M.cols.size());
  return M;
}

class BlockSearchTest : public EnvModelTest {
 protected:
  MipAnswer solve(const ColumnModel &M, int presolve, double timlim = -1,
                  bool single_tree = false) {
    MipAnswer a;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load_column_model(model_, M);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, presolve ? 4094 : 0);
    if (timlim > 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, timlim);
    if (single_tree) keep_tree_search(model_);
    solve_column_model(model_, M.n, a);
    return a;
  }
};

struct Case {
  int blocks;
  bool mixed, cont;
  int presolve;
  unsigned seed;
  bool cover = false;
};

TEST_F(BlockSearchTest, ReachesTheSumOfTheBlockOptima) {
  const Case cases[] = {
      {2, false, false, 0, 1}, {3, false, true, 0, 2}, {4, true, false, 0, 3},
      {5, true, true, 0, 4},   {8, false, false, 0, 5}, {2, false, false, 1, 6},
      {4, true, false, 1, 7},  {6, false, false, 1, 8},
      {3, false, false, 0, 9, true}, {4, true, true, 0, 10, true}, {6, false, true, 0, 12, true},
      {3, true, false, 1, 13, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("blocks " + std::to_string(c.blocks) + " mixed " + std::to_string(c.mixed) +
                 " cont " + std::to_string(c.cont) + " presolve " + std::to_string(c.presolve) +
                 " cover " + std::to_string(c.cover));
    std::mt19937 g(c.seed);
    std::vector<Block> blocks;
    for (int b = 0; b < c.blocks; ++b)
      blocks.push_back(random_block(g, c.mixed, c.cover ? 0.45 : 0.3, c.cover));
    const ColumnModel M = build(blocks, c.cont);
    const MipAnswer a = solve(M, c.presolve);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(a.obj, M.optimum, 1e-6 * (1 + std::fabs(M.optimum)));
    expect_point_of(M, a);
    if (c.presolve == 0) {
      EXPECT_NE(a.log.find("independent integer blocks are left"), std::string::npos);
    }
  }
}

// An incumbent found before the split (every column at zero, objective 0)
// gives each open block its part, while the fast enumeration fixes the
// block {a, b} (a <= 5 b) at its optimum a = 5, b = 1 (part -8) after that
// incumbent: the assembled point (-8) beats the incumbent though no open
// block betters the incumbent's part of it.
//   min -2a + 2b + x + 3y - 3w + 4u + v - 5t/2
//   a - 5b <= 0;  x - 3y <= 0;  x - w = 0;  v - 4u <= 0;  v - t = 0;
//   3v <= 2;  2x <= 1
// with a in [-1, 5], x in [0, 5], w in [0, 6], v in [0, 4], t in [0, 3] and
// binaries b, y, u. The open blocks {x, y, w} and {u, v, t} each contribute
// 0 to the objective (their binary at 1 costs more than the continuous
// columns it frees gain), and their relaxations are fractional (y = x / 3,
// u = v / 4), so the tightening before the root leaves them open.
TEST_F(BlockSearchTest, PartFixedBeforeTheSplitBeatsTheEarlierIncumbent) {
  ColumnModel M;
  M.objsense = 1;
  M.m = 7;
  M.rhs = {0, 0, 0, 0, 0, 2, 1};
  M.sense = "LLELELL";
  auto col = [&](std::vector<std::pair<int, double>> c, double cost, double lb, double ub,
                 char type) {
    M.cols.push_back(std::move(c)), M.cost.push_back(cost), M.lb.push_back(lb);
    M.ub.push_back(ub), M.types += type;
  };
  col({{0, 1}}, -2, -1, 5, 'C');                // a
  col({{0, -5}}, 2, 0, 1, 'I');                 // b
  col({{1, 1}, {2, 1}, {6, 2}}, 1, 0, 5, 'C');  // x
  col({{1, -3}}, 3, 0, 1, 'I');                 // y
  col({{2, -1}}, -3, 0, 6, 'C');                // w
  col({{3, -4}}, 4, 0, 1, 'I');                 // u
  col({{3, 1}, {4, 1}, {5, 3}}, 1, 0, 4, 'C');  // v
  col({{4, -1}}, -2.5, 0, 3, 'C');              // t
  M.n = static_cast<int>(M.cols.size());
  M.optimum = -8;
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load_column_model(model_, M);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);  // the root cuts close the gap
  MipAnswer a;
  solve_column_model(model_, M.n, a);
  ASSERT_EQ(a.rc, 0);
  ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NE(a.log.find("2 independent integer blocks are left"), std::string::npos);
  EXPECT_NEAR(a.obj, M.optimum, 1e-9);
  EXPECT_NEAR(a.bound, M.optimum, 1e-9);
  expect_point_of(M, a);
}

TEST_F(BlockSearchTest, StoppedSearchKeepsAValidBoundAndPoint) {
  std::mt19937 g(11);
  std::vector<Block> blocks;
  for (int b = 0; b < 8; ++b) blocks.push_back(random_block(g, b % 2 == 1, 0.45));
  const ColumnModel M = build(blocks, true);
  for (double tl : {0.05, 0.5, 2.0}) {
    SCOPED_TRACE("time limit " + std::to_string(tl));
    const MipAnswer a = solve(M, 0, tl);
    const double tol = 1e-6 * (1 + std::fabs(M.optimum));
    if (a.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(a.obj, M.optimum, tol);
      expect_point_of(M, a);
      continue;
    }
    EXPECT_GE(a.bound, M.optimum - tol);  // maximisation: the bound lies above the optimum
    if (a.status == ZQ_STATUS_FEASIBLE) {
      EXPECT_LE(a.obj, M.optimum + tol);
      expect_point_of(M, a);
    }
  }
}

TEST_F(BlockSearchTest, SplitSearchNeedsFewerNodesThanOneTree) {
  int split_total = 0, one_total = 0;
  for (unsigned seed : {21u, 22u, 23u}) {
    std::mt19937 g(seed);
    std::vector<Block> blocks;
    for (int b = 0; b < 3; ++b) blocks.push_back(random_block(g, false, 0.45));
    const ColumnModel M = build(blocks, false);
    const MipAnswer split = solve(M, 0);
    const MipAnswer one = solve(M, 0, -1, true);
    ASSERT_EQ(split.status, ZQ_STATUS_OPTIMAL);
    ASSERT_EQ(one.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(split.obj, one.obj, 1e-6 * (1 + std::fabs(one.obj)));
    EXPECT_NE(split.log.find("3 independent integer blocks are left"), std::string::npos);
    std::printf("seed %u branches: split %d, single tree %d\n", seed, split.branches, one.branches);
    split_total += split.branches, one_total += one.branches;
  }
  EXPECT_LT(split_total, one_total);
}

}  // namespace
}  // namespace tarvo_test
