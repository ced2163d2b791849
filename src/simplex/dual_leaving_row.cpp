// Leaving-row choice of the dual: the infeasible basis position with the
// largest squared violation per row weight, rejected positions excluded.
#include <random>

#include "model/model.h"
#include "simplex/dual.h"

// Next position of the walked list still marked '0'; at the end of the list
// one merge is spent and the merged list is walked from its start. -1 when
// no row is listed, -2 when no merge is left.
int dual_walk_list(dual_work &w) {
  for (int pass = 0; pass < 2; ++pass) {
    while (w.walkpos < w.ncinf) {
      const int i = w.candlist[w.walkpos++];
      if (w.rowmark[i] == '0') return i;
    }
    if (pass == 1 || --w.mergeleft < 0) break;
    rhsmerg_phase2(w);
  }
  return w.mergeleft < 0 ? -2 : -1;
}

int dual_find_pivi_phase2(dual_work &w) {
  pglp *p = w.p;
  int best = -1;
  double bscore = 0;
  if (w.pivikeep >= 0 && w.pivikeep < w.m && w.infeas[w.pivikeep] > 0 &&
      w.rowmark[w.pivikeep] != '3') {
    best = w.pivikeep;
  } else if (w.dpickrow == 0) {
    best = dual_walk_list(w);
    if (best == -2) {
      // Merges are used up: a refactorisation rebuilds the list.
      w.pivikeep = -1;
      w.pivi = -1;
      dreq_wfact(w, WFACT_MAXDMERGE, __LINE__);
      return 3;
    }
  } else if (w.dpickrow >= 2) {
    dual_pick_drop(w);
    // Randomised scan: one uniform draw per scored row.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double f = 0.5 * w.dpickrow;
    for (int k = 0; k < w.ncinf; ++k) {
      int i = w.candlist[k];
      if (w.rowmark[i] == '3') continue;
      double s = w.infeas[i] / w.dnorm[i] * (1.0 + f * u(p->rng));
      if (s > bscore || (s == bscore && best >= 0 && i < best)) {
        bscore = s;
        best = i;
      }
    }
  } else {
    best = dual_pick_scored(w);
  }
  w.pivikeep = -1;
  w.pivi = best;
  if (best < 0) {
    // Only rejected rows remain: refactorise and try again with them.
    if (w.dpickrow == 0 ? !w.rejrow.empty() : w.ncinf > 0) {
      dreq_wfact(w, WFACT_REFACT, __LINE__);
      zqi_unreject_allrow(w);
    }
    return 3;
  }
  int v = p->head[best];
  if (p->xb[best] < w.lbw[v]) {
    w.dirlv = 0;
    w.delta = p->xb[best] - w.lbw[v];
  } else {
    w.dirlv = 1;
    w.delta = p->xb[best] - w.ubw[v];
  }
  return 0;
}

void zqi_unreject_allrow(dual_work &w) {
  dual_pick_drop(w);
  // In list mode a released row that is infeasible waits for the next merge.
  for (int r : w.rejrow) {
    if (w.dpickrow == 0 && w.infeas[r] > 0) {
      w.rowmark[r] = '2';
      --w.cndleft;
    } else {
      w.rowmark[r] = '1';
    }
  }
  w.rejrow.clear();
  w.rejwait = 0;
}

// Marks a leaving position rejected for a while; 1 when rejections have run
// out (as many as there are rows), which is a numerical failure.
int dual_reject_row(dual_work &w, int r) {
  pglp *p = w.p;
  w.rowmark[r] = '3';
  if (static_cast<int>(w.rejrow.size()) + 1 >= w.m) {
    if (p->prtfg > 0)
      ZQlogmod(p->mdl, 1, "\n too many rject=%u m=%u ", static_cast<unsigned>(w.rejrow.size()),
               static_cast<unsigned>(w.m));
    return 1;
  }
  w.rejrow.push_back(r);
  if (w.rejwait == 0) w.rejwait = 5;
  return 0;
}
