// The row rewrite pass: rebuilds both lists row by row from a copy of their
// code, folding string pushes, PI and the logical constants into number
// pushes, dropping erased words, and handing EXP, POWER, LOG and LN to the
// pattern rewrites (products with exponentials of ratios, products of
// powers, x*log x). The pass runs
// on the global solver's working copy before it is relaxed.
#include <algorithm>
#include <new>

#include "global/rewrite/row_rewrite.h"
#include "instruct/code_builder.h"
#include "instruct/opcode_classes.h"

int RowRewrite::put(int word) { return PushInstKode(list, word); }

namespace {

constexpr double kPi = 3.141592653589793;

// Copies one instruction at the read position, with its operand words.
int copy_instruction(RowRewrite &rw) {
  const int op = rw.src[static_cast<size_t>(rw.pos)];
  int n = 1;
  if (comp1_arg_ok(op)) n = 2;
  else if (comp2_arg_ok(op)) n = 3;
  else if (many_arg_ok(op)) n = rw.src[static_cast<size_t>(rw.pos) + 1] + 2;
  n = std::min(n, rw.row_end - rw.pos);
  for (int k = 0; k < n; ++k)
    if (int rc = rw.put(rw.src[static_cast<size_t>(rw.pos + k)])) return rc;
  rw.pos += n;
  return 0;
}

int string_value(RowRewrite &rw) {
  const int k = rw.src[static_cast<size_t>(rw.pos) + 1];
  const StringTable &s = rw.st.strs;
  const double v = k >= 0 && k < static_cast<int>(s.values.size()) ? s.values[static_cast<size_t>(k)] : 0;
  int op = 0;
  if (int rc = AddNumber(rw.st.nums, &op, v)) return rc;
  rw.pos += 2;
  return rw.put2(EP_PUSH_NUM, op);
}

int rewrite_word(RowRewrite &rw) {
  const int op = rw.src[static_cast<size_t>(rw.pos)];
  switch (op) {
    case 0: ++rw.pos; return 0;
    case EP_PUSH_STR: return string_value(rw);
    case EP_PI: ++rw.pos; return PushNumber(rw.list, rw.st.nums, kPi);
    case EP_FALSE: ++rw.pos; return rw.put2(EP_PUSH_NUM, -8);
    case EP_TRUE: ++rw.pos; return rw.put2(EP_PUSH_NUM, -6);
    case EP_LOG: case EP_LN: return DoXLOGMagic(rw, op);
    case EP_EXP: return DoXEXPMagic(rw);
    case EP_POWER: return DoPOWERMagic(rw);
    default: return copy_instruction(rw);
  }
}

int rebuild_list(ZQmodel *model, Equation &list, std::vector<int> &src) {
  src.assign(list.code.begin(), list.code.begin() + list.code_len);
  const int rows = list.nrows;
  list.code_len = 0;
  list.nrows = 0;
  for (int row = 0; row < rows; ++row)
    if (int rc = ZQdoEqnsInstructionMagic(model, list, row, src)) return rc;
  list.start[static_cast<size_t>(rows)] = list.code_len;
  list.code.resize(static_cast<size_t>(std::max(list.code_len, 1)));
  list.code.shrink_to_fit();
  list.code_cap = static_cast<int>(list.code.size());
  list.erased = 0;
  return 0;
}

}  // namespace

int ZQdoEqnsInstructionMagic(ZQmodel *model, Equation &list, int row, const std::vector<int> &src) {
  const size_t r = static_cast<size_t>(row);
  const int b = list.start[r], e = list.end[r];
  RowRewrite rw{model, *model->instr, list, src, b, e, list.code_len};
  list.start[r] = list.code_len;
  while (rw.pos < e)
    if (int rc = rewrite_word(rw)) return rc;
  list.end[r] = list.code_len;
  list.len[r] = list.end[r] - list.start[r];
  ++list.nrows;
  return 0;
}

int ZQdoModelInstructionMagic(ZQmodel *model) {
  if (!model || !model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    std::vector<int> src;
    if (int rc = rebuild_list(model, model->instr->obj, src)) return rc;
    return rebuild_list(model, model->instr->con, src);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
