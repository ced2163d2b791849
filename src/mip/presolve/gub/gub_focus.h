// The check of one GUB row (the focus row R) against the other GUB rows
// that share its columns, as the GUB pass of the knapsack-GUB driver runs
// it: opposite-literal pairs, rows inside R or around R, and the cover of
// R by other GUB rows with a literal common to all of them (which then
// conflicts with every member of R). The work arrays live in gub_work,
// owned by the driver and zero between calls; the tests build one too.
#pragma once

#include <utility>
#include <vector>

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

// Work arrays of the focus-row check; every array is zero between calls.
struct gub_work {
  std::vector<int> mark;     // [n] -(k+1) for the member at list position k of R, 0 otherwise
  std::vector<int> shared;   // [m] members of R a candidate row holds
  std::vector<int> stamp;    // [n] scratch stamps over R's members (by position)
  std::vector<int> cands;    // candidate rows
  std::vector<int> members;  // R's live members, in stored order
  std::vector<int> msign;    // their literal signs in R
  std::vector<std::pair<int, int>> targets;  // literals to zero (column, sign)
  std::vector<int> near;     // rows holding all of R but one member, R's literals
  std::vector<signed char> proposed;  // [n] restricted mode: sign of a listed proposal
  // Work of the cover (by member position: block number, member code,
  // the order of assignment; the chosen rows by block number).
  std::vector<int> blk, mcode, posbuf, chosen;
  std::vector<int> common;  // [n] common-literal counts of the first chosen row's columns
  std::vector<int> common_cols, cover_marked;  // columns to clear after the cover
  std::vector<signed char> incand;  // [m] candidate state (0: no candidate); the pairwise
                                    // checks leave 1 (exact GUB form) or 2 (not) for the cover
  bool forms_read = false;          // the pairwise checks read every candidate's form
  int forms_size[3] = {};           // rows, columns and nonzeros left when they began
  int cols_left = 0;         // upper limit (exclusive) on a shared count the cover takes first
  int stamp_no = 0;          // the last stamp used
  void size_for(int n, int m);
};

// What one focus-row check is handed.
struct focus_call {
  predata *pd = nullptr;
  poststack *st = nullptr;
  presize *ps = nullptr;
  gubsets *g = nullptr;     // set origins retired for deleted rows (may be null)
  gub_work *w = nullptr;
  int *chg = nullptr;       // fixed-column list (n ints) or null
  int *nchg = nullptr;      // its count
  int *extended = nullptr;  // set when R took new literals
  int *deferred = nullptr;  // the driver's request for a restricted visit (may be null)
  int restricted = 0;       // set by kgub_pre_gub for the driver's restricted visit
};

// The pairwise checks of R against the rows that share its columns:
// three opposite-literal columns give -1; two force one of them to 1 and
// every other literal of both rows to 0 (R an equality of the two, the
// other row deleted); one opposite column zeroes the shared same-literal
// columns; a row inside R is deleted (an equality inside R zeroes R's
// other literals and R goes, 2); R inside a row is deleted (2), or, when
// R is an equality, the row's literals outside R are zeroed and the row
// deleted. 0 nothing, 1 changed, 2 R is gone, 3 a push failed, -1
// infeasible. Needs the members and candidates gathered (gub_focus_load).
int check_GUB_row(focus_call &c, int r);

// Gathers R's members and the candidate rows; false when R is not a GUB
// row of the exact form (nothing marked then).
bool gub_focus_load(focus_call &c, int r);

// Clears the work arrays after a check.
void gub_focus_clear(focus_call &c);

// What the cover leaves for the last step of the check.
struct cover_outcome {
  bool to_final = false;    // the check goes on with its last step
  int equality_blocks = 0;  // blocks that are whole equality rows
  int blocks = 0;           // blocks of the cover
  int fixings = 0;          // a column was fixed (proposed) or R extended
  int best_row = -1;        // the row of the block with most members (none: -1)
  int best_size = 0;        // its members
  int best_block = 0;       // its block number
};

// The greedy cover of R's members by blocks of the candidate rows, with
// its analyses: a column outside R common to the rows of two or more
// blocks covering R is zeroed (R an equality) or taken in by R, whose
// chosen rows then inside it go; a chosen inequality lying inside R goes.
// A status that ends the check (1 changed, 3 a push failed, -1 or a
// deletion status), or 0 with out.to_final set.
int gub_cover(focus_call &c, int r, cover_outcome &out);

// The pairs of R's members that a switch row (class 6: K y + sum x_i <= K,
// so y's literal conflicts with each x_i's) holds: when one of a pair has
// its literal in R and the other the opposite literal, the first is 0.
// 0 nothing, 1 fixed (proposed in restricted mode), 3 a push failed, -1
// infeasible. Needs the members gathered (gub_focus_load).
int switch_pair_fixings(focus_call &c, int r);

// An equality R whose largest block, `size` members held by the GUB row
// S as block number o, leaves out only a few of R's members (the list U,
// members of the other blocks): S minus R (in S's orientation) cancels
// the block and brings U in negated, a sparser row of class 25 with the
// same integer points beside R. S must hold no member of R outside its
// block (that member would be met twice). With few enough members left
// out the driver is asked for a restricted visit; normal mode rewrites S
// only when U is one member and S holds at most one column more,
// restricted mode whenever it qualifies. Both copies are written, S in
// column order. 4 when S was rewritten, else 0.
int sparse_update_gub(focus_call &c, int r, int S, int size, int o);

// The whole check of one GUB row: the pairwise checks, the search over the
// rows holding all of R but one member, the switch-row pairs, the cover,
// then the substitution (after a cover of several blocks, none of them an
// equality row, that fixed nothing). 0 nothing, 1 changed, 3 a push
// failed, 4 rows rewritten, -1 infeasible. Restricted mode (the driver's
// visit after its sweeps, when a substitution asked for it) runs the
// pairwise checks without the conflict-graph and elimination steps, the
// switch-row pairs, the cover by most shared members alone (no analyses)
// and the substitution; its fixings are only proposed: appended to the list as j + 1 (column j at
// its upper bound) or -(j + 1) (at its lower bound), each column once, for the driver to apply
// (gub_apply_proposals); a column proposed at both bounds answers -1.
int kgub_pre_gub(focus_call &c, int r, int restricted);

// Applies the proposals of the restricted visits (list and count of c),
// with the kernel's propagation, and forgets them. 0 done, 3 a push
// failed, -1 a proposal meets a column already fixed at its other bound.
int gub_apply_proposals(focus_call &c);

}  // namespace kgub
