// The environment getters over a stand-in analytics library that lacks two
// of them (its lean build): a getter whose own function is missing answers
// null without asking for the application object, the field getter stores
// 19055 through its error argument, and the getters the library has still
// give back the solver environment.
#include "analytics_fixture.h"
#include "standin_record.h"

namespace {

using namespace melvu_test;

TEST(AnalyticsLeanStandIn, MissingGettersAnswerWithoutTheApplicationObject) {
  Env e;
  void *aenv = ZQgetMelvuEnv(e.env);
  ASSERT_NE(aenv, nullptr);
  void *sim = ZQsimNew(aenv, nullptr, nullptr);
  void *field = ZQfieldNew(aenv, 0, nullptr, 0, nullptr);
  void *table = ZQtableNew(aenv, nullptr);
  const int asked = standin_rec().getQtAppCalls;
  int marker = 0x5a5a;
  EXPECT_EQ(ZQsimGetEnv(sim, &marker), nullptr);
  EXPECT_EQ(marker, 0x5a5a);  // nothing written through the second argument
  int err = -1;
  EXPECT_EQ(ZQfieldGetEnv(field, &err), nullptr);
  EXPECT_EQ(err, 19055);
  EXPECT_EQ(ZQfieldGetEnv(field, nullptr), nullptr);
  EXPECT_EQ(standin_rec().getQtAppCalls, asked);
  err = -1;
  EXPECT_EQ(ZQtableGetEnv(table, &err), e.env);
  EXPECT_EQ(err, 7);
  EXPECT_EQ(standin_rec().getQtAppCalls, asked + 1);
}

}  // namespace
