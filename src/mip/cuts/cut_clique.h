// Clique, GUB-cover, CROSS and cardinality families of the cut code.
//
// Every family here files through the funnel (bnb_add_cut) and works on the
// search record's working data: GUB rows are rows of class 3 or 15 (class
// 15 read with its signs reversed), pair rows are two-binary packing rows,
// clause rows three-literal cover rows. Work space is the families' own
// typed storage (ints in int arrays), so nothing is carved from the
// double scratch; marks a family sets are cleared before it returns.
#pragma once

#include <vector>

#include "mip/cuts/cuts.h"

// ---- Maximal cliques from pair rows ------------------------------------------------
// Groups of binaries in which every pair has a packing pair row of its own
// x_a + x_b <= 1 (or x_a + x_b - z_ab <= 1 with a product column z_ab >= 0)
// give the clique cut of the group (and, for product groups, the cuts
// K sum x - sum z <= K(K+1)/2, K = 1..min(F-1, 4)). The complementary form
// works on x_a + x_b >= 1 rows. Returns the cuts filed; *err gets 0.
int find_maximal_clique_cuts(cut_ctx *ctx, int *counter, int limit, int *err);
int find_complementary_maximal_clique_cuts(cut_ctx *ctx, int *counter, int limit, int *err);

// ---- Clique cuts of general plant-location rows --------------------------------------
// One row (stored form; rhs from `rhs`, net of fixed columns when
// rhs_prepared is set) whose big terms exclude every other term: the
// clique of the big literals with one other literal, sense L, "CLIQUE".
// mode < 0 files every such cut, mode >= 0 only the violated ones (by more
// than x). Returns the cuts filed, -1 when the funnel refused one.
int gen_cuts_gen_plant_loc_row(int row, cut_ctx *ctx, cutgenar *cg, const double *rhs,
                               int *counter, double x, int limit, const double *point,
                               int rhs_prepared, int mode);

// ---- CROSS cuts over clause rows -----------------------------------------------------------
// Three-literal clause rows sharing literals pairwise combined into one cut
// ("GLB", sense G). Returns the cuts filed.
int bnb_check_for_CROSS_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double x,
                             const double *point);

// ---- Pooled-cut tables ---------------------------------------------------------------------
// Lists the pooled inequality clique cuts in cg->clique_list (kept as it
// was when the pool holds none).
void find_list_clique_cuts(cut_ctx *ctx, cutgenar *cg, const cut_stats *stats);
// Per column the tight or slack pooled cut that bounds it through its
// upper link: +(k+1) slack, -(k+1) tight, 0 none (cg->ivbndup_tub).
void setup_ivbndup_tub(cut_ctx *ctx, cutgenar *cg, const double *x, const double *slacks);

// ---- Lifted GUB covers ---------------------------------------------------------------------
// GUB index over the GUB sets (GUB rows, then the pooled clique cuts).
struct gub_index {
  std::vector<int> ids;        // GUB id: a row, or m + pool index
  std::vector<int> start;      // [n + 1] per column its first entry in elem
  std::vector<int> elem;       // positions in ids of the sets holding the column
  std::vector<int> count;      // per set: marked members (zero between uses)
  std::vector<int> weight;     // per set: member weights (zero between uses)
  std::vector<char> reversed;  // per set: class-15 row or 'G' cut
  std::vector<std::vector<int>> members;    // per set: member columns
  std::vector<std::vector<double>> coefs;   // per set: their coefficients (+-1)
};
// Builds the index (members: binary columns with coefficient +-1).
void bnb_gub_index(cut_ctx *ctx, cutgenar *cg, gub_index *gi);

// One knapsack: members (columns, coefficients in row order), capacity b.
struct gubcov_out {
  std::vector<int> cols;
  std::vector<double> coef;
  double rhs = 0;
};
// Lifted GUB cover of sum a_j x_j <= b (mode 1) or of the >= side of an
// equality (mode 2) over the marked binaries (marker[j] > 0). 1 cut out, 0
// none, -1 the lifting tables would reach cap_limit.
int gubcov(cut_ctx *ctx, int k, const int *cols, const double *a, double b, double min_viol,
           double eps, int mode, const double *x, gub_index *gi, const double *col_lb,
           const double *col_ub, int cap_limit, int table_rows, const int *marker, int sigma,
           gubcov_out *out);

// GUB cover cuts of the knapsack rows whose binaries lie in GUB sets
// ("GUB"). room: funnel limit. Returns the cuts filed, 0 when nothing
// could be tried.
int bnb_gub(cut_ctx *ctx, cutgenar *cg, const double *x, int room, int *counter, double tol2,
            double viol);

// Signed row over its members turned into a binary knapsack through the
// upper links (in place). 0 a knapsack to try, 2 the row is unusable.
int gen_knapsack_cov2(cut_ctx *ctx, std::vector<int> *cols, std::vector<double> *a, double *b,
                      cutgenar *cg, const double *x);
// Moves the members whose ranges are too small to matter (together at most
// five times the threshold min(1e-8 (b - least activity), 0.1)) to their
// least contribution.
void drop_small_terms(const cutgenar *cg, std::vector<int> *cols, std::vector<double> *a,
                      double *b);

// ---- Implication and clique cuts -----------------------------------------------------------
// Per row the sign s with which a GUB row (class 3 or 15) reads as a sum of
// literals at most 1 over its unfixed binaries (s a_ij = +1 the column,
// -1 its complement; right-hand side net of fixed columns), 0 for rows
// that do not.
void gub_row_signs(cut_ctx *ctx, const cutgenar *cg, std::vector<signed char> *sign);
// Per column its GUB set: +(k+1) a member of set k (the k-th GUB row) as
// itself, -(k+1) through its complement, 0 none; the first row holding a
// column claims it.
void build_col_gub(cut_ctx *ctx, const cutgenar *cg, std::vector<int> *col_gub);
// Clique cuts over the conflict graph and the GUB rows, implication cuts
// with general integers ("CLIQUE2") and the plant-location cliques; at the
// root first the three-GUB cuts. Nonzero when cuts were filed.
int bnb_check_imply_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double x,
                         const double *point, best_cut *best);
// Clique cuts hidden in three GUB rows overlapping at fractional binaries
// ("CLIQUE"). 1 when cuts were filed, 0 none, a funnel result other than 1
// at once. member_mark (n) receives 2 / 1 on the columns of filed cuts.
int scan_for_3_gub_fracs_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double t,
                              const double *point, std::vector<int> *member_mark);

// ---- Cardinality cuts ------------------------------------------------------------------------
// Cardinality cuts proved by trial re-solves ("CARD"). 0, an error code, or
// -1 when a re-solve after a filed cut ended in another status; *filed the
// cuts that stay.
int drive_cardinal_gub_cut(cut_ctx *ctx, int buckets, int budget, int *filed);
// Proves and improves the trial of one set (coefficients +-1) at the
// relaxation point held in the search record: 0 with the cut
// sum out_coef x >= out_rhs, else -1 or an error code. The pool and the
// basis are as before the call.
int card_prove_set(cut_ctx *ctx, const std::vector<int> &cols, const std::vector<double> &coef,
                   std::vector<int> *out_cols, std::vector<double> *out_coef, double *out_rhs);

// ---- The dispatcher's GUB-row step ----------------------------------------------------------
// Clique list and variable-bound table, then under bit 2 the GUB cover,
// implication/clique and CROSS cuts; the GUB covers only when covers is set
// and the model has GUB rows or pooled cliques. Returns the GUB cover cuts
// filed, -1 when the cover family did not run.
int run_gub_families(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, const double *x,
                     int *cuts_round, int budget, double tol2, double viol, int cut_level,
                     best_cut *best, bool covers);
