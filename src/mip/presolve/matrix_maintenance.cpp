// Keeping the two presolve matrices usable: compaction, room for new
// nonzeros in one slot, batched room requests and row renumbering.
#include <cstring>

#include "mip/presolve/presolve_kernel.h"

namespace {

inline bool row_present(const lpdata *lp, int i) { return !(lp->rowflags[i] & ROWF_REMOVED); }

int spare_room(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

void clear_places(lmat *a, int from, int count) {
  for (int p = from; p < from + count; ++p) {
    a->indices[p] = 0;
    a->values[p] = 0.0;
  }
}

// Moves the kept entries of positions [b, e) to the front in order and
// clears the rest. Returns -1 when the kept indices were out of order.
template <typename Keep>
int pack_slot(lmat *a, int b, int e, Keep keep) {
  int w = b, last = -1, sorted = 0;
  for (int p = b; p < e; ++p) {
    const int idx = a->indices[p];
    const double v = a->values[p];
    if (v == 0.0 || !keep(idx)) continue;
    if (idx < last) sorted = -1;
    last = idx;
    a->indices[w] = idx;
    a->values[w] = v;
    ++w;
  }
  clear_places(a, w, e - w);
  return sorted;
}

// Shifts the slots after vector v up by k places and clears the k places
// opened at the end of v's slot. The caller has checked the spare room.
void shift_later_slots(lmat *a, int v, int k) {
  const int from = a->starts[v + 1], to = a->starts[a->nvec];
  std::memmove(a->indices + from + k, a->indices + from, sizeof(int) * (to - from));
  std::memmove(a->values + from + k, a->values + from, sizeof(double) * (to - from));
  for (int t = v + 1; t <= a->nvec; ++t) a->starts[t] += k;
  clear_places(a, from, k);
}

bool rebuild_transpose(const lmat *src, lmat *dst, int nvec) {
  const int nnz = src->starts[src->nvec];
  if (dst->maxnnz < nnz && !lmat_resize_nnz(dst, nnz)) return false;
  if (dst->maxnvec < nvec && !lmat_resize_maxnvec(dst, nvec)) return false;
  dst->nvec = nvec;
  return lmat_transpose(src, dst) == 1;
}

// Compacts the column copy (zeros and entries of removed rows and columns
// go, the column counts follow). False only when the requested rebuild of
// the row copy failed.
bool compact_cols(lpdata *lp, int *colcnt, bool transpose) {
  lmat *a = lp->acol;
  int w = 0, b = a->starts[0];
  for (int j = 0; j < a->nvec; ++j) {
    const int e = a->starts[j + 1];
    a->starts[j] = w;
    if (colcnt[j] >= 0) {
      int kept = 0;
      for (int p = b; p < e; ++p) {
        const int i = a->indices[p];
        if (a->values[p] == 0.0 || !row_present(lp, i)) continue;
        a->indices[w] = i;
        a->values[w] = a->values[p];
        ++w;
        ++kept;
      }
      colcnt[j] = kept;
    }
    b = e;
  }
  a->starts[a->nvec] = w;
  return !transpose || rebuild_transpose(a, lp->arow, lp->m);
}

// Whether every column of a lists its rows in non-decreasing order.
bool rows_rising(const lmat *a) {
  for (int j = 0; j < a->nvec; ++j)
    for (int p = a->starts[j] + 1; p < a->starts[j + 1]; ++p)
      if (a->indices[p] < a->indices[p - 1]) return false;
  return true;
}

}  // namespace

void remove_zeros_a(lpdata *lp, int *colcnt, int transpose, const char * /*tag*/) {
  compact_cols(lp, colcnt, transpose != 0);
}

void remove_zeros_arow(lpdata *lp, int *colcnt, int transpose, const char * /*tag*/) {
  lmat *a = lp->arow;
  int w = 0, b = a->starts[0];
  for (int i = 0; i < a->nvec; ++i) {
    const int e = a->starts[i + 1];
    a->starts[i] = w;
    if (row_present(lp, i)) {
      for (int p = b; p < e; ++p) {
        const int k = a->indices[p];
        if (a->values[p] == 0.0 || colcnt[k] < 0) continue;
        a->indices[w] = k;
        a->values[w] = a->values[p];
        ++w;
      }
    }
    b = e;
  }
  a->starts[a->nvec] = w;
  if (transpose) rebuild_transpose(a, lp->acol, lp->n);
}

// The row copy is the transpose of the compacted column copy, so it holds
// nothing its compaction would drop, and the column copy rebuilt from it
// comes out as it is whenever its columns list their rows in order (the
// transpose is stable): the second step is then left out.
void remove_zeros_both(lpdata *lp, int *colcnt, const char *tag) {
  if (compact_cols(lp, colcnt, true) && lp->acol->nvec == lp->n && rows_rising(lp->acol)) return;
  remove_zeros_arow(lp, colcnt, 1, tag);
}

int remove_zeros_a_no_compress(lpdata *lp, int *colcnt, const char * /*tag*/) {
  lmat *a = lp->acol;
  int result = 0;
  for (int j = 0; j < a->nvec; ++j) {
    if (colcnt[j] < 0) continue;
    if (pack_slot(a, a->starts[j], a->starts[j + 1], [&](int i) { return row_present(lp, i); }) < 0)
      result = -1;
  }
  return result;
}

int remove_zeros_arow_no_compress(lpdata *lp, int *colcnt, const char * /*tag*/) {
  lmat *a = lp->arow;
  int result = 0;
  for (int i = 0; i < a->nvec; ++i) {
    if (!row_present(lp, i)) continue;
    if (pack_slot(a, a->starts[i], a->starts[i + 1], [&](int k) { return colcnt[k] >= 0; }) < 0)
      result = -1;
  }
  return result;
}

int make_room_col2(lpdata *lp, int *colcnt, int j, int n, int c) {
  lmat *a = lp->acol;
  const int ncol = a->nvec;
  int f = 0;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] == 0.0 || !row_present(lp, a->indices[p])) ++f;
  const int l = f < n ? f : n;
  const int m = n - l;
  const int spare = spare_room(a);
  if (spare < m) return 0;
  if (m > 0) {
    if (j > 0 && colcnt[j - 1] < 0 && a->starts[j] - a->starts[j - 1] >= m) {
      a->starts[j] -= m;
      clear_places(a, a->starts[j], m);
    } else if (j + 1 < ncol && colcnt[j + 1] < 0 && a->starts[j + 2] - a->starts[j + 1] >= m) {
      clear_places(a, a->starts[j + 1], m);
      a->starts[j + 1] += m;
    } else if (j == ncol - 1) {
      clear_places(a, a->starts[ncol], m);
      a->starts[ncol] += m;
    } else {
      const int cc = c > n ? c : n;
      shift_later_slots(a, j, cc < spare ? cc - l : m);
    }
  }
  pack_slot(a, a->starts[j], a->starts[j + 1], [&](int i) { return row_present(lp, i); });
  return 1;
}

int make_room_col(lpdata *lp, int *colcnt, int j, int k) {
  lmat *a = lp->acol;
  if (spare_room(a) < k) remove_zeros_a(lp, colcnt, 0, "make_room_col");
  if (spare_room(a) < k) return 0;
  shift_later_slots(a, j, k);
  return 1;
}

int make_room_row(lpdata *lp, int *colcnt, int i, int k) {
  lmat *a = lp->arow;
  auto trailing_zeros = [&]() {
    int run = 0;
    for (int p = a->starts[i + 1] - 1; p >= a->starts[i] && a->values[p] == 0.0; --p) ++run;
    return run;
  };
  if (trailing_zeros() >= k) return 1;
  int z = 0, d = 0;
  for (int p = a->starts[i]; p < a->starts[i + 1]; ++p) {
    if (a->values[p] == 0.0)
      ++z;
    else if (colcnt[a->indices[p]] < 0)
      ++d;
  }
  const int l = z + d < k ? z + d : k;
  const int m = k - l;
  if (spare_room(a) < m) return 0;
  if (m > 0) {
    const int nrow = a->nvec;
    if (i > 0 && !row_present(lp, i - 1) && a->starts[i] - a->starts[i - 1] >= m) {
      a->starts[i] -= m;
      clear_places(a, a->starts[i], m);
    } else if (i + 1 < nrow && !row_present(lp, i + 1) &&
               a->starts[i + 2] - a->starts[i + 1] >= m) {
      clear_places(a, a->starts[i + 1], m);
      a->starts[i + 1] += m;
    } else if (i == nrow - 1) {
      clear_places(a, a->starts[nrow], m);
      a->starts[nrow] += m;
    } else {
      shift_later_slots(a, i, m);
    }
  }
  if (trailing_zeros() >= k) return 1;
  pack_slot(a, a->starts[i], a->starts[i + 1], [&](int col) { return colcnt[col] >= 0; });
  return 1;
}

int mip_insert_extra_nnz_a_matrixs(predata *pd) {
  lpdata *lp = pd->lp;
  lmat *acol = lp->acol, *arow = lp->arow;
  int result = 0;
  long long c = 0;
  for (int j = 0; j < acol->nvec; ++j) {
    if (pd->colcnt[j] < 1) pd->colroom[j] = 0;
    if (pd->colroom[j] > 0) c += pd->colroom[j];
  }
  bool cols_ok = true;
  if (c > 0) {
    if (spare_room(acol) < c + 1000 &&
        !lmat_resize_nnz(acol, static_cast<int>(acol->maxnnz + c + 1000)))
      cols_ok = false;
    if (cols_ok && !lmat_insert_emptyspaces_a(acol, pd->colroom)) cols_ok = false;
  }
  long long r = 0;
  for (int i = 0; i < arow->nvec; ++i) {
    if (!row_present(lp, i)) pd->rowroom[i] = 0;
    if (pd->rowroom[i] > 0) r += pd->rowroom[i];
  }
  result = (c + r > 0 && cols_ok) ? 1 : 0;
  if (r > 0) {
    bool rows_ok = true;
    if (spare_room(arow) < r + 1000 &&
        !lmat_resize_nnz(arow, static_cast<int>(arow->maxnnz + r + 1000)))
      rows_ok = false;
    if (rows_ok && !lmat_insert_emptyspaces_a(arow, pd->rowroom)) rows_ok = false;
    if (!rows_ok) {
      if (c > 0 && cols_ok) {
        remove_zeros_a(lp, pd->colcnt, 1, "insert_extra_nnz");
        rebuild_transpose(arow, acol, lp->n);
      }
      result = 0;
    }
  }
  pd->nroomreq = 0;
  std::memset(pd->colroom, 0, sizeof(int) * acol->nvec);
  std::memset(pd->rowroom, 0, sizeof(int) * arow->nvec);
  return result;
}

void mip_clean_extra_nnz(predata *pd) {
  lpdata *lp = pd->lp;
  remove_zeros_a(lp, pd->colcnt, 1, "clean_extra_nnz");
  rebuild_transpose(lp->arow, lp->acol, lp->n);
  pd->nroomreq = 0;
  std::memset(pd->colroom, 0, sizeof(int) * lp->acol->nvec);
  std::memset(pd->rowroom, 0, sizeof(int) * lp->arow->nvec);
}

void mip_renumber_rows_to_begin(predata *pd, int *work, int compact) {
  lpdata *lp = pd->lp;
  if (lp->obj_nlin || lp->rowlock) return;
  lmat *arow = lp->arow;
  const int m = lp->m;
  bool stale = compact != 0;
  for (int i = 0; i < m && !stale; ++i)
    if (!row_present(lp, i) && arow->starts[i + 1] > arow->starts[i]) stale = true;
  if (stale) remove_zeros_arow(lp, pd->colcnt, 0, "renumber_rows");

  int *nlrowcnt = pd->prestate.stack.nlrowcnt;
  const int old_end = arow->starts[m];
  int p = 0;
  for (int i = 0; i < m; ++i) work[i] = -1;
  for (int i = 0; i < m; ++i) {
    if (!row_present(lp, i)) continue;
    work[i] = p;
    if (p < i) {
      // Every per-row array moves with the row, the stack's nonlinear
      // counts and the pending room requests included.
      lp->rowflags[p] = lp->rowflags[i];
      lp->row_nnz[p] = lp->row_nnz[i];
      lp->row_nmax[p] = lp->row_nmax[i];
      lp->row_nmin[p] = lp->row_nmin[i];
      lp->row_maxres[p] = lp->row_maxres[i];
      lp->row_minres[p] = lp->row_minres[i];
      lp->row_amax[p] = lp->row_amax[i];
      if (lp->rowwork) lp->rowwork[p] = lp->rowwork[i];  // branch-and-bound mode only
      if (lp->row_nupd) lp->row_nupd[p] = lp->row_nupd[i];
      pd->rhs[p] = pd->rhs[i];
      lp->rowtype[p] = lp->rowtype[i];
      lp->rowclass[p] = lp->rowclass[i];
      if (lp->rowmark) lp->rowmark[p] = lp->rowmark[i];
      if (nlrowcnt) nlrowcnt[p] = nlrowcnt[i];
      if (pd->rowroom) pd->rowroom[p] = pd->rowroom[i];
      arow->starts[p] = arow->starts[i];
    }
    ++p;
  }
  if (p < m) {
    arow->starts[p] = old_end;
    lp->m = p;
    arow->nvec = p;
  }

  if (SClist *sc = pd->sclist) {
    int keep = 0;
    for (int t = 0; t < sc->count; ++t) {
      SClink e = sc->entries[t];
      const bool alive = pd->colcnt[e.ycol] >= 0 && pd->colcnt[e.xcol] >= 0 && e.lrow >= 0 &&
                         e.urow >= 0 && work[e.lrow] >= 0 && work[e.urow] >= 0;
      if (sc->colpos) sc->colpos[e.ycol] = sc->colpos[e.xcol] = 0;
      if (!alive) continue;
      e.lrow = work[e.lrow];
      e.urow = work[e.urow];
      sc->entries[keep] = e;
      ++keep;
    }
    sc->count = keep;
    if (sc->colpos)
      for (int t = 0; t < keep; ++t)
        sc->colpos[sc->entries[t].ycol] = sc->colpos[sc->entries[t].xcol] = t + 1;
  }

  if (pd->gubrow && pd->ip) {
    for (int t = 0; t < pd->ip->nint; ++t) {
      int &r1 = pd->gubrow[2 * t], &r2 = pd->gubrow[2 * t + 1];
      if (r1 == 0 || r2 == 0 || work[r1 - 1] < 0 || work[r2 - 1] < 0) {
        r1 = r2 = 0;
      } else {
        r1 = work[r1 - 1] + 1;
        r2 = work[r2 - 1] + 1;
      }
    }
  }

  lmat *acol = lp->acol;
  for (int j = 0; j < acol->nvec; ++j) {
    if (pd->colcnt[j] < 0) continue;
    for (int q = acol->starts[j]; q < acol->starts[j + 1]; ++q) {
      if (acol->values[q] == 0.0) continue;
      const int i = acol->indices[q];
      if (work[i] >= 0) {
        acol->indices[q] = work[i];
      } else {
        acol->indices[q] = 0;
        acol->values[q] = 0.0;
      }
    }
  }
  for (int i = 0; i < m; ++i) work[i] = 0;
}
