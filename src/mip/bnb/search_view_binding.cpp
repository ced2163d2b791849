// The one place that fills the search view of the cut separators and the
// tree rules from the search record (search_view.h). A field a component
// needs of the search is added to the view and bound here.
#include "mip/bnb/search_view.h"

#include "mip/bnb/bnbdata.h"

// Builds the view in one pass without allocating: settings and array pointers are copied as they
// stand at the call, while later-changing state is bound by address. The record must therefore
// outlive the view and stay at the same place in memory.
search_view search_view_of(bnbdata *bnb) {
  // Value-initialisation zeroes the view, so a field added to the struct but not bound below reads
  // as 0 or null rather than garbage.
  search_view v{};
  v.model = bnb->model;
  v.lp = &bnb->lp;
  v.ip = &bnb->ip;
  // The pointer itself is copied: new bounds written into the array show through the view, but an
  // array allocated anew would need a new view.
  v.lb = bnb->lb;
  v.ub = bnb->ub;
  v.relax = &bnb->relax;
  v.rhs = bnb->rhs;
  v.row_slack_ub = bnb->row_slack_ub;
  v.row_amax = bnb->row_amax;
  v.sclist = &bnb->sclist;
  v.colrow_work = bnb->colrow_work;
  v.row_work = bnb->row_work;
  v.zero_tol = bnb->zero_tol;
  v.feas_tol = bnb->feas_tol;
  v.int_tol = bnb->inttol;
  v.rel_int_tol = bnb->relinttol;
  v.cut_tol = bnb->cut_tol;
  v.abs_cut_tol = bnb->abscuttol;
  v.rel_opt_tol = bnb->relopttol;
  v.addcut_obj_tol = bnb->addcutobjtol;
  v.aggcutlim_top = bnb->aggcutlim_top;
  v.aggcutlim_tree = bnb->aggcutlim_tree;
  v.branch_rule = bnb->branchrule;
  v.branch_top_val_diff_weight = bnb->branch_top_val_diff_weight;
  v.pseudocost_rule = bnb->pseudocost_rule;
  v.pcost_w_lo = bnb->pcost_w_lo;
  v.pcost_w_hi = bnb->pcost_w_hi;
  v.branch_prio = bnb->branch_prio;
  v.scratch_marks = bnb->iwork2;
  v.printlevel = bnb->printlevel;
  v.sub_level = bnb->sub_level;
  v.nested = bnb->nested;
  v.is_nonlinear = bnb->is_nlp;
  v.has_time_limit = bnb->has_timlim;
  v.time_limit = bnb->timlim;
  v.start_time = bnb->start_time;
  // From here on addresses are taken: if best_obj drops from 1e30 to 42 after this call,
  // *v.best_obj reads 42.
  v.best_obj = &bnb->best_obj;
  v.best_bound = &bnb->best_bound;
  v.cutoff = &bnb->cutoff;
  v.bnb_status = &bnb->bnb_status;
  v.obj_step_cut = &bnb->obj_step_cut;
  v.obj_unit = &bnb->obj_unit;
  v.use_cutoff_obj = &bnb->usecutoffobj;
  v.cutoff_obj = &bnb->cutoffobj;
  v.start_state = &bnb->start_state;
  v.own_rhs = &bnb->own_rhs;
  v.n_gub = &bnb->n_gub;
  v.cgraph = &bnb->cgraph;
  // A pointer to the record's pointer, so readers test *v.stored_ivub_link for null, not the outer
  // pointer, which is set even while the store is absent.
  v.stored_ivub_link = &bnb->stored_ivub_link;
  v.stored_ivub_coef = &bnb->stored_ivub_coef;
  v.stored_ivlb_link = &bnb->stored_ivlb_link;
  v.stored_ivlb_coef = &bnb->stored_ivlb_coef;
  v.vub_bin1 = &bnb->vub_bin1;
  v.int_least_pos = &bnb->int_least_pos;
  v.top_x = &bnb->top_x;
  v.is_transport = &bnb->is_transport;
  v.ivb_col = &bnb->ivb_col;
  v.knap_rows = &bnb->knap_rows;
  v.n_knap_rows = &bnb->n_knap_rows;
  v.n_knap_gub_rows = &bnb->n_knap_gub_rows;
  return v;
}

// Only a negative objsign gives -1; zero counts as minimise. An objective of 7 in a maximisation
// model times this sign is -7, the minimisation sense best_bound and cutoff use.
double search_sense(const search_view &v) { return v.lp->objsign < 0 ? -1.0 : 1.0; }
