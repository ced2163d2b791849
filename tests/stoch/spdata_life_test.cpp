// Life cycle of the stochastic data record: a new record takes the model's
// stochastic settings, a replacement drops everything loaded, freeing
// handles a chain of samples; the small sparse vector's edge cases; the log
// rule of the layer and the stochastic log line that other layers print to.
#include <gtest/gtest.h>

#include <string>

#include "stoch_fixture.h"

namespace stoch_test {
namespace {

class SpDataLife : public StochTest {};

TEST_F(SpDataLife, ANewRecordTakesTheModelsSettings) {
  int seed = 99;
  ASSERT_EQ(ZQsetEnvStocParameter(env_, ZQ_IPARAM_STOC_RG_SEED, &seed), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ITER_LIM, 40), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, 1e-6), 0);
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  const SPData &d = *model_->spdata;
  EXPECT_EQ(d.model, model_);
  EXPECT_EQ(d.core.spData, &d);
  EXPECT_EQ(d.stoc.spData, &d);
  EXPECT_EQ(d.spPam->stoc_iter_lim, 40);
  EXPECT_EQ(d.spPam->stoc_rg_seed, 1031);  // the model predates the environment's change
  EXPECT_EQ(d.spPam->feastol, 1e-6);
  EXPECT_EQ(d.core.loadedScenario, -1);
  EXPECT_NE(d.core.spar, nullptr);
  EXPECT_NE(d.core.srow, nullptr);
}

TEST_F(SpDataLife, ReplacingTheRecordDropsItsContents) {
  ASSERT_EQ(load(two_stage_lp()), 0);
  ASSERT_EQ(staged(2, {0, 1, 1}, {0, 0, 1, 1}), 0);
  const double p[] = {1}, v[] = {2};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 1, -5, -1, 1, p, v, 0), 0);
  // A chain of two samples below the record goes with it.
  int rc = 0;
  model_->spdata->sampled = ZOV_createSPData(model_, &rc);
  ASSERT_NE(model_->spdata->sampled, nullptr);
  model_->spdata->sampled->sampled = ZOV_createSPData(model_, &rc);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_PRINT_LEVEL, 5), 0);
  EXPECT_EQ(model_->spdata->sampled->sampled->spPam->stoc_print_level, 5);
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  const SPData &d = *model_->spdata;
  EXPECT_EQ(d.stoc.numEvents, 0);
  EXPECT_EQ(d.core.numStages, 0);
  EXPECT_EQ(d.sampled, nullptr);
  EXPECT_EQ(d.spPam->stoc_print_level, 5);
  ZQfreeStocMemory(model_);
  EXPECT_EQ(model_->spdata, nullptr);
  EXPECT_EQ(ZQfreeStocHashMemory(model_), 0);  // nothing to drop
}

// A table whose build fails is left unbuilt, so the next lookup tries again.
TEST_F(SpDataLife, ANameTableThatFailsToBuildStaysUnbuilt) {
  SPNameList list;
  const char text[] = "A\0B\0A";
  list.text.assign(text, text + sizeof text);
  list.offsets = {0, 2, 4};
  int index = 5;
  EXPECT_EQ(sp_names_lookup(list, 3, "B", &index), ZQERR_SP_STOCHASTIC_INPUT_INVALID);
  EXPECT_EQ(list.built, 0);
  EXPECT_EQ(index, -1);
  list.offsets.pop_back();
  ASSERT_EQ(sp_names_lookup(list, 2, "B", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(list.built, 1);
  sp_names_reset_table(list);
}

TEST_F(SpDataLife, SparseVectorEdges) {
  int rc = -1;
  EXPECT_EQ(ZOV_newSVector(0, &rc), nullptr);
  EXPECT_EQ(rc, 0);
  SVector *v = ZOV_newSVector(4, &rc);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->capacity, 4);
  EXPECT_EQ(v->values[3], 0.0);
  v->length = 3;
  ZOV_resetSVector(v);
  EXPECT_EQ(v->length, 0);
  ASSERT_EQ(ZOV_resizeSVector(&v, 10), 0);
  EXPECT_EQ(v->capacity, 10);
  ASSERT_EQ(ZOV_resizeSVector(&v, 0), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(ZOV_deleteSVector(&v), 0);
  ZOV_resetSVector(nullptr);
}

TEST_F(SpDataLife, LogLinesFollowPrintLevelAndQuietBit) {
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  SPData *d = model_->spdata;
  sp_log(d, 2, "level two\n");
  sp_log(d, 3, "level three\n");
  EXPECT_NE(log_.find("level two\n"), std::string::npos);
  EXPECT_EQ(log_.find("level three\n"), std::string::npos);
  d->flags |= SP_FLAG_QUIET;
  sp_log(d, 1, "quiet\n");
  EXPECT_EQ(zqi_sp_log_line(model_, "quiet line\n"), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(log_.find("quiet"), std::string::npos);
  d->flags &= ~SP_FLAG_QUIET;
  EXPECT_EQ(zqi_sp_log_line(model_, "a line\n"), 0);
  EXPECT_NE(log_.find("a line\n"), std::string::npos);
}

// The histogram of scenario values prints through the stochastic log, so a
// model without stochastic data prints nothing.
TEST_F(SpDataLife, HistogramPrintsThroughTheStochasticLog) {
  const double values[] = {1, 2, 2, 3, 3, 3};
  int nbins = 3, counts[3];
  ASSERT_EQ(ZQgetHistogram(model_, 6, values, nullptr, &nbins, counts, 1, 3, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(log_.find("Histogram of scenario objectives"), std::string::npos);
  ASSERT_EQ(ZQallocateSPData(model_), 0);
  ASSERT_EQ(ZQgetHistogram(model_, 6, values, nullptr, &nbins, counts, 1, 3, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            0);
  EXPECT_NE(log_.find("Histogram of scenario objectives"), std::string::npos);
}

}  // namespace
}  // namespace stoch_test
