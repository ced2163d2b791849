// Dual steepest-edge row weights: w_i = ||e_i^T B^-1||^2 per basis position,
// updated after each pivot from the pivot column, rho and tau = B^-1 rho.
#include <algorithm>
#include <cmath>

#include "simplex/dual.h"

void dual_reset_norms(dual_work &w) { std::fill(w.dnorm.begin(), w.dnorm.end(), 1.0); }

// Called before the basis header changes: `rho` holds e_r^T B^-1 (its exact
// squared norm is `rhonorm2`), `aq` the pivot column, `tau` = B^-1 rho.
void dual_update_norms(dual_work &w, double rhonorm2) {
  const int r = w.pivi;
  const double arq = w.aq[r];
  const double wr = std::max(rhonorm2, 1e-12);
  for (int k = 0; k < w.aqtop; ++k) {
    int i = w.aqind[k];
    if (i == r) continue;
    double ratio = w.aq[i] / arq;
    double nw = w.dnorm[i] + ratio * (ratio * wr - 2.0 * w.tau[i]);
    w.dnorm[i] = std::max(nw, std::max(1e-4, ratio * ratio));
  }
  w.dnorm[r] = std::max(wr / (arq * arq), 1e-8);
}
