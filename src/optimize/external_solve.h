// Internal pieces of the solve through an external command-line program:
// the run state the log parser keeps, the two log parsers, and the name key
// of the working files.
#pragma once

#include <string>

#include "model/model.h"

// State kept while the program's log is read (initial values as set).
struct grb_run_state {
  bool integer = false;       // integer model (MIP block) or continuous (LP block)
  int method = 0;             // continuous: 0, 1 or 2 (objective column meaning)
  int sense = 1;              // ZQ_IPARAM_OBJSENSE, sign of "no incumbent"
  int model_status = 12;      // continuous model status
  int dual_status = 12;       // continuous dual status
  int outcome = 12;           // O
  double incumbent = 1e30;    // integer: incumbent objective
  double bound = 1e30;        // integer: best bound
  double gap = 0;             // integer: relative gap (fraction)
  double pobj = 0, dobj = 0;  // continuous objectives
  double pinf = 0, dinf = 0;  // continuous infeasibilities
  double iters = 0;           // iteration count
  double seconds = 0;         // seconds of the run
  int explored = 0, unexplored = 0;  // node counts
  bool table = false;         // M: the next pieces are rows of a progress table
  bool final_mode = false;    // L: the run's summary has begun
};

// Parses one piece of the log (at most 127 characters) into the state and
// the model's solution block; returns the progress check's value (0 none).
int grb_parse_lp_piece(ZQmodel *model, grb_run_state *st, const char *piece);
int grb_parse_mip_piece(ZQmodel *model, grb_run_state *st, const char *piece);

// Name key of the working files: "%llx" of the hash of the local time stamp.
int zqi_hash_now(char *buffer);
