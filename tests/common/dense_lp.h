// A linear model given by dense rows, loaded column-wise through the public
// interface: the common fixture of the small LP, cone and barrier tests.
#pragma once

#include <vector>

#include "tarvo.h"

namespace tarvo_test {

// min (sense 1) or max (-1) c'x over rows a (each of c.size() entries) with
// types and right-hand sides b, bounds lb and ub. Returns the load's error.
inline int load_dense_lp(ZQmodel *model, int sense, const std::vector<double> &c,
                         const std::vector<std::vector<double>> &a, const char *types,
                         const std::vector<double> &b, const std::vector<double> &lb,
                         const std::vector<double> &ub) {
  const int m = static_cast<int>(a.size()), n = static_cast<int>(c.size());
  std::vector<int> beg{0}, rows;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i)
      if (a[i][j] != 0) rows.push_back(i), vals.push_back(a[i][j]);
    beg.push_back(static_cast<int>(rows.size()));
  }
  return ZQloadLPData(model, m, n, sense, 0.0, c.data(), m ? b.data() : nullptr,
                      m ? types : nullptr, static_cast<int>(vals.size()), beg.data(), nullptr,
                      vals.data(), rows.data(), lb.data(), ub.data());
}

}  // namespace tarvo_test
