// The default scaler of the work record: geometric-mean passes followed by
// one equilibration pass, every factor a power of two so that scaling and
// unscaling are exact; optionally a power-of-two objective factor.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/bit_select.h"
#include "model/model.h"
#include "simplex/glp.h"

namespace {

// The memo below compares and writes back the entries column by column (it
// copies them inside the scaler's own passes): the columns hold a few
// entries each, fewer than a library call per column would pay for, so its
// loops are kept from becoming such calls.
#define SCALE_MEMO_LOOPS __attribute__((optimize("no-tree-loop-distribute-patterns")))

// Smallest power of two that is at least 4 and at least v, read off the
// exponent bits: a v above 4 that is not itself a power of two takes the
// next exponent up (past the largest finite one: inf, as doubling would
// give); NaN and v <= 4 give 4.
double pow2_at_least4(double v) {
  if (!(v > 4)) return 4;
  const std::uint64_t b = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t e = (b >> 52) + ((b & 0x000fffffffffffffULL) != 0);
  return std::bit_cast<double>(e << 52);
}

// Smallest power of two f >= 2 with f * v >= 1. For a normal v = 2^e m with
// 1 <= m < 2 below 1/2 that is 2^-e; subnormal and non-positive v take the
// doubling loop.
double pow2_up(double v) {
  if (!(v < 0.5)) return 2;
  if (v >= 0x1p-1022) {
    const std::uint64_t be = std::bit_cast<std::uint64_t>(v) >> 52;
    return std::bit_cast<double>((2046 - be) << 52);
  }
  double f = 2;
  while (f * v < 1) f *= 2;
  return f;
}

// Geometric rule; sets *scaled when the factor comes from a scaling case.
// The roundings of sqrt(p) come from the exponent bits of p without the
// root. With p = 2^E m, 1 <= m < 2, the rounded root is at most 2^k exactly
// when p is at most the double above 4^k, and at least 2^-k exactly when p
// is at least 4^-k: above 4 the rounding up is 2^k with k = ceil(E / 2),
// one more for an even E with a mantissa past the double above 1, and at
// least 2^2; in (0, 1) the factor is 2^k with k = ceil(-E / 2). Infinite and
// subnormal p take the root.
[[gnu::always_inline]] inline double rule_g(double lo, double hi, bool *scaled) {
  const double p = lo * hi;
  *scaled = true;
  const std::uint64_t b = std::bit_cast<std::uint64_t>(p);
  const int E = static_cast<int>(b >> 52) - 1023;
  if (p > 4) {
    if (p <= 0x1.fffffffffffffp+1023) {
      int k = ((E + 1) >> 1) + ((E & 1) == 0 && (b & 0x000fffffffffffffULL) > 1);
      k = k > 2 ? k : 2;
      return std::bit_cast<double>(static_cast<std::uint64_t>(1024 - k) << 52);  // 2 / 2^k
    }
    return 2.0 / pow2_at_least4(std::sqrt(p));
  }
  if (p > 0 && p < 1) {
    if (p >= 0x1p-1022)
      return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + ((1 - E) >> 1)) << 52);
    return pow2_up(std::sqrt(p));
  }
  *scaled = false;
  return 1.0;
}

double rule_e(double x) {
  if (x == 0) return 1.0;
  if (x < 1) return pow2_up(x);
  if (x <= 2) return 1.0;
  return 2.0 / pow2_at_least4(x);
}

struct int_floor {
  bool active = false;
  double bound = 1e30;
  const char *vartype = nullptr;
};

// Whether the floor holds for column j: an integer column whose finite bounds
// are less than the floor's bound apart, during MIP solves.
bool floor_holds(const int_floor &fl, const glp *g, int j) {
  if (!fl.active || !(fl.bound < 1e30) || !fl.vartype) return false;
  if (fl.vartype[j] == 'C') return false;
  double lo = g->clb[j], hi = g->cub[j];
  return lo > -g->inf && hi < g->inf && hi - lo < fl.bound;
}

// Keeps the cumulative factor of an integer column with a moderate range at
// or above 1/64 during MIP solves (`held[j]` from floor_holds, or null when
// it holds for no column); returns the (possibly reduced) step.
double apply_floor(const unsigned char *held, int j, double s, double step) {
  if (step >= 1.0 || !held || !held[j]) return step;
  if (s * step < 1.0 / 64) return (1.0 / 64) / s;
  return step;
}

// Smallest nonzero |entry| of the matrix (1e30 when there is none).
double smallest_nonzero(const glp *g) {
  double amin = 1e30;
  for (int j = 0; j < g->n; ++j) {
    const lu_spcol &c = g->col[j];
    for (int e = 0; e < c.len; ++e) {
      const double a = std::fabs(c.val[e]);
      if (a != 0.0 && a < amin) amin = a;
    }
  }
  return amin;
}

// Statistics a sweep over the structural columns leaves for the next step:
// per row the largest and smallest |entry| (stored zeros count for the
// smallest; an empty row keeps 0 and 1e100), and from them the range of the
// nonzero entries as `coemax` gives it (0 and 1e30 when there is none).
// A row's two figures are held side by side as the largest and the negated
// smallest, so that one maximum of the pair (a, -a) with them takes an
// entry a into both: -a > -lo exactly when a < lo, and negation is exact.
struct sweep_ranges {
  double *rr;  // [2m] per row: largest |entry|, then minus the smallest
  // Matrix range (after `finish`):
  double amax = 0;     // largest nonzero |entry|
  double amin = 1e30;  // smallest nonzero |entry|

  double hi(int i) const { return rr[2 * i]; }
  double lo(int i) const { return -rr[2 * i + 1]; }
  void reset(int m) {
    for (int i = 0; i < m; ++i) {
      rr[2 * i] = 0;
      rr[2 * i + 1] = -1e100;
    }
  }
  // One entry a = |v| as it stands after this sweep's steps.
  [[gnu::always_inline]] void take(int i, double a) { take_into(rr, i, a); }
  [[gnu::always_inline]] static void take_into(double *rr, std::size_t i, double a) {
#if defined(__SSE2__)
    const __m128d neg_lo = _mm_set_pd(-0.0, 0.0);
    __m128d *q = reinterpret_cast<__m128d *>(rr) + i;
    *q = _mm_max_pd(_mm_xor_pd(_mm_set1_pd(a), neg_lo), *q);
#else
    rr[2 * i] = a > rr[2 * i] ? a : rr[2 * i];
    rr[2 * i + 1] = -a > rr[2 * i + 1] ? -a : rr[2 * i + 1];
#endif
  }
  // The matrix range from the rows'. Without a stored zero the smallest
  // nonzero entry is the smallest row minimum; a row whose minimum is a
  // stored zero sends the minimum to a scan of the entries.
  void finish(const glp *g) {
    amax = 0;
    amin = 1e30;
    bool zero = false;
    for (int i = 0; i < g->m; ++i) {
      const double h = hi(i), l = lo(i);
      amax = h > amax ? h : amax;
      amin = l < amin ? l : amin;
      zero = zero || l == 0.0;
    }
    if (zero) amin = smallest_nonzero(g);
  }
};

// Largest and smallest |entry| of one column, after multiplying every entry
// by the step of its row when row steps are given. The passes over a
// column's entries take two a round, in order: the loop's own count and
// test are then paid once for two entries.
[[gnu::always_inline]] inline void col_hilo(lu_spcol &c, const double *rstep, double *hi,
                                            double *lo) {
  const int len = c.len;
  const int *ind = c.ind;
  double *val = c.val;
  double h = 0, l = 1e100;
  if (rstep) {
#pragma GCC unroll 2
    for (int e = 0; e < len; ++e) {
      const double v = val[e] * rstep[ind[e]];
      val[e] = v;
      const double a = std::fabs(v);
      h = a > h ? a : h;
      l = a < l ? a : l;
    }
  } else {
#pragma GCC unroll 2
    for (int e = 0; e < len; ++e) {
      const double a = std::fabs(val[e]);
      h = a > h ? a : h;
      l = a < l ? a : l;
    }
  }
  *hi = h;
  *lo = l;
}

// The row statistics of the matrix as it stands; with kCopy the entries'
// indices and values also go to `ind` and `val`, column after column.
template <bool kCopy>
void scan_ranges(const glp *g, sweep_ranges &rg, int *ind, double *val) {
  rg.reset(g->m);
  for (int j = 0; j < g->n; ++j) {
    const lu_spcol &c = g->col[j];
#pragma GCC unroll 2
    for (int e = 0; e < c.len; ++e) {
      if constexpr (kCopy) {
        ind[e] = c.ind[e];
        val[e] = c.val[e];
      }
      rg.take(c.ind[e], std::fabs(c.val[e]));
    }
    if constexpr (kCopy) {
      ind += c.len;
      val += c.len;
    }
  }
  rg.finish(g);
}

// Multiplies a column by its step and records its entries for the next step.
// A step of 1 leaves every entry as it is (x * 1 is x), so the column is
// only read then; most columns of the later passes keep their scale.
[[gnu::always_inline]] inline void scale_col_and_take(lu_spcol &c, double step, sweep_ranges &rg) {
  const int len = c.len;
  const int *ind = c.ind;
  double *val = c.val;
  double *rr = rg.rr;
  const auto take = [rr](std::size_t i, double a) { sweep_ranges::take_into(rr, i, a); };
  if (step == 1.0) {
#pragma GCC unroll 2
    for (int e = 0; e < len; ++e) take(ind[e], std::fabs(val[e]));
    return;
  }
#pragma GCC unroll 2
  for (int e = 0; e < len; ++e) {
    const double v = val[e] * step;
    val[e] = v;
    take(ind[e], std::fabs(v));
  }
}

// One geometric pass over the columns: each column takes its row steps (when
// rows are scaled), then its own step from rule G (when columns are), and
// its entries then feed the row statistics of the next pass. Every step is a
// power of two, so taking the row and column steps column by column gives
// the entries a row sweep followed by a column sweep would. Returns the
// number of columns scaled.
int geometric_sweep(glp *g, const double *rstep, bool colflag, const unsigned char *held, double *s,
                    sweep_ranges &rg) {
  int count = 0;
  rg.reset(g->m);
  for (int j = 0; j < g->n; ++j) {
    lu_spcol &c = g->col[j];
    double step = 1.0;
    double hi, lo;
    col_hilo(c, rstep, &hi, &lo);
    if (colflag) {
      bool scaled = false;
      step = hi == 0 ? 1.0 : rule_g(lo, hi, &scaled);
      step = apply_floor(held, j, s[j], step);
      s[j] *= step;
      if (scaled) ++count;
    }
    scale_col_and_take(c, step, rg);
  }
  rg.finish(g);
  return count;
}

// Multiplies a column by a step that is not 1 and gives the largest and
// smallest |entry| of the result.
[[gnu::always_inline]] inline void scale_col_hilo(lu_spcol &c, double step, double *hi,
                                                  double *lo) {
  const int len = c.len;
  double *val = c.val;
  double h = 0, l = 1e100;
#pragma GCC unroll 2
  for (int e = 0; e < len; ++e) {
    const double v = val[e] * step;
    val[e] = v;
    const double a = std::fabs(v);
    h = a > h ? a : h;
    l = a < l ? a : l;
  }
  *hi = h;
  *lo = l;
}

// The equilibration sweep: row steps from rule E on the rows' largest
// entries, then per column (after its row steps) rule E with the integer
// floor; the sweep leaves the range of the final matrix in rg. No step
// follows, so the rows' statistics are not needed: the range is the largest
// and smallest entry over the columns, each column's from the pass that
// gave it its final entries (the one of the row steps when its own step is
// 1). Largest and smallest are those of the same entries in any order, so
// the range is the one the rows' statistics give. With kCopy the final
// entries also go to `out`, column after column.
template <bool kCopy>
void equilibrate(glp *g, bool rowflag, bool colflag, const unsigned char *held, double *r,
                 double *s, double *rstep, sweep_ranges &rg, double *out) {
  const int m = g->m;
  if (rowflag)
    for (int i = 0; i < m; ++i) {
      rstep[i] = rule_e(rg.hi(i));
      r[i] *= rstep[i];
    }
  double amax = 0, lmin = 1e100;
  for (int j = 0; j < g->n; ++j) {
    lu_spcol &c = g->col[j];
    double x, lo;
    col_hilo(c, rowflag ? rstep : nullptr, &x, &lo);
    if (colflag) {
      const double step = apply_floor(held, j, s[j], rule_e(x));
      s[j] *= step;
      if (step != 1.0) scale_col_hilo(c, step, &x, &lo);
    }
    amax = x > amax ? x : amax;
    lmin = lo < lmin ? lo : lmin;
    if constexpr (kCopy) {
      for (int e = 0; e < c.len; ++e) out[e] = c.val[e];
      out += c.len;
    }
  }
  rg.amax = amax;
  // A stored zero sends the smallest entry to a scan of the nonzero ones.
  rg.amin = lmin == 0.0 ? smallest_nonzero(g) : lmin < 1e30 ? lmin : 1e30;
}

// Range of the nonzero costs below 1e30, as `coemax` reports it.
void cost_range(int n, const double *v, double *vmax, double *vmin) {
  double mx = 0, mn = 1e30;
  bool any = false;
  for (int j = 0; j < n; ++j) {
    const double a = std::fabs(v[j]);
    if (a == 0.0 || a >= 1e30) continue;
    any = true;
    if (a > mx) mx = a;
    if (a < mn) mn = a;
  }
  *vmax = any ? mx : 1e-100;
  *vmin = any ? mn : 1e-100;
}

// std::log of a factor. The factors are powers of two, mostly within
// [2^-64, 2^64]: their logarithms come from a table that std::log filled,
// so the sums of the means are those of calling it for each factor.
double log_factor(double x) {
  constexpr int kSpan = 64, kSize = 2 * kSpan + 1;
  static const std::array<double, kSize> table = [] {
    std::array<double, kSize> t{};
    for (int e = -kSpan; e <= kSpan; ++e) t[e + kSpan] = std::log(std::ldexp(1.0, e));
    return t;
  }();
  const std::uint64_t b = std::bit_cast<std::uint64_t>(x);
  // Past the table for a negative sign, and (wrapping) for zero or tiny x.
  const std::uint64_t e = (b >> 52) + kSpan - 1023;
  if ((b & 0x000fffffffffffffULL) == 0 && e < kSize) return table[e];
  return std::log(x);
}

// The scaler's results on the last two matrices scaled on this thread. A
// MIP solve builds its work record again and again, often from the very
// matrix it scaled just before (an edit the resident record cannot take
// drops it, and the next solve builds it anew): the factors and the scaled
// entries are then those of the stored run. The key is all the scaler
// reads: the shape, the modes, the record's infinity, every column's
// entries (indices and values bit for bit) and, per column, whether the
// integer floor holds; the scaling logs show every pass, so the memo stays
// out of runs that print them. Kept per thread, each with its own records,
// and only for matrices of moderate size.
struct scale_memo {
  bool valid = false;
  int m = 0, n = 0;
  double inf = 0;  // the record's infinity (the first pass's test reads it)
  bool rows = false, cols = false;
  std::vector<int> len;             // [n] entries per column
  std::vector<unsigned char> held;  // [n] floor_holds per column
  std::vector<int> ind;             // [nnz] row indices, column after column
  std::vector<double> in, out;      // [nnz] entries before and after scaling
  std::vector<double> r, s;         // [m], [n] factors
  double amax = 0, amin = 0;        // range of the scaled matrix
};

struct scale_memos {
  scale_memo slot[2];
  int recent = 0;  // slot of the last hit or store
};

constexpr long kMemoMaxEntries = 1L << 18;

thread_local scale_memos memos;
thread_local long memo_replays = 0;

SCALE_MEMO_LOOPS bool same_input(const scale_memo &c, const glp *g, bool rows, bool cols,
                                 const unsigned char *held, std::size_t nnz) {
  const int n = g->n;
  if (!c.valid || c.m != g->m || c.n != n || c.rows != rows || c.cols != cols ||
      c.ind.size() != nnz || !bit_select::same_bits(c.inf, g->inf))
    return false;
  if (n > 0 && std::memcmp(held, c.held.data(), static_cast<std::size_t>(n)) != 0) return false;
  // From the last column back: the records of a MIP solve that differ in
  // a few columns mostly differ in later ones.
  const int *ci = c.ind.data() + nnz;
  const double *cv = c.in.data() + nnz;
  for (int j = n - 1; j >= 0; --j) {
    const lu_spcol &col = g->col[j];
    if (col.len != c.len[j]) return false;
    ci -= col.len;
    cv -= col.len;
    bool differ = false;
    for (int e = 0; e < col.len; ++e)
      differ |= (col.ind[e] != ci[e]) |
                (std::bit_cast<std::uint64_t>(col.val[e]) != std::bit_cast<std::uint64_t>(cv[e]));
    if (differ) return false;
  }
  return true;
}

// Writes stored values into the entries, column after column.
SCALE_MEMO_LOOPS void values_to_matrix(const glp *g, const double *stored) {
  for (int j = 0; j < g->n; ++j) {
    const lu_spcol &col = g->col[j];
    for (int e = 0; e < col.len; ++e) col.val[e] = stored[e];
    stored += col.len;
  }
}

// Writes a stored run's results: the scaled entries into the matrix, the
// factors into r and s.
void replay(const scale_memo &c, glp *g, double *r, double *s) {
  values_to_matrix(g, c.out.data());
  if (g->m > 0) std::memcpy(r, c.r.data(), sizeof(double) * g->m);
  if (g->n > 0) std::memcpy(s, c.s.data(), sizeof(double) * g->n);
}

// Makes room in slot c for a run about to start and takes its shape, modes
// and floor marks (the slot stays invalid until the entries and results
// follow: the scan copies the input, equilibration the scaled entries);
// false when there is no room.
bool reserve_slot(scale_memo &c, const glp *g, bool rows, bool cols, const unsigned char *held,
                  std::size_t nnz) {
  c.valid = false;
  const int n = g->n;
  try {
    c.len.resize(static_cast<std::size_t>(n));
    c.held.assign(held, held + n);
    c.ind.resize(nnz);
    c.in.resize(nnz);
    c.out.resize(nnz);
    c.r.resize(static_cast<std::size_t>(g->m));
    c.s.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc &) {
    c = scale_memo();
    return false;
  }
  for (int j = 0; j < n; ++j) c.len[j] = g->col[j].len;
  c.m = g->m;
  c.n = n;
  c.inf = g->inf;
  c.rows = rows;
  c.cols = cols;
  return true;
}

// Completes slot c with the factors and range of the run its input came
// from.
void store_results(scale_memo &c, const glp *g, const double *r, const double *s,
                   const sweep_ranges &rg) {
  if (g->m > 0) std::memcpy(c.r.data(), r, sizeof(double) * g->m);
  if (g->n > 0) std::memcpy(c.s.data(), s, sizeof(double) * g->n);
  c.amax = rg.amax;
  c.amin = rg.amin;
  c.valid = true;
}

}  // namespace

// The geometric passes and the equilibration sweep the matrix column by
// column: the row statistics a step needs come from the sweep before it, so
// every pass reads and writes the matrix once.
int hyb_scaler(glp *g, int rowflag, int colflag, int P) {
  const int m = g->m, n = g->n;
  ZQmodel *model = g->model;
  double *r = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *s = static_cast<double *>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  double *rstep = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  // The rows' pairs are read and written a pair at a time: aligned to it.
  double *rr = static_cast<double *>(std::aligned_alloc(16, 2 * sizeof(double) * (m > 0 ? m : 1)));
  unsigned char *held = static_cast<unsigned char *>(std::malloc(n > 0 ? n : 1));
  auto release_work = [&]() {
    std::free(rstep);
    std::free(rr);
    std::free(held);
  };
  if (!r || !s || !rstep || !rr || !held) {
    release_work();
    std::free(r);
    std::free(s);
    return -1;
  }
  const bool logcb = model && model->cb_log_dispatch;
  int_floor fl;
  if (model && model->SplexPam_ && model->SplexPam_->inMIP) {
    fl.active = true;
    int b = model->BandBPam_ ? model->BandBPam_->mip_scaling_bound : 10000;
    fl.bound = b >= 0 ? b : 1e30;
    fl.vartype = model->vartype;
  }
  bool any_held = false;
  std::size_t nnz = 0;
  for (int j = 0; j < n; ++j) {
    held[j] = floor_holds(fl, g, j);
    any_held = any_held || held[j];
    nnz += static_cast<std::size_t>(g->col[j].len);
  }
  if (P >= 1 && logcb) {
    ZQlogmod(model, 1, "\nScaling LP data (c,A,b,l,u)...");
    if (P >= 6)
      ZQlogmod(model, 1, "\nAbs. Ranges (Or): %12s  %12s  %12s", "Min.", "Max.", "Condition.");
  }
  sweep_ranges rg{rr};
  // A MIP solve's matrix scaled before on this thread takes the stored run;
  // one that is not goes into the slot used less recently.
  bool replayed = false;
  int slot = -1;
  if (fl.active && !(P >= 6 && logcb)) {
    if (nnz <= static_cast<std::size_t>(kMemoMaxEntries)) {
      for (int t = 0; t < 2 && !replayed; ++t) {
        const int e = memos.recent ^ t;
        if (!same_input(memos.slot[e], g, rowflag != 0, colflag != 0, held, nnz)) continue;
        replay(memos.slot[e], g, r, s);
        rg.amax = memos.slot[e].amax;
        rg.amin = memos.slot[e].amin;
        memos.recent = e;
        replayed = true;
        ++memo_replays;
      }
      if (!replayed &&
          reserve_slot(memos.slot[memos.recent ^ 1], g, rowflag != 0, colflag != 0, held, nnz))
        slot = memos.recent ^ 1;
    }
  }
  if (!replayed) {
    for (int i = 0; i < m; ++i) r[i] = 1;
    for (int j = 0; j < n; ++j) s[j] = 1;
    const unsigned char *floor_cols = any_held ? held : nullptr;
    scale_memo *keep = slot >= 0 ? &memos.slot[slot] : nullptr;
    if (keep)
      scan_ranges<true>(g, rg, keep->ind.data(), keep->in.data());
    else
      scan_ranges<false>(g, rg, nullptr, nullptr);
    double prev = g->inf;
    for (int k = 0;; ++k) {
      const double ratio = rg.amax / rg.amin;
      if (P >= 6 && logcb)
        ZQlogmod(model, 1, "\nScaling geo. (A): %s  %s  %s %s",
                 ZQS_FormatDou(model, 0, 12, 5, rg.amin), ZQS_FormatDou(model, 1, 12, 5, rg.amax),
                 ZQS_FormatDou(model, 2, 12, 5, ratio), ZQS_BadScaleMessage(model, 3, ratio, 1e-9));
      if (prev - ratio < 0.05 * prev) break;
      prev = ratio;
      int count = 0;
      if (rowflag)
        for (int i = 0; i < m; ++i) {
          bool scaled = false;
          rstep[i] = rg.hi(i) == 0 ? 1.0 : rule_g(rg.lo(i), rg.hi(i), &scaled);
          r[i] *= rstep[i];
          if (scaled) ++count;
        }
      count += geometric_sweep(g, rowflag ? rstep : nullptr, colflag != 0, floor_cols, s, rg);
      if (!colflag) break;
      if (10 * count < m + n || !rowflag || k == 9) break;
    }
    // Equilibration: largest entry of every row, then column, into [1, 2].
    if (keep) {
      equilibrate<true>(g, rowflag != 0, colflag != 0, floor_cols, r, s, rstep, rg,
                        keep->out.data());
      store_results(*keep, g, r, s, rg);
      memos.recent = slot;
    } else {
      equilibrate<false>(g, rowflag != 0, colflag != 0, floor_cols, r, s, rstep, rg, nullptr);
    }
  }
  // Bounds, costs and right-hand sides.
  double logs = 0;
  g->cscalmax = 1;
  for (int j = 0; j < n; ++j) {
    if (g->clb[j] > -g->inf) g->clb[j] /= s[j];
    if (g->cub[j] < g->inf) g->cub[j] /= s[j];
    g->objv[j] *= s[j];
    if (s[j] > g->cscalmax) g->cscalmax = s[j];
    logs += log_factor(s[j]);
  }
  g->csmean = n > 0 ? std::exp(logs / n) : 1.0;
  logs = 0;
  g->rscalmax = 1;
  for (int i = 0; i < m; ++i) {
    g->rhs[i] *= r[i];
    if (r[i] > g->rscalmax) g->rscalmax = r[i];
    logs += log_factor(r[i]);
  }
  g->rsmean = m > 0 ? std::exp(logs / m) : 1.0;

  double amax = rg.amax, amin = rg.amin;
  double cmax, cmin, bmax, bmin, lmax, lmin, umax, umin;
  cost_range(n, g->objv, &cmax, &cmin);
  coemaxv(n, m, g->rhs, g->clb, g->cub, g->inf, &bmax, &bmin, &lmax, &lmin, &umax, &umin);
  double sigma = 1;
  int result = 0;
  if (g->oprf_b[6] && cmax != 1e-100) {
    if (cmax > 1e8 * cmin) {
      result = 1;
    } else if (cmax > 2) {
      sigma = 2.0 / pow2_at_least4(cmax);
    } else if (cmax < 1) {
      sigma = pow2_up(cmax);
    }
    if (sigma <= 0.001 || sigma == 1) {
      g->oscal = 1;
      sigma = 1;
    } else {
      g->oscal = sigma;
      for (int j = 0; j < n; ++j) g->objv[j] *= sigma;
    }
    cmax *= sigma;
    cmin *= sigma;
  } else {
    g->oscal = 1;
  }
  ZQstats *st = model ? model->stats : nullptr;
  if (st) {
    st->amax = amax;
    st->amin = amin;
    st->cmax = cmax;
    st->cmin = cmin;
    st->bmax = bmax;
    st->bmin = bmin;
    st->lmax = lmax;
    st->lmin = lmin;
    st->umax = umax;
    st->umin = umin;
    if (amax / amin > 1.0 / 1e-9) st->badscale |= 1;
    if (cmax / cmin > 1e12) st->badscale |= 0x10;
    if (bmax / bmin > 1e12) st->badscale |= 2;
    if (lmax / lmin > 1e12) st->badscale |= 4;
    if (umax / umin > 1e12) st->badscale |= 8;
  }
  if (logcb) {
    if (P >= 6)
      ZQlogmod(model, 1, "\nScaling equ. (A): %s  %s  %s %s\n",
               ZQS_FormatDou(model, 0, 12, 5, amin), ZQS_FormatDou(model, 1, 12, 5, amax),
               ZQS_FormatDou(model, 2, 12, 5, amax / amin),
               ZQS_BadScaleMessage(model, 3, amax / amin, 1e-9));
    if (P >= 5) {
      ZQlogmod(model, 1, "\nAbs. Ranges (Sc): %12s  %12s  %12s", "Min.", "Max.", "Condition");
      struct {
        const char *fmt;
        double lo, hi, tol;
      } lines[] = {{"\nMatrix Coef. (A): %s  %s  %s %s", amin, amax, 1e-9},
                   {"\nObj. Vector  (c): %s  %s  %s %s", cmin, cmax, 1e-12},
                   {"\nRHS Vector   (b): %s  %s  %s %s", bmin, bmax, 1e-12},
                   {"\nLower Bounds (l): %s  %s  %s %s", lmin, lmax, 1e-12},
                   {"\nUpper Bounds (u): %s  %s  %s %s", umin, umax, 1e-12}};
      for (const auto &ln : lines)
        ZQlogmod(model, 1, ln.fmt, ZQS_FormatDou(model, 0, 12, 5, ln.lo),
                 ZQS_FormatDou(model, 1, 12, 5, ln.hi),
                 ZQS_FormatDou(model, 2, 12, 5, ln.hi / ln.lo),
                 ZQS_BadScaleMessage(model, 3, ln.hi / ln.lo, ln.tol));
      ZQlogmod(model, 1, "\n");
    }
  }
  std::free(g->rscal);
  std::free(g->cscal);
  g->rscal = r;
  g->cscal = s;
  release_work();
  return result;
}

void hyb_scaler_forget() { memos = scale_memos(); }

long hyb_scaler_replays() { return memo_replays; }
