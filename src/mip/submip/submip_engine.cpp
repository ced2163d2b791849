// The sub-MIP engine: the one routine through which the neighbourhood
// heuristics solve the restricted model they set up.
//
// The caller has fixed integer columns in the search record (and may have
// carried the bounds to the working model). The engine sizes the child's
// time budget, copies the working model as it stands (see submip_copy.cpp
// for why a copy), adds the pool's active cuts to it as rows (the child
// searches under the relaxation the search has built), carries the
// record's integer bounds to the copy, adds the rows its caller handed
// over for this search (child_rows_scope:
// contra cuts of neighbourhoods already found to hold nothing better than
// the cutoff), sets the child's parameters on the copy (half the least
// heuristic time, no non-improving cut passes, at most seven root cut
// passes, three when more than 500 integer columns are left free except in
// the search that finishes the remaining problem, none at all when few are
// free, a tenth of the budget for cuts, no presolve but in the search that
// finishes the remaining problem, fewer local branches, no tree
// reordering on transport models, the tree cut families that do not pay in a short
// search switched off, the root solved by the barrier when the parent's
// node solves moved there, unless the child is small), runs the nested
// branch and bound (in the work-limited heuristic mode with a branch limit
// and a work budget capped by the reference relaxation's iterations,
// except the search that finishes the remaining problem, which is the
// search's result) with the caller's cutoff as its node cutoff and hands a
// better point, checked against the working model, to the incumbent update
// (source 7; with source -1 the caller takes it from x instead). The
// caller's model, parameters, cut pool and MIP solution block are never
// written: only the search counters advance by the child's work. A
// neighbourhood the search has already searched, with the same bounds and
// cutoff, gets the earlier outcome without a second child, and so does one
// inside a neighbourhood searched to its end under a cutoff no higher than
// what that search proved (submip_repeat.cpp).
//
// Outputs: solved 1 when the child proved its optimum, 2 when it ended
// without error and proved that the neighbourhood holds no point better than
// the cutoff (infeasible is then 1 too); optimal 1 with MIP status 1;
// stopped 1 when it stopped with a solution before finishing; improved 1
// when a better point was passed up; err 2001 (memory), 2016, 2023, 2037 or
// 2089. A time-limit stop (2017) is not an error of the caller.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/entry/nested_bnb.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_engine_internal.h"
#include "mip/submip/submip_repeat.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kKindHeuristic = 6;      // nested-solve kind of an ordinary heuristic sub-MIP
constexpr int kKindBinaryStage = 7;    // kind whose pump option 1 becomes 2 in the child
constexpr int kKindCopy = -1;          // kind of a caller that takes the point itself
// Presolve level of a neighbourhood's child: none; the neighbourhood is
// searched as it stands, the fixings already make it small. Presolved at 766, the children
// measured no better on miplib3 at 60 s over three paired runs: the same 28
// optima, 0.3-1.6% more time in total, a geometric mean 7% lower in one run
// and 5-10% higher in two, more nodes on blend2 and stein45, fewer on bell3a
// and stein27. A child's reduced model also let a root relaxation point
// that meets one of its rows only within the LP tolerance (6e-7 off) become
// the search's incumbent, past the optimum by as much.
constexpr int kChildPrelevel = 0;
// The search that finishes the remaining problem is the whole search from
// there on: it presolves its copy with every pass of the default MIP level
// but the search for similar rows. On miplib3 only blend2, qnet1 and
// qnet1_o reach that search; presolved, paired runs (medians of eight, CPU)
// gave blend2 1.57 -> 1.35 s, qnet1 0.78 -> 0.83 s, qnet1_o 0.64 -> 0.70 s
// (instructions 14.5 -> 12.0 G, 7.29 -> 7.82 G, 6.51 -> 7.20 G: the
// presolve's probing of the thousand free binaries of the qnet models),
// the same node counts and optima on every model.
constexpr int kFinishPrelevel = 1022;
constexpr int kTreeCutMask = 0x7cb0;   // tree cut families off in the child
// Root cut passes of the child. Past the seventh pass its rounds mostly buy
// little (measured while the child still started from the working model's
// rows without the pool's cuts): capped at 7, the 27 miplib3 models that
// finish took 9-10% less CPU time in total (fiber, fixnet6, vpm2 20-25%
// less; set1ch, whose children live on their cuts, 10-12% more; the same optima,
// the same node counts but blend2's and vpm2's), where 3 made set1ch three
// times slower and 10 kept only half of the gain.
constexpr int kChildCutPasses = 7;
// A child with more than this many free integer columns separates at most
// kWideChildCutPasses root passes (the search that finishes the remaining
// problem keeps kChildCutPasses: it is the whole search there). Such a child
// is most of the model, and the working model's cuts are rows of its copy
// already; its root rounds were a fifth of qnet1_o's instructions. On the
// miplib3 models with such children (fiber, qnet1, qnet1_o, p0548), paired
// runs: qnet1_o's sub-MIPs 164 -> 43 nodes (its 1331-column neighbourhood
// 144 -> 21 nodes, 14844 -> 5596 simplex iterations), their CPU time 1.26
// -> 0.89 s (medians); fiber's 217 -> 174 nodes; qnet1 and p0548 the same
// nodes; no search node count and no optimum changed, and no other miplib3
// model has a child this wide. Two passes gave fiber's children twice the
// nodes, one pass qnet1_o's three times.
constexpr int kWideChild = 500;
constexpr int kWideChildCutPasses = 3;
// A child with at most this many free integer columns separates no root
// cuts. Its tree is small, and its root cut rounds cost far more than they
// buy there: the separators still walk every continuous column and every
// row of the copy (khb05250: 0.46 s of a 0.65 s child with 8 free binaries
// went to the root cuts, and the child closed in one node). On the 27
// miplib3 models that finish, 20 kept every optimum and every node count
// and took 4-6% less time in total (khb05250 2.8 -> 1.5 s, bell3a 2.7 ->
// 1.7 s); 10 and 15 gave less, 30 and 40 changed the node counts of
// four models and took more time.
constexpr int kFewFreeInts = 20;
// When the parent's node solves use the barrier, a child of at most this
// many rows still solves its root by the dual simplex: on khb05250's
// children of 76 rows the barrier root solves were a tenth of the run.
constexpr int kSimplexChildRows = 1000;
constexpr int kOpenNodeLimit = 10000;  // open-node limit of a light child
constexpr int kNodeLimitDefault = 2000;  // base branch limit of the work-limited child
constexpr double kTimeSlack = 2;       // seconds the child gets beyond its budget
constexpr double kNoLimit = -1;        // no limit in the child's settings
// The work estimate of a work-limited child: iterations per iteration of
// the reference relaxation solve (at least kLeastRefIters of them), on top
// of the iterations the search has counted.
constexpr double kWorkPerRefIter = 50;
constexpr double kWorkPerRefIterNlp = 200;
constexpr double kLeastRefIters = 100;
constexpr double kPointTol = 1e-6;     // bound, row and integrality slack of a passed-up point
constexpr int kStatusUnknown = ZQ_STATUS_UNKNOWN;
constexpr double kIntBoundCap = 1e9;  // bounds of a column the child may take as integer
constexpr double kLongBudget = 600;   // seconds of a budget past which the child may stop near

bool deterministic(const bnbdata *bnb) { return (bnb->general_mode & 2) != 0; }
double sense(const bnbdata *bnb) { return bnb_sense(bnb); }



}  // namespace

// Approximate optimality of the child: the time after which it may stop
// short of its optimum and the gap it may stop at. The caller's own
// allowance (a child's, handed down by its engine) is its approx_time and
// approx_gap. The gap starts from the cutoff's distance to the bound (a
// twentieth without a cutoff, 0.005 in the block mode); a budget above
// 600 s (or none: the deterministic mode's), or an allowance of the
// caller's, sets the rule mark, and such a budget without an allowance
// takes the relative optimality tolerance's share (twice it at the
// default), never the cutoff's distance itself: the search that finishes
// the remaining problem has the time left as its budget, and a child that
// stops near enough its bound reports its optimum proved. Without the
// mark, or with mode 2, the child gets no approximate stop (time -1, the
// model's percentage tolerance).
child_aopt child_approx_opt(const bnbdata *bnb, double budget, int mode) {
  const double lp_time = std::max(5.0, 3 * lt_get_dsec(bnb->max_lp_time));
  double T = budget < 0 ? lp_time : std::min(budget, lp_time);
  const bool light = bnb->sub_level != 0 && bnb->sub_kind <= 1;
  const bool allowance = bnb->approx_time >= 0;
  if (light && allowance) T = std::max(T, bnb->approx_time);
  double X;
  if (bnb->cutoff < 1e30)
    X = bnb->approx_time > -1 ? bnb->approx_gap
                              : std::min(0.05, (bnb->cutoff - bnb->best_bound) /
                                                   ((std::fabs(bnb->cutoff) + 1) * 10));
  else
    X = bnb->ntrees ? 0.005 : 0.05;
  X = std::max(X, 0.0);
  bool mark = false;
  if (!bnb->ntrees) {
    if (budget < 0 || budget > kLongBudget) {  // no limit is the longest budget
      mark = true;
      if (allowance) {
        X = bnb->approx_gap;
      } else {
        const double r = bnb->relopttol;
        if (r >= 0.4) X = std::min({X, 0.5, r - 0.2});
        else if (r > 0.04 && r < 0.1) X = std::min({X, 0.5, r - 0.02});
        else if (r > 0.004 && r < 0.01) X = std::min({X, 0.5, r - 0.002});
        else if (r > 0.0004 && r < 0.001) X = std::min({X, 0.5, r - 0.0002});
        else X = std::min({X, 0.5, 2 * r});
      }
    } else if (allowance) {
      X = bnb->approx_gap;
      mark = true;
    }
  }
  double A = -1, P = 1e-5;
  model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_AOPTTIMLIM, &A);
  model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_PEROPTTOL, &P);
  if ((A < 0 || A > T || X > P) && (bnb->ntrees || mark) && mode < 2)
    return {std::max(T, 0.1), X};
  return {kNoLimit, P};
}

namespace {

// The caller's fixings, the record's integer bounds, go to the copy where
// they are tighter than the model's bounds.
void carry_int_bounds(const bnbdata *bnb, ZQmodel *copy) {
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    const double lo = bnb->ip.ilb[i] <= BNB_IINF_LO ? -BNB_INF : bnb->ip.ilb[i];
    const double up = bnb->ip.iub[i] >= BNB_IINF_UP ? BNB_INF : bnb->ip.iub[i];
    if (lo > copy->lb[j]) ZQmodifyLowerBounds(copy, 1, &j, &lo);
    if (up < copy->ub[j]) ZQmodifyUpperBounds(copy, 1, &j, &up);
  }
}

// On a granular objective (a known objective step), the free continuous
// objective columns whose integrality the packing and cover rows imply are
// integer columns of the child, so that it prunes by the objective's step.
// Columns without that flag stay continuous: declaring them integer would
// cut points out of the neighbourhood, and a neighbourhood found empty or
// exhausted is cut off by the callers. The copy goes with the solve, so
// nothing is given back.
void declare_intlike_objective(const bnbdata *bnb, ZQmodel *copy, int source) {
  if (source == kSourceCopy || bnb->obj_unit <= 0 || bnb->relopttol <= bnb->lp_opttol) return;
  if (!copy->vartype || !copy->cost || !bnb->lp.colflags) return;
  for (int j = 0; j < copy->nvars && j < bnb->lp.n; ++j) {
    if (copy->cost[j] == 0 || copy->vartype[j] != 'C' || bnb->lb[j] == bnb->ub[j]) continue;
    // Only bounds an integer column can hold: the child keeps integer bounds as ints.
    if (!(bnb->lb[j] >= -kIntBoundCap && bnb->ub[j] <= kIntBoundCap)) continue;
    if (bnb->lp.colflags[j] & COLF_IMPLINT) copy->vartype[j] = 'I';
  }
}

// Errors of the child that the caller sees.
void map_error(int rc, int *err) {
  if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_USER_INTERRUPT || rc == ZQERR_BRANCH_LIMIT ||
      rc == ZQERR_SOL_LIMIT || rc == ZQERR_OUT_OF_MEMORY)
    *err = rc;
}

// The branch count that the work-limited child's branch limit doubles: the
// caller's node limit (2000 when none) past the search's branches, capped,
// when the search has a branch limit, by that limit -- in a light sub-MIP
// (whose own limit is its work-limited one) by the host's branch limit
// instead, which the models of a sub-MIP chain carry on from the host's.
int child_branch_base(const bnbdata *bnb, int node_limit) {
  int base = (node_limit ? node_limit : kNodeLimitDefault) + bnb->branches;
  if (bnb->branch_limit > 0) {
    int cap = bnb->branch_limit;
    if (bnb->sub_level != 0 && bnb->sub_kind <= 1) {
      cap = -1;
      model_get_int_param(bnb->model, ZQ_IPARAM_MIP_BRANCH_LIMIT, &cap);
    }
    if (cap >= 0) base = std::min(base, cap);
  }
  return base;
}

}  // namespace

// In the tree the search's iterations lie far past the reference estimate
// (rout: 787,000 counted at the first polish, against an estimate of
// 15,750), so each child of the tree, polishing and the better-bound try's
// sequence, stopped before it solved anything. At the root the children
// keep counting on from the search's iterations (counting their own there
// too, the root's sub-MIPs ran longer for no better point on the small
// models: misc03 0.25 -> 0.52 s, pp08a 0.92 -> 1.45 s, p0201 0.33 -> 0.53 s),
// and so do the children of a search in parallel rounds (with their own
// count, rout at 4 threads took 29,909-160,850 nodes for 15,230-42,434).
bool child_counts_own_iterations(const bnbdata *bnb) {
  if (!bnb->in_tree) return false;
  int threads = 1;
  model_get_int_param(bnb->model, ZQ_IPARAM_MIP_NUM_THREADS, &threads);
  return threads <= 1;
}

namespace {

// The iterations of each kind the child counts on from.
struct iteration_base {
  double sim = 0, ipm = 0, nlp = 0;
  double total() const { return sim + ipm + nlp; }
};

iteration_base child_iteration_base(const bnbdata *bnb, bool work_mode) {
  if (work_mode && child_counts_own_iterations(bnb)) return {};
  return {bnb->iter_sim, bnb->iter_ipm, bnb->iter_nlp};
}

}  // namespace

double child_work_estimate(const bnbdata *bnb) {
  const double sim = std::fabs(static_cast<double>(bnb->ref_iter_sim));
  double W;
  if (bnb->ref_iter_nlp != 0) {
    W = (bnb->ref_iter_nlp + sim) * kWorkPerRefIterNlp;
  } else if (bnb->lp.nnlrow > 0) {
    W = bnb->ref_iter_ipm * kWorkPerRefIterNlp;
  } else {
    const double rows = bnb->ref_iter_sim < 0 ? std::sqrt(static_cast<double>(bnb->lp.m)) : 1;
    W = std::max(kLeastRefIters, (sim + bnb->ref_iter_ipm) * rows) * kWorkPerRefIter;
  }
  return W + child_iteration_base(bnb, true).total();
}

// The feasibility-pump choice of the child: the search's own, but in the
// tree (where the child keeps only the plain node rules) a choice other
// than 0, 4 or 5 becomes 1.
int child_pump_choice(const bnbdata *bnb) {
  const int f = bnb->fp_heu_mode;
  return bnb->in_tree && f != 0 && f != 4 && f != 5 ? 1 : f;
}

// The child's settings record.
internal_bnb_settings child_settings(bnbdata *bnb, double budget, double time_cap, double work_time,
                                     int nfixed, int node_limit, int source, int mode) {
  internal_bnb_settings s{};
  // The search that finishes the remaining problem is the search's own
  // result: no work, iteration or branch limit stops it short of that.
  const bool work_mode = bnb->heu_mode == 2 && source != kSourceFinish;
  s.budget_mode = work_mode ? 2 : 0;
  s.fp_choice = child_pump_choice(bnb);
  s.budget_cap = kNoLimit;
  s.simplex_iter_limit = s.nlp_iter_limit = s.barrier_iter_limit = kNoLimit;
  s.branch_limit = -1;
  s.time_limit = engine_child_time_limit(bnb, budget, time_cap);
  s.time_limit_b = time_cap;
  s.print_level = 0;
  s.cutoff_flag = 0;
  s.cutoff = 0;
  s.incumbent_cap = bnb->cutoff;
  s.active_nodes = bnb->open_nodes + bnb->parent_nodes;
  s.share_mode = source == kSourceFinish ? 2 : 1;
  s.allow_rule_switch = 1;
  s.load_arg_a = source == kSourceBinaryStage || source == kSourceFinish ? 0 : kOpenNodeLimit;
  s.load_arg_b = bnb->heu_budget;
  s.aopt_time = kNoLimit;
  const child_aopt ao = child_approx_opt(bnb, budget, mode);
  s.load_arg_c = ao.gap;
  s.load_arg_d = ao.time;
  (void)nfixed;
  s.prelevel = source == kSourceFinish ? kFinishPrelevel : kChildPrelevel;
  s.known_level = 0;
  s.known_objective = 0;
  s.work_unit = work_time;
  s.solution_limit = bnb->sollim;
  if (work_mode) {
    s.branch_limit = 2 * child_branch_base(bnb, node_limit);
    // The child's work budget is capped at twice the work estimate (the
    // reference relaxation's iterations, scaled, on top of the iterations
    // counted so far, from which the child counts on), the estimate itself
    // capped by the caller's own iteration limit when it has one (a search
    // nested in a work-limited child); the nested solve keeps a sixth of the
    // capped budget as the child's limit. The caller's simplex, nonlinear
    // and barrier limits become the child's.
    // A child that counts its own iterations gets the caller's limits as
    // the room they leave past the caller's counted iterations.
    const iteration_base base = child_iteration_base(bnb, true);
    const double counted = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
    const auto room = [](double limit, double used, double from) {
      return limit < 0 ? kNoLimit : std::max(0.0, limit - used + from);
    };
    double estimate = child_work_estimate(bnb);
    if (bnb->itrlim >= 0) estimate = std::min(estimate, room(bnb->itrlim, counted, base.total()));
    s.budget_cap = 2 * estimate;
    s.simplex_iter_limit = room(bnb->itrlim_sim, bnb->iter_sim, base.sim);
    s.nlp_iter_limit = room(bnb->itrlim_nlp, bnb->iter_nlp, base.nlp);
    s.barrier_iter_limit = room(bnb->itrlim_ipm, bnb->iter_ipm, base.ipm);
  }
  return s;
}

// The child's point, when it has one better than the caller's cutoff that
// meets the working model; its objective in *obj. Integer columns within the
// integrality tolerance are first put on their integers: the child meets its
// rows over its own presolved copy, and a value such as -3e-7 for a binary
// can leave a row of the working model short by more than the slack allowed
// here while the rounded point meets it. A point better than the cutoff that
// still misses the working model sets *refused: the child's proof then says
// nothing about the caller's neighbourhood, whose better point was lost.
bool child_point(bnbdata *bnb, ZQmodel *copy, double *x, double *obj, bool *refused) {
  if (refused) *refused = false;
  const ZQmipsol *s = copy->mipsol;
  if (!s || !s->mip_x) return false;
  const int st = s->MIPstatus;
  if (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_FEASIBLE && st != ZQ_STATUS_LOCAL_OPTIMAL)
    return false;
  const int n = bnb->model->nvars;
  std::memcpy(x, s->mip_x, sizeof(double) * static_cast<size_t>(n));
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (j < 0 || j >= n) continue;
    const double r = std::round(x[j]);
    if (std::fabs(x[j] - r) <= bnb->inttol) x[j] = r;
  }
  double bviol = 0, iviol = 0;
  int serr = 0;
  const bool meets = bnb_check_int_feas_prob(bnb, x, &bviol, &iviol, &serr) && !serr &&
                     bviol <= kPointTol && iviol <= std::max(kPointTol, bnb->inttol);
  *obj = bnb_linear_objective(bnb, x);
  const bool below = sense(bnb) * *obj < bnb->cutoff;
  if (!meets) {
    if (refused) *refused = below;
    return false;
  }
  return below;
}

child_run run_child(bnbdata *bnb, ZQmodel *copy, internal_bnb_settings &s, int kind,
                    int *pre_infeasible) {
  child_run r;
  double bound = bnb->sub_kind == 1   ? bnb->parent_bound
                 : bnb->sub_kind >= 2 ? std::max(bnb->best_bound, bnb->parent_bound)
                                      : bnb->best_bound;
  bound *= sense(bnb);
  int stop_code = 0;
  int stop_data[2] = {0, 0};
  // The child counts on from the search's counters into copies of them:
  // the search's own limits (branch and iteration limits, the work budgets
  // of its cut rounds) count its own tree only, so a branch limit of the
  // host is not spent by the heuristics. A work-limited child of the tree
  // counts its iterations from zero (child_counts_own_iterations). The
  // search that finishes the remaining problem (shared as a top search) does
  // the search's own work: its totals become the search's.
  int lps = bnb->lp_solves, br = bnb->branches, ca = bnb->cnt_a, cb = bnb->cnt_b, cc = bnb->cnt_c;
  const iteration_base base = child_iteration_base(bnb, s.budget_mode == 2);
  double is = base.sim, ii = base.ipm, in = base.nlp;
  r.rc = internal_bnbSolve(copy, &s, &lps, &br, &is, &ii, &in, &ca, &cb, &cc, &bound, &r.early,
                           pre_infeasible, &stop_code, stop_data, nullptr, bnb, bnb->msgbuf,
                           bnb->caller_flag, kind);
  // A child that shares as a top search hands its bound back (model sense).
  bnb->submip_bound = s.share_mode >= 2 ? sense(bnb) * bound : -BNB_INF;
  if (s.share_mode >= 2) {
    bnb->lp_solves = lps, bnb->branches = br;
    bnb->cnt_a = ca, bnb->cnt_b = cb, bnb->cnt_c = cc;
    bnb->iter_sim = is, bnb->iter_ipm = ii, bnb->iter_nlp = in;
  }
  // The heuristics' own budgets do count the child's work.
  bnb->submip_work += bnb->work_w_sim * (is - base.sim) + bnb->work_w_ipm * (ii - base.ipm) +
                      bnb->work_w_nlp * (in - base.nlp);
  if (copy->mipsol) r.status = copy->mipsol->MIPstatus;
  r.bound = s.final_bound;
  if ((r.rc == ZQERR_ITER_LIMIT || r.rc == ZQERR_BRANCH_LIMIT) && s.budget_mode == 2)
    r.rc = ZQERR_TIME_LIMIT;
  return r;
}

// Budget of the child: -1 (no limit) in deterministic mode.
double engine_budget(const bnbdata *bnb, double time_limit, double time_cap, double H) {
  double budget = deterministic(bnb) ? -1 : time_limit;
  if (H > -1 && budget >= 0) budget = std::min(0.75 * time_cap, std::max(H - 2, budget));
  return budget;
}

double engine_child_time_limit(const bnbdata *bnb, double budget, double time_cap) {
  if (bnb->heu_mode == 2) return time_cap;
  return budget < 0 ? kNoLimit : budget + kTimeSlack;
}

void engine_child_parameters(bnbdata *bnb, ZQmodel *copy, double budget, double H,
                             bool finishing) {
  if (H > -1) ZQsetModelDouParameter(copy, ZQ_DPARAM_MIP_HEUMINTIMLIM, H / 2);
  ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS, 0);
  int passes = 0;
  model_get_int_param(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, &passes);
  const int free_ints = child_free_ints(copy);
  const int cap = !finishing && free_ints > kWideChild ? kWideChildCutPasses : kChildCutPasses;
  if (passes > cap) ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_MAXCUTPASS_TOP, cap);
  if (budget >= 0) ZQsetModelDouParameter(copy, ZQ_DPARAM_MIP_CUTTIMLIM, budget / 10);
  int v = 0;
  model_get_int_param(copy, ZQ_IPARAM_MIP_LOCALBRANCHNUM, &v);
  if (v >= 1 && v <= 20) ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_LOCALBRANCHNUM, 5);
  if (bnb->is_transport) ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_TREEREORDERLEVEL, 0);
  model_get_int_param(copy, ZQ_IPARAM_MIP_CUTLEVEL_TREE, &v);
  ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_CUTLEVEL_TREE, v & ~kTreeCutMask);
  if (bnb->node_lp_method == 3 && bnb->topopt == 0)
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_TOPOPT,
                           copy->ncons > kSimplexChildRows ? 3 : 2);
  ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  if (free_ints <= kFewFreeInts)
    ZQsetModelIntParameter(copy, ZQ_IPARAM_MIP_CUTLEVEL_TOP, 0);
  // The search that finishes the remaining problem keeps the host's branch
  // and iteration limits: it counts on from the search's counters and hands
  // them back, so the limits hold for the whole solve.
}

namespace {

struct child_row_set {
  const bnbdata *owner = nullptr;
  std::vector<child_row> rows;
};

child_row_set &row_set() {
  static thread_local child_row_set set;
  return set;
}

}  // namespace

child_rows_scope::child_rows_scope(const bnbdata *bnb)
    : outer_owner_(row_set().owner), outer_rows_(std::move(row_set().rows)) {
  row_set().owner = bnb;
  row_set().rows.clear();
}

child_rows_scope::~child_rows_scope() {
  row_set().owner = outer_owner_;
  row_set().rows = std::move(outer_rows_);
}

void child_rows_scope::add(child_row row) {
  // A row without terms says nothing about the points (or that none exists).
  if (!row.cols.empty()) row_set().rows.push_back(std::move(row));
}

void child_rows_scope::clear() { row_set().rows.clear(); }

const std::vector<child_row> &child_rows_for(const bnbdata *bnb) {
  static const std::vector<child_row> none;
  return bnb && row_set().owner == bnb ? row_set().rows : none;
}

int add_child_rows(ZQmodel *copy, const std::vector<child_row> &rows) {
  if (rows.empty()) return 0;
  std::vector<int> beg{0}, cols;
  std::vector<double> coefs, rhs;
  std::string types;
  for (const child_row &r : rows) {
    cols.insert(cols.end(), r.cols.begin(), r.cols.end());
    coefs.insert(coefs.end(), r.coefs.begin(), r.coefs.end());
    beg.push_back(static_cast<int>(cols.size()));
    rhs.push_back(r.rhs);
    types.push_back('G');
  }
  return ZQaddConstraints(copy, static_cast<int>(rows.size()), types.c_str(), nullptr, beg.data(),
                          coefs.data(), cols.data(), rhs.data());
}

std::vector<child_row> pool_rows_for_child(bnbdata *bnb) {
  std::vector<child_row> rows;
  ZQmodel *m = bnb->model;
  // Cuts the working model holds as rows already are rows of its copy.
  if (cp_cuts_in_use(m)) return rows;
  const int nc = cp_num_cuts(m);
  for (int c = 0; c < nc; ++c) {
    if (c == bnb->objcut_pos - 1) continue;      // the search's own objective cut
    if (bnb->in_tree && c >= bnb->cuts_at_open) continue;  // the tree's cuts
    char status = CP_INACTIVE, sense = 0, cls = 0;
    int nnz = 0;
    int *cols = nullptr;
    double *vals = nullptr, rhs = 0;
    ZQgetCutPrt(m, c, &status, &sense, &cls, &nnz, &cols, &vals, &rhs);
    if (status == CP_INACTIVE || nnz <= 0 || !cols || !vals) continue;
    // Rows of the child read coefs . x >= rhs.
    child_row r;
    const double sg = sense == 'L' ? -1.0 : 1.0;
    r.cols.assign(cols, cols + nnz);
    for (int k = 0; k < nnz; ++k) r.coefs.push_back(sg * vals[k]);
    r.rhs = sg * rhs;
    if (sense == 'E') {
      child_row up = r;
      for (double &v : up.coefs) v = -v;
      up.rhs = -up.rhs;
      rows.push_back(std::move(up));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

int child_free_ints(const ZQmodel *copy) {
  int n = 0;
  for (int j = 0; copy->vartype && j < copy->nvars; ++j)
    if ((copy->vartype[j] == 'B' || copy->vartype[j] == 'I') && copy->lb[j] < copy->ub[j]) ++n;
  return n;
}

int layered_MIP_caller_update_mip_stack(ZQmodel *, void *data, double obj, double *x) {
  auto *bnb = static_cast<bnbdata *>(data);
  if (bnb->maxnum_mip_sol_storage > 1 && bnb_sense(bnb) * bnb->best_obj > bnb_sense(bnb) * obj)
    bnb_store_mip_sol_pool(bnb, x, obj);
  return 0;
}

int bnb_check_int_feas_prob(bnbdata *bnb, const double *x, double *bound_viol, double *int_viol,
                            int *slack_err) {
  *bound_viol = *int_viol = 0;
  if (slack_err) *slack_err = 0;
  const ZQmodel *m = bnb->model;
  std::vector<double> slack;
  try {
    slack.resize(static_cast<size_t>(std::max(m->ncons, bnb->lp.m)) + 1);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  for (int j = 0; j < bnb->lp.n; ++j) {
    *bound_viol = std::max({*bound_viol, bnb->lb[j] - x[j], x[j] - bnb->ub[j]});
    const bool typed = m->vartype && (m->vartype[j] == 'B' || m->vartype[j] == 'I');
    if (typed && bnb->ip.intmap[j] >= 0 && std::fabs(x[j]) < 1e8)
      *int_viol = std::max(*int_viol, std::fabs(x[j] - std::round(x[j])));
  }
  const int rc = bnb_linear_slacks(bnb, x, slack.data());
  if (slack_err) *slack_err = rc;
  if (rc) return 0;
  for (int i = 0; i < m->ncons; ++i) {
    const char t = m->contype[i];
    const double s = slack[static_cast<size_t>(i)];
    const double v = t == 'E' ? std::fabs(s) : (t == 'L' ? -s : (t == 'G' ? s : 0.0));
    *bound_viol = std::max(*bound_viol, v);
  }
  return 1;
}

void call_mip_red_prob(bnbdata *bnb, double *x, int nfixed, int *err, int *solved, int *optimal,
                       double time_limit, double work_time, double time_cap, double time_left,
                       int *stopped, int *infeasible, int *improved, int *pre_infeasible,
                       const int *orig_lb, const int *orig_ub, const double *ref_x, int mode,
                       int *cut_work, int cut_work_len, int node_limit, int source) {
  (void)cut_work, (void)cut_work_len;  // no pool cut is deactivated on a copy
  const double s = sense(bnb);
  if (bnb->obj_threshold > -1e30 && bnb->has_incumbent > 0 &&
      (bnb->best_obj - bnb->obj_threshold) * s <= bnb->relopttol)
    return;
  *solved = *optimal = *stopped = *infeasible = *pre_infeasible = 0;
  if (time_left <= 0) return;
  const int kind = source == kSourceCopy ? kKindCopy
                   : source == kSourceBinaryStage ? kKindBinaryStage
                                                  : kKindHeuristic;
  double H = -1;
  model_get_dou_param(bnb->model, ZQ_DPARAM_MIP_HEUMINTIMLIM, &H);
  const double budget = engine_budget(bnb, time_limit, time_cap, H);
  // Rows the search holds as equalities go to the copy with their own type.
  const int sc_changed = bnb_restore_sc_constrains(bnb);
  ZQmodel *copy = bnb_copy_prob(bnb->model);
  if (sc_changed) bnb_setup_sc_constrains(bnb);
  if (!copy) {
    *err = ZQERR_OUT_OF_MEMORY;
    return;
  }
  // The pool's cuts are rows of the child (not with the copy source, whose
  // caller solves the model as it is): the neighbourhood is searched under
  // the relaxation the search has built.
  const std::vector<child_row> pool_rows =
      source == kSourceCopy ? std::vector<child_row>{} : pool_rows_for_child(bnb);
  if (add_child_rows(copy, pool_rows)) {
    ZQdeleteModel(&copy);
    return;
  }
  carry_int_bounds(bnb, copy);
  declare_intlike_objective(bnb, copy, source);
  // The child runs at the heuristic level the caller gave the working
  // model for this sub-MIP (level 1, or one it raised); the copy has it.
  engine_child_parameters(bnb, copy, budget, H, source == kSourceFinish);
  internal_bnb_settings set =
      child_settings(bnb, budget, time_cap, work_time, nfixed, node_limit, source, mode);
  if (bnb->maxnum_mip_sol_storage > 1 && source != kSourceCopy) {
    copy->cb_mip = reinterpret_cast<void *>(&layered_MIP_caller_update_mip_stack);
    copy->cb_mip_data = bnb;
  }
  if (source != kSourceCopy && block_mode_applies(bnb, orig_lb, orig_ub)) {
    const block_request q{budget, time_cap, work_time, nfixed,  node_limit, source,
                          kind,   mode,     orig_lb,   orig_ub, ref_x};
    const block_outcome o = solve_by_blocks(bnb, copy, q, x, pre_infeasible);
    map_error(o.err, err);
    *improved = o.improved;
    ZQdeleteModel(&copy);
    return;
  }
  // The single solve takes the caller's rows (the block mode changes the
  // neighbourhood block by block and goes without them).
  const std::vector<child_row> *rows_in =
      &child_rows_for(source == kSourceCopy ? nullptr : bnb);
  if (int rc = add_child_rows(copy, *rows_in)) {
    if (rc == ZQERR_OUT_OF_MEMORY) {
      *err = rc;
      ZQdeleteModel(&copy);
      return;
    }
    rows_in = &child_rows_for(nullptr);  // refused rows (checked before any is added): none
  }
  const std::vector<child_row> &rows = *rows_in;
  // A neighbourhood searched before, with nothing moved since, is not
  // searched again (submip_repeat.cpp).
  const bool keep =
      neighbourhood_source_kept(source) && !bnb->is_nlp && neighbourhoods_kept(bnb->model);
  neighbourhood_key key;
  if (keep) {
    key = make_neighbourhood_key(bnb->model, copy, bnb->cutoff, source, mode, node_limit,
                                 time_limit, work_time);
    // The pool's rows are part of the problem, as the model's own rows are;
    // the caller's rows restrict the child further.
    key.problem = key.base = mix_child_rows(key.base, pool_rows);
    // The rows added to the copy are part of the problem the child saw.
    key.problem = mix_child_rows(key.problem, rows);
    key.rows = !rows.empty();
    key.branch_room = set.branch_limit < 0 ? -1 : set.branch_limit - bnb->branches;
    key.iterations = child_iteration_base(bnb, set.budget_mode == 2).total();
    if (set.budget_cap > 0) key.cap_room = set.budget_cap - 6 * key.iterations;
    key.time_cap = time_cap;
    // The nested solve's own settings of this caller.
    for (int v : {kind, set.fp_choice, set.load_arg_a, set.load_arg_b, set.prelevel, set.share_mode,
                  set.solution_limit, set.budget_mode})
      key.settings = hash_mix(key.settings, static_cast<uint64_t>(static_cast<int64_t>(v)));
    bool same = false;
    if (const neighbourhood_outcome *o = searched_before(bnb, key, &same)) {
      *solved = o->solved, *optimal = o->optimal, *stopped = o->stopped;
      *infeasible = o->infeasible, *pre_infeasible = o->pre_infeasible;
      // The same child again would count its work again, and the
      // sequences' work budgets read it.
      if (same) bnb->submip_work += o->work;
      ++runs().repeats_skipped;
      ZQdeleteModel(&copy);
      return;
    }
  }
  const double work0 = bnb->submip_work;
  int child_level = 0;
  model_get_int_param(copy, ZQ_IPARAM_MIP_HEULEVEL, &child_level);
  runs().child_level = child_level;
  const child_run r = run_child(bnb, copy, set, kind, pre_infeasible);
  map_error(r.rc, err);
  double obj = 0;
  bool refused = false;
  const bool better = child_point(bnb, copy, x, &obj, &refused);
  if (r.status == ZQ_STATUS_OPTIMAL || r.status == ZQ_STATUS_FEASIBLE ||
      r.status == ZQ_STATUS_LOCAL_OPTIMAL) {
    *stopped = r.early;
    // A refused point better than the cutoff leaves the neighbourhood
    // unsearched as far as the caller knows: solved to its end it is not.
    if (r.status == ZQ_STATUS_OPTIMAL && !refused) *optimal = 1, *solved = r.early ? 0 : 1;
    if (refused) *stopped = 1;
  } else if (r.rc == 0 && r.status == ZQ_STATUS_INFEASIBLE) {
    *solved = 2, *infeasible = 1;
  }
  const bool complete = r.rc == 0 && !r.early && (*solved == 1 || *solved == 2);
  if (keep && (r.rc == 0 || r.rc == ZQERR_TIME_LIMIT) && (!better || complete)) {
    neighbourhood_outcome o{*solved, *optimal, *stopped, *infeasible, *pre_infeasible, complete};
    // What the child proved: no point of its neighbourhood lies below the
    // bound its search proved (its tolerances taken off below a point it
    // held, nested_bnb.cpp), nor, when its presolve found the neighbourhood
    // empty, below the cutoff.
    if (complete) o.empty_below = *solved == 2 && *pre_infeasible ? key.cutoff : r.bound;
    o.point_passed = better;
    o.work = bnb->submip_work - work0;
    remember_neighbourhood(bnb, std::move(key), o);
  }
  ZQdeleteModel(&copy);
  if (!better) return;
  *improved = 1;
  if (source == kSourceCopy) return;
  int st = 0;
  bnb_update_ipsol(bnb, x, -1, 0, 0, obj, bnb->has_timlim ? bnb->timlim : -1.0, &st,
                   kIncumbentSource);
  if (st == ZQERR_USER_INTERRUPT) *err = st;
}

}  // namespace submip
