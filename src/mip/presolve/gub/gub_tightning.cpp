// The GUB tightening stage ("sg2"): groups of GUB rows replaced by fewer,
// stronger rows.
//  - Star rows: k >= 5 two-member GUB rows h + x_i <= 1 become
//    k h + sum x_i <= k (h = 1 zeroes every x_i, h = 0 leaves them free),
//    the same set of integer points in one row; equalities likewise.
//  - Merging: around a GUB row f, rows are selected so that every member
//    of the union lies in the same number t of selected rows; with s < 2t
//    rows any two members share a row, so the union is a clique and one
//    GUB row over it replaces the group (every selected row lies inside
//    it). With s >= 2t rows (t not dividing s) the sum gives
//    sum <= s / t instead, written over a two-member row that first goes
//    into another. Equalities merge only when all rows are equalities;
//    summed they give t sum = s, so without t dividing s there is no point.
// Every row the stage reasons on has the exact GUB form (gub_rows.h), and
// room for a rewritten row is made sure of before any row is deleted.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_rows.h"
#include "mip/presolve/gub/gub_tightning.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr int kStarMinRows = 5;     // fewer two-member rows around a hub stay as they are
constexpr size_t kStarMaxList = 10000;  // more hub candidates end the star section
constexpr int kStarBudgetStep = 10;     // listed columns one aggregation pays a recount for
constexpr int kMaxRowList = 100;    // rows reached through new members of a merge group
constexpr int kMergeMaxEntries = 20;  // longer GUB rows are not merge focus rows
constexpr int kTimeEvery = 100;     // focus rows between time checks

int sgn(int v) { return v > 0 ? 1 : -1; }

bool usable(const predata *pd, int r) {
  return mipred::row_live(pd->lp, r) && gub_row_class(pd->lp->rowclass[r]) &&
         gub_form(pd, r, gub_sigma(pd->lp, r));
}

bool is_eq(const lpdata *lp, int r) { return lp->rowtype[r] == LPD_ROW_EQ; }

// Whether row r can be given u slots once the rows in del are deleted.
bool room_after(const predata *pd, int r, int u, const int *del, int ndel) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int g = u - (ar->starts[r + 1] - ar->starts[r]);
  if (g <= 0 || spare_slots(ar) >= g) return true;
  for (int t = 0; t < ndel; ++t)
    if (ar->starts[del[t] + 1] - ar->starts[del[t]] >= g) return true;
  for (int i = 0; i < lp->m; ++i)
    if (i != r && !mipred::row_live(lp, i) && ar->starts[i + 1] - ar->starts[i] >= g) return true;
  return false;
}

// Rewrites row r over the sorted members with the given coefficients and
// right-hand side, in both copies; the caller made sure of the room and
// that every member's column holds an entry of r or of a removed row.
// 1 when r kept spare slots after its members.
// Counts the slots row r lacks for u entries in the room counters.
void count_room(int *room, const lpdata *lp, int r, int u) {
  const int v = u - (lp->arow->starts[r + 1] - lp->arow->starts[r]);
  if (!room || v <= 0) return;
  room[0] += v;
  room[1] = std::max(room[1], v);
}

int write_row(predata *pd, presize *ps, int r, const std::vector<int> &cols,
              const std::vector<double> &vals, double rhs, int rowtype, int cls,
              int *room = nullptr) {
  lpdata *lp = pd->lp;
  const int u = static_cast<int>(cols.size());
  count_room(room, lp, r, u);
  make_room_rows2(lp, r, u);
  lmat *ar = lp->arow;
  const int s = ar->starts[r];
  for (int t = 0; t < u; ++t) {
    ar->indices[s + t] = cols[t], ar->values[s + t] = vals[t];
    col_put(pd, ps, cols[t], r, vals[t]);
  }
  pd->rhs[r] = rhs;
  lp->rowtype[r] = rowtype;
  lp->rowclass[r] = static_cast<char>(cls);
  mipred::flag_unsafe(lp, r);
  mipred::refresh_row(pd, r);
  return u < ar->starts[r + 1] - s ? 1 : 0;
}

void drop(predata *pd, presize *ps, int r) {
  delete_row(r, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "sg2");
}

}  // namespace

namespace {

// columns(r) = entries less the slack: 2 for a two-member row.
int columns(const lpdata *lp, int r) { return lp->row_nnz[r] - std::abs(lp->rowtype[r]); }

bool two_member_gub(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) && gub_row_class(lp->rowclass[r]) && columns(lp, r) == 2;
}

// Whether row w of column j's list may join the star group of f.
bool listable(const lpdata *lp, int w, int f) {
  return mipred::row_live(lp, w) && gub_row_class(lp->rowclass[w]) &&
         std::abs(lp->rowtype[w]) == std::abs(lp->rowtype[f]);
}

}  // namespace

int kgub_tight2(predata *pd, int f, presize *ps, const tight_marks &w) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  if (ar->starts[f + 1] - ar->starts[f] != 2 || columns(lp, f) != 2) return 0;
  int nmem = 0, nrows = 0;
  w.rows[nrows++] = f;
  w.rowmark[f] = 2;
  const int sf = gub_sigma(lp, f);
  for (int q = ar->starts[f]; q < ar->starts[f + 1]; ++q) {
    const int j = ar->indices[q];
    if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j] || ar->values[q] == 0.0) continue;
    w.members[nmem++] = j;
    w.mult[j] = lit_sign(sf, ar->values[q]);
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int r = ac->indices[p];
      if (w.rowmark[r] < 0 || w.rowmark[r] > 1 || !listable(lp, r, f)) continue;
      if (w.rowmark[r] == 0) w.rows[nrows++] = r;
      ++w.rowmark[r];
    }
  }
  for (int p = 0; p < nrows; ++p) w.rowmark[w.rows[p]] = 1;
  int c = 1, hub = -1, result = 0;
  if (nrows > 1) {
    while (c < nrows) {
      int best = -1, best_new = 0, best_shared = -1;
      for (int p = c; p < nrows; ++p) {
        const int R = w.rows[p];
        if (w.rowmark[R] <= 0) continue;
        const int sr = gub_sigma(lp, R);
        int fresh = 0, shared = -1;
        bool keep = true;
        for (int q = ar->starts[R]; q < ar->starts[R + 1] && keep; ++q) {
          const int j = ar->indices[q];
          if (pd->colcnt[j] <= 0 || pd->lb[j] == pd->ub[j] || ar->values[q] == 0.0) continue;
          if (w.mult[j] == 0) {
            ++fresh;
            continue;
          }
          const bool same = (lit_sign(sr, ar->values[q]) > 0) == (w.mult[j] > 0);
          if (!same || shared >= 0 || (hub >= 0 && j != hub))
            keep = false;
          else
            shared = j;
        }
        if (!keep || shared < 0) {
          w.rowmark[R] = -1;
          continue;
        }
        const auto len = [&](int j) { return ac->starts[j + 1] - ac->starts[j]; };
        if (best < 0 || fresh < best_new || (fresh == best_new && len(shared) < len(best_shared)))
          best = p, best_new = fresh, best_shared = shared;
      }
      if (best < 0) break;
      const int R = w.rows[best];
      const int sr = gub_sigma(lp, R);
      for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
        const int j = ar->indices[q];
        if (pd->colcnt[j] <= 0 || pd->lb[j] == pd->ub[j] || ar->values[q] == 0.0) continue;
        if (w.mult[j] != 0) {
          w.mult[j] += sgn(w.mult[j]);
          continue;
        }
        w.mult[j] = lit_sign(sr, ar->values[q]);
        w.members[nmem++] = j;
        for (int p = ac->starts[j]; p < ac->starts[j + 1] && nrows < kMaxRowList; ++p) {
          const int r = ac->indices[p];
          if (w.rowmark[r] == 0 && listable(lp, r, f)) w.rows[nrows++] = r, w.rowmark[r] = 1;
        }
      }
      std::swap(w.rows[best], w.rows[c]);
      ++c;
      hub = best_shared;
    }
    bool all_two = c >= kStarMinRows;
    for (int p = 0; p < c && all_two; ++p) all_two = columns(lp, w.rows[p]) == 2;
    std::vector<int> cols(w.members, w.members + nmem);
    const int u = static_cast<int>(cols.size());
    // The room check ahead of the deletions: without the slots for the
    // star row the reduction is not made.
    if (all_two && room_after(pd, f, u, w.rows + 1, c - 1)) {
      for (int p = 1; p < c; ++p) drop(pd, ps, w.rows[p]);
      std::sort(cols.begin(), cols.end());
      make_room_rows2(lp, f, u);
      lmat *arw = lp->arow;
      const int s0 = arw->starts[f];
      double rhs = c;
      for (int t = 0; t < u; ++t) {
        const int j = cols[t];
        double v = j == hub ? c : 1.0;
        if (w.mult[j] < 0) rhs -= v, v = -v;
        arw->indices[s0 + t] = j, arw->values[s0 + t] = v;
        col_put(pd, ps, j, f, v);
      }
      pd->rhs[f] = rhs;
      mipred::flag_unsafe(lp, f);
      lp->row_nnz[f] = u, lp->row_nmin[f] = u, lp->row_nmax[f] = u;
      lp->row_maxres[f] = 1.0 - u, lp->row_minres[f] = 1.0;
      lp->rowclass[f] = static_cast<char>(RCLS_MIXED);
      if (lp->rowtype[f] != LPD_ROW_EQ) {
        lp->rowtype[f] = LPD_ROW_LE;
        ++lp->row_nmin[f], ++lp->row_nnz[f];
      }
      result = 1 + (u < arw->starts[f + 1] - s0 ? 1 : 0);
    }
  }
  for (int t = 0; t < nmem; ++t) w.mult[w.members[t]] = 0;
  for (int p = 0; p < nrows; ++p) w.rowmark[w.rows[p]] = 0;
  return result;
}

namespace {

// Candidate row marks of the selection, above the listed mark 1: found
// usable, and usable with its counts kept (kCounted + its list position):
// counted once, then kept up to date as members change.
constexpr int kUsable = 2;
constexpr int kCounted = 3;

struct cand_counts {
  int fresh = 0, shared = 0, low = 0, high = 0, opp = 0, any_opp = 0;
  bool cut_short = false;  // the walk stopped before R's last stored entry
};

// One merge call's state over the lent marks.
struct merge {
  predata *pd;
  poststack *st;
  presize *ps;
  const tight_marks &w;
  int f;
  int D;  // fewest GUB rows holding a member of f
  int nf;  // live entries of f (the model does not change while rows are chosen)
  int nmem = 0, nrows = 0;
  int s = 1, maxmult = 1;
  std::vector<cand_counts> counts{};  // of the counted candidates, by row-list position

  const lpdata *lp() const { return pd->lp; }
  void add_rows_of(int j, bool limit) {
    const lmat *ac = pd->lp->acol;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int r = ac->indices[p];
      // A candidate's counts change with a new member of its row.
      if (limit && ac->values[p] != 0.0 && w.rowmark[r] >= kCounted) recount(r, j, 0);
      if (ac->values[p] == 0.0 || !mipred::row_live(pd->lp, r) ||
          !gub_row_class(pd->lp->rowclass[r]))
        continue;
      if (limit) {
        if (w.rowmark[r] != 0 || nrows >= kMaxRowList) continue;
        w.rowmark[r] = 1;
        w.rows[nrows++] = r;
        continue;
      }
      if (w.rowmark[r] > 1) continue;
      if (w.rowmark[r] == 0) w.rows[nrows++] = r;
      ++w.rowmark[r];
    }
  }
  // Candidate r (counted) after member j's multiplicity rose from k: j
  // was fresh in r when k = 0, else of the members' literal (r would have
  // been dropped otherwise), counted low below maxmult. With the literal
  // of the mark, j moves to low or high; a new member of the opposite
  // literal has r counted anew.
  void recount(int r, int j, int k) {
    const lpdata *lp = pd->lp;
    const lmat *ar = lp->arow;
    int q = ar->starts[r];
    while (q < ar->starts[r + 1] && (ar->indices[q] != j || ar->values[q] == 0.0)) ++q;
    if (q == ar->starts[r + 1]) return;  // not an entry of r: its counts stand
    if (lit_sign(gub_sigma(lp, r), ar->values[q]) != sgn(w.mult[j])) {
      w.rowmark[r] = kUsable;
      return;
    }
    cand_counts &c = counts[w.rowmark[r] - kCounted];
    const int a = k + 1;
    if (k == 0) {
      --c.fresh;
      ++(a < maxmult ? c.low : c.high);
    } else if (k < maxmult && a >= maxmult) {
      --c.low, ++c.high;
    }
  }
  // maxmult has just risen by one, to the multiplicity of one member: the
  // members each counted candidate holds at the old maxmult are low now
  // (that member's own move follows through recount).
  void lower_all() {
    for (int p = s; p < nrows; ++p)
      if (w.rowmark[w.rows[p]] >= kCounted) counts[p].low += counts[p].high, counts[p].high = 0;
  }
  // The candidates holding column j, whose multiplicity rose from k.
  void touch_rows_of(int j, int k) {
    const lmat *ac = pd->lp->acol;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->values[p] != 0.0 && w.rowmark[ac->indices[p]] >= kCounted)
        recount(ac->indices[p], j, k);
  }
  void clear() {
    for (int t = 0; t < nmem; ++t) w.mult[w.members[t]] = 0, w.fpos[w.members[t]] = 0;
    for (int t = 0; t < nrows; ++t) w.rowmark[w.rows[t]] = 0;
    nmem = nrows = 0;
  }
};

// Whether entry (q) of the row-wise copy takes part in the merging: live,
// on a column that is not fixed.
bool member_entry(const predata *pd, int q) {
  const int j = pd->lp->arow->indices[q];
  return live_entry(pd, q) && pd->lb[j] != pd->ub[j];
}

cand_counts count_row(const merge &g, int r) {
  const predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  const int sg = gub_sigma(pd->lp, r);
  cand_counts c;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    if (!member_entry(pd, q)) continue;
    const int j = ar->indices[q], mk = g.w.mult[j];
    if (!mk) {
      ++c.fresh;
    } else if (sgn(mk) == lit_sign(sg, ar->values[q])) {
      if (g.w.fpos[j]) ++c.shared;
      ++(std::abs(mk) < g.maxmult ? c.low : c.high);
    } else {
      ++c.any_opp;
      if (g.w.fpos[j]) ++c.opp;
      // Once R shares a literal with f, an opposite member settles R.
      if (c.shared > 0) {
        c.cut_short = q + 1 < ar->starts[r + 1];
        break;
      }
    }
  }
  return c;
}

// Whether column j is a live entry of row r.
bool holds(const predata *pd, int r, int j) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (ar->indices[q] == j && live_entry(pd, q)) return true;
  return false;
}

// Zeroes the literal in row a of every live column of a that row b does
// not hold.
int zero_outside(merge &g, int a, int b) {
  const lmat *ar = g.pd->lp->arow;
  const int sg = gub_sigma(g.pd->lp, a);
  std::vector<std::pair<int, int>> t;
  for (int q = ar->starts[a]; q < ar->starts[a + 1]; ++q)
    if (live_entry(g.pd, q) && !holds(g.pd, b, ar->indices[q]))
      t.emplace_back(ar->indices[q], lit_sign(sg, ar->values[q]));
  for (auto [j, s] : t) {
    const int z = zero_literal(g.pd, g.st, g.ps, j, s, nullptr, nullptr, true);
    if (z == KG_NOMEM || z < 0) return z;
  }
  return 0;
}

// The reductions of one candidate R that end the call, or -2 to go on.
constexpr int kGoOn = -2;
int candidate_reduction(merge &g, int R, const cand_counts &c) {
  predata *pd = g.pd;
  const lpdata *lp = pd->lp;
  if (c.opp > 0 && c.shared > 0) {
    // R holds a literal of f and the complement of another: the first is 0.
    const lmat *ar = lp->arow;
    const int sg = gub_sigma(lp, R);
    std::vector<std::pair<int, int>> t;
    for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
      if (!member_entry(pd, q)) continue;
      const int j = ar->indices[q], ls = lit_sign(sg, ar->values[q]);
      if (g.w.fpos[j] && sgn(g.w.mult[j]) == ls) t.emplace_back(j, ls);
    }
    for (auto [j, s] : t) {
      const int z = zero_literal(g.pd, g.st, g.ps, j, s, nullptr, nullptr, true);
      if (z == KG_NOMEM || z < 0) return z;
    }
    return KG_CHANGED;
  }
  if (c.opp > 0 || c.cut_short) return kGoOn;
  // The containments are read from the rows' entry counts: all of f's
  // columns shared (f inside R) or all of R's (R inside f). A count below
  // the entries walked is stale and proves nothing; every entry of R
  // walked is fresh, of f's sign or opposite.
  const int nf = columns(lp, g.f), nr = columns(lp, R);
  const int live_r = c.fresh + c.low + c.high + c.any_opp;
  const bool f_in = c.shared == nf && nf >= g.nf;
  const bool r_in = c.shared == nr && nr >= live_r;
  if (!f_in && !r_in) return kGoOn;
  if (r_in && is_eq(lp, R)) {  // R inside f, R an equality
    if (const int z = zero_outside(g, g.f, R)) return z;
    drop(pd, g.ps, g.f);
    return KG_CHANGED;
  }
  if (f_in && is_eq(lp, g.f)) {  // f inside R, f an equality
    if (const int z = zero_outside(g, R, g.f)) return z;
    drop(pd, g.ps, R);
    return KG_CHANGED;
  }
  if (f_in && c.shared > 0) {
    drop(pd, g.ps, g.f);
    return KG_CHANGED;
  }
  if (r_in && c.shared > 0) {
    drop(pd, g.ps, R);
    return KG_CHANGED;
  }
  return kGoOn;
}

struct best_row {
  int pos = -1;
  cand_counts c;
};

bool better(const cand_counts &n, const best_row &b, int maxmult, int D) {
  if (b.pos < 0) return true;
  const cand_counts &o = b.c;
  if (n.fresh <= o.fresh && ((n.low > o.low && (n.high <= o.high || maxmult < D)) ||
                             (n.low == o.low && n.high <= o.high)))
    return true;
  return n.low - n.fresh > o.low - o.fresh && n.high <= o.high;
}

void take_row(merge &g, int pos) {
  const predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  const int B = g.w.rows[pos], sg = gub_sigma(pd->lp, B);
  g.w.rowmark[B] = kUsable;  // no longer a candidate
  for (int q = ar->starts[B]; q < ar->starts[B + 1]; ++q) {
    if (!member_entry(pd, q)) continue;
    const int j = ar->indices[q];
    int &mk = g.w.mult[j];
    if (mk) {
      mk += sgn(mk);
      if (std::abs(mk) > g.maxmult) g.maxmult = std::abs(mk), g.lower_all();
      g.touch_rows_of(j, std::abs(mk) - 1);
    } else {
      mk = lit_sign(sg, ar->values[q]);
      g.w.members[g.nmem++] = j;
      g.add_rows_of(j, true);
    }
  }
  // The row at s takes B's place, its counts too.
  std::swap(g.counts[pos], g.counts[g.s]);
  std::swap(g.w.rows[pos], g.w.rows[g.s]);
  if (g.w.rowmark[g.w.rows[pos]] >= kCounted) g.w.rowmark[g.w.rows[pos]] = kCounted + pos;
  ++g.s;
}

bool uniform(const merge &g) {
  for (int t = 0; t < g.nmem; ++t)
    if (std::abs(g.w.mult[g.w.members[t]]) != g.maxmult) return false;
  return true;
}

// Drops selected rows holding a member of multiplicity 1 while larger
// multiplicities remain; the smallest and largest multiplicity after.
void trim_to_uniform(merge &g, int *tmin, int *tmax) {
  const predata *pd = g.pd;
  const lmat *ar = pd->lp->arow;
  auto span = [&]() {
    *tmin = 1 << 30, *tmax = 0;
    for (int t = 0; t < g.nmem; ++t) {
      const int a = std::abs(g.w.mult[g.w.members[t]]);
      if (a) *tmin = std::min(*tmin, a), *tmax = std::max(*tmax, a);
    }
  };
  span();
  while (*tmin == 1 && *tmax > 1) {
    for (int p = 0; p < g.s;) {
      const int r = g.w.rows[p];
      bool single = false;
      for (int q = ar->starts[r]; q < ar->starts[r + 1] && !single; ++q)
        single = live_entry(pd, q) && std::abs(g.w.mult[ar->indices[q]]) == 1;
      if (!single) {
        ++p;
        continue;
      }
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (live_entry(pd, q)) {
          int &mk = g.w.mult[ar->indices[q]];
          if (mk) mk -= sgn(mk);
        }
      std::swap(g.w.rows[p], g.w.rows[g.s - 1]);
      --g.s;
    }
    span();
  }
}

// The union of the selected rows as one GUB row over row 0's slot.
// Whether row r is among the selected rows.
bool selected(const merge &g, int r) {
  for (int p = 0; p < g.s; ++p)
    if (g.w.rows[p] == r) return true;
  return false;
}

// Writes row r's live entries plus (j, v) in column order over its slot
// (one more slot when needed; the caller checked the room).
void add_to_row(predata *pd, presize *ps, int r, int j, double v, int *room) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  std::vector<std::pair<int, double>> e;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (live_entry(pd, q)) e.emplace_back(ar->indices[q], ar->values[q]);
  e.emplace_back(j, v);
  std::sort(e.begin(), e.end());
  count_room(room, lp, r, static_cast<int>(e.size()));
  make_room_rows2(lp, r, static_cast<int>(e.size()));
  const int s0 = ar->starts[r];
  for (int q = s0; q < ar->starts[r + 1]; ++q) {
    const size_t t = static_cast<size_t>(q - s0);
    ar->indices[q] = t < e.size() ? e[t].first : 0;
    ar->values[q] = t < e.size() ? e[t].second : 0.0;
  }
  col_put(pd, ps, j, r, v);
}

// Adds d to the entry of column j in row r, both copies.
void add_to_entry(predata *pd, int r, int j, double d) {
  lmat *ar = pd->lp->arow, *ac = pd->lp->acol;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
    if (ar->indices[q] == j && ar->values[q] != 0.0) ar->values[q] += d;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == r && ac->values[p] != 0.0) ac->values[p] += d;
}

// The wider group (k >= 2, inequalities): summed, the rows give
// t sum(U) <= s, so sum(U) <= k. A two-member selected row A = {a, b}
// goes into a two-member selected row W = {a, w} (W + A: 2a + w + b <= 2
// holds exactly the points of both), and A's slot takes sum(U) <= k.
int rank_k(merge &g, int k, const std::vector<int> &cols) {
  predata *pd = g.pd;
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  const int u = static_cast<int>(cols.size());
  if (std::min(spare_slots(lp->arow), spare_slots(lp->acol)) < 2 * u) return KG_NONE;
  int A = -1;
  for (int p = 0; p < g.s; ++p) {
    const int r = g.w.rows[p];
    if (ar->starts[r + 1] - ar->starts[r] == 2 && active_len(pd, r) == 2) A = r;
  }
  if (A < 0) return KG_NONE;
  int qa = -1, qb = -1;
  for (int q = ar->starts[A]; q < ar->starts[A + 1]; ++q) (qa < 0 ? qa : qb) = q;
  const int a = ar->indices[qa], b = ar->indices[qb];
  int W = -1;
  for (int p = ac->starts[a]; p < ac->starts[a + 1] && W < 0; ++p) {
    const int r = ac->indices[p];
    if (r != A && ac->values[p] != 0.0 && selected(g, r) && usable(pd, r) && active_len(pd, r) == 2)
      W = r;
  }
  if (W < 0) return KG_NONE;
  const double v = gub_sigma(lp, W) * gub_sigma(lp, A);
  const double va = v * ar->values[qa], vb = v * ar->values[qb], rhs_a = pd->rhs[A];
  add_to_entry(pd, W, a, va);
  if (mipred::row_entry(lp, W, b) != 0.0) add_to_entry(pd, W, b, vb);
  else add_to_row(pd, g.ps, W, b, vb, g.w.room);
  pd->rhs[W] += v * rhs_a;
  lp->rowclass[W] = RCLS_MIXED;
  mipred::flag_unsafe(lp, W);
  mipred::refresh_row(pd, W);
  std::vector<double> vals;
  double rhs = k;
  for (int j : cols) {
    const int s = sgn(g.w.mult[j]);
    vals.push_back(s);
    if (s < 0) rhs -= 1.0;
  }
  return KG_CHANGED + write_row(pd, g.ps, A, cols, vals, rhs, LPD_ROW_LE, RCLS_BIN_UNIT,
                                g.w.room);
}

int merge_rows(merge &g, int t, int restricted) {
  predata *pd = g.pd;
  const lpdata *lp = pd->lp;
  int q = 0;
  for (int p = 0; p < g.s; ++p) q += is_eq(lp, g.w.rows[p]);
  if (q != 0 && q != g.s) return KG_NONE;
  // Summed, equalities give t sum(U) = s: without t dividing s no point.
  if (q == g.s && g.s % t != 0) return KG_INFEASIBLE;
  const int k = g.s / t;
  if (k != 1) {
    if (restricted || q || t * k >= g.s) return KG_NONE;
    std::vector<int> cols;
    for (int a = 0; a < g.nmem; ++a)
      if (g.w.mult[g.w.members[a]]) cols.push_back(g.w.members[a]);
    std::sort(cols.begin(), cols.end());
    return rank_k(g, k, cols);
  }
  const int R0 = g.w.rows[0];
  std::vector<int> cols;
  for (int a = 0; a < g.nmem; ++a)
    if (g.w.mult[g.w.members[a]]) cols.push_back(g.w.members[a]);
  if (t < g.s &&
      !room_after(pd, R0, static_cast<int>(cols.size()), g.w.rows + 1, g.s - 1))
    return KG_NONE;
  for (int p = 1; p < g.s; ++p) drop(pd, g.ps, g.w.rows[p]);
  if (t == g.s) return KG_CHANGED;  // every selected row was the same row
  std::sort(cols.begin(), cols.end());
  std::vector<double> vals;
  double rhs = 1.0;
  for (int j : cols) {
    const int s = sgn(g.w.mult[j]);
    vals.push_back(s);
    if (s < 0) rhs -= 1.0;
  }
  return KG_CHANGED + write_row(pd, g.ps, R0, cols, vals, rhs,
                                q ? LPD_ROW_EQ : LPD_ROW_LE, RCLS_SETPACK, g.w.room);
}

int select_and_merge(merge &g, int restricted) {
  const int D = g.D;
  // The counts of each candidate, by row-list position, from its last
  // scan and kept up to date as members change (merge::recount). Nothing
  // in the model changes while rows are selected, and the reductions
  // rest on the shared count and the walked total, which no member change
  // moves: they were already found not to apply.
  std::vector<cand_counts> &counts = g.counts;
  // The positions from s on whose rows are still candidates, in list
  // order: a dropped row is never taken again, so it leaves the list and
  // later steps do not pass over it.
  std::vector<int> open;
  int listed = g.s;  // positions below this one have been entered in open
  while (g.s < g.nrows) {
    best_row best;
    if (static_cast<int>(counts.size()) < g.nrows) counts.resize(g.nrows);
    for (; listed < g.nrows; ++listed) open.push_back(listed);
    size_t kept_open = 0;
    for (size_t i = 0; i < open.size(); ++i) {
      const int p = open[i];
      const int R = g.w.rows[p];
      if (g.w.rowmark[R] <= 0) continue;
      if (g.w.rowmark[R] >= kCounted) {
        if (better(counts[p], best, g.maxmult, D)) best.pos = p, best.c = counts[p];
        open[kept_open++] = p;
        continue;
      }
      // A row found usable is marked so and not read again in this call.
      if (g.w.rowmark[R] == 1) {
        if (!usable(g.pd, R)) {
          g.w.rowmark[R] = -1;
          continue;
        }
        g.w.rowmark[R] = kUsable;
      }
      const cand_counts c = count_row(g, R);
      if (c.any_opp) g.w.rowmark[R] = -1;
      const int red = candidate_reduction(g, R, c);
      if (red != kGoOn) return red;
      if (g.w.rowmark[R] <= 0) continue;
      g.w.rowmark[R] = kCounted + p, counts[p] = c;
      if (better(c, best, g.maxmult, D)) best.pos = p, best.c = c;
      open[kept_open++] = p;
    }
    open.resize(kept_open);
    if (best.pos < 0) break;
    // The taken row goes to position s and the row there to its place:
    // when that row is still open it now stands at best.pos, which keeps
    // the list order; otherwise best.pos leaves the list.
    if (open.front() == g.s)
      open.erase(open.begin());
    else
      open.erase(std::find(open.begin(), open.end(), best.pos));
    take_row(g, best.pos);
    if (uniform(g)) break;
  }
  if (g.maxmult <= 1) return KG_NONE;
  int tmin = 0, tmax = 0;
  trim_to_uniform(g, &tmin, &tmax);
  if (tmin != tmax || tmin < 2 || g.s < 2) return KG_NONE;
  return merge_rows(g, tmin, restricted);
}

}  // namespace

int kgub_tight(predata *pd, int f, int D, poststack *st, presize *ps, const tight_marks &w,
               int restricted) {
  // A row of one column shares two members with no row. The rest rests on
  // f's exact GUB form, which its class alone does not guarantee; with
  // fewer than two live entries no row is found below.
  if (columns(pd->lp, f) == 1 || !usable(pd, f)) return KG_NONE;
  const int nf = active_len(pd, f);
  merge g{pd, st, ps, w, f, D, nf};
  const lmat *ar = pd->lp->arow;
  const int sg = gub_sigma(pd->lp, f);
  w.rows[g.nrows++] = f;
  w.rowmark[f] = 2;
  for (int q = ar->starts[f]; q < ar->starts[f + 1]; ++q) {
    if (!member_entry(pd, q)) continue;
    const int j = ar->indices[q];
    w.members[g.nmem++] = j;
    w.mult[j] = lit_sign(sg, ar->values[q]);
    w.fpos[j] = q - ar->starts[f] + 1;
    g.add_rows_of(j, false);
  }
  int twice = 0;
  for (int p = 1; p < g.nrows; ++p) twice += w.rowmark[w.rows[p]] > 1;
  for (int p = 0; p < g.nrows; ++p) w.rowmark[w.rows[p]] = 1;
  int r = KG_NONE;
  if (twice) r = select_and_merge(g, restricted);
  g.clear();
  return r;
}

namespace {

// Degrees of the columns over the two-member GUB rows (by integer
// index), the columns of degree above 2 taken by decreasing degree; each
// whose two-member rows are all still there goes to the star aggregation
// through the row whose other column has the lowest degree. When a column
// has lost rows down to two and the aggregations so far earned it, the
// degrees are counted again.
int star_section(predata *pd, presize *ps, const tight_marks &w, int *B, int *changed) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  const int *imap = pd->ip->intmap;
  const int ni = pd->ip->nint;
  int *deg = B + 2 * ni;
  for (bool again = true; again;) {
    again = false;
    std::fill(B, B + 3 * ni, 0);
    for (int r = 0; r < lp->m; ++r) {
      if (!two_member_gub(lp, r)) continue;
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (live_entry(pd, q) && imap[ar->indices[q]] >= 0) ++deg[imap[ar->indices[q]]];
    }
    std::vector<std::pair<int, int>> list;
    for (int t = 0; t < ni; ++t) {
      if (deg[t] > 2)
        list.push_back({pd->ip->intlist[t], deg[t]});
      else
        deg[t] = 0;
    }
    if (list.empty() || list.size() > kStarMaxList) return 0;
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    int budget = 0;
    for (const auto &[h, d] : list) {
      if (pd->colcnt[h] < 0) continue;
      int C = 0, chosen = -1, low = 0;
      for (int p = ac->starts[h]; p < ac->starts[h + 1]; ++p) {
        const int r = ac->indices[p];
        if (ac->values[p] == 0.0 || !two_member_gub(lp, r)) continue;
        ++C;
        for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
          const int x = ar->indices[q];
          if (x == h || !live_entry(pd, q)) continue;
          const int dx = imap[x] >= 0 ? deg[imap[x]] : 0;
          if (chosen < 0 || dx < low) chosen = r, low = dx;
        }
      }
      if (C == d && C > 1 && chosen >= 0 && two_member_gub(lp, chosen)) {
        if (kgub_tight2(pd, chosen, ps, w) != 0) *changed = 1, budget += kStarBudgetStep;
      } else if (C != d && C == 2 && static_cast<int>(list.size()) < budget) {
        again = true;
        break;
      }
    }
  }
  return 0;
}

// Once rewritten rows have lacked many slots, the later GUB rows get a
// few spare slots each in one step, instead of one move per rewritten row.
constexpr int kRoomTotalMin = 500;    // fewer lacked slots are not worth the step
constexpr int kRoomTotalAny = 1000;   // this many lacked slots always are
constexpr int kRoomPerRowMin = 10;    // else this many per focus row so far
constexpr int kRoomSlotsMin = 4;      // slots given to each later GUB row: at least
constexpr int kRoomSlotsMax = 30;     // and at most
constexpr int kRoomFreeMin = 1000;    // free slots kept after the step

}  // namespace

bool room_step_due(const int *room, int r) {
  return room[0] > kRoomTotalMin && (room[0] / (r + 1) > kRoomPerRowMin || room[0] > kRoomTotalAny);
}

bool grow_later_rows(predata *pd, int r, const int *room, int *req) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow;
  const int K = std::clamp(3 * room[1] / 2, kRoomSlotsMin, kRoomSlotsMax);
  std::fill(req, req + lp->m, 0);
  for (int i = r; i < lp->m; ++i)
    if (mipred::row_live(lp, i) && gub_row_class(lp->rowclass[i])) req[i] = K;
  const bool grown = lmat_insert_emptyspaces_a(ar, req) != 0;
  std::fill(req, req + lp->m, 0);
  if (!grown) return false;
  if (spare_slots(ar) < kRoomFreeMin) return lmat_resize_nnz(ar, ar->maxnnz + kRoomFreeMin) != 0;
  return true;
}

namespace {

// The GUB rows in set order, each given to the merging when its columns
// lie in a similar number of GUB sets (counted by the membership index,
// pair sets of class-6 rows included).
int merge_section(predata *pd, poststack *st, presize *ps, const tight_marks &w,
                  const std::vector<int> &origin, const std::vector<int> &start, int restricted,
                  int *changed, int *req) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  bool grown = false;
  const int S = static_cast<int>(origin.size());
  for (int s = 0; s < S; ++s) {
    if (s % kTimeEvery == 0)
      if (const int t = gub_time_check(pd, ps)) return t;
    const int r = origin[s];
    if (r < 0 || !mipred::row_live(lp, r) || lp->row_nnz[r] > kMergeMaxEntries ||
        !gub_row_class(lp->rowclass[r]))
      continue;
    int E = 0, D = 1 << 30;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (live_entry(pd, q)) {
        const int j = ar->indices[q];
        const int c = start[j + 1] - start[j];
        E = std::max(E, c), D = std::min(D, c);
      }
    const int L = ar->starts[r + 1] - ar->starts[r];
    if (!(D > 1 && (D >= E - 10 || (L < 5 && E <= 100))) || L <= 2 || (D == 2 && E == 2))
      continue;
    const int t = kgub_tight(pd, r, D, st, ps, w, restricted);
    if (t < 0) return KG_INFEASIBLE;
    if (t == KG_NOMEM) return KG_NOMEM;
    if (t) *changed = 1;
    // The room step counts by set number, and gives the rows from that
    // index on their slots.
    if (t && !grown && w.room && room_step_due(w.room, s)) {
      grown = true;
      if (!grow_later_rows(pd, s, w.room, req)) return 0;
    }
  }
  return 0;
}

}  // namespace

int mip_gub_tightning(predata *pd, poststack *st, const prepar *par, presize *ps, int *A,
                      int alen, int *B, int blen, int classify, int optbits, int mode,
                      int force) {
  lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n, ni = pd->ip->nint;
  if (classify) {
    int infeasible = 0;
    const int r = mip_rowclass(pd, st, par, ps, A, nullptr, &infeasible);
    if (r > 2) return r;
    if (infeasible < 0) return KG_INFEASIBLE;
  }
  // A model whose last full classification found no GUB rows is left
  // alone, even where a reduction since has made some.
  if (pd->ip->nset_pack < 1 || m == 0) return KG_NONE;
  if (!A || !B || alen < 2 * m + 2 * n + 1 || blen < std::max(m, 3 * ni + 1)) return KG_NONE;
  int gub = 0;
  for (int r = 0; r < m; ++r) {
    if (!mipred::row_live(lp, r)) lp->rowclass[r] = RCLS_REMOVED;
    else if (gub_row_class(lp->rowclass[r])) ++gub;
  }
  if (gub == 0) return KG_NONE;
  int changed = 0, status = 0;
  try {
    std::vector<int> marks(static_cast<size_t>(m) + 2 * n, 0);
    tight_marks w;
    w.mult = marks.data(), w.rowmark = marks.data() + n, w.fpos = marks.data() + n + m;
    w.members = A + n, w.rows = A + 2 * n;
    int room[2] = {0, 0};
    w.room = room;
    if ((optbits & KG_OPT_STAR) || force) star_section(pd, ps, w, B, &changed);
    if (!changed && mode != 0 && !force) {
      // The membership index of the pass: set origins and column starts.
      int smax = 0;
      for (int r = 0; r < m; ++r) {
        if (gub_row_class(lp->rowclass[r]))
          ++smax;
        else if (lp->rowclass[r] == RCLS_SWITCHK)  // at most one pair per stored entry
          smax += lp->arow->starts[r + 1] - lp->arow->starts[r];
      }
      std::vector<int> origin(static_cast<size_t>(smax) + 1), start(static_cast<size_t>(n) + 1);
      int total = 0;
      const int S = mip_gubelcon(lp, pd->ip, &total, origin.data(), start.data(), lp->rowclass,
                                 pd->lb, pd->ub);
      origin.resize(static_cast<size_t>(S));
      if (S > 0)
        status = merge_section(pd, st, ps, w, origin, start, mode <= 1 ? 1 : 0, &changed, B);
    }
  } catch (const std::bad_alloc &) {
    return KG_NOMEM;
  }
  if (status) return status;
  return changed ? KG_ZEROED : KG_NONE;
}

}  // namespace kgub
