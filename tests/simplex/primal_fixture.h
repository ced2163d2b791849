// A fixture for tests of the primal's own record: an environment, a model,
// the record built from the model's data, and the model's log collected
// on request.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/env_model_fixture.h"
#include "common/small_lp.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace tarvo_test {

class PrimalRecordTest : public EnvModelTest {
 protected:
  void TearDown() override {
    primal_freeglp(p_);
    p_ = nullptr;
    EnvModelTest::TearDown();
  }
  // Loads lp into the model and builds the record from it, with the
  // primal's own work arrays set as its first step finds them.
  void build(const SmallLp &lp) {
    load_small_lp(model_, lp);
    int err = 0;
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr) << err;
    primal_own_work(p_);
  }
  void capture_log() { ZQsetModelLogfunc(model_, append_line, &log_); }
  pglp *p_ = nullptr;
  std::string log_;

 private:
  static int append_line(ZQmodel *, const char *line, void *user) {
    static_cast<std::string *>(user)->append(line);
    return 0;
  }
};

}  // namespace tarvo_test
