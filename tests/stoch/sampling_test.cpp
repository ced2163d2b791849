// Sampled event trees and target correlation: which stages are sampled and
// with how many samples, the refusals of the sample sizes, a failed build
// that leaves no sample behind, the same seed giving the same sample, the
// target matrix with its filled-in diagonal, induction that carries a
// target correlation into the sample, and the sampler and generator of an
// event found by parameter or element.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stoch/sampling.h"
#include "stoch/stoch_fixture.h"

namespace {

// Three stages, one row and one column each:
//   r0: x0            <= 10   (stage 0)
//   r1: x0 + x1       >= 3    (stage 1)
//   r2:      x1 + x2  >= 5    (stage 2)
stoch_test::DenseLp three_stage_lp() {
  stoch_test::DenseLp lp;
  lp.m = 3, lp.n = 3;
  lp.a = {1, 0, 0,  //
          1, 1, 0,  //
          0, 1, 1};
  lp.rhs = {10, 3, 5};
  lp.types = "LGG";
  lp.cost = {1, 2, 3};
  lp.lb = {0, 0, 0};
  lp.ub = {1e30, 1e30, 1e30};
  return lp;
}

constexpr int kNormal = 811;

class SamplingTest : public stoch_test::StochTest {
 protected:
  // The model with a discrete event on r1's right-hand side (stage 1) and a
  // normal one on r2's (stage 2); `third` adds a normal objective
  // coefficient of x2 (stage 2).
  void build(bool third = false) {
    ASSERT_EQ(load(three_stage_lp()), 0);
    ASSERT_EQ(staged(3, {0, 1, 2}, {0, 1, 2}), 0) << log_;
    const double probs[] = {0.5, 0.5}, values[] = {2, 4}, normal[] = {5, 1};
    ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, probs, values, 0), 0);
    ASSERT_EQ(ZQaddParamDistIndep(model_, 2, -5, -1, kNormal, 2, normal, 0), 0);
    if (third) {
      ASSERT_EQ(ZQaddParamDistIndep(model_, -1, 2, -1, kNormal, 2, normal, 0), 0);
    }
  }
  void set(int id, int v) { ASSERT_EQ(ZQsetModelStocIntParameter(model_, id, v), 0); }
  ZQmodel *new_model() {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr) << rc;
    return m;
  }
  std::vector<double> outcomes(int block) {
    int nreal = 0;
    EXPECT_EQ(ZQgetDiscreteBlocks(model_, block, nullptr, nullptr, &nreal, nullptr, nullptr), 0);
    std::vector<double> out;
    for (int r = 0; r < nreal; ++r) {
      int n = 0;
      double v[4];
      EXPECT_EQ(ZQgetDiscreteBlockOutcomes(model_, block, r, &n, nullptr, nullptr, nullptr, v), 0);
      out.insert(out.end(), v, v + n);
    }
    return out;
  }
};

TEST_F(SamplingTest, DefaultSizeFillsTheStagesWithoutOne) {
  build();
  const int sizes[] = {-1, 10, -1};
  // Stage 2 holds a continuous event and has no size: the default is needed.
  EXPECT_EQ(ZQloadSampleSizes(model_, sizes), ZQERR_SP_SAMPLE_SIZE_INVALID);
  EXPECT_EQ(model_->spdata->sampled, nullptr);
  set(ZQ_IPARAM_STOC_NSAMPLE_STAGE, 5);
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  const SPData *s = model_->spdata->sampled;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->stoc.numEvents, 2);
  int blocks = 0, scenarios = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_BLOCK_EVENTS, -1, &blocks), 0) << log_;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &scenarios), 0) << log_;
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(scenarios, 50);
  int got[3];
  ASSERT_EQ(ZQgetSampleSizes(model_, got), 0);
  EXPECT_EQ(std::vector<int>(got, got + 3), (std::vector<int>{1, 10, 5}));
  int stage = 0, nreal = 0;
  double probs[10];
  ASSERT_EQ(ZQgetDiscreteBlocks(model_, 0, nullptr, &stage, &nreal, probs, nullptr), 0);
  EXPECT_EQ(stage, 1);
  ASSERT_EQ(nreal, 10);
  for (double p : probs) EXPECT_DOUBLE_EQ(p, 0.1);
  for (double v : outcomes(0)) EXPECT_TRUE(v == 2 || v == 4) << v;
  ASSERT_EQ(ZQgetDiscreteBlocks(model_, 1, nullptr, &stage, &nreal, nullptr, nullptr), 0);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(nreal, 5);
  // A second build over the same events.
  EXPECT_EQ(ZQloadSampleSizes(model_, sizes), ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER);
}

TEST_F(SamplingTest, SameSeedSameSample) {
  build();
  set(ZQ_IPARAM_STOC_RG_SEED, 4242);
  const int sizes[] = {-1, 6, 7};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  const std::vector<double> first = outcomes(1);

  ZQmodel *other = new_model();
  std::swap(other, model_);
  build();
  set(ZQ_IPARAM_STOC_RG_SEED, 4242);
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  EXPECT_EQ(outcomes(1), first);
  std::swap(other, model_);
  ZQdeleteModel(&other);
  ASSERT_EQ(first.size(), 7u);
}

TEST_F(SamplingTest, SampleSizeRefusals) {
  build();
  const int none[] = {-1, -1, -1}, zero[] = {-1, 0, 4};
  int got[3];
  EXPECT_EQ(ZQgetSampleSizes(model_, got), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 1), 0);
  EXPECT_EQ(ZQloadSampleSizes(model_, none), ZQERR_SP_SAMPLE_SIZE_INVALID);
  EXPECT_NE(log_.find("No valid sample size"), std::string::npos) << log_;
  EXPECT_EQ(ZQloadSampleSizes(model_, zero), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(model_->spdata->sampled, nullptr);
  EXPECT_EQ(ZQgetSampleSizes(model_, got), ZQERR_INFO_NOT_AVAILABLE);  // refused loads keep no sizes

  // Two stages: the scenario limit (40000 by default) is refused.
  ZQmodel *two = new_model();
  std::swap(two, model_);
  ASSERT_EQ(load(stoch_test::two_stage_lp()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0) << log_;
  const int big[] = {1, 40000}, fits[] = {1, 39999};
  EXPECT_EQ(ZQloadSampleSizes(model_, big), ZQERR_SP_STOCHASTIC_EVENTS_NOT_LOADED);  // no events yet
  const double normal[] = {3, 1};
  ASSERT_EQ(ZQaddParamDistIndep(model_, 1, -5, -1, kNormal, 2, normal, 0), 0);
  EXPECT_EQ(ZQloadSampleSizes(model_, big), ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
  EXPECT_EQ(model_->spdata->sampled, nullptr);  // nothing attached
  ASSERT_EQ(ZQloadSampleSizes(model_, fits), 0) << log_;
  int nreal = 0;
  ASSERT_EQ(ZQgetDiscreteBlocks(model_, 0, nullptr, nullptr, &nreal, nullptr, nullptr), 0);
  EXPECT_EQ(nreal, 39999);
  std::swap(two, model_);
  ZQdeleteModel(&two);
}

TEST_F(SamplingTest, ExplicitScenariosAreNotSampled) {
  ASSERT_EQ(load(stoch_test::two_stage_lp()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0) << log_;
  const int rows[] = {1};
  const int cols[] = {-5};
  const double vals[] = {4};
  ASSERT_EQ(ZQaddScenario(model_, 0, -1, 0, 1.0, 1, rows, cols, nullptr, vals, 0), 0) << log_;
  const int sizes[] = {1, 4};
  EXPECT_EQ(ZQloadSampleSizes(model_, sizes), ZQERR_SP_SAMPLING_NOT_SUPPORTED_MODELS_EXPLICIT_SCENARIOS);
}

// Two events on one element: the sample array has a slot per element, and
// the later event takes the slot (a warning, no write past the array).
TEST_F(SamplingTest, EventsSharingAnElementShareItsSlot) {
  build();
  const double probs[] = {0.5, 0.5}, values[] = {7, 9};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 2, probs, values, 0), 0);
  const int sizes[] = {-1, 4, 3};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  EXPECT_NE(log_.find("already has an event"), std::string::npos);
}

TEST_F(SamplingTest, TargetMatrixGetsItsDiagonal) {
  build(true);
  const int i2[] = {0}, i1[] = {1};
  const double v[] = {0.5};
  ASSERT_EQ(ZQloadCorrelationMatrix(model_, 3, ZQ_CORR_PEARSON, 1, i2, i1, v), 0) << log_;
  int nz = 0, a[8], b[8];
  double x[8];
  ASSERT_EQ(ZQgetCorrelationMatrix(model_, 0, ZQ_CORR_TARGET, &nz, a, b, x), 0);
  ASSERT_EQ(nz, 4);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 1);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(a[k], k - 1);
    EXPECT_EQ(b[k], k - 1);
    EXPECT_DOUBLE_EQ(x[k], 1.0);
  }
  struct Case {
    std::vector<int> first, second;
    std::vector<double> values;
    int dim, code;
  } cases[] = {
      {{1}, {1}, {1.5}, 3, ZQERR_PARAMETER_OUT_OF_RANGE},
      {{1}, {1}, {0.5}, 3, 0},
      {{0, 1, 2, 0}, {0, 1, 2, 0}, {1, 1, 1, 1}, 3, ZQERR_PARAMETER_OUT_OF_RANGE},
      {{0}, {3}, {0.1}, 3, ZQERR_INDEX_OUT_OF_RANGE},
      {{0}, {1}, {0.1}, 4, ZQERR_PARAMETER_OUT_OF_RANGE},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ZQloadCorrelationMatrix(model_, c.dim, 0, static_cast<int>(c.values.size()), c.first.data(),
                                      c.second.data(), c.values.data()),
              c.code)
        << c.values[0] << " dim " << c.dim;
  // A refused load keeps the matrix in force.
  ASSERT_EQ(ZQgetCorrelationMatrix(model_, 0, ZQ_CORR_TARGET, &nz, a, b, x), 0);
  EXPECT_EQ(nz, 3);
  EXPECT_DOUBLE_EQ(x[0], 0.5);
}

// Induction carries a strong target correlation of the two stage-2 events
// into their sample points (induction reorders samples of one size, so both
// sampled stages get the same size).
TEST_F(SamplingTest, InducedPointsFollowTheTarget) {
  build(true);
  const int i2[] = {1}, i1[] = {2};
  const double v[] = {0.9};
  ASSERT_EQ(ZQloadCorrelationMatrix(model_, 3, ZQ_CORR_PEARSON, 1, i2, i1, v), 0) << log_;
  const int sizes[] = {-1, 200, 200};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  EXPECT_EQ(ZQloadCorrelationMatrix(model_, 3, 0, 1, i2, i1, v), ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER);
  int nz = 0, a[8], b[8];
  double x[8];
  ASSERT_EQ(ZQgetCorrelationMatrix(model_, 1, ZQ_CORR_PEARSON, &nz, a, b, x), 0) << log_;
  bool seen = false;
  for (int k = 0; k < nz; ++k) {
    if (!((a[k] == 2 && b[k] == 1) || (a[k] == 1 && b[k] == 2))) continue;
    seen = true;
    EXPECT_GT(x[k], 0.7) << x[k];
  }
  EXPECT_TRUE(seen);
  // The sampled stage carries the induced pairs: r2's right-hand side and
  // x2's cost rise together.
  const std::vector<double> pairs = outcomes(1);
  ASSERT_EQ(pairs.size(), 400u);
  double sxy = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < pairs.size(); i += 2) {
    const double p = pairs[i], q = pairs[i + 1];
    sx += p, sy += q, sxy += p * q, sxx += p * p, syy += q * q;
  }
  const double n = 200;
  const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
  EXPECT_GT(r, 0.7);
}

TEST_F(SamplingTest, SamplerAndGeneratorOfAnEvent) {
  build();
  const double probs[] = {1.0};
  const int starts[] = {0, 1}, rows[] = {-1}, cols[] = {1};
  const double vals[] = {6};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, probs, starts, rows, cols, nullptr, vals, 0), 0) << log_;
  int err = 0;
  // The normal event's sampler exists from its addition; the discrete one
  // gets its sampler only when sampled.
  EXPECT_NE(ZQgetStocParSample(model_, -1, 2, -5, &err), nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ZQgetStocParSample(model_, -1, 1, -5, &err), nullptr);
  EXPECT_EQ(err, ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQgetStocParSample(model_, -1, 0, -5, nullptr), nullptr);  // r0 holds no event

  RG *rg = ZQcreateRG(env_, 1), *other = ZQcreateRG(env_, 1);
  ASSERT_NE(rg, nullptr);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, -1, 1, rg), ZQERR_SP_SAMPLING_NOT_ALLOWED_RANDOM_PARAMETERS_PART);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 0, -5, rg), 0);  // no event: nothing set
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 2, -5, rg), 0);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 2, -5, other), ZQERR_SP_RANDOM_NUMBER_GENERATOR_SET);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 2, -5, nullptr), 0);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 2, -5, other), 0);
  EXPECT_EQ(ZQsetStocParRG(model_, -1, 2, -5, nullptr), 0);
  ZQdisposeRG(&rg);
  ZQdisposeRG(&other);
}

// Sample slots, target correlations and queries by parameter index all
// count parameters as the event tree's parameter list does (stage by stage:
// objective coefficients column by column, then right-hand sides), also
// when the events are continuous and the exact tree cannot be built.
TEST_F(SamplingTest, OneParameterNumberingForSlotsCorrelationsAndQueries) {
  build(true);
  int P = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_NUM_SPARS, -1, &P), 0) << log_;
  ASSERT_EQ(P, 3);
  int err = 0;
  // Parameter 1 is x2's cost (added last), parameter 2 is r2's right-hand side.
  ZQsamp *cost = ZQgetStocParSample(model_, -1, -1, 2, &err);
  ZQsamp *rhs2 = ZQgetStocParSample(model_, -1, 2, -5, &err);
  ASSERT_NE(cost, nullptr);
  ASSERT_NE(rhs2, nullptr);
  EXPECT_EQ(ZQgetStocParSample(model_, 1, -1, -1, &err), cost);
  EXPECT_EQ(ZQgetStocParSample(model_, 2, -1, -1, &err), rhs2);

  const SPCore &core = model_->spdata->core;
  const SPSpar &sp = *core.spar;
  struct Case {
    int pos, code, block, index, rc;
  } cases[] = {
      {sp.sparPos[1], sp.sparCode[1], sp.sparBlock[1], 1, 0},
      {sp.sparPos[2], sp.sparCode[2], sp.sparBlock[2], 2, 0},
      {sp.sparPos[2], sp.sparCode[2], sp.sparBlock[2] + 1, -1, ZQERR_INTERNAL_ERROR},
      {0, SP_ADDR_SPAR, -99, -1, ZQERR_INTERNAL_ERROR},
  };
  for (const Case &c : cases) {
    int index = 7;
    EXPECT_EQ(ZOV_getSparIndex(&core, c.pos, c.code, c.block, &index), c.rc) << c.pos << " " << c.code;
    EXPECT_EQ(index, c.index);
  }
  EXPECT_EQ(ZOV_getSparIndex(nullptr, 0, 0, 0, &err), ZQERR_ILLEGAL_NULL_POINTER);

  // A target between parameters 1 and 2 reaches the cost and r2's samples.
  const int i2[] = {1}, i1[] = {2};
  const double v[] = {0.9};
  ASSERT_EQ(ZQloadCorrelationMatrix(model_, 3, ZQ_CORR_PEARSON, 1, i2, i1, v), 0) << log_;
  const int sizes[] = {-1, 100, 100};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  double corr = 0;
  ASSERT_EQ(ZQgetCorrelationMatrix(model_, 1, ZQ_CORR_PEARSON, nullptr, nullptr, nullptr, nullptr), 0);
  // The comparison items read the same samplers and target.
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_CORR_DIFF_1, 3, &corr), 0) << log_;
  EXPECT_GE(corr, 0.0);
  EXPECT_LT(corr, 1.0);
}

// Without a target the comparison items have nothing to compare.
TEST_F(SamplingTest, CorrelationComparisonNeedsATarget) {
  build(true);
  const int sizes[] = {-1, 20, 20};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  double x = 0;
  EXPECT_EQ(ZQsampGetCorrDiff(model_, nullptr, 0, ZQ_DINFO_STOC_CORR_DIFF_1, &x, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

// At print level 130 every sampled element is traced with its draw.
TEST_F(SamplingTest, ElementTraceAtTheHighestLevel) {
  build();
  set(ZQ_IPARAM_STOC_PRINT_LEVEL, 130);
  const int sizes[] = {-1, 2, 2};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  EXPECT_NE(log_.find("(row,col)=(    1,   -5), val="), std::string::npos) << log_;
  EXPECT_NE(log_.find("indep=0,0 prob=0.5)"), std::string::npos) << log_;
  EXPECT_NE(log_.find("(out=-1, cont =1,0, prob=0)"), std::string::npos) << log_;
}

}  // namespace

// An equivalent the event tree cannot hold exactly (a normal event) is
// asked for through the default sample sizes: without them the size error
// stands, with both set their conflict is reported, and with the stage size
// the data are sampled in place (stages 1 and 2 of 5 each) for the later
// requests.
TEST_F(SamplingTest, EquivalentRequestFallsBackOnTheDefaultSampleSizes) {
  build();
  int rc = 0;
  EXPECT_EQ(ZQgetDeteqModelPtr(model_, -1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE);
  EXPECT_EQ(model_->spdata->sampled, nullptr);

  set(ZQ_IPARAM_STOC_NSAMPLE_STAGE, 5);
  set(ZQ_IPARAM_STOC_NSAMPLE_SPAR, 3);
  EXPECT_EQ(ZQgetDeteqModelPtr(model_, -1, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_SP_DEFAULT_SAMPLE_SIZES_PER_STOC_PARS);
  EXPECT_EQ(model_->spdata->sampled, nullptr);

  set(ZQ_IPARAM_STOC_NSAMPLE_SPAR, -1);
  ZQmodel *sampled_deteq = ZQgetDeteqModelPtr(model_, -1, &rc);
  ASSERT_NE(model_->spdata->sampled, nullptr) << rc << log_;
  // The equivalent is the sample's, built on request; the sample stays for
  // the next request.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(sampled_deteq, model_->spdata->sampled->stoc.deteqImplicit);
  int sizes[3] = {-9, -9, -9};
  ASSERT_EQ(ZQgetSampleSizes(model_, sizes), 0);
  EXPECT_EQ(std::vector<int>(sizes, sizes + 3), (std::vector<int>{1, 5, 5}));  // stage 0 unsampled
  int scenarios = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &scenarios), 0) << log_;
  EXPECT_EQ(scenarios, 25);
}
