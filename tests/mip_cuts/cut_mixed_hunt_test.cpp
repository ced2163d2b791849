// Random small fixed-charge models through the whole MIP search at its
// default settings, each checked against a brute-force optimum (every
// assignment of the integer columns, the continuous rest solved as an LP).
// The models carry the structures the basis round reads from two-term rows:
// continuous columns switched on by one or two binaries (x <= U y), general
// integers that are 0 or at least L (z <= U w, z >= L w), tied together by
// demand and capacity rows with fractional right-hand sides.
//
// The suite runs a fixed set; TARVO_MIXED_HUNT_SEED and
// TARVO_MIXED_HUNT_MODELS set longer hunts outside it, and
// TARVO_MIXED_HUNT_PRELEVEL / TARVO_MIXED_HUNT_CUT_TOP (when set) give the
// presolve level and the root cut level of the search in place of the
// defaults.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/hunt_env.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct MixedModel {
  DenseMip d;
  std::string types;  // 'B', 'I' or 'C' per column
};

MixedModel random_mixed(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(3, 4), ng = pick(0, 2), nc = pick(2, 3), n = nb + ng + nc;
  MixedModel M{make_dense_mip(n, 0, 1, {}), ""};
  DenseMip &d = M.d;
  M.types = std::string(nb, 'B') + std::string(ng, 'I') + std::string(nc, 'C');
  auto add_row = [&](std::vector<double> row, char sense, double rhs) {
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(rhs);
    ++d.m;
  };
  for (int k = 0; k < ng; ++k) {  // z in [0, 4]; switched by a binary half the time
    const int z = nb + k;
    d.ub[z] = 4;
    if (pick(0, 1)) {
      const int w = pick(0, nb - 1);
      std::vector<double> up(n, 0.0), lo(n, 0.0);
      up[z] = 1, up[w] = -4;
      lo[z] = 1, lo[w] = -(pick(4, 6) / 2.0);  // z >= 2, 2.5 or 3 w
      add_row(up, 'L', 0);
      add_row(lo, 'G', 0);
    }
  }
  for (int k = 0; k < nc; ++k) {  // x in [0, U], on only with its binaries
    const int x = nb + ng + k;
    const double U = 2 * pick(2, 4);
    d.ub[x] = U;
    const int y1 = pick(0, nb - 1);
    std::vector<double> r(n, 0.0);
    r[x] = 1, r[y1] = -U;
    add_row(r, 'L', 0);
    if (pick(0, 1)) {
      const int y2 = (y1 + pick(1, nb - 1)) % nb;
      std::vector<double> r2(n, 0.0);
      r2[x] = pick(0, 1) ? 1 : -1, r2[y2] = -U * r2[x];
      add_row(r2, r2[x] > 0 ? 'L' : 'G', 0);
    }
  }
  const int extra = pick(1, 3);
  for (int e = 0; e < extra; ++e) {
    std::vector<double> row(n, 0.0);
    double top = 0;
    for (int j = 0; j < n; ++j)
      if (pick(0, 9) < 6) row[j] = pick(1, 4) * (j < nb + ng ? 1.0 : (pick(0, 3) ? 1.0 : -1.0)), top += std::max(0.0, row[j]) * d.ub[j];
    const bool demand = pick(0, 1);
    add_row(row, demand ? 'G' : 'L', (demand ? 0.3 : 0.6) * top + 0.5 * pick(0, 1));
  }
  for (int j = 0; j < n; ++j)
    d.cost[j] = j < nb ? 0.5 * pick(2, 16) : (j < nb + ng ? 0.5 * pick(-6, 6) : 0.5 * pick(-8, 2));
  return M;
}

// Best objective over every integer assignment (LP over the continuous rest).
std::optional<double> brute_force(ZQenv *env, const MixedModel &M) {
  const DenseMip &d = M.d;
  int rc = 0;
  ZQmodel *lp = ZQcreateModel(env, &rc);
  if (!lp || load_dense_mip(lp, d, false)) return std::nullopt;
  // The LP presolve stays off: the oracle must not share the solver's
  // reductions it is there to check.
  ZQsetModelIntParameter(lp, ZQ_IPARAM_LP_PRELEVEL, 0);
  std::vector<int> ints;
  for (int j = 0; j < d.n; ++j)
    if (M.types[j] != 'C') ints.push_back(j);
  std::vector<double> v(ints.size(), 0.0);
  std::optional<double> best;
  for (;;) {
    for (size_t t = 0; t < ints.size(); ++t) {
      ZQmodifyLowerBounds(lp, 1, &ints[t], &v[t]);
      ZQmodifyUpperBounds(lp, 1, &ints[t], &v[t]);
    }
    int status = 0;
    if (ZQoptimize(lp, 2, &status) == 0 &&
        (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL)) {
      double obj = 0;
      ZQgetObjective(lp, &obj);
      if (!best || obj < *best) best = obj;
    }
    size_t t = 0;
    while (t < ints.size() && v[t] >= d.ub[ints[t]]) v[t] = d.lb[ints[t]], ++t;
    if (t == ints.size()) break;
    v[t] += 1;
  }
  ZQdeleteModel(&lp);
  return best;
}

class CutMixedHunt : public EnvModelTest {};

TEST_F(CutMixedHunt, DefaultSearchMeetsTheBruteForceOptimum) {
  const int seed = env_int("TARVO_MIXED_HUNT_SEED", 5);
  const int models = env_int("TARVO_MIXED_HUNT_MODELS", 150);
  const int prelevel = env_int("TARVO_MIXED_HUNT_PRELEVEL", -1);
  const int cut_top = env_int("TARVO_MIXED_HUNT_CUT_TOP", -1);
  std::mt19937 rng(static_cast<unsigned>(seed));
  int feasible = 0, wrong = 0;
  for (int t = 0; t < models; ++t) {
    const MixedModel M = random_mixed(rng);
    const std::optional<double> opt = brute_force(env_, M);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
    if (cut_top >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cut_top);
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    const bool right = opt ? status == ZQ_STATUS_OPTIMAL &&
                                 std::fabs(obj - *opt) <= 1e-6 * std::fmax(1.0, std::fabs(*opt))
                           : status == ZQ_STATUS_INFEASIBLE;
    feasible += opt.has_value();
    wrong += !right;
    EXPECT_TRUE(right) << "seed " << seed << " model " << t << ": status " << status << " obj "
                       << obj << ", brute force "
                       << (opt ? std::to_string(*opt) : std::string("infeasible"));
  }
  std::printf("mixed hunt seed %d: %d models, %d feasible, %d wrong\n", seed, models, feasible,
              wrong);
  if (models >= 150) {
    EXPECT_GT(feasible, models / 2);
  }
}

// Models shaped like mas74/mas76: a few knapsack rows over binaries sharing
// one continuous column s (sum a x + s >= b), a cardinality row, and the
// objective s plus small binary costs. The MIR and cover cuts of these rows
// meet the continuous column in every row; the search must end at the
// optimum, which enumeration gives directly (s = the largest shortfall).
// TARVO_KNAPCONT_HUNT_SEED and TARVO_KNAPCONT_HUNT_MODELS set longer hunts;
// TARVO_KNAPCONT_HUNT_FROM solves only the models from that number on (to
// triage a find).
TEST_F(CutMixedHunt, KnapsackRowsSharingAContinuousColumnMeetTheOptimum) {
  const int seed = env_int("TARVO_KNAPCONT_HUNT_SEED", 11);
  const int models = env_int("TARVO_KNAPCONT_HUNT_MODELS", 150);
  const int from = env_int("TARVO_KNAPCONT_HUNT_FROM", 0);
  std::mt19937 rng(static_cast<unsigned>(seed));
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int wrong = 0, feasible = 0;
  for (int t = 0; t < models; ++t) {
    const int nb = pick(8, 12), rows = pick(2, 5), n = nb + 1;
    DenseMip d = make_dense_mip(n, 0, 1, {});
    std::vector<std::vector<double>> a(rows, std::vector<double>(nb));
    std::vector<double> b(rows);
    for (int i = 0; i < rows; ++i) {
      double sum = 0;
      std::vector<double> row(n, 0.0);
      for (int j = 0; j < nb; ++j) {
        a[i][j] = pick(0, 5) == 0 ? 0 : pick(100, 9999) + (pick(0, 2) == 0 ? pick(1, 99) / 100.0 : 0);
        row[j] = a[i][j], sum += a[i][j];
      }
      row[nb] = 1;
      b[i] = std::floor(sum * pick(30, 60) / 100.0) + pick(0, 99) / 100.0;
      d.a.insert(d.a.end(), row.begin(), row.end());
      d.sense.push_back('G'), d.rhs.push_back(b[i]), ++d.m;
    }
    const int k = pick(nb / 3, nb - 2);
    std::vector<double> card(n, 1.0);
    card[nb] = 0;
    d.a.insert(d.a.end(), card.begin(), card.end());
    d.sense.push_back('L'), d.rhs.push_back(k), ++d.m;
    const double U = pick(0, 3) == 0 ? 1e12 : pick(2000, 40000);
    d.ub[nb] = U;
    for (int j = 0; j < nb; ++j) d.cost[j] = pick(0, 1) ? pick(1, 9) * 1e-3 : 0;
    d.cost[nb] = 1;
    std::optional<double> opt;
    for (int mask = 0; mask < (1 << nb); ++mask) {
      if (__builtin_popcount(mask) > k) continue;
      double short_most = 0, c = 0;
      for (int j = 0; j < nb; ++j) c += (mask >> j & 1) * d.cost[j];
      for (int i = 0; i < rows; ++i) {
        double act = 0;
        for (int j = 0; j < nb; ++j) act += (mask >> j & 1) * a[i][j];
        short_most = std::fmax(short_most, b[i] - act);
      }
      if (short_most > U) continue;
      if (!opt || short_most + c < *opt) opt = short_most + c;
    }
    if (t < from) continue;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, (std::string(nb, 'B') + "C").c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    // s is read off rows of right-hand sides near 1e4, which hold within
    // their relative tolerance: s may come out that much above its least
    // value (hunt seeds 10405 and 10409 found 6.3e-5 and 1.9e-5).
    const double row_tol = 1e-8 * *std::max_element(b.begin(), b.end());
    const bool right = opt ? status == ZQ_STATUS_OPTIMAL &&
                                 std::fabs(obj - *opt) <=
                                     1e-6 * std::fmax(1.0, std::fabs(*opt)) + row_tol
                           : status == ZQ_STATUS_INFEASIBLE;
    feasible += opt.has_value();
    wrong += !right;
    EXPECT_TRUE(right) << "seed " << seed << " model " << t << ": status " << status << " obj "
                       << obj << ", enumeration "
                       << (opt ? std::to_string(*opt) : std::string("infeasible"));
  }
  std::printf("knapsack-continuous hunt seed %d: %d models, %d feasible, %d wrong\n", seed, models,
              feasible, wrong);
}

// A relaxation that comes out integral within the tolerances is filed as an
// incumbent with its integer columns rounded; its objective must be that of
// the rounded point, not the relaxation's. Hunt seed 105 model 1310 has
// optimum 0 and ended "optimal" at 1.14e-6, the value of the unrounded
// relaxation. The reported objective must be the cost of the reported point.
TEST_F(CutMixedHunt, RoundedRelaxationPointCarriesItsOwnObjective) {
  std::mt19937 rng(105u);
  for (int t = 0; t < 1310; ++t) random_mixed(rng);
  const MixedModel M = random_mixed(rng);
  int rc = 0;
  ZQdeleteModel(&model_);
  model_ = ZQcreateModel(env_, &rc);
  ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  int status = 0;
  double obj = 1;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, 0.0, 1e-9);
  std::vector<double> x(static_cast<size_t>(M.d.n));
  ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
  double cx = M.d.objconst;
  for (int j = 0; j < M.d.n; ++j) cx += M.d.cost[j] * x[j];
  EXPECT_NEAR(cx, obj, 1e-9);
}

// Mixed models found by the hunts that the root rounds with the basis round
// (root cut level bit 4096) once turned infeasible.
// The first and third, fixed-charge shapes, hold a column whose lower bound
// the root raised above 0 while it hangs on a binary through x <= U y; the
// grouped variable-bound cut counted it as a member that vanishes with the
// binary (x2 <= 2 x0 in the first, with x2 >= 2 from x1 + 2 x2 >= 4.5). The
// first goes wrong with bit 4096 as the only root family and the presolve,
// node presolve, tree cuts and heuristics off; the third at defaults.
// The second holds general integers whose boxes lie below zero and a
// continuous column on [-0.5, 1.5] in two equalities; after the presolve
// the coefficient tightening of the basis cuts fixed that column at a
// nonzero value, and the next row walk read the rows without it but with
// right-hand sides that still counted it at 0. Wrong at defaults and with
// presolve level 2 plus root bits 4096 and 256 alone.
// Optima 9 at (1, 0, 3, 0), 2 at (1, 2, -2, -2, -0.5) and 5 at (0, 1, 3, x3)
// for x3 in [0, 1].
TEST_F(CutMixedHunt, BasisRoundKeepsFeasibleMixedModelsFeasible) {
  struct Setting {
    int prelevel, cut_top;  // -1: default
  };
  struct Case {
    MixedModel M;
    double optimum;
    std::vector<Setting> settings;
  };
  auto model = [](int n, std::vector<DenseRow> rows, std::vector<double> lb,
                  std::vector<double> ub, std::vector<double> cost, std::string types) {
    MixedModel M{make_dense_mip(n, 0, 1, rows, cost), types};
    M.d.lb = lb, M.d.ub = ub;
    return M;
  };
  const Case cases[] = {
      {model(4,
             {{{-4, 0, 1, 0}, 'L', 0},
              {{-2.5, 0, 1, 0}, 'G', 0},
              {{0, -4, 0, 1}, 'L', 0},
              {{0, 1, 2, 0}, 'G', 4.5}},
             {0, 0, 0, 0}, {1, 1, 3, 3.5}, {0, 3, 3, -0.5}, "BBIC"),
       9.0,
       {{0, 4096}}},
      {model(5, {{{0, 4, 4, -3, -1}, 'E', 6.5}, {{-1, -1, -1, 0, -3}, 'E', 0.5}},
             {0, 0, -2, -3, -0.5}, {1, 2, 0, -2, 1.5}, {2, 0, 1, -1, 0}, "BIIIC"),
       2.0,
       {{-1, -1}, {2, 4096 | 256}}},
      {model(4,
             {{{0, -4, 1, 0}, 'L', 0},
              {{0, -2.5, 1, 0}, 'G', 0},
              {{0, -4, 0, 1}, 'L', 0},
              {{0, 0, 4, 1}, 'L', 13},
              {{3, 0, 4, 2}, 'G', 8.6}},
             {0, 0, 0, 0}, {1, 1, 4, 3.5}, {2.5, 5, 0, 0}, "BBIC"),
       5.0,
       {{-1, -1}, {2, 4096 | 256}}},
  };
  for (const Case &c : cases) {
    for (const Setting &s : c.settings) {
      SCOPED_TRACE(testing::Message() << c.M.types << ", presolve " << s.prelevel << ", root cuts "
                                      << s.cut_top);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, c.M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, c.M.types.c_str()), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      if (s.prelevel >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, s.prelevel);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, s.cut_top);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      }
      int status = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      if (status == ZQ_STATUS_OPTIMAL) {
        EXPECT_NEAR(obj, c.optimum, 1e-6);
      }
    }
  }
}

// Mixed models with signed boxes whose objective moves on a 0.5 grid
// through an implied-integer continuous column. A heuristic finds a point
// off that grid (-0.5274 for the first, 1.8046 for the second maximisation,
// 1.1096 for the third) short of the optimum (-0.75, 2, 1); the cutoff it
// sets must keep the grid value just beyond it open, else the search ends
// "optimal" at the heuristic point. Checked at default settings and with the
// levels narrowed to presolve level 2, heuristic level 2 and root cut level
// 4096 plus one or two more root bits (and tree cut level 32768 in the first
// two).
TEST_F(CutMixedHunt, HeuristicPointUnderPresolveAndRootCutsIsNotCalledOptimal) {
  struct Case {
    MixedModel M;
    double optimum;
    int cut_top, cut_tree;  // cut levels of the narrowed setting
  };
  auto model = [](int n, std::vector<DenseRow> rows, std::vector<double> lb,
                  std::vector<double> ub, std::vector<double> cost, std::string types,
                  int objsense) {
    MixedModel M{make_dense_mip(n, 0, 1, rows, cost, objsense), types};
    M.d.lb = lb, M.d.ub = ub;
    return M;
  };
  const Case cases[] = {
      {model(5,
             {{{-3, 3, -1, 0, 1}, 'E', -6.5},
              {{0, -1, 5, -1, 1}, 'G', 3.5},
              {{0, 1, -1, 0, -1}, 'G', -5}},
             {0, -3, 0, 0, -1.5}, {1, -1, 2, 1, 1.5}, {3, 1.5, 4.5, -3.5, 2.5}, "BIICC", 1),
       -0.75, 4096 | 2048 | 4, 32768},
      {model(6, {{{0, -1, -2, -1, 1, 0}, 'E', -4}, {{5, 0, 2, -2, 1, 1}, 'L', 6}},
             {0, 0, 0, -2, -3, -1}, {1, 1, 2, -1, -1, 0}, {3.5, 3, -1.5, -4, 2.5, 4}, "BBIIIC",
             -1),
       2.0, 4096 | 512 | 256, 32768},
      {model(6,
             {{{-1, 0, 4, -3, 1, -2}, 'L', 8},
              {{-1, -1, 0, -1, 0, 0}, 'E', 1},
              {{2, 1, 0, -3, 1, 0}, 'L', 13}},
             {0, 0, 0, -3, -2, -0.5}, {1, 1, 2, 0, 0, 2}, {1, -4, -1, -3, -0.5, 0}, "BBIICC", 1),
       1.0, 4096 | 256, 0},
  };
  for (const Case &c : cases)
    for (bool narrowed : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.M.types << (narrowed ? ", narrowed" : ", default"));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, c.M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, c.M.types.c_str()), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      if (narrowed) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 2);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, c.cut_top);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, c.cut_tree);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 2);
      }
      int status = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, c.optimum, 1e-6);
    }
}

// min -x3 with x0 binary, x1 fixed at 1, x2 and x3 integer on [0, 4] and x4
// continuous on [1, 1.5]: -4 x0 + x2 <= 0, -2.5 x0 + x2 >= 0, x0 - x4 >= 0,
// x0 + x1 + x2 + x3 <= 6. The optimum is -1 at (1, 1, 3, 1, 1); with the
// Gomory round (root cut level 256) as the only root family and the
// presolve, node presolve, tree cuts and heuristics off the search calls
// it infeasible. The unshrunk model (cut mixed hunt seed 9592 model 2329)
// ends "optimal" at -17.5 for -25 at default settings.
TEST_F(CutMixedHunt, GomoryRoundKeepsAFeasibleMixedModelFeasible) {
  MixedModel M{make_dense_mip(5, 0, 1,
                              {{{-4, 0, 1, 0, 0}, 'L', 0},
                               {{-2.5, 0, 1, 0, 0}, 'G', 0},
                               {{1, 0, 0, 0, -1}, 'G', 0},
                               {{1, 1, 1, 1, 0}, 'L', 6}},
                              {0, 0, 0, -1, 0}),
               "BBIIC"};
  M.d.lb = {0, 1, 0, 0, 1}, M.d.ub = {1, 1, 4, 4, 1.5};
  ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 256);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  int status = 0;
  double obj = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, -1.0, 1e-6);
}

// Every box at or below zero: x0 in [-1, 1], x1 in [-1, 0], x2 in [-2, -1]
// integer, x3 in [-1, 0] and x4 in [0, 0.5] continuous, no objective;
// -x0 + x1 - 3x2 - x4 = 3.5, x0 + 3x4 >= 0, x1 + x2 - x3 <= -1. Feasible at
// (-1, 0, -1, 0, 0.5); the root basis round and disjunctive cuts together
// (root level 20480 = 16384 + 4096) with the presolve, node presolve, tree
// cuts and heuristics off once called it infeasible (found by the mixed-box
// hunt with the presolve off).
TEST_F(CutMixedHunt, BasisAndDisjunctiveRoundsKeepANonPositiveBoxModelFeasible) {
  MixedModel M{make_dense_mip(5, 0, 1,
                              {{{-1, 1, -3, 0, -1}, 'E', 3.5},
                               {{1, 0, 0, 0, 3}, 'G', 0},
                               {{0, 1, 1, -1, 0}, 'L', -1}}),
               "IIICC"};
  M.d.lb = {-1, -1, -2, -1, 0}, M.d.ub = {1, 0, -1, 0, 0.5};
  ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 16384 | 4096);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  int status = 0;
  double obj = 1;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, 0.0, 1e-9);
}

// min -1.5x1 + 1.5x2 - 4.5x4; x0 + x3 + 3x4 >= -4, x0 - 4x3 + x4 <= 8.5,
// -3x0 + x1 + x2 + 2x3 + x4 = -7; x0 binary, x1 in [-2, -1], x2 in [0, 2],
// x3 fixed at -2, x4 continuous on [-1, 0]. The only feasible point is
// (1, -1, 2, -2, -1), objective 9; presolve level 2 with node presolve level
// 2 and root cut level 4132 (4096, 32 and 4), tree cuts and heuristics off,
// called it infeasible. Found by the mixed-box hunt on main 6c711c3, wrong at
// default settings unshrunk (seed 31108 model 4539).
TEST_F(CutMixedHunt, BasisRoundWithNodePresolveKeepsTheOnlyPoint) {
  MixedModel M{make_dense_mip(5, 0, 1,
                              {{{1, 0, 0, 1, 3}, 'G', -4},
                               {{1, 0, 0, -4, 1}, 'L', 8.5},
                               {{-3, 1, 1, 2, 1}, 'E', -7}},
                              {0, -1.5, 1.5, 0, -4.5}),
               "BIIIC"};
  M.d.lb = {0, -2, 0, -2, -1}, M.d.ub = {1, -1, 2, -2, 0};
  ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 4096 | 32 | 4);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  int status = 0;
  double obj = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, 9.0, 1e-9);
}

// Two hunt models (seed 102002, models 4072 and 18635) whose relaxations end
// a hair from integral, both at default settings.
// In the first, the root cut rounds leave an alternative optimum of value
// 1.5 with x1 = x3 = 1 - 3.5e-7 and x6 = 8 - 2.8e-6 against x6 <= 8 x1;
// rounding the binaries alone kept x6 short and filed 1.5000043 as the
// point that closes the root, which then ended "optimal" above the optimum 1.5.
// In the second, a rounding heuristic handed over x1 = 1 - 1.4e-5 (within the
// relative integrality tolerance only) with x6 = 3.96668 on 3 x1 + 3 x6 <=
// 14.9, a point that beats the optimum -5.9 and that the search itself would
// branch on. The reported point must be integral within the absolute
// tolerance, keep the rows, and cost what is reported.
TEST_F(CutMixedHunt, NearlyIntegralPointsEndAtTheTrueOptimum) {
  struct Case {
    MixedModel M;
    double optimum;
  };
  auto model = [](int n, std::vector<DenseRow> rows, std::vector<double> ub,
                  std::vector<double> cost, std::string types) {
    MixedModel M{make_dense_mip(n, 0, 1, rows, cost), types};
    M.d.ub = ub;
    return M;
  };
  const Case cases[] = {
      {model(7,
             {{{0, 0, 0, -4, 1, 0, 0}, 'L', 0},
              {{0, 0, 0, -2, 1, 0, 0}, 'G', 0},
              {{-4, 0, 0, 0, 0, 1, 0}, 'L', 0},
              {{0, -8, 0, 0, 0, 0, 1}, 'L', 0},
              {{0, 0, 0, 8, 0, 0, -1}, 'G', 0},
              {{4, 0, 2, 0, 3, 1, 0}, 'G', 6.6},
              {{2, 3, 2, 0, 0, -4, -3}, 'L', 4.2},
              {{2, 2, 3, 4, 0, 0, 2}, 'G', 8.1}},
             {1, 1, 1, 1, 4, 4, 8}, {6, 3.5, 1.5, 6, 2, -1.5, -1.5}, "BBBBICC"),
       1.5},
      {model(7,
             {{{-4, 0, 0, 0, 1, 0, 0}, 'L', 0},
              {{0, 0, -4, 0, 1, 0, 0}, 'L', 0},
              {{0, -6, 0, 0, 0, 1, 0}, 'L', 0},
              {{0, -4, 0, 0, 0, 0, 1}, 'L', 0},
              {{3, 3, 0, 0, 0, 1, 3}, 'L', 14.9}},
             {1, 1, 1, 1, 4, 6, 4}, {5.5, 6, 7, 5, -2, 0.5, -3}, "BBBBCCC"),
       -5.9},
  };
  for (const Case &c : cases) {
    const DenseMip &d = c.M.d;
    SCOPED_TRACE(testing::Message() << "optimum " << c.optimum);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, c.M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(obj, c.optimum, 1e-6 * std::fabs(c.optimum));
    std::vector<double> x(static_cast<size_t>(d.n));
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    double cx = d.objconst;
    for (int j = 0; j < d.n; ++j) {
      cx += d.cost[j] * x[j];
      if (c.M.types[j] != 'C') {
        EXPECT_NEAR(x[j], std::nearbyint(x[j]), 1e-6) << "column " << j;
      }
    }
    EXPECT_NEAR(cx, obj, 1e-9);
    for (int i = 0; i < d.m; ++i) {
      double ax = 0;
      for (int j = 0; j < d.n; ++j) ax += d.at(i, j) * x[j];
      const double over = d.sense[i] == 'L' ? ax - d.rhs[i] : d.rhs[i] - ax;
      EXPECT_LE(over, 1e-7) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace tarvo_test
