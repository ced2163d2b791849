// The matrix form of an instruction-list stochastic model for the Benders
// methods. When the stochastic parameters of a model loaded as instruction
// lists enter it only through linear coefficients (the instruction store's
// analysis lists each such coefficient, right-hand side or cost with its
// defining expression), the model is a linear stochastic program: a second
// stochastic data record is built with a matrix core made from the host
// model and with the randomness moved onto those coefficients. When every
// coefficient depends on one parameter, each event of a parameter becomes
// an event on the coefficients it defines; otherwise every scenario (listed
// explicitly, or of the event tree) carries its coefficient values. Values
// are evaluated through an expression model that holds one row per
// coefficient. Anything else (a parameter inside a nonlinear function, no
// listed coefficient) is refused with 2029 and leaves nothing behind.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "model/model.h"
#include "stoch/coef_trace.h"
#include "stoch/core_instances.h"
#include "stoch/event_tree.h"
#include "stoch/linear_sp.h"
#include "tarvo.h"

namespace {

constexpr int kObjectiveRow = -1;   // row of an objective coefficient
constexpr int kConstantCol = -5;    // column of a right-hand side or objective constant
constexpr int kLinearCopy = 2;      // record kind of a linear copy

const StoLPData *sto_of(const SPData *sp) {
  return sp && sp->model && sp->model->instr ? &sp->model->instr->sto : nullptr;
}

// Stage of a row or column given in the host model's own order.
int loaded_stage(const SPCore &c, int index, bool row) {
  const std::vector<int> &pos = row ? c.rowPos : c.colPos;
  int at = index;
  if (c.permuted() && index >= 0 && index < static_cast<int>(pos.size())) at = pos[static_cast<size_t>(index)];
  return ZOV_getStageByRCIndex(&c, at, row ? SP_STAGE_OF_ROW : SP_STAGE_OF_COL);
}

bool same_identity(const StoEntry &e, const StoParamRecord &p) {
  return e.index == p.index && e.index2 == p.index2 && e.value == p.value;
}

// The stage a coefficient's row and column allow.
int element_stage(const SPCore &c, const StoExpr &x) {
  const int r = x.row == kObjectiveRow ? 0 : loaded_stage(c, x.row, true);
  const int j = x.col == kConstantCol ? 0 : loaded_stage(c, x.col, false);
  return std::max(r, j);
}

// The stages of the host's rows and columns, in the host's order.
void loaded_stages(const SPCore &c, int n, bool row, std::vector<int> &out) {
  out.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = loaded_stage(c, i, row);
}

void log_failure(SPData *sp, int rc) { sp_log(sp, 1, "Failed to create the matrix model (error %d)\n", rc); }

// The parameter values of explicit scenario j: its parent's, overridden
// from its branching stage on by its own entries.
int scenario_values(SPData *sp, int j, std::vector<std::vector<double>> &vals, int *parent, int *stage,
                    double *prob) {
  const StoLPData &sto = *sto_of(sp);
  int n = 0;
  if (int rc = ZOV_getScenario(&sp->core, &sp->stoc, j, parent, stage, prob, &n, nullptr, nullptr, nullptr, nullptr,
                               nullptr))
    return rc;
  std::vector<int> stvs(static_cast<size_t>(n) + 1);
  std::vector<double> v(static_cast<size_t>(n) + 1);
  if (int rc = ZOV_getScenario(&sp->core, &sp->stoc, j, nullptr, nullptr, nullptr, &n, nullptr, nullptr, stvs.data(),
                               v.data(), nullptr))
    return rc;
  std::vector<double> &P = vals[static_cast<size_t>(j)];
  if (*parent >= 0 && *parent < j) {
    P = vals[static_cast<size_t>(*parent)];
  } else {
    P.assign(static_cast<size_t>(sto.count), 0.0);
    for (int k = 0; k < sto.count; ++k) P[static_cast<size_t>(k)] = sto.entries[static_cast<size_t>(k)].core_value;
  }
  for (int e = 0; e < n; ++e) {
    const int k = stvs[static_cast<size_t>(e)];
    if (k < 0 || k >= sto.count) return ZQERR_INTERNAL_ERROR;
    P[static_cast<size_t>(k)] = v[static_cast<size_t>(e)];
  }
  return 0;
}

// Points every parameter push of the expression model at the values P
// (appended to its numbers).
int point_pushes(SPData *sp, ZQmodel *expr, const std::vector<double> &P) {
  int first = 0;
  if (int rc = sp_append_expr_numbers(expr, P, &first)) return rc;
  for (int k = 0; k < static_cast<int>(P.size()); ++k)
    if (int rc = ZOV_ModifyWijList2(sp, expr, k, first + k)) return rc;
  return 0;
}

// The host's matrix holds the listed coefficients at the values of its
// analysis; the core of the linear copy takes them at the parameters' core
// values, in its blocks and in its core model copy, so that a parameter
// without an event keeps its own value.
int apply_core_values(SPData *sp, SPData *n, ZQmodel *expr) {
  const StoLPData &sto = *sto_of(sp);
  std::vector<double> P(static_cast<size_t>(sto.count));
  for (int k = 0; k < sto.count; ++k) P[static_cast<size_t>(k)] = sto.entries[static_cast<size_t>(k)].core_value;
  if (int rc = point_pushes(sp, expr, P)) return rc;
  SPCore &c = n->core;
  const double origin[1] = {0};
  for (int k = 0; k < static_cast<int>(sto.exprs.size()); ++k) {
    const StoExpr &x = sto.exprs[static_cast<size_t>(k)];
    if (x.row == kObjectiveRow && x.col == kConstantCol) continue;  // the objective constant has no element
    double v = 0;
    if (int rc = ZQcalcConFunc(expr, k, origin, &v)) return rc;
    int row = x.row, col = x.col;
    sp_to_core(&c, &row, &col);
    const int stage = col == SP_ADDR_RHS || row >= 0 ? ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW)
                                                     : ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL);
    int b = 0, pos = 0, kind = 0;
    double *ptr = nullptr;
    if (int rc = ZOV_getSparCorePos(&c, stage, row, col, &b, &pos, &kind, &ptr)) return rc;
    if (!ptr) return ZQERR_INTERNAL_ERROR;
    *ptr = v;
    int rc = 0;
    if (!c.coreModel) continue;
    if (col == SP_ADDR_RHS) rc = ZQmodifyRHS(c.coreModel, 1, &row, &v);
    else if (row == SP_ADDR_OBJ) rc = ZQmodifyObjective(c.coreModel, 1, &col, &v);
    else rc = ZQmodifyAj(c.coreModel, col, 1, &row, &v);
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

// The parameter values of scenario j of the event tree, its parent
// scenario and branching stage.
static int tree_scenario_values(SPData *sp, int j, std::vector<std::vector<double>> &vals, int *parent, int *stage,
                                double *prob) {
  const StoLPData &sto = *sto_of(sp);
  std::vector<double> &P = vals[static_cast<size_t>(j)];
  P.assign(static_cast<size_t>(std::max(sto.count, sp->core.spar ? sp->core.spar->numSpars : 0)) + 1, 0.0);
  if (int rc = ZOV_getStocParOutcomesInternal(sp, j, P.data(), nullptr)) return rc;
  P.resize(static_cast<size_t>(sto.count));
  if (int rc = ZOV_getProbabilityByScenario(&sp->core, &sp->stoc, j, prob)) return rc;
  return ZOV_getParentScenario(sp, j, parent, stage);
}

int ZOV_loadSLPScenarios(SPData *sp, SPData *n, ZQmodel *expr, const std::vector<int> &stages) {
  const StoLPData *sto = sto_of(sp);
  if (!sto || !n || !expr || !expr->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  // Explicit scenarios as listed, or those of the event tree.
  const bool listed = sp->stoc.numScenarios > 0;
  if (!listed && !(sp->flags & SP_FLAG_TREE_BUILT))
    if (int rc = ZOV_buildEventTree(sp)) return rc;
  const int S = listed ? sp->stoc.numScenarios : sp_num_scenarios(sp);
  if (S <= 0) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  sp_log(n, 1, "Loading %d explicit scenarios of linear coefficients...\n", S);
  const int nCoef = static_cast<int>(sto->exprs.size());
  std::vector<std::vector<double>> vals(static_cast<size_t>(S));
  std::vector<int> rows, cols;
  std::vector<double> coef;
  const double origin[1] = {0};
  for (int j = 0; j < S; ++j) {
    int parent = -1, stage = 0;
    double prob = 0;
    if (int rc = listed ? scenario_values(sp, j, vals, &parent, &stage, &prob)
                        : tree_scenario_values(sp, j, vals, &parent, &stage, &prob))
      return rc;
    // Every parameter push of the expression model reads the scenario's
    // value, appended to its numbers.
    if (int rc = point_pushes(sp, expr, vals[static_cast<size_t>(j)])) return rc;
    rows.clear(), cols.clear(), coef.clear();
    // Coefficients of earlier stages come from the parent scenario.
    for (int k = 0; k < nCoef; ++k) {
      if (stages[static_cast<size_t>(k)] < stage) continue;
      double v = 0;
      if (int rc = ZQcalcConFunc(expr, k, origin, &v)) return rc;
      const StoExpr &x = sto->exprs[static_cast<size_t>(k)];
      rows.push_back(x.row), cols.push_back(x.col), coef.push_back(v);
    }
    rows.push_back(0), cols.push_back(0), coef.push_back(0);
    if (int rc = ZOV_addScenario(&n->core, &n->stoc, j, parent, stage, static_cast<int>(coef.size()) - 1, prob,
                                 rows.data(), cols.data(), nullptr, coef.data(), SP_RULE_REPLACE))
      return rc;
  }
  // The tree's scenarios were read through the source's core instance.
  if (!listed)
    for (int t = 0; t < sp->core.numStages; ++t)
      if (int rc = ZOV_setCoreToDefaultByStage(&sp->core, t)) return rc;
  return 0;
}

std::vector<int> ZOV_BuildWijIstvList(SPData *sp, std::vector<std::vector<int>> *lists, int *err) {
  std::vector<int> stages;
  const StoLPData *sto = sto_of(sp);
  if (!sp || !lists) return *err = ZQERR_ILLEGAL_NULL_POINTER, stages;
  if (!sto || sto->params.empty()) {
    sp_log(sp, 1, "Error: linear expressions were not loaded ...\n");
    return *err = ZQERR_NOT_SUPPORTED, stages;
  }
  sp_log(sp, 1, "Building the spar list for each linear coefficient ...\n");
  // A mismatch of the two parameter tables is reported by the expression
  // model's build, which checks them again.
  for (int k = 0; k < sto->count && k < static_cast<int>(sto->params.size()); ++k)
    if (!same_identity(sto->entries[static_cast<size_t>(k)], sto->params[static_cast<size_t>(k)])) return stages;
  const int nCoef = static_cast<int>(sto->exprs.size());
  lists->assign(static_cast<size_t>(nCoef), {});
  stages.assign(static_cast<size_t>(nCoef), 0);
  for (int k = 0; k < nCoef; ++k) {
    const StoExpr &x = sto->exprs[static_cast<size_t>(k)];
    std::vector<int> &list = (*lists)[static_cast<size_t>(k)];
    int top = 0, why = -1;
    const int end = static_cast<int>(x.code.size());
    for (int w = 0, words = 0; w < end; w += words) {
      words = instruction_words(x.code.data(), w, end);
      if (words <= 0) return stages.clear(), *err = ZQERR_INTERNAL_ERROR, stages;
      if (x.code[static_cast<size_t>(w)] != EP_PUSH_SPAR || words < 2) continue;
      const int s = x.code[static_cast<size_t>(w) + 1];
      if (s < 0 || s >= sto->count || std::find(list.begin(), list.end(), s) != list.end()) continue;
      list.push_back(s);
      const int st = sto->entries[static_cast<size_t>(s)].stage;
      if (st > top) top = st, why = s;
      else if (why < 0) why = s;
    }
    stages[static_cast<size_t>(k)] = top;
    const int g = element_stage(sp->core, x);
    if (g < top) {
      sp_log(sp, 0, "\nError: W(%d,%d) belongs to stage %d, expecting %d (due to spar %d)\n", x.row, x.col, g, top,
             why);
      stages.clear();
      return *err = ZQERR_SP_STAGE_INDEX_INVALID, stages;
    }
  }
  *err = 0;
  return stages;
}

ZQmodel *ZOV_buildExprModel(SPData *sp, const StoLPData *sto, const std::vector<int> &stages, int *err) {
  sp_log(sp, 1, "Building expressions defining linear coefficients ...\n");
  if (!sto || sto->exprs.empty()) {
    sp_log(sp, 1, "Warning: No linear coefficients were found...\n");
    return *err = ZQERR_NOT_SUPPORTED, nullptr;
  }
  if (static_cast<int>(sto->params.size()) != sto->count) {
    sp_log(sp, 1, "Warning: Not a linear SP ( %d out of %d are linear )...\n", static_cast<int>(sto->params.size()),
           sto->count);
    return *err = ZQERR_NOT_SUPPORTED, nullptr;
  }
  for (int k = 0; k < sto->count; ++k)
    if (!same_identity(sto->entries[static_cast<size_t>(k)], sto->params[static_cast<size_t>(k)])) {
      sp_log(sp, 1, "Warning: Stage info does not match ...\n");
      return *err = ZQERR_SP_STAGE_INDEX_INVALID, nullptr;
    }
  if (stages.size() != sto->exprs.size()) return *err = ZQERR_INTERNAL_ERROR, nullptr;
  // One 'E' row per coefficient. A parameter push stays two words long as a
  // push of number 0, so that the event translation finds its operand where
  // the analysis recorded it and points it at each outcome in turn.
  std::vector<int> code, beg, len;
  for (const StoExpr &e : sto->exprs) {
    beg.push_back(static_cast<int>(code.size()));
    for (size_t w = 0; w < e.code.size(); ++w) {
      const bool spar = e.code[w] == EP_PUSH_SPAR && w + 1 < e.code.size();
      code.push_back(spar ? EP_PUSH_NUM : e.code[w]);
      if (spar) code.push_back(0), ++w;
    }
    len.push_back(static_cast<int>(code.size()) - beg.back());
  }
  const int objbeg = static_cast<int>(code.size());
  code.push_back(EP_PUSH_VAR), code.push_back(0);
  const Instruction &st = *sp->model->instr;
  std::vector<double> nums(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  if (nums.empty()) nums.push_back(0);
  const int rows = static_cast<int>(beg.size());
  const std::string types(static_cast<size_t>(rows), 'E');
  const int sense[] = {ZQ_MIN}, vars[] = {0}, objlen[] = {2};
  const double x0[] = {0}, lb[] = {-1}, ub[] = {1};
  int rc = 0;
  ZQmodel *m = ZQcreateModel(sp->model->env, &rc);
  if (!m) return *err = rc ? rc : ZQERR_OUT_OF_MEMORY, nullptr;
  if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  if (!rc)
    rc = ZQloadInstruct(m, rows, 1, 1, static_cast<int>(nums.size()), sense, types.c_str(), "C", code.data(),
                        static_cast<int>(code.size()), vars, nums.data(), x0, &objbeg, objlen, beg.data(), len.data(),
                        lb, ub);
  if (rc) {
    ZQdeleteModel(&m);
    return *err = rc, nullptr;
  }
  return m;
}

SPData *ZOV_buildMatrixSP(SPData *sp, int kind, int *err) {
  if (!sp) return *err = ZQERR_ILLEGAL_NULL_POINTER, nullptr;
  sp_log(sp, 1, "Allocating matrix model ...\n");
  SPData *n = ZOV_createSPData(sp->model, err);
  if (!n) return nullptr;
  *n->spPam = *sp->spPam;
  n->flags = sp->flags & (SP_FLAG_QUIET | SP_FLAG_NO_DISPLAY | SP_FLAG_BLOCK_DECOMP);
  n->sampleNumber = kind;
  n->logFunc = sp->logFunc, n->logUserData = sp->logUserData;
  SPCore &c = n->core;
  std::vector<int> rs, cs;
  const ZQmodel *host = sp->model;
  loaded_stages(sp->core, host->ncons, true, rs);
  loaded_stages(sp->core, host->nvars, false, cs);
  int rc = ZOV_setNumStages(&c, sp->core.numStages);
  if (!rc) rc = ZOV_loadConstraintStages(&c, host->ncons, rs.data());
  if (!rc) rc = ZOV_loadVariableStages(&c, host->nvars, cs.data());
  if (!rc) rc = ZOV_buildCoreMtrx(&c, sp->model);
  if (!rc) rc = ZOV_initStoc(&c, &n->stoc);
  *err = rc;
  return n;
}

SPData *ZOV_createLinearSP(SPData *sp, int *err) {
  if (!sp) return *err = ZQERR_ILLEGAL_NULL_POINTER, nullptr;
  sp_log(sp, 1, "\nCreating an equivalent SP based on the matrix model ...\n");
  SPCore &c = sp->core;
  int rc = 0;
  if (sp->stoc.numEvents == 0 && sp->stoc.numScenarios == 0) rc = ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  else if (!c.instruction() || !sp->model->instr) rc = ZQERR_INTERNAL_ERROR;
  else if (c.rowStage.empty() != c.colStage.empty()) rc = ZQERR_INTERNAL_ERROR;
  if (rc) return log_failure(sp, rc), *err = rc, nullptr;
  sp->linearSpDump = nullptr;
  SPData *n = nullptr;
  try {
    std::vector<std::vector<int>> lists;
    std::vector<int> stages = ZOV_BuildWijIstvList(sp, &lists, &rc);
    const bool listed = !rc && !stages.empty() && stages.size() == lists.size();
    const bool one_to_one =
        listed && sp->stoc.numEvents > 0 &&
        std::all_of(lists.begin(), lists.end(), [](const std::vector<int> &l) { return l.size() == 1; });
    if (one_to_one) sp_log(sp, 1, "Linear coefficients are one-to-one with istvs ...\n");
    if (sp->exprModel && sp->model->instr) ZQdeleteModel(&sp->exprModel);
    if (!rc) sp->exprModel = ZOV_buildExprModel(sp, sto_of(sp), stages, &rc);
    if (!rc) n = ZOV_buildMatrixSP(sp, kLinearCopy, &rc);
    if (!rc) rc = apply_core_values(sp, n, sp->exprModel);
    if (!rc) {
      // Events of one-to-one coefficients become events on them; otherwise
      // every scenario (listed, or of the event tree) carries its
      // coefficients.
      if (one_to_one) rc = ZOV_loadSLPEvents(sp, &n->core, &n->stoc, sp->exprModel);
      else rc = ZOV_loadSLPScenarios(sp, n, sp->exprModel, stages);
    }
    if (!rc && !(n->flags & SP_FLAG_TREE_BUILT)) rc = ZOV_buildEventTree(n);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ZQdeleteModel(&sp->exprModel);
  if (rc) {
    ZOV_deleteSPData(&n);
    log_failure(sp, rc);
    *err = rc;
    return nullptr;
  }
  sp_log(sp, 1, "Completed creating the matrix model ...\n");
  return n;
}
