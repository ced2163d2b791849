// Binaries reasoned about through the GUB rows they sit in.
//  - check_list3: a zero-cost binary x in exactly two rows, one a GUB
//    equality x + y + z = 1, leaves its other row r by subtracting the
//    equality (r - o g with o the ratio of x's coefficients); x is then a
//    singleton column of the equality for the kernel's singleton step.
//  - check_list_com_j: j's literal in a row e (GUB or switch row with j as
//    switch) against GUB rows g holding the complement of that literal: a
//    column with the same literal in both rows is 0; one with complementary
//    literals makes j's and its literal sum to exactly 1, so both rows'
//    other literals are 0 and g follows from e. Conflict edges record the
//    literals the two rows exclude together.
//  - check_bin_doubletons: a binary in exactly two inequalities, one held
//    up by it (P) and one held down (N): with a cost that favours raising it
//    a GUB row P can be met with equality, likewise N for lowering.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kEdgeBudget = 100;  // (|g| - 1)(|e| - 1) at most this for the conflict edges
constexpr int kEdgeLimitFactor = 3;  // the graph never passes this many edges per column
constexpr int kSmallCover = 4;    // a knapsack N of at most this many terms lets P become tight
constexpr const char *kSameTag = "gub com same";
constexpr const char *kRowTag = "gub com row";
constexpr const char *kOtherTag = "gub com other";

// ---- check_list3 --------------------------------------------------------------

struct two_rows {
  bool ok = false;
  int g = -1;  // the GUB equality of three entries
  int r = -1;  // the other row
};

two_rows rows_of_x(const predata *pd, int x) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  two_rows t;
  if (pd->colcnt[x] != 2) return t;
  for (int p = a->starts[x]; p < a->starts[x + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    if (gub_sign(lp, i) != 0 && lp->rowtype[i] == LPD_ROW_EQ) t.g = i;
    else t.r = i;
  }
  t.ok = t.g >= 0 && t.r >= 0 && !row_nl(lp, t.r) && lp->row_nnz[t.g] == 3;
  return t;
}

// g's active members other than x.
std::vector<std::pair<int, double>> others(const predata *pd, int g, int x) {
  const lmat *a = pd->lp->arow;
  std::vector<std::pair<int, double>> out;
  for (int q = a->starts[g]; q < a->starts[g + 1]; ++q) {
    const int k = a->indices[q];
    if (k != x && active_col(pd, k, a->values[q])) out.push_back({k, a->values[q]});
  }
  return out;
}

// r := r - o g, which takes x out of r. A stop status, 1 done, 0 skipped.
int move_out(predata *pd, const prepar *par, presize *ps, int x, const two_rows &t) {
  const auto mem = others(pd, t.g, x);
  const double Q = row_coef(pd, t.g, x), R = row_coef(pd, t.r, x);
  if (Q == 0.0 || R == 0.0) return 0;
  int need = 0;
  for (auto [k, v] : mem)
    if (row_coef(pd, t.r, k) == 0.0) {
      ++need;
      if (!room_col(pd, k, 1)) return 0;
    }
  if (!room_row(pd, t.r, need)) return 0;
  const double o = R / Q;
  pd->rhs[t.r] -= o * pd->rhs[t.g];
  set_entry(pd, ps, t.r, x, 0.0);
  for (auto [k, v] : mem) {
    const double old = row_coef(pd, t.r, k), nv = old - o * v;
    if (old != 0.0) set_entry(pd, ps, t.r, k, std::fabs(nv) < par->ztol ? 0.0 : nv);
    else insert_entry(pd, ps, t.r, k, -o * v);
  }
  const int cls = reclass_row(pd, par, ps, t.r);
  return cls < 0 ? cls : 1;
}

// ---- check_list_com_j -----------------------------------------------------

struct com_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *changed;
  int *aux;
  int *marks;
  int j;
  int *nfixed;
  int *fixed;
  int note = 0;
  bool moved = false;  // a fixing changed how row e or a row g reads: e's work stops
};

int fix_lit(com_ctx &c, int k, int lit, const char *tag) {
  *c.aux = 0;
  c.note = 1;
  return fix_literal0(c.pd, c.st, c.ps, k, lit, 1, tag, c.nfixed, c.fixed, c.pd->lp->n);
}

// Fixes every active column of row i other than j and G so that its
// literal there (orientation o) is 0. The columns are listed first: a
// fixing propagates and may fix a later one of them, and one fixed so that
// its literal is 1 makes the model infeasible (skipped, it would leave the
// row to be dropped as implied when it is not).
int fix_rest(com_ctx &c, int i, double o, int G, const char *tag) {
  const lmat *a = c.pd->lp->arow;
  std::vector<std::pair<int, int>> rest;  // column, literal sign
  for (int q = a->starts[i]; q < a->starts[i + 1]; ++q) {
    const int k = a->indices[q];
    if (k == c.j || k == G || !active_col(c.pd, k, a->values[q])) continue;
    rest.push_back({k, o * a->values[q] > 0 ? 1 : -1});
  }
  for (auto [k, lit] : rest) {
    if (c.pd->colcnt[k] < 0) {
      const double want = lit > 0 ? 0.0 : 1.0;
      if (c.pd->lb[k] > want + 0.5 || c.pd->ub[k] < want - 0.5) return PRESOLVE_PASS_INFEASIBLE;
      continue;
    }
    PRESOLVE_TRY(fix_lit(c, k, lit, tag));
    *c.changed = 1;
  }
  return 0;
}

void make_equality(predata *pd, int i) {
  if (pd->lp->rowtype[i] == LPD_ROW_EQ) return;
  pd->lp->rowtype[i] = LPD_ROW_EQ;
  refresh_row(pd, i);
}

// j's literal of e plus G's is exactly 1. A stop status, else 0.
// Every other literal of both rows is 0 whatever the fixings on the way
// did: a fixing of e's literals may force j through the conflict graph,
// which leaves g shorter but still holding literals besides G's, so g's
// rest is fixed by its columns, never skipped by g's length (g is dropped
// next on the strength of those fixings).
int complementary(com_ctx &c, int e, double o, int g, double v, int G) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const bool e_gub = gub_sign(lp, e) != 0;
  // A fixing notes itself; a row made an equality or dropped is noted
  // here. Rows found as they are leave the note alone: reported as a
  // change, the same rows would be examined again for ever.
  bool moved = false;
  if (e_gub) {
    PRESOLVE_TRY(fix_rest(c, e, o, G, kRowTag));
    if (row_live(lp, e) && lp->rowtype[e] != LPD_ROW_EQ) make_equality(pd, e), moved = true;
  }
  if (row_live(lp, g)) PRESOLVE_TRY(fix_rest(c, g, v, G, kOtherTag));
  for (int i : {g, e})
    if (row_live(lp, i) && mip_test_infeas_row(lp, i, c.par->feastol, c.par->ztol) < 0)
      return PRESOLVE_PASS_INFEASIBLE;
  if (row_live(lp, g)) {
    if (e_gub)
      drop_row(pd, c.ps, g, kOtherTag), moved = true;
    else if (lp->rowtype[g] != LPD_ROW_EQ)
      make_equality(pd, g), moved = true;
  }
  if (moved) c.note = 1;
  return 0;
}

// How a row reads: class, type and number of entries.
struct row_read {
  int cls, type, nnz;
};
row_read read_row(const lpdata *lp, int i) {
  return {lp->rowclass[i], lp->rowtype[i], lp->row_nnz[i]};
}
// Whether row i is live and reads as r less the one column just fixed.
bool one_less(const lpdata *lp, int i, const row_read &r) {
  return row_live(lp, i) && lp->rowclass[i] == r.cls && lp->rowtype[i] == r.type &&
         lp->row_nnz[i] == r.nnz - 1;
}

// GUB row g (orientation v) holds the complement of j's literal of e.
// A column with the same literal in both rows is fixed. The fixing
// propagates and may fix other columns of e and g (one with its literal at
// 1 leaves its row no GUB row), and then e's marks and orientation and g's
// side are out of date: when either row lost more than that column or
// changed class or type, the work on e stops there and the next sweep
// reads the rows afresh.
int against_g(com_ctx &c, int e, double o, int g, double v) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  for (int q = a->starts[g]; q < a->starts[g + 1]; ++q) {
    const int G = a->indices[q];
    const double w = a->values[q];
    if (G == c.j || !active_col(pd, G, w) || c.marks[G] == 0) continue;
    if (c.marks[G] * v * w > 0) {
      const row_read re = read_row(lp, e), rg = read_row(lp, g);
      PRESOLVE_TRY(fix_lit(c, G, c.marks[G], kSameTag));
      *c.changed = 1;
      if (pd->colcnt[c.j] < 0) return 0;
      if (!one_less(lp, e, re) || !one_less(lp, g, rg)) {
        c.moved = true;
        return 0;
      }
      continue;
    }
    return complementary(c, e, o, g, v, G);
  }
  return 0;
}

// GUB rows of j (other than e) holding the complement of its literal in e.
std::vector<std::pair<int, double>> complement_rows(const com_ctx &c, int e, double o, double aj) {
  const lpdata *lp = c.pd->lp;
  const lmat *a = lp->acol;
  std::vector<std::pair<int, double>> out;
  for (int p = a->starts[c.j]; p < a->starts[c.j + 1]; ++p) {
    const int g = a->indices[p];
    const double t = a->values[p];
    if (g == e || t == 0.0 || !row_live(lp, g)) continue;
    const double v = gub_sign(lp, g);
    if (v != 0 && o * aj * t * v < 0) out.push_back({g, v});
  }
  return out;
}

// Conflict edges between e's other literals and g's unmarked literals.
void add_edges(com_ctx &c, int e, double o, double aj) {
  predata *pd = c.pd;
  cgraph *cg = pd->cg;
  if (!cg) return;
  const lmat *a = pd->lp->arow;
  const int n = cg->n, limit = kEdgeLimitFactor * n;
  const int elen = a->starts[e + 1] - a->starts[e];
  for (auto [g, v] : complement_rows(c, e, o, aj)) {
    if (!row_live(pd->lp, g)) continue;
    const int glen = a->starts[g + 1] - a->starts[g];
    if ((glen - 1) * (elen - 1) > kEdgeBudget) continue;
    for (int q = a->starts[g]; q < a->starts[g + 1]; ++q) {
      const int w = a->indices[q];
      if (w == c.j || !active_col(pd, w, a->values[q]) || c.marks[w] != 0 || w >= n) continue;
      const int lw = v * a->values[q] > 0 ? w : w + n;
      for (int p = a->starts[e]; p < a->starts[e + 1]; ++p) {
        const int F = a->indices[p];
        if (F == c.j || F == w || !active_col(pd, F, a->values[p]) || F >= n) continue;
        cgraph_add_edge(cg, c.marks[F] > 0 ? F : F + n, lw, 1, limit);
      }
    }
  }
}

// One listed row e. A stop status, else 0.
int com_row(com_ctx &c, int e, bool gubflag) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int cls = lp->rowclass[e];
  const double o = cls == RCLS_SETPACK_R || lp->rowtype[e] == LPD_ROW_GE ? -1.0 : 1.0;
  const lmat *a = lp->arow;
  for (int q = a->starts[e]; q < a->starts[e + 1]; ++q)
    if (active_col(pd, a->indices[q], a->values[q]))
      c.marks[a->indices[q]] = o * a->values[q] > 0 ? 1 : -1;
  const double aj = row_coef(pd, e, c.j);
  int status = 0;
  c.moved = false;
  if (aj != 0.0) {
    for (auto [g, v] : complement_rows(c, e, o, aj)) {
      // The rows were listed before this row's fixings: one that a
      // fixing left no GUB row of the listed orientation is passed over.
      if (!row_live(lp, g) || gub_sign(lp, g) != v || pd->colcnt[c.j] < 0 || !row_live(lp, e))
        continue;
      status = against_g(c, e, o, g, v);
      if (status || c.moved) break;
    }
    if (!status && !c.moved && gubflag && gub_sign(lp, e) != 0 && lp->rowclass[e] == cls &&
        row_live(lp, e) && pd->colcnt[c.j] >= 0)
      add_edges(c, e, o, aj);
  }
  for (int q = a->starts[e]; q < a->starts[e + 1]; ++q) c.marks[a->indices[q]] = 0;
  return status;
}

// ---- check_bin_doubletons -----------------------------------------------

struct pn_rows {
  bool ok = false;
  int P = -1;  // x at 1 uses room here
  int N = -1;  // x at 1 gives room here
};

pn_rows pn_of(const predata *pd, int x) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  pn_rows o;
  int count = 0;
  for (int p = a->starts[x]; p < a->starts[x + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    if (row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_EQ) return o;
    ++count;
    (lp->rowtype[i] * a->values[p] > 0 ? o.P : o.N) = i;
  }
  o.ok = count == 2 && o.P >= 0 && o.N >= 0;
  return o;
}

constexpr int kTightColumn = 6;  // column class of a binary whose row was made tight

}  // namespace

int check_list3(int count, int *list, predata *pd, poststack *st, const prepar *par, presize *ps,
                int *work, int worklen, int *status) {
  *status = 0;
  lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  if (worklen < n + m) return 0;
  std::fill(work, work + n + m, 0);
  int nacc = 0;
  for (int k = 0; k < count; ++k) {
    const int x = list[k];
    const two_rows t = rows_of_x(pd, x);
    if (!t.ok) continue;
    work[n + t.r] += 2;
    bool ok = true;
    for (auto [y, v] : others(pd, t.g, x)) {
      if (pd->colcnt[y] < 3) {
        ok = false;
        break;
      }
      ++work[y];
    }
    if (ok) list[nacc++] = x;
  }
  if (nacc < 2) return 0;
  if (!lmat_insert_emptyspaces_a(lp->acol, work) || !lmat_insert_emptyspaces_a(lp->arow, work + n))
    return 0;
  std::fill(work, work + n + m, 0);
  int subs = 0;
  for (int k = 0; k < nacc; ++k) {
    const int x = list[k];
    const two_rows t = rows_of_x(pd, x);
    if (!t.ok) continue;
    const int r = move_out(pd, par, ps, x, t);
    if (presolve_stops(r)) {
      *status = r;
      return subs;
    }
    subs += r;
  }
  if (subs == 0) return 0;
  for (int k = 0; k < nacc; ++k) {
    const int x = list[k];
    if (pd->colcnt[x] != 1) continue;
    const int s = mip_check_singleton_col(pd, st, par, ps, 0, x, 1, 0, nullptr, nullptr, nullptr);
    if (presolve_stops(s)) {
      *status = s;
      return subs;
    }
  }
  return subs;
}

int check_list_com_j(predata *pd, poststack *st, const prepar *par, presize *ps, int *changed,
                     int *aux, int *marks, int *visit, int j, int nrows, const int *rows,
                     int *nfixed, int *fixed, int gubflag) {
  const lpdata *lp = pd->lp;
  com_ctx c{pd, st, par, ps, changed, aux, marks, j, nfixed, fixed};
  for (int k = 0; k < nrows && pd->colcnt[j] >= 0; ++k) {
    const int e = rows[k];
    if (e < 0 || !row_live(lp, e) || (visit && visit[e])) continue;
    const int cls = lp->rowclass[e];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R && cls != RCLS_SWITCHK) continue;
    if (visit) visit[e] = 1;
    PRESOLVE_TRY(com_row(c, e, gubflag != 0));
  }
  return c.note;
}

int check_bin_doubletons(predata *pd, poststack *st, const prepar *par, presize *ps, int *work,
                         int worklen) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  int *scratch = worklen >= lp->n ? work : nullptr;
  int changed = 0;
  for (int t = 0; t < ip->nint; ++t) {
    const int x = ip->intlist[t];
    if (x < 0 || pd->colcnt[x] != 2 || ip->ilb[t] != 0 || ip->iub[t] != 1) continue;
    // The tight row is chosen by x's cost alone: a column with quadratic
    // or other nonlinear terms can prefer either value whatever its cost.
    if (col_nl(lp, x)) continue;
    const pn_rows r = pn_of(pd, x);
    if (!r.ok) continue;
    const double d = pd->cost[x] * lp->objsense;
    const bool pg = gub_sign(lp, r.P) != 0, ng = gub_sign(lp, r.N) != 0;
    int tight = -1;  // the row made an equality
    bool eliminate = false;
    if (pg && ng) {
      tight = d <= 0 ? r.P : r.N;
      if (lp->colclass) lp->colclass[x] = kTightColumn;
    } else if (pg && d <= 0) {
      const int ncls = lp->rowclass[r.N];
      if (lp->row_nnz[r.P] == 3) {
        tight = r.P, eliminate = true;
      } else if ((ncls == RCLS_KNAPSACK && lp->row_nnz[r.N] <= kSmallCover) ||
                 ncls == RCLS_BIN_UNIT || ncls == RCLS_COVER || ncls == RCLS_COVER_R) {
        tight = r.P;
        if (lp->colclass) lp->colclass[x] = kTightColumn;
      }
    } else if (!pg && ng && d >= 0 && lp->row_nnz[r.N] == 3) {
      tight = r.N, eliminate = true;
    }
    if (tight < 0) continue;
    make_equality(pd, tight);
    // A row made tight is a change of the pass when x's positive cost chose
    // N among two GUB rows, or when the eliminator then acted on it; the
    // other rows made tight change nothing the pass would look at again.
    if (pg && ng && d > 0) changed = 1;
    if (eliminate) {
      const int s =
          mip_eli_doubleton(pd, st, par, ps, tight, nullptr, nullptr, scratch, worklen, 1, 1);
      PRESOLVE_TRY(s);
      if (s) changed = 1;
    }
  }
  return changed;
}
