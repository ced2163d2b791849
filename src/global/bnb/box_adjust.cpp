// Measures of the work box over the variables of nonlinear terms (how far it
// has shrunk, its largest relative and plain widths) and the adjustments box
// processing makes to it: the objective variable's interval capped by the
// incumbent and floored by the box bound, the intersection with bounds
// learned elsewhere, and the move of the box's point into its bounds.
#include <algorithm>
#include <cmath>

#include "global/bnb/gop.h"
#include "instruct/store.h"

namespace {

constexpr double kSnapTol = 1e-10;  // a point this close outside a bound is put on it
constexpr double kNudge = 1e-10;    // the incumbent and bound are moved by this much

// The largest non-zero measure over the flagged variables (first on ties).
template <typename Measure>
void max_flagged(const Box *box, const int *flags, double *out, int *at, Measure f) {
  *out = -1e30;
  for (int i = 0; i < box->nvars; ++i) {
    if (!flags[i]) continue;
    const double w = f(box->box_lb[i], box->box_ub[i]);
    if (w != 0 && w > *out) {
      *out = w;
      if (at) *at = i;
    }
  }
}

// Lowers (upper = true) or raises column k's bound to v in one model, in its
// instruction store and in its column bounds, never across the other bound.
void cap_model_bound(ZQmodel *m, int k, double v, bool upper) {
  if (!m) return;
  if (m->instr && k < m->instr->vars.count) {
    VariableTable &t = m->instr->vars;
    const size_t j = static_cast<size_t>(k);
    if (upper && v < t.ub[j]) t.ub[j] = std::max(v, t.lb[j]);
    if (!upper && v > t.lb[j]) t.lb[j] = std::min(v, t.ub[j]);
  }
  if (m->lb && m->ub && k < m->nvars) {
    if (upper && v < m->ub[k]) m->ub[k] = std::max(v, m->lb[k]);
    if (!upper && v > m->lb[k]) m->lb[k] = std::min(v, m->ub[k]);
  }
}

}  // namespace

int calc_box_redR_NL(ZQmodel *model, const Box *box, const int *flags, double *out) {
  const double tol = model->GOPPam_ ? model->GOPPam_->gop_boxtol : 1e-6;
  const VariableTable &v = model->instr->vars;
  double logsum = 0;
  int m = 0;
  for (int i = 0; i < std::min(box->nvars, v.count); ++i) {
    if (!flags[i]) continue;
    const double W = v.ub[static_cast<size_t>(i)] - v.lb[static_cast<size_t>(i)];
    const double w = box->box_ub[i] - box->box_lb[i];
    if (W < tol || w < tol) continue;
    logsum += std::log(w / W);
    ++m;
  }
  if (out) *out = m > 0 ? std::exp(logsum / m) : 1.0;
  return 0;
}

int calc_box_maxrelwidth_NL(const Box *box, const int *flags, double *out, int *at) {
  max_flagged(box, flags, out, at, [](double l, double u) { return calc_gap(2, u, l, 1e-10); });
  return 0;
}

int calc_box_maxwidth_NL(const Box *box, const int *flags, double *out, int *at) {
  max_flagged(box, flags, out, at, [](double l, double u) { return u - l; });
  return 0;
}

int adjust_objvar_bnd(Box *box, ZQmodel *m1, ZQmodel *m2, ZQmodel *m3, int k, int s, double z,
                      double b, double h) {
  if (k < 0) return 0;
  const double l = (z + kNudge) * s;
  const double bb = (std::max(b, box->box_bnd[0]) - kNudge) * s;
  const double o = std::fabs(bb) * h;
  double &lo = box->box_lb[k], &up = box->box_ub[k];
  if (s > 0) {
    if (bb > lo) lo = bb <= up ? bb - o : up - std::fabs(up) * h;
    if (l < up) up = std::max(l, lo);
  } else {
    if (l > lo) lo = std::min(l, up);
    if (bb < up) up = bb >= lo ? bb + o : lo + std::fabs(lo) * h;
  }
  for (ZQmodel *m : {m1, m2, m3}) cap_model_bound(m, k, l, s > 0);
  return 0;
}

int adjust_box_bound(Box *box, int keep_point, const double *fallback, double *lower, double *upper,
                     double t, double e) {
  int empty = 0;
  for (int i = 0; i < box->nvars; ++i) {
    if (box->box_ub[i] - box->box_lb[i] < t) continue;
    const double p = box->box_pt[i];
    double g = lower[i] - e;
    if (keep_point && p - g < e) g = p - e;
    box->box_lb[i] = std::max(box->box_lb[i], g);
    lower[i] = box->box_lb[i];
    double u = upper[i] + e;
    if (keep_point && u - p < e) u = p + e;
    box->box_ub[i] = std::min(box->box_ub[i], u);
    upper[i] = box->box_ub[i];
    if (box->box_lb[i] > box->box_ub[i]) {
      if (keep_point && fallback) {
        box->box_lb[i] = box->box_ub[i] = fallback[i];
      } else {
        empty = 1;
      }
    }
  }
  return empty;
}

int set_point_in_box(Box *box) {
  for (int i = 0; i < box->nvars; ++i) {
    double &x = box->box_pt[i];
    const double l = box->box_lb[i], u = box->box_ub[i];
    if (x < l) {
      if (l - x < kSnapTol) {
        x = l;
        continue;
      }
    } else if (x > u) {
      if (x - u < kSnapTol) {
        x = u;
        continue;
      }
    } else {
      continue;
    }
    x = 0.5 * (l + u);
    box->pt_stat[0] = demote_pt_stat(box->pt_stat[0]);
  }
  return 0;
}
