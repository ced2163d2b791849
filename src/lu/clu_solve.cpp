// Native engine solves: FTRAN and BTRAN with the L and U factors and the
// product-form update file, with dense and sparse paths chosen by the density
// of the input. The engine's work arrays are zero between solves; nothing
// here allocates.
#include <cmath>
#include <cstring>

#include "lu/clu.h"
#include "lu/lu_common.h"

namespace {

using lu_heap::pop_max;
using lu_heap::pop_min;
using lu_heap::push_max;
using lu_heap::push_min;

// Update file on a dense vector, oldest first.
void etas_forward_dense(const clu *c, double *y) {
  const clu_store &s = c->lusp;
  for (int k = 0; k < c->nupd; ++k) {
    const clu_eta &e = c->eta[k];
    double xp = y[e.p];
    if (std::fabs(xp) <= c->droptol) {
      y[e.p] = 0;
      continue;
    }
    // The other entries use the old xp: with xp = 4, a first value of 0.5 and a next one of 0.25,
    // y[e.p] becomes 2 and the other row gains 1.
    y[e.p] = xp * s.val[e.beg];
    for (int q = e.beg + 1; q < e.beg + e.len; ++q) y[s.ind[q]] += s.val[q] * xp;
  }
}

// Update file on a packed sparse vector (result), through the scatter array.
void etas_forward_sparse(clu *c, svec *r) {
  const clu_store &s = c->lusp;
  double *w = c->dwork;
  int *mk = c->mark, *lst = c->list;
  int n = 0;
  for (int k = 0; k < r->nnz; ++k) {
    int i = r->ind[k];
    w[i] = r->val[k];
    mk[i] = 1;
    lst[n++] = i;
  }
  for (int k = 0; k < c->nupd; ++k) {
    const clu_eta &e = c->eta[k];
    double xp = w[e.p];
    // A position not on the list holds zero in w, so this skip also means e.p is already marked
    // whenever it is written.
    if (xp == 0.0) continue;
    w[e.p] = xp * s.val[e.beg];
    for (int q = e.beg + 1; q < e.beg + e.len; ++q) {
      int i = s.ind[q];
      if (!mk[i]) {
        mk[i] = 1;
        lst[n++] = i;
      }
      w[i] += s.val[q] * xp;
    }
  }
  int o = 0;
  // Clears w and mk for dropped entries too, which keeps the work arrays zero for the next solve.
  for (int k = 0; k < n; ++k) {
    int i = lst[k];
    if (std::fabs(w[i]) >= c->droptol) {
      r->ind[o] = i;
      r->val[o] = w[i];
      ++o;
    }
    w[i] = 0;
    mk[i] = 0;
  }
  r->nnz = o;
}

// Works in place; a negative nnz means val is dense. With m = 1000 and spthr = 20, up to 50
// entries take the sparse path, and more are expanded to a dense vector.
void apply_etas_forward(clu *c, svec *r) {
  if (c->nupd == 0 || r->nnz == 0) return;
  if (r->nnz < 0) {
    etas_forward_dense(c, r->val);
  } else if (c->m >= static_cast<long long>(c->spthr) * r->nnz) {
    etas_forward_sparse(c, r);
  } else {
    // Goes through dwork because the packed values and the dense result share r->val.
    double *w = c->dwork;
    for (int k = 0; k < r->nnz; ++k) w[r->ind[k]] = r->val[k];
    std::memcpy(r->val, w, sizeof(double) * c->m);
    std::memset(w, 0, sizeof(double) * c->m);
    r->nnz = -1;
    etas_forward_dense(c, r->val);
  }
}

// Copies a vector into another of the same form.
void copy_vec(const svec *a, svec *b, int m) {
  b->nnz = a->nnz;
  if (a->nnz < 0) {
    std::memcpy(b->val, a->val, sizeof(double) * m);
  } else {
    std::memcpy(b->ind, a->ind, sizeof(int) * a->nnz);
    std::memcpy(b->val, a->val, sizeof(double) * a->nnz);
  }
}

}  // namespace

// Solves with L in pivot order, then with U in reverse, then applies the update file. rhs is
// indexed by row and only read, the result by basis position; its arrays need room for m entries.
void clu_do_ftran(clu *c, svec *rhs, svec *result) {
  int m = c->m;
  double tol = c->droptol;
  if (rhs->nnz == 0) {
    result->nnz = 0;
    return;
  }
  // Without factors the base matrix counts as the identity, so only the update file acts.
  if (c->nobasis) {
    copy_vec(rhs, result, m);
    apply_etas_forward(c, result);
    return;
  }
  const clu_store &s = c->lusp;
  if (rhs->nnz < 0) {
    double *x = c->dwork;
    std::memcpy(x, rhs->val, sizeof(double) * m);
    double *y = result->val;
    // An L column reaches only rows pivoted later, so x[r] is final when its step comes.
    for (int k = 0; k < m; ++k) {
      int r = c->prow[k];
      double v = x[r];
      if (std::fabs(v) <= tol) {
        x[r] = 0;
        continue;
      }
      const clu_rec &l = c->lcol[r];
      for (int q = l.beg + 1; q < l.beg + l.cnt; ++q) x[s.ind[q]] -= s.val[q] * v;
    }
    for (int k = m - 1; k >= 0; --k) {
      int r = c->prow[k], j = c->pcol[k];
      const clu_rec &u = c->ucol[j];
      double v = x[r] / s.val[u.beg];
      x[r] = 0;
      if (std::fabs(v) <= tol) v = 0;
      y[j] = v;
      if (v == 0.0) continue;
      for (int q = u.beg + 1; q < u.beg + u.cnt; ++q) x[s.ind[q]] -= s.val[q] * v;
    }
    result->nnz = -1;
  } else {
    double *x = c->dwork, *z = c->dwork2;
    int *mk = c->mark, *mk2 = c->mark2, *h = c->list2, *inter = c->list3;
    int hn = 0, ni = 0;
    for (int k = 0; k < rhs->nnz; ++k) {
      int i = rhs->ind[k];
      x[i] += rhs->val[k];
      // mk says that a row's step is in the heap, so a step is queued once however many updates
      // reach it.
      if (!mk[i]) {
        mk[i] = 1;
        push_min(h, hn, c->rstep[i]);
      }
    }
    // The heap yields steps in pivot order without scanning all m. Steps pushed here are later
    // than the one popped, so a popped step never returns.
    while (hn > 0) {
      int r = c->prow[pop_min(h, hn)];
      mk[r] = 0;
      double u = x[r];
      x[r] = 0;
      if (std::fabs(u) < tol) continue;
      inter[ni++] = r;
      z[r] = u;
      const clu_rec &l = c->lcol[r];
      for (int q = l.beg + 1; q < l.beg + l.cnt; ++q) {
        int i = s.ind[q];
        x[i] -= s.val[q] * u;
        if (!mk[i]) {
          mk[i] = 1;
          push_min(h, hn, c->rstep[i]);
        }
      }
    }
    // Nothing is left to clear here, since each popped row had its x and mk entries reset.
    if (ni == 0) {
      result->nnz = 0;
      return;
    }
    // The heap is empty again and is reused with the largest step first, since a U column reaches
    // only earlier steps.
    for (int k = 0; k < ni; ++k) {
      mk2[inter[k]] = 1;
      push_max(h, hn, c->rstep[inter[k]]);
    }
    int no = 0;
    while (hn > 0) {
      int k = pop_max(h, hn);
      int r = c->prow[k], j = c->pcol[k];
      mk2[r] = 0;
      const clu_rec &u = c->ucol[j];
      double v = z[r] / s.val[u.beg];
      z[r] = 0;
      if (std::fabs(v) < tol) continue;
      result->ind[no] = j;
      result->val[no] = v;
      ++no;
      for (int q = u.beg + 1; q < u.beg + u.cnt; ++q) {
        int i = s.ind[q];
        z[i] -= s.val[q] * v;
        if (!mk2[i]) {
          mk2[i] = 1;
          push_max(h, hn, c->rstep[i]);
        }
      }
    }
    result->nnz = no;
    if (no == 0) return;
  }
  apply_etas_forward(c, result);
}

// Transposed solve, so the order is turned round: update file, then U by rows, then L by rows. rhs
// is indexed by basis position and the result by row.
void clu_do_btran(clu *c, svec *rhs, svec *result) {
  int m = c->m;
  double tol = c->droptol;
  if (rhs->nnz == 0) {
    result->nnz = 0;
    return;
  }
  const clu_store &s = c->lusp;
  double *x = c->dwork;
  int *mk = c->mark, *lst = c->list3;
  int nl = 0;
  // Without updates a packed input stays sparse at any density. With updates, m = 1000 and spthr =
  // 20, more than 50 entries go dense.
  bool dense = rhs->nnz < 0 || (c->nupd > 0 && m < static_cast<long long>(c->spthr) * rhs->nnz);
  if (rhs->nnz < 0) {
    std::memcpy(x, rhs->val, sizeof(double) * m);
  } else {
    for (int k = 0; k < rhs->nnz; ++k) {
      int i = rhs->ind[k];
      x[i] += rhs->val[k];
      if (!dense && !mk[i]) {
        mk[i] = 1;
        lst[nl++] = i;
      }
    }
  }
  // Update file, newest first: the pivot row takes the dot product.
  for (int k = c->nupd - 1; k >= 0; --k) {
    const clu_eta &e = c->eta[k];
    double d = 0;
    for (int q = e.beg; q < e.beg + e.len; ++q) d += s.val[q] * x[s.ind[q]];
    if (std::fabs(d) <= tol) d = 0;
    // Only x[e.p] changes in a step, so at most one position joins the list; a listed one whose
    // value falls to zero stays and is dropped later.
    if (!dense && d != 0.0 && !mk[e.p]) {
      mk[e.p] = 1;
      lst[nl++] = e.p;
    }
    x[e.p] = d;
  }
  if (c->nobasis) {
    if (dense) {
      std::memcpy(result->val, x, sizeof(double) * m);
      std::memset(x, 0, sizeof(double) * m);
      result->nnz = -1;
    } else {
      int o = 0;
      for (int k = 0; k < nl; ++k) {
        int i = lst[k];
        if (std::fabs(x[i]) >= tol) {
          result->ind[o] = i;
          result->val[o++] = x[i];
        }
        x[i] = 0;
        mk[i] = 0;
      }
      result->nnz = o;
    }
    return;
  }
  if (dense) {
    double *y = result->val;
    // The loop below skips small values without writing y, so those rows rely on this zero.
    std::memset(y, 0, sizeof(double) * m);
    for (int k = 0; k < m; ++k) {
      int j = c->pcol[k];
      double v = x[j];
      x[j] = 0;
      if (std::fabs(v) <= tol) continue;
      int r = c->prow[k];
      const clu_rec &u = c->urow[r];
      v /= s.val[u.beg];
      y[r] = v;
      for (int q = u.beg + 1; q < u.beg + u.cnt; ++q) x[s.ind[q]] -= s.val[q] * v;
    }
    // Runs in place on y, as an L row reaches only rows of earlier steps.
    for (int k = m - 1; k >= 0; --k) {
      int r = c->prow[k];
      double v = y[r];
      if (std::fabs(v) <= tol) {
        y[r] = 0;
        continue;
      }
      const clu_rec &l = c->lrow[r];
      for (int q = l.beg + 1; q < l.beg + l.cnt; ++q) y[s.ind[q]] -= s.val[q] * v;
    }
    result->nnz = -1;
    return;
  }
  // Sparse: U^T by increasing steps, then L^T by decreasing steps.
  double *z = c->dwork2;
  int *mk2 = c->mark2, *h = c->list2, *rows = c->list;
  int hn = 0, nr = 0;
  // The marks set while loading still stand and now mean that the step is in the heap.
  for (int k = 0; k < nl; ++k) {
    push_min(h, hn, c->cstep[lst[k]]);
  }
  while (hn > 0) {
    int k = pop_min(h, hn);
    int j = c->pcol[k];
    mk[j] = 0;
    double v = x[j];
    x[j] = 0;
    if (std::fabs(v) < tol) continue;
    int r = c->prow[k];
    const clu_rec &u = c->urow[r];
    v /= s.val[u.beg];
    z[r] = v;
    rows[nr++] = r;
    for (int q = u.beg + 1; q < u.beg + u.cnt; ++q) {
      int cc = s.ind[q];
      x[cc] -= s.val[q] * v;
      if (!mk[cc]) {
        mk[cc] = 1;
        push_min(h, hn, c->cstep[cc]);
      }
    }
  }
  for (int k = 0; k < nr; ++k) {
    mk2[rows[k]] = 1;
    push_max(h, hn, c->rstep[rows[k]]);
  }
  int no = 0;
  while (hn > 0) {
    int r = c->prow[pop_max(h, hn)];
    mk2[r] = 0;
    double v = z[r];
    // Cleared before the tolerance test, so a dropped value leaves no trace in dwork2.
    z[r] = 0;
    if (std::fabs(v) < tol) continue;
    result->ind[no] = r;
    result->val[no++] = v;
    const clu_rec &l = c->lrow[r];
    for (int q = l.beg + 1; q < l.beg + l.cnt; ++q) {
      int p = s.ind[q];
      z[p] -= s.val[q] * v;
      if (!mk2[p]) {
        mk2[p] = 1;
        push_max(h, hn, c->rstep[p]);
      }
    }
  }
  result->nnz = no;
}
