// Two-value objective cuts ("OBJCUT2").
//
// When the objective's nonzero magnitudes take exactly two values a and b,
// every objective value is a shift plus a P + b Q, with P and Q the summed
// shifted values of the two column groups (non-negative integers at integer
// points). A solution better than the incumbent has a P + b Q <= I, and the
// best bound gives a P + b Q >= J. The routine states this as a face of the
// hull of the integer (P, Q) points below I (find_face), or as a count bound
// on one group, rewriting its earlier cut of the same kind when it has one,
// and re-solves. The groups, shifts and counts are taken over the search
// record's bounds, which stay the tree-wide ones below the root (a node's
// own bounds live in the integer bounds), so a cut filed at any node holds
// in the whole tree; the node's point only decides which cut is violated.
#include <climits>
#include <cstdlib>
#include <numeric>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kCountViolation = 0.0055625;  // minimum violation of a count cut by default
constexpr double kMaxLevel = 1e8;

int trunc_int(double v) {
  if (!(v > INT_MIN && v < INT_MAX)) return INT_MIN;
  return static_cast<int>(v);
}

// The walk along u (the axis of the larger magnitude) of find_face.
struct walk_axis {
  double a_u, a_v;  // magnitudes of the walked and the other axis
  int u_inc, v_inc; // incumbent point in (u, v), -1 none
  double level, tol;
  int v_of(int u) const {
    int v = trunc_int((level - a_u * u) / a_v + tol);
    if (u == u_inc && v == v_inc) --v;
    return v;
  }
};

struct face {
  int alpha, beta, rhs;  // alpha u + beta v <= rhs
  double viol;
  bool found;
};

void consider_edge(face &best, int u1, int v1, int u2, int v2, double us, double vs) {
  int alpha = v1 - v2, beta = u2 - u1;
  long rhs = static_cast<long>(v1) * beta + static_cast<long>(u1) * alpha;
  const int g = std::gcd(std::abs(alpha), std::abs(beta));
  if (g >= 2) {
    alpha /= g, beta /= g;
    rhs = rhs >= 0 ? (rhs + g - 1) / g : rhs / g;  // rounded up
  }
  const double viol = alpha * us + beta * vs - static_cast<double>(rhs);
  if (!best.found || viol > best.viol)
    best = face{alpha, beta, static_cast<int>(rhs), viol, true};
}

face walk_hull(const walk_axis &w, double us, double vs) {
  face best{0, 0, 0, 0.0, false};
  const int uend = trunc_int(w.level / w.a_u + w.tol);
  int u1 = 0, v1 = w.v_of(0);
  for (;;) {
    int next = -1, vnext = 0;
    double slope = 0;
    for (int u = u1 + 1; u <= uend; ++u) {
      const int v = w.v_of(u);
      if (v < 0) continue;
      const double s = static_cast<double>(v1 - v) / (u - u1);
      if (next < 0 || s <= slope) next = u, vnext = v, slope = s;  // ties: larger u
    }
    if (next < 0) break;
    consider_edge(best, u1, v1, next, vnext, us, vs);
    u1 = next, v1 = vnext;
  }
  return best;
}

}  // namespace

int find_face(int p_inc, int q_inc, double *violation, int *rhs, int *coef_p, double a, double b,
              double p_star, double q_star, double level, double tol, int *coef_q) {
  face f;
  if (a > b) {
    f = walk_hull(walk_axis{a, b, p_inc, q_inc, level, tol}, p_star, q_star);
    *coef_p = f.alpha, *coef_q = f.beta;
  } else {
    f = walk_hull(walk_axis{b, a, q_inc, p_inc, level, tol}, q_star, p_star);
    *coef_p = f.beta, *coef_q = f.alpha;
  }
  *rhs = f.rhs;
  *violation = f.found ? f.viol : 0.0;
  return f.found ? 1 : -1;
}

namespace {

// Column groups of the two magnitudes.
struct groups {
  double a = 0, b = 0;        // the two magnitudes
  std::vector<int> cols[2];   // columns of group A and B
  std::vector<char> neg[2];   // sigma c_j < 0: the shifted value is ub - x
  bool ok = false;
};

groups split(const bnbdata *bnb) {
  groups g;
  const double sigma = bnb_sense(bnb), zt = bnb->zero_tol;
  for (int t = 0; t < bnb->lp.obj_nnz; ++t) {
    const int j = bnb->lp.obj_ind[t];
    const double c = bnb->lp.obj_val[t], m = std::fabs(c);
    if (m <= zt || bnb->lb[j] == bnb->ub[j]) continue;
    // The group sums count steps only over integer columns.
    if (bnb->ip.intmap[j] < 0 && !(bnb->lp.colflags[j] & COLF_IMPLINT)) return g;
    int k;
    if (g.a == 0 || std::fabs(m - g.a) <= zt) g.a = m, k = 0;
    else if (g.b == 0 || std::fabs(m - g.b) <= zt) g.b = m, k = 1;
    else return g;  // a third magnitude
    const bool neg = sigma * c < 0;
    if (neg ? !(bnb->ub[j] < 1e28) : !(bnb->lb[j] > -1e28)) return g;
    g.cols[k].push_back(j), g.neg[k].push_back(neg);
  }
  g.ok = g.a > 0 && g.b > 0;
  return g;
}

double shifted_sum(const bnbdata *bnb, const groups &g, int k, const double *x) {
  double s = 0;
  for (size_t t = 0; t < g.cols[k].size(); ++t) {
    const int j = g.cols[k][t];
    s += g.neg[k][t] ? bnb->ub[j] - x[j] : x[j] - bnb->lb[j];
  }
  return s;
}

// sum of coef times the group's shifted values <= (sense > 0) or >= rhs, over columns.
struct cut_rows {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs;
};

void add_group(cut_rows &c, const bnbdata *bnb, const groups &g, int k, int coef) {
  for (size_t t = 0; t < g.cols[k].size(); ++t) {
    const int j = g.cols[k][t];
    if (g.neg[k][t]) c.ind.push_back(j), c.val.push_back(-coef), c.rhs -= coef * bnb->ub[j];
    else c.ind.push_back(j), c.val.push_back(coef), c.rhs += coef * bnb->lb[j];
  }
}

// Rewrites the referenced cut or files a new one; true on success.
bool place(cut_ctx *ctx, int *ref, int sense, cut_rows &c, int budget, int *filed) {
  const bnbdata *bnb = ctx->bnb;
  if (*ref > 0) {
    std::vector<int> work(bnb->lp.n + 1, 0);
    return cp_modifyCut(ctx->model, *ref - 1, sense > 0 ? 'L' : 'G', static_cast<int>(c.ind.size()),
                        c.ind.data(), c.val.data(), c.rhs, work.data()) == 0;
  }
  if (bnb_add_cut(ctx, budget, sense, static_cast<int>(c.ind.size()), c.ind.data(), c.val.data(),
                  bnb->zero_tol, c.rhs, filed, 0, nullptr, 0, "OBJCUT2") != CUT_FILED)
    return false;
  *ref = cp_num_cuts(ctx->model);
  return true;
}

// What the count cuts read.
struct count_data {
  double I, J, G, H;
  int inc[2];        // incumbent counts of the groups, -1 none
  double star[2];    // counts at the relaxation point
};

// Count cut on group k (the other is o); true when one was placed.
bool count_cut(cut_ctx *ctx, const groups &g, const count_data &d, int k, int budget, int *filed) {
  const bnbdata *bnb = ctx->bnb;
  const double ak = k == 0 ? g.a : g.b, ao = k == 0 ? g.b : g.a;
  const int kmax = trunc_int(d.I / ak + bnb->feas_tol);
  const double U = d.J - (std::fabs(d.J) + 1) * d.G;
  auto reaches = [&](int c) {
    int z = trunc_int((d.I - c * ak) / ao + d.G);
    if (c == d.inc[k] && z == d.inc[1 - k]) --z;
    return z >= 0 && c * ak + z * ao > U;
  };
  const double ps = d.star[k];
  cut_rows c{{}, {}, 0};
  int *ref;
  int sense;
  if (ps <= kmax - ps && kmax >= 0) {
    int first = kmax + 1;
    for (int c0 = 0; c0 <= kmax; ++c0)
      if (reaches(c0)) { first = c0; break; }
    if (!(first > 0 && first - ps > d.H)) return false;
    c.rhs = first, sense = -1,
    ref = k == 0 ? &ctx->bnb->objcut2_amin_ref : &ctx->bnb->objcut2_bmin_ref;
  } else {
    int last = -1;
    for (int c0 = kmax; c0 >= 0; --c0)
      if (reaches(c0)) { last = c0; break; }
    if (!(ps - last > d.H)) return false;
    c.rhs = last, sense = 1,
    ref = k == 0 ? &ctx->bnb->objcut2_amax_ref : &ctx->bnb->objcut2_bmax_ref;
  }
  add_group(c, bnb, g, k, 1);
  return place(ctx, ref, sense, c, budget, filed);
}

// The incumbent's counts, -1 each when there is no incumbent or when they
// do not give its objective: an incumbent outside the current bounds (a
// column fixed at the root since it was found) sits at counts that stand
// for a better value, and leaving those counts out of the walks would cut
// off the points they stand for.
void incumbent_counts(const bnbdata *bnb, const groups &g, double k0, double shift, int inc[2]) {
  inc[0] = inc[1] = -1;
  if (bnb->bnb_status != BNB_INCUMBENT || !bnb->inc_x) return;
  int c[2];
  for (int k = 0; k < 2; ++k) c[k] = trunc_int(shifted_sum(bnb, g, k, bnb->inc_x) + bnb->inttol);
  if (c[0] < 0 || c[1] < 0) return;
  const double sigma = bnb_sense(bnb);
  const double level = (bnb->best_obj - k0) * sigma;
  const double at_counts = shift * sigma + g.a * c[0] + g.b * c[1];
  if (std::fabs(level - at_counts) > 1e-6 * (1 + std::fabs(level))) return;
  inc[0] = c[0], inc[1] = c[1];
}

bool face_cut(cut_ctx *ctx, const groups &g, const count_data &d, int budget, int *filed) {
  const bnbdata *bnb = ctx->bnb;
  if (bnb->obj_step_cut != 0 || !(d.I < 10000 * std::fmax(g.a, g.b))) return false;
  double viol = 0;
  int rhs = 0, cp = 0, cq = 0;
  if (find_face(d.inc[0], d.inc[1], &viol, &rhs, &cp, g.a, g.b, d.star[0], d.star[1], d.I, d.G,
                &cq) < 0 ||
      !(viol > std::fmin(d.H, 1e-4)))
    return false;
  cut_rows c{{}, {}, static_cast<double>(rhs)};
  add_group(c, bnb, g, 0, cp);
  add_group(c, bnb, g, 1, cq);
  return place(ctx, &ctx->bnb->objcut2_face_ref, 1, c, budget, filed);
}

int resolve_after(cut_ctx *ctx, int *lp_status, int *node_state) {
  bnbdata *bnb = ctx->bnb;
  // The search's work arrays follow the rows.
  if (int rc = bnb_increase_work(bnb)) return rc;
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  if (lp_status) *lp_status = st;
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) return st;
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) return 0;
  if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return rc;
  return cut_offer_integral_relaxation(bnb, node_state);
}

}  // namespace

int bnb_add_objcut_2(cut_ctx *ctx, int budget, int *filed, int *lp_status, int *node_state,
                     int cut_level) {
  bnbdata *bnb = ctx->bnb;
  if (bnb->ntrees || !(cut_level & CUT_LEVEL_OBJ_INTEGRALITY) ||
      bnb->lp.is_nonlinear || budget == 0)
    return 0;
  const double sigma = bnb_sense(bnb), k0 = bnb->model->objconst;
  const double u = bnb->best_bound - sigma * k0;
  if (10 * std::fabs(u) > kMaxLevel) return 0;
  const groups g = split(bnb);
  if (!g.ok) return 0;
  double C;
  if (bnb->bnb_status == BNB_INCUMBENT) C = (bnb->best_obj - k0) * sigma - bnb->obj_unit;
  else if (bnb->usecutoffobj > 0) C = (bnb->cutoffobj - k0) * sigma;
  else return 0;
  if (bnb->objcut2_seen && std::fabs(C - bnb->objcut2_level) <= bnb->zero_tol &&
      std::fabs(u - bnb->objcut2_bound) <= (std::fabs(u) + 1) * 1e-6)
    return 0;
  bnb->objcut2_seen = 1, bnb->objcut2_level = C, bnb->objcut2_bound = u;
  bnb->obj_shift = bnb_cal_dadd_dtwo_obj(bnb, bnb->lb, bnb->ub);
  count_data d{};
  d.I = C - bnb->obj_shift * sigma, d.J = u - bnb->obj_shift * sigma;
  d.G = std::fmax(1e-5, bnb->feas_tol);
  d.H = bnb->abscuttol > 0 ? bnb->abscuttol : kCountViolation;
  d.star[0] = shifted_sum(bnb, g, 0, bnb->relax.x),
  d.star[1] = shifted_sum(bnb, g, 1, bnb->relax.x);
  incumbent_counts(bnb, g, k0, bnb->obj_shift, d.inc);
  int local = 0;
  if (!filed) filed = &local;
  if (!face_cut(ctx, g, d, budget, filed) && !count_cut(ctx, g, d, 0, budget, filed) &&
      !count_cut(ctx, g, d, 1, budget, filed))
    return 0;
  return resolve_after(ctx, lp_status, node_state);
}
