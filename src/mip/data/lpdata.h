// lpdata: the working copy of a model that MIP presolve, the continuous
// presolve, branch and bound and the heuristics share. It holds the matrix in
// both orientations, the objective as a sparse list with its cost levels, row
// types and optional bound copies, the row and column class codes with their
// flag words, the row activity bounds and the marks of every nonlinear part.
//
// The record is a plain structure that the caller owns (a local, or embedded
// in the search record). lpdata_allocate fills it from a model and
// lpdata_delete frees everything it owns and clears it, so a cleared record
// can always be deleted again. Every row array has room for m + c rows and
// every column array room for n + e columns (c and e given at allocation).
//
// The class codes, flag words and activity services are declared in the
// companion headers lpdata_classify.h, lpdata_activity.h and
// lpdata_tighten.h; the integer view is ipdata.h, the semi-continuous links
// sclist.h.
#pragma once

#include <cstdint>

#include "foundation/lmat.h"

struct ZQmodel;

// ---- Infinity conventions of the MIP working data --------------------------
constexpr double LPD_INF = 1e30;       // a bound made infinite is stored as +-1e30
constexpr double LPD_INF_TEST = 1e28;  // finite strictly inside +-1e28
constexpr int LPD_IINF_UP = 2147483645;    // integer upper bound infinite from here up
constexpr int LPD_IINF_LO = -2147483646;   // integer lower bound infinite from here down
constexpr int LPD_IINF_UP_STORE = 2147483647;        // stored infinite integer upper bound
constexpr int LPD_IINF_LO_STORE = -2147483647 - 1;   // stored infinite integer lower bound

// Finite tests of the conventions.
inline bool lpd_lb_finite(double l) { return l > -LPD_INF_TEST; }
inline bool lpd_ub_finite(double u) { return u < LPD_INF_TEST; }
inline bool lpd_ilb_finite(int l) { return l > LPD_IINF_LO; }
inline bool lpd_iub_finite(int u) { return u < LPD_IINF_UP; }

// ---- Row types (lpdata.rowtype) --------------------------------------------
constexpr int LPD_ROW_EQ = 0;    // equality
constexpr int LPD_ROW_LE = 1;    // less-or-equal
constexpr int LPD_ROW_GE = -1;   // greater-or-equal
constexpr int LPD_ROW_FREE = -2; // free (objective-like) row

// ---- Row flag word (lpdata.rowflags) ---------------------------------------
constexpr int ROWF_INTCOEF = 0x1;        // every free coefficient integral within tol
constexpr int ROWF_UNSAFE = 0x2;         // activity bounds unsafe: recompute before use
constexpr int ROWF_REMOVED = 0x4;        // row removed (presolve)
constexpr int ROWF_SEMIFREE_SEEN = 0x8;  // transient mark of the semi-free row pass
constexpr int ROWF_NONLINEAR = 0x10;     // nonlinear row (copied from rowmark)
constexpr int ROWF_EQLIKE = 0x20;        // row may be treated as an equality
constexpr int ROWF_INEXACT = 0x40;       // a large coefficient or change entered the sums
constexpr int ROWF_ORIENT_LO = 0x80;     // orientation mark read by the column classification
constexpr int ROWF_ORIENT_UP = 0x100;    // orientation mark read by the column classification
constexpr int ROWF_SEMIFREE_NEAR = 0x200;  // transient mark of the semi-free row pass
constexpr int ROWF_SCLINK = 0x400;       // links a semi-continuous column to its binary
constexpr int ROWF_SLACKCOLS = 0x1000;   // every column of class 3/4, implied-slack or short
constexpr int ROWF_SEMIFREE = 0x2000;    // semi-free row
constexpr int ROWF_MANYGUB = 0x8000;     // more than 3 binaries that belong to set-packing rows
constexpr int ROWF_BINCOVER = 0x20000;   // binary cover row (branch-and-bound set-up)
constexpr int ROWF_COEFCHG = 0x80000;    // a coefficient changed by a node modification
constexpr int ROWF_GUBOVERLAP = 0x100000; // a GUB set holds two of the row's knapsack binaries
constexpr int ROWF_NOPRIO = 0x200000;    // skipped by the branching-priority pass
constexpr int ROWF_VUBCOEF = 0x800000;   // the row received a link coefficient modification

// ---- Row mark word (lpdata.rowmark) ----------------------------------------
constexpr int ROWM_SLACK_NEG = 0x2;      // implied-slack equality row, first orientation
constexpr int ROWM_SLACK_POS = 0x4;      // implied-slack equality row, second orientation
constexpr int ROWM_CONFLICT = 0x8;       // the row implies a pairwise conflict of binaries
constexpr int ROWM_NONLINEAR = 0x10;     // nonlinear row (set at allocation)
constexpr int ROWM_REEXAMINE = 0x200;    // presolve: row marked for re-examination
constexpr int ROWM_ELIMINATED = 0x800;   // presolve: row changed by an elimination

// ---- Column flag word (lpdata.colflags) ------------------------------------
constexpr int COLF_SLACKROW = 0x2;       // the column has an implied-slack row
constexpr int COLF_IMPLINT = 0x8;        // integrality implied by set-packing and cover rows
constexpr int COLF_NONLINEAR = 0x10;     // nonlinear column
constexpr int COLF_GUBPART = 0x20;       // set-packing member / partner of a switching binary
constexpr int COLF_ONEDIR = 0x40;        // inequality rows only, one entry alone in a direction
constexpr int COLF_TOUCHED = 0x40;       // the same bit as the presolve postsolve stack sets it:
                                         // the column was recorded by a reduction
constexpr int COLF_BYFIRSTROW = 0x80;    // classed 10 or 11 by its first row
constexpr int COLF_ONEDIR180 = 0x100;    // with 0x40: the lone entry lies in an oriented row
constexpr int COLF_CONEHEAD = 0x200;     // head member of a cone
constexpr int COLF_CONEMEM = 0x400;      // other cone member
constexpr int COLF_BIGM = 0x800;         // big-M column (first test)
// 0x1000 is left free: the mark "a flow, disaggregation, variable-bound or
// implication cut of the current cut call holds the column" lives in the cut
// call's own column marks (CUT_MARK_DISAGG) and ends with the call.
constexpr int COLF_SEMICONT = 0x2000;    // semi-continuous column switched by a binary
constexpr int COLF_SWITCH = 0x4000;      // binary that switches a semi-continuous column
constexpr int COLF_BOTHGUB = 0x10000;    // in set-packing rows of both orientations
constexpr int COLF_NOROWS = 0x20000;     // no row left once semi-free rows are ignored
constexpr int COLF_PASSCLEAR = 0x200000; // cleared at the start of every classification pass
constexpr int COLF_POSD = 0x1000000;     // member of a positive-semidefinite block
constexpr int COLF_BIGM2 = 0x2000000;    // big-M column (second test)

// ---- Objective flags (lpdata.obj_flags) ------------------------------------
constexpr int OBJF_UNSAFE = 0x2;         // objective activity bounds unsafe
constexpr int OBJF_NONLINEAR = 0x10;     // the objective has nonlinear terms
constexpr int OBJF_INEXACT = 0x40;       // a large coefficient or change entered the sums

struct lpdata {
  // Matrices
  lmat *acol;    // matrix by columns: n vectors, room for n + e; rows ascending per column
  lmat *arow;    // matrix by rows: m vectors, room for m + c
  lmat *aspare;  // a further matrix slot; freed with the record

  // Objective as a sparse list and its activity
  int *obj_ind;        // columns of the objective nonzeros, ascending (int block)
  double *obj_val;     // their coefficients (own allocation, obj_nnz entries)
  double *obj_cost;    // n + e: the same costs by column, 0 elsewhere (obj_val's block)
  int obj_ncost;       // entries of obj_cost
  int obj_nnz;         // columns with |c_j| above the allocation tolerance
  int obj_flags;       // OBJF_* word
  int obj_nterm;       // objective terms counted by the activity set-up
  int obj_nmin;        // finite contributions to the objective minimum
  int obj_nmax;        // finite contributions to the objective maximum
  int obj_nupd;        // incremental objective updates since set-up
  double obj_maxres;   // minus the finite part of the objective maximum
  double obj_minres;   // minus the finite part of the objective minimum
  double *obj_dense;   // optional dense objective (n) of a caller; not owned
  ZQmodel *obj_model;  // model whose cost vector serves as the dense objective
  int obj_nlin;        // nonlinear objective terms (quadratic entries + nonlinear columns)
  double obj_cmax;     // largest |c_j| above the tolerance
  double obj_clast;    // |c_j| of the last column whose cost is above the tolerance
  double obj_cutoff;   // cutoff set by branch and bound; read by bound tightening

  // Row types, int block and class codes
  int *rowtype;          // m + c: LPD_ROW_*; head of the int block, which it owns
  unsigned iblock_len;   // ints in the int block
  int *rowwork;          // m + c + 2 ints in the int block (branch-and-bound mode)
  char *rowclass;        // m + c + 1: sense letters until classified, then row classes
  char *rowsense;        // m + c + 1: sense letters at allocation; 1 marks a soft knapsack
  int *sk_col;           // m: overflow column of a soft-knapsack row (allocated on need)
  int sk_count;          // soft-knapsack rows recorded
  int16_t *colclass;     // n + e + 1: column class codes
  void *cwork;           // a further buffer slot; freed with the record
  int *col_pair_lo;      // per column, attached by the branch-and-bound set-up (owns both)
  int *col_pair_up;      // per column, inside col_pair_lo's allocation

  // Dimensions and scalars
  int objsense;     // 1 minimise, -1 maximise
  double objsign;   // 1.0, or -1.0 for a maximisation model
  int n;            // columns in use
  int m;            // rows in use
  int ncone;        // cones
  int nposd;        // positive-semidefinite blocks
  int nnz;          // matrix nonzeros kept in acol
  int mcap;         // m + c, row capacity
  int ecap;         // e, extra column room
  int eused;        // extra columns used so far
  double objconst;  // objective constant
  double tol;       // coefficient tolerance given at allocation
  int has_acol;     // 1 once acol was built
  int has_arow;     // 1 once arow was built
  int has_a;        // 1 once both were built
  int rowlock;      // rows may not be renumbered or substituted into while nonzero (nothing sets it
                    // yet)

  // Optional copies of the bounds and right-hand sides
  double *lb;    // n + e; one block of 2(n + e) + m + c doubles
  double *ub;    // n + e, at lb + n + e
  double *rhs;   // m + c, at ub + n + e
  char *sense;   // m + c sense letters
  lmat *acol0;   // unchanged column copy with every stored coefficient (zeros included)

  // Row activity bounds (see lpdata_activity.h)
  int *row_nmin;       // m + c: finite contributions to the minimum activity
  int *row_nmax;       // m + c: finite contributions to the maximum activity
  int *row_nnz;        // m + c: terms counted (slack of an inequality included)
  int *rowflags;       // m + c + 1: ROWF_* word
  double *row_maxres;  // m + c: rhs minus finite part of the maximum; 2(m + c) + 1 block
  double *row_minres;  // m + c: rhs minus finite part of the minimum; row_maxres + m + c
  double *row_amax;    // m + c + 1: largest |a_ij| seen by the activity set-up
  int *row_nupd;       // m + c: incremental updates since set-up
  int nunsafe;         // rows flagged unsafe by the incremental updates

  // Column flags, row marks and nonlinear counts
  int *colflags;     // n + e + 1: COLF_* word
  int *rowmark;      // m + c + 1: ROWM_* word
  int nnlrow;        // rows marked nonlinear
  int is_nonlinear;  // 1 with quadratic, conic, semidefinite or instruction-list parts
  int nqc;           // quadratic entries
  int nconemem;      // cone memberships
  int nposdmem;      // semidefinite-block memberships
  int nlp_convex;    // 1, or the model's NLP convexity parameter for nonlinear models

  // Objective levels (branch-and-bound mode)
  int nobjlev;        // number of objective levels
  int *objlev;        // n + e: level of each column (int block)
  int *objlev_order;  // n + e: columns by ascending level (int block)

  // Read bookkeeping
  int ndropped;     // coefficients dropped below the tolerance when acol was read
  int zpair_count;  // entries in zpairs
  int *zpairs;      // (column, row) pairs of stored zeros written back on restore; owned
  double ratio_max; // largest max/min coefficient ratio of a row (1.0 after allocation)
  int ratio_row;    // the row that has it, -1 when none exceeds 1
  ZQmodel *model;   // the model the record was built from (not owned)
};

// Fills a cleared record from a model. keep_bounds asks for lb/ub/rhs/sense,
// row_bounds for the activity-bound arrays, bnb_mode for the objective
// levels. Returns 0, 2001, 2015 or the error of the dimension query; on any
// error the record is freed and cleared.
int lpdata_allocate(ZQmodel *model, int keep_bounds, int row_bounds, lpdata *lp, int c, int e,
                    double tol, int nnz_extra, int nl_unit, int bnb_mode);
// Marks the instruction-list parts (columns 0x10, rows 0x10); 0 or 2001.
int lpdata_load_nlp_set_nlp_flags(ZQmodel *model, lpdata *lp, int nnlp_nnz, int nnlp_obj, int c,
                                  int e);
// Frees every owned array and matrix and clears the record.
void lpdata_delete(lpdata *lp);
// Light set-up without arrays (dimensions, sense, constant, tolerances).
int lpdata_set_dim(ZQmodel *model, lpdata *lp, double tol);
void lpdata_delete_a(lpdata *lp);
void lpdata_delete_acol(lmat **slot);
void lpdata_delete_arow(lpdata *lp);
// 1 when the matrix exists or was built (acol from arow, arow from the model).
int lpdata_create_acol(lpdata *lp);
int lpdata_create_arow(lpdata *lp);
// rmax[i] = largest |a_ij| over active columns; also ratio_max/ratio_row. 0.
int lpdata_set_rmax(lpdata *lp, double *rmax, const int *active);

// Entry of the objective-level sort: a column and its 32-bit float key.
struct lpdata_wsort {
  int col;    // column index
  float key;  // sort key
};
int compare_w_sort(const void *a, const void *b);
void lpdata_print_large();
