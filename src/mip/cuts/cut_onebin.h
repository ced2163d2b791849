// Shared view of the one-binary-row implication cuts: the row as the caller
// hands it (read in its sense, D a x <= D b), the point, bounds and filing
// settings, and the per-pass column mark the family leaves on the columns
// it tied to a binary. The forcing step (cut_onebin_force.cpp) and the
// choice of one binary with its slack cuts (cut_onebin.cpp) both work on it.
#pragma once

#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"

struct onebin_row {
  // ---- The row ----
  cut_ctx *ctx;        // cut context (search view, pass marks)
  int n;               // terms
  const int *idx;      // [n] columns
  const double *a;     // [n] coefficients as stored
  double D;            // +1 read as <=, -1 read as >=
  double b;            // right-hand side in the read sense (D b)
  // ---- Point and bounds ----
  const double *lb;    // current column lower bounds
  const double *ub;    // current column upper bounds
  const double *x;     // relaxation point
  // ---- Filing ----
  double viol;         // minimum violation of a filed cut
  int *counter;        // cuts filed in this pass (handed to the funnel)
  int limit;           // the funnel's cut limit
  double *coef;        // [n] scratch for cuts over all n positions

  double ap(int k) const { return D * a[k]; }  // coefficient in the read sense
  bool binary(int k) const {
    const int j = idx[k];
    return ctx->view.ip->intmap[j] >= 0 && lb[j] == 0.0 && ub[j] == 1.0;
  }
  bool marked(int k) const { return ctx->col_pass && (ctx->col_pass[idx[k]] & CUT_MARK_DISAGG); }
  void mark(int k) const {
    if (ctx->col_pass) ctx->col_pass[idx[k]] |= CUT_MARK_DISAGG;
  }
  // Distance of term k from its min-activity bound.
  double dist(int k) const { return ap(k) >= 0 ? x[idx[k]] - lb[idx[k]] : ub[idx[k]] - x[idx[k]]; }
};

// The forcing step of a row with two or more binary terms: -1 when it does
// not apply (the caller goes on to the choice of one binary), else the cuts filed.
int onebin_forcing_cuts(const onebin_row &R, int *list, int list_cap);

// Files the cut coef x <= rhs over all n positions when violated at the
// point; 1 filed, 0 not violated, -1 the funnel did not file it.
int onebin_file_all(const onebin_row &R, double rhs);
