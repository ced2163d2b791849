// Atomization of instruction-list models: every argument of a nonlinear
// operator becomes a constant or one variable (compound arguments get an
// auxiliary variable defined by a new equality row), every nonlinear
// operator application outside a linear or quadratic expression becomes a
// variable defined by a one-operator row, and every quadratic row is split
// into product definitions w = x*y (or w = x^2, one per distinct product)
// and one linear row. The model's value is unchanged: each auxiliary
// variable is tied to what it replaces by an equality row.
#pragma once

#include <vector>

#include "instruct/instruct.h"

// Operand classes of a row walk: 0 constant, 1 linear, 2 quadratic.
struct OperandEntry {
  int start;  // code position where the operand's code begins
  int cls;
};
using OperandStack = std::vector<OperandEntry>;

// Row forms kept in Equation::cls by the atomization.
enum RowForm : int { kFormLinear = 0, kFormOperator = 1, kFormQuadratic = 2 };

int ZQatomizeModel(ZQmodel *model);
// Rewrites chains of the appended defining rows of a relaxation child in
// atomic form into compound operators (absolute values on the convex side
// of inequalities, x ln x, ln(A + B exp y), powers over affine
// denominators, log-mean temperature differences, quotient bounds) and
// deletes the definitions left unused; other models are left alone (0).
int ZQreformAtomicModel(ZQmodel *model);
int ZQmolecularizeModel(ZQmodel *model);
int ZQmolecularizeEquation(ZQmodel *model, int list, int row, OperandStack &stack);
int atomizeQuadEquation(ZQmodel *model, int list, int row);
int PackEqnInstruction(Equation &eq);
// The rows of list `list` (0 objective, 1 constraints) whose atomization
// appended rows, ascending (kept in Equation::marks).
std::vector<int> atomize_relaxed_rows(const Instruction &st, int list);
