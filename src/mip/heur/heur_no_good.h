// State of one no-good rounding call, shared by its passes
// (heur_no_good.cpp: entry and plain-row pass; heur_no_good_onerow.cpp:
// one-row pass, column pass and their tests).
#pragma once

#include <cstring>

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
  // Only the keys start cleared: a slot's other fields are read only under
  // the key that wrote them.
  ng_free_memo() {
    std::memset(key, 0, sizeof key);
    std::memset(row_key, 0, sizeof row_key);
  }
  int key[kSlots];  // 1 + 2 column + (1 for a move up), 0 empty
  int first[kSlots];
  bool other[kSlots];
  int row_key[kSlots];                 // 1 + 2 row + (1 for an equality), 0 empty
  int row_count[kSlots];               // entries kept, -1 too many to keep
  int row_entry[kSlots][kRowEntries];  // their positions in the row, ascending
};

struct ng_state {
  heur_ctx *h = nullptr;       // the search view
  double *p = nullptr;         // work point
  double *s = nullptr;         // work slacks
  double *obj = nullptr;       // running objective
  int *list = nullptr;         // listed columns (head of iwork)
  int n = 0;                   // current list length
  int nlist0 = 0;              // list length on entry
  int *touched = nullptr;      // touched rows (behind the list)
  int ntouched = 0;            // their number
  int *rec = nullptr;          // record area (3 ncols ints), or null when it does not fit
  int *moved = nullptr;        // moved-column list of the plain-row pass
  int moved_cap = 0;           // its room
  int nmoved = 0;              // entries used
  int nround = 0;              // columns rounded by the plain-row pass
  int *round_array = nullptr;  // repair column per row plus 1 (rows due filled on reading), or null
  const double *round_x = nullptr;  // the point the due rows are filled from
  int *changed = nullptr;           // set when a nonlinear column moves in the column pass
  int iwork_len = 0;                // length of iwork
  bool any_nl = false;              // a listed column is nonlinear
  bool two_gub = false;             // a listed column lies in two GUB-like rows
  double v = 0.0;                   // feas_tol
  double L = 0.0;                   // max(feas_tol, 1e-6)
  ng_free_memo free_memo;           // blocking rows of the continuous columns met so far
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
