// Fatal-exit handlers handed to the interior-point layer: each ends the
// process with a non-zero status, after the host's exit function when one
// is installed; the model a failing barrier task belongs to is known only
// while its task lives.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/env_model_fixture.h"
#include "optimize/mosek.h"
#include "tarvo.h"

namespace {

void host_exit(void *data, const char *file, int line, const char *msg) {
  std::fprintf(stderr, "host exit %s %s:%d %s\n", static_cast<const char *>(data), file, line,
               msg);
}

class BarrierExit : public tarvo_test::EnvModelTest {};

TEST_F(BarrierExit, FatalExitsEndTheProcessAfterTheHostFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MOSEK_exit_fatal(env_, "ipm.c", 12, "boom"), testing::ExitedWithCode(EXIT_FAILURE),
              "Fatal error in BARRIER method");
  static char tag[] = "T1";
  ASSERT_EQ(ZQsetEnvExitFunc(env_, &host_exit, tag), 0);
  EXPECT_EXIT(MOSEK_exit_fatal(env_, "ipm.c", 12, "boom"), testing::ExitedWithCode(EXIT_FAILURE),
              "host exit T1 ipm.c:12 boom");
  // The simplex back end's handler reaches the exit function its relay set.
  EXPECT_EXIT(MOSEK_exit_user(nullptr, "spx.c", 3, "bad"), testing::ExitedWithCode(EXIT_FAILURE),
              "Fatal error in simplex method");
}

TEST_F(BarrierExit, FailingTaskContextLivesOnlyWithItsTask) {
  const double c[] = {1, 1}, b[] = {1}, lb[] = {0, 0}, ub[] = {1e30, 1e30}, v[] = {1, 1};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, 1, 0.0, c, b, "G", 2, beg, nullptr, v, rows, lb, ub), 0);
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_BARRIER, nullptr), 0);
  // The solve's task is gone: the handler no longer reaches the model.
  EXPECT_EQ(mosek_exit_context(), nullptr);
  EXPECT_EXIT(MOSEK_exit(nullptr, "ipm.c", 7, "lost"), testing::ExitedWithCode(EXIT_FAILURE), "");
}

}  // namespace
