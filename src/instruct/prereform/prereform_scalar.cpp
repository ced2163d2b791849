// Rounding and two-argument arctangents written with elementary operators.
//
// Rounding to B decimals: an integer variable is already rounded; anything
// else becomes sign(A) * FLOOR(|A| * 10^FLOOR(B) + s) / 10^FLOOR(B), with
// s = 0.5 (ROUND), 1 - e (ROUNDUP, e the strictness constant) or 0 (TRUNC,
// ROUNDDOWN). The interpreter's FLOOR truncates toward zero, so rounding
// the magnitude and putting the sign back keeps the value of negative
// arguments (ROUND(-2.7, 0) = -3, TRUNC(-2.5, 0) = -2).
//
// Arctangents: under the relaxation ATAN2 becomes atan(y / x) plus a
// quadrant term, but only where that equals atan2 over the whole box: x's
// range must exclude 0 and, for x < 0, y's range too (atan2(0, x < 0) is pi,
// the formula gives 0). Elsewhere ATAN2 stays and ATAN2R is written as
// ATAN2 with its operands swapped.
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"

namespace {

// Range of a code range of the target list over the variables' box; false
// when the interpreter cannot bound it.
bool range_of(PrereformCopy &c, int b, int e, double *lo, double *hi) {
  const int saved = c.model->has_instructions;
  c.model->has_instructions = 1;
  const VariableTable &v = c.st.vars;
  const int rc = exec_instruct(c.model, 3, c.list, -1, 0, b, e, v.start.data(), v.lb.data(),
                               v.ub.data(), nullptr, nullptr, lo, hi, false);
  c.model->has_instructions = saved;
  return rc == 0;
}

// atan(y / x) + pi sign(y) (1 - sign(x)) / 2 from the buffer pieces x and y.
int write_quadrant_form(PrereformCopy &c, const std::vector<int> &at, int x, int y) {
  int rc = c.piece(at, y);
  if (!rc) rc = c.piece(at, x);
  for (int w : {EP_DIVIDE, EP_ATAN, EP_PI}) rc = rc ? rc : c.word(w);
  if (!rc) rc = c.piece(at, y);
  for (int w : {EP_SIGN, EP_MULTIPLY}) rc = rc ? rc : c.word(w);
  if (!rc) rc = c.number(1);
  if (!rc) rc = c.piece(at, x);
  for (int w : {EP_SIGN, EP_MINUS, EP_MULTIPLY}) rc = rc ? rc : c.word(w);
  if (!rc) rc = c.number(1);
  if (!rc) rc = c.number(1);
  for (int w : {EP_PLUS, EP_DIVIDE, EP_PLUS}) rc = rc ? rc : c.word(w);
  return rc;
}

}  // namespace

int prereform_rounding(PrereformCopy &c, int op) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int a = c.top - 1;
  const int ab = c.out_begin(a);
  if (c.out_end(a) - ab == 2 && c.eq.code[static_cast<size_t>(ab)] == EP_PUSH_VAR) {
    const int v = c.eq.code[static_cast<size_t>(ab) + 1];
    if (v >= 0 && v < c.st.vars.count && int_type_ok(c.st.vars.types[static_cast<size_t>(v)])) {
      c.eq.code_len = c.out_begin(c.top);
      --c.top;
      return 0;
    }
  }
  std::vector<int> at;
  if (int rc = c.take_operands(a, at)) return rc;
  c.merge(2);
  int ten = 0;
  if (int rc = AddNumber(c.st.nums, &ten, 10.0)) return rc;
  const double s = op == EP_ROUND ? 0.5 : op == EP_ROUNDUP ? 1 - c.eps : 0.0;
  auto scale = [&]() {  // 10 B FLOOR POWER
    int rc = c.word(EP_PUSH_NUM);
    if (!rc) rc = c.word(ten);
    if (!rc) rc = c.piece(at, 1);
    for (int w : {EP_FLOOR, EP_POWER}) rc = rc ? rc : c.word(w);
    return rc;
  };
  int rc = c.piece(at, 0);
  if (!rc) rc = c.word(EP_SIGN);
  if (!rc) rc = c.piece(at, 0);
  if (!rc) rc = c.word(EP_ABS);
  if (!rc) rc = scale();
  if (!rc) rc = c.word(EP_MULTIPLY);
  if (!rc && s != 0) rc = c.number(s);
  if (!rc && s != 0) rc = c.word(EP_PLUS);
  if (!rc) rc = c.word(EP_FLOOR);
  if (!rc) rc = scale();
  if (!rc) rc = c.word(EP_DIVIDE);
  if (!rc) rc = c.word(EP_MULTIPLY);
  return rc;
}

int prereform_arctangent(PrereformCopy &c, int op) {
  if (c.top < 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int a = c.top - 1, b = c.top;
  // ATAN2 (A, B) is atan2(B, A); ATAN2R (A, B) is atan2(A, B).
  const int x = op == EP_ATAN2 ? a : b, y = op == EP_ATAN2 ? b : a;
  bool exact = false;
  if (c.relax > 0) {
    double xl = 0, xh = 0, yl = 0, yh = 0;
    if (range_of(c, c.out_begin(x), c.out_end(x), &xl, &xh) && xl > 0) exact = true;
    else if (xh < 0 && range_of(c, c.out_begin(y), c.out_end(y), &yl, &yh))
      exact = yl > 0 || yh < 0;
  }
  if (!exact && op == EP_ATAN2) {
    c.merge(2);
    return c.word(op);
  }
  std::vector<int> at;
  if (int rc = c.take_operands(a, at)) return rc;
  c.merge(2);
  if (exact) return write_quadrant_form(c, at, x - a, y - a);
  int rc = c.piece(at, 1);
  if (!rc) rc = c.piece(at, 0);
  return rc ? rc : c.word(EP_ATAN2);
}
