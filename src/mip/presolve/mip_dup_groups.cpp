// Group checks of the duplicate-column pass. Parallel columns act on the
// rows only through their weighted sum, so within a subgroup of
// proportional columns weight can move from one member to another at a
// constant row activity, changing the cost by the difference of their
// costs per unit of that activity (the sort key). Members with equal keys
// merge into one column; a member whose bound on one side is implied by
// the rows can take over the share of a dearer partner, which then goes
// to the bound that gives the share away. Integer members merge only with
// ratio +-1 (the carrier stays integral and splits back into integers);
// two binaries in a common set-packing row are a pair of which at most one
// is set, and binary twins in set rows only keep the cheaper literal.
#include "mip/presolve/mip_dup_groups.h"

#include <algorithm>
#include <cmath>

#include "foundation/stack_buffer.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_small_sort.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Groups of more singleton columns than this are left alone.
constexpr size_t kMaxSingletonGroup = 20;
// Proportionality of two columns' entries, in units of the zero tolerance.
constexpr double kMatchFactor = 10.0;
// A binary with more ratio-one partners than this merges with them.
constexpr int kBinaryPartners = 10;
// The dominance test runs in the fixing step only for subgroups below this size.
constexpr size_t kDomGroupLimit = 100;
// colinfo bit: the column still has a parallel partner after the pass.
constexpr int kColiParallel = 0x200;

struct gctx {
  predata *pd;
  presize *ps;
  const col_store &s;
  double z;   // zero tolerance
  double ms;  // objective sign
  int changed = 0;
};

bool live(const predata *pd, int j) { return pd->colcnt[j] >= 0; }
double mcost(const gctx &c, int j) { return c.ms * c.pd->cost[j]; }

// Whether cand's entries are proportional to ref's (same pattern).
bool proportional(const gctx &c, int ref, int cand) {
  const col_store &s = c.s;
  if (s.len(ref) != s.len(cand) || s.len(ref) == 0) return false;
  const double o = s.first(ref), t = s.first(cand), tol = kMatchFactor * c.z;
  for (int k = 0; k < s.len(ref); ++k) {
    const int pr = s.beg[ref] + k, pc = s.beg[cand] + k;
    if (s.row[pr] != s.row[pc]) return false;
    const double u = s.val[pr], v = s.val[pc];
    if (std::fabs(u - o / t * v) > tol || std::fabs(t / o * u - v) > tol) return false;
  }
  return true;
}
bool ratio_one(const gctx &c, int a, int b) {
  return std::fabs(std::fabs(c.s.first(a) / c.s.first(b)) - 1.0) < c.z;
}

// Members in ascending key order (cost per unit of the first entry) into
// out; the keys of a short group sort on the stack.
const std::vector<int> &by_key(const gctx &c, const std::vector<int> &sub, std::vector<int> &out) {
  stack_buffer<std::pair<double, int>, 16> buf(sub.size());
  std::pair<double, int> *recs = buf.data();
  size_t n = 0;
  for (int j : sub) recs[n++] = {mcost(c, j) / c.s.first(j), j};
  stable_sort_short(recs, recs + n, [](const auto &x, const auto &y) { return x.first < y.first; });
  out.clear();
  for (size_t t = 0; t < n; ++t) out.push_back(recs[t].second);
  return out;
}

// Fixes column j at its lower (at_lower) or upper bound. 1 done, 3 push
// failed, -3 the bound is infinite.
int fix_at(gctx &c, int j, bool at_lower) {
  predata *pd = c.pd;
  if (!(at_lower ? lo_fin(pd, j) : up_fin(pd, j))) return PRESOLVE_PASS_INFORUNB;
  if (at_lower) set_ub(pd, j, pd->lb[j]);
  else set_lb(pd, j, pd->ub[j]);
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, &pd->prestate.stack, j, c.ps, 0, "dup col")
                               : remove_fixe_cont(pd, &pd->prestate.stack, j, c.ps);
  if (!ok) return PRESOLVE_PASS_NOMEM;
  c.changed = 1;
  return 1;
}

// Subgroups of proportional columns: each reference with its matches, the
// ratio-one ones directly behind it, laid out one after another in
// w.members (w.bounds marks where each begins; a reference that finds no
// match leaves nothing).
void subgroups(const gctx &c, const std::vector<int> &cols, dup_group_lists &w) {
  w.members.clear(), w.bounds.assign(1, 0);
  stack_buffer<char, 64> mark(cols.size());
  char *used = mark.data();
  std::fill(used, used + cols.size(), 0);
  std::vector<int> &sub = w.sub;
  for (size_t i = 0; i < cols.size(); ++i) {
    if (used[i] || !live(c.pd, cols[i])) continue;
    sub.assign(1, cols[i]);
    size_t front = 1;
    for (size_t g = i + 1; g < cols.size(); ++g) {
      if (used[g] || !live(c.pd, cols[g]) || !proportional(c, cols[i], cols[g])) continue;
      used[g] = 1;
      if (ratio_one(c, cols[i], cols[g])) sub.insert(sub.begin() + front++, cols[g]);
      else sub.push_back(cols[g]);
    }
    if (sub.size() < 2) continue;
    w.members.insert(w.members.end(), sub.begin(), sub.end());
    w.bounds.push_back(w.members.size());
  }
}

void mark_parallel(gctx &c, const std::vector<int> &sub) {
  if (!c.pd->colinfo) return;
  int n = 0;
  for (int j : sub) n += live(c.pd, j);
  if (n < 2) return;
  for (int j : sub)
    if (live(c.pd, j)) c.pd->colinfo[j] |= kColiParallel;
}

// Fix of partner M that u, with a bound implied by the rows and a cost
// difference R per unit beyond tol, makes: -1 none, 1 at M's lower bound,
// 0 at its upper bound.
int dominated_fix(const gctx &c, int u, int lon, int upn, int M, double tol) {
  const double Q = c.s.first(u) / c.s.first(M);
  const double R = c.ms * (c.pd->cost[u] - Q * c.pd->cost[M]);
  if (R < -tol && !upn) return Q > 0 ? 1 : 0;
  if (R > tol && !lon) return Q > 0 ? 0 : 1;
  return -1;
}

// The fixing step over the members in key order. For integers the pairs
// must have ratio +-1 and the dominance test follows for the pairs the
// rule leaves (first_run). Pass status.
int fixing_step(gctx &c, const std::vector<int> &ord, bool integer, bool with_dom) {
  predata *pd = c.pd;
  const int n = static_cast<int>(ord.size());
  for (int p = 0; p < n; ++p) {
    const int u = ord[p];
    if (!live(pd, u)) continue;
    int lon = 1, upn = 1;
    mip_relax_bounds(pd, u, &lon, &upn, nullptr, nullptr);
    const double au = c.s.first(u);
    const bool before = (!upn && au < 0) || (!lon && au > 0);
    const bool after = (!upn && au > 0) || (!lon && au < 0);
    for (int q = 0; q < n && live(pd, u); ++q) {
      const int M = ord[q];
      if (q == p || !live(pd, M)) continue;
      const bool scanned = q < p ? before && q <= p - 2 : after;
      const bool pair_ok = !integer || std::fabs(std::fabs(au / c.s.first(M)) - 1.0) <=
                                           kMatchFactor * c.z;
      const int f = scanned && pair_ok
                        ? dominated_fix(c, u, lon, upn, M, integer ? c.z : 0.0)
                        : -1;
      if (f >= 0) {
        PRESOLVE_TRY(fix_at(c, M, f == 1));
        continue;
      }
      if (integer && with_dom && ord.size() < kDomGroupLimit && scanned) {
        const int d = dup_dominance(pd, c.ps, c.s, u, M);
        if (d == PRESOLVE_PASS_NOMEM) return d;
        c.changed |= d;
      }
    }
  }
  return 0;
}

// ---- Continuous members -------------------------------------------------

// Neighbours in key order with proportional costs merge into the later one.
int cont_merge_step(gctx &c, const std::vector<int> &ord) {
  predata *pd = c.pd;
  for (size_t p = 0; p < ord.size(); ++p) {
    const int v = ord[p];
    if (!live(pd, v)) continue;
    size_t q = p + 1;
    while (q < ord.size() && !live(pd, ord[q])) ++q;
    if (q == ord.size()) break;
    const int w = ord[q];
    const double rho = c.s.first(v) / c.s.first(w);
    if (std::fabs((pd->cost[v] - rho * pd->cost[w]) * c.ms) > c.z) continue;
    const int m = dup_merge_pair(pd, c.ps, c.s, v, w, rho);
    if (m == PRESOLVE_PASS_NOMEM) return m;
    c.changed |= m;
  }
  return 0;
}

// ---- Integer members ----------------------------------------------------

bool set_row(int k) {
  return k == RCLS_SETPACK || k == RCLS_SETPACK_R || k == RCLS_COVER || k == RCLS_COVER_R;
}
bool gub_row(int k) { return k == RCLS_SETPACK || k == RCLS_SETPACK_R; }
int reversed(int k) { return k == RCLS_SETPACK_R || k == RCLS_COVER_R ? -1 : 1; }

double coef_in(const col_store &s, int j, int r) {
  for (int p = s.beg[j]; p < s.beg[j + 1]; ++p)
    if (s.row[p] == r) return s.val[p];
  return 0.0;
}

// Orientation of binary u's literal in the set rows of the pattern: the
// sign g of its coefficient in row e (read with the class reversal) when
// every set row agrees, 0 otherwise.
int set_literal_sign(const gctx &c, int u, int e) {
  const lpdata *lp = c.pd->lp;
  const int g = coef_in(c.s, u, e) * reversed(lp->rowclass[e]) > 0 ? 1 : -1;
  for (int p = c.s.beg[u]; p < c.s.beg[u + 1]; ++p) {
    const int r = c.s.row[p], k = lp->rowclass[r];
    if (row_nl(lp, r)) return 0;
    if (!set_row(k)) continue;
    if (std::fabs(c.s.val[p]) != 1.0 || c.s.val[p] * g * reversed(k) < 0) return 0;
  }
  return g;
}

// Binary members whose rows are all set rows (the pattern is shared): as
// literals they are interchangeable in every row, so the dearer one goes
// to 0 when a set-packing or equality row keeps them apart, or when its
// literal cost is not negative. Pass status.
int set_row_twins(gctx &c, const std::vector<int> &cols) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int first = cols[0];
  int e = -1, nset = 0;
  bool packing = false;
  for (int p = c.s.beg[first]; p < c.s.beg[first + 1]; ++p) {
    const int r = c.s.row[p], k = lp->rowclass[r];
    if (row_nl(lp, r) || !set_row(k)) return 0;
    ++nset;
    packing |= gub_row(k) || lp->rowtype[r] == LPD_ROW_EQ;
    if (e < 0) e = r;
  }
  if (e < 0 || nset != c.s.len(first)) return 0;
  int keeper = -1, kg = 0;
  for (int u : cols) {
    if (!live(pd, u) || !is_bin(pd, u)) continue;
    const int g = set_literal_sign(c, u, e);
    if (g == 0) continue;
    if (keeper < 0) {
      keeper = u, kg = g;
      continue;
    }
    const double ck = mcost(c, keeper) * kg, cu = mcost(c, u) * g;
    const bool drop_u = cu >= ck;
    const int out = drop_u ? u : keeper, og = drop_u ? g : kg;
    if (!packing && (drop_u ? cu : ck) < 0) continue;
    PRESOLVE_TRY(fix_at(c, out, og > 0));
    if (!drop_u) keeper = u, kg = g;
  }
  return 0;
}

// Literal cost of binary j in set-packing row r, and the value that sets
// its literal to 0.
struct gub_lit {
  double cost;
  bool fix_lower;
};
gub_lit gub_literal(const gctx &c, int j, int r) {
  const double a = coef_in(c.s, j, r) * reversed(c.pd->lp->rowclass[r]);
  return {a < 0 ? -mcost(c, j) : mcost(c, j), a >= 0};
}

// Last set-packing row of the pattern, -1 none.
int last_gub_row(const gctx &c, int j) {
  int r = -1;
  for (int p = c.s.beg[j]; p < c.s.beg[j + 1]; ++p)
    if (gub_row(c.pd->lp->rowclass[c.s.row[p]])) r = c.s.row[p];
  return r;
}

// Integer subgroups: parallel binaries in a common set-packing row keep
// the cheaper literal; pairs that are not parallel get the dominance test
// in the first run. The subgroups of the rest.
int int_subgroups(gctx &c, std::vector<int> &cols, bool first_run,
                  std::vector<std::vector<int>> *out) {
  predata *pd = c.pd;
  std::vector<char> used(cols.size(), 0);
  for (size_t i = 0; i < cols.size(); ++i) {
    const int ref = cols[i];
    if (used[i] || !live(pd, ref)) continue;
    std::vector<int> sub{ref};
    size_t front = 1;
    for (size_t g = i + 1; g < cols.size() && live(pd, ref); ++g) {
      const int cand = cols[g];
      if (used[g] || !live(pd, cand)) continue;
      if (!proportional(c, ref, cand)) {
        if (!first_run) continue;
        const int d = dup_dominance(pd, c.ps, c.s, ref, cand);
        if (d == PRESOLVE_PASS_NOMEM) return d;
        c.changed |= d;
        continue;
      }
      const int r = last_gub_row(c, ref);
      if (r >= 0 && is_bin(pd, ref) && is_bin(pd, cand) && ratio_one(c, ref, cand)) {
        const gub_lit lr = gub_literal(c, ref, r), lc = gub_literal(c, cand, r);
        const bool drop_ref = lr.cost > lc.cost;
        PRESOLVE_TRY(fix_at(c, drop_ref ? ref : cand, drop_ref ? lr.fix_lower : lc.fix_lower));
        used[g] = 1;
        continue;
      }
      used[g] = 1;
      if (ratio_one(c, ref, cand)) sub.insert(sub.begin() + front++, cand);
      else sub.push_back(cand);
    }
    if (sub.size() > 1 && live(pd, ref)) out->push_back(std::move(sub));
  }
  return 0;
}

bool unit_range(const predata *pd, int j) { return pd->ub[j] - pd->lb[j] == 1.0; }

// Later live partners of binary v with ratio +-1 and proportional costs
// (up to one more than kBinaryPartners).
int binary_partners(const gctx &c, const std::vector<int> &ord, size_t p) {
  const predata *pd = c.pd;
  const int v = ord[p];
  if (!(pd->lb[v] == 0.0 && pd->ub[v] == 1.0)) return 0;
  int count = 0;
  for (size_t q = p + 1; q < ord.size() && count <= kBinaryPartners; ++q) {
    const int x = ord[q];
    if (!live(pd, x)) continue;
    const double W = c.s.first(v) / c.s.first(x);
    if (std::fabs((pd->cost[v] - W * pd->cost[x]) * c.ms) > c.z) break;
    if (std::fabs(std::fabs(W) - 1.0) < c.z) ++count;
  }
  return count;
}

// Merge step: v merges into the first later partner of ratio +-1 with a
// proportional cost, two unit-range columns excepted while few partners
// follow and v is not a singleton. Pass status.
int int_merge_step(gctx &c, const std::vector<int> &ord, bool with_dom) {
  predata *pd = c.pd;
  for (size_t p = 0; p < ord.size(); ++p) {
    const int v = ord[p];
    if (!live(pd, v)) continue;
    const int count = binary_partners(c, ord, p);
    for (size_t q = p + 1; q < ord.size() && live(pd, v); ++q) {
      const int x = ord[q];
      if (!live(pd, x)) continue;
      const double W = c.s.first(v) / c.s.first(x);
      if (std::fabs((pd->cost[v] - W * pd->cost[x]) * c.ms) > c.z) break;
      const bool one = std::fabs(std::fabs(W) - 1.0) < c.z;
      const bool keep_binaries =
          unit_range(pd, v) && unit_range(pd, x) && count <= kBinaryPartners && c.s.len(v) > 1;
      if (one && !keep_binaries) {
        const int m = dup_merge_pair(pd, c.ps, c.s, v, x, W > 0 ? 1.0 : -1.0);
        if (m == PRESOLVE_PASS_NOMEM) return m;
        c.changed |= m;
        if (m) break;
      }
      if (with_dom && live(pd, v) && live(pd, x)) {
        const int d = dup_dominance(pd, c.ps, c.s, v, x);
        if (d == PRESOLVE_PASS_NOMEM) return d;
        c.changed |= d;
      }
    }
  }
  return 0;
}

// Cuts the subgroup into blocks of ratio +-1 to their first column (the
// later ones moved up behind it) and tightens each block; removed members
// leave the subgroup. Pass status.
int int_ratio_one_blocks(gctx &c, std::vector<int> &sub) {
  predata *pd = c.pd;
  // A block only loses its own members, so the blocks can be cut first.
  std::vector<std::vector<int>> blocks;
  for (size_t b = 0; b < sub.size();) {
    size_t end = b + 1;
    for (size_t q = b + 1; q < sub.size(); ++q)
      if (ratio_one(c, sub[b], sub[q])) std::swap(sub[end++], sub[q]);
    if (end - b > 1) blocks.emplace_back(sub.begin() + b, sub.begin() + end);
    b = end;
  }
  for (std::vector<int> &block : blocks) {
    const int r = dup_sub_one_int(pd, c.ps, c.s, block);
    if (r == PRESOLVE_PASS_NOMEM) return r;
    c.changed |= r;
  }
  std::erase_if(sub, [pd](int j) { return !live(pd, j); });
  return 0;
}

}  // namespace

int dup_cont_group(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols,
                   dup_group_lists &w) {
  gctx c{pd, ps, s, pd->par.ztol, pd->lp->objsign};
  bool singletons = true;
  for (int j : cols) singletons &= s.len(j) == 1;
  if (singletons && cols.size() > kMaxSingletonGroup) return 0;
  std::vector<int> &front = w.front, &order = w.order, &sub = w.sub;
  subgroups(c, cols, w);
  for (size_t g = 0; g + 1 < w.bounds.size(); ++g) {
    sub.assign(w.members.begin() + static_cast<std::ptrdiff_t>(w.bounds[g]),
               w.members.begin() + static_cast<std::ptrdiff_t>(w.bounds[g + 1]));
    // Columns of two rows or more: the cost-order tightening, then, while
    // nothing in the group changed yet, the ratio-one front.
    int sorted = 0;
    if (!singletons) {
      sorted = dup_cont_sort(pd, ps, s, sub);
      if (sorted == PRESOLVE_PASS_NOMEM) return sorted;
      c.changed |= sorted;
      std::erase_if(sub, [pd](int j) { return !live(pd, j); });
      if (sub.size() < 2) continue;
    }
    if (!singletons && !sorted && !c.changed && ratio_one(c, sub[0], sub[1])) {
      front.assign(1, sub[0]);
      for (size_t q = 1; q < sub.size() && ratio_one(c, sub[0], sub[q]); ++q)
        front.push_back(sub[q]);
      const int r = dup_sub_one_cont(pd, ps, s, front);
      if (r == PRESOLVE_PASS_NOMEM) return r;
      c.changed |= r;
      std::erase_if(sub, [pd](int j) { return !live(pd, j); });
      if (sub.size() < 2) continue;
    }
    PRESOLVE_TRY(cont_merge_step(c, by_key(c, sub, order)));
    PRESOLVE_TRY(fixing_step(c, by_key(c, sub, order), false, false));
    mark_parallel(c, sub);
  }
  return c.changed;
}

int dup_int_group(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols,
                  bool first_run, dup_group_lists &w) {
  gctx c{pd, ps, s, pd->par.ztol, pd->lp->objsign};
  PRESOLVE_TRY(set_row_twins(c, cols));
  std::erase_if(cols, [pd](int j) { return !live(pd, j); });
  if (cols.size() < 2) return c.changed;
  std::vector<std::vector<int>> subs;
  PRESOLVE_TRY(int_subgroups(c, cols, first_run, &subs));
  std::vector<int> &order = w.order;
  for (std::vector<int> &sub : subs) {
    const int g = dup_row_glb(pd, ps, s, sub);
    if (g == PRESOLVE_PASS_NOMEM) return g;
    c.changed |= g;
    if (sub.size() < 2) continue;
    PRESOLVE_TRY(int_ratio_one_blocks(c, sub));
    if (sub.size() < 2) continue;
    PRESOLVE_TRY(int_merge_step(c, by_key(c, sub, order), first_run));
    PRESOLVE_TRY(fixing_step(c, by_key(c, sub, order), true, first_run));
    mark_parallel(c, sub);
  }
  return c.changed;
}
