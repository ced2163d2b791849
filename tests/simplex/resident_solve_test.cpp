// The primal and dual simplex behind the work record end to end: solves that
// leave the record resident, warm re-solves after bound and cost changes,
// polishing, sifting of a wide model and the recovery from a numerical
// failure.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/basis_services.h"
#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

using tarvo_test::read_optima;

double col_scale(const glp *g, int j) { return g->scale && g->cscal ? g->cscal[j] : 1.0; }

// small_lp with costs that make it bounded: x1 and x3 still pull against
// rows 0 and 2, the free x4 closes the equality.
Lp bounded_lp() {
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  return lp;
}

class Resident : public TwoModelTest {
 protected:
  double pobj(ZQmodel *md) {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(md, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
  int status(ZQmodel *md) {
    int s = 0;
    EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_MODEL_STATUS, &s), 0);
    return s;
  }
};

// ---------------------------------------------------------------------------
// Netlib models through the driver: the record stays resident and its
// accessors, which read the scaled record, agree with the installed solution.

struct NetCase {
  const char *model;
  int method;
};

class ResidentNetlib : public Resident, public testing::WithParamInterface<NetCase> {};

TEST_P(ResidentNetlib, OptimumAndTheResidentRecordAgree) {
  const NetCase &c = GetParam();
  TARVO_READ_NETLIB(model_, c.model, 1);
  auto opt = read_optima();
  ASSERT_EQ(ZQsplexOptimize(model_, c.method), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double ref = opt[c.model];
  EXPECT_NEAR(pobj(model_), ref, 1e-6 * std::max(1.0, std::fabs(ref)));

  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->xstat, XSTAT_OPT);
  EXPECT_EQ(g->n, model_->nvars);
  const ZQsol *s = model_->sol;
  std::vector<double> x(g->n), y(g->m), d(g->n);
  ASSERT_EQ(getSolution(g, x.data()), 0);
  ASSERT_EQ(getDual(g, y.data()), 0);
  ASSERT_EQ(getReducedCost(g, d.data()), 0);
  const double sense = model_->objsense == -1 ? -1.0 : 1.0;
  for (int j = 0; j < g->n; ++j) {
    EXPECT_NEAR(x[j], s->x[j], 1e-7 * (1 + std::fabs(s->x[j]))) << "col " << j;
    EXPECT_NEAR(sense * d[j], s->dj[j], 1e-6 * (1 + std::fabs(s->dj[j]))) << "col " << j;
  }
  for (int i = 0; i < g->m; ++i)
    EXPECT_NEAR(sense * y[i], s->y[i], 1e-6 * (1 + std::fabs(s->y[i]))) << "row " << i;
  // The record's factors are those of the final basis (also after a dual
  // run that handed its basis to the primal): every basic column solves to
  // its unit vector.
  EXPECT_EQ(g->wfact, WFACT_NO);
  std::vector<double> col(g->m), res(g->m);
  for (int j = 0; j < g->n; ++j) {
    const int pos = s->cbas[j];
    if (pos < 0) continue;
    std::fill(col.begin(), col.end(), 0.0);
    for (int k = model_->acol_beg[j]; k < model_->acol_beg[j] + model_->acol_len[j]; ++k)
      col[model_->arow[k]] = model_->acoef[k];
    ASSERT_EQ(ZQdoDenseFTRAN(model_, col.data(), res.data()), 0);
    for (int i = 0; i < g->m; ++i)
      ASSERT_NEAR(res[i], i == pos ? 1.0 : 0.0, 1e-8) << "col " << j << " position " << i;
  }
}

// stair and etamacro end their dual runs with the primal clean-up.
INSTANTIATE_TEST_SUITE_P(
    Small, ResidentNetlib,
    testing::Values(NetCase{"afiro", 1}, NetCase{"afiro", 2}, NetCase{"sc50a", 2},
                    NetCase{"adlittle", 1}, NetCase{"blend", 2}, NetCase{"share2b", 1},
                    NetCase{"boeing2", 1}, NetCase{"boeing2", 2}, NetCase{"israel", 2},
                    NetCase{"stair", 2}, NetCase{"etamacro", 2}),
    [](const testing::TestParamInfo<NetCase> &info) {
      return std::string(info.param.model) + "_m" + std::to_string(info.param.method);
    });

// With the simplex's own LP presolve the reduced LP is solved first and the
// basis mapped back starts the finishing primal solve on the full model.
TEST_F(Resident, PresolvedBasisStartsTheFinishingPrimal) {
  TARVO_READ_NETLIB(model_, "adlittle", 1);
  auto opt = read_optima();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 8192), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(model_), opt["adlittle"], 1e-6 * std::fabs(opt["adlittle"]));
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->dualmode, 0);

  ZQmodel *cold = second();
  TARVO_READ_NETLIB(cold, "adlittle", 1);
  ASSERT_EQ(ZQsplexOptimize(cold, 1), 0);
  EXPECT_LT(g->iter, cold->glp_->iter);
}

// Range rows: the slack of a range row is bounded by the range (times the
// row factor while scaled). Both methods reach the optimum, and taking the
// scaling out keeps the problem, so the strict re-solve stays there.
//   min 2 x0 + x1, x in [0, 10]^2
//   row 0 (L, range 1500):     2500 <= 1000 x0 + 1000 x1 <= 4000
//   row 1 (E, range -0.003): -0.002 <= 0.001 x0 - 0.001 x1 <= 0.001
//   row 2 (G, range 10):        0.5 <= x1 <= 10.5
// Optimum (0.25, 2.25) with value 2.75; rows 0 and 1 bind on their range
// sides.
TEST_F(Resident, RangeRowsSolveAndUnscaleExactly) {
  Lp lp;
  lp.c = {2, 1};
  lp.b = {4000, 0.001, 0.5};
  lp.types = "LEG";
  lp.beg = {0, 2, 5};
  lp.rows = {0, 1, 0, 1, 2};
  lp.vals = {1000, 0.001, 1000, -0.001, 1};
  lp.lb = {0, 0};
  lp.ub = {10, 10};
  const double ranges[] = {1500, -0.003, 10};
  for (int method : {1, 2}) {
    renew();
    ASSERT_EQ(load(lp), 0);
    model_->rng_val = static_cast<double *>(std::calloc(lp.m() + 1, sizeof(double)));
    ASSERT_NE(model_->rng_val, nullptr);
    for (int i = 0; i < lp.m(); ++i) model_->rng_val[i] = ranges[i];
    ASSERT_EQ(ZQsplexOptimize(model_, method), 0);
    EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL) << method;
    EXPECT_NEAR(pobj(model_), 2.75, 1e-9) << method;
    EXPECT_NEAR(model_->sol->x[0], 0.25, 1e-9) << method;
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->scale, 0);
    bool rescaled = false;
    for (int i = 0; i < lp.m(); ++i) {
      EXPECT_DOUBLE_EQ(g->cub[g->n + i], std::fabs(ranges[i]) * g->rscal[i]) << "row " << i;
      rescaled = rescaled || g->rscal[i] != 1.0;
    }
    ASSERT_TRUE(rescaled);
    ASSERT_EQ(zqi_unscale_opt(g, 1, 1), 0) << method;
    EXPECT_EQ(g->scale, 0);
    EXPECT_NEAR(g->objval, 2.75, 1e-9) << method;
    for (int i = 0; i < lp.m(); ++i)
      EXPECT_DOUBLE_EQ(g->cub[g->n + i], std::fabs(ranges[i])) << "row " << i;
  }
}

// ---------------------------------------------------------------------------
// Warm re-solves.

// A column of the optimum: basic with a positive value (bound change) or
// nonbasic at its lower bound with a positive reduced cost (cost change).
int pick_column(const ZQmodel *md, const glp *g, bool basic) {
  const ZQsol *s = md->sol;
  for (int j = 0; j < md->nvars; ++j) {
    if (g->cflip[j] || md->ub[j] < 1e30) continue;
    if (basic && s->cbas[j] >= 0 && s->x[j] > 1e-2) return j;
    if (!basic && s->cbas[j] == -1 && s->dj[j] > 1e-3 && md->lb[j] == 0) return j;
  }
  return -1;
}

TEST_F(Resident, WarmResolveAfterABoundChangeMatchesAColdSolveWithFewerIterations) {
  TARVO_READ_NETLIB(model_, "sc105", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  const int j = pick_column(model_, g, true);
  ASSERT_GE(j, 0);
  const double u = model_->sol->x[j] / 2;
  g->cub[j] = g->cub0[j] = u / col_scale(g, j);
  const pglp *solver = g->solver;
  ASSERT_NE(solver, nullptr);
  ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
  ASSERT_EQ(model_->glp_, g);    // the same record, re-solved in place
  EXPECT_EQ(g->solver, solver);  // and the methods' record is reused
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double warm_iter = g->iter;
  EXPECT_LE(model_->sol->x[j], u + 1e-7);

  ZQmodel *cold = second();
  TARVO_READ_NETLIB(cold, "sc105", 1);
  ASSERT_EQ(ZQmodifyUpperBounds(cold, 1, &j, &u), 0);
  ASSERT_EQ(ZQsplexOptimize(cold, 2), 0);
  EXPECT_EQ(status(cold), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(model_), pobj(cold), 1e-7 * (1 + std::fabs(pobj(cold))));
  EXPECT_LT(warm_iter, cold->glp_->iter);
}

// A bound edit written into the resident record renews the methods' record
// at the next run, which keeps the old record's storage: its copies of the
// bounds as loaded must be the edited ones by the time the primal reads
// them (it puts the bounds back from them when it ends).
TEST_F(Resident, RenewedRecordRunsOnTheEditedBoundsAsLoaded) {
  TARVO_READ_NETLIB(model_, "sc105", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  const int j = pick_column(model_, g, true);
  ASSERT_GE(j, 0);
  const double l = model_->sol->x[j] + 1;
  ASSERT_EQ(spx_record_set_bounds(g, 1, &j, &l, true), 0);
  ASSERT_EQ(g->solver_renew, 1);
  ASSERT_EQ(ZQsplexReoptimize(model_, 1), 0);
  ASSERT_EQ(model_->glp_, g);
  const pglp *p = g->solver;
  ASSERT_NE(p, nullptr);
  EXPECT_GE(model_->sol->x[j], l - 1e-7);
  const double want = p->scaled_space ? g->clb[j] : g->clb[j] * col_scale(g, j);
  EXPECT_NEAR(p->lb0[j], want, 1e-12 * (1 + std::fabs(want)));
  EXPECT_NEAR(p->lb[j], want, 1e-12 * (1 + std::fabs(want)));
}

TEST_F(Resident, WarmPrimalResolveAfterACostChangeMatchesAColdSolve) {
  TARVO_READ_NETLIB(model_, "adlittle", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(model_->objsense, 1);
  const int j = pick_column(model_, g, false);
  ASSERT_GE(j, 0);
  // The column becomes attractive: its reduced cost turns negative.
  const double c = model_->cost[j] - 2 * model_->sol->dj[j] - 1;
  g->objv[j] = c * col_scale(g, j) * g->oscal;
  ASSERT_EQ(ZQsplexReoptimize(model_, 1), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double warm_iter = g->iter;

  ZQmodel *cold = second();
  TARVO_READ_NETLIB(cold, "adlittle", 1);
  ASSERT_EQ(ZQmodifyObjective(cold, 1, &j, &c), 0);
  ASSERT_EQ(ZQsplexOptimize(cold, 1), 0);
  EXPECT_EQ(status(cold), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(model_) - model_->objconst, pobj(cold) - cold->objconst,
              1e-7 * (1 + std::fabs(pobj(cold))));
  EXPECT_LT(warm_iter, cold->glp_->iter);
}

// An objective hook on the record runs during the dual's passes, and the
// costs it writes are the ones the run optimises.
struct CostHook {
  int j = -1;
  double value = 0;
  int calls = 0;
};
CostHook g_cost_hook;

int rewrite_one_cost(glp *g, int) {
  ++g_cost_hook.calls;
  g->objv[g_cost_hook.j] = g_cost_hook.value;
  return 0;
}

TEST_F(Resident, ObjectiveHookRewritesTheCostsDuringARun) {
  for (int method : {2, 1}) {
    SCOPED_TRACE(method == 2 ? "dual" : "primal");
    renew();
    TARVO_READ_NETLIB(model_, "adlittle", 1);
    ASSERT_EQ(ZQsplexOptimize(model_, method), 0);
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    const int j = pick_column(model_, g, false);
    ASSERT_GE(j, 0);
    const double c = model_->cost[j] - 2 * model_->sol->dj[j] - 1;
    g_cost_hook = CostHook{j, c * col_scale(g, j) * g->oscal, 0};
    g->objhook = rewrite_one_cost;
    const int rc = ZQsplexReoptimize(model_, method);
    g->objhook = nullptr;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_GE(g_cost_hook.calls, 2);  // during the run and at its end

    ZQmodel *cold = second();
    TARVO_READ_NETLIB(cold, "adlittle", 1);
    ASSERT_EQ(ZQmodifyObjective(cold, 1, &j, &c), 0);
    ASSERT_EQ(ZQsplexOptimize(cold, method), 0);
    EXPECT_NEAR(pobj(model_) - model_->objconst, pobj(cold) - cold->objconst,
                1e-7 * (1 + std::fabs(pobj(cold))));
    ZQdeleteModel(&other_);
  }
}

TEST_F(Resident, DualResolveOfAnOptimalRecordStopsAtOnce) {
  build(bounded_lp());
  model_->glp_ = glp_;
  glp_ = nullptr;
  ASSERT_EQ(zqi_spx_solve(model_->glp_, model_, -1), 0);
  ASSERT_EQ(model_->glp_->xstat, XSTAT_OPT);
  const double obj = pobj(model_);
  ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
  EXPECT_EQ(model_->glp_->iter, 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_DOUBLE_EQ(pobj(model_), obj);
}

// Optima whose nonbasic boxed columns sit at their upper bound with a reduced
// cost of zero (a tie in the objective): a dual re-solve from such an optimum
// keeps each column on its bound. Put on the lower bound by the bare sign of
// its reduced cost, the column would make the basis primal infeasible and
// the re-solve would run as if from afar.
Lp tied_boxes_lp(int k) {
  // min -(x0 + ... + x_{k-1}) with x0 + ... + x_{k-1} <= k - 0.5, 0 <= x <= 1:
  // every optimum has k - 1 columns at their upper bound, all with reduced
  // cost 0 against the row's dual -1.
  Lp lp;
  lp.c.assign(k, -1.0);
  lp.b = {k - 0.5};
  lp.types = "L";
  for (int j = 0; j <= k; ++j) lp.beg.push_back(j);
  lp.rows.assign(k, 0);
  lp.vals.assign(k, 1.0);
  lp.lb.assign(k, 0.0);
  lp.ub.assign(k, 1.0);
  return lp;
}

Lp tied_boxes_two_rows() {
  // min -x0 - x1 - x2 - x3 with x0 + x1 <= 1.5, x2 + x3 <= 1.5, and
  // x1 + x2 <= 1.8, 0 <= x <= 1.
  Lp lp;
  lp.c = {-1, -1, -1, -1};
  lp.b = {1.5, 1.5, 1.8};
  lp.types = "LLL";
  lp.beg = {0, 1, 3, 5, 6};
  lp.rows = {0, 0, 2, 1, 2, 1};
  lp.vals = {1, 1, 1, 1, 1, 1};
  lp.lb = {0, 0, 0, 0};
  lp.ub = {1, 1, 1, 1};
  return lp;
}

TEST_F(Resident, DualResolveOfATiedOptimumKeepsItsBoundsAndStopsAtOnce) {
  struct Case {
    const char *name;
    Lp lp;
  };
  const Case cases[] = {{"one row, two columns", tied_boxes_lp(2)},
                        {"one row, six columns", tied_boxes_lp(6)},
                        {"three rows", tied_boxes_two_rows()}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    build(c.lp);
    model_->glp_ = glp_;
    glp_ = nullptr;
    glp *g = model_->glp_;
    g->dualmode = 1;
    ASSERT_EQ(zqi_spx_solve(g, model_, -1), 0);
    ASSERT_EQ(g->xstat, XSTAT_OPT);
    // The fixture is what it claims: a column on its upper bound whose
    // reduced cost is zero.
    int tied = 0;
    for (int j = 0; j < g->n; ++j) tied += g->cbas[j] == -2 && std::fabs(g->rdc[j]) < 1e-12;
    ASSERT_GT(tied, 0);
    const std::vector<int> stat(g->cbas, g->cbas + g->n + g->m);
    const double obj = pobj(model_);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    EXPECT_EQ(g->iter, 0);
    EXPECT_EQ(std::vector<int>(g->cbas, g->cbas + g->n + g->m), stat);
    EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_DOUBLE_EQ(pobj(model_), obj);
  }
}

// Maximising -c reaches minus the optimum of minimising c, with both
// methods, and the resident record holds the same point.
TEST_F(Resident, MaximisationThroughTheRecord) {
  Lp lp = bounded_lp();
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  const double minimum = pobj(model_);
  for (double &c : lp.c) c = -c;
  lp.objsense = -1;
  lp.objconst = 2.5;
  for (int method : {1, 2}) {
    renew();
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, method), 0);
    EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL) << method;
    EXPECT_NEAR(pobj(model_), 2.5 - minimum, 1e-9) << method;
    std::vector<double> x(lp.n());
    ASSERT_EQ(getSolution(model_->glp_, x.data()), 0);
    for (int j = 0; j < lp.n(); ++j) EXPECT_NEAR(x[j], model_->sol->x[j], 1e-9) << method;
  }
}

// An infeasible scaled record with an objective row is re-solved unscaled
// before its solution is installed; the verdict stays.
TEST_F(Resident, InfeasibleWithObjectiveRowIsResolvedUnscaled) {
  Lp lp = small_lp();
  // x0 + x3 + 4 x4 >= 100 with x0 <= 4, x3 <= 1, x4 in [0, 1]: infeasible.
  lp.b[1] = 100;
  lp.ub[4] = 1;
  lp.lb[4] = 0;
  lp.ub[3] = 1;
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 4), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_INFEASIBLE);
  ASSERT_NE(model_->glp_, nullptr);
  EXPECT_TRUE(model_->glp_->state & GLP_STATE_OBJROW);
  EXPECT_EQ(model_->glp_->scale, 0);
  EXPECT_NE(log_.find("\nReoptimizing unscaled model"), std::string::npos);
}

// The driver's closing report: the statistics block with the print flags,
// otherwise the closing line with a positive print level, never both.
TEST_F(Resident, StatisticsOrClosingLine) {
  struct {
    int prtfg, printlevel;
    bool stats, closing;
  } cases[] = {{1, 0, true, false}, {1, 1, true, false}, {0, 1, false, true}, {0, 0, false, false}};
  for (const auto &c : cases) {
    renew();
    ASSERT_EQ(load(bounded_lp()), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRTFG, c.prtfg), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, c.printlevel), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
    for (const char *line : {"\niters/fact          = ", "\npivrow (s/d)        = ",
                             "\nbinvi-f (avr)       = ", "\npnonz               = "})
      EXPECT_EQ(log_.find(line) != std::string::npos, c.stats) << line << c.prtfg;
    EXPECT_EQ(log_.find("\nFinished solving, status:2, Objval:1.5") != std::string::npos, c.closing)
        << c.prtfg << c.printlevel;
    EXPECT_EQ(log_.find("\nReopt exit status"), std::string::npos);
  }
}

// With timing on and the profile bit of the print flags, a solve shows the
// record's profile and the factorisation engine's after the install.
TEST_F(Resident, ProfilesAreShownAfterTheInstallWhenAskedFor) {
  ASSERT_EQ(load(bounded_lp()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 128 | 256), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRTFG, 0x1000), 0);
  ASSERT_EQ(ZQIprofNew(model_), 0);  // the optimize route's profiler tables
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const size_t at = log_.find("\n\nProfiler results covering region");
  ASSERT_NE(at, std::string::npos) << log_;
  EXPECT_NE(log_.find("\n\nProfiler results covering region", at + 1), std::string::npos);
  EXPECT_LT(at, log_.find("\niters/fact"));

  renew();
  ASSERT_EQ(load(bounded_lp()), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 128), 0);
  ASSERT_EQ(ZQIprofNew(model_), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  EXPECT_EQ(log_.find("Profiler results"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Polishing keeps the optimum and the model's own objective.

TEST_F(Resident, PolishingKeepsTheOptimum) {
  const Lp lp = bounded_lp();
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  ASSERT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double plain = pobj(model_);
  const std::vector<double> x0(model_->sol->x, model_->sol->x + lp.n());

  renew();
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_DYNOBJMODE, 1), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRTFG, 1), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(pobj(model_), plain, 1e-9 * (1 + std::fabs(plain)));
  EXPECT_NE(log_.find("\nStarting to polish optimal basis"), std::string::npos);
  EXPECT_NE(log_.find("\nRestored original model function"), std::string::npos);
  EXPECT_EQ(log_.find("Critical"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("Lost optimality"), std::string::npos) << log_;
  // Without integer columns the hook finds nothing fractional and the count
  // cannot improve.
  EXPECT_NE(log_.find("\nWarning: no fractional integer variables were found"), std::string::npos);
  EXPECT_NE(log_.find("\nWarning: no improvements in the fractional count, initial:0, final:0"),
            std::string::npos);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->objhook, nullptr);
  EXPECT_FALSE(g->state & (GLP_STATE_POLISH | GLP_STATE_OBJCUT));
  // The installed point is feasible for the model and reaches the optimum.
  std::vector<double> x(model_->sol->x, model_->sol->x + lp.n());
  auto act = activities(lp, x);
  EXPECT_LE(act[0], lp.b[0] + 1e-7);
  EXPECT_GE(act[1], lp.b[1] - 1e-7);
  EXPECT_NEAR(act[2], lp.b[2], 1e-7);
  double obj = 0;
  for (int j = 0; j < lp.n(); ++j) obj += lp.c[j] * x[j];
  EXPECT_NEAR(obj, plain, 1e-7);
}

// A forced pivot brings a nonbasic column into the basis of an optimal record
// and the basis stays a feasible one.
TEST_F(Resident, ForcedPivotKeepsTheBasisFeasible) {
  TARVO_READ_NETLIB(model_, "afiro", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  int j = -1;
  for (int k = 0; k < g->n && j < 0; ++k)
    if (g->cbas[k] == -1 && g->col[k].len > 1) j = k;
  ASSERT_GE(j, 0);
  ASSERT_EQ(zqi_spx_ppivotin(g, j), 0);
  EXPECT_GE(g->cbas[j], 0);
  EXPECT_EQ(g->xstat, XSTAT_CONT);
  EXPECT_LT(g->cbas[g->vleave], 0);
  for (int p = 0; p < g->m; ++p) ASSERT_EQ(g->cbas[g->rbas[p]], p);
  // The new basis factorises and its basic values lie within the bounds.
  ASSERT_EQ(spx_factor(g), 0);
  std::vector<double> full(g->n + g->m);
  int npinf = -1;
  zqi_calc_primal(g, full.data(), 0, &npinf);
  EXPECT_EQ(npinf, 0);
  const double *xb = g->xbar;
  for (int p = 0; p < g->m; ++p) {
    const int v = g->rbas[p];
    const double tol = 1e-7 * (1 + std::fabs(xb[p]));
    if (g->clb[v] > -g->inf) {
      EXPECT_GE(xb[p], g->clb[v] - tol) << v;
    }
    if (g->cub[v] < g->inf) {
      EXPECT_LE(xb[p], g->cub[v] + tol) << v;
    }
  }
  // Basic variables and out-of-range columns cannot be forced in.
  EXPECT_EQ(zqi_spx_ppivotin(g, j), ZQERR_BAD_COLUMN_BASIS_STATUS);
  EXPECT_EQ(zqi_spx_ppivotin(g, g->n + g->m), ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
}

// ---------------------------------------------------------------------------
// Sifting of a wide model.

// m rows "G" with positive entries and costs over n columns in [0, 10]: the
// near-zero start violates every row, so each row gets an artificial column.
Lp wide_lp(int m, int n) {
  Lp lp;
  unsigned s = 12345;
  auto rnd = [&s]() {
    s = s * 1103515245u + 12345u;
    return static_cast<double>((s >> 8) & 0xFFFF) / 65536.0;
  };
  lp.beg.push_back(0);
  for (int j = 0; j < n; ++j) {
    lp.c.push_back(1 + std::floor(9 * rnd()));
    int r0 = static_cast<int>(rnd() * m), r1 = (r0 + 1 + static_cast<int>(rnd() * (m - 1))) % m;
    for (int r : {std::min(r0, r1), std::max(r0, r1)}) {
      lp.rows.push_back(r);
      lp.vals.push_back(1 + std::floor(4 * rnd()));
    }
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    lp.lb.push_back(0);
    lp.ub.push_back(10);
  }
  for (int i = 0; i < m; ++i) lp.b.push_back(20 + std::floor(10 * rnd()));
  lp.types.assign(static_cast<size_t>(m), 'G');
  return lp;
}

TEST_F(Resident, SiftingReachesTheOptimumOfAWideModelAndRemovesItsArtificials) {
  const Lp lp = wide_lp(12, 6000);
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 11), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double sifted = pobj(model_);
  EXPECT_EQ(model_->nvars, lp.n());
  EXPECT_EQ(model_->nart, 0);
  EXPECT_EQ(model_->SplexPam_->lp_xmode & 0x10, 0);
  EXPECT_EQ(model_->sol->method, 12);
  EXPECT_NE(log_.find("\nAdded 12 artificial cols"), std::string::npos);
  EXPECT_NE(log_.find("\nSPRINT:Start of pass 1"), std::string::npos);
  ASSERT_NE(model_->glp_, nullptr);
  EXPECT_EQ(model_->glp_->n, lp.n());

  ZQmodel *ref = second();
  std::vector<int> len;
  for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
  ASSERT_EQ(ZQloadLPData(ref, lp.m(), lp.n(), 1, 0, lp.c.data(), lp.b.data(), lp.types.data(),
                         lp.beg[lp.n()], lp.beg.data(), len.data(), lp.vals.data(), lp.rows.data(),
                         lp.lb.data(), lp.ub.data()),
            0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  EXPECT_EQ(status(ref), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(sifted, pobj(ref), 1e-7 * (1 + std::fabs(pobj(ref))));
}

TEST_F(Resident, SiftingBitSetByTheHostStaysAndAnExitWithoutPassesStillRemovesArtificials) {
  const Lp lp = wide_lp(6, 400);
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x10), 0);
  model_->SplexPam_->lp_sprint_maxpass = 0;
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  EXPECT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(model_->nvars, lp.n());
  EXPECT_EQ(model_->nart, 0);
  EXPECT_EQ(model_->SplexPam_->lp_xmode & 0x10, 0x10);
}

// ---------------------------------------------------------------------------
// Recovery from a simplex return code.

TEST_F(Resident, RecoveryByReturnCode) {
  ASSERT_EQ(load(bounded_lp()), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  const double obj = pobj(model_);
  struct {
    int code, error;
  } cases[] = {{0, 0}, {1, 0}, {2, ZQERR_OUT_OF_MEMORY}, {9, ZQERR_USER_INTERRUPT}};
  for (const auto &c : cases) {
    glp *g = model_->glp_;
    int err = -1;
    EXPECT_EQ(zqi_spx_ret2err_recover(g, c.code, lt_get_realtime(), &err), g) << c.code;
    EXPECT_EQ(err, c.error) << c.code;
  }
  // Numerical trouble: a new record is built from the model and solved with
  // the same method, which the record then leaves toggled.
  model_->glp_->dualmode = 0;
  int err = -1;
  glp *fresh = zqi_spx_ret2err_recover(model_->glp_, 3, lt_get_realtime(), &err);
  EXPECT_EQ(err, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(model_->glp_, fresh);
  EXPECT_EQ(fresh->xstat, XSTAT_OPT);
  EXPECT_EQ(fresh->dualmode, 1);
  EXPECT_NEAR(fresh->objval, obj, 1e-9);
}

}  // namespace
}  // namespace spx_test
