// The pass loop's record of a model changed since the last GLB tightening,
// which the presolve keeps across its calls of the loop: while it is clear
// the GUB tightening merges nothing, while it is set it merges, and the
// call that runs the GLB tightening clears it.
#include <gtest/gtest.h>

#include "foundation/lmat.h"
#include "gub_family_fixture.h"
#include "gub_points.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_stages.h"

namespace {

using tarvo_test::DenseRow;

DenseRow sparse(int n, std::vector<std::pair<int, double>> e, char s, double b) {
  std::vector<double> c(n, 0.0);
  for (auto [j, v] : e) c[j] = v;
  return DenseRow{c, s, b};
}

// a + b + c <= 1, a + b + d <= 1, c + d <= 1, a + e <= 1 over binaries
// (and 2 f + 2 g + 3 h <= 5, which the coefficient stage rewrites): the
// first three rows merge into a + b + c + d <= 1. The loop runs as the call
// after the slack round (no GUB fixing), with the binary-row stages and,
// in the last case, the coefficient stages: their change leaves a clear
// record clear.
TEST(PassLoop, GubRetightenRecordSetsTheMergingAndIsKeptAcrossCalls) {
  const int n = 8;
  const std::vector<DenseRow> rows = {
      sparse(n, {{0, 1}, {1, 1}, {2, 1}}, 'L', 1), sparse(n, {{0, 1}, {1, 1}, {3, 1}}, 'L', 1),
      sparse(n, {{2, 1}, {3, 1}}, 'L', 1), sparse(n, {{0, 1}, {4, 1}}, 'L', 1),
      sparse(n, {{5, 2}, {6, 2}, {7, 3}}, 'L', 5)};
  struct Case {
    int record, level;
  };
  for (const Case cs : {Case{1, 128}, Case{0, 128}, Case{0, 128 | 8}}) {
    const int record = cs.record;
    SCOPED_TRACE(testing::Message() << record << " " << cs.level);
    const auto d = tarvo_test::make_dense_mip(n, 0, 1, rows);
    MipKernel k(d, std::vector<bool>(n, true), 16);
    ASSERT_EQ(lmat_resize_nnz(k.lp.acol, k.lp.acol->starts[n] + 32), 1);
    ASSERT_EQ(lmat_resize_nnz(k.lp.arow, k.lp.arow->starts[k.m] + 32), 1);
    gubtest::classify(k);
    k.ip.nset_pack = 4;
    const mip_pre_opts o{cs.level, 0, 0, -1.0};
    bt_state bt;
    int retighten = record;
    const int r =
        mip_pre_loop(&k.pd, &k.ps, &o, lt_get_realtime(), &bt, 1, nullptr, true, &retighten);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 2);
    EXPECT_EQ(retighten, 0);
    EXPECT_EQ(k.row_on(1), record == 0);
    EXPECT_EQ(k.row_on(2), record == 0);
    if (record) EXPECT_EQ(gubtest::row_coefs(k, 0), (std::vector<double>{1, 1, 1, 1, 0, 0, 0, 0}));
    if (cs.level & 8) EXPECT_LT(k.rhs[4], 5.0);
    gubtest::expect_same_points(k, d);
  }
}

}  // namespace
