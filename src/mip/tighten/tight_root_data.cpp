// Root reduced-cost and dual data (bnb_setup_ini_data): after every solve of
// the root relaxation the root point, reduced costs, objective and duals are
// recorded with two single-precision arrays of per-column up and down costs,
// lower bounds on what the objective must rise when a column moves one unit
// off its bound. Successive root solves strengthen them (update_rc): what an
// earlier solve proved is kept when fixings and cuts change the relaxation;
// the rows of a column and the conflict graph add further costs. The root
// reduced-cost and dual fixing passes read nothing else.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pool/cgraph.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

bool is_binary(const bnbdata *b, int j) {
  const int k = ipos(b, j);
  return k >= 0 && b->lb[j] == 0.0 && b->ub[j] == 1.0;
}

// First recording (or a nonlinear model): plain reduced costs.
void first_recording(bnbdata *b, tight_state *t, const double *d, const double *y) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  for (int j = 0; j < lp.n; ++j) {
    b->root_up[j] = b->root_down[j] = 0.0f;
    const double w = s * d[j];
    if (w >= 0) b->root_up[j] = static_cast<float>(w);
    else b->root_down[j] = static_cast<float>(w);
  }
  t->ngsnap = 0;
  for (int j = 0; j < lp.n; ++j) {
    if (ipos(b, j) < 0 || b->ub[j] - b->lb[j] <= 1.5) continue;
    t->gsnap_col[t->ngsnap] = j;
    t->gsnap_lb[t->ngsnap] = static_cast<int>(std::max(b->lb[j], -2147483648.0));
    t->gsnap_ub[t->ngsnap++] = static_cast<int>(std::min(b->ub[j], 2147483647.0));
  }
  if (b->root_row_dual && y)
    for (int i = 0; i < lp.m; ++i) {
      const bool keep = (lp.rowflags[i] & ROWF_INTCOEF) && lp.rowtype[i] != LPD_ROW_EQ &&
                        lp.rowtype[i] != LPD_ROW_FREE;
      b->root_row_dual[i] = keep ? static_cast<float>(s * y[i]) : 0.0f;
    }
}

// Whether every slack row i can take is a whole number: integer columns
// only (its coefficients are integral) and an integral right-hand side.
bool whole_slack(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  if (!lp.arow) return false;
  if (std::fabs(b->rhs[i] - std::round(b->rhs[i])) > 1e-9) return false;
  const colview r = row(lp, i);
  for (int t = 0; t < r.len; ++t)
    if (r.vals[t] != 0.0 && ipos(b, r.rows[t]) < 0) return false;
  return true;
}

// Strengthens the up and down costs from a new solve.
void update_rc(bnbdata *b, tight_state *t, const double *d, const double *y, double zprev,
               int mode) {
  const lpdata &lp = b->lp;
  const double s = sense(b), g = s * zprev, Z = b->root_obj;
  int snap = 0;
  for (int j = 0; j < lp.n; ++j) {
    const bool in_snap = snap < t->ngsnap && t->gsnap_col[snap] == j;
    if (b->lb[j] == b->ub[j]) {
      b->root_up[j] = b->root_down[j] = 0.0f;
      if (in_snap) ++snap;
      continue;
    }
    if (ipos(b, j) < 0) {
      if (mode == 1) {
        b->root_up[j] = b->root_down[j] = 0.0f;
        const double w = s * d[j];
        if (w < 0) b->root_down[j] = static_cast<float>(w);
        else b->root_up[j] = static_cast<float>(w);
      }
      continue;
    }
    double o = s * d[j];
    if ((o < 0 && b->ub[j] >= INF) || (o > 0 && b->lb[j] <= -INF)) o = 0;
    double r = b->root_up[j], t_, v;
    if (in_snap && t->gsnap_lb[snap] > ILO) {
      t_ = (1 + b->lb[j] - t->gsnap_lb[snap]) * r + zprev, v = t_ - r;
    } else {
      t_ = zprev + r, v = Z;
    }
    double cand = 0.0;
    if (s * t_ > s * Z) {
      if (s * Z > g) r = t_ - std::max(v, Z);
      cand = std::max(0.0, r);
    }
    b->root_up[j] = static_cast<float>(std::max(cand, o));
    double a = b->root_down[j], B, Dv;
    if (in_snap && t->gsnap_ub[snap] < IUP) {
      B = (b->ub[j] - 1 - t->gsnap_ub[snap]) * a + zprev, Dv = a + B;
    } else {
      B = zprev - a, Dv = Z;
    }
    double dc = 0.0;
    if (s * B > s * Z) {
      if (s * Z > g) a = std::max(Z, Dv) - B;
      dc = std::min(0.0, a);
    }
    b->root_down[j] = static_cast<float>(std::min(dc, o));
    if (in_snap) {
      if (b->lb[j] > ILO) t->gsnap_lb[snap] = static_cast<int>(b->lb[j]);
      if (b->ub[j] < IUP) t->gsnap_ub[snap] = static_cast<int>(b->ub[j]);
      ++snap;
    }
  }
  if (!b->root_row_dual || !y) return;
  for (int i = 0; i < lp.m; ++i) {
    const int ty = lp.rowtype[i];
    if (!(lp.rowflags[i] & ROWF_INTCOEF) || (ty != 1 && ty != -1)) {
      b->root_row_dual[i] = 0.0f;
      continue;
    }
    double h = s * y[i];
    if ((h < 0 && ty == -1) || (h > 0 && ty == 1)) h = 0;
    // A value carried from an earlier solve is the cost of the first whole
    // unit of slack: it bounds slacks of one unit or more, not a fraction of
    // one. A row that may be left a fraction of a unit keeps this solve's
    // own dual, which bounds every slack.
    if (!whole_slack(b, i)) {
      b->root_row_dual[i] = static_cast<float>(ty == 1 ? -std::fabs(h) : std::fabs(h));
      continue;
    }
    const double p = std::fabs(b->root_row_dual[i]), o = (g + p) * s;
    double cand = 0.0;
    if (s * o > s * Z) cand = std::max(0.0, s * Z > g ? std::fabs(Z - o) : p);
    const double v = std::max(cand, std::fabs(h));
    b->root_row_dual[i] = static_cast<float>(ty == 1 ? -v : v);
  }
}

// Whether neighbour column k may be counted under the mark rule.
bool mark_allows(const int *marks, int marktype, int j, int k) {
  if (!marks) return true;
  if (marktype == 0) return marks[k] == 0;
  if (marktype == 1) return marks[k] >= 0;
  return marks[k] != j + 1;
}

void mark_counted(int *marks, int marktype, int j, int k, int n, int *list, int *listcount) {
  if (!marks) return;
  if (marktype == 0) marks[k] = 1;
  else if (marktype == 1) marks[k] = marks[k] == 0 ? -(n + 1) : -marks[k];
  else marks[k] = j + 1;
  if (list && listcount) list[(*listcount)++] = k;
}

}  // namespace

// Conflict-graph losses of binary j: moving j to a literal forces its
// neighbours off their relaxation sides. With marks, columns are counted
// once under the mark rule and listed so the caller can restore the marks.
void improve_rc_use_probe_graph(bnbdata *b, int j, int *buf, const double *d, double *down,
                                double *up, double tol, int *marks, int *list, int *listcount,
                                int marktype) {
  (void)buf, (void)tol;
  cgraph *g = static_cast<cgraph *>(b->cgraph);
  if (!g || !is_binary(b, j)) return;
  const int n = b->lp.n;
  const double s = sense(b);
  for (int side = 0; side < 2; ++side) {
    const int lit = side == 0 ? j + n : j;
    int head = -1, *next = nullptr, *target = nullptr;
    cgraph_get_prt_adj_edges(g, lit, &head, &next, &target);
    for (int e = head; e >= 0; e = next[e]) {
      const int t = target[e], k = t < n ? t : t - n;
      if (ipos(b, k) < 0 || b->lb[k] == b->ub[k] || !mark_allows(marks, marktype, j, k)) continue;
      const double w = s * d[k];
      double add = 0.0;
      if (t < n && w < -1e-5) add = -w;       // neighbour literal k = 1 is forced false
      if (t >= n && w > 1e-5) add = w;        // neighbour literal k = 0 is forced false
      if (add == 0.0) continue;
      (side == 0 ? *down : *up) += add;
      mark_counted(marks, marktype, j, k, n, list, listcount);
    }
  }
}

namespace {

constexpr double COST_EPS = 1e-5;   // least cost worth adding
constexpr double WANT_EPS = 1e-8;   // least reduced cost that pulls a member off its bound

bool unfixed_binary(const bnbdata *b, int j) { return is_binary(b, j); }

// Costliest-false member of each set row: the member whose literal being
// forced false loses the most reduced cost (none: col -1).
struct costliest {
  std::vector<int> col;
  std::vector<double> cost;
};

costliest find_costliest(bnbdata *b, const double *d, std::vector<int> &appear,
                         std::vector<int> &listed) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  costliest c{std::vector<int>(lp.m, -1), std::vector<double>(lp.m, 0.0)};
  for (int i = 0; i < lp.m; ++i) {
    const int sg = set_row_sign(lp, i);
    if (!sg) continue;
    const colview r = row(lp, i);
    for (int u = 0; u < r.len; ++u) {
      const int k = r.rows[u];
      if (!unfixed_binary(b, k)) continue;
      if (appear[k]++ == 0) listed.push_back(k);
      const double q = sg * r.vals[u], w = s * d[k];
      const double K = (q > 0 && w < -WANT_EPS) ? -w : (q < 0 && w > WANT_EPS) ? w : 0.0;
      if (K > c.cost[i]) c.cost[i] = K, c.col[i] = k;
    }
  }
  return c;
}

// Set rows: moving binary j onto its literal in a set row forces every
// other literal of the row false, so the costliest-false members of j's
// set rows (each counted once) and j's conflict-graph neighbours add to its
// up cost (or its down cost, for rows holding j complemented). The rows
// are read from their class codes, which is all this step needs.
void set_row_costs(bnbdata *b, const double *d, double top) {
  const lpdata &lp = b->lp;
  const int n = lp.n;
  const double s = sense(b);
  std::vector<int> appear(n, 0), listed, counted;
  const costliest c = find_costliest(b, d, appear, listed);
  for (const int j : listed) {
    double Sp = 0.0, Sm = 0.0;
    counted.clear();
    const colview col = column(lp, j);
    for (int t = 0; t < col.len; ++t) {
      const int i = col.rows[t], sg = set_row_sign(lp, i), k = sg ? c.col[i] : -1;
      if (k < 0 || k == j || c.cost[i] <= COST_EPS || appear[k] < 0) continue;
      appear[k] = -appear[k];
      counted.push_back(k);
      (sg * col.vals[t] > 0 ? Sp : Sm) += c.cost[i];
    }
    if (Sp > COST_EPS || Sm > COST_EPS) {
      int cnt = static_cast<int>(counted.size());
      counted.resize(counted.size() + static_cast<size_t>(n));
      improve_rc_use_probe_graph(b, j, nullptr, d, &Sm, &Sp, COST_EPS, appear.data(),
                                 counted.data(), &cnt, 1);
      counted.resize(static_cast<size_t>(cnt));
    }
    if (Sp > COST_EPS)
      b->root_up[j] = static_cast<float>(std::max<double>(b->root_up[j], (d[j] + top) * s + Sp));
    else if (Sm > COST_EPS)
      b->root_down[j] =
          static_cast<float>(std::min<double>(b->root_down[j], -((top - d[j]) * s + Sm)));
    for (const int k : counted) appear[k] = appear[k] == -(n + 1) ? 0 : -appear[k];
  }
}

// Working right-hand side of row i with its fixed columns moved out, and
// whether every other unfixed member k of the row (other than j) has lb 0
// and a coefficient of the row's sign.
double free_rhs(const bnbdata *b, const colview &r, int i) {
  double K = b->rhs[i];
  for (int u = 0; u < r.len; ++u)
    if (b->lb[r.rows[u]] == b->ub[r.rows[u]]) K -= r.vals[u] * b->lb[r.rows[u]];
  return K;
}

// Variable-upper-bound style rows of binary j (classes 7, 19, 20, 27): with
// the row's right-hand side 0 and j's coefficient against the row, j at 0
// holds every other member at 0; with the right-hand side equal to j's
// coefficient, j at 1 does. Members whose reduced costs pull them up lose
// their whole range then. seen marks the columns already counted for j.
void vub_row_costs(bnbdata *b, const double *d, int j, int i, double a, double &Dn, double &Up,
                   std::vector<int> &seen) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  const int ty = lp.rowtype[i];
  const colview r = row(lp, i);
  for (int u = 0; u < r.len; ++u) {
    const int k = r.rows[u];
    if (k == j || b->lb[k] == b->ub[k]) continue;
    if (b->lb[k] != 0.0 || r.vals[u] * ty < 0) return;
  }
  const double K = free_rhs(b, r, i);
  double *into = nullptr;
  if (ty * a <= 0 && std::fabs(K) < b->zero_tol) into = &Dn;
  else if (ty * a > 0 && std::fabs(K - a) < b->zero_tol) into = &Up;
  if (!into) return;
  for (int u = 0; u < r.len; ++u) {
    const int k = r.rows[u];
    if (k == j || b->lb[k] == b->ub[k] || seen[k] == j + 1) continue;
    const double wk = s * d[k];
    if (b->ub[k] < 1e8 && wk < -WANT_EPS) *into += -wk * b->ub[k], seen[k] = j + 1;
  }
}

// Two-member rows (class 12) of binary j with one column k that is not a
// binary: a*x_j + b*x_k against a zero right-hand side links x_k to x_j.
void link_row_costs(bnbdata *b, const double *d, int j, int i, double a, double &Dn, double &Up,
                    std::vector<int> &seen) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  const int ty = lp.rowtype[i];
  const colview r = row(lp, i);
  int k = -1;
  double bk = 0.0;
  for (int u = 0; u < r.len; ++u) {
    const int c = r.rows[u];
    if (c == j || b->lb[c] == b->ub[c]) continue;
    if (k >= 0) return;  // more than one other unfixed member
    k = c, bk = r.vals[u];
  }
  if (k < 0 || b->lb[k] != 0.0 || (ipos(b, k) >= 0 && b->ub[k] < 2)) return;
  const double K = free_rhs(b, r, i), wk = s * d[k];
  if (!(b->ub[k] < 1e8) || ty * bk <= 0) return;
  if (std::fabs(K) <= b->zero_tol && ty * a < 0) {
    if (wk < -WANT_EPS) {
      if (seen[k] != j + 1) Dn += -wk * b->ub[k], seen[k] = j + 1;
    } else if (wk > WANT_EPS && column(lp, j).len == 1 && s * cost(b)[j] > 0) {
      const double P = std::min(-a / bk, b->ub[k]);
      double O = s * cost(b)[j];
      if ((d[k] * P - cost(b)[j]) * s < 0) O = wk * P;
      if (O > b->root_up[j] + COST_EPS) b->root_up[j] = static_cast<float>(O);
    }
  } else if (std::fabs(K - a) <= b->zero_tol && ty * a > 0 && wk < -WANT_EPS &&
             seen[k] != j + 1) {
    Up += -wk * b->ub[k], seen[k] = j + 1;
  }
}

// Rows of one big coefficient (class 6): a big integer member against unit
// members. A unit member moving into the row forces the big member off its
// relaxation side, and the big member moving out of it forces every unit
// member that the reduced costs pull into the row off its side.
void big_member_costs(bnbdata *b, const double *d, double v) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  for (int i = 0; i < lp.m; ++i) {
    if (row_class(lp, i) != 6) continue;
    const double rs = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
    const colview r = row(lp, i);
    int big = -1, nbig = 0;
    double H = 0.0, S = 0.0, abig = 0.0;
    for (int u = 0; u < r.len; ++u) {
      const int k = r.rows[u];
      if (ipos(b, k) < 0 || b->lb[k] == b->ub[k]) continue;
      const double a = r.vals[u], w = s * d[k];
      const bool against = (rs * a > 0 && w < -COST_EPS) || (rs * a < 0 && w > COST_EPS);
      if (std::fabs(a) > 1.5) {
        ++nbig, big = k, abig = a;
        H = against ? std::fabs(w) : 0.0;
      } else if (against) {
        S += std::fabs(w);
      }
    }
    if (nbig != 1) continue;
    if (H > COST_EPS) {
      for (int u = 0; u < r.len; ++u) {
        const int k = r.rows[u];
        const double a = r.vals[u], w = s * d[k];
        if (ipos(b, k) < 0 || b->lb[k] == b->ub[k] || std::fabs(a) != 1.0) continue;
        if (rs * a > 0)
          b->root_up[k] = static_cast<float>(
              std::max<double>(b->root_up[k], H + v + std::max(0.0, w)));
        else
          b->root_down[k] = static_cast<float>(
              std::min<double>(b->root_down[k], -(H + v + std::max(0.0, -w))));
      }
    } else if (S > COST_EPS) {
      const double w = s * d[big];
      if (rs * abig > 0)
        b->root_up[big] =
            static_cast<float>(std::max<double>(b->root_up[big], S + v + std::max(0.0, w)));
      else
        b->root_down[big] =
            static_cast<float>(std::min<double>(b->root_down[big], -(S + v + std::max(0.0, -w))));
    }
  }
}

// A zero right-hand-side equality (class 1) over integer members that sit
// at 0 from below: a member raised on one side needs a member raised on the
// other. Only members with lower bound exactly 0 qualify: a member that may
// go negative could balance the row from its own side.
bool zero_balance_row(const bnbdata *b, int i) {
  const lpdata &lp = b->lp;
  if (row_class(lp, i) != 1 || lp.rowtype[i] != LPD_ROW_EQ || b->rhs[i] != 0.0) return false;
  const colview r = row(lp, i);
  for (int u = 0; u < r.len; ++u)
    if (ipos(b, r.rows[u]) < 0 || b->lb[r.rows[u]] != 0.0) return false;
  return true;
}

void zero_rhs_costs(bnbdata *b, const double *d, double top) {
  const lpdata &lp = b->lp;
  const double s = sense(b);
  for (int i = 0; i < lp.m; ++i) {
    if (!zero_balance_row(b, i)) continue;
    const colview r = row(lp, i);
    double Gp = INF, Gn = INF;
    for (int u = 0; u < r.len; ++u) {
      const int k = r.rows[u];
      if (b->lb[k] == b->ub[k]) continue;
      double &G = r.vals[u] > 0 ? Gp : Gn;
      G = std::min(G, std::max(0.0, s * d[k]));
    }
    if (Gp >= INF) Gp = 0.0;
    if (Gn >= INF) Gn = 0.0;
    if (!(Gp > COST_EPS) && !(Gn > COST_EPS)) continue;
    for (int u = 0; u < r.len; ++u) {
      const int k = r.rows[u];
      if (b->lb[k] == b->ub[k]) continue;
      const double G = r.vals[u] < 0 ? Gp : Gn;
      if (G > COST_EPS)
        b->root_up[k] =
            static_cast<float>(std::max<double>(b->root_up[k], (d[k] + top) * s + G));
    }
  }
}

// Passes carrying up and down costs across zero right-hand-side equalities
// and set rows until nothing changes (at most 10).
void propagate_costs(bnbdata *b) {
  const lpdata &lp = b->lp;
  for (int pass = 0; pass < 10; ++pass) {
    bool changed = false;
    for (int i = 0; i < lp.m; ++i) {
      const colview r = row(lp, i);
      if (zero_balance_row(b, i)) {
        double Hp = INF, Hn = INF;
        for (int u = 0; u < r.len; ++u) {
          const int k = r.rows[u];
          if (b->lb[k] == b->ub[k]) continue;
          double &H = r.vals[u] > 0 ? Hp : Hn;
          H = std::min<double>(H, b->root_up[k]);
        }
        if (Hp >= INF || Hn >= INF) continue;
        const double raise_neg = Hp > std::max(1e-7, Hn) ? Hp : 0.0;
        const double raise_pos = Hn > std::max(1e-7, Hp) ? Hn : 0.0;
        for (int u = 0; u < r.len; ++u) {
          const int k = r.rows[u];
          if (b->lb[k] == b->ub[k]) continue;
          const double H = r.vals[u] < 0 ? raise_neg : raise_pos;
          const float f = static_cast<float>(H);
          if (H > 0 && f > b->root_up[k]) b->root_up[k] = f, changed = true;
        }
        continue;
      }
      const int sg = set_row_sign(lp, i);
      if (!sg) continue;
      double L = INF, K = -1.0;
      int I = -1;
      for (int u = 0; u < r.len; ++u) {
        const int k = r.rows[u];
        if (ipos(b, k) < 0 || b->lb[k] == b->ub[k]) continue;
        const double q = sg * r.vals[u];
        const double tru = q > 0 ? b->root_up[k] : -double(b->root_down[k]);
        const double fal = q > 0 ? -double(b->root_down[k]) : b->root_up[k];
        L = std::min(L, tru);
        if (fal > K) K = fal, I = k;
      }
      if (I < 0 || !(K > std::max(L + COST_EPS, COST_EPS))) continue;
      const float f = static_cast<float>(K);
      for (int u = 0; u < r.len; ++u) {
        const int k = r.rows[u];
        if (k == I || ipos(b, k) < 0 || b->lb[k] == b->ub[k]) continue;
        if (sg * r.vals[u] > 0) {
          if (f > b->root_up[k]) b->root_up[k] = f, changed = true;
        } else if (-f < b->root_down[k]) {
          b->root_down[k] = -f, changed = true;
        }
      }
    }
    if (!changed) break;
  }
}

// Row strengthening of the up and down costs: set rows, variable-upper-bound
// and two-member link rows, rows of one big coefficient, zero right-hand-side
// equalities and the conflict graph, then passes that carry the costs along
// set rows and zero right-hand-side equalities.
void update_rc_use_rows(bnbdata *b, const double *d, double dualobj) {
  if (b->lp.is_nonlinear) return;
  const lpdata &lp = b->lp;
  const double s = sense(b);
  const double top = bnb_cal_dual_obj_top(b, d, dualobj) - b->root_obj, v = s * top;
  set_row_costs(b, d, top);
  std::vector<int> seen(static_cast<size_t>(lp.n), 0);
  for (int q = 0; q < b->ip.nint; ++q) {
    const int j = b->ip.intlist[q];
    if (!is_binary(b, j)) continue;
    const double w = s * d[j];
    double Dn = v - std::min(w, 0.0), Up = v + std::max(w, 0.0);
    const colview c = column(lp, j);
    for (int t = 0; t < c.len; ++t) {
      const int i = c.rows[t], cls = row_class(lp, i), ty = lp.rowtype[i];
      if ((lp.rowflags[i] & ROWF_SCLINK) || (ty != 1 && ty != -1)) continue;
      if (cls == 7 || cls == 19 || cls == 20 || cls == 27)
        vub_row_costs(b, d, j, i, c.vals[t], Dn, Up, seen);
      else if (cls == 12 && b->root_rows_costs)
        link_row_costs(b, d, j, i, c.vals[t], Dn, Up, seen);
    }
    improve_rc_use_probe_graph(b, j, nullptr, d, &Dn, &Up, 1e-5, nullptr, nullptr, nullptr, 0);
    if (Up > b->root_up[j] + 1e-5) b->root_up[j] = static_cast<float>(Up);
    if (Dn > -b->root_down[j] + 1e-5) b->root_down[j] = static_cast<float>(-Dn);
  }
  if (!b->root_rows_costs) return;
  big_member_costs(b, d, v);
  zero_rhs_costs(b, d, top);
  propagate_costs(b);
}

void top_binary_list(bnbdata *b, tight_state *t, double gap, double f) {
  t->ntop_bins = 0;
  if (b->nested || !has_incumbent(b)) return;
  double v = -1, u = -1;
  for (int j = 0; j < b->lp.n; ++j) {
    if (!is_binary(b, j)) continue;
    const double a = std::fabs(b->root_dj[j]);
    if (a >= gap) continue;
    if (a > v) u = v, v = a;
    else if (a > u) u = a;
  }
  if (v < 0 || (u + v) * f < gap) return;
  for (int q = 0; q < b->ip.nint; ++q) t->top_mark[b->ip.intlist[q]] = 0;
  for (int j = 0; j < b->lp.n; ++j)
    if (is_binary(b, j) && (v + std::fabs(b->root_dj[j])) * f >= gap)
      t->top_bins[t->ntop_bins++] = j;
  if (t->ntop_bins < 2) {
    t->ntop_bins = 0;
    return;
  }
  std::sort(t->top_bins, t->top_bins + t->ntop_bins,
            [&](int a, int c) { return std::fabs(b->root_dj[a]) > std::fabs(b->root_dj[c]); });
}

// Semi-continuous links: the binary's up cost includes its column's climb to
// the level, its down cost the column's fall from its upper bound.
void sc_link_costs(bnbdata *b, const double *d) {
  const SClist &sc = b->sclist;
  if (b->lp.is_nonlinear || sc.count <= 0 || !sc.entries) return;
  const double s = sense(b);
  for (int e = 0; e < sc.count; ++e) {
    const SClink &l = sc.entries[e];
    const int y = l.ycol, k = l.xcol;
    if (y < 0 || k < 0 || !is_binary(b, y) || b->lb[k] != 0.0) continue;
    const double a = s * d[k];
    if (a > 1e-8) b->root_up[y] = std::max(b->root_up[y], static_cast<float>(l.ratio * a));
    else if (a < -1e-8 && b->ub[k] < 1e8)
      b->root_down[y] = std::min(b->root_down[y], static_cast<float>(a * b->ub[k]));
  }
}

// The interior-point copy of the solve, when it is kept, solved and nearly
// feasible on both sides, strengthens the costs a second time.
void barrier_pass(bnbdata *b, tight_state *t, double zprev) {
  const solution &rx = b->relax;
  const double tol = 10 * b->feas_tol;
  if (!rx.keepipm || !rx.hasipm || rx.ipmstatus != 1 || !rx.ipmredcost || !rx.ipmdual) return;
  if (!(rx.ipmpinfeas <= tol) || !(rx.ipmdinfeas <= tol)) return;
  update_rc(b, t, rx.ipmredcost, rx.ipmdual, zprev, 2);
  sc_link_costs(b, rx.ipmredcost);
  if (!b->lp.is_nonlinear) update_rc_use_rows(b, rx.ipmredcost, rx.ipmdobj);
}

}  // namespace

// A reduced cost (beyond the 1e-7 noise level) that points at an infinite
// bound, of a continuous column as of an integer one, leaves the bound
// unbounded: minus infinity in the search's sense.
double bnb_cal_dual_obj_top(bnbdata *bnb, const double *d, double base) {
  const double s = sense(bnb);
  double v = base;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (d[j] == 0.0) continue;
    const double bound = s * d[j] < 0 ? bnb->ub[j] : bnb->lb[j];
    if (std::fabs(bound) < INF) v += d[j] * bound;
    else if (std::fabs(d[j]) > 1e-7) return -s * INF;
  }
  return v;
}

void bnb_setup_ini_data(bnbdata *bnb, int *iwork, double *dwork, int iworklen, int dworklen,
                        int update) {
  (void)iwork, (void)dwork, (void)iworklen, (void)dworklen;
  tight_state *t = tight_get(bnb);
  const solution &rx = bnb->relax;
  if (!t || !rx.x || !rx.redcost || !bnb->root_up || !bnb->lb) return;
  const lpdata &lp = bnb->lp;
  const double s = sense(bnb), z = rx.obj;
  double f = std::min(0.99999, bnb->redcostfix_cutoff);
  if (lp.is_nonlinear) f = std::min(f, 0.99);
  double gap = INF;
  if (has_incumbent(bnb)) {
    const double inc = s * bnb->best_obj;
    gap = std::fabs(s * z - inc);
    const double r = gap / (std::fabs(inc) + 1);
    if (bnb->obj_unit > 0)
      f = std::min(f, r < 1e-4 ? 0.99 : r < 1e-3 ? 0.999 : r < 1e-2 ? 0.9999 : f);
    else f = std::min(f, r < 1e-4 ? 0.9 : r < 1e-3 ? 0.99 : r < 1e-2 ? 0.999 : f);
  }
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (bnb->ip.iub[k] != 2147483647) bnb->ub[j] = std::min(bnb->ub[j], double(bnb->ip.iub[k]));
    if (bnb->ip.ilb[k] != -2147483647 - 1)
      bnb->lb[j] = std::max(bnb->lb[j], double(bnb->ip.ilb[k]));
  }
  // The earlier proofs are relative to the objective of the solve that made
  // them; the driver may already have moved root_obj to this solve's value.
  const double zprev = t->rec_set ? t->rec_obj : bnb->root_obj;
  bnb->root_obj = z;
  t->rec_obj = z, t->rec_set = 1;
  // The constant of the root dual (objective constant plus b'y), summed here
  // from the solve's row duals: the relaxation record carries no reliable
  // b'y, and with cut rows in the solve their right-hand sides are not at
  // hand, so the constant is then unknown.
  const cutpool *cp = bnb->model->mip->cutpool;
  // The snapshot's own call counts, not the search's: heuristics solve the
  // relaxation (under their own objectives too) without loading it here.
  t->root_dual_ok = rx.rowdual && rx.nrows >= lp.m && (!cp || cp->ncuts == 0) &&
                    rx.lp_call >= t->rows_changed_call;  // rows changed since the solve
  t->root_dual_obj = lp.objconst;
  if (t->root_dual_ok)
    for (int i = 0; i < lp.m; ++i) t->root_dual_obj += bnb->rhs[i] * rx.rowdual[i];
  for (int j = 0; j < lp.n; ++j) bnb->root_x[j] = rx.x[j], bnb->root_dj[j] = rx.redcost[j];
  top_binary_list(bnb, t, gap, f);
  if (!bnb->have_root_data || lp.is_nonlinear) first_recording(bnb, t, rx.redcost, rx.rowdual);
  else update_rc(bnb, t, rx.redcost, rx.rowdual, zprev, 1);
  sc_link_costs(bnb, rx.redcost);
  if (t->root_dual_ok) update_rc_use_rows(bnb, rx.redcost, t->root_dual_obj);
  barrier_pass(bnb, t, zprev);
  const double *c = cost(bnb);
  double E = lp.objconst, norm = 0.0;
  for (int j = 0; j < lp.n; ++j) {
    const double xr = s * c[j] > 0 ? std::trunc(rx.x[j] + 0.9) : std::trunc(rx.x[j] + bnb->inttol);
    E += c[j] * xr;
    norm += c[j] * c[j];
  }
  t->round_estimate = lp.is_nonlinear ? std::fabs(s * E) + s * z : s * E;
  bnb->obj_estimate = t->round_estimate;
  t->obj_norm = std::sqrt(norm);
  bnb->have_root_data = 1;
  if (update && !(bnb->ntrees > 0 && bnb->cur_tree >= 0))
    bnb_update_global_bound(bnb, rx.x, 0, 0, 2, s * z, bnb->has_timlim ? bnb->timlim : -1.0);
}
