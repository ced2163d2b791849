// Reduced-cost fixing through two-column rows of a binary and one other
// column (variable-upper-bound rows): the row's dual says how much the
// objective rises per unit the row is pushed, so with the binary on the other
// column cannot stay below (or above) a level without costing more than the
// gap. At the root the levels and bounds are kept for good
// (bnb_rec_cost_fixing_constraints_ini); at a node they are recorded for the
// subtree (bnb_rec_cost_fixing_constraints). Also the slack pass that turns
// inequality rows with a large root dual into equalities: an improving point
// can leave such a row a slack below one, which is zero only when the row's
// activity and right-hand side are integral - rows with a continuous column
// or a fractional right-hand side are left alone. The changed row types are
// logged and put back when the search closes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

bool is_binary(const bnbdata *b, int j) {
  return ipos(b, j) >= 0 && b->lb[j] == 0.0 && b->ub[j] == 1.0;
}

// The two-column form of a row: m x + o y <= rest (or with y complemented).
struct vub_form {
  int x, y;
  double m, o, rest;
  bool complemented;  // the row reads m x + o y <= o (y taken as 1 - y)
  bool ok;
};

vub_form read_vub(int row, bnbdata *b, bool upper_side) {
  vub_form v{};
  if (!get_sb_row(row, b, &v.y, &v.x, &v.o, &v.m, &v.rest)) return v;
  const double t = 1e-10;
  if (upper_side ? v.m > 0 : v.m < 0) {
    const bool plain = upper_side ? v.o < 0 : v.o > 0;
    if (plain && std::fabs(v.rest) <= t) v.ok = true;
    else if (!plain && std::fabs(v.rest - v.o) <= t) v.ok = v.complemented = true;
  }
  return v;
}

bool integral(double v) { return std::fabs(v - std::nearbyint(v)) <= 1e-9 * (1.0 + std::fabs(v)); }

}  // namespace

// The row's activity is integral at every integer point and both right-hand
// sides (the record's and the working model's) are integral, so a slack below
// one is a zero slack.
bool tight_integral_slack_row(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  if (!integral(b->rhs[i]) || !integral(b->model->rhs[i])) return false;
  const colview r = tight::row(lp, i);
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q];
    if (!integral(r.vals[q])) return false;
    if (ipos(b, j) < 0 && !(lp.colflags[j] & COLF_IMPLINT)) return false;
  }
  return true;
}

int get_sb_row(int row, bnbdata *bnb, int *bin, int *other, double *bincoef, double *othercoef,
               double *rest) {
  const lpdata &lp = bnb->lp;
  if (!lp.arow || lp.rowtype[row] == LPD_ROW_FREE) return 0;
  const double sg = lp.rowtype[row] == LPD_ROW_GE ? -1.0 : 1.0;
  const colview r = tight::row(lp, row);
  double rs = sg * bnb->rhs[row];
  int y = -1, x = -1;
  double a = 0, c = 0;
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q];
    const double v = sg * r.vals[q];
    if (bnb->lb[j] == bnb->ub[j]) {
      rs -= v * bnb->lb[j];
    } else if (is_binary(bnb, j)) {
      if (y >= 0) return 0;
      y = j, a = v;
    } else {
      if (x >= 0) return 0;
      x = j, c = v;
    }
  }
  if (y < 0 || x < 0) return 0;
  *bin = y, *other = x, *bincoef = a, *othercoef = c, *rest = rs;
  return 1;
}

int bnb_rec_cost_fixing_constraints(bnbdata *bnb, const double *rowdual, int node, int *error,
                                    double gap) {
  *error = 0;
  const double T = bnb->redcostfix_cutoff_tree;
  if (T <= 0 || !rowdual) return 0;
  const lpdata &lp = bnb->lp;
  const double ref = bnb->best_obj, r = gap / (std::fabs(ref) + 1);
  double f = r < 1e-6   ? 0.1
             : r < 1e-5 ? 0.5
             : r < 1e-4 ? std::min(T, 0.9)
             : r < 1e-3 ? std::min(T, 0.95)
                        : std::min(T, 0.99);
  f = std::min({0.99999, f, T});
  int changed = 0;
  for (int i = 0; i < lp.m; ++i) {
    const double du = std::fabs(rowdual[i]);
    if (du <= 0.001 || (lp.rowtype[i] != 1 && lp.rowtype[i] != -1) || row_class(lp, i) != 12)
      continue;
    const vub_form v = read_vub(i, bnb, true);
    if (!v.ok) continue;
    double C = (std::fabs(v.o) - gap / (du * f)) / v.m;
    const double xlo = bnb->tree.cur_lb ? bnb->tree.cur_lb[v.x] : bnb->model->lb[v.x];
    if (!(C > xlo + 0.001)) continue;
    const int kx = ipos(bnb, v.x), ky = ipos(bnb, v.y);
    const bool implint = (lp.colflags[v.x] & COLF_IMPLINT) != 0;
    if ((kx >= 0 || implint) && C > 0) {
      const double tr = std::trunc(0.001 + C);
      C = C - 0.001 > tr ? tr + 1 : tr;
      if (!(C > xlo + 0.001)) continue;
    }
    // the binary must be on at this node
    if (v.complemented ? bnb->ip.iub[ky] != 0 : bnb->ip.ilb[ky] != 1) continue;
    if (kx < 0) {
      if (!implint) continue;
      tree_record_cont(bnb, node, false, v.x, C);
      changed = 1;
    } else if (C > bnb->ip.ilb[kx] && C < IUP) {
      if (tree_record_int(bnb, node, false, v.x, static_cast<int>(std::trunc(C)), nullptr,
                          nullptr)) {
        *error = ZQERR_OUT_OF_MEMORY;
        return changed;
      }
      changed = 1;
    }
  }
  return changed;
}

int bnb_rec_cost_fixing_constraints_ini(bnbdata *bnb, const float *rowdual, int *counter,
                                        double gap, double f) {
  if (!rowdual || f <= 0) return 0;
  const lpdata &lp = bnb->lp;
  const double r = std::max(bnb->inttol, 1e-5);
  int changed = 0;
  for (int i = 0; i < lp.m; ++i) {
    const double du = std::fabs(static_cast<double>(rowdual[i]));
    if (du <= 0.001 || (lp.rowtype[i] != 1 && lp.rowtype[i] != -1) || row_class(lp, i) != 12)
      continue;
    // Only the capping side: m x + o y <= 0 with m < 0 reads x >= (o / -m) y;
    // a slack of s costs at least |dual| s, so x cannot pass (J + |o|) / -m.
    const vub_form v = read_vub(i, bnb, false);
    if (!v.ok) continue;
    const double J = gap / (du * f), M = (J + std::fabs(v.o)) / -v.m;
    const int kx = ipos(bnb, v.x);
    if (!(bnb->ub[v.x] - 0.001 > M)) continue;
    if (kx < 0) {
      double cap = M;
      if (lp.colflags[v.x] & COLF_IMPLINT) {
        const double fl = std::floor(M);
        cap = M - r > fl ? fl + 1 : fl;
        if (!(cap < bnb->ub[v.x] - 0.001)) continue;
      }
      lpdata_update_row_lp_ubound(&bnb->lp, v.x, bnb->ub[v.x], cap);
      bnb->ub[v.x] = cap;
      model_upper(bnb, v.x, cap);
      changed = 1;
    } else if (M < 1e8) {
      const double fl = std::floor(M);
      const int k = static_cast<int>(M - r > fl ? fl + 1 : fl);
      if (k < bnb->ip.iub[kx]) {
        root_set_iub(bnb, kx, k);
        bnb->ub[v.x] = k;
        ++*counter;
        changed = 1;
      }
    }
  }
  return changed;
}

int bnb_rec_cost_fixing_ini_check_slacks(bnbdata *bnb, const double *slacks) {
  if (bnb->ntrees > 0 || !bnb->root_row_dual || bnb->redcostfix_cutoff <= 0) return 0;
  const rc_setting r = root_rc_setting(bnb);
  tight_state *t = tight_get(bnb);
  if (!r.open || !t || !t->has_root_cutoff) return 0;
  lpdata &lp = bnb->lp;
  const double m = std::fabs(t->root_fix_cutoff - bnb->root_obj), rel = m / (std::fabs(r.g) + 1);
  double u = tight_gap_factor(rel);
  if (lp.is_nonlinear && u >= 0.3) u -= 0.2;
  const double f = std::min(u, bnb->redcostfix_cutoff), margin = m + r.R * std::max(1.0, m);
  int count = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = row_class(lp, i);
    const bool cls_ok = (cls >= 1 && cls <= 6) || cls == 15 || cls == 22 || cls == 23 ||
                        cls == 25 || cls == 28 || cls == 36;
    if (!(lp.rowflags[i] & ROWF_INTCOEF) || (lp.rowflags[i] & ROWF_EQLIKE) || !cls_ok) continue;
    if ((lp.rowtype[i] != 1 && lp.rowtype[i] != -1) || i >= bnb->model->ncons) continue;
    const char ty = bnb->model->contype ? bnb->model->contype[i] : (lp.rowtype[i] == 1 ? 'L' : 'G');
    if (ty != 'L' && ty != 'G') continue;
    const double d = bnb->root_row_dual[i];
    if (d == 0.0 || (slacks && !(std::fabs(slacks[i]) > 10 * 1e-7))) continue;
    if (!(margin < std::fabs(d) * f) || !tight_integral_slack_row(bnb, i)) continue;
    if (!tight_log_row_type(bnb, i, ty)) break;
    lp.rowflags[i] |= ROWF_EQLIKE;
    const char e = 'E';
    ZQmodifyConstraintType(bnb->model, 1, &i, &e);
    ++count;
  }
  return count;
}
