// Method check of the global quadratic path: which quadratic structures go
// to the quadratic branch and bound.
#include <gtest/gtest.h>

#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpModel;
using tarvo_test::QpData;

namespace {

// Loads each small model through the fixture, asks gop_check_quad_method for its choice and
// compares it with the expected number, 1 for the quadratic branch and bound and 0 otherwise.
// Nothing is solved.
struct MethodCase {
  const char *name;
  QpData data;
  int method;
};

// Callers share box and row, so the terms alone tell the six-term and five-term cases apart.
QpData three(std::vector<tarvo_test::QTerm> terms) {
  QpData s{"CCC", {-1, -1, -1}, {1, 1, 1}, {}, {{1, 1, 1}}, "L", {2}, terms};
  return s;
}

TEST(QuadMethod, DenseNonconvexBlocksOnly) {
  const std::vector<tarvo_test::QTerm> six = {{-1, 0, 0, -1}, {-1, 1, 1, -1}, {-1, 2, 2, 1},
                                              {-1, 0, 1, 1},  {-1, 0, 2, 1},  {-1, 1, 2, 1}};
  std::vector<tarvo_test::QTerm> five(six.begin(), six.end() - 1);
  std::vector<tarvo_test::QTerm> with_eq = six;
  // A term in row 0, with the sense changed to E below, makes that row a quadratic equality; the
  // objective still has all six terms.
  with_eq.push_back({0, 0, 1, 1});
  QpData eq = three(with_eq);
  eq.sense = "E";
  const MethodCase cases[] = {
      {"convex pair of squares", {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}}, 0},
      {"three terms over two columns", {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1}, {{-1, 0, 0, 1}, {-1, 0, 1, 1}, {-1, 1, 1, 1}}}, 0},
      {"all six terms over three columns", three(six), 1},
      {"one product missing", three(five), 0},
      {"quadratic equality row", eq, 0},
      {"single column", {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1}, {{-1, 0, 0, -1}, {-1, 0, 0, -1}, {-1, 0, 0, 1}}}, 0},
      {"three binaries", {"BBB", {0, 0, 0}, {1, 1, 1}, {}, {{1, 1, 1}}, "L", {1}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 2, 2, 2}, {-1, 0, 1, -1}, {-1, 0, 2, -1}, {-1, 1, 2, -1}}}, 1},
      {"linear model", {"CC", {0, 0}, {1, 1}, {1, 1}, {{1, 1}}, "L", {1}, {}}, 0},
  };
  for (const MethodCase &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    // A start value that no case expects, so an output left unwritten fails.
    int method = -5;
    EXPECT_EQ(gop_check_quad_method(q.m, &method), 0);
    EXPECT_EQ(method, c.method);
  }
}

}  // namespace
