// The rounding heuristic that runs on a MIP working copy before any
// relaxation is solved: it classifies the model, tries monotone-column
// rounding, GUB-row rounding and the one-GUB and zero rounding programs in a
// fixed order, and installs the first point that passes the feasibility and
// objective tests, either as the model's incumbent (model mode) or into the
// caller's buffers (buffer mode, for branch and bound at the root).
//
// Every scheme works on the records a caller lends (`mip_round_call`): the
// working copy, its integer data, the work arrays. Nothing keeps state
// between calls; the scratch arrays `col_iwork` and `row_iwork` are all zero
// on entry and on return.
#pragma once

#include <cstdint>
#include <vector>

#include "mip/presolve/mip_pre_round.h"

struct lpdata;
struct ipdata;
struct BandBPam;
struct ZQmodel;

// ---- Entry ---------------------------------------------------------------------

// Where a point found in buffer mode goes.
struct mip_round_buffer {
  double *x = nullptr;    // [n] the delivered point
  double obj = 0.0;       // its objective
  double infeas = 0.0;    // its largest row violation
  int found = 0;          // 1 when a point was delivered
};

// Model mode: a point found becomes the model's MIP incumbent. 0, or 2017 /
// 2023 when the poll after an install says time is up or the run is to stop.
int mip_try_get_round_mip_solution(const mip_round_call *call);
// Buffer mode: a point found goes to out (out->x must hold n values); the
// model's solution block is not touched. Always 0.
int mip_try_get_round_mip_solution_ext(const mip_round_call *call, mip_round_buffer *out);

// ---- Candidate records and their orders --------------------------------------

// One sort record: a column (or a row), a tie-break count and a key.
struct round_cand {
  int32_t index;
  int32_t len;
  double key;
};
static_assert(sizeof(round_cand) == 16, "the candidate record is 16 bytes");

// Keys ascending (within 1e-10 equal), then len ascending: the heuristics'
// `compare_vec2_el` (mip/heur/heur.h), whose wide record has this layout.
// Negative len first, then as round_cmp_key_len.
int compare_vec3_el(const void *a, const void *b);
// len ascending, then keys ascending (within 1e-10 equal).
int compare_vec2_el_setpar(const void *a, const void *b);

// ---- Shared working state of the schemes -------------------------------------

struct round_tols {
  double ztol = 1e-10;    // cost and value comparisons
  double feastol = 1e-7;  // row feasibility
  double inttol = 1e-6;   // integrality
};
round_tols round_tols_of(const BandBPam *bb);

// The model as the schemes read it, with the point and residuals they move.
struct round_ctx {
  lpdata *lp = nullptr;
  const ipdata *ip = nullptr;
  const double *lb = nullptr, *ub = nullptr, *rhs = nullptr, *cost = nullptr;
  round_tols tol;
  int n = 0, m = 0;
  double s = 1.0;          // objsign
  double *x = nullptr;     // [n] trial point
  double *resid = nullptr; // [m] rhs - A x
  int *colmark = nullptr;  // [n]
  int *collist = nullptr;  // [n]
  int *rowmark = nullptr;  // [m]
  int *changelog = nullptr;  // [2n]
};

bool round_is_int(const round_ctx &c, int j);
double round_int_lb(const round_ctx &c, int j);  // integer lower bound (or lb when infinite)
double round_int_ub(const round_ctx &c, int j);
int round_row_class(const lpdata *lp, int i);
int round_col_class(const lpdata *lp, int j);
int round_col_len(const lpdata *lp, int j);
// x[j] moves to v; resid and *obj follow (obj may be null).
void round_move(round_ctx &c, int j, double v, double *obj);
// resid = rhs - A x from scratch.
void round_residuals(const round_ctx &c, double *resid);
// Largest violation of a residual vector over every row but N rows.
double round_slack_feas(const lpdata *lp, const double *resid);

// ---- Classes and levels ----------------------------------------------------------

// Semi-free rows, chain columns (classes 21, 22) and the zero-level row
// flag. 0 for a nonlinear model, else 1.
int find_level_round_vars_lp(round_ctx &c, int *iwork, int isize);
// Problem class 0, 1, 3 to 9 or 13; colstate and rowstate zero on return.
int mip_find_mip_prob_class(const round_ctx &c, int *colstate, int *rowstate);

// ---- List rounding ----------------------------------------------------------------

// Orders records by rounded cost magnitude: improving ones first by
// decreasing magnitude, then the others by increasing magnitude. 1.
int sort_cols(const round_ctx &c, int count, round_cand *recs, std::vector<int> &sortidx);
// Candidate-list finish shared by list rounding and monotone rounding: sort,
// partial moves or the repair variant over recs. 1 done, 0 repair gave up.
int round_candidates(round_ctx &c, std::vector<round_cand> &recs, double *obj);
// Deferred columns (collist[0..ndef)): the value nearest zero the rows
// allow, rounded toward the safe side for integer columns.
void round_place_deferred(round_ctx &c, int ndef, double *obj);
// Rounds the listed columns. 1 done, 0 repair gave up, -2 unbounded pull.
int round_list(round_ctx &c, std::vector<round_cand> &recs, double *obj);

// ---- Schemes (each answers how the driver goes on) ---------------------------------

enum class scheme_end { install, none, zero_gate, next };
scheme_end round_monotone(round_ctx &c, double *obj);
scheme_end round_gub_rows(round_ctx &c, double *obj);

// ---- Rounding programs ----------------------------------------------------------------

// The zero rounding program: 1 when c.x holds a point that passed the
// strict check of every row (c.resid its slacks), else 0. colstate and
// rowstate are all zero on return.
int try_get_mip_sol_zero_round_prg(round_ctx &c, int *colstate, int *rowstate);
// Whether the zero program's repair ladder gives up with this many rows of
// m still violated after its fixed sweeps: more than 100, or one in ten.
bool zero_ladder_gives_up(int violated, int m);
// The one-GUB rounding program, for models of GUB rows and columns that
// move one way (problem classes 8 and 9): 1 when c.x holds a point whose
// every row holds and whose integer columns are integral (c.resid its
// slacks), else 0. colstate and rowstate are all zero on return.
int try_get_mip_sol_onegub_round_prg(round_ctx &c, int *colstate, int *rowstate);
// The integer-variable rounding program, for models whose rows are nearly
// all removed, semi-free or zero-level: fixed columns at their bound, the
// columns of zero-level rows at 0 and one member at 1 in every remaining
// GUB row, left in c.x. Always 0: it reports no point, and the driver does
// not offer it. colstate and rowstate are all zero on return.
int try_get_mip_sol_invar_round_prg(round_ctx &c, int *colstate, int *rowstate);
