// The least-squares repair of a correlation matrix, its place in the repair
// order after the alternating projections, and the nearest positive
// semidefinite form of a model's quadratic block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "env/env.h"
#include "foundation/lmat.h"
#include "funcs/correlation.h"
#include "tarvo.h"

namespace {

// Bits of the repair method mask, which can be combined: 4 | 16 enables both repairs.
constexpr int kAltp = 4, kLeastSquares = 16;
constexpr double kShift = 1e-6;  // default diagonal shift

// The target with off-diagonals 0.9, 0.9 and -0.9 among three variables is
// not positive semidefinite; its nearest correlation matrix has 0.5, 0.5
// and -0.5 there (and is singular).
const double kBad[3][3] = {{1, 0.9, 0.9}, {0.9, 1, -0.9}, {0.9, -0.9, 1}};
// The eigenvalues of kBad are 1.9, 1.9 and -0.8; here they are 1.5, 1.5 and 0, so the negative one
// has been lifted just to the boundary.
const double kNearest[3][3] = {{1, 0.5, 0.5}, {0.5, 1, -0.5}, {0.5, -0.5, 1}};

// Each test gets its own environment, so parameters changed in one test do not reach the next. The
// environment also holds the list of models, which lets a test detect a temporary model left
// behind by a repair.
class CorrelationLsqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    bad_.resize(3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) bad_.at(i, j) = kBad[i][j];
  }
  void TearDown() override { ZQdeleteEnv(&env_); }
  // A failed assertion here leaves this helper but not the calling test, which carries on with the
  // old mask.
  void methods(int mask) { ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_METHOD, mask), 0); }
  // Counts by walking the environment's linked list, so a solver model that was not deleted shows
  // up as an extra one.
  int live_models() const {
    int k = 0;
    for (const ZQenvModelNode *p = env_->modelList; p; p = p->next) ++k;
    return k;
  }
  // The diagonal is held to 1e-12 because it is fixed by the repair, while the off-diagonals come
  // out of an iterative solve and get 1e-4.
  void expect_nearest(const FuncsDenseSym &Y, double diag) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(Y.at(i, j), i == j ? diag : kNearest[i][j], i == j ? 1e-12 : 1e-4)
            << i << "," << j;
  }
  ZQenv *env_ = nullptr;
  FuncsDenseSym bad_;
};

TEST_F(CorrelationLsqTest, LeastSquaresGivesTheNearestCorrelationMatrix) {
  methods(kLeastSquares);
  FuncsCorrFactor F;
  FuncsDenseSym Y;
  ASSERT_EQ(funcs_repair_correlation(env_, bad_, &F, &Y), 0);
  // The shift matters because the nearest matrix is singular: it raises the zero eigenvalue to
  // 1e-6, so that a full factor exists.
  expect_nearest(Y, 1 + kShift);
  // F is the factor of the repaired matrix: C C' e_0 gives its first column.
  double e[3] = {1, 0, 0}, y[3], z[3];
  // This loop does one of the two triangular products by hand and ZQI_samp_fmultv does the other,
  // so z must equal the first column of Y.
  for (int i = 0; i < 3; ++i) {
    y[i] = 0;
    for (int k = 0; k < 3; ++k) y[i] += F.c[static_cast<size_t>(i) * 3 + k] * e[k];
  }
  ZQI_samp_fmultv(&F, y, z);
  EXPECT_NEAR(z[0], Y.at(0, 0), 1e-9);
  EXPECT_NEAR(z[1], Y.at(1, 0), 1e-9);
  EXPECT_NEAR(z[2], Y.at(2, 0), 1e-9);
  EXPECT_EQ(live_models(), 0);
}

TEST_F(CorrelationLsqTest, RepairOrderRunsTheLeastSquaresModelAfterFailedProjections) {
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_ITERLIM, 0), 0);
  FuncsCorrFactor F;
  FuncsDenseSym Y;
  // Without iterations the projections only shift the diagonal: not enough.
  EXPECT_EQ(ZQI_solve_ncm_altp(env_, &F, bad_, &Y), ZQERR_NOT_CONVEX);
  // With the projections alone enabled their failure is passed on; adding the second bit lets the
  // least-squares model take over after it.
  methods(kAltp);
  EXPECT_EQ(funcs_repair_correlation(env_, bad_, &F, &Y), ZQERR_NOT_CONVEX);
  methods(kAltp | kLeastSquares);
  ASSERT_EQ(funcs_repair_correlation(env_, bad_, &F, &Y), 0);
  expect_nearest(Y, 1 + kShift);  // the projections' answer would keep 0.9
  // An empty mask means no repair is tried, and the indefinite target itself is reported.
  methods(0);
  EXPECT_EQ(funcs_repair_correlation(env_, bad_, &F, &Y), ZQERR_NOT_CONVEX);
}

TEST_F(CorrelationLsqTest, InductionWithAnIndefiniteTargetUnderTheLeastSquaresBit) {
  int rc = 0;
  RG *rg = ZQcreateRG(env_, -1);
  // A fixed seed keeps the samples the same from run to run.
  ZQsetRGSeed(rg, 77);
  std::vector<ZQsamp *> s(3);
  for (auto &p : s) {
    p = ZQsampCreate(env_, 811, &rc);
    ZQsampSetDistrParam(p, 0, 0);
    ZQsampSetDistrParam(p, 1, 1);
    ZQsampSetRG(p, rg);
    ASSERT_EQ(ZQsampGenerate(p, 1, 200), 0);
  }
  // The diagonal comes first, then entries (1,0), (2,0) and (2,1) of the lower triangle, which
  // together are kBad again.
  int rows[6] = {0, 1, 2, 1, 2, 2}, cols[6] = {0, 1, 2, 0, 0, 1};
  double vals[6] = {1, 1, 1, 0.9, 0.9, -0.9};
  methods(0);
  EXPECT_EQ(ZQsampInduceCorrelation(s.data(), 3, ZQ_CORR_PEARSON, 6, rows, cols, vals),
            ZQERR_NOT_CONVEX);
  // The same samples are used again, so this also shows that the refused call left them usable.
  methods(kLeastSquares);
  EXPECT_EQ(ZQsampInduceCorrelation(s.data(), 3, ZQ_CORR_PEARSON, 6, rows, cols, vals), 0);
  ZQdisposeRG(&rg);
}

// On random indefinite targets the least-squares model reaches the nearest
// correlation matrix: as near as the alternating projections run to
// convergence, which find it too.
TEST_F(CorrelationLsqTest, LeastSquaresMatchesConvergedProjectionsOnRandomTargets) {
  // A high iteration limit and a tight tolerance make the projections a converged reference for
  // the other method.
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_ITERLIM, 10000), 0);
  ASSERT_EQ(ZQsetEnvDouParameter(env_, ZQ_DPARAM_SAMP_NCM_OPTTOL, 1e-12), 0);
  std::mt19937 gen(2024);
  // Maps the generator's range onto [-1, 1]: 0 gives -1 and the maximum gives 1.
  auto unit = [&] { return 2.0 * gen() / std::mt19937::max() - 1.0; };
  // Distance to M, each repair's own diagonal shift taken off.
  auto dist = [](const FuncsDenseSym &A, const FuncsDenseSym &M, double shift) {
    double s = 0;
    for (int i = 0; i < A.n; ++i)
      for (int j = 0; j < A.n; ++j) {
        const double d = A.at(i, j) - (i == j ? shift : 0) - M.at(i, j);
        s += d * d;
      }
    return std::sqrt(s);
  };
  int tried = 0;
  for (int n = 4; n <= 8; ++n) {
    SCOPED_TRACE(n);
    FuncsDenseSym M;
    M.resize(n);
    for (int i = 0; i < n; ++i) {
      M.at(i, i) = 1;
      for (int j = 0; j < i; ++j) M.at(i, j) = M.at(j, i) = unit();
    }
    FuncsCorrFactor F;
    int status = 0;
    funcs_factor_cholesky(M, &F, &status);
    // Status 2 means the factorization found the matrix positive definite, so there is nothing to
    // repair and the size is skipped.
    if (status == 2) continue;
    ++tried;
    FuncsDenseSym Ya, Yl;
    ASSERT_EQ(ZQI_solve_ncm_altp(env_, &F, M, &Ya), 0);
    ASSERT_EQ(funcs_solve_mininorm_psd(env_, &F, M, &Yl), 0);
    // The projections' result carries twice the diagonal shift, the least-squares one a single
    // shift. Both are removed before the distances are compared.
    EXPECT_NEAR(dist(Yl, M, kShift), dist(Ya, M, 2 * kShift), 1e-4);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(Yl.at(i, i), 1 + kShift, 1e-12);
  }
  // Guards against the skip above emptying the test: at least three of the five sizes must have
  // needed a repair.
  EXPECT_GE(tried, 3);
  EXPECT_EQ(live_models(), 0);
}

// The repaired matrix keeps the storage kind of the one given, which the
// repair leaves as it was.
TEST_F(CorrelationLsqTest, MatrixFormKeepsTheStorageKindAndTheCallersMatrix) {
  for (int kind : {LMAT_DENSE_FULL, LMAT_DENSE_PACKED, 0}) {
    SCOPED_TRACE(kind);
    int rows[6] = {0, 1, 2, 1, 2, 2}, cols[6] = {0, 0, 0, 1, 1, 2};
    double vals[6] = {1, 0.9, 0.9, 1, -0.9, 1};
    lmat *M = nullptr;
    ASSERT_EQ(ZQI_loadTargetCorr2Mat(3, vals, rows, cols, 6, &M, kind == 0 ? 0 : kind), 0);
    // Full storage holds all nine entries; the packed and sparse forms hold the six of the lower
    // triangle.
    const int len = kind == LMAT_DENSE_FULL ? 9 : 6;
    const std::vector<double> before(M->values, M->values + len);
    FuncsCorrFactor F;
    lmat *R = nullptr;
    ASSERT_EQ(ZQI_solve_mininorm_psd(env_, &F, M, &R), 0);
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(std::vector<double>(M->values, M->values + len), before);
    // A negative maxnnz marks a dense record and names its kind; a sparse record has a nonnegative
    // one.
    EXPECT_EQ(R->maxnnz < 0, kind < 0);
    if (kind < 0) {
      EXPECT_EQ(R->maxnnz, kind);
    }
    // Every storage kind is unpacked into one full matrix so that the same checks fit all three.
    // In packed form entry (2,1) sits at 2 * 3 / 2 + 1 = 4.
    FuncsDenseSym Y;
    Y.resize(3);
    if (kind == LMAT_DENSE_FULL)
      for (int k = 0; k < 9; ++k) Y.a[k] = R->values[k];
    else if (kind == LMAT_DENSE_PACKED)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c <= r; ++c) Y.at(r, c) = Y.at(c, r) = R->values[r * (r + 1) / 2 + c];
    else
      for (int j = 0; j < 3; ++j)
        for (int q = R->starts[j]; q < R->starts[j + 1]; ++q)
          Y.at(R->indices[q], j) = Y.at(j, R->indices[q]) = R->values[q];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Sparse: off-diagonals moved towards zero by the shift, diagonal 1.
        const double want = kind < 0 ? kNearest[i][j] + (i == j ? kShift : 0)
                                     : (i == j ? 1 : kNearest[i][j] - std::copysign(kShift, kNearest[i][j]));
        EXPECT_NEAR(Y.at(i, j), want, i == j ? 1e-12 : 1e-4) << i << "," << j;
      }
    // Both shifts leave a positive definite matrix: the smallest eigenvalue becomes 1e-6 in dense
    // form, and 1 - 2 * 0.499999 = 2e-6 in sparse form.
    int status = 0;
    FuncsCorrFactor G;
    funcs_factor_cholesky(Y, &G, &status);
    EXPECT_EQ(status, 2);
    lmat_destroy(&R);
    lmat_destroy(&M);
    EXPECT_EQ(live_models(), 0);
  }
}

TEST_F(CorrelationLsqTest, MatrixFormRefusals) {
  // A sparse matrix whose middle vector is empty.
  int rows[4] = {0, 2, 2}, cols[4] = {0, 0, 2};
  double vals[4] = {1, 0.3, 1};
  lmat *M = nullptr;
  ASSERT_EQ(ZQI_loadTargetCorr2Mat(3, vals, rows, cols, 3, &M, 0), 0);
  // Confirms that the loader kept column 1 empty, without even a diagonal entry, since the refusal
  // below depends on it.
  ASSERT_EQ(M->starts[1], M->starts[2]);
  const std::vector<double> before(M->values, M->values + 3);
  FuncsCorrFactor F;
  lmat *R = nullptr;
  EXPECT_EQ(ZQI_solve_mininorm_psd(env_, &F, M, &R), ZQERR_BAD_COLUMN_LENGTHS);
  EXPECT_EQ(R, nullptr);
  EXPECT_EQ(std::vector<double>(M->values, M->values + 3), before);
  lmat_destroy(&M);
  // A record of no known storage kind.
  lmat *odd = lmat_make(3, 3, -3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(ZQI_solve_mininorm_psd(env_, &F, odd, &R), ZQERR_ERROR_IN_INPUT);
  lmat_destroy(&odd);
  EXPECT_EQ(ZQI_solve_mininorm_psd(env_, &F, nullptr, &R), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(live_models(), 0);
}

// The error of a solve stopped at its iteration limit passes through, and
// the temporary model is gone all the same.
TEST_F(CorrelationLsqTest, StoppedSolvePassesItsErrorAndDeletesItsModel) {
  // One iteration is too few for this target, so the solve inside the repair must stop early.
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_NLP_ITRLMT, 1), 0);
  int rows[6] = {0, 1, 2, 1, 2, 2}, cols[6] = {0, 0, 0, 1, 1, 2};
  double vals[6] = {1, 0.9, 0.9, 1, -0.9, 1};
  lmat *M = nullptr;
  ASSERT_EQ(ZQI_loadTargetCorr2Mat(3, vals, rows, cols, 6, &M, LMAT_DENSE_FULL), 0);
  const std::vector<double> before(M->values, M->values + 9);
  FuncsCorrFactor F;
  lmat *R = nullptr;
  EXPECT_EQ(ZQI_solve_mininorm_psd(env_, &F, M, &R), ZQERR_ITER_LIMIT);
  // On failure no result is handed out, and the caller's matrix must still hold its old values.
  EXPECT_EQ(R, nullptr);
  EXPECT_EQ(std::vector<double>(M->values, M->values + 9), before);
  EXPECT_EQ(live_models(), 0);
  lmat_destroy(&M);
}

// Log callback that appends each line to the string passed as the user pointer.
int keep_line(ZQmodel *, const char *line, void *user) {
  *static_cast<std::string *>(user) += line;
  return 0;
}

// Adds a small linear model, two rows over two variables, to the environment of the base fixture.
// Tests attach a quadratic block to a row through quadratic() and then ask for its nearest
// positive semidefinite form.
class NearestPsdTest : public CorrelationLsqTest {
 protected:
  void SetUp() override {
    // The base runs first because the model needs its environment; TearDown goes the other way and
    // deletes the model before the environment.
    CorrelationLsqTest::SetUp();
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    double cost[2] = {1, 1}, rhs[2] = {4, 4}, coef[4] = {1, 1, 1, 1}, lb[2] = {0, 0},
           ub[2] = {10, 10};
    // Column j owns the entries from beg[j] up to beg[j + 1], so each variable appears in both
    // rows.
    int beg[3] = {0, 2, 4}, rows[4] = {0, 1, 0, 1};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0, cost, rhs, "LL", 4, beg, nullptr, coef, rows, lb,
                           ub),
              0);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    CorrelationLsqTest::TearDown();
  }
  // Loads the upper triangle of [[1, off], [off, 1]] for one row. Its eigenvalues are 1 + off and
  // 1 - off, so the block is indefinite once off exceeds 1 in size.
  void quadratic(int row, double off) {
    int r[3] = {row, row, row}, c1[3] = {0, 0, 1}, c2[3] = {0, 1, 1};
    double v[3] = {1, off, 1};
    ASSERT_EQ(ZQloadQCData(model_, 3, r, c1, c2, v), 0);
  }
  ZQmodel *model_ = nullptr;
};

TEST_F(NearestPsdTest, Refusals) {
  int rc = -1;
  EXPECT_EQ(ZQI_GetNearestPSD(nullptr, 0, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQI_GetNearestPSD(model_, 0, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_QUADRATIC_DATA_NOT_LOADED);
  // From here row 0 has a quadratic block and row 1 has none, which changes the error from no
  // quadratic data in the model to none in the row.
  quadratic(0, 0.2);
  EXPECT_EQ(ZQI_GetNearestPSD(model_, 1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ROW_HAS_NO_QUADRATIC);
  // Row 7 does not exist, and the null third argument shows that the return code is optional.
  EXPECT_EQ(ZQI_GetNearestPSD(model_, 7, nullptr), nullptr);
}

TEST_F(NearestPsdTest, DefiniteBlockNeedsNoRepair) {
  quadratic(0, 0.2);
  int rc = -1;
  // A null result with code 0 means that no repair was needed, so a caller must read the code to
  // tell this from a failure.
  EXPECT_EQ(ZQI_GetNearestPSD(model_, 0, &rc), nullptr);
  EXPECT_EQ(rc, 0);
}

TEST_F(NearestPsdTest, IndefiniteBlockIsRepairedAndLogged) {
  quadratic(1, 1.5);  // [[1, 1.5], [1.5, 1]] has eigenvalue -0.5
  std::string log;
  // The log is attached before the loop so that it collects the messages of both methods.
  ASSERT_EQ(ZQsetModelLogfunc(model_, keep_line, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  for (int mask : {kAltp, kLeastSquares}) {
    SCOPED_TRACE(mask);
    methods(mask);
    int rc = -1;
    lmat *R = ZQI_GetNearestPSD(model_, 1, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(R, nullptr);
    ASSERT_EQ(R->maxnnz, LMAT_DENSE_FULL);
    FuncsDenseSym Y;
    Y.resize(2);
    for (int k = 0; k < 4; ++k) Y.a[k] = R->values[k];
    FuncsCorrFactor F;
    int status = 0;
    funcs_factor_cholesky(Y, &F, &status);
    // The all-ones matrix is itself singular, so status 2 shows that a diagonal shift was applied
    // to the result.
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(Y.at(1, 0), 1, 1e-3);  // the nearest unit-diagonal PSD matrix is all ones
    lmat_destroy(&R);
  }
  EXPECT_NE(log.find("\nComputing nearest PSD for resident Q matrix"), std::string::npos);
  // The one model left is the fixture's own; a second would be a temporary one from the repair.
  EXPECT_EQ(live_models(), 1);
}

}  // namespace
