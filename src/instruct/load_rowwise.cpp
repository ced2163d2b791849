// Row-wise loading of linear models written as instruction lists: the host
// opens the load with the variables, adds numbers, the objective row and
// the constraint rows one at a time, each as postfix code, and then builds
// the model. Each row is run once in form analysis to read its linear
// coefficients and constant; the code is not kept. A row with nonlinear
// terms is refused. At the build the collected coefficients are put into
// column order and handed to the ordinary linear loader.
#include <algorithm>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "instruct/instruct.h"
#include "simplex/poll.h"

namespace {

// Progress report; a negative answer of the host stops the load.
int report(ZQmodel *m, int location) {
  Instruction &st = *m->instr;
  if (m->relax_depth != 0) return 0;
  return timelapsed(m, st.load_start, location, 1, -1) < 0 ? ZQERR_USER_INTERRUPT : 0;
}

struct BeginArgs {
  int ncons, nobjs, nvars;  // counts
  const char *types;        // [nvars] or null
  const int *tags;          // [nvars] or null
  const double *start;      // [nvars] or null
  const double *lb, *ub;    // [nvars] or null
};

// Sizes the store's lists and tables and fills the variable table.
int open_store(ZQmodel *m, Instruction &st, const BeginArgs &a) {
  st.obj.nrows = 0, st.obj.row_cap = a.nobjs, st.obj.code_len = st.obj.code_cap = 0;
  st.con.nrows = 0, st.con.row_cap = a.ncons + 1, st.con.code_len = st.con.code_cap = 0;
  st.obj.rows_added = st.con.rows_added = 0;
  st.vars.count = st.vars.cap = a.nvars, st.vars.nint = st.vars.nadded = 0;
  st.nums.count = 0, st.nums.cap = 64, st.nums.added = 0;
  double bigm = 0, delta = 0;
  model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &bigm);
  model_get_dou_param(m, ZQ_DPARAM_MIP_DELTA, &delta);
  const double r[5] = {bigm, delta, 1e30, 1e15, 5e-15};
  std::copy(r, r + 5, st.reserved);
  if (int rc = AllocSV0(st)) return rc;
  if (int rc = AllocSV1(st, 0)) return rc;
  if (int rc = setjust_stv_space(st.sto, -1, -1)) return rc;
  const double inf = m->env ? m->env->infinity : 1e30;
  VariableTable &v = st.vars;
  for (int j = 0; j < a.nvars; ++j) {
    v.tags[j] = a.tags ? a.tags[j] : 0;
    v.lb[j] = a.lb ? a.lb[j] : -inf;
    v.ub[j] = a.ub ? a.ub[j] : inf;
    if (a.start) v.start[j] = a.start[j];
    if (v.lb[j] > v.ub[j]) return ZQERR_INSTRUCTION_BOUND_CONFLICT;
    v.types[j] = a.types ? a.types[j] : 'C';
    if (v.types[j] == 'I' || v.types[j] == 'B') ++v.nint;
  }
  m->has_instructions = 0;
  st.error_row = -2, st.allquad_flag = 0, st.quad_flag = 0;
  if (int rc = AllocSV2(st)) return rc;
  st.pool.free_head = 0;
  st.lrw = RowwiseLoad();
  st.lrw.ncons = a.ncons;
  st.lrw.has_start = a.start ? 1 : 0;
  st.lrw.rhs.assign(static_cast<size_t>(a.ncons), 0.0);
  return 0;
}

int begin_load(ZQmodel *m, const BeginArgs &a) {
  if (m->nvars > 0 || m->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  if (a.nobjs != 1 || a.ncons < 1 || a.nvars < 1) return ZQERR_BAD_INSTRUCTION_COUNT;
  for (int j = 0; a.lb && a.ub && j < a.nvars; ++j)
    if (a.lb[j] > a.ub[j]) return ZQERR_INSTRUCTION_BOUND_CONFLICT;
  const bool had_store = m->instr != nullptr;
  if (int rc = ZQallocateInstruction(m)) return rc;
  Instruction &st = *m->instr;
  auto fail = [&](int rc) {
    if (!had_store)
      ZQdeleteInstruction(&m->instr);
    else
      st.lrw = RowwiseLoad();
    return rc;
  };
  st.load_start = lt_get_cputime();
  if (m->relax_depth == 0) {
    m->rs_gen_percent = 0;
    std::fill(m->rs_gen_counts, m->rs_gen_counts + 4, 0);
    if (report(m, 7)) return ZQERR_USER_INTERRUPT;  // the new store stays
  }
  try {
    if (int rc = open_store(m, st, a)) return fail(rc);
  } catch (const std::bad_alloc &) {
    return fail(ZQERR_OUT_OF_MEMORY);
  }
  // The start point is handed on when the model is built (it needs columns).
  if (m->cb_progress && m->relax_depth == 0 && report(m, 9)) return fail(ZQERR_USER_INTERRUPT);
  m->status = ZQ_STATUS_UNLOADED;
  st.lrw.open = 1;
  return 0;
}

// Runs one row's code in form analysis and files its linear terms.
int extract_row(ZQmodel *m, int list, int r, const int *code, int n) {
  Instruction &st = *m->instr;
  Equation &eq = list ? st.con : st.obj;
  RowwiseLoad &L = st.lrw;
  eq.code.assign(code, code + n);
  eq.code_len = eq.code_cap = n;
  eq.start[r] = 0, eq.end[r] = n, eq.len[r] = n;
  m->has_instructions = 1;
  double c = 0.0;
  int rc = exec_instruct(m, 0, list, r, 0, 0, 0, st.vars.start.data(), nullptr, nullptr, &c,
                         nullptr, nullptr, nullptr, true);
  if (rc == ZQERR_NUMERIC_INSTABILITY || rc == ZQERR_BAD_STRING_OPERATION ||
      rc == ZQERR_INSTRUCTION_SYNTAX)
    st.error_row = list ? r : -1;
  if (rc) return rc;
  TermPool &pool = st.pool;
  int nl = eq.cls[static_cast<size_t>(r)] != 0 ? 1 : 0;
  for (int t = st.lf[0]; t >= 0; t = pool.next[t]) {
    if (pool.mark[t] > 0) {
      ++nl;
      continue;
    }
    if (list) {
      L.con_row.push_back(r), L.con_col.push_back(pool.var[t]), L.con_val.push_back(pool.coef[t]);
    } else {
      L.obj_col.push_back(pool.var[t]), L.obj_val.push_back(pool.coef[t]);
    }
  }
  FreeLF(st.lf[0], pool), FreeQF(&st.qf[0], pool);
  st.lf[0] = -1;
  (list ? L.nl_con : L.nl_obj) += nl;
  if (list)
    L.rhs[static_cast<size_t>(r)] = -c;
  else
    L.objconst = c;
  return 0;
}

int add_row(ZQmodel *m, int list, char type, int n, const int *code, int *index) {
  Instruction *sp = m->instr;
  if (!sp || !sp->lrw.open) return ZQERR_MODEL_NOT_LOADED;
  if (!code) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction &st = *sp;
  Equation &eq = list ? st.con : st.obj;
  const int room = list ? st.lrw.ncons : eq.row_cap;
  if (n < 1 || eq.nrows >= room) return ZQERR_BAD_INSTRUCTION_COUNT;
  const int r = eq.nrows++;
  eq.type[static_cast<size_t>(r)] = type;
  int rc = 0;
  if (list && type != 'E' && type != 'G' && type != 'L' && type != 'N')
    rc = ZQERR_BAD_CONSTRAINT_TYPE;
  if (!list && type == 0) rc = ZQERR_BAD_OBJECTIVE_SENSE;
  if (!rc) rc = report(m, 8);
  try {
    if (!rc) rc = extract_row(m, list, r, code, n);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The caller's code is never kept.
  std::vector<int>().swap(eq.code);
  eq.code_len = eq.code_cap = 0;
  m->has_instructions = 0;
  if (rc) return rc;
  if ((list ? st.lrw.nl_con : st.lrw.nl_obj) > 0) return ZQERR_MODEL_NOT_LINEAR;
  if (index) *index = r;
  return 0;
}

// Column-wise matrix from the collected constraint terms.
void to_columns(const RowwiseLoad &L, int nvars, std::vector<int> &beg, std::vector<int> &rows,
                std::vector<double> &vals) {
  beg.assign(static_cast<size_t>(nvars) + 1, 0);
  for (int j : L.con_col) ++beg[static_cast<size_t>(j) + 1];
  for (int j = 0; j < nvars; ++j) beg[j + 1] += beg[j];
  std::vector<int> at(beg.begin(), beg.end() - 1);
  rows.assign(L.con_col.size(), 0), vals.assign(L.con_col.size(), 0.0);
  for (size_t k = 0; k < L.con_col.size(); ++k) {
    const int p = at[static_cast<size_t>(L.con_col[k])]++;
    rows[p] = L.con_row[k], vals[p] = L.con_val[k];
  }
}

int build_model(ZQmodel *m) {
  Instruction &st = *m->instr;
  const RowwiseLoad &L = st.lrw;
  if (st.obj.nrows != 1 || st.con.nrows != L.ncons || st.quad_flag || L.nl_obj || L.nl_con)
    return ZQERR_BAD_MODEL;
  const int n = st.vars.count;
  std::vector<double> cost(static_cast<size_t>(n), 0.0);
  for (size_t k = 0; k < L.obj_col.size(); ++k)
    cost[static_cast<size_t>(L.obj_col[k])] += L.obj_val[k];
  if (int rc = report(m, 9)) return rc;
  std::vector<int> beg, rows;
  std::vector<double> vals;
  to_columns(L, n, beg, rows, vals);
  if (int rc = report(m, 9)) return rc;
  for (int i = 0; i < L.ncons; ++i) st.con.constant[i] = L.rhs[static_cast<size_t>(i)];
  const char ot = st.obj.type[0];
  if (ot != 'L' && ot != 'G') return ZQERR_BAD_OBJECTIVE_SENSE;
  const std::string contypes(st.con.type.begin(), st.con.type.begin() + L.ncons);
  if (int rc =
          ZQloadLPData(m, L.ncons, n, ot == 'L' ? 1 : -1, L.objconst, cost.data(), L.rhs.data(),
                       contypes.c_str(), static_cast<int>(rows.size()), beg.data(), nullptr,
                       vals.data(), rows.data(), st.vars.lb.data(), st.vars.ub.data()))
    return rc;
  std::string types(st.vars.types.begin(), st.vars.types.begin() + n);
  for (int j = 0; j < n; ++j)
    if (types[j] == 'B' && (st.vars.lb[j] != 0.0 || st.vars.ub[j] != 1.0)) types[j] = 'I';
  if (int rc = ZQloadVarType(m, types.c_str())) return rc;
  int startpoint = 0;
  model_get_int_param(m, ZQ_IPARAM_NLP_STARTPOINT, &startpoint);
  if (startpoint && L.has_start && st.vars.nint == 0)
    if (int rc = ZQloadVarStartPoint(m, st.vars.start.data())) return rc;
  if (m->cb_progress) return report(m, 9);
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQloadLPInstRowWise(ZQmodel *model, int ncons, int nobjs, int nvars,
                                          const char *vartypes, const int *tags,
                                          const double *start, const double *lb, const double *ub) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    const BeginArgs a{ncons, nobjs, nvars, vartypes, tags, start, lb, ub};
    if (int rc = begin_load(model, a)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQaddLRWNumbers(ZQmodel *model, int n, const double *values, int *indices) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !model->instr->lrw.open) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (n < 1) return model_fail(model, ZQERR_BAD_INSTRUCTION_COUNT);
  if (!values) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  NumberTable &nums = model->instr->nums;
  try {
    for (int k = 0; k < n; ++k) {
      if (nums.count + 1 >= nums.cap) nums.cap = std::max(2 * nums.cap, 2);
      if (static_cast<int>(nums.values.size()) < nums.cap) nums.values.resize(nums.cap);
      if (indices) indices[k] = nums.count;
      nums.values[static_cast<size_t>(nums.count++)] = values[k];
      ++nums.added;
    }
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQaddLRWobjective(ZQmodel *model, int sense, int n, const int *code,
                                        int *index) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const char type = sense == 1 ? 'L' : sense == -1 ? 'G' : 0;
  if (int rc = add_row(model, 0, type, n, code, index)) return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQaddLRWconstraint(ZQmodel *model, char type, int n, const int *code,
                                         int *index) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = add_row(model, 1, type, n, code, index)) return model_fail(model, rc);
  return 0;
}

extern "C" ZQ_API int ZQbuildLRWModel(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nvars > 0 || model->ncons > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!model->instr || !model->instr->lrw.open) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  int rc = 0;
  try {
    rc = build_model(model);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  FreeSV2(model);
  if (rc) {
    ZQdeleteInstruction(&model->instr);
    model->has_instructions = 0;
    return model_fail(model, rc);
  }
  model->instr->lrw = RowwiseLoad();
  return 0;
}
