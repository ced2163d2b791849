// The argument and operator steps of the atomization (atomize.h), shared
// by the row walk and the algebraic rules: making one argument atomic,
// replacing one operator application by a variable or a number, defining
// rows, and the lookup of an earlier definition with the same code.
#pragma once

#include "global/atomize/atomize.h"

struct AtomRow {
  ZQmodel *m;
  Instruction &st;
  int list;
  Equation &eq;          // the row's list
  OperandStack &stack;
  double flttol;
  int subout_mode;       // ZQ_IPARAM_GOP_SUBOUT_MODE
  int first_relax_row;   // definitions are looked up from here on
};

// Code range of stack entry k: to the next entry's start, the last one to `op_at`.
int arg_end(const AtomRow &r, size_t k, int op_at);
void erase_range(AtomRow &r, int from, int to);  // [from, to)
// Makes the argument [s, e) atomic; *constant and *operand report the result.
int argument_check(AtomRow &r, int *cls, int s, int e, bool *constant, int *operand);
// Replaces the application [p, q] (q its last word) by a variable or number.
int operator_substitution(AtomRow &r, size_t first, int p, int q);
// A new defining row: code words of [s, e) of the row's list, then
// EP_PUSH_VAR w, EP_MINUS; type 'E' and the given form.
int atom_defining_row(AtomRow &r, int s, int e, int w, int form);
// The variable of an earlier defining row whose expression equals [s, e), or -1.
int look_up_definition(const AtomRow &r, int s, int e);
// calc_gap of type 2: the smaller in magnitude of the plain and the relative difference.
double atom_gap(double hi, double lo, double floor);
// The value of a number operand (table index or reserved operand).
double atom_number(const Instruction &st, int operand);
// The vector products: EP_VMULT at `at` with its factor count, EP_SUMPROD
// at `at` with its two counts (atomize_vector.cpp).
int atomize_vmult(AtomRow &r, int at);
int atomize_sumprod(AtomRow &r, int at);
