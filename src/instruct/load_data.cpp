// The second half of a load: the parsed rows become the model's ordinary
// data (matrix, bounds, objective, right-hand sides; the quadratic terms of
// a quadratic model; the nonlinear structure of any other nonlinear model),
// the evaluation callbacks are installed, and the store drops what only the
// load needed. A linear model without strings drops its code entirely and
// is served by its matrix alone.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/deriv.h"
#include "instruct/load_state.h"
#include "model/objective_pool.h"
#include "simplex/poll.h"

namespace {

// Position of (row, col) among the column's nonzeros, -1 when absent.
int find_entry(const NonzeroPart &part, int col, int row) {
  for (int k = part.col_beg[col]; k < part.col_beg[col + 1]; ++k)
    if (part.nz_index[k] == row) return k;
  return -1;
}

// Keeps the nonzeros whose coefficient is not 0, column by column.
void compact_matrix(NonzeroPart &part, int nvars) {
  int w = 0;
  for (int j = 0; j < nvars; ++j) {
    const int b = part.col_beg[j], e = part.col_beg[j + 1];
    part.col_beg[j] = w;
    for (int k = b; k < e; ++k)
      if (part.coef[k] != 0.0)
        part.nz_index[w] = part.nz_index[k], part.nz_flag[w] = part.nz_flag[k],
        part.coef[w++] = part.coef[k];
  }
  part.col_beg[nvars] = w;
  part.nnz = w;
}

// A quadratic model: terms with the constant column become linear
// coefficients and constants; the rest stay quadratic, values doubled.
int extract_quadratic(Instruction &st, std::vector<double> &cost, double &objconst) {
  const int n = st.vars.count, cc = st.const_col;
  std::vector<char> marked(static_cast<size_t>(st.con.nrows), 0);
  bool obj_owns = false;
  for (const QuadTerm &t : st.qterms) {
    if (t.row < 0)
      obj_owns = true;
    else
      marked[static_cast<size_t>(t.row)] = 1;
  }
  if (obj_owns) std::fill(cost.begin(), cost.end(), 0.0);
  NonzeroPart &con = st.con_part;
  for (int k = 0; k < con.nnz; ++k)
    if (marked[static_cast<size_t>(con.nz_index[k])]) con.coef[k] = 0.0;
  for (QuadTerm &t : st.qterms) {
    if (t.first != cc) continue;
    if (t.second == cc) {
      if (t.row < 0)
        objconst = t.value;
      else
        st.con.constant[static_cast<size_t>(t.row)] = -t.value;
    } else if (t.row < 0) {
      cost[static_cast<size_t>(t.second)] = 2 * t.value;
    } else {
      const int k = find_entry(con, t.second, t.row);
      if (k < 0) return ZQERR_INTERNAL_ERROR;
      con.coef[k] = 2 * t.value;
    }
    t.value = 0.0;
  }
  std::vector<QuadTerm> kept;
  for (const QuadTerm &t : st.qterms)
    if (t.value != 0.0) kept.push_back({t.row, t.first, t.second, 2 * t.value});
  st.qterms.swap(kept);
  compact_matrix(con, n);
  return sort_qc_maxtrix(st.qterms);
}

int load_matrix(ZQmodel *m, Instruction &st) {
  const int n = st.vars.count, ncons = st.con.nrows;
  std::vector<double> cost(static_cast<size_t>(n), 0.0);
  const NonzeroPart &obj = st.obj_part;
  for (int j = 0; j < n; ++j)
    for (int k = obj.col_beg[j]; k < obj.col_beg[j + 1]; ++k)
      cost[static_cast<size_t>(j)] = obj.coef[k];
  double objconst = st.obj.constant[0];
  if (st.quad_flag) {
    if (int rc = extract_quadratic(st, cost, objconst)) return rc;
  } else {
    if (obj.nl_nnz > 0) objconst = 0.0;
    const NonzeroPart &con = st.con_part;
    for (int k = 0; k < con.nnz; ++k)
      if (con.nz_flag[k]) st.con.constant[static_cast<size_t>(con.nz_index[k])] = 0.0;
  }
  const NonzeroPart &con = st.con_part;
  std::string types(st.con.type.begin(), st.con.type.begin() + ncons);
  return ZQloadLPData(m, ncons, n, m->objsense, objconst, cost.data(), st.con.constant.data(),
                      types.c_str(), con.nnz, con.col_beg.data(), nullptr, con.coef.data(),
                      con.nz_index.data(), st.vars.lb.data(), st.vars.ub.data());
}

// The loaded matrix by rows, then the objective's linear support as row
// ncons: each variable of objective 0 with its first coefficient.
int build_rowwise_copy(ZQmodel *m, Instruction &st) {
  const int ncons = m->ncons, n = m->nvars, nnz = m->nnz_used;
  RowwiseCopy &rw = st.rowwise;
  rw.beg.assign(static_cast<size_t>(ncons) + 2, 0);
  rw.col.assign(static_cast<size_t>(n) + nnz, 0);
  rw.val.assign(static_cast<size_t>(n) + nnz, 0.0);
  std::vector<int> pos(static_cast<size_t>(nnz) + 1, 0);
  if (n > 0 && nnz > 0)
    if (int rc = ZQCCS2CRS_2(ncons, n, m->acol_beg, m->acol_len, m->arow, rw.beg.data(),
                             rw.col.data(), pos.data()))
      return rc;
  for (int k = 0; k < nnz; ++k) rw.val[static_cast<size_t>(k)] = m->acoef[pos[static_cast<size_t>(k)]];
  int w = nnz;
  const NonzeroPart &obj = st.obj_part;
  for (int j = 0; j < n && j + 1 < static_cast<int>(obj.col_beg.size()); ++j)
    if (obj.col_beg[j] < obj.col_beg[j + 1])
      rw.col[static_cast<size_t>(w)] = j, rw.val[static_cast<size_t>(w++)] = obj.coef[obj.col_beg[j]];
  rw.beg[static_cast<size_t>(ncons) + 1] = w;
  return 0;
}

// Several objectives: every objective with its sense and constant goes to
// the model's objective pool (objective 0 is the model's own).
int pool_objectives(ZQmodel *m, const Instruction &st) {
  const int nobj = st.obj.nrows;
  if (nobj < 2) return 0;
  std::vector<int> senses(static_cast<size_t>(nobj));
  for (int k = 0; k < nobj; ++k) senses[static_cast<size_t>(k)] = st.obj.type[static_cast<size_t>(k)] == 'G' ? -1 : 1;
  return objpool_load_objectives(m, nobj, st.obj_dense.data(), st.obj.constant.data(),
                                 senses.data());
}

int load_nonlinear_parts(ZQmodel *m, Instruction &st) {
  const int nl = st.obj_part.nl_nnz + st.con_part.nl_nnz;
  if (nl > 0) GenNLMod(st);
  if (st.quad_flag && !st.qterms.empty()) {
    std::vector<int> rows, c1, c2;
    std::vector<double> vals;
    for (const QuadTerm &t : st.qterms)
      rows.push_back(t.row), c1.push_back(t.first), c2.push_back(t.second), vals.push_back(t.value);
    if (int rc = ZQloadQCData(m, static_cast<int>(rows.size()), rows.data(), c1.data(), c2.data(),
                              vals.data()))
      return rc;
  }
  if (int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARITY, nl > 0 ? 0 : 1)) return rc;
  if (!st.quad_flag && nl > 0) {
    const int n = st.vars.count;
    std::vector<int> beg(static_cast<size_t>(n) + 1, 0);
    for (int j = 0; j < n; ++j) beg[j + 1] = beg[j] + st.nl_col_cnt[static_cast<size_t>(j)];
    int none = 0;  // stands in for an empty row list
    if (int rc = ZQloadNLPData(m, beg.data(), st.nl_col_cnt.data(), nullptr,
                               st.nl_col_rows.empty() ? &none : st.nl_col_rows.data(),
                               static_cast<int>(st.nl_obj_vars.size()),
                               st.nl_obj_vars.empty() ? &none : st.nl_obj_vars.data(), nullptr))
      return rc;
  }
  return 0;
}

int install_callbacks(ZQmodel *m) {
  if (int rc = ZQsetFuncalc(m, ZQFuncalcNLPCode, nullptr)) return rc;
  int deriv = 2, hess = 0;
  model_get_int_param(m, ZQ_IPARAM_NLP_AUTODERIV, &deriv);
  model_get_int_param(m, ZQ_IPARAM_NLP_AUTOHESS, &hess);
  if (deriv != 0)
    if (int rc = ZQsetGradcalc(m, ZQGradcalcNLPCode, nullptr, -1, nullptr)) return rc;
  if (hess & 1)
    if (int rc = ZQsetHessdccalc(m, ZQHessdccalcNLPCode, nullptr)) return rc;
  return 0;
}

}  // namespace

int instruct_load_data(ZQmodel *m, const std::vector<int> &sc_col, const std::vector<double> &sc_lo,
                       const std::vector<double> &sc_up, bool has_start, bool *unloaded) {
  Instruction &st = *m->instr;
  *unloaded = true;
  if (int rc = load_matrix(m, st)) return rc;
  *unloaded = false;
  if (int rc = build_rowwise_copy(m, st)) return rc;
  std::string vtypes(st.vars.types.begin(), st.vars.types.end());
  *unloaded = true;
  if (int rc = ZQloadVarType(m, vtypes.c_str())) return rc;
  *unloaded = false;
  if (int rc = pool_objectives(m, st)) return rc;
  *unloaded = true;
  if (int rc = load_nonlinear_parts(m, st)) return rc;
  if (int rc = hess_structure_install(m, st)) return rc;
  if (st.dw.nl_obj + st.dw.nl_con > 0)
    if (int rc = SetupLNNZInfo(m)) return rc;
  if (int rc = install_callbacks(m)) return rc;
  int startpoint = 1;
  model_get_int_param(m, ZQ_IPARAM_NLP_STARTPOINT, &startpoint);
  if (startpoint && has_start && st.vars.count >= m->nvars)
    if (int rc = ZQloadVarStartPoint(m, st.vars.start.data())) return rc;
  // From here a failure leaves the load status as it was.
  *unloaded = false;
  if (!sc_col.empty())
    if (int rc = ZQloadSemiContData(m, static_cast<int>(sc_col.size()), sc_col.data(), sc_lo.data(),
                                    sc_up.data()))
      return rc;
  if (m->cb_progress && m->relax_depth == 0 && timelapsed(m, st.load_start, 9, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  int subout = 0;
  model_get_int_param(m, ZQ_IPARAM_INSTRUCT_SUBOUT, &subout);
  if (subout != 0 && st.sto.count == 0 && st.obj_part.nl_nnz + st.con_part.nl_nnz > 0)
    if (int rc = ZQsuboutModel(m)) return rc;
  return 0;
}

int instruct_finish_load(ZQmodel *m, bool rowwise) {
  Instruction &st = *m->instr;
  const bool nonlinear = st.obj_part.nl_nnz + st.con_part.nl_nnz > 0;
  FreeSV2(m);
  m->status = ZQ_STATUS_LOADED;
  m->instr_origin = 1;
  instr_load_state *ls = m->instr_load;
  if (!rowwise && !nonlinear && m->string_state != 1 &&
      (!ls || (ls->rows_added == 0 && ls->cols_added == 0))) {
    // Served by the matrix alone: the lists drop their code.
    for (Equation *e : {&st.obj, &st.con}) std::vector<int>().swap(e->code), e->code_cap = 0;
    m->has_instructions = 0;
  } else {
    m->has_instructions = 1;
  }
  if (ls && ls->nlfunc_count == 0) {
    std::free(ls->nlfunc_list);
    ls->nlfunc_list = nullptr;
    ls->nlfunc_alloc = 0;
  } else if (ls) {
    std::sort(ls->nlfunc_list, ls->nlfunc_list + ls->nlfunc_count);
    ls->nlfunc_alloc = ls->nlfunc_count;
  }
  std::sort(st.sto.entries.begin(), st.sto.entries.begin() + st.sto.count,
            [](const StoEntry &a, const StoEntry &b) { return a.index < b.index; });
  m->loading_instructions = 0;
  // A linear model with stochastic parameters: the parts that depend on them.
  if (st.sto.count > 0 && !nonlinear) return StochLP_setup(m);
  return 0;
}
