// The doubly-nonnegative bound of one box: never above the true minimum of
// the box (random indefinite and concave QPs, with and without rows, on
// sub-boxes, with binaries and complementarity pairs, minimum found by a
// grid over the box plus its vertices), closed boxes, refused boxes, and the
// small helpers whose choices the search depends on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "global/qpbox/dnn.h"

namespace {

struct BoxQp {
  int n = 0;
  std::vector<double> c;
  std::vector<int> q1, q2;
  std::vector<double> qv;
  std::vector<std::vector<double>> rows;  // dense
  std::string types;
  std::vector<double> b;
  std::vector<int> bin, pp, pq;
  // column-wise matrix
  std::vector<int> beg, len, ind;
  std::vector<double> val;
  dnn_qp qp;

  double f(const std::vector<double> &x) const {
    double v = 0;
    for (int j = 0; j < n; ++j) v += c[j] * x[j];
    for (size_t t = 0; t < qv.size(); ++t) v += (q1[t] == q2[t] ? 0.5 : 1.0) * qv[t] * x[q1[t]] * x[q2[t]];
    return v;
  }
  bool feasible(const std::vector<double> &x) const {
    for (size_t r = 0; r < rows.size(); ++r) {
      double a = 0;
      for (int j = 0; j < n; ++j) a += rows[r][j] * x[j];
      if ((types[r] == 'L' && a > b[r] + 1e-9) || (types[r] == 'G' && a < b[r] - 1e-9) ||
          (types[r] == 'E' && std::fabs(a - b[r]) > 1e-9))
        return false;
    }
    for (size_t t = 0; t < pp.size(); ++t)
      if (std::fabs(x[pp[t]] * x[pq[t]]) > 1e-12) return false;
    for (int j : bin)
      if (x[j] != std::round(x[j])) return false;
    return true;
  }
  void bind() {
    const int m = static_cast<int>(rows.size());
    beg.clear(), len.clear(), ind.clear(), val.clear();
    for (int j = 0; j < n; ++j) {
      beg.push_back(static_cast<int>(val.size()));
      for (int r = 0; r < m; ++r)
        if (rows[r][j] != 0) ind.push_back(r), val.push_back(rows[r][j]);
      len.push_back(static_cast<int>(val.size()) - beg.back());
    }
    qp = dnn_qp{};
    qp.nvars = n, qp.nrows = m, qp.c = c.data();
    qp.nq = static_cast<int>(qv.size()), qp.q1 = q1.data(), qp.q2 = q2.data(), qp.qv = qv.data();
    qp.cbeg = beg.data(), qp.clen = len.data(), qp.rind = ind.data(), qp.aval = val.data();
    qp.b = b.data(), qp.rtype = types.c_str();
    qp.nbin = static_cast<int>(bin.size()), qp.bin = bin.data();
    qp.npair = static_cast<int>(pp.size()), qp.pp = pp.data(), qp.pq = pq.data();
  }
};

// Least value of f over a grid of the box (vertices included) that meets
// the rows; 1e30 when no grid point does.
double grid_min(const BoxQp &q, const std::vector<double> &lo, const std::vector<double> &up, int steps) {
  double best = 1e30;
  std::vector<double> x(q.n);
  std::function<void(int)> walk = [&](int j) {
    if (j == q.n) {
      if (q.feasible(x)) best = std::min(best, q.f(x));
      return;
    }
    for (int s = 0; s <= steps; ++s) x[j] = lo[j] + (up[j] - lo[j]) * s / steps, walk(j + 1);
  };
  walk(0);
  return best;
}

BoxQp random_qp(std::mt19937 &g, int n, bool concave) {
  std::uniform_real_distribution<double> u(-1, 1);
  BoxQp q;
  q.n = n;
  for (int j = 0; j < n; ++j) q.c.push_back(2 * u(g));
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double v = u(g);
      if (concave) v = i == j ? -1.5 - std::fabs(v) : 0.2 * v;  // diagonally dominant negative
      q.q1.push_back(i), q.q2.push_back(j), q.qv.push_back(v);
    }
  return q;
}

struct Bounded {
  int rc = 0, status = 0, branch = -1;
  double lb = 0;
  std::vector<double> x;
};

Bounded bound(BoxQp &q, const std::vector<double> &lo, const std::vector<double> &up, double incumbent = 1e30) {
  q.bind();
  dnn_box box;
  int nineq = 0;
  for (char t : q.types) nineq += t != 'E';
  EXPECT_EQ(dnn_box_init(&box, q.n, nineq, up.data()), 0);
  std::copy(lo.begin(), lo.end(), box.lower);
  Bounded r;
  r.x.assign(q.n, 0);
  r.rc = QP_lowerbnd(nullptr, q.qp, incumbent, &box, &r.lb, r.x.data(), &r.branch, &r.status);
  dnn_box_destroy(&box);
  return r;
}

TEST(DnnBound, NeverAboveTheMinimumOfRandomBoxes) {
  std::mt19937 g(130);
  std::uniform_real_distribution<double> u(0, 1);
  int tight = 0, total = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 2;
    const bool concave = trial % 3 == 0;
    BoxQp q = random_qp(g, n, concave);
    std::vector<double> lo(n), up(n);
    for (int j = 0; j < n; ++j) lo[j] = trial % 4 == 1 ? u(g) : 0.0, up[j] = lo[j] + 0.5 + 2 * u(g);
    if (trial % 5 == 2) {  // a linear row cutting the box
      std::vector<double> a(n);
      double mid = 0;
      for (int j = 0; j < n; ++j) a[j] = 1 + u(g), mid += a[j] * (lo[j] + up[j]) / 2;
      q.rows.push_back(a), q.types += trial % 2 ? 'L' : 'G', q.b.push_back(mid);
    }
    SCOPED_TRACE(trial);
    const Bounded r = bound(q, lo, up);
    ASSERT_EQ(r.rc, 0);
    const double best = grid_min(q, lo, up, n == 2 ? 200 : 40);
    ASSERT_EQ(r.status, 1);
    EXPECT_LE(r.lb, best + 1e-6 * (1 + std::fabs(best)));
    ++total, tight += best - r.lb < 1e-3 * (1 + std::fabs(best));
  }
  // The relaxation is exact on many small boxes (concave ones at least).
  EXPECT_GE(tight, total / 4);
}

TEST(DnnBound, BinariesAndComplementarityStayValid) {
  std::mt19937 g(7);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    BoxQp q = random_qp(g, 3, false);
    std::vector<double> lo(3, 0.0), up = {1.0, 2.0, 1.5};
    q.bin = {0};
    q.pp = {1}, q.pq = {2};
    const Bounded r = bound(q, lo, up);
    ASSERT_EQ(r.rc, 0);
    // brute force: x0 in {0, 1}, one of x1, x2 zero
    double best = 1e30;
    for (int b = 0; b <= 1; ++b)
      for (int k = 0; k <= 400; ++k)
        for (int which = 0; which < 2; ++which) {
          std::vector<double> x = {double(b), 0, 0};
          x[1 + which] = up[1 + which] * k / 400;
          best = std::min(best, q.f(x));
        }
    EXPECT_EQ(r.status, 1);  // no cutoff to pass and the box is feasible
    EXPECT_LE(r.lb, best + 1e-6 * (1 + std::fabs(best)));
  }
}

TEST(DnnBound, ClosesRefusesAndCutsOff) {
  BoxQp q;
  q.n = 2, q.c = {1, 1}, q.q1 = {0}, q.q2 = {1}, q.qv = {-1};
  // A row the box cannot meet closes it before any matrix work.
  q.rows = {{1, 1}}, q.types = "G", q.b = {5};
  Bounded r = bound(q, {0, 0}, {1, 1});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, 0);
  // A negative box lower bound is refused.
  r = bound(q, {-1, 0}, {1, 1});
  EXPECT_EQ(r.rc, 2029);
  // No rows and no finite width: nothing to bound.
  BoxQp w = q;
  w.rows.clear(), w.types.clear(), w.b.clear();
  r = bound(w, {0, 0}, {3e10, 3e10});  // beyond twice the bound limit
  EXPECT_EQ(r.rc, 2029);
  // An incumbent below the box's minimum closes the box with a bound above it.
  r = bound(w, {0, 0}, {1, 1}, -5.0);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(r.lb, -5.0);
  // An equality system without a non-zero null vector closes the box.
  BoxQp e = q;
  e.rows = {{1, 0}, {0, 1}, {1, 1}}, e.types = "EEE", e.b = {0.5, 0.5, 2};
  r = bound(e, {0, 0}, {1, 1});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.status, 0);
}

TEST(DnnBound, BranchesOnAnOpenColumnAndCarriesTheDual) {
  // min -x^2 - y^2 + x y on [0, 2] x [0, 1]: the bound is not exact at the root.
  BoxQp q;
  q.n = 2, q.c = {0, 0}, q.q1 = {0, 1, 0}, q.q2 = {0, 1, 1}, q.qv = {-2, -2, 1.5};
  q.bind();
  dnn_box box;
  const double w[2] = {2, 1};
  ASSERT_EQ(dnn_box_init(&box, 2, 0, w), 0);
  double lb = 0, x[2];
  int k = -1, st = 0;
  ASSERT_EQ(QP_lowerbnd(nullptr, q.qp, 1e30, &box, &lb, x, &k, &st), 0);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(box.dual_dim, 2 + 2 + 1);  // (1, x, two bound slacks)
  EXPECT_NE(box.dual, nullptr);
  EXPECT_EQ(box.lb, lb);
  EXPECT_LE(lb, -4.0 + 1e-6);  // true minimum -4 at (2, 0)
  EXPECT_LT(k, 2);
  // A child split from it keeps the multipliers and starts at the parent's bound.
  dnn_box_node list;
  ASSERT_EQ(dnn_box_insert(&list, &box, 0, 1.0), 0);
  EXPECT_EQ(dnn_box_list_depth(&list), 2);
  dnn_box child;
  ASSERT_TRUE(dnn_box_pop(&list, &child));
  EXPECT_EQ(child.lower[0], 1.0);  // the raised half first
  EXPECT_EQ(child.dual_dim, 5);
  double lb2 = 0;
  ASSERT_EQ(QP_lowerbnd(nullptr, q.qp, 1e30, &child, &lb2, x, &k, &st), 0);
  EXPECT_GE(lb2, lb - 1e-9);  // a child's bound never drops below the parent's
  EXPECT_EQ(child.dual_dim, 2 + 3 + 1);  // a lower-bound row joined
  dnn_box_destroy(&child);
  dnn_box_list_destroy(&list);
}

TEST(DnnBound, ListKeepsBoundOrderWithSiblingsAhead) {
  dnn_box_node list;
  const double w[1] = {4};
  double lbs[3] = {2.0, 1.0, 1.0};
  for (double v : lbs) {
    dnn_box b;
    ASSERT_EQ(dnn_box_init(&b, 1, 0, w), 0);
    b.lb = v;
    ASSERT_EQ(dnn_box_insert(&list, &b, 0, v), 0);
  }
  ASSERT_EQ(dnn_box_list_depth(&list), 6);
  std::vector<double> order;
  std::vector<double> lowers;
  dnn_box b;
  while (dnn_box_pop(&list, &b)) order.push_back(b.lb), lowers.push_back(b.lower[0]), dnn_box_destroy(&b);
  EXPECT_EQ(order, (std::vector<double>{1, 1, 1, 1, 2, 2}));
  // Equal bounds: the newest pair first, its raised half first.
  EXPECT_EQ(lowers, (std::vector<double>{1, 0, 1, 0, 2, 0}));
}

TEST(DnnBound, Helpers) {
  double t = 0, v = 0, s = 0;
  onedim(-2, 2, 0, 3, &t, &v, &s);  // interior minimiser 1
  EXPECT_DOUBLE_EQ(t, 1);
  EXPECT_DOUBLE_EQ(v, -1);
  EXPECT_DOUBLE_EQ(s, 0);
  onedim(0, 0, -1, 1, &t, &v, &s);  // equal ends: upper end
  EXPECT_DOUBLE_EQ(t, 1);
  onedim(1, 0, -1, 2, &t, &v, &s);  // linear: lower end, slope 1
  EXPECT_DOUBLE_EQ(t, -1);
  EXPECT_DOUBLE_EQ(s, 1);
  const double h1[5] = {1, 1, 1, 1, 1 + 1e-10}, h2[5] = {1, 1, 0.5, 1, 1}, h3[5] = {1, 1, 1, 1, 1.1};
  EXPECT_EQ(calculate_rel_change(5, h1, 1e-8), 1);
  EXPECT_EQ(calculate_rel_change(5, h2, 1e-8), 0);
  EXPECT_EQ(calculate_rel_change(5, h3, 1e-8), 0);
  EXPECT_EQ(calculate_rel_change(0, h3, 1e-8), 1);
  const double m[4] = {3, 0, 0, 4};
  EXPECT_DOUBLE_EQ(Frobenius_norm(2, 2, m), 5);
  EXPECT_DOUBLE_EQ(Frobenius_norm(0, 2, m), 0);
  // Null space of one row (1, -1, 0): two vectors, both orthogonal to it.
  const double B[3] = {1, -1, 0};
  double V[9];
  int k = 0;
  ASSERT_EQ(null_space(1, 3, B, &k, V), 0);
  ASSERT_EQ(k, 2);
  for (int r = 0; r < k; ++r) EXPECT_NEAR(V[0 * k + r] - V[1 * k + r], 0, 1e-12);
  // Positive part of diag(-1, 2): one pair.
  double A[4] = {-1, 0, 0, 2}, w[2], z[4];
  int cnt = 0;
  ASSERT_EQ(positive_eigen_value_decomposition(2, 'U', A, &cnt, w, z), 0);
  EXPECT_EQ(cnt, 1);
  EXPECT_DOUBLE_EQ(w[0], 2);
  EXPECT_EQ(positive_eigen_value_decomposition(2, 'X', A, &cnt, w, z), -1);
}

}  // namespace
