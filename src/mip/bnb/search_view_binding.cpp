// The one place that fills the search view of the cut separators and the
// tree rules from the search record (search_view.h). A field a component
// needs of the search is added to the view and bound here.
#include "mip/bnb/search_view.h"

#include "mip/bnb/bnbdata.h"

search_view search_view_of(bnbdata *bnb) {
  search_view v{};
  v.model = bnb->model;
  v.lp = &bnb->lp;
  v.ip = &bnb->ip;
  v.lb = bnb->lb;
  v.ub = bnb->ub;
  v.relax = &bnb->relax;
  v.zero_tol = bnb->zero_tol;
  v.feas_tol = bnb->feas_tol;
  v.int_tol = bnb->inttol;
  v.rel_int_tol = bnb->relinttol;
  v.cut_tol = bnb->cut_tol;
  v.abs_cut_tol = bnb->abscuttol;
  v.rel_opt_tol = bnb->relopttol;
  v.printlevel = bnb->printlevel;
  v.sub_level = bnb->sub_level;
  v.nested = bnb->nested;
  v.is_nonlinear = bnb->is_nlp;
  v.has_time_limit = bnb->has_timlim;
  v.time_limit = bnb->timlim;
  v.start_time = bnb->start_time;
  v.best_obj = &bnb->best_obj;
  v.best_bound = &bnb->best_bound;
  v.cutoff = &bnb->cutoff;
  v.bnb_status = &bnb->bnb_status;
  return v;
}
