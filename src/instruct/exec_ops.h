// The common frame of the interpreter's function operators. An operator is
// described by its point rule (value, first partials, second partials when
// known, domain violations) and its range rule; one driver then does the
// operator in every kind of work: form analysis (nonlinear classification,
// or folding when every operand is constant), value, forward tangent,
// reverse tape record, second-order vector and range.
#pragma once

#include "instruct/deriv.h"

// What a point rule returns for n <= 4 operands.
struct PointResult {
  double f = 0.0;           // value
  double g[4] = {0};        // partials by each operand
  double h[16] = {0};       // second partials, h[k * n + l]
  bool has_h = false;       // second partials are known
  double t[8] = {0};        // third partials (n <= 2), t[(k * n + l) * n + m]
  bool has_t = false;       // third partials are known
  bool flat = false;        // second-order vector becomes a constant (violation)
  int domain = 0;           // domain violations to count on the result
  bool keep_count = false;  // the operands' counts are not added (count set)
  bool h_by_diff = false;   // second partials may be taken as differences of g
};

// Computes the point rule; returns 0, 11 to stop the run at once (the value
// 1e30 is written) or another status that ends the run.
using PointRule = int (*)(ExecState &s, int op, const double *x, int n, PointResult &r);
// Replaces the range of slot p by the operator's range over slots p .. p+n-1.
using RangeRule = int (*)(ExecState &s, int op, int p, int n);

// One operator of fixed arity n at the top of the stack (pc at the opcode).
int exec_fixed(ExecState &s, int op, int n, PointRule rule, RangeRule range);
// Form analysis of an operator with a form-carrying operand among the n at
// p: the operands' forms are merged as nonlinear into p, the opcode listed.
int classify_nonlinear(ExecState &s, int op, int p, int n);
// True when one of the n slots from p carries a form (form analysis).
bool any_form(const ExecState &s, int p, int n);
// Combines the counts and string kinds of slots p+1 .. p+n-1 into p.
void fold_counts(ExecState &s, int p, int n, int op);
// Derivative work of a result at p from the partials of r (n operands at
// the given slots): forward tangent, tape record or second-order vector.
int apply_partials(ExecState &s, const int *slots, int n, const PointResult &r);
// The same for any n from plain arrays: value f, partials g[n], second
// partials h[n * n] and third t (either may be null); flat makes the
// second-order vector a constant (a violation at the point). A zero partial
// adds nothing to the forward tangent.
int apply_partials_n(ExecState &s, const int *slots, int n, double f, const double *g,
                     const double *h, const double *t, bool flat);
bool is_forward(const ExecState &s);
bool is_reverse(const ExecState &s);

// Operator families (each returns 0 when it handled the opcode into *rc).
bool exec_elementary(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
bool exec_logic(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
bool exec_special(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
bool exec_aggregate(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
bool exec_distribution(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
// The queueing and finance operators (part of the distribution family).
bool exec_queueing(ExecState &s, int op, int *rc);
// The Poisson cumulative probability's range over slots p and p + 1.
void range_poisson_cdf(ExecState &s, int p);
bool exec_lookup(ExecState &s, int op, const int *code, int *pc, int end, int *rc);
