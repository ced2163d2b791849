// slu factorisation: one attempt of P*B*Q = L*U by singleton passes and a
// right-looking Markowitz elimination with threshold pivoting on buckets.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "lu/slu.h"
#include "lu/lu_common.h"

namespace {

constexpr int kActive = -5;

// Outcomes of the dense finish, and the largest block it takes (its buffer
// is kept between factorisations).
constexpr int kDenseDone = 1, kDenseNotYet = 0, kDenseFailed = -1;
constexpr int kDenseMaxDim = 3000;

// An entry left by elimination at this fraction of the basis's largest entry
// is cancellation noise, not a pivot: taken as one, it would make a basis
// that is singular to working precision pass as regular (its inverse and the
// duals read from it then hold figures near 1e16).
constexpr double kRoundingLevel = 1e-14;

// Bucket lists. Nodes 0..n-1, bucket heads n+k, candidate head 2n+1.
// key: bucket number, -1 in no list, -2 in the candidate list.
inline void bk_unlink(slu_bucket &b, int x) {
  if (b.key[x] == -1) return;
  b.next[b.prev[x]] = b.next[x];
  b.prev[b.next[x]] = b.prev[x];
  b.key[x] = -1;
}
inline void bk_front(slu_bucket &b, int n, int x, int k) {
  bk_unlink(b, x);
  int h = n + k;
  b.next[x] = b.next[h];
  b.prev[x] = h;
  b.prev[b.next[h]] = x;
  b.next[h] = x;
  b.key[x] = k;
}
inline void bk_back(slu_bucket &b, int n, int x, int k) {
  bk_unlink(b, x);
  int h = n + k;
  b.prev[x] = b.prev[h];
  b.next[x] = h;
  b.next[b.prev[h]] = x;
  b.prev[h] = x;
  b.key[x] = k;
}
inline void bk_empty(slu_bucket &b, int h) { b.next[h] = b.prev[h] = h; }

inline void pivot(slu_inv *inv, int r, int c, double p) {
  int k = inv->rank;
  inv->piv_row[k] = r;
  inv->piv_col[k] = c;
  inv->row_step[r] = k;
  inv->col_step[c] = k;
  double d = 1.0 / p;
  inv->dinv[r] = d;
  double ad = std::fabs(d);
  if (ad > inv->umax) inv->umax = ad;
  if (ad > inv->dmax) inv->dmax = ad;
  if (ad < inv->dmin) inv->dmin = ad;
  inv->rank = k + 1;
}

// Position of `what` among entries [lo, hi) of idx, searching from the end.
inline int find_back(const int *idx, int lo, int hi, int what) {
  return lu_vec::find_last_in(idx, lo, hi, what);
}

// Removes row r from the active part of column c (it stays in the pattern).
inline bool remove_active(slu_inv *inv, int c, int r) {
  slu_file &f = inv->col;
  int end = f.beg[c] + f.len[c];
  int first = end - inv->col_act[c];
  int k = find_back(f.idx, first, end, r);
  if (k < 0) return false;
  f.idx[k] = f.idx[first];
  f.idx[first] = r;
  inv->col_act[c] -= 1;
  return true;
}

// Removes row r from the pattern of column c (r must be in the active part).
inline bool remove_pattern(slu_inv *inv, int c, int r) {
  slu_file &f = inv->col;
  int end = f.beg[c] + f.len[c];
  int k = find_back(f.idx, f.beg[c], end, r);
  if (k < 0) return false;
  f.idx[k] = f.idx[end - 1];
  f.len[c] -= 1;
  inv->col_act[c] -= 1;
  return true;
}

// Removes the entry of column c from row r; answers its value through v.
inline bool take_from_row(slu_inv *inv, int r, int c, double *v) {
  slu_file &f = inv->row;
  int b = f.beg[r], l = f.len[r];
  int k = find_back(f.idx, b, b + l, c);
  if (k < 0) return false;
  *v = f.val[k];
  f.idx[k] = f.idx[b + l - 1];
  f.val[k] = f.val[b + l - 1];
  f.len[r] = l - 1;
  return true;
}

// The column file's indices made n long. Nothing in them is read before the
// columns are copied in, so the array is replaced rather than grown (and
// left as it was when there is no room).
bool renew_ints(int **p, long long n) {
  int *q = static_cast<int *>(std::malloc(static_cast<size_t>(n) * sizeof(int)));
  if (!q) return false;
  std::free(*p);
  *p = q;
  return true;
}

// The columns are asked for kColumnsAhead places ahead of the one at hand
// and the entries of each are fetched half as far ahead: in a large basis
// each column and its entries lie anywhere in the owner's storage, and a
// pass that waited for each in turn would spend most of its time there.
// The column access only reads the owner's arrays, so asking earlier
// changes nothing it answers.
constexpr int kColumnsAhead = 32;

void ask_column(slu_inv *inv, int j) {
  int *ind = nullptr;
  double *val = nullptr;
  inv->bcol_len[j] = inv->colfn(inv->owner, inv->header[j], &ind, &val, inv->header);
  inv->bcol_ind[j] = ind;
  inv->bcol_val[j] = val;
}

// Basis column j into bcol_*: read from the owner's table when it has one
// (with the arrays in locals, no call per column), else asked for.
struct column_reader {
  slu_inv *inv;
  const lu_spcol *tab;
  const int *header;
  int *len;
  int **ind;
  double **val;
  explicit column_reader(slu_inv *v)
      : inv(v), tab(v->coltab), header(v->header), len(v->bcol_len), ind(v->bcol_ind),
        val(v->bcol_val) {}
  void operator()(int j) const {
    if (!tab) {
      ask_column(inv, j);
      return;
    }
    const lu_spcol &c = tab[header[j]];
    len[j] = c.len;
    ind[j] = c.ind;
    val[j] = c.val;
  }
};

// The pass over the basis columns: the row counts of the columns of two or
// more entries go into R.room, C.beg gets each column's start in the column
// file (the room is made here; the indices are copied by the second pass,
// which reads the owner's arrays kept in bcol_ind and bcol_val), and the
// singleton columns are pivoted on the way, in basis order (their pivots
// take the steps they would take in one pass over all columns), so that
// the rows they pivot are known while the other columns are copied.
// Returns the number of entries to copy, -1 when the file could not grow.
// The pivots of the singleton columns of read_basis_columns (most columns
// of a basis near the slack one), with the rank and the extreme values in
// locals: kept in the record, each would be reloaded and stored at every
// pivot, as any store into the integer arrays might change them. The
// record gets them back before anything else reads them (`put`).
struct singleton_pivots {
  slu_inv *inv;
  int *piv_row, *piv_col, *row_step, *col_step, *col_act, *clen, *croom;
  double *dinv;
  int rank;
  double amax, umax, dmax, dmin;
  explicit singleton_pivots(slu_inv *v)
      : inv(v), piv_row(v->piv_row), piv_col(v->piv_col), row_step(v->row_step),
        col_step(v->col_step), col_act(v->col_act), clen(v->col.len), croom(v->col.room),
        dinv(v->dinv), rank(v->rank), amax(v->amax), umax(v->umax), dmax(v->dmax),
        dmin(v->dmin) {}
  void put() const {
    inv->rank = rank;
    inv->amax = amax;
    inv->umax = umax;
    inv->dmax = dmax;
    inv->dmin = dmin;
  }
  // Basis column l of fewer than two entries, in basis order: its entry is
  // pivoted in its row unless the row is taken (an empty or zero column, or
  // a taken row, leaves the basis singular).
  void column(int l, int len, const int *ind, const double *val) {
    col_act[l] = 0;
    clen[l] = croom[l] = 0;
    if (len <= 0 || val[0] == 0.0) {
      col_step[l] = -3;
      inv->state = SLU_SINGULAR;
      return;
    }
    const int i = ind[0];
    if (row_step[i] != kActive) {
      col_step[l] = -2;
      inv->state = SLU_SINGULAR;
      return;
    }
    const int k = rank;
    piv_row[k] = i;
    piv_col[k] = l;
    row_step[i] = k;
    col_step[l] = k;
    const double d = 1.0 / val[0];
    dinv[i] = d;
    const double ad = std::fabs(d);
    if (ad > umax) umax = ad;
    if (ad > dmax) dmax = ad;
    if (ad < dmin) dmin = ad;
    rank = k + 1;
    const double a = std::fabs(val[0]);
    if (a > amax) amax = a;
  }
};

long long read_basis_columns(slu_inv *inv) {
  const int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  long long S = 0;
  singleton_pivots piv(inv);
  int *const multi = inv->ord_col;
  int nmulti = 0;
  const column_reader ask(inv);
  const bool ahead = n >= inv->ahead_min;
  int *const cbeg = C.beg;
  // Basis column j (len entries ind, val): its start in the column file,
  // then its row counts or its singleton pivot. False when the file could
  // not grow.
  auto take = [&](int j, int len, const int *ind, const double *val) {
    cbeg[j] = static_cast<int>(S);
    if (len < 2) {
      piv.column(j, len, ind, val);
      return true;
    }
    multi[nmulti++] = j;
    const long long need = S + len;
    if (need > C.cap) {
      const long long cap = std::max(need, 2 * S + 16);
      if (!renew_ints(&C.idx, cap)) return false;
      C.cap = static_cast<int>(cap);
    }
    int *__restrict room = R.room;
    for (int k = 0; k < len; ++k) room[ind[k]] += 1;
    S = need;
    return true;
  };
  bool ok = true;
  if (!ahead && ask.tab) {
    // Read from the table as each column is reached (every column's entries
    // are kept, though only those of two or more entries are read again).
    // Which columns are singletons follows the random pattern of slack and
    // structural columns in the basis, so the columns are first sorted onto
    // two lists without a branch, each getting its start in the column file
    // on the way. The singleton columns are then pivoted in basis order and
    // the others counted into the rows, as one pass over all columns would.
    const lu_spcol *const tab = ask.tab;
    const int *const header = ask.header;
    int *const blen = ask.len;
    int **const bind = ask.ind;
    double **const bval = ask.val;
    // The singular columns are listed only once the factors are made: their
    // array holds the singleton columns until then.
    int *const single = inv->sing_cols;
    int nsingle = 0;
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = tab[header[j]];
      const int len = c.len;
      blen[j] = len;
      bind[j] = c.ind;
      bval[j] = c.val;
      cbeg[j] = static_cast<int>(S);
      const int m = len >= 2;
      multi[nmulti] = j;
      nmulti += m;
      single[nsingle] = j;
      nsingle += 1 - m;
      S += len & -m;
    }
    // The file grows as it would had the columns been taken one by one.
    if (S > C.cap) {
      long long s = 0;
      for (int t = 0; t < nmulti; ++t) {
        const long long need = s + blen[multi[t]];
        if (need > C.cap) {
          const long long cap = std::max(need, 2 * s + 16);
          if (!renew_ints(&C.idx, cap)) {
            ok = false;
            break;
          }
          C.cap = static_cast<int>(cap);
        }
        s = need;
      }
    }
    if (ok) {
      for (int t = 0; t < nsingle; ++t) {
        const int j = single[t];
        piv.column(j, blen[j], bind[j], bval[j]);
      }
      int *__restrict room = R.room;
      for (int t = 0; t < nmulti; ++t) {
        const int j = multi[t];
        const int *const ind = bind[j];
        for (int k = 0, len = blen[j]; k < len; ++k) room[ind[k]] += 1;
      }
    }
  } else {
    if (ahead)
      for (int j = 0; j < std::min(n, kColumnsAhead); ++j) ask(j);
    for (int j = 0; j < n && ok; ++j) {
      if (!ahead) {
        ask(j);
      } else {
        // The table entry itself is fetched twice as far ahead as it is
        // read: the heading visits the table in no useful order.
        if (ask.tab && j + 2 * kColumnsAhead < n)
          __builtin_prefetch(ask.tab + ask.header[j + 2 * kColumnsAhead]);
        if (j + kColumnsAhead < n) ask(j + kColumnsAhead);
        if (j + kColumnsAhead / 2 < n) {
          __builtin_prefetch(inv->bcol_ind[j + kColumnsAhead / 2]);
          __builtin_prefetch(inv->bcol_val[j + kColumnsAhead / 2]);
        }
        // The row counts the column a few places on adds to (its entries
        // were fetched by now): they lie anywhere in R.room.
        if (j + kColumnsAhead / 4 < n) {
          const int a = j + kColumnsAhead / 4;
          const int *const ia = inv->bcol_ind[a];
          const int la = inv->bcol_len[a];
          if (la >= 2)
            for (int k = 0; k < la; ++k) __builtin_prefetch(R.room + ia[k]);
        }
      }
      ok = take(j, inv->bcol_len[j], inv->bcol_ind[j], inv->bcol_val[j]);
    }
  }
  piv.put();
  inv->bcol_nmulti = ok ? nmulti : 0;
  return ok ? S : -1;
}

// Entry k of a column (row x), w of its entries before it being in pivot
// rows: if row x is pivoted (f) it goes to place w and the entry there to
// place k. Made without a branch, as which rows are pivoted
// follows the random pattern of slack and structural columns in the basis.
// Returns the count of entries in pivot rows with entry k.
[[gnu::always_inline]] inline int pivot_row_to_front(int *ci, int k, int w, int x, bool f) {
  // Masks, as the compiler turns selects back into a branch.
  const int y = ci[w];
  const int d = (x ^ y) & -static_cast<int>(f);
  ci[k] = x ^ d;
  ci[w] = y ^ d;
  return w + f;
}

// The columns of two or more entries that lost rows to the singleton
// pivots, put in the order the singleton pass leaves them: its exchanges on
// the column as given, pivot rows to the front in turn. Made in place: the
// exchange at entry k writes only entries up to k, so entry k is still the
// one given when it is reached.
void order_ready_columns(slu_inv *inv) {
  const slu_file &C = inv->col;
  const int *const row_step = inv->row_step;
  const int *const multi = inv->ord_col;
  for (int t = 0; t < inv->bcol_nmulti; ++t) {
    const int l = multi[t];
    const int len = inv->bcol_len[l];
    if (inv->col_act[l] == len) continue;
    int *__restrict ci = C.idx + C.beg[l];
    int w = 0;
    for (int k = 0; k < len; ++k) {
      const int i = ci[k];
      w = pivot_row_to_front(ci, k, w, i, row_step[i] >= 0);
    }
  }
}

// The columns copied in the singleton pass's order while every column so
// far kept two or more active rows, put back as given once one does not:
// the pass then starts from the columns as given. Only a column that lost
// rows was reordered.
__attribute__((noinline)) void restore_given_order(slu_inv *inv, int upto) {
  const slu_file &C = inv->col;
  const int *const multi = inv->ord_col;
  for (int t = 0; t <= upto; ++t) {
    const int l = multi[t];
    const int len = inv->bcol_len[l];
    if (inv->col_act[l] == len) continue;
    std::copy_n(inv->bcol_ind[l], len, C.idx + C.beg[l]);
  }
}

// Copies column l (len entries ind, cv) into the row file and into ci, and
// raises amax to its largest magnitude; returns the number of its entries in
// pivot rows. Ordered: the singleton pass's exchanges are made as the column
// is copied, a pivot row going to the front in turn and the entry there to
// its place (the store at entry k writes only entries up to k).
template <bool Ordered>
[[gnu::always_inline]] inline int copy_column(int len, const int *__restrict ind,
                                              const double *__restrict cv, int l,
                                              int *__restrict rend, int *__restrict ridx,
                                              double *__restrict rval, const int *row_step,
                                              int *__restrict ci, double &amax_io) {
  double amax = amax_io;
  int w = 0;
  for (int k = 0; k < len; ++k) {
    const int i = ind[k];
    const int p = rend[i]++;
    ridx[p] = l;
    rval[p] = cv[k];
    const double a = std::fabs(cv[k]);
    if (a > amax) amax = a;
    if constexpr (Ordered) {
      ci[k] = i;
      w = pivot_row_to_front(ci, k, w, i, row_step[i] >= 0);
    } else {
      ci[k] = i;
      w += row_step[i] >= 0;
    }
  }
  amax_io = amax;
  return w;
}

// The column file's list of vectors in index order, which only the
// elimination of a kernel reads (moving the columns that fill in to the end
// of the file); without a kernel build_ucols lays the list anew.
void init_col_list(slu_inv *inv) {
  const int n = inv->n;
  int *__restrict next = inv->col.next, *__restrict prev = inv->col.prev;
  for (int i = 0; i < n; ++i) {
    next[i] = i + 1;
    prev[i] = i - 1;
  }
  if (n > 0) {
    prev[0] = n;
    next[n] = 0;
    prev[n] = n - 1;
  } else {
    next[n] = prev[n] = n;
  }
}

void init_factor(slu_inv *inv) {
  int n = inv->n;
  inv->rank = 0;
  inv->dense_dim = 0;
  inv->dense_l = 0;
  inv->state = SLU_OK;
  inv->dinv_fresh = 0;
  inv->nsing_rows = inv->nsing_cols = inv->nempty_rows = inv->nempty_cols = 0;
  inv->nkern_rows = -1;
  inv->mark = inv->top = 0;
  inv->l_beg[0] = 0;
  inv->amax = 0;
  inv->umax = 0;
  inv->dmax = 0;
  inv->dmin = 1e30;
  slu_file &R = inv->row, &C = inv->col;
  // Array by array: each is its own allocation, and one loop storing into
  // all of them through the record would be kept to one entry at a time.
  std::fill_n(inv->row_step, n, kActive);
  std::fill_n(inv->col_step, n, kActive);
  std::fill_n(inv->piv_row, n, kActive);
  std::fill_n(inv->piv_col, n, kActive);
  std::fill_n(R.room, n, 0);
  // The row file's list of vectors in index order; the column file's is
  // laid only for a kernel (init_col_list).
  {
    int *__restrict rnext = R.next, *__restrict rprev = R.prev;
    for (int i = 0; i < n; ++i) {
      rnext[i] = i + 1;
      rprev[i] = i - 1;
    }
  }
  const long long S = read_basis_columns(inv);
  if (S < 0 || slu_resize_lu(inv, static_cast<int>(S)) != 0) {
    std::fill_n(R.len, n, 0);
    init_col_list(inv);
    inv->state = SLU_NOMEM;
    return;
  }
  // R.len is first set here (the pass above reads only R.room): it holds
  // each row's fill position while the columns are copied in.
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    R.beg[i] = pos;
    R.len[i] = pos;
    pos += R.room[i];
  }
  if (n > 0) {
    R.prev[0] = n;
    R.next[n] = 0;
    R.prev[n] = n - 1;
  } else {
    R.next[n] = R.prev[n] = n;
  }
  R.used = pos;
  // The columns of two or more entries go into the rows and into C as
  // given, their active counts being what the singleton pivots leave. Only
  // when some column keeps fewer than two active rows does the singleton
  // pass have pivots or empty columns to find; it then starts from the
  // columns as given, which is how C holds them (cols_ready stays 0). With
  // order_on_copy off it always does. Otherwise each column that lost rows
  // is put in the order that pass would leave it (pivot rows first, active
  // rows last) by its exchanges. When the last basis was ready they are made
  // as each column is copied while every column so far is ready, the first
  // that is not putting those back as given (restore_given_order) and the
  // rest being copied as given. Otherwise the copy keeps the given order and
  // the exchanges are made in place below should every column be ready:
  // most bases after one that leaves some column short do the same, and
  // then nothing is put back.
  int cu = 0;
  bool ready = true;
  bool ordering = inv->order_on_copy != 0 && inv->cols_ready != 0;
  // The row file's arrays in locals: its stores would otherwise make every
  // array be reloaded from the record at each entry.
  int *__restrict rend = R.len;
  int *__restrict ridx = R.idx;
  double *__restrict rval = R.val;
  const int *const row_step = inv->row_step;
  const int *const multi = inv->ord_col;
  const int nmulti = inv->bcol_nmulti;
  const bool ahead = n >= inv->ahead_min;
  for (int t = 0; t < nmulti; ++t) {
    // The columns' entries, read here a second time, are fetched ahead as
    // in the first pass (they have left the cache since in a large basis).
    if (ahead && t + kColumnsAhead / 2 < nmulti) {
      const int a = multi[t + kColumnsAhead / 2];
      __builtin_prefetch(inv->bcol_ind[a]);
      __builtin_prefetch(inv->bcol_val[a]);
    }
    // The fill positions and the row steps of the column a few places on.
    if (ahead && t + kColumnsAhead / 4 < nmulti) {
      const int a = multi[t + kColumnsAhead / 4];
      const int *const ia = inv->bcol_ind[a];
      for (int k = 0, la = inv->bcol_len[a]; k < la; ++k) {
        __builtin_prefetch(rend + ia[k]);
        __builtin_prefetch(row_step + ia[k]);
      }
    }
    const int l = multi[t];
    const int len = inv->bcol_len[l];
    const int *__restrict ind = inv->bcol_ind[l];
    const double *__restrict cv = inv->bcol_val[l];
    int *__restrict ci = C.idx + cu;
    double amax = inv->amax;
    const int w = ordering ? copy_column<true>(len, ind, cv, l, rend, ridx, rval, row_step, ci, amax)
                           : copy_column<false>(len, ind, cv, l, rend, ridx, rval, row_step, ci, amax);
    inv->amax = amax;
    cu += len;
    C.len[l] = C.room[l] = len;
    inv->col_act[l] = len - w;
    if (len - w < 2) {
      if (ordering) restore_given_order(inv, t);
      ready = false;
      ordering = false;
    }
  }
  C.used = cu;
  if (ready && inv->order_on_copy && !ordering) order_ready_columns(inv);
  for (int i = 0; i < n; ++i) rend[i] -= R.beg[i];
  inv->cols_ready = ready && inv->order_on_copy ? 1 : 0;
}

// Column c of rem_singleton_cols has one row left that is not processed
// (the row of step i is the last one processed): that row goes to the end of
// the column, leaves it and is pivoted there.
__attribute__((noinline)) void pivot_last_row(slu_inv *inv, int c, int i) {
  slu_file &C = inv->col;
  const int *const row_step = inv->row_step;
  int b = C.beg[c], end = b + C.len[c], k = end - 1;
  for (; k >= b; --k) {
    int st = row_step[C.idx[k]];
    if (st < 0 || st > i) break;
  }
  if (k < b) {
    inv->col_step[c] = -3;
    inv->state = SLU_SINGULAR;
    inv->col_act[c] = 0;
    return;
  }
  int h = C.idx[k];
  C.idx[k] = C.idx[end - 1];
  C.idx[end - 1] = h;
  C.len[c] -= 1;
  inv->col_act[c] = 0;
  if (inv->row_step[h] == kActive) {
    double v;
    if (take_from_row(inv, h, c, &v) && v != 0.0) {
      pivot(inv, h, c, v);
    } else {
      inv->row_step[h] = -3;
      inv->state = SLU_SINGULAR;
    }
  } else {
    inv->col_step[c] = -2;
    inv->state = SLU_SINGULAR;
  }
}

// The rows rem_singleton_cols processes, and the columns and rows each one
// reaches, lie anywhere in arrays of the basis's order: in a large basis
// nearly every one of them is a cache miss, and the pass, which waits for
// each in turn, spends most of its time there. The rows already listed
// ahead of the one at hand (the pivot sequence runs ahead of the pass) are
// fetched in stages, each stage reading what the one before fetched: a
// row's start and length, its entries, its columns' starts and counts,
// their entries, and the rows those name. Only reads: the pass sees the
// same data whether or not a fetch lands in time.
constexpr int kCascadeAhead = 12;

struct cascade_prefetch {
  const int *piv_row, *rbeg, *rlen, *ridx, *cbeg, *clen, *cidx, *col_act, *row_step;
  const double *rval;
  explicit cascade_prefetch(const slu_inv *v)
      : piv_row(v->piv_row), rbeg(v->row.beg), rlen(v->row.len), ridx(v->row.idx),
        cbeg(v->col.beg), clen(v->col.len), cidx(v->col.idx), col_act(v->col_act),
        row_step(v->row_step), rval(v->row.val) {}
  // Stages for the rows of steps i + 6D, ..., i + D (those before `rank`).
  void operator()(int i, int rank) const {
    constexpr int D = kCascadeAhead;
    if (i + 6 * D < rank) {
      const int r = piv_row[i + 6 * D];
      __builtin_prefetch(rbeg + r);
      __builtin_prefetch(rlen + r);
    }
    if (i + 5 * D < rank) {
      const int r = piv_row[i + 5 * D];
      if (rlen[r] > 0) __builtin_prefetch(ridx + rbeg[r]);
    }
    if (i + 4 * D < rank) {
      const int r = piv_row[i + 4 * D];
      const int *const e = ridx + rbeg[r];
      for (int k = 0, l = rlen[r]; k < l; ++k) {
        __builtin_prefetch(col_act + e[k]);
        __builtin_prefetch(cbeg + e[k]);
        __builtin_prefetch(clen + e[k]);
      }
    }
    if (i + 3 * D < rank) {
      const int r = piv_row[i + 3 * D];
      const int *const e = ridx + rbeg[r];
      for (int k = 0, l = rlen[r]; k < l; ++k) __builtin_prefetch(cidx + cbeg[e[k]]);
    }
    // Only a column about to lose its last but one active row has a row to
    // pivot: its rows, then their entries, are wanted next.
    if (i + 2 * D < rank)
      last_but_one_rows(piv_row[i + 2 * D], [this](int x) {
        __builtin_prefetch(row_step + x);
        __builtin_prefetch(rbeg + x);
        __builtin_prefetch(rlen + x);
      });
    if (i + D < rank)
      last_but_one_rows(piv_row[i + D], [this](int x) {
        if (row_step[x] != kActive) return;
        __builtin_prefetch(ridx + rbeg[x]);
        __builtin_prefetch(rval + rbeg[x]);
      });
  }
  // f(x) for every row x of the columns of row r that are about to lose
  // their last but one active row.
  template <class F>
  void last_but_one_rows(int r, F f) const {
    const int *const e = ridx + rbeg[r];
    for (int k = 0, l = rlen[r]; k < l; ++k) {
      const int c = e[k];
      if (col_act[c] != 2) continue;
      const int *const ci = cidx + cbeg[c];
      for (int t = 0, m = clen[c]; t < m; ++t) f(ci[t]);
    }
  }
};

// Column c of rem_singleton_cols has no row left.
__attribute__((noinline)) void empty_column(slu_inv *inv, int c) {
  inv->col_step[c] = -3;
  inv->state = SLU_SINGULAR;
}

// Pivot rows are processed in step order; a row counts as removed from the
// active part of its columns once processed (its step is at most the current
// one). The active parts are counted down here and put back in order (pivot
// rows first, active rows last) at the end, so that long columns are not
// searched once per pivot row. The columns counted down are the ones whose
// active part is left shorter than their pattern but not empty (every
// column of two or more entries starts with the two equal). Nothing is
// left to do when the copy of the columns did it (cols_ready).
// The rows of the singleton columns' pivots (the steps below the rank on
// entry) are the first the pass processes, and they only count down the
// columns they cross, which the copy of the columns counted already: the
// active counts it left are the ones those rows leave. So only a column
// left with one active row has anything to do there: it is pivoted when
// the pass would reach it, at the latest of its pivot rows, in that row's
// entry order (the rows of the singleton pivots do not change meanwhile:
// the pivots below take entries from active rows only). False, with
// nothing changed, when some column is left with no active row: the pass
// then goes over those rows one by one.
bool first_rows_by_columns(slu_inv *inv) {
  const int *const col_act = inv->col_act;
  const int *const multi = inv->ord_col;
  const int nm = inv->bcol_nmulti;
  long long *const ev = inv->ord_keys;
  int ne = 0;
  bool empty = false;
  // The columns left with one active row, gathered without a branch.
  int *const one = inv->sing_cols;
  for (int t = 0; t < nm; ++t) {
    const int c = multi[t];
    const int a = col_act[c];
    one[ne] = c;
    ne += a == 1;
    empty |= a <= 0;
  }
  if (empty) return false;
  const slu_file &R = inv->row, &C = inv->col;
  const int *const row_step = inv->row_step;
  for (int k = 0; k < ne; ++k) {
    const int c = one[k];
    const int *const ci = C.idx + C.beg[c];
    int last = -1;
    for (int e = 0, l = C.len[c]; e < l; ++e) last = std::max(last, row_step[ci[e]]);
    const int r = inv->piv_row[last];
    const int pos = lu_vec::find_last(R.idx + R.beg[r], R.len[r], c);
    ev[k] = static_cast<long long>(last) << 32 | static_cast<unsigned>(pos);
  }
  // Few columns: by insertion.
  for (int k = 1; k < ne; ++k) {
    const long long v = ev[k];
    int j = k;
    for (; j > 0 && ev[j - 1] > v; --j) ev[j] = ev[j - 1];
    ev[j] = v;
  }
  for (int k = 0; k < ne; ++k) {
    const int i = static_cast<int>(ev[k] >> 32);
    const int r = inv->piv_row[i];
    const int c = R.idx[R.beg[r] + static_cast<int>(ev[k] & 0xffffffff)];
    pivot_last_row(inv, c, i);
  }
  return true;
}

__attribute__((noinline)) void rem_singleton_cols(slu_inv *inv) {
  slu_file &R = inv->row, &C = inv->col;
  if (inv->cols_ready) return;
  const int rank0 = inv->rank;
  int i0 = rank0;
  if (!first_rows_by_columns(inv)) {
    // The columns as given (so the copy left them), with their full active
    // counts.
    for (int t = 0; t < inv->bcol_nmulti; ++t) {
      const int l = inv->ord_col[t];
      inv->col_act[l] = inv->bcol_len[l];
    }
    i0 = 0;
  }
  // The arrays in locals: the stores into them would otherwise make each be
  // reloaded from the record at every entry.
  int *const col_act = inv->col_act;
  const int *const row_step = inv->row_step;
  const int *const rbeg = R.beg, *const rlen = R.len;
  const cascade_prefetch ahead(inv);
  const bool far = inv->n >= inv->ahead_min;
  for (int i = i0; i < inv->rank; ++i) {
    if (far) ahead(i, inv->rank);
    const int r = inv->piv_row[i];
    // Row r is processed: the rows whose entries move below have later steps.
    const int *const rrow = R.idx + rbeg[r];
    const int len = rlen[r];
    for (int e = 0; e < len; ++e) {
      const int c = rrow[e];
      const int a = col_act[c] - 1;
      if (a >= 1) {
        col_act[c] = a;
        if (a == 1) pivot_last_row(inv, c, i);
      } else {
        // Counted down to nothing here, or earlier (col_act stays at 0).
        if (a == 0) col_act[c] = 0;
        empty_column(inv, c);
      }
    }
  }
  // Only columns of two or more entries can have an active part left.
  int *const cidx = C.idx;
  const int *const cbeg = C.beg, *const clen = C.len;
  const int *const multi = inv->ord_col;
  for (int t = 0; t < inv->bcol_nmulti; ++t) {
    const int c = multi[t];
    const int act = col_act[c];
    if (act <= 0 || act >= clen[c]) continue;
    const int b = cbeg[c], end = b + clen[c];
    int w = b;
    for (int k = b; k < end; ++k) {
      const int x = cidx[k];
      w = pivot_row_to_front(cidx, k, w, x, row_step[x] >= 0);
    }
  }
}

void close_l(slu_inv *inv, int end) {
  inv->l_beg[inv->top] = end;
  if (end == inv->l_beg[inv->top - 1]) inv->top -= 1;
}

void rem_singleton_rows(slu_inv *inv) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  // The queue lives in the marker array (all zero on entry) and only its
  // used stretch [rank, qhi) is cleared at the end.
  int *q = inv->marker;
  int qe = inv->rank;
  // The active rows are listed on the way for the kernel's set-up (each
  // index written, kept by advancing over it).
  int *const act = inv->sing_rows;
  int na = 0;
  {
    const int *const row_step = inv->row_step;
    for (int i = 0; i < n; ++i) {
      act[na] = i;
      na += row_step[i] == kActive;
    }
  }
  // The active rows of one entry, queued in index order from the list just
  // made: whether a row is active follows the random pattern of slack and
  // structural columns in the basis, so neither test is a branch. Each row
  // is written and kept by advancing over it; the queue stays below n (it
  // holds at most na rows past rank), and the place after its end, written
  // last, is cleared again.
  {
    const int *const rlen = R.len;
    for (int k = 0; k < na; ++k) {
      const int i = act[k];
      q[qe] = i;
      qe += rlen[i] == 1;
    }
    if (qe < n) q[qe] = 0;
  }
  inv->nkern_rows = na;
  int p = inv->rank;
  const int q0 = inv->rank;
  int qhi = qe;
  while (p < qe) {
    if (qe > qhi) qhi = qe;
    int r = q[p];
    if (inv->row_step[r] != kActive || R.len[r] != 1) {
      q[p] = q[--qe];
      continue;
    }
    int c = R.idx[R.beg[r]];
    double v = R.val[R.beg[r]];
    R.len[r] = 0;
    if (inv->col_step[c] != kActive || v == 0.0) {
      q[p] = q[--qe];
      continue;
    }
    pivot(inv, r, c, v);
    int act = inv->col_act[c];
    int ls = 0, w = 0;
    if (act >= 2 && slu_resize_ll(inv, act - 1, r, &ls) != 0) break;
    int first = C.beg[c] + C.len[c] - act;
    C.len[c] -= act;
    for (int k = 0; k < act; ++k) {
      int t = C.idx[first + k];
      if (t == r) continue;
      double a;
      if (!take_from_row(inv, t, c, &a)) {
        inv->row_step[t] = -3;
        inv->state = SLU_SINGULAR;
        continue;
      }
      if (act >= 2 && w < act - 1) {
        inv->l_idx[ls + w] = t;
        inv->l_val[ls + w] = a / v;
        ++w;
      }
      if (R.len[t] == 1) {
        q[qe++] = t;
      } else if (R.len[t] == 0) {
        inv->row_step[t] = -4;
        inv->state = SLU_SINGULAR;
      }
    }
    inv->col_act[c] = 0;
    if (act >= 2) close_l(inv, ls + w);
    ++p;
  }
  if (qe > qhi) qhi = qe;
  for (int i = q0; i < qhi; ++i) q[i] = 0;
}

void compute_rowmax(slu_inv *inv, int r) {
  const slu_file &R = inv->row;
  double m = 0;
  for (int k = R.beg[r], e = R.beg[r] + R.len[r]; k < e; ++k) {
    double a = std::fabs(R.val[k]);
    if (a > m) m = a;
  }
  inv->rowmax[r] = m;
}

void piv_singleton_rows(slu_inv *inv) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  slu_bucket &rb = inv->rb;
  int H = n + 1;
  int x = rb.prev[H];
  while (x != H) {
    int r = x;
    if (inv->row_step[r] == kActive && R.len[r] == 1) {
      int c = R.idx[R.beg[r]];
      double v = R.val[R.beg[r]];
      if (inv->col_step[c] != kActive || std::fabs(v) <= kRoundingLevel * inv->amax) {
        inv->state = SLU_SINGULAR;
      } else {
        pivot(inv, r, c, v);
        R.len[r] = 0;
        bk_unlink(inv->cb, c);
        int act = inv->col_act[c];
        int ls = 0, w = 0;
        bool found = false;
        if (act > 1 && slu_resize_ll(inv, act - 1, r, &ls) != 0) return;
        int first = C.beg[c] + C.len[c] - act;
        for (int k = 0; k < act; ++k) {
          int t = C.idx[first + k];
          if (t == r) {
            found = true;
            continue;
          }
          double a;
          if (!take_from_row(inv, t, c, &a)) {
            inv->state = SLU_SINGULAR;
            continue;
          }
          if (w < act - 1) {
            inv->l_idx[ls + w] = t;
            inv->l_val[ls + w] = a / v;
            ++w;
          }
          bk_front(rb, n, t, R.len[t]);
          inv->rowmax[t] = -1;
        }
        if (!found) inv->state = SLU_SINGULAR;
        C.len[c] -= act;
        inv->col_act[c] = 0;
        if (act > 1) close_l(inv, ls + w);
      }
    }
    x = rb.prev[r];
  }
  for (int y = rb.next[H]; y != H;) {
    int nx = rb.next[y];
    rb.key[y] = -1;
    y = nx;
  }
  bk_empty(rb, H);
}

// Whether the entry of column c in row r is at rounding level (absent: no).
bool noise_entry(const slu_inv *inv, int r, int c) {
  const slu_file &R = inv->row;
  for (int k = R.beg[r], e = R.beg[r] + R.len[r]; k < e; ++k)
    if (R.idx[k] == c) return std::fabs(R.val[k]) <= kRoundingLevel * inv->amax;
  return false;
}

void piv_singleton_cols(slu_inv *inv) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  slu_bucket &cb = inv->cb;
  int H = n + 1;
  int x = cb.prev[H];
  while (x != H) {
    int c = x;
    if (inv->col_step[c] == kActive && inv->col_act[c] == 1) {
      int r = C.idx[C.beg[c] + C.len[c] - 1];
      if (inv->row_step[r] == kActive && noise_entry(inv, r, c)) {
        // Left unpivoted: the column is listed as singular at the end.
        inv->state = SLU_SINGULAR;
        x = cb.prev[c];
        continue;
      }
      C.len[c] -= 1;
      inv->col_act[c] = 0;
      if (inv->row_step[r] != kActive) {
        inv->state = SLU_SINGULAR;
      } else {
        bk_unlink(inv->rb, r);
        int b = R.beg[r];
        int len = R.len[r];
        bool found = false;
        for (int k = len - 1; k >= 0; --k) {
          int t = R.idx[b + k];
          if (t == c && !found) {
            found = true;
            pivot(inv, r, c, R.val[b + k]);
            R.idx[b + k] = R.idx[b + len - 1];
            R.val[b + k] = R.val[b + len - 1];
            len -= 1;
          } else {
            if (!remove_active(inv, t, r)) {
              inv->state = SLU_SINGULAR;
              continue;
            }
            bk_front(cb, n, t, inv->col_act[t]);
          }
        }
        R.len[r] = len;
        if (!found) inv->state = SLU_SINGULAR;
      }
    }
    x = cb.prev[c];
  }
  for (int y = cb.next[H]; y != H;) {
    int nx = cb.next[y];
    cb.key[y] = -1;
    y = nx;
  }
  bk_empty(cb, H);
}

// Places row r in the candidate list before the first entry whose cost is
// not smaller; a row listed already keeps its place when it comes first.
void insert_cand(slu_inv *inv, int r, int pos, int cost) {
  int n = inv->n;
  slu_bucket &rb = inv->rb;
  int H = 2 * n + 1;
  inv->cand_pos[r] = pos;
  inv->cand_cost[r] = cost;
  int x = rb.next[H];
  while (x != H && x != r && inv->cand_cost[x] < cost) x = rb.next[x];
  if (x == r) return;
  bk_unlink(rb, r);
  rb.next[r] = x;
  rb.prev[r] = rb.prev[x];
  rb.next[rb.prev[x]] = r;
  rb.prev[x] = r;
  rb.key[r] = -2;
}

int pickz_pivots(slu_inv *inv) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  int rem = n - inv->rank;
  int limit = inv->num_candits < rem - 1 ? inv->num_candits : rem - 1;
  if (limit < 1) limit = 1;
  int j = 2, found = 0;
  double eps = inv->eps_piv;
  const double noise = kRoundingLevel * inv->amax;
  while (j <= rem) {
    int rr = -1, rc = -1, rpos = -1, count = 0;
    int r = inv->rb.next[n + j];
    if (r < n && inv->row_step[r] == kActive) {
      if (inv->rowmax[r] < 0) compute_rowmax(inv, r);
      const double thr = eps * inv->rowmax[r];
      int best = INT_MAX;
      // Which entries pass the tests follows the values, not a pattern a
      // branch could learn: each entry is tested in full and the choice
      // made by selects.
      const int *const idx = R.idx + R.beg[r];
      const double *const val = R.val + R.beg[r];
      const int *const col_step = inv->col_step, *const col_act = inv->col_act;
      for (int k = R.len[r] - 1; k >= 0; --k) {
        const int c = idx[k];
        const double a = std::fabs(val[k]);
        const int ca = col_act[c];
        const int ok = -(static_cast<int>(a >= thr) & static_cast<int>(a > noise) &
                         static_cast<int>(col_step[c] == kActive) & static_cast<int>(ca < best));
        best ^= (best ^ ca) & ok;
        rc ^= (rc ^ c) & ok;
        rpos ^= (rpos ^ k) & ok;
        if (best <= j) break;
      }
      if (rpos >= 0) rr = r;
      count = best;
    }
    if (rr < 0) {
      int c = inv->cb.next[n + j];
      if (c < n && inv->col_step[c] == kActive) {
        int best = INT_MAX;
        int end = C.beg[c] + C.len[c];
        for (int k = end - 1; k >= end - inv->col_act[c]; --k) {
          int t = C.idx[k];
          if (inv->row_step[t] != kActive || R.len[t] >= best) continue;
          int b = R.beg[t];
          bool known = inv->rowmax[t] >= 0;
          double mx = 0, v = 0;
          int p = -1;
          for (int e = 0; e < R.len[t]; ++e) {
            if (R.idx[b + e] == c) {
              p = e;
              v = R.val[b + e];
              if (known) break;
            }
            if (!known) {
              double a = std::fabs(R.val[b + e]);
              if (a > mx) mx = a;
            }
          }
          if (!known) inv->rowmax[t] = mx;
          if (p < 0) continue;
          if (std::fabs(v) >= eps * inv->rowmax[t] && std::fabs(v) > noise) {
            best = R.len[t];
            rr = t;
            rc = c;
            rpos = p;
            if (best <= j + 1) break;
          }
        }
        count = best;
      }
    }
    if (rr < 0) {
      ++j;
      continue;
    }
    bk_unlink(inv->cb, rc);
    insert_cand(inv, rr, rpos, (j - 1) * (count - 1));
    if (++found >= limit) break;
  }
  return found;
}

// Updates row a by pivot row r (scattered in work, its columns marked in
// marker) with multiplier m (the pivot column's entry has left row a).
// The columns of the pivot row that row a holds are marked with `seen` (a
// value of this row alone, above 1) as they are updated, so that the fill
// pass that follows skips them without the marks being put back, and is
// left out when row a holds the whole pivot row.
__attribute__((always_inline)) inline void update_row(slu_inv *inv, int a, int r, double m,
                                                      int seen) {
  slu_file &R = inv->row, &C = inv->col;
  int g = R.len[r];
  // Row a's entries in locals: the stores into the row would otherwise make
  // every array be reloaded from the record at each entry.
  int *const ridx = R.idx + R.beg[a];
  double *const rval = R.val + R.beg[a];
  int *const marker = inv->marker;
  const double *const work = inv->work;
  const double eps = inv->eps_nonz;
  int la = R.len[a];
  // The places of the entries that drop, from the last down (the array is
  // scratch of the dense finish, free here).
  int *const gone = inv->heap2;
  int ngone = 0;
  // Which entries the pivot row shares follows no pattern a branch could
  // learn, so every entry is read through the marks: one not shared keeps
  // its value and its zero mark.
  for (std::ptrdiff_t k = la - 1; k >= 0; --k) {
    const int t = ridx[k];
    const int hit = marker[t] != 0;
    marker[t] = seen & -hit;
    g -= hit;
#if defined(__SSE2__)
    // The choice made on the bits: a plain select turns back into a branch.
    const __m128d keep = _mm_castsi128_pd(_mm_set1_epi64x(-static_cast<long long>(hit)));
    const __m128d old = _mm_load_sd(rval + k);
    const __m128d upd = _mm_sub_sd(old, _mm_mul_sd(_mm_set_sd(m), _mm_load_sd(work + t)));
    const double v = _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(keep, upd), _mm_andnot_pd(keep, old)));
#else
    const double v = hit ? rval[k] - m * work[t] : rval[k];
#endif
    // An updated entry at or below the drop tolerance leaves the row
    // (exact cancellations come often, at no place a branch could learn):
    // its place is listed without a branch and the row closed up below.
    rval[k] = v;
    gone[ngone] = static_cast<int>(k);
    ngone += hit & static_cast<int>(std::fabs(v) <= eps);
  }
  // Each dropped entry, from the last place down, takes the row's last
  // entry and its column leaves the pattern. The entries at and above a
  // dropped place are all updated by then, and nothing above reads the
  // column file, so the row and the columns end as with each entry
  // closed up as it is reached.
  for (int d = 0; d < ngone; ++d) {
    const int k = gone[d];
    const int t = ridx[k];
    --la;
    ridx[k] = ridx[la];
    rval[k] = rval[la];
    if (!remove_pattern(inv, t, a)) {
      R.len[a] = la;
      inv->state = SLU_INTERNAL;
      return;
    }
  }
  R.len[a] = la;
  if (g > 0) {
    if (R.room[a] < la + g) {
      if (slu_file_room(inv, &R, a, la + g, true, inv->grow_row) != 0) return;
    }
    // The fill goes after row a's entries (its room was made above, and the
    // row file does not move below: only the column file may grow).
    const int *const prow = R.idx + R.beg[r];
    const int plen = R.len[r];
    int *const fidx = R.idx + R.beg[a];
    double *const fval = R.val + R.beg[a];
    int *const col_act = inv->col_act;
    // The fill entries go to the row first, each column of the pivot row
    // written at the row's end and kept by advancing over it (which of them
    // row a lacks follows no pattern a branch could learn). The walk stops
    // at the last of the g columns row a lacks, so every write stays within
    // the g places made.
    const int la0 = la;
    for (int k = 0, left = g; left > 0 && k < plen; ++k) {
      const int t = prow[k];
      const int miss = marker[t] != seen;
      left -= miss;
      const double f = -m * work[t];
      fidx[la] = t;
      fval[la] = f;
      la += miss & static_cast<int>(std::fabs(f) > eps);
    }
    R.len[a] = la;
    // Then the columns take row a, in the same order.
    for (int i = la0; i < la; ++i) {
      const int t = fidx[i];
      if (C.len[t] >= C.room[t]) {
        // A quarter more than needed: a column filling in moves now and then.
        int want = C.len[t] + 1 + C.len[t] / 4 + 2;
        if (slu_file_room(inv, &C, t, want, false, inv->grow_col) != 0) return;
      }
      C.idx[C.beg[t] + C.len[t]] = a;
      C.len[t] += 1;
      col_act[t] += 1;
    }
  }
  bk_front(inv->rb, inv->n, a, la);
  inv->rowmax[a] = -1;
}

void do_kern_row(slu_inv *inv, int r, int pos) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  int b = R.beg[r];
  int c = R.idx[b + pos];
  double p = R.val[b + pos];
  int last = b + R.len[r] - 1;
  R.idx[b + pos] = R.idx[last];
  R.val[b + pos] = R.val[last];
  R.len[r] -= 1;
  bk_unlink(inv->cb, c);
  pivot(inv, r, c, p);
  int act = inv->col_act[c];
  int ls = 0;
  if (act >= 2 && slu_resize_ll(inv, act - 1, r, &ls) != 0) return;
  // The pivot row's columns leave their buckets only at the end, each
  // going to the back of its new one in row order: nothing reads the column
  // buckets in between, and the order they end in is the same.
  // The pivot row and the work arrays in locals: the stores into the
  // column file would otherwise make them be reloaded at each entry.
  {
    const int L = R.len[r];
    const int *const pidx = R.idx + b;
    const double *const pval = R.val + b;
    int *const marker = inv->marker;
    double *const work = inv->work;
    for (int k = 0; k < L; ++k) {
      const int t = pidx[k];
      marker[t] = 1;
      work[t] = pval[k];
      if (!remove_active(inv, t, r)) inv->state = SLU_INTERNAL;
    }
  }
  int w = 0;
  bool found = false;
  if (inv->state != SLU_INTERNAL) {
    // The multipliers come first, each row's pivot column entry leaving it,
    // so that their divisions overlap instead of each heading its row's
    // update; the rows and multipliers go straight to their L slots. Only
    // the row file is touched here, so column c stays where it is.
    {
      const int *const crow = C.idx + C.beg[c] + C.len[c] - act;
      int *const lidx = inv->l_idx + ls;
      double *const lval = inv->l_val + ls;
      for (int i = 0; i < act; ++i) {
        const int a = crow[i];
        if (a == r) {
          found = true;
          continue;
        }
        double m;
        if (w >= act - 1 || !take_from_row(inv, a, c, &m)) {
          inv->state = SLU_INTERNAL;
          break;
        }
        lidx[w] = a;
        lval[w] = m / p;
        ++w;
      }
    }
    if (!found && inv->state == SLU_OK) inv->state = SLU_INTERNAL;
    if (inv->state != SLU_INTERNAL) {
      for (int i = 0; i < w; ++i) {
        update_row(inv, inv->l_idx[ls + i], r, inv->l_val[ls + i], i + 2);
        if (inv->state == SLU_NOMEM || inv->state == SLU_INTERNAL) break;
      }
    }
  }
  C.len[c] -= act;
  inv->col_act[c] = 0;
  if (act >= 2) close_l(inv, ls + w);
  // Nothing below moves the row file or changes the pivot row.
  const int L = R.len[r];
  const int *const pidx = R.idx + R.beg[r];
  int *const marker = inv->marker;
  double *const work = inv->work;
  const int *const col_act = inv->col_act;
  for (int k = 0; k < L; ++k) {
    const int t = pidx[k];
    work[t] = 0;
    marker[t] = 0;
    bk_back(inv->cb, n, t, col_act[t]);
  }
}

// The trailing update of the dense finish after step k: every later column
// j with a nonzero entry in row k loses that entry times the multipliers of
// column k. Columns go four at a time, so each multiplier is loaded once per
// four columns; every entry still gets the same product subtracted in the
// same order, so the result does not depend on the blocking or on the vector
// width (the wide clone has no fused multiply-add).
__attribute__((always_inline)) inline void update_cols4(const double *__restrict ck, double *__restrict c0,
                                                        double *__restrict c1, double *__restrict c2,
                                                        double *__restrict c3, const double *u, int lo,
                                                        int hi) {
  const double u0 = u[0], u1 = u[1], u2 = u[2], u3 = u[3];
  for (int i = lo; i < hi; ++i) {
    const double a = ck[i];
    c0[i] -= a * u0;
    c1[i] -= a * u1;
    c2[i] -= a * u2;
    c3[i] -= a * u3;
  }
}

__attribute__((always_inline)) inline void update_col(const double *__restrict ck, double *__restrict cj,
                                                      double u, int lo, int hi) {
  for (int i = lo; i < hi; ++i) cj[i] -= ck[i] * u;
}

__attribute__((always_inline)) inline void dense_update_body(double *A, int m, int k) {
  const double *ck = A + static_cast<long long>(k) * m;
  double *cols[4];
  double u[4];
  int nb = 0;
  for (int j = k + 1; j < m; ++j) {
    double *cj = A + static_cast<long long>(j) * m;
    if (cj[k] == 0.0) continue;
    cols[nb] = cj;
    u[nb++] = cj[k];
    if (nb == 4) {
      update_cols4(ck, cols[0], cols[1], cols[2], cols[3], u, k + 1, m);
      nb = 0;
    }
  }
  for (int b = 0; b < nb; ++b) update_col(ck, cols[b], u[b], k + 1, m);
}

void dense_update_base(double *A, int m, int k) { dense_update_body(A, m, k); }

__attribute__((target("avx2"))) void dense_update_avx2(double *A, int m, int k) {
  dense_update_body(A, m, k);
}

void dense_update(double *A, int m, int k) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    dense_update_avx2(A, m, k);
  } else {
    dense_update_base(A, m, k);
  }
}

// Dense finish. The active rows and columns are copied into a column-major
// block and factorised by right-looking elimination with partial pivoting
// (the largest entry of each column, so multipliers stay at most one). The
// steps, the L columns and the U rows then go back to the files as if the
// sparse kernel had made them, so solves and updates need no dense path.
// Answers kDenseDone when the factorisation is complete, kDenseNotYet when
// the block is too small, too large or too sparse, and kDenseFailed when a
// column loses its pivot; in both latter cases the files are untouched and
// the sparse kernel goes on (after a failure it reports the singularity in
// its usual way). With a list of the rows that can still be active (krows,
// *nkrows of them, in index order; null when the kernel has none) only those
// are read, and the rows no longer active leave it: a row never becomes
// active again, and each check would otherwise read all n rows for the few
// left in the kernel.
int finish_dense(slu_inv *inv, int *krows, int *nkrows) {
  int n = inv->n;
  int m = n - inv->rank;
  if (inv->state != SLU_OK || m < 2 || m < inv->dense_min || m > kDenseMaxDim) return kDenseNotYet;
  slu_file &R = inv->row;
  int *rows = inv->heap, *cols = inv->heap2, *dpos = inv->in_cand;
  int nr = 0, nc = 0;
  long long nnz = 0;
  // The active rows are counted, and their entries, before they are
  // listed: most checks find the block too sparse, and the count runs
  // without a branch per row.
  {
    const int *const row_step = inv->row_step, *const rlen = R.len;
    if (krows) {
      // Each row written back over the list, kept by advancing over it.
      for (int k = 0, nk = *nkrows; k < nk; ++k) {
        const int i = krows[k];
        const bool a = row_step[i] == kActive;
        krows[nr] = i;
        nr += a;
        nnz += a ? rlen[i] : 0;
      }
      *nkrows = nr;
    } else {
      for (int i = 0; i < n; ++i) {
        const bool a = row_step[i] == kActive;
        nr += a;
        nnz += a ? rlen[i] : 0;
      }
    }
  }
  if (nr != m) return kDenseFailed;
  if (static_cast<double>(nnz) < inv->dense_share * m * m) return kDenseNotYet;
  if (krows) {
    // The list holds the active rows now, in index order.
    std::copy_n(krows, nr, rows);
  } else {
    nr = 0;
    for (int i = 0; i < n; ++i)
      if (inv->row_step[i] == kActive) rows[nr++] = i;
  }
  // Columns go in order of their active counts (shortest first), the
  // cheap part of a fill-reducing order; rows follow by partial pivoting.
  int *cnt = inv->cand_cost;
  for (int k = 0; k < m; ++k) cnt[k] = 0;
  for (int c = 0; c < n; ++c) {
    if (inv->col_step[c] != kActive) continue;
    if (nc == m) return kDenseFailed;
    int a = inv->col_act[c];
    if (a < 1 || a > m) return kDenseFailed;
    cnt[a - 1] += 1;
    ++nc;
  }
  if (nc != m) return kDenseFailed;
  for (int k = 0, sum = 0; k < m; ++k) {
    int t = cnt[k];
    cnt[k] = sum;
    sum += t;
  }
  for (int c = 0; c < n; ++c) {
    if (inv->col_step[c] != kActive) continue;
    int k = cnt[inv->col_act[c] - 1]++;
    dpos[c] = k;
    cols[k] = c;
  }
  long long mm = static_cast<long long>(m) * m;
  if (inv->cap_dense < mm) {
    double *p = static_cast<double *>(std::realloc(inv->dense, sizeof(double) * mm));
    if (!p) return kDenseFailed;
    inv->dense = p;
    inv->cap_dense = mm;
  }
  double *A = inv->dense;
  for (long long k = 0; k < mm; ++k) A[k] = 0.0;
  double big = 0;
  for (int i = 0; i < m; ++i) {
    int r = rows[i];
    for (int k = R.beg[r], e = R.beg[r] + R.len[r]; k < e; ++k) {
      int c = R.idx[k];
      if (inv->col_step[c] != kActive) return kDenseFailed;
      A[i + static_cast<long long>(dpos[c]) * m] = R.val[k];
      double a = std::fabs(R.val[k]);
      if (a > big) big = a;
    }
  }
  // A column whose largest candidate is at rounding level of the block is
  // left to the sparse kernel, which sees the exact zeros.
  double tiny = 1e-14 * big;
  for (int k = 0; k < m; ++k) {
    double *ck = A + static_cast<long long>(k) * m;
    int p = k;
    double pm = std::fabs(ck[k]);
    for (int i = k + 1; i < m; ++i) {
      double a = std::fabs(ck[i]);
      if (a > pm) {
        pm = a;
        p = i;
      }
    }
    if (!(pm > tiny) || pm <= inv->eps_nonz || pm <= kRoundingLevel * inv->amax)
      return kDenseFailed;
    if (p != k) {
      for (long long j = 0; j < mm; j += m) std::swap(A[j + k], A[j + p]);
      std::swap(rows[k], rows[p]);
    }
    double d = 1.0 / ck[k];
    for (int i = k + 1; i < m; ++i) ck[i] *= d;
    dense_update(A, m, k);
  }
  // Back to the files, in step order.
  inv->dense_l0 = inv->top;
  for (int k = 0; k < m; ++k) {
    int r = rows[k], c = cols[k];
    const double *ck = A + static_cast<long long>(k) * m;
    bk_unlink(inv->rb, r);
    bk_unlink(inv->cb, c);
    pivot(inv, r, c, ck[k]);
    inv->col_act[c] = 0;
    int cnt = 0;
    for (int i = k + 1; i < m; ++i)
      if (std::fabs(ck[i]) > inv->eps_nonz) ++cnt;
    if (cnt > 0) {
      int ls = 0;
      if (slu_resize_ll(inv, cnt, r, &ls) != 0) return kDenseDone;
      for (int i = k + 1; i < m; ++i)
        if (std::fabs(ck[i]) > inv->eps_nonz) {
          inv->l_idx[ls] = rows[i];
          inv->l_val[ls++] = ck[i];
        }
    }
    cnt = 0;
    for (int j = k + 1; j < m; ++j)
      if (std::fabs(A[k + static_cast<long long>(j) * m]) > inv->eps_nonz) ++cnt;
    R.len[r] = 0;
    if (R.room[r] < cnt && slu_file_room(inv, &R, r, cnt, true, inv->grow_row) != 0)
      return kDenseDone;
    int b = R.beg[r];
    for (int j = k + 1; j < m; ++j) {
      double u = A[k + static_cast<long long>(j) * m];
      if (std::fabs(u) > inv->eps_nonz) {
        R.idx[b + R.len[r]] = cols[j];
        R.val[b + R.len[r]++] = u;
      }
    }
  }
  inv->dense_dim = m;
  // A filled enough block keeps L for the solves: by columns below the
  // diagonal, and by rows above it in the place of U (which now lives in the
  // files).
  double lnz = inv->l_beg[inv->top] - inv->l_beg[inv->dense_l0];
  if (lnz < inv->dense_l_share * 0.5 * m * (m - 1)) return kDenseDone;
  for (int k = 0; k < m; ++k) {
    inv->dense_rows[k] = rows[k];
    double *ck = A + static_cast<long long>(k) * m;
    for (int i = 0; i < k; ++i) ck[i] = A[k + static_cast<long long>(i) * m];
  }
  inv->dense_l = 1;
  return kDenseDone;
}

void list_singular(slu_inv *inv) {
  int n = inv->n;
  inv->nsing_rows = inv->nsing_cols = 0;
  for (int i = 0; i < n; ++i)
    if (inv->row_step[i] < 0) inv->sing_rows[inv->nsing_rows++] = i;
  for (int j = 0; j < n; ++j)
    if (inv->col_step[j] < 0) inv->sing_cols[inv->nsing_cols++] = j;
  if (inv->nsing_rows == 0 && inv->nsing_cols == 0) inv->state = SLU_OK;
}

void do_kern(slu_inv *inv) {
  int n = inv->n;
  slu_bucket &rb = inv->rb, &cb = inv->cb;
  for (int k = 0; k <= n; ++k) {
    bk_empty(rb, n + k);
    bk_empty(cb, n + k);
  }
  bk_empty(rb, 2 * n + 1);
  for (int i = 0; i < n; ++i) {
    rb.key[i] = -1;
    cb.key[i] = -1;
  }
  // The rows and columns not pivoted yet go into their buckets in index
  // order. Row maxima are read for active rows only (a row leaves the
  // active part for good): only those rows need theirs marked unknown. The
  // column marks are all zero already: every pass that sets them puts them
  // back before it returns.
  auto put_row = [&](int i) {
    if (inv->row.len[i] >= 2 && inv->row_step[i] == kActive) {
      bk_front(rb, n, i, inv->row.len[i]);
    } else {
      bk_front(rb, n, i, 0);
      inv->row_step[i] = -4;
      inv->nempty_rows += 1;
      inv->state = SLU_SINGULAR;
    }
    inv->rowmax[i] = -1;
  };
  auto put_col = [&](int c) {
    if (inv->col_act[c] >= 2 && inv->col_step[c] == kActive) {
      bk_front(cb, n, c, inv->col_act[c]);
    } else {
      bk_front(cb, n, c, 0);
      inv->col_step[c] = -4;
      inv->nempty_cols += 1;
      inv->state = SLU_SINGULAR;
    }
  };
  const int nkr = inv->nkern_rows;
  inv->nkern_rows = -1;
  // The rows that can still be active, for the checks of the dense finish
  // (the listed ones, as long as sing_rows is free), or none.
  int *krows = nullptr;
  int nkrows = 0;
  if (inv->state == SLU_OK && nkr >= 0 && inv->kern_lists) {
    krows = inv->sing_rows;
    nkrows = nkr;
    // No position is marked singular yet, so every one not pivoted is
    // active: such a row was active when the row singletons were sought
    // (listed then), and such a column has two or more entries (one of
    // fewer is pivoted or marked singular as it is read).
    // Which of them the singleton pivots took follows the random pattern of
    // slack and structural columns in the basis, so those left are first
    // gathered without a branch (each one written and kept by advancing
    // over it) into sing_cols, free until the singular positions are listed.
    int *const left = inv->sing_cols;
    const int *const rows = inv->sing_rows;
    const int *const row_step = inv->row_step;
    int nl = 0;
    for (int k = 0; k < nkr; ++k) {
      const int i = rows[k];
      left[nl] = i;
      nl += row_step[i] < 0;
    }
    for (int k = 0; k < nl; ++k) put_row(left[k]);
    const int *const multi = inv->ord_col;
    const int *const col_step = inv->col_step;
    nl = 0;
    for (int t = 0, nm = inv->bcol_nmulti; t < nm; ++t) {
      const int c = multi[t];
      left[nl] = c;
      nl += col_step[c] < 0;
    }
    for (int k = 0; k < nl; ++k) put_col(left[k]);
  } else {
    for (int i = 0; i < n; ++i)
      if (inv->row_step[i] < 0) put_row(i);
    for (int c = 0; c < n; ++c)
      if (inv->col_step[c] < 0) put_col(c);
  }
  int H = 2 * n + 1;
  int dense_check = 0;
  while (inv->rank < n - 1) {
    if (rb.next[n + 1] != n + 1) {
      if (inv->timing) slu_tic(inv->eng, 11);
      piv_singleton_rows(inv);
      if (inv->timing) slu_toc(inv->eng, 11);
      if (inv->state == SLU_NOMEM) return;
    } else if (cb.next[n + 1] != n + 1) {
      if (inv->timing) slu_tic(inv->eng, 12);
      piv_singleton_cols(inv);
      if (inv->timing) slu_toc(inv->eng, 12);
    } else {
      if (inv->rank >= dense_check && n - inv->rank >= inv->dense_min) {
        int dense = finish_dense(inv, krows, &nkrows);
        if (dense == kDenseDone) {
          if (inv->state == SLU_NOMEM) return;
          break;
        }
        // Checked again once an eighth of the active part is pivoted; a
        // block that failed is not tried again in this factorisation.
        int rem = n - inv->rank;
        dense_check = dense == kDenseFailed ? n : inv->rank + (rem >= 16 ? rem / 8 : 2);
      }
      bk_empty(rb, H);
      if (inv->timing) slu_tic(inv->eng, 10);
      int found = pickz_pivots(inv);
      if (inv->timing) slu_toc(inv->eng, 10);
      if (found == 0) {
        inv->state = SLU_SINGULAR;
        break;
      }
      while (rb.next[H] != H) {
        int x = rb.next[H];
        bk_unlink(rb, x);
        int pos = inv->cand_pos[x];
        if (inv->row_step[x] != kActive || pos >= inv->row.len[x] ||
            inv->col_step[inv->row.idx[inv->row.beg[x] + pos]] != kActive) {
          bk_front(rb, n, x, inv->row.len[x]);
          continue;
        }
        if (inv->timing) slu_tic(inv->eng, 13);
        do_kern_row(inv, x, pos);
        if (inv->timing) slu_toc(inv->eng, 13);
        if (inv->state == SLU_NOMEM || inv->state == SLU_INTERNAL) return;
      }
    }
  }
  if (rb.next[n] != n || cb.next[n] != n) inv->state = SLU_SINGULAR;
  if (inv->rank == n - 1) {
    int r = rb.next[n + 1], c = cb.next[n + 1];
    if (r == n + 1 || c == n + 1) {
      inv->state = SLU_SINGULAR;
    } else {
      int b = inv->row.beg[r];
      if (inv->row.len[r] >= 1 && inv->row.idx[b] == c &&
          std::fabs(inv->row.val[b]) > kRoundingLevel * inv->amax) {
        pivot(inv, r, c, inv->row.val[b]);
        inv->row.len[r] = 0;
        inv->col.len[c] -= 1;
        inv->col_act[c] = 0;
      } else {
        inv->state = SLU_SINGULAR;
      }
    }
  }
  if (inv->state == SLU_SINGULAR) list_singular(inv);
}

void build_lt(slu_inv *inv) {
  int n = inv->n;
  inv->mark = inv->top;
  inv->lnonz = inv->l_beg[inv->mark];
  // The dense block's L is solved from the block itself, so the row-wise
  // copy stops before it.
  if (!inv->dense_l) inv->dense_l0 = inv->mark;
  const int lend = inv->dense_l0;
  const int ltnz = inv->l_beg[lend];
  if (inv->cap_lt < ltnz) {
    // Rebuilt whole below: replaced, not grown.
    std::free(inv->lt_idx);
    std::free(inv->lt_val);
    inv->lt_idx = static_cast<int *>(std::malloc(sizeof(int) * ltnz));
    inv->lt_val = static_cast<double *>(std::malloc(sizeof(double) * ltnz));
    if (!inv->lt_idx || !inv->lt_val) {
      inv->cap_lt = 0;
      inv->state = SLU_NOMEM;
      return;
    }
    inv->cap_lt = ltnz;
  }
  std::copy_n(inv->piv_row, n, inv->piv_row0);
  std::copy_n(inv->row_step, n, inv->row_step0);
  // Rows go in the order the backward solves visit them, from the last
  // pivot step to the first: slot n - 1 - s holds the row of step s.
  int *cur = inv->heap;
  int *cnt = inv->lt_beg;
  if (ltnz == 0) {
    // No L (a basis pivoted by singletons alone, as a triangular one is):
    // every row is empty and the counts stay zero.
    std::fill(cnt, cnt + n + 1, 0);
  } else {
    std::fill_n(cur, n, 0);
    const int *const lidx = inv->l_idx;
    for (int e = 0; e < ltnz; ++e) cur[lidx[e]] += 1;
    // The running start in a local: read back from cnt, each step would
    // wait on the store of the one before.
    const int *const prow = inv->piv_row0;
    int start = 0;
    cnt[0] = 0;
    for (int a = 0; a < n; ++a) {
      const int i = prow[n - 1 - a];
      const int len = cur[i];
      cur[i] = start;
      start += len;
      cnt[a + 1] = start;
    }
  }
  // The L column of each row is read only while there are L columns
  // (mark > 0): without any it is left as it is.
  int *const l_of_row = inv->l_of_row;
  if (inv->mark > 0) std::fill_n(l_of_row, n, -1);
  // Every row pivots at most one L column, and the fill of an L column must
  // land on rows whose own L columns come later. While the first holds, the
  // column a row pivots is known once its column is reached, so the second
  // is checked on the way (a column of a later row is later anyway).
  bool ok = true;
  const int mark = inv->mark;
  const int *const lbeg = inv->l_beg, *const lpiv = inv->l_piv, *const lidx = inv->l_idx;
  const double *const lval = inv->l_val;
  int *const ltidx = inv->lt_idx;
  double *const ltval = inv->lt_val;
  for (int k = 0; k < mark; ++k) {
    const int p = lpiv[k];
    const int b = lbeg[k], e1 = lbeg[k + 1];
    if (e1 > b) {
      if (l_of_row[p] >= 0) ok = false;
      l_of_row[p] = k;
    }
    bool late = true;
    if (k < lend) {
      for (int e = b; e < e1; ++e) {
        const int i = lidx[e];
        const int pos = cur[i]++;
        ltidx[pos] = p;
        ltval[pos] = lval[e];
        late &= static_cast<unsigned>(l_of_row[i]) > static_cast<unsigned>(k);
      }
    } else {
      for (int e = b; e < e1; ++e)
        late &= static_cast<unsigned>(l_of_row[lidx[e]]) > static_cast<unsigned>(k);
    }
    if (!late) ok = false;
  }
  inv->l_sparse_ok = ok ? 1 : 0;
  if (n > 0 && cnt[n] != ltnz) inv->state = SLU_INTERNAL;
}

// Copies U from the row file into the column file (rows by decreasing index
// within each column, columns by decreasing pivot step) and recomputes umax.
// The elimination leaves each column's pattern holding exactly its U
// entries (the rows pivoted before it), so the lengths are read from the
// column file; the dense finish does not keep the column file, and after it
// the entries are counted from the rows.
__attribute__((noinline)) void build_ucols(slu_inv *inv) {
  int n = inv->n;
  slu_file &R = inv->row, &C = inv->col;
  long long total = 0, counted = 0;
  {
    const int *__restrict rlen = R.len, *__restrict clen = C.len;
    if (inv->dense_dim == 0)
      for (int i = 0; i < n; ++i) {
        total += rlen[i];
        counted += clen[i];
      }
    else
      for (int i = 0; i < n; ++i) total += rlen[i];
  }
  if (inv->dense_dim != 0 || counted != total) {
    int *__restrict clen = C.len;
    const int *__restrict ridx = R.idx;
    for (int j = 0; j <= n; ++j) clen[j] = 0;
    for (int i = 0; i < n; ++i)
      for (int k = R.beg[i], e = R.beg[i] + R.len[i]; k < e; ++k) clen[ridx[k]] += 1;
  }
  // The column file is rebuilt whole, so a short array is replaced rather
  // than grown: nothing in it needs copying.
  long long want = total + n + 16;
  if (C.cap < want) {
    std::free(C.idx);
    C.idx = static_cast<int *>(std::malloc(sizeof(int) * want));
    C.cap = C.idx ? static_cast<int>(want) : 0;
    if (!C.idx) {
      inv->state = SLU_NOMEM;
      return;
    }
  }
  if (C.vcap < C.cap) {
    std::free(C.val);
    C.val = static_cast<double *>(std::malloc(sizeof(double) * C.cap));
    C.vcap = C.val ? C.cap : 0;
    if (!C.val) {
      inv->state = SLU_NOMEM;
      return;
    }
  }
  // The columns go into the file in the order the U solves visit them, from
  // the last pivot step to the first, so that a sweep reads the file as one
  // forward stream instead of jumping to each column. C.len holds the fill
  // position of each column while the rows are copied.
  int pos = 0, last = n;
  C.next[n] = C.prev[n] = n;
  for (int s = n - 1; s >= 0; --s) {
    const int j = inv->piv_col[s];
    const int len = C.len[j];
    C.beg[j] = pos;
    C.room[j] = len;
    C.len[j] = pos;
    pos += len;
    C.prev[j] = last;
    C.next[last] = j;
    last = j;
  }
  C.next[last] = n;
  C.prev[n] = last;
  C.len[n] = 0;
  C.used = pos;
  double umax = 0;
  {
    int *__restrict cend = C.len;
    int *__restrict cidx = C.idx;
    double *__restrict cval = C.val;
    const int *__restrict ridx = R.idx;
    const double *__restrict rval = R.val;
    for (int i = n - 1; i >= 0; --i) {
      for (int k = R.beg[i], e = R.beg[i] + R.len[i]; k < e; ++k) {
        const int c = ridx[k];
        const int p = cend[c]++;
        cidx[p] = i;
        cval[p] = rval[k];
        const double a = std::fabs(rval[k]);
        if (a > umax) umax = a;
      }
    }
    const int *__restrict cbeg = C.beg;
    for (int j = 0; j < n; ++j) cend[j] -= cbeg[j];
  }
  inv->umax = umax;
  inv->unonz = n + static_cast<int>(total);
}

}  // namespace

int slu_refactor(slu_inv *inv) {
  slu *eng = inv->eng;
  bool t = inv->timing != 0;
  if (t) slu_tic(eng, 4);
  init_factor(inv);
  if (t) slu_toc(eng, 4);
  if (inv->state == SLU_NOMEM) return inv->state;
  if (t) slu_tic(eng, 5);
  rem_singleton_cols(inv);
  if (t) slu_toc(eng, 5);
  // A basis that is triangular after permutation (a spanning forest, say)
  // is all pivoted by the column singletons: no row is left to scan.
  if (t) slu_tic(eng, 6);
  if (inv->rank < inv->n) {
    init_col_list(inv);
    rem_singleton_rows(inv);
  }
  if (t) slu_toc(eng, 6);
  if (inv->state == SLU_NOMEM) return inv->state;
  if (inv->rank < inv->n) {
    if (t) slu_tic(eng, 7);
    do_kern(inv);
    if (t) slu_toc(eng, 7);
  } else if (inv->state == SLU_SINGULAR) {
    list_singular(inv);
  }
  if (inv->state != SLU_OK) {
    if (inv->state == SLU_SINGULAR && inv->nsing_rows == 0 && inv->nsing_cols == 0)
      list_singular(inv);
    return inv->state;
  }
  if (t) slu_tic(eng, 8);
  build_lt(inv);
  if (t) slu_toc(eng, 8);
  if (inv->state != SLU_OK) return inv->state;
  if (t) slu_tic(eng, 9);
  build_ucols(inv);
  if (t) slu_toc(eng, 9);
  if (inv->state == SLU_OK) slu_number_keys(inv);
  inv->steps_stale = 0;
  inv->dinv_fresh = inv->state == SLU_OK;
  return inv->state;
}
