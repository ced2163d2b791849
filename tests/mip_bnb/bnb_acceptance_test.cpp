// Whole searches through the public MIP entry (ZQsolveMIP) rather than the
// search record: published models proved optimal with the MIP presolve off,
// solver type 1 and one thread; the outcome of each kind of small model; the
// limits and callbacks as the caller meets them; which log lines each MIP
// print level gives; random models against enumeration under every node rule,
// with and without strong branching, the model's data and every parameter
// left as they were set.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "bnb_fixture.h"
#include "common/netlib_data.h"
#include "env/param_items.h"

namespace tarvo_test {
namespace {

struct mip_result {
  int rc = -1;          // result of ZQsolveMIP
  int status = -1;      // MIP status it reported
  double obj = 0.0;     // ZQ_DINFO_MIP_OBJ
  double bound = 0.0;   // ZQ_DINFO_MIP_BESTBOUND
  int branches = -1;    // ZQ_IINFO_MIP_BRANCHCOUNT
  int lps = -1;         // ZQ_IINFO_MIP_LPCOUNT
  int ltype = -1;       // ZQ_IINFO_MIP_LTYPE
  std::string log;      // text of the model log
};

// Everything a solve must hand back unchanged: bounds, objective, matrix,
// right-hand sides, row types, the start point of the continuous solvers
// (empty when none) and the value of every model parameter.
struct model_state {
  std::vector<double> lb, ub, cost, rhs, coef, start, params;
  std::vector<int> rows;
  std::string types;
  bool operator==(const model_state &) const = default;
};

model_state state_of(const ZQmodel *m) {
  model_state s;
  s.lb.assign(m->lb, m->lb + m->nvars);
  s.ub.assign(m->ub, m->ub + m->nvars);
  s.cost.assign(m->cost, m->cost + m->nvars);
  s.rhs.assign(m->rhs, m->rhs + m->ncons);
  s.types.assign(m->contype, m->contype + m->ncons);
  for (int j = 0; j < m->nvars; ++j)
    for (int e = m->acol_beg[j]; e < m->acol_beg[j] + m->acol_len[j]; ++e) {
      s.rows.push_back(m->arow[e]);
      s.coef.push_back(m->acoef[e]);
    }
  if (m->var_start) s.start.assign(m->var_start, m->var_start + m->nvars);
  for (int i = 0; i < m->nAllPamItems; ++i) s.params.push_back(env_item_value(&m->AllPamItems[i]));
  return s;
}

// Names the first parameter whose value differs, for the failure message.
std::string changed_parameter(const ZQmodel *m, const model_state &before) {
  for (int i = 0; i < m->nAllPamItems && i < static_cast<int>(before.params.size()); ++i) {
    const double now = env_item_value(&m->AllPamItems[i]);
    if (now != before.params[i] && !(std::isnan(now) && std::isnan(before.params[i])))
      return std::string(m->AllPamItems[i].xxx_szid ? m->AllPamItems[i].xxx_szid : "?") + " " +
             std::to_string(before.params[i]) + " -> " + std::to_string(now);
  }
  return "";
}

class SolveMip : public BnbTest {
 protected:
  // The set-up the driver is proved under: no MIP presolve, solver type 1, one thread.
  void serial_plain_entry() {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  }
  void fresh_model() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }
  mip_result solve(int printlevel = 0) {
    mip_result r;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, printlevel);
    ZQsetModelLogfunc(model_, collect_log, &r.log);
    r.rc = ZQsolveMIP(model_, &r.status);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &r.bound);
    ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
    ZQgetInfo(model_, ZQ_IINFO_MIP_LPCOUNT, &r.lps);
    ZQgetInfo(model_, ZQ_IINFO_MIP_LTYPE, &r.ltype);
    return r;
  }
  // The bound lies within the model's gap tolerances of the objective.
  void expect_gap_closed(const mip_result &r, const std::string &what) {
    double rel = 0, abs = 0;
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_RELOPTTOL, &rel);
    ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_ABSOPTTOL, &abs);
    EXPECT_LE(std::fabs(r.obj - r.bound), std::fmax(abs, rel * std::fabs(r.obj)) + 1e-9) << what;
  }
};

class SolveMipPublished : public SolveMip, public ::testing::WithParamInterface<const char *> {};

TEST_P(SolveMipPublished, ProvesThePublishedOptimumThroughTheEntry) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  if (name == "mod008") GTEST_SKIP() << "mod008 runs in optimised builds only";
#endif
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  serial_plain_entry();
  const auto t0 = std::chrono::steady_clock::now();
  const mip_result r = solve();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: %d nodes, %d relaxations, %.2f s\n", name.c_str(), r.branches, r.lps, secs);
  RecordProperty("nodes", r.branches);
  const double opt = optima.at(name);
  EXPECT_EQ(r.rc, 0) << name;
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL) << name;
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt))) << name;
  expect_gap_closed(r, name);
}

INSTANTIATE_TEST_SUITE_P(Small, SolveMipPublished,
                         ::testing::Values("p0033", "flugpl", "stein27", "misc03", "mod008"));

// exmip1 has two binaries: its optimum is the best of the four LPs with them fixed.
TEST_F(SolveMip, Exmip1ThroughTheEntryMatchesItsFourBinaryAssignments) {
  const std::string path = data_dir() + "/sample/exmip1.mps";
  if (!std::ifstream(path)) GTEST_FAIL() << "no sample models in " << data_dir();
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  std::vector<int> bins;
  for (int j = 0; j < model_->nvars; ++j)
    if (model_->vartype && model_->vartype[j] != 'C') bins.push_back(j);
  ASSERT_EQ(bins.size(), 2u);
  serial_plain_entry();
  const mip_result r = solve();
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  double best = 1e30;
  for (int a = 0; a < 4; ++a) {
    int rc = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(lp, path.c_str(), 0), 0);
    std::string cont(static_cast<size_t>(lp->nvars), 'C');
    ASSERT_EQ(ZQloadVarType(lp, cont.c_str()), 0);
    for (int t = 0; t < 2; ++t) {
      const double v = (a >> t) & 1;
      ZQmodifyLowerBounds(lp, 1, &bins[t], &v);
      ZQmodifyUpperBounds(lp, 1, &bins[t], &v);
    }
    int status = 0;
    ASSERT_EQ(ZQoptimize(lp, 2, &status), 0);
    if (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) {
      double obj = 0;
      ZQgetObjective(lp, &obj);
      best = std::fmin(best, obj);
    }
    ZQdeleteModel(&lp);
  }
  EXPECT_NEAR(r.obj, best, 1e-6 * std::fmax(1.0, std::fabs(best)));
  expect_gap_closed(r, "exmip1");
}

// max x + y subject to 2x + 2y <= 3, x, y integer in [0, 10].
DenseMip half_box() { return make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1); }

TEST_F(SolveMip, OutcomesOfSmallModelsThroughTheEntry) {
  DenseMip crossing = make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 1}}, {1, 1});
  crossing.lb[0] = 2.5;
  crossing.ub[0] = 2.7;
  struct Case {
    const char *what;
    DenseMip d;
    int cutoff_mode;  // ZQ_IPARAM_MIP_USECUTOFFOBJ with a cutoff of 1 (0: none)
    int status;
    double obj, bound;  // NAN: not checked
  };
  const Case cases[] = {
      {"branching maximisation", half_box(), 0, 1, 1, 1},
      {"integral root", make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 2}}, {1, 1}), 0, 1, 2, 2},
      {"crossing integer bounds", crossing, 0, 3, NAN, NAN},
      {"infeasible root", make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 3}}, {1, 1}), 0, 3, NAN, NAN},
      {"unbounded root, minimising", make_dense_mip(2, 0, 1e30, {{{1, -1}, 'L', 1}}, {-1, 0}, 1),
       0, 4, NAN, -1e30},
      {"unbounded root, maximising", make_dense_mip(2, 0, 1e30, {{{1, -1}, 'L', 1}}, {1, 0}, -1),
       0, 4, NAN, 1e30},
      {"cutoff 1 in use on the first relaxation",
       make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 1.5}}, {1, 1}), 5, 3, NAN, NAN},
      // The relaxation reaches -0.5; the integer optimum 0 is installed as it is.
      {"optimum of zero", make_dense_mip(2, 0, 3, {{{-2, 2}, 'L', 1}}, {1, -1}), 0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    load(c.d);
    serial_plain_entry();
    if (c.cutoff_mode) {
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 1.0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, c.cutoff_mode);
    }
    const mip_result r = solve(1);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, c.status);
    if (!std::isnan(c.obj)) {
      EXPECT_EQ(r.obj, c.obj);
    }
    if (!std::isnan(c.bound)) {
      EXPECT_NEAR(r.bound, c.bound, 1e-9 * std::fmax(1.0, std::fabs(c.bound)));
    }
    for (int j = 0; j < c.d.n; ++j) {
      EXPECT_EQ(model_->lb[j], c.d.lb[j]) << j;
      EXPECT_EQ(model_->ub[j], c.d.ub[j]) << j;
    }
    if (std::string(c.what) == "integral root") {
      EXPECT_EQ(r.ltype, 4);
      EXPECT_EQ(r.branches, 0);
      EXPECT_NE(r.log.find("(*SRH)"), std::string::npos) << r.log;
    }
    if (std::string(c.what) == "crossing integer bounds") {
      EXPECT_EQ(r.lps, 0);
    }
  }
}

// max sum c_j x_j, sum 2 x_j <= n - 1 over binaries with costs off any grid:
// the first incumbent comes at once, the proof takes many nodes.
DenseMip odd_knapsack(int n) {
  DenseRow row{std::vector<double>(n, 2.0), 'L', static_cast<double>(n - 1)};
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(1.0 + 0.001 * std::sqrt(j + 2.0));
  return make_dense_mip(n, 0, 1, {row}, c, -1);
}

struct seen {
  int calls = 0;              // incumbent callback calls
  double obj = 0;             // objective handed to the last one
  std::vector<double> x;      // its point, read over the loaded model's columns
  int stop = 0;               // answer of the incumbent callback
  int sleep_first_ms = 0;     // the first call outlasts a time limit
  bool pending = false;       // an incumbent call not yet followed by a progress call
  int newipsol_after = 0;     // progress calls right after an incumbent call that read NEWIPSOL 1
  int newipsol_missed = 0;    // ... that read something else
  int bound_checks = 0;       // progress calls that saw an incumbent
  int bound_below = 0;        // ... with the bound below the objective (maximising)
};

int on_incumbent(ZQmodel *model, void *data, double obj, double *x) {
  seen *s = static_cast<seen *>(data);
  if (s->calls++ == 0 && s->sleep_first_ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(s->sleep_first_ms));
  s->obj = obj;
  s->x.assign(x, x + model->nvars);
  s->pending = true;
  return s->stop;
}

int on_progress(ZQmodel *model, int loc, void *data) {
  seen *s = static_cast<seen *>(data);
  if (loc != ZQLOC_MIP) return 0;
  int newip = -1, status = -1;
  double obj = 0, bound = 0;
  if (ZQgetCallbackInfo(model, loc, ZQ_IINFO_MIP_NEWIPSOL, &newip) != 0) return 0;
  if (s->pending) {
    (newip == 1 ? s->newipsol_after : s->newipsol_missed)++;
    s->pending = false;
  }
  if (ZQgetCallbackInfo(model, loc, ZQ_IINFO_MIP_STATUS, &status) == 0 &&
      status == ZQ_STATUS_FEASIBLE && ZQgetCallbackInfo(model, loc, ZQ_DINFO_MIP_OBJ, &obj) == 0 &&
      ZQgetCallbackInfo(model, loc, ZQ_DINFO_MIP_BESTBOUND, &bound) == 0) {
    ++s->bound_checks;
    if (bound < obj - 1e-9) ++s->bound_below;
  }
  return 0;
}

TEST_F(SolveMip, LimitsEndTheSearchWithTheirErrorCodes) {
  struct Case {
    const char *what;
    int n;
    int param;     // integer parameter set to `value` (0: none)
    int value;
    double timlim; // ZQ_DPARAM_MIP_TIMLIM (0: none)
    int rc, status;
  };
  const Case cases[] = {
      {"branch limit 0", 12, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0, 0, ZQERR_BRANCH_LIMIT, -1},
      {"solution limit 1", 20, ZQ_IPARAM_MIP_SOLLIM, 1, 0, ZQERR_SOL_LIMIT, ZQ_STATUS_FEASIBLE},
      {"time limit with an incumbent", 24, 0, 0, 1.0, ZQERR_TIME_LIMIT, ZQ_STATUS_FEASIBLE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    load(odd_knapsack(c.n));
    serial_plain_entry();
    seen s;
    if (c.param) ZQsetModelIntParameter(model_, c.param, c.value);
    if (c.timlim > 0) {
      plain();  // rounding would close this tree at the root
      ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, c.timlim);
      s.sleep_first_ms = 1300;
      ZQsetMIPCallback(model_, on_incumbent, &s);
    }
    const mip_result r = solve();
    EXPECT_EQ(r.rc, c.rc);
    if (c.status >= 0) {
      EXPECT_EQ(r.status, c.status);
    }
    if (c.param == ZQ_IPARAM_MIP_BRANCH_LIMIT) {
      EXPECT_EQ(r.branches, 0);
    }
  }
}

// With the MIP presolve at its default the incumbent callback still sees a
// point of the model as loaded: every column, the fixed one included. The
// presolve settles this model itself, and the callback's stop on the point
// it hands back still ends the solve as an interrupt.
TEST_F(SolveMip, IncumbentCallbackStopsWithThePointOfTheLoadedModel) {
  DenseMip d = odd_knapsack(20);
  d.n = 21;
  d.a.push_back(1.0);  // one row: the extra column joins the knapsack with weight 1
  d.lb.push_back(1.0);
  d.ub.push_back(1.0);  // fixed, so the presolve takes it out
  d.cost.push_back(0.25);
  load(d);
  seen s;
  s.stop = 1;
  ZQsetMIPCallback(model_, on_incumbent, &s);
  const mip_result r = solve();
  EXPECT_EQ(r.rc, ZQERR_USER_INTERRUPT);
  ASSERT_EQ(s.calls, 1);
  EXPECT_DOUBLE_EQ(s.obj, r.obj);
  ASSERT_EQ(s.x.size(), 21u);
  EXPECT_EQ(s.x[20], 1.0);
  EXPECT_TRUE(oracle_feasible(d, s.x, 1e-6));
  EXPECT_NEAR(oracle_objective(d, s.x), s.obj, 1e-9);
}

TEST_F(SolveMip, ProgressCallbacksFollowTheIncumbentsOfAMaximisation) {
  load(odd_knapsack(14));
  serial_plain_entry();
  seen s;
  ZQsetMIPCallback(model_, on_incumbent, &s);
  ZQsetCallback(model_, on_progress, &s);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  const mip_result r = solve();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
  ASSERT_GE(s.calls, 1);
  EXPECT_GE(s.newipsol_after, 1);
  EXPECT_EQ(s.newipsol_missed, 0);
  EXPECT_GT(s.bound_checks, 0);
  EXPECT_EQ(s.bound_below, 0);
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(SolveMip, LogLinesAppearFromTheirPrintLevels) {
  // max x1 + x2 + x3 over binaries, every pair at most 1: a fractional root
  // of three set-packing rows; without cuts, heuristics or the lifting of
  // probing (which writes the clique x1 + x2 + x3 <= 1) the search branches.
  const DenseMip tri = make_dense_mip(
      3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}, {1, 1, 1}, -1);
  struct Case {
    int level;
    bool banner, stats, nodes;
  };
  for (const Case c : {Case{2, false, false, false}, Case{3, true, true, false},
                       Case{10, true, true, false}, Case{11, true, true, true}}) {
    SCOPED_TRACE(c.level);
    fresh_model();
    load(tri);
    serial_plain_entry();
    plain();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 686 - 512);
    const mip_result r = solve(c.level);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NEAR(r.obj, 1.0, 1e-9);
    EXPECT_GE(r.branches, 1);
    EXPECT_EQ(r.log.find("BEGIN ROOT OPTIMIZATION") != std::string::npos, c.banner) << r.log;
    EXPECT_EQ(r.log.find("Constraints stat:") != std::string::npos, c.stats) << r.log;
    EXPECT_EQ(r.log.find("\nCurrent nnum=") != std::string::npos, c.nodes) << r.log;
    if (c.level >= 3) {
      EXPECT_GE(count_of(r.log, "#BRANCHs"), 1) << r.log;
    }
  }
}

// A random model of up to 12 integer columns whose box stays small enough to enumerate.
DenseMip random_model(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(6, 12), nrow(2, 5), coef(-4, 7), cost(-6, 6);
  const int n = ncol(gen), m = nrow(gen);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r;
    double act = 0;
    for (int j = 0; j < n; ++j) {
      r.coef.push_back(gen() % 3 == 0 ? 0.0 : coef(gen));
      act += std::fabs(r.coef.back());
    }
    const int kind = static_cast<int>(gen() % 4);
    r.sense = kind <= 1 ? 'L' : (kind == 2 ? 'G' : 'E');
    r.rhs = std::floor(act * 0.35) + (gen() % 2 ? 0.5 : 0.0);
    if (r.sense == 'G') r.rhs = -r.rhs / 2;
    if (r.sense == 'E') r.rhs = std::floor(r.rhs / 3);
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen) + (gen() % 2 ? 0.5 : 0.0));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  for (int j = 0; j < n && j < 4; ++j) d.ub[j] = 1 + static_cast<double>(gen() % 3);
  return d;
}

TEST_F(SolveMip, RandomModelsMatchEnumerationAndComeBackUnchanged) {
  std::mt19937 gen(4711);
  int branched = 0, infeasible = 0;
  // 98 models: the root's coefficient reduction settles some of them
  // without branching, and at least 8 must still reach the tree.
  for (int trial = 0; trial < 98; ++trial) {
    const int rule = 1 + trial % 7;
    const DenseMip d = random_model(gen);
    const auto opt = oracle_optimum(d);
    SCOPED_TRACE("trial " + std::to_string(trial) + " rule " + std::to_string(rule));
    fresh_model();
    load(d);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, rule);
    if (trial % 3 == 0) serial_plain_entry();  // otherwise the MIP presolve runs too
    if (trial % 2) {
      plain();
      // no enumeration before the tree
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    }
    if (trial % 5 < 2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, trial % 5 ? 10 : 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);  // as solve() sets it
    const model_state before = state_of(model_);
    const mip_result r = solve();
    ASSERT_EQ(r.rc, 0);
    branched += r.branches > 0;
    infeasible += !opt;
    if (!opt) {
      EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
    } else {
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, *opt, 1e-6);
      EXPECT_NEAR(r.bound, *opt, 1e-6 * (1 + std::fabs(*opt)));
    }
    const model_state after = state_of(model_);
    EXPECT_TRUE(after == before) << changed_parameter(model_, before);
    EXPECT_EQ(after.start, before.start);
  }
  EXPECT_GE(branched, 8);
  EXPECT_GT(infeasible, 1);
  EXPECT_LT(infeasible, 30);
}

// min -3.5x0 + 5.5x1 + 5.5x2 - x3 - 5.5x4 - x5 + 3x6 - x7 - 5.5x8 over
// x1 in [0, 3], x2 in [0, 2] and binaries, with
//   x0 + x4 - 2x5 - x7 = 0,              -2x0 + 5x1 + 2x2 + x3 - 2x7 + 3x8 <= 5,
//   x0 - 4x1 - 2x2 + x5 - 2x6 - 2x7 <= 4.5,  4x0 + 2x2 - x4 - 3x7 + x8 <= 3.5.
// Enumeration gives -13.
DenseMip plant_rows() {
  DenseMip d = make_dense_mip(9, 0, 1,
                              {{{1, 0, 0, 0, 1, -2, 0, -1, 0}, 'E', 0},
                               {{-2, 5, 2, 1, 0, 0, 0, -2, 3}, 'L', 5},
                               {{1, -4, -2, 0, 0, 1, -2, -2, 0}, 'L', 4.5},
                               {{4, 0, 2, 0, -1, 0, 0, -3, 1}, 'L', 3.5}},
                              {-3.5, 5.5, 5.5, -1, -5.5, -1, 3, -1, -5.5});
  d.ub[1] = 3;
  d.ub[2] = 2;
  return d;
}

// min -4x0 + 3x1 - 0.5x2 + 1.5x3 - 6x4 - 5.5x5 + 5.5x6 - 4x7 - 0.5x8 + 5.5x9
// over x0 in [0, 3], x2 in [0, 2] and binaries, with
//   3x5 + 7x6 - x7 - 3x8 - 2x9 = 1,       6x0 - x2 + x6 - 4x7 + 4x8 <= 5.5,
//   5x0 + x1 - x6 - x8 + 2x9 = 1,         3x0 + x1 - 4x3 - 2x5 - 4x7 + 5x8 + 4x9 <= 8.5.
// Enumeration gives 2.5.
DenseMip plant_rows_feasible() {
  DenseMip d = make_dense_mip(10, 0, 1,
                              {{{0, 0, 0, 0, 0, 3, 7, -1, -3, -2}, 'E', 1},
                               {{6, 0, -1, 0, 0, 0, 1, -4, 4, 0}, 'L', 5.5},
                               {{5, 1, 0, 0, 0, 0, -1, 0, -1, 2}, 'E', 1},
                               {{3, 1, 0, -4, 0, -2, 0, -4, 5, 4}, 'L', 8.5}},
                              {-4, 3, -0.5, 1.5, -6, -5.5, 5.5, -4, -0.5, 5.5});
  d.ub[0] = 3;
  d.ub[2] = 2;
  return d;
}

// Root cuts on the presolved model keep the optimum: both models have an
// equality the presolve leaves as a plant-location row, which the cut rounds
// gather in the orientation of its dual (the other one for the first model),
// so member-facility cuts read off that orientation closed the first root at
// -11 and called the second model infeasible. Checked at the default cut
// level and with the plant-location cuts (bit 16) alone.
TEST_F(SolveMip, RootCutsOnThePresolvedModelKeepTheOptimum) {
  struct Case {
    const char *what;
    DenseMip d;
    double opt;
  };
  const Case cases[] = {{"closed short", plant_rows(), -13.0},
                        {"called infeasible", plant_rows_feasible(), 2.5}};
  for (const Case &c : cases) {
    ASSERT_NEAR(*oracle_optimum(c.d), c.opt, 1e-9) << c.what;
    for (int cutlevel : {-1, 16}) {  // -1: the default cut level
      SCOPED_TRACE(std::string(c.what) + " cut level " + std::to_string(cutlevel));
      fresh_model();
      load(c.d);
      if (cutlevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, cutlevel);
      const mip_result r = solve();
      EXPECT_EQ(r.rc, 0);
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, c.opt, 1e-9);
    }
  }
}

// min -4.5x0 - 3.5x1 - 3.5x2 + 2x3 - 0.5x4 - 2.5x5 - 3x6 - 1.5x8 over
// x0 in [-1, 1], x1 in [-2, 2], x2 in [-1, 4], x3 in [-2, 2] and binaries
// x4..x9, with
//   6x2 + 6x3 + 4x4 + 6x5 - 3x6 - 3x7 - 3x8 + 6x9 = 4,
//   x3 + 7x4 + x5 + 6x6 - 2x7 - 4x8 = 2,
//   7x1 - x2 - 2x3 - x4 + 5x5 + 6x6 + x7 - x8 >= -4.
// Enumeration gives -16.
DenseMip signed_box_rows() {
  DenseMip d = make_dense_mip(10, 0, 1,
                              {{{0, 0, 6, 6, 4, 6, -3, -3, -3, 6}, 'E', 4},
                               {{0, 0, 0, 1, 7, 1, 6, -2, -4, 0}, 'E', 2},
                               {{0, 7, -1, -2, -1, 5, 6, 1, -1, 0}, 'G', -4}},
                              {-4.5, -3.5, -3.5, 2, -0.5, -2.5, -3, 0, -1.5, 0});
  d.lb[0] = -1, d.lb[1] = -2, d.lb[2] = -1, d.lb[3] = -2;
  d.ub[1] = 2, d.ub[2] = 4, d.ub[3] = 2;
  return d;
}

// Tree cuts keep the optimum of a model with signed integer boxes: without
// root cuts, a bound that the tree cut rounds derived at a node used to move
// the tree-wide bound while the other open nodes kept looser integer bounds,
// and with the node tightening of the default tree level the search ended at
// -12.5. Checked at the default tree cut level and with the disjunctive cuts
// (bit 16384) alone.
TEST_F(SolveMip, TreeCutsKeepTheOptimum) {
  const DenseMip d = signed_box_rows();
  ASSERT_NEAR(*oracle_optimum(d), -16.0, 1e-9);
  for (int treecuts : {-1, 16384}) {  // -1: the default tree cut level
    SCOPED_TRACE(treecuts);
    fresh_model();
    load(d);
    serial_plain_entry();
    plain();
    if (treecuts >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, treecuts);
    const mip_result r = solve();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, -16.0, 1e-9);
  }
}

// Tolerances and levels the search adjusts while it runs are the caller's
// again afterwards, on a model with root cuts and heuristics.
TEST_F(SolveMip, PublishedModelKeepsEveryParameterAsSet) {
  const std::string path = data_dir() + "/sample/p0033.mps";
  if (!std::ifstream(path)) GTEST_FAIL() << "no sample models in " << data_dir();
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, 2e-6);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_RELINTTOL, 3e-6);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, 2e-7);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);  // as solve() sets it
  // The root relaxation becomes the start point and turns the crash on while
  // the search runs: both are the caller's again afterwards, with the search
  // on the presolved model and on the loaded one.
  for (int pass = 0; pass < 4; ++pass) {
    const int crash = pass & 1;
    SCOPED_TRACE(pass);
    if (pass == 2) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_USE_TARVO_CRASH, crash);
    if (crash) {
      const std::vector<double> start(static_cast<size_t>(model_->nvars), 0.5);
      ASSERT_EQ(ZQloadVarStartPoint(model_, start.data()), 0);
    }
    const model_state before = state_of(model_);
    const mip_result r = solve();
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(r.obj, 3089.0, 1e-6 * 3089.0);
    const model_state after = state_of(model_);
    EXPECT_TRUE(after == before) << changed_parameter(model_, before);
    EXPECT_EQ(after.start, before.start);
  }
}

}  // namespace
}  // namespace tarvo_test
