// The filing funnel: refusals, term counting, integral slacks, labels by
// tag, one-term cuts turned into bounds at the root, and the row limit of
// stored bases.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class FunnelTest : public CutTest {
 protected:
  // Three columns in [0, 4], one row x0 + x1 + x2 <= 6.
  void SetUp() override {
    CutTest::SetUp();
    load(make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 6}}), types_);
    row_rhs_.assign(b_.lp.m, 6.0);
  }
  int file(int sense, std::vector<int> ind, std::vector<double> val, double rhs, const char *tag,
           bool with_rhs = false, int basis = 0, int limit = 100) {
    return bnb_add_cut(&ctx_, limit, sense, static_cast<int>(ind.size()), ind.data(), val.data(),
                       b_.zero_tol, rhs, &filed_, 0, with_rhs ? row_rhs_.data() : nullptr, basis,
                       tag);
  }
  int slack_mark(int cut) const { return b_.ip.intmap[b_.lp.n + b_.lp.m + cut]; }

  std::string types_;
  std::vector<double> row_rhs_;
  int filed_ = 0;
};

TEST(CutTagClass, TagsMapToTheirClassesAndUnknownTagsToZero) {
  const struct {
    const char *tag;
    int cls;
  } cases[] = {{"IBOU", 23}, {"FLOWC", 2}, {"GMRY RD", 7}, {"GUB", 1},    {"CLIQUE2", 1},
               {"OBJ", 10},  {"BRANCH", 16}, {"PERSPECTIVE", 26}, {"LATC", 0}, {"gub", 0}};
  for (const auto &c : cases) EXPECT_EQ(cut_tag_class(c.tag), c.cls) << c.tag;
}

TEST_F(FunnelTest, FiledCutsCarryClassFlagsAndIntegralSlack) {
  ASSERT_EQ(file(1, {0, 1}, {1, 1}, 3.0000000001, "CLIQUE"), CUT_FILED);
  ASSERT_EQ(file(1, {0, 2}, {1, 1}, 2e7, "CLIQUE2"), CUT_FILED);
  ASSERT_EQ(file(-1, {1, 2}, {1.5, 1}, 1, "LATC"), CUT_FILED);
  EXPECT_EQ(filed_, 3);
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[0].cls, 1);
  EXPECT_EQ(cuts[0].flags & 0x20, 0x20);
  EXPECT_EQ(cuts[1].cls, 1);
  EXPECT_EQ(cuts[1].flags & 0x20, 0);
  EXPECT_EQ(cuts[2].cls, 0);
  EXPECT_EQ(cuts[2].sense, 'G');
  EXPECT_EQ(slack_mark(0), 0);   // integral: 3.0000000001 within 10 zero_tol
  EXPECT_EQ(slack_mark(1), -1);  // rhs beyond 1e7
  EXPECT_EQ(slack_mark(2), -1);  // fractional coefficient
}

TEST_F(FunnelTest, RefusesAtTheBudgetAndFilesNothingWithoutTerms) {
  filed_ = 5;
  EXPECT_EQ(file(1, {0, 1}, {1, 1}, 3, "GUB", false, 0, 5), CUT_REFUSED);
  EXPECT_EQ(file(1, {0, 1}, {1e-11, -1e-12}, 3, "GUB"), CUT_NOTHING);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(filed_, 5);
}

TEST_F(FunnelTest, TinyRightHandSideIsFiledAsZero) {
  ASSERT_EQ(file(1, {0, 1}, {2, 3}, 1e-11, "COV"), CUT_FILED);
  EXPECT_EQ(pooled_cuts()[0].rhs, 0.0);
}

TEST_F(FunnelTest, TermsOfOneColumnGivenTwiceAreSummed) {
  // A clique over x0's complement, x2 and x2's complement comes as
  // -x0 - x2 + x2 <= -1: filed with two entries of x2, the row made the
  // root relaxation read "infeasible" with the model's points on it. The
  // pool holds each column once; terms that cancel leave it.
  ASSERT_EQ(file(1, {0, 2, 1, 2}, {-1, -1, 2, 1}, -1, "CLIQUE"), CUT_FILED);
  ASSERT_EQ(cp_num_cuts(model_), 1);
  std::vector<int> cols(8);
  std::vector<double> vals(8);
  int nnz = 0;
  char st = 0, flags = 0, cls = 0, sense = 0;
  double rhs = 0;
  ZQgetCut(model_, 0, &st, &flags, &cls, &sense, &nnz, cols.data(), vals.data(), &rhs);
  ASSERT_EQ(nnz, 2);
  EXPECT_EQ(cols[0], 0);
  EXPECT_EQ(vals[0], -1.0);
  EXPECT_EQ(cols[1], 1);
  EXPECT_EQ(vals[1], 2.0);
  EXPECT_EQ(rhs, -1.0);
  // Left with one term at the root, the cut becomes a bound of x0.
  EXPECT_EQ(file(-1, {2, 0, 2}, {1, 1, -1}, 1, "CLIQUE", true), CUT_NOTHING);
  EXPECT_EQ(b_.lb[0], 1.0);
}

TEST_F(FunnelTest, OneTermCutAtTheRootBecomesABound) {
  // 2 x0 <= 5 gives ub 2; 2 x1 >= 5 gives lb 2 (one weaker than 3, the
  // rounding is toward zero); a lower bound already at 2 stays.
  EXPECT_EQ(file(1, {0}, {2}, 5, "GUB", true), CUT_NOTHING);
  EXPECT_EQ(b_.ub[0], 2.0);
  EXPECT_EQ(b_.ip.iub[b_.ip.intmap[0]], 2);
  EXPECT_EQ(file(-1, {1}, {2}, 5, "GUB", true), CUT_NOTHING);
  EXPECT_EQ(b_.lb[1], 2.0);
  EXPECT_EQ(file(-1, {1}, {2}, 5, "GUB", true), CUT_NOTHING);
  EXPECT_EQ(b_.lb[1], 2.0);
  // An equality is a lower bound; fixing moves the column into row_rhs.
  EXPECT_EQ(file(0, {0}, {1}, 2, "GUB", true), CUT_NOTHING);
  EXPECT_EQ(b_.lb[0], 2.0);
  EXPECT_EQ(row_rhs_[0], 4.0);
  EXPECT_EQ(ctx_.fixed_int_count, 1);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  EXPECT_EQ(filed_, 0);
  double lb = 0, ub = 0;
  ZQgetLowerBoundj(model_, 0, &lb);
  ZQgetUpperBoundj(model_, 0, &ub);
  EXPECT_EQ(lb, 2.0);
  EXPECT_EQ(ub, 2.0);
}

TEST_F(FunnelTest, OneTermCutBelowTheRootOrWithoutRowRhsIsACut) {
  EXPECT_EQ(file(1, {0}, {2}, 5, "GUB", false), CUT_FILED);
  ctx_.cur_depth = 1;
  EXPECT_EQ(file(1, {0}, {2}, 5, "GUB", true), CUT_FILED);
  EXPECT_EQ(b_.ub[0], 4.0);
}

TEST_F(FunnelTest, BasisCutsAreCountedEvenWhenTheyBecomeBounds) {
  EXPECT_EQ(file(1, {0}, {2}, 5, "GMRY", true, 1), CUT_NOTHING);
  EXPECT_EQ(file(1, {0, 1, 2}, {1, 1, 1e-12}, 5, "GMRY", true, 1), CUT_FILED);
  EXPECT_EQ(ctx_.basis_cut_count, 2);
  EXPECT_EQ(ctx_.basis_cut_nnz, 3);
  EXPECT_EQ(pooled_cuts()[0].flags & 0x10, 0x10);
}

TEST_F(FunnelTest, RowLimitKeepsTheLastRowForTheObjectiveCut) {
  // The limit is the search's stored-basis row limit, read when the context
  // is made; -1 (as at load) is none.
  EXPECT_EQ(ctx_.max_basis_rows, -1);
  b_.cut_round = b_.lp.m + 1;  // one row left below the limit
  cut_ctx_init(&ctx_, &b_, 0);
  EXPECT_EQ(file(1, {0, 1}, {1, 1}, 3, "GUB"), CUT_REFUSED);
  EXPECT_EQ(file(1, {0, 1}, {1, 1}, 3, "OBJ"), CUT_FILED);
  EXPECT_EQ(file(1, {0, 1}, {1, 1}, 3, "OBJ"), CUT_REFUSED);
  b_.cut_round = -1;
  cut_ctx_init(&ctx_, &b_, 0);
  EXPECT_EQ(file(1, {0, 1}, {1, 1}, 3, "GUB"), CUT_FILED);
}

TEST_F(FunnelTest, HeldCutsReachThePoolOnlyWhenFlushedWithTheirLabels) {
  held_cuts held;
  ctx_.held = &held;
  ctx_.max_basis_rows = b_.lp.m + 2;  // room for two rows, the second one for "OBJ" only
  ASSERT_EQ(file(1, {0, 1}, {1, 1}, 3, "CLIQUE", false, 1), CUT_FILED);
  // The held cut counts against the row limit although the pool is empty.
  EXPECT_EQ(file(1, {1, 2}, {1, 2}, 5, "GMRY"), CUT_REFUSED);
  // One-term cuts still become bounds at once.
  EXPECT_EQ(file(1, {2}, {2}, 5, "GUB", true), CUT_NOTHING);
  EXPECT_EQ(b_.ub[2], 2.0);
  EXPECT_EQ(filed_, 1);
  EXPECT_EQ(cp_num_cuts(model_), 0);
  ctx_.held = nullptr;
  ASSERT_EQ(flush_held_cuts(&ctx_, &held), 0);
  EXPECT_TRUE(held.cuts.empty());
  const auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].cls, 1);
  EXPECT_EQ(cuts[0].flags & 0x30, 0x30);  // clique and basis flags
  EXPECT_EQ(cuts[0].rhs, 3.0);
  EXPECT_EQ(slack_mark(0), 0);
  EXPECT_EQ(ctx_.basis_cut_count, 1);
}

class FunnelMixedTest : public FunnelTest {
 protected:
  void SetUp() override {
    types_ = "ICI";
    FunnelTest::SetUp();
  }
};

TEST_F(FunnelMixedTest, ContinuousTermsGiveAContinuousSlackAndNoBound) {
  ASSERT_EQ(file(1, {0, 1}, {1, 1}, 3, "FLOW"), CUT_FILED);
  EXPECT_EQ(slack_mark(0), -1);
  EXPECT_EQ(pooled_cuts()[0].cls, 2);
  EXPECT_EQ(pooled_cuts()[0].flags & 0x40, 0);
  // A one-term cut on a continuous column is filed, not turned into a bound.
  EXPECT_EQ(file(1, {1}, {1}, 3, "FLOW", true), CUT_FILED);
  EXPECT_EQ(b_.ub[1], 4.0);
}

}  // namespace
}  // namespace tarvo_test
