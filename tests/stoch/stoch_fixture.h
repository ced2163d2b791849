// Fixture of the stochastic-data tests: an environment and a model whose log
// is collected, small dense linear models loaded in any row and column
// order, and the "staged LP" step (stages, then the stochastic parameters
// with null arrays, which splits the core).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruct/lists_fixture.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace stoch_test {

// A linear model given row by row, dense.
struct DenseLp {
  int m = 0, n = 0;
  std::vector<double> a;  // m x n, row-major
  std::vector<double> rhs, cost, lb, ub;
  std::string types;
};

// Two stages: row 0 and columns 0, 1 in stage 0; rows 1, 2 and columns 2, 3
// in stage 1.
//   r0:   x0 +  x1             <= 10
//   r1: 2 x0        + x2       >= 3
//   r2:         x1  +    3 x3  =  5
inline DenseLp two_stage_lp() {
  DenseLp lp;
  lp.m = 3, lp.n = 4;
  lp.a = {1, 1, 0, 0,  //
          2, 0, 1, 0,  //
          0, 1, 0, 3};
  lp.rhs = {10, 3, 5};
  lp.types = "LGE";
  lp.cost = {1, 2, 0.5, 4};
  lp.lb = {0, 0, 0, 0};
  lp.ub = {5, 6, 7, 8};
  return lp;
}

class StochTest : public tarvo_test::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ASSERT_EQ(ZQsetModelLogfunc(model_, &StochTest::record, this), 0);
  }
  static int record(ZQmodel *, const char *line, void *self) {
    static_cast<StochTest *>(self)->log_ += line;
    return 0;
  }
  int load(const DenseLp &lp) {
    std::vector<int> beg, rows;
    std::vector<double> vals;
    for (int j = 0; j < lp.n; ++j) {
      beg.push_back(static_cast<int>(rows.size()));
      for (int i = 0; i < lp.m; ++i)
        if (double v = lp.a[static_cast<size_t>(i * lp.n + j)]; v != 0) rows.push_back(i), vals.push_back(v);
    }
    beg.push_back(static_cast<int>(rows.size()));
    return ZQloadLPData(model_, lp.m, lp.n, ZQ_MIN, 0, lp.cost.data(), lp.rhs.data(),
                        lp.types.c_str(), static_cast<int>(rows.size()), beg.data(), nullptr,
                        vals.data(), rows.data(), lp.lb.data(), lp.ub.data());
  }
  // Stages, then the split; returns the split's code.
  int staged(int T, const std::vector<int> &rows, const std::vector<int> &cols) {
    if (int rc = ZQloadStageData(model_, T, rows.data(), cols.data())) return rc;
    return ZQloadStocParData(model_, nullptr, nullptr);
  }
  SPCore &core() { return model_->spdata->core; }
  SPEventTree &events() { return model_->spdata->stoc; }
  std::string log_;
};

}  // namespace stoch_test
