// Equality rows of two binaries in set-packing form (class 3 or 15): after
// complementing they say that both literals are 0, or that exactly one is
// 1. Against the other rows that hold both columns this fixes columns,
// takes proportional pairs out of general rows and drops rows that became
// copies of the doubleton, without substituting anything.
#include <cmath>
#include <initializer_list>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// Fixes column j at the bound that minimises its term with oriented
// coefficient a; 1 done, 0 a push failed.
int fix_min_term(predata *pd, poststack *st, presize *ps, int j, double a, double *savlb,
                 double *savub) {
  if (pd->colcnt[j] < 0) return 1;
  if (a > 0) set_ub(pd, j, pd->lb[j]);
  else set_lb(pd, j, pd->ub[j]);
  if (savlb) savlb[j] = pd->lb[j], savub[j] = pd->ub[j];
  if (is_int(pd, j)) return remove_fixe_int(pd, st, j, ps, savlb ? 0 : 1, "doubleton");
  return remove_fixe_cont(pd, st, j, ps);
}

// Fixes every present column of row i except h and l (l may be -1) at its
// minimising bound under orientation e. 1 done, 0 a push failed.
int fix_row_others(predata *pd, poststack *st, presize *ps, int i, int h, int l, double e,
                   double *savlb, double *savub) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[k] < 0 || k == h || k == l) continue;
    if (!fix_min_term(pd, st, ps, k, a * e, savlb, savub)) return 0;
  }
  return 1;
}

// Position of row i's entry in column j, -1 none.
int col_pos(const lpdata *lp, int j, int i) {
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) return p;
  return -1;
}

// Takes the pair (h, l) out of general row q, which holds it in the
// doubleton's proportion f = c_h / m_h.
void take_pair_out(predata *pd, presize *ps, int q, int h, int l, double f, double srhs) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  for (int p = ar->starts[q]; p < ar->starts[q + 1]; ++p)
    if (ar->indices[p] == h || ar->indices[p] == l) ar->values[p] = 0.0;
  for (int j : {h, l}) {
    const int p = col_pos(lp, j, q);
    if (p >= 0) lp->acol->values[p] = 0.0;
    --pd->colcnt[j];
  }
  if (ps) ps->nnzA -= 2;
  lp->row_nnz[q] -= 2;
  flag_unsafe(lp, q);
  pd->rhs[q] -= f * srhs;
}

// Step for one other row q holding both columns; 1 changed, 0 nothing,
// 3 push failed, 4+ a deletion status to pass up; *stop ends the scan.
int against_row(predata *pd, poststack *st, const prepar *par, presize *ps, int r, int q, int h,
                int l, double mh, double ml, double ch, double cl, double s, double *savlb,
                double *savub, bool *stop) {
  lpdata *lp = pd->lp;
  const int cls = lp->rowclass[q];
  if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) {
    const double e = cls == RCLS_SETPACK_R ? -1.0 : 1.0;
    const double H = ch * e * mh, K = cl * e * ml;
    if ((H > 0 && K > 0) || (H < 0 && K < 0)) {
      if (!fix_row_others(pd, st, ps, q, h, l, e, savlb, savub)) return 3;
      if (H > 0 && std::fabs(s * pd->rhs[r] - e * pd->rhs[q]) < par->ztol && row_live(lp, q)) {
        const int d = delete_row(q, pd, ps, 1, 0, nullptr, nullptr, nullptr, 0, "doubleton");
        PRESOLVE_TRY(d);
      }
      *stop = pd->colcnt[h] < 0 || pd->colcnt[l] < 0;
      return 1;
    }
    if (H * K < 0) {
      if (!fix_min_term(pd, st, ps, h, ch * e, savlb, savub)) return 3;
      if (!fix_min_term(pd, st, ps, l, cl * e, savlb, savub)) return 3;
      *stop = true;
      return 1;
    }
    return 0;
  }
  if (std::fabs(ml * (ch / mh) - cl) > par->ztol) return 0;
  take_pair_out(pd, ps, q, h, l, ch / mh, s * pd->rhs[r]);
  return 1;
}

}  // namespace

int mip_doubleton_sparse(predata *pd, poststack *st, const prepar *par, presize *ps, int r,
                         double *savlb, double *savub, int *marks, int cap) {
  lpdata *lp = pd->lp;
  if (!marks || cap < lp->m || lp->rowtype[r] != LPD_ROW_EQ || lp->row_nnz[r] != 2 ||
      !row_live(lp, r) || row_nl(lp, r))
    return 0;
  const double s = lp->rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
  int col[2], n2 = 0;
  double val[2];
  const lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1] && n2 < 2; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0 || col_nl(lp, k)) continue;
    col[n2] = k, val[n2++] = ar->values[q];
  }
  if (n2 < 2) return 0;
  const int sw = pd->colcnt[col[1]] < pd->colcnt[col[0]];
  const int h = col[sw], l = col[1 - sw];
  const double mh = s * val[sw], ml = s * val[1 - sw];
  const double t = s * pd->rhs[r] - (mh < 0 ? mh : 0.0) - (ml < 0 ? ml : 0.0);
  if (t <= par->ztol) {
    if (!fix_row_others(pd, st, ps, r, -1, -1, s, savlb, savub)) return 3;
    const int d = delete_row(r, pd, ps, 1, 0, nullptr, nullptr, nullptr, 0, "doubleton");
    return presolve_stops(d) ? d : PRESOLVE_PASS_CHANGED;
  }
  if (std::fabs(t - 1.0) > par->ztol) {
    int inf = 0, fl = 0;
    lp->rowclass[r] = static_cast<char>(mip_rowclass_irow(pd, par, &inf, &fl, r));
    if (lp->rowclass[r] == RCLS_REMOVED)
      delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "doubleton");
    return 0;
  }
  // The mark buffer is the caller's scratch list and may hold anything: the
  // rows of h, the only ones read below, are cleared before l's rows are
  // marked, so a stale entry never passes for a row holding both columns.
  const lmat *ac = lp->acol;
  for (int p = ac->starts[h]; p < ac->starts[h + 1]; ++p) marks[ac->indices[p]] = 0;
  for (int p = ac->starts[l]; p < ac->starts[l + 1]; ++p)
    if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) marks[ac->indices[p]] = 1 + p;
  int result = 0;
  bool stop = false;
  for (int p = ac->starts[h]; p < ac->starts[h + 1] && !stop; ++p) {
    const int q = ac->indices[p];
    const double ch = ac->values[p];
    if (q == r || ch == 0.0 || !row_live(lp, q) || !marks[q]) continue;
    const double cl = ac->values[marks[q] - 1];
    const int st2 = against_row(pd, st, par, ps, r, q, h, l, mh, ml, ch, cl, s, savlb, savub,
                                &stop);
    if (st2 == 3 || st2 < 0 || st2 > 2) {
      result = st2;
      break;
    }
    if (st2) result = 1;
  }
  for (int p = ac->starts[l]; p < ac->starts[l + 1]; ++p) marks[ac->indices[p]] = 0;
  return result;
}
