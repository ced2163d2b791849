// Changing values of a loaded model in place: coefficients of one column,
// right-hand sides, row and column types, bounds, costs and the objective
// constant. Every index and letter is checked before the first change.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "model/external_solver.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "simplex/glp.h"

namespace {

// Value form of the external forwarding: the relay's code, or 0 after the
// back end's model is dropped when the relay is missing.
template <typename Call>
int forward_value(ZQmodel *m, bool present, Call call) {
  if (!m->ext_model) return 0;
  if (present) return call(model_xsolver(m));
  model_release_ext_model(m);
  return 0;
}

bool has_relay(ZQmodel *m, bool (*pick)(const ZQxsolver *)) {
  const ZQxsolver *xs = model_xsolver(m);
  return xs && pick(xs);
}

int check_rows(const ZQmodel *m, int n, const int *rows) {
  for (int t = 0; t < n; ++t)
    if (rows[t] < 0 || rows[t] >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  return 0;
}

int check_cols(const ZQmodel *m, int n, const int *cols) {
  for (int t = 0; t < n; ++t)
    if (cols[t] < 0 || cols[t] >= m->nvars) return ZQERR_INDEX_OUT_OF_RANGE;
  return 0;
}

// Solution marks shared by the value edits: model status loaded, basic status
// loaded unless unavailable, primal status `primal` unless unavailable.
void solution_marks(ZQmodel *m, int primal, bool clear_method) {
  ZQsol *s = m->sol;
  if (!s) return;
  s->model_status = ZQ_STATUS_LOADED;
  if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
  if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = primal;
  if (clear_method) s->method = 0;
}

// While the MIP solve has written the semicontinuous set as rows, the
// columns are plain columns whose bounds the search tightens and restores.
bool is_semicontinuous(const ZQmodel *m, int j) {
  return m->sc_loading == 0 && !m->mip->sc_reformulated && m->nsc > 0 && m->sc_pos && m->sc_pos[j] > 0;
}

}  // namespace

extern "C" ZQ_API int ZQmodifyAj(ZQmodel *model, int col, int nrows, const int *rows,
                                 const double *vals) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (nrows < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (nrows > 0 && !rows) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (col < 0 || col >= m->nvars) return model_fail(m, ZQERR_INDEX_OUT_OF_RANGE);
  if (int rc = model_check_coef_rows(m, "coefficient change", nrows, rows)) return rc;
  if (int rc = model_check_values(m, "coefficients", nrows, vals, false)) return rc;
  // A row listed twice would leave the column with two entries of one row.
  std::vector<std::pair<int, double>> req;
  try {
    req.reserve(nrows);
    for (int t = 0; t < nrows; ++t) req.emplace_back(rows[t], vals ? vals[t] : 0.0);
  } catch (const std::bad_alloc &) {
    return model_fail(m, ZQERR_OUT_OF_MEMORY);
  }
  std::sort(req.begin(), req.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  for (size_t t = 1; t < req.size(); ++t)
    if (req[t].first == req[t - 1].first) return model_fail(m, ZQERR_INDEX_DUPLICATE);
  if (!m->acol_sorted)
    if (int rc = ZQtransposeA(m)) return model_fail(m, rc);

  // Rows already in the column are overwritten; the others are inserted.
  const int *cr = m->arow + m->acol_beg[col];
  const int clen = m->acol_len[col];
  std::vector<char> present;
  try {
    present.assign(req.size(), 0);
  } catch (const std::bad_alloc &) {
    return model_fail(m, ZQERR_OUT_OF_MEMORY);
  }
  int missing = 0;
  for (size_t t = 0; t < req.size(); ++t) {
    present[t] = std::binary_search(cr, cr + clen, req[t].first);
    missing += !present[t];
  }
  const int room = m->acol_beg[col + 1] - m->acol_beg[col] - clen;
  const int need = missing - room;
  if (need > 0) {
    const int end = m->acol_beg[m->nvars];
    if (m->nnz_alloc - need < end) {
      int rc = ZQsetProbAllocSizes(m, -1, -1, -1, m->nnz_alloc + need + 100, -1, -1);
      if (rc) return rc;
    }
    const int from = m->acol_beg[col + 1];
    std::memmove(m->arow + from + need, m->arow + from, sizeof(int) * (end - from));
    std::memmove(m->acoef + from + need, m->acoef + from, sizeof(double) * (end - from));
    for (int j = col + 1; j <= m->nvars; ++j) m->acol_beg[j] += need;
  }
  int *ar = m->arow + m->acol_beg[col];
  double *av = m->acoef + m->acol_beg[col];
  int len = m->acol_len[col];
  for (size_t t = 0; t < req.size(); ++t) {
    const int r = req[t].first;
    int q = static_cast<int>(std::lower_bound(ar, ar + len, r) - ar);
    if (present[t]) {
      av[q] = req[t].second;
      continue;
    }
    std::memmove(ar + q + 1, ar + q, sizeof(int) * (len - q));
    std::memmove(av + q + 1, av + q, sizeof(double) * (len - q));
    ar[q] = r;
    av[q] = req[t].second;
    ++len;
    if (m->nlp_len && m->nlp_pos && m->nlp_len[col] > 0)
      for (int e = m->nlp_beg[col]; e < m->nlp_beg[col] + m->nlp_len[col]; ++e)
        if (m->nlp_pos[e] >= q) ++m->nlp_pos[e];
    ++m->nnz_used;
    ++m->nnz;
  }
  m->acol_len[col] = len;

  ZQdeleteJacobian(m);
  model_cutpool_mark_column_edit(m, nrows, rows);
  model_status_mark(m);
  solution_marks(m, ZQ_STATUS_UNKNOWN, true);
  model_presolve_drop(m);
  int ext = 0;
  ZQxsolver *xs = model_xsolver(m);
  if (m->ext_model && xs && xs->change_aj) {
    ext = xs->change_aj(m, m->ext_model, col, nrows, rows, vals);
    void *h = m->ext_model;
    m->ext_model = nullptr;
    ZQfreeSolverMemory(m);
    m->ext_model = h;
  } else {
    ZQfreeSolverMemory(m);
  }
  ZQfreeNLPSolverMemory(m);
  if (!model_in_mip(m)) model_mip_status_mark(m);
  model_structure_drop(m);
  return ext ? model_fail(m, ext) : 0;
}

int ZQmodifyAij(ZQmodel *model, int row, int col, double value) {
  return ZQmodifyAj(model, col, 1, &row, &value);
}

extern "C" ZQ_API int ZQmodifyRHS(ZQmodel *model, int n, const int *rows, const double *rhs) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (n == 0) return 0;
  if (n < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (!rows || !rhs || !m->rhs) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = check_rows(m, n, rows)) return model_fail(m, rc);
  if (int rc = model_check_values(m, "right-hand sides", n, rhs, false)) return rc;
  model_lp_data_changed(m);
  for (int t = 0; t < n; ++t) m->rhs[rows[t]] = rhs[t];
  int ext =
      forward_value(m, has_relay(m, [](const ZQxsolver *x) { return x->change_rhs != nullptr; }),
                    [&](ZQxsolver *x) { return x->change_rhs(m, m->ext_model, n, rows, rhs); });
  model_status_mark(m);
  solution_marks(m, ZQ_STATUS_UNKNOWN, true);
  model_mip_status_mark(m);
  return ext ? model_fail(m, ext) : 0;
}

extern "C" ZQ_API int ZQmodifyConstraintType(ZQmodel *model, int n, const int *rows,
                                             const char *types) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (n == 0) return 0;
  if (n < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (!rows || !types || !m->contype) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = check_rows(m, n, rows)) return model_fail(m, rc);
  for (int t = 0; t < n; ++t) {
    char c = types[t];
    if (c != 'E' && c != 'G' && c != 'L' && c != 'N')
      return model_fail(m, ZQERR_PARAMETER_OUT_OF_RANGE);
  }
  for (int t = 0; t < n; ++t) m->contype[rows[t]] = types[t];
  model_lp_data_changed(m);
  int ext = forward_value(
      m, has_relay(m, [](const ZQxsolver *x) { return x->change_contypes != nullptr; }),
      [&](ZQxsolver *x) { return x->change_contypes(m, m->ext_model, n, rows, types); });
  model_status_mark(m);
  solution_marks(m, ZQ_STATUS_LOADED, false);
  model_mip_status_mark(m);
  model_stats_mark(m);
  return ext ? model_fail(m, ext) : 0;
}

namespace {

// Basis status of a nonbasic column after its lower (upper) bound changed.
void adjust_status_lower(ZQmodel *m, int j, double old_lb, double new_lb) {
  int &st = m->sol->cbas[j];
  if (st >= 0) return;
  if (old_lb == m->ub[j])
    st = ZQ_BASTYPE_ATUP;
  else if (st == ZQ_BASTYPE_ATLO && new_lb <= -ZQ_INFINITY)
    st = m->ub[j] >= ZQ_INFINITY ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_ATUP;
  else if (st == ZQ_BASTYPE_FNUL && new_lb > -ZQ_INFINITY)
    st = ZQ_BASTYPE_ATLO;
}

void adjust_status_upper(ZQmodel *m, int j, double old_ub, double new_ub) {
  int &st = m->sol->cbas[j];
  if (st >= 0) return;
  if (old_ub == m->lb[j])
    st = ZQ_BASTYPE_ATLO;
  else if (st == ZQ_BASTYPE_ATUP && new_ub >= ZQ_INFINITY)
    st = m->lb[j] <= -ZQ_INFINITY ? ZQ_BASTYPE_FNUL : ZQ_BASTYPE_ATLO;
  else if (st == ZQ_BASTYPE_FNUL && new_ub < ZQ_INFINITY)
    st = ZQ_BASTYPE_ATUP;
}

// The record's rows are the model's, and the cut pool's while they are out
// of the model between solves.
bool record_rows_match(const ZQmodel *m) {
  const int cuts = m->mip->cutpool && !m->mip->cuts_in_use ? m->mip->cutpool->ncuts : 0;
  return m->glp_->m == m->ncons + cuts;
}

// A resident work record takes bound-only edits in place, so that the next
// solve re-starts from its basis without rebuilding and rescaling; anything
// it cannot take drops it (and any presolve) as every other edit does.
void keep_or_drop_record(ZQmodel *m, int n, const int *cols, const double *vals, bool lower) {
  const bool keep = m->glp_ && !m->prep_model && !m->prep_stack && record_rows_match(m) &&
                    spx_record_set_bounds(m->glp_, n, cols, vals, lower) == 0;
  if (!keep) {
    model_lp_data_changed(m);
    return;
  }
  // The edited problem is a new one: a re-solve stopped short is not resumed.
  if (m->SplexPam_) m->SplexPam_->spx_unfinished = 0;
}

int modify_bounds(ZQmodel *m, int n, const int *cols, const double *vals, bool lower) {
  double *bnd = lower ? m->lb : m->ub;
  if (n < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (!bnd || (n > 0 && (!cols || !vals))) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (n < 1) return 0;
  if (int rc = check_cols(m, n, cols)) return model_fail(m, rc);
  if (int rc = model_check_values(m, lower ? "lower bounds" : "upper bounds", n, vals, true))
    return rc;
  int changed = 0;
  for (int t = 0; t < n; ++t) {
    if (is_semicontinuous(m, cols[t])) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
    double v = lower ? std::max(vals[t], -ZQ_INFINITY) : std::min(vals[t], ZQ_INFINITY);
    changed += v != bnd[cols[t]];
  }
  if (!changed) return 0;
  model_status_mark(m);
  ZQsol *s = m->sol;
  const bool adjust = s && s->basic_status != ZQ_STATUS_UNLOADED && s->cbas;
  if (s) {
    s->model_status = ZQ_STATUS_LOADED;
    if (s->basic_status != ZQ_STATUS_UNLOADED) s->basic_status = ZQ_STATUS_LOADED;
  }
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    const double v = lower ? std::max(vals[t], -ZQ_INFINITY) : std::min(vals[t], ZQ_INFINITY);
    if (v == bnd[j]) continue;
    const double old = bnd[j];
    bnd[j] = v;
    if (adjust && j < s->ncols_alloc) {
      if (lower)
        adjust_status_lower(m, j, old, v);
      else
        adjust_status_upper(m, j, old, v);
    }
  }
  if (s) {
    if (s->primal_status != ZQ_STATUS_UNLOADED) s->primal_status = ZQ_STATUS_UNKNOWN;
    s->method = 0;
  }
  if (lower) model_mip_status_mark(m);
  keep_or_drop_record(m, n, cols, vals, lower);
  int ext;
  if (lower)
    ext = forward_value(m, has_relay(m, [](const ZQxsolver *x) { return x->change_lb != nullptr; }),
                        [&](ZQxsolver *x) { return x->change_lb(m, m->ext_model, n, cols, vals); });
  else
    ext = forward_value(m, has_relay(m, [](const ZQxsolver *x) { return x->change_ub != nullptr; }),
                        [&](ZQxsolver *x) { return x->change_ub(m, m->ext_model, n, cols, vals); });
  if (!lower) model_mip_status_mark(m);
  return ext ? model_fail(m, ext) : 0;
}

}  // namespace

extern "C" ZQ_API int ZQmodifyLowerBounds(ZQmodel *model, int n, const int *cols,
                                          const double *lb) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return modify_bounds(model, n, cols, lb, true);
}

extern "C" ZQ_API int ZQmodifyUpperBounds(ZQmodel *model, int n, const int *cols,
                                          const double *ub) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return modify_bounds(model, n, cols, ub, false);
}

extern "C" ZQ_API int ZQmodifyVariableType(ZQmodel *model, int n, const int *cols,
                                           const char *types) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (n == 0) return 0;
  if (n < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (!cols || !types) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = check_cols(m, n, cols)) return model_fail(m, rc);
  const bool bounds = m->lb && m->ub && !model_in_mip(m);
  for (int t = 0; t < n; ++t) {
    const char c = types[t];
    if (c != 'B' && c != 'C' && c != 'I') return model_fail(m, ZQERR_PARAMETER_OUT_OF_RANGE);
    if (c != 'B' || !bounds) continue;
    const int j = cols[t];
    if (m->ub[j] < 1 || m->lb[j] > 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
    if ((m->ub[j] > 1 || m->lb[j] < 0) && is_semicontinuous(m, j))
      return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  }
  if (!m->vartype) {
    const int cap = std::max(m->nvars, m->nvars_alloc);
    m->vartype = static_cast<char *>(std::malloc(std::max(cap, 1)));
    if (!m->vartype) return model_fail(m, ZQERR_OUT_OF_MEMORY);
    std::memset(m->vartype, 'C', std::max(cap, 1));
  }
  int changed = 0;
  const double one = 1.0, zero = 0.0;
  for (int t = 0; t < n; ++t) {
    const int j = cols[t];
    if (types[t] == 'B' && bounds) {
      if (m->ub[j] > 1)
        if (int rc = ZQmodifyUpperBounds(m, 1, &j, &one)) return rc;
      if (m->lb[j] < 0)
        if (int rc = ZQmodifyLowerBounds(m, 1, &j, &zero)) return rc;
    }
    if (m->vartype[j] != types[t]) ++changed;
    m->vartype[j] = types[t];
  }
  if (changed) {
    model_presolve_drop(m);
    model_mip_solution_drop(m);
  }
  model_stats_mark(m);
  return 0;
}

extern "C" ZQ_API int ZQmodifyObjective(ZQmodel *model, int n, const int *cols,
                                        const double *cost) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (n < 0) return model_fail(m, ZQERR_VALUE_OUT_OF_RANGE);
  if (!m->cost || (n > 0 && (!cols || !cost))) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = check_cols(m, n, cols)) return model_fail(m, rc);
  if (int rc = model_check_values(m, "costs", n, cost, false)) return rc;
  for (int t = 0; t < n; ++t) m->cost[cols[t]] = cost[t];
  model_status_mark(m);
  if (n > 0) model_lp_data_changed(m);
  int ext =
      forward_value(m, has_relay(m, [](const ZQxsolver *x) { return x->change_obj != nullptr; }),
                    [&](ZQxsolver *x) { return x->change_obj(m, m->ext_model, n, cols, cost); });
  ZQdeleteJacobian(m);
  if (ZQsol *s = m->sol) {
    solution_marks(m, ZQ_STATUS_UNKNOWN, true);
    if (s->model_status != ZQ_STATUS_UNLOADED) s->model_status = ZQ_STATUS_UNKNOWN;
  }
  model_mip_solution_drop(m);
  model_stats_mark(m);
  return ext ? model_fail(m, ext) : 0;
}

extern "C" ZQ_API int ZQmodifyObjConstant(ZQmodel *model, double value) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *const m = model;
  if (int rc = model_check_values(m, "objective constant", 1, &value, false)) return rc;
  const double diff = value - m->objconst;
  if (ZQsol *s = m->sol) {
    int p = s->primal_status;
    if (p == 1 || p == 2 || p == 7 || p == 8 || p == 12) s->pobj += diff;
  }
  if (ZQmipsol *s = m->mipsol; s && !model_in_mip(m)) {
    int p = s->MIPstatus;
    if (p == 1 || p == 2 || p == 5 || p == 8) s->mip_obj += diff;
  }
  m->objconst = value;
  model_presolve_drop(m);
  if (m->ext_model) {
    ZQxsolver *xs = model_xsolver(m);
    if (xs && xs->change_objconst) return xs->change_objconst(m, m->ext_model, value);
    model_release_ext_model(m);
    return 0;
  }
  ZQfreeSolverMemory(m);
  return 0;
}
