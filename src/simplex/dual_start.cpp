// Start of a dual run: the run's own arrays, the starting basis (the record's
// statuses when they are usable, else the slack basis) and the partitioned
// row copy.
#include <algorithm>
#include <cmath>
#include <new>

#include "model/model.h"
#include "simplex/dual.h"

int double_comp(const void *a, const void *b) {
  double x = **static_cast<const double *const *>(a);
  double y = **static_cast<const double *const *>(b);
  if (x == y) return 0;
  if (x > y) return 1;
  return -1;  // also when either is not a number
}

int dual_nb_status(const dual_work &w, int j, double dj) {
  const pglp *p = w.p;
  const double l = p->lb[j], u = p->ub[j], inf = p->lpinf;
  if (l == u) return -4;
  bool lf = l > -inf, uf = u < inf;
  if (!lf && !uf) return -3;
  if (lf && !uf) return -1;
  if (!lf && uf) return -2;
  return dj >= 0 ? -1 : -2;
}

// The slack basis: every logical basic in its own row, structural columns at
// a finite bound (free ones at zero).
int dcrashbas(dual_work &w, int *coldstart) {
  pglp *p = w.p;
  for (int j = 0; j < w.n; ++j) p->cbas[j] = dual_nb_status(w, j, p->cost[j]);
  for (int i = 0; i < w.m; ++i) {
    p->cbas[w.n + i] = i;
    p->head[i] = w.n + i;
  }
  if (coldstart) *coldstart = 1;
  return 0;
}

namespace {

// The record's statuses describe a basis: m distinct positions, each held by
// the variable that the heading names, nonbasic statuses in range.
bool statuses_usable(const dual_work &w, const int *start) {
  const pglp *p = w.p;
  std::vector<int> seen(w.m, -1);
  int nb = 0;
  for (int j = 0; j < w.N; ++j) {
    int s = start[j];
    if (s >= 0) {
      if (s >= w.m || seen[s] >= 0) return false;
      seen[s] = j;
      ++nb;
    } else if (s < -4) {
      return false;
    }
  }
  if (nb != w.m) return false;
  for (int i = 0; i < w.m; ++i)
    if (p->head[i] != seen[i]) return false;
  return true;
}

}  // namespace

int dlpini(dual_work &w, const int *start) {
  pglp *p = w.p;
  const int m = p->m, n = p->n, N = n + m;
  w.m = m;
  w.n = n;
  w.N = N;
  try {
    w.lbw = p->lb;
    w.ubw = p->ub;
    w.lbsave = p->lb;
    w.ubsave = p->ub;
    w.rhsw = p->rhs;
    w.cshift.assign(N, 0.0);
    w.dnorm.assign(m, 1.0);
    w.alphar.assign(N, 0.0);
    w.arind.assign(N, 0);
    w.armark.assign(N, 0);
    w.rho.assign(m + 1, 0.0);
    w.rhoind.assign(m + 1, 0);
    w.aq.assign(m + 1, 0.0);
    w.aqind.assign(m + 1, 0);
    w.tau.assign(m + 1, 0.0);
    w.dx.assign(m + 1, 0.0);
    w.dxind.assign(m + 1, 0);
    w.cand.assign(N, 0);
    w.cratio.assign(N, 0.0);
    w.calpha.assign(N, 0.0);
    w.flips.assign(N, 0);
    w.candlist.assign(m, 0);
    w.candpos.assign(m, -1);
    w.infeas.assign(m, 0.0);
    w.rowmark.assign(m, '1');
    w.rejrow.clear();
    w.rejrow.reserve(m);
    if (!w.sv_a) w.sv_a = lu_new_svec(m + 1);
    if (!w.sv_b) w.sv_b = lu_new_svec(m + 1);
    if (!w.sv_a || !w.sv_b) return 1;

    // Free structural columns keep status -3 only while they are nonbasic
    // at zero; out-of-range statuses are not a start.
    if (start && statuses_usable(w, start)) {
      for (int j = 0; j < N; ++j)
        if (start[j] < 0) {
          int s = start[j];
          const double l = p->lb[j], u = p->ub[j], inf = p->lpinf;
          if (l == u)
            s = -4;
          else if (s == -1 && l <= -inf)
            s = u < inf ? -2 : -3;
          else if (s == -2 && u >= inf)
            s = l > -inf ? -1 : -3;
          else if (s == -4)
            s = dual_nb_status(w, j, p->cost[j]);
          else if (s == -3 && (l > -inf || u < inf))
            s = dual_nb_status(w, j, p->cost[j]);
          p->cbas[j] = s;
        }
      p->coldstart = 0;
    } else {
      dcrashbas(w, &p->coldstart);
    }
    if (dual_build_rows(w)) return 1;
  } catch (const std::bad_alloc &) {
    return 1;
  }
  w.dphase = DPHASE_NONE;
  p->wfact = WFACT_INIT;
  return 0;
}
