// Algebraic reformulation of instruction rows for the relaxation: the
// parenthesis check and expansion of products of sums, the model-level
// reformulation entry that rebuilds both lists (ZQReformModel, exported),
// and the product rows of linear rows with variables that tie the
// relaxation of bilinear terms together (RLT and blending rows).
//
// Row marks read and written here (Equation::flags, the row flag word):
// 2 copy row of the relaxation, 4 common terms found, 8 and 16 parenthesis
// check results, 32 row to become the constant 0, 64 product row to be
// expanded. Equation::marks holds the source-row link (row + 2).
#pragma once

#include <vector>

#include "instruct/store.h"

// Row flag marks.
constexpr int kRowCopyMark = 2;
constexpr int kCommonTermsMark = 4;
constexpr int kParenthMark = 8;
constexpr int kZeroRowMark = 32;
constexpr int kExpandMark = 64;

// Expansion flags of ParenthXpand.
constexpr int kXpandNegateLumped = 2;  // NEGATE as an operator (unless products are multiplied)
constexpr int kXpandProducts = 4;      // multiply products out
constexpr int kXpandKeepOthers = 8;    // other operators stay as their own code
constexpr int kXpandSmallOnly = 16;    // only products of small factors

// Whether row `row` of `list` (read from `code`) holds a product with a sum
// among its factors: *flags 6 then, else 0; in mode 0 also 64 when the row
// is a polynomial with an integer variable. Mode 0 marks continuous and
// integer variables, mode 1 binary ones. 2067 for a count below 1.
int ParenthCheck(int row, int mode, const int *code, const Equation &list,
                 const VariableTable &vars, int *flags);
// Rebuilds row `row` of `list` at the list's code end as a signed sum of
// product terms, reading the row's words from `code` (a copy whose
// positions the row's start and end index; it may grow). Repeated variable
// factors are written as powers. 2067 for code it cannot read (what was
// built is still written), 2001.
int ParenthXpand(int row, int flags, std::vector<int> &code, Equation &list, NumberTable &nums,
                 const double *reserved);

// Appends to the model's constraint list the rows (linear row i of the
// parent) times x_j for the pairs chosen from the parent's quadratic terms,
// the row type turned by the sign of x_j; marks 64 and the source link.
int AddRltQPCons(ZQmodel *model);
// The blending rule for the same product rows; the rows keep their type.
int AddBlendQPCons(ZQmodel *model);
