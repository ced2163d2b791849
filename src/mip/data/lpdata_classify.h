// Row and column classification of the lpdata working record and the
// structure finders built on it. Row classes name a row's structure
// (set-packing, cover, variable bound, knapsack ...); column classes say how
// a column's entries sit in its rows (dual-fixing candidates, equality-only,
// switches of semi-continuous columns). Presolve reductions, cut separators,
// heuristics and branching choose rows and columns by these codes.
#pragma once

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"

struct ZQmodel;
struct cgraph;

// Row class codes (lpdata.rowclass after classification).
enum : int {
  RCLS_NONE = 0,        // not classified
  RCLS_BIN_UNIT = 1,    // pure binary +-1 row of no special form
  RCLS_KNAPSACK = 2,    // pure binary, general coefficients / non-integral rhs / unsafe
  RCLS_SETPACK = 3,     // set-packing or partitioning row in its own orientation
  RCLS_COVER = 4,       // cover row, orientation +1
  RCLS_SWITCHK = 6,     // unit binaries switched by one coefficient K
  RCLS_VUB = 7,         // one binary switch over bounded non-negative columns
  RCLS_MIX1BIN = 8,     // one binary with other columns incl. continuous
  RCLS_MIXED = 9,       // mixed continuous and several integers
  RCLS_REMOVED = 10,    // empty, free, removed or redundant
  RCLS_SINGLETON = 11,  // one free entry
  RCLS_VARBOUND = 12,   // one binary and one non-binary column
  RCLS_PRECEDENCE = 14, // +-1 binaries of both signs, rhs 0
  RCLS_SETPACK_R = 15,  // set packing, reversed orientation
  RCLS_CONT = 16,       // all free columns continuous
  RCLS_INT_CONT = 17,   // one general integer and one continuous
  RCLS_NONLINEAR = 18,  // nonlinear row
  RCLS_VUB_EXACT = 19,  // exact switch
  RCLS_TIGHT1BIN = 20,  // one binary, row tight at its minimum
  RCLS_COVER_R = 22,    // cover row, orientation -1
  RCLS_BIN_1NU = 23,    // pure binary with one non-unit coefficient
  RCLS_CONT_EQ = 24,    // continuous, equal magnitudes, finite bounding activity
  RCLS_INT_GEN = 25,    // all integer, general coefficients
  RCLS_SWITCHK_R = 26,  // as 6 for an equality in the reversed orientation
  RCLS_VUB_LOOSE = 27,  // as 7 with the sum of maxima above |a_y|
  RCLS_INT_UNIT = 28,   // all integer, coefficients +-1
  RCLS_INT_2CONT = 33,  // one general integer and two or more continuous
  RCLS_CARD = 36,       // cardinality row
};

// Row classification of the whole record (see lpdata_rowcla in the source).
struct lpdata_rowcla_args {
  ZQmodel *model;       // model or null
  char *cls;            // class out per row
  char *sk_marks;       // soft-knapsack marks per row or null
  int *gub_count;       // out: set-packing rows (3, 15, 14)
  int *gub_max;         // out: size bound
  double t;             // feasibility tolerance
  double u;             // unit and equality tolerance
  int precedence;       // 1 asks for class 14
  int *intmap;          // n + m entries or null; row slack entries may be set
  const int *ilb;       // integer bounds for the activity refresh
  const int *iub;       //
  int *prio;            // per column or null
  int *infeasible;      // out: 0, or -1 - i for the first infeasible row
  const double *lb;     // per column or null (then the model's, into work)
  const double *ub;     //
  const double *rhs;    // per row or null
  int rhs_net;          // 1 when rhs excludes fixed columns
  double *work;         // 2n doubles
  int *link;            // out per column
};
int lpdata_rowcla(lpdata *lp, const lpdata_rowcla_args *a);
// The full pass over the listed rows only (ascending), each classified as
// the full pass would; the other rows are left as they stand and the
// set-packing counts are not given. With links, priorities or soft-knapsack
// marks asked for, it is the full pass.
int lpdata_rowcla_rows(lpdata *lp, const lpdata_rowcla_args *a, const int *rows, int nrows);
int lpdata_rowcla_irow(double t, double u, lpdata *lp, int row, int precedence, const int *intmap,
                       const int *ilb, const int *iub, int *infeasible, const double *rhs,
                       const double *lb, const double *ub, const int *removed, int *flags);
int lpdata_rowcla_irow_no_rowbounds(double u, lpdata *lp, int row, const int *intmap,
                                    const double *rhs, const double *lb, const double *ub,
                                    const int *removed, int *flags);
int lpdata_rowcla_eq(lpdata *lp, const char *rowclass, const int16_t *colclass, int nint,
                     double ctol, const int *intmap, const int *intlist, int *count,
                     const int *nrows, const double *cost, const double *lb, const double *ub,
                     const double *rhs, int *work);

// Column classification (out: 2n ints).
int lpdata_colcla(ZQmodel *model, lpdata *lp, int16_t *colclass, const char *rowclass,
                  const int *intmap, const int *active, const double *lb, const double *ub,
                  const double *cost, const double *rhs, int *out, int gubflag, int setflag);
// Drops the calling thread's memo of its last column classification pass
// (the pass keeps what it read and wrote to answer an identical pass again).
void lpdata_colcla_forget();
// Whether the calling thread holds such a memo.
bool lpdata_colcla_memo_held();
// Reduced pass for linear models: the same codes, one char per column,
// without flags, marks, switch detection or the row post-pass.
int lpdata_colcla_no_nlp(lpdata *lp, char *colclass, const char *rowclass, const int *intmap,
                         const int *active, const double *lb, const double *ub);
int find_imply_conts(ZQmodel *model, lpdata *lp, int16_t *colclass, const char *rowclass,
                     const int *intmap, const int *active, const double *lb, const double *ub,
                     const double *cost, const double *rhs, int *out, int gubflag, int setflag);

// Structure finders.
int lpdata_find_bigM_vars(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                          const double *rhs, int *work, double c, double e);
int lpdata_find_bigM_vars2(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                           const double *rhs, int *work, double c, double e);
int lpdata_set_semi_free_row(ZQmodel *model, lpdata *lp, int16_t *colclass, const char *rowclass,
                             const int *active, const double *lb, const double *ub,
                             const double *cost);
void lpdata_set_varpriority_eq(lpdata *lp, const ipdata *ip, const double *lb, const double *ub,
                               ZQmodel *model, const char *rowclass, int *prio, const double *x);
int lpdata_check_if_zero_tol_prg(lpdata *lp, const ipdata *ip, ZQmodel *model, const double *lb,
                                 const double *ub);
int lpdata_insert_gubs_cgraph_j(lpdata *lp, ZQmodel *model, const double *lb, const double *ub,
                                const int *active, cgraph *graph, int j);
int lpdata_insert_plantlocs_cgraph_j(lpdata *lp, ZQmodel *model, const double *lb,
                                     const double *ub, const int *active, cgraph *graph, int j);
