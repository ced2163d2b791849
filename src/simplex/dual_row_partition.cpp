// The dual's row-wise copy of the matrix over all n+m variables. Each row
// keeps the entries of nonbasic variables that are not fixed in front (`rnnb`
// of them), so a pivot row rho^T A touches only entries that can be
// candidates of the ratio test: a fixed nonbasic variable never enters, and
// its reduced cost is recomputed with the others at each refactorisation.
// Cross positions (`rent`, `rpos`) link each row entry with its entry in the
// column-wise copy; a basis change swaps the entries of the entering and the
// leaving variable across the split point of their rows.
#include <algorithm>

#include "model/model.h"
#include "simplex/dual.h"

namespace {

inline void swap_pos(dual_work &w, int a, int b) {
  if (a == b) return;
  std::swap(w.rcol[a], w.rcol[b]);
  std::swap(w.rval[a], w.rval[b]);
  std::swap(w.rent[a], w.rent[b]);
  w.rpos[w.rent[a]] = a;
  w.rpos[w.rent[b]] = b;
}

// Nonbasic and not fixed: the variables a pivot row needs.
inline bool in_front(const pglp *p, int j) {
  const int s = p->cbas[j];
  return s < 0 && s != -4;
}

}  // namespace

int dual_build_rows(dual_work &w) {
  pglp *p = w.p;
  const int m = w.m, N = w.N;
  const int nz = p->colbeg[N];
  // The work record's row copy holds the same entries in the same order
  // (rows in column order, built from the same columns and never changed
  // after): the run starts from it instead of transposing the columns again.
  const bool have_rows = static_cast<int>(p->rowbeg.size()) == m + 1 && p->rowbeg[m] == nz &&
                         static_cast<int>(p->rowcol.size()) == nz &&
                         static_cast<int>(p->rowval.size()) == nz;
  if (have_rows) {
    w.rbeg.assign(p->rowbeg.begin(), p->rowbeg.end());
    w.rcol.assign(p->rowcol.begin(), p->rowcol.end());
    w.rval.assign(p->rowval.begin(), p->rowval.end());
  } else {
    w.rbeg.assign(m + 1, 0);
    for (int k = 0; k < nz; ++k) w.rbeg[p->colind[k] + 1]++;
    for (int i = 0; i < m; ++i) w.rbeg[i + 1] += w.rbeg[i];
    w.rcol.assign(nz, 0);
    w.rval.assign(nz, 0.0);
  }
  w.rnnb.assign(m, 0);
  w.rent.assign(nz, 0);
  w.rpos.assign(nz, 0);
  std::vector<int> fill(w.rbeg.begin(), w.rbeg.end() - 1);
  const int *colind = p->colind.data();
  int *rent = w.rent.data(), *rpos = w.rpos.data();
  if (have_rows) {
    for (int j = 0; j < N; ++j)
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
        const int pos = fill[colind[k]]++;
        rent[pos] = k;
        rpos[k] = pos;
      }
  } else {
    for (int j = 0; j < N; ++j)
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) {
        const int pos = fill[colind[k]]++;
        w.rcol[pos] = j;
        w.rval[pos] = p->colval[k];
        rent[pos] = k;
        rpos[k] = pos;
      }
  }
  reset_nnb(w);
  return 0;
}

void reset_nnb(dual_work &w) {
  const pglp *p = w.p;
  const int *rcol = w.rcol.data();
  for (int i = 0; i < w.m; ++i) {
    int lo = w.rbeg[i], hi = w.rbeg[i + 1] - 1;
    // Nonbasic entries to the front, basic and fixed ones to the back: each
    // misplaced front entry trades places with the last entry behind it that
    // belongs in front, so a row the basis changes kept in step is only
    // read. The front gets the order that swapping every misplaced entry to
    // the back in turn would give; the order behind the split point is
    // never read.
    for (;;) {
      while (lo <= hi && in_front(p, rcol[lo])) ++lo;
      while (lo < hi && !in_front(p, rcol[hi])) --hi;
      if (lo >= hi) break;
      swap_pos(w, lo, hi);
      ++lo;
      --hi;
    }
    w.rnnb[i] = lo - w.rbeg[i];
  }
}

int row_update(dual_work &w, int enter, int leave) {
  const pglp *p = w.p;
  // The entering variable's entries move behind the split point (a fixed
  // variable was never in front).
  if (p->cbasin != -4)
    for (int k = p->colbeg[enter]; k < p->colbeg[enter + 1]; ++k) {
      int i = p->colind[k];
      int pos = w.rpos[k];
      int last = w.rbeg[i] + w.rnnb[i] - 1;
      if (pos > last || pos < w.rbeg[i]) return 1;
      swap_pos(w, pos, last);
      w.rnnb[i] -= 1;
    }
  // The leaving variable's entries move in front of it, unless it leaves as
  // a fixed variable.
  if (leave >= 0 && p->cbas[leave] != -4)
    for (int k = p->colbeg[leave]; k < p->colbeg[leave + 1]; ++k) {
      int i = p->colind[k];
      int pos = w.rpos[k];
      int first = w.rbeg[i] + w.rnnb[i];
      if (pos < first || pos >= w.rbeg[i + 1]) return 1;
      swap_pos(w, pos, first);
      w.rnnb[i] += 1;
    }
  return 0;
}

int check_row(const dual_work &w) {
  const pglp *p = w.p;
  int bad = 0;
  for (int i = 0; i < w.m && !bad; ++i)
    for (int pos = w.rbeg[i]; pos < w.rbeg[i + 1]; ++pos) {
      int k = w.rent[pos];
      bool nb = pos < w.rbeg[i] + w.rnnb[i];
      if (w.rpos[k] != pos || p->colind[k] != i || in_front(p, w.rcol[pos]) != nb) {
        bad = 1;
        break;
      }
    }
  if (bad && p->mdl)
    ZQlogmod(p->mdl, 1, "\nInternal error: row-wise copy out of step with the basis");
  return bad;
}
