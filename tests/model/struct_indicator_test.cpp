// Indicator linearization and its undo, artificial columns and priorities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "model/structured_data.h"
#include "model_fixture.h"
#include "tarvo.h"

namespace {

using model_test::Entries;
using model_test::ModelTest;

class Indicators : public ModelTest {
 protected:
  // r0: x + y <= 10 (L), r1: x = 5 (E), r2: y >= 1 (G); z binary.
  void SetUp() override {
    ModelTest::SetUp();
    double c[] = {1, 1, 0}, b[] = {10, 5, 1}, lb[] = {0, 0, 0}, ub[] = {20, 20, 1};
    int beg[] = {0, 2, 4, 4}, rows[] = {0, 1, 0, 2};
    double vals[] = {1, 1, 1, 1};
    ASSERT_EQ(
        ZQloadLPData(model_, 3, 3, ZQ_MIN, 0, c, b, "LEG", 4, beg, nullptr, vals, rows, lb, ub), 0);
    ASSERT_EQ(ZQloadVarType(model_, "CCB"), 0);
  }
};

TEST_F(Indicators, BigMRowsAndTheirUndo) {
  int r[] = {0, 1, 2}, z[] = {2, 2, 2}, v[] = {1, 0, 1};
  ASSERT_EQ(ZQloadIndData(model_, 3, r, z, v), 0);
  ASSERT_EQ(ZQIapplyIndic(model_), 0);
  EXPECT_EQ(model_->ind_applied, 1);
  ASSERT_EQ(model_->ncons, 4);  // a "G" copy of the equality row
  // x + y + M z <= 10 + M
  EXPECT_EQ(row(0), (Entries{{0, 1}, {1, 1}, {2, 100000}}));
  EXPECT_EQ(model_->rhs[0], 100010.0);
  // value 0 on x = 5: x - M z <= 5 and the copy x + M z >= 5
  EXPECT_EQ(model_->contype[1], 'L');
  EXPECT_EQ(row(1), (Entries{{0, 1}, {2, -100000}}));
  EXPECT_EQ(model_->rhs[1], 5.0);
  EXPECT_EQ(model_->contype[3], 'G');
  EXPECT_EQ(row(3), (Entries{{0, 1}, {2, 100000}}));
  // y - M z >= 1 - M
  EXPECT_EQ(row(2), (Entries{{1, 1}, {2, -100000}}));
  EXPECT_EQ(model_->rhs[2], 1.0 - 100000);

  // Applying again changes nothing.
  ASSERT_EQ(ZQIapplyIndic(model_), 0);
  EXPECT_EQ(model_->ncons, 4);
  EXPECT_EQ(model_->rhs[0], 100010.0);

  ASSERT_EQ(ZQIundoApplyIndic(model_), 0);
  EXPECT_EQ(model_->ind_applied, 0);
  ASSERT_EQ(model_->ncons, 3);
  EXPECT_EQ(std::string(model_->contype, 3), "LEG");
  EXPECT_EQ(model_->rhs[0], 10.0);
  EXPECT_EQ(model_->rhs[2], 1.0);
  // The indicator column had no entry in its rows: none is left behind.
  EXPECT_EQ(row(0), (Entries{{0, 1}, {1, 1}}));
  EXPECT_EQ(row(1), (Entries{{0, 1}}));
  EXPECT_EQ(model_->nnz, 4);
  // A second round adds the copy once.
  ASSERT_EQ(ZQIapplyIndic(model_), 0);
  EXPECT_EQ(model_->ncons, 4);
  EXPECT_EQ(model_->nind_added, 1);
  ASSERT_EQ(ZQIundoApplyIndic(model_), 0);
  EXPECT_EQ(ZQIundoApplyIndic(model_), 0);
}

TEST_F(Indicators, NonBinaryColumnIsRefusedBeforeAnyChange) {
  int r = 0, z = 2, v = 1;
  ASSERT_EQ(ZQloadIndData(model_, 1, &r, &z, &v), 0);
  const double two = 2;
  ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &z, &two), 0);
  EXPECT_EQ(ZQIapplyIndic(model_), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(model_->ind_applied, 0);
  EXPECT_EQ(model_->rhs[0], 10.0);
  EXPECT_EQ(row(0), (Entries{{0, 1}, {1, 1}}));
}

TEST_F(Indicators, ArtificialColumnsCoverViolatedRows) {
  // At x = y = 0 (z = 0): r1 (x = 5) and r2 (y >= 1) are violated.
  log_.clear();
  ASSERT_EQ(ZQaddArtColumns(model_, 0, 0), 0);
  EXPECT_NE(log_.find("Added 2 artificial cols with penalty '0'"), std::string::npos) << log_;
  ASSERT_EQ(model_->nvars, 5);
  EXPECT_EQ(model_->nart, 2);
  EXPECT_EQ(col(3), (Entries{{1, 1}}));
  EXPECT_EQ(col(4), (Entries{{2, 1}}));
  EXPECT_EQ(model_->cost[3], 1e8);
  EXPECT_EQ(ZQaddArtColumns(model_, 0, 5), 2062);
  ASSERT_EQ(ZQdelArtColumns(model_, 0), 0);
  EXPECT_EQ(model_->nvars, 3);
  EXPECT_EQ(ZQdelArtColumns(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Indicators, PrioritiesOfListedColumns) {
  int cols[] = {2, 0, 5}, pr[] = {4, 9, 1};
  EXPECT_EQ(ZQmodifyPriorities(model_, 3, cols, pr), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->var_priority[2], 4) << "earlier columns stay changed";
  EXPECT_EQ(model_->var_priority[0], 9);
  EXPECT_EQ(model_->var_priority[1], 0);
  EXPECT_EQ(ZQmodifyPriorities(model_, 0, nullptr, nullptr), 0);
}

}  // namespace
