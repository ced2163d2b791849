// One cut pass of the global box search at a box: the rows the relaxation
// appended to the atomic model are walked, and every convex or concave
// operator of a single variable whose value moved since the last round and
// whose definition the point violates gets tangent rows in the relaxation
// model (at the point, at the inverse point, optionally spread over the
// interval, and the integer cuts); then the tangents of the relaxation
// model's convex-function records, and the pending entries of the cut list
// put back with the idle cut rows removed.
#pragma once

#include <vector>

struct ZQmodel;

// The stack of one pass, reused by every row.
struct CutStack {
  std::vector<int> pos;   // code position where each entry starts
  std::vector<int> dep;   // > 0 when the entry depends on a variable
};

int add_recur_tgcuts(ZQmodel *cmodel, ZQmodel *amodel, ZQmodel *omodel, double *tgc_pt,
                     double *cut_pt, int add_deg);
int ZQconvexcutEquation(ZQmodel *cmodel, ZQmodel *amodel, double *tgc_pt, double *cut_pt,
                        int list, int row, CutStack &stack, int top, int add_deg);
int AddConvexFuncCuts(ZQmodel *cmodel, double *tgc_pt);
int addInverseTangCut(ZQmodel *cmodel, ZQmodel *amodel, int list, int start, int end,
                      double *point, double lo, double hi, int y, int x, int sense);
// Tangent planes of the rows declared convex, concave, quasi-convex or
// quasi-concave in the operational model's property list, recorded as cut
// list entries of kind 1.
int AddSpeceqnTangentPlaneCut(ZQmodel *cmodel, ZQmodel *amodel, ZQmodel *omodel, double *tgc_pt,
                              int add_deg);
// A pending entry of kind 1 appended again to the relaxation model; *row
// its row, or -1 when its structure is gone.
struct CutEntry;
int put_back_declared_cut(ZQmodel *cmodel, ZQmodel *omodel, const CutEntry &e, int *row);
// Root of f(x) = point[y] on [lo, hi]; 2349 after 2000 rounds.
int findInversePoint(ZQmodel *amodel, int list, int start, int end, double *point, int y,
                     double lo, double hi, int x, double *result);
