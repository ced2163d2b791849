// Fixtures of the MIP working-data suites: an environment with one model,
// loaders for small dense models and the sample files, and a
// reference activity computed from scratch for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/netlib_data.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "tarvo.h"

namespace tarvo_test {

// A model with both records, released after each test.
class MipDataTest : public EnvModelTest {
 protected:
  void TearDown() override {
    lpdata_delete(&lp_);
    ipdata_delete(&ip_);
    EnvModelTest::TearDown();
  }
  // Loads a dense model; continuous when integer is false.
  void load(const DenseMip &d, bool integer = true) {
    ASSERT_EQ(load_dense_mip(model_, d, integer), 0);
  }
  // Loads a sample file of the test data; false when it is absent or does
  // not read.
  bool load_sample(const std::string &name) {
    const std::string path = data_dir() + "/sample/" + name;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return ZQreadMPSFile(model_, path.c_str(), 0) == 0;
  }
  lpdata lp_{};
  ipdata ip_{};
};

}  // namespace tarvo_test
