// The binary-column steps of the GUB fixing pass on small working records:
// cost dominance inside a GUB row, the shared-column step with its
// conflict edges, the binary doubletons that make a GUB row tight, the
// screening elimination through two-member GUB rows, and the room helper
// that gives binaries spare slots. Each reduced model replays to the
// enumerated optimum.
#include <gtest/gtest.h>

#include "mip/pool/cgraph.h"
#include "mip_pre/gub_fix_fixture.h"

namespace gubfix_test {
namespace {

using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

int cost_dominance(GubKernel &k) {
  return mip_gub_cost_dominance(&k.pd, k.stack(), &k.par, &k.ps, k.iwork.data(),
                                k.iwork.data() + k.m + k.n, k.n + 1 + k.m, k.dwork.data(),
                                static_cast<int>(k.dwork.size()));
}

TEST(GubCostDominance, TheDearerFreeLiteralOfAnEqualityGoes) {
  // x0 + x1 + x2 = 1. x0 also in -x0 + x3 <= 0 (raising x0 endangers only
  // the equality: code 1); x1 in x1 + x3 <= 1 (lowering x1 endangers
  // nothing: code 4). With x1 at least as dear as x0, x1 goes.
  struct Case {
    double c1;    // cost of x1
    bool fixed;   // x1 fixed at 0
  };
  for (const Case c : {Case{2.0, true}, Case{1.0, true}, Case{0.5, false}}) {
    auto d = make_dense_mip(4, 0, 1,
                            {{{1, 1, 1, 0}, 'E', 1}, {{-1, 0, 0, 1}, 'L', 0}, {{0, 1, 0, 1}, 'L', 1}},
                            {1, c.c1, 3, -1});
    GubKernel k(d);
    ASSERT_EQ(cost_dominance(k), c.fixed ? 1 : 0) << c.c1;
    EXPECT_EQ(k.present(1), !c.fixed) << c.c1;
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubSharedColumns, ComplementedLiteralsFixAndAddEdges) {
  // e: x + y + z <= 1 and g: (1 - x) + y + w <= 1 (columns x y z w): y at 1
  // would force x to 0 through e and to 1 through g, so y goes. With
  // gubflag, z at 1 forces x to 0, so g's w must be 0: the edge {z, w}.
  for (int gubflag : {1, 0}) {
    auto d = make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{-1, 1, 0, 1}, 'L', 0}},
                            {-1, -2, -1, -1});
    GubKernel k(d);
    cgraph *g = cgraph_create(k.n, 64);
    ASSERT_NE(g, nullptr);
    k.pd.cg = g;
    int changed = 0, aux = 0, nfixed = 0;
    std::vector<int> fixed(2 * k.n + 2), rows{0};
    const int r = check_list_com_j(&k.pd, k.stack(), &k.par, &k.ps, &changed, &aux,
                                   k.colmarks_v.data(), nullptr, 0, 1, rows.data(), &nfixed,
                                   fixed.data(), gubflag);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(k.present(1));
    int count = 0;
    cgraph_get_adj_edges(g, 2, &count, nullptr);
    EXPECT_EQ(count, gubflag) << "edges at z";
    expect_consistent(k);
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubSharedColumns, ARowFoundAsAnEqualityIsNoChange) {
  // e: -3x + y + z + w <= 0 (x switches y, z, w) and g: x - y <= 0 (columns
  // x y z w): y at 1 needs x at 1 through e, so g holds as x - y = 0. The
  // first call makes g an equality; a second one finds it so and reports
  // nothing (reported, the pass loop examined the rows again for ever).
  auto d = make_dense_mip(4, 0, 1, {{{-3, 1, 1, 1}, 'L', 0}, {{1, -1, 0, 0}, 'L', 0}},
                          {1, -2, -1, -1});
  GubKernel k(d);
  ASSERT_EQ(k.rowclass[0], RCLS_SWITCHK);
  int expect[2] = {1, 0};
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    int changed = 0, aux = 0, nfixed = 0;
    std::vector<int> fixed(2 * k.n + 2), rows{0};
    const int r = check_list_com_j(&k.pd, k.stack(), &k.par, &k.ps, &changed, &aux,
                                   k.colmarks_v.data(), nullptr, 1, 1, rows.data(), &nfixed,
                                   fixed.data(), 0);
    EXPECT_EQ(r, expect[call]);
    EXPECT_EQ(k.rowtype[1], 0) << "g an equality";
    expect_consistent(k);
  }
  expect_replay(k, tarvo_test::oracle_optimum(d));
}

TEST(GubBinaryDoubletons, AGubRowBecomesTightAndTheChangeIsReported) {
  // x (column 0) of cost d in the GUB row x + y <= 1 (y in no other row)
  // and in -x + 3u <= 2. With d <= 0 the GUB row becomes x + y = 1 and the
  // doubleton step takes y out; with d > 0 nothing happens.
  for (double dcost : {0.0, -1.0, 1.0}) {
    auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{-1, 0, 3}, 'L', 2}}, {dcost, 1, -1});
    GubKernel k(d);
    const int r = check_bin_doubletons(&k.pd, k.stack(), &k.par, &k.ps, k.iwork.data(),
                                       static_cast<int>(k.iwork.size()));
    EXPECT_EQ(r, dcost <= 0 ? 1 : 0) << dcost;
    if (dcost <= 0) {
      EXPECT_TRUE(!k.row_on(0) || k.rowtype[0] == 0) << dcost;
      EXPECT_FALSE(k.present(0) && k.present(1)) << "the doubleton step eliminates one";
    }
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubBinaryDoubletons, TwoGubRowsTheCostChoosesAndOnlyNIsReported) {
  // x in P: x + y <= 1 (x at 1 uses room) and N: -x + z <= 0 ((1 - x) + z
  // <= 1). A cost that favours raising x makes P tight, one that favours
  // lowering it N; only N made tight is reported as a change.
  for (double dcost : {-1.0, 0.0, 1.0}) {
    SCOPED_TRACE(dcost);
    auto d = make_dense_mip(3, 0, 1, {{{1, 1, 0}, 'L', 1}, {{-1, 0, 1}, 'L', 0}}, {dcost, -1, -1});
    GubKernel k(d);
    EXPECT_EQ(check_bin_doubletons(&k.pd, k.stack(), &k.par, &k.ps, k.iwork.data(),
                                   static_cast<int>(k.iwork.size())),
              dcost <= 0 ? 0 : 1);
    EXPECT_EQ(k.rowtype[dcost <= 0 ? 0 : 1], 0);
    EXPECT_EQ(k.rowtype[dcost <= 0 ? 1 : 0], 1);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

// One screening sweep over the kernel's binaries; its answer.
int screen_sweep(GubKernel &k) {
  gub_screen_out out;
  std::vector<int> fixed(2 * k.n + 2), cand(k.n);
  return mip_gub_screen_sweep(&k.pd, k.stack(), &k.par, &k.ps, 1, fixed.data(),
                              static_cast<int>(fixed.size()), cand.data(), k.n, k.dwork.data(),
                              static_cast<int>(k.dwork.size()), 0, &out);
}

TEST(GubScreening, AZeroCostBinaryOfPairRowsLeavesWithItsPartners) {
  // x0 (zero cost) in x0 + x1 <= 1, x0 + x2 <= 1 (twice) and in the row
  // x0 + x3 + x4 >= 1, which x0 at 1 only relaxes and which holds with x0
  // at 0 whenever a partner is 1 only if it is redundant then: here x3 + x4
  // >= 1 is not, so x0 stays; with x0 + 2x3 + 2x4 >= 0 it is, and x0 goes.
  for (double rhs : {1.0, 0.0}) {
    auto d = make_dense_mip(5, 0, 1,
                            {{{1, 1, 0, 0, 0}, 'L', 1},
                             {{1, 0, 1, 0, 0}, 'L', 1},
                             {{1, 0, 1, 0, 0}, 'L', 1},
                             {{1, 0, 0, 2, 2}, 'G', rhs}},
                            {0, -1, -1, 1, 1});
    GubKernel k(d);
    ASSERT_EQ(screen_sweep(k), 1);
    EXPECT_EQ(k.present(0), rhs > 0) << rhs;
    if (rhs > 0) {
      EXPECT_NE(k.row_on(1), k.row_on(2)) << "one of the duplicate pair rows goes";
    } else {
      for (int i : {0, 1, 2, 3}) EXPECT_FALSE(k.row_on(i)) << "the rows of x0 go with it";
    }
    expect_consistent(k);
    expect_reduced_points_replay(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubScreening, PrecedenceRowsCountWithTheRowsThatFixAZeroCostBinary) {
  // x0 of zero cost in the precedence row x2 + x3 <= x0 + x1 (or x0 + x1
  // <= x2 + x3) and in one other row. With x0 + x1 + x4 >= 1, x0 at 1 only
  // helps where it bounds the precedence row from above, so it is fixed at
  // 1; with the GUB row x0 + x1 + x4 <= 1, x0 at 1 only uses room where it
  // bounds the row from below, so it is fixed at 0.
  struct Case {
    const char *name;
    DenseRow other, precedence;
    int other_class;
    double x0;
  };
  const std::vector<Case> cases = {
      {"at-least-one row", {{1, 1, 0, 0, 1}, 'G', 1}, {{-1, -1, 1, 1, 0}, 'L', 0}, 4, 1.0},
      {"GUB row", {{1, 1, 0, 0, 1}, 'L', 1}, {{1, 1, -1, -1, 0}, 'L', 0}, 3, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = make_dense_mip(5, 0, 1, {c.other, c.precedence}, {0, -1, -1, -1, -1});
    GubKernel k(d);
    ASSERT_EQ(k.rowclass[0], c.other_class);
    k.rowclass[1] = 14;  // as the full classification's precedence rule names it
    ASSERT_EQ(screen_sweep(k), 1);
    EXPECT_FALSE(k.present(0));
    EXPECT_EQ(k.lb[0], c.x0);
    EXPECT_EQ(k.ub[0], c.x0);
    expect_consistent(k);
    expect_replay(k, tarvo_test::oracle_optimum(d));
  }
}

TEST(GubRoomHelpers, BinariesGetSpareSlotsAndKeepTheirEntries) {
  auto d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 1}, 'L', 1}, {{2, 0, 1, 1}, 'L', 2}});
  d.ub[3] = 3;  // column 3 is a general integer
  GubKernel k(d, 0);
  const auto before = k.column(0);
  std::vector<int> work(k.n, 0);
  ASSERT_EQ(insert_empty_spaces_acol_list2(&k.pd, 0, nullptr, work.data(), 10, 1), 1);
  const lmat *a = k.lp.acol;
  for (int j = 0; j < k.n; ++j) {
    const int spare = a->starts[j + 1] - a->starts[j] - k.colcnt[j];
    EXPECT_EQ(spare, j == 3 ? 0 : 10) << "column " << j;
  }
  EXPECT_EQ(k.column(0), before);
  EXPECT_GE(a->maxnnz - a->starts[k.n], k.n) << "short of 1000 free slots, it grows by n";
  for (int v : work) EXPECT_EQ(v, 0);
  ASSERT_NE(insert_empty_spaces_acol_bin(&k.pd, work.data()), 0);
  EXPECT_EQ(a->starts[1] - a->starts[0] - k.colcnt[0], 10) << "enough spare already";
  expect_consistent(k);
}

}  // namespace
}  // namespace gubfix_test
