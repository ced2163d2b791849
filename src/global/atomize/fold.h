// Folding at load: the instruction lists of a freshly loaded nonlinear
// model are re-emitted in place with fixed variables replaced by their
// values, constant operations evaluated, zero terms removed, powers of
// scaled variables split, like power terms merged, rows that are sums of
// power terms combined per variable, and the number table compacted.
#pragma once

#include <vector>

#include "instruct/instruct.h"

// One entry of the fold stack: where its new code starts, and its value
// when it is a constant.
struct FoldEntry {
  int start;
  bool constant;
  double value;
};
using FoldStack = std::vector<FoldEntry>;

// One term c*(a + b*x)^p of a variable's list.
struct PowerTerm {
  double a, b, c, p;
};
using PowerTermList = std::vector<PowerTerm>;

int ZQsuboutModel(ZQmodel *model);
// Re-emits the row whose old code is old[begin, end) at the end of the list.
int ZQsuboutEquation(ZQmodel *model, int list, Equation &eq, const std::vector<int> &old, int begin,
                     int end, FoldStack &stack);
// The same for a row read as a sum of power terms, combined per variable;
// rows of any other shape go to ZQsuboutEquation.
int ZQsuboutEquation_combineTerm(ZQmodel *model, int list, Equation &eq, const std::vector<int> &old,
                                 int begin, int end, FoldStack &stack,
                                 std::vector<PowerTermList> &terms);
// Keeps the numbers that EP_PUSH_NUM still uses, renumbered in order.
int ZQpackNums(ZQmodel *model);

// Appends words to the list's code, growing it as needed.
void fold_emit(Equation &eq, std::initializer_list<int> words);
// Appends EP_PUSH_NUM of the value (reserved operands for 1, -1 and 0).
int fold_emit_number(ZQmodel *model, Equation &eq, double value);
// The value of a number operand of the model's store.
double fold_number(const Instruction &st, int operand);
