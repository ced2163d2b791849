// MIP solves through ZQsolveMIP with the presolve on: the size table in the
// log, the presolve statistics of the progress callback, the verdicts the
// presolve reaches alone, incumbents reported in the loaded space, the
// loaded model left as it was, and published MIPLIB 3 optima.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "common/mixed_box_model.h"
#include "common/netlib_data.h"
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// 3 rows, 4 columns, 7 nonzeros; one binary, one general integer.
Spec small_mixed() {
  Spec s;
  s.rows = {{1, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, -1}};
  s.sense = "LGL";
  s.rhs = {6, 1, 4};
  s.lb = {0, 0, 0, 0}, s.ub = {1, 5, 10, 10};
  s.cost = {-1, -1, 1, 1};
  s.types = "BICC";
  return s;
}

TEST_F(PresolvedSolve, SizeTableOnlyWithPrintLevelAndPresolveOn) {
  struct Case {
    int prelevel, preprint;
    bool table;
  } cases[] = {{3070, 1, true}, {3070, 0, false}, {0, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.prelevel << "/" << c.preprint);
    fresh_model();
    ASSERT_EQ(load(small_mixed()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, c.preprint), 0);
    int status = 0;
    ASSERT_EQ(solve(c.prelevel, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -6.0, 1e-9);  // x = (1, 5, 0, 0)
    if (!c.table) {
      EXPECT_EQ(log_.find("tpre"), std::string::npos) << log_;
      continue;
    }
    // The table: its header, the "ini" row, a row per stage that reduced
    // the model (dual fixing empties it), and the closing line.
    const size_t head = log_.find(
        "\n\ntpre       ncons      nvars         nnzA      nint     nbin   "
        "\n ini           3          4            7         2        1 ");
    ASSERT_NE(head, std::string::npos) << log_;
    const size_t last = log_.rfind("\n sp1 ");
    ASSERT_NE(last, std::string::npos) << log_;
    EXPECT_EQ(log_.compare(log_.find('\n', last + 1), 2, "\n\n"), 0) << log_;
  }
}

struct StatsProbe {
  int calls = 0;     // callbacks at the presolve location
  int last[6] = {};  // items 11900 .. 11905 at the last of them
  int answer = 0;    // what the callback returns at the presolve location
  int info_rc = -1;  // ZQgetCallbackInfo's answer there
};

int probe(ZQmodel *m, int location, void *data) {
  auto *p = static_cast<StatsProbe *>(data);
  if (location != ZQLOC_MIP_PRESOLVE) return 0;
  ++p->calls;
  for (int k = 0; k < 6; ++k) p->info_rc = ZQgetCallbackInfo(m, location, 11900 + k, &p->last[k]);
  return p->answer;
}

TEST_F(PresolvedSolve, ProgressCallbackReadsPresolveSizesAndCanStopIt) {
  ASSERT_EQ(load(small_mixed()), 0);
  StatsProbe p;
  ASSERT_EQ(ZQsetCallback(model_, &probe, &p), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_GT(p.calls, 0);
  EXPECT_EQ(p.info_rc, 0);
  EXPECT_LE(p.last[2], 3);  // rows
  EXPECT_LE(p.last[3], 4);  // columns
  EXPECT_LE(p.last[4], 7);  // nonzeros
  int v = 0;
  EXPECT_EQ(ZQgetCallbackInfo(model_, ZQLOC_MIP_PRESOLVE, 11900, &v), ZQERR_INFO_NOT_AVAILABLE);

  fresh_model();
  ASSERT_EQ(load(small_mixed()), 0);
  StatsProbe stop;
  stop.answer = 1;
  ASSERT_EQ(ZQsetCallback(model_, &probe, &stop), 0);
  EXPECT_EQ(solve(3070, &status), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(stop.calls, 1);
  const Loaded back = read_loaded(model_);
  EXPECT_EQ(back.lb[1], 0.0);
  EXPECT_EQ(back.ub[1], 5.0);
}

// Models the presolve settles alone.
TEST_F(PresolvedSolve, VerdictsOfThePresolve) {
  struct Case {
    const char *what;
    Spec s;
    int status;
    std::vector<double> x;  // expected point (optimal cases)
  };
  auto one = [](std::vector<std::vector<double>> rows, std::string sense, std::vector<double> rhs,
                std::vector<double> lb, std::vector<double> ub, std::vector<double> cost,
                std::string types) {
    Spec s;
    s.rows = rows, s.sense = sense, s.rhs = rhs, s.lb = lb, s.ub = ub, s.cost = cost;
    s.types = types;
    s.objconst = 1.5;
    return s;
  };
  const double inf = 1e30;
  const Case cases[] = {
      {"integer in [0.3, 0.7]",
       one({{1, 1}}, "L", {5}, {0.3, 0}, {0.7, 3}, {1, 1}, "II"),
       ZQ_STATUS_INFEASIBLE,
       {}},
      {"singleton rows 2x <= 7, 3x >= 7",
       one({{2}, {3}}, "LG", {7, 7}, {0}, {10}, {-1}, "I"),
       ZQ_STATUS_OPTIMAL,
       {3}},
      {"2x = 5, x integer", one({{2}}, "E", {5}, {0}, {10}, {1}, "I"), ZQ_STATUS_INFEASIBLE, {}},
      {"2x = 5, x continuous",
       one({{2, 1}}, "E", {5}, {0, 0}, {10, 0}, {1, 1}, "CI"),
       ZQ_STATUS_OPTIMAL,
       {2.5, 0}},
      {"empty column, cost -1, no upper bound",
       one({{0, 1}}, "G", {1}, {0, 0}, {inf, 5}, {-1, 1}, "II"),
       ZQ_STATUS_UNBOUNDED,
       {}},
      {"empty column, cost 0, on [-5, 3]",
       one({{0, 1}}, "G", {1}, {-5, 0}, {3, 5}, {0, 1}, "II"),
       ZQ_STATUS_OPTIMAL,
       {0, 1}},
      {"empty column, cost 0, on [2, 7]",
       one({{0, 1}}, "G", {1}, {2, 0}, {7, 5}, {0, 1}, "II"),
       ZQ_STATUS_OPTIMAL,
       {2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    ASSERT_EQ(load(c.s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.status != ZQ_STATUS_OPTIMAL) continue;
    const std::vector<double> x = mip_x();
    ASSERT_EQ(x.size(), c.x.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.x[j], 1e-9) << j;
    // The objective is computed at the replayed point.
    EXPECT_NEAR(mip_obj(), objective(read_loaded(model_), x), 1e-9);
  }
}

// The column set-up of the presolve: an infinite cost on a column whose
// cheap side is unbounded makes the presolve find the model unbounded before
// any stage, which the search of the model as loaded then judges (here the
// rows bound the column at -2: optimal, as without presolve); on a
// cheap side of 0 the column is fixed there; an integer column living
// beyond 1e8 is continuous for the presolve (and not measured for
// integrality).
TEST_F(PresolvedSolve, ColumnSetUpOfThePresolve) {
  struct Case {
    const char *what;
    double cost0, lb0, ub0;
    int status;
    double x0;
  } cases[] = {
      {"infinite cost, cheap side unbounded", 1e39, -1e30, 5, ZQ_STATUS_OPTIMAL, -2},
      {"infinite cost, cheap side 0", 1e39, 0, 5, ZQ_STATUS_OPTIMAL, 0},
      {"integer beyond 1e8", 1, 2e8, 3e8, ZQ_STATUS_OPTIMAL, 2e8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    Spec s;
    s.rows = {{1, 1}, {1, -1}};
    s.sense = "GL";
    s.rhs = {1, 4e8};
    s.lb = {c.lb0, 0}, s.ub = {c.ub0, 3};
    s.cost = {c.cost0, 1};
    s.types = "II";
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(3070, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_EQ(mip_x()[0], c.x0);
    }
  }
}

// A general integer on [3, 4] among other integers, and a singleton row
// that the presolve removes, so a reduced model is solved.
Spec unit_range_knapsack() {
  Spec s;
  s.rows = {{2, 3, 1}, {4, 1, 2}, {3, 4, 2}, {0, 0, 1}};
  s.sense = "LLLL";
  s.rhs = {20, 21, 25, 6};
  s.lb = {3, 0, 0}, s.ub = {4, 10, 10};
  s.cost = {5, 4, 3};
  s.types = "III";
  s.objsense = ZQ_MAX;
  s.objconst = 2.0;
  return s;
}

struct Incumbents {
  std::vector<std::vector<double>> points;
  std::vector<double> objs;
  int n = 0;
};

int collect(ZQmodel *m, void *data, double obj, double *x) {
  auto *c = static_cast<Incumbents *>(data);
  int n = 0;
  ZQgetDimensions(m, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr);
  c->n = n;
  c->points.emplace_back(x, x + n);
  c->objs.push_back(obj);
  return 0;
}

// An equality fixes x1 = 0 and x4 = -2, which leaves -2 x5 <= -1.5 in r2:
// x5 >= 0.75. Through the other equality x5 = 2.5 - x0 + x2, so x0 = 1 with
// x2 = -1 (objective -8.5) would need x5 = 0.5 and is cut off; the optimum
// is -10 at x = (0, 0, -1, 0, -2, 1.5). x5 is an implied-integer candidate
// (its equality has integer coefficients and the other columns are
// integer): the fractional bound that the deleted row r2 leaves behind
// must withdraw the mark rather than be rounded down onto the integer
// below, which gives the row's bound away. The simple reductions alone
// (level 2) already showed the fault.
Spec fractional_candidate_bound() {
  Spec s;
  s.rows = {{3, -4, 1, 5, 1, -3}, {0, -3, 0, 0, -4, 0}, {0, 2, 0, 0, 0, -2}, {-1, 0, 1, 0, 1, -1}};
  s.sense = "LELE";
  s.rhs = {1.5, 8, -1.5, -4.5};
  s.lb = {0, 0, -1, 0, -3, 0}, s.ub = {1, 1, 1, 1, -1, 2.5};
  s.cost = {-3.5, -5, -3.5, -3.5, 3, -5};
  s.types = "BBIIIC";
  s.objsense = ZQ_MAX;
  return s;
}

TEST_F(PresolvedSolve, FractionalBoundOfAnImpliedIntegerCandidateIsKept) {
  for (const int prelevel : {2, 3070}) {
    SCOPED_TRACE(prelevel);
    fresh_model();
    ASSERT_EQ(load(fractional_candidate_bound()), 0);
    const Loaded loaded = read_loaded(model_);
    int status = 0;
    ASSERT_EQ(solve(prelevel, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), -10.0, 1e-9);
    const std::vector<double> x = mip_x();
    const Violation v = violation(loaded, x);
    EXPECT_LE(v.rows_bounds, 1e-9) << "x5 = " << x[5];
    EXPECT_LE(v.integrality, 1e-9);
    EXPECT_NEAR(objective(loaded, x), -10.0, 1e-9);
  }
}

// Models of the mixed-box hunt that the presolve got wrong, each at the
// lowest presolve level that showed it and at the default: the whole
// search must reach the brute-force optimum with a point of the model.
TEST_F(PresolvedSolve, FoundModelsKeepTheBruteForceOptimum) {
  const struct {
    const char *text;
    int level;
    std::vector<int> more = {};  // further levels that showed it
  } cases[] = {
      // The rounded bound sweep's two-row stage on x2 (rows 1 and 4): row 4
      // forces x3 or x4 up when x2 leaves 0, and the stage read only x3's
      // move in row 1, where x4 tightens; x2 was fixed at 0 (optimum x2 = 2).
      {"min +2x0 -4x1 +0x2 -5x3 -1.5x4 +5x5\n"
       " +4x1 -1x2 -4x3 +1x4 -4x5 L 1\n"
       " +1x0 +1x1 -4x3 +1x4 -1x5 G -3\n"
       " +1x1 -3x3 G -3\n"
       " -1x1 +1x2 -3x3 -4x4 L 5\n"
       "bounds B[0,1] B[0,1] I[-1,2] I[0,1] I[-2,-1] C[-2,-1.5]",
       2},
      // Dual fixing read row 2 as tight in some optimum because x6 fills it
      // with x0 and x1 at 0; with x1 = 1 it cannot (its upper bound stops
      // it first), and the row made an equality forced x1 to 0.
      {"min +3x0 +1x1 -0.5x2 +2x3 -3.5x4 -2x5 -4.5x6\n"
       " +4x2 +5x3 +3x4 +4x5 G -16.5\n"
       " -1x0 -4x1 -4x4 -1x5 +5x6 L 7.5\n"
       " -1x0 -1x1 -1x2 -1x3 +5x5 E 1\n"
       "bounds B[0,1] B[0,1] B[0,1] I[-3,0] I[-3,-2] I[0,1] C[-1.5,0.5]",
       34},
      // The covering rewrite of a row left as x0/3 + x1 + 2x2/3 <= 1 by the
      // continuous substitution: its shifted right-hand side came out a few
      // ulps above 1, x1 alone (weight 1) read as not covering, and the
      // rewrite cut off x0 = x2 = 1.
      {"min -4.5x0 -4x1 -4.5x2 -1x3 -1.5x4\n"
       " +2x0 +1x2 +3x3 E -3.5\n"
       " -4x2 +1x3 -2x4 L 8.5\n"
       " +1x0 +1x1 +1x2 +1x3 +1x4 E -1.5\n"
       " +3x0 +4x1 L 4\n"
       "bounds B[0,1] I[0,2] I[-2,-1] C[-1.5,0.5] C[0,3.5]",
       10},
      // The equality-row stage of the rounded bound sweep on x4: its move
      // down is absorbed by x5 in row 1, which costs all that x4 gains,
      // yet the slack partner x3 of row 2 was paid out of the same gain;
      // x4's upper bound came down to -0.5 (optimum x4 = 0, x3 = 1.7).
      {"max -2.5x0 -3.5x1 +3x2 +4x3 -2.5x4 +2.5x5\n"
       " -1x2 -1x4 +1x5 E 1\n"
       " -1x0 +1x2 +5x3 -1x4 L 8.5\n"
       "bounds B[0,1] B[0,1] I[-1,0] C[-2,2] C[-1.5,1] C[-0.5,1]",
       2},
      // The GUB pass's elimination of the continuous x6 through the last
      // row (x2 - x3 + x6 = 6 once x1 and x5 are fixed) cancels x2 in row 1,
      // but the cancelled column lost its mark before the fill-ins were
      // merged and came back with the pivot row's share alone: row 1
      // became -x0 - x2 + x3 >= -3 and cut off x0 = x2 = 1 (optimum -20.5).
      {"min -2x0 -3x1 -3x2 +1x3 -3x4 +0x5 -4x6\n"
       " +1x1 +2x5 E 5\n"
       " -1x0 +1x2 -4x5 +1x6 G -7\n"
       " +1x0 +1x1 -3x2 +1x3 L -3\n"
       " -4x1 +1x2 -1x3 -2x5 +1x6 E 1\n"
       "bounds B[0,1] B[0,1] B[0,1] I[-3,-1] C[-1.5,0.5] C[-1.5,2.5] C[-0,3.5]",
       130},
      // After probing, 2 x0 + x2 + 2 x3 + x5 = 1 held the integer x2 and the
      // continuous x5, marked implied integer through this very row; the
      // GUB pass eliminated x2 through it as if the rest were integer, and
      // x5 (and so x2) could then be fractional (-1.25 for -1.75).
      {"max -3.5x0 +2.5x1 +3x2 +0x3 -1.5x4 +4x5 +3.5x6\n"
       " +1x0 -1x1 +1x3 +1x4 -4x6 L 5\n"
       " +1x3 -1x5 G -1.5\n"
       " -2x0 +4x1 +1x2 +2x3 +1x5 E -5\n"
       "bounds B[0,1] I[-2,0] I[-2,1] I[-1,2] C[-2,0.5] C[-0,1] C[-2,-1.5]",
       134},
      // The doubleton equation -x2 - 12 x4 = 17 (after the GUB pass had
      // substituted x0) took x4 out of row 0, which holds x2 too; x2's
      // coefficient there was updated in the column's spare fill-in room
      // as well (index 0, value 0), and the next packing kept it as a
      // second entry of row 0. The search then fixed x1 = 1 and ended at
      // 2.375 for 2.
      {"min -2.5x0 -0.5x1 -2x2 -3.5x3 -0.5x4 -4.5x5\n"
       " +1x1 +1x2 +1x4 +1x5 E -0.5\n"
       " -2x0 -2x1 +5x3 -1x4 E -5\n"
       " +1x0 +1x1 +2x2 +3x3 -3x4 E 7\n"
       "bounds B[0,1] I[0,2] I[0,2] C[-0.5,0] C[-1.5,-1] C[-2,-0.5]",
       158},
      // The structural implied-integer test shifted the continuous x3 to
      // make row 0 integral and gave row 0 its verdict (x3 with a unit
      // coefficient), then scaled x3 by 1.5 for row 1; row 0 kept the
      // verdict of the old coefficient, x3 became an integer on the
      // lattice 1.5 + 1.5 k, and x3 = 2.5 was cut off (1 for 1.25).
      {"max +1x0 -0.5x1 -2.5x2 -0.5x3\n"
       " -1x0 +1x1 -1x3 L -2.5\n"
       " -3x0 -1x1 +1x2 +1x3 G 0\n"
       " -1x1 G 0\n"
       " +3x0 +1x3 G 1\n"
       "bounds B[0,1] B[0,1] I[-1,0] C[-1,3]",
       198},
      // x5 (scaled by 3) got its upper bound -3 from row 0 by a division
      // that left it an ulp below -3; the GUB pass then left 5 x3 - x5 = 8
      // with x3 binary, and the lattice alignment of the implied integer x5
      // (on -8, -3, ...) cut that bound to -4 before moving it down to the
      // lattice: -8, under the lower bound -3, and the model read
      // infeasible (optimum 3.5 at x = (1, 1, -1, -2, -2, -1)).
      {"max -4x0 +4x1 -4.5x2 +4x3 -4.5x4 +2x5\n"
       " +2x0 -1x1 +1x3 +5x5 L -6\n"
       " -3x0 +2x4 E -7\n"
       " +1x1 +5x2 +4x3 -3x5 E -9\n"
       " -1x0 -1x1 +1x3 E -4\n"
       "bounds B[0,1] B[0,1] I[-2,0] I[-3,-2] I[-2,-1] C[-2,-0.5]",
       130, {128, 2}},
  };
  for (const auto &k : cases) {
    tarvo_test::BoxModel M;
    ASSERT_TRUE(tarvo_test::parse_box_model(k.text, &M));
    const std::optional<double> opt = tarvo_test::box_brute_force(env_, M);
    ASSERT_TRUE(opt.has_value());
    std::vector<int> levels = {k.level, 3070};
    levels.insert(levels.end(), k.more.begin(), k.more.end());
    for (const int prelevel : levels) {
      SCOPED_TRACE(std::string(k.text) + "\nat presolve level " + std::to_string(prelevel));
      fresh_model();
      ASSERT_EQ(tarvo_test::load_dense_mip(model_, M.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
      int status = 0;
      ASSERT_EQ(solve(prelevel, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), *opt, 1e-6);
      std::vector<double> x(static_cast<size_t>(M.d.n) + 1, 0.0);
      ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      EXPECT_EQ(tarvo_test::box_point_breach(M, x), "");
    }
  }
}

TEST_F(PresolvedSolve, IncumbentsReachTheHostInTheLoadedSpace) {
  ASSERT_EQ(load(unit_range_knapsack()), 0);
  int status = 0;
  ASSERT_EQ(solve(0, &status), 0);
  const double plain = mip_obj();

  fresh_model();
  ASSERT_EQ(load(unit_range_knapsack()), 0);
  const Loaded loaded = read_loaded(model_);
  Incumbents inc;
  ASSERT_EQ(ZQsetMIPCallback(model_, &collect, &inc), 0);
  ASSERT_EQ(solve(3070, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(mip_obj(), plain, 1e-9);
  ASSERT_FALSE(inc.points.empty());
  EXPECT_EQ(inc.n, 3);
  for (size_t k = 0; k < inc.points.size(); ++k) {
    const std::vector<double> &x = inc.points[k];
    EXPECT_TRUE(x[0] == 3.0 || x[0] == 4.0) << x[0];
    EXPECT_NEAR(inc.objs[k], objective(loaded, x), 1e-9);
    EXPECT_LE(violation(loaded, x).rows_bounds, 1e-9);
  }
  const Loaded back = read_loaded(model_);
  EXPECT_EQ(back.lb, loaded.lb);
  EXPECT_EQ(back.ub, loaded.ub);
  const std::vector<double> x = mip_x();
  EXPECT_NEAR(mip_obj(), objective(loaded, x), 1e-9);
  // The size of the model the search ran on: the singleton row is gone.
  // In the first call the duplicate stage runs at the start of the first
  // sweep, ahead of probing, and finds the first row implied by the third:
  // two rows stay (on the rows as probing leaves them it finds none, and
  // run only after probing it had left three).
  int nvars = 0, ncons = 0, nnz = 0, nints = 0;
  ASSERT_EQ(ZQgetReducedDim(model_, &nvars, &ncons, &nnz, &nints), 0);
  EXPECT_EQ(nvars, 3);
  EXPECT_EQ(ncons, 2);
  EXPECT_EQ(nints, 3);
}

int stop_in_search(ZQmodel *, int location, void *) { return location == ZQLOC_MIP ? 1 : 0; }

// The presolve rounds an integer lower bound of 0.5 up to 1 and changes
// nothing else (a coefficient below the zero tolerance is dropped, so the
// bound goes into the loaded model with a restore record). The loaded
// model reads as loaded after the solve, also after an interrupt.
TEST_F(PresolvedSolve, LoadedBoundsComeBackOnEveryExit) {
  Spec s;
  s.rows = {{1, 1, 1e-13}, {1, -1, 1}, {0, 1, 1}};
  s.sense = "LGL";
  s.rhs = {8.5, -3, 9};
  s.lb = {0.5, 0, 0}, s.ub = {10, 10, 10};
  s.cost = {-1, -2, 1};
  s.types = "IIC";
  for (bool interrupt : {false, true}) {
    SCOPED_TRACE(interrupt ? "interrupted" : "plain");
    fresh_model();
    ASSERT_EQ(load(s), 0);
    if (interrupt) {
      ASSERT_EQ(ZQsetCallback(model_, &stop_in_search, nullptr), 0);
    }
    int status = 0;
    const int rc = solve(2, &status);
    if (interrupt) {
      EXPECT_EQ(rc, ZQERR_USER_INTERRUPT);
    } else {
      ASSERT_EQ(rc, 0);
      EXPECT_NEAR(mip_obj(), -13.0, 1e-9);  // x = (3, 5, 0)
    }
    const Loaded back = read_loaded(model_);
    EXPECT_EQ(back.lb[0], 0.5);
    EXPECT_EQ(back.ub[0], 10.0);
  }
}

std::string data_dir() { return TARVO_TEST_DATA_DIR; }

class PresolvedMiplib : public PresolvedSolve,
                        public ::testing::WithParamInterface<const char *> {};

TEST_P(PresolvedMiplib, OptimumEqualsTheUnpresolvedOneAndThePointIsFeasible) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_table(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  const std::string path = dir + "/" + name + ".mps.gz";
  const double published = optima.at(name);
  double objs[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    fresh_model();
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0) << name;
    const Loaded loaded = read_loaded(model_);
    int status = 0;
    ASSERT_EQ(solve(pass == 0 ? 0 : 3070, &status), 0) << name;
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << name;
    objs[pass] = mip_obj();
    double feastol = 1e-7, inttol = 1e-6;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, &inttol);
    const std::vector<double> x = mip_x();
    const Violation v = violation(loaded, x);
    EXPECT_LE(v.rows_bounds, feastol * std::max(1.0, std::fabs(published))) << name;
    EXPECT_LE(v.integrality, inttol) << name;
    EXPECT_NEAR(objective(loaded, x), objs[pass], 1e-6 * std::max(1.0, std::fabs(published)));
    const Loaded back = read_loaded(model_);
    EXPECT_EQ(back.lb, loaded.lb) << name;
    EXPECT_EQ(back.ub, loaded.ub) << name;
  }
  EXPECT_NEAR(objs[1], objs[0], 1e-6 * std::max(1.0, std::fabs(published))) << name;
  EXPECT_NEAR(objs[1], published, 1e-6 * std::max(1.0, std::fabs(published))) << name;
}

INSTANTIATE_TEST_SUITE_P(Subset, PresolvedMiplib,
                         ::testing::Values("p0033", "flugpl", "stein27", "enigma", "p0201",
                                           "misc03", "gt2", "egout", "khb05250", "gen", "p0282",
                                           "mod008", "vpm1"));

}  // namespace
}  // namespace mippre_test
