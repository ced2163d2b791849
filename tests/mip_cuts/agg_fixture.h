// A cut test that runs the aggregation engine: one pass's generator arrays,
// the record a cut is filed in, and an env over them; the arrays are
// released with the test.
#pragma once

#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {

// The pivot ranking's model: eight continuous columns in [0, 4] over rows
// of different lengths, so that columns 0..7 have 3, 2, 1, 1, 2, 3, 1, 2
// nonzeros; column 8 is a binary. Its column types follow.
inline DenseMip ranking_mip() {
  DenseMip d = make_dense_mip(9, 0, 4,
                              {{{1, 1, 0, 0, 1, 1, 0, 1, -4}, 'L', 10},
                               {{1, 0, 1, 0, 0, 1, 1, 0, 0}, 'L', 10},
                               {{1, 1, 0, 1, 1, 1, 0, 1, 0}, 'L', 10}});
  d.ub[8] = 1;
  return d;
}
inline const char *ranking_mip_types() { return "CCCCCCCCB"; }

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
