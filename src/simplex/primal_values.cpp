// Values of the basic variables of the primal: moved along the pivot column
// after each iteration, recomputed from the right-hand side after each
// refactorisation, with the state letter of every basis position and the
// count of primal infeasibilities.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

char pclassify(const pglp *p, int k, double v) {
  const double l = p->lb[k], u = p->ub[k], r = p->reps;
  if (l <= -p->lpinf) return 'F';
  if (v - l < -r) return 'B';
  if (v - l < r) return u != l ? 'L' : 'X';
  if (v - u < -r) return 'N';
  if (v - u < r) return 'U';
  return 'A';
}

namespace {

inline bool infeasible(char c) { return c == 'B' || c == 'A'; }

// Moves a bound of variable k to value v and records the shift.
void shift_bound(pglp *p, int k, int which, double v) {
  if (which == -1) {
    p->shiftamt[k] += p->lb[k] - v;
    p->lb[k] = v;
  } else {
    p->shiftamt[k] += v - p->ub[k];
    p->ub[k] = v;
  }
  if (p->shiftflag[k] == 0) p->nshift += 1;
  p->shiftflag[k] = which;
}

// Instead of an infeasibility ('B' or 'A') of variable k at value v, moves
// the violated bound to just past v; the position is then at that bound.
char shift_into(pglp *p, int k, double v, char c) {
  if (c == 'B') {
    shift_bound(p, k, -1, v + p->reps);
    return 'L';
  }
  shift_bound(p, k, -2, v - p->reps);
  return 'U';
}

// Reclassifies position i after its value changed; keeps npinf current and
// notes a change of the composite costs. With `shiftalt` a new infeasibility
// becomes a bound shift.
void reclassify(pglp *p, int i, bool *costchg, bool shiftalt = false) {
  char old = p->rowmark[i];
  if (old == 'F') return;
  char c = pclassify(p, p->head[i], p->xb[i]);
  if (shiftalt && infeasible(c)) c = shift_into(p, p->head[i], p->xb[i], c);
  if (infeasible(c) != infeasible(old) || (infeasible(c) && c != old)) *costchg = true;
  if (infeasible(old)) p->npinf -= 1;
  if (infeasible(c)) p->npinf += 1;
  p->rowmark[i] = c;
}

void full_recompute(pglp *p) {
  const int n = p->n, m = p->m, N = n + m;
  double *w = p->scratch_m.data();
  for (int i = 0; i < m; ++i) w[i] = p->rhs[i];
  if (p->pertflag) {
    for (int i = 0; i < m; ++i) w[i] += p->pshiftrhs[i];
  } else if (!(p->oprfree & 0x80)) {
    // Option bit 0x80 keeps the perturbation's right-hand side for a later
    // perturbation.
    std::fill(p->pshiftrhs.begin(), p->pshiftrhs.end(), 0.0);
  }
  for (int j = 0; j < N; ++j) {
    if (p->cbas[j] >= 0) continue;
    double v = primal_nbval(p, j);
    if (v == 0.0) continue;
    for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) w[p->colind[k]] -= v * p->colval[k];
  }
  const int nsup = std::min(p->nsuper, static_cast<int>(p->superlist.size()));
  for (int s = 0; s < nsup; ++s) {
    const int j = p->superlist[s];
    const double v = p->superval[s];
    for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) w[p->colind[k]] -= v * p->colval[k];
  }
  if (m > 0) primal_ftran_dense(p, w, p->xb.data());
  p->npinf = 0;
  for (int i = 0; i < m; ++i) {
    char c = pclassify(p, p->head[i], p->xb[i]);
    p->rowmark[i] = c;
    if (infeasible(c)) p->npinf += 1;
  }
  p->dualok = 0;
}

}  // namespace

void pdrhs(pglp *p) {
  const int m = p->m;
  if (!(p->spxflags & PSPX_EPS2COND)) zqi_set_dynreps(p);
  if (p->fiter > 0) {
    bool costchg = false;
    double t = 0;
    if (p->pivi < 0) {
      // Bound flip of the entering variable.
      if (p->pivj < 0) return;
      const int j = p->pivj;
      if (p->cbasin >= 0) {
        // A superbasic variable went from its value to a bound (0 when free).
        const double s = p->superval[p->cbasin];
        const bool lfin = p->lb[j] > -p->lpinf, ufin = p->ub[j] < p->lpinf;
        double target = p->lb[j];
        if (!lfin && !ufin)
          target = 0.0;
        else if (p->pdir == 0 && ufin)
          target = p->ub[j];
        t = p->pdir == 0 ? target - s : s - target;
      } else {
        t = p->ub[j] - p->lb[j];
      }
      for (int k = 0; k < p->aqtop; ++k) {
        int i = p->aqind[k];
        double a = p->aq[i];
        if (a == 0.0) continue;
        p->xb[i] -= t * a;
        reclassify(p, i, &costchg);
      }
    } else {
      const int r = p->pivi;
      const int q = p->pivj;
      char oldmark = p->rowmark[r];
      double bnd = p->cbasout == -2 ? p->ub0[p->vleave] : p->lb0[p->vleave];
      if (p->cbasout == -3) bnd = 0.0;
      if (p->cbasout == -2) bnd = p->ub[p->vleave];
      if (p->cbasout == -1 || p->cbasout == -4) bnd = p->lb[p->vleave];
      t = (p->xb[r] - bnd) / p->alpharq;
      if (p->pdir == 1) t = -t;
      // Step of the entering variable itself; the other rows move by t.
      double tq = t;
      bool shifted = false;
      if (t < 0 && (oldmark == 'L' || oldmark == 'U')) {
        // A degenerate step of the wrong sign. The entering variable stays
        // at its bound; with shifts allowed it moves 1e-12 inside instead and
        // the leaving variable's bound is moved to where that step puts it.
        tq = 0.0;
        if (p->pshiftok) {
          constexpr double kNudge = 1e-12;
          if (p->cbasout == -1 || p->cbasout == -2) {
            shift_bound(p, p->vleave, p->cbasout, p->xb[r] - p->aq[r] * kNudge);
            shifted = true;
          }
          t = tq = kNudge;
        }
      }
      // Once feasible, a position that the step would make infeasible may
      // instead have its bound moved just past its value (option pshiftfeas).
      const bool shiftalt = shifted && p->pshiftfeas && (p->spxflags & PSPX_FEASIBLE);
      if (infeasible(oldmark)) {
        p->npinf -= 1;
        costchg = true;
      }
      // New value of the entering variable at position r.
      int s = p->cbasin;
      double start = 0.0;
      if (s >= 0)
        start = p->superval[s];
      else if (s == -1 || s == -4)
        start = p->lb[q];
      else if (s == -2)
        start = p->ub[q];
      p->xb[r] = start + (p->pdir == 1 ? -tq : tq);
      char c = pclassify(p, q, p->xb[r]);
      if (shiftalt && infeasible(c)) c = shift_into(p, q, p->xb[r], c);
      p->rowmark[r] = c;
      if (infeasible(c)) {
        p->npinf += 1;
        costchg = true;
      }
      for (int k = 0; k < p->aqtop; ++k) {
        int i = p->aqind[k];
        if (i == r) continue;
        double a = p->aq[i];
        if (a == 0.0) continue;
        if (p->dropcol && std::fabs(a) <= p->aijeps) continue;
        p->xb[i] -= t * a;
        reclassify(p, i, &costchg, shiftalt);
      }
      // The multipliers changed with the basis; the reduced costs are current
      // when the pivot step carried them and no composite cost moved.
      p->dualok = (p->djupd && !costchg) ? 2 : 0;
      p->djupd = 0;
    }
    if (costchg) p->dualok = 0;
  } else {
    full_recompute(p);
    if (p->pertflag && p->npinf == 0) {
      p->wfact = WFACT_NO;
      p->wfactcnt[0] += 1;
    } else {
      if (p->npinf == 0) {
        p->spxflags |= PSPX_FEASIBLE;
      } else if ((p->spxflags & PSPX_FEASIBLE) && p->scannedfull && p->ndinf == 0) {
        p->ndinf = zqi_num_dinfs(p);
        if (p->ndinf == 0 && p->dpswitch < 3) pset_xstat(p, PXSTAT_SWITCH, __LINE__);
      }
      p->wfact = WFACT_NO;
      p->wfactcnt[0] += 1;
    }
  }
  if (p->feasstate == 1 && p->npinf == 0) {
    p->feasstate = 2;
    p->nphasechg += 1;
  } else if (p->feasstate == 2 && p->npinf > 0) {
    p->nphasechg += 1;
    p->feasstate = 1;
  }
  (void)m;
}
