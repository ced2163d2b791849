// The reduced-model step when nothing but bounds changed: the bounds go
// into the loaded model, each with a record that the replay uses to put
// the loaded bound back.
#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_pre.h"
#include "tarvo.h"

namespace {

TEST(MipRedModel, TightenedBoundsGoIntoTheLoadedModelAndComeBack) {
  const auto d = tarvo_test::make_dense_mip(2, 0, 4, {{{1, 1}, 'L', 6}}, {1, 1});
  MipKernel k(d, {true, true});
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = ZQcreateModel(env, &err);
  ASSERT_EQ(tarvo_test::load_dense_mip(m, d), 0);
  k.lb[0] = 1, k.ub[1] = 3;
  ZQmodel *red = nullptr;
  int status = -1;
  ASSERT_EQ(setup_red_model(&red, m, k.stack(), &k.pd, 0, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(red, nullptr);
  double v = 0;
  ZQgetLowerBoundj(m, 0, &v);
  EXPECT_EQ(v, 1.0);
  ZQgetUpperBoundj(m, 1, &v);
  EXPECT_EQ(v, 3.0);
  EXPECT_EQ(k.stack()->inuse, 4);  // two bound records
  std::vector<double> x{2, 2};
  int rs = -1;
  mip_undo_pre_stack(k.stack(), m, x.data(), nullptr, &rs);
  EXPECT_EQ(rs, 0);
  ZQgetLowerBoundj(m, 0, &v);
  EXPECT_EQ(v, 0.0);
  ZQgetUpperBoundj(m, 1, &v);
  EXPECT_EQ(v, 4.0);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

}  // namespace
