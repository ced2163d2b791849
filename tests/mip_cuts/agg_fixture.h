// A cut test that runs the aggregation engine: one pass's generator arrays,
// the record a cut is filed in, and an env over them; the arrays are
// released with the test.
#pragma once

#include <algorithm>
#include <random>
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

  // Random values and link marks for the n columns of a pivot choice (x
  // from 0 to 4 in steps of a half, fractionality 0, 0.25 or 0.5, each
  // link mark with probability 1/4) and the columns in random order.
  template <class Rng>
  std::vector<int> scramble_columns(Rng &rng, int n, std::vector<double> &x) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> cols(n);
    for (int j = 0; j < n; ++j) {
      cols[j] = j, x[j] = 0.5 * pick(0, 8);
      cg_.col_frac[j] = 0.25 * pick(0, 2);
      cg_.ivlb_link[j] = pick(0, 3) == 0, cg_.ivub_link[j] = pick(0, 3) == 0;
    }
    std::shuffle(cols.begin(), cols.end(), rng);
    return cols;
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
