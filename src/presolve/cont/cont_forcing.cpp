// Forcing rows of the continuous presolve (the primal pass when duals are
// kept): an equality row whose right-hand side equals its smallest (or
// largest) activity pins every column at the bound that gives it.
#include <algorithm>
#include <cmath>

#include "presolve/cont/cont_presolve.h"

namespace {

inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}

}  // namespace

int genpre_store_force_row(genpredata &g, cont_poststack *ps, int i, int i2) {
  int k = 0, k2 = 0;
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e)) ++k;
  if (i2 >= 0)
    for (const cpre_ent &e : g.row[i2])
      if (live_ent_row(g, e)) ++k2;
  int *ip = get_post_stack_ispace(&ps->st, k + 4 + (i2 >= 0 ? k2 + 1 : 0));
  double *dp = ip ? get_post_stack_rspace(&ps->st, k + k2) : nullptr;
  if (!ip || !dp) return 0;
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e)) *ip++ = e.idx, *dp++ = e.val;
  if (i2 >= 0) {
    for (const cpre_ent &e : g.row[i2])
      if (live_ent_row(g, e)) *ip++ = e.idx, *dp++ = e.val;
    *ip++ = k2;
  }
  ip[0] = k;
  ip[1] = i2;
  ip[2] = i;
  ip[3] = CPRE_REC_FORCEROW;
  return 1;
}

int check_fors_rows(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  const double z = g.ztol, f = g.feastol;
  int result = 0;
  std::vector<int> &cols = g.rowscratch;
  std::vector<int> touched, fixed, follow;
  std::vector<char> mark;
  for (int r = 0; r < g.m; ++r) {
    if (!cpre_live_row(g, r) || g.rowtype[r] != 0 || g.rowlen[r] < 1 || cpre_nl_row(g, r)) continue;
    // A row found not forcing stays so while nothing it reads changes.
    if (cpre_row_unchanged(g, r, g.seen_force[r])) continue;
    double minf, maxf;
    int nmin, nmax;
    cpre_row_activity(g, r, -1, &minf, &nmin, &maxf, &nmax);
    const double b = g.rhs[r], tol = z * (std::fabs(b) + 1);
    int side = 0;  // 1 at the minimum, 2 at the maximum
    if (nmin == 0 && std::fabs(minf - b) < tol)
      side = 1;
    else if (nmax == 0 && std::fabs(maxf - b) < tol)
      side = 2;
    if (!side) {
      g.seen_force[r] = g.tick;
      continue;
    }
    if (nmin == 0 && minf > b + f * (std::fabs(b) + 1)) return -1;
    cols.clear();
    int nbasic = 0;
    bool ok = true;
    for (const cpre_ent &e : g.row[r]) {
      if (!live_ent_row(g, e)) continue;
      if (std::fabs(e.val) <= 1e-8) ok = false;
      if (g.has_basis && g.cbas[e.idx] >= 0) ++nbasic;
      cols.push_back(e.idx);
    }
    if (!ok || nbasic > 1) {
      g.seen_force[r] = g.tick;
      continue;
    }
    if (!genpre_store_force_row(g, ps, r, -1)) return 3;
    // Copy: fixing a column shortens the row's storage walk only by values.
    const std::vector<int> pinned(cols);
    for (int j : pinned) {
      double a = 0;
      for (const cpre_ent &e : g.row[r])
        if (e.idx == j && e.val != 0.0) a = e.val;
      const bool to_lower = (side == 1) == (a > 0);
      const double lb0 = g.lb[j], ub0 = g.ub[j];
      const double v = to_lower ? lb0 : ub0;
      // The row of each bound that moved: the upper one when pinned at the
      // lower bound, and the other way round.
      const int ra = to_lower ? -1 : r, rb = to_lower ? r : -1;
      g.lb[j] = g.ub[j] = v;
      if (!genpre_remove_fixe(g, ps, j, sz, ra, rb, lb0, ub0, 0, r)) return 3;
    }
    if (!genpre_delete_row(r, g, ps, sz, 1)) return 3;
    result = 1;
    // Rows the fixings shortened to one or two entries go at once.
    touched.clear();
    for (int j : pinned)
      for (const cpre_ent &e : g.col[j])
        if (e.val != 0.0 && cpre_live_row(g, e.idx) && g.rowlen[e.idx] <= 2)
          touched.push_back(e.idx);
    if (!touched.empty()) {
      const int rc = genpre_check_sing_rows(g, ps, sz, touched, fixed, mark, follow);
      if (rc < 0 || rc > 2) return rc;
    }
  }
  return result;
}
