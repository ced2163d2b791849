// Root reduced-cost data: semi-continuous links and set rows raise their
// binaries' costs, and a kept interior-point solution strengthens them only when it solved
// and is nearly feasible.
#include <gtest/gtest.h>

#include "mip/tighten/tight_internal.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

class RootData : public TightTest {
 protected:
  // y binary (0), x in [0, 20] switched by y with level 5 (1), z (2).
  void build_link() {
    DenseMip d = make_dense_mip(3, 0, 20, {{{-5, 1, 0}, 'G', 0}, {{-20, 1, 0}, 'L', 0}});
    d.ub[0] = 1;
    d.cost = {1, 1, 1};
    build(d, {1});
    bnbdata &b = *bnb_;
    root_.assign(6, 0.0f);
    dbl_.assign(6, 0.0);
    b.root_down = root_.data(), b.root_up = root_.data() + 3;
    b.root_dj = dbl_.data(), b.root_x = dbl_.data() + 3;
    link_ = SClink{0, 1, 0, 1, 5.0};
    colpos_ = {0, 1, 0};
    b.sclist.entries = &link_, b.sclist.colpos = colpos_.data(), b.sclist.count = 1;
  }
  // Records the relaxation x = (0, xval, 0) with reduced costs d.
  void record(double xval, std::vector<double> d) {
    bnbdata &b = *bnb_;
    x_ = {0, xval, 0}, d_rc_ = std::move(d), y_ = {0, 0};
    b.relax.x = x_.data(), b.relax.redcost = d_rc_.data(), b.relax.rowdual = y_.data();
    b.relax.nrows = 2, b.relax.obj = 0.0;
    bnb_setup_ini_data(&b, iwork_.data(), dwork_.data(), b.iwork_len, b.dwork_len, 0);
  }
  void TearDown() override {
    if (bnb_) bnb_->sclist = SClist{}, bnb_->relax = solution{};
    TightTest::TearDown();
  }
  std::vector<float> root_;
  std::vector<double> dbl_, x_, d_rc_, y_;
  SClink link_{};
  std::vector<int> colpos_;
};

TEST_F(RootData, SemiContinuousLinksRaiseTheBinarysCosts) {
  struct Case {
    double xval;
    std::vector<double> d;
    float up, down;  // the binary's costs after recording
  };
  const Case cases[] = {
      {0, {0.5, 2, 0}, 10.0f, 0.0f},    // x held at 0: y on lifts x to 5 at 2 a unit
      {20, {-0.5, -1, 0}, 0.0f, -20.0f},  // x at 20: y off drops it at 1 a unit
      {0, {0.5, 1e-9, 0}, 0.5f, 0.0f},  // x's cost too small to count
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.xval);
    build_link();
    record(c.xval, c.d);
    EXPECT_FLOAT_EQ(bnb_->root_up[0], c.up);
    EXPECT_FLOAT_EQ(bnb_->root_down[0], c.down);
    TearDown();
    SetUp();
  }
}

TEST_F(RootData, InteriorPointCostsCountOnlyWhenSolvedAndFeasible) {
  struct Case {
    int status;
    double dinfeas;
    float up;  // y's up cost
  };
  // 11 times the feasibility tolerance is too much
  for (const Case c : {Case{1, 0.0, 3.0f}, Case{2, 0.0, 0.5f}, Case{1, 1.1e-6, 0.5f}}) {
    SCOPED_TRACE(c.status + 10 * c.dinfeas);
    build_link();
    bnbdata &b = *bnb_;
    std::vector<double> ipm_d{3, 0, 0}, ipm_y{0, 0};
    b.relax.keepipm = b.relax.hasipm = 1;
    b.relax.ipmstatus = c.status;
    b.relax.ipmdinfeas = c.dinfeas, b.relax.ipmpinfeas = 0;
    b.relax.ipmredcost = ipm_d.data(), b.relax.ipmdual = ipm_y.data();
    record(0, {0.5, 0, 0});
    EXPECT_FLOAT_EQ(b.root_up[0], c.up);
    TearDown();
    SetUp();
  }
}

// Set rows over three binaries: moving a binary onto its literal forces the
// others false, so it pays the costliest of them. Duals are optimal for the
// relaxation, and the costs are the exact objective rises of each move.
TEST_F(RootData, BinariesPayTheCostliestMemberTheirSetRowForces) {
  struct Case {
    const char *what;
    char type;
    double rhs;
    std::vector<double> cost, x, d;
    double y, z;
    float up[3], down[3];
  };
  const Case cases[] = {
      // min -3 x1 - x2, x0 + x1 + x2 <= 1: x1 = 1; x0 or x2 on drops x1
      {"packing", 'L', 1, {0, -3, -1}, {0, 1, 0}, {1, -2, 0}, -1, -3,
       {3, 0, 2}, {0, -2, 0}},
      // min 3 x1 + x2, x0 + x1 + x2 >= 2: x0 = x2 = 1; x0 or x2 off lifts x1
      {"covering", 'G', 2, {0, 3, 1}, {1, 0, 1}, {-1, 2, 0}, 1, 1,
       {0, 2, 0}, {-3, 0, -2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(make_dense_mip(3, 0, 1, {{{1, 1, 1}, c.type, c.rhs}}, c.cost));
    bnbdata &b = *bnb_;
    ASSERT_EQ(static_cast<unsigned char>(b.lp.rowclass[0]), c.type == 'L' ? 3 : 15);
    std::vector<float> costs(6, 0.0f);
    std::vector<double> keep(6, 0.0), x = c.x, d = c.d, y{c.y};
    b.root_down = costs.data(), b.root_up = costs.data() + 3;
    b.root_dj = keep.data(), b.root_x = keep.data() + 3;
    b.relax.x = x.data(), b.relax.redcost = d.data(), b.relax.rowdual = y.data();
    b.relax.nrows = 1, b.relax.obj = c.z;
    bnb_setup_ini_data(&b, iwork_.data(), dwork_.data(), b.iwork_len, b.dwork_len, 0);
    for (int j = 0; j < 3; ++j) {
      EXPECT_FLOAT_EQ(b.root_up[j], c.up[j]) << j;
      EXPECT_FLOAT_EQ(b.root_down[j], c.down[j]) << j;
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace tarvo_test
