// The presolve front end of the MIP solve paths: size lines, the presolve
// call, its verdicts and the hand-back of the reduced model's result to the
// model as loaded. The serial MIP driver calls mip_pre_serial_stage; the
// hand-over entries ZQPreAlgMIP and ZQPreRelaxMIP share the front end.
#pragma once

#include "foundation/lt_time.h"
#include "presolve/poststack.h"

struct ZQmodel;
struct cgraph;

// What one front-end run leaves: the stack, the reduced model and the
// outcome. The stack must stay at this record's address while the reduced
// model lives (its relay callbacks point at it).
struct mippre_front {
  // ---- Result of the presolve ----
  poststack st;      // postsolve records (empty when presolve did not run)
  ZQmodel *reduced;  // reduced model or null
  cgraph *cg;        // presolve's conflict graph over the solve model's columns, or null
  int outcome;       // MIPPRE_* outcome of mip_pre
  int decided;       // 1 the front end settled the model (verdict or solved by presolve)
  int stopped;       // 1 the MIP callback asked to stop on the settled point
  int exact_ints;    // 1 the solve may use the integer tolerance 1e-9
  double secs;       // presolve duration in seconds
};

// Runs the presolve of model with the given level and print levels
// (printlevel for the driver's lines, preprint for the size table) and
// logs the driver's lines. Verdicts set the MIP status (3 infeasible,
// 4 unbounded) and decided; a model that presolve fixed entirely gets its
// replayed point with status 1 and decided (stopped when the MIP callback
// answers that point with a stop). An outcome without a reduced
// model leaves the loaded model as it was (bound records replayed). Models
// with quadratic, conic, nonlinear or semidefinite data, sets,
// semicontinuous columns or indicators are not presolved. 0 or an error
// code (the loaded model as it was then too).
// run_rounding: the presolve-stage rounding runs on the presolve's working
// copy before the stages, and on a reduced model, whose point becomes the
// loaded model's incumbent when it holds there.
int mippre_front_run(ZQmodel *model, int prelevel, int printlevel, int preprint, int top_level,
                     lt_time start, mippre_front *f, int run_rounding = 0);

// Hands the result in reduced's MIP solution block back to model: for
// statuses 1, 5, 8 the point is mapped through the stack and status,
// objective, bound, gaps and counters are copied, the point is checked in
// the loaded model; other statuses are copied alone. 0 or the replay's 2015.
int mippre_map_back(ZQmodel *model, ZQmodel *reduced, const poststack *st);

// Puts the integer tolerances 1e-9 of an exact integer model on m (the
// model about to be solved) when f says so.
void mippre_apply_exact_ints(const mippre_front *f, ZQmodel *m);

// Frees what the front end left (reduced model, stack, conflict graph); the
// record can be run again afterwards.
void mippre_front_free(mippre_front *f);

// The presolve stage of the serial MIP driver, for a model whose MIP
// solution block is allocated: with ZQ_IPARAM_MIP_PRELEVEL 0 it only logs
// the size line. Otherwise it presolves; a reduced model is solved here by
// the serial driver and its result handed back. *done is 1 when the model
// was settled here (the driver then skips its own search), 0 when the
// driver solves the model as loaded. The presolve's conflict graph goes to
// the search of the model solved next (the reduced one, or the loaded one
// through the driver's own search). Returns 0 or the error of the
// presolve or of the reduced solve; 2023 when the MIP callback stops on the
// point of a model the presolve solved (the point stays in the block).
int mip_pre_serial_stage(ZQmodel *model, lt_time start, int printlevel, int *done);
