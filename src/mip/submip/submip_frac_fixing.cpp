// Fractional fixing for the guess-and-fix dives: the basic integer columns
// of the last relaxation that are nearly integral are rounded to their
// nearest integer, least fractional first; each rounding is tested against
// its rows and followed through the implied bounds, and given back when it
// proves infeasible. When the relaxation has no fractional basic column
// worth a look, the basic columns are rounded onto the saved bounds they
// lie next to in one sweep. A second round with a wider threshold follows
// when the first fixed too little. Fixings that cut off the incumbent are
// given back when they are few. After the walk the integer bounds are
// tightened over the rows; when that proves the fixings infeasible the
// rule either ends (and the dive solves no sub-MIP) or starts over from
// the saved bounds with a lower limit. The fixings are made in the search
// record's integer bounds (with the row activity updates); the dive
// carries them to the working model for its sub-MIP.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/bnb/search_codes.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kHalf = 0.5;           // a value rounds onto a bound within this
constexpr double kPrecheckCap = 0.75;   // the fractional sum of the precheck stops above it
constexpr double kPrecheckHalf = 0.5;   // ... or above this when few columns are fractional
constexpr double kUntouchedCost = 10;   // times feas_tol: without a basis, a column of no cost
constexpr double kRefMove = 1e-4;       // a first reference point that moved from x
constexpr double kWideDev = 0.1;        // cap of the widened threshold's base
constexpr double kWideFloor = 0.2;  // widened threshold when the largest cost is below the floor
constexpr double kWideGrowth = 1.1;     // growth of the smallest passed-over distance
constexpr int kWideMode = 4;            // share mode of a widened second round
constexpr int kManyFixed = 50;          // a share stop needs more fixings than this
constexpr int kSmallModel = 50;         // integer columns of a small model
constexpr int kFewFixed = 5, kSomeFixed = 10;
constexpr int kManyToTighten = 100;     // from this many fixings an infeasible round 0 starts over
constexpr int kManyForSecond = 101;     // this many fixings always ask for the second round

bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }
int col_nnz(const bnbdata *bnb, int j) {
  const lmat *C = bnb->lp.acol;
  return C ? C->starts[j + 1] - C->starts[j] : 0;
}
double frac_dist(double v) {
  const double f = std::fabs(v - std::trunc(v));
  return std::min(f, 1 - f);
}
// Column classes left alone unless the caller asks for them.
bool held_class(const bnbdata *bnb, int j) {
  if (!bnb->lp.colclass) return false;
  const int c = bnb->lp.colclass[j];
  return c == 5 || c == 7 || c == 12;
}

// The rounding target of v within position p's bounds and its distance.
struct rounding {
  int target;
  double dev;
};
rounding round_of(const bnbdata *bnb, int p, double v) {
  double t = std::trunc(v);
  if (v - kHalf > t) t += 1;
  if (t > v + kHalf) t -= 1;
  t = std::min(std::max(t, static_cast<double>(bnb->ip.ilb[p])),
               static_cast<double>(bnb->ip.iub[p]));
  double dev = std::fabs(v - t);
  // a column of the nonlinear part counts as half as far from its target
  const int j = bnb->ip.intlist[p];
  if (bnb->lp.colflags && (bnb->lp.colflags[j] & COLF_NONLINEAR)) dev /= 2;
  return {static_cast<int>(t), dev};
}
bool implied_continuous(const bnbdata *bnb, int j) {
  return bnb->lp.colflags && (bnb->lp.colflags[j] & COLF_IMPLINT) != 0;
}

// Set-packing rows (either orientation) by column, for the forcing step.
std::vector<int> gub_counts(const bnbdata *bnb) {
  std::vector<int> n(static_cast<size_t>(bnb->lp.n), 0);
  const lmat *A = bnb->lp.arow;
  if (!A || !bnb->lp.rowclass) return n;
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    const int c = bnb->lp.rowclass[r];
    if (c != RCLS_SETPACK && c != RCLS_SETPACK_R) continue;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) ++n[static_cast<size_t>(A->indices[k])];
  }
  return n;
}

constexpr double kForcedAbove = 0.4;  // an all-integer row forces a column to 1 up to 1.4

// With the dive's fixing limit at -1, a column too fractional to round may
// still be forced: onto 1 when one row holds every integer column and the
// value rounds to 1, or, for a binary whose only entry lies in a one-sided
// switching row while it is a set-packing member, onto the bound the row
// pushes it to. The target, or -1 when the column is not forced.
int forced_target(const bnbdata *bnb, const frac_args &a, int p, const rounding &R,
                  const std::vector<int> &ngub) {
  const int j = bnb->ip.intlist[p];
  const double v = a.x[j];
  if (bnb->n_knap_rows == 1 && R.target == 1 && v - R.target <= kForcedAbove) return 1;
  if (a.saved_lb[p] != 0 || a.saved_ub[p] != 1 || ngub.empty() || ngub[static_cast<size_t>(j)] == 0)
    return -1;
  const lmat *C = bnb->lp.acol;
  if (!C || !bnb->lp.rowclass || C->starts[j + 1] - C->starts[j] != 1) return -1;
  const int k = C->starts[j], r = C->indices[k];
  const int type = bnb->lp.rowtype[r], cls = bnb->lp.rowclass[r];
  if (type != LPD_ROW_LE && type != LPD_ROW_GE) return -1;
  if (cls != RCLS_MIX1BIN && cls != RCLS_VUB_EXACT && cls != RCLS_TIGHT1BIN && cls != 21 &&
      cls != RCLS_VUB_LOOSE)
    return -1;
  return type * C->values[k] < 0 ? bnb->ip.iub[p] : bnb->ip.ilb[p];
}
bool small_dev(double dev, double thr) {
  return (dev < kHalf && dev <= thr) || (dev > kHalf && 1 - dev <= thr);
}

// The saved bound v rounds onto within a half, or none.
bool near_saved(double v, int slb, int sub, int *bound) {
  if (std::floor(v) == slb && v - slb < kHalf) return *bound = slb, true;
  if (std::floor(v) + 1 == sub && sub - v < kHalf) return *bound = sub, true;
  return false;
}

// The saved bound the plain rounding takes: the lower one as above, else
// the upper one when v lies less than a half below it (at it included).
bool next_to_saved(double v, int slb, int sub, int *bound) {
  if (std::floor(v) == slb && v - slb < kHalf) return *bound = slb, true;
  if (sub - v >= 0 && sub - v < kHalf) return *bound = sub, true;
  return false;
}

// Precheck: the fractional sum of the least fractional first-group columns
// that lie next to a saved bound.
double precheck(const bnbdata *bnb, const frac_args &a, const std::vector<int> &order, int nfirst,
                int nfrac) {
  double s = 0;
  int c0 = 0, c1 = 0, bound = 0;
  for (int k = nfirst - 1; k >= 0; --k) {
    const int p = order[static_cast<size_t>(k)], j = bnb->ip.intlist[p];
    const double v = a.x[j], dist = frac_dist(v);
    if (!near_saved(v, a.saved_lb[p], a.saved_ub[p], &bound)) continue;
    if (dist <= a.threshold) {
      ++c0;
      continue;
    }
    ++c1;
    if (s + dist > kPrecheckCap || (s + dist > kPrecheckHalf && nfrac <= 2 * c1) ||
        2 * (c0 + c1) >= nfirst)
      break;
    s += dist;
  }
  return s;
}

// Plain path: columns next to a saved bound are rounded onto it, the first
// group then (while few are fixed) the rest of the order.
int plain_path(bnbdata *bnb, const frac_args &a, const std::vector<int> &order, int nfirst,
               int nf) {
  auto round_onto = [&](int p) {
    int bound = 0;
    if (is_fixed(bnb, p) ||
        !next_to_saved(a.x[bnb->ip.intlist[p]], a.saved_lb[p], a.saved_ub[p], &bound))
      return;
    if (bound < bnb->ip.ilb[p] || bound > bnb->ip.iub[p]) return;
    fix_int_at(bnb, p, bound);
    ++nf;
  };
  for (int k = nfirst - 1; k >= 0; --k) round_onto(order[static_cast<size_t>(k)]);
  const int nint = bnb->ip.nint;
  if (4 * nf < nint && nf <= a.limit)
    for (size_t k = static_cast<size_t>(nfirst); k < order.size(); ++k) {
      if (nint < 3 * nf + 3 || nf + 1 >= a.limit) break;
      round_onto(order[k]);
    }
  return nf;
}

// Gives position p its saved bounds back with what its fixing at v forced.
void give_back(bnbdata *bnb, const frac_args &a, int p, int v) {
  give_back_saved(bnb, p, v, a.saved_lb, a.saved_ub);
}

// Rounds position p to t with its row tests and propagation: the columns
// fixed (1 + implied), 0 when given back, -1 when the rows stay infeasible.
int try_rounding(bnbdata *bnb, const frac_args &a, int p, int t, std::vector<int> &queue) {
  const int j = bnb->ip.intlist[p];
  const int ub = bnb->ip.iub[p];
  if (t == ub || (t > bnb->ip.ilb[p] && t < ub && a.interior)) fix_int_at(bnb, p, t);
  else if (t == bnb->ip.ilb[p]) set_int_bounds(bnb, p, t, t);
  else return 0;
  if (bnb_test_infeas_j(bnb, j) != 0) {
    give_back(bnb, a, p, t);
    return 0;
  }
  const int n = imply_bound_tight(bnb, j, a.saved_lb, a.saved_ub, queue.data());
  if (n >= 0 && bnb_test_infeas_j(bnb, j) == 0) return 1 + n;
  give_back(bnb, a, p, t);
  return bnb_test_infeas_j(bnb, j) != 0 ? -1 : 0;
}

// The state of one round of the main walk.
struct walk_state {
  int nf = 0;
  double mindev = 1;  // smallest distance of a basic column passed over
  int count1 = 0;     // columns met with a single nonzero
  bool stopped = false;
};

bool considered(const bnbdata *bnb, const frac_args &a, int j) {
  if (implied_continuous(bnb, j)) return false;
  const bool basis = a.use_marks && a.marks;
  if (basis && a.marks[j] >= 0) return true;
  if (a.ref1 && std::fabs(a.ref1[j] - a.x[j]) > kRefMove) return true;
  return !basis && std::fabs(a.d[j]) < kUntouchedCost * bnb->feas_tol;
}

// Whether the walk stops after a considered column.
bool walk_stops(const bnbdata *bnb, const frac_args &a, const walk_state &W, int r, int u) {
  const int nint = bnb->ip.nint, nf = W.nf;
  const bool nl = bnb->lp.nnlrow != 0;
  if (nf >= a.limit) return true;
  const bool many = nf > kManyFixed || (nint < kSmallModel && nf > kFewFixed) ||
                    (nf > kSomeFixed && nint >= kSmallModel && nint < (a.P + 3) * nf && a.P != 0);
  if (many && nint < 10 * nf && !a.no_share_stop && !nl) return true;
  const bool go = (W.count1 < nf || 4 * nf <= nint || r == 0) &&
                  (nint - nf > 9 || 2 * nf <= nint) && (std::max(2, u) * nf <= nint || !nl);
  return !go;
}

void main_walk(bnbdata *bnb, const frac_args &a, const std::vector<int> &order, int nfirst, int r,
               int u, int nfrac, double thr, int class_flag, walk_state *W) {
  std::vector<int> queue = implied_queue(bnb);
  const std::vector<int> ngub = a.fix_limit == -1 ? gub_counts(bnb) : std::vector<int>();
  const int nint = bnb->ip.nint;
  for (int k = nfirst - 1; k >= 0; --k) {
    const int p = order[static_cast<size_t>(k)], j = bnb->ip.intlist[p];
    if (is_fixed(bnb, p) || linked_to_column(bnb, j)) continue;
    if (col_nnz(bnb, j) == 1) ++W->count1;
    rounding R = round_of(bnb, p, a.x[j]);
    bool forced = false;
    if (a.fix_limit == -1 && !small_dev(R.dev, thr) && !implied_continuous(bnb, j)) {
      const int t = forced_target(bnb, a, p, R, ngub);
      if (t >= 0) R = {t, 0}, forced = true;
    }
    const bool basic = a.use_marks && a.marks && a.marks[j] >= 0;
    if (!considered(bnb, a, j)) {
      // A basic column left out (implied continuous) is still passed over.
      if (basic) W->mindev = std::min(W->mindev, R.dev);
      continue;
    }
    const bool dev_ok =
        small_dev(R.dev, thr) || (u < 0 && 3 * nfrac < 2 * nint && 2 * W->nf < nint && nint > 15);
    const bool tried = (!held_class(bnb, j) || class_flag || forced) && dev_ok &&
                       bnb->ip.ilb[p] == a.saved_lb[p] && bnb->ip.iub[p] == a.saved_ub[p] &&
                       (r > 0 || col_nnz(bnb, j) > 1);
    if (!tried) {
      if (basic) W->mindev = std::min(W->mindev, R.dev);
    } else {
      const int n = try_rounding(bnb, a, p, R.target, queue);
      if (n < 0) return;
      W->nf += n;
    }
    // The stop tests follow every column considered, rounded or not.
    if (walk_stops(bnb, a, *W, r, u)) {
      W->stopped = true;
      return;
    }
  }
}

// Whether the point's value of integer position p lies within its saved
// bounds (within tol) but outside its current ones.
bool cut_off_by_fixing(const bnbdata *bnb, const double *point, const int *saved_lb,
                       const int *saved_ub, double tol, int p) {
  const double v = point[bnb->ip.intlist[p]];
  const bool in_saved = v >= saved_lb[p] - tol && v <= saved_ub[p] + tol;
  const bool out_now = v < bnb->ip.ilb[p] - tol || v > bnb->ip.iub[p] + tol;
  return in_saved && out_now;
}

}  // namespace

int mip_diff_fix(const bnbdata *bnb, const double *point, const int *saved_lb, const int *saved_ub,
                 double tol) {
  if (!point) return 0;
  int n = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (saved_lb[p] == saved_ub[p]) continue;
    if (cut_off_by_fixing(bnb, point, saved_lb, saved_ub, tol, p)) ++n;
  }
  return n;
}

int mip_diff_unfix(bnbdata *bnb, const double *point, const int *saved_lb, const int *saved_ub,
                   double tol) {
  if (!point) return 0;
  int n = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (saved_lb[p] == saved_ub[p]) continue;
    if (!cut_off_by_fixing(bnb, point, saved_lb, saved_ub, tol, p)) continue;
    set_int_bounds(bnb, p, saved_lb[p], saved_ub[p]);
    ++n;
  }
  return n;
}

namespace {

enum class tighten_outcome { tightened, infeasible, start_over };

// The integer bounds tightened over the rows and the objective reference
// after the walk (the record's integer bounds with their row activities;
// continuous bounds and the working model are left alone, the dive gives
// the bounds back). When
// that proves the fixings infeasible: few fixings (or a small limit) in a
// later round or below kManyToTighten end the rule; otherwise it starts
// over from the saved bounds with a lower limit.
tighten_outcome tighten_fixings(bnbdata *bnb, const frac_args &a, int r, int *nf, int *limit) {
  const int nint = bnb->ip.nint;
  int fixed = 0;
  // The objective, in the model's sense, stays within the reference.
  const double s = bnb_sense(bnb);
  const int with_obj = a.obj_ref < BNB_INF ? 1 : 0;
  const int t = lpdata_ip_tighing(&bnb->lp, bnb->model, nint, with_obj, bnb->ip.intlist,
                                  bnb->inttol, -BNB_INF * s, with_obj ? s * a.obj_ref : BNB_INF * s,
                                  bnb->ip.intmap, bnb->ip.ilb, bnb->ip.iub, bnb->rhs, bnb->lb,
                                  bnb->ub, nullptr, nullptr, nullptr, &fixed, 0, 0);
  if (t >= 0) {
    *nf += fixed;
    return tighten_outcome::tightened;
  }
  if ((*nf <= nint / 4 || *limit <= nint / 4) && (r > 0 || *nf < kManyToTighten))
    return tighten_outcome::infeasible;
  *limit = 4 * *nf < nint ? *nf / 2 : std::max(nint / 4, *nf / 4);
  restore_bounds(bnb, a.saved_lb, a.saved_ub);
  *nf = 0;
  return tighten_outcome::start_over;
}

constexpr int kManyToResolve = 100;  // fixings that always ask for the re-solve
constexpr int kColdFixings = 10;     // above this many fixings a large model solves cold
constexpr int kColdModel = 10000;
constexpr int kColdTopOpt = 3;
constexpr int kResolvePrelevel = 510;
constexpr int kResolveKind = 4;
constexpr int kFewKept = 9;  // an infeasible re-solve gives fixings back above this many kept
constexpr int kIntLo = -2147483646;  // integer bounds at or beyond these are infinite
constexpr int kIntHi = 2147483645;
constexpr double kInf = 1e30;

// Whether integer position p's bounds cut the point off from its saved
// ones: a raised lower bound above v + tol or a lowered upper bound below
// v - tol.
bool cuts_off_point(const bnbdata *bnb, const frac_args &a, const double *x, int p, double tol) {
  const double v = x[bnb->ip.intlist[p]];
  return (bnb->ip.ilb[p] > a.saved_lb[p] && bnb->ip.ilb[p] > v + tol) ||
         (bnb->ip.iub[p] < a.saved_ub[p] && bnb->ip.iub[p] < v - tol);
}

enum class resolve_outcome { solved, ended };

// The relaxation solved with the fixings in the working model's integer
// bounds, which are put back as they were afterwards. Solved: the point,
// reduced costs and basis are the new relaxation's. Infeasible or cut off:
// when more than a few fixings keep the old point, those that cut it off
// go back (x still holds the old point). Every outcome but a solve ends
// the rule.
resolve_outcome resolve_fixings(bnbdata *bnb, const frac_args &a, int *nf, frac_result *out) {
  const int nint = bnb->ip.nint;
  std::vector<double> mlb(static_cast<size_t>(nint)), mub(static_cast<size_t>(nint));
  std::vector<char> moved(static_cast<size_t>(nint), 0);
  for (int p = 0; p < nint; ++p) {
    const int j = bnb->ip.intlist[p];
    mlb[static_cast<size_t>(p)] = bnb->model->lb[j];
    mub[static_cast<size_t>(p)] = bnb->model->ub[j];
    moved[static_cast<size_t>(p)] =
        bnb->ip.ilb[p] != a.saved_lb[p] || bnb->ip.iub[p] != a.saved_ub[p];
  }
  bound_edits E;
  auto model_back = [&] {
    const ZQmodel *m = bnb->model;
    for (int p = 0; p < nint; ++p) {
      if (!moved[static_cast<size_t>(p)]) continue;
      const int j = bnb->ip.intlist[p];
      const double lo = mlb[static_cast<size_t>(p)], up = mub[static_cast<size_t>(p)];
      if (m->lb[j] != lo) E.lower(m, j, lo);
      if (m->ub[j] != up) E.upper(m, j, up);
    }
    E.send(bnb);
  };
  // The fixings to the model, integer infinities as 1e30.
  for (int p = 0; p < nint; ++p) {
    const int j = bnb->ip.intlist[p], lo = bnb->ip.ilb[p], up = bnb->ip.iub[p];
    if (lo != a.saved_lb[p]) E.lower(bnb->model, j, lo <= kIntLo ? -kInf : lo);
    if (up != a.saved_ub[p]) E.upper(bnb->model, j, up >= kIntHi ? kInf : up);
  }
  E.send(bnb);
  if (*nf > kColdFixings && (nint > kColdModel || bnb->topopt == kColdTopOpt))
    bnb->start_state = START_NONE;
  int st = 0;
  bnb->lp_prelevel = kResolvePrelevel;
  bnb_optimizeLP(bnb, &st, kResolveKind, bnb_get_globalbound_opt(bnb), 1);
  bnb->lp_prelevel = 0;
  // The solve's work areas go: the dive's own solves start from its basis.
  ZQfreeSolverMemory(bnb->model);
  out->resolved = 1;
  model_back();
  if (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) {
    if (a.cstat && a.rstat && name_getbasis(bnb, a.cstat, a.rstat) != 0) {
      out->end = 1;
      return resolve_outcome::ended;
    }
    if (solution_load(&bnb->relax, bnb, 1, nullptr) != 0) {
      out->end = 1;
      return resolve_outcome::ended;
    }
    return resolve_outcome::solved;
  }
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) {
    out->status = st;
    out->end = 1;
    return resolve_outcome::ended;
  }
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) {
    int kept = 0;
    for (int p = 0; p < nint; ++p)
      if (moved[static_cast<size_t>(p)] && !cuts_off_point(bnb, a, a.x, p, a.release_tol)) ++kept;
    if (kept > kFewKept) {
      const std::vector<int> ngub = a.gub_release ? gub_counts(bnb) : std::vector<int>();
      for (int p = 0; p < nint; ++p) {
        if (!moved[static_cast<size_t>(p)] || !cuts_off_point(bnb, a, a.x, p, a.release_tol))
          continue;
        // the side released: 0 when the raised lower bound cut the point off
        const double v = a.x[bnb->ip.intlist[p]];
        const int side =
            bnb->ip.ilb[p] > a.saved_lb[p] && bnb->ip.ilb[p] > v + a.release_tol ? 0 : 1;
        set_int_bounds(bnb, p, a.saved_lb[p], a.saved_ub[p]);
        --*nf;
        const int j = bnb->ip.intlist[p];
        if (!ngub.empty() && ngub[static_cast<size_t>(j)] != 0)
          undo_gubs(bnb, a.saved_lb, a.saved_ub, j, side, nf);
      }
    }
    out->relax_infeasible = out->infeasible = 1;
  }
  if (st != RLX_UNRELIABLE) out->end = 1;
  return resolve_outcome::ended;
}

}  // namespace

int fixe_fracs(bnbdata *bnb, const frac_args &a, frac_result *out) {
  *out = frac_result{};
  const int nint = bnb->ip.nint;
  double thr = a.threshold;
  int u = a.u, class_flag = a.class_flag, nfrac = a.nfrac, limit = a.limit;
  // Rounds 0 and 1; a start-over after infeasible fixings opens a round
  // more each time (the limit shrinks every time, so it ends).
  for (int r = 0, last = 1; r <= last; ++r) {
    frac_args ar = a;  // with the limit of this round
    ar.limit = limit;
    int nf = count_nfixe(bnb, nullptr, nullptr);
    std::vector<int> order;
    int nfirst = 0, ntotal = 0;
    sort_reduced_cost(bnb, a.d, a.x, &order, a.use_marks, a.marks, &nfirst, &ntotal);
    if (r == 0 && nf == 0) {
      nfrac = 0;
      for (int k = 0; k < nfirst; ++k)
        if (frac_dist(a.x[bnb->ip.intlist[order[static_cast<size_t>(k)]]]) > thr) ++nfrac;
      if (precheck(bnb, ar, order, nfirst, nfrac) == 0) {
        out->nfixed = plain_path(bnb, ar, order, nfirst, nf);
        return 1;
      }
    }
    walk_state W;
    W.nf = nf;
    main_walk(bnb, ar, order, nfirst, r, u, nfrac, thr, class_flag, &W);
    if (W.stopped) out->stopped = 1;
    nf = W.nf;
    out->nfixed = nf;
    if (nf >= limit) return 0;
    const double tol = std::max(bnb->feas_tol, 1e-6);
    const int k = mip_diff_fix(bnb, a.ref2, a.saved_lb, a.saved_ub, tol);
    if (k > 0 && 10 * k < nf && (a.release_floor == 0 || a.release_floor < k))
      nf -= mip_diff_unfix(bnb, a.ref2, a.saved_lb, a.saved_ub, tol);
    out->nfixed = nf;
    if (nf > 0 || r == 0) {
      const tighten_outcome t = tighten_fixings(bnb, a, r, &nf, &limit);
      if (t == tighten_outcome::infeasible) {
        ++out->infeasible_rounds;
        out->infeasible = out->end = 1;
        out->nfixed = nf;
        return 0;
      }
      if (t == tighten_outcome::start_over) {
        ++last;
        continue;
      }
      out->nfixed = nf;
    }
    if (3 * nf >= 2 * nint || r >= 1) return 0;
    // The relaxation solved again with the fixings, in round 0, so that
    // the second round and the rules after this one read its point.
    const bool resolve =
        a.resolve && (nf > std::min(nint / 10, kManyToResolve) || bnb->lp.m < 100 * bnb->lp.n);
    if (resolve && nf > 0 && resolve_fixings(bnb, a, &nf, out) == resolve_outcome::ended) {
      out->nfixed = nf;
      return 0;
    }
    // A second round with a wider threshold when this one fixed little;
    // many fixings ask for one too, at the same threshold.
    bool widen = true;
    if (nf == 0) {
      class_flag = 1;
      if (10 * nfirst <= nint && 3 * nfrac <= 2 * nint) widen = false;
    } else if (10 * nfirst <= nint || nf > 9) {
      widen = false;
    }
    if (!widen) {
      if (nf < kManyForSecond) return 0;
    } else if ((nfirst == nint && W.count1 < nfirst) || (3 * nfrac > 2 * nint && nf == 0)) {
      thr = std::max(kWideGrowth * W.mindev, 2 * std::min(W.mindev, kWideDev));
      u = std::max(u, kWideMode);
    } else if (W.count1 < nfirst) {
      thr = 2 * std::min(W.mindev, kWideDev);
      if (a.dmax < a.gap_floor) thr = kWideFloor;
    }
  }
  return 0;
}

}  // namespace submip
