// The root cut driver: the cut phase of the root node, between the first
// relaxation solve and the node loop.
//
// bnb_top_cuts_heu reserves room in the working model's cut pool for the
// search's remaining cut budget, builds the cut-generator arrays and the
// separators' buffers for the call, runs the cut-round loop on the root
// relaxation, reports the cuts filed by family (print level above 2) and
// adds them to the model's MIP statistics. What it leaves behind is in the
// working model (cuts in the pool, tightened bounds, possibly an incumbent)
// and in the relaxation snapshot of the search record.
#include <algorithm>
#include <memory>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cut_loop.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kBaseTol = 0.0055625;  // lowest violation tolerance of the root rounds
constexpr int kCandidates = 1000;       // candidate allowance of the work buffers
constexpr int kBitObjective = 2048;     // cut-level bit of the objective cuts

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
  if (!alloc_bufs(&c.ctx, &c.bufs, budget, kCandidates, 0, 0)) return ZQERR_OUT_OF_MEMORY;
  const size_t len = static_cast<size_t>(bnb->lp.n) + bnb->lp.m + 1;
  c.best_ind.assign(len, 0);
  c.best_val.assign(len, 0.0);
  c.best->ind = c.best_ind.data();
  c.best->val = c.best_val.data();
  return 0;
}

// The objective-bound cut after the rounds: when the objective has a usable
// step and no cut was found, or its coefficients take few distinct values.
int try_objective_cut(bnbdata *bnb, root_call &c, cut_loop &L, int *status) {
  const bool step = c.ctx.obj_cut_ref == 0 && bnb->obj_step_cut > 0 && L.committed == 0;
  const bool few_values = bnb->lp.nobjlev >= 2 && bnb->lp.nobjlev <= 10;
  if (!(L.cut_level & kBitObjective) || L.stop_status || !(step || few_values)) return 0;
  if (L.lp_status != RLX_OPTIMAL && L.lp_status != RLX_BASIC_OPTIMAL) return 0;
  int total = 0, st = L.lp_status, node = 0, added = 0;
  const int rc = bnb_try_add_obj_cut(&c.ctx, &total, &L.budget, &node, &added, &st, L.cut_level, 0);
  c.stats.obj_cuts += total;
  L.committed += total;
  if (st != L.lp_status) *status = st;
  if (node == 1 && st != RLX_INFEASIBLE && st != RLX_CUTOFF) *status = RLX_OPTIMAL, L.stop_status = 1;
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

}  // namespace

double root_cut_time_limit(double saved, double time_left, bool light) {
  if (!(time_left >= 1)) return saved;
  if (light) return saved <= 0 ? time_left / 10 : std::min(saved, time_left / 10);
  return saved < 0 ? time_left / 2 : saved;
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
    L.ctx = &c.ctx, L.stats = &c.stats, L.cg = &c.cg, L.bufs = &c.bufs, L.best = c.best.get();
    L.base_tol = kBaseTol;
    L.max_passes = bnb->maxcutpass_top;
    L.max_nonimp = bnb->maxnonimp_cutpass;
    L.cut_level = bnb->cutlevel_top;
    L.round_start = lt_get_realtime();
    L.budget = budget;
    L.update_bounds = 1;
    L.initial_budget = budget;
    L.initial_pool = cp_num_cuts(bnb->model);
    // With a search time limit the cut phase gets half of what is left (a
    // light nested run a tenth); the shortened limit stops it silently.
    const double saved_limit = bnb->cuttimlim;
    struct restore_limit {
      double &cell;
      double value;
      ~restore_limit() { cell = value; }
    } restore{bnb->cuttimlim, saved_limit};
    if (bnb->has_timlim)
      bnb->cuttimlim = root_cut_time_limit(
          saved_limit, bnb->timlim - bnb_seconds_since(bnb->start_time), light_nested(bnb));
    L.warn_time = bnb->cuttimlim == saved_limit;
    int rc = bnb_zqcuts_loop(L);
    *status = L.lp_status;
    if (L.stop_status && L.lp_status != RLX_INFEASIBLE && L.lp_status != RLX_CUTOFF)
      *status = RLX_OPTIMAL;
    if (!rc) rc = try_objective_cut(bnb, c, L, status);
    if (!rc && *status != RLX_INFEASIBLE && *status != RLX_CUTOFF) rc = tighten_pool(c, L, status);
    report(bnb, c);
    if (bnb->printlevel > 1 && !light_nested(bnb) && bnb->model->cb_log) bnb_cb_log(bnb, "\n");
    return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
