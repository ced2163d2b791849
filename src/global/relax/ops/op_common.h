// Shared pieces of the logical, step and selection members: a row writer
// that keeps the first builder error (so a member states its rows as
// straight lines of postfix words), the margins these members read from the
// global parameters, and the result step with the result's own type (a
// binary result of a logical operator keeps [0, 1] whatever its range; an
// integer result gets its range rounded to the integers it stands for).
#pragma once

#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "model/model.h"

// Writes rows on the constraint list; the first failing builder's code is
// kept and every later call does nothing. (Named apart from the product
// family's inline writer in product.h: two classes of one name in one
// library would have their member functions merged by the linker.)
struct MemberRowWriter {
  ZQmodel *model;
  int rc = 0;
  explicit MemberRowWriter(ZQmodel *m) : model(m) {}
  MemberRowWriter &var(int j);
  // A number operand already in the table (or a reserved one).
  MemberRowWriter &opnd(int n);
  // A new number-table entry.
  MemberRowWriter &num(double v);
  // An operand of a member: its variable, else its number operand.
  MemberRowWriter &arg(int var, int n) { return var >= 0 ? this->var(var) : opnd(n); }
  MemberRowWriter &op(int o);
  MemberRowWriter &close(char type);
};

// Margins of the indicator rows.
struct MemberTol {
  double delta = 1e-7;   // values within delta of each other count as equal
  double widtol = 1e-4;  // margin of a strict comparison of integer operands
};
MemberTol member_tol(const ZQmodel *model);

// The result of an occurrence [s, p]: the look-up, else its range over the
// box. `strict` returns an interpreter error instead of widening the range
// to [-1e30, 1e30]. A new variable has type `type`; for 'B' its bounds are
// [0, 1]; for 'I' the range is rounded inward to integers.
int member_result(ZQmodel *model, int list, int row, int s, int p, Result &res, bool strict,
                  char type);

// A number operand for a folded operand's value.
int member_number(ZQmodel *model, double value, int *n);

// Finishes an occurrence whose result is settled: the result written over
// [s, p], the top entry lowered to `first`.
inline void member_settle(ZQmodel *model, int list, int row, int s, int p, const Result &res,
                          RelaxStack &stack, int *top, int first) {
  *top = first;
  frame_replace(model, list, row, s, p, res, stack, first);
}

// 1 when variable j is a binary: 'B', or 'I' with bounds exactly [0, 1].
bool member_is_binary(const ZQmodel *model, int j);

// The two-operand members that keep their result by its bounds alone (no
// envelope rows): both operands separated; both fixed leaves the operator
// over two numbers; `fold` may settle the occurrence to a number that holds
// on the whole box; otherwise the result found or made, with its defining
// row at level 1.
using TwoFold = bool (*)(const ZQmodel *model, int op, const Operand &x, const Operand &y,
                         double *value);
int member_bounds_two(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                      int level, TwoFold fold);

// One link of a chain of auxiliary variables: its defining code is written
// by `write` at the end of the constraint list's code. With `lookup` an
// earlier defining row of the same code gives the variable; otherwise a new
// 'C' variable gets the code's range over the box as bounds (or `range`
// when given) and, when `define`, the row code - var = 0; code that defines
// no new row is dropped again.
struct LinkRange {
  bool given = false;
  double lo = 0, hi = 0;
};
template <class Write>
int member_link(ZQmodel *model, Write write, bool define, bool lookup, int *var,
                LinkRange range = {});
int member_link_close(ZQmodel *model, int start, bool define, bool lookup, int *var,
                      LinkRange range);
template <class Write>
int member_link(ZQmodel *model, Write write, bool define, bool lookup, int *var, LinkRange range) {
  const int start = model->instr->con.code_len;
  MemberRowWriter r(model);
  write(r);
  if (r.rc) return r.rc;
  return member_link_close(model, start, define, lookup, var, range);
}
