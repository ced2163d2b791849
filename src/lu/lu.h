// The LU interface: one basis factorisation per simplex work record, reached
// only through the ZQI_lu_ functions below, which forward to the engine the
// record selects (3 native clu, 4 slu, 5 glu adapter, 6 xlu).
//
// The simplex work record carries the members of `glp_lu` (it derives from it
// or embeds it and passes its address); the interface reads the basis columns
// through `col` and `rbas` and reaches the owning model only through the
// service pointers at the end of the record, which the work-record builder
// fills from the model.
#pragma once

#include "lu/slu.h"
#include "lu/svec.h"

struct ZQmodel;
struct ZQenv;
struct clu;
struct glu;
struct xlu;

// Refactorisation advice codes; the engines answer 0, 2 or 10.
enum {
  WFACT_NO = 0,
  WFACT_INIT = 1,
  WFACT_REFACT = 2,
  WFACT_MAXDMERGE = 3,
  WFACT_CHKOPT = 4,
  WFACT_CHKFSB = 5,
  WFACT_NUMERR = 6,
  WFACT_CHKUNB = 7,
  WFACT_PHASECHG = 8,
  WFACT_ENDPERT = 9,
  WFACT_DENSETA = 10,
  WFACT_LUSPACE = 11,
  WFACT_BUPERR = 12,
  WFACT_CYCLING = 13,
};

// Engine modes of `lucore`.
enum { LU_CORE_CLU = 3, LU_CORE_SLU = 4, LU_CORE_GLU = 5, LU_CORE_XLU = 6 };

// Copies of the model's LU parameters (its SplexPam block), filled by the
// work-record builder; the defaults are the parameters' defaults.
struct glp_lu_params {
  int num_candits = 4;                     // ZQ_IPARAM_LU_NUM_CANDITS
  int max_updates = 500;                   // ZQ_IPARAM_LU_MAX_UPDATES
  int print_level = 0;                     // ZQ_IPARAM_LU_PRINT_LEVEL
  int lp_prtfg = 0;                        // ZQ_IPARAM_LP_PRTFG
  int update_type = 1;                     // ZQ_IPARAM_LU_UPDATE_TYPE
  int lu_mode = 0;                         // ZQ_IPARAM_LU_MODE
  int profiler_level = 0;                  // ZQ_IPARAM_PROFILER_LEVEL
  double eps_diag = 2.22044604925032e-16;  // ZQ_DPARAM_LU_EPS_DIAG
  double eps_nonz = 2.22044604925032e-16;  // ZQ_DPARAM_LU_EPS_NONZ
  double eps_pivabs = 1e-8;                // ZQ_DPARAM_LU_EPS_PIVABS
  double ini_rcond = 0.01;                 // ZQ_DPARAM_LU_INI_RCOND
  double spvtol_update = 0.001;            // ZQ_DPARAM_LU_SPVTOL_UPDATE
  double spvtol_ftran = 0.2;               // ZQ_DPARAM_LU_SPVTOL_FTRAN
  double spvtol_btran = 0.1;               // ZQ_DPARAM_LU_SPVTOL_BTRAN
};

// Services of the owning model. Any may be null: no log, progress items 0,
// no profiler regions.
struct glp_lu_services {
  // ZQlogmod(model, 1, "%s", text)
  void (*log)(ZQmodel *model, const char *text) = nullptr;
  // ZQgetQuickbackInfo(model, 1, id, value)
  int (*quickback)(ZQmodel *model, int id, int *value) = nullptr;
  // opens (start 1) or closes (start 0) a timing region of the model's profiler
  void (*prof)(ZQmodel *model, const char *region, int start) = nullptr;
};

// Members of the simplex work record that the LU interface uses.
struct glp_lu {
  // owner and engines
  ZQmodel *model = nullptr;  // owning model; null: engine defaults, no log
  int lucore = LU_CORE_SLU;  // engine in use (LU_CORE_*)
  struct clu *clu = nullptr;  // engine records, the one of lucore built on demand
  struct slu *slu = nullptr;
  struct glu *glu = nullptr;
  struct xlu *xlu = nullptr;
  // An engine of the same order whose work storage the next ZQI_lu_create
  // takes over instead of allocating its own; cleared by the create.
  struct slu *slu_donor = nullptr;
  // basis matrix
  int m = 0, n = 0;         // rows and structural columns
  int nnz = 0;              // entries of col, slack entries included
  lu_spcol *col = nullptr;  // n+m columns
  int *rbas = nullptr;      // basis heading, m entries
  svec *svec_m1 = nullptr;  // FTRANned entering column kept for the update
  // the pivot of the update in progress
  int pivi = 0;        // pivot row
  double pivcoe = 0;   // pivot element
  int pivdir = 0;      // direction of the entering variable
  int pivnz = 0;       // entries of the entering column
  int nobasis = 0;     // 1 while no factorisation exists
  // refactorisation control and counters
  int refactfrq = 100, refactmin = 50;  // updates before a refactorisation: limit, minimum
  int nupd = 0;        // updates since the last factorisation
  int nfact = 0;       // factorisations so far
  double mkweps = 0.5;   // threshold of the Markowitz pivot choice
  double aijeps = 1e-12;  // entries below this count as zero
  int ratrange = 4;    // ratio-test passes
  double palloc = 1.0;  // room factor of the factor storage
  double avgftnz = 0, avgbtnz = 0;  // average FTRAN and BTRAN result lengths
  int luupdtype = 1;   // update kind of the engine
  double rcond = 1, cond2est = 1, cond4est = 1;  // reciprocal condition and two estimates
  // 1 while cond4est (the log-sum estimate, read rarely) is still to be taken
  // from the factors in the engine, which are still the factorisation's
  // own: read it through ZQI_lu_cond4est. Whatever changes or drops those
  // factors takes it first; a record handing its factors to another hands
  // the estimate with them.
  int cond4_due = 0;
  // 0 when nothing reads this record's log-sum estimate: its factorisations
  // leave none due, and none handed to it with factors stays due.
  int cond4_read = 1;
  int prtfg_b25 = 0;   // bit 25 of the print flags (engine log)
  int proflevel = 0;   // profiler level of the engines
  glp_lu_params lupar;    // engine parameters
  glp_lu_services lusrv;  // log, callback and profiler services of the owner
  // Where the model was read from, for dump names (may be null or empty).
  const char *file_name = nullptr, *file_dir = nullptr;
  const char *parent_file_name = nullptr, *parent_file_dir = nullptr;
};

// Life cycle.
int ZQI_lu_create(glp_lu *glp);
void ZQI_lu_delete(glp_lu *glp);
int ZQI_lu_redim(glp_lu *glp, int newdim);

// Factorisation and its results.
int ZQI_lu_fact(glp_lu *glp);
// ZQI_lu_fact for a caller that knows the engine's factors were made of the
// heading rbas over the columns col holds now, with no update since: when
// the engine's factors are a clean factorisation at its present settings
// (slu_keep_factors), they stay and the record gets what ZQI_lu_fact leaves,
// 0; else nothing changes and 1 is returned (factorise).
int ZQI_lu_keep_factors(glp_lu *glp);
int ZQI_lu_tpos(glp_lu *glp);
int ZQI_lu_stat(glp_lu *glp);
int ZQI_lu_get_rank(glp_lu *glp);
int ZQI_lu_sing_num(glp_lu *glp, int *count);
int ZQI_lu_sing_idx(glp_lu *glp, int *row, int *col, int k);

// Solves.
int ZQI_lu_ftran(glp_lu *glp, svec *rhs, svec *result, int keep);
int ZQI_lu_ftran2(glp_lu *glp, svec *rhs1, svec *result1, svec *rhs2, svec *result2, int keep);
// ZQI_lu_ftran and ZQI_lu_ftran2 with the result (of the second
// right-hand side, for the pair) taken straight into the dense array dst
// and listed in dind, entry for entry as scattering the packed result in
// list order would put them; that result keeps the count only. Keeping it
// for the update, the single solve is taken only where the update keeps
// its own spike (Forrest-Tomlin): each column then comes once, nonzero, so
// into a dst that is zero on entry this is also what taking the packed
// result while passing over zeros and rows already set gives. Return the
// count, or -1 with nothing done when the solve would not give a packed
// result (a dense right-hand side, for the pair one without entries, the
// dense route, another engine) or, keeping, another update: the caller
// then solves and takes the result itself. With dst_clear the caller
// vouches that dst holds +0 everywhere (entries past the result's may be
// written their +0 again).
int ZQI_lu_ftran_take(glp_lu *glp, svec *rhs, svec *result, int keep, double *dst, int *dind,
                      bool dst_clear = false);
// Given dst1, the pair takes its first result too, kept for the update, as
// the single solve takes a kept result (its count in result1->nnz), and is
// declined where that would be.
int ZQI_lu_ftran2_take(glp_lu *glp, svec *rhs1, svec *result1, svec *rhs2, svec *result2, int keep,
                       double *dst2, int *dind2, double *dst1 = nullptr, int *dind1 = nullptr);
int ZQI_lu_btran(glp_lu *glp, svec *rhs, svec *result);
// ZQI_lu_btran with the result taken straight into the dense array dst and
// listed in dind from position top, as the caller would take the packed
// result (a zero, or a row whose dst entry is nonzero, passed over); result
// keeps the count and the row list only. Returns the new list length, or -1
// with nothing done when the solve would not give a packed result (a dense
// right-hand side, a result that keeps the sparse form, another engine):
// the caller then solves and takes the result itself. dst_clear as for
// slu_do_btran_ss_take: dst holds no nonzero, and may be left with a zero
// of either sign where no row is listed; result's row list is then in
// decreasing step order.
int ZQI_lu_btran_take(glp_lu *glp, svec *rhs, svec *result, double *dst, int *dind, int top,
                      bool dst_clear = false);
int ZQI_lu_sparsify(int n, svec *vec, double ratio);

// Updates and advice.
int ZQI_lu_update(glp_lu *glp);
int ZQI_lu_get_wfact(glp_lu *glp);
int ZQI_lu_eta_size(glp_lu *glp);
void ZQI_lu_reset_lusp(glp_lu *glp);
void ZQI_lu_eta_roll(glp_lu *glp, int k);

// Parameters and information.
int ZQI_lu_set_ipar(glp_lu *glp, int id, int value);
int ZQI_lu_get_ipar(glp_lu *glp, int id, int *value);
int ZQI_lu_set_dpar(glp_lu *glp, int id, double value);
int ZQI_lu_get_dpar(glp_lu *glp, int id, double *value);
int ZQI_lu_set_vinfo(glp_lu *glp, int id, svec *vec);
int ZQI_lu_get_iinfo(glp_lu *glp, int id, int *value);
int ZQI_lu_get_dinfo(glp_lu *glp, int id, double *value);
double ZQI_lu_get_condest(glp_lu *glp, int kind);
// The log-sum condition estimate of the last factorisation (cond4est),
// taken from the factors when it is still due.
double ZQI_lu_cond4est(glp_lu *glp);
// The estimate goes with factors `from` handed to `to` (which held none of
// its own worth keeping): still due, `to` takes it from them when read.
void ZQI_lu_hand_cond4est(glp_lu *to, glp_lu *from);
double ZQI_lu_get_rcond(glp_lu *glp);
int ZQI_lu_npcand(glp_lu *glp);
int ZQI_lu_num_lnonz(glp_lu *glp);
int ZQI_lu_num_unonz(glp_lu *glp);
int ZQI_lu_num_pnonz(glp_lu *glp);
int ZQI_lu_num_spsize(glp_lu *glp);
int ZQI_lu_lusp_len(glp_lu *glp);
slu_prof_entry *ZQI_lu_profiles(glp_lu *glp);
int ZQI_lu_num_profiled(glp_lu *glp);
void ZQI_lu_disp_params(glp_lu *glp);
int ZQI_lu_map_stat();

// Callbacks handed to the slu engine.
int ZQI_lu_datacol(glp_lu *glp, int j, int **ind, double **val);
void ZQI_lback_slu(slu *s, const char *text, glp_lu *glp);

// Dump of the factors; a null path builds the name from the model's file.
int ZQI_lu_dump(glp_lu *glp, const char *path);
// The name a null-path dump writes to, built into buf (size bytes);
// 0, or -1 when it does not fit.
int ZQI_lu_dump_name(glp_lu *glp, char *buf, int size);

// Entries for an external MUMPS library, which this system does not offer.
int ZQloadMUMPS(ZQenv *env);
int ZQunloadMUMPS(ZQenv *env);
const char *ZQgetMUMPSDllName(ZQenv *env);
