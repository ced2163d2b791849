// The MIP solve entry's internal services: the serial driver and its
// stages, and the external back-end path.
//
// ZQsolveMIP settles threads and routes; ZQsolveMIPSerial clears the last
// result and hands the model to ZQsolveMIP2 (the library's own solve) or to
// an installed external MIP back end. The start points are checked by
// start_points.h. The pre-relaxation heuristic runs first when its level
// is set (src/mip/prerelax/). The block decomposition stage
// (zqi_solvemip_decomp) lives with the block solvers (src/mip/small/) and
// the concurrent run in mip_concurrent_run.cpp; the no-objective heuristic
// (with_out_obj_heu, serial_stages.cpp) searches a zero-objective copy for a
// first point. Nonlinear solver 8 hands the model to successive linear
// programming.
// Sets, semicontinuous columns, all-different groups and indicators are
// rewritten as rows and binaries around the solve (sets_reform.h).
#pragma once

#include "foundation/lt_time.h"
#include "model/model.h"

// The serial MIP solve of one model (status may be null).
int ZQsolveMIP2(ZQmodel *model, int *status, lt_time start, int use_start_points);
// After a solve that ended INFEASIBLE OR UNBOUNDED, with the host's
// ZQ_IPARAM_SOLVER_IUSOL set: a feasibility solve decides between UNBOUNDED
// and INFEASIBLE (settle_unbounded.cpp). status (may be null) gets the new
// MIP status.
void mip_settle_inf_or_unb(ZQmodel *model, int *status, lt_time start);

// External back end (relay table of the environment).
int zqi_xsolve_get_mip_vendor(ZQmodel *model);
int zqi_xsolve_mip(ZQmodel *model, int *status);
int zqi_relay_premip(ZQmodel *model, void *task_options, void *cgraph, int *status);
// Creates the model's external task when it has none and loads its linear
// data and column types into it; 0 or the relay's code.
int setup_external_task(ZQmodel *model, void *task_options);

// Stages of the serial driver.
int zqi_solvemip_decomp(ZQmodel *model, int mode, int *solved);
int with_out_obj_heu(ZQmodel *model, ZQmodel *full, void *presolve, int prelevel, lt_time start,
                     int printlevel, int *interrupted);
// The MIP status a search outcome (bnbdata::bnb_status) gives a solve's
// block whose status is `current`. An exhausted tree (2) proves a held
// point optimal when `held_point_counts` and the block holds a feasible
// point (a nested search primed with the caller's incumbent), else it
// proves infeasibility; other outcomes leave `current` as it is.
int mip_status_of_search(int bnb_status, int current, bool held_point_counts);
// The objective-pool pass of a solved MIP; gets the solve's result and
// returns the pass's result.
int zqi_mip_pool_pass(ZQmodel *model, int solve_result);
// Primal and integer infeasibility of the MIP block's point in the model;
// 0, or 2009 when there is no point.
int zqi_mip_check_point(ZQmodel *model);
