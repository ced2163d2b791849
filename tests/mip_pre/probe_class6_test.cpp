// Lifting of binary j (column 0) into switched unit rows through its
// two-member set-packing rows: L + lit(y) <= 1 and |a| lit(y) + (|a| unit
// literals) <= |a| become one row (|a| + 1) lit(y) + ... + L <= |a| + 1.
// Covered: both literals of j and of the switch, a row whose switch weight
// does not match its literals, a pair whose literal of y differs; random
// models keep their optimum.
#include <gtest/gtest.h>

#include <random>

#include "common/mip_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pre_fixture.h"
#include "probe_check.h"
#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"

namespace {

using probe_check::expect_recount;
using probe_check::expect_same_optimum;
using probe_check::row_of;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::vector<std::pair<int, double>>;

TEST(ProbeClass6, PairRowJoinsTheSwitchedRow) {
  // Columns j (0), y (1), b1 (2), b2 (3), b3 (4); row 0 is the class-6
  // row, row 1 the pair row.
  struct Case {
    const char *name;
    std::vector<double> R, P;
    double rhsR, rhsP;
    bool lifted;
    Row want;
    double want_rhs;
  } cases[] = {
      {"x_j and y", {0, 2, 1, 1, 0}, {1, 1, 0, 0, 0}, 2, 1, true, {{0, 1}, {1, 3}, {2, 1}, {3, 1}}, 3},
      {"1 - x_j and y", {0, 2, 1, 1, 0}, {-1, 1, 0, 0, 0}, 2, 0, true, {{0, -1}, {1, 3}, {2, 1}, {3, 1}}, 2},
      {"x_j and 1 - y", {0, -2, 1, 1, 0}, {1, -1, 0, 0, 0}, 0, 0, true, {{0, 1}, {1, -3}, {2, 1}, {3, 1}}, 0},
      {"switch weight short", {0, 2, 1, 1, 1}, {1, 1, 0, 0, 0}, 2, 1, false, {{1, 2}, {2, 1}, {3, 1}, {4, 1}}, 2},
      {"other literal of y", {0, 2, 1, 1, 0}, {1, -1, 0, 0, 0}, 2, 0, false, {{1, 2}, {2, 1}, {3, 1}}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(5, 0, 1, {{c.R, 'L', c.rhsR}, {c.P, 'L', c.rhsP}}, {});
    MipKernel k(d, std::vector<bool>(5, true), 4);
    k.lp.rowclass[0] = RCLS_SWITCHK, k.lp.rowclass[1] = RCLS_SETPACK;
    EXPECT_EQ(probe_class6_lifting(&k.pd, &k.ps, 0), c.lifted ? 1 : 0);
    EXPECT_EQ(k.row_on(1), !c.lifted);
    EXPECT_EQ(row_of(k, 0), c.want);
    EXPECT_EQ(k.rhs[0], c.want_rhs);
    expect_recount(k);
  }
}

class ProbeClass6Solve : public probe_check::SolveTest {};

TEST_F(ProbeClass6Solve, RandomSwitchedRowsKeepTheirOptimum) {
  // j (0), y (1) and three more binaries: a class-6 row switched by y over
  // two or three of them (random literals, as an L or a G row), a pair
  // row of j and y, and a random row.
  std::mt19937 rng(1036);
  std::uniform_int_distribution<int> bit(0, 1), c(-6, 4), coef(-2, 3), rhs(-1, 3);
  const std::string types = "BBBBB";
  int lifted = 0;
  for (int t = 0; t < 500; ++t) {
    DenseRow R{std::vector<double>(5), 'L', 0.0};
    int cnt = 0;
    for (int k = 2; k < 5; ++k)
      if (bit(rng) || k == 2 || k == 3) {
        const bool plain = bit(rng) || bit(rng);
        R.coef[k] = plain ? 1 : -1, R.rhs -= plain ? 0 : 1, ++cnt;
      }
    const bool y_plain = bit(rng);
    R.coef[1] = y_plain ? cnt : -cnt, R.rhs += y_plain ? cnt : 0;
    if (bit(rng)) {
      for (double &v : R.coef) v = -v;
      R.sense = 'G', R.rhs = -R.rhs;
    }
    DenseRow P{std::vector<double>(5), 'L', 1.0};
    P.coef[0] = bit(rng) ? 1 : -1, P.coef[1] = bit(rng) ? 1 : -1;
    P.rhs -= (P.coef[0] < 0) + (P.coef[1] < 0);
    DenseRow X{std::vector<double>(5), bit(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
    for (double &v : X.coef) v = bit(rng) ? coef(rng) : 0.0;
    std::vector<double> cost(5);
    for (double &v : cost) v = c(rng);
    const auto d = make_dense_mip(5, 0, 1, {R, P, X}, cost, bit(rng) ? 1 : -1);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, std::vector<bool>(5, true), 8);
    k.lp.rowclass[0] = RCLS_SWITCHK, k.lp.rowclass[1] = RCLS_SETPACK, k.lp.rowclass[2] = RCLS_MIXED;
    lifted += probe_class6_lifting(&k.pd, &k.ps, 0);
    expect_recount(k);
    const auto opt = tarvo_test::box_brute_force(env_, {d, types});
    expect_same_optimum(env_, opt, k, types);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(lifted, 50);
}

}  // namespace
