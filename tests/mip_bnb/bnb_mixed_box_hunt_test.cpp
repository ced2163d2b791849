// Random small mixed-integer models through the whole MIP search at its
// default settings, each checked against a brute-force optimum: every
// assignment of the integer columns, the continuous rest solved as an LP.
// The models hold general integers whose boxes start below zero, binaries,
// continuous columns with signed boxes, and rows of which about a third are
// equalities over both kinds of columns, with right-hand sides and bounds on
// a 0.5 grid: the shapes where a shift of a negative box, a substitution
// through an equality or a bound on a continuous column goes wrong.
// Besides the status and the optimum, the returned point must meet every
// loaded row, bound and integrality.
//
// The suite runs a fixed set. TARVO_MIXBOX_HUNT_SEED and
// TARVO_MIXBOX_HUNT_MODELS set longer hunts outside it;
// TARVO_MIXBOX_HUNT_PRELEVEL sets the presolve level to triage a find,
// TARVO_MIXBOX_HUNT_HEULEVEL the heuristic level and TARVO_MIXBOX_HUNT_CUTLEVEL
// the root and tree cut levels (0 turns the cuts off).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mixed_box_model.h"
#include "common/hunt_env.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// Integer columns first (binaries, then general integers on [lo, lo + w]
// with lo in -3..0), continuous columns last (boxes on a 0.5 grid that may
// start below zero). Rows are built around a point of the box so that most
// models are feasible; one equality in six misses the point by 0.5 or 1.
BoxModel random_box_model(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(1, 3), ng = pick(1, 3), nc = pick(1, 3), n = nb + ng + nc;
  BoxModel M{make_dense_mip(n, 0, 1, {}), ""};
  DenseMip &d = M.d;
  M.types = std::string(nb, 'B') + std::string(ng, 'I') + std::string(nc, 'C');
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) {
    if (j >= nb && j < nb + ng) {
      d.lb[j] = -pick(0, 3);
      d.ub[j] = d.lb[j] + pick(1, 3);
    } else if (j >= nb + ng) {
      d.lb[j] = -0.5 * pick(0, 4);
      d.ub[j] = d.lb[j] + 0.5 * pick(1, 8);
    }
    const int steps = static_cast<int>((d.ub[j] - d.lb[j]) * (M.types[j] == 'C' ? 2 : 1));
    point[j] = d.lb[j] + pick(0, steps) * (M.types[j] == 'C' ? 0.5 : 1.0);
  }
  const int m = pick(2, 4);
  for (int i = 0; i < m; ++i) {
    std::vector<double> row(n, 0.0);
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (pick(0, 9) < 6) row[j] = pick(0, 9) < 4 ? 2 * pick(0, 1) - 1 : pick(-4, 5);
      act += row[j] * point[j];
    }
    const int kind = pick(0, 8);
    const char sense = kind < 3 ? 'E' : (kind < 6 ? 'L' : 'G');
    const double room = 0.5 * pick(0, 4);
    const double miss = sense == 'E' && pick(0, 5) == 0 ? 0.5 * pick(-2, 2) : 0;
    d.a.insert(d.a.end(), row.begin(), row.end());
    d.sense.push_back(sense);
    d.rhs.push_back(sense == 'E' ? act + miss : (sense == 'L' ? act + room : act - room));
    ++d.m;
  }
  for (double &c : d.cost) c = 0.5 * pick(-10, 10);
  d.objsense = pick(0, 3) == 0 ? -1 : 1;
  return M;
}

// A fresh model holding M, quiet, at the presolve level (-1 keeps the
// default).
class BoxModelTest : public EnvModelTest {
 protected:
  void reload(const BoxModel &M, int prelevel) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
  }
};

class MixedBoxHunt : public BoxModelTest {};

TEST_F(MixedBoxHunt, DefaultSearchMeetsTheBruteForceOptimum) {
  const int seed = env_int("TARVO_MIXBOX_HUNT_SEED", 3);
  const int models = env_int("TARVO_MIXBOX_HUNT_MODELS", 300);
  const int prelevel = env_int("TARVO_MIXBOX_HUNT_PRELEVEL", -1);
  const int heulevel = env_int("TARVO_MIXBOX_HUNT_HEULEVEL", -1);
  const int cutlevel = env_int("TARVO_MIXBOX_HUNT_CUTLEVEL", -1);
  std::mt19937 rng(static_cast<unsigned>(seed));
  int feasible = 0, wrong = 0;
  for (int t = 0; t < models; ++t) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_NO_FATAL_FAILURE(reload(M, prelevel));
    if (heulevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, heulevel);
    if (cutlevel >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
    }
    int status = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    std::string breach;
    if (status == ZQ_STATUS_OPTIMAL) {
      std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);  // one spare slot
      EXPECT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      breach = box_point_breach(M, x);
    }
    const bool right = opt ? status == ZQ_STATUS_OPTIMAL && breach.empty() &&
                                 std::fabs(obj - *opt) <= 1e-6 * std::fmax(1.0, std::fabs(*opt))
                           : status == ZQ_STATUS_INFEASIBLE;
    feasible += opt.has_value();
    wrong += !right;
    EXPECT_TRUE(right) << "seed " << seed << " model " << t << ": status " << status << " obj "
                       << obj << " " << breach << ", brute force "
                       << (opt ? std::to_string(*opt) : std::string("infeasible")) << "\n"
                       << describe(M);
  }
  std::printf("mixed box hunt seed %d: %d models, %d feasible, %d wrong\n", seed, models,
              feasible, wrong);
  if (models >= 300) {
    EXPECT_GT(feasible, models / 2);
    EXPECT_LT(feasible, models);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Finds of the hunt that the MIP presolve alone got wrong: each was right
// with presolve level 0 and wrong with level 2 as the only level (node
// presolve, root and tree cuts and heuristics off), as at default settings.
// All hold equalities over continuous columns whose boxes lie below zero.
// The first was called infeasible (optimum -8.25), the second ended
// "optimal" at 9.75 for 3.75 (its presolved model keeps no general
// integer), the third, a maximisation, at 1.3333 for 3.5.
class MixedBoxFinds : public EnvModelTest {};

TEST_F(MixedBoxFinds, PresolveKeepsTheOptimumOfSignedBoxEqualities) {
  struct Case {
    const char *text;  // the hunt's description of the model
    double optimum;
  };
  const Case cases[] = {
      {"  min -1x0 -1x1 -3x2 -1.5x3 -2.5x4 +4x5 +2.5x6\n"
       "   -1x0 +1x2 +1x3 -3x4 +3x5 E 0\n"
       "   +4x0 +4x1 -1x3 +4x4 -2x5 -3x6 E 1.5\n"
       "   -1x2 +5x3 -2x5 L 0\n"
       "  bounds B[0,1] B[0,1] B[0,1] I[-2,1] I[-2,1] I[-3,0] C[-2,-1.5]\n",
       -8.25},
      {"  min -1x0 -2.5x1 +0x2 -2.5x3 +2x4 -4.5x5 +1.5x6\n"
       "   +5x2 +1x3 +2x4 E 4\n"
       "   +1x0 -4x1 +1x2 +2x3 -2x4 -3x6 E 0.5\n"
       "   -2x3 +1x4 -4x5 L 8\n"
       "  bounds B[0,1] I[-2,0] I[0,1] I[-2,-1] C[-0,3] C[-0.5,0] C[-2,-1.5]\n",
       3.75},
      {"  max -2x0 -2.5x1 +4x2 +4x3 -2x4 -2.5x5 -5x6 +1.5x7\n"
       "   -1x1 -4x5 -2x7 E -11\n"
       "   +1x3 +3x4 +3x6 E -13.5\n"
       "   -3x1 +1x2 -3x4 +3x5 E 11\n"
       "  bounds B[0,1] B[0,1] I[-2,1] I[-2,0] I[-3,-1] C[-0,2.5] C[-2,-1.5] C[-0,1]\n",
       3.5},
  };
  for (const Case &c : cases) {
    BoxModel M;
    ASSERT_TRUE(parse_box_model(c.text, &M)) << c.text;
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_TRUE(opt.has_value());
    ASSERT_NEAR(*opt, c.optimum, 1e-9);
    for (bool narrowed : {false, true}) {
      SCOPED_TRACE(testing::Message() << describe(M) << (narrowed ? "\n narrowed" : "\n default"));
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      if (narrowed) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 2);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, 0);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
      }
      int status = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, c.optimum, 1e-6);
    }
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A find of the hunt with the MIP presolve off: the step that fixes the
// integers at the incumbent and moves single lock-free columns 0 -> 1 moved
// the general integer x3, boxed in [-3, 0], to 1, and the search ended
// "optimal" at 18.8333 with x3 = 1 for the true 15.8333. The answer must be
// the optimum, at a point inside every box and row, with and without presolve.
class MixedBoxFixedIntegerMoves : public BoxModelTest {};

TEST_F(MixedBoxFixedIntegerMoves, KeepsAGeneralIntegerInsideItsNegativeBox) {
  const char *text =
      "  max -2x0 +3.5x1 -2x2 +3x3 +3x4 +2.5x5 +0.5x6 -0.5x7 -0.5x8\n"
      "   -1x1 +5x3 -4x5 -4x6 -1x7 -1x8 L -0.5\n"
      "   -1x0 +4x2 -1x4 -1x5 +1x6 +3x7 L -5.5\n"
      "   +1x2 +3x4 +1x5 +5x7 -1x8 G 0\n"
      "   +4x0 +3x2 +5x4 -3x5 +1x6 +3x7 +1x8 E 13\n"
      "  bounds B[0,1] B[0,1] B[0,1] I[-3,0] I[0,3] I[-1,1] C[0,2.5] C[-1.5,-1] C[-2,-0.5]\n";
  const double optimum = 95.0 / 6.0;  // 15.8333...
  BoxModel M;
  ASSERT_TRUE(parse_box_model(text, &M));
  const std::optional<double> opt = box_brute_force(env_, M);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, optimum, 1e-9);
  for (int prelevel : {0, -1}) {
    SCOPED_TRACE(testing::Message() << "presolve level " << prelevel);
    ASSERT_NO_FATAL_FAILURE(reload(M, prelevel));
    int status = 0;
    double obj = 0, bound = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &bound);
    EXPECT_NEAR(obj, optimum, 1e-6);
    EXPECT_NEAR(bound, optimum, 1e-6);
    std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    EXPECT_EQ(box_point_breach(M, x), "");
    double px = 0;
    for (int j = 0; j < M.d.n; ++j) px += M.d.cost[j] * x[j];
    EXPECT_NEAR(px, obj, 1e-6);
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A row whose only continuous column is fixed has a slack that is integral
// only when the fixed column's share of the row is: here 8.5 x3 at x3 = -1
// leaves row 3 as x1 - 3 x2 <= 3.5, whose slack takes half-integer values.
// The root marked that slack integral, and the GCD cuts and the basis
// rounds that read the mark cut off the optimum x0 = 1, x2 = -1 (GCD cuts
// alone: "optimal" 9.5; basis rounds: infeasible). The second model is the
// hunt's original, reduced to the first by the basic presolve level.
class MixedBoxFixedColumnSlack : public BoxModelTest {};

TEST_F(MixedBoxFixedColumnSlack, CutsOfARowWithAFixedContinuousColumnKeepTheOptimum) {
  const struct {
    const char *text;
    int prelevel;
    double optimum;
  } models[] = {
      {"  min -2.5x0 -3.5x1 +8.5x2 -13x3\n"
       "   +1x1 -1x2 +5x3 G -6\n"
       "   -4x0 -4x1 -2x3 E -2\n"
       "   +1x1 -3x2 +8.5x3 L -5\n"
       "  bounds B[0,1] B[0,1] I[-1,2] C[-1,-1]\n",
       0, 2.0},
      {"  min -3x0 -2.5x1 +0x2 +5x3 -2.5x4 +4.5x5 +3.5x6\n"
       "   -2x0 +1x2 -1x3 +5x5 +1x6 E -4.5\n"
       "   -4x1 -4x2 -2x5 E -2\n"
       "   +4x0 +1x1 -1x3 -1x4 -1x5 -2x6 L 4.5\n"
       "  bounds B[0,1] B[0,1] B[0,1] I[-1,2] I[-3,0] C[-2,-0.5] C[-2,2]\n",
       2, -13.75},
  };
  for (const auto &k : models) {
    BoxModel M;
    ASSERT_TRUE(parse_box_model(k.text, &M));
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_TRUE(opt.has_value());
    ASSERT_NEAR(*opt, k.optimum, 1e-9);
    // The default cut set, GCD cuts alone and basis rounds alone.
    for (const int cutlevel : {-1, 1024, 4096}) {
      SCOPED_TRACE(testing::Message() << describe(M) << " cut level " << cutlevel);
      ASSERT_NO_FATAL_FAILURE(reload(M, k.prelevel));
      if (cutlevel >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, cutlevel);
      }
      int status = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, k.optimum, 1e-6);
      std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
      ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      EXPECT_EQ(box_point_breach(M, x), "");
    }
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Finds of the hunts that the whole search got wrong, each through the
// search at the default settings and at the presolve level that shows it
// (-1 keeps the default): the status, the brute-force optimum and a point
// of the model.
class MixedBoxSearchFinds : public BoxModelTest {};

TEST_F(MixedBoxSearchFinds, KeepTheBruteForceOptimum) {
  const struct {
    const char *text;
    double optimum;
    int prelevel;
  } cases[] = {
      // Seed 2001, model 1243: after the pump's incumbent, the root's clique
      // separation filed a cut over x0's complement, x2 and x2's
      // complement, with two terms of x2; the relaxation with that row read
      // "infeasible" and the search ended "optimal" at 1.5 (optimum at
      // x0 = 1, x3 = -2, x4 = 2, x5 = -1, x6 = 1).
      {"  min -2x0 +2.5x1 -1x2 -3.5x3 -3x4 -1x5 -0.5x6\n"
       "   +5x0 +4x1 -3x4 -1x5 E 0\n"
       "   -1x0 +3x2 +5x3 +4x5 L -13\n"
       "   -1x2 -1x3 -1x5 G 2\n"
       "   -1x0 +2x1 +5x2 +1x4 +1x6 L 9\n"
       "  bounds B[0,1] B[0,1] B[0,1] I[-3,-1] I[0,3] I[-3,0] C[-0.5,1]\n",
       -0.5, 2},
      // A sub-MIP's copy holds the binaries its dive fixed as continuous
      // columns fixed at their values; here x2, fixed at 1, in x0 + x1 + x2
      // + x3 <= 2. The row read as a packing set over its free binaries and
      // the walks of packing sets took x2 for a member at 1: x0 = x1 = x3 =
      // 0 and "infeasible" (a dive then cut off the neighbourhood that held
      // the optimum; the fixed-charge hunt's seed 1018, model 50).
      {"  min +5x0 +7x1 +4x2 +2x3 +0.5x4 +0x5 +1.5x6 +1x7 +4x8\n"
       "   -8x0 +1x4 L 0\n"
       "   -7x1 +1x5 L 0\n"
       "   -3x2 +1x6 L 0\n"
       "   -8x3 +1x7 L 0\n"
       "   -1x4 +1x5 +1x6 -1x7 +1x8 E 1.5\n"
       "   +1x4 +1x5 +1x6 -1x7 E 1\n"
       "   +1x0 +1x1 +1x2 +1x3 L 2\n"
       "  bounds B[0,1] B[0,1] C[1,1] B[0,1] C[0,8] C[0,7] C[0,3] C[0,8] I[0,3]\n",
       14.25, 0},
      // Every integer column lies in the packing row x0 + x1 + x2 <= 1, so
      // the search solves the model through that row: a member's trial,
      // then the rest, where the reduced-cost fixing read the reduced costs
      // of an earlier solve and fixed x0 at 0: "optimal" at 10.875 (optimum
      // at x0 = 1, x3 = 2.5; the fixed-charge hunt's seeds 1017 and 1032,
      // which the presolve reduces to this shape).
      {"  min +4x0 +9x1 +1x2 +2.5x3 +1.5x4 +0.5x5\n"
       "   -7x0 +1x3 L 0\n"
       "   -4x1 +1x4 L 0\n"
       "   +1x2 +0.5x3 +1x4 -1x5 E 1.25\n"
       "   +1x0 +1x1 +1x2 L 1\n"
       "  bounds B[0,1] B[0,1] I[0,1] C[0,4.5] C[0,2.25] C[0,1]\n",
       10.25, 0},
      // Seed 10201, model 6267, presolve level 130: in the GUB pass's cost
      // dominance step a row check made the continuous x5 an integer
      // column, and the next round wrote its record past the end of the
      // records sized at entry (a memory checker shows it; the hunt ended
      // in a heap abort models later).
      {"  min -2.5x0 +3.5x1 +4x2 -5x3 -2.5x4 +3.5x5\n"
       "   +5x0 +5x1 -1x3 -2x4 -1x5 L 15\n"
       "   -1x1 -1x3 G 0\n"
       "   +1x0 +2x2 +2x5 E 4\n"
       "   -3x0 -1x2 +1x3 +3x4 -1x5 G -12.5\n"
       "  bounds B[0,1] B[0,1] B[0,1] I[-1,0] I[-3,0] C[-0.5,1]\n",
       3.25, 130},
      // The same walk through the packing row x0 >= x1 (the shape the
      // presolve leaves of the mixed-box hunt's seed 10716, model 18599,
      // which follows): the trial x0 = 0 gave the incumbent -3.5, whose
      // reduced-cost fixing at the top fixed x0 at 1 and took it out of the
      // integer list; the fixing of x0 for the rest then moved the row
      // activity bounds from a bound x0 no longer had, the propagation read
      // the rest as infeasible and the search ended "optimal" at -3.5
      // (the presolve's objective constant 1.5 left out here: -5 against
      // the optimum -7.5 at x0 = 1, x1 = 0, x3 = -2).
      {"  min +2.5x0 +3.5x1 +0x2 +5x3\n"
       "   +1x0 -1x1 G 0\n"
       "   +2x0 -3x1 -1x2 +1x3 E 0\n"
       "  bounds B[0,1] B[0,1] C[-1,1] C[-2,1]\n",
       -7.5, 0},
      // Seed 11275, model 14463, presolve level 654: probing's two-branch
      // lifting moved the slack of the side x4 = -1 (x5 held at 3 less a
      // margin) onto x3 and x4 as -1.0000003 and -0.9999997; substituting
      // x5 = x4 + 4 left 3e-7 of x4 in the row, and the covering rewrite
      // dropped it while keeping the right-hand side, so x3 = -1 read as
      // infeasible: "optimal" at 29 (optimum at x0 = 1, x1 = 1, x3 = -1,
      // x4 = -1, x5 = 3).
      {"  min +3.5x0 +1x1 -2.5x2 -4x3 -5x4 +5x5\n"
       "   +4x1 -3x4 -1x5 E 4\n"
       "   +2x0 -1x2 -2x3 +1x5 G 6.5\n"
       "   +1x1 -1x3 -1x5 G -1.5\n"
       "  bounds B[0,1] B[0,1] B[0,1] I[-2,-1] I[-2,1] C[-0.5,3.5]\n",
       28.5, 654},
      {"  min +4.5x0 +4x1 -1x2 +1.5x3 -1x4 +0x5 +5x6\n"
       "   +2x0 -3x1 -1x2 -2x3 -1x4 E 12\n"
       "   +2x0 -3x3 -1x5 +1x6 E 9\n"
       "  bounds B[0,1] B[0,1] I[-3,-1] I[-3,0] I[-3,-2] C[-1,1] C[-2,1]\n",
       -6, 2},
  };
  for (const auto &c : cases) {
    BoxModel M;
    ASSERT_TRUE(parse_box_model(c.text, &M)) << c.text;
    const std::optional<double> opt = box_brute_force(env_, M);
    ASSERT_TRUE(opt.has_value());
    ASSERT_NEAR(*opt, c.optimum, 1e-9);
    for (int prelevel : {-1, c.prelevel}) {
      SCOPED_TRACE(std::string(c.text) + "presolve level " + std::to_string(prelevel));
      ASSERT_NO_FATAL_FAILURE(reload(M, prelevel));
      int status = 0;
      double obj = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj, c.optimum, 1e-6);
      std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
      ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      EXPECT_EQ(box_point_breach(M, x), "");
    }
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Seed 11203, model 8629, presolve level 130: an infeasible model. At the
// top node a derived bound fixed x0 at 1 and the conflict graph fixed x1 to
// x3 with it, but in the integer bounds only: the relaxation kept their
// ranges, its point stayed fractional in the fixed x3 and every re-solve
// gave the same point, so the top node was given up as undecided and the
// search ended with error 2015 and the status "stopped". It needs the tree
// level's root tightening and probing (both in the default; 6 is the least).
TEST_F(MixedBoxSearchFinds, AnInfeasibleModelEndsInfeasible) {
  BoxModel M;
  ASSERT_TRUE(parse_box_model("  min +0.5x0 +4x1 -1x2 +2.5x3 -3x4 +5x5 +0.5x6\n"
                              "   +4x1 +1x2 -1x3 -1x5 +3x6 E -1.5\n"
                              "   -4x0 -1x1 -1x2 -1x3 -1x4 -4x5 E -11.5\n"
                              "   +3x0 -1x2 +4x3 G 9.5\n"
                              "   -1x0 +1x2 -3x4 -1x5 +2x6 E -4\n"
                              "  bounds B[0,1] B[0,1] B[0,1] I[0,3] I[-2,1] C[-1,2.5] C[-1,1]\n",
                              &M));
  ASSERT_FALSE(box_brute_force(env_, M).has_value());
  for (const int prelevel : {-1, 130}) {
    for (const int treelevel : {-1, 6}) {
      SCOPED_TRACE(testing::Message() << "presolve level " << prelevel << ", tree level "
                                      << treelevel);
      ASSERT_NO_FATAL_FAILURE(reload(M, prelevel));
      if (treelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, treelevel);
      int status = 0;
      EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
    }
  }
}

// The mixed-box hunt's seed 10118, model 31818 at presolve level 136, here
// as the model the presolve hands to the search (x1 and x3 shifted), which
// shows the fault with the presolve off. The optimum 9.5 lies at x0 = 0,
// x1 = 1, x2 = -1, x3 = -2; the search answered 12.3 (x1 = 0). The root's
// tightening (bounds, probing, coefficient reduction: 5x1 -> 1.5x1 -> 0.2x1
// in the last row, -4x1 -> gone in the second, x0 fixed at 0, x2 at -1,
// x3 >= -2.2) keeps the optimum but leaves the last row parallel to the
// first over x1 and x3 up to rounding. The relaxation's warm basis (x1, x3
// and the second row's slack) is then singular to working precision: the
// factorisation took the cancellation left in its last pivot (9e-16) as a
// pivot, the duals came out near 1e16 and the relaxation stopped "optimal"
// at 12.3.
TEST_F(MixedBoxSearchFinds, RootCoefficientCutsWithProbingKeepTheOptimum) {
  BoxModel M;
  ASSERT_TRUE(parse_box_model("  min +4x0 -2x1 -3.5x2 -4x3\n"
                              "   +1x0 -1x1 +2x2 +5x3 E -13\n"
                              "   -4x0 -4x1 +5x3 G -15.5\n"
                              "   +5x1 +1x2 -1x3 L 6\n"
                              "  bounds B[0,1] B[0,1] I[-2,0] C[-2.5,-2]\n",
                              &M));
  const std::optional<double> opt = box_brute_force(env_, M);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, 9.5, 1e-9);
  ASSERT_NO_FATAL_FAILURE(reload(M, 0));
  int status = 0;
  double obj = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, 9.5, 1e-6);
}

}  // namespace
}  // namespace tarvo_test
