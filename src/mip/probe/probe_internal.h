// State of one probing scan, shared by the files of the probing family:
// the saved integer bounds every trial is restored to, the continuous-bound
// copies the trials tighten, the marks and lists of a trial, the counters
// and the budget of the scan. Nothing outside src/mip/probe/ includes it.
#pragma once

#include <vector>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/probe/probe.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

namespace probe {

constexpr double INF = 1e30;
constexpr int ILO = -2147483646;  // integer lower bound: -inf at or below
constexpr int IUP = 2147483645;   // integer upper bound: +inf at or above
constexpr int BIT_MAXPASS = 1024; // tree presolve level: no stall or work stop
constexpr int BIT_ROUNDRULE = 0x20; // tree presolve level: two-column rule after a probe
constexpr int BIT_TOP_FIX = 2;    // tree presolve level: set-row fixing of a fixed binary
constexpr int LEN_LIMIT = 100;    // column-length limit of continuous propagation
constexpr int STALL_WINDOW = 100; // candidates without a new fixing before the scan stops
constexpr int TIME_EVERY = 50;    // candidates between two time tests
constexpr int TIME_CODE = 5;      // location code of the probing time tests

// Dual data of the root handed to the scan.
struct dual_test {
  double gap = 1e30;   // root cutoff minus root bound
  double factor = 1.0; // cut-off factor
  double td = 1e-6;    // relative tolerance of the cut-off
  double tr = 1e-4;    // margin a redundant row must show
  bool on = false;     // the dual cut-off is in force
};

struct scan {
  bnbdata *b = nullptr;
  int n = 0, m = 0, nint = 0;
  int *savedlb = nullptr, *savedub = nullptr;  // [nint] bounds every trial restores
  double *clo = nullptr, *cup = nullptr;       // [n] continuous copies, or null
  std::vector<int> rowmark;   // [m] row-test marks, zero between trials
  std::vector<int> colmark;   // [n] neighbour marks, zero between trials
  std::vector<int> adj;       // [2n] neighbours of the probed literal
  int nadj = 0;
  std::vector<int> cgq;       // [4n + 4] conflict-graph queue
  std::vector<int> tightwork; // work of the node tightening
  std::vector<int> list;      // [n] implied-bound list
  std::vector<double> pairs;  // [2n] its bound pairs
  std::vector<int> cols;      // [n + 1] restore buffer
  std::vector<double> vals;   // [n + 1]
  int c = 0;                  // implied-bound list count
  int nfix = 0, w = 0, P = 0, K = 0, skip = 0;
  int q = LEN_LIMIT;          // length limit (-1 none)
  bool maxpass = false;
  int changed = 0;
  bool crossed = false;       // a global bound would cross the other: no point exists
  int quick = 0;
  const int *slackmark = nullptr;  // marks of slack probing (rows probed), or null
  // Lift entries the trials learn (null: none are collected). A row holds at
  // most one entry; liftrow[i] is 1 + its index, 0 for none.
  std::vector<lift_el> *lift = nullptr;
  int nlift = 0;
  std::vector<int> liftrow;   // [m]
  std::vector<int> redmark;   // [m] rows the side's row test found redundant
  dual_test dual;
  int *err = nullptr;
};

// Integer position of column j, -1 for a continuous column.
inline int ipos(const bnbdata *b, int j) { return (j >= 0 && j < b->lp.n) ? b->ip.intmap[j] : -1; }
inline int row_class(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }
inline bool is_gub_class(int c) { return c == 3 || c == 15; }

// The search's conflict graph; created (and owned by the tightening state)
// when the search has none yet. Null when it cannot be made.
cgraph *graph_of(bnbdata *b);

struct colview {
  int len;
  const int *idx;
  const double *val;
};
inline colview column(const lpdata &lp, int j) {
  const int s = lp.acol->starts[j], e = lp.acol->starts[j + 1];
  return {e - s, lp.acol->indices + s, lp.acol->values + s};
}
inline colview row(const lpdata &lp, int i) {
  const int s = lp.arow->starts[i], e = lp.arow->starts[i + 1];
  return {e - s, lp.arow->indices + s, lp.arow->values + s};
}

// Integer bound changes of the working record with the activity updates.
void set_ilb(bnbdata *b, int k, int v);
void set_iub(bnbdata *b, int k, int v);
// Puts the working integer bounds back to the saved ones.
void restore(scan &s);
// A global bound of integer position k: working, saved, real and model
// bounds; both fixing counters when it became fixed.
void global_ilb(scan &s, int k, int v);
void global_iub(scan &s, int k, int v);
// Real bounds the trials read: the copies when present, else the working ones.
inline double *rlo(scan &s) { return s.clo ? s.clo : s.b->lb; }
inline double *rup(scan &s) { return s.cup ? s.cup : s.b->ub; }
// Lift entries of a side from the rows its row test found redundant, and
// the dual cut-off of the side through those rows' root duals: -1 cuts the
// side off (nothing recorded then), else 0.
int lift_side(scan &s, int j, int side, const double *x);
// Propagation and row test of one side: <0 infeasible, 0 nothing, >0 changes.
int propagate(scan &s, int j, int dir);
// Node tightening and the LP-tightening rounds of a side; <0 infeasible.
int tighten_side(scan &s, int j, int rounds_limit, bool gub_member);
// Time test of the scan; true when the scan must stop (*err set).
bool time_up(scan &s);
// Conflict-graph fixing and set-row fixing after column j became fixed: -1
// infeasible, else the columns fixed.
int after_fixed(scan &s, int j);

// Implied bounds of both sides of a trial: record (side 1) or combine (side 0).
void check_collist(scan &s, int j, bool record, const double *x);
// Fixes binary j to the other value than side.
void fixe_var(scan &s, int j, int side);
// Bits 2 (no side 1) and 4 (no side 0) from the marks of slack probing.
int test_if_drop_up_down(int j, scan &s);
// Rounds the continuous integer-valued columns of lo/up; 1 when one moved.
int check_imp_ints(scan &s, double *lo, double *up, bool push);
// Puts the continuous copies back to the working real bounds.
void restore_cont_bounds(scan &s);
// Conflict edges of a trial of j (neighbour and row marks set and cleared).
int update_cgraph_probe(scan &s, int j);
// Fixes the other members of the set rows of fixed column j; -1 infeasible.
int bnb_fixe_on_int_j_top(int j, scan &s);

// The probe limit grows by one (never beyond the candidate count).
inline void raise_p(scan &s) { s.P = s.P + 1 < s.K ? s.P + 1 : s.K; }
// One side of a trial of binary (or GUB member) j: set, propagate, tighten,
// conclude, restore. gubmode NOT_GUB for a binary candidate, else the mode
// of check_collist_gub; *passed (optional) tells whether the implied bounds
// were handed on. 1 when the side was infeasible (j is fixed the other way).
constexpr int NOT_GUB = -100;
int side_trial(scan &s, int j, int side, const double *x, int gubmode, bool *passed);
// Implied bounds of the members of a GUB row: mode 1 records, 0 takes the
// hull with the member's bounds, -1 combines and applies.
void check_collist_gub(scan &s, int j, int mode, const double *x);

// Binary trial of column j.
int probe_binary(scan &s, int j, const double *x);
// General-integer trial (dichotomy and shaving) of column j.
// -1 when no value of j is left (the root is infeasible).
int probe_general(scan &s, int j, const double *x);
// GUB-row trial of row r; -1 ends the scan as infeasible.
int probe_gub_row(scan &s, int r, const double *x);
// Replaces binary candidates by their small GUB equality rows.
void choose_gub_rows(scan &s, std::vector<int> &cand);

// Conflict edges between binaries whose values force disjoint ranges on
// long continuous column j through two-column rows; the edges added.
int find_implicationer_col_j(bnbdata *b, int j);
// The step above over the long unprobed continuous columns of the model.
void long_column_edges(scan &s);

// The scan over the candidate list; the fixings made, -1 infeasible.
int scan_list_do_probe(scan &s, std::vector<int> &cand, const double *x);

// Slack probing of the set-packing inequality rows; the changes made.
int do_probe_slacks(bnbdata *b, int *savedlb, int *savedub, int quick, int *rowmark, int *err);

}  // namespace probe
