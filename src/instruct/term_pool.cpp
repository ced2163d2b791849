// The term pool of linear and quadratic forms: slot allocation, merging two
// linear forms, the product of two linear forms as a quadratic form, and the
// sum of two quadratic pictures. Every chain is kept in strictly decreasing
// variable order, so each merge is one linear walk over both chains.
#include "instruct/term_pool.h"

#include <algorithm>
#include <new>

#include "tarvo/errors.h"

namespace {

// Links slots [from, to) into one ascending chain ending with -1.
void link_ascending(TermPool &pool, int from, int to) {
  // Slots 4 to 8 (8 excluded) become 4, 5, 6, 7, -1.
  for (int k = from; k < to; ++k) pool.next[k] = k + 1 < to ? k + 1 : -1;
}

int resize_pool(TermPool &pool, int size) {
  try {
    pool.coef.resize(static_cast<size_t>(size));
    pool.mark.resize(static_cast<size_t>(size));
    pool.var.resize(static_cast<size_t>(size));
    // The links are resized last because ExpnLFn reads the pool size from them: if an allocation
    // fails, they keep the old size and a later attempt starts from the same place.
    pool.next.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Appends `slot` to the chain [head, tail].
void append(TermPool &pool, int &head, int &tail, int slot) {
  // The slot's own link is cut here, so a caller walking a chain has to read the successor before
  // appending.
  if (tail < 0)
    head = slot;
  else
    pool.next[tail] = slot;
  tail = slot;
  pool.next[slot] = -1;
}

int new_term(TermPool &pool, int *slot, int var, int mark, double coef) {
  if (int rc = GetSpace(slot, pool)) return rc;
  pool.var[*slot] = var, pool.mark[*slot] = mark, pool.coef[*slot] = coef;
  return 0;
}

// Reads a linear form followed by an optional constant as one sequence of
// (variable, coefficient) in decreasing variable order.
struct FactorWalk {
  // The constant is presented as variable -1, which comes after all real variables and keeps the
  // order decreasing; a constant of 0 is treated as absent.
  const TermPool &pool;
  int first;
  double constant;
  template <class F>
  int each(F &&f) const {
    for (int s = first; s >= 0; s = pool.next[s])
      if (int rc = f(pool.var[s], pool.coef[s])) return rc;
    return constant != 0.0 ? f(-1, constant) : 0;
  }
  bool holds(int v, double *c) const {
    for (int s = first; s >= 0; s = pool.next[s])
      if (pool.var[s] == v) return *c = pool.coef[s], true;
    if (v == -1 && constant != 0.0) return *c = constant, true;
    return false;
  }
  int head_var() const { return first >= 0 ? pool.var[first] : -1; }
};

// Builds the terms (j, factor * c) of `w` with j >= lo (strict: j > lo).
int scaled_chain(TermPool &pool, const FactorWalk &w, double factor, int lo, bool strict,
                 int *chain) {
  // The chain is handed back even when a term could not be allocated, so that the caller can free
  // the part already built.
  int head = -1, tail = -1;
  int rc = w.each([&](int j, double c) {
    if (j < lo || (strict && j == lo)) return 0;
    int s;
    if (int r = new_term(pool, &s, j, 0, factor * c)) return r;
    append(pool, head, tail, s);
    return 0;
  });
  *chain = head;
  return rc;
}

// Merges two quadratic forms row by row into *qa; *qb becomes -1.
void merge_rows(int *qa, int *qb, TermPool &pool) {
  int p = *qa, q = *qb, head = -1, tail = -1;
  const int add = 0;
  while (p >= 0 || q >= 0) {
    // An exhausted side reads as -2, below the constant's -1, so the other side is taken until it
    // ends too.
    const int vp = p >= 0 ? pool.var[p] : -2, vq = q >= 0 ? pool.var[q] : -2;
    if (vp != vq) {
      const int take = vp > vq ? p : q;
      (vp > vq ? p : q) = pool.next[take];
      append(pool, head, tail, take);
      continue;
    }
    const int np = pool.next[p], nq = pool.next[q];
    // In a row slot, mark holds the head of that row's linear chain. MergExp allocates nothing, so
    // these pointers into the array stay valid. The chain of q moves into p, and only the row slot
    // of q is then returned.
    MergExp(&add, &pool.mark[q], &pool.mark[p], &pool.mark[p], pool);
    ReturnSpace(q, pool);
    append(pool, head, tail, p);
    p = np, q = nq;
  }
  *qa = head;
  *qb = -1;
}

// A one-row form (row -1) of a linear part and its constant.
int wrap_linear(int lf, double c, TermPool &pool, int *qf) {
  int chain = -1;
  int rc = CopyLF(pool, lf, &chain);
  // The constant becomes a term of variable -1 at the end of the chain, which keeps the order. An
  // empty linear form gets one even for 0, so the row has at least one term.
  if (!rc && (c != 0.0 || lf < 0)) {
    int s;
    rc = new_term(pool, &s, -1, 0, c);
    if (!rc) {
      int tail = chain;
      while (tail >= 0 && pool.next[tail] >= 0) tail = pool.next[tail];
      if (tail < 0)
        chain = s;
      else
        pool.next[tail] = s;
    }
  }
  if (rc) return FreeLF(chain, pool), rc;
  int row;
  if ((rc = new_term(pool, &row, -1, chain, 1.0))) return FreeLF(chain, pool), rc;
  *qf = row;
  return 0;
}

}  // namespace

// Links all slots from 0 into one free chain of at least 1024; free_head is left to the caller, as
// allocInstructionSV2 does by setting it to 0.
int InitLF(int nvars, TermPool &pool) {
  const int size = std::max(nvars, 1024);
  if (int rc = resize_pool(pool, size)) return rc;
  link_ascending(pool, 0, size);
  return 0;
}

// Growing 1024 slots gives 2048 and links 1024 to 2047 as a chain of their own. Slot numbers
// already handed out stay valid, but pointers and references into the arrays may not.
int ExpnLFn(TermPool &pool) {
  const int n = static_cast<int>(pool.next.size());
  const int size = n < 2 ? 2 : 2 * n;
  if (int rc = resize_pool(pool, size)) return rc;
  link_ascending(pool, n, size);
  return 0;
}

int GetSpace(int *slot, TermPool &pool) {
  if (pool.free_head < 0) {
    // The old size is taken before growing, because it is the first of the new slots. The free
    // list is empty at this point, so pointing it there loses nothing.
    const int n = static_cast<int>(pool.next.size());
    if (int rc = ExpnLFn(pool)) return rc;
    pool.free_head = n;
  }
  const int s = pool.free_head;
  pool.free_head = pool.next[s];
  pool.next[s] = -1;
  *slot = s;
  return 0;
}

// The slot goes to the front of the free list and its link is overwritten, which is why FreeLF
// reads the next slot first.
void ReturnSpace(int slot, TermPool &pool) {
  if (slot < 0) return;
  pool.next[slot] = pool.free_head;
  pool.free_head = slot;
}

void FreeLF(int first, TermPool &pool) {
  while (first >= 0) {
    const int nx = pool.next[first];
    ReturnSpace(first, pool);
    first = nx;
  }
}

void FreeQF(int *qf, TermPool &pool) {
  for (int r = *qf; r >= 0;) {
    const int nx = pool.next[r];
    FreeLF(pool.mark[r], pool);
    ReturnSpace(r, pool);
    r = nx;
  }
  *qf = -1;
}

// top is the index of the last used entry, not a count; -1 frees nothing.
void FreeQFstk(int *qf_stack, int top, TermPool &pool) {
  for (int p = top; p >= 0; --p)
    if (qf_stack[p] != -1) FreeQF(&qf_stack[p], pool);
}

int CopyLF(TermPool &pool, int first, int *copy) {
  int head = -1, tail = -1;
  for (int s = first; s >= 0; s = pool.next[s]) {
    int t;
    const int v = pool.var[s], m = pool.mark[s];
    const double c = pool.coef[s];
    // On failure the caller receives the partial copy and has to free it, as wrap_linear does.
    if (int rc = GetSpace(&t, pool)) return *copy = head, rc;
    pool.var[t] = v, pool.mark[t] = m, pool.coef[t] = c;
    append(pool, head, tail, t);
  }
  *copy = head;
  return 0;
}

// Merges both chains into one by reusing their slots: both inputs are consumed and set to -1
// before the result is stored, so result may point to the same variable as first. Mode 0 adds
// coefficients; any other mode only collects the variables, each with mark 1. A head below -1
// returns 1 with nothing changed.
int MergExp(const int *mode, int *second, int *first, int *result, TermPool &pool) {
  if (*first < -1 || *second < -1) return 1;
  const bool nonlinear = *mode != 0;
  int p = *first, q = *second, head = -1, tail = -1;
  // When adding, an empty side leaves the other as the result. The other mode still has to walk
  // the chain to set its marks.
  if (!nonlinear && (p < 0 || q < 0)) {
    head = p < 0 ? q : p;
    p = q = -1;
  }
  while (p >= 0 || q >= 0) {
    const int vp = p >= 0 ? pool.var[p] : -2, vq = q >= 0 ? pool.var[q] : -2;
    if (vp != vq) {
      const int take = vp > vq ? p : q;
      (vp > vq ? p : q) = pool.next[take];
      if (nonlinear) pool.mark[take] = 1;
      append(pool, head, tail, take);
      if (!nonlinear && (p < 0 || q < 0)) {
        pool.next[tail] = p < 0 ? q : p;  // the rest of the other chain as it is
        break;
      }
      continue;
    }
    const int np = pool.next[p], nq = pool.next[q];
    if (nonlinear) {
      pool.mark[p] = 1, pool.coef[p] = 1.0;
    } else {
      // A mark on either side carries over, and the coefficient then becomes 1.0, so the
      // cancellation test below applies to unmarked terms. Adding 3 x5 + 2 x1 and -3 x5 + 4 x0
      // returns both x5 slots and leaves 2 x1 + 4 x0.
      const int m = std::max(pool.mark[p], pool.mark[q]);
      pool.mark[p] = m;
      pool.coef[p] = m >= 1 ? 1.0 : pool.coef[p] + pool.coef[q];
    }
    ReturnSpace(q, pool);
    if (!nonlinear && pool.mark[p] == 0 && pool.coef[p] == 0.0)
      ReturnSpace(p, pool);
    else
      append(pool, head, tail, p);
    p = np, q = nq;
  }
  *first = *second = -1;
  *result = head;
  return 0;
}

// Folds the top n stack entries into the lowest of them, so top falls by n - 1. For n = 1 a filler
// term with coefficient 0 is pushed first and merged in, so both stacks need room for one more
// entry and top ends where it began.
int MergMXN(int filler, int n, int *top, const int *mode, std::vector<int> &lf,
            std::vector<double> &value, TermPool &pool) {
  if (n == 1) {
    int s;
    if (int rc = new_term(pool, &s, filler, 0, 0.0)) return rc;
    ++*top;
    lf[*top] = s;
    value[*top] = 0.0;
    n = 2;
  }
  for (int k = 1; k < n; ++k) {
    const int t = *top;
    if (lf[t] != -1 || lf[t - 1] != -1)
      if (int rc = MergExp(mode, &lf[t], &lf[t - 1], &lf[t - 1], pool)) return rc;
    --*top;
  }
  return 0;
}

// Multiplies A + ca by B + cb without changing either chain. Row r holds the products whose lower
// variable is r: (2 x1 + 3) * (4 x1) gives row 1 with 8 x1 and row -1 with 12 x1, meaning 8 x1 x1
// + 12 x1. If either chain is empty, result is left as it was.
int LLQMult(int a, int b, int *result, TermPool &pool, double ca, double cb) {
  if (a < 0 || b < 0) return 0;
  const FactorWalk A{pool, a, ca}, B{pool, b, cb};
  // A row above the smaller of the two leading variables would be empty, since one factor has no
  // term that high.
  const int top_row = std::min(A.head_var(), B.head_var());
  // Candidate rows: every variable of A or B at or below top_row, decreasing.
  int head = -1, tail = -1, prev = top_row + 1;
  auto next_row = [&](int below) {
    int best = -2;
    auto scan = [&](int v, double) {
      if (v < below && v > best) best = v;
      return 0;
    };
    A.each(scan), B.each(scan);
    return best;
  };
  const int add = 0;
  for (int r = next_row(prev); r >= -1; r = next_row(r)) {
    double c;
    int c1 = -1, c2 = -1;
    if (A.holds(r, &c))
      if (int rc = scaled_chain(pool, B, c, r, false, &c1)) return FreeLF(c1, pool), rc;
    // The strict bound leaves out the variable r itself, whose product with r is already in c1 and
    // would otherwise be counted twice.
    if (B.holds(r, &c))
      if (int rc = scaled_chain(pool, A, c, r, true, &c2))
        return FreeLF(c1, pool), FreeLF(c2, pool), rc;
    int chain = -1;
    MergExp(&add, &c2, &c1, &chain, pool);
    // Products that cancel to nothing get no row.
    if (chain < 0) continue;
    int row;
    if (int rc = new_term(pool, &row, r, chain, 1.0)) return FreeLF(chain, pool), rc;
    // The result is updated after each row, so if a later allocation fails the caller can still
    // reach and free the finished rows.
    append(pool, head, tail, row);
    *result = head;
  }
  *result = head;
  return 0;
}

// The factor goes into the linear terms of each row; the row slots keep their own coefficient.
double QCMult(int qf, TermPool &pool, double factor) {
  for (int r = qf; r >= 0; r = pool.next[r])
    for (int s = pool.mark[r]; s >= 0; s = pool.next[s]) pool.coef[s] *= factor;
  return factor;
}

// Adds the second form into qa. Where just one side is quadratic, the other's linear form and
// constant are wrapped as a row -1 and merged in; if both are negative, nothing happens. The
// linear chains lfa and lfb are copied, not consumed.
int QuadAdd(int skip, int nonlin, int quad, int *qa, int *qb, int lfa, double ca, double cb,
            int lfb, TermPool &pool) {
  if (skip != 0 || (nonlin == 1 && quad == 0)) return 0;
  if (*qa >= 0 && *qb >= 0) {
    merge_rows(qa, qb, pool);
  } else if (*qa < 0 && *qb >= 0) {
    if (lfa < -1) return 0;
    int w;
    if (int rc = wrap_linear(lfa, ca, pool, &w)) return rc;
    merge_rows(&w, qb, pool);
    *qa = w;
  } else if (*qa >= 0 && *qb < 0) {
    if (*qb < -1 || lfb < -1) return 0;
    int w;
    if (int rc = wrap_linear(lfb, cb, pool, &w)) return rc;
    merge_rows(qa, &w, pool);
  }
  return 0;
}

// A zero denominator counts as positive, and a zero numerator gives 1: (-2, 0) returns -1, (2, 0)
// returns 1 and (0, -3) returns 1.
double sign_div_zero(double numerator, double denominator) {
  if ((numerator < 0 && denominator >= 0) || (numerator > 0 && denominator < 0)) return -1.0;
  return 1.0;
}
