// The presolve working record: the working model the presolve kernel
// operates on is the MIP working data (lpdata with its row activity
// bookkeeping, ipdata, SClist) and the conflict graph; this header adds the
// size counters (presize), the tolerance block (prepar) and the record that
// ties them together (predata).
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
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/data/sclist.h"
#include "mip/pool/cgraph.h"
#include "presolve/poststack.h"

struct ZQmodel;

constexpr double PRESOLVE_INF = LPD_INF;
constexpr double PRESOLVE_INF_TEST = LPD_INF_TEST;
constexpr int PRESOLVE_IINF_UP = LPD_IINF_UP;
constexpr int PRESOLVE_IINF_LO = LPD_IINF_LO;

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
  // An unbounded direction was found while feasibility is not known: the
  // model is infeasible or unbounded.
  PRESOLVE_PASS_INFORUNB = -3,
};

// The error code a driver reports for a pass status (0 for statuses that
// are not errors).
int presolve_pass_status_error(int status);
