// The pre-relaxation heuristic through ZQPreRelaxMIP (without presolve, so
// the heuristic sees the model as loaded): the points each level finds on
// small models, its log table, the install (callback, cutoff, no second
// install), refusals, interrupts, and that every point it installs meets
// the model and never beats the true optimum on random binary models.
#include <csignal>
#include <random>

#include "common/mip_oracle.h"
#include "mip_pre_fixture.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace mippre_test {
namespace {

constexpr int kFoundInstalled = 1, kFoundNothing = 2, kFoundUnsupported = 3;

// min 3x1 + x2 + 2x3, x1 + x2 + x3 >= 2, binaries.
Spec model_a() {
  Spec s;
  s.rows = {{1, 1, 1}};
  s.sense = "G";
  s.rhs = {2};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 1};
  s.cost = {3, 1, 2};
  s.types = "BBB";
  return s;
}

// min x1 + 2x2 + 3x3, x1 + x2 + x3 = 2, binaries.
Spec model_b() {
  Spec s = model_a();
  s.sense = "E";
  s.cost = {1, 2, 3};
  return s;
}

// min -5x1 + x2, x1 + x2 <= 1, binaries.
Spec model_neg() {
  Spec s;
  s.rows = {{1, 1}};
  s.sense = "L";
  s.rhs = {1};
  s.lb = {0, 0}, s.ub = {1, 1};
  s.cost = {-5, 1};
  s.types = "BB";
  return s;
}

// min 10x + y, x + y >= 4, x binary, y in [2, 5].
Spec model_shift() {
  Spec s;
  s.rows = {{1, 1}};
  s.sense = "G";
  s.rhs = {4};
  s.lb = {0, 2}, s.ub = {1, 5};
  s.cost = {10, 1};
  s.types = "BC";
  return s;
}

// min 3x1 + x2 + 10y, y >= 2 - 2x1, y >= 1 - x2, y in [0, 5]: y is pushed
// to the smallest value its two rows allow (a min-max column).
Spec model_min_max() {
  Spec s;
  s.rows = {{2, 0, 1}, {0, 1, 1}};
  s.sense = "GG";
  s.rhs = {2, 1};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 5};
  s.cost = {3, 1, 10};
  s.types = "BBC";
  return s;
}

// min -x1 - x2, y = x1 + x2 with y in [0, 1]: the equality row cannot take
// both binaries at 1, even with y filled to its limit.
Spec model_eq_limit() {
  Spec s;
  s.rows = {{-1, -1, 1}};
  s.sense = "E";
  s.rhs = {0};
  s.lb = {0, 0, 0}, s.ub = {1, 1, 1};
  s.cost = {-1, -1, 0};
  s.types = "BBC";
  return s;
}

// The same with y in [0, 2] defined by the equality row and bounded by a
// second row y <= 1, which the heuristic only checks.
Spec model_check_row() {
  Spec s = model_eq_limit();
  s.rows = {{-1, -1, 1}, {0, 0, 1}};
  s.sense = "EL";
  s.rhs = {0, 1};
  s.ub = {1, 1, 2};
  return s;
}

// min x1 - x2 without rows.
Spec model_no_rows() {
  Spec s;
  s.lb = {0, 0}, s.ub = {1, 1};
  s.cost = {1, -1};
  s.types = "BB";
  return s;
}

struct MipCallback {
  static inline int calls = 0;
  static inline int answer = 0;
  static inline double obj = 0;
  static inline std::vector<double> x;
  static int run(ZQmodel *m, void *, double objective, double *point) {
    ++calls, obj = objective;
    x.assign(point, point + m->nvars);
    return answer;
  }
};

class PreRelax : public PresolvedSolve {
 protected:
  void SetUp() override {
    PresolvedSolve::SetUp();
    MipCallback::calls = 0, MipCallback::answer = 0;
  }
  int run(int level, int print, int *found) { return ZQPreRelaxMIP(model_, level, 0, print, found); }
  void expect_as_loaded(const Spec &s) { expect_as_loaded(s.rhs, s.cost); }
  void expect_as_loaded(const std::vector<double> &rhs, const std::vector<double> &cost) {
    const Loaded d = read_loaded(model_);
    EXPECT_EQ(std::vector<double>(d.rhs.begin(), d.rhs.begin() + d.m), rhs);
    EXPECT_EQ(std::vector<double>(d.cost.begin(), d.cost.begin() + d.n), cost);
  }
  void expect_point(double obj, const std::vector<double> &x) {
    int st = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_FEASIBLE);
    EXPECT_NEAR(mip_obj(), obj, 1e-9);
    const std::vector<double> got = mip_x();
    ASSERT_EQ(got.size(), x.size());
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(got[j], x[j], 1e-9) << j;
  }
};

TEST_F(PreRelax, PointsOfEachLevel) {
  struct Case {
    const char *name;
    Spec (*spec)();
    int level, var_seq, tc_iterlim;
    double obj;
    std::vector<double> x;
  } cases[] = {
      {"A one-change backward", model_a, 1, -1, -1, 3, {0, 1, 1}},
      {"A one-change forward", model_a, 1, 1, -1, 4, {1, 1, 0}},
      {"A two-change forward", model_a, 2, 1, -1, 3, {0, 1, 1}},
      {"A level -1 is level 1", model_a, -1, -1, -1, 3, {0, 1, 1}},
      {"B one-change", model_b, 1, -1, -1, 5, {0, 1, 1}},
      {"B two-change", model_b, 2, -1, -1, 3, {1, 1, 0}},
      {"B two-change without iterations", model_b, 2, -1, 0, 4, {1, 0, 1}},
      {"A enumeration", model_a, 3, -1, -1, 3, {0, 1, 1}},
      {"negative cost enumerated as complement", model_neg, 3, -1, -1, -5, {1, 0}},
      {"shifted continuous column", model_shift, 1, -1, -1, 4, {0, 4}},
      {"shifted continuous column, enumeration", model_shift, 3, -1, -1, 4, {0, 4}},
      {"no rows", model_no_rows, 1, -1, -1, -1, {0, 1}},
      {"no rows, enumeration", model_no_rows, 3, -1, -1, -1, {0, 1}},
      {"min-max column", model_min_max, 1, -1, -1, 4, {1, 1, 0}},
      {"min-max column, two-change", model_min_max, 2, -1, -1, 4, {1, 1, 0}},
      {"min-max column, enumeration", model_min_max, 3, -1, -1, 20, {0, 0, 2}},
      {"equality row at its limit", model_eq_limit, 1, -1, -1, -1, {0, 1, 1}},
      {"equality row at its limit, enumeration", model_eq_limit, 3, -1, -1, -1, {1, 0, 1}},
      {"check-only row", model_check_row, 1, -1, -1, -1, {0, 1, 1}},
      {"check-only row, first-leaf enumeration", model_check_row, 3, -1, -1, -1, {0, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh_model();
    const Spec s = c.spec();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_VAR_SEQ, c.var_seq), 0);
    if (c.tc_iterlim >= 0) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_TC_ITERLIM, c.tc_iterlim), 0);
    }
    int found = 0;
    ASSERT_EQ(run(c.level, 0, &found), 0);
    EXPECT_EQ(found, kFoundInstalled);
    expect_point(c.obj, c.x);
    expect_as_loaded(s);
  }
}

// The maximisation of the negated costs is the same problem: same point.
TEST_F(PreRelax, MaximisingGivesTheSamePoint) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    fresh_model();
    Spec s = model_a();
    s.cost = {-3, -1, -2};
    s.objsense = ZQ_MAX;
    ASSERT_EQ(load(s), 0);
    int found = 0;
    ASSERT_EQ(run(level, 0, &found), 0);
    EXPECT_EQ(found, kFoundInstalled);
    expect_point(-3, {0, 1, 1});
    expect_as_loaded(s);
  }
}

TEST_F(PreRelax, LogTables) {
  ASSERT_EQ(load(model_a()), 0);
  int found = 0;
  ASSERT_EQ(run(1, 2, &found), 0);
  EXPECT_NE(log_.find("\nMIP pre_relax heuristic of level 1 begins...\n\n"), std::string::npos);
  const std::string table =
      "\n#       Obj. Val.           #Infea Rows    Infeasibility\n"
      "1       2.000000e+00        1              1.000000  \n"
      "2       3.000000e+00        0              0.000000  \n";
  EXPECT_NE(log_.find(table), std::string::npos) << log_;
  EXPECT_NE(log_.find("\nTotal elapsed time for Pre_Relax heuristic: "), std::string::npos);

  fresh_model();
  ASSERT_EQ(load(model_a()), 0);
  ASSERT_EQ(run(3, 2, &found), 0);
  const std::string pass = "\n Pass 1 ----- Obj Val = 3.000000\n";
  const size_t at = log_.find(pass);
  ASSERT_NE(at, std::string::npos) << log_;
  EXPECT_EQ(log_.find(" Pass ", at + pass.size()), std::string::npos) << log_;
}

TEST_F(PreRelax, InstallCallsTheCallbackAndSetsTheCutoff) {
  ASSERT_EQ(load(model_a()), 0);
  ASSERT_EQ(ZQsetMIPCallback(model_, &MipCallback::run, nullptr), 0);
  int found = 0;
  ASSERT_EQ(run(1, 0, &found), 0);
  EXPECT_EQ(found, kFoundInstalled);
  EXPECT_EQ(MipCallback::calls, 1);
  EXPECT_EQ(MipCallback::obj, 3);
  EXPECT_EQ(MipCallback::x, (std::vector<double>{0, 1, 1}));
  int use = 0;
  double cutoff = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use), 0);
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cutoff), 0);
  EXPECT_EQ(use, 2);
  EXPECT_EQ(cutoff, 3);
  ASSERT_EQ(run(1, 0, &found), 0);
  EXPECT_EQ(found, kFoundNothing);
  EXPECT_EQ(MipCallback::calls, 1);
}

// A callback that asks to stop ends the call with the interrupt code.
TEST_F(PreRelax, CallbackAskingToStopInterrupts) {
  ASSERT_EQ(load(model_a()), 0);
  MipCallback::answer = 1;
  ASSERT_EQ(ZQsetMIPCallback(model_, &MipCallback::run, nullptr), 0);
  int found = 0;
  EXPECT_EQ(run(1, 0, &found), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(MipCallback::calls, 1);
}

TEST_F(PreRelax, LevelsOutsideTheListAreRefused) {
  ASSERT_EQ(load(model_a()), 0);
  for (int level : {0, 4}) {
    SCOPED_TRACE(level);
    log_.clear();
    int found = 0;
    EXPECT_EQ(run(level, 0, &found), ZQERR_PARAMETER_OUT_OF_RANGE);
    EXPECT_NE(log_.find("\nHeuristic level must be from 1 to 3\n"), std::string::npos) << log_;
  }
  expect_as_loaded(model_a());
}

TEST_F(PreRelax, UnsupportedModels) {
  struct Case {
    const char *name;
    Spec spec;
    bool quadratic;
    const char *warning;
    bool widen = false;  // the third column's lower bound set to -1 behind the loader
  };
  Spec gin = model_a();
  gin.types = "IBB", gin.ub = {2, 1, 1};
  Spec two_l;  // y in two L rows with positive coefficients and positive cost
  two_l.rows = {{1, 1}, {1, 1}};
  two_l.sense = "LL", two_l.rhs = {1, 2};
  two_l.lb = {0, 0}, two_l.ub = {1, 10};
  two_l.cost = {1, 1};
  two_l.types = "BC";
  const Case cases[] = {
      {"general integer", gin, false, "\nWarning: PreRlxHeu does not support GIN variables!\n"},
      {"binary on other bounds", model_a(), false,
       "\nWarning: PreRlxHeu does not support GIN variables!\n", true},
      {"quadratic objective", model_a(), true, "\nWarning: PreRlxHeu does not support NLP models!\n"},
      {"continuous column in two L rows", two_l, false, "\nModel has illegal continuous variables\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh_model();
    ASSERT_EQ(load(c.spec), 0);
    if (c.widen) model_->lb[2] = -1.0;  // the loader clips 'B' bounds; a later edit need not
    if (c.quadratic) {
      const int rows[] = {-1}, cols[] = {0};
      const double coef[] = {1.0};
      ASSERT_EQ(ZQloadQCData(model_, 1, rows, cols, cols, coef), 0);
    }
    int found = 0;
    ASSERT_EQ(run(1, 1, &found), 0);
    EXPECT_EQ(found, kFoundUnsupported);
    EXPECT_NE(log_.find(c.warning), std::string::npos) << log_;
    int st = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
    EXPECT_NE(st, ZQ_STATUS_FEASIBLE);
  }
}

// The interrupt flag raised while the heuristic runs (from the log line
// that opens it): 2023, nothing installed, the model as loaded.
TEST_F(PreRelax, InterruptLeavesNothingInstalled) {
  struct Raise {
    static int log(ZQmodel *, const char *line, void *) {
      if (std::string(line).find("begins") != std::string::npos) ZQcheckuserbreak(SIGINT);
      return 0;
    }
  };
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(model_a()), 0);
    ASSERT_EQ(ZQsetModelLogfunc(model_, &Raise::log, nullptr), 0);
    int found = 0;
    EXPECT_EQ(run(level, 1, &found), ZQERR_USER_INTERRUPT);
    EXPECT_EQ(ZQcheckctrlc(), 0);
    EXPECT_NE(found, kFoundInstalled);
    int st = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &st), 0);
    EXPECT_NE(st, ZQ_STATUS_FEASIBLE);
    expect_as_loaded(model_a());
  }
}

// Random binary models with one continuous column of each kind the
// heuristic accepts: whatever a level installs meets every row and bound
// of the model and is no better than the brute-force optimum.
TEST_F(PreRelax, InstalledPointsMeetTheModelOnRandomModels) {
  using tarvo_test::DenseMip;
  std::mt19937 rng(61);
  std::uniform_int_distribution<int> coef(-3, 4), pick(0, 2);
  int installs = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 6, m = 4;
    DenseMip d;
    d.n = n, d.m = m;
    d.a.assign(static_cast<size_t>(m) * n, 0.0);
    d.lb.assign(n, 0.0), d.ub.assign(n, 1.0);
    for (int j = 0; j < n; ++j) d.cost.push_back(coef(rng));
    for (int i = 0; i < m; ++i) {
      double sum = 0;
      for (int j = 0; j < n; ++j) d.at(i, j) = coef(rng), sum += std::max(0.0, d.at(i, j));
      d.sense.push_back("LGE"[pick(rng)]);
      d.rhs.push_back(std::floor(sum / 2));
    }
    d.objsense = trial % 2 ? -1 : 1;
    const std::optional<double> opt = tarvo_test::oracle_optimum(d);
    for (int level : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " level " << level);
      fresh_model();
      ASSERT_EQ(tarvo_test::load_dense_mip(model_, d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, std::string(n, 'B').c_str()), 0);
      int found = 0;
      ASSERT_EQ(run(level, 0, &found), 0);
      if (found != kFoundInstalled) continue;
      ++installs;
      ASSERT_TRUE(opt.has_value());
      const std::vector<double> x = mip_x();
      EXPECT_TRUE(tarvo_test::oracle_feasible(d, x));
      EXPECT_NEAR(mip_obj(), tarvo_test::oracle_objective(d, x), 1e-9);
      EXPECT_LE(d.objsense * *opt, d.objsense * mip_obj() + 1e-9);
      expect_as_loaded(d.rhs, d.cost);
    }
  }
  EXPECT_GT(installs, 20);
}

// Random mixed models with every row kind: two rows governed by a min-max
// column y (shifted, lower bound 1), an equality row defining z, a row on
// z that is only checked, and a binary-only row. Installed points meet the
// model as loaded and are no better than the solved optimum.
TEST_F(PreRelax, MixedModelsInstallOnlyFeasiblePoints) {
  std::mt19937 rng(6161);
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 4);
  const int nb = 5, n = nb + 2, y = nb, z = nb + 1;
  int installs = 0;
  for (int trial = 0; trial < 40; ++trial) {
    Spec s;
    s.rows.assign(5, std::vector<double>(n, 0.0));
    for (int j = 0; j < nb; ++j)
      for (int i = 0; i < 5; ++i) s.rows[i][j] = coef(rng);
    s.rows[0][y] = 1, s.rows[1][y] = 2;  // y >= ... twice
    s.rows[2][z] = 1;                    // z = sum of binaries
    s.rows[3][z] = 1;                    // z + ... <= rhs, checked only
    s.sense = "GGELL";
    s.rhs = {double(rhs(rng)), double(rhs(rng)), 0, double(rhs(rng) + 2), double(rhs(rng) + 2)};
    s.lb.assign(n, 0.0), s.ub.assign(n, 1.0);
    s.lb[y] = 1, s.ub[y] = 6, s.lb[z] = -6, s.ub[z] = 6;
    for (int j = 0; j < nb; ++j) s.cost.push_back(coef(rng));
    s.cost.push_back(1 + trial % 3), s.cost.push_back(coef(rng));
    s.types = std::string(nb, 'B') + "CC";
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(0, &status), 0);
    if (status != ZQ_STATUS_OPTIMAL) continue;
    const double best = mip_obj();
    for (int level : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " level " << level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      int found = 0;
      ASSERT_EQ(run(level, 0, &found), 0);
      ASSERT_NE(found, kFoundUnsupported);
      expect_as_loaded(s);
      if (found != kFoundInstalled) continue;
      ++installs;
      const Loaded d = read_loaded(model_);
      const std::vector<double> x = mip_x();
      EXPECT_LE(violation(d, x).rows_bounds, 1e-7);
      EXPECT_EQ(violation(d, x).integrality, 0.0);
      EXPECT_NEAR(objective(d, x), mip_obj(), 1e-9);
      EXPECT_GE(mip_obj(), best - 1e-7);
    }
  }
  EXPECT_GT(installs, 10);
}

// The MIP solve runs the heuristic first when its level is set, logs what
// it found and still proves the optimum.
// The heuristic's point starts the search, which then proves the optimum:
// the status the host reads afterwards is optimal at every level.
TEST_F(PreRelax, SolveRunsTheHeuristicFirst) {
  int status = 0;
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(model_b()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, level), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_PRE_LEVEL, 0), 0);
    ASSERT_EQ(solve(0, &status), 0);
    EXPECT_NE(log_.find("obj value found in MIP prerelax heu="), std::string::npos) << log_;
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    int reported = -1;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &reported), 0);
    EXPECT_EQ(reported, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), 3, 1e-9);
  }
  fresh_model();
  ASSERT_EQ(load(model_b()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, 0), 0);
  ASSERT_EQ(solve(0, &status), 0);
  EXPECT_EQ(log_.find("prerelax heu"), std::string::npos);
  EXPECT_NEAR(mip_obj(), 3, 1e-9);
}

// A model the heuristic's own presolve settles: the optimum reaches the
// MIP callback as a point of the model as loaded, and a stop asked on it
// ends the call, and a solve that runs the heuristic first, with the
// interrupt code, whatever the level.
TEST_F(PreRelax, StopAskedOnThePresolvedOptimumInterrupts) {
  // max x1 + 2x2 + 3x3 + x4, x1 + x2 + x3 + x4 <= 3, binaries, x4 fixed at 1.
  Spec s;
  s.rows = {{1, 1, 1, 1}};
  s.sense = "L";
  s.rhs = {3};
  s.lb = {0, 0, 0, 1}, s.ub = {1, 1, 1, 1};
  s.cost = {-1, -2, -3, -1};
  s.types = "BBBB";
  int prelevel = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_PRE_LEVEL, &prelevel), 0);
  ASSERT_NE(prelevel, 0);
  for (int level = 1; level <= 3; ++level)
    for (bool through_solve : {false, true}) {
      SCOPED_TRACE(std::to_string(level) + (through_solve ? " solve" : " entry"));
      fresh_model();
      ASSERT_EQ(load(s), 0);
      MipCallback::calls = 0, MipCallback::answer = 1;
      ASSERT_EQ(ZQsetMIPCallback(model_, &MipCallback::run, nullptr), 0);
      int found = 0, status = 0;
      if (through_solve) {
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, level), 0);
        EXPECT_EQ(solve(0, &status), ZQERR_USER_INTERRUPT);
      } else {
        EXPECT_EQ(ZQPreRelaxMIP(model_, level, prelevel, 0, &found), ZQERR_USER_INTERRUPT);
      }
      EXPECT_EQ(MipCallback::calls, 1);
      EXPECT_EQ(MipCallback::obj, -6);
      EXPECT_EQ(MipCallback::x, (std::vector<double>{0, 1, 1, 1}));
      EXPECT_NEAR(mip_obj(), -6, 1e-9);
      expect_as_loaded(s);
    }
}

}  // namespace
}  // namespace mippre_test
