// The pump's objective: the distance of a relaxation point to the rounded
// target (one linear term per binary-range position, and per general
// position sitting at one of its bounds), mixed with alpha times the scaled
// model objective, and the small measures the driver reads (fractionality of
// a point against a rounding, the model objective of a point). The distance
// of a general integer strictly inside its bounds is measured with its split
// column (pump_split.cpp) in the general-integer mode; without one such a
// position gets no distance term.
#include <cmath>
#include <vector>

#include "mip/pump/pump_internal.h"
#include "model/model.h"
#include "model/objective_in_place.h"
#include "tarvo.h"

namespace {

constexpr double kAlphaZero = 1e-30;   // |alpha| at or below it: no objective term
constexpr int kDenseColumn = 1000;     // continuous columns this long get no objective term
constexpr double kSoftDamp = -1e-8;    // tiny pull of a lock-free column in its free direction
constexpr double kMaskedShare = 0.1;   // masked columns get a tenth of the objective term
constexpr double kHintHigh = 0.9;      // hinted-on columns above this are pulled harder
constexpr double kHintLow = 0.1;       // hinted-off columns below this are pulled harder
constexpr double kDupShareMax = 0.1;   // objective scales below it strengthen duplicate columns
constexpr double kDupFactor = 10.0;    // their objective term is this many times the plain one

bool masked(const int *mask, int j) { return mask && mask[j]; }

// Distance term of position p at its target; o counts the terms.
void distance_term(const bnbdata *bnb, int p, double rw, double target, int soft, double *cost,
                   double *constant, int *o) {
  const ipdata &ip = bnb->ip;
  const int j = ip.intlist[p];
  const int cls = pump_colclass(bnb, j);
  if (target == ip.ilb[p]) {
    const double d = soft && pump_falls_free(cls) ? kSoftDamp : 1.0;
    cost[j] = rw * d;
    *constant -= ip.ilb[p] * rw * d;
  } else {
    const double d = soft && pump_rises_free(cls) ? kSoftDamp : 1.0;
    cost[j] = -rw * d;
    *constant += ip.iub[p] * rw * d;
  }
  ++*o;
}

void apply_hints(const bnbdata *bnb, double *cost, const double *xlp, const int *hints) {
  const double sg = pump_sense(bnb);
  for (int j = 0; j < bnb->lp.n; ++j) {
    const int h = hints[j];
    if (h > 0 && sg * cost[j] < 0) cost[j] *= xlp[j] > kHintHigh ? 2.0 : 0.5;
    if (h < 0 && sg * cost[j] > 0) cost[j] *= xlp[j] < kHintLow ? 2.0 : 0.5;
  }
}

void objective_term(const bnbdata *bnb, double *cost, const double *c, const double *w, double s,
                    const int *mask, gint_split *split) {
  const ipdata &ip = bnb->ip;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (c[j] == 0) continue;
    const int p = ip.intmap[j];
    if (split && p >= 0 && split->state[static_cast<size_t>(p)] > 0) {
      cost[j] += s * c[j];
      split->entry[static_cast<size_t>(p)].weight -= s * c[j];
      continue;
    }
    if (masked(mask, j)) {
      if (bnb->bnb_status == BNB_INCUMBENT && (!w || w[j] != 0)) cost[j] += s * c[j] * kMaskedShare;
      continue;
    }
    if (p >= 0) {
      cost[j] += s * c[j];
      continue;
    }
    if (w && w[j] == 0) continue;
    const pump_span col = pump_col(bnb, j);
    if (col.e - col.b < kDenseColumn) cost[j] += s * c[j];
  }
}

// Continuous columns with a duplicate partner take a stronger objective
// term, so the projection does not split a value between interchangeable
// columns without regard to cost.
void duplicate_term(const bnbdata *bnb, double *cost, const double *c, double s) {
  const int *dup = bnb->dup_cols;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (bnb->ip.intmap[j] < 0 && (dup[2 * j] != 0 || dup[2 * j + 1] != 0))
      cost[j] = kDupFactor * s * c[j];
}

}  // namespace

double calcul_sum_frac(const bnbdata *bnb, const double *x, const double *xr, const int *mask,
                       int all) {
  const ipdata &ip = bnb->ip;
  double f = 0.0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || masked(mask, j) || (!all && !pump_binary_range(bnb, p))) continue;
    const double g = std::fabs(x[j] - xr[p]);
    // A target more than one unit away counts in full.
    f += g <= 1.0 ? std::fmin(g, 1.0 - g) : g;
  }
  return f;
}

double cal_objval(const bnbdata *bnb, const double *c, const double *x) {
  double v = bnb->lp.objconst;
  for (int j = 0; j < bnb->lp.n; ++j) v += c[j] * x[j];
  return v;
}

int modify_obj(bnbdata *bnb, const double *c, const int *idx, double constant) {
  // Only the objective changes between projections: the work record and its
  // basis stay when they can take the new costs.
  return model_set_objective_in_place(bnb->model, bnb->lp.n, idx, c, constant);
}

void set_costmul_conts_in_j_rows(bnbdata *bnb, int j, double *w, const int *mask) {
  if (bnb->bnb_status == BNB_INCUMBENT || !w) return;
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || bnb->lp.rowtype[i] == -2) continue;
    const pump_span r = pump_row(bnb, i);
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      if (k >= 0 && (bnb->ip.intmap[k] < 0 || masked(mask, j))) w[k] = 0;
    }
  }
}

double compute_costn(bnbdata *bnb, double *cost, const double *c, const double *w, const double *xr,
                     const double *xlp, double alpha, double nu, double delta, int gint, int soft,
                     double *constant, const int *mask, const int *hints, int no_hints,
                     gint_split *split) {
  const ipdata &ip = bnb->ip;
  const double r = (1.0 - alpha) * pump_sense(bnb);
  for (int j = 0; j < bnb->lp.n; ++j) cost[j] = 0.0;
  *constant = 0.0;
  int o = 0;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    if (pump_fixed_pos(bnb, p) || masked(mask, j)) continue;
    const double wj = w ? w[j] : 1.0;
    const bool at_bound = xr[p] == ip.ilb[p] || xr[p] == ip.iub[p];
    if (split && !pump_binary_range(bnb, p)) split->entry[static_cast<size_t>(p)].weight = 0.0;
    if (pump_binary_range(bnb, p) || (gint && at_bound)) {
      distance_term(bnb, p, r * wj, xr[p], soft && w, cost, constant, &o);
    } else if (gint && split && w && split->state[static_cast<size_t>(p)] > 0) {
      // Inside its bounds: (x_j - v) here, the split column carries the rest.
      cost[j] = r * wj;
      *constant -= xr[p] * r * wj;
      split->entry[static_cast<size_t>(p)].weight = r * wj;
      ++o;
    }
  }
  if (hints && !no_hints) apply_hints(bnb, cost, xlp, hints);
  const double Q = nu * std::fmax(delta * delta, 4.0);
  if (pump_nonlinear_objective(bnb)) {
    // The nonlinear part of the objective stays on the model: the distance
    // is scaled down by the weight and the linear part added whole.
    double u = std::fmax(kAlphaZero, alpha);
    u = bnb->fp_projection == 1 ? u * std::sqrt(static_cast<double>(o)) / nu : u / Q;
    for (int j = 0; j < bnb->lp.n; ++j) cost[j] = cost[j] / u + c[j];
    return u;
  }
  if (std::fabs(alpha) <= kAlphaZero) return 0.0;
  const double s =
      bnb->fp_projection == 1 ? alpha * std::sqrt(static_cast<double>(o)) / nu : alpha / Q;
  objective_term(bnb, cost, c, w, s, mask, split);
  if (bnb->dup_cols && !gint && s < kDupShareMax) duplicate_term(bnb, cost, c, s);
  return s;
}
