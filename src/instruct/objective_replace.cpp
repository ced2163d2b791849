// Replacing the code of objective 0 of a loaded instruction-list model and
// rebuilding the model's objective from it: the new code is analysed in
// form analysis, its constant, linear coefficients and nonlinear variables
// become the model's objective. Blanking the objective (the constant 0) and
// bringing it back serve the infeasibility analysis, which needs a
// feasibility-only model. Appended code goes to the end of the list, so the
// other objectives keep theirs; a failed replacement puts objective 0 back
// where it was and leaves the model's objective unchanged.
#include <algorithm>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "instruct/instruct.h"
#include "simplex/poll.h"

namespace {

// Objective 0's linear form: dense coefficients, nonlinear variables and constant.
struct ObjectiveParts {
  std::vector<double> cost;  // [nvars]
  std::vector<int> nl_cols;  // variables entering nonlinearly, ascending
  double constant = 0.0;     // the objective's constant
};

int analyse_objective(ZQmodel *m, ObjectiveParts &out) {
  Instruction &st = *m->instr;
  const int n = st.vars.count;
  out.cost.assign(static_cast<size_t>(n), 0.0);
  if (m->relax_depth == 0 && timelapsed(m, st.load_start, 8, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  if (st.pool.coef.empty())
    if (int rc = InitLF(n, st.pool)) return rc;
  double c = 0.0;
  const int rc = exec_instruct(m, 0, 0, 0, 0, 0, 0, st.vars.start.data(), nullptr, nullptr, &c,
                               nullptr, nullptr, nullptr, true);
  if (rc == ZQERR_NUMERIC_INSTABILITY || rc == ZQERR_BAD_STRING_OPERATION ||
      rc == ZQERR_INSTRUCTION_SYNTAX)
    st.error_row = -1;
  if (rc) return rc;
  TermPool &pool = st.pool;
  std::vector<char> nl(static_cast<size_t>(n), 0);
  for (int t = st.lf[0]; t >= 0; t = pool.next[t]) {
    const size_t j = static_cast<size_t>(pool.var[t]);
    if (pool.mark[t] > 0)
      nl[j] = 1;
    else
      out.cost[j] += pool.coef[t];
  }
  FreeLF(st.lf[0], pool), FreeQF(&st.qf[0], pool);
  st.lf[0] = -1;
  for (int j = 0; j < n; ++j)
    if (nl[static_cast<size_t>(j)]) out.nl_cols.push_back(j), out.cost[static_cast<size_t>(j)] = 0;
  // As at the load: a nonlinear objective keeps its constant inside its code.
  out.constant = out.nl_cols.empty() ? c : 0.0;
  if (m->relax_depth == 0 && timelapsed(m, st.load_start, 8, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  return 0;
}

int apply_objective(ZQmodel *m, const ObjectiveParts &p) {
  const int n = m->instr->vars.count;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  if (int rc = ZQmodifyObjConstant(m, p.constant)) return rc;
  if (int rc = ZQmodifyObjective(m, n, idx.data(), p.cost.data())) return rc;
  if (!p.nl_cols.empty() || m->nnlp_obj_nnz > 0)
    return ZQloadNLPObjectiveData(m, static_cast<int>(p.nl_cols.size()), p.nl_cols.data(), nullptr);
  return 0;
}

// Points objective 0 at code [s, e) and rebuilds the model's objective
// from it; on failure objective 0 points back at its old code.
int rebuild_at(ZQmodel *m, int s, int e) {
  Equation &obj = m->instr->obj;
  const int old_start = obj.start[0], old_end = obj.end[0];
  obj.start[0] = s, obj.end[0] = e, obj.len[0] = e - s;
  const int had_instr = m->has_instructions;
  m->has_instructions = 1;
  ObjectiveParts parts;
  int rc = analyse_objective(m, parts);
  if (!rc) rc = apply_objective(m, parts);
  m->has_instructions = had_instr;
  if (rc) obj.start[0] = old_start, obj.end[0] = old_end, obj.len[0] = old_end - old_start;
  return rc;
}

int modify_objective(ZQmodel *m, int append, int k, const int *code) {
  Instruction &st = *m->instr;
  Equation &obj = st.obj;
  int quadchk = 1;
  model_get_int_param(m, ZQ_IPARAM_NLP_QUADCHK, &quadchk);
  if (quadchk && m->nqc_nnz > 0) return ZQERR_INTERNAL_ERROR;
  if (k < 1 || !code) return ZQERR_BAD_INSTRUCTION_COUNT;
  // Written over the old code only when no other objective follows it.
  if (!append && obj.nrows > 1) return ZQERR_NOT_SUPPORTED;
  const int old_start = obj.start[0], old_end = obj.end[0], old_len = obj.code_len;
  const std::vector<int> old_code(obj.code.begin(), obj.code.begin() + old_len);
  const int s = append ? obj.code_len : 0, e = s + k;
  if (e > static_cast<int>(obj.code.size())) obj.code.resize(static_cast<size_t>(e), 0);
  obj.code_cap = std::max(obj.code_cap, static_cast<int>(obj.code.size()));
  std::copy(code, code + k, obj.code.begin() + s);
  obj.code_len = append ? e : std::max(e, obj.nrows > 1 ? old_len : e);
  if (int rc = rebuild_at(m, s, e)) {
    std::copy(old_code.begin(), old_code.end(), obj.code.begin());
    obj.code_len = old_len;
    return rc;
  }
  if (append) st.obj_saved = {old_start, old_end};
  return 0;
}

int checked(ZQmodel *m) {
  if (!m || !m->instr || m->instr->obj.nrows < 1) return ZQERR_ILLEGAL_NULL_POINTER;
  if (m->instr->obj.code.size() < static_cast<size_t>(m->instr->obj.code_len))
    return ZQERR_INSTRUCT_NOT_LOADED;  // the lists dropped their code
  return 0;
}

}  // namespace

int ZQmodifyInstructionObjective(ZQmodel *model, int append, int k, const int *code) {
  if (int rc = checked(model)) return rc;
  try {
    return modify_objective(model, append, k, code);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQzeroOutInstructionObjective(ZQmodel *model, int append) {
  const int zero[] = {EP_PUSH_NUM, ZQ_NUMOP_ZERO};
  return ZQmodifyInstructionObjective(model, append, 2, zero);
}

int ZQrestoreInstructionObjective(ZQmodel *model) {
  if (int rc = checked(model)) return rc;
  Instruction &st = *model->instr;
  const auto saved = st.obj_saved;
  if (st.obj.start[0] == 0 || saved.second <= saved.first) return 0;
  try {
    if (int rc = rebuild_at(model, saved.first, saved.second)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // The appended code after the old objective is dropped.
  if (st.obj.nrows == 1) st.obj.code_len = saved.second;
  st.obj_saved = {0, 0};
  return 0;
}
