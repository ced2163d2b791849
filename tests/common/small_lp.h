// A small LP given by columns, and loading it into a model through the
// public interface.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo.h"

namespace tarvo_test {

struct SmallLp {
  int objsense = 1;
  std::vector<double> c, b, lb, ub;
  std::string types;
  std::vector<int> beg, rows;
  std::vector<double> vals;
};

inline void load_small_lp(ZQmodel *model, const SmallLp &lp) {
  int n = static_cast<int>(lp.c.size()), m = static_cast<int>(lp.b.size());
  std::vector<int> len;
  for (int j = 0; j < n; ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
  ASSERT_EQ(ZQloadLPData(model, m, n, lp.objsense, 0.0, lp.c.data(), lp.b.data(),
                         lp.types.data(), lp.beg[n], lp.beg.data(), len.data(), lp.vals.data(),
                         lp.rows.data(), lp.lb.data(), lp.ub.data()),
            0);
}

}  // namespace tarvo_test
