// The steps the two-operand members share. Every one of them opens the same
// way (two_operand_begin): the operands' starts, the top lowered to the
// first operand's entry, nothing to do at level 0, the entry state saved
// for the rollback. The queueing, Poisson and present-value members share
// the rest too (two_operand_relax): both operands separated, the exact-value shortcuts, the result, the domain
// step (an operand negative over the whole box gets the row operand >= 0,
// which the box cannot meet; a negative lower end becomes 0), the bounds-only
// levels 3 and 4, then the operator's own rows and the code replacement.
#pragma once

#include "global/relax/relax_frame.h"

// The opening of a two-operand member: i1 the first operand's entry (the
// top once the member returns), s1 and s2 the operands' starts.
struct TwoOperandFrame {
  int i1 = 0, s1 = 0, s2 = 0;
  FrameSave save;
  // A failed member: the entry marked variable-dependent and the model
  // rolled back; returns rc.
  int fail(ZQmodel *model, RelaxStack &stack, int rc) const;
};
// Fills f and lowers the top; false at level 0, where the entry gets
// `idle_mark` and the member returns 0 at once.
bool two_operand_begin(ZQmodel *model, int list, int p, RelaxStack &stack, int *top, int level,
                       int idle_mark, TwoOperandFrame &f);

struct TwoOperands {
  int s1 = 0, s2 = 0, p = 0, list = 1, row = 0, w = -1;
  Operand a, b;           // a.var / b.var -1 when fixed (value in a.value)
  double lo[2] = {0, 0}, hi[2] = {0, 0};  // working ranges after the domain step
  double c[2] = {0, 0};   // values of fixed operands
};

struct TwoOperandRules {
  // The shortcut number (-6 or -8) or 0 for none.
  int (*shortcut)(const TwoOperands &t);
  // Domain step: a fixed operand k's value moves into the range too.
  bool value_domain[2];
  // A failed range evaluation of the operator ends the call.
  bool strict_range;
  // The operator's rows for w.
  int (*rows)(ZQmodel *model, TwoOperands &t);
};

int two_operand_relax(ZQmodel *model, int list, int row, int p, RelaxStack &stack, int *top,
                      int level, const TwoOperandRules &rules);

// f at (a, b): the operand variables' current values set for one evaluation.
int two_operand_eval(ZQmodel *model, const TwoOperands &t, double a, double b, double *f);
