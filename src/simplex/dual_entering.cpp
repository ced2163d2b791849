// Entering column of the dual: B^-1 a_q for the chosen entering variable,
// kept in the factorisation for the basis update, and the check that its
// entry in the leaving position agrees with the pivot-row entry.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/dual.h"

namespace {

// Scatters a solve result into `tau` (zero on entry), listing its positions.
void scatter_tau(dual_work &w, const svec *v) {
  double *tau = w.tau.data();
  if (v->nnz < 0) {
    for (int i = 0; i < w.m; ++i) tau[i] = v->val[i];
    w.taulen = -1;
    return;
  }
  if (w.tauind.size() < static_cast<size_t>(w.m) + 1) w.tauind.resize(w.m + 1);
  for (int k = 0; k < v->nnz; ++k) {
    const int i = v->ind[k];
    tau[i] = v->xval ? v->xval[i] : v->val[k];
    w.tauind[k] = i;
  }
  w.taulen = v->nnz;
}

// tau = B^-1 rho into tau (listed in tauind, taulen of them); with `shared`
// in one pass with the pivot column `in` (into `out`, kept for the update),
// which the solve puts straight into aq (empty here) when it can: then its
// count is returned, else -1 and the column is in `out`.
// Kept out of line: the runs of a tree search keep no steepest-edge
// weights, and getcol without this code inlined takes fewer steps.
__attribute__((noinline)) int solve_tau_into(dual_work &w, svec *in, svec *out, bool shared) {
  pglp *p = w.p;
  svec *tin = w.sv_a;
  for (int k = 0; k < w.rhotop; ++k) {
    tin->ind[k] = w.rhoind[k];
    tin->val[k] = w.rho[w.rhoind[k]];
  }
  tin->nnz = w.rhotop;
  // The solve puts tau straight into place when it can; the packed
  // result is read by nothing else.
  if (w.tauind.size() < static_cast<size_t>(w.m) + 1) w.tauind.resize(w.m + 1);
  if (shared) {
    int len = ZQI_lu_ftran2_take(p, in, out, tin, w.sv_b, 1, w.tau.data(), w.tauind.data(),
                                 w.aq.data(), w.aqind.data());
    if (len >= 0) {
      w.taulen = len;
      return out->nnz;
    }
    len = ZQI_lu_ftran2_take(p, in, out, tin, w.sv_b, 1, w.tau.data(), w.tauind.data());
    if (len >= 0) {
      w.taulen = len;
      return -1;
    }
    ZQI_lu_ftran2(p, in, out, tin, w.sv_b, 1);
  } else {
    const int len = ZQI_lu_ftran_take(p, tin, w.sv_b, 0, w.tau.data(), w.tauind.data());
    if (len >= 0) {
      w.taulen = len;
      return -1;
    }
    ZQI_lu_ftran(p, tin, w.sv_b, 0);
  }
  scatter_tau(w, w.sv_b);
  return -1;
}

}  // namespace

void dual_clear_tau(dual_work &w) {
  if (w.taulen < 0) {
    std::fill(w.tau.begin(), w.tau.begin() + w.m, 0.0);
  } else {
    for (int k = 0; k < w.taulen; ++k) w.tau[w.tauind[k]] = 0.0;
  }
  w.taulen = 0;
}

int getcol(dual_work &w) {
  pglp *p = w.p;
  const int q = p->pivj, r = w.pivi;
  dual_clear_listed(w.aq.data(), w.aqind.data(), w.aqtop);
  w.aqtop = 0;
  svec *in = p->sv_in;
  int nz = 0;
  for (int k = p->colbeg[q]; k < p->colbeg[q + 1]; ++k) {
    in->ind[nz] = p->colind[k];
    in->val[nz] = p->colval[k];
    ++nz;
  }
  in->nnz = nz;
  svec *out = p->svec_m1;
  // The steepest-edge update needs tau = B^-1 rho of the same basis, but
  // only in the rows of the pivot column other than the leaving one. Both
  // solves share one pass over the factors, unless tau has lately come out
  // much denser than the pivot column (a dense column in the basis makes
  // every tau dense): then the column is solved first and tau only when the
  // column has rows besides the leaving one. tau is scattered at once, as
  // the bound flips reuse the work vectors.
  const bool want_tau = w.dnormmode == DNORM_DSE && w.rhotop > 0;
  auto solve_tau = [&](bool shared) { return solve_tau_into(w, in, out, shared); };
  // tau against the column and rho: lengths past this mark it as dense.
  auto tau_dense = [&w](int aqlen) {
    return w.taulen < 0 || w.taulen > 8 * (aqlen + w.rhotop) + 64;
  };
  if (want_tau && !w.tau_split) {
    w.aqtop = solve_tau(true);
    if (w.aqtop < 0) w.aqtop = dual_take_solve_result(out, w.m, w.aq.data(), w.aqind.data(), 0);
    w.tau_split = tau_dense(w.aqtop);
  } else {
    // The solve puts the column straight into aq (empty here) when it can:
    // aq holds +0 everywhere (its listed entries were just cleared, and
    // nothing else of it is ever written but +0).
    w.aqtop = ZQI_lu_ftran_take(p, in, out, 1, w.aq.data(), w.aqind.data(), true);
    if (w.aqtop < 0) {
      ZQI_lu_ftran(p, in, out, 1);
      w.aqtop = dual_take_solve_result(out, w.m, w.aq.data(), w.aqind.data(), 0);
    }
    if (want_tau) {
      bool others = false;
      for (int k = 0; k < w.aqtop && !others; ++k) others = w.aqind[k] != r;
      if (others) {
        solve_tau(false);
        w.tau_split = tau_dense(w.aqtop);
      }
    }
  }
  p->pcolnz = w.aqtop;
  const double acol = w.aq[r], arow = w.pivcoe;
  const double err = std::fabs(acol - arow) / (1.0 + std::fabs(acol));
  if (std::fabs(acol) > p->pvteps && err <= 1e-6 && acol * arow > 0) return 0;
  dual_clear_tau(w);
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : pivot mismatch row=%g col=%g (pivi=%d, pivj=%d)", p->logch,
             p->nfactor, p->iter, arow, acol, r, q);
  if (p->fiter > 0) {
    // Accumulated updates are the likelier cause: refactorise, keep the row.
    w.pivikeep = r;
    dreq_wfact(w, WFACT_NUMERR, __LINE__);
    p->pivj = -1;
    return 2;
  }
  return 1;
}
