// The box search with the doubly-nonnegative bound on whole models: known
// optima, random concave box QPs against vertex enumeration (optimum and a
// bound never above it), clipped free columns, complementarity rows,
// refused models, infeasibility, and the model's bounds and print levels
// left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "env/param_records.h"
#include "global/qpbox/dnn.h"
#include "qp_fixture.h"

using tarvo_test::QpData;
using tarvo_test::QpModel;

namespace {

TEST(DnnBoxBnb, KnownOptima) {
  struct Case {
    const char *name;
    QpData data;
    double opt;
    std::vector<double> at;
  };
  const Case cases[] = {
      {"min -x^2 - y^2 + 0.5x + 0.2y on [0, 1]^2",
       {"CC", {0, 0}, {1, 1}, {0.5, 0.2}, {}, "", {}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, -1.3, {1, 1}},
      {"min xy, x + y <= 1 on [-1, 1]^2", {"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {1}, {{-1, 0, 1, 1}}}, -1, {}},
      {"max x^2 on [-1, 2]", {"C", {-1}, {2}, {}, {}, "", {}, {{-1, 0, 0, 2}}, ZQ_MAX}, 4, {2}},
      {"min -x - y, x y = 0 on [0, 1]^2",
       {"CC", {0, 0}, {1, 1}, {-1, -1}, {{0, 0}}, "E", {0}, {{-1, 0, 0, 0.1}, {0, 0, 1, 1}}}, -1, {0, 1}},
      {"binary and continuous", {"BC", {0, 0}, {1, 2}, {0, 1}, {}, "", {}, {{-1, 0, 1, -2}}}, -2, {1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
    int status = 0;
    ASSERT_EQ(ZQsolveGOP_boxQP(q.m, &status), 0);
    EXPECT_EQ(status, 1);
    const ZQgopsol *g = q.m->gopsol;
    EXPECT_NEAR(g->gop_obj, c.opt, 1e-5);
    const int s = c.data.objsense == ZQ_MAX ? -1 : 1;
    EXPECT_LE(s * g->gop_bestbound, s * c.opt + 1e-5);
    for (size_t j = 0; j < c.at.size(); ++j) EXPECT_NEAR(g->gop_x[j], c.at[j], 1e-4);
  }
}

TEST(DnnBoxBnb, RandomConcaveBoxesMatchVertexEnumeration) {
  std::mt19937 gen(1301);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 2 + trial % 3;
    SCOPED_TRACE(trial);
    QpData d;
    d.types.assign(n, 'C');
    for (int j = 0; j < n; ++j) d.lb.push_back(-1 + u(gen)), d.ub.push_back(d.lb.back() + 1 + std::fabs(u(gen))),
                                d.cost.push_back(u(gen));
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) d.terms.push_back({-1, i, j, i == j ? -1.0 - std::fabs(u(gen)) : 0.3 * u(gen)});
    // concave when diagonally dominant: evaluate all vertices
    double best = 1e30;
    for (int mask = 0; mask < (1 << n); ++mask) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j) x[j] = mask >> j & 1 ? d.ub[j] : d.lb[j];
      double v = 0;
      for (int j = 0; j < n; ++j) v += d.cost[j] * x[j];
      for (const auto &t : d.terms) v += (t.i == t.j ? 0.5 : 1.0) * t.q * x[t.i] * x[t.j];
      best = std::min(best, v);
    }
    QpModel q(d);
    ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
    int status = 0;
    ASSERT_EQ(ZQsolveGOP_boxQP(q.m, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(q.m->gopsol->gop_obj, best, 1e-5 * (1 + std::fabs(best)));
    EXPECT_LE(q.m->gopsol->gop_bestbound, best + 1e-6);
  }
}

TEST(DnnBoxBnb, FreeColumnIsClippedOnBothSides) {
  // x free, bound limit 10 (x in [-10, 10] after clipping): min x^2 - 6x
  // reaches -9 at x = 3, a value on the positive side of the shift. (Limit
  // 100 gives the same answer after some 1600 boxes: the bound's method
  // converges slowly on wide boxes.)
  QpModel q({"C", {-1e30}, {1e30}, {-6}, {}, "", {}, {{-1, 0, 0, 2}}});
  ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  ZQsetModelDouParameter(q.m, ZQ_DPARAM_GOP_BNDLIM, 10);
  int status = 0;
  ASSERT_EQ(ZQsolveGOP_boxQP(q.m, &status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(q.m->gopsol->gop_obj, -9, 1e-6);
  EXPECT_NEAR(q.m->gopsol->gop_x[0], 3, 1e-4);
}

TEST(DnnBoxBnb, RefusesInfeasibleAndKeepsTheModel) {
  // quadratic row that is not a complementarity condition
  QpModel bad({"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1}, {{-1, 0, 0, -2}, {0, 0, 1, 1}}});
  EXPECT_EQ(ZQsolveGOP_boxQP(bad.m, nullptr), 2029);
  // complementarity on a column whose lower bound is not 0
  QpModel off({"CC", {-1, 0}, {1, 1}, {}, {{0, 0}}, "E", {0}, {{-1, 0, 0, -2}, {0, 0, 1, 1}}});
  EXPECT_EQ(ZQsolveGOP_boxQP(off.m, nullptr), 2029);
  // no quadratic objective
  QpModel lin({"CC", {0, 0}, {1, 1}, {1, 1}, {{1, 1}}, "L", {1}, {}});
  EXPECT_EQ(ZQsolveGOP_boxQP(lin.m, nullptr), 2029);
  // x + y >= 3 on [0, 1]^2
  QpModel inf({"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "G", {3}, {{-1, 0, 0, -2}}});
  ZQsetModelIntParameter(inf.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  int status = 0;
  EXPECT_EQ(ZQsolveGOP_boxQP(inf.m, &status), 0);
  EXPECT_EQ(status, 3);
  // A solved model keeps its bounds and print levels.
  QpModel q({"CC", {0, 0}, {2, 1}, {}, {}, "", {}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}, {-1, 0, 1, 1.5}}});
  ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(q.m, ZQ_IPARAM_LP_PRINTLEVEL, 2);
  ASSERT_EQ(ZQsolveGOP_boxQP(q.m, &status), 0);
  EXPECT_EQ(status, 1);
  EXPECT_NEAR(q.m->gopsol->gop_obj, -4, 1e-5);
  EXPECT_EQ(q.m->lb[0], 0);
  EXPECT_EQ(q.m->ub[0], 2);
  EXPECT_EQ(q.m->ub[1], 1);
  int pl = 0;
  ZQgetModelIntParameter(q.m, ZQ_IPARAM_LP_PRINTLEVEL, &pl);
  EXPECT_EQ(pl, 2);
}

}  // namespace
