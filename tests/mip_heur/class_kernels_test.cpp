// Class-driven rounding kernels: far and near targets of classes 17 to 20,
// the repair of rows the near target breaks (free-side moves with integral
// targets), the deferral list, the binary range rule of round_3_vars and the
// structure test of the semi-continuous pair repair.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

struct KernelRun {
  std::vector<double> p, s;
  double obj = 0;
  int ndefer = 0;
  std::vector<int> deferred;
};

KernelRun start(HeurModel &m, const std::vector<double> &x) {
  KernelRun r;
  r.p = x;
  r.s = m.slacks_of(x);
  r.deferred.assign(m.d.n + 1, -1);
  return r;
}

int run4(HeurModel &m, KernelRun &r, const std::vector<int> &list, bool with_defer) {
  std::vector<double> keys(list.size() + 1);
  const int n = static_cast<int>(list.size());
  return round_4_vars(&m.h, n, 0, list.data(), r.p.data(), r.s.data(), m.h.feas_tol, &r.obj,
                      keys.data(), static_cast<int>(keys.size()), with_defer ? &r.ndefer : nullptr,
                      with_defer ? r.deferred.data() : nullptr);
}

int run3(HeurModel &m, KernelRun &r, const std::vector<int> &list, bool with_defer) {
  const int n = static_cast<int>(list.size());
  return round_3_vars(&m.h, n, 0, list.data(), r.p.data(), r.s.data(), m.h.feas_tol, &r.obj,
                      with_defer ? &r.ndefer : nullptr, with_defer ? r.deferred.data() : nullptr);
}

void expect_slacks_current(HeurModel &m, const KernelRun &r) {
  const auto s = m.slacks_of(r.p);
  for (int i = 0; i < m.d.m; ++i) EXPECT_NEAR(r.s[i], s[i], 1e-9) << "row " << i;
}

TEST(HeurClassKernels, FarTargetFirstThenTheNearOne) {
  // Class 17 at 2.4 in [0, 5]: near 2, far 3. Row x <= rhs decides.
  struct Case {
    int16_t cls;
    double v, rhs, want;
  } cases[] = {
      {17, 2.4, 10, 3}, {17, 2.4, 2.5, 2}, {19, 2.4, 10, 3},
      {18, 2.6, 10, 2}, {18, 4.6, 10, 4},  // 4.6 ceils to 5 = int_ub: far 4
      {20, 0.3, -0.5, 1},                    // x >= 0.5 refuses the far 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " " << c.v << " " << c.rhs);
    HeurModel m;
    const char sense = c.rhs < 0 ? 'G' : 'L';
    m.d = make_dense_mip(1, 0, 5, {{{1}, sense, std::fabs(c.rhs)}});
    m.build();
    m.cclass[0] = c.cls;
    KernelRun r = start(m, {c.v});
    run4(m, r, {0}, false);
    EXPECT_EQ(r.p[0], c.want);
    expect_slacks_current(m, r);
  }
  // Upper end reached after the ceiling with equal integer bounds: no far target.
  HeurModel m;
  m.d = make_dense_mip(1, 0, 5, {{{1}, 'L', 10}});
  m.build();
  m.cclass[0] = 18;
  m.ilb[0] = 5;
  KernelRun r = start(m, {4.6});
  run4(m, r, {0}, false);
  EXPECT_EQ(r.p[0], 5);
}

TEST(HeurClassKernels, BrokenRowsAreRepairedWithIntegralFreeSideMoves) {
  // x0 (class 17) + x1 (class 3, integer in [-5, 5]) <= 1.3 + x1 with x0 at
  // 2.4: the far 3 and the near 2 both break the row, by 0.7 at 2, so x1
  // must move down by 0.7, made integral.
  struct Case {
    double x1, want_x1;
    bool ok;
  } cases[] = {{3, 2, true}, {-1, -1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x1);
    HeurModel m;
    m.d = make_dense_mip(2, -5, 5, {{{1, 1}, 'L', 1.3 + c.x1}});
    m.build();
    m.cclass[0] = 17, m.cclass[1] = 3;
    KernelRun r = start(m, {2.4, c.x1});
    EXPECT_EQ(run4(m, r, {0}, false), c.ok ? 1 : 0);
    EXPECT_EQ(r.p[0], 2);
    // -0.7 from -1 is -1.7, which truncates back to -1: no move, the row
    // stays broken; from 3 it is 2.3, which truncates to 2.
    EXPECT_EQ(r.p[1], c.want_x1);
    expect_slacks_current(m, r);
  }
}

TEST(HeurClassKernels, FailingColumnIsDeferredAndPutBack) {
  HeurModel m;
  m.d = make_dense_mip(1, 0, 5, {{{1}, 'L', 1.5}});
  m.build();
  m.cclass[0] = 18;  // rounds up: the near 2 would break x <= 1.5, the far 1 holds
  KernelRun r = start(m, {1.2});
  EXPECT_EQ(run4(m, r, {0}, true), 1);
  EXPECT_EQ(r.p[0], 1);
  // Rows that nothing can repair: without a list the kernel fails, with one
  // the column goes back to its value and is listed.
  HeurModel f;
  f.d = make_dense_mip(1, 0, 5, {{{1}, 'G', 2.5}, {{1}, 'L', 2.5}});
  f.build();
  f.cclass[0] = 17;
  KernelRun a = start(f, {2.4});
  EXPECT_EQ(run4(f, a, {0}, false), 0);
  KernelRun b = start(f, {2.4});
  EXPECT_EQ(run4(f, b, {0}, true), 1);
  EXPECT_EQ(b.ndefer, 1);
  EXPECT_EQ(b.deferred[0], 0);
  EXPECT_EQ(b.p[0], 2.4);
  expect_slacks_current(f, b);
  // A list as long as the key room is refused outright.
  std::vector<double> keys(1);
  const int list[] = {0};
  EXPECT_EQ(round_4_vars(&f.h, 1, 0, list, b.p.data(), b.s.data(), 1e-7, &b.obj, keys.data(), 1,
                         nullptr, nullptr),
            0);
}

TEST(HeurClassKernels, BinariesOfRoundThreeFollowTheirRange) {
  // Class 15 (up) binary whose rows let it reach 0 goes to 0; a class 14
  // column at its near target is passed over.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 5}});
  m.build();
  m.cclass[0] = 15, m.cclass[1] = 14;
  KernelRun r = start(m, {0.6, 0.0});
  EXPECT_EQ(run3(m, r, {0, 1}, false), 1);
  EXPECT_EQ(r.p[0], 0);
  EXPECT_EQ(r.p[1], 0);
  expect_slacks_current(m, r);
  // A general integer (class 14, down) whose far target 3 breaks x <= 2.5
  // goes to its near target 2.
  HeurModel g;
  g.d = make_dense_mip(1, 0, 5, {{{1}, 'L', 2.5}});
  g.build();
  g.cclass[0] = 14;
  KernelRun q = start(g, {2.4});
  EXPECT_EQ(run3(g, q, {0}, false), 1);
  EXPECT_EQ(q.p[0], 2);
}

TEST(HeurClassKernels, SemiContinuousPairNeedsTwoLinkingRows) {
  // c in one non-free row only: no pair.
  HeurModel m;
  m.d = make_dense_mip(2, 0, 5, {{{1, -1}, 'L', 0}});
  m.build();
  KernelRun r = start(m, {0.5, 0.5});
  EXPECT_EQ(semi_cont_round(&m.h, 0, r.p.data(), r.s.data(), &r.obj, 1e-7), 0);
  // y <= 4 c and y >= c with c at 0.5 and y at 0.5: the partner goes up to
  // the end of its interval and c to 1, and both linking rows hold.
  HeurModel s;
  s.d = make_dense_mip(2, 0, 5, {{{-4, 1}, 'L', 0}, {{-1, 1}, 'G', 0}});
  s.types = {'I', 'C'};
  s.build();
  KernelRun t = start(s, {0.5, 0.5});
  EXPECT_EQ(semi_cont_round(&s.h, 0, t.p.data(), t.s.data(), &t.obj, 1e-7), 1);
  EXPECT_EQ(t.p, (std::vector<double>{1, 1}));
  expect_slacks_current(s, t);
  // The partner outside the open interval (0, 1) of its ends: refused.
  KernelRun u = start(s, {0.5, 1.0});
  EXPECT_EQ(semi_cont_round(&s.h, 0, u.p.data(), u.s.data(), &u.obj, 1e-7), 0);
}

TEST(HeurClassKernels, RandomSemiContinuousModelsThroughTheDispatcher) {
  // Pairs (c, y): y <= 4 c, y >= c, with c of class 6, 23 or 24 and a
  // demand row over the y; every handed point meets the oracle.
  std::mt19937 rng(152);
  std::uniform_int_distribution<int> coin(0, 2), cost(-2, 4);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int16_t classes[] = {6, 23, 24};
  int handed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int k = 1 + trial % 3, n = 2 * k;
    std::vector<DenseRow> rows;
    DenseRow demand{std::vector<double>(n, 0.0), 'G', 1.0 + coin(rng)};
    for (int q = 0; q < k; ++q) {
      DenseRow up{std::vector<double>(n, 0.0), 'L', 0}, lo{std::vector<double>(n, 0.0), 'G', 0};
      up.coef[2 * q] = -4, up.coef[2 * q + 1] = 1;
      lo.coef[2 * q] = -1, lo.coef[2 * q + 1] = 1;
      rows.push_back(up), rows.push_back(lo);
      demand.coef[2 * q + 1] = 1;
    }
    rows.push_back(demand);
    std::vector<double> c(n);
    for (double &v : c) v = cost(rng);
    HeurModel m;
    m.d = make_dense_mip(n, 0, 1, rows, c);
    for (int q = 0; q < k; ++q) m.d.ub[2 * q] = 1 + trial % 2, m.d.ub[2 * q + 1] = 5;
    m.build();
    for (int q = 0; q < k; ++q) m.cclass[2 * q] = classes[coin(rng)];
    m.fill();
    std::vector<double> x(n);
    std::vector<int> list;
    for (int j = 0; j < n; ++j) {
      x[j] = unit(rng) * m.d.ub[j];
      list.push_back(j);
    }
    HeurWork w(m);
    int found = 0;
    double obj = 0;
    for (int j = 0; j < n; ++j) obj += c[j] * x[j];
    heur_try_round_solution(&m.h, x.data(), nullptr, n, 0, obj, 0, list.data(), &found,
                            w.iwork.data(), w.dwork.data(), static_cast<int>(w.iwork.size()),
                            static_cast<int>(w.dwork.size()), 100, -1);
    EXPECT_TRUE(m.scratch_clear());
    ASSERT_NO_FATAL_FAILURE(m.expect_handed_sound());
    handed += static_cast<int>(m.handed.size());
  }
  EXPECT_GT(handed, 10);
}

}  // namespace
}  // namespace tarvo_test
