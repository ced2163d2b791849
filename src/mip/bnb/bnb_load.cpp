// Loading and unloading the search record. bnb_load clears the record, copies
// the search parameters, builds the working data (dimensions, sense, the
// integer data with rounded integer bounds, the bounds block of column bounds
// and row data), sizes the work arrays once from the dimensions with room for
// the cut rows, and raises the model's feasibility tolerance to the
// integrality tolerance when that is larger. bnb_unload frees everything the
// record owns and puts back into the model what the load changed: the column
// bounds as they were before the load, the feasibility tolerance and the
// model's in-MIP mark.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "env/param_records.h"
#include "mip/sym/sym_bnb.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "model/model_lmat.h"
#include "mip/cuts/cut_switch_links.h"
#include "mip/cuts/cuts.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "mip/submip/submip.h"
#include "tarvo.h"

namespace {

template <class T>
bool calloc_n(T *&p, long n) {
  p = static_cast<T *>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
  return p != nullptr;
}

void copy_params_a(bnbdata *b, const BandBPam *p) {
  b->inttol = p->mip_inttol;
  b->relinttol = p->mip_relinttol;
  b->relopttol = p->mip_relopttol;
  b->absopttol = p->mip_absopttol;
  b->abscuttol = p->mip_abscuttol;
  b->obj_threshold = p->mip_obj_threshold;
  b->minabsobjstep = p->mip_minabsobjstep;
  b->peropttol = p->mip_peropttol;
  b->zero_tol = 1e-10;
  b->feas_tol = 1e-7;
  b->cut_tol = 1e-6;
  b->aopttimlim = p->mip_aopttimlim;
  b->maxcutpass_top = p->mip_maxcutpass_top;
  b->maxcutpass_tree = p->mip_maxcutpass_tree;
  b->maxnonimp_cutpass = p->mip_maxnonimp_cutpass;
  b->makecut_inactive_count = p->mip_makecut_inactive_count;
  b->topopt = p->mip_topopt;
  b->topopt_mode = 2;
  b->concurrent_topoptmode = p->mip_concurrent_topoptmode;
  b->reopt = p->mip_reopt;
  b->reopt_mode = 2;
  b->concurrent_reoptmode = p->mip_concurrent_reoptmode;
  b->cutlevel_top = p->mip_cutlevel_top;
  b->cutlevel_tree = p->mip_cutlevel_tree;
  b->cutdepth = p->mip_cutdepth;
  b->cutfreq = p->mip_cutfreq;
  b->aggcutlim_top = p->mip_aggcutlim_top;
  b->aggcutlim_tree = p->mip_aggcutlim_tree;
  b->agg_effort = 100;
  b->bascuts_donum = p->mip_bascuts_donum;
  b->branchdir = p->mip_branchdir;
  b->bigm_for_inttol = p->mip_bigm_for_inttol;
  b->addcutper_tree = p->mip_addcutper_tree;
  b->addcutper = p->mip_addcutper;
  b->pcost_factor = 0.5;
  b->redcostfix_cutoff = p->mip_redcostfix_cutoff;
  b->redcostfix_cutoff_tree = p->mip_redcostfix_cutoff_tree;
  b->addcutobjtol = p->mip_addcutobjtol;
  b->cutoffobj = p->mip_cutoffobj;
  b->usecutoffobj = p->mip_usecutoffobj;
}

void copy_params_b(bnbdata *b, const BandBPam *p) {
  b->general_mode = p->mip_general_mode;
  b->heulevel = p->mip_heulevel;
  b->nest_depth_max = 2 * b->heulevel;  // a nested load takes its caller's instead
  b->heu_mode = (b->general_mode & 0x2) ? 2 : p->mip_heu_mode;
  b->enum_heumode = p->mip_enum_heumode;
  b->fp_mode = p->mip_fp_mode;
  b->fp_heu_mode = p->mip_fp_heu_mode;
  b->fp_weight = p->mip_fp_weight;
  b->fp_opt_method = p->mip_fp_opt_method;
  b->fp_projection = p->mip_fp_projection;
  b->fp_timlim = p->mip_fp_timlim;
  b->fp_itrlim = p->mip_fp_itrlim;
  b->maxnum_mip_sol_storage = p->mip_maxnum_mip_sol_storage;
  b->polish_num_branch_next = p->mip_polish_num_branch_next;
  b->polish_max_branch_count = p->mip_polish_max_branch_count;
  b->polish_alpha_target = p->mip_polish_alpha_target;
  b->strongbranchlevel = p->mip_strongbranchlevel;
  b->strongbranchdonum = p->mip_strongbranchdonum;
  b->treereorderlevel = p->mip_treereorderlevel;
  b->treereordermode = p->mip_treereordermode;
  b->branchrule = p->mip_branchrule;
  b->branch_top_val_diff_weight = p->mip_branch_top_val_diff_weight;
  b->localbranchnum = p->mip_localbranchnum;
  b->solvertype = p->mip_solvertype;
  b->keepinmem = p->mip_keepinmem;
  b->nodepool_init = 32000;
  b->lastsol_timlim = p->mip_lsoltimlim;
  b->branch_prio = p->mip_branch_prio;
  b->branch_limit = p->mip_branch_limit;
  b->itrlim = p->mip_itrlim;
  b->itrlim_nlp = p->mip_itrlim_nlp;
  b->itrlim_sim = p->mip_itrlim_sim;
  b->itrlim_ipm = p->mip_itrlim_ipm;
  b->cuttimlim = p->mip_cuttimlim;
  b->switchfac_sim_ipm_iter = p->mip_switchfac_sim_ipm_iter;
  b->switchfac_sim_ipm_time = p->mip_switchfac_sim_ipm_time;
  b->anodes_switch_df = p->mip_anodes_switch_df;
  b->prelevel_tree = p->mip_prelevel_tree;
  b->pseudocost_rule = p->mip_pseudocost_rule;
  b->use_int_zero_tol = p->mip_use_int_zero_tol;
  b->use_partialsol_level = p->mip_use_partialsol_level;
}

// Steps 5 and 6 of the load: general_mode adjustments and pseudo-cost weights.
void adjust_modes(bnbdata *b, const BandBPam *p) {
  if (b->sub_level == 0) {
    if (b->general_mode & 0x4) {
      if (b->fp_mode == -1) b->fp_mode = 2;
      if (b->general_mode & 0x8) {
        b->maxnum_mip_sol_storage = std::max(b->maxnum_mip_sol_storage, 10);
        b->polish_num_branch_next = std::clamp(b->polish_num_branch_next, 500, 1000);
        b->polish_max_branch_count = std::clamp(b->polish_max_branch_count, 200, 2000);
        b->polish_alpha_target = std::clamp(b->polish_alpha_target, 0.5, 0.6);
      }
    } else if ((b->general_mode & 0x8) && b->fp_mode != 0) {
      b->fp_mode = -1;
    }
  }
  b->cut_mode = 0;
  const double w = p->mip_pseudocost_weigt;
  if (b->pseudocost_rule == 1)
    b->pcost_w_lo = 0, b->pcost_w_hi = 6.25;
  else if (b->pseudocost_rule == 2)
    b->pcost_w_lo = 6.25, b->pcost_w_hi = 0;
  else
    b->pcost_w_lo = 6.25 / std::fmax(w, 1), b->pcost_w_hi = w * 6.25 / std::fmax(w, 1);
}

// Cut room of step 11: the general room, widened by the structural-cut
// estimate when that is large enough to matter (held back for the
// plant-location, implied-bound and FS families by the cut rounds).
void size_cut_room(bnbdata *b, int n, int m, int nnz) {
  int c = static_cast<int>(2.0 * m * b->addcutper) + 5;
  if (c < 10) c = 10;
  if (m < 200)
    c = 2 * c;
  else if (n > 50 * m)
    c = 3 * c / 2;
  b->max_cuts = c;
  b->nscuts = 0;
  const int s = b->structural_cut_reserve && (b->sub_level == 0 || b->sub_kind >= 2)
                    ? bnb_find_nscuts(b, b->model)
                    : 0;
  if (s > c / 10) b->max_cuts = c + s, b->nscuts = s;
  b->max_cut_nz = std::max(1000, n + m + static_cast<int>(nnz * b->addcutper));
}

int alloc_work(bnbdata *b, int n, int m, int nnz) {
  const int nint = b->ip.nint, d = b->ip.nint_dropped;
  b->dwork_len = n + 2 * nint + d + std::max(n, m) + 3 * std::max(n, nnz);
  b->iwork_len = 3 * n + 4 * nnz + std::max(n, nnz) + std::max(m, nint) + 2 * d + 2 * nint + 8;
  if (!calloc_n(b->dwork, b->dwork_len) || !calloc_n(b->iwork, b->iwork_len))
    return ZQERR_OUT_OF_MEMORY;
  const long root_len = 3L * n + (b->lp.is_nonlinear ? 0 : (m + 1) / 2);
  double *root = nullptr;
  if (!calloc_n(root, root_len)) return ZQERR_OUT_OF_MEMORY;
  b->root_down = reinterpret_cast<float *>(root);
  b->root_up = b->root_down + n;
  b->root_dj = root + n;
  b->root_x = root + 2 * n;
  b->root_row_dual = b->lp.is_nonlinear ? nullptr : reinterpret_cast<float *>(root + 3 * n);
  if (!calloc_n(b->iwork2, static_cast<long>(nint) + m + 2L * n)) return ZQERR_OUT_OF_MEMORY;
  b->iwork2_rows = b->iwork2 + n;
  b->iwork2_int = b->iwork2_rows + m;
  b->iwork2_cols = b->iwork2_int + nint;
  int *g = nullptr;
  if (!calloc_n(g, 4L * nint)) return ZQERR_OUT_OF_MEMORY;
  for (int q = 0; q < 4; ++q) b->gub_work[q] = g + q * nint;
  if (b->ip.nbin >= 1) {
    // Per column, then per row, the GUB references of the root set-up.
    if (!calloc_n(b->colrow_work, static_cast<long>(n) + m + 1)) return ZQERR_OUT_OF_MEMORY;
    b->row_work = b->colrow_work + n;
  }
  return 0;
}

// The bounds block: lb, ub, rhs, row_slack_ub, row_amax.
int alloc_bounds(bnbdata *b, const ZQmodel *mod) {
  const int n = mod->nvars, m = mod->ncons;
  if (!calloc_n(b->lb, 2L * n + 3L * m)) return ZQERR_OUT_OF_MEMORY;
  b->ub = b->lb + n;
  b->rhs = b->ub + n;
  b->row_slack_ub = b->rhs + m;
  b->row_amax = b->row_slack_ub + m;
  std::memcpy(b->lb, mod->lb, sizeof(double) * static_cast<size_t>(n));
  std::memcpy(b->ub, mod->ub, sizeof(double) * static_cast<size_t>(n));
  for (int i = 0; i < m; ++i) {
    b->rhs[i] = mod->rhs[i];
    b->row_slack_ub[i] = mod->contype[i] == 'E' ? 0.0 : BNB_INF;
  }
  for (int j = 0; j < n && mod->acol_beg; ++j) {
    const int beg = mod->acol_beg[j],
              len = mod->acol_len ? mod->acol_len[j] : mod->acol_beg[j + 1] - beg;
    for (int k = beg; k < beg + len; ++k)
      b->row_amax[mod->arow[k]] = std::fmax(b->row_amax[mod->arow[k]], std::fabs(mod->acoef[k]));
  }
  return 0;
}

int save_model_bounds(bnbdata *b, const ZQmodel *mod) {
  const int n = mod->nvars;
  if (!calloc_n(b->lb_at_load, 2L * n)) return ZQERR_OUT_OF_MEMORY;
  b->ub_at_load = b->lb_at_load + n;
  std::memcpy(b->lb_at_load, mod->lb, sizeof(double) * static_cast<size_t>(n));
  std::memcpy(b->ub_at_load, mod->ub, sizeof(double) * static_cast<size_t>(n));
  b->bounds_saved = 1;
  return 0;
}

void load_record_head(bnbdata *b, ZQmodel *model, ZQmodel *orig_model, const BandBPam *pam,
                      lt_time start_time, int printlevel, int sub_level, lt_time solve_start,
                      void *cgraph, char *msgbuf) {
  b->hundred = 100;
  b->msgbuf = msgbuf;
  b->cgraph = cgraph;
  b->printlevel = printlevel;
  b->root_node = -1;
  b->bpool.cur_slot = -1;
  b->solve_start = solve_start;
  b->search_id = bnb_new_search_id();
  b->half = 0.5;
  b->branch_ref_factor = 20.0;
  b->approx_time = -1.0;
  b->root_retighten = 1;
  b->sb_top_follow = 1;
  // Off at load: on the miplib3 set both cost more time than they save
  // (the flow cover room moves about a quarter more on the models whose
  // search they change, the extra root cost rows about a third more).
  b->fs_room_moves = 0;
  b->root_rows_costs = 0;
  b->gub_row_scores = 1;
  b->two_cost_lattice = 1;
  b->structural_cut_reserve = 1;
  b->pcost_depth = 7;
  b->one_a = b->one_b = b->one_c = 1;
  b->saved_selrule = -1;
  b->node_lp_method = -1;
  b->has_incumbent = -1;
  b->sub_level = sub_level;
  copy_params_a(b, pam);
  copy_params_b(b, pam);
  b->lp_opttol = model->SplexPam_ ? model->SplexPam_->solver_opttol : 1e-7;
  adjust_modes(b, pam);
  ZQmodel *cbm = orig_model ? orig_model : model;
  b->mip_callback = reinterpret_cast<bnb_mip_callback>(cbm->cb_mip);
  b->mip_callback_data = cbm->cb_mip_data;
  b->model = model;
  b->orig_model = orig_model;
  model->mip->bnb = b;
  b->nodeselrule = pam->mip_nodeselrule == 0 ? 4 : pam->mip_nodeselrule;
  b->timlim = b->timlim2 = pam->mip_timlim;
  b->has_timlim = pam->mip_timlim != -1;
  b->start_time = start_time;
  b->dive[0] = -1;
  b->dive_node = b->last_branch = -1;
  b->cur_node = b->at_node = -1;
  if (b->general_mode & 0x10) b->heu_mode = 2, b->switchfac_sim_ipm_time = 0;
  b->try_bnp = pam->mip_bnb_try_bnp;
  b->symmetry_mode = pam->mip_symmetry_mode;
  b->symmetry_nonz = pam->mip_symmetry_nonz;
  b->alldiff_method = pam->mip_alldiff_method;
  b->sollim = pam->mip_sollim;
}

void set_bounds_and_marks(bnbdata *b) {
  b->best_obj = b->lp.objsign < 0 ? -BNB_INF : BNB_INF;
  b->best_bound = -BNB_INF;
  b->outer_bound = b->node_obj_min = BNB_INF;
  b->cutoff = b->cutoff_at_load = b->best_obj * b->lp.objsign;
  b->cut_round = -1;
}

// Size factors of the work measure: the weights of one simplex, barrier and
// nonlinear iteration (work mode and the nested searches' budgets) and the
// LP factor of the switch-factor caps. They follow the model's shape.
void size_factors(bnbdata *b, int n, int m, int nnz) {
  const int nint = b->ip.nint;
  const double r = m > 0 ? std::fabs(static_cast<double>(n) / m - 1) : 1e30;
  const bool small =
      (r < 0.1 && (n == nint || n > 30 * nint)) || (m < 500 && nnz < 100.0 * m && n > 500);
  const double f = small ? 0.2 : 1.0;
  b->work_factor = f;
  b->work_w_sim = 1.4e-5 * f * std::sqrt(static_cast<double>(m));
  b->work_w_ipm = b->work_w_nlp = std::pow(static_cast<double>(m), 0.162) *
                                  std::pow(static_cast<double>(nnz), 0.15) * 0.019 * f;
  b->lp_factor = m < 100 && n < 1000 ? 0.5 : 2.0 / 3.0;
  b->ref_work = 0;
}

// Nonzeros of the matrix by rows and the rows with fewer than 3 of them.
void row_counts(bnbdata *b, const ZQmodel *model) {
  const int m = model->ncons, n = model->nvars;
  std::vector<int> cnt(static_cast<size_t>(m), 0);
  int total = 0;
  if (model->acol_beg && model->arow)
    for (int j = 0; j < n; ++j) {
      const int beg = model->acol_beg[j];
      const int len = model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - beg;
      for (int k = beg; k < beg + len; ++k)
        if (model->arow[k] >= 0 && model->arow[k] < m) ++cnt[model->arow[k]], ++total;
    }
  b->row_nnz = total;
  b->nshort_rows = 0;
  for (int i = 0; i < m; ++i) b->nshort_rows += cnt[i] < 3;
}

// Raises the model's feasibility tolerance to the integrality tolerance.
void fit_feastol(bnbdata *b) {
  SplexPam *sp = b->model->SplexPam_;
  if (!sp || !(b->inttol > sp->solver_feastol)) return;
  b->feastol_saved = sp->solver_feastol;
  b->feastol_changed = 1;
  sp->solver_feastol = b->inttol >= 1e-4 ? 1e-6 : b->inttol;
}

int finish_load(bnbdata *b, int rc) {
  if (rc)
    ZQlogmod(b->model, b->printlevel & 0x20, "\nError: bnb_load returned err %d...", rc);
  else
    ZQlogmod(b->model, b->printlevel & 0x20, "\nCompleted bnb_load ...");
  return rc;
}

}  // namespace

uint64_t bnb_new_search_id() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

int bnb_load(bnbdata *bnb, ZQmodel *model, ZQmodel *orig_model, BandBPam *model_pam,
             const BandBPam *pam, lt_time start_time, int printlevel, int sub_level,
             lt_time solve_start, void *cgraph, char *msgbuf) {
  (void)model_pam;
  if (!bnb || !model || !pam) return ZQERR_ILLEGAL_NULL_POINTER;
  std::memset(static_cast<void *>(bnb), 0, sizeof(bnbdata));
  if (model->SplexPam_) {
    bnb->inmip_saved = model->SplexPam_->inMIP;
    bnb->inmip_set = 1;
    model->SplexPam_->inMIP = 1;
  }
  load_record_head(bnb, model, orig_model, pam, start_time, printlevel, sub_level, solve_start,
                   cgraph, msgbuf);
  bnb->rg = ZQcreateRG(model->env, -1);
  if (bnb->rg) ZQsetRGSeed(bnb->rg, 10009);
  if (!model->mipsol)
    if (int rc = ZQmipallocateSolution(model)) return finish_load(bnb, rc);
  // Cut counters count the cuts of this search only.
  if (sub_level == 0) std::memset(model->mipsol->cut_counts, 0, sizeof model->mipsol->cut_counts);
  const int n = model->nvars, m = model->ncons, nnz = model->nnz;
  size_cut_room(bnb, n, m, nnz);
  if (int rc = save_model_bounds(bnb, model)) return finish_load(bnb, rc);
  // The working copy keeps the bounds, right-hand sides and row types as
  // loaded in every search, a presolved copy's included: the separators
  // read the loaded right-hand sides (largest row slacks, cover rows), and
  // the copy a nested search loads from its reduced model is searched with
  // the same cut families as any other.
  if (int rc = lpdata_allocate(model, 1, 1, &bnb->lp, 0, 0, 0.0, 0, 0, 1))
    return finish_load(bnb, rc);
  bnb->lp.tol = bnb->zero_tol;
  // A linearised row that is not convex would make the cuts cut off
  // feasible points: such a model is searched without cut rounds.
  if (bnb->lp.is_nonlinear && bnb_has_nonconvex_nl_rows(model))
    bnb->cutlevel_top = bnb->cutlevel_tree = 0;
  if (!orig_model && !bnb->lp.is_nonlinear) {  // the loaded matrix, for the restore at the end
    int dropped = 0;
    bnb->lp.acol0 = lmat_get_acol_model(model, 0, 0, 0, 0, &dropped, 0.0);
  }
  if (int rc = solution_initialize(&bnb->relax, n, m, 0, 0)) return finish_load(bnb, rc);
  if (bnb->lp.is_nonlinear) bnb->relinttol *= 10, bnb->is_nlp = 1;
  int rounded = 0;
  if (int rc = ipdata_allocate(model, &bnb->lp, 1, bnb->max_cuts, 0, &bnb->ip, bnb->zero_tol,
                               bnb->inttol, 0, &rounded))
    return finish_load(bnb, rc);
  if (int rc = tree_state_init(bnb, bnb->ip.nint, n, m)) return finish_load(bnb, rc);
  int rc = 0;
  if (bnb->ip.nint > 0) {
    if (int r = alloc_work(bnb, n, m, nnz)) return r;  // no closing line, as documented
    rc = alloc_bounds(bnb, model);
    if (!rc && rounded) {
      int perr = 0;
      bnb_round_int_bounds(bnb, &perr);
      rc = perr;
    }
  } else if (printlevel > 0 && sub_level == 0 && model->cb_log) {
    bnb_cb_log(bnb, bnb->lp.is_nonlinear ? "\n\nThe problem is an NLP (with out any integers).\n\n"
                                         : "\n\nThe problem is an LP.\n\n");
  }
  size_factors(bnb, n, m, nnz);
  set_bounds_and_marks(bnb);
  row_counts(bnb, model);
  if (!rc) rc = tight_drop_stored_zeros(bnb);
  bnb->nint_loaded = bnb->ip.nint;
  if (!rc && bnb->ip.nint > 0) {
    find_slack_vars(bnb);
    if (!calloc_n(bnb->rc_saved, n)) rc = ZQERR_OUT_OF_MEMORY;
  }
  if (bnb->dwork) find_dup_cols(bnb);
  submip::objective_analysis(bnb);  // read by the objective split
  fit_feastol(bnb);
  return finish_load(bnb, rc);
}

int bnb_load_reduced(bnbdata *bnb, ZQmodel *model, const BandBPam *pam, lt_time start_time,
                     int printlevel, char *msgbuf) {
  if (!bnb || !model || !pam) return ZQERR_ILLEGAL_NULL_POINTER;
  std::memset(static_cast<void *>(bnb), 0, sizeof(bnbdata));
  load_record_head(bnb, model, nullptr, pam, start_time, printlevel, 0, start_time, nullptr,
                   msgbuf);
  if (!model->mipsol)
    if (int rc = ZQmipallocateSolution(model)) return rc;
  bnb->best_bound = -BNB_INF;
  bnb->outer_bound = bnb->node_obj_min = BNB_INF;
  return lpdata_set_dim(model, &bnb->lp, 1e-10);
}

void bnb_unload(bnbdata *bnb) {
  if (!bnb) return;
  if (bnb->rg) ZQdisposeRG(&bnb->rg);
  tight_release(bnb);
  bnb_release_symmetry(bnb);
  ZQmodel *m = bnb->model;
  if (m && bnb->bounds_saved) {
    const int n = m->nvars;
    int *cols = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n + 1)));
    if (cols) {
      for (int j = 0; j < n; ++j) cols[j] = j;
      ZQmodifyLowerBounds(m, n, cols, bnb->lb_at_load);
      ZQmodifyUpperBounds(m, n, cols, bnb->ub_at_load);
      std::free(cols);
    }
  }
  if (m && bnb->feastol_changed && m->SplexPam_) m->SplexPam_->solver_feastol = bnb->feastol_saved;
  if (m && bnb->inmip_set && m->SplexPam_) m->SplexPam_->inMIP = bnb->inmip_saved;
  if (m && m->mip->bnb == bnb) m->mip->bnb = nullptr;
  heap_unload(&bnb->heap);
  if (bnb->tree_heaps)
    for (int t = 0; t < bnb->ntrees; ++t) heap_unload(&bnb->tree_heaps[t]);
  std::free(bnb->tree_heaps), bnb->tree_heaps = nullptr;
  std::free(bnb->tree_root), bnb->tree_root = nullptr;
  node_destroy_NodePool(&bnb->pool);
  node_destroy_BasicPool(&bnb->bpool);
  ipdata_delete(&bnb->ip);
  solution_unload(&bnb->relax);
  lpdata_delete(&bnb->lp);
  tree_state_free(&bnb->tree);
  lpdata_delete_SClist(&bnb->sclist);
  if (bnb->cpinfo) cp_destroy_info(static_cast<cp_info *>(bnb->cpinfo));
  std::free(bnb->cpinfo), bnb->cpinfo = nullptr;
  std::free(bnb->link_cols), bnb->link_cols = nullptr, bnb->nlink = 0;
  bnb_release_switch_links(bnb);
  ivbnd_store_release(bnb);
  void *arrays[] = {bnb->dwork,    bnb->iwork,   bnb->root_down, bnb->iwork2,   bnb->gub_work[0],
                    bnb->lb,       bnb->rc_saved, bnb->top_x,    bnb->inc_x,    bnb->inc_image,
                    bnb->lb_at_load, bnb->pool_rows, bnb->pool_free, bnb->pool_obj, bnb->pool_work,
                    bnb->colrow_work, bnb->gub_rows, bnb->gub_val, bnb->gub_stat, bnb->gub_mark,
                    bnb->knap_rows, bnb->level_cols, bnb->level_rank, bnb->penalty_col,
                    bnb->sb_link_col, bnb->sb_link_val, bnb->round_dwork, bnb->round_iwork,
                    bnb->fp_part_sol, bnb->dup_cols, bnb->obj_class};
  for (void *p : arrays) std::free(p);  // the bounds block (lb) is freed here once
  if (bnb->prio_owned) std::free(bnb->prio);
  bnb->prio = nullptr, bnb->prio_owned = 0;
  bnb->dwork = nullptr, bnb->iwork = nullptr, bnb->root_down = nullptr, bnb->iwork2 = nullptr;
  bnb->gub_work[0] = nullptr, bnb->lb = nullptr, bnb->ub = nullptr, bnb->rc_saved = nullptr;
  bnb->top_x = nullptr, bnb->inc_x = nullptr, bnb->inc_image = nullptr, bnb->lb_at_load = nullptr;
  bnb->pool_rows = nullptr, bnb->pool_free = nullptr, bnb->pool_obj = nullptr,
  bnb->pool_work = nullptr;
  bnb->pool_stamp = nullptr;
  bnb->colrow_work = bnb->row_work = bnb->gub_rows = bnb->gub_cnt = bnb->gub_mark = nullptr;
  bnb->gub_work_a = bnb->gub_work_b = bnb->gub_sel = bnb->gub_col_mark = nullptr;
  bnb->gub_val = nullptr, bnb->gub_stat = nullptr;
  bnb->knap_rows = bnb->round_rows = nullptr;
  bnb->level_cols = nullptr, bnb->level_rank = nullptr, bnb->n_level_cols = 0;
  bnb->penalty_col = nullptr, bnb->sb_link_col = nullptr, bnb->sb_link_val = nullptr;
  bnb->fp_part_sol = nullptr, bnb->fp_part_count = 0;
  bnb->dup_cols = nullptr, bnb->obj_class = nullptr;
  bnb->n_gub = bnb->n_round_rows = bnb->n_knap_rows = bnb->n_knap_gub_rows = 0;
  bnb->bounds_saved = 0;
  bnb->round_dwork = nullptr, bnb->round_iwork = nullptr;
  bnb->round_dwork_len = bnb->round_iwork_len = 0;
}
