// Row statuses of pooled cuts in the solution block when cuts are deleted
// between solves: the statuses of the cuts that stay move down with them, a
// deleted binding cut (nonbasic slack) takes one basic column of its terms
// out of the basis, and a cut added later starts basic at its own row index. The
// next solve with the cuts as rows then loads a square basis that is the one it
// left (no repair, no lost basic slack).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "model/basis_services.h"
#include "model/model_fixture.h"

namespace model_test {
namespace {

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

// min -x0 - x1 - x2 subject to x0 + x1 + x2 <= 10, x in [0, 4]; pooled cuts
// 0: x0 + x1 <= 3 (binding), 1: x0 - x1 <= 50 (slack), 2: x2 <= 2.5 (binding).
class CutStatusTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    double c[] = {-1, -1, -1}, b[] = {10}, a[] = {1, 1, 1}, lb[] = {0, 0, 0}, ub[] = {4, 4, 4};
    int beg[] = {0, 1, 2, 3}, len[] = {1, 1, 1}, r[] = {0, 0, 0};
    ASSERT_EQ(ZQloadLPData(model_, 1, 3, ZQ_MIN, 0.0, c, b, "L", 3, beg, len, a, r, lb, ub), 0);
    ZQsetModelLogfunc(model_, collect, &log_);
    model_->SplexPam_->lp_printlevel = 3;  // basis repairs are logged as developer traces
    add({0, 1}, {1, 1}, 3);
    add({0, 1}, {1, -1}, 50);
    add({2}, {1}, 2.5);
  }
  void add(std::vector<int> cols, std::vector<double> vals, double rhs) {
    const int starts[2] = {0, static_cast<int>(cols.size())};
    const char status = 1, sense = 'L';
    ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals.data(), 0.0, cols.data(), &rhs,
                        0, 0),
              0);
  }
  int solve_in_mip() {
    int status = 0;
    model_->SplexPam_->inMIP = 1;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    model_->SplexPam_->inMIP = 0;
    return status;
  }
  // Basic entries over the columns and the model row plus every pooled cut.
  int basics() const {
    const ZQsol *s = model_->sol;
    int b = 0;
    for (int j = 0; j < 3; ++j) b += s->cbas[j] >= 0;
    for (int i = 0; i < 1 + cp_num_cuts(model_); ++i) b += s->rbas[i] >= 0;
    return b;
  }
  int cut_status(int k) const { return model_->sol->rbas[1 + k]; }
  // Whether the basic codes over the columns, the model row and every pooled
  // cut are the positions 0 .. rows-1 of one basis heading.
  bool one_heading() const {
    const ZQsol *s = model_->sol;
    const int rows = 1 + cp_num_cuts(model_);
    std::vector<int> held(rows, 0);
    auto take = [&](int code) {
      if (code < 0) return true;
      if (code >= rows || held[code]) return false;
      return (held[code] = 1) != 0;
    };
    for (int j = 0; j < 3; ++j)
      if (!take(s->cbas[j])) return false;
    for (int i = 0; i < rows; ++i)
      if (!take(s->rbas[i])) return false;
    return basics() == rows;
  }
  std::string log_;
};

TEST_F(CutStatusTest, DeletedCutsTakeTheirStatusesAlongAndTheBasisStaysSquare) {
  const int st = solve_in_mip();
  ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) << st;
  ASSERT_NEAR(model_->sol->pobj, -5.5, 1e-9);
  ASSERT_LT(cut_status(0), 0);   // binding
  ASSERT_GE(cut_status(1), 0);   // slack
  ASSERT_LT(cut_status(2), 0);   // binding
  ASSERT_EQ(basics(), 4);

  // Deleting the slack cut: the binding cut 2 moves to slot 1 with its status.
  const int slack_cut = 1;
  ASSERT_EQ(ZQdeleteCuts(model_, 1, &slack_cut), 0);
  ASSERT_EQ(cp_num_cuts(model_), 2);
  EXPECT_LT(cut_status(1), 0);
  EXPECT_EQ(basics(), 3);
  EXPECT_EQ(model_->mip->cutpool->basis_cuts, 2);

  // Deleting the binding cut x2 <= 2.5: x2 was basic for it and leaves the
  // basis at its nearer bound (its value 2.5 is 1.5 below its upper bound 4).
  ASSERT_GE(model_->sol->cbas[2], 0);
  const int binding = 1;
  ASSERT_EQ(ZQdeleteCuts(model_, 1, &binding), 0);
  EXPECT_EQ(basics(), 2);
  EXPECT_EQ(model_->sol->cbas[2], ZQ_BASTYPE_ATUP);

  // A cut filed now starts basic even though the block had room already.
  add({0}, {1}, 3.5);
  EXPECT_GE(cut_status(1), 0);
  EXPECT_EQ(basics(), 3);

  // The re-solve starts from that basis without repairing it.
  log_.clear();
  const int st2 = solve_in_mip();
  EXPECT_TRUE(st2 == ZQ_STATUS_OPTIMAL || st2 == ZQ_STATUS_BASIC_OPTIMAL) << st2;
  EXPECT_NEAR(model_->sol->pobj, -7.0, 1e-9);
  EXPECT_EQ(log_.find("dropping"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("adding"), std::string::npos) << log_;
}

// Cuts filed after a solve, with the pool's rows in use or not, start basic
// at their own row index: the block keeps the heading the solve left, so its
// positions stay those a record of that basis would use.
TEST_F(CutStatusTest, FiledCutsStartBasicAtTheirOwnRow) {
  for (const bool in_use : {false, true}) {
    SCOPED_TRACE(in_use ? "pool rows in use" : "pool rows out of use");
    const int st = solve_in_mip();
    ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) << st;
    // The basis services settle the block on the record they solve with.
    model_->SplexPam_->inMIP = 1;
    ASSERT_EQ(ZQuseCuts(model_), 0);
    ASSERT_EQ(is_tran_ok(model_), 1);
    ASSERT_TRUE(one_heading());
    if (!in_use) ZQunuseCuts(model_);
    const int before = cp_num_cuts(model_);
    add({0, 2}, {1, 1}, 20);
    add({1}, {1}, 30);
    model_->SplexPam_->inMIP = 0;
    EXPECT_EQ(model_->mip->cuts_in_use, 0);
    EXPECT_EQ(cut_status(before), 1 + before);
    EXPECT_EQ(cut_status(before + 1), 2 + before);
    EXPECT_TRUE(one_heading());
  }
}

}  // namespace
}  // namespace model_test
