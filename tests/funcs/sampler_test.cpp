// Sampler life cycle, generation, evaluation, tables and information items,
// in a real environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "env/env.h"
#include "funcs/sampler.h"
#include "tarvo.h"

namespace {

// Runs samplers against a live environment and checks return codes, sample contents and the
// environment's sampler list. Each test starts with a fresh environment and a generator seeded
// with 1031; make builds a sampler, sets its parameters and attaches that generator, so samplers
// from make share one random stream. Creating a sampler appends a node to env_->sampList, which
// listed walks, and deleting one removes its node. Tests may drop their sampler pointers, because
// deleting the environment in TearDown cleans up what is still listed.
class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    rg_ = ZQcreateRG(env_, -1);
    ASSERT_NE(rg_, nullptr);
    ZQsetRGSeed(rg_, 1031);
  }
  void TearDown() override {
    ZQdisposeRG(&rg_);
    ZQdeleteEnv(&env_);
  }
  ZQsamp *make(int type, std::vector<double> params = {}) {
    int rc = -1;
    ZQsamp *s = ZQsampCreate(env_, type, &rc);
    EXPECT_EQ(rc, 0);
    for (size_t i = 0; i < params.size(); ++i)
      ZQsampSetDistrParam(s, static_cast<int>(i), params[i]);
    if (s) ZQsampSetRG(s, rg_);
    return s;
  }
  int listed() {
    int n = 0;
    for (ZQenvSampNode *p = env_->sampList; p; p = p->next) ++n;
    return n;
  }
  ZQenv *env_ = nullptr;
  RG *rg_ = nullptr;
};

TEST_F(SamplerTest, LifeCycleAndParameters) {
  int rc = -1;
  EXPECT_EQ(ZQsampCreate(nullptr, 811, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  ZQsamp *odd = make(9999);
  ZQsamp *s = make(811);
  EXPECT_EQ(listed(), 2);
  EXPECT_EQ(env_->sampList->samp, odd);  // creation order
  double v = 0;
  // The type 9999 is accepted at creation and refused only here. v was 0, so the 2.5 checked next
  // is the call's own argument handed back.
  EXPECT_EQ(ZQsampEvalDistr(odd, 1, &v, 2.5), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(v, 2.5);
  // No parameter has been set on s yet, so slot 4 reads back the unset marker 1e30.
  ZQsampGetDistrParam(s, 4, &v);
  EXPECT_EQ(v, 1e30);
  EXPECT_EQ(ZQsampSetDistrParam(s, 5, 1), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQsampSetDistrParam(s, -1, 1), ZQERR_INDEX_OUT_OF_RANGE);
  ZQsampSetDistrParam(s, 3, 7);
  // nparam_set follows the highest index written, not the number of writes: setting only slot 3
  // gives 4, while slots 0 to 2 stay unset.
  EXPECT_EQ(s->nparam_set, 4);
  EXPECT_EQ(zqi_is_pdfparams_set(s->param, 2), 0);
  // NaN counts as a set parameter, since the check looks for the unset marker and not for a usable
  // number.
  double nanp[1] = {std::nan("")};
  EXPECT_EQ(zqi_is_pdfparams_set(nanp, 1), 1);
  // A normal sampler with only its mean set.
  ZQsampSetDistrParam(s, 0, 1);
  for (int mode = 1; mode <= 3; ++mode) {
    // The 9 shows that the failing call overwrites the result with 0 instead of leaving it alone.
    v = 9;
    EXPECT_EQ(ZQsampEvalDistr(s, mode, &v, 0.5), 2393);
    EXPECT_EQ(v, 0);
  }
  ZQsampSetDistrParam(s, 1, 2);
  EXPECT_EQ(ZQsampEvalDistr(s, 4, &v, 0.5), ZQERR_NOT_SUPPORTED);
  ZQsamp *none = nullptr;
  EXPECT_EQ(ZQsampDelete(&none), 0);
  EXPECT_EQ(ZQsampDelete(&odd), 0);
  EXPECT_EQ(odd, nullptr);
  EXPECT_EQ(listed(), 1);
  // Environment deletion removes the rest (checked by the sanitizer build).
}

TEST_F(SamplerTest, DeletingASamplerMissingFromItsListIsRefused) {
  ZQsamp *s = make(811);
  ZQsamp stray = *s;  // same environment, but not listed
  ZQsamp *sp = &stray;
  // The copy would otherwise share these arrays with s, and a delete that freed them would take
  // memory s still refers to.
  stray.args = nullptr, stray.x = nullptr, stray.xc = nullptr;
  EXPECT_EQ(ZQsampDelete(&sp), ZQERR_INTERNAL_ERROR);
  EXPECT_EQ(sp, &stray);
  EXPECT_EQ(listed(), 1);
}

TEST_F(SamplerTest, DeleteThroughTheListNodeAndDump) {
  ZQsamp *a = make(811, {0, 1});
  double pts[3] = {1.5, 2.5, 3.5};
  ZQsampLoadPoints(a, 3, pts);
  testing::internal::CaptureStdout();
  ZQI_dump_samp(&a, 1, "one");
  std::string out = testing::internal::GetCapturedStdout();
  char row[64];
  snprintf(row, sizeof row, "%15.6f %15.6f %15.6f ", 1.5, 2.5, 3.5);
  EXPECT_NE(out.find(std::string("one\nx[]:\n") + row), std::string::npos) << out;
  // The environment's list node stands in for its sampler.
  ZQenvSampNode *node = env_->sampList;
  ASSERT_EQ(node->samp, a);
  // The cast reads the start of the node as a sampler pointer, so it works only while samp is the
  // node's first member. The node is gone after the call and must not be used again.
  EXPECT_EQ(ZQsampDelete(reinterpret_cast<ZQsamp **>(node)), 0);
  EXPECT_EQ(listed(), 0);
}

TEST_F(SamplerTest, PointsLoadAndRead) {
  ZQsamp *s = make(811, {0, 1});
  double pts[3] = {1, 2, 3}, out[3];
  int n = -1;
  EXPECT_EQ(ZQsampGetPoints(s, &n, out), ZQERR_INFO_NOT_AVAILABLE);
  double *ptr = nullptr;
  // With a null pointer argument the call only reports the count, and 0 points is a valid answer.
  // Asking for the array itself fails when there is none.
  EXPECT_EQ(ZQsampGetPointsPtr(s, &n, nullptr), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ZQsampGetPointsPtr(s, &n, &ptr), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQsampLoadPoints(s, -1, pts), ZQERR_SP_SAMPLE_SIZE_INVALID);
  EXPECT_EQ(ZQsampLoadPoints(s, 3, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  ASSERT_EQ(ZQsampLoadPoints(s, 3, pts), 0);
  EXPECT_EQ(s->method, -1);
  ASSERT_EQ(ZQsampGetPoints(s, &n, out), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(out[2], 3);
  double mean, sd, med;
  ZQsampGetInfo(s, 13248, &mean);
  // The deviation divides by n - 1: for 1, 2, 3 the squares sum to 2, and 2 / 2 gives exactly 1.
  ZQsampGetInfo(s, 13249, &sd);
  ZQsampGetInfo(s, 13297, &med);
  EXPECT_EQ(mean, 2);
  EXPECT_EQ(sd, 1);
  EXPECT_EQ(med, 2);
  // Size 0 with a null array clears the loaded points, after which the mean is unavailable again.
  EXPECT_EQ(ZQsampLoadPoints(s, 0, nullptr), 0);
  EXPECT_EQ(s->nsample, 0);
  EXPECT_EQ(ZQsampGetInfo(s, 13248, &mean), ZQERR_INFO_NOT_AVAILABLE);
  double one[1] = {4.5};
  ZQsampLoadPoints(s, 1, one);
  ZQsampGetInfo(s, 13248, &mean);
  ZQsampGetInfo(s, 13249, &sd);
  EXPECT_EQ(mean, 4.5);
  // A single point leaves n - 1 at 0, so the deviation is defined as 0 instead of a division by
  // zero.
  EXPECT_EQ(sd, 0);
  EXPECT_EQ(ZQsampGetInfo(s, 13260, &sd), ZQERR_INFO_NOT_AVAILABLE);
  int type = 0;
  // The item decides the output type: this one writes an int, the statistics above write doubles.
  ZQsampGetInfo(s, 13246, &type);
  EXPECT_EQ(type, 811);
}

TEST_F(SamplerTest, CompositeSamplers) {
  ZQsamp *a = make(816, {0, 1});
  ZQsamp *b = make(816, {10, 20});
  ZQsamp *c = make(712);
  EXPECT_EQ(ZQsampAddUserFuncArg(c, a), 0);
  EXPECT_EQ(ZQsampAddUserFuncArg(c, a), 2387);
  EXPECT_EQ(ZQsampAddUserFuncArg(c, b), 0);
  EXPECT_EQ(c->nargs, 2);
  EXPECT_EQ(ZQsampGenerate(c, 1, 10), 2388);
  auto sum = [](ZQsamp *, int mode, double *args, int nargs, double *res, void *ud) -> int {
    if (mode != 0) return 5;
    int *calls = static_cast<int *>(ud);
    // The fourth call fails with 7, which Generate must pass on unchanged. The counter lives
    // behind ud because a lambda with captures would not convert to a plain function pointer.
    if (++*calls == 4) return 7;
    *res = 0;
    for (int i = 0; i < nargs; ++i) *res += args[i];
    return 0;
  };
  int calls = 0;
  ZQsampSetUserDistr(c, sum, &calls);
  EXPECT_EQ(ZQsampGenerate(c, 1, 10), 7);
  // Starting at -100, the ten calls for ten points end at -90, so the failure at 4 is not reached.
  calls = -100;
  ASSERT_EQ(ZQsampGenerate(c, 1, 10), 0);
  // Generating the composite also fills its arguments' points, and point j of c combines point j
  // of each argument.
  for (int j = 0; j < 10; ++j) EXPECT_DOUBLE_EQ(c->x[j], a->x[j] + b->x[j]);
  // Loading points into a composite is refused before anything changes.
  double pts[2] = {1, 2};
  EXPECT_EQ(ZQsampLoadPoints(c, 2, pts), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(c->nsample, 10);
  EXPECT_EQ(c->method, 1);
  double v;
  // A composite with arguments can be generated but not evaluated, even with its user function
  // set.
  EXPECT_EQ(ZQsampEvalDistr(c, 1, &v, 0.3), 2389);
  // Deleting an argument unlinks it from the composite.
  ZQsampDelete(&a);
  EXPECT_EQ(c->nargs, 1);
  // The remaining argument moves down to slot 0, so the list keeps no gap.
  EXPECT_EQ(c->args[0], b);
  ASSERT_EQ(ZQsampGenerate(c, 0, 4), 0);
  // Eleven arguments grow the list from 10 to 20 slots.
  ZQsamp *d = make(712);
  for (int i = 0; i < 11; ++i) ZQsampAddUserFuncArg(d, make(816, {0, 1}));
  EXPECT_EQ(d->maxargs, 20);
}

TEST_F(SamplerTest, GenerationMethods) {
  ZQsamp *s = make(816, {0, 1});  // uniform: points equal the probabilities
  RG *fresh = ZQcreateRG(env_, -1);
  ZQsampSetRG(s, fresh);
  EXPECT_EQ(ZQsampGenerate(s, 1, 5), ZQERR_SP_RANDOM_NUMBER_GENERATOR_SEED_NOT_INITIALIZED);
  ZQsetRGSeed(fresh, 77);
  // The twin has the same seed and replays the stream of fresh, which lets the test predict the
  // draws one by one.
  RG *twin = ZQcreateRG(env_, -1);
  ZQsetRGSeed(twin, 77);
  // Antithetic pairs: points 0 and 1 at u and 1 - u, three draws for n = 5.
  ASSERT_EQ(ZQsampGenerate(s, 2, 5), 0);
  double u0 = ZQgetDoubleRV(twin);
  EXPECT_DOUBLE_EQ(s->x[0], u0);
  EXPECT_DOUBLE_EQ(s->x[1], 1 - u0);
  ZQgetDoubleRV(twin);
  ZQgetDoubleRV(twin);
  // Five points form the pairs (0, 1) and (2, 3) plus a lone point 4. The twin has also drawn
  // three times by now, so equal next values prove that Generate used exactly three.
  EXPECT_EQ(ZQgetDoubleRV(fresh), ZQgetDoubleRV(twin));
  // Latin hypercube for methods 1, 4, -1 and 3: one probability per stratum.
  for (int method : {1, 4, -1, 3}) {
    const int n = 50;
    ASSERT_EQ(ZQsampGenerate(s, method, n), 0);
    std::vector<int> hits(n, 0);
    // A point x falls in stratum floor(50 x), for example 0.437 in stratum 21. The min keeps x = 1
    // in the last stratum instead of indexing past the end.
    for (int i = 0; i < n; ++i) hits[std::min(n - 1, static_cast<int>(s->x[i] * n))]++;
    for (int k = 0; k < n; ++k) EXPECT_EQ(hits[k], 1) << method << " stratum " << k;
    int m;
    ZQsampGetInfo(s, 13291, &m);
    EXPECT_EQ(m, method);
  }
  ZQdisposeRG(&fresh);
  ZQdisposeRG(&twin);
  // No generator, negative size.
  ZQsamp *t = nullptr;
  int rc;
  // Created directly because make would attach a generator, and this case needs a sampler without
  // one.
  t = ZQsampCreate(env_, 811, &rc);
  EXPECT_EQ(ZQsampGenerate(t, 0, 5), ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET);
  ZQsampSetRG(t, rg_);
  EXPECT_EQ(ZQsampGenerate(t, 0, -3), ZQERR_SP_SAMPLE_SIZE_INVALID);
}

TEST_F(SamplerTest, SampleMomentsFollowTheDistribution) {
  struct Case {
    int type;
    std::vector<double> p;
    // Mean and deviation follow from the parameters: 701 with {20, 0.3} has mean 20 * 0.3 = 6 and
    // variance 6 * 0.7 = 4.2.
    double mean, sd;
  } cases[] = {{811, {3, 2}, 3, 2},
               {804, {0.5}, 2, 2},
               {806, {2, 3}, 6, std::sqrt(12.0)},
               {706, {4}, 4, 2},
               {701, {20, 0.3}, 6, std::sqrt(4.2)},
               {816, {-1, 1}, 0, std::sqrt(1.0 / 3)}};
  for (const auto &c : cases) {
    ZQsamp *s = make(c.type, c.p);
    ASSERT_EQ(ZQsampGenerate(s, 1, 4000), 0) << c.type;
    double mean, sd;
    ZQsampGetInfo(s, 13248, &mean);
    ZQsampGetInfo(s, 13249, &sd);
    // Plain random sampling would have a standard error of sd / sqrt(4000), about 0.016 sd, too
    // close to this bound. Method 1 draws one point per stratum, which makes the mean far more
    // accurate.
    EXPECT_NEAR(mean, c.mean, 0.02 * c.sd + 1e-3) << c.type;
    EXPECT_NEAR(sd, c.sd, 0.05 * c.sd) << c.type;
  }
  ZQsamp *u = make(816, {2, 4});
  double med;
  // This median comes from the distribution, so it is available although u has no points. Item
  // 13297 is the median of the sample.
  EXPECT_EQ(ZQsampGetInfo(u, 13298, &med), 0);
  EXPECT_EQ(med, 3);
}

TEST_F(SamplerTest, ExactAndInterpolatingEvaluation) {
  ZQsamp *b = make(701, {10, 0.5});
  double v, a2, a3;
  ZQsampEvalDistr(b, 1, &v, 2.9);
  ZQsampEvalDistr(b, 1, &a2, 2);
  ZQsampEvalDistr(b, 1, &a3, 3);
  EXPECT_EQ(v, a2);
  // The exact call cuts 2.9 down to 2, while this one weighs both neighbours by distance: 0.1 for
  // 2 and 0.9 for 3.
  ZQsampEvalDistrLI(b, 1, &v, 2.9);
  EXPECT_NEAR(v, 0.1 * a2 + 0.9 * a3, 1e-15);
  // Below the support the cumulative probability is 0, also between -1 and 0.
  EXPECT_EQ(ZQsampEvalDistr(b, 2, &v, -0.5), 0);
  EXPECT_EQ(v, 0);
  ZQsamp *st = make(813, {1.5});
  EXPECT_EQ(ZQsampEvalDistr(st, 2, &v, 1), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(ZQsampEvalDistrLI(st, 2, &v, 1), 0);
  EXPECT_NEAR(v, 0.7563, 2e-4);
  ZQsamp *user = make(712);
  EXPECT_EQ(ZQsampEvalDistr(user, 1, &v, 1), ZQERR_USER_FUNCTION_NOT_SET);
  auto twice = [](ZQsamp *, int mode, double *args, int, double *res, void *) -> int {
    *res = 2 * args[0] + mode;
    return 0;
  };
  ZQsampSetUserDistr(user, twice, nullptr);
  // The user function receives the point as args[0] together with the mode, so the result is 2 *
  // 1.5 + 3 = 6.
  EXPECT_EQ(ZQsampEvalDistr(user, 3, &v, 1.5), 0);
  EXPECT_EQ(v, 6);
  // A generator with its own distribution sampler draws variates by inversion.
  double r;
  EXPECT_EQ(ZQgetDistrRV(rg_, &r), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetDistrRG(rg_, 804), 0);
  EXPECT_EQ(ZQsetDistrParamRG(rg_, 5, 1), ZQERR_INDEX_OUT_OF_RANGE);
  ASSERT_EQ(ZQsetDistrParamRG(rg_, 0, 2.0), 0);
  double sum = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(ZQgetDistrRV(rg_, &r), 0);
    ASSERT_GE(r, 0);
    sum += r;
  }
  // Rate 2 has mean 0.5, and the standard error over 2000 draws is about 0.011, well inside the
  // bound.
  EXPECT_NEAR(sum / 2000, 0.5, 0.05);
}

TEST_F(SamplerTest, DiscreteTables) {
  ZQsamp *s = make(702);
  double v;
  EXPECT_EQ(ZQsampEvalDistr(s, 2, &v, 1), ZQERR_SP_DISCRETE_PDF_TABLE_NOT_LOADED);
  double probs[3] = {0.2, 0.3, 0.5}, vals[3] = {10, -40, 7};
  ASSERT_EQ(ZQsampLoadDiscretePdfTable(s, 3, probs, vals), 0);
  // The table opens with five header slots, then the running sums 0.2, 0.5, 1.0. Slot 1 is the
  // total length, 5 + 3 = 8; the 5000-entry table below has 5005.
  double head[5] = {702, 8, 0, 2, 5};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s->cdf_table[i], head[i]);
  EXPECT_DOUBLE_EQ(s->cdf_table[6], 0.5);
  EXPECT_DOUBLE_EQ(s->cdf_table[7], 1.0);
  // Inversion yields the entry's index, not its value: 0.45 lies between the sums 0.2 and 0.5,
  // hence entry 1.
  ZQsampEvalDistr(s, 3, &v, 0.45);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(ZQsampGenerate(s, 1, 100), 0);
  EXPECT_EQ(s->xmaxabs, 40);
  double med;
  ZQsampGetInfo(s, 13298, &med);
  // In value order -40, 7, 10 the cumulative probabilities are 0.3, 0.8 and 1, so the median is 7.
  EXPECT_EQ(med, 7);
  int n;
  double gp[3], gv[3];
  ASSERT_EQ(ZQsampGetDiscretePdfTable(s, &n, gp, gv), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(gv[1], -40);
  // The sums are 0.9995 and 0.998: an error of 0.0005 is tolerated, one of 0.002 is refused.
  double near[3] = {0.2, 0.3, 0.4995}, off[3] = {0.2, 0.3, 0.498};
  EXPECT_EQ(ZQsampLoadDiscretePdfTable(s, 3, near, nullptr), 0);
  EXPECT_EQ(ZQsampLoadDiscretePdfTable(s, 3, off, nullptr), 2340);
  // Without a size the arrays are never read.
  EXPECT_EQ(ZQsampLoadDiscretePdfTable(s, 0, probs, vals), ZQERR_SP_SAMPLE_SIZE_INVALID);
  // The refused load leaves the earlier three-entry table in place.
  EXPECT_EQ(s->pdf_len, 3);
  ASSERT_EQ(ZQsampLoadDiscretePdfTable(s, 0, nullptr, nullptr), 0);
  EXPECT_EQ(s->pdf_len, 5000);
  EXPECT_EQ(s->cdf_table[1], 5005);
  ZQsamp *normal = make(811, {0, 1});
  EXPECT_EQ(ZQsampLoadDiscretePdfTable(normal, 3, probs, nullptr), 2341);
  ZQsamp *t703 = make(703);
  EXPECT_EQ(ZQsampGetInfo(t703, 13298, &med), ZQERR_INFO_NOT_AVAILABLE);
}

}  // namespace
