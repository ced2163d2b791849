// Parallel columns of the continuous presolve: column u = lambda * column K
// in every row. Equal scaled costs merge u into K (record 8); otherwise the
// cheaper direction is known and, when u can absorb the move, K is fixed at
// the bound it is pushed to (record 3).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "presolve/cont_presolve.h"

namespace {

// Finds proportional columns and shrinks each group. genpre_dup_col hashes live columns into
// buckets and splits them into exact classes, while genpre_check_dup_sing gathers singleton
// columns handed to it; both pass their class to check_dup_cont. That routine orders the members
// by scaled cost, merges columns whose costs agree, then fixes dominated ones, updating bounds,
// counts and basis marks in the shared working copy. A merge pushes its record before the bounds
// change, because the record holds the old ones. Negative results and 3 stop the pass, 1 reports a
// change and 0 none.
inline bool fin(double v) { return v > -CPRE_FIN && v < CPRE_FIN; }

inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}

// Coefficient of column j in its lowest live row.
double first_coef(const genpredata &g, int j) {
  // Stays 0 when the column has no live entry. Members of one class share their row pattern, so
  // the same row is read for each and the quotient of two results is lambda.
  int best = -1;
  double v = 0;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e) && (best < 0 || e.idx < best)) best = e.idx, v = e.val;
  return v;
}

// Which bounds of column j its rows do not already imply.
void relax_bounds(genpredata &g, int j, bool *lo_needed, bool *up_needed) {
  const double lb = g.lb[j], ub = g.ub[j];
  double v = ub, w = lb;
  bool vt = false, wt = false;
  for (const cpre_ent &e : g.col[j]) {
    // Only equality rows are used, since they bound x_j from both sides; tiny coefficients are
    // skipped because the division below would blow up errors.
    if (!live_ent_col(g, e) || std::fabs(e.val) <= 1e-8 || g.rowtype[e.idx] != 0) continue;
    double minf, maxf;
    int nmin, nmax;
    cpre_cached_activity(g, e.idx, j, e.val, &minf, &nmin, &maxf, &nmax);
    const double a = e.val, b = g.rhs[e.idx];
    // a x_j = b - rest.
    const bool hasup = a > 0 ? nmin == 0 : nmax == 0;
    const bool haslo = a > 0 ? nmax == 0 : nmin == 0;
    if (hasup) {
      // Example: 2x + y = 10 with y in [0,4] gives x <= (10-0)/2 = 5 here and x >= (10-4)/2 = 3
      // below. A stored upper bound of 5 or more then counts as implied, ties included.
      const double u = (b - (a > 0 ? minf : maxf)) / a;
      if (u <= v && (!fin(lb) || std::fabs(lb * a) < 1e16)) v = u, vt = true;
    }
    if (haslo) {
      const double l = (b - (a > 0 ? maxf : minf)) / a;
      if (l >= w && (!fin(ub) || std::fabs(ub * a) < 1e16)) w = l, wt = true;
    }
  }
  *lo_needed = !(lb <= -CPRE_FIN || (wt && lb <= w));
  *up_needed = ub < CPRE_FIN && (!vt || ub < v);
}

struct member {
  int j;
  double key;
};

// Processes one class of parallel columns (members in class order).
// singles: the class is the column singletons of one row.
int check_dup_cont(genpredata &g, cont_poststack *ps, genpre_size *sz, std::vector<int> &mem,
                   bool singles) {
  const double z = g.ztol, s = g.sense;
  const int cnt = static_cast<int>(mem.size());
  if (!singles && cnt >= 20 && g.colcnt[mem[0]] <= 1) return 0;
  std::vector<member> srt;
  srt.reserve(cnt);
  for (int j : mem) {
    const double aj = first_coef(g, j);
    if (aj == 0.0) return 0;
    // Cost per unit of activity in the first row. Costs 6 and 3 with coefficients 2 and 1 both
    // give 3, so lambda = 2 and 6 - 2*3 = 0: the two columns can be merged.
    srt.push_back({j, s * g.cost[j] / aj});
  }
  std::sort(srt.begin(), srt.end(), [](const member &x, const member &y) {
    if (std::fabs(x.key - y.key) > 1e-10) return x.key < y.key;
    return x.j < y.j;
  });
  int result = 0;
  // Merge each member into the next live one when their costs agree.
  for (int p = 0; p < cnt; ++p) {
    const int u = srt[p].j;
    if (!cpre_live_col(g, u)) continue;
    int K = -1;
    for (int q = p + 1; q < cnt && K < 0; ++q)
      if (cpre_live_col(g, srt[q].j)) K = srt[q].j;
    if (K < 0) continue;
    const double au = first_coef(g, u), aK = first_coef(g, K), lam = au / aK;
    // K keeps its own cost after a merge, which is right only if c_u = lambda * c_K within
    // tolerance.
    if (std::fabs(s * (g.cost[u] - lam * g.cost[K])) > z) continue;
    double nl, nu;
    if (lam >= 0) {
      // The merged variable is lambda*x_u + x_K. With lambda = 2, u in [0,4] and K in [1,3] it
      // ranges over [1,11]; with lambda = -2 the bounds of u swap roles and the range is [-7,3].
      // One infinite part makes that side infinite.
      nl = fin(g.lb[u]) && fin(g.lb[K]) ? lam * g.lb[u] + g.lb[K] : -CPRE_INF;
      nu = fin(g.ub[u]) && fin(g.ub[K]) ? lam * g.ub[u] + g.ub[K] : CPRE_INF;
    } else {
      nl = fin(g.ub[u]) && fin(g.lb[K]) ? lam * g.ub[u] + g.lb[K] : -CPRE_INF;
      nu = fin(g.lb[u]) && fin(g.ub[K]) ? lam * g.lb[u] + g.ub[K] : CPRE_INF;
    }
    // Must precede the bound updates below, because the record reads K's bounds from g. A result
    // of 3 means the stack had no room.
    if (!genpre_store_post_dup_col(u, K, g, ps, lam)) return 3;
    cpre_touch_col(g, K);
    g.lb[K] = nl;
    g.ub[K] = nu;
    --sz->cols;
    for (const cpre_ent &e : g.col[u])
      if (live_ent_col(g, e)) {
        --g.rowlen[e.idx];
        --sz->nnz;
      }
    // A negative count marks u as gone. Row lengths and the nonzero total were reduced above,
    // while u's entries themselves stay stored.
    g.colcnt[u] = -1;
    if (g.has_basis && g.cbas[u] >= 0) g.cbas[K] = g.cbas[u];
    result = 1;
  }
  // Domination.
  for (int p = 0; p < cnt; ++p) {
    const int u = srt[p].j;
    if (!cpre_live_col(g, u)) continue;
    bool lon, upn;
    relax_bounds(g, u, &lon, &upn);
    const double au = first_coef(g, u);
    for (int pass = 0; pass < 2; ++pass) {
      const bool back = pass == 0;
      // Since d = au * (key_u - key_K), a K with the smaller key gives d the sign of au. A
      // positive d needs u's lower bound to be free (rules 2 and 3), a negative d its upper bound
      // (rules 1 and 4), so a pass that could match no rule is skipped.
      const bool run =
          back ? ((au > 0 && !lon) || (au < 0 && !upn)) : ((au > 0 && !upn) || (au < 0 && !lon));
      if (!run) continue;
      const int q0 = back ? 0 : p + 1, q1 = back ? p - 1 : cnt;
      for (int q = q0; q < q1; ++q) {
        const int K = srt[q].j;
        if (K == u || !cpre_live_col(g, K) || !cpre_live_col(g, u)) continue;
        const double lam = au / first_coef(g, K);
        // Cost of u minus that of the equivalent amount of K. For lambda = 2, c_u = 3 and c_K = 2,
        // d = -1: raising u by 1 and lowering K by 2 leaves the rows unchanged and saves 1, so K
        // goes to its lower bound (rule 1).
        const double d = s * (g.cost[u] - lam * g.cost[K]);
        int rule = 0;
        if (lam > 0 && d < -z && !upn)
          rule = 1;
        else if (lam > 0 && d > z && !lon)
          rule = 2;
        else if (lam < 0 && d > z && !lon)
          rule = 3;
        else if (lam < 0 && d < -z && !upn)
          rule = 4;
        if (!rule) continue;
        const bool at_lower = rule == 1 || rule == 3;
        // Moving K this way keeps lowering the cost, but there is no finite bound to stop at, so
        // -2 is returned instead of fixing K.
        if (at_lower ? g.lb[K] <= -CPRE_FIN : g.ub[K] >= CPRE_FIN) return -2;
        cpre_touch_col(g, u);
        cpre_touch_col(g, K);
        // u takes over K's movement, so its implied bound on that side is lifted to infinity. The
        // flags are then recomputed, as the next K is tested against the new bounds.
        if (rule == 1 || rule == 4) {
          if (g.ub[u] < CPRE_INF) g.ub[u] = CPRE_INF;
        } else {
          if (g.lb[u] > -CPRE_INF) g.lb[u] = -CPRE_INF;
        }
        relax_bounds(g, u, &lon, &upn);
        // Saved before both bounds collapse to v, so the removal call still receives the original
        // range.
        const double lb0 = g.lb[K], ub0 = g.ub[K];
        const double v = at_lower ? lb0 : ub0;
        g.lb[K] = g.ub[K] = v;
        // K is about to leave, so a nonnegative basis mark passes to u instead of being lost.
        if (g.has_basis && g.cbas[K] >= 0) {
          g.cbas[u] = g.cbas[K];
          g.cbas[K] = -1;
        }
        if (!genpre_remove_fixe(g, ps, K, sz, -1, -1, lb0, ub0, 0, -1)) return 3;
        result = 1;
      }
    }
  }
  if (singles) return result;
  std::vector<int> surv;
  for (int j : mem)
    if (cpre_live_col(g, j)) surv.push_back(j);
  // Small remainders of a class get the single-column check; codes below 0 or above 2 go straight
  // to the caller.
  if (surv.size() <= 2) {
    for (int j : surv) {
      const int rc = genpre_check_col_j(j, g, ps, sz);
      ++g.act_now;
      if (rc < 0 || rc > 2) return rc;
      if (rc) result = 1;
    }
  }
  return result;
}

}  // namespace

// Pushes three integers, the tag last, and six doubles. The old bounds of both columns are kept
// because a value of the merged column has to be split into x_u and x_K within them. Returns 0
// when space cannot be obtained.
int genpre_store_post_dup_col(int j, int k, genpredata &g, cont_poststack *ps, double lambda) {
  int *ip = get_post_stack_ispace(&ps->st, 3);
  double *dp = ip ? get_post_stack_rspace(&ps->st, 6) : nullptr;
  if (!ip || !dp) return 0;
  ip[0] = j;
  ip[1] = k;
  ip[2] = CPRE_REC_DUPCOL;
  dp[0] = g.cost[j];
  dp[1] = g.lb[j];
  dp[2] = g.ub[j];
  dp[3] = g.lb[k];
  dp[4] = g.ub[k];
  dp[5] = lambda;
  return 1;
}

int genpre_dup_col(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  // Group live columns by a hash of their row pattern and of their values
  // scaled by the first one; each bucket is split into exact classes.
  const double z = g.ztol;
  std::vector<std::pair<uint64_t, int>> keys;
  keys.reserve(g.ncol);
  std::vector<cpre_ent> ent;
  for (int j = 0; j < g.ncol; ++j) {
    // Drops removed columns (count -1) and empty ones, as well as those flagged by cpre_nl_col.
    if (g.colcnt[j] < 1 || cpre_nl_col(g, j)) continue;
    uint64_t h = 1469598103934665603ull;
    int first = -1;
    double a0 = 0;
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e) && (first < 0 || e.idx < first)) first = e.idx, a0 = e.val;
    uint64_t hr = 0, hv = 0;
    for (const cpre_ent &e : g.col[j]) {
      if (!live_ent_col(g, e)) continue;
      // Order-independent mixing of (row, rounded ratio).
      const double r = e.val / a0;
      const int64_t q = static_cast<int64_t>(std::llround(r * 1e6));
      uint64_t x = static_cast<uint64_t>(e.idx) * 0x9E3779B97F4A7C15ull;
      hr += x ^ (x >> 29);
      uint64_t y =
          (static_cast<uint64_t>(q) + static_cast<uint64_t>(e.idx)) * 0xBF58476D1CE4E5B9ull;
      hv += y ^ (y >> 31);
    }
    h ^= hr + 0x632BE59BD9B4E019ull * hv + static_cast<uint64_t>(g.colcnt[j]);
    keys.push_back({h, j});
  }
  std::sort(keys.begin(), keys.end());
  // Equal counts plus a match for every live entry of j prove that the patterns coincide. The
  // tolerance is absolute up to magnitude 1 and relative above it.
  auto same = [&](int j, int k) {
    if (g.colcnt[j] != g.colcnt[k]) return false;
    const double lam = first_coef(g, j) / first_coef(g, k);
    int matched = 0;
    for (const cpre_ent &e : g.col[j]) {
      if (!live_ent_col(g, e)) continue;
      double vk = 0;
      for (const cpre_ent &f : g.col[k])
        if (f.idx == e.idx && live_ent_col(g, f)) vk = f.val;
      if (vk == 0.0 || std::fabs(e.val - lam * vk) > z * std::max(1.0, std::fabs(e.val)))
        return false;
      ++matched;
    }
    return matched == g.colcnt[j];
  };
  ++g.act_now;
  int result = 0;
  std::vector<int> mem;
  std::vector<char> taken;
  for (size_t b = 0; b < keys.size();) {
    size_t e = b;
    while (e < keys.size() && keys[e].first == keys[b].first) ++e;
    if (e - b >= 2) {
      taken.assign(e - b, 0);
      for (size_t p = b; p < e; ++p) {
        // Liveness is tested again because handling an earlier class may have removed columns
        // after the hashes were taken.
        if (taken[p - b] || !cpre_live_col(g, keys[p].second)) continue;
        mem.assign(1, keys[p].second);
        for (size_t q = p + 1; q < e; ++q)
          if (!taken[q - b] && cpre_live_col(g, keys[q].second) &&
              same(keys[q].second, keys[p].second)) {
            taken[q - b] = 1;
            mem.push_back(keys[q].second);
          }
        if (mem.size() < 2) continue;
        const int rc = check_dup_cont(g, ps, sz, mem, false);
        if (rc < 0 || rc == 3) return rc;
        if (rc) result = 1;
      }
    }
    b = e;
  }
  return result;
}

// The caller must pass columns of a single row; this is not checked here, and lambda means nothing
// otherwise. Bounds crossing by more than feastol return -1 even when fewer than two columns
// qualify.
int genpre_check_dup_sing(genpredata &g, cont_poststack *ps, genpre_size *sz,
                          std::vector<int> &cols) {
  std::vector<int> mem;
  for (int j : cols) {
    if (g.colcnt[j] != 1 || cpre_nl_col(g, j)) continue;
    if (g.lb[j] > g.ub[j] + g.feastol) return -1;
    mem.push_back(j);
  }
  if (mem.size() < 2) return 0;
  ++g.act_now;
  return check_dup_cont(g, ps, sz, mem, true);
}
