// The between-node heuristics of the parallel search's node step, run by
// the master and by every slave before each step: a moved incumbent is
// rounded once more (its integers kept, the rest made cheaper), then either
// the stored solutions are polished at the last node's relaxation point,
// when enough branches have passed since the last polish, or the top
// heuristics and cut rounds run again with more effort, on a schedule that
// weighs the open nodes, the LPs solved and the time since their last call
// against what those calls found before. Their memory (credits, the counts
// at the last call) belongs to one loop and travels with the slave's loop
// state.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/heur/heur.h"
#include "mip/para/para.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace {

constexpr double kPolishMinGap = 1e-5;      // a closed gap leaves nothing to polish
constexpr int kPolishMinInterval = 10;      // branches between two polishes, at least
constexpr double kPolishAlphaMin = 0.01, kPolishAlphaMax = 0.5;  // share of agreeing columns to fix
constexpr int kGrowthStep = 5000;           // open nodes the tree grows by between calls
constexpr int kManyOpen = 15000, kLargeTree = 10000, kSmallTree = 3000, kBusyTree = 1500;
constexpr int kManyLps = 50000, kFewLps = 1000, kLongWaitLps = 500, kRecentLps = 5000;
constexpr int kLpsSinceIncumbent = 10000, kRefActiveDrop = 500;
constexpr double kNearGap = 0.1, kCloseGap = 0.005, kTightGap = 1e-4, kOpenGap = 5e-4;
constexpr double kLongWaitSeconds = 600;
constexpr int kHeuLevelForSol2 = 2;         // at or below it the top heuristics never rerun

bool has_incumbent(const bnbdata *b) { return b->bnb_status == BNB_INCUMBENT; }

// The reference bound moves when the best bound rises notably; the LP and
// open-node counts of that moment weigh the skip tests.
void track_reference(const bnbdata *b, para_head_state &h, int open) {
  const double tol = std::fmax(1e-4, b->relopttol) * (std::fabs(b->best_bound) + 1);
  const double big = std::fmax(0.01, b->relopttol) * (std::fabs(b->best_bound) + 1);
  if (h.ref_bound < b->best_bound - tol && (open < 20000 || h.ref_bound < b->best_bound - big))
    h.ref_lps = b->lp_solves, h.ref_bound = b->best_bound, h.ref_active = open;
}

bool polish_due(const bnbdata *b, double gap) {
  const int P = b->polish_num_branch_next;
  return gap > kPolishMinGap && b->nsol_pool > 1 && P > 0 &&
         std::max(P, kPolishMinInterval) + b->polish_at < b->branches;
}

// Whether the better-solution heuristic is skipped before its timing is
// weighed (the four tests in their order).
bool sol2_skipped(const bnbdata *b, const para_head_state &h, int A, double gap) {
  const int L = b->lp_solves, C = h.sol2_credit;
  if (C >= 1 && A <= h.sol2_active + kGrowthStep && (A <= kManyOpen || L <= h.sol2_lps + kManyLps))
    return true;
  if (has_incumbent(b) || b->usecutoffobj == 2) {
    const bool recent = L <= h.ref_lps + kRecentLps && gap <= kNearGap && C >= 1 &&
                        (A <= kGrowthStep || L <= b->lp_solves_at_incumbent + kLpsSinceIncumbent);
    const bool shrinking = A <= kGrowthStep && h.ref_active >= A + kRefActiveDrop;
    if (recent || shrinking) return true;
  }
  if (b->heulevel <= kHeuLevelForSol2) return true;
  const bool near = has_incumbent(b) && gap <= kCloseGap && (gap <= kTightGap || A <= kLargeTree);
  return near && !(gap > kOpenGap && C == 1);
}

// The timing of the better-solution heuristic: true when it runs now.
bool sol2_timed(const bnbdata *b, const para_head_state &h, int A, double timlim, double e) {
  const int L = b->lp_solves, C = h.sol2_credit;
  const double T = std::trunc(lt_get_hsec(b->max_lp_time));
  const double half = std::trunc(T / 2), lim = 0.5 * timlim + 8;
  const double t1 = std::fmin(std::fmin(lim, std::fmax(half, 100.0)), 600.0);
  const double t2 = std::fmax(half, 600.0), t3 = std::fmin(std::fmin(lim, std::fmax(T, 600.0)), 1200.0);
  // The record keeps no mode flag that defers the first timed call: the
  // timed branches are always open.
  constexpr bool bit2 = false;
  const bool node = b->cur_node != -1;
  enum { kRun, kFinal, kLarge } next = kLarge;
  if (C == 0 && !bit2 && e > t1) {
    if (node && A > kBusyTree) next = kRun;
    else if (node && L >= kFewLps) next = kFinal;
    else if (node && e > t2) next = kRun;
  } else if (C == 0) {
    if (A <= kSmallTree) next = kFinal;
    else if (!has_incumbent(b) && node) next = kRun;
  }
  if (next == kLarge) {
    if (A <= kLargeTree) next = kFinal;
    else if ((!bit2 && e > t3) || L > kManyLps || C == 0) next = kRun;
    else next = kFinal;
  }
  if (next == kRun) return true;
  return A >= h.sol2_active + kGrowthStep;
}

// The stored solutions polished at the last node's relaxation point, as the
// serial loop's tree polishing does (the top-of-tree form of the polish,
// entered from inside the tree, failed and left a slave's record unusable).
int run_polish(bnbdata *b, para_head_state &h) {
  int err = 0, ran = 0;
  const double alpha = std::min(kPolishAlphaMax, std::max(kPolishAlphaMin, b->polish_alpha_target));
  const int improved =
      b->relax.x ? submip::bnb_polishing_heu_tree(b, b->relax.x, 1, &err, alpha, &ran) : 0;
  h.polish_misses = improved ? 0 : h.polish_misses + 1;
  b->polish_at = b->branches;
  return err == ZQERR_USER_INTERRUPT ? err : 0;  // any other failure leaves the search as it was
}

int run_sol2(bnbdata *b, para_head_state &h, double e) {
  const int long_wait = b->lp_solves < kLongWaitLps && e > kLongWaitSeconds ? 1 : 0;
  const double before = b->best_obj;
  const int had = has_incumbent(b);
  int out = 0;
  const int rc = bnb_try_get_better_bound_ip_sol2(b, &out, long_wait);
  h.sol2_lps = b->lp_solves;
  h.sol2_active = std::max(h.sol2_active, bnb_para_num_active_node(b));
  if (rc == ZQERR_USER_INTERRUPT) return rc;
  const bool found = has_incumbent(b) && (!had || b->best_obj != before);
  h.sol2_credit += found ? 1 : 2;
  h.sol2_time = lt_get_realtime();
  return 0;
}

}  // namespace

void para_head_init(const bnbdata *b, para_head_state &h) {
  h = para_head_state{};
  h.last_incumbent = b->best_obj;
  h.sol2_time = lt_get_realtime();
  h.ref_bound = b->best_bound;
  h.ref_lps = b->lp_solves;
}

int para_node_head(bnbdata *b, para_head_state &h, double timlim) {
  if (has_incumbent(b) && b->best_obj != h.last_incumbent && b->heulevel > 0) {
    int found = 0;  // its result is not examined: a failed rounding leaves the incumbent
    bnb_improve_incumbent(b, 2, &found);
    h.last_incumbent = b->best_obj;
  }
  const int A = bnb_para_num_active_node(b);
  track_reference(b, h, A);
  const double gap = bnb_target_gap(b);
  if (polish_due(b, gap)) return run_polish(b, h);
  const double e = std::trunc(bnb_seconds_since(h.sol2_time) * 100) / 100;
  if (!para_sol2_due(b, h, A, timlim, e)) return 0;
  return run_sol2(b, h, e);
}

bool para_sol2_due(const bnbdata *b, const para_head_state &h, int open, double timlim,
                   double since) {
  return !sol2_skipped(b, h, open, bnb_target_gap(b)) && sol2_timed(b, h, open, timlim, since);
}
