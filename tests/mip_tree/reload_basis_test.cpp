// A node's stored basis goes back into the working model after trial solves
// left another one there; the root of the tree stands for node -1, and
// nothing is loaded unless asked.
#include <gtest/gtest.h>

#include <vector>

#include "tree_fixture.h"

namespace tarvo_test {
namespace {

class ReloadBasis : public TreeTest {};

TEST_F(ReloadBasis, StoredBasisComesBack) {
  build(make_dense_mip(3, 0, 4, {{{1, 2, 1}, 'L', 5.5}, {{2, 1, 0}, 'L', 4.5}}, {-1, -2, -1}));
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_EQ(bnb_create_basis_pool(bnb_.get()), 0);
  const int root = make_root();
  ASSERT_GE(bnb_storebasic_pool(bnb_.get(), root), 0);
  std::vector<int> cb(3), rb(2), cb2(3), rb2(2);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  // The slack basis replaces it, as a trial's solve would.
  const std::vector<int> slack_c(3, ZQ_BASTYPE_ATLO), slack_r = {0, 1};
  ASSERT_NE(cb, slack_c);  // the optimum has basic columns
  auto load_slack = [&] { ASSERT_EQ(ZQloadBasis(model_, slack_c.data(), slack_r.data()), 0); };
  load_slack();
  reload_basis(bnb_.get(), -1, 0);  // not asked: nothing loaded
  ASSERT_EQ(ZQgetBasis(model_, cb2.data(), rb2.data()), 0);
  EXPECT_EQ(cb2, slack_c);
  reload_basis(bnb_.get(), -1, 1);
  ASSERT_EQ(ZQgetBasis(model_, cb2.data(), rb2.data()), 0);
  EXPECT_EQ(cb2, cb);
  EXPECT_EQ(rb2, rb);
}

}  // namespace
}  // namespace tarvo_test
