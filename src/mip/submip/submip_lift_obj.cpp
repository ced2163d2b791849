// The objective lift at the root. Integer columns the root relaxation puts
// at a bound are fixed there, those whose penalty for leaving the bound is
// largest first, and the rest is solved as a sub-MIP. A neighbourhood
// solved to its end holds no point better than the incumbent, so a contra
// cut removes it (a cut valid only for better points, marked so in the
// pool) and the relaxation bound rises. Round by round the weakest fixings
// are freed and the widened neighbourhood solved again. The reduced-cost
// neighbourhoods run early on the candidates and close the call, and the
// last contra cut is lifted when it is long enough. Every fixing is undone
// before the call returns; only filed cuts and bound tightenings stay.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kMinPenalty = 1e-4;   // penalties at most this give no direction
constexpr double kTie = 1e-5;          // weights this close count as equal
constexpr double kMinGap = 1e-4;       // below this relative gap the lift does not run
constexpr int kMaxRoundsFirst = 4;     // rounds of the first pass
constexpr int kNodeLimit = 2000;
constexpr int kSource = 18;
constexpr double kQuickShare = 0.9;    // a round that used less of its limit was quick
constexpr double kStartShare = 0.75;   // share of the gap of the reduced-cost heuristics
constexpr double kLowShare = 0.55, kHighShare = 0.65;
constexpr int kEarlyCap = 50;          // the early heuristic needs more strong candidates than this
constexpr int kManyStrong = 1000;
constexpr int kRestart = 5;            // call_red_heu: bounds changed, start afresh
constexpr double kMoved = 1e-5;        // relative move of the cutoff or the bound that counts
// The driver's root calls at the usual heuristic levels (below the
// highest, 11) run the lift only while the relative gap is at least 10%.
// Nearer the optimum the rounds rarely find a better point: on the 32
// miplib3 models the lift improved the incumbent only of mas74 (gap 25%
// and 17% at its two calls) and fixnet6 (8%); everywhere else its time
// went to proving an incumbent already optimal by contra cuts, which the
// tree does for less (qnet1 4.0 of 5.2 s, fixnet6 2.7 of 6.0 s, fiber,
// set1ch, bell3a, lseu, p0201, qnet1_o). With the gate the 27 models
// that finish took 17% less CPU time in total (41.9 -> 34.6 s, both builds
// in the same moment; qnet1 4.5 -> 2.0 s, set1ch 2.1 -> 1.1 s), with the
// same optima and 28 of 32 proven at 60 s; the wide gaps of mas74 (whose
// optimum the lift finds), misc03 and rout keep the lift.
constexpr int kHighestLevel = 11;
constexpr double kProofGap = 0.1;

bool one_sided_class(int c) { return c == 3 || c == 4 || c == 17 || c == 18 || c == 21 || c == 22; }

// The integer bound entry e would fix its column at.
int entry_bound(const bnbdata *bnb, int e) {
  const int j = e < 0 ? ~e : e, p = bnb->ip.intmap[j];
  return e >= 0 ? bnb->ip.ilb[p] : bnb->ip.iub[p];
}

// The target of the rounds and whether it is a bound (an incumbent or an
// enforced user cutoff); false when there is none.
bool lift_target(const bnbdata *bnb, double *target, int *is_bound) {
  *is_bound = 0;
  if (bnb->cutoff >= 1e30) return false;
  *target = bnb->cutoff, *is_bound = 1;
  if (bnb->usecutoffobj && bnb_sense(bnb) * bnb->cutoffobj < *target)
    *target = bnb_sense(bnb) * bnb->cutoffobj;
  return true;
}

double relative_gap(const bnbdata *bnb) {
  if (bnb->cutoff >= 1e30) return 1e30;
  return std::fabs(bnb->best_bound - bnb->cutoff) / (std::fabs(bnb->cutoff) + 1);
}

// The state of one call of the round loop.
struct lift_call {
  bnbdata *bnb;
  cut_ctx *ctx;
  int *ncuts_added;
  int cut_room;
  int resolve;
  int time_factor;
  int repeat;
  int pass;
  int max_rounds;
  int target_is_bound;
  double dist, bound_abs, f_gcd, f_bound;
  int *status;
  int *finished;
  int *dob2_done;
  double *share;
  int *dob_done;                    // the mid-round (or closing) reduced-cost heuristic ran
  int cut_pos = -1;                 // the current contra cut
  std::vector<int> cut_list;        // every contra cut filed in this call
  std::vector<int> saved_lb, saved_ub;
  bool fixed_any = false;           // reduced-cost fixing tightened something
  bool limit_passed = false;        // the rounds ended by their round limit
  child_rows_scope *child_rows = nullptr;  // rows of this call's later children
};

// Work of the search so far, its sub-MIPs included.
double search_work(const bnbdata *bnb) {
  return bnb->work_w_sim * bnb->iter_sim + bnb->work_w_ipm * bnb->iter_ipm +
         bnb->work_w_nlp * bnb->iter_nlp + bnb->submip_work;
}

void save_bounds(lift_call &C) {
  const bnbdata *bnb = C.bnb;
  C.saved_lb.assign(bnb->ip.ilb, bnb->ip.ilb + bnb->ip.nint);
  C.saved_ub.assign(bnb->ip.iub, bnb->ip.iub + bnb->ip.nint);
}

std::vector<double> walk_weights(const bnbdata *bnb, const std::vector<int> &list) {
  std::vector<double> w(list.size());
  for (size_t t = 0; t < list.size(); ++t) w[t] = lift_walk_weight(bnb, list[t]);
  return w;
}

// Step 2: the early reduced-cost heuristic. 0 go on, 1 finished (or an
// error), kRestart when bounds changed.
int early_heuristic(lift_call &C, const std::vector<int> &list) {
  bnbdata *bnb = C.bnb;
  if (!C.target_is_bound || *C.dob2_done || !bnb->root_dj) return -1;
  const double gap = C.dist;
  int A = 0, B = 0;
  const int n = static_cast<int>(list.size());
  for (const int e : list) {
    const int j = e < 0 ? ~e : e;
    const double d = std::fabs(bnb->root_dj[j]), r = bnb->ub[j] - bnb->lb[j];
    const double v = r > 10 ? d : d * r;
    if (v > *C.share * gap) ++A;
    else if (d > (1 - *C.share) * gap) ++B;
  }
  if (!(A > std::min((n + 4) / 5, kEarlyCap) && ((A + B) * 2 > bnb->ip.nint || A > kManyStrong)))
    return -1;
  *C.dob2_done = 1;
  int res = 0;
  const int err = bnb_dob_redcost_heu2(*C.share, bnb, C.ctx, &res, list.data(), n);
  if (err) return *C.status = err, 0;
  if (res < 0) return *C.finished = 1, 1;
  if (res >= 2) {
    int nfixed = 0, pos = -1;
    add_cut_red_heu(C.ctx, 0, C.cut_room, C.ncuts_added, 0, nullptr, nullptr, C.status, C.finished,
                    C.resolve, 1, &nfixed, &pos, 0, 1);
    if (*C.finished) return 1;
  }
  if (res > 0) {
    if (*C.share >= kHighShare) *C.share = kLowShare;
    return kRestart;
  }
  return -1;
}

// The limits of one round (work time, time limit) and its heuristic level.
lift_budget round_budget(const lift_call &C, int k, int round, double w_last, int onesided) {
  lift_budget_inputs in;
  lift_record_inputs(C.bnb, &in);
  in.k = k, in.repeat = C.repeat, in.round = round, in.time_factor = C.time_factor;
  in.target_is_bound = C.target_is_bound, in.dist = C.dist, in.w_last = w_last;
  in.onesided_free = onesided;
  return lift_round_budget(in);
}

// Files the contra cut over the first k candidates of a solved round.
// false when the rounds must end.
// The mid-round reduced-cost heuristic once a contra cut was filed (once
// per lift call, with a re-solving caller); false when the rounds end.
bool mid_round_redcost(lift_call &C, const std::vector<int> &list, const lift_budget &b,
                       int onesided) {
  bnbdata *bnb = C.bnb;
  if (!C.resolve || *C.dob_done) return true;
  const mid_round_args a{C.ncuts_added, C.cut_room, C.cut_pos, C.status, b.time_limit, b.work_time,
                         static_cast<int>(list.size()), C.saved_lb.data(), C.saved_ub.data(),
                         onesided, C.dob_done};
  int res = 0;
  if (int rc = do_dob_redcost_heu(bnb, C.ctx, &res, a)) *C.status = rc;
  if (*C.status) return false;
  if (res < 0) return *C.finished = 1, false;
  if (res == 0) return true;
  if (res == 2) {
    int nfixed = 0, pos = -1;
    add_cut_red_heu(C.ctx, 0, C.cut_room, C.ncuts_added, 0, nullptr, nullptr, C.status, C.finished,
                    C.resolve, 1, &nfixed, &pos, 0, 1);
    if (*C.status || *C.finished) return false;
  }
  save_bounds(C);
  return true;
}

// A new contra cut whose row is basic in the re-solved relaxation does not
// bind: it is made inactive and stops being the current cut (it stays in
// the call's cut list, so it is dropped at the end). Without a basis of
// the rows and all pool cuts the cut is kept as it is.
void drop_if_slack(lift_call &C) {
  bnbdata *bnb = C.bnb;
  ZQmodel *model = bnb->model;
  if (C.cut_pos < 0 || !C.resolve || bnb->is_nlp || !model->mip || !model->mip->cuts_in_use)
    return;
  const int n = bnb->lp.n, m = bnb->lp.m, k = cp_num_cuts(model);
  if (model->ncons != m + k || C.cut_pos >= k) return;
  std::vector<int> cbas(static_cast<size_t>(n) + 1), rbas(static_cast<size_t>(m + k) + 1);
  if (ZQgetBasis(model, cbas.data(), rbas.data()) != 0) return;
  if (rbas[static_cast<size_t>(m + C.cut_pos)] < 0) return;
  ZQunsetCutsActive(model, 1, &C.cut_pos);
  C.cut_pos = -1;
}

bool file_contra(lift_call &C, std::vector<int> &list, int k, int improved, const lift_budget &b,
                 int onesided) {
  bnbdata *bnb = C.bnb;
  std::vector<int> cols(static_cast<size_t>(k) + 1);
  std::vector<double> coefs(static_cast<size_t>(k) + 1);
  double rhs = 1;
  int nterms = 0;
  make_contra_cut2(bnb, &rhs, k, list.data(), C.saved_lb.data(), C.saved_ub.data(), &nterms,
                   coefs.data(), cols.data());
  if (nterms <= 0) return true;
  int nfixed = 0, pos = -1;
  const int r =
      add_cut_red_heu(C.ctx, rhs, C.cut_room, C.ncuts_added, nterms, cols.data(), coefs.data(),
                      C.status, C.finished, C.resolve, 1, &nfixed, &pos, improved, 0);
  if (nfixed) C.fixed_any = true;
  // A filed cut whose re-solve ended other than optimal still counts.
  if (r == 0 && pos < 0) return !*C.status && !*C.finished;
  ++runs().contra_cuts;
  if (pos >= 0) C.cut_list.push_back(pos), C.cut_pos = pos;
  if (*C.finished) return false;
  save_bounds(C);  // reduced-cost fixing may have tightened them
  if (!mid_round_redcost(C, list, b, onesided)) return false;
  // Reduced-cost fixing may also have taken fixed columns out of the
  // integer list (their positions are gone).
  std::vector<int> kept;
  for (const int e : list) {
    const int p = bnb->ip.intmap[e < 0 ? ~e : e];
    if (p >= 0 && bnb->ip.ilb[p] != bnb->ip.iub[p]) kept.push_back(e);
  }
  list.swap(kept);
  drop_if_slack(C);
  return !*C.status;
}

// The solved round's neighbourhood holds no point better than the cutoff:
// its contra cut becomes a row of every later child of this call, so that
// the wider neighbourhoods of the next rounds (each contains this one) are
// not searched through it again.
void later_children_skip(lift_call &C, const std::vector<int> &list, int k) {
  if (!C.child_rows || k <= 0 || k > static_cast<int>(list.size())) return;
  child_row row;
  row.cols.resize(static_cast<size_t>(k));
  row.coefs.resize(static_cast<size_t>(k));
  int nterms = 0;
  make_contra_cut2(C.bnb, &row.rhs, k, list.data(), C.saved_lb.data(), C.saved_ub.data(), &nterms,
                   row.coefs.data(), row.cols.data());
  if (nterms <= 0) return;
  // The next rounds fix a part of these candidates at the same bounds, so
  // their neighbourhoods contain this one and every earlier one: the
  // newest cut implies the earlier ones inside them.
  C.child_rows->clear();
  C.child_rows->add(std::move(row));
}

// Step 4g: frees fixings from the end of the fixed part; the number kept.
int free_fixings(const lift_call &C, const std::vector<double> &w, int k, const lift_fix_count &fc,
                 double *w_last, int round, const lift_fix_inputs &fi) {
  const int n = static_cast<int>(w.size());
  const double w0 = *w_last;
  int q = k - 1, freed = 0;
  for (; q >= 0 && (10 * q > n || q < 20) && k < 2 * q + 2; --q, ++freed) {
    const double wq = w[static_cast<size_t>(q)];
    if (!(k >= 21 && freed < (fc.fac > 2 ? 5 : 10))) {
      const bool big = wq > 6 * w0 / fc.fac &&
                       (fi.obj_gcd > 0 ? wq > fi.obj_gcd * C.f_gcd : wq > fi.bound_abs * C.f_bound);
      if (big) break;
      if (fi.obj_gcd <= 0 && k <= 200 && fc.fac > 2 &&
          q < std::min(std::max(9 * k / 10, k - 20), 5))
        break;
      if (fi.obj_gcd > 0 && k <= 100 && !C.bnb->is_transport && fc.fac > 2 &&
          (q < k - 20 || q < std::min(std::max(9 * k / 10, k - 20), k - 5)))
        break;
      if (k > 1000 && (2 * q <= k || (6 * q < 5 * k && round < 2 && C.pass == 0))) break;
    }
    *w_last = wq;
  }
  return q + 1;
}

// Step 4: the rounds on the first k candidates.
int run_rounds(lift_call &C, std::vector<int> &list, lift_fix_count fc,
               const lift_fix_inputs &fi0) {
  bnbdata *bnb = C.bnb;
  lift_fix_inputs fi = fi0;
  const heulevel_scope level(bnb->model);
  const double *ref = bnb->has_incumbent > 0 ? bnb->inc_x : nullptr;
  const int onesided = count_rounds(bnb);
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  int k = fc.k, result = 0;
  double w_last = fc.w_last;
  bool grew = false;
  for (int round = 0; k > 0 && round <= C.max_rounds; ++round) {
    std::vector<double> w = walk_weights(bnb, list);
    lift_budget b = round_budget(C, k, round, w_last, onesided);
    if (b.heulevel >= 0) ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, b.heulevel);
    if (ref) {
      const int d = count_diff_fixe_bounds_list(bnb, k, list.data(), ref);
      if (d > 0 && 50 * d < k) remove_diff_fixe_bounds_list(bnb, &k, list.data(), ref);
    }
    fixe_bounds_list(bnb, k, list.data());
    const double cutoff0 = bnb->cutoff, work0 = search_work(bnb);
    const lt_time t0 = lt_get_realtime();
    neighbourhood_limits lim;
    lim.time_limit = b.time_limit, lim.work_time = b.work_time;
    lim.time_cap = lim.time_left = search_time_left(bnb);
    ++runs().lift_rounds;
    neighbourhood_result r;
    {
      // Strong branching at most at level 3 on no candidates, and the top
      // node's aggregation cut limit at 3, for the round's sub-MIP only. The
      // sub-MIP runs at the heuristic level the round's budget left on the
      // working model (raised, 1 in later rounds against a bound, or the
      // level of the call).
      const reduced_solve_scope settings(bnb->model);
      r = solve_neighbourhood(bnb, x.data(), k, lim, C.saved_lb.data(), C.saved_ub.data(),
                              bnb->relax.x, kNodeLimit, kSource, C.status, true);
    }
    const lt_time t1 = lt_get_realtime();
    const double used = lt_get_dsec(lt_diff_time(&t1, &t0));
    restore_bounds(bnb, C.saved_lb.data(), C.saved_ub.data());
    const bool quick = round == 0 && C.pass == 0 && !r.solved && !r.infeasible &&
                       used < kQuickShare * b.time_limit;
    const int improved = bnb->cutoff < cutoff0 - (std::fabs(cutoff0) + 1) * 1e-5 ? 1 : 0;
    if (bnb_check_if_opt(bnb)) *C.finished = 2;
    if (*C.status || *C.finished) break;
    if (!r.solved) {
      if (!quick || grew) break;
      grew = true;
      int p = k;
      while (p < static_cast<int>(w.size()) && 16 * w[static_cast<size_t>(p)] >= w_last) ++p;
      if (p > k && 5 * (p - 1) > 6 * k) {
        k = p - 1, w_last = w[static_cast<size_t>(k)];
        if (!bnb->is_transport) --round;
        continue;
      }
      break;
    }
    if (r.stopped) break;
    // The mid-round reduced-cost heuristic gets what the round left.
    b = lift_budget_after_round(b, used, search_work(bnb) - work0);
    C.f_bound *= 10, C.f_gcd *= 10;
    if (bnb->cutoff < 1e30) C.dist = std::fabs(bnb->cutoff - bnb->best_bound);
    fi.dist = C.dist;
    const int kept = free_fixings(C, w, k, fc, &w_last, round, fi);
    const int solved_k = k;
    later_children_skip(C, list, solved_k);
    if (solved_k <= static_cast<int>(list.size()) && C.cut_room > 0) {
      const bool go_on = file_contra(C, list, solved_k, improved, b, onesided);
      result = std::max(result, 2);
      if (!go_on) break;
    }
    if (kept == solved_k) break;
    k = std::min(kept, static_cast<int>(list.size()));
    if (fc.k < 200 && fc.fac > 2 && C.max_rounds < 8) ++C.max_rounds;
    if (round + 1 > C.max_rounds) C.limit_passed = true;
  }
  return result;
}

}  // namespace

void sort_reduced_cost2(const bnbdata *bnb, const double *x, std::vector<int> *list, int *skipped) {
  list->clear();
  *skipped = 0;
  if (!bnb->have_root_data || !bnb->root_up || !bnb->root_down) return;
  const double t = std::max(kMinPenalty, bnb->relopttol);
  std::vector<weight_item> items;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    if (bnb->ip.ilb[p] == bnb->ip.iub[p]) continue;
    const int j = bnb->ip.intlist[p];
    const double v = x[j], lo = bnb->lb[j], up = bnb->ub[j];
    const float u = bnb->root_up[j], d = bnb->root_down[j];
    if (v == lo && v == up) {
      if (std::fabs(-d) > kMinPenalty) items.push_back({j, -d});
    } else if (v == lo) {
      if (std::fabs(u) > kMinPenalty) items.push_back({j, u});
    } else if (v == up) {
      if (std::fabs(-d) > kMinPenalty) items.push_back({~j, -d});
    } else if (std::max(-d, u) <= t) {
      ++*skipped;
    } else {
      const float a = static_cast<float>(std::max(0.0, v - lo)),
                  b = static_cast<float>(std::max(0.0, up - v));
      if (up <= lo + 1.5) {
        if (-d * a > u * b) items.push_back({~j, -d * a});
        else items.push_back({j, u * b});
        continue;
      }
      const float wgt = a < 1 ? -d * (1 - a) : b < 1 ? -d * (1 - b) : 0.0f;
      if (!(a < 1 || b < 1) || wgt == 0 || wgt <= t) ++*skipped;
      else items.push_back({~j, wgt});
    }
  }
  if (items.size() > 1) std::qsort(items.data(), items.size(), sizeof(weight_item), compare_dsort);
  for (const weight_item &it : items) list->push_back(it.index);
}

double lift_walk_weight(const bnbdata *bnb, int e) {
  return e >= 0 ? bnb->root_up[e] : -static_cast<double>(bnb->root_down[~e]);
}

void fixe_bounds_list(bnbdata *bnb, int n, const int *list) {
  for (int t = 0; t < n; ++t) {
    const int j = list[t] < 0 ? ~list[t] : list[t], p = bnb->ip.intmap[j];
    if (p >= 0) fix_int_at(bnb, p, entry_bound(bnb, list[t]));
  }
}

int count_diff_fixe_bounds_list(const bnbdata *bnb, int n, const int *list, const double *ref) {
  int d = 0;
  for (int t = 0; t < n; ++t) {
    const int j = list[t] < 0 ? ~list[t] : list[t];
    if (bnb->ip.intmap[j] >= 0 && std::fabs(ref[j] - entry_bound(bnb, list[t])) > bnb->feas_tol)
      ++d;
  }
  return d;
}

void remove_diff_fixe_bounds_list(const bnbdata *bnb, int *n, int *list, const double *ref) {
  std::vector<int> keep, other;
  for (int t = 0; t < *n; ++t) {
    const int j = list[t] < 0 ? ~list[t] : list[t];
    const bool differs =
        bnb->ip.intmap[j] >= 0 && std::fabs(ref[j] - entry_bound(bnb, list[t])) > bnb->feas_tol;
    (differs ? other : keep).push_back(list[t]);
  }
  std::copy(keep.begin(), keep.end(), list);
  std::copy(other.begin(), other.end(), list + keep.size());
  *n = static_cast<int>(keep.size());
}

int count_rounds(const bnbdata *bnb) {
  int c = 0;
  for (int p = 0; bnb->lp.colclass && p < bnb->ip.nint; ++p)
    if (bnb->ip.ilb[p] != bnb->ip.iub[p] && one_sided_class(bnb->lp.colclass[bnb->ip.intlist[p]]))
      ++c;
  return c;
}

lift_fix_count lift_fix_count_rule(const lift_fix_inputs &in, const std::vector<double> &w) {
  lift_fix_count out;
  const int n = static_cast<int>(w.size());
  out.fac = 2 * n < in.nint ? 4 : 2;
  const double fac = out.fac, w0 = n > 0 ? w[0] : 0;
  double V = 0;
  bool tail = false;
  int k = 0;
  for (int p = 0; p < n; ++p) {
    const double wp = w[static_cast<size_t>(p)];
    bool take = false;
    if (tail) {
      take = std::fabs(wp - V) <= kTie || 2 * wp > V;
    } else if (p > 0 && std::fabs(wp - V) <= kTie) {
      take = true, V = wp;
    } else {
      bool small = false;
      if (in.obj_gcd > 0 && in.target_is_bound) small = in.dist > fac * wp;
      else if (in.obj_gcd > 0)
        small = in.obj_gcd * in.f_gcd > wp ||
                (2 * p > in.nint && (20 * in.obj_gcd * in.f_gcd / fac > wp || w0 > 5 * fac * wp)) ||
                in.bound_abs * in.f_bound > wp;
      else
        small = in.bound_abs * in.f_bound > wp ||
                (in.target_is_bound ? in.dist > fac * wp
                                    : (w0 > fac * wp && 10 * in.bound_abs * in.f_bound > wp));
      if (!small || in.nint >= 10 * p) {
        take = true, V = wp;
      } else {
        tail = true;
        take = in.obj_gcd > 0 ? 2 * wp > V : fac * wp > V;
      }
    }
    if (!take) break;
    k = p + 1, out.w_last = wp;
  }
  out.k = k;
  if (k > 0 && out.fac == 2) {
    int p = k;
    while (p < n && 2 * w[static_cast<size_t>(p)] >= out.w_last) ++p;
    const int last = p > k ? p - 1 : k;
    if (in.nint > 3 * k && 5 * last > 6 * k && last < n)
      out.k = last, out.w_last = w[static_cast<size_t>(last)];
  }
  return out;
}

void lift_record_inputs(bnbdata *bnb, lift_budget_inputs *in) {
  in->W = bnb->ref_work, in->L = lt_get_dsec(bnb->max_lp_time);
  in->P = bnb->model->mip ? lt_get_dsec(bnb->model->mip->rs_mip_times[1]) : 0;
  in->m = bnb->lp.m, in->c = cp_num_cuts(bnb->model), in->ncols = bnb->lp.n;
  in->nint = bnb->ip.nint, in->nbin = bnb->ip.nbin, in->h = bnb->heulevel;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, &in->H);
  in->R = search_time_left(bnb);
  in->is_sub_mip = bnb->sub_level > 0, in->sub_mip_kind = bnb->sub_kind;
  in->sub_mip_depth = bnb->nest_depth;
  in->light = in->is_sub_mip && bnb->sub_kind <= 1;
  in->quad = bnb->is_nlp;
  in->nscuts = bnb->nscuts, in->max_cut_rows = bnb->max_cuts;
  in->heu_extended = bnb->heu_budget;
  in->blocks_open = bnb->ntrees;
  in->gub_rows = bnb->n_gub;
  in->allint_rows = rows_over_all_ints(bnb);
  in->barrier = bnb->node_lp_method == 3;
}

int bnb_lift_obj_heu(bnbdata *bnb, cut_ctx *ctx, int *ncuts_added, int cut_room, int resolve,
                     int time_factor, int *status, int *finished, int repeat) {
  *ncuts_added = 0, *status = 0, *finished = 0;
  double share = kStartShare;
  int max_rounds = kMaxRoundsFirst, pass = 0, dob_done = 0, dob2_done = 0, result = 0;
  if (!bnb->have_root_data || bnb->is_nlp || bnb->is_transport || !bnb->relax.x ||
      bnb->ip.nint == 0)
    return 0;
  std::vector<int> cut_list;
  child_rows_scope child_rows(bnb);
  for (;;) {
    if (relative_gap(bnb) < kMinGap) return result;
    const double cutoff_pass = bnb->cutoff, bound_pass = bnb->best_bound;
    if (bnb->obj_step_cut > 0 && 10 * bnb->obj_step_cut > std::fabs(bnb->cutoff - bnb->best_bound))
      return result;
    double target = 0;
    int is_bound = 0;
    if (!lift_target(bnb, &target, &is_bound)) return result;
    std::vector<int> list;
    int skipped = 0;
    sort_reduced_cost2(bnb, bnb->relax.x, &list, &skipped);
    const int n = static_cast<int>(list.size()), nint = bnb->ip.nint;
    const bool too_few = n <= 2 * skipped ||
                         (2 * n < nint && !(relative_gap(bnb) > kMinGap && 4 * n >= nint));
    if (too_few) break;
    lift_call C{bnb, ctx, ncuts_added, cut_room, resolve, time_factor, repeat, pass, max_rounds,
                is_bound, std::fabs(target - bnb->best_bound), std::fabs(bnb->best_bound), 10, 1e-4,
                status, finished, &dob2_done, &share, &dob_done, -1, {}, {}, {}, false, false,
                &child_rows};
    save_bounds(C);
    const int early = early_heuristic(C, list);
    if (early == kRestart) {
      result = 1;
      continue;
    }
    if (early >= 0 || *status || *finished) return early > 0 || *finished ? 1 : result;
    lift_fix_inputs fi;
    fi.nint = nint, fi.obj_gcd = bnb->obj_unit > 0 ? bnb->obj_unit : 0,
    fi.target_is_bound = is_bound;
    fi.dist = C.dist, fi.bound_abs = C.bound_abs;
    const lift_fix_count fc = lift_fix_count_rule(fi, walk_weights(bnb, list));
    const int ran = fc.k > 0 ? run_rounds(C, list, fc, fi) : 0;
    if (!*status && !*finished && C.cut_pos >= 0) {
      // A fresh budget over the whole candidate list: the last round's
      // limits (work 4 against 11 on p0201) leave the lift short, and the
      // root then needs 171 nodes instead of none.
      const lift_budget b = round_budget(C, static_cast<int>(list.size()), 0, 0, 0);
      int lifted = 0;
      const int e = bnb_do_redcost_cut_lift(b.time_limit, b.work_time, bnb, C.cut_pos, &lifted);
      if (e) *status = e;
      else if (lifted) {
        // The cut is used up by the lift: no longer current, and not
        // among the slack cuts to drop.
        C.cut_list.erase(std::remove(C.cut_list.begin(), C.cut_list.end(), C.cut_pos),
                         C.cut_list.end());
        C.cut_pos = -1;
        int nfixed = 0, pos = -1;
        add_cut_red_heu(ctx, 0, cut_room, ncuts_added, 0, nullptr, nullptr, status, finished,
                        resolve, 1, &nfixed, &pos, 0, 1);
      }
    }
    cut_list.insert(cut_list.end(), C.cut_list.begin(), C.cut_list.end());
    if (*status || *finished) return 1;
    const int r = ran > 0 ? lift_round_outcome(C.fixed_any, C.cut_pos >= 0, C.limit_passed) : 0;
    if (r < 2) break;
    result = 1;
    const bool moved = bnb->cutoff < cutoff_pass - (std::fabs(cutoff_pass) + 1) * kMoved ||
                       bnb->best_bound > bound_pass + (std::fabs(bound_pass) + 1) * kMoved;
    if (!lift_second_pass(r, moved, C.fixed_any)) break;
    if (bnb_use_reduced_prg(bnb, 0)) max_rounds = 1;
    if (++pass > 1) break;
  }
  if (!*status && !*finished && !dob_done) {
    int res = 0;
    dob_done = 1;
    *status = bnb_dob_redcost_heu(bnb, ctx, &res);
    if (res < 0) *finished = 1;
    else if (res > 0) result = 1;
  }
  // Contra cuts that ended up inactive are dropped.
  if (!cut_list.empty() && !*status && !*finished) {
    int nc = 0;
    std::vector<char> st(static_cast<size_t>(cp_num_cuts(bnb->model)) + 1);
    ZQgetCutsInfo(bnb->model, &nc, st.data());
    std::vector<int> inactive;
    for (const int c : cut_list)
      if (c >= 0 && c < nc && st[static_cast<size_t>(c)] == CP_INACTIVE) inactive.push_back(c);
    delete_slack_rcuts_in_list(ctx, inactive, 0, bnb->relax.x, ncuts_added);
  }
  return result;
}

// A contra cut alone, with the rounds ended because no fixing could be
// freed or the closing lift used the cut up, is not worth a second pass:
// it would solve the same neighbourhoods again.
int lift_round_outcome(bool fixed_any, bool cut_current, bool limit_passed) {
  return (fixed_any ? 1 : 0) + (cut_current ? 1 : 0) + (cut_current && limit_passed ? 1 : 0);
}

// The second pass builds its candidate list from the relaxation point with
// the first pass's contra cuts in it, under the same penalties. When the
// first pass found no better point, left the global bound where it was and
// fixed nothing by reduced costs, the list leads with the same columns, the
// fix counts come out the same, and the pass solves the first pass's
// neighbourhoods again (set1ch: five full rounds for a proof that one tree
// node gives; misc03: half of the solve for nothing).
bool lift_second_pass(int outcome, bool moved, bool fixed_any) {
  return outcome >= 2 && (moved || fixed_any);
}

bool lift_at_root_pays(const bnbdata *bnb) {
  return bnb->heulevel >= kHighestLevel || relative_gap(bnb) >= kProofGap;
}

int lift_at_root(bnbdata *bnb, int *finished, int time_factor, int repeat) {
  *finished = 0;
  if (!lift_at_root_pays(bnb)) return 0;
  const int room = bnb->max_cuts - cp_num_cuts(bnb->model);
  if (room <= 0) return 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int added = 0, status = 0;
  bnb_lift_obj_heu(bnb, &ctx, &added, room, 1, time_factor, &status, finished, repeat);
  return status;
}

}  // namespace submip
