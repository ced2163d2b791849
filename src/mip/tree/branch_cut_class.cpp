// Terms of a branching cut over one objective-cost class. With a handful
// of cost classes every class is a group; with many, the columns of large
// cost (above a threshold drawn from the largest cost, the distance to the
// cutoff and the best bound) form one group, split once more into a top
// and a middle band when the largest cost dwarfs the threshold. Each
// column adds its literal (+x when its cost improves the objective's sense
// downwards, else -x) to its group's sum at the relaxation point. The
// chosen group is the one whose fractional part moves the most objective
// (or the one with the most objective left to move when that is large
// against the cutoff distance), with a preference for the branching
// column's own group. The terms are the collected columns of the chosen
// cost magnitude. Any choice is valid: a sum of integer literals is
// integral at every integer point.
#include "mip/tree/branch_cut_class.h"

#include <algorithm>
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "model/model.h"

namespace {

constexpr int kMaxClasses = 10;         // beyond this the columns are banded by cost size
constexpr int kGroups = kMaxClasses + 1;
constexpr int kIntInfLo = -2147483645;  // integer bounds beyond these are infinite
constexpr int kIntInfUp = 2147483644;
constexpr double kFoldMin = 1e-4;       // a group sum this close to integral scores nothing
constexpr double kFoldFrac = 0.001;     // below this a sum counts as integral
constexpr double kTruncLift = 1e-5;     // lift before truncating a distance sum
constexpr double kScoreTie = 0.001;     // scores this close tie (more members win)

struct member {
  int j;
  double mag;  // |cost|
};

struct cgroup {
  std::vector<member> cols;
  double cons = 0, dist = 0;
  double mag = 0;  // the group's reference magnitude
  double fold() const {
    const double t = dist - std::floor(dist);
    return t > 0.5 ? 1 - t : t;
  }
};

double cost(const bnbdata *b, int j) { return b->model->cost ? b->model->cost[j] : 0.0; }

double frac_fold(double v) {
  const double t = v - std::floor(v);
  return t > 0.5 ? 1 - t : t;
}

// Adds column j (integer position k) to g by the sign of its cost.
void add_literal(const bnbdata *b, const double *x, int j, int k, cgroup *g) {
  const double c = cost(b, j);
  const double l = b->ip.ilb[k], u = b->ip.iub[k];
  if (b->lp.objsign * c > 0) {
    g->cons += l;
    g->dist += x[j] - l;
  } else {
    g->cons -= u;
    g->dist += u - x[j];
  }
  g->cols.push_back({j, std::fabs(c)});
}

// Whether integer position k is an unfixed, costed column.
bool costed_free(const bnbdata *b, int k) {
  const int j = b->ip.intlist[k];
  return b->ip.ilb[k] != b->ip.iub[k] && std::fabs(cost(b, j)) > b->zero_tol;
}

bool finite_int(const bnbdata *b, int k) {
  return b->ip.ilb[k] >= kIntInfLo && b->ip.iub[k] <= kIntInfUp;
}

// The entry tests of the class path; false when it is not tried.
bool class_path_open(const bnbdata *b, const cut_class_node &nd, double *T) {
  const int n = b->obj_nclasses, nint = b->ip.nint;
  const double X = nd.X, cmax = b->int_cost_max;
  if (n < 1 || n > kMaxClasses || 2 * n >= nint) {
    const bool worth = (b->sub_level == 0 || b->sub_kind > 1 || n < 50) &&
                       (X > 10 * nd.Emax || cmax > 2 * X) && nint > 20 && b->cutoff < 1e30;
    if (!worth || X <= 0.5) return false;
    if (cmax <= std::min(std::max(nd.B, 2 * X), 10 * X)) return false;  // no class order list
  }
  *T = std::max({cmax / 10, 2 * X, nd.B});
  if (b->sub_level == 0 && b->sub_kind <= 1 && b->sclist.count > 0 && 10 * nint < b->lp.n) {
    for (int k = 0; k < nint; ++k)
      if (static_cast<double>(b->ip.iub[k]) - b->ip.ilb[k] > 1.5) return true;
    return false;
  }
  return true;
}

// A few classes: one group per class; *jc the branching column's class.
int collect_by_class(const bnbdata *b, const double *x, int j, cgroup *g, int *jc) {
  if (!b->obj_class) return 0;
  for (int k = 0; k < b->ip.nint; ++k) {
    if (!costed_free(b, k)) continue;
    if (!finite_int(b, k)) break;
    const int col = b->ip.intlist[k];
    const int c = b->obj_class[col];
    if (c < 0 || c >= kGroups) continue;
    const double mag = std::fabs(cost(b, col));
    if (g[c].cols.empty()) g[c].mag = mag;
    if (std::fabs(mag - g[c].mag) >= b->zero_tol) continue;
    add_literal(b, x, col, k, &g[c]);
    if (col == j) *jc = c;
  }
  return kGroups;
}

// Many classes: the costs above T in group 0; when the largest of them
// dwarfs T, a top band (group 1) and a middle band (group 2) as well, one
// of which may stand in for group 0. Returns the number of groups used.
int collect_by_size(const bnbdata *b, const double *x, int j, double T, cgroup *g, int *jc) {
  double V = 0;
  for (int k = 0; k < b->ip.nint; ++k) {
    const int col = b->ip.intlist[k];
    const double mag = std::fabs(cost(b, col));
    if (!costed_free(b, k) || !finite_int(b, k) || !(mag > T)) continue;
    add_literal(b, x, col, k, &g[0]);
    V = std::max(V, mag);
    if (col == j) *jc = 0;
  }
  g[0].mag = V;
  if (!(V > 4 * T)) return 1;
  for (int k = 0; k < b->ip.nint; ++k) {
    const int col = b->ip.intlist[k];
    const double mag = std::fabs(cost(b, col));
    if (!costed_free(b, k) || !finite_int(b, k)) continue;
    if (mag > std::max(2 * T, 0.25 * V)) {
      add_literal(b, x, col, k, &g[1]);
      g[1].mag = std::max(g[1].mag, mag);
      if (col == j && *jc < 0) *jc = 1;
    } else if (mag > T / 10) {
      add_literal(b, x, col, k, &g[2]);
      g[2].mag = std::max(g[2].mag, mag);
    }
  }
  if (g[1].cols.size() < 2) return 3;
  const int used = !g[0].cols.empty() + !g[1].cols.empty() + !g[2].cols.empty();
  int stand_in = -1;
  if (g[1].fold() > kFoldFrac || used == 1) stand_in = 1;
  else if (!g[2].cols.empty() && g[2].fold() > kFoldFrac) stand_in = 2;
  if (stand_in < 0) return 3;
  g[0] = g[stand_in];
  g[1] = cgroup{};
  g[2] = cgroup{};
  // The branching column belongs to the chosen group only as its member.
  const bool in = std::any_of(g[0].cols.begin(), g[0].cols.end(),
                              [j](const member &m) { return m.j == j; });
  *jc = in ? 0 : -1;
  return 1;
}

// The group to cut on; -1 none.
int pick_group(const cgroup *g, int ng, double X, int jc) {
  int b1 = -1, b2 = -1;
  double s1 = 0, s2 = 0;
  auto better = [&](int i, double s, int best, double sb) {
    return best < 0 || s > sb ||
           (std::fabs(s - sb) <= kScoreTie && g[i].cols.size() > g[best].cols.size());
  };
  for (int i = 0; i < ng; ++i) {
    const double phi = g[i].fold();
    if (g[i].cols.size() < 2 || !(phi > kFoldMin)) continue;
    const double S1 = std::fabs((1 - phi) * g[i].mag), S2 = std::fabs(phi * g[i].mag);
    if (better(i, S1, b1, s1)) b1 = i, s1 = S1;
    if (better(i, S2, b2, s2)) b2 = i, s2 = S2;
  }
  if (b2 < 0) return -1;
  int c = b2;
  if (b1 >= 0 && s1 > 2 * X && std::fabs((1 - g[b2].fold()) * g[b2].mag) < 0.5 * X) c = b1;
  if (jc >= 0 && jc < ng && jc != c && g[jc].cols.size() >= 2) {
    const double pj = g[jc].fold(), pc = g[c].fold();
    if (pj > kFoldFrac && (std::trunc(g[jc].dist + kTruncLift) == 0 ||
                           (pj > 0.5 * pc && jc > c && g[c].dist > 2 * g[jc].dist)))
      c = jc;
  }
  return c;
}

// The terms: every collected column of the chosen magnitude.
void take_terms(const bnbdata *b, const double *x, const cgroup *g, int ng, int c, bool one,
                cut_class_terms *out) {
  cgroup t;
  for (int i = 0; i < ng; ++i)
    for (const member &m : g[i].cols)
      if (one ? i == c : std::fabs(m.mag - g[c].mag) <= b->zero_tol)
        add_literal(b, x, m.j, b->ip.intmap[m.j], &t);
  bool integral = t.fold() < kFoldFrac;
  if (integral && b->cut_branch_int_sum && !one) {
    // Drop the term whose own value is least fractional (but fractional):
    // the rest of the sum is then fractional again.
    int drop = -1;
    double best = 1;
    for (size_t i = 0; i < t.cols.size(); ++i) {
      const double fl = frac_fold(x[t.cols[i].j]);
      if (fl > kFoldMin && fl < best) best = fl, drop = static_cast<int>(i);
    }
    if (drop >= 0) {
      cgroup r;
      for (size_t i = 0; i < t.cols.size(); ++i)
        if (static_cast<int>(i) != drop)
          add_literal(b, x, t.cols[i].j, b->ip.intmap[t.cols[i].j], &r);
      t = r;
      integral = false;
    }
  }
  const double s = b->lp.objsign;
  for (const member &m : t.cols) out->lits.push_back(s * cost(b, m.j) > 0 ? m.j : ~m.j);
  out->cons = t.cons;
  out->dist = t.dist;
  out->integral = integral;
  const double steps = std::trunc(kTruncLift + t.dist);
  out->k = t.cons + steps;
  out->fix_le = steps == 0;
}

}  // namespace

bool choose_cut_class(bnbdata *bnb, const cut_class_node &nd, cut_class_terms *out) {
  *out = cut_class_terms{};
  double T = 0;
  if (!class_path_open(bnb, nd, &T)) return false;
  cgroup g[kGroups];
  int jc = -1;
  const int n = bnb->obj_nclasses;
  const int ng = n >= 1 && n <= kMaxClasses ? collect_by_class(bnb, nd.x, nd.j, g, &jc)
                                            : collect_by_size(bnb, nd.x, nd.j, T, g, &jc);
  int counted = 0;
  for (int i = 0; i < ng; ++i) counted += !g[i].cols.empty();
  const int c = pick_group(g, ng, nd.X, jc);
  if (c < 0) return false;
  take_terms(bnb, nd.x, g, ng, c, counted == 1, out);
  out->j_chosen = jc == c;
  return out->lits.size() >= 2;
}
