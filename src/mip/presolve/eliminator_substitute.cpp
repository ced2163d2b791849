// Performing an accepted substitution of column j through pivot row i:
// the objective, every other row of column j (coefficients, new pool
// elements, right-hand sides, activity sums), the counts of row i's
// columns; row i and column j go, and when row i had one other column the
// bounds of x_j move onto it. The follow-up reductions run last.
#include <algorithm>
#include <cmath>

#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

void clear_marks(elim_ctx &c, int k) {
  if (c.st->colflag && k < c.st->norig) c.st->colflag[k] |= COLF_TOUCHED;
  if (c.pd->colinfo) c.pd->colinfo[k] &= ~COLI_CHANGED;
  c.pool.colmark[k] &= ~(ELM_USABLE | ELM_EXAMINED | ELM_DEFERRED | ELM_REFUSED);
}

// Updates the entry of column k in row r (value old, stored in *slot) to
// old - a_rj * q; *K follows the count.
void update_entry(elim_ctx &c, int r, int k, double *slot, double arj, double q, int *K, bool lf,
                  bool uf) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const double old = *slot, v = old - arj * q;
  if (std::fabs(v) < 10 * c.par->ztol) {
    *slot = 0.0;
    if (old != 0.0) {
      --*K;
      lp->rowflags[r] |= ROWF_ELI_CANCEL;
      remove_el_rb(lp, r, lf, uf, old, pd->lb[k], pd->ub[k]);
    }
    return;
  }
  if (old == 0.0) ++*K;
  *slot = v;
  lp->rowclass[r] = RCLS_MIXED;
  if (lp->rowmark) lp->rowmark[r] |= ROWM_ELIMINATED;
  c.rowmaxa[r] = std::max(c.rowmaxa[r], std::fabs(v));
  change_el_rb(lp, r, lf, uf, old, v, pd->lb[k], pd->ub[k]);
}

// A new pool element (r, k, v).
void add_element(elim_ctx &c, int r, int k, double v) {
  elpool &P = c.pool;
  const int e = P.used++;
  P.elrow.push_back(r), P.elcol.push_back(k), P.elval.push_back(v);
  P.colnext.push_back(P.colhead[k]), P.colhead[k] = e;
  P.rownext.push_back(P.rowhead[r]), P.rowhead[r] = e;
}

// Step 3 for column k of row i with q = a_ik / p. A row keeps at most one
// slot of column k: the walk over the column's slots (a cancelled one
// included) comes first, and a new pool element goes only to a row the
// walk did not meet. With a partner row only that row changes; a column
// the partner row no longer holds may still have a cancelled slot there,
// so the walk runs for it too.
void update_column(elim_ctx &c, int i, int j, int k, double q, int partner) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  int K = pd->colcnt[k] - 1;
  const bool lf = lo_fin(pd, k), uf = up_fin(pd, k);
  ++c.stamp;
  const bool only_partner = partner >= 0;
  lmat *ac = lp->acol;
  for (int p = ac->starts[k]; p < ac->starts[k + 1]; ++p) {
    const int r = ac->indices[p];
    if (r == i || !row_live(lp, r)) {
      if (r == i) ac->values[p] = 0.0;
      continue;
    }
    if (!c.rowmap[r] || (only_partner && r != partner) || c.seen[r] == c.stamp) continue;
    update_entry(c, r, k, &ac->values[p], c.colv.val[c.rowmap[r] - 1], q, &K, lf, uf);
    c.seen[r] = c.stamp;
  }
  for (int e = c.pool.colhead[k]; e >= 0; e = c.pool.colnext[e]) {
    const int r = c.pool.elrow[e];
    if (r == i || r < 0 || !row_live(lp, r)) {
      c.pool.elval[e] = 0.0;
      continue;
    }
    if (!c.rowmap[r] || (only_partner && r != partner) || c.seen[r] == c.stamp) continue;
    update_entry(c, r, k, &c.pool.elval[e], c.colv.val[c.rowmap[r] - 1], q, &K, lf, uf);
    c.seen[r] = c.stamp;
  }
  for (int s = 0; s < c.colv.cnt; ++s) {
    const int r = c.colv.idx[s];
    if (r == i || c.seen[r] == c.stamp) continue;
    if (only_partner && r != partner) continue;
    const double v = -q * c.colv.val[s];
    if (std::fabs(v) <= 10 * c.par->ztol) continue;
    add_el_rb(lp, r, lf, uf, v, pd->lb[k], pd->ub[k]);
    lp->rowclass[r] = RCLS_MIXED;
    if (lp->rowmark) lp->rowmark[r] |= ROWM_ELIMINATED;
    add_element(c, r, k, v);
    c.rowmaxa[r] = std::max(c.rowmaxa[r], std::fabs(v));
    ++K;
  }
  pd->colcnt[k] = K;
  (void)j;
}

// Step 5: the other rows of column j lose j's term and absorb b_i/p.
void rows_lose_j(elim_ctx &c, int i, int j, double m) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const bool lf = lo_fin(pd, j), uf = up_fin(pd, j);
  const bool huge = (lf && std::fabs(pd->lb[j]) > 1e8) || (uf && std::fabs(pd->ub[j]) > 1e8);
  c.sing_rows.clear();
  for (int s = 0; s < c.colv.cnt; ++s) {
    const int r = c.colv.idx[s];
    if (r == i) continue;
    const double a = c.colv.val[s];
    pd->rhs[r] -= m * a, lp->row_minres[r] -= m * a, lp->row_maxres[r] -= m * a;
    remove_el_rb(lp, r, lf, uf, a, pd->lb[j], pd->ub[j]);
    if (huge) flag_unsafe(lp, r);
    if (lp->row_nnz[r] == 2 && lp->rowtype[r] == LPD_ROW_EQ && !row_nl(lp, r) &&
        !(lp->rowflags[r] & ROWF_ELI_DLIST)) {
      c.dlist.push_back(r);
      lp->rowflags[r] |= ROWF_ELI_DLIST;
    } else if (struct_nnz(lp, r) == 1 && c.sing_rows.size() < 100) {
      c.sing_rows.push_back(r);
    }
  }
}

// Step 7: x_j's bounds move onto the other column o of a two-entry row.
// 0 on, -1 infeasible.
int carry_bounds(elim_ctx &c, int i, int j, double p, int o, double ao) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const double b = pd->rhs[i];
  const bool jl = pd->lb[j] > -LPD_INF_TEST, ju = pd->ub[j] < LPD_INF_TEST;
  double L = -LPD_INF, U = LPD_INF;
  const double vl = (b - p * pd->lb[j]) / ao, vu = (b - p * pd->ub[j]) / ao;
  if (p * ao > 0) {
    if (jl) U = vl;
    if (ju) L = vu;
  } else {
    if (jl) L = vl;
    if (ju) U = vu;
  }
  const double ol = pd->lb[o], ou = pd->ub[o];
  const bool olf = lo_fin(pd, o), ouf = up_fin(pd, o);
  bool changed = false;
  if (is_int(pd, o)) {
    if (U < ou && U < 2147483645.0)
      iub(pd, o) = static_cast<int>(std::floor(U + c.par->inttol)), pd->ub[o] = iub(pd, o),
              changed = true;
    if (L > ol && L > -2147483646.0)
      ilb(pd, o) = static_cast<int>(std::ceil(L - c.par->inttol)), pd->lb[o] = ilb(pd, o),
              changed = true;
    if (changed && ilb(pd, o) == 0 && iub(pd, o) == 1 && pd->isbin && !pd->isbin[o]) {
      pd->isbin[o] = 1;
      if (c.ps) ++c.ps->nbin;
    }
  } else {
    const double eps = std::min(1e-8, c.par->feastol);
    const bool nl = col_nl(lp, o);
    if (L > ol) {
      double v = L;
      if (nl) {
        v = L * (1 - eps / 10);
        if (std::fabs(v) < 1 && v != 0) v -= eps;
      }
      pd->lb[o] = v, changed = true;
    }
    if (U < ou) {
      double v = U;
      if (nl) {
        v = U * (1 + eps / 10);
        if (std::fabs(v) < 1) v += eps;
      }
      pd->ub[o] = v, changed = true;
    }
  }
  if (changed) {
    const bool nlf = lo_fin(pd, o), nuf = up_fin(pd, o);
    auto move = [&](int r, double a) {
      if (r == i || !row_live(lp, r) || a == 0.0) return;
      remove_el_rb(lp, r, olf, ouf, a, ol, ou);
      add_el_rb(lp, r, nlf, nuf, a, pd->lb[o], pd->ub[o]);
    };
    const lmat *ac = lp->acol;
    for (int q = ac->starts[o]; q < ac->starts[o + 1]; ++q) move(ac->indices[q], ac->values[q]);
    for (int e = c.pool.colhead[o]; e >= 0; e = c.pool.colnext[e])
      move(c.pool.elrow[e], c.pool.elval[e]);
  }
  const double tau = std::min(1e-5, std::max(c.par->feastol, 1e-6));
  if (pd->lb[o] > pd->ub[o] + tau * (1 + std::fabs(pd->ub[o]))) return -1;
  if ((is_int(pd, o) && ilb(pd, o) == iub(pd, o)) || std::fabs(pd->lb[o] - pd->ub[o]) < c.par->ztol)
    c.fixlist.push_back(o);
  return 0;
}

}  // namespace

int do_pivot(elim_ctx &c, int i, int j, double p, int partner) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const double l = pd->cost[j], m = pd->rhs[i] / p;
  lp->objconst += l * m;
  lp->obj_flags |= 2;
  c.fixlist.clear();
  if (partner >= 0) c.pool.nouse[partner] = 0;
  const int cj = pd->colcnt[j];
  for (int s = 0; s < c.rowv.cnt; ++s) {
    const int k = c.rowv.idx[s];
    if (k == j) continue;
    const double q = c.rowv.val[s] / p;
    clear_marks(c, k);
    pd->cost[k] = moved_cost(pd->cost[k], l * q);
    if (cj == 1) {
      --pd->colcnt[k];
      continue;
    }
    update_column(c, i, j, k, q, partner);
  }
  rows_lose_j(c, i, j, m);
  std::vector<int> jrows(c.colv.idx.begin(), c.colv.idx.begin() + c.colv.cnt);
  pd->colcnt[j] = -1;
  cgraph_delete_vertex(pd->cg, j, 1);
  lp->rowflags[i] |= ROWF_REMOVED;
  lp->rowclass[i] = RCLS_REMOVED;
  int status = 0;
  if (c.rowv.cnt == 2) {
    const int s0 = c.rowv.idx[0] == j ? 1 : 0;
    if (carry_bounds(c, i, j, p, c.rowv.idx[s0], c.rowv.val[s0]) < 0) return -1;
    bool reduced = false;
    for (int r : std::vector<int>(c.sing_rows)) {
      if (!row_live(lp, r) || struct_nnz(lp, r) != 1 || row_nl(lp, r)) continue;
      status = do_check_sing_row(c, r);
      PRESOLVE_TRY(status);
      reduced |= status == 1 || status == 2;
    }
    if (reduced) return status;
  }
  c.colv.clear();
  for (int r : jrows) c.colv.push(r, 0.0);
  return look_fixe_slacks(c, j, partner);
}
