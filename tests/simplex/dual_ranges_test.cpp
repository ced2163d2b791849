// Bound ranges of a model that was solved through a presolved child: the
// child's basis does not describe the original columns, so the bounds are
// ranged only when the solution was mapped back (ZQ_IPARAM_SOLVER_IUSOL).
// The model is marked as under range analysis for the length of each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/env.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

TEST(DualRanges, BoundRangesOfAPresolvedModelNeedTheMappedSolution) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  // min -3 x0 - 2 x1, x0 + x1 <= 4, x0 + 3 x1 <= 9, 0 <= x0 <= 3, x1 >= 0.
  double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 1, 1, 3};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsplexOptimize(model, 2), 0);
  double dec[2] = {-1, -1}, inc[2] = {-1, -1};
  ASSERT_EQ(ZQgetBoundRanges(model, dec, inc), 0);
  const double dec0 = dec[0], inc0 = inc[0];

  ZQmodel *child = ZQcreateModel(env, &rc);  // stands for a presolved child
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(model->prep_model, nullptr);
  model->prep_model = child;
  dec[0] = inc[0] = -7;
  EXPECT_EQ(ZQgetBoundRanges(model, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(dec[0], -7);  // nothing written
  // Row and objective ranges still work on the original basis.
  double rdec[2], rinc[2];
  EXPECT_EQ(ZQgetConstraintRanges(model, rdec, rinc), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1), 0);
  EXPECT_EQ(ZQgetBoundRanges(model, dec, inc), 0);
  EXPECT_EQ(dec[0], dec0);
  EXPECT_EQ(inc[0], inc0);
  model->prep_model = nullptr;

  ZQdeleteModel(&child);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

// Log lines of the analyses, each with the marker as it stood when written.
struct MarkerLog {
  ZQmodel *model = nullptr;
  std::vector<std::pair<std::string, int>> lines;
};

int record_marker(ZQmodel *, const char *line, void *data) {
  auto *log = static_cast<MarkerLog *>(data);
  log->lines.emplace_back(line, log->model->SplexPam_->inRanges);
  return 0;
}

TEST(DualRanges, TheModelIsMarkedForTheLengthOfEachAnalysis) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  double c[] = {-3, -2}, b[] = {4, 9}, lb[] = {0, 0}, ub[] = {3, 1e30}, a[] = {1, 1, 1, 3};
  int beg[] = {0, 2, 4}, len[] = {2, 2}, rows[] = {0, 1, 0, 1};
  ASSERT_EQ(ZQloadLPData(model, 2, 2, 1, 0.0, c, b, "LL", 4, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQsplexOptimize(model, 2), 0);
  MarkerLog log{model, {}};
  ASSERT_EQ(ZQsetModelLogfunc(model, record_marker, &log), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  double dec[2], inc[2];
  EXPECT_EQ(ZQgetConstraintRanges(model, dec, inc), 0);
  EXPECT_EQ(ZQgetObjectiveRanges(model, dec, inc), 0);
  // A failed analysis clears the marker too.
  EXPECT_EQ(ZQgetBoundRanges(model, nullptr, inc), ZQERR_ILLEGAL_NULL_POINTER);
  model->sol->basic_status = ZQ_STATUS_LOADED;
  EXPECT_EQ(ZQgetBoundRanges(model, dec, inc), ZQERR_INFO_NOT_AVAILABLE);
  int analyses = 0;
  for (const auto &[line, marker] : log.lines) {
    if (line.find("range analysis") == std::string::npos) continue;
    ++analyses;
    EXPECT_EQ(marker, 1) << line;
  }
  EXPECT_EQ(analyses, 6);  // a start and an end line for each of three calls
  EXPECT_EQ(model->SplexPam_->inRanges, 0);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
