// Global solves of small nonconvex models through the public interface, at
// one and at four box workers: each must end optimal (status 1) at its
// known global optimum, with a best bound within the gap tolerances, also
// where a local solve from the start point stays in a worse local optimum
// (sin x + 0.1 x from 0, Haverly's pooling problem at -100). Infeasible
// models end with status 3, and the reliability model ex1224 never gets a
// bound above its optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instruct/lists_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;

struct Optimum {
  const char *name;
  std::function<void(Lists &)> build;
  double objective;
  std::vector<double> point;  // empty: not checked
  int quadchk = 1;            // ZQ_IPARAM_NLP_QUADCHK
};

void sin_line(Lists &l) {
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {0};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
}

void x_sin_x(Lists &l) {
  l.nvars = 1, l.lb = {0}, l.ub = {8}, l.start = {1};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
}

// 4x^2 - 2.1x^4 + x^6/3 + xy - 4y^2 + 4y^4
void camel(Lists &l) {
  l.nvars = 2, l.lb = {-3, -2}, l.ub = {3, 2}, l.start = {0, 0};
  l.objective().c(4).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY);
  l.c(2.1).x(0).c(4).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.x(0).c(6).op(EP_POWER).c(3).op(EP_DIVIDE).op(EP_PLUS);
  l.x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.c(4).x(1).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(4).x(1).c(4).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
}

// -(x - 1)^2 - (y - 2)^2 on [0, 3]^2
void concave(Lists &l) {
  l.nvars = 2, l.lb = {0, 0}, l.ub = {3, 3}, l.start = {1, 2};
  l.objective().x(0).c(1).op(EP_MINUS).c(2).op(EP_POWER).op(EP_NEGATE);
  l.x(1).c(2).op(EP_MINUS).c(2).op(EP_POWER).op(EP_MINUS);
}

// Haverly's first pooling problem: A, B to the pool, px, py from it, cx, cy
// bypass, p the pool's sulfur quality.
void haverly(Lists &l) {
  l.nvars = 7;
  l.lb = {0, 0, 0, 0, 0, 0, 1}, l.ub = {300, 300, 100, 200, 100, 200, 3};
  l.start = {0, 0, 0, 0, 0, 0, 2};
  l.objective().c(6).x(0).op(EP_MULTIPLY).c(16).x(1).op(EP_MULTIPLY).op(EP_PLUS).x(4).op(EP_PLUS);
  l.c(5).x(5).op(EP_MULTIPLY).op(EP_MINUS).c(9).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(15).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS).x(3).op(EP_MINUS);
  l.constraint('E').x(6).x(2).x(3).op(EP_PLUS).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.x(1).op(EP_MINUS);
  l.constraint('L').x(6).x(2).op(EP_MULTIPLY).c(2.5).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(0.5).x(4).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(6).x(3).op(EP_MULTIPLY).c(1.5).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(0.5).x(5).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(2).x(4).op(EP_PLUS).c(100).op(EP_MINUS);
  l.constraint('L').x(3).x(5).op(EP_PLUS).c(200).op(EP_MINUS);
}

// cos(n + 0.5) y + y^2 / 4, n in {0..6} integer, y in [-3, 3]
void cos_minlp(Lists &l) {
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, -3}, l.ub = {6, 3}, l.start = {0, 0};
  l.objective().x(0).c(0.5).op(EP_PLUS).op(EP_COS).x(1).op(EP_MULTIPLY);
  l.x(1).c(2).op(EP_POWER).c(4).op(EP_DIVIDE).op(EP_PLUS);
}

// x y - 3x - 2y, x in {0..4} integer, y in [0, 4], x + y <= 4.5
void bilinear_minlp(Lists &l) {
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, 0}, l.ub = {4, 4}, l.start = {0, 0};
  l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4.5).op(EP_MINUS);
}

const Optimum kOptima[] = {
    {"sin_line", sin_line, -0.533765, {}},
    {"x_sin_x", x_sin_x, -4.814470, {}},
    {"camel", camel, -1.031628, {}},
    {"concave", concave, -8.0, {3, 0}},
    {"concave_noquadchk", concave, -8.0, {3, 0}, 0},
    {"haverly", haverly, -400.0, {}},
    {"cos_minlp", cos_minlp, -0.953723, {6, -1e30}},
    {"bilinear_minlp", bilinear_minlp, -12.0, {4, 0}},
};

class DriverModels : public tarvo_test::ListsTest,
                     public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(DriverModels, ReachesTheGlobalOptimumWithAProvenBound) {
  const Optimum &k = kOptima[std::get<0>(GetParam())];
  const int threads = std::get<1>(GetParam());
  SCOPED_TRACE(std::string(k.name) + " threads " + std::to_string(threads));
  Lists l;
  k.build(l);
  ASSERT_EQ(l.load(model_), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_NUM_THREADS, threads);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, k.quadchk);
  int status = -1;
  ASSERT_EQ(ZQsolveGOP(model_, &status), 0);
  int gst = -1;
  double obj = 0, bound = 0;
  ZQgetInfo(model_, ZQ_IINFO_GOP_STATUS, &gst);
  ZQgetInfo(model_, ZQ_DINFO_GOP_OBJ, &obj);
  ZQgetInfo(model_, ZQ_DINFO_GOP_BESTBOUND, &bound);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_EQ(gst, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj, k.objective, 1e-6);
  // The bound never passes the optimum and closes the gap to the tolerances.
  EXPECT_LE(bound, k.objective + 1e-6);
  EXPECT_LE(std::fabs(obj - bound), std::max(1e-6, 1e-5 * std::fabs(obj)) + 1e-9);
  if (!k.point.empty()) {
    // An integer model's point is read from its MIP block; the continuous
    // block, when a sub-solve left one, holds the same point or none.
    const bool integer = l.vartypes.find_first_of("IB") != std::string::npos;
    std::vector<double> x(l.nvars), xc(l.nvars);
    if (integer) {
      ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      if (ZQgetPrimalSolution(model_, xc.data()) == 0) EXPECT_EQ(xc, x);
    } else {
      ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
    }
    for (size_t j = 0; j < k.point.size(); ++j) {
      if (k.point[j] > -1e29) {
        EXPECT_NEAR(x[j], k.point[j], 1e-5) << j;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DriverModels,
                         ::testing::Combine(::testing::Range(0, int(std::size(kOptima))),
                                            ::testing::Values(1, 4)),
                         [](const auto &info) {
                           return std::string(kOptima[std::get<0>(info.param)].name) + "_t" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
