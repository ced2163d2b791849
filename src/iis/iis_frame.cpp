// The frame every IIS filter run follows: after the method has counted its
// candidates, the arrays and saved data, the augmented model, its first
// sub-solve and basis, and the priorities; between passes the time check;
// at the exit the model as the run found it.
#include <cstring>

#include "iis/iis.h"
#include "model/model_access.h"
#include "simplex/poll.h"

using namespace iis;

namespace {

// Fills the copies that iis_frame_exit writes back, so it must run before anything changes the
// model and after iis_com_alloc_vec has sized the arrays. The flag data_saved is set last: if a
// read fails halfway, the exit sees false and does not write half-filled copies into the model.
int save_data(ZQmodel *model, IISWork *w) {
  int sense = 0;
  if (ZQgetLPData(model, &sense, &w->objconst0, w->cost0.data(), nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, w->lower0.data(), w->upper0.data()))
    return ZQERR_INTERNAL_ERROR;
  if (ZQgetVarType(model, w->col_type0.data())) return ZQERR_INTERNAL_ERROR;
  std::memcpy(w->row_type0.data(), model->contype, w->nrows);
  // Adding the elastic columns drops the start point: it is kept here.
  w->had_start = model->var_start != nullptr;
  if (w->had_start) w->start0.assign(model->var_start, model->var_start + w->ncols);
  w->data_saved = true;
  return 0;
}

// Binary columns become general integers; their bounds stay.
void binaries_to_integers(ZQmodel *model, IISWork *w) {
  // Without a type array the model has no integer data, and there is nothing to convert.
  if (!model->vartype) return;
  std::vector<int> cols;
  for (int j = 0; j < w->ncols; ++j)
    if (w->col_type0[j] == 'B') cols.push_back(j);
  // One spare element keeps the array non-empty even when no binary column was found.
  std::vector<char> types(cols.size() + 1, 'I');
  if (!cols.empty())
    ZQmodifyVariableType(model, static_cast<int>(cols.size()), cols.data(), types.data());
}

// Books the solve that came before the analysis into the result record. The else branch is also
// taken when a continuous model has no sol, and then reads mipsol if there is one.
void add_last_solve(ZQmodel *model) {
  ZQiisinfo *r = model->iisinfo;
  if (!r) return;
  if (!r->is_mip && model->sol) {
    r->iter[0] += model->sol->sim_iter;
    r->iter[1] += model->sol->bar_iter;
    r->iter[2] += model->sol->nlp_iter;
  } else if (model->mipsol) {
    r->iter[0] += model->mipsol->sim_iter;
    r->iter[1] += model->mipsol->bar_iter;
    r->iter[2] += model->mipsol->nlp_iter;
  }
}

int read_aug_sizes(ZQmodel *model, IISWork *w) {
  const int items[] = {ZQ_IINFO_NUM_VARS,    ZQ_IINFO_NUM_CONS,     ZQ_IINFO_NUM_NONZ,
                       ZQ_IINFO_NUM_QC_NONZ, ZQ_IINFO_NUM_NLP_NONZ, ZQ_IINFO_NUM_NLPOBJ_NONZ};
  // The targets stand in the same order as items, so an entry added to one array needs its partner
  // here and a new count in the loop below.
  int *dst[] = {&w->aug_cols, &w->aug_rows, &w->aug_nonz, &w->aug_qc_nonz, &w->aug_nlp_nonz,
                &w->aug_nlpobj_nonz};
  for (int k = 0; k < 6; ++k)
    if (model_get_info(model, items[k], dst[k])) return ZQERR_INTERNAL_ERROR;
  return 0;
}

}  // namespace

// Returns 0 to go on. Without a start time there is nothing to measure against, so the run goes
// on; a negative answer from timelapsed is an interrupt, a positive one the time limit.
int iis_time_check(ZQmodel *model, IISWork *w) {
  const lt_time *start = iis_start_time(model, w);
  if (!start) return 0;
  int t = timelapsed(model, *start, kLocIisIus, 1, -1.0);
  if (t < 0) return ZQERR_USER_INTERRUPT;
  if (t > 0) return ZQERR_TIME_LIMIT;
  return 0;
}

// The order matters: copies first, then changes to the model, then the first sub-solve that the
// basis and priorities are taken after. Any failure returns at once with the model partly changed;
// iis_frame_exit tests data_saved and augmented, so it undoes just the steps that were completed.
int iis_frame_setup(ZQmodel *model, IISWork *w) {
  if (int rc = iis_com_alloc_vec(w)) return rc;
  if (int rc = save_data(model, w)) return rc;
  binaries_to_integers(model, w);
  int basis_code = 0;
  if (int rc = iis_com_set_uinfo(model, w, &basis_code)) return rc;
  // Must come before the first sub-solve, which books its own iterations through iis_solve_model.
  if (w->elastic_run || !w->use_efilter) add_last_solve(model);
  if (int rc = iis_com_set_solver(model, w)) return rc;
  iis_com_set_augmod(model, w);
  // Read after the elastic columns are in, because the banner prints these sizes next to the
  // original ones.
  if (int rc = read_aug_sizes(model, w)) return rc;
  iis_com_prn_banner(model, w);
  iis_com_logger(w, 3, "\nReoptimizing augmented model...\n");
  if (int rc = iis_com_set_augbas(model, basis_code, w)) return rc;
  int verdict = kUndecided;
  if (int rc = iis_solve_model(model, w, &verdict)) return rc;
  if (verdict == kUndecided) {
    // Nothing can be isolated when the augmented model cannot be decided.
    iis_com_logger(w, 1, "\nAugmented model could not be decided (status = %d.) ", w->last_status);
    return ZQERR_NUMERIC_INSTABILITY;
  }
  if (verdict == kFeasible) {
    iis_com_logger(w, 1, "\nAugmented model is not infeasible (status = %d.) ", w->last_status);
    return ZQERR_NUMERIC_INSTABILITY;
  }
  if (w->is_lp) {
    if (int rc = ZQgetBasis(model, w->col_basis.data(), w->row_basis.data())) return rc;
    // Under this norm the entries behind the first ncols are set to -1 instead of keeping the
    // solver's value, so col_basis must have room for ncols + nelastic entries.
    if (w->norm == kNormOneBnd)
      for (int k = 0; k < w->nelastic; ++k) w->col_basis[w->ncols + k] = -1;
  }
  iis_com_set_rpri(model, w);
  iis_com_set_cpri(model, w);
  return 0;
}

// Puts back bounds and costs of the first n columns, then removes the added rows and columns, then
// restores the types and the start point.
void iis_frame_exit(ZQmodel *model, IISWork *w) {
  const int n = w->ncols, m = w->nrows, ne = w->nelastic;
  if (w->data_saved) {
    ZQmodifyObjConstant(model, w->objconst0);
    if (model->sol) {
      model->sol->sim_iter += model->sol->run_sim_iter;
      model->sol->bar_iter += model->sol->run_bar_iter;
      model->sol->run_sim_iter = model->sol->run_bar_iter = 0;
    }
    if (n > 0) {
      ZQmodifyLowerBounds(model, n, w->col_list.data(), w->lower0.data());
      ZQmodifyUpperBounds(model, n, w->col_list.data(), w->upper0.data());
      ZQmodifyObjective(model, n, w->col_list.data(), w->cost0.data());
    }
  }
  if (w->augmented) {
    // The elastic columns lie behind the originals, and kNormInfObj has one more. With n = 4 and
    // ne = 3 under that norm, ncolumns is 4 and columns 4 to 7 are deleted.
    const int ncolumns = ne + (w->norm == kNormInfObj ? 1 : 0);
    std::vector<int> cols(ncolumns);
    for (int k = 0; k < ncolumns; ++k) cols[k] = n + k;
    // Rows from m on were added for this norm. With m = 5 and ncons = 8, rows 5, 6 and 7 go.
    if (w->norm == kNormInfObj && model->ncons > m) {
      std::vector<int> rows(model->ncons - m);
      for (int k = 0; k < static_cast<int>(rows.size()); ++k) rows[k] = m + k;
      ZQdeleteConstraints(model, static_cast<int>(rows.size()), rows.data());
    }
    if (ncolumns > 0) ZQdeleteVariables(model, ncolumns, cols.data());
    // Cleared so that a second call does not delete columns again.
    w->augmented = false;
  }
  if (w->data_saved) {
    if (m > 0) ZQmodifyConstraintType(model, m, w->row_list.data(), w->row_type0.data());
    if (n > 0 && model->vartype)
      ZQmodifyVariableType(model, n, w->col_list.data(), w->col_type0.data());
  }
  for (int k = 0; k < model->nsets; ++k) ZQsetSETSStatei(model, k, 1);
  // Runs after the deletions, when the model again has the ncols columns that start0 was copied
  // for.
  if (w->data_saved) iis_restore_start(model, w);
  // The record must not keep a pointer to w after the run; fn_call_back returns quietly once it
  // finds null here.
  if (model->iisinfo && model->iisinfo->work == w) model->iisinfo->work = nullptr;
}
