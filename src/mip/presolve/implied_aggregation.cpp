// Aggregation through implied equalities x_c = F x_w - r that probing or
// the clique-graph pass appended after the model's rows (row-wise copy
// only). Column c is substituted into every row of its column, with fill
// going to w's slot, when c's bounds are redundant given w's. Pairs that
// share a column are processed in separate passes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

struct impl_pair {
  int w = -1, c = -1;
  double F = 0, r = 0;
};

bool read_pair(const lpdata *lp, const double *rhs, int row, impl_pair &p) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[row]; q < ar->starts[row + 1]; ++q) {
    if (ar->values[q] == 0.0) continue;
    if (ar->values[q] == -1.0 && p.c < 0) p.c = ar->indices[q];
    else p.w = ar->indices[q], p.F = ar->values[q];
  }
  p.r = rhs[row];
  return p.w >= 0 && p.c >= 0;
}

bool near_int(double v, double t) { return std::fabs(v - std::round(v)) <= t; }

// Whether c's bounds are redundant for w (and integrality is kept).
bool bounds_redundant(const predata *pd, const prepar *par, const impl_pair &p) {
  const double lc = pd->lb[p.c], uc = pd->ub[p.c];
  bool hasL = false, hasU = false;
  double L = 0, U = 0;
  const bool lf = lc > -LPD_INF_TEST, uf = uc < LPD_INF_TEST;
  if (p.F > 0) {
    if (lf) hasL = true, L = (p.r + lc) / p.F;
    if (uf) hasU = true, U = (p.r + uc) / p.F;
  } else {
    if (uf) hasL = true, L = (p.r + uc) / p.F;
    if (lf) hasU = true, U = (p.r + lc) / p.F;
  }
  const int w = p.w;
  if (!is_int(pd, w)) {
    if (hasL && L > pd->lb[w] && L > -1e8) return false;
    if (hasU && U < pd->ub[w]) return false;
  } else {
    if (hasL && L > pd->lb[w] && L > -1e8) {
      double up = std::trunc(L);
      if (up < L - par->inttol) up += 1;
      if (up > pd->ip->ilb[pd->ip->intmap[w]]) return false;
    }
    if (hasU && U < pd->ub[w] && U < 1e8) {
      double dn = std::trunc(U);
      if (dn + 1 < U + par->inttol) dn += 1;
      if (dn < pd->ip->iub[pd->ip->intmap[w]]) return false;
    }
  }
  // An integer c stays integral only through an integer w with integral F and r.
  if (is_int(pd, p.c) && (!is_int(pd, w) || !near_int(p.F, par->ztol) || !near_int(p.r, par->ztol)))
    return false;
  return true;
}

// Room and numerics of substituting c (marks: w's rows).
bool room_and_numerics(const predata *pd, const prepar *par, const impl_pair &p, int room,
                       std::vector<double> &wcoef, std::vector<char> &wmark) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  if (ac->starts[p.c + 1] - ac->starts[p.c] >= room) return false;
  for (int q = ac->starts[p.w]; q < ac->starts[p.w + 1]; ++q)
    if (ac->values[q] != 0.0) wmark[ac->indices[q]] = 1, wcoef[ac->indices[q]] = ac->values[q];
  const double small = std::min(std::max(par->feastol, 1e-6), 0.001);
  bool ok = true;
  for (int q = ac->starts[p.c]; q < ac->starts[p.c + 1] && ok; ++q) {
    const int i = ac->indices[q];
    if (ac->values[q] == 0.0 || !row_live(lp, i) || !wmark[i]) continue;
    const double v = std::fabs(wcoef[i] + ac->values[q] * p.F);
    ok = !(par->ztol < v && v < small);
  }
  for (int q = ac->starts[p.w]; q < ac->starts[p.w + 1]; ++q)
    if (ac->values[q] != 0.0) wmark[ac->indices[q]] = 0;
  return ok;
}

// Substitutes c out of its rows (step 4); false when the push failed.
bool eliminate_c(predata *pd, presize *ps, const impl_pair &p, std::vector<int> &fill, int *room,
                 bool *has_fill) {
  lpdata *lp = pd->lp;
  const int w = p.w, c = p.c;
  const double Fv = p.F;
  if (!store_elimination_row2(pd, &pd->prestate.stack, pd->lb, pd->ub, &w, &Fv, 1, c, p.r, -1.0))
    return false;
  lmat *ac = lp->acol;
  for (int q = ac->starts[c]; q < ac->starts[c + 1]; ++q) {
    const int i = ac->indices[q];
    const double cq = ac->values[q];
    if (cq == 0.0 || !row_live(lp, i)) continue;
    remove_el_rb(lp, i, lo_fin(pd, c), up_fin(pd, c), cq, pd->lb[c], pd->ub[c]);
    const double d = p.r * cq;
    pd->rhs[i] += d, lp->row_maxres[i] += d, lp->row_minres[i] += d;
    lp->rowclass[i] = RCLS_MIXED;
    if (lp->rowmark) lp->rowmark[i] |= ROWM_ELIMINATED;
    const double n = Fv * cq;
    int wpos = -1;
    for (int t = ac->starts[w]; t < ac->starts[w + 1] && wpos < 0; ++t)
      if (ac->indices[t] == i && ac->values[t] != 0.0) wpos = t;
    if (wpos >= 0) {
      const double old = ac->values[wpos];
      double s = old + n;
      if (std::fabs(s) <= pd->par.ztol) {
        s = 0.0, --pd->colcnt[w], ++*room;
        if (ps) --ps->nnzA;
      }
      change_el_rb(lp, i, lo_fin(pd, w), up_fin(pd, w), old, s, pd->lb[w], pd->ub[w]);
      ac->values[wpos] = s;
    } else if (std::fabs(n) > pd->par.ztol) {
      ++fill[w], --*room, *has_fill = true;
      if (ps) ++ps->nnzA;
      add_el_rb(lp, i, lo_fin(pd, w), up_fin(pd, w), n, pd->lb[w], pd->ub[w]);
      continue;  // c's entry stays and moves to w's slot later
    }
    ac->values[q] = 0.0;
    --pd->colcnt[c];
    if (ps) --ps->nnzA;
  }
  pd->cost[w] += pd->cost[c] * Fv;
  lp->objconst -= p.r * pd->cost[c];
  if (ps) {
    ps->nnzA -= std::max(pd->colcnt[c], 0);
    --ps->nvars;
    if (is_int(pd, c)) {
      --ps->nint;
      if (pd->isbin && pd->isbin[c]) pd->isbin[c] = 0, --ps->nbin;
    }
  }
  return true;
}

// End of a pass: remaining entries of every eliminated c move into w's
// slot (scaled by F); c is removed.
void end_pass(predata *pd, const std::vector<impl_pair> &done, std::vector<int> &fill,
              bool has_fill) {
  lpdata *lp = pd->lp;
  if (has_fill) {
    for (const impl_pair &p : done) pd->colcnt[p.c] = std::max(pd->colcnt[p.c], 0);
    remove_zeros_a(lp, pd->colcnt, 0, "implied aggregation");
    lmat *a = lp->acol;
    const int n = a->nvec;
    int total = a->starts[n];
    for (int j = 0; j < n; ++j) total += fill[j];
    if (a->maxnnz < total) lmat_resize_nnz(a, total);
    int end = total;
    std::vector<int> cursor(n);
    for (int j = n - 1; j >= 0; --j) {
      const int b = a->starts[j], len = a->starts[j + 1] - b, nb = end - fill[j] - len;
      std::memmove(a->indices + nb, a->indices + b, sizeof(int) * len);
      std::memmove(a->values + nb, a->values + b, sizeof(double) * len);
      a->starts[j + 1] = end;
      cursor[j] = nb + len;
      end = nb;
    }
    a->starts[0] = 0;
    for (const impl_pair &p : done)
      for (int q = a->starts[p.c]; q < a->starts[p.c + 1]; ++q) {
        if (a->values[q] == 0.0) continue;
        const int t = cursor[p.w]++;
        a->indices[t] = a->indices[q], a->values[t] = a->values[q] * p.F;
        a->values[q] = 0.0;
        ++pd->colcnt[p.w];
      }
    std::fill(fill.begin(), fill.end(), 0);
  }
  for (const impl_pair &p : done) {
    cgraph_delete_vertex(pd->cg, p.c, 1);
    pd->colcnt[p.c] = -1;
  }
  remove_zeros_a(lp, pd->colcnt, 0, "implied aggregation");
}

}  // namespace

int mip_elim_impli_cons(predata *pd, lpdata *lp, ipdata * /*ip*/, double * /*lb*/,
                        double * /*ub*/, double * /*cost*/, double *rhs, int * /*colcnt*/,
                        int *marks, double * /*work*/, const prepar *par, poststack * /*st*/,
                        presize *ps, int e) {
  const int n = lp->n, m = lp->m;
  std::fill(marks, marks + 2 * n, 0);
  if (e == 0) return 0;
  std::vector<int> fill(n, 0);
  std::vector<double> wcoef(m, 0.0);
  std::vector<char> wmark(m, 0);
  int room = lp->acol->maxnnz - lp->acol->starts[n];
  int eliminated = 0;
  for (int pass = 0;; ++pass) {
    const int stamp = pass + 2;
    bool pending = false, has_fill = false;
    std::vector<impl_pair> done;
    for (int t = 0; t < e; ++t) {
      const int row = m + t;
      if (lp->rowtype[row] != 0) continue;
      impl_pair p;
      if (!read_pair(lp, rhs, row, p) || pd->colcnt[p.w] < 1 || pd->colcnt[p.c] < 1) {
        lp->rowtype[row] = 1;
        continue;
      }
      if (marks[p.w] == stamp || marks[p.c] == stamp) {
        pending = true;
        continue;
      }
      marks[p.w] = marks[p.c] = stamp;
      lp->rowtype[row] = -1;
      if (!bounds_redundant(pd, par, p) || !room_and_numerics(pd, par, p, room, wcoef, wmark))
        continue;
      if (!eliminate_c(pd, ps, p, fill, &room, &has_fill)) return 2;
      done.push_back(p);
      ++eliminated;
    }
    if (!done.empty()) end_pass(pd, done, fill, has_fill);
    if (!pending) break;
  }
  std::fill(marks, marks + 2 * n, 0);
  if (!eliminated) return 0;
  remove_zeros_both(lp, pd->colcnt, "implied aggregation");
  for (int i = 0; i < m; ++i) {
    if (!lp->rowmark || !(lp->rowmark[i] & ROWM_ELIMINATED) || !row_live(lp, i)) continue;
    lp->rowmark[i] &= ~ROWM_ELIMINATED;
    int inf = 0, fl = 0;
    lp->rowclass[i] = static_cast<char>(mip_rowclass_irow(pd, par, &inf, &fl, i));
    if (inf < 0) return -1;
    if (lp->rowclass[i] != RCLS_REMOVED) continue;
    // The classifier calls a row without free columns redundant whatever
    // its right-hand side. Substitutions that cancel every term leave a
    // constant against it (x0 + x1 + x3 + x4 <= 1 under x0 = 1 - x4 and
    // x1 = 1 - x3 reads 2 <= 1): a row that fails it ends the presolve with
    // the model infeasible.
    if (!row_nl(lp, i) && gubfix::fixed_row_violated(pd, par, i)) return -1;
    delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "implied aggregation");
  }
  return 1;
}
