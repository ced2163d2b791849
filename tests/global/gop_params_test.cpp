// The global solver's parameter record as a host sees it through the
// parameter interface: its values in force after creation, the integer and
// double forms of the shared time and branch limits, and the independence
// of each model's copy.
#include <gtest/gtest.h>

#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace {

using tarvo_test::EnvModelTest;

class GopParams : public EnvModelTest {
 protected:
  double dbl(int id, ZQmodel *m = nullptr) {
    double v = 0;
    EXPECT_EQ(ZQgetModelDouParameter(m ? m : model_, id, &v), 0) << id;
    return v;
  }
  int integer(int id, ZQmodel *m = nullptr) {
    int v = 0;
    EXPECT_EQ(ZQgetModelIntParameter(m ? m : model_, id, &v), 0) << id;
    return v;
  }
};

TEST_F(GopParams, ValuesInForceOnANewModel) {
  const struct {
    int id;
    double want;
  } dbls[] = {{6400, 1e-5}, {6434, 1e-6}, {6401, 1e-10}, {6402, 1e-6}, {6403, 1e-4},
              {6404, 1e-7}, {6405, 1e10}, {6440, -1e30},  {6426, -1.0}, {6427, -1.0}};
  for (const auto &c : dbls) EXPECT_DOUBLE_EQ(dbl(c.id), c.want) << c.id;
  const struct {
    int id, want;
  } ints[] = {{6425, 0},    {6437, -1}, {6410, 1022}, {6419, 30},         {6441, -1},
              {6416, 1},    {6420, 1},  {6407, 2},    {6418, 2147483647}, {6442, -1},
              {6438, 1},    {6444, 1},  {6411, 14},   {6414, 18}};
  for (const auto &c : ints) EXPECT_EQ(integer(c.id), c.want) << c.id;
}

TEST_F(GopParams, TimeAndBranchLimitsShareOneField) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_TIMLIM, 100), 0);
  EXPECT_DOUBLE_EQ(dbl(ZQ_DPARAM_GOP_TIMLIM), 100.0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_TIMLIM, 12.7), 0);
  EXPECT_EQ(integer(ZQ_IPARAM_GOP_TIMLIM), 12);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_BRANCH_LIMIT, 50), 0);
  EXPECT_DOUBLE_EQ(dbl(ZQ_DPARAM_GOP_BRANCH_LIMIT), 50.0);
  EXPECT_EQ(integer(ZQ_IPARAM_GOP_BRANCH_LIMIT), 50);
  // Below -1 is refused and leaves the field as it was.
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_TIMLIM, -2), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_DOUBLE_EQ(dbl(ZQ_DPARAM_GOP_TIMLIM), 12.7);
}

TEST_F(GopParams, EachModelKeepsItsOwnCopy) {
  int rc = 0;
  ZQmodel *other = ZQcreateModel(env_, &rc);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_GOP_RELOPTTOL, 1e-3), 0);
  EXPECT_DOUBLE_EQ(dbl(ZQ_DPARAM_GOP_RELOPTTOL), 1e-3);
  EXPECT_DOUBLE_EQ(dbl(ZQ_DPARAM_GOP_RELOPTTOL, other), 1e-5);
  double env_value = 0;
  ASSERT_EQ(ZQgetEnvDouParameter(env_, ZQ_DPARAM_GOP_RELOPTTOL, &env_value), 0);
  EXPECT_DOUBLE_EQ(env_value, 1e-5);
  ZQdeleteModel(&other);
}

}  // namespace
