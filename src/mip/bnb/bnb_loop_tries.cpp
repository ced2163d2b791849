// The node loop's own tries that leave the descent: the better-bound try
// between nodes (the root's closing heuristics again, with more effort,
// on a schedule that lets it run only once a search has grown large or slow)
// and the reduced-problem try at a node whose remaining problem is small but
// does not suit the enumerator (some integer columns are already fixed at
// the node while their working bounds are still one apart). Both keep their
// state in a small record the loop carries, so the parallel search's node
// step can use them too.
#include <algorithm>
#include <cmath>

#include "foundation/lt_time.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "tarvo.h"

namespace {

constexpr int kOpenMargin = 5000;          // open nodes beyond the largest seen at a run
constexpr int kManyOpen = 15001;           // open nodes that allow a rerun of the same size
constexpr int kRerunSolves = 50000;        // relaxations between reruns of the same size
constexpr int kStaleSolves = 5000;         // relaxations since the bound last rose notably
constexpr double kFarGap = 0.1;            // relative gap that counts as far
constexpr int kOpenDrop = 500;             // open nodes the tree shrank by since the record
constexpr int kSmallTree = 5000;           // open nodes of a small tree
constexpr int kSolvesSinceIncumbent = 10000;
constexpr int kMinHeuLevel = 2;            // heuristic levels up to this never run it
constexpr double kNearGap = 0.005, kTinyGap = 1e-4, kRunGap = 5e-4;
constexpr int kMediumTree = 10000;
constexpr double kFirstWait = 600, kShortWait = 100, kLongWait = 1200;  // seconds
constexpr int kBusyOpen = 1500, kQuietOpen = 3000, kFewSolves = 1000;
constexpr int kGeneralModeNoWait = 0x2;    // general_mode bit: no wall-clock waits
constexpr int kEffortFewSolves = 500;      // relaxations below which a long interval asks more
constexpr double kLongInterval = 600;      // seconds

// Schedule steps that decide at once.
enum class step { skip, run, next, last };

// Step v (the first run): waits by the interval's wall-clock time.
step first_run(const bb_schedule_in &in) {
  const double wait = std::min({kFirstWait, in.lim_half, std::max(kShortWait, in.h / 2)});
  if (!in.no_wait && in.T > wait) {
    if (in.current_node && in.o > kBusyOpen) return step::run;
    if (in.L >= kFewSolves || in.no_wait) return step::last;
    if (in.T > std::max(kFirstWait, in.h / 2)) return step::run;
    return step::next;
  }
  if (in.o <= kQuietOpen) return step::last;
  if (!in.incumbent && in.current_node) return step::run;
  return step::next;
}

// Step vii: only a tree well beyond the largest seen at a run.
bool last_test(const bb_schedule_in &in) {
  return !(in.o < in.max_open + kOpenMargin || in.nested_light);
}

}  // namespace

bool bnb_better_bound_due(const bb_schedule_in &in) {
  const int o = in.o, L = in.L, r = in.r;
  if (r > 0 && o <= in.max_open + kOpenMargin && (o < kManyOpen || L <= in.L_last + kRerunSolves))
    return false;
  if (in.incumbent) {
    if (L > in.L_rec + kStaleSolves || in.g > kFarGap || r == 0) {
      if (in.o_rec >= o + kOpenDrop && o <= kSmallTree) return false;
    } else if (o <= kSmallTree || L <= in.L_inc + kSolvesSinceIncumbent) {
      return false;
    }
  }
  if (in.heulevel <= kMinHeuLevel) return false;
  const bool close = in.incumbent && in.g <= kNearGap && (in.g <= kTinyGap || o <= kMediumTree);
  if (in.nested_light || close) {
    const bool worth = in.g > kRunGap && (r == 1 || (in.nested_heavy && r == 0 && o > kSmallTree));
    if (!worth) return false;
  }
  if (r == 0) {
    const step s = first_run(in);
    if (s == step::run) return true;
    if (s == step::last) return last_test(in);
  }
  if (o > kMediumTree) {
    const double wait = std::min({kLongWait, in.lim_half, std::max(kFirstWait, in.h)});
    if (!in.no_wait && in.T > wait) return true;
    if (L > kRerunSolves || r == 0) return true;
  }
  return last_test(in);
}

void bb_schedule_start(bnbdata *bnb, bb_schedule *st) {
  *st = bb_schedule{};
  st->L_rec = bnb->lp_solves;
  st->interval_start = lt_get_realtime();
}

bb_schedule_in bnb_better_bound_inputs(const bnbdata *bnb, const bb_schedule &st) {
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj == 2;
  bb_schedule_in in;
  in.o = bnb->open_nodes;
  in.L = bnb->lp_solves;
  in.r = st.runs;
  in.L_last = st.L_last;
  in.L_rec = st.L_rec;
  in.o_rec = st.o_rec;
  in.L_inc = bnb->lp_solves_at_incumbent;
  in.max_open = st.max_open;
  in.T = bnb_seconds_since(st.interval_start);
  in.h = 100 * lt_get_dsec(bnb->max_lp_time);
  in.g = bnb_target_gap(bnb);
  in.incumbent = incumbent;
  in.heulevel = bnb->heulevel;
  in.nested_light = bnb->sub_level != 0 && bnb->sub_kind < 2;
  in.nested_heavy = bnb->sub_level != 0 && bnb->sub_kind >= 2;
  in.no_wait = (bnb->general_mode & kGeneralModeNoWait) != 0;
  in.current_node = bnb->cur_node >= 0;
  in.lim_half = bnb->has_timlim ? 0.5 * bnb->timlim + 8 : 1e30;
  return in;
}

int bnb_better_bound_step(bnbdata *bnb, bb_schedule *st, int mode, bool *handover) {
  const bb_schedule_in in = bnb_better_bound_inputs(bnb, *st);
  if (!bnb_better_bound_due(in)) return 0;
  const bool first_run = st->runs == 0;
  const int effort = in.L < kEffortFewSolves && in.T > kLongInterval ? 1 : 0;
  const double obj_before = bnb->best_obj, bound_before = bnb->best_bound;
  int out = 0;
  const int rc = bnb_try_get_better_bound_ip_sol2(bnb, &out, effort);
  st->L_last = bnb->lp_solves;
  st->max_open = std::max(st->max_open, in.o);
  // The try's own time caps end the try, not the loop (the loop's stop
  // tests see the search's limit at the next node).
  if (rc && rc != ZQERR_TIME_LIMIT) return rc;
  const bool moved = bnb->best_obj != obj_before || bnb->best_bound > bound_before;
  st->runs += moved ? 1 : 2;
  st->interval_start = lt_get_realtime();
  if (handover) {
    handover_in h;
    h.nfixed = bnb->nfixed;
    h.nint = std::max(bnb->nint_loaded, bnb->ip.nint);  // the integer list before any drop
    h.cut_mode = bnb->cut_mode;
    h.open = in.o;
    h.own_lp_solves = bnb->own_lp_solves;
    h.first_run = first_run;
    h.ntrees = bnb->ntrees;
    h.mode = mode;
    h.pool_solutions = bnb->nsol_pool;
    h.settled = moved;
    *handover = bnb_handover_wanted(h);
  }
  return 0;
}

// ---- The hand-over to a nested search -------------------------------------------------

namespace {

constexpr int kHandoverOpenLarge = 2000;    // open nodes from which the tree counts as large
constexpr int kHandoverOpenMany = 10000;    // open nodes of a large tree worth handing over
constexpr int kHandoverFewSolves = 5000;    // own relaxations of a small tree worth handing over
constexpr int kHandoverCode = 40;           // move tag of the way back to the root

}  // namespace

// A first run that settled something, with more than a quarter of the
// integer columns fixed, on a single tree with at most one pooled solution:
// the rest is left to a nested search of the root's problem.
bool bnb_handover_wanted(const handover_in &in) {
  if (!in.first_run || !in.settled || in.mode == 0 || in.ntrees != 0) return false;
  if (4 * in.nfixed <= in.nint || in.cut_mode != 0 || in.pool_solutions > 1) return false;
  return in.open >= kHandoverOpenLarge ? in.open > kHandoverOpenMany
                                       : in.own_lp_solves < kHandoverFewSolves;
}

int bnb_hand_over(bnbdata *bnb, int *finished) {
  *finished = 0;
  const int root = bnb->root_node;
  const int from = bnb_model_node(bnb);
  if (from >= 0 && root >= 0 && from != root) {
    int inf = -1;
    if (int rc = node_constructLP(from, root, bnb, &inf, kHandoverCode)) return rc;
  }
  if (root >= 0) bnb->cur_node = bnb->at_node = root;
  bnb_compress_tree_top(bnb);
  int done = 0;
  if (int rc = submip::bnb_solve_reduced_problem(bnb, &done)) {
    if (rc == ZQERR_USER_INTERRUPT) bnb->stop_reason = STOP_INTERRUPT;
    return rc;
  }
  if (done) {
    bnb->stop_reason = STOP_DONE;
    *finished = 1;
  }
  return 0;
}

// ---- The reduced-problem try at a node ------------------------------------------------

namespace {

constexpr int kFewFixed = 10;        // fixed-at-node columns of a small remaining problem
constexpr int kFewBinaries = 4;      // free binary columns below which the try is not worth it
constexpr int kManyContinuous = 99;  // continuous columns of a large remaining problem
constexpr int kDeepNode = 9;         // depth beyond which a large remaining problem is left
constexpr int kStateInterrupt = 2;   // state of a nested search stopped by an interrupt

}  // namespace

bool bnb_node_reduced_worth(const node_reduced_in &in) {
  if (in.K < 1) return false;
  if (in.gub_cover) return true;
  if ((in.K <= kFewFixed && (in.K < 2 || in.B / 2 >= in.K)) || in.B < kFewBinaries) return false;
  if (in.ncont > kManyContinuous && in.depth > kDeepNode && (in.near_bound || in.B <= kFewBinaries))
    return false;
  return true;
}

int bnb_node_reduced_try(bnbdata *bnb, const node_reduced_in &in, int *status, int *tries) {
  node_reduced_in q = in;
  q.gub_cover = find_gub_cover_all_ints_not_fixed(bnb) > 0;
  if (!bnb_node_reduced_worth(q)) return 0;
  if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) return rc;
  ++*tries;
  int out = 0, settled = 0;
  const int rc = bnb_try_get_better_bound_ip_sol(bnb, &out, &settled);
  if (rc == ZQERR_USER_INTERRUPT || out == kStateInterrupt) {
    *status = ZQERR_USER_INTERRUPT;
    return 0;
  }
  // The nested search's own time cap ends the try, not the loop.
  if (rc && rc != ZQERR_TIME_LIMIT) return rc;
  if (settled) *status = RLX_INFEASIBLE;  // nothing better is left below the node
  return 0;
}

int bnb_objcut_step(bnbdata *bnb) {
  if (!(bnb->obj_cut_flags & 2)) return 0;
  if (!(bnb->best_bound > bnb->obj_cut_level + bnb->obj_step_cut * bnb->inttol)) return 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int moved = 0;
  return bnb_add_objcut(&ctx, 0, 0, nullptr, nullptr, nullptr, nullptr, bnb->cutlevel_tree, 0,
                        &moved);
}
