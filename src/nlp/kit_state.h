// The record that the local solve hands to the kit as user memory: the
// model and the per-solve values the kit's callbacks report into (phase,
// violated rows, the option countdown, the row of the last evaluation
// error, the progress line counter). The solution block has no room for
// them, so they live here for the duration of one pass.
#pragma once

#include "model/model.h"

struct NlpKitState {
  // Model
  ZQmodel *model;          // the model being solved
  // Progress reported by the kit
  int phase;               // kit phase (0..2 infeasible, 3 and 4 optimising)
  int ninf;                // rows violated at the last report
  double prog_obj;         // first progress real (objective)
  double prog_inf;         // second progress real (infeasibility)
  int log_lines;           // progress lines written, header lines included
  // Kit settings
  int option_countdown;    // options left to hand over in this solve
  // Results
  int eval_err_row;        // row of the last evaluation error, -1 none
  double nlp_accum;        // iterations of earlier passes of this local solve
};

constexpr int kNlpOptionCount = 27;  // options handed to the kit per solve

// Sizes the kit's control vector, defines the model and registers the
// callbacks; 0, 2001 without memory, 2015 when a definition fails.
int coitar_init_conopt3(NlpKitState *state, int **cntvect);
// The kit's solve on a prepared control vector.
int COITAR_Solve3(int *cntvect);
// Hands a workspace factor to the kit for its next solve.
int COITAR_DEF_WorkFactor(int *cntvect, double factor);
// One progress line of a single local solve (forced or thinned).
void zqi_log_conopt_progress_st(NlpKitState *state, int forced);
