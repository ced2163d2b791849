// Reductions that follow a substitution of the column eliminator, on the
// rows and columns it touched: a row left with one nonzero becomes a bound
// (or fixes its column); a continuous column left alone in an equality
// that implies its bounds is substituted out with the row; an inequality
// whose lone continuous column is pushed against it by the objective
// becomes an equality; singleton continuous columns of one row with equal
// cost ratios are merged.
#include <algorithm>
#include <cmath>

#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

// The single live entry of row i: column and coefficient; -1 when the row
// holds none or more than one.
int single_entry(elim_ctx &c, int i, double *a) {
  el_vec v;
  unpack_row(c, v, i);
  // On -1 the value behind a is left untouched, so a caller has to test the returned column before
  // it divides by the coefficient.
  if (v.cnt != 1) return -1;
  *a = v.val[0];
  return v.idx[0];
}

// Moves h's term in its rows (not row i) from bounds (l0, u0) to the current ones.
void move_terms(elim_ctx &c, int h, int i, bool lf0, bool uf0, double l0, double u0) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  // These flags come from the bounds now stored, so the caller must write the new bounds first and
  // pass the flags and bounds it saved before that.
  const bool lf = lo_fin(pd, h), uf = up_fin(pd, h);
  auto mv = [&](int r, double a) {
    if (r == i || r < 0 || !row_live(lp, r) || a == 0.0) return;
    // The old term must leave with the flags and bounds it was entered with, otherwise the finite
    // counts and residuals of the row drift from its real terms.
    remove_el_rb(lp, r, lf0, uf0, a, l0, u0);
    add_el_rb(lp, r, lf, uf, a, pd->lb[h], pd->ub[h]);
  };
  const lmat *ac = lp->acol;
  for (int q = ac->starts[h]; q < ac->starts[h + 1]; ++q) mv(ac->indices[q], ac->values[q]);
  for (int e = c.pool.colhead[h]; e >= 0; e = c.pool.colnext[e])
    mv(c.pool.elrow[e], c.pool.elval[e]);
}

// The equality singleton row bound (step 2); false when infeasible.
bool eq_bound(elim_ctx &c, int h, double v) {
  predata *pd = c.pd;
  const double ft = c.par->feastol, it = c.par->inttol;
  if (v < pd->lb[h] - ft || v > pd->ub[h] + ft) return false;
  // A value outside the bounds by no more than feastol is clamped: with lb 0, v = -1e-9 fixes the
  // column at 0.
  double u = std::min(pd->ub[h], std::max(v, pd->lb[h]));
  if (is_int(pd, h) && std::fabs(u) < 2147483645.0) {
    // The offset makes truncation absorb inttol on either side of zero: with inttol 1e-6,
    // 2.9999999 becomes 3 and -2.9999999 becomes -3, while 2.5 becomes 2 and fails the next test
    // as infeasible.
    const double w = u < -it ? std::trunc(u - it) : std::trunc(u + it);
    if (std::fabs(w - u) > it) return false;
    ilb(pd, h) = iub(pd, h) = static_cast<int>(w);
    u = w;
  }
  pd->lb[h] = pd->ub[h] = u;
  return true;
}

// The inequality singleton row bound (step 3); false when infeasible.
bool ineq_bound(elim_ctx &c, int h, double v, bool from_above) {
  predata *pd = c.pd;
  const double ft = c.par->feastol, it = c.par->inttol;
  if (from_above) {
    // The stored bound is already as tight, so nothing changes, but true still lets the caller
    // drop the redundant row.
    if (!(pd->ub[h] > v)) return true;
    if (v < pd->lb[h] - (std::fabs(pd->lb[h]) + 1) * ft) return false;
    double u = std::max(v, pd->lb[h]);
    // Adding inttol before floor keeps 3.9999999 at 4 while 3.7 drops to 3. The integer and the
    // double copy of the bound are set together so that they agree.
    if (is_int(pd, h) && u < 2147483645.0)
      iub(pd, h) = static_cast<int>(std::floor(u + it)), u = iub(pd, h);
    pd->ub[h] = u;
  } else {
    if (!(pd->lb[h] < v)) return true;
    if (v > pd->ub[h] + ft) return false;
    double u = std::min(pd->ub[h], v);
    if (is_int(pd, h) && u > -2147483646.0)
      ilb(pd, h) = static_cast<int>(std::ceil(u - it)), u = ilb(pd, h);
    pd->lb[h] = u;
  }
  return true;
}

}  // namespace

// Returns 0 when the row does not qualify, 1 when it was turned into a bound or a fixing, 3 when
// the fixing failed, and -(i + 1) when infeasible; the offset keeps row 0 apart from the result 0.
int do_check_sing_row(elim_ctx &c, int i) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  double a = 0;
  const int h = single_entry(c, i, &a);
  if (h < 0 || (lp->colclass && lp->colclass[h] == 2)) return 0;
  const double v = pd->rhs[i] / a, l0 = pd->lb[h], u0 = pd->ub[h];
  const bool lf0 = lo_fin(pd, h), uf0 = up_fin(pd, h);
  // The sign of a times the row type tells which side is bounded, since dividing by a negative
  // coefficient flips the inequality: -2x <= 6 gives v = -3 and a lower bound.
  const bool ok = lp->rowtype[i] == LPD_ROW_EQ ? eq_bound(c, h, v)
                                               : ineq_bound(c, h, v, a * lp->rowtype[i] > 0);
  if (!ok) return -(i + 1);
  --pd->colcnt[h];
  lp->rowflags[i] |= ROWF_REMOVED;
  lp->rowclass[i] = RCLS_REMOVED;
  if (c.ps) --c.ps->ncons, --c.ps->nnzA;
  // Other rows hold activity computed from the old bounds, so it is moved before a possible fixing
  // reads or changes those rows.
  if (pd->lb[h] != l0 || pd->ub[h] != u0) move_terms(c, h, i, lf0, uf0, l0, u0);
  if (std::fabs(pd->lb[h] - pd->ub[h]) >= c.par->ztol) return 1;
  // The fixing routines take the column's entries from c.colv, so this overwrites whatever column
  // the caller had loaded there.
  el_load_col(c, h);
  const int done =
      is_int(pd, h)
          ? remove_fixe_int2(pd, c.st, h, c.ps, c.colv.idx.data(), c.colv.val.data(), c.colv.cnt)
          : remove_fixe_cont2(pd, c.st, h, c.ps, c.colv.idx.data(), c.colv.val.data(), c.colv.cnt);
  el_clear_col(c);
  return done ? 1 : 3;
}

namespace {

// The one live entry of column o: row and coefficient (-1 none).
int col_entry(elim_ctx &c, int o, double *m) {
  const lpdata *lp = c.lp;
  const lmat *ac = lp->acol;
  for (int q = ac->starts[o]; q < ac->starts[o + 1]; ++q)
    if (ac->values[q] != 0.0 && row_live(lp, ac->indices[q]))
      return *m = ac->values[q], ac->indices[q];
  for (int e = c.pool.colhead[o]; e >= 0; e = c.pool.colnext[e])
    if (c.pool.elval[e] != 0.0 && c.pool.elrow[e] >= 0 && row_live(lp, c.pool.elrow[e]))
      return *m = c.pool.elval[e], c.pool.elrow[e];
  return -1;
}

// Free column singleton o (coefficient m) of equality row r; 1 removed,
// 0 not free, -1 push failed.
int free_singleton(elim_ctx &c, int o, int r, double m) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  // With o left out, the residuals over m give the range the row itself forces on o. For 2o + x =
  // 10 with x in [0, 4], o must lie in [3, 5], so bounds [0, 100] on o are implied and it counts
  // as free.
  const row_wo w = row_without(pd, r, o, m);
  const int full = lp->row_nnz[r] - 1;
  const double lb = pd->lb[o], ub = pd->ub[o];
  bool L = lb <= -LPD_INF, U = ub >= LPD_INF;
  if (!L) {
    const bool has = m > 0 ? w.nmax == full : w.nmin == full;
    const double v = (m > 0 ? w.maxres : w.minres) / m;
    // An implied value beyond 1e8 in size is accepted only if the real bound is at least 1e8 times
    // larger still.
    L = has && lb <= v && (v >= -1e8 || v >= lb / 1e8);
  }
  if (!U) {
    const bool has = m < 0 ? w.nmax == full : w.nmin == full;
    const double v = (m < 0 ? w.maxres : w.minres) / m;
    U = has && ub >= v && (v <= 1e8 || v <= ub / 1e8);
  }
  if (!L || !U) return 0;
  el_vec row;
  unpack_row(c, row, r);
  // The record is pushed before costs, counts or flags change, so a failed push leaves the model
  // as it was.
  if (!store_elimination_row2(pd, c.st, pd->lb, pd->ub, row.idx.data(), row.val.data(), row.cnt, o,
                              pd->rhs[r], m))
    return -1;
  // Replacing o by (rhs - rest) / m moves its cost elsewhere: with cost 3 and 2o + x = 10, the
  // constant gains 15 and the cost of x shifts by 1.5.
  const double co = pd->cost[o];
  lp->objconst += pd->rhs[r] / m * co;
  lp->obj_flags |= 2;
  for (int s = 0; s < row.cnt; ++s) {
    const int k = row.idx[s];
    if (k == o) continue;
    if (c.st->colflag && k < c.st->norig) c.st->colflag[k] |= COLF_TOUCHED;
    if (pd->colinfo) pd->colinfo[k] &= ~COLI_CHANGED;
    // Cost and count of k change here, so earlier verdicts on it are cleared and it can be
    // examined again.
    c.pool.colmark[k] &= ~(ELM_USABLE | ELM_EXAMINED | ELM_DEFERRED | ELM_REFUSED);
    pd->cost[k] = mipred::moved_cost(pd->cost[k], row.val[s] / m * co);
    --pd->colcnt[k];
  }
  if (c.ps) --c.ps->ncons, --c.ps->nvars;
  // A count of -1 marks a removed column; the loops here and in the passes test for it.
  pd->colcnt[o] = -1;
  cgraph_delete_vertex(pd->cg, o, 1);
  lp->rowflags[r] |= ROWF_REMOVED;
  lp->rowclass[r] = RCLS_REMOVED;
  return 1;
}

// Whether o (coefficient m in inequality row r) turns r into an equality.
bool slack_converts(const elim_ctx &c, int o, int r, double m) {
  const predata *pd = c.pd;
  const lpdata *lp = c.lp;
  const double z = c.par->ztol, co = pd->cost[o];
  // The row must limit o from below, so that an objective that does not reward raising o lets it
  // sink until the row is tight.
  if (m * lp->rowtype[r] >= 0 || is_int(pd, o) || col_nl(lp, o)) return false;
  if (!(co * lp->objsense > z || (std::fabs(co) < z && pd->ub[o] >= LPD_INF_TEST))) return false;
  if (!(pd->lb[o] > -LPD_INF_TEST)) return false;
  const bool uf = pd->ub[o] < LPD_INF_TEST;
  int cnt = m > 0 ? lp->row_nmax[r] : lp->row_nmin[r];
  double res = m > 0 ? lp->row_maxres[r] : lp->row_minres[r];
  // The stored residual includes the term of o at its upper bound, which is taken out again. When
  // that bound is infinite, the term was never counted.
  if (uf) cnt -= 1, res += m * pd->ub[o];
  // The +1 stands for o itself, as cnt includes the row's slack. For o + x >= 10 with x in [0, 4],
  // the row demands o >= 6 or more, so a lower bound of 0 never stops o before the row is tight.
  return lp->row_nnz[r] == cnt + 1 && res / m >= pd->lb[o];
}

void convert_row(elim_ctx &c, int r) {
  lpdata *lp = c.lp;
  // An inequality counts its slack in row_nnz and on the one side where the slack is finite, max
  // for >= and min for <=. An equality has no slack, so both counts drop by one.
  --lp->row_nnz[r];
  if (lp->rowtype[r] == LPD_ROW_GE) --lp->row_nmax[r];
  else --lp->row_nmin[r];
  lp->rowtype[r] = LPD_ROW_EQ;
  lp->rowclass[r] = RCLS_MIXED;
  if (!lp->colclass) return;
  el_vec row;
  unpack_row(c, row, r);
  for (int s = 0; s < row.cnt; ++s) lp->colclass[row.idx[s]] = 7;
}

}  // namespace

int look_fixe_slacks(elim_ctx &c, int j, int partner) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  std::vector<int> ones;
  for (int s = 0; s < c.rowv.cnt; ++s)
    if (c.rowv.idx[s] != j && pd->colcnt[c.rowv.idx[s]] == 1) ones.push_back(c.rowv.idx[s]);
  bool changed = false, failed = false, converted = false;
  for (int o : ones) {
    // Removing one singleton takes its row away and lowers the counts of other singletons in that
    // row to 0, so the count gathered above is tested again.
    if (pd->colcnt[o] != 1 || col_nl(lp, o)) continue;
    double m = 0;
    const int r = col_entry(c, o, &m);
    if (r < 0 || (lp->rowflags[r] & ROWF_UNSAFE)) continue;
    if (lp->rowtype[r] == LPD_ROW_EQ) {
      // After one failed push no further singleton is substituted out, though conversions to
      // equality, which push nothing, go on.
      if (failed || is_int(pd, o)) continue;
      const int s = free_singleton(c, o, r, m);
      if (s < 0) failed = true;
      changed |= s > 0;
    } else if (!converted && slack_converts(c, o, r, m)) {
      convert_row(c, r);
      converted = changed = true;
    }
  }
  for (int s = 0; s < c.colv.cnt; ++s) {
    const int r = c.colv.idx[s];
    if (!row_live(lp, r) || row_nl(lp, r) || (lp->rowflags[r] & ROWF_UNSAFE)) continue;
    if (lp->rowtype[r] == LPD_ROW_EQ || lp->row_nnz[r] < 3 || lp->row_nnz[r] > 10) continue;
    el_vec row;
    unpack_row(c, row, r);
    for (int t = 0; t < row.cnt; ++t) {
      const int o = row.idx[t];
      if (pd->colcnt[o] == 1 && slack_converts(c, o, r, row.val[t])) {
        convert_row(c, r);
        changed = true;
        break;
      }
    }
  }
  if (!ones.empty() && partner >= 0 && row_live(lp, partner)) {
    el_vec row;
    unpack_row(c, row, partner);
    std::vector<int> pos;
    for (int t = 0; t < row.cnt; ++t) {
      const int k = row.idx[t];
      // Positions are collected rather than columns, because the merge needs the coefficients in
      // row.val as well.
      if (pd->colcnt[k] == 1 && !is_int(pd, k) && !col_nl(lp, k)) pos.push_back(t);
    }
    if (pos.size() > 1) {
      const int s =
          check_dup_sing_cont_eli(c, partner, row, static_cast<int>(pos.size()), pos.data());
      PRESOLVE_TRY(s);
      changed |= s == 1;
    }
  }
  return changed ? 1 : 0;
}

int check_dup_sing_cont_eli(elim_ctx &c, int i, const el_vec &row, int k, const int *pos) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  if (k > 100) return 0;
  struct rec {
    int col, pos;
    double ratio;
  };
  const double s = lp->rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0, z = c.par->ztol;
  std::vector<rec> cand;
  for (int t = 0; t < k; ++t) {
    const int col = row.idx[pos[t]];
    // Equal ratios mean that cost per unit of row activity is the same, so a merged column can
    // keep the cost of m unchanged.
    cand.push_back({col, pos[t], pd->cost[col] * lp->objsense / (row.val[pos[t]] * s)});
  }
  std::stable_sort(cand.begin(), cand.end(), [](const rec &a, const rec &b) {
    return a.ratio < b.ratio - 1e-10;
  });
  bool merged = false;
  for (size_t a = 0; a < cand.size(); ++a) {
    const int h = cand[a].col;
    if (pd->colcnt[h] != 1 || col_nl(lp, h)) continue;
    for (size_t b = a + 1; b < cand.size(); ++b) {
      const int m = cand[b].col;
      if (pd->colcnt[m] != 1 || col_nl(lp, m)) continue;
      if (std::fabs(cand[b].ratio - cand[a].ratio) > z) break;
      // The merged column is m + t * h and stays in the place of m. For 4h + 2m, t = 2; with h in
      // [0, 3] and m in [1, 5] the new range is [1, 11], and 2 times that spans the old activity
      // from 2 to 22. A negative t pairs opposite bounds of h.
      const double ah = row.val[cand[a].pos], am = row.val[cand[b].pos], t = ah / am;
      const double lh = pd->lb[h], uh = pd->ub[h], lm = pd->lb[m], um = pd->ub[m];
      auto inf = [](double v) { return std::fabs(v) >= LPD_INF_TEST; };
      double nl, nu;
      if (t < 0) {
        nl = inf(lm) || inf(uh) ? -LPD_INF : lm + t * uh;
        nu = inf(um) || inf(lh) ? LPD_INF : um + t * lh;
      } else {
        nl = inf(lm) || inf(lh) ? -LPD_INF : lm + t * lh;
        nu = inf(um) || inf(uh) ? LPD_INF : um + t * uh;
      }
      if (!mip_store_post_dup_col(h, m, m, 0, lh, uh, lm, um, t, pd)) return 3;
      // Both old terms leave before the bounds of m are overwritten, since lo_fin and up_fin read
      // the stored bounds; the merged term is added after.
      remove_el_rb(lp, i, lo_fin(pd, h), up_fin(pd, h), ah, lh, uh);
      remove_el_rb(lp, i, lo_fin(pd, m), up_fin(pd, m), am, lm, um);
      pd->lb[m] = nl, pd->ub[m] = nu;
      add_el_rb(lp, i, lo_fin(pd, m), up_fin(pd, m), am, nl, nu);
      if (c.ps) --c.ps->nvars, --c.ps->nnzA;
      pd->colcnt[h] = -1;
      merged = true;
      // h is gone, so the inner loop ends; m carries the sum and may be merged again when its own
      // turn comes.
      break;
    }
  }
  return merged ? 1 : 0;
}
