// Scenario names in single quotes: files of the public collections write the
// root as 'ROOT' (and at times the scenario and period names quoted too).
// A quoted name reads as the name without its quotes, so a quoted file gives
// the same scenario tree as the plain one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "stoch/stoch_fixture.h"

namespace {

// Two stages: X1/R1 in the first, Y1/R2 in the second.
const char *kCore =
    "NAME          TWO\n"
    "ROWS\n"
    " N  COST\n"
    " L  R1\n"
    " G  R2\n"
    "COLUMNS\n"
    "    X1        COST      1.0   R1   1.0\n"
    "    X1        R2        1.0\n"
    "    Y1        COST      2.0   R2   1.0\n"
    "RHS\n"
    "    RHS       R1        10.0  R2   2.0\n"
    "ENDATA\n";

// Each line names the column and the row at which a period begins. STAGE-2 is the second period,
// which the library reports as stage 1, counting from 0.
const char *kTime =
    "TIME          TWO\n"
    "PERIODS       LP\n"
    "    X1        R1                       STAGE-1\n"
    "    Y1        R2                       STAGE-2\n"
    "ENDATA\n";

// The files a test writes are recorded as they are made and removed in TearDown, which also runs
// after a failed assertion.
class StocQuotedNames : public stoch_test::StochTest {
 protected:
  void TearDown() override {
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  // The process id keeps parallel runs apart, the test name keeps tests apart, and the count of
  // files so far keeps the cases of one test apart: the first case writes numbers 0, 1 and 2, the
  // second 3, 4 and 5. The temporary stream is closed at the end of its statement, so the text is
  // on disk before the reader opens the file.
  std::string file(const std::string &suffix, const std::string &text) {
    const std::string p = ::testing::TempDir() + "stoc_quoted_" + std::to_string(::getpid()) + "_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(paths_.size()) + suffix;
    std::ofstream(p, std::ios::binary) << text;
    paths_.push_back(p);
    return p;
  }
  std::vector<std::string> paths_;
};

// The plain file is the reference; every case is held to the same names, parents, stages,
// probabilities and values.
TEST_F(StocQuotedNames, QuotedNamesReadAsTheNames) {
  const struct {
    const char *what;
    const char *scenarios;
  } kCases[] = {
      {"plain", " SC Scen1 ROOT 0.2 STAGE-2\n RHS R2 3.0\n SC Scen2 ROOT 0.8 STAGE-2\n RHS R2 5.0\n"},
      {"quoted root", " SC Scen1 'ROOT' 0.2 STAGE-2\n RHS R2 3.0\n SC Scen2 'ROOT' 0.8 STAGE-2\n"
                      " RHS R2 5.0\n"},
      {"every name quoted", " SC 'Scen1' 'ROOT' 0.2 'STAGE-2'\n RHS R2 3.0\n"
                            " SC 'Scen2' 'ROOT' 0.8 'STAGE-2'\n RHS R2 5.0\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    // A new model for each case keeps scenarios read from one file out of the counts of the next.
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr) << rc;
    const std::string stoc = std::string("NAME TWO\nSCENARIOS DISCRETE\n") + c.scenarios + "ENDATA\n";
    const std::string cor = file(".cor", kCore), tim = file(".tim", kTime), sto = file(".sto", stoc);
    ASSERT_EQ(ZQreadSMPSFile(m, cor.c_str(), tim.c_str(), sto.c_str(), 0), 0);
    ASSERT_EQ(m->spdata->stoc.numScenarios, 2);
    // A count of 2 also shows that the root, quoted or not, is not stored as a scenario name.
    ASSERT_EQ(m->spdata->scenNames.count(), 2);
    EXPECT_STREQ(m->spdata->scenNames.name(0), "Scen1");
    EXPECT_STREQ(m->spdata->scenNames.name(1), "Scen2");
    for (int k = 0; k < 2; ++k) {
      // The arrays have room for two entries although each scenario changes just one.
      int parent = 0, stage = 0, n = 0, rows[2], cols[2];
      double prob = 0, vals[2];
      ASSERT_EQ(ZQgetScenario(m, k, &parent, &stage, &prob, &n, rows, cols, nullptr, vals, nullptr), 0);
      EXPECT_EQ(parent, -1);  // the root's child
      EXPECT_EQ(stage, 1);
      EXPECT_DOUBLE_EQ(prob, k == 0 ? 0.2 : 0.8);
      ASSERT_EQ(n, 1);
      // The scenario's own value for R2 comes back, 3 or 5, not the 2.0 of the core file.
      EXPECT_DOUBLE_EQ(vals[0], k == 0 ? 3.0 : 5.0);
    }
    ZQdeleteModel(&m);
  }
}

// A quoted parent names an earlier scenario; a quoted name that was never
// read is still refused as a missing root.
TEST_F(StocQuotedNames, QuotedParentsFindEarlierScenarios) {
  // Scenario A is read first and gets index 0. Its name is quoted here and again in the child
  // line, so the two match only if both are stored and looked up without quotes.
  const std::string head = "NAME TWO\nSCENARIOS DISCRETE\n SC 'A' 'ROOT' 0.5 STAGE-1\n RHS R1 9.0\n";
  // In the last row the quote is opened but not closed, so it stays part of the name: 'A does not
  // match A, and the line fails like one with an unknown parent.
  const struct {
    const char *what;
    const char *child;
    int code;
  } kCases[] = {
      {"quoted parent", " SC B 'A' 0.5 STAGE-2\n RHS R2 4.0\n", 0},
      {"unknown quoted parent", " SC B 'C' 0.5 STAGE-2\n RHS R2 4.0\n",
       ZQERR_SP_STOC_FILE_DOES_NOT_ROOT_TOKEN},
      {"quotes kept inside a name", " SC B 'A 0.5 STAGE-2\n RHS R2 4.0\n",
       ZQERR_SP_STOC_FILE_DOES_NOT_ROOT_TOKEN},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr) << rc;
    const std::string cor = file(".cor", kCore), tim = file(".tim", kTime),
                      sto = file(".sto", head + c.child + "ENDATA\n");
    ASSERT_EQ(ZQreadSMPSFile(m, cor.c_str(), tim.c_str(), sto.c_str(), 0), c.code);
    if (c.code == 0) {
      // The parent starts at -2 because -1 stands for the root and 0 is the expected answer; an
      // output left unwritten cannot pass.
      int parent = -2, stage = 0, n = 0, rows[2], cols[2];
      double prob = 0, vals[2];
      // Index 1 is scenario B, the second one in the file.
      ASSERT_EQ(ZQgetScenario(m, 1, &parent, &stage, &prob, &n, rows, cols, nullptr, vals, nullptr), 0);
      EXPECT_EQ(parent, 0);
      EXPECT_EQ(stage, 1);
    }
    ZQdeleteModel(&m);
  }
}

}  // namespace
