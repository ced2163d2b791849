// Cuts filed at a node below the top go into the one pool that every node of
// the search reads, so each must hold for the whole model, not only for the
// node's box. Random small mixed models (fixed-charge links x <= U y,
// switched general integers, knapsack and flow rows over binaries and
// continuous columns) are loaded into the search record, the top node's cut
// rounds run as the search runs them (they store the links the cheap pass
// reads), and then a node is made as the search makes one: integer columns
// branched through the node modifications (integer bounds and the working
// model) and a continuous bound tightened the same way, the relaxation
// re-solved. The tree cut rounds and the cheap pass run at that node and
// every cut they file is handed to the oracle, which checks it against every
// feasible point of the whole model.
//
// The suite runs a fixed set; TARVO_TREE_VALID_SEED,
// TARVO_TREE_VALID_MODELS and TARVO_TREE_VALID_BRANCHES (most branchings
// of a node, 2 in the suite) set longer hunts outside it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/hunt_env.h"
#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/tree/node.h"
#include "mip/tree/tree.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct MixedModel {
  DenseMip d;
  std::string types;  // 'B', 'I' or 'C' per column
};

// Binaries first, then general integers on [0, 3], then continuous columns
// each switched by a binary (x <= U y); a demand row over the continuous
// columns, knapsack rows over the integers and mixed rows tie them
// together. Binaries cost, the continuous columns are worth taking: the
// relaxation opens the switches part way.
MixedModel random_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(3, 6), ng = pick(0, 2), nc = pick(2, 4), n = nb + ng + nc;
  MixedModel M{make_dense_mip(n, 0, 1, {}), ""};
  DenseMip &d = M.d;
  M.types = std::string(nb, 'B') + std::string(ng, 'I') + std::string(nc, 'C');
  auto add_row = [&](const std::vector<double> &row, char sense, double rhs) {
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(rhs);
    ++d.m;
  };
  for (int k = 0; k < ng; ++k) {
    const int z = nb + k;
    d.ub[z] = 3;
    if (pick(0, 1)) {  // z <= 3 w
      std::vector<double> r(n, 0.0);
      r[z] = 1, r[pick(0, nb - 1)] = -3;
      add_row(r, 'L', 0);
    }
  }
  double total = 0;
  std::vector<double> demand(n, 0.0);
  for (int k = 0; k < nc; ++k) {  // x in [0, U], x <= U y
    const int x = nb + ng + k;
    const double U = pick(2, 9);
    d.ub[x] = U, total += U;
    std::vector<double> r(n, 0.0);
    r[x] = 1, r[pick(0, nb - 1)] = -U;
    add_row(r, 'L', 0);
    demand[x] = 1;
  }
  if (pick(0, 2)) add_row(demand, 'G', std::floor(total * pick(3, 7) / 10.0) + 0.5 * pick(0, 1));
  const int extra = pick(1, 3);
  for (int e = 0; e < extra; ++e) {
    std::vector<double> row(n, 0.0);
    double top = 0;
    for (int j = 0; j < n; ++j) {
      if (pick(0, 9) >= 6) continue;
      row[j] = pick(1, 6) * (j < nb + ng || pick(0, 2) ? 1.0 : -1.0);
      top += std::max(0.0, row[j]) * d.ub[j];
    }
    const bool cover = pick(0, 1);
    add_row(row, cover ? 'G' : 'L', (cover ? 0.3 : 0.6) * top + 0.5 * pick(0, 1));
  }
  for (int j = 0; j < n; ++j)
    d.cost[j] = j < nb ? 0.5 * pick(1, 12) : (j < nb + ng ? 0.5 * pick(-6, 4) : 0.5 * pick(-6, 1));
  return M;
}

class TreeCutValidity : public CutTest {
 protected:
  // Branches integer column j to [lo, hi] as a node does it.
  bool branch(int j, int lo, int hi) {
    const int k = b_.ip.intmap[j];
    if (k < 0) return false;
    int inf = 0;
    modification up{}, down{};
    up.index = down.index = j;
    up.kind = MOD_INT_UB, up.old_value = b_.ip.iub[k], up.new_value = hi;
    down.kind = MOD_INT_LB, down.old_value = b_.ip.ilb[k], down.new_value = lo;
    if (upperbound_apply(&up, &b_, 0, 0, &inf) || inf) return false;
    if (lowerbound_apply(&down, &b_, 0, 0, &inf) || inf) return false;
    return true;
  }
  // Tightens continuous column j's upper bound to v as a node does it.
  bool tighten_continuous(int j, double v) {
    modification m{};
    m.index = j, m.kind = MOD_CONT_UB;
    m.old_value = mod_setd(b_.ub[j]), m.new_value = mod_setd(v);
    return upperbound_cont_apply(&m, &b_) == 0;
  }
};

// Tree cut levels the runs cycle through: the default, every family bit,
// and the families that read column bounds most (flow covers, disaggregation,
// lifted covers, the Gomory and basis rounds) one at a time.
constexpr int kTreeLevels[] = {53246, 131070, 4, 8, 32, 64, 256, 4096, 16, 2 | 8 | 32};

TEST_F(TreeCutValidity, CutsFiledAtANodeHoldForTheWholeModel) {
  const int seed = env_int("TARVO_TREE_VALID_SEED", 3);
  const int models = env_int("TARVO_TREE_VALID_MODELS", 2000);
  const int most_branches = env_int("TARVO_TREE_VALID_BRANCHES", 2);
  std::mt19937 rng(static_cast<unsigned>(seed));
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int checked = 0, nodes = 0, invalid = 0;
  int by_class[32] = {};  // cuts checked by pool class
  for (int t = 0; t < models; ++t) {
    const MixedModel M = random_model(rng);
    const int level = kTreeLevels[t % (sizeof kTreeLevels / sizeof kTreeLevels[0])];
    const int branches = pick(1, most_branches), cont = pick(0, 1), with_top = pick(0, 3);
    TearDown();
    SetUp();
    load(M.d, M.types);
    if (solve_relaxation() != 2) continue;
    int added = 0, reserve = 0, err = 0, st = 0;
    if (with_top) {
      bnb_add_cuts_top(&b_, &added, &reserve, 50, 0, 3, 53246, &err, &st, 0);
      ASSERT_EQ(err, 0);
    }
    // The node: branch on integer columns, tighten a continuous bound.
    b_.in_tree = 1;
    std::string made;
    for (int s = 0; s < branches; ++s) {
      const int j = pick(0, static_cast<int>(M.types.find('C')) - 1);
      const int k = b_.ip.intmap[j];
      if (k < 0 || b_.ip.ilb[k] >= b_.ip.iub[k]) continue;  // fixed (or crossed by the top)
      const int v = pick(static_cast<int>(b_.ip.ilb[k]), static_cast<int>(b_.ip.iub[k]) - 1);
      const bool down = pick(0, 1);
      if (!branch(j, down ? static_cast<int>(b_.ip.ilb[k]) : v + 1,
                  down ? v : static_cast<int>(b_.ip.iub[k])))
        continue;
      made += " x" + std::to_string(j) + (down ? "<=" : ">=") + std::to_string(down ? v : v + 1);
    }
    if (cont) {
      const int j = static_cast<int>(M.types.find('C')) + pick(0, static_cast<int>(M.d.n - M.types.find('C')) - 1);
      const double v = std::floor(b_.ub[j] / 2);
      if (tighten_continuous(j, v)) made += " x" + std::to_string(j) + "<=" + std::to_string(v);
    }
    bnb_optimizeLP(&b_, &st, 2, -1e30, 0);
    if (st != 1 && st != 2) continue;
    ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
    bool fractional = false;
    for (int j = 0; j < M.d.n; ++j)
      fractional |= M.types[j] != 'C' && std::fabs(b_.relax.x[j] - std::nearbyint(b_.relax.x[j])) > 1e-6;
    if (!fractional) continue;  // nothing to cut
    ++nodes;
    const int p0 = cp_num_cuts(model_);
    const int depth = 1 + branches;
    b_.own_rhs = depth;
    bnb_add_cuts_tree(&b_, &added, &reserve, 100, 0, 3, level, &err, &st);
    ASSERT_EQ(err, 0);
    if (st == 1 || st == 2) {
      ASSERT_EQ(solution_load(&b_.relax, &b_, 1, nullptr), 0);
      b_.own_rhs = depth;
      bnb_add_simple_cuts_tree(&b_, &added, &reserve, 1000, 1000, 1, level, &err, &st, -1);
      ASSERT_EQ(err, 0);
    }
    const std::vector<pooled_cut> cuts = pooled_cuts();
    MixedOracle oracle(env_, M.d, M.types);
    for (size_t c = static_cast<size_t>(p0); c < cuts.size(); ++c) {
      const pooled_cut &p = cuts[c];
      ++checked;
      ++by_class[static_cast<unsigned char>(p.cls) % 32];
      const int bad = oracle.violated_assignments(p.coef, p.sense, p.rhs, 1e-7);
      invalid += bad > 0;
      std::string text;
      for (int j = 0; j < M.d.n; ++j)
        if (p.coef[j] != 0) text += " " + std::to_string(p.coef[j]) + " x" + std::to_string(j);
      EXPECT_EQ(bad, 0) << "seed " << seed << " model " << t << " level " << level << " node"
                        << made << ": cut class " << int(p.cls) << text << " " << p.sense << " "
                        << p.rhs << " cuts off " << bad << " assignments";
    }
  }
  std::printf("tree cut validity seed %d: %d models, %d nodes, %d cuts checked, %d invalid; by class",
              seed, models, nodes, checked, invalid);
  for (int c = 0; c < 32; ++c)
    if (by_class[c]) std::printf(" %d:%d", c, by_class[c]);
  std::printf("\n");
  // The fixed set must reach the families, not pass on an empty pool.
  if (models >= 2000) {
    EXPECT_GE(checked, 100);
  }
}

}  // namespace
}  // namespace tarvo_test
