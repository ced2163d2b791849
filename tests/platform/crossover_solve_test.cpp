// Solves with the sparse basis factor against a dense reference: the
// crossover basis of a small netlib model is built densely from the model
// data and solved by Gaussian elimination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "msk_fixture.h"
#include "netlib_mps.h"

namespace {

std::string netlib_dir() { return std::string(TARVO_TEST_DATA_DIR) + "/netlib"; }

// Dense solve of M x = b by elimination with partial pivoting (M row-major).
std::vector<double> dense_solve(std::vector<double> M, std::vector<double> b, int m) {
  for (int k = 0; k < m; ++k) {
    int p = k;
    for (int i = k + 1; i < m; ++i)
      if (std::fabs(M[i * m + k]) > std::fabs(M[p * m + k])) p = i;
    for (int j = 0; j < m; ++j) std::swap(M[k * m + j], M[p * m + j]);
    std::swap(b[k], b[p]);
    for (int i = k + 1; i < m; ++i) {
      double f = M[i * m + k] / M[k * m + k];
      if (f == 0.0) continue;
      for (int j = k; j < m; ++j) M[i * m + j] -= f * M[k * m + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(m);
  for (int k = m - 1; k >= 0; --k) {
    double s = b[k];
    for (int j = k + 1; j < m; ++j) s -= M[k * m + j] * x[j];
    x[k] = s / M[k * m + k];
  }
  return x;
}

class CrossoverSolve : public ::testing::TestWithParam<int> {};

TEST_P(CrossoverSolve, SparseSolvesAgreeWithADenseReference) {
  if (!std::filesystem::exists(netlib_dir() + "/sc105.mps.gz"))
    GTEST_FAIL() << "netlib models not found under " << netlib_dir();
  const int plus_one = GetParam();
  netlib_mps::Model mod;
  ASSERT_TRUE(netlib_mps::read(netlib_dir() + "/sc105.mps.gz", mod));
  MSKenv_t env = nullptr;
  MSKtask_t task = nullptr;
  ASSERT_EQ(MSK_makeenv(&env, nullptr), MSK_RES_OK);
  ASSERT_EQ(MSK_maketask(env, mod.m, mod.n, &task), MSK_RES_OK);
  ASSERT_EQ(netlib_mps::load(task, mod), MSK_RES_OK);
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_INTPNT_BASIS", 1), MSK_RES_OK);
  ASSERT_EQ(MSK_optimize(task), MSK_RES_OK);
  ASSERT_EQ(MSK_putnaintparam(task, "MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE", plus_one), MSK_RES_OK);
  const int m = mod.m;
  std::vector<int> head(m);
  ASSERT_EQ(MSK_initbasissolve(task, head.data()), MSK_RES_OK);

  // B row-major: column p holds the column of head[p].
  std::vector<double> B(static_cast<size_t>(m) * m, 0.0), BT(B.size());
  for (int p = 0; p < m; ++p) {
    int v = head[p];
    if (v < m) {
      B[v * m + p] = plus_one ? 1.0 : -1.0;
    } else {
      for (int k = mod.colstart[v - m]; k < mod.colstart[v - m + 1]; ++k)
        B[mod.rowidx[k] * m + p] = mod.vals[k];
    }
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) BT[j * m + i] = B[i * m + j];

  // Right-hand sides: unit vectors at both ends and a mixed sparse one.
  std::vector<std::vector<std::pair<int, double>>> rhs = {
      {{0, 1.0}}, {{m - 1, -2.0}}, {{1, 0.5}, {m / 2, -3.0}, {m - 2, 7.0}}};
  for (int transp = 0; transp < 2; ++transp)
    for (const auto &b : rhs) {
      std::vector<double> val(m, 0.0), dense_b(m, 0.0);
      std::vector<int> sub(m);
      int nz = 0;
      for (const auto &e : b) {
        sub[nz++] = e.first;
        val[e.first] = e.second;
        dense_b[e.first] = e.second;
      }
      ASSERT_EQ(MSK_solvewithbasis(task, transp, &nz, sub.data(), val.data()), MSK_RES_OK);
      std::vector<double> ref = dense_solve(transp ? BT : B, dense_b, m);
      std::vector<double> got(m, 0.0);
      std::vector<char> listed(m, 0);
      for (int k = 0; k < nz; ++k) {
        ASSERT_GE(sub[k], 0);
        ASSERT_LT(sub[k], m);
        listed[sub[k]] = 1;
        got[sub[k]] = val[sub[k]];
      }
      double scale = 1;
      for (double x : ref) scale = std::max(scale, std::fabs(x));
      for (int i = 0; i < m; ++i) {
        EXPECT_NEAR(got[i], ref[i], 1e-10 * scale) << "transp " << transp << " entry " << i;
        // Entries left out of the list must be zero in val as well.
        if (!listed[i]) {
          EXPECT_EQ(val[i], 0.0) << "transp " << transp << " entry " << i;
        }
      }
    }
  MSK_deletetask(&task);
  MSK_deleteenv(&env);
}

INSTANTIATE_TEST_SUITE_P(BothLogicalSigns, CrossoverSolve, ::testing::Values(0, 1));

using msk_test::kInf;
class CrossoverBasisSolve : public msk_test::MskTask {};

TEST_F(CrossoverBasisSolve, SingularBasisIsRefusedAndLeavesNoFactor) {
  // x0 + x1 <= 4, 2 x0 + 2 x1 >= -2: the columns of x0 and x1 are parallel.
  load(2, 2, {1, 1}, {1, 1, 2, 2}, {MSK_BK_UP, MSK_BK_LO}, {-kInf, -2}, {4, kInf},
       {MSK_BK_FR, MSK_BK_FR}, {-kInf, -kInf}, {kInf, kInf});
  int head[2];
  int skc[] = {MSK_SK_UPR, MSK_SK_LOW}, skx[] = {MSK_SK_BAS, MSK_SK_BAS};
  ASSERT_EQ(MSK_putsolution(task, MSK_SOL_BAS, skc, skx, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_OK);
  EXPECT_EQ(MSK_initbasissolve(task, head), MSK_RES_ERR_BASIS);
  double val[2] = {1, 1};
  int sub[2] = {0, 1}, nz = 2;
  EXPECT_EQ(MSK_solvewithbasis(task, 0, &nz, sub, val), MSK_RES_ERR_BASIS);
  // A regular basis {x0, constraint 1} then solves: B = [[1, 0], [2, -1]].
  int skc2[] = {MSK_SK_UPR, MSK_SK_BAS}, skx2[] = {MSK_SK_BAS, MSK_SK_LOW};
  ASSERT_EQ(MSK_putsolution(task, MSK_SOL_BAS, skc2, skx2, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
            MSK_RES_OK);
  ASSERT_EQ(MSK_initbasissolve(task, head), MSK_RES_OK);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[1], 2);
  // Positions: 0 is constraint 1 (-e_1), 1 is x0 (1, 2). B x = (3, 4):
  // x0 = 3, -xc = 4 - 6 so position 0 holds 2.
  double v2[2] = {3, 4};
  ASSERT_EQ(MSK_solvewithbasis(task, 0, &nz, sub, v2), MSK_RES_OK);
  ASSERT_EQ(nz, 2);
  EXPECT_NEAR(v2[0], 2, 1e-14);
  EXPECT_NEAR(v2[1], 3, 1e-14);
}

}  // namespace
