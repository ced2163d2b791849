// ZQrestoreSolution: after a reduced or aggregated model was solved, the
// full model gets the solved model's solution blocks, the values of the
// variables that were substituted or aggregated away (each from its
// defining row, latest elimination first) and the duals of the rows used
// up by fixings, substitutions and aggregations, chosen so that the
// eliminated variable's reduced cost is zero given its other rows' duals.
#include <algorithm>
#include <new>

#include "global/reduce/elimination_record.h"
#include "global/reduce/reduce_common.h"
#include "model/model.h"
#include "nlp/slp.h"

namespace {

bool integer_model(const ZQmodel *m) {
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    if (m->vartype[j] != 'C') return true;
  return false;
}

// The MIP block of the solved model into a continuous block of the full model.
void load_mipsol2sol(const ZQmipsol *from, ZQsol *to, int ncols, int nrows) {
  const int nc = std::min(ncols, to->ncols_alloc), nr = std::min(nrows, to->nrows_alloc);
  if (from->mip_x) std::copy(from->mip_x, from->mip_x + nc, to->x);
  if (from->mip_dj) std::copy(from->mip_dj, from->mip_dj + nc, to->dj);
  if (from->mip_y) std::copy(from->mip_y, from->mip_y + nr, to->y);
  to->pobj = from->mip_obj;
  to->model_status = from->MIPstatus;
  to->sim_iter += from->sim_iter, to->bar_iter += from->bar_iter, to->nlp_iter += from->nlp_iter;
}

void load_gopsol2gopsol(const ZQgopsol *from, ZQgopsol *to, int ncols) {
  double *x = to->gop_x;
  double *px = to->posd_x, *ps = to->posd_s, *load = to->thread_load;
  const int nposd = to->nposd_vals;
  *to = *from;
  to->gop_x = x, to->posd_x = px, to->posd_s = ps, to->thread_load = load, to->nposd_vals = nposd;
  if (x && from->gop_x) std::copy(from->gop_x, from->gop_x + ncols, x);
}

int copy_blocks(ZQmodel *solved, ZQmodel *full) {
  const int nc = std::min(solved->nvars, full->nvars), nr = std::min(solved->ncons, full->ncons);
  if (integer_model(full)) {
    if (int rc = ZQmipallocateSolution(full)) return rc;
    if (solved->mipsol) {
      accum_mipsol2mipsol(solved->mipsol, full->mipsol);
      load_mipsol2mipsol(solved->mipsol, full->mipsol, nc, full->nvars);
    } else if (solved->sol) {
      accum_sol2mipsol(solved->sol, full->mipsol);
      load_sol2mipsol(solved->sol, full->mipsol, nc, full->nvars);
    }
  } else {
    if (int rc = ZQallocateSolution(full)) return rc;
    if (solved->mipsol) {
      load_mipsol2sol(solved->mipsol, full->sol, nc, nr);
    } else if (solved->sol) {
      accum_sol2sol(solved->sol, full->sol);
      load_sol2sol(solved->sol, full->sol, nc, full->nvars, nr, full->ncons);
    }
  }
  if (!solved->gopsol) return 0;
  if (int rc = ZQgopallocateSolution(full)) return rc;
  load_gopsol2gopsol(solved->gopsol, full->gopsol, nc);
  return 0;
}

struct RestoreArrays {
  double *x = nullptr, *y = nullptr, *gop_x = nullptr;
  std::vector<std::vector<ColumnEntry>> columns;  // the full model's columns
  std::vector<char> in_objective;                 // nonlinear or quadratic objective variables
};

// Values of a list's variables from their rows, last entry first.
int restore_values(ZQmodel *full, const reform_subst_list *list, RestoreArrays &a) {
  if (!list) return 0;
  for (int k = list->count - 1; k >= 0; --k) {
    const int j = list->second[static_cast<size_t>(k)], r = list->first[static_cast<size_t>(k)];
    if (r < 0 || list->coef[static_cast<size_t>(k)] == 0.0) continue;
    a.x[j] = 0.0;
    double f = 0;
    if (int rc = ZQexecuteInstruct(full, 1, 1, r, 0, 0, 0, a.x, nullptr, nullptr, &f, nullptr,
                                   nullptr, nullptr))
      return rc;
    a.x[j] = -f / list->coef[static_cast<size_t>(k)];
    if (a.gop_x) a.gop_x[j] = a.x[j];
  }
  return 0;
}

// Sum over the rows of column j other than r of y_i times the row's
// derivative in x_j (its coefficient when the entry is linear).
int other_rows_sum(ZQmodel *m, int j, int r, const RestoreArrays &a, double *sum) {
  *sum = 0;
  for (const ColumnEntry &e : a.columns[static_cast<size_t>(j)]) {
    if (e.row == r) continue;
    double d = e.coef;
    if (d == 0.0 || e.nonlinear) {
      double f = 0;
      d = 0;
      if (int rc = ZQexecuteInstruct(m, 1, 1, e.row, j, 0, 0, a.x, nullptr, nullptr, &f, &d, nullptr,
                                     nullptr))
        return rc;
    }
    *sum += a.y[e.row] * d;
  }
  return 0;
}

// The objective's part of variable j's reduced cost.
int objective_term(ZQmodel *m, int j, const RestoreArrays &a, double *h) {
  const double sense = m->objsense == ZQ_MAX ? -1.0 : 1.0;
  *h = 0;
  if (m->cost[j] != 0.0) return *h = -sense * m->cost[j], 0;
  if (!a.in_objective[static_cast<size_t>(j)]) return 0;
  double f = 0, d = 0;
  if (int rc = ZQexecuteInstruct(m, 1, 0, 0, j, 0, 0, a.x, nullptr, nullptr, &f, &d, nullptr, nullptr))
    return rc;
  *h = -sense * d;
  return 0;
}

int restore_duals(ZQmodel *m, const reform_subst_list *list, bool with_objective, bool backwards,
                  RestoreArrays &a) {
  if (!list) return 0;
  for (int q = 0; q < list->count; ++q) {
    const int k = backwards ? list->count - 1 - q : q;
    const int j = list->second[static_cast<size_t>(k)], r = list->first[static_cast<size_t>(k)];
    const double coef = list->coef[static_cast<size_t>(k)];
    if (r < 0 || coef == 0.0) continue;
    double h = 0, sum = 0;
    if (with_objective)
      if (int rc = objective_term(m, j, a, &h)) return rc;
    if (int rc = other_rows_sum(m, j, r, a, &sum)) return rc;
    a.y[r] = -(h + sum) / coef;
  }
  return 0;
}

int restore(ZQmodel *solved, ZQmodel *full) {
  full->model_type_override = solved->model_type_override;
  if (int rc = copy_blocks(solved, full)) return rc;
  RestoreArrays a;
  if (integer_model(full)) {
    if (full->mipsol) a.x = full->mipsol->mip_x;
  } else if (full->sol) {
    a.x = full->sol->x, a.y = full->sol->y;
  }
  if (!a.x) return 0;
  if (full->gopsol) a.gop_x = full->gopsol->gop_x;
  if (int rc = restore_values(full, elim_list(full, ElimList::substitution), a)) return rc;
  if (int rc = restore_values(full, elim_list(full, ElimList::aggregation), a)) return rc;
  if (!a.y) return 0;
  model_column_entries(full, a.columns, a.in_objective);
  if (int rc = restore_duals(full, elim_list(full, ElimList::fixed), true, true, a)) return rc;
  if (int rc = restore_duals(full, elim_list(full, ElimList::substitution), false, false, a)) return rc;
  return restore_duals(full, elim_list(full, ElimList::aggregation), true, false, a);
}

}  // namespace

extern "C" ZQ_API int ZQrestoreSolution(ZQmodel *solved, ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!solved) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (solved == model) return 0;
  try {
    const int rc = restore(solved, model);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
