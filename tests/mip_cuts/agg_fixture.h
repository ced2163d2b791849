// A cut test that runs the aggregation engine: one pass's generator arrays,
// the record a cut is filed in, and an env over them; the arrays are
// released with the test.
#pragma once

#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {

class AggCutTest : public CutTest {
 protected:
  void TearDown() override {
    delete_cutgenar(&cg_);
    CutTest::TearDown();
  }

  cutgenar cg_{};
  cut_stats stats_{};
  best_cut best_{};
  std::vector<int> bind_;
  std::vector<double> bval_;
  agg_env E_;
  int filed_ = 0;
};

}  // namespace tarvo_test
