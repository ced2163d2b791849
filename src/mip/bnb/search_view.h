// What the cut separators and the tree rules read of the search, as one flat
// view: the working model and its linear and integer data, the node bounds
// and the relaxation point, the tolerances and limits of the search, and the
// live incumbent and bound. The cut context carries one (cut_ctx::view) and a
// tree rule takes one from search_view_of; both are filled in one place,
// search_view_binding.cpp, so a new component reads the search through the
// view and the search record can change behind it. The records and arrays
// belong to the search; the view only points at them, and the live values are
// read through their pointers because the search moves them while a
// component runs.
#pragma once

#include "foundation/lt_time.h"

struct ZQmodel;
struct bnbdata;
struct lpdata;
struct ipdata;
struct solution;

struct search_view {
  // ---- records of the search ----
  ZQmodel *model;          // working model (owns the cut pool)
  lpdata *lp;              // working copy of the model's linear data
  ipdata *ip;              // integer data: list, map, integer bounds, candidates
  double *lb;              // [lp->n] node lower bounds
  double *ub;              // [lp->n] node upper bounds
  const solution *relax;   // snapshot of the last relaxation solution
  // ---- tolerances and settings (fixed for the search) ----
  double zero_tol;         // below it a change or coefficient counts as zero
  double feas_tol;         // primal feasibility tolerance of the search
  double int_tol;          // absolute integrality tolerance (ZQ_DPARAM_MIP_INTTOL)
  double rel_int_tol;      // relative integrality tolerance
  double cut_tol;          // violation tolerance of cuts
  double abs_cut_tol;      // absolute cut tolerance (ZQ_DPARAM_MIP_ABSCUTTOL)
  double rel_opt_tol;      // relative optimality tolerance (ZQ_DPARAM_MIP_RELOPTTOL)
  int printlevel;          // print level of the search
  int sub_level;           // nesting level, 0 for the top-level solve
  int nested;              // 1 when the search runs inside a heuristic
  int is_nonlinear;        // 1 when the model has nonlinear parts
  // ---- limits ----
  int has_time_limit;      // 1 when the search has a time limit
  double time_limit;       // seconds from start_time (meaningful with has_time_limit)
  lt_time start_time;      // the time from which the limit runs
  // ---- live state (read through the pointers) ----
  const double *best_obj;    // incumbent objective, model's sense; +-1e30 while none
  const double *best_bound;  // global lower bound, minimisation sense
  const double *cutoff;      // pruning value, minimisation sense
  const int *bnb_status;     // search status (BNB_* values of bnbdata.h)
};

// The view of a search record (search_view_binding.cpp).
search_view search_view_of(bnbdata *bnb);
