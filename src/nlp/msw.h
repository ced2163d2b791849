// The multistart search for nonlinear models: the run record MSW_env with
// its point sets, and the phases that work on it. A run samples a bounded
// box around the model's bounds, completes a reference set by farthest-point
// sampling, breeds trial populations from pairs of reference points, scores
// them by penalty and merit, spends local NLP solves on the points the
// filters pass (serially or on per-thread worker copies) and keeps the
// distinct local optima in the model's multistart pool (a KKT pool of kind
// 6); the best one is installed as the model's solution.
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "model/model.h"
#include "model/results.h"

struct RG;

// Bits of ZQ_IPARAM_NLP_MSW_PREPMODE.
enum : int {
  MSW_PREP_TRUNCATE_FREE = ZQ_MSW_MODE_TRUNCATE_FREE,      // truncate free variables too
  MSW_PREP_SCALE_REFSET = ZQ_MSW_MODE_SCALE_REFSET,        // shrink reference points
  MSW_PREP_BEST_LOCAL_BND = ZQ_MSW_MODE_BEST_LOCAL_BND,    // MIP presolver's best bounds
  MSW_PREP_BEST_GLOBAL_BND = ZQ_MSW_MODE_BEST_GLOBAL_BND,  // global bound reduction
  MSW_PREP_PRECOLLECT = ZQ_MSW_MODE_PRECOLLECT,            // collect points before threads
  MSW_PREP_POWER_SOLVE = ZQ_MSW_MODE_POWER_SOLVE,          // retry failed local searches
};
// Bits of ZQ_IPARAM_NLP_MSW_FILTMODE.
enum : int {
  MSW_FILT_NEAR_SOLUTION = 1,  // skip points inside a pooled solution's basin
  MSW_FILT_NEAR_MERIT = 2,     // skip points whose merit repeats an earlier start's
  MSW_FILT_NEAR_START = 4,     // skip points close to an earlier start point
  MSW_FILT_MERIT_THRES = 8,    // dynamic merit threshold
};

constexpr double MSW_INF = 1e30;                    // infinite bound or value
constexpr double MSW_CENTRE_SHIFT = 1.23456789e-7;  // keeps the centre off round values
constexpr double MSW_FREE_VALUE = 0.0012345678912;  // free column value off the cube
constexpr int MSW_DEFAULT_PREPMODE = 272;
constexpr int MSW_DEFAULT_FILTMODE = 5;
constexpr int MSW_DEFAULT_RMAPMODE = 1;
constexpr int MSW_DEFAULT_MAXNOIMP = 10;
constexpr int MSW_MAXREJECTS = 25;
constexpr int MSW_LOC_NEWSOL = 6;       // progress location: a new multistart solution
constexpr int MSW_LOC_MULTISTART = 13;  // progress location: multistart
// Internal code of threaded generation that made too few offspring: it ends
// the search quietly, unlike a stop asked by the host (2023).
constexpr int MSW_TOO_FEW_OFFSPRING = -2;

struct MSW_point {
  int sidx = -2147483647;   // position at insertion
  int id = -2147483647;     // id given at insertion
  double pox = MSW_INF;     // penalty function P(x)
  double merit = MSW_INF;   // merit function M(x)
  double objval = MSW_INF;  // objective F(x)
  double pinf = MSW_INF;    // largest row violation I(x)
  std::vector<double> x;    // [n] coordinates
  int ptid = -2147483647;   // thread that produced the point
};

enum class MswOrder { none, pox, order };

struct MSW_pop {
  int count = 0;
  int capacity = 0;
  std::vector<MSW_point> points;          // [capacity]
  std::vector<std::vector<double>> work;  // [nthreads] rows of 5n + m doubles
  MswOrder order = MswOrder::none;        // comparator the points are sorted by
};

struct boxstat {
  std::vector<double> lo, hi;  // [n] per-dimension minimum and maximum
  double gmin = MSW_INF;       // minimum over all coordinates
  double gmax = -MSW_INF;      // maximum over all coordinates
  double mean_pox = 0;         // mean P(x) after the last evaluation
  double max_pinf = 0;         // largest I(x) after the last evaluation
};

struct MSW_refset {
  int count = 0;
  int capacity = 0;
  boxstat stats;
  std::vector<MSW_point> points;  // [capacity]
};

struct MSW_xostore {
  int count = 0;
  int capacity = 0;
  boxstat stats;
  std::vector<MSW_point> points;  // only x is used
};

struct MSW_best {
  int sidx = -1;              // id of the best trial point
  int nevals = 0;             // point evaluations of the run
  double pox = MSW_INF;       // best P(x)
  double pox_prev = MSW_INF;  // best P(x) before the last improvement
  std::vector<double> x;      // [n]
  double pinf = 0;            // I(x) of the best point
};

struct MSW_tshared {
  int stop = 0;     // 0 run, 2023 interrupted, anything else stop
  int log_tag = 0;  // log thread tag
  int display = 0;  // 1 when the model has no integer variables
};

struct MSW_tcb {
  int thread = 0;        // thread number
  int status = 0;        // result of installing the callback, later 2023
  int model_status = 0;  // model status when the callback was installed
  MSW_tshared *shared = nullptr;
  void *host_mip = nullptr, *host_mip_data = nullptr;            // thread 0 only
  void *host_progress = nullptr, *host_progress_data = nullptr;  // thread 0 only
  bool interrupted_logged = false;
};

// The figures a model's last progress report left for the run's line: its
// own solve's iterations and objective (read and written under the
// progress lock only).
struct MSW_progress_slot {
  double iters = 0;
  double obj = 0;
  bool has_obj = false;
};

struct MSW_env {
  std::vector<MSW_tcb> tcb;  // [nthreads] with two or more threads
  MSW_tshared shared;
  MSW_pop pop;    // trial population
  MSW_pop xopop;  // local-search population (start points)
  MSW_refset refset;
  MSW_best best;
  std::vector<double> twork, ttotal;  // [nthreads + 1] seconds per thread
  std::vector<int> toffspring;        // [nthreads + 1]
  MSW_xostore xostore;
  int nbase = 0;
  std::vector<double> base[3];  // [n] base points of the reference set
  int refsize = 0, popsize = 0;
  int xopop_capacity = 0;  // local-search limit as read at creation
  int ninfeas = 0, nlocinf = 0, nnumerr = 0, nsolverr = 0, nunexp = 0, nunbnd = 0;
  int numerr = 0;    // failed trial-point evaluations
  int nlocal = 0;    // local searches started
  int noimprov = 0;  // populations without a new solution
  int nopt = 0, nfeas = 0;
  int cutoff_hit = 0;
  KKT *pool = nullptr;
  std::vector<int> index;                   // 0..n-1
  std::vector<int> row_freecol, row_order;  // [m + 1] free-order pairs
  std::vector<int> col_freerow;             // [n + 1] free status
  int npops = 0;
  int nfreeorder = 0;  // free-order length
  int objsense = 1;
  int nrows = 0, ncols = 0;
  int nnlpvars = 1;
  int nqc_nnz = 0, nnlpobj_nnz = 0, nnlp_nnz = 0;
  int nint = 0;
  int nfree = 0, nfree_sb = 0, nfixed = 0;
  int maxlocal = 0;
  int root_limit = 0, tree_limit = 0;
  int prepmode = 0, filtmode = 0;
  int poolsize = 0;
  int ntrials = 0;
  int maxpop = 0, maxnoimp = 0;
  double maxfevals = 0;
  int rejects = 0;
  int bounds_changed = 0;
  int xo_used = 0;
  ZQmodel *model = nullptr;
  RG *rg = nullptr;
  std::vector<RG *> rgs;  // [nthreads]
  double penalty_w = 0;
  double itrlim = -1, timlim = -1;
  lt_time tstart{};
  int msw_norm = 2;
  char msg[2052] = {};
  double bndlim = 0;
  double merit_thres = MSW_INF;
  double cutoff = 0;
  int usecutoff = 0;
  double poxdist_thres = 0, xnulrad_factor = 0, xkktrad_factor = 0, eucdist_thres = 0;
  int maxrejects = MSW_MAXREJECTS;
  double overlap_ratio = 0;
  int rmapmode = 1;
  double feastol = 1e-6;
  int seed = 1019;
  int nthreads = 1;
  int crash_set = -1, crash_init = 0;
  int autoderiv_set = -1, autoderiv_init = 0;
  std::vector<ZQmodel *> workers;           // [nthreads], entry 0 the model
  std::vector<std::vector<double>> offbuf;  // [3 * nthreads] offspring rows
  std::vector<double> lb, ub;               // working bounds
  std::vector<double> mlb, mub;             // model bounds at the start
  std::vector<double> centre;
  int log_lines = 0;  // progress lines written by the run
  std::vector<MSW_progress_slot> progress;  // [nworkers + 1], slot 0 the root model
};

// Stop codes shared by the threads of a parallel loop.
inline int msw_read_flag(const int *flag) {
  int v;
#pragma omp atomic read
  v = *flag;
  return v;
}
inline void msw_set_flag(int *flag, int value) {
#pragma omp atomic write
  *flag = value;
}

// Settings and workers.
MSW_env *MSW_create_env(ZQmodel *model, KKT *pool, int *error);
void MSW_delete_env(MSW_env *env);
int MSW_create_workers0(MSW_env *env, ZQmodel *model);
int MSW_create_workers1(MSW_env *env, ZQmodel *model);
int MSW_set_worker_limits(ZQmodel *model, ZQmodel *worker);
int create_ref_space(MSW_refset *ref, int size, int n);
int create_pop_space(MSW_env *env, MSW_pop *pop, int capacity, int m, int n);
int MSW_thread_cbfun(ZQmodel *model, int location, void *thread_record);
int MSW_loadInitialPoint(MSW_env *env, ZQmodel *model, const double *x, int log, int tid,
                         MSW_pop *pop);
void MSW_saveInitialPoint(MSW_xostore *store, const double *x, int n);
int MSW_worker_logfun(ZQmodel *worker, const char *text, void *user_data);
void MSW_get_set_stats(const std::vector<MSW_point> &points, int k, int n, boxstat *stats);
int msw_print_level(const ZQmodel *model);
// The model the multistart log of a worker goes to (its parent or itself).
ZQmodel *msw_root(ZQmodel *model);

// Bound preprocessing.
int MSW_get_bounds(MSW_env *env);
void MSW_get_bnd_stats(const MSW_env *env, const double *olo, const double *oup, const double *nlo,
                       const double *nup, int *tightened, int *loosened);
int build_free_order(ZQmodel *model, const double *lower, const double *upper, int *row_order,
                     int *row_freecol, int *col_freerow, int *length);
void MSW_dbg_bnd(MSW_env *env, const char *label, double v, double lower, double upper, int j,
                 int point);

// Reference set and scaling maps.
double msw_scale(const MSW_env *env, int j);
void init_rset_seed2(MSW_env *env, const double *seed, int n, double bound);
int MSW_init_ref_set(MSW_env *env);
int MSW_map_ref2cube(MSW_env *env, std::vector<MSW_point> &points, int count, boxstat *stats);
int MSW_map_cube2ref(MSW_env *env, std::vector<MSW_point> &points, int count, boxstat *stats);
int MSW_scale_points(MSW_env *env, std::vector<MSW_point> &points, int count, boxstat *stats, int n,
                     double factor);
int MSW_updt_refr_set(MSW_env *env);

// Trial-point generation.
int MSW_gen_pop(MSW_env *env, int *count);
int MSW_mate_ref_sol2_buf(MSW_env *env, MSW_pop *pop, std::vector<double> *out, const double *x1,
                          const double *x2, int t);
void MSW_calc_minratio2(const MSW_env *env, const double *x1, const double *x2, double *d,
                        double *a1, double *a2, double *a3, double *m1, double *m2, double *m3);

// Trial-point evaluation and filters.
int MSW_eval_sol(MSW_env *env, double *x, const double *rowweight, double *P, double *M, double *F,
                 double *I);
int MSW_eval_point(MSW_env *env, std::vector<MSW_point> &points, int k, const double *rowweight);
int MSW_eval_pop(MSW_env *env, MSW_pop *pop, const double *rowweight, int *numerr);
int MSW_get_merit_pass(MSW_env *env, int k, int mode);
int MSW_get_dist_pass(MSW_env *env, int k, int mode);
void msw_workload_report(MSW_env *env, const char *process, const std::vector<double> &times);

// Local searches and the best-solution set.
int MSW_updt_best_sol(MSW_env *env);
int MSW_opt_pop(MSW_env *env, KKT *pool);
int MSW_opt_local(MSW_env *env, ZQmodel *model, KKT *pool, MSW_pop *xopop);
int check_model_solution(MSW_env *env, ZQmodel *model, int code);

// Reports.
int MSW_disp_best_sol(MSW_env *env, int force);
int MSW_prnt_opt_sol(MSW_env *env, const char *path);
void msw_print_summary(MSW_env *env);

// Driver and progress lines.
int conopt_mswopt(ZQmodel *model);
int MSW_loop_phase2(MSW_env *env, KKT *pool, int *error);
int MSW_cberror(int poll);
int MSW_getNumStarts(const KKT *pool);
double MSW_getBestObj(const KKT *pool, int sense);
void zqi_log_multis_progress_mt(ZQmodel *model, int forced);
void zqi_log_multis_progress_mtx(ZQmodel *model, int forced);
