// A test fixture holding one environment and one model, created before each
// test and released after it. Uses the public header only, so the api/ suite
// (linked against the shared library) can include it.
#pragma once

#include <gtest/gtest.h>

#include "tarvo.h"

namespace tarvo_test {

class EnvModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

}  // namespace tarvo_test
