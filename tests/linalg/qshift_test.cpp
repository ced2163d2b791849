// Diagonal shifts of quadratic blocks and the repair of non-convex rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

struct QEntry {
  int row, i, j;
  double v;
};

int collect_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// A model of 3 rows and 3 columns with the given quadratic entries.
class QshiftModel : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &err);
    ASSERT_NE(model_, nullptr);
    ZQsetModelLogfunc(model_, collect_log, &log_);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }

  void load(int sense, const std::vector<QEntry> &q) {
    const double c[3] = {1, 1, 1}, b[3] = {1, 1, 1}, a[3] = {1, 1, 1}, lb[3] = {-1, -1, -1},
                 ub[3] = {1, 1, 1};
    const int beg[4] = {0, 1, 2, 3}, rows[3] = {0, 1, 2};
    ASSERT_EQ(ZQloadLPData(model_, 3, 3, sense, 0.0, c, b, "LLL", 3, beg, nullptr, a, rows, lb, ub),
              0);
    if (q.empty()) return;
    std::vector<int> r, c1, c2;
    std::vector<double> v;
    for (const QEntry &e : q) {
      r.push_back(e.row);
      c1.push_back(e.i);
      c2.push_back(e.j);
      v.push_back(e.v);
    }
    ASSERT_EQ(
        ZQloadQCData(model_, static_cast<int>(q.size()), r.data(), c1.data(), c2.data(), v.data()),
        0);
  }

  // Stored entries of a row's block as (first, second, value), in storage order.
  std::vector<QEntry> block(int row) const {
    std::vector<QEntry> out;
    const int b = model_->qc_rowmap[row + 1] - 1;
    if (b < 0) return out;
    for (int p = model_->qc_beg[b]; p < model_->qc_beg[b] + model_->qc_cnt[b]; ++p)
      out.push_back({row, model_->qc_col1[p], model_->qc_col2[p], model_->qc_val[p]});
    return out;
  }
  double diag(int row, int var) const {
    for (const QEntry &e : block(row))
      if (e.i == var && e.j == var) return e.v;
    return std::nan("");
  }
  int type_of(int row) {
    int t = -1;
    EXPECT_EQ(ZQcheckQterms(model_, 1, &row, &t), 0);
    return t;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  std::string log_;
};

// Objective [[1,2],[2,1]] on x0, x1 (eigenvalues -1 and 3); row 1 holds
// diag(2, 3) on x1, x2; rows 0 and 2 are linear.
const std::vector<QEntry> kIndefiniteObjective = {
    {-1, 0, 0, 1}, {-1, 0, 1, 2}, {-1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 2, 3}};

bool same_entries(const std::vector<QEntry> &a, const std::vector<QEntry> &b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].i != b[k].i || a[k].j != b[k].j || a[k].v != b[k].v) return false;
  return true;
}

TEST_F(QshiftModel, RefusesBadArguments) {
  double s = -1;
  EXPECT_EQ(ZQaddQCShift(nullptr, -1, 1.0), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQresetQCShift(nullptr, -1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetQCShift(nullptr, -1, &s), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQrepairQterms(nullptr, -1, nullptr), ZQERR_ILLEGAL_NULL_POINTER);

  load(ZQ_MIN, {});  // no quadratic data at all
  EXPECT_EQ(ZQaddQCShift(model_, -1, 1.0), ZQERR_QUADRATIC_DATA_NOT_LOADED);
  EXPECT_EQ(ZQresetQCShift(model_, -1), ZQERR_QUADRATIC_DATA_NOT_LOADED);
  EXPECT_EQ(ZQgetQCShift(model_, -1, &s), ZQERR_QUADRATIC_DATA_NOT_LOADED);
  EXPECT_EQ(ZQrepairQterms(model_, 0, nullptr), ZQERR_ERROR_IN_INPUT);
}

TEST_F(QshiftModel, RowsWithoutBlockAreRefused) {
  load(ZQ_MIN, kIndefiniteObjective);
  const auto before = block(1);
  double s = -1;
  for (const int row : {0, 2, 3, -2}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ZQaddQCShift(model_, row, 1.0), ZQERR_INFO_NOT_AVAILABLE);
    EXPECT_EQ(ZQgetQCShift(model_, row, &s), ZQERR_INFO_NOT_AVAILABLE);
  }
  // With no shift ever added a reset has nothing to take back.
  EXPECT_EQ(ZQresetQCShift(model_, 0), 0);
  ASSERT_EQ(ZQaddQCShift(model_, 1, 1.0), 0);
  EXPECT_EQ(ZQresetQCShift(model_, 0), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQresetQCShift(model_, 1), 0);
  EXPECT_TRUE(same_entries(block(1), before));
}

TEST_F(QshiftModel, AddGetResetRestoresDiagonal) {
  load(ZQ_MIN, kIndefiniteObjective);
  const auto obj = block(-1), row1 = block(1);
  double s = -1;
  ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
  EXPECT_EQ(s, 0.0);  // before any shift exists

  ASSERT_EQ(ZQaddQCShift(model_, 1, 0.5), 0);
  EXPECT_DOUBLE_EQ(diag(1, 1), 2.5);
  EXPECT_DOUBLE_EQ(diag(1, 2), 3.5);
  ASSERT_EQ(ZQgetQCShift(model_, 1, &s), 0);
  EXPECT_EQ(s, 0.5);
  ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
  EXPECT_EQ(s, 0.0);  // other blocks are untouched
  EXPECT_TRUE(same_entries(block(-1), obj));

  ASSERT_EQ(ZQresetQCShift(model_, 1), 0);
  EXPECT_TRUE(same_entries(block(1), row1));
  ASSERT_EQ(ZQgetQCShift(model_, 1, &s), 0);
  EXPECT_EQ(s, 0.0);
}

TEST_F(QshiftModel, SlotKeepsLastShiftNotSum) {
  load(ZQ_MIN, kIndefiniteObjective);
  ASSERT_EQ(ZQaddQCShift(model_, -1, 0.25), 0);
  ASSERT_EQ(ZQaddQCShift(model_, -1, 0.5), 0);
  double s = 0;
  ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
  EXPECT_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(diag(-1, 0), 1.75);
  // The reset takes back only the recorded shift.
  ASSERT_EQ(ZQresetQCShift(model_, -1), 0);
  EXPECT_DOUBLE_EQ(diag(-1, 0), 1.25);
}

TEST_F(QshiftModel, ShiftFollowsItsRowWhenBlocksAreReordered) {
  // Row 1 owns block 0 until the objective's block is added in front of it.
  load(ZQ_MIN, {{1, 1, 1, 2}, {1, 2, 2, 3}});
  const auto row1 = block(1);
  ASSERT_EQ(ZQaddQCShift(model_, 1, 0.5), 0);
  const int r[2] = {-1, -1}, c[2] = {0, 1};
  const double v[2] = {4, 5};
  ASSERT_EQ(ZQaddQCterms(model_, 2, r, c, c, v), 0);
  ASSERT_EQ(model_->qc_rowmap[0], 1);  // the objective now owns block 0
  double s = -1;
  ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
  EXPECT_EQ(s, 0.0);
  ASSERT_EQ(ZQgetQCShift(model_, 1, &s), 0);
  EXPECT_EQ(s, 0.5);
  ASSERT_EQ(ZQresetQCShift(model_, -1), 0);
  EXPECT_DOUBLE_EQ(diag(-1, 0), 4);
  ASSERT_EQ(ZQresetQCShift(model_, 1), 0);
  EXPECT_TRUE(same_entries(block(1), row1));
}

TEST_F(QshiftModel, MissingDiagonalLeavesBlockUnchanged) {
  // Row 2: x0*x1 and x1^2, so x0 has no diagonal entry.
  load(ZQ_MIN, {{2, 0, 1, 1}, {2, 1, 1, 4}});
  const auto before = block(2);
  EXPECT_EQ(ZQaddQCShift(model_, 2, 0.5), ZQERR_NOT_SUPPORTED);
  EXPECT_TRUE(same_entries(block(2), before));
  EXPECT_NE(log_.find("WARNING: Qmatrix has implict zeros at 1 diagonals. Terminating."),
            std::string::npos);
  double s = -1;
  ASSERT_EQ(ZQgetQCShift(model_, 2, &s), 0);
  EXPECT_EQ(s, 0.0);
}

TEST_F(QshiftModel, RepairShiftsPastExtremeEigenvalue) {
  struct Case {
    int sense;
    double shift;  // -lambda * 1.000001
    int type;      // of the objective afterwards
  } cases[] = {{ZQ_MIN, 1.000001, 2}, {ZQ_MAX, -3.000003, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sense);
    TearDown();
    SetUp();
    load(c.sense, {{-1, 0, 0, 1}, {-1, 0, 1, 2}, {-1, 1, 1, 1}});
    EXPECT_EQ(ZQrepairQterms(model_, 1, nullptr), 0);
    double s = 0;
    ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
    EXPECT_NEAR(s, c.shift, 1e-9);
    EXPECT_NEAR(diag(-1, 0), 1 + c.shift, 1e-9);
    EXPECT_NEAR(diag(-1, 1), 1 + c.shift, 1e-9);
    EXPECT_EQ(type_of(-1), c.type);
  }
}

TEST_F(QshiftModel, RepairOfListedRows) {
  load(ZQ_MIN, kIndefiniteObjective);
  int rows[2] = {1, -1};
  EXPECT_EQ(ZQrepairQterms(model_, 2, rows), 0);
  double s = 0;
  ASSERT_EQ(ZQgetQCShift(model_, -1, &s), 0);
  EXPECT_NEAR(s, 1.000001, 1e-9);
  ASSERT_EQ(ZQgetQCShift(model_, 1, &s), 0);
  EXPECT_EQ(s, 0.0);  // already convex, left alone
  int bad[1] = {-2};
  EXPECT_EQ(ZQrepairQterms(model_, 1, bad), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQrepairQterms(model_, -1, bad), ZQERR_ERROR_IN_INPUT);
}

TEST_F(QshiftModel, RepairReportsRowsItCannotRepair) {
  // A negative definite constraint under minimisation is not indefinite, so
  // it is not shifted, and the model stays non-convex.
  load(ZQ_MIN, {{1, 0, 0, -1}, {1, 1, 1, -2}});
  const auto before = block(1);
  EXPECT_EQ(ZQrepairQterms(model_, 1, nullptr), ZQERR_NOT_CONVEX);
  EXPECT_TRUE(same_entries(block(1), before));
}

}  // namespace

namespace {

// Row and block deletions keep the shift record in step with the rows.
TEST_F(QshiftModel, ShiftsFollowRowDeletionsAndGoWithTheirBlocks) {
  // Rows 1 and 2 both carry a diagonal block.
  load(ZQ_MIN, {{1, 1, 1, 2}, {2, 2, 2, 3}});
  ASSERT_EQ(ZQaddQCShift(model_, 2, 0.25), 0);
  ASSERT_EQ(ZQaddQCShift(model_, 1, 0.5), 0);
  // Deleting row 0 moves row 2 to row 1 and row 1 to row 0; shifts follow.
  const int del0 = 0;
  ASSERT_EQ(ZQdeleteConstraints(model_, 1, &del0), 0);
  double s = -1;
  ASSERT_EQ(ZQgetQCShift(model_, 1, &s), 0);
  EXPECT_DOUBLE_EQ(s, 0.25);
  ASSERT_EQ(ZQgetQCShift(model_, 0, &s), 0);
  EXPECT_DOUBLE_EQ(s, 0.5);
  // Resetting takes back exactly what was added to that row's diagonal.
  ASSERT_EQ(ZQresetQCShift(model_, 1), 0);
  EXPECT_DOUBLE_EQ(diag(1, 2), 3.0);

  // Removing a shifted block drops its shift: a new block on that row starts clean.
  const int row0 = 0;
  ASSERT_EQ(ZQdeleteQCterms(model_, 1, &row0), 0);
  const int r = 0, i = 0, j = 0;
  const double v = 4;
  ASSERT_EQ(ZQaddQCterms(model_, 1, &r, &i, &j, &v), 0);
  ASSERT_EQ(ZQgetQCShift(model_, 0, &s), 0);
  EXPECT_DOUBLE_EQ(s, 0.0);
  ASSERT_EQ(ZQresetQCShift(model_, 0), 0);
  EXPECT_DOUBLE_EQ(diag(0, 0), 4.0);
}

}  // namespace
