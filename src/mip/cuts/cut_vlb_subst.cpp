// Substitution of tight variable lower bounds before a second lifted flow
// cover attempt.
//
// A term a x of a <= row with a >= 0 whose column has a variable lower bound
// x >= d z on a binary z can only shrink when replaced by a d z, so the row
// stays valid. Done where the bound is tight at the point, it turns
// continuous terms into binary ones and gives the flow cover more binaries.
// Only rows that also hold a column with a variable upper bound are
// rewritten (those are the rows whose flow set gains from it). Terms of
// fixed columns move their value into the right-hand side. The position map
// of the new row is vb_mark, cleared on the way out.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"

namespace {

constexpr unsigned char kNoLowerSubst = 4;  // column marker: keep the lower link out

struct lower_link {
  int z;         // binary column
  bool plain;    // x >= d z (else x >= d (1 - z))
  double d;      // coefficient
  double w;      // value of the literal at the point
};

// The usable lower link of structural column j (s-oriented coefficient a).
bool usable_link(const agg_env &E, int j, double sa, lower_link *L) {
  const cutgenar *cg = E.cg;
  const int n = E.ctx->view.lp->n, code = cg->ivlb_link[j];
  if (code <= 0 || sa < 0 || (cg->col_flags[j] & kNoLowerSubst) || !cg->ivlb_coef) return false;
  L->plain = code - 1 < n;
  L->z = L->plain ? code - 1 : code - 1 - n;
  L->d = cg->ivlb_coef[j];
  if (L->z < 0 || L->z >= n || L->d == 0 || cg->col_lb[L->z] == cg->col_ub[L->z]) return false;
  L->w = L->plain ? E.x[L->z] : 1 - E.x[L->z];
  return true;
}

struct row_builder {
  cutgenar *cg;
  int *ind;
  double *val;
  int nnz = 0;
  int used = 0;
  ~row_builder() {
    for (int t = 0; t < used; ++t) cg->vb_mark[cg->mark_list[t]] = 0;
  }
  void add(int j, double c) {
    if (cg->vb_mark[j] > 0) {
      val[cg->vb_mark[j] - 1] += c;
      return;
    }
    ind[nnz] = j, val[nnz] = c;
    cg->vb_mark[j] = ++nnz;
    cg->mark_list[used++] = j;
  }
};

}  // namespace

int gen_int_lo_cov_bou(agg_env &E, int *nnz, int sense, int *ind, double *val, double tol,
                       double *rhs) {
  const search_view &sv = E.ctx->view;
  cutgenar *cg = E.cg;
  const int n = sv.lp->n, w = *nnz;
  const double s = sense == -1 ? -1.0 : 1.0;
  int nv = 0, nl = 0;
  lower_link L;
  for (int t = 0; t < w; ++t) {
    const int j = ind[t];
    if (j >= n || cg->col_lb[j] == cg->col_ub[j]) continue;
    if (cg->ivub_link[j] != 0) ++nv;
    else if (usable_link(E, j, s * val[t], &L) && s * val[t] > 0 && L.w * L.d >= E.x[j] - tol) ++nl;
  }
  if (nv == 0 || nl == 0) {
    *nnz = 0;
    return -1;
  }
  // The new row is written over the old one: position t is read before any
  // write can reach it (the new row never holds more terms than were read).
  row_builder B{cg, ind, val};
  for (int t = 0; t < w; ++t) {
    const int j = ind[t];
    const double a = val[t];
    if (j >= n) {
      B.add(j, a);
    } else if (cg->col_lb[j] == cg->col_ub[j]) {
      *rhs -= a * cg->col_lb[j];
    } else if (usable_link(E, j, s * a, &L) && E.x[j] <= L.w * L.d + tol) {
      B.add(L.z, L.plain ? a * L.d : -a * L.d);
      if (!L.plain) *rhs -= a * L.d;
    } else {
      B.add(j, a);
    }
  }
  int k = 0;
  for (int t = 0; t < B.nnz; ++t)
    if (std::fabs(val[t]) > sv.zero_tol) ind[k] = ind[t], val[k++] = val[t];
  *nnz = k;
  return 0;
}
