// The primal simplex: its work record, the composite (big-M) main loop and
// its steps, the LP driver's method-switch loop and the solution install.
//
// The primal keeps its own work record `pglp`. It carries the LU interface
// members (`glp_lu`, so the factorisation engines read the basis columns from
// it directly) and the primal's fields by their usual names. Variables are
// numbered 0..n-1 (structural columns) and n..n+m-1 (the logical of row i is
// n+i). Status `cbas`: >= 0 basis position, -1 at lower bound, -2 at upper,
// -3 free (value 0), -4 fixed; a variable set aside for the current pivot
// selection carries its status minus 5.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/lt_time.h"
#include "foundation/scratch_vec.h"
#include "lu/lu.h"
#include "lu/svec.h"

struct ZQmodel;
struct ZQsol;
struct dual_keep;

// Simplex exit statuses of a run.
enum {
  PXSTAT_NA = 0,
  PXSTAT_CONT = 1,
  PXSTAT_OPT = 2,
  PXSTAT_INF = 3,
  PXSTAT_INFORUNB = 4,
  PXSTAT_UNB = 5,
  PXSTAT_ITERLIM = 6,
  PXSTAT_SWITCH = 7,
  PXSTAT_TIMELIM = 8,
  PXSTAT_CTRLC = 9,
  PXSTAT_CUTOFF = 10,
};

// Bits of `spxflags`.
enum {
  PSPX_REOPT = 0x2,
  PSPX_PHASE1 = 0x8,
  PSPX_FEASIBLE = 0x10,
  PSPX_XRAYTRY = 0x40,
  PSPX_EPS2COND = 0x80,
  PSPX_NEWBEST = 0x100,
  PSPX_OPTREFACT = 0x200,
  PSPX_OBJCUT = 0x10000,
};

// Bits of `colflag`.
enum { PCOL_REJECTED = 0x1, PCOL_EXCLUDED = 0x4 };

// One entry of the pivot history.
struct phist_entry {
  double iter = 0;
  int pivj = -1, pivi = -1, vleave = -1, deg = 0;
  double val1 = 0, val2 = 0;  // progress checks: composite infeasibility and objective
};

// The record's random engine, seeded with its fixed seed at the first draw:
// most records never draw, and a tree search makes a record for nearly every
// relaxation it solves, where seeding the engine's state would cost more
// than many an iteration. The draws are those of the engine seeded at once.
// The engine (five kilobytes of state) lives outside the record, which a
// search makes, clears and frees at every relaxation.
class lazy_rng {
 public:
  using result_type = std::mt19937::result_type;
  static constexpr result_type min() { return std::mt19937::min(); }
  static constexpr result_type max() { return std::mt19937::max(); }
  result_type operator()() {
    if (!eng_) eng_ = std::make_unique<std::mt19937>(kSeed);
    return (*eng_)();
  }
  void seed(result_type s) { eng_ = std::make_unique<std::mt19937>(s); }

 private:
  static constexpr result_type kSeed = 12345;
  std::unique_ptr<std::mt19937> eng_;
};

// A small ring buffer of pivots (or of progress checks).
struct phist {
  std::vector<phist_entry> ring;
  int top = -1;   // index of the newest entry, -1 empty
  int count = 0;  // entries held
  void reset(int cap) {
    ring.assign(static_cast<size_t>(cap), phist_entry{});
    top = -1;
    count = 0;
  }
  void push(const phist_entry &e) {
    if (ring.empty()) return;
    top = (top + 1) % static_cast<int>(ring.size());
    ring[static_cast<size_t>(top)] = e;
    if (count < static_cast<int>(ring.size())) ++count;
  }
  // k = 0 newest, 1 the one before, ...; null past the end.
  const phist_entry *back(int k) const {
    if (k < 0 || k >= count) return nullptr;
    int n = static_cast<int>(ring.size());
    return &ring[static_cast<size_t>(((top - k) % n + n) % n)];
  }
};

struct pglp : glp_lu {
  ZQmodel *mdl = nullptr;  // owning model (the LU engine runs on its defaults)
  // ---- problem in computational form --------------------------------------
  int nonz = 0;         // structural nonzeros
  int osense = 1;       // 1 minimise, -1 maximise (costs are stored minimising)
  double objconst = 0;  // objective constant (minimising sense)
  double oscale = 1;
  std::vector<int> colbeg;  // columns of all n+m variables
  scratch_vec<int> colind;
  scratch_vec<double> colval;
  std::vector<lu_spcol> cols;  // LU view of the columns
  std::vector<int> rowbeg;     // row-wise copy over n+m variables
  scratch_vec<int> rowcol;
  scratch_vec<double> rowval;
  std::vector<double> cost, lb, ub, lb0, ub0;  // n+m
  std::vector<double> rhs;                     // m
  std::vector<char> rtype;                     // m: effective row type L, G, E, N
  std::vector<char> mirror;                    // n: column stored negated
  std::vector<char> ctype;                     // n: column type letters

  // ---- basis and values ----------------------------------------------------
  std::vector<int> cbas;  // n+m
  std::vector<int> head;  // m; the LU reads it through rbas
  std::vector<double> xb, dual, dj;
  std::vector<char> rowmark;
  std::vector<int> colflag;
  int coldstart = 1;
  int nsuper = 0;

  // ---- pivot column and LU work vectors -------------------------------------
  svec *sv_in = nullptr, *sv_out = nullptr, *sv_col = nullptr;
  std::vector<double> aq;  // dense pivot column (negated when the entering variable decreases)
  std::vector<int> aqind;  // positions of its nonzeros
  int aqtop = 0;
  std::vector<double> rho;     // dense row of the inverse / multiplier change
  std::vector<double> alphar;  // dense pivot row over n+m
  std::vector<int> alpharind;
  int alphartop = 0;
  std::vector<double> dwork;  // scratch over n+m, zero between uses
  std::vector<int> iwork;     // scratch over n+m, zero between uses
  // The primal's own work arrays (pivot column and row, scratch, ratio-test
  // candidates, pricing lists, reference weights, bound shifts, row marks
  // and column flags) hold what primal_size_work set: no primal run or
  // forced pivot has written them since. Only those write them.
  bool primal_work_set = false;
  // Those arrays are still to be set (primal_own_work sets them): every
  // primal step asks for them before it reads or writes one.
  bool primal_work_due = false;
  std::vector<double> scratch_m;
  std::vector<int> rcand_i;     // ratio-test candidates: positions
  std::vector<double> rcand_r;  // and their exact ratios
  int lu_pending = 0;           // a basis change waits for the factor update
  int lu_ready = 0;             // a factorisation exists
  // The factors the engine holds, while no update followed them:
  std::vector<int> fresh_head;  // heading they factorise (empty: not known fresh)
  double fresh_thr = 0;         // Markowitz threshold they were made with
  int fresh_cand = 0;           // pivot candidates searched (engine parameter 1000) then

  // ---- pricing --------------------------------------------------------------
  int dnormmode = 0, ppartial = 0, pprice = -1;
  std::vector<int> plist, pkey;
  int pcur = 0, pend = 0, pwin = 0, plen = 10;
  std::vector<double> pweight;
  double pthr[60] = {};
  int plevel = 0, dvxj = -1, dvxlen = 0;  // pricer-list level, choice and length
  int bhead[101] = {}, btail[101] = {};
  int dualok = 0, scannedfull = 0;
  int djupd = 0;  // the pivot step brought the reduced costs up to date
  int nrdcupd = 0, nrdcdiff = 0, npricer = 0;

  // ---- iteration state -------------------------------------------------------
  int xstat = PXSTAT_CONT;
  int wfact = WFACT_INIT;
  int wfactcnt[16] = {};
  int pivj = -1, vleave = -1, cbasin = -9, cbasout = -5, pdir = 0;
  int pivj_xray = -1, pivflags = 0;
  double rdcj = 0, dstep = 0, alpharq = 0, pivcoe2 = 0, pivrat = 0, pivcn = -1;
  int pcolnz = 0, npcand = 0;
  int npinf = 0, ndinf = 0, ndinftrue = 0;
  double iter = 0, iter0 = 0, olditer = 0;
  int nfactor = 0, fiter = 0, npass = 0;
  int record_nfact = 0;  // factorisations of the owning work record before this run
  int dpswitch = 1, badnum = 0, crcflag = 1;
  int feasstate = 1, nphasechg = 0;
  int nnoimp = 0, nworse = 0, nimprove = 0, toldeg = 0, olddeg = 0, kcycle = 5;
  int nreject = 0, nexclude = 0, pertflag = 0, pertcnt = 0, nshift = 0;
  int refactfrq_p = 200, refactfrqmin = 50;
  int spxflags = 0, pord = 0, hiuflag = 0, prtfg = 0;
  char logch = 'P';
  int runno = 0;
  phist simhist, simhist2;
  lazy_rng rng;

  // ---- tolerances ------------------------------------------------------------
  double lpinf = 1e30, bndinf = 1e15;
  double reps = 1e-7, reps0 = 1e-7, reps2 = 1e-7, repsmin = 1e-9, repsmax = 1e-5;
  double ceps = 1e-7, ceps0 = 1e-7, cepsmin = 1e-9, cepsmax = 1e-5;
  bool p1ceps = false;  // ceps lowered for a phase-one candidate in this run
  double pvteps = 1e-8, pvteps0 = 1e-8, pvtepsmin = 1e-10;
  double pertfeastol = 1e-12;
  double ptval = 1e-6;
  double bigM = 1e6, maxoc = 0;
  int pshiftok = 1, pshiftfeas = 0, halvereps = 0, chkpivcn = 0, rejpivcn = 0, cepsscal = 0;
  int dynpvt = 0, degobj = 0, dropcol = 0, luadvice = 1;
  int umode = 30;                // update-mode bits (0x20 selects the second perturbation rule)
  std::vector<double> costsave;  // true costs while the phase-1 mode runs
  std::vector<double> pshiftrhs, shiftamt;
  std::vector<int> shiftflag;

  // ---- statistics ---------------------------------------------------------------
  double objmin = 0, objval = 0, objval2 = 0;
  double sumpinf = 0, sumpinf_r = 0, sumdinf = 0, maxpinf = 0, maxdinf = 0;
  double sumpinf_last = 1e30, sumdinf_last = 1e30, curobj_last = 1e30, curobj_best = 1e30;
  double sumpinf_best = 1e30, sumdinf_best = 1e30, pinfrel = 0, dinfrel = 0;
  int npinf_best = 0, ndinf_last = 0;
  double cbnorm = 0, ynorm = 0;
  double pcolal = 0, pcollen_sum = 0;

  // ---- limits -------------------------------------------------------------------
  double ilim = -1, tlim = -1;
  lt_time tstart = {};

  // The methods' record hands its factors to the work record, which takes
  // its condition figures from them: its own log-sum estimate is never read.
  pglp() { cond4_read = 0; }
  pglp(const pglp &) = delete;
  pglp &operator=(const pglp &) = delete;
  ~pglp();

  // ---- conditioning, cycling and the enumeration of alternative optima -------
  int ratrange0 = 4;        // LU pivot-candidate count at the start of the run
  double cond1est = 1;      // 1-norm condition estimate of the basis
  int altopt = 0;           // 0 off; 1 asked for, not yet optimal; 2 enumerating
  std::deque<int> optpool;  // nonbasic variables of zero reduced cost, in rotation
  // ---- pivot row and reference-weight pricer list ------------------------------
  std::vector<int> rhoind;  // positions of the nonzeros of rho when sparse
  int rhotop = -1;          // their count; -1 when rho is dense
  int dvxstate = 0;         // pricer list: 0 stale, 1 current, 2 a pivot row to merge
  // ---- superbasic variables: nonbasic, status -3, held at a value between their
  // bounds; the last one enters first ------------------------------------------
  std::vector<int> superlist;
  std::vector<double> superval;
  // ---- tolerance schedule and saved bases --------------------------------------
  int oprfree = 0;                    // option bits of the simplex parameters
  int expand = 0;                     // the expanding primal tolerance is in force
  int expmaxcyc = 2, expper = 10000;  // its number of cycles and period in iterations
  double repsinc = 0;                 // its growth per iteration
  // A saved basis: statuses, heading and reference weights, and how often it
  // was put back in this run.
  struct savbas {
    std::vector<int> stat, head;
    std::vector<double> weight;
    int nused = 0, ncalls = 0;
    double iter = -1;  // iteration of the save; -1 nothing saved
  };
  savbas savebas;  // the best basis of the run (progress check)
  savbas fbas;     // the fallback basis: the last one that factorised cleanly
  // ---- profiling and reporting settings of a run -------------------------------
  int proflevel = 0;  // work-record profiling bits; 0x1 times the primal's routines
  int xmode = 0;      // ZQ_IPARAM_LP_XMODE bits (reported at entry)
  // ---- dynamic objective -----------------------------------------------------
  // Called as (record, 0) at every pass of the dual, before the reduced costs
  // are formed; it may rewrite `cost` (minimising form), and the pass then
  // recomputes from the factorisation. `dynobj_data` is the installer's.
  int (*dynobj)(pglp *p, int mode) = nullptr;
  void *dynobj_data = nullptr;
  // ---- work-record bridge ------------------------------------------------------
  // Set when the record was built from a work record's scaled data as stored
  // (glp_bridge.cpp); results then map back without unscaling.
  bool scaled_space = false;
  // Set when its columns, slacks included, are the work record's entry for
  // entry and bit for bit: the two records then factorise the same basis
  // matrix, and a factorisation made by one serves the other.
  bool cols_as_record = false;
  // Whether every structural column value is zero or within 2^+-256 (the
  // install through power-of-two factors reads kept reduced costs only
  // then): 1 or 0 once the install has looked, -1 before; whoever writes
  // the values in place sets it back to -1.
  signed char colvals_tame = -1;
  // The install's scratch (the point over all n+m variables, the row
  // multipliers and the inverse row factors), each written whole before it
  // is read: kept so that the install of every re-solve finds it sized.
  std::vector<double> inst_x, inst_y, inst_rinv;
  // ---- what the dual keeps between its runs on this record -------------------
  // The row copy as built from the record's columns and the storage of the
  // run's arrays (dual.h). The matrix arrays above are never written after
  // the record is built, so the copy holds for every later run on them.
  dual_keep *dualkeep = nullptr;
};

// Frees what the dual keeps on a record (dual_main_loop.cpp).
void dual_keep_free(dual_keep *k);

// ---------------------------------------------------------------------------
// Work record (primal_record.cpp).
// Builds the record from the model's linear data; null with *error set (2001
// out of memory, 2010 no model, 2009 no linear data).
pglp *primal_lpini(ZQmodel *model, int *error);
// The two steps of primal_lpini after the columns are in place, for a record
// that takes over the columns of an earlier one: the work arrays, basis and
// values as a first run finds them (the primal's own arrays are set by the
// first primal step, primal_own_work); the settings from the model's simplex
// parameters with the LU engine (0, 2001 or 2015; may throw bad_alloc).
void primal_size_work(pglp *p);
// The primal's own work arrays as primal_size_work would set them, set now
// if the record has not had them yet.
void primal_own_work(pglp *p);
int primal_take_settings(pglp *p, ZQmodel *model);
void primal_freeglp(pglp *p);
// Factorises the current basis heading; a singular basis is repaired by
// logicals. 0, 2 out of memory, 3 failure.
int primal_refactor(pglp *p);
// Solves B x = rhs (rhs dense over m in `in`), result dense in `out`.
void primal_ftran_dense(pglp *p, const double *in, double *out);
// Solves x^T B = rhs^T (rhs dense over m), result dense in `out`.
void primal_btran_dense(pglp *p, const double *in, double *out);
// The same solves of a right-hand side written in place: the caller writes
// all m values into the solve's own input (primal_dense_input) first, which
// spares the copy of a separate one.
double *primal_dense_input(pglp *p);
void primal_ftran_loaded(pglp *p, double *out);
void primal_btran_loaded(pglp *p, double *out);
// Value of a nonbasic variable from its status (0 for free).
double primal_nbval(const pglp *p, int j);
// Process-wide run counter of the primal; atomic, so that runs in parallel
// environments get distinct numbers (and dump file names).
extern std::atomic<int> primal_runcount;

// Log helpers: the status-change and the refactorisation-request messages.
void pset_xstat(pglp *p, int st, int line);
void preq_wfact(pglp *p, int reason, int line);
const char *pxstat_name(int st);
const char *pwfact_name(int w);
// Pricing threshold t of the current phase.
double pprice_tol(const pglp *p);
// The reduced cost c_j - y^T a_j from the current multipliers, the cost
// first, then the entries in column order. Inline: the pricers call it for
// every nonbasic column of a pass.
inline double pcomp_dj(const pglp *p, int j) {
  const double *dual = p->dual.data(), *val = p->colval.data();
  const int *ind = p->colind.data();
  double d = p->cost[j];
  for (int k = p->colbeg[j], e = p->colbeg[j + 1]; k < e; ++k) d -= dual[ind[k]] * val[k];
  return d;
}

// ---------------------------------------------------------------------------
// Main loop (primal_main_loop.cpp).
int psimplex(pglp *p);
int precover(pglp *p, double *vec);
int zqi_psanity(pglp *p);
void premove_shifts(pglp *p);
void punreject_all(pglp *p);
int punexclude_all(pglp *p);

// Start (primal_start.cpp).
int plpini(pglp *p, const int *stat);
int pcrashbas(pglp *p);
void pset_slackbasis(pglp *p);

// Basic values (primal_values.cpp).
void pdrhs(pglp *p);
char pclassify(const pglp *p, int k, double v);

// Pivot and basis update (primal_pivot.cpp).
int pbasupd(pglp *p);
void zqi_spx_ppivot_bassta(pglp *p);
void zqi_spx_ppivot_swing(pglp *p);
void zqi_spx_ppivot_step(pglp *p);
int chk_is_zero_col(pglp *p, int *stop);
int prestore_rejlist(pglp *p, int nrej);
int zqi_get_xray(pglp *p, double *rdc);

// Statistics and termination (primal_stats.cpp).
void pcalcstat(pglp *p, int final_flag);
int pcheckterm(pglp *p);
int zqi_num_dinfs(const pglp *p);
int zqi_num_shifts(const pglp *p);

// Progress tests, perturbation, pricing switch (primal_progress.cpp).
int pprogress(pglp *p);
int pevent_noimp(pglp *p, int *perturbed);
int pevent_nworse(pglp *p, int *perturbed);
void pperturb(pglp *p);
void pckstp(pglp *p);
void premove_perturbation(pglp *p, int line);

// Phase-1 mode (primal_phase1.cpp).
int psimplex_phase1_mode(pglp *p);

// Pricing dispatch and multipliers (primal_pricing.cpp).
int pchuzc(pglp *p);
void pcalcrdc(pglp *p);
int pscanfirstrdc(pglp *p, double *dinfmax);
void ppdual(pglp *p);

// Pivot selection (primal_pivot_select.cpp).
int pgetpj(pglp *p);

// Ratio tests (primal_ratio_test.cpp).
int pchuzr2(pglp *p);
int ratio1(pglp *p, double h, double *step);
int ratio2(pglp *p, double h, double *step);

// Entering column (primal_entering.cpp).
int pgetcol(pglp *p, int j);

// Partial pricing (partial_pricing.cpp).
int pclass_a(const pglp *p, int j, double t, bool small_limit_at_tol);
void pprdc1(pglp *p);
void pprdc2(pglp *p);
int pgetpj1(pglp *p);
int pgetpj2(pglp *p);
int pgetp0j(pglp *p);
int ppscanfull(pglp *p);

// Bucket partial pricing (bucket_pricing.cpp).
int pclass_b(const pglp *p, int j);
void pprdc3(pglp *p);
int pgetpj3(pglp *p);
void pbucket_append(pglp *p, int bucket, int j);

// Reference weights (reference_weights.cpp).
void preset_norms(pglp *p);
void pgetrow(pglp *p, int flag);
void pupdnorm1(pglp *p);
void pupdnorm2(pglp *p);
void pupdnorm3(pglp *p);
int pdscanfull(pglp *p);
int pdscancandy(pglp *p);
int pdrdc(pglp *p);

// ---------------------------------------------------------------------------
// Solution install (solution_install.cpp).
int zqi_spx_install_sol(pglp *p, ZQmodel *model);
// The same for a record that runs on the scaled problem, read in unscaled
// space through its power-of-two column and row factors (the record is left
// as it is). `factors_moderate`: every row factor and the factor of every
// column the model hears lies within [2^-64, 2^64), as the caller found in
// its test of the factors.
int zqi_spx_install_sol_scaled(pglp *p, ZQmodel *model, const double *cscal, const double *rscal,
                               bool factors_moderate);
int putsolution(ZQmodel *model, ZQsol *sol, pglp *p, int update);

// LP driver (lp_driver.cpp).
int zqi_spx_ret2err(pglp *p, int code);
int zqi_spx_switch_loop(pglp *p);
void zqi_spx_switch_pord(pglp *p);

// ---------------------------------------------------------------------------
// Termination, cycling, conditioning and alternative optima.
// The alternative termination test: 0 go on, 1 a final status, 2 switch.
int check_rdc(pglp *p);
// Nonbasic variables (statuses -1..-3) whose |d_j| <= tol.
int zqi_calc_djnul(const pglp *p, double tol);
// One step of the enumeration of alternative optimal bases: 0 go on, 2 out of
// memory, 10 pool full, 11 enough optima found, 12 call limit reached.
int zqi_check_optpool(pglp *p, int *nfound, int *ncalls);
// Pricer of the enumeration: the zero-reduced-cost variables in rotation.
int pgetpLj(pglp *p);
// The newest pivot's entering variable when it entered, or left, at least
// thr times among the last depth pivots; -1 otherwise.
int psimhist_chkcyc(const pglp *p, int depth, int thr);
// Sets the LU pivot-candidate count (logged with `word`, "new" or "set");
// the engine's answer, 0 when it accepted the value.
int pset_ratrange(pglp *p, int value, const char *word, int line);
// Factorises the starting basis and estimates its condition; an unstable
// basis is replaced by the slack basis (*slack = 1). 0, 2 out of memory.
int zqi_check_condest(pglp *p, int *slack);
// Carries the reference-weight pricer list over one pivot (the reduced costs
// were updated along the pivot row); the choice of the list, or of a full
// pricing when the list ran empty.
int pdupdrdc(pglp *p);
// True when the entering variable pivj is the superbasic variable next in
// line (the last of the list).
bool psuper_entering(const pglp *p);

// ---------------------------------------------------------------------------
// Tolerance schedule, condition-based tolerances and saved bases
// (primal_safeguards.cpp).
enum { PSPX_RESTORED = 0x1000 };  // a saved basis was put back, no iteration since
// Starts a cycle of the expanding primal tolerance (reps from 1% of reps0).
void zqi_init_expcyc(pglp *p);
// One step of the expanding primal tolerance; a finished cycle starts again
// on a fresh factorisation, without bound shifts.
void zqi_set_dynreps(pglp *p);
// The dual tolerance of the primal: ceps0, or with option bit 0x2000 a value
// that follows the size of the multipliers.
void zqi_set_dynceps(pglp *p);
// On a re-entry, tolerances from the condition of the starting basis.
void zqi_do_eps2cond(pglp *p);
void zqi_undo_eps2cond(pglp *p);
// Copies the current basis (and the reference weights) into *bas.
void psave_curbas(pglp *p, pglp::savbas *bas);
// Puts *bas back (counted in nused); false when nothing was saved.
bool prestore_bas(pglp *p, pglp::savbas *bas);

// Iteration log of the primal (primal_log.cpp): the column header, one line
// and the closing report of a run.
void pprinfo2h(pglp *p);
void pprinfo2(pglp *p);
void zqi_exit_msg(pglp *p, int lpcount);

// ---------------------------------------------------------------------------
// Refactorisation request with a trailing mark in its log line ("(*BERR)"
// when the factor update went wrong).
void preq_wfact_tag(pglp *p, int reason, int line, const char *tag);
// Factorises the current heading. A singular basis is repaired by logicals
// when `repair` is set; otherwise the factorisation is left as it is and 1
// returned. 0, 1 singular (no repair), 2 out of memory, 3 failure.
int primal_refactor_ex(pglp *p, int repair);
// Regions of the model's profiler that time the primal's routines.
enum {
  PPROF_PCHUZC = 20,
  PPROF_PCALCRDC = 23,
  PPROF_BTRAN_DUALUPD = 26,
  PPROF_PBASUPD = 27,
  PPROF_PCHECKTERM = 39,
};
// Adds the time and a call of the enclosing scope to a region of the
// model's profiler while profiling bit 0x1 of the record is set.
struct pprof_timer {
  const pglp *p = nullptr;
  int region = -1;
  double t0 = 0;
  pprof_timer(const pglp *rec, int k) {
    if (rec->proflevel & 1) start(rec, k);
  }
  ~pprof_timer() {
    if (p) stop();
  }
  pprof_timer(const pprof_timer &) = delete;
  pprof_timer &operator=(const pprof_timer &) = delete;
  void start(const pglp *rec, int k);
  void stop();
};
// Debug output of a run (primal_dump.cpp): the record written as an MPS file
// in the current directory (only under print bit 0x20000000; k < 0 numbers a
// run's entry dump), and the listing of a pivot history (print bit 0x40).
void pfwrite_glp(pglp *p, int k);
void pdisp_simhist(pglp *p, const phist *h, const char *title);
// Integer columns of the model the record was built from.
int pnumint(const pglp *p);
