// Disaggregation cuts of rows switched by one binary and the member cuts of
// plant-location rows. Rows are handed over in less-or-equal form (ind, coef
// over the unfixed columns, rhs net of fixed columns); every cut goes
// through the funnel, and a column that got a disaggregation cut is marked
// in ctx->col_pass (CUT_MARK_DISAGG) once the funnel filed it.
#pragma once

#include <vector>

#include "mip/cuts/cuts.h"

// The violated cuts x_j <= u_j z of a row with one binary z whose off value
// forces its other columns to 0 (x_j + u_j z <= u_j when z enters with a
// positive coefficient). *sumviol (may be null) gets the summed violations
// over the coefficients; markflag gives every filed cut pool flag 2. The
// funnel's last answer, 0 when nothing was tried.
int add_disagg_cut(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                   const double *coef, double rhs, double viol, const double *x, const double *lb,
                   const double *ub, double *sumviol, int markflag);

// The root form: every member x_j whose range u_j a_j lies below |a_z| gets
// x_j <= u_j z without a violation test, with pool flag 2. The number filed,
// or the funnel's refusal when the first one failed.
int add_all_disagg_cut(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                       const double *coef, double rhs, const double *lb, const double *ub);

// The member cuts x_i - y <= 0 of a plant-location row a x <= b (sense > 0
// read as given, < 0 negated: a x >= b) with exactly one coefficient of
// magnitude other than 1 (the plant y); complemented members or plants give
// -x_i - y <= -1 and x_i + y <= 1. A member gets its cut only when the row
// rules out the member on with the plant off. The last filing result, 0
// when nothing was tried.
int make_all_planloc_row(cut_ctx *ctx, int limit, int *counter, int n, const int *ind,
                         const double *a, double b, int sense, const double *lb,
                         const double *ub);

struct cut_loop;
// The root pass before the cut rounds (plant-location bit 16, disaggregation
// bit 32): the member cuts of every plant-location row (classes 6 and 26),
// the violated cuts over GUB rows and general disaggregation cuts, and the
// root disaggregation cuts of every variable-upper-bound row, then
// one re-solve of the relaxation when cuts were filed (the round budget
// shrinks by them). 0 or an error code; *lp_status the re-solve's status.
int bnb_add_all_disagg(cut_loop &L, int *lp_status);

// The variable-upper-bound rows of row_order from position start (classes 7,
// 19, 27, and 20 with a zero right-hand side; rows used in the pass and rows
// with a column of non-zero lower bound are skipped) get add_disagg_cut.
// The number of rows that gave cuts; the cuts go to stats' disaggregation
// counter.
int find_disagg_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                     double viol, const double *x, int start);

// Staircase cuts -x_i + sum D_k l_k <= 0 of every column x_i >= 0 that
// two-term rows bound from below by two or more binary literals (x_i >= v_k
// l_k; D_k the steps between the sorted v_k), filed when the point violates
// them by more than tol. 1 when a cut was filed.
int find_ivbndlb_xj_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                         const double *x);

// Cuts of a column x_j whose rows (row flag 0x10000) say x_j >= (sum_k a_k
// x_k + rho) / kappa over columns x_k switched off by distinct binaries of
// one GUB: on an equality the most violated x_j - sum_S c_k x_k + (u_j -
// rho / kappa) sum_S l_k <= u_j, and over several rows of one column (a
// column bounded by a two-column row hands them to its partner) x_j >= sum
// c x + sum (rho_r / kappa_r - H) l + H, H the smallest rho_r / kappa_r.
// Nothing when work_doubles (the record room, four doubles a record) is
// below 400. 1 when a cut was filed; the rows used are marked.
int find_GUBCOV_ivbndlb_xj_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                                const double *x, int work_doubles);

// Rewrites slack pooled cuts in place: pass 1 turns a slack two-term
// disaggregation cut over a continuous column c into c's violated variable
// upper bound x_c <= u_c z (two binaries are never rewritten); pass 2
// regenerates each slack implied-bound cut from its own terms and takes the
// generator's most violated cut of more than two terms. A rewrite needs a
// violation above max(1e-4, tol). The number of cuts rewritten.
int check_slack_disagg_cuts(cut_ctx *ctx, cutgenar *cg, const double *x, double tol, int pass1,
                            int pass2);

// Cuts sum_v v - G z <= 0 over the continuous columns v that the binaries
// of one GUB-like row switch (v <= u y) and that one upper column z bounds
// (v <= rho_v z through rows with right-hand side 0): at most c of the
// binaries are on, so G is the sum of the c largest ratios; or the form
// with one binary y* taken out, sum_{v != v*} v - (G - W) z + W u_z y* <=
// W u_z. Runs only when some two-column row with right-hand side 0 (within
// the zero tolerance) reads as v - r y <= 0. 1 when a cut was filed.
int find_invar_invbndup_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                             const double *x);

// Which disaggregation row switches each column (variable-upper-bound rows
// whose binary at its off value forces their other columns to 0).
struct disagg_marks {
  std::vector<int> col_row;     // per column: the switching row, -1 none
  std::vector<int> row_switch;  // per row: its binary + 1, negated when read complemented; 0 none
};
// Fills the marks at the point x; a column switched by several rows goes
// to the one whose binary gives it the smallest bound z u at x.
void setup_disagg_marker(cut_ctx *ctx, cutgenar *cg, const double *x, disagg_marks *dm);

// General disaggregation cuts sum_group M x - J z <= 0 (+ J z <= J for a
// complemented z) over the rows order[start..end-1] (order null: the rows
// start..end-1): a group is two or more columns of the row, all with
// positive coefficient M, switched by the same disaggregation row; J is the
// room the row leaves them. fixedkeep: fixed columns stay out of the room
// (else their contribution is moved out of it). mode 0 files the most
// violated group of a row, 1 every violated group, 2 every group. The
// number of cuts filed (each also counted in stats, when given).
int find_gen_disagg_cuts(cut_ctx *ctx, cutgenar *cg, const int *order, int start, int end,
                         int limit, int *counter, double viol, const double *x, int fixedkeep,
                         int mode, cut_stats *stats);

// The binary cover ("COFR") of one demand row of e entries (ind, a, rhs b,
// row type 0 'E', 1 'L', -1 'G'): the recorded upper links x_j <= u_j y_j
// of its continuous columns must supply what the other columns leave, so
// at least K of the literals must be on (K from the largest capacity below
// the demand), or one that meets it alone. keep_fixed 0 moves fixed
// columns' contributions out of the demand. 1 when the cut was filed, 0
// when there was none, -1 when the funnel refused it. Rows of more than 24
// entries, with two columns on one binary, or a linked integer column give 0.
int check_bcover_row(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter, int e,
                     double b, double tol, const int *ind, const double *a, int keep_fixed,
                     int rowtype);
// check_bcover_row on every row flagged as a binary-cover row (row flag
// 0x20000) not used yet in the pass, except equalities with right-hand side
// 0; stops at a refusal. The number of cuts filed.
int check_bcover_rows(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                      double tol);

// The tree's light pass at the node's point and bounds: plant-location
// member cuts (bit 16), and under bit 32 the per-column cuts of the
// variable-upper-bound rows, the implication cuts of rows with one binary
// (both only on rows with an integer column of range one) and the general
// disaggregation cuts. The cuts filed are added to *added; 1 when any was.
int add_plan_disagg(bnbdata *bnb, int *added, int cut_budget, int cut_level);

// Dominance cuts ("WH", sense >=) at the root: for each integer column j of
// exactly two inequality rows, with a strictly positive cost (minimising
// sense), that helps one row N and burdens the other, and whose lower bound
// already leaves N at most |a_N| of slack, the cut sum a x >= b_N - |a_N|
// over N read as sum a x <= b_N. Every optimal solution keeps it: one with j
// above its bound and more slack in N would improve by lowering j. The
// number of cuts filed; rows that gave a cut attempt are marked used.
int check_cut_cols(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                   double tol);

// What an implied cover cut reads: bounds, right-hand sides net of fixed
// columns, and per column -1 for the members of the group being processed.
struct imply_cover_view {
  const double *lb;
  const double *ub;
  const double *rhs;
  const int *mark;
};
// Implied cover cut ("WH", >=) of row r for the marked group: with a cover
// of r's other literals on, the group's pivot is off in every optimum. 1
// filed (row_done[r] set when given), 0 none, -1 the funnel refused it or the
// knapsack solver failed.
int check_for_imply_cover_cut(cut_ctx *ctx, int r, const imply_cover_view &V, const double *x,
                              int limit, int *counter, double tol, int *row_done);
// The only row binary or integer column j may make worse when moved against
// its cost (strictly positive cost: lowered; negative: raised), -1 when j
// has no cost, sits in an equality, in several such rows, or is
// semi-continuous.
int imply_cover_row(const search_view &sv, const double *lb, const double *ub, int j);
// The cheap tree pass's implied cover cuts over the bounds of the whole
// model: the costly binaries (only branch_col when >= 0) grouped by the one
// class-2 row they help. The number of rows that gave a cut.
int bnb_check_cut_cols_in_tree(bnbdata *bnb, int *added, int limit, const double *x, double tol,
                               int branch_col);
