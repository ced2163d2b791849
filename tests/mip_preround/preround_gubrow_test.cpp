// GUB-row rounding: disjoint equality GUB rows each get one chosen column
// (the cheapest of the shortest) and the others are emptied; a single-column
// row that pins a column at a fractional value or outside its bounds
// abandons the scheme; monotone rounding installs through the driver.
#include "mip/data/lpdata_classify.h"
#include "preround_fixture.h"

namespace preround_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::make_dense_mip;

TEST(PreroundGubRows, DisjointPartitioningRowsGetOneMemberEach) {
  DenseMip d = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'E', 1}, {{0, 0, 1, 1}, 'E', 1}}, {3, 2, 1, 5});
  RoundRecord r(d, std::vector<bool>(4, true));
  r.set_row_classes({RCLS_SETPACK, RCLS_SETPACK});
  round_ctx c = r.ctx();
  std::fill(c.colmark, c.colmark + 4, 0);
  double obj = 0;
  ASSERT_EQ(round_gub_rows(c, &obj), scheme_end::install);
  const std::vector<double> x(c.x, c.x + 4);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d, x));
  EXPECT_EQ(tarvo_test::oracle_objective(d, x), 3.0);  // the exchanges reach the optimum 2 + 1
  EXPECT_EQ(obj, 3.0);
}

TEST(PreroundGubRows, SingleColumnRowsPinningBadValuesAbandonTheScheme) {
  struct Case {
    const char *what;
    double coef, rhs;
  } const cases[] = {{"fractional pin 2x = 1", 2, 1}, {"pin beyond the bound 2x = 4", 2, 4}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    DenseMip d = make_dense_mip(4, 0, 1,
                                {{{1, 1, 0, 0}, 'E', 1}, {{0, 0, 1, 1}, 'E', 1}, {{k.coef, 0, 0, 0}, 'E', k.rhs}},
                                {3, 2, 1, 5});
    RoundRecord r(d, std::vector<bool>(4, true));
    r.set_row_classes({RCLS_SETPACK, RCLS_SETPACK, RCLS_SINGLETON});
    round_ctx c = r.ctx();
    std::fill(c.colmark, c.colmark + 4, 0);
    double obj = 0;
    EXPECT_EQ(round_gub_rows(c, &obj), scheme_end::next);
    // Through the driver in buffer mode nothing is delivered either.
    std::vector<double> sol(4);
    mip_round_buffer out;
    out.x = sol.data();
    mip_round_call call = r.call();
    mip_try_get_round_mip_solution_ext(&call, &out);
    EXPECT_EQ(out.found, 0);
    EXPECT_TRUE(r.scratch_clear());
  }
}

TEST(PreroundDriver, MonotoneModelIsRoundedAndDelivered) {
  // min -x0 - 2 x1 with x0 + x1 <= 3.5, x integer in [0, 3]: class 3 columns.
  DenseMip d = make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 3.5}}, {-1, -2});
  RoundRecord r(d, {true, true});
  r.set_row_classes({RCLS_INT_GEN});
  r.set_col_classes({3, 3});
  std::vector<double> sol(2);
  mip_round_buffer out;
  out.x = sol.data();
  mip_round_call call = r.call();
  EXPECT_EQ(mip_try_get_round_mip_solution_ext(&call, &out), 0);
  ASSERT_EQ(out.found, 1);
  EXPECT_EQ(sol[1], 3.0);  // the better gain moves first
  EXPECT_EQ(sol[0], 0.0);
  EXPECT_EQ(out.obj, -6.0);
  EXPECT_TRUE(r.scratch_clear());
  EXPECT_EQ(r.k.colclass[0], 3);  // the level marks are put back
  // Work areas below the minimum: nothing runs.
  call.iwork_len = 3;
  mip_try_get_round_mip_solution_ext(&call, &out);
  EXPECT_EQ(out.found, 0);
}

}  // namespace
}  // namespace preround_test
