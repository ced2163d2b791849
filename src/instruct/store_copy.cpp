// Deep copies of a model's instruction store, for the model copies and the
// problem copies of the solvers that work on instruction lists. The store's
// blocks are standard containers, so a copy owns all of its memory: either
// side can be changed or deleted without touching the other, and a copy
// that fails part-way leaves the source as it was. The stochastic entries
// are not carried: the copy starts with an empty table.
#include <algorithm>
#include <memory>
#include <new>

#include "instruct/instruct.h"

int ZQgetInstruction(ZQmodel *model, Instruction **target) {
  if (!model || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->has_instructions || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    auto copy = std::make_unique<Instruction>(*model->instr);
    copy->sto = StoLPData();
    if (*target)
      **target = std::move(*copy);
    else
      *target = copy.release();
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int allocInstructionSV2(ZQmodel *model) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  if (int rc = AllocSV2(*model->instr)) return rc;
  model->instr->pool.free_head = 0;
  return 0;
}

int allocInstructionNLM(ZQmodel *model) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  const size_t n = static_cast<size_t>(st.vars.count);
  try {
    st.nl_col_beg.assign(n + 1, 0);
    st.nl_col_cnt.assign(n + 1, 0);
    st.nl_col_rows.assign(static_cast<size_t>(std::max(st.con_part.nl_nnz, 1)), 0);
    st.nl_obj_vars.assign(static_cast<size_t>(std::max(st.obj_part.nl_nnz, 1)), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

void freeInstructionNLM(ZQmodel *model) {
  if (!model || !model->instr) return;
  Instruction &st = *model->instr;
  std::vector<int>().swap(st.nl_col_beg), std::vector<int>().swap(st.nl_col_cnt);
  std::vector<int>().swap(st.nl_col_rows), std::vector<int>().swap(st.nl_obj_vars);
  st.obj_part.nl_nnz = st.con_part.nl_nnz = 0;
}
