// Duplicate rows of the continuous presolve. Every inequality carries its
// slack column here, so two rows are compared on their common part: the
// entries that are not column singletons. With A = lambda * B on the common
// part, A - lambda * B holds only singleton columns, which gives a deleted
// row, a fixed singleton column or a row rewritten into that combination.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "presolve/cont/cont_presolve.h"

namespace {

inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}

using rowinfo = cpre_rowsig;

void set_entry(genpredata &g, int i, int j, double v) {
  for (cpre_ent &e : g.row[i])
    if (e.idx == j && e.val != 0.0) e.val = v;
  for (cpre_ent &e : g.col[j])
    if (e.idx == i && e.val != 0.0) e.val = v;
}

// Turns row b into ra - lambda * rb: its common entries vanish and its
// singleton entries are scaled by -lambda.
void rewrite_row(genpredata &g, genpre_size *sz, int ra, int rb, double lambda,
                 const std::vector<char> &single) {
  for (cpre_ent &e : g.row[rb]) {
    if (!live_ent_row(g, e)) continue;
    const int j = e.idx;
    if (single[j]) {
      set_entry(g, rb, j, -lambda * e.val);
    } else {
      set_entry(g, rb, j, 0.0);
      --g.colcnt[j];
      cpre_mark_count(g, j);
      --g.rowlen[rb];
      --sz->nnz;
    }
  }
  g.rhs[rb] = g.rhs[ra] - lambda * g.rhs[rb];
  cpre_mark_row(g, rb);
}

// The only singleton column of row i and its coefficient.
int singleton_of(const genpredata &g, int i, const std::vector<char> &single, double *a) {
  for (const cpre_ent &e : g.row[i])
    if (live_ent_row(g, e) && single[e.idx]) return *a = e.val, e.idx;
  return -1;
}

bool basic(const genpredata &g, int j) { return g.has_basis && g.cbas[j] >= 0; }
bool rbasic(const genpredata &g, int i) { return g.has_basis && g.rbas[i] >= 0; }

// Fixes singleton column t of row b (coefficient beta) at v through the
// combination with row a, then deletes row b. rho: the ratio of the record.
// Column t keeps a basic status in the model, so row b carries the dual
// cost(t) / beta; its share on the common columns, mu = cost(t) / (beta rho)
// times row a, moves into their costs here (row a is an equality, so the
// objective only shifts by a constant). Row a's dual is then the child's
// own, and a child basis with row a basic stays a basis with zero duals on
// its basic rows.
int fix_and_drop(genpredata &g, cont_poststack *ps, genpre_size *sz, int ra, int rb, int t,
                 double beta, double v, double rho) {
  if (!genpre_store_duprow_eli(g, ps, ra, rb, t, 0, rho, nullptr)) return 3;
  const double mu = g.cost[t] / (beta * rho);
  if (mu != 0.0) {
    for (const cpre_ent &e : g.row[ra])
      if (live_ent_row(g, e)) {
        g.cost[e.idx] -= e.val * mu;
        cpre_mark_count(g, e.idx);  // costs matter to the passes on short columns only
      }
    g.objconst += g.rhs[ra] * mu;
  }
  const double lb0 = g.lb[t], ub0 = g.ub[t];
  v = std::min(std::max(v, lb0), ub0);
  g.lb[t] = g.ub[t] = v;
  set_entry(g, rb, t, -rho * beta);
  const int ok = genpre_remove_fixe(g, ps, t, sz, rb, rb, lb0, ub0, 1, -1);
  for (cpre_ent &e : g.col[t])
    if (e.idx == rb && e.val != 0.0) e.val = beta;
  for (cpre_ent &e : g.row[rb])
    if (e.idx == t && e.val != 0.0) e.val = beta;
  if (!ok) return 3;
  if (!genpre_delete_row(rb, g, ps, sz, 1)) return 3;
  return 1;
}

// Whether the row alpha x(s) + beta x(t) = K pins both columns: each is held
// by its own bounds, and t's own and implied bounds meet in one point.
// 1 pinned (values in vs, vt), 0 not, -1 the point lies outside t's bounds.
int pinned_pair(const genpredata &g, int s, double alpha, int t, double beta, double K, double *vs,
                double *vt) {
  const double z = g.ztol, f = g.feastol;
  auto fin = [](double v) { return v > -CPRE_FIN && v < CPRE_FIN; };
  // Bounds of column c (coefficient cc) through the row from column o (co).
  auto implied = [&](int o, double co, double cc, bool *hl, double *lo, bool *hu, double *up) {
    *hl = *hu = false;
    const double r = co / cc;
    if (fin(g.lb[o])) {
      const double v = (K - co * g.lb[o]) / cc;
      if (r > 0)
        *hu = true, *up = v;
      else
        *hl = true, *lo = v;
    }
    if (fin(g.ub[o])) {
      const double v = (K - co * g.ub[o]) / cc;
      if (r > 0)
        *hl = true, *lo = v;
      else
        *hu = true, *up = v;
    }
  };
  auto held = [&](int c, bool hl, double lo, bool hu, double up) {
    return (g.lb[c] > -CPRE_INF && (!hl || lo < g.lb[c] - z)) ||
           (g.ub[c] < CPRE_INF && (!hu || up > g.ub[c] + z));
  };
  bool tl, tu, sl, su;
  double tlo = 0, tup = 0, slo = 0, sup = 0;
  implied(s, alpha, beta, &tl, &tlo, &tu, &tup);
  implied(t, beta, alpha, &sl, &slo, &su, &sup);
  if (!held(t, tl, tlo, tu, tup) || !held(s, sl, slo, su, sup)) return 0;
  bool has_lo = g.lb[t] > -CPRE_INF, has_hi = g.ub[t] < CPRE_INF;
  double lo = g.lb[t], hi = g.ub[t];
  if (tl) lo = has_lo ? std::max(lo, tlo) : tlo, has_lo = true;
  if (tu) hi = has_hi ? std::min(hi, tup) : tup, has_hi = true;
  if (!has_lo || !has_hi || std::fabs(hi - lo) >= z) return 0;
  *vt = lo;
  *vs = (K - beta * lo) / alpha;
  if (lo < g.lb[t] - f || lo > g.ub[t] + f) return -1;
  return 1;
}

// Fixes the pinned pair s, t of the two-entry row B at their values, which
// must sit on a bound of each, with a forcing-row record for B; then B goes.
// 1 done, 0 not possible (nothing changed), 3 a push failed.
int fix_pinned_pair(genpredata &g, cont_poststack *ps, genpre_size *sz, int B, int s, double vs,
                    int t, double vt) {
  const double z = g.ztol;
  auto snap = [&](int c, double *v) {
    const double lb = g.lb[c], ub = g.ub[c];
    if (lb > -CPRE_FIN && std::fabs(lb - *v) < (std::fabs(lb) + 1) * z) return *v = lb, true;
    if (ub < CPRE_FIN && std::fabs(ub - *v) < (std::fabs(ub) + 1) * z) return *v = ub, true;
    return false;
  };
  if (!snap(t, &vt) || !snap(s, &vs)) return 0;
  if (g.has_basis && g.dualinfo && basic(g, s) && basic(g, t)) return 0;
  if (!genpre_store_force_row(g, ps, B, -1)) return 3;
  const int pair[2] = {t, s};
  const double val[2] = {vt, vs};
  for (int k = 0; k < 2; ++k) {
    const int c = pair[k];
    const double lb0 = g.lb[c], ub0 = g.ub[c], v = val[k];
    const int ra = lb0 < v ? B : -1, rb = ub0 > v ? B : -1;
    g.lb[c] = g.ub[c] = v;
    cpre_touch_col(g, c);
    if (!genpre_remove_fixe(g, ps, c, sz, ra, rb, lb0, ub0, 0, B)) return 3;
  }
  if (!genpre_delete_row(B, g, ps, sz, 0)) return 3;
  return 1;
}

// One class of rows with proportional common parts.
int check_dup_rows(genpredata &g, cont_poststack *ps, genpre_size *sz, std::vector<int> &mem,
                   const std::vector<rowinfo> &info, const std::vector<char> &single,
                   int *rewrites) {
  const double f = g.feastol;
  int result = 0;
  // Two rows that both hold two or more singleton entries never make a
  // reduction, so a row is paired only with the rows that can: with rows
  // without singletons when it has two or more, with rows of at most one
  // when it has one, with every later row when it has none. Without this a
  // class of many such rows (a column shared by every row) costs the
  // square of its size. Rows that went are passed over.
  const size_t n = mem.size();
  std::vector<char> gone(n, 0);
  std::vector<size_t> few[2];  // positions of rows with no singleton; with at most one
  for (size_t p = 0; p < n; ++p) {
    const int ns = info[mem[p]].nsing;
    if (ns == 0) few[0].push_back(p);
    if (ns <= 1) few[1].push_back(p);
  }
  for (size_t pa = 0; pa < n; ++pa) {
    if (gone[pa]) continue;
    const int A = mem[pa];
    const int nsA = info[A].nsing;
    const std::vector<size_t> *list = nsA >= 2 ? &few[0] : (nsA == 1 ? &few[1] : nullptr);
    size_t it = list ? static_cast<size_t>(std::upper_bound(list->begin(), list->end(), pa) -
                                           list->begin())
                     : pa + 1;
    for (;;) {
      size_t pb = 0;
      if (list) {
        if (it >= list->size()) break;
        pb = (*list)[it++];
      } else {
        if (it >= n) break;
        pb = it++;
      }
      if (gone[pb]) continue;
      const int B = mem[pb];
      bool a_gone = false;
      const double lam = info[A].a0 / info[B].a0;
      const double K = g.rhs[A] - lam * g.rhs[B];
      const int sA = info[A].nsing, sB = info[B].nsing;
      bool b_gone = false;
      if (sA == 0 && sB == 0) {
        if (std::fabs(K) > (std::fabs(g.rhs[B]) + 1) * f) return -1 - B;
        if (!genpre_delete_row(B, g, ps, sz, 1)) return 3;
        b_gone = true;
      } else if (sA == 0 && sB == 1) {
        double beta = 0;
        const int t = singleton_of(g, B, single, &beta);
        if (t >= 0) {
          const double x = -K / (lam * beta), P = f * (std::fabs(x) + 1);
          if (x < g.lb[t] - P || x > g.ub[t] + P) return -1 - B;
          if (*rewrites == 0 && !(g.has_basis && !basic(g, t) && !rbasic(g, B))) {
            const int rc = fix_and_drop(g, ps, sz, A, B, t, beta, x, lam);
            if (rc != 1) return rc;
            b_gone = true;
          }
        }
      } else if (sA == 1 && sB == 0) {
        double alpha = 0;
        const int s = singleton_of(g, A, single, &alpha);
        if (s >= 0) {
          const double x = K / alpha, P = f * (std::fabs(x) + 1);
          if (x < g.lb[s] - P || x > g.ub[s] + P) return -1 - A;
          if (*rewrites == 0 && (!g.has_basis || basic(g, s) || rbasic(g, A))) {
            const int rc = fix_and_drop(g, ps, sz, B, A, s, alpha, x, 1 / lam);
            if (rc != 1) return rc;
            a_gone = true;
          }
        }
      } else if (sA == 0 && sB >= 2) {
        if (!(g.has_basis && !rbasic(g, B))) {
          if (!genpre_store_duprow_eli(g, ps, A, B, -1, 0, lam, nullptr)) return 3;
          ++*rewrites;
          rewrite_row(g, sz, A, B, lam, single);
          b_gone = true;
        }
      } else if (sA >= 2 && sB == 0) {
        bool any_basic = rbasic(g, A);
        for (const cpre_ent &e : g.row[A])
          if (live_ent_row(g, e) && single[e.idx] && basic(g, e.idx)) any_basic = true;
        if (!(g.has_basis && !any_basic)) {
          if (!genpre_store_duprow_eli(g, ps, B, A, -1, 0, 1 / lam, nullptr)) return 3;
          ++*rewrites;
          rewrite_row(g, sz, B, A, 1 / lam, single);
          a_gone = true;
        }
      } else if (sA == 1 && sB == 1) {
        // B becomes the two-entry row alpha x(s) - lambda beta x(t) = K of
        // the two singleton columns.
        double alpha = 0, beta = 0;
        const int sc = singleton_of(g, A, single, &alpha), t = singleton_of(g, B, single, &beta);
        if (sc >= 0 && t >= 0 && g.rowlen[A] > 2 && g.rowlen[B] > 2 &&
            std::min(lam, 1 / lam) > 1e-4) {
          double vt = 0, vs = 0;
          const int pin = pinned_pair(g, sc, alpha, t, -lam * beta, K, &vs, &vt);
          if (pin < 0) return -1 - B;
          const int before = *rewrites;
          const int cols[1] = {sc};
          if (!genpre_store_duprow_eli(g, ps, A, B, -1, 1, lam, cols)) return 3;
          for (const cpre_ent &e : g.row[B]) {
            if (!live_ent_row(g, e) || e.idx == t) continue;
            set_entry(g, B, e.idx, 0.0);
            --g.colcnt[e.idx];
            cpre_mark_count(g, e.idx);
            --g.rowlen[B];
            --sz->nnz;
          }
          set_entry(g, B, t, -lam * beta);
          g.row[B].push_back({sc, alpha});
          g.col[sc].push_back({B, alpha});
          ++g.colcnt[sc];
          ++g.rowlen[B];
          ++sz->nnz;
          g.rhs[B] = K;
          cpre_mark_col(g, sc);
          cpre_mark_row(g, B);
          b_gone = true;
          if (pin && before == 0) {
            const int rc = fix_pinned_pair(g, ps, sz, B, sc, vs, t, vt);
            if (rc == 3) return 3;
            if (rc == 0) *rewrites = 1;
          } else {
            ++*rewrites;
          }
        }
      }
      if (a_gone) {
        result = 1;
        break;
      }
      if (b_gone) {
        result = 1;
        gone[pb] = 1;
      }
    }
  }
  return result;
}

// The signature of equality row i: its singleton entries, its first common
// entry, and a hash of the pattern and ratios of its common part.
void row_signature(const genpredata &g, int i, const std::vector<char> &single, rowinfo &ri) {
  ri = rowinfo{};
  ri.tick = g.tick;
  for (const cpre_ent &e : g.row[i]) {
    if (!live_ent_row(g, e)) continue;
    if (single[e.idx]) {
      ++ri.nsing;
    } else {
      ++ri.ncommon;
      if (ri.first < 0 || e.idx < ri.first) ri.first = e.idx, ri.a0 = e.val;
    }
  }
  if (ri.ncommon == 0) return;
  uint64_t hc = 0, hv = 0;
  for (const cpre_ent &e : g.row[i]) {
    if (!live_ent_row(g, e) || single[e.idx]) continue;
    const int64_t q = cpre_quantize(e.val / ri.a0 * 1e6);
    uint64_t x = static_cast<uint64_t>(e.idx + 1) * 0x9E3779B97F4A7C15ull;
    hc += x ^ (x >> 29);
    uint64_t y = (static_cast<uint64_t>(q) + static_cast<uint64_t>(e.idx)) * 0xBF58476D1CE4E5B9ull;
    hv += y ^ (y >> 31);
  }
  ri.key = hc * 31 + hv + static_cast<uint64_t>(ri.ncommon);
}

}  // namespace

int genpre_store_duprow_eli(genpredata &g, cont_poststack *ps, int a, int b, int c, int t,
                            double rho, const int *cols) {
  (void)g;
  int *ip = get_post_stack_ispace(&ps->st, t + 5);
  double *dp = ip ? get_post_stack_rspace(&ps->st, 1) : nullptr;
  if (!ip || !dp) return 0;
  for (int k = 0; k < t; ++k) ip[k] = cols[k];
  ip[t] = t;
  ip[t + 1] = a;
  ip[t + 2] = b;
  ip[t + 3] = c;
  ip[t + 4] = CPRE_REC_DUPROW;
  dp[0] = rho;
  return 1;
}

int genpre_dup_row(genpredata &g, cont_poststack *ps, genpre_size *sz) {
  const double z = g.ztol;
  std::vector<char> single(g.ncol, 0);
  for (int j = 0; j < g.ncol; ++j) single[j] = g.colcnt[j] == 1 && !cpre_nl_col(g, j);
  // Row signatures are kept from call to call: a row whose change mark is
  // older than its signature has the same entries and singleton columns.
  std::vector<rowinfo> &info = g.dr_sig;
  if (info.size() != static_cast<size_t>(g.m)) info.assign(g.m, rowinfo{});
  std::vector<std::pair<uint64_t, int>> keys;
  for (int i = 0; i < g.m; ++i) {
    if (!cpre_live_row(g, i) || g.rowtype[i] != 0 || cpre_nl_row(g, i)) continue;
    rowinfo &ri = info[i];
    if (ri.tick < 0 || !cpre_row_unchanged(g, i, ri.tick)) row_signature(g, i, single, ri);
    if (ri.ncommon == 0) continue;
    keys.push_back({ri.key, i});
  }
  cpre_sort_keys(keys);
  // Exact test of two rows' common parts (ratio of their first entries).
  std::vector<double> dense(g.ncol, 0.0);
  auto same = [&](int a, int b) {
    const double lam = info[a].a0 / info[b].a0;
    int na = 0, nb = 0;
    for (const cpre_ent &e : g.row[b])
      if (live_ent_row(g, e) && !single[e.idx]) dense[e.idx] = e.val, ++nb;
    bool ok = true;
    for (const cpre_ent &e : g.row[a]) {
      if (!live_ent_row(g, e) || single[e.idx]) continue;
      ++na;
      const double vb = dense[e.idx];
      if (vb == 0.0 || std::fabs(e.val - lam * vb) > z * std::max(1.0, std::fabs(e.val)))
        ok = false;
    }
    for (const cpre_ent &e : g.row[b])
      if (!single[e.idx] && e.idx < g.ncol) dense[e.idx] = 0.0;
    return ok && na == nb;
  };
  int result = 0, rewrites = 0;
  std::vector<int> mem;
  std::vector<char> taken;
  for (size_t b = 0; b < keys.size();) {
    size_t e = b;
    while (e < keys.size() && keys[e].first == keys[b].first) ++e;
    if (e - b >= 2) {
      taken.assign(e - b, 0);
      for (size_t p = b; p < e; ++p) {
        const int r = keys[p].second;
        if (taken[p - b] || !cpre_live_row(g, r)) continue;
        mem.assign(1, r);
        for (size_t q = p + 1; q < e; ++q)
          if (!taken[q - b] && cpre_live_row(g, keys[q].second) && same(keys[q].second, r)) {
            taken[q - b] = 1;
            mem.push_back(keys[q].second);
          }
        if (mem.size() < 2) continue;
        std::sort(mem.begin(), mem.end());
        const int rc = check_dup_rows(g, ps, sz, mem, info, single, &rewrites);
        if (rc < 0) return -1;
        if (rc == 3) return 3;
        if (rc) result = 1;
      }
    }
    b = e;
  }
  ++g.act_now;
  return result;
}
