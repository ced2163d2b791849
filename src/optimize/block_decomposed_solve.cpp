// Block-decomposed solve: a continuous model that falls apart into
// independent blocks is solved block by block, each block as a model of its
// own (serially, or in one OpenMP region with the lightest blocks first),
// and the block solutions are merged into the whole model's solution
// records. A linear model is then reoptimized whole from the merged basis.
//
// Merges of blocks that finish at the same time write the whole model's
// common statuses, objectives, infeasibilities and elapsed time; they run
// under one lock so that no sum is lost. The consolidated primal
// status is the worst block's, so one infeasible block is never hidden by a
// later optimal one.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <mutex>
#include <numeric>
#include <vector>

#include "env/subsystem_hooks.h"
#include "mip/mip_state.h"
#include "model/model_access.h"
#include "optimize/decomposition.h"

namespace {

// Solves a separable model along one path: zqi_solvelp_decomp decides whether this model or its
// presolved form is the one to split, solve_lp_decompose finds the blocks, and solve_blocks runs
// them. Each block goes through solve_block, which builds a model, optimizes it, merges the result
// and deletes the model. The blocks share one decomp_run that holds the per-block slots, the first
// error and the merge lock. The consolidation reads the slots, so it must wait for the last block,
// and the reoptimization of a linear model must follow it because it starts from the basis
// completed there.
constexpr int kTotalDecompositionAfterPresolve = 4096;
constexpr int kLinkBlocksSelf = 1;
// This is the only type that solve_lp_decompose accepts. It is also the type for which the finder
// allows a block count below 2.
constexpr int kLinkBlocksNone = 2;
// Blocks with this method go to the global solver hook instead of ZQoptimize, and their results
// are merged a second time into the global solution record.
constexpr int kMethodGlobal = 7;

// Severity of a primal status in the consolidation: larger is worse.
int status_severity(int s) {
  switch (s) {
    case ZQ_STATUS_OPTIMAL:
    case ZQ_STATUS_BASIC_OPTIMAL:
    case ZQ_STATUS_LOCAL_OPTIMAL:
      return 0;
    case ZQ_STATUS_FEASIBLE:
    case ZQ_STATUS_NEAR_OPTIMAL:
      return 1;
    // A proven failure ranks above an unknown outcome, so with one infeasible and one unknown
    // status the infeasible one is reported.
    case ZQ_STATUS_INFEASIBLE:
    case ZQ_STATUS_UNBOUNDED:
    case ZQ_STATUS_INFORUNB:
      return 3;
    default:
      return 2;  // unknown, or no solution found
  }
}

// Gate of the merges: a block whose status fails this test adds no values, no sums and no slot to
// the whole model.
bool has_solution_status(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_FEASIBLE ||
         s == ZQ_STATUS_LOCAL_OPTIMAL;
}

// Shared state of one decomposed solve.
struct decomp_run {
  ZQmodel *model = nullptr;          // the whole model
  int method = 0;                    // method handed to every block
  int level = 0;                     // print level p
  int nblocks = 0;                   // B, block 0 included
  bool parallel = false;             // parallel form (T > 1)
  std::vector<blk_slot> slots;       // [B] per-block records
  std::atomic<int> shared_error{0};  // first stopping code of the parallel form
  std::mutex merge_lock;             // guards the merges into the whole model's solution
};

// Steps a-d: the block model with the whole model's callbacks, parameters
// and the block's data, fixed to one thread.
int make_block_model(decomp_run &run, int b, ZQmodel **out) {
  ZQmodel *w = run.model;
  int rc = 0;
  ZQmodel *k = ZQcreateModel(w->env, &rc);
  // A null model without an error code is reported as lack of memory, so the caller never takes a
  // failed creation for success.
  if (!k) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *out = k;
  // The block reports through the whole model's callbacks and gets the same user data pointers, so
  // with several threads a callback can be entered for different blocks at the same time.
  k->cb_progress = w->cb_progress;
  k->cb_progress_data = w->cb_progress_data;
  k->cb_mip = w->cb_mip;
  k->cb_mip_data = w->cb_mip_data;
  k->cb_log = w->cb_log;
  k->cb_log_dispatch = w->cb_log_dispatch;
  k->cb_log_data = w->cb_log_data;
  k->obj_print_mul = w->obj_print_mul;
  // The parameters are copied before the settings below, which would otherwise be overwritten by
  // the whole model's print levels, thread counts and decomposition type.
  if ((rc = ZQcopyParam(w, k, 0))) return rc;
  // In the parallel form the blocks stay silent, as their output would interleave; run_parallel
  // logs one line per finished block instead.
  const int lvl = run.parallel ? 0 : run.level;
  ZQsetModelIntParameter(k, ZQ_IPARAM_LP_PRINTLEVEL, lvl);
  ZQsetModelIntParameter(k, ZQ_IPARAM_MIP_PRINTLEVEL, lvl);
  ZQsetModelIntParameter(k, ZQ_IPARAM_NLP_PRINTLEVEL, lvl);
  const bool linear = w->nnlp_nnz == 0 && w->nnlp_obj_nnz == 0;
#pragma omp critical
  // The critical section covers the whole if/else, so one thread at a time extracts its block from
  // the shared whole model.
  if (linear)
    rc = ZQIgetSubmodel(w, k, b, 0);
  else
    rc = ZQIgetSubNLPmodel2(w, k, b, 0);
  if (rc) return rc;
  // The parallelism lies across the blocks, so each block solve is held to one thread; otherwise T
  // blocks could each start a team of their own.
  const int ids[] = {ZQ_IPARAM_NUM_THREADS, ZQ_IPARAM_NLP_MSW_NUM_THREADS,
                     ZQ_IPARAM_IPM_NUM_THREADS};
  for (int id : ids)
    if ((rc = ZQsetModelIntParameter(k, id, 1))) return rc;
  // With this type a block is not split again: zqi_solvelp_decomp returns at once for a type other
  // than kLinkBlocksNone.
  return ZQsetModelIntParameter(k, ZQ_IPARAM_DECOMPOSITION_TYPE, kLinkBlocksSelf);
}

// Steps a-h for block b: its result after the merge (or the stopping code).
int solve_block(decomp_run &run, int b) {
  // The pointer is set as soon as the model exists, even if a later setup step fails, so the
  // single delete at the end covers the error paths too.
  ZQmodel *k = nullptr;
  int r = make_block_model(run, b, &k);
  if (!r) {
    if (!run.parallel && run.level > 0) blk_log(run.model, "\n\nSolving subproblem %d\n", b);
    if (run.method == kMethodGlobal) {
      r = subsystem_hooks.solve_gop ? subsystem_hooks.solve_gop(k, nullptr) : ZQERR_NOT_SUPPORTED;
    } else {
      // The maps back to the whole model are detached while ZQoptimize runs and put back
      // afterwards, because the merge scatters by them. In a block model they hold element
      // indices, not block numbers as in an ordinary BlockInfo.
      ZQblockinfo *maps = k->blockinfo;
      k->blockinfo = nullptr;
      r = ZQoptimize(k, run.method, nullptr);
      k->blockinfo = maps;
    }
    // Last means the highest block number, not the last block to finish. A time limit or interrupt
    // there leads to a merge of what the block has reached, while in an earlier block it stops the
    // run.
    const bool last = b == run.nblocks - 1;
    const bool stop = r == ZQERR_INTERNAL_ERROR || r == ZQERR_OUT_OF_MEMORY ||
                      ((r == ZQERR_USER_INTERRUPT || r == ZQERR_TIME_LIMIT) && !last);
    if (!stop) {
      const int lvl = run.parallel ? 0 : run.level;
      {
        // The lock is held for the merges only, not for the solve, so blocks still run side by
        // side. Both merges of a global solve happen under the same hold.
        std::lock_guard<std::mutex> hold(run.merge_lock);
        // From here on r is the merge's result, so a solve code that did not count as a stop is
        // not passed on.
        r = zqi_block_copy_sol(run.model, b, lvl, k, run.slots.data());
        if (!r && run.method == kMethodGlobal && k->gopsol)
          r = zqi_block_copy_gopsol(run.model, b, lvl, k, run.slots.data());
      }
    }
  }
  if (k) ZQdeleteModel(&k);
  return r;
}

// Starts at 1 because block 0 is no subproblem; ZQIgetSubmodel rejects it. The first nonzero code
// ends the loop, and the later blocks are not built.
void run_serial(decomp_run &run) {
  for (int b = 1; b < run.nblocks && !run.shared_error.load(); ++b)
    run.shared_error = solve_block(run, b);
}

}  // namespace

// Returns the block numbers 1 to B-1 sorted by estimated work, lightest first. B counts block 0
// and must be at least 1, or the size B-1 would turn into a huge unsigned value.
std::vector<int> blk_solve_order(const ZQmodel *w, int B) {
  const ZQblockinfo *bi = w->blockinfo;
  std::vector<int> order(static_cast<size_t>(B - 1)), weight(static_cast<size_t>(B), 0);
  // The weight is the truncated root of rows times columns, plus one: 3 rows and 12 columns give 6
  // + 1 = 7. The product is formed in double, so large blocks do not overflow an int.
  for (int b = 1; b < B; ++b)
    weight[static_cast<size_t>(b)] =
        static_cast<int>(std::sqrt(static_cast<double>(bi->blk_nrows[b]) * bi->blk_ncols[b]) + 1);
  std::iota(order.begin(), order.end(), 1);
  // The stable sort keeps equal weights in block order, which makes the result repeatable. A 2 by
  // 3 and a 2 by 4 block both truncate to 3 and so stay in number order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
    return weight[static_cast<size_t>(a)] < weight[static_cast<size_t>(c)];
  });
  return order;
}

namespace {

void run_parallel(decomp_run &run, int T, double *load) {
  const std::vector<int> order = blk_solve_order(run.model, run.nblocks);
  const int nb = static_cast<int>(order.size());
#pragma omp parallel for num_threads(T) schedule(static)
  // The static schedule gives each thread at most one contiguous stretch of the sorted order. With
  // 6 blocks and 3 threads, thread 0 takes positions 0 and 1.
  for (int q = 0; q < nb; ++q) {
    // An OpenMP loop cannot be left with break, so after an error the remaining iterations are
    // passed over one by one. Blocks already running on other threads still finish.
    if (run.shared_error.load()) continue;
    const int b = order[static_cast<size_t>(q)];
    const int h = omp_get_thread_num();
    const double t0 = omp_get_wtime();
    const int r = solve_block(run, b);
    // Slot b is written only by the merge this thread has just finished, so it is read here
    // without the lock. For a block without a solution it still holds its initial values.
    const blk_slot &s = run.slots[static_cast<size_t>(b)];
    ZQlogmodtid(run.model, run.level, "\nCompleted solving block %d, status:%d, iter:%g, error:%d",
                b, s.primal_status, s.sim_iter + s.bar_iter + s.nlp_iter, r);
    // Each thread adds to its own element, so no lock is needed. The time is wall time and
    // includes waiting for the extraction and for the merge lock.
    if (load) load[h] += omp_get_wtime() - t0;
    int none = 0;
    // The exchange succeeds only while the shared code is still 0, so the first error stays and
    // later ones are dropped.
    if (r) run.shared_error.compare_exchange_strong(none, r);
  }
}

// Step 7: statuses and counters from the slots, block-0 elements set.
void consolidate(decomp_run &run, double *sums) {
  ZQmodel *w = run.model;
  ZQsol *sol = w->sol;
  // The sums run over the slots, so blocks without a solution contribute only the slots' initial
  // values.
  for (int b = 1; b < run.nblocks; ++b) {
    const blk_slot &s = run.slots[static_cast<size_t>(b)];
    sums[0] += s.sim_iter, sums[1] += s.bar_iter, sums[2] += s.nlp_iter;
    sums[3] += s.nfact_ok, sums[4] += s.nfact_stb, sums[5] += s.nfact;
  }
  // A global solve has its result in the global solution record, so the statuses and block 0
  // elements of the ordinary record are left alone.
  if (run.method == kMethodGlobal) return;
  sol->primal_status = blk_consolidated_status(run.slots.data(), run.nblocks);
  const ZQblockinfo *bi = w->blockinfo;
  // Columns of block 0 belong to no subproblem, so no merge has written them. A column without
  // matrix entries has its cost as reduced cost, since no dual value can change it.
  for (int j = 0; j < w->nvars; ++j) {
    if (bi->col_block[j] != 0) continue;
    sol->dj[j] = w->cost[j];
    // The basis code follows the first finite bound: a lower bound of 0 gives -1, no lower bound
    // but an upper bound of 5 gives -2, and a free column gives -3.
    sol->cbas[j] = w->lb[j] > -1e30 ? -1 : (w->ub[j] < 1e30 ? -2 : -3);
  }
  // Rows of block 0 were likewise not part of any merge; they get fixed values so that the merged
  // basis has an entry for every row.
  for (int i = 0; i < w->ncons; ++i) {
    if (bi->row_block[i] != 0) continue;
    sol->y[i] = 0;
    sol->slack[i] = 0;
    sol->rbas[i] = 0;
  }
}

// Step 8: the whole linear model from the merged basis, on one thread.
int reoptimize_whole(ZQmodel *w) {
  if (w->SplexPam_->lp_printlevel > 0 || w->NLPPam_->nlp_printlevel > 0)
    blk_log(w, "\nReoptimizing the original LP with consolidated basis.");
  // The settings are overridden through a scope object rather than in the model's parameters. The
  // type also keeps zqi_solvelp_decomp from splitting the model again if this solve reaches it.
  lp_run_settings one_block;
  one_block.decomposition_type = kLinkBlocksSelf;
  one_block.num_threads = 1;
  run_settings_scope scope(w, one_block);
  return ZQoptimize(w, 0, nullptr);
}

// Prints each thread's share of the summed solve time, ten to a line. Loads of 3 and 1 seconds
// print as 75% and 25%; a zero total prints 0% and avoids the division.
void workload_table(ZQmodel *w, int level, const double *load, int T) {
  if (!level || !w->cb_log_dispatch || T <= 1) return;
  double total = 0;
  for (int t = 0; t < T; ++t) total += load[t];
  blk_log(w, "\n%s workload: %.2f secs\n  ", "\nThread", total);
  for (int d = 0; d < 10; ++d) ZQlogmod(w, 1, "  %d ", d);
  ZQlogmod(w, 1, "\n%d:|", 0);
  for (int t = 0; t < T; ++t) {
    ZQlogmod(w, 1, "%.0f%%|", total > 0 ? 100.0 * load[t] / total : 0.0);
    // A new line starts after every tenth thread, labelled with the tens digit: 1 before thread
    // 10, and 0 again before thread 100. No empty line follows when T is a multiple of ten.
    if ((t + 1) % 10 == 0 && t + 1 < T) ZQlogmod(w, 1, "\n%d:|", ((t + 1) / 10) % 10);
  }
}

// Steps 5-10 once the blocks are known.
int solve_blocks(ZQmodel *w, int method, int level, int B) {
  const int T = run_num_threads(w);
  decomp_run run;
  run.model = w, run.method = method, run.level = level, run.nblocks = B, run.parallel = T > 1;
  run.slots.assign(static_cast<size_t>(B), blk_slot{});
  // The record is allocated before any block runs, because zqi_block_copy_sol does not create it
  // and fails when it is missing.
  if (!w->sol)
    if (int rc = ZQallocateSolution(w)) return rc;
  double *load = nullptr;
  if (T > 1) {
    ZQsol *s = w->sol;
    // The result goes into a separate pointer first: if realloc fails, the old array stays valid
    // and still belongs to the solution record.
    double *grown = static_cast<double *>(std::realloc(s->thread_load, sizeof(double) * (T + 1)));
    if (!grown) return ZQERR_OUT_OF_MEMORY;
    s->thread_load = grown;
    for (int t = 0; t <= T; ++t) grown[t] = 0;
    load = grown;
    run_parallel(run, T, load);
  } else {
    run_serial(run);
    // A serial error returns before the consolidation, so the statuses and values of the blocks
    // merged so far remain as they are.
    if (run.shared_error) return run.shared_error;
  }
  const bool linear = w->nnlp_nnz == 0 && w->nnlp_obj_nnz == 0;
  if (level > 0)
    blk_log(w, linear ? "\nConsolidating the solution to the original LP model..\n"
                      : "\nConsolidating the solution to the original NLP model..\n");
  double sums[6] = {0, 0, 0, 0, 0, 0};
  consolidate(run, sums);
  int result = run.shared_error;
  if (linear) {
    result = reoptimize_whole(w);
    if (result) return result;
  }
  // The block counters are added after the reoptimization, on top of the counts that run leaves in
  // the record.
  ZQsol *s = w->sol;
  s->sim_iter += sums[0], s->bar_iter += sums[1], s->nlp_iter += sums[2];
  s->nfact_ok += static_cast<int>(sums[3]), s->nfact_stb += static_cast<int>(sums[4]);
  s->nfact += static_cast<int>(sums[5]);
  if (load) workload_table(w, level, load, T);
  return result;
}

}  // namespace

// Picks the status with the highest severity over blocks 1 and up. Starting at -1 lets even
// severity 0 replace the initial value, and the strict comparison keeps the first block's status
// on a tie. Optimal, feasible, optimal gives feasible; an unfilled slot counts as status 0.
int blk_consolidated_status(const blk_slot *slots, int nblocks) {
  int worst = -1, status = 0;
  for (int b = 1; b < nblocks; ++b) {
    const int st = slots[b].filled ? slots[b].primal_status : 0;
    if (status_severity(st) > worst) worst = status_severity(st), status = st;
  }
  return status;
}

// Adds one block's solution to the whole model's record. It updates shared sums without locking,
// so concurrent callers must hold the merge lock, as solve_block does.
int zqi_block_copy_sol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots) {
  ZQsol *ws = whole->sol, *ks = block->sol;
  if (!ws || !ks) return ZQERR_INFO_NOT_AVAILABLE;
  // The statuses are overwritten even when the block has no solution, so they show the latest
  // merge until consolidate sets the primal status from all slots.
  ws->primal_status = ks->primal_status;
  ws->basic_status = ks->basic_status;
  ws->dual_status = ks->dual_status;
  ws->model_status = ks->primal_status;
  int n = 0, m = 0;
  if (int rc = model_get_info(block, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(block, ZQ_IINFO_NUM_CONS, &m)) return rc;
  if (!has_solution_status(ks->primal_status)) {
    ZQlogmod(whole, level, "\nWARNING: failed to find a solution to subproblem #%d, status: %d", b,
             ks->primal_status);
    // A block without a solution is no error here: returning 0 lets the remaining blocks be
    // solved, and its slot stays unfilled.
    return 0;
  }
  blk_slot &sl = slots[b];
  sl = blk_slot{1,
                ks->primal_status,
                ks->sim_iter,
                ks->bar_iter,
                ks->nlp_iter,
                ks->nfact_ok,
                ks->nfact_stb,
                ks->nfact};
  ws->solve_time = lt_add_time(&ws->solve_time, &ks->solve_time);
  ws->pobj += ks->pobj, ws->dobj += ks->dobj;
  ws->pinfeas += ks->pinfeas, ws->dinfeas += ks->dinfeas;
  const ZQblockinfo *map = block->blockinfo;
  for (int j = 0; j < n; ++j) {
    int c = map->col_block[j];
    // Undoes the complement that map_back stores for a column of block 0: column 5 is stored as
    // -6, and -(-6) - 1 gives 5 again.
    if (c < 0) c = -c - 1;
    // The check against the whole model's size keeps an index outside it from being written past
    // the arrays.
    if (c == 2147483646 || c >= whole->nvars) continue;
    ws->x[c] = ks->x[j], ws->dj[c] = ks->dj[j], ws->cbas[c] = ks->cbas[j];
  }
  for (int i = 0; i < m; ++i) {
    int r = map->row_block[i];
    if (r < 0) r = -r - 1;
    if (r == 2147483646 || r >= whole->ncons) continue;
    ws->slack[r] = ks->slack[i], ws->y[r] = ks->y[i], ws->rbas[r] = ks->rbas[i];
  }
  return 0;
}

int zqi_block_copy_gopsol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots) {
  (void)slots;
  // The global record is created by the first block that gets here; later blocks add to it.
  if (!whole->gopsol)
    if (int rc = ZQgopallocateSolution(whole)) return rc;
  ZQgopsol *wg = whole->gopsol, *kg = block->gopsol;
  wg->GOPstatus = kg->GOPstatus;
  int n = 0;
  if (int rc = model_get_info(block, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (!has_solution_status(kg->GOPstatus)) {
    ZQlogmod(whole, level, "\nWARNING: failed to find a solution to subproblem #%d, status: %d", b,
             kg->GOPstatus);
    return 0;
  }
  wg->gop_obj += kg->gop_obj, wg->gop_bestbound += kg->gop_bestbound;
  wg->tot_time += kg->tot_time, wg->first_time += kg->first_time, wg->best_time += kg->best_time;
  // Gaps are not additive, so the largest one stands for the whole model: 0.01 and 0.03 give 0.03.
  wg->gop_rel_gap = std::max(wg->gop_rel_gap, kg->gop_rel_gap);
  wg->gop_abs_gap = std::max(wg->gop_abs_gap, kg->gop_abs_gap);
  const ZQblockinfo *map = block->blockinfo;
  // The arrays are tested in the loop condition, so a missing point on either side skips the copy
  // but keeps the sums made above.
  for (int j = 0; j < n && wg->gop_x && kg->gop_x; ++j) {
    int c = map->col_block[j];
    if (c < 0) c = -c - 1;
    if (c != 2147483646 && c < whole->nvars) wg->gop_x[c] = kg->gop_x[j];
  }
  return 0;
}

// Mixed-integer counterpart of zqi_block_copy_sol: counts, times and objectives are summed, while
// gaps and infeasibilities take the maximum. It also changes shared state without a lock of its
// own.
int zqi_block_copy_mipsol(ZQmodel *whole, int b, int level, ZQmodel *block, blk_slot *slots) {
  if (!block->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
  if (!whole->mipsol)
    if (int rc = ZQmipallocateSolution(whole)) return rc;
  ZQmipsol *wm = whole->mipsol, *km = block->mipsol;
  // The earlier status is saved before it is overwritten, because a block that is only feasible
  // must not be hidden by a later optimal one; it is put back once this block proves to have a
  // solution.
  const int before = wm->MIPstatus;
  wm->MIPstatus = km->MIPstatus;
  int n = 0, m = 0;
  if (int rc = model_get_info(block, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(block, ZQ_IINFO_NUM_CONS, &m)) return rc;
  (void)m;
  if (!has_solution_status(km->MIPstatus)) {
    ZQlogmod(whole, level, "\nWARNING: failed to find a solution to subproblem #%d, status: %d", b,
             km->MIPstatus);
    return 0;
  }
  slots[b] = blk_slot{1,
                      km->MIPstatus,
                      km->sim_iter,
                      km->bar_iter,
                      km->nlp_iter,
                      km->nfact_ok,
                      km->nfact_stb,
                      km->nfact};
  if (before == ZQ_STATUS_FEASIBLE) wm->MIPstatus = before;
  wm->mip_obj += km->mip_obj;
  // The block's bound enters the sum at no more than its own objective: a bound of 12 with an
  // objective of 10 adds 10.
  wm->mip_bestbound += std::min(km->mip_bestbound, km->mip_obj);
  wm->active_nodes += km->active_nodes, wm->branch_count += km->branch_count;
  wm->lp_count += km->lp_count;
  wm->sim_iter += km->sim_iter, wm->bar_iter += km->bar_iter, wm->nlp_iter += km->nlp_iter;
  wm->tot_time = lt_add_time(&wm->tot_time, &km->tot_time);
  wm->heu_time = lt_add_time(&wm->heu_time, &km->heu_time);
  for (int k = 0; k < 4; ++k) whole->mip->rs_mip_red_dims[k] += block->mip->rs_mip_red_dims[k];
  for (int k = 0; k < 12; ++k) wm->cut_counts[k] += km->cut_counts[k];
  whole->mip->rs_mip_pinf[0] = std::max(whole->mip->rs_mip_pinf[0], block->mip->rs_mip_pinf[0]);
  whole->mip->rs_mip_intinf[0] = std::max(whole->mip->rs_mip_intinf[0], block->mip->rs_mip_intinf[0]);
  wm->mip_abs_gap = std::max(wm->mip_abs_gap, km->mip_abs_gap);
  wm->mip_rel_gap = std::max(wm->mip_rel_gap, km->mip_rel_gap);
  const ZQblockinfo *map = block->blockinfo;
  for (int j = 0; j < n && wm->mip_x && km->mip_x; ++j) {
    int c = map->col_block[j];
    if (c < 0) c = -c - 1;
    if (c != 2147483646 && c < whole->nvars) wm->mip_x[c] = km->mip_x[j];
  }
  return 0;
}

// A return of 0 means either that the blocks were solved or that the model was left as it is, so
// the caller has to look at the solution status to tell the two apart.
int solve_lp_decompose(ZQmodel *model, int method, int type) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int p = std::max(model->SplexPam_->lp_printlevel, model->NLPPam_->nlp_printlevel);
  if (type != kLinkBlocksNone) return ZQERR_BAD_DECOMPOSITION_TYPE;
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0) {
    if (p > 0)
      blk_log(model,
              "\nWARNING: total decomposition is not supported for conic or quadratic models\n");
    return 0;
  }
  // The count of 0 is allowed only because total decomposition takes its number of blocks from the
  // matrix.
  if (int rc = ZQfindBlockStructure(model, 0, kLinkBlocksNone)) return rc;
  int B = 0;
  if (int rc = ZQgetBlockStructure(model, &B, nullptr, nullptr, nullptr)) return rc;
  // B includes block 0: three components give B = 4 and are logged as 3 blocks, while a connected
  // matrix gives 1 and is not split.
  if (B < 2) {
    if (p > 0) {
      blk_log(model, "\nWARNING: model is not totally decomposable");
      blk_log(model, "\nWARNING: reverting back to the original model...\n");
    }
    return 0;
  }
  if (p > 0)
    blk_log(model,
            model->nnlp_nnz == 0 ? "\nLP has been decomposed into %d independent blocks..\n"
                                 : "\nNLP has been decomposed into %d independent blocks..\n",
            B - 1);
  if (model->nnlp_obj_nnz > 0) {
    if (p > 0) {
      blk_log(model, "\nNLP has been decomposed into %d blocks..\n", B - 1);
      blk_log(model,
              "\nWARNING: total decomposition is not supported for models with "
              "non-separable objective functions");
      blk_log(model, "\nWARNING: ignoring the objective function...\n");
    }
    return 0;
  }
  // The vectors of the run report lack of memory by exception; here it becomes an error code like
  // the others.
  try {
    return solve_blocks(model, method, p, B);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int zqi_solvelp_decomp(ZQmodel *model, int method, int *done) {
  *done = 0;
  const int type = run_decomposition_type(model);
  if (type != kLinkBlocksNone) return 0;
  // A model counts as presolved only if its parent names it as its current prep_model; having a
  // parent is not enough.
  const ZQmodel *owner =
      model->parent && model->parent->prep_model == model ? model->parent : nullptr;
  // The bit moves the split from the original model to the presolved one. When it is set, the
  // original is passed over and its presolved form is split; when it is clear, the reverse holds.
  const bool decompose =
      owner ? (run_lp_prelevel(owner) & kTotalDecompositionAfterPresolve) != 0
            : (run_lp_prelevel(model) & kTotalDecompositionAfterPresolve) == 0;
  if (decompose)
    if (int rc = solve_lp_decompose(model, method, type)) return rc;
  // A model without a solution record counts as unknown and therefore leaves done at 0.
  const int ps = model->sol ? model->sol->primal_status : ZQ_STATUS_UNKNOWN;
  *done = ps == ZQ_STATUS_UNKNOWN || ps == ZQ_STATUS_UNLOADED || ps == ZQ_STATUS_LOADED ? 0 : 1;
  return 0;
}
