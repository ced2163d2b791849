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

// A power term as read from the code, with its variable.
struct PowerTermRead {
  double a = 0, b = 1, c = 0, p = 0;
  int var = 0;
};

int ZQsuboutModel(ZQmodel *model);
// The variant that writes the objective's power terms through cone rows.
int ZQsuboutModel2(ZQmodel *model);
// Reads one power term at *pc (after the first, with its EP_PLUS, or
// EP_MINUS for a constant); 1 when a term was read.
int checkPowerTerm(const Instruction &st, const std::vector<int> &old, int *pc, int end, bool first,
                   PowerTermRead *t);
// The interval c*(a + b*[xl, xh])^p.
void evaluatePowerTerm(double *lo, double *hi, double a, double b, double c, double p, double xl,
                       double xh);
// Rational n/d close to value with d <= 1024 (continued fractions).
void decimal2rational(int *n, int *d, double value);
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
