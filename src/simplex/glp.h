// The simplex work record `glp` and the shared services built on it: the
// record's life cycle, its computational form of the matrix, scaling, basis
// installation and solution values, the time-limit and callback poll and the
// small accessors. The primal and dual simplex and every solver that polls
// for time limits include this header.
#pragma once

#include <cstdint>

#include "foundation/linked_list.h"
#include "foundation/lt_time.h"
#include "lu/lu.h"
#include "lu/svec.h"

struct ZQmodel;
struct ZQenv;
struct pglp;
struct RG;
struct ZQprof_region;

// Simplex exit statuses.
enum {
  XSTAT_NA = 0,
  XSTAT_CONT = 1,
  XSTAT_OPT = 2,
  XSTAT_INFEAS = 3,
  XSTAT_NUMERR = 4,
  XSTAT_UNBND = 5,
  XSTAT_ITRLIM = 6,
  XSTAT_SWITCH = 7,
  XSTAT_TIMLIM = 8,
  XSTAT_INTERRUPT = 9,
  XSTAT_CUTOFF = 10,
};

// Per-variable flag bits of `cflag`.
enum {
  CFLAG_REJECTED = 0x1,
  CFLAG_EMPTY = 0x2,
  CFLAG_EXCLUDED = 0x4,
  CFLAG_FREE = 0x8,
  CFLAG_BINARY = 0x20,
  CFLAG_GENINT = 0x40,
  CFLAG_DEGEN = 0x80,
  CFLAG_OBJROW = 0x100,
};

// Bits of the record's `state` word.
enum {
  GLP_STATE_REOPT = 0x2,
  GLP_STATE_MSWORKER = 0x4,
  GLP_STATE_CONDTOL = 0x80,
  GLP_STATE_RESTORE_ON_ERR = 0x400,
  GLP_STATE_RESTORED = 0x1000,
  GLP_STATE_OBJROW = 0x2000,
  GLP_STATE_COST_BUILT = 0x4000,
  GLP_STATE_COSTBAK_BUILT = 0x8000,
  GLP_STATE_OBJCUT = 0x10000,
  GLP_STATE_POLISH_SWITCH = 0x20000,
  GLP_STATE_POLISH = 0x40000,
  GLP_STATE_SCALED = 0x80000,
  GLP_STATE_INTMARKED = 0x100000,
  GLP_STATE_SIFTING = 0x200000,
};

// A saved basis (fallback, best or previous).
struct glp_savbas {
  int *stat = nullptr;  // n+m statuses, copy of cbas
  int nused = 0;
  int ncalls = 0;
  int hist_idx = 0;
  int kind = 0;  // 0 fallback, 1 best, 2 previous
  double cond2est = 0, rcond = 0, iter = 0;
};

// One pivot of the pivot history.
struct glp_hist_entry {
  double it;
  int pivj, pivi, pivbas, vleave, nrat, npinf, ndinf;
  double mrat, histd, pivrdc, pobj, dobj, sumpinf, sumdinf, maxpinf, maxdinf, histval;
  int per, fiter;
  double pivcoe, deg;
  int nloop, histint;
  double pobj2;
};

// Pivot history: a ring of the most recent pivots.
struct glp_hist {
  int top = -1;   // newest entry, -1 while empty
  int tail = 0;   // oldest entry once the ring has wrapped
  int nwrap = 0;  // number of wraps
  int size = 0;
  glp_hist_entry *entries = nullptr;
  int kind = 0;  // 1 or 2
};

// The simplex work record. The members the LU interface reads (model, m, n,
// nnz, col, rbas, the engine handles, factorisation counters and condition
// estimates) come from glp_lu.
struct glp : glp_lu {
  // identity
  int objsense = 1;
  char label[256] = {};
  lt_time tstart = {0, 0};
  char tag = 0;
  double iter = 0;

  // problem data
  lu_spcol *row = nullptr;
  double *objv = nullptr;
  double *objv_x = nullptr;
  double *objv_bak = nullptr;
  double objconst = 0, objconst0 = 0;
  double objgmean = 0;
  int nlogc = 0;
  double *rhs = nullptr;
  double *clb = nullptr, *cub = nullptr;
  double *clb0 = nullptr, *cub0 = nullptr;  // second halves of clb and cub
  char *rhsf = nullptr;
  int *cflag = nullptr;
  int *cflip = nullptr;
  int nflip = 0;
  int *flipidx = nullptr;
  int *intidx = nullptr, *binidx = nullptr, *ginidx = nullptr;
  int nintcol = 0, nbincol = 0, ngincol = 0;

  // basis and values
  int *cbas = nullptr;
  double *x = nullptr;
  double *xbar = nullptr;
  double *rdc = nullptr;
  int nsbas = 0;
  int *sbasidx = nullptr;
  double *sbasval = nullptr;
  int *sbidx = nullptr;
  double *sbval = nullptr;
  glp_savbas oldbas, bestbas, prevbas;
  int xstat = XSTAT_CONT;
  double pobj = 0, dobj = 0;
  int npinf = -1, ndinf = 0;
  double sumpinf = 0, sumdinf = 0, maxpinf = 0, maxdinf = 0;

  // pivot and factorisation bookkeeping
  int pivj = -1, vleave = -1, pivbas = 0;
  double pivrdc = 0, mrat = 0;
  int fiter = 0;
  int wfact = WFACT_INIT;
  int nwfact[20] = {};
  int deg = 0, per = 0;
  double cond1est = 1, condGest = 0, bnorm1 = 0;
  uint64_t bhash = 0;
  int npcand = 0, luinfo1 = 0, luinfo2 = 0;
  glp_hist *simhist = nullptr, *simhist2 = nullptr;
  int nreject = 0, nexclude = 0, nloop = 0, kcycle = 0, refcount = 0;
  double *shift = nullptr;
  int *shiftmask = nullptr;
  int nshift = 0, nshiftrm = 0, ndshift = 0;
  list *djlist = nullptr;  // zero reduced costs, nodes point into a reduced-cost array
  int dualmode = 0;
  int pricemode = 0;
  double *refw = nullptr, *dweight = nullptr, *pweight = nullptr, *rhsper = nullptr;
  double *refw_bak = nullptr, *dweight_bak = nullptr, *pweight_bak = nullptr, *rhsper_bak = nullptr;

  // tolerances and limits
  double inf = 1e30;
  double bndinf = 1e15;
  double reps = 0, reps0 = 0, reps_min = 0, reps_max = 0;
  double ceps = 0, ceps0 = 0, ceps_min = 0, ceps_max = 0, ceps_spx = 0;
  double pvteps = 0, pvteps0 = 0, pvteps_min = 0, pvteps_max = 0;
  double repsinc = 0, cepsinc = 0;
  int expfrq = 0, expmax = 0;
  double pivbig = 0;
  double bigm = 1e6;
  double rdcnorm = 0;
  int rhscndmax = 20;
  int ratrange0 = 4;

  // progress values
  double prgstat1 = 0, prgstat2 = 0, prgstat3 = 1e30, prgstat4 = 1e30;
  double prgtol1 = 1e-10, prgtol2 = 1e-5, prgtol3 = 1e-12, pertbase = 2e-4;
  int prgcnt = 0;
  int nper = 0;
  int dpickrow = 0;
  int bas_restored = 0;
  int addlb = 0;
  int nbndflip = 0;
  double histval = 0, histd = 0;
  int histint = 0, nrat = 0;
  double spx_totals[4] = {};

  // handles and work areas
  RG *rg = nullptr;
  ZQprof_region *prof = nullptr;
  svec *svec_nm = nullptr, *svec_b = nullptr;
  svec *svec_m2 = nullptr, *svec_a = nullptr, *svec_m3 = nullptr, *svec_m4 = nullptr;
  svec *svec_n1 = nullptr, *svec_n2 = nullptr, *svec_n3 = nullptr, *svec_n4 = nullptr;
  double *dwork = nullptr;
  int *iwork_m = nullptr, *iwork_n = nullptr, *iwork_2nm = nullptr;
  void *colrec = nullptr;  // per-column records of the simplex methods (n)
  int colrec_size = 0;     // bytes per record

  // scaling
  double *rscal = nullptr, *cscal = nullptr;
  double oscal = 1, rscalmax = 1, cscalmax = 1, rsmean = 1, csmean = 1;
  double maxoc = 0, minoc = 0, smaxoc = 0, sminoc = 0, savgoc = 0, aratio = 0;
  int objrange_flag = 0;  // wide objective range seen by the scaling driver

  // values shown in the log and hooks of other services
  double objval = 0, trueobj = 0, pertobj = 0, objrowval = 0;
  int (*objhook)(glp *g, int mode) = nullptr;
  int pivi_xray = -1, pivj_xray = -1;
  double pivcoe2 = 0, pivnorm = 0, pertnorm = 0, cbnorm = 0, znorm = 0;
  int cnt_nw = 0, cnt_ni = 0, swing_p = 0, swing_d = 0, ginf2 = 0, nfullprice = 0, nrdcdiff = 0;
  double pcollen_sum = 0, prowlen_sum = 0, prowal_last = 0, binvi_sum = 0, binvif_sum = 0;
  int recompute = 0;   // factors and values must be recomputed before use
  int lastbas = 0;     // status given to the last variable that left by hand
  int nnormreset = 0;  // resets of the pricing weights
  int wreset = 0;      // weight-reset counter of the primal pricing

  // parameter copies and switches
  double itrlim = 0;
  int prtfg = 0, dumpglp = 0;
  int scale = -1;
  int dpswitch = 0;
  int ppricing = 0, dpricing = 0, ppartial = 0;
  int dualphase = 0;
  int usehist = 1;
  double timlim = -1;
  int iusol = 0, usecutoff = 0;
  int lumode2 = 0;
  double pcolal = 0.1;
  int maxmerge = 0;
  double mergefact = 0;
  double pertfact = 0;
  double dynobjfact = 0;
  int dynobjmode = 0;
  int solvermode = 0;
  int basrecov = 1, basrecov3 = 0;
  int polish_itrlmt = 0, polish_depth = 0, polish_mode = 0;
  int oprfree = 0;
  int oprf_b[16] = {};  // oprf_b[k]: bit k of oprfree (bit 9 only with bit 8)
  int umode = 0, umode_b0 = 0, umode_b1 = 0, umode_b2 = 0;
  int xmode = 0, nzhist = 0, objrowon = 0, objrow = 0;
  int xmode_b3 = 0, xmode_b4 = 0, xmode_b5 = 0, xmode_b6 = 0, xmode_b7 = 0;
  double iterbase = 0;
  int state = 0;

  // The primal and dual simplex run on their own record, built from this one
  // on the first solve and kept for warm re-solves (glp_bridge.cpp).
  pglp *solver = nullptr;
};

// ---------------------------------------------------------------------------
// Work record life cycle.
glp *lpini(ZQmodel *model, int objsense, int m, int n, const double *cost, const int *colstart,
           double objconst, const int *collen, const int *rowidx, const double *val,
           const double *rhs, const double *lb, const double *ub, const char *rowtype, int *error);
// lpini over the model's own linear data.
glp *spx_lpini_model(ZQmodel *model, int *error);
int ZQI_spx_param(glp *g, int m, int n, int nnz, const double *cost, int objsense, ZQmodel *model);
int ZQI_spx_malloc(glp *g);
void freeglp(glp *g);
void freesparsv(svec *v);
void freesparsv2(lu_spcol *list);
// An svec with room for n entries (values zeroed); null when out of memory.
svec *spx_new_svec(int n, bool with_values);
ZQenv *ZQI_spx_getenv(const glp *g);
ZQmodel *ZQI_spx_getmod(const glp *g);
int zqi_isstate(const glp *g, int mask);
void ZQsplexResetTime(ZQmodel *model);
void print_line_log(const char *text);

// Event counters of the model's profiler (kept with profiler level bit
// 0x800): calls of lpini, freeglp, warm re-solves, solves, polish iterations.
enum {
  SPX_EVT_LPINI = 9,
  SPX_EVT_FREEGLP = 10,
  SPX_EVT_REOPT = 12,
  SPX_EVT_SOLVE = 13,
  SPX_EVT_POLISH_ITERS = 14,
};
// Adds `amount` to counter `idx`; returns the new count, or 0 when the
// counters are not kept.
int spx_count_event(ZQmodel *model, int idx, int amount);

// ---------------------------------------------------------------------------
// Computational form of the matrix.
int ZQI_spx_mbuild2(glp *g, const double *cost, const int *colstart, const int *collen,
                    const int *rowidx, const double *val, double objconst, const double *rhs,
                    const double *lb, const double *ub, const char *rowtype);
glp *zqi_spx_glpsub(glp *parent, int nrows, const int *rowlist, int ncols, const int *collist,
                    int pass, int keepscale, int *error);
int ZQI_spx_mbuild3(glp *g, glp *parent, int ncols, const int *collist, const int *rowmark,
                    int pass);
int zqi_build_rows(glp *g);
// Entry store of a transposition.
struct spx_entry_store {
  int *ind = nullptr;
  int *aux = nullptr;
  double *val = nullptr;
  int fill = 0;
  int cap = 0;
  bool owned = false;  // freshly allocated by mattpos (the caller releases it)
};
int mattpos(glp *g, int ns, int nd, const lu_spcol *src, const int *order, lu_spcol *dst,
            spx_entry_store *store);

// ---------------------------------------------------------------------------
// Scaling.
void zqi_chuz_scal(glp *g);
int ZQI_spx_mscale(glp *g);
int hyb_scaler(glp *g, int rowflag, int colflag, int printlevel);
int geo_scaler(glp *g, int m, int n, lu_spcol *col, double *lb, double *ub, double inf, double *rhs,
               double *cost, double **rscal, double **cscal, int printlevel, double *ratio0,
               ZQmodel *model);
int cr_scaler(const int *colbeg, const int *rowidx, const double *val, const int *rowbeg,
              const int *colidx, int m, int n, double *rscal, double *cscal);
double cr_scaler_m2(const int *colbeg, const int *rowidx, const double *val, int n,
                    const double *rho, const double *gamma);
double cr_scaler_factor(const int *colbeg, const double *val, int n);
void coemax(int n, int m, const lu_spcol *col, const double *v, double *amax, double *amin,
            double *vmax, double *vmin);
void coemax1(int n, int m, const int *beg, const int *len, const double *a, const double *v,
             double *amax, double *amin, double *vmax, double *vmin);
void coemax2(int n, int m, const int *beg, const double *a, const double *v, double *amax,
             double *amin, double *vmax, double *vmin);
void coemaxv(int n, int m, const double *b, const double *lb, const double *ub, double inf,
             double *bmax, double *bmin, double *lmax, double *lmin, double *umax, double *umin);
char *ZQS_FormatDou(ZQmodel *model, int slot, int width, int prec, double x);
char *ZQS_BadScaleMessage(ZQmodel *model, int slot, double ratio, double tol);
int ZQV_FormatDou(char *buf, int width, int prec, double x);

// ---------------------------------------------------------------------------
// Basis installation and solution values.
int ZQI_spx_loadbas(glp *g, const int *stat, double *values);
int zqi_load_basis(glp *g, const int *rstat, int nrows, const int *cstat, int ncols, int *nbas);
int zqi_copy_inibas(glp *g, const int *stat, int mode);
int zqi_minifix_bas(glp *g, const char *caller);
void ZQI_spx_set_biden(glp *g, int *stat, int *head);
void ZQI_spx_set_biden2(glp *g, int *stat, int *head);
void zqi_calc_primal(glp *g, double *out, int addper, int *npinf);
void zqi_calc_objv(glp *g, const double *cost, double *out);
void compsol(glp *g, const double *xb, double *out);
// The LP presolve's map of a reduced model back onto the full one.
struct spx_premap {
  int nsub = 0;
  int *subbeg = nullptr;
  double *subval = nullptr;
  int *subcol = nullptr;
  int *rowmap = nullptr;
  int *colmap = nullptr;
};
void postsol(glp *g, int m, int n, const spx_premap *map, int *stat, double *values);
// Factorises the record's current basis heading (0 or the engine's code).
int spx_factor(glp *g);

// ---------------------------------------------------------------------------
// Pivot history, cycling tests and column marks.
void simhist_update(glp *g, glp_hist *h);
int simhist_search_pivj(glp *g, int depth, int var);
int simhist_chkcyc(glp *g, glp_hist *h, int start, int depth, int limit, int kind);
int simhist_chkcyc2(glp *g, glp_hist *h, int start, int depth, int limit, int kind);
int simhist_chkcycx(glp *g, int span);
int countbas(glp *g, const char *caller);
int zqi_reject_col(glp *g, int j, const char *file, int line);
int zqi_exclude_col(glp *g, int j, const char *file, int line);
int zqi_unreject_col(glp *g, int j, const char *file, int line);
int zqi_unexclude_col(glp *g, int j, const char *file, int line);
int zqi_unreject_allcol(glp *g);
int zqi_unexclude_allcol(glp *g);
int zqi_mark_int(glp *g);
int zqi_mark_ddeg(glp *g, double threshold);
void zqi_calc_djnul(glp *g, const int *stat, double *rdc, int *count, double threshold);
void zqi_disp_djnul(glp *g);
int zqi_sort_djlist(const void *a, const void *b);
void zqi_reset_seqcyc();

// ---------------------------------------------------------------------------
// Vector measures and hashes.
double vec_normp(const void *v, int n, const char *type, double p);
double vecmax(const void *v, int n, const char *type);
double vecmin(const void *v, int n, const char *type);
double vec_absmax(const void *v, int n, const char *type, int skipzeros);
double vec_absmin(const void *v, int n, const char *type, int skipzeros);
double zqi_spvec_norminf(const svec *v, int n);
double zqi_spvec_norm2(const svec *v, int n);
double dbg_svec_norm(const svec *v, int n, const char *path, const char *mode);
uint64_t simhist_hash(glp *g, const int *stat);
uint64_t zqi_lpdata_hash(const void *record, int mode);

// ---------------------------------------------------------------------------
// Numerical safeguards.
int zqi_get_basis_cond1est(glp *g);
int zqi_check_condest(glp *g, int *fallback);
int zqi_get_basis_condGest(glp *g);
void zqi_set_dynreps(glp *g);
void zqi_set_dynceps(glp *g);
void zqi_set_dynpvteps(glp *g);
void zqi_do_eps2cond(glp *g);
void zqi_undo_eps2cond(glp *g);
int zqi_backup_bnds(glp *g);
int zqi_restore_bnds(glp *g);
int zqi_truncate_bnds(glp *g);
int zqi_remove_pshifts(glp *g);
int zqi_remove_dshifts(glp *g);
int zqi_backup_objv(glp *g, double *target);
int zqi_restore_objv(glp *g, const double *source);
int zqi_reset_norms(glp *g, int restore);
void zqi_restore_pertold(glp *g);
void zqi_verify_objrow_bas(glp *g);

// ---------------------------------------------------------------------------
// Basis update, refactorisation and recovery.
extern const char *const szWFACT_[14];
extern const char *const szXSTAT_[11];
// Logs the refactorisation-reason trace line for a new reason.
void spx_trace_wfact(glp *g, int code, const char *file, int line, bool buperr);
int ZQI_spx_bupdate(glp *g);
int ZQI_spx_pupdate(glp *g);
int ZQI_spx_refactor(glp *g);
int recover_basis1(glp *g, int *nfact);
int recover_basis2(glp *g, int *nfact, int *nart);
int recover_basis3(glp *g, int *nfact, int *nroll);
int ZQI_spx_save_curbas(glp *g, glp_savbas *bas);
int zqi_restore_bas(glp *g, glp_savbas *bas);
int zqi_restore_oldbas(glp *g);
int zqi_restore_bestbas(glp *g);
int zqi_restore_prevbas(glp *g, int reject);
int zqi_restore_prevfac(glp *g, int *nsteps);
void zqi_reset_prgstats(glp *g);
void zqi_adjust_param(glp *g);

// ---------------------------------------------------------------------------
// The solve wrapper and manual basis changes.
// The primal and dual simplex and the LP driver's services register here;
// an empty slot makes the wrapper answer 2029.
struct spx_method_table {
  int (*psimplex)(glp *g) = nullptr;
  int (*psimplex_phase1_mode)(glp *g) = nullptr;
  int (*dsimplex)(glp *g) = nullptr;
  int (*switch_loop)(glp *g, int flag) = nullptr;
  int (*install_sol)(glp *g, ZQmodel *model) = nullptr;
  void (*reset_nnb)(glp *g) = nullptr;
  void (*unreject_allrow)(glp *g) = nullptr;
  // Primal steps used by the forced pivot of the objective handling.
  int (*pgetcol)(glp *g, int j) = nullptr;  // entering column by a forward solve; < 0 failed
  int (*pchuzr2)(glp *g) = nullptr;         // ratio test: row, -2 none leaving, -3 failed
  void (*ppivot)(glp *g) = nullptr;         // basis-status change and step of one pivot
};
extern spx_method_table spx_methods;
int zqi_spx_ret2err(glp *g, int code);
// Recovery from a simplex return code: out of memory and interrupts give
// their errors; numerical trouble rebuilds the model's record and runs the
// same method once more. Returns the record left on the model.
glp *zqi_spx_ret2err_recover(glp *g, int code, lt_time tstart, int *error);
int zqi_spx_solve(glp *g, ZQmodel *model, int method);
int zqi_unscale_opt(glp *g, int reopt, int strict);
int ZQsplexReoptimize(ZQmodel *model, int method);
int zqi_spx_baschg(glp *g, int j, int k, int s, int *pos);
void zqi_assign_basic2row(glp *g, int v, int p);
int zqi_spx_set_hiuflag(glp *g, int flag);
void zqi_init_expcyc(glp *g);
// The statistics block of a finished solve (with the exit line after a warm
// re-solve).
void spx_print_stats(glp *g, bool reopt);

// ---------------------------------------------------------------------------
// The simplex methods on the work record (glp_bridge.cpp). The methods keep
// their own record attached to the work record: the first solve builds it
// from the record's problem (scaled as stored, or with the scaling taken out;
// see glp_bridge_set_scaled), every later solve refreshes its costs, bounds,
// right-hand sides and starting basis from the work record and reuses it.
// Results come back scaled.
// Releases the attached record (freeglp calls it).
void glp_bridge_release(glp *g);
// The attached record, built when missing; null with *error set (2001).
pglp *glp_bridge_attach(glp *g, int *error);
// Whether attached records are built on the work record's scaled problem
// (process-wide; off builds them unscaled), and whether the record's
// attached solver record runs in scaled space.
void glp_bridge_set_scaled(bool on);
bool glp_bridge_scaled();
bool glp_bridge_runs_scaled(const glp *g);

// ---------------------------------------------------------------------------
// Iteration log and reports.
void pprinfo2(glp *g);
void dprinfo2(glp *g);
void pprinfo2h(glp *g);
void dprinfo2h(glp *g);
void zqi_init_msg(glp *g);
void zqi_exit_msg(glp *g, int lpcount);
int init_info(glp *g);
void zqi_memset_dzero(double *a, int n);
void zqi_memset_izero(int *a, int n);

// ---------------------------------------------------------------------------
// Diagnostics.
void dbg_disp_simhist(glp *g, glp_hist *h, double since);
void dbg_disp_simhistrec(glp *g, glp_hist *h, int k);
void dbg_disp_shifts(glp *g);
void dbg_simplex_iters(glp *g);
int beqlu(glp *g);
void dbg_feas(glp *g, double dtol, double ptol);
double dbg_cursumdinf(glp *g, double tol);
void dbg_dinflist(glp *g, int count, const int *list, const char *label1, const char *label2);
void dbg_addsp(glp *g, svec *acc, const lu_spcol *column, double alpha);
int dbg_ftran(glp *g);
int dbg_btran(glp *g);
void dbg_check_rhsf(glp *g);
void dbg_comprdc(glp *g, double *d, double *sum);
void cksol(glp *g);
void dbg_rowcolmat(glp *g);
void dbg_iter_count(glp *g, int kind);
void dbg_set_as_cputime(glp *g, int k);
void dbg_log_func_cpu(glp *g, int k);

// ---------------------------------------------------------------------------
// Work record export and debug dumps. File names are reduced to their last
// path component: every dump goes into the current directory.
ZQmodel *glp2model(glp *g, int *err);
void fwrite_glp(glp *g, const char *name, int k, int flags);
int fwrite_glprow(glp *g, const char *name, int k);
// Base name of an export (buf of `size` bytes); 0, or 2025 when it does not fit.
int spx_export_name(const glp *g, const char *name, int k, char *buf, int size);
// Export under the record's dump bit (`dumpglp`), for the build, objective
// changes, sifting passes and run ends.
void spx_export_glp(glp *g, const char *name, int k);
// The last component of a path (after its last '/' or '\').
const char *spx_base_name(const char *path);
void fwrite_svec(const svec *v, int n, const char *path, const char *mode);
void fwrite_svec2(const svec *a, const svec *b, int n, const char *path, const char *mode);
void fwrite_fvec(const void *a, int n, const char *path, const char *mode, char type);
void fwrite_dvec(const double *a, int n, const char *path, const char *mode);
void fwrite_ivec(const int *a, int n, const char *path, const char *mode);
void fwrite_cvec(const char *a, int n, const char *path, const char *mode);
void fwrite_string(const char *text, const char *path, const char *mode);
void fwrite_tableau(glp *g, const char *path, const char *mode);
void fwrite_rhs(glp *g, const char *path, const char *mode);
void fwrite_rlist(glp *g, const char *path, const char *mode);
void fwrite_rdc(glp *g, const char *path, const char *mode);

// ---------------------------------------------------------------------------
// Fractionality of basic integer columns.
// Integer data of a running MIP search: its integer columns with a level
// per entry, per-column flags (0x800 strict integrality, 0x2000 no level
// test; indexed by column) and its tolerances.
struct spx_mip_ints {
  int n = 0;
  const int *cols = nullptr;
  const int *level = nullptr;
  const int *flags = nullptr;
  double abstol = 1e-6, reltol = 8e-6;
};
// The search record attached to a model (its `bnb`) hands these over
// through the `bnb_ints` slot of the subsystem hook table.
double spx_column_value(const glp *g, int j);
int zqi_is_frac(glp *g, int j);
int zqi_count_frac(glp *g);
int zqi_count_frac_b(glp *g);
int zqi_vio_list_basis_b(glp *g, const spx_mip_ints *mi, int *list, double abstol, double reltol,
                         int *nnear, int *nintegral, int *nfixvio);
void f_set_vio_list(int *list, int pos, int value);
int f_get_vio_list(const int *list, int pos);

// ---------------------------------------------------------------------------
// Basis polishing and objective handling.
int zqi_polish_basis(glp *g, ZQmodel *model);
int zqi_objv_driver(glp *g);
void zqi_objv_backup(glp *g, const double *v, int flag, double k);
void zqi_objv_install(glp *g, const double *v, int flag, double k);
int zqi_objv_restore_orig(glp *g);
int zqi_objv_zeroout(glp *g);
int zqi_fxobj_rand(glp *g, int mode);
int zqi_dynobj_fracmin(glp *g, int mode);
int zqi_dynobj_normx(glp *g, int mode);
double zqi_calc_dfdx(glp *g, double e, double x);
int zqi_objcut_actv(glp *g, int on);
int zqi_pivout_objvar(glp *g);
int zqi_objcut_remove(glp *g, int mode, double tol);
int zqi_add_objrow(glp *g);
int zqi_remove_objrow(glp *g, int mode);
int zqi_spx_ppivotin(glp *g, int j);
void zqi_scan_for_degen_basic(glp *g, int *pos, int *var, double tol);

// ---------------------------------------------------------------------------
// Sifting.
int zqi_spx_sprint(glp *g, ZQmodel *model);
int zqi_spx_is_prepert(glp *g);

// ---------------------------------------------------------------------------
// Small utilities.
struct spx_pair {
  int index;
  double value;
};
int compare_sp(const void *a, const void *b);
int zqi_fncomp_ptr(const void *a, const void *b);
// A record of eight owned (malloc'ed) arrays; freeold releases the present
// ones and nulls them, the record itself stays.
struct spx_old_arrays {
  void *arr[8] = {};
};
void freeold(spx_old_arrays *r);
int zqi_numint(const glp *g);

// ---------------------------------------------------------------------------
// Accessors of a finished solve, print levels.
int computeFtran(glp *g, svec *rhs, svec *result);
int computeBtran(glp *g, svec *rhs, svec *result);
int getObjective(glp *g, double *obj);
int getSolution(glp *g, double *x);
int getSlack(glp *g, double *s);
int getDual(glp *g, double *y);
int getReducedCost(glp *g, double *d);
int getNumberIteration(glp *g, double *iter);
int getBasis(glp *g, int *stat);
int ZQI_sav_printlevel(ZQmodel *model, int level);
int ZQI_restore_printlevel(ZQmodel *model);
int ZQI_max_printlevel(ZQmodel *model);
int ZQI_getenv_base_printlevel(ZQenv *env, int *level);
// Objective and matrix coefficient ranges (largest, smallest absolute value).
int ZQI_DisplayStats(ZQmodel *model, int ignored, double *cmax, double *cmin, double *amax,
                     double *amin);

// ---------------------------------------------------------------------------
// Paths and empty-column counts.
void lowercase(char *text);
int ZQparseMacroName(const char *path, char *out, int outsize);
int count_empty_lpcols(ZQmodel *model);
int count_empty_mipcols(ZQmodel *model);
