// Installing results computed elsewhere in a model's solution blocks, the
// block structure of a decomposition, and the task file name of the
// interior-point back end.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "stoch/ga/ga.h"
#include "env/subsystem_hooks.h"
#include "mip/mip_state.h"
#include "model/results.h"
#include "model/structured_data.h"

namespace {

bool accepted(int status, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), status) != codes.end();
}

// A null pointer means "not given" and leaves the field at its present value, which is how the
// loaders below allow partial updates.
template <typename T>
void set_if(T &field, const T *value) {
  if (value) field = *value;
}

}  // namespace

// Sets only the status and the error code, and creates an empty solution block if there is none.
// The error must be 0 or lie in 2001..2750. Both values are checked first, so a refused call
// changes nothing.
extern "C" ZQ_API int ZQloadModelStatus(ZQmodel *model, const int *status, const int *error) {
  if (!model || !status || !error) return ZQERR_ILLEGAL_NULL_POINTER;
  if (*error != 0 && (*error < 2001 || *error > 2750))
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (!accepted(*status, {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 14}))
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (!model->sol)
    if (int rc = ZQallocateSolution(model)) return model_fail(model, rc);
  model->err_optim = *error;
  model->sol->model_status = *status;
  return 0;
}

// Starts from a new solution block, so duals, basis and counters loaded earlier are lost. Load the
// primal side first and the dual side or the solution info after it, as those two keep the
// existing block. Slacks, objective and infeasibility are computed from x when they are not given.
extern "C" ZQ_API int ZQloadPrimalSolution(ZQmodel *model, const int *status, const double *obj,
                                           const double *x, const double *slacks,
                                           const double *pinf) {
  if (!model || !status || !x) return ZQERR_ILLEGAL_NULL_POINTER;
  // The status is checked before the old block goes.
  if (!accepted(*status, {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13}))
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  ZQdeleteSolution(&model->sol);
  if (int rc = ZQallocateSolution(model)) return model_fail(model, rc);
  ZQsol *s = model->sol;
  s->primal_status = *status;
  // With this status the new block stays without a point; x must still be non-null but is not
  // read.
  if (*status == ZQ_STATUS_UNLOADED) return 0;
  const int n = model->nvars, m = model->ncons;
  if (n > 0) std::memcpy(s->x, x, sizeof(double) * static_cast<size_t>(n));
  if (slacks) {
    if (m > 0) std::memcpy(s->slack, slacks, sizeof(double) * static_cast<size_t>(m));
  } else {
    // The slacks have to be in place before the infeasibility is worked out below, as that sum
    // reads them and not x.
    struct_row_slacks(model, x, s->slack);
  }
  if (obj) {
    s->pobj = *obj;
  } else {
    double v = 0;
    ZQcalcObjFunc(model, x, &v);
    s->pobj = v;
  }
  if (pinf) {
    s->pinfeas = *pinf;
  } else {
    // The tolerance starts at 1e-6 and is replaced by the model's own setting when that can be
    // read. It decides only whether a row counts; a row that does adds its whole violation, not
    // the part beyond the tolerance.
    double tol = 1e-6, sum = 0;
    model_get_dou_param(model, ZQ_DPARAM_NLP_FEASTOL, &tol);
    for (int i = 0; i < m; ++i) {
      const double sl = s->slack[i];
      // The signs follow a slack of right-hand side minus activity: a 'G' row is violated by a
      // positive slack, an 'L' row by a negative one, an 'E' row by either. Slacks of -0.5 on 'L',
      // 0.25 on 'G' and -1 on 'E' add up to 1.75, while 2 on an 'L' row adds nothing. Other row
      // types never count.
      switch (model->contype[i]) {
        case 'G':
          if (sl > tol) sum += sl;
          break;
        case 'L':
          if (sl < -tol) sum -= sl;
          break;
        case 'E':
          if (std::fabs(sl) > tol) sum += std::fabs(sl);
          break;
        default:
          break;
      }
    }
    s->pinfeas = sum;
  }
  return 0;
}

// Writes into the existing block, so a primal solution loaded before stays. Only y is required;
// reduced costs, infeasibility and objective keep their old values when null. Refused while
// callback access is in force on the model.
extern "C" ZQ_API int ZQloadDualSolution(ZQmodel *model, const int *status, const double *dobj,
                                         const double *y, const double *dj, const double *dinf) {
  if (!model || !status || !y) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->cb_access != 0) return model_fail(model, ZQERR_INTERNAL_ERROR);
  if (!accepted(*status, {1, 2, 3, 4, 5, 6, 10, 11, 12, 13}))
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (!model->sol)
    if (int rc = ZQallocateSolution(model)) return model_fail(model, rc);
  ZQsol *s = model->sol;
  s->dual_status = *status;
  // Only the status changes in this case; the dual values already in the block are not cleared.
  if (*status == ZQ_STATUS_UNLOADED) return 0;
  if (model->ncons > 0) std::memcpy(s->y, y, sizeof(double) * static_cast<size_t>(model->ncons));
  if (dj && model->nvars > 0)
    std::memcpy(s->dj, dj, sizeof(double) * static_cast<size_t>(model->nvars));
  set_if(s->dinfeas, dinf);
  set_if(s->dobj, dobj);
  return 0;
}

// Fills in summary figures one by one, each optional, without touching the point or the duals. The
// statuses are stored as given, without the range check the other loaders make.
extern "C" ZQ_API int ZQloadSolutionInfo(ZQmodel *model, const int *method, const int *seconds,
                                         const int *sim_iter, const int *bar_iter,
                                         const int *nlp_iter, const int *primal_status,
                                         const int *dual_status, const int *basic_status,
                                         const double *pobj, const double *dobj, const double *pinf,
                                         const double *dinf) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->sol)
    if (int rc = ZQallocateSolution(model)) return model_fail(model, rc);
  if (model->cb_access != 0) return model_fail(model, ZQERR_INTERNAL_ERROR);
  ZQsol *s = model->sol;
  set_if(s->method, method);
  if (seconds) s->solve_time.seconds = *seconds;
  // These counters are double fields fed from int pointers. set_if needs the same type on both
  // sides, so they are assigned directly.
  if (sim_iter) s->sim_iter = *sim_iter;
  if (bar_iter) s->bar_iter = *bar_iter;
  if (nlp_iter) s->nlp_iter = *nlp_iter;
  // The primal status also becomes the status of the model, replacing what ZQloadModelStatus may
  // have set before.
  if (primal_status) s->primal_status = s->model_status = *primal_status;
  set_if(s->dual_status, dual_status);
  set_if(s->basic_status, basic_status);
  set_if(s->pobj, pobj);
  set_if(s->dobj, dobj);
  set_if(s->pinfeas, pinf);
  set_if(s->dinfeas, dinf);
  return 0;
}

extern "C" ZQ_API int ZQloadMIPSolutionInfo(
    ZQmodel *model, const double *x, const int *status, const double *obj, const double *bound,
    const double *sim_iter, const double *bar_iter, const double *nlp_iter, const int *lp_count,
    const int *branch_count, const int *active_nodes, const int *red_rows, const int *red_cols,
    const int *red_nnz, const int *red_ints, const int *contra_cuts, const int *obj_cuts,
    const int *gub_cover_cuts, const int *lift_cuts, const int *flow_cover_cuts,
    const int *gomory_cuts, const int *gcd_cuts, const int *clique_cuts, const int *disagg_cuts,
    const int *plant_loc_cuts, const int *lattice_cuts, const int *coef_redc_cuts) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmipsol *s = model->mipsol;
  // Unlike the continuous loaders this one does not create a block: the figures can only be added
  // to a MIP solution block that already exists.
  if (model->status == ZQ_STATUS_UNLOADED || !s) return ZQERR_INFO_NOT_AVAILABLE;
  // The point is copied only if the block has room for one; otherwise x is ignored and the
  // remaining figures are still stored.
  if (x && s->mip_x && model->nvars > 0)
    std::memcpy(s->mip_x, x, sizeof(double) * static_cast<size_t>(model->nvars));
  set_if(s->MIPstatus, status);
  set_if(s->mip_obj, obj);
  set_if(s->mip_bestbound, bound);
  set_if(s->sim_iter, sim_iter);
  set_if(s->bar_iter, bar_iter);
  set_if(s->nlp_iter, nlp_iter);
  set_if(s->lp_count, lp_count);
  set_if(s->branch_count, branch_count);
  set_if(s->active_nodes, active_nodes);
  // The sizes of the reduced model live in the MIP state and not in the solution block, in the
  // order rows, columns, nonzeros, integers.
  set_if(model->mip->rs_mip_red_dims[0], red_rows);
  set_if(model->mip->rs_mip_red_dims[1], red_cols);
  set_if(model->mip->rs_mip_red_dims[2], red_nnz);
  set_if(model->mip->rs_mip_red_dims[3], red_ints);
  // cuts and at are parallel: entry k of one belongs to entry k of the other. A new cut family
  // must be added at the same place in both, and the loop bound of 12 raised with it.
  const int *cuts[] = {contra_cuts,     obj_cuts,       gub_cover_cuts, lift_cuts,
                       flow_cover_cuts, gomory_cuts,    gcd_cuts,       clique_cuts,
                       disagg_cuts,     plant_loc_cuts, lattice_cuts,   coef_redc_cuts};
  const int at[] = {RS_CUT_CONTRA,     RS_CUT_OBJ,       RS_CUT_GUB_COVER, RS_CUT_LIFT,
                    RS_CUT_FLOW_COVER, RS_CUT_GOMORY,    RS_CUT_GCD,       RS_CUT_CLIQUE,
                    RS_CUT_DISAGG,     RS_CUT_PLANT_LOC, RS_CUT_LATTICE,   RS_CUT_COEF_REDC};
  for (int k = 0; k < 12; ++k) set_if(s->cut_counts[at[k]], cuts[k]);
  return 0;
}

extern "C" ZQ_API int ZQloadMultiStartSolution(ZQmodel *model, int k) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->kkt_multistart) return ZQERR_INFO_NOT_AVAILABLE;
  int nsol = 0;
  // The number of solutions comes from the info item; if that cannot be read, the size of the
  // stored pool is used. Valid k run from 0 to nsol - 1.
  if (model_get_info(model, ZQ_IINFO_MSW_NSOL, &nsol) != 0) nsol = KKT_getSize(model->kkt_multistart);
  if (k < 0 || k >= nsol) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  return KKT_load_kkt2sol(model, model->kkt_multistart, k);
}

extern "C" ZQ_API int ZQloadGASolution(ZQmodel *model, int k) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->ga_instance) return ZQERR_INFO_NOT_AVAILABLE;
  int pop = 0;
  model_get_int_param(model, ZQ_IPARAM_GA_POPSIZE, &pop);
  // The bound is the population size parameter as it reads now, so k runs from 0 to that size less
  // one.
  if (k < 0 || k >= pop) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  // The genetic algorithm installs member k of its final population.
  return ga_load_solution(model, k);
}

extern "C" ZQ_API int ZQloadBlockStructure(ZQmodel *model, int nblocks, const int *rowblocks,
                                           const int *colblocks, int type) {
  if (!model || !rowblocks || !colblocks) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nblocks < 1 || type < 0 || type > 6) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  const int m = model->ncons, n = model->nvars;
  auto fail = [&](int rc) {
    ZQlogmod(model, 1, "\nFailed to load block stage structure (error: %d)...", rc);
    ZQdeleteBlockInfo(&model->blockinfo);
    return rc;
  };
  // Indices are checked before the old structure goes.
  for (int j = 0; j < n; ++j)
    if (colblocks[j] < 0 || colblocks[j] >= nblocks) return fail(ZQERR_INDEX_OUT_OF_RANGE);
  for (int i = 0; i < m; ++i)
    if (rowblocks[i] < 0 || rowblocks[i] >= nblocks) return fail(ZQERR_INDEX_OUT_OF_RANGE);
  if (int rc = ZQallocateBlockInfo(&model->blockinfo, m, n)) return fail(rc);
  ZQblockinfo *b = model->blockinfo;
  b->nblocks = nblocks;
  b->dec_type = type;
  if (n > 0) {
    std::memcpy(b->col_block, colblocks, sizeof(int) * static_cast<size_t>(n));
    std::memcpy(b->col_aux, colblocks, sizeof(int) * static_cast<size_t>(n));
  }
  if (m > 0) {
    std::memcpy(b->row_block, rowblocks, sizeof(int) * static_cast<size_t>(m));
    std::memcpy(b->row_aux, rowblocks, sizeof(int) * static_cast<size_t>(m));
  }
  const size_t nb = static_cast<size_t>(nblocks);
  // The counts and fill cursors are incremented from the start, so they must begin at zero.
  b->blk_nrows = struct_alloc<int>(nb, true);
  b->blk_ncols = struct_alloc<int>(nb, true);
  b->blk_nnz = struct_alloc<int>(nb, true);
  b->blk_rowfill = struct_alloc<int>(nb, true);
  b->blk_colfill = struct_alloc<int>(nb, true);
  // Zeroed pointers let lists that were never reached read as null if an allocation fails part-way
  // through the loop below.
  b->blk_rows = static_cast<int **>(std::calloc(nb, sizeof(int *)));
  b->blk_cols = static_cast<int **>(std::calloc(nb, sizeof(int *)));
  if (!b->blk_nrows || !b->blk_ncols || !b->blk_nnz || !b->blk_rowfill || !b->blk_colfill ||
      !b->blk_rows || !b->blk_cols)
    return fail(ZQERR_OUT_OF_MEMORY);
  for (int i = 0; i < m; ++i) ++b->blk_nrows[rowblocks[i]];
  for (int j = 0; j < n; ++j) {
    ++b->blk_ncols[colblocks[j]];
    // Edited columns may have gaps between them, so the length array is preferred; the distance
    // between begins is the entry count only for packed columns.
    b->blk_nnz[colblocks[j]] +=
        model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
  }
  for (size_t k = 0; k < nb; ++k) {
    b->blk_rows[k] = struct_alloc<int>(b->blk_nrows[k]);
    b->blk_cols[k] = struct_alloc<int>(b->blk_ncols[k]);
    if (!b->blk_rows[k] || !b->blk_cols[k]) return fail(ZQERR_OUT_OF_MEMORY);
  }
  // The cursor gives the next free place and ends equal to the block's count. Row blocks {1, 0, 1}
  // with two blocks give the lists {1} and {0, 2}; indices ascend in each list because the rows
  // are visited in order.
  for (int i = 0; i < m; ++i) b->blk_rows[rowblocks[i]][b->blk_rowfill[rowblocks[i]]++] = i;
  for (int j = 0; j < n; ++j) b->blk_cols[colblocks[j]][b->blk_colfill[colblocks[j]]++] = j;
  ZQlogmod(model, 1, "\nLoaded block stage structure...");
  return 0;
}

// Turns stage ranges into one block number per row and column and hands them to
// ZQloadBlockStructure. Both begin arrays need nstages + 1 entries, the last one being the end of
// the final stage. Row begins {0, 2, 5} on five rows give the blocks {0, 0, 1, 1, 1}. Zero stages
// pass the check here but are refused by the block loader, which wants at least one block.
extern "C" ZQ_API int ZQloadTemporalBlockStructure(ZQmodel *model, int nstages, const int *rowbeg,
                                                   const int *colbeg, int type) {
  if (!model || !rowbeg || !colbeg) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nstages < 0) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  const int m = model->ncons, n = model->nvars;
  // Stage begins must be non-decreasing and stay inside the model.
  for (int d = 0; d <= nstages; ++d) {
    if (rowbeg[d] < 0 || rowbeg[d] > m || colbeg[d] < 0 || colbeg[d] > n ||
        (d > 0 && (rowbeg[d] < rowbeg[d - 1] || colbeg[d] < colbeg[d - 1])))
      return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  }
  try {
    // Rows and columns outside every stage range belong to no block and
    // are refused by the block loader.
    std::vector<int> rb(static_cast<size_t>(m), -1), cb(static_cast<size_t>(n), -1);
    for (int d = 0; d < nstages; ++d) {
      for (int i = rowbeg[d]; i < rowbeg[d + 1]; ++i) rb[static_cast<size_t>(i)] = d;
      for (int j = colbeg[d]; j < colbeg[d + 1]; ++j) cb[static_cast<size_t>(j)] = d;
    }
    if (int rc = ZQloadBlockStructure(model, nstages, rb.data(), cb.data(), type)) return rc;
    ZQblockinfo *b = model->blockinfo;
    // The stage arrays belong to the block record, which exists only after the block loader has
    // succeeded.
    b->stage_row_beg = struct_alloc<int>(nstages);
    b->stage_col_beg = struct_alloc<int>(nstages);
    if (!b->stage_row_beg || !b->stage_col_beg) {
      ZQdeleteBlockInfo(&model->blockinfo);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    // Only the nstages begins are kept. The end need not be stored: a load that got this far
    // covers every row and column, so the last stage ends at the model's row and column counts.
    std::memcpy(b->stage_row_beg, rowbeg, sizeof(int) * static_cast<size_t>(nstages));
    std::memcpy(b->stage_col_beg, colbeg, sizeof(int) * static_cast<size_t>(nstages));
    return 0;
  } catch (const std::bad_alloc &) {
    ZQdeleteBlockInfo(&model->blockinfo);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Keeps its own copy of the name in a fixed buffer that is allocated on first use and reused by
// later calls. A null name releases the buffer and returns the model to having no task file.
extern "C" ZQ_API int ZQsetTaskFile(ZQmodel *model, const char *name) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!name) {
    std::free(model->task_file);
    model->task_file = nullptr;
    return 0;
  }
  // The name must fit the 1024-byte buffer with its terminating zero.
  if (std::strlen(name) >= 1024) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (!model->task_file) {
    model->task_file = struct_alloc<char>(1024, true);
    if (!model->task_file) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  std::strcpy(model->task_file, name);
  return 0;
}
