#include <gtest/gtest.h>

#include <cstring>

#include "tarvo.h"

extern "C" {
ZQenv *zqcreateenv_(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                    void *, void *, void *, void *, void *, void *);
int zqdeleteenv_(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *,
                 void *, void *, void *, void *, void *, void *);
int zqsetenvdouparameter_(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                          void *, void *, void *, void *, void *, void *, void *);
int zqgetenvintparameter_(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                          void *, void *, void *, void *, void *, void *, void *);
int zqgeterrormessage_(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                       void *, void *, void *, void *, void *, void *, void *);
}

namespace {

#define PAD                                                                                 \
  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, \
      nullptr, nullptr

TEST(FortranWrappers, ArgumentsArriveByAddress) {
  int rc = -1;
  ZQenv *env = zqcreateenv_(&rc, nullptr, nullptr, nullptr, PAD);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(rc, 0);
  int id = ZQ_DPARAM_SOLVER_FEASTOL;
  double v = 1e-6;
  EXPECT_EQ(zqsetenvdouparameter_(&env, &id, &v, nullptr, PAD), 0);
  double back = 0;
  ZQgetEnvDouParameter(env, id, &back);
  EXPECT_EQ(back, 1e-6);
  int iid = ZQ_IPARAM_DEFAULT_SEED, seed = 0;
  EXPECT_EQ(zqgetenvintparameter_(&env, &iid, &seed, nullptr, PAD), 0);
  EXPECT_EQ(seed, 1031);
  char msg[256] = "";
  int code = 2010;
  EXPECT_EQ(zqgeterrormessage_(&env, &code, msg, nullptr, PAD), 0);
  EXPECT_STREQ(msg, "Illegal NULL pointer as argument.");
  // The handle variable's address is passed on, so deletion clears it.
  EXPECT_EQ(zqdeleteenv_(&env, nullptr, nullptr, nullptr, PAD), 0);
  EXPECT_EQ(env, nullptr);
}

}  // namespace

extern "C" {
ZQmodel *zqcreatemodel_(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                        void *, void *, void *, void *, void *, void *, void *);
int zqsetmodeldouparameter_(void *, void *, void *, void *, void *, void *, void *, void *, void *,
                            void *, void *, void *, void *, void *, void *, void *);
}

namespace {

TEST(FortranWrappers, ModelParameterByAddress) {
  int rc = -1;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = zqcreatemodel_(&env, &rc, nullptr, nullptr, PAD);
  ASSERT_NE(model, nullptr);
  int id = ZQ_DPARAM_SOLVER_FEASTOL;
  double v = 1e-6;
  EXPECT_EQ(zqsetmodeldouparameter_(&model, &id, &v, nullptr, PAD), 0);
  double back = 0;
  ZQgetModelDouParameter(model, id, &back);
  EXPECT_EQ(back, 1e-6);
  ZQdeleteEnv(&env);
}

}  // namespace
