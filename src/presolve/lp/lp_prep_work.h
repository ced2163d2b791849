// Working state of the LP presolve kernel, shared by its primal reductions
// and its dual-side pass. Internal to the presolve folder.
#pragma once

#include <vector>

#include "presolve/lp/lp_presolve.h"

struct prep_work {
  int m = 0, n = 0;  // rows and columns of the input
  // infinity, feasibility, optimality and zero tolerances
  double inf = 1e30, tol = 1e-7, otol = 1e-7, ztol = 1e-12;
  int prefill = 10, prefree = 1, predual = 1, prebnd = 2;  // switches (see prepset)

  // Linked nonzeros: one node per coefficient plus the spare pool. A node
  // with col == -1 is deleted but still linked; col == -2 is on the free list.
  std::vector<double> value;                // per node: coefficient
  std::vector<int> row, col, rnext, cnext;  // per node: row, column, next in row, next in column
  std::vector<int> rowhead, colhead;        // [m] / [n] first node of each row and column
  int freehead = -1, nfree = 0;             // free list head and length

  // Columns: length or removal marker, bounds, cost, bound type.
  std::vector<int> clen, ctype;  // [n] length (or removal marker) and bound type (bound_type)
  std::vector<double> lb, ub, cost;  // [n] working bounds and costs
  std::vector<double> lb0, ub0;      // [n] bounds as given
  // Rows: length or removal marker, rhs, type, activity bounds.
  std::vector<int> rlen, rtype;    // [m] length (or removal marker) and type
  std::vector<int> kmin, kmax;     // [m] infinite contributions to the activity bounds
  std::vector<double> rhs;         // [m] right-hand sides
  std::vector<double> mindiff, maxdiff;  // [m] finite parts of the activity bounds
  double objconst = 0;             // objective constant collected so far

  // Postsolve records.
  std::vector<int> recbeg{0}, recidx;  // record k: recidx[recbeg[k] .. recbeg[k+1]-1]
  std::vector<double> recval;          // values of the record entries
  int nsubst = 0;                      // substitutions made
  // Dual records, one per substitution: the substituted column's cost and
  // its entries at that moment, the pivot entry first.
  std::vector<int> subbeg{0}, subrow;  // record k: subrow[subbeg[k] .. subbeg[k+1]-1]
  std::vector<double> subval, subcost;  // entry values; [nsubst] column costs

  bool lb_absent(int j) const { return lb[j] <= -inf; }
  bool ub_absent(int j) const { return ub[j] >= inf; }
  int bound_type(int j) const {
    const bool l = !lb_absent(j), u = !ub_absent(j);
    return l && u ? 0 : u ? 1 : l ? 2 : 3;
  }
  void push_record_head(int j, double c0) {
    recidx.push_back(j);
    recval.push_back(c0);
  }
  void close_record() { recbeg.push_back(static_cast<int>(recidx.size())); }
};

// Primal reductions.
void prep_comprmax(prep_work &w);
int prep_bndtitan(prep_work &w);
int prep_ckbound(prep_work &w);
int prep_rcempty(prep_work &w);
void prep_rrempty(prep_work &w);
void prep_raempty(prep_work &w);
int prep_subfree(prep_work &w);
void prep_bkbounds(prep_work &w);
// The four implied-bound tests for column j in row r with coefficient a.
bool prep_rlxub0(const prep_work &w, int j, int r, double a);
bool prep_rlxub1(const prep_work &w, int j, int r, double a);
bool prep_rlxlb0(const prep_work &w, int j, int r, double a);
bool prep_rlxlb1(const prep_work &w, int j, int r, double a);
// Infinite-count bumps when a column's bound stops counting.
void prep_drop_upper(prep_work &w, int j);
void prep_drop_lower(prep_work &w, int j);
// Dual-side pass.
int prep_dprep(prep_work &w);
