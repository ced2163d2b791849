// Coefficient reduction and the size limit of its relaxation (bigM, 1e8
// times the smallest coefficient when that is above 1): a positive term at
// its upper bound whose mass is above 1e8 but below the row's limit is fixed
// there like any other, so the row gives the cut of the row without it and
// its mass taken off the right-hand side, wherever the term sits.
#include "mip_cuts/coef_red_fixture.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

class CoefRedBigMTest : public CoefRedRowTest {
 protected:
  using result = dense_cut;
};

TEST_F(CoefRedBigMTest, TermAtItsBoundWithMassAboveTheSmallestLimitIsFixed) {
  // Rows of binaries and the big term (coefficient, range) at its bound,
  // whose mass 1.5e8 is within the limit 2e8 of every row. A binary fixed
  // at 1 could be lifted back into a cut; these rows have no need of it.
  struct plain_row {
    MixedRow row;
    std::vector<double> x;
  };
  const plain_row rows[] = {
      {{{3, 2}, 'G', 4, {0, 0}, {1, 1}, "II"}, {1, 0.5}},
      {{{3, 2}, 'G', 4, {0, 0}, {1, 1}, "II"}, {0.5, 0.5}},
      {{{3, 2, 2}, 'G', 3, {0, 0, 0}, {1, 1, 1}, "III"}, {0.5, 0.25, 0.5}},
  };
  const double big[][2] = {{1.5e8, 1}, {1.5e7, 10}};
  int cuts = 0;
  for (const plain_row &p : rows) {
    const result want = reduce(p.row, p.x);
    cuts += want.sense != 0;
    for (const auto &bt : big)
      for (int pos = 0; pos <= static_cast<int>(p.x.size()); ++pos) {
        MixedRow row = p.row;
        std::vector<double> x = p.x;
        row.coef.insert(row.coef.begin() + pos, bt[0]);
        row.lb.insert(row.lb.begin() + pos, 0);
        row.ub.insert(row.ub.begin() + pos, bt[1]);
        row.types.insert(row.types.begin() + pos, 'I');
        row.rhs += bt[0] * bt[1];
        x.insert(x.begin() + pos, bt[1]);
        const result got = reduce(row, x);
        const std::string at = "row rhs " + std::to_string(p.row.rhs) + " big " +
                               std::to_string(bt[0]) + " position " + std::to_string(pos);
        EXPECT_EQ(got.sense, want.sense) << at;
        if (got.sense == 0 || want.sense == 0) continue;
        EXPECT_EQ(got.rhs, want.rhs) << at;
        EXPECT_EQ(got.c[pos], 0.0) << at;
        std::vector<double> rest = got.c;
        rest.erase(rest.begin() + pos);
        EXPECT_EQ(rest, want.c) << at;
      }
  }
  EXPECT_GT(cuts, 1);
}

}  // namespace
}  // namespace tarvo_test
