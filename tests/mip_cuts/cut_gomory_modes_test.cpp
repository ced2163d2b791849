// The later modes of the Gomory/MIR formula (other complementations of the
// continuous terms) prepare the integer-like terms exactly as the first
// mode does, and take that preparation over from it. Pinned here: rows
// whose first-mode cut is not violated enough and whose accepted cut comes
// from a later mode, with an integer term above half its range (so
// complemented in every mode). A later mode that missed the first mode's
// complements, or read its measures wrongly, gives another cut or none.
// The scale choice of a mode also takes the negative room of the
// integer-like terms from the preparation; a right-hand-side repair that
// complements a term after it changes that room, which is then summed anew.
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

// A single-row model and the formula run on its row at a point (minimum
// violation 0.01; single: the first mode's cut as it is), the cut mapped
// back to the columns.
class GomoryModesTest : public CutTest {
 protected:
  void reload(const MixedRow &row) {
    ASSERT_TRUE(fresh_model());
    DenseMip d = make_dense_mip(static_cast<int>(row.coef.size()), 0, 1,
                                {DenseRow{row.coef, row.sense, row.rhs}},
                                std::vector<double>(row.coef.size(), 0.0));
    d.lb = row.lb, d.ub = row.ub;
    load(d, row.types);
    row_ = row;
  }
  struct result {
    int sense = 0;
    std::vector<double> cut;
    double rhs = 0;
  };
  result run(const std::vector<double> &x, int sense, int single) {
    const int n = b_.lp.n;
    std::vector<int> ind;
    std::vector<double> a;
    for (int j = 0; j < n; ++j)
      if (row_.coef[j] != 0) ind.push_back(j), a.push_back(row_.coef[j]);
    const int L = static_cast<int>(ind.size());
    std::vector<double> lb(b_.lb, b_.lb + n), xs(x), u(L);
    double rhs = row_.rhs;
    result res;
    if (!setup_lval(&b_, lb.data(), b_.ub, xs.data(), u.data(), &rhs, 0, L, ind.data(), a.data(),
                    1, n))
      return res;
    std::vector<double> cut(L, 0.0), work(3 * L + 1, 0.0);
    double crhs = 0;
    int cs = 0;
    gen_gomory_cut(&b_, nullptr, L, a.data(), xs.data(), nullptr, rhs, 1e-6, 1e-2, lb.data(),
                   sense, u.data(), cut.data(), &crhs, ind.data(), &cs, work.data(), 3 * L, single,
                   0);
    if (cs == 0) return res;
    undo_lval(n, b_.lp.m, b_.lb, b_.ub, nullptr, &crhs, L, ind.data(), cut.data(), b_.lp.rowtype,
              model_, 0);
    res.sense = cs, res.rhs = crhs, res.cut.assign(n, 0.0);
    for (int t = 0; t < L; ++t) res.cut[ind[t]] += cut[t];
    return res;
  }
  MixedRow row_;
};

TEST_F(GomoryModesTest, LaterModeCutOverTheFirstModesIntegerComplements) {
  struct Case {
    MixedRow row;
    std::vector<double> x;
    std::vector<double> cut;  // the accepted cut, >= rhs
    double rhs;
  };
  const Case cases[] = {
      // -3.5 x0 - 0.5 x1 + 4.5 x2 >= -5.25, x1 continuous: the first mode's
      // cut -2 x0 + 2 x2 >= -3.97... is not violated at the point.
      {{{-3.5, -0.5, 4.5}, 'G', -5.25, {0, 0, 0}, {3, 2, 2}, "ICI"},
       {2.25, 1.5, 0.75},
       {-1, 0, 1},
       -1},
      // 0.5 x0 + 6 x1 + 3 x2 >= 7.125, x2 continuous.
      {{{0.5, 6, 3}, 'G', 7.125, {0, 0, 0}, {3, 3, 1}, "IIC"}, {2.25, 0.75, 0.5}, {1, 10, 0}, 10},
  };
  for (const Case &c : cases) {
    reload(c.row);
    if (testing::Test::HasFatalFailure()) return;
    const result r = run(c.x, -1, 0);
    ASSERT_EQ(r.sense, -1) << c.row.types;
    EXPECT_EQ(r.cut, c.cut) << c.row.types;
    EXPECT_EQ(r.rhs, c.rhs) << c.row.types;
    EXPECT_EQ(mixed_row_lost(c.row, r.cut, r.sense, r.rhs, 1e-7), 0) << c.row.types;
    // The first mode's own cut differs (it is the one returned as it is
    // in a single pass).
    const result s = run(c.x, -1, 1);
    EXPECT_FALSE(s.sense == r.sense && s.cut == r.cut && s.rhs == r.rhs) << c.row.types;
  }
}

// Rows whose right-hand side is 0 after the preparation: the repair
// complements a term, and the first mode's cut (taken as it is) is rounded
// at the scale that the repaired row's own negative room gives.
TEST_F(GomoryModesTest, RepairedRowScalesFromItsOwnNegativeRoom) {
  struct Case {
    MixedRow row;
    std::vector<double> x;
    int sense;
    std::vector<double> cut;
    double rhs;
  };
  const Case cases[] = {
      {{{-3, -3, -3, 4}, 'L', 6, {0, 0, 0, 0}, {1, 2, 2, 3}, "IIII"},
       {0.5, 0, 1.75, 2.5},
       1,
       {0, -1, 0, 2},
       6},
      {{{-5, -1, 4, -4}, 'G', -8, {0, 0, 0, 0}, {1, 3, 2, 2}, "ICII"},
       {0, 1.5, 0.25, 1.5},
       -1,
       {-1, 0, 2, -1},
       -2},
  };
  for (const Case &c : cases) {
    reload(c.row);
    if (testing::Test::HasFatalFailure()) return;
    const result r = run(c.x, c.sense, 1);
    ASSERT_EQ(r.sense, c.sense) << c.row.types;
    EXPECT_EQ(r.cut, c.cut) << c.row.types;
    EXPECT_EQ(r.rhs, c.rhs) << c.row.types;
    EXPECT_EQ(mixed_row_lost(c.row, r.cut, r.sense, r.rhs, 1e-7), 0) << c.row.types;
  }
}

}  // namespace
}  // namespace tarvo_test
