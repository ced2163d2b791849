// The term pool of linear and quadratic forms. While a row is analysed every
// operand carries a symbolic picture of itself: a linear form (its variables
// with coefficients, or a mark for those that occur nonlinearly) and, while
// the expression is a polynomial of degree two, a quadratic form. Both are
// chains of slots in four parallel arrays with a free list, so building and
// discarding the forms of a row costs no allocation per term.
#pragma once

#include <vector>

// A pool of term slots. Slot k is element k of each array.
struct TermPool {
  // free list
  int free_head = -1;  // first free slot, -1 when none is free
  // slot arrays (always of equal size: the pool's capacity)
  std::vector<double> coef;  // term coefficient (1.0 on a quadratic form's row slot)
  std::vector<int> mark;     // linear term: 0 linear, >= 1 nonlinear; row slot: its term chain
  std::vector<int> var;      // variable index, -1 the constant term / row of linear terms
  std::vector<int> next;     // next slot of the chain, -1 at its end
};

// Sizes the pool to max(nvars, 1024) slots linked in one ascending free
// chain; the owner sets free_head to 0 afterwards. 0 or 2001.
int InitLF(int nvars, TermPool &pool);
// Grows the pool from n to 2n slots (at least 2), linking the new ones.
int ExpnLFn(TermPool &pool);
// Takes the slot at the head of the free chain (growing the pool when it is
// empty); the slot's next becomes -1. 0 or 2001.
int GetSpace(int *slot, TermPool &pool);
void ReturnSpace(int slot, TermPool &pool);
void FreeLF(int first, TermPool &pool);
void FreeQF(int *qf, TermPool &pool);
void FreeQFstk(int *qf_stack, int top, TermPool &pool);
// Copies a chain slot by slot; on failure hands back the part copied so far.
int CopyLF(TermPool &pool, int first, int *copy);
// Merges two linear forms in add mode (0) or nonlinear mode (1). Both
// operand chains are consumed; 1 when an operand is below -1.
int MergExp(const int *mode, int *second, int *first, int *result, TermPool &pool);
// Folds the linear forms of the top n stack entries into the lowest.
int MergMXN(int filler, int n, int *top, const int *mode, std::vector<int> &lf,
            std::vector<double> &value, TermPool &pool);
// Quadratic form of (a + ca)(b + cb); the operands stay unchanged.
int LLQMult(int a, int b, int *result, TermPool &pool, double ca, double cb);
// Scales every term of every row of a quadratic form; returns the factor.
double QCMult(int qf, TermPool &pool, double factor);
// Adds the quadratic pictures of two stack entries into the first.
int QuadAdd(int skip, int nonlin, int quad, int *qa, int *qb, int lfa, double ca, double cb,
            int lfb, TermPool &pool);
// The sign given to a quotient whose divisor is (nearly) zero.
double sign_div_zero(double numerator, double denominator);
