// Variable-bound rows that the implications of a probe make redundant,
// and the singleton lifting into a class-12 row. Each case holds binary y
// (column 0), binary b (column 1) and continuous c in [0, 4] (column 2)
// that the down side of y fixes at 0; the implication bits of b are set
// as a probe would. After each change both copies agree and the counts
// equal a recount; random models through the probe keep their optimum.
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

constexpr int kLiftBit = 0x100;

struct Scan {
  probe_scratch s;
  probe_vub_result r{};
};

// Runs the scan for the fact "side 0 of y fixes c at 0" with b's bits.
Scan scan(MipKernel &k, int bits) {
  Scan out;
  probe_scratch_init(&out.s, &k.pd);
  out.s.relbits.assign(k.n, 0), out.s.liftmark.assign(k.m, 0);
  out.s.relbits[1] = static_cast<unsigned char>(bits);
  out.r = probe_vub_redundant(&k.pd, &k.ps, &out.s, {0, 2, 0, 0, 1, 0.0, 0.0});
  return out;
}

MipKernel vub_kernel(const std::vector<DenseRow> &rows, const std::vector<int> &classes) {
  auto d = make_dense_mip(static_cast<int>(rows[0].coef.size()), 0, 1, rows, {});
  d.ub[2] = 4;
  std::vector<bool> isint(d.n, false);
  isint[0] = isint[1] = true;
  MipKernel k(d, isint, 8);
  for (size_t i = 0; i < classes.size() && static_cast<int>(i) < k.m; ++i)
    k.lp.rowclass[i] = static_cast<char>(classes[i]);
  return k;
}

TEST(ProbeVubRows, ImpliedSwitchedRowGoesOrBecomesTheImplication) {
  // Row 0 is R (switched by b), row 1 is g (switched by y); with bits 8
  // (b = 0 when y = 0) g is implied by R, with bits 2 (b = 0 when y = 1) R
  // by g. Row 2, when present, already holds the implication.
  struct Case {
    const char *name;
    std::vector<double> R;
    double rhsR;
    int bits;
    bool pair_row;
    int gone;        // row deleted, -1 none
    int rewritten;   // row rewritten into the pair, -1 none
    Row want;        // the rewritten row
    double want_rhs;
    int want_result;
  } cases[] = {
      {"g implied, rewritten", {0, -4, 1}, 0, 8, false, -1, 1, {{0, -1}, {1, 1}}, 0, 2},
      {"g implied, deleted", {0, -4, 1}, 0, 8, true, 1, -1, {}, 0, 1},
      {"R implied, rewritten", {0, 4, 1}, 4, 2, false, -1, 0, {{0, 1}, {1, 1}}, 1, 2},
      {"R implied, deleted", {0, 4, 1}, 4, 2, true, 0, -1, {}, 0, 1},
      {"no implication", {0, -4, 1}, 0, 0, false, -1, -1, {}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DenseRow> rows{{c.R, 'L', c.rhsR}, {{-4, 0, 1}, 'L', 0}};
    if (c.pair_row) {
      rows.push_back(c.bits == 8 ? DenseRow{{-1, 1, 0}, 'L', 0} : DenseRow{{1, 1, 0}, 'L', 1});
    }
    MipKernel k = vub_kernel(rows, {RCLS_VARBOUND, RCLS_VARBOUND, RCLS_SETPACK});
    const Scan s = scan(k, c.bits);
    EXPECT_EQ(s.r.result, c.want_result);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(k.row_on(i), i != c.gone) << "row " << i;
    if (c.rewritten >= 0) {
      EXPECT_EQ(row_of(k, c.rewritten), c.want);
      EXPECT_EQ(k.rhs[c.rewritten], c.want_rhs);
      EXPECT_EQ(k.lp.rowclass[c.rewritten], RCLS_SETPACK);
    }
    expect_recount(k);
  }
}

TEST(ProbeVubRows, SwitchedRowOfSeveralColumnsLosesTheColumn) {
  // g: c + x - 6y <= 0 (class 19, x in [0, 2]) with the pair row present
  // loses c and c's bound from y's coefficient: x - 2y <= 0, class 12;
  // the scan stops at R, which it marks.
  auto d = make_dense_mip(4, 0, 1,
                          {{{0, -4, 1, 0}, 'L', 0}, {{-6, 0, 1, 1}, 'L', 0}, {{-1, 1, 0, 0}, 'L', 0}},
                          {});
  d.ub[2] = 4, d.ub[3] = 2;
  MipKernel k(d, {true, true, false, false}, 8);
  k.lp.rowclass[0] = RCLS_VARBOUND, k.lp.rowclass[1] = RCLS_VUB_EXACT, k.lp.rowclass[2] = RCLS_SETPACK;
  const Scan s = scan(k, 8);
  EXPECT_EQ(s.r.result, 2);
  EXPECT_FALSE(s.r.complete);
  EXPECT_EQ(row_of(k, 1), (Row{{0, -2}, {3, 1}}));
  EXPECT_EQ(k.rhs[1], 0);
  EXPECT_EQ(k.lp.rowclass[1], RCLS_VARBOUND);
  EXPECT_EQ(s.s.liftmark[0], 4);
  expect_recount(k);
}

TEST(ProbeVubRows, PairRelationThroughASwitchedUnitRow) {
  // 2y + b1 + b2 + b3 <= 2 relates y to every member; in 2b3 + y + b1 + b2
  // <= 2 y is related to b3 only.
  auto d = make_dense_mip(4, 0, 1, {{{2, 1, 1, 1}, 'L', 2}, {{1, 1, 1, 2}, 'L', 2}}, {});
  for (const int row : {0, 1}) {
    MipKernel k(d, std::vector<bool>(4, true));
    k.lp.rowclass[0] = k.lp.rowclass[1] = RCLS_REMOVED;
    k.lp.rowclass[row] = RCLS_SWITCHK;
    EXPECT_EQ(probe_gub_relation(&k.pd, 0, 1, 0, 0), row == 0) << "row " << row;
    EXPECT_TRUE(probe_gub_relation(&k.pd, 0, 3, 0, 0)) << "row " << row;
    EXPECT_FALSE(probe_gub_relation(&k.pd, 0, 1, 1, 0)) << "row " << row;
  }
}

TEST(ProbeVubRows, LiftingIntoAClassTwelveRowAtLevelTwo) {
  // y (0), x in [0, 3] (1), c in [0, 2] (2): row 0, 2x <= 6y (class 12),
  // becomes x + c <= 5y (class 7) when the down side fixes c at 0 (row 1,
  // c <= 2y) at lifting level 2; level 1 leaves it.
  for (const int liftlvl : {2, 1}) {
    SCOPED_TRACE(liftlvl);
    auto d = make_dense_mip(3, 0, 1, {{{-6, 2, 0}, 'L', 0}, {{-2, 0, 1}, 'L', 0}}, {});
    d.ub[1] = 3, d.ub[2] = 2;
    MipKernel k(d, {true, false, false}, 4);
    k.lp.rowclass[0] = k.lp.rowclass[1] = RCLS_VARBOUND;
    probe_scratch s;
    probe_scratch_init(&s, &k.pd);
    s.relbits.assign(k.n, 0), s.liftmark.assign(k.m, 0), s.liftlvl = liftlvl;
    std::vector<int> fixed;
    const int r = probe_singleton_lifting(&k.pd, &k.ps, {0, 2, 0, 0, 1, 0.0, 0.0}, kLiftBit, &fixed, &s);
    if (liftlvl == 2) {
      EXPECT_EQ(r, 2);
      EXPECT_EQ(row_of(k, 0), (Row{{0, -5}, {1, 1}, {2, 1}}));
      EXPECT_EQ(k.lp.rowclass[0], RCLS_VUB);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(row_of(k, 0), (Row{{0, -6}, {1, 2}}));
    }
    EXPECT_EQ(k.rhs[0], 0);
    expect_recount(k);
  }
}

class ProbeVubRowsSolve : public probe_check::SolveTest {};

// Binaries y (0), b (1), e (2) and continuous c (3) in [0, 4] and x (4)
// in [0, 2]: c switched by y and by b (each either way round, sometimes
// with x beside it), a random link between y and b, and a random row.
tarvo_test::DenseMip vub_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 3), rhs(-2, 4), c(-6, 4), bit(0, 1);
  const int n = 5;
  auto switched = [&](int sw) {
    DenseRow r{std::vector<double>(n), 'L', 0.0};
    r.coef[3] = 1;
    if (bit(rng)) r.coef[sw] = -4 - (bit(rng) ? 2 : 0), r.coef[4] = r.coef[sw] < -4 ? 1 : 0;
    else r.coef[sw] = 4, r.rhs = 4;
    return r;
  };
  std::vector<DenseRow> rows{switched(1), switched(0)};
  DenseRow link{std::vector<double>(n), 'L', 1.0};
  link.coef[0] = bit(rng) ? 1 : -1, link.coef[1] = bit(rng) ? 1 : -1;
  link.rhs = 1 - (link.coef[0] < 0) - (link.coef[1] < 0);
  rows.push_back(link);
  DenseRow r{std::vector<double>(n), bit(rng) ? 'L' : 'G', static_cast<double>(rhs(rng))};
  for (double &v : r.coef) v = bit(rng) ? coef(rng) : 0.0;
  rows.push_back(r);
  std::vector<double> cost(n);
  for (double &v : cost) v = c(rng);
  auto d = make_dense_mip(n, 0, 1, rows, cost, bit(rng) ? 1 : -1);
  d.ub[3] = 4, d.ub[4] = 2;
  return d;
}

// 2 y - 3 x >= 0 switches x by y but also holds it to 2/3 when y = 1,
// below its upper bound 2: it says more than the switch and must stay
// (it was deleted as implied, and x = 2 gave 9 for the optimum 11/3).
TEST_F(ProbeVubRowsSolve, SwitchedRowBelowTheColumnsBoundStays) {
  tarvo_test::BoxModel M;
  ASSERT_TRUE(tarvo_test::parse_box_model("max -1x0 -1x1 +3x2 -2x3 +4x4\n"
                                          " -6x1 +1x3 +1x4 L 0\n"
                                          " +4x0 +1x3 L 4\n"
                                          " -1x0 +1x1 L 0\n"
                                          " +2x0 -3x4 G 0\n"
                                          "bounds B[0,1] B[0,1] B[0,1] C[0,4] C[0,2]",
                                          &M));
  for (int lift = 1; lift <= 2; ++lift) {
    MipKernel k(M.d, {true, true, true, false, false}, 16);
    for (int i = 0; i < M.d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    probe_state st;
    probe_args a;
    a.level = 3070, a.lift_level = lift;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    expect_probe_kept(env_, M.d, k, M.types, r.ret < 0);
  }
}

TEST_F(ProbeVubRowsSolve, RandomSwitchedModelsKeepTheirOptimum) {
  std::mt19937 rng(135);
  const std::string types = "BBBCC";
  for (int t = 0; t < 400; ++t) {
    const auto d = vub_model(rng);
    SCOPED_TRACE(testing::Message() << "model " << t << "\n" << tarvo_test::describe({d, types}));
    MipKernel k(d, {true, true, true, false, false}, 16);
    for (int i = 0; i < d.m; ++i) k.lp.rowclass[i] = static_cast<char>(k.cls(i));
    probe_state st;
    probe_args a;
    a.level = 3070, a.lift_level = 1 + t % 2;
    const probe_result r = mip_probe_ints(&k.pd, &st, a, &k.ps);
    expect_probe_kept(env_, d, k, types, r.ret < 0);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
