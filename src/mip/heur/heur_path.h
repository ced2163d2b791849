// State the rounding dispatcher hands to its main rounding path: the call's
// arguments, the counters of its classification, the collected columns and
// the work areas it reserved. Only the dispatcher and the main path include
// this header.
#pragma once

#include "mip/heur/heur.h"

struct heur_path_args {
  // Arguments of the dispatcher call
  const double *x;        // relaxation point (read only)
  const double *x_rows;   // its slacks, or null
  int nlist;              // listed fractional columns
  int nnear;              // the last nnear of them are nearly integral
  int nextra;             // integral entries behind the list (0 from F8 on)
  const int *list;        // the listed columns
  int *found;             // success flag
  int *iwork;             // int work: collected columns at its head
  double *dwork;          // work point, work slacks, then free room
  int iwork_len;          // length of iwork
  int dwork_len;          // length of dwork
  int *ret;               // error slot of the call
  double obj;             // running objective (model's sense)

  // Counters of the classification
  int k;                  // collected columns in iwork[0..k)
  int n_easy;             // easy collected columns
  int n_flagged;          // collected columns with col_flags 0x800000
  int n_nl;               // collected columns with col_flags 0x10
  int n_pos;              // collected columns of class 6, 23, 24
  int n_three;            // class 14/15 entries plus collected class 6/23/24
  int n_twelve;           // class 12 entries
  int n_four;             // class 17..20 entries

  // Reserved areas
  int *round_array;       // [nrows] repair column per row plus 1, or null
  double *free_room;      // room behind the work slacks (behind round_array when reserved)
  int free_len;           // its length in doubles

  int past_f18;           // set once the objective and integrality tests began
};

// Main rounding path results.
constexpr int HEUR_PATH_FINAL = 0;      // go on with the final stage
constexpr int HEUR_PATH_LAST = 1;       // go to the last resort
constexpr int HEUR_PATH_END = 2;        // end the dispatcher with the error slot

// Stage F of the main path (special classes, general-integer moves, the
// objective and integrality tests); heur_main_path_moves.cpp.
int heur_main_path_special(heur_ctx *h, heur_path_args *a, int n_slack_rows);

// Pieces of the main path shared with the incumbent improvement.
int heur_slack_rows_to_bounds(heur_ctx *h, const double *p, double *s);
bool heur_slack_columns_from_rows(heur_ctx *h, double *p, double *s);
bool heur_integrality_snap(heur_ctx *h, double *p, double *s, double *obj, bool refuse);
void heur_unit_move(heur_ctx *h, double *p, double *s, double *obj, int j, bool marks);
bool heur_mark_single_entry_rows(heur_ctx *h);
