// Scaling of the work record: the hybrid scaler's factors, the exact form of
// the scaled LP, the objective factor, the big-M and the report formatters.
#include "simplex_fixture.h"

namespace spx_test {
namespace {

class Scaling : public SimplexTest {
 protected:
  glp *build_mode(const Lp &lp, int mode) {
    renew();
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, mode), 0);
    return build(lp);
  }
};

// One row, columns with the given single entries, costs and bounds [0, 1].
Lp one_row(std::vector<double> entries, std::vector<double> costs) {
  Lp lp;
  lp.c = costs;
  lp.b = {3};
  lp.types = "L";
  for (size_t j = 0; j < entries.size(); ++j) {
    lp.beg.push_back(static_cast<int>(j));
    lp.rows.push_back(0);
    lp.vals.push_back(entries[j]);
    lp.lb.push_back(0);
    lp.ub.push_back(1);
  }
  lp.beg.push_back(static_cast<int>(entries.size()));
  return lp;
}

TEST_F(Scaling, SingleEntryIsScaledByTheRow) {
  glp *g = build_mode(one_row({1e6}, {1}), 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rscal[0], std::ldexp(1.0, -19));
  EXPECT_EQ(g->cscal[0], 1.0);
  EXPECT_EQ(g->col[0].val[0], 1.9073486328125);
  EXPECT_EQ(g->rhs[0], 3 * std::ldexp(1.0, -19));
  EXPECT_TRUE(g->state & GLP_STATE_SCALED);
}

TEST_F(Scaling, RowOnlyAndColumnOnlyModes) {
  Lp lp = small_lp();
  for (double &v : lp.vals) v *= 1000;
  lp.vals[3] = 1e-3;
  glp *g = build_mode(lp, 3);
  ASSERT_NE(g, nullptr);
  for (int i = 0; i < g->m; ++i) EXPECT_EQ(g->rscal[i], 1.0);
  EXPECT_EQ(g->rsmean, 1.0);
  EXPECT_EQ(g->rscalmax, 1.0);
  bool moved = false;
  for (int j = 0; j < g->n; ++j) moved |= g->cscal[j] != 1.0;
  EXPECT_TRUE(moved);
  g = build_mode(lp, 2);
  ASSERT_NE(g, nullptr);
  for (int j = 0; j < g->n; ++j) EXPECT_EQ(g->cscal[j], 1.0);
  g = build_mode(lp, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rscal, nullptr);
  EXPECT_EQ(g->cscal, nullptr);
  EXPECT_EQ(g->oscal, 1.0);
  EXPECT_FALSE(g->state & GLP_STATE_SCALED);
}

// The stored LP equals the original one under the recorded factors, exactly.
TEST_F(Scaling, ScaledLpHasTheDocumentedForm) {
  Lp lp = small_lp();
  lp.vals = {1e4, 3e-3, 2, 7e5, 0.25, 1, 1e-2, 1, 4e3};
  lp.lb = {1e-3, 0, 1, -1e30, -1e30};
  lp.ub = {4e2, 1e30, 1, 6, 1e30};
  glp *g = build_mode(lp, 1);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  int rc = 0;
  glp *ref = spx_lpini_model(model_, &rc);  // same LP, unscaled
  ASSERT_NE(ref, nullptr);
  const double o = g->oscal;
  for (int j = 0; j < g->n; ++j) {
    double s = g->cscal[j];
    EXPECT_EQ(std::frexp(s, &rc), 0.5) << "power of two";
    for (int e = 0; e < g->col[j].len; ++e)
      EXPECT_EQ(g->col[j].val[e], g->rscal[g->col[j].ind[e]] * ref->col[j].val[e] * s);
    EXPECT_EQ(g->objv[j], o * s * ref->objv[j]);
    if (ref->clb[j] > -1e30) {
      EXPECT_EQ(g->clb[j], ref->clb[j] / s);
    }
    EXPECT_EQ(g->cub[j], ref->cub[j] < 1e30 ? ref->cub[j] / s : 1e30);
  }
  for (int i = 0; i < g->m; ++i) {
    EXPECT_EQ(g->rhs[i], g->rscal[i] * ref->rhs[i]);
    EXPECT_EQ(g->col[g->n + i].val[0], ref->col[g->n + i].val[0]);  // slacks untouched
  }
  freeglp(ref);
}

TEST_F(Scaling, ObjectiveFactorIsAPowerOfTwoOnlyWhenModerate) {
  struct Case {
    double cost, oscal;
  } cases[] = {{1000, 2.0 / 1024}, {3000, 1.0}, {1.5, 1.0}, {0.1, 16.0}};
  for (auto cs : cases) {
    glp *g = build_mode(one_row({1}, {cs.cost}), 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->oscal, cs.oscal) << cs.cost;
    EXPECT_EQ(g->objv[0], cs.cost * cs.oscal);
  }
}

TEST_F(Scaling, WideObjectiveIsRescaledByPowersOfTen) {
  glp *g = build_mode(one_row({1, 1}, {1e9, 1}), 1);
  ASSERT_NE(g, nullptr);
  double u = 1.0 / std::sqrt(1e9);
  EXPECT_NEAR(g->oscal, u, 1e-12 * u);
  EXPECT_NEAR(g->objv[0], 1e9 * u, 1e-6);
  // bigm = param * C, then * 100 since C > 1e5 W and W < 100.
  EXPECT_NEAR(g->bigm, 1e6 * 1e9 * u * 100, 1e-3);
  EXPECT_EQ(g->oprf_b[4], 0);
}

TEST_F(Scaling, BigMIsRecomputedNotCompounded) {
  glp *g = build_mode(one_row({1, 1}, {4, 0.5}), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->smaxoc, 4);
  EXPECT_EQ(g->sminoc, 0.5);
  EXPECT_DOUBLE_EQ(g->savgoc, std::sqrt(2.0));
  EXPECT_EQ(g->bigm, 4e6);
  ASSERT_EQ(ZQI_spx_mscale(g), 0);  // as the unscaling does
  EXPECT_EQ(g->bigm, 4e6);
  // All costs zero: the parameter's value stays.
  g = build_mode(one_row({1}, {0}), 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->bigm, 1e6);
  EXPECT_EQ(g->savgoc, 1.0);
  EXPECT_EQ(g->sminoc, 1.0);
}

TEST_F(Scaling, IntegerColumnFloorDuringMipSolves) {
  struct Case {
    bool mip;
    int bound;
    char type;
    double cscal;
  } cases[] = {{true, 10000, 'B', 1.0 / 64},
               {true, -1, 'B', 1.0 / 256},
               {false, 10000, 'B', 1.0 / 256},
               {true, 10000, 'C', 1.0 / 256}};
  for (auto cs : cases) {
    renew();
    ASSERT_EQ(load(one_row({512}, {1})), 0);
    char types[2] = {cs.type, 0};
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    model_->SplexPam_->inMIP = cs.mip;
    model_->BandBPam_->mip_scaling_bound = cs.bound;
    model_->SplexPam_->lp_scale = 3;
    int rc = 0;
    freeglp(glp_);
    glp_ = spx_lpini_model(model_, &rc);
    model_->SplexPam_->inMIP = 0;
    ASSERT_NE(glp_, nullptr) << rc;
    EXPECT_EQ(glp_->cscal[0], cs.cscal) << cs.mip << " " << cs.bound << " " << cs.type;
  }
}

TEST_F(Scaling, ReportGoesToTheLog) {
  renew();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 5), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 1), 0);
  glp *g = build(one_row({1e6}, {1}));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(log_.find("\nScaling LP data (c,A,b,l,u)..."), std::string::npos);
  EXPECT_NE(log_.find("\nAbs. Ranges (Sc):         Min.          Max.     Condition"),
            std::string::npos);
  EXPECT_NE(log_.find("\nUpper Bounds (u):      1.00000       1.00000       1.00000 "),
            std::string::npos)
      << log_;
}

TEST(ScalingHelpers, FormatAndBadScaleTag) {
  ZQmodel *none = nullptr;
  struct Case {
    double x;
    const char *text;
  } cases[] = {{0, "     0.00000"},
               {123456.0, "  1.2346e+05"},
               {0.00001, "     0.00001"},
               {0.000001, "  1.0000e-06"},
               {99999.5, " 99999.50000"}};
  for (auto cs : cases) EXPECT_STREQ(ZQS_FormatDou(none, 0, 12, 5, cs.x), cs.text) << cs.x;
  EXPECT_STREQ(ZQS_BadScaleMessage(none, 3, 1e12, 1e-12), "");
  EXPECT_STREQ(ZQS_BadScaleMessage(none, 3, 1.0000001e12, 1e-12), "(badly scaled)");
}

TEST(ScalingHelpers, RangesOfEmptyAndInfiniteVectors) {
  double b[] = {0, 0}, l[] = {0}, u[] = {1e30};
  double bmax, bmin, lmax, lmin, umax, umin;
  coemaxv(1, 2, b, l, u, 1e30, &bmax, &bmin, &lmax, &lmin, &umax, &umin);
  EXPECT_EQ(bmax, 1e-100);
  EXPECT_EQ(lmin, 1e-100);
  EXPECT_EQ(umax, 1e30);
  EXPECT_EQ(umin, 1e30);
  int ind[] = {0, 1};
  double val[] = {0.0, -4};
  lu_spcol col{2, ind, nullptr, val};
  double amax, amin, vmax, vmin, v[] = {1e30};
  coemax(1, 2, &col, v, &amax, &amin, &vmax, &vmin);
  EXPECT_EQ(amax, 4);
  EXPECT_EQ(amin, 4);  // stored zeros are skipped
  EXPECT_EQ(vmax, 1e-100);
}

}  // namespace
}  // namespace spx_test
