// Aggregated switch rows of one binary y: sum a_i x_i <= M y over columns
// from zero (classes 19 and 27, right-hand side 0). At y = 0 every such
// row holds its columns at 0, so
//  - an exact row (class 19: M = sum a_i ub_i, so it says nothing at
//    y = 1) whose every column sits in another such row of y is implied
//    by those rows and goes;
//  - a row g that contains smaller such rows r (their columns all in g)
//    is bounded at y = 1 by what they allow: the columns each r covers
//    (coefficient in r at least that in g) add up to at most Q_r, the
//    rest to at most sum a_i ub_i; g goes when that total S + T never
//    exceeds its M, and otherwise M drops to S + T.
// Nothing is pushed: the rows keep every point.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_zero_marks.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

struct term {
  int col;
  double a;  // oriented coefficient (positive)
};

// A switch row of y as the checks read it.
struct switch_row {
  int row;
  double M;                 // |coefficient of y|
  std::vector<term> terms;  // the other live columns
};

struct disagg_ctx {
  predata *pd;
  presize *ps;
  int y;
  std::vector<char> &seen;
  double ztol, tol;
  std::vector<switch_row> rows;
  int *cnt;     // per column: qualifying rows holding it (zero outside the rows)
  int shared;   // columns in more than one qualifying row
  lent_zero_marks &marks;  // the loan behind cnt
};

bool qualifies(const disagg_ctx &c, int i, double ay) {
  const lpdata *lp = c.pd->lp;
  const int t = lp->rowtype[i];
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  if (c.seen[i] || !row_live(lp, i) || row_nl(lp, i) || (t != 1 && t != -1)) return false;
  if (cls != RCLS_VUB_EXACT && cls != RCLS_VUB_LOOSE) return false;
  return std::fabs(c.pd->rhs[i]) <= c.ztol && ay * t < 0;
}

void gather(disagg_ctx &c) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[c.y]; p < ac->starts[c.y + 1]; ++p) {
    const int i = ac->indices[p];
    const double ay = ac->values[p];
    if (ay == 0.0 || !qualifies(c, i, ay)) continue;
    switch_row s{i, std::fabs(ay), {}};
    s.terms.reserve(static_cast<size_t>(ar->starts[i + 1] - ar->starts[i]));
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int k = ar->indices[q];
      if (k == c.y || ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
      s.terms.push_back({k, ar->values[q] * lp->rowtype[i]});
      if (c.cnt[k] == 0) c.marks.touch(k);
      if (++c.cnt[k] == 2) ++c.shared;
    }
    c.rows.push_back(std::move(s));
  }
}

bool all_shared(const disagg_ctx &c, const switch_row &s) {
  return std::all_of(s.terms.begin(), s.terms.end(),
                     [&](const term &t) { return c.cnt[t.col] > 1; });
}

// Exact rows whose columns all sit in another switch row of y go. True
// when one went.
bool drop_exact_rows(disagg_ctx &c, std::vector<switch_row *> &listed) {
  lpdata *lp = c.pd->lp;
  bool dropped = false;
  std::vector<switch_row *> keep;
  for (switch_row *s : listed) {
    if (static_cast<unsigned char>(lp->rowclass[s->row]) != RCLS_VUB_EXACT || !all_shared(c, *s)) {
      keep.push_back(s);
      continue;
    }
    for (const term &t : s->terms) --c.cnt[t.col];
    delete_row(s->row, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "disagg");
    c.seen[s->row] = 1;
    dropped = true;
  }
  listed.swap(keep);
  return dropped;
}

// The smallest live switch row of y other than r holding every column of r
// (in_r: per column, zero on entry and on return).
switch_row *containing_row(disagg_ctx &c, const switch_row &r, int *in_r) {
  for (const term &t : r.terms) in_r[t.col] = 1;
  switch_row *best = nullptr;
  for (switch_row &g : c.rows) {
    if (&g == &r || !row_live(c.pd->lp, g.row) || g.terms.size() < r.terms.size()) continue;
    size_t hit = 0;
    for (const term &t : g.terms) hit += in_r[t.col];
    if (hit != r.terms.size()) continue;
    if (!best || g.terms.size() < best->terms.size()) best = &g;
  }
  for (const term &t : r.terms) in_r[t.col] = 0;
  return best;
}

// Row g bounded by the rows it contains. True when g changed.
bool bound_by_contained(disagg_ctx &c, switch_row &g, const std::vector<switch_row *> &inside) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (!row_live(lp, g.row)) return false;
  std::vector<char> covered(g.terms.size(), 0);
  double S = 0.0;
  for (const switch_row *r : inside) {
    if (!row_live(lp, r->row)) continue;
    int W = 0;
    for (const term &t : r->terms)
      for (size_t k = 0; k < g.terms.size(); ++k)
        if (g.terms[k].col == t.col && t.a >= g.terms[k].a - c.ztol) covered[k] = 1, ++W;
    if (W > 0) S += r->M;
  }
  if (S <= 0.0) return false;
  double T = 0.0;
  bool open = false;
  for (size_t k = 0; k < g.terms.size(); ++k)
    if (!covered[k]) T += g.terms[k].a * pd->ub[g.terms[k].col], open = true;
  const double B = g.M;
  if (S + T > c.ztol + B) return false;
  if (!open) {
    delete_row(g.row, pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "disagg");
    c.seen[g.row] = 1;
    return true;
  }
  if (!(S + T < B - (std::fabs(B) + 1) * c.tol)) return false;
  set_both(lp, g.row, c.y, lp->rowtype[g.row] * -(S + T));
  g.M = S + T;
  flag_unsafe(lp, g.row);
  lp->rowclass[g.row] = static_cast<char>(RCLS_VUB_LOOSE);
  return true;
}

}  // namespace

int check_disagg_rows_on_j(predata *pd, presize *ps, int y, std::vector<char> &seen) {
  const size_t n = static_cast<size_t>(pd->lp->n);
  thread_local zero_marks_store counts, members;
  lent_zero_marks cnt(counts, n);
  disagg_ctx c{pd, ps, y, seen, pd->par.ztol, std::max(pd->par.feastol, 1e-6), {},
               cnt.data(), 0, cnt};
  gather(c);
  if (c.shared < 2) return 0;
  std::vector<switch_row *> listed;
  for (switch_row &s : c.rows)
    if (all_shared(c, s)) listed.push_back(&s);
  std::stable_sort(listed.begin(), listed.end(), [](const switch_row *a, const switch_row *b) {
    return a->terms.size() < b->terms.size();
  });
  if (drop_exact_rows(c, listed)) return 1;
  // Each listed row with its smallest containing row, grouped by the latter.
  std::vector<std::pair<switch_row *, switch_row *>> pairs;
  lent_zero_marks in_r(members, n);
  for (switch_row *r : listed)
    if (switch_row *g = containing_row(c, *r, in_r.data())) pairs.push_back({g, r});
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto &a, const auto &b) { return a.first->row < b.first->row; });
  int changed = 0;
  for (size_t a = 0; a < pairs.size();) {
    size_t b = a;
    std::vector<switch_row *> inside;
    while (b < pairs.size() && pairs[b].first == pairs[a].first)
      inside.push_back(pairs[b++].second);
    changed |= bound_by_contained(c, *pairs[a].first, inside);
    a = b;
  }
  return changed;
}
