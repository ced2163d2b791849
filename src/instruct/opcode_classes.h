// Opcode classes and status predicates shared by the code builders, the
// packer, the row rewrites and the global solver's drivers. Each answer is a
// fixed set: which opcodes carry inline operand words, which operator
// families a model uses (the global solver picks its methods from the list
// of distinct operators), which solve statuses leave a usable or optimal
// solution, which solver errors still leave a result, and which of two
// statuses is the weaker. None has state; all are safe from any thread.
#pragma once

// ---- operand shape of an opcode (the word counts are argument_count's) ----
// One inline operand word: EP_USER, EP_SUM .. EP_PUSH_VAR, EP_MULTINV,
// EP_USRCOD, EP_SUMIF, EP_VMULT, EP_PUSH_STR, EP_PUSH_SVAR, EP_MLTNMINV,
// EP_STDEV, EP_QUADPROD, EP_LOGSUMEXP, EP_LOGSUMAEXP.
int comp1_arg_ok(int opcode);
// Two inline operand words: EP_SUMPROD, EP_VLOOKUP.
int comp2_arg_ok(int opcode);
// One or two inline operand words (the union of the two sets above).
int mult_arg_ok(int opcode);
// An operand list whose length is given by its own words: the vector pushes
// and EP_LSQ, EP_POSD, EP_SETS, EP_CARD, EP_ALLDIFF.
int many_arg_ok(int opcode);

// ---- operator families --------------------------------------------------
// A general nonlinear operator (1003-1190 less the logical, sign, list,
// push and a few cheap operators).
int mult_gnnlpf_ok(int opcode);
// A logical or nonsmooth operator that linearization rewrites; also -1003,
// the marked product that common-term collection writes.
int mult_lgnlpf_ok(int opcode);
// Operators with integer-valued or quadrant-switching results.
int mult_iqnlpf_ok(int opcode);
// The exponential, Poisson and Pareto-type distribution operators.
int mult_fdnlpf_ok(int opcode);
// Periodic or step-periodic operators.
int period_func_ok(int opcode);

// ---- solve statuses (0-15) and solver errors -----------------------------
int mult_slvsol_ok(int status);  // a solution is available: 1, 2, 5, 7, 8
int mult_optsol_ok(int status);  // an optimal solution: 1, 2, 8
int mult_detsol_ok(int status);  // the status is decided: 1, 2, 3, 5, 7, 8, 9
int mult_glbsol_ok(int status);  // globally optimal: 1, 2
// The solver's error code still leaves a result (0 and the limit, convexity,
// instability and unsupported-function codes).
int mult_slverr_ok(int error);
// The weaker of two statuses by a fixed rank (a tie keeps a); a status
// outside 1-15 yields the other one.
int high_status(int a, int b);
