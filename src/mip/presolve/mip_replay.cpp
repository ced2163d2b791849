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

// Applies one record; false on a column operand out of range.
bool undo_record(const ReplayPoint &p, const mip_record_shape &s, const int *b, const double *r,
                 const poststack *st, ZQmodel *model, const double *xr, double *x) {
  switch (s.op) {
    case MREC_NOOP: return true;
    case MREC_FIXED: case MREC_SHIFT: case MREC_AFFINE: case MREC_SCALE: {
      const int j = b[0];
      if (!p.ok(j)) return false;
      if (s.op == MREC_FIXED) p.at(j) = r[0];
      else if (s.op == MREC_SHIFT) p.at(j) += r[0];
      else if (s.op == MREC_AFFINE) p.at(j) = r[0] + r[1] * p.at(j);
      else p.at(j) *= r[0];
      return true;
    }
    case MREC_FIXED_INT:
      if (!p.ok(b[1])) return false;
      p.at(b[1]) = b[0];
      return true;
    case MREC_ELIMINATED: {
      const int L = b[s.ints - 4], code = b[s.ints - 3], j = decode(b[s.ints - 2]);
      if (!p.ok(j)) return false;
      for (int t = 0; t < L; ++t)
        if (!p.ok(decode(b[t]))) return false;
      const double aj = r[L], rhs = r[L + 1], l = r[L + 2], u = r[L + 3];
      double sum = rhs;
      for (int t = 0; t < L; ++t) sum -= r[t] * p.at(decode(b[t]));
      double w = sum / aj;
      if (w < l) w = l;
      if (w > u) w = u;
      if (code != 0 && w > 0 && w < 1 && std::fabs(w - std::trunc(w + 1e-6)) > 1e-6)
        w = code < 0 ? 1.0 : 0.0;
      p.at(j) = w;
      return true;
    }
    case MREC_COLMAP: {
      const int c = b[s.ints - 2];
      for (int t = 0; t < c; ++t)
        if (b[t] >= p.ncols) return false;
      if (xr && st->nred > 0 && c > st->nred) return false;
      // Without a separate reduced point, x itself holds it on entry.
      const double *src = xr ? xr : x;
      std::vector<double> red(src, src + c);
      for (int t = 0; t < st->norig; ++t) x[t] = 0.0;
      for (int t = c - 1; t >= 0; --t)
        if (b[t] >= 0) p.at(b[t]) = red[t];
      return true;
    }
    case MREC_MODEL_BOUND: {
      int j = decode(b[0]);
      if (j >= st->norig) return false;
      double v = r[0];
      if (model) {
        if (b[0] < 0) ZQmodifyUpperBounds(model, 1, &j, &v);
        else ZQmodifyLowerBounds(model, 1, &j, &v);
      }
      return true;
    }
    case MREC_MERGED: {
      const int a = b[0], bb = b[1], c = decode(b[2]);
      if (!p.ok(a) || !p.ok(bb) || !p.ok(c)) return false;
      const double V = p.at(c);
      const double xb = split_merged(V, r[4], r[0], r[1], r[2], r[3], b[2] < 0);
      p.at(bb) = xb;
      p.at(a) = (V - xb) / r[4];
      return true;
    }
    case MREC_COMPLEMENT: {
      const int k = b[0], sj = b[1];
      if (!p.ok(k) || !p.ok(decode(sj))) return false;
      if (sj >= 0) p.at(sj) = 1.0 - p.at(k);
      else p.at(~sj) = p.at(k);
      return true;
    }
    case MREC_SEMIBIN: {
      const int K = b[s.ints - 2];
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
        const double ck = r[o], uk = r[o + 1];
        const double t = B < 1.0 ? B : 1.0;
        B -= t;
        p.at(std::abs(qk) - 1) = qk > 0 ? t : 1.0 - t;
        const double v = uk < A * ck ? uk : A * ck;
        p.at(pk) = v;
        A -= v / ck;
      }
      return true;
    }
    case MREC_MIN_BINARIES: {
      const int L = b[s.ints - 3], sj = b[s.ints - 2];
      if (!p.ok(decode(sj))) return false;
      double w = 1.0;
      for (int t = 0; t < L; ++t) {
        const int e = b[t];
        if (!p.ok(decode(e))) return false;
        const double v = e >= 0 ? 1.0 - p.at(e) : p.at(~e);
        if (v < w) w = v;
      }
      p.at(decode(sj)) = sj < 0 ? 1.0 - w : w;
      return true;
    }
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
