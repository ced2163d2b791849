// Bounds derived from a basis row.
//
// A tableau row is an equation sum a_j y_j = b over structural columns and
// row slacks. Its least and greatest activity over the current bounds give
// every term an implied range: a_t y_t = b - (the rest), and the rest lies
// between its own least and greatest activity. The terms are taken in turn,
// and each bound taken up tightens the activities that the later terms
// read. Implied bounds of structural columns (rounded for integer-like
// columns) that the relaxation point keeps are applied at once at the top
// node; those that cut it off, and every one below the top node, go to the
// derived-bound list, which the cut loop applies after the pass. Implied
// bounds of slacks shrink the recorded slack bounds of their rows and
// pooled cuts. A bound beyond the opposite one proves the row infeasible
// under the current bounds; the derivation then stops. For a binary basic column the same
// activities say which values of the row's other binaries force it to 0 or
// 1: those implications become conflict-graph edges (from the root's
// bounds only) and two-term cuts when the point violates them.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_basis.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pool/cgraph.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kActLimit = 1e6;  // bounds at or beyond it make an activity side invalid

// Bounds and kind of one term (kind: +1 slack in [0, S], -1 in [-S, 0], 0 none).
struct term_range {
  double lo, up;
  int kind;
};

term_range range_of(const cut_ctx *ctx, const cutgenar *cg, int k) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (k < n) return term_range{cg->col_lb[k], cg->col_ub[k], 0};
  const int i = k - n;
  if (i < m) {
    const int type = bnb->lp.rowtype[i];
    if (type == LPD_ROW_EQ || (bnb->lp.rowflags[i] & ROWF_EQLIKE)) return term_range{0, 0, 0};
    const double S = bnb->row_slack_ub ? bnb->row_slack_ub[i] : kInf;
    return type == LPD_ROW_LE ? term_range{0, S, 1} : term_range{-S, 0, -1};
  }
  const cutpool *cp = ctx->model->mip->cutpool;
  const int c = i - m;
  if (!cp || c >= cp->ncuts) return term_range{0, 0, 0};
  const double S = cp->slackbound ? cp->slackbound[c] : kInf;
  if (cp->sense[c] == 'L') return term_range{0, S, 1};
  if (cp->sense[c] == 'G') return term_range{-S, 0, -1};
  return term_range{0, 0, 0};
}

bool intlike(const bnbdata *bnb, int k) {
  if (k < bnb->ip.map_cap && bnb->ip.intmap[k] >= 0) return true;
  return k < bnb->lp.n && bnb->lp.colflags && (bnb->lp.colflags[k] & COLF_IMPLINT);
}

// Shrinks the slack bound of a row or pooled cut to s.
void shrink_slack(const cut_ctx *ctx, int k, double s) {
  bnbdata *bnb = ctx->bnb;
  const int i = k - bnb->lp.n, m = bnb->lp.m;
  if (i < m) {
    if (bnb->row_slack_ub && s < bnb->row_slack_ub[i]) bnb->row_slack_ub[i] = s;
  } else {
    cp_set_slack_bound(ctx->model, i - m, s);
  }
}

struct derivation {
  cut_ctx *ctx;
  cutgenar *cg;
  double tol_a, tol_b, Y;
  double Rmin, Rmax;  // b less the least and the greatest activity, kept current
  int count;
  const double *x;  // the relaxation point when bounds are applied at once, else null
  int *changed;     // raised when a bound cuts x off or a column becomes fixed
  const double *point = nullptr;  // the relaxation point (given at any depth), or null
  int left_out = -1;              // the column left out of the activities
  int *own_cut = nullptr;         // bits 1 / 2: its own lower / upper bound cut the point off
};

void raise_changed(derivation &D) {
  if (D.changed) *D.changed = 1;
}

// Moves column j's value v (its fixed value) out of the right-hand sides net
// of fixed columns.
void net_out(derivation &D, int j, double v) {
  const bnbdata *bnb = D.ctx->bnb;
  double *rhs = D.cg->row_rhs;
  if (!rhs || v == 0.0) return;
  if (const lmat *ac = bnb->lp.acol) {
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      rhs[ac->indices[p]] -= ac->values[p] * v;
    return;
  }
  const ZQmodel *md = bnb->model;
  if (!md || !md->acol_beg || !md->acol_len) return;
  for (int p = md->acol_beg[j]; p < md->acol_beg[j] + md->acol_len[j]; ++p)
    if (md->arow[p] < bnb->lp.m) rhs[md->arow[p]] -= md->acoef[p] * v;
}

// A bound of column j that cuts x off waits in the derived-bound list for
// the cut loop, which solves again after applying it.
void record(derivation &D, int j, double v, bool lower) {
  const int before = D.cg->bounds ? D.cg->bounds->bound_count : 0;
  bnb_insert_new_bound_ctr(D.cg, lower ? -1 : 1, j, D.ctx, v);
  if (D.cg->bounds && D.cg->bounds->bound_count > before) ++D.count;
}

// A column that the new bound fixed: both bounds reach the working model and
// the column leaves the net right-hand sides.
void fixed_now(derivation &D, int j) {
  bnbdata *bnb = D.ctx->bnb;
  const double v = D.cg->col_lb[j];
  bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v);
  bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v);
  raise_changed(D);
  net_out(D, j, v);
}

// A continuous column's new bound v (lower side when lower is set), at most
// its other bound: applied to the search's bounds and the row activities when
// x keeps it, recorded otherwise.
void update_cont_bounds_j(derivation &D, int j, double v, bool lower) {
  bnbdata *bnb = D.ctx->bnb;
  double &l = D.cg->col_lb[j], &u = D.cg->col_ub[j];
  if (lower ? !(v > l + D.tol_a) : (l == u || !(v < u - D.tol_a))) return;
  const double other = lower ? u : l;
  if (std::fabs(v - other) <= bnb->zero_tol) v = other;
  const double xj = D.x[j];
  if (lower ? xj + D.tol_a < v : xj - D.tol_a > v) {
    record(D, j, v, lower);
    raise_changed(D);
    return;
  }
  if (lower)
    lpdata_update_row_lp_lbound(&bnb->lp, j, l, v), l = v;
  else
    lpdata_update_row_lp_ubound(&bnb->lp, j, u, v), u = v;
  ++D.ctx->bound_moves;
  ++D.count;
  if (l == u) fixed_now(D, j);
}

// An integer-like column's new bound c (lower side when lower is set): a
// column with integral values only takes it in its bounds and the working
// model's; an integer column takes it through its integer bounds when x
// keeps it, and records it otherwise. -1 when the integer bounds cross.
int update_int_bounds_j(derivation &D, int j, double c, bool lower) {
  bnbdata *bnb = D.ctx->bnb;
  double &l = D.cg->col_lb[j], &u = D.cg->col_ub[j];
  if (lower ? !(c > l + 0.5) : (l == u || !(c < u - 0.5))) return 0;
  const int p = bnb->ip.intmap[j];
  const double xj = D.x[j];
  const bool cuts_x = lower ? xj < c - D.tol_a : xj > c + D.tol_a;
  if (p < 0) {
    const double model_bound = lower ? bnb->model->lb[j] : bnb->model->ub[j];
    if (lower ? c > model_bound : c < model_bound) {
      if (lower)
        bnb_ZQmodifyLowerBounds(bnb, 1, &j, &c);
      else
        bnb_ZQmodifyUpperBounds(bnb, 1, &j, &c);
      if (cuts_x) raise_changed(D);
    }
    if (lower)
      lpdata_update_row_lp_lbound(&bnb->lp, j, l, c), l = c;
    else
      lpdata_update_row_lp_ubound(&bnb->lp, j, u, c), u = c;
    ++D.ctx->bound_moves;
  } else if (lower ? c > bnb->ip.ilb[p] : c < bnb->ip.iub[p]) {
    if (lower ? c > bnb->ip.iub[p] : c < bnb->ip.ilb[p]) return -1;
    if (cuts_x) {
      record(D, j, c, lower);
      raise_changed(D);
      return 0;
    }
    // The integer bounds, the row activities, the working model and the
    // search's bounds move together; a fixed column leaves the net
    // right-hand sides there.
    const int r = cut_apply_int_bound(D.ctx, j, !lower, c, D.cg->row_rhs);
    if (r < 0) return -1;
    if (r == 0) return 0;
    ++D.count;
    if (l == u) raise_changed(D);
    return 0;
  } else {
    (lower ? l : u) = c;
    ++D.ctx->bound_moves;
  }
  ++D.count;
  if (l == u) raise_changed(D), net_out(D, j, l);
  // x outside the bounds as they now stand: the cut loop solves again.
  const bool outside = lower ? xj < (p >= 0 ? bnb->ip.ilb[p] : l) - D.tol_a
                             : xj > (p >= 0 ? bnb->ip.iub[p] : u) + D.tol_a;
  if (outside && D.cg->bounds) ++D.cg->bounds->bound_count2;
  return 0;
}

// Takes up a candidate bound O of term k (lower side when lower is set) whose
// range is r on entry. A structural bound goes to the derived-bound list and
// moves r and the residuals, so that the term's other side and the later
// terms read the tighter activities; a slack bound shrinks the slack's range.
int take_up(derivation &D, int k, const double u, term_range &r, double O, bool lower) {
  const bnbdata *bnb = D.ctx->bnb;
  const bool integer = intlike(bnb, k);
  if (integer) {
    if (std::fabs(O) >= 1e8) return 0;
    const double f = std::floor(O);
    if (lower) {
      O = O - D.tol_b > f ? f + 1 : f;
      if (!(O > r.lo + 0.5)) return 0;
    } else {
      O = O + D.tol_b > f + 1 ? f + 1 : f;
      if (!(O < r.up - 0.5)) return 0;
    }
  }
  if (k < bnb->lp.n) {
    // A bound beyond the other side within the tolerance leaves the column
    // at that side.
    const double v = lower ? std::fmin(O, r.up) : std::fmax(O, r.lo);
    if (k == D.left_out && D.own_cut && D.point &&
        (lower ? D.point[k] + D.tol_a < v : D.point[k] - D.tol_a > v))
      *D.own_cut |= lower ? 1 : 2;
    if (!D.x) {
      // Below the top node every bound waits in the list; one that cuts
      // the point off, or would fix the column, still tells the caller.
      record(D, k, v, lower);
      const double xk = D.point ? D.point[k] : 0.0;
      if (D.point && (lower ? xk + D.tol_a < v || v >= r.up : xk - D.tol_a > v || v <= r.lo))
        raise_changed(D);
    } else if (integer) {
      if (update_int_bounds_j(D, k, v, lower) < 0) return -1;
    } else {
      update_cont_bounds_j(D, k, v, lower);
    }
    // The bound holds whether it was applied or recorded (or the list held a
    // tighter one, or was full).
    if (lower) {
      (u > 0 ? D.Rmin : D.Rmax) += u * (r.lo - v);
      r.lo = v;
    } else {
      (u > 0 ? D.Rmax : D.Rmin) += u * (r.up - v);
      r.up = v;
    }
    return 0;
  }
  if (r.kind == 1 && !lower && O < kInf && O < r.up - D.tol_a)
    shrink_slack(D.ctx, k, std::fmax(O, 0.0));
  if (r.kind == -1 && lower && O > -kInf && O > r.lo + D.tol_a)
    shrink_slack(D.ctx, k, std::fabs(std::fmin(O, 0.0)));
  return 0;
}

}  // namespace

int gen_new_bounds_from_basis_row(cut_ctx *ctx, cutgenar *cg, int e, const int *ind,
                                  const double *a, double b, int left_out, const double *x,
                                  int *changed, int *own_cut) {
  const bnbdata *bnb = ctx->bnb;
  const double thr = std::fmax(1e-6, bnb->zero_tol);
  if (e <= 0) return 0;
  // Activities of the row without the left-out column, whose range is then
  // added back: the residuals are those of the whole row.
  double minact = 0, maxact = 0, c0 = 0;
  bool min_ok = true, max_ok = true;
  for (int t = 0; t < e && (min_ok || max_ok); ++t) {
    const double u = a[t];
    if (!(std::fabs(u) > bnb->zero_tol)) continue;
    if (ind[t] == left_out) {
      c0 = u;
      continue;
    }
    const term_range r = range_of(ctx, cg, ind[t]);
    const double lo_side = u > 0 ? r.lo : r.up, hi_side = u > 0 ? r.up : r.lo;
    if (std::fabs(lo_side) >= kActLimit) min_ok = false;
    else minact += u * lo_side;
    if (std::fabs(hi_side) >= kActLimit) max_ok = false;
    else maxact += u * hi_side;
  }
  if (!min_ok && !max_ok) return 0;
  // Bounds are applied at once at the top node only: below it they reach the
  // node's own bounds through the list.
  derivation D{ctx,        cg, std::fmax(1e-6, bnb->feas_tol),    0,      0, b - minact,
               b - maxact, 0,  ctx->cur_depth == 0 ? x : nullptr, changed};
  D.tol_b = std::fmax(1e-5, std::fmin(0.1, std::fmax(10 * bnb->feas_tol, bnb->inttol)));
  D.Y = std::fmax(1e-5, D.tol_a);
  D.point = x;
  D.left_out = left_out, D.own_cut = own_cut;
  if (c0 != 0) {
    // The left-out column's range meets the same magnitude test as the others.
    const term_range r0 = range_of(ctx, cg, left_out);
    const double lo_side = c0 > 0 ? r0.lo : r0.up, hi_side = c0 > 0 ? r0.up : r0.lo;
    if (std::fabs(hi_side) >= kActLimit)
      max_ok = false;
    else
      D.Rmax -= c0 * hi_side;
    if (std::fabs(lo_side) >= kActLimit)
      min_ok = false;
    else
      D.Rmin -= c0 * lo_side;
    if (!min_ok && !max_ok) return 0;
  }
  for (int t = 0; t < e; ++t) {
    const double u = a[t];
    const int k = ind[t];
    if (!(std::fabs(u) > thr)) continue;
    term_range r = range_of(ctx, cg, k);
    if (r.lo == r.up) continue;
    // One side: from R_max a lower bound of a positive term or an upper bound
    // of a negative one, from R_min the opposite. -1 when the row cannot hold.
    const auto side = [&](double R, bool lower) {
      const double O = (u * (lower ? r.up : r.lo) + R) / u;
      if (lower ? !(O > r.lo + D.Y) : !(O < r.up - D.Y)) return 0;
      if (lower ? O > r.up + (std::fabs(r.up) + 1) * D.Y : O < r.lo - (std::fabs(r.lo) + 1) * D.Y)
        return -1;
      return r.lo != r.up ? take_up(D, k, u, r, O, lower) : 0;
    };
    if (max_ok && side(D.Rmax, u > 0) < 0) return -1;
    // The other side reads the term's bounds again (a slack's shrunk range
    // included) and the residual as it now stands.
    if (k >= bnb->lp.n) r = range_of(ctx, cg, k);
    if (min_ok && side(D.Rmin, u < 0) < 0) return -1;
  }
  return D.count;
}

// ---- Implications of a binary basic column ----------------------------------------------------

namespace {

struct implication_pass {
  cut_ctx *ctx;
  cutgenar *cg;
  const double *x;
  int limit;
  int *added;
  cut_stats *stats;
  cgraph *graph;  // edges go here (root only), or null
  int bv;
  int filed;
  bool refused;
};

// Records that literals p and q (column j, or j + n for "j is 0") cannot
// both hold, and files the two-term cut when the point violates it.
void imply(implication_pass &P, int p, int q, double viol, int j, double cj, double cbv,
           double rhs) {
  if (P.graph) cgraph_add_edge(P.graph, p, q, 1, 0);
  if (P.refused || !(viol > 1e-4)) return;
  const bnbdata *bnb = P.ctx->bnb;
  int ind[2];
  double val[2];
  if (j < P.bv) ind[0] = j, val[0] = cj, ind[1] = P.bv, val[1] = cbv;
  else ind[0] = P.bv, val[0] = cbv, ind[1] = j, val[1] = cj;
  const int got = bnb_add_cut(P.ctx, P.limit, 1, 2, ind, val, bnb->zero_tol, rhs, P.added, 0,
                              P.cg->row_rhs, 1, "CLIQUE");
  if (got == CUT_REFUSED) P.refused = true;
  if (got != CUT_FILED) return;
  ++P.stats->clique_cuts, ++P.filed;
}

// Correction of one term of a row whose basic column bv is binary, from
// bv's relation markers: a binary that bv = 1 (bv = 0) fixes, or a [0, 1]
// row slack that bv = 1 (bv = 0) makes 0, moves the least (greatest)
// activity by what its extreme contribution loses.
void correct(const bnbdata *bnb, int j, double u, const term_range &r, bool binary,
             const int *colmark, const int *rowmark, double *corrL, double *corrU) {
  const int n = bnb->lp.n;
  if (binary) {
    const int mk = colmark[j];
    if ((u < 0 && mk == 1) || (u > 0 && mk == -1)) *corrU += std::fabs(u);
    if ((u < 0 && mk == -2) || (u > 0 && mk == 2)) *corrL += std::fabs(u);
    return;
  }
  if (j < n || j - n >= bnb->lp.m || r.lo != 0.0 || r.up != 1.0) return;
  const int rm = rowmark[j - n];
  if (u < 0 && rm == 1) *corrU -= u;
  if (u > 0 && rm == 2) *corrL += u;
}

}  // namespace

int basis_row_implications(cut_ctx *ctx, cutgenar *cg, int e, const int *ind, const double *a,
                           double b, int bv, const double *x, int limit, int *added,
                           cut_stats *stats, int *colmark, int *rowmark) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n;
  const auto binary = [&](int k) {
    return k < n && bnb->ip.intmap[k] >= 0 && cg->col_lb[k] == 0.0 && cg->col_ub[k] == 1.0;
  };
  if (!binary(bv)) return 0;
  // The relations of bv: markers of the row's own terms cleared, then set.
  const bool marks = colmark && rowmark;
  if (marks) {
    zero_rmarker_marker_for_basrow(ctx->view, e, ind, colmark, rowmark);
    scan_col_for_gub_rel2(bv, ctx->view, cg->col_lb, cg->col_ub, colmark, rowmark);
  }
  double c = 0, minact = 0, maxact = 0, maxbin = 0;
  double corrL = 0, corrU = 0;  // maxact lower once bv = 0, minact higher once bv = 1
  bool min_ok = true, max_ok = true;
  int nneg = 0, npos = 0;
  for (int t = 0; t < e; ++t) {
    const double u = a[t];
    if (ind[t] == bv) {
      c = u;
      continue;
    }
    if (!(std::fabs(u) > bnb->zero_tol)) continue;
    const term_range r = range_of(ctx, cg, ind[t]);
    // A fixed slack is 0; a fixed column counts among the row's terms and
    // enters the activities at its value, under their magnitude test.
    if (r.lo == r.up && ind[t] >= n) {
      minact += u * r.lo, maxact += u * r.lo;
      continue;
    }
    // A slack counts by the sign it enters its row with.
    ((ind[t] >= n ? r.kind * u : u) < 0 ? nneg : npos) += 1;
    if (binary(ind[t])) maxbin = std::fmax(maxbin, std::fabs(u));
    if (marks) correct(bnb, ind[t], u, r, binary(ind[t]), colmark, rowmark, &corrL, &corrU);
    const double lo_side = u > 0 ? r.lo : r.up, hi_side = u > 0 ? r.up : r.lo;
    if (std::fabs(lo_side) >= kActLimit) min_ok = false;
    else minact += u * lo_side;
    if (std::fabs(hi_side) >= kActLimit) max_ok = false;
    else maxact += u * hi_side;
  }
  if (!(c > 0)) return 0;
  // Each side with its correction holds for one value of bv: a side that
  // then excludes that value fixes bv to the other one. The sides stay
  // unclipped for the implications, which assume the same value of bv.
  const double L = (b - maxact + (max_ok ? corrL : 0)) / c;
  const double U = (b - minact - (min_ok ? corrU : 0)) / c;
  const double tol_b = std::fmax(1e-5, std::fmin(0.1, std::fmax(10 * bnb->feas_tol, bnb->inttol)));
  if (max_ok && corrL > 0 && L > tol_b) bnb_insert_new_bound_ctr(cg, -1, bv, ctx, 1.0);
  if (min_ok && corrU > 0 && U < 1 - tol_b) bnb_insert_new_bound_ctr(cg, 1, bv, ctx, 0.0);
  const bool few = nneg < 2 || npos <= 1;
  const bool lower = max_ok && (L * c + maxbin > 0.001 * c || few);
  const bool upper = min_ok && (0.999 * c > U * c - maxbin || few);
  if (!lower && !upper) return 0;
  // Edges only from the root's bounds, into a graph over these columns.
  cgraph *g = static_cast<cgraph *>(bnb->cgraph);
  if (ctx->cur_depth != 0 || (g && g->n != n)) g = nullptr;
  implication_pass P{ctx, cg, x, limit, added, stats, g, bv, 0, false};
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    const double aj = a[t];
    if (j == bv || !binary(j)) continue;
    // A term whose relation to bv entered the correction of a side is not
    // read again on that side.
    const int mk = marks ? colmark[j] : 0;
    const bool lower_j = lower && mk != 2 && mk != -2, upper_j = upper && mk != 1 && mk != -1;
    if (lower_j && aj < 0 && (L * c - aj) / c > 1e-4)  // j = 1 forces bv = 1
      imply(P, bv + n, j, x[j] - x[bv], j, 1.0, -1.0, 0.0);
    if (lower_j && aj >= 0 && (aj + L * c) / c > 1e-4)  // j = 0 forces bv = 1
      imply(P, bv + n, j + n, 1 - x[bv] - x[j], j, -1.0, -1.0, -1.0);
    if (upper_j && aj < 0 && (aj + U * c) / c < 0.9999)  // j = 0 forces bv = 0
      imply(P, bv, j + n, x[bv] - x[j], j, -1.0, 1.0, 0.0);
    if (upper_j && aj >= 0 && (U * c - aj) / c < 0.9999)  // j = 1 forces bv = 0
      imply(P, bv, j, x[bv] + x[j] - 1, j, 1.0, 1.0, 1.0);
  }
  return P.refused && P.filed == 0 ? -1 : P.filed;
}

int basis_partner_upper_bound(cut_ctx *ctx, cutgenar *cg, int e, const int *ind, const double *a,
                              double b, int bv, int *colmark, int *rowmark) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const auto binary = [&](int k) {
    return k < n && bnb->ip.intmap[k] >= 0 && cg->col_lb[k] == 0.0 && cg->col_ub[k] == 1.0;
  };
  const int p = cg->ivub_link[bv];
  if (bnb->ip.intmap[bv] >= 0 || (bnb->lp.colflags[bv] & COLF_IMPLINT) || p < 1 || p > 2 * n ||
      (cg->col_flags[bv] & 2) || cg->col_lb[bv] != 0.0)
    return 0;
  const bool comp = p > n;  // bv <= u (1 - y): the partner is on at 0
  const int y = comp ? p - n - 1 : p - 1;
  if (!binary(y)) return 0;
  zero_rmarker_marker_for_basrow(ctx->view, e, ind, colmark, rowmark);
  scan_col_for_gub_rel2(y, ctx->view, cg->col_lb, cg->col_ub, colmark, rowmark);
  const int to_zero = comp ? 2 : 1, to_one = comp ? -2 : -1;  // markers of the partner's on value
  double c = 0, minact = 0, corrU = 0;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    const double u = a[t];
    if (j == bv) {
      c = u;
      continue;
    }
    if (!(std::fabs(u) > bnb->zero_tol)) continue;
    const term_range r = range_of(ctx, cg, j);
    const double lo_side = u > 0 ? r.lo : r.up;
    if (std::fabs(lo_side) >= kActLimit) return 0;
    minact += u * lo_side;
    if (r.lo == r.up || j == y) continue;
    if (binary(j)) {
      if ((u < 0 && colmark[j] == to_zero) || (u > 0 && colmark[j] == to_one))
        corrU += std::fabs(u);
    } else if (j >= n && j - n < m && r.lo == 0.0 && r.up == 1.0 && u < 0 &&
               rowmark[j - n] == to_zero) {
      corrU -= u;
    }
  }
  if (!(c > 0) || !(corrU > 0)) return 0;
  // Partner on: the corrected side; partner off: bv is 0.
  const double U = std::fmax(0.0, (b - minact - corrU) / c);
  const double tol_b = std::fmax(1e-5, std::fmin(0.1, std::fmax(10 * bnb->feas_tol, bnb->inttol)));
  if (!(U < cg->col_ub[bv] - tol_b)) return 0;
  bnb_insert_new_bound_ctr(cg, 1, bv, ctx, U);
  return 1;
}
