// The Benders methods on a model loaded as instruction lists whose
// parameters enter only linear parts: the newsvendor N (x stage 0 with cost
// 1, y stage 1 with cost -3, y <= x, y <= d with d in {1, 3}) read as an
// SMPI triple is solved through its matrix form by nested Benders (also on
// two threads) and by SBD of the equivalent, with the same optimum and node
// solutions as the matrix model; a parameter inside a nonlinear function, or
// a coefficient of a later stage than its row and column, is refused and
// the model stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "instruct/store.h"
#include "stoch/linear_sp.h"
#include "stoch/stoch_fixture.h"

namespace {

// r2 reads  y - d  (with `nonlinear`, y - d + exp(d x) - exp(d x), whose
// parameter sits inside a nonlinear function of x); with `coef` r0 reads
// d x - 10.
std::string core_text(bool nonlinear, bool coef) {
  std::string r2 = "  EP_PUSH_VAR y\n  EP_PUSH_SPAR d\n  EP_MINUS\n";
  const std::string r0 = coef ? "  EP_PUSH_SPAR d\n  EP_PUSH_VAR x\n  EP_MULTIPLY\n" : "  EP_PUSH_VAR x\n";
  if (nonlinear)
    r2 += "  EP_PUSH_SPAR d\n  EP_PUSH_VAR x\n  EP_MULTIPLY\n  EP_EXP\n  EP_PLUS\n"
          "  EP_PUSH_SPAR d\n  EP_PUSH_VAR x\n  EP_MULTIPLY\n  EP_EXP\n  EP_MINUS\n";
  return "BEGINMODEL n\n"
         "VARIABLES\n"
         " x 0 0 1e30 C\n"
         " y 0 0 1e30 C\n"
         "OBJECTIVES\n"
         " cost MINIMIZE\n"
         "  EP_PUSH_VAR x\n"
         "  EP_PUSH_NUM 3\n"
         "  EP_PUSH_VAR y\n"
         "  EP_MULTIPLY\n"
         "  EP_MINUS\n"
         "CONSTRAINTS\n"
         " r0 L\n" +
         r0 +
         "  EP_PUSH_NUM 10\n"
         "  EP_MINUS\n"
         " r1 L\n"
         "  EP_PUSH_VAR y\n"
         "  EP_PUSH_VAR x\n"
         "  EP_MINUS\n"
         " r2 L\n" +
         r2 +
         "ENDMODEL\n";
}

const char *kTime = "TIME n\nPERIODS IMPLICIT\n x r0 T1\n y r1 T2\nSPARS\n d T2 1.0\nENDATA\n";
const char *kStoc = "NAME n\nINDEP DISCRETE\n INST d 1.0 T2 0.5\n INST d 3.0 T2 0.5\nENDATA\n";

class LinearSpModel : public stoch_test::StochTest {
 protected:
  void TearDown() override {
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  std::string file(const std::string &suffix, const std::string &text) {
    const std::string p = ::testing::TempDir() + "linspm_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    std::ofstream(p, std::ios::binary) << text;
    paths_.push_back(p);
    return p;
  }
  void read(bool nonlinear = false, bool coef = false, const char *time = kTime, const char *stoc = kStoc) {
    const std::string c = file(".mpi", core_text(nonlinear, coef)), t = file(".tim", time), s = file(".sto", stoc);
    ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), s.c_str()), 0) << log_;
    ASSERT_TRUE(model_->spdata->core.instruction());
  }
  double ev() {
    double v = 0;
    EXPECT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &v), 0);
    return v;
  }
  std::vector<std::string> paths_;
};

TEST_F(LinearSpModel, NestedBendersAndSbdThroughTheMatrixForm) {
  struct Run { const char *what; int method, deqopt, threads; };
  const Run runs[] = {{"nested Benders", 1, 0, 0}, {"nested Benders, 2 threads", 1, 0, 2}, {"SBD", 0, 10, 0}};
  for (const Run &r : runs) {
    SCOPED_TRACE(r.what);
    TearDown();
    log_.clear();
    SetUp();
    read();
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, r.method), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, r.deqopt), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, r.threads), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    EXPECT_TRUE(status == 1 || status == 2) << status;
    EXPECT_NEAR(ev(), -3, 1e-7);
    EXPECT_NE(log_.find("Linear coefficients are one-to-one with istvs"), std::string::npos);
    EXPECT_NE(log_.find("Completed creating the matrix model"), std::string::npos);
    // The copy's node solutions come back to the model.
    double x[2] = {0, 0};
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x, nullptr), 0);
    EXPECT_NEAR(x[0], 3, 1e-7);
    EXPECT_NEAR(x[1], 3, 1e-7);
    ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 0, x, nullptr), 0);
    EXPECT_NEAR(x[1], 1, 1e-7);
    // The copy is gone and the source keeps its instruction core.
    EXPECT_TRUE(model_->spdata->core.instruction());
    EXPECT_EQ(model_->spdata->exprModel, nullptr);
  }
}

// The same model with d given by two explicit scenarios (the second
// branching from the first at stage 1): the scenario form carries the
// right-hand side scenario by scenario.
TEST_F(LinearSpModel, ExplicitScenarios) {
  read(false, false, kTime,
       "NAME n\nSCENARIOS DISCRETE\n SC S1 ROOT 0.5 T1\n INST d 1.0\n SC S2 S1 0.5 T2\n INST d 3.0\nENDATA\n");
  ASSERT_EQ(model_->spdata->stoc.numScenarios, 2);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 1), 0);
  int status = -1;
  ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
  EXPECT_EQ(status, 2);
  EXPECT_NEAR(ev(), -3, 1e-7);
  EXPECT_EQ(log_.find("one-to-one"), std::string::npos);
  EXPECT_NE(log_.find("Loading 2 explicit scenarios of linear coefficients"), std::string::npos) << log_;
  double x[2] = {0, 0};
  ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 1, x, nullptr), 0);
  EXPECT_NEAR(x[1], 3, 1e-7);
}

// The demand d + e of two parameters with events of their own (d 1 or 3
// with probabilities 1/4 and 3/4, e 0 or 1): the coefficient is not
// one-to-one with a parameter, so the matrix form carries the four
// scenarios of the event tree with their probabilities. Every method
// reaches the one-LP optimum, -5 at x = 4.
TEST_F(LinearSpModel, EventsOfTwoParametersInOneCoefficient) {
  std::string core = core_text(false, false);
  const std::string from = "  EP_PUSH_VAR y\n  EP_PUSH_SPAR d\n  EP_MINUS\n";
  ASSERT_NE(core.find(from), std::string::npos);
  core.replace(core.find(from), from.size(),
               "  EP_PUSH_VAR y\n  EP_PUSH_SPAR d\n  EP_MINUS\n  EP_PUSH_SPAR e\n  EP_MINUS\n");
  struct Run { const char *what; int method, deqopt; };
  const Run runs[] = {{"equivalent", 0, 0}, {"nested Benders", 1, 0}, {"SBD", 0, 10}};
  for (const Run &r : runs) {
    SCOPED_TRACE(r.what);
    TearDown();
    log_.clear();
    SetUp();
    const std::string c = file(".mpi", core),
                      t = file(".tim", "TIME n\nPERIODS IMPLICIT\n x r0 T1\n y r1 T2\nSPARS\n d T2 1.0\n e T2 0.0\nENDATA\n"),
                      st = file(".sto", "NAME n\nINDEP DISCRETE\n INST d 1.0 T2 0.25\n INST d 3.0 T2 0.75\n"
                                        " INST e 0.0 T2 0.5\n INST e 1.0 T2 0.5\nENDATA\n");
    ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), st.c_str()), 0) << log_;
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, r.method), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, r.deqopt), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    EXPECT_NEAR(ev(), -5, 1e-7);
    if (r.method == 1) {
      EXPECT_EQ(log_.find("one-to-one"), std::string::npos);
      EXPECT_NE(log_.find("Loading 4 explicit scenarios of linear coefficients"), std::string::npos) << log_;
      double x[2] = {0, 0};
      ASSERT_EQ(ZQgetScenarioPrimalSolution(model_, 3, x, nullptr), 0);
      EXPECT_NEAR(x[0], 4, 1e-7);
      EXPECT_NEAR(x[1], 4, 1e-7);
    }
  }
}

// A parameter without any event keeps its core value in the matrix form:
// r0 reads x - e with e = 2.5 at stage 0. The one-LP equivalent of the
// instruction lists is the reference.
TEST_F(LinearSpModel, ParameterWithoutEventsKeepsItsCoreValue) {
  std::string core = core_text(false, false);
  const std::string from = " r0 L\n  EP_PUSH_VAR x\n  EP_PUSH_NUM 10\n";
  ASSERT_NE(core.find(from), std::string::npos);
  core.replace(core.find(from), from.size(), " r0 L\n  EP_PUSH_VAR x\n  EP_PUSH_SPAR e\n");
  struct Run { const char *what; int method, deqopt; };
  const Run runs[] = {{"equivalent", 0, 0}, {"nested Benders", 1, 0}, {"SBD", 0, 10}};
  for (const Run &r : runs) {
    SCOPED_TRACE(r.what);
    TearDown();
    log_.clear();
    SetUp();
    const std::string c = file(".mpi", core),
                      t = file(".tim", "TIME n\nPERIODS IMPLICIT\n x r0 T1\n y r1 T2\nSPARS\n e T1 2.5\n d T2 1.0\nENDATA\n"),
                      st = file(".sto", kStoc);
    ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), st.c_str()), 0) << log_;
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, r.method), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, r.deqopt), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveSP(model_, &status), 0) << log_;
    // x <= 2.5: y = 1 or 2.5, cost 2.5 - 1.5 - 3.75.
    EXPECT_NEAR(ev(), 2.5 - 0.5 * 3 * (1 + 2.5), 1e-7);
  }
}

// Refusals, by the conversion itself and through the SBD route of the
// equivalent (which converts first): a parameter inside a nonlinear
// function (2029), a stage-1 parameter's coefficient in a stage-0 row and
// column (2334). Each leaves no linear copy and no expression model behind.
TEST_F(LinearSpModel, Refusals) {
  struct Case { const char *what; bool nonlinear, coef; const char *time; int rc; const char *line; };
  const Case cases[] = {
      {"nonlinear", true, false, kTime, ZQERR_NOT_SUPPORTED, "Error: linear expressions were not loaded"},
      {"coefficient of stage 1 in stage 0", false, true, kTime, ZQERR_SP_STAGE_INDEX_INVALID,
       "W(0,0) belongs to stage 0, expecting 1 (due to spar 0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    log_.clear();
    SetUp();
    read(c.nonlinear, c.coef, c.time);
    int err = 0;
    EXPECT_EQ(ZOV_createLinearSP(model_->spdata, &err), nullptr);
    EXPECT_EQ(err, c.rc);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, 10), 0);
    ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
    int status = -1;
    EXPECT_EQ(ZQsolveSP(model_, &status), c.rc) << log_;
    EXPECT_NE(log_.find(c.line), std::string::npos) << log_;
    EXPECT_NE(log_.find("Failed to create the matrix model"), std::string::npos);
    EXPECT_EQ(model_->spdata->exprModel, nullptr);
    EXPECT_TRUE(model_->spdata->core.instruction());
  }
}

// The two parameter tables of the instruction store disagreeing on a
// parameter's identity: 2334, reported by the expression model's build.
TEST_F(LinearSpModel, IdentityMismatchOfTheParameterTables) {
  read();
  model_->instr->sto.params[0].index += 7;
  int err = 0;
  EXPECT_EQ(ZOV_createLinearSP(model_->spdata, &err), nullptr);
  EXPECT_EQ(err, ZQERR_SP_STAGE_INDEX_INVALID);
  EXPECT_NE(log_.find("Warning: Stage info does not match"), std::string::npos) << log_;
  EXPECT_EQ(log_.find("one-to-one"), std::string::npos);
  EXPECT_EQ(model_->spdata->exprModel, nullptr);
}

}  // namespace
