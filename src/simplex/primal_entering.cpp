// The entering column of the primal: B alpha = a_j by a forward solve kept
// for the factor update, a residual check right after a refactorisation, the
// direction of the entering variable (the column is negated when it
// decreases, so the ratio test always handles an increase) and an optional
// norm check.
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

// Solves for column j in terms of the current basis and leaves the result in aq, with its
// positions listed in aqind[0..aqtop). On a fresh factorisation the product with the basis must
// reproduce the column, or the call returns -1 before direction, count and norm are set. Only an
// accepted column is then signed by pdir for the ratio test.
int pgetcol(pglp *p, int j) {
  const int m = p->m;
  // Forward solve of the column, kept for the update.
  for (int k = 0; k < p->aqtop; ++k) p->aq[p->aqind[k]] = 0.0;
  // Only listed positions are cleared, so aq must be zero everywhere outside aqind; a nonzero
  // written without being listed would survive into later columns.
  p->aqtop = 0;
  svec *in = p->sv_in;
  int len = p->colbeg[j + 1] - p->colbeg[j];
  for (int k = 0; k < len; ++k) {
    in->ind[k] = p->colind[p->colbeg[j] + k];
    in->val[k] = p->colval[p->colbeg[j] + k];
  }
  in->nnz = len;
  if (m > 0) ZQI_lu_ftran(p, in, p->sv_col, 1);
  const svec *out = p->sv_col;
  // A negative nnz marks a dense result indexed by row; otherwise ind lists the positions, and
  // xval, when present, is indexed by position rather than by k.
  if (out->nnz < 0) {
    for (int i = 0; i < m; ++i) {
      double a = out->val[i];
      if (a != 0.0) {
        p->aq[i] = a;
        p->aqind[p->aqtop++] = i;
      }
    }
  } else {
    for (int k = 0; k < out->nnz; ++k) {
      int i = out->ind[k];
      double a = out->xval ? out->xval[i] : out->val[k];
      if (a != 0.0 && p->aq[i] == 0.0) p->aqind[p->aqtop++] = i;
      p->aq[i] = a;
    }
  }
  // Residual check on a fresh factorisation.
  if (p->fiter == 0 && m > 0) {
    double *r = p->scratch_m.data();
    for (int i = 0; i < m; ++i) r[i] = 0.0;
    for (int k = 0; k < p->aqtop; ++k) {
      int i = p->aqind[k];
      double a = p->aq[i];
      // head[i] is the column basic in position i, so r accumulates B alpha before a_j is
      // subtracted.
      int h = p->head[i];
      for (int q = p->colbeg[h]; q < p->colbeg[h + 1]; ++q) r[p->colind[q]] += a * p->colval[q];
    }
    for (int q = p->colbeg[j]; q < p->colbeg[j + 1]; ++q) r[p->colind[q]] -= p->colval[q];
    double maxerr = 0;
    for (int i = 0; i < m; ++i) {
      double e = std::fabs(r[i]);
      // Errors up to pvteps count as zero, and r is zeroed again for the next user of the scratch
      // array.
      if (e > p->pvteps && e > maxerr) maxerr = e;
      r[i] = 0.0;
    }
    // The allowed error grows with conditioning: an estimate of 1e4 gives c = 1e6 and a limit of
    // 1e-5, while 1e5 gives about 3.2e7 and 1e-4.
    double c = std::pow(p->cond2est > 1 ? p->cond2est : 1.0, 1.5);
    double o = c < 1e7 ? 1e-5 : (c < 1e8 ? 1e-4 : (c < 1e9 ? 1e-3 : 1e-2));
    if (maxerr > o) {
      double thr = 0;
      ZQI_lu_get_dpar(p, 1103, &thr);
      double nv = thr + 0.05;
      // The parameter rises by 0.05 per rejection, 0.10 to 0.15 for instance, but 0.88 stays
      // because 0.93 exceeds the cap.
      if (nv <= 0.9 && p->mkweps <= nv) {
        ZQI_lu_set_dpar(p, 1103, nv);
        if (p->prtfg)
          ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                   "\n%c%6d %8.0f : new _mkweps:%g, fiter:%d, rcond:%g, cond2est:%g, file=%s(%d)",
                   p->logch, p->nfactor, p->iter, nv, p->fiter, p->rcond, p->cond2est,
                   "primal_entering", __LINE__);
      }
      if (p->prtfg & 0x80)
        ZQlogmod(p->mdl, 1,
                 "\n%c%6d %8.0f : WARNING: rejecting pivj=%-5d due to instable basis, maxerr=%e, "
                 "rcond: %g, mkweps=%g, unstab=%4.2f",
                 p->logch, p->nfactor, p->iter, j, maxerr, p->rcond, p->mkweps, 0.0);
      if (p->refactfrq_p > 100 && p->refactfrq_p - 10 >= p->refactfrqmin) {
        p->refactfrq_p -= 10;
        if (p->prtfg)
          ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
                   "\n%c%6d %8.0f : new refactfrq:%d (change:%d), fiter=%d, file=%s(%d)", p->logch,
                   p->nfactor, p->iter, p->refactfrq_p, -10, p->fiter, "primal_entering", __LINE__);
      }
      return -1;
    }
    // An accepted error above a tenth of the limit still shortens the refactorisation interval,
    // from 160 to 150 for instance.
    if (maxerr > o / 10 && p->refactfrq_p > 150 && p->refactfrq_p - 10 >= p->refactfrqmin)
      p->refactfrq_p -= 10;
  }
  // Direction of the entering variable.
  int s = p->cbas[j];
  if (s == -2)
    p->pdir = 1;
  else if (s == -1)
    p->pdir = 0;
  else if (s == -3) {
    // With status -3 the sign of rdcj decides: positive means decrease. At zero, pdir keeps its
    // earlier value.
    if (p->rdcj > 0)
      p->pdir = 1;
    else if (p->rdcj < 0)
      p->pdir = 0;
  }
  p->pcolnz = p->aqtop;
  // The negation must follow the residual check, which needs alpha with its original sign.
  if (p->pdir == 1)
    for (int k = 0; k < p->aqtop; ++k) p->aq[p->aqind[k]] = -p->aq[p->aqind[k]];
  if (!p->chkpivcn) {
    p->pivcn = -1;
    return 0;
  }
  double nrm = 0;
  for (int k = 0; k < p->aqtop; ++k) nrm += p->aq[p->aqind[k]] * p->aq[p->aqind[k]];
  p->pivcn = std::sqrt(nrm);
  if (p->pivcn > 1e14 || p->pivcn < 1e-14) {
    if (p->prtfg & 0x80)
      ZQlogmod(
          p->mdl, 1,
          p->pivcn > 1e14
              ? "\n%c%6d %8.0f : WARNING: basis near-singular, pivcn=%g, pivj=%d, pivi=%d, fiter=%d"
              : "\n%c%6d %8.0f : WARNING: pivcol dependent, pivcn=%g, pivj=%d, pivi=%d, fiter=%d",
          p->logch, p->nfactor, p->iter, p->pivcn, j, p->pivi, p->fiter);
    // A norm outside 1e-14 to 1e14 rejects the column only when rejpivcn is set; pivcn keeps the
    // norm either way.
    return p->rejpivcn ? -1 : 0;
  }
  return 0;
}
