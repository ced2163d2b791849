// Rows with one binary over a common expression of other columns. Such a
// row, read as a less-or-equal row, says t <= U(x) for the binary x, t its
// part over the other columns; rows whose other parts are proportional
// bound the same expression. Members that say "literal at one forces the
// expression up to a threshold", together with a cardinality row that
// forces at least C of their literals, bound the expression from below by
// the C-th smallest threshold: a new continuous column equal to the
// expression carries that bound, the C - 1 rows below it go and the
// others become two-term rows on the new column. Pairs of members are then
// compared: from opposite sides they forbid value pairs of their binaries
// (conflict edges), from the same side one may imply the other, alone or
// with a two-binary GUB row ruling out one value pair.
#include "mip/presolve/mip_onebin_rows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/dup_vectors.h"
#include "foundation/lmat.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMinTerms = 3;         // a candidate holds at least three terms
constexpr double kRatioSame = 1e-10; // thresholds this close sort as equal
constexpr double kCardRound = 1e-5;  // rounding slack of a cardinality count
constexpr double kCardMin = 0.99999; // a count with other columns needs this much
constexpr double kEdgeTolMin = 1e-6; // least relative tolerance of the edge tests
constexpr int kEdgeCap = 3;          // edge slots allowed per column

bool candidate_class(int c) {
  switch (c) {
    case RCLS_VUB: case RCLS_MIX1BIN: case RCLS_VUB_EXACT: case RCLS_TIGHT1BIN: case 21:
    case RCLS_INT_GEN: case RCLS_VUB_LOOSE: case RCLS_INT_UNIT: case RCLS_CARD:
      return true;
    default:
      return false;
  }
}

bool binary(const predata *pd, int j) {
  const int t = intpos(pd, j);
  return t >= 0 && pd->colcnt[j] >= 0 && pd->ip->ilb[t] == 0 && pd->ip->iub[t] == 1;
}

int orient(const lpdata *lp, int i) { return lp->rowtype[i] < 0 ? -1 : 1; }

// The single binary slot of row i among its live entries, or -1.
int single_binary(const predata *pd, int i) {
  const lmat *a = pd->lp->arow;
  int found = -1;
  for (int q = a->starts[i]; q < a->starts[i + 1]; ++q) {
    const int j = a->indices[q];
    if (a->values[q] == 0.0 || pd->colcnt[j] < 0 || !binary(pd, j)) continue;
    if (found >= 0) return -1;
    found = q;
  }
  return found;
}

struct cand {
  int row, slot, col;
};

struct pass {
  predata *pd = nullptr;
  presize *ps = nullptr;
  std::vector<cand> cands;
  lmat *gm = nullptr;          // one vector per candidate: its other entries
  std::vector<int> colmark, rowcnt, rowlist, rowwork, members;
  std::vector<char> rewritten;  // rows the bound column reduction rewrote
  std::vector<onebinrec> recs;
  int status = 0;
};

bool build_vectors(pass &s) {
  const predata *pd = s.pd;
  const lmat *a = pd->lp->arow;
  int nnz = 0;
  for (const cand &c : s.cands) nnz += a->starts[c.row + 1] - a->starts[c.row];
  const int nc = static_cast<int>(s.cands.size());
  s.gm = lmat_make(nc, nc, nnz);
  if (!s.gm) return false;
  int w = 0;
  for (int v = 0; v < nc; ++v) {
    s.gm->starts[v] = w;
    const int i = s.cands[v].row;
    for (int q = a->starts[i]; q < a->starts[i + 1]; ++q)
      if (q != s.cands[v].slot && a->values[q] != 0.0 && pd->colcnt[a->indices[q]] >= 0)
        s.gm->indices[w] = a->indices[q], s.gm->values[w++] = a->values[q];
  }
  s.gm->starts[nc] = w;
  return true;
}

double first_coef(const pass &s, int v) { return s.gm->values[s.gm->starts[v]]; }
int vec_len(const pass &s, int v) { return s.gm->starts[v + 1] - s.gm->starts[v]; }

bool row_gone(const predata *pd, int i) { return (pd->lp->rowflags[i] & ROWF_REMOVED) != 0; }

// The cardinality step of a group (members in s.members[0..n)). The number
// of qualifying members, moved to the front.
int cardinality_step(pass &s, int n) {
  predata *pd = s.pd;
  const lpdata *lp = pd->lp;
  const double zt = pd->par.ztol;
  const int head = s.members[0];
  const double E = first_coef(s, head);
  const int sh = orient(lp, s.cands[head].row), len = vec_len(s, head);
  int p = 0;
  double total = 0;
  for (int q = s.gm->starts[head]; q < s.gm->starts[head + 1]; ++q) {
    p += s.gm->values[q] * sh > 0;
    total += pd->lb[s.gm->indices[q]] * s.gm->values[q] / E;
  }
  if (p != 0 && p != len) return 0;
  s.recs.clear();
  int front = 0;
  for (int x = 0; x < n; ++x) {
    const int v = s.members[x];
    const int i = s.cands[v].row, sg = orient(lp, i);
    bool neg = true;
    for (int q = s.gm->starts[v]; q < s.gm->starts[v + 1] && neg; ++q)
      neg = sg * s.gm->values[q] < 0;
    if (!neg || row_gone(pd, i)) continue;
    const double J = lp->arow->values[s.cands[v].slot];
    int lit;
    if (sg * J > 0 && std::fabs(pd->rhs[i]) < zt) lit = s.cands[v].col;
    else if (sg * J < 0 && std::fabs(pd->rhs[i] - J) < zt) lit = -1 - s.cands[v].col;
    else continue;
    s.recs.push_back({lit, i, v, std::fabs(J / first_coef(s, v))});
    std::swap(s.members[x], s.members[front++]);
  }
  if (s.recs.size() >= 2) {
    const int r = check_onebin_rows_invarknap(pd, s.ps, s.colmark.data(), s.rowcnt.data(), total,
                                              s.rowlist.data(), s.recs.data(),
                                              static_cast<int>(s.recs.size()));
    s.status = std::max(s.status, r);
    // The rewritten members read over the new column now; their binary may
    // even sit where it sat before, so the pairwise step must not take
    // them for the rows it grouped.
    if (r > 0)
      for (const onebinrec &rec : s.recs)
        if (rec.row >= 0) s.rewritten[rec.row] = 1;
  }
  return front;
}

void add_edge(pass &s, int a, int b) {
  cgraph *g = s.pd->cg;
  if (!g) return;
  cgraph_add_edge(g, a, b, 1, kEdgeCap * s.pd->lp->n);
}

int drop(pass &s, int i) {
  delete_row(i, s.pd, s.ps, 0, 0, nullptr, nullptr, nullptr, 0, "one-binary rows");
  s.status = std::max(s.status, 1);
  return 1;
}

bool is_ineq(const lpdata *lp, int i) { return lp->rowtype[i] != LPD_ROW_EQ; }

// Opposite sides (O bounds t from below). Edges only, or the deletion of
// a two-binary GUB row that both rows already imply.
void opposite(pass &s, int I, int S, const double U[2], const double W[2]) {
  const predata *pd = s.pd;
  const int n = pd->cg ? pd->cg->n : 0;
  if (!pd->cg || I >= n || S >= n) return;
  const double tau = std::max(pd->par.feastol, kEdgeTolMin);
  const double tol0 = (std::fabs(W[0]) + 1) * tau, tol1 = (std::fabs(W[1]) + 1) * tau;
  if (U[0] < W[0] - tol0) {
    if (U[1] >= W[0] - tol0) add_edge(s, I + n, S + n);
  } else if (U[0] < W[1] - tol1) {
    if (U[1] >= W[1] - tol0) add_edge(s, I + n, S);
  } else if (U[1] < W[0] - tol0) {
    add_edge(s, I, S + n);
  } else if (U[1] < W[1] - tol1) {
    int cI = 0, cS = 0;
    const int g = mip_check_if_same_gub(pd, I, S, s.rowwork.data(), &cI, &cS) - 1;
    const lpdata *lp = pd->lp;
    if (g >= 0 && !cI && !cS && lp->rowtype[g] != LPD_ROW_EQ &&
        struct_nnz(lp, g) == 2)
      drop(s, g);
    add_edge(s, I, S);
  }
}

enum class pair_end { next, stop_g };

// Same side: dominance, then with a GUB row over both binaries.
pair_end same_side(pass &s, int G, int O, int I, int S, const double U[2], const double W[2]) {
  const predata *pd = s.pd;
  const lpdata *lp = pd->lp;
  const double zt = pd->par.ztol;
  const double minU = std::min(U[0], U[1]), maxU = std::max(U[0], U[1]);
  const double minW = std::min(W[0], W[1]), maxW = std::max(W[0], W[1]);
  if (zt + minU >= maxW) {
    if (!is_ineq(lp, G)) return pair_end::next;
    drop(s, G);
    return pair_end::stop_g;
  }
  if (zt + minW >= maxU) {
    if (is_ineq(lp, O)) drop(s, O);
    return pair_end::next;
  }
  int cI = 0, cS = 0;
  if (mip_check_if_same_gub(pd, I, S, s.rowwork.data(), &cI, &cS) <= 0) return pair_end::next;
  bool delG = false, delO = false;
  if (!cI && !cS) {
    delG = W[0] <= minU && W[1] <= U[0];
    delO = U[0] <= minW && U[1] <= W[0];
  } else if (!cI && cS) {
    delG = W[1] <= minU && W[0] <= U[0];
    delO = U[0] <= minW && U[1] <= W[1];
  } else if (cI && !cS) {
    delG = W[0] <= minU && W[1] <= U[1];
    delO = U[1] <= minW && U[0] <= W[0];
  } else {
    delG = W[1] <= minU && W[0] <= U[1];
  }
  if (delG && is_ineq(lp, G)) {
    drop(s, G);
    return pair_end::stop_g;
  }
  if (delO && is_ineq(lp, O)) drop(s, O);
  return pair_end::next;
}

void pairwise_step(pass &s, int n) {
  const predata *pd = s.pd;
  const lpdata *lp = pd->lp;
  for (int x = 0; x + 1 < n; ++x) {
    const int gv = s.members[x];
    const int G = s.cands[gv].row;
    if (row_gone(pd, G) || s.rewritten[G] || single_binary(pd, G) != s.cands[gv].slot) continue;
    const int I = s.cands[gv].col;
    const int sG = orient(lp, G);
    const double bG = sG * lp->arow->values[s.cands[gv].slot], RG = sG * pd->rhs[G];
    const double U[2] = {RG, RG - bG};
    for (int y = x + 1; y < n && !row_gone(pd, G); ++y) {
      const int ov = s.members[y];
      const int O = s.cands[ov].row;
      if (row_gone(pd, O) || s.rewritten[O] || single_binary(pd, O) != s.cands[ov].slot) continue;
      const int S = s.cands[ov].col;
      if (S == I) continue;
      const int sO = orient(lp, O);
      const double bO = sO * lp->arow->values[s.cands[ov].slot], RO = sO * pd->rhs[O];
      const double V = sG * first_coef(s, gv) / (sO * first_coef(s, ov));
      const double W[2] = {V * RO, V * RO - V * bO};
      if (V < 0) {
        opposite(s, I, S, U, W);
      } else if (same_side(s, G, O, I, S, U, W) == pair_end::stop_g) {
        break;
      }
    }
  }
}

// The members of the group headed by v, head first.
int group_members(pass &s, const std::vector<int> &chain, int v) {
  int n = 0;
  for (int k = v, link = -chain[v] - 1; k >= 0;) {
    s.members[n++] = k;
    if (link < 0) break;
    k = link;
    link = chain[k] - 1;
  }
  return n;
}

}  // namespace

int mip_check_if_same_gub(const predata *pd, int a, int b, int *rowwork, int *ca, int *cb) {
  *ca = *cb = 0;
  if (pd->colcnt[a] < 0 || pd->colcnt[b] < 0) return 0;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int j : {a, b})
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) rowwork[ac->indices[p]] = 0;
  auto gub = [&](int i) {
    const int c = static_cast<unsigned char>(lp->rowclass[i]);
    return !(lp->rowflags[i] & ROWF_REMOVED) && (c == RCLS_SETPACK || c == RCLS_SETPACK_R);
  };
  for (int p = ac->starts[a]; p < ac->starts[a + 1]; ++p)
    if (ac->values[p] != 0.0 && gub(ac->indices[p])) rowwork[ac->indices[p]] = p + 1;
  int found = -1, count = 0;
  double va = 0, vb = 0;
  for (int p = ac->starts[b]; p < ac->starts[b + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || !gub(i) || rowwork[i] <= 0) continue;
    if (++count > 1) return 0;
    found = i, va = ac->values[rowwork[i] - 1], vb = ac->values[p];
  }
  if (count != 1) return 0;
  const double sgn = static_cast<unsigned char>(lp->rowclass[found]) == RCLS_SETPACK_R ? -1 : 1;
  *ca = sgn * va < 0, *cb = sgn * vb < 0;
  return found + 1;
}

void del_redu_cons_tigh(int C, int k, onebinrec *recs, predata *pd, presize *ps, double total,
                        int *deleted, int *added) {
  *deleted = *added = 0;
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow, *ac = lp->acol;
  // The bound is the C-th threshold, which exists only among the retained
  // records; and the rows it replaces need the new column.
  if (C < 1 || C > k) return;
  if (!(lp->eused < lp->ecap && lp->n + 1 <= ac->maxnvec && ac->starts[ac->nvec] < ac->maxnnz))
    return;
  if (ac->nvec != lp->n) return;
  const double g = recs[C - 1].ratio, A = std::max(g, total);
  for (int r = 1; r < C; ++r) {
    delete_row(recs[r].row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "one-binary rows");
    recs[r].row = -1;
  }
  *deleted = 1;
  // Record 0's row defines z: its other entries over their first one, -z.
  const int z = lp->n, i0 = recs[0].row;
  const int lit0 = recs[0].lit < 0 ? -1 - recs[0].lit : recs[0].lit;
  double v = 0;
  int w = ar->starts[i0];
  for (int q = ar->starts[i0]; q < ar->starts[i0 + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (j == lit0) {
      --pd->colcnt[j], --ps->nnzA;
      continue;
    }
    if (v == 0) v = a;
    ar->indices[w] = j, ar->values[w++] = a / v;
  }
  ar->indices[w] = z, ar->values[w++] = -1.0;
  for (; w < ar->starts[i0 + 1]; ++w) ar->indices[w] = 0, ar->values[w] = 0.0;
  pd->rhs[i0] = 0.0;
  lp->rowtype[i0] = LPD_ROW_EQ;
  lp->rowclass[i0] = static_cast<char>(RCLS_MIXED);
  flag_unsafe(lp, i0);
  // Column z; its column-wise vector is filled when the copies are rebuilt.
  lmat_set_nvec(ac, z + 1);
  init_appended_col(pd, z, A, PRESOLVE_INF);
  ++lp->n, ++lp->eused, ++lp->nnz;
  ++ps->nvars, ++ps->nnzA;
  *added = 1;
  // The other members: literal at one forces z up to its threshold.
  for (int r = C; r < k; ++r) {
    const int i = recs[r].row;
    if (i < 0 || (lp->rowflags[i] & ROWF_REMOVED)) continue;
    const bool plain = recs[r].lit >= 0;
    const int lj = plain ? recs[r].lit : -1 - recs[r].lit;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] != 0.0 && pd->colcnt[j] >= 0) --pd->colcnt[j], --ps->nnzA;
      ar->indices[q] = 0, ar->values[q] = 0.0;
    }
    double h = plain ? A - recs[r].ratio : recs[r].ratio - A;
    int q = ar->starts[i];
    if (std::fabs(h) > pd->par.ztol) {
      ar->indices[q] = lj, ar->values[q++] = h;
      ++pd->colcnt[lj], ++ps->nnzA;
    }
    ar->indices[q] = z, ar->values[q] = 1.0;
    ++pd->colcnt[z], ++ps->nnzA;
    pd->rhs[i] = plain ? A : recs[r].ratio;
    lp->rowtype[i] = LPD_ROW_GE;
    lp->rowclass[i] = static_cast<char>(RCLS_MIXED);
    flag_unsafe(lp, i);
  }
}

int check_onebin_rows_invarknap(predata *pd, presize *ps, int *colmark, int *rowcnt,
                                double total, int *rowlist, onebinrec *recs, int m) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol, *ar = lp->arow;
  int k = 0, nneg = 0, nlist = 0;
  std::vector<onebinrec> dropped;
  for (int r = 0; r < m; ++r) {
    const onebinrec rec = recs[r];
    const int j = rec.lit >= 0 ? rec.lit : -1 - rec.lit;
    if (colmark[j] != 0 || lp->rowtype[rec.row] == LPD_ROW_EQ) {
      dropped.push_back(rec);
      continue;
    }
    recs[k++] = rec;
    const int sign = rec.lit >= 0 ? 1 : -1;
    colmark[j] = sign * k;
    nneg += sign < 0;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      const double a = ac->values[p];
      if (a == 0.0 || (lp->rowflags[i] & ROWF_REMOVED)) continue;
      const int c = static_cast<unsigned char>(lp->rowclass[i]);
      const bool counts = c == RCLS_BIN_UNIT || c == RCLS_SETPACK || c == RCLS_SETPACK_R ||
                          ((c == RCLS_COVER || c == RCLS_COVER_R) &&
                           (lp->rowtype[i] == LPD_ROW_EQ || a * sign * lp->rowtype[i] < 0));
      if (!counts) continue;
      if (rowcnt[i]++ == 0) rowlist[nlist++] = i;
    }
  }
  std::copy(dropped.begin(), dropped.end(), recs + k);
  int deleted = 0, added = 0;
  if (k >= 2) {
    std::stable_sort(recs, recs + k, [](const onebinrec &x, const onebinrec &y) {
      return x.ratio < y.ratio - kRatioSame;
    });
    for (int x = 0; x < nlist && !deleted && !added; ++x) {
      const int i = rowlist[x];
      if (rowcnt[i] != k || (lp->rowflags[i] & ROWF_REMOVED) || lp->rowtype[i] == LPD_ROW_EQ)
        continue;
      const int c = static_cast<unsigned char>(lp->rowclass[i]);
      const int w = c == RCLS_SETPACK_R || lp->rowtype[i] < 0 ? -1 : 1;
      bool against = false;
      int others = 0;
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
        const int j = ar->indices[q];
        const double a = ar->values[q];
        if (a == 0.0 || pd->colcnt[j] < 0) continue;
        if (colmark[j] != 0) against = against || a * w * colmark[j] > 0;
        else if (a * -lp->rowtype[i] > 0) ++others;
      }
      if (against) continue;
      const double side = pd->rhs[i] * -lp->rowtype[i];
      if (lp->row_nnz[i] == k + 1) {
        const int C = nneg + static_cast<int>(side + kCardRound);
        if (C > 0) del_redu_cons_tigh(C, k, recs, pd, ps, total, &deleted, &added);
      } else if (c != RCLS_COVER && c != RCLS_COVER_R) {
        const double Dp = side + nneg - others;
        const int D = static_cast<int>(Dp + kCardRound);
        if (D > 0 && Dp >= kCardMin)
          del_redu_cons_tigh(D, k, recs, pd, ps, total, &deleted, &added);
      }
    }
  }
  for (int x = 0; x < nlist; ++x) rowcnt[rowlist[x]] = 0;
  for (int r = 0; r < m; ++r) colmark[recs[r].lit >= 0 ? recs[r].lit : -1 - recs[r].lit] = 0;
  return deleted + added;
}

int mip_dup_check_onebin_rows(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  pass s;
  s.pd = pd, s.ps = ps;
  for (int i = 0; i < lp->m; ++i) {
    if (lp->rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) continue;
    if (lp->rowtype[i] < -1 || lp->row_nnz[i] - std::abs(lp->rowtype[i]) < kMinTerms) continue;
    if (!candidate_class(static_cast<unsigned char>(lp->rowclass[i]))) continue;
    const int q = single_binary(pd, i);
    if (q >= 0) s.cands.push_back({i, q, lp->arow->indices[q]});
  }
  const int nc = static_cast<int>(s.cands.size());
  if (nc < 2 || !build_vectors(s)) {
    lmat_destroy(&s.gm);
    return 0;
  }
  std::vector<int> work(2 * static_cast<size_t>(lp->n) + 5 * static_cast<size_t>(nc) + 5);
  std::vector<int> chain(nc);
  if (lmat_same_col_struc(s.gm, lp->n, work.data(), chain.data(), nullptr, 1, pd->par.ztol) <= 0) {
    lmat_destroy(&s.gm);
    return 0;
  }
  const int ncols0 = lp->n;
  s.colmark.assign(static_cast<size_t>(ncols0) + lp->ecap + 1, 0);
  s.rowcnt.assign(lp->m, 0), s.rowlist.assign(lp->m, 0), s.rowwork.assign(lp->m, 0);
  s.rewritten.assign(lp->m, 0);
  s.members.assign(nc, 0);
  for (int v = 0; v < nc; ++v) {
    if (chain[v] >= 0 || chain[v] == -(v + 1) || vec_len(s, v) == 0) continue;
    const int n = group_members(s, chain, v);
    if (n < 2) continue;
    const int qualified = cardinality_step(s, n);
    if (qualified < n) pairwise_step(s, n);
  }
  lmat_destroy(&s.gm);
  if (lp->n != ncols0 || s.status > 0) {
    remove_zeros_arow(lp, pd->colcnt, 1, "one-binary rows");
    for (int i = 0; i < lp->m; ++i)
      if (!(lp->rowflags[i] & ROWF_REMOVED) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  }
  return s.status;
}
