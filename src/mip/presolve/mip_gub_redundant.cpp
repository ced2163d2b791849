// Redundant GUB rows around one GUB row g. A GUB row holding only literals
// of g is implied by g and goes; an equality GUB row lying inside g forces
// every other literal of g to 0; when g and another GUB row p differ in one
// literal each (w in g, x in p) and a third GUB row holds x and w, the
// literals of g and x are pairwise exclusive and x joins g (or, p being an
// equality, w is 0). The same routine, handed a probed column j, settles a
// GUB row that the probe of j forces to 0: it is implied by a row of j that
// holds all of it, or it names the literals that may join it.
//
// Literal marks: a positive mark names the plain literal x_c, a negative
// one the complement 1 - x_c. Every scratch array comes from the caller and
// is cleared again by walking what was set; fixings go through the kernel
// (their postsolve records), deletions and the lifted literal record
// nothing.
#include <algorithm>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kProbeRow = -1;       // filter value of a row that holds the probe literal
constexpr int kMinCandRows = 2;     // candidates are sought over this many rows of j ...
constexpr int kMaxCandRows = 10;    // ... up to this many
constexpr int kExtraOfImplier = 2;  // a row of j implying g holds at least two more entries
constexpr int kUncovered = -1;      // column scratch: member of g not covered yet
constexpr int kCovered = -2;        // column scratch: member of g covered

int sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool gub_row(const lpdata *lp, int r) { return row_live(lp, r) && gub_sign(lp, r) != 0; }

// The literal sign of entry value b in GUB row r.
int lit_of(const lpdata *lp, int r, double b) { return sgn(b * gub_sign(lp, r)); }

struct redu_ctx {
  predata *pd;
  poststack *st;
  presize *ps;
  int g, j;
  const int *filter;
  int *marks, *scratch, *counts;
  int *ndel, *nfixed;
  int *touched;
  int ntouched = 0;
  int changed = 0;
};

bool passes(const redu_ctx &c, int r) { return !c.filter || c.filter[r] == kProbeRow; }

void drop(redu_ctx &c, int r, const char *tag) {
  drop_row(c.pd, c.ps, r, tag);
  ++*c.ndel;
  c.changed = 1;
}

// Fixes every member of g outside row r so that its literal in g is 0.
int fix_outside(redu_ctx &c, int r) {
  predata *pd = c.pd;
  const lmat *R = pd->lp->arow;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q)
    if (active_col(pd, R->indices[q], R->values[q])) c.scratch[R->indices[q]] = 1;
  std::vector<std::pair<int, int>> fix;
  for (int q = R->starts[c.g]; q < R->starts[c.g + 1]; ++q) {
    const int h = R->indices[q];
    if (!active_col(pd, h, R->values[q])) continue;
    if (!c.scratch[h]) fix.push_back({h, lit_of(pd->lp, c.g, R->values[q])});
  }
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) c.scratch[R->indices[q]] = 0;
  for (auto [h, s] : fix) {
    const int f = fix_literal0(pd, c.st, c.ps, h, s, 1, "gub 4252");
    if (f != 1) return f;
    ++*c.nfixed;
    c.changed = 1;
  }
  return 0;
}

// Absorption reaction to a counted row r with count e. 1 ends the walk.
int absorb_row(redu_ctx &c, int r, int e) {
  lpdata *lp = c.pd->lp;
  if (e == struct_nnz(lp, r)) {
    if (lp->rowtype[r] != LPD_ROW_EQ) {
      drop(c, r, "gub 2011");
      c.counts[r] = 0;
      return 0;
    }
    PRESOLVE_TRY(fix_outside(c, r));
    drop(c, c.g, "gub 2010");
    return 1;
  }
  if (e == struct_nnz(lp, c.g) && lp->rowtype[c.g] != LPD_ROW_EQ) {
    drop(c, c.g, "gub 2012");
    return 1;
  }
  return 0;
}

// Step 1: counts, per GUB row, the literals of g it holds; absorption
// reacts at once. Returns the number of distinct rows counted, or a stop
// status (as a negative count is impossible, statuses come back through
// *status).
int count_rows(redu_ctx &c, int *status) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *R = lp->arow, *A = lp->acol;
  int distinct = 0;
  std::vector<int> members;
  for (int q = R->starts[c.g]; q < R->starts[c.g + 1]; ++q)
    if (active_col(pd, R->indices[q], R->values[q])) members.push_back(R->indices[q]);
  for (int h : members) {
    if (!row_live(lp, c.g) || pd->colcnt[h] < 0) break;
    const int sh = sgn(c.marks[h]);
    for (int p = A->starts[h]; p < A->starts[h + 1]; ++p) {
      const int r = A->indices[p];
      if (r == c.g || A->values[p] == 0.0 || !passes(c, r) || !gub_row(lp, r)) continue;
      if (lit_of(lp, r, A->values[p]) != sh || c.counts[r] < 0) continue;
      if (c.counts[r]++ == 0) {
        ++distinct;
        if (c.touched) c.touched[c.ntouched++] = r;
      }
      if (c.j >= 0) continue;
      const int s = absorb_row(c, r, c.counts[r]);
      if (presolve_stops(s)) {
        *status = s;
        return distinct;
      }
      if (s || !row_live(lp, c.g)) return distinct;
    }
  }
  return distinct;
}

// Marks g's active members by their literal (+1 / -1) in the scratch.
void mark_members(redu_ctx &c, int row, int value_sign) {
  const lmat *R = c.pd->lp->arow;
  for (int q = R->starts[row]; q < R->starts[row + 1]; ++q)
    if (active_col(c.pd, R->indices[q], R->values[q]))
      c.scratch[R->indices[q]] = value_sign * lit_of(c.pd->lp, row, R->values[q]);
}
void clear_row_marks(redu_ctx &c, int row) {
  const lmat *R = c.pd->lp->arow;
  for (int q = R->starts[row]; q < R->starts[row + 1]; ++q) c.scratch[R->indices[q]] = 0;
}

// Whether a live GUB row other than g and p holds x with literal sign L and
// w with literal sign sw (both column vectors ascend by row).
bool joined_elsewhere(const redu_ctx &c, int p, int x, int L, int w, int sw) {
  const lpdata *lp = c.pd->lp;
  const lmat *A = lp->acol;
  int px = A->starts[x], pw = A->starts[w];
  const int ex = A->starts[x + 1], ew = A->starts[w + 1];
  while (px < ex && pw < ew) {
    if (A->values[px] == 0.0) { ++px; continue; }
    if (A->values[pw] == 0.0) { ++pw; continue; }
    const int rx = A->indices[px], rw = A->indices[pw];
    if (rx < rw) { ++px; continue; }
    if (rw < rx) { ++pw; continue; }
    if (rx != c.g && rx != p && gub_row(lp, rx) && lit_of(lp, rx, A->values[px]) == L &&
        lit_of(lp, rx, A->values[pw]) == sw)
      return true;
    ++px, ++pw;
  }
  return false;
}

// Step 2 for one touched row p: 1 merged (or fixed), 0 not, or a stop.
int try_merge(redu_ctx &c, int p) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *R = lp->arow;
  const int e = c.counts[p];
  if (!gub_row(lp, p) || e < 2) return 0;
  if (struct_nnz(lp, p) > e + 1 || struct_nnz(lp, c.g) > e + 1) return 0;
  mark_members(c, c.g, 1);
  int x = -1, L = 0;
  bool ok = true;
  for (int q = R->starts[p]; q < R->starts[p + 1] && ok; ++q) {
    const int v = R->indices[q];
    if (!active_col(pd, v, R->values[q])) continue;
    const int lit = lit_of(lp, p, R->values[q]);
    if (c.scratch[v]) {
      ok = c.scratch[v] == lit;
      if (ok) c.scratch[v] = 2 * lit;  // shared
    } else if (x < 0) {
      x = v, L = lit;
    } else {
      ok = false;
    }
  }
  int w = -1, sw = 0;
  if (ok && x >= 0)
    for (int q = R->starts[c.g]; q < R->starts[c.g + 1]; ++q) {
      const int h = R->indices[q];
      if (!active_col(pd, h, R->values[q])) continue;
      if (c.scratch[h] == 1 || c.scratch[h] == -1) w = h, sw = c.scratch[h];
    }
  clear_row_marks(c, c.g);
  if (!ok || x < 0 || w < 0 || !joined_elsewhere(c, p, x, L, w, sw)) return 0;
  if (lp->rowtype[p] == LPD_ROW_EQ) {
    const int f = fix_literal0(pd, c.st, c.ps, w, sw, 1, "gub 4253");
    if (f != 1) return f;
    ++*c.nfixed;
    c.marks[w] = 0;
    drop(c, c.g, "gub 2015");
    return 1;
  }
  // x joins g: p goes first, so x's slot in p is free for the entry in g.
  const int sg = gub_sign(lp, c.g);
  drop(c, p, "gub 2014");
  if (!insert_entry(pd, c.ps, c.g, x, sg * L)) return 1;
  if (L < 0) pd->rhs[c.g] -= sg;
  return 1;
}

// Step 3 (probe mode): a probe row of j holding every literal of g and two
// more entries implies g.
void settle_by_probe_rows(redu_ctx &c) {
  lpdata *lp = c.pd->lp;
  const lmat *A = lp->acol;
  const int lg = struct_nnz(lp, c.g);
  for (int p = A->starts[c.j]; p < A->starts[c.j + 1] && row_live(lp, c.g); ++p) {
    const int r = A->indices[p];
    if (A->values[p] == 0.0 || !passes(c, r) || !row_live(lp, r)) continue;
    if (c.counts[r] == lg && struct_nnz(lp, r) >= lg + kExtraOfImplier) {
      drop(c, c.g, "gub 2016");
      return;
    }
  }
}

// Step 4 (probe mode): the columns that every probe row of j counted here
// holds with the literal the probe forces, when those rows cover g.
void find_candidates(redu_ctx &c, int *ncand, int *cand, int candcap) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const lmat *A = lp->acol, *R = lp->arow;
  for (int q = R->starts[c.g]; q < R->starts[c.g + 1]; ++q)
    if (active_col(pd, R->indices[q], R->values[q])) c.scratch[R->indices[q]] = kUncovered;
  int taken = 0, listed = 0;
  bool failed = false;
  for (int p = A->starts[c.j]; p < A->starts[c.j + 1] && !failed; ++p) {
    const int r = A->indices[p];
    if (A->values[p] == 0.0 || !row_live(lp, r) || c.filter[r] >= 0 || c.counts[r] <= 0) continue;
    const int o = gub_sign(lp, r);
    int found = 0;
    for (int t = R->starts[r]; t < R->starts[r + 1]; ++t) {
      const int v = R->indices[t];
      if (v == c.j || !active_col(pd, v, R->values[t])) continue;
      if (c.scratch[v] == kUncovered || c.scratch[v] == kCovered) {
        c.scratch[v] = kCovered;
        continue;
      }
      const int mark = c.marks[v] ? sgn(c.marks[v]) : 1;
      if (c.marks[c.j] == 0 || sgn(o * R->values[t]) != mark || c.scratch[v] != taken) continue;
      if (taken == 0) {
        if (listed >= candcap) continue;
        cand[listed++] = v;
      }
      c.scratch[v] = taken + 1;
      ++found;
    }
    if (!found) failed = true;
    ++taken;
  }
  bool covered = !failed;
  for (int q = R->starts[c.g]; q < R->starts[c.g + 1]; ++q) {
    const int h = R->indices[q];
    if (active_col(pd, h, R->values[q]) && c.scratch[h] == kUncovered) covered = false;
  }
  int k = 0;
  for (int t = 0; t < listed; ++t) {
    const int v = cand[t];
    if (covered && taken > 0 && c.scratch[v] == taken) std::swap(cand[k++], cand[t]);
  }
  for (int t = 0; t < listed; ++t) c.scratch[cand[t]] = 0;
  clear_row_marks(c, c.g);
  *ncand = covered ? k : 0;
}

}  // namespace

int check_for_redu_gubs(predata *pd, poststack *st, const prepar *, presize *ps, int g, int j,
                        const int *filter, int *marks, int *scratch, int *counts, int *ndel,
                        int *ncand, int *cand, int candcap, int *nfixed, int *touched) {
  if (ncand) *ncand = 0;
  *nfixed = 0;
  lpdata *lp = pd->lp;
  if (!gub_row(lp, g)) return 0;
  redu_ctx c{pd, st, ps, g, j, filter, marks, scratch, counts, ndel, nfixed, touched};
  int status = 0;
  const int distinct = count_rows(c, &status);
  if (presolve_stops(status)) return status;
  if (j < 0) {
    const bool roomy = lp->arow->starts[g + 1] - lp->arow->starts[g] >= lp->row_nnz[g];
    if (row_live(lp, g) && lp->rowtype[g] != LPD_ROW_EQ && roomy)
      for (int t = 0; t < c.ntouched && row_live(lp, g); ++t) {
        const int s = try_merge(c, touched[t]);
        if (presolve_stops(s)) return s;
        if (s) {
          c.changed = 1;
          break;
        }
      }
    for (int t = 0; t < c.ntouched; ++t) counts[touched[t]] = 0;
    return c.changed;
  }
  if (row_live(lp, g)) settle_by_probe_rows(c);
  if (row_live(lp, g) && !c.changed && cand && distinct >= kMinCandRows &&
      distinct <= kMaxCandRows)
    find_candidates(c, ncand, cand, candcap);
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (counts[A->indices[p]] > 0) counts[A->indices[p]] = 0;
  return c.changed;
}

int check_for_redu_gubs3(predata *pd, poststack *st, const prepar *, presize *ps, int col,
                         int nrows, const int *rows, int *marks, int *visit, int *ndel) {
  lpdata *lp = pd->lp;
  const lmat *A = lp->acol, *R = lp->arow;
  for (int t = 0; t < nrows; ++t) {
    const int P = rows[t];
    if (!gub_row(lp, P)) continue;
    for (int q = R->starts[P]; q < R->starts[P + 1]; ++q)
      if (active_col(pd, R->indices[q], R->values[q]))
        marks[R->indices[q]] = lit_of(lp, P, R->values[q]);
    visit[P] = 1;
    int status = 0;
    for (int p = A->starts[col]; p < A->starts[col + 1] && row_live(lp, P); ++p) {
      const int Q = A->indices[p];
      if (Q == P || A->values[p] == 0.0 || visit[Q] || !gub_row(lp, Q)) continue;
      if (lp->row_nnz[Q] > lp->row_nnz[P]) continue;
      bool inside = true;
      for (int q = R->starts[Q]; q < R->starts[Q + 1] && inside; ++q)
        if (active_col(pd, R->indices[q], R->values[q]))
          inside = marks[R->indices[q]] == lit_of(lp, Q, R->values[q]);
      if (!inside) continue;
      if (lp->rowtype[Q] != LPD_ROW_EQ) {
        drop_row(pd, ps, Q, "gub 2011");
        ++*ndel;
        continue;
      }
      // Exactly one literal of Q is 1: P's other literals are 0.
      for (int q = R->starts[Q]; q < R->starts[Q + 1]; ++q) marks[R->indices[q]] = 0;
      for (int q = R->starts[P]; q < R->starts[P + 1] && !status; ++q) {
        const int h = R->indices[q];
        if (!active_col(pd, h, R->values[q]) || !marks[h]) continue;
        const int f = fix_literal0(pd, st, ps, h, marks[h], 1, "gub 4252");
        if (f != 1) status = f;
      }
      if (status) break;
      drop_row(pd, ps, P, "gub 2010");
      ++*ndel;
      break;
    }
    for (int q = R->starts[P]; q < R->starts[P + 1]; ++q) marks[R->indices[q]] = 0;
    if (status) {
      for (int u = 0; u <= t; ++u) visit[rows[u]] = 0;
      return status == PRESOLVE_PASS_INFEASIBLE ? status : PRESOLVE_PASS_NOMEM;
    }
  }
  for (int t = 0; t < nrows; ++t) visit[rows[t]] = 0;
  return 1;
}
