// Row weights of the dual's leaving-row choice, one per basis position. The
// rule in force is `dnormmode`: 1 dual steepest edge (w_i = ||e_i^T B^-1||^2),
// 3 a monotone approximation that restarts at 1, 4 row-length weights, any
// other value unit weights that are never updated.
#include <algorithm>
#include <cmath>

#include "env/param_records.h"
#include "model/model.h"
#include "simplex/dual.h"

int dual_norm_mode(int dprice, int inmip) {
  if (inmip) return DNORM_MONOTONE;
  switch (dprice) {
    case 0:
      return DNORM_UNIT;
    case 3:
      return DNORM_MONOTONE;
    case 4:
      return DNORM_ROWLEN;
    default:
      return DNORM_DSE;
  }
}

namespace {

// Relative size below which an updated steepest-edge weight is taken to be
// lost to cancellation of its terms.
constexpr double kCancelTol = 1e-8;

}  // namespace

void dual_fix_norms(dual_work &w) {
  for (int i : w.dnormfix) {
    double s = 0;
    dual_btran_row(w, i);
    for (int k = 0; k < w.rhotop; ++k) s += w.rho[w.rhoind[k]] * w.rho[w.rhoind[k]];
    w.dnorm[i] = std::max(s, 1e-8);
    dual_pick_touch(w, i);
  }
  if (!w.dnormfix.empty()) dual_clear_rho(w);
  w.dnormfix.clear();
}

void dual_reset_norms(dual_work &w) {
  dual_pick_drop(w);
  std::fill(w.dnorm.begin(), w.dnorm.end(), 1.0);
}

void dual_init_norms(dual_work &w, int reason) {
  pglp *p = w.p;
  // Weights carry over every other refactorisation; after a phase change
  // they already include the last pivot.
  if (reason != WFACT_INIT) return;
  dual_pick_drop(w);
  if (p->coldstart) {
    // The slack basis: every row of the inverse is a unit row.
    dual_reset_norms(w);
    return;
  }
  switch (w.dnormmode) {
    case DNORM_DSE:
      if (p->spxflags & PSPX_REOPT) {
        dual_reset_norms(w);
        if (p->prtfg > 0) ZQlogmod(p->mdl, 1, "\nSetting dual norms to unity for reopt...");
        return;
      }
      if (p->prtfg > 0) ZQlogmod(p->mdl, 1, "\nInitializing dual norms...");
      for (int i = 0; i < w.m; ++i) {
        double s = 0;
        dual_btran_row(w, i);
        for (int k = 0; k < w.rhotop; ++k) s += w.rho[w.rhoind[k]] * w.rho[w.rhoind[k]];
        w.dnorm[i] = std::max(s, 1e-8);
      }
      dual_clear_rho(w);
      return;
    case DNORM_ROWLEN:
      for (int i = 0; i < w.m; ++i) w.dnorm[i] = std::max(1.0, double(w.rbeg[i + 1] - w.rbeg[i]));
      return;
    default:
      dual_reset_norms(w);
      return;
  }
}

// Called before the basis header changes: `aq` holds the pivot column,
// `rhonorm2` the squared norm of rho = e_r^T B^-1 and, in steepest-edge
// mode, `tau` = B^-1 rho.
void dual_update_norms(dual_work &w, double rhonorm2) {
  const int r = w.pivi;
  const double arq = w.aq[r];
  // The column's arrays in locals: the loops below read them past a test
  // of each row, where they would be fetched again through w at every row.
  const int *aqind = w.aqind.data();
  const double *aq = w.aq.data();
  double *dnorm = w.dnorm.data();
  const int aqtop = w.aqtop;
  if (w.pickvalid && w.dnormmode >= DNORM_DSE && w.dnormmode <= DNORM_ROWLEN) {
    for (int k = 0; k < aqtop; ++k) dual_pick_touch(w, aqind[k]);
    dual_pick_touch(w, r);
  }
  switch (w.dnormmode) {
    case DNORM_DSE: {
      const double wr = std::max(rhonorm2, 1e-12);
      // Lower bound of a new weight: the new row of the inverse meets the
      // leaving column a_l in -a_i/a_r, so its squared norm is at least
      // (a_i/a_r)^2 / ||a_l||^2.
      const pglp *p = w.p;
      const int lv = p->head[r];
      double al2 = 0;
      for (int k = p->colbeg[lv]; k < p->colbeg[lv + 1]; ++k) al2 += p->colval[k] * p->colval[k];
      const double inv_al2 = al2 > 0 ? 1.0 / al2 : 1.0;
      if (w.dnormfix.capacity() < static_cast<size_t>(w.m)) w.dnormfix.reserve(w.m);
      const double *tau = w.tau.data();
      for (int k = 0; k < aqtop; ++k) {
        int i = aqind[k];
        if (i == r) continue;
        double ratio = aq[i] / arq;
        const double terms = dnorm[i] + ratio * ratio * wr;
        double nw = dnorm[i] + ratio * (ratio * wr - 2.0 * tau[i]);
        // Large terms that nearly cancel leave mostly rounding error (a row
        // almost parallel to the pivot row): the weight is computed afresh
        // once the factors hold the new basis, else it could stay far too
        // large and keep its row from being chosen for a long time.
        if (nw < kCancelTol * terms && terms > 1.0) w.dnormfix.push_back(i);
        dnorm[i] = std::max(nw, std::max(1e-8, ratio * ratio * inv_al2));
      }
      dnorm[r] = std::max(wr / (arq * arq), 1e-8);
      return;
    }
    case DNORM_MONOTONE: {
      // The pivot row is passed through with the others: its weight is set
      // after the loop, and nothing else is written on the way.
      for (int k = 0; k < aqtop; ++k) {
        int i = aqind[k];
        double o = aq[i] / arq;
        double v = std::max(dnorm[i], rhonorm2 * o * o);
        dnorm[i] = v < 1e-8 ? 1.00000001 : v;
      }
      dnorm[r] = std::max(1.0, rhonorm2 / (arq * arq));
      return;
    }
    case DNORM_ROWLEN: {
      for (int k = 0; k < aqtop; ++k) {
        int i = aqind[k];
        if (i == r) continue;
        double a = aq[i], o = a / arq;
        double v = std::max(dnorm[i], rhonorm2 * o * o - 2.0 * a * a);
        dnorm[i] = v < 1e-8 ? 1.00000001 : v;
      }
      dnorm[r] = std::max(dnorm[r], rhonorm2 / (arq * arq));
      return;
    }
    default:
      return;
  }
}
