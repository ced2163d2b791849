// Structure marks of the root set-up that tie columns to rows: the penalty
// column of a mixed row of binaries, the switching binary of an integer
// column (x <= U y with y costing in the other direction), and whether every
// binary outside the equality GUBs rounds one way.
#include <string>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata.h"

namespace tarvo_test {
namespace {

class LinkMarks : public BnbTest {
 protected:
  void root(bnbdata &b) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
    plain();
    // no enumeration before the tree
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    // The root must stay fractional.
    load_to_root(b);
  }
  void types(const std::string &t) { ASSERT_EQ(ZQloadVarType(model_, t.c_str()), 0); }
};

TEST_F(LinkMarks, PenaltyColumnsAndSwitchingBinariesFollowTheirRows) {
  // x0..x2 binaries, z (col 3) continuous with a cost, x (col 4) integer in
  // [0, 5] switched by y (col 5), w (col 6) continuous.
  std::vector<DenseRow> rows = {
      {{1, 1, 1, -1, 0, 0, 0}, 'L', 1.5},  // binaries and z: z pays the excess
      {{0, 0, 0, 0, 1, -5, 0}, 'L', 0},    // x <= 5 y
      {{1, 1, 0, 0, 1, 0, 1}, 'G', 2.5},   // two non-binaries: no penalty column
      {{2, 3, 1, 0, 0, 0, -1}, 'L', 2.5},  // w appears twice: penalty column w
  };
  DenseMip d = make_dense_mip(7, 0, 1, rows, {-3, -2, -4, 5, -1, 2, 0.5});
  d.ub[3] = 10, d.ub[4] = 5, d.ub[6] = 10;
  ASSERT_EQ(load_dense_mip(model_, d, false), 0);
  types("BBBCIBC");
  struct Case {
    double y_cost;  // a switching binary must cost where x wants to go
    bool link;
  };
  for (const Case c : {Case{2, true}, Case{-2, false}}) {
    SCOPED_TRACE(c.y_cost);
    const int y = 5;
    ASSERT_EQ(ZQmodifyObjective(model_, 1, &y, &c.y_cost), 0);
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(root(b));
    ASSERT_NE(b.penalty_col, nullptr);
    EXPECT_EQ(b.penalty_col[0], 3 + 1);
    EXPECT_EQ(b.penalty_col[1], 0);
    EXPECT_EQ(b.penalty_col[2], 0);
    EXPECT_EQ(b.penalty_col[3], 6 + 1);
    if (c.link) {
      ASSERT_NE(b.sb_link_col, nullptr);
      EXPECT_EQ(b.sb_link_col[4], y + 1);
      EXPECT_EQ(b.sb_link_val[4], 1.0);
      for (int j = 0; j < 7; ++j)
        if (j != 4) {
          EXPECT_EQ(b.sb_link_col[j], 0) << j;
        }
    } else {
      EXPECT_EQ(b.sb_link_col, nullptr);
    }
    EXPECT_EQ(b.round_except_eq_gub, 0);  // no equality GUB rows
    bnb_unload(&b);
    EXPECT_EQ(b.penalty_col, nullptr);
  }
}

TEST_F(LinkMarks, RoundabilityOutsideEqualityGubsFollowsTheRowsOfEachBinary) {
  // x0 + x1 = 1 is an equality GUB; the second row decides.
  struct Case {
    const char *what;
    DenseRow second;
    int want;
  };
  const Case cases[] = {
      {"a knapsack equality holds x1", {{0, 1, 2, 3, 0}, 'E', 3}, 0},
      {"x2 pushed up by every row", {{0, 1, 2, 3, 0}, 'L', 3}, 1},
      {"x2 and x3 pushed both ways", {{0, 1, -2, -3, 0}, 'L', -1.5}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    std::vector<DenseRow> rows = {{{1, 1, 0, 0, 0}, 'E', 1}, c.second, {{1, 0, 1, 1, 1}, 'L', 2.5}};
    load(make_dense_mip(5, 0, 1, rows, {-5, -4, -6, -3, -7}));
    bnbdata b{};
    ASSERT_NO_FATAL_FAILURE(root(b));
    EXPECT_EQ(b.round_except_eq_gub, c.want);
    bnb_unload(&b);
  }
}

}  // namespace
}  // namespace tarvo_test
