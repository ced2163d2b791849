// slu solves: B x = b (FTRAN) and B^T y = c (BTRAN) with the factors and the
// updates since the last factorisation, for dense or sparse right-hand sides
// and dense or sparse results. Nothing here allocates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lu/slu.h"
#include "lu/lu_common.h"

namespace {

using lu_vec::scatter_sub;

constexpr double kKeep = 1e-100;

// A value stored for an entry that must stay structurally nonzero: a zero
// (of either sign) becomes kKeep. The choice is made by a vector compare:
// as a conditional move, which the compiler makes of it, the value would go
// through a general register and back, and the loops that update an entry
// and read it again soon after wait on that.
#if defined(__SSE2__)
// keep() on the low lane, for loops whose values stay in vector registers.
inline __m128d keep_sd(__m128d x) {
  const __m128d z = _mm_cmpeq_sd(x, _mm_setzero_pd());  // either zero, and no NaN
  return _mm_or_pd(_mm_and_pd(z, _mm_set_sd(kKeep)), _mm_andnot_pd(z, x));
}
#endif
inline double keep(double v) {
#if defined(__SSE2__)
  return _mm_cvtsd_f64(keep_sd(_mm_set_sd(v)));
#else
  return v == 0.0 ? kKeep : v;
#endif
}

// Brings the pivot sequence arrays up to date with the updates' moves
// before a loop over steps reads them. Only that cache of the keys changes,
// never the factors, so the solves may ask for it through a const record.
inline void need_order(const slu_inv *inv) {
  if (inv->n_pend > 0) slu_sync_order(const_cast<slu_inv *>(inv));
}

// Subtracts d from x[i]. An entry already present stays structurally nonzero;
// a new one is made only above eps. True when a new entry was made.
inline bool sub_fill(double *x, int i, double d, double eps) {
  if (x[i] != 0.0) {
    x[i] = keep(x[i] - d);
    return false;
  }
  if (std::fabs(d) <= eps) return false;
  x[i] = -d;
  return true;
}

// scatter_sub on two vectors at once (x1 by v1, x2 by v2): each index and
// value is loaded once, and four entries of both vectors are loaded before
// any is stored, as in scatter_sub (values in pairs, the same bits).
inline void scatter_sub2(double *x1, double *x2, const int *idx, const double *val, int beg,
                         int end, double v1, double v2) {
  using lu_vec::load_pair;
  using lu_vec::pair;
  const pair w1 = {v1, v1}, w2 = {v2, v2};
  int e = beg;
  for (; e + 3 < end; e += 4) {
    const int i0 = idx[e], i1 = idx[e + 1], i2 = idx[e + 2], i3 = idx[e + 3];
    const pair c01 = load_pair(val + e), c23 = load_pair(val + e + 2);
    pair a01 = {x1[i0], x1[i1]}, a23 = {x1[i2], x1[i3]};
    pair b01 = {x2[i0], x2[i1]}, b23 = {x2[i2], x2[i3]};
    a01 -= c01 * w1;
    a23 -= c23 * w1;
    b01 -= c01 * w2;
    b23 -= c23 * w2;
    x1[i0] = a01[0];
    x1[i1] = a01[1];
    x1[i2] = a23[0];
    x1[i3] = a23[1];
    x2[i0] = b01[0];
    x2[i1] = b01[1];
    x2[i2] = b23[0];
    x2[i3] = b23[1];
  }
  for (; e < end; ++e) {
    const int i = idx[e];
    const double c = val[e];
    x1[i] -= c * v1;
    x2[i] -= c * v2;
  }
}

#if defined(__SSE2__)
// scatter_sub by the value in both lanes of vv, each product kept by the
// mask m (all bits set in both lanes, or none): a product dropped is +0,
// which leaves x as it is. The same products and differences as
// scatter_sub's when kept. The mask is applied to the products rather than
// to the value, so that the step's drop test runs beside the products
// instead of before them: a sweep waits on each step's value through the
// product and the difference that reach the next step's entry.
inline void scatter_sub_kept(double *x, const int *idx, const double *val, int beg, int end,
                             __m128d vv, __m128d m) {
  int e = beg;
  for (; e + 3 < end; e += 4) {
    const int i0 = idx[e], i1 = idx[e + 1], i2 = idx[e + 2], i3 = idx[e + 3];
    __m128d a = _mm_loadh_pd(_mm_load_sd(x + i0), x + i1);
    __m128d b = _mm_loadh_pd(_mm_load_sd(x + i2), x + i3);
    a = _mm_sub_pd(a, _mm_and_pd(_mm_mul_pd(_mm_loadu_pd(val + e), vv), m));
    b = _mm_sub_pd(b, _mm_and_pd(_mm_mul_pd(_mm_loadu_pd(val + e + 2), vv), m));
    _mm_storel_pd(x + i0, a);
    _mm_storeh_pd(x + i1, a);
    _mm_storel_pd(x + i2, b);
    _mm_storeh_pd(x + i3, b);
  }
  if (e + 1 < end) {
    const int i0 = idx[e], i1 = idx[e + 1];
    __m128d a = _mm_loadh_pd(_mm_load_sd(x + i0), x + i1);
    a = _mm_sub_pd(a, _mm_and_pd(_mm_mul_pd(_mm_loadu_pd(val + e), vv), m));
    _mm_storel_pd(x + i0, a);
    _mm_storeh_pd(x + i1, a);
    e += 2;
  }
  if (e < end) {
    const int i = idx[e];
    const __m128d d = _mm_and_pd(_mm_mul_sd(_mm_load_sd(val + e), vv), m);
    _mm_store_sd(x + i, _mm_sub_sd(_mm_load_sd(x + i), d));
  }
}
#endif

// Eta k (a column of the L file or of the update file) applied as a column:
// its pivot entry of y times the column is subtracted from y.
inline void eta_col(const slu_inv *inv, int k, double *y) {
  double v = y[inv->l_piv[k]];
  if (v != 0.0)
    scatter_sub(y, inv->l_idx, inv->l_val, inv->l_beg[k], inv->l_beg[k + 1], v);
}

// The row etas of the Forrest-Tomlin updates as columns, from the last to
// the first, on a vector that holds no -0 (its entries are cleared to +0
// and the solves never make a -0). Nearly every pivot entry is nonzero
// there, so each eta is applied without testing it: by a zero it leaves y
// as it is, y[i] - c * 0 being y[i] for the finite c of the factors. The
// etas in locals, which the stores into y would otherwise make the loop
// reload from the record at every eta.
void rowetas_dense(const slu_inv *inv, double *y) {
  const int *const lpiv = inv->l_piv, *const lbeg = inv->l_beg, *const lidx = inv->l_idx;
  const double *const lval = inv->l_val;
  const int mark = inv->mark;
  for (int k = inv->top - 1; k >= mark; --k)
    scatter_sub(y, lidx, lval, lbeg[k], lbeg[k + 1], y[lpiv[k]]);
}

// Eta k applied as a row: the dot product of its entries with x.
// Four partial sums (two pairs) keep the additions from waiting on each
// other; entry e + j always goes to sum j, and the sums are added as
// (s0 + s1) + (s2 + s3).
inline double eta_dot(const slu_inv *inv, int k, const double *x) {
  using lu_vec::load_pair;
  using lu_vec::pair;
  const int *idx = inv->l_idx;
  const double *val = inv->l_val;
  int e = inv->l_beg[k];
  const int end = inv->l_beg[k + 1];
  pair s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
  for (; e + 3 < end; e += 4) {
    const pair x01 = {x[idx[e]], x[idx[e + 1]]}, x23 = {x[idx[e + 2]], x[idx[e + 3]]};
    s01 += load_pair(val + e) * x01;
    s23 += load_pair(val + e + 2) * x23;
  }
  double s0 = s01[0];
  for (; e < end; ++e) s0 += val[e] * x[idx[e]];
  return (s0 + s01[1]) + (s23[0] + s23[1]);
}

// Slot of the row of step s in the row-wise L: rows lie from the last step
// to the first, in the order the backward solves read them.
inline int lt_slot(const slu_inv *inv, int s) { return inv->n - 1 - s; }

// ---- the dense block of L -------------------------------------------------

// End of the L columns solved from the file: the dense block's columns
// after it are solved from the block.
inline int l_file_end(const slu_inv *inv) { return inv->dense_l ? inv->dense_l0 : inv->mark; }

// Writes the block vector xd back to x (scattered by row). With a list, rows
// that become nonzero are appended and listed rows stay structurally
// nonzero; the new count is returned.
int dense_scatter(const slu_inv *inv, const double *xd, double *x, int *list, int cnt) {
  const int m = inv->dense_dim;
  const int *rows = inv->dense_rows;
  if (!list) {
    for (int i = 0; i < m; ++i) x[rows[i]] = xd[i];
    return cnt;
  }
  for (int i = 0; i < m; ++i) {
    int r = rows[i];
    double v = xd[i];
    if (x[r] != 0.0) {
      x[r] = keep(v);
    } else if (v != 0.0) {
      x[r] = v;
      list[cnt++] = r;
    }
  }
  return cnt;
}

// Gathers the block's part of x into xd; false when it is all zero.
bool dense_gather(const slu_inv *inv, const double *x, double *xd) {
  const int m = inv->dense_dim;
  const int *rows = inv->dense_rows;
  bool any = false;
  for (int i = 0; i < m; ++i) {
    xd[i] = x[rows[i]];
    any = any || xd[i] != 0.0;
  }
  return any;
}

// The triangular loops over the block, written once and compiled twice: for
// the baseline and, picked at run time, for 256-bit vectors (no fused
// multiply-add, so both give the same bits). The forward loop runs one
// contiguous column update per pivot above eps in magnitude; the backward one
// runs one contiguous update per row of L kept above the diagonal.
__attribute__((always_inline)) inline void dense_l_forward_body(const double *A, double *xd, int m,
                                                                double eps) {
  for (int k = 0; k + 1 < m; ++k) {
    const double v = xd[k];
    if (std::fabs(v) <= eps) continue;
    const double *__restrict col = A + static_cast<long long>(k) * m;
    double *__restrict out = xd;
    for (int i = k + 1; i < m; ++i) out[i] -= col[i] * v;
  }
}
__attribute__((always_inline)) inline void dense_l_backward_body(const double *A, double *yd, int m,
                                                                 double eps) {
  for (int i = m - 1; i > 0; --i) {
    const double v = yd[i];
    if (std::fabs(v) <= eps) continue;
    const double *__restrict row = A + static_cast<long long>(i) * m;
    double *__restrict out = yd;
    for (int k = 0; k < i; ++k) out[k] -= row[k] * v;
  }
}
void dense_l_forward_base(const double *A, double *xd, int m, double eps) {
  dense_l_forward_body(A, xd, m, eps);
}
__attribute__((target("avx2"))) void dense_l_forward_avx2(const double *A, double *xd, int m,
                                                          double eps) {
  dense_l_forward_body(A, xd, m, eps);
}
void dense_l_backward_base(const double *A, double *yd, int m, double eps) {
  dense_l_backward_body(A, yd, m, eps);
}
__attribute__((target("avx2"))) void dense_l_backward_avx2(const double *A, double *yd, int m,
                                                           double eps) {
  dense_l_backward_body(A, yd, m, eps);
}
bool wide_vectors() {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}

// Forward solve with the unit lower triangle of the block (the dense-vector
// solves pass eps 0: every nonzero counts, as in their sweeps through the
// files).
int ftran_dense_l(const slu_inv *inv, double *x, int *list, int cnt, double eps) {
  const int m = inv->dense_dim;
  double *xd = inv->dense_x;
  if (!dense_gather(inv, x, xd)) return cnt;
  if (wide_vectors()) {
    dense_l_forward_avx2(inv->dense, xd, m, eps);
  } else {
    dense_l_forward_base(inv->dense, xd, m, eps);
  }
  return dense_scatter(inv, xd, x, list, cnt);
}

// Backward solve with the transposed block, from the rows of L kept above
// the diagonal.
int btran_dense_l(const slu_inv *inv, double *y, int *list, int cnt, double eps) {
  const int m = inv->dense_dim;
  double *yd = inv->dense_x;
  if (!dense_gather(inv, y, yd)) return cnt;
  if (wide_vectors()) {
    dense_l_backward_avx2(inv->dense, yd, m, eps);
  } else {
    dense_l_backward_base(inv->dense, yd, m, eps);
  }
  return dense_scatter(inv, yd, y, list, cnt);
}

using lu_heap::pop_max;
using lu_heap::pop_min;
using lu_heap::push_max;
using lu_heap::push_min;

// ---- forward solves ------------------------------------------------------

void ftran_dd(const slu_inv *inv, double *x, double *y) {
  need_order(inv);
  int n = inv->n;
  const int lend = l_file_end(inv);
  {
    // The L file in locals: the stores into x would otherwise make its
    // arrays be reloaded from the record at every column.
    const int *const lpiv = inv->l_piv, *const lbeg = inv->l_beg, *const lidx = inv->l_idx;
    const double *const lval = inv->l_val;
    for (int k = 0; k < lend; ++k) {
      const double v = x[lpiv[k]];
      if (v != 0.0) scatter_sub(x, lidx, lval, lbeg[k], lbeg[k + 1], v);
    }
  }
  if (inv->dense_l) ftran_dense_l(inv, x, nullptr, 0, 0.0);
  if (inv->update_type == 1)
    for (int k = inv->mark; k < inv->top; ++k) x[inv->l_piv[k]] -= eta_dot(inv, k, x);
  // The arrays in locals, as in ftran_upper_sweep: the compiler would
  // otherwise reload the column file's from the record at every step.
  const int *const prow = inv->piv_row, *const pcol = inv->piv_col;
  const double *const dinv = inv->dinv;
  const int *const cidx = inv->col.idx, *const cbeg = inv->col.beg, *const clen = inv->col.len;
  const double *const cval = inv->col.val;
  for (int s = n - 1; s >= 0; --s) {
    const int r = prow[s], q = pcol[s];
    const double v = dinv[r] * x[r];
    y[q] = v;
    x[r] = 0;
    if (v != 0.0 && clen[q] != 0) scatter_sub(x, cidx, cval, cbeg[q], cbeg[q] + clen[q], v);
  }
  if (inv->update_type == 0)
    for (int k = inv->mark; k < inv->top; ++k) eta_col(inv, k, y);
}

// Lists the entries of x[0..n) above eps in magnitude and zeroes the other
// nonzeros (a zero keeps its sign, as if skipped); returns the count. Written
// without branches: on a vector filled in at random places, a test per
// entry would be mispredicted about as often as taken.
int filter_all(double *x, int n, double eps, int *list) {
  int m = 0;
  int i = 0;
#if defined(__SSE2__)
  // Two entries at a time: the same masks by vector compares (a NaN is
  // neither above eps nor zero, so it is cleared and not listed, as below),
  // the indices listed from the mask bits.
  const __m128d e2 = _mm_set1_pd(eps), zero = _mm_setzero_pd();
  const __m128d sign = _mm_set1_pd(-0.0);
  for (; i + 1 < n; i += 2) {
    const __m128d v = _mm_loadu_pd(x + i);
    const __m128d big = _mm_cmpgt_pd(_mm_andnot_pd(sign, v), e2);
    const __m128d keep = _mm_or_pd(big, _mm_cmpeq_pd(v, zero));
    _mm_storeu_pd(x + i, _mm_and_pd(v, keep));
    const int bits = _mm_movemask_pd(big);
    list[m] = i;
    m += bits & 1;
    list[m] = i + 1;
    m += bits >> 1;
  }
#endif
  for (; i < n; ++i) {
    const double v = x[i];
    const bool big = std::fabs(v) > eps;
    list[m] = i;
    m += big;
    // The bits kept by a mask: the compiler turns a select back into a branch.
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    b &= -static_cast<std::uint64_t>(big || v == 0.0);
    std::memcpy(x + i, &b, sizeof b);
  }
  return m;
}

// The L columns from k to lend on x, unlisted, with the arrays in locals.
void ftran_lower_sweep(const slu_inv *inv, double *x, int k, int lend, double eps) {
  const int *const lpiv = inv->l_piv, *const lbeg = inv->l_beg, *const lidx = inv->l_idx;
  const double *const lval = inv->l_val;
  for (; k < lend; ++k) {
    const double v = x[lpiv[k]];
    if (std::fabs(v) <= eps) continue;
    scatter_sub(x, lidx, lval, lbeg[k], lbeg[k + 1], v);
  }
}

// L and row etas on a scattered vector with its list, then the filter. The
// survivors stay in list (count returned); with a spike they are recorded.
int ftran_lower(const slu_inv *inv, double *x, int *list, int cnt, svec *spike) {
  double eps = inv->eps_nonz;
  const int lend = l_file_end(inv);
  int k0 = 0;
  if (inv->l_sparse_ok && cnt * 16 < inv->mark) {
    // A short right-hand side reaches few L columns: visit only those, in
    // column order through a heap, and fall back to the plain sweep from the
    // current column once the pending work stops being small.
    int *h = inv->heap2;
    int hn = 0;
    for (int k = 0; k < cnt; ++k) {
      int c = inv->l_of_row[list[k]];
      if (c >= 0) lu_heap::push_min(h, hn, c);
    }
    k0 = lend;
    while (hn > 0) {
      int k = lu_heap::pop_min(h, hn);
      if (k >= lend) break;  // the rest is the dense block's
      double v = x[inv->l_piv[k]];
      if (std::fabs(v) > eps)
        for (int e = inv->l_beg[k]; e < inv->l_beg[k + 1]; ++e) {
          int i = inv->l_idx[e];
          double old = x[i];
          if (old == 0.0) {
            list[cnt++] = i;
            int c = inv->l_of_row[i];
            if (c >= 0) lu_heap::push_min(h, hn, c);
          }
          x[i] = keep(old - inv->l_val[e] * v);
        }
      if (hn > 0 && static_cast<double>(hn) * 16 > inv->mark - k) {
        k0 = k + 1;
        break;
      }
    }
  }
  // Once the vector is dense, listing each new entry costs more than one
  // scan of the whole vector at the end: the rest of the solve runs unlisted.
  // The L file in locals and the counts a word wide while they index list.
  const int n = inv->n;
  const int dense_cnt = n / 8;
  const int *const lpiv = inv->l_piv, *const lbeg = inv->l_beg, *const lidx = inv->l_idx;
  const double *const lval = inv->l_val;
  int k = k0;
  {
    const std::size_t dense = static_cast<std::size_t>(dense_cnt);
    std::size_t c = static_cast<std::size_t>(cnt);
    for (; k < lend && c <= dense; ++k) {
      const double v = x[lpiv[k]];
      if (std::fabs(v) <= eps) continue;
      // Whether an entry fills in follows no pattern: each row is written
      // to the list and kept by advancing over it.
      for (int e = lbeg[k], end = lbeg[k + 1]; e < end; ++e) {
        const int i = lidx[e];
        const double old = x[i];
        list[c] = i;
        c += static_cast<std::size_t>(lu_vec::zero_bits(&old));
        x[i] = keep(old - lval[e] * v);
      }
    }
    cnt = static_cast<int>(c);
  }
  const bool listed = cnt <= dense_cnt;
  ftran_lower_sweep(inv, x, k, lend, eps);
  if (inv->dense_l) cnt = ftran_dense_l(inv, x, listed ? list : nullptr, cnt, eps);
  if (inv->update_type == 1) {
    // A row eta's dot product is zero at no pattern (about one in five on
    // a small basis): instead of a branch on it, masks keep the entry as it
    // was and leave its row unlisted, as a fill is listed above.
    const int top = inv->top;
    std::size_t c = static_cast<std::size_t>(cnt);
#if defined(__SSE2__)
    // The same choices by vector compares (a zero of either sign, and no
    // NaN, compares equal to zero): the new entry goes straight back to x
    // from the vector registers, where the next eta's product may wait on
    // it.
    const __m128d zero = _mm_setzero_pd();
    for (int k = inv->mark; k < top; ++k) {
      const __m128d sv = _mm_set_sd(eta_dot(inv, k, x));
      const int r = lpiv[k];
      const __m128d ov = _mm_load_sd(x + r);
      const __m128d anym = _mm_cmpneq_sd(sv, zero);
      if (listed) {
        list[c] = r;
        const __m128d fill = _mm_and_pd(anym, _mm_cmpeq_sd(ov, zero));
        c += static_cast<std::size_t>(_mm_movemask_pd(fill) & 1);
      }
      const __m128d kd = keep_sd(_mm_sub_sd(ov, sv));
      _mm_store_sd(x + r, _mm_or_pd(_mm_and_pd(anym, kd), _mm_andnot_pd(anym, ov)));
    }
#else
    for (int k = inv->mark; k < top; ++k) {
      const double s = eta_dot(inv, k, x);
      const int r = lpiv[k];
      const double old = x[r];
      const bool any = !lu_vec::zero_bits(&s);
      if (listed) {
        list[c] = r;
        c += static_cast<std::size_t>(any & lu_vec::zero_bits(&old));
      }
      x[r] = lu_vec::pick(any, keep(old - s), old);
    }
#endif
    cnt = static_cast<int>(c);
  }
  int m = 0;
  if (listed) {
    // The filter by masks, as filter_all: which entries are small follows
    // no pattern (a small one, or a zero of either sign, becomes +0).
    std::size_t kept = 0;
    for (int k = 0; k < cnt; ++k) {
      const int i = list[k];
      const double v = x[i];
      const bool big = !(std::fabs(v) <= eps);
      list[kept] = i;
      kept += static_cast<std::size_t>(big);
      x[i] = bit_select::keep_if(big, v);
    }
    m = static_cast<int>(kept);
  } else {
    m = filter_all(x, n, eps, list);
  }
  if (spike) {
    for (int k = 0; k < m; ++k) {
      spike->ind[k] = list[k];
      spike->val[list[k]] = x[list[k]];
    }
    spike->nnz = m;
  }
  return m;
}

// U on two vectors in one sweep over the steps from the higher top down:
// the pivot sequence is read once, and a column both vectors need is run
// once for both. Each vector sees exactly the operations of its own
// ftran_upper_sweep from its own top (counts returned through oc1, oc2).
void ftran_upper_sweep2(const slu_inv *inv, double *x1, int top1, double *y1, int *out1, int *oc1,
                        double *x2, int top2, double *y2, int *out2, int *oc2) {
  need_order(inv);
  const double eps = inv->eps_nonz;
  const int *const prow = inv->piv_row, *const pcol = inv->piv_col;
  const double *const dinv = inv->dinv;
  const int *const cidx = inv->col.idx, *const cbeg = inv->col.beg, *const clen = inv->col.len;
  const double *const cval = inv->col.val;
  int n1 = *oc1, n2 = *oc2;
  for (int t = std::max(top1, top2); t >= 0; --t) {
    const int r = prow[t];
    double v1 = t <= top1 ? x1[r] : 0.0;
    double v2 = t <= top2 ? x2[r] : 0.0;
    if (v1 == 0.0 && v2 == 0.0) continue;
    const double d = dinv[r];
    const int q = pcol[t];
    bool use1 = false, use2 = false;
    if (v1 != 0.0) {
      v1 *= d;
      x1[r] = 0;
      if (std::fabs(v1) > eps) {
        use1 = true;
        out1[n1++] = q;
        y1[q] = v1;
      }
    }
    if (v2 != 0.0) {
      v2 *= d;
      x2[r] = 0;
      if (std::fabs(v2) > eps) {
        use2 = true;
        out2[n2++] = q;
        y2[q] = v2;
      }
    }
    const int beg = cbeg[q], end = cbeg[q] + clen[q];
    if (use1 && use2) {
      scatter_sub2(x1, x2, cidx, cval, beg, end, v1, v2);
    } else if (use1) {
      scatter_sub(x1, cidx, cval, beg, end, v1);
    } else if (use2) {
      scatter_sub(x2, cidx, cval, beg, end, v2);
    }
  }
  *oc1 = n1;
  *oc2 = n2;
}

// The position of the largest key among rows (or columns) `list`.
int top_position(const slu_inv *inv, const int *keys, const int *list, int cnt) {
  int top = 0;
  for (int k = 0; k < cnt; ++k) top = std::max(top, keys[list[k]]);
  return slu_key_position(inv, top);
}

// Whether the heap of a sparse U solve holds enough work to finish with a
// sweep: more than a share of the steps still ahead of the step just taken
// (of key `key`). The key bounds that step; the exact step is looked up only
// when the bounds leave the answer open.
bool ftran_turns_dense(const slu_inv *inv, int key, int hn) {
  int hi = 0;
  int lo = slu_key_step_range(inv, key, &hi);
  if (hn > hi * inv->spvtol_ftran * 0.25) return true;
  if (hn <= lo * inv->spvtol_ftran * 0.25) return false;
  return hn > slu_key_position(inv, key) * inv->spvtol_ftran * 0.25;
}
bool btran_turns_dense(const slu_inv *inv, int key, int hn) {
  const int n = inv->n;
  int hi = 0;
  int lo = slu_key_step_range(inv, key, &hi);
  if (hn > (n - lo) * inv->spvtol_btran * 0.25) return true;
  if (hn <= (n - hi) * inv->spvtol_btran * 0.25) return false;
  return hn > (n - slu_key_position(inv, key)) * inv->spvtol_btran * 0.25;
}

// ---- the forward U solve by numbering slots --------------------------------
//
// The U solve takes the rows of the vector in decreasing key order. Rows
// whose key has not changed since the numbering hold key s << key_shift for
// their slot s; a row moved by an update holds a key inside the gap after
// some slot, so every key falls in one slot (key >> key_shift) and a slot
// holds its numbered row and the moved rows of its gap, the latter listed
// in key order in mv_key. Rows moved past the last step take slots from n
// on, which hold no numbered row; the bits have room for 64 (n + 1) slots
// and a move that would pass them numbers the keys again. A bit per slot is
// set wherever a row of the vector may be nonzero; the sparse part of the
// solve walks the set bits from the top, and in each slot the moved rows by
// decreasing key and then the numbered row. That is the order a heap of the
// pending keys would give, at the cost of a word scan per 64 slots instead
// of a heap operation per row. Once the vector is dense the sweep over the
// steps is cheaper: its reads of the step arrays run in order.

inline void mark_slot(unsigned long long *bits, const int *key, int shift, int i) {
  const unsigned s = static_cast<unsigned>(key[i]) >> shift;
  bits[s >> 6] |= 1ULL << (s & 63);
}

// The highest set slot at or below s (-1 when none).
inline int set_slot_at_or_below(const unsigned long long *bits, int s) {
  int w = s >> 6;
  unsigned long long m = bits[w] & (~0ULL >> (63 - (s & 63)));
  while (m == 0) {
    if (--w < 0) return -1;
    m = bits[w];
  }
  return (w << 6) + 63 - __builtin_clzll(m);
}

// The rows of a vector x in decreasing key order, over the set slots; each
// slot's bit is cleared once the walk leaves it. A row is given only while
// x holds a nonzero there, so filling rows of lower keys while the walk runs
// is seen.
struct slot_walk {
  const slu_inv *inv;
  unsigned long long *bits;
  int s;              // current slot
  int mp;             // moved rows mv_key[0..mp] not passed yet
  bool in_slot = false;
  bool base_done = false;

  slot_walk(const slu_inv *v, int top_slot)
      : inv(v), bits(v->slot_bits), s(top_slot), mp(v->n_moved - 1) {}

  int next(const double *x) {
    const int shift = inv->key_shift;
    const long long *mv = inv->mv_key;
    for (;;) {
      if (!in_slot) {
        if (s < 0 || (s = set_slot_at_or_below(bits, s)) < 0) return -1;
        in_slot = true;
        base_done = false;
        const long long above = static_cast<long long>(s + 1) << shift;
        while (mp >= 0 && slu_packed_key(mv[mp]) >= above) --mp;
      }
      const long long lo = static_cast<long long>(s) << shift;
      while (mp >= 0 && slu_packed_key(mv[mp]) >= lo) {
        const int r = slu_packed_idx(mv[mp--]);
        if (x[r] != 0.0) return r;
      }
      if (!base_done && s < inv->n) {
        base_done = true;
        const int r = inv->slot_row[s];
        if (r >= 0 && x[r] != 0.0) return r;
      }
      leave();
      --s;
    }
  }
  // Clears the bit of the slot the walk is in.
  void leave() {
    if (!in_slot) return;
    bits[s >> 6] &= ~(1ULL << (s & 63));
    in_slot = false;
  }
};

// Where U puts its results: scattered by column in y (y[q]), or packed
// (y[k] for the column listed at out[k]), as the packed result of
// ftran_finish would hold them, or scattered into a y that holds +0 at every
// column the solve reaches (a column whose step is dropped may then be
// written its +0 again). Each column is listed at most once.
enum class u_result { scattered, packed, onto_clear };

// U by a plain sweep over the steps from `top` down; results appended to
// out from position oc (new count returned).
template <u_result Into = u_result::scattered>
int ftran_upper_sweep(const slu_inv *inv, double *x, int top, double *y, int *out, int oc) {
  need_order(inv);
  // The arrays in locals: the stores into x, y and out would otherwise make
  // the compiler reload them from the record at every step.
  const double eps = inv->eps_nonz;
  const int *const prow = inv->piv_row, *const pcol = inv->piv_col;
  const double *const dinv = inv->dinv;
  const int *const cidx = inv->col.idx, *const cbeg = inv->col.beg, *const clen = inv->col.len;
  const double *const cval = inv->col.val;
  std::size_t n_out = static_cast<std::size_t>(oc);  // a word wide while it indexes out
  // About half the steps find a zero, at places that change from solve to
  // solve: a branch on it would be mispredicted often. Each step is done
  // without one instead (its value, the result and the list entry, all
  // kept or dropped by a mask; the clearing needs none, as the +0 stored
  // over a zero is the zero that was there). The only branch is on whether
  // the column has entries above the diagonal, which is the same at every solve
  // with the factors (most columns of a small basis are slacks' with none,
  // and they come in long runs). A column with entries is scattered whether
  // its step is kept or not, its products masked to +0 when it is not:
  // x[i] - 0 is x[i], so that leaves x as skipping it does (the loop
  // without vector compares scatters by a zero value instead, which does
  // the same as the work vector holds no -0). A zero times dinv is a zero,
  // dropped as the drop tolerance drops it; a NaN is kept, as before.
#if defined(__SSE2__)
  // The mask of a kept step made by vector compares, so that the value the
  // column is scattered by never leaves the vector registers: the same
  // choices as below (a NaN is unordered, so it is kept and is not zero),
  // with a shorter wait from one step's value to the next step's.
  const __m128d e1 = _mm_set_sd(eps), zero1 = _mm_setzero_pd();
  const __m128d magn = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  for (std::ptrdiff_t t = top; t >= 0; --t) {
    const int r = prow[t], q = pcol[t];
    const __m128d xr = _mm_load_sd(x + r);
    const __m128d v = _mm_mul_sd(xr, _mm_load_sd(dinv + r));
    x[r] = 0;
    const __m128d km = _mm_and_pd(_mm_cmpnle_sd(_mm_and_pd(v, magn), e1), _mm_cmpneq_sd(xr, zero1));
    if constexpr (Into == u_result::packed) {
      _mm_store_sd(y + n_out, v);
    } else if constexpr (Into == u_result::onto_clear) {
      _mm_store_sd(y + q, _mm_and_pd(km, v));  // v when kept, else the +0 there
    } else {
      const __m128d w = _mm_and_pd(km, v);  // v when kept, else +0
      _mm_store_sd(y + q, _mm_or_pd(w, _mm_andnot_pd(km, _mm_load_sd(y + q))));
    }
    out[n_out] = q;
    n_out += static_cast<std::size_t>(_mm_movemask_pd(km) & 1);
    const int len = clen[q];
    if (len == 0) continue;
    const int b = cbeg[q];
    scatter_sub_kept(x, cidx, cval, b, b + len, _mm_unpacklo_pd(v, v), _mm_unpacklo_pd(km, km));
  }
#else
  for (std::ptrdiff_t t = top; t >= 0; --t) {
    const int r = prow[t], q = pcol[t];
    const double xr = x[r];
    const double v = xr * dinv[r];
    const bool zero = lu_vec::zero_bits(&xr);
    x[r] = 0;
    const bool kept = !zero & !(std::fabs(v) <= eps);
    if constexpr (Into == u_result::packed) {
      y[n_out] = v;
    } else if constexpr (Into == u_result::onto_clear) {
      y[q] = lu_vec::pick(kept, v, 0.0);
    } else {
      y[q] = lu_vec::pick(kept, v, y[q]);
    }
    out[n_out] = q;
    n_out += kept;
    const int len = clen[q];
    if (len == 0) continue;
    const int b = cbeg[q];
    scatter_sub(x, cidx, cval, b, b + len, lu_vec::pick(kept, v, 0.0));
  }
#endif
  return static_cast<int>(n_out);
}

// U for a listed right-hand side, rows in decreasing key order: taken
// from the slot bits while the rows pending are few, each fill counted and
// small fill dropped; once they pass the sweep threshold of the step just
// taken (or are past it from the start), the rest is a sweep over the steps
// from the highest row pending. Results listed in out (count returned).
template <u_result Into = u_result::scattered>
int ftran_upper_sparse(const slu_inv *inv, double *x, const int *list, int cnt, double *y,
                       int *out) {
  if (cnt == 0) return 0;
  const double eps = inv->eps_nonz;
  const slu_file &C = inv->col;
  const int *key = inv->row_key;
  const int shift = inv->key_shift;
  if (cnt > inv->n * inv->spvtol_ftran * 0.25) {
    // Already dense: the bits would be abandoned at the first step.
    return ftran_upper_sweep<Into>(inv, x, top_position(inv, key, list, cnt), y, out, 0);
  }
  unsigned long long *bits = inv->slot_bits;
  int top = 0;
  for (int k = 0; k < cnt; ++k) {
    top = std::max(top, key[list[k]]);
    mark_slot(bits, key, shift, list[k]);
  }
  const int top_word = (top >> shift) >> 6;
  slot_walk walk(inv, top >> shift);
  int hn = cnt;  // rows pending
  int oc = 0;
  while (hn > 0) {
    const int r = walk.next(x);
    if (r < 0) break;  // a listed entry was zero
    --hn;
    const int kr = key[r];
    double v = inv->dinv[r] * x[r];
    x[r] = 0;
    bool spilled = false;  // fill was not counted: the sweep follows
    if (std::fabs(v) > eps) {
      int q = inv->row_col[r];
      if constexpr (Into == u_result::packed) {
        y[oc] = v;
      } else {
        y[q] = v;
      }
      out[oc++] = q;
      // Once the pending rows pass the sweep threshold of the latest step
      // this one can be at, the sweep follows this column for certain: the
      // rest of its fill is made without counting.
      int hi = 0;
      slu_key_step_range(inv, kr, &hi);
      const double sure = hi * inv->spvtol_ftran * 0.25;
      int e = C.beg[q];
      const int end = C.beg[q] + C.len[q];
      for (; e < end && hn <= sure; ++e) {
        int i = C.idx[e];
        if (sub_fill(x, i, C.val[e] * v, eps)) {
          ++hn;
          mark_slot(bits, key, shift, i);
        }
      }
      spilled = e < end;
      for (; e < end; ++e) {
        int i = C.idx[e];
        if (sub_fill(x, i, C.val[e] * v, eps)) mark_slot(bits, key, shift, i);
      }
    }
    if (spilled || (hn > 0 && ftran_turns_dense(inv, kr, hn))) {
      // The highest row pending is the next the walk gives; the sweep
      // takes every row from there, so the bits are cleared whole.
      const int next = walk.next(x);
      std::memset(bits, 0, sizeof(unsigned long long) * (top_word + 1));
      if (next < 0) return oc;
      return ftran_upper_sweep<Into>(inv, x, slu_key_position(inv, key[next]), y, out, oc);
    }
  }
  // Every row pending was taken: only the walk's own slot can be marked.
  walk.leave();
  return oc;
}

// Eta columns (product-form updates) on a sparse result.
int ftran_etas_sparse(const slu_inv *inv, double *y, int *out, int oc) {
  double eps = inv->eps_nonz;
  for (int k = inv->mark; k < inv->top; ++k) {
    double v = y[inv->l_piv[k]];
    if (std::fabs(v) <= eps) continue;
    for (int e = inv->l_beg[k]; e < inv->l_beg[k + 1]; ++e) {
      int i = inv->l_idx[e];
      double old = y[i];
      if (old == 0.0) out[oc++] = i;
      y[i] = keep(old - inv->l_val[e] * v);
    }
  }
  return oc;
}

void ftran_upper_dense(const slu_inv *inv, double *x, double *y) {
  need_order(inv);
  double eps = inv->eps_nonz;
  const slu_file &C = inv->col;
  for (int s = inv->n - 1; s >= 0; --s) {
    int r = inv->piv_row[s];
    double v = inv->dinv[r] * x[r];
    x[r] = 0;
    if (std::fabs(v) <= eps) continue;
    int q = inv->piv_col[s];
    y[q] = v;
    scatter_sub(x, C.idx, C.val, C.beg[q], C.beg[q] + C.len[q], v);
  }
  if (inv->update_type == 0)
    for (int k = inv->mark; k < inv->top; ++k) eta_col(inv, k, y);
}

// ---- backward solves -----------------------------------------------------

void btran_lower_dense(const slu_inv *inv, double *y);

// With `full` every pivot row's position of y is written (a zero as +0.0),
// so y need not be cleared first: the pivot rows of a factorisation of full
// rank are all the rows.
void btran_dd(const slu_inv *inv, double *x, double *y, bool full = false) {
  need_order(inv);
  int n = inv->n;
  if (inv->update_type == 0)
    for (int k = inv->top - 1; k >= inv->mark; --k) x[inv->l_piv[k]] -= eta_dot(inv, k, x);
  // The arrays in locals, as in ftran_dd.
  const int *const prow = inv->piv_row, *const pcol = inv->piv_col;
  const double *const dinv = inv->dinv;
  const int *const ridx = inv->row.idx, *const rbeg = inv->row.beg, *const rlen = inv->row.len;
  const double *const rval = inv->row.val;
  for (int s = 0; s < n; ++s) {
    const int q = pcol[s], r = prow[s];
    double v = x[q];
    x[q] = 0;
    if (v == 0.0) {
      if (full) y[r] = 0.0;
      continue;
    }
    v *= dinv[r];
    y[r] = v;
    scatter_sub(x, ridx, rval, rbeg[r], rbeg[r] + rlen[r], v);
  }
  if (inv->update_type == 1)
    for (int k = inv->top - 1; k >= inv->mark; --k) eta_col(inv, k, y);
  btran_lower_dense(inv, y);
}

// U^T by a plain sweep over the steps from `from` up, the rows reached
// appended to out (the count oc updated). The arrays in locals, as in
// ftran_upper_sweep.
void btran_upper_sweep(const slu_inv *inv, double *x, int from, double *y, int *out, int &oc) {
  const double eps = inv->eps_nonz;
  const int n = inv->n;
  const int *const prow = inv->piv_row, *const pcol = inv->piv_col;
  const double *const dinv = inv->dinv;
  const int *const ridx = inv->row.idx, *const rbeg = inv->row.beg, *const rlen = inv->row.len;
  const double *const rval = inv->row.val;
  std::size_t n_out = static_cast<std::size_t>(oc);  // a word wide while it indexes out
  for (std::ptrdiff_t t = from; t < n; ++t) {
    const int q = pcol[t];
    double v = x[q];
    if (v == 0.0) continue;
    x[q] = 0;
    if (std::fabs(v) <= eps) continue;
    const int r = prow[t];
    out[n_out++] = r;
    v *= dinv[r];
    y[r] = v;
    const int b = rbeg[r];
    scatter_sub(x, ridx, rval, b, b + rlen[r], v);
  }
  oc = static_cast<int>(n_out);
}

// Eta columns transposed and U^T by a min-heap of column steps; the rows
// reached are listed in out (count returned).
int btran_upper_sparse(const slu_inv *inv, double *x, int *list, int cnt, double *y, int *out) {
  double eps = inv->eps_nonz;
  if (inv->update_type == 0)
    for (int k = inv->top - 1; k >= inv->mark; --k) {
      double s = eta_dot(inv, k, x);
      if (s == 0.0) continue;
      int q = inv->l_piv[k];
      if (sub_fill(x, q, s, eps)) list[cnt++] = q;
    }
  const slu_file &R = inv->row;
  const int *key = inv->col_key;
  long long *h = inv->kheap;
  int hn = 0;
  for (int k = 0; k < cnt; ++k) push_min(h, hn, slu_pack_key(key[list[k]], list[k]));
  int oc = 0;
  while (hn > 0) {
    const long long p = pop_min(h, hn);
    int q = slu_packed_idx(p);
    double v = x[q];
    x[q] = 0;
    if (std::fabs(v) > eps) {
      int r = inv->col_row[q];
      out[oc++] = r;
      v *= inv->dinv[r];
      y[r] = v;
      for (int e = R.beg[r], end = R.beg[r] + R.len[r]; e < end; ++e) {
        int c = R.idx[e];
        if (sub_fill(x, c, R.val[e] * v, eps)) push_min(h, hn, slu_pack_key(key[c], c));
      }
    }
    if (hn > 0 && btran_turns_dense(inv, slu_packed_key(p), hn)) {
      // The result is filling in: finish with a plain sweep over the
      // remaining steps, which the heap would only slow down.
      hn = 0;
      need_order(inv);
      btran_upper_sweep(inv, x, slu_key_position(inv, slu_packed_key(p)) + 1, y, out, oc);
      break;
    }
  }
  return oc;
}

int btran_rowetas_sparse(const slu_inv *inv, double *y, int *out, int oc) {
  double eps = inv->eps_nonz;
  if (inv->update_type != 1) return oc;
  // The etas and the bounds in locals: the stores into out would otherwise
  // make the end of each eta be reloaded after every fill.
  const int *const lpiv = inv->l_piv, *const lbeg = inv->l_beg, *const lidx = inv->l_idx;
  const double *const lval = inv->l_val;
  const int mark = inv->mark;
  std::size_t n_out = static_cast<std::size_t>(oc);  // a word wide while it indexes out
  for (int k = inv->top - 1; k >= mark; --k) {
    const double v = y[lpiv[k]];
    if (v == 0.0) continue;
    for (int e = lbeg[k], end = lbeg[k + 1]; e < end; ++e) {
      const int i = lidx[e];
      if (sub_fill(y, i, lval[e] * v, eps)) out[n_out++] = i;
    }
  }
  return static_cast<int>(n_out);
}

// The order a backward solve leaves its list in: increasing step order, or
// the decreasing order the L^T solve finds the rows in, for a caller that
// puts it in order as it reads it.
enum class l_order { increasing, decreasing };

// Puts a list made in decreasing step order in increasing order.
inline void reverse_list(int *out, int cnt) {
  for (int a = 0, b = cnt - 1; a < b; ++a, --b) {
    int t = out[a];
    out[a] = out[b];
    out[b] = t;
  }
}

// L^T by a plain sweep over the steps from `top` down, after rc rows were
// listed in out in decreasing step order; the list is left in the order
// asked (count returned).
template <l_order Order = l_order::increasing>
int btran_lower_sweep(const slu_inv *inv, double *y, int top, int *out, int rc) {
  // The arrays in locals, as in ftran_upper_sweep; the rows of L^T are read
  // by slot (n - 1 - t), which runs up through the file as t runs down.
  const double eps = inv->eps_nonz;
  const int *const prow = inv->piv_row0;
  const int *const lbeg = inv->lt_beg + (inv->n - 1);
  const int *const lidx = inv->lt_idx;
  const double *const lval = inv->lt_val;
  std::size_t n_out = static_cast<std::size_t>(rc);  // a word wide while it indexes out
#if defined(__SSE2__)
  // As ftran_upper_sweep: each step by masks made with vector compares,
  // the only branch being on whether the row has entries. A row with
  // entries is scattered by zero when its step is dropped, which leaves y
  // as skipping it does.
  const __m128d e1 = _mm_set_sd(eps), zero1 = _mm_setzero_pd();
  const __m128d magn = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  for (std::ptrdiff_t t = top; t >= 0; --t) {
    const int i = prow[t];
    const __m128d v = _mm_load_sd(y + i);
    const __m128d zm = _mm_cmpeq_sd(v, zero1);
    const __m128d km = _mm_and_pd(_mm_cmpnle_sd(_mm_and_pd(v, magn), e1), _mm_cmpneq_sd(v, zero1));
    const __m128d w = _mm_and_pd(km, v);  // v when kept, else +0
    // A kept value stays, a zero keeps its bits and a small one is cleared.
    _mm_store_sd(y + i, _mm_and_pd(_mm_or_pd(km, zm), v));
    out[n_out] = i;
    n_out += static_cast<std::size_t>(_mm_movemask_pd(km) & 1);
    const int *const lb = lbeg - t;  // the bounds of the row of slot n - 1 - t
    const int b = lb[0], e = lb[1];
    if (b == e) continue;
    scatter_sub(y, lidx, lval, b, e, _mm_cvtsd_f64(w));
  }
#else
  for (std::ptrdiff_t t = top; t >= 0; --t) {
    const int i = prow[t];
    if (lu_vec::zero_bits(y + i)) continue;
    const double v = y[i];
    if (std::fabs(v) <= eps) {
      y[i] = 0;
      continue;
    }
    out[n_out++] = i;
    const int *const lb = lbeg - t;  // the bounds of the row of slot n - 1 - t
    scatter_sub(y, lidx, lval, lb[0], lb[1], v);
  }
#endif
  rc = static_cast<int>(n_out);
  if constexpr (Order == l_order::increasing) reverse_list(out, rc);
  return rc;
}

template <l_order Order = l_order::increasing>
int btran_lower_sparse(const slu_inv *inv, double *y, int *out, int oc) {
  double eps = inv->eps_nonz;
  if (inv->dense_l) oc = btran_dense_l(inv, y, out, oc, eps);
  int *h = inv->heap;
  int hn = 0;
  int rc = 0;
  if (oc > inv->n * inv->spvtol_btran * 0.25) {
    // Already dense: sweep from the highest step reached.
    int top = -1;
    for (int k = 0; k < oc; ++k)
      if (inv->row_step0[out[k]] > top) top = inv->row_step0[out[k]];
    return btran_lower_sweep<Order>(inv, y, top, out, 0);
  }
  for (int k = 0; k < oc; ++k) push_max(h, hn, inv->row_step0[out[k]]);
  while (hn > 0) {
    int s = pop_max(h, hn);
    int i = inv->piv_row0[s];
    double v = y[i];
    if (std::fabs(v) <= eps) {
      y[i] = 0;
    } else {
      out[rc++] = i;
      const int a = lt_slot(inv, s);
      for (int e = inv->lt_beg[a]; e < inv->lt_beg[a + 1]; ++e) {
        int p = inv->lt_idx[e];
        if (sub_fill(y, p, inv->lt_val[e] * v, eps)) push_max(h, hn, inv->row_step0[p]);
      }
    }
    if (hn > s * inv->spvtol_btran * 0.25) {
      // Dense enough: sweep the remaining steps in order instead.
      return btran_lower_sweep<Order>(inv, y, s - 1, out, rc);
    }
  }
  if constexpr (Order == l_order::increasing) reverse_list(out, rc);
  return rc;
}

void btran_lower_dense(const slu_inv *inv, double *y) {
  if (inv->dense_l) btran_dense_l(inv, y, nullptr, 0, 0.0);
  // Without entries in the row-wise L (a triangular basis has none) the
  // sweep below changes nothing.
  if (inv->lt_beg[inv->n] == 0) return;
  // The row-wise L in locals, read by slot as in btran_lower_sweep.
  const int *const prow = inv->piv_row0;
  const int *const lbeg = inv->lt_beg + (inv->n - 1);
  const int *const lidx = inv->lt_idx;
  const double *const lval = inv->lt_val;
  // A row without entries is passed over before its value is tested: the
  // zeros follow no pattern, but nearly all of them fall on such rows, so
  // the test left for the rows with entries is nearly always passed.
  for (int s = inv->n - 1; s >= 0; --s) {
    const int i = prow[s];
    const double v = y[i];
    const int b = lbeg[-s], e = lbeg[1 - s];
    if (b != e && v != 0.0) scatter_sub(y, lidx, lval, b, e, v);
  }
}

// ---- drivers -------------------------------------------------------------

// Scatters a packed sparse vector into w (values by position, list in w.ind).
int scatter(const svec *in, svec *w) {
  // The vectors' arrays and the count in locals: the stores into w's list
  // would otherwise make the count be reloaded at every entry.
  const int nnz = in->nnz;
  const int *const ind = in->ind;
  const double *const val = in->val;
  int *const wind = w->ind;
  double *const wval = w->val;
  int cnt = 0;
  for (int k = 0; k < nnz; ++k) {
    const int i = ind[k];
    const double v = val[k];
    if (v == 0.0) continue;
    if (wval[i] == 0.0) {
      wind[cnt++] = i;
      wval[i] = v;
    } else {
      wval[i] = keep(wval[i] + v);
    }
  }
  return cnt;
}

void clear_spike(svec *sp, int n) {
  if (sp->nnz < 0) {
    std::memset(sp->val, 0, sizeof(double) * n);
  } else {
    for (int k = 0; k < sp->nnz; ++k) sp->val[sp->ind[k]] = 0;
  }
  sp->nnz = 0;
}

// Which vector a saving forward solve fills directly (the Forrest-Tomlin
// spike), and whether the result is to be copied into the eta spike.
svec *prepare_save(slu *s, int save, bool *copy_eta) {
  *copy_eta = false;
  if (!save) return nullptr;
  if (s->update_type == 1) {
    clear_spike(&s->own_spike, s->n);
    return &s->own_spike;
  }
  if (s->update_type == 0 && !s->use_pivcol) {
    clear_spike(s->spike, s->n);
    *copy_eta = true;
  }
  return nullptr;
}

// Tail of a sparse forward solve whose U result is in wout (listed in
// out->ind, oc entries): the update etas, then the packed result, wout
// cleared, and the copy into the eta spike when asked.
int ftran_finish(slu *s, svec *out, int oc, svec *wout, bool copy_eta) {
  slu_inv *inv = s->inv;
  if (inv->update_type == 0) oc = ftran_etas_sparse(inv, wout->val, out->ind, oc);
  out->nnz = oc;
  for (int k = 0; k < oc; ++k) {
    int i = out->ind[k];
    out->val[k] = wout->val[i];
    wout->val[i] = 0;
  }
  if (copy_eta) {
    svec *sp = s->spike;
    for (int k = 0; k < oc; ++k) {
      sp->ind[k] = out->ind[k];
      sp->val[out->ind[k]] = out->val[k];
    }
    sp->nnz = oc;
  }
  return oc <= 0 ? 2015 : 0;
}

// ftran_finish without the eta spike, the result taken straight into the
// dense array dst instead of packed: each listed row's value moves from
// wout into dst and the row is listed in dind, in list order (a row listed
// twice gets the cleared work entry the second time), which is what
// scattering the packed result gives. The count is returned.
int ftran_finish_take(slu *s, svec *out, int oc, svec *wout, double *dst, int *dind) {
  slu_inv *inv = s->inv;
  if (inv->update_type == 0) oc = ftran_etas_sparse(inv, wout->val, out->ind, oc);
  out->nnz = oc;
  double *__restrict wv = wout->val;
  const int *ind = out->ind;
  for (int k = 0; k < oc; ++k) {
    const int i = ind[k];
    dst[i] = wv[i];
    wv[i] = 0;
    dind[k] = i;
  }
  return oc;
}

int ftran_ss_one(slu *s, svec *in, svec *out, int save, svec *win, svec *wout) {
  slu_inv *inv = s->inv;
  if (in->nnz < 0) {
    ftran_dd(inv, in->val, out->val);
    out->nnz = -1;
    return 0;
  }
  if (in->nnz == 0) {
    out->nnz = 0;
    return 0;
  }
  int cnt = scatter(in, win);
  bool copy_eta;
  svec *ft = prepare_save(s, save, &copy_eta);
  cnt = ftran_lower(inv, win->val, win->ind, cnt, ft);
  if (inv->update_type != 0 && !copy_eta) {
    // No eta follows U and nothing is copied from its result: U packs the
    // result straight into out, as ftran_finish would, and the work vector
    // stays clear.
    const int oc =
        ftran_upper_sparse<u_result::packed>(inv, win->val, win->ind, cnt, out->val, out->ind);
    out->nnz = oc;
    return oc <= 0 ? 2015 : 0;
  }
  int oc = ftran_upper_sparse(inv, win->val, win->ind, cnt, wout->val, out->ind);
  return ftran_finish(s, out, oc, wout, copy_eta);
}

// Two sparse right-hand sides (both with entries), each with the result
// ftran_ss_one gives it; the first may be kept for the update. L runs per
// vector; when both are past the sweep threshold of ftran_upper_sparse
// after it, U runs as one sweep for both.
// With dst2 the second result is taken into dst2 and dind2 as
// ftran_finish_take gives it, its count in *taken2. With dst1 (only where
// slu_ftran_take_keeps holds) U puts the first result into dst1 and lists
// it in dind1, each column once, and out1 gets the count only.
int ftran_ss_two(slu *s, svec *in1, svec *out1, svec *in2, svec *out2, int save,
                 double *dst2 = nullptr, int *dind2 = nullptr, int *taken2 = nullptr,
                 double *dst1 = nullptr, int *dind1 = nullptr) {
  slu_inv *inv = s->inv;
  double *const y1 = dst1 ? dst1 : s->wout.val;
  int *const list1 = dst1 ? dind1 : out1->ind;
  // Without etas after U, ftran_finish_take only moves U's result from the
  // work vector into dst2: U puts it there itself.
  const bool direct2 = dst2 && inv->update_type != 0;
  double *const y2 = direct2 ? dst2 : s->wout2.val;
  int *const list2 = direct2 ? dind2 : out2->ind;
  int cnt1 = scatter(in1, &s->win);
  bool copy_eta;
  svec *ft = prepare_save(s, save, &copy_eta);
  cnt1 = ftran_lower(inv, s->win.val, s->win.ind, cnt1, ft);
  int cnt2 = scatter(in2, &s->win2);
  cnt2 = ftran_lower(inv, s->win2.val, s->win2.ind, cnt2, nullptr);
  const double dense_at = inv->n * inv->spvtol_ftran * 0.25;
  int oc1 = 0, oc2 = 0;
  if (cnt1 > dense_at && cnt2 > dense_at) {
    const int top1 = top_position(inv, inv->row_key, s->win.ind, cnt1);
    const int top2 = top_position(inv, inv->row_key, s->win2.ind, cnt2);
    ftran_upper_sweep2(inv, s->win.val, top1, y1, list1, &oc1, s->win2.val, top2, y2, list2, &oc2);
  } else {
    oc1 = ftran_upper_sparse(inv, s->win.val, s->win.ind, cnt1, y1, list1);
    oc2 = ftran_upper_sparse(inv, s->win2.val, s->win2.ind, cnt2, y2, list2);
  }
  if (direct2) {
    out2->nnz = oc2;
    *taken2 = oc2;
  } else if (dst2)
    *taken2 = ftran_finish_take(s, out2, oc2, &s->wout2, dst2, dind2);
  else
    ftran_finish(s, out2, oc2, &s->wout2, false);
  if (dst1) {
    out1->nnz = oc1;
    return oc1 <= 0 ? 2015 : 0;
  }
  return ftran_finish(s, out1, oc1, &s->wout, copy_eta);
}

// BTRAN of a dense right-hand side into a dense result. When the result keeps
// the sparse form the input is solved in the work vector, so it stays intact.
void btran_dense_in(slu *s, const svec *in, svec *out) {
  int n = s->n;
  const bool full = s->inv->state == SLU_OK && s->inv->rank == n;
  if (!full) std::memset(out->val, 0, sizeof(double) * n);
  if (out->spflag) {
    std::memcpy(s->win.val, in->val, sizeof(double) * n);
    btran_dd(s->inv, s->win.val, out->val, full);
  } else {
    btran_dd(s->inv, in->val, out->val, full);
  }
  out->nnz = -1;
}

}  // namespace

int slu_do_ftran_ss(slu *s, svec *in, svec *out, int save) {
  if (s->prof_level > 0) slu_tic(s, 2);
  int rc = ftran_ss_one(s, in, out, save, &s->win, &s->wout);
  if (s->prof_level > 0) slu_toc(s, 2);
  return rc;
}

int slu_do_ftran_sd(slu *s, svec *in, svec *out, int save) {
  slu_inv *inv = s->inv;
  if (s->prof_level > 0) slu_tic(s, 2);
  int rc = 0;
  if (in->nnz < 0) {
    ftran_dd(inv, in->val, out->val);
    out->nnz = -1;
  } else if (in->nnz == 0) {
    out->nnz = 0;
  } else {
    int cnt = scatter(in, &s->win);
    bool copy_eta;
    svec *ft = prepare_save(s, save, &copy_eta);
    std::memset(out->val, 0, sizeof(double) * s->n);
    cnt = ftran_lower(inv, s->win.val, s->win.ind, cnt, ft);
    if (cnt > 0) {
      ftran_upper_dense(inv, s->win.val, out->val);
    }
    out->nnz = -1;
    if (copy_eta) {
      std::memcpy(s->spike->val, out->val, sizeof(double) * s->n);
      s->spike->nnz = -1;
    }
  }
  if (s->prof_level > 0) slu_toc(s, 2);
  return rc;
}

bool slu_ftran_take_keeps(const slu *s) {
  return s->update_type == 1 && s->inv && s->inv->update_type != 0;
}

int slu_do_ftran_ss_take(slu *s, svec *in, svec *out, int save, double *dst, int *dind,
                         bool dst_clear) {
  if (in->nnz < 0 || (save && !slu_ftran_take_keeps(s))) return -1;
  slu_inv *inv = s->inv;
  if (s->prof_level > 0) slu_tic(s, 2);
  int cnt = 0;
  if (in->nnz == 0) {
    out->nnz = 0;
  } else if (inv->update_type != 0) {
    // No etas follow U (saving, the route of ftran_ss_one that keeps the
    // spike and packs U's result straight from the solve): U puts each
    // column's value into dst and lists the column in dind itself. Every
    // column comes once with a value past the drop tolerance, so that is
    // what moving the result from the work vector, or taking the packed
    // result, gives.
    cnt = scatter(in, &s->win);
    bool copy_eta;
    svec *ft = prepare_save(s, save, &copy_eta);
    cnt = ftran_lower(inv, s->win.val, s->win.ind, cnt, ft);
    cnt = dst_clear ? ftran_upper_sparse<u_result::onto_clear>(inv, s->win.val, s->win.ind, cnt,
                                                               dst, dind)
                    : ftran_upper_sparse(inv, s->win.val, s->win.ind, cnt, dst, dind);
    out->nnz = cnt;
  } else {
    cnt = scatter(in, &s->win);
    cnt = ftran_lower(inv, s->win.val, s->win.ind, cnt, nullptr);
    const int oc = ftran_upper_sparse(inv, s->win.val, s->win.ind, cnt, s->wout.val, out->ind);
    cnt = ftran_finish_take(s, out, oc, &s->wout, dst, dind);
  }
  if (s->prof_level > 0) slu_toc(s, 2);
  return cnt;
}

int slu_do_ftran_ssss_take(slu *s, svec *in1, svec *out1, svec *in2, svec *out2, int save,
                           double *dst2, int *dind2, double *dst1, int *dind1) {
  if (in1->nnz <= 0 || in2->nnz <= 0) return -1;
  if (dst1 && !(save && slu_ftran_take_keeps(s))) return -1;
  if (s->prof_level > 0) slu_tic(s, 2);
  int cnt2 = 0;
  ftran_ss_two(s, in1, out1, in2, out2, save, dst2, dind2, &cnt2, dst1, dind1);
  if (s->prof_level > 0) slu_toc(s, 2);
  return cnt2;
}

int slu_do_ftran_ssss(slu *s, svec *in1, svec *out1, svec *in2, svec *out2, int save) {
  if (s->prof_level > 0) slu_tic(s, 2);
  int rc1, rc2;
  if (in1->nnz > 0 && in2->nnz > 0) {
    rc1 = ftran_ss_two(s, in1, out1, in2, out2, save);
    rc2 = out2->nnz <= 0 ? 2015 : 0;
  } else {
    rc1 = ftran_ss_one(s, in1, out1, save && in1->nnz > 0, &s->win, &s->wout);
    rc2 = ftran_ss_one(s, in2, out2, 0, &s->win2, &s->wout2);
  }
  if (s->prof_level > 0) slu_toc(s, 2);
  return rc1 ? rc1 : rc2;
}

namespace {

// The row etas and L^T on y after U^T listed oc rows in out; the rows of
// the result listed in out in the order asked (count returned).
template <l_order Order = l_order::increasing>
int btran_after_upper(const slu_inv *inv, double *y, int *out, int oc) {
  if (oc > inv->n * inv->spvtol_btran * 0.25) {
    // Dense already: the row etas and L^T run unlisted, and the final
    // sweep lists the result.
    if (inv->update_type == 1) rowetas_dense(inv, y);
    if (inv->dense_l) btran_dense_l(inv, y, nullptr, 0, inv->eps_nonz);
    return btran_lower_sweep<Order>(inv, y, inv->n - 1, out, 0);
  }
  oc = btran_rowetas_sparse(inv, y, out, oc);
  return btran_lower_sparse<Order>(inv, y, out, oc);
}

// Backward solve of a listed right-hand side with entries: the result in
// the work vector wout, its rows listed in out->ind in the order asked
// (count returned).
template <l_order Order = l_order::increasing>
int btran_listed(slu *s, const svec *in, svec *out) {
  slu_inv *inv = s->inv;
  int cnt = scatter(in, &s->win);
  int oc = btran_upper_sparse(inv, s->win.val, s->win.ind, cnt, s->wout.val, out->ind);
  return btran_after_upper<Order>(inv, s->wout.val, out->ind, oc);
}

}  // namespace

int slu_do_btran_ss_take(slu *s, svec *in, svec *out, double *dst, int *dind, int top,
                         bool dst_clear) {
  if (s->prof_level > 0) slu_tic(s, 3);
  slu_inv *inv = s->inv;
  if (in->nnz == 0) {
    out->nnz = 0;
  } else if (dst_clear) {
    // dst holds no nonzero: after U^T the solve runs in dst itself, from
    // U^T's rows moved over, and leaves the result there (a row below the
    // drop tolerance cleared, a zero of either sign in place, as in the
    // work vector). Every row the solve lists is listed once and nonzero
    // (a listed row that cancels keeps a marker value, so it is never a
    // fill again, and each is finished once), so the taking would put each
    // one in dst and list it in increasing step order: the list, found in
    // decreasing order, goes over reversed (out's own stays as found).
    const int cnt = scatter(in, &s->win);
    int *const ind = out->ind;
    const int upper = btran_upper_sparse(inv, s->win.val, s->win.ind, cnt, s->wout.val, ind);
    double *__restrict wv = s->wout.val;
    for (int k = 0; k < upper; ++k) {
      const int i = ind[k];
      dst[i] = wv[i];
      wv[i] = 0;
    }
    const int oc = btran_after_upper<l_order::decreasing>(inv, dst, ind, upper);
    out->nnz = oc;
    int *__restrict to = dind + top;
    for (int k = 0; k < oc; ++k) to[k] = ind[oc - 1 - k];
    top += oc;
  } else {
    const int oc = btran_listed<l_order::decreasing>(s, in, out);
    out->nnz = oc;
    // Each listed row's value moves from the work vector straight into
    // dst, in increasing step order: a row listed twice finds its work
    // entry cleared the second time. The list comes in decreasing order
    // and is reversed on the way: each exchange of the two ends brings the
    // row that goes first to the front, and once the ends meet the rest is
    // in place. The count a word wide while it indexes dind.
    // The two tests on the bits (zero of either sign, as v == 0.0 and
    // dst[i] != 0.0 read them): the compares of doubles cost a second
    // branch each for the unordered case.
    double *__restrict wv = s->wout.val;
    int *const ind = out->ind;
    std::size_t t = static_cast<std::size_t>(top);
    auto take = [&](int i) {
      const double v = wv[i];
      wv[i] = 0;
      if (lu_vec::zero_bits(&v) || !lu_vec::zero_bits(dst + i)) return;
      dst[i] = v;
      dind[t++] = i;
    };
    int a = 0, b = oc - 1;
    for (; a < b; ++a, --b) {
      const int lo = ind[a], hi = ind[b];
      ind[a] = hi;
      ind[b] = lo;
      take(hi);
    }
    for (int k = a; k < oc; ++k) take(ind[k]);
    top = static_cast<int>(t);
  }
  if (s->prof_level > 0) slu_toc(s, 3);
  return top;
}

int slu_do_btran_ss(slu *s, svec *in, svec *out) {
  if (s->prof_level > 0) slu_tic(s, 3);
  int rc = 0;
  if (in->nnz < 0) {
    btran_dense_in(s, in, out);
  } else if (in->nnz == 0) {
    out->nnz = 0;
  } else {
    const int oc = btran_listed(s, in, out);
    out->nnz = oc;
    if (out->spflag) {
      out->xval = s->wout.val;
    } else {
      for (int k = 0; k < oc; ++k) {
        int i = out->ind[k];
        out->val[k] = s->wout.val[i];
        s->wout.val[i] = 0;
      }
      if (oc <= 0) rc = 2015;
    }
  }
  if (s->prof_level > 0) slu_toc(s, 3);
  return rc;
}

int slu_do_btran_sd(slu *s, svec *in, svec *out) {
  slu_inv *inv = s->inv;
  int n = s->n;
  if (s->prof_level > 0) slu_tic(s, 3);
  if (in->nnz < 0) {
    btran_dense_in(s, in, out);
  } else if (in->nnz == 0) {
    out->nnz = 0;
  } else {
    int cnt = scatter(in, &s->win);
    std::memset(out->val, 0, sizeof(double) * n);
    int oc = btran_upper_sparse(inv, s->win.val, s->win.ind, cnt, out->val, s->wout.ind);
    if (inv->update_type == 1)
      for (int k = inv->top - 1; k >= inv->mark; --k) eta_col(inv, k, out->val);
    (void)oc;
    btran_lower_dense(inv, out->val);
    out->nnz = -1;
    if (out->spflag) out->xval = out->val;
  }
  if (s->prof_level > 0) slu_toc(s, 3);
  return 0;
}
