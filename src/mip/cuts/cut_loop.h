// The state of one call of the cut-round loop, shared by the loop and the
// root cut driver that runs it. Only src/mip/cuts/ includes this header.
#pragma once

#include <memory>

#include "foundation/lt_time.h"
#include "mip/cuts/cuts.h"

// What the mixed-row family read when a separation of the loop last ran it
// (cut_dispatch.cpp).
struct mixed_rerun;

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
  int gomory_limit;      // Gomory rounds allowed in the call; negative: no limit
  int gomory_time_mode;  // -1, or a time measure that turns the early-stop tests on
  int round_window;      // counted rounds of the search before the early-stop tests apply
  int repeat_call;       // 1 on the driver's later calls (the tolerance falls every round)
  int find_flag;         // 1 lets the GUB covers run (the root driver's calls)
  int heu_level;         // heuristic level; not above 0: no heuristic when the call ends
  // Cells the loop keeps.
  int budget;            // cuts that may still be added
  int reserve;           // part of the budget held back for the reserve-counted families
                         // (plant location, implied bounds, FS); general cuts use budget - reserve
  int reserve_round;     // cuts of the current round that count against the reserve
  int reserve_added;     // reserve-counted cuts of committed rounds
  int committed;         // cuts filed by committed rounds
  int deactivated;       // slack cuts made inactive
  int bounds_inserted;   // derived bounds applied
  int rounds;            // rounds that re-solved
  double tol;            // current violation tolerance
  double tol2;           // second tolerance
  int tol_cut;           // 1: tol has just been lowered for lack of cuts (until a round re-solves)
  int nonimp;            // consecutive rounds without enough improvement
  int gomory_request;    // requests for a Gomory round (raised by rounds that stall)
  int last_gomory_pass;  // pass of the last scheduled Gomory round
  int heur_tick;         // rounds seen by the heuristic slot
  int pass_count;        // passes run so far (kept by the caller across calls)
  int free_rounds;       // rounds of this call that do not count as passes
  int reactivated;       // pooled cuts this call's rounds reactivated
  int gomory_calls;      // Gomory rounds run in this call
  int small_rounds;      // Gomory rounds of this call that gave exactly one cut (counted up to 4)
  int productive_rounds; // rounds of this call that added cuts or bounds
  int card_calls;        // cardinality steps run in this call (at most 3)
  int card_on;           // 0 once a cardinality step filed nothing
  int stall;             // consecutive rounds that left the objective where it was
  int deep;              // rounds whose objective fell clearly below the global bound
  double gap0;           // relative gap at entry (1 before the first check)
  double gap;            // relative gap at the last check
  double bound_saved;    // global bound at the last bound-progress check
  bool check_seen;       // a re-solve of this call needed its answer checked
  int check_level;       // answer check of the loop's solves (-1 the solve kind's; 2 once a
                         // root answer was doubtful or a round fell below the global bound)
  bool heur_last;        // the heuristic slot rounded the point in the last round
  bool sep_unchanged;    // since the call's last separation, which filed nothing, only the
                         // tolerances moved (no re-solve, pool change, bound or derived bound)
  std::shared_ptr<mixed_rerun> mixed_kept;  // the mixed-row family's last run (see find_cuts_loop)
  // The root driver's heuristic gate, kept across its outer rounds.
  int outer_round;       // outer round of the root driver (0 or 1)
  bool reduced;          // the root driver runs the round with the reduced problem in use
  int heur_result;       // 1 after a sequence with a positive result, 2 when it gave 2
  bool top_sequence_ran; // the sequence of the rounds ran in this phase
  bool top_gate_read;    // the root driver read the facts of its top gate
  root_top_gate_facts top_gate; // those facts (the rounding's answer comes in the first round)
  bool no_bound_gain;    // a sequence after the rounds gave 2 but moved neither cutoff nor bound
  double heu_time;       // seconds the phase's sequences took
  long cuts_before;      // cuts of the phase (statistics total) at the end of the last outer round
  // Results.
  int lp_status;         // status of the last re-solve (1 at entry)
  int stop_status;       // 1 infeasible, cut off or integral
  int time_out;          // 1 when the cut time limit ran out
  int stop_reason;       // 1 the early-stop tests ended the call, -1 the bound stopped moving
};

// Re-solves the relaxation and takes in the new point: the snapshot, the
// global bound (and the objective cut with it), an integral point as
// incumbent. At the root of the caller's record the root data follow each
// answer and, with `fixing`, the first two may fix columns by their reduced
// costs and solve again. *lp_status gets the status; stop_status is set
// when the relaxation is infeasible, cut off or integral (or a fixing left
// nothing better than the incumbent). 0 or an error code.
int resolve_round(cut_loop &L, int *lp_status, bool fixing = true);
// Room for a round when the budget less the reserve ran out (and the last
// round reactivated no pooled cuts): 1 separate, 0 skip the separation of
// this round (room was made with the tight threshold), -1 end the call. Tree
// nodes go on while any budget is left. At the root, once the reserve-counted
// families stop (no reserve, or the last round added nothing), the budget is
// recounted and then slack cuts are put out of use (no Gomory rounds for the
// rest of the call); the round goes on while the budget is not 0, and a
// budget of exactly 0 takes slack cuts at the tight threshold. With the
// early-stop tests on, the call ends instead of deleting.
int make_room(cut_loop &L, bool prev_added, bool prev_reactivated);
// Applies the bounds the round's families derived (the pass's bound list).
// Outside the tree nodes the root's fixing by reduced costs and bound
// tightening follows at once; when it changes bounds the links of columns
// left binary go and the right-hand sides net of fixed columns are rebuilt.
// 1 when the bounds leave no point (or nothing better than the incumbent),
// 0 otherwise.
int round_bound_list(cut_loop &L);
// Basis state (bnbdata::start_state) of the re-solve after a round that
// added `added` cuts at node depth `depth`: START_USABLE, START_INSTALLED or
// START_NONE.
uint32_t cut_round_start_state(const bnbdata *bnb, int added, int depth);
// Heuristic slot of a re-solved round: rounding or the binary enumeration on
// the new point (at tree nodes in enumeration modes 2 and 4), the top-of-tree
// rounding and sequence outside them. 0 or an error code.
int heuristic_slot(cut_loop &L);
// The separation of a round (find_cuts with the loop's settings) at the
// relaxation point. `unchanged` is the loop's word that since its last
// separation, which filed nothing, only the tolerances moved: the
// mixed-row family, whose tolerance is the base one, then does not run
// again when everything it reads is as its last run found it and that run
// left it so (nothing filed, no row used, no bound moved); the polls of the
// time limit its row walks make are made all the same.
int find_cuts_loop(cut_loop &L, int *cuts_round, bool unchanged, int *err);
// Separations whose mixed-row family was not run again (see find_cuts_loop).
long mixed_reruns_saved(const cut_loop &L);
// Runs the rounds; 0 or an error code (2001, 2016, 2017, 2023).
int bnb_zqcuts_loop(cut_loop &L);
// The top-of-tree heuristic sequence at a call site of the root (1 during
// the rounds, 2 after the rounds of a call, 3 at the end of the root phase
// with the raised budgets of a repeated call). 0 or an error code: an
// interrupt, missing memory or the search's time limit reached inside it.
int root_heuristic_sequence(cut_loop &L, int call_site);
// Fills the settings a caller does not choose: no Gomory limit, early-stop
// tests off, the window of the top and tree drivers, no heuristic.
void cut_loop_defaults(cut_loop &L);
// The cardinality-cut step of a round without cuts (cut_card_gub.cpp):
// adds its cuts to *cuts_round and the statistics; 0 or a stopping code.
int cardinality_step(cut_loop &L, int *cuts_round, bool *basis);

// ---- Round tests (cut_round_tests.cpp) ----------------------------------------
// What a round measured, for the tests after its re-solve.
struct round_measure {
  double obj_start;      // objective at the round's start (internal sense)
  int cuts;              // cuts the round added
  int done;              // counted passes of this call before the round
  int request_before;    // Gomory requests when its separation began
  bool basis_round;      // a Gomory round gave this round's cuts
  bool reactivated;      // the round reactivated pooled cuts
  bool bounds = false;   // the round's families derived bounds (inserted, or counted aside)
  bool bounds_inserted = false;  // of which the bound list was inserted
  bool solved = false;           // the separation solved the relaxation with the round's cut
};
// Whether the round ended the call; stop_status, stop_reason may be set.
enum class round_verdict { go_on, end, end_counted };
// Progress measures after a re-solve: the gap, deep and stalled rounds.
void round_progress(cut_loop &L, const round_measure &r);
// Improvement tests of a round with cuts.
round_verdict round_improvement(cut_loop &L, const round_measure &r);
// End-of-round tests (cut time limit, early stop, settled point, stalling,
// bound progress); true ends the call.
bool round_end_tests(cut_loop &L, const round_measure &r, bool first_round);
// The objective level that ends the cut phase (internal sense), and whether
// an incumbent or a cutoff gives one.
bool round_target(const bnbdata *bnb, double *target);
// The cut time limit ran out (prints its warning once).
bool round_time_out(cut_loop &L);
// The point has settled at the target: a re-solve of the call needed its
// answer checked, the stop status is set, the phase has run ten times a
// relaxation solve and the objective lies within 1% of the target.
bool round_settled(const cut_loop &L);
