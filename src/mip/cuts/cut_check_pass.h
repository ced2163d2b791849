// The pass over pooled cuts that tightens them through the variable upper
// bounds of their continuous columns (cut_check_pass.cpp). No cut round
// calls it yet; it stands ready as a pass between rounds.
#pragma once

#include <vector>

#include "mip/cuts/cuts.h"

// A tightened cut, sense -1 (>=), terms in ascending column order.
struct tightened_cut {
  std::vector<int> ind;
  std::vector<double> val;
  double rhs = 0;
  int sense = 0;
};

// Tightens the <= or >= cut (sense 'L' or 'G'): groups of continuous
// columns x_j <= u_j l with lower bound 0 that one binary literal l switches
// are replaced by t l, t = min(M, b), when the point x then violates the cut
// by more than 0.0055625. 1 with the cut in *out, 0 when nothing changed
// (an 'E' cut, a free column, no switched column).
int cover_tight_cut2(cut_ctx *ctx, cutgenar *cg, const double *x, int sense, int nnz,
                     const int *ind, const double *val, double rhs, tightened_cut *out);

struct check_pass_result {
  int filed = 0;      // tightened cuts filed
  int lp_status = 0;  // status of the re-solve
  int cut_off = 0;    // the node is infeasible, cut off or solved integrally
  int error = 0;      // a solve error or interruption
};

// Every pooled cut of the Gomory, cover, coefficient and binary-row classes
// (pool flags 0x40 and 0x80 clear) is tightened at the relaxation point;
// those whose scaled violation is at least feas_tol (with a basis), above
// abs_cut_tol (when positive) or above 0.0055625 are filed ("COFR" for the
// coefficient and binary-row classes, "GMRY" otherwise). Then the relaxation
// is re-solved and its outcome handled; the source cuts slack at the new
// point are deleted. 0 when nothing was filed, 1 after a handled solve, 2
// on an error or when the node is cut off or solved integrally.
int check_cuts(cut_ctx *ctx, cutgenar *cg, const double *point, int limit, int *counter,
               check_pass_result *res);
