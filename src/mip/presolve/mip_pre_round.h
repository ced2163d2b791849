// Rounding without a relaxation on a light working copy of a model: the
// copy (bounds and integer bounds rounded inward, row activity sums, row
// and column classes) is handed to the presolve-stage rounding heuristic,
// which installs what it finds as the model's MIP incumbent. After a
// presolve the same runs on the reduced model and a point it finds is
// mapped back into the loaded model, which takes it only when it holds
// there within the MIP tolerances.
#pragma once

#include "foundation/lt_time.h"

struct ZQmodel;
struct lpdata;
struct ipdata;
struct BandBPam;
struct poststack;

// What the rounding heuristic is handed: the working copy and its data,
// the work arrays with their lengths, and the cutoff it may lower.
struct mip_round_call {
  // ---- Working copy ----
  lpdata *lp;      // rows, columns, classes, activity sums
  ipdata *ip;      // integer columns and their integer bounds
  double *lb;      // [n] column bounds (integer bounds copied in)
  double *ub;      // [n]
  double *rhs;     // [m] right-hand sides
  double *cost;    // [n] costs as loaded
  // ---- Settings ----
  double time_limit;  // seconds, negative for none
  BandBPam *bbpam;    // the model's MIP settings
  int mip_print;      // MIP print level
  ZQmodel *model;     // receives the incumbent
  int *use_cutoff;    // cutoff in force (the heuristic may set it)
  double *cutoff;     // cutoff value (the heuristic may lower it)
  lt_time start;      // start of the call
  int top_level;      // 1: install with the MIP callback
  // ---- Work arrays ----
  int *col_iwork;     // [n]
  int *row_iwork;     // [m]
  double *dwork;      // [dwork_len]
  int *iwork;         // [iwork_len]
  int dwork_len;
  int iwork_len;
};
using mip_round_fn = int (*)(const mip_round_call *call);

// Builds the light copy of model and runs heur on it (the presolve-stage
// heuristic when heur is null). The cutoff and its flag go to the
// heuristic as local copies.
// Returns 0, the heuristic's error, the failed read's code, 2001 for
// memory or 2015 when the activity sums cannot be set up.
int mip_pre_round_with(ZQmodel *model, int print_level, int cutoff_flag, double time_limit,
                       double cutoff, mip_round_fn heur);
int mip_pre_round(ZQmodel *model, int print_level, int cutoff_flag, void *unused,
                  double time_limit, double cutoff);

// Rounding on the reduced model of a presolve (st maps its points back
// into full): with the reduced model's MIP print level and cutoff settings;
// when a point is found it is mapped into full's MIP solution block and
// kept there, with status 5 and its objective as cutoff in force
// (ZQ_IPARAM_MIP_USECUTOFFOBJ 2), only when it meets full's rows, bounds
// and integrality within the MIP tolerances; otherwise full stays as it
// was. Returns 0 or an error code.
int run_round_reduced_model(ZQmodel *reduced, ZQmodel *full, const poststack *st,
                            double time_limit, mip_round_fn heur);
