// Correlation measures, nearest-correlation repair and correlation induction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "funcs/correlation.h"
#include "tarvo.h"

namespace {

// Checks the correlation measures, the matrix loaders, the repair of an indefinite target and the
// reordering that induces a target correlation. Each test gets a fresh environment and one seeded
// generator from the fixture and builds its samples with with_points or by drawing from a
// distribution. Measures come back as sparse lower-triangle triplets, which corr reduces to the
// one off-diagonal value. Selector 0 reads a sample's drawn points and selector 1 its induced
// points, so selector 1 needs a successful induction first.
class CorrelationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    rg_ = ZQcreateRG(env_, -1);
    // A fixed seed makes the drawn samples repeat from run to run, which the 0.05 tolerance of the
    // induction test relies on.
    ZQsetRGSeed(rg_, 4242);
  }
  void TearDown() override {
    // The generator was created from the environment, so it goes first.
    ZQdisposeRG(&rg_);
    ZQdeleteEnv(&env_);
  }
  // Taking the vector by value lets callers pass braced lists and still gives the load call a
  // writable buffer. An empty list is allowed and yields a sample that holds no points.
  ZQsamp *with_points(std::vector<double> pts, int type = 811) {
    int rc;
    ZQsamp *s = ZQsampCreate(env_, type, &rc);
    ZQsampSetDistrParam(s, 0, 0);
    ZQsampSetDistrParam(s, 1, 1);
    ZQsampSetRG(s, rg_);
    ZQsampLoadPoints(s, static_cast<int>(pts.size()), pts.data());
    return s;
  }
  double corr(ZQsamp *a, ZQsamp *b, int type, int selector = 0) {
    ZQsamp *s[2] = {a, b};
    // Three slots are enough for the lower triangle of a 2 x 2 matrix: (0,0), (1,0) and (1,1).
    // Starting cnt at 0 keeps the loop below from reading unset slots if the call fails, because
    // EXPECT_EQ does not leave the function.
    int cnt = 0, r[3], c[3];
    double v[3];
    EXPECT_EQ(ZQsampGetCorrelationMatrix(s, 2, selector, type, &cnt, r, c, v), 0);
    for (int k = 0; k < cnt; ++k)
      if (r[k] == 1 && c[k] == 0) return v[k];
    // Coefficients that are exactly 0 are not stored, so a missing (1,0) entry means a correlation
    // of 0.
    return 0;
  }
  // The null initialisers matter because googletest runs TearDown even when SetUp stops at its
  // assertion.
  ZQenv *env_ = nullptr;
  RG *rg_ = nullptr;
};

TEST_F(CorrelationTest, MeasuresOnSmallFixtures) {
  ZQsamp *a = with_points({1, 2, 3, 4}), *b = with_points({1, 2, 3, 4});
  ZQsamp *s[2] = {a, b};
  // Type 0 is Pearson, 1 Kendall and 2 Spearman. Entry 1 must be the pair (1,0) in each case,
  // which fixes the output order as (0,0), (1,0), (1,1).
  for (int type = 0; type <= 2; ++type) {
    int cnt = 0, r[3], c[3];
    double v[3];
    ASSERT_EQ(ZQsampGetCorrelationMatrix(s, 2, 0, type, &cnt, r, c, v), 0);
    ASSERT_EQ(cnt, 3);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(c[1], 0);
    EXPECT_NEAR(v[1], 1, 1e-15);
  }
  // Against 1, 2, 3, 4 this has two falling pairs, two rising pairs and two ties, so the Kendall
  // sum cancels to 0.
  ZQsamp *k = with_points({1, -1, -1, 1});
  ZQsamp *sk[2] = {a, k};
  int cnt = 0;
  // With null output arrays the call just counts the entries, which lets a caller size its buffers
  // first.
  ASSERT_EQ(ZQsampGetCorrelationMatrix(sk, 2, 0, 1, &cnt, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cnt, 2);  // Kendall exactly 0: only the diagonal
  EXPECT_NEAR(corr(with_points({1, 2, 3}), with_points({3, 2, 1}), 1), -1, 1e-15);
  // Kendall with ties: two pairs agree and one is tied in the first sample. The divisor takes the
  // untied pairs of each sample, 2 and 3, giving 2 / sqrt(6), about 0.816.
  EXPECT_NEAR(corr(with_points({1, 1, 2}), with_points({1, 2, 3}), 1),
              2 / (std::sqrt(2.0) * std::sqrt(3.0)), 1e-15);
  // Spearman with mid-ranks 0, 1.5, 1.5, 3 against 0, 1, 2, 3.
  double ra[4] = {0, 1.5, 1.5, 3}, rb[4] = {0, 1, 2, 3}, ma = 1.5, sab = 0, saa = 0, sbb = 0;
  // Both rank lists have mean 1.5. The sums come to sab = 4.5, saa = 4.5 and sbb = 5, so the
  // expected value is 4.5 / sqrt(22.5), about 0.949.
  for (int i = 0; i < 4; ++i) {
    sab += (ra[i] - ma) * (rb[i] - ma);
    saa += (ra[i] - ma) * (ra[i] - ma);
    sbb += (rb[i] - ma) * (rb[i] - ma);
  }
  EXPECT_NEAR(corr(with_points({1, 2, 2, 3}), a, 2), sab / std::sqrt(saa * sbb), 1e-14);
  // Pearson against the textbook formula; a constant sample correlates 0.
  std::vector<double> x = {0.3, 1.7, -2.0, 4.1, 0.9}, y = {1.0, 2.5, -0.5, 3.0, 2.2};
  double mx = 0, my = 0, sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < 5; ++i) mx += x[i] / 5, my += y[i] / 5;
  for (int i = 0; i < 5; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  EXPECT_NEAR(corr(with_points(x), with_points(y), 0), sxy / std::sqrt(sxx * syy), 1e-14);
  EXPECT_EQ(corr(with_points({2, 2, 2, 2}), a, 0), 0);
  EXPECT_EQ(corr(with_points({2, 2, 2, 2}), a, 2), 0);
}

TEST_F(CorrelationTest, LmatStorageKinds) {
  ZQsamp *a = with_points({1, 2, 3, 4}), *b = with_points({2, 1, 4, 3}),
         *c = with_points({1, 2, 3, 4});
  ZQsamp *s[3] = {a, b, c};
  FuncsDenseSym M;
  ASSERT_EQ(funcs_corr_pearson(s, 3, 0, &M), 0);
  // Storage -1 is a full square stored by column, and -2 packs the lower triangle by rows, so
  // (2,1) sits at 1 + 2 * 3 / 2 = 4. Kinds 0 and 1 are both read as compressed columns through
  // starts and indices.
  for (int storage : {-1, -2, 0, 1}) {
    lmat *L = nullptr;
    ASSERT_EQ(ZQI_loadSampleCorr2Mat(s, 3, 0, &L, storage), 0) << storage;
    for (int j = 0; j < 3; ++j)
      for (int i = j; i < 3; ++i) {
        double v = 0;
        if (storage == -1) {
          v = L->values[j * 3 + i];
        } else if (storage == -2) {
          v = L->values[j + i * (i + 1) / 2];
        } else {
          for (int k = L->starts[j]; k < L->starts[j + 1]; ++k)
            if (L->indices[k] == i) v = L->values[k];
        }
        EXPECT_NEAR(v, M.at(i, j), 1e-15) << storage << " " << i << " " << j;
      }
    lmat_destroy(&L);
  }
  // Target triplets sorted by column, then row.
  int rows[4] = {0, 2, 1, 2}, cols[4] = {0, 0, 1, 2};
  double vals[4] = {1, 0.5, 1, 1};
  lmat *T = nullptr;
  ASSERT_EQ(ZQI_loadTargetCorr2Mat(3, vals, rows, cols, 4, &T, 0), 0);
  // Column 0 owns two entries (rows 0 and 2) and the other columns one each, so starts runs 0, 2,
  // 3, 4.
  EXPECT_EQ(T->starts[1], 2);
  EXPECT_EQ(T->starts[3], 4);
  lmat_destroy(&T);
  ASSERT_EQ(ZQI_loadTargetCorr2Mat(3, vals, rows, cols, 4, &T, -1), 0);
  EXPECT_EQ(T->values[0 * 3 + 2], 0.5);
  // The dense form mirrors the lower-triangle input into the upper triangle, and a pair that was
  // not listed reads as 0.
  EXPECT_EQ(T->values[2 * 3 + 0], 0.5);
  EXPECT_EQ(T->values[1 * 3 + 0], 0);
  lmat_destroy(&T);
}

TEST_F(CorrelationTest, MeasureErrors) {
  ZQsamp *a = with_points({1, 2, 3}), *b = with_points({1, 2, 3, 4}), *e = with_points({});
  // Passing the same sample twice is valid, so each call on aa fails for its one bad argument and
  // not for its samples.
  ZQsamp *ab[2] = {a, b}, *ae[2] = {a, e}, *aa[2] = {a, a};
  int cnt;
  EXPECT_EQ(ZQsampGetCorrelationMatrix(nullptr, 2, 0, 0, &cnt, 0, 0, 0),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQsampGetCorrelationMatrix(aa, 0, 0, 0, &cnt, 0, 0, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsampGetCorrelationMatrix(aa, 2, 2, 0, &cnt, 0, 0, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsampGetCorrelationMatrix(aa, 2, 0, 3, &cnt, 0, 0, 0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsampGetCorrelationMatrix(ab, 2, 0, 0, &cnt, 0, 0, 0), ZQERR_SP_SAMPLE_SIZE_INVALID);
  EXPECT_EQ(ZQsampGetCorrelationMatrix(ae, 2, 0, 0, &cnt, 0, 0, 0),
            ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER);
  // The arguments are in range here, but no induction has run on the sample, so there are no
  // induced points to measure.
  EXPECT_EQ(ZQsampGetCorrelationMatrix(aa, 2, 1, 0, &cnt, 0, 0, 0),
            ZQERR_SP_CORRELATION_STRUCTURE_NOT_INDUCED);
}

TEST_F(CorrelationTest, AlternatingProjectionsRepairAnIndefiniteTarget) {
  FuncsDenseSym M;
  M.resize(3);
  // Two strong positive links and one strong negative link contradict each other: the determinant
  // is 1 - 1.458 - 2.43 = -2.888, so this cannot be a correlation matrix.
  double off[3][3] = {{1, 0.9, 0.9}, {0.9, 1, -0.9}, {0.9, -0.9, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M.at(i, j) = off[i][j];
  FuncsCorrFactor F;
  int status = 0;
  funcs_factor_cholesky(M, &F, &status);
  // Status 1 reports that the factorization failed and 2 that it succeeded. The result is read
  // from status, not from the return value.
  EXPECT_EQ(status, 1);
  FuncsDenseSym Y;
  ASSERT_EQ(ZQI_solve_ncm_altp(env_, &F, M, &Y), 0);
  // The repaired diagonal is 1.000002 rather than 1, and the tight tolerance pins that offset.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(Y.at(i, i), 1 + 2e-6, 1e-12);
  funcs_factor_cholesky(Y, &F, &status);
  EXPECT_EQ(status, 2);
  // The factor reproduces the repaired matrix: C (C^-1 e_j) = e_j.
  double e[3] = {0, 1, 0}, y[3], z[3];
  ZQI_samp_fsolve(&F, e, y);
  ZQI_samp_fmultv(&F, y, z);
  EXPECT_NEAR(z[1], 1, 1e-12);
  // Without the method bit there is no repair.
  ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_METHOD, 0);
  EXPECT_EQ(funcs_repair_correlation(env_, M, &F, nullptr), ZQERR_NOT_CONVEX);
  ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_METHOD, 4);
  // The method is switched back on first, so this second refusal comes from the iteration limit of
  // 0 alone.
  ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_ITERLIM, 0);
  EXPECT_EQ(funcs_repair_correlation(env_, M, &F, nullptr), ZQERR_NOT_CONVEX);
}

TEST_F(CorrelationTest, InductionReachesTheTargetAndKeepsMarginals) {
  for (int type = 0; type <= 2; ++type) {
    SCOPED_TRACE(type);
    int rc;
    // Pearson reorders on the values themselves, so it keeps the target best
    // between normal samples; the rank measures survive any marginal.
    ZQsamp *a = ZQsampCreate(env_, 811, &rc), *b = ZQsampCreate(env_, type == 0 ? 811 : 804, &rc);
    ZQsampSetDistrParam(a, 0, 0);
    ZQsampSetDistrParam(a, 1, 1);
    ZQsampSetDistrParam(b, 0, 2);
    ZQsampSetDistrParam(b, 1, 3);
    ZQsampSetRG(a, rg_);
    ZQsampSetRG(b, rg_);
    ASSERT_EQ(ZQsampGenerate(a, 1, 1000), 0);
    ASSERT_EQ(ZQsampGenerate(b, 1, 1000), 0);
    // Copies taken before the induction serve both checks below: that x is unchanged, and that xc
    // holds the same values in another order.
    std::vector<double> xa(a->x, a->x + 1000), xb(b->x, b->x + 1000);
    ZQsamp *s[2] = {a, b};
    int rows[3] = {0, 1, 1}, cols[3] = {0, 0, 1};
    double vals[3] = {1, 0.7, 1};
    ASSERT_EQ(ZQsampInduceCorrelation(s, 2, type, 3, rows, cols, vals), 0);
    // The drawn points are untouched and the induced ones are a permutation.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a->x[i], xa[i]);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b->x[i], xb[i]);
    // Exact equality after sorting works because the induction moves values and never recomputes
    // them.
    std::vector<double> ia(a->xc, a->xc + 1000), sa = xa;
    std::sort(ia.begin(), ia.end());
    std::sort(sa.begin(), sa.end());
    EXPECT_EQ(ia, sa);
    // Reordering a finite random sample approaches the target without hitting it, hence the wide
    // tolerance.
    EXPECT_NEAR(corr(a, b, type, 1), 0.7, 0.05);
  }
}

TEST_F(CorrelationTest, InductionRefusalsChangeNothing) {
  ZQsamp *a = with_points({1, 2, 3}), *b = with_points({3, 1, 2});
  ZQsamp *s[2] = {a, b};
  int rows[2] = {0, 2}, cols[2] = {0, 0};
  double vals[2] = {1, 0.5};
  EXPECT_EQ(ZQsampInduceCorrelation(s, 2, 0, 2, rows, cols, vals), ZQERR_INDEX_OUT_OF_RANGE);
  rows[1] = -1;
  EXPECT_EQ(ZQsampInduceCorrelation(s, 2, 1, 2, rows, cols, vals), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(a->xc, nullptr);
  // rows still contains -1 here, so this answer also shows that the type is checked before the
  // indices.
  EXPECT_EQ(ZQsampInduceCorrelation(s, 2, 5, 2, rows, cols, vals),
            ZQERR_SP_CORRELATION_TYPE_INVALID);
  EXPECT_EQ(ZQsampInduceCorrelation(s, 2, 0, 2, nullptr, cols, vals), ZQERR_ILLEGAL_NULL_POINTER);
  // Three samples with two points each: fewer points than samples is refused.
  ZQsamp *c = with_points({1, 2}), *d = with_points({2, 1}), *e = with_points({1, 3});
  ZQsamp *three[3] = {c, d, e};
  int r3[1] = {0}, c3[1] = {0};
  double v3[1] = {1};
  EXPECT_EQ(ZQsampInduceCorrelation(three, 3, 0, 1, r3, c3, v3),
            ZQERR_SP_SAMPLE_SIZES_SELECTED_TOO_SMALL);
  // An indefinite target without any repair method answers 2018.
  ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_METHOD, 0);
  ZQsamp *p = with_points({1, 2, 3, 4, 5}), *q = with_points({2, 1, 4, 3, 5}),
         *t = with_points({5, 3, 4, 1, 2});
  ZQsamp *pqt[3] = {p, q, t};
  // The diagonal is listed first and the pairs after it, so induction does not need its triplets
  // sorted by column. The matrix is the same indefinite one as in the repair test.
  int rr[6] = {0, 1, 2, 1, 2, 2}, cc[6] = {0, 1, 2, 0, 0, 1};
  double vv[6] = {1, 1, 1, 0.9, 0.9, -0.9};
  EXPECT_EQ(ZQsampInduceCorrelation(pqt, 3, 0, 6, rr, cc, vv), ZQERR_NOT_CONVEX);
  ZQsetEnvIntParameter(env_, ZQ_IPARAM_SAMP_NCM_METHOD, 4);
  EXPECT_EQ(ZQsampInduceCorrelation(pqt, 3, 0, 6, rr, cc, vv), 0);
}

}  // namespace
