// The repeated-code look-up of the relaxation: a sub-expression that already
// has an auxiliary variable is defined by a constraint row "fragment - w = 0"
// (code: the fragment, EP_PUSH_VAR w, EP_MINUS); look_up_rpkod finds that row
// and hands back w, so identical code in many rows shares one variable and
// one set of rows. compare_rpkod decides whether two fragments are the same
// code: erased words are skipped, numbers compare by value, strings by their
// string value, and x SQR equals x 2 POWER (x SQRT equals x 0.5 POWER).
//
// In a lifted model (atomic row count set) every searched row defines one
// variable and the fragment being relaxed is the left side of its own row;
// the variable is then taken from the row's end without comparing, but only
// when the fragment really is followed by "EP_PUSH_VAR w, EP_MINUS" closing
// its row: an operand inside a longer row is compared like any other.
#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/opcode_classes.h"
#include "model/model.h"

namespace {

// Next non-erased position at or after p, or e.
int skip_erased(const int *code, int p, int e) {
  while (p < e && code[p] == 0) ++p;
  return p;
}

double string_value(const StringTable &strs, int operand) {
  if (operand >= 0 && operand < static_cast<int>(strs.values.size()))
    return strs.values[static_cast<size_t>(operand)];
  return operand;
}

struct Cursor {
  const int *code;
  int p, e;
};

// x SQR against x c POWER: the other cursor stands at EP_PUSH_NUM c; c must
// be `want` and the next non-erased word EP_POWER. Moves both past.
bool power_form(const NumberTable &nums, const double *reserved, Cursor &short_side,
                Cursor &pow_side, double want) {
  if (pow_side.p + 1 >= pow_side.e) return false;
  if (nums_numval(nums, reserved, pow_side.code[pow_side.p + 1]) != want) return false;
  const int q = skip_erased(pow_side.code, pow_side.p + 2, pow_side.e);
  if (q >= pow_side.e || pow_side.code[q] != EP_POWER) return false;
  pow_side.p = q + 1;
  short_side.p += 1;
  return true;
}

// Compares `n` operand words after both opcodes with `same`.
template <class Same>
bool words_equal(Cursor &a, Cursor &b, int n, Same same) {
  if (a.p + n >= a.e + 1 || b.p + n >= b.e + 1) return false;
  for (int k = 1; k <= n; ++k)
    if (!same(a.code[a.p + k], b.code[b.p + k])) return false;
  a.p += n + 1, b.p += n + 1;
  return true;
}

// One instruction of each side; false when they differ.
bool same_instruction(const NumberTable &nums, const double *reserved, const StringTable &strs,
                      Cursor &a, Cursor &b) {
  const int x = a.code[a.p], y = b.code[b.p];
  auto by_value = [&](int u, int v) {
    return nums_numval(nums, reserved, u) == nums_numval(nums, reserved, v);
  };
  auto by_string = [&](int u, int v) { return string_value(strs, u) == string_value(strs, v); };
  auto by_word = [](int u, int v) { return u == v; };
  if (x == EP_SQR && y == EP_PUSH_NUM) return power_form(nums, reserved, a, b, 2.0);
  if (x == EP_PUSH_NUM && y == EP_SQR) return power_form(nums, reserved, b, a, 2.0);
  if (x == EP_SQRT && y == EP_PUSH_NUM) return power_form(nums, reserved, a, b, 0.5);
  if (x == EP_PUSH_NUM && y == EP_SQRT) return power_form(nums, reserved, b, a, 0.5);
  if (x != y) return false;
  if (x == EP_PUSH_NUM) return words_equal(a, b, 1, by_value);
  if (x == EP_PUSH_STR) return words_equal(a, b, 1, by_string);
  if (x == EP_VPUSH_NUM || x == EP_VPUSH_VAR || x == EP_VPUSH_STR) {
    if (a.p + 1 >= a.e || b.p + 1 >= b.e || a.code[a.p + 1] != b.code[b.p + 1]) return false;
    const int n = a.code[a.p + 1];
    ++a.p, ++b.p;
    if (x == EP_VPUSH_NUM) return words_equal(a, b, n, by_value);
    if (x == EP_VPUSH_STR) return words_equal(a, b, n, by_string);
    return words_equal(a, b, n, by_word);
  }
  if (comp2_arg_ok(x)) return words_equal(a, b, 2, by_word);
  if (comp1_arg_ok(x)) return words_equal(a, b, 1, by_word);
  ++a.p, ++b.p;
  return true;
}

bool walk_equal(const NumberTable &nums, const double *reserved, const StringTable &strs,
                Cursor a, Cursor b) {
  for (;;) {
    a.p = skip_erased(a.code, a.p, a.e);
    b.p = skip_erased(b.code, b.p, b.e);
    if (a.p >= a.e || b.p >= b.e) return a.p >= a.e && b.p >= b.e;
    if (!same_instruction(nums, reserved, strs, a, b)) return false;
  }
}

// x SQR (3 words) against x c POWER (5 words), lengths counting erased words.
bool short_forms(const NumberTable &nums, const double *reserved, const int *s3, int b3, int e3,
                 const int *s5, int b5, int e5) {
  if (e3 - b3 != 3 || e5 - b5 != 5 || s5[e5 - 1] != EP_POWER) return false;
  const int op = s3[e3 - 1];
  if (op != EP_SQR && op != EP_SQRT) return false;
  if (s3[b3] != s5[b5] || s3[b3 + 1] != s5[b5 + 1] || s5[b5 + 2] != EP_PUSH_NUM) return false;
  return nums_numval(nums, reserved, s5[b5 + 3]) == (op == EP_SQR ? 2.0 : 0.5);
}

// The row of `list` whose code holds position q, or -1.
int row_holding(const Equation &list, int q) {
  for (int r = list.nrows - 1; r >= 0; --r)
    if (list.start[r] <= q && q < list.end[r]) return r;
  return -1;
}

// The fragment [start, end) is the left side of its own lifted row.
bool closes_own_row(const Equation &list, int start, int end) {
  if (end + 2 >= list.code_len) return false;
  if (list.code[end] != EP_PUSH_VAR || list.code[end + 2] != EP_MINUS) return false;
  const int r = row_holding(list, start);
  return r >= 0 && list.end[r] == end + 3;
}

}  // namespace

int compare_rpkod(const NumberTable &nums, const double *reserved, const StringTable &strs,
                  const int *frag_code, const int *row_code, int row_start, int row_end,
                  int frag_start, int frag_end) {
  if (walk_equal(nums, reserved, strs, Cursor{frag_code, frag_start, frag_end},
                 Cursor{row_code, row_start, row_end}))
    return 1;
  return short_forms(nums, reserved, frag_code, frag_start, frag_end, row_code, row_start,
                     row_end) ||
         short_forms(nums, reserved, row_code, row_start, row_end, frag_code, frag_start,
                     frag_end);
}

int look_up_rpkod(ZQmodel *model, const Equation &code_list, const Equation &con,
                  const VariableTable &vars, int start, int end, int skip_row, int *var, double *lo,
                  double *hi, int *atomic) {
  *var = -1;
  const global_rows *gr = global_rows_peek(model);
  if (!gr || gr->first_search_row == 0) return 0;
  const Instruction &st = *model->instr;
  auto give = [&](int w) {
    *var = w;
    if (lo) *lo = vars.lb[static_cast<size_t>(w)];
    if (hi) *hi = vars.ub[static_cast<size_t>(w)];
  };
  if (gr->atomic_rows != 0 && closes_own_row(code_list, start, end)) {
    const int w = code_list.code[static_cast<size_t>(end + 1)];
    if (w >= 0 && w < vars.count) {
      give(w);
      if (atomic) *atomic = 1;
      return 0;
    }
  }
  for (int i = gr->first_search_row; i < con.nrows; ++i) {
    if (i == skip_row || (con.flags[static_cast<size_t>(i)] & 2)) continue;
    const int b = con.start[static_cast<size_t>(i)], e = con.end[static_cast<size_t>(i)];
    if (e - b < 3 || con.code[e - 3] != EP_PUSH_VAR || con.code[e - 1] != EP_MINUS) continue;
    if (!compare_rpkod(st.nums, st.reserved, st.strs, code_list.code.data(), con.code.data(), b,
                       e - 3, start, end))
      continue;
    give(con.code[e - 2]);
    return 0;
  }
  return 0;
}
