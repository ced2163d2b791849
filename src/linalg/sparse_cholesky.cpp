// Minimum-degree ordering on an explicit elimination graph and the sparse
// L D L' factorisation (left-looking over sparse columns, dense over the
// trailing block of full columns) with the tiny/negative pivot rule.
#include "linalg/sparse_cholesky.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "env/alloc.h"
#include "foundation/lmat.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// The arrays stay with the factor and are allocated just once, so the size asked for by the first
// caller is the one later callers get. Every caller here therefore asks for the same 2n doubles,
// even where it uses n.
int ensure_scratch(SparseFactor *f, long nwork, long niwork) {
  if (!f->work && ZQ_CALLOC(DoubleMalloc, &f->work, nwork)) return ZQERR_OUT_OF_MEMORY;
  if (niwork > 0 && !f->iwork && ZQ_CALLOC(IntMalloc, &f->iwork, niwork))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

void forward_l(const SparseFactor *f, double *y) {
  // Solves with L in place, column by column in pivot positions. The first entry of a column is
  // skipped because it holds the pivot of D; the diagonal of L is an implied 1.
  for (int k = 0; k < f->n; ++k) {
    const double yk = y[k];
    if (yk == 0.0) continue;  // a NaN is not skipped
    for (int q = f->colbeg[k] + 1; q < f->colbeg[k + 1]; ++q) y[f->rowind[q]] -= f->val[q] * yk;
  }
}

// x := L^-T y (in place allowed when x == y); tiny positions give 0.
void backward_lt(const SparseFactor *f, double *x, const double *y) {
  // Runs from the last column down, since x[k] needs the entries at larger pivot positions to be
  // final already.
  for (int k = f->n - 1; k >= 0; --k) {
    if (f->tiny[k]) {
      x[k] = 0.0;
      continue;
    }
    double s = y[k];
    for (int q = f->colbeg[k] + 1; q < f->colbeg[k + 1]; ++q) s -= f->val[q] * x[f->rowind[q]];
    x[k] = s;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordering

int ZQI_MinimumDegreeHeuristic(SparseFactor *f) {
  // On entry colbeg and rowind hold the full symmetric pattern, both triangles; on success they
  // hold the pattern of L in pivot positions, with perm mapping a position to its node and iperm
  // the reverse. The graph is copied into adjacency lists first because the same arrays are reused
  // for the result.
  const int n = f->n;
  try {
    std::vector<std::vector<int>> adj(n);
    for (int v = 0; v < n; ++v) {
      const int len = f->colbeg[v + 1] - f->colbeg[v];
      adj[v].reserve(len);
      for (int q = f->colbeg[v]; q < f->colbeg[v + 1]; ++q)
        if (f->rowind[q] != v) adj[v].push_back(f->rowind[q]);
    }
    for (int k = 0; k < n; ++k) f->perm[k] = k;
    if (int rc = SparseFactor_Resize(f, 1, n, 0)) return rc;
    f->n = n;
    std::vector<int> where(n), mark(n, 0), stepflag(n, 0), cand, step, prev_step;
    for (int k = 0; k < n; ++k) where[k] = k;
    int *perm = f->perm;
    int pos = 0;
    while (pos < n) {
      size_t best = static_cast<size_t>(-1);
      for (int p = pos; p < n; ++p) best = std::min(best, adj[perm[p]].size());
      cand.clear();
      for (int p = pos; p < n; ++p)
        if (adj[perm[p]].size() == best) cand.push_back(perm[p]);
      // Only the flags of the previous step need clearing: its nodes were already erased from the
      // lists of the nodes that remain.
      for (int v : prev_step) stepflag[v] = 0;
      const int chosen = cand[0];
      step.assign(1, chosen);
      if (cand.size() > 1) {
        mark[chosen] = 1;
        for (int w : adj[chosen]) mark[w] = 1;
        // A candidate joins the step if its neighbours all lie in the chosen node's neighbourhood
        // plus that node. As the degrees are equal, both nodes then have the same outside
        // neighbours, so eliminating them together needs just one clique update.
        for (size_t c = 1; c < cand.size(); ++c) {
          bool inside = true;
          for (int w : adj[cand[c]])
            if (!mark[w]) {
              inside = false;
              break;
            }
          if (inside) step.push_back(cand[c]);
        }
        mark[chosen] = 0;
        for (int w : adj[chosen]) mark[w] = 0;
      }
      // Swaps each node of the step into the next free position. The displaced node takes the
      // vacated slot, and where stays the inverse of perm, which the later swaps depend on.
      for (size_t k = 0; k < step.size(); ++k) {
        const int v = step[k];
        stepflag[v] = 1;
        const int target = pos + static_cast<int>(k);
        const int other = perm[target];
        const int pv = where[v];
        perm[target] = v;
        where[v] = target;
        perm[pv] = other;
        where[other] = pv;
      }
      // Clique of the chosen node's neighbourhood.
      const std::vector<int> &nb = adj[chosen];
      for (size_t a = 0; a < nb.size(); ++a) {
        const int u = nb[a];
        if (stepflag[u]) continue;
        std::vector<int> &lu = adj[u];
        // Eliminated nodes leave the lists of survivors only. The list of an eliminated node is
        // kept as it was, because the pattern of L is read from it later.
        lu.erase(std::remove_if(lu.begin(), lu.end(), [&](int w) { return stepflag[w] != 0; }),
                 lu.end());
        for (int w : lu) mark[w] = 1;
        // Taking b above a visits each pair once, and both lists get the new edge, so the graph
        // stays symmetric. The marks on u's present neighbours prevent duplicate edges.
        for (size_t b = a + 1; b < nb.size(); ++b) {
          const int w = nb[b];
          if (stepflag[w] || mark[w]) continue;
          if (lu.size() == lu.capacity()) lu.reserve(lu.capacity() ? 2 * lu.capacity() : 1);
          lu.push_back(w);
          adj[w].push_back(u);
        }
        for (int w : lu) mark[w] = 0;
      }
      prev_step = step;
      pos += static_cast<int>(step.size());
    }
    if (int rc = SparseFactor_Resize(f, 0, n, n)) return rc;
    f->n = n;
    for (int p = 0; p < n; ++p) f->iperm[f->perm[p]] = p;
    // Pattern of L in pivot positions.
    int room = n, nz = 0;
    for (int j = 0; j < n; ++j) {
      const int v = f->perm[j];
      int len = 1;
      // Earlier positions must be filtered out, since nodes eliminated in one step can still list
      // each other. If a and b take positions 0 and 1 and share neighbour c at 2, column 0 gets
      // rows 0, 1, 2 and column 1 gets rows 1, 2.
      for (int w : adj[v])
        if (f->iperm[w] > j) ++len;
      while (nz + len >= room) {
        room += n;
        if (ZQ_CALLOC(IntRealloc, &f->rowind, room)) {
          SparseFactor_Delete(f);
          return ZQERR_OUT_OF_MEMORY;
        }
        f->maxnz = room;
      }
      f->colbeg[j] = nz;
      f->rowind[nz++] = j;
      for (int w : adj[v])
        if (f->iperm[w] > j) f->rowind[nz++] = f->iperm[w];
      std::vector<int>().swap(adj[v]);
    }
    f->colbeg[n] = nz;
    f->nnz = nz;
    f->maxnz = room;
    // Trailing block of full columns.
    int l = 0;
    // A column is full when it reaches from its diagonal to row n-1. With column lengths 3, 2, 3,
    // 2, 1 the scan accepts columns 4, 3 and 2 and stops at 1, so l = 3 and the block starts at
    // column 2.
    for (int j = n - 1; j >= 0; --j) {
      if (f->colbeg[j + 1] - f->colbeg[j] == n - j)
        ++l;
      else
        break;
    }
    if (f->firstdense < 0 || f->firstdense > n - l) f->firstdense = n - l;
    // The columns were written in adjacency order, but the factorisation needs ascending row
    // positions after the diagonal. Transposing twice restores the same pattern in that order.
    if (int rc = SparseFactor_SelfTransposeStructure(f)) return rc;
    if (int rc = SparseFactor_SelfTransposeStructure(f)) return rc;
    if (int rc = SparseFactor_Resize(f, 1, n, nz)) return rc;
    f->n = n;
    f->nnz = nz;
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQI_FindStructureAAT(const SparseMatrix *A, const SparseMatrix *At, SparseFactor *f) {
  // Column i of the product is the union of the columns k of A in which row i has an entry. Both
  // triangles are produced, as the ordering expects, with rows in order of discovery; an empty row
  // of A gives an empty column.
  const int m = A->nrow;
  if (int rc = SparseFactor_Resize(f, 0, m, A->nnz > 0 ? A->nnz : 1)) return rc;
  f->n = m;
  std::vector<char> mark;
  try {
    mark.assign(m, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  int nz = 0, room = f->maxnz;
  std::vector<int> list;
  for (int i = 0; i < m; ++i) {
    list.clear();
    for (int p = At->colbeg[i]; p < At->colbeg[i + 1]; ++p) {
      const int k = At->rowind[p];
      for (int q = A->colbeg[k]; q < A->colbeg[k + 1]; ++q) {
        const int r = A->rowind[q];
        if (!mark[r]) {
          mark[r] = 1;
          list.push_back(r);
        }
      }
    }
    const int len = static_cast<int>(list.size());
    // Growing to at least twice the used size keeps reallocations few. A failed one deletes the
    // whole factor, so the caller must not go on using it.
    if (nz + len >= room) {
      room = std::max(2 * nz, nz + 2 * len);
      if (ZQ_CALLOC(IntRealloc, &f->rowind, room)) {
        SparseFactor_Delete(f);
        return ZQERR_OUT_OF_MEMORY;
      }
      f->maxnz = room;
    }
    f->colbeg[i] = nz;
    // Unmarking through the list costs only the length of this column, not a sweep over all m
    // rows.
    for (int r : list) {
      f->rowind[nz++] = r;
      mark[r] = 0;
    }
  }
  f->colbeg[m] = nz;
  f->nnz = nz;
  if (nz > 0 && nz != f->maxnz) {
    if (ZQ_CALLOC(IntRealloc, &f->rowind, nz)) {
      SparseFactor_Delete(f);
      return ZQERR_OUT_OF_MEMORY;
    }
    f->maxnz = nz;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Numeric factorisation

int SparseFactor_CholeskyFactor(SparseFactor *f, int *negative, int *ntiny, double tol) {
  // Overwrites the permuted lower triangle in val with D on the diagonal and L below it. A
  // negative pivot also returns 0 and leaves the factor incomplete, so callers must check
  // *negative before solving.
  const int n = f->n;
  *negative = 0;
  if (int rc = ensure_scratch(f, 2L * n, 3L * n)) return rc;
  double *acc = f->work;
  for (int i = 0; i < n; ++i) acc[i] = 0.0;
  // Column k waits in the list of the row of its next unused entry: head[r] starts the list, link
  // chains it, and next[k] is the index of that entry. Row i thus finds exactly the earlier
  // columns that update it.
  int *next = f->iwork, *head = f->iwork + n, *link = f->iwork + 2 * n;
  for (int i = 0; i < n; ++i) {
    next[i] = n + 1;
    head[i] = -1;
    link[i] = -1;
    f->tiny[i] = 0;
  }
  const int *cb = f->colbeg, *ri = f->rowind;
  double *val = f->val;
  double dmax = 0.0;
  for (int i = 0; i < n; ++i) dmax = std::max(dmax, std::fabs(val[cb[i]]));
  // With tol 1e-12 and largest diagonal 4, t is 1e-12 and tneg 1e-8. A pivot of 5e-13 or -1e-9
  // then counts as tiny, while -1e-7 is negative. A NaN fails both comparisons and is treated as
  // tiny.
  const double t = tol * std::min(dmax, 1.0);
  const double tneg = std::max(t, 1e-8);
  int tiny = 0;
  // Pivot rule: returns false when the pivot is negative.
  auto pivot = [&](int col, double &d) {
    if (d >= t) return true;
    if (d < -tneg) {
      *negative = 1;
      return false;
    }
    d = 1.0;
    f->tiny[col] = 1;
    ++tiny;
    return true;
  };
  const int fd = f->firstdense < 0 ? n : f->firstdense;
  for (int i = 0; i < fd; ++i) {
    double d = val[cb[i]];
    for (int k = head[i]; k >= 0;) {
      // The successor is saved first because link[k] is overwritten when column k moves to the
      // list of its next row.
      const int nk = link[k];
      const int p = next[k];
      const double lik = val[p];
      const double h = val[cb[k]] * lik;
      if (p + 1 < cb[k + 1]) {
        next[k] = p + 1;
        const int r = ri[p + 1];
        link[k] = head[r];
        head[r] = k;
      }
      for (int q = p + 1; q < cb[k + 1]; ++q) acc[ri[q]] += val[q] * h;
      d -= lik * h;
      k = nk;
    }
    for (int q = cb[i] + 1; q < cb[i + 1]; ++q) val[q] -= acc[ri[q]];
    const bool ok = pivot(i, d);
    val[cb[i]] = d;
    if (cb[i] + 1 < cb[i + 1]) {
      next[i] = cb[i] + 1;
      const int r = ri[cb[i] + 1];
      link[i] = head[r];
      head[r] = i;
      const bool is_tiny = f->tiny[i] != 0;
      // Clearing just this pattern resets all of acc that was touched, because the pattern of
      // column i includes every later row of the columns that updated it.
      for (int q = cb[i] + 1; q < cb[i + 1]; ++q) {
        val[q] = is_tiny ? 0.0 : val[q] / d;
        acc[ri[q]] = 0.0;
      }
    }
    if (!ok) {
      for (int q = 0; q < n; ++q) acc[q] = 0.0;
      *ntiny = tiny;
      return 0;
    }
  }
  if (f->firstdense >= 0 && fd < n) {
    const int m = n - fd;
    // Column c of the block starts at cb[fd + c] and holds rows fd+c .. n-1.
    for (int k = 0; k < fd; ++k) {
      // Sparse columns have not yet updated the block. Since rows ascend, everything from q0 on
      // falls inside it, and each pair of such entries updates one element of its lower triangle.
      int q0 = cb[k] + 1;
      while (q0 < cb[k + 1] && ri[q0] < fd) ++q0;
      const double dk = val[cb[k]];
      for (int qc = q0; qc < cb[k + 1]; ++qc) {
        const int c = ri[qc] - fd;
        const double lc = val[qc] * dk;
        double *col = val + cb[fd + c];
        // Full columns allow direct addressing: row r of column fd + c sits at offset r - fd - c.
        // With fd = 2 and c = 1, row 4 is at offset 1.
        for (int qr = qc; qr < cb[k + 1]; ++qr) col[ri[qr] - fd - c] -= val[qr] * lc;
      }
    }
    // Right-looking elimination: each finished column is at once subtracted from the columns to
    // its right. A negative pivot ends it early, with the remaining columns unfinished.
    for (int c = 0; c < m; ++c) {
      double *col = val + cb[fd + c];
      double d = col[0];
      const bool ok = pivot(fd + c, d);
      if (!ok) break;
      const int len = m - c;
      if (f->tiny[fd + c]) {
        for (int r = 1; r < len; ++r) col[r] = 0.0;
      } else {
        for (int r = 1; r < len; ++r) col[r] /= d;
      }
      col[0] = d;
      for (int c2 = c + 1; c2 < m; ++c2) {
        const double f2 = col[c2 - c] * d;
        if (f2 == 0.0) continue;
        double *t2 = val + cb[fd + c2];
        for (int r = c2; r < m; ++r) t2[r - c2] -= col[r - c] * f2;
      }
    }
  }
  *ntiny = tiny;
  return 0;
}

// ---------------------------------------------------------------------------
// Solves

int SparseFactor_FSolve(const SparseFactor *f, double *y, const double *b) {
  // Works in pivot positions: neither perm nor D is applied, so the caller must permute and scale.
  if (y != b) std::memcpy(y, b, sizeof(double) * f->n);
  forward_l(f, y);
  return 0;
}

int SparseFactor_BSolve(const SparseFactor *f, double *x, const double *y) {
  // Applies the transposed solve alone, again without perm or D.
  backward_lt(f, x, y);
  return 0;
}

int SolveLinearSystem(SparseFactor *f, double *x, const double *b) {
  const int n = f->n;
  if (int rc = ensure_scratch(f, 2L * n, 0)) return rc;
  double *w = f->work;
  // Permutes b, then solves with L, D and L' and undoes the permutation. x must not be the same
  // array as b, because this loop would overwrite entries it has yet to read.
  for (int k = 0; k < n; ++k) x[k] = b[f->perm[k]];
  std::memcpy(w, x, sizeof(double) * n);
  forward_l(f, w);
  // Positions with a tiny pivot are set to zero, so for a singular matrix the result is a solution
  // with those components fixed at 0.
  for (int k = 0; k < n; ++k) w[k] = f->tiny[k] ? 0.0 : w[k] / f->val[f->colbeg[k]];
  backward_lt(f, x, w);
  for (int k = 0; k < n; ++k) w[f->perm[k]] = x[k];
  std::memcpy(x, w, sizeof(double) * n);
  return 0;
}

namespace {
int fsolve_scaled(SparseFactor *f, double *y, const double *b, bool tiny_rule) {
  // Applies P, the inverse of L and the inverse square root of D, then returns to the original
  // order. The pivots must be positive, so the factorisation must not have reported a negative
  // one. y may be b, as the work goes through w.
  const int n = f->n;
  if (int rc = ensure_scratch(f, 2L * n, 0)) return rc;
  double *w = f->work;
  for (int k = 0; k < n; ++k) w[k] = b[f->perm[k]];
  forward_l(f, w);
  for (int k = 0; k < n; ++k)
    w[k] = (tiny_rule && f->tiny[k]) ? 0.0 : w[k] / std::sqrt(f->val[f->colbeg[k]]);
  for (int k = 0; k < n; ++k) y[f->perm[k]] = w[k];
  return 0;
}
}  // namespace

int SparseFactor_FSolve3(SparseFactor *f, double *y, const double *b) {
  // Tiny positions come out as zero.
  return fsolve_scaled(f, y, b, true);
}

int SparseFactor_FSolve2(SparseFactor *f, double *y, const double *b) {
  // Tiny positions are divided by the root of their stored pivot 1, so their forward-solved value
  // passes through unchanged.
  return fsolve_scaled(f, y, b, false);
}

int SparseFactor_BSolve2(SparseFactor *f, double *x, const double *b) {
  // The transposed counterpart of the scaled forward solve: applying FSolve2 and then this one
  // solves the full system when no pivot is tiny. For independent standard normal b, x then has
  // the inverse of the factorised matrix as its covariance.
  const int n = f->n;
  if (int rc = ensure_scratch(f, 2L * n, 0)) return rc;
  double *w = f->work;
  for (int k = 0; k < n; ++k)
    w[k] = f->tiny[k] ? 0.0 : b[f->perm[k]] / std::sqrt(f->val[f->colbeg[k]]);
  backward_lt(f, w, w);
  for (int k = 0; k < n; ++k) x[f->perm[k]] = w[k];
  return 0;
}

// ---------------------------------------------------------------------------
// Entry of the samplers

int setup_factor_Q(ZQmodel *model, SparseFactor *f, lmat *A, int n, int *status) {
  int plevel = 0;
  if (model) model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &plevel);
  const bool log = model && plevel > 1;
  if (log) ZQlogmod(model, 1, "\nLDL' factorization started.");
  int rc = 0;
  lmat *T = nullptr;
  double *w = nullptr;
  const int nnzA = A->starts[n];
  *status = LINALG_POSDEF;
  do {
    // T receives the transpose of A, and A is then rebuilt from T, so the caller's A is rewritten.
    // T is kept to supply the other triangle when the values are loaded.
    T = lmat_make(n, n, A->maxnnz > nnzA ? A->maxnnz : (nnzA > 0 ? nnzA : 1));
    if (!T) {
      rc = ZQERR_OUT_OF_MEMORY;
      break;
    }
    if (!lmat_transpose(A, T) || !lmat_transpose(T, A)) {
      rc = ZQERR_INTERNAL_ERROR;
      break;
    }
    if ((rc = SparseFactor_Resize(f, 0, n, 2 * nnzA > 0 ? 2 * nnzA : 1))) break;
    f->n = n;
    // Full symmetric pattern from the lower triangle of A.
    std::vector<int> reserved(n, 0), fill(n, 0);
    int pos = 0;
    // Each column first leaves room for its mirrored upper entries, whose number is final by then
    // because only earlier columns add to it. For lower columns {0,2}, {1,2}, {2} the starts are
    // 0, 2, 4, 7; slots 4 and 5 are filled with 0 and 1 by the second pass.
    for (int i = 0; i < n; ++i) {
      f->colbeg[i] = pos;
      pos += reserved[i];
      fill[i] = f->colbeg[i];
      for (int q = A->starts[i]; q < A->starts[i + 1]; ++q) {
        const int r = A->indices[q];
        if (r < i) continue;
        f->rowind[pos++] = r;
        if (r > i) reserved[r]++;
      }
    }
    f->colbeg[n] = pos;
    for (int g = 0; g < n; ++g)
      for (int q = A->starts[g]; q < A->starts[g + 1]; ++q) {
        const int r = A->indices[q];
        if (r > g) f->rowind[fill[r]++] = g;
      }
    f->nnz = pos;
    if ((rc = ZQI_MinimumDegreeHeuristic(f))) break;
    if ((rc = ZQ_CALLOC(DoubleCalloc, &w, n))) break;
    for (int i = 0; i < n; ++i) {
      const int c = f->perm[i];
      // Column c of A and of its transpose together give the full symmetric column. Values are
      // assigned, not added, so the diagonal, present in both, is not doubled.
      for (int q = A->starts[c]; q < A->starts[c + 1]; ++q) {
        const int p = f->iperm[A->indices[q]];
        if (p >= i) w[p] = A->values[q];
      }
      for (int q = T->starts[c]; q < T->starts[c + 1]; ++q) {
        const int p = f->iperm[T->indices[q]];
        if (p >= i) w[p] = T->values[q];
      }
      // Fill positions pick up the zero left in w. Resetting each entry after reading it readies w
      // for the next column.
      for (int q = f->colbeg[i]; q < f->colbeg[i + 1]; ++q) {
        f->val[q] = w[f->rowind[q]];
        w[f->rowind[q]] = 0.0;
      }
    }
    int negative = 0, ntiny = 0;
    // The status is meaningful only if the return code is 0: on an earlier failure it still has
    // its initial positive definite value.
    if ((rc = SparseFactor_CholeskyFactor(f, &negative, &ntiny, 1e-12))) break;
    *status = negative ? LINALG_INDEFINITE : (ntiny > 0 ? LINALG_POSSEMIDEF : LINALG_POSDEF);
  } while (false);
  if (log)
    ZQlogmod(model, 1, "\nLDL' factorization %s (%d).", rc == 0 ? "SUCCEEDED" : "FAILED", rc);
  lmat_destroy(&T);
  std::free(w);
  return rc;
}

// ---------------------------------------------------------------------------
// Normal equations

int ADATTimesDensearray(const SparseMatrix *A, const double *d, const double *x, double *y) {
  // Computes y = A diag(d) A' x by two sparse products, without forming the matrix. d has one
  // entry per column of A; x and y have one per row.
  double *t = nullptr;
  if (ZQ_CALLOC(DoubleMalloc, &t, A->ncol > 0 ? A->ncol : 1)) return ZQERR_OUT_OF_MEMORY;
  SparseMatrix_TransposeTimesDensearray(A, x, t);
  for (int j = 0; j < A->ncol; ++j) t[j] *= d[j];
  SparseMatrix_TimesDensearray(A, t, y);
  std::free(t);
  return 0;
}

int ZQI_IterativeRefinement(const SparseMatrix *A, const double *d, SparseFactor *f, double *b,
                            double *x, double tol) {
  const int m = A->nrow;
  std::vector<double> prod, r, c;
  try {
    prod.resize(m);
    r.resize(m);
    c.resize(m);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // tiny is indexed by pivot position, so the row number goes through iperm first.
  auto flagged = [&](int i) { return f->tiny[f->iperm[i]] != 0; };
  double beta = 0.0;
  for (int i = 0; i < m; ++i) {
    // Rows with a tiny pivot are dropped from the system: their entry in the caller's b is zeroed,
    // and their residual stays 0 throughout.
    if (flagged(i)) {
      b[i] = r[i] = 0.0;
    } else {
      r[i] = b[i];
      beta += b[i] * b[i];
    }
  }
  beta = std::sqrt(beta);
  const double e = 1.0 + beta;
  // A right-hand side that is already small against tol returns with x untouched.
  if (!(tol < beta / e)) return 0;
  // The number of passes is limited to the root of m, so 10 rows allow 3.
  const int steps = static_cast<int>(std::floor(std::sqrt(static_cast<double>(m))));
  double g = 1.0;
  for (int s = 0; s < steps; ++s) {
    if (int rc = SolveLinearSystem(f, c.data(), r.data())) return rc;
    // Corrections are added to x, and the first is the solve for b itself, so x should start at
    // zero.
    for (int i = 0; i < m; ++i) x[i] += c[i];
    if (int rc = ADATTimesDensearray(A, d, x, prod.data())) return rc;
    double rho = 0.0;
    for (int i = 0; i < m; ++i)
      if (!flagged(i)) {
        r[i] = b[i] - prod[i];
        rho += r[i] * r[i];
      }
    rho = std::sqrt(rho) / e;
    // A pass that increases the relative residual is undone, leaving x at the previous iterate.
    // The return value is 0 whether or not tol was reached.
    if (rho > g) {
      for (int i = 0; i < m; ++i) x[i] -= c[i];
      break;
    }
    std::printf("   IR: Residual = %e\n", rho);
    g = rho;
    if (rho <= tol) break;
  }
  return 0;
}

int PreconditionedConjugateGradient(const SparseMatrix *A, const double *d, SparseFactor *f,
                                    double *b, double *x, double tol) {
  // Runs the refinement above with the same arguments, so b and x are changed in the same way;
  // there is no separate conjugate gradient loop.
  return ZQI_IterativeRefinement(A, d, f, b, x, tol);
}
