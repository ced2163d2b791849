// Evaluation of a presolved nonlinear model. A request at a new reduced
// point expands it into the full model's space by the presolve's primal
// replay (once per point: later requests at the same point reuse it), then
// asks the full model's evaluator. A row's value is the full row's value
// with its linear part replaced by the reduced row's linear part, so that
// it agrees with the reduced right-hand side whatever the presolve did to
// the linear columns (fixings, substitutions, slack columns); partials are
// asked for the nonlinear columns only, which the presolve keeps as they
// are. Worker models evaluating one reduced model each use their own slice
// of the workspace; the expansion and the full evaluation then take a lock,
// since the full model's evaluator (an instruction-list store, say) serves
// one caller at a time. Second derivatives along a direction go the same
// way, the direction carried into the full columns.
#include "nlp/presolve_eval.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "nlp/nlp.h"
#include "presolve/cont/cont_presolve.h"
#include "tarvo.h"

namespace {

NlpPresolveMap *map_of(void *data) { return static_cast<NlpPresolveMap *>(data); }

bool same_point(const std::vector<double> &last, const double *x) {
  for (size_t j = 0; j < last.size(); ++j)
    if (!(last[j] == x[j])) return false;  // a NaN compares unequal
  return true;
}

bool row_is_nonlinear(const ZQmodel *red, int r) {
  if (r < 0) return red->nnlp_obj_nnz > 0;
  return red->nlp_rowcnt && red->nlp_rowcnt[r] > 0;
}

double linear_part(const std::vector<NlpPresolveMap::LinTerm> &terms, const double *x) {
  double s = 0.0;
  for (const auto &t : terms) s += t.coef * x[t.col];
  return s;
}

// Expansion of the reduced point x into the slice (when it is new).
void expand(NlpPresolveMap &mp, NlpPresolveMap::Slice &sl, ZQmodel *red, const double *x,
            int *newpt, int *nfail) {
  if (!*newpt && sl.cached && same_point(sl.last, x)) return;
  *newpt = 1;
  std::copy(x, x + mp.nred, sl.last.begin());
  sl.cached = true;
  int errors = 0;
  ZQcalSlacks(red, x, sl.sred.data(), &errors, 0, 1);
  *nfail += errors;
  gen_undo_pre_stack_no_dual(mp.ps, mp.full, sl.xfull.data(), sl.sfull.data(), x, sl.sred.data());
}

int evaluate(NlpPresolveMap &mp, NlpPresolveMap::Slice &sl, ZQmodel *red, int base, int row,
             int mode, double *x, int newpt, int *cols, int ncols, double *value,
             double *partials, int *nfail, bool detach) {
  const int r = base != 0 ? row - 1 : row;
  if (r < -1 || r >= mp.mred) return 1;
  if (mode >= 2 && cols)
    for (int k = 0; k < ncols; ++k) sl.mapped[k] = mp.colmap[cols[k] - base];
  if (red->sol) expand(mp, sl, red, x, &newpt, nfail);
  if (!row_is_nonlinear(red, r)) {
    if (mode != 2)
      *value = r < 0 ? ZQcalObjective(red, x, nfail) - red->objconst
                     : red->rhs[r] - sl.sred[r];
    return 0;
  }
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(mp.full->cb_fde);
  if (!fde) {
    ++*nfail;
    return 0;
  }
  const int fr = r >= 0 ? mp.rowmap[r] : -1;
  ZQsol *held = mp.full->sol;
  if (detach) mp.full->sol = nullptr;
  double v = 0.0;
  const int rc = fde(mp.full, mp.full->cb_fde_data, 0, fr, mode, sl.xfull.data(), newpt,
                     sl.mapped.data(), mode >= 2 ? ncols : 0, &v, sl.deriv.data(), nfail);
  if (detach) mp.full->sol = held;
  if (mode >= 2 && cols)
    for (int k = 0; k < ncols; ++k) partials[cols[k] - base] = sl.deriv[sl.mapped[k]];
  if (mode != 2)
    *value = v - linear_part(mp.full_lin[r + 1], sl.xfull.data()) +
             linear_part(mp.red_lin[r + 1], x);
  return rc;
}

// Second derivatives along dir: the point expanded when new, the direction
// scattered into the full columns when new (slack columns, being linear,
// take no part), then the full model's callback on the mapped columns.
int hessdc(NlpPresolveMap &mp, NlpPresolveMap::Slice &sl, ZQmodel *red, int row, double *x,
           double *dir, int newpt, int ncols, int *cols, double *result, bool detach) {
  auto hess = reinterpret_cast<ZQ_HESSDC_FUNC>(mp.full->cb_hessdccalc);
  if (!hess) return ZQERR_INTERNAL_ERROR;
  if (row < -1 || row >= mp.mred || ncols < 0 || ncols > mp.nred)
    return ZQERR_INDEX_OUT_OF_RANGE;
  for (int k = 0; k < ncols; ++k) {
    if (cols[k] < 0 || cols[k] >= mp.nred || mp.colmap[cols[k]] < 0 ||
        mp.colmap[cols[k]] >= mp.n)
      return ZQERR_INDEX_OUT_OF_RANGE;
    sl.mapped[k] = mp.colmap[cols[k]];
  }
  int nfail = 0;
  if (red->sol) expand(mp, sl, red, x, &newpt, &nfail);
  if (newpt || !sl.dir_cached || !same_point(sl.last_dir, dir)) {
    newpt = 1;
    std::copy(dir, dir + mp.nred, sl.last_dir.begin());
    sl.dir_cached = true;
    std::fill(sl.dfull.begin(), sl.dfull.end(), 0.0);
    for (int c = 0; c < mp.nred; ++c)
      if (mp.colmap[c] >= 0 && mp.colmap[c] < mp.n) sl.dfull[mp.colmap[c]] = dir[c];
  }
  const int fr = row >= 0 ? mp.rowmap[row] : -1;
  ZQsol *held = mp.full->sol;
  if (detach) mp.full->sol = nullptr;
  const int rc = hess(mp.full, mp.full->cb_hessdccalc_data, fr, sl.xfull.data(), sl.dfull.data(),
                      nullptr, nullptr, newpt, ncols, sl.mapped.data(), result);
  if (detach) mp.full->sol = held;
  return rc;
}

bool size_slice(const NlpPresolveMap &mp, NlpPresolveMap::Slice &sl) {
  try {
    sl.xfull.assign(mp.n + mp.ps->nextra + 1, 0.0);
    sl.sfull.assign(mp.m + 1, 0.0);
    sl.deriv.assign(mp.n + 1, 0.0);
    sl.last.assign(mp.nred, 0.0);
    sl.sred.assign(mp.mred + 1, 0.0);
    sl.mapped.assign(mp.nred + 1, 0);
    sl.cached = false;
    sl.last_dir.assign(mp.nred, 0.0);
    sl.dfull.assign(mp.n + 1, 0.0);
    sl.dir_cached = false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The linear entries (not at nonlinear positions) of every row of a model,
// by row; index 0 the objective's.
void linear_rows(const ZQmodel *md, std::vector<std::vector<NlpPresolveMap::LinTerm>> &out) {
  out.assign(md->ncons + 1, {});
  for (int j = 0; j < md->nvars; ++j) {
    if (!(md->nlp_obj_mark && md->nlp_obj_mark[j] > 0) && md->cost[j] != 0.0)
      out[0].push_back({j, md->cost[j]});
    for (int p = 0; p < md->acol_len[j]; ++p) {
      bool nl = false;
      for (int t = 0; md->nlp_len && t < md->nlp_len[j] && !nl; ++t)
        nl = md->nlp_pos[md->nlp_beg[j] + t] == p;
      const int k = md->acol_beg[j] + p;
      if (!nl && md->acoef[k] != 0.0) out[md->arow[k] + 1].push_back({j, md->acoef[k]});
    }
  }
}

}  // namespace

bool nlp_presolve_map_build(NlpPresolveMap *mp, ZQmodel *full, cont_poststack *ps) {
  const int *is = ps->st.istack;
  int top = ps->st.inuse;
  if (top < 2 || is[top - 1] != CPRE_REC_ROWMAP) return false;
  const int r = is[top - 2];
  const int *rows = is + top - 2 - r;
  top -= r + 2;
  if (top < 2 || is[top - 1] != CPRE_REC_COLMAP) return false;
  const int h = is[top - 2];
  const int *cols = is + top - 2 - h;
  mp->full = full, mp->ps = ps;
  mp->n = full->nvars, mp->m = full->ncons, mp->nred = h, mp->mred = r;
  mp->colmap.assign(cols, cols + h);
  mp->rowmap.assign(rows, rows + r);
  mp->rowinv.assign(mp->m, -1);
  for (int t = 0; t < r; ++t) mp->rowinv[rows[t]] = t;
  mp->slices.resize(1);
  return size_slice(*mp, mp->slices[0]);
}

int nlp_presolve_attach(NlpPresolveMap *mp, ZQmodel *red) {
  const ZQmodel *f = mp->full;
  std::vector<int> colinv(mp->n, -1);
  for (int c = 0; c < mp->nred; ++c)
    if (mp->colmap[c] >= 0 && mp->colmap[c] < mp->n) colinv[mp->colmap[c]] = c;
  // Every nonlinear row must survive: its function is evaluated whole.
  std::vector<int> beg(mp->nred + 1, 0), cnt(mp->nred, 0), rows, objcols;
  for (int c = 0; c < mp->nred; ++c) {
    beg[c] = static_cast<int>(rows.size());
    const int j = mp->colmap[c];
    if (j < 0 || j >= mp->n) continue;
    if (f->nlp_obj_mark && f->nlp_obj_mark[j] > 0) objcols.push_back(c);
    for (int t = 0; f->nlp_len && t < f->nlp_len[j]; ++t) {
      const int fr = f->arow[f->acol_beg[j] + f->nlp_pos[f->nlp_beg[j] + t]];
      if (mp->rowinv[fr] < 0) return ZQERR_NOT_SUPPORTED;
      rows.push_back(mp->rowinv[fr]), ++cnt[c];
    }
  }
  beg[mp->nred] = static_cast<int>(rows.size());
  // A nonlinear column the presolve removed is fixed in the expansion; a
  // nonlinear row losing all of its columns still counts its function.
  for (int fr = 0; fr < mp->m; ++fr)
    if (f->nlp_rowcnt && f->nlp_rowcnt[fr] > 0 && mp->rowinv[fr] < 0) return ZQERR_NOT_SUPPORTED;
  std::vector<double> zero(objcols.size(), 0.0);
  if (int rc = ZQloadNLPData(red, beg.data(), cnt.data(), nullptr, rows.data(),
                             static_cast<int>(objcols.size()), objcols.data(), zero.data()))
    return rc;
  // Linear parts: the full rows' by reduced row, and the reduced model's.
  std::vector<std::vector<NlpPresolveMap::LinTerm>> full_rows;
  linear_rows(f, full_rows);
  mp->full_lin.assign(mp->mred + 1, {});
  mp->full_lin[0] = full_rows[0];
  for (int r = 0; r < mp->mred; ++r) mp->full_lin[r + 1] = full_rows[mp->rowmap[r] + 1];
  linear_rows(red, mp->red_lin);
  red->cb_fde = reinterpret_cast<void *>(&FDE_gen_presolve);
  red->cb_fde_data = mp;
  // The reduced model never calls the full model's callback directly: its
  // numbering differs.
  const bool hess = f->cb_hessdccalc != nullptr;
  red->cb_hessdccalc = hess ? reinterpret_cast<void *>(&Hessdccalc_gen_presolve) : nullptr;
  red->cb_hessdccalc_data = hess ? mp : nullptr;
  return 0;
}

int FDE_gen_presolve(ZQmodel *red, void *data, int base, int row, int mode, double *x,
                     int new_point, int *cols, int ncols, double *value, double *partials,
                     int *nfail) {
  NlpPresolveMap &mp = *map_of(data);
  return evaluate(mp, mp.slices[0], red, base, row, mode, x, new_point, cols, ncols, value,
                  partials, nfail, true);
}

int FDE_gen_presolve_par(ZQmodel *worker, void *data, int base, int row, int mode, double *x,
                         int new_point, int *cols, int ncols, double *value, double *partials,
                         int *nfail) {
  NlpPresolveMap &mp = *map_of(data);
  const auto at = std::find(mp.workers.begin(), mp.workers.end(), worker);
  if (at == mp.workers.end()) return 1;
  NlpPresolveMap::Slice &sl = mp.slices[at - mp.workers.begin()];
  // The replay's slack-column values and the full evaluator are shared.
  std::lock_guard<std::mutex> hold(mp.full_lock);
  return evaluate(mp, sl, worker, base, row, mode, x, new_point, cols, ncols, value, partials,
                  nfail, false);
}

int Hessdccalc_gen_presolve(ZQmodel *red, void *data, int row, double *x, double *dir, double *,
                            double *, int new_point, int ncols, int *cols, double *result) {
  NlpPresolveMap &mp = *map_of(data);
  return hessdc(mp, mp.slices[0], red, row, x, dir, new_point, ncols, cols, result, true);
}

int Hessdccalc_gen_presolve_par(ZQmodel *worker, void *data, int row, double *x, double *dir,
                                double *, double *, int new_point, int ncols, int *cols,
                                double *result) {
  NlpPresolveMap &mp = *map_of(data);
  const auto at = std::find(mp.workers.begin(), mp.workers.end(), worker);
  if (at == mp.workers.end()) return ZQERR_INTERNAL_ERROR;
  NlpPresolveMap::Slice &sl = mp.slices[at - mp.workers.begin()];
  std::lock_guard<std::mutex> hold(mp.full_lock);
  return hessdc(mp, sl, worker, row, x, dir, new_point, ncols, cols, result, false);
}

int genpre_install_par_model_post_stack(NlpPresolveMap *mp, int k, ZQmodel **workers) {
  if (k <= 0) return 0;
  try {
    std::vector<NlpPresolveMap::Slice> slices(static_cast<size_t>(k));
    for (int w = 1; w < k; ++w)
      if (!size_slice(*mp, slices[w])) return ZQERR_OUT_OF_MEMORY;
    slices[0] = std::move(mp->slices[0]);
    mp->slices = std::move(slices);
    mp->workers.assign(workers, workers + k);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int w = 0; w < k; ++w) {
    if (workers[w]->cb_fde == reinterpret_cast<void *>(&FDE_gen_presolve))
      workers[w]->cb_fde = reinterpret_cast<void *>(&FDE_gen_presolve_par);
    if (workers[w]->cb_hessdccalc == reinterpret_cast<void *>(&Hessdccalc_gen_presolve))
      workers[w]->cb_hessdccalc = reinterpret_cast<void *>(&Hessdccalc_gen_presolve_par);
  }
  return 0;
}

void genpre_deinstall_par_model_post_stack(NlpPresolveMap *mp, ZQmodel **workers) {
  for (size_t w = 0; workers && w < mp->workers.size(); ++w) {
    if (workers[w]->cb_fde == reinterpret_cast<void *>(&FDE_gen_presolve_par))
      workers[w]->cb_fde = reinterpret_cast<void *>(&FDE_gen_presolve);
    if (workers[w]->cb_hessdccalc == reinterpret_cast<void *>(&Hessdccalc_gen_presolve_par))
      workers[w]->cb_hessdccalc = reinterpret_cast<void *>(&Hessdccalc_gen_presolve);
  }
  mp->workers.clear();
  mp->slices.resize(1);
}

bool genpre_use_pre_stack_red_x(const NlpPresolveMap *mp, double *xred, const double *xfull,
                                const double *sfull) {
  // The row of each slack column: one replay with the slack columns numbered
  // (1, 2, ...) and everything else 0 shows which row slack each one sets.
  std::vector<double> probe(mp->nred, 0.0), sred(mp->mred + 1, 0.0);
  std::vector<double> xf(mp->n + mp->ps->nextra + 1, 0.0), sf(mp->m + 1, 0.0);
  bool slacks = false;
  for (int c = 0; c < mp->nred; ++c)
    if (mp->colmap[c] >= mp->n) probe[c] = c + 1, slacks = true;
  std::vector<int> row_of(mp->nred, -1), sign_of(mp->nred, 1);
  if (slacks) {
    if (!gen_undo_pre_stack_no_dual(mp->ps, mp->full, xf.data(), sf.data(), probe.data(),
                                    sred.data()))
      return false;
    for (int i = 0; i < mp->m; ++i) {
      const double v = sf[i];
      const int c = static_cast<int>(std::lround(std::fabs(v))) - 1;
      if (c >= 0 && c < mp->nred && probe[c] == std::fabs(v))
        row_of[c] = i, sign_of[c] = v > 0 ? 1 : -1;
    }
  }
  for (int c = 0; c < mp->nred; ++c) {
    const int j = mp->colmap[c];
    if (j >= 0 && j < mp->n)
      xred[c] = xfull[j];
    else if (j >= mp->n && row_of[c] >= 0)
      xred[c] = sign_of[c] * sfull[row_of[c]];
    else
      return false;
  }
  return true;
}
