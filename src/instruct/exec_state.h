// The state of one interpreter run shared by the frame and the operator
// handlers: the kind of work asked for, the row flags of form analysis, the
// point and box, and the store whose stacks and term pool are the work
// space. A handler receives the position p of its first operand; the result
// replaces the entries at p.
#pragma once

#include "instruct/instruct.h"

// Work kinds.
constexpr int kKindNone = -1;   // ranges only
constexpr int kKindForms = 0;   // form analysis with values of constant parts
constexpr int kKindValue = 1;   // values
constexpr int kKindDeriv = 2;   // values and first derivatives
constexpr int kKindSecond = 3;  // values and second derivatives

struct ExecState {
  // inputs fixed at entry
  ZQmodel *model;    // the model evaluated
  Instruction *st;   // its store (stacks, pool, data)
  int mode;          // the caller's mode
  int sel;           // list selector: 0 objectives, 1 constraints
  int kind;          // work kind, above
  int range;         // interval switch: -1 off, >= 0 on
  int method;        // kind 2: 0 forward, 1 reverse; kind 3: level
  int dvar;          // kind 2 forward: the derivative variable
  int quadchk;       // quadratic recognition (ZQ_IPARAM_NLP_QUADCHK)
  const double *x;   // the point, may be null
  const double *lb;  // the box, may be null
  const double *ub;
  // row flags
  int nonlin = 0;     // the row got a term that is not linear
  int quad = 0;       // the row is a quadratic polynomial with a product
  int merge = 0;      // merge mode of the current instruction (1 nonlinear)
  int tape_top = -1;  // last reverse-tape record
  int top = -1;       // stack top
};

// Stack growth before a push; 0 or 2001.
int stack_realloc(ExecState &s, int top);
// Pushes a number: source 0 reads the operand word after code[*pc] (pc
// advances by one), any other source pushes *direct.
int execute_pushnum(ExecState &s, int source, const int *code, int *pc, int end,
                    const double *direct);
int execute_pushsvar(ExecState &s, const int *code, int *pc, int end);
int execute_add(ExecState &s, int p);
int execute_multiply(ExecState &s, int p, int q);
int execute_sum_0(ExecState &s, int n);
int execute_sum_1(ExecState &s, int n);
// In form analysis, marks every term of a non-empty form nonlinear and
// sets the row-nonlinear flag.
void NonlCheckS(int kind, int *nonlin, int first, TermPool &pool);

// Operators of the arithmetic group and the pushes (pc at the opcode; each
// leaves pc at its last word).
int exec_minus(ExecState &s, const int *code, int *pc, int end);
int exec_divide(ExecState &s, const int *code, int *pc, int end);
int exec_power(ExecState &s, const int *code, int *pc, int end);
int exec_percent(ExecState &s, const int *code, int *pc, int end);
int exec_posate(ExecState &s, const int *code, int *pc, int end);
int exec_negate(ExecState &s, const int *code, int *pc, int end);
int exec_push_var(ExecState &s, const int *code, int *pc, int end);
int exec_vpush(ExecState &s, const int *code, int *pc, int end);
int exec_push_str(ExecState &s, const int *code, int *pc, int end);
// Operators whose point rules live elsewhere: form analysis marks their
// operands nonlinear; any point work answers 2029.
int exec_pending(ExecState &s, const int *code, int *pc, int end);

// Helpers shared by the handlers.
// Combines the error counts and string kinds of p and p + 1 into p.
void combine_counts(ExecState &s, int p, int opcode);
// Marks the row nonlinear after a two-operand operator on forms: frees the
// quadratic forms when quadratic recognition holds them, records the
// opcode, merges both linear forms as nonlinear into p; value 0.
int nonlinear_pair(ExecState &s, int p, int opcode);
// The same without touching quadratic forms (a product that stays quadratic).
int merge_nonlinear(ExecState &s, int p, int opcode);
