// Parallel columns of the continuous presolve: column u = lambda * column K
// in every row. Equal scaled costs merge u into K (record 8); otherwise the
// cheaper direction is known and, when u can absorb the move, K is fixed at
// the bound it is pushed to (record 3).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "presolve/cont/cont_presolve.h"

namespace {

inline bool fin(double v) { return v > -CPRE_FIN && v < CPRE_FIN; }

inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}

// Coefficient of column j in its lowest live row.
double first_coef(const genpredata &g, int j) {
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
  // v only falls from ub and w only rises from lb: once a row has implied
  // each finite bound, the rest cannot change the answer.
  const bool lo_open = lb <= -CPRE_FIN, up_open = ub >= CPRE_FIN;
  for (const cpre_ent &e : g.col[j]) {
    if ((lo_open || wt) && (up_open || vt)) break;
    if (!live_ent_col(g, e) || std::fabs(e.val) <= 1e-8 || g.rowtype[e.idx] != 0) continue;
    double minf, maxf;
    int nmin, nmax;
    cpre_cached_activity(g, e.idx, j, e.val, &minf, &nmin, &maxf, &nmax);
    const double a = e.val, b = g.rhs[e.idx];
    // a x_j = b - rest.
    const bool hasup = a > 0 ? nmin == 0 : nmax == 0;
    const bool haslo = a > 0 ? nmax == 0 : nmin == 0;
    if (hasup) {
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

// Hash of column j's pattern and of its values scaled by the first one.
uint64_t column_hash(const genpredata &g, int j) {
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
    const int64_t q = cpre_quantize(r * 1e6);
    uint64_t x = static_cast<uint64_t>(e.idx) * 0x9E3779B97F4A7C15ull;
    hr += x ^ (x >> 29);
    uint64_t y = (static_cast<uint64_t>(q) + static_cast<uint64_t>(e.idx)) * 0xBF58476D1CE4E5B9ull;
    hv += y ^ (y >> 31);
  }
  return h ^ (hr + 0x632BE59BD9B4E019ull * hv + static_cast<uint64_t>(g.colcnt[j]));
}

// Whether column j's kept hash still holds: the same live entry count and
// no live row changed since (a row that gained an entry of j is marked).
bool column_unchanged(const genpredata &g, int j, const cpre_colsig &cs) {
  if (cs.tick < 0 || cs.cnt != g.colcnt[j]) return false;
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e) && !cpre_row_unchanged(g, e.idx, cs.tick)) return false;
  return true;
}

struct member {
  int j;
  double key;
  double a0;  // coefficient in the lowest live row
};

// Processes one class of parallel columns (members in class order).
// singles: the class is the column singletons of one row. srt: scratch the
// caller keeps from class to class.
int check_dup_cont(genpredata &g, cont_poststack *ps, genpre_size *sz, std::vector<int> &mem,
                   bool singles, std::vector<member> &srt) {
  const double z = g.ztol, s = g.sense;
  const int cnt = static_cast<int>(mem.size());
  if (!singles && cnt >= 20 && g.colcnt[mem[0]] <= 1) return 0;
  srt.clear();
  for (int j : mem) {
    const double aj = first_coef(g, j);
    if (aj == 0.0) return 0;
    srt.push_back({j, s * g.cost[j] / aj, aj});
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
    double aK = 0;
    for (int q = p + 1; q < cnt && K < 0; ++q)
      if (cpre_live_col(g, srt[q].j)) K = srt[q].j, aK = srt[q].a0;
    if (K < 0) continue;
    const double au = srt[p].a0, lam = au / aK;
    if (std::fabs(s * (g.cost[u] - lam * g.cost[K])) > z) continue;
    double nl, nu;
    if (lam >= 0) {
      nl = fin(g.lb[u]) && fin(g.lb[K]) ? lam * g.lb[u] + g.lb[K] : -CPRE_INF;
      nu = fin(g.ub[u]) && fin(g.ub[K]) ? lam * g.ub[u] + g.ub[K] : CPRE_INF;
    } else {
      nl = fin(g.ub[u]) && fin(g.lb[K]) ? lam * g.ub[u] + g.lb[K] : -CPRE_INF;
      nu = fin(g.lb[u]) && fin(g.ub[K]) ? lam * g.lb[u] + g.ub[K] : CPRE_INF;
    }
    if (!genpre_store_post_dup_col(u, K, g, ps, lam)) return 3;
    // u leaves the rows and K takes the merged range.
    cpre_cache_term(g, u, g.lb[u], g.ub[u], -1);
    cpre_cache_term(g, K, g.lb[K], g.ub[K], -1);
    g.lb[K] = nl;
    g.ub[K] = nu;
    cpre_cache_term(g, K, nl, nu, 1);
    --sz->cols;
    for (const cpre_ent &e : g.col[u])
      if (live_ent_col(g, e)) {
        --g.rowlen[e.idx];
        --sz->nnz;
      }
    cpre_mark_col(g, u);
    g.colcnt[u] = -1;
    if (g.has_basis && g.cbas[u] >= 0) g.cbas[K] = g.cbas[u];
    cpre_mark_col(g, K);
    result = 1;
  }
  // Domination.
  for (int p = 0; p < cnt; ++p) {
    const int u = srt[p].j;
    if (!cpre_live_col(g, u)) continue;
    bool lon, upn;
    relax_bounds(g, u, &lon, &upn);
    const double au = srt[p].a0;
    for (int pass = 0; pass < 2; ++pass) {
      const bool back = pass == 0;
      const bool run =
          back ? ((au > 0 && !lon) || (au < 0 && !upn)) : ((au > 0 && !upn) || (au < 0 && !lon));
      if (!run) continue;
      const int q0 = back ? 0 : p + 1, q1 = back ? p - 1 : cnt;
      for (int q = q0; q < q1; ++q) {
        const int K = srt[q].j;
        if (K == u || !cpre_live_col(g, K) || !cpre_live_col(g, u)) continue;
        const double lam = au / srt[q].a0;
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
        if (at_lower ? g.lb[K] <= -CPRE_FIN : g.ub[K] >= CPRE_FIN) return -2;
        // u's bound on the far side goes; K leaves the rows.
        cpre_cache_term(g, u, g.lb[u], g.ub[u], -1);
        if (rule == 1 || rule == 4) {
          if (g.ub[u] < CPRE_INF) g.ub[u] = CPRE_INF;
        } else {
          if (g.lb[u] > -CPRE_INF) g.lb[u] = -CPRE_INF;
        }
        cpre_cache_term(g, u, g.lb[u], g.ub[u], 1);
        cpre_mark_col(g, u);
        cpre_cache_term(g, K, g.lb[K], g.ub[K], -1);
        const double lb0 = g.lb[K], ub0 = g.ub[K];
        const double v = at_lower ? lb0 : ub0;
        g.lb[K] = g.ub[K] = v;
        if (g.has_basis && g.cbas[K] >= 0) {
          g.cbas[u] = g.cbas[K];
          g.cbas[K] = -1;
          cpre_mark_col(g, u);
        }
        if (!genpre_remove_fixe(g, ps, K, sz, -1, -1, lb0, ub0, 0, -1)) return 3;
        relax_bounds(g, u, &lon, &upn);  // K's term and its share of the rhs are out now
        result = 1;
      }
    }
  }
  if (singles) return result;
  // One or two members left: each gets the single-column tests.
  int left = 0;
  for (int j : mem) left += cpre_live_col(g, j);
  if (left <= 2) {
    for (int j : mem) {
      if (!cpre_live_col(g, j)) continue;
      const int rc = genpre_check_col_j(j, g, ps, sz);
      if (rc == 0) continue;  // nothing changed: the cached activities hold
      ++g.act_now;
      if (rc < 0 || rc > 2) return rc;
      result = 1;
    }
  }
  return result;
}

}  // namespace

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
  // Hashes are kept from call to call: a column with the same entry count
  // whose live rows are all unchanged since has the same entries.
  if (g.dc_sig.size() != static_cast<size_t>(g.ncol)) g.dc_sig.assign(g.ncol, cpre_colsig{});
  for (int j = 0; j < g.ncol; ++j) {
    if (g.colcnt[j] < 1 || cpre_nl_col(g, j)) continue;
    cpre_colsig &cs = g.dc_sig[j];
    if (!column_unchanged(g, j, cs)) {
      cs.tick = g.tick;
      cs.cnt = g.colcnt[j];
      cs.hash = column_hash(g, j);
    }
    keys.push_back({cs.hash, j});
  }
  cpre_sort_keys(keys);
  // Column k's live entries scattered by row, for the exact test of the
  // bucket's other columns against it.
  std::vector<double> dense(g.m, 0.0);
  auto scatter = [&](int k, bool on) {
    for (const cpre_ent &f : g.col[k])
      if (live_ent_col(g, f)) dense[f.idx] = on ? f.val : 0.0;
  };
  auto same = [&](int j, int k) {
    if (g.colcnt[j] != g.colcnt[k]) return false;
    const double lam = first_coef(g, j) / first_coef(g, k);
    int matched = 0;
    for (const cpre_ent &e : g.col[j]) {
      if (!live_ent_col(g, e)) continue;
      const double vk = dense[e.idx];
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
  std::vector<member> srt;
  for (size_t b = 0; b < keys.size();) {
    size_t e = b;
    while (e < keys.size() && keys[e].first == keys[b].first) ++e;
    if (e - b >= 2) {
      taken.assign(e - b, 0);
      for (size_t p = b; p < e; ++p) {
        if (taken[p - b] || !cpre_live_col(g, keys[p].second)) continue;
        mem.assign(1, keys[p].second);
        scatter(keys[p].second, true);
        for (size_t q = p + 1; q < e; ++q)
          if (!taken[q - b] && cpre_live_col(g, keys[q].second) &&
              same(keys[q].second, keys[p].second)) {
            taken[q - b] = 1;
            mem.push_back(keys[q].second);
          }
        scatter(keys[p].second, false);
        if (mem.size() < 2) continue;
        const int rc = check_dup_cont(g, ps, sz, mem, false, srt);
        if (rc < 0 || rc == 3) return rc;
        if (rc) result = 1;
      }
    }
    b = e;
  }
  return result;
}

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
  std::vector<member> srt;
  return check_dup_cont(g, ps, sz, mem, true, srt);
}
