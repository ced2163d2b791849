// State of one no-good rounding call, shared by its passes
// (heur_no_good.cpp: entry and plain-row pass; heur_no_good_onerow.cpp:
// one-row pass, column pass and their tests).
#pragma once

#include "mip/heur/heur.h"

// What the column tests of one call read again and again, kept for the
// call. What blocks the move of a continuous column in one direction:
// `first` is 1 + the first row whose entry blocks the move, 0 none;
// `other` whether a blocking entry of another row follows. And the entries
// of a row that may absorb a step (continuous, linear, and in an equality
// row of length 1 or flagged 0x2), when there are at most kRowEntries of
// them. Up to kSlots columns and rows are kept, each in the slot its key
// picks: a model of at most 64 rows keeps every row it meets.
struct ng_free_memo {
  static constexpr int kSlots = 128;
  static constexpr int kRowEntries = 4;
  int key[kSlots];  // 1 + 2 column + (1 for a move up), 0 empty
  int first[kSlots];
  bool other[kSlots];
  int row_key[kSlots];                 // 1 + 2 row + (1 for an equality), 0 empty
  int row_count[kSlots];               // entries kept, -1 too many to keep
  int row_entry[kSlots][kRowEntries];  // their positions in the row, ascending
};

struct ng_state {
  heur_ctx *h;              // the search view
  double *p;                // work point
  double *s;                // work slacks
  double *obj;              // running objective
  int *list;                // listed columns (head of iwork)
  int n;                    // current list length
  int nlist0;               // list length on entry
  int *touched;             // touched rows (behind the list)
  int ntouched;             // their number
  int *rec;                 // record area (3 ncols ints), or null when it does not fit
  int *moved;               // moved-column list of the plain-row pass
  int moved_cap;            // its room
  int nmoved;               // entries used
  int nround;               // columns rounded by the plain-row pass
  int *round_array;         // repair column per row plus 1 (rows due filled on reading), or null
  const double *round_x;    // the point the due rows are filled from
  int *changed;             // set when a nonlinear column moves in the column pass
  int iwork_len;            // length of iwork
  bool any_nl;              // a listed column is nonlinear
  bool two_gub;             // a listed column lies in two GUB-like rows
  double v;                 // feas_tol
  double L;                 // max(feas_tol, 1e-6)
  ng_free_memo free_memo;   // blocking rows of the continuous columns met so far
};

void ng_clear_counters(ng_state &g);
// One-row pass: -1 failure, 0 otherwise (g.n updated).
int ng_one_row_pass(ng_state &g);
// Column pass (g.n updated).
void ng_column_pass(ng_state &g);
int test_if_round_j(heur_ctx *h, int j, const double *p, const double *s, ng_free_memo *fm);
void test_use_j3_improve_feas(heur_ctx *h, int k, double *p, double *s, double *obj, double g,
                              bool rising);
int round_list_on_irow(heur_ctx *h, int R, int *n, int *list, int *marks, double *p, double *s,
                       double *obj, int *cand, int cap, int limit);
