// Builders that append code words, numbers and closed rows to the store's
// lists, growing the arrays geometrically so that writing a row costs its
// length; and the row-wise pattern of a column-wise matrix that the code
// writers read rows from.
#include "instruct/code_builder.h"

#include <algorithm>
#include <new>

#include "instruct/instruct.h"

namespace {

// Grows a list's code array so that `words` more words fit.
int reserve_code(Equation &list, int words) {
  try {
    const size_t need = static_cast<size_t>(list.code_len) + static_cast<size_t>(words) + 3;
    if (need > list.code.size()) list.code.resize(std::max(need, 2 * list.code.size()), 0);
    list.code_cap = static_cast<int>(list.code.size());
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Grows every per-row array of a list to hold `rows` rows plus the sentinel.
int reserve_rows(Equation &list, int rows) {
  if (rows + 2 < list.row_cap && static_cast<int>(list.start.size()) > rows + 1) return 0;
  try {
    const size_t n = static_cast<size_t>(std::max(2 * list.row_cap, rows + 3)) + 1;
    for (auto *v : {&list.start, &list.end, &list.len, &list.cls, &list.flags, &list.marks,
                    &list.props})
      if (v->size() < n) v->resize(n, 0);
    if (list.type.size() < n) list.type.resize(n, 0);
    if (list.constant.size() < n) list.constant.resize(n, 0.0);
    list.row_cap = static_cast<int>(n) - 1;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace

int PushInstruction(Equation &list, int opcode, int operand) {
  if (opcode == EP_SUMPROD || opcode == EP_VLOOKUP) return ZQERR_INSTRUCTION_SYNTAX;
  if (int rc = reserve_code(list, 2)) return rc;
  // The operand is written after the opcode; it stays only when the opcode
  // takes exactly one inline word.
  const int pc = list.code_len;
  list.code[static_cast<size_t>(pc)] = opcode;
  list.code[static_cast<size_t>(pc) + 1] = operand;
  list.code_len += instruction_words(list.code.data(), pc, pc + 2) == 2 ? 2 : 1;
  return 0;
}

int AddNumber(NumberTable &nums, int *index, double value) {
  if (index) {
    if (value == 1) return *index = -6, 0;
    if (value == -1) return *index = -7, 0;
    if (value == 0) return *index = -8, 0;
  }
  try {
    if (nums.count + 1 >= static_cast<int>(nums.values.size()))
      nums.values.resize(std::max<size_t>(4, 2 * nums.values.size()), 0.0);
    nums.cap = static_cast<int>(nums.values.size());
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  nums.values[static_cast<size_t>(nums.count)] = value;
  if (index) *index = nums.count;
  ++nums.count, ++nums.added;
  return 0;
}

int AddConstraint(Equation &list, char type) {
  if (int rc = reserve_rows(list, list.nrows + 1)) return rc;
  const size_t r = static_cast<size_t>(list.nrows);
  list.end[r] = list.code_len;
  list.len[r] = list.end[r] - list.start[r];
  list.type[r] = type;
  list.cls[r] = 0, list.flags[r] = 0;
  list.start[r + 1] = list.code_len;
  ++list.nrows, ++list.rows_added;
  return 0;
}

int ZQCCS2CRS_2(int m, int n, const int *colbeg, const int *collen, const int *rowidx,
                int *rowbeg, int *colidx, int *position) {
  if (!colbeg || !rowidx || !rowbeg || !colidx || !position) return ZQERR_ILLEGAL_NULL_POINTER;
  std::fill(rowbeg, rowbeg + m + 1, 0);
  for (int j = 0; j < n; ++j) {
    const int end = collen ? colbeg[j] + collen[j] : colbeg[j + 1];
    for (int p = colbeg[j]; p < end; ++p) {
      if (rowidx[p] < 0 || rowidx[p] >= m) return ZQERR_INDEX_OUT_OF_RANGE;
      ++rowbeg[rowidx[p] + 1];
    }
  }
  for (int i = 0; i < m; ++i) rowbeg[i + 1] += rowbeg[i];
  for (int j = 0; j < n; ++j) {
    const int end = collen ? colbeg[j] + collen[j] : colbeg[j + 1];
    for (int p = colbeg[j]; p < end; ++p) {
      const int k = rowbeg[rowidx[p]]++;
      colidx[k] = j, position[k] = p;
    }
  }
  for (int i = m; i > 0; --i) rowbeg[i] = rowbeg[i - 1];
  rowbeg[0] = 0;
  return 0;
}
