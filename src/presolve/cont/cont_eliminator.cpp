// Column eliminator of the continuous presolve. A column j with pivot entry
// p = a(r,j) in equality row r is expressed through the row,
// x(j) = (b(r) - sum a(r,k) x(k)) / p, and disappears with the row: every
// other row of j receives the multiple of row r that cancels j (entries may
// cancel, new ones are fill-in), and the costs of the row's columns absorb
// j's cost. j's bounds are not carried over, so j must be implied free by
// its rows; a two-entry row instead hands j's bounds to its other column.
#include <algorithm>
#include <cmath>

#include "presolve/cont/cont_presolve.h"

namespace {

inline bool fin(double v) { return v > -CPRE_FIN && v < CPRE_FIN; }

inline bool live_ent_row(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && g.colcnt[e.idx] >= 0;
}
inline bool live_ent_col(const genpredata &g, const cpre_ent &e) {
  return e.val != 0.0 && cpre_live_row(g, e.idx);
}

// The live entry of column (or row) idx in a list, or null. Fill-in is
// appended, so recent entries, the ones a chain of eliminations meets
// again, are found first from the back; a list holds one live entry per
// index.
cpre_ent *find_live(std::vector<cpre_ent> &list, int idx) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->idx == idx && it->val != 0.0) return &*it;
  return nullptr;
}

// Whether column j's bounds are implied by its equality rows.
bool implied_free_col(genpredata &g, int j) {
  const double lb = g.lb[j], ub = g.ub[j];
  if (lb <= -CPRE_FIN && ub >= CPRE_FIN) return true;
  double v = ub, w = lb;
  bool vt = false, wt = false;
  for (const cpre_ent &e : g.col[j]) {
    if (!live_ent_col(g, e) || g.rowtype[e.idx] != 0 || std::fabs(e.val) <= 1e-4) continue;
    double minf, maxf;
    int nmin, nmax;
    cpre_cached_activity(g, e.idx, j, e.val, &minf, &nmin, &maxf, &nmax);
    const double a = e.val, b = g.rhs[e.idx];
    const bool hasup = a > 0 ? nmin == 0 : nmax == 0;
    const bool haslo = a > 0 ? nmax == 0 : nmin == 0;
    if (hasup) {
      const double u = (b - (a > 0 ? minf : maxf)) / a;
      if ((vt ? u <= v : u <= v + 1e-10) && (v <= 1e8 || u / 1e8 >= v)) v = u, vt = true;
    }
    if (haslo) {
      const double l = (b - (a > 0 ? maxf : minf)) / a;
      if ((wt ? l >= w : l >= w - 1e-10) && (w >= -1e8 || l / 1e8 <= w)) w = l, wt = true;
    }
  }
  return (lb <= -CPRE_INF || (wt && w >= lb - 1e-10)) &&
         (ub >= CPRE_INF || (vt && v <= ub + 1e-10)) && v > w + g.feastol &&
         (lb <= -CPRE_FIN || ub >= CPRE_FIN || ub - lb > 100 * g.feastol);
}

// Bounds that a two-entry row p x(j) + s x(q) = b carries from j to q; false
// when the transfer is refused (bounds that cross, or implied bounds too far
// from q's own to be trusted).
bool transfer_bounds(const genpredata &g, int j, double p, int q, double s, double b, bool *has_lo,
                     double *lo_out, bool *has_up, double *up_out) {
  const double z = g.ztol;
  if (g.has_basis && g.cbas[j] < 0) return false;
  bool hL = false, hU = false;
  double L = 0, U = 0;
  const double lbj = g.lb[j], ubj = g.ub[j];
  if (p * s > 0) {
    if (lbj > -CPRE_FIN) hU = true, U = (b - p * lbj) / s;
    if (ubj < CPRE_FIN) hL = true, L = (b - p * ubj) / s;
  } else {
    if (lbj > -CPRE_FIN) hL = true, L = (b - p * lbj) / s;
    if (ubj < CPRE_FIN) hU = true, U = (b - p * ubj) / s;
  }
  const double lbq = g.lb[q], ubq = g.ub[q];
  if ((hL || lbq > -CPRE_FIN) && (hU || ubq < CPRE_FIN)) {
    const double lo = hL ? (lbq > -CPRE_FIN ? std::max(lbq, L) : L) : lbq;
    const double hi = hU ? (ubq < CPRE_FIN ? std::min(ubq, U) : U) : ubq;
    if (hi < lo - z) return false;
    if (hi - lo > 1000 &&
        (lo < std::max(lbq, 10 * lbj) || hi > std::min(ubq, 10 * ubj) || hi - lo > 1e6))
      return false;
  } else if (lbq <= -CPRE_FIN && hL) {
    if (L < -1000) return false;
  } else if (ubq >= CPRE_FIN && hU) {
    if (U > 1000) return false;
  }
  *has_lo = hL;
  *lo_out = L;
  *has_up = hU;
  *up_out = U;
  return true;
}

// Largest live magnitude of each row with the number of entries that
// reach it, kept up to date entry by entry, so that a long row growing by
// eliminations is not scanned again after each one; a row is scanned only
// when its last largest entry shrinks or goes.
struct row_max_track {
  std::vector<double> &rmax;
  std::vector<int> at_max;
  row_max_track(std::vector<double> &r, int m) : rmax(r), at_max(static_cast<size_t>(m), 0) {}
  void rescan(const genpredata &g, int i) {
    double r = 0;
    int c = 0;
    for (const cpre_ent &e : g.row[i]) {
      if (!live_ent_row(g, e)) continue;
      const double a = std::fabs(e.val);
      if (a > r) r = a, c = 1;
      else if (a == r) ++c;
    }
    rmax[i] = r;
    at_max[i] = c;
  }
  // Entry of row i changes magnitude from a to b (0: absent).
  void change(int i, double a, double b) {
    if (a != 0.0 && a == rmax[i]) --at_max[i];
    if (b > rmax[i]) rmax[i] = b, at_max[i] = 1;
    else if (b != 0.0 && b == rmax[i]) ++at_max[i];
  }
  bool stale(int i) const { return at_max[i] <= 0; }
};

// An entry of column k in a row of the pivot column: its position there and
// the entry in k's column list or in the row's list (whichever was walked).
struct met_ent {
  int pos;
  cpre_ent *col_ent;
  cpre_ent *row_ent;
  double val() const { return col_ent ? col_ent->val : row_ent->val; }
};

struct elim_state {
  std::vector<int> rowpos;   // per row: position in the pivot column, -1 none
  std::vector<double> colj;  // pivot column values by position
  std::vector<int> colrows;  // pivot column rows
  std::vector<char> met;     // per pivot column position: row holds the current k
  std::vector<double> rmax;  // row maxima of the pivot column's rows
  size_t rows_size = 0;      // entries (live or not) of the pivot column's rows
  std::vector<met_ent> found;  // entries of the current k in those rows
};

// The entries of column k (k in pivot row r) in the other rows of the pivot
// column, marked in s.met. The shorter side is walked: k's column, or the
// pivot column's rows, so that a column grown long by earlier eliminations
// is not walked again for every pivot row it lies in.
void collect_met(genpredata &g, elim_state &s, int r, int k, std::vector<met_ent> &out) {
  out.clear();
  std::fill(s.met.begin(), s.met.end(), 0);
  if (g.col[k].size() <= s.rows_size) {
    for (cpre_ent &e : g.col[k]) {
      if (e.idx == r || !live_ent_col(g, e)) continue;
      const int pos = s.rowpos[e.idx];
      if (pos < 0) continue;
      s.met[pos] = 1;
      out.push_back({pos, &e, nullptr});
    }
    return;
  }
  const int nc = static_cast<int>(s.colrows.size());
  for (int pos = 0; pos < nc; ++pos) {
    const int i = s.colrows[pos];
    if (i == r) continue;
    if (cpre_ent *f = find_live(g.row[i], k)) {
      s.met[pos] = 1;
      out.push_back({pos, nullptr, f});
    }
  }
}

// Acceptance of pivot (r, j, p): the numbers of every update and the net
// fill. Returns false to refuse.
bool sym_pivot(genpredata &g, elim_state &s, int r, int j, double p, int *net) {
  const double z = g.ztol, sz = std::sqrt(z);
  const int nc = static_cast<int>(s.colrows.size());
  int K = 1 - nc;
  for (const cpre_ent &er : g.row[r]) {
    if (!live_ent_row(g, er)) continue;
    --K;
    const int k = er.idx;
    if (k == j) continue;
    const double rho = er.val / p;
    collect_met(g, s, r, k, s.found);
    for (const met_ent &me : s.found) {
      const int pos = me.pos;
      const double R = s.rmax[pos], N = std::fabs(me.val() - s.colj[pos] * rho);
      const int L = g.rowlen[s.colrows[pos]];
      if (N < std::min(1.0, sz * R) * z) {
        --K;
      } else if (!(N >= std::min(1.0, R) * 1000 * z &&
                   (N < 100 * std::max(10.0, R) || (L <= 3 && N <= 1e8)))) {
        return false;
      }
    }
    for (int pos = 0; pos < nc; ++pos) {
      if (s.colrows[pos] == r || s.met[pos]) continue;
      const double R = s.rmax[pos], N = std::fabs(rho * s.colj[pos]);
      if (N >= std::min(1.0, sz * R) * z) {
        const int L = g.rowlen[s.colrows[pos]];
        if (N < std::min(1.0, R) * 1000 * z || (N >= 100 * std::max(10.0, R) && L > 3) || N > 1e8)
          return false;
        ++K;
      }
    }
  }
  *net = K;
  return true;
}

// Substitutes column j out through row r (pivot p); the record is pushed.
void do_pivot(genpredata &g, elim_state &s, row_max_track &rt, genpre_size *sz, int r, int j,
              double p) {
  const double z = g.ztol, rho0 = g.rhs[r] / p;
  g.objconst += g.cost[j] * rho0;
  const int nc = static_cast<int>(s.colrows.size());
  for (const cpre_ent &er : g.row[r]) {
    if (!live_ent_row(g, er) || er.idx == j) continue;
    const int k = er.idx;
    const double rho = er.val / p;
    g.cost[k] -= g.cost[j] * rho;
    collect_met(g, s, r, k, s.found);
    for (const met_ent &me : s.found) {
      const int pos = me.pos, i = s.colrows[pos];
      cpre_ent *e = me.col_ent ? me.col_ent : find_live(g.col[k], i);
      cpre_ent *f = me.row_ent ? me.row_ent : find_live(g.row[i], k);
      double nv = e->val - s.colj[pos] * rho;
      if (std::fabs(nv) < 10 * z) nv = 0.0;
      f->val = nv;
      rt.change(i, std::fabs(e->val), std::fabs(nv));
      e->val = nv;
      if (nv == 0.0) {
        --g.colcnt[k];
        --g.rowlen[i];
        --sz->nnz;
      }
    }
    for (int pos = 0; pos < nc; ++pos) {
      const int i = s.colrows[pos];
      if (i == r || s.met[pos]) continue;
      const double nv = -rho * s.colj[pos];
      if (std::fabs(nv) <= 10 * z) continue;
      g.col[k].push_back({i, nv});
      g.row[i].push_back({k, nv});
      rt.change(i, 0.0, std::fabs(nv));
      ++g.colcnt[k];
      ++g.rowlen[i];
      ++sz->nnz;
    }
  }
  for (int pos = 0; pos < nc; ++pos) {
    const int i = s.colrows[pos];
    if (i == r) continue;
    g.rhs[i] -= rho0 * s.colj[pos];
    if (cpre_ent *f = find_live(g.row[i], j)) {
      rt.change(i, std::fabs(f->val), 0.0);
      f->val = 0.0;
    }
    --g.rowlen[i];
    --sz->nnz;
  }
  for (cpre_ent &e : g.col[j])
    if (e.idx != r) e.val = 0.0;
  // The rows of j changed; the pivot row's columns changed their entries
  // there and their costs, which the passes read on short columns only.
  for (int pos = 0; pos < nc; ++pos) cpre_mark_row(g, s.colrows[pos]);
  for (const cpre_ent &er : g.row[r])
    if (live_ent_row(g, er) && er.idx != j) cpre_mark_count(g, er.idx);
}

// What the tests of one candidate column found.
struct elim_pick {
  int r = -1;     // pivot row
  double pa = 0;  // pivot
  int q = -1;     // column that takes j's bounds through a two-entry row, -1 none
  bool has_lo = false, has_up = false;  // sides handed to q
  double qlo = 0, qup = 0;              // their values
  bool over = false;                    // refused for its fill alone
};

// The tests of column j as a pivot column under fill limit M: a stable
// pivot row, implied bounds (or a two-entry row to hand them on) and the
// fill. True when j may go; its column is then laid out in s.
bool elim_test(genpredata &g, elim_state &s, const std::vector<double> &rmaxc, int j, int M,
               elim_pick &pk) {
  // A column that meets a quadratic row is left where it is.
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e) && cpre_nl_row(g, e.idx)) return false;
  // Pivot row: shortest stable equality row of j.
  int r = -1;
  double pa = 0, amax = 0, amin = 1e300;
  for (const cpre_ent &e : g.col[j]) {
    if (!live_ent_col(g, e)) continue;
    const double a = std::fabs(e.val);
    amax = std::max(amax, a);
    if (a > 1e-10) amin = std::min(amin, a);
    const int i = e.idx, L = g.rowlen[i];
    if (g.rowtype[i] != 0 || std::fabs(g.rhs[i]) >= 1e8) continue;
    if (g.has_basis && g.rbas[i] >= 0) continue;
    const double R = rmaxc[i];
    if (!(a >= 0.001 * R || L == 2 || (a >= 0.001 * R / 100 && L <= 4))) continue;
    if (r < 0 || L < g.rowlen[r] || (L == g.rowlen[r] && a > std::fabs(pa))) r = i, pa = e.val;
  }
  if (r < 0 || !(amin > 1e-8 * std::fabs(pa)) || !(amax < 1e8 * std::fabs(pa))) return false;
  pk.r = r, pk.pa = pa;
  // Without implied bounds j can only go through a two-entry row, which
  // hands its bounds to the other column q of the row.
  if (!implied_free_col(g, j)) {
    if (g.rowlen[r] != 2) return false;
    int q = -1;
    double s_q = 0;
    for (const cpre_ent &e : g.row[r])
      if (live_ent_row(g, e) && e.idx != j) q = e.idx, s_q = e.val;
    // Bounds are not handed to a protected nonlinear column.
    if (q < 0 || (g.protect_nl && cpre_nl_col(g, q)) ||
        !transfer_bounds(g, j, pa, q, s_q, g.rhs[r], &pk.has_lo, &pk.qlo, &pk.has_up, &pk.qup))
      return false;
    pk.q = q;
  }
  s.colrows.clear();
  s.colj.clear();
  s.rmax.clear();
  for (const cpre_ent &e : g.col[j])
    if (live_ent_col(g, e)) {
      s.rowpos[e.idx] = static_cast<int>(s.colrows.size());
      s.colrows.push_back(e.idx);
      s.colj.push_back(e.val);
      s.rmax.push_back(rmaxc[e.idx]);
    }
  s.met.assign(s.colrows.size(), 0);
  s.rows_size = 0;
  for (int i : s.colrows) s.rows_size += g.row[i].size();
  int K = 0;
  const bool stable = sym_pivot(g, s, r, j, pa, &K);
  pk.over = stable && K > M;
  if (stable && K <= M) return true;
  for (int i : s.colrows) s.rowpos[i] = -1;
  return false;
}

// Candidates of a sweep (columns of 2..J live entries), ordered by key,
// then index: short columns, and columns with a short row, first. Keys lie
// in 1..m, so a counting sort does.
void order_candidates(const genpredata &g, int J, std::vector<std::pair<long long, int>> &cand,
                      std::vector<std::pair<long long, int>> &order,
                      std::vector<int> &bucket_start) {
  cand.clear();
  bucket_start.assign(static_cast<size_t>(g.m) + 2, 0);
  for (int j = 0; j < g.ncol; ++j) {
    const int len = g.colcnt[j];
    if (len < 2 || len > J || g.lb[j] == g.ub[j] || cpre_nl_col(g, j)) continue;
    long long key = len;
    if (len >= 4) {
      int rmin = g.ncol;
      for (const cpre_ent &e : g.col[j])
        if (live_ent_col(g, e)) rmin = std::min(rmin, g.rowlen[e.idx]);
      key = rmin < 4 ? rmin : 1LL * (len - 1) * (rmin - 1);
    }
    key = std::min<long long>(std::max(key, 1LL), g.m);
    cand.push_back({key, j});
    ++bucket_start[key + 1];
  }
  for (int k = 1; k <= g.m + 1; ++k) bucket_start[k] += bucket_start[k - 1];
  order.resize(cand.size());
  for (const auto &c : cand) order[bucket_start[c.first]++] = c;
  cand.swap(order);
}

}  // namespace

int genpre_eliminator(genpredata &g, cont_poststack *ps, genpre_size *sz, int fill,
                      int *infeasible, const cpre_poll *poll) {
  *infeasible = 0;
  if (fill <= 0) return 0;
  // The caller's clock is asked every kPollEvery tested columns; when it
  // says stop, the eliminator ends between two eliminations.
  constexpr int kPollEvery = 256;
  int until_poll = kPollEvery;
  auto time_up = [&]() {
    if (!poll || --until_poll > 0) return false;
    until_poll = kPollEvery;
    return poll->stop(poll->data) != 0;
  };
  elim_state s;
  s.rowpos.assign(g.m, -1);
  ++g.act_now;
  // Row maxima, kept current for the rows an elimination changes.
  std::vector<double> rmaxc(g.m, 0.0);
  row_max_track rt(rmaxc, g.m);
  for (int i = 0; i < g.m; ++i)
    if (cpre_live_row(g, i)) rt.rescan(g, i);
  int result = 0;
  // Rounds of growing column length and fill limits.
  const int sched_len[] = {2, 8, 32};
  const int sched_fill[] = {10, 10, 40};
  std::vector<std::pair<long long, int>> cand, order;
  // A column refused at time seen[j] is refused again while none of its rows
  // has changed since (changed[i]) and no wider change happened (all_changed),
  // unless the fill limit that refused it (over_fill[j]) has grown: the
  // later sweeps test only the columns near an elimination.
  int clock = 0, all_changed = 0, last_fill = 0;
  std::vector<int> changed(g.m, 0), seen(g.ncol, -1);
  std::vector<char> over_fill(g.ncol, 0);
  std::vector<int> bucket_start;
  auto stamp_rows = [&](int k) {
    for (const cpre_ent &e : g.col[k])
      if (e.val != 0.0) changed[e.idx] = clock;
  };
  auto unchanged = [&](int j) {
    if (seen[j] < all_changed) return false;
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e) && changed[e.idx] > seen[j]) return false;
    return true;
  };
  // Refusals kept from call to call (elim_seen, elim_cnt, elim_fill of the
  // working record): a refusal stands while the column's entry count is the
  // same, none of its rows has changed (change marks) and the fill limit
  // that refused it has not grown. Row maxima taken before a row last
  // changed (rmax_tick) make a refusal that is not kept.
  std::vector<int64_t> rmax_tick(g.m, g.tick);
  auto note_refusal = [&](int j, int fill_limit) {
    g.elim_seen[j] = -1;
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e) && g.row_tick[e.idx] > rmax_tick[e.idx]) return;
    g.elim_seen[j] = g.tick;
    g.elim_cnt[j] = g.colcnt[j];
    g.elim_fill[j] = fill_limit;
  };
  auto refusal_holds = [&](int j, int fill_limit) {
    const int64_t t = g.elim_seen[j];
    if (t < 0 || g.colcnt[j] != g.elim_cnt[j]) return false;
    if (g.elim_fill[j] >= 0 && fill_limit > g.elim_fill[j]) return false;
    for (const cpre_ent &e : g.col[j])
      if (live_ent_col(g, e) && !cpre_row_unchanged(g, e.idx, t)) return false;
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    const int J = sched_len[round], M = std::min(sched_fill[round], fill);
    if (M > last_fill)
      for (int j = 0; j < g.ncol; ++j)
        if (over_fill[j]) seen[j] = -1, over_fill[j] = 0;
    last_fill = M;
    for (;;) {
      order_candidates(g, J, cand, order, bucket_start);
      int done = 0;
      for (const auto &c : cand) {
        const int j = c.second;
        if (time_up()) {
          ++g.act_now;
          return result;
        }
        if (g.colcnt[j] < 2 || g.colcnt[j] > J) continue;
        if (g.has_basis && g.cbas[j] < 0) continue;
        if (unchanged(j)) continue;
        // A refusal whose every input is as it was stands: the column is
        // passed by as if tested again.
        if (refusal_holds(j, M)) {
          seen[j] = clock;
          if (g.elim_fill[j] >= 0) over_fill[j] = 1;
          continue;
        }
        seen[j] = clock;
        elim_pick pk;
        if (!elim_test(g, s, rmaxc, j, M, pk)) {
          if (pk.over) over_fill[j] = 1;
          note_refusal(j, pk.over ? M : -1);
          continue;
        }
        const int r = pk.r, q = pk.q;
        const double pa = pk.pa;
        const bool has_lo = pk.has_lo, has_up = pk.has_up;
        double qlo = pk.qlo, qup = pk.qup;
        if (!genpre_store_elimination_row(g, ps, r, j, q)) {
          for (int i : s.colrows) s.rowpos[i] = -1;
          return 3;
        }
        cpre_touch_col(g, j);
        ++clock;
        for (int i : s.colrows) changed[i] = clock;
        do_pivot(g, s, rt, sz, r, j, pa);
        for (int i : s.colrows) {
          s.rowpos[i] = -1;
          if (rt.stale(i)) rt.rescan(g, i);
        }
        if (!genpre_delete_row(r, g, ps, sz, 1)) return 3;
        g.colcnt[j] = -1;
        for (int i : s.colrows) rmax_tick[i] = g.tick;
        --sz->cols;
        ++done;
        result = 1;
        if (q >= 0) {
          cpre_touch_col(g, q);
          stamp_rows(q);
          // A nonlinear column gets its new bounds widened a little, so
          // that its functions are not evaluated right at the edge.
          const bool nl = cpre_nl_col(g, q);
          const double f = g.feastol;
          if (!nl) {
            cpre_transfer_bounds(g, q, has_lo, qlo, has_up, qup);
          } else {
            if (has_lo && qlo > g.lb[q]) {
              qlo *= 1 - f / 10;
              if (std::fabs(qlo) < 1 && qlo != 0.0) qlo -= f;
              g.lb[q] = qlo;
            }
            if (has_up && qup < g.ub[q]) {
              qup *= 1 + f / 10;
              if (std::fabs(qup) < 1) qup += f;
              g.ub[q] = qup;
            }
            cpre_mark_col(g, q);
          }
          if (g.lb[q] > g.ub[q] + g.feastol) {
            *infeasible = 1;
            return result;
          }
          if (std::fabs(g.lb[q] - g.ub[q]) < g.ztol) {
            std::vector<int> qrows;
            for (const cpre_ent &e : g.col[q])
              if (live_ent_col(g, e)) qrows.push_back(e.idx);
            const int rc = genpre_check_col_j(q, g, ps, sz);
            for (int i : qrows)
              if (cpre_live_row(g, i)) rt.rescan(g, i);
            ++g.act_now;
            all_changed = clock + 1;
            ++clock;
            if (rc == 3) return 3;
            if (rc < 0) {
              *infeasible = 1;
              return result;
            }
          }
        }
      }
      if (!done) break;
    }
  }
  ++g.act_now;
  return result;
}
