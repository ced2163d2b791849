// Block decomposition of a MIP (ZQ_IPARAM_DECOMPOSITION_TYPE 2; type 3,
// the dual decomposition, is in mip_dual_decomp.cpp): a model
// whose matrix falls apart into independent blocks is solved block by
// block, each block as a model of its own (one after the other, or shared
// out over the MIP threads in contiguous ranges), and the block solutions
// are joined in the model's MIP solution block, whose objective is then
// evaluated and whose point is checked against the model.
//
// The model counts as solved only when the joined solution was written: a
// model that does not decompose, a quadratic or conic model, a nonlinear
// objective and an unsolved try leave the ordinary solve to run, never a
// stale solution of an earlier solve. Building a block's sub-model reads the
// model's shared block work array and copying a block's solution writes the
// model's solution block, so both run under their own lock; the error the
// threads share is atomic.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "mip/entry/mip_entry.h"
#include "mip/mip_state.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/small/block_models.h"
#include "model/model.h"
#include "model/model_access.h"
#include "optimize/decomposition.h"
#include "tarvo.h"

namespace {

constexpr int kTotalDecomposition = 2;
constexpr int kDualDecomposition = 3;
constexpr int kBlockSelf = 1;  // a block model solves itself whole

struct mip_decomp_run {
  ZQmodel *model = nullptr;
  int level = 0;       // MIP print level p
  int nblocks = 0;     // blocks of the structure, block 0 (linking) included
  bool parallel = false;
  std::vector<blk_slot> slots;
  std::vector<int> status;    // [nblocks] MIP status each block's solve ended with
  std::atomic<int> error{0};  // first error of a block, shared by the threads
  std::mutex model_lock;      // building a sub-model reads the model's block work array
  std::mutex update_lock;     // copying a solution writes the model's solution block
};

// The block model: the model's callbacks and parameters, the block's data,
// one thread, print level plevel.
int make_block_model(mip_decomp_run &run, int b, int plevel, ZQmodel **out) {
  ZQmodel *w = run.model;
  int rc = 0;
  ZQmodel *k = ZQcreateModel(w->env, &rc);
  if (!k) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *out = k;
  share_block_callbacks(w, k);
  if ((rc = ZQcopyParam(w, k, 0))) return rc;
  ZQsetModelIntParameter(k, ZQ_IPARAM_LP_PRINTLEVEL, plevel);
  ZQsetModelIntParameter(k, ZQ_IPARAM_MIP_PRINTLEVEL, plevel);
  ZQsetModelIntParameter(k, ZQ_IPARAM_NLP_PRINTLEVEL, plevel);
  {
    std::lock_guard<std::mutex> hold(run.model_lock);
    const bool linear = w->nnlp_nnz == 0 && w->nnlp_obj_nnz == 0;
    rc = linear ? ZQIgetSubmodel(w, k, b, 0) : ZQIgetSubNLPmodel(w, k, b, 0);
  }
  if (rc) return rc;
  const int ids[] = {ZQ_IPARAM_MIP_NUM_THREADS, ZQ_IPARAM_NLP_MSW_NUM_THREADS,
                     ZQ_IPARAM_NUM_THREADS};
  for (int id : ids)
    if ((rc = ZQsetModelIntParameter(k, id, 1))) return rc;
  return ZQsetModelIntParameter(k, ZQ_IPARAM_DECOMPOSITION_TYPE, kBlockSelf);
}

// One block solved and its solution copied into the model.
int zqi_block_solve_mip(ZQmodel *model, blk_slot *slots, void *unused, int b, int nblk,
                        int plevel, int kind, mip_decomp_run *run) {
  (void)unused, (void)kind, (void)model;
  ZQmodel *k = nullptr;
  int r = make_block_model(*run, b, plevel, &k);
  if (!r) {
    if (plevel > 0) blk_log(run->model, "\nSolving subproblem %d\n", b);
    int status = 0;
    r = solve_block_alone(k, &status);
    if (k->mipsol) run->status[static_cast<size_t>(b)] = k->mipsol->MIPstatus;
    const bool last = b == nblk - 1;
    const bool keep = r == ZQERR_OUT_OF_MEMORY || r == ZQERR_INTERNAL_ERROR ||
                      ((r == ZQERR_TIME_LIMIT || r == ZQERR_USER_INTERRUPT) && !last);
    if (!keep) {
      std::lock_guard<std::mutex> hold(run->update_lock);
      const int c = zqi_block_copy_mipsol(run->model, b, plevel, k, slots);
      if (!r) r = c;
    }
  }
  if (k) ZQdeleteModel(&k);
  return r;
}

bool has_linking_entries(const ZQmodel *w) {
  const ZQblockinfo *bi = w->blockinfo;
  for (int j = 0; j < w->nvars; ++j)
    for (int t = w->acol_beg[j]; t < w->acol_beg[j] + w->acol_len[j]; ++t)
      if (bi->row_block[w->arow[t]] == 0) return true;
  return false;
}

void run_serial(mip_decomp_run &run) {
  for (int b = 1; b < run.nblocks && !run.error.load(); ++b) {
    const int r = zqi_block_solve_mip(run.model, run.slots.data(), nullptr, b, run.nblocks,
                                      run.level, -1, &run);
    int none = 0;
    if (r) run.error.compare_exchange_strong(none, r);
  }
}

void run_parallel(mip_decomp_run &run, int T, double *load) {
  const int nb = run.nblocks - 1;
#pragma omp parallel for num_threads(T) schedule(static)
  for (int q = 0; q < nb; ++q) {
    if (run.error.load()) continue;
    const int b = q + 1;
    const int h = omp_get_thread_num();
    const double t0 = omp_get_wtime();
    const int r =
        zqi_block_solve_mip(run.model, run.slots.data(), nullptr, b, run.nblocks, 0, -1, &run);
    const blk_slot &s = run.slots[static_cast<size_t>(b)];
    ZQlogmodtid(run.model, run.level, "\nCompleted solving block %d, status:%d, iter:%g, error:%d",
                b, s.primal_status, s.sim_iter + s.bar_iter + s.nlp_iter, r);
    load[h] += omp_get_wtime() - t0;
    if (r) run.error.store(r);  // a later error replaces an earlier one
  }
}

void workload_table(ZQmodel *w, int level, const double *load, int T) {
  if (!level || !w->cb_log_dispatch || T <= 1) return;
  double total = 0;
  for (int t = 0; t < T; ++t) total += load[t];
  blk_log(w, "\n%s workload: %.2f secs\n  ", "\nThread", total);
  for (int d = 0; d < 10; ++d) ZQlogmod(w, 1, "  %d ", d);
  ZQlogmod(w, 1, "\n%d:|", 0);
  for (int t = 0; t < T; ++t) {
    ZQlogmod(w, 1, "%.0f%%|", total > 0 ? 100.0 * load[t] / total : 0.0);
    if ((t + 1) % 10 == 0 && t + 1 < T) ZQlogmod(w, 1, "\n%d:|", ((t + 1) / 10) % 10);
  }
}

// Status of the joined model from the blocks' statuses: one infeasible or
// unbounded block decides it, a block without a solution leaves it unknown,
// else feasible when some block is only feasible, else optimal. (A later
// block's copy must not cover an earlier block's infeasibility.)
int joined_status(const mip_decomp_run &run) {
  bool feasible = false, unknown = false;
  for (int b = 1; b < run.nblocks; ++b) {
    const int st = run.status[static_cast<size_t>(b)];
    if (st == ZQ_STATUS_INFEASIBLE || st == ZQ_STATUS_UNBOUNDED || st == ZQ_STATUS_INFORUNB)
      return st;
    if (!run.slots[static_cast<size_t>(b)].filled) unknown = true;
    else if (st != ZQ_STATUS_OPTIMAL) feasible = true;
  }
  if (unknown) return ZQ_STATUS_UNKNOWN;
  return feasible ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_OPTIMAL;
}

// Step 13: objective, point check and gaps of the joined point.
int evaluate_joined(ZQmodel *w) {
  ZQmipsol *s = w->mipsol;
  int rc = ZQcalcObjFunc(w, s->mip_x, &s->mip_obj);
  if (!rc) {
    double pinf = 0, iinf = 0;
    int eval_errors = 0, mismatch = 0;
    const int measured = mip_check_feas_omodel(w, &pinf, &iinf, &eval_errors, 0, 0, &mismatch);
    if (measured != 1) return eval_errors ? eval_errors : ZQERR_INTERNAL_ERROR;
    w->mip->rs_mip_pinf[0] = pinf, w->mip->rs_mip_intinf[0] = iinf;
  }
  const double d = std::fabs(s->mip_bestbound - s->mip_obj);
  s->mip_abs_gap = d;
  s->mip_rel_gap = d / std::max({std::fabs(s->mip_obj), std::fabs(s->mip_bestbound), 1.0});
  return rc;
}

// Steps 8 to 13 once the blocks are known; *wrote 1 when the joined
// solution went into the model's solution block.
int solve_blocks(ZQmodel *w, int level, int nblk, int *wrote) {
  int T = 1;
  model_get_int_param(w, ZQ_IPARAM_MIP_NUM_THREADS, &T);
  mip_decomp_run run;
  run.model = w, run.level = level, run.nblocks = nblk, run.parallel = T > 1;
  run.slots.assign(static_cast<size_t>(nblk), blk_slot{});
  run.status.assign(static_cast<size_t>(nblk), ZQ_STATUS_UNKNOWN);
  if (!w->mipsol)
    if (int rc = ZQmipallocateSolution(w)) return rc;
  ZQmipsol *s = w->mipsol;
  if (!s->mip_x) return ZQERR_OUT_OF_MEMORY;
  s->mip_obj = 0, s->mip_bestbound = 0;
  std::fill(s->mip_x, s->mip_x + w->nvars, 0.0);
  s->MIPstatus = ZQ_STATUS_UNKNOWN;
  std::vector<double> load;
  if (T > 1) {
    double *grown = static_cast<double *>(std::realloc(s->thread_load, sizeof(double) * (T + 1)));
    if (!grown) return ZQERR_OUT_OF_MEMORY;
    s->thread_load = grown;
    std::fill(grown, grown + T + 1, 0.0);
    run_parallel(run, T, grown);
  } else {
    run_serial(run);
  }
  const bool linear = w->nnlp_nnz == 0 && w->nnlp_obj_nnz == 0;
  ZQlogmod(w, level,
           linear ? "\nConsolidating the solution to the original MILP model..\n"
                  : "\nConsolidating the solution to the original MINLP model..\n");
  // every block model carries the objective constant: it counts once
  s->mip_bestbound -= (nblk - 2) * w->objconst;
  if (T > 1) workload_table(w, level, s->thread_load, T);
  int rc = run.error.load();
  if (rc) return rc;
  s->MIPstatus = joined_status(run);
  if (s->MIPstatus == ZQ_STATUS_UNKNOWN) return 0;  // a block without an answer: not solved
  *wrote = 1;
  return s->MIPstatus == ZQ_STATUS_OPTIMAL || s->MIPstatus == ZQ_STATUS_FEASIBLE
             ? evaluate_joined(w)
             : 0;
}

}  // namespace

int solve_mip_total_decompose(ZQmodel *model, int kind, int dtype, int *wrote) {
  (void)kind;
  *wrote = 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (dtype != kTotalDecomposition) return ZQERR_BAD_DECOMPOSITION_TYPE;
  int p = 0;
  model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &p);
  if (model->nqc_nnz > 0 || model->ncone_nnz > 0) {
    ZQlogmod(model, p, "\nWARNING: total decomposition is not supported for conic or quadratic models\n");
    return 0;
  }
  if (int rc = ZQfindBlockStructure(model, 0, kTotalDecomposition)) return rc;
  int nblk = 0;
  if (int rc = ZQgetBlockStructure(model, &nblk, nullptr, nullptr, nullptr)) return rc;
  if (nblk < 2) {
    ZQlogmod(model, p, "\nWARNING: model is not totally decomposable");
    ZQlogmod(model, p, "\nWARNING: reverting back to the original model...\n");
    return 0;
  }
  ZQlogmod(model, p,
           model->nnlp_nnz == 0 ? "\nLP has been decomposed into %d independent blocks..\n"
                                : "\nNLP has been decomposed into %d independent blocks..\n",
           nblk - 1);
  if (model->nnlp_obj_nnz > 0) {
    ZQlogmod(model, p, "\nNLP has been decomposed into %d blocks..\n", nblk - 1);
    ZQlogmod(model, p,
             "\nWARNING: total decomposition is not supported for models with non-separable "
             "objective functions");
    ZQlogmod(model, p, "\nWARNING: ignoring the objective function...\n");
    return 0;
  }
  if (model->blockinfo->blk_nrows[0] > 0) {
    if (has_linking_entries(model)) return ZQERR_INFO_NOT_AVAILABLE;
    blk_log(model, "\nWarning: linking rows are empty.\n");
  }
  int rc = 0;
  try {
    rc = solve_blocks(model, p, nblk, wrote);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    char text[1024] = {};
    ZQgetErrorMessage(model->env, rc, text);
    blk_log(model, "%s", text);
  }
  return rc;
}

int zqi_solvemip_decomp(ZQmodel *model, int mode, int *solved) {
  *solved = 0;
  int type = 0;
  model_get_int_param(model, ZQ_IPARAM_DECOMPOSITION_TYPE, &type);
  // the dual decomposition only logs its bounds: the ordinary solve follows
  if (type == kDualDecomposition) return solve_mip_dual_decompose(model, type);
  if (type != kTotalDecomposition) return 0;  // the other types leave the ordinary solve to run
  int wrote = 0;
  const int rc = solve_mip_total_decompose(model, mode, type, &wrote);
  if (rc) return rc;
  *solved = wrote && model->mipsol && model->mipsol->MIPstatus != ZQ_STATUS_UNKNOWN ? 1 : 0;
  return 0;
}
