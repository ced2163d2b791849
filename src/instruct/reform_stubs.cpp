// Entries of the reformulation subsystems that the loader calls but that
// are not built yet: linearization, convex relaxation and substitution do
// nothing, and the row-wise placement copies a row's code unchanged. When
// those subsystems land, their own entries replace these.
#include <algorithm>
#include <new>

#include "instruct/instruct.h"

int ZQlinearizeModel(ZQmodel *model, int) {
  return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED;
}

int ZQconvexrelaxModel(ZQmodel *model, int) { return model ? 0 : ZQERR_ILLEGAL_NULL_POINTER; }

int ZQloadInstRow(ZQmodel *model, int row, int list, const int *code, int begin, int end) {
  if (!model || !model->instr || !code) return ZQERR_ILLEGAL_NULL_POINTER;
  Equation &eq = list ? model->instr->con : model->instr->obj;
  if (row < 0 || row >= eq.row_cap || begin > end) return ZQERR_ERROR_IN_INPUT;
  try {
    const int len = end - begin;
    if (eq.code_len + len > static_cast<int>(eq.code.size()))
      eq.code.resize(std::max(2 * eq.code.size(), static_cast<size_t>(eq.code_len + len)));
    std::copy(code + begin, code + end, eq.code.begin() + eq.code_len);
    eq.start[static_cast<size_t>(row)] = eq.code_len;
    eq.len[static_cast<size_t>(row)] = len;
    eq.code_len += len;
    eq.end[static_cast<size_t>(row)] = eq.code_len;
    eq.code_cap = static_cast<int>(eq.code.size());
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
