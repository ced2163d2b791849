// The block search against the enumeration oracle on random models of 2 to
// 8 independent blocks with mixed rows: each block holds binaries and
// general integers of negative lower bound (so the fast enumeration solver
// leaves it open), costs of both signs, rows of every sense with negative
// coefficients, an equality row balanced by two continuous columns and a
// covering row paid by a third one. Each block's optimum is enumerated on
// its own (its continuous columns take their cheapest values, known in
// closed form); the whole model's optimum is their sum. A search stopped by
// its time limit must report a point of the model and a bound no worse
// than the optimum. The sub-MIPs of the block search solve one block at a
// time, the other blocks held.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/column_model.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kBins = 10, kGens = 3, kInts = kBins + kGens;
constexpr int kRows = 5;      // integer rows per block
constexpr double kZMax = 40;  // bound of the continuous columns

// One block. Integer rows a x (sense) b; the equality row u.x + z1 - z2 = U
// and the covering row w.x + y >= W; z1, z2, y in [0, kZMax] with costs
// p1, p2, q >= 0 (in minimisation terms).
struct Block {
  DenseMip ints;  // the integer rows over the block's own columns
  std::vector<double> u, w;
  double U = 0, W = 0, p1 = 0, p2 = 0, q = 0;
};

Block random_block(std::mt19937 &g, int objsense) {
  std::uniform_int_distribution<int> coef(-6, 12), cost(-20, 30), pick(0, 2), gen(-1, 2);
  Block k;
  DenseMip &d = k.ints;
  d.n = kInts, d.m = kRows, d.objsense = objsense;
  d.lb.assign(kInts, 0), d.ub.assign(kInts, 1);
  for (int j = kBins; j < kInts; ++j) d.lb[j] = -1, d.ub[j] = 2;
  std::vector<double> x0(kInts);
  for (int j = 0; j < kInts; ++j) x0[j] = j < kBins ? pick(g) % 2 : gen(g);
  for (int j = 0; j < kInts; ++j) d.cost.push_back(cost(g));
  d.a.assign(static_cast<size_t>(kRows) * kInts, 0);
  for (int i = 0; i < kRows; ++i) {
    double act = 0;
    for (int j = 0; j < kInts; ++j) d.at(i, j) = coef(g), act += d.at(i, j) * x0[j];
    // x0 is feasible: every block has a point.
    const char s = "LGL"[pick(g)];
    d.sense.push_back(s);
    d.rhs.push_back(s == 'L' ? act + pick(g) * 3 : act - pick(g) * 3);
  }
  double ux = 0, wx = 0;
  for (int j = 0; j < kInts; ++j) {
    k.u.push_back(coef(g)), ux += k.u[j] * x0[j];
    k.w.push_back(std::abs(coef(g))), wx += k.w[j] * x0[j];
  }
  k.U = ux + pick(g), k.W = wx + 5;
  k.p1 = 1 + pick(g), k.p2 = 2 + pick(g), k.q = 1.5;
  return k;
}

// Cheapest continuous part (minimisation terms) at integer point x, or
// nullopt when no continuous values complete it.
std::optional<double> continuous_part(const Block &k, const std::vector<double> &x) {
  double ux = 0, wx = 0;
  for (int j = 0; j < kInts; ++j) ux += k.u[j] * x[j], wx += k.w[j] * x[j];
  const double gap = k.U - ux, need = std::fmax(0.0, k.W - wx);
  if (std::fabs(gap) > kZMax || need > kZMax) return std::nullopt;
  return (gap > 0 ? k.p1 * gap : -k.p2 * gap) + k.q * need;
}

// The block's optimum in the model's sense (the continuous columns'
// costs enter with the sense so that they always cost).
double block_optimum(const Block &k) {
  const DenseMip &d = k.ints;
  std::optional<double> best;
  oracle_enumerate(d, [&](const std::vector<double> &x) {
    const std::optional<double> c = continuous_part(k, x);
    if (!c) return true;
    const double v = oracle_objective(d, x) + d.objsense * *c;
    if (!best || d.objsense * v < d.objsense * *best) best = v;
    return true;
  });
  return best.value_or(NAN);
}

// Block after block: the kInts integer columns, then z1, z2, y.
ColumnModel build(const std::vector<Block> &blocks, int objsense) {
  ColumnModel M;
  M.objsense = objsense;
  for (const Block &k : blocks) {
    const DenseMip &d = k.ints;
    const int r0 = M.m;
    for (int i = 0; i < kRows; ++i) M.rhs.push_back(d.rhs[i]), M.sense += d.sense[i];
    M.rhs.push_back(k.U), M.sense += 'E', M.rhs.push_back(k.W), M.sense += 'G';
    M.m += kRows + 2;
    for (int j = 0; j < kInts; ++j) {
      std::vector<std::pair<int, double>> col;
      for (int i = 0; i < kRows; ++i)
        if (d.at(i, j) != 0) col.push_back({r0 + i, d.at(i, j)});
      if (k.u[j] != 0) col.push_back({r0 + kRows, k.u[j]});
      if (k.w[j] != 0) col.push_back({r0 + kRows + 1, k.w[j]});
      M.cols.push_back(col), M.cost.push_back(d.cost[j]);
      M.lb.push_back(d.lb[j]), M.ub.push_back(d.ub[j]), M.types += 'I';
    }
    const double s = objsense;
    const std::pair<std::vector<std::pair<int, double>>, double> conts[] = {
        {{{r0 + kRows, 1.0}}, s * k.p1},
        {{{r0 + kRows, -1.0}}, s * k.p2},
        {{{r0 + kRows + 1, 1.0}}, s * k.q}};
    for (const auto &[col, c] : conts) {
      M.cols.push_back(col), M.cost.push_back(c);
      M.lb.push_back(0), M.ub.push_back(kZMax), M.types += 'C';
    }
    M.optimum += block_optimum(k);
  }
  M.n = static_cast<int>(M.cols.size());
  return M;
}

class BlockOracleTest : public EnvModelTest {
 protected:
  MipAnswer solve(const ColumnModel &M, int presolve, double timlim = -1) {
    MipAnswer a;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load_column_model(model_, M);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, presolve ? 4094 : 0);
    if (timlim > 0) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, timlim);
    solve_column_model(model_, M.n, a);
    return a;
  }
};

std::vector<Block> random_blocks(unsigned seed, int count, int objsense) {
  std::mt19937 g(seed);
  std::vector<Block> blocks;
  for (int b = 0; b < count; ++b) blocks.push_back(random_block(g, objsense));
  return blocks;
}

TEST_F(BlockOracleTest, OptimumIsTheSumOfTheEnumeratedBlockOptima) {
  int split = 0;
  const int block_solves0 = submip::runs().block_solves;
  // TARVO_BLOCK_HUNT_FIRST / TARVO_BLOCK_HUNT_COUNT run other seeds by hand.
  const char *first_env = std::getenv("TARVO_BLOCK_HUNT_FIRST");
  const char *count_env = std::getenv("TARVO_BLOCK_HUNT_COUNT");
  const unsigned first = first_env ? static_cast<unsigned>(std::strtoul(first_env, nullptr, 10)) : 1;
  const unsigned last = first + (count_env ? static_cast<unsigned>(std::atoi(count_env)) : 16) - 1;
  std::vector<unsigned> seeds;
  for (unsigned seed = first; seed <= last; ++seed) seeds.push_back(seed);
  // Seeds 9 and 38 settle a block whose own search had tightened bounds
  // (and derived cuts) against the block's incumbent part, the part it is
  // then fixed at. Seed 159 settles a block whose continuous column had its
  // relaxation bound tightened below the part's value while the search's
  // copy of the bound stayed wide. Seed 223 settles its second block at a
  // part that a pooled cut of the block's own search (filed against the
  // block's incumbent part) cuts off: kept, it made every later block's
  // relaxation infeasible and the search ended at 145 for 113.5.
  if (!first_env && !count_env) seeds.push_back(38), seeds.push_back(159), seeds.push_back(223);
  for (const unsigned seed : seeds) {
    const int count = 2 + static_cast<int>(seed % 5), objsense = seed % 3 == 0 ? -1 : 1;
    const int presolve = seed % 4 == 1;
    SCOPED_TRACE("seed " + std::to_string(seed) + " blocks " + std::to_string(count) +
                 " sense " + std::to_string(objsense) + " presolve " + std::to_string(presolve));
    const ColumnModel M = build(random_blocks(seed, count, objsense), objsense);
    ASSERT_FALSE(std::isnan(M.optimum));
    const MipAnswer a = solve(M, presolve);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(a.obj, M.optimum, 1e-6 * (1 + std::fabs(M.optimum)));
    expect_point_of(M, a);
    split += a.log.find("independent integer blocks are left") != std::string::npos;
  }
  if (first_env || count_env) return;
  // The models are built for the block search: most of them must reach it.
  EXPECT_GE(split, 8);
  // The sub-MIP heuristics of the block search solve block by block.
  EXPECT_GT(submip::runs().block_solves - block_solves0, 0);
}

// Stopped by a branch limit while a block is searched: the block already
// holds a part and its tree's open nodes all lie above the optimum (the
// points that keep the part are in none of them), so the least open bound
// is no bound of the model; taken, it reported a bound past the optimum
// (seed 277) or ended the search with a wrong optimum (seed 228 at 24).
TEST_F(BlockOracleTest, BranchLimitedSearchReportsABoundOfTheModel) {
  struct Case {
    unsigned seed;
    int branches;
  };
  for (const Case c : {Case{228, 20}, Case{228, 24}, Case{277, 18}, Case{277, 22}}) {
    const int count = 2 + static_cast<int>(c.seed % 5), objsense = c.seed % 3 == 0 ? -1 : 1;
    SCOPED_TRACE("seed " + std::to_string(c.seed) + " branch limit " + std::to_string(c.branches));
    const ColumnModel M = build(random_blocks(c.seed, count, objsense), objsense);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load_column_model(model_, M);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, c.branches);
    MipAnswer a;
    solve_column_model(model_, M.n, a);
    ASSERT_NE(a.log.find("independent integer blocks are left"), std::string::npos);
    const double tol = 1e-6 * (1 + std::fabs(M.optimum));
    EXPECT_LE(objsense * a.bound, objsense * M.optimum + tol);
    if (a.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(a.obj, M.optimum, tol);
    }
    if (a.status == ZQ_STATUS_OPTIMAL || a.status == ZQ_STATUS_FEASIBLE) expect_point_of(M, a);
  }
}

TEST_F(BlockOracleTest, StoppedSearchReportsAPointAndABoundOfTheModel) {
  for (unsigned seed : {31u, 32u, 33u}) {
    const int objsense = seed == 32 ? -1 : 1;
    const ColumnModel M = build(random_blocks(seed, 8, objsense), objsense);
    for (double tl : {0.02, 0.2}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " time limit " + std::to_string(tl));
      const MipAnswer a = solve(M, 0, tl);
      const double tol = 1e-6 * (1 + std::fabs(M.optimum));
      if (a.status == ZQ_STATUS_OPTIMAL || a.status == ZQ_STATUS_FEASIBLE) {
        EXPECT_GE(objsense * a.obj, objsense * M.optimum - tol);
        if (a.status == ZQ_STATUS_OPTIMAL) {
          EXPECT_NEAR(a.obj, M.optimum, tol);
        }
        expect_point_of(M, a);
      }
      EXPECT_LE(objsense * a.bound, objsense * M.optimum + tol);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
