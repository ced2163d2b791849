// Shared set-up of the feasibility-pump tests: one environment and model, a
// small dense MIP loaded into it and a search record loaded on it (the
// record's integer data, bounds and matrices are what the pump's components
// read), released after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnbdata.h"
#include "model/model.h"

namespace tarvo_test {

class PumpTest : public EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  // Loads d (types: one letter per column, empty for all integer) and the
  // search record on it.
  void load(const DenseMip &d, const std::string &types = "") {
    ASSERT_EQ(load_dense_mip(model_, d, types.empty()), 0);
    if (!types.empty()) {
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    }
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_),
              0);
    loaded_ = true;
  }
  // Position of column j in the integer list.
  int pos(int j) const { return b_.ip.intmap[j]; }

  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024] = {};
};

// n binaries in one knapsack row sum(a_j x_j) <= cap.
inline DenseMip knapsack(const std::vector<double> &a, double cap, const std::vector<double> &cost) {
  const int n = static_cast<int>(a.size());
  return make_dense_mip(n, 0, 1, {{a, 'L', cap}}, cost, -1);
}

}  // namespace tarvo_test
