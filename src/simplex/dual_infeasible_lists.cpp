// The candidate list of the dual: the basis positions whose basic variable
// violates a bound of the phase by more than the feasibility tolerance, with
// the squared violation of each. A full rebuild follows every recompute of
// the basic values; between recomputes the positions an iteration touched
// are re-marked one by one, so the list stays exact without rescanning m
// rows.
#include <algorithm>
#include <cmath>

#include "simplex/dual.h"

int zqi_init_rhscndmax(int m, double mergefact) {
  int v = static_cast<int>(std::pow(static_cast<double>(std::max(m, 0)), mergefact));
  return std::max(20, v);
}

void rhspar_reset(dual_work &w, int all) {
  (void)all;
  w.pivikeep = -1;
}

// The one test of primal infeasibility used everywhere in the dual: strictly
// beyond the tolerance. A row within tolerance is feasible for every purpose
// (row choice, candidate list, infeasibility claims).
int dual_row_infeasible(const dual_work &w, int i, double *viol) {
  const pglp *p = w.p;
  int v = p->head[i];
  double x = p->xb[i], tol = p->reps;
  if (x < w.lbw[v] - tol) {
    if (viol) *viol = w.lbw[v] - x;
    return 1;
  }
  if (x > w.ubw[v] + tol) {
    if (viol) *viol = x - w.ubw[v];
    return 1;
  }
  if (viol) *viol = 0;
  return 0;
}

void dual_mark_row(dual_work &w, int i) {
  double v = 0;
  if (dual_row_infeasible(w, i, &v)) {
    w.infeas[i] = v * v;
    if (w.candpos[i] < 0) {
      w.candpos[i] = w.ncinf;
      w.candlist[w.ncinf++] = i;
    }
  } else {
    w.infeas[i] = 0;
    int k = w.candpos[i];
    if (k >= 0) {
      int last = w.candlist[--w.ncinf];
      w.candlist[k] = last;
      w.candpos[last] = k;
      w.candpos[i] = -1;
    }
  }
}

void rhssort_phase2(dual_work &w) {
  w.ncinf = 0;
  for (int i = 0; i < w.m; ++i) {
    w.candpos[i] = -1;
    w.infeas[i] = 0;
  }
  for (int i = 0; i < w.m; ++i) dual_mark_row(w, i);
}
