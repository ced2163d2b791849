// The parenthesis pass of the linearization: before the rows are walked, a
// nonlinear row whose products have a sum as one factor and a binary
// variable in a factor is multiplied out, so that each binary meets single
// factors the product rewrites can take. Other rows are copied unchanged.
#include <new>
#include <vector>

#include "global/linearize/linearize.h"
#include "global/reform/reform.h"

namespace {

int copy_row(Equation &l, int row, const std::vector<int> &code) {
  const size_t r = static_cast<size_t>(row);
  const int b = l.start[r], e = l.end[r];
  l.start[r] = l.code_len;
  for (int p = b; p < e; ++p)
    if (int rc = PushInstKode(l, code[static_cast<size_t>(p)])) return rc;
  l.end[r] = l.code_len;
  l.len[r] = l.end[r] - l.start[r];
  return 0;
}

int expand_list(Instruction &st, Equation &l) {
  std::vector<int> code(l.code.begin(), l.code.begin() + l.code_len);
  l.code_len = 0;
  for (int row = 0; row < l.nrows; ++row) {
    int flags = 0;
    if (l.cls[static_cast<size_t>(row)] != 0)
      if (int rc = ParenthCheck(row, 1, code.data(), l, st.vars, &flags)) return rc;
    const int rc = flags ? ParenthXpand(row, flags, code, l, st.nums, st.reserved)
                         : copy_row(l, row, code);
    if (rc) return rc;
  }
  l.start[static_cast<size_t>(l.nrows)] = l.code_len;
  l.erased = 0;
  return 0;
}

}  // namespace

int lnz_parenthesis_pass(Instruction &st) {
  try {
    if (int rc = expand_list(st, st.obj)) return rc;
    return expand_list(st, st.con);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
