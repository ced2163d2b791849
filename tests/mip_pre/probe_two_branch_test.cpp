// Two-branch lifting during a probe of binary j: columns a side fixes with
// their literal 0 in a set row whose literal of j the side makes 0 are
// fixed for good (with what that settles in their own set rows), and a
// member's other rows take the slack the side leaves onto j and the
// member. Every case runs through the probe; after each change both
// copies agree and the counts equal a recount; random set-row models keep
// their optimum.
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
using probe_check::expect_probe_kept;
using probe_check::row_of;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;
using Row = std::vector<std::pair<int, double>>;

struct Probe {
  probe_scratch s;
  probe_col_info info;
  int ret = 0;
};

// Probes binary column 0 with the rows' classes as given; coefficient
// reduction and row lifting stay off.
Probe probe(MipKernel &k, const std::vector<int> &classes, int liftlvl) {
  for (size_t i = 0; i < classes.size(); ++i) k.lp.rowclass[i] = static_cast<char>(classes[i]);
  Probe p;
  probe_scratch_init(&p.s, &k.pd);
  p.s.coefred = 0, p.s.liftlvl = liftlvl, p.s.nnzstart = k.ps.nnzA;
  p.s.jinfo = liftlvl ? nullptr : &p.info;
  p.ret = probe_column(&k.pd, &k.ps, &p.s, 0, 0, 0, 1, 1, 1000);
  return p;
}

// The lifting's row and member marks live in the scratch the pass keeps
// over its probes: a call must leave none behind, also when it stops early
// (test mode, a failed record).
void expect_marks_clear(const probe_scratch &s) {
  for (size_t i = 0; i < s.tbmark.size(); ++i) EXPECT_EQ(s.tbmark[i], 0) << "row " << i;
  for (size_t j = 0; j < s.tbseen.size(); ++j) EXPECT_EQ(s.tbseen[j], 0) << "column " << j;
  EXPECT_TRUE(s.tbmarked.empty());
  EXPECT_TRUE(s.tbseenlist.empty());
}

TEST(ProbeTwoBranch, ColumnsBothSidesSettleAreFixedForGood) {
  // j (0), x1, x4 binaries: x_j + x1 <= 1 and x1 <= x_j fix x1 at 0 either
  // way; x4 <= x1 then fixes x4, which goes first.
  auto d = make_dense_mip(3, 0, 1,
                          {{{1, 1, 0}, 'L', 1}, {{-1, 1, 0}, 'L', 0}, {{0, -1, 1}, 'L', 0}}, {-1, -1, -1});
  MipKernel k(d, std::vector<bool>(3, true), 4);
  const Probe p = probe(k, {RCLS_SETPACK, RCLS_SETPACK, RCLS_SETPACK}, 1);
  EXPECT_EQ(p.ret, 1);
  EXPECT_FALSE(k.present(1));
  EXPECT_FALSE(k.present(2));
  ASSERT_GE(p.s.fixed.size(), 2u);
  EXPECT_EQ(p.s.fixed[0], 2);
  EXPECT_EQ(p.s.fixed[1], 1);
  EXPECT_EQ(k.lp.rowclass[2], RCLS_BIN_UNIT);
  expect_marks_clear(p.s);
  std::vector<double> x(3, 0.0), xr(3, 0.0);
  int status = -1;
  mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], 0.0);
}

TEST(ProbeTwoBranch, MemberRowTakesTheSlackOntoTheProbedColumn) {
  // j (0), x_k (1), x5, x6 continuous in [0, 1], x7 binary: x_j + x_k <= 1,
  // the down side fixes x7 through x_j + x7 >= 1. Row 1 takes the slack
  // the down side leaves with x_k = 0.
  struct Case {
    const char *name;
    std::vector<double> r1;
    double rhs1, ub2;
    int liftlvl;
    Row want;
    double want_rhs;
    bool denied;
  } cases[] = {
      {"j inserted", {0, 3, 2, 1, 0}, 5, 1, 1, {{0, -2}, {1, 1}, {2, 2}, {3, 1}}, 3, false},
      {"x_k vanishes", {1, 3, 2, 0, 0}, 5, 1, 1, {{0, -2}, {2, 2}}, 2, false},
      {"test mode", {0, 3, 2, 1, 0}, 5, 1, 0, {{1, 3}, {2, 2}, {3, 1}}, 5, true},
      // The slack 5e-5 against x_k's 1000 is below the change threshold.
      {"tiny change", {0, 1000, 1, 0, 0}, 1000.00005, 1000, 1, {{1, 1000}, {2, 1}}, 1000.00005, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(5, 0, 1,
                            {{{1, 1, 0, 0, 0}, 'L', 1}, {c.r1, 'L', c.rhs1}, {{1, 0, 0, 0, 1}, 'G', 1}},
                            {-1, -1, -1, -1, -1});
    d.ub[2] = c.ub2;
    MipKernel k(d, {true, true, false, false, true}, 8);
    const Probe p = probe(k, {RCLS_SETPACK, RCLS_MIXED, RCLS_COVER}, c.liftlvl);
    EXPECT_EQ(row_of(k, 1), c.want);
    EXPECT_EQ(k.rhs[1], c.want_rhs);
    EXPECT_EQ((p.info.flags & PROBE_LIFT_DENIED) != 0, c.denied);
    if (!c.denied && c.want.front().first == 0) {
      EXPECT_EQ(k.lp.rowclass[1], RCLS_MIXED);
    }
    expect_marks_clear(p.s);
    expect_recount(k);
  }
}

class ProbeTwoBranchSolve : public probe_check::SolveTest {};

// Binaries 0 to 4 and continuous 5 in [0, 2]: two set rows (random
// literals, one through column 0, sometimes a class-6 form), a random row
// over every column and a link that makes sides change something.
tarvo_test::DenseMip set_row_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> col(1, 4), coef(-2, 4), rhs(0, 6), c(-6, 4), bit(0, 1);
  const int n = 6;
  std::vector<DenseRow> rows;
  for (int t = 0; t < 2; ++t) {
    DenseRow r{std::vector<double>(n), 'L', 1.0};
    r.coef[0] = t == 0 ? 1 : 0;
    r.coef[col(rng)] = 1, r.coef[col(rng)] = 1;
    for (double &v : r.coef)
      if (v != 0.0 && bit(rng) && bit(rng)) v = -1, r.rhs -= 1;
    rows.push_back(r);
  }
  DenseRow mix{std::vector<double>(n), 'L', static_cast<double>(rhs(rng))};
  for (double &v : mix.coef) v = bit(rng) ? coef(rng) : 0.0;
  rows.push_back(mix);
  DenseRow link{std::vector<double>(n), 'G', 1.0};
  link.coef[0] = 1, link.coef[col(rng)] = 1;
  rows.push_back(link);
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[5] = 2;
  return d;
}

TEST_F(ProbeTwoBranchSolve, RandomSetRowModelsKeepTheirOptimum) {
  std::mt19937 rng(111);
  const std::string types = "BBBBBC";
  for (int t = 0; t < 500; ++t) {
    const auto d = set_row_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, {true, true, true, true, true, false}, 24);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    probe_state st;
    probe_args a;
    a.level = 3070, a.lift_level = 1, a.coef_mode = t % 2;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    expect_probe_kept(env_, d, k, types, r.ret < 0);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
