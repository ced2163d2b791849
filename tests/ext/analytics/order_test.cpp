// The analytics relay's life cycle in one process over the stand-in
// library: a wrapper called before any environment exists misses without a
// lookup and is bound once the first environment has loaded the library;
// after the process-exit handler has unloaded it, every stub misses again.
// The two tests run in this order in one process, or each in a process of
// its own.
#include "analytics_fixture.h"
#include "env/env_internal.h"

namespace {

using namespace melvu_test;

TEST(AnalyticsLifeCycle, StubMissedBeforeTheLoadIsBoundAfterIt) {
  if (melvu_relay()) GTEST_SKIP() << "the library was loaded earlier in this process";
  EXPECT_EQ(ZQtransShares(nullptr, 2), 1e30f);
  EXPECT_EQ(ZQmelvuPortOpt(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            19055);
  Env e;
  ASSERT_NE(ZQgetMelvuEnv(e.env), nullptr);
  EXPECT_EQ(ZQtransShares(nullptr, 2), 4.5f);
  EXPECT_EQ(ZQmelvuPortOpt(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            41);
}

TEST(AnalyticsLifeCycle, AfterTheExitUnloadEveryStubMisses) {
  ZQenv *kept = nullptr;
  {
    int rc = 0;
    kept = ZQcreateEnv(&rc, nullptr);  // left for the exit handler to delete
    ASSERT_NE(kept, nullptr);
  }
  ASSERT_NE(melvu_relay(), nullptr);
  EXPECT_EQ(ZQtransShares(nullptr, 2), 4.5f);
  zqi_exit();
  EXPECT_EQ(melvu_relay(), nullptr);
  expect_every_wrapper_misses();
  int err = 0;
  EXPECT_EQ(ZQannNew(nullptr, 0, nullptr, &err), nullptr);
  EXPECT_EQ(err, 2084);
}

}  // namespace
