// Writing back the defining expression of an auxiliary variable: a row
// "expression - v" of a substitution list defines v, and a rewrite that
// wants the expression instead of v copies it, expanding further auxiliary
// variables inside it the same way and writing chains of equal variable
// factors x x * x * as powers of x.
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"

namespace {

// Nesting beyond this means a variable defined through itself.
constexpr int kMaxDepth = 10000;

bool defines(const Equation &src, int row, int v) {
  if (row < 0 || row >= src.nrows) return false;
  const int e = src.end[static_cast<size_t>(row)], b = src.start[static_cast<size_t>(row)];
  return e - b >= 3 && src.code[static_cast<size_t>(e) - 3] == EP_PUSH_VAR &&
         src.code[static_cast<size_t>(e) - 2] == v && src.code[static_cast<size_t>(e) - 1] == EP_MINUS;
}

// The defining row of v, or -1; `ordinary` tells whether v needs none.
int defining_row(const Equation &src, int v, int mode, bool *ordinary) {
  const int k = mode == 0 ? src.norig_vars : src.erased;
  *ordinary = v < k;
  if (*ordinary) return -1;
  int row = -1;
  if (mode == 0)
    row = v < static_cast<int>(src.def_row.size()) ? src.def_row[static_cast<size_t>(v)] : -1;
  else
    row = v - k;
  if (defines(src, row, v)) return row;
  int found = -1;
  for (int r = 0; r < src.nrows; ++r)
    if (defines(src, r, v)) found = r;
  return found;
}

int write_expression(const Equation &src, Equation &dst, NumberTable &nums, int v, int mode,
                     int depth);

// A variable push with j equal factors after it.
int write_variable(const Equation &src, Equation &dst, NumberTable &nums, int w, int j, int mode,
                   int depth) {
  bool ordinary = false;
  defining_row(src, w, mode, &ordinary);
  int rc = ordinary ? PushInstruction(dst, EP_PUSH_VAR, w)
                    : write_expression(src, dst, nums, w, mode, depth + 1);
  if (rc) return rc;
  if (j == 2) return PushInstruction(dst, EP_SQR, 0);
  if (j > 2) {
    if ((rc = PushNumber(dst, nums, j))) return rc;
    return PushInstruction(dst, EP_POWER, 0);
  }
  return 0;
}

int write_expression(const Equation &src, Equation &dst, NumberTable &nums, int v, int mode,
                     int depth) {
  if (depth > kMaxDepth) return ZQERR_INTERNAL_ERROR;
  bool ordinary = false;
  const int row = defining_row(src, v, mode, &ordinary);
  if (row < 0) return ZQERR_INTERNAL_ERROR;
  const int b = src.start[static_cast<size_t>(row)], e = src.end[static_cast<size_t>(row)] - 3;
  if (e <= b) return ZQERR_INTERNAL_ERROR;
  const int *c = src.code.data();
  for (int p = b; p < e;) {
    const int op = c[p];
    if (comp2_arg_ok(op)) return ZQERR_INSTRUCTION_SYNTAX;
    if (op == EP_PUSH_VAR && p + 1 < e) {
      const int w = c[p + 1];
      int j = 1, q = p + 2;
      while (q + 3 <= e && c[q] == EP_PUSH_VAR && c[q + 1] == w && c[q + 2] == EP_MULTIPLY)
        ++j, q += 3;
      if (int rc = write_variable(src, dst, nums, w, j, mode, depth)) return rc;
      p = q;
      continue;
    }
    const int words = comp1_arg_ok(op) ? 2 : 1;
    if (int rc = PushInstructionM(dst, c, p)) return rc;
    p += words;
  }
  return 0;
}

}  // namespace

int PushSubVarExp(const Equation &source, Equation &target, NumberTable &nums, int v, int mode) {
  if (mode != 0 && mode != 1) return ZQERR_INTERNAL_ERROR;
  return write_expression(source, target, nums, v, mode, 0);
}
