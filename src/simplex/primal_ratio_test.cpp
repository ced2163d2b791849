// Ratio tests of the primal. Both are two-pass (Harris) tests: the first pass
// keeps the entries whose exact ratio lies within the running relaxed
// minimum, the second takes the largest pivot among them (the smallest basic
// index under the anti-cycling pricing variant). Phase 1 blocks by the state
// letter of each position, phase 2 by the bounds.
#include <cmath>
#include <random>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

// Random draw among the candidates, used once the fallback basis had to be
// put back more than five times in the run: up to two draws per candidate,
// a draw counts when its ratio is within the relaxed minimum and its pivot
// above h. Returns the candidate's index in the list, -1 when no draw counted.
int random_choice(pglp *p, int ncand, double M, double h, int test) {
  std::uniform_int_distribution<int> dist(0, ncand - 1);
  const unsigned tries = 2u * static_cast<unsigned>(ncand);
  for (unsigned t = 1; t <= tries; ++t) {
    const int k = dist(p->rng);
    if (p->rcand_r[k] > M || std::fabs(p->aq[p->rcand_i[k]]) <= h) continue;
    if (p->prtfg & 0x400)
      ZQlogmod(p->mdl, 1,
               test == 1 ? "\n%c%6d %8.0f : WARNING: randomized pivot ratio-1 due to stalling: %d "
                           "of %d, (tries=%u)"
                         : "\n%c%6d %8.0f : WARNING: randomized pivot ratio-2 due to stalling : %d "
                           "of %d, (tries=%u)",
               p->logch, p->nfactor, p->iter, k, ncand, t);
    return k;
  }
  return -1;
}

// Trace of a doubtful choice (print flag 0x400): a small pivot, or a step of
// the wrong sign beyond the tolerance.
void warn_choice(pglp *p, int pos, double step, double M, int randix, int test, double h) {
  if (!(p->prtfg & 0x400) || pos < 0) return;
  const double a = p->aq[pos];
  if (!(std::fabs(a) < 100 * p->reps || step < (test == 1 ? -p->pvteps : -h))) return;
  const int v = p->head[pos];
  ZQlogmod(p->mdl, 1,
           "\n%c%6d %8.0f : WARNING: rat1=%e, mrat1=%e, pivcoe=%e, rhsi=%e, rhsi-u=%e, rhsf=%c, "
           "npcand=%d, randix=%d, ix=%d",
           p->logch, p->nfactor, p->iter, step, M, a, p->xb[pos], p->xb[pos] - p->ub[v],
           p->rowmark[pos], p->npcand, randix, pos);
}

// Second pass over the candidates: a random draw once the run is in trouble
// (`randomize`), else the largest |alpha| (first on ties), or under the
// smallest-index rule the smallest basic variable among the rising-pivot
// chain. Returns the position, the step through *step.
int choose(pglp *p, int ncand, double M, bool smallest_index, double *step, double h,
           bool randomize, int test) {
  if (randomize) {
    const int k = random_choice(p, ncand, M, h, test);
    if (k >= 0) {
      const int pos = p->rcand_i[k];
      *step = p->rcand_r[k];
      p->npcand = 0;
      for (int c = 0; c < ncand; ++c) {
        p->rcand_i[c] = 0;
        p->rcand_r[c] = 0;
      }
      warn_choice(p, pos, *step, M, k, test, h);
      return pos;
    }
  }
  int best = -1;
  double bestabs = 0;
  int cnt = 0;
  if (smallest_index) {
    double kept = 0;
    int bestvar = -1;
    for (int k = 0; k < ncand; ++k) {
      if (p->rcand_r[k] > M) continue;
      ++cnt;
      int i = p->rcand_i[k];
      double a = std::fabs(p->aq[i]);
      if (a > kept) {
        kept = a;
        if (bestvar < 0 || p->head[i] < bestvar) {
          bestvar = p->head[i];
          best = k;
        }
      }
    }
  } else {
    for (int k = 0; k < ncand; ++k) {
      if (p->rcand_r[k] > M) continue;
      ++cnt;
      double a = std::fabs(p->aq[p->rcand_i[k]]);
      if (a > bestabs) {
        bestabs = a;
        best = k;
      }
    }
  }
  p->npcand = cnt;
  int pos = -2;
  if (best >= 0) {
    pos = p->rcand_i[best];
    *step = p->rcand_r[best];
  }
  for (int k = 0; k < ncand; ++k) {
    p->rcand_i[k] = 0;
    p->rcand_r[k] = 0;
  }
  warn_choice(p, pos, pos >= 0 ? *step : 0.0, M, -1, test, h);
  return pos;
}

inline void consider(pglp *p, int i, double a, double b, double *M, int *ncand) {
  double r = p->xb[i] - b;
  double exact = r / a;
  if (exact > *M) return;
  double relaxed = a > 0 ? (r + p->reps2) / a : (r - p->reps2) / a;
  p->rcand_i[*ncand] = i;
  p->rcand_r[*ncand] = exact;
  ++*ncand;
  if (relaxed < *M) *M = relaxed;
}

}  // namespace

int ratio2(pglp *p, double h, double *step) {
  const double lpinf = p->lpinf;
  double M = lpinf;
  int ncand = 0;
  for (int k = 0; k < p->aqtop; ++k) {
    int i = p->aqind[k];
    double a = p->aq[i];
    int v = p->head[i];
    if (a > h) {
      if (p->rowmark[i] != 'F') consider(p, i, a, p->lb[v], &M, &ncand);
    } else if (a < -h) {
      if (p->ub[v] < lpinf) consider(p, i, a, p->ub[v], &M, &ncand);
    }
  }
  *step = lpinf;
  if (M >= lpinf || ncand == 0) {
    for (int k = 0; k < ncand; ++k) p->rcand_i[k] = 0, p->rcand_r[k] = 0;
    p->npcand = 0;
    return -2;
  }
  const bool rnd = p->fbas.nused >= 6 && p->ppartial >= 0 && p->altopt != 2;
  return choose(p, ncand, M, p->ppartial == -1 || p->altopt == 2, step, h, rnd, 2);
}

int ratio1(pglp *p, double h, double *step) {
  const double lpinf = p->lpinf;
  double M = lpinf;
  int ncand = 0;
  for (int k = 0; k < p->aqtop; ++k) {
    int i = p->aqind[k];
    double a = p->aq[i];
    int v = p->head[i];
    switch (p->rowmark[i]) {
      case 'A':
        if (a > h) consider(p, i, a, p->ub[v], &M, &ncand);
        break;
      case 'B':
        if (a < -h) consider(p, i, a, p->lb[v], &M, &ncand);
        break;
      case 'L':
      case 'N':
        if (a > h)
          consider(p, i, a, p->lb[v], &M, &ncand);
        else if (a < -h && p->ub[v] < lpinf)
          consider(p, i, a, p->ub[v], &M, &ncand);
        break;
      case 'U':
      case 'X':
        if (a > h)
          consider(p, i, a, p->lb[v], &M, &ncand);
        else if (a < -h)
          consider(p, i, a, p->ub[v], &M, &ncand);
        break;
      default:
        break;
    }
  }
  *step = lpinf;
  if (M >= lpinf || ncand == 0) {
    for (int k = 0; k < ncand; ++k) p->rcand_i[k] = 0, p->rcand_r[k] = 0;
    p->npcand = 0;
    return -2;
  }
  return choose(p, ncand, M, false, step, h, p->fbas.nused >= 6, 1);
}

int pchuzr2(pglp *p) {
  p->pivcoe2 = 0;
  p->pivrat = 0;
  double step = p->lpinf;
  const bool empty = p->aqtop == 0;
  int pos;
  if (p->npinf > 0) {
    pos = ratio1(p, p->pvteps, &step);
    if (pos < 0) {
      double s0 = p->lpinf;
      int z = ratio1(p, 0.0, &s0);
      if (z < 0) {
        if (empty) {
          pos = -3;
          if (p->prtfg & 0x80)
            ZQlogmod(p->mdl, 1,
                     "\n%c%6d %8.0f : WARNING: pchuzr-I determined *empty* pivj=%d, pivcoe2=%e, "
                     "pvteps=%e, pivcn=%e, reject!",
                     p->logch, p->nfactor, p->iter, p->pivj, p->pivcoe2, p->pvteps, p->pivcn);
        } else {
          pos = -2;
          if (p->prtfg & 0x80)
            ZQlogmod(p->mdl, 1,
                     "\n%c%6d %8.0f : WARNING: pchuzr-I found no candies for pivj=%d, pivcoe2=%e, "
                     "pvteps=%e, pivcn=%e, fire-I!",
                     p->logch, p->nfactor, p->iter, p->pivj, p->pivcoe2, p->pvteps, p->pivcn);
        }
        step = p->lpinf;
      } else {
        p->pivcoe2 = p->aq[z];
        p->pivrat = s0;
        step = s0;
        pos = -3;
        if (p->prtfg & 0x80)
          ZQlogmod(p->mdl, 1,
                   "\n%c%6d %8.0f : WARNING: pchuzr-I failed for pivj=%d, but a candy with "
                   "pivcoe2=%e exists, pvteps=%e",
                   p->logch, p->nfactor, p->iter, p->pivj, p->pivcoe2, p->pvteps);
      }
    }
  } else {
    pos = ratio2(p, p->pvteps, &step);
    if (pos < 0) {
      double s0 = p->lpinf;
      int z = ratio2(p, 0.0, &s0);
      if (z < 0) {
        if (p->prtfg & 0x80)
          ZQlogmod(p->mdl, 1,
                   empty ? "\n%c%6d %8.0f : WARNING: pchuzr-II determined *empty* pivj=%d, "
                           "pivcoe2=%e, pvteps=%e, pivcn=%e, fire-U!"
                         : "\n%c%6d %8.0f : WARNING: pchuzr-II found no candies for pivj=%d, "
                           "pivcoe2=%e, pvteps=%e, pivcn=%e, fire-U!",
                   p->logch, p->nfactor, p->iter, p->pivj, p->pivcoe2, p->pvteps, p->pivcn);
        pos = -2;
        step = p->lpinf;
      } else {
        p->pivcoe2 = p->aq[z];
        p->pivrat = s0;
        if (p->prtfg & 0x80)
          ZQlogmod(p->mdl, 1,
                   "\n%c%6d %8.0f : WARNING: pchuzr-II failed for pivj=%d, but a candy with "
                   "pivcoe2=%e exists, pvteps=%e, pivrat=%e",
                   p->logch, p->nfactor, p->iter, p->pivj, p->pivcoe2, p->pvteps, p->pivrat);
        if (p->fiter > 0) {
          pos = -2;
          step = p->lpinf;
        } else if (p->pivcoe2 > p->pvtepsmin) {
          pos = z;
          step = s0;
        } else {
          pos = -3;
          step = p->lpinf;
          if (p->spxflags & PSPX_XRAYTRY) {
            int j = p->pivj;
            if (j >= 0 && !(p->colflag[j] & PCOL_REJECTED)) {
              p->colflag[j] |= PCOL_REJECTED;
              p->nreject += 1;
            }
            p->spxflags &= ~PSPX_XRAYTRY;
          }
        }
      }
    }
  }
  p->pivi = pos;
  p->dstep = step;
  return pos;
}
