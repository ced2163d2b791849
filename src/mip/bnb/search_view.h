// What the cut separators and the tree rules read of the search, as one flat
// view: the working model and its linear and integer data, the node bounds,
// right-hand sides and relaxation point, the tolerances, limits and settings
// of the search, and the live incumbent and bound. The cut context carries one
// (cut_ctx::view) and a tree rule takes one from search_view_of at its entry;
// both are filled in one place, search_view_binding.cpp, so a new component
// reads the search through the view and the search record can change behind
// it. The records and arrays belong to the search; the view only points at
// them. Values the search changes while a component runs, and the structure
// and stores a set-up creates after a view was taken, are read through
// pointers to the record's own fields, so a long-lived view never holds a
// stale copy.
#pragma once

#include <cstdint>

#include "foundation/lt_time.h"
#include "mip/bnb/search_codes.h"

struct ZQmodel;
struct bnbdata;
struct lpdata;
struct ipdata;
struct solution;
struct SClist;

struct search_view {
  // ---- records of the search ----
  ZQmodel *model;          // working model (owns the cut pool)
  lpdata *lp;              // working copy of the model's linear data
  ipdata *ip;              // integer data: list, map, integer bounds, candidates
  double *lb;              // [lp->n] lower bounds for the whole tree (a node's: ip, tree)
  double *ub;              // [lp->n] upper bounds likewise
  const solution *relax;   // snapshot of the last relaxation solution
  double *rhs;             // [lp->m] node right-hand sides (after ub in the bounds block)
  const double *row_slack_ub;  // [lp->m] 0 for an equality row, 1e30 otherwise
  const double *row_amax;  // [lp->m] largest |coefficient| of each row
  const SClist *sclist;    // semi-continuous and variable-bound links
  const int *colrow_work;  // [lp->n + lp->m] signed GUB-cover references
  const int *row_work;     // [lp->m] the rows' part of colrow_work
  // ---- tolerances and settings (fixed for the search) ----
  double zero_tol;         // below it a change or coefficient counts as zero
  double feas_tol;         // primal feasibility tolerance of the search
  double int_tol;          // absolute integrality tolerance (ZQ_DPARAM_MIP_INTTOL)
  double rel_int_tol;      // relative integrality tolerance
  double cut_tol;          // violation tolerance of cuts
  double abs_cut_tol;      // absolute cut tolerance (ZQ_DPARAM_MIP_ABSCUTTOL)
  double rel_opt_tol;      // relative optimality tolerance (ZQ_DPARAM_MIP_RELOPTTOL)
  double addcut_obj_tol;   // objective tolerance of cut filing (ZQ_DPARAM_MIP_ADDCUTOBJTOL)
  int aggcutlim_top;       // aggregation limit at the root (ZQ_IPARAM_MIP_AGGCUTLIM_TOP)
  int aggcutlim_tree;      // aggregation limit in the tree (ZQ_IPARAM_MIP_AGGCUTLIM_TREE)
  int branch_rule;         // ZQ_IPARAM_MIP_BRANCHRULE
  double branch_top_val_diff_weight;  // ZQ_DPARAM_MIP_BRANCH_TOP_VAL_DIFF_WEIGHT
  int pseudocost_rule;     // ZQ_IPARAM_MIP_PSEUDOCOST_RULE
  double pcost_w_lo;       // pseudo-cost weight of the smaller side
  double pcost_w_hi;       // pseudo-cost weight of the larger side
  int branch_prio;         // ZQ_IPARAM_MIP_BRANCH_PRIO
  int *scratch_marks;      // [lp->n + lp->m + ip->nint + lp->n] int marks of the search, left
                           // zero by every user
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
  const double *obj_step_cut;  // improvement the next incumbent must bring (> 0 when known)
  const double *obj_unit;    // objective granularity (> 0 when known)
  const int *use_cutoff_obj; // ZQ_IPARAM_MIP_USECUTOFFOBJ as the search holds it
  const double *cutoff_obj;  // ZQ_DPARAM_MIP_CUTOFFOBJ as the search holds it
  const uint32_t *start_state;  // basis state of the working model (START_* of bnbdata.h)
  const int *own_rhs;        // depth of the node whose tree cut rounds run; 0 at the root
  const int *n_gub;          // GUB rows
  void *const *cgraph;       // conflict graph of the search, or null
  // Stores that a set-up during the search may create (null while absent).
  int *const *stored_ivub_link;      // [lp->n] upper link code per column, 0 none
  double *const *stored_ivub_coef;   // [lp->n] its own coefficient
  int *const *stored_ivlb_link;      // [lp->n] lower link code per column, 0 none
  double *const *stored_ivlb_coef;   // [lp->n] its coefficient
  int *const *vub_bin1;      // [2 lp->n] binaries a continuous column needs at 1 (plus 1)
  int *const *int_least_pos; // [ip->nint] least positive value of each integer column
  double *const *top_x;      // [lp->n + 1] relaxation point of the first node solved with one
                             // open node
  // Structure the root set-up finds (null or 0 before it).
  const uint8_t *is_transport;     // transport problem recognised
  int *const *ivb_col;             // [lp->n] variable-upper-bound link codes
  int *const *knap_rows;           // rows of the implied-integer search, GUB rows after them
  const int *n_knap_rows;          // rows of knap_rows before the GUB rows
  const int *n_knap_gub_rows;      // GUB rows listed after them
};

// The view of a search record (search_view_binding.cpp).
search_view search_view_of(bnbdata *bnb);
// Objective sense of the search: +1 minimise, -1 maximise.
double search_sense(const search_view &v);
