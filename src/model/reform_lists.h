// Substitution lists of a reformulated model: what recovering eliminated
// values needs after the reformulation removed columns and rows. Two primal
// lists of (instruction index, column, coefficient) and one dual list of
// (row, column, coefficient), each a count and three parallel arrays, owned
// by the model (`ZQmodel::reform`, null without any). Nothing fills them yet
// but the copy between models; the reformulation itself is not built.
#pragma once

#include <vector>

struct reform_subst_list {
  int count = 0;              // entries
  std::vector<int> first;     // [count] instruction index (primal) or row (dual)
  std::vector<int> second;    // [count] column
  std::vector<double> coef;   // [count] coefficient
};

struct reform_lists {
  reform_subst_list primal1, primal2, dual;
};

// Frees the model's lists and clears the pointer.
void reform_lists_free(reform_lists **lists);
