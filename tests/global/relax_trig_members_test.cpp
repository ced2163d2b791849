// SIN, COS and TAN relaxations: the rows each range gets (bow cuts inside
// one piece of a curvature, else tangents, chords and corner secants chosen
// by where the ends lie in their periods; the tangent's envelope on one
// branch only), read back as lines y = m a + b, and the validity of every
// row at sampled points of the graph over ranges up to several periods.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "relax_logic_fixture.h"

namespace {

using tarvo_test::N;
using tarvo_test::V;

const double kPi = 3.14159265358979323846;

class RelaxTrig : public tarvo_test::RelaxMember {
 public:
  struct Line {
    char type;
    double m, b;  // the row reads y - (m a + b) {type} 0
  };
  // The rows added after the first, over y = x1 and a = x0.
  std::vector<Line> lines() {
    std::vector<Line> out;
    for (int r = 1; r < nrows(); ++r) {
      const double c0 = tarvo_test::row_value(model_, r, {0, 0});
      const double cy = tarvo_test::row_value(model_, r, {0, 1}) - c0;
      const double ca = tarvo_test::row_value(model_, r, {1, 0}) - c0;
      out.push_back({type(r), -ca / cy, -c0 / cy});
    }
    return out;
  }

 protected:
  // Relaxes op(x0) over [lo, up] with the current point at x.
  void relaxed(int op, double lo, double up, double x) {
    TearDown(), SetUp();
    load({V, 0, op}, {lo}, {up});
    model_->instr->vars.start[0] = x;
    ASSERT_EQ(relax(2), 0);
    ASSERT_EQ(row(0), "x1");
  }
  static double f(int op, double t) {
    return op == EP_SIN ? std::sin(t) : op == EP_COS ? std::cos(t) : std::tan(t);
  }
};

// The line through (t1, f1) and (t2, f2), and the tangent at t.
RelaxTrig::Line through(char type, double t1, double f1, double t2, double f2) {
  const double m = (f2 - f1) / (t2 - t1);
  return {type, m, f1 - m * t1};
}

TEST_F(RelaxTrig, RowsChosenByThePositionsOfTheEnds) {
  struct Case {
    const char *name;
    int op;
    double lo, up, x;
    std::vector<Line> want;
  };
  const double c = 31 * kPi - 1;  // the corner before 100, one unit left of the zero 31 pi
  const std::vector<Case> cases = {
      {"SIN over [0, 100]", EP_SIN, 0, 100, 50,
       {{'L', 1, 0}, through('L', c, 1, 100, std::sin(100)), through('G', 0, 0, kPi + 1, -1),
        {'G', std::cos(100), std::sin(100) - 100 * std::cos(100)}}},
      {"SIN over [1, 4]", EP_SIN, 1, 4, 2.5,
       {{'L', std::cos(1), std::sin(1) - std::cos(1)}, through('L', kPi - 1, 1, 4, std::sin(4)),
        through('G', 1, std::sin(1), 4, std::sin(4))}},
      {"COS over [3.2, 5]", EP_COS, 3.2, 5, 4,
       {through('L', 3.2, std::cos(3.2), 5, std::cos(5)),
        through('G', 1.5 * kPi - 1, -1, 5, std::cos(5)),
        through('G', 3.2, std::cos(3.2), 1.5 * kPi - 1, -1)}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    relaxed(k.op, k.lo, k.up, k.x);
    const std::vector<Line> got = lines();
    ASSERT_EQ(got.size(), k.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, k.want[i].type) << i;
      EXPECT_NEAR(got[i].m, k.want[i].m, 1e-9) << i;
      EXPECT_NEAR(got[i].b, k.want[i].b, 1e-7) << i;
    }
  }
}

TEST_F(RelaxTrig, OnePieceBowCutsTangentBranchesAndTheBoundLimit) {
  struct Case {
    const char *name;
    int op;
    double lo, up;
    bool rows;
    char tangent_type;  // of the first row when there are rows: 'L' concave, 'G' convex
  };
  const std::vector<Case> cases = {
      {"SIN inside [0, pi]", EP_SIN, 0.5, 2.5, true, 'L'},
      {"SIN inside [pi, 2 pi]", EP_SIN, 4, 6, true, 'G'},
      {"SIN inside [-pi, 0]", EP_SIN, -2, -1, true, 'G'},
      {"COS inside [-pi/2, pi/2]", EP_COS, -1, 1, true, 'L'},
      {"COS inside [pi/2, 3pi/2]", EP_COS, 2, 4, true, 'G'},
      {"TAN over [-1, 1]", EP_TAN, -1, 1, true, 0},
      {"TAN across the pole at pi/2", EP_TAN, 1, 2, false, 0},
      {"TAN over [2, 4]", EP_TAN, 2, 4, true, 0},
      {"SIN at the bound limit", EP_SIN, -2e10, 3, false, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    relaxed(k.op, k.lo, k.up, 0.5 * (k.lo + k.up));
    EXPECT_EQ(nrows() > 1, k.rows);
    if (k.rows && k.tangent_type) {
      EXPECT_EQ(type(1), k.tangent_type);
    }
  }
}

// Every row holds at points of the graph, over short and long ranges, with
// the current point anywhere in the range (it places some tangents).
TEST_F(RelaxTrig, EveryRowHoldsOnTheGraph) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> start(-4 * kPi, 4 * kPi), unit(0, 1);
  const std::vector<double> widths = {0.2, 1, 2, 3.5, 5, 7, 10, 15, 25};
  int with_rows = 0;
  for (int op : {EP_SIN, EP_COS, EP_TAN}) {
    for (int k = 0; k < 60; ++k) {
      const double lo = start(gen), up = lo + widths[k % widths.size()];
      const double x = lo + unit(gen) * (up - lo);
      SCOPED_TRACE(testing::Message() << op << " [" << lo << ", " << up << "] at " << x);
      relaxed(op, lo, up, x);
      if (nrows() > 1) ++with_rows;
      for (int i = 0; i <= 400; ++i) {
        const double t = lo + (up - lo) * i / 400.0;
        const double y = f(op, t);
        if (std::fabs(y) > 1e6) continue;  // next to a pole of the tangent
        for (int r = 1; r < nrows(); ++r)
          ASSERT_TRUE(line_holds(r, t, y))
              << "row " << r << " " << row(r) << " at " << t;
      }
    }
  }
  EXPECT_GT(with_rows, 100);
}

}  // namespace
