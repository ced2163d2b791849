// The presolve working record and the working-model data the presolve
// kernel operates on: the matrices with their row activity bookkeeping
// (lpdata), the integer data (ipdata), the conflict graph (cgraph), the
// semi-continuous links (SClist), the size counters (presize) and the
// tolerance block (prepar).
//
// Conventions shared by every reduction:
//  - a column is present while colcnt >= 0 (-1 once removed);
//  - a row is present while rowflag bit 4 is clear (a removed row also has
//    row class 10);
//  - a zero matrix value is no entry, and serves as room for a new nonzero;
//  - real bounds beyond +-1e28 count as infinite, +-1e30 is written;
//  - integer bounds at or above 2147483645 / at or below -2147483646 are
//    infinite.
#pragma once

#include "foundation/lmat.h"
#include "foundation/lt_time.h"
#include "presolve/poststack.h"

struct ZQmodel;

constexpr double PRESOLVE_INF = 1e30;
constexpr double PRESOLVE_INF_TEST = 1e28;
constexpr int PRESOLVE_IINF_UP = 2147483645;
constexpr int PRESOLVE_IINF_LO = -2147483646;

// Row flags (lpdata.rowflag).
constexpr int ROWF_CLASS = 0x1;
constexpr int ROWF_UNSAFE = 0x2;
constexpr int ROWF_REMOVED = 0x4;
constexpr int ROWF_PROTECTED = 0x8;
constexpr int ROWF_NONLINEAR = 0x10;
// Second row flags (lpdata.rowflag2).
constexpr int ROWF2_MARKED = 0x200;
// Column flags (lpdata.colflag).
constexpr int COLF_NONLINEAR = 0x10;
constexpr int COLF_TOUCHED = 0x40;
// Row class of a removed row.
constexpr int ROWCLS_REMOVED = 10;

struct lpdata {
  lmat *acol;      // column-wise matrix
  lmat *arow;      // row-wise matrix
  int flags;       // 2 objective changed, 0x10 nonlinear objective, 0x40 sums drifted
  int objnnz;      // objective nonzeros
  int objnfmin;    // finite contributions to the objective minimum
  int objnfmax;    // finite contributions to the objective maximum
  double objmaxr;  // minus the finite part of the objective maximum
  double objminr;  // minus the finite part of the objective minimum
  int nobjq;       // quadratic objective terms
  int *rowsl;      // 0 equality, 1 <=, -1 >=, -2 free
  char *rowcls;    // row class codes
  short *colcls;   // column class codes
  double objsense;
  int n;
  int m;
  double objconst;
  double zerotol;
  int *nfmin;     // per row: finite contributions to the minimum activity
  int *nfmax;     // per row: finite contributions to the maximum activity
  int *rownnz;    // per row: active nonzeros plus the slack term
  int *rowflag;   // per row flags (ROWF_*)
  double *rmaxr;  // per row: rhs minus finite part of the maximum activity
  double *rminr;  // per row: rhs minus finite part of the minimum activity
  double *rmax;   // per row: largest |a| over present columns
  int *rowwork;   // per row work integer, moves with the row
  int nunsafe;    // rows with ROWF_UNSAFE
  int *colflag;   // per column flags (COLF_*)
  int *rowflag2;  // second per-row flags, or null
  int nlobj;      // nonzero when the objective is nonlinear
  int nqterm;     // quadratic terms of the model
  int ncone;
  int convex;
};

struct ipdata {
  int nint;      // integer columns
  int *intlist;  // the integer columns
  int nspare;
  int *intidx;  // per column: index among the integer columns, -1 continuous
  int *ilb;     // per integer column
  int *iub;     // per integer column
};

// Conflict graph over 2n literals: column j and its complement j + n.
struct cgraph {
  int n;        // columns
  int *head;    // per literal: first edge slot, -1 none
  int *next;    // per slot: next slot of the same literal, -1 end
  int *target;  // per slot: target literal
  int nslot;
  int maxslot;
};

struct SClink {
  int col1;  // binary indicator
  int col2;  // semi-continuous column
  int row1;
  int row2;
  double ratio;
};

struct SClist {
  int cnt;
  SClink *links;
  int *pos;  // per column: entry position + 1, or 0
};

struct prepar {
  double inttol;
  double ztol;
  double feastol;
};

struct presize {
  int ncons;
  int nvars;
  int spare;
  int nint;
  int nbin;
  int nnzA;
  ZQmodel *model;
};

struct prestate_rec {
  poststack stack;  // first member
};

struct predata {
  char *isbin;
  double *lb;
  double *ub;
  double *rhs;
  double *cost;
  int *colcnt;
  lpdata *lp;
  ipdata *ip;
  char *impint;
  cgraph *cg;
  int *colinfo;
  int *gubrow;  // two 1-based row references per integer column
  prestate_rec prestate;
  prepar par;
  double tlimit;
  lt_time tstart;
  SClist *sclist;
  int *colmarks;
  int *colroom;
  int *rowroom;
  int nroomreq;
  int bndmoved;
  int intsdone;
  int nfixed;
};

// Pass status of every reduction.
enum : int {
  PRESOLVE_PASS_NONE = 0,
  PRESOLVE_PASS_NOMEM = 3,
  PRESOLVE_PASS_INTERRUPT = 4,
  PRESOLVE_PASS_TIMELIMIT = 5,
  PRESOLVE_PASS_INFEASIBLE = -1,
  PRESOLVE_PASS_UNBOUNDED = -2,
};

// The error code a driver reports for a pass status (0 for statuses that
// are not errors).
int presolve_pass_status_error(int status);

// Conflict graph services used by the kernel.
void cgraph_delete_vertex(cgraph *g, int j, int both);
void cgraph_get_prt_adj_edges(const cgraph *g, int lit, int *first, const int **next,
                              const int **target);
