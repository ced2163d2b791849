// slu updates after a basis change at one position: Forrest-Tomlin (U column
// replaced by the spike, old row eliminated by a row eta) or product-form eta
// columns.
#include <cmath>
#include <cstring>

#include "lu/slu.h"
#include "lu/lu_common.h"

namespace {

using lu_heap::pop_min;
using lu_heap::push_min;

// Removes entry `what` from vector r of file f (searching from the end; the
// last entry moves into its place).
inline bool drop_entry(slu_file &f, int r, int what) {
  const int b = f.beg[r], l = f.len[r];
  const int k = lu_vec::find_last_in(f.idx, b, b + l, what);
  if (k < 0) return false;
  f.idx[k] = f.idx[b + l - 1];
  if (f.val) f.val[k] = f.val[b + l - 1];
  f.len[r] = l - 1;
  return true;
}

// Appends (what, v) to vector r of file f. A full vector gets a quarter more
// room than it needs, so that a row hit by spike after spike moves now and
// then rather than at every update.
inline int append_entry(slu_inv *inv, slu_file &f, int r, int what, double v, int grow) {
  if (f.len[r] >= f.room[r]) {
    int want = f.len[r] + 1 + f.len[r] / 4 + 2;
    if (slu_file_room(inv, &f, r, want, true, grow) != 0) return SLU_NOMEM;
  }
  int p = f.beg[r] + f.len[r]++;
  f.idx[p] = what;
  f.val[p] = v;
  return 0;
}

void clear_spike(slu_inv *inv, svec *sp) {
  if (sp->nnz < 0) {
    std::memset(sp->val, 0, sizeof(double) * inv->n);
  } else {
    for (int k = 0; k < sp->nnz; ++k) sp->val[sp->ind[k]] = 0;
  }
}

void umax_of(slu_inv *inv, double v) {
  double a = std::fabs(v);
  if (a > inv->umax) inv->umax = a;
}

// The first of the steps from s to c whose column has an entry in w (c when
// none has). Most steps of the dense elimination find a zero: out of line,
// the scan keeps its few values in registers, which the elimination's own
// loop has no room for. Four steps are tested at once by the or of their
// bits (zero of either sign in all four), the one found then step by step.
__attribute__((noinline)) std::ptrdiff_t next_step(const int *pcol, const double *w,
                                                   std::ptrdiff_t s, std::ptrdiff_t c) {
  for (; s + 4 <= c; s += 4) {
    unsigned long long b0, b1, b2, b3;
    std::memcpy(&b0, w + pcol[s], sizeof b0);
    std::memcpy(&b1, w + pcol[s + 1], sizeof b1);
    std::memcpy(&b2, w + pcol[s + 2], sizeof b2);
    std::memcpy(&b3, w + pcol[s + 3], sizeof b3);
    if (((b0 | b1 | b2 | b3) & 0x7fffffffffffffffULL) != 0) break;
  }
  while (s < c && lu_vec::zero_bits(w + pcol[s])) ++s;
  return s;
}

// Eliminates the old U row r (now at step c) by the rows of steps e..c-1;
// key_at_c is the key of the row at step c before the move. The dense
// elimination walks the steps, so it brings the pivot sequence up to date.
int elim_spike(slu_inv *inv, int q, int e, int c, int key_at_c) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  int r = inv->col_row[q];
  if (slu_move_pivot(inv, r, q, e, c, key_at_c) != 0) return inv->state;
  const int keyc = inv->row_key[r];
  inv->unonz -= R.len[r];
  bool sparse = (n - e) * inv->spvtol_update > R.len[r];
  if (!sparse) slu_sync_order(inv);
  double *w = inv->work;
  long long *h = inv->kheap;
  int hn = 0;
  bool bad = false;
  for (int k = 0; k < R.len[r]; ++k) {
    int t = R.idx[R.beg[r] + k];
    w[t] = R.val[R.beg[r] + k];
    if (sparse) push_min(h, hn, slu_pack_key(inv->col_key[t], t));
    if (!drop_entry(C, t, r)) bad = true;
  }
  auto clear_w = [&]() {
    if (sparse) {
      for (int k = 0; k < hn; ++k) w[slu_packed_idx(h[k])] = 0;
    } else {
      for (int s = e; s < n; ++s) w[inv->piv_col[s]] = 0;
    }
    w[q] = 0;
  };
  if (bad) {
    clear_w();
    inv->state = SLU_INTERNAL;
    return inv->state;
  }
  int ls = 0;
  if (slu_resize_ll(inv, c - e, r, &ls) != 0) {
    clear_w();
    return inv->state;
  }
  int cnt = 0;
  bool reached = false;
  if (sparse) {
    while (hn > 0) {
      const long long top = pop_min(h, hn);
      const int s = slu_packed_key(top);
      if (s >= keyc) {
        if (s == keyc) {
          reached = true;
        } else {
          push_min(h, hn, top);
        }
        break;
      }
      int cs = slu_packed_idx(top), rs = inv->col_row[cs];
      double hv = w[cs] * inv->dinv[rs];
      w[cs] = 0;
      if (cnt >= c - e) {
        bad = true;
        break;
      }
      inv->l_idx[ls + cnt] = rs;
      inv->l_val[ls + cnt] = hv;
      ++cnt;
      umax_of(inv, hv);
      for (int k = R.beg[rs], end = R.beg[rs] + R.len[rs]; k < end; ++k) {
        int t = R.idx[k];
        if (w[t] == 0.0) push_min(h, hn, slu_pack_key(inv->col_key[t], t));
        double nv = w[t] - R.val[k] * hv;
        w[t] = nv == 0.0 ? 1e-100 : nv;
      }
    }
  } else {
    // The arrays and the largest entry in locals: the stores into w and the
    // eta would otherwise make them be reloaded from the record at every
    // step, most of which only find a zero.
    const int *const pcol = inv->piv_col, *const prow = inv->piv_row;
    const double *const dinv = inv->dinv;
    const int *const ridx = R.idx, *const rbeg = R.beg, *const rlen = R.len;
    const double *const rval = R.val;
    int *const lidx = inv->l_idx + ls;
    double *const lval = inv->l_val + ls;
    double umax = inv->umax;
    for (std::ptrdiff_t s = next_step(pcol, w, e, c); s < c; s = next_step(pcol, w, s + 1, c)) {
      const int cs = pcol[s];
      const double hv0 = w[cs];
      const int rs = prow[s];
      const double hv = hv0 * dinv[rs];
      lidx[cnt] = rs;
      lval[cnt] = hv;
      ++cnt;
      w[cs] = 0;
      const double a = std::fabs(hv);
      if (a > umax) umax = a;
      lu_vec::scatter_sub(w, ridx, rval, rbeg[rs], rbeg[rs] + rlen[rs], hv);
    }
    inv->umax = umax;
  }
  inv->l_beg[inv->top] = ls + cnt;
  if (cnt == 0) inv->top -= 1;
  double d = w[q];
  w[q] = 0;
  if (bad || (sparse && (!reached || std::fabs(d) < inv->eps_diag)) ||
      (!sparse && std::fabs(d) <= inv->eps_diag)) {
    clear_w();
    inv->state = SLU_INTERNAL;
    return inv->state;
  }
  inv->dinv[r] = 1.0 / d;
  inv->dinv_fresh = 0;
  // Remaining entries form the new U row r.
  int count = 0;
  if (sparse) {
    count = hn;
  } else {
    for (int s = c + 1; s < n; ++s)
      if (w[inv->piv_col[s]] != 0.0) ++count;
  }
  R.len[r] = 0;
  if (R.room[r] < count && slu_file_room(inv, &R, r, count, true, inv->grow_row) != 0) {
    clear_w();
    return inv->state;
  }
  auto put = [&](int t) -> bool {
    double v = w[t];
    w[t] = 0;
    int p = R.beg[r] + R.len[r]++;
    R.idx[p] = t;
    R.val[p] = v;
    umax_of(inv, v);
    return append_entry(inv, C, t, r, v, inv->grow_col) == 0;
  };
  if (sparse) {
    for (int k = 0; k < hn; ++k) {
      if (!put(slu_packed_idx(h[k]))) {
        for (int j = k + 1; j < hn; ++j) w[slu_packed_idx(h[j])] = 0;
        return inv->state;
      }
    }
  } else {
    for (int s = c + 1; s < n; ++s) {
      int t = inv->piv_col[s];
      if (w[t] == 0.0) continue;
      if (!put(t)) {
        for (int j = s + 1; j < n; ++j) w[inv->piv_col[j]] = 0;
        return inv->state;
      }
    }
  }
  inv->unonz += count;
  return inv->state;
}

}  // namespace

int slu_ft_update(slu_inv *inv, int q, svec *spike) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  double *p = spike->val;
  inv->unonz -= C.len[q];
  {
    // Column q's entries leave their rows; the arrays in locals, as below.
    const int *const qidx = C.idx + C.beg[q];
    const int *const rbeg = R.beg;
    int *const rlen = R.len, *const ridx = R.idx;
    double *const rval = R.val;
    bool bad = false;
    for (int k = C.len[q] - 1; k >= 0; --k) {
      const int i = qidx[k];
      const int b = rbeg[i], l = rlen[i];
      const int e = lu_vec::find_last_in(ridx, b, b + l, q);
      if (e < 0) {
        bad = true;
        continue;
      }
      ridx[e] = ridx[b + l - 1];
      rval[e] = rval[b + l - 1];
      rlen[i] = l - 1;
    }
    if (bad) inv->state = SLU_INTERNAL;
  }
  if (inv->state != SLU_OK) {
    clear_spike(inv, spike);
    return inv->state;
  }
  int k = spike->nnz;
  if (k == 0) {
    inv->state = SLU_INTERNAL;
    return inv->state;
  }
  C.len[q] = 0;
  int need = k > 0 ? k : n;
  if (C.room[q] < need && slu_file_room(inv, &C, q, need, true, inv->grow_col) != 0) {
    clear_spike(inv, spike);
    return inv->state;
  }
  int kmax = -1;  // largest key among the spike's rows
  int stored = 0;
  if (k > 0) {
    // A listed spike: every entry is stored. Column q stays where it is
    // while the rows grow (only the row file may move), so its arrays are
    // taken once; umax is kept in a local and written back on every way out.
    int *const cidx = C.idx + C.beg[q];
    double *const cval = C.val + C.beg[q];
    const int *const ind = spike->ind;
    const int *const row_key = inv->row_key;
    double umax = inv->umax;
    // The row file's arrays too, taken again after a row moves (the file may
    // be reallocated): the call would otherwise make every one be reloaded
    // from the record at each entry.
    const int *rbeg = R.beg, *rroom = R.room;
    int *rlen = R.len, *ridx = R.idx;
    double *rval = R.val;
    for (int t = 0; t < k; ++t) {
      const int j = ind[t];
      const double v = p[j];
      p[j] = 0;
      const double a = std::fabs(v);
      if (a > umax) umax = a;
      cidx[t] = j;
      cval[t] = v;
      if (rlen[j] >= rroom[j]) {
        inv->umax = umax;
        C.len[q] = t + 1;
        int want = rlen[j] + 1 + rlen[j] / 4 + 2;
        if (slu_file_room(inv, &R, j, want, true, inv->grow_row) != 0) {
          for (int u = t + 1; u < k; ++u) p[ind[u]] = 0;
          return inv->state;
        }
        rbeg = R.beg, rroom = R.room, rlen = R.len, ridx = R.idx, rval = R.val;
      }
      const int pos = rbeg[j] + rlen[j]++;
      ridx[pos] = q;
      rval[pos] = v;
      if (row_key[j] > kmax) kmax = row_key[j];
    }
    inv->umax = umax;
    C.len[q] = k;
    stored = k;
  }
  // A dense spike: its nonzeros are stored.
  const int total = k > 0 ? 0 : n;
  for (int t = 0; t < total; ++t) {
    const int j = t;
    double v = p[j];
    p[j] = 0;
    if (v == 0.0) continue;
    umax_of(inv, v);
    int pc = C.beg[q] + C.len[q]++;
    C.idx[pc] = j;
    C.val[pc] = v;
    ++stored;
    if (append_entry(inv, R, j, q, v, inv->grow_row) != 0) {
      for (int u = t + 1; u < total; ++u) p[u] = 0;
      return inv->state;
    }
    if (inv->row_key[j] > kmax) kmax = inv->row_key[j];
  }
  inv->unonz += stored;
  const int keyq = inv->col_key[q];
  if (keyq < kmax)
    return elim_spike(inv, q, slu_key_position(inv, keyq), slu_key_position(inv, kmax), kmax);
  if (keyq == kmax) {
    int r = inv->col_row[q];
    int last = R.beg[r] + R.len[r] - 1;
    if (R.len[r] <= 0 || R.idx[last] != q) {
      inv->state = SLU_INTERNAL;
      return inv->state;
    }
    double d = R.val[last];
    R.len[r] -= 1;
    inv->dinv[r] = 1.0 / d;
    inv->dinv_fresh = 0;
    if (std::fabs(d) >= inv->eps_diag) {
      if (!drop_entry(C, q, r)) inv->state = SLU_INTERNAL;
      inv->unonz -= 1;
    } else {
      inv->state = SLU_INTERNAL;
    }
    return inv->state;
  }
  inv->state = SLU_INTERNAL;
  return inv->state;
}

int slu_eta_update_noc(slu_inv *inv, int q, svec *spike) {
  const double *p = spike->val;
  const int *s = spike->ind;
  int k = spike->nnz;
  double a = p[q];
  int qi = -1;
  for (int i = 0; i < k; ++i)
    if (s[i] == q) {
      qi = i;
      break;
    }
  if (qi < 0 || a == 0.0) {
    inv->state = SLU_INTERNAL;
    return inv->state;
  }
  int st;
  if (slu_resize_ll(inv, k, q, &st) != 0) return inv->state;
  double ra = 1.0 / a;
  int w = st;
  for (int i = k - 1; i > qi; --i) {
    inv->l_idx[w] = s[i];
    inv->l_val[w] = p[s[i]] * ra;
    umax_of(inv, inv->l_val[w]);
    ++w;
  }
  inv->l_idx[w] = q;
  inv->l_val[w] = 1.0 - ra;
  ++w;
  for (int i = qi - 1; i >= 0; --i) {
    inv->l_idx[w] = s[i];
    inv->l_val[w] = p[s[i]] * ra;
    umax_of(inv, inv->l_val[w]);
    ++w;
  }
  return 0;
}

int slu_eta_update_nom(slu_inv *inv, int q, svec *spike) {
  int n = inv->n;
  const double *p = spike->val;
  int k = spike->nnz;
  double h = 1.0 / inv->eta_pivot;
  if (inv->eta_dirflag) h = -h;
  double diag = inv->eta_dirflag ? 1.0 + h : 1.0 - h;
  if (k == 0) {
    inv->state = SLU_INTERNAL;
    return inv->state;
  }
  int st;
  if (k < 0) {
    if (slu_resize_ll(inv, n, q, &st) != 0) return inv->state;
    int w = st;
    for (int j = n - 1; j > q; --j) {
      double v = p[j] * h;
      if (std::fabs(v) > inv->eps_nonz) {
        inv->l_idx[w] = j;
        inv->l_val[w++] = v;
        umax_of(inv, v);
      }
    }
    inv->l_idx[w] = q;
    inv->l_val[w++] = diag;
    umax_of(inv, diag);
    for (int j = q - 1; j >= 0; --j) {
      double v = p[j] * h;
      if (std::fabs(v) > inv->eps_nonz) {
        inv->l_idx[w] = j;
        inv->l_val[w++] = v;
        umax_of(inv, v);
      }
    }
    inv->l_beg[inv->top] = w;
    return 0;
  }
  if (slu_resize_ll(inv, k + 1, q, &st) != 0) return inv->state;
  int w = st;
  for (int i = k - 1; i >= 0; --i) {
    double v = p[i] * h;
    inv->l_idx[w] = spike->ind[i];
    inv->l_val[w++] = v;
    umax_of(inv, v);
  }
  inv->l_idx[w] = q;
  inv->l_val[w++] = diag;
  umax_of(inv, diag);
  return 0;
}

int slu_update(slu *s, int q) {
  if (!s || !s->inv) return SLU_NOFACTOR;
  slu_inv *inv = s->inv;
  if (inv->state != SLU_OK) return inv->state;
  int rc = 0;
  if (s->update_type == 1) {
    rc = slu_ft_update(inv, q, &s->own_spike);
    s->own_spike.nnz = 0;
  } else if (s->update_type == 0) {
    if (s->use_pivcol || s->spike->nnz < 0) {
      rc = slu_eta_update_nom(inv, q, s->spike);
    } else {
      rc = slu_eta_update_noc(inv, q, s->spike);
    }
    s->spike->nnz = 0;
  }
  if (rc != 0) return rc;
  s->nupdates += 1;
  s->pnonz = inv->l_beg[inv->top] - inv->l_beg[inv->mark] + (s->update_type == 1 ? s->nupdates : 0);
  return 0;
}
