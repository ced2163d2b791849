// Singleton columns of one row, looked at together. Each member's literal
// (x, or 1 - x for a member with a negative coefficient in the row's <=
// orientation) takes part in that row and in nothing else.
//
// In a set-packing row at most one literal is set, so moving the set
// literal from one member to another keeps every row: some optimum sets no
// literal but the cheapest one, and the others are fixed where their
// literal is 0.
//
// In another inequality row whose least activity is finite, a member j
// whose literal costs nothing to set is dropped (clearing it only frees
// room), and so is a member j for which a member k of no greater weight
// and no greater literal cost comes before it and the row has no room for
// both literals: whenever j's literal is set k's is clear, and setting k's
// instead keeps the row and costs no more. The order (weight, cost,
// column) is strict, so the swaps end and the fixings hold together. The
// row also excludes pairs of a kept member and another binary column of a
// definite direction whose literals together overfill it; those pairs
// become conflict-graph edges.
#include "mip/presolve/mip_list_cols.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

struct literal {
  int col;
  double cost;  // minimisation cost of the literal being set
  bool neg;     // the literal is 1 - x
};

// The coefficient of column j in row r in the packing orientation of the
// row (0 when j is not in it).
double packing_coef(const predata *pd, int j, int r) {
  const lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    if (A->indices[p] != r) continue;
    const double a = A->values[p];
    if (lp->rowclass[r] == RCLS_SETPACK_R) return -a;
    return lp->rowtype[r] == LPD_ROW_GE ? -a : a;
  }
  return 0.0;
}

// The coefficient of column j in row r (0 when j is not in it).
double coef_in(const predata *pd, int j, int r) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->indices[p] == r) return A->values[p];
  return 0.0;
}

// Column j as a member: a live binary with its only live entry in row r.
bool member_of(const predata *pd, int j, int r, literal *out) {
  if (pd->colcnt[j] != 1 || !is_bin(pd, j) || col_nl(pd->lp, j)) return false;
  const double a = packing_coef(pd, j, r);
  if (a == 0.0) return false;
  const double c = pd->lp->objsign * pd->cost[j];
  *out = {j, a > 0 ? c : -c, a < 0};
  return true;
}

// The first live entry's row of column j, -1 none.
int only_row(const predata *pd, int j) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(pd->lp, A->indices[p])) return A->indices[p];
  return -1;
}

// Clears member m's literal: x at 0, or at 1 for a complemented literal.
int clear_literal(predata *pd, poststack *st, presize *ps, const literal &m) {
  if (m.neg) set_lb(pd, m.col, 1.0);
  else set_ub(pd, m.col, 0.0);
  mip_mark_rows_j(pd, m.col);
  return remove_fixe_int(pd, st, m.col, ps, 0, "list cols") ? 1 : PRESOLVE_PASS_NOMEM;
}

int packing_row(predata *pd, poststack *st, presize *ps, int r, int count, const int *list) {
  std::vector<literal> mem;
  for (int k = 0; k < count; ++k) {
    literal l;
    if (member_of(pd, list[k], r, &l)) mem.push_back(l);
  }
  if (mem.size() < 2) return 0;
  size_t keep = 0;
  for (size_t k = 1; k < mem.size(); ++k)
    if (mem[k].cost < mem[keep].cost) keep = k;
  for (size_t k = 0; k < mem.size(); ++k) {
    if (k == keep) continue;
    if (clear_literal(pd, st, ps, mem[k]) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
  }
  return 1;
}

// Row classes the singleton list leaves alone: plain +-1 binary rows,
// covers and precedence rows.
bool left_alone(int cls) {
  return cls == RCLS_BIN_UNIT || cls == RCLS_COVER || cls == RCLS_PRECEDENCE ||
         cls == RCLS_COVER_R;
}

// Row r in its <= orientation: sign s and the room rhs - least activity.
struct le_row {
  double s = 1.0;
  double room = 0.0;
};
// False when r is an equality or a term has no finite least value.
bool le_row_of(predata *pd, int r, le_row *out) {
  lpdata *lp = pd->lp;
  if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
  if (lp->rowtype[r] == LPD_ROW_LE && lp->row_nmin[r] == lp->row_nnz[r]) {
    *out = {1.0, lp->row_minres[r]};
    return true;
  }
  if (lp->rowtype[r] == LPD_ROW_GE && lp->row_nmax[r] == lp->row_nnz[r]) {
    *out = {-1.0, -lp->row_maxres[r]};
    return true;
  }
  return false;
}

struct weighed {
  literal l;
  double w;  // the literal's coefficient in the <= orientation, > 0
};
// Column j's literal in row r (oriented coefficient a): set when it adds
// to the row's activity.
weighed weigh(const predata *pd, int j, double a) {
  const double c = pd->lp->objsign * pd->cost[j];
  return {{j, a > 0 ? c : -c, a < 0}, std::fabs(a)};
}

// Members of the list in row r (oriented by s), sorted by weight, literal
// cost and column.
std::vector<weighed> weighed_members(const predata *pd, int r, double s, int count,
                                     const int *list) {
  std::vector<weighed> mem;
  for (int k = 0; k < count; ++k) {
    const int j = list[k];
    if (pd->colcnt[j] != 1 || !is_bin(pd, j) || col_nl(pd->lp, j) || only_row(pd, j) != r) continue;
    const double a = s * coef_in(pd, j, r);
    if (a != 0.0) mem.push_back(weigh(pd, j, a));
  }
  std::sort(mem.begin(), mem.end(), [](const weighed &x, const weighed &y) {
    if (x.w != y.w) return x.w < y.w;
    if (x.l.cost != y.l.cost) return x.l.cost < y.l.cost;
    return x.l.col < y.l.col;
  });
  return mem;
}

// Member p is dropped: its literal never pays, or an earlier member of no
// greater cost cannot be set beside it.
bool dominated(const std::vector<weighed> &mem, size_t p, double room, double ft) {
  if (mem[p].l.cost >= 0.0) return true;
  const double full = room + (std::fabs(room) + 1.0) * ft;
  for (size_t q = 0; q < p; ++q)
    if (mem[q].l.cost <= mem[p].l.cost && mem[q].w + mem[p].w > full) return true;
  return false;
}

// Edges between the kept members and the row's other live binaries of
// class 3 or 4 whose literals together overfill the row. The count added.
int exclusion_edges(predata *pd, int r, const le_row &o, const std::vector<weighed> &kept) {
  cgraph *g = pd->cg;
  const lpdata *lp = pd->lp;
  if (!g || kept.empty()) return 0;
  const double full = o.room + (std::fabs(o.room) + 1.0) * pd->par.feastol;
  const int gn = g->n;
  const lmat *R = lp->arow;
  int added = 0;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int b = R->indices[q];
    const short cl = lp->colclass[b];
    if (R->values[q] == 0.0 || pd->colcnt[b] < 0 || !is_bin(pd, b) || (cl != 3 && cl != 4))
      continue;
    if (std::any_of(kept.begin(), kept.end(), [b](const weighed &m) { return m.l.col == b; }))
      continue;
    const weighed wb = weigh(pd, b, o.s * R->values[q]);
    const int lb = wb.l.neg ? b + gn : b;
    for (const weighed &m : kept) {
      if (wb.w + m.w <= full) continue;
      const int lm = m.l.neg ? m.l.col + gn : m.l.col;
      added += cgraph_add_edge(g, lb, lm, 1, 3 * lp->n) == 1;
    }
  }
  return added;
}

int other_row(predata *pd, poststack *st, presize *ps, int r, int count, const int *list) {
  le_row o;
  if (!le_row_of(pd, r, &o)) return 0;
  const std::vector<weighed> mem = weighed_members(pd, r, o.s, count, list);
  if (mem.size() < 2) return 0;
  std::vector<bool> drop(mem.size());
  for (size_t p = 0; p < mem.size(); ++p) drop[p] = dominated(mem, p, o.room, pd->par.feastol);
  int changed = 0;
  std::vector<weighed> kept;
  for (size_t p = 0; p < mem.size(); ++p) {
    if (!drop[p]) {
      kept.push_back(mem[p]);
      continue;
    }
    if (clear_literal(pd, st, ps, mem[p].l) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
    changed = 1;
  }
  if (changed) {
    if (!le_row_of(pd, r, &o)) return changed;
  }
  return exclusion_edges(pd, r, o, kept) > 0 ? 1 : changed;
}

}  // namespace

int check_list_cols(predata *pd, poststack *st, presize *ps, int count, const int *list) {
  if (count < 2 || pd->colcnt[list[0]] != 1) return 0;
  const lpdata *lp = pd->lp;
  const int r = only_row(pd, list[0]);
  if (r < 0 || row_nl(lp, r)) return 0;
  const int cls = lp->rowclass[r];
  if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) return packing_row(pd, st, ps, r, count, list);
  if (left_alone(cls)) return 0;
  return other_row(pd, st, ps, r, count, list);
}
