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
#include "foundation/scratch_vec.h"
#include "foundation/lt_time.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/data/sclist.h"
#include "mip/pool/cgraph.h"
#include "presolve/poststack.h"

#include <vector>

struct ZQmodel;

constexpr double PRESOLVE_INF = LPD_INF;
constexpr double PRESOLVE_INF_TEST = LPD_INF_TEST;
constexpr int PRESOLVE_IINF_UP = LPD_IINF_UP;
constexpr int PRESOLVE_IINF_LO = LPD_IINF_LO;

struct prepar {
  double inttol;   // integrality tolerance
  double ztol;     // zero tolerance
  double feastol;  // feasibility tolerance
};

struct presize {
  int ncons;       // rows left
  int nvars;       // columns left
  int spare;       // not used yet
  int nint;        // integer columns left
  int nbin;        // binary columns left
  int nnzA;        // nonzeros left
  ZQmodel *model;  // model presolved (log, time), not owned
};

struct prestate_rec {
  poststack stack;  // first member
};

// colinfo bit: the column is named by a conflict edge that holds for one
// optimum only (a dual argument: the integer-equality rows, the rounding of
// binaries, proportional rows with binary tails). Later dual reductions
// that reason over the rows alone do not see such an edge and could keep
// another optimum, one that breaks it: they leave the column alone.
constexpr int COLI_DUALEDGE = 0x400;

// What the full row classification left behind: the state it read and
// wrote, byte for byte, and the column-classification output it gave its
// caller. A later call that finds the same state has nothing to redo.
struct rowclass_memo {
  scratch_vec<unsigned char> state;
  std::vector<int> colout;
  bool valid = false;
};

// The place of one row's (or column's) len entries in a memo's shared
// entry store: its room is reused while it holds them, else new room is
// taken at the end of the store (the old room is left, and the memos empty
// themselves once such room outgrows the model).
template <class Slot, class Entry>
Entry *memo_room(Slot &r, std::vector<Entry> &store, int len) {
  if (len > r.cap) {
    r.at = static_cast<int>(store.size()), r.cap = len;
    store.resize(store.size() + static_cast<size_t>(len));
  }
  return store.data() + r.at;
}

// What the row rewrites read of each row they left unchanged at a pass
// after the first (the first one allows more work): the row's entries and
// sense, and for each entry its column's bounds, entry count and kind, byte
// for byte, with the conflict edges the pass asked for on the row. A later
// pass that finds the same inputs would leave the row again and ask for the
// same edges.
struct tight_memo {
  struct entry {
    double a, lb, ub;
    int j, cnt, kind;
  };
  struct row {
    double rhs = 0.0;
    int type = 0;
    bool held = false;                // the row's inputs below are those of its latest pass
    int at = 0, len = 0, cap = 0;     // entries in ent[at, at + len), room for cap
    int eat = 0, elen = 0, ecap = 0;  // edge literal pairs in edges[eat, eat + 2 elen)
  };
  std::vector<row> rows;
  std::vector<entry> ent;
  std::vector<int> edges;
  // What every kept row depends on besides its own inputs (room: the
  // graph has room for every column of the model, so edges are asked for).
  int cgn = -1, room = -1;
  const cgraph *cg = nullptr;
  double ztol = 0.0, inttol = 0.0, feastol = 0.0;
};

// The integer divisor test of each row as the right-hand-side rounding last
// made it, with what it read: per entry the column, the coefficient bit for
// bit, whether the column is present and whether it is integer. A row that
// reads the same again has the same answer.
struct rowgcd_memo {
  struct entry {
    double a;
    int j, kind;
  };
  struct row {
    bool held = false;
    int at = 0, len = 0, cap = 0;  // entries in ent[at, at + len), room for cap
    int r = 0, d = 1, ncont = 0;   // the test's answer
  };
  std::vector<row> rows;
  std::vector<entry> ent;
  int m = -1;
  double ztol = 0.0, inttol = 0.0;
};

// What the general column stage of the rounded bound tightening read of
// each column it left unchanged on its plain path (the dual limits and the
// step test, none of the row stages that read whole rows): the column's
// bounds, cost, count and kind, and per entry the row's sense, flags, term
// count and activity sums, with its slack partner's count, kind, bounds,
// cost and coefficient, bit for bit. A column that reads the same again
// is left again, with the same answer for the singleton step.
struct rbt_memo {
  struct entry {
    double a = 0.0, minres = 0.0, maxres = 0.0;
    double g = 0.0, scost = 0.0, slb = 0.0, sub = 0.0;  // the slack partner's
    int i = 0, flags = 0, type = 0, nnz = 0, nmin = 0, nmax = 0;
    int slack = 0, scnt = 0, sint = 0;
  };
  struct col {
    double lb = 0.0, ub = 0.0, lo = 0.0, hi = 0.0, cost = 0.0;
    int cnt = 0, kind = 0;
    bool held = false, next = false;
    int at = 0, len = 0, cap = 0;  // entries in ent[at, at + len), room for cap
  };
  std::vector<col> cols;
  std::vector<entry> ent;
  double ztol = 0.0, feastol = 0.0, inttol = 0.0, objsign = 0.0;
};

// The single-row classification of each row as last made, with what it
// read: the row's sense, flags, right-hand side and activity sums, and per
// entry the column and the coefficient, with the column's bounds and
// integer position, bit for bit, and whether it is removed (the sign of its
// entry count). A row that reads the same again has the same answer
// (row_class.cpp).
struct rowclass_irow_memo {
  struct entry {
    double a, lb, ub;
    int j, cnt, kind;
  };
  struct row {
    bool held = false;
    int at = 0, len = 0, cap = 0;  // entries in ent[at, at + len), room for cap
    double rhs = 0.0, minres = 0.0, maxres = 0.0;
    int type = 0, flags = 0, nnz = 0, nmin = 0, nmax = 0;
    int cls = 0, infeasible = 0, intflag = 0;  // the answer
  };
  std::vector<row> rows;
  std::vector<entry> ent;
  int m = -1;
  double ztol = 0.0, feastol = 0.0;
};

struct predata {
  // working model (arrays over its columns and rows, owned by the working data)
  char *isbin;      // [n] 1 for a binary column
  double *lb;       // [n] lower bounds
  double *ub;       // [n] upper bounds
  double *rhs;      // [m] right-hand sides
  double *cost;     // [n] costs
  int *colcnt;      // [n] live entries per column, -1 removed
  lpdata *lp;       // working model with its row activity bookkeeping
  ipdata *ip;       // integer data
  char *impint;     // [n] 1 for a column found implied integer
  cgraph *cg;       // conflict graph, null when none
  int *colinfo;     // [n] COLI_* bits per column
  int *gubrow;  // two 1-based row references per integer column
  prestate_rec prestate;  // postsolve stack
  prepar par;       // tolerances
  // time limit
  double tlimit;    // seconds allowed, negative none
  lt_time tstart;   // start of the presolve
  SClist *sclist;   // semicontinuous columns, null when none
  // matrix room management
  int *colmarks;    // [n] scratch marks of the passes, zero between uses
  int *colroom;     // [n] spare entry slots per column
  int *rowroom;     // [m] spare entry slots per row
  int nroomreq;     // requests for more room since the last compaction
  // pass state
  int bndmoved;     // a bound moved in the current pass
  int intsdone;     // the implied-integer scan ran
  int nfixed;       // columns fixed so far
  // A column fixing met a column already fixed against what it implies (a
  // conflict neighbour fixed at the value the edge forbids, or a set-packing
  // row it consumed left with no room): the model has no point. The kernel
  // only records it; the pass loop turns it into the infeasible verdict.
  int fixconflict;
  int tight_calls;  // completed row-tightening passes (the mixed-row rewrites look at it)
  int coef_rewrites;  // 1 when the level allows stages that rewrite rows' coefficients
  int elim_calls;   // eliminator calls made by this presolve (the first runs light)
  // GUB fixing pass (mip_gub_fix.h)
  int *rowtag;      // [m] per-row scratch of the passes, zero between uses; null when none
  int gubmerge;     // two-member GUB merging may run (cleared when it merges nothing)
  int gublift;      // GUB lifting by column probing may run (>= 1); -1 once it changed
  int gubflag;      // the GUB pass may add conflict edges (set at the start, cleared by the pass)
  // nonlinear data carried into the reduced model
  int *conestat;           // [cones] 0 kept, -1 settled by the cone checks; null keeps every cone
  struct qp_transfer *qpx; // quadratic transfer terms, null when none
  rowclass_memo rcmemo;    // the last full row classification (row_class.cpp)
  rowclass_irow_memo irmemo;  // the single-row classification of each row (row_class.cpp)
  tight_memo tmemo;        // rows the row rewrites left alone (mip_row_tighten.cpp)
  rowgcd_memo gmemo;       // the rows' divisor tests (mip_rhs_tighten.cpp)
  rbt_memo rmemo;  // columns the rounded bound tightening left alone (mip_round_general.cpp)
};

// Whether column j carries COLI_DUALEDGE: a dual reduction that reasons over
// the rows alone leaves such a column as it is.
inline bool col_dual_marked(const predata *pd, int j) {
  return pd->colinfo && (pd->colinfo[j] & COLI_DUALEDGE);
}
// Marks columns a and b for a conflict edge of a dual argument; false when
// the model keeps no column marks (such an edge is then not added).
inline bool mark_dual_edge(predata *pd, int a, int b) {
  if (!pd->colinfo) return false;
  pd->colinfo[a] |= COLI_DUALEDGE, pd->colinfo[b] |= COLI_DUALEDGE;
  return true;
}

// Pass status of every reduction.
enum : int {
  PRESOLVE_PASS_NONE = 0,     // nothing changed
  PRESOLVE_PASS_CHANGED = 1,  // something changed
  PRESOLVE_PASS_COMPACT = 2,  // changed, and entries went: compact the matrix copies next
  PRESOLVE_PASS_NOMEM = 3,
  PRESOLVE_PASS_INTERRUPT = 4,
  PRESOLVE_PASS_TIMELIMIT = 5,
  PRESOLVE_PASS_INFEASIBLE = -1,
  PRESOLVE_PASS_UNBOUNDED = -2,
  // An unbounded direction was found while feasibility is not known: the
  // model is infeasible or unbounded.
  PRESOLVE_PASS_INFORUNB = -3,
};

// Whether a pass status ends the caller's stages: an error, a stop or a
// verdict (anything outside NONE .. COMPACT) is handed up at once.
inline bool presolve_stops(int status) {
  return status < PRESOLVE_PASS_NONE || status > PRESOLVE_PASS_COMPACT;
}

// Evaluates a pass status (an expression, often `r = pass(...)`) and
// returns it from the caller when it stops the caller's stages.
#define PRESOLVE_TRY(expr)                                                 \
  do {                                                                     \
    const int presolve_try_status_ = (expr);                               \
    if (presolve_stops(presolve_try_status_)) return presolve_try_status_; \
  } while (0)

// The status of a stage or a group of stages once the fixings' conflict
// record is read: after a conflict (predata::fixconflict) the model is
// infeasible whatever the stages went on to find; a failed push, an
// interrupt and the time limit stay what they are.
inline int with_fix_conflict(const predata *pd, int status) {
  if (!pd->fixconflict || status == PRESOLVE_PASS_NOMEM || status == PRESOLVE_PASS_INTERRUPT ||
      status == PRESOLVE_PASS_TIMELIMIT)
    return status;
  return PRESOLVE_PASS_INFEASIBLE;
}

// The error code a driver reports for a pass status (0 for statuses that
// are not errors).
int presolve_pass_status_error(int status);
