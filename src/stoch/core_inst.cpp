// The core of a stochastic model held as instruction lists. Its code is
// copied into one combined array (objective code, a multiplier by one, the
// constraint code); every push of a stochastic parameter becomes a push of a
// number whose operand can be switched between the parameter's values, kept
// in the core's own number list; the bounds are copied and the stage block
// headers are set, so that core instances and the event layer can work on
// it like on a matrix core.
#include <algorithm>
#include <new>

#include "instruct/store.h"
#include "model/model_access.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

constexpr int kModelTypeInfo = 12952;          // information item: model type
constexpr int kMultiplierWords = 3;            // push-num, operand, multiply
constexpr int kExtGrowth = 10;                 // growth of the appended-number room
// A value no parameter is expected to take: the element map sets a
// parameter to it to see which matrix elements follow the parameter.
constexpr double kProbeValue = 9.8765432154321;

// Index of x in the number list, -1 when absent.
int find_number(const SPCore &c, double x) {
  for (int i = 0; i < c.numNumbers; ++i)
    if (c.numbers[static_cast<size_t>(i)] == x) return i;
  const auto first = c.numbers.begin() + c.numNumbers, last = first + c.numExt;
  if (c.extSorted) {
    const auto at = std::lower_bound(first, last, x);
    return at != last && *at == x ? static_cast<int>(at - c.numbers.begin()) : -1;
  }
  const auto at = std::find(first, last, x);
  return at != last ? static_cast<int>(at - c.numbers.begin()) : -1;
}

void append_to_model_numbers(ZQmodel *m, double x) {
  if (!m || !m->instr) return;
  NumberTable &t = m->instr->nums;
  if (t.count >= t.cap) {
    t.cap = std::max(2 * t.cap, t.count + 1);
    t.values.resize(static_cast<size_t>(t.cap));
  }
  t.values[static_cast<size_t>(t.count++)] = x;
}

// Step 4: the combined code and the row and list begins.
void combine_code(SPCore &c, const Instruction &st) {
  const int objLen = st.obj.code_len;
  c.numObjs = st.obj.nrows;
  c.conStart = objLen + kMultiplierWords;
  c.conCodeLen = st.con.code_len;
  c.code.assign(st.obj.code.begin(), st.obj.code.begin() + objLen);
  c.code.insert(c.code.end(), {EP_PUSH_NUM, -1, EP_MULTIPLY});
  c.code.insert(c.code.end(), st.con.code.begin(), st.con.code.begin() + c.conCodeLen);
  c.objBeg.assign(st.obj.start.begin(), st.obj.start.begin() + c.numObjs);
  c.objLen.assign(st.obj.len.begin(), st.obj.len.begin() + c.numObjs);
  if (c.numObjs > 0) c.objLen[0] += kMultiplierWords;
  c.conBeg.resize(static_cast<size_t>(st.con.nrows));
  for (int r = 0; r < st.con.nrows; ++r)
    c.conBeg[static_cast<size_t>(r)] = st.con.start[static_cast<size_t>(r)] + c.conStart;
  c.conLen.assign(st.con.len.begin(), st.con.len.begin() + st.con.nrows);
  c.numNumbers = st.nums.count;
  c.numbers.assign(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  c.extNumbers = c.numNumbers;
  c.numExt = c.extCap = 0;
  c.extSorted = 0;
}

// Steps 5 and 6: the parameter record's copy and the switched pushes.
int switch_parameter_pushes(SPCore &c, const Instruction &st) {
  if (!c.stvs) {
    if (int rc = ZOV_getCopyStvs(c.stvs, st.sto)) return rc;
    for (int k = 0; k < c.stvs->count; ++k)
      for (int &p : c.stvs->entries[static_cast<size_t>(k)].con_pos) p += c.conStart;
  }
  const int n = c.stvs->count;
  for (int k = 0; k < n; ++k) {
    StoEntry &e = c.stvs->entries[static_cast<size_t>(k)];
    if (e.index < 0 || e.index >= n || e.stage < 0 || e.stage >= c.numStages)
      return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
    for (const std::vector<int> *list : {&e.obj_pos, &e.con_pos})
      for (int p : *list) {
        c.code[static_cast<size_t>(p) - 1] = EP_PUSH_NUM;
        c.code[static_cast<size_t>(p)] = 0;
      }
  }
  return 0;
}

// Step 7 and 8: per-stage arrays, bound copies, diagonal block headers.
void stage_structure(SPCore &c, const ZQmodel *m) {
  const size_t T = static_cast<size_t>(c.numStages);
  c.numBlocks = c.numStages * (c.numStages + 1) / 2;
  if (c.blocks.empty()) c.blocks.resize(static_cast<size_t>(c.numBlocks));
  if (c.stageNonzeros.empty()) c.stageNonzeros.assign(T, 0);
  if (c.stageOutcomeProduct.empty()) c.stageOutcomeProduct.assign(T, 0.0);
  if (c.stageSampleSize.empty()) c.stageSampleSize.assign(T, -1);
  if (c.stageQTerms.empty()) c.stageQTerms.assign(T, 0);
  c.upperCopy.assign(m->ub, m->ub + m->nvars);
  c.lowerCopy.assign(m->lb, m->lb + m->nvars);
  for (int t = 0; t < c.numStages; ++t) {
    SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(t, t))];
    b.nCols = c.stageCols.empty() ? 0 : c.stageCols[static_cast<size_t>(t)];
    b.nRows = c.stageRows.empty() ? 0 : c.stageRows[static_cast<size_t>(t)];
    b.rowStageOfBlock = b.colStageOfBlock = t;
    c.maxStageRows = std::max(c.maxStageRows, b.nRows);
    c.maxStageCols = std::max(c.maxStageCols, b.nCols);
    if (c.colStageBeg.empty()) continue;
    const int c0 = c.colStageBeg[static_cast<size_t>(t)];
    b.lower.assign(m->lb + c0, m->lb + c0 + b.nCols);
    b.upper.assign(m->ub + c0, m->ub + c0 + b.nCols);
  }
}

// Steps 10 to 12: the fixed numbers, the multiplier, the default values.
int set_numbers(SPCore &c) {
  const SPPam *pam = c.spData->spPam;
  for (double x : {1.0, 0.0, pam->stoc_infbnd, pam->stoc_bigm, kProbeValue})
    if (int rc = ZOV_extendNumval(&c, x)) return rc;
  const int one = find_number(c, 1.0);
  if (one < 0) return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
  c.code[static_cast<size_t>(c.conStart) - 2] = one;
  for (int k = 0; k < c.stvs->count; ++k) {
    const double x = c.stvs->entries[static_cast<size_t>(k)].core_value;
    if (int rc = ZOV_extendNumval(&c, x)) return rc;
    if (int rc = ZOV_modifyCoreByIstv(&c, k, x)) return rc;
  }
  return 0;
}

int build_inst(SPCore &c, ZQmodel *model, int *host_type) {
  int rc = 0;
  c.coreModel = ZQcopyModel(model, &rc);
  if (!c.coreModel) return rc ? rc : ZQERR_INTERNAL_ERROR;
  int type = 0;
  if ((rc = model_get_info(model, kModelTypeInfo, host_type))) return rc;
  const Instruction &st = *model->instr;
  c.numCols = model->nvars;
  c.numRows = model->ncons;
  combine_code(c, st);
  if ((rc = switch_parameter_pushes(c, st))) return rc;
  stage_structure(c, model);
  sp_log(c.spData, 2, "Core model (MPI) has %d time stages.\n", c.numStages);
  for (int t = 0; t < c.numStages; ++t)
    sp_log(c.spData, 2, "Stage-%d has %d cons, %d vars.\n", t,
           c.stageRows.empty() ? 0 : c.stageRows[static_cast<size_t>(t)],
           c.stageCols.empty() ? 0 : c.stageCols[static_cast<size_t>(t)]);
  if ((rc = set_numbers(c))) return rc;
  if ((rc = model_get_info(c.coreModel, kModelTypeInfo, &type))) return rc;
  c.flags |= SPC_BUILT | SPC_INSTRUCTION;
  return 0;
}

}  // namespace

int ZOV_getCopyStvs(std::unique_ptr<StoLPData> &copy, const StoLPData &stv) {
  try {
    copy = std::make_unique<StoLPData>(stv);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZOV_extendNumval(SPCore *core, double x) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  if (find_number(c, x) >= 0) return 0;
  try {
    if (c.numExt == c.extCap) {
      c.extCap += kExtGrowth;
      c.numbers.resize(static_cast<size_t>(c.numNumbers + c.extCap));
    }
    c.numbers[static_cast<size_t>(c.numNumbers + c.numExt)] = x;
    ++c.numExt;
    c.extSorted = 0;
    append_to_model_numbers(c.coreModel, x);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZOV_modifyCoreByIstv(SPCore *core, int k, double x) {
  if (!core || !core->stvs) return ZQERR_ILLEGAL_NULL_POINTER;
  if (k < 0 || k >= core->stvs->count) return ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID;
  const int at = find_number(*core, x);
  if (at < 0) return ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME;
  const StoEntry &e = core->stvs->entries[static_cast<size_t>(k)];
  for (const std::vector<int> *list : {&e.obj_pos, &e.con_pos})
    for (int p : *list) core->code[static_cast<size_t>(p)] = at;
  return 0;
}

namespace {

constexpr int kLinearType = 10;     // model type of a continuous linear model
constexpr int kLinearIntType = 15;  // and of a mixed-integer linear one
constexpr int kMapToMatrix = 1;     // ZQ_IPARAM_STOC_MAP_MPI2LP value that asks for the map

// Step 14: a linear instruction core whose parameters map onto matrix
// elements becomes a matrix core; otherwise it stays as it is.
int try_matrix_core(SPCore &c, ZQmodel *model, int host_type, bool empty_col_stage) {
  const SPPam *pam = c.spData->spPam;
  if (empty_col_stage || (host_type != kLinearType && host_type != kLinearIntType) ||
      pam->stoc_map_mpi2lp != kMapToMatrix)
    return 0;
  if (int rc = ZOV_buildLPmap(&c, model)) return rc;
  if (c.spar->mapFailed) {
    ZOV_deleteLPelem(c.spar.get());
    sp_log(c.spData, 2, "***Warning: Matrix representation failed.\n");
    sp_log(c.spData, 2, "***Warning: Reverting back to instruction model.\n");
    return 0;
  }
  c.flags &= ~SPC_BUILT;
  if (int rc = ZOV_buildCoreMtrx(&c, model)) return rc;
  // The host's matrix holds the mapped elements at an analysis value; the
  // core takes their default values.
  return sp_apply_map_defaults(&c);
}

}  // namespace

int ZOV_buildCoreInst(SPCore *core, ZQmodel *model) {
  if (!core || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  if (c.flags & SPC_BUILT) return 0;
  if (!model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  c.objSense = model->objsense;
  c.objConst = model->objconst;
  const bool empty_col_stage = c.flags & SPC_EMPTY_COL_STAGE;
  ZQmodel *set_aside = c.coreModel;
  c.coreModel = nullptr;
  int rc = 0, host_type = 0;
  try {
    rc = build_inst(c, model, &host_type);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  sp_settle_core_model(c, set_aside);
  if (rc) return rc;
  try {
    return try_matrix_core(c, model, host_type, empty_col_stage);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
