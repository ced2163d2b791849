// Midpoint-bisection forms of a product or quotient term and of a power:
// the box is split at a point into quadrants (two halves for a power),
// binaries choose one, segment variables hold each half, copies carry the
// chosen segments, and the term is taken per piece; the walk relaxes every
// nonlinear row over its own piece's smaller box, so the envelopes tighten.
#include <algorithm>
#include <cmath>

#include "funcs/interval.h"
#include "global/multilinear/multilinear.h"
#include "global/relax/ops/product.h"

namespace {

// Quadrant k takes the upper half of x when k is odd and the upper half of y when k is 2 or 3. The
// arrays s, yc, t and r follow that order. The x copies do not: xc[0] and xc[1] belong to
// quadrants 0 and 2, xc[2] and xc[3] to quadrants 1 and 3.
struct Quadrants {
  int s[4], xa, xb, ya, yb, xc[4], yc[4], t[4], r[4];
};

int add_vars(ZQmodel *model, Quadrants &q, double xL, double xm, double xU, double yL, double ym,
             double yU, const double (&R)[4][2]) {
  VariableTable &v = model->instr->vars;
  for (int &s : q.s)
    if (int rc = AddVariable(v, 'B', &s, 0, 1)) return rc;
  struct Seg {
    int *var;
    double lo, hi;
  };
  // A segment stays inside its own half even when its quadrant is not chosen, which keeps the box
  // of each term row small. Copies are 0 when not chosen, so their ranges are stretched to include
  // 0: a half [2, 3] gives a copy in [0, 3].
  const Seg segs[] = {{&q.xa, xL, xm}, {&q.xb, xm, xU}, {&q.ya, yL, ym}, {&q.yb, ym, yU},
                      {&q.xc[0], std::min(xL, 0.0), std::max(xm, 0.0)},
                      {&q.xc[1], std::min(xL, 0.0), std::max(xm, 0.0)},
                      {&q.xc[2], std::min(xm, 0.0), std::max(xU, 0.0)},
                      {&q.xc[3], std::min(xm, 0.0), std::max(xU, 0.0)},
                      {&q.yc[0], std::min(yL, 0.0), std::max(ym, 0.0)},
                      {&q.yc[1], std::min(yL, 0.0), std::max(ym, 0.0)},
                      {&q.yc[2], std::min(ym, 0.0), std::max(yU, 0.0)},
                      {&q.yc[3], std::min(ym, 0.0), std::max(yU, 0.0)}};
  for (const Seg &s : segs)
    if (int rc = AddVariable(v, 'C', s.var, s.lo, s.hi)) return rc;
  for (int k = 0; k < 4; ++k)
    if (int rc = AddVariable(v, 'C', &q.t[k], R[k][0], R[k][1])) return rc;
  for (int k = 0; k < 4; ++k)
    if (int rc = AddVariable(v, 'C', &q.r[k], std::min(R[k][0], 0.0), std::max(R[k][1], 0.0)))
      return rc;
  return 0;
}

struct Walker {
  ZQmodel *model;
  RelaxStack &stack;
  int *top;
  int mode;
  // Closes the row and, when asked, relaxes it.
  int close(RowWriter &r, bool relax) {
    // The row just closed is the last one in the store, so it is relaxed by the index nrows - 1
    // before another row is added. Linear rows pass false, as they need no relaxation.
    if (r.close('E')) return r.rc;
    if (!relax) return 0;
    return ZQconvexrelaxEquation(model, 1, model->instr->con.nrows - 1, 0, 0, stack, *top, mode);
  }
};

// Traces as follows for a product with x = 5 in [0, 8] split at 4 and y = 1 in the lower half:
// s[1] is 1, xb is 5, ya is 1, t[1] is 5 and r[1] is 5. The copies xc[2] = 5 and yc[1] = 1 alone
// are nonzero, so the sum rows give x = 5, y = 1 and w = 5.
int add_rows(Walker &wk, const Quadrants &q, int op, int w, int x, int y) {
  RowWriter r(wk.model);
  r.var(q.s[0]).var(q.s[1]).op(EP_PLUS).var(q.s[2]).op(EP_PLUS).var(q.s[3]).op(EP_PLUS);
  if (int rc = wk.close(r.opnd(kProdNumOne).op(EP_MINUS), false)) return rc;
  // segment times selector gives the copy: x1, x2 on xa; x3, x4 on xb; y alike
  const int pairs[8][3] = {{q.xa, q.s[0], q.xc[0]}, {q.xa, q.s[2], q.xc[1]},
                           {q.xb, q.s[1], q.xc[2]}, {q.xb, q.s[3], q.xc[3]},
                           {q.ya, q.s[0], q.yc[0]}, {q.ya, q.s[1], q.yc[1]},
                           {q.yb, q.s[2], q.yc[2]}, {q.yb, q.s[3], q.yc[3]}};
  for (const auto &pr : pairs)
    if (int rc = wk.close(r.var(pr[0]).var(pr[1]).op(EP_MULTIPLY).var(pr[2]).op(EP_MINUS), true))
      return rc;
  const int sums[3][5] = {{q.xc[0], q.xc[1], q.xc[2], q.xc[3], x},
                          {q.yc[0], q.yc[1], q.yc[2], q.yc[3], y},
                          {q.r[0], q.r[1], q.r[2], q.r[3], w}};
  for (const auto &s : sums) {
    r.var(s[0]).var(s[1]).op(EP_PLUS).var(s[2]).op(EP_PLUS).var(s[3]).op(EP_PLUS);
    if (int rc = wk.close(r.var(s[4]).op(EP_MINUS), false)) return rc;
  }
  // The order of these pairs must match xs and ys in midbis, because t[k] was bounded from the box
  // of quadrant k there.
  const int segs[4][2] = {{q.xa, q.ya}, {q.xb, q.ya}, {q.xa, q.yb}, {q.xb, q.yb}};
  for (int k = 0; k < 4; ++k)
    if (int rc = wk.close(r.var(segs[k][0]).var(segs[k][1]).op(op).var(q.t[k]).op(EP_MINUS), true))
      return rc;
  // Passes t[k] on to r[k] under the selector. The t values of the other quadrants lie in their
  // own ranges and need not be 0, so w is summed from r and not from t.
  for (int k = 0; k < 4; ++k)
    if (int rc = wk.close(r.var(q.s[k]).var(q.t[k]).opnd(-8).op(EP_IF).var(q.r[k]).op(EP_MINUS), true))
      return rc;
  return 0;
}

// Picks both split points first, then gets each quadrant's range by interval arithmetic over its
// two halves. These ranges bound the t variables directly and the r variables once stretched to
// include 0.
int midbis(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x, double x0,
           double xL, double xU, double y0, double yL, double yU, int y, bool quotient) {
  const double t = model->GOPPam_ ? model->GOPPam_->gop_widtol : 1e-4;
  const double xm = midbis_split(quotient, x0, xL, xU, t), ym = midbis_split(quotient, y0, yL, yU, t);
  const double xs[4][2] = {{xL, xm}, {xm, xU}, {xL, xm}, {xm, xU}};
  const double ys[4][2] = {{yL, ym}, {yL, ym}, {ym, yU}, {ym, yU}};
  double R[4][2];
  for (int k = 0; k < 4; ++k) {
    if (quotient) IntervalDivide(&R[k][0], &R[k][1], xs[k][0], xs[k][1], ys[k][0], ys[k][1]);
    else IntervalMultiply(&R[k][0], &R[k][1], xs[k][0], xs[k][1], ys[k][0], ys[k][1]);
  }
  Quadrants q{};
  if (int rc = add_vars(model, q, xL, xm, xU, yL, ym, yU, R)) return rc;
  Walker wk{model, stack, top, mode};
  return add_rows(wk, q, quotient ? EP_DIVIDE : EP_MULTIPLY, w, x, y);
}

}  // namespace

double midbis_split(bool quotient, double x0, double lo, double hi, double tol) {
  const double mid = 0.5 * (lo + hi);
  // This test has to come first: every comparison with NaN is false, so the quotient path would
  // otherwise fall through and return the NaN itself.
  if (std::isnan(x0)) return mid;
  if (!quotient) return lo + tol <= x0 && x0 <= hi - tol ? x0 : mid;
  // A point near a bound moves off it by the offset, but only while the
  // offset leaves room on both sides; a narrower box splits at its middle,
  // so no segment is empty or reversed.
  if (x0 <= lo + tol) {
    // The offset grows with the size of the bound. With tol = 1e-4 and the box [1000, 2000], a
    // point at 1000 moves to 1000.1; in [1000, 1000.1] the same offset has no room and the split
    // is 1000.05. A point below lo takes this branch as well.
    const double off = std::max(tol, tol * std::fabs(lo));
    return hi - lo > 2 * off ? lo + off : mid;
  }
  if (x0 >= hi - tol) {
    const double off = std::max(tol, tol * std::fabs(hi));
    return hi - lo > 2 * off ? hi - off : mid;
  }
  return x0;
}

int add_mult_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                         double x0, double xL, double xU, double y0, double yL, double yU, int y) {
  return midbis(model, stack, top, mode, w, x, x0, xL, xU, y0, yL, yU, y, false);
}

int add_divid_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                          double x0, double xL, double xU, double y0, double yL, double yU, int y) {
  return midbis(model, stack, top, mode, w, x, x0, xL, xU, y0, yL, yU, y, true);
}

int add_powx_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                         double point, double lo, double hi, double a) {
  const double t = model->GOPPam_ ? model->GOPPam_->gop_widtol : 1e-4;
  double s = 0.5 * (lo + hi);
  // Zero wins over the given point when it lies at least t inside, since a power can change its
  // curvature there, as x^3 does. Over [-2, 3] with point 1 the split is 0; over [1, 5] with point
  // 4 it is 4, and with point 1 it is the middle, 3.
  if (lo + t <= 0 && 0 <= hi - t) s = 0;
  else if (lo + t <= point && point <= hi - t) s = point;
  double P[2][2];
  IntervalPower(&P[0][0], &P[0][1], lo, s, a, a);
  IntervalPower(&P[1][0], &P[1][1], s, hi, a, a);
  VariableTable &v = model->instr->vars;
  int b[2], xs[2], z[2], q[2], r[2];
  const double xb[2][2] = {{lo, s}, {s, hi}};
  // The copies z, like r further down, get ranges that include 0 for the piece that is not chosen,
  // while xs and q keep the range of their own piece.
  const double zb[2][2] = {{std::min(lo, 0.0), std::max(s, 0.0)}, {std::min(s, 0.0), std::max(hi, 0.0)}};
  for (int &bk : b)
    if (int rc = AddVariable(v, 'B', &bk, 0, 1)) return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = AddVariable(v, 'C', &xs[k], xb[k][0], xb[k][1])) return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = AddVariable(v, 'C', &z[k], zb[k][0], zb[k][1])) return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = AddVariable(v, 'C', &q[k], P[k][0], P[k][1])) return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = AddVariable(v, 'C', &r[k], std::min(P[k][0], 0.0), std::max(P[k][1], 0.0)))
      return rc;
  Walker wk{model, stack, top, mode};
  RowWriter rw(model);
  // One of the two pieces must be chosen. For x^2 over [-2, 3] split at 0, x = -1 sets b[0], xs[0]
  // = -1, z[0] = -1, q[0] = 1 and r[0] = 1; z[1] and r[1] are 0, so the sum rows return x = -1 and
  // w = 1.
  if (int rc = wk.close(rw.var(b[0]).var(b[1]).op(EP_PLUS).opnd(kProdNumOne).op(EP_MINUS), false))
    return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = wk.close(rw.var(xs[k]).var(b[k]).op(EP_MULTIPLY).var(z[k]).op(EP_MINUS), true))
      return rc;
  if (int rc = wk.close(rw.var(z[0]).var(z[1]).op(EP_PLUS).var(x).op(EP_MINUS), false)) return rc;
  if (int rc = wk.close(rw.var(r[0]).var(r[1]).op(EP_PLUS).var(w).op(EP_MINUS), false)) return rc;
  // The power is taken of the segment xs[k] and not of the copy z[k], so its relaxation sees just
  // that half and not a range stretched to 0.
  for (int k = 0; k < 2; ++k)
    if (int rc = wk.close(rw.var(xs[k]).num(a).op(EP_POWER).var(q[k]).op(EP_MINUS), true)) return rc;
  for (int k = 0; k < 2; ++k)
    if (int rc = wk.close(rw.var(b[k]).var(q[k]).opnd(-8).op(EP_IF).var(r[k]).op(EP_MINUS), true))
      return rc;
  return 0;
}
