// The duplicate-column pass of the MIP presolve. Columns are grouped by
// their row pattern (a hash of the sorted live rows, verified exactly);
// each group's continuous and integer members go to the group checks
// (mip_dup_groups.cpp). A merge keeps column b as the carrier of
// r x_a + x_b: b's bounds become the range of that sum (rounded inward to
// integers for an integer pair), a's entries are zeroed in both matrix
// copies and a is marked removed, and the rows of the pair get their
// activity sums recomputed. The record (8) holds both columns' old bounds
// and r, which is all a replay needs to split the merged value.
#include "mip/presolve/mip_dup_cols.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "mip/presolve/mip_dom_int_cols.h"
#include "mip/presolve/mip_dup_groups.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr size_t kMaxGroup = 100;  // pairs are compared within groups of this size
// Margin of the rounding of a merged integer bound: 6.999995 is 7.
constexpr double kRoundMargin = 1e-5;

// The live entries of every usable column (live, linear, in linear rows
// only), sorted by row. The entries are taken as they come and sorted only
// when their rows are not strictly rising already, as they are in a matrix
// built by transposition.
void gather_cols(const predata *pd, col_store &s) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  s.beg.assign(static_cast<size_t>(lp->n) + 1, 0);
  s.row.reserve(static_cast<size_t>(a->starts[lp->n]));
  s.val.reserve(static_cast<size_t>(a->starts[lp->n]));
  std::vector<std::pair<int, double>> tmp;
  for (int j = 0; j < lp->n; ++j) {
    const size_t beg = s.row.size();
    s.beg[j] = static_cast<int>(beg);
    if (pd->colcnt[j] <= 0 || col_nl(lp, j)) continue;
    if (lp->colflags && (lp->colflags[j] & COLF_SEMICONT)) continue;
    bool usable = true, rising = true;
    int last = -1;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      const int i = a->indices[p];
      if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
      if (row_nl(lp, i)) {
        usable = false;
        break;
      }
      rising = rising && i > last;
      last = i;
      s.row.push_back(i), s.val.push_back(a->values[p]);
    }
    if (!usable) {
      s.row.resize(beg), s.val.resize(beg);
      continue;
    }
    if (rising) continue;
    tmp.clear();
    for (size_t q = beg; q < s.row.size(); ++q) tmp.emplace_back(s.row[q], s.val[q]);
    std::sort(tmp.begin(), tmp.end());
    for (size_t q = 0; q < tmp.size(); ++q)
      s.row[beg + q] = tmp[q].first, s.val[beg + q] = tmp[q].second;
  }
  s.beg[lp->n] = static_cast<int>(s.row.size());
}

uint64_t col_hash(const col_store &s, int j, bool values) {
  uint64_t h = 1469598103934665603ull;
  const double f = s.len(j) ? s.val[s.beg[j]] : 1.0;
  for (int p = s.beg[j]; p < s.beg[j + 1]; ++p) {
    h = (h ^ static_cast<uint64_t>(s.row[p])) * 1099511628211ull;
    if (values)
      h = (h ^ static_cast<uint64_t>(std::llround(s.val[p] / f * 1e6))) * 1099511628211ull;
  }
  return h;
}

double lo_of(const predata *pd, int j) { return lo_fin(pd, j) ? pd->lb[j] : -PRESOLVE_INF; }
double up_of(const predata *pd, int j) { return up_fin(pd, j) ? pd->ub[j] : PRESOLVE_INF; }

// Zeroes column a's entries in both copies and marks it removed.
void drop_column(predata *pd, presize *ps, int a) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol, *ar = lp->arow;
  for (int p = ac->starts[a]; p < ac->starts[a + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0) continue;
    ac->values[p] = 0.0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      if ((ar->indices[q] < 0 ? ~ar->indices[q] : ar->indices[q]) == a) ar->values[q] = 0.0;
    if (row_live(lp, i)) --ps->nnzA;
  }
  pd->colcnt[a] = -1;
  --ps->nvars;
}

// The rows of the pair were classified with the carrier's old box in mind
// (set rows and knapsacks over binaries, switches over non-negative
// columns); the later passes read those classes as facts about the row, so
// each row is classified afresh, and a carrier that is no longer binary
// drops its set-row references.
void reclassify_rows(predata *pd, const col_store &s, int b, bool left_binary) {
  lpdata *lp = pd->lp;
  const int t = intpos(pd, b);
  if (left_binary && t >= 0 && pd->gubrow) pd->gubrow[2 * t] = pd->gubrow[2 * t + 1] = 0;
  for (int k = 0; k < s.len(b); ++k) {
    const int i = s.row[s.beg[b] + k];
    int infeasible = 0, intflag = 0;
    const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, i);
    // A redundant or contradicting row is left to the row checks, which
    // delete it or report the model infeasible with their own records.
    lp->rowclass[i] = static_cast<char>(cls == RCLS_REMOVED || infeasible ? RCLS_MIXED : cls);
  }
}

// A fixing of the pass (a dominated or surplus twin, a member pushed to a
// bound, a literal its fixing forced) takes a term out of each of its rows
// and leaves the rest of the row behind: a cover row over three binaries
// may now read x <= 0, a switching row x <= 1. The classes of those rows
// are found afresh, as after a merge, since the duplicate-row pass that
// follows compares rows by class.
void reclassify_fixed_rows(predata *pd, const col_store &s, const std::vector<char> &was_live) {
  lpdata *lp = pd->lp;
  std::vector<char> seen(static_cast<size_t>(lp->m), 0);
  for (int j = 0; j < lp->n; ++j) {
    if (!was_live[j] || pd->colcnt[j] >= 0) continue;
    for (int p = s.beg[j]; p < s.beg[j + 1]; ++p) {
      const int i = s.row[p];
      if (seen[i] || !row_live(lp, i)) continue;
      seen[i] = 1;
      int infeasible = 0, intflag = 0;
      const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, i);
      lp->rowclass[i] = static_cast<char>(cls == RCLS_REMOVED || infeasible ? RCLS_MIXED : cls);
    }
  }
}

// Integer bounds of a rounded merged bound, the stored infinities beyond range.
int int_lower(double v) { return v <= LPD_IINF_LO ? LPD_IINF_LO_STORE : static_cast<int>(v); }
int int_upper(double v) { return v >= LPD_IINF_UP ? LPD_IINF_UP_STORE : static_cast<int>(v); }

}  // namespace

// Merges a into b (a = r b). 1 done, 0 refused, 3 push failed.
int dup_merge_pair(predata *pd, presize *ps, const col_store &s, int a, int b, double r) {
  const bool ia = is_int(pd, a), ib = is_int(pd, b);
  if (ia != ib || (ia && std::fabs(r) != 1.0)) return 0;
  const double la = lo_of(pd, a), ua = up_of(pd, a), lb = lo_of(pd, b), ub = up_of(pd, b);
  const double lo_a = r > 0 ? la : ua, up_a = r > 0 ? ua : la;  // ends of r x_a
  const bool lo_inf = std::fabs(lo_a) >= PRESOLVE_INF || lb <= -PRESOLVE_INF;
  const bool up_inf = std::fabs(up_a) >= PRESOLVE_INF || ub >= PRESOLVE_INF;
  double nlo = lo_inf ? -PRESOLVE_INF : r * lo_a + lb;
  double nup = up_inf ? PRESOLVE_INF : r * up_a + ub;
  if (!mip_store_post_dup_col(a, b, b, ia ? 1 : 0, pd->lb[a], pd->ub[a], pd->lb[b], pd->ub[b], r,
                              pd))
    return 3;
  if (ia) {
    if (!lo_inf) nlo = std::ceil(nlo - kRoundMargin);
    if (!up_inf) nup = std::floor(nup + kRoundMargin);
    --ps->nint;
    if (pd->isbin && pd->isbin[a]) pd->isbin[a] = 0, --ps->nbin;
    if (pd->isbin && pd->isbin[b] && !(nlo == 0.0 && nup == 1.0)) pd->isbin[b] = 0, --ps->nbin;
  }
  // The carrier stays integral only when both parts are and r is an integer.
  if (pd->impint && !(pd->impint[a] && pd->impint[b] && r == std::round(r))) pd->impint[b] = 0;
  drop_column(pd, ps, a);
  if (pd->cg) cgraph_delete_vertex(pd->cg, a, 1), cgraph_delete_vertex(pd->cg, b, 1);
  pd->lb[b] = nlo, pd->ub[b] = nup;
  if (ib) ilb(pd, b) = int_lower(nlo), iub(pd, b) = int_upper(nup);
  pd->colcnt[b] = s.len(b);
  for (int k = 0; k < s.len(b); ++k) refresh_row(pd, s.row[s.beg[b] + k]);
  reclassify_rows(pd, s, b, ia && !(nlo == 0.0 && nup == 1.0));
  return 1;
}

namespace {

// Whether columns a and b lie in the same live rows.
bool same_rows(const col_store &s, int a, int b) {
  if (s.len(a) != s.len(b) || s.len(a) == 0) return false;
  return std::equal(s.row.begin() + s.beg[a], s.row.begin() + s.beg[a + 1],
                    s.row.begin() + s.beg[b]);
}

}  // namespace

int dup_dominance(predata *pd, presize *ps, const col_store &s, int c, int e) {
  if (!is_int(pd, c) || !is_int(pd, e) || !same_rows(s, c, e)) return 0;
  const dom_pair_rows rows{s.row.data() + s.beg[c], s.val.data() + s.beg[c],
                           s.val.data() + s.beg[e], s.len(c)};
  int changed = 0;
  if (check_if_dom_cols(c, e, rows, pd, ps, &changed) == DOM_NOMEM) return 3;
  return changed;
}

namespace {

// One group: its continuous and its integer members each go to their
// checks when there are two of them (cont and ints are the caller's lists,
// kept from group to group). 0 nothing, 1 changed, 3 or -3.
int check_group(predata *pd, presize *ps, const col_store &s, const std::vector<int> &cols,
                bool first_run, std::vector<int> &cont, std::vector<int> &ints,
                dup_group_lists &w) {
  cont.clear(), ints.clear();
  for (int j : cols) (is_int(pd, j) ? ints : cont).push_back(j);
  int changed = 0;
  if (cont.size() > 1) {
    const int r = dup_cont_group(pd, ps, s, cont, w);
    if (presolve_stops(r)) return r;
    changed |= r;
  }
  if (ints.size() > 1) {
    const int r = dup_int_group(pd, ps, s, ints, first_run, w);
    if (presolve_stops(r)) return r;
    changed |= r;
  }
  return changed;
}

}  // namespace

int mip_dup_col(predata *pd, presize *ps, int runs_before) {
  const lpdata *lp = pd->lp;
  const int n = lp->n;
  col_store s;
  gather_cols(pd, s);
  // Most patterns hold one column: the map gives each pattern a group
  // number, and the members are laid out by group in column order, so that
  // only the groups worth checking get a list of their own. The map is
  // visited in its own order, as the groups are worked in that order.
  // The map's nodes and buckets come from one pool released with it (the
  // allocator leaves the map's order as it is).
  std::pmr::monotonic_buffer_resource pool(static_cast<size_t>(n) * 64 + 1024);
  std::pmr::unordered_map<uint64_t, int> groups(&pool);
  std::vector<int> group_of(static_cast<size_t>(n), -1), group_beg;
  for (int j = 0; j < n; ++j) {
    if (s.len(j) <= 0) continue;
    const auto ins = groups.try_emplace(col_hash(s, j, false), static_cast<int>(group_beg.size()));
    if (ins.second) group_beg.push_back(0);
    group_of[j] = ins.first->second;
    ++group_beg[ins.first->second];
  }
  const size_t ngroups = group_beg.size();
  group_beg.push_back(0);
  for (size_t g = 0, sum = 0; g <= ngroups; ++g) {
    const int cnt = group_beg[g];
    group_beg[g] = static_cast<int>(sum);
    sum += static_cast<size_t>(cnt);
  }
  std::vector<int> members(static_cast<size_t>(group_beg[ngroups]));
  {
    std::vector<int> fill(group_beg.begin(), group_beg.end() - 1);
    for (int j = 0; j < n; ++j)
      if (group_of[j] >= 0) members[static_cast<size_t>(fill[group_of[j]]++)] = j;
  }
  std::vector<char> was_live(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) was_live[j] = pd->colcnt[j] >= 0;
  int changed = 0;
  // The lists a group is worked with are kept from group to group.
  std::vector<int> cols, cont, ints;
  dup_group_lists lists;
  for (const auto &g : groups) {
    const int *first = members.data() + group_beg[g.second];
    const size_t size = static_cast<size_t>(group_beg[g.second + 1] - group_beg[g.second]);
    if (size < 2) continue;
    if (size <= kMaxGroup) {
      // The members are laid out in column order already.
      cols.assign(first, first + size);
      const int r = check_group(pd, ps, s, cols, runs_before == 0, cont, ints, lists);
      if (presolve_stops(r)) return r;
      changed |= r;
      continue;
    }
    std::vector<std::vector<int>> work;
    std::unordered_map<uint64_t, std::vector<int>> split;
    for (const int *j = first; j < first + size; ++j) split[col_hash(s, *j, true)].push_back(*j);
    for (auto &h : split)
      if (h.second.size() >= 2 && h.second.size() <= 10 * kMaxGroup)
        work.push_back(std::move(h.second));
    for (auto &part : work) {
      std::sort(part.begin(), part.end());
      const int r = check_group(pd, ps, s, part, runs_before == 0, cont, ints, lists);
      if (presolve_stops(r)) return r;
      changed |= r;
    }
  }
  if (changed) reclassify_fixed_rows(pd, s, was_live);
  return changed;
}
