// The arc set of the lifted flow cover: a <= row read term by term.
//
// Each term is shifted to a lower bound below zero, dropped at its worst
// bound when it is unbounded above with a positive coefficient or so small
// that its range cannot matter (a relaxation of the row in both cases), or
// becomes an arc with a capacity and its flow at the point. An arc whose
// column has an implied variable upper bound x <= ub y on a binary y is
// switched by y. A row without a fractional switch gives nothing.
#include <cmath>

#include "foundation/bit_select.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow_impl.h"
#include "mip/data/lpdata.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace flowcov {

namespace {

constexpr double kSmallCap = 0.1;       // largest threshold of the small terms
constexpr double kSmallRel = 1e-4;      // the threshold relative to the row's spread
constexpr double kSmallTotal = 3.0;     // small terms dropped only while their total is within 3 I
constexpr double kSmallLower = -100.0;  // small terms need a lower bound above this

// The column data the arcs read, taken out of the pass once a row: the
// loops below then load them from registers, not through the pass's
// records after every store into the arc arrays.
struct columns {
  int n;
  const int *intmap;
  const double *lb, *ub, *x;
  const int *ivub_link;
  const unsigned char *flags;
  explicit columns(const arc_set &S)
      : n(S.n),
        intmap(S.E->ctx->bnb->ip.intmap),
        lb(S.E->cg->col_lb),
        ub(S.E->cg->col_ub),
        x(S.E->x),
        ivub_link(S.E->cg->ivub_link),
        flags(S.E->cg->col_flags) {}
  // The three tests of a structural column are made together (one branch).
  bool binary(int j) const { return j < n && ((intmap[j] >= 0) & (lb[j] == 0.0) & (ub[j] == 1.0)); }
};

// Threshold I of the small terms (0: none are dropped); tlb, tub: the
// bounds of the row's terms. G and unbounded: the row's spread below zero
// and whether a term leaves it unbounded, as the bounds were read (the sum
// stops at the first such term).
double small_threshold(const arc_set &S, int nnz, const double *val, const double *tlb,
                       const double *tub, double G, bool unbounded) {
  const double tol = S.E->ctx->bnb->zero_tol;
  if (unbounded || !(G < kBig) || G + S.rhs < 1) return 0;
  const double I = std::fmin(kSmallCap, kSmallRel * (G + S.rhs));
  double T = 0;
  for (int t = 0; t < nnz; ++t) {
    const double lb = tlb[t], ub = tub[t];
    const double range = std::fabs(val[t]) * (ub - lb);
    if (std::fabs(val[t]) > tol && lb >= 0 && ub < kBig && range < I) T += range;
  }
  return T > kSmallTotal * I ? 0 : I;
}

// The arc arrays the terms are written to, taken out of the work record
// once a row: the stores then need no reloads of the arrays' addresses.
struct arc_arrays {
  int *col, *kind, *sw_bin;
  double *a, *capy, *flow, *shift, *sw;
  explicit arc_arrays(flow_work &W)
      : col(W.col.data()),
        kind(W.kind.data()),
        sw_bin(W.sw_bin.data()),
        a(W.a.data()),
        capy(W.capy.data()),
        flow(W.flow.data()),
        shift(W.shift.data()),
        sw(W.sw.data()) {}
};

// Switch of arc q on column j: the binary of its implied upper bound.
void set_switch(arc_set &S, const columns &C, const arc_arrays &W, int q, int j) {
  W.sw[q] = 1, W.sw_bin[q] = -1;
  if (j >= C.n || C.ivub_link[j] <= 0 || (C.flags[j] & 2)) return;
  const int code = C.ivub_link[j] - 1;
  const bool plain = code < C.n;
  const int b = plain ? code : code - C.n;
  if (b < 0 || b >= C.n || !C.binary(b)) return;
  const double xb = C.x[b];
  const double sw = plain ? xb : 1 - xb;
  W.sw[q] = sw;
  W.sw_bin[q] = plain ? b : C.n + b;
  ++S.nswitched;
  if (sw >= S.eps && sw < 1 - S.eps) ++S.nfrac;
}

// Whether the row's terms could give the arc set a fractional switch, or a
// binary term next to a switched arc (set_switch read ahead): the arcs are
// a subset of the terms, so without either the arc set gives nothing (most
// rows of some models).
bool may_switch(const arc_set &S, const columns &C, int nnz, const int *ind, const double *val,
                double tol) {
  const int *link = C.ivub_link;
  const unsigned char *flags = C.flags;
  const double *x = C.x;
  const int n = C.n;
  bool binary = false, switched = false;
  for (int t = 0; t < nnz; ++t) {
    if (std::fabs(val[t]) <= tol) continue;
    const int k = ind[t];
    if (C.binary(k)) {
      binary = true;
    } else {
      if (k >= n || link[k] <= 0 || (flags[k] & 2)) continue;
      const int code = link[k] - 1;
      const bool plain = code < n;
      const int b = plain ? code : code - n;
      if (b < 0 || b >= n || !C.binary(b)) continue;
      const double sw = plain ? x[b] : 1 - x[b];
      if (sw >= S.eps && sw < 1 - S.eps) return true;
      switched = true;
    }
    if (binary && switched) return true;
  }
  return false;
}

// Upper bound of a structural column unbounded above, from its rows (root only).
double implied_upper(const arc_set &S, int j, double ub) {
  const bnbdata *bnb = S.E->ctx->bnb;
  if (j >= S.n || S.E->ctx->cur_depth != 0) return ub;
  double lo = S.E->cg->col_lb[j], hi = ub;
  if (bnb_best_bounds_j(bnb, S.E->cg->col_lb, S.E->cg->col_ub, j, &lo, &hi) & BEST_BOUND_UPPER)
    return hi;
  return ub;
}

// One term of the row (column k, bounds lb and ub); false ends the row
// without a cut.
bool add_term(arc_set &S, const columns &C, const arc_arrays &W, int k, double a, double I,
              double lb, double ub) {
  bool shifted = false;
  if (lb < 0) {
    if (lb <= -kInf28 || (k < C.n && C.ivub_link[k] > 0 && !(C.flags[k] & 2))) return false;
    S.rhs -= a * lb, shifted = true;
  }
  // At the root a column unbounded above may take the bound its rows
  // imply; an inflow still unbounded is relaxed to its lower bound.
  if (ub >= kBig) ub = implied_upper(S, k, ub);
  if (ub >= kBig && a > 0 && lb > -kInf28) {
    if (lb > 0 && !shifted) S.rhs -= a * lb;
    return true;
  }
  if (I > 0 && lb >= kSmallLower && ub < kBig && std::fabs(a) * (ub - lb) < I) {
    if (!shifted) S.rhs -= a * lb;
    if (a < 0) S.rhs -= a * (ub - lb);
    return true;
  }
  const int q = S.narcs++;
  const double A = std::fabs(a);
  const bool bin = C.binary(k);
  const int kind = (a >= 0 ? 1 : -1) * (bin ? 2 : 1);
  W.col[q] = k, W.a[q] = a;
  W.kind[q] = kind;
  W.capy[q] = ub >= kBig ? kCapInf : (shifted ? A * (ub - lb) : A * ub);
  const double v = k < C.n ? C.x[k] : term_value(*S.E, k);
  W.flow[q] = k < C.n ? A * (shifted ? v - lb : v) : A * v;
  const double shift = shifted ? lb : 0.0;
  W.shift[q] = shift;
  const double av = std::fabs(v);
  S.point_size += A * (av + std::fabs(shift)), S.point_abs += av;
  // The cut reads the signed slack where the arc has its absolute value.
  if (k >= C.n && S.E->slack) S.point_signs += A * (v - S.E->slack[k - C.n] * slack_fold(*S.E, k));
  if (bin) {
    W.sw[q] = 1, W.sw_bin[q] = -1, S.binterm = true;
    return true;
  }
  set_switch(S, C, W, q, k);
  // The pass's marks are read only for a switched outflow whose flow passes
  // its switched capacity.
  if (kind < 0 && W.sw_bin[q] >= 0 && v - (ub + 1) * S.eps > W.sw[q] * ub &&
      vub_cut_filed(S.E->ctx, k))
    return false;
  return true;
}

}  // namespace

namespace {

inline void bounds_of(const arc_set &S, int k, double *lb, double *ub) {
  const bnbdata *bnb = S.E->ctx->bnb;
  const int n = S.n, m = bnb->lp.m;
  if (k < n) {
    *lb = S.E->cg->col_lb[k], *ub = S.E->cg->col_ub[k];
    return;
  }
  *lb = 0;
  if (k < n + m) {
    const int i = k - n;
    const bool eq = bnb->lp.rowtype[i] == LPD_ROW_EQ || (bnb->lp.rowflags[i] & ROWF_EQLIKE);
    *ub = eq ? 0.0 : bnb->row_slack_ub[i];
    return;
  }
  const cutpool *cp = S.E->ctx->model ? S.E->ctx->model->mip->cutpool : nullptr;
  const int c = k - n - m;
  *ub = cp && c < cp->ncuts && cp->slackbound ? cp->slackbound[c] : kCapInf;
}

}  // namespace

void term_bounds(const arc_set &S, int k, double *lb, double *ub) { bounds_of(S, k, lb, ub); }

double term_value(const agg_env &E, int k) {
  const int n = E.ctx->bnb->lp.n;
  if (k < n) return E.x[k];
  return E.slack ? std::fabs(E.slack[k - n]) : 0.0;
}

namespace {

bool build_arcs_in(arc_set &S, int nnz, const int *ind, const double *val) {
  const double tol = S.E->ctx->bnb->zero_tol;
  const columns C(S);
  if (!may_switch(S, C, nnz, ind, val, tol)) return false;
  // The term bounds, read once: the threshold and the arcs read them again.
  // They are kept by term in two work arrays that hold nothing yet (the
  // cover writes every arc's ratio first, the base inequality clears every
  // arc's binary coefficient first); both take a row of W.cap terms.
  double *tlb = S.W->ratio.data(), *tub = S.W->bincoef.data();
  double G = 0;
  bool unbounded = false;
  for (int t = 0; t < nnz; ++t) {
    const int k = ind[t];
    double lb, ub;
    if (k < C.n)
      lb = C.lb[k], ub = C.ub[k];
    else
      bounds_of(S, k, &lb, &ub);
    tlb[t] = lb, tub[t] = ub;
    const double a = val[t];
    if (unbounded || std::fabs(a) <= tol) continue;
    // The signs of the terms follow no pattern: the outflow's share of the
    // spread is added as a masked term (+0 for an inflow).
    const bool out = a < 0;
    if ((lb <= -kBig) | (out & (ub >= kBig))) {
      unbounded = true;
      continue;
    }
    G -= a * lb;
    G -= bit_select::keep_if(out, a * (ub - lb));
  }
  const double I = small_threshold(S, nnz, val, tlb, tub, G, unbounded);
  const arc_arrays W(*S.W);
  for (int t = 0; t < nnz; ++t) {
    if (std::fabs(val[t]) <= tol) continue;
    if (!add_term(S, C, W, ind[t], val[t], I, tlb[t], tub[t])) return false;
  }
  if (S.narcs == 0) return false;
  return S.nfrac > 0 || (S.binterm && S.nswitched > 0);
}

}  // namespace

bool build_arcs(arc_set &S, int nnz, const int *ind, const double *val) {
  // The counters and the right-hand side are kept in a local copy while the
  // arcs are written: no store into the arc arrays can then touch them, and
  // they stay in registers.
  arc_set L = S;
  const bool ok = build_arcs_in(L, nnz, ind, val);
  S = L;
  return ok;
}

}  // namespace flowcov
