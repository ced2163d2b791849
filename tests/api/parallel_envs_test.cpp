// Environments are independent: eight threads, each with an environment of
// its own, read and solve netlib models at the same time, with the primal,
// the dual and a warm re-solve. Every answer must match the published
// optimum. Under ThreadSanitizer (./test.sh --tsan) this suite is the check
// that nothing process-wide is shared without synchronisation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

// Small models, so that the eight threads overlap for the whole run.
const char *const kModels[] = {"afiro", "adlittle", "sc50a",   "sc105",
                               "blend", "kb2",      "share2b", "stocfor1"};

struct Outcome {
  std::string model;
  int rc = -1;
  int status = -1;
  double obj = NAN;
  double warm_obj = NAN;
};

// One thread: its own environment and model; the method alternates by the
// thread number, then the same model is solved again after a cost change
// that is undone (a warm re-solve through the resident record).
void solve_in_own_env(const std::string &name, int method, Outcome *out) {
  out->model = name;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) {
    out->rc = rc;
    return;
  }
  ZQmodel *model = ZQcreateModel(env, &rc);
  if (model) rc = ZQreadMPSFile(model, tarvo_test::netlib_path(name).c_str(), 1);
  if (model && rc == 0) rc = ZQoptimize(model, method, &out->status);
  if (model && rc == 0) rc = ZQgetInfo(model, ZQ_DINFO_POBJ, &out->obj);
  if (model && rc == 0) {
    int col = 0;
    double c = 0;
    rc = ZQgetLPVariableDataj(model, col, nullptr, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
    const double bumped = c + 1.0;
    if (rc == 0) rc = ZQmodifyObjective(model, 1, &col, &bumped);
    int st = 0;
    if (rc == 0) rc = ZQoptimize(model, method, &st);
    if (rc == 0) rc = ZQmodifyObjective(model, 1, &col, &c);
    if (rc == 0) rc = ZQoptimize(model, method, &st);
    if (rc == 0) rc = ZQgetInfo(model, ZQ_DINFO_POBJ, &out->warm_obj);
  }
  out->rc = rc;
  if (model) ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

TEST(ParallelEnvironments, EightThreadsSolveNetlibModelsIndependently) {
  if (!std::filesystem::exists(tarvo_test::netlib_dir() + "optima.tsv"))
    GTEST_FAIL() << "netlib models not found at " << tarvo_test::netlib_dir();
  const std::map<std::string, double> optima = tarvo_test::read_optima();
  std::vector<Outcome> results(std::size(kModels));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < std::size(kModels); ++k) {
    const int method = k % 2 ? ZQ_METHOD_DSIMPLEX : ZQ_METHOD_PSIMPLEX;
    threads.emplace_back(solve_in_own_env, std::string(kModels[k]), method, &results[k]);
  }
  for (auto &t : threads) t.join();
  for (const Outcome &r : results) {
    SCOPED_TRACE(r.model);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.status, ZQ_STATUS_BASIC_OPTIMAL);
    const double want = optima.at(r.model);
    const double tol = 1e-6 * (1.0 + std::fabs(want));
    EXPECT_NEAR(r.obj, want, tol);
    EXPECT_NEAR(r.warm_obj, want, tol);
  }
}

}  // namespace
