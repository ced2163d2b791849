// The MIP presolve entry: reads a loaded model into the working record,
// runs the reduction stages with the size table, and leaves the reduced
// child model and the postsolve stack through which its points map back.
#pragma once

#include "mip/presolve/mip_pre_round.h"
#include "mip/presolve/presolve_data.h"

struct ZQmodel;
struct cgraph;

// Settings of one presolve call.
struct mip_pre_opts {
  // ---- Stage selection and output ----
  int prelevel;    // presolve level bits (0: no stage runs)
  int print_flag;  // size table: >0 header, rows and closing line; <0 rows only
  // ---- Call context ----
  int top_level;      // 1 from the solve entry points: a time limit drops the presolve
  double time_limit;  // seconds since the start; negative for none
  // ---- Output ----
  // When given: 1 when the model qualifies for the integer tolerance 1e-9
  // (linear, ZQ_IPARAM_MIP_USE_INT_ZERO_TOL on, every row exact); the caller
  // applies it to the model it solves, never to the host's parameters.
  int *exact_ints = nullptr;
  // ---- Conflict graph ----
  // A graph of the caller over the model's columns to start from (may be
  // null): its edges between binaries that carry a cost are copied into the
  // presolve's graph, other edges are left out.
  const cgraph *cg_in = nullptr;
  // When given, receives the presolve's graph or null: over the reduced
  // model's columns when one is built, else over the model's columns; only
  // a graph with more than 10 edge slots is handed out. The caller owns it.
  cgraph **cg_out = nullptr;
  // ---- Rounding before the stages ----
  int run_rounding = 0;          // 1: the presolve-stage rounding runs on the working copy
  int mip_print = 0;             // MIP print level handed to it
  mip_round_fn round = nullptr;  // the heuristic; null: the library's own (when built)
};

// Outcome of mip_pre.
enum : int {
  MIPPRE_RAN = 0,            // presolve ran, no reduced model
  MIPPRE_REDUCED = 1,        // a reduced model was built
  MIPPRE_DECIDED = 3,        // every column fixed; objective constant in st->obj_const
  MIPPRE_INFEASIBLE = -1,
  MIPPRE_UNBOUNDED = -2,
  MIPPRE_RED_UNBOUNDED = -3,
};

// Presolves model into *reduced (null when none was built) with the records
// on st (zero-initialised or allocated; what it held is freed first; the
// caller deletes the reduced model and then frees st with
// deallocate_poststack). The reduced model's relay callbacks (mip_relay.h)
// address st, which must stay where it is while the reduced model lives.
// A pass status of -3 (unbounded direction, feasibility unknown) gives the
// outcome MIPPRE_RED_UNBOUNDED, never "infeasible". Returns 0 or an error code: 2001 memory,
// 2015 a damaged working copy, 2017 time limit in a nested call, 2023
// interrupted. Infeasible and unbounded models are outcomes, not errors.
int mip_pre(ZQmodel *model, poststack *st, const mip_pre_opts *opts, ZQmodel **reduced,
            int *outcome);

// The stages after "ini": returns the pass status (0, 1, 2, 3, 4, 5, -1,
// -2, -3). start is the stamp of the call.
// bt: state of the bound tightening across its runs (may be null).
struct bt_state;
// call_no: 0 for the first call of the presolve (the semi-binary stage
// runs only there), the number of earlier calls for the others. probes:
// the probing records kept across the calls of one presolve (per column
// what probing learnt, whether probing stays on), or none.
struct probe_state;
// after_slacks: the call on the rows the slack round gave slack columns
// (GUB fixing does not run in it). gub_retighten: the presolve's record,
// kept across its calls, that the model changed since the last GLB
// tightening (1 at the start of the presolve; it sets the GUB tightening's
// merging mode), or none (the call then starts with it set).
int mip_pre_loop(predata *pd, presize *ps, const mip_pre_opts *opts, lt_time start,
                 bt_state *bt = nullptr, int call_no = 0, probe_state *probes = nullptr,
                 bool after_slacks = false, int *gub_retighten = nullptr);

// The pass rounds: round 0 with the level without the row-aggregation bit
// (256), then, when the level has that bit or round 0's slack round
// changed the model, round 1 with the whole level; the rows are classified
// again between them. A round is mip_pre_loop, then (level bit 64, when it
// changed the model) the slack round: slack columns into the inequality
// rows, the loop again without probing, the slacks that their rows make
// redundant taken out ("sp2"). Pass status as mip_pre_loop.
// Before each round the row of the widest coefficient range (as the last
// classification recorded it), unless it is a variable-bound, nonlinear or
// removed row, lowers the round's level: from a ratio of 1e8 the binary-row
// stages (bit 128) stay out, from 1e10 the round runs at level 6 (the
// simple stages and probing, bits 2 and 4), also when the level asked for
// lacks one of them.
int mip_pre_rounds(predata *pd, presize *ps, const mip_pre_opts *opts, lt_time start);
// The level a round runs with, by the rule above.
int mip_pre_round_level(const lpdata *lp, int level);

// The column pass of the simple stage: crossing bounds (-1), empty columns
// fixed at their favoured bound (-2 when it is infinite and the cost is not
// negligible), fixed columns removed, singleton columns reduced (prelevel:
// the presolve level, whose bit 16 lets a singleton's two-term equality be
// eliminated). *slack_candidate is 1 when some singleton could serve as the
// slack of its equality row. 0, 1 changed, 2 also rows changed, or a kernel
// status outside 0 .. 2.
int check_for_empty_and_singleton_cols(predata *pd, presize *ps, int allow_slack,
                                       int *slack_candidate, int prelevel);

// Builds the reduced model from the working record (linear part). *status:
// 0 no model (bounds written into the loaded model with records 7), 1 built,
// 2 every column removed, 3 every column removed and a kept row, now
// empty, fails its right-hand side (the model is infeasible). With cg_out, the presolve's graph
// pd->cg is reduced to the kept binaries (edges between costless binaries dropped) and a copy with
// more than 10 edge slots goes to *cg_out, renumbered into the reduced columns, or over the model's
// columns when no model is built. Returns 0 or an error code.
int setup_red_model(ZQmodel **reduced, ZQmodel *model, poststack *st, predata *pd, int changed,
                    int *status, cgraph **cg_out = nullptr);
