// Fixing by reduced cost for the guess-and-fix dives: integer columns that
// the last relaxation left at a bound are fixed in the order of their
// reduced costs (a positive cost, in minimisation sense, pushes a column
// down), each fixing followed through its rows and the conflict graph, and
// some are given back when the fixings proved too many. The main rule
// works with a threshold on the reduced cost that falls round by round;
// two one-sweep variants fix every candidate up to a target. Columns that
// are safe to move one way (their column class says so) are fixed at the
// bound or the truncated value the relaxation points to. The fixings are
// made in the search record's integer bounds only, with the row activity
// updates; no relaxation is solved here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_tighten.h"
#include "model/model.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kZeroCost = 1e-6;     // a reduced cost below it counts as zero for grouping
constexpr double kSweepCost = 1e-9;    // least reduced cost the sweep fixes by
constexpr double kMinTol = 1e-4;       // least tolerance of the reference and bound tests
constexpr double kInfinite = 1e28;     // a model bound beyond it is infinite
constexpr double kBasicMargin = 10;    // times feas_tol inside both bounds: basic
constexpr double kRatioFirst = 0.9995; // first round against a target objective
constexpr double kRatio = 0.99;        // later rounds
constexpr double kTinyThreshold = 1e-6;  // relative threshold below which a target scan stops
constexpr double kBigStop = 1000;      // times feas_tol: a sorted sweep stopped on a real cost

// Column classes of columns that can only move one way in an improving
// direction: down-safe (3, 17, 21) and up-safe (4, 18, 22).
bool down_safe(const bnbdata *bnb, int j) {
  if (!bnb->lp.colclass) return false;
  const int c = bnb->lp.colclass[j];
  return c == 3 || c == 17 || c == 21;
}
bool up_safe(const bnbdata *bnb, int j) {
  if (!bnb->lp.colclass) return false;
  const int c = bnb->lp.colclass[j];
  return c == 4 || c == 18 || c == 22;
}
bool is_fixed(const bnbdata *bnb, int p) { return bnb->ip.ilb[p] == bnb->ip.iub[p]; }
bool finite_lb(int v) { return v > BNB_IINF_LO; }
bool finite_ub(int v) { return v < BNB_IINF_UP; }
double signed_cost(const bnbdata *bnb, const double *d, int j) { return d[j] * bnb->lp.objsense; }
double trunc_of(double v) { return std::trunc(v); }

// Fixes position p into [lo, hi] and follows it: -1 when the propagation
// proved the fixings infeasible, else 1 plus the columns it implied
// (*implied grows by those).
int fix_follow(bnbdata *bnb, int p, int lo, int hi, const int *saved_lb, const int *saved_ub,
               std::vector<int> &queue, int *implied) {
  set_int_bounds(bnb, p, lo, hi);
  const int n = imply_bound_tight(bnb, bnb->ip.intlist[p], saved_lb, saved_ub, queue.data());
  if (n < 0) return -1;
  *implied += n;
  return 1 + n;
}
int fix_down(bnbdata *bnb, int p, const int *slb, const int *sub, std::vector<int> &q,
             int *implied) {
  return fix_follow(bnb, p, bnb->ip.ilb[p], bnb->ip.ilb[p], slb, sub, q, implied);
}
int fix_up(bnbdata *bnb, int p, const int *slb, const int *sub, std::vector<int> &q, int *implied) {
  return fix_follow(bnb, p, bnb->ip.iub[p], bnb->ip.iub[p], slb, sub, q, implied);
}

// x_j lies within tol of a given reference point.
bool agrees(const double *ref, const double *x, int j, double tol) {
  return !ref || std::fabs(ref[j] - x[j]) <= tol;
}
// x_j lies within tol of one of position p's finite bounds.
bool near_a_bound(const bnbdata *bnb, int p, double xj, double tol) {
  const int lb = bnb->ip.ilb[p], ub = bnb->ip.iub[p];
  return (finite_lb(lb) && std::fabs(xj - lb) <= tol) ||
         (finite_ub(ub) && std::fabs(xj - ub) <= tol);
}

// The order of sort_reduced_cost over the positions pick accepts.
template <class Pick>
void order_by_cost(const bnbdata *bnb, const double *d, const double *x, bool use_marks,
                   const int *marks, Pick pick, std::vector<int> *order, int *nfirst) {
  std::vector<weight_item> items;
  int front = 0;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (!pick(p)) continue;
    const int j = bnb->ip.intlist[p];
    weight_item it{p, static_cast<float>(std::fabs(d[j]))};
    const bool first = use_marks ? marks[j] >= 0 : std::fabs(d[j]) < kZeroCost;
    if (first) {
      if (x) {
        const double f = std::fabs(x[j] - trunc_of(x[j]));
        it.weight = static_cast<float>(std::min(f, 1 - f));
      }
      items.push_back(it);
      std::swap(items[static_cast<size_t>(front)], items.back());
      ++front;
    } else {
      items.push_back(it);
    }
  }
  const size_t rest = items.size() - static_cast<size_t>(front);
  if (rest >= 2) std::qsort(items.data() + front, rest, sizeof(weight_item), compare_dsort);
  if (front >= 2 && x) {
    // By distance to an integer, most fractional first; the walks take the
    // group from its end, so equal distances are met in index order.
    auto key = [](const weight_item &it) { return std::isnan(it.weight) ? -1.0f : it.weight; };
    std::sort(items.begin(), items.begin() + front, [&](const weight_item &a, const weight_item &b) {
      return key(a) != key(b) ? key(a) > key(b) : a.index > b.index;
    });
  } else if (front >= 2) {
    std::qsort(items.data(), static_cast<size_t>(front), sizeof(weight_item), compare_dsort);
  }
  order->clear();
  for (const weight_item &it : items) order->push_back(it.index);
  *nfirst = front;
}

// The inputs scan_nb_fixe keeps for its whole run.
struct scan_state {
  bnbdata *bnb;
  const scan_nb_args &a;
  std::vector<int> order;
  std::vector<int> queue;
  int nfirst = 0;
  int n, t, m, limit;
  double tol, am, rel;
  int nf = 0;
  int *implied;
  bool infeasible = false;  // the bound tightening after a scan proved the fixings infeasible
};

// What the threshold pass decides for one column.
enum class decision { none, down, up, value };
struct choice {
  decision what = decision::none;
  int value = 0;
};

// Reduced-cost test of a general column against threshold w.
bool passes(double adj, double w, double ratio, double Z) {
  return adj > w && (w == 0 || ratio * adj > std::max(1.0, w) * Z + w);
}

choice decide(const scan_state &S, int p, double dj, double w, double ratio) {
  const bnbdata *bnb = S.bnb;
  const scan_nb_args &a = S.a;
  const int j = bnb->ip.intlist[p];
  const double xj = a.x[j], tx = trunc_of(xj);
  const int lb = bnb->ip.ilb[p], ub = bnb->ip.iub[p];
  const bool ds = down_safe(bnb, j), us = !ds && up_safe(bnb, j);
  const decision by_sign = dj > 0 ? decision::down : decision::up;
  choice c;
  if (!ds && !us) {
    if (passes(std::fabs(dj), w, ratio, a.Z)) c.what = by_sign;
  } else if (!a.target_flag) {
    if (ds) {
      if (finite_lb(lb) && tx == lb) c.what = decision::down;
      else
        c.what = decision::value, c.value = static_cast<int>(std::max(tx, static_cast<double>(lb)));
    } else if (finite_ub(ub) && (tx == ub || trunc_of(xj + 0.5) == ub)) {
      c.what = decision::up;
    }
  } else {
    const bool at_safe = ds ? tx == lb : tx == ub;
    const bool ok = at_safe ? passes(std::fabs(dj), w, ratio, a.Z)
                            : std::fabs(dj) > a.gap &&
                                  ratio * std::fabs(dj) > std::max(1.0, a.gap) * a.Z + a.gap;
    if (ok) c.what = by_sign;
  }
  // Late in the walk, with many one-sided columns, they are not fixed down,
  // and up or at a value only with a single row over all integer columns.
  if ((ds || us) && c.what != decision::none && 10 * S.nf > S.t && 2 * a.c < S.t && S.t < 4 * a.c &&
      (c.what == decision::down || bnb->n_knap_rows != 1))
    c.what = decision::none;
  if (c.what == decision::value) c.value = std::min(c.value, ub);
  return c;
}

// Makes the decided fixing: -1 infeasible, 0 not made, else the count.
int apply(scan_state &S, int p, const choice &c) {
  bnbdata *bnb = S.bnb;
  const scan_nb_args &a = S.a;
  const int j = bnb->ip.intlist[p];
  if (!agrees(a.ref1, a.x, j, S.tol) || !agrees(a.ref2, a.x, j, S.tol)) return 0;
  const double tx = trunc_of(a.x[j]);
  switch (c.what) {
    case decision::down:
      if (tx != bnb->ip.ilb[p]) return 0;
      return fix_down(bnb, p, a.saved_lb, a.saved_ub, S.queue, S.implied);
    case decision::up:
      if (tx != bnb->ip.iub[p]) return 0;
      return fix_up(bnb, p, a.saved_lb, a.saved_ub, S.queue, S.implied);
    case decision::value:
      return fix_follow(bnb, p, c.value, c.value, a.saved_lb, a.saved_ub, S.queue, S.implied);
    default: return 0;
  }
}

// The end tests of a threshold scan after a decided column.
bool scan_ends(const scan_state &S, double w) {
  const scan_nb_args &a = S.a;
  const int t = S.t, nf = S.nf, g = a.g;
  if (nf > a.e || t < g * nf || (t / 4 < a.h && t < 1000)) return true;
  if ((S.rel < 1e-4 && 10 * nf > t && S.bnb->usecutoffobj) || (w < a.gap / 50 && t < 2 * g * nf))
    return true;
  if (t < 2 * nf && t < 2 * a.c) return true;
  if (t < 3 * nf && t < 3 * a.c && t < 50 * S.m && !a.no_share_stop) return true;
  return t <= 2 * nf && a.half_stop > 0;
}

// One scan of the order at threshold w. The count of columns fixed;
// *target_met once nf reached the target.
int scan_round(scan_state &S, double w, double ratio, bool *target_met) {
  bnbdata *bnb = S.bnb;
  int made = 0;
  for (int p : S.order) {
    if (is_fixed(bnb, p)) continue;
    const double dj = signed_cost(bnb, S.a.d, bnb->ip.intlist[p]);
    if (dj == 0 || !S.a.enable) continue;
    const int r = apply(S, p, decide(S, p, dj, w, ratio));
    if (r < 0) break;
    if (r > 0) S.nf += r, made += r;
    if (S.nf >= S.a.target) {
      *target_met = true;
      break;
    }
    if (scan_ends(S, w)) break;
  }
  return made;
}

// The integer bounds tightened over the rows with the scan's fixings (the
// record's integer bounds and row activities); what it fixes counts as
// implied. False when it proved the fixings infeasible.
bool tighten_after_scan(scan_state &S) {
  bnbdata *bnb = S.bnb;
  int fixed = 0;
  const int t =
      lpdata_ip_tighing(&bnb->lp, bnb->model, bnb->ip.nint, 0, bnb->ip.intlist, bnb->inttol,
                        -BNB_INF, BNB_INF, bnb->ip.intmap, bnb->ip.ilb, bnb->ip.iub, bnb->rhs,
                        bnb->lb, bnb->ub, nullptr, nullptr, nullptr, &fixed, 0, 0);
  if (t < 0) return false;
  *S.implied += fixed;
  S.nf += fixed;
  return true;
}

// The threshold pass: rounds at a falling threshold.
void threshold_pass(scan_state &S) {
  const scan_nb_args &a = S.a;
  double w = a.gap;
  for (int round = 0;; ++round) {
    if (w > 0 && w <= std::min(a.gap_floor + 1e-5, a.gap / 100)) return;
    if (a.g * S.nf >= S.t) return;
    const double ratio = round == 0 && a.target_flag ? kRatioFirst : kRatio;
    if (a.target_flag && round > 0 && S.nf > 0 && !S.bnb->nested && !a.no_share_stop &&
        !a.no_tiny_stop && w < kTinyThreshold * S.am)
      return;
    const int nf0 = S.nf;
    bool target_met = false;
    const int made = scan_round(S, w, ratio, &target_met);
    // The first scan, and each that fixed something short of the target,
    // is followed by the bound tightening; a contradiction ends the rule.
    if ((round == 0 || made > 0) && !target_met && S.nf < a.target && !tighten_after_scan(S)) {
      S.infeasible = true;
      return;
    }
    if (w == 0) return;
    w = made > 0 ? w / 3 : (nf0 < 11 ? w / 100 : w / 10);
    if ((S.t < 2 * S.nf && (w < 1 || S.n > 10 * a.c)) ||
        (S.t < 10 * S.nf && S.nf > 100 && w < 0.01) || S.nf >= a.target)
      return;
  }
}

// Continuation of the zero-threshold pass after a fixing at a bound.
bool goes_on(const scan_state &S) {
  const scan_nb_args &a = S.a;
  const int t = S.t, nf = S.nf;
  return (nf <= t / 5 || a.c <= t / 2 || S.m <= t) && nf <= a.e && (2 * nf <= t || 2 * a.c <= t) &&
         nf < a.target;
}

// The zero-threshold pass over the one-sided columns, smallest cost first.
void zero_pass(scan_state &S) {
  bnbdata *bnb = S.bnb;
  const scan_nb_args &a = S.a;
  for (int k = static_cast<int>(S.order.size()) - 1; k >= S.nfirst; --k) {
    const int p = S.order[static_cast<size_t>(k)];
    if (is_fixed(bnb, p)) continue;
    const int j = bnb->ip.intlist[p];
    const double tx = trunc_of(a.x[j]);
    const int lb = bnb->ip.ilb[p], ub = bnb->ip.iub[p];
    int r = 0;
    bool at_bound = false;
    if (down_safe(bnb, j)) {
      at_bound = finite_lb(lb) && tx == lb;
      const int v =
          at_bound ? lb
                   : static_cast<int>(std::min(std::max(tx, static_cast<double>(lb)), 1.0 * ub));
      r = fix_follow(bnb, p, v, v, a.saved_lb, a.saved_ub, S.queue, S.implied);
    } else if (up_safe(bnb, j) && finite_ub(ub) && (tx == ub || trunc_of(a.x[j] + 0.5) == ub)) {
      at_bound = tx == ub;
      r = fix_up(bnb, p, a.saved_lb, a.saved_ub, S.queue, S.implied);
    } else {
      continue;
    }
    if (r < 0) return;
    S.nf += r;
    if (at_bound && !goes_on(S)) return;
  }
}

// The end test after either pass: true when the rule is done.
bool rule_done(const scan_state &S) {
  const scan_nb_args &a = S.a;
  const int t = S.t, nf = S.nf;
  if (nf >= S.limit || (nf > 0 && t < 1000) || nf >= a.target || !a.enable || S.infeasible)
    return true;
  return ((S.n < 2 * nf && S.n < 2 * a.c) || (t < 3 * nf && t < 3 * a.c && !a.no_share_stop)) &&
         t < 50 * S.m && nf > 50;
}

}  // namespace

bool linked_to_column(const bnbdata *bnb, int j) {
  return bnb->ivb_col && bnb->ivb_col[j] >= 1 && bnb->ivb_col[j] <= bnb->lp.n;
}

int count_nfixe(const bnbdata *bnb, const int *saved_lb, const int *saved_ub) {
  int n = 0;
  for (int p = 0; p < bnb->ip.nint; ++p)
    if (is_fixed(bnb, p) && (!saved_lb || saved_lb[p] != saved_ub[p])) ++n;
  return n;
}

void sort_reduced_cost(const bnbdata *bnb, const double *d, const double *x,
                       std::vector<int> *order, bool use_marks, const int *marks, int *nfirst,
                       int *ntotal) {
  order_by_cost(
      bnb, d, x, use_marks, marks, [&](int p) { return !is_fixed(bnb, p); }, order, nfirst);
  *ntotal = static_cast<int>(order->size());
}

int name_getbasis(bnbdata *bnb, int *cstat, int *rstat) {
  if (bnb->lp.nqc && bnb->lp.nlp_convex == 1) return 0;
  const int rc = ZQgetBasis(bnb->model, cstat, rstat);
  if (rc == 0 || !bnb->lp.nnlrow || !bnb->relax.x) return rc;
  // A nonlinear model without a basis: statuses from the relaxation point.
  const double tol = bnb->feas_tol, *x = bnb->relax.x;
  const double *lo = bnb->model->lb, *hi = bnb->model->ub;
  int basic = 0;
  for (int j = 0; j < bnb->model->nvars; ++j) {
    const bool inf_lo = lo[j] <= -kInfinite, inf_hi = hi[j] >= kInfinite;
    if (inf_lo && inf_hi) cstat[j] = -3;
    else if (lo[j] == hi[j]) cstat[j] = -1;
    else if (lo[j] + kBasicMargin * tol < x[j] && x[j] < hi[j] - kBasicMargin * tol)
      cstat[j] = basic++;
    else cstat[j] = inf_hi || (!inf_lo && x[j] <= lo[j] + tol) ? -1 : -2;
  }
  return 0;
}

void fixe_all_nb(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                 const double *x, const double *ref1, const double *ref2, int target,
                 int *implied) {
  const double tol = std::max(bnb->feas_tol, kMinTol);
  std::vector<int> queue = implied_queue(bnb);
  int total = 0;
  for (int p = 0; p < bnb->ip.nint && total < target; ++p) {
    if (is_fixed(bnb, p)) {
      ++total;
      continue;
    }
    const int j = bnb->ip.intlist[p];
    const double dj = signed_cost(bnb, d, j);
    if (std::fabs(dj) <= kSweepCost || !agrees(ref1, x, j, tol) || !agrees(ref2, x, j, tol))
      continue;
    if (!near_a_bound(bnb, p, x[j], tol / 100)) continue;
    const int r = dj < 0 ? fix_up(bnb, p, saved_lb, saved_ub, queue, implied)
                         : fix_down(bnb, p, saved_lb, saved_ub, queue, implied);
    if (r < 0) return;
    total += r;
  }
}

void fixe_all_nb_sort(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                      const int *cstat, bool use_marks, int mode, int *stopped, const double *x,
                      const double *ref, int target, int *implied) {
  std::vector<int> order;
  int nfirst = 0, ntotal = 0;
  sort_reduced_cost(bnb, d, nullptr, &order, use_marks, cstat, &nfirst, &ntotal);
  const double tol = std::max(bnb->feas_tol, kMinTol), ft = bnb->feas_tol;
  const int t = bnb->ip.nint;
  std::vector<int> queue = implied_queue(bnb);
  int g = 0;
  for (int k = nfirst; k < ntotal; ++k) {
    const int p = order[static_cast<size_t>(k)];
    if (is_fixed(bnb, p)) {
      ++g;
      continue;
    }
    const int j = bnb->ip.intlist[p];
    if (linked_to_column(bnb, j)) continue;
    const double dj = signed_cost(bnb, d, j), A = std::fabs(dj);
    if (!agrees(ref, x, j, tol) || !near_a_bound(bnb, p, x[j], tol / 100)) continue;
    const int r = dj < 0 ? fix_up(bnb, p, saved_lb, saved_ub, queue, implied)
                         : fix_down(bnb, p, saved_lb, saved_ub, queue, implied);
    if (r < 0) return;
    g += r;
    int why = 0;
    if (t < 5 * g && (t < 1000 || t < 3 * g) && A < ft && mode <= 1) why = 1;
    else if (3 * g > 2 * t && A < 0.01) why = 2;
    else if (10 * g > 9 * t && A < ft && mode > 1) why = 3;
    else if (g >= target) why = 4;
    if (why == 0) continue;
    if ((why == 2 || why == 4) && dj > kBigStop * ft) *stopped = 1;
    return;
  }
}

void scan_nb_fixe(bnbdata *bnb, const scan_nb_args &a, int *implied, scan_nb_result *out) {
  scan_state S{bnb, a, {},     implied_queue(bnb), 0, bnb->lp.n, bnb->ip.nint, bnb->lp.m, 0, 0, 0,
               0,   0, implied};
  S.tol = std::max(bnb->feas_tol, kMinTol);
  S.am = std::fabs(a.obj_ref) + 1;
  S.rel = a.gap / S.am;
  S.limit = std::min(2 * S.n / 3, a.e);
  S.nf = count_nfixe(bnb, nullptr, nullptr);
  int ntotal = 0;
  sort_reduced_cost(bnb, a.d, nullptr, &S.order, a.use_marks, a.cstat, &S.nfirst, &ntotal);
  *out = scan_nb_result{};
  bool zero_ran = false;
  if (a.dmax != 0) {
    threshold_pass(S);
  } else {
    zero_pass(S);
    zero_ran = true;
  }
  if (!rule_done(S) && !zero_ran && (S.t > 1000 || S.nf == 0)) zero_pass(S);
  out->nfixed = S.nf;
  if (S.infeasible) out->infeasible = 1, out->nfixed_at_infeasible = S.nf;
}

int scan_nb_unfixe(bnbdata *bnb, const double *d, const int *saved_lb, const int *saved_ub,
                   bool use_marks, const int *cstat, double dmax, double gap) {
  const int nf = count_nfixe(bnb, saved_lb, saved_ub);
  if (nf == 1) return 0;
  std::vector<int> order;
  int nfirst = 0;
  order_by_cost(
      bnb, d, nullptr, use_marks, cstat, [&](int p) { return is_fixed(bnb, p); }, &order, &nfirst);
  const int t = bnb->ip.nint;
  int released = 0;
  auto give_back = [&](int p) {
    released += 1 + give_back_saved(bnb, p, bnb->ip.ilb[p], saved_lb, saved_ub);
  };
  auto raised = [&](int p) { return bnb->ip.ilb[p] > saved_lb[p]; };
  auto lowered = [&](int p) { return bnb->ip.iub[p] < saved_ub[p]; };
  const int first = dmax != 0 ? 0 : nfirst;
  for (int k = static_cast<int>(order.size()) - 1; k >= first; --k) {
    const int p = order[static_cast<size_t>(k)];
    const int j = bnb->ip.intlist[p];
    const double ad = std::fabs(d[j]);
    // With a threshold, enough given back and a costly column end the walk
    // before the column is looked at, even one fixed in the saved bounds.
    if (dmax != 0 && released > 10 && ad >= gap) break;
    if (!is_fixed(bnb, p) || saved_lb[p] == saved_ub[p]) continue;
    const bool ds = down_safe(bnb, j), us = !ds && up_safe(bnb, j);
    if (dmax != 0) {
      if (!(ds && raised(p)) && !(us && lowered(p)) && nf < 3 * released && ad >= gap) break;
      give_back(p);
      if ((std::min(nf, 1000) < 2 * released && ad > 1e-8) || nf < 2 * released || nf == 2) break;
    } else {
      if ((ds && !raised(p)) || (us && !lowered(p))) continue;
      give_back(p);
      if (std::min(t / 10, 1000) < released || nf < 2 * released) break;
    }
  }
  return released;
}

}  // namespace submip
