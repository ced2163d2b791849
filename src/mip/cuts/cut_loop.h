// The state of one call of the cut-round loop, shared by the loop and the
// root cut driver that runs it. Only src/mip/cuts/ includes this header.
#pragma once

#include "foundation/lt_time.h"
#include "mip/cuts/cuts.h"

struct cut_loop {
  // Records of the call (owned by the driver).
  cut_ctx *ctx;          // context: search record, working model, funnel counters
  cut_stats *stats;      // counters of the cuts filed by family
  cutgenar *cg;          // cut-generator arrays
  cut_buffers *bufs;     // scratch buffers of the separators
  best_cut *best;        // best-candidate record with its bound list
  // Settings.
  double base_tol;       // lowest violation tolerance (0.0055625 at the root)
  int max_passes;        // pass limit (the loop runs up to max_passes + 1)
  int max_nonimp;        // rounds without improvement before the loop ends
  int cut_level;         // family bit mask
  int warn_time;         // 1 lets the loop print the time-limit warning
  lt_time round_start;   // wall-clock start of the phase (the cut time limit runs from it)
  int update_bounds;     // 1: the caller's record is the root's (progress lines, budget recount)
  int initial_budget;    // budget at the driver's start, -1 none
  int initial_pool;      // pooled cuts at the driver's start
  // Cells the loop keeps.
  int budget;            // cuts that may still be added
  int committed;         // cuts filed by committed rounds
  int deactivated;       // slack cuts made inactive
  int bounds_inserted;   // derived bounds applied
  int rounds;            // rounds that re-solved
  double tol;            // current violation tolerance
  double tol2;           // second tolerance
  int nonimp;            // consecutive rounds without enough improvement
  int gomory_request;    // requests for a Gomory round (raised by rounds that stall)
  int last_gomory_pass;  // pass of the last scheduled Gomory round
  int heur_tick;         // rounds seen by the heuristic slot
  // Results.
  int lp_status;         // status of the last re-solve (1 at entry)
  int stop_status;       // 1 infeasible, cut off or integral
  int time_out;          // 1 when the cut time limit ran out
};

// Re-solves the relaxation and takes in the new point: the snapshot, the
// global bound (and the objective cut with it), an integral point as
// incumbent. *lp_status gets the status; stop_status is set when the
// relaxation is infeasible, cut off or integral. 0 or an error code.
int resolve_round(cut_loop &L, int *lp_status);
// Runs the rounds; 0 or an error code (2001, 2016, 2017, 2023).
int bnb_zqcuts_loop(cut_loop &L);
