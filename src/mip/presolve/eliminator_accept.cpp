// Acceptance test of a substitution of column j through pivot row i: it
// simulates the elimination without changing anything, counts the net
// change in nonzeros and the new pool elements, and refuses substitutions
// that would create dangerous coefficients, touch nonlinear structure, or
// break rows later passes rely on (set-packing rows, variable upper
// bounds, aggregation rows). A two-entry column gets its partner row, which
// may be rescaled when its numbers are badly scaled.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// Decides whether column j may be substituted out through row i; sym_pivot returns 1 to accept and
// 0 to refuse. It expects column j in colv with rowmap set and row i in rowv. Each simulated
// coefficient goes through classify, and apply books its effect on the net fill N, while G counts
// the pool elements needed. A two-entry column is handled by partner_case, any other by column_k
// for each remaining column of row i. Only then do rows_of_j and structure_ok weigh the row
// classes, and two_entry_ok the bounds passed on by a two-entry pivot row.
enum { V_CANCEL, V_NORMAL, V_DANGER };

int classify(const elim_ctx &c, int r, double v) {
  const double z = c.par->ztol, M = c.rowmaxa[r];
  const int s = struct_nnz(c.lp, r);
  const double av = std::fabs(v);
  // Cancellation is tested first because such a value would also fall under the danger limit
  // below. With ztol = 1e-9 and M = 1, values under about 3.2e-14 count as cancelled.
  if (av < std::min(1.0, std::sqrt(z) * M) * z) return V_CANCEL;
  // Values too large to drop but too small to trust are dangerous, with the same numbers those up
  // to 1e-6. So is strong growth: for M = 1, a value of 20000 is refused in a row with more than 3
  // structural entries and accepted in a shorter one.
  if (av < std::min(1.0, M) * 1000 * z ||
      (av >= std::max(M, 10.0) * 100 && av >= 10000 && (s > 3 || av > 1e8)))
    return V_DANGER;
  return V_NORMAL;
}

// Net-fill rule for an existing nonzero entry (exists) or a fill position.
bool apply(const elim_ctx &c, int r, double v, bool exists, int *N) {
  const int k = classify(c, r, v);
  if (k == V_DANGER) return false;
  // Only two outcomes move N: an existing entry that cancels lowers it and a new normal entry
  // raises it. A changed entry or a fill that cancels leaves it alone.
  if (exists && k == V_CANCEL) --*N;
  if (!exists && k == V_NORMAL) ++*N;
  return true;
}

// The flag adds class 20, which partner_case counts and the other two callers do not.
bool is_cnt3(int cls, bool with20) {
  return cls == 6 || cls == 7 || cls == 19 || cls == 21 || cls == 27 || (with20 && cls == 20);
}

// Two-entry column: the partner row t (step 3). false refuses.
bool partner_case(elim_ctx &c, int i, int j, double p, int *N, int *G, int *partner, int *cnt3) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  int t = -1;
  double l = 0;
  for (int s = 0; s < c.colv.cnt; ++s)
    if (c.colv.idx[s] != i) {
      t = c.colv.idx[s], l = c.colv.val[s];
      break;
    }
  if (t < 0 || row_nl(lp, t)) return false;
  *partner = t;
  unpack_row(c, c.partv, t);
  int *marks = pd->colmarks;
  // The marks hold the position in rowv plus one and turn to -1 once the partner row has the same
  // column, so the last loop sees only true fills. They must be all zero on entry and are zeroed
  // again before returning, also after a refusal.
  for (int s = 0; s < c.rowv.cnt; ++s) marks[c.rowv.idx[s]] = s + 1;
  int nown = 0, ncommon = 0, u = -1;
  double h = 1e300;
  bool ok = true;
  for (int s = 0; s < c.partv.cnt && ok; ++s) {
    const int k = c.partv.idx[s];
    if (k == j) continue;
    if (marks[k] > 0) {
      // Row t loses l / p times row i. With p = 2, l = 4, a pivot-row entry 3 and a partner entry
      // 6 the result is 6 - 3 * 2 = 0, a cancellation.
      const double v = c.partv.val[s] - c.rowv.val[marks[k] - 1] * l / p;
      if (is_cnt3(lp->rowclass[t], true)) ++*cnt3;
      ok = apply(c, t, v, true, N);
      marks[k] = -1, ++ncommon;
    } else {
      h = std::min(h, std::fabs(c.partv.val[s]));
      ++nown;
      if (pd->colcnt[k] == 1) u = k;
    }
  }
  // The rescaling needs a partner row whose only entry besides j is a continuous column found in
  // no other row, so h is that entry. With l = 100, h = 1 and a right-hand side of 5e6, division
  // by 100 gives 1, 0.01 and 5e4.
  if (ok && u >= 0 && nown == 1 && ncommon == 0 && std::fabs(l) >= 10 && std::fabs(l) < 10000 &&
      std::fabs(pd->rhs[t]) > 1e6 && std::fabs(h / l) * 10000 > 0.99999999 && !is_int(pd, u)) {
    double small = 0;
    bool tiny = false;
    for (int s = 0; s < c.rowv.cnt; ++s)
      if (c.rowv.idx[s] != j && std::fabs(c.rowv.val[s] / p) < 0.1)
        tiny = true, small = c.rowv.val[s] / p;
    if (tiny) {
      if (c.ps && c.ps->model) ZQlogmod(c.ps->model, 1, "\n piv_mul=%e ", small);
    } else {
      // The factor is positive, so the sense of the row is kept and the change may stay even if
      // the substitution is refused later. Every copy has to follow: colv, partv, the right-hand
      // side, the stored entries, and rowmaxa, which classify reads in the loop below.
      const double f = std::fabs(l);
      for (int s = 0; s < c.colv.cnt; ++s)
        if (c.colv.idx[s] == t) c.colv.val[s] /= f;
      pd->rhs[t] /= f;
      for (int s = 0; s < c.partv.cnt; ++s) c.partv.val[s] /= f;
      c.rowmaxa[t] = scale_irow(c, t, f);
      flag_unsafe(lp, t);
      l /= f;
    }
  }
  for (int s = 0; s < c.rowv.cnt && ok; ++s) {
    const int k = c.rowv.idx[s];
    if (k == j || marks[k] < 0) continue;
    const double v = -c.rowv.val[s] * l / p;
    if (std::fabs(v) > c.par->ztol) ++*G;
    ok = apply(c, t, v, false, N);
  }
  for (int s = 0; s < c.rowv.cnt; ++s) marks[c.rowv.idx[s]] = 0;
  return ok;
}

// Counters of the row and column loops (steps 4 and 5).
struct veto_counts {
  int nother = 0, npos = 0, ncont = 0, nint = 0, nsing = 0, nposq = 0;
  int n12pos = 0, n12neg = 0, cnt3 = 0, cnt2 = 0, cnt25 = 0, gsame = 0, gopp = 0, ngub = 0;
  int maxlen = 0, minlen = 0;
};

// Step 4 for column k of row i (no partner): existing entries and fills.
bool column_k(elim_ctx &c, int i, int j, double p, double aik, int k, int *N, int *G,
              veto_counts &v) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const lmat *ac = lp->acol;
  // A fresh stamp per column makes all older entries of seen invalid without clearing the array.
  // It is raised before use because seen starts at 0.
  ++c.stamp;
  bool ok = true;
  auto visit = [&](int r, double ark) {
    if (r == i || !row_live(lp, r)) return;
    // This test stands before the rowmap test, so a protected row refuses the substitution even
    // when column j does not occur in it.
    if (c.pool.nouse[r] == 2 || (col_nl(lp, k) && row_nl(lp, r))) ok = false;
    if (!c.rowmap[r] || c.seen[r] == c.stamp) return;
    const double arj = c.colv.val[c.rowmap[r] - 1];
    if (is_cnt3(lp->rowclass[r], false)) ++v.cnt3;
    ok = ok && apply(c, r, ark - arj * aik / p, ark != 0.0, N);
    c.seen[r] = c.stamp;
  };
  if (pd->colcnt[k] > 0) {
    for (int q = ac->starts[k]; q < ac->starts[k + 1] && ok; ++q)
      if (ac->values[q] != 0.0) visit(ac->indices[q], ac->values[q]);
    for (int e = c.pool.colhead[k]; e >= 0 && ok; e = c.pool.colnext[e])
      if (c.pool.elval[e] != 0.0) visit(c.pool.elrow[e], c.pool.elval[e]);
  }
  // Rows of column j not stamped above have no entry in column k, so each would get a new one. If
  // j is in rows i, 1, 2, 3 and k in i, 1, 7, row 1 is updated, row 7 is untouched and rows 2 and
  // 3 are fills.
  for (int s = 0; s < c.colv.cnt && ok; ++s) {
    const int r = c.colv.idx[s];
    if (r == i || c.seen[r] == c.stamp) continue;
    const double val = -c.colv.val[s] * aik / p;
    if (std::fabs(val) > c.par->ztol) ++*G;
    ok = apply(c, r, val, false, N);
  }
  (void)j;
  return ok;
}

// Step 5: classes of the other rows of column j.
bool rows_of_j(elim_ctx &c, int i, int o, bool c2528, veto_counts &v) {
  const lpdata *lp = c.lp;
  const int ci = lp->rowclass[i], leni = lp->row_nnz[i];
  v.minlen = leni;
  for (int s = 0; s < c.colv.cnt; ++s) {
    const int r = c.colv.idx[s];
    if (r == i) continue;
    const double a = c.colv.val[s];
    const int cr = lp->rowclass[r];
    if (cr == RCLS_VARBOUND && lp->rowtype[r] != LPD_ROW_EQ)
      ++(lp->rowtype[r] * a > 0 ? v.n12pos : v.n12neg);
    if (is_cnt3(cr, false)) ++v.cnt3;
    if (leni != 2) {
      if (c2528) {
        if (!(cr == RCLS_BIN_UNIT || cr == RCLS_KNAPSACK || cr == RCLS_INT_GEN ||
              cr == RCLS_INT_UNIT))
          return false;
      } else if (ci != RCLS_BIN_UNIT && ci != RCLS_KNAPSACK &&
                 (cr == RCLS_INT_GEN || cr == RCLS_INT_UNIT)) {
        if (o == 0) return false;
        // Such a row is counted in both cnt25 and cnt2, and the set-packing tallies below are
        // skipped for it.
        ++v.cnt25, ++v.cnt2;
        continue;
      }
    }
    const bool gubr = cr == RCLS_SETPACK || cr == RCLS_SETPACK_R;
    if (o != 0) {
      if (!gubr) {
        ++v.cnt2;
      } else {
        // A row of class RCLS_SETPACK_R has its sign turned, as in the computation of o, so that
        // gsame and gopp compare like with like.
        const double sv = cr == RCLS_SETPACK_R ? -a : a;
        ++((sv > 0) == (o > 0) ? v.gsame : v.gopp);
        // Length of the two rows joined, each without column j: 30 and 25 entries give 53.
        v.maxlen = std::max(v.maxlen, leni + lp->row_nnz[r] - 2);
        v.minlen = std::min(v.minlen, lp->row_nnz[r]);
      }
    } else if (gubr && struct_nnz(lp, r) > 2) {
      ++v.ngub;
    }
  }
  return true;
}

bool structure_ok(const elim_ctx &c, int i, int j, double p, int o, const veto_counts &v,
                  int gubfree) {
  const predata *pd = c.pd;
  const lpdata *lp = c.lp;
  const int cj = pd->colcnt[j], leni = lp->row_nnz[i], ci = lp->rowclass[i];
  const int ent = c.rowv.cnt;
  const bool jcont = !is_int(pd, j);
  // One continuous and one integer column besides j are accepted, as the product is 1; two
  // continuous and one integer are refused.
  if (cj > 2 && ent > 2 && jcont &&
      (v.nsing > 0 || (v.ncont > 0 && v.nint > 0 && v.ncont * v.nint > 1)))
    return false;
  if (v.n12pos == 1 && v.n12neg == 1 && jcont && cj > 3) return false;
  if (v.cnt25 > 0 && ((v.gopp == 0 && v.cnt2 == 0) || leni > 3)) return false;
  // With o nonzero, rows_of_j puts every other row into exactly one of cnt2, gsame and gopp. Their
  // sum plus one for row i therefore equals the entry count of colv, and when cj agrees with it
  // the refusal depends on gopp being 0.
  if (o != 0 && (v.gsame > 0 || v.cnt2 > 0 || (v.gopp > 1 && v.maxlen > 49 && v.minlen < 49)) &&
      leni > 2 && cj > 2 && (cj != v.cnt2 + v.gopp + v.gsame + 1 || v.gopp == 0) &&
      (leni > 3 || v.gopp == 0))
    return false;
  if ((ci == RCLS_SETPACK || ci == RCLS_SETPACK_R) && v.gopp == 0 && cj == 2 &&
      !(gubfree || leni < 4))
    return false;
  if (v.ngub > 0 && o == 0) {
    if (ci != RCLS_BIN_UNIT && ent > 2) return false;
    // nposq counts entries with the sign of p, so this refuses mixed signs and lets rows pass
    // where all or none agree.
    if (ci == RCLS_BIN_UNIT && ent > 3 && v.nposq > 0 && v.nposq < ent - 1) return false;
  }
  (void)p;
  return true;
}

// Step 8: bounds of the other column of a two-entry pivot row.
bool two_entry_ok(const elim_ctx &c, int i, int j, double p) {
  const predata *pd = c.pd;
  int o = -1;
  double ao = 0;
  for (int s = 0; s < c.rowv.cnt; ++s)
    if (c.rowv.idx[s] != j) o = c.rowv.idx[s], ao = c.rowv.val[s];
  if (o < 0) return true;
  const double lo_o = pd->lb[o], up_o = pd->ub[o];
  const bool olf = lo_o > -LPD_INF_TEST, ouf = up_o < LPD_INF_TEST;
  if (!is_int(pd, o) && olf && ouf) return true;
  const double b = pd->rhs[i];
  const bool jl = pd->lb[j] > -LPD_INF_TEST, ju = pd->ub[j] < LPD_INF_TEST;
  bool hl = false, hu = false;
  double il = 0, iu = 0;
  // Substituting x_j turns its bounds into bounds on x_o = (b - p x_j) / ao. With x_j + 2 x_o = 10
  // and x_j in [0, 4], the lower bound gives x_o <= 5 and the upper one x_o >= 3. Results from
  // infinite bounds are computed but not used.
  const double vl = (b - p * pd->lb[j]) / ao, vu = (b - p * pd->ub[j]) / ao;
  if (p * ao > 0) {
    if (jl) hu = true, iu = vl;
    if (ju) hl = true, il = vu;
  } else {
    if (jl) hl = true, il = vl;
    if (ju) hu = true, iu = vu;
  }
  // One side of x_o stays open here. A new bound on its other open side is accepted only if it is
  // not beyond 1000 in size.
  if ((!olf && !hl) || (!ouf && !hu)) {
    if (!olf && hl) return il >= -1000;
    if (!ouf && hu) return iu <= 1000;
    return true;
  }
  const double lo = std::max(lo_o, hl ? il : 0.0), hi = std::min(up_o, hu ? iu : 0.0);
  if (is_int(pd, o) && ((hu && hi > 1e8) || (hl && lo < -1e8))) return false;
  if (hi - lo > 1000 &&
      (lo < std::max(lo_o, 10 * pd->lb[j]) || hi > std::min(up_o, 10 * pd->ub[j]) || hi - lo > 1e6))
    return false;
  if (c.lp->ncone != 0 && col_nl(c.lp, o) && (hl || hu)) return false;
  return true;
}

}  // namespace

// N starts at the entries that vanish with row i and column j, the pivot counted once: 3 in the
// column and 4 in the row give 1 - 3 - 4 = -6, and three fills raise that to -3. After a refusal N
// and G may be incomplete, since the loops stop at the first veto.
int sym_pivot(elim_ctx &c, int i, int j, double p, int *N, int *G, int *partner, int gubfree) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  *N = 1 - c.colv.cnt - c.rowv.cnt;
  *G = 0;
  *partner = -1;
  const int ci = lp->rowclass[i], leni = lp->row_nnz[i];
  int o = 0;
  // o is the sign of the pivot in a set-packing row of at least 3 entries, turned for
  // RCLS_SETPACK_R, and 0 for all other pivot rows.
  if (leni >= 3 && (ci == RCLS_SETPACK || ci == RCLS_SETPACK_R))
    o = (p > 0 ? 1 : -1) * (ci == RCLS_SETPACK_R ? -1 : 1);
  const bool c2528 = leni >= 3 && (ci == RCLS_INT_GEN || ci == RCLS_INT_UNIT);
  // Columns of row i that are nonlinear (in the objective or elsewhere)
  // must not be substituted into: refusing is always safe.
  if (lp->obj_nlin > 0 || lp->is_nonlinear)
    for (int s = 0; s < c.rowv.cnt; ++s)
      if (c.rowv.idx[s] != j && col_nl(lp, c.rowv.idx[s])) return 0;
  veto_counts v;
  bool ok = true;
  // This must run before the loop below, because a partner found here switches column_k off;
  // otherwise the fills would be counted twice.
  if (pd->colcnt[j] == 2) {
    ok = partner_case(c, i, j, p, N, G, partner, &v.cnt3);
    if (!ok) return 0;
  }
  for (int s = 0; s < c.rowv.cnt && ok; ++s) {
    const int k = c.rowv.idx[s];
    if (k == j) continue;
    const double a = c.rowv.val[s];
    ++v.nother;
    v.npos += a > 0, v.nposq += a / p > 0;
    if (is_int(pd, k)) ++v.nint;
    else ++v.ncont;
    v.nsing += pd->colcnt[k] == 1;
    if (*partner < 0) ok = column_k(c, i, j, p, a, k, N, G, v);
  }
  if (!ok) return 0;
  ok = rows_of_j(c, i, o, c2528, v) && structure_ok(c, i, j, p, o, v, gubfree);
  if (v.cnt3 > 0 || !ok) {
    bool allpos = true, nonepos = true;
    for (int s = 0; s < c.rowv.cnt; ++s)
      if (c.rowv.idx[s] != j) (c.rowv.val[s] > 0 ? nonepos : allpos) = false;
    // If rows of the is_cnt3 classes are involved, x_j must be a combination of the others with no
    // negative factor and no constant. With p = -1, x_j = x_1 + x_2 passes, while x_j = x_1 - x_2
    // or a right-hand side of 1 does not. An earlier veto is not lifted here.
    ok = ok && std::fabs(pd->rhs[i]) < c.par->ztol && ((allpos && p < 0) || (nonepos && p > 0));
  }
  if (ok && c.rowv.cnt == 2) ok = two_entry_ok(c, i, j, p);
  return ok ? 1 : 0;
}
