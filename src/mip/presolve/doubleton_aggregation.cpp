// Aggregation of doubleton equalities a_c x_c + a_d x_d = r with fill:
// x_d is substituted into every other row of its column even where x_c was
// absent (new nonzeros are collected as fill records), the activity sums
// follow element by element, and both matrices are rebuilt once at the end
// so they stay sorted. x_d's bounds are carried onto x_c, and an integer
// x_d is only eliminated when the substitution keeps it integral, so the
// postsolve value of x_d respects its bounds and integrality.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

// Work layout: [0, 2m) c's coefficient per row (doubles), [2m, 3m) a row
// list, [3m, 4m) row position marks, from 4m fill records of four ints
// (column, row, value as two ints).
struct agg_work {
  int *w;
  int m;
  int maxrec;  // fill records that fit
  int nrec = 0;
  double coef(int q) const {
    double v;
    std::memcpy(&v, w + 2 * q, sizeof v);
    return v;
  }
  void set_coef(int q, double v) { std::memcpy(w + 2 * q, &v, sizeof v); }
  int *pos() { return w + 3 * m; }
  void add(int col, int row, double v) {
    int *r = w + 4 * m + 4 * nrec++;
    r[0] = col, r[1] = row;
    std::memcpy(r + 2, &v, sizeof v);
  }
  void get(int t, int *col, int *row, double *v) const {
    const int *r = w + 4 * m + 4 * t;
    *col = r[0], *row = r[1];
    std::memcpy(v, r + 2, sizeof *v);
  }
};

bool near_int(double v, double tol) { return std::fabs(v - std::round(v)) <= tol; }

// The kept column's bounds after x_d's bounds are carried over; false when
// they cross (the pair is left alone).
bool carried_bounds(const predata *pd, const prepar *par, int c, int d, double ac, double ad,
                    double r, double *nl, double *nu) {
  *nl = pd->lb[c], *nu = pd->ub[c];
  // x_c = (r - a_d x_d) / a_c
  const double k = -ad / ac;
  const double fromlo = (r - ad * pd->lb[d]) / ac, fromup = (r - ad * pd->ub[d]) / ac;
  const bool lf = pd->lb[d] > -LPD_INF_TEST, uf = pd->ub[d] < LPD_INF_TEST;
  double lo = -LPD_INF, up = LPD_INF;
  if (k > 0) {
    if (lf) lo = fromlo;
    if (uf) up = fromup;
  } else {
    if (lf) up = fromlo;
    if (uf) lo = fromup;
  }
  if (is_int(pd, c)) {
    if (lo > -LPD_INF_TEST) lo = std::ceil(lo - par->inttol);
    if (up < LPD_INF_TEST) up = std::floor(up + par->inttol);
  }
  *nl = std::max(*nl, lo), *nu = std::min(*nu, up);
  return *nl <= *nu + par->feastol;
}

// Acceptance of one doubleton row; fills c, d and their coefficients.
bool accept_row(predata *pd, const prepar *par, int *marks, agg_work &w, int p, int *c, int *d,
                double *ac, double *ad, int room) {
  lpdata *lp = pd->lp;
  const int n = lp->n;
  if (!row_live(lp, p) || lp->row_nnz[p] != 2 || lp->rowtype[p] != LPD_ROW_EQ) return false;
  int col[2], k = 0;
  double val[2];
  const lmat *ar = lp->arow;
  for (int q = ar->starts[p]; q < ar->starts[p + 1] && k < 2; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0)
      col[k] = ar->indices[q], val[k++] = ar->values[q];
  if (k < 2) return false;
  const int s = pd->colcnt[col[1]] > pd->colcnt[col[0]];
  *c = col[s], *ac = val[s], *d = col[1 - s], *ad = val[1 - s];
  if (pd->colcnt[*c] <= 0 || pd->colcnt[*d] <= 0 || col_nl(lp, *c) || col_nl(lp, *d)) return false;
  if (marks[*c] || marks[*d]) return false;
  marks[*c] = marks[*d] = 1;
  if (is_int(pd, *d) && (!is_int(pd, *c) || !near_int(*ac / *ad, par->ztol) ||
                         !near_int(pd->rhs[p] / *ad, par->ztol)))
    return false;
  const lmat *ac_ = lp->acol;
  const int dlen = ac_->starts[*d + 1] - ac_->starts[*d];
  if (dlen >= room || dlen >= w.maxrec - w.nrec) return false;
  // Numerics of the rows holding both columns.
  int *pos = w.pos();
  for (int q = ac_->starts[*c]; q < ac_->starts[*c + 1]; ++q)
    if (ac_->values[q] != 0.0)
      pos[ac_->indices[q]] = q + 1, w.set_coef(ac_->indices[q], ac_->values[q]);
  const double small = std::min(std::max(par->feastol, 1e-6), 0.001);
  bool ok = true;
  for (int q = ac_->starts[*d]; q < ac_->starts[*d + 1] && ok; ++q) {
    const int i = ac_->indices[q];
    if (ac_->values[q] == 0.0 || !row_live(lp, i) || !pos[i] || i == p) continue;
    const double v = w.coef(i) - ac_->values[q] * *ac / *ad;
    if (par->ztol < std::fabs(v) && std::fabs(v) < small) ok = false;
  }
  if (!ok) {
    for (int q = ac_->starts[*c]; q < ac_->starts[*c + 1]; ++q) pos[ac_->indices[q]] = 0;
  }
  (void)n;
  return ok;
}

// Substitutes x_d out of its other rows (step 4); 0 when the push failed.
int substitute(predata *pd, presize *ps, int *fillcnt, agg_work &w, int p, int c, int d, double ac,
               double ad, int *room) {
  lpdata *lp = pd->lp;
  poststack *st = &pd->prestate.stack;
  const double r = pd->rhs[p];
  delete_row(p, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "aggregation");
  const int ci = c;
  if (!store_elimination_row2(pd, st, pd->lb, pd->ub, &ci, &ac, 1, d, r, ad)) return 0;
  int *pos = w.pos();
  lmat *acol = lp->acol;
  for (int q = acol->starts[d]; q < acol->starts[d + 1]; ++q) {
    const int i = acol->indices[q];
    const double x = acol->values[q];
    if (x == 0.0 || !row_live(lp, i)) continue;
    remove_el_rb(lp, i, lo_fin(pd, d), up_fin(pd, d), x, pd->lb[d], pd->ub[d]);
    const double y = x * r / ad;
    pd->rhs[i] -= y, lp->row_maxres[i] -= y, lp->row_minres[i] -= y;
    lp->rowclass[i] = RCLS_MIXED;
    if (lp->rowmark) lp->rowmark[i] |= ROWM_ELIMINATED;
    double z = -x * ac / ad;
    if (pos[i]) {
      const double old = w.coef(i);
      z += old;
      if (std::fabs(z) <= pd->par.ztol) {
        z = 0.0, --pd->colcnt[c], ++*room;
        if (ps) --ps->nnzA;
      }
      change_el_rb(lp, i, lo_fin(pd, c), up_fin(pd, c), old, z, pd->lb[c], pd->ub[c]);
      acol->values[pos[i] - 1] = z;
      w.set_coef(i, z);
    } else if (std::fabs(z) > pd->par.ztol) {
      ++fillcnt[c], --*room;
      if (ps) ++ps->nnzA;
      add_el_rb(lp, i, lo_fin(pd, c), up_fin(pd, c), z, pd->lb[c], pd->ub[c]);
      w.add(c, i, z);
    }
    acol->values[q] = 0.0;
    --pd->colcnt[d];
    if (ps) --ps->nnzA;
  }
  for (int q = acol->starts[c]; q < acol->starts[c + 1]; ++q) pos[acol->indices[q]] = 0;
  pd->cost[c] = mipred::moved_cost(pd->cost[c], pd->cost[d] * ac / ad);
  lp->objconst += pd->cost[d] * r / ad;
  pd->colcnt[d] = -1;
  if (ps) --ps->nvars;
  if (is_int(pd, d) && ps) {
    --ps->nint;
    if (pd->isbin && pd->isbin[d]) pd->isbin[d] = 0, --ps->nbin;
  }
  cgraph_delete_vertex(pd->cg, d, 1);
  return 1;
}

// Spreads acol so each present column gains room for its fill records and
// inserts them; both matrices are then rebuilt sorted.
void merge_fills(predata *pd, int *fillcnt, const agg_work &w) {
  lpdata *lp = pd->lp;
  lmat *a = lp->acol;
  const int n = a->nvec;
  int total = a->starts[n];
  for (int j = 0; j < n; ++j) total += fillcnt[j];
  if (a->maxnnz < total) lmat_resize_nnz(a, total);
  int end = total;
  for (int j = n - 1; j >= 0; --j) {
    const int b = a->starts[j], e = a->starts[j + 1], len = e - b;
    const int nb = end - fillcnt[j] - len;
    std::memmove(a->indices + nb, a->indices + b, sizeof(int) * len);
    std::memmove(a->values + nb, a->values + b, sizeof(double) * len);
    a->starts[j + 1] = end;
    fillcnt[j] = nb + len;  // next free place of the slot
    end = nb;
  }
  a->starts[0] = 0;
  for (int t = 0; t < w.nrec; ++t) {
    int col, row;
    double v;
    w.get(t, &col, &row, &v);
    const int p = fillcnt[col]++;
    a->indices[p] = row, a->values[p] = v;
    ++pd->colcnt[col];
  }
}

void rebuild_both(predata *pd) { remove_zeros_both(pd->lp, pd->colcnt, "aggregation"); }

// Reclassifies the rows an elimination changed; deletes redundant ones.
void reclassify_changed(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  if (!lp->rowmark) return;
  for (int i = 0; i < lp->m; ++i) {
    if (!(lp->rowmark[i] & ROWM_ELIMINATED) || !row_live(lp, i)) continue;
    lp->rowmark[i] &= ~ROWM_ELIMINATED;
    int inf = 0, fl = 0;
    lp->rowclass[i] = static_cast<char>(mip_rowclass_irow(pd, &pd->par, &inf, &fl, i));
    if (lp->rowclass[i] == RCLS_REMOVED)
      delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "aggregation");
  }
}

}  // namespace

int mip_elim_doubleton_cons(predata *pd, int *marks, int *work, int cap, const prepar *par,
                            poststack * /*st*/, presize *ps, const int *rows, int nrows) {
  lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  if (cap < n + 2 * m || cap < 4 * m) return 0;
  agg_work w{work, m, (cap - 4 * m) / 4};
  std::fill(marks, marks + 2 * n, 0);
  std::fill(work + 3 * m, work + 4 * m, 0);
  int *fillcnt = marks + n;
  int room = lp->acol->maxnnz - lp->acol->starts[n];
  int done = 0;
  for (int t = 0; t < nrows; ++t) {
    int c, d;
    double ac, ad;
    const int p = rows[t];
    if (!accept_row(pd, par, marks, w, p, &c, &d, &ac, &ad, room)) continue;
    double nl, nu;
    if (!carried_bounds(pd, par, c, d, ac, ad, pd->rhs[p], &nl, &nu)) {
      for (int q = lp->acol->starts[c]; q < lp->acol->starts[c + 1]; ++q)
        w.pos()[lp->acol->indices[q]] = 0;
      continue;
    }
    if (nl > pd->lb[c]) set_lb(pd, c, nl);
    if (nu < pd->ub[c]) set_ub(pd, c, nu);
    if (!substitute(pd, ps, fillcnt, w, p, c, d, ac, ad, &room)) return 2;
    ++done;
  }
  if (!done) return 0;
  remove_zeros_a(lp, pd->colcnt, 0, "aggregation");
  if (w.nrec > 0) merge_fills(pd, fillcnt, w);
  rebuild_both(pd);
  reclassify_changed(pd, ps);
  std::fill(marks, marks + 2 * n, 0);
  return 1;
}
