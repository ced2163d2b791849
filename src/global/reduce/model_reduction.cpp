// ZQmodelReduction: the driver of a model reduction. It decides whether
// there is anything to reduce, runs the phases of reduce_work.h in order,
// and either builds the reduced model (same rows and columns, the
// eliminated variables written out of its code, fixed variables with
// equal bounds) with the elimination record on the full model, or reports
// a proved infeasibility on the full model: status 3 in its solution block
// and the proving rows in its IIS record. The output handle is then
// cleared; whatever it held belongs to the caller and is left alone.
#include <algorithm>
#include <new>

#include "global/reduce/elimination_record.h"
#include "global/reduce/reduce_work.h"

namespace {

bool nothing_to_reduce(const ZQmodel *m) {
  return !m->instr || !m->has_instructions || m->ncones > 0 || m->ncone_nnz > 0 ||
         (m->nnlp_nnz == 0 && m->nnlp_obj_nnz == 0 && m->nqc_nnz == 0);
}

bool integer_model(const ZQmodel *m) {
  if (m->nsets > 0 || m->nsc > 0) return true;
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    if (m->vartype[j] != 'C') return true;
  return false;
}

int report_infeasible(ZQmodel *m, const std::vector<int> &rows) {
  if (integer_model(m)) {
    if (int rc = ZQmipallocateSolution(m)) return rc;
    m->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
  } else {
    if (int rc = ZQallocateSolution(m)) return rc;
    m->sol->model_status = ZQ_STATUS_INFEASIBLE;
  }
  if (int rc = ZQallocateIISInfo(m)) return rc;
  int count = 0;
  for (int r : rows)
    if (r >= 0 && r < m->ncons && count < m->ncons) m->iisinfo->rows[count++] = r;
  m->iisinfo->nsuf_rows = 0;
  m->iisinfo->niis_rows = count;
  return 0;
}

// Depth of a two-variable substitution chain below variable j.
int chain_depth(const ReduceWork &w, int j) {
  int depth = 0;
  for (int s = w.state[static_cast<size_t>(j)]; s >= w.n && s < 2 * w.n && depth <= w.n; ++depth) {
    const ElimEntry &e = w.subst[static_cast<size_t>(s - w.n)];
    if (e.dropped || w.kind[static_cast<size_t>(e.row)] != kRowPair) break;
    s = e.other >= 0 ? w.state[static_cast<size_t>(e.other)] : -1;
  }
  return depth;
}

// The elimination record. The restore computes substitutions from the last
// entry to the first, so a variable expressed through another substituted
// one must come before it: the two-variable entries go deepest chain first.
int write_record(ReduceWork &w) {
  std::vector<int> rows, vars;
  std::vector<double> coefs;
  for (const ElimEntry &e : w.fixed) rows.push_back(e.row), vars.push_back(e.var), coefs.push_back(e.coef);
  if (int rc = elim_set_list(w.m, ElimList::fixed, rows, vars, coefs)) return rc;
  std::vector<const ElimEntry *> order;
  for (const ElimEntry &e : w.subst)
    if (!e.dropped) order.push_back(&e);
  auto pair_depth = [&](const ElimEntry *e) {
    return w.kind[static_cast<size_t>(e->row)] == kRowPair ? chain_depth(w, e->var) : -1;
  };
  std::stable_sort(order.begin(), order.end(), [&](const ElimEntry *a, const ElimEntry *b) {
    const int da = pair_depth(a), db = pair_depth(b);
    if ((da < 0) != (db < 0)) return da < 0;
    return da > db;
  });
  rows.clear(), vars.clear(), coefs.clear();
  for (const ElimEntry *e : order) rows.push_back(e->row), vars.push_back(e->var), coefs.push_back(e->coef);
  return elim_set_list(w.m, ElimList::substitution, rows, vars, coefs);
}

ChildData reduced_data(const ReduceWork &w) {
  ChildData d;
  const Instruction &st = *w.m->instr;
  d.contypes.assign(w.type.begin(), w.type.end());
  d.vartypes = model_var_types(w.m);
  d.lb = w.lb, d.ub = w.ub;
  d.start.assign(static_cast<size_t>(w.n), 0.0);
  for (int j = 0; j < w.n && j < static_cast<int>(st.vars.start.size()); ++j)
    d.start[static_cast<size_t>(j)] = std::clamp(st.vars.start[static_cast<size_t>(j)], w.lb[static_cast<size_t>(j)], w.ub[static_cast<size_t>(j)]);
  return d;
}

int run_phases(ReduceWork &w) {
  reduce_fix_by_bounds(w);
  reduce_single_rows(w);
  if (!w.infeasible && !w.error) reduce_propagate(w);
  if (!w.infeasible && !w.error) reduce_singleton_columns(w);
  if (!w.infeasible && !w.error) reduce_two_variable_rows(w);
  if (!w.infeasible && !w.error) reduce_break_cycles(w);
  return w.error;
}

int reduce(ZQmodel **out, ZQmodel *m, int *status) {
  ReduceWork w;
  if (int rc = reduce_setup(w, m)) return rc;
  if (int rc = run_phases(w)) return rc;
  if (w.infeasible) {
    *out = nullptr;
    *status = ZQ_STATUS_INFEASIBLE;
    return report_infeasible(m, w.iis);
  }
  ChildCode code;
  if (int rc = reduce_write_code(w, code)) return rc;
  const ChildData data = reduced_data(w);
  int err = 0;
  ZQmodel *child = create_child_model(m, &err);
  *out = child;
  if (!child) return err;
  *status = ZQ_STATUS_LOADED;
  if (int rc = load_child_model(m, child, code, data, w.nums)) return rc;
  return write_record(w);
}

}  // namespace

extern "C" ZQ_API int ZQmodelReduction(ZQmodel **out, ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!out || !status) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nothing_to_reduce(model)) {
    *out = model;
    *status = ZQ_STATUS_UNLOADED;
    return 0;
  }
  try {
    const int rc = reduce(out, model, status);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
