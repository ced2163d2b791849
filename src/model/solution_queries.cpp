// Solution, basis and status queries: the continuous solution of `sol`, the
// MIP incumbent of `mipsol` with its counters, and the duals, reduced costs
// and basis of the LP with the integers fixed at the incumbent.
#include <cstdlib>
#include <cstring>

#include "io/file_error.h"
#include "mip/mip_state.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

const char *const kStatusNames[16] = {"N/A",
                                      "OPTIMAL",
                                      "BASIC OPTIMAL",
                                      "INFEASIBLE",
                                      "UNBOUNDED",
                                      "FEASIBLE",
                                      "INFEASIBLE OR UNBOUNDED",
                                      "NEAR OPTIMAL",
                                      "LOCAL OPTIMAL",
                                      "LOCAL INFEASIBLE",
                                      "CUTOFF",
                                      "NUMERICAL ERROR",
                                      "UNKNOWN",
                                      "UNLOADED",
                                      "LOADED",
                                      "BOUNDED"};

bool ipm_as_solution(const ZQmodel *m) {
  return m->nqc_nnz > 0 || (m->SplexPam_ && m->SplexPam_->solver_ipmsol != 0);
}

// The block's arrays are sized for the rows and columns it was last
// (re)allocated for; a model that grew since then has no answer for the new
// rows or columns, and reading them would run past the arrays.
bool sol_covers_model(const ZQsol *s, const ZQmodel *m) {
  return s->nrows_alloc >= m->ncons && s->ncols_alloc >= m->nvars;
}

// Whether the last solve ended without a point: infeasible, or infeasible
// or unbounded. The block's vectors then still hold an earlier solve's
// answer (or the last iterate), which must not be read as the current one.
bool sol_has_no_point(const ZQsol *s) {
  return s->model_status == ZQ_STATUS_INFORUNB || s->model_status == ZQ_STATUS_INFEASIBLE;
}

// Availability of `sol` for the vector getters; `vec` is the array asked for.
int sol_gate(const ZQmodel *m, const void *vec) {
  const ZQsol *s = m->sol;
  if (!s || sol_has_no_point(s) || !vec || m->status == ZQ_STATUS_UNLOADED ||
      s->primal_status == ZQ_STATUS_UNLOADED || m->cb_access < 0 || !sol_covers_model(s, m))
    return ZQERR_INFO_NOT_AVAILABLE;
  return 0;
}

template <typename T>
void copy_n(T *dst, const T *src, int n) {
  if (n > 0) std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(n));
}

int vector_getter(ZQmodel *m, double *out, const double *vec, int len) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!out) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  // An empty vector (a model without rows, say) needs no array of the block.
  static const int empty = 0;
  if (int rc = sol_gate(m, len > 0 ? static_cast<const void *>(vec) : &empty)) return rc;
  copy_n(out, vec, len);
  return 0;
}

// Builds the four caches of the LP with fixed integers when one is missing.
int mip_caches(ZQmodel *m) {
  ZQmipsol *s = m->mipsol;
  if (s->mip_y && s->mip_dj && s->mip_cbas && s->mip_rbas) return 0;
  const size_t rows = static_cast<size_t>(m->ncons > 0 ? m->ncons : 1);
  const size_t cols = static_cast<size_t>(m->nvars > 0 ? m->nvars : 1);
  if (!s->mip_rbas) s->mip_rbas = static_cast<int *>(std::calloc(rows, sizeof(int)));
  if (!s->mip_cbas) s->mip_cbas = static_cast<int *>(std::calloc(cols, sizeof(int)));
  if (!s->mip_y) s->mip_y = static_cast<double *>(std::calloc(rows, sizeof(double)));
  if (!s->mip_dj) s->mip_dj = static_cast<double *>(std::calloc(cols, sizeof(double)));
  int rc = (s->mip_rbas && s->mip_cbas && s->mip_y && s->mip_dj) ? 0 : ZQERR_OUT_OF_MEMORY;
  if (!rc)
    rc = ZQgetDualMIPsolution(m, nullptr, s->mip_y, s->mip_dj, s->mip_cbas, s->mip_rbas);
  if (rc) {
    // No cache is left half built.
    std::free(s->mip_rbas);
    std::free(s->mip_cbas);
    std::free(s->mip_y);
    std::free(s->mip_dj);
    s->mip_rbas = s->mip_cbas = nullptr;
    s->mip_y = s->mip_dj = nullptr;
  }
  return rc;
}

int mip_lp_gate(ZQmodel *m) {
  if (!m->mipsol || !results_usable_status(m->mipsol->MIPstatus)) return ZQERR_INFO_NOT_AVAILABLE;
  return mip_caches(m);
}

}  // namespace

const char *zqi_get_model_szstatus(int status) {
  if (status < 1 || status > 15) return kStatusNames[0];
  return kStatusNames[status];
}

char *zqi_strdup(const char *text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int results_mip_status(const ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  if (s->mip_ext) return s->mip_ext_status;
  if (s->MIPstatus != ZQ_STATUS_FEASIBLE && m->mip->rs_mip_start_code > 1) return ZQ_STATUS_FEASIBLE;
  return s->MIPstatus;
}

extern "C" ZQ_API int ZQgetObjective(ZQmodel *m, double *objective) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!objective) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (m->status == ZQ_STATUS_UNLOADED || m->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (!m->sol || sol_has_no_point(m->sol)) return ZQERR_INFO_NOT_AVAILABLE;
  *objective = m->sol->pobj;
  return 0;
}

extern "C" ZQ_API int ZQgetPrimalSolution(ZQmodel *m, double *x) {
  return vector_getter(m, x, m && m->sol ? m->sol->x : nullptr, m ? m->nvars : 0);
}

extern "C" ZQ_API int ZQgetDualSolution(ZQmodel *m, double *y) {
  // Exactly the model's rows: a host sizes its array from the model's row
  // count, so the rows of cuts kept beyond them are never copied out.
  return vector_getter(m, y, m && m->sol ? m->sol->y : nullptr, m ? m->ncons : 0);
}

extern "C" ZQ_API int ZQgetSlacks(ZQmodel *m, double *slacks) {
  return vector_getter(m, slacks, m && m->sol ? m->sol->slack : nullptr, m ? m->ncons : 0);
}

extern "C" ZQ_API int ZQgetReducedCosts(ZQmodel *m, double *dj) {
  return vector_getter(m, dj, m && m->sol ? m->sol->dj : nullptr, m ? m->nvars : 0);
}

extern "C" ZQ_API int ZQgetReducedCostsCone(ZQmodel *m, double *dj) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dj) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = sol_gate(m, m->sol ? m->sol->dj : nullptr)) return rc;
  if (m->ncones > 0) {
    if (!m->sol->dj_cone) return ZQERR_INFO_NOT_AVAILABLE;
    copy_n(dj, m->sol->dj_cone, m->nvars);
  } else {
    for (int j = 0; j < m->nvars; ++j) dj[j] = 0.0;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetSolution(ZQmodel *m, int kind, double *values) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!values) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (kind < ZQ_SOLUTION_PRIMAL || kind > ZQ_SOLUTION_IPM_REDCOST) {
    ZQlogmod(m, 1, "\nUnknown solution kind %d.", kind);
    return model_fail(m, ZQERR_INFO_NOT_AVAILABLE);
  }
  const int dummy = 0;
  if (int rc = sol_gate(m, &dummy)) return rc;
  const ZQsol *s = m->sol;
  const int ipmsol = m->SplexPam_ ? m->SplexPam_->solver_ipmsol : 0;
  const bool basic = ipmsol == 0 && s->basic_status != ZQ_STATUS_UNLOADED;
  const bool ipm = ipm_as_solution(m) || s->ipm_status != ZQ_STATUS_UNLOADED;
  bool from_basic = true;
  if (kind >= ZQ_SOLUTION_IPM_PRIMAL) {
    if (!ipm) return ZQERR_INFO_NOT_AVAILABLE;
    from_basic = ipm_as_solution(m);
    kind -= 4;
  } else if (!basic) {
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  const double *src = nullptr;
  int len = 0;
  switch (kind) {
    case ZQ_SOLUTION_PRIMAL:
      src = from_basic ? s->x : s->ipm_x;
      len = m->nvars;
      break;
    case ZQ_SOLUTION_DUAL:
      src = from_basic ? s->y : s->ipm_y;
      len = m->ncons;
      break;
    case ZQ_SOLUTION_SLACK:
      src = from_basic ? s->slack : s->ipm_slack;
      len = m->ncons;
      break;
    default:
      src = from_basic ? s->dj : s->ipm_dj;
      len = m->nvars;
      break;
  }
  if (!src && len > 0) return ZQERR_INFO_NOT_AVAILABLE;
  copy_n(values, src, len);
  return 0;
}

extern "C" ZQ_API int ZQgetBasis(ZQmodel *m, int *cbas, int *rbas) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQsol *s = m->sol;
  if (m->status == ZQ_STATUS_UNLOADED || !s || m->cb_access < 0 ||
      s->basic_status == ZQ_STATUS_UNLOADED || !sol_covers_model(s, m))
    return ZQERR_INFO_NOT_AVAILABLE;
  if ((cbas && m->nvars > 0 && !s->cbas) || (rbas && m->ncons > 0 && !s->rbas))
    return ZQERR_INFO_NOT_AVAILABLE;
  if (cbas) copy_n(cbas, s->cbas, m->nvars);
  if (rbas) copy_n(rbas, s->rbas, m->ncons);
  return 0;
}

extern "C" ZQ_API int ZQgetSolution2(ZQmodel *m, int kind, int *model_status, int *primal_status,
                                     int *dual_status, int *basic_status, int *cbas, int *rbas,
                                     double *x, double *slacks, double *y, double *dj, double *pobj,
                                     double *dobj, double *pinf, double *dinf) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = ZQgetSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, primal_status,
                                 dual_status, basic_status, pobj, dobj, pinf, dinf))
    return rc;
  if (model_status) {
    if (int rc = model_get_info(m, ZQ_IINFO_MODEL_STATUS, model_status)) return rc;
  }
  if (int rc = ZQgetBasis(m, cbas, rbas)) return rc;
  const int base = kind == -1 ? ZQ_SOLUTION_IPM_PRIMAL : ZQ_SOLUTION_PRIMAL;
  double *vec[4] = {x, y, slacks, dj};
  for (int k = 0; k < 4; ++k) {
    if (int rc = ZQgetSolution(m, base + k, vec[k])) return rc;
  }
  return 0;
}

extern "C" ZQ_API int ZQgetSolutionStatus(ZQmodel *m, int *status) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->sol) return ZQERR_INFO_NOT_AVAILABLE;
  if (status) *status = m->sol->primal_status;
  return 0;
}

extern "C" ZQ_API int ZQgetMIPSolutionStatus(ZQmodel *m, int *status) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!m->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
  if (status) *status = results_mip_status(m);
  return 0;
}

extern "C" ZQ_API int ZQgetMIPSolution(ZQmodel *m, double *objective, double *x) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQmipsol *s = m->mipsol;
  if (!s || (!s->mip_x && m->nvars > 0) || m->cb_access < 0 || !results_usable_status(s->MIPstatus))
    return ZQERR_INFO_NOT_AVAILABLE;
  if (objective) *objective = s->mip_obj;
  if (x) copy_n(x, s->mip_x, m->nvars);
  return 0;
}

extern "C" ZQ_API int ZQgetMIPObjective(ZQmodel *m, double *objective) {
  return ZQgetMIPSolution(m, objective, nullptr);
}

extern "C" ZQ_API int ZQgetMIPPrimalSolution(ZQmodel *m, double *x) {
  return ZQgetMIPSolution(m, nullptr, x);
}

extern "C" ZQ_API int ZQgetObjBestBound(ZQmodel *m, double *bound) {
  return ZQgetCurrentMIPSolutionInfo(m, nullptr, nullptr, bound, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr);
}

extern "C" ZQ_API int ZQgetIterCount(ZQmodel *m, int *sim_iter, int *bar_iter, int *nlp_iter) {
  return ZQgetSolutionInfo(m, nullptr, nullptr, sim_iter, bar_iter, nlp_iter, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr);
}

extern "C" ZQ_API int ZQgetMIPIterCount(ZQmodel *m, double *sim_iter, double *bar_iter,
                                        double *nlp_iter) {
  return ZQgetCurrentMIPSolutionInfo(m, nullptr, nullptr, nullptr, sim_iter, bar_iter, nlp_iter,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
}

extern "C" ZQ_API int ZQgetBranchCount(ZQmodel *m, int *branches) {
  return ZQgetCurrentMIPSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, branches, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
}

extern "C" ZQ_API int ZQgetLPCount(ZQmodel *m, int *lp_count) {
  return ZQgetCurrentMIPSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     lp_count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr);
}

extern "C" ZQ_API int ZQgetMIPDualSolution(ZQmodel *m, double *y) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!y) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = mip_lp_gate(m)) return rc;
  copy_n(y, m->mipsol->mip_y, m->ncons);
  return 0;
}

extern "C" ZQ_API int ZQgetMIPReducedCosts(ZQmodel *m, double *dj) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!dj) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = mip_lp_gate(m)) return rc;
  copy_n(dj, m->mipsol->mip_dj, m->nvars);
  return 0;
}

extern "C" ZQ_API int ZQgetMIPBasis(ZQmodel *m, int *cbas, int *rbas) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!cbas && !rbas) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (int rc = mip_lp_gate(m)) return rc;
  if (cbas) copy_n(cbas, m->mipsol->mip_cbas, m->nvars);
  if (rbas) copy_n(rbas, m->mipsol->mip_rbas, m->ncons);
  return 0;
}

extern "C" ZQ_API int ZQgetFileError(ZQmodel *m, int *line, char *text) {
  // Both outputs are required; a missing one is skipped rather than written.
  if (!m) {
    if (line) *line = 0;
    if (text) text[0] = '\0';
    return 0;
  }
  io_get_file_error(m, line, text);
  return 0;
}

extern "C" ZQ_API int ZQgetErrorRowIndex(ZQmodel *m, int *row) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!row) return model_fail(m, ZQERR_ILLEGAL_NULL_POINTER);
  if (!m->sol || m->sol->primal_status != ZQ_STATUS_NUMERICAL_ERROR)
    return ZQERR_INFO_NOT_AVAILABLE;
  *row = m->rs_error_row;
  return 0;
}
