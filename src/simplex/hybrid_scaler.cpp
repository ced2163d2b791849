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

#include "model/model.h"
#include "simplex/glp.h"

namespace {

// Smallest power of two that is at least 4 and at least v.
double pow2_at_least4(double v) {
  double d = 4;
  while (d < v) d *= 2;
  return d;
}

// Smallest power of two f >= 2 with f * v >= 1.
double pow2_up(double v) {
  double f = 2;
  while (f * v < 1) f *= 2;
  return f;
}

// Geometric rule; sets *scaled when the factor comes from a scaling case.
double rule_g(double lo, double hi, bool *scaled) {
  double p = lo * hi;
  *scaled = true;
  if (p > 4) return 2.0 / pow2_at_least4(std::sqrt(p));
  if (p > 0 && p < 1) return pow2_up(std::sqrt(p));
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

// Whether the integer floor can apply to a column: all that the passes read
// of the bounds and types. The fields are held by value, so that a pass
// writing flags per column does not fetch them again for each.
struct floor_test {
  bool on;
  double bound, inf;
  const char *vartype;
  const double *clb, *cub;
  floor_test(const int_floor &fl, const glp *g)
      : on(fl.active && fl.bound < 1e30 && fl.vartype),
        bound(fl.bound),
        inf(g->inf),
        vartype(fl.vartype),
        clb(g->clb),
        cub(g->cub) {}
  bool operator()(int j) const {
    if (!on || vartype[j] == 'C') return false;
    const double lo = clb[j], hi = cub[j];
    return lo > -inf && hi < inf && hi - lo < bound;
  }
};

bool floor_applies(const int_floor &fl, const glp *g, int j) { return floor_test(fl, g)(j); }

// Keeps the cumulative factor of an integer column with a moderate range at
// or above 1/64 during MIP solves; returns the (possibly reduced) step.
double apply_floor(const int_floor &fl, const glp *g, int j, double s, double step) {
  if (step >= 1.0 || !floor_applies(fl, g, j)) return step;
  if (s * step < 1.0 / 64) return (1.0 / 64) / s;
  return step;
}

// Statistics a sweep over the structural columns leaves for the next step:
// per row the largest and smallest |entry| (stored zeros count for the
// smallest; an empty row keeps 0 and 1e100), and from them the range of the
// nonzero entries as `coemax` gives it (0 and 1e30 when there is none).
struct sweep_ranges {
  double *rhi;  // [m] largest |entry| of each row
  double *rlo;  // [m] smallest |entry| of each row
  // Matrix range (after `finish`):
  double amax = 0;     // largest nonzero |entry|
  double amin = 1e30;  // smallest nonzero |entry|

  void reset(int m) {
    for (int i = 0; i < m; ++i) {
      rhi[i] = 0;
      rlo[i] = 1e100;
    }
  }
  // One entry as it stands after this sweep's steps.
  void take(int i, double a) {
    rhi[i] = a > rhi[i] ? a : rhi[i];
    rlo[i] = a < rlo[i] ? a : rlo[i];
  }
  // The matrix range from the rows'. Without a stored zero the smallest
  // nonzero entry is the smallest row minimum; a row whose minimum is a
  // stored zero sends the minimum to a scan of the entries.
  void finish(const glp *g) {
    amax = 0;
    amin = 1e30;
    bool zero = false;
    for (int i = 0; i < g->m; ++i) {
      amax = rhi[i] > amax ? rhi[i] : amax;
      amin = rlo[i] < amin ? rlo[i] : amin;
      zero = zero || rlo[i] == 0.0;
    }
    if (!zero) return;
    amin = 1e30;
    for (int j = 0; j < g->n; ++j) {
      const lu_spcol &c = g->col[j];
      for (int e = 0; e < c.len; ++e) {
        const double a = std::fabs(c.val[e]);
        if (a != 0.0 && a < amin) amin = a;
      }
    }
  }
};

// Largest and smallest |entry| of one column, after multiplying every entry
// by the step of its row when row steps are given.
[[gnu::always_inline]] inline void col_hilo(lu_spcol &c, const double *rstep, double *hi,
                                            double *lo) {
  const int len = c.len;
  const int *ind = c.ind;
  double *val = c.val;
  double h = 0, l = 1e100;
  if (rstep) {
    for (int e = 0; e < len; ++e) {
      const double v = val[e] * rstep[ind[e]];
      val[e] = v;
      const double a = std::fabs(v);
      h = a > h ? a : h;
      l = a < l ? a : l;
    }
  } else {
    for (int e = 0; e < len; ++e) {
      const double a = std::fabs(val[e]);
      h = a > h ? a : h;
      l = a < l ? a : l;
    }
  }
  *hi = h;
  *lo = l;
}

// The row statistics of the matrix as it stands.
// With cind and cval, the entries are copied there in column order on the
// way (the matrix as it was before the passes).
void scan_ranges(const glp *g, sweep_ranges &rg, int *cind, double *cval) {
  rg.reset(g->m);
  for (int j = 0; j < g->n; ++j) {
    const lu_spcol &c = g->col[j];
    const int len = c.len;
    const int *ind = c.ind;
    const double *val = c.val;
    if (cind) {
      for (int e = 0; e < len; ++e) {
        const int i = ind[e];
        const double v = val[e];
        cind[e] = i;
        cval[e] = v;
        rg.take(i, std::fabs(v));
      }
      cind += len;
      cval += len;
    } else {
      for (int e = 0; e < len; ++e) rg.take(ind[e], std::fabs(val[e]));
    }
  }
  rg.finish(g);
}

// Multiplies a column by its step and records its entries for the next step
// (and with Copy their values in cout).
// A step of 1 leaves every entry as it is (x * 1 is x), so the column is
// only read then; most columns of the later passes keep their scale.
template <bool Copy = false>
[[gnu::always_inline]] inline void scale_col_and_take(lu_spcol &c, double step, sweep_ranges &rg,
                                                      double *cout = nullptr) {
  const int len = c.len;
  const int *ind = c.ind;
  double *val = c.val;
  double *rhi = rg.rhi, *rlo = rg.rlo;
  const auto take = [rhi, rlo](int i, double a) {
    rhi[i] = a > rhi[i] ? a : rhi[i];
    rlo[i] = a < rlo[i] ? a : rlo[i];
  };
  if (step == 1.0) {
    for (int e = 0; e < len; ++e) {
      const double v = val[e];
      if constexpr (Copy) cout[e] = v;
      take(ind[e], std::fabs(v));
    }
    return;
  }
  for (int e = 0; e < len; ++e) {
    const double v = val[e] * step;
    val[e] = v;
    if constexpr (Copy) cout[e] = v;
    take(ind[e], std::fabs(v));
  }
}

// One geometric pass over the columns: each column takes its row steps (when
// rows are scaled), then its own step from rule G (when columns are), and
// its entries then feed the row statistics of the next pass. Every step is a
// power of two, so taking the row and column steps column by column gives
// the entries a row sweep followed by a column sweep would. Returns the
// number of columns scaled.
int geometric_sweep(glp *g, const double *rstep, bool colflag, const int_floor &fl, double *s,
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
      step = apply_floor(fl, g, j, s[j], step);
      s[j] *= step;
      if (scaled) ++count;
    }
    scale_col_and_take(c, step, rg);
  }
  rg.finish(g);
  return count;
}

// The equilibration sweep: row steps from rule E on the rows' largest
// entries, then per column (after its row steps) rule E with the integer
// floor; the sweep leaves the range of the final matrix in rg, and with
// cout a copy of its entries in column order.
void equilibrate(glp *g, bool rowflag, bool colflag, const int_floor &fl, double *r, double *s,
                 double *rstep, sweep_ranges &rg, double *cout) {
  const int m = g->m;
  if (rowflag)
    for (int i = 0; i < m; ++i) {
      rstep[i] = rule_e(rg.rhi[i]);
      r[i] *= rstep[i];
    }
  rg.reset(m);
  for (int j = 0; j < g->n; ++j) {
    lu_spcol &c = g->col[j];
    double step = 1.0;
    double x, lo;
    col_hilo(c, rowflag ? rstep : nullptr, &x, &lo);
    if (colflag) {
      step = apply_floor(fl, g, j, s[j], rule_e(x));
      s[j] *= step;
    }
    if (cout) {
      scale_col_and_take<true>(c, step, rg, cout);
      cout += c.len;
    } else {
      scale_col_and_take(c, step, rg);
    }
  }
  rg.finish(g);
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

// Where the passes copy the entries in column order: before them (cind,
// cin) and after them (cout); all three or none.
struct entry_copy {
  int *cind = nullptr;
  double *cin = nullptr, *cout = nullptr;
};

// The geometric passes, until the matrix range stops shrinking by 5% (at
// most ten with both modes), then the equilibration sweep: the factors
// into r and s (starting from 1), the scaled entries into the matrix and
// their range into rg, and the entries into `copy` when it has room.
void scale_passes(glp *g, int rowflag, int colflag, const int_floor &fl, int P, bool logcb,
                  double *r, double *s, double *rstep, sweep_ranges &rg, const entry_copy &copy) {
  const int m = g->m, n = g->n;
  ZQmodel *model = g->model;
  double *rhi = rg.rhi, *rlo = rg.rlo;
  scan_ranges(g, rg, copy.cind, copy.cin);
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
        rstep[i] = rhi[i] == 0 ? 1.0 : rule_g(rlo[i], rhi[i], &scaled);
        r[i] *= rstep[i];
        if (scaled) ++count;
      }
    count += geometric_sweep(g, rowflag ? rstep : nullptr, colflag != 0, fl, s, rg);
    if (!colflag) break;
    if (10 * count < m + n || !rowflag || k == 9) break;
  }
  // Equilibration: largest entry of every row, then column, into [1, 2].
  equilibrate(g, rowflag != 0, colflag != 0, fl, r, s, rstep, rg, copy.cout);
}

// The last matrix this thread scaled and what the passes made of it: the
// row and column factors, the scaled entries and their range. The passes
// read nothing but the entries, the modes, the record's infinity and the
// columns the integer floor applies to, so a record built again on the
// same matrix (the searches load the same problem over and over) takes
// their outcome bit for bit instead of sweeping its matrix again. Matrices
// with more entries, rows or columns than kMaxEntries are not kept (the
// memo lives as long as its thread).
class scaling_memo {
 public:
  static constexpr size_t kMaxEntries = size_t{1} << 18;

  // Whether the passes have run on this matrix, in these modes, with this
  // infinity and the floor on the same columns. The entries are compared
  // bit for bit, in loops of their own: the columns are short.
  bool matches(const glp *g, int rowflag, int colflag, const int_floor &fl) const {
    if (!valid_ || m_ != g->m || n_ != g->n || rowflag_ != rowflag || colflag_ != colflag ||
        inf_ != g->inf)
      return false;
    // From the last column back: matrices built one after the other mostly
    // differ in their last columns and entries.
    const int *len = len_.data();
    const unsigned char *fa = floor_.data();
    const int *ind = ind_.data() + ind_.size();
    const double *in = in_.data() + in_.size();
    const lu_spcol *col = g->col;
    const floor_test applies(fl, g);
    for (int j = n_ - 1; j >= 0; --j) {
      const lu_spcol &c = col[j];
      const int cl = c.len;
      if (cl != len[j] || (applies(j) ? 1 : 0) != fa[j]) return false;
      ind -= cl;
      in -= cl;
      const int *cind = c.ind;
      const double *cval = c.val;
      for (int e = cl - 1; e >= 0; --e)
        if (cind[e] != ind[e] ||
            std::bit_cast<std::uint64_t>(cval[e]) != std::bit_cast<std::uint64_t>(in[e]))
          return false;
    }
    return true;
  }

  // The outcome kept: the scaled entries into the matrix, the factors into
  // r and s, the range into amax and amin.
  void replay(glp *g, double *r, double *s, double *amax, double *amin) const {
    const double *out = out_.data();
    for (int j = 0; j < n_; ++j) {
      const int cl = g->col[j].len;
      double *val = g->col[j].val;
      for (int e = 0; e < cl; ++e) val[e] = out[e];
      out += cl;
    }
    if (m_ > 0) std::memcpy(r, r_.data(), static_cast<size_t>(m_) * sizeof(double));
    if (n_ > 0) std::memcpy(s, s_.data(), static_cast<size_t>(n_) * sizeof(double));
    *amax = amax_;
    *amin = amin_;
  }

  // Room for the matrix about to be scaled, whose entries the passes copy
  // into `copy`; false (nothing kept) when it is too large. The vectors
  // keep their room for the next matrix.
  bool begin(const glp *g, int rowflag, int colflag, const int_floor &fl, entry_copy *copy) {
    valid_ = false;
    if (static_cast<size_t>(g->m) > kMaxEntries || static_cast<size_t>(g->n) > kMaxEntries) {
      *this = scaling_memo();
      return false;
    }
    m_ = g->m;
    n_ = g->n;
    rowflag_ = rowflag;
    colflag_ = colflag;
    inf_ = g->inf;
    len_.resize(static_cast<size_t>(n_));
    floor_.resize(static_cast<size_t>(n_));
    size_t nz = 0;
    const lu_spcol *col = g->col;
    const floor_test applies(fl, g);
    int *len = len_.data();
    unsigned char *fa = floor_.data();
    for (int j = 0; j < n_; ++j) {
      const int cl = col[j].len;
      len[j] = cl;
      fa[j] = applies(j) ? 1 : 0;
      nz += static_cast<size_t>(cl);
    }
    if (nz > kMaxEntries) {
      *this = scaling_memo();
      return false;
    }
    ind_.resize(nz);
    in_.resize(nz);
    out_.resize(nz);
    *copy = {ind_.data(), in_.data(), out_.data()};
    return true;
  }

  // The factors and the range of the passes whose entries `begin` took.
  void end(const double *r, const double *s, double amax, double amin) {
    r_.assign(r, r + m_);
    s_.assign(s, s + n_);
    amax_ = amax;
    amin_ = amin;
    valid_ = true;
  }

 private:
  bool valid_ = false;
  int m_ = 0, n_ = 0, rowflag_ = 0, colflag_ = 0;
  double inf_ = 0;  // the record's infinity: the first pass measures against it
  std::vector<unsigned char> floor_;
  std::vector<int> len_, ind_;
  std::vector<double> in_, out_, r_, s_;
  double amax_ = 0, amin_ = 1e30;
};

// This thread's memo, looked up once per scaling (in a shared library each
// reach of a thread-local object can cost a call).
[[gnu::noinline]] scaling_memo &thread_scaling_memo() {
  thread_local scaling_memo memo;
  return memo;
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
  double *rhi = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  double *rlo = static_cast<double *>(std::malloc(sizeof(double) * (m > 0 ? m : 1)));
  auto release_work = [&]() {
    std::free(rstep);
    std::free(rhi);
    std::free(rlo);
  };
  if (!r || !s || !rstep || !rhi || !rlo) {
    release_work();
    std::free(r);
    std::free(s);
    return -1;
  }
  for (int i = 0; i < m; ++i) r[i] = 1;
  for (int j = 0; j < n; ++j) s[j] = 1;
  const bool logcb = model && model->cb_log_dispatch;
  int_floor fl;
  if (model && model->SplexPam_ && model->SplexPam_->inMIP) {
    fl.active = true;
    int b = model->BandBPam_ ? model->BandBPam_->mip_scaling_bound : 10000;
    fl.bound = b >= 0 ? b : 1e30;
    fl.vartype = model->vartype;
  }
  if (P >= 1 && logcb) {
    ZQlogmod(model, 1, "\nScaling LP data (c,A,b,l,u)...");
    if (P >= 6)
      ZQlogmod(model, 1, "\nAbs. Ranges (Or): %12s  %12s  %12s", "Min.", "Max.", "Condition.");
  }
  sweep_ranges rg{rhi, rlo};
  // The passes' own log lines need the passes to run. A memo that cannot
  // get its room is left empty (never half filled: it is marked valid last).
  scaling_memo &memo = thread_scaling_memo();
  bool replayed = false, keep = false;
  entry_copy copy;
  if (!(P >= 6 && logcb)) {
    try {
      if (memo.matches(g, rowflag, colflag, fl)) {
        memo.replay(g, r, s, &rg.amax, &rg.amin);
        replayed = true;
      } else {
        keep = memo.begin(g, rowflag, colflag, fl, &copy);
      }
    } catch (const std::bad_alloc &) {
      keep = false;
    }
  }
  if (!replayed) {
    scale_passes(g, rowflag, colflag, fl, P, logcb, r, s, rstep, rg, keep ? copy : entry_copy{});
    try {
      if (keep) memo.end(r, s, rg.amax, rg.amin);
    } catch (const std::bad_alloc &) {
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
