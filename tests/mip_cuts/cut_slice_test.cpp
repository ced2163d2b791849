// Row slicing and its generators on single-row models: the GCD cut's worked
// rows, and bnb_zqlice2 under each slicing bit on rows with shifted,
// mirrored and slack-free columns, checked against the row's feasible points
// with the caller's row, point and lower bounds unchanged after every call.
#include <random>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_cover.h"
#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

class SliceTest : public CutTest {
 protected:
  void reload(const MixedRow &row, const std::vector<double> &cost = {}) {
    ASSERT_TRUE(fresh_model());
    DenseMip d = make_dense_mip(static_cast<int>(row.coef.size()), 0, 1,
                                {DenseRow{row.coef, row.sense, row.rhs}}, cost);
    d.lb = row.lb, d.ub = row.ub;
    load(d, row.types);
    row_ = row;
  }

  struct gcd_result {
    int sense = 0;
    std::vector<double> c;
    double rhs = 0;
  };
  gcd_result gcd(std::vector<double> a, int sense, double rhs, const std::vector<double> &x) {
    const int n = static_cast<int>(a.size());
    std::vector<int> ind(n), mark(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    std::vector<double> u(row_.ub), lb(row_.lb), a0(a);
    gcd_result r;
    r.c.assign(n, 0.0);
    zqcgcd(search_view_of(&b_), n, a.data(), sense, u.data(), r.c.data(), rhs, 0.01, &r.rhs, ind.data(), &r.sense,
           x.data(), nullptr, lb.data(), mark.data(), n);
    EXPECT_EQ(a, a0);
    return r;
  }

  // gen_dis_gomory_cut_eq on row at x with column 0 given a least positive
  // value R (0: none) and an implied variable upper bound of value w (0:
  // none), column 1 one of value w1 (0: none); the row must come back as it
  // was.
  dense_cut bound_cut(const MixedRow &row, int R, double w, std::vector<double> x, double w1 = 0) {
    const int n = static_cast<int>(row.coef.size());
    std::vector<int> link(n, 0), least(b_.ip.nint, 0), ind(n);
    std::vector<double> value(n, 0.0), a(row.coef), a0(a), lb(n, 0.0), u(row.ub);
    std::vector<unsigned char> flags(n, 0);
    cutgenar cg{};
    cg.ivlb_link = cg.ivub_link = link.data();
    cg.ivlb_coef = value.data(), cg.col_flags = flags.data();
    if (w > 0) link[0] = n + 1, value[0] = w;
    if (w1 > 0) link[1] = n + 1, value[1] = w1;
    if (R > 0) least[b_.ip.intmap[0]] = R, b_.int_least_pos = least.data();
    for (int j = 0; j < n; ++j) ind[j] = j;
    const std::vector<int> ind0(ind);
    dense_cut cut;
    cut.c.assign(n, 0.0);
    gen_dis_gomory_cut_eq(search_view_of(&b_), n, ind.data(), a.data(), cut.c.data(), x.data(),
                          nullptr, row.rhs, lb.data(), u.data(), &cut.rhs, &cut.sense, n, &cg);
    b_.int_least_pos = nullptr;
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    return cut;
  }

  MixedRow row_;
};

TEST_F(SliceTest, GcdCutsOfTheWorkedRows) {
  reload(MixedRow{{4, 6}, 'G', 5, {0, 0}, {3, 3}, "II"});
  gcd_result r = gcd({4, 6}, -1, 5, {0.5, 0.5});
  EXPECT_EQ(r.sense, -1);
  EXPECT_EQ(r.c, (std::vector<double>{4, 6}));
  EXPECT_DOUBLE_EQ(r.rhs, 6);
  // The same row as a <= row comes back as a <= cut.
  r = gcd({-4, -6}, 1, -5, {0.5, 0.5});
  EXPECT_EQ(r.sense, 1);
  EXPECT_EQ(r.c, (std::vector<double>{-4, -6}));
  EXPECT_DOUBLE_EQ(r.rhs, -6);

  reload(MixedRow{{2, 2, 0.5}, 'G', 3, {0, 0, 0}, {3, 3, 4}, "IIC"});
  r = gcd({2, 2, 0.5}, -1, 3, {0.75, 0.75, 0});
  EXPECT_EQ(r.sense, -1);
  EXPECT_EQ(r.c, (std::vector<double>{2, 2, 1}));
  EXPECT_DOUBLE_EQ(r.rhs, 4);
  EXPECT_EQ(mixed_row_lost(row_, r.c, r.sense, r.rhs, 1e-9), 0);

  // The only integer term has a fractional coefficient: no cut.
  reload(MixedRow{{2.5, 1}, 'G', 3, {0, 0}, {3, 4}, "IC"});
  EXPECT_EQ(gcd({2.5, 1}, -1, 3, {1.2, 0}).sense, 0);
}

TEST(CoefReduction, FacesOfATwoTermRow) {
  // 3p + 2q >= 5: faces 2p + q >= 3 from (0, 3) to (1, 1), then p + q >= 2 to (2, 0).
  int k = 0;
  double fa = 0, fb = 0, fg = 0;
  ASSERT_EQ(cal_face_ge(&k, &fa, &fb, &fg, 3, 2, 5, 1e-5), 1);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(fa, 2);
  EXPECT_EQ(fb, 1);
  EXPECT_EQ(fg, 3);
  ASSERT_EQ(cal_face_ge(&k, &fa, &fb, &fg, 3, 2, 5, 1e-5), 1);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(fa, 1);
  EXPECT_EQ(fb, 1);
  EXPECT_EQ(fg, 2);
  EXPECT_EQ(cal_face_ge(&k, &fa, &fb, &fg, 3, 2, 5, 1e-5), 0);
  EXPECT_EQ(k, 0);
}

TEST_F(SliceTest, CoefficientReductionKeepsEveryPointAndItsInputs) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coef(-9, 12), width(1, 3), coin(0, 3);
  int cuts = 0, le_cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 4;
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, std::vector<double>(n, 0.0), {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 5;
      row.coef.push_back(c), row.ub.push_back(coin(rng) ? 1 : width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C';
      act += c * (coin(rng) ? 0 : row.ub[j]);
    }
    row.rhs = act + (row.sense == 'L' ? 0.5 : -0.5) * (1 + coin(rng));
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), lb(row.lb), a(row.coef), a0(a), u(row.ub), c(n);
    for (int j = 0; j < n; ++j)
      x[j] = coin(rng) == 0 ? std::uniform_real_distribution<double>(0, u[j])(rng)
                            : (coin(rng) % 2 ? 0.0 : u[j]);
    std::vector<int> ind(n), ind0;
    for (int j = 0; j < n; ++j) ind[j] = j;
    ind0 = ind;
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), n, a.data(), x.data(), nullptr, lb.data(), row.rhs, 0.01, 1e-4,
           row.sense == 'L' ? 1 : -1, u.data(), c.data(), &crhs, ind.data(), &cs, nullptr);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    if (!cs) continue;
    ++cuts;
    if (row.sense == 'L') {
      EXPECT_EQ(cs, 1);
      ++le_cuts;
    }
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 50);
  EXPECT_GT(le_cuts, 10);
}

// Mixed-integer Gomory cuts of random equalities (shifted bounds, mixed
// columns, random points), and the rows that give none.
TEST_F(SliceTest, DisjunctiveGomoryCutsOfEqualities) {
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> coef(-8, 8), width(1, 4), coin(0, 3);
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 4;
    MixedRow row{{}, 'E', 0, std::vector<double>(n, 0.0), {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng) + (trial % 3 == 0 ? 0.5 : 0.0);
      if (c == 0) c = 3;
      row.coef.push_back(c), row.ub.push_back(width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C';
      act += c * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + (trial % 2 ? 0.5 : 0.0) + (row.types.find('C') != std::string::npos ? 0.3 : 0.0);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), a(row.coef), a0(a), c(n), lb(row.lb), u(row.ub);
    for (int j = 0; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, u[j])(rng);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    const std::vector<int> ind0(ind);
    double crhs = 0;
    int cs = 0;
    gen_dis_gomory_cut_eq(search_view_of(&b_), n, ind.data(), a.data(), c.data(), x.data(), nullptr, row.rhs,
                          lb.data(), u.data(), &crhs, &cs, n);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    if (!cs) continue;
    ++cuts;
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-7), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 100);
  // No integer term, or an integral right-hand side no flip makes fractional: no cut.
  reload(MixedRow{{1, 2}, 'E', 1.5, {0, 0}, {3, 3}, "CC"});
  std::vector<int> ind{0, 1};
  std::vector<double> a{1, 2}, c(2), x{0.5, 0.5}, lb{0, 0}, u{3, 3};
  double crhs = 0;
  int cs = 0;
  gen_dis_gomory_cut_eq(search_view_of(&b_), 2, ind.data(), a.data(), c.data(), x.data(), nullptr, 1.5, lb.data(),
                        u.data(), &crhs, &cs, 2);
  EXPECT_EQ(cs, 0);
  reload(MixedRow{{2, 4}, 'E', 6, {0, 0}, {3, 3}, "II"});
  a = {2, 4};
  gen_dis_gomory_cut_eq(search_view_of(&b_), 2, ind.data(), a.data(), c.data(), x.data(), nullptr, 6, lb.data(),
                        u.data(), &crhs, &cs, 2);
  EXPECT_EQ(cs, 0);
}

// Disjunctive cuts from the arithmetic of integer terms: random equalities
// whose integer coefficients share divisors, with continuous terms and
// points inside the box, every cut checked against the row's points and the
// caller's row left as it was; then the divisor split and the modular cut on
// small rows whose cut is known.
TEST_F(SliceTest, IntegerCoefficientDisjunctiveCutsKeepEveryPoint) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> mult(-3, 3), width(1, 4), coin(0, 3);
  const int divisors[] = {2, 3, 4, 6};
  int cuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + trial % 4, D = divisors[trial % 4];
    MixedRow row{{}, 'E', 0, std::vector<double>(n, 0.0), {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = D * mult(rng);
      if (c == 0) c = D;
      if (coin(rng) == 0) c = coin(rng) % 2 ? 1 : -1;
      row.coef.push_back(c), row.ub.push_back(width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C', row.coef[j] = 0.5 + coin(rng);
      act += row.coef[j] * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + coin(rng);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), a(row.coef), a0(a), c(n), lb(row.lb), u(row.ub);
    for (int j = 0; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, u[j])(rng);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    const std::vector<int> ind0(ind);
    double crhs = 0;
    int cs = 0;
    disjunk_intcoef_eq_row_cut(search_view_of(&b_), n, ind.data(), a.data(), c.data(), x.data(), nullptr, row.rhs,
                               lb.data(), u.data(), 1e-4, 1e-4, &crhs, &cs, n);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    if (!cs) continue;
    ++cuts;
    EXPECT_EQ(cs, -1);
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-7), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 40);

  struct Case {
    MixedRow row;
    std::vector<double> x;
    std::vector<double> cut;  // expected coefficients (empty: no cut)
    double rhs;
  };
  const Case cases[] = {
      // 2 x1 + 2 x2 + y = 3: the even part leaves y = 1, the split gives y >= 1.
      {{{2, 2, 1}, 'E', 3, {0, 0, 0}, {3, 3, 1}, "IIC"}, {1.5, 0, 0}, {0, 0, 1}, 1},
      // 3 x1 + 3 x2 = 7 has no integer point: the split on 3 gives 0 >= 1 * 2.
      {{{3, 3}, 'E', 7, {0, 0}, {3, 3}, "II"}, {1.2, 1.13}, {0, 0}, 2},
      // A right-hand side below the feasibility floor: nothing.
      {{{2, 2, 1}, 'E', 1e-5, {0, 0, 0}, {3, 3, 1}, "IIC"}, {0, 0, 1e-5}, {}, 0},
  };
  for (const Case &k : cases) {
    reload(k.row);
    if (testing::Test::HasFatalFailure()) return;
    const int n = static_cast<int>(k.x.size());
    std::vector<double> a(k.row.coef), c(n), lb(k.row.lb), u(k.row.ub);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    double crhs = 0;
    int cs = 0;
    disjunk_intcoef_eq_row_cut(search_view_of(&b_), n, ind.data(), a.data(), c.data(), k.x.data(), nullptr,
                               k.row.rhs, lb.data(), u.data(), 1e-4, 1e-4, &crhs, &cs, n);
    if (k.cut.empty()) {
      EXPECT_EQ(cs, 0);
      continue;
    }
    ASSERT_EQ(cs, -1);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(c[j], k.cut[j], 1e-9) << j;
    EXPECT_NEAR(crhs, k.rhs, 1e-9);
  }
}

// Pattern cuts of all-integer equalities (the generator is told of 64
// columns so the coefficient histogram fits): the worked row with equal and
// unequal values, then random rows whose every cut must keep every point.
TEST_F(SliceTest, PatternCutsOfIntegerEqualities) {
  const auto run = [&](const MixedRow &row, const std::vector<double> &x, std::vector<double> &c,
                       double &crhs) {
    const int n = static_cast<int>(x.size());
    std::vector<double> a(row.coef), lb(row.lb), u(row.ub);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    c.assign(n, 0.0);
    int cs = 0;
    disjunk_intcoef_eq_row_cut(search_view_of(&b_), n, ind.data(), a.data(), c.data(), x.data(), nullptr, row.rhs,
                               lb.data(), u.data(), 1e-4, 1e-4, &crhs, &cs, 64);
    for (int j = 0; j < n; ++j) EXPECT_EQ(ind[j], j);
    return cs;
  };
  // 3 x1 + 3 x2 + 6 x3 = 6: x3 alone meets the right-hand side (weight 6),
  // x1 and x2 are partners (3 each).
  const MixedRow three{{3, 3, 6}, 'E', 6, {0, 0, 0}, {3, 3, 3}, "III"};
  reload(three);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<double> c;
  double crhs = 0;
  ASSERT_EQ(run(three, {0.5, 0.5, 0.2}, c, crhs), -1);
  EXPECT_EQ(c, (std::vector<double>{3, 3, 6}));
  EXPECT_EQ(crhs, 6);
  // 2 x1 + 4 x2 = 6 with x1 above x2: the lone pair gives x1 weight 2 and
  // x2 weight 4 (x2 at 0 is no divisor candidate, so no split comes first).
  const MixedRow pair{{2, 4}, 'E', 6, {0, 0}, {3, 3}, "II"};
  reload(pair);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(run(pair, {0.5, 0}, c, crhs), -1);
  EXPECT_EQ(c, (std::vector<double>{2, 4}));
  EXPECT_EQ(crhs, 6);

  std::mt19937 rng(29);
  std::uniform_int_distribution<int> coef(-4, 9), width(1, 3), n_of(2, 5);
  std::uniform_real_distribution<double> unit(0, 1);
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = n_of(rng);
    MixedRow row{{}, 'E', 0, std::vector<double>(n, 0.0), {}, std::string(n, 'I')};
    for (int j = 0; j < n; ++j) {
      const int v = coef(rng);
      row.coef.push_back(v == 0 ? 1 : v), row.ub.push_back(width(rng));
    }
    row.rhs = 1 + trial % 9;
    // Every third row in a scaled form (the generator scales it back).
    const double scale = trial % 3 == 1 ? 0.5 : (trial % 3 == 2 ? 2.5 : 1.0);
    for (double &v : row.coef) v *= scale;
    row.rhs *= scale;
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = row.ub[j] * unit(rng) * 0.5;
    if (!run(row, x, c, crhs)) continue;
    ++cuts;
    EXPECT_EQ(mixed_row_lost(row, c, -1, crhs, 1e-7), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 60);
}

// Every point of an equality row in normal form whose term 0 is either 0 or
// in [v, u0] (an implied variable upper bound): integer terms run over their
// values, continuous ones over the vertices (all but one at a bound).
// Returns how many points the >= cut c x >= rhs removes.
int linked_row_lost(const MixedRow &row, double v, const std::vector<double> &c, double rhs) {
  const int n = static_cast<int>(row.coef.size());
  int lost = 0;
  std::vector<double> y(n), lo(n), hi(n);
  const auto check = [&] {
    double act = 0;
    for (int j = 0; j < n; ++j) act += c[j] * y[j];
    if (act < rhs - 1e-7 * (1 + std::fabs(rhs))) ++lost;
  };
  const auto vertices = [&](auto &&self, int j, int free) -> void {
    if (j == n) {
      double s = row.rhs;
      for (int k = 0; k < n; ++k)
        if (k != free) s -= row.coef[k] * y[k];
      if (free < 0) {
        if (std::fabs(s) < 1e-9) check();
        return;
      }
      y[free] = s / row.coef[free];
      if (y[free] >= lo[free] - 1e-9 && y[free] <= hi[free] + 1e-9) check();
      return;
    }
    if (j == free) return self(self, j + 1, free);
    if (row.types[j] == 'I') {
      for (double t = lo[j]; t <= hi[j]; t += 1) y[j] = t, self(self, j + 1, free);
      return;
    }
    y[j] = lo[j], self(self, j + 1, free);
    y[j] = hi[j], self(self, j + 1, free);
  };
  for (int branch = 0; branch < 2; ++branch) {
    for (int j = 0; j < n; ++j) lo[j] = 0, hi[j] = row.ub[j];
    if (branch == 0) hi[0] = 0;
    else lo[0] = v;
    for (int free = -1; free < n; ++free)
      if (free < 0 || row.types[free] == 'C') vertices(vertices, 0, free);
  }
  return lost;
}

// The disjunctive cut on the one interior term with an implied variable
// upper bound: the worked row, a Gomory cut whose linked term is lowered to
// its bound value, then random rows (negative, small and large
// coefficients on the linked term, integer terms beside it), each cut
// checked against both sides of the disjunction.
TEST_F(SliceTest, InteriorLinkedTermGivesADisjunctiveCut) {
  struct Linked {
    std::vector<int> link;
    std::vector<double> value;
    std::vector<unsigned char> flags;
    cutgenar cg{};
    Linked(int n, double v) : link(n, 0), value(n, 0.0), flags(n, 0) {
      link[0] = n + 1, value[0] = v;
      cg.ivlb_link = cg.ivub_link = link.data();
      cg.ivlb_coef = value.data(), cg.col_flags = flags.data();
    }
  };
  const auto run = [&](const MixedRow &row, double v, std::vector<double> x, int *cs,
                       std::vector<double> *c, double *crhs) {
    const int n = static_cast<int>(row.coef.size());
    Linked L(n, v);
    std::vector<double> a(row.coef), a0(a), lb(n, 0.0), u(row.ub);
    std::vector<int> ind(n), ind0;
    for (int j = 0; j < n; ++j) ind[j] = j;
    ind0 = ind;
    c->assign(n, 0.0);
    gen_dis_gomory_cut_eq(search_view_of(&b_), n, ind.data(), a.data(), c->data(), x.data(), nullptr, row.rhs,
                          lb.data(), u.data(), crhs, cs, n, &L.cg);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
  };
  {
    const MixedRow row{{1, 2}, 'E', 3, {0, 0}, {10, 5}, "CC"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> c;
    double crhs = 0;
    int cs = 0;
    run(row, 10, {4, 0}, &cs, &c, &crhs);
    ASSERT_EQ(cs, -1);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_NEAR(c[1], 2.0 / 3.0, 1e-12);
    EXPECT_EQ(crhs, 1.0);
  }
  {
    // y + 2 z = 3 with y at 0 (y is 0 or at least 2) and z at 1.5: the
    // Gomory cut y >= 1 is met by y alone once y is off 0, so its
    // coefficient is lowered to (1 + delta) / 2, which asks y >= 2.
    const MixedRow row{{1, 2}, 'E', 3, {0, 0}, {4, 2}, "CI"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> c;
    double crhs = 0;
    int cs = 0;
    run(row, 2, {0, 1.5}, &cs, &c, &crhs);
    ASSERT_EQ(cs, -1);
    EXPECT_DOUBLE_EQ(c[0], (1 + search_view_of(&b_).feas_tol) / 2);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(crhs, 1.0);
    EXPECT_EQ(linked_row_lost(row, 2, c, crhs), 0);
  }
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 4), width(1, 4), coin(0, 3);
  const double link_coef[] = {1, -1, 0.5, 2, -3};
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 3;
    const double v = 2 + pick(rng), R = v + pick(rng);
    MixedRow row{{link_coef[pick(rng)]}, 'E', 0, std::vector<double>(n, 0.0), {R},
                 std::string(n, 'C')};
    std::vector<double> x{std::uniform_real_distribution<double>(0.5, v - 0.5)(rng)};
    double act = row.coef[0] * (coin(rng) % 2 ? 0 : v + (R - v) * coin(rng) / 3.0);
    for (int j = 1; j < n; ++j) {
      row.coef.push_back((coin(rng) % 2 ? -1 : 1) * (0.5 + pick(rng)));
      row.ub.push_back(width(rng));
      if (row.coef[0] == 1 && coin(rng) == 0) row.types[j] = 'I', row.coef[j] = 1 + pick(rng);
      x.push_back(coin(rng) % 2 ? 0 : row.ub[j]);
      act += row.coef[j] * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + (trial % 2 ? 0.0 : 0.25 * coin(rng));
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> c;
    double crhs = 0;
    int cs = 0;
    run(row, v, x, &cs, &c, &crhs);
    if (!cs) continue;
    ++cuts;
    EXPECT_EQ(linked_row_lost(row, v, c, crhs), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 50);
}

// An integer column that is 0 or at least R (its least positive value as the
// search records it, or the bound value of its implied variable upper bound)
// has its cut coefficient capped at (1 + delta) / R, and is the
// disjunction's column when it is the one term inside its bounds: the worked
// row, then random rows around such a column, each cut checked against both
// sides of the column's disjunction.
TEST_F(SliceTest, LeastPositiveValueOfAnIntegerColumnBoundsItsTerm) {
  {
    // y / 2 + z = 3 / 2 with y in {0, 2, 3, 4} at 0 and z at 1.5: the
    // Gomory cut y >= 1 is met by y alone once y is off 0, so y's
    // coefficient becomes (1 + delta) / 2.
    const MixedRow row{{0.5, 1}, 'E', 1.5, {0, 0}, {4, 2}, "II"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(row, 2, 0, {0, 1.5});
    ASSERT_EQ(cut.sense, -1);
    EXPECT_DOUBLE_EQ(cut.c[0], (1 + search_view_of(&b_).feas_tol) / 2);
    EXPECT_EQ(cut.c[1], 0.0);
    EXPECT_EQ(cut.rhs, 1.0);
    EXPECT_EQ(linked_row_lost(row, 2, cut.c, cut.rhs), 0);
  }
  {
    // 0.75 y + s = 1.5 with the integer y linked at 1.5 (so y is 0 or 2) and
    // s continuous: at y = 2 the term contributes 1.5, whose Gomory value
    // is 1, so y's coefficient stays 1/2. Read at the link value 1.5 itself
    // the strengthening would lower it to 3/8 and cut off y = 2, s = 0.
    const MixedRow row{{0.75, 1}, 'E', 1.5, {0, 0}, {2, 2}, "IC"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(row, 0, 1.5, {0.5, 1.125});
    ASSERT_EQ(cut.sense, -1);
    EXPECT_DOUBLE_EQ(cut.c[0], 0.5);
    EXPECT_DOUBLE_EQ(cut.c[1], 2.0);
    EXPECT_EQ(linked_row_lost(row, 2, cut.c, cut.rhs), 0);
  }
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> pick(0, 4), width(1, 4), coin(0, 3);
  int cuts = 0, capped = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + trial % 3, R = 2 + pick(rng) % 3, U = R + pick(rng);
    const double coef0[] = {0.5, 1.5, -0.5, -1.5, 2.5, 0.25, 2};
    MixedRow row{{coef0[(pick(rng) + coin(rng)) % 7]},
                 'E',
                 0,
                 std::vector<double>(n, 0.0),
                 {static_cast<double>(U)},
                 std::string(n, 'C')};
    row.types[0] = 'I';
    const double y0 = coin(rng) ? 0 : R + (U - R) * coin(rng) / 3;
    std::vector<double> x{trial % 2 ? std::uniform_real_distribution<double>(0.2, R - 0.2)(rng)
                                    : 0.0};
    double act = row.coef[0] * std::floor(y0);
    for (int j = 1; j < n; ++j) {
      row.coef.push_back((coin(rng) % 2 ? -1 : 1) * (0.5 + pick(rng)));
      row.ub.push_back(width(rng));
      if (coin(rng) < 2)
        row.types[j] = 'I', row.coef[j] = std::round(row.coef[j]) + (trial % 3 == 0 ? 0.5 : 0);
      if (row.coef[j] == 0) row.coef[j] = 1;
      x.push_back(std::uniform_real_distribution<double>(0, row.ub[j])(rng));
      act += row.coef[j] * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + 0.25 * coin(rng);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    // Every other link value is fractional: the integer column is then at
    // least R, the value rounded up.
    const bool by_link = trial % 4 >= 2;
    const dense_cut cut = bound_cut(row, by_link ? 0 : R,
                                    !by_link        ? 0.0
                                    : trial % 8 < 6 ? R
                                                    : R - 0.5,
                                    x);
    if (!cut.sense) continue;
    ++cuts;
    if (std::fabs(cut.c[0] * R - 1) < 1e-6) ++capped;
    EXPECT_EQ(linked_row_lost(row, R, cut.c, cut.rhs), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 100);
  EXPECT_GT(capped, 10);
}

// A term that is 0 or at least w, with upper bound U, needs its Gomory
// coefficient only up to U: an integer column with a least positive value
// and a continuous column with an implied variable upper bound get a
// coefficient below the plain one (and below the cap at (1 + delta) / w),
// checked against both sides of the column's disjunction.
TEST_F(SliceTest, BoundTermsLowerTheirGomoryCoefficients) {
  struct Case {
    MixedRow row;
    int R;     // least positive value of column 0
    double w;  // link value of column 0
    std::vector<double> x, c;
  };
  const Case cases[] = {
      // 0.3 y + s = 1.5, y in {0, 2}: F(0.3) = 0.6 drops by (2 F(0.3) - F(0.6)) / 2.
      {{{0.3, 1}, 'E', 1.5, {0, 0}, {2, 2}, "IC"}, 2, 0, {0.5, 1.35}, {0.4, 2}},
      // x + 2 z - s = 3 (divided by 2), x 0 or in [4, 5]: 0.5 / f0 = 1 drops to 0.2.
      {{{1, 2, -1}, 'E', 3, {0, 0, 0}, {5, 3, 10}, "CIC"}, 0, 4, {1, 1, 0}, {0.2, 0, 1}},
  };
  for (const Case &t : cases) {
    reload(t.row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(t.row, t.R, t.w, t.x);
    ASSERT_EQ(cut.sense, -1);
    for (size_t j = 0; j < t.c.size(); ++j) EXPECT_NEAR(cut.c[j], t.c[j], 1e-12) << "term " << j;
    EXPECT_EQ(cut.rhs, 1.0);
    EXPECT_EQ(linked_row_lost(t.row, t.R ? t.R : t.w, cut.c, cut.rhs), 0);
  }
}

// The disjunctive cut on the one interior term caps the other terms: one
// that is 0 or at least w at (range + delta) / w, an integer one at its
// range of 1 or more. Rows y + 6 t - s = 3 and y - 6 t + s = -3 with y 0 or
// 10 (at 4), t 0 or in [w, range] or an integer in [0, 1], s in [0, 20];
// each cut checked on a grid of both sides of y's disjunction.
TEST_F(SliceTest, DisjunctiveCutCapsBoundAndIntegerTerms) {
  constexpr double delta = 1e-7;  // the feasibility tolerance as loaded
  // Points of t y s (t 0 or in [w, range] for a continuous t, an integer
  // otherwise; y 0 or in [v, range]; s from the row) the cut loses, and the
  // points met.
  const auto lost = [](const MixedRow &row, double w, double v, const dense_cut &cut, int *points) {
    std::vector<double> tvals{0}, yvals{0};
    if (row.types[0] == 'I')
      for (double t = 1; t <= row.ub[0]; t += 1) tvals.push_back(t);
    else
      for (int k = 0; k <= 100; ++k) tvals.push_back(w + (row.ub[0] - w) * k / 100);
    for (int k = 0; k <= 100; ++k) yvals.push_back(v + (row.ub[1] - v) * k / 100);
    int n = 0;
    for (double y : yvals)
      for (double t : tvals) {
        const double sv = (row.rhs - row.coef[0] * t - row.coef[1] * y) / row.coef[2];
        if (sv < -1e-9 || sv > row.ub[2] + 1e-9) continue;
        ++*points;
        if (cut.c[0] * t + cut.c[1] * y + cut.c[2] * sv < cut.rhs - 1e-7) ++n;
      }
    return n;
  };
  struct Case {
    MixedRow row;
    double w;  // link value of t (0: none)
    std::vector<double> c;
  };
  const Case cases[] = {
      {{{6, 1, -1}, 'E', 3, {0, 0, 0}, {3, 10, 20}, "CCC"}, 2, {(3 + delta) / 2, 0, 1.0 / 7}},
      {{{-6, 1, 1}, 'E', -3, {0, 0, 0}, {1, 10, 20}, "ICC"}, 0, {1, 0, 1.0 / 7}},
      // t 0 or in [0.5, 0.8]: (0.8 + delta) / 0.5 would cut off t = 0.5,
      // s = 0, so the coefficient 2 stays (at most (1 + delta) / 0.5).
      {{{6, 1, -1}, 'E', 3, {0, 0, 0}, {0.8, 10, 20}, "CCC"}, 0.5, {2, 0, 1.0 / 7}},
  };
  for (const Case &t : cases) {
    reload(t.row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(t.row, 0, t.w, {0, 4, 0}, 10);
    ASSERT_EQ(cut.sense, -1);
    for (size_t j = 0; j < t.c.size(); ++j) EXPECT_NEAR(cut.c[j], t.c[j], 1e-12) << "term " << j;
    EXPECT_EQ(cut.rhs, 1.0);
    ASSERT_EQ(search_view_of(&b_).feas_tol, delta);
    int points = 0;
    EXPECT_EQ(lost(t.row, t.w, 10, cut, &points), 0);
    EXPECT_GT(points, 0);
  }
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> pick(0, 4), coin(0, 3);
  const double link[] = {0.3, 0.5, 1, 2, 2.5}, range[] = {0.6, 0.8, 1, 2, 3};
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const bool integer = trial % 3 == 0;
    const double w = integer ? 0.0 : link[pick(rng)], v = 2 + pick(rng);
    MixedRow row{{(coin(rng) % 2 ? -1 : 1) * (1.0 + pick(rng) + coin(rng))},
                 'E',
                 0,
                 {0, 0, 0},
                 {integer ? 1.0 + pick(rng) % 3 : cut_fmax(w, range[pick(rng)]), v + pick(rng), 20},
                 integer ? "ICC" : "CCC"};
    row.coef.push_back(integer || coin(rng) ? 1 : 0.5 + pick(rng));
    row.coef.push_back((coin(rng) % 2 ? -1 : 1) * (1.0 + pick(rng) % 3));
    // A small right-hand side of the sign the disjunction needs (the row's
    // negation is used when it has an integer term).
    row.rhs = (integer ? -1 : 1) * (1 + pick(rng) % 3 + (!integer && coin(rng) == 0 ? 0.5 : 0));
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    // y is the one term inside its bounds.
    const std::vector<double> x{coin(rng) % 2 ? 0 : row.ub[0],
                                std::uniform_real_distribution<double>(0.5, v - 0.5)(rng),
                                coin(rng) % 2 ? 0.0 : 20.0};
    const dense_cut cut = bound_cut(row, 0, w, x, v);
    if (!cut.sense) continue;
    ++cuts;
    int points = 0;
    EXPECT_EQ(lost(row, w, v, cut, &points), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 50);
}

// A row without an integer term gives a cut once a term that is 0 or at
// least its bound value has its coefficient capped (elsewhere the Gomory
// formula holds at every point of the row): the worked row, then random
// continuous rows with several terms inside their bounds, each cut checked
// against both sides of the linked column's disjunction.
TEST_F(SliceTest, ContinuousRowGivesACutThroughACappedTerm) {
  {
    // y + z = 1.5 with y 0 or at least 2, at y = 1.4 and z = 0.1: the
    // Gomory cut 2 y + 2 z >= 1 holds at every point of the row, but y's
    // coefficient is capped at (1 + delta) / 2, which cuts the point off.
    const MixedRow row{{1, 1}, 'E', 1.5, {0, 0}, {3, 3}, "CC"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(row, 0, 2, {1.4, 0.1});
    ASSERT_EQ(cut.sense, -1);
    EXPECT_DOUBLE_EQ(cut.c[0], (1 + search_view_of(&b_).feas_tol) / 2);
    EXPECT_DOUBLE_EQ(cut.c[1], 2.0);
    EXPECT_EQ(cut.rhs, 1.0);
    EXPECT_EQ(linked_row_lost(row, 2, cut.c, cut.rhs), 0);
  }
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> pick(0, 4), width(1, 4), coin(0, 3);
  int cuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 2 + trial % 3;
    const double v = 1.5 + pick(rng), R = v + pick(rng);
    MixedRow row{{(coin(rng) % 2 ? -1 : 1) * (0.5 + pick(rng))},
                 'E',
                 0,
                 std::vector<double>(n, 0.0),
                 {R},
                 std::string(n, 'C')};
    std::vector<double> x{std::uniform_real_distribution<double>(0, v)(rng)};
    double act = row.coef[0] * (coin(rng) % 2 ? 0 : v + (R - v) * coin(rng) / 3.0);
    for (int j = 1; j < n; ++j) {
      row.coef.push_back((coin(rng) % 2 ? -1 : 1) * (0.5 + pick(rng)) * (trial % 2 ? 1 : 0.7));
      row.ub.push_back(width(rng));
      x.push_back(std::uniform_real_distribution<double>(0, row.ub[j])(rng));
      act += row.coef[j] * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + 0.25 * coin(rng) + 0.1 * (trial % 3);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const dense_cut cut = bound_cut(row, 0, v, x);
    if (!cut.sense) continue;
    ++cuts;
    EXPECT_EQ(linked_row_lost(row, v, cut.c, cut.rhs), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 100);
}

// Lifted covers of random binary knapsacks (both senses, negative items
// complemented), every cut checked against the knapsack's points; and the
// room the lifting needs.
TEST_F(SliceTest, LiftedCoversKeepEveryPoint) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> coef(-30, 60), nitems(4, 9), coin(0, 3);
  int cuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nitems(rng);
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, std::vector<double>(n, 0.0),
                 std::vector<double>(n, 1.0), std::string(n, 'I')};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 7;
      row.coef.push_back(c), sum += std::fabs(c);
    }
    row.rhs = std::floor(sum * 0.3);
    if (row.sense == 'G') {
      for (double &c : row.coef) c = -c;
      row.rhs = -row.rhs;
    }
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n), a(row.coef), a0(a), c(n), lb(row.lb), u(row.ub), ws1(n), ws2(4 * n + 40);
    for (int j = 0; j < n; ++j)
      x[j] = coin(rng) == 0 ? 1.0 : std::uniform_real_distribution<double>(0, 1)(rng);
    std::vector<int> ind(n), iw(2 * n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    double crhs = 0, viol = 0;
    int cs = 0;
    bnb_lift_cut(search_view_of(&b_), n, ind.data(), a.data(), c.data(), &crhs, row.rhs, 1e-6, 0.0, &cs, x.data(),
                 nullptr, lb.data(), u.data(), &viol, ws1.data(), ws2.data(),
                 static_cast<int>(ws2.size()), row.sense == 'L' ? 1 : -1, n, iw.data());
    EXPECT_EQ(a, a0);
    if (!cs) continue;
    ++cuts;
    EXPECT_EQ(cs, row.sense == 'L' ? 1 : -1);
    EXPECT_GE(viol, 0.05);
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 30);
  // 3 items in a 3-term row: tried with K + 12 doubles behind the item list, not with K + 11.
  reload(MixedRow{{5, 5, 5}, 'L', 9, {0, 0, 0}, {1, 1, 1}, "III"});
  std::vector<int> ind{0, 1, 2}, iw(6);
  std::vector<double> a{5, 5, 5}, c(3), x{0.9, 0.9, 0.2}, lb{0, 0, 0}, u{1, 1, 1}, ws1(3), ws2(40);
  double crhs = 0, viol = 0;
  int cs = 0;
  const int h = 2;  // ceil(3 / 2)
  EXPECT_EQ(bnb_lift_cut(search_view_of(&b_), 3, ind.data(), a.data(), c.data(), &crhs, 9, 1e-6, 0, &cs, x.data(),
                         nullptr, lb.data(), u.data(), &viol, ws1.data(), ws2.data(), h + 3 + 11, 1,
                         3, iw.data()),
            0);
  EXPECT_EQ(bnb_lift_cut(search_view_of(&b_), 3, ind.data(), a.data(), c.data(), &crhs, 9, 1e-6, 0, &cs, x.data(),
                         nullptr, lb.data(), u.data(), &viol, ws1.data(), ws2.data(), h + 3 + 12, 1,
                         3, iw.data()),
            1);
  EXPECT_EQ(cs, 1);  // x0 + x1 + x2 <= 1
  EXPECT_EQ(c, (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(crhs, 1);
}

// The slicing takes the settledness test of a row of binary terms before
// its lifted covers when the terms' lower bounds are integral: the covers
// must then give nothing at a settled point, for any coefficients and at
// the tolerances that test allows. The items sit at their bounds, up to the
// 1e-9 the settledness test grants (either way, and past the bounds), with
// lower bounds of either sign; the rows hold covers at other points.
TEST_F(SliceTest, LiftedCoversGiveNothingAtSettledPoints) {
  std::mt19937 rng(34);
  std::uniform_int_distribution<int> coef(-40, 60), nitems(2, 9), lower(-3, 3), at(0, 1), off(0, 4);
  const double offsets[] = {0, 1e-9, -1e-9, 5e-10, -7e-10};
  const double tols[] = {1e-8, 1e-6, 1e-3, 0.4};
  int settled = 0, cuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = nitems(rng);
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, {}, {}, std::string(n, 'I')};
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = -3;
      const double l = trial % 3 ? lower(rng) : 0.0;
      row.coef.push_back(c), row.lb.push_back(l), row.ub.push_back(l + 1), sum += std::fabs(c);
    }
    row.rhs = std::floor(sum * (trial % 4 + 1) / 6);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = row.lb[j] + at(rng) + offsets[off(rng)];
    std::vector<int> ind(n), iw(2 * n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    const search_view sv = search_view_of(&b_);
    cutgenar cg{};
    std::vector<double> lb(row.lb), ub(row.ub);
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    // A value 1e-9 off an integer may read as just beyond the test's reach.
    if (!cut_row_settled(sv, &cg, x.data(), nullptr, n, ind.data(), n, nullptr)) continue;
    ++settled;
    // The covers work on the row shifted to its lower bounds, read as <=.
    const int sgn = row.sense == 'L' ? 1 : -1;
    double rhs = row.rhs;
    for (int j = 0; j < n; ++j) rhs -= row.coef[j] * row.lb[j];
    for (double tol : tols) {
      std::vector<double> a(row.coef), c(n), u(n, 1.0), ws1(n), ws2(4 * n + 40);
      double crhs = 0, viol = 0;
      int cs = 0;
      bnb_lift_cut(sv, n, ind.data(), a.data(), c.data(), &crhs, rhs, tol, 0.0, &cs, x.data(),
                   nullptr, lb.data(), u.data(), &viol, ws1.data(), ws2.data(),
                   static_cast<int>(ws2.size()), sgn, n, iw.data());
      EXPECT_EQ(cs, 0) << "trial " << trial << " tol " << tol;
      EXPECT_EQ(a, row.coef);
    }
    // The same row at a point between its bounds.
    std::vector<double> y(x), a(row.coef), c(n), u(n, 1.0), ws1(n), ws2(4 * n + 40);
    for (int j = 0; j < n; ++j)
      y[j] = row.lb[j] + std::uniform_real_distribution<double>(0, 1)(rng);
    double crhs = 0, viol = 0;
    int cs = 0;
    bnb_lift_cut(sv, n, ind.data(), a.data(), c.data(), &crhs, rhs, 1e-6, 0.0, &cs, y.data(),
                 nullptr, lb.data(), u.data(), &viol, ws1.data(), ws2.data(),
                 static_cast<int>(ws2.size()), sgn, n, iw.data());
    cuts += cs != 0;
  }
  EXPECT_GT(settled, 100);
  EXPECT_GT(cuts, 10);
}

// Lifted covers at the edge of a cover: the items with a value add up to
// the relaxed right-hand side, to within the search's threshold of it
// ((|b| + 1) tol / 10), or a little beyond it. Only the last has a cover;
// the items at 0 never count, complemented items count at their complement
// and move the right-hand side, and large coefficients move the threshold.
TEST_F(SliceTest, LiftedCoversAtTheEdgeOfACover) {
  struct edge_case {
    std::vector<double> a;
    double rhs;
    std::vector<double> x;
    int sense;              // expected cut sense, 0 for none
    std::vector<double> c;  // expected cut
    double crhs;
  } cases[] = {
      {{5, 5, 5}, 10, {0.9, 0.9, 0}, 0, {}, 0},
      {{5, 5, 5}, 10 - 1e-7, {0.9, 0.9, 0}, 0, {}, 0},
      {{5, 5, 5}, 10 - 1e-5, {0.9, 0.9, 0}, 1, {1, 1, 1}, 1},
      {{5, 5, 5}, 10 - 1e-5, {0.9, 0.9, 5e-7}, 1, {1, 1, 1}, 1},
      {{-5, 5, 5}, 5, {0.1, 0.9, 0}, 0, {}, 0},
      {{-5, 5, 5}, 5 - 1e-7, {0.1, 0.9, 0}, 0, {}, 0},
      {{-5, 5, 5}, 5 - 1e-5, {0.1, 0.9, 0}, 1, {-1, 1, 1}, 0},
      {{-5, 5, 5}, 5 - 1e-5, {0, 0.9, 0}, 1, {-1, 1, 1}, 0},
      {{4e6, 4e6, 4e6}, 8e6 - 0.5, {0.9, 0.9, 0}, 0, {}, 0},
      {{4e6, 4e6, 4e6}, 8e6 - 10, {0.9, 0.9, 0}, 1, {1, 1, 1}, 1},
  };
  int t = 0;
  for (const edge_case &e : cases) {
    SCOPED_TRACE(t++);
    const MixedRow row{e.a, 'L', e.rhs, {0, 0, 0}, {1, 1, 1}, "III"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind{0, 1, 2}, iw(6);
    std::vector<double> a(e.a), c(3, 7.0), x(e.x), lb{0, 0, 0}, u{1, 1, 1}, ws1(3), ws2(60);
    double crhs = 0, viol = 0;
    int cs = 0;
    EXPECT_EQ(bnb_lift_cut(search_view_of(&b_), 3, ind.data(), a.data(), c.data(), &crhs, e.rhs,
                           1e-6, 0.0, &cs, x.data(), nullptr, lb.data(), u.data(), &viol,
                           ws1.data(), ws2.data(), static_cast<int>(ws2.size()), 1, 3, iw.data()),
              1);
    EXPECT_EQ(a, e.a);
    EXPECT_EQ(cs, e.sense);
    if (!e.sense) {
      EXPECT_EQ(c, std::vector<double>(3, 0.0));
      EXPECT_EQ(viol, 0);
      continue;
    }
    EXPECT_EQ(c, e.c);
    EXPECT_DOUBLE_EQ(crhs, e.crhs);
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0);
  }
}

// A row whose kept terms near 0 add up to little takes the fuzzy reduction:
// 3 y1 + 3 y2 + 2 y3 >= 4 over binaries at (0.55, 0.02, 0.3) keeps y3 and
// fixes y1 at 1, leaving 3 y2 + 2 y3 >= 1, reduced to y2 + y3 >= 1 (the
// ratio rounds fix nothing at this point). With y1 at 0 both y2 and y3 are
// needed, so y1 is lifted back: y1 + y2 + y3 >= 2.
TEST_F(SliceTest, FuzzyReductionFixesTheLargeTermsAndKeepsOne) {
  const MixedRow row{{3, 3, 2}, 'G', 4, {0, 0, 0}, {1, 1, 1}, "III"};
  reload(row);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<int> ind{0, 1, 2};
  std::vector<double> a{3, 3, 2}, c(3), x{0.55, 0.02, 0.3}, lb{0, 0, 0}, u{1, 1, 1};
  double crhs = 0;
  int cs = 0;
  zqcred(search_view_of(&b_), 3, a.data(), x.data(), nullptr, lb.data(), 4, 0.01, 1e-4, -1, u.data(), c.data(),
         &crhs, ind.data(), &cs, nullptr);
  EXPECT_EQ(ind, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(a, (std::vector<double>{3, 3, 2}));
  ASSERT_EQ(cs, -1);
  EXPECT_EQ(c, (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(crhs, 2);
  EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0);
}

// The fuzzy reduction hands the finishing the largest magnitude of the
// relaxed row as it was before the large terms were fixed. On
// 5 y1 + y2 + y3 >= 6 at (0.5, 0.02, 0.02) it fixes y1 at 1 and leaves
// y2 + y3 >= 1, whose coefficients are no larger than its right-hand side:
// measured again, the row would count as one with nothing to reduce and
// give no cut. As handed over, the row is finished, and y1 is lifted back.
TEST_F(SliceTest, FuzzyReductionKeepsTheRelaxedRowsLargestMagnitude) {
  const MixedRow row{{5, 1, 1}, 'G', 6, {0, 0, 0}, {1, 1, 1}, "III"};
  reload(row);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<int> ind{0, 1, 2};
  std::vector<double> a{5, 1, 1}, c(3), x{0.5, 0.02, 0.02}, lb{0, 0, 0}, u{1, 1, 1};
  double crhs = 0;
  int cs = 0;
  zqcred(search_view_of(&b_), 3, a.data(), x.data(), nullptr, lb.data(), 6, 0.01, 1e-4, -1,
         u.data(), c.data(), &crhs, ind.data(), &cs, nullptr);
  EXPECT_EQ(ind, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(a, (std::vector<double>{5, 1, 1}));
  ASSERT_EQ(cs, -1);
  EXPECT_EQ(c, (std::vector<double>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(crhs, 2);
  EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0);
}

// Rows of binaries with items sitting at their bounds, which the reduction
// drops and may lift back (positive items at 1, negative ones at 0): every
// cut keeps the row's points.
TEST_F(SliceTest, LiftedDroppedBinariesKeepEveryPoint) {
  {
    // 3 y1 + 3 y2 + 2 y3 - 3 y4 >= 4 at (1, 0.3, 0.5, 0): y1 and y4 are
    // dropped, y2 + y3 >= 1 is left, and both come back: y1 + y2 + y3 - y4 >= 2.
    const MixedRow row{{3, 3, 2, -3}, 'G', 4, {0, 0, 0, 0}, {1, 1, 1, 1}, "IIII"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind{0, 1, 2, 3};
    std::vector<double> a(row.coef), c(4), x{1, 0.3, 0.5, 0}, lb(4, 0.0), u(4, 1.0);
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), 4, a.data(), x.data(), nullptr, lb.data(), 4, 0.01, 1e-4, -1, u.data(), c.data(),
           &crhs, ind.data(), &cs, nullptr);
    ASSERT_EQ(cs, -1);
    EXPECT_EQ(c, (std::vector<double>{1, 1, 1, -1}));
    EXPECT_DOUBLE_EQ(crhs, 2);
  }
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-6, 9), coin(0, 3);
  int cuts = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 3 + trial % 4;
    MixedRow row{{}, trial % 3 ? 'G' : 'L', 0, std::vector<double>(n, 0.0),
                 std::vector<double>(n, 1.0), std::string(n, 'I')};
    std::vector<double> x(n);
    double pos = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 4;
      row.coef.push_back(row.sense == 'G' ? c : -c);
      if (c > 0) pos += c;
      // Positive items mostly at 1 and negative ones at 0, a few fractional.
      const int k = coin(rng);
      x[j] = k == 0 ? std::uniform_real_distribution<double>(0.05, 0.95)(rng) : (c > 0 ? 1.0 : 0.0);
    }
    const double rhs = std::floor(pos * (0.4 + 0.15 * coin(rng)));
    row.rhs = row.sense == 'G' ? rhs : -rhs;
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> lb(row.lb), a(row.coef), u(row.ub), c(n);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), n, a.data(), x.data(), nullptr, lb.data(), row.rhs, 0.01, 1e-4,
           row.sense == 'L' ? 1 : -1, u.data(), c.data(), &crhs, ind.data(), &cs, nullptr);
    if (!cs) continue;
    ++cuts;
    EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0) << "trial " << trial;
  }
  EXPECT_GT(cuts, 100);
}

// A term that can only be 0 (its range empty, or an integer one below a
// unit), at a point from before its bound shrank: -0.4 y0 + 0.8 y1 + 0.8 y2
// - y3 >= 1.2 forces y1 = y2 = 1 and leaves y0 free. Counted as a big term
// beside y2, y3 once let the dropped y0 and y1 be lifted into
// -y0 + y1 + y2 - y3 >= 2, which cuts off y0 = 1.
TEST_F(SliceTest, TermThatCanOnlyBeZeroCarriesNoLifting) {
  struct fixed_case {
    double ub;     // range of y3
    double stale;  // y3 at the point
  };
  for (const fixed_case &f : {fixed_case{0, 0.4}, fixed_case{0, 0.9}, fixed_case{0.4, 0.4}}) {
    const MixedRow row{{-0.4, 0.8, 0.8, -1}, 'G', 1.2, {0, 0, 0, 0}, {1, 1, 1, f.ub}, "IIII"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind{0, 1, 2, 3};
    std::vector<double> a(row.coef), c(4), x{0, 1, 0, f.stale}, lb(4, 0.0), u(row.ub);
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), 4, a.data(), x.data(), nullptr, lb.data(), row.rhs, 0.01, 1e-4, -1, u.data(),
           c.data(), &crhs, ind.data(), &cs, nullptr);
    EXPECT_EQ(a, row.coef);
    if (cs) {
      EXPECT_EQ(mixed_row_lost(row, c, cs, crhs, 1e-9), 0) << "ub " << f.ub << " at " << f.stale;
    }
  }
}

// A reduced row whose right-hand side b is below 0.1 and whose largest
// coefficient is b itself comes back divided by b; with b of 0.1 or more
// it stays as reduced. 0.08 y1 + 0.08 y2 >= 0.05 (and ten times the
// coefficients for b = 0.5) over binaries at 0.3 keeps both terms and
// reduces them to b.
TEST_F(SliceTest, SmallReducedRowIsScaledToUnitCoefficients) {
  struct scale_case {
    double b;
    int sense;    // -1 the row as >=, +1 negated as <=
    double coef;  // expected |coefficient| of each term
    double rhs;   // expected |right-hand side|
  };
  for (const scale_case &k :
       {scale_case{0.05, -1, 1, 1}, scale_case{0.05, 1, 1, 1}, scale_case{0.5, -1, 0.5, 0.5}}) {
    const double f = k.sense < 0 ? 1 : -1;
    const double a1 = k.b < 0.1 ? 0.08 : 0.8;
    const MixedRow r2{{a1, a1}, 'G', k.b, {0, 0}, {1, 1}, "II"};
    reload(r2);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind{0, 1};
    std::vector<double> a{f * r2.coef[0], f * r2.coef[1]}, c(2), x{0.3, 0.3}, lb(2, 0.0), u{1, 1};
    const std::vector<double> a0(a);
    double crhs = 0;
    int cs = 0;
    zqcred(search_view_of(&b_), 2, a.data(), x.data(), nullptr, lb.data(), f * k.b, 0.01, 1e-4,
           k.sense, u.data(), c.data(), &crhs, ind.data(), &cs, nullptr);
    EXPECT_EQ(a, a0);
    ASSERT_EQ(cs, k.sense < 0 ? -1 : 1) << "b " << k.b;
    EXPECT_DOUBLE_EQ(f * c[0], k.coef) << "b " << k.b << " sense " << k.sense;
    EXPECT_DOUBLE_EQ(f * c[1], k.coef) << "b " << k.b << " sense " << k.sense;
    EXPECT_DOUBLE_EQ(f * crhs, k.rhs) << "b " << k.b << " sense " << k.sense;
  }
}

TEST_F(SliceTest, CoefficientReductionOfACandidateRow) {
  // 5 x + 3 y <= 6 over binaries at (0.5, 0.5): l = -2, x's coefficient becomes 2, rhs 3.
  reload(MixedRow{{5, 3}, 'L', 6, {0, 0}, {1, 1}, "II"});
  std::vector<int> ind{0, 1};
  std::vector<double> c{5, 3}, x{0.5, 0.5}, lb{0, 0}, ub{1, 1};
  double rhs = 6;
  int dropped = 0;
  EXPECT_EQ(coef_red_cons(&b_, lb.data(), ub.data(), x.data(), nullptr, 2, 1, 0.01, ind.data(),
                          c.data(), &rhs, nullptr, &dropped, 2),
            1);
  EXPECT_EQ(c, (std::vector<double>{2, 3}));
  EXPECT_DOUBLE_EQ(rhs, 3);
  // Random rows in both orientations and modes keep every feasible point.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> coef(-9, 9), width(1, 3), coin(0, 3);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 4;
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, std::vector<double>(n, 0.0), {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double a = coef(rng);
      if (a == 0) a = 4;
      row.coef.push_back(a), row.ub.push_back(coin(rng) ? 1 : width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C';
      act += a * (coin(rng) % 2 ? 0 : row.ub[j]);
    }
    row.rhs = act + (row.sense == 'L' ? 0.5 : -0.5);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> ind2(n);
    for (int j = 0; j < n; ++j) ind2[j] = j;
    std::vector<double> a(row.coef), x2(n), lb2(row.lb), ub2(row.ub);
    for (int j = 0; j < n; ++j) x2[j] = std::uniform_real_distribution<double>(0, ub2[j])(rng);
    double r = row.rhs;
    int nd = 0;
    const int res = coef_red_cons(&b_, lb2.data(), ub2.data(), x2.data(), nullptr, n,
                                  row.sense == 'L' ? 1 : -1, 0.01, ind2.data(), a.data(), &r,
                                  nullptr, &nd, trial % 3 == 0 ? 0 : 2);
    if (res == 0) continue;
    EXPECT_EQ(mixed_row_lost(row, a, row.sense == 'L' ? 1 : -1, r, 1e-9), 0) << "trial " << trial;
  }
}

// Runs bnb_zqlice2 on the row (the fixture's bounds, with the columns listed
// in `mirror` given an infinite lower bound) and checks the restoration.
struct slice_out {
  int taken = 0;
  best_cut best{};
  std::vector<int> ind;
  std::vector<double> val;
};

class SliceRunTest : public SliceTest {
 protected:
  slice_out slice(int cut_level, const std::vector<double> &x0, int sense,
                  const std::vector<int> &mirror = {}, int eq_mode = 0, bool zero_terms = false) {
    const int n = b_.lp.n;
    // The row in the asked orientation: sense > 0 a <= row, else a >= row.
    const double f = (sense > 0) == (row_.sense != 'G') ? 1.0 : -1.0;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (zero_terms || row_.coef[j] != 0) ind.push_back(j), a.push_back(f * row_.coef[j]);
    const int L = static_cast<int>(ind.size());
    std::vector<double> lb(b_.lb, b_.lb + n), ub(b_.ub, b_.ub + n);
    for (int j : mirror) lb[j] = -1e30;
    cutgenar cg{};
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    std::vector<double> x(x0), ranges(2 * L), cut(L), work(10 * L + 24);
    std::vector<int> iwork(2 * L + 128);
    slice_out out;
    out.ind.assign(n + 1, 0), out.val.assign(n + 1, 0.0);
    out.best.ind = out.ind.data(), out.best.val = out.val.data();
    const slice_work sw{ranges.data(), 2 * L, cut.data(), work.data(), static_cast<int>(work.size()),
                        iwork.data(), static_cast<int>(iwork.size())};
    const std::vector<double> a0(a), lb0(lb);
    const std::vector<int> ind0(ind);
    const double rhs = f * row_.rhs;
    out.taken = bnb_zqlice2(sense, a.data(), x.data(), nullptr, L, rhs, 1e-4, 1e-6, ind.data(),
                            sw, cut_level, n, &ctx_, &out.best, eq_mode, 0, 0, &cg, 1);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(ind, ind0);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(lb, lb0);
    return out;
  }
  int lost(const slice_out &o) {
    std::vector<double> c(b_.lp.n, 0.0);
    for (int t = 0; t < o.best.nnz; ++t) c[o.best.ind[t]] += o.best.val[t];
    return mixed_row_lost(row_, c, o.best.sense, o.best.rhs, 1e-7);
  }
};

TEST_F(SliceRunTest, EachBitGivesValidCutsAndRestoresItsInputs) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(-7, 9), lbd(-3, 3), width(1, 4), coin(0, 3);
  const int levels[] = {8, 256, 512, 1024, 16384, 128, 8 | 256 | 512 | 1024 | 16384};
  int taken = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 3 + trial % 3;
    MixedRow row{{}, "LGLE"[trial % 4], 0, {}, {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 2;
      if (trial % 4 == 1) c *= 7;  // wide coefficients
      const bool binary = coin(rng) == 0;
      const double l = binary ? 0 : lbd(rng);
      row.coef.push_back(c), row.lb.push_back(l), row.ub.push_back(binary ? 1 : l + width(rng));
      if (j == n - 1 && trial % 3 == 0) row.types[j] = 'C';
      act += c * (coin(rng) ? row.lb[j] : row.ub[j]);
    }
    row.rhs = act + (row.sense == 'L' ? 0.5 : (row.sense == 'G' ? -0.5 : 0.25 * (trial % 3)));
    reload(row);
    const int eq_mode = row.sense != 'E' ? 0 : (row.types.find('C') == std::string::npos ? 2 : 1);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = std::uniform_real_distribution<double>(row.lb[j], row.ub[j])(rng);
    std::vector<int> mirror;
    if (trial % 5 == 2 && row.types[0] == 'I') mirror.push_back(0);  // bounded only from above
    for (int level : levels) {
      for (int sense : {1, -1}) {
        const slice_out o = slice(level, x, sense, mirror, eq_mode);
        if (level == 128) {
          EXPECT_EQ(o.taken, 0);
        }
        if (!o.taken) continue;
        ++taken;
        EXPECT_NE(o.best.sense, 0);
        EXPECT_EQ(lost(o), 0) << "trial " << trial << " level " << level << " sense " << sense;
      }
    }
  }
  EXPECT_GT(taken, 100);
}

// On an all-integer equality the disjunctive cuts run whenever the Gomory
// cut was not found, also after a lifted cover was: with the Gomory bit
// giving nothing on a row, lifting, Gomory and disjunctive cuts together
// keep the same best cut as lifting and disjunctive cuts alone.
TEST_F(SliceRunTest, LiftedCoverDoesNotStandInForAGomoryCut) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coef(1, 9), coin(0, 1);
  int compared = 0, both = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 3 + trial % 4;
    MixedRow row{
        {}, 'E', 0, std::vector<double>(n, 0.0), std::vector<double>(n, 1.0), std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      row.coef.push_back(coef(rng) * (coin(rng) ? 1 : 2));
      act += coin(rng) ? row.coef[j] : 0;
    }
    row.rhs = act;
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = std::uniform_real_distribution<double>(0, 1)(rng);
    for (int sense : {1, -1}) {
      if (slice(256, x, sense, {}, 2).taken) continue;
      const slice_out lift_disj = slice(8 | 16384, x, sense, {}, 2);
      const slice_out all = slice(8 | 256 | 16384, x, sense, {}, 2);
      ++compared;
      ASSERT_EQ(all.taken, lift_disj.taken) << "trial " << trial << " sense " << sense;
      if (!all.taken) continue;
      both += std::string(lift_disj.best.tag) == "MIGC";
      EXPECT_STREQ(all.best.tag, lift_disj.best.tag) << "trial " << trial << " sense " << sense;
      EXPECT_EQ(all.best.rhs, lift_disj.best.rhs) << "trial " << trial << " sense " << sense;
    }
  }
  EXPECT_GT(compared, 100);
  EXPECT_GT(both, 0);
}

// Rows whose integer terms have zero or tiny coefficients, the rest of the
// row on continuous columns: every cut the slicing (each bit, both
// readings) or the coefficient reduction offers at points of quarter steps
// within the bounds keeps every point of the mixed set, the integer columns
// over their boxes and the continuous ones at the vertices the row leaves.
// A lost point is reported for the smallest row that loses one.
TEST_F(SliceRunTest, RowsWithZeroIntegerTermsKeepEveryPoint) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> coef(-6, 6), lbd(-2, 1), width(1, 2), coin(0, 3), step(0, 4);
  const int levels[] = {512, 256, 1024, 16384, 8, 8 | 256 | 512 | 1024 | 16384};
  const double tiny[] = {0.0, 0.0, 1e-12, 1e-7};
  std::string smallest;
  size_t smallest_n = 99;
  int offered = 0;
  auto cut_text = [](const std::vector<double> &c, int sense, double rhs) {
    std::string t;
    for (size_t j = 0; j < c.size(); ++j)
      t += std::to_string(c[j]) + " x" + std::to_string(j) + " ";
    return t + (sense > 0 ? "<= " : ">= ") + std::to_string(rhs);
  };
  auto row_text = [](const MixedRow &r) {
    std::string t;
    for (size_t j = 0; j < r.coef.size(); ++j)
      t += std::to_string(r.coef[j]) + " x" + std::to_string(j) + "[" + r.types[j] + " " +
           std::to_string(r.lb[j]) + "," + std::to_string(r.ub[j]) + "] ";
    return t + r.sense + " " + std::to_string(r.rhs);
  };
  auto check = [&](const std::vector<double> &c, int sense, double rhs,
                   const std::vector<double> &x, const std::string &who) {
    ++offered;
    if (mixed_row_lost(row_, c, sense, rhs, 1e-7) == 0) return true;
    std::string pt;
    mixed_row_vertices(row_, [&](const std::vector<double> &v) {
      double act = 0;
      for (size_t j = 0; j < v.size(); ++j) act += c[j] * v[j];
      const double s = 1e-7 * (1 + std::fabs(rhs));
      if (pt.empty() && (sense > 0 ? act > rhs + s : act < rhs - s)) {
        for (double q : v) pt += std::to_string(q) + " ";
        pt += "(cut side " + std::to_string(act) + ")";
      }
    });
    if (row_.coef.size() < smallest_n)
      smallest_n = row_.coef.size(), smallest = who + ": row " + row_text(row_) + " at " +
                                                [&] {
                                                  std::string t;
                                                  for (double q : x) t += std::to_string(q) + " ";
                                                  return t;
                                                }() +
                                                " cut " + cut_text(c, sense, rhs) + " loses " + pt;
    return false;
  };
  for (int trial = 0; trial < 400; ++trial) {
    const int ni = 1 + trial % 2, nc = 1 + (trial / 2) % 3, n = ni + nc;
    MixedRow row{{}, "LGE" [trial % 3], 0, {}, {}, std::string(ni, 'I') + std::string(nc, 'C')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      const bool integer = j < ni;
      double c = integer ? tiny[coin(rng)] * (coin(rng) % 2 ? 1 : -1) : coef(rng);
      if (!integer && c == 0) c = 3;
      const double l = integer && coin(rng) == 0 ? 0 : lbd(rng);
      row.coef.push_back(c), row.lb.push_back(l), row.ub.push_back(l + width(rng));
      act += c * (l + (row.ub[j] - l) * 0.25 * step(rng));
    }
    row.rhs = act + (row.sense == 'L' ? 0.5 : (row.sense == 'G' ? -0.5 : 0.0));
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const int eq_mode = row.sense == 'E' ? 1 : 0;
    for (int p = 0; p < 3; ++p) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j) x[j] = row.lb[j] + (row.ub[j] - row.lb[j]) * 0.25 * step(rng);
      for (int level : levels)
        for (int sense : {1, -1})
          for (bool zero_terms : {true, false}) {
            const slice_out o = slice(level, x, sense, {}, eq_mode, zero_terms);
            if (!o.taken) continue;
            std::vector<double> c(n, 0.0);
            for (int t = 0; t < o.best.nnz; ++t) c[o.best.ind[t]] += o.best.val[t];
            EXPECT_TRUE(check(c, o.best.sense, o.best.rhs, x,
                              std::string("slicing ") + o.best.tag + " level " +
                                  std::to_string(level) + " sense " + std::to_string(sense)))
                << "trial " << trial;
          }
      if (row.sense == 'E') continue;
      const int dir = row.sense == 'L' ? 1 : -1;
      {
        // The reduction itself on the row shifted to zero lower bounds.
        std::vector<double> a(row.coef), xs(n), zero(n, 0.0), u(n), c(n);
        double rs = row.rhs;
        for (int j = 0; j < n; ++j)
          xs[j] = x[j] - row.lb[j], u[j] = row.ub[j] - row.lb[j], rs -= row.coef[j] * row.lb[j];
        std::vector<int> ind(n);
        for (int j = 0; j < n; ++j) ind[j] = j;
        double crhs = 0;
        int cs = 0;
        zqcred(search_view_of(&b_), n, a.data(), xs.data(), nullptr, zero.data(), rs, 0.01, 1e-4,
               dir, u.data(), c.data(), &crhs, ind.data(), &cs, nullptr);
        if (cs != 0) {
          for (int j = 0; j < n; ++j) crhs += c[j] * row.lb[j];
          EXPECT_TRUE(check(c, cs, crhs, x, "zqcred")) << "trial " << trial;
        }
      }
      for (int mode : {0, 2}) {
        std::vector<int> ind(n);
        for (int j = 0; j < n; ++j) ind[j] = j;
        std::vector<double> a(row.coef), lb(row.lb), ub(row.ub), xx(x);
        double r = row.rhs;
        int nd = 0;
        if (coef_red_cons(&b_, lb.data(), ub.data(), xx.data(), nullptr, n, dir, 0.01, ind.data(),
                          a.data(), &r, nullptr, &nd, mode) == 0)
          continue;
        EXPECT_TRUE(check(a, dir, r, x, "coef_red_cons mode " + std::to_string(mode)))
            << "trial " << trial;
      }
    }
  }
  EXPECT_EQ(smallest, "");
  EXPECT_GT(offered, 0);
}

TEST_F(SliceRunTest, RefusalsLeaveTheRowAsItWas) {
  reload(MixedRow{{1, 1}, 'L', 1.5, {0, 0}, {3, 3}, "IC"});
  // A free column cannot be shifted.
  std::vector<double> lb(b_.lb, b_.lb + 2), ub(b_.ub, b_.ub + 2);
  lb[1] = -1e30, ub[1] = 1e30;
  cutgenar cg{};
  cg.col_lb = lb.data(), cg.col_ub = ub.data();
  std::vector<int> ind{0, 1};
  std::vector<double> a{1, 1}, x{0.5, 1}, ranges(2), cut(2), work(20);
  std::vector<int> iwork(200), bind(4);
  std::vector<double> bval(4);
  best_cut best{};
  best.ind = bind.data(), best.val = bval.data();
  const slice_work sw{ranges.data(), 2, cut.data(), work.data(), 20, iwork.data(), 200};
  EXPECT_EQ(bnb_zqlice2(1, a.data(), x.data(), nullptr, 2, 1.5, 1e-4, 1e-6, ind.data(), sw, 256,
                        2, &ctx_, &best, 0, 0, 0, &cg, 1),
            0);
  EXPECT_EQ(lb[1], -1e30);
  EXPECT_EQ(a, (std::vector<double>{1, 1}));
  // No terms; a row longer than the range array.
  EXPECT_EQ(bnb_zqlice2(1, a.data(), x.data(), nullptr, 0, 1.5, 1e-4, 1e-6, ind.data(), sw, 256,
                        2, &ctx_, &best, 0, 0, 0, &cg, 1),
            0);
  const slice_work tiny{ranges.data(), 1, cut.data(), work.data(), 20, iwork.data(), 200};
  lb[1] = 0, ub[1] = 3;
  EXPECT_EQ(bnb_zqlice2(1, a.data(), x.data(), nullptr, 2, 1.5, 1e-4, 1e-6, ind.data(), tiny, 256,
                        2, &ctx_, &best, 0, 0, 0, &cg, 1),
            0);
  EXPECT_EQ(best.sense, 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A row whose integer terms sit on integers at the point holds no violated
// cut of the rounding families, unless a term is tied to a literal off the
// row: here x in {0} u [10, 10] by 10 y <= x <= 10 y (y binary, column 2,
// not in the continuous row x + 2 w = 3), so only x = 0, w = 1.5 is
// feasible. The point (3, 0) is cut off when y is fractional, and when y is
// integral but the point breaks a link (y = 1 with x below 10, y = 0 with
// x above 0); the same point without links, and (0, 1.5) with y = 0, hold
// no violated cut.
TEST_F(SliceRunTest, IntegralRowsStillGetCutsThroughOpenLinks) {
  reload(MixedRow{{1, 2, 0}, 'E', 3, {0, 0, 0}, {10, 5, 1}, "CCB"});
  if (testing::Test::HasFatalFailure()) return;
  const int n = 3;
  std::vector<double> lb(b_.lb, b_.lb + n), ub(b_.ub, b_.ub + n);
  std::vector<int> link(n, 0);
  std::vector<double> lcoef(n, 0.0), ucoef(n, 0.0);
  std::vector<unsigned char> flags(n, 0);
  link[0] = 3, lcoef[0] = 10, ucoef[0] = 10;
  const auto run = [&](std::vector<double> x, bool with_links, const char *what) {
    cutgenar cg{};
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    if (with_links) {
      cg.ivlb_link = cg.ivub_link = link.data();
      cg.ivlb_coef = lcoef.data(), cg.ivub_coef = ucoef.data(), cg.col_flags = flags.data();
    }
    std::vector<int> ind{0, 1};
    std::vector<double> a{1, 2}, ranges(4), cut(2), work(44);
    std::vector<int> iwork(132), bind(n + 1);
    std::vector<double> bval(n + 1);
    best_cut best{};
    best.ind = bind.data(), best.val = bval.data();
    const slice_work sw{ranges.data(), 4, cut.data(), work.data(), 44, iwork.data(), 132};
    const std::vector<double> x0(x);
    // The row read as x + 2 w <= 3 (the side on which the link bounds x).
    const int taken = bnb_zqlice2(1, a.data(), x.data(), nullptr, 2, 3, 1e-4, 1e-6, ind.data(), sw,
                                  256 | 512 | 1024 | 16384, n, &ctx_, &best, 1, 0, 0, &cg, 1);
    EXPECT_EQ(x, x0) << what;
    if (!taken) return 0.0;
    double act = 0;
    for (int t = 0; t < best.nnz; ++t) act += best.val[t] * x0[best.ind[t]];
    const double viol = best.sense < 0 ? best.rhs - act : act - best.rhs;
    // The one feasible point stays.
    const double pt[3] = {0, 1.5, 0};
    double s = 0;
    for (int t = 0; t < best.nnz; ++t) s += best.val[t] * pt[best.ind[t]];
    EXPECT_TRUE(best.sense < 0 ? s >= best.rhs - 1e-7 : s <= best.rhs + 1e-7) << what;
    return viol;
  };
  EXPECT_LE(run({3, 0, 0.3}, false, "no links"), 1e-7);
  EXPECT_GT(run({3, 0, 0.3}, true, "fractional literal"), 1e-4);
  EXPECT_GT(run({3, 0, 1.0}, true, "broken lower link"), 1e-4);
  EXPECT_GT(run({3, 0, 0.0}, true, "broken upper link"), 1e-4);
  EXPECT_LE(run({0, 1.5, 0.0}, true, "settled point"), 1e-7);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// When a row counts as settled: a table of points and links on the row
// x + 2 z + w <= 9 (x continuous in [0, 10], z integer in [0, 3], w
// continuous, y binary off the row, v integer in [0, 4] off the row).
TEST_F(SliceRunTest, SettledRowsTable) {
  reload(MixedRow{{1, 2, 1, 0, 0}, 'L', 9, {0, 0, 0, 0, 0}, {10, 3, 5, 1, 4}, "CICBI"});
  if (testing::Test::HasFatalFailure()) return;
  const int n = 5;
  std::vector<double> lb(b_.lb, b_.lb + n), ub(b_.ub, b_.ub + n);
  struct Case {
    const char *what;
    std::vector<double> x;
    int lo, up;         // links of x (0 none; y + 1 plain, n + y + 1 complemented)
    double lc, uc;      // their coefficients
    bool settled;
  };
  const Case cases[] = {
      {"integral, no links", {2.5, 1, 0.5, 0.3, 1.5}, 0, 0, 0, 0, true},
      {"fractional integer term", {2.5, 1.5, 0, 0, 0}, 0, 0, 0, 0, false},
      {"literal on, links kept", {6, 1, 0, 1, 0}, 4, 4, 5, 10, true},
      {"literal off, column at zero", {0, 1, 0, 0, 0}, 4, 4, 5, 10, true},
      {"fractional literal", {3, 1, 0, 0.5, 0}, 4, 4, 5, 10, false},
      {"literal off, column above zero", {3, 1, 0, 0, 0}, 4, 4, 5, 10, false},
      {"literal on, column below its lower link", {3, 1, 0, 1, 0}, 4, 4, 5, 10, false},
      {"literal on, column above its upper link", {8, 0, 0, 1, 0}, 0, 4, 0, 7, false},
      {"complemented binary literal", {0, 1, 0, 1, 0}, 0, n + 4, 0, 10, true},
      {"complemented literal kept on", {4, 1, 0, 0, 0}, 0, n + 4, 0, 10, true},
      {"integer literal", {6, 1, 0, 0, 2}, 0, 5, 0, 3, true},
      {"integer literal too small", {7, 1, 0, 0, 2}, 0, 5, 0, 3, false},
      {"complemented integer literal", {0, 1, 0, 0, 1}, 0, n + 5, 0, 3, false},
      {"link to a continuous column", {0, 1, 0, 0, 0}, 0, 3, 0, 1, false},
      {"row reference", {1, 1, 0, 0, 0}, 0, -2, 0, 0, false},
  };
  const std::vector<int> ind{0, 1, 2};
  const search_view sv = search_view_of(&b_);
  for (const Case &c : cases) {
    std::vector<int> lo(n, 0), up(n, 0);
    std::vector<double> lcoef(n, 0.0), ucoef(n, 0.0);
    lo[0] = c.lo, up[0] = c.up, lcoef[0] = c.lc, ucoef[0] = c.uc;
    cutgenar cg{};
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    cg.ivlb_link = lo.data(), cg.ivub_link = up.data();
    cg.ivlb_coef = lcoef.data(), cg.ivub_coef = ucoef.data();
    EXPECT_EQ(cut_row_settled(sv, &cg, c.x.data(), nullptr, 3, ind.data(), n, nullptr), c.settled)
        << c.what;
    // The kept verdicts give the same answer, read fresh and read again
    // (then from the kept bytes, for the row and for each of its terms).
    std::vector<unsigned char> kept(n, 0);
    for (int again = 0; again < 2; ++again)
      EXPECT_EQ(cut_row_settled_kept(sv, &cg, c.x.data(), nullptr, 3, ind.data(), n, kept.data()),
                c.settled)
          << c.what << (again ? " (kept)" : "");
    for (int t = 0; t < 3; ++t)
      EXPECT_EQ(cut_row_settled_kept(sv, &cg, c.x.data(), nullptr, 1, &ind[t], n, kept.data()),
                cut_row_settled(sv, &cg, c.x.data(), nullptr, 1, &ind[t], n, nullptr))
          << c.what << " term " << t;
  }
  // A column that a normal form turned round is not read through its links.
  std::vector<int> lo(n, 0), up(n, 0);
  std::vector<double> lcoef(n, 0.0), ucoef(n, 0.0), ranges{1e30, 3, 5};
  up[0] = 4, ucoef[0] = 10;
  cutgenar cg{};
  cg.col_lb = lb.data(), cg.col_ub = ub.data();
  cg.ivlb_link = lo.data(), cg.ivub_link = up.data();
  cg.ivlb_coef = lcoef.data(), cg.ivub_coef = ucoef.data();
  const std::vector<double> x{0, 1, 0, 0, 0};
  EXPECT_TRUE(cut_row_settled(sv, &cg, x.data(), nullptr, 3, ind.data(), n, nullptr));
  EXPECT_FALSE(cut_row_settled(sv, &cg, x.data(), nullptr, 3, ind.data(), n, ranges.data()));
}

// The generators of the >= form are left out at a point inside the hull of
// the row's mixed-integer set: at points just outside it (a positive and a
// negative fractional term, a continuous term) the GCD cut and the reduced
// coefficients must still be offered and keep every point of the row; at
// points inside it no generator offers anything. Each row is sliced both as
// it is and negated into a <= row.
TEST_F(SliceRunTest, PointsAtTheEdgeOfTheRowsHull) {
  struct Case {
    const char *what;
    MixedRow row;
    std::vector<double> x;
    int level;   // the slicing bits asked
    bool taken;  // a cut is offered
  };
  const MixedRow even{{2, 2, 2}, 'G', 3, {0, 0, 0}, {1, 1, 1}, "III"};
  const MixedRow neg{{2, 2, -2}, 'G', 1, {0, 0, 0}, {1, 1, 1}, "III"};
  const MixedRow cont{{2, 2, 1}, 'G', 3, {0, 0, 0}, {1, 1, 0.5}, "IIC"};
  const MixedRow big{{3, 1, 1}, 'G', 2, {0, 0, 0}, {1, 1, 1}, "III"};
  const int all = 256 | 512 | 1024;
  const Case cases[] = {
      {"even row, outside", even, {1, 0.5, 0.45}, 1024, true},
      {"even row, inside", even, {1, 1, 0.4}, all, false},
      // Outside, but inside if a negative term's fraction were read as a
      // positive one's.
      {"negative term, outside", neg, {1, 0.1, 0.2}, 1024, true},
      // Outside, but inside if a positive term's fraction were read as the
      // rest to the next integer.
      {"positive fraction, outside", neg, {1, 0.8, 0.85}, 1024, true},
      {"negative term, inside", neg, {1, 1, 0.5}, all, false},
      {"continuous term, outside", cont, {1, 0.5, 0.2}, 1024, true},
      {"continuous term, inside", cont, {1, 1, 0.2}, all, false},
      {"reducible term, outside", big, {0.6, 0.3, 0.3}, 512, true},
      {"reducible term, inside", big, {1, 0.5, 0}, all, false},
  };
  for (const Case &c : cases) {
    reload(c.row);
    if (testing::Test::HasFatalFailure()) return;
    for (int sense : {-1, 1}) {
      const slice_out o = slice(c.level, c.x, sense);
      EXPECT_EQ(o.taken != 0, c.taken) << c.what << " sense " << sense;
      if (o.taken) {
        EXPECT_EQ(lost(o), 0) << c.what << " sense " << sense;
      }
    }
  }
}

// The slicing with kept column verdicts takes the settledness test before
// the normal form when the form would turn nothing round: on random rows
// (binary, integer, shifted, mirrored and linked continuous terms, points
// often integral) it must offer the cut of the slicing without verdicts,
// leave the row as it was, and report a settledness that agrees with the
// test of the row.
TEST_F(SliceRunTest, KeptVerdictsGiveTheCutsOfTheFreshTest) {
  std::mt19937 rng(47);
  std::uniform_int_distribution<int> coef(-6, 8), width(1, 3), lbd(-2, 2), coin(0, 3);
  const int levels[] = {8, 8 | 256 | 512 | 1024 | 16384, 256 | 512 | 1024};
  int taken = 0, settled = 0, unsettled = 0;
  for (int trial = 0; trial < 240; ++trial) {
    const int n = 2 + trial % 4;
    MixedRow row{{}, "LGE" [trial % 3], 0, {}, {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 2;
      const int kind = trial % 4 == 0 ? 0 : coin(rng);  // 0 binary, 1 shifted, 2 continuous
      const double l = kind == 1 ? lbd(rng) : 0;
      row.coef.push_back(c), row.lb.push_back(l);
      row.ub.push_back(kind == 0 ? 1 : l + width(rng));
      if (kind >= 2 && j > 0) row.types[j] = 'C';
      act += c * (coin(rng) % 2 ? row.lb[j] : row.ub[j]);
    }
    row.rhs = act + (row.sense == 'E' ? 0.0 : row.sense == 'L' ? 0.5 : -0.5);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<int> link(n, 0);
    std::vector<double> vval(n, 0.0), lb(row.lb), ub(row.ub);
    std::vector<unsigned char> flags(n, 0);
    for (int j = 1; j < n; ++j)
      if (row.types[j] == 'C' && row.lb[j] == 0 && coin(rng) == 0) link[j] = 1, vval[j] = 0.5;
    // Bounded only from above: an integer column, or a linked continuous one.
    if (trial % 5 == 3 && row.types[0] == 'I') lb[0] = -1e30;
    for (int j = 1; j < n; ++j)
      if (trial % 5 == 4 && link[j] != 0) lb[j] = -1e30;
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) {
      const double lo = lb[j] < -1e20 ? ub[j] - 3 : lb[j];
      x[j] = std::uniform_real_distribution<double>(lo, ub[j])(rng);
      if (row.types[j] == 'I' && coin(rng) != 0) x[j] = std::round(x[j]);
    }
    const int eq_mode = row.sense != 'E' ? 0 : (row.types.find('C') == std::string::npos ? 2 : 1);
    for (int level : levels) {
      for (int sense : {1, -1}) {
        const double f = (sense > 0) == (row.sense != 'G') ? 1.0 : -1.0;
        struct run {
          int taken = 0, settled = -1;
          std::vector<int> ind;
          std::vector<double> val;
          best_cut best{};
        } r[2];
        for (int with_kept = 0; with_kept < 2; ++with_kept) {
          cutgenar cg{};
          cg.col_lb = lb.data(), cg.col_ub = ub.data();
          cg.ivlb_link = cg.ivub_link = link.data();
          cg.ivlb_coef = vval.data(), cg.col_flags = flags.data();
          std::vector<int> ind(n);
          std::vector<double> a(n);
          for (int j = 0; j < n; ++j) ind[j] = j, a[j] = f * row.coef[j];
          std::vector<double> xs(x), ranges(2 * n), cut(n), work(10 * n + 24);
          std::vector<int> iwork(2 * n + 128);
          std::vector<unsigned char> kept(n, 0);
          run &o = r[with_kept];
          o.ind.assign(n + 1, 0), o.val.assign(n + 1, 0.0);
          o.best.ind = o.ind.data(), o.best.val = o.val.data();
          const slice_work sw{ranges.data(),
                              2 * n,
                              cut.data(),
                              work.data(),
                              static_cast<int>(work.size()),
                              iwork.data(),
                              static_cast<int>(iwork.size())};
          const std::vector<double> a0(a), lb0(lb);
          o.taken = slice_row_kept(sense, a.data(), xs.data(), nullptr, n, f * row.rhs, 1e-4, 1e-6,
                                   ind.data(), sw, level, n, &ctx_, &o.best, eq_mode, 0, -1, &cg, 1,
                                   with_kept ? kept.data() : nullptr, &o.settled);
          EXPECT_EQ(a, a0);
          EXPECT_EQ(xs, x);
          EXPECT_EQ(lb, lb0);
          if (with_kept && o.settled >= 0) {
            std::vector<unsigned char> fresh(n, 0);
            EXPECT_EQ(o.settled == 1, cut_row_settled_kept(search_view_of(&b_), &cg, x.data(),
                                                           nullptr, n, ind.data(), n, fresh.data()))
                << "trial " << trial;
            (o.settled ? settled : unsettled)++;
          }
        }
        const std::string where = "trial " + std::to_string(trial) + " level " +
                                  std::to_string(level) + " sense " + std::to_string(sense);
        ASSERT_EQ(r[1].taken, r[0].taken) << where;
        if (!r[0].taken) continue;
        ++taken;
        EXPECT_EQ(r[1].best.sense, r[0].best.sense) << where;
        EXPECT_EQ(r[1].best.rhs, r[0].best.rhs) << where;
        EXPECT_EQ(r[1].best.nnz, r[0].best.nnz) << where;
        EXPECT_EQ(r[1].val, r[0].val) << where;
        EXPECT_EQ(r[1].ind, r[0].ind) << where;
      }
    }
  }
  EXPECT_GT(taken, 50);
  EXPECT_GT(settled, 50);
  EXPECT_GT(unsettled, 50);
}

// A row found settled before its form gives up its raw knapsack covers only
// when its columns with bounds one apart have integral lower bounds. An
// integer column on [0.5, 1.5] at 1 is integral, yet its shifted value 0.5
// is a fractional item of the covers. With and without kept verdicts the
// slicing must offer what the covers offer on their own, and report the
// row settled. The third column (range 2) lets the test run before the form.
TEST_F(SliceRunTest, SettledRowsOfferTheCutsOfTheirOwnCovers) {
  struct row_case {
    const char *what;
    double lb0;  // lower bound of the first column (its upper one is lb0 + 1)
    double rhs;
    double x0;
    bool cut;  // whether the covers alone offer a cut
  };
  const row_case cases[] = {
      {"fractional lower bound", 0.5, 5.5, 1, true},
      {"integral lower bound", 1, 7, 2, false},
      {"lower bound 0", 0, 4, 1, false},
  };
  for (const row_case &c : cases) {
    const MixedRow row{{3, 3, 1}, 'L', c.rhs, {c.lb0, 0, 0}, {c.lb0 + 1, 1, 2}, "III"};
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    const int n = 3;
    std::vector<double> lb(row.lb), ub(row.ub);
    const std::vector<double> x{c.x0, 1, 0};
    const std::vector<int> ind{0, 1, 2};
    struct offer {
      std::vector<int> ind = std::vector<int>(4, 0);
      std::vector<double> val = std::vector<double>(4, 0.0);
      best_cut best{};
    } own, sliced[2];
    cutgenar cg{};
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    {
      own.best.ind = own.ind.data(), own.best.val = own.val.data();
      std::vector<int> iw(n + 100, 0), ii(ind);
      std::vector<double> d(8 * n, 0.0), cut(n, 0.0), a(row.coef), xs(x);
      gen_knapsack_cover_sep(&ctx_, &cg, xs.data(), n, 1, ii.data(), c.rhs, 1e-6, 1e-4, a.data(),
                             cut.data(), iw.data(), d.data(), d.data() + 5 * n, d.data() + 7 * n,
                             n + 100, 5 * n, 2 * n, n, &own.best, 0, -1);
    }
    EXPECT_EQ(own.best.sense != 0, c.cut) << c.what;
    for (int with_kept = 0; with_kept < 2; ++with_kept) {
      offer &o = sliced[with_kept];
      o.best.ind = o.ind.data(), o.best.val = o.val.data();
      std::vector<int> ii(ind), iwork(2 * n + 128);
      std::vector<double> a(row.coef), xs(x), ranges(2 * n), cut(n), work(10 * n + 24);
      std::vector<unsigned char> kept(n, 0);
      const slice_work sw{ranges.data(),
                          2 * n,
                          cut.data(),
                          work.data(),
                          static_cast<int>(work.size()),
                          iwork.data(),
                          static_cast<int>(iwork.size())};
      int settled = -1;
      EXPECT_EQ(slice_row_kept(1, a.data(), xs.data(), nullptr, n, c.rhs, 1e-4, 1e-6, ii.data(), sw,
                               8, n, &ctx_, &o.best, 0, 0, -1, &cg, 0,
                               with_kept ? kept.data() : nullptr, &settled),
                0)
          << c.what;
      if (with_kept) EXPECT_EQ(settled, 1) << c.what;
      EXPECT_EQ(o.best.sense, own.best.sense) << c.what << (with_kept ? ", kept" : "");
      EXPECT_EQ(o.best.nnz, own.best.nnz) << c.what;
      EXPECT_EQ(o.best.rhs, own.best.rhs) << c.what;
      EXPECT_EQ(o.val, own.val) << c.what;
      EXPECT_EQ(o.ind, own.ind) << c.what;
    }
  }
}

// The slicing reads its terms' facts once and hands them to the Gomory,
// coefficient-reduction and GCD generators in turn: each must give the cut
// of its own reading, with the facts shared across the three calls, on
// random mixed rows with shifted bounds and linked continuous terms.
TEST_F(SliceTest, SharedTermFactsGiveTheCutsOfEachOwnReading) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-8, 9), width(1, 4), lbd(-2, 2), coin(0, 3);
  int cuts[3] = {0, 0, 0};
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 3 + trial % 4;
    MixedRow row{{}, trial % 2 ? 'L' : 'G', 0, {}, {}, std::string(n, 'I')};
    double act = 0;
    for (int j = 0; j < n; ++j) {
      double c = coef(rng);
      if (c == 0) c = 3;
      const double l = j % 3 == 1 ? lbd(rng) : 0;
      row.coef.push_back(c), row.lb.push_back(l), row.ub.push_back(l + width(rng));
      if (j > 0 && coin(rng) == 0) row.types[j] = 'C';
      act += c * (coin(rng) % 2 ? row.lb[j] : row.ub[j]);
    }
    row.rhs = act + (row.sense == 'L' ? 0.5 : -0.5) * (1 + trial % 3);
    reload(row);
    if (testing::Test::HasFatalFailure()) return;
    // Continuous terms at lower bound 0 linked to the first column.
    std::vector<int> link(n, 0);
    std::vector<double> vval(n, 0.0), lb(row.lb), ub(row.ub);
    std::vector<unsigned char> flags(n, 0);
    for (int j = 1; j < n; ++j)
      if (row.types[j] == 'C' && row.lb[j] == 0 && coin(rng) != 0)
        link[j] = 1, vval[j] = 0.5 * (1 + coin(rng));
    cutgenar cg{};
    cg.col_lb = lb.data(), cg.col_ub = ub.data();
    cg.ivlb_link = cg.ivub_link = link.data();
    cg.ivlb_coef = vval.data(), cg.col_flags = flags.data();
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j)
      x[j] = coin(rng) == 0 ? row.ub[j]
                            : std::uniform_real_distribution<double>(row.lb[j], row.ub[j])(rng);
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    // The row shifted to its lower bounds, as the slicing holds it.
    std::vector<double> a(row.coef), u(n), xs(x);
    for (int j = 0; j < n; ++j) u[j] = row.ub[j] - row.lb[j];
    double rhs = row.rhs;
    for (int j = 0; j < n; ++j) rhs -= a[j] * row.lb[j];
    const int sense = row.sense == 'L' ? 1 : -1;
    std::vector<mir_term> facts(n);
    mir_fill_terms(mir_row{n, ind.data(), a.data(), u.data(), xs.data(), lb.data(), nullptr, &b_,
                           &cg, n, 1e-6, 0.0, 0},
                   facts.data());
    const search_view sv = search_view_of(&b_);
    for (int g = 0; g < 3; ++g) {
      struct out {
        int sense = 0;
        double rhs = 0;
        std::vector<double> c;
      } r[2];
      for (int shared = 0; shared < 2; ++shared) {
        const mir_term *f = shared ? facts.data() : nullptr;
        std::vector<double> c(n, 0.0), work(10 * n + 24);
        std::vector<int> iwork(2 * n + 128);
        out &o = r[shared];
        if (g == 0)
          gen_gomory_cut(&b_, &cg, n, a.data(), xs.data(), nullptr, rhs, 1e-6, 1e-4, lb.data(),
                         sense, u.data(), c.data(), &o.rhs, ind.data(), &o.sense, work.data(),
                         static_cast<int>(work.size()), 0, 0, f);
        else if (g == 1)
          zqcred(sv, n, a.data(), xs.data(), nullptr, lb.data(), rhs, 0.01, 1e-4, sense, u.data(),
                 c.data(), &o.rhs, ind.data(), &o.sense, &cg, f);
        else
          zqcgcd(sv, n, a.data(), sense, u.data(), c.data(), rhs, 0.01, &o.rhs, ind.data(),
                 &o.sense, xs.data(), nullptr, lb.data(), iwork.data(), n, f);
        o.c = c;
      }
      EXPECT_EQ(r[1].sense, r[0].sense) << "trial " << trial << " generator " << g;
      EXPECT_EQ(r[1].rhs, r[0].rhs) << "trial " << trial << " generator " << g;
      EXPECT_EQ(r[1].c, r[0].c) << "trial " << trial << " generator " << g;
      cuts[g] += r[0].sense != 0;
    }
    EXPECT_EQ(xs, x);
  }
  for (int g = 0; g < 3; ++g) EXPECT_GT(cuts[g], 5) << "generator " << g;
}

}  // namespace
}  // namespace tarvo_test
