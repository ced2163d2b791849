// The steps the queueing, Poisson and present-value members share: both
// operands separated, the exact-value shortcuts, the result, the domain
// step (an operand negative over the whole box gets the row operand >= 0,
// which the box cannot meet; a negative lower end becomes 0), the bounds-only
// levels 3 and 4, then the operator's own rows and the code replacement.
#pragma once

#include "global/relax/relax_frame.h"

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
