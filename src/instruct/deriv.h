// The derivative machinery under the interpreter: the nonlinear variables
// of every row (row-variable positions), the linear nonzeros of every row,
// the reverse tape that yields a whole gradient in one sweep, and the
// second-order vectors that carry value, gradient, packed Hessian and (on
// request) third derivatives of every stack slot over the row's positions.
#pragma once

#include <vector>

#include "instruct/exec_state.h"

// One nonlinear occurrence met by the row parser (row -1 the objective).
struct NlEntry {
  int row;  // constraint row, -1 objective 0
  int col;  // variable
};

// ---- nonlinear row structure ----------------------------------------------------
// Builds the per-row lists of nonlinear variables from the parser's entries.
int SetupNLPInfo(Instruction &st, int ncons, const std::vector<NlEntry> &entries);
// Builds the linear-nonzero lists from the model's costs and matrix.
int SetupLNNZInfo(ZQmodel *model);
// Prepares the position map and row variable list for one row (row >= 0) or
// a code stretch (row -1); *count receives the number of row variables.
int setup_row_nlvar_vec(ZQmodel *model, int row, int sel, int first, int end, const double *x,
                        int *count);
// Caches the constant Hessian of a quadratic row; with `copy` copies it into
// slot 0's second-order vector. *found tells whether a Hessian was produced.
int setup_row_qp2hesvec(ZQmodel *model, int row, int sel, int copy, int *found);

// ---- reverse tape ----------------------------------------------------------------
int add_dou_stack(std::vector<double> &stack, int index, double value);
int add_int_stack(std::vector<int> &stack, int index, int value);
// Record of a one- (k = 1) or two-operand (k = 2) operator at slot p.
int load_bkdev_stack_m2(ExecState &s, int k, int p, double d1, double d2);
// Record of an operator over the n operand slots given; the result goes to slots[0].
int tape_record(ExecState &s, const int *slots, int n, const double *partials);
// Reverse sweep from the tape top into grad (every variable written).
int calc_bkward_dev(Instruction &st, int top, double *grad);
// The full gradient of a row from its row Hessian vector and linear nonzeros
// (kind 0 objective, 1 constraint `row`).
int load_rowhes2fundev_dev(ZQmodel *model, int kind, int row, double *grad);

// ---- second-order vectors --------------------------------------------------------
// Vector length over n positions at a level.
int hes_length(int n, int level);
int setjust_hesvec_space(DerivWork &dw, int slots, int len);
int default_hes_stk(Instruction &st, int slot);
// One derivative of a slot's vector (j < 0: first; k < 0: second; else third).
int get_hes_value(const Instruction &st, int slot, int i, int j, int k, double *out);
// Sets up the vector and chain of a pushed slot: variable j (or -1 for a constant).
int hes_push(ExecState &s, int slot, int var, double value);
// Frees the chains of slots 0 .. top (end of a second-order run).
void hes_release_chains(Instruction &st, int top);
// One-argument operators of the chain-rule table (ABS ... EXPMODIV).
int calc_hes_1arg(ExecState &s, int slot, int opcode, int level);
// Two-argument operators of the table (PLUS ... LOGB and the comparisons).
int calc_hes_2arg(ExecState &s, int a, int b, int opcode, int level);
// Partials of f over n operands for the general chain rule: g[k] first,
// h[k * n + l] second (null: unavailable), t[(k * n + l) * n + m] third.
struct HesPartials {
  const double *g = nullptr;
  const double *h = nullptr;
  const double *t = nullptr;
};
// The general chain rule: the vector of f(operands) replaces slots[0]'s, the
// chains are united into slots[0]'s. 2029 when the level asks for partials
// that are not given.
int calc_hes_general(ExecState &s, const int *slots, int n, double value, const HesPartials &d,
                     int level);
// A slot whose value is replaced without derivatives (a domain violation or
// a piecewise constant): kind 1, zero derivatives, other operands' chains freed.
void hes_flat(ExecState &s, const int *slots, int n, double value);
// Partials of the table's two-argument operators (value, then f_a, f_b, f_aa,
// f_ab, f_bb, f_aaa, f_aab, f_abb, f_bbb); 2067 for an opcode outside it.
int hes_2arg_partials(int opcode, double a, double b, double *v, double *d);

// ---- Jacobian structure ----------------------------------------------------------
// Builds the model's compressed-row Jacobian cache unless it exists.
int ZQinitJac(ZQmodel *model);
