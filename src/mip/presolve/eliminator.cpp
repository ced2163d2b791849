// The column eliminator of the MIP presolve: removes columns by
// substitution through equality rows, x_j = (b_i - sum_k a_ik x_k) / a_ij,
// adding a multiple of row i to every other row of column j. It works in
// cycles of doubleton-row passes and column passes over candidates sorted
// short-column-in-short-row first, with limits on column length and net
// fill that grow between passes. New nonzeros go to a pool and are merged
// when the eliminator finishes, so both matrix copies are rebuilt once.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/scratch_vec.h"
#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

// One call runs from el_setup, which builds the pool, the position map and the doubleton list,
// through run_cycles, which alternates doubleton passes with column passes over the list of
// sort_cols_nnz, to finish, which brings the two matrix copies back in step. All steps share one
// elim_ctx. During the cycles a value is read from the column-wise copy or the pool, so the walks
// at the top visit both and reach row entries through colpos. The column walk also fills rowmap,
// which el_clear_col must empty before another column is loaded; el_load_col therefore calls it
// first.
void el_load_col(elim_ctx &c, int j) {
  el_clear_col(c);
  const lpdata *lp = c.lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, r)) continue;
    c.colv.push(r, a->values[p]);
    // The count after the push is the entry's position plus one, so the first entry stores 1 and 0
    // keeps meaning that the row is absent.
    c.rowmap[r] = c.colv.cnt;
  }
  for (int e = c.pool.colhead[j]; e >= 0; e = c.pool.colnext[e]) {
    const int r = c.pool.elrow[e];
    // A row already met in the column-wise copy is skipped here, so colv holds each row at most
    // once.
    if (c.pool.elval[e] == 0.0 || r < 0 || !row_live(lp, r) || c.rowmap[r]) continue;
    c.colv.push(r, c.pool.elval[e]);
    c.rowmap[r] = c.colv.cnt;
  }
}

// Resets only the rows listed in colv, so the cost follows the length of the old column and not
// the number of rows. The loop needs the old count, hence colv.clear() comes last.
void el_clear_col(elim_ctx &c) {
  for (int t = 0; t < c.colv.cnt; ++t) c.rowmap[c.colv.idx[t]] = 0;
  c.colv.clear();
}

// Collects row i in v and returns its largest absolute value, 0 for an empty row. The row-wise
// copy supplies only the column indices; its own values may be out of date, so each value is
// fetched from the column-wise position in colpos.
double unpack_row(elim_ctx &c, el_vec &v, int i) {
  v.clear();
  const lmat *ar = c.lp->arow, *ac = c.lp->acol;
  double mx = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q], p = c.pool.colpos[q];
    if (p < 0 || c.pd->colcnt[k] < 0 || ac->values[p] == 0.0) continue;
    v.push(k, ac->values[p]);
    mx = std::max(mx, std::fabs(ac->values[p]));
  }
  for (int e = c.pool.rowhead[i]; e >= 0; e = c.pool.rownext[e]) {
    const int k = c.pool.elcol[e];
    if (c.pool.elval[e] == 0.0 || c.pd->colcnt[k] < 0) continue;
    v.push(k, c.pool.elval[e]);
    mx = std::max(mx, std::fabs(c.pool.elval[e]));
  }
  return mx;
}

// Divides row i by f in the column-wise copy and in the pool and returns the new largest absolute
// value. Entries of removed columns are divided too but do not count for the maximum. The
// right-hand side and any unpacked vectors are left to the caller.
double scale_irow(elim_ctx &c, int i, double f) {
  const lmat *ar = c.lp->arow, *ac = c.lp->acol;
  double mx = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int p = c.pool.colpos[q];
    if (p < 0 || ac->values[p] == 0.0) continue;
    ac->values[p] /= f;
    if (c.pd->colcnt[ar->indices[q]] >= 0) mx = std::max(mx, std::fabs(ac->values[p]));
  }
  for (int e = c.pool.rowhead[i]; e >= 0; e = c.pool.rownext[e]) {
    if (c.pool.elval[e] == 0.0) continue;
    c.pool.elval[e] /= f;
    if (c.pd->colcnt[c.pool.elcol[e]] >= 0) mx = std::max(mx, std::fabs(c.pool.elval[e]));
  }
  return mx;
}

namespace {

// Set-up steps 1 and 2: compact both copies when asked or when the counts
// and the column-wise copy disagree; refresh unsafe rows.
void setup_matrices(elim_ctx &c, int compact) {
  lpdata *lp = c.lp;
  predata *pd = c.pd;
  const lmat *a = lp->acol;
  bool mismatch = false;
  for (int j = 0; j < lp->n && !mismatch; ++j) {
    const int len = a->starts[j + 1] - a->starts[j];
    // A removed column has a negative count and must be empty; a live one must have exactly as
    // many stored entries as its count. One column that breaks this forces the compaction.
    mismatch = pd->colcnt[j] < 0 ? len != 0 : len != pd->colcnt[j];
  }
  if (compact || mismatch) remove_zeros_both(lp, pd->colcnt, "eliminator");
  for (int i = 0; i < lp->m; ++i)
    if (row_live(lp, i) && !row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
}

// Only the light mode with sepcontlen 0 can leave early, and only when there is neither a linear
// equality row of length 2 nor a linear column with one or two entries.
bool nothing_to_do(const elim_ctx &c, int sepcontlen) {
  const lpdata *lp = c.lp;
  int cnt = 0;
  for (int i = 0; i < lp->m; ++i)
    cnt += row_live(lp, i) && !row_nl(lp, i) && lp->rowtype[i] == LPD_ROW_EQ && lp->row_nnz[i] == 2;
  for (int j = 0; j < lp->n; ++j)
    cnt += (c.pd->colcnt[j] == 1 || c.pd->colcnt[j] == 2) && !col_nl(lp, j);
  return cnt == 0 && c.mode == 1 && sepcontlen == 0;
}

// Set-up steps 5 to 8: pool, protected rows, doubleton list, row maxima,
// position map.
bool setup_pool(elim_ctx &c, int cap) {
  lpdata *lp = c.lp;
  const int n = lp->n, m = lp->m;
  elpool &P = c.pool;
  // All of these allocations come before the first row flag is set, so running out of memory here
  // needs no flags undone.
  try {
    P.cap = cap;
    P.rowhead.assign(m, -1), P.colhead.assign(n, -1);
    // The element arrays grow as elements are handed out; the room for
    // cap of them is taken once, without filling slots that most calls
    // never reach.
    P.colnext.clear(), P.elrow.clear(), P.rownext.clear(), P.elcol.clear(), P.elval.clear();
    P.colnext.reserve(cap), P.elrow.reserve(cap), P.rownext.reserve(cap);
    P.elcol.reserve(cap), P.elval.reserve(cap);
    P.colpos.assign(lp->arow->starts[m] + 1, -1);
    P.colmark.assign(n, 0), P.nouse.assign(m, 0), P.fillest.assign(n, 0);
    c.rowmaxa.assign(m, 0.0), c.rowmap.assign(m, 0), c.seen.assign(m, 0);
    c.norow.assign(n, elim_ctx::no_row{});
    c.epoch = 1;
    c.dlist.clear();
  } catch (const std::bad_alloc &) {
    return false;
  }
  mark_not_use_constraints(c);
  const lmat *ar = lp->arow;
  for (int i = 0; i < m; ++i) {
    // Skipped rows keep rowmaxa at 0 and never enter the doubleton list from here.
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    int cnt = 0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      if (c.pd->colcnt[ar->indices[q]] < 0 || ar->values[q] == 0.0) continue;
      ++cnt;
      c.rowmaxa[i] = std::max(c.rowmaxa[i], std::fabs(ar->values[q]));
    }
    if (cnt == 2 && lp->rowtype[i] == LPD_ROW_EQ) {
      c.dlist.push_back(i);
      lp->rowflags[i] |= ROWF_ELI_DLIST;
    }
  }
  // Rows are visited in ascending order, so the n-th visit to column k is matched with the n-th
  // entry of its column-wise list. This needs both copies to hold the same entries, with rows
  // ascending inside each column. If column k starts at 10 and has rows 2 and 5, row 2 gets
  // position 10 and row 5 gets 11. No row may be skipped here, or all later positions of its
  // columns would shift.
  std::vector<int> run(n, 0);
  for (int i = 0; i < m; ++i)
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int k = ar->indices[q];
      P.colpos[q] = lp->acol->starts[k] + run[k]++;
    }
  return true;
}

// The Markowitz key of column k with count cnt.
int markowitz_key(const elim_ctx &c, int k, int cnt) {
  const lpdata *lp = c.lp;
  // r becomes the length of the shortest live linear row of the column and stays at n if there is
  // none.
  int r = lp->n;
  const lmat *a = lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->values[p] != 0.0 && row_live(lp, a->indices[p]) && !row_nl(lp, a->indices[p]))
      r = std::min(r, lp->row_nnz[a->indices[p]]);
  for (int e = c.pool.colhead[k]; e >= 0; e = c.pool.colnext[e]) {
    const int i = c.pool.elrow[e];
    if (c.pool.elval[e] != 0.0 && row_live(lp, i) && !row_nl(lp, i))
      r = std::min(r, lp->row_nnz[i]);
  }
  const int m = lp->m;
  // A row shorter than 4 gives its own length as key, otherwise the key is the usual fill bound.
  // With cnt 5, a shortest row of 3 gives 3, while a shortest row of 6 gives 4 * 5 = 20. The cap
  // at m keeps the key inside the counting sort.
  const int key = r < 4 ? std::min(r, m) : std::min((cnt - 1) * (r - 1), m);
  return std::max(key, 1);
}

// Reopens the short columns of rows in which a coefficient cancelled.
void reopen_cancelled(elim_ctx &c) {
  lpdata *lp = c.lp;
  el_vec v;
  for (int i = 0; i < lp->m; ++i) {
    if (!(lp->rowflags[i] & ROWF_ELI_CANCEL)) continue;
    lp->rowflags[i] &= ~ROWF_ELI_CANCEL;
    // The flag is already cleared at this point, so a row too long to be reopened is not looked at
    // again until another cancellation flags it.
    if (lp->row_nnz[i] > 10) continue;
    unpack_row(c, v, i);
    for (int t = 0; t < v.cnt; ++t) {
      const int k = v.idx[t];
      if (c.pool.fillest[k] > 10) continue;
      if (c.pd->colinfo) c.pd->colinfo[k] &= ~COLI_CHANGED;
      // Without these marks candidate_key treats the column as never examined, so an earlier
      // refusal no longer keeps it out.
      c.pool.colmark[k] &= ~(ELM_EXAMINED | ELM_DEFERRED | ELM_REFUSED);
    }
  }
}

// Candidate key of column k under the limits (-1: no candidate).
int candidate_key(const elim_ctx &c, int k, int U, int Y, int W) {
  const predata *pd = c.pd;
  const int cnt = pd->colcnt[k], mk = c.pool.colmark[k], m = c.lp->m;
  if (cnt <= 0) return -1;
  if (cnt > 2 && pd->colinfo && (pd->colinfo[k] & COLI_NOCAND)) return -1;
  // U limits every column, while Y can only extend the limit for continuous ones. With U = 1 and Y
  // = 8, a continuous column of 5 entries passes and an integer one does not.
  if (cnt > U && (is_int(pd, k) || cnt > Y)) return -1;
  if (pd->lb[k] == pd->ub[k] || col_nl(c.lp, k)) return -1;
  const int fe = c.pool.fillest[k];
  auto markowitz = [&] { return markowitz_key(c, k, cnt); };
  auto shortrule = [&] { return cnt < 4 ? cnt : markowitz(); };
  // A deferred column sorts by the fill it was last found to cause, so cheaper ones come first.
  // With cnt 3, fill 7 and W = 10 the key is max(3, 8) = 8.
  auto deferred = [&] { return fe > W ? shortrule() : std::min(std::max(cnt, fe + 1), m); };
  // Columns of one or two entries stay candidates whatever their examined, usable or refused marks
  // say.
  if (cnt <= 2) return (mk & ELM_DEFERRED) ? deferred() : cnt;
  if (!(mk & ELM_EXAMINED)) return (mk & ELM_DEFERRED) ? deferred() : shortrule();
  if (!(mk & ELM_USABLE)) return -1;
  if (cnt == 3) return (mk & ELM_DEFERRED) ? deferred() : 3;
  if ((mk & ELM_REFUSED) && !(mk & ELM_DEFERRED)) return -1;
  // A longer deferred column waits until W has caught up with its fill. With fill 30 it is left
  // out at W = 10 and returns with a key of at least 31, capped at m, when W is 40.
  if (mk & ELM_DEFERRED) return fe > W ? -1 : deferred();
  return markowitz();
}

}  // namespace

int el_setup(elim_ctx &c, int compact, int sepcontlen) {
  lpdata *lp = c.lp;
  setup_matrices(c, compact);
  if (nothing_to_do(c, sepcontlen)) return -1;
  const int n = lp->n, m = lp->m;
  // New entries end up in both copies, so the smaller spare room sets the pool size: 500 free
  // slots column-wise and 300 row-wise give 300. It is measured after setup_matrices because
  // compaction can change the used length.
  const int cap = std::min(lp->acol->maxnnz - lp->acol->starts[n],
                           lp->arow->maxnnz - lp->arow->starts[m]);
  if (cap <= 0) return -1;
  return setup_pool(c, cap) ? 0 : -1;
}

// Candidate list sorted by key (counting sort, ties in column order).
int sort_cols_nnz(elim_ctx &c, std::vector<int> &list, int U, int Y, int W) {
  // This must precede the key loop, since it clears marks that candidate_key reads.
  reopen_cancelled(c);
  const int n = c.lp->n, m = std::max(c.lp->m, 1);
  // Every key is written before it is read; the list is filled entirely.
  scratch_vec<int> key;
  scratch_size(key, static_cast<size_t>(n));
  std::vector<int> count(m + 2, 0);
  for (int k = 0; k < n; ++k) {
    key[k] = candidate_key(c, k, U, Y, W);
    if (key[k] >= 0) ++count[std::min(key[k], m) + 1];
  }
  // After the prefix sums, count[t] is the first list slot for key t. With m = 5 and keys 2, -1,
  // 1, 2 for columns 0 to 3, key 1 starts at slot 0 and key 2 at slot 1, which gives the list 2,
  // 0, 3.
  for (int t = 1; t <= m + 1; ++t) count[t] += count[t - 1];
  const int ncand = count[m + 1];
  list.resize(ncand);
  for (int k = 0; k < n; ++k)
    if (key[k] >= 0) list[count[std::min(key[k], m)]++] = k;
  return ncand;
}

namespace {

// Merges the pool into the column-wise copy and rebuilds both copies.
void setup_new_a(elim_ctx &c) {
  lpdata *lp = c.lp;
  predata *pd = c.pd;
  lmat *a = lp->acol;
  const int n = lp->n;
  // The merged columns are gathered in separate arrays because a column that gains pool entries
  // would otherwise overwrite the next one before it is read.
  std::vector<int> idx, beg(n + 1, 0);
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg[j] = static_cast<int>(idx.size());
    if (pd->colcnt[j] < 0) continue;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      if (a->values[p] != 0.0 && row_live(lp, a->indices[p]))
        idx.push_back(a->indices[p]), val.push_back(a->values[p]);
    for (int e = c.pool.colhead[j]; e >= 0; e = c.pool.colnext[e])
      if (c.pool.elval[e] != 0.0 && c.pool.elrow[e] >= 0 && row_live(lp, c.pool.elrow[e]))
        idx.push_back(c.pool.elrow[e]), val.push_back(c.pool.elval[e]);
  }
  beg[n] = static_cast<int>(idx.size());
  if (a->maxnnz < beg[n]) lmat_resize_nnz(a, beg[n]);
  std::copy(beg.begin(), beg.end(), a->starts);
  std::copy(idx.begin(), idx.end(), a->indices);
  std::copy(val.begin(), val.end(), a->values);
  // Only the column-wise copy has been written so far. The positions in colpos are out of date
  // from here on, so no row walk may follow.
  remove_zeros_both(lp, pd->colcnt, "eliminator");
}

void finish(elim_ctx &c, int result) {
  lpdata *lp = c.lp;
  predata *pd = c.pd;
  for (int i = 0; i < lp->m; ++i) lp->rowflags[i] &= ~(ROWF_ELI_DLIST | ROWF_ELI_CANCEL);
  // The pool is not merged on this path. The column-wise values may still differ from the row-wise
  // ones, because the acceptance test can rescale a partner row through scale_irow.
  if (result == 0) {
    remove_zeros_a(lp, pd->colcnt, 1, "eliminator");
    return;
  }
  // Columns whose last fill reached the ceiling are barred from later candidate lists while they
  // have more than two entries.
  for (int j = 0; j < lp->n; ++j)
    if (pd->colcnt[j] >= 0 && (c.pool.colmark[j] & ELM_DEFERRED) &&
        c.pool.fillest[j] >= c.maxfill && pd->colinfo)
      pd->colinfo[j] |= COLI_NOCAND;
  setup_new_a(c);
  if (c.ps) c.ps->nnzA = lp->acol->starts[lp->n];
  const int nv = c.ps ? c.ps->nvars : lp->n;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    // In the full mode every live linear row is refreshed after many eliminations: with nv = 500
    // the limit is 50 + 1, so it happens from the 52nd on. Otherwise only rows with a residual
    // above 1e8 in size are.
    if ((c.mode == 0 && std::min(nv / 10, 100) + 1 < c.e) || std::fabs(lp->row_maxres[i]) > 1e8 ||
        std::fabs(lp->row_minres[i]) > 1e8)
      refresh_row(pd, i);
  }
}

// The cycle loop of the eliminator; returns its result.
int run_cycles(elim_ctx &c, int sepcontlen) {
  const int m = c.lp->m;
  const int Wcap = std::min(c.maxfill, 100), Ucap = std::min(m / 4, 32);
  // U and Y limit column length, W limits net fill. The result becomes 1 once a pass answers 1 or
  // 2, and 3 once a pass answers with a negative number.
  int U = 2, Y = 2, W = 10, cycle = 0, result = 0, lastlen = 0;
  bool stop = false;
  std::vector<int> cand;
  for (;;) {
    const int dl = static_cast<int>(c.dlist.size());
    // A changed list length is the signal that the doubleton list is worth another pass. When it
    // is unchanged, control falls through to the column pass.
    if (dl > 0 && dl != lastlen) {
      lastlen = dl;
      const int L = parse_dlist(c, W);
      if (c.timestat) return -1;
      if (c.infeasible) break;
      if (L < 0) result = 3, stop = true;
      else if (L == 1 || L == 2) result = std::max(result, 1);
      if (L > 1) break;
      if (stop) break;
      continue;
    }
    if (c.mode == 1) U = 1;
    // With sepcontlen 0, Y is set back to U before every column pass, so its growth further down
    // reaches the next list only when sepcontlen is set.
    if (sepcontlen == 0 || U > Y) Y = U;
    const int e0 = c.e;
    const int ncand = sort_cols_nnz(c, cand, U, Y, W);
    int L = 0;
    if (ncand == 0) {
      if (!(cycle == 0 && c.mode == 0 && !c.infeasible)) break;
      if (U > 16 && W == c.maxfill) stop = true;
    } else {
      L = parse_collist(c, cand, ncand, W, U, Y);
      if (c.infeasible) break;
      if (L < 0) result = 3, stop = true;
      else if (L == 1 || L == 2) result = std::max(result, 1);
    }
    if (c.mode == 0) {
      if ((L == 0 || L == 3) && U > 16 && W == c.maxfill) stop = true;
      if (U > Ucap) {
        if (W == c.maxfill) U = std::max(U, m / 4);
        else W = c.maxfill;
        if (20 * c.e > c.e + (c.ps ? c.ps->ncons : m) && W > 100) stop = true;
        ++cycle;
      } else if (!(L == 1 && c.e - e0 > 50)) {
        // A pass with more than 50 eliminations and answer 1 is repeated under the same limits;
        // otherwise one limit grows. With m = 200 and maxfill = 100, U goes 2, 8, 32, then W goes
        // 10, 40, 100, then U becomes 128 and exceeds Ucap.
        if (W < Wcap && U > 8) W = std::min({4 * W, 100, c.maxfill});
        else U = 4 * U;
      }
      if (L > 1 || cycle >= 10 || stop) break;
    } else {
      auto rule_g = [&] {
        if (W < Wcap && Y > 8) W = std::min({4 * W, 100, c.maxfill});
        else Y = 4 * Y;
      };
      if (L == 1 || L == 2 || L < 0) {
        if (Y >= 16) {
        } else if (L == 1 && Y == 1) {
          Y = 4 * Y;
        } else if (!(L == 1 && c.e - e0 > 50)) {
          rule_g();
        }
      } else if (Y >= 16) {
        // A fruitless pass with Y at 16 gets one last widening to the full fill limit and Y = 32,
        // which this test no longer admits.
        if (L == 0 && Y < 20) W = c.maxfill, Y = 2 * Y;
      } else {
        rule_g();
      }
      // Each light column pass counts as a cycle, while the full mode counts only those with U
      // above Ucap, so the limit of ten is reached sooner here.
      ++cycle;
      if (20 * c.e > c.e + (c.ps ? c.ps->ncons : m) && W > 100) stop = true;
      if (L > 1) break;
      if (L == 0 && !(sepcontlen && Y <= 2)) break;
      if (cycle >= 10 || stop) break;
    }
  }
  return result;
}

}  // namespace

int mip_eliminator(predata *pd, lpdata *lp, ipdata *ip, double * /*lb*/, double * /*ub*/,
                   double * /*cost*/, double * /*rhs*/, int * /*colcnt*/, int * /*iwork*/,
                   double * /*rwork*/, const prepar *par, prestate_rec *prs, presize *ps,
                   const int *rowpref, const char *impint, int allowvub, int mode, int compact,
                   int maxfill, int *infeasible, int sepcontlen, int *timestat) {
  *infeasible = 0;
  *timestat = 0;
  elim_ctx c;
  c.pd = pd, c.lp = lp, c.ip = ip, c.par = par, c.ps = ps, c.st = &prs->stack;
  c.rowpref = rowpref, c.impint = impint, c.allowvub = allowvub, c.mode = mode;
  c.maxfill = std::max(maxfill, 0);
  // With nothing to set up the answer is 0 and both output flags stay 0.
  if (el_setup(c, compact, sepcontlen) != 0) return 0;
  const int m = lp->m;
  const int result = run_cycles(c, sepcontlen);
  if (result < 0) {
    *timestat = c.timestat;
    for (int i = 0; i < m; ++i) lp->rowflags[i] &= ~(ROWF_ELI_DLIST | ROWF_ELI_CANCEL);
    return 0;
  }
  *infeasible = c.infeasible;
  finish(c, result);
  return result;
}

// Gives code outside this file access to finish, which is local here, and hands the result back
// unchanged.
int el_finish(elim_ctx &c, int result) {
  finish(c, result);
  return result;
}
