// Splitting a work box into children along one variable, by the split type
// and split-point rule of the branching decision, and the width measures of
// a box. Every child differs from the parent only in the bounds of the split
// variable, lies inside the parent and is non-empty; the parent's bounds,
// point entry, objective and point status are given back on every return.
#include <algorithm>
#include <cmath>

#include "global/bnb/gop.h"
#include "instruct/store.h"

namespace {

// Context of one split: the parent's range and the values every child gets.
struct SplitCtx {
  Box *pool, *box;
  int j;
  bool integer;         // the split variable is 'I' or 'B' in the store
  double lo, hi;        // the parent's range of variable j
  double l;             // point entry j of every child
  double obj;           // box_obj of the parent
  int stat;             // pt_stat of the parent
  int measure;
  double *x;
  ZQmodel *M, *R;
  const Box *refbox;
  const int *nlflag;
};

// Stores the child [a, b] of variable j (clipped to the parent; nothing for
// an empty range).
int store_child(SplitCtx &c, double a, double b, double pt, int stat) {
  a = std::max(a, c.lo), b = std::min(b, c.hi);
  if (c.integer) a = std::ceil(a), b = std::floor(b);
  if (!(a <= b)) return 0;
  Box *w = c.box;
  w->box_lb[c.j] = a, w->box_ub[c.j] = b;
  w->box_pt[c.j] = pt;
  w->box_obj[0] = c.obj;
  w->pt_stat[0] = stat;
  return put_box_1(c.pool, w, c.measure, c.x, c.M, c.R, c.refbox, c.nlflag);
}
int store_child(SplitCtx &c, double a, double b) { return store_child(c, a, b, c.l, c.stat); }

// Two children of [a, b] at s. A split value outside the open range, or at
// one of its ends, would give a degenerate child and lose the interior, so
// the range is split at its midpoint instead.
int split_two(SplitCtx &c, double a, double b, double s) {
  a = std::max(a, c.lo), b = std::min(b, c.hi);
  if (!(s > a && s < b)) s = 0.5 * (a + b);
  if (c.integer) {
    double f = std::floor(s);
    if (f < a) f = std::ceil(a);       // keep an integer in the first child
    if (f + 1 > b) f = std::floor(b) - 1;
    if (int rc = store_child(c, a, f)) return rc;
    return store_child(c, f + 1, b);
  }
  if (!(s > a && s < b)) return store_child(c, a, b);  // a point range: one child
  if (int rc = store_child(c, a, s)) return rc;
  return store_child(c, s, b);
}

double mid(const SplitCtx &c) { return 0.5 * (c.lo + c.hi); }

// Rule 3: a point near l strictly inside the middle window, else the midpoint.
double rule3_point(const SplitCtx &c) {
  const double l = c.l;
  if (std::isnan(l)) return 0;
  const double w0 = (5 * c.lo + c.hi) / 6, w1 = (c.lo + 5 * c.hi) / 6;
  const bool near_lo = l - c.lo < c.hi - l;
  double p, q;
  if (l > 0) {
    p = near_lo ? 1.1 * l : 0.9 * l, q = near_lo ? 0.9 * l : 1.1 * l;
  } else if (l < 0) {
    p = near_lo ? 0.9 * l : 1.1 * l, q = near_lo ? 1.1 * l : 0.9 * l;
  } else {
    p = near_lo ? 0.1 : -0.1, q = -p;
  }
  if (p > w0 && p < w1) return p;
  if (q > w0 && q < w1) return q;
  return mid(c);
}

int split_type0(SplitCtx &c, int rule, double e, double g) {
  double s = 0;
  switch (rule) {
    case 0:
      s = mid(c);
      break;
    case 1:
      s = (c.l <= c.lo + e || c.l >= c.hi - e) ? mid(c) : c.l;
      break;
    case 2:
      s = g + c.l;
      if (s <= c.lo + e || s >= c.hi - e) s = mid(c);
      break;
    case 3:
      s = rule3_point(c);
      break;
    case 4:
      if (c.l <= c.lo || c.l >= c.hi) return split_two(c, c.lo, c.hi, mid(c));
      if (int rc = store_child(c, c.l, c.hi)) return rc;
      return split_two(c, c.lo, c.l, 0.9 * c.l);
    default:
      s = 0;
  }
  return split_two(c, c.lo, c.hi, s);
}

int split_type1(SplitCtx &c, double v, double e) {
  double s = v;
  if (v <= c.lo || std::fabs(v - c.lo) < e || v >= c.hi || std::fabs(c.hi - v) < e) s = mid(c);
  return split_two(c, c.lo, c.hi, s);
}

// The point child [v, v] of split type 5.
int point_child(SplitCtx &c, double v) {
  const int stat = v == c.l ? c.stat : demote_pt_stat(c.stat);
  return store_child(c, v, v, v, stat);
}

// Split types 2 to 5: bands of width e (h beside a point child) around v.
int split_band(SplitCtx &c, int type, double v, double e, double h) {
  const double lo = c.lo, hi = c.hi;
  if (lo == v && v + e <= hi) {
    if (type == 2) return store_child(c, v + e, hi);
    if (type == 3 || type == 4) return split_two(c, lo, hi, v + e);
    if (type == 5) {
      if (int rc = store_child(c, v + h, hi)) return rc;
      return point_child(c, v);
    }
  } else if (hi == v && v - e >= lo) {
    if (type == 2) return store_child(c, lo, v - e);
    if (type == 3 || type == 4) return split_two(c, lo, hi, v - e);
    if (type == 5) {
      if (int rc = store_child(c, lo, v - h)) return rc;
      return point_child(c, v);
    }
  } else if (lo < v - e && v + e < hi) {
    if (type == 2) {
      if (int rc = store_child(c, lo, v - e)) return rc;
      return store_child(c, v + e, hi);
    }
    if (type == 3) {
      if (int rc = store_child(c, lo, v - e)) return rc;
      if (int rc = store_child(c, v - e, v)) return rc;
      return split_two(c, v, hi, v + e);
    }
    if (type == 4) {
      if (int rc = store_child(c, lo, v - e)) return rc;
      return split_two(c, v - e, hi, v + e);
    }
  }
  return split_two(c, lo, hi, 0);
}

bool integer_typed(const ZQmodel *M, int j) {
  if (!M || !M->instr || j >= M->instr->vars.count) return false;
  const char t = M->instr->vars.types[static_cast<size_t>(j)];
  return t == 'I' || t == 'B';
}

}  // namespace

int decomp_box(Box *pool, Box *box, int j, int type, int rule, ZQmodel *M, double c, double e,
               double g, double h, double l, ZQmodel *R, int measure, double *x, const Box *refbox,
               const int *nlflag) {
  SplitCtx ctx{pool, box, j, integer_typed(M, j), box->box_lb[j], box->box_ub[j], l,
               box->box_obj[0], box->pt_stat[0], measure, x, M, R, refbox, nlflag};
  int rc = 0;
  if (type == 0)
    rc = split_type0(ctx, rule, e, g);
  else if (type == 1)
    rc = split_type1(ctx, c, e);
  else if (type >= 2 && type <= 5)
    rc = split_band(ctx, type, c, e, h);
  else
    rc = split_two(ctx, ctx.lo, ctx.hi, 0);
  box->box_lb[j] = ctx.lo, box->box_ub[j] = ctx.hi;
  box->box_pt[j] = l;
  box->box_obj[0] = ctx.obj;
  box->pt_stat[0] = ctx.stat;
  return rc;
}

int put_box_1(Box *pool, Box *box, int measure, double *x, ZQmodel *M, ZQmodel *R,
              const Box *refbox, const int *nlflag) {
  if (int rc = put_box(pool, box, 1)) return rc;
  if (!measure || !x) return 0;
  const int k = pool->last_box;
  std::copy(box_row(pool->box_pt, pool, k), box_row(pool->box_pt, pool, k) + pool->nvars, x);
  calc_point_res(M, R, refbox, nlflag, x, &pool->pt_res[k]);
  return 0;
}

namespace {

// |r| of row `row` of list `list` at x when the row is violated ('G' rows
// by a negative value, 'L' rows by a positive one, others both ways).
double row_violation(ZQmodel *m, int row, const double *x, bool any_type) {
  double r = 0;
  if (ZQexecuteInstruct(m, 1, 1, row, 0, 0, 0, x, nullptr, nullptr, &r, nullptr, nullptr, nullptr))
    return 0;
  if (any_type) return std::fabs(r);
  const char t = m->instr->con.type[static_cast<size_t>(row)];
  if ((r > 0 && t != 'G') || (r < 0 && t != 'L')) return std::fabs(r);
  return 0;
}

}  // namespace

int calc_point_res(ZQmodel *M, ZQmodel *R, const Box *refbox, const int *nlflag, const double *x,
                   double *out) {
  double v = 0, w = 0;
  const int mrows = (M && M->instr) ? M->instr->con.nrows : 0;
  for (int i = 0; i < mrows; ++i) v += row_violation(M, i, x, false);
  if (R && R->instr)
    for (int i = mrows; i < R->instr->con.nrows; ++i) w += row_violation(R, i, x, true);
  double res = std::sqrt(v * v + w * w);
  if (M && M->instr && M->GOPPam_ && refbox && nlflag) {
    const double t = M->GOPPam_->gop_boxtol;
    const VariableTable &vt = M->instr->vars;
    for (int i = 0; i < std::min(vt.count, refbox->nvars); ++i) {
      if (nlflag[i] != 1) continue;
      const double d = vt.ub[static_cast<size_t>(i)] - vt.lb[static_cast<size_t>(i)];
      const double d0 = refbox->box_ub[i] - refbox->box_lb[i];
      if (d >= t && d0 >= t && d > t) res = res * d0 / d;
    }
  }
  if (out) *out = res;
  return 0;
}

int calc_box_avgwidth(const Box *box, double *out) {
  double s = 0;
  for (int i = 0; i < box->nvars; ++i) s += box->box_ub[i] - box->box_lb[i];
  *out = box->nvars > 0 ? s / box->nvars : 0;
  return 0;
}

namespace {

// Smallest (or largest) non-zero width over the flagged variables of slot 0.
void width_scan(const Box *box, const int *flags, bool smallest, double *out, int *at) {
  double best = smallest ? 1e30 : 0;
  for (int i = 0; i < box->nvars; ++i) {
    if (flags && !flags[i]) continue;
    const double w = box->box_ub[i] - box->box_lb[i];
    if (w == 0) continue;
    if (smallest ? w < best : w > best) {
      best = w;
      if (at) *at = i;
    }
  }
  *out = best;
}

}  // namespace

int calc_box_minwidth(const Box *box, double *out, int *at) {
  width_scan(box, nullptr, true, out, at);
  return 0;
}
int calc_box_maxwidth(const Box *box, double *out, int *at) {
  width_scan(box, nullptr, false, out, at);
  return 0;
}
int calc_box_minwidth_NL(const Box *box, const int *flags, double *out, int *at) {
  width_scan(box, flags, true, out, at);
  return 0;
}
