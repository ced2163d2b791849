// A fixture for coefficient reduction on a single row: the model holds the
// row alone, and zqcred reduces it at a given point.
#pragma once

#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {

class CoefRedRowTest : public CutTest {
 protected:
  // zqcred on the >= row over [0, ub] at x (the model holds just the row).
  dense_cut reduce(const MixedRow &row, const std::vector<double> &x) {
    dense_cut r;
    EXPECT_TRUE(fresh_model());
    DenseMip d = make_dense_mip(static_cast<int>(row.coef.size()), 0, 1,
                                {DenseRow{row.coef, row.sense, row.rhs}});
    d.lb = row.lb, d.ub = row.ub;
    load(d, row.types);
    const int n = static_cast<int>(row.coef.size());
    std::vector<int> ind(n);
    for (int j = 0; j < n; ++j) ind[j] = j;
    std::vector<double> a(row.coef), xs(x), lb(row.lb), u(row.ub);
    r.c.assign(n, 0.0);
    zqcred(search_view_of(&b_), n, a.data(), xs.data(), nullptr, lb.data(), row.rhs, 0.01, 1e-4, -1,
           u.data(), r.c.data(), &r.rhs, ind.data(), &r.sense, nullptr);
    return r;
  }
};

}  // namespace tarvo_test
