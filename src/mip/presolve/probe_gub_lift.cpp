// Set-packing lifting from the implications of a probe of binary j. When
// one value of j forces every literal of a set-packing inequality R
// without j to 0 (x_j = 1 forces them when the probe found each member 0
// there), j's literal for that value joins R: x_j + (R's literals) <= 1
// holds at x_j = 1, where the rest is 0, and is R itself at x_j = 0. A
// set-packing row of j made only of that literal and literals of R is
// then implied by the grown R and goes; so does a candidate row that a
// set-packing row of j already covers. Every entry is placed only after
// the room for it was made in both copies, and rows go only once the
// entry that makes them redundant is in.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// Rows with this many stored entries or more are not compared.
constexpr int kMaxGubLen = 500;
// Implication bits of the probe (see probe_scratch::relbits).
constexpr unsigned char kZeroIfOne = 2, kOneIfOne = 4, kZeroIfZero = 8, kOneIfZero = 0x10;

bool gub_row(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) && !mipred::row_nl(lp, r) &&
         (lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R);
}
bool inequality(const lpdata *lp, int r) {
  return lp->rowtype[r] == LPD_ROW_LE || lp->rowtype[r] == LPD_ROW_GE;
}
int orientation(const lpdata *lp, int r) { return lp->rowclass[r] == RCLS_SETPACK ? 1 : -1; }

// A member's literal in row r: +1 for x, -1 for 1 - x.
int literal(const lpdata *lp, int r, double a) { return orientation(lp, r) * a > 0 ? 1 : -1; }

// Live members of row r as (column, literal); false when the row is too
// long to compare.
bool members(const predata *pd, int r, std::vector<std::pair<int, int>> *out) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  out->clear();
  if (ar->starts[r + 1] - ar->starts[r] >= kMaxGubLen) return false;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int c = ar->indices[p];
    if (ar->values[p] != 0.0 && c >= 0 && pd->colcnt[c] >= 0)
      out->push_back({c, literal(lp, r, ar->values[p])});
  }
  return true;
}

// Whether row r has exactly n live members (n >= 0); false as well when
// the row is too long to compare. The count stops once it passes n.
bool has_members(const predata *pd, int r, int n) {
  const lmat *ar = pd->lp->arow;
  const int beg = ar->starts[r], end = ar->starts[r + 1];
  if (end - beg >= kMaxGubLen) return false;
  int cnt = 0;
  for (int p = beg; p < end; ++p) {
    const int c = ar->indices[p];
    if (ar->values[p] != 0.0 && c >= 0 && pd->colcnt[c] >= 0 && ++cnt > n) return false;
  }
  return cnt == n;
}

struct candidate {
  int r;    // the row
  int lit;  // j's literal that joins it: +1 x_j (x_j = 1 forces its members), -1 1 - x_j
};

struct lift_ctx {
  predata *pd;
  presize *ps;
  probe_scratch *s;
  int j;
  const std::vector<int> *cols;  // columns with implication bits
  std::vector<int> jrows;        // j's set-packing rows
  int room = 0;                  // entries that may still be added
  int added = 0;
};

// The rows (without j) whose every member the value v of j forces to 0.
std::vector<candidate> forced_rows(lift_ctx &c, int v) {
  const lpdata *lp = c.pd->lp;
  const lmat *a = lp->acol;
  std::vector<int> &count = c.s->rowtag;
  std::vector<int> &touched = c.s->gltouched;
  touched.clear();
  const unsigned char zero = v ? kZeroIfOne : kZeroIfZero, one = v ? kOneIfOne : kOneIfZero;
  for (int u : *c.cols) {
    const unsigned char b = c.s->relbits[u];
    if (!(b & (zero | one)) || u == c.j || c.pd->colcnt[u] < 0) continue;
    const int forced = b & zero ? 0 : 1;  // u's value under x_j = v
    for (int p = a->starts[u]; p < a->starts[u + 1]; ++p) {
      const int r = a->indices[p];
      if (a->values[p] == 0.0 || !gub_row(lp, r) || count[r] < 0) continue;
      // u's literal is 0 when it is x_u and u = 0, or 1 - x_u and u = 1.
      if ((literal(lp, r, a->values[p]) > 0) != (forced == 0)) continue;
      if (count[r] == 0) touched.push_back(r);
      ++count[r];
    }
  }
  std::vector<candidate> out;
  for (int r : touched) {
    const int n = count[r];
    count[r] = 0;
    if (n >= 2 && inequality(lp, r) && has_members(c.pd, r, n)) out.push_back({r, v ? 1 : -1});
  }
  return out;
}

// Whether every member of row p other than j (with literal jl there, or
// any when jl is 0) is a member of the marked row with the same literal.
bool inside_marked(lift_ctx &c, int p, int jl) {
  std::vector<std::pair<int, int>> &mem = c.s->glinside;
  if (!members(c.pd, p, &mem)) return false;
  for (const auto &m : mem) {
    if (m.first == c.j) {
      if (jl == 0 || m.second != jl) return false;
      continue;
    }
    if (c.s->colwork[m.first] != m.second) return false;
  }
  return true;
}

void mark(lift_ctx &c, const std::vector<std::pair<int, int>> &mem, bool on) {
  for (const auto &m : mem) c.s->colwork[m.first] = on ? m.second : 0;
}

void drop_row(lift_ctx &c, int r) {
  delete_row(r, c.pd, c.ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe gub lift");
}

// Candidates that a set-packing inequality of j covers (their members all
// in it with the same literal, j's literal there being the candidate's)
// are implied by it and go. 1 when a row went.
int drop_covered(lift_ctx &c, std::vector<candidate> *cands) {
  const lpdata *lp = c.pd->lp;
  int changed = 0;
  std::vector<std::pair<int, int>> mem;
  for (int R : c.jrows) {
    if (!gub_row(lp, R) || !inequality(lp, R) || !members(c.pd, R, &mem)) continue;
    const double aj = mipred::row_entry(lp, R, c.j);
    if (std::abs(aj) != 1.0) continue;
    const int jl = literal(lp, R, aj);
    mark(c, mem, true);
    for (candidate &k : *cands)
      if (k.r >= 0 && k.lit == jl && inside_marked(c, k.r, 0))
        drop_row(c, k.r), k.r = -1, changed = 1;
    mark(c, mem, false);
  }
  return changed;
}

// j's literal lit joins row r: coefficient sigma for x_j, -sigma for
// 1 - x_j (the right-hand side falling by sigma). false, nothing changed,
// without room.
bool add_literal(lift_ctx &c, int r, int lit) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (c.room < 1 || !make_room_row(lp, pd->colcnt, r, 1) ||
      !make_room_col2(lp, pd->colcnt, c.j, 1, 1))
    return false;
  const int sigma = orientation(lp, r);
  if (!addnew_aij(pd, c.ps, c.j, r, 1, 1, lit * sigma, pd->lb, pd->ub)) return false;
  if (lit < 0) pd->rhs[r] -= sigma, mipred::refresh_row(pd, r);
  --c.room, ++c.added;
  return true;
}

// Additions: each candidate takes j's literal when a set-packing row of j
// then becomes implied (that row goes), or, with the switch on, anyway.
// 1 when something changed.
int add_to_candidates(lift_ctx &c, const std::vector<candidate> &cands, int gubsw) {
  const lpdata *lp = c.pd->lp;
  int changed = 0;
  std::vector<std::pair<int, int>> mem;
  for (const candidate &k : cands) {
    if (k.r < 0 || !gub_row(lp, k.r) || !members(c.pd, k.r, &mem)) continue;
    mark(c, mem, true);
    std::vector<int> implied;
    for (int P : c.jrows)
      if (P != k.r && gub_row(lp, P) && inequality(lp, P) && inside_marked(c, P, k.lit))
        implied.push_back(P);
    mark(c, mem, false);
    if (implied.empty() && !gubsw) continue;
    if (!add_literal(c, k.r, k.lit)) continue;
    for (int P : implied) drop_row(c, P);
    changed = 1;
  }
  return changed;
}

}  // namespace

int probe_gub_lifting(predata *pd, presize *ps, probe_scratch *s, int j,
                      const std::vector<int> &cols) {
  lpdata *lp = pd->lp;
  if (cols.empty() || pd->colcnt[j] < 0 || !mipred::is_bin(pd, j)) return 0;
  if (s->relbits.size() < static_cast<size_t>(lp->n) ||
      s->rowtag.size() < static_cast<size_t>(lp->m) ||
      s->colwork.size() < static_cast<size_t>(lp->n))
    return 0;
  lift_ctx c{pd, ps, s, j, &cols, {}, 0, 0};
  const lmat *a = lp->acol;
  // j's own rows take no part as candidates (count -1 while listed).
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    if (a->values[p] == 0.0 || !mipred::row_live(lp, r)) continue;
    s->rowtag[r] = -1;
    if (gub_row(lp, r)) c.jrows.push_back(r);
  }
  std::vector<candidate> cands = forced_rows(c, 1);
  std::vector<candidate> more = forced_rows(c, 0);
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) s->rowtag[a->indices[p]] = 0;
  // A row whose members both values force to 0 is settled by the fixings
  // both sides agree on, not by lifting.
  for (const candidate &k : more)
    if (std::none_of(cands.begin(), cands.end(), [&](const candidate &x) { return x.r == k.r; }))
      cands.push_back(k);
    else
      std::replace_if(cands.begin(), cands.end(), [&](const candidate &x) { return x.r == k.r; },
                      candidate{-1, 0});
  if (cands.empty()) return 0;
  const lmat *ar = lp->arow;
  c.room = std::min(a->maxnnz - a->starts[a->nvec], ar->maxnnz - ar->starts[ar->nvec]);
  int changed = drop_covered(c, &cands);
  changed |= add_to_candidates(c, cands, s->gubsw);
  s->gub_added += c.added, s->gub_max = std::max(s->gub_max, c.added);
  return changed;
}
