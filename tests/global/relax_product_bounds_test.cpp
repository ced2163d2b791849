// Relaxation bounds of small random models with products, quotients and
// powers: solved as a linear or mixed-integer model, the relaxation of a
// maximization must bound every feasible point of the original. Points of
// the box are sampled and evaluated exactly; none may pass the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;
using tarvo_test::load_relaxed;

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM, MUL = EP_MULTIPLY, PLUS = EP_PLUS;

class RelaxBounds : public ListsTest {};

TEST_F(RelaxBounds, RelaxationBoundPassesNoFeasiblePoint) {
  std::mt19937 gen(23);
  std::uniform_real_distribution<double> u(0, 1);
  int solved = 0;
  for (int m = 0; m < 60; ++m) {
    SCOPED_TRACE(m);
    TearDown(), SetUp();
    // x0 and x1 of any sign, x2 > 0 a denominator
    std::vector<double> lb = {-5 + 5 * u(gen), -5 + 5 * u(gen), 0.5 + 2 * u(gen)};
    std::vector<double> ub = {lb[0] + 1 + 9 * u(gen), lb[1] + 1 + 9 * u(gen), lb[2] + 1 + 9 * u(gen)};
    const double c1 = -3 + 6 * u(gen), c2 = -3 + 6 * u(gen), c3 = -2 + 4 * u(gen);
    const double a = m % 3 == 0 ? 2 : m % 3 == 1 ? 3 : 0.5;
    const double rhs = lb[0] + lb[1] + lb[2] + (ub[0] + ub[1] + ub[2] - lb[0] - lb[1] - lb[2]) * u(gen);
    if (a == 0.5) lb[1] = std::max(lb[1], 0.0), ub[1] = std::max(ub[1], lb[1] + 1);
    Lists l;
    l.nvars = 3, l.lb = lb, l.ub = ub, l.nums = {c1, c2, c3, a, rhs};
    // c1 x0 x1 + c2 x0 / x2 + c3 x1^a
    l.objective(-1).words({V, 0, V, 1, MUL, N, 0, MUL, V, 0, V, 2, EP_DIVIDE, N, 1, MUL, PLUS, V, 1,
                           N, 3, EP_POWER, N, 2, MUL, PLUS});
    l.constraint('L').words({V, 0, V, 1, PLUS, V, 2, PLUS, N, 4, EP_MINUS});
    ASSERT_EQ(load_relaxed(model_, l, 2), 0);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    if (status != ZQ_STATUS_OPTIMAL) continue;
    double bound = NAN;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &bound), 0);
    ++solved;
    for (int k = 0; k < 3000; ++k) {
      const double x0 = lb[0] + u(gen) * (ub[0] - lb[0]), x1 = lb[1] + u(gen) * (ub[1] - lb[1]);
      const double x2 = lb[2] + u(gen) * (ub[2] - lb[2]);
      if (x0 + x1 + x2 > rhs) continue;
      const double f = c1 * x0 * x1 + c2 * x0 / x2 + c3 * std::pow(x1, a);
      ASSERT_LE(f, bound + 1e-6 * (1 + std::fabs(bound)))
          << "point (" << x0 << ", " << x1 << ", " << x2 << ") passes the bound";
    }
  }
  EXPECT_GT(solved, 40);
}

}  // namespace
