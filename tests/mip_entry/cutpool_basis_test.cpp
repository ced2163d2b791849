// Basis statuses of pooled cut rows read from the solution block: they
// count only for cuts that went through a solve as rows of the model and
// kept their place since. A cut moved by a deletion, or added after the last
// solve, has no status there, and the scans must not take the stale slot's
// "basic" as a licence to drop a binding cut.
#include <gtest/gtest.h>

#include <vector>

#include "mip/pool/cutpool.h"
#include "model/model_fixture.h"

namespace model_test {
namespace {

class CutPoolBasisTest : public ModelTest {
 protected:
  int add(double rhs) {
    const int starts[2] = {0, 1}, cols[1] = {0};
    const double vals[1] = {1};
    const char status = 1, sense = 'L';
    return ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0);
  }
  // Cuts listed by the slack-cut scan as the cut loop's deletion asks for
  // them (long cuts with a basic row go without the slack test).
  std::vector<int> deletable(const double *x) {
    int list[8], cnt = 0;
    cp_get_inactive_cuts(model_, 0, list, &cnt, 8, 0, 0.001, 0, 0, x);
    return {list, list + cnt};
  }
  // Rows 3.. of the block are the cut rows; one status per cut.
  void statuses(std::vector<int> rbas) {
    model_->sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
    for (size_t i = 0; i < rbas.size(); ++i) model_->sol->rbas[3 + i] = rbas[i];
  }
};

TEST_F(CutPoolBasisTest, MovedAndNewCutsHaveNoStatusInTheBlock) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  // x0 <= 2 (slack at x0 = 1, basic row), then two binding cuts x0 <= 1.
  for (double rhs : {2.0, 1.0, 1.0}) ASSERT_EQ(add(rhs), 0);
  model_->SplexPam_->inMIP = 1;
  ASSERT_EQ(ZQreallocateSolution(model_), 0);
  model_->SplexPam_->inMIP = 0;
  ASSERT_GE(model_->sol->nrows_alloc, 6);
  ASSERT_EQ(ZQuseCuts(model_), 0);  // solved as rows
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  statuses({3, -1, -1});
  const double x[] = {1, 0, 0, 0};
  EXPECT_EQ(deletable(x), std::vector<int>{0});
  // Deleting cut 0 moves the binding cuts to slots 0 and 1; slot 0 still
  // says "basic" (the deleted cut's status).
  const int del = 0;
  ASSERT_EQ(ZQdeleteCuts(model_, 1, &del), 0);
  ASSERT_EQ(cp_num_cuts(model_), 2);
  EXPECT_TRUE(deletable(x).empty());
  // A binding cut added after the last solve lands on a stale basic slot.
  ASSERT_EQ(add(1.0), 0);
  statuses({-1, -1, 5});
  EXPECT_TRUE(deletable(x).empty());
  // After the next solve as rows the statuses count again.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  statuses({-1, 4, -1});
  EXPECT_EQ(deletable(x), std::vector<int>{1});
}

}  // namespace
}  // namespace model_test
