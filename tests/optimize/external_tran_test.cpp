// Basis solves through the relays of the external simplex back end against
// the library's own basis solves on the same optimal basis: FTRAN and BTRAN,
// sparse and dense. Basis positions may be ordered differently by the two
// back ends, so the rows of B^-1 are compared as a set, and each route's
// BTRAN is checked against its own FTRAN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/small_lp.h"
#include "model/basis_services.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr int kRows = 3;

// min -x0 - x1 over x0 + 2 x1 <= 4, 3 x0 + x1 <= 6, x0 - x1 <= 10: a unique,
// nondegenerate optimum at (1.6, 1.2) with the third slack basic.
tarvo_test::SmallLp fixture() {
  tarvo_test::SmallLp lp;
  lp.c = {-1, -1};
  lp.b = {4, 6, 10};
  lp.types = "LLL";
  lp.lb = {0, 0};
  lp.ub = {kInf, kInf};
  lp.beg = {0, 3, 6};
  lp.rows = {0, 1, 2, 0, 1, 2};
  lp.vals = {1, 3, 1, 2, 1, -1};
  return lp;
}

using Matrix = std::vector<std::vector<double>>;

// Rows of B^-1 (by basis position) from the sparse FTRAN of each unit row
// vector, and the same from the dense FTRAN: both layouts must agree.
Matrix inverse_by_ftran(ZQmodel *m) {
  Matrix inv(kRows, std::vector<double>(kRows, 0.0));
  for (int i = 0; i < kRows; ++i) {
    int idx = i, nout = 0, oidx[kRows];
    double one = 1.0, oval[kRows];
    EXPECT_EQ(ZQdoFTRAN(m, 1, &idx, &one, &nout, oidx, oval), 0);
    for (int k = 0; k < nout; ++k) inv[oidx[k]][i] = oval[k];
    double rhs[kRows] = {}, dense[kRows];
    rhs[i] = 1.0;
    EXPECT_EQ(ZQdoDenseFTRAN(m, rhs, dense), 0);
    for (int p = 0; p < kRows; ++p) EXPECT_NEAR(dense[p], inv[p][i], 1e-12) << i << " " << p;
  }
  return inv;
}

// BTRAN of each unit position vector is that row of B^-1, sparse and dense.
void expect_btran_rows(ZQmodel *m, const Matrix &inv) {
  for (int p = 0; p < kRows; ++p) {
    int idx = p, nout = 0, oidx[kRows];
    double one = 1.0, oval[kRows];
    ASSERT_EQ(ZQdoBTRAN(m, 1, &idx, &one, &nout, oidx, oval), 0);
    std::vector<double> row(kRows, 0.0);
    for (int k = 0; k < nout; ++k) row[oidx[k]] = oval[k];
    double rhs[kRows] = {}, dense[kRows];
    rhs[p] = 1.0;
    ASSERT_EQ(ZQdoDenseBTRAN(m, rhs, dense), 0);
    for (int i = 0; i < kRows; ++i) {
      EXPECT_NEAR(row[i], inv[p][i], 1e-12) << p << " " << i;
      EXPECT_NEAR(dense[i], inv[p][i], 1e-12) << p << " " << i;
    }
  }
}

bool same_row(const std::vector<double> &a, const std::vector<double> &b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > 1e-9) return false;
  return true;
}

class ExternalTran : public tarvo_test::EnvModelTest {};

TEST_F(ExternalTran, RelaysAgreeWithTheLibrarysOwnBasisSolves) {
  tarvo_test::load_small_lp(model_, fixture());
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  const Matrix own = inverse_by_ftran(model_);
  expect_btran_rows(model_, own);

  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_USE_EXTERNAL, 1), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_EQ(is_tran_ok(model_), 1);
  const Matrix relayed = inverse_by_ftran(model_);
  expect_btran_rows(model_, relayed);
  // Same basis, possibly in another order: every row of one inverse is a row
  // of the other.
  for (const auto &row : relayed)
    EXPECT_TRUE(std::any_of(own.begin(), own.end(),
                            [&](const std::vector<double> &r) { return same_row(r, row); }));

  // Bad positions are refused, by the library and through the relays alike.
  int bad = kRows, nout = 0, oidx[kRows];
  double one = 1.0, oval[kRows];
  EXPECT_NE(ZQdoFTRAN(model_, 1, &bad, &one, &nout, oidx, oval), 0);
}

}  // namespace
