/*
 * Checks that the Ctrl-C parameter swaps the process's SIGINT handler in and out. The test
 * installs its own handler first, so it can recognise it when it returns, and puts back the
 * earlier one at the end.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "tarvo.h"

namespace {

void host_handler(int) {}

sighandler_t current_handler() {
  // A null new action makes sigaction report the handler without changing it.
  struct sigaction sa {};
  sigaction(SIGINT, nullptr, &sa);
  return sa.sa_handler;
}

TEST(ControlBreak, AllowingInstallsOurHandlerAndForbiddingRestoresTheHosts) {
  struct sigaction host {}, saved {};
  host.sa_handler = host_handler;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &host, &saved), 0);

  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_ALLOW_CNTRLBREAK, 1), 0);
  EXPECT_NE(current_handler(), host_handler);
  ASSERT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_ALLOW_CNTRLBREAK, 0), 0);
  EXPECT_EQ(current_handler(), host_handler);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_ALLOW_CNTRLBREAK, 2), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(current_handler(), host_handler);
  ZQdeleteEnv(&env);
  sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
