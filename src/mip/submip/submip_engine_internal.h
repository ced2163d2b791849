// Internals that the sub-MIP engine's block-by-block mode shares with the
// single solve: the child's settings record, the nested solve with the
// reading of its outcome, and the check of the child's point against the
// working model. Internal to the sub-MIP family.
#pragma once

#include "mip/entry/nested_bnb.h"
#include "tarvo.h"

struct bnbdata;
struct ZQmodel;

namespace submip {

// The nested solve and the reading of its outcome.
struct child_run {
  int rc = 0;                       // the nested solve's result
  int early = 0;                    // stopped with a solution before finishing
  int status = ZQ_STATUS_UNKNOWN;   // the copy's MIP status afterwards
  double bound = -1e30;             // the child's bound at its end (minimisation sense)
};

// Whether a work-limited child counts its iterations from zero rather than
// on from the search's counters: in the tree of a serial search (one MIP
// thread). Its limit,
// a sixth of twice the estimate below, counted on from the search's
// iterations, lies below them as soon as they pass half the reference
// estimate, which a search passes in its root phase: every child of the
// tree then stopped before its first relaxation solve.
bool child_counts_own_iterations(const bnbdata *bnb);
// The work estimate of a work-limited child, in iterations: the reference
// relaxation solve's iterations (50 each, at least 100 of them, counted
// times the square root of the rows when that solve used the barrier; 200
// each with nonlinear iterations or rows) plus the iterations the child
// counts on from (the search's, or none when it counts its own). Twice it
// (or twice the caller's iteration limit, when that is smaller) caps the
// child's work budget.
double child_work_estimate(const bnbdata *bnb);
// The child's feasibility-pump choice (the search's, 1 in the tree unless
// that is 0, 4 or 5).
int child_pump_choice(const bnbdata *bnb);
// The child's settings record for a neighbourhood of nfixed fixings.
internal_bnb_settings child_settings(bnbdata *bnb, double budget, double time_cap, double work_time,
                                     int nfixed, int node_limit, int source, int mode = 0);
// The child's approximate stop: after time seconds (-1: none) at a gap
// below gap.
struct child_aopt {
  double time;
  double gap;
};
child_aopt child_approx_opt(const bnbdata *bnb, double budget, int mode);
// Runs the nested search on copy (its work counted into the search's
// sub-MIP work).
child_run run_child(bnbdata *bnb, ZQmodel *copy, internal_bnb_settings &s, int kind,
                    int *pre_infeasible);
// The child's point, when it has one better than the caller's cutoff that
// meets the working model: copied into x (integer columns within the
// integrality tolerance rounded), its objective in *obj. *refused, when
// given, is set for a point better than the cutoff that misses the model.
bool child_point(bnbdata *bnb, ZQmodel *copy, double *x, double *obj, bool *refused = nullptr);
// Whether a MIP status holds a point.
inline bool status_has_point(int st) {
  return st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_FEASIBLE || st == ZQ_STATUS_LOCAL_OPTIMAL;
}

// What the block mode needs of the engine's call.
struct block_request {
  double budget = 0;     // the child's budget (negative: no limit)
  double time_cap = 0;
  double work_time = 0;
  int nfixed = 0;
  int node_limit = 0;
  int source = 0;
  int kind = 0;          // nested-solve kind
  int mode = 0;  // 0, 1: the caller's fixings first; 2 and above: without them inside the block
  const int *orig_lb = nullptr;  // the integer bounds before the caller's fixings
  const int *orig_ub = nullptr;
  const double *ref_x = nullptr; // reference point of the columns outside a block, or null
};
struct block_outcome {
  int err = 0;       // the error that ended the loop (0: none)
  int improved = 0;  // a block's point became a better incumbent
};
// Whether the engine solves block by block: the search set more than one
// integer block and the caller gave the bounds before its fixings.
bool block_mode_applies(const bnbdata *bnb, const int *orig_lb, const int *orig_ub);
// One sub-MIP per block on copy; x receives the last point that became the
// incumbent.
block_outcome solve_by_blocks(bnbdata *bnb, ZQmodel *copy, const block_request &q, double *x,
                              int *pre_infeasible);

}  // namespace submip
