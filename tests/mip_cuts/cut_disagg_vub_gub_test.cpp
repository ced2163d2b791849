// Disaggregation over GUB rows: three columns v_i <= 10 y_i under one
// general-integer upper column z (v_i <= 4 z) and a GUB y1 + y2 + y3 <= c.
// The cut sum v - G z <= 0 takes the c largest ratios, needs the gate row
// with right-hand side within the zero tolerance, and every filed cut keeps
// every feasible point.
#include <cstring>
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Columns v1 v2 v3 y1 y2 y3 z w q.
constexpr int kCols = 9;
const std::string kTypes = "CCCBBBICB";

class VubGubTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  // ratios: v_i <= ratio_i z; gate: the rhs of w - 5 q <= gate; c: GUB count.
  void build(const std::vector<double> &ratios, double gate, double c) {
    std::vector<DenseRow> rows;
    std::vector<double> g(kCols, 0.0);
    g[3] = g[4] = g[5] = 1;
    rows.push_back({g, 'L', c});
    for (int i = 0; i < 3; ++i) {
      std::vector<double> r(kCols, 0.0), u(kCols, 0.0);
      r[i] = 1, r[3 + i] = -10;
      rows.push_back({r, 'L', 0});
      u[i] = 1, u[6] = -ratios[i];
      rows.push_back({u, 'L', 0});
    }
    std::vector<double> w(kCols, 0.0);
    w[7] = 1, w[8] = -5;
    rows.push_back({w, 'L', gate});
    DenseMip d = make_dense_mip(kCols, 0, 1, rows);
    d.ub[0] = d.ub[1] = d.ub[2] = 10, d.ub[6] = 3, d.ub[7] = 5;
    load(d, kTypes);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < kCols; ++j) cg_.ivub_link[j] = 0;
    for (int i = 0; i < 3; ++i) cg_.ivub_link[i] = 3 + i + 1;
    // The classes the row classification gives such rows: the GUB and the
    // gate row as mixed rows (the GUB with integral activity), the links as
    // variable-bound rows, the rows to z as integer-continuous pairs.
    b_.lp.rowclass[0] = 9;
    b_.lp.rowflags[0] |= 0x1;
    for (int i = 0; i < 3; ++i) b_.lp.rowclass[1 + 2 * i] = 12, b_.lp.rowclass[2 + 2 * i] = 17;
    b_.lp.rowclass[d.m - 1] = 9;
    std::memset(cg_.row_used, 0, sizeof(int) * d.m);
  }
  int run(const std::vector<double> &x) {
    int count = 0;
    return find_invar_invbndup_cuts(&ctx_, &cg_, 100, &count, 1e-6, x.data());
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(VubGubTest, GubCountPicksTheLargestRatiosAndTheGateNeedsAZeroRhs) {
  struct Case {
    const char *name;
    std::vector<double> ratios;
    double gate, c;
    int filed;
    double G;  // the coefficient of z is -G
  };
  const Case cases[] = {
      {"one on", {4, 4, 4}, 0, 1, 1, 4},
      {"gate rhs 1e-10", {4, 4, 4}, 1e-10, 1, 1, 4},
      {"gate rhs 2e-10", {4, 4, 4}, 2e-10, 1, 0, 0},
      {"two on: the two largest ratios", {2, 3, 4}, 0, 2, 1, 7},
  };
  const std::vector<double> x{2, 2, 2, 0.3, 0.3, 0.3, 0.5, 0, 0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build(c.ratios, c.gate, c.c);
    EXPECT_EQ(run(x), c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{1, 1, 1, 0, 0, 0, -c.G, 0, 0}));
    EXPECT_EQ(cuts[0].rhs, 0.0);
    MixedOracle oracle(env_, d_, kTypes);
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

TEST_F(VubGubTest, OneSharedColumnOrAKeptPointGivesNothing) {
  // Only v1 reaches z when the others' rows to z are gone (ratio 0 keeps
  // the row but z drops out of it): one best column per upper column, no cut.
  build({4, 0, 0}, 0, 1);
  EXPECT_EQ(run({2, 2, 2, 0.3, 0.3, 0.3, 0.5, 0, 0}), 0);
  // The point already meets sum v <= 4 z.
  TearDown();
  SetUp();
  build({4, 4, 4}, 0, 1);
  EXPECT_EQ(run({0.5, 0.5, 0.5, 0.3, 0.3, 0.3, 0.5, 0, 0}), 0);
  EXPECT_TRUE(pooled_cuts().empty());
}

TEST_F(VubGubTest, TheBinaryFormTakesOneColumnOutWhenThePointFavoursIt) {
  // v1 at 0 with y1 high: sum v - (G - W) z + W u_z y1 <= W u_z is
  // the violated form (c = 2, ratios 4: G = 8, W = 4, u_z = 3).
  build({4, 4, 4}, 0, 2);
  const std::vector<double> x{0, 3, 3, 0.9, 0.3, 0.3, 1, 0, 0};
  EXPECT_EQ(run(x), 1);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  MixedOracle oracle(env_, d_, kTypes);
  EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  double act = 0;
  for (int j = 0; j < kCols; ++j) act += cuts[0].coef[j] * x[j];
  EXPECT_GT(act, cuts[0].rhs + 1e-6);
}

}  // namespace
}  // namespace tarvo_test
