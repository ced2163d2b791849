// Strengthening of candidate cuts (bnb_improve_cut) and the reverse cover.
//
// A candidate  sum a_k v_k (sense) b  over columns, row slacks (index n + i)
// and cut slacks (n + m + k) is rewritten in place: tiny coefficients are
// relaxed at their bounds, then, read as  sum a v >= b  over variables
// shifted to start at 0 (K the right-hand side of that form, L the slack of
// the cut at its largest activity), a knapsack-like cut is rounded against K
// or against L, or replaced by a reverse cover; otherwise large integer
// coefficients are reduced, terms that cannot leave their bounds give
// derived bounds (a column that is 0 or at least the coefficient of its own
// variable-bound link counts with that least value in both), and a cut whose integer coefficients
// share a divisor is divided and its right-hand side rounded up. Slack terms of >= rows may be read
// with the opposite sign during the steps; the sign is given back on every path, so the returned
// cut is over the variables it came with.
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/solution.h"

namespace {

constexpr double kTiny = 1e-10;    // terms at or below it count as absent
constexpr double kBig = 1e8;       // bounds and ranges beyond it are unbounded here
constexpr double kInf = 1e30;

// Bound data of one term of the candidate.
struct term_info {
  double lo, range;  // lower bound and range of the term's variable
  double least;      // least non-zero value of a column at 0 (0: none known)
  bool integer;      // integer column, integral-valued column or integer slack
  bool slack;        // a row or cut slack
  bool structural;   // a column
};

struct improve {
  cut_ctx *ctx;
  cutgenar *cg;
  int nnz;
  double *val;
  const int *ind;
  const double *x;
  const double *term_range;
  double *rhs;
  double tol, w;
  std::vector<term_info> t;
  double K, L, g, tmax, h;
  bool neg_unb, pos_unb, all_int;
  bool reported;
};

// Least non-zero value of column j from the link tables: its lower and
// upper links name the same literal y, so j is 0 or at least the lower
// link's coefficient (x >= c y, x <= U y).
double least_linked_value(const cutgenar *cg, int j) {
  if (!cg || !cg->ivlb_link || !cg->ivub_link || !cg->ivlb_coef || !cg->col_flags) return 0;
  const int l = cg->ivlb_link[j];
  if (l <= 0 || l != cg->ivub_link[j] || (cg->col_flags[j] & 2)) return 0;
  return cg->ivlb_coef[j] > 0 ? cg->ivlb_coef[j] : 0;
}

term_info info_of(const improve &I, int k) {
  const search_view &sv = I.ctx->view;
  const int j = I.ind[k], n = sv.lp->n, m = sv.lp->m;
  term_info ti{0, 0, 0, false, j >= n, j < n};
  const int *imap = sv.ip->intmap;
  ti.integer = j < sv.ip->map_cap && imap[j] >= 0;
  if (j < n) {
    ti.integer = ti.integer || (sv.lp->colflags[j] & COLF_IMPLINT);
    ti.lo = sv.lb[j];
    ti.range = sv.ub[j] >= kInf ? kInf : sv.ub[j] - sv.lb[j];
  } else if (j < n + m) {
    const int i = j - n;
    const bool eq = sv.lp->rowtype[i] == LPD_ROW_EQ || (sv.lp->rowflags[i] & ROWF_EQLIKE);
    ti.range = eq ? 0.0 : (sv.row_slack_ub ? sv.row_slack_ub[i] : kInf);
  } else {
    ti.range = cp_get_slack_bound(I.ctx->model, j - n - m);
  }
  if (I.term_range) ti.lo = 0, ti.range = I.term_range[k];
  // The least value holds for the column itself, not for a term that a
  // family shifted or complemented into its own space.
  if (j < n && !I.term_range && ti.lo == 0) ti.least = least_linked_value(I.cg, j);
  return ti;
}

// Step 2: tiny coefficients relaxed at the bound that keeps the cut valid.
void relax_tiny(improve &I, int sense) {
  double u = std::fabs(*I.rhs), v = 1.0;
  for (int k = 0; k < I.nnz; ++k) {
    const double a = std::fabs(I.val[k]);
    u = std::fmax(u, a);
    if (a > 0) v = std::fmin(v, a);
  }
  if (!((v < 1e-6 && v < 1e-8 * u) || (v < 1e-5 && v < 1e-5 * u && u < 10))) return;
  const double Lt = u < 10 ? std::fmax(1e-6, 1e-6 * u) : std::fmin(1e-8 * u, 1e-6);
  const double M = 100 * Lt, N = std::fmin(1e-10 * u, 1e-9), sg = sense > 0 ? 1.0 : -1.0;
  for (int k = 0; k < I.nnz; ++k) {
    double &a = I.val[k];
    if (a == 0 || !I.t[k].structural || std::fabs(a) >= Lt) continue;
    const double lo = I.t[k].lo, up = I.t[k].range >= kInf ? kInf : lo + I.t[k].range;
    if (sg * a < 0 && up < kInf && std::fabs(a * up) < M) *I.rhs -= a * up, a = 0;
    else if (sg * a >= 0 && lo > -kInf && lo == 0) a = 0;
    else if (sg * a >= 0 && lo > -kInf && std::fabs(a * lo) < M) *I.rhs -= a * lo, a = 0;
    else if (std::fabs(a) < N) a = 0;
    if (a == 0) I.reported = true;
  }
}

// Steps 5 to 7: K, L, smallest and largest integer coefficient; false when a
// bound beyond the limits stops the rewriting steps.
bool measure_sides(improve &I) {
  I.K = *I.rhs, I.L = -*I.rhs, I.g = kInf, I.tmax = 0, I.h = 0;
  I.neg_unb = I.pos_unb = false, I.all_int = true;
  for (int k = 0; k < I.nnz; ++k) {
    const double a = I.val[k];
    if (std::fabs(a) <= kTiny) continue;
    const term_info &ti = I.t[k];
    if (!ti.integer) I.all_int = false;
    if (ti.integer ? std::fabs(ti.lo) >= kBig : std::fabs(ti.lo) > kBig) return false;
    I.K -= a * ti.lo, I.L += a * ti.lo;
    // Continuous terms are bounded by their range, integer ones by their upper bound.
    const bool finite = ti.integer ? std::fabs(ti.lo + ti.range) < kBig : ti.range < kBig;
    if (a < 0) {
      if (finite) I.K -= a * ti.range; else I.neg_unb = true;
    } else {
      if (finite) I.L += a * ti.range; else I.pos_unb = true;
    }
    if (ti.integer) {
      I.g = std::fmin(I.g, std::fabs(a)), I.tmax = std::fmax(I.tmax, std::fabs(a));
      I.h = std::fmax(I.h, std::fabs(a) * ti.range);
    }
    if (a > 0 && ti.least > 0) I.tmax = std::fmax(I.tmax, a * ti.least);
    if (I.neg_unb && I.pos_unb) return false;
  }
  return true;
}

// Writes target coefficients of the shifted form back over the variables:
// sum target*y >= rhs, y = v - lo (a > 0) or lo + range - v (a < 0).
void write_shifted(improve &I, const std::vector<double> &target, double rhs) {
  double b = rhs;
  for (int k = 0; k < I.nnz; ++k) {
    if (std::fabs(I.val[k]) <= kTiny) { I.val[k] = 0; continue; }
    const double c = target[k];
    if (I.val[k] < 0) b -= c * I.t[k].range, I.val[k] = -c;
    else I.val[k] = c;
    b += I.val[k] * I.t[k].lo;
  }
  *I.rhs = b;
}

// Step 8: rounding of a knapsack cut against K.
bool round_against_K(improve &I, const char *tag, double Z) {
  const search_view &sv = I.ctx->view;
  if (I.neg_unb || !I.all_int || !(I.K > Z) || !std::strcmp(tag, "COFR") || !(I.g > 1e-4 * I.K))
    return false;
  int first = 0;
  while (first < I.nnz && std::fabs(I.val[first]) <= kTiny) ++first;
  if (first == I.nnz || std::fabs(I.val[first]) == I.g) return false;
  double q = std::trunc(I.K / I.g + sv.int_tol);
  const double q0 = q;
  if (I.K > q * I.g) q += 1;
  if (q < 3) return false;
  const double A = q < 2 ? kInf - I.w : I.K / (q - 1) - I.w, B = I.K * (q - 1) / q, E = I.K - I.w;
  std::vector<double> target(I.nnz, 0.0);
  int nclass = 0, nsmall = 0, nqm1 = 0;
  bool small_binary = true,
       differs = std::fabs(I.K - q0) > std::fmax(1e-5, sv.feas_tol) * (std::fabs(I.K) + 1);
  for (int k = 0; k < I.nnz; ++k) {
    const double a = std::fabs(I.val[k]);
    if (a <= kTiny) continue;
    if (a < A) {
      target[k] = 1, ++nsmall;
      if (I.t[k].range > 1.5 || I.t[k].slack) small_binary = false;
    } else if (a < B) {
      return false;
    } else {
      target[k] = a >= E ? q : q - 1;
      nqm1 += a < E;
    }
    ++nclass;
    differs = differs || std::fabs(target[k] - a) > (a + 1) * I.w;
  }
  if (!differs || nclass < 2) return false;
  if (nsmall < q && nqm1 == 0 && small_binary)
    for (int k = 0; k < I.nnz; ++k)
      if (target[k] == 1 && std::fabs(I.val[k]) < A) target[k] = 0;
  write_shifted(I, target, q);
  return true;
}

// Step 9: rounding against L (the slack at the largest activity).
bool round_against_L(improve &I, double Z) {
  const search_view &sv = I.ctx->view;
  const double L = I.L, w = I.w;
  if (I.pos_unb || !I.all_int || !(L > std::fmax(1e-5, Z)) || !(I.g > 1e-4 * L) ||
      !(L * I.tmax > 1e-6))
    return false;
  double p = std::trunc(L / I.g + sv.int_tol);
  if (L >= (p + 1) * I.g) p += 1;
  if (!(p > 0)) return false;
  const double N1 = L / p, O1 = L * (p - 1) / p,
               Q1 = L / (p + 1) + (std::fabs(L / (p + 1)) + 1) * w;
  const double D1 = L - I.g, e1 = std::fmax(D1 - I.g, 0.5 * L), E1 = e1 + (std::fabs(e1) + 1) * w;
  std::vector<double> target(I.nnz, 0.0);
  bool differs = L - p > std::fmax(1e-5, sv.feas_tol) * (std::fabs(L) + 1);
  for (int k = 0; k < I.nnz; ++k) {
    const double a = std::fabs(I.val[k]);
    if (a <= kTiny) continue;
    if (a <= N1) {
      if (a <= Q1) return false;
      target[k] = 1;
    } else if (a <= O1) {
      if (a <= E1) return false;
      target[k] = p - 1;
    } else {
      if (a <= D1 + (std::fabs(D1) + 1) * w) return false;
      if (a > L + w) {
        // The variable cannot leave its bound at all.
        const int j = I.ind[k];
        if (I.t[k].structural && I.cg)
          bnb_insert_new_bound_ctr(I.cg, I.val[k] < 0 ? 1 : -1, j, I.ctx,
                                   I.val[k] < 0 ? I.t[k].lo : I.t[k].lo + I.t[k].range);
        return false;
      }
      target[k] = p;
    }
    differs = differs || std::fabs(target[k] - a) > w;
  }
  if (!differs) return false;
  // sum target*z <= p with z = up - v (a > 0) or v - lo (a < 0), as >= form.
  double b = -p;
  for (int k = 0; k < I.nnz; ++k) {
    if (std::fabs(I.val[k]) <= kTiny) { I.val[k] = 0; continue; }
    const double c = target[k];
    if (I.val[k] > 0) I.val[k] = c, b += c * (I.t[k].lo + I.t[k].range);
    else I.val[k] = -c, b -= c * I.t[k].lo;
  }
  *I.rhs = b;
  return true;
}

}  // namespace

namespace {

// Distance of a term's variable from its bound at the point (slacks: the
// absolute value of the caller's work entry).
double distance(const improve &I, int k, const double *work) {
  const term_info &ti = I.t[k];
  if (ti.slack) return work ? std::fabs(work[k]) : 0.0;
  const double d = I.x[I.ind[k]] - ti.lo;
  return I.val[k] > 0 ? d : ti.range - d;
}

// Step 10: the reverse cover of a short knapsack cut.
bool reverse_cover(improve &I, const double *work, double Z) {
  int nz = 0;
  for (int k = 0; k < I.nnz; ++k) nz += std::fabs(I.val[k]) > kTiny;
  if (I.neg_unb || nz > 10 || !I.all_int || !(I.K > Z)) return false;
  const double Q = I.K - (I.K + 1) * 1e-5;
  double total = 0, dist_sum = 0;
  for (int k = 0; k < I.nnz; ++k) {
    const double a = std::fabs(I.val[k]);
    if (a <= kTiny) continue;
    if (I.t[k].slack) return false;
    if (a <= Q) {
      const double d = distance(I, k, work);
      if (!(d > 0.01)) return false;
      total += a * I.t[k].range, dist_sum += d;
    } else if (a < I.K) {
      return false;
    }
  }
  if (!(dist_sum > 0.25) || !(total <= Q)) return false;
  return do_Rcover(I.nnz, I.val, I.x, work, I.term_range, I.rhs, I.K, Q, total, dist_sum, 0.01,
                   I.ind, I.ctx, I.cg) == 1;
}

// Step 11: large integer coefficients reduced to K.
void reduce_coefficients(improve &I) {
  const double K = I.K;
  for (int k = 0; k < I.nnz; ++k) {
    double &a = I.val[k];
    const term_info &ti = I.t[k];
    if (std::fabs(a) <= kTiny) continue;
    if (ti.least > 0 && K - 1e-10 < a * ti.least) {
      // The column is 0 or at least its least value, which alone meets K.
      a = K / ti.least;
      I.reported = true;
      continue;
    }
    if (!ti.integer || !(ti.range > 0)) continue;
    if (!(std::fabs(a) > K - 1e-10 + 1e-12)) continue;
    const double c = K < I.tol / 100 ? 0.0 : (a < 0 ? -K : K);
    if (a < 0) *I.rhs -= ti.range * (a - c);
    if (ti.lo != 0) *I.rhs -= ti.lo * (a - c);
    a = c;
    I.reported = true;
  }
}

// Step 12: terms that cannot move far from their bounds give derived bounds.
void derive_bounds(improve &I) {
  const search_view &sv = I.ctx->view;
  const double T = I.L + (std::fabs(I.L) + 1) * I.tol;
  for (int k = 0; k < I.nnz; ++k) {
    double &a = I.val[k];
    const term_info &ti = I.t[k];
    const int j = I.ind[k];
    if (std::fabs(a) <= kTiny || !ti.structural) continue;
    if (ti.least > 0 && I.tol + T < -ti.least * a) {
      // The column is 0 or at least its least value, which alone takes
      // more than the room: it stays at 0.
      if (I.cg) bnb_insert_new_bound_ctr(I.cg, 1, j, I.ctx, 0.0);
      continue;
    }
    if (!ti.integer || !(std::fabs(ti.lo) < 1e6)) continue;
    double r = ti.range;
    if (r >= 1e28 && !(sv.ub[j] > 1e28)) continue;
    if (!(r > 0) || !(T < r * std::fabs(a))) continue;
    const double A = std::fabs(a);
    if (a < 0 && A <= T) {
      if (I.cg) bnb_insert_new_bound_ctr(I.cg, 1, j, I.ctx, ti.lo + std::trunc(T / A + I.tol));
    } else if (a < 0) {
      *I.rhs -= ti.lo * a, a = 0, I.reported = true;
      if (I.cg) bnb_insert_new_bound_ctr(I.cg, 1, j, I.ctx, ti.lo);
    } else if (A <= T) {
      if (I.cg) bnb_insert_new_bound_ctr(I.cg, -1, j, I.ctx, ti.lo + r - std::trunc(T / A + I.tol));
    } else {
      *I.rhs -= a * (ti.lo + r), a = 0, I.reported = true;
      if (I.cg) bnb_insert_new_bound_ctr(I.cg, -1, j, I.ctx, ti.lo + r);
    }
  }
}

// Step 13: a cut whose integer coefficients are multiples of the smallest
// one is divided by it and its right-hand side rounded up.
void final_scaling(improve &I) {
  if (I.reported || !I.all_int || !(I.g < kInf) || I.g <= 0) return;
  for (int k = 0; k < I.nnz; ++k) {
    const double a = std::fabs(I.val[k]);
    if (a <= kTiny) continue;
    const double r = a / I.g;
    if (std::fabs(r - std::round(r)) > 1e-10) return;
  }
  const double q = *I.rhs / I.g;
  if (std::fabs(q - std::round(q)) <= I.tol) return;
  for (int k = 0; k < I.nnz; ++k)
    if (std::fabs(I.val[k]) > kTiny) I.val[k] /= I.g;
  *I.rhs = q >= 0 ? std::trunc(1 - I.tol + q) : std::fmax(q, std::trunc(q - I.tol));
  I.reported = true;
}

// Slack terms of >= rows and >= pooled cuts read with the opposite sign.
std::vector<int> flip_slacks(improve &I) {
  std::vector<int> flipped;
  const search_view &sv = I.ctx->view;
  const int n = sv.lp->n, m = sv.lp->m;
  for (int k = 0; k < I.nnz; ++k) {
    const int j = I.ind[k];
    if (j < n) continue;
    char sense = 0;
    int cut = j - n - m;
    const bool ge = j < n + m ? sv.lp->rowtype[j - n] == LPD_ROW_GE
                              : (ZQgetCutsConsType(I.ctx->model, 1, &cut, &sense), sense == 'G');
    if (ge) I.val[k] = -I.val[k], flipped.push_back(k);
  }
  return flipped;
}

}  // namespace

int bnb_improve_cut(int nnz, double *val, const double *point, double *work,
                    const double *term_range, double *rhs, double tol, const int *ind, int sense,
                    const char *tag, cut_ctx *ctx, cutgenar *cg, int flip) {
  if (sense == 0) return 0;
  improve I{ctx, cg, nnz, val, ind, point, term_range, rhs, tol,
            std::fmax(1e-6, ctx->view.feas_tol), {}, 0, 0, 0, 0, 0, false, false, true, false};
  I.t.resize(nnz);
  for (int k = 0; k < nnz; ++k) I.t[k] = info_of(I, k);
  relax_tiny(I, sense);
  auto negate = [&] {
    for (int k = 0; k < nnz; ++k) val[k] = -val[k];
    *rhs = -*rhs;
  };
  if (sense > 0) negate();
  std::vector<int> flipped;
  if (flip && !term_range) flipped = flip_slacks(I);
  if (measure_sides(I)) {
    const double Z = std::fmax(I.tmax, 1e4) * 1e-8;
    if (!round_against_K(I, tag, Z) && !round_against_L(I, Z) && !reverse_cover(I, work, Z)) {
      const bool derive = I.h > tol + I.L && I.L > tol && !I.pos_unb;
      const bool reduce =
          I.K > std::fmax(tol, 1e-4) && !I.neg_unb &&
          (I.tmax > tol + I.K ||
           (std::fabs(I.K - std::trunc(I.K + 1e-5)) < ctx->view.zero_tol && I.K < I.tmax));
      if (derive) derive_bounds(I);
      else if (reduce) reduce_coefficients(I);
      final_scaling(I);
    }
  }
  // The slack signs are given back on every path.
  for (int k : flipped) val[k] = -val[k];
  if (sense > 0) negate();
  return I.reported ? 1 : 0;
}

int do_Rcover(int nnz, double *val, const double *point, const double *work,
              const double *term_range, double *rhs, double K, double Q, double, double, double,
              const int *ind, cut_ctx *ctx, cutgenar *cg) {
  improve I{ctx, cg, nnz, val, ind, point, term_range, rhs, 0, 0, {}, K, 0, 0, 0, 0,
            false, false, true, false};
  I.t.resize(nnz);
  for (int k = 0; k < nnz; ++k) I.t[k] = info_of(I, k);
  std::vector<char> dropped(nnz, 0);
  double v = 0;
  for (int k = 0; k < nnz; ++k) {
    const double a = std::fabs(val[k]), wgt = a * I.t[k].range;
    if (a > kTiny && a <= Q && distance(I, k, work) > 0.01 && v + wgt <= Q)
      dropped[k] = 1, v += wgt;
  }
  // Second pass: terms away from their bound, slacks, and in a linear model
  // columns the last relaxation prices at most 1e-6.
  const search_view &sv = ctx->view;
  const double *rc = !sv.is_nonlinear && sv.relax->redcost && sv.relax->ncols >= sv.lp->n
                         ? sv.relax->redcost : nullptr;
  for (int k = 0; k < nnz; ++k) {
    const double a = std::fabs(val[k]), wgt = a * I.t[k].range;
    if (dropped[k] || a <= kTiny || a > Q || !(v + wgt < Q)) continue;
    const bool cheap = rc && I.t[k].structural && rc[ind[k]] <= 1e-6;
    if (distance(I, k, work) > 0 || I.t[k].slack || cheap) dropped[k] = 1, v += wgt;
  }
  for (int k = 0; k < nnz; ++k) {
    const double a = std::fabs(val[k]);
    if (dropped[k] || a <= kTiny || a > Q || !I.t[k].structural || I.t[k].range != 1) continue;
    if (v + a <= Q) dropped[k] = 1, v += a;
  }
  double b = 1;
  for (int k = 0; k < nnz; ++k) {
    if (dropped[k] || std::fabs(val[k]) <= kTiny) { val[k] = 0; continue; }
    val[k] = val[k] > 0 ? 1.0 : -1.0;
    if (val[k] < 0) b -= I.t[k].range;
    if (!term_range) b += val[k] * I.t[k].lo;
  }
  *rhs = b;
  return 1;
}
