// The top-of-tree heuristic sequence: the neighbourhood heuristics and the
// guess-and-fix dives that the root cut rounds run before branching starts.
// Knapsack fixing comes first (outside nested searches; knapsack pairs too
// from heuristic level 5), then the host's partial start, once per search
// before any incumbent the dive from the pump's partial point, RINS on binaries
// when the gap is within a few objective steps (a RINS success ends the
// sequence), the set-packing neighbourhoods (GUB RINS after the rounds of a
// root call with an incumbent, the one-member rule otherwise) and binary
// agreement on models whose general integers are one-sided. The dives
// follow: the sequence sizes a time budget from the cost of one relaxation
// (a work budget in deterministic mode, so that runs repeat), runs the
// block dive alone on a model of independent integer blocks, else the
// incumbent dive when the relaxation already agrees with the incumbent
// almost everywhere, the reduced-cost dive while the budget and the gap
// allow, a second reduced-cost dive on a smaller target when the latest
// dive's neighbourhood was infeasible and nothing has been found, the deep
// dives when the latest dive came back empty after an infeasible
// neighbourhood (or below the root before any point), a last dive in the
// engine's first mode on independent blocks (or below the root before any
// point), and a closing dive when at most one dive ran before it and none
// of those kept it out (the checks between dives go on to it too). Once per
// search and while the tree is empty, the relaxed general-integer
// heuristic (after the rounds of a root call, above a 1% gap) and the
// objective bisection close it. The sequence
// stops as soon as the search is approximately optimal. The wall-clock time from its
// entry to its exit is added to the heuristic time of the MIP solution
// block (ZQ_DINFO_MIP_HEU_TIME), outside light nested searches.
//
// A run that found nothing is not made again from the same start: the same
// search, call site, heuristic levels, relaxation point, bounds and
// cutoff. The root's outer cut rounds call the sequence after each loop
// call, and a round whose cuts leave the relaxation point where it was
// would only repeat the neighbourhoods and dives of the run before (fiber:
// a second run on the same point, a fifth of its solve, for nothing).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "foundation/lmat.h"
#include "mip/mip_state.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_repeat.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kAgreeTol = 1e-5;     // relaxation and incumbent agree on a column
constexpr double kNoLimitLeft = 36000; // time left without a time limit
constexpr int kStrongCap = 10;         // strong-branching level while the sequence runs
constexpr int kPairsLevel = 5;         // least heuristic level of the knapsack pairs
constexpr double kBlockGap = 0.001;    // least relative gap of the block dive
// least relative gap of the relaxed general-integer step, which closer to
// the bound only spends its limits
constexpr double kSmallGap = 0.01;
// the engine solves the blocks without the dive's fixings in them
constexpr int kBlockSolveMode = 2;
constexpr double kPolishAlpha = 0.6;   // least agreement share of root polishing

bool deterministic(const bnbdata *bnb) { return (bnb->general_mode & 2) != 0; }
bool has_incumbent(const bnbdata *bnb) { return bnb->has_incumbent > 0 && bnb->inc_x; }

// Work of the search so far, its sub-MIPs included.
double current_work(const bnbdata *bnb) {
  return bnb->work_w_sim * bnb->iter_sim + bnb->work_w_ipm * bnb->iter_ipm +
         bnb->work_w_nlp * bnb->iter_nlp + bnb->submip_work;
}

// Relative gap of the search, 1e30 without an incumbent.
double rel_gap(bnbdata *bnb) {
  if (!has_incumbent(bnb)) return 1e30;
  double bound = 0, obj = 0;
  bnb_get_best_obj(bnb, &bound, &obj);
  const double B = std::max(bnb->best_bound, bound);
  return std::fabs(bnb_sense(bnb) * B - bnb->best_obj) / (std::fabs(bnb->best_obj) + 1);
}

// The wall-clock time of the call goes to the heuristic time of the MIP
// blocks the host reads.
void add_heu_time(bnbdata *bnb, lt_time t0) {
  if (light_sub_mip(bnb)) return;
  const lt_time now = lt_get_realtime();
  const lt_time spent = lt_diff_time(&now, &t0);
  ZQmipsol *blocks[2] = {bnb->model->mipsol, bnb->orig_model ? bnb->orig_model->mipsol : nullptr};
  if (blocks[1] == blocks[0]) blocks[1] = nullptr;
  for (ZQmipsol *s : blocks)
    if (s) s->heu_time = lt_add_time(&s->heu_time, &spent);
}

// Integer columns whose relaxation and incumbent values differ.
int count_disagreeing(const bnbdata *bnb) {
  int n = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (bnb->ip.ilb[i] == bnb->ip.iub[i]) continue;
    const int j = bnb->ip.intlist[i];
    if (std::fabs(bnb->relax.x[j] - bnb->inc_x[j]) > kAgreeTol) ++n;
  }
  return n;
}

// The state the dives of one sequence share.
struct run {
  bnbdata *bnb;
  cut_ctx *ctx;
  cut_stats *stats;
  int *ncuts;
  int *err;
  int *stop;
  int lead;
  dive_outputs out;
  int result = 0;
  int last = 0;  // result of the latest dive
  // A dive ran without the set-row rules where the model would have them,
  // or the second dive ran on their other side: the closing dive stays out.
  bool dive_mark = false;
  int depth_mode = 2;  // depth of the main dives' share rules, read by the closing dive
  bool dive_infeas = false;  // a structure dive's neighbourhood was infeasible
  bool extra_dives = false;  // the first call of the search: the structure dives may run
  // gap and incumbent before the neighbourhood steps, for the dives' gap test
  double gap0 = 1e30, obj0 = 0;
};

constexpr double kClosingGapAdd = 10;  // extra objective slack of the closing dive's cost rule
constexpr int kClosingSolveMode = 1;   // the engine's mode for the closing dive's sub-MIP
constexpr int kSecondTargetShare = 5;  // the second dive's target: this share of the first's fixings
constexpr double kBlockGapAdd = 10;    // extra objective slack of the block dive's cost rule
constexpr int kBlockDepth = 2;         // share rules' depth of the block dive

int run_dive(run &r, const dive_settings &set0, int *target) {
  dive_settings set = set0;
  set.lead = r.lead;
  const int res =
      do_name_guess_branching(r.bnb, r.ctx, r.stats, set, r.ncuts, target, &r.out, r.err);
  if (r.out.stop) *r.stop = r.out.stop;
  r.last = res;
  return res;
}

int dive(run &r, sequence_dive kind, int max_cuts, int root_lp, int budget_share, int *target) {
  return run_dive(
      r, sequence_dive_settings(r.bnb, kind, max_cuts, root_lp, budget_share, r.out.nfixed),
      target);
}

// The settings the main reduced-cost dives share: the set-row rules where
// the root relaxation is at hand and the model is not too narrow for them
// (wide), a cap on the scan's fixings, the depth of the share rules, and
// whether the fractional rule goes on past its share stop (light).
struct main_dive {
  int nb_pass = 0;    // the set-row rules of the root relaxation
  bool wide = true;   // the model is wide enough for the set-row rules
  int fix_cap = -1;   // most fixings of the scan (below 1: no cap)
  int depth = 2;      // depth of the share rules
};

// A main dive with or without its depth and its light setting. It marks
// the run when it leaves out the set-row rules.
int main_dive_run(run &r, const main_dive &M, int max_cuts, int root_lp, int budget_share,
                  int *target, int depth, int light) {
  const int nb_pass = M.nb_pass && M.wide ? 1 : 0;
  dive_settings set{0, max_cuts, 0, root_lp, budget_share, 0, 0, depth, 0, nb_pass};
  set.light = light;
  set.fix_limit = M.fix_cap;
  if (!nb_pass) r.dive_mark = true;
  return run_dive(r, set, target);
}

// The checks between dives: stop requested, a stopped sub-MIP, or an
// approximately optimal search.
bool must_stop(run &r) {
  if (*r.err || *r.stop || r.out.stopped) return true;
  double gap = 0, left = 0;
  return bnb_check_approx_opt(r.bnb, &gap, &left) != 0;
}

// The second reduced-cost dive: after a dive whose neighbourhood was
// infeasible, while nothing is found (no point, no improvement of this
// run) and the gap test holds. With columns fixed by that dive it takes
// the other side of the set-row rules (run when the first left them out,
// left out when it ran them) and a fifth of those fixings as its own
// target, so that a far smaller neighbourhood is searched; the search's
// adaptive target stays as the first dive left it. Without any fixing it
// is the same dive again, on the search's target.
// A fifth of fewer than five fixings is a target of none: the dive's
// rules would stop at once and leave nothing to solve, so it is not made.
bool second_dive_applies(const run &r, bool gap_ok) {
  const bnbdata *bnb = r.bnb;
  const int nf = r.out.nfixed;
  const bool open = nf == 0 || (!light_sub_mip(bnb) && !has_incumbent(bnb));
  return open && (nf == 0 || nf >= kSecondTargetShare) && r.last < 0 && r.result == 0 && gap_ok;
}

int second_dive(run &r, int max_cuts, int root_lp, int budget_share, int *target) {
  const int nb_pass = root_lp ? 1 : 0;  // the set-row rules of the first dive
  const bool none_fixed = r.out.nfixed < 1;
  int own_target = r.out.nfixed / kSecondTargetShare;
  dive_settings set{0, max_cuts, 0, root_lp, budget_share, 0, 0, -1, 0,
                    none_fixed ? nb_pass : 1 - nb_pass};
  set.lead = r.lead;
  const int res = do_name_guess_branching(r.bnb, r.ctx, r.stats, set, r.ncuts,
                                          none_fixed ? target : &own_target, &r.out, r.err);
  if (r.out.stop) *r.stop = r.out.stop;
  r.last = res;
  // The second dive of the first one's other side marks the run when it
  // leaves the set-row rules out of a first dive that had them, and so
  // does the same dive again without them.
  if (set.nb_pass == 0) r.dive_mark = true;
  return res;
}

// Rows of the covering classes.
int cover_rows(const bnbdata *bnb) {
  int k = 0;
  for (int i = 0; bnb->lp.rowclass && i < bnb->lp.m; ++i)
    k += bnb->lp.rowclass[i] == RCLS_COVER || bnb->lp.rowclass[i] == RCLS_COVER_R;
  return k;
}

// The depth of the main dives' share rules: 3 on a small all-integer model
// (or any model below 5000 integer columns from heuristic level 6), 1 at a
// low heuristic level on a large or mixed model, else 2; at most 2 on a
// model of many integer columns per row. On a model of many columns per
// row (or far more rows than columns), the low heuristic levels dive at
// least at depth 2 where covering rows make half the rows; nonlinear rows
// take depth 2 for a depth below 3. Sets many_cols_out for such a model
// of many columns at a low level.
int main_depth(const bnbdata *bnb, bool *many_cols_out) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint, level = bnb->heulevel;
  const bool light = light_sub_mip(bnb);
  int depth = 2;
  if ((level < 6 && nint <= 99 && nint == n) || (level >= 6 && nint < 5000))
    depth = 3;
  else if (level <= 3 && (light ? nint > 10000 : (nint > 100 || n != nint)))
    depth = 1;
  if (5 * m < nint) depth = std::min(depth, 2);
  const int q = n / (m + 1);
  int nbin = 0;
  for (int i = 0; i < nint; ++i) nbin += bnb->ip.ilb[i] == 0 && bnb->ip.iub[i] == 1;
  const bool many_cols = (q > 10 && (m < 1001 || q > 100)) || (10 * n < m && n < 2001) ||
                         (m < 500 && n < 2 * nbin && q > 7);
  *many_cols_out = many_cols && !light && level <= 3;
  if (*many_cols_out) {
    if (m < 2 * cover_rows(bnb)) depth = std::max(depth, 2);
  } else if (bnb->lp.nnlrow && depth < 3) {
    depth = 2;
  }
  return depth;
}

// Too narrow for the set-row rules: many integer columns per row, or a
// small all-integer model with fewer than five rows per integer column.
bool wide_model(const bnbdata *bnb) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  return !(10 * m < nint || (nint < 100 && m < 5 * nint && n == nint));
}

// More than one block of the search's independent integer blocks is not
// finished yet.
bool open_blocks(const bnbdata *bnb) {
  const submip_blocks *B = bnb->blocks;
  return B && B->nblk >= 2 && B->nblk - B->finished() > 1;
}

bool approx_opt(bnbdata *bnb);
bool agreement_step_applies(const bnbdata *bnb);

// Integer columns basic in the relaxation's basis (0 when it cannot be read).
int basic_int_count(bnbdata *bnb) {
  std::vector<int> cstat(static_cast<size_t>(bnb->model->nvars) + 1, -1),
      rstat(static_cast<size_t>(bnb->model->ncons) + 1, -1);
  if (name_getbasis(bnb, cstat.data(), rstat.data()) != 0) return 0;
  int n = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) n += cstat[static_cast<size_t>(bnb->ip.intlist[i])] >= 0;
  return n;
}

constexpr double kDeepGapAdd = 10;  // extra objective slack of the second deep dive
enum class deep_outcome { none, ran, done };

// The deep dives after the main ones found nothing: when the latest dive
// came back empty after an infeasible neighbourhood (or fixed nothing, or
// every column of a nonlinear model), while less than one and a half
// budgets are used. First the share rules at a deeper level over the
// latest dive's fixings, then, after an infeasible neighbourhood or none
// fixed, a wider objective slack over half (an eighth after a presolve
// proved it infeasible) of the basic integer columns. Both leave the
// set-row rules out, so the closing dive stays out after them.
template <class GapTest>
deep_outcome deep_dives(run &r, const main_dive &M, int max_cuts, int root_lp, int budget_share,
                        const sequence_budget &B, GapTest gap_test) {
  bnbdata *bnb = r.bnb;
  const int nint = bnb->ip.nint, n = bnb->lp.n;
  const bool inc = has_incumbent(bnb);
  const bool tail = r.last == 0 && !*r.stop && sequence_budget_within(bnb, B, 3, 2) &&
                    !r.out.stopped && gap_test();
  int nbasic = -1;
  auto basic = [&] { return nbasic < 0 ? nbasic = basic_int_count(bnb) : nbasic; };
  const bool first = (r.result < 0 || r.out.pre_infeas || (r.out.infeas_flag && !inc)) &&
                     (M.nb_pass == 1 || bnb->heu_budget) &&
                     ((10 * basic() < 9 * nint && nint > 500) || nint < 10 * n);
  const bool second = (r.out.nfixed == 0 && r.result < 0) ||
                      (r.out.nfixed == nint && bnb->lp.nnlrow);
  const bool below_root = !root_lp && !inc && !bnb->usecutoffobj;
  if (!((first || second) && tail) && !below_root) return deep_outcome::none;
  ++runs().deep_dives;
  int &target = bnb->fix_target;
  int depth = r.depth_mode + 1;
  const int nfixed = r.out.nfixed;
  if (nfixed > 0) depth = std::min(10, std::max(nint / nfixed, depth));
  if (r.out.pre_infeas) depth *= 2;
  r.depth_mode = depth;
  const int earlier = r.result;
  int res = r.result;
  // A far looser target for the deep dives and whatever dives after them:
  // the estimate's model-sense value a tenth when negative, ten times
  // otherwise (the sequence puts the estimate back at its exit).
  bnb->obj_estimate = deep_dive_estimate(bnb);
  if (nfixed > 0) {
    dive_settings set{0, max_cuts, 0, root_lp, budget_share, 0, 0, depth, 0, 0};
    set.light = 1;
    set.fix_limit = M.fix_cap;
    r.dive_mark = true;
    res = run_dive(r, set, &target);
    if (res == 2 || must_stop(r)) {
      r.result = std::max(res, earlier);
      return deep_outcome::done;
    }
  }
  const bool pre = r.out.pre_infeas != 0;
  if (((r.dive_infeas && basic() > 10 && bnb->heulevel > 3) || r.out.nfixed == 0 || pre) &&
      !*r.stop && gap_test()) {
    r.depth_mode += 2;
    const int share = pre ? basic() / 8 : basic() / 2;
    dive_settings set{0, max_cuts, kDeepGapAdd, root_lp, budget_share, 0, 0, r.depth_mode, 0, 0};
    set.fix_limit = share / 2;
    r.dive_mark = true;
    res = run_dive(r, set, &target);
    if (res == 2) {
      r.result = std::max(res, earlier);
      return deep_outcome::done;
    }
  }
  // The earlier result folds back in by a plain max (a negative earlier
  // result is an infeasible neighbourhood, not a success).
  r.result = std::max(res, earlier);
  return deep_outcome::ran;
}

// Integer columns of the one-sided classes, and fixed ones of any class.
int onesided_count(const bnbdata *bnb) {
  int k = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int c = bnb->lp.colclass ? bnb->lp.colclass[bnb->ip.intlist[i]] : 0;
    const bool one = c == 3 || c == 4 || c == 17 || c == 18 || c == 21 || c == 22;
    k += one || bnb->ip.ilb[i] == bnb->ip.iub[i];
  }
  return k;
}

constexpr double kStructFrac = 0.075;       // rounding distance of the third structure dive
constexpr double kStructFracSmall = 0.1;    // ... on at most 100 integer columns
constexpr double kDefaultFracTol = 0.001;

// The structure dives of a search's first call: the sorted sweep over the
// nonbasic columns with the set-row rules and no cuts, on a nonlinear model
// of many covering rows (after the rounds), on a model of mostly one-sided
// integer columns, or, with far fewer integer columns than columns, on one
// whose integer columns are nearly all basic (rounding from a wider
// distance). True when the run goes on to the closing dive.
bool structure_dives(run &r, main_dive &M, int root_lp, int budget_share, bool *again) {
  bnbdata *bnb = r.bnb;
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  int &target = bnb->fix_target;
  const int L = light_sub_mip(bnb) || !M.nb_pass || bnb->lp.nnlrow ? 1 : 0;
  auto sweep = [&](int depth, int light, double frac_tol) {
    dive_settings set{0, 0, 0, root_lp, budget_share, 0, 0, depth, 1, 1};
    set.light = light, set.frac_tol = frac_tol;
    ++runs().structure_dives;
    return run_dive(r, set, &target);
  };
  if (!light_sub_mip(bnb) && r.lead > 0 && cover_rows(bnb) >= m / 4 && bnb->lp.nnlrow) {
    const int res = sweep(-1, 1, kDefaultFracTol);
    if (res == 2 || must_stop(r)) {
      r.result = std::max(r.result, res);
      return true;
    }
    *again = res < 1;
    r.result = std::max(r.result, res > 0 ? 1 : 0);
  }
  const int onesided = onesided_count(bnb);
  int res = 0;
  if (nint < 4 * onesided && (nint > 10000 || 10 * onesided >= 9 * nint)) {
    res = sweep(-1, L, kDefaultFracTol);
    if (res < 0) r.dive_infeas = true;
  } else if (10 * nint < n && 9 * nint < 10 * basic_int_count(bnb)) {
    res = sweep(r.depth_mode, 1, nint > 100 ? kStructFrac : kStructFracSmall);
    r.dive_infeas = res < 0;
  } else {
    return false;
  }
  M.wide = !r.out.infeas_flag;
  if (res == 2 || must_stop(r)) {
    r.result = std::max(r.result, res);
    return true;
  }
  if (res > 0) *again = false, r.result = std::max(r.result, 1);
  return false;
}

// The dives of one sequence before the closing dive; false when an error
// ends the sequence, true when it goes on to the closing dive (also from
// the checks between dives).
bool dive_steps(run &r, int max_cuts, int root_lp, int budget_share, const sequence_budget &B) {
  bnbdata *bnb = r.bnb;
  int &target = bnb->fix_target;
  const double gap0 = r.gap0, obj0 = r.obj0;
  // On independent blocks one dive solves the blocks one by one, each
  // without the dive's fixings inside it, and replaces the other dives.
  if (has_incumbent(bnb) && root_lp && !light_sub_mip(bnb) && gap0 > kBlockGap && r.lead < 1 &&
      open_blocks(bnb)) {
    r.result = std::max(r.result, std::max(0, dive(r, sequence_dive::blocks, max_cuts, root_lp,
                                                   budget_share, &target)));
    return true;
  }
  auto gap_test = [&] {
    const double gap = rel_gap(bnb);
    return (gap >= gap0 || gap > 0.001) && (bnb->best_obj == obj0 || gap > 0.01);
  };
  if (has_incumbent(bnb) && !light_sub_mip(bnb) && 10 * count_disagreeing(bnb) < bnb->ip.nint) {
    r.result = std::max(
        r.result, dive(r, sequence_dive::incumbent, max_cuts, root_lp, budget_share, &target));
    if (must_stop(r)) return true;
  }
  main_dive M;
  M.nb_pass = root_lp ? 1 : 0;
  M.wide = wide_model(bnb);
  bool many_cols = false;
  M.depth = main_depth(bnb, &many_cols);
  r.depth_mode = M.depth;
  const int n = bnb->lp.n, nint = bnb->ip.nint;
  const int light = light_sub_mip(bnb) || !M.nb_pass || bnb->lp.nnlrow ? 1 : 0;
  // On a model of a large continuous part (or a small integer part beside
  // any continuous one) the continuous-first dive comes before the others:
  // the one sweep over the nonbasic columns, then, when it left columns to
  // the fractional rule's limits, the same with that rule past its share
  // stop. Once it ran the reduced-cost dive does not follow it (it would
  // need an all-integer model).
  bool again = true, cont_first = false;
  if (root_lp && r.extra_dives) {
    // Binary agreement on models whose general integers are one-sided,
    // after the block and incumbent dives, before the structure dives.
    if (agreement_step_applies(bnb)) {
      if (do_gint_heu_bin(bnb, budget_share, r.err)) r.result = std::max(r.result, 1);
      if (*r.err) {
        r.result = std::min(r.result, 1);
        return false;
      }
    }
    if (structure_dives(r, M, root_lp, budget_share, &again)) return true;
  }
  const bool cont_part = (n - nint > 1000 && n < 10 * (n - nint)) || (nint < 100 && n > nint);
  if (!(again && cont_part && M.depth != 1 && (many_cols ? 1 : 0) + bnb->heulevel <= 3 &&
        gap_test())) {
    again = true;
  } else {
    again = false, cont_first = true;
    ++runs().continuous_first;
    int res = main_dive_run(r, M, max_cuts, root_lp, budget_share, &target, -1, light);
    if (r.out.infeas_flag) M.wide = false;
    if (res == 0 && r.out.frac_flag && !*r.stop && !r.out.stopped && !approx_opt(bnb) &&
        gap_test())
      res = main_dive_run(r, M, max_cuts, root_lp, budget_share, &target, -1, 1);
    if (res == 2 || must_stop(r)) {
      r.result = res;
      return true;
    }
    r.result = std::max(r.result, res);
    if (r.out.nfixed == 0) M.depth = r.depth_mode = 1, again = n == nint;
  }
  if (nint < 10 * r.out.nfixed && nint < 100) M.fix_cap = r.out.nfixed / 2;
  // The reduced-cost dive while less than two thirds of the budget are
  // used, with the one sweep over the nonbasic columns (vpm2 dived at the
  // share rules' depth 1 takes 409 nodes instead of 128).
  if (again && sequence_budget_within(bnb, B, 2, 3) && gap_test()) {
    const int first = main_dive_run(r, M, max_cuts, root_lp, budget_share, &target, -1,
                                    light || cont_first ? 1 : 0);
    r.result = std::max(r.result, first);
    if (*r.err || must_stop(r)) return true;
    // A narrow model whose neighbourhood without the set-row rules was
    // infeasible while nothing is found reopens them; a dive that left
    // some columns to the fractional rule's limits goes on with the
    // fractional rule past its share stop. Both at the share rules' depth.
    const bool reopen = !has_incumbent(bnb) && !M.wide && r.out.infeas_flag;
    if (reopen) M.wide = true;
    if ((first == 0 && r.out.frac_flag && gap_test()) || (reopen && !light_sub_mip(bnb))) {
      r.result = std::max(r.result, main_dive_run(r, M, max_cuts, root_lp, budget_share, &target,
                                                  M.depth, 1));
    }
    if (r.result == 2 || must_stop(r)) return true;
  }
  if (!cont_first && second_dive_applies(r, gap_test())) {
    r.result = std::max(r.result, second_dive(r, max_cuts, root_lp, budget_share, &target));
    if (r.result == 2 || must_stop(r)) return true;
  }
  // The first dive of the run was driven by the packing-row rule and found
  // no point: the same rules without the set-row pass and without a depth.
  if (r.out.dive_calls == 1 && r.out.gub_mode && !has_incumbent(bnb)) {
    ++runs().packing_retry;
    dive_settings set{0, max_cuts, 0, root_lp, budget_share, 0, 0, -1, 0, 0};
    r.dive_mark = true;
    const int res = run_dive(r, set, &target);
    r.result = std::max(r.result, res);
    if (res == 2) return false;
  }
  if (deep_dives(r, M, max_cuts, root_lp, budget_share, B, gap_test) == deep_outcome::done)
    return false;
  // On independent blocks, or below the root before any point without a
  // cutoff, the engine's first mode takes the last neighbourhood.
  const bool below_root = !root_lp && !has_incumbent(bnb) && !bnb->usecutoffobj;
  const bool blocks = bnb->blocks && bnb->blocks->nblk > 1;
  if ((blocks || below_root) && !light_sub_mip(bnb) && (!root_lp || rel_gap(bnb) > 0.01)) {
    ++runs().last_block_dive;
    dive_settings set{0, max_cuts, kDeepGapAdd, root_lp, budget_share, kClosingSolveMode, 0,
                      r.depth_mode, 0, 0};
    set.fix_limit = r.out.nfixed / 2;
    r.dive_mark = true;
    r.result = std::max(r.result, run_dive(r, set, &target));
    return false;
  }
  return true;
}

// The closing dive, after at most one dive of this run and none that kept
// the closing dive out: the threshold rule at the main dives' depth with
// the objective slack widened, the scan capped at two thirds of the
// integer columns, no set-row rules, the sub-MIP in the engine's mode 1.
void closing_dive(run &r, int max_cuts, int root_lp, int budget_share) {
  bnbdata *bnb = r.bnb;
  if (*r.err || r.out.dive_calls > 1 || r.dive_mark || !root_lp || light_sub_mip(bnb)) return;
  ++runs().closing;
  const dive_settings set =
      sequence_closing_settings(bnb, max_cuts, root_lp, budget_share, r.depth_mode);
  r.result = std::max(r.result, run_dive(r, set, &bnb->fix_target));
}

void dives(run &r, int max_cuts, int root_lp, int budget_share, const sequence_budget &B) {
  if (dive_steps(r, max_cuts, root_lp, budget_share, B)) closing_dive(r, max_cuts, root_lp, budget_share);
}

bool approx_opt(bnbdata *bnb) {
  double gap = 0, left = 0;
  return bnb_check_approx_opt(bnb, &gap, &left) != 0;
}

bool in_sub_mip(const bnbdata *bnb) { return bnb->nested || bnb->sub_level > 0; }

// Counts of the integer columns that decide the general-integer steps.
struct int_counts {
  int range1 = 0;           // bounds k, k + 1
  int general = 0;          // wider ranges
  int general_onesided = 0; // of those, one-sided by their column class or flag
};

int_counts count_ints(const bnbdata *bnb) {
  constexpr int kOneSidedFlag = 0x8000;
  int_counts c;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    const long range = static_cast<long>(bnb->ip.iub[i]) - bnb->ip.ilb[i];
    if (range == 1) ++c.range1;
    if (range > 1) {
      ++c.general;
      const int cls = bnb->lp.colclass ? bnb->lp.colclass[j] : 0;
      const bool flag = bnb->lp.colflags && (bnb->lp.colflags[j] & kOneSidedFlag);
      if (cls == 3 || cls == 4 || cls == 21 || cls == 22 || flag) ++c.general_onesided;
    }
  }
  return c;
}

bool agreement_applies(const bnbdata *bnb, const int_counts &c) {
  return bnb->ip.nint < 4 * c.range1 && c.general > 0 && c.general == c.general_onesided &&
         has_incumbent(bnb);
}

bool agreement_step_applies(const bnbdata *bnb) { return agreement_applies(bnb, count_ints(bnb)); }

// Free binaries (integer bounds 0 and 1) by column: 1, others 0; with
// in_rows set only those that lie in a set-packing row.
std::vector<int> binary_marks(const bnbdata *bnb, bool in_rows) {
  std::vector<int> marks(static_cast<size_t>(bnb->lp.n), 0);
  std::vector<char> in(static_cast<size_t>(bnb->lp.n), in_rows ? 0 : 1);
  const lmat *A = bnb->lp.arow;
  for (int row = 0; in_rows && A && row < bnb->lp.m && row < A->nvec; ++row) {
    const int cls = bnb->lp.rowclass[row];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    for (int k = A->starts[row]; k < A->starts[row + 1]; ++k)
      in[static_cast<size_t>(A->indices[k])] = 1;
  }
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    if (bnb->ip.ilb[i] == 0 && bnb->ip.iub[i] == 1 && in[static_cast<size_t>(j)])
      marks[static_cast<size_t>(j)] = 1;
  }
  return marks;
}

// The set-packing neighbourhoods: GUB RINS after the rounds of a root call
// with an incumbent, the one-member rule otherwise, on models whose integer
// columns lie in disjoint set-packing rows; GUB RINS alone on models where
// most integer columns do. True when a heuristic ran.
bool gub_step(run &r, int max_cuts, int root_lp) {
  bnbdata *bnb = r.bnb;
  if (light_sub_mip(bnb) || *r.err || *r.stop) return false;
  const int gub = setpack_int_count(bnb);
  const int nint = bnb->ip.nint;
  const int ncuts0 = *r.ncuts, pool0 = cp_num_cuts(bnb->model);
  int done = 0;
  if ((gub == nint || (nint - gub < 10 && gub > 10)) && bnb->gub_disjoint) {
    const std::vector<int> marks = binary_marks(bnb, false);
    if (r.lead && has_incumbent(bnb))
      do_gub_heu_rins(bnb, r.ctx, marks.data(), r.ncuts, max_cuts, root_lp, r.err, &done);
    else
      do_gub_heu_rins_one(bnb, r.ctx, r.ncuts, max_cuts, root_lp, r.err, &done);
  } else if (has_incumbent(bnb) && nint < 2 * gub) {
    const std::vector<int> marks = binary_marks(bnb, true);
    const long marked = std::count(marks.begin(), marks.end(), 1);
    if (nint >= 2 * marked) return false;
    do_gub_heu_rins(bnb, r.ctx, marks.data(), r.ncuts, max_cuts, root_lp, r.err, &done);
  } else {
    return false;
  }
  if (done) *r.stop = done;
  if (*r.ncuts > ncuts0) r.result = std::max(r.result, 2);
  const int grown = cp_num_cuts(bnb->model) - pool0;
  if (r.stats && grown > 0) r.stats->contra_cuts += static_cast<unsigned>(grown);
  return true;
}

constexpr int kToDives = -1, kToClosing = -2;

// The neighbourhood steps before the dives. Returns kToDives to go on with
// the dives, kToClosing to go on with the closing dive alone, else the
// sequence's result.
int neighbourhoods(run &r, int max_cuts, int root_lp, int budget_share, const sequence_budget &B) {
  bnbdata *bnb = r.bnb;
  if (!bnb->nested) {
    bnb_knapsack_fix_heu(bnb, r.err, budget_share);
    if (*r.err) return 0;
    if (approx_opt(bnb)) return 1;
  }
  if (!bnb->nested && bnb->heulevel >= kPairsLevel) {
    int proven = 0;
    bnb_knapsack_fix_heu2(bnb, r.err, &proven, budget_share,
                          [&] { return !sequence_budget_within(bnb, B, 1, 1); });
    if (proven) *r.stop = 2;
    if (*r.err) return 0;
    if (*r.stop || approx_opt(bnb)) return 1;
  }
  // Polishing from the stored solutions (not in a sub-MIP below the root).
  if (!(root_lp == 0 && in_sub_mip(bnb))) {
    const double alpha = std::max(bnb->polish_alpha_target, kPolishAlpha);
    r.result = std::max(r.result, bnb_polishing_heu(bnb, bnb->relax.x, alpha, budget_share, r.err));
    if (*r.err) return 0;
    if (*r.stop || approx_opt(bnb)) return 1;
  }
  // The gap the dives' gap test compares with is the one after polishing,
  // before the neighbourhood steps: a point these find does not reopen
  // the dives.
  r.gap0 = rel_gap(bnb), r.obj0 = bnb->best_obj;
  int done = 0;
  // The host's partial start; a stop or an approximate optimum after it
  // goes on to the closing dive like the checks between dives.
  if (bnb->use_partialsol_level & 0x12) {
    r.result = std::max(r.result, std::max(0, do_parsol_heu(bnb, r.err, &done)));
    if (done) *r.stop = done;
    if (*r.err) return 0;
    if (*r.stop || approx_opt(bnb)) return kToClosing;
  }
  // Once per search and only before any incumbent: a dive from the pump's
  // partial integer point when it covers more than half the integer columns,
  // ahead of RINS and the set-packing neighbourhoods. Not on a model whose
  // columns are all integer and whose rows all have integral coefficients.
  if (!has_incumbent(bnb) && bnb->fp_part_count > 0 && !bnb->pump_dive_done &&
      !int_trivial_rows(bnb)) {
    bnb->pump_dive_done = 1;
    if (bnb->ip.nint < 2 * bnb->fp_part_count) {
      r.result = std::max(r.result, dive(r, sequence_dive::pump, max_cuts, root_lp, budget_share,
                                         &bnb->fix_target));
      if (*r.err) return 0;
      if (must_stop(r)) return kToClosing;
    }
  }
  // RINS and the set-packing neighbourhoods end the run only on a success
  // of RINS or an error; the dives' own checks read a stop they set.
  const double gap = std::fabs(bnb->cutoff - bnb->best_bound);
  if (bnb->obj_unit > 0 && 2.5 * bnb->obj_unit > gap && !in_sub_mip(bnb) && root_lp == 1) {
    const int res = do_fix_bin_heu_rins(bnb, r.ctx, r.ncuts, max_cuts, root_lp, r.err, &done);
    if (done) *r.stop = done;
    if (res > 0) return 2;
    if (*r.err) return 0;
  }
  if (gub_step(r, max_cuts, root_lp) && *r.err) return r.result;
  return kToDives;
}

// After the rounds of a root call: the relaxed general-integer heuristic,
// once per search, only while the tree is still empty and the relative gap
// is above 1% (closer to the bound its sub-MIP only met its branch limit:
// bell3a spent two thirds of its time there for nothing).
// The objective bisection follows, once per search, while the tree is empty
// and an incumbent is known, whatever the gap: close to the bound its own
// tests (too many levels between bound and incumbent, an objective without
// a step) end it before any level is searched, and where only a few levels
// are left it may close them by its objective cut.
void after_rounds(run &r, int call_site, int max_cuts, int budget_share) {
  bnbdata *bnb = r.bnb;
  if (in_sub_mip(bnb) || *r.err || bnb->open_nodes + bnb->parent_nodes != 0) return;
  if (call_site == 2 && !bnb->relaxgin_done && !bnb->is_transport && bnb->ntrees == 0) {
    bnb->relaxgin_done = 1;
    if (rel_gap(bnb) > kSmallGap && bnb_relaxgin_heu(bnb, r.err, budget_share) > 0)
      r.result = std::max(r.result, 1);
    if (*r.err) return;
  }
  if (!bnb->bisection_done && has_incumbent(bnb)) {
    const int res = bnb_branching_heu(bnb, r.ctx, r.ncuts, max_cuts, r.stats, r.err, budget_share);
    if (!*r.err) r.result = std::max(r.result, res);
  }
}

// Where a run of the sequence started: the search (its record and the
// start of its solve), the call site and its arguments, the heuristic
// levels and budget in force (the tree's better-bound step raises them for
// its root phase), and a fingerprint of the relaxation point, the integer
// and column bounds, the objective and the cutoff.
struct sequence_start {
  const bnbdata *owner = nullptr;
  uint64_t search = 0;
  lt_time solve{};
  int site = 0, lead = 0, root_lp = 0, max_cuts = 0, budget_share = 0;
  int heulevel = 0, model_level = 0, heu_budget = 0;
  uint64_t point = 0;
  double cutoff = 0;
};

uint64_t point_bits(double v) {
  constexpr double kGrid = 1e9, kGridMax = 1e9;  // nanounits, on values below 1e9
  if (!(std::fabs(v) < kGridMax)) return double_bits(v);
  return static_cast<uint64_t>(std::llround(v * kGrid));
}

sequence_start start_of(bnbdata *bnb, int site, int lead, int root_lp, int max_cuts,
                        int budget_share) {
  sequence_start k;
  k.owner = bnb, k.search = bnb->search_id, k.solve = bnb->solve_start;
  k.site = site, k.lead = lead, k.root_lp = root_lp;
  k.max_cuts = max_cuts, k.budget_share = budget_share;
  k.heulevel = bnb->heulevel, k.heu_budget = bnb->heu_budget;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, &k.model_level);
  uint64_t h = static_cast<uint64_t>(bnb->lp.n);
  // The point to within a nanounit (a re-solve after cuts that leave the
  // vertex where it was may move it in its last bits), and the working
  // bounds of every column and the objective (a record reused for another
  // model within the same millisecond tells its runs apart).
  const double *c = bnb->model->cost;
  for (int j = 0; j < bnb->lp.n; ++j) {
    h = hash_mix(h, point_bits(bnb->relax.x[j]));
    h = hash_mix(hash_mix(h, double_bits(bnb->lb[j])), double_bits(bnb->ub[j]));
    h = hash_mix(h, double_bits(c ? c[j] : 0.0));
  }
  for (int i = 0; i < bnb->ip.nint; ++i)
    h = hash_mix(hash_mix(h, static_cast<uint64_t>(bnb->ip.ilb[i])),
                 static_cast<uint64_t>(bnb->ip.iub[i]));
  k.point = h, k.cutoff = bnb->cutoff;
  return k;
}

bool same_start(const sequence_start &a, const sequence_start &b) {
  return a.owner == b.owner && a.search == b.search && same_time(a.solve, b.solve) &&
         a.site == b.site && a.lead == b.lead &&
         a.root_lp == b.root_lp && a.max_cuts == b.max_cuts && a.budget_share == b.budget_share &&
         a.heulevel == b.heulevel && a.model_level == b.model_level &&
         a.heu_budget == b.heu_budget && a.point == b.point && a.cutoff == b.cutoff;
}

// The start of the last run that found nothing (per thread: the sequence
// runs in the thread of its search).
thread_local sequence_start last_empty_run;
thread_local bool have_empty_run = false;

// The search whose first call of the sequence has run (per thread, as
// above): the structure steps belong to that first call alone.
struct first_call {
  const bnbdata *owner = nullptr;
  uint64_t search = 0;
  lt_time solve{};
};
thread_local first_call last_first_call;

bool take_first_call(const bnbdata *bnb) {
  if (last_first_call.owner == bnb && last_first_call.search == bnb->search_id &&
      same_time(last_first_call.solve, bnb->solve_start))
    return false;
  last_first_call = {bnb, bnb->search_id, bnb->solve_start};
  return true;
}

}  // namespace

sequence_budget make_sequence_budget(bnbdata *bnb, lt_time t0) {
  sequence_budget b{deterministic(bnb), 0, current_work(bnb), t0};
  if (b.by_work) {
    const double W = bnb->ref_work, c = W > 10 ? 30 : 50;
    b.limit = std::min(std::max(1800.0, 2 * W), std::max(100.0, c * W + 50));
    return b;
  }
  const double t = lt_get_dsec(bnb->max_lp_time);
  const double p = bnb->model->mip ? lt_get_dsec(bnb->model->mip->rs_mip_times[1]) : 0;
  const double c = t > 10 ? 30 : 50;
  b.limit = std::min(std::max(1800.0, 2 * t), std::max(100.0, c * t + 10 * std::min(p, 10.0)));
  const double R = bnb->has_timlim ? std::max(0.0, bnb->timlim - bnb_seconds_since(bnb->start_time))
                                   : kNoLimitLeft;
  double heu_min = 0;
  model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_HEUMINTIMLIM, &heu_min);
  if (heu_min > 0 && heu_min < 2 * R) b.limit = std::max(b.limit, heu_min);
  if (!light_sub_mip(bnb)) b.limit = std::min(b.limit, 2 * R / 3);
  return b;
}

int sequence_dive_depth(const bnbdata *bnb, bool *many_cols) { return main_depth(bnb, many_cols); }

bool sequence_wide(const bnbdata *bnb) { return wide_model(bnb); }

dive_settings sequence_closing_settings(const bnbdata *bnb, int max_cuts, int root_lp,
                                        int budget_share, int depth_mode) {
  dive_settings set{0, max_cuts, kClosingGapAdd, root_lp, budget_share, kClosingSolveMode, 0,
                    depth_mode, 0, 0};
  set.fix_limit = 2 * bnb->ip.nint / 3;
  return set;
}

dive_settings sequence_dive_settings(const bnbdata *bnb, sequence_dive kind, int max_cuts,
                                     int root_lp, int budget_share, int nfixed) {
  if (kind == sequence_dive::blocks) {
    // The threshold rule at depth 2 with the objective slack widened, the
    // scan capped at half the latest dive's fixings, no set-row rules; the
    // engine solves the blocks one by one without the fixings inside each.
    dive_settings set{0, max_cuts, kBlockGapAdd, root_lp, budget_share, kBlockSolveMode, 0,
                      kBlockDepth, 0, 0};
    set.fix_limit = nfixed / 2;
    return set;
  }
  // The pump's point and the incumbent give the fixings; the set-row rules
  // come first, the sorted sweep stands in for the reduced-cost rule, and
  // the fractional rule goes on past its share stop where the main dives'
  // does (a light sub-MIP, no root relaxation, nonlinear rows).
  const bool pump = kind == sequence_dive::pump;
  dive_settings set{pump ? 1 : 2, max_cuts, 0, root_lp, budget_share, 0, pump ? 1 : 0, -1, 1, 1};
  set.light = light_sub_mip(bnb) || !root_lp || bnb->lp.nnlrow ? 1 : 0;
  return set;
}

bool sequence_budget_within(bnbdata *bnb, const sequence_budget &b, double num, double den) {
  const double used = b.by_work ? current_work(bnb) - b.start : bnb_seconds_since(b.t0);
  return num * b.limit > den * used;
}

int name_guess_branching(bnbdata *bnb, cut_ctx *ctx, cut_stats *stats, int *ncuts, int max_cuts,
                         int root_lp, int budget_share, int *err, int *stop, int lead,
                         int call_site) {
  const lt_time t0 = lt_get_realtime();  // the time counts from entry on every path
  *stop = 0;
  if (bnb->ip.nint == 0 || !bnb->relax.x) return 0;
  const sequence_start start = start_of(bnb, call_site, lead, root_lp, max_cuts, budget_share);
  if (have_empty_run && same_start(start, last_empty_run)) {
    ++runs().sequences_repeated;
    return 0;
  }
  const int strong0 = bnb->strongbranchlevel;
  const double estimate0 = bnb->obj_estimate;
  bnb->strongbranchlevel = std::min(bnb->strongbranchlevel, kStrongCap);
  run r{bnb, ctx, stats, ncuts, err, stop, lead, {}, 0};
  r.extra_dives = take_first_call(bnb);
  const sequence_budget B = make_sequence_budget(bnb, t0);
  const int early = neighbourhoods(r, max_cuts, root_lp, budget_share, B);
  if (early >= 0) {
    r.result = std::max(r.result, early);
  } else {
    if (early == kToDives) dives(r, max_cuts, root_lp, budget_share, B);
    else closing_dive(r, max_cuts, root_lp, budget_share);
    const int_counts c = count_ints(bnb);
    if (!*err && !*stop && agreement_applies(bnb, c) && do_gint_heu_bin(bnb, budget_share, err))
      r.result = std::max(r.result, 1);
    after_rounds(r, call_site, max_cuts, budget_share);
  }
  bnb->strongbranchlevel = strong0;
  bnb->obj_estimate = estimate0;
  // Nothing found, filed or stopped: the same start would find nothing again.
  have_empty_run = r.result == 0 && !*err && !*stop && bnb->cutoff == start.cutoff;
  if (have_empty_run) last_empty_run = start;
  add_heu_time(bnb, t0);
  return r.result;
}

bool light_sub_mip(const bnbdata *bnb) { return bnb->nested && bnb->sub_kind < 2; }

}  // namespace submip
