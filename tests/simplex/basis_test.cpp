// Bases into the work record and values out of it: status conversion,
// repair of the basic count, slack bases, basic values by a forward solve
// and their map back into the model's space.
#include <cstring>
#include <fstream>
#include <string>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

using Basis = SimplexTest;

// Residual of every row  a_i x + coef_i s_i - b_i  in the model's space.
double max_row_residual(const Lp &lp, const std::vector<double> &v) {
  std::vector<double> x(v.begin(), v.begin() + lp.n());
  std::vector<double> act = activities(lp, x);
  double worst = 0;
  for (int i = 0; i < lp.m(); ++i) {
    double s = v[lp.n() + i];
    double r = act[i] + (lp.types[i] == 'G' ? -s : s) - lp.b[i];
    worst = std::max(worst, std::fabs(r) / (1 + std::fabs(lp.b[i])));
  }
  return worst;
}

TEST_F(Basis, BoundaryStatusesArriveInRecordConvention) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // Column 3 is flipped: at-lower and at-upper exchange on the way in.
  int cstat[] = {0, -2, -4, -1, -9};
  int rstat[] = {1, -3, 2};
  int nb = -1;
  ASSERT_EQ(zqi_load_basis(g, rstat, 3, cstat, 5, &nb), 0);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(g->cbas[1], -2);
  EXPECT_EQ(g->cbas[3], -2);
  EXPECT_EQ(g->cbas[2], -1);  // other negatives: by the bounds
  EXPECT_EQ(g->cbas[4], -3);  // free column
  EXPECT_EQ(g->cbas[6], -3);
  EXPECT_EQ(g->rbas[0], 0);
  EXPECT_EQ(g->rbas[1], 5);
  EXPECT_EQ(g->rbas[2], 7);
  cstat[3] = -2;
  ASSERT_EQ(zqi_load_basis(g, rstat, 3, cstat, 5, &nb), 0);
  EXPECT_EQ(g->cbas[3], -1);
  int bad[] = {0, -2, 1};
  EXPECT_EQ(zqi_load_basis(g, bad, 3, cstat, 5, &nb), ZQERR_BAD_ROW_BASIS_STATUS);
}

TEST_F(Basis, WrongBasicCountsAreRepaired) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // Five basics: x0 and x1 plus all three slacks; the two lowest-indexed
  // basic slacks are dropped.
  int cstat[] = {0, 0, -1, -1, -3};
  int rstat[] = {0, 0, 0};
  int nb = -1;
  model_->SplexPam_->lp_printlevel = 3;  // the repair lines are developer traces
  ASSERT_EQ(zqi_load_basis(g, rstat, 3, cstat, 5, &nb), 0);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(g->cbas[5], -1);
  EXPECT_EQ(g->cbas[6], -1);
  EXPECT_GE(g->cbas[7], 0);
  EXPECT_NE(log_.find("WARNING: dropping 2 basic columns (m=3,#basics=5)"), std::string::npos);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(g->cbas[g->rbas[p]], p);
  // Two basics: the lowest-indexed nonbasic slack enters at position 2.
  int cstat2[] = {0, -1, -1, -1, -3};
  int rstat2[] = {-1, 0, -1};
  ASSERT_EQ(zqi_load_basis(g, rstat2, 3, cstat2, 5, &nb), 0);
  EXPECT_EQ(nb, 3);
  EXPECT_EQ(g->cbas[5], 2);
  EXPECT_EQ(g->rbas[2], 5);
  EXPECT_NE(log_.find("WARNING: adding 1 slack columns (m=3,#basics=2)"), std::string::npos);
}

TEST_F(Basis, SlackBasesTreatFixedColumnsDifferently) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  EXPECT_EQ(g->cbas[2], -4);  // bounds [1, 1]
  EXPECT_EQ(g->cbas[4], -3);
  EXPECT_EQ(g->cbas[0], -1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g->rbas[k], 5 + k);
  EXPECT_NE(log_.find("\nSetting identity matrix (I) as initial basis (bhash=0)."),
            std::string::npos);
  std::vector<int> stat(8);
  ZQI_spx_set_biden2(g, stat.data(), nullptr);
  EXPECT_EQ(stat[2], -2);
  EXPECT_EQ(stat[5], 0);
}

TEST_F(Basis, LoadedValuesSnapToBoundsOrBecomeSuperbasic) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  const double r = g->reps;
  //                  x0      x1     x2  x3(flip) x4     s0  s1     s2
  std::vector<int> stat = {-1, -1, -1, -1, -1, 0, 1, 2};
  std::vector<double> v = {5 * r, 3.0, 1, 6 - 5 * r, -2.5, 0, 0, 0};
  // A free column with |value| <= reps stays without a superbasic entry.
  ASSERT_EQ(ZQI_spx_loadbas(g, stat.data(), v.data()), 0);
  EXPECT_EQ(g->cbas[0], -1);
  EXPECT_EQ(g->cbas[1], -3);
  EXPECT_EQ(g->cbas[2], -4);
  EXPECT_EQ(g->cbas[3], -1);  // flipped: -6 + 5 reps is near its lower bound -6
  EXPECT_EQ(g->cbas[4], -3);
  ASSERT_EQ(g->nsbas, 2);
  EXPECT_EQ(g->sbasidx[0], 4);  // ascending by absolute value
  EXPECT_EQ(g->sbasval[0], -2.5);
  EXPECT_EQ(g->sbasidx[1], 1);
  EXPECT_EQ(g->nobasis, 0);
  EXPECT_EQ(g->sbidx[0], 0);
  v = {5 * r, 3.0, 1, 6 - 5 * r, 0.5 * r, 0, 0, 0};  // the call changed v in place
  ASSERT_EQ(ZQI_spx_loadbas(g, stat.data(), v.data()), 0);
  EXPECT_EQ(g->nsbas, 1);
}

// Values of a mixed basis with a superbasic column, through scaling and a
// flipped column, satisfy the model's rows; a superbasic column reports the
// value it was loaded with.
TEST_F(Basis, ValuesMapBackIntoTheModelSpace) {
  Lp lp = small_lp();
  lp.vals = {1e3, 1, 2e-2, 3, 2, 1, 1e4, 1, 4};
  for (int mode : {0, 1}) {
    renew();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, mode), 0);
    glp *g = build(lp);
    ASSERT_NE(g, nullptr);
    //                       x0  x1 x2  x3 x4  s0  s1 s2
    std::vector<int> stat = {-1, 0, -1, 1, -3, -1, 2, -1};
    std::vector<double> v = {0, 0, 1, 0, 0.7, 0, 0, 0};
    g->rbas[0] = 1;
    g->rbas[1] = 3;
    g->rbas[2] = 6;
    ASSERT_EQ(ZQI_spx_loadbas(g, stat.data(), v.data()), 0);
    ASSERT_EQ(g->nsbas, 1);
    ASSERT_EQ(spx_factor(g), 0);
    EXPECT_EQ(g->nfact, 1);
    std::vector<double> out(8);
    int npinf = -1;
    zqi_calc_primal(g, out.data(), 0, &npinf);
    EXPECT_GE(npinf, 0);
    EXPECT_NEAR(out[4], 0.7, 1e-12) << mode;
    EXPECT_NEAR(out[2], 1.0, 1e-12);
    EXPECT_LT(max_row_residual(lp, out), 1e-9) << mode;
  }
}

// The full point from the basic values, for every kind of status, with and
// without a superbasic value and with and without scaling: a value at its
// bound (upper for a fixed column), 0 for a free or unknown status, the
// basic value of its position, the superbasic value in place of 0, then the
// unscaling (times the column factor, over the row factor) and the sign of a
// flipped column, bit for bit.
TEST_F(Basis, FullPointFollowsEveryStatus) {
  Lp lp = small_lp();
  lp.vals = {1e3, 1, 2e-2, 3, 2, 1, 1e4, 1, 4};
  for (int mode : {0, 1}) {
    SCOPED_TRACE("scaling mode " + std::to_string(mode));
    renew();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, mode), 0);
    glp *g = build(lp);
    ASSERT_NE(g, nullptr);
    const bool scaled = g->scale && g->cscal && g->rscal;
    if (mode == 1) {
      ASSERT_TRUE(scaled);
      bool unit = true;
      for (int j = 0; j < g->n; ++j) unit = unit && g->cscal[j] == 1.0;
      ASSERT_FALSE(unit);
    }
    const int n = g->n, m = g->m, N = n + m;
    ASSERT_EQ(N, 8);
    //                        x0  x1  x2  x3  x4  s0  s1  s2
    const int stat[] = {-1, 0, -4, -2, -3, 1, -7, 2};
    const double xb[] = {-0.0, 2.5, 0.375};
    for (int j = 0; j < N; ++j) g->cbas[j] = stat[j];
    for (const bool superbasic : {false, true}) {
      SCOPED_TRACE(superbasic ? "with a superbasic value" : "without superbasic values");
      int sidx = 4;
      double sval = -1.25;
      g->nsbas = superbasic ? 1 : 0;
      g->sbasidx = &sidx;
      g->sbasval = &sval;
      std::vector<double> want(N);
      for (int j = 0; j < N; ++j) {
        const int st = stat[j];
        double v = st == -4 || st == -2 ? g->cub[j]
                   : st == -1           ? g->clb[j]
                   : st >= 0            ? xb[st] + 0.0
                                        : 0.0;
        if (superbasic && j == sidx) v = sval;
        if (scaled) v = j < n ? v * g->cscal[j] : v / g->rscal[j - n];
        want[j] = v;
      }
      for (int k = 0; k < g->nflip; ++k) want[g->flipidx[k]] = -want[g->flipidx[k]];
      std::vector<double> out(N, 99.0);
      compsol(g, xb, out.data());
      for (int j = 0; j < N; ++j)
        EXPECT_EQ(std::memcmp(&out[j], &want[j], sizeof(double)), 0)
            << "variable " << j << ": " << out[j] << " against " << want[j];
      g->nsbas = 0;
      g->sbasidx = nullptr;
      g->sbasval = nullptr;
    }
  }
}

TEST_F(Basis, PresolveMapBack) {
  // Full model: 3 columns, 2 rows. Reduced model kept column 2 (as 0) and
  // row 1 (as 0); column 0 was eliminated at its lower bound, column 1 is
  // substituted: x1 = 2 + 3 x2.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  Lp red;
  red.c = {1};
  red.b = {4};
  red.types = "L";
  red.beg = {0, 1};
  red.rows = {0};
  red.vals = {2};
  red.lb = {0};
  red.ub = {1};
  glp *g = build(red);
  ASSERT_NE(g, nullptr);
  g->cbas[0] = 0;
  g->rbas[0] = 0;
  g->cbas[1] = -1;
  g->xbar[0] = 0.5;
  int rowmap[] = {-3, 0}, colmap[] = {-1, -4, 0};
  int subbeg[] = {0, 2};
  int subcol[] = {1, 2};
  double subval[] = {2, 3};
  spx_premap map;
  map.nsub = 1;
  map.subbeg = subbeg;
  map.subval = subval;
  map.subcol = subcol;
  map.rowmap = rowmap;
  map.colmap = colmap;
  int stat[5] = {};
  double vals[5] = {};
  postsol(g, 2, 3, &map, stat, vals);
  EXPECT_EQ(stat[0], -1);
  EXPECT_EQ(stat[1], 1);
  EXPECT_EQ(stat[2], 1);  // basic at the position of full row 1
  EXPECT_EQ(vals[2], 0.5);
  EXPECT_EQ(vals[1], 2 + 3 * 0.5);
  EXPECT_EQ(stat[3], -1);
  EXPECT_EQ(stat[4], -1);
}

// A netlib model: the slack basis factorises and its values satisfy every
// row in the model's space after scaling.
TEST_F(Basis, NetlibSlackBasisRoundTrip) {
  std::string path = TARVO_TEST_DATA_DIR;
  path.append("/sample/afiro.mps");
  if (!std::ifstream(path)) GTEST_FAIL() << "model folder not available: " << path;
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  int rc = 0;
  glp_ = spx_lpini_model(model_, &rc);
  ASSERT_NE(glp_, nullptr) << rc;
  glp *g = glp_;
  EXPECT_TRUE(g->state & GLP_STATE_SCALED);
  ZQI_spx_set_biden(g, g->cbas, g->rbas);
  ASSERT_EQ(spx_factor(g), 0);
  std::vector<double> out(g->n + g->m);
  zqi_calc_primal(g, out.data(), 0, nullptr);
  Lp lp;
  lp.c.assign(model_->cost, model_->cost + model_->nvars);
  lp.b.assign(model_->rhs, model_->rhs + model_->ncons);
  lp.types.assign(model_->contype, model_->ncons);
  for (int j = 0; j <= model_->nvars; ++j) lp.beg.push_back(0);
  for (int j = 0; j < model_->nvars; ++j) {
    for (int k = 0; k < model_->acol_len[j]; ++k) {
      lp.rows.push_back(model_->arow[model_->acol_beg[j] + k]);
      lp.vals.push_back(model_->acoef[model_->acol_beg[j] + k]);
    }
    lp.beg[j + 1] = static_cast<int>(lp.rows.size());
  }
  EXPECT_LT(max_row_residual(lp, out), 1e-9);
  for (int j = 0; j < model_->nvars; ++j) EXPECT_EQ(out[j], model_->lb[j]) << j;
  // Eight structural columns replace the slacks of their first rows: the values of
  // the mixed basis still satisfy every row once mapped back.
  int entered = 0;
  for (int j = 0; j < g->n && entered < 8; ++j) {
    if (g->col[j].len == 0) continue;
    int slack = g->n + g->col[j].ind[0];
    if (g->cbas[slack] < 0) continue;
    ASSERT_EQ(zqi_spx_baschg(g, j, slack, -1, nullptr), 0);
    ++entered;
  }
  ASSERT_EQ(entered, 8);
  g->wfact = WFACT_INIT;
  ASSERT_EQ(ZQI_spx_refactor(g), 0);
  zqi_calc_primal(g, out.data(), 0, nullptr);
  EXPECT_LT(max_row_residual(lp, out), 1e-9);
  EXPECT_EQ(countbas(g, "test"), 0);
}

}  // namespace
}  // namespace spx_test
