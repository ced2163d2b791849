// Lifted GUB cover of one knapsack over binaries.
//
// The GUB sets split the knapsack's binaries into groups of which at most
// one member can be 1 (binaries in no set are groups of their own).
// Complementing members of negative orientation and substituting the
// group's slack (1 - sum of the group) for its lightest member when that
// weight is negative make every weight non-negative. A cover is chosen
// greedily at the point; its inequality sum_C1 x <= |C1| - 1 (the cover
// members held at 1 set aside) is lifted exactly over the groups with
// minimum-weight tables: f(k) is the least weight of a choice of at most
// one member per group whose coefficients sum to at least k. The members
// outside the cover that are positive at the point are lifted up first,
// then the members held at 1 down, then the members at 0 up. The result is
// put back into the knapsack's own variables and returned as a <= cut.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"

namespace {

constexpr int kFracWeight = 5;    // GUB weight of a member fractional at the point
constexpr int kPlainWeight = 1;   // of any other member
constexpr int kMinGroupWeight = 2;  // a set below it opens no group
constexpr double kHuge = 1e30;    // start of the smallest-value search

enum role_t { kNone, kC1, kC2, kN1, kN0, kLifted };

struct member {
  int col;        // column
  int pos;        // position in the knapsack (row order)
  double a;       // weight
  int group = -1; // 0-based group
  int state = 0;  // +1 itself, -1 complement, +-2 the group's slack in its place
  double v = 0;   // point value of what it stands for
  bool cover = false;
  role_t role = kNone;
  int alpha = 0;  // lifted coefficient
};

struct lift_state {
  std::vector<member> mem;                // in knapsack order
  std::vector<std::vector<int>> groups;   // member indices, heaviest first
  double b = 0, eps = 0, X = 0;
  int r = 0;
  int cap = 0;                            // the tables' capacity limit
};

// GUB scores of the sets over the knapsack's members.
void score_sets(gub_index *gi, const lift_state &S, const double *x, const double *lb,
                const double *ub, std::vector<int> *touched) {
  for (const member &m : S.mem) {
    const int j = m.col;
    const int w = lb[j] + S.eps < x[j] && x[j] < ub[j] - S.eps ? kFracWeight : kPlainWeight;
    for (int e = gi->start[j]; e < gi->start[j + 1]; ++e) {
      const int s = gi->elem[e];
      if (gi->count[s] == 0 && gi->weight[s] == 0) touched->push_back(s);
      ++gi->count[s], gi->weight[s] += w;
    }
  }
}

int member_weight(const member &m, const double *x, const double *lb, const double *ub,
                  double eps) {
  return lb[m.col] + eps < x[m.col] && x[m.col] < ub[m.col] - eps ? kFracWeight : kPlainWeight;
}

// Opens groups from the heaviest sets; members of no set get groups of their own.
void form_groups(gub_index *gi, lift_state &S, const double *x, const double *lb, const double *ub,
                 const std::vector<int> &touched, const std::vector<int> &pos_of) {
  for (;;) {
    int best = -1;
    for (int s : touched)
      if (gi->count[s] >= 2 && (best < 0 || gi->weight[s] > gi->weight[best] ||
                                (gi->weight[s] == gi->weight[best] && s < best)))
        best = s;
    if (best < 0 || gi->weight[best] < kMinGroupWeight) break;
    const int g = static_cast<int>(S.groups.size());
    S.groups.emplace_back();
    const std::vector<int> &cols = gi->members[best];
    for (size_t t = 0; t < cols.size(); ++t) {
      const int k = pos_of[cols[t]];
      if (k < 0 || S.mem[k].group >= 0) continue;
      member &m = S.mem[k];
      m.group = g;
      const bool plus = gi->coefs[best][t] > 0;
      m.state = plus != (gi->reversed[best] != 0) ? 1 : -1;
      S.groups[g].push_back(k);
      const int w = member_weight(m, x, lb, ub, S.eps);
      for (int e = gi->start[m.col]; e < gi->start[m.col + 1]; ++e)
        --gi->count[gi->elem[e]], gi->weight[gi->elem[e]] -= w;
    }
  }
}

// Complement, group slack, order and point values (steps that make every
// weight non-negative).
void normalise(lift_state &S, const double *x, const double *lb, const double *ub) {
  for (member &m : S.mem)
    if (m.state == -1) S.b -= m.a, m.a = -m.a;
  for (std::vector<int> &g : S.groups) {
    int lo = g[0];
    for (int k : g)
      if (S.mem[k].a < S.mem[lo].a) lo = k;
    const double amin = S.mem[lo].a;
    if (amin < 0) {
      for (int k : g)
        if (k != lo) S.mem[k].a -= amin;
      S.mem[lo].a = -amin;
      S.b -= amin;
      S.mem[lo].state *= 2;
    }
    for (size_t p = 0; p < g.size(); ++p)
      for (size_t q = p + 1; q < g.size(); ++q)
        if (S.mem[g[q]].a > S.mem[g[p]].a) std::swap(g[p], g[q]);
  }
  for (member &m : S.mem)
    m.v = m.state > 0 ? x[m.col] - lb[m.col] : ub[m.col] - x[m.col];
  for (const std::vector<int> &g : S.groups)
    for (int k : g) {
      member &m = S.mem[k];
      if (m.state != 2 && m.state != -2) continue;
      double others = 0;
      for (int o : g)
        if (o != k) others += S.mem[o].v;
      m.v = 1 - m.v - others;
    }
}

// Greedy cover at the point; false when it cannot be completed.
bool choose_cover(lift_state &S) {
  const double e = S.eps;
  double sum = 0;
  for (member &m : S.mem)
    if (m.v > 1 - e) m.cover = true, sum += m.a;
  while (sum < S.b + e) {
    int best = -1;
    for (size_t k = 0; k < S.mem.size(); ++k)
      if (!S.mem[k].cover && S.mem[k].v > e && (best < 0 || S.mem[k].v > S.mem[best].v))
        best = static_cast<int>(k);
    if (best < 0) return false;
    S.mem[best].cover = true, sum += S.mem[best].a;
  }
  for (;;) {
    int best = -1;
    double vmin = kHuge;
    for (size_t k = 0; k < S.mem.size(); ++k) {
      const member &m = S.mem[k];
      if (!m.cover || !(sum - m.a > S.b + e) || !(m.v < 1 - e || m.a < e)) continue;
      if (m.v < vmin) vmin = m.v, best = static_cast<int>(k);
    }
    if (best < 0) break;
    S.mem[best].cover = false, sum -= S.mem[best].a;
  }
  return true;
}

void assign_roles(lift_state &S) {
  int c1 = 0;
  S.X = S.b;
  for (member &m : S.mem) {
    if (m.cover && m.v < 1 - S.eps) m.role = kC1, m.alpha = 1, ++c1;
    else if (m.cover) m.role = kC2, S.X -= m.a;
    else m.role = m.v > S.eps ? kN1 : kN0;
  }
  S.r = c1 - 1;
}

using table = std::vector<double>;

table start_table(const lift_state &S, int K) {
  table f(K + 1);
  for (int k = 0; k <= K; ++k) f[k] = k * S.b;
  return f;
}

bool active(role_t r) { return r == kC1 || r == kLifted; }

// Adds one group's members of the chosen roles to f (at most one of them).
void add_group(const lift_state &S, const std::vector<int> &g, table &f, bool c1_only) {
  const int K = static_cast<int>(f.size()) - 1;
  for (int k = K; k >= 1; --k)
    for (int i : g) {
      const member &m = S.mem[i];
      if (c1_only ? m.role != kC1 : !active(m.role)) continue;
      const double cand = m.a + f[std::max(k - m.alpha, 0)];
      if (cand < f[k]) f[k] = cand;
    }
}

bool group_has(const lift_state &S, const std::vector<int> &g, role_t r) {
  for (int i : g)
    if (S.mem[i].role == r) return true;
  return false;
}

bool group_has_active(const lift_state &S, const std::vector<int> &g) {
  return group_has(S, g, kC1) || group_has(S, g, kLifted);
}

// O(k) = min_i suffix(i) + N(k - i), from r down, until O(k) < B + eps.
table combine(const table &suffix, const table &N, int r, double B, double eps) {
  table O(r + 1, kHuge);
  for (int k = r; k >= 0; --k) {
    for (int i = 0; i <= k; ++i) O[k] = std::min(O[k], suffix[i] + N[k - i]);
    if (O[k] < B + eps) break;
  }
  return O;
}

// Up-lifting coefficient against table O with capacity X - a.
int up_alpha(const lift_state &S, const table &O, double a) {
  if (S.X - a < -S.eps) return S.r + 1;
  for (int k = S.r; k >= 0; --k)
    if (O[k] < S.X - a + S.eps) return S.r - k;
  return S.r + 1;
}

// Lifts the members of role `which` group by group in the order `order`,
// with the suffix tables of the other groups that take part (`in_suffix`).
void lift_up(lift_state &S, const std::vector<int> &order, role_t which, bool c1_only,
             const std::vector<char> &in_base) {
  const int G = static_cast<int>(S.groups.size());
  table base = start_table(S, S.r);
  base[0] = 0;
  for (int g = 0; g < G; ++g)
    if (in_base[g]) add_group(S, S.groups[g], base, c1_only);
  // suffix[t]: base plus the groups order[t+1..] that hold active members.
  const int P = static_cast<int>(order.size());
  std::vector<table> suffix(P > 0 ? P : 1, base);
  for (int t = P - 2; t >= 0; --t) {
    suffix[t] = suffix[t + 1];
    const std::vector<int> &g = S.groups[order[t + 1]];
    if (c1_only ? group_has(S, g, kC1) : group_has_active(S, g))
      add_group(S, g, suffix[t], c1_only);
  }
  table N = start_table(S, S.r);
  N[0] = 0;
  for (int t = 0; t < P; ++t) {
    const std::vector<int> &g = S.groups[order[t]];
    double heaviest = -kHuge;
    for (int i : g)
      if (S.mem[i].role == which) heaviest = std::max(heaviest, S.mem[i].a);
    const double B = S.X - heaviest;
    const table O = t == 0 ? suffix[0] : combine(suffix[t], N, S.r, B, S.eps);
    for (int i : g)
      if (S.mem[i].role == which)
        S.mem[i].alpha = up_alpha(S, O, S.mem[i].a), S.mem[i].role = kLifted;
    for (int k = S.r; k >= 0; --k)
      for (int i : g) {
        const member &m = S.mem[i];
        if (!active(m.role) || k < m.alpha) continue;
        N[k] = std::min(N[k], m.a + N[k - m.alpha]);
      }
  }
}

double violation(const lift_state &S) {
  double s = 0;
  for (const member &m : S.mem)
    if (active(m.role)) s += m.alpha * m.v;
  return s - S.r;
}

// Down-lifting of the members held at 1; 1 done, 0 no cut, -1 overflow.
int lift_down(lift_state &S) {
  int K = 0;
  for (const std::vector<int> &g : S.groups) {
    int best = 0;
    for (int i : g)
      if (active(S.mem[i].role)) best = std::max(best, S.mem[i].alpha);
    K += best;
  }
  if (K >= S.cap) return -1;
  table F(S.cap + 1);
  for (int k = 0; k <= K; ++k) F[k] = k * S.b;
  for (const std::vector<int> &g : S.groups)
    for (int k = K; k >= 0; --k)
      for (int i : g) {
        const member &m = S.mem[i];
        if (!active(m.role)) continue;
        F[k] = std::min(F[k], m.a + F[std::max(k - m.alpha, 0)]);
      }
  for (member &m : S.mem) {
    if (m.role != kC2) continue;
    S.X += m.a;
    int kstar = -1;
    for (int k = K; k >= 0 && kstar < 0; --k)
      if (F[k] < S.X + S.eps) kstar = k;
    if (kstar < 0) return 0;
    const int al = std::max(kstar - S.r, 0);
    m.alpha = al, m.role = kLifted;
    if (K + al >= S.cap) return -1;
    for (int k = K + al; k > K; --k) F[k] = m.a + F[k - al];
    for (int k = K; k >= al && al > 0; --k) F[k] = std::min(F[k], m.a + F[k - al]);
    S.r += al, K += al;
  }
  return 1;
}

// Lifting of the members at 0, groups in order.
void lift_zero(lift_state &S) {
  const int G = static_cast<int>(S.groups.size());
  std::vector<char> in_base(G, 0);
  std::vector<int> order;
  for (int g = 0; g < G; ++g) {
    const bool n0 = group_has(S, S.groups[g], kN0);
    if (n0) order.push_back(g);
    else in_base[g] = group_has_active(S, S.groups[g]);
  }
  lift_up(S, order, kN0, false, in_base);
}

// Up-lifting of the members positive at the point, in order of their groups' values.
void lift_positive(lift_state &S) {
  const int G = static_cast<int>(S.groups.size());
  std::vector<char> in_base(G, 0);
  std::vector<int> order;
  std::vector<double> sums;
  for (int g = 0; g < G; ++g) {
    double s = 0;
    bool n1 = false;
    for (int i : S.groups[g])
      if (S.mem[i].role == kN1) s += S.mem[i].v, n1 = true;
    if (n1 && s > S.eps) order.push_back(g), sums.push_back(s);
    else if (!n1) in_base[g] = group_has(S, S.groups[g], kC1);
  }
  for (size_t p = 0; p < order.size(); ++p)
    for (size_t q = p + 1; q < order.size(); ++q)
      if (sums[q] > sums[p]) std::swap(sums[p], sums[q]), std::swap(order[p], order[q]);
  lift_up(S, order, kN1, true, in_base);
}

// Back to the knapsack's own variables.
void write_cut(const lift_state &S, gubcov_out *out) {
  std::vector<double> coef(S.mem.size());
  double rhs = S.r;
  for (size_t k = 0; k < S.mem.size(); ++k) coef[k] = S.mem[k].alpha;
  for (const std::vector<int> &g : S.groups)
    for (int k : g) {
      const member &m = S.mem[k];
      if (m.state != 2 && m.state != -2) continue;
      const double al = m.alpha;
      coef[k] = -al;
      rhs -= al;
      for (int o : g)
        if (o != k) coef[o] -= al;
    }
  for (size_t k = 0; k < S.mem.size(); ++k)
    if (S.mem[k].state < 0) coef[k] = -coef[k], rhs -= -coef[k];
  out->cols.clear(), out->coef.clear();
  std::vector<int> order(S.mem.size());
  for (size_t k = 0; k < S.mem.size(); ++k) order[k] = static_cast<int>(k);
  std::sort(order.begin(), order.end(), [&](int p, int q) { return S.mem[p].pos < S.mem[q].pos; });
  for (int k : order)
    if (coef[k] != 0) out->cols.push_back(S.mem[k].col), out->coef.push_back(coef[k]);
  out->rhs = rhs;
}

int separate(lift_state &S, double min_viol) {
  if (!choose_cover(S)) return 0;
  assign_roles(S);
  if (S.r < 0) return 0;
  lift_positive(S);
  if (violation(S) < min_viol) return 0;
  const int d = lift_down(S);
  if (d != 1) return d;
  lift_zero(S);
  return violation(S) < min_viol ? 0 : 1;
}

}  // namespace

int gubcov(cut_ctx *ctx, int k, const int *cols, const double *a, double b, double min_viol,
           double eps, int mode, const double *x, gub_index *gi, const double *col_lb,
           const double *col_ub, int cap_limit, int table_rows, const int *marker, int sigma,
           gubcov_out *out) {
  (void)ctx;
  lift_state S;
  S.eps = eps, S.cap = cap_limit;
  const double w = mode == 1 ? sigma : -sigma;
  S.b = mode == 1 ? b : -b;
  for (int t = 0; t < k; ++t) {
    if (marker[cols[t]] <= 0) continue;
    member m;
    m.col = cols[t], m.pos = t, m.a = w * a[t];
    S.mem.push_back(m);
  }
  if (S.mem.size() < 2) return 0;
  int maxcol = 0;
  for (const member &m : S.mem) maxcol = std::max(maxcol, m.col);
  std::vector<int> touched;
  score_sets(gi, S, x, col_lb, col_ub, &touched);
  struct reset {
    gub_index *gi;
    std::vector<int> *t;
    ~reset() {
      for (int s : *t) gi->count[s] = 0, gi->weight[s] = 0;
    }
  } guard{gi, &touched};
  std::vector<int> pos_full;
  {
    int maxm = maxcol;
    for (int s : touched)
      for (int c : gi->members[s]) maxm = std::max(maxm, c);
    pos_full.assign(maxm + 1, -1);
    for (size_t t = 0; t < S.mem.size(); ++t) pos_full[S.mem[t].col] = static_cast<int>(t);
  }
  form_groups(gi, S, x, col_lb, col_ub, touched, pos_full);
  if (static_cast<int>(S.groups.size()) > table_rows) return 0;
  for (size_t t = 0; t < S.mem.size(); ++t)
    if (S.mem[t].group < 0) {
      S.mem[t].group = static_cast<int>(S.groups.size()), S.mem[t].state = 1;
      S.groups.push_back({static_cast<int>(t)});
    }
  normalise(S, x, col_lb, col_ub);
  const int rc = separate(S, min_viol);
  if (rc == 1) write_cut(S, out);
  return rc;
}
