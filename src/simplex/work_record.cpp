// The simplex work record: building it from a model's linear data, copying
// the simplex parameters into it, its allocations and its release.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <new>
#include <vector>
#include <unistd.h>

#include "env/alloc.h"
#include "model/run_settings.h"
#include "foundation/random_generators.h"
#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Frees a block from the malloc family and nulls the caller's pointer through the reference. A
// null pointer passes through harmlessly, so releasing the same field twice does nothing the
// second time. Storage made with new must not come here.
template <class T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

void lu_log(ZQmodel *model, const char *text) { ZQlogmod(model, 1, "%s", text); }

// On failure the ring may be left half built: the header allocated, `entries` null, `size` still 0
// from the calloc. Nothing is undone here; the caller passes the error up and freeglp later
// releases what exists through free_hist. A size of 0 is valid and gives a ring without entries.
int alloc_hist(glp_hist **h, int size, int kind) {
  *h = static_cast<glp_hist *>(std::calloc(1, sizeof(glp_hist)));
  if (!*h) return ZQERR_OUT_OF_MEMORY;
  (*h)->top = -1;
  (*h)->kind = kind;
  if (size > 0) {
    // Not cleared: the ring reads only entries it wrote (from `top` back, and
    // past the start only once it wrapped), and untouched memory costs no
    // page faults for the many solves that pivot far fewer times than the
    // ring holds (two rings of 64 KB at the default refactorisation count).
    (*h)->entries = static_cast<glp_hist_entry *>(std::malloc(size * sizeof(glp_hist_entry)));
    if (!(*h)->entries) return ZQERR_OUT_OF_MEMORY;
    (*h)->size = size;
  }
  return 0;
}

void free_hist(glp_hist *&h) {
  if (!h) return;
  std::free(h->entries);
  std::free(h);
  h = nullptr;
}

}  // namespace

// Adds `amount` to one of the model's profiling counters and returns the new total. It returns 0
// and changes nothing when the model, its parameters or its counters are absent, when bit 0x800 of
// the profiler level is off, or when the index lies outside the table. Callers can therefore
// report events unconditionally.
int spx_count_event(ZQmodel *model, int idx, int amount) {
  if (!model || !model->SplexPam_ || !(model->SplexPam_->profiler_level & 0x800) ||
      !model->prof_counters || idx < 0 || idx >= MODEL_PROF_ROWS)
    return 0;
  model->prof_counters[idx].count += amount;
  return model->prof_counters[idx].count;
}

svec *spx_new_svec(int n, bool with_values) {
  svec *v = new (std::nothrow) svec();
  if (!v) return nullptr;
  // calloc may return null for a request of zero elements, which the test below would take for
  // exhausted memory, so at least one element is asked for.
  if (n < 1) n = 1;
  v->ind = static_cast<int *>(std::calloc(n, sizeof(int)));
  if (with_values) v->val = static_cast<double *>(std::calloc(n, sizeof(double)));
  // Without values `val` stays null by design, so it counts as a failure only when values were
  // wanted. freesparsv takes the half-built vector, because freeing a null array is harmless.
  if (!v->ind || (with_values && !v->val)) {
    freesparsv(v);
    return nullptr;
  }
  return v;
}

void freesparsv(svec *v) {
  if (!v) return;
  std::free(v->ind);
  std::free(v->val);
  delete v;
}

// Releases a list of sparse columns whose entries share one block each for indices and values,
// owned by element 0. Later elements are not freed one by one, so an array allocated separately
// for one of them would leak.
void freesparsv2(lu_spcol *list) {
  if (!list) return;
  std::free(list[0].ind);
  std::free(list[0].aux);
  std::free(list[0].val);
  std::free(list);
}

// Fills the record's settings and sizes from the model's parameters. It has to run before
// ZQI_spx_malloc, which takes its lengths from `m`, `n`, `nnz`, `refactfrq` and several of the
// flags set here. A missing model or parameter block returns an error before the record is
// touched.
int ZQI_spx_param(glp *g, int m, int n, int nnz, const double *, int objsense, ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const SplexPam *sp = model->SplexPam_;
  if (!sp) return ZQERR_INTERNAL_ERROR;
  g->model = model;
  g->m = m;
  g->n = n;
  g->nnz = nnz;
  g->objsense = objsense;

  g->itrlim = run_lp_itrlmt(model);
  g->prtfg = sp->lp_prtfg;
  // Flags taken with a mask keep the bit's own value, so a set one reads 0x80000 here, not 1. Test
  // them for nonzero rather than comparing them with 1.
  g->dumpglp = g->prtfg & 0x80000;
  g->prtfg_b25 = g->prtfg & 0x2000000;
  g->palloc = sp->lp_palloc;
  g->scale = run_lp_scale(model);  // the route may hand a scaling of its own
  g->dpswitch = sp->lp_dpswitch;
  g->inf = 1e30;
  g->bndinf = sp->lp_bndinf;
  g->reps = g->reps0 = run_solver_feastol(model);
  g->ceps = g->ceps0 = g->ceps_spx = run_solver_opttol(model);  // a call may hand its own
  g->reps_min = sp->lp_min_feastol;
  g->reps_max = sp->lp_max_feastol;
  g->ceps_min = sp->lp_min_opttol;
  g->ceps_max = sp->lp_max_opttol;
  g->pvteps = g->pvteps0 = sp->lp_piv_zerotol;
  g->pvteps_min = sp->lp_min_pivtol;
  g->pvteps_max = sp->lp_max_pivtol;
  g->pivbig = sp->lp_piv_bigtol;
  g->aijeps = sp->lp_aij_zerotol;
  g->bigm = sp->lp_bigm;
  g->ratrange = g->ratrange0 = sp->lp_ratrange;
  g->ppricing = run_splex_ppricing(model);
  g->dpricing = run_splex_dpricing(model);
  g->ppartial = sp->lp_ppartial;
  g->refactfrq = sp->splex_refacfrq;
  g->dualphase = sp->splex_dual_phase;
  g->usehist = 1;
  g->timlim = run_solver_timlmt(model);
  g->iusol = sp->solver_iusol;
  g->usecutoff = run_solver_usecutoffval(model);
  g->luupdtype = sp->lu_update_type;
  g->lumode2 = sp->lu_mode & 2;
  g->lucore = sp->lu_core == 0 ? LU_CORE_SLU : sp->lu_core;
  g->mkweps = sp->lu_eps_pivrel;
  // Takes bits 7 to 9 of the profiler level as a number from 0 to 7: a level of 0x180 gives 3.
  g->proflevel = (sp->profiler_level >> 7) & 7;
  g->pcolal = sp->lp_pcolal_factor / 100.0;
  // The parameter is a percentage, so 25 becomes 0.25. Writing the test as a negated comparison
  // also catches a NaN, which falls back to 0.1 along with zero and negative values.
  if (!(g->pcolal > 0)) g->pcolal = 0.1;
  g->maxmerge = sp->lp_maxmerge;
  // The default grows with the row count and with the refactorisation frequency, capped at 200: a
  // frequency of 100 and 500 rows give 50000. `refactfrq` must be set before this line.
  if (g->maxmerge <= 0) g->maxmerge = std::min(g->refactfrq, 200) * m;
  g->mergefact = sp->lp_mergefact;
  g->pertfact = sp->lp_pertfact;
  // The fallback lies just under the optimality tolerance: a tolerance of 1e-6 gives 9.99e-7.
  if (!(g->pertfact > 0)) g->pertfact = 0.999 * run_solver_opttol(model);
  g->dynobjfact = sp->lp_dynobjfact;
  g->dynobjmode = sp->lp_dynobjmode;
  g->solvermode = sp->solver_mode;
  g->basrecov = sp->lp_basrecov_method <= 0 ? 1 : sp->lp_basrecov_method;
  g->basrecov3 = g->basrecov == 3;
  g->polish_itrlmt = sp->lp_baspolish_itrlmt;
  g->polish_depth = sp->lp_baspolish_depth;
  g->polish_mode = sp->lp_baspolish_mode;
  g->oprfree = sp->lp_oprfree;
  for (int k = 0; k < 16; ++k) g->oprf_b[k] = g->oprfree & (1 << k);
  // Replaces what the loop stored for bit 9. This entry is on only when bits 8 and 9 are both set:
  // 0x200 alone gives 0, 0x300 gives 1.
  g->oprf_b[9] = ((g->oprfree & 0x300) == 0x300) ? 1 : 0;
  g->umode = sp->lp_umode;
  g->umode_b0 = g->umode & 1;
  g->umode_b1 = g->umode & 2;
  g->umode_b2 = g->umode & 4;
  g->xmode = sp->lp_xmode;
  g->nzhist = g->xmode & 1;
  g->objrowon = g->xmode & 4;
  // A provisional value, settled further down. With `xmode` 4 it is 1 and stays. With `xmode` 2 it
  // is 2, but `objrowon` is 0, so it falls back to 0 unless `dynobjmode` is positive.
  g->objrow = (g->xmode & 4) ? 1 : (g->xmode & 2);
  g->xmode_b3 = g->xmode & 8;
  g->xmode_b4 = g->xmode & 0x10;
  g->xmode_b5 = g->xmode & 0x20;
  g->xmode_b6 = g->xmode & 0x40;
  g->xmode_b7 = g->xmode & 0x80;
  g->iterbase = model->sol ? model->sol->sim_iter : 0;

  // The LU engine's own parameter copies and the model's services.
  g->lupar.num_candits = sp->lu_num_candits;
  g->lupar.max_updates = sp->lu_max_updates;
  g->lupar.print_level = sp->lu_print_level;
  g->lupar.lp_prtfg = sp->lp_prtfg;
  g->lupar.update_type = sp->lu_update_type;
  g->lupar.lu_mode = sp->lu_mode;
  g->lupar.profiler_level = sp->profiler_level;
  g->lupar.eps_diag = sp->lu_eps_diag;
  g->lupar.eps_nonz = sp->lu_eps_nonz;
  g->lupar.eps_pivabs = sp->lu_eps_pivabs;
  g->lupar.ini_rcond = sp->lu_ini_rcond;
  g->lupar.spvtol_update = sp->lu_spvtol_update;
  g->lupar.spvtol_ftran = sp->lu_spvtol_ftran;
  g->lupar.spvtol_btran = sp->lu_spvtol_btran;
  g->lusrv.log = lu_log;
  g->file_name = model->file_name;
  g->file_dir = model->file_dir;

  if (model_in_any_solve_mode(model) && g->nzhist) {
    // Must be cleared before the allocations, since ZQI_spx_malloc chooses between cleared and
    // uncleared storage for `dwork` by this flag.
    g->nzhist = 0;
    ZQlogmod(model, g->prtfg, "\nWarning: ignoring 'NZ_HISTOGRAM' setting for internal models");
  }
  // A positive `dynobjmode` forces the objective row on whatever `xmode` says. It has to come
  // before the test of `objrowon` below, which would otherwise drop the row.
  if (g->dynobjmode > 0) g->objrow = g->objrowon = 1;
  // An objective row that is not switched on would be removed again right
  // after the build; it is simply not built.
  if (!g->objrowon) g->objrow = 0;
  g->xstat = XSTAT_CONT;
  g->wfact = WFACT_INIT;
  g->nobasis = 1;
  g->npinf = -1;
  g->refactmin = 50;
  g->cond1est = 1;
  g->prgstat3 = g->prgstat4 = 1e30;
  g->prgtol1 = 1e-10;
  g->prgtol2 = 1e-5;
  g->prgtol3 = 1e-12;
  g->pertbase = 2e-4;
  g->iter = 0;
  g->nfact = 0;
  g->pobj = g->dobj = 0;
  g->deg = g->per = 0;
  g->nflip = 0;
  g->nsbas = 0;
  g->dualmode = 0;
  for (double &t : g->spx_totals) t = 0;
  for (int &w : g->nwfact) w = 0;
  if (model->msw_worker) g->state |= GLP_STATE_MSWORKER;
  // `m` raised to `mergefact`, cut to an integer and never below 20: with an exponent of 0.5,
  // 10000 rows give 100, while 100 rows give 10 and so 20. Zero rows skip the power, which a
  // negative exponent would make infinite and unfit for the cast.
  int cnd = m > 0 ? static_cast<int>(std::pow(static_cast<double>(m), g->mergefact)) : 0;
  g->rhscndmax = cnd > 20 ? cnd : 20;
  // The objective row brings one row and one column, and room for `n` cost entries and two more.
  // With 2 rows, 3 columns and 8 nonzeros the record becomes 3 by 4 with 13. From here on the
  // record's sizes can differ from the caller's `m` and `n`.
  if (g->objrow) {
    g->nnz += n + 2;
    g->m += 1;
    g->n += 1;
    g->nlogc += 2;
  }
  return 0;
}

// Allocates the record's arrays from its own sizes, in which an objective row is already counted;
// N covers columns and slacks. An error returns at once with the earlier arrays still attached,
// and the caller must hand the record to freeglp.
int ZQI_spx_malloc(glp *g) {
  const int m = g->m, n = g->n, N = n + m;
  int rc = 0;
  // Keeps the first error only. The allocations after a failed one still run, so `rc` has to be
  // tested before any of the new pointers is used.
  auto chk = [&rc](int code) {
    if (code && !rc) rc = code;
  };
  chk(DoubleMalloc(&g->objv, N, __FILE__, __LINE__));
  chk(DoubleCalloc(&g->rdc, N, __FILE__, __LINE__));
  chk(DoubleCalloc(&g->x, N, __FILE__, __LINE__));
  g->x_due = 0;
  chk(DoubleCalloc(&g->shift, N, __FILE__, __LINE__));
  // Read only by the build's nonzero histogram, which counts into it.
  chk(g->nzhist ? DoubleCalloc(&g->dwork, N, __FILE__, __LINE__)
                : DoubleMalloc(&g->dwork, N, __FILE__, __LINE__));
  chk(DoubleMalloc(&g->rhs, m, __FILE__, __LINE__));
  chk(DoubleMalloc(&g->clb, 2 * N, __FILE__, __LINE__));
  chk(DoubleMalloc(&g->cub, 2 * N, __FILE__, __LINE__));
  if (rc) return rc;
  // The bound arrays are twice N long: the first half holds the bounds in force, the second their
  // backup. `clb0` and `cub0` point into the same blocks and must not be freed themselves.
  g->clb0 = g->clb ? g->clb + N : nullptr;
  g->cub0 = g->cub ? g->cub + N : nullptr;
  chk(IntCalloc(&g->shiftmask, N, __FILE__, __LINE__));
  chk(IntCalloc(&g->cflag, N, __FILE__, __LINE__));
  chk(IntCalloc(&g->cflip, N, __FILE__, __LINE__));
  chk(IntCalloc(&g->sbidx, N, __FILE__, __LINE__));
  chk(DoubleCalloc(&g->sbval, N, __FILE__, __LINE__));
  chk(IntMalloc(&g->cbas, N, __FILE__, __LINE__));
  chk(IntMalloc(&g->rbas, m, __FILE__, __LINE__));
  chk(IntMalloc(&g->iwork_m, m, __FILE__, __LINE__));
  chk(IntMalloc(&g->oldbas.stat, N, __FILE__, __LINE__));
  chk(IntMalloc(&g->bestbas.stat, N, __FILE__, __LINE__));
  if (rc) return rc;
  g->oldbas.kind = 0;
  g->bestbas.kind = 1;
  g->prevbas.kind = 2;
  if (N > 0) {
    g->col = static_cast<lu_spcol *>(std::calloc(N, sizeof(lu_spcol)));
    if (!g->col) return ZQERR_OUT_OF_MEMORY;
    // Not cleared: the build writes each column's entries before anything
    // reads them, and every reader stops at a column's length (the room
    // left by dropped zeros is never read).
    int cap = g->nnz > 0 ? g->nnz : 1;
    // One index block and one value block, both hung on column 0, serve the entries of every
    // column; freesparsv2 relies on this. The capacity is at least 1 so that a null result can
    // only mean failure.
    g->col[0].ind = static_cast<int *>(std::malloc(cap * sizeof(int)));
    g->col[0].val = static_cast<double *>(std::malloc(cap * sizeof(double)));
    if (!g->col[0].ind || !g->col[0].val) return ZQERR_OUT_OF_MEMORY;
  }
  // Each ring holds two refactorisation intervals: a frequency of 100 gives 200 entries. A
  // frequency of zero or less gives rings with a header but no entries.
  int hsize = g->usehist ? 2 * (g->refactfrq > 0 ? g->refactfrq : 0) : 0;
  chk(alloc_hist(&g->simhist, hsize, 1));
  chk(alloc_hist(&g->simhist2, hsize, 2));
  chk(IntMalloc(&g->iwork_2nm, 2 * N + 2, __FILE__, __LINE__));
  chk(IntMalloc(&g->iwork_n, n, __FILE__, __LINE__));
  chk(IntMalloc(&g->flipidx, n, __FILE__, __LINE__));
  chk(DoubleMalloc(&g->xbar, m + 1, __FILE__, __LINE__));
  chk(CharMalloc(&g->rhsf, m, __FILE__, __LINE__));
  if (rc) return rc;
  const ZQmodel *model = g->model;
  if (g->xmode_b7 && model && model->stats && (model->stats->nint > 0 || model->stats->nbin > 0) &&
      n > 0) {
    // One block split into three lists of `n` entries. Only `intidx` owns it, and lpini later
    // takes a non-null `intidx` as the sign that integer columns are to be marked.
    chk(IntMalloc(&g->intidx, 3 * n, __FILE__, __LINE__));
    if (rc) return rc;
    g->binidx = g->intidx + n;
    g->ginidx = g->intidx + 2 * n;
  }
  if (!(g->svec_nm = spx_new_svec(N + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_b = spx_new_svec(N + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_m1 = spx_new_svec(m + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_m2 = spx_new_svec(m + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_a = spx_new_svec(m + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_m3 = spx_new_svec(m + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_m4 = spx_new_svec(m + 1, true))) return ZQERR_OUT_OF_MEMORY;
  if (!(g->svec_n4 = spx_new_svec(n + 1, false))) return ZQERR_OUT_OF_MEMORY;
  g->prof = model ? model->prof_regions : nullptr;
  return 0;
}

// Releases a record at whatever stage its build stopped, relying on fields not yet allocated being
// null. Pointers into other blocks, such as `clb0`, `cub0`, `binidx` and `ginidx`, are left out
// because their owners are freed here. The event is counted first, while the record's model can
// still be read.
void freeglp(glp *g) {
  if (!g) return;
  spx_count_event(g->model, SPX_EVT_FREEGLP, 1);
  glp_bridge_retire(g);
  spx_record_drop_loaded_factors(g);
  g->cond4_due = 0;  // the record goes, and its figures with it
  ZQI_lu_delete(g);
  release(g->objv);
  release(g->objv_x);
  release(g->objv_bak);
  release(g->rdc);
  release(g->x);
  release(g->shift);
  release(g->dwork);
  release(g->rhs);
  release(g->clb);
  release(g->cub);
  release(g->shiftmask);
  release(g->cflag);
  release(g->cflip);
  release(g->sbidx);
  release(g->sbval);
  release(g->cbas);
  release(g->rbas);
  release(g->iwork_m);
  release(g->iwork_n);
  release(g->iwork_2nm);
  release(g->flipidx);
  release(g->xbar);
  release(g->rhsf);
  release(g->intidx);
  release(g->sbasidx);
  release(g->sbasval);
  release(g->oldbas.stat);
  release(g->bestbas.stat);
  release(g->prevbas.stat);
  release(g->refw);
  release(g->dweight);
  release(g->pweight);
  release(g->rhsper);
  release(g->refw_bak);
  release(g->dweight_bak);
  release(g->pweight_bak);
  release(g->rhsper_bak);
  release(g->rscal);
  release(g->cscal);
  release(g->colrec);
  freesparsv2(g->col);
  freesparsv2(g->row);
  g->col = g->row = nullptr;
  for (svec **v : {&g->svec_nm, &g->svec_b, &g->svec_m1, &g->svec_m2, &g->svec_a, &g->svec_m3,
                   &g->svec_m4, &g->svec_n4}) {
    freesparsv(*v);
    *v = nullptr;
  }
  if (g->djlist) {
    list_destroy_nodes(g->djlist);
    list_destroy(g->djlist);
    g->djlist = nullptr;
  }
  free_hist(g->simhist);
  free_hist(g->simhist2);
  if (g->rg) ZQdisposeRG(&g->rg);
  delete g;
}

// Creates the random generator on first use, with a fixed seed so that each record starts from the
// same sequence. `rg_made` is set before the attempt, so a failed creation is not repeated and
// later calls return null too.
RG *spx_rg(glp *g) {
  if (!g->rg_made) {
    g->rg_made = true;
    g->rg = ZQcreateRG(g->rg_env, -1);
    if (g->rg) zqi_set_rg_seed(g->rg, 10007);
  }
  return g->rg;
}

// Builds a complete record or none. Parameters fix the sizes, then come allocation, the matrix
// build, scaling, the bound backup and the LU engine, each step using what the one before left. A
// failure frees the partial record, stores its code in `error` and returns null; on success
// `error` is not written.
glp *lpini(ZQmodel *model, int objsense, int m, int n, const double *cost, const int *colstart,
           double objconst, const int *collen, const int *rowidx, const double *val,
           const double *rhs, const double *lb, const double *ub, const char *rowtype, int *error) {
  auto fail = [error](glp *g, int code) -> glp * {
    freeglp(g);
    if (error) *error = code;
    return nullptr;
  };
  if (!model) return fail(nullptr, ZQERR_ILLEGAL_NULL_POINTER);
  // Arrays are required only where there is something to read: `colstart` with columns, `rhs` and
  // `rowtype` with rows. A model with no rows or no columns is accepted.
  if (m < 0 || n < 0 || (n > 0 && !colstart) || (m > 0 && (!rhs || !rowtype)))
    return fail(nullptr, ZQERR_ILLEGAL_NULL_POINTER);
  spx_count_event(model, SPX_EVT_LPINI, 1);
  glp *g = new (std::nothrow) glp();
  if (!g) return fail(nullptr, ZQERR_OUT_OF_MEMORY);
  int printlevel = model->SplexPam_ ? model->SplexPam_->lp_printlevel : 0;
  if (printlevel > 0)
    ZQlogmod(model, 1, "\nInitializing a new GLP instance, lp_print_level:%d", printlevel);
  g->tstart = lt_get_cputime();
  // Counts the span of the column starts plus one slack entry per row: starts 0, 2, 5 with two
  // rows give 7. `colstart` therefore needs `n` + 1 elements.
  int nnz = (n > 0 ? colstart[n] - colstart[0] : 0) + m;
  if (int rc = ZQI_spx_param(g, m, n, nnz, cost, objsense, model)) return fail(g, rc);
  glp_bridge_spare_fit(g->m, g->n);
  if (int rc = ZQI_spx_malloc(g)) return fail(g, rc);
  if (int rc =
          ZQI_spx_mbuild2(g, cost, colstart, collen, rowidx, val, objconst, rhs, lb, ub, rowtype))
    return fail(g, rc);
  zqi_chuz_scal(g);
  if (int rc = ZQI_spx_mscale(g)) return fail(g, rc);
  // Backups equal to the bounds in force, so that a restore before the
  // simplex took its own backup cannot bring in undefined bounds.
  zqi_backup_bnds(g);
  if (int rc = ZQI_lu_create(g)) return fail(g, rc);
  g->rg_env = model->env;
  if (g->intidx && !(g->state & GLP_STATE_INTMARKED)) zqi_mark_int(g);
  return g;
}

glp *spx_lpini_model(ZQmodel *model, int *error) {
  if (!model) {
    if (error) *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  // A range row becomes an inequality whose slack is bounded by the range: an
  // equality with a positive range a 'G' row, with a negative one an 'L' row.
  const int m = model->ncons, n = model->nvars;
  std::vector<char> types;
  const char *rowtype = model->contype;
  bool ranged = false;
  if (model->rng_val && model->contype) {
    // Stops at the first nonzero range. When there is none, the row types are passed on without a
    // copy.
    for (int i = 0; i < m && !ranged; ++i) ranged = model->rng_val[i] != 0.0;
    if (ranged) {
      try {
        types.assign(model->contype, model->contype + m);
      } catch (const std::bad_alloc &) {
        if (error) *error = ZQERR_OUT_OF_MEMORY;
        return nullptr;
      }
      for (int i = 0; i < m; ++i) {
        const double r = model->rng_val[i];
        // Only equality rows change type, and only in the copy, so the model's own types stay as
        // they were. A range of 5 makes the row 'G', one of -5 makes it 'L'.
        if (r != 0.0 && (types[i] == 'E' || types[i] == 'e')) types[i] = r > 0 ? 'G' : 'L';
      }
      rowtype = types.data();
    }
  }
  glp *g = lpini(model, model->objsense, m, n, model->cost, model->acol_beg, model->objconst,
                 model->acol_len, model->arow, model->acoef, model->rhs, model->lb, model->ub,
                 rowtype, error);
  if (!g || !ranged) return g;
  // Slack bounds follow the row scale (a scaled slack is r times the slack).
  for (int i = 0; i < m; ++i) {
    const double r = model->rng_val[i];
    const char t = rowtype[i];
    if (r == 0.0 || t == 'N' || t == 'n') continue;
    // Uses the record's column count, not the model's, because an objective row adds a column and
    // moves the slacks up by one.
    const int k = g->n + i;
    // The sign of the range has already chosen the row type, so only its size counts here: a range
    // of -6 with a row scale of 0.5 bounds the slack at 3. lpini has already taken its bound
    // backup, so the value goes into both halves.
    const double u = std::fabs(r) * (g->scale && g->rscal ? g->rscal[i] : 1.0);
    g->cub[k] = u;
    g->cub0[k] = u;
  }
  return g;
}

ZQenv *ZQI_spx_getenv(const glp *g) { return g && g->model ? g->model->env : nullptr; }

ZQmodel *ZQI_spx_getmod(const glp *g) { return g ? g->model : nullptr; }

// Returns the matching bits themselves, not 0 or 1; a null record has none.
int zqi_isstate(const glp *g, int mask) { return g ? (g->state & mask) : 0; }

void ZQsplexResetTime(ZQmodel *model) {
  if (!model) return;
  // One clock reading serves both the record and the model, so their start times agree exactly.
  lt_time now = lt_get_cputime();
  if (model->glp_) model->glp_->tstart = now;
  model->create_time = now;
}

void print_line_log(const char *text) {
  if (text) std::fputs(text, stdout);
  std::fflush(stdout);
  std::fclose(stdout);
}
