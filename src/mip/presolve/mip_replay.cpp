// Replay of the MIP presolve records: maps a point of the reduced model
// back to the columns of the model as loaded, newest record first. The
// stacks are read through private copies of their tops, so one finished
// stack serves any number of replays. Every record is checked against what
// is left on the stacks and every column operand against the columns of
// the loaded model plus the slack columns before it is used: a damaged
// stack ends the replay with 2015 instead of reading or writing outside
// the arrays.
#include <cmath>
#include <cstring>
#include <vector>

#include "model/model.h"
#include "mip/presolve/mip_records.h"
#include "presolve/poststack.h"
#include "tarvo.h"

namespace {

constexpr int kBadRecord = ZQERR_INTERNAL_ERROR;

struct ReplayPoint {
  double *x;     // loaded-model columns
  double *xext;  // slack columns
  int norig;     // columns of x
  int ncols;     // norig + slack columns
  bool ok(int idx) const { return idx >= 0 && idx < ncols; }
  double &at(int idx) const { return idx >= norig ? xext[idx - norig] : x[idx]; }
};

int decode(int v) { return v < 0 ? ~v : v; }

bool int_inf_lo(double v, bool int_style) {
  return v <= -1e28 || (int_style && v <= -2147483646.0);
}
bool int_inf_up(double v, bool int_style) {
  return v >= 1e28 || (int_style && v >= 2147483645.0);
}

// Value of xb for a merged pair (record 8) from the merged value V = r xa + xb:
// [lo, hi] is the range of V - r xa over a's bounds, xb is then picked
// inside b's bounds. The surviving column's own bounds -2147483646 and
// 2147483645 are still finite integer bounds (only beyond them is a bound
// of an integer pair infinite).
double split_merged(double V, double r, double la, double ua, double lb, double ub,
                    bool int_style) {
  const bool la_inf = int_inf_lo(la, int_style), ua_inf = int_inf_up(ua, int_style);
  double lo, hi;
  if (r > 0) {
    lo = ua_inf ? -1e30 : V - r * ua;
    hi = la_inf ? 1e30 : V - r * la;
  } else {
    lo = la_inf ? -1e30 : V - r * la;
    hi = ua_inf ? 1e30 : V - r * ua;
  }
  const bool hi_finite = hi < 1e28 && (!int_style || hi <= 2147483645.0);
  const bool lb_finite = lb > -1e28 && (!int_style || lb >= -2147483646.0);
  const bool ub_finite = ub < 1e28 && (!int_style || ub <= 2147483645.0);
  if (ub + 1e-6 >= hi && hi_finite) return hi;
  if (lo > lb) return lo;
  if (lb_finite) return lb;
  if (ub > hi) return hi;
  if (ub_finite) return ub;
  return 0.0;
}

bool undo_fixed(const ReplayPoint &p, const mrec::fixed &f) {
  if (!p.ok(f.col)) return false;
  p.at(f.col) = f.value;
  return true;
}

bool undo_eliminated(const ReplayPoint &p, const mrec::eliminated &e) {
  const int j = decode(e.col);
  if (!p.ok(j)) return false;
  for (int t = 0; t < e.count; ++t)
    if (!p.ok(decode(e.cols[t]))) return false;
  double sum = e.rhs;
  for (int t = 0; t < e.count; ++t) sum -= e.coef[t] * p.at(decode(e.cols[t]));
  double w = sum / e.aj;
  if (w < e.lb) w = e.lb;
  if (w > e.ub) w = e.ub;
  if (e.code != 0 && w > 0 && w < 1 && std::fabs(w - std::trunc(w + 1e-6)) > 1e-6)
    w = e.code < 0 ? 1.0 : 0.0;
  p.at(j) = w;
  return true;
}

bool undo_colmap(const ReplayPoint &p, const mrec::colmap &m, const poststack *st,
                 const double *xr, double *x) {
  for (int t = 0; t < m.count; ++t)
    if (m.cols[t] >= p.ncols) return false;
  if (xr && st->nred > 0 && m.count > st->nred) return false;
  // Without a separate reduced point, x itself holds it on entry.
  const double *src = xr ? xr : x;
  std::vector<double> red(src, src + m.count);
  for (int t = 0; t < st->norig; ++t) x[t] = 0.0;
  for (int t = m.count - 1; t >= 0; --t)
    if (m.cols[t] >= 0) p.at(m.cols[t]) = red[t];
  return true;
}

bool undo_model_bound(const mrec::model_bound &mb, const poststack *st, ZQmodel *model) {
  int j = decode(mb.col);
  if (j >= st->norig) return false;
  double v = mb.value;
  if (model) {
    if (mb.col < 0) ZQmodifyUpperBounds(model, 1, &j, &v);
    else ZQmodifyLowerBounds(model, 1, &j, &v);
  }
  return true;
}

bool undo_merged(const ReplayPoint &p, const mrec::merged &m) {
  const int c = decode(m.into);
  if (!p.ok(m.a) || !p.ok(m.b) || !p.ok(c)) return false;
  const double V = p.at(c);
  const double xb = split_merged(V, m.ratio, m.lb_a, m.ub_a, m.lb_b, m.ub_b, m.into < 0);
  p.at(m.b) = xb;
  p.at(m.a) = (V - xb) / m.ratio;
  return true;
}

bool undo_complement(const ReplayPoint &p, const mrec::complement &c) {
  if (!p.ok(c.col) || !p.ok(decode(c.other))) return false;
  if (c.other >= 0) p.at(c.other) = 1.0 - p.at(c.col);
  else p.at(~c.other) = p.at(c.col);
  return true;
}

bool undo_semibin(const ReplayPoint &p, const mrec::semibin &g) {
  const int K = g.count;
  const int *b = g.pairs;
  if (K == 0) return true;
  for (int t = 0; t < 2 * K; t += 2)
    if (!p.ok(b[t]) || b[t + 1] == 0 || !p.ok(std::abs(b[t + 1]) - 1)) return false;
  // Pair k (k = 0 on top) sits at ints 2(K-1-k), 2(K-1-k)+1 and doubles
  // c, u at the same offsets.
  const int top = 2 * (K - 1);
  double A = p.at(b[top]);
  double B = p.at(std::abs(b[top + 1]) - 1);
  for (int k = 0; k < K; ++k) {
    const int o = 2 * (K - 1 - k);
    const int pk = b[o], qk = b[o + 1];
    const double ck = g.vals[o], uk = g.vals[o + 1];
    const double t = B < 1.0 ? B : 1.0;
    B -= t;
    p.at(std::abs(qk) - 1) = qk > 0 ? t : 1.0 - t;
    const double v = uk < A * ck ? uk : A * ck;
    p.at(pk) = v;
    A -= v / ck;
  }
  return true;
}

bool undo_min_binaries(const ReplayPoint &p, const mrec::min_binaries &m) {
  if (!p.ok(decode(m.col))) return false;
  double w = 1.0;
  for (int t = 0; t < m.count; ++t) {
    const int e = m.lits[t];
    if (!p.ok(decode(e))) return false;
    const double v = e >= 0 ? 1.0 - p.at(e) : p.at(~e);
    if (v < w) w = v;
  }
  p.at(decode(m.col)) = m.col < 0 ? 1.0 - w : w;
  return true;
}

// Applies one record; false on a column operand out of range.
bool undo_record(const ReplayPoint &p, const mip_record_shape &s, const int *b, const double *r,
                 const poststack *st, ZQmodel *model, const double *xr, double *x) {
  switch (s.op) {
    case MREC_NOOP: return true;
    case MREC_FIXED: return undo_fixed(p, mrec::fixed::read(b, r));
    case MREC_SHIFT: {
      const mrec::shift m = mrec::shift::read(b, r);
      if (!p.ok(m.col)) return false;
      p.at(m.col) += m.by;
      return true;
    }
    case MREC_AFFINE: {
      const mrec::affine m = mrec::affine::read(b, r);
      if (!p.ok(m.col)) return false;
      p.at(m.col) = m.offset + m.factor * p.at(m.col);
      return true;
    }
    case MREC_SCALE: {
      const mrec::scale m = mrec::scale::read(b, r);
      if (!p.ok(m.col)) return false;
      p.at(m.col) *= m.factor;
      return true;
    }
    case MREC_FIXED_INT: {
      const mrec::fixed_int f = mrec::fixed_int::read(b);
      if (!p.ok(f.col)) return false;
      p.at(f.col) = f.value;
      return true;
    }
    case MREC_ELIMINATED: return undo_eliminated(p, mrec::eliminated::read(s, b, r));
    case MREC_COLMAP: return undo_colmap(p, mrec::colmap::read(s, b), st, xr, x);
    case MREC_MODEL_BOUND: return undo_model_bound(mrec::model_bound::read(b, r), st, model);
    case MREC_MERGED: return undo_merged(p, mrec::merged::read(b, r));
    case MREC_COMPLEMENT: return undo_complement(p, mrec::complement::read(b));
    case MREC_SEMIBIN: return undo_semibin(p, mrec::semibin::read(s, b, r));
    case MREC_MIN_BINARIES: return undo_min_binaries(p, mrec::min_binaries::read(s, b));
    default: return false;
  }
}

}  // namespace

void mip_undo_pre_stack(const poststack *st, ZQmodel *model, double *x, const double *xr,
                        int *status) {
  *status = 0;
  if (xr && x != xr && st->norig == st->nred)
    std::memmove(x, xr, static_cast<size_t>(st->norig) * sizeof(double));
  const int nslack = st->xext ? st->nslack : 0;
  const ReplayPoint p{x, st->xext, st->norig, st->norig + nslack};
  int it = st->inuse;   // ints not yet read
  int rt = st->rinuse;  // doubles not yet read
  while (it > 0) {
    mip_record_shape s;
    if (!mip_record_at(st->istack, it, rt, &s) ||
        !undo_record(p, s, st->istack + it - s.ints, st->rstack + rt - s.reals, st, model, xr, x)) {
      *status = kBadRecord;
      return;
    }
    it -= s.ints;
    rt -= s.reals;
  }
}
