// Reference-weight pricing of the primal: the entering variable maximises
// d_j^2 / w_j over a thresholded pricer list. The weights follow each pivot
// by the steepest-edge, devex or column-length update, all built on the
// pivot row computed from e_r^T B^-1.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

void preset_norms(pglp *p) {
  const int N = p->n + p->m;
  if (p->pprice == 3) {
    for (int j = 0; j < N; ++j)
      p->pweight[j] = p->cbas[j] >= 0 ? 0.0 : static_cast<double>(p->colbeg[j + 1] - p->colbeg[j]);
  } else if (p->pprice == 1 || p->pprice == 2 || p->pprice == -1) {
    for (int j = 0; j < N; ++j) p->pweight[j] = p->cbas[j] >= 0 ? 0.0 : 1.0;
  }
  p->nrdcupd = 0;
  p->dvxstate = 0;
}

void pgetrow(pglp *p, int flag) {
  const int n = p->n, m = p->m, N = n + m;
  double c = p->aijeps;
  if (flag == 0 && p->npinf > 0) c *= p->bigM;
  for (int k = 0; k < p->alphartop; ++k) p->alphar[p->alpharind[k]] = 0.0;
  p->alphartop = 0;
  double *ar = p->alphar.data();
  int *ind = p->alpharind.data();
  const int top = p->rhotop;
  // The rows of the nonzeros of rho scattered into alphar; the entries at or
  // below c are dropped when asked.
  auto rowwise = [&](bool drop) {
    int *mark = p->iwork.data();
    int cnt = 0;
    for (int q = 0; q < top; ++q) {
      const int i = p->rhoind[q];
      const double v = p->rho[i];
      for (int k = p->rowbeg[i]; k < p->rowbeg[i + 1]; ++k) {
        const int j = p->rowcol[k];
        if (!mark[j]) {
          mark[j] = 1;
          ind[cnt++] = j;
        }
        ar[j] += p->rowval[k] * v;
      }
    }
    int len = 0;
    for (int k = 0; k < cnt; ++k) {
      const int j = ind[k];
      mark[j] = 0;
      if (!drop || std::fabs(ar[j]) > c)
        ind[len++] = j;
      else
        ar[j] = 0.0;
    }
    p->alphartop = len;
  };
  if (top > 0 && static_cast<double>(n) * m > 3.0 * p->nonz * top) {
    rowwise(true);
    return;
  }
  // Dense: the product over every row of rho (a dense rho without its
  // entries at or below c), no entry of the result dropped. A rho that came
  // back sparse is still scattered row by row when its rows hold less than
  // half of the matrix; otherwise the product is formed column by column, a
  // gather from rho instead of a scatter over n+m.
  if (top >= 0) {
    long long work = 0;
    for (int q = 0; q < top; ++q) work += p->rowbeg[p->rhoind[q] + 1] - p->rowbeg[p->rhoind[q]];
    if (2 * work < p->colbeg[N]) {
      rowwise(false);
      return;
    }
  }
  double *rho = p->rho.data();
  if (top < 0)
    for (int i = 0; i < m; ++i)
      if (!(std::fabs(rho[i]) > c)) rho[i] = 0.0;
  const int *beg = p->colbeg.data(), *ci = p->colind.data();
  const double *cv = p->colval.data();
  int len = 0;
  for (int j = 0; j < N; ++j) {
    double s = 0;
    for (int k = beg[j]; k < beg[j + 1]; ++k) s += rho[ci[k]] * cv[k];
    if (s != 0.0) {
      ar[j] = s;
      ind[len++] = j;
    }
  }
  p->alphartop = len;
}

namespace {

// e_r^T B^-1 into rho by a solve with a unit right-hand side; rho keeps the
// positions of its nonzeros when the solve returns them sparse.
void btran_unit(pglp *p, int r) {
  const int m = p->m;
  double *rho = p->rho.data();
  if (p->rhotop >= 0) {
    for (int k = 0; k < p->rhotop; ++k) rho[p->rhoind[k]] = 0.0;
  } else {
    std::fill(rho, rho + m, 0.0);
  }
  svec *in = p->sv_in;
  in->ind[0] = r;
  in->val[0] = 1.0;
  in->nnz = 1;
  ZQI_lu_btran(p, in, p->sv_out);
  const svec *v = p->sv_out;
  if (v->nnz < 0) {
    for (int i = 0; i < m; ++i) rho[i] = v->val[i];
    p->rhotop = -1;
    return;
  }
  int top = 0;
  for (int k = 0; k < v->nnz; ++k) {
    const int i = v->ind[k];
    const double a = v->xval ? v->xval[i] : v->val[k];
    if (a == 0.0 || rho[i] != 0.0) continue;
    rho[i] = a;
    p->rhoind[top++] = i;
  }
  p->rhotop = top;
}

// e_r^T B^-1 into rho, the pivot row into alphar, and the framework sum g.
double common_steps(pglp *p, double *gout) {
  const int r = p->pivi;
  btran_unit(p, r);
  pgetrow(p, 1);
  const double ar = p->alpharq;
  double g = p->pweight[p->vleave] > 0 ? 1.0 + ar * ar : 1.0;
  for (int k = 0; k < p->aqtop; ++k) {
    int i = p->aqind[k];
    if (i == r) continue;
    double a = p->aq[i];
    if (std::fabs(a) <= p->aijeps) continue;
    if (p->pweight[p->head[i]] > 0) g += a * a;
  }
  if (gout) *gout = g;
  return g / (ar * ar);
}

}  // namespace

void pupdnorm2(pglp *p) {
  double w = common_steps(p, nullptr);
  for (int k = 0; k < p->alphartop; ++k) {
    int j = p->alpharind[k];
    double a = p->alphar[j];
    if (std::fabs(a) <= p->aijeps) continue;
    p->pweight[j] = std::max(p->pweight[j], w * a * a + 1.0);
  }
  p->pweight[p->pivj] = 1.0;
}

void pupdnorm3(pglp *p) {
  double g = 0;
  double w = common_steps(p, &g);
  p->pweight[p->vleave] = w;
  for (int k = 0; k < p->alphartop; ++k) {
    int j = p->alpharind[k];
    if (j == p->vleave) continue;
    double a = p->alphar[j];
    if (std::fabs(a) <= p->aijeps) continue;
    p->pweight[j] = std::max(p->pweight[j], a * a + 1.0) + a * a * (g - 2.0);
  }
  p->pweight[p->pivj] = static_cast<double>(p->colbeg[p->pivj + 1] - p->colbeg[p->pivj]) + 1.0;
}

void pupdnorm1(pglp *p) {
  const int m = p->m;
  // tau = B^-T alpha_q with the pivot column as the engine solved it.
  double *in = p->scratch_m.data();
  double sgn = p->pdir == 1 ? -1.0 : 1.0;
  std::fill(in, in + m, 0.0);
  for (int k = 0; k < p->aqtop; ++k) in[p->aqind[k]] = p->aq[p->aqind[k]] * sgn;
  in[p->pivi] = p->alpharq;
  double *tau = p->dwork.data();
  primal_btran_dense(p, in, tau);
  double w = common_steps(p, nullptr);
  const double ar = p->alpharq;
  for (int k = 0; k < p->alphartop; ++k) {
    int j = p->alpharind[k];
    if (j == p->vleave) continue;
    double a = p->alphar[j];
    if (std::fabs(a) <= p->aijeps) continue;
    double s = 0;
    for (int q = p->colbeg[j]; q < p->colbeg[j + 1]; ++q) {
      double tk = tau[p->colind[q]];
      if (std::fabs(tk) > p->aijeps) s += tk * p->colval[q];
    }
    double nw = p->pweight[j] + w * a * a - 2.0 * (a / ar) * s;
    p->pweight[j] = std::max(nw, 1.0 + w * a * a);
  }
  std::fill(tau, tau + m, 0.0);
  p->pweight[p->vleave] = w;
  p->pweight[p->pivj] = 1.0;
}

int pdrdc(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  if (p->nreject) {
    for (int j = 0; j < N; ++j)
      if (p->colflag[j] & PCOL_REJECTED) {
        p->colflag[j] &= ~PCOL_REJECTED;
        p->nreject -= 1;
        if (p->prtfg)
          ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : unrejected col %d, total: %d, %s(%d)", p->logch,
                   p->nfactor, p->iter, j, p->nreject, "reference_weights", __LINE__);
      }
  }
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    if (s <= -1 && s >= -3) {
      double d = pcomp_dj(p, j);
      p->dj[j] = d;
      if (!(p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) &&
          ((s == -1 && d < -t) || (s == -2 && d > t) || (s == -3 && std::fabs(d) > t)))
        ++cnt;
    } else {
      p->dj[j] = 0.0;
    }
  }
  p->ndinf = cnt;
  p->dvxstate = 0;
  return cnt;
}

int pdscancandy(pglp *p) {
  const double t = pprice_tol(p);
  p->dvxj = -1;
  if (p->dvxlen <= 0) return -1;
  int choice = -1, f = -1;
  double best = 0, fd = 0;
  for (int k = 0; k < p->dvxlen; ++k) {
    int j = p->plist[k];
    int s = p->cbas[j];
    double d = p->dj[j];
    if (s == -3) {
      if (std::fabs(d) > t && (f < 0 || std::fabs(d) > std::fabs(fd))) {
        f = j;
        fd = d;
      }
    } else if ((s == -1 && d < -t) || (s == -2 && d > t)) {
      double w = p->pweight[j] > 0 ? p->pweight[j] : 1.0;
      double sc = d * d / w;
      if (sc > best) {
        best = sc;
        choice = j;
      }
    }
  }
  double xr = 0;
  int xj = zqi_get_xray(p, &xr);
  if (xj >= 0) {
    p->dvxj = xj;
    return xj;
  }
  if (f >= 0 &&
      (choice < 0 || std::fabs(fd) > best / 100 || (p->npinf > 0 && std::fabs(fd) > std::sqrt(t))))
    choice = f;
  p->dvxj = choice;
  return choice;
}

int pdscanfull(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  p->npricer += 1;
  p->plevel = 0;
  p->dvxlen = 0;
  int cnt = 0;
  for (int j = 0; j < N; ++j) {
    if (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) continue;
    int s = p->cbas[j];
    double d = p->dj[j];
    if (s == -3) {
      if (!(std::fabs(d) > t)) continue;
      ++cnt;
      if (p->plevel != 58) {
        p->plevel = 58;
        p->dvxlen = 0;
      }
      p->plist[p->dvxlen++] = j;
    } else if ((s == -1 && d < -t) || (s == -2 && d > t)) {
      ++cnt;
      double w = p->pweight[j] > 0 ? p->pweight[j] : 1.0;
      double sc = d * d / w;
      if (!(p->pthr[p->plevel] < sc)) continue;
      int k = p->plevel;
      while (k < 58 && p->pthr[k + 1] < sc) ++k;
      if (k > p->plevel) {
        p->plevel = k;
        p->dvxlen = 0;
      }
      p->plist[p->dvxlen++] = j;
    }
  }
  p->ndinf = cnt;
  p->scannedfull = 1;
  p->dvxstate = 1;
  return pdscancandy(p);
}

int pdupdrdc(pglp *p) {
  const int n = p->n, m = p->m;
  const double t = pprice_tol(p);
  p->dvxstate = 1;
  p->nrdcupd += 40 + p->alphartop;
  if (p->nrdcupd > 40 * m + 10 * n) {
    if (p->prtfg & 0x400)
      ZQlogmod(p->mdl, 1,
               "\n%c%6d %8.0f : too many rdc[] updates. steepest-edge scalers will reset, "
               "pricer-list has %d cands",
               p->logch, p->nfactor, p->iter, p->dvxlen);
    preset_norms(p);
    p->nrdcdiff += 1;
    return pdscanfull(p);
  }
  // New candidates among the variables whose reduced cost just changed; a
  // score above the list's level starts the list again at a higher level.
  int *mark = p->iwork.data();
  int *nw = p->pkey.data();
  int nnew = 0;
  for (int k = 0; k < p->alphartop; ++k) {
    const int j = p->alpharind[k];
    if (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) continue;
    const int s = p->cbas[j];
    const double d = p->dj[j];
    if (s == -3) {
      if (d > t || d < -t) nw[nnew++] = j;
    } else if ((s == -1 && d < -t) || (s == -2 && d > t)) {
      const double w = p->pweight[j] > 0 ? p->pweight[j] : 1.0;
      const double sc = d * d / w;
      if (!(p->pthr[p->plevel] < sc)) continue;
      int lv = p->plevel;
      while (lv < 58 && p->pthr[lv + 1] < sc) ++lv;
      if (lv > p->plevel) {
        p->plevel = lv;
        p->dvxlen = 0;
        nnew = 0;
      }
      nw[nnew++] = j;
    }
  }
  for (int q = 0; q < nnew; ++q) mark[nw[q]] = 1;
  // Old entries that are still attractive at the level stay in front.
  int len = 0;
  for (int q = 0; q < p->dvxlen; ++q) {
    const int j = p->plist[q];
    if (mark[j] || (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED))) continue;
    const int s = p->cbas[j];
    const double d = p->dj[j];
    bool keep = false;
    if (s == -3) {
      keep = d > t || d < -t;
    } else if ((s == -1 && d < -t) || (s == -2 && d > t)) {
      const double w = p->pweight[j] > 0 ? p->pweight[j] : 1.0;
      keep = p->pthr[p->plevel] < d * d / w;
    }
    if (keep) p->plist[len++] = j;
  }
  for (int q = 0; q < nnew; ++q) {
    mark[nw[q]] = 0;
    p->plist[len++] = nw[q];
  }
  p->dvxlen = len;
  return len > 0 ? pdscancandy(p) : pdscanfull(p);
}
