// The dive of the parallel search's node step, run by the master and by
// every slave after a node's cut rounds: a node whose remaining problem is
// small enough is settled below it, either by the simple enumerator (when
// the node's structure suits it) or by a short nested search of the node's
// reduced problem. Which nodes qualify is weighed from the free binary-range
// and wider integer columns left at the node, how the node's objective lies
// between the global bound and the cutoff, and how often the reduced search
// already ran in this loop.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/para/para.h"
#include "mip/tree/tree.h"
#include "tarvo.h"

namespace {

constexpr double kNearShare = 0.25;     // share of the gap that counts as "near the bound"
constexpr double kCloseShare = 0.001;   // share of the gap that counts as "at the bound"
constexpr int kQuickMaxWeight = 5;      // free binaries + 2 x wider integers of a quick case
constexpr int kQuickMinFree = 4;        // free integer columns of a quick case, at least
constexpr int kQuickMinInts = 20;       // integer columns above which the quick case holds
constexpr int kWideBinaries = 13;       // free binaries below which a near node is enumerated
constexpr int kFewBinaries = 10;        // free binaries of a small remaining problem
constexpr int kDepthBinaries = 11;      // free binaries from which the depth rule gives up
constexpr int kFlatBinaries = 18;       // free binaries of a node on the global bound
constexpr int kFirstCalls = 3;          // reduced searches that are always allowed
constexpr int kStateInterrupt = 2;      // state of a nested search stopped by an interrupt

std::atomic<long> g_enumerations{0}, g_reduced{0}, g_settled{0};

bool solved_status(int st) {
  return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE;
}

// A settled node starts a new dive unless the first held list has a node of
// its depth (or, after the enumerator, the cutoff moved meanwhile).
bool new_dive_after(const bnbdata *b, int node) {
  const int depth = b->pool.nodes[node].depth;
  for (int k = 0; k < b->nlocal; ++k)
    if (b->pool.nodes[b->dive[k]].depth == depth) return false;
  return true;
}

}  // namespace

bool para_dive_wanted(const para_dive_in &in) {
  enum step { kEnumOrFollow, kDepth, kImprove, kCalls, kDive };
  const int fb = in.fb, fi = in.fi, D = in.calls, r = in.restricted;
  step k;
  if (fb + 2 * fi <= kQuickMaxWeight && fb + fi >= kQuickMinFree && !in.root && r == 0 &&
      in.nint > kQuickMinInts && in.V > in.s)
    k = kEnumOrFollow;
  else if (fi != 0)
    k = kDepth;
  else if (fb < kWideBinaries - 2 * r && in.V > in.s)
    k = kEnumOrFollow;
  else if (fb < kFewBinaries)
    k = in.enum_ok ? kDive : D < kFirstCalls ? kImprove : kCalls;
  else if (fb < kFlatBinaries - 3 * r && in.inttol > std::fabs(in.s - in.best_bound))
    k = kEnumOrFollow;
  else
    k = kDepth;
  if (k == kEnumOrFollow) k = in.enum_ok ? kDive : kDepth;
  if (k == kDepth) {
    if (fb >= kDepthBinaries) return false;
    if (D < kFirstCalls) k = kImprove;
    else if (fb >= kFewBinaries) return false;
    else k = kCalls;
  }
  if (k == kCalls) {
    if (D < 10 || (fb < 9 && D < 100) || (fb < 8 && D < 1000)) k = kImprove;
    else return false;
  }
  if (k == kImprove) return in.W > in.s && fi == 0;
  return true;
}

para_dive_counts para_dive_stats() {
  return {g_enumerations.load(std::memory_order_relaxed), g_reduced.load(std::memory_order_relaxed),
          g_settled.load(std::memory_order_relaxed)};
}

para_dive_in para_dive_inputs(const bnbdata *b, int node, const bnb_dive_io &io, int calls) {
  const double a = std::fmin(kNearShare, b->half), c = std::fmin(kCloseShare, b->half);
  para_dive_in in;
  in.fb = io.nbinfree, in.fi = io.ngen, in.enum_ok = io.enum_ok;
  in.root = b->pool.nodes[node].parent < 0;
  in.nint = b->ip.nint;
  in.V = b->cutoff * a + (1 - a) * b->best_bound;
  in.W = b->cutoff * c + (1 - c) * b->best_bound;
  in.s = bnb_sense(b) * b->relax.obj, in.best_bound = b->best_bound, in.inttol = b->inttol;
  in.calls = calls;
  // A nested search runs a restricted tree at its nesting level, as the
  // serial loop reads it.
  in.restricted = std::abs(b->sub_level);
  return in;
}

int para_node_dive(bnbdata *b, int node, int *calls, bnb_dive_io *io) {
  const int status = io->status;
  const int mode = b->enum_heumode;
  if (!solved_status(status) || (mode != 2 && mode != 4) || b->ip.nfrac <= 0) return 0;
  // The enumerator and the reduced search value points by the linear rows.
  if (b->is_nlp || b->lp.is_nonlinear) return 0;
  const para_dive_in in = para_dive_inputs(b, node, *io, *calls);
  if (!para_dive_wanted(in)) return 0;
  const double s = in.s;
  // What the node's own relaxation proves (minimisation sense).
  const double u = status == RLX_UNRELIABLE ? b->best_bound : s;
  const double cutoff = b->cutoff;
  if (in.enum_ok) {
    if (int rc = bnb_update_bounds_stack(b, b->dwork)) return rc;
    g_enumerations.fetch_add(1, std::memory_order_relaxed);
    int found = 0;
    if (int rc = bnb_enumerate_relaxation(b, nullptr, &found)) return rc;
    if (!found) return 0;  // declined, or nothing accepted: the node goes on
    io->new_dive = new_dive_after(b, node) && b->cutoff == cutoff;
  } else {
    node_reduced_in q;
    q.K = io->nfixshift, q.B = io->nbinfree, q.ncont = io->ncont;
    q.depth = b->pool.nodes[node].depth;
    q.near_bound = in.W <= s;
    q.gub_cover = find_gub_cover_all_ints_not_fixed(b) > 0;
    if (!bnb_node_reduced_worth(q)) return 0;
    if (int rc = bnb_update_bounds_stack(b, b->dwork)) return rc;
    g_reduced.fetch_add(1, std::memory_order_relaxed);
    int out = 0, done = 0;
    const int rc = bnb_try_get_better_bound_ip_sol(b, &out, &done);
    ++*calls;
    if (rc == ZQERR_USER_INTERRUPT || (!rc && out == kStateInterrupt)) {
      io->status = ZQERR_USER_INTERRUPT;  // the node's outcome then stops the step
      return 0;
    }
    if (rc == ZQERR_BRANCH_LIMIT || rc == ZQERR_ITER_LIMIT) return rc;
    if (rc) return 0;  // any other failure leaves the node as it was
    // Only a nested search that ran to its end settles the node: one that
    // stopped early proves nothing of the node's subtree.
    if (!done) return 0;
    io->new_dive = new_dive_after(b, node);
  }
  g_settled.fetch_add(1, std::memory_order_relaxed);
  // Nothing better is left below the node. Its relaxation still proves the
  // node's end by itself when the cutoff now lies at or below its bound.
  io->status = RLX_INFEASIBLE;
  io->eval = b->cutoff <= u;
  return 0;
}
