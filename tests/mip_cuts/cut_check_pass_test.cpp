// The pooled-cut check pass: tightening a cut through the variable upper
// bound x <= 10 y of its continuous column, the filing threshold without a
// basis, and the cuts that are never tightened. Every tightened cut is
// checked against every feasible point.
#include <string>
#include <vector>

#include "mip/cuts/cut_check_pass.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Columns x, w continuous in [0, 10], y binary; x - 10 y <= 0.
const std::string kTypes = "CCB";

class CheckPassTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }
  void build(double wlb = 0) {
    DenseMip d = make_dense_mip(3, 0, 10, {{{1, 0, -10}, 'L', 0}}, {1, 1, 1});
    d.ub[2] = 1, d.lb[1] = wlb;
    load(d, kTypes);
    cg_.bounds = &bl_;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 10), 1);
    load_lb_ub_rhs(&ctx_, &cg_);
    for (int j = 0; j < 3; ++j) cg_.ivub_link[j] = 0, cg_.col_flags[j] = 0;
    cg_.ivub_link[0] = 3;  // x <= 10 y
    b_.abscuttol = 0;
  }
  void file(const char *tag, int sense, std::vector<double> coef, double rhs) {
    std::vector<int> ind{0, 1, 2};
    int count = 0;
    ASSERT_EQ(bnb_add_cut(&ctx_, 100, sense, 3, ind.data(), coef.data(), 1e-10, rhs, &count, 0,
                          nullptr, 0, tag),
              CUT_FILED);
  }
  // The tightened cut keeps every point of the model that keeps the source cut.
  void expect_valid(const tightened_cut &t, const std::vector<double> &src, char sense, double rhs) {
    std::vector<double> dense(3, 0.0);
    for (size_t k = 0; k < t.ind.size(); ++k) dense[t.ind[k]] = t.val[k];
    DenseMip with = d_;
    with.a.insert(with.a.end(), src.begin(), src.end());
    with.sense.push_back(sense), with.rhs.push_back(rhs), ++with.m;
    MixedOracle oracle(env_, with, kTypes);
    EXPECT_EQ(oracle.violated_assignments(dense, 'G', t.rhs, 1e-7), 0);
  }
  cutgenar cg_{};
  bound_list bl_{};
};

TEST_F(CheckPassTest, SwitchedColumnIsReplacedByItsBinary) {
  struct Case {
    const char *name;
    char sense;
    std::vector<double> coef;  // over x, w, y
    double rhs;
    std::vector<double> x;
    int tightened;
    std::vector<double> want;  // the >= cut over x, w, y
    double want_rhs;
  };
  const Case cases[] = {
      {">= cut", 'G', {1, 1, 0}, 2, {2, 0, 0.2}, 1, {0, 1, 2}, 2},
      {"<= cut read as >=", 'L', {-1, -1, 0}, -2, {2, 0, 0.2}, 1, {0, 1, 2}, 2},
      {"the binary's own term joins", 'G', {1, 1, 1}, 3, {2, 0.5, 0.2}, 1, {0, 1, 3}, 3},
      {"right-hand side above the group", 'G', {1, 1, 0}, 15, {9, 6, 0.5}, 1, {0, 1, 10}, 15},
      {"the point gains nothing", 'G', {1, 1, 0}, 2, {0.5, 1.5, 0.6}, 0, {}, 0},
      {"equality", 'E', {1, 1, 0}, 2, {2, 0, 0.2}, 0, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build();
    const std::vector<int> ind{0, 1, 2};
    tightened_cut t;
    ASSERT_EQ(cover_tight_cut2(&ctx_, &cg_, c.x.data(), c.sense, 3, ind.data(), c.coef.data(),
                               c.rhs, &t),
              c.tightened);
    if (!c.tightened) continue;
    std::vector<double> dense(3, 0.0);
    for (size_t k = 0; k < t.ind.size(); ++k) dense[t.ind[k]] = t.val[k];
    EXPECT_EQ(dense, c.want);
    EXPECT_NEAR(t.rhs, c.want_rhs, 1e-12);
    EXPECT_EQ(t.sense, -1);
    expect_valid(t, c.coef, c.sense, c.rhs);
  }
}

TEST_F(CheckPassTest, AColumnWithoutLowerBoundOrNoSwitchedColumnLeavesTheCut) {
  // w without a lower bound is complemented at its upper bound; its term
  // turns negative and cannot be complemented back over an infinite range.
  build(-1e30);
  const std::vector<int> ind{0, 1, 2};
  const std::vector<double> coef{1, 1, 0}, x{2, 0, 0.2};
  tightened_cut t;
  EXPECT_EQ(cover_tight_cut2(&ctx_, &cg_, x.data(), 'G', 3, ind.data(), coef.data(), 2, &t), 0);
  cg_.col_lb[1] = 0;
  EXPECT_EQ(cover_tight_cut2(&ctx_, &cg_, x.data(), 'G', 3, ind.data(), coef.data(), 2, &t), 1);
  cg_.ivub_link[0] = 0;
  EXPECT_EQ(cover_tight_cut2(&ctx_, &cg_, x.data(), 'G', 3, ind.data(), coef.data(), 2, &t), 0);
}

TEST_F(CheckPassTest, WithoutABasisATightenedGomoryCutNeedsMoreThanTheDefaultViolation) {
  // x + w >= 2 becomes 2 y + w >= 2; at y = 0.995 its scaled violation is
  // (2 - 2 y) / 2 = 0.005, at y = 0.994 it is 0.006.
  struct Case {
    double y;
    int filed;
  };
  for (const Case &c : {Case{0.995, 0}, Case{0.994, 1}}) {
    SCOPED_TRACE(c.y);
    TearDown();
    SetUp();
    build();
    ASSERT_EQ(b_.start_state, 0u);  // no basis
    file("GMRY", -1, {1, 1, 0}, 2);
    file("CLIQUE", -1, {1, 1, 0}, 2);  // never tightened
    const std::vector<double> x{2, 0, c.y};
    int count = 0;
    check_pass_result res;
    check_cuts(&ctx_, &cg_, x.data(), 100, &count, &res);
    EXPECT_EQ(res.filed, c.filed);
    EXPECT_EQ(count, c.filed);
    if (!c.filed) {
      EXPECT_EQ(pooled_cuts().size(), 2u);
      continue;
    }
    bool found = false;
    for (const pooled_cut &p : pooled_cuts())
      if (p.coef == std::vector<double>{0, 1, 2} && p.rhs == 2.0) found = p.cls == 7;
    EXPECT_TRUE(found);  // filed as a Gomory cut ("GMRY", class 7)
  }
}

}  // namespace
}  // namespace tarvo_test
