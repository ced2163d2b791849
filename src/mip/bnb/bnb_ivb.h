// Variable upper bounds and GUB covers of the root set-up.
//
// Mixed models often tie a column x to a binary y by a row x <= U y (or
// x <= U (1 - y)). The set-up finds these links once per search and keeps
// them in the search record (ivb_col, ivb_col2, ivb_ratio, ivb_single,
// ivb_pairs), marks rows whose sides consist of linked columns, and turns
// rows whose linked columns meet in one GUB into threshold entries of the
// record's link list (when y is 1, x must reach the threshold). The
// tightening, the branching rules and the cut families read what is kept
// here; nothing is rebuilt in the tree.
//
// Link codes of a column x in a model of n columns: 0 none; 1..n the link
// x <= U y with y = v - 1; n+1..2n the link x <= U (1 - y) with
// y = v - n - 1; above 2n, on a binary's own entry, the binary controls
// column v - 2n - 1 alone (negated for the complemented form). A negative
// code on a linked column means it has more links than are kept.
#pragma once

#include "mip/bnb/bnbdata.h"

// ---- Flags this set-up writes into lpdata ------------------------------------
constexpr int IVB_ROW_DOMINANT = 0x200000;  // knapsack equality with one dominant column
constexpr int IVB_ROW_LINKED = 0x20000;     // one side of the row consists of linked columns
constexpr int IVB_ROW_SHAREGUB = 0x8000;    // two linked columns of the row share a GUB
constexpr int IVB_ROW_GUBCOVER = 0x10000;   // two or more columns of one side in one GUB
constexpr int IVB_COL_CONTROLS = 0x100000;  // a binary that controls a linked column
constexpr int IVB_COL_VUBINT = 0x8000;      // general integer bound only by link rows

// Finds the links, stores them and marks rows and general integers. prio
// (or null) receives the priority lift of dominant knapsack columns.
void setup_ivbndup(bnbdata *bnb, int *prio);
// Flags rows whose linked columns meet in a GUB and adds the GUB-cover
// thresholds to the link list; the number of knapsack rows flagged.
int look_for_gub_cover_rows(bnbdata *bnb);
// The two steps above in the order of the root set-up.
void bnb_setup_vub_links(bnbdata *bnb);
// Flags row i IVB_ROW_LINKED when its counted columns are all linked to
// binaries on one side and its other side's singleton columns are bounded
// (the set-up's test, repeated later on rows not flagged yet).
void ivb_mark_linked_row(bnbdata *b, int i);
// Frees what setup_ivbndup stored (at unload); safe when nothing was.
void bnb_release_ivb_links(bnbdata *bnb);

// ---- Link helpers shared by the readers --------------------------------------
// The binary behind link code v of a model with n columns and whether the
// link is complemented; -1 when v names no binary link.
inline int ivb_link_binary(int v, int n, bool *complemented) {
  if (v < 0) v = -v;
  if (v < 1 || v > 2 * n) return -1;
  *complemented = v > n;
  return v > n ? v - n - 1 : v - 1;
}
