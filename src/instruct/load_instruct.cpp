// Loading a model written as instruction lists (ZQloadInstruct and
// ZQloadNLPCode). The caller's code, numbers and variables are checked
// completely before anything changes; then the loader builds the model's
// instruction store, places the code of every row, parses every row into
// its linear, quadratic and nonlinear parts, loads those into the model's
// ordinary data and installs the evaluation callbacks. A failed load
// leaves no store behind.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/load_state.h"
#include "instruct/prereform/prereform.h"
#include "model/structured_data.h"
#include "simplex/poll.h"

namespace {

// The nineteen arguments of the load, as the caller gave them.
struct LoadArgs {
  int ncons, nobjs, nvars, nnums;  // counts
  const int *objsense;             // [nobjs] 1 minimize, -1 maximize
  const char *contype;             // [ncons]
  const char *vartype;             // [nvars] or null (all 'C')
  const int *code;                 // [ncode]
  int ncode;                       // words of code
  const int *tags;                 // [nvars] or null
  const double *numbers;           // [nnums]
  const double *start;             // [nvars] or null
  const int *objbeg, *objlen;      // [nobjs]
  const int *conbeg, *conlen;      // [ncons]
  const double *lb, *ub;           // [nvars] or null (-+ infinity)
};

// Rows of one list must lie inside the code, in order, without overlap.
int check_rows(const int *beg, const int *len, int n, int ncode) {
  long long prev_end = -1;
  for (int i = 0; i < n; ++i) {
    if (beg[i] < 0 || len[i] < 0) return ZQERR_BAD_INSTRUCTION_COUNT;
    if (static_cast<long long>(beg[i]) + len[i] > ncode) return ZQERR_INSTRUCTION_TOO_SHORT;
    if (i > 0 && beg[i] < prev_end) return ZQERR_BAD_INSTRUCTION_COUNT;
    prev_end = static_cast<long long>(beg[i]) + len[i];
  }
  return 0;
}

// Everything that can be refused before the model changes.
int validate(ZQmodel *m, const LoadArgs &a) {
  if (m->nvars > 0 || m->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  if (a.ncons < 0 || a.nvars < 1 || a.ncode < 1 || a.nobjs < 0 || a.nnums < 0)
    return ZQERR_BAD_INSTRUCTION_COUNT;
  if ((!a.contype && a.ncons) || (!a.objsense && a.nobjs) || !a.code || (!a.numbers && a.nnums) ||
      ((!a.objbeg || !a.objlen) && a.nobjs) || ((!a.conbeg || !a.conlen) && a.ncons))
    return ZQERR_ILLEGAL_NULL_POINTER;
  long long total = 0;
  for (int i = 0; i < a.nobjs; ++i) total += std::max(a.objlen[i], 0);
  for (int i = 0; i < a.ncons; ++i) total += std::max(a.conlen[i], 0);
  if (total > a.ncode) return ZQERR_INSTRUCTION_TOO_SHORT;
  if (int rc = check_rows(a.objbeg, a.objlen, a.nobjs, a.ncode)) return rc;
  return check_rows(a.conbeg, a.conlen, a.ncons, a.ncode);
}

// Sizes both lists and the tables (the code stays the caller's until placed).
int size_store(ZQmodel *m, Instruction &st, const LoadArgs &a) {
  long long objwords = 0, conwords = 0;
  for (int i = 0; i < a.nobjs; ++i) objwords += a.objlen[i];
  for (int i = 0; i < a.ncons; ++i) conwords += a.conlen[i];
  st.obj.nrows = st.obj.row_cap = a.nobjs;
  st.con.nrows = a.ncons, st.con.row_cap = a.ncons + 1;
  st.obj.code_cap = static_cast<int>(std::max(objwords, 64LL));
  st.con.code_cap = static_cast<int>(std::max(conwords, 64LL));
  st.vars.count = st.vars.cap = a.nvars;
  st.nums.count = a.nnums, st.nums.cap = std::max(a.nnums, 1);
  double bigm = 0, delta = 0;
  model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &bigm);
  model_get_dou_param(m, ZQ_DPARAM_MIP_DELTA, &delta);
  const double r[5] = {bigm, delta, 1e30, 1e15, 5e-15};
  std::copy(r, r + 5, st.reserved);
  if (int rc = AllocSV0(st)) return rc;
  return AllocSV1(st, 1);
}

// Variables, types, semicontinuous columns and numbers (steps of the
// variable table); 2066 and 2047 refuse bounds.
int fill_variables(ZQmodel *m, Instruction &st, const LoadArgs &a, std::vector<int> &sc_col,
                   std::vector<double> &sc_lo, std::vector<double> &sc_up) {
  const double inf = m->env ? m->env->infinity : 1e30;
  VariableTable &v = st.vars;
  for (int j = 0; j < a.nvars; ++j) {
    v.tags[j] = a.tags ? a.tags[j] : 0;
    v.lb[j] = a.lb ? a.lb[j] : -inf;
    v.ub[j] = a.ub ? a.ub[j] : inf;
    if (a.start) v.start[j] = a.start[j];
    if (v.lb[j] > v.ub[j]) return ZQERR_INSTRUCTION_BOUND_CONFLICT;
  }
  for (int j = 0; j < a.nvars; ++j) {
    char t = a.vartype ? a.vartype[j] : 'C';
    if (t == 'I' || t == 'B') ++v.nint;
    if (t == 'B') {
      if (v.ub[j] < 0 || v.lb[j] > 1) return ZQERR_VALUE_OUT_OF_RANGE;
      v.lb[j] = std::max(v.lb[j], 0.0), v.ub[j] = std::min(v.ub[j], 1.0);
    }
    if (t == 'S') {
      if (v.lb[j] > 0) {
        sc_col.push_back(j), sc_lo.push_back(v.lb[j]), sc_up.push_back(v.ub[j]);
        v.lb[j] = 0;
      }
      t = 'C';
    }
    v.types[j] = t;
  }
  std::copy(a.numbers, a.numbers + a.nnums, st.nums.values.begin());
  return 0;
}

// Row types of both lists; 2007 for an objective sense other than +-1.
int place_types(Instruction &st, const LoadArgs &a) {
  for (int i = 0; i < a.ncons; ++i) st.con.type[i] = a.contype[i];
  for (int i = 0; i < a.nobjs; ++i) {
    if (a.objsense[i] != 1 && a.objsense[i] != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
    st.obj.type[i] = a.objsense[i] == 1 ? 'L' : 'G';
  }
  return 0;
}

// Places each list's code: as one block with per-row starts (direct mode),
// or row by row through the row builder, which may rewrite the code.
int place_code(ZQmodel *m, Instruction &st, const LoadArgs &a, bool rowwise) {
  if (int rc = place_types(st, a)) return rc;
  PrereformStack stack;
  PrereformBuffer buffer;
  if (rowwise)
    if (int rc = prereform_records_init(stack, buffer)) return rc;
  for (int list = 0; list < 2; ++list) {
    Equation &eq = list ? st.con : st.obj;
    const int n = list ? a.ncons : a.nobjs;
    const int *beg = list ? a.conbeg : a.objbeg, *len = list ? a.conlen : a.objlen;
    const int base = n > 0 ? beg[0] : 0;
    eq.code_len = 0;
    for (int i = 0; i < n; ++i) {
      if (rowwise) {
        if (int rc = ZQloadInstRow(m, i, list, a.code, beg[i], beg[i] + len[i], stack, buffer)) {
          if (rc == ZQERR_INSTRUCTION_SYNTAX || rc == ZQERR_BAD_STRING_OPERATION ||
              rc == kInstDomainError)
            st.error_row = list ? i : -1;
          return rc;
        }
        continue;
      }
      eq.start[i] = beg[i] - base, eq.len[i] = len[i], eq.end[i] = eq.start[i] + len[i];
    }
    if (!rowwise) {
      eq.code_len = n > 0 ? eq.end[n - 1] : 0;
      if (eq.code_len > static_cast<int>(eq.code.size())) eq.code.resize(eq.code_len);
      std::copy(a.code + base, a.code + base + eq.code_len, eq.code.begin());
    }
    if (n > 0) eq.start[n] = eq.code_len;
    eq.code_cap = static_cast<int>(eq.code.size());
  }
  return 0;
}

bool is_load_failure(int rc) {
  return rc == ZQERR_INSTRUCTION_SYNTAX || rc == ZQERR_BAD_STRING_OPERATION ||
         rc == ZQERR_NUMERIC_INSTABILITY || rc == kInstDomainError;
}

// Unwinds a failed load: the store goes, the error row is kept for the host.
int fail_load(ZQmodel *m, int rc, bool unloaded) {
  if (unloaded) m->status = ZQ_STATUS_UNLOADED;
  if (rc == kInstDomainError) rc = ZQERR_NUMERIC_INSTABILITY;
  if (unloaded && is_load_failure(rc) && m->instr) {
    m->rs_error_row = m->instr->error_row;
    if (ZQallocateSolution(m) == 0 && m->sol)
      m->sol->model_status = m->sol->primal_status = ZQ_STATUS_NUMERICAL_ERROR;
  }
  ZQdeleteInstruction(&m->instr);
  // The load began on an empty model: the sets, all-different groups and
  // semidefinite blocks that its rows described go with it.
  struct_free_sets(m), struct_free_alldiff(m), struct_free_posd(m);
  m->has_instructions = 0;
  m->loading_instructions = 0;
  return model_fail(m, rc);
}

int param(ZQmodel *m, int id, int fallback) {
  int v = fallback;
  if (model_get_int_param(m, id, &v)) v = fallback;
  return v;
}

}  // namespace

int instruct_load_data(ZQmodel *m, const std::vector<int> &sc_col, const std::vector<double> &sc_lo,
                       const std::vector<double> &sc_up, bool has_start, bool *unloaded);
int instruct_finish_load(ZQmodel *m, bool rowwise);

static int load_nlp_code(ZQmodel *m, const LoadArgs &a) {
  if (int rc = validate(m, a)) {
    if (rc == ZQERR_INSTRUCTION_TOO_SHORT) m->status = ZQ_STATUS_UNLOADED;
    return model_fail(m, rc);
  }
  if (int rc = ZQallocateInstruction(m)) return model_fail(m, rc);
  Instruction &st = *m->instr;
  st.load_start = lt_get_cputime();
  if (m->relax_depth == 0) {
    m->rs_gen_percent = 0;
    std::fill(m->rs_gen_counts, m->rs_gen_counts + 4, 0);
    if (timelapsed(m, st.load_start, 7, 1, -1) < 0)
      return fail_load(m, ZQERR_USER_INTERRUPT, false);
  }
  m->loading_instructions = 1;
  if (int rc = size_store(m, st, a)) return fail_load(m, rc, true);
  const int linearz = param(m, ZQ_IPARAM_NLP_LINEARZ, 1);
  const int relax = param(m, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
  int model_class = 0;
  if (int rc = CheckNonlinearModel(m, const_cast<int *>(a.code), a.objbeg, a.objlen, a.nobjs,
                                   a.conbeg, a.conlen, a.ncons, 0, &model_class))
    return fail_load(m, rc, true);
  const bool rowwise = param(m, ZQ_IPARAM_INSTRUCT_LOADTYPE, 0) || relax || model_class;
  if (rowwise && model_class == 2) model_class = 0;
  if (int rc = setjust_stv_space(st.sto, -1, -1)) return fail_load(m, rc, true);
  try {
    instr_load_state *ls = instr_load_state_get(m);
    if (!ls) return fail_load(m, ZQERR_OUT_OF_MEMORY, false);
    if (!ls->nlfunc_list)
      ls->nlfunc_list = static_cast<int *>(std::calloc(100, sizeof(int)));
    else
      ls->nlfunc_list = static_cast<int *>(std::realloc(ls->nlfunc_list, 100 * sizeof(int)));
    if (!ls->nlfunc_list) return fail_load(m, ZQERR_OUT_OF_MEMORY, false);
    ls->nlfunc_alloc = 100;
    ls->nlfunc_count = std::min(ls->nlfunc_count, 100);
    std::vector<int> sc_col;
    std::vector<double> sc_lo, sc_up;
    if (int rc = fill_variables(m, st, a, sc_col, sc_lo, sc_up)) return fail_load(m, rc, false);
    if (m->string_state == -1)
      if (int rc = instruct_build_strings(m)) return fail_load(m, rc, true);
    if (int rc = place_code(m, st, a, rowwise)) return fail_load(m, rc, true);
    m->has_instructions = 1;
    st.error_row = -2;
    int level = 0;
    if (model_class != 0)
      level = linearz == 0 ? (a.nvars <= 12 ? 2 : 0) : linearz >= 2 ? linearz - 1 : 0;
    if (level > 0) {
      ls->rows_before = st.con.nrows, ls->cols_before = st.vars.count;
      ls->ints_before = st.vars.nint;
      if (int rc = ZQlinearizeModel(m, level)) return fail_load(m, rc, true);
      ls->rows_added = st.con.rows_added, ls->cols_added = st.vars.nadded;
      ls->ints_end = st.vars.nint, ls->ints_added = st.vars.nint - ls->ints_before;
    }
    if (int rc = relax_load_rule(m, relax)) return fail_load(m, rc, true);
    if (rowwise) st.vars.work.assign(static_cast<size_t>(a.nvars), 0.0);
    if (a.nobjs < 1) return fail_load(m, ZQERR_BAD_OBJECTIVE_SENSE, true);
    m->objsense = st.obj.type[0] == 'G' ? -1 : 1;
    if (param(m, ZQ_IPARAM_NLP_QUADCHK, 1)) st.quad_flag = 1, st.const_col = st.vars.count;
    if (int rc = AllocSV2(st)) return fail_load(m, rc, true);
    st.pool.free_head = 0;
    if (int rc = instruct_parse(m)) return fail_load(m, rc, true);
    bool unloaded = true;
    if (int rc = instruct_load_data(m, sc_col, sc_lo, sc_up, a.start != nullptr, &unloaded))
      return fail_load(m, rc, unloaded);
  } catch (const std::bad_alloc &) {
    return fail_load(m, ZQERR_OUT_OF_MEMORY, false);
  }
  // The model stays loaded whatever the stochastic set-up answers.
  return instruct_finish_load(m, rowwise);
}

extern "C" ZQ_API int ZQloadNLPCode(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                                    const int *panObjSense, const char *pszConType,
                                    const char *pszVarType, const int *panInstruct, int nInstruct,
                                    const int *paiVars, const double *padNumVal,
                                    const double *padVarVal, const int *paiObjBeg,
                                    const int *panObjLen, const int *paiConBeg,
                                    const int *panConLen, const double *padLB,
                                    const double *padUB) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const LoadArgs a{nCons,      nObjs,       nVars,     nNumbers,  panObjSense, pszConType,
                   pszVarType, panInstruct, nInstruct, paiVars,   padNumVal,   padVarVal,
                   paiObjBeg,  panObjLen,   paiConBeg, panConLen, padLB,       padUB};
  return load_nlp_code(model, a);
}

extern "C" ZQ_API int ZQloadInstruct(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                                     const int *panObjSense, const char *pszConType,
                                     const char *pszVarType, const int *panInstruct, int nInstruct,
                                     const int *paiVars, const double *padNumVal,
                                     const double *padVarVal, const int *paiObjBeg,
                                     const int *panObjLen, const int *paiConBeg,
                                     const int *panConLen, const double *padLB,
                                     const double *padUB) {
  return ZQloadNLPCode(model, nCons, nObjs, nVars, nNumbers, panObjSense, pszConType, pszVarType,
                       panInstruct, nInstruct, paiVars, padNumVal, padVarVal, paiObjBeg, panObjLen,
                       paiConBeg, panConLen, padLB, padUB);
}
