// The model-level reformulation before a relaxation (ZQReformModel): every
// row of both lists is rebuilt at the end of its list in row order, from a
// copy of the list's code. Nonlinear rows are expanded (products of sums
// multiplied out) when the option bits ask for it; rows the relaxation
// driver appended without the expansion mark have their common terms
// collected instead. Rows marked for removal become the constant 0, and the
// lists are packed at the end.
#include <algorithm>
#include <new>
#include <vector>

#include "global/reform/common_terms.h"
#include "global/reform/global_rows.h"
#include "global/reform/reform.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model_access.h"

namespace {

int copy_back(Equation &eq, int row, const std::vector<int> &code) {
  const size_t r = static_cast<size_t>(row);
  const int b = eq.start[r], e = eq.end[r];
  eq.start[r] = eq.code_len;
  for (int p = b; p < e; ++p)
    if (int rc = PushInstKode(eq, code[static_cast<size_t>(p)])) return rc;
  eq.end[r] = eq.code_len;
  eq.len[r] = eq.end[r] - eq.start[r];
  return 0;
}

// Whether constraint row i is expanded (else it is the collection's).
bool expanded_row(const Equation &eq, int i, int boundary) {
  return boundary >= 0 || i < -boundary || (eq.flags[static_cast<size_t>(i)] & kExpandMark);
}

int rebuild_list(ZQmodel *model, Instruction &st, Equation &eq, bool constraints, int bits,
                 int boundary) {
  std::vector<int> code;
  try {
    code.assign(eq.code.begin(), eq.code.begin() + eq.code_len);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  eq.code_len = 0;
  for (int i = 0; i < eq.nrows; ++i) {
    const size_t r = static_cast<size_t>(i);
    int rc = 0;
    if (bits != 0 && eq.cls[r] != 0 && (!constraints || expanded_row(eq, i, boundary))) {
      if (constraints) eq.flags[r] &= ~kCommonTermsMark;
      rc = ParenthXpand(i, bits, code, eq, st.nums, st.reserved);
    } else if (bits != 0 && eq.cls[r] != 0) {
      eq.flags[r] &= ~kParenthMark;
      rc = CommTermCollectFrom(model, 1, i, 0, code, nullptr);
    } else {
      rc = copy_back(eq, i, code);
    }
    if (rc) return rc;
  }
  eq.start[static_cast<size_t>(eq.nrows)] = eq.code_len;
  return 0;
}

// Rows marked 32 become the constant 0.
void zero_marked_rows(Equation &eq) {
  for (int i = 0; i < eq.nrows; ++i) {
    const size_t r = static_cast<size_t>(i);
    if (!(eq.flags[r] & kZeroRowMark) || eq.end[r] - eq.start[r] < 2) continue;
    eq.code[static_cast<size_t>(eq.start[r])] = EP_PUSH_NUM;
    eq.code[static_cast<size_t>(eq.start[r]) + 1] = -8;
    EraseExpression(eq, eq.start[r] + 2, eq.end[r]);
    eq.end[r] = eq.start[r] + 2;
    eq.len[r] = 2;
  }
}

}  // namespace

namespace {

int reform_model(ZQmodel *model) {
  Instruction &st = *model->instr;
  int bits = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_CR_ALG_REFORM, &bits)) return rc;
  const global_rows *gr = global_rows_peek(model);
  const int boundary = gr ? gr->added_row_boundary : 0;
  try {
    if (int rc = rebuild_list(model, st, st.obj, false, bits, boundary)) return rc;
    if (int rc = rebuild_list(model, st, st.con, true, bits, boundary)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  zero_marked_rows(st.con);
  return ZQpackInstruct(model, 3);
}

}  // namespace

extern "C" ZQ_API int ZQReformModel(ZQmodel *model) {
  if (!model) return ZQERR_INSTRUCT_NOT_LOADED;
  if (!model->instr || !model->has_instructions)
    return model_fail(model, ZQERR_INSTRUCT_NOT_LOADED);
  if (int rc = reform_model(model)) return model_fail(model, rc);
  return 0;
}
