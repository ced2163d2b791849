// The simplex work record `glp` and the shared services built on it: the
// record's life cycle, its computational form of the matrix, scaling, basis
// installation and solution values, the time-limit and callback poll and the
// small accessors. The primal and dual simplex and every solver that polls
// for time limits include this header.
#pragma once

#include <cstdint>
#include <vector>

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
  int nused = 0;        // times this basis was restored
  int ncalls = 0;       // times it was saved
  int hist_idx = 0;     // pivot-history entry at the save
  int kind = 0;         // 0 fallback, 1 best, 2 previous
  double cond2est = 0;  // condition estimate of the saved basis
  double rcond = 0;     // reciprocal condition of the saved basis
  double iter = 0;      // iteration of the save
};

// One pivot of the pivot history (values as the iteration log shows them).
struct glp_hist_entry {
  double it;      // iteration
  int pivj;       // entering variable
  int pivi;       // pivot row
  int pivbas;     // basis status the entering variable left
  int vleave;     // leaving variable
  int nrat;       // ratio-test candidates
  int npinf;      // primal infeasibilities
  int ndinf;      // dual infeasibilities
  double mrat;    // step length
  double histd;   // method-specific value (pricing weight or infeasibility)
  double pivrdc;  // reduced cost of the entering variable
  double pobj;    // primal objective
  double dobj;    // dual objective
  double sumpinf, sumdinf;  // sums of primal and dual infeasibilities
  double maxpinf, maxdinf;  // largest primal and dual infeasibilities
  double histval;  // method-specific value of the log line
  int per;         // perturbation state
  int fiter;       // iterations since the last factorisation
  double pivcoe;   // pivot element
  double deg;      // degenerate pivots so far
  int nloop;       // loops detected so far
  int histint;     // method-specific count of the log line
  double pobj2;    // second objective (true objective while perturbed)
};

// Pivot history: a ring of the most recent pivots.
struct glp_hist {
  int top = -1;    // newest entry, -1 while empty
  int tail = 0;    // oldest entry once the ring has wrapped
  int nwrap = 0;   // number of wraps
  int size = 0;    // entries of the ring
  glp_hist_entry *entries = nullptr;  // [size]
  int kind = 0;    // 1 or 2
};

// The simplex work record. The members the LU interface reads (model, m, n,
// nnz, col, rbas, the engine handles, factorisation counters and condition
// estimates) come from glp_lu. Variables are numbered 0..n-1 for the
// structurals and n..n+m-1 for the slacks; "N" below is n + m. The record
// belongs to the simplex; the model keeps it resident as `glp_`.
struct glp : glp_lu {
  // identity
  int objsense = 1;         // +1 minimize, -1 maximize
  char label[256] = {};     // name shown in logs and dump files
  lt_time tstart = {0, 0};  // start of the current solve (time limit)
  char tag = 0;             // one-letter tag of the log lines
  double iter = 0;          // iterations of the current solve

  // problem data in computational form (slacks appended as columns)
  lu_spcol *row = nullptr;       // row-wise copy of the matrix
  double *objv = nullptr;        // [N] costs in use (may be perturbed or shifted)
  double *objv_x = nullptr;      // [N] costs with the objective row, while it is a row
  double *objv_bak = nullptr;    // [N] copy of objv to restore after perturbation
  double objconst = 0;           // objective constant in use
  double objconst0 = 0;          // objective constant as loaded
  double objgmean = 0;           // geometric mean of the nonzero costs (log)
  int nlogc = 0;                 // logical (slack) columns with a nonzero cost
  double *rhs = nullptr;         // [m] right-hand sides
  double *clb = nullptr, *cub = nullptr;    // [2N] lower and upper bounds in use
  double *clb0 = nullptr, *cub0 = nullptr;  // second halves of clb and cub: bounds as loaded
  char *rhsf = nullptr;          // [m] 'F' free row, 'N' other (basis installation)
  int *cflag = nullptr;          // [N] CFLAG_* bits per variable
  int *cflip = nullptr;          // [N] 1 for columns negated to put a bound first
  int nflip = 0;                 // entries of flipidx
  int *flipidx = nullptr;        // [n] negated columns
  int *intidx = nullptr;         // [3n] integer columns; binidx, ginidx point into it
  int *binidx = nullptr, *ginidx = nullptr;  // binary and general integer columns
  int nintcol = 0, nbincol = 0, ngincol = 0;  // entries of the three lists

  // basis and values
  int *cbas = nullptr;          // [N] basis status per variable (row position when basic)
  double *x = nullptr;          // [N] variable values (nonbasic ones at their bounds)
  // 1 while x is behind the basic values and bounds: a bound edit moves them
  // and leaves x to be formed when it is read (spx_record_point).
  int x_due = 0;
  // 1 while npinf (below) is behind the basic values and bounds: a bound
  // edit leaves the count to be taken when it is read (spx_record_npinf).
  int npinf_due = 0;
  double *xbar = nullptr;       // [m + 1] values of the basic variables by row
  double *rdc = nullptr;        // [N] reduced costs
  int nsbas = 0;                // superbasic variables of a loaded basis
  int *sbasidx = nullptr;       // [nsbas] superbasic variables
  double *sbasval = nullptr;    // [nsbas] their values
  int *sbidx = nullptr;         // [N] superbasics found while a basis is installed
  double *sbval = nullptr;      // [N] their values
  glp_savbas oldbas, bestbas, prevbas;  // fallback, best and previous bases
  int xstat = XSTAT_CONT;       // exit status (XSTAT_*)
  double pobj = 0, dobj = 0;    // primal and dual objectives
  int npinf = -1, ndinf = 0;    // primal (-1 not computed) and dual infeasibilities
  double sumpinf = 0, sumdinf = 0;  // sums of primal and dual infeasibilities
  double maxpinf = 0, maxdinf = 0;  // largest primal and dual infeasibilities

  // pivot and factorisation bookkeeping
  int pivj = -1;               // entering variable, -1 none
  int vleave = -1;             // leaving variable, -1 none
  int pivbas = 0;              // basis status the entering variable left
  double pivrdc = 0;           // reduced cost of the entering variable
  double mrat = 0;             // step length of the last pivot
  int fiter = 0;               // iterations since the last factorisation
  int wfact = WFACT_INIT;      // reason of the last refactorisation (WFACT_*)
  // Heading the factors were made for by spx_factor (or taken over with,
  // glp_bridge.cpp), while no other factorisation followed; empty: not
  // known. Checked against rbas before the factors are handed to a run.
  std::vector<int> factor_head;
  int defer_factor = 0;        // 1: a run ending in a switch leaves its factors to the next; 2: it did
  int nwfact[20] = {};         // refactorisations by reason
  int deg = 0;                 // degenerate pivots
  int per = 0;                 // perturbation state (0 none)
  double cond1est = 1;         // 1-norm condition estimate of the basis
  double condGest = 0;         // growth-based condition estimate
  double bnorm1 = 0;           // 1-norm of the basis
  uint64_t bhash = 0;          // hash of the basis (cycle detection, log)
  int npcand = 0;              // pricing candidates of the last pass
  int luinfo1 = 0, luinfo2 = 0;  // factorisation figures of the log
  glp_hist *simhist = nullptr, *simhist2 = nullptr;  // pivot histories (two kinds)
  int nreject = 0;             // variables marked CFLAG_REJECTED
  int nexclude = 0;            // variables marked CFLAG_EXCLUDED
  int nloop = 0;               // loops detected
  int kcycle = 0;              // cycling counter
  int refcount = 0;            // iterations until rejected variables are released
  double *shift = nullptr;     // [N] bound or cost shifts in force
  int *shiftmask = nullptr;    // [N] non-zero where a shift is in force
  int nshift = 0;              // shifts in force
  int nshiftrm = 0;            // shifts removed
  int ndshift = 0;             // dual (cost) shifts in force
  list *djlist = nullptr;      // zero reduced costs, nodes point into a reduced-cost array
  int dualmode = 0;            // non-zero while the dual simplex runs
  int pricemode = 0;           // pricing in use (2: primal weights)
  double *refw = nullptr;      // [N] reference framework of the pricing
  double *dweight = nullptr;   // [m] dual pricing weights
  double *pweight = nullptr;   // [N] primal pricing weights
  double *rhsper = nullptr;    // [m] right-hand-side perturbation
  double *refw_bak = nullptr, *dweight_bak = nullptr;    // copies to restore after a failure
  double *pweight_bak = nullptr, *rhsper_bak = nullptr;  // copies to restore after a failure

  // tolerances and limits
  double inf = 1e30;       // infinity of bounds
  double bndinf = 1e15;    // bounds beyond this count as infinite in the ratio tests
  double reps = 0, reps0 = 0, reps_min = 0, reps_max = 0;  // primal feasibility: now, base, range
  double ceps = 0, ceps0 = 0, ceps_min = 0, ceps_max = 0;  // dual feasibility: now, base, range
  double ceps_spx = 0;     // dual feasibility tolerance of the simplex parameter
  double pvteps = 0, pvteps0 = 0, pvteps_min = 0, pvteps_max = 0;  // pivot: now, base, range
  double repsinc = 0, cepsinc = 0;  // tolerance increments of the expanding procedure
  int expfrq = 0, expmax = 0;       // expanding: factorisation frequency, largest step count
  double pivbig = 0;       // pivot size that counts as large
  double bigm = 1e6;       // big-M of the composite phase 1
  double rdcnorm = 0;      // norm of the reduced costs (log)
  int rhscndmax = 20;      // candidates of the dual infeasibility lists
  int ratrange0 = 4;       // base range of the ratio-test passes

  // progress values (stall detection)
  double prgstat1 = 0, prgstat2 = 0, prgstat3 = 1e30, prgstat4 = 1e30;  // last progress measures
  double prgtol1 = 1e-10, prgtol2 = 1e-5, prgtol3 = 1e-12;  // their tolerances
  double pertbase = 2e-4;  // base size of the perturbation
  int prgcnt = 0;          // iterations without progress
  int nper = 0;            // perturbations applied
  int dpickrow = 0;        // row choice state of the dual termination
  int bas_restored = 0;    // a saved basis was restored
  int addlb = 0;           // values are offsets from the lower bounds (add clb back)
  int nbndflip = 0;        // bound flips of the dual ratio test
  double histval = 0, histd = 0;  // method-specific values of the log line
  int histint = 0;         // method-specific count of the log line
  int nrat = 0;            // ratio-test candidates of the last pivot
  double spx_totals[4] = {};  // totals of the solve summary

  // handles and work areas
  // Random generator of the perturbations, made (seeded 10007) on its first
  // use by spx_rg from the environment the record was built in: most
  // records never draw from it.
  RG *rg = nullptr;
  ZQenv *rg_env = nullptr;
  bool rg_made = false;
  ZQprof_region *prof = nullptr;  // profiler rows of the model, not owned
  svec *svec_nm = nullptr, *svec_b = nullptr;  // sparse work vectors of N + 1 entries
  svec *svec_m2 = nullptr, *svec_a = nullptr, *svec_m3 = nullptr, *svec_m4 = nullptr;  // [m + 1]
  svec *svec_n4 = nullptr;                                                             // [n + 1]
  double *dwork = nullptr;        // [N] dense scratch
  int *iwork_m = nullptr, *iwork_n = nullptr, *iwork_2nm = nullptr;  // [m], [n], [2N + 2]
  void *colrec = nullptr;  // per-column records of the simplex methods (n)
  int colrec_size = 0;     // bytes per record

  // scaling
  double *rscal = nullptr, *cscal = nullptr;  // [m] row and [n] column factors (powers of two)
  double oscal = 1;                   // objective factor
  double rscalmax = 1, cscalmax = 1;  // largest row and column factors
  double rsmean = 1, csmean = 1;      // mean row and column factors
  double maxoc = 0, minoc = 0;        // largest and smallest absolute coefficient, unscaled
  double smaxoc = 0, sminoc = 0, savgoc = 0;  // the same scaled, and the scaled average
  double aratio = 0;                  // coefficient ratio of the model statistics
  int objrange_flag = 0;  // wide objective range seen by the scaling driver

  // values shown in the log and hooks of other services
  double objval = 0;     // objective in the method's sense
  double trueobj = 0;    // objective without perturbation
  double pertobj = 0;    // perturbed objective
  double objrowval = 0;  // value of the objective row
  int (*objhook)(glp *g, int mode) = nullptr;  // objective handling of the polishing, or null
  int pivi_xray = -1, pivj_xray = -1;  // pivot row and column of the x-ray log
  double pivcoe2 = 0;    // pivot element of the last pivot
  double pivnorm = 0;    // norm of the pivot column
  double pertnorm = 0;   // norm of the perturbation
  double cbnorm = 0;     // norm of the basic costs
  double znorm = 0;      // norm of the dual values
  int cnt_nw = 0, cnt_ni = 0;      // counts of the dual log line (weights, infeasibilities)
  int swing_p = 0, swing_d = 0;    // primal and dual swing counts
  int ginf2 = 0;                   // infeasibility count of the log line
  int nfullprice = 0;              // full pricing passes
  int nrdcdiff = 0;                // reduced costs recomputed with a difference
  double pcollen_sum = 0, prowlen_sum = 0;  // summed pivot column and row lengths
  double prowal_last = 0;          // pivot row length at the last factorisation
  double binvi_sum = 0, binvif_sum = 0;  // summed row-of-inverse lengths (sparse, dense)
  int recompute = 0;   // factors and values must be recomputed before use
  int lastbas = 0;     // status given to the last variable that left by hand
  int nnormreset = 0;  // resets of the pricing weights
  int wreset = 0;      // weight-reset counter of the primal pricing

  // parameter copies and switches (from SplexPam, see ZQI_spx_param)
  double itrlim = 0;         // iteration limit
  int prtfg = 0;             // print flags (log level bits, dump bits)
  int dumpglp = 0;           // export the record on exit
  int scale = -1;            // scaling mode, -1 not yet chosen
  int dpswitch = 0;          // dual-to-primal switches
  int ppricing = 0;          // primal pricing rule
  int dpricing = 0;          // dual pricing rule
  int ppartial = 0;          // primal partial pricing
  int dualphase = 0;         // dual phase-1 method
  int usehist = 1;           // keep the pivot history
  double timlim = -1;        // time limit in seconds, -1 none
  int iusol = 0;             // keep an infeasible or unbounded solution
  int usecutoff = 0;         // stop the dual at the cutoff
  int lumode2 = 0;           // bit 1 of the LU mode
  double pcolal = 0.1;       // pivot column density that switches to dense work
  int maxmerge = 0;          // merge limit of the dual infeasibility lists
  double mergefact = 0;      // merge factor of those lists
  double pertfact = 0;       // perturbation factor
  double dynobjfact = 0;     // factor of the dynamic objective
  int dynobjmode = 0;        // dynamic objective mode (> 0: polish the basis)
  int solvermode = 0;        // solver mode bits
  int basrecov = 1;          // basis recovery mode
  int basrecov3 = 0;         // basrecov == 3
  int polish_itrlmt = 0, polish_depth = 0, polish_mode = 0;  // basis polishing limits and mode
  int oprfree = 0;           // operation switches
  int oprf_b[16] = {};  // oprf_b[k]: bit k of oprfree (bit 9 only with bit 8)
  int umode = 0, umode_b0 = 0, umode_b1 = 0, umode_b2 = 0;  // update mode and its bits 0..2
  int xmode = 0;             // extra mode bits
  int nzhist = 0;            // count row lengths while building the matrix
  int objrowon = 0;          // the objective may be carried as a row
  int objrow = 0;            // the objective is carried as a row now
  int xmode_b3 = 0, xmode_b4 = 0, xmode_b5 = 0, xmode_b6 = 0, xmode_b7 = 0;  // bits 3..7 of xmode
  double iterbase = 0;       // iterations of earlier solves, added for the info items
  int state = 0;             // GLP_STATE_* bits

  // The primal and dual simplex run on their own record, built from this one
  // on the first solve and kept for warm re-solves (glp_bridge.cpp).
  pglp *solver = nullptr;  // owned (glp_bridge_release)
  // A released record kept until the next attach, which takes its matrix
  // over when only slack signs changed since (owned; glp_bridge_drop).
  pglp *parked = nullptr;
  int solver_renew = 0;    // bounds moved since the last run: the next one starts on a renewed record

  // Statuses of the solution block the basis services built this record
  // from (src/model/basis_services.cpp), with its factorisation count and
  // iterations at the time: while nothing has run on the record or edited
  // it since, it is what a new build from the same statuses would make
  // (a block the build had to repair differs from the record it gave).
  // services_nfact -1: not built by them, or changed since.
  std::vector<int> services_statuses;
  int services_nfact = -1;
  double services_iter = 0;

  // Factors of a basis loaded in place (spx_record_load_basis) while a
  // caller asked to keep them (strong branching puts a node's basis back
  // before every trial): the same basis loaded again on the same columns
  // takes them instead of a new factorisation.
  int keep_loaded_factors = 0;                   // 1: loads keep (and take) factor copies
  struct spx_loaded_factors *loaded = nullptr;   // owned (spx_record_drop_loaded_factors)
};

// ---------------------------------------------------------------------------
// Work record life cycle.
glp *lpini(ZQmodel *model, int objsense, int m, int n, const double *cost, const int *colstart,
           double objconst, const int *collen, const int *rowidx, const double *val,
           const double *rhs, const double *lb, const double *ub, const char *rowtype, int *error);
// lpini over the model's own linear data.
glp *spx_lpini_model(ZQmodel *model, int *error);
// Writes new lower (upper) bounds of n structural columns into the record
// in its own space so that the next re-solve starts warm from its basis;
// nonzero (and nothing written) when the record cannot take them as they
// stand and must be rebuilt.
int spx_record_set_bounds(glp *g, int n, const int *cols, const double *vals, bool lower);
// Writes new costs (model sense, by column) and the objective constant into
// a resident record in its own space, keeping its basis and factors; 0 on
// success, 1 when the record cannot take them (nothing written).
int spx_record_set_costs(glp *g, int n, const int *cols, const double *vals, double objconst);
// Installs a loaded basis (statuses over ncols columns and nrows rows, as
// the solution block holds them) into a resident record, factorised and with
// its values, so that the next re-solve starts from it without the record
// being rebuilt; nonzero when the record cannot take it (its basis may then
// be spoilt: the caller drops the record).
int spx_record_load_basis(glp *g, const int *cbas, const int *rbas, int nrows, int ncols);
// Switches the keeping of a loaded basis's factors on or off (off forgets
// them; their storage goes with the record or spx_record_drop_loaded_factors).
void spx_record_keep_loaded_factors(glp *g, int on);
// Keeps the factors the record holds now for later loads of its basis when
// they are what a load of its statuses would factorise (a clean
// factorisation of the heading such a load makes, at the engine's present
// pivot tolerance); true when kept, in place of what was kept before.
bool spx_record_keep_present_factors(glp *g);
void spx_record_drop_loaded_factors(glp *g);
// Takes the iteration and time limits of the model's parameters as they are
// now into a resident record (a record keeps the ones of its build), the
// time limit counting from now.
void spx_record_refresh_limits(glp *g);
int ZQI_spx_param(glp *g, int m, int n, int nnz, const double *cost, int objsense, ZQmodel *model);
int ZQI_spx_malloc(glp *g);
void freeglp(glp *g);
// The record's random generator, made on the first call (null when it
// could not be made, as on every call after).
RG *spx_rg(glp *g);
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
// The hybrid scaler keeps its last runs of a MIP solve on each thread and
// replays one for the same input: the memo is dropped, and the replays so
// far counted, for this thread.
void hyb_scaler_forget();
long hyb_scaler_replays();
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
// The basic values in xbar (and the count of *npinf) as zqi_calc_primal
// leaves them, without the point it forms from them.
void zqi_calc_basic_values(glp *g, int addper, int *npinf);
// Basic variables outside their bounds by more than reps, from the basic
// values in xbar (the count zqi_calc_primal leaves in *npinf).
int zqi_count_primal_infeas(const glp *g);
void zqi_calc_objv(glp *g, const double *cost, double *out);
void compsol(glp *g, const double *xb, double *out);
// The record's point x, formed first from the basic values and bounds when
// an edit left it behind them (x_due); null when the record has none.
double *spx_record_point(glp *g);
// The record's count of primal infeasibilities, taken first from the basic
// values and bounds when an edit left it behind them (npinf_due).
int spx_record_npinf(glp *g);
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
// The record's state after factors of its basis were made or restored.
void spx_note_fresh_factors(glp *g);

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
// Releases the attached record: the next run starts on a record built
// anew, or on one renewed from the released record when the work record's
// matrix differs from it by slack signs alone (a cut row that changed
// sense).
void glp_bridge_release(glp *g);
// Releases the attached record and frees it.
void glp_bridge_drop(glp *g);
// The same for a work record about to go (freeglp calls it), except that in
// a MIP solve the attached record of moderate size is kept instead, one per
// thread, for the next work record built on the thread: its first attach
// renews the kept record when the two matrices agree entry for entry (the
// record over the same columns that a build would make) and frees it
// otherwise.
void glp_bridge_retire(glp *g);
// The kept record freed at once unless it has m rows and n columns: the
// next work record's build (of that shape) then reuses its storage.
void glp_bridge_spare_fit(int m, int n);
// The record kept on this thread (null when none), the number of kept
// records renewed on the thread so far, and the kept record's release.
const pglp *glp_bridge_spare();
long glp_bridge_spare_takes();
void glp_bridge_spare_forget();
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
