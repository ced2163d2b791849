// Stochastic parameters: defaults as a host reads them, the accepted values
// of each type (a refused value keeps the old one), the two name formats,
// the typed entry points' id sets, and which blocks a setting reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "model/model.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

// Neither kind of value answers to this id: the generic getter says the information is not
// available, while the generic setter says out of range.
constexpr int kNotAParameter = 6610;

// Each test starts from a new environment and model, so a value set in one test cannot show up as
// a default in the next.
class StocParams : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  // The model goes before the environment it was created from. The null checks matter because
  // gtest runs TearDown even when an assertion in SetUp stopped it halfway.
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // The odd starting value makes a getter that answers 0 without writing anything visible as a
  // wrong result. The check is EXPECT because gtest's fatal assertions cannot be used in a
  // function that returns a value.
  int get_int(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetModelStocIntParameter(model_, id, &v), 0) << id;
    return v;
  }
  double get_dou(int id) {
    double v = -12345;
    EXPECT_EQ(ZQgetModelStocDouParameter(model_, id, &v), 0) << id;
    return v;
  }
  // The buffer has to hold the longest format the setter takes, 254 characters plus the
  // terminator.
  std::string get_text(int id) {
    char buf[256] = {};
    EXPECT_EQ(ZQgetModelStocParameter(model_, id, buf), 0) << id;
    return buf;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// The doubles are compared exactly on purpose: a default is a stored constant, not a computed
// result, so the same literal must come back bit for bit.
TEST_F(StocParams, DefaultsAsReadByAHost) {
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_RG_SEED), 1031);
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_MAX_NUMSCENS), 40000);
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_PRINT_LEVEL), 2);
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_METHOD), -1);
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_BENCHMARK_SCEN), -2);
  EXPECT_EQ(get_dou(ZQ_DPARAM_STOC_RELOPTTOL), 1e-7);
  EXPECT_EQ(get_dou(ZQ_DPARAM_STOC_INFBND), 1e9);
  EXPECT_EQ(get_dou(ZQ_DPARAM_STOC_SBD_OBJCUTVAL), -1e30);
  EXPECT_EQ(get_text(ZQ_SPARAM_STOC_FMT_NODE_NAME), "_ND%06d");
  EXPECT_EQ(get_text(ZQ_SPARAM_STOC_FMT_SCENARIO_NAME), "_SC%06d");
}

// The rows run in order on one model, so a refusal is checked against whatever the earlier rows
// left. METHOD starts at -1, refuses 3 and stays -1, then becomes 4 and then 2; DEQOPT takes 10
// and must still read 10 after 5 is refused.
TEST_F(StocParams, IntegerValuesAcceptedAndRefused) {
  struct Case {
    int id, value, expect;
  } cases[] = {
      {ZQ_IPARAM_STOC_METHOD, 3, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_IPARAM_STOC_METHOD, 4, 0},
      {ZQ_IPARAM_STOC_METHOD, 2, 0},
      {ZQ_IPARAM_STOC_DETEQ_TYPE, 2, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_IPARAM_STOC_RG_SEED, 0, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_IPARAM_STOC_RG_SEED, 7, 0},
      {ZQ_IPARAM_STOC_BENCHMARK_SCEN, 0, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_IPARAM_STOC_DEQOPT, 10, 0},
      {ZQ_IPARAM_STOC_DEQOPT, 5, ZQERR_PARAMETER_OUT_OF_RANGE},
  };
  for (const Case &c : cases) {
    // The old value is read again for each row, since an accepted row changes what the next
    // refusal has to preserve.
    const int before = get_int(c.id);
    EXPECT_EQ(ZQsetModelStocIntParameter(model_, c.id, c.value), c.expect) << c.id;
    EXPECT_EQ(get_int(c.id), c.expect ? before : c.value) << c.id;
  }
}

// The rows sit at the edges of the ranges. A time limit of -1 is taken although -0.5 is not, the
// relative tolerance refuses both 0 and 1, and BIGM takes 1 but neither 0.5 nor 1e30. NaN has rows
// of its own because it compares false with every bound, so a test for "too small or too large"
// alone would let it pass.
TEST_F(StocParams, DoubleValuesAcceptedAndRefused) {
  struct Case {
    int id;
    double value;
    int expect;
  } cases[] = {
      {ZQ_DPARAM_STOC_TIME_LIM, -0.5, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_TIME_LIM, 0.0, 0},
      {ZQ_DPARAM_STOC_TIME_LIM, -1.0, 0},
      {ZQ_DPARAM_STOC_RELOPTTOL, 0.0, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_RELOPTTOL, 1.0, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_BIGM, 0.5, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_BIGM, 1e30, ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_BIGM, 1.0, 0},
      {ZQ_DPARAM_STOC_INFBND, std::nan(""), ZQERR_PARAMETER_OUT_OF_RANGE},
      {ZQ_DPARAM_STOC_SBD_OBJCUTVAL, std::nan(""), ZQERR_PARAMETER_OUT_OF_RANGE},
  };
  for (const Case &c : cases) {
    const double before = get_dou(c.id);
    EXPECT_EQ(ZQsetModelStocDouParameter(model_, c.id, c.value), c.expect) << c.id;
    // NaN never becomes the expected value here, which would fail since NaN is unequal to itself:
    // its rows are refusals, and they compare with the old value.
    EXPECT_EQ(get_dou(c.id), c.expect ? before : c.value) << c.id;
  }
}

// The formats are handed to printf with one integer, so only a format with
// exactly one integer conversion is taken.
TEST_F(StocParams, NameFormatsNeedOneIntegerConversion) {
  // In the second row %% prints a percent sign and does not count, and flags, width and precision
  // are allowed. The refused rows would each make printf misbehave with a single int: %*d takes a
  // second argument for the width, %ld reads a long, %s and %n take a pointer, and a lone % is an
  // incomplete conversion.
  struct Case {
    const char *format;
    int expect;
  } cases[] = {
      {"ND_%d", 0},
      {"%%x%-8.3i", 0},
      {"plain", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%d_%d", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%s", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%*d", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%ld", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%d%n", ZQERR_PARAMETER_OUT_OF_RANGE},
      {"%", ZQERR_PARAMETER_OUT_OF_RANGE},
  };
  for (const Case &c : cases) {
    const std::string before = get_text(ZQ_SPARAM_STOC_FMT_SCENARIO_NAME);
    char buf[64];
    std::strcpy(buf, c.format);
    EXPECT_EQ(ZQsetModelStocParameter(model_, ZQ_SPARAM_STOC_FMT_SCENARIO_NAME, buf), c.expect)
        << c.format;
    EXPECT_EQ(get_text(ZQ_SPARAM_STOC_FMT_SCENARIO_NAME), c.expect ? before : c.format);
  }
  // Two characters of conversion and 252 of filler give 254, the longest text taken; one more is
  // refused.
  std::string longest = "%d" + std::string(252, 'x');
  EXPECT_EQ(ZQsetModelStocParameter(model_, ZQ_SPARAM_STOC_FMT_NODE_NAME, longest.data()), 0);
  std::string over = longest + "x";
  EXPECT_EQ(ZQsetModelStocParameter(model_, ZQ_SPARAM_STOC_FMT_NODE_NAME, over.data()),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  // The refused text differs from the stored one only in its last character, so a setter that cut
  // it to fit would also pass this line; the return code above tells the two apart.
  EXPECT_EQ(get_text(ZQ_SPARAM_STOC_FMT_NODE_NAME), longest);
}

// An id of the other type is refused even when the value itself would be fine, such as 1 for the
// time limit through the integer setter.
TEST_F(StocParams, TypedEntryPointsKeepToTheirIdSets) {
  int i = 0;
  double d = 0;
  EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_DPARAM_STOC_TIME_LIM, 1),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetModelStocDouParameter(model_, ZQ_IPARAM_STOC_RG_SEED, 1.0),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetModelStocDouParameter(model_, ZQ_IPARAM_STOC_RG_SEED, &d),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetModelStocParameter(model_, kNotAParameter, &i), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQsetModelStocParameter(model_, kNotAParameter, &i), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQgetModelStocIntParameter(nullptr, ZQ_IPARAM_STOC_RG_SEED, &i),
            ZQERR_ILLEGAL_NULL_POINTER);
  // The environment is valid here, so the code answers for the missing value pointer and not for
  // the handle.
  EXPECT_EQ(ZQsetEnvStocParameter(env_, ZQ_IPARAM_STOC_RG_SEED, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // The generic model setters reach the same block.
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 5), 0);
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_PRINT_LEVEL), 5);
}

TEST_F(StocParams, EnvironmentValuesReachOnlyLaterModels) {
  int seed = 77;
  ASSERT_EQ(ZQsetEnvStocParameter(env_, ZQ_IPARAM_STOC_RG_SEED, &seed), 0);
  int back = 0;
  ASSERT_EQ(ZQgetEnvStocParameter(env_, ZQ_IPARAM_STOC_RG_SEED, &back), 0);
  EXPECT_EQ(back, 77);
  // The fixture's model was created before the seed was changed and keeps the default.
  EXPECT_EQ(get_int(ZQ_IPARAM_STOC_RG_SEED), 1031);
  int rc = 0;
  // A model takes its values from the environment when it is created, so this one starts with 77.
  ZQmodel *later = ZQcreateModel(env_, &rc);
  ASSERT_NE(later, nullptr) << rc;
  int v = 0;
  EXPECT_EQ(ZQgetModelStocIntParameter(later, ZQ_IPARAM_STOC_RG_SEED, &v), 0);
  EXPECT_EQ(v, 77);
  // The fixture does not know this model, so it is deleted here, before TearDown deletes the
  // environment it belongs to.
  ZQdeleteModel(&later);
}

// The stochastic data keep a block of their own, seeded from the model's;
// later settings through the model reach both, a refused one neither.
TEST_F(StocParams, SettingsReachTheDataBlock) {
  // This is set before the data exist, so the 40 seen below can only have come from the copy made
  // at allocation.
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ITER_LIM, 40), 0);
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  SPData *data = model_->spdata;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->spPam->stoc_iter_lim, 40);
  // The data block exists by now, so this value has to be written to both blocks by the setter
  // itself.
  ASSERT_EQ(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 1e5), 0);
  EXPECT_EQ(data->spPam->stoc_bigm, 1e5);
  EXPECT_NE(ZQsetModelStocDouParameter(model_, ZQ_DPARAM_STOC_BIGM, 0.5), 0);
  EXPECT_EQ(data->spPam->stoc_bigm, 1e5);
  EXPECT_EQ(get_dou(ZQ_DPARAM_STOC_BIGM), 1e5);
}

}  // namespace
