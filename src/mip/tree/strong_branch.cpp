// Strong branching: for the most promising branching candidates of a node,
// solve the two child relaxations (down: upper bound at the floor; up: lower
// bound at floor + 1) and pick the column whose weaker child moves the bound
// most. Each trial counts towards its column's reliability and teaches its
// pseudo-costs (in full for a side not yet observed, else blended in); an
// integral trial point is offered as incumbent; a side that is infeasible or
// cut off fixes the column to the other side (recorded as high in the tree
// as the failure holds, see cutoff_fixing.cpp) and the node is solved
// again; when both sides fail the node is infeasible. Bounds that the
// propagation of both trials of a candidate agrees on (each column keeping
// the weaker of its two bounds) hold at the node whichever side it takes:
// they are recorded there and the node is solved again. The pick's rows are
// checked for bounds they now imply for it; such bounds are recorded at the
// node, which is solved again.
//
// A trial (node_compute_lp_fixe_j) imposes the bound as a temporary change of
// the working model, tests the rows, propagates, solves under the trial
// iteration limit, and undoes the change exactly: integer bounds, row
// activity bounds and the model's bounds come back as they were. At the top
// node, the binaries a trial's propagation fixes become conflict edges of
// the search's graph.
//
// Effort: candidates whose pseudo-costs are reliable (enough trials on both
// sides) are judged by their pseudo-costs alone, except the first few; the
// loop ends once enough candidates were considered and the trial quota is
// used (the quota grows while trials are cheap), after several candidates
// without a new leader, after repeated unsolved trials, or when strong
// branching takes long; costly trials get a lower iteration limit. A clear
// pick whose weaker child already lifts the bound is accepted early. Where the
// branching step does not allow strong branching it asks for a cheap round
// (mode 2): a small cap, short trials deep in the tree, and a pick only from
// candidates that got trials. Near an incumbent the trial score also counts
// the share of the gap the children close.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnb_dual_check.h"
#include "mip/bnb/bnb_services.h"
#include "mip/pool/cgraph.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "simplex/glp.h"

namespace {

constexpr int kReliable = 7;  // trials per side after which pseudo-costs are trusted
constexpr int kTrialIterations = 2000;  // iteration limit of a trial when no other applies
constexpr int kCheapTrialIterations = 200;  // trials deep in a cheap round
constexpr int kCheapRoundIterations = 1000;  // other trials of a cheap round
constexpr double kNeverObservedWeight = 0.01;  // trial weight of a never-observed column
constexpr double kObservedWeight = 0.1;  // trial weight of an observed column (full rounds)
constexpr int kNoEntry = -2;  // candidate check: no node or bin-node entry to be had
constexpr int kNoTimeEvents = 0x2;  // ZQ_IPARAM_MIP_GENERAL_MODE bit: work counts replace times

int mip_printlevel(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  return (m && m->BandBPam_) ? m->BandBPam_->mip_printlevel : 0;
}

double pcost_weight(const bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  return (m && m->BandBPam_) ? m->BandBPam_->mip_pseudocost_weigt : 1.0;
}

// Result of the solve of one trial.
int judge_trial(bnbdata *bnb, int st, double *value, int *nfrac, int *error) {
  ZQmodel *m = bnb->model;
  if (st >= RLX_ERROR_FIRST) {
    *error = st;
    return -3;
  }
  if (st == 3 || st == 10) return -1;
  if (st == 4) return -2;
  if (st != 1 && st != 2 && st != 50) return -4;
  if (!m->sol || !m->sol->x) return -2;
  *value = bnb->lp.objsign * m->sol->pobj;
  *nfrac = ipdata_numfrac_x(&bnb->ip, m->sol->x, bnb->inttol, bnb->relinttol);
  if (*nfrac > 0) return st == 50 ? 2 : 0;
  int status = 0;
  bnb_update_ipsol(bnb, m->sol->x, bnb->cur_node, 1, 0, m->sol->pobj, -1.0, &status, 3);
  if (status == ZQERR_USER_INTERRUPT) *error = status;
  return 1;
}

// A trial stopped by its own limit whose dual solution is feasible (scaled
// dual infeasibility below min(1e-6, the relative optimality tolerance))
// still bounds its side: 2 with that dual bound as the trial value, as a
// fractional trial; -4 (unsolved) otherwise.
int judge_stopped_trial(bnbdata *bnb, double *value, int *nfrac) {
  const ZQsol *sol = bnb->model->sol;
  if (!sol || !sol->dj || !sol->y || bnb->lp.is_nonlinear) return -4;
  double D = 0, H = 0;
  make_dual_feas(bnb, &D, &H, 0, 0);
  if (!(H < std::min(1e-6, bnb->relopttol)) || !(std::fabs(D) < 1e30)) return -4;
  *value = bnb->lp.objsign * D;
  const int k = sol->x ? ipdata_numfrac_x(&bnb->ip, sol->x, bnb->inttol, bnb->relinttol) : 0;
  *nfrac = std::max(1, k);
  return 2;
}

// The search's own iteration budget is spent (a stop of the whole search,
// not of one trial).
bool search_budget_spent(const bnbdata *bnb) {
  const double total = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  return (bnb->itrlim >= 0 && bnb->itrlim <= total) ||
         (bnb->itrlim_sim >= 0 && bnb->iter_sim >= bnb->itrlim_sim);
}

// The trial's relaxation solve under the trial iteration limit of the tree
// state (none when negative). False when that limit, not the search's
// budget, stopped it: the trial is then unsolved.
bool limited_solve(bnbdata *bnb, double bound, int *st) {
  const int lim = bnb->tree.trial_itlim;
  const double itl = run_lp_itrlmt(bnb->model);
  lp_run_settings trial;  // the trial's limit, handed to its solves
  if (lim >= 0 && (itl < 0 || itl > lim)) trial.lp_itrlmt = lim;
  {
    const run_settings_scope scope(bnb->model, trial);
    bnb_optimizeLP(bnb, st, 0, bound, 1);
  }
  return !(lim >= 0 && *st == ZQERR_ITER_LIMIT && !search_budget_spent(bnb));
}

// Implied-bound cuts from a cheap, exact first solve of a trial on a column
// with one matrix entry; the trial is solved once more with them. False
// when none was filed, and when the work arrays cannot grow for the new
// rows (*error then 2001: every later step sized by the rows would write
// past them, so the trial stops).
bool trial_cuts(bnbdata *bnb, int j, int st, double iter0, double ipm0, int *error) {
  const ZQmodel *m = bnb->model;
  const lmat *ac = bnb->lp.acol;
  if ((st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) || bnb->lp.is_nonlinear || !ac ||
      ac->starts[j + 1] - ac->starts[j] != 1 || bnb->tree.trial_itlim >= 0 ||
      run_lp_itrlmt(bnb->model) >= 0 || bnb->iter_ipm != ipm0 || bnb->iter_sim - iter0 > 1000 ||
      bnb->sub_level != 0 || !m->sol || !m->sol->x)
    return false;
  if (check_slack_bcover_cuts(bnb, j, m->sol->x) <= 0) return false;
  *error = bnb_increase_work(bnb);
  return *error == 0;
}

// Integer bounds a trial's propagation tightened on columns other than the
// trial's own: integer position, new lower and upper bound.
struct bound_moves {
  std::vector<int> k, lb, ub;
  void clear() { k.clear(), lb.clear(), ub.clear(); }
  void swap(bound_moves &o) { k.swap(o.k), lb.swap(o.lb), ub.swap(o.ub); }
};

// Work arrays of the trials, kept by the strong branching that makes them so
// that a trial allocates nothing once the first has sized them.
struct trial_work {
  std::vector<int> lb, ub;         // integer bounds saved before the propagation
  std::vector<int> prop;           // propagation work (integers, columns, rows)
  std::vector<double> clo, cup;    // the trial's copies of the continuous bounds
  std::vector<int> cols;           // columns of the bound restore
  std::vector<double> vals;        // their values
  bound_moves moved;               // what the last trial's propagation tightened
  const int *cands = nullptr;      // the round's candidate columns
  int ncands = 0;
  const double *cand_fracs = nullptr;  // their fractional parts at the node
  int cands_fixed = 0;             // of them, fixed by the last trial's propagation
  double cands_infeas = 0;         // the integer infeasibility those had at the node
};

// Integer bounds of the search saved before a trial's propagation.
struct trial_bounds {
  std::vector<int> &lb, &ub;  // integer bounds by integer position (kept arrays)
  bool taken = false;         // propagation ran: the bounds are put back after the trial
  bool moved = false;         // it moved a bound
};

// Propagation of the trial bound (at most 6 passes of integer bound
// tightening) and the model's bounds brought to the result. -1 when the
// trial side is infeasible, else 0.
int propagate_trial(bnbdata *bnb, int j, trial_bounds &tb, trial_work &w) {
  if (!(bnb->prelevel_tree & 2) || !bnb->lb || !bnb->dwork || bnb->dwork_len < 3 * bnb->lp.n ||
      bnb->ip.nint == 0)
    return 0;
  const ipdata &ip = bnb->ip;
  tb.lb.assign(ip.ilb, ip.ilb + ip.nint);
  tb.ub.assign(ip.iub, ip.iub + ip.nint);
  tb.taken = true;
  const int worklen = ip.nint + bnb->lp.n + bnb->lp.m + 1;
  std::vector<int> &work = w.prop;
  work.assign(static_cast<size_t>(worklen), 0);
  // Continuous bounds the propagation derives hold for the trial only: it
  // works on copies, never on the search's tree-wide bounds.
  std::vector<double> &clo = w.clo, &cup = w.cup;
  clo.assign(bnb->lb, bnb->lb + bnb->lp.n);
  cup.assign(bnb->ub, bnb->ub + bnb->lp.n);
  bool moved = false;
  for (int pass = 0; pass < 6; ++pass) {
    int nfixed = 0;
    const int r = bnb_bound_tighting(bnb, &nfixed, work.data(), worklen, pass == 0 ? j : -1,
                                     tb.lb.data(), tb.ub.data(), clo.data(), cup.data());
    if (r < 0) return -1;
    if (r == 0) break;
    moved = true;
  }
  tb.moved = moved;
  if (!moved) return 0;
  if (lpdata_test_infeas_rows(&bnb->lp, nullptr, bnb->feas_tol > 0 ? bnb->feas_tol : 1e-7))
    return -1;
  for (int k = 0; k < ip.nint; ++k) {
    const int c = ip.intlist[k];
    if (ip.ilb[k] != tb.lb[k]) {
      const double v = ip.ilb[k] <= -2147483646 ? -1e30 : ip.ilb[k];
      if (bnb_ZQmodifyLowerBounds(bnb, 1, &c, &v)) return -1;
    }
    if (ip.iub[k] != tb.ub[k]) {
      const double v = ip.iub[k] >= 2147483645 ? 1e30 : ip.iub[k];
      if (bnb_ZQmodifyUpperBounds(bnb, 1, &c, &v)) return -1;
    }
  }
  return 0;
}

// The integer columns other than the trial's own whose bounds the
// propagation tightened, with their new bounds.
void note_moved_bounds(const bnbdata *bnb, int j, const trial_bounds &tb, trial_work &w) {
  if (!tb.moved) return;
  const ipdata &ip = bnb->ip;
  const int kj = ip.intmap[j];
  for (int k = 0; k < ip.nint; ++k)
    if (k != kj && (ip.ilb[k] > tb.lb[k] || ip.iub[k] < tb.ub[k])) {
      w.moved.k.push_back(k);
      w.moved.lb.push_back(ip.ilb[k]);
      w.moved.ub.push_back(ip.iub[k]);
    }
}

// The round's candidates other than the trial's own column that the
// propagation fixed (the tightening found them for this side's child), and
// the integer infeasibility they had at the node.
void count_fixed_candidates(const bnbdata *bnb, int j, const trial_bounds &tb, trial_work &w) {
  w.cands_fixed = 0;
  w.cands_infeas = 0;
  if (!tb.moved || !w.cands) return;
  const ipdata &ip = bnb->ip;
  for (int i = 0; i < w.ncands; ++i) {
    const int c = w.cands[i];
    const int k = c >= 0 && c < bnb->lp.n ? ip.intmap[c] : -1;
    if (c == j || k < 0 || ip.ilb[k] != ip.iub[k] || tb.lb[k] == tb.ub[k]) continue;
    ++w.cands_fixed;
    if (w.cand_fracs) {
      const double a = std::fabs(w.cand_fracs[i]);
      w.cands_infeas += std::min(a, 1 - a);
    }
  }
}

// Puts the integer bounds (activity sums and model bounds with them) back
// as they were before the propagation.
void restore_trial(bnbdata *bnb, trial_bounds &tb, trial_work &w) {
  if (!tb.taken) return;
  const size_t n = static_cast<size_t>(bnb->ip.nint) + 1;
  if (w.cols.size() < n) w.cols.resize(n), w.vals.resize(n);
  bnb_restore_int_bounds(bnb, tb.lb.data(), tb.ub.data(), w.cols.data(), w.vals.data(), 1);
}

bool at_top(const bnbdata *bnb) {
  return bnb->ntrees <= 1 && (bnb->cur_node < 0 || bnb->pool.nodes[bnb->cur_node].parent < 0);
}

bool zero_one(const bnbdata *bnb, int k, const int *lb, const int *ub) {
  return k >= 0 && k < bnb->ip.nint && lb[k] == 0 && ub[k] == 1;
}

}  // namespace

int update_cgraph_probe(bnbdata *bnb, int j, int fix_at, const int *saved_lb,
                        const int *saved_ub) {
  const ipdata &ip = bnb->ip;
  const int n = bnb->lp.n, kj = ip.intmap[j];
  if (!at_top(bnb) || kj < 0 || (fix_at != 0 && fix_at != 1) || bnb->lb[j] != 0 ||
      bnb->ub[j] != 1)
    return 0;
  const int lit_j = fix_at == 1 ? j : j + n;
  cgraph *g = nullptr;
  int added = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int c = ip.intlist[k];
    if (k == kj || !zero_one(bnb, k, saved_lb, saved_ub) || ip.ilb[k] != ip.iub[k]) continue;
    if (!g && !(g = search_conflict_graph(bnb))) return -1;
    // c fixed at v: the literal "c = 1 - v" conflicts with "j = fix_at".
    const int lit_c = ip.ilb[k] == 1 ? c + n : c;
    if (cgraph_add_edge(g, lit_j, lit_c, 1, 0) == 1) ++added;
  }
  return added;
}

namespace {

int trial_solve(double *value, bnbdata *bnb, int j, int fix_at, int side, int *nfrac, int *error,
                trial_work &w) {
  *error = 0;
  *nfrac = 0;
  *value = 0;
  w.moved.clear();
  w.cands_fixed = 0;
  w.cands_infeas = 0;
  if (mip_printlevel(bnb) > 10)
    ZQlogmod(bnb->model, 1, "\nSolving node, var:%d, fix_at:%d", j, fix_at);
  if (bnb_update_bounds_stack(bnb, nullptr)) {
    *error = ZQERR_INTERNAL_ERROR;
    return -3;
  }
  const int k = bnb->ip.intmap[j];
  modification up{}, lo{};
  bool has_up = false, has_lo = false;
  // The slack bound needs the point one unit below the trial inside the node.
  const bool raises = side == 0 && fix_at > bnb->ip.ilb[k];
  int inf = 0;
  if ((side == 1 || side == 2) && fix_at != bnb->ip.iub[k]) {
    up = modification{bnb->ip.iub[k], fix_at, j, 0, MOD_INT_UB};
    has_up = true;
    upperbound_apply(&up, bnb, 0, 0, &inf);
  }
  if ((side == 0 || side == 2) && fix_at != bnb->ip.ilb[k]) {
    lo = modification{bnb->ip.ilb[k], fix_at, j, 0, MOD_INT_LB};
    has_lo = true;
    lowerbound_apply(&lo, bnb, 0, 0, &inf);
  }
  // The explicit-slack bound of an up trial that raised the bound (none for
  // side 2; a down trial bounds nothing).
  eks_slack_bound slack;
  if (!inf && raises) do_eks_slack_branch(bnb, j, 1, &slack);
  int result;
  trial_bounds tb{w.lb, w.ub};
  if (inf || lpdata_test_infeas_rows(&bnb->lp, nullptr, bnb->feas_tol > 0 ? bnb->feas_tol : 1e-7) ||
      propagate_trial(bnb, j, tb, w) < 0) {
    result = -1;
  } else {
    // What the propagation fixed is learnt as conflicts (a failure to make
    // the graph only loses the lesson).
    if (tb.moved) update_cgraph_probe(bnb, j, fix_at, tb.lb.data(), tb.ub.data());
    int st = 0;
    const double bound = bnb->cur_node >= 0 ? bnb->pool.nodes[bnb->cur_node].bound : -1e30;
    const double iter0 = bnb->iter_sim, ipm0 = bnb->iter_ipm;
    bool solved = limited_solve(bnb, bound, &st);
    if (solved && trial_cuts(bnb, j, st, iter0, ipm0, error))
      solved = limited_solve(bnb, bound, &st);
    if (*error) result = -3;
    else if (!solved)
      result = judge_stopped_trial(bnb, value, nfrac);  // the trial's own limit
    else result = judge_trial(bnb, st, value, nfrac, error);
  }
  if (result != -1) {
    note_moved_bounds(bnb, j, tb, w);
    count_fixed_candidates(bnb, j, tb, w);
  }
  restore_trial(bnb, tb, w);
  undo_eks_slack_bound(bnb, slack);
  bnb->tree.trial_propagated = (tb.moved ? 1 : 0) | (slack.column >= 0 ? 2 : 0);
  if (has_lo) lowerbound_undo(&lo, bnb, 0, 0);
  if (has_up) upperbound_undo(&up, bnb, 0, 0);
  if (mip_printlevel(bnb) > 10)
    ZQlogmod(bnb->model, 1, "\nCompleted solving node, var:%d, fix_at:%d, retval:%d", j, fix_at,
             result);
  return result;
}

}  // namespace

int node_compute_lp_fixe_j(double *value, bnbdata *bnb, int j, int fix_at, int side, int *nfrac,
                           int *error) {
  trial_work w;
  return trial_solve(value, bnb, j, fix_at, side, nfrac, error, w);
}

namespace {

// The down and up bounds of a candidate with truncated value I and fraction f.
void split_bounds(int I, double f, int *down, int *up, double *ddist, double *udist) {
  if (f >= 0) {
    *down = I;
    *up = I + 1;
    *ddist = f;
    *udist = 1 - f;
  } else {
    *down = I - 1;
    *up = I;
    *ddist = 1 + f;
    *udist = -f;
  }
}

// Bounds that hold at the node whichever side its candidate takes: each
// column that the propagation of both trials tightened keeps the weaker of
// its two bounds (the smaller lower, the larger upper bound), when that
// still tightens its bounds at the node. Pairs (lower, upper) by integer
// position in `ks`; `pos` is zero work of nint entries, left zero.
int both_sides_bounds(const bnbdata *bnb, const bound_moves &d, const bound_moves &u,
                      std::vector<int> &pos, std::vector<int> &ks, std::vector<int> &pairs) {
  ks.clear(), pairs.clear();
  if (d.k.empty() || u.k.empty()) return 0;
  const ipdata &ip = bnb->ip;
  if (pos.size() < static_cast<size_t>(ip.nint)) pos.assign(static_cast<size_t>(ip.nint), 0);
  for (size_t t = 0; t < d.k.size(); ++t) pos[static_cast<size_t>(d.k[t])] = static_cast<int>(t) + 1;
  for (size_t t = 0; t < u.k.size(); ++t) {
    const int k = u.k[t], at = pos[static_cast<size_t>(k)] - 1;
    if (at < 0) continue;
    const int lo = std::min(d.lb[static_cast<size_t>(at)], u.lb[t]);
    const int up = std::max(d.ub[static_cast<size_t>(at)], u.ub[t]);
    if (lo > ip.ilb[k] || up < ip.iub[k]) ks.push_back(k), pairs.push_back(lo), pairs.push_back(up);
  }
  for (const int k : d.k) pos[static_cast<size_t>(k)] = 0;
  return static_cast<int>(ks.size());
}

// Whether the node's relaxation point x lies within the present integer
// bounds.
bool point_within_int_bounds(const bnbdata *bnb, const double *x) {
  if (!x) return false;
  const ipdata &ip = bnb->ip;
  const double tol = bnb->inttol;
  for (int k = 0; k < ip.nint; ++k) {
    const double v = x[ip.intlist[k]];
    if (v < ip.ilb[k] - tol || v > ip.iub[k] + tol) return false;
  }
  return true;
}

double pseudo_score(const bnbdata *bnb, int k, double ddist, double udist, double w) {
  const double d = bnb->ip.pc_dn[k] * ddist, u = bnb->ip.pc_up[k] * udist;
  return w * std::min(d, u) + std::max(d, u);
}

}  // namespace

namespace {

// Records that column j keeps only the side that did not fail: for the whole
// tree at a root, else for the subtree of the highest ancestor at which the
// failed side still fails (do_cutoff_branch_tree). 1 when a bound moved, 0
// when the failed side was already excluded, -1 when the node is infeasible,
// -code on an error.
int fix_failed_side(bnbdata *bnb, int node, int j, bool down_failed, int down, int up, int n,
                    const int *cols, int pos, sb_settle *settle) {
  const int k = bnb->ip.intmap[j];
  if (down_failed ? up <= bnb->ip.ilb[k] : down >= bnb->ip.iub[k]) return 0;
  int err = 0;
  const int fix_at = down_failed ? up : down, side = down_failed ? 0 : 1;
  // At the top node of a single tree the exclusion holds for the whole
  // search and the other candidates' bounds follow from it.
  const bool top = bnb->pool.nodes[node].parent < 0 && bnb->ntrees <= 1 && bnb->sb_top_follow;
  const int r = top ? do_cutoff_branch_top(bnb, node, j, fix_at, side, n, cols, pos, &err)
                    : do_cutoff_branch_tree(bnb, node, j, fix_at, side, &err, n, cols, pos, settle);
  if (err) return -err;
  if (top && r > 0 && settle && settle->marks) settle_candidates(bnb, n, pos, settle);
  return r < 0 ? -1 : 1;
}

// The node's optimal basis, put back before every trial: a trial started
// from the basis the previous trial ended in must first undo that trial's
// bound change on the way to its own, which costs about as many iterations
// again as the trial itself.
// The factors made for it at the first reload are kept by the work record
// and taken again at every later reload of the same basis, so that a trial
// starts without a factorisation. When the record's factors at the take are
// already those a reload would make (the basis heads the record as a reload
// heads it, factorised afresh), they are kept at once and the first reload
// takes them as well.
struct node_basis {
  std::vector<int> stat;  // column then row statuses, empty when unknown
  double mark = 0;        // iterations of the search when the model last held it
  ZQmodel *keeping = nullptr;  // the model whose record keeps the reloaded factors
  node_basis() = default;
  node_basis(const node_basis &) = delete;
  node_basis &operator=(const node_basis &) = delete;
  ~node_basis() {
    if (keeping) model_keep_loaded_factors(keeping, 0);
  }
  static double iterations(const bnbdata *bnb) { return bnb->iter_sim + bnb->iter_ipm; }
  void take(bnbdata *bnb) {
    mark = iterations(bnb);
    if (bnb->lp.is_nonlinear || bnb_get_basis_with_cuts(bnb, &stat))
      stat.clear();
    else if (spx_record_keep_present_factors(bnb->model->glp_))
      keeping = bnb->model;  // forgotten with the rest at the end
  }
  // Loads it when a solve since then may have moved the model's basis.
  void put_back(bnbdata *bnb) {
    if (stat.empty() || iterations(bnb) == mark) return;
    // Rows filed since the basis was taken (a trial's implied-bound cuts)
    // leave the trials where they are: the statuses no longer fit the rows.
    int cuts = 0;
    ZQgetCutsInfo(bnb->model, &cuts, nullptr);
    const size_t rows = static_cast<size_t>(bnb->lp.m + cuts), n = static_cast<size_t>(bnb->lp.n);
    if (stat.size() != n + rows + 1) {
      stat.clear();
      return;
    }
    keeping = bnb->model;
    model_keep_loaded_factors(keeping, 1);
    if (ZQloadBasis(bnb->model, stat.data(), stat.data() + n) == 0) {
      bnb->start_state = START_USABLE;
      mark = iterations(bnb);
    }
  }
};

// The node's basis in the basis pool becomes the one of its relaxation
// solved again, which the children of the branching start from. The old
// slot is kept when no new one can be had.
void restore_node_basis(bnbdata *bnb, int node) {
  if (bnb->is_nlp || !(bnb->bpool.bytes || bnb->bpool.store)) return;
  Node &nd = bnb->pool.nodes[node];
  int old = nd.basis;
  if (bnb_storebasic_pool(bnb, node) < 0) {
    nd.basis = old;
    return;
  }
  node_release_basic(&bnb->bpool, &old);
}

// The node's relaxation solved again after a bound of its subtree moved,
// its basis stored for the node in place of the one the round began with.
// The node's bound and the value the trials are measured from stay those of
// the point the candidates' fractions come from: a trial's rise counts
// against the distance its column moves from that point, and the children
// of the branching, whose distances come from it too, teach their
// pseudo-costs against the same bound. 0 to go on, -1 when the search must
// stop (*error) or the node closed (*out_finished).
int resolve_node(bnbdata *bnb, int node, double z, int *out_finished, int *error,
                 std::vector<double> &xnow) {
  int st = 0;
  bnb_optimizeLP(bnb, &st, 0, z, 1);
  if (st >= RLX_ERROR_FIRST) {
    *error = st;
    return -1;
  }
  if (st == 3 || st == 10) {
    *out_finished = 1;
    return -1;
  }
  const ZQsol *sol = bnb->model->sol;
  if ((st == 1 || st == 2 || st == 50) && sol) {
    restore_node_basis(bnb, node);
    if (sol->x) xnow.assign(sol->x, sol->x + bnb->lp.n);
    else xnow.clear();
  }
  return 0;
}

// A candidate that leads one of the three orders of strong branching.
struct leader {
  int pos = -1;       // list position, -1 none
  double score = 0;   // weighted degradation score
  double low = 0;     // smaller child value
  int kmin = 0;       // smaller fractional count of the two children
  int kmax = 0;       // larger fractional count
  double infeas = 0;  // integer infeasibility of the candidates the two trials fixed
  sb_result r{};      // child figures
  double tie() const { return kmax / 100.0 + kmin; }
};

// Below the top node: the largest-smaller-child leader when its child value
// clearly exceeds the score leader's, or the fewest-fractional leader when it
// leaves far fewer fractional columns at nearly the same score.
leader final_choice(const bnbdata *bnb, const leader &by_score, const leader &by_dlo,
                    const leader &by_frac, int K) {
  const double gb = bnb->best_bound;
  const double margin = 1e5 * bnb->relopttol * (std::fabs(gb) + 0.01);
  if (by_dlo.pos >= 0 && by_dlo.low > gb + margin && by_dlo.low > by_score.low + margin)
    return by_dlo;
  if (by_frac.pos >= 0 && by_frac.pos != by_score.pos) {
    if (std::fabs(by_score.score - by_frac.score) < 1e-5) {
      const int a = std::min(by_frac.kmin, K), b = std::min(by_score.kmin, K);
      const double t = by_frac.tie(), ts = by_score.tie();
      if (a < b || (a == b && (t < ts || (t == ts && by_frac.infeas > by_score.infeas))))
        return by_frac;
    } else if (by_frac.kmin + 5 < by_score.kmin &&
               by_score.score < by_frac.score + (0.01 + std::fabs(by_score.score)) * 1e-4) {
      return by_frac;
    }
  }
  return by_score;
}

}  // namespace

namespace {

// Effort bookkeeping of one strong branching: the trial quota, the counts the
// stop tests read and the trial iteration limit the control may set.
struct sb_effort {
  int quota = 0;           // candidates that may get trials (grows while trials are cheap)
  int lim = 0;             // candidates considered before the quota may end the loop
  int cap = 0;             // the caller's cap
  int donum = 0;           // ZQ_IPARAM_MIP_STRONGBRANCHDONUM
  int mode = 1;            // 1 normal, 2 only cheap decisions (strong branching not allowed)
  int itlim = -1;          // trial iteration limit set by the control, -1 none
  int considered = 0;      // candidates looked at
  int with_trials = 0;     // candidates whose two sides were solved
  int since_leader = 0;    // candidates with trials since the score leader changed
  int failed = 0;          // trials that were not solved
  bool decided = false;    // a candidate was accepted early
  double iter0 = 0;        // simplex iterations at the start
  double work0 = 0;        // weighted work of the search at the start
  lt_time t0{};            // start time
};

// The search's weighted work: its simplex, barrier and nonlinear iterations
// times their weights (a simplex iteration weighs 1 while no weight is set,
// as in the relaxation solve's own work measure).
double weighted_work(const bnbdata *bnb) {
  const double ws = bnb->work_w_sim > 0 ? bnb->work_w_sim : 1.0;
  return bnb->iter_sim * ws + bnb->iter_ipm * bnb->work_w_ipm + bnb->iter_nlp * bnb->work_w_nlp;
}

double iterations_used(const bnbdata *bnb, const sb_effort &e) { return bnb->iter_sim - e.iter0; }

// Trials needed on the less tried side before a column's pseudo-costs are
// trusted (nested searches trust them sooner).
int reliable_trials(const bnbdata *bnb) {
  return bnb->sb_obs_cap > 0 ? std::min(kReliable, bnb->sb_obs_cap) : kReliable;
}

// Whether candidate k gets trials (else its pseudo-costs judge it).
bool wants_trials(const bnbdata *bnb, const sb_effort &e, int k, double f, int depth) {
  const pcost_data &pc = bnb->tree.pc;
  const int flags = bnb->ip.iflags[k];
  const bool never = !(flags & IPF_PC_UP_SEEN) || !(flags & IPF_PC_DN_SEEN);
  if (never) return true;
  if (e.mode == 1 && e.considered <= e.donum)
    return true;  // the first candidates always get trials
  if (e.considered > e.donum + 1 ||
      (e.with_trials >= e.lim && e.with_trials >= std::max(4, e.quota)))
    return false;
  const int tlo = std::min(pc.up_trials[k], pc.down_trials[k]);
  const int thi = std::max(pc.up_trials[k], pc.down_trials[k]);
  const int rel = reliable_trials(bnb);
  if (tlo <= rel && thi <= 2 * rel) {
    if (depth < 21) return true;
    if (depth < 100) {
      const double a = std::fabs(f), dn = std::min(a, 1 - a);
      const double plo = std::min(bnb->ip.pc_dn[k] * a, bnb->ip.pc_up[k] * (1 - a));
      if (!(dn <= 0.3 && plo <= 0.1 * 0.01 * std::fabs(bnb->best_bound))) return true;
    }
  }
  return 2 * thi <= rel && 2 * depth <= std::min(50, bnb->ip.nint);
}

// Iteration limit and pseudo-cost weight of the trials of candidate k. A
// column never observed on either side: no limit at the top node, else
// 2000, and the weight 0.01 (its first observation of a side counts in full
// anyway). Deep in a cheap (mode 2) round after its first candidate: short
// trials smoothed in with the search's weight. Otherwise the limit of the
// round (2000, 1000 in a cheap round, or the one the effort control set) and
// a small weight: a trial of an observed column counts towards its
// reliability and nudges the pseudo-cost the children taught towards what
// the trial measured (a zero rise still counts in full). Left at weight 0,
// a column's pseudo-cost never learnt from the many trials made while it was
// not yet trusted, and the picks made from it later were poorer: mas76 was
// proved on 278,488 nodes with 1,029,176 relaxations, against 196,056 nodes
// and 675,722 relaxations at 0.1 (0.5 and 0.25: about 565,000 nodes and
// 730,000 relaxations).
struct trial_setting {
  int limit;
  double weight;
};

trial_setting trial_settings(const bnbdata *bnb, const sb_effort &e, int k, bool top, int depth) {
  const int flags = bnb->ip.iflags[k];
  if (!(flags & IPF_PC_UP_SEEN) && !(flags & IPF_PC_DN_SEEN))
    return {top ? -1 : kTrialIterations, kNeverObservedWeight};
  if (!top && e.mode == 2 && e.with_trials > 1 && depth >= std::max(5, bnb->strongbranchlevel))
    return {e.itlim >= 0 ? std::min(e.itlim, kCheapTrialIterations) : kCheapTrialIterations,
            bnb->tree.pc_weight};
  if (e.itlim >= 0) return {e.itlim, kObservedWeight};
  return {e.mode == 2 ? kCheapRoundIterations : kTrialIterations, kObservedWeight};
}

}  // namespace

// A round that has taken long against the search so far: 2 or more and at
// least min(100, the search's own), or more than three times the search's
// (thirty times when counted in work).
bool sb_long_round(double sb_spent, double search_spent, bool by_work) {
  const double over = by_work ? 30 : 3;
  return (sb_spent >= 2 && sb_spent >= std::min(100.0, search_spent)) ||
         sb_spent > over * search_spent;
}

// Whether a long round ends now rather than going on with short trials: once
// more than two candidates had trials, and on a nonlinear model below
// strong-branching level 11 at once, since its trials are whole nonlinear
// solves that a trial iteration limit hardly shortens.
bool sb_long_round_ends(const bnbdata *bnb, int with_trials) {
  return with_trials > 2 || (bnb->lp.is_nonlinear && bnb->strongbranchlevel < 11);
}

namespace {

// The stop tests after a candidate with trials; true ends the loop. May set
// a trial iteration limit and grow the quota.
bool effort_stop(bnbdata *bnb, sb_effort &e, int depth) {
  const int q = e.with_trials;
  const double I = iterations_used(bnb, e), per = 2.0 * q + 2;
  if (e.since_leader >= std::min(std::max(2, e.donum + 1), e.donum / 10 + 4)) return true;
  if (e.failed > 7) return true;
  const int n = bnb->lp.n, m = bnb->lp.m;
  if (n > 100 * m && q < 10) {
    if (e.considered >= e.lim && I > (q == 1 ? 5000 : 500) * per) {
      if (bnb->sub_level == 1) return true;
      if (e.mode == 2) {
        if (q > 2 * e.donum || e.itlim >= 0) return true;
        e.itlim = kCheapTrialIterations;
      } else {
        e.itlim = 400;
      }
    }
  } else {
    // Seconds, or in a run without time-driven events the weighted work.
    const bool by_work = (bnb->general_mode & kNoTimeEvents) != 0;
    const double spent = by_work ? weighted_work(bnb) - e.work0 : bnb_seconds_since(e.t0);
    const double all = by_work ? weighted_work(bnb) : bnb_seconds_since(bnb->solve_start);
    if (sb_long_round(spent, all, by_work)) {
      if (sb_long_round_ends(bnb, q)) return true;
      e.itlim = 400;
    } else if ((q == 1 && I > 1000 * per) || q > 5 ||
               (q > 3 && (depth > 3 || I > 1000 * 2.0 * q))) {
      e.itlim = e.mode == 2 ? kCheapTrialIterations : 400;
    }
  }
  const bool linear = !bnb->lp.is_nonlinear;
  if (linear && e.cap > 4 && e.quota < 2 * e.cap &&
      ((e.quota < 5 && I < 20 * per) || (e.quota < 10 && I < 10 * per) ||
       (e.quota < 20 && I < 5 * per)))
    ++e.quota;
  return false;
}

// Quick-pick test: the candidate's pseudo-cost products alone make it a
// clear choice.
bool quick_pick(const bnbdata *bnb, int k, double f, double A, double B) {
  const double a = std::fabs(f);
  const double d = bnb->ip.pc_dn[k] * a, u = bnb->ip.pc_up[k] * (1 - a);
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 0;
  return std::min(d, u) > B || (incumbent && std::max(d, u) >= A);
}

// Reference figures of the early acceptance.
struct accept_refs {
  double gb;   // global bound
  double eps;  // margin over the global bound
  double A;    // quick-pick threshold of the larger product
  double B;    // quick-pick threshold of the smaller product
  double ref;  // the node's reference bound
  double gap;  // distance of the node value to the incumbent (1e30 without)
};

accept_refs make_accept_refs(const bnbdata *bnb, double zobj, double ref) {
  const double gb = bnb->best_bound, zs = bnb->lp.objsign * zobj;
  const bool incumbent = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 0;
  const double igap = incumbent && bnb->cutoff < 1e30 ? std::fabs(zs - bnb->cutoff) : 1e30;
  return {
      gb,
      std::min((std::fabs(gb) + 1) * 1e-6, incumbent ? igap / 100 : 1e30),
      std::min(igap, std::fabs(zobj) + 0.01),
      std::min(0.99 * igap, 0.01 * (std::fabs(zobj) + 0.01)),
      ref,
      bnb->bnb_status == BNB_INCUMBENT ? std::fabs(zs - bnb->lp.objsign * bnb->best_obj) : 1e30};
}

// The three leaders after a candidate with both sides scored (the score
// leader only when it leads every candidate so far).
void note_leaders(const leader &cur, bool leads, int K, leader &by_score, leader &by_dlo,
                  leader &by_frac) {
  if (by_dlo.pos < 0 || cur.low > by_dlo.low) by_dlo = cur;
  // Among equally few fractional columns, the candidate whose trials fixed
  // more of the other candidates' fractionality leads.
  const double t = cur.tie(), tl = by_frac.tie();
  if (by_frac.pos < 0 ||
      (cur.kmin < K && (t < tl || (t == tl && cur.infeas > by_frac.infeas))) ||
      (by_frac.kmin >= K && cur.infeas > by_frac.infeas))
    by_frac = cur;
  if (leads) by_score = cur;
}

// Early acceptance of a clear new leader whose weaker child already lifts
// the bound, then the effort stops. True ends the loop.
bool accept_or_stop(bnbdata *bnb, sb_effort &e, const accept_refs &ar, bool leads,
                    const leader &cur, const leader &by_dlo, const leader &by_score, int k,
                    double f, bool top, int depth) {
  ++e.since_leader;
  if (leads) {
    e.since_leader = 0;
    if ((bnb->branchrule == 2 || quick_pick(bnb, k, f, ar.A, ar.B)) && cur.low > ar.gb + ar.eps &&
        (!top || e.quota < 2 * e.with_trials) &&
        by_dlo.low > ar.ref + 0.01 * std::fabs(0.01 + ar.ref)) {
      e.decided = true;
      if (e.with_trials > std::max(4, e.lim) &&
          (iterations_used(bnb, e) <= 1000 || e.with_trials < 2))
        return true;
    }
  }
  if (e.decided && e.quota < e.with_trials && by_score.low > ar.gb + ar.eps) return true;
  return effort_stop(bnb, e, depth);
}

// The pick's rows may imply tighter bounds for it at this node (the trials
// and fixings above may have moved other bounds): those are recorded at the
// node (for the whole search at the top node), which is then solved again before it is branched, in
// this node's one fixing round. Bounds that cross close the node: a re-solve would meet the same
// crossing again and again. The pick's list position, or -1 (a re-solve asked, the node closed, or
// *error 2001 when no node entry could be had).
int check_pick(bnbdata *bnb, int node, int j, int floor_value, int pick, int *out_finished,
               int *error, int *out_resolve) {
  const int at = bnb->pool.nodes[node].parent < 0 ? -1 : node;  // the top node: tree-wide
  const int got = strong_check_frac_list(bnb, at, -1, 1, &j, &floor_value, nullptr);
  if (got == 0) return pick;
  if (got == kNoEntry) {
    *error = ZQERR_OUT_OF_MEMORY;
    return -1;
  }
  if (got < 0) {
    *out_finished = 1;
    return -1;
  }
  bnb->pool.nodes[node].flags2 |= NODE2_SB_FIXED;
  *out_resolve = 2;
  return -1;
}

// The developer trace of a finished strong branching: the pick, the cap,
// the re-solve request, the fewest-fractional leader's count, the pick's own
// count (the smaller of its two children's, -1 without trials), the best
// score and the fewest-fractional leader's score.
void log_completion(bnbdata *bnb, int pick, int cap, int resolve, const leader &by_frac,
                    const sb_result &r, double best_score) {
  const int chosen = r.down.evaluated && r.up.evaluated ? std::min(r.down.nfrac, r.up.nfrac) : -1;
  ZQlogmod(bnb->model, 1,
           "\nSB completed, b_index=%d, max_tc=%d, lift=%d mfn=%d cmfn=%d bs=%e mfs=%e ", pick,
           cap, resolve, by_frac.pos >= 0 ? by_frac.kmin : -1, chosen, best_score,
           by_frac.pos >= 0 ? by_frac.score : 0.0);
}

// Outcome of the basis-row pre-pass.
enum class prepass_end { go_on, pick, resolve, finished, stop };

constexpr double kPrepassThreshold = 0.01;  // penalty threshold: this share of |z| + 1 ...
constexpr double kPrepassGapShare = 0.99;   // ... at most this share of the gap
constexpr double kPrepassScoreShare = 0.1;  // a pick's smaller product above this share of its score

// Whether a candidate with this floor still splits the column's range.
bool still_splits(const bnbdata *bnb, int j, int floor_value) {
  const int k = bnb->ip.intmap[j];
  return bnb->ip.ilb[k] < bnb->ip.iub[k] && floor_value >= bnb->ip.ilb[k] &&
         floor_value + 1 <= bnb->ip.iub[k];
}

// The basis-row pre-pass of the first strong-branching pass, when node
// bases are kept and the rule is below 3: it may prove the node infeasible,
// record bounds (a node left without a candidate is solved again) and seed
// pseudo-costs; a pick whose seeded pseudo-costs make it a clear choice is
// taken at once: in a cheap round (mode 2) always, in a normal round with
// more candidates than twice the trial count setting and a smaller product
// above a tenth of the pick's score.
prepass_end basis_prepass(bnbdata *bnb, int node, int n, const int *cols, const double *fracs,
                          const int *ints, bool top, const accept_refs &ar, int mode, int *pick,
                          int *error) {
  if (!(bnb->bpool.bytes || bnb->bpool.store) || bnb->branchrule >= 3 || bnb->lp.is_nonlinear ||
      !bnb->relax.x)
    return prepass_end::go_on;
  // Group A: candidates never observed on either side; group B the others
  // (the order of the arrays either way).
  std::vector<int> at, pc, pfl;
  std::vector<double> pf;
  at.reserve(static_cast<size_t>(n)), pc.reserve(static_cast<size_t>(n));
  pfl.reserve(static_cast<size_t>(n)), pf.reserve(static_cast<size_t>(n));
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i) {
      const int k = bnb->ip.intmap[cols[i]];
      const bool never = !(bnb->ip.iflags[k] & (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN));
      if (never != (pass == 0)) continue;
      at.push_back(i), pc.push_back(cols[i]);
      pfl.push_back(fracs[i] >= 0 ? ints[i] : ints[i] - 1);
      pf.push_back(fracs[i] >= 0 ? fracs[i] : 1 + fracs[i]);
    }
  // Without open nodes the pre-pass takes group B only: all go there.
  int nA = 0;
  for (int i = 0; i < n && bnb->open_nodes > 0; ++i)
    nA += !(bnb->ip.iflags[bnb->ip.intmap[cols[i]]] & (IPF_PC_UP_SEEN | IPF_PC_DN_SEEN));
  const int N = bnb->lp.n, M = bnb->lp.m;
  const int R = M + (cp_cuts_in_use(bnb->model) ? cp_num_cuts(bnb->model) : 0);
  const int U = 3 * N + 2 * R, V = std::max(N, M) + N + 2 * R;
  std::vector<int> iw(static_cast<size_t>(U));
  std::vector<double> dw(static_cast<size_t>(V));
  const double s = bnb->lp.objsign, z = bnb->relax.obj;
  const double gap = std::fabs(s * z - bnb->cutoff);
  const double t = std::min(kPrepassThreshold * (std::fabs(z) + 1), kPrepassGapShare * gap);
  float lo = 0, hi = 0;
  int outcome = 0, counter = 0;
  double score = 0;
  const double *rc = bnb->relax.redcost ? bnb->relax.redcost : nullptr;
  std::vector<double> rcs;
  if (rc) {
    rcs.assign(rc, rc + N);
    for (double &v : rcs) v *= s;
  }
  const int p = node_pstrong_basis_branch(
      bnb, nA, n - nA, pc.data(), pfl.data(), pf.data(), t, bnb->ip.pc_dn, bnb->ip.pc_up,
      rc ? rcs.data() : nullptr, iw.data(), dw.data(), 0, U, V, 1, &lo, &hi, &outcome,
      top ? -1 : node, nullptr, nullptr, &counter, &score, error);
  if (*error) return prepass_end::stop;
  if (outcome != 0) return prepass_end::finished;
  if (counter > 0) {
    if (bnb_update_bounds_stack(bnb, nullptr)) {
      *error = ZQERR_INTERNAL_ERROR;
      return prepass_end::stop;
    }
    int left = 0;
    for (int i = 0; i < n; ++i)
      left += still_splits(bnb, cols[i], fracs[i] >= 0 ? ints[i] : ints[i] - 1);
    if (left == 0) return prepass_end::resolve;
  }
  const bool cheap = mode == 2;
  if (p < 0 || (!cheap && n <= 2 * bnb->strongbranchdonum)) return prepass_end::go_on;
  const int i = at[static_cast<size_t>(p)], j = cols[i], k = bnb->ip.intmap[j];
  if (!still_splits(bnb, j, pfl[static_cast<size_t>(p)])) return prepass_end::go_on;
  const double f = pf[static_cast<size_t>(p)];
  const double plo = std::min(bnb->ip.pc_dn[k] * f, bnb->ip.pc_up[k] * (1 - f));
  if (!quick_pick(bnb, k, f, ar.A, ar.B) || (!cheap && !(plo > kPrepassScoreShare * score)))
    return prepass_end::go_on;
  *pick = i;
  return prepass_end::pick;
}

// After column j was fixed from a failed side: the GUB and binary rows of a
// 0/1 j that force nothing nominate members, which are tried next (moved
// to the front of the order after position t). True when the call ends
// the strong branching (*out_finished or *error set).
bool nominate_next(bnbdata *bnb, int at, int j, int n, int t, int *sorted, const int *cols,
                   int *out_finished, int *error) {
  if (!(bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0) || !bnb->lp.acol) return false;
  const int len = bnb->lp.acol->starts[j + 1] - bnb->lp.acol->starts[j];
  std::vector<int> list(static_cast<size_t>(len) + 1);
  int nl = 0;
  const int g = strong_check_gub_rows_invar(bnb, j, at, nullptr, &nl, list.data());
  if (g == -1) {
    *out_finished = 1;
    return true;
  }
  if (g == -2) {
    *error = ZQERR_OUT_OF_MEMORY;
    return true;
  }
  if (g > 0 && bnb_update_bounds_stack(bnb, nullptr)) {
    *error = ZQERR_INTERNAL_ERROR;
    return true;
  }
  if (nl > 0) change_sort_order_list(bnb, nl, list.data(), n, t, sorted, cols);
  return false;
}

}  // namespace

void change_sort_order_list(bnbdata *bnb, int k, const int *columns_k, int total, int pos,
                            int *order, const int *map) {
  std::vector<uint8_t> mark(static_cast<size_t>(bnb->lp.n), 0);
  for (int t = 0; t < k; ++t) {
    const int c = columns_k[t];
    const int q = c >= 0 && c < bnb->lp.n ? bnb->ip.intmap[c] : -1;
    if (q >= 0 && bnb->ip.ilb[q] != bnb->ip.iub[q]) mark[static_cast<size_t>(c)] = 1;
  }
  if (pos + 1 >= total) return;
  std::stable_partition(order + pos + 1, order + total,
                        [&](int e) { return mark[static_cast<size_t>(map[e])] != 0; });
}

bool sb_has_unreliable_candidate(const bnbdata *bnb, int n, const int *cols) {
  const int rel = reliable_trials(bnb);
  const pcost_data &pc = bnb->tree.pc;
  if (!pc.up_trials || !pc.down_trials) return false;
  for (int i = 0; i < n; ++i) {
    const int k = bnb->ip.intmap[cols[i]];
    if (k < 0) continue;
    const int flags = bnb->ip.iflags[k];
    if (!(flags & IPF_PC_UP_SEEN) || !(flags & IPF_PC_DN_SEEN)) return true;
    const int tlo = std::min(pc.up_trials[k], pc.down_trials[k]);
    const int thi = std::max(pc.up_trials[k], pc.down_trials[k]);
    if (tlo <= rel && thi <= 2 * rel) return true;
  }
  return false;
}

namespace {

// Moves each candidate of the order whose switching link names a candidate
// placed before it to just before that one.
void switched_before_switch(const bnbdata *bnb, int n, const int *cols, int *order) {
  const int ncols = bnb->lp.n;
  for (int i = 1; i < n; ++i) {
    const int v = bnb->sb_link_col[cols[order[i]]];
    if (v <= 0) continue;
    const int y = v > ncols ? v - ncols - 1 : v - 1;
    for (int p = 0; p < i; ++p)
      if (cols[order[p]] == y) {
        std::rotate(order + p, order + i, order + i + 1);
        break;
      }
  }
}

// The candidates that a round fixed or settled (marks ~j) leave the arrays;
// the others keep their order in front. The pick's new position (-1 stays).
int drop_settled(int n, int *cols, double *fracs, int *ints, const int *marks, int pick) {
  int w = 0, at = -1;
  for (int i = 0; i < n; ++i) {
    if (marks[i] < 0) continue;
    if (i == pick) at = w;
    cols[w] = cols[i], fracs[w] = fracs[i], ints[w] = ints[i];
    ++w;
  }
  return at;
}

}  // namespace

int node_strong_branch(bnbdata *bnb, int node, int n, int *cols, double *fracs, int *ints,
                       int cap, sb_result *out, int *out_finished, int *error, int *out_resolve,
                       int first_pass, sb_log *log, int mode, int nfrac0, int *out_kept,
                       int *out_settled) {
  *out_finished = 0;
  *out_resolve = 0;
  *error = 0;
  *out = sb_result{};
  if (out_kept) *out_kept = n;
  if (out_settled) *out_settled = 0;
  if (n <= 0) return -1;
  // The trials are measured from the node's relaxation value, which can lie
  // below the bound the node inherited (a parent's trial that propagated
  // more than the branching bound, a pruned sibling's bound): a child value
  // between the two is still a rise for the scores and the pseudo-costs.
  // The inherited bound stays the reference of the early acceptance.
  const double zb = bnb->pool.nodes[node].bound, w = pcost_weight(bnb);
  const int depth = bnb->pool.nodes[node].depth;
  const bool top = bnb->pool.nodes[node].parent < 0;
  // Candidates in the order of their pseudo-cost weights (scaled by the
  // distance to the incumbent near one); columns of class 16 last.
  std::vector<sort_pair> order(static_cast<size_t>(n));
  const double zobj = bnb->relax.x ? bnb->relax.obj : zb * bnb->lp.objsign;
  const double z = bnb->lp.objsign * zobj;
  node_sortlist_useweigth_qp(n, fracs, cols, ints, bnb, order.data(), zobj, 0, 0);
  int *sorted = reinterpret_cast<int *>(order.data());
  // A candidate switched by a binary goes before that binary when the
  // binary comes earlier.
  if (bnb->sb_link_col) switched_before_switch(bnb, n, cols, sorted);
  if (bnb->lp.colclass)
    std::stable_partition(sorted, sorted + n,
                          [&](int i) { return bnb->lp.colclass[cols[i]] != 16; });
  // The candidates as the round settles them; the settled and the fixed
  // leave the caller's arrays when the round ends (finish).
  std::vector<int> marks(cols, cols + n), floors(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int d, u;
    double dd, ud;
    split_bounds(ints[i], fracs[i], &d, &u, &dd, &ud);
    floors[static_cast<size_t>(i)] = d;
  }
  sb_settle settle;
  settle.marks = marks.data();
  settle.floors = floors.data();
  settle.unsettled = n;
  // Whatever bounds moved in the round (fixings, bounds both trials agree
  // on, the pre-pass) settles the candidates they decide; those and the
  // fixed ones leave the arrays, and the pick follows its entry.
  auto finish = [&](int pick) {
    settle_candidates(bnb, n, -1, &settle);
    if (out_kept) *out_kept = settle.unsettled;
    if (out_settled) *out_settled = settle.settled;
    return drop_settled(n, cols, fracs, ints, marks.data(), pick);
  };
  const accept_refs ar = make_accept_refs(bnb, zobj, top ? bnb->best_bound : zb);
  if (first_pass) {
    int pick = -1;
    const prepass_end pe =
        basis_prepass(bnb, node, n, cols, fracs, ints, top, ar, mode == 2 ? 2 : 1, &pick, error);
    if (pe == prepass_end::stop) return -1;
    if (pe == prepass_end::finished) {
      *out_finished = 1;
      return -1;
    }
    if (pe == prepass_end::resolve) {
      *out_resolve = 1;
      return -1;
    }
    if (pe == prepass_end::pick) return finish(pick);
  }
  sb_effort e;
  e.cap = std::max(cap, 1);
  e.quota = std::min(n, e.cap);
  e.donum = bnb->strongbranchdonum;
  e.mode = mode == 2 ? 2 : 1;
  e.lim = e.donum >= 5 ? e.donum : 2 * e.donum;
  e.iter0 = bnb->iter_sim;
  e.work0 = weighted_work(bnb);
  e.t0 = lt_get_realtime();
  int best = -1;
  double best_score = -1;
  bool fixed_any = false;
  bool cut_off_point = false;  // bounds both trials of a candidate agree on cut off the point
  // The node's relaxation point: the set-up one until the round solves the
  // node again, then the point of that solve.
  std::vector<double> xnow;
  leader by_score, by_dlo, by_frac;  // best score, largest smaller child, fewest fractional
  // A child counts as leaving few fractional columns below this count, set
  // by the node's own fractional count (not by the candidates of this call).
  const int K = std::max(20, (nfrac0 >= 0 ? nfrac0 : n) + 3);
  // Columns are fixed from failed sides in one round per node; a later round
  // branches on such a column instead, with the failed child pruned at once.
  const bool may_fix = !(bnb->pool.nodes[node].flags2 & NODE2_SB_FIXED);
  node_basis start;
  start.take(bnb);
  trial_work tw;
  tw.cands = cols;
  tw.ncands = n;
  tw.cand_fracs = fracs;
  bound_moves down_moves;                    // the down trial's tightenings
  std::vector<int> both_pos, both_k, both_pairs;  // bounds both trials imply
  for (int t = 0; t < n; ++t) {
    if (e.considered >= e.lim && e.with_trials >= e.quota) break;
    const int i = sorted[t], j = cols[i], k = bnb->ip.intmap[j];
    int d, u;
    double dd, ud;
    split_bounds(ints[i], fracs[i], &d, &u, &dd, &ud);
    // A candidate that a fixing of this round (or before it) left fixed, or
    // whose split no longer lies within its bounds, is settled: it is no
    // candidate any more and does not count towards the candidates
    // considered, which decide the trials of the others and the loop's end.
    if (marks[i] < 0) continue;
    if (bnb->ip.ilb[k] == bnb->ip.iub[k] || d < bnb->ip.ilb[k] || u > bnb->ip.iub[k]) {
      settle.settle(i, j);
      continue;
    }
    ++e.considered;
    if (!wants_trials(bnb, e, k, fracs[i], depth)) {
      const double s = pseudo_score(bnb, k, dd, ud, w);
      if (s > best_score) best_score = s, best = i, *out = sb_result{};
      continue;
    }
    double vd = 0, vu = 0;
    int fd = 0, fu = 0;
    ++e.with_trials;
    const trial_setting ts = trial_settings(bnb, e, k, top, depth);
    bnb->tree.trial_itlim = ts.limit;
    start.put_back(bnb);
    int rd = trial_solve(&vd, bnb, j, d, 1, &fd, error, tw);
    down_moves.swap(tw.moved);
    const int nfix_d = tw.cands_fixed;
    const double infeas_d = tw.cands_infeas;
    const bool pd = bnb->tree.trial_propagated != 0;
    const bool sd = (bnb->tree.trial_propagated & 2) != 0;
    if (rd != -3) start.put_back(bnb);
    int ru = rd == -3 ? -3 : trial_solve(&vu, bnb, j, u, 0, &fu, error, tw);
    const bool pu = bnb->tree.trial_propagated != 0;
    const bool su = (bnb->tree.trial_propagated & 2) != 0;
    bnb->tree.trial_itlim = -1;
    if (rd == -3 || ru == -3) return -1;
    e.failed += (rd == -4) + (ru == -4);
    if (rd == -4) vd = z, fd = n;
    if (ru == -4) vu = z, fu = n;
    // Near an incumbent a side is bounded by the next attainable objective
    // value above its trial value: a side whose bound reaches the cutoff is
    // cut off.
    if (bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 0) {
      if (rd >= 0 && bnb_local_bound_obj(bnb, vd) >= bnb->cutoff) rd = -1;
      if (ru >= 0 && bnb_local_bound_obj(bnb, vu) >= bnb->cutoff) ru = -1;
    }
    if (rd >= 0) node_update_pseudocosts2(z, vd, dd, ts.weight, bnb, k, 1);
    if (ru >= 0) node_update_pseudocosts2(z, vu, ud, ts.weight, bnb, k, 0);
    // A solved side at the top node bounds the whole search on that side
    // (unless a dominance bound on a slack shaped it).
    if (top && bnb->ntrees <= 1) {
      if ((rd == 0 || rd == 1) && !sd) do_imply_redcost_top(z, vd, bnb, j, 1, d);
      if ((ru == 0 || ru == 1) && !su) do_imply_redcost_top(z, vu, bnb, j, 0, u);
    }
    if (rd == -1 && ru == -1) {
      *out_finished = 1;
      return -1;
    }
    sb_result r{};
    r.down = {j, 1, fd, rd == -1 ? 1e30 : vd, nfix_d};
    r.up = {j, 1, fu, ru == -1 ? 1e30 : vu, tw.cands_fixed};
    if (rd == -1 || ru == -1) {
      if (!may_fix) {
        *out = r;
        return finish(i);
      }
      // One side fails: the column keeps the other side below this node; the
      // node's relaxation is solved again and the other candidates go on from it.
      const int rc = fix_failed_side(bnb, node, j, rd == -1, d, u, n, marks.data(), i, &settle);
      if (rc == -1) {
        *out_finished = 1;
        return -1;
      }
      if (rc < 0) {
        *error = -rc;
        return -1;
      }
      if (rc == 0) continue;  // that side was excluded already
      fixed_any = true;
      // The column itself is fixed, not settled.
      marks[i] = ~j;
      --settle.unsettled;
      if (nominate_next(bnb, top ? -1 : node, j, n, t, sorted, cols, out_finished, error))
        return -1;
      const int pr = round_partner_steps(bnb, top ? -1 : node, j);
      if (pr == -1) {
        *out_finished = 1;
        return -1;
      }
      if (pr == -2) {
        *error = ZQERR_OUT_OF_MEMORY;
        return -1;
      }
      if (pr > 0) settle_candidates(bnb, n, i, &settle);
      start.put_back(bnb);
      if (int st = resolve_node(bnb, node, z, out_finished, error, xnow)) return st;
      start.take(bnb);
      continue;
    }
    // Bounds the propagation of both trials agrees on hold at the node; when
    // they cut off its relaxation point it is solved again with them.
    if (may_fix &&
        both_sides_bounds(bnb, down_moves, tw.moved, both_pos, both_k, both_pairs) > 0) {
      // At the top node of a single tree they hold for the whole search.
      const bool whole = top && bnb->ntrees <= 1;
      int err = 0;
      const int got = change_bounds_list(bnb, static_cast<int>(both_k.size()), both_k.data(),
                                         both_pairs.data(), whole ? -1 : node, bnb->iwork, 0, &err);
      if (err) {
        *error = err;
        return -1;
      }
      if (got < 0) {
        *out_finished = 1;
        return -1;
      }
      if (got > 0) {
        if (bnb_update_bounds_stack(bnb, nullptr)) {
          *error = ZQERR_INTERNAL_ERROR;
          return -1;
        }
      }
      // A relaxation point inside the new bounds (and what the conflict
      // graph fixed with them) stays the node's optimum: the round goes on
      // without a re-solve.
      if (got > 0 && !point_within_int_bounds(bnb, xnow.empty() ? bnb->relax.x : xnow.data())) {
        fixed_any = true;
        cut_off_point = true;
        start.put_back(bnb);
        if (int st = resolve_node(bnb, node, z, out_finished, error, xnow)) return st;
        start.take(bnb);
        continue;
      }
    }
    // Bounds the trials imply against the incumbent, while the node's
    // relaxation point is still the one the candidates come from. A trial
    // whose propagation moved bounds solved a tighter problem than the
    // node's relaxation with the column moved: its value is no point of the
    // convex value line, so it implies nothing. (The rule also refuses a
    // relaxation point that bounds moved since its solve cut off.)
    if (may_fix && !fixed_any && rd >= 0 && ru >= 0 && fracs[i] > 0 && bnb->relax.x) {
      const double zrel = bnb->lp.objsign * bnb->relax.obj;
      int at = node;
      const int mu = pu ? 0 : bnb_find_imply_ub(vu, zrel, fracs[i], bnb, j, d, &at);
      const int ml = mu < 0 || pd ? 0 : bnb_find_imply_lb(vd, zrel, fracs[i], bnb, j, d, &at);
      if (mu == -2 || ml == -2) {
        *out_finished = 1;
        return -1;
      }
      if (mu < 0 || ml < 0) {
        *error = ZQERR_OUT_OF_MEMORY;
        return -1;
      }
      if (mu > 0 || ml > 0) {
        // The candidate's own bound moved: it is settled.
        fixed_any = true;
        settle.settle(i, j);
        start.put_back(bnb);
        if (int st = resolve_node(bnb, node, z, out_finished, error, xnow)) return st;
        start.take(bnb);
        continue;
      }
    }
    if (log && rd >= 0 && rd <= 1 && ru >= 0 && ru <= 1) {
      const double s = bnb->lp.objsign;
      sb_log_add(log, j, fracs[i] >= 0 ? ints[i] : ints[i] - 1,
                 static_cast<float>(fracs[i] >= 0 ? fracs[i] : 1 + fracs[i]), s * vd, s * vu);
    }
    const double dlo = std::max(0.0, std::min(vd, vu) - z);
    const double dhi = std::max(0.0, std::max(vd, vu) - z);
    double score = w * dlo + dhi;
    // Near an incumbent the larger child counts by how much of the gap it
    // closes, and a smaller child reaching far into the gap counts again.
    if ((bnb->pseudocost_rule == 0 || bnb->pseudocost_rule == 3) && ar.gap < 1e30 && ar.gap > 0)
      score += w * (dhi - dlo) * dhi / ar.gap + dlo * dlo / ar.gap;
    const leader cur{i, score, std::min(vd, vu), std::min(fd, fu), std::max(fd, fu),
                     infeas_d + tw.cands_infeas, r};
    const bool leads = score > best_score;
    note_leaders(cur, leads, K, by_score, by_dlo, by_frac);
    if (leads) {
      best_score = score;
      best = i;
      *out = r;
    }
    if (accept_or_stop(bnb, e, ar, leads, cur, by_dlo, by_score, k, fracs[i], top, depth)) break;
  }
  if (by_score.pos >= 0 && !top) {
    const leader pick = final_choice(bnb, by_score, by_dlo, by_frac, K);
    best = pick.pos;
    *out = pick.r;
  }
  // A cheap round decides only from trials: a pick judged by pseudo-costs
  // alone is left to the pseudo-cost choice of the caller.
  if (e.mode == 2 && !e.decided && best >= 0 && !out->down.evaluated) best = -1;
  // A pick that a later fixing of the round settled, or whose split the new
  // bounds no longer hold, is no pick.
  if (best >= 0) {
    int d, u;
    double dd, ud;
    split_bounds(ints[best], fracs[best], &d, &u, &dd, &ud);
    const int k = bnb->ip.intmap[cols[best]];
    if (marks[best] < 0 || d < bnb->ip.ilb[k] || u > bnb->ip.iub[k]) best = -1, *out = sb_result{};
  }
  // Average simplex iterations per trial, read by the branching step's
  // frequency factor (a round without trials leaves the figure as it was).
  if (e.with_trials > 0)
    bnb->tree.sb_avg_iter = iterations_used(bnb, e) / (2.0 * e.with_trials + 2);
  int pick = best;
  if (fixed_any) bnb->pool.nodes[node].flags2 |= NODE2_SB_FIXED;
  settle_candidates(bnb, n, -1, &settle);
  if (settle.unsettled == 0 || cut_off_point) {
    // Every candidate settled, or the node's point is cut off: the node is
    // solved again before it is branched.
    *out_resolve = 1;
    pick = -1;
  } else if (best >= 0 && may_fix) {
    pick = check_pick(bnb, node, cols[best], ints[best], best, out_finished, error, out_resolve);
  }
  if (mip_printlevel(bnb) > 10)
    log_completion(bnb, pick, e.cap, *out_resolve, by_frac, *out, best_score);
  return finish(pick);
}
