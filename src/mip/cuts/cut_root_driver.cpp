// The root cut driver: the cut phase of the root node, between the first
// relaxation solve and the node loop.
//
// bnb_top_cuts_heu reserves room in the working model's cut pool for the
// search's remaining cut budget, builds the cut-generator arrays and the
// separators' buffers for the call and runs at most two outer rounds on the
// root relaxation, after a disaggregation pass that files the member cuts of
// every plant-location and variable-upper-bound row and re-solves. Each round refreshes the
// right-hand sides and implied bounds, checks the rows against the current bounds, runs the
// cut-round loop, files the objective cut, tightens the pooled cuts' coefficients against the root
// bounds (re-solving when that changed something) and folds the terms of fixed columns out of the
// round's cuts; when the tree repeats the phase (its better-bound step), the top-of-tree heuristic
// sequence runs once more after the rounds with raised budgets. With heuristics on (level above 1)
// the first round is a short one - few Gomory rounds and the loop's early-stop tests on - and the
// second round follows it with the full settings;
// otherwise a second round runs only when the first left work behind (the budget spent, an early
// stop, a wide model). Once enough integer columns are fixed at the top for the search to go on
// with the reduced problem, the phase makes way for it: on more than 100 rows with a gap above
// 1e-4 a round runs at full settings (no Gomory rounds in round 0) and the phase ends after its
// loop call, without the sequence after the loop; otherwise the phase ends at once. A loop call
// after which the reduced problem came in reach ends the phase the same way. The phase then reports
// the cuts filed by family (print level above 2) and adds them to the model's MIP statistics. What
// it leaves behind is in the working model (cuts in the pool, tightened bounds, possibly an
// incumbent) and in the relaxation snapshot of the search record.
//
// Reduced-cost fixing between the rounds is left out: the separators of the
// second round would read bounds that hold only for points better than the
// incumbent, and the rounds add no such bounds of their own.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mip/bnb/bnb_block_mode.h"
#include "mip/bnb/bnb_services.h"
#include "mip/mip_state.h"
#include "mip/probe/probe.h"
#include "mip/tighten/tighten.h"
#include "mip/cuts/cut_clique.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/cuts/cut_loop.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kBaseTol = 0.0055625;  // lowest violation tolerance of the root rounds
constexpr int kCandidates = 1000;       // candidate allowance of the work buffers
constexpr int kHeuristicsClosingSite =
    3;  // call site of the heuristic sequence that ends the phase

bool light_nested(const bnbdata *bnb) { return bnb->nested && bnb->sub_level < 2; }

// Everything one call owns, released on every exit.
struct root_call {
  cut_ctx ctx{};
  cut_stats stats{};
  cutgenar cg{};
  cut_buffers bufs{};
  std::unique_ptr<best_cut> best{new best_cut{}};
  std::vector<int> best_ind;
  std::vector<double> best_val;
  ~root_call() {
    delete_cutgenar(&cg);
    dealloc_buffers(&bufs);
  }
};

void report(bnbdata *bnb, root_call &c) {
  if (!light_nested(bnb) && cut_stats_total(&c.stats) != 0 && bnb->printlevel > 2)
    print_cuts_added(&c.stats, bnb->model);
  add_cuts_mipsol(&c.stats, bnb->model);
}

int setup(bnbdata *bnb, root_call &c, int budget) {
  cut_ctx_init(&c.ctx, bnb, 0);
  if (budget > 0)
    if (int rc = ZQincCutpoolSpace(bnb->model, budget, bnb->max_cut_nz)) return rc;
  c.cg.bounds = &c.best->bounds;
  if (!setup_cutgenar(&c.cg, &c.ctx, budget)) return ZQERR_OUT_OF_MEMORY;
  c.ctx.col_pass = c.cg.col_flags;
  load_lb_ub_rhs(&c.ctx, &c.cg);
  setup_ivbnd2(&c.ctx, &c.cg, bnb->relax.x, 0);
  find_FS_constraints(&c.cg, &c.ctx);  // over the links just built
  if (!alloc_bufs(&c.ctx, &c.bufs, budget, kCandidates, 0, 0)) return ZQERR_OUT_OF_MEMORY;
  const size_t len = static_cast<size_t>(bnb->lp.n) + bnb->lp.m + 1;
  c.best_ind.assign(len, 0);
  c.best_val.assign(len, 0.0);
  c.best->ind = c.best_ind.data();
  c.best->val = c.best_val.data();
  return 0;
}

// Maximal clique cuts of the pair rows, once per search record, after the
// disaggregation pass and before the rounds (GUB-cover bit). A search nested
// in a heuristic leaves them to the search it runs in. Returns the cuts
// filed.
int root_maximal_cliques(bnbdata *bnb, root_call &c, int budget) {
  if (!(bnb->cutlevel_top & CUT_LEVEL_GUB_COVER) || budget <= 0 || bnb->nested ||
      bnb->max_clique_done)
    return 0;
  bnb->max_clique_done = 1;
  int counter = 0, err = 0;
  int got = find_maximal_clique_cuts(&c.ctx, &counter, budget, &err);
  if (!err) got += find_complementary_maximal_clique_cuts(&c.ctx, &counter, budget, &err);
  c.stats.clique_cuts += got;
  return got;
}

// The objective cuts after the rounds: when the objective has a usable step
// and no cut was found, when its magnitudes take two values or few distinct
// values, or when only integer columns cost and no cut was found. Only
// the two-value objective cuts are tried here: the objective-bound cut is not
// filed at the root. Its row lies parallel to the objective, so every
// relaxation with the objective on it is dual degenerate, and strong
// branching and the node solves paid for it (vpm2 took 293 nodes and 134k
// simplex iterations with it, 176 and 71k without); the objective step
// still prunes the nodes through the incumbent's cutoff.
int try_objective_cut(bnbdata *bnb, root_call &c, cut_loop &L, int *status) {
  const bool none = L.committed == 0;
  const bool step = bnb->obj_cut_ref == 0 && bnb->obj_step_cut > 0 && none;
  const bool few_values = bnb->lp.nobjlev >= 2 && bnb->lp.nobjlev <= 10;
  const bool int_obj = bnb->ip.int_only_obj && none;
  if (!(L.cut_level & CUT_LEVEL_OBJ_INTEGRALITY) || L.stop_status ||
      !(step || bnb->ip.two_values || few_values || int_obj))
    return 0;
  // Only after a re-solve that left a basic optimum.
  if (L.lp_status != RLX_BASIC_OPTIMAL) return 0;
  int total = 0, st = L.lp_status, node = 0, added = 0;
  const int rc = bnb_try_add_obj_cut(&c.ctx, &total, &L.budget, &node, &added, &st, L.cut_level, 1);
  c.stats.obj_cuts += total;
  L.committed += total;
  if (st != L.lp_status) *status = st;
  if (node == 1 && st != RLX_INFEASIBLE && st != RLX_CUTOFF)
    *status = RLX_OPTIMAL, L.stop_status = 1;
  return rc;
}

// Pooled cuts reworked against the root bounds; the relaxation is solved
// again when a bound or coefficient changed.
int tighten_pool(root_call &c, cut_loop &L, int *status) {
  if (L.stop_status) return 0;
  int flag = 0, deleted = 0;
  const int r = bnb_coef_tight_cuts(&c.ctx, 1, 1, &flag, &deleted);
  L.budget += deleted;
  if (r < 0) {
    *status = RLX_INFEASIBLE;
    return 0;
  }
  if (r == 0) return 0;
  int st = 0;
  const int rc = resolve_round(L, &st);
  *status = st;
  if (L.stop_status && st != RLX_INFEASIBLE && st != RLX_CUTOFF) *status = RLX_OPTIMAL;
  return rc;
}

// The cut time limit of one loop call, put back when the call ends.
struct limit_scope {
  double &cell;  // the search record's cut time limit
  double saved;  // its value before the call
  explicit limit_scope(bnbdata *bnb) : cell(bnb->cuttimlim), saved(bnb->cuttimlim) {
    if (bnb->has_timlim)
      cell = root_cut_time_limit(saved, bnb->timlim - bnb_seconds_since(bnb->start_time),
                                 light_nested(bnb));
  }
  bool shortened() const { return cell != saved; }
  ~limit_scope() { cell = saved; }
};

// Decisions of the outer rounds.
struct outer_state {
  int round = 0;             // outer round (0 or 1)
  bool short_first = false;  // round 0 ran with the short settings
  bool reduced = false;      // the reduced problem is in use: the phase ends after the loop call
  bool ended = false;        // the phase ended after the loop call
};

// Whether the search may go on with the reduced problem now (never while
// the block search keeps the model in its trees).
bool reduced_in_reach(bnbdata *bnb) {
  return !bnb_block_mode_active(bnb) && bnb_use_reduced_prg(bnb, 0);
}

// The relative gap (1e30 without an incumbent or cutoff).
double current_gap(bnbdata *bnb, int *stop) {
  double gap = 0, left = 0;
  const int a = bnb_check_approx_opt(bnb, &gap, &left);
  if (stop) *stop = a;
  return gap;
}

// Rows of the variable-upper-bound list: classes 7, 19 and 27, and class 20
// with a zero right-hand side.
int disagg_rows(const bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (!lp.rowclass) return 0;
  int count = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_VUB_LOOSE ||
        (cls == RCLS_TIGHT1BIN && std::fabs(lp.rhs ? lp.rhs[i] : 0.0) < 1e-10))
      ++count;
  }
  return count;
}

// Settings of the loop for one outer round.
void round_settings(bnbdata *bnb, cut_loop &L, outer_state &O) {
  const double gap = current_gap(bnb, nullptr);
  const int fs_rows = L.cg->fs_row_count;
  const bool fs_many = root_fs_many(fs_rows, bnb->lp.m);
  L.round_window = root_round_window(
      {bnb->nested != 0, gap, fs_rows, disagg_rows(bnb), bnb->lp.m, bnb->cut_mode});
  const root_gomory_settings g = root_gomory(
      {O.round, O.reduced, bnb->heulevel, light_nested(bnb), bnb->cut_mode, fs_many,
       lt_get_dsec(bnb->max_lp_time), bnb->switchfac_sim_ipm_time == 0 || bnb->heu_mode == 2});
  if (g.short_first) O.short_first = true;
  L.gomory_limit = g.gomory_limit;
  L.gomory_time_mode = g.gomory_time_mode;
}

// The rows against the root bounds before a round: false when one of them
// can no longer be met.
bool rows_feasible(bnbdata *bnb) {
  const int r = bnb_test_infeas_rows(bnb, &bnb->lp, nullptr, bnb->lb, bnb->ub, 0, bnb->feas_tol,
                                     bnb->zero_tol);
  return r >= 0;
}

// Terms of columns fixed at the root leave the pooled cuts (their values go
// into the right-hand sides); the objective cut keeps its terms.
void fold_fixed_terms(bnbdata *bnb, const cut_ctx &ctx) {
  ZQmodel *m = bnb->model;
  if (!m->sol || !m->sol->cbas || bnb->lp.is_nonlinear) return;
  const int keep = ctx.bnb->obj_cut_ref > 0 ? ctx.bnb->obj_cut_ref - 1 : -1;
  cp_reduce_nnz_last_ncuts(m, cp_num_cuts(m), bnb->lb, bnb->ub, m->sol->cbas, keep);
}

// One call of the loop with its settings and what follows it: the status,
// the objective cut, the pooled cuts tightened. 0 or an error code.
int loop_round(bnbdata *bnb, root_call &c, cut_loop &L, outer_state &O, int *status) {
  round_settings(bnb, L, O);
  L.outer_round = O.round;
  L.reduced = O.reduced;
  L.round_start = lt_get_realtime();
  int rc = 0;
  {
    limit_scope limit(bnb);
    L.warn_time = !limit.shortened();
    rc = bnb_zqcuts_loop(L);
    // A limit the driver shortened does not end the outer rounds.
    if (limit.shortened()) L.time_out = 0;
  }
  L.repeat_call = root_repeat_call(L.repeat_call, L.stop_reason);
  *status = L.lp_status;
  if (L.stop_status && L.lp_status != RLX_INFEASIBLE && L.lp_status != RLX_CUTOFF)
    *status = RLX_OPTIMAL;
  if (!rc) rc = try_objective_cut(bnb, c, L, status);
  // With the reduced problem in use, or in reach after the call, the phase
  // ends here and the search goes on with that problem.
  if (!rc && (O.reduced || reduced_in_reach(bnb))) {
    O.ended = true;
    return 0;
  }
  if (!rc && *status != RLX_INFEASIBLE && *status != RLX_CUTOFF) rc = tighten_pool(c, L, status);
  if (!rc && !L.stop_status) fold_fixed_terms(bnb, c.ctx);
  L.cuts_before = cut_stats_total(L.stats);  // the next round's gate counts new cuts from here
  return rc;
}

// Whether a second outer round follows the first.
bool another_round(bnbdata *bnb, const cut_loop &L, const outer_state &O) {
  int stop = 0;
  current_gap(bnb, &stop);
  const bool ended = L.time_out || L.stop_status || stop != 0;
  const root_round_facts f{O.round,
                           ended,
                           L.stop_reason,
                           O.short_first,
                           L.max_passes,
                           L.pass_count,
                           bnb->lp.n >= 5 * bnb->lp.m,
                           L.budget};
  return root_second_round(f);
}

// Probing at the start of an outer round: after the first round, or when
// the incumbent moved since the last full probing (then the columns probed
// before are tried again). A change re-solves the relaxation. 0 or an error
// code; *status infeasible when a fixing proves the root empty or the
// re-solve says so.
int round_start_probing(bnbdata *bnb, const outer_state &O, int *status) {
  if (light_nested(bnb) || !(bnb->prelevel_tree & TIGHT_PROBE) || !probe_at_root(bnb)) return 0;
  const double inc = bnb->best_obj, last = bnb->probe_root_obj;
  const bool unchanged = std::fabs(inc - last) <= 1e-5 * (std::fabs(inc) + 1);
  if (O.round == 0 && unchanged) return 0;
  int count = 0, err = 0, st = -1;
  const int changed =
      bnb_do_probe(bnb, 1, unchanged ? 1 : 0, unchanged ? 0 : 1, 1, &count, &err, &st);
  if (err) return err;
  if (count < 0) {
    *status = RLX_INFEASIBLE;
    return 0;
  }
  if (changed <= 0) return 0;
  int s = 0;
  bnb_optimizeLP(bnb, &s, 4, bnb_get_globalbound_opt(bnb), 1);
  if (s == RLX_INFEASIBLE || s == RLX_CUTOFF) {
    *status = s;
    return 0;
  }
  if (s == RLX_OPTIMAL || s == RLX_BASIC_OPTIMAL)
    return solution_load(&bnb->relax, bnb, 1, nullptr);
  return 0;
}

// The outer rounds. 0 or an error code; *status as bnb_top_cuts_heu.
int outer_rounds(bnbdata *bnb, root_call &c, cut_loop &L, int *status) {
  outer_state O;
  for (;; ++O.round) {
    int stop = 0;
    current_gap(bnb, &stop);
    if (bnb_check_if_opt(bnb) || stop) return 0;
    if (int rc = round_start_probing(bnb, O, status)) return rc;
    if (*status == RLX_INFEASIBLE || *status == RLX_CUTOFF) return 0;
    load_lb_ub_rhs(&c.ctx, &c.cg);
    if (!rows_feasible(bnb)) {
      *status = RLX_INFEASIBLE;
      return 0;
    }
    const int step = root_reduced_step({bnb->nested != 0, !bnb->nested && reduced_in_reach(bnb),
                                        current_gap(bnb, nullptr), bnb->lp.m});
    if (step < 0) return 0;
    if (step > 0) {
      O.reduced = true;
      if (O.round == 0) L.cut_level &= ~CUT_LEVEL_BASIS;
    }
    if (O.round > 0) setup_ivbnd2(&c.ctx, &c.cg, bnb->relax.x, 0);
    if (int rc = loop_round(bnb, c, L, O, status)) return rc;
    if (*status == RLX_INFEASIBLE || *status == RLX_CUTOFF || O.ended) return 0;
    if (!another_round(bnb, L, O)) return 0;
  }
}

// The disaggregation pass before the rounds; 0 or an error code, *status
// infeasible or cut off when its re-solve says so.
int root_disaggregation(cut_loop &L, int *status) {
  int st = 0;
  const int rc = bnb_add_all_disagg(L, &st);
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) *status = st;
  return rc;
}

// The facts of the top gate of the sequence of the cut rounds, read once as
// the outer rounds start (misc06, 96 FS rows of 454, keeps its sequences for
// after the loop call); the answer of the phase's first rounding comes in
// with the first round.
root_top_gate_facts top_gate(bnbdata *bnb, const root_call &c, int cut_reserve) {
  const bool tight =
      bnb->obj_step_cut > 0 && std::fabs(bnb->cutoff - bnb->best_bound) < 2 * bnb->obj_unit;
  root_top_gate_facts f{bnb->heulevel, tight, c.cg.fs_row_count, bnb->lp.m, bnb->cut_mode};
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  f.gap = current_gap(bnb, nullptr);
  f.nested = bnb->nested != 0;
  f.light = light_nested(bnb);
  f.incumbent = bnb->bnb_status >= BNB_INCUMBENT;
  f.cutoff_in_use = bnb->usecutoffobj > 0;
  f.n_int = nint, f.n_cols = n;
  for (int j = 0; j < n && bnb->lp.colclass && bnb->ip.intmap; ++j) {
    const int k = bnb->lp.colclass[j];
    if (bnb->ip.intmap[j] >= 0 && (k == 3 || k == 4 || k == 21 || k == 22)) ++f.set_cols;
  }
  // Disaggregation would wait for the heuristics on a model with few rows
  // against its reserve and either few integer columns or many continuous
  // ones on many rows.
  const int ncont = n - nint;
  const bool late =
      !f.light && m < 2 * cut_reserve &&
      (nint <= 20 || (ncont > 1000 && 2 * ncont > n && cut_reserve + m > 2000 && m > 1000));
  f.early_disagg = !late;
  const ZQmodel *mod = bnb->model;
  f.sb_rows = mod && mod->mip ? mod->mip->rs_mip_row_classes[4] : 0;
  f.barrier_iters = bnb->iter_ipm > 0;
  f.time_left = bnb->timlim - bnb_seconds_since(bnb->start_time);
  f.lp_time = lt_get_dsec(bnb->max_lp_time);
  lt_time before = lt_diff_time(&bnb->start_time, &bnb->solve_start);
  f.load_time = std::max(0.0, lt_get_dsec(before));
  f.reserve_limit = bnb->nscuts;
  f.fs_many = root_fs_many(f.fs_rows, m);
  return f;
}

}  // namespace

int root_reduced_step(const root_reduced_facts &f) {
  if (f.nested || !f.in_reach) return 0;
  return f.gap > 1e-4 && f.n_rows > 100 ? 1 : -1;
}

root_gomory_settings root_gomory(const root_gomory_facts &f) {
  root_gomory_settings g{false, 100, -1};
  if (f.round == 0 && !f.reduced && f.heu_level > 1) {
    // A short first round: few Gomory rounds, early stops measured against
    // the time of a relaxation solve (hundredths of a second), twice as
    // patient on a model of many FS rows.
    g.short_first = true;
    g.gomory_limit = 10;
    const double lp = 100.0 * f.lp_time;
    g.gomory_time_mode = static_cast<int>((f.fs_many ? 20 : 10) * std::fmax(lp, 10.0));
  }
  if (f.light) g.gomory_limit = 3;
  // Models with many short columns: no Gomory round in a first round.
  if (f.cut_pool_mode > 1 && f.round == 0 && f.heu_level > 1) g.gomory_limit = 0;
  if (f.no_time_mode) g.gomory_time_mode = -1;
  return g;
}

bool root_fs_many(int fs_rows, int n_rows) { return fs_rows >= std::max(n_rows / 10, 10); }

int root_round_window(const root_window_facts &f) {
  int w = f.nested ? 10 : (f.gap > 0.001 && f.gap < 0.9 ? 30 : 15);
  if (root_fs_many(f.fs_rows, f.n_rows) || f.cut_pool_mode > 1) return 50;
  if (5L * (f.disagg_rows + f.fs_rows) > std::max(f.n_rows, 100)) w += 5;
  return w;
}

double root_cut_time_limit(double saved, double time_left, bool light) {
  if (!(time_left >= 1)) return saved;
  if (light) return saved <= 0 ? time_left / 10 : std::min(saved, time_left / 10);
  return saved < 0 ? time_left / 2 : saved;
}

bool root_second_round(const root_round_facts &f) {
  if (f.ended || f.round >= 1 || f.stop_reason < 0) return false;
  // Without a short first round only reduced-cost fixing would ask for
  // another round, and that fixing is left out of the rounds.
  // The loop may run one pass past the limit within a call; the phase
  // starts no round once the limit is reached.
  if (!f.short_first || f.pass_count >= f.max_passes) return false;
  return !f.wide || f.budget == 0 || f.stop_reason != 0 || f.short_first;
}

int root_repeat_call(int repeat_call, int stop_reason) {
  return stop_reason != 1 ? 1 : repeat_call;
}

int bnb_top_cuts_heu(bnbdata *bnb, int *status) {
  *status = RLX_OPTIMAL;
  if (!bnb || !bnb->model || bnb->ip.nint == 0 || bnb->cutlevel_top == 0) return 0;
  if (!bnb->lp.arow || !bnb->lp.acol) return 0;
  const int budget = std::max(0, bnb->max_cuts - cp_num_cuts(bnb->model));
  root_call c;
  try {
    if (int rc = setup(bnb, c, budget)) return rc;
    cut_loop L{};
    cut_loop_defaults(L);
    L.ctx = &c.ctx, L.stats = &c.stats, L.cg = &c.cg, L.bufs = &c.bufs, L.best = c.best.get();
    L.base_tol = kBaseTol;
    L.max_passes = bnb->maxcutpass_top;
    L.max_nonimp = bnb->maxnonimp_cutpass;
    L.cut_level = bnb->cutlevel_top;
    L.budget = budget;
    // The structural-cut room of the load is held back for its families.
    L.reserve = std::clamp(bnb->nscuts - bnb->nscuts_used, 0, budget);
    L.update_bounds = 1;
    L.heu_level = bnb->heulevel;
    L.initial_budget = budget;
    L.initial_pool = cp_num_cuts(bnb->model);
    int rc = root_disaggregation(L, status);
    if (!rc && *status != RLX_INFEASIBLE && *status != RLX_CUTOFF)
      L.budget -= root_maximal_cliques(bnb, c, L.budget);
    L.top_gate = top_gate(bnb, c, L.reserve);
    L.top_gate_read = true;
    if (!rc && *status != RLX_INFEASIBLE && *status != RLX_CUTOFF)
      rc = outer_rounds(bnb, c, L, status);
    // The closing sequence with raised budgets belongs to a root phase the
    // tree repeats (its better-bound step), not to the first one: there the
    // sequences of the rounds have just run, and a third costs rout 8-10 s
    // for nothing.
    if (!rc && (*status == RLX_OPTIMAL || *status == RLX_BASIC_OPTIMAL) && bnb->root_node >= 0)
      rc = root_heuristic_sequence(L, kHeuristicsClosingSite);
    bnb->nscuts_used += L.reserve_added;
    report(bnb, c);
    if (bnb->printlevel > 1 && !light_nested(bnb) && bnb->model->cb_log) bnb_cb_log(bnb, "\n");
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
