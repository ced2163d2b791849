// Cut drivers of the node loop: cut rounds at the tree's top node when the
// search comes back to it, cut rounds at selected deeper nodes, and the cheap
// pass at the other nodes: violated pooled cuts reactivated, two-term
// variable-upper-bound cuts from the root's links, the light disaggregation
// pass, and failing those the clique and implied cover cuts.
//
// The full drivers build the cut-generator arrays, buffers and best-cut
// record for one call and run the shared cut-round loop on the current
// relaxation. Cuts are separated against the tree-wide bounds of the search
// record (not the node's own integer bounds), so every cut filed at a node is
// valid in the whole tree and can stay in the pool. What a call leaves behind
// is in the working model (cuts in the pool, tightened bounds of the node) and
// in the relaxation snapshot when it re-solved.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/bit_select.h"
#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_loop.h"
#include "mip/data/ipdata.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

constexpr double kTopTol = 0.0055625;   // lowest violation tolerance at the top node
constexpr double kTreeTol = 0.278125;   // lowest violation tolerance below it
constexpr int kCandidates = 1000;       // candidate allowance of the work buffers
constexpr int kReactivateMax = 100;     // pooled cuts reactivated by the cheap pass

bool light_nested(const bnbdata *bnb) { return bnb->nested && bnb->sub_level < 2; }

// The stored node bases hold at most cut_round rows (model rows plus pooled
// cuts; -1 no limit, set when the basis pool packs its statuses): the
// drivers add nothing once the pool reaches the last row but one, which
// stays for the objective cut. Past it a stored basis could not be loaded.
bool basis_rows_full(const bnbdata *bnb) {
  return bnb->cut_round != -1 && cp_num_cuts(bnb->model) + bnb->lp.m >= bnb->cut_round - 1;
}

// Everything one call owns, released on every exit.
struct tree_call {
  cut_ctx ctx{};
  cut_stats stats{};
  cutgenar cg{};
  cut_buffers bufs{};
  std::unique_ptr<best_cut> best{new best_cut{}};
  std::vector<int> best_ind;
  std::vector<double> best_val;
  bool grown = false;  // the pool was asked for room
  ~tree_call() {
    delete_cutgenar(&cg);
    dealloc_buffers(&bufs);
    if (grown) ZQfixCutpoolSpace(ctx.model);
  }
};

int setup(bnbdata *bnb, tree_call &c, int depth, int budget, bool *ok) {
  *ok = false;
  cut_ctx_init(&c.ctx, bnb, depth);
  if (int rc = ZQincCutpoolSpace(bnb->model, budget, bnb->max_cut_nz / 100)) return rc;
  c.grown = true;
  c.cg.bounds = &c.best->bounds;
  if (!setup_cutgenar(&c.cg, &c.ctx, budget)) return 0;
  if (depth == 0) find_FS_constraints(&c.cg, &c.ctx);  // the top node only, before the links
  c.ctx.col_pass = c.cg.col_flags;
  load_lb_ub_rhs(&c.ctx, &c.cg);
  setup_ivbnd2(&c.ctx, &c.cg, bnb->relax.x, 1);
  if (!alloc_bufs(&c.ctx, &c.bufs, budget, kCandidates, 0, 0)) return 0;
  const size_t len =
      static_cast<size_t>(bnb->lp.n) + bnb->lp.m + cp_num_cuts(bnb->model) + budget + 1;
  c.best_ind.assign(len, 0);
  c.best_val.assign(len, 0.0);
  c.best->ind = c.best_ind.data();
  c.best->val = c.best_val.data();
  *ok = true;
  return 0;
}

// Settings of one run of the round loop.
struct round_settings {
  int depth;         // node depth (0 at the top node)
  int budget;        // cuts that may be added
  int passes;        // pass limit
  int cut_level;     // family bit mask
  double base_tol;   // lowest violation tolerance
  int max_nonimp;    // rounds without improvement before the loop ends
  int report_level;  // print level above which the statistics are printed
  int reserve = 0;   // part of the budget held back for the reserve-counted families
  int enum_cuts = 0; // exclusion cuts the node's enumeration filed before the rounds
  bool node_objcut = false;  // a node below the top: objective cuts when the rounds filed none
  bool top_report = false;  // the top node's call from the node loop: objective cuts and
                            // reduced-cost fixing after the rounds
};

// The reserve of a call: the caller's, less what the search's earlier
// rounds took of the structural-cut room, and never above the budget.
int call_reserve(const bnbdata *bnb, int cut_reserve, int budget) {
  const int left = std::max(0, bnb->nscuts - bnb->nscuts_used);
  return std::clamp(std::min(cut_reserve, left), 0, std::max(budget, 0));
}

// The objective cuts after the top node's rounds: when the objective has a
// usable step and the rounds found nothing, when its magnitudes take two
// values or few distinct values, or when only integer columns cost and the
// rounds found nothing. At the top node only the two-value cuts are tried
// (the objective-bound cut is not filed there, as at the root). A re-solve
// that shows the node infeasible or integral sets the loop's stop status.
int top_objective_cut(bnbdata *bnb, tree_call &c, cut_loop &L, int *lp_status) {
  if (!(L.cut_level & CUT_LEVEL_OBJ_INTEGRALITY)) return 0;
  const bool none = L.committed == 0;
  const bool step = bnb->obj_cut_ref == 0 && bnb->obj_step_cut > 0 && none;
  const bool few_values = bnb->lp.nobjlev >= 2 && bnb->lp.nobjlev <= 10;
  if (!(step || bnb->ip.two_values || few_values || (bnb->ip.int_only_obj && none))) return 0;
  int total = 0, filed = 0;
  const int rc = bnb_try_add_obj_cut(&c.ctx, &total, &L.budget, &L.stop_status, &filed, lp_status,
                                     L.cut_level, c.ctx.cur_depth == 0 ? 1 : 0);
  c.stats.obj_cuts += total;
  L.committed += total;
  return rc;
}

// The objective cuts of a node below the top when the node's cut steps
// filed nothing: with a usable objective step and no objective-bound cut
// yet, with two objective magnitudes, or when only integer columns cost.
// Both kinds may be tried. The cuts filed are added to *filed; 0 or the
// error of the cut call.
bool node_objective_cut_applies(const bnbdata *bnb, int cut_level) {
  if (!(cut_level & CUT_LEVEL_OBJ_INTEGRALITY)) return false;
  return (bnb->obj_cut_ref == 0 && bnb->obj_step_cut > 0) || bnb->ip.two_values ||
         bnb->ip.int_only_obj;
}

int node_objective_cut(cut_ctx *ctx, int *budget, int *stop, int *filed, int *lp_status,
                       int cut_level) {
  int total = 0, any = 0;
  const int rc = bnb_try_add_obj_cut(ctx, &total, budget, stop, &any, lp_status, cut_level, 0);
  *filed += total;
  return rc;
}

// Reduced-cost fixing after the top node's rounds added cuts (with an
// incumbent and an optimal relaxation): the new rows raise what the root's
// reduced costs can fix. When anything was fixed the node is solved again
// from its basis. 0 or the re-solve's time-limit or interrupt code.
int top_rc_fixing(bnbdata *bnb, int *lp_status) {
  if (bnb_rec_cost_fixing_ini(bnb, 1, nullptr) <= 0) return 0;
  bnb->start_state = START_USABLE;
  bnb_optimizeLP(bnb, lp_status, 4, bnb_get_globalbound_opt(bnb), 1);
  if (*lp_status == ZQERR_USER_INTERRUPT || *lp_status == ZQERR_TIME_LIMIT) return *lp_status;
  if (*lp_status == RLX_OPTIMAL || *lp_status == RLX_BASIC_OPTIMAL)
    return solution_load(&bnb->relax, bnb, 1, nullptr);
  return 0;
}

// Runs the rounds; 1 when the relaxation changed. *lp_status gets the
// status of the last re-solve (3 when the node can be pruned).
int run_rounds(bnbdata *bnb, const round_settings &s, int *added, int *reserve_added, int *err,
               int *lp_status) {
  *err = 0;
  if (added) *added = s.enum_cuts;
  if (reserve_added) *reserve_added = 0;
  int p0 = 0;
  ZQgetCutsInfo(bnb->model, &p0, nullptr);
  const int filed_before = s.enum_cuts > 0 ? 1 : 0;
  if (s.budget <= 0) return filed_before;
  if (bnb->ip.nint == 0) return 1;
  if (bnb_check_if_opt(bnb)) return filed_before;
  tree_call c;
  try {
    bool ok = false;
    if ((*err = setup(bnb, c, s.depth, s.budget, &ok)) || !ok) return filed_before;
    c.stats.ecard_cuts += s.enum_cuts;
    cut_loop L{};
    cut_loop_defaults(L);
    L.find_flag = 0;
    L.ctx = &c.ctx, L.stats = &c.stats, L.cg = &c.cg, L.bufs = &c.bufs, L.best = c.best.get();
    L.base_tol = s.base_tol;
    L.max_passes = s.passes;
    L.max_nonimp = s.max_nonimp;
    L.cut_level = s.cut_level;
    L.warn_time = s.depth == 0;
    L.round_start = lt_get_realtime();
    L.budget = s.budget;
    L.reserve = s.reserve;
    *err = bnb_zqcuts_loop(L);
    bnb->nscuts_used += L.reserve_added;
    if (reserve_added) *reserve_added = L.reserve_added;
    *lp_status = L.lp_status;
    if (s.top_report && !*err) *err = top_objective_cut(bnb, c, L, lp_status);
    // The pooled cuts the rounds reactivated count as added: below the top
    // before the objective cuts are asked for, at the top after them.
    if (s.node_objcut && L.committed + s.enum_cuts + L.reactivated == 0 && !L.stop_status &&
        !*err && *lp_status != RLX_UNRELIABLE && node_objective_cut_applies(bnb, L.cut_level)) {
      int filed = 0;
      *err = node_objective_cut(&c.ctx, &L.budget, &L.stop_status, &filed, lp_status,
                                L.cut_level);
      c.stats.obj_cuts += filed;
      L.committed += filed;
    }
    if (L.stop_status) *lp_status = RLX_INFEASIBLE;
    const int total = L.committed + s.enum_cuts + L.reactivated;
    if (added) *added = total;
    if (s.top_report && !*err && bnb->bnb_status == BNB_INCUMBENT && total > 0 &&
        (*lp_status == RLX_OPTIMAL || *lp_status == RLX_BASIC_OPTIMAL))
      *err = top_rc_fixing(bnb, lp_status);
    if (*err == ZQERR_USER_INTERRUPT || *err == ZQERR_TIME_LIMIT) return 0;
    if (!light_nested(bnb)) {
      if (total > 0 && bnb->printlevel > s.report_level && bnb->model->cb_log)
        print_cuts_added(&c.stats, bnb->model);
      add_cuts_mipsol(&c.stats, bnb->model);
    }
    // The work arrays lent to row-sized routines grow with the new rows.
    if (!*err) *err = bnb_increase_work(bnb);
    int p1 = 0;
    ZQgetCutsInfo(bnb->model, &p1, nullptr);
    return (L.committed > 0 || L.bounds_inserted > 0 || L.rounds > 0 || p1 != p0 || filed_before)
               ? 1
               : 0;
  } catch (const std::bad_alloc &) {
    return filed_before;  // the node goes on without new cuts
  }
}

}  // namespace

int bnb_add_cuts_top(bnbdata *bnb, int *added, int *reserve_added, int cut_budget, int cut_reserve,
                     int max_passes, int cut_level, int *err, int *lp_status, int report) {
  *err = 0;
  if (reserve_added) *reserve_added = 0;
  if (cut_budget == 0 || basis_rows_full(bnb)) return 0;
  round_settings s{0, std::max(cut_budget, 0), max_passes, cut_level, kTopTol,
                   std::min(bnb->maxnonimp_cutpass, 1), report ? 2 : 1 << 30};
  s.top_report = report != 0;
  s.reserve = call_reserve(bnb, cut_reserve, s.budget);
  return run_rounds(bnb, s, added, reserve_added, err, lp_status);
}

namespace {

constexpr int kEnumFracMax = 15;  // fewer fractional columns go to the enumeration
constexpr int kRoundEffort = 20;  // hard rows the rounding may repair
constexpr int kRoundCaller = 5;   // the rounding's caller code at a cut node

// Before the cut rounds of a node (enumeration modes 2 and 4): a point with
// few fractional integer columns on an all-integer model (or one the
// enumeration was judged fit for) goes to the binary enumeration, a point
// with more to the rounding heuristic. In mode 4 the enumeration runs from
// the tree's top and may file its exclusion cuts against the call's budget
// (counted in *filed); it then solves the node again, whose new point the
// rounds start from. 1 when the enumeration showed the node can be dropped
// (*lp_status then 3), -1 on an error, else 0.
int node_enum_or_round(bnbdata *bnb, int cut_budget, int *filed, int *err, int *lp_status) {
  const int mode = bnb->enum_heumode;
  if ((mode != 2 && mode != 4) || !bnb->relax.x || bnb->ip.nint == 0) return 0;
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int k = ipdata_x_vio_list(&bnb->ip, bnb->relax.x, list.data(), &nsecond, &nfixfrac, 0,
                                  bnb->inttol, bnb->relinttol);
  if (k <= 0) return 0;
  if (k < kEnumFracMax && (bnb->ip.nint == bnb->lp.n || bnb->simple_enum)) {
    int verdict = 0;
    const int changed =
        bnb_try_simple_enum_heu(bnb, err, &verdict, mode == 4 ? cut_budget : 0, filed);
    if (*err) return -1;
    if (!changed) return 0;
    if (verdict > 0) return *lp_status = RLX_INFEASIBLE, 1;
    if (verdict == 0 && (*err = solution_load(&bnb->relax, bnb, 1, nullptr))) return -1;
    return 0;
  }
  int found = 0;
  if ((*err = bnb_round_relaxation(bnb, bnb->relax.x, nullptr, bnb->relax.obj, list.data(), k,
                                   kRoundEffort, kRoundCaller, &found)))
    return -1;
  return 0;
}

}  // namespace

int bnb_add_cuts_tree(bnbdata *bnb, int *added, int *reserve_added, int cut_budget, int cut_reserve,
                      int max_passes, int cut_level, int *err, int *lp_status) {
  *err = 0;
  if (reserve_added) *reserve_added = 0;
  if (added) *added = 0;
  if (cut_budget <= 0 || basis_rows_full(bnb)) return 0;
  int filed = 0;
  if (const int e = node_enum_or_round(bnb, cut_budget, &filed, err, lp_status)) {
    if (added) *added = filed;
    return e > 0 ? 1 : 0;
  }
  round_settings s{std::max(bnb->own_rhs, 1), cut_budget, max_passes, cut_level, kTreeTol, 0, 3};
  s.enum_cuts = filed;
  s.node_objcut = true;
  s.reserve = call_reserve(bnb, cut_reserve, s.budget);
  return run_rounds(bnb, s, added, reserve_added, err, lp_status);
}

namespace {

// The clique cuts of the cheap pass (GUB-cover bit), on a generator record
// that carries only the current bounds and the right-hand sides net of the
// fixed columns; re-solves when it filed cuts. 1 when the relaxation changed.
int tree_clique_cuts(bnbdata *bnb, int *added, int cut_budget, int cut_level, int *lp_status) {
  constexpr double kCliqueTol = 5.5625e-5;
  if (!(cut_level & CUT_LEVEL_GUB_COVER) || cut_budget <= 0 || !bnb->lp.arow || !bnb->lp.acol)
    return 0;
  const lpdata &lp = bnb->lp;
  // Which columns are fixed follows no pattern: a free column's term is
  // taken out as +0, which leaves the sum as it was.
  std::vector<double> rhs(bnb->rhs, bnb->rhs + lp.m);
  const int *start = lp.arow->starts, *col = lp.arow->indices;
  const double *val = lp.arow->values, *lb = bnb->lb, *ub = bnb->ub;
  for (int i = 0; i < lp.m; ++i) {
    double r = rhs[i];
    for (int p = start[i]; p < start[i + 1]; ++p) {
      const int j = col[p];
      r -= bit_select::keep_if(lb[j] == ub[j], val[p] * lb[j]);
    }
    rhs[i] = r;
  }
  cutgenar cg{};
  cg.col_lb = bnb->lb, cg.col_ub = bnb->ub, cg.row_rhs = rhs.data();
  cut_ctx ctx{};
  cut_ctx_init(&ctx, bnb, std::max(bnb->own_rhs, 1));
  int filed = 0;
  if (!bnb_check_imply_cuts(&ctx, &cg, &filed, cut_budget, kCliqueTol, bnb->relax.x, nullptr) ||
      filed == 0)
    return 0;
  if (added) *added += filed;
  bnb_optimizeLP(bnb, lp_status, 4, bnb_get_globalbound_opt(bnb), 1);
  return 1;
}

// The implied cover cuts of the cheap pass (bit 8) and the re-solve when
// any was filed; 1 then.
int tree_imply_cover_cuts(bnbdata *bnb, int *added, int cut_budget, int cut_level,
                          int *lp_status, int branch_col) {
  if (!(cut_level & CUT_LEVEL_LIFTING) || cut_budget <= 0) return 0;
  int filed = 0;
  if (bnb_check_cut_cols_in_tree(bnb, &filed, cut_budget, bnb->relax.x, kTopTol, branch_col) <= 0 ||
      filed == 0)
    return 0;
  if (added) *added += filed;
  bnb_optimizeLP(bnb, lp_status, 4, bnb_get_globalbound_opt(bnb), 1);
  return 1;
}

// The two-term variable-upper-bound cuts of the cheap pass (bit 32): for a
// column j with lower bound 0 whose stored upper link names a binary y (or
// its complement), the point's x_j above ub_j times the literal's value by
// more than tol gives x_j - ub_j y <= 0 (x_j + ub_j y <= ub_j for the
// complement); y = 0 (y = 1) leaves x_j nothing, so the cut holds over the
// tree. Literals other than binaries are passed over: the complemented
// form is only valid for them. A refused cut ends the walk. The cuts filed.
int tree_vub_cuts(bnbdata *bnb, int *added, int cut_budget, int cut_level, double t) {
  const int *link = bnb->stored_ivub_link;
  if (!link || !(cut_level & CUT_LEVEL_DISAGGREGATION) || cut_budget <= 0 || !bnb->relax.x)
    return 0;
  const int n = bnb->lp.n;
  const double *x = bnb->relax.x, tol = bnb->abscuttol > 0 ? bnb->abscuttol : t;
  cut_ctx ctx{};
  cut_ctx_init(&ctx, bnb, std::max(bnb->own_rhs, 1));
  int filed = 0;
  for (int j = 0; j < n; ++j) {
    const int u = std::abs(link[j]);
    if (bnb->lb[j] == bnb->ub[j] || bnb->lb[j] != 0 || u < 1 || u > 2 * n - 1) continue;
    const bool plain = u - 1 < n;
    const int y = plain ? u - 1 : u - 1 - n;
    if (y == j || bnb->ip.intmap[y] < 0 || bnb->lb[y] != 0 || bnb->ub[y] != 1) continue;
    const double v = plain ? x[y] : 1 - x[y], U = bnb->ub[j];
    if (!(x[j] > v * U + tol)) continue;
    int ind[2];
    double val[2];
    const double cy = plain ? -U : U;
    if (y < j) ind[0] = y, val[0] = cy, ind[1] = j, val[1] = 1;
    else ind[0] = j, val[0] = 1, ind[1] = y, val[1] = cy;
    if (bnb_add_cut(&ctx, cut_budget, 1, 2, ind, val, bnb->zero_tol, plain ? 0.0 : U, &filed, 0,
                    nullptr, 0, "DISAGG") != CUT_FILED)
      break;
  }
  if (added) *added += filed;
  return filed;
}

}  // namespace

int bnb_add_simple_cuts_tree(bnbdata *bnb, int *added, int *reserve_added, int cut_budget,
                             int cut_reserve, int spare, int cut_level, int *err, int *lp_status,
                             int branch_col) {
  (void)reserve_added, (void)cut_reserve, (void)spare;
  *err = 0;
  if (added) *added = 0;
  bool changed = false;
  const double t = std::min(kTopTol, std::max(1e-5, std::min(0.01, 1000 * bnb->feas_tol)));
  if (bnb->model->mip->cutpool && cp_num_cuts(bnb->model) > 0) {
    std::vector<int> list(static_cast<size_t>(bnb->lp.n) + bnb->lp.m + 1);
    int count = 0;
    cp_check_for_vio_cuts(bnb->model, bnb->relax.x, bnb->lb, bnb->ub, list.data(), &count, t,
                          kReactivateMax, -1);
    if (count > 0) {
      if ((*err = ZQsetCutsActive(bnb->model, count, list.data()))) return 1;
      changed = true;
    }
  }
  // A full row limit leaves the reactivated cuts and the objective cut, for
  // which the last row but one is kept.
  if (!basis_rows_full(bnb)) {
    if (tree_vub_cuts(bnb, added, cut_budget, cut_level, t) > 0) changed = true;
    if (add_plan_disagg(bnb, added, cut_budget, cut_level)) changed = true;
    if (!changed) {
      if (tree_clique_cuts(bnb, added, cut_budget, cut_level, lp_status)) return 1;
      if (tree_imply_cover_cuts(bnb, added, cut_budget, cut_level, lp_status, branch_col))
        return 1;
    }
  }
  // Nothing filed: the objective cuts.
  if ((!added || *added == 0) && node_objective_cut_applies(bnb, cut_level)) {
    cut_ctx ctx{};
    cut_ctx_init(&ctx, bnb, std::max(bnb->own_rhs, 1));
    int budget = cut_budget, stop = 0, filed = 0;
    *err = node_objective_cut(&ctx, &budget, &stop, &filed, lp_status, cut_level);
    if (added) *added += filed;
    if (filed > 0) changed = true;
  }
  if (!changed) return 0;
  if (!*err && (*err = bnb_increase_work(bnb))) return 1;
  bnb_optimizeLP(bnb, lp_status, 4, bnb_get_globalbound_opt(bnb), 1);
  return 1;
}
