// The work record of the atomic-function reformulation (ZQreformAtomicModel)
// and its patterns: for every constraint row its linear part, the variables
// it uses and its right-hand side (each row reads linear part + nonlinear
// part, compared with b), for every variable the rows it occurs in with its
// linear coefficient there, the objective's use of every variable, and the
// candidate list of definitions that a rewrite may have left unused. A row
// rewritten or appended is read again at once, so the occurrence lists
// always count every use the code holds and a deletion never drops a
// definition that some row still reads.
#pragma once

#include <vector>

#include "instruct/instruct.h"

struct AFRow {
  std::vector<std::pair<int, double>> lin;  // linear part, variables in order of appearance
  std::vector<int> vars;                    // every variable the row uses, once each
  double rhs = 0;                           // b: linear part + nonlinear part (type) b
  bool nonlinear = false;                   // the row has a nonlinear part
};

struct AFWork {
  ZQmodel *m;
  Instruction &st;
  double tol;      // ZQ_DPARAM_GOP_FLTTOL
  double feastol;  // ZQ_DPARAM_NLP_FEASTOL
  int first;       // first appended constraint row (-1: af_build finds it); rows below it are never deleted
  std::vector<AFRow> rows;                                 // per constraint row
  std::vector<std::vector<std::pair<int, double>>> occ;   // per variable: (row, linear coefficient), rows ascending
  std::vector<double> obj;                                 // per variable: |objective coefficient|, 1 when used nonlinearly
  std::vector<int> cand;                                   // candidate rows of the deletion
  bool has_power = false, has_ln = false, has_exp = false, has_abs = false;
};

// ---- parse data (atomic_parse.cpp) ----
// Reads every row and the objectives; the presence flags from the code.
int af_build(AFWork &w);
// Row i of list eq read as linear part + nonlinear part (no work record needed).
AFRow af_read_row(const Instruction &st, const Equation &eq, int i);
// Reads row i again after its code changed (or after it was appended).
int af_reparse(AFWork &w, int i);
// The live words of constraint row i (erased words dropped).
std::vector<int> af_words(const AFWork &w, int i);
// The variable v of a row ending in EP_PUSH_VAR v, EP_MINUS, or -1.
int af_defined(const AFWork &w, int i);
// The linear coefficient of v in row i (0 when absent).
double af_coef(const AFWork &w, int i, int v);
// A linear row whose linear part has exactly `n` entries.
bool af_linear_with(const AFWork &w, int i, size_t n);
// The start point moved into the bounds (where ranges are evaluated).
std::vector<double> af_box_point(const AFWork &w);
// A number operand's value.
double af_number(const AFWork &w, int operand);

// ---- code edits (atomic_parse.cpp) ----
// Replaces row i's code by `words` (in place when they fit, else appended
// at the end of the code) and reads the row again.
int af_set_code(AFWork &w, int i, const std::vector<int> &words);
// Erases row i's code; the row reads as empty.
int af_erase_row(AFWork &w, int i);
// Appends a row of `words` and type `type`; its index in *row.
int af_append_row(AFWork &w, const std::vector<int> &words, char type, int *row);
// A number operand for `value` (2001 when the table cannot grow).
int af_num(AFWork &w, double value, int *operand);
// A new continuous variable in [lo, hi].
int af_new_variable(AFWork &w, double lo, double hi, int *v);

// ---- deletion of unused definitions (atomic_delete.cpp) ----
int AF_delete_cons(AFWork &w);

// ---- the patterns ----
int AF_ABS(AFWork &w, int row, int x, int v, bool *appended);     // atomic_abs.cpp
int AF_LNX(AFWork &w, int row, int op, int x, int v, bool *matched);  // atomic_log.cpp
int AF_LOGABEXPX(AFWork &w, int row, int x, int v, bool *matched);    // atomic_log.cpp
// Quotient patterns of the row w = a / b (quotient_*.cpp).
int AF_XPOWDIVAB(AFWork &w, int row, int a, int b, int v, bool *matched);
int AF_LMTD(AFWork &w, int row, int a, int b, int v, bool *matched);
int AF_DIVIDE_singlet(AFWork &w, int row, int a, int b, int v, bool *matched);

// The row shapes the patterns read: every operand one word, the live code exactly these words.
bool af_abs_row(const AFWork &w, int i, int *x, int *v);
bool af_log_row(const AFWork &w, int i, int *op, int *x, int *v);
bool af_quotient_row(const AFWork &w, int i, int *a, int *b, int *v);
bool af_product_row(const AFWork &w, int i, int *p, int *q, int *z);
bool af_exp_row(const AFWork &w, int i, int *y, int *x);
bool af_power_row(const AFWork &w, int i, int *x, double *p, int *a);
