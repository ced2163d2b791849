// Tries at the top of the tree. Now and then the driver and the node loop
// leave the descent to work at the root with everything learnt since: solve
// the top relaxation again (do_top_optimize, bnb_do_reopt_top_tree with
// reduced-cost fixing, probing and cuts), run the root heuristics again with
// more effort, polish the stored solutions, or enumerate. Each
// try that works at the root moves the working model there from the node
// being processed and back again afterwards (top_visit), on every path, and
// gives cur_node back. What a try runs after that may still move them: the
// better-bound try's closing reduced-cost fixing compresses the tree top,
// which leaves the model at the root and makes the root cur_node when the
// node is branched already; the better-bound and polishing tries then
// prune the tree for the incumbents found meanwhile, and when that takes
// the node, the model, cur_node and at_node stand at its surviving
// ancestor. Either way the model stands at cur_node and at_node. Only an
// interrupt (2023) changes stop_reason; other errors go to the caller.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/probe/probe.h"
#include "mip/pump/pump.h"
#include "mip/small/simple_enum.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

int bnb_enumerate_relaxation(bnbdata *b, const double *w, int *found) {
  const int n = b->lp.n, m = b->lp.m, nint = b->ip.nint;
  const int liwork = 2 * n + m + nint + 4;
  const int ldwork = n + std::max(m, 2 * nint) + 4;
  std::vector<int> iwork(static_cast<size_t>(liwork));
  std::vector<double> dwork(static_cast<size_t>(ldwork));
  return bnb_simple_enumerator(b, b->relax.x, w, found, iwork.data(), dwork.data(), liwork, ldwork,
                               0, 0, nullptr, nullptr, nullptr, nullptr);
}

namespace {

constexpr int kSourceTop = 5;              // incumbent source of the tries' points
constexpr int kRoundEffort = 20;           // effort of the rounding dispatcher at the top
constexpr int kRoundTop = -2;              // its caller code after a top re-solve
constexpr int kRoundReopt = -100;          // its caller code in the re-optimisation
constexpr double kEnumMinTime = 10;        // seconds the enumerator needs before the tree
constexpr int kEnumSmallCount = 100;       // "few" binary-range columns or rows
constexpr double kEnumSlowLp = 2;          // seconds of a relaxation that count as slow
constexpr double kPolishMinGap = 1e-5;     // relative gap below which polishing is skipped
constexpr int kReoptFixedMany = 100;       // fixings that pay for another re-solve
constexpr double kCutVioTol = 0.00055625;  // violation that reactivates a pooled cut
constexpr double kSol2FarGap = 0.01;       // relative distance of the target that asks for effort
constexpr int kSol2ManyInts = 1000;        // integer columns that raise the model's level
constexpr int kReoptMaxPasses = 20;        // re-optimisation passes at most
constexpr int kDeterministicBit = 0x2;     // general mode bit: limits by work, not by time

bool solved_ok(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }
bool stop_error(int st) {
  return st == ZQERR_OUT_OF_MEMORY || st == ZQERR_ITER_LIMIT || st == ZQERR_TIME_LIMIT ||
         st == ZQERR_USER_INTERRUPT;
}

// Whether node k still hangs in the tree: every link up to the root is a
// live child link (a node pruned meanwhile is back in the free list, whose
// links are no child links).
bool attached(const bnbdata *b, int k) {
  const NodePool &p = b->pool;
  for (int steps = 0; k >= 0 && steps <= p.used; ++steps) {
    if (k == b->root_node) return true;
    const int P = p.nodes[k].parent;
    if (P < 0) return false;
    const Node &q = p.nodes[P];
    const bool linked = ((q.flags & NODE_CHILD1) && q.child1 == k) ||
                        ((q.flags & NODE_CHILD2) && q.child2 == k);
    if (!linked) return false;
    k = P;
  }
  return false;
}

// A visit of the root: the node being processed and the node the working
// model held, both given back by leave(). Incumbents found during the visit
// leave the tree as it is (the try prunes once the model is back on its
// node); should work at the top still take the node the model held out of
// the tree, the model stays at the root, as if the node had been fathomed
// with the model on it.
struct top_visit {
  bnbdata *b;
  int cur;   // cur_node at entry
  int back;  // node the model held, -1 when it held the root (or no tree)

  explicit top_visit(bnbdata *bnb) : b(bnb), cur(bnb->cur_node), back(-1) {}

  int enter(int new_cur) {
    const int root = b->root_node;
    const int from = bnb_model_node(b);
    if (from >= 0 && root >= 0 && from != root) {
      int inf = -1;
      if (int rc = node_constructLP(from, root, b, &inf, 60)) return rc;
      back = from;
    }
    if (from >= 0 && root >= 0) b->at_node = root;
    b->cur_node = new_cur;
    return 0;
  }
  // *dead (or null): the path to the node no longer applies.
  int leave(int *dead = nullptr) {
    int rc = 0;
    if (back >= 0 && !attached(b, back)) {
      if (cur == back || (cur >= 0 && !attached(b, cur))) cur = b->root_node;
      back = -1;
    }
    if (back >= 0) {
      int inf = -1;
      rc = node_constructLP(b->root_node, back, b, &inf, 61);
      b->at_node = back;
      if (dead) *dead = inf >= 0;
      back = -1;
    }
    b->cur_node = cur;
    return rc;
  }
};

int note_interrupt(bnbdata *b, int rc) {
  if (rc == ZQERR_USER_INTERRUPT) b->stop_reason = STOP_INTERRUPT;
  return rc;
}

int fractional_list(bnbdata *b, std::vector<int> *list) {
  int nsecond = 0, nfixfrac = 0;
  list->resize(static_cast<size_t>(b->ip.nint) + 1);
  return ipdata_x_vio_list(&b->ip, b->relax.x, list->data(), &nsecond, &nfixfrac, 0, b->inttol,
                           b->relinttol);
}

double relative_gap(const bnbdata *b) {
  if (b->cutoff >= BNB_INF) return BNB_INF;
  return std::fabs(b->cutoff - b->best_bound) / (std::fabs(b->cutoff) + 1);
}

// The incumbent decides where the tree stands once a top solve is over.
void close_at_top(bnbdata *b) {
  const double s = bnb_sense(b);
  if (b->bnb_status == BNB_INCUMBENT)
    bnb_update_global_bound(b, nullptr, 0, 0, -1, s * b->best_obj, -1.0);
  else if (b->usecutoffobj > 0)
    bnb_update_global_bound(b, nullptr, 0, 0, -1, std::fmax(b->best_bound, s * b->cutoffobj), -1.0);
  b->stop_reason = STOP_DONE;
}

// The binary-range columns suit the enumerator (class 3, 4, 21 or 22 all,
// or few of them and slow relaxations or few rows).
bool enumerator_suits(const bnbdata *b) {
  int range1 = 0, suited = 0;
  for (int k = 0; k < b->ip.nint; ++k) {
    if (static_cast<long long>(b->ip.iub[k]) - b->ip.ilb[k] != 1) continue;
    ++range1;
    const int c = b->lp.colclass ? b->lp.colclass[b->ip.intlist[k]] : 0;
    suited += c == 3 || c == 4 || c == 21 || c == 22;
  }
  if (range1 == 0) return false;
  if (suited == range1) return true;
  return range1 < kEnumSmallCount &&
         (lt_get_dsec(b->max_lp_time) > kEnumSlowLp || b->lp.m < kEnumSmallCount);
}

// The enumerator over the working model from its relaxation point, under a
// temporary time limit that is put back. *found 1 when it ran to its end
// with a better point.
int run_enumerator(bnbdata *b, double limit, int *found) {
  const double saved = b->timlim;
  const int saved_has = b->has_timlim;
  b->timlim = limit, b->has_timlim = limit >= 0;
  const int rc = bnb_enumerate_relaxation(b, b->have_root_data ? b->root_dj : nullptr, found);
  b->timlim = saved, b->has_timlim = saved_has;
  return rc == ZQERR_TIME_LIMIT ? 0 : rc;
}

// ---- Re-optimisation passes ---------------------------------------------------------
struct reopt {
  bnbdata *b;
  int *solved;
  int err = 0;
  int pass = 0;           // passes made
  bool resolved = false;  // the relaxation of this pass was solved already
  int status = 0;
};

// Pooled cuts that the relaxation point violates are made active again;
// true when any was. The work list is the size the pass keeps for it.
bool reactivate_violated_cuts(bnbdata *b, int *err) {
  *err = 0;
  if (cp_num_cuts(b->model) == 0 || !b->relax.x) return false;
  cut_ctx ctx;
  cut_ctx_init(&ctx, b, 0);
  const int limit = b->lp.n + b->lp.m;
  std::vector<int> list(static_cast<size_t>(cp_num_cuts(b->model)) + limit + 100);
  return bnb_check_cuts_vio(&ctx, b->relax.x, err, list.data(), limit, kCutVioTol) > 0;
}

// Status 1 or 2: root basis, snapshot, bound, incumbent or rounding, root
// data, fixings and probing. *again: another pass is asked for.
int reopt_solved(reopt &R, bool *again) {
  bnbdata *b = R.b;
  const double s = bnb_sense(b);
  bnb_free_basic(b, b->root_node);
  bnb_storebasic_pool(b, b->root_node);
  if (int rc = solution_load(&b->relax, b, 1, nullptr)) return rc;
  b->start_state = START_INSTALLED;
  const double v = std::fmax(s * b->relax.obj, b->best_bound);
  if (int rc = bnb_update_global_bound(b, b->relax.x, 0, 0, 2, v, b->timlim)) return rc;
  std::vector<int> list;
  const int nfrac = fractional_list(b, &list);
  if (nfrac == 0) {
    int st = 0;
    bnb_update_ipsol(b, b->relax.x, -1, 1, 1, b->relax.obj, -1.0, &st, kSourceTop);
    *R.solved = 1;
    return st;
  }
  if (b->heulevel > 0) {
    int found = 0;
    if (int rc = bnb_round_relaxation(b, b->relax.x, nullptr, b->relax.obj, list.data(), nfrac,
                                      kRoundEffort, kRoundReopt, &found))
      return rc;
  }
  if (s * b->relax.obj >= s * b->root_obj)
    bnb_setup_ini_data(b, b->iwork, b->dwork, b->iwork_len, b->dwork_len, 1);
  const int fixed = bnb_rec_cost_fixing_ini(b, 1, nullptr);
  if (fixed < 0) return *R.solved = 1, 0;
  const int slacks = std::max(0, bnb_rec_cost_fixing_ini_check_slacks(b, nullptr));
  int nprobe = 0, perr = 0, pst = -1;
  const int probed = bnb_do_probe(b, 1, R.pass == 0 ? 0 : 1, 1, 1, &nprobe, &perr, &pst);
  if (perr) return perr;
  if (nprobe < 0) return *R.solved = 1, 0;
  if (probed > 0 && pst >= 0) R.status = pst, R.resolved = true;
  bool cuts = false;
  if (R.pass == 0 && probed <= 0) {
    if (b->cutlevel_top) {
      int added = 0, reserve = 0, cerr = 0, cst = -1;
      const int room = std::max(20, std::min(100, b->max_cuts - cp_num_cuts(b->model)));
      const int changed =
          bnb_add_cuts_top(b, &added, &reserve, room, std::max(0, b->nscuts),
                           std::min(b->maxcutpass_top, 2), b->cutlevel_top, &cerr, &cst, 0);
      if (cerr) return cerr;
      cuts = changed > 0 || added > 0;
      if (changed > 0 && cst >= 0) R.status = cst, R.resolved = true;
    } else {
      // Without top cut rounds the pool still holds cuts that earlier
      // rounds made inactive: those the new point breaks come back.
      int rerr = 0;
      cuts = reactivate_violated_cuts(b, &rerr);
      if (rerr) return rerr;
    }
  }
  *again = fixed + slacks > kReoptFixedMany || probed > 0 || cuts;
  return 0;
}

}  // namespace

int bnb_model_node(const bnbdata *bnb) {
  // A node fathomed with the model on it moved the model (and cur_node) up
  // to its surviving ancestor; at_node may still name it.
  const int k = bnb->at_node;
  return k >= 0 && !attached(bnb, k) ? bnb->cur_node : k;
}

double bnb_improvement_target(const bnbdata *bnb) {
  const double s = bnb_sense(bnb);
  if (bnb->bnb_status != BNB_INCUMBENT && bnb->usecutoffobj > 0) return bnb->cutoffobj;
  return bnb->best_bound < bnb->cutoff - bnb->obj_step_cut ? s * (bnb->cutoff - bnb->obj_step_cut)
                                                           : s * bnb->cutoff;
}

double bnb_target_gap(const bnbdata *bnb) {
  const double t = bnb_improvement_target(bnb);
  return std::fabs(bnb_sense(bnb) * t - bnb->best_bound) / (std::fabs(t) + 1);
}

int do_top_optimize(bnbdata *bnb, int *err, char *msgbuf) {
  *err = 0;
  int st = 0;
  bnb_optimizeLP(bnb, &st, bnb->sub_level > 0 ? 4 : 2, bnb_get_globalbound_opt(bnb), 1);
  const int r = check_lpstatus(bnb, st, 0, err, msgbuf);
  if (r == ROOT_STOPPED) return 1;
  if (r == ROOT_DECIDED) {
    if (*err == 0) close_at_top(bnb);
    return 1;
  }
  if (*err || !solved_ok(st)) return 0;
  std::vector<int> list;
  const int nfrac = fractional_list(bnb, &list);
  const double s = bnb_sense(bnb);
  if (nfrac == 0 && bnb->cutoff > s * bnb->relax.obj) {
    int ust = 0;
    bnb_update_ipsol(bnb, bnb->relax.x, -1, 1, 1, bnb->relax.obj, -1.0, &ust, kSourceTop);
    if (ust) return *err = ust, 1;
    if (bnb->bnb_status == BNB_INCUMBENT) bnb_mark_optimal(bnb);
    bnb->stop_reason = STOP_DONE;
    return 1;
  }
  if (nfrac > 0 && bnb->heulevel > 0) {
    int found = 0;
    if ((*err = bnb_round_relaxation(bnb, bnb->relax.x, nullptr, bnb->relax.obj, list.data(), nfrac,
                                     kRoundEffort, kRoundTop, &found)))
      return 0;
  }
  bnb_setup_ini_data(bnb, bnb->iwork, bnb->dwork, bnb->iwork_len, bnb->dwork_len, 1);
  return 0;
}

int try_enumerator_to_get_mip(bnbdata *bnb, int *err) {
  *err = 0;
  if (bnb->usecutoffobj || bnb->bnb_status == BNB_INCUMBENT || bnb->solvertype != 0) return 0;
  // Its limit is wall-clock time: a search that must repeat itself exactly
  // (limits by work) does without it. Allowed there, it settled no top
  // search of the 0-1 test models (their first heuristics find a point, or
  // their columns do not suit it); it ran in the sub-MIPs of a few small
  // ones, spending up to its second in each without settling the model
  // sooner (lseu 0.3 s to 2.8 s, enigma 0.2 s to 1.1-1.5 s with node counts
  // that changed from run to run).
  if (bnb->general_mode & kDeterministicBit) return 0;
  const double left = bnb->has_timlim ? bnb->timlim - bnb_seconds_since(bnb->start_time) : -1.0;
  if (!(left > kEnumMinTime || left < 0) || !enumerator_suits(bnb)) return 0;
  const double limit = bnb_cal_time_limit(bnb, bnb->has_timlim ? bnb->timlim : -1.0, 1);
  int found = 0;
  if (int rc = run_enumerator(bnb, limit, &found)) {
    *err = rc;
    bnb->stop_reason = STOP_AT_ROOT;
    return 1;
  }
  if (!found) return 0;
  bnb->stop_reason = STOP_DONE;
  if (bnb->bnb_status == BNB_INCUMBENT) bnb_mark_optimal(bnb);
  return 1;
}

int bnb_do_reopt_top_tree(bnbdata *bnb, int *solved) {
  *solved = 0;
  if (bnb->ntrees > 0 || bnb->lp.is_nonlinear || bnb->is_nlp || bnb->root_node < 0) return 0;
  bnb_compress_tree_top(bnb);
  top_visit visit(bnb);
  if (int rc = visit.enter(bnb->root_node)) return rc;
  std::vector<int> saved;
  const bool have_saved = bnb_get_basis_with_cuts(bnb, &saved) == 0;
  bnb_loadbasic_pool(bnb, bnb->root_node);
  reopt R{bnb, solved};
  while (R.pass < kReoptMaxPasses && !*solved) {
    if (!R.resolved) bnb_optimizeLP_node(bnb, &R.status, 4, -BNB_INF, 1, 0, 0);
    R.resolved = false;
    if (R.status == RLX_INFEASIBLE || R.status == RLX_CUTOFF) {
      *solved = 1;
      break;
    }
    if (R.status >= RLX_ERROR_FIRST) {
      if (stop_error(R.status)) R.err = R.status;
      break;
    }
    if (!solved_ok(R.status)) break;
    bool again = false;
    if ((R.err = reopt_solved(R, &again)) || !again) break;
    ++R.pass;
  }
  if (have_saved) ZQloadBasis(bnb->model, saved.data(), saved.data() + bnb->lp.n);
  const int back = visit.back;
  int dead = 0;
  const int rc = visit.leave(&dead);
  if (dead && !R.err && !*solved && back >= 0) {
    node_fathom(back, bnb);
    bnb_update_bounds_stack(bnb, nullptr);
  }
  return note_interrupt(bnb, R.err ? R.err : rc);
}

namespace {

constexpr int kClosingSite = 3;  // the sequence's call site at the end of a root phase

// The root phase again with the heuristics alone: the sequence of the end
// of the root phase (no root relaxation rounds, no cut room) at the level
// the caller raised; the cut rounds and the families of the root do not run
// again. *found takes the sequence's result clamped at 0.
int top_heuristics_only(bnbdata *bnb, int level, int *found) {
  *found = 0;
  // The sequence's own entry rules of the root phase: none on a nonlinear
  // model or in a light nested search.
  const bool light = bnb->nested && bnb->sub_level < 2;
  if (level <= 1 || bnb->ip.nint == 0 || !bnb->relax.x || bnb->is_nlp || light) return 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  cut_stats stats{};
  int ncuts = 0, err = 0, stop = 0;
  const int saved = bnb->heu_budget;
  bnb->heu_budget = 1;
  const int r = submip::name_guess_branching(bnb, &ctx, &stats, &ncuts, 0, 0, 1, &err, &stop, 0,
                                             kClosingSite);
  bnb->heu_budget = saved;
  *found = std::max(r, 0);
  return err == ZQERR_USER_INTERRUPT || err == ZQERR_OUT_OF_MEMORY || err == ZQERR_TIME_LIMIT ? err
                                                                                             : 0;
}

}  // namespace

int bnb_try_get_better_bound_ip_sol2(bnbdata *bnb, int *out, int effort) {
  *out = 0;
  const double s = bnb_sense(bnb);
  int h = 0;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, &h);
  const double m = bnb_improvement_target(bnb);
  const int saved = bnb->heulevel;
  int level = 2;
  if (std::fabs(s * m - bnb->best_bound) > (std::fabs(m) + 1) * kSol2FarGap) {
    bnb->heulevel = effort + 2 * bnb->heulevel + 1;
    level = 2 * h + 2 * effort + 1 + (bnb->ip.nint > kSol2ManyInts ? 2 : 0);
  } else {
    bnb->heulevel = 2;
  }
  top_visit visit(bnb);
  int err = visit.enter(-1);
  if (!err) {
    ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, level);
    err = top_heuristics_only(bnb, level, out);
    ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, h);
  }
  bnb->heulevel = saved;
  note_interrupt(bnb, err);
  const int rc = visit.leave();
  if (!err) err = rc;
  if (!err && bnb->bnb_status == BNB_INCUMBENT) bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
  if (bnb->root_incumbents) {
    if (!err) err = bnb_prune_treebds(bnb);
    bnb->root_incumbents = 0;
  }
  return err;
}

int bnb_try_get_better_bound_ip_polish(bnbdata *bnb, int *out, int *out2, int effort) {
  *out = 0, *out2 = 0;
  if (relative_gap(bnb) < kPolishMinGap || !bnb->relax.x) return 0;
  double alpha = bnb->polish_alpha_target;
  if (effort > 9)
    alpha = std::clamp(alpha, 0.01, 0.25);
  else if (effort >= 5)
    alpha = std::clamp(alpha, 0.01, 0.5);
  else
    alpha = std::max(alpha, 0.01);
  const int saved = bnb->heulevel;
  top_visit visit(bnb);
  int err = visit.enter(-1);
  if (!err) *out = submip::bnb_polishing_heu_tree(bnb, bnb->relax.x, 1, &err, alpha, out2);
  bnb->heulevel = saved;
  note_interrupt(bnb, err);
  const int rc = visit.leave();
  if (!err) err = rc;
  if (bnb->root_incumbents) {
    if (!err) err = bnb_prune_treebds(bnb);
    bnb->root_incumbents = 0;
  }
  return err;
}

int bnb_try_lift_cut(bnbdata *bnb, int *out, int level, double value) {
  // The objective-level search runs on the root's bounds: the nested
  // searches it starts cover the whole remaining problem, not one node.
  *out = 0;
  top_visit visit(bnb);
  if (int rc = visit.enter(-1)) return rc;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int err = submip::bnb_solve_reduced_problem_cut(bnb, &ctx, level, out, value);
  note_interrupt(bnb, err);
  const int rc = visit.leave();
  return err ? err : rc;
}

int bnb_try_simple_enum_heu(bnbdata *bnb, int *err, int *verdict, int allowance, int *added) {
  *err = 0, *verdict = 0;
  // Exclusion cuts must hold in the whole tree: the enumeration that may
  // file them searches the completions within the top's bounds.
  const bool at_top = allowance > 0;
  top_visit visit(bnb);
  if (at_top)
    if ((*err = visit.enter(bnb->cur_node))) return 0;
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, at_top ? 0 : std::max(bnb->own_rhs, 1));
  int local = 0, outcome = 0;
  int *count = added ? added : &local;
  const int changed = bnb_enum_bin_heu(bnb, &ctx, at_top ? allowance : 0, count, err, &outcome, 0,
                                       nullptr);
  const int rc = visit.leave();
  if (!*err) *err = rc;
  note_interrupt(bnb, *err);
  if (*err || changed <= 0) return 0;
  int st = 0;
  bnb_optimizeLP_node(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1, 1, 1);
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF)
    *verdict = 1;
  else if (st == RLX_UNBOUNDED || st == RLX_UNDECIDED || st == RLX_UNRELIABLE)
    *verdict = -1;
  else if (st >= RLX_ERROR_FIRST)
    *err = note_interrupt(bnb, st);
  return changed;
}

int bnb_try_get_better_bound_ip_sol(bnbdata *bnb, int *out, int *settled) {
  *out = 3;
  std::vector<int> saved;
  const bool have_saved = bnb_get_basis_with_cuts(bnb, &saved) == 0;
  const int rc = submip::bnb_solve_reduced_problem_node(bnb, out, 0, settled);
  if (have_saved && (rc || *out)) ZQloadBasis(bnb->model, saved.data(), saved.data() + bnb->lp.n);
  return note_interrupt(bnb, rc);
}

int bnb_try_simple_enum(bnbdata *bnb, int *out) {
  *out = 0;
  const double t = bnb_seconds_since(bnb->start_time);
  const double extra = t > 100 ? std::min(t / 10, 100.0) : std::min(std::max(t / 4, 60.0), t / 2);
  top_visit visit(bnb);
  if (int rc = visit.enter(-1)) return rc;
  const int rc = run_enumerator(bnb, t + extra, out);
  const int back = visit.leave();
  return note_interrupt(bnb, rc ? rc : back);
}
