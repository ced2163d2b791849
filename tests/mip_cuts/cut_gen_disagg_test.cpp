// General disaggregation cuts: columns x1, x2 switched by z
// through a disaggregation row, and a capacity row x1 + x2 + w <= 5 that
// leaves them the room J = 5: x1 + x2 - 5 z <= 0. Only a disaggregation row
// whose off value forces its columns to 0 switches them; an infinite bound
// of another term leaves no room. Every cut keeps every feasible point.
#include <string>
#include <vector>

#include "mip/cuts/cut_disagg.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Columns x1 x2 z w.
const std::string kTypes = "CCBC";

class GenDisaggTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(const DenseRow &switch_row, double wlb, double xub = 10) {
    DenseMip d = make_dense_mip(4, 0, xub, {switch_row, {{1, 1, 0, 1}, 'L', 5}});
    d.ub[2] = 1, d.ub[3] = 10, d.lb[3] = wlb;
    load(d, kTypes);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    b_.lp.rowclass[0] = 7, b_.lp.rowclass[1] = 16;
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(GenDisaggTest, CapacityRowBoundsTheSwitchedGroupByItsRoom) {
  struct Case {
    const char *name;
    std::vector<double> a;  // the switch row a x (sense) rhs
    char sense;
    double rhs;
    double wlb, z;
    int mode, filed;
    std::vector<double> want;
    double want_rhs;
  };
  // x1, x2 in [0, 10] (in [0, 4] for the last two: a member whose own
  // range is below the room passes the group over unless only the most
  // violated group is asked for).
  const Case cases[] = {
      {"plain switch", {1, 1, -8, 0}, 'L', 0, 0, 0.5, 1, 1, {1, 1, -5, 0}, 0},
      {"most violated group", {1, 1, -8, 0}, 'L', 0, 0, 0.5, 0, 1, {1, 1, -5, 0}, 0},
      {"complemented switch", {1, 1, 8, 0}, 'L', 8, 0, 0.5, 1, 1, {1, 1, 5, 0}, 5},
      {"switch as >= row", {-1, -1, 8, 0}, 'G', 0, 0, 0.5, 1, 1, {1, 1, -5, 0}, 0},
      {"off value does not force x2", {1, -1, -8, 0}, 'L', 0, 0, 0.5, 1, 0, {}, 0},
      {"room left with z off", {1, 1, -8, 0}, 'L', 1, 0, 0.5, 1, 0, {}, 0},
      {"w without lower bound", {1, 1, -8, 0}, 'L', 0, -1e30, 0.5, 1, 0, {}, 0},
      {"point keeps the cut", {1, 1, -8, 0}, 'L', 0, 0, 0.9, 1, 0, {}, 0},
      {"member below the room", {1, 1, -8, 0}, 'L', 0, 0, 0.5, 1, 0, {}, 0},
      {"member below the room, most violated", {1, 1, -8, 0}, 'L', 0, 0, 0.5, 0, 1, {1, 1, -5, 0}, 0},
  };
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build({c.a, c.sense, c.rhs}, c.wlb, ++k > 8 ? 4 : 10);
    const double zv = c.a[2] > 0 ? 1 - c.z : c.z;
    const std::vector<double> x{2, 2, zv, 0};
    int count = 0;
    EXPECT_EQ(find_gen_disagg_cuts(&ctx_, &cg_, nullptr, 0, 2, 100, &count, 1e-6, x.data(), 1,
                                   c.mode, nullptr),
              c.filed);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(static_cast<int>(cuts.size()), c.filed);
    if (!c.filed) continue;
    EXPECT_EQ(cuts[0].coef, c.want);
    EXPECT_EQ(cuts[0].rhs, c.want_rhs);
    MixedOracle oracle(env_, d_, kTypes);
    EXPECT_EQ(oracle.violated_assignments(cuts[0].coef, cuts[0].sense, cuts[0].rhs, 1e-7), 0);
  }
}

TEST_F(GenDisaggTest, AColumnOfTwoSwitchRowsGoesToTheTighterOne) {
  // x1 is switched by z (x1 <= 4 z) and by the row x1 - 4 q <= 0 of a
  // second binary q; at z = 0.5, q = 0.2 the second gives the smaller bound.
  DenseMip d = make_dense_mip(3, 0, 4, {{{1, -4, 0}, 'L', 0}, {{1, 0, -4}, 'L', 0}});
  d.ub[1] = d.ub[2] = 1;
  load(d, "CBB");
  cg_.bounds = &bl_;
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
  load_lb_ub_rhs(&ctx_, &cg_);
  b_.lp.rowclass[0] = b_.lp.rowclass[1] = 7;
  const std::vector<double> x{1, 0.5, 0.2};
  disagg_marks dm;
  setup_disagg_marker(&ctx_, &cg_, x.data(), &dm);
  EXPECT_EQ(dm.col_row[0], 1);
  EXPECT_EQ(dm.row_switch[0], 2);
  EXPECT_EQ(dm.row_switch[1], 3);
}

}  // namespace
}  // namespace tarvo_test
