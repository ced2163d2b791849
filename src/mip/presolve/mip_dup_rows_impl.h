// Shared state and small matrix edits of the duplicate-row pass and its
// tests (proportional pairs with singleton tails, implied GUB rows, the
// class-based sub-knapsack comparisons). During a call every row keeps its
// entries in singleton columns (its tail) at the end of its row-wise
// storage, so its core is the front part; coefficient changes are written
// to both matrix copies at once, so kernel fixings made in the middle of a
// call see the current values.
#pragma once

#include <cstddef>

#include "mip/presolve/presolve_data.h"

namespace duprows {

// One call of the pass. All arrays come from the caller's work areas.
struct ctx {
  predata *pd;
  presize *ps;
  poststack *st;
  int *tailcnt;        // [m] tail entries at the end of each row
  int *touched;        // [m] bit 1: rewritten (never compared again); bit 2: refresh at the end
  int *scratch;        // [ncols at entry] ints for position and member lists
  size_t nscratch;
  double *dscratch;    // doubles for item lists (two per item)
  size_t ndscratch;
  bool changed = false;
};

// Storage range of row i in arow and the end of its core.
int row_beg(const ctx &c, int i);
int row_end(const ctx &c, int i);
int core_end(const ctx &c, int i);
// Whether the arow slot q holds a live entry (nonzero, column present).
bool live_slot(const ctx &c, int q);
int slot_col(const ctx &c, int q);
double slot_val(const ctx &c, int q);

// Writes v into arow slot q of row i and into the matching entry of the
// column copy; v = 0 drops the entry (column count, row terms and nnzA
// lowered).
void set_coef(ctx &c, int i, int q, double v);
// Row i gets rewritten: activity sums stale, class mixed, never compared
// again in this call.
void mark_rewritten(ctx &c, int i);
// Deletes row i (no singleton follow-up). Kernel status.
int drop_row(ctx &c, int i);
// Fixes integer column j at v through the kernel: 1 done, 3 push failed.
int fix_int(ctx &c, int j, int v, int propagate);
// Fixes continuous column j at v: 1 done, 3 push failed.
int fix_cont(ctx &c, int j, double v);
// Room for one more slack column with one entry in row i.
bool slack_room(const ctx &c);
// Appends slack column s (bounds [0, ub], entry (i, coef)) to both copies.
// -1 without room.
int add_slack(ctx &c, int i, double coef, double ub);
// Row i becomes an equality at its right-hand side.
void make_equality(ctx &c, int i);

bool is_binary(const predata *pd, int j);
int sense(const ctx &c, int i);

// Tests on one group list (entries may be complemented to mark rows).
int check_dup_rows(ctx &c, int n, int *list, int *npairs, int mode);
int check_dup_rows_sing(ctx &c, int A, int B, double v, int *del, int *done);
int check_imp_gub_rows(ctx &c, int n, int *list);
int check_sknap_rows(ctx &c, int n, int *list);
// A counting row R against the knapsack rows among the first e entries.
int sknap_reference(ctx &c, int R, int e, int *list);

}  // namespace duprows
