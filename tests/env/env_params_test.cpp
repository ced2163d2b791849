/*
 * Checks how parameters are read and written in an environment and in a model's own set. A request
 * takes one of three routes: an explicit branch with its own range check, the stochastic block, or
 * the general item list. Items are bound to the fields of the parameter records, so a write by one
 * route is seen by the others. Most tests set a value, read it back and compare it with the field,
 * and a refused write must leave the old value.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "env/env.h"
#include "env/param_items.h"
#include "tarvo.h"

namespace {

// Each test gets a new environment, so values set in one do not reach the next.
class EnvParams : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = -1;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override { ZQdeleteEnv(&env); }
  // Reads a parameter that must be readable. A failed read records the identifier and returns
  // -12345, so the caller's comparison normally fails as well instead of using a stray value.
  // EXPECT is used because ASSERT cannot leave a function that returns a value.
  int geti(int id) {
    int v = -12345;
    EXPECT_EQ(ZQgetEnvIntParameter(env, id, &v), 0) << id;
    return v;
  }
  double getd(int id) {
    double v = -12345;
    EXPECT_EQ(ZQgetEnvDouParameter(env, id, &v), 0) << id;
    return v;
  }
  ZQenv *env = nullptr;
};

TEST_F(EnvParams, NullArgumentsOnEveryRoute) {
  int i;
  double d;
  // One identifier for each route: LP_SCALE has an explicit branch, STOC_METHOD goes to the
  // stochastic block and GA_SEED to the item list. Each route has to refuse null by itself.
  for (int id : {ZQ_IPARAM_LP_SCALE, ZQ_IPARAM_STOC_METHOD, ZQ_IPARAM_GA_SEED}) {
    EXPECT_EQ(ZQsetEnvIntParameter(nullptr, id, 1), ZQERR_ILLEGAL_NULL_POINTER);
    EXPECT_EQ(ZQgetEnvIntParameter(nullptr, id, &i), ZQERR_ILLEGAL_NULL_POINTER);
    EXPECT_EQ(ZQgetEnvIntParameter(env, id, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  }
  for (int id : {ZQ_DPARAM_SOLVER_FEASTOL, ZQ_DPARAM_STOC_BIGM, ZQ_DPARAM_GA_INF}) {
    EXPECT_EQ(ZQsetEnvDouParameter(nullptr, id, 1), ZQERR_ILLEGAL_NULL_POINTER);
    EXPECT_EQ(ZQgetEnvDouParameter(nullptr, id, &d), ZQERR_ILLEGAL_NULL_POINTER);
  }
  EXPECT_EQ(ZQsetEnvParameter(env, ZQ_IPARAM_LP_SCALE, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetEnvParameter(nullptr, ZQ_IPARAM_LP_SCALE, &i), ZQERR_ILLEGAL_NULL_POINTER);
}

// Accepted and refused values of the explicit branches; a refusal changes
// nothing.
TEST_F(EnvParams, ExplicitIntegerRanges) {
  // Many rows come in pairs on both sides of a limit, such as 2 and 3 for SOLVER_IPMSOL. Ranges
  // can have gaps: LU_NUM_CANDITS takes -1 but not 0. Rows for one parameter run in order, so a
  // refused value is compared with what the accepted row before it stored.
  struct {
    int id, value, rc;
  } cases[] = {
      {ZQ_IPARAM_SOLVER_IPMSOL, 0, 0},      {ZQ_IPARAM_SOLVER_IPMSOL, 2, 0},
      {ZQ_IPARAM_SOLVER_IPMSOL, 3, 2024},   {ZQ_IPARAM_SOLVER_IPMSOL, -1, 2024},
      {ZQ_IPARAM_SOLVER_RESTART, 1, 0},     {ZQ_IPARAM_SOLVER_RESTART, 5, 2024},
      {ZQ_IPARAM_LP_SCALE, -1, 0},          {ZQ_IPARAM_LP_SCALE, 4, 2024},
      {ZQ_IPARAM_MIP_NODESELRULE, 6, 0},    {ZQ_IPARAM_MIP_NODESELRULE, 7, 2024},
      {ZQ_IPARAM_MIP_SYMMETRY_MODE, 2, 0},  {ZQ_IPARAM_MIP_SYMMETRY_MODE, -1, 2024},
      {ZQ_IPARAM_LU_NUM_CANDITS, -1, 0},    {ZQ_IPARAM_LU_NUM_CANDITS, 0, 2024},
      {ZQ_IPARAM_MIP_PREHEU_VAR_SEQ, 1, 0}, {ZQ_IPARAM_MIP_PREHEU_VAR_SEQ, 0, 2024},
      {ZQ_IPARAM_TUNER_PRINT_LEVEL, 50, 0}, {ZQ_IPARAM_TUNER_PRINT_LEVEL, -1, 2024},
      {ZQ_IPARAM_NLP_MAX_RETRY, 0, 2024},   {ZQ_IPARAM_NUM_THREADS, INT_MAX, 0},
      {ZQ_IPARAM_VER_MAJOR, 14, 2011},      {ZQ_IPARAM_OBJSENSE, 1, 2011},
      {ZQ_IPARAM_IIS_NUM_THREADS, 0, 2029}, {ZQ_IPARAM_LP_PRATIO, 0, 2029},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.id);
    int before = 0;
    // Some identifiers, such as OBJSENSE, cannot be read from an environment at all. For those
    // there is no old value to compare, and just the return code is checked.
    bool readable = ZQgetEnvIntParameter(env, c.id, &before) == 0;
    EXPECT_EQ(ZQsetEnvIntParameter(env, c.id, c.value), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(geti(c.id), c.value);
    } else if (readable) {
      EXPECT_EQ(geti(c.id), before);
    }
  }
}

TEST_F(EnvParams, ExplicitDoubleRanges) {
  // Some ranges are not simple intervals around a default: LU_EPS_DIAG takes -3 and 0.5 but
  // neither 0 nor 1, and LP_ITRLMT takes -1.5 but not -2. The NAN row matters because each ordered
  // comparison with it is false, so a check written as "refuse if below or above" would let it in.
  struct {
    int id;
    double value;
    int rc;
  } cases[] = {
      {ZQ_DPARAM_SOLVER_FEASTOL, 0.001, 2024}, {ZQ_DPARAM_SOLVER_FEASTOL, 1e-7, 0},
      {ZQ_DPARAM_SOLVER_FEASTOL, 1e-5, 0},     {ZQ_DPARAM_LU_EPS_DIAG, -3, 0},
      {ZQ_DPARAM_LU_EPS_DIAG, 0.5, 0},         {ZQ_DPARAM_LU_EPS_DIAG, 0, 2024},
      {ZQ_DPARAM_LU_EPS_DIAG, 1, 2024},        {ZQ_DPARAM_LP_ITRLMT, -1.5, 0},
      {ZQ_DPARAM_LP_ITRLMT, -2, 2024},         {ZQ_DPARAM_IPM_TOL_PATH, 0.5, 2024},
      {ZQ_DPARAM_IPM_TOL_PATH, 0.25, 0},       {ZQ_DPARAM_NLP_FEASTOL, 1, 2024},
      {ZQ_DPARAM_NLP_FEASTOL, 1e-10, 0},       {ZQ_DPARAM_MIP_INTTOL, 1e-10, 2024},
      {ZQ_DPARAM_IPM_TOL_PSAFE, 0.01, 2024},   {ZQ_DPARAM_IPM_TOL_DSAFE, 1e-4, 0},
      {ZQ_DPARAM_LP_DYNOBJFACT, 0.5, 0},       {ZQ_DPARAM_LP_DYNOBJFACT, 1e20, 2024},
      {ZQ_DPARAM_SAMP_CDSINC, 1, 2024},        {ZQ_DPARAM_SAMP_CDSINC, 0, 0},
      {ZQ_DPARAM_MIP_ADDCUTPER, 100, 0},       {ZQ_DPARAM_MIP_ADDCUTPER, NAN, 2024},
      {ZQ_DPARAM_LP_INFINITY, 1e20, 2011},     {ZQ_DPARAM_GOP_PEROPTTOL, 0, 2029},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.id);
    double before = 0;
    bool readable = ZQgetEnvDouParameter(env, c.id, &before) == 0;
    EXPECT_EQ(ZQsetEnvDouParameter(env, c.id, c.value), c.rc);
    if (c.rc == 0) {
      // Exact equality is intended: an accepted value is stored as given, without rounding or
      // clamping.
      EXPECT_EQ(getd(c.id), c.value);
    } else if (readable) {
      EXPECT_EQ(getd(c.id), before);
    }
  }
  // The refused write of 1e20 above must have left the built-in infinity in place.
  EXPECT_EQ(getd(ZQ_DPARAM_LP_INFINITY), 1e30);
}

TEST_F(EnvParams, PairedLimitsShareOneField) {
  // The integer and double identifiers are two views of one double. A negative time limit is
  // stored as -1, so -5 reads back as -1 in both forms.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_TIMLIM, -5), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_MIP_TIMLIM), -1.0);
  EXPECT_EQ(geti(ZQ_IPARAM_MIP_TIMLIM), -1);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_MIP_TIMLIM, 12.7), 0);
  // The integer view drops the fraction, so 12.7 reads as 12 while the field keeps the full value.
  EXPECT_EQ(geti(ZQ_IPARAM_MIP_TIMLIM), 12);
  // For iteration limits the integer form uses INT_MAX for "no limit" and the field uses -1, with
  // a translation in both directions. The time limit differs: there -1 also reads as -1 in the
  // integer form.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_LP_ITRLMT, INT_MAX), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_LP_ITRLMT), -1.0);
  EXPECT_EQ(geti(ZQ_IPARAM_LP_ITRLMT), INT_MAX);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_LP_ITRLMT, 500), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_LP_ITRLMT), 500.0);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_MAXSUP, INT_MAX), 0);
  EXPECT_EQ(env->nlpPam->nlp_maxsup, -1);
  EXPECT_EQ(geti(ZQ_IPARAM_NLP_MAXSUP), INT_MAX);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_NLP_MAX_RETRY, 7), 0);
  EXPECT_EQ(env->nlpPam->nlp_max_retry, 7.0);
  // The write is accepted but a negative value is brought up to 0, so a caller cannot rely on
  // reading back what was set.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_SOLVER_PRE_ELIM_FILL, -3), 0);
  EXPECT_EQ(geti(ZQ_IPARAM_SOLVER_PRE_ELIM_FILL), 0);
  // A write of 30 through the item of the integer form reaches the double.
  EXPECT_EQ(ZQI_SetIntPar(env->AllPamItems, env->nPamItems, ZQ_IPARAM_MIP_TIMLIM, 30), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_MIP_TIMLIM), 30.0);
  EXPECT_EQ(env->bandbPam->mip_timlim, 30.0);
}

TEST_F(EnvParams, CutoffValuesTurnTheirFlagsOn) {
  // Giving a value switches its use on without a separate call.
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_SOLVER_CUTOFFVAL, 5.0), 0);
  EXPECT_EQ(geti(ZQ_IPARAM_SOLVER_USECUTOFFVAL), 1);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 0), 0);
  EXPECT_EQ(geti(ZQ_IPARAM_SOLVER_USECUTOFFVAL), 0);
  // The call succeeds, yet the flag stays 0: the integer form can switch the cutoff off but not
  // on. To use it again, the value itself has to be set.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 1), 0);
  EXPECT_EQ(geti(ZQ_IPARAM_SOLVER_USECUTOFFVAL), 0);

  double d;
  // Before a first write there is no objective cutoff to report, so the read is refused and does
  // not return a placeholder.
  EXPECT_EQ(ZQgetEnvDouParameter(env, ZQ_DPARAM_MIP_CUTOFFOBJ, &d), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_MIP_CUTOFFOBJ, 100), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_MIP_CUTOFFOBJ), 100.0);
  EXPECT_EQ(geti(ZQ_IPARAM_MIP_USECUTOFFOBJ), 1);
}

TEST_F(EnvParams, ItemPathAndClassFilter) {
  int i;
  double d;
  // Genetic-algorithm parameters have no explicit branch.
  EXPECT_EQ(ZQsetEnvParameter(env, ZQ_DPARAM_GA_CXOVER_PROB, &d), ZQERR_UNABLE_TO_SET_PARAM);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_GA_CXOVER_PROB, 0.5), 0);
  EXPECT_EQ(getd(ZQ_DPARAM_GA_CXOVER_PROB), 0.5);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_GA_CXOVER_PROB, 1.5), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(getd(ZQ_DPARAM_GA_CXOVER_PROB), 0.5);
  // Type mismatch on the item path.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_DPARAM_GA_CXOVER_PROB, 1), ZQERR_UNABLE_TO_SET_PARAM);
  // Model-class parameters are not an environment's.
  EXPECT_EQ(ZQI_SetIntPar(env->AllPamItems, env->nPamItems, ZQ_IPARAM_OBJSENSE, 1),
            ZQERR_UNABLE_TO_SET_PARAM);
  EXPECT_EQ(ZQI_GetIntPar(env->AllPamItems, env->nPamItems, ZQ_IPARAM_OBJSENSE, &i),
            ZQERR_INFO_NOT_AVAILABLE);
  // The public getter gives the same answer as the item search, so the class filter holds on both
  // levels.
  EXPECT_EQ(ZQgetEnvIntParameter(env, ZQ_IPARAM_OBJSENSE, &i), ZQERR_INFO_NOT_AVAILABLE);
  // Unknown identifiers.
  EXPECT_EQ(ZQsetEnvIntParameter(env, 12345, 1), ZQERR_INVALID_PARAMETER_ID);
  EXPECT_EQ(ZQgetEnvIntParameter(env, 12345, &i), ZQERR_INFO_NOT_AVAILABLE);
  // The integer form of the solver time limit is a double in the catalogue.
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_IPARAM_SOLVER_TIMLMT, -0.5), 0);
  // This double route does not clamp: -0.5 is stored as it is, unlike the integer MIP time limit,
  // which turns negatives into -1.
  EXPECT_EQ(env->solverPam->solver_timlmt, -0.5);
  // Version numbers read their built-in values and cannot be set.
  EXPECT_EQ(geti(ZQ_IPARAM_VER_MAJOR), 14);
  EXPECT_EQ(geti(ZQ_IPARAM_VER_NUMBER), 1400);
}

TEST_F(EnvParams, ItemsAreBoundToRecordFields) {
  PamItem *it =
      gss_getitem_by_id(env->AllPamItems, env->nPamItems, ZQ_IPARAM_MIP_NODESELRULE, nullptr);
  ASSERT_NE(it, nullptr);
  // Comparing addresses proves more than equal values would: a write through the item changes the
  // record that the solver's code reads, with no later copy step.
  ASSERT_EQ(it->xxx_local, &env->bandbPam->mip_nodeselrule);
  EXPECT_EQ(it->xxx_val, env->bandbPam->mip_nodeselrule);
  EXPECT_EQ(ZQI_SetIntPar(env->AllPamItems, env->nPamItems, ZQ_IPARAM_MIP_NODESELRULE, 4), 0);
  EXPECT_EQ(geti(ZQ_IPARAM_MIP_NODESELRULE), 4);
  int bound = 0;
  for (unsigned k = 0; k < env->nPamItems; k++) bound += env->AllPamItems[k].xxx_local != nullptr;
  // The count is exact, so a parameter that gains or loses its record field changes it. The items
  // left over keep their value in the item itself.
  EXPECT_EQ(bound, 364);
  // Unbound: the two exceptions keep their own value.
  EXPECT_EQ(gss_getitem_by_id(env->AllPamItems, env->nPamItems, ZQ_DPARAM_LP_INFINITY, nullptr)
                ->xxx_local,
            nullptr);
}

TEST_F(EnvParams, StochasticParametersGoToTheirBlock) {
  EXPECT_EQ(geti(ZQ_IPARAM_STOC_RG_SEED), 1031);
  // The values are not a plain interval: 3 is refused and 4 accepted. The stored value is then
  // read from the block to show where the write went.
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_STOC_METHOD, 3), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetEnvIntParameter(env, ZQ_IPARAM_STOC_METHOD, 4), 0);
  EXPECT_EQ(env->spPam->stoc_method, 4);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_STOC_RELOPTTOL, 1.0), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_STOC_TIME_LIM, -1), 0);
  EXPECT_EQ(ZQsetEnvDouParameter(env, ZQ_DPARAM_STOC_TIME_LIM, -2), ZQERR_PARAMETER_OUT_OF_RANGE);
  char fmt[255];
  // This parameter is text, so the caller supplies a character buffer in place of a number.
  EXPECT_EQ(env_stoc_param_get(env->spPam, 6630, fmt), 0);
  EXPECT_STREQ(fmt, "_ND%06d");
  EXPECT_EQ(env_stoc_param_set(env->spPam, 6610, fmt), ZQERR_PARAMETER_OUT_OF_RANGE);
}

// Compares one set used as an environment's with a copy used as a model's. The last argument of
// the explicit calls selects the rules: 1 for a model, 0 for an environment.
TEST(EnvParamSets, ModelDifferencesAndCopies) {
  EnvParamSet a{};
  ASSERT_EQ(env_param_set_alloc(&a), 0);
  EnvParamSet m{};
  ASSERT_EQ(env_param_set_copy(&a, &m), 0);
  // A model's copy has no common block, so parameters stored there, such as the default seed, can
  // be neither set, read nor located through m.
  EXPECT_EQ(m.common, nullptr);
  double d = -1.5;
  // The two kinds have different ranges: -1.5 is refused for a model and accepted for an
  // environment, and the restart value 5 below is the other way round.
  EXPECT_EQ(env_param_set_explicit(&m, ZQ_DPARAM_LP_ITRLMT, &d, 1), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(env_param_set_explicit(&a, ZQ_DPARAM_LP_ITRLMT, &d, 0), 0);
  int v = 5;
  EXPECT_EQ(env_param_set_explicit(&m, ZQ_IPARAM_SOLVER_RESTART, &v, 1), 0);
  EXPECT_EQ(env_param_set_explicit(&a, ZQ_IPARAM_SOLVER_RESTART, &v, 0),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  v = 7;
  EXPECT_EQ(env_param_set_explicit(&m, ZQ_IPARAM_INSTRUCT_READMODE, &v, 1), 0);
  // The 7 is accepted and stored as 1.
  EXPECT_EQ(m.splex->instruct_readmode, 1);
  v = 1;
  EXPECT_EQ(env_param_set_explicit(&m, ZQ_IPARAM_DEFAULT_SEED, &v, 1), ZQERR_UNABLE_TO_SET_PARAM);
  EXPECT_EQ(env_param_get_explicit(&m, ZQ_IPARAM_DEFAULT_SEED, &v, 1), ZQERR_INFO_NOT_AVAILABLE);
  // The copies are independent.
  v = 3;
  EXPECT_EQ(env_param_set_explicit(&m, ZQ_IPARAM_MIP_NODESELRULE, &v, 1), 0);
  EXPECT_NE(a.bandb->mip_nodeselrule, 3);
  void *field = nullptr;
  int width = 0;
  EXPECT_EQ(env_param_storage(&m, ZQ_IPARAM_MIP_TIMLIM, &field, &width), 0);
  // The integer identifier leads to the shared double field, so the width is 8 and not the 4 of an
  // int. A caller that wrote an int there would damage the value.
  EXPECT_EQ(field, &m.bandb->mip_timlim);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(env_param_storage(&m, ZQ_IPARAM_DEFAULT_SEED, &field, &width),
            ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(env_param_storage(&m, ZQ_DPARAM_GA_INF, &field, &width), ZQERR_INFO_NOT_AVAILABLE);

  // Binding a model list: the six model-record fields and the copies, no CommonPam.
  PamItem *items = nullptr;
  ASSERT_EQ(gss_copy_items(env_catalogue(), &items), 0);
  // The first item's class field marks what the whole list is for. Setting it to the model class
  // before binding makes the list take model parameters and, further down, accept OBJSENSE.
  items[0].xxx_pos = ZQ_PARCLASS_MODEL;
  int objSense = 1, rep = 0, lt = 0, len = 20, names = 1;
  double mul = 1;
  // These are addresses of local variables, and binding stores them in the items, so the variables
  // must stay alive as long as the lists are used.
  EnvModelParamFields mf{&objSense, &mul, &rep, &lt, &len, &names};
  EXPECT_EQ(env_bind_model_items(items, gss_count_items(items), &m, &mf), 360);
  // A catalogue-ordered list binds by position; the same list bound by
  // search (uncounted) must get every row's field, width and value alike.
  PamItem *searched = nullptr;
  ASSERT_EQ(gss_copy_items(env_catalogue(), &searched), 0);
  searched[0].xxx_pos = ZQ_PARCLASS_MODEL;
  // A count of 0 means the caller does not know the length, which leads to the search by
  // identifier. Both ways must bind the same 360 items.
  EXPECT_EQ(env_bind_model_items(searched, 0, &m, &mf), 360);
  for (int i = 0; i < gss_count_items(items); i++) {
    EXPECT_EQ(searched[i].xxx_local, items[i].xxx_local) << items[i].xxx_szid;
    EXPECT_EQ(searched[i].xxx_width, items[i].xxx_width) << items[i].xxx_szid;
    EXPECT_EQ(searched[i].xxx_val, items[i].xxx_val) << items[i].xxx_szid;
  }
  gss_free_items(&searched);
  EXPECT_EQ(ZQI_SetIntPar(items, gss_count_items(items), ZQ_IPARAM_OBJSENSE, -1), 0);
  // The write through the item reached the local variable behind the model field, which the
  // environment's list refuses for the same identifier.
  EXPECT_EQ(objSense, -1);
  gss_free_items(&items);
  env_param_set_free(&m);
  env_param_set_free(&a);
}

}  // namespace
