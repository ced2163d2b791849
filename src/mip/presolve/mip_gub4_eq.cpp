// Short GUB equations (exactly one literal at 1, at most 8 terms) against
// the other GUB rows their members sit in. When a GUB row r holds every
// member of the equation E:
//  - all with the same literals: r's other literals are 0 and r is E
//    again or weaker, so it goes;
//  - one member with the complement in r: that member's literal of E is 1
//    (any other would put two literals of r at 1), the others are 0, and E
//    is met for good;
//  - two such members: E's 1 is one of them, so r's one literal is taken
//    and every other literal of both rows is 0;
//  - three or more: no point satisfies both rows.
// When r holds all members but one (j) with the same literals, the others
// sum to at most 1, so j = 1 - (their sum) stays binary: j is eliminated
// through E. A two-member equation eliminates one of its members likewise.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kMaxTerms = 8;        // equations collected up to this many terms
constexpr int kMaxElimTerms = 10;   // an elimination still runs up to this many terms
constexpr double kBigSwitch = 1.5;  // a switch-row coefficient above this is the switch
constexpr const char *kFixTag = "gub4";

constexpr int kMaxSmallTerms = 5;  // the longest equation small_pair can pass in its first phase

// Whether a member with c entries may be eliminated from an equation of k
// terms (the fill is about (k - 1)(c - 1)).
bool small_pair(int c, int k, bool second_phase) {
  if (second_phase && k == 2) return true;
  return (c <= 5 && k <= 3) || (c <= 4 && k <= 4) || (c <= 3 && k <= kMaxSmallTerms);
}

struct g4_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *rowtag;              // per-row member counts
  int *touched;             // rows touched by the current equation
  int *pairs;               // (equation, certificate row or -1), over the sorted list
  int *mark;                // per column: polarity of a member of the equation (0 none)
  int npairs = 0;           // pairs recorded
  int changed = 0;          // change flag
};

bool is_gub_eq(const lpdata *lp, int i, int maxterms) {
  return row_live(lp, i) && lp->rowtype[i] == LPD_ROW_EQ && lp->row_nnz[i] >= 2 &&
         lp->row_nnz[i] <= maxterms && gub_sign(lp, i) != 0;
}

// Polarity of entry value v in a row of orientation s.
int pol(double s, double v) { return s * v > 0 ? 1 : -1; }

// Sets the marks of E's members; false (marks cleared) when one is nonlinear.
bool mark_members(g4_ctx &c, int E) {
  const lmat *r = c.pd->lp->arow;
  const double s = gub_sign(c.pd->lp, E);
  for (int q = r->starts[E]; q < r->starts[E + 1]; ++q) {
    const int j = r->indices[q];
    if (!active_col(c.pd, j, r->values[q])) continue;
    if (col_nl(c.pd->lp, j)) {
      for (int p = r->starts[E]; p < r->starts[E + 1]; ++p) c.mark[r->indices[p]] = 0;
      return false;
    }
    c.mark[j] = pol(s, r->values[q]);
  }
  return true;
}
void clear_marks(g4_ctx &c, int row) {
  const lmat *r = c.pd->lp->arow;
  for (int q = r->starts[row]; q < r->starts[row + 1]; ++q) c.mark[r->indices[q]] = 0;
}

// The active member of E with the fewest entries (the first on a tie).
int sparsest_member(const g4_ctx &c, int E) {
  const lmat *r = c.pd->lp->arow;
  int best = -1;
  for (int q = r->starts[E]; q < r->starts[E + 1]; ++q) {
    const int j = r->indices[q];
    if (!active_col(c.pd, j, r->values[q]) || col_nl(c.pd->lp, j)) continue;
    if (best < 0 || c.pd->colcnt[j] < c.pd->colcnt[best]) best = j;
  }
  return best;
}

// Room requests of an elimination of j through E.
void request_room(g4_ctx &c, int E, int j) {
  predata *pd = c.pd;
  const lmat *a = pd->lp->acol, *r = pd->lp->arow;
  const int k = pd->lp->row_nnz[E];
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int t = a->indices[p];
    if (t != E && a->values[p] != 0.0 && row_live(pd->lp, t)) pd->rowroom[t] += k - 1;
  }
  for (int q = r->starts[E]; q < r->starts[E + 1]; ++q) {
    const int m = r->indices[q];
    if (m != j && active_col(pd, m, r->values[q])) pd->colroom[m] += pd->colcnt[j] - 1;
  }
}

// Whether j's other rows allow its elimination: unit, knapsack, cover and
// integer rows, switch rows where j is not the switch, and GUB rows where
// j has the complement of its literal in E.
bool rows_allow(const g4_ctx &c, int E, int j) {
  const lpdata *lp = c.pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int t = a->indices[p];
    const double v = a->values[p];
    if (t == E || v == 0.0 || !row_live(lp, t)) continue;
    const int cls = lp->rowclass[t];
    const int st = gub_sign(lp, t);
    if (st != 0) {
      if (st * v * c.mark[j] > 0) return false;
      continue;
    }
    const bool ok = cls == RCLS_BIN_UNIT || cls == RCLS_KNAPSACK || cls == RCLS_COVER ||
                    cls == RCLS_COVER_R || cls == RCLS_BIN_1NU || cls == RCLS_INT_GEN ||
                    cls == RCLS_INT_UNIT || cls == RCLS_CARD ||
                    (cls == RCLS_SWITCHK && std::fabs(v) <= kBigSwitch);
    if (!ok) return false;
  }
  return true;
}

// Walks r's marked entries while they agree with E, tagging them (mark
// +-n over +-1); returns their count, or -1 when one disagrees first.
// The tags are undone by untag().
int tag_common(g4_ctx &c, int r) {
  const lpdata *lp = c.pd->lp;
  const lmat *a = lp->arow;
  const double sr = gub_sign(lp, r);
  const int n = lp->n;
  int count = 0;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    const int d = c.mark[j];
    if (!active_col(c.pd, j, a->values[q]) || d == 0) continue;
    if (d * sr * a->values[q] <= 0) break;
    c.mark[j] = d > 0 ? d + n : d - n;
    ++count;
  }
  return count;
}
void untag(g4_ctx &c, int r) {
  const lmat *a = c.pd->lp->arow;
  const int n = c.pd->lp->n;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    int &d = c.mark[a->indices[q]];
    if (d > 1) d -= n;
    else if (d < -1) d += n;
  }
}
// The member whose mark is still +-1 (not tagged), or -1.
int untagged_member(const g4_ctx &c, int E) {
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[E]; q < a->starts[E + 1]; ++q) {
    const int j = a->indices[q];
    if (active_col(c.pd, j, a->values[q]) && (c.mark[j] == 1 || c.mark[j] == -1) &&
        !col_nl(c.pd->lp, j))
      return j;
  }
  return -1;
}

// Fixes j at v. A fixing follows the conflict graph, so a column met later
// may already be fixed by an earlier one: at v that is fine, at the other
// value no point is left (skipping it would delete a row the fixed values
// break).
int fix_to(g4_ctx &c, int j, int v) {
  const predata *pd = c.pd;
  if (pd->colcnt[j] < 0) {
    const bool fixed = pd->lb[j] == pd->ub[j];
    return fixed && pd->lb[j] != static_cast<double>(v) ? PRESOLVE_PASS_INFEASIBLE : 1;
  }
  return fix_binary(c.pd, c.st, c.ps, j, v, 1, kFixTag);
}
int fix_lit0(g4_ctx &c, int j, int lit) { return fix_to(c, j, lit > 0 ? 0 : 1); }

// The columns of r's active entries without a mark, with the value that
// puts their literal in r at 0; taken before any of them is fixed.
std::vector<std::pair<int, int>> unmarked_zero_literals(const g4_ctx &c, int r) {
  const lmat *a = c.pd->lp->arow;
  const double sr = gub_sign(c.pd->lp, r);
  std::vector<std::pair<int, int>> out;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (active_col(c.pd, j, a->values[q]) && c.mark[j] == 0)
      out.push_back({j, pol(sr, a->values[q]) > 0 ? 0 : 1});
  }
  return out;
}
int fix_all(g4_ctx &c, const std::vector<std::pair<int, int>> &cols) {
  for (auto [j, v] : cols) PRESOLVE_TRY(fix_to(c, j, v));
  return 0;
}

// Fixes every marked, live member of E so that its literal is 0, clearing
// marks; `skip` is left alone.
int fix_marked_members(g4_ctx &c, int E, int skip) {
  const lmat *a = c.pd->lp->arow;
  for (int q = a->starts[E]; q < a->starts[E + 1]; ++q) {
    const int j = a->indices[q];
    if (j == skip || c.mark[j] == 0) continue;
    const int d = c.mark[j];
    c.mark[j] = 0;
    if (a->values[q] != 0.0) PRESOLVE_TRY(fix_lit0(c, j, d > 0 ? 1 : -1));
  }
  return 0;
}

// Row r holds every member of E. 0 go on with the next row, 1 done with E,
// or a stop status.
int containing_row(g4_ctx &c, int E, int r, int k) {
  predata *pd = c.pd;
  const lmat *a = pd->lp->arow;
  const double sr = gub_sign(pd->lp, r);
  int same = 0, opp = 0, j0 = -1;
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (!active_col(pd, j, a->values[q]) || c.mark[j] == 0) continue;
    if (c.mark[j] * sr * a->values[q] > 0) ++same;
    else ++opp, j0 = j;
  }
  if (same + opp != k) return 0;
  if (opp > 2) return PRESOLVE_PASS_INFEASIBLE;
  if (opp == 0) {
    PRESOLVE_TRY(fix_all(c, unmarked_zero_literals(c, r)));
    c.changed = 1;
    drop_row(pd, c.ps, r, kFixTag);
    return 0;
  }
  if (opp == 1) {
    const int d = c.mark[j0];
    c.mark[j0] = 0;
    PRESOLVE_TRY(fix_to(c, j0, d > 0 ? 1 : 0));
    PRESOLVE_TRY(fix_marked_members(c, E, j0));
    c.changed = 1;
    drop_row(pd, c.ps, E, kFixTag);
    return 1;
  }
  // Two opposite members hold the equation's 1 and the row's.
  const std::vector<std::pair<int, int>> others = unmarked_zero_literals(c, r);
  for (int q = a->starts[r]; q < a->starts[r + 1]; ++q) {
    const int j = a->indices[q];
    if (active_col(pd, j, a->values[q]) && c.mark[j] * sr * a->values[q] < 0) c.mark[j] = 0;
  }
  // The fixings of this case leave the call's change flag as it was.
  PRESOLVE_TRY(fix_all(c, others));
  PRESOLVE_TRY(fix_marked_members(c, E, -1));
  return 1;
}

// Row r holds all members of E but one: records (E, r) when that member
// may be eliminated.
void missing_member_row(g4_ctx &c, int E, int r, int k) {
  predata *pd = c.pd;
  if (tag_common(c, r) == k - 1) {
    const int j = untagged_member(c, E);
    if (j >= 0 && small_pair(pd->colcnt[j], k, false) && pd->colroom[j] == 0 &&
        rows_allow(c, E, j)) {
      c.pairs[2 * c.npairs] = E, c.pairs[2 * c.npairs + 1] = r;
      ++c.npairs;
      request_room(c, E, j);
    }
  }
  untag(c, r);
}

// Touches the GUB rows of E's members; returns their number.
int touch_rows(g4_ctx &c, int E) {
  const lpdata *lp = c.pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  int nt = 0;
  for (int q = ar->starts[E]; q < ar->starts[E + 1]; ++q) {
    const int j = ar->indices[q];
    if (!active_col(c.pd, j, ar->values[q])) continue;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int r = ac->indices[p];
      if (r == E || ac->values[p] == 0.0 || !row_live(lp, r) || gub_sign(lp, r) == 0) continue;
      if (c.rowtag[r]++ == 0) c.touched[nt++] = r;
    }
  }
  return nt;
}

// One equation of the sorted list. A stop status, else 0.
int scan_equation(g4_ctx &c, int E) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!is_gub_eq(lp, E, kMaxTerms) || pd->rowroom[E] != 0) return 0;
  const int k = lp->row_nnz[E];
  if (k == 2) {
    const int j = sparsest_member(c, E);
    if (j < 0) return 0;
    c.pairs[2 * c.npairs] = E, c.pairs[2 * c.npairs + 1] = -1;
    ++c.npairs;
    request_room(c, E, j);
    return 0;
  }
  if (!mark_members(c, E)) return 0;
  const int nt = touch_rows(c, E);
  int status = 0;
  bool recorded = false, done = false;
  for (int t = 0; t < nt; ++t) {
    const int r = c.touched[t];
    const int cnt = c.rowtag[r];
    c.rowtag[r] = 0;
    if (done || !row_live(lp, r)) continue;
    if (cnt == k) {
      status = containing_row(c, E, r, k);
      if (status != 0) done = true;
    } else if (cnt == k - 1 && !recorded) {
      const int before = c.npairs;
      missing_member_row(c, E, r, k);
      recorded = c.npairs > before;
    }
  }
  clear_marks(c, E);
  return status == 1 ? 0 : status;
}

// Shortfall of the room requests beyond the free slots; zeroes requests
// that are covered. Sets *cols and *rows.
void shortfall(predata *pd, long long *cols, long long *rows) {
  const lpdata *lp = pd->lp;
  *cols = *rows = 0;
  // A list without a request keeps none: its free slots are not counted.
  for (int j = 0; j < lp->n; ++j) {
    int &x = pd->colroom[j];
    if (x == 0) continue;
    x = pd->colcnt[j] > 0 ? std::max(0, x - col_free(pd, j)) : 0;
    *cols += x;
  }
  for (int i = 0; i < lp->m; ++i) {
    int &x = pd->rowroom[i];
    if (x == 0) continue;
    x = row_live(lp, i) ? std::max(0, x - row_free(pd, i)) : 0;
    *rows += x;
  }
}

// Eliminates the member of E that the pair names. A stop status, else 0.
int eliminate_pair(g4_ctx &c, int E, int r) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!is_gub_eq(lp, E, kMaxElimTerms)) return 0;
  if (r >= 0 ? !row_live(lp, r) || gub_sign(lp, r) == 0 : lp->row_nnz[E] != 2) return 0;
  const int k = lp->row_nnz[E];
  if (!mark_members(c, E)) return 0;
  int j = -1;
  if (r >= 0) {
    if (tag_common(c, r) == k - 1) j = untagged_member(c, E);
    if (j >= 0 && !rows_allow(c, E, j)) j = -1;
    untag(c, r);
  } else {
    j = sparsest_member(c, E);
  }
  const double aj = j >= 0 ? gub_sign(lp, E) * c.mark[j] : 0.0;
  clear_marks(c, E);
  if (j < 0 || !small_pair(pd->colcnt[j], k, true) || !subst_room(pd, E, j)) return 0;
  PRESOLVE_TRY(record_elimination(pd, c.st, c.ps, E, j, aj));
  std::vector<int> rows;
  substitute_out(pd, c.ps, c.par->ztol, E, j, aj, rows, true);
  for (int t : rows)
    if (row_live(lp, t)) PRESOLVE_TRY(reclass_status(pd, c.par, c.ps, t));
  c.changed = 1;
  return 0;
}

}  // namespace

int check_gub4_eq(predata *pd, poststack *st, const prepar *par, presize *ps, int *rowtag,
                  int *iwork, int iworklen, int *dwork, int dworklen) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n;
  if (iworklen < m || dworklen < 2 * m + n || !rowtag) return 0;
  g4_ctx c{pd, st, par, ps, rowtag, iwork, dwork, dwork + 2 * m};
  std::fill(c.mark, c.mark + n, 0);
  // The equations go shortest first, ties by ascending row index: listed
  // in index order (in the touched-row area, free until the scan) and
  // placed by a count over their lengths, 2 to kMaxTerms.
  int nlist = 0;
  for (int i = 0; i < m; ++i) {
    // Beyond five terms no member is small, whatever its entries.
    if (!is_gub_eq(lp, i, kMaxTerms) || lp->row_nnz[i] > kMaxSmallTerms) continue;
    const lmat *a = lp->arow;
    bool small = false;
    for (int q = a->starts[i]; q < a->starts[i + 1] && !small; ++q)
      small = active_col(pd, a->indices[q], a->values[q]) &&
              small_pair(pd->colcnt[a->indices[q]], lp->row_nnz[i], false);
    if (!small) continue;
    c.touched[nlist++] = i;
  }
  if (nlist == 0) return 0;
  order_by_length(lp, c.touched, nlist, kMaxTerms, dwork, 2);
  for (int e = 0; e < nlist; ++e) dwork[2 * e + 1] = lp->row_nnz[dwork[2 * e]];
  // Pairs are written over the sorted list from its start: at most one per
  // equation, so a pair never overwrites an equation not yet read.
  for (int e = 0; e < nlist; ++e) {
    const int s = scan_equation(c, dwork[2 * e]);
    if (presolve_stops(s)) return s;
  }
  std::fill(c.mark, c.mark + n, 0);
  if (c.npairs == 0) return c.changed;
  long long need_c = 0, need_r = 0;
  shortfall(pd, &need_c, &need_r);
  if (need_c > 0 || need_r > 0) {
    if (lp->acol->maxnnz - lp->acol->starts[lp->acol->nvec] < need_c ||
        lp->arow->maxnnz - lp->arow->starts[lp->arow->nvec] < need_r) {
      zero_requests(pd);
      return c.changed;
    }
    mip_insert_extra_nnz_a_matrixs(pd);
  }
  zero_requests(pd);
  for (int p = 0; p < c.npairs; ++p)
    PRESOLVE_TRY(eliminate_pair(c, c.pairs[2 * p], c.pairs[2 * p + 1]));
  std::fill(c.mark, c.mark + n, 0);
  return c.changed;
}
