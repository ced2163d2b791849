// Row services of the GUB-row structure passes: the exact GUB and GLB form
// tests the passes rest their reasoning on, the extension of a GUB row by
// literals in both matrix copies (room checked before anything moves, so
// the copies never disagree), and the slot moves that give a rewritten row
// or column its room.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

int code_col(int c) { return c < 0 ? ~c : c; }

// Reads row r as literals: the normalised right-hand side (sg * rhs plus
// one for each complemented literal), or NaN when an entry is not a unit
// binary.
double normalised_rhs(const predata *pd, int r, int sg) {
  return literal_rhs_each(pd, r, sg, [](int) { return true; });
}

bool sense_agrees(const lpdata *lp, int r, int sg, int want) {
  const int t = lp->rowtype[r];
  if (t == LPD_ROW_FREE) return false;
  if (t == LPD_ROW_EQ) return true;
  // GUB rows read "<=" in their orientation, GLB rows ">=".
  return want > 0 ? (sg > 0 ? t == LPD_ROW_LE : t == LPD_ROW_GE)
                  : (sg > 0 ? t == LPD_ROW_GE : t == LPD_ROW_LE);
}

// Inserts (r, v) into column j's copy in ascending row order after
// compacting the column's slot; a slot is added when none is free. The
// caller checked the spare room.
void col_insert(predata *pd, int j, int r, double v) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol;
  int s = ac->starts[j], e = ac->starts[j + 1], w = s;
  for (int p = s; p < e; ++p)
    if (ac->values[p] != 0.0 && mipred::row_live(lp, ac->indices[p])) {
      ac->indices[w] = ac->indices[p], ac->values[w] = ac->values[p];
      ++w;
    }
  for (int p = w; p < e; ++p) ac->indices[p] = 0, ac->values[p] = 0.0;
  if (w == e) {
    make_room_col3(lp, j);
    ac->indices[ac->starts[j + 1] - 1] = 0, ac->values[ac->starts[j + 1] - 1] = 0.0;
    s = ac->starts[j];
  }
  int p = w;
  while (p > s && ac->indices[p - 1] > r) {
    ac->indices[p] = ac->indices[p - 1], ac->values[p] = ac->values[p - 1];
    --p;
  }
  ac->indices[p] = r, ac->values[p] = v;
}

// A live linear row whose sense agrees with the orientation want.
bool unit_form_row(const predata *pd, int r, int sg, int want) {
  const lpdata *lp = pd->lp;
  return mipred::row_live(lp, r) && !(lp->rowflags[r] & ROWF_NONLINEAR) &&
         sense_agrees(lp, r, sg, want);
}

}  // namespace

bool gub_form_row(const predata *pd, int r, int sg) { return unit_form_row(pd, r, sg, 1); }

bool gub_form(const predata *pd, int r, int sg) {
  return gub_form_each(pd, r, sg, [](int) { return true; });
}

bool glb_form(const predata *pd, int r, int sg) {
  // At least one literal is 1: -(sum of literals) <= -1, read through the
  // opposite orientation with the same test of the normalised side.
  if (!unit_form_row(pd, r, sg, -1) || pd->lp->rowtype[r] == LPD_ROW_EQ) return false;
  const double b = normalised_rhs(pd, r, sg);
  return std::fabs(b - 1.0) <= kFormRhsTol;
}

namespace {

// Rows of column j, just fixed, in which its literal is now 1: a GUB row
// or a class-6 row of that kind now asks its other literals to be 0 and is
// read as a cardinality row from here on.
void check_gub_rows(predata *pd, int j) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !mipred::row_live(lp, i)) continue;
    const int cls = lp->rowclass[i];
    int sg = 0;
    if (cls == RCLS_SETPACK || (cls == RCLS_SWITCHK && lp->rowtype[i] >= 0))
      sg = 1;
    else if (cls == RCLS_SETPACK_R || (cls == RCLS_SWITCHK && lp->rowtype[i] < 0))
      sg = -1;
    if (!sg) continue;
    if ((sg * a > 0 && pd->ub[j] == 1.0) || (sg * a < 0 && pd->ub[j] == 0.0))
      lp->rowclass[i] = static_cast<char>(RCLS_BIN_UNIT);
  }
}

}  // namespace

int zero_literal(predata *pd, poststack *st, presize *ps, int j, int s, int *list, int *nlist,
                 bool through_graph, bool propagate) {
  if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j]) {
    const double lit = s > 0 ? pd->lb[j] : 1.0 - pd->lb[j];
    return lit == 0.0 ? 0 : KG_INFEASIBLE;
  }
  if (s > 0) mipred::set_ub(pd, j, pd->lb[j]);
  else mipred::set_lb(pd, j, pd->ub[j]);
  if (through_graph) check_gub_rows(pd, j);
  const int prop = through_graph || propagate ? 1 : 0;
  if (!remove_fixe_int(pd, st, j, ps, prop, through_graph ? "sg2" : "kgub")) return KG_NOMEM;
  // The propagation met a column already fixed against what j's value
  // implies: the rows have no point.
  if (prop && pd->fixconflict) return KG_INFEASIBLE;
  if (list && nlist) list[(*nlist)++] = j;
  return 1;
}

int spare_slots(const lmat *a) { return a->maxnnz - a->starts[a->nvec]; }

int improve_gub_list(predata *pd, int r, int *marks, int *lits, int k, presize *ps) {
  lpdata *lp = pd->lp;
  if (spare_slots(lp->acol) < k || spare_slots(lp->arow) < k) return 0;
  std::sort(lits, lits + k, [](int a, int b) { return code_col(a) < code_col(b); });
  if (!make_room_row(lp, pd->colcnt, r, k)) return 0;
  const int sg = gub_sigma(lp, r);
  lmat *ar = lp->arow;
  const int s = ar->starts[r], e = ar->starts[r + 1];
  // Compact the live entries to the front, then merge the literals in.
  int w = s;
  for (int q = s; q < e; ++q)
    if (live_entry(pd, q)) ar->indices[w] = ar->indices[q], ar->values[w] = ar->values[q], ++w;
  for (int q = w; q < e; ++q) ar->indices[q] = 0, ar->values[q] = 0.0;
  int live = w - s, p = s;
  for (int t = 0; t < k; ++t) {
    const int j = code_col(lits[t]);
    const double v = lits[t] < 0 ? -sg : sg;
    while (p < s + live && ar->indices[p] < j) ++p;
    for (int q = s + live; q > p; --q)
      ar->indices[q] = ar->indices[q - 1], ar->values[q] = ar->values[q - 1];
    ar->indices[p] = j, ar->values[p] = v;
    ++live, ++p;
    if (lits[t] < 0) pd->rhs[r] -= sg;
    ++lp->row_nnz[r], ++pd->colcnt[j];
    if (ps) ++ps->nnzA;
    col_insert(pd, j, r, v);
  }
  mipred::flag_unsafe(lp, r);
  if (marks)
    for (int q = s; q < s + live; ++q) marks[ar->indices[q]] = ~(q - s);
  return 1;
}

int make_room_rows2(lpdata *lp, int r, int u) {
  lmat *ar = lp->arow;
  const int m = ar->nvec, len = ar->starts[r + 1] - ar->starts[r];
  if (len < u) {
    const int g = u - len;
    int d = 0;
    while (d < m && !(d != r && (lp->rowflags[d] & ROWF_REMOVED) &&
                      ar->starts[d + 1] - ar->starts[d] >= g))
      ++d;
    if (d == m && spare_slots(ar) < g) return 0;
    if (d < r) {
      // Rows d+1 .. r move down by g; d loses g slots at its end.
      const int from = ar->starts[d + 1], to = ar->starts[r + 1];
      std::memmove(ar->indices + from - g, ar->indices + from,
                   sizeof(int) * static_cast<size_t>(to - from));
      std::memmove(ar->values + from - g, ar->values + from,
                   sizeof(double) * static_cast<size_t>(to - from));
      for (int v = d + 1; v <= r; ++v) ar->starts[v] -= g;
      for (int q = to - g; q < to; ++q) ar->indices[q] = 0, ar->values[q] = 0.0;
    } else {
      // Rows r+1 .. d-1 move up by g; d (or the spare capacity) loses g
      // slots at its start.
      const int from = ar->starts[r + 1], to = ar->starts[d];
      std::memmove(ar->indices + from + g, ar->indices + from,
                   sizeof(int) * static_cast<size_t>(to - from));
      std::memmove(ar->values + from + g, ar->values + from,
                   sizeof(double) * static_cast<size_t>(to - from));
      for (int v = d; v > r; --v) ar->starts[v] += g;
      for (int q = from; q < from + g; ++q) ar->indices[q] = 0, ar->values[q] = 0.0;
    }
  }
  for (int q = ar->starts[r] + u; q < ar->starts[r + 1]; ++q)
    ar->indices[q] = 0, ar->values[q] = 0.0;
  return 1;
}

int make_room_col3(lpdata *lp, int c) {
  lmat *ac = lp->acol;
  if (spare_slots(ac) < 1) return 0;
  const int n = ac->nvec, from = ac->starts[c + 1], to = ac->starts[n];
  std::memmove(ac->indices + from + 1, ac->indices + from,
               sizeof(int) * static_cast<size_t>(to - from));
  std::memmove(ac->values + from + 1, ac->values + from,
               sizeof(double) * static_cast<size_t>(to - from));
  for (int v = n; v > c; --v) ++ac->starts[v];
  return 1;
}

int col_put(predata *pd, presize *ps, int j, int r, double v) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol;
  int free_slot = -1;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    if (ac->indices[p] == r && ac->values[p] != 0.0) {
      ac->values[p] = v;
      return 1;
    }
    if (free_slot < 0 && (ac->values[p] == 0.0 || !mipred::row_live(lp, ac->indices[p])))
      free_slot = p;
  }
  if (free_slot < 0) {
    if (!make_room_col3(lp, j)) return 0;
    free_slot = ac->starts[j + 1] - 1;
  }
  ac->indices[free_slot] = r, ac->values[free_slot] = v;
  ++pd->colcnt[j];
  if (ps) ++ps->nnzA;
  return 1;
}

}  // namespace kgub
