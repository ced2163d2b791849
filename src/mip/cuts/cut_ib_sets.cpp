// Implied-bound cuts of a row whose negative terms hang on distinct
// binaries of one GUB ("FLOP", "FLOW").
//
// The row is normalised, sum_k a_k z_k <= b over columns at lower bound 0,
// and every term stands for a binary literal: the literal of its upper
// link (the column is 0 while the literal is off), or the column itself
// for a binary. When the negative terms' literals all lie in one GUB, at
// most one of them is on, so at most one negative term can carry the row:
//  - with every negative term on a literal of its own and b < 0, term k
//    must cover -b alone once its literal y is on: |a_k| x_k >= -b y;
//  - with semi-continuous positive terms (x_z >= rho_z when its binary z is
//    on), those that are on add their floor: |a_k| x_k >= (-b + S) y + sum
//    rho_z a_z z - S, S the floors taken;
//  - a positive term x_j with literal z gets x_j <= Q z + r' (1 - sum_H l_h):
//    with a helper literal l_h on, the negative terms give the row at most
//    c0 (the largest capacity of the helpers' literals), so a_j x_j <= b +
//    c0 = a_j Q; with z on and no helper on, x_j <= Q + r' = u_j.
// An equality whose positive terms lie in one GUB is read negated the
// same way.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/sclist.h"
#include "mip/cuts/cuts.h"

namespace {

constexpr int kMaxSemi = 100;      // semi-continuous terms taken at most
constexpr double kMinSemi = 0.1;   // least literal value of a semi-continuous term

struct set_row {
  cut_ctx *ctx;
  cutgenar *cg;
  cut_stats *stats;
  const double *x;
  int limit;
  int *counter;
  double g, L;
  int n;
  std::vector<int> col;
  std::vector<double> a;
  double b;
};

// Literal of column j as binary + 1, negated for the complement; 0 none.
int literal_of(const set_row &R, int j) {
  const int p = R.cg->ivub_link[j];
  if (p > 0 && p <= 2 * R.n) return p <= R.n ? p : -(p - R.n);
  const search_view &sv = R.ctx->view;
  if (p == 0 && sv.ip->intmap[j] >= 0 && R.cg->col_lb[j] == 0 && R.cg->col_ub[j] == 1)
    return j + 1;
  return 0;
}

bool linked(const set_row &R, int j) { return R.cg->ivub_link[j] > 0; }
bool usable_link(const set_row &R, int j) { return linked(R, j) && !(R.cg->col_flags[j] & 2); }
double lit_value(const set_row &R, int lit) {
  return lit > 0 ? R.x[lit - 1] : 1 - R.x[-lit - 1];
}
int lit_col(int lit) { return std::abs(lit) - 1; }

// The GUB of a literal, -1 none.
int lit_gub(const set_row &R, int lit) {
  const search_view &sv = R.ctx->view;
  if (lit == 0 || !sv.colrow_work || *sv.n_gub <= 0) return -1;
  const int c = sv.colrow_work[lit_col(lit)];
  if (lit > 0 && c > 0) return c - 1;
  if (lit < 0 && c < 0) return -c - 1;
  return -1;
}

// The common GUB of the terms of one sign (sign > 0: positive), -1 when
// some term has none or the GUBs differ, -2 when the sign has no term.
int common_gub(const set_row &R, int sign) {
  int gub = -2;
  for (size_t k = 0; k < R.col.size(); ++k) {
    if ((R.a[k] > 0) != (sign > 0)) continue;
    const int g = lit_gub(R, literal_of(R, R.col[k]));
    if (g < 0 || (gub >= 0 && g != gub)) return -1;
    gub = g;
  }
  return gub;
}

// Files a cut given by (column, coefficient) terms, equal columns merged,
// in column order. True when filed.
bool file(set_row &R, std::vector<std::pair<int, double>> t, int sense, double rhs,
          const char *tag) {
  std::sort(t.begin(), t.end(), [](const auto &p, const auto &q) { return p.first < q.first; });
  std::vector<int> ind;
  std::vector<double> val;
  for (const auto &e : t) {
    if (!ind.empty() && ind.back() == e.first) {
      val.back() += e.second;
    } else {
      ind.push_back(e.first), val.push_back(e.second);
    }
  }
  const bool ok = bnb_add_cut(R.ctx, R.limit, sense, static_cast<int>(ind.size()), ind.data(),
                              val.data(), R.ctx->view.zero_tol, rhs, R.counter, 0, nullptr, 0,
                              tag) == CUT_FILED;
  if (ok && R.stats) ++R.stats->flow_cuts;
  return ok;
}

// The literal term coef * l on its column (a complement moves coef to the
// right-hand side).
void literal_term(std::vector<std::pair<int, double>> &t, int lit, double coef, double *rhs) {
  t.push_back({lit_col(lit), lit > 0 ? coef : -coef});
  if (lit < 0) *rhs -= coef;
}

struct semi_term {
  int k;
  int bin;
  double rho_a;
  double z;
};

// The semi-continuous positive terms: x_z >= rho_z when its plain literal is on.
std::vector<semi_term> semi_terms(const set_row &R) {
  std::vector<semi_term> out;
  const SClist &S = *R.ctx->view.sclist;
  if (!S.colpos || S.count == 0) return out;
  for (size_t k = 0; k < R.col.size() && out.size() < kMaxSemi; ++k) {
    const int j = R.col[k];
    if (!(R.a[k] > 0) || !linked(R, j)) continue;
    const int lit = literal_of(R, j);
    if (lit <= 0 || !(lit_value(R, lit) > kMinSemi) || R.cg->col_lb[j] != 0) continue;
    const int e = S.colpos[j];
    if (e == 0 || S.colpos[lit - 1] != e) continue;
    const SClink &l = S.entries[e - 1];
    if (l.xcol != j || l.ycol != lit - 1) continue;
    out.push_back({static_cast<int>(k), lit - 1, l.ratio * R.a[k], lit_value(R, lit)});
  }
  return out;
}

// Two-term and lifted cuts of the negative terms; -1 refused, else the
// number filed.
int negative_term_cuts(set_row &R) {
  const std::vector<semi_term> semi = semi_terms(R);
  const double need = -R.b;
  if (!(R.b < -R.L) && semi.empty()) return 0;
  int filed = 0;
  std::vector<char> taken(R.n, 0);
  for (size_t k = 0; k < R.col.size(); ++k) {
    const int j = R.col[k];
    if (!(R.a[k] < 0) || !linked(R, j)) continue;
    const int y = literal_of(R, j);
    const double w = lit_value(R, y), ak = -R.a[k];
    double v = need * w - ak * R.x[j];
    if (v > R.g && R.b < -R.L) {
      std::vector<std::pair<int, double>> t{{j, ak}};
      double rhs = 0;
      literal_term(t, y, -need, &rhs);
      if (!file(R, t, -1, rhs, "FLOP")) return -1;
      ++filed;
      continue;
    }
    if (!(w > R.g) || semi.empty()) continue;
    std::vector<const semi_term *> got;
    double S = 0;
    for (const semi_term &s : semi) {
      if (taken[s.bin] || !(w + s.z > 1 + R.L)) continue;
      taken[s.bin] = 1, got.push_back(&s);
      v += s.rho_a * (w + s.z - 1), S += s.rho_a;
    }
    if (v > R.g) {
      std::vector<std::pair<int, double>> t{{j, -ak}};
      double rhs = S;
      literal_term(t, y, need + S, &rhs);
      for (const semi_term *s : got) t.push_back({s->bin, s->rho_a});
      if (!file(R, t, 1, rhs, "FLOP")) return -1;
      ++filed;
    } else {
      for (const semi_term *s : got) taken[s->bin] = 0;
    }
  }
  return filed;
}

// One literal of the negative terms with the capacity its terms share.
struct neg_literal {
  int lit;
  double cap;
};

std::vector<neg_literal> negative_literals(const set_row &R) {
  std::vector<neg_literal> out;
  for (size_t k = 0; k < R.col.size(); ++k) {
    if (!(R.a[k] < 0)) continue;
    const int j = R.col[k];
    const int lit = literal_of(R, j);
    const double cap = -R.a[k] * (linked(R, j) ? R.cg->col_ub[j] : 1.0);
    auto it =
        std::find_if(out.begin(), out.end(), [&](const neg_literal &e) { return e.lit == lit; });
    if (it == out.end()) {
      out.push_back({lit, cap});
    } else {
      it->cap += cap;
    }
  }
  return out;
}

// The largest capacity a u_j of the positive terms that can use it; 0 none.
double positive_capacity(const set_row &R) {
  double tight = 0, loose = 0;
  bool any_tight = false;
  for (size_t k = 0; k < R.col.size(); ++k) {
    const int j = R.col[k];
    if (!(R.a[k] > 0) || !usable_link(R, j) || !(R.x[j] > R.g)) continue;
    const double cap = R.a[k] * R.cg->col_ub[j], z = lit_value(R, literal_of(R, j));
    if (z * R.cg->col_ub[j] > R.x[j] - R.L) any_tight = true, tight = std::max(tight, cap);
    if (z < 1 - R.L) loose = std::max(loose, cap);
  }
  return any_tight ? tight : loose;
}

// The flow cuts x_j - Q z + r' sum_H l_h <= r' of the positive terms; -1
// refused, else the number filed.
int flow_cuts(set_row &R) {
  const double N = positive_capacity(R);
  if (!(N > 0)) return 0;
  const std::vector<neg_literal> lits = negative_literals(R);
  int k0 = -1;
  double best = 0;
  for (size_t i = 0; i < lits.size(); ++i) {
    const double w = lit_value(R, lits[i].lit);
    if (!(w > R.L) || !(lits[i].cap < N - R.L)) continue;
    const double score = lits[i].cap * (1 - w);
    if (k0 < 0 || score < best) k0 = static_cast<int>(i), best = score;
  }
  if (k0 < 0) return 0;
  const double c0 = lits[k0].cap, b1 = R.b + c0;
  double W = 0;
  for (const neg_literal &l : lits)
    if (l.cap <= c0) W += lit_value(R, l.lit);
  int filed = 0;
  for (size_t k = 0; k < R.col.size(); ++k) {
    const int j = R.col[k];
    if (!(R.a[k] > 0) || !usable_link(R, j) || !(R.x[j] > R.ctx->view.feas_tol)) continue;
    const int z = literal_of(R, j);
    const double uj = R.cg->col_ub[j];
    if (!(R.a[k] * uj > c0 + R.L)) continue;
    if (std::any_of(lits.begin(), lits.end(),
                    [&](const neg_literal &l) { return lit_col(l.lit) == lit_col(z); }))
      continue;
    const double Q = b1 / R.a[k], r1 = uj - Q;
    if (!(Q > 0) || !(r1 > R.L)) continue;
    if (!(R.x[j] - lit_value(R, z) * Q - (1 - W) * r1 > R.g)) continue;
    std::vector<std::pair<int, double>> t{{j, 1.0}};
    double rhs = r1;
    literal_term(t, z, -Q, &rhs);
    for (const neg_literal &l : lits)
      if (l.cap <= c0) literal_term(t, l.lit, r1, &rhs);
    if (R.ctx->col_pass) R.ctx->col_pass[j] |= CUT_MARK_DISAGG;
    if (!file(R, t, 1, rhs, "FLOW")) return -1;
    ++filed;
  }
  return filed;
}

// Negative terms on distinct-or-shared literals of one GUB.
int negative_side_cuts(set_row &R) {
  std::vector<int> seen;
  int nneg = 0;
  for (size_t k = 0; k < R.col.size(); ++k) {
    if (!(R.a[k] < 0)) continue;
    ++nneg;
    const int y = lit_col(literal_of(R, R.col[k]));
    if (std::find(seen.begin(), seen.end(), y) == seen.end()) seen.push_back(y);
  }
  int filed = 0;
  if (nneg > 1 && static_cast<int>(seen.size()) == nneg) {
    filed = negative_term_cuts(R);
    if (filed < 0) return 0;
  }
  if (filed > 0) return filed;
  return std::max(0, flow_cuts(R));
}

}  // namespace

int implied_bound_set_cuts(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, int limit, int *counter,
                           int J, const int *col, const double *a, double b, double g, double L,
                           const double *x, bool eq) {
  set_row R{ctx, cg, stats, x, limit, counter, g, L, ctx->view.lp->n,
            std::vector<int>(col, col + J), std::vector<double>(a, a + J), b};
  for (int k = 0; k < J; ++k)
    if (col[k] < 0 || cg->col_lb[col[k]] != 0) return 0;  // the forms read columns at 0
  const int pos = common_gub(R, 1), neg = common_gub(R, -1);
  if (neg >= 0 && pos != neg && pos < 0) return negative_side_cuts(R);
  if (pos >= 0 && neg < 0 && eq) {
    for (double &v : R.a) v = -v;
    R.b = -R.b;
    return negative_side_cuts(R);
  }
  return 0;
}
