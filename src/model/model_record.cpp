// The model record: creation, defaults, clearing, deletion, the environment's
// model list and the copying of parameter records between models.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "stoch/ga/ga.h"
#include "env/env.h"
#include "io/file_error.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/results.h"
#include "model/reform_lists.h"
#include "stoch/spdata.h"
#include "model/model.h"
#include "model/name_index.h"
#include "model/side_records.h"
#include "global/qp/qp.h"
#include "simplex/cost_log_memo.h"

namespace {

// Creates, clears, deletes and copies the settings of model records. ZQcreateModel allocates a
// record, links it into the environment's list, attaches private parameter copies and counters,
// and enters its address in a process-wide live set. ZQdeleteModel goes back the same way: live
// set, list, contents, record. ZQclearModel frees parameters along with data, so
// model_restore_records must run before further use, while model_reset_data drops the problem but
// keeps the parameter records. The copy functions work through descriptor items, which point at
// the storage of the model they are bound to.
void free_ptr(void *p) { std::free(p); }

// Every live model of the process. A handle that was deleted already is
// recognised here before anything reads through it.
struct model_ptr_hash {
  // Hashes the address alone, so a handle whose record is already freed can still be looked up.
  size_t operator()(const ZQmodel *m) const { return std::hash<const void *>()(m); }
};
std::mutex g_live_mutex;
std::unordered_set<const ZQmodel *, model_ptr_hash> &live_models() {
  // The set is allocated once and not destroyed, so it is still there for models deleted while the
  // program exits.
  static auto *set = new std::unordered_set<const ZQmodel *, model_ptr_hash>();
  return *set;
}
// False means out of memory. Inserting an address that is already present changes nothing and
// still returns true.
bool live_insert(const ZQmodel *m) {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  try {
    live_models().insert(m);
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}
bool live_erase(const ZQmodel *m) {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  // Test and removal happen under one lock, so of two threads deleting the same handle only one
  // gets true.
  return live_models().erase(m) > 0;
}

// Takes the pointer by reference and nulls it, which makes a second release of the same field
// harmless. It suits memory from malloc or calloc only, since no destructor runs.
template <typename T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

// One live parameter field onto another of the same width (4 int, 8 double,
// any other width byte by byte).
void copy_field(void *to, const void *from, int width) {
  if (width == 8)
    std::memcpy(to, from, 8);
  else if (width == 4)
    std::memcpy(to, from, 4);
  else
    std::memcpy(to, from, static_cast<size_t>(width));
}

// Allocate the model's private parameter records and its descriptor list,
// bound to this model's storage. 0, or 2001 / the item-copy error.
int attach_parameter_copies(ZQmodel *model) {
  ZQenv *env = model->env;
  EnvParamSet src = env_param_set(env);
  EnvParamSet dst{};
  int rc = env_param_set_copy(&src, &dst);
  if (rc) return rc;
  // The records are hung on the model at once, so if a later step fails, ZQclearModel finds and
  // frees them.
  model->SolverPam_ = dst.solver;
  model->SplexPam_ = dst.splex;
  model->BandBPam_ = dst.bandb;
  model->NLPPam_ = dst.nlp;
  model->GOPPam_ = dst.gop;
  model->IISPam_ = dst.iis;
  model->SPPam_ = dst.sp;
  if (dst.common) free_ptr(dst.common);  // a model reads CommonPam through env

  PamItem *items = nullptr;
  rc = gss_copy_items(env->AllPamItems, &items);
  if (rc) return rc;
  model->AllPamItems = items;
  if (items) items[0].xxx_pos = ENV_PARCLASS_MODEL;
  model->nAllPamItems = gss_count_items(items);
  // The set is built only now because it collects the record pointers stored above; built earlier,
  // it would bind the items to null records.
  EnvParamSet set = model_param_set(model);
  // These are the six parameters kept on the model itself. Passing their addresses lets the items
  // refer to the fields directly.
  EnvModelParamFields mf{&model->objsense,         &model->obj_print_mul,
                         &model->sol_report_style, &model->instruct_load_type,
                         &model->string_lenlmt,    &model->use_namedata};
  if (items) env_bind_model_items(items, model->nAllPamItems, &set, &mf);
  return 0;
}

// Creates only what is missing, so it can be called again on a model that has some of the parts.
// After a failure the parts already made stay on the model for ZQclearModel to free.
int attach_counter_records(ZQmodel *model) {
  if (!model->stats) {
    model->stats = static_cast<ZQstats *>(std::calloc(1, sizeof(ZQstats)));
    if (!model->stats) return ZQERR_OUT_OF_MEMORY;
  }
  if (!model->iter_counters) {
    model->iter_counters = static_cast<double *>(std::calloc(MODEL_ITER_COUNTERS, sizeof(double)));
    if (!model->iter_counters) return ZQERR_OUT_OF_MEMORY;
  }
  if (!model->mip) {
    // This state is a C++ object made with new, so it is freed with delete and not with release.
    model->mip = new (std::nothrow) mip_model_state();
    if (!model->mip) return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

void free_parameter_copies(ZQmodel *model) {
  release(model->GOPPam_);
  release(model->SolverPam_);
  release(model->SplexPam_);
  release(model->NLPPam_);
  release(model->IISPam_);
  release(model->SPPam_);
  // The items hold pointers into the parameter records, so list and records are dropped together.
  gss_free_items(&model->AllPamItems);
  model->nAllPamItems = 0;
  release(model->var_priority);
  release(model->iis_row_priority);
  release(model->iis_col_priority);
  release(model->BandBPam_);
}

// Unlink the model's node from its environment's list; true when found.
bool unlink_from_env(ZQmodel *model) {
  ZQenv *env = model->env;
  if (!env) return false;
  // The lock covers search and unlinking, since other threads may be adding or removing models of
  // the same environment.
  env_lock(env);
  ZQenvModelNode *prev = nullptr;
  ZQenvModelNode *node = env->modelList;
  while (node && node->model != model) {
    prev = node;
    node = node->next;
  }
  if (node) {
    // Without a predecessor the node is the head of the list, and the list pointer itself has to
    // move.
    if (prev)
      prev->next = node->next;
    else
      env->modelList = node->next;
  }
  env_unlock(env);
  if (!node) return false;
  // Once unlinked, the node can no longer be reached through the list, so it is freed outside the
  // lock.
  free_ptr(node);
  return true;
}

void free_set_data(ZQmodel *m) {
  release(m->set_type);
  release(m->set_card);
  release(m->set_beg);
  release(m->set_col);
  release(m->set_cnt);
  release(m->set_dropped);
  release(m->set_state);
  // The counts go to zero with the arrays, so that loops over sets do not run into null pointers.
  m->nsets = m->nsets_alloc = m->nset_nnz = m->nset_nnz_alloc = 0;
  // No open set is written as -1, as in the defaults, because 0 would be a possible index.
  m->open_set = -1;
}

void free_cone_data(ZQmodel *m) {
  release(m->cone_type);
  release(m->cone_alpha);
  release(m->cone_beg);
  release(m->cone_col);
  release(m->cone_cnt);
  release(m->cone_of_col);
  m->ncones = m->ncone_nnz = m->ncone_nnz_alloc = 0;
}

void free_posd_alldiff_ind(ZQmodel *m) {
  // Each block owns its var array, which has to go before the array of blocks that holds the
  // pointer. The test on posd_blocks covers a count without an array.
  for (int k = 0; k < m->nPOSD && m->posd_blocks; ++k) free_ptr(m->posd_blocks[k].var);
  release(m->posd_blocks);
  m->nPOSD = 0;
  for (int k = 0; k < m->nalldiff && m->alldiff_data; ++k) free_ptr(m->alldiff_data[k].cols);
  release(m->alldiff_data);
  m->nalldiff = 0;
  release(m->ind_row);
  release(m->ind_col);
  release(m->ind_val);
  release(m->ind_added_rows);
  release(m->ind_rhs);
  release(m->ind_type);
  release(m->ind_coef);
  m->nind = m->nind_added = m->ind_applied = 0;
  side_free_persp(m);
  qp_state_free(m);
  side_free_blt(m);
  side_free_tlt(m);
}

void free_nlp_structure(ZQmodel *m) {
  release(m->nlp_obj_col);
  release(m->nlp_obj_mark);
  release(m->nlp_beg);
  release(m->nlp_len);
  release(m->nlp_pos);
  release(m->nlp_rowcnt);
  release(m->nlp_var_list);
  m->nlp_var_list_len = 0;
  m->nnlp_nnz = m->nnlp_nnz_alloc = m->nnlp_obj_nnz = 0;
}

void free_semicont(ZQmodel *m) {
  release(m->sc_col);
  release(m->sc_pos);
  release(m->sc_lb);
  release(m->sc_ub);
  m->nsc = m->nsc_alloc = 0;
}

}  // namespace

// Gathers pointers, not copies, so writes through the set change the model's records. The common
// record belongs to the environment and is shared by its models. A set taken before the records
// are replaced or freed must not be used afterwards.
EnvParamSet model_param_set(const ZQmodel *model) {
  EnvParamSet s{};
  s.solver = model->SolverPam_;
  s.splex = model->SplexPam_;
  s.bandb = model->BandBPam_;
  s.nlp = model->NLPPam_;
  s.gop = model->GOPPam_;
  s.iis = model->IISPam_;
  s.common = model->env ? model->env->commonPam : nullptr;
  s.sp = model->SPPam_;
  return s;
}

void ZQinitializeModel(ZQmodel *model) {
  ZQenv *env = model->env;
  // Wipes the record without freeing anything, so it is meant for a record that owns no memory
  // yet. The environment pointer is saved around it.
  std::memset(static_cast<void *>(model), 0, sizeof(ZQmodel));
  model->env = env;
  model->status = ZQ_STATUS_UNLOADED;
  model->objsense = ZQ_MIN;
  model->string_lenlmt = 20;
  model->use_namedata = 1;
  model->obj_print_mul = 1.0;
  model->open_set = -1;
  model->model_type_override = -1;
  model->inst_min_coef = 1e30;
  model->inst_max_coef = 0.0;
  model->inst_min_coef_col = model->inst_min_coef_row = -2;
  model->inst_max_coef_col = model->inst_max_coef_row = -2;
  model->instr_work_idx = -1;
  model->err_optim = 0;
  model->create_time = lt_get_cputime();
  model->cb_last_time = lt_get_cputime2();
}

// Frees what the model owns and leaves an empty, unloaded record that keeps nothing but its
// environment. The record itself and its list node stay, so a cleared model is still a live one.
int ZQclearModel(ZQmodel *model) {
  if (!model) return 0;
  model->cb_progress = nullptr;
  model->cb_progress_data = nullptr;
  std::free(model->cc_slots);
  model->cc_slots = nullptr;
  model->cc_nslots = 0;

  ZQIprofDispose(model);

  // A genetic-search instance left on the model goes with it.
  XSPGA_Free(&model->ga_instance);
  // The model owns its solution pools.
  KKT_delete(model->kkt_multistart, -1);
  KKT_delete(model->kkt_objpool_lp, -1);
  KKT_delete(model->kkt_objpool_mip, -1);
  model->kkt_multistart = model->kkt_objpool_lp = model->kkt_objpool_mip = nullptr;
  // And its MIP state: the cut pool (cut rows still appended go with the
  // model's data) and the saved start of a set rewrite.
  if (model->mip) {
    cp_destroy(&model->mip->cutpool);
    release(model->mip->saved_part_start_cols);
    release(model->mip->saved_part_start_vals);
  }
  ZQfreeStocMemory(model);
  sp_free_stage_names(model);
  model->nstages = 0;
  reform_lists_free(&model->reform);

  ZQdeleteSolution(&model->sol);
  ZQmipdeleteSolution(&model->mipsol);
  ZQgopdeleteSolution(&model->gopsol);
  ZQdeleteBlockInfo(&model->blockinfo);
  ZQdeleteIISInfo(&model->iisinfo);
  ZQdeleteIUSInfo(&model->iusinfo);
  ZQdeleteJavaHandle(&model->java_handle);
  free_posd_alldiff_ind(model);

  free_parameter_copies(model);

  ZQfreeSolverMemory(model);
  spx_cost_memo_free(model);  // kept across work records, so not with the solver memory
  ZQfreeHashMemory(model);

  model_free_names(model);
  release(model->acol_beg);
  release(model->acol_len);
  release(model->arow);
  release(model->acoef);
  model->nnz = 0;
  model->nnz_used = 0;
  release(model->rowmat_beg);
  release(model->rowmat_col);
  release(model->rowmat_val);
  release(model->acol_pos);
  release(model->rhs);
  release(model->rng_val);
  release(model->cost);
  model->objconst = 0;
  release(model->lb);
  release(model->ub);
  release(model->contype);
  release(model->vartype);
  freeQCmem(model);

  free_cone_data(model);
  free_set_data(model);
  free_semicont(model);
  ZQdeleteJacobian(model);

  free_nlp_structure(model);
  model_free_instruct(model);
  release(model->grad_avail);
  release(model->var_start);
  release(model->mip_var_start);
  release(model->var_start_part_idx);
  release(model->var_start_part_val);
  release(model->mip_var_start_part_idx);
  release(model->mip_var_start_part_val);
  release(model->iter_counters);
  if (model->stats) {
    // The two rank arrays hang on the statistics record and would be lost if that were freed
    // first.
    free_ptr(model->stats->row_rank);
    free_ptr(model->stats->col_rank);
    release(model->stats);
  }
  release(model->mark_work);
  release(model->pivact_a);
  release(model->pivact_b);
  release(model->work_dbl);
  release(model->task_file);
  release(model->workers);
  if (model->host_handles) release(model->host_handles);
  delete model->mip;  // the MIP state last: the solver memory above reads it

  // The environment pointer must survive the wipe: unlinking and model_restore_records both need
  // it.
  ZQenv *env = model->env;
  // Zeroing turns the remaining pointers null, so a second clear finds nothing to free. It also
  // leaves string_lenlmt at 0, which model_restore_records changes back to 20.
  std::memset(static_cast<void *>(model), 0, sizeof(ZQmodel));
  model->env = env;
  model->status = ZQ_STATUS_UNLOADED;
  model->objsense = ZQ_MIN;
  model->obj_print_mul = 1.0;
  model->model_type_override = -1;
  model->open_set = -1;
  model->instr_work_idx = -1;
  model->inst_min_coef = 1e30;
  model->inst_max_coef = -1e30;
  model->inst_min_coef_col = model->inst_min_coef_row = -1;
  model->inst_max_coef_col = model->inst_max_coef_row = -1;
  return 0;
}

// Removes the loaded problem and its results so that another can be loaded, but leaves parameter
// records, descriptor items, counters and callbacks in place.
void model_reset_data(ZQmodel *model) {
  if (!model) return;
  ZQdeleteSolution(&model->sol);
  ZQmipdeleteSolution(&model->mipsol);
  ZQgopdeleteSolution(&model->gopsol);
  ZQdeleteBlockInfo(&model->blockinfo);
  ZQdeleteIISInfo(&model->iisinfo);
  ZQdeleteIUSInfo(&model->iusinfo);
  ZQdeleteJavaHandle(&model->java_handle);
  ZQfreeSolverMemory(model);
  ZQfreeNLPSolverMemory(model);
  ZQfreeHashMemory(model);
  // The MIP state is read without a test, so it must be attached; after ZQclearModel that takes a
  // call of model_restore_records first.
  cp_destroy(&model->mip->cutpool);
  model_free_names(model);
  // The loop runs over addresses of the model's fields, so release nulls the fields themselves and
  // not local copies.
  for (int **p : {&model->acol_beg, &model->acol_len, &model->arow, &model->rowmat_beg,
                  &model->rowmat_col, &model->acol_pos, &model->var_priority})
    release(*p);
  for (double **p : {&model->acoef, &model->rowmat_val, &model->rhs, &model->rng_val,
                     &model->cost, &model->lb, &model->ub, &model->var_start,
                     &model->mip_var_start})
    release(*p);
  release(model->contype);
  release(model->vartype);
  freeQCmem(model);
  free_cone_data(model);
  free_set_data(model);
  free_semicont(model);
  ZQdeleteJacobian(model);
  free_posd_alldiff_ind(model);
  free_nlp_structure(model);
  model->nnz = model->nnz_used = 0;
  model->objconst = 0;
  model->ncons = model->nvars = 0;
  // The allocated sizes must fall with the arrays, or later code could take the old capacity as
  // still available.
  model->ncons_alloc = model->nvars_alloc = model->nnz_alloc = 0;
  model->nnonlin_vars = model->nnonlin_rows = 0;
  model->acol_sorted = 0;
  model->objsense = ZQ_MIN;
  model->obj_print_mul = 1.0;
  model->use_namedata = 1;
  model->status = ZQ_STATUS_UNLOADED;
}

int model_restore_records(ZQmodel *model) {
  if (!model || !model->env) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  // SplexPam_ stands for the whole group, because the parameter copies are attached together and
  // freed together.
  if (!model->SplexPam_) rc = attach_parameter_copies(model);
  if (!rc) rc = attach_counter_records(model);
  // A limit of 0 is what ZQclearModel leaves behind, and the parameter setter accepts 1 to 256, so
  // 0 is taken as not set.
  if (model->string_lenlmt == 0) model->string_lenlmt = 20;
  return rc;
}

extern "C" ZQ_API ZQmodel *ZQcreateModel(ZQenv *env, int *error) {
  if (!env || !error) {
    if (error) *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  *error = 0;
  ZQmodel *model = static_cast<ZQmodel *>(std::calloc(1, sizeof(ZQmodel)));
  if (!model) {
    *error = ZQERR_OUT_OF_MEMORY;
    env_log_error(env, *error);
    return nullptr;
  }
  ZQinitializeModel(model);

  auto *node = static_cast<ZQenvModelNode *>(std::calloc(1, sizeof(ZQenvModelNode)));
  // At this point the model owns nothing and is in no list, so freeing the bare record is enough.
  if (!node) {
    free_ptr(model);
    *error = ZQERR_OUT_OF_MEMORY;
    env_log_error(env, *error);
    return nullptr;
  }
  node->model = model;
  env_lock(env);
  if (!env->modelList) {
    env->modelList = node;
  } else {
    // New models go to the end, which keeps the list in order of creation.
    ZQenvModelNode *last = env->modelList;
    while (last->next) last = last->next;
    last->next = node;
  }
  env_unlock(env);
  // ZQinitializeModel kept the environment pointer it found, which was null from calloc, so it is
  // set here. The attach functions and the unlinking on failure depend on it.
  model->env = env;

  int rc = 0;
  try {
    rc = attach_parameter_copies(model);
    if (!rc) rc = attach_counter_records(model);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Entering the live set comes last, so the failure path below has no entry to take back.
  if (!rc && !live_insert(model)) rc = ZQERR_OUT_OF_MEMORY;
  if (rc) {
    // The node must leave the list before the record is freed, or the environment would keep a
    // dangling pointer. ZQclearModel copes with the partly attached parts.
    unlink_from_env(model);
    ZQclearModel(model);
    free_ptr(model);
    *error = rc;
    env_log_error(env, rc);
    return nullptr;
  }
  return model;
}

extern "C" ZQ_API int ZQdeleteModel(ZQmodel **pmodel) {
  if (!pmodel || !*pmodel) return 0;
  ZQmodel *model = *pmodel;
  // A stale handle (a second delete through a copy) is answered without
  // reading the freed record.
  if (!live_erase(model)) return ZQERR_INTERNAL_ERROR;
  // A live model that its environment does not list is not freed. Its address goes back into the
  // live set, so the state is as before the call.
  if (!unlink_from_env(model)) {
    live_insert(model);
    return ZQERR_INTERNAL_ERROR;
  }
  ZQclearModel(model);
  // A later model at the same address must not see this one's file error.
  io_clear_file_error(model);
  free_ptr(model);
  *pmodel = nullptr;
  return 0;
}

// The model's own master comes first, then that of its parent, one level up. A model with neither
// gives null.
extern "C" ZQ_API ZQmodel *ZQgetMasterModel(ZQmodel *model) {
  if (!model) return nullptr;
  if (model->master_model) return model->master_model;
  if (model->parent) return model->parent->master_model;
  return nullptr;
}

extern "C" ZQ_API int ZQcopyAllPam(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *items = nullptr;
  if (target->AllPamItems && source->AllPamItems &&
      gss_count_items(target->AllPamItems) == gss_count_items(source->AllPamItems)) {
    // A list of the same length (a model just created from the same
    // catalogue) is overwritten where it is: a fresh copy would touch as
    // much new memory again. Every row is left unbound, as a fresh copy's
    // rows are; the binding below ties them to the target's storage.
    items = target->AllPamItems;
    // The list ends at the row with a null xxx_szid. That row is not copied, but since both lists
    // have the same length the target already ends in the same place.
    for (int i = 0; source->AllPamItems[i].xxx_szid; ++i) {
      items[i] = source->AllPamItems[i];
      items[i].xxx_local = nullptr;
      items[i].xxx_width = 0;
    }
  } else {
    int rc = gss_copy_items(source->AllPamItems, &items);
    if (rc) return model_fail(target, rc);
    // The old list is freed only after the copy succeeded, so a failure leaves the target's items
    // as they were.
    gss_free_items(&target->AllPamItems);
  }
  target->AllPamItems = items;
  target->nAllPamItems = source->nAllPamItems;
  if (items) {
    items[0].xxx_pos = ENV_PARCLASS_MODEL;
    // Rebind every copied item (unbound by the copy) to the target's own
    // storage, so that a set on the target never reaches the source's records.
    EnvParamSet set = model_param_set(target);
    EnvModelParamFields mf{&target->objsense,         &target->obj_print_mul,
                           &target->sol_report_style, &target->instruct_load_type,
                           &target->string_lenlmt,    &target->use_namedata};
    env_bind_model_items(items, target->nAllPamItems, &set, &mf);
    // The items carry the source's current values: a copy that only rebound
    // them would leave the target's records at the values it was created
    // with, so a presolved child would run with other tolerances, limits and
    // method settings than its parent.
    const PamItem *from = source->AllPamItems;
    // Values move only between items bound on both sides with equal width. Items that share one
    // address, as can happen with the environment's common record, are skipped because there is
    // nothing to move.
    for (int i = 0; from && i < target->nAllPamItems; ++i)
      if (from[i].xxx_local && items[i].xxx_local && from[i].xxx_width == items[i].xxx_width &&
          from[i].xxx_local != items[i].xxx_local)
        copy_field(items[i].xxx_local, from[i].xxx_local, items[i].xxx_width);
  }
  run_settings_copy_into(source, target, false);
  return 0;
}

extern "C" ZQ_API int ZQcopyStocParam(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  // The record is copied whole, and only when both models have one; a missing record is not an
  // error.
  if (source->SPPam_ && target->SPPam_) std::memcpy(target->SPPam_, source->SPPam_, sizeof(SPPam));
  return 0;
}

extern "C" ZQ_API int ZQcopyParam(ZQmodel *source, ZQmodel *target, int mode) {
  if (!source || !target || !source->env || !target->env) return ZQERR_ILLEGAL_NULL_POINTER;
  // A positive mode copies nothing and still reports success.
  if (mode > 0) return 0;
  // Whole records are assigned, so fields without a descriptor item are carried over too. The
  // pointers stay put, and the target's items remain bound to its own storage.
  if (source->SplexPam_ && target->SplexPam_) *target->SplexPam_ = *source->SplexPam_;
  if (source->NLPPam_ && target->NLPPam_) *target->NLPPam_ = *source->NLPPam_;
  if (source->IISPam_ && target->IISPam_) *target->IISPam_ = *source->IISPam_;
  if (source->GOPPam_ && target->GOPPam_) *target->GOPPam_ = *source->GOPPam_;
  if (source->BandBPam_ && target->BandBPam_) *target->BandBPam_ = *source->BandBPam_;
  ZQcopyStocParam(source, target);
  run_settings_copy_into(source, target, true);

  ZQsetModelLogfunc(target, source->cb_log, source->cb_log_data);
  // The setter above installs internal_LOG for a non-null function, so the source's own dispatch
  // pointer has to be written after it.
  target->cb_log_dispatch = source->cb_log_dispatch;
  target->cb_progress = source->cb_progress;
  target->cb_progress_data = source->cb_progress_data;
  target->cb_userinstruct = source->cb_userinstruct;
  target->cb_userinstruct_data = source->cb_userinstruct_data;
  // The returned code is that of the item copy alone; if it fails, the records and callbacks
  // copied before it stay in the target.
  return ZQcopyAllPam(source, target);
}
