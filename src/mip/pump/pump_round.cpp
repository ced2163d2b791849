// Making and changing the pump's integer point: bnb_round_x rounds the
// integer columns of a relaxation point (a value at a half goes up nine times
// in ten, from the record's own generator), flip_most_frac flips the rounded
// values farthest from the relaxation when the pump stalls, and
// perturb_xtarget perturbs a rounding that repeats its target. Flips into a
// GUB row (class 3, or class 15 written the other way round) push the other
// members out of it through set_row_flags; the marked rows are cleared before
// each operation returns.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/pump/pump_internal.h"
#include "tarvo.h"

namespace {

constexpr double kUpShare = 0.1;         // a half rounds down below this draw
constexpr double kCycleHalf = 0.001;     // |u - 0.5| within this counts for the cycling counter
constexpr int kCycleRounds = 5;          // more equal rounds than this switch sides
constexpr double kFlipDraw = 0.03;       // a flip needs a draw above this
constexpr double kPerturbStart = 0.03;   // first offset of the perturbation
constexpr double kPerturbStop = 0.4;     // the perturbation ends once its offset reaches this
constexpr double kPerturbCap = 0.5;      // offsets never grow beyond this
constexpr double kThetaShift = 0.27;     // shift of the perturbation's random threshold
constexpr int kStrongPass = 30;          // from this pass on weights grow faster

bool has_gub_entry(const bnbdata *bnb, int j) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0 && pump_gub_sign(bnb, c.idx[t]) != 0) return true;
  return false;
}

double round_one(bnbdata *bnb, int j, double v, int mode, double half_tol, int *counter) {
  const double tr = PUMP_ROUND_TOL;
  const double m = std::fmin(std::fmax(v, bnb->lb[j]), bnb->ub[j]);
  double t = m >= -tr ? std::trunc(m + 0.5) : std::trunc(m - 0.5);
  double u = std::fabs(m - t);
  if (u > 0.5) u = 1.0 - u;
  if (mode == ROUND_UP) {
    if (u > tr && m > t) t += 1;
  } else if (mode == ROUND_DOWN) {
    if (u > tr && m < t) t -= 1;
  } else if (u > half_tol) {
    const double r = ZQgetDoubleRV(bnb->rg);
    if (r >= kUpShare && m > t) t += 1;
    if (r < kUpShare && m < t) t -= 1;
  }
  if (counter) {
    if (std::fabs(u - 0.5) <= kCycleHalf && has_gub_entry(bnb, j)) {
      if (counter[j] > kCycleRounds) {
        t = t > m ? t - 1 : (t < m ? t + 1 : t);
        counter[j] = 1;
      } else {
        ++counter[j];
      }
    } else {
      counter[j] = 0;
    }
  }
  return t;
}

// An indicator whose semi-continuous partner sits on the other side of half
// its range follows the partner.
void semicont_correction(bnbdata *bnb, const double *x, double *xr) {
  const double tr = PUMP_ROUND_TOL;
  for (int e = 0; e < bnb->sclist.count; ++e) {
    const SClink &l = bnb->sclist.entries[e];
    const int y = l.ycol, z = l.xcol;
    if (y < 0 || z < 0 || bnb->lb[z] != 0.0) continue;
    const pump_span c = pump_col(bnb, y);
    if (c.e - c.b != 2) continue;
    const double U = bnb->ub[z];
    if (!(x[z] > tr && x[z] < U - tr)) continue;
    const int q = bnb->ip.intmap[y];
    if (q < 0 || bnb->ip.ilb[q] != 0 || bnb->ip.iub[q] != 1) continue;
    if ((x[z] < U / 2 && xr[q] == 1) || (x[z] > U / 2 + tr && xr[q] == 0)) xr[q] = 1 - xr[q];
  }
}

// A flip of column j (from its upper value when from_upper) would raise a
// marked GUB row.
bool flip_blocked(const bnbdata *bnb, const rowmarks *rm, int j, int from_upper) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || !rm->mark[i]) continue;
    const int s = pump_gub_sign(bnb, i);
    if (s == 0) continue;
    const double sa = s * c.val[t];
    if ((sa > 0 && !from_upper) || (sa < 0 && from_upper)) return true;
  }
  return false;
}

void clear_marks(rowmarks *rm) {
  for (int k = 0; k < rm->count; ++k) rm->mark[rm->list[k]] = 0;
  rm->count = 0;
}

double growth_factor(double d, double r, double w, int pass) {
  const double g = (w == 1.0 && pass < kStrongPass) ? 1.1 : 2.0;
  return std::fmax(std::fmin(0.5 / (0.5 - std::fmin(d, 0.499)), 4.0), r + g);
}

bool class_allows_growth(int cls, int from_upper) {
  if (pump_falls_free(cls)) return from_upper == 1;
  if (pump_rises_free(cls)) return from_upper == 0;
  return true;
}

double step_general(double xr, double xj, int lb) {
  return std::trunc(xr) > std::fmax(xj, static_cast<double>(lb)) ? xr - 1 : xr + 1;
}

int main_pass(bnbdata *bnb, double *xr, const double *x, double *weight, rowmarks *rm,
              const heur_pair_f *pairs, int npairs, int *status, int max_flips, int pass) {
  const ipdata &ip = bnb->ip;
  int flips = 0;
  const int lim = std::min(max_flips, npairs);
  for (int k = 0; k < lim && flips < max_flips; ++k) {
    const int p = pairs[k].col;
    const double d = pairs[k].key;
    if (d < PUMP_FLIP_MIN_DIST) break;
    if (status[p] != 2) continue;
    const int j = ip.intlist[p];
    if (pump_binary_range(bnb, p)) {
      const int from_upper = std::trunc(xr[p]) != ip.ilb[p] ? 1 : 0;
      const bool blocked = flip_blocked(bnb, rm, j, from_upper);
      const double r = ZQgetDoubleRV(bnb->rg);
      if (blocked || r <= kFlipDraw) continue;
      xr[p] = from_upper ? ip.ilb[p] : ip.iub[p];
      set_row_flags(bnb, rm, j, from_upper, status, &flips, xr);
      ++flips;
      if (weight[j] < PUMP_WEIGHT_CAP && class_allows_growth(pump_colclass(bnb, j), from_upper))
        weight[j] *= growth_factor(d, r, weight[j], pass);
    } else {
      const double r = ZQgetDoubleRV(bnb->rg);
      if (r <= kFlipDraw) continue;
      xr[p] = step_general(xr[p], x[j], ip.ilb[p]);
      ++flips;
      if (weight[j] < PUMP_WEIGHT_CAP) weight[j] *= growth_factor(d, r, weight[j], pass);
    }
  }
  return flips;
}

int second_pass(bnbdata *bnb, double *xr, const double *x, double *weight, const heur_pair_f *pairs,
                int npairs, const int *status, int max_flips) {
  const ipdata &ip = bnb->ip;
  int flips = 0;
  for (int k = 0; k < npairs && flips < max_flips; ++k) {
    if (pairs[k].key < PUMP_FLIP_MIN_DIST) break;
    const int p = pairs[k].col, j = ip.intlist[p];
    if (pump_binary_range(bnb, p))
      xr[p] = std::trunc(xr[p]) != ip.ilb[p] ? ip.ilb[p] : ip.iub[p];
    else if (status[p] == 2)
      xr[p] = step_general(xr[p], x[j], ip.ilb[p]);
    else
      continue;
    ++flips;
    if (weight[j] < PUMP_WEIGHT_CAP) weight[j] *= 2;
  }
  return flips;
}

double perturb_threshold(bnbdata *bnb) {
  const double r1 = ZQgetDoubleRV(bnb->rg);
  if (r1 - kThetaShift > 0) return ZQgetDoubleRV(bnb->rg) - kThetaShift;
  return 0.0;
}

// One position of a perturbation pass; true when it changed.
bool perturb_binary(bnbdata *bnb, double *xr, int p, double D, double theta, rowmarks *rm) {
  const ipdata &ip = bnb->ip;
  const int j = ip.intlist[p];
  const int from_upper = std::trunc(xr[p]) != ip.ilb[p] ? 1 : 0;
  int flags = 0;
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || !rm->mark[i]) continue;
    const int s = pump_gub_sign(bnb, i);
    if (s == 0) continue;
    const double sa = s * c.val[t];
    if ((sa > 0 && !from_upper) || (sa < 0 && from_upper)) return false;
    flags |= sa > 0 ? 2 : 4;
  }
  if (!(D > theta || flags == 2 || flags == 4)) return false;
  xr[p] = from_upper ? ip.ilb[p] : ip.iub[p];
  set_row_flags(bnb, rm, j, from_upper, nullptr, nullptr, nullptr);
  return true;
}

bool perturb_general(bnbdata *bnb, double *xr, int p, double xj, double D, double theta) {
  const ipdata &ip = bnb->ip;
  if (!(D > theta)) return false;
  if (std::trunc(xr[p]) == ip.ilb[p]) xr[p] += 1;
  else if (std::trunc(xr[p]) == ip.iub[p]) xr[p] -= 1;
  else if (xr[p] > xj) xr[p] -= 1;
  else if (xj > xr[p]) xr[p] += 1;
  else xr[p] += ZQgetDoubleRV(bnb->rg) > 0.5 ? 1 : -1;
  return true;
}

}  // namespace

int pump_gub_sign(const bnbdata *bnb, int row) {
  const int cls = pump_rowclass(bnb, row);
  return cls == 3 ? 1 : (cls == 15 ? -1 : 0);
}

int compare_w_sort_min(const void *a, const void *b) {
  const float x = static_cast<const heur_pair_f *>(a)->key,
              y = static_cast<const heur_pair_f *>(b)->key;
  return (x < y) - (x > y);
}

void bnb_round_x(bnbdata *bnb, const double *x, double *xr, int all_ints, int mode, double half_tol,
                 int *counter, const int *keep) {
  const ipdata &ip = bnb->ip;
  for (int p = 0; p < ip.nint; ++p) {
    const int j = ip.intlist[p];
    const double v = x[j];
    if (keep && keep[j]) {
      xr[p] = v;
    } else if (ip.ilb[p] == ip.iub[p]) {
      xr[p] = ip.ilb[p];
    } else if (!all_ints && !pump_binary_range(bnb, p)) {
      xr[p] = v;
    } else {
      const double t = round_one(bnb, j, v, mode, half_tol, counter);
      xr[p] =
          std::fmin(static_cast<double>(ip.iub[p]), std::fmax(t, static_cast<double>(ip.ilb[p])));
    }
  }
  semicont_correction(bnb, x, xr);
}

void set_row_flags(bnbdata *bnb, rowmarks *rm, int j, int from_upper, int *status, int *count,
                   double *xr) {
  const ipdata &ip = bnb->ip;
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i < 0 || rm->mark[i]) continue;
    const int s = pump_gub_sign(bnb, i);
    if (s == 0) continue;
    const double sa = s * c.val[t];
    if (!((sa > 0 && !from_upper) || (sa < 0 && from_upper))) continue;
    rm->mark[i] = 1;
    rm->list[rm->count++] = i;
    if (!status) continue;
    const pump_span r = pump_row(bnb, i);
    for (int u = r.b; u < r.e; ++u) {
      const int k = r.idx[u];
      const int q = k >= 0 && k != j ? ip.intmap[k] : -1;
      if (q < 0 || ip.ilb[q] == ip.iub[q]) continue;
      status[q] = 1;
      const double sb = s * r.val[u];
      if ((sb > 0 && xr[q] == 1) || (sb < 0 && xr[q] == 0)) {
        xr[q] = 1 - xr[q];
        status[q] = 3;
        ++*count;
      }
    }
  }
}

int flip_most_frac(bnbdata *bnb, double *xr, const double *x, double *weight, rowmarks *rm,
                   heur_pair_f *sortbuf, int *status, int max_flips, int all_ints, int pass) {
  const ipdata &ip = bnb->ip;
  const double thr = std::fmax(bnb->inttol, PUMP_FLIP_MIN_DIST);
  int npairs = 0;
  for (int p = 0; p < ip.nint; ++p) {
    status[p] = 0;
    if (ip.ilb[p] == ip.iub[p] || (!all_ints && !pump_binary_range(bnb, p))) continue;
    const double d = pump_fold(std::fabs(x[ip.intlist[p]] - xr[p]));
    if (d > thr) {
      status[p] = 2;
      sortbuf[npairs++] = {p, static_cast<float>(d)};
    } else {
      status[p] = 1;
    }
  }
  if (npairs == 0) return 0;
  if (npairs > 1)
    std::qsort(sortbuf, static_cast<size_t>(npairs), sizeof *sortbuf, compare_w_sort_min);
  int flips = main_pass(bnb, xr, x, weight, rm, sortbuf, npairs, status, max_flips, pass);
  if (flips == 0) flips = second_pass(bnb, xr, x, weight, sortbuf, npairs, status, max_flips);
  if (flips) clear_marks(rm);
  return flips;
}

void perturb_xtarget(bnbdata *bnb, double *xr, const double *xr_prev, const double *x, rowmarks *rm,
                     int all_ints, const int *skip) {
  const ipdata &ip = bnb->ip;
  for (double c = kPerturbStart; c < kPerturbStop; c = std::fmin(2 * c, kPerturbCap)) {
    int changed = 0;
    for (int p = 0; p < ip.nint; ++p) {
      const int j = ip.intlist[p];
      if (!all_ints && ip.iub[p] > ip.ilb[p] + 1) continue;
      if (xr[p] != xr_prev[p] || (skip && skip[j]) || ip.iub[p] <= ip.ilb[p]) continue;
      const double theta = perturb_threshold(bnb);
      const double D = std::fabs(x[j] - xr[p]) + c;
      const bool moved = pump_binary_range(bnb, p) ? perturb_binary(bnb, xr, p, D, theta, rm)
                                                   : perturb_general(bnb, xr, p, x[j], D, theta);
      changed += moved ? 1 : 0;
    }
    if (changed) break;
  }
  clear_marks(rm);
}
