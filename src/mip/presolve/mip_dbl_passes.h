// Entries of the structure passes of the MIP presolve sweeps: lower bounds
// moved to zero, integer equality rows, doubleton rows (with their integer
// equality doubletons and relation rows). Each answers a pass status
// (presolve_data.h) and pushes its postsolve records before it changes the
// working model.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// Columns whose small lower bound can move to zero (x = x' + s) are
// substituted, so later passes see columns that start at zero. 1 when a
// column moved, 0 none, 3 a push failed.
int check_move_bounds(predata *pd, presize *ps);

// All-integer equality rows in normal form (columns from zero, complemented
// where the coefficient is negative): coefficient divisibility bounds the
// columns; with orientation +1 also the dual step (ranges cut to one,
// conflict edges, dominated binaries fixed). 0 nothing, 1 changed, 3 push
// failed.
int check_int_eq_rows(predata *pd, presize *ps, int orientation);

// Whether the doubleton-row pass is worth running: 1 unless the model is
// (almost) only two-binary conflict rows or has no rows.
int check_whether_check_for_doubleton_rows(const predata *pd);

// Doubleton rows around each column: integer equality doubletons a y + c z
// = r of a binary y and an integer z (z bounded, fixed or substituted to a
// binary), and with allow_general_int the relation rows of general
// integers (order rows turned equalities, or the column made continuous).
// -1 infeasible, 0 nothing, 1 changed, 3 push failed.
int check_for_doubleton_rows(predata *pd, presize *ps, int prelevel, int allow_general_int);

// Transfer rows: a row with right-hand side 0 over non-negative columns in
// which one column t carries the others (sum of the others <= |a_t| t).
// In every exact big-M row holding t, the columns t carries are implied by
// t and leave the row; the binary's coefficient shrinks by their largest
// contribution. Nothing is pushed (the set of points stays). 1 changed.
int check_transfer_cons(predata *pd, presize *ps);

// Implied-integer marks (pd->impint of continuous columns) of columns
// whose bounds are not integral are dropped; a marked column of range
// below 1.5 becomes an integer column when an equality row of it holds
// only integer columns otherwise, or when it is the last continuous
// column and its class allows it. 1 converted, 0 nothing, 3 push failed.
int check_imp_ints(predata *pd, presize *ps);

// Continuous columns of the mixed rows: the continuous pair of an integral
// equality that enters it and the objective as a difference merges into
// one free column (record 8), the same pair leaves other rows holding it
// in the row's proportion, and the pair of other equality rows gets the
// bounds the row's activity allows. 0 nothing, 1 changed, 2 changed with
// zero entries left (the matrices were compacted), 3 a push failed.
int cont_redu(predata *pd, presize *ps);

// Column d of two entries leaves the other row T of row i through a
// multiple of the equality S of the two (T + t S), when T gets fewer
// entries and no more continuous columns and no coefficient below
// coef_tol; d's columns of one entry then go to the singleton reduction.
// 1 aggregated, 0 not, else the singleton reduction's stopping status.
int cont_redu_doubleton(predata *pd, presize *ps, int i, double coef_tol);

// Integer columns j of exactly two rows, one an equality j v + A e + B c
// = rhs: rows holding A and B in the proportion e : c take j in place of
// the pair; set-packing inequalities that j lets be met with equality
// become equalities; a packing row over the pair's literals fixes what
// the packing equality leaves no room for. 1 changed, 0 nothing, 3 push
// failed.
int check_for_doubleton_int_cols(predata *pd, presize *ps);

// The two-set of column j: its two-term inequalities x_j + r_k x_k <= b_k
// (dir +1, the down set) or -x_j + r_k x_k <= b_k (dir -1, the up set), one
// per partner k. 1 when every such row was gathered (none of them in
// `seen`) and there are at least two.
struct two_set_entry {
  int partner;   // the other column of the pair row
  int pair_row;  // the pair row
  double ratio;  // oriented coefficient of the partner over |coefficient of j|
  double bound;  // oriented right-hand side over |coefficient of j|
};
int find_J2_set(const predata *pd, int j, const char *seen, std::vector<two_set_entry> *set,
                int dir = 1);

// Rows made of j and members of its two-set (direction dir as above): a
// pair row that such a row makes redundant goes, and so does a row that
// its members' pair rows imply (an implied equality turns those pair rows
// into equalities). Members whose pair row went leave *set. 1 changed, 0
// nothing, else the status of a failed row deletion.
int check_twoset_rows(predata *pd, presize *ps, int j, int dir, std::vector<two_set_entry> *set);

// The up two-set of j: the row reductions and the merge above. 1 changed,
// 0 not. The set is worked in place: it is left holding the members still
// in it after the row reductions.
int check_up2_set(predata *pd, presize *ps, int j, std::vector<two_set_entry> &set);

// Pair rows of the members of j's two-set (direction dir as above) that a
// set-packing row holds with the literal that binds x_j harder: at most one
// of them binds at a time, so they become one row over j and those members
// (the first one's pair row; the others are deleted). A merge short of
// matrix room is left, with the room requested in the working record's
// room counters. 1 merged, 0 nothing.
int merge_twoset_pair_rows(predata *pd, presize *ps, int j, int dir,
                           const std::vector<two_set_entry> &set);

// A continuous j with ub_j - lb_j <= 1 whose down two-set holds
// j <= c (1 - x_kp) and j <= c_b x_b and one of whose rows reads
// j + x_kp - x_b - ... >= lb_j + ...: j is marked implied integer (moved
// to a zero lower bound). When that row is the equality
// j + x_kp - x_b - p = 0 over a continuous p, p is marked too, p's bound
// rows on b and kp are settled, its pair row j + p <= 1 goes, and a p
// left in that row alone is eliminated through it; j, then cost-free in
// the row and its two pair rows with c, c_b >= 1, is recorded as
// min(1 - x_kp, x_b) and removed with its rows. 1 changed, 0 nothing,
// 3 a push failed.
int check_binary_minimum(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set);

// After the row reductions above, binary rows over the members of j's down two-set that force at
// least k members into the state in which their pair rows bound x_j bound x_j by the k-th largest
// of those bounds. 1 when j's bound moved (integer j) or j was fixed, 0 nothing, 3 a push failed.
int check_dn2_set(predata *pd, presize *ps, int j, const std::vector<two_set_entry> &set);

// Switch rows sum a_i x_i <= M y of binary y (classes 19 and 27, zero
// right-hand side): an exact one whose columns all sit in other such rows
// goes; one that contains smaller ones goes or gets the smaller M they
// imply. Rows it deletes are marked in seen. 1 changed, 0 nothing.
int check_disagg_rows_on_j(predata *pd, presize *ps, int y, std::vector<char> &seen);

// Plant rows sum x - beta b <= 0 of binary y (two to five of class 6, unit
// columns on [0, 1]): of two rows with the same big column b, an exact one
// (beta = its unit count) drops the unit columns the other holds and
// lowers beta by their number; one left without units goes. Rows changed
// are marked in seen. 1 changed, 0 nothing.
int pair_plant_rows(predata *pd, presize *ps, int y, std::vector<char> &seen);

// Variable upper bounds x <= ub(x) y of binary y: with prelevel bit 256
// several of them become sum x - (sum ub) y <= 0; y's one such row read
// as x <= ub(x) (1 - y) complements y (pushed); y's other rows bound x
// by what they leave it at y = 1. Rows it rewrites are marked in seen.
// 1 changed, 0 nothing, 3 push failed.
int check_binary_vub_rows(predata *pd, presize *ps, int y, int prelevel, std::vector<char> &seen);
// Its two parts. The links: the switch-row substitution (without bit 256)
// and the redundant links, either of which changing the model ends the
// part, then, with two or more variable upper bounds, their aggregation
// (with bit 256), after which *done says the column is finished. The
// variable-bound rows: the complement and the partners' bounds.
int check_binary_vub_links(predata *pd, presize *ps, int y, int prelevel, std::vector<char> &seen,
                           bool *done);
int check_binary_vb_rows(predata *pd, presize *ps, int y, std::vector<char> &seen);

// Variable lower bounds x >= rho l of continuous column x (l a binary or
// its complement, one two-term row each) over the set-partitioning and
// covering rows their literals meet: x's lower bound rises to what the
// rows force, implied bound rows go, the rest is rewritten from the new
// bound or, over a clique, aggregated into one row. Rows it rewrites are
// marked in seen. 1 changed, 0 nothing.
int check_sb_rows_invarknap(predata *pd, presize *ps, int x, std::vector<char> &seen);

// One variable lower bound x >= ratio l of x (l = col, or 1 - col).
struct vlb_literal {
  int col;       // the binary column
  bool comp;     // the literal is 1 - col
  int row;       // the bound row
  double ratio;  // rho
};
// Whether l's bound row is the only row that raising l tightens, no row
// of its column is an equality or in seen, and its cost does not oppose
// raising it.
bool vlb_literal_free(const predata *pd, const vlb_literal &l, const std::vector<char> &seen);
// The bounds of free literals (ascending ratio) rebuilt: equal ratios
// linked as equal literals, or increasing ones as one incremental bound
// row over a chain of order rows; rewritten rows go into seen. A rewrite
// short of matrix room asks for it. 1 changed, 0 nothing.
int agg_rows_replace_LB_clique(predata *pd, presize *ps, int x,
                               const std::vector<vlb_literal> &lits, std::vector<char> &seen);
