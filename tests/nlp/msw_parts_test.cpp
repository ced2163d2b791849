// The multistart search piece by piece on its run record: settings from
// the model's size and parameters, the sampling box of bound
// preprocessing, the cube maps, the merit and distance filters, the codes
// that end trial-point generation, the time budget of a local search, the
// reports without a caller in the run, the plain-copy worker builder, and
// the per-worker postsolve into a named solution record.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/results.h"
#include "nlp/msw.h"
#include "nlp_fixture.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

using namespace nlp_test;

namespace {

// A run record on a model, freed with the model's multistart pool.
struct MswRun {
  ZQmodel *m;
  KKT *pool = nullptr;
  MSW_env *e = nullptr;
  int err = 0;
  explicit MswRun(ZQmodel *model) : m(model) {
    pool = KKT_create_pool(m, 6, &err);
    m->kkt_multistart = pool;
    e = MSW_create_env(m, pool, &err);
  }
  ~MswRun() {
    MSW_delete_env(e);
    delete e;
    KKT_delete(pool, -1);
    m->kkt_multistart = nullptr;
  }
};

double sum_sq(int, const double *x) { return x[0] * x[0] + x[1] * x[1]; }

NlpFixture box2() { return NlpFixture(2, {}, {}, {-3, -2}, {3, 2}, ZQ_MIN, sum_sq); }

// Linear rows given by (row, column, coefficient) triples, every row 'L'.
struct LinearModel {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  LinearModel(int m, int n, const std::vector<std::vector<std::pair<int, double>>> &cols,
              std::vector<double> lb, std::vector<double> ub, std::vector<double> cost = {},
              std::vector<double> rhs = {}) {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    model = ZQcreateModel(env, &err);
    std::vector<int> beg{0}, len, rows;
    std::vector<double> coef;
    if (cost.empty()) cost.assign(n, 1.0);
    if (rhs.empty()) rhs.assign(m, 10.0);
    for (const auto &c : cols) {
      for (const auto &[r, a] : c) rows.push_back(r), coef.push_back(a);
      len.push_back(static_cast<int>(c.size()));
      beg.push_back(static_cast<int>(rows.size()));
    }
    std::string types(m, 'L');
    EXPECT_EQ(0, ZQloadLPData(model, m, n, ZQ_MIN, 0.0, cost.data(), rhs.data(), types.data(),
                              static_cast<int>(rows.size()), beg.data(), len.data(), coef.data(),
                              rows.data(), lb.data(), ub.data()));
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  }
  ~LinearModel() {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
};

TEST(MultistartParts, NullModelsAreRefused) {
  int err = 0;
  EXPECT_EQ(nullptr, MSW_create_env(nullptr, nullptr, &err));
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, err);
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, conopt_mswopt(nullptr));
  MSW_delete_env(nullptr);
}

TEST(MultistartParts, SettingsFollowTheModelSizeAndParameters) {
  struct Case {
    int n;
    int popsize, refsize, maxpop, poolsize;
  } cases[] = {{30, 3120, 40, 100, 16635}, {600, 180, 10, 10, 1920}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    NlpFixture f(c.n, {}, {}, std::vector<double>(c.n, -1), std::vector<double>(c.n, 1), ZQ_MIN,
                 [](int, const double *x) { return x[0]; });
    MswRun r(f.model);
    ASSERT_EQ(0, r.err);
    EXPECT_EQ(c.popsize, r.e->popsize);
    EXPECT_EQ(c.refsize, r.e->refsize);
    EXPECT_EQ(c.maxpop, r.e->maxpop);
    EXPECT_EQ(static_cast<double>(c.popsize) * c.maxpop, r.e->maxfevals);
    EXPECT_EQ(c.poolsize, r.e->poolsize);
    EXPECT_EQ(272, r.e->prepmode);
    EXPECT_EQ(5, r.e->filtmode);
    EXPECT_EQ(1, r.e->rmapmode);
    EXPECT_EQ(10, r.e->maxnoimp);
    EXPECT_EQ(r.pool->msw->run, r.e);
  }
}

TEST(MultistartParts, ThreadCountsAndWorkersFollowTheParameters) {
  NlpFixture f = box2();
  ZQsetModelIntParameter(f.model, ZQ_IPARAM_NUM_THREADS, 4);
  {
    MswRun r(f.model);
    ASSERT_EQ(0, r.err);
    EXPECT_EQ(4, r.e->nthreads);
    EXPECT_EQ(3, f.model->nworkers);
    for (int i = 1; i < 4; ++i) {
      EXPECT_EQ(f.model, r.e->workers[i]->parent);
      EXPECT_EQ(1, r.e->workers[i]->SplexPam_->inMultistart);
      EXPECT_EQ(ZQ_NMETHOD_FREE, r.e->workers[i]->NLPPam_->nlp_solver);
    }
  }
  EXPECT_EQ(0, f.model->nworkers);
  EXPECT_EQ(nullptr, f.model->cb_progress);
  // Integer variables keep the search serial.
  ZQloadVarType(f.model, "IC");
  MswRun r(f.model);
  EXPECT_EQ(1, r.e->nthreads);
}

TEST(MultistartParts, BoundPreprocessingBuildsTheSamplingBox) {
  // x0 in [-inf, 5], x1 in [2, inf] share row 0; x2 is free and alone in
  // row 7; x3 is free in rows 1 and 2.
  LinearModel lm(8, 4, {{{0, 1.0}}, {{0, 1.0}}, {{7, 2.0}}, {{1, 1.0}, {2, 1.0}}},
                 {-kInf, 2, -kInf, -kInf}, {5, kInf, kInf, kInf});
  ZQsetModelIntParameter(lm.model, ZQ_IPARAM_NLP_MSW_PREPMODE, 0);
  MswRun r(lm.model);
  ASSERT_EQ(0, r.err);
  ASSERT_EQ(0, MSW_get_bounds(r.e));
  const double c = 1.23456789e-7;
  EXPECT_EQ(-kInf, r.e->lb[0]);
  EXPECT_EQ(5, r.e->ub[0]);
  EXPECT_DOUBLE_EQ(c, r.e->centre[0]);
  EXPECT_DOUBLE_EQ(4 + c, r.e->centre[1]);
  EXPECT_EQ(7, r.e->col_freerow[2]);
  EXPECT_EQ(INT_MAX, r.e->col_freerow[3]);
  EXPECT_EQ(2, r.e->nfree);
  EXPECT_EQ(1, r.e->nfree_sb);
  // Row 7 is paired with its free column.
  bool paired = false;
  for (int i = 0; i < 8; ++i) paired |= r.e->row_order[i] == 7 && r.e->row_freecol[i] == 2;
  EXPECT_TRUE(paired);
  // The model's bounds are untouched without the truncation bit.
  EXPECT_EQ(-kInf, lm.model->lb[0]);
}

// The sampling box must not depend on the log: a bound beyond the limit
// raises the limit at print level 0 as at print level 1.
TEST(MultistartParts, TheBoundLimitIsRaisedAtEveryPrintLevel) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    LinearModel lm(1, 1, {{{0, 1.0}}}, {3e12}, {kInf});
    ZQsetModelIntParameter(lm.model, ZQ_IPARAM_NLP_PRINTLEVEL, level);
    ZQsetModelDouParameter(lm.model, ZQ_DPARAM_GOP_BNDLIM, 1e10);
    ZQsetModelIntParameter(lm.model, ZQ_IPARAM_NLP_MSW_PREPMODE, 0);
    MswRun r(lm.model);
    ASSERT_EQ(0, MSW_get_bounds(r.e));
    EXPECT_DOUBLE_EQ(2e14, r.e->bndlim);
    EXPECT_EQ(3e12, r.e->lb[0]);
  }
}

// x2 is free in two rows, so evaluation does not move it.
TEST(MultistartParts, CubeMapsSendFreeColumnsToZeroAndBack) {
  LinearModel lm(4, 4, {{{0, 1.0}}, {{0, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{3, 1.0}}},
                 {-1, 2, -kInf, 0}, {5, 4, kInf, 1});
  ZQsetModelIntParameter(lm.model, ZQ_IPARAM_NLP_MSW_PREPMODE, 0);
  MswRun r(lm.model);
  ASSERT_EQ(0, MSW_get_bounds(r.e));
  std::vector<MSW_point> pts(2);
  pts[0].x = {1, 3, 7, 0.25};
  pts[1].x = {-1, 2, -4, 0.75};
  boxstat s;
  s.lo.resize(4);
  s.hi.resize(4);
  MSW_map_ref2cube(r.e, pts, 2, &s);
  EXPECT_EQ(0.0, pts[0].x[2]);
  EXPECT_EQ(0.0, pts[1].x[2]);
  EXPECT_DOUBLE_EQ(1.0, pts[0].x[0]);  // per-dimension range [-1, 1]
  EXPECT_DOUBLE_EQ(0.0, pts[1].x[0]);
  MSW_map_cube2ref(r.e, pts, 2, &s);
  EXPECT_EQ(0.0012345678912, pts[0].x[2]);
  EXPECT_EQ(0.0012345678912, pts[1].x[2]);
  EXPECT_DOUBLE_EQ(1.0, pts[0].x[0]);
  EXPECT_DOUBLE_EQ(0.25, pts[0].x[3]);
}

TEST(MultistartParts, MeritThresholdRelaxesAfterTooManyRejections) {
  struct Case {
    double start, after;
  } cases[] = {{-10, -7.8}, {0, 0.2}};
  for (const Case &c : cases) {
    NlpFixture f = box2();
    MswRun r(f.model);
    MSW_point &p = r.e->pop.points[0];
    p.pox = 0;
    p.merit = 5;
    p.pinf = 1;  // infeasible: the improving-point rule does not apply
    r.e->pop.count = 1;
    r.e->merit_thres = c.start;
    for (int k = 0; k < 24; ++k) EXPECT_EQ(0, MSW_get_merit_pass(r.e, 0, MSW_FILT_MERIT_THRES));
    EXPECT_EQ(c.start, r.e->merit_thres);
    EXPECT_EQ(0, MSW_get_merit_pass(r.e, 0, MSW_FILT_MERIT_THRES));
    EXPECT_DOUBLE_EQ(c.after, r.e->merit_thres);
    EXPECT_EQ(0, r.e->rejects);
    // A merit below the threshold passes and becomes the threshold.
    p.merit = c.after - 1;
    EXPECT_EQ(1, MSW_get_merit_pass(r.e, 0, MSW_FILT_MERIT_THRES));
    EXPECT_EQ(c.after - 1, r.e->merit_thres);
    // An unusable point is excluded by the error filter.
    p.pox = 1e30;
    EXPECT_EQ(-1, MSW_get_merit_pass(r.e, 0, MSW_FILT_MERIT_THRES));
  }
}

// A pooled solution with radius 0 excludes trial points within 1 x the
// radius factor (0.85).
TEST(MultistartParts, DistanceFilterTakesRadiusZeroAsOne) {
  NlpFixture f = box2();
  MswRun r(f.model);
  int err = 0;
  ZQsol *b = KKT_reserve_lp_slot(r.pool, 0, 2, 0, &err);
  ASSERT_NE(nullptr, b);
  b->x[0] = b->x[1] = 0;
  r.pool->count = 1;
  r.pool->msw->radius[0] = 0;
  r.e->pop.count = 1;
  struct Case {
    double x;
    int pass;
  } cases[] = {{0.8, 0}, {0.85, 0}, {0.9, 1}};
  for (const Case &c : cases) {
    r.e->pop.points[0].x = {c.x, 0};
    EXPECT_EQ(c.pass, MSW_get_dist_pass(r.e, 0, MSW_FILT_NEAR_SOLUTION)) << c.x;
    EXPECT_EQ(1, MSW_get_dist_pass(r.e, 0, 0)) << c.x;
  }
}

int stop_now(ZQmodel *, int, void *) { return -1; }

// Fills the reference set with the given points and empties the population.
void set_reference(MSW_env *e, const std::vector<std::vector<double>> &pts) {
  e->refset.count = static_cast<int>(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) e->refset.points[i].x = pts[i];
  e->pop.count = 0;
}

// Too few offspring end the search quietly through a code of their own; a
// stop asked by the host during threaded generation is a stop (2023).
TEST(MultistartParts, GenerationEndsWithItsOwnCodes) {
  NlpFixture f = box2();
  ZQsetModelIntParameter(f.model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, 2);
  ZQsetModelDouParameter(f.model, ZQ_DPARAM_CALLBACKFREQ, 0.0);
  MswRun r(f.model);
  ASSERT_EQ(0, r.err);
  ASSERT_EQ(0, MSW_get_bounds(r.e));
  int count = 0;
  set_reference(r.e, {{0.5, 0.5}});
  EXPECT_EQ(MSW_TOO_FEW_OFFSPRING, MSW_gen_pop(r.e, &count));
  EXPECT_EQ(1, count);
  set_reference(r.e, {{-1, -1}, {1, 1}, {2, -1}});
  EXPECT_EQ(0, MSW_gen_pop(r.e, &count));
  EXPECT_GT(count, 6);
  for (int k = 0; k < count; ++k)
    for (int j = 0; j < 2; ++j) {
      EXPECT_GE(r.e->pop.points[k].x[j], r.e->lb[j]);
      EXPECT_LE(r.e->pop.points[k].x[j], r.e->ub[j]);
    }
  EXPECT_EQ(ZQERR_INTERNAL_ERROR, MSW_gen_pop(r.e, &count));  // population not empty
  r.e->tcb[0].host_progress = reinterpret_cast<void *>(&stop_now);
  set_reference(r.e, {{-1, -1}, {1, 1}, {2, -1}});
  EXPECT_EQ(ZQERR_USER_INTERRUPT, MSW_gen_pop(r.e, &count));
  // The serial form gives the single reference copy back with 0.
  NlpFixture g = box2();
  MswRun s(g.model);
  ASSERT_EQ(0, MSW_get_bounds(s.e));
  set_reference(s.e, {{0.5, 0.5}});
  EXPECT_EQ(0, MSW_gen_pop(s.e, &count));
  EXPECT_EQ(1, count);
}

// A used-up time budget is a time limit, not an iteration limit.
TEST(MultistartParts, AUsedUpTimeBudgetEndsALocalSearchWithTheTimeLimit) {
  NlpFixture f = box2();
  MswRun r(f.model);
  r.e->timlim = 0;
  double itr = 0;
  ZQgetModelDouParameter(f.model, ZQ_DPARAM_NLP_ITRLMT, &itr);
  EXPECT_EQ(ZQERR_TIME_LIMIT, MSW_opt_local(r.e, f.model, r.pool, &r.e->xopop));
  double after = 0;
  ZQgetModelDouParameter(f.model, ZQ_DPARAM_NLP_ITRLMT, &after);
  EXPECT_EQ(itr, after);
  // The classification ends the run with that code.
  EXPECT_EQ(ZQERR_TIME_LIMIT, check_model_solution(r.e, f.model, ZQERR_TIME_LIMIT));
  r.e->timlim = -1;
  r.e->itrlim = 0;
  EXPECT_EQ(ZQERR_ITER_LIMIT, MSW_opt_local(r.e, f.model, r.pool, &r.e->xopop));
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MultistartParts, ResultsReportOfTheBestTrialPoint) {
  NlpFixture f(2, {'L'}, {1}, {-3, -2}, {3, 2}, ZQ_MIN,
               [](int r, const double *x) { return r == -1 ? x[0] : x[0] * x[0] + x[1] * x[1]; });
  MswRun r(f.model);
  ASSERT_EQ(0, r.err);
  r.e->best.x = {0.5, 0.5};
  r.e->best.pox = 0.5;
  const std::string path = ::testing::TempDir() + "msw_report.txt";
  ASSERT_EQ(0, MSW_prnt_opt_sol(r.e, path.c_str()));
  const std::string text = read_file(path);
  EXPECT_EQ(1, count_of(text, "Summary of Optimization Results"));
  EXPECT_EQ(1, count_of(text, "Variable 1"));
  EXPECT_EQ(1, count_of(text, "Constraint 0"));
  EXPECT_EQ(1, count_of(text, "All stated constraints are met within tolerance"));
  r.e->best.x = {1.0, 1.0};  // violates the row by 1
  ASSERT_EQ(0, MSW_prnt_opt_sol(r.e, path.c_str()));
  EXPECT_EQ(1, count_of(read_file(path), "Infeasible solution: maximal constraint violation"));
  std::remove(path.c_str());
  EXPECT_EQ(ZQERR_CANNOT_OPEN_FILE, MSW_prnt_opt_sol(r.e, "/nonexistent-dir/x/report.txt"));
}

TEST(MultistartParts, PlainCopyWorkersAndTheWorkerLog) {
  NlpFixture f = box2();
  std::string log;
  ZQsetModelLogfunc(f.model, collect_line, &log);
  ZQsetModelIntParameter(f.model, ZQ_IPARAM_NLP_PRINTLEVEL, 2);
  MSW_env e;
  e.model = f.model;
  e.ncols = 2;
  e.nthreads = 3;
  ASSERT_EQ(0, MSW_create_workers1(&e, f.model));
  ASSERT_EQ(3u, e.workers.size());
  EXPECT_EQ(2, f.model->nworkers);
  EXPECT_EQ(2, e.shared.log_tag);
  EXPECT_EQ(f.model, e.workers[2]->parent);
  EXPECT_EQ(2, f.model->NLPPam_->nlp_printlevel);  // restored after the copies
  EXPECT_EQ(0, e.workers[1]->NLPPam_->nlp_printlevel);
  MSW_worker_logfun(e.workers[1], "worker line", nullptr);
  EXPECT_EQ(1, count_of(log, "worker line"));
  MSW_delete_env(&e);
  EXPECT_EQ(0, f.model->nworkers);
  EXPECT_EQ(nullptr, f.model->workers);
}

// max x0 + 2 x1 + x2 + x3 over <= rows; the fixed x3 is presolved away.
TEST(MultistartParts, WorkerPostsolveIntoANamedRecordEqualsTheSerialOne) {
  LinearModel lm(4, 4,
                 {{{0, 1.0}, {1, 1.0}, {3, 2.0}},
                  {{0, 1.0}, {1, 2.0}, {2, 1.0}},
                  {{0, 1.0}, {2, 1.0}, {3, 1.0}},
                  {{1, 1.0}, {2, 1.0}}},
                 {0, 0, 0, 1}, {10, 10, 10, 1}, {-1, -2, -1, -1}, {4, 5, 3, 6});
  ZQmodel *m = lm.model;
  ASSERT_EQ(0, ZQallocateSolution(m));
  cont_poststack ps{};
  ZQmodel *child = nullptr;
  int status = 0;
  ASSERT_EQ(0, gen_pre(m, &child, &ps, 254, 1000, 0, -1, &status, 2, 1, 1, 0, 1));
  ASSERT_NE(nullptr, child);
  int st = 0;
  ASSERT_EQ(0, ZQoptimize(child, ZQ_METHOD_FREE, &st));
  int err = 0;
  ZQmodel *holder = ZQcopyModel(m, &err);
  ASSERT_EQ(0, ZQallocateSolution(holder));
  m->sol->pobj = 12345;
  m->err_optim = 777;
  child->msw_worker = 1;  // a worker's reduced model
  ASSERT_EQ(0, genpre_postsolv_prob_par(child, m, holder->sol, &ps, 0));
  EXPECT_EQ(12345, m->sol->pobj);
  EXPECT_EQ(777, m->err_optim);
  child->msw_worker = 0;
  ASSERT_EQ(0, genpre_postsolv_prob(child, m, &ps, 0));
  const ZQsol *a = holder->sol, *b = m->sol;
  EXPECT_EQ(b->model_status, a->model_status);
  EXPECT_EQ(b->primal_status, a->primal_status);
  EXPECT_DOUBLE_EQ(b->pobj, a->pobj);
  for (int j = 0; j < 4; ++j) {
    EXPECT_DOUBLE_EQ(b->x[j], a->x[j]) << j;
    EXPECT_DOUBLE_EQ(b->dj[j], a->dj[j]) << j;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(b->slack[i], a->slack[i]) << i;
    EXPECT_DOUBLE_EQ(b->y[i], a->y[i]) << i;
  }
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, genpre_postsolv_prob_par(nullptr, m, holder->sol, &ps, 0));
  ZQdeleteModel(&holder);
  ZQdeleteModel(&child);
  cont_poststack_free(&ps);
}

}  // namespace

namespace {

TEST(MultistartParts, ProgressLinesAndPoolQueries) {
  EXPECT_EQ(0, MSW_getNumStarts(nullptr));
  EXPECT_EQ(-1e30, MSW_getBestObj(nullptr, -1));
  EXPECT_EQ(1e30, MSW_getBestObj(nullptr, 1));
  NlpFixture f = box2();
  std::string log;
  ZQsetModelLogfunc(f.model, collect_line, &log);
  MswRun r(f.model);
  r.e->nlocal = 3;
  EXPECT_EQ(3, MSW_getNumStarts(r.pool));
  EXPECT_EQ(1e30, MSW_getBestObj(r.pool, 1));
  int err = 0;
  ZQsol *b = KKT_reserve_lp_slot(r.pool, 0, 2, 0, &err);
  ASSERT_NE(nullptr, b);
  b->pobj = -2.5;
  r.pool->count = 1;
  r.pool->msw->best = 0;
  EXPECT_EQ(-2.5, MSW_getBestObj(r.pool, 1));
  zqi_log_multis_progress_mt(f.model, 1);
  EXPECT_EQ(0, count_of(log, "thread:")) << "print level 0";
  ZQsetModelIntParameter(f.model, ZQ_IPARAM_NLP_PRINTLEVEL, 1);
  zqi_log_multis_progress_mt(f.model, 1);
  EXPECT_EQ(1, count_of(log, "#pass:  3, #sol:  1")) << log;
  EXPECT_EQ(1, r.e->log_lines);
  // The tabular form repeats its header every 26 lines.
  r.e->log_lines = 26;
  zqi_log_multis_progress_mtx(f.model, 1);
  zqi_log_multis_progress_mtx(f.model, 1);
  EXPECT_EQ(1, count_of(log, "Dinf(rgmax)")) << log;
  EXPECT_EQ(29, r.e->log_lines);
}

}  // namespace
