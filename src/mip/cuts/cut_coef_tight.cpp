// Coefficient tightening of pooled cuts against the current column bounds.
//
// bnb_coef_tight_cuts visits every eligible pooled cut (not untouchable, not
// a clique, branching or objective cut, sense 'L' or 'G') once: a cut that
// cannot be met inside the bounds proves the node infeasible, a cut that can
// never bind is listed as redundant (and deleted when asked), every term
// derives a bound for its column from the other terms' extreme activity
// (rounded, with the integrality tolerance, for integer columns), and the
// coefficients of integer columns are strengthened with the right-hand side
// moved so that the cut keeps every point inside the bounds. The cut's terms
// are copied out first; the pool is written only through its own calls.
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kInf28 = 1e28;        // real bounds at or beyond it are infinite
constexpr double kIntInfUp = 2147483645;   // integer upper bounds from here up are infinite
constexpr double kIntInfLo = -2147483646;  // integer lower bounds from here down are infinite
constexpr double kTinyCoef = 1e-8;     // terms at or below it are not worked on
constexpr double kHugeCoef = 1e8;      // candidates beyond it are accepted only when much smaller

struct tighten_call {
  cut_ctx *ctx;
  bnbdata *bnb;
  int tighten_bounds;
  double int_round_tol, round_tol, small_coef;
  int result;
  bool zero_made;
};

bool is_int(const bnbdata *bnb, int j) { return bnb->ip.intmap[j] >= 0; }

bool lo_finite(const bnbdata *bnb, int j) {
  return is_int(bnb, j) ? bnb->lb[j] > kIntInfLo : bnb->lb[j] > -kInf28;
}
bool up_finite(const bnbdata *bnb, int j) {
  return is_int(bnb, j) ? bnb->ub[j] < kIntInfUp : bnb->ub[j] < kInf28;
}

// Extreme-activity products of one term; nan marks an infinite product.
struct term_prod {
  double mn, mx;
};

term_prod products(const bnbdata *bnb, int j, double a) {
  const double nan = std::nan("");
  const double lo = lo_finite(bnb, j) ? a * bnb->lb[j] : nan;
  const double up = up_finite(bnb, j) ? a * bnb->ub[j] : nan;
  return a > 0 ? term_prod{lo, up} : term_prod{up, lo};
}

double val_or0(double v) { return std::isnan(v) ? 0.0 : v; }

// The cut's activity state.
struct cut_act {
  double smin, smax;  // b' minus the finite parts of the minimum and maximum activity
  bool fmin, fmax;    // the activities are finite
};

cut_act measure(const bnbdata *bnb, const std::vector<int> &ind, const std::vector<double> &val,
                double b) {
  cut_act s{b, b, true, true};
  for (size_t k = 0; k < ind.size(); ++k) {
    const int j = ind[k];
    if (bnb->lb[j] == bnb->ub[j]) {
      s.smin -= val[k] * bnb->lb[j], s.smax -= val[k] * bnb->lb[j];
      continue;
    }
    if (val[k] == 0) continue;
    const term_prod p = products(bnb, j, val[k]);
    if (std::isnan(p.mn)) s.fmin = false; else s.smin -= p.mn;
    if (std::isnan(p.mx)) s.fmax = false; else s.smax -= p.mx;
  }
  return s;
}

// A continuous column's bound from a cut (activity bounds kept current).
int continuous_bound(bnbdata *bnb, int j, bool upper, double v) {
  const double t = std::fmax(1e-5, bnb->feas_tol);
  if (upper) {
    if (!(v < bnb->ub[j] - t)) return 0;
    lpdata_update_row_lp_ubound(&bnb->lp, j, bnb->ub[j], v);
    bnb->ub[j] = v;
  } else {
    if (!(v > bnb->lb[j] + t)) return 0;
    lpdata_update_row_lp_lbound(&bnb->lp, j, bnb->lb[j], v);
    bnb->lb[j] = v;
  }
  return 0;  // only the search record's bounds moved; the model keeps its own
}

// Rounded bound candidate of an integer (or integer-valued) column: the
// integrality tolerance applies both ways, so 8.9999999999 gives 9, not 8.
double round_bound(double O, bool upper, double tol) {
  return upper ? std::floor(O + tol) : std::ceil(O - tol);
}

// Bound propagation of one term; -1 infeasible, 0 otherwise.
int propagate(tighten_call &T, int j, double a, bool le, double rmin, double rmax) {
  bnbdata *bnb = T.bnb;
  const double O = (le ? rmin : rmax) / a;
  const bool upper = (le && a > 0) || (!le && a < 0);
  const double l = bnb->lb[j], u = bnb->ub[j];
  if (upper ? !((O < 1e8 && !up_finite(bnb, j)) || O < u - (std::fabs(u) + 1) * bnb->feas_tol)
            : !((O > -1e8 && !lo_finite(bnb, j)) || O > l + (std::fabs(l) + 1) * bnb->feas_tol))
    return 0;
  const bool integral = is_int(bnb, j) || (bnb->lp.colflags[j] & COLF_IMPLINT);
  const double P = integral ? round_bound(O, upper, T.int_round_tol) : O;
  if (upper && P < l - (std::fabs(P) + 1) * T.round_tol) return -1;
  if (!upper && P > u + (std::fabs(P) + 1) * T.round_tol) return -1;
  if (upper ? !(P < u) : !(P > l)) return 0;
  if (is_int(bnb, j)) {
    const int r = cut_apply_int_bound(T.ctx, j, upper, P, nullptr);
    if (r < 0) return -1;
    if (r > 0) T.result = 1;
  } else {
    continuous_bound(bnb, j, upper, P);
  }
  return 0;
}

// Candidate coefficient of an integer term by the four rules.
struct candidate {
  bool found;
  double c, shift;
};

bool accept(const tighten_call &T, double a, double &c) {
  if (!(std::fabs(c) < kHugeCoef || std::fabs(a) > 10 * std::fabs(c))) return false;
  if (!(std::fabs(std::fabs(c) - std::fabs(a)) > 0.001 * (std::fabs(c) + 1))) return false;
  if (std::fabs(c) < T.bnb->zero_tol) return c = 0.0, true;
  return std::fabs(c) >= T.small_coef;
}

}  // namespace

namespace {

// One term's coefficient rules; the term's contributions and the cut's
// state move with every accepted change.
void tighten_coefficient(tighten_call &T, int j, double &a, bool le, cut_act &s, double &rhs,
                         double &rmin, double &rmax, bool &changed) {
  bnbdata *bnb = T.bnb;
  const double l = bnb->lb[j], u = bnb->ub[j];
  const bool lf = lo_finite(bnb, j), uf = up_finite(bnb, j);
  auto store = [&](double c, double shift) {
    a = c, changed = true;
    if (c == 0) T.zero_made = true;
    const term_prod p = products(bnb, j, c);
    s.smin = rmin - val_or0(p.mn), s.smax = rmax - val_or0(p.mx);
    if (shift != 0) {
      rhs += shift, s.smin += shift, s.smax += shift, rmin += shift, rmax += shift;
    }
  };
  for (int rule = 0; rule < 2; ++rule) {
    const bool first = rule == 0;
    if (first ? !lf : !uf) continue;
    double c = a;
    bool has = false, done = false;
    if (le && first) {
      const double d = rmax - a * l;
      if (d > a) {
        if (a >= 0) {
          if (!uf) done = true;
          else if (d > a * (u - l)) c = std::fmax(a, d / (u - l)), has = true;
        } else {
          c = std::fmin(0.0, d), has = true;
        }
      }
    } else if (le) {
      const double e = a * u - rmax;
      if (a > e) {
        if (a > 0) c = std::fmax(e, 0.0), has = true;
        else if (lf && a * (u - l) > a * u - s.smax) c = std::fmin(a, e / (u - l)), has = true;
      }
    } else if (first) {
      const double d = rmin - a * l;
      if (a > d) {
        if (a > 0) {
          c = std::fmax(d, 0.0), has = true;
        } else if (!uf) {
          done = true;
        } else if (a * (u - l) > s.smin - a * l) {
          c = std::fmin(a, d / (u - l)), has = true;
        }
      }
    } else {
      const double e = a * u - rmin;
      if (a < e) {
        if (a >= 0) {
          if (lf && a * (u - l) < e) c = std::fmax(a, e / (u - l)), has = true;
        } else {
          c = std::fmin(0.0, e), has = true;
        }
      }
    }
    if (done) return;
    if (has && accept(T, a, c)) store(c, (c - a) * (first ? l : u));
  }
}

// Works one cut; -1 infeasible, 1 redundant, 0 otherwise.
int tighten_cut(tighten_call &T, int k) {
  bnbdata *bnb = T.bnb;
  ZQmodel *model = T.ctx->model;
  int nnz = 0;
  char sense = 0;
  double rhs = 0;
  ZQgetCut(model, k, nullptr, nullptr, nullptr, &sense, &nnz, nullptr, nullptr, nullptr);
  std::vector<int> ind(nnz);
  std::vector<double> val(nnz);
  ZQgetCut(model, k, nullptr, nullptr, nullptr, &sense, &nnz, ind.data(), val.data(), &rhs);
  const bool le = sense == 'L';
  cut_act s = measure(bnb, ind, val, rhs);
  const double t = bnb->feas_tol;
  const double ref = std::fabs(le ? s.smin : s.smax);
  const bool both = s.fmin && s.fmax;
  if (le ? ((s.fmin && s.smin < -t) || (both && s.smax - (ref + 1) * t > s.smin))
         : ((s.fmax && s.smax > t) || (both && s.smax - (ref + 1) * t > s.smin)))
    return -1;
  if (le ? ((s.fmax && s.smax > t) || (both && std::fabs(s.smin - s.smax) < bnb->zero_tol))
         : ((s.fmin && s.smin < -t) || (both && std::fabs(s.smin - s.smax) < bnb->zero_tol)))
    return 1;
  if (le ? !s.fmin : !s.fmax) return 0;
  const bool fin_min = s.fmin, fin_max = s.fmax;
  const double rhs0 = rhs;
  bool changed = false;
  for (int p = 0; p < nnz; ++p) {
    const int j = ind[p];
    double &a = val[p];
    if (bnb->lb[j] == bnb->ub[j] || std::fabs(a) <= kTinyCoef) continue;
    term_prod pr = products(bnb, j, a);
    double rmin = s.smin + val_or0(pr.mn), rmax = s.smax + val_or0(pr.mx);
    if (T.tighten_bounds) {
      if (propagate(T, j, a, le, rmin, rmax) < 0) return -1;
      pr = products(bnb, j, a);
      s.smin = rmin - val_or0(pr.mn), s.smax = rmax - val_or0(pr.mx);
    }
    if (!is_int(bnb, j) || bnb->lb[j] == bnb->ub[j] || !(le ? fin_max : fin_min)) continue;
    tighten_coefficient(T, j, a, le, s, rhs, rmin, rmax, changed);
  }
  if (changed) {
    int *cols = nullptr, n2 = 0;
    double *vals = nullptr;
    ZQgetCutPrt(model, k, nullptr, nullptr, nullptr, &n2, &cols, &vals, nullptr);
    for (int p = 0; p < n2 && p < nnz; ++p) vals[p] = val[p];
    cp_modified_cut(model, k);
    if (rhs != rhs0) ZQmodifyCutsRHS(model, 1, &k, &rhs);
    T.result = 1;
  }
  return 0;
}

bool eligible(ZQmodel *model, int k) {
  char flags = 0, cls = 0, sense = 0;
  ZQgetCut(model, k, nullptr, &flags, &cls, &sense, nullptr, nullptr, nullptr, nullptr);
  const unsigned char f = static_cast<unsigned char>(flags);
  if (f & (CP_FLAG_BRANCH | CP_FLAG_NOTOUCH | CP_FLAG_CLIQUE)) return false;
  return cls != 10 && (sense == 'L' || sense == 'G');
}

}  // namespace

int bnb_coef_tight_cuts(cut_ctx *ctx, int delete_slack, int tighten_bounds, int *out_flag,
                        int *deleted_count) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  *out_flag = 0;
  const int ncuts = cp_num_cuts(model);
  if (ncuts == 0) return 0;
  tighten_call T{ctx, bnb, tighten_bounds, std::fmax(1e-5, bnb->inttol),
                 std::fmax(1e-8, bnb->feas_tol), 1000 * bnb->zero_tol, 0, false};
  std::vector<int> redundant;
  for (int k = 0; k < ncuts; ++k) {
    if (!eligible(model, k)) continue;
    const int r = tighten_cut(T, k);
    if (r < 0) return -1;
    if (r > 0) redundant.push_back(k);
  }
  // The redundant cuts that the point leaves slack go, and the relaxation is
  // solved again without them.
  if (!redundant.empty() && delete_slack)
    submip::delete_slack_rcuts_in_list(ctx, redundant, bnb->feas_tol, bnb->relax.x, nullptr,
                                       deleted_count);
  if (T.zero_made) {
    std::vector<int> cbas(bnb->lp.n + 1);
    if (ZQgetBasis(model, cbas.data(), nullptr) == 0)
      cp_reduce_nnz_last_ncuts(model, cp_num_cuts(model), bnb->lb, bnb->ub, cbas.data(),
                               ctx->bnb->obj_cut_ref - 1);
  }
  return T.result;
}
