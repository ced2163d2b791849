// Reading stochastic models from core, time and stoc files: a small
// three-stage core in both time forms and every stoc section; the shipped
// sample triples; the reader's refusals as a case table (code and failing
// line); the explicit form's unnamed and twice-named rows; and the host's
// LP print level, which every read leaves as it found it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "stoch/stoch_fixture.h"

namespace {

// Three stages: X1/R1, Y1/R2, Z1/R3. R2 uses X1 and Y1, R3 uses Y1 and Z1.
const char *kCore =
    "NAME          TINY\n"
    "ROWS\n"
    " N  COST\n"
    " L  R1\n"
    " G  R2\n"
    " G  R3\n"
    "COLUMNS\n"
    "    X1        COST      1.0   R1   1.0\n"
    "    X1        R2        1.0\n"
    "    Y1        COST      2.0   R2   1.0\n"
    "    Y1        R3        1.0\n"
    "    Z1        COST      3.0   R3   1.0\n"
    "RHS\n"
    "    RHS       R1        10.0  R2   2.0\n"
    "    RHS       R3        3.0\n"
    "BOUNDS\n"
    " UP BND       X1        8.0\n"
    "ENDATA\n";

// Implicit form: a line gives the column and row at which a period begins, and the period runs
// until the next line's column and row. On kCore this puts X1/R1 in stage 0, Y1/R2 in stage 1 and
// Z1/R3 in stage 2; the last token is the name that ZQgetStageName returns.
const char *kTime =
    "TIME          TINY\n"
    "PERIODS       LP\n"
    "    X1        R1                       T1\n"
    "    Y1        R2                       T2\n"
    "    Z1        R3                       T3\n"
    "ENDATA\n";

// The same model with rows and columns loaded out of stage order (rows R3,
// R1, R2; columns Y1, X1, Z1).
const char *kPermutedCore =
    "NAME          TINY\n"
    "ROWS\n"
    " N  COST\n"
    " G  R3\n"
    " L  R1\n"
    " G  R2\n"
    "COLUMNS\n"
    "    Y1        COST      2.0   R2   1.0\n"
    "    Y1        R3        1.0\n"
    "    X1        COST      1.0   R1   1.0\n"
    "    X1        R2        1.0\n"
    "    Z1        COST      3.0   R3   1.0\n"
    "RHS\n"
    "    RHS       R1        10.0  R2   2.0\n"
    "    RHS       R3        3.0\n"
    "BOUNDS\n"
    " UP BND       X1        8.0\n"
    "ENDATA\n";

// The stages listed one by one.
const char *kExplicitTime =
    "TIME          TINY\n"
    "PERIODS       EXPLICIT\n"
    "    T1\n"
    "    T2\n"
    "    T3\n"
    "ROWS\n"
    "    R3        T3\n"
    "    R1        T1\n"
    "    R2        T2\n"
    "COLUMNS\n"
    "    Z1        T3\n"
    "    X1        T1\n"
    "    Y1        T2\n"
    "ENDATA\n";

// Gives three events: R2 with outcomes 1.0 and 3.0, R3 with outcomes 4.0 and 5.0, and one normal
// cost for Z1. Two lines are irregular on purpose: the second R2 line has no period token, and the
// first R3 line says T1 although kTime puts R3 in T3.
const char *kIndep =
    "NAME          TINY\n"
    "INDEP         DISCRETE\n"
    "    RHS       R2        1.0      T2    0.5\n"
    "    RHS       R2        3.0      0.5\n"
    "    RHS       R3        4.0      T1    0.25\n"
    "    RHS       R3        5.0      T3    0.75\n"
    "INDEP         NORMAL\n"
    "    Z1        COST      3.0      T3    0.5\n"
    "ENDATA\n";

// Turns the text constants into temporary files, since the reader takes paths, and removes those
// files after the test. Tests that need a second model create it with new_model() and delete it
// themselves; model_ and env_ come from the base fixture.
class SmpsReadTest : public stoch_test::StochTest {
 protected:
  // A path may stand in paths_ several times, because the loops below rewrite the same names.
  // Removing it a second time just fails, and the result is ignored.
  void TearDown() override {
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  // The running test's name is part of the path, so tests of this fixture do not overwrite each
  // other's files. Within one test the same suffix means the same file: a second call replaces its
  // content.
  std::string file(const std::string &suffix, const std::string &text) {
    const std::string p = ::testing::TempDir() + "smps_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to the reader. Binary mode keeps the bytes as given, which
    // the carriage-return test needs.
    std::ofstream(p, std::ios::binary) << text;
    paths_.push_back(p);
    return p;
  }
  // The declarators are initialised from left to right, so in a test that starts with read() the
  // entries paths_[0], paths_[1] and paths_[2] are the core, time and stoc files.
  // LineEndingsAndPartialReads relies on this order.
  int read(const std::string &core, const std::string &time, const std::string &stoc) {
    const std::string c = file(".cor", core), t = file(".tim", time), s = file(".sto", stoc);
    return ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0);
  }
  // The vector is sized from ncons, so the core must be loaded first. Stages are zero-based and
  // listed by row as loaded. The check is an EXPECT because gtest's ASSERT macros return without a
  // value and cannot be used in a function that returns one.
  std::vector<int> row_stages() {
    std::vector<int> s(static_cast<size_t>(model_->ncons));
    EXPECT_EQ(ZQgetConstraintStages(model_, s.data()), 0);
    return s;
  }
  // Same as row_stages() for columns, sized from nvars.
  std::vector<int> col_stages() {
    std::vector<int> s(static_cast<size_t>(model_->nvars));
    EXPECT_EQ(ZQgetVariableStages(model_, s.data()), 0);
    return s;
  }
  // The model lives in the fixture's environment, and the caller must release it with
  // ZQdeleteModel. A failed creation is reported here but still returns null, so a caller that
  // cannot go on has to assert on the pointer.
  ZQmodel *new_model() {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr) << rc;
    return m;
  }
  // Paths in the order they were written, duplicates included.
  std::vector<std::string> paths_;
};

TEST_F(SmpsReadTest, ImplicitTimeAndIndependentEvents) {
  // Set before the read so that the comparison with 2 afterwards shows that the reader put the
  // level back. The variable it is fetched into starts at -1, so a getter that writes nothing
  // cannot pass.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 2), 0);
  ASSERT_EQ(read(kCore, kTime, kIndep), 0) << log_;
  int level = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &level);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(row_stages(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(col_stages(), (std::vector<int>{0, 1, 2}));
  char name[256];
  // Stage 2 is the third period, as stage indices start at 0.
  ASSERT_EQ(ZQgetStageName(model_, 2, name), 0);
  EXPECT_STREQ(name, "T3");
  // The four RHS lines form two discrete events, one for R2 and one for R3. The NORMAL line is
  // counted apart, and each kind is indexed from 0 by its own getter.
  ASSERT_EQ(events().numDiscrete, 2);
  ASSERT_EQ(events().numParam, 1);
  // Consecutive lines of one element make one event; the period token does
  // not set the stage (R3 belongs to stage 2 whatever the line says).
  int kind = 0, stage = 0, row = 0, col = 0, n = 0, rule = -1;
  double probs[4], values[4];
  // Discrete event 1 is R3's. Row 2 is R3 counted from 0 without the objective row, and column -5
  // is the code under which a right-hand side comes back.
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 1, &kind, &stage, &row, &col, nullptr, &n, probs, values, &rule), 0);
  EXPECT_EQ(stage, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, -5);
  ASSERT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(values[1], 5.0);
  EXPECT_DOUBLE_EQ(probs[0], 0.25);
  // A line without a period reads its last number as the probability.
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &n, probs, values, nullptr), 0);
  EXPECT_DOUBLE_EQ(probs[1], 0.5);
  EXPECT_DOUBLE_EQ(values[1], 3.0);
  int nparams = 0;
  double params[3];
  // The line "Z1 COST 3.0 T3 0.5" comes back as row -1, the code for the objective, and column 2
  // for Z1. Its two numbers become params[0] and params[1] in the order written, with the period
  // token between them left out.
  ASSERT_EQ(ZQgetParamDistIndep(model_, 0, &kind, &stage, &row, &col, nullptr, &nparams, params, nullptr), 0);
  EXPECT_EQ(kind, 811);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, 2);
  ASSERT_EQ(nparams, 2);
  EXPECT_DOUBLE_EQ(params[0], 3.0);
  EXPECT_DOUBLE_EQ(params[1], 0.5);
}

// The explicit form reorders the core by stage; the stoc file still names
// rows and columns as loaded.
TEST_F(SmpsReadTest, ExplicitTimeReordersTheCore) {
  // The rows are loaded as R3, R1, R2 and the columns as Y1, X1, Z1, so in loaded order the row
  // stages read 2, 0, 1 and the column stages 1, 0, 2. The time file lists its names in yet
  // another order, so names and not positions must decide.
  ASSERT_EQ(read(kPermutedCore, kExplicitTime, kIndep), 0) << log_;
  EXPECT_EQ(row_stages(), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(col_stages(), (std::vector<int>{1, 0, 2}));
  EXPECT_TRUE(core().permuted());
  int row = 0, col = 0, stage = 0;
  // The getter must translate back from the stage order kept inside. R3 is the last row by stage
  // but was loaded first, so index 0 is expected together with stage 2.
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 1, nullptr, &stage, &row, &col, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(row, 0);  // R3 as loaded
  EXPECT_EQ(stage, 2);
  ASSERT_EQ(ZQgetParamDistIndep(model_, 0, nullptr, &stage, &row, &col, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(col, 2);  // Z1 as loaded
  EXPECT_EQ(stage, 2);
}

// Two BL headers with the same name are two realizations of one block event, so three headers give
// two events. The lines below a header are the elements that take their values together in that
// realization.
TEST_F(SmpsReadTest, BlocksScenariosAndBoundLines) {
  const char *stoc =
      "STOCH         TINY\n"
      "BLOCKS        DISCRETE       ADD\n"
      " BL BLK1      T2             0.4\n"
      "    UP        BND       Y1   7.0  R2  3.0\n"
      " BL BLK1      T2             0.6\n"
      "    RHS       R2        5.0\n"
      " BL BLK2      T3             1.0\n"
      "    Z1        COST      5.0\n"
      "ENDATA\n";
  ASSERT_EQ(read(kCore, kTime, stoc), 0) << log_;
  ASSERT_EQ(events().numBlocks, 2);
  int stage = 0, nreal = 0, rule = -1, n = 0;
  double probs[2];
  // Block 0 is BLK1: T2 is stage 1, the two headers bring probabilities 0.4 and 0.6, and ADD on
  // the section line comes back as rule 1.
  ASSERT_EQ(ZQgetDiscreteBlocks(model_, 0, nullptr, &stage, &nreal, probs, &rule), 0);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(nreal, 2);
  EXPECT_EQ(rule, 1);
  EXPECT_DOUBLE_EQ(probs[1], 0.6);
  int rows[4], cols[4];
  double vals[4];
  // An upper bound of Y1; the two tokens after the value add the
  // coefficient of Y1 in R2.
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 0, &n, rows, cols, nullptr, vals), 0);
  ASSERT_EQ(n, 2);
  // One file line yields both elements. "UP BND Y1 7.0" becomes row code -3, an upper bound, on
  // column 1, and "R2 3.0" becomes the matrix entry in row 1 of the same column.
  EXPECT_EQ(rows[0], -3);
  EXPECT_EQ(cols[0], 1);
  EXPECT_DOUBLE_EQ(vals[0], 7.0);
  EXPECT_EQ(rows[1], 1);
  EXPECT_EQ(cols[1], 1);
  EXPECT_DOUBLE_EQ(vals[1], 3.0);
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 1, 0, &n, rows, cols, nullptr, vals), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(rows[0], -1);  // the objective coefficient of Z1
  EXPECT_EQ(cols[0], 2);
  EXPECT_DOUBLE_EQ(vals[0], 5.0);
  // After the read this field holds the name from the last BL header.
  EXPECT_STREQ(model_->spdata->blockName, "BLK2");
}

// SC1 branches from the root, and SC2 and SC3 both name it as their parent. Scenario indices
// follow the file order, so SC1, SC2 and SC3 are 0, 1 and 2, and their probabilities 0.5, 0.3 and
// 0.2 add up to 1.
TEST_F(SmpsReadTest, ScenariosKeepNamesParentsAndStages) {
  const char *stoc =
      "NAME          TINY\n"
      "SCENARIOS     DISCRETE       REPLACE\n"
      " SC SC1       ROOT           0.5     T1\n"
      "    RHS       R2        1.0  R3   2.0\n"
      " SC SC2       SC1            0.3     T3\n"
      "    RHS       R3        4.0\n"
      " SC SC3       SC1            0.2     T2\n"
      "    RHS       R2        6.0\n"
      "ENDATA\n";
  ASSERT_EQ(read(kCore, kTime, stoc), 0) << log_;
  ASSERT_EQ(events().numScenarios, 3);
  int parent = 0, stage = 0, n = 0, rows[4], cols[4];
  double prob = 0, vals[4];
  ASSERT_EQ(ZQgetScenario(model_, 0, &parent, &stage, &prob, &n, rows, cols, nullptr, vals, nullptr), 0);
  EXPECT_EQ(n, 2);  // the second element of the line
  // The parent name SC1 comes back as index 0 and period T2 as stage 1. SC2 branches later, at T3,
  // so an answer taken from the wrong scenario would show in the stage and the probability.
  ASSERT_EQ(ZQgetScenario(model_, 2, &parent, &stage, &prob, &n, rows, cols, nullptr, vals, nullptr), 0);
  EXPECT_EQ(parent, 0);
  EXPECT_EQ(stage, 1);
  EXPECT_DOUBLE_EQ(prob, 0.2);
  ASSERT_EQ(model_->spdata->scenNames.count(), 3);
  EXPECT_STREQ(model_->spdata->scenNames.name(1), "SC2");
}

// A single period starting at X1/R1 takes in all rows and columns. The CHANCE section stands after
// an INDEP section here, because the reader refuses it as the first section (see "CHANCE first" in
// refusal_cases).
TEST_F(SmpsReadTest, ChanceSetsOfASingleStageModel) {
  const char *time = "TIME TINY\nPERIODS LP\n    X1 R1 T1\nENDATA\n";
  const char *stoc =
      "NAME          TINY\n"
      "INDEP         DISCRETE\n"
      "    RHS       R2        1.0      0.5\n"
      "    RHS       R2        3.0      0.5\n"
      "CHANCE\n"
      " G  C1        R2        0.9\n"
      " NL C2        JOINT     0.8      2.5\n"
      "    R1\n"
      "    R3\n"
      "ENDATA\n";
  ASSERT_EQ(read(kCore, time, stoc), 0) << log_;
  const SPChanceSets &cs = model_->spdata->chance;
  // C1 names its one row on the header line. C2 gives a set name there instead and lists R1 and R3
  // on the lines below, which become rows 0 and 2. The N in front of L marks the extra weight 2.5
  // and is not part of the stored sense.
  ASSERT_EQ(cs.numSets, 2);
  EXPECT_EQ(cs.sets[0].sense, 'G');
  EXPECT_EQ(cs.sets[0].rows, (std::vector<int>{1}));
  EXPECT_EQ(cs.sets[1].sense, 'L');
  EXPECT_DOUBLE_EQ(cs.sets[1].weight, 2.5);
  EXPECT_EQ(cs.sets[1].rows, (std::vector<int>{0, 2}));
  EXPECT_EQ(cs.numWeighted, 1);
  EXPECT_STREQ(model_->spdata->chanceNames.name(1), "JOINT");

  // A single-row set takes its row's name: the same row twice is a file
  // error, reported on its line.
  ZQmodel *m = new_model();
  // The ".2" in the suffixes keeps the files of the first read in place.
  const std::string c = file(".2.cor", kCore), t = file(".2.tim", time),
                    s = file(".2.sto", "NAME TINY\nINDEP DISCRETE\n RHS R2 1.0 1.0\nCHANCE\n G C1 R2 0.9\n"
                                              " L C2 R2 0.8\nENDATA\n");
  EXPECT_EQ(ZQreadSMPSFile(m, c.c_str(), t.c_str(), s.c_str(), 0), ZQERR_SP_STOC_FILE_MODEL_ERROR);
  int line = 0;
  char text[1024];
  ZQgetFileError(m, &line, text);
  EXPECT_EQ(line, 6);
  ZQdeleteModel(&m);
}

// Carriage returns and a last line without a newline; null time and stoc
// paths stop the read after the core or the time file.
TEST_F(SmpsReadTest, LineEndingsAndPartialReads) {
  std::string crlf_time;
  // Both arms of the conditional must have one type, hence std::string(1, c) instead of the bare
  // character. The carriage returns go into the time file, while the missing final newline is
  // tested on the stoc file.
  for (char c : std::string(kTime)) crlf_time += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string stoc = kIndep;
  stoc.pop_back();  // "ENDATA" without its newline
  ASSERT_EQ(read(kCore, crlf_time, stoc), 0) << log_;
  // Two discrete events and one parametric: the missing newline after ENDATA loses nothing.
  EXPECT_EQ(events().numEvents, 3);

  ZQmodel *m = new_model();
  // Reuses the files that read() wrote, so the time file still has its carriage returns. Without a
  // stoc path the stages are built and the event count stays 0.
  ASSERT_EQ(ZQreadSMPSFile(m, paths_[0].c_str(), paths_[1].c_str(), nullptr, 0), 0);
  EXPECT_EQ(m->spdata->stoc.numEvents, 0);
  EXPECT_TRUE(m->spdata->core.flags & SPC_BUILT);
  ZQdeleteModel(&m);
  m = new_model();
  // A null time path ends the read after the core even though a stoc path is given: no stages are
  // set and the built flag stays clear.
  ASSERT_EQ(ZQreadSMPSFile(m, paths_[0].c_str(), nullptr, paths_[2].c_str(), 0), 0);
  EXPECT_FALSE(m->spdata->core.flags & SPC_BUILT);
  EXPECT_EQ(m->spdata->core.numStages, 0);
  ZQdeleteModel(&m);
}

// ---------------------------------------------------------------------------
// Refusals.

std::string replace(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One reader input as three whole file texts, with the answer expected for it. The label is
// printed when a check fails.
struct ReadCase {
  const char *what;
  std::string core, time, stoc;
  int code;
  int line;  // failing line reported by ZQgetFileError; 0 when not checked
};

// Each case spoils one of the three texts and leaves the other two as the good constants, so the
// expected code can come from nothing but that change. A new case should keep to this, or the
// reader may stop at a different file first.
std::vector<ReadCase> refusal_cases() {
  const std::string c = kCore, t = kTime, s = kIndep;
  const std::string head = "NAME TINY\n";
  // Some entries are well-formed text that conflicts with another file. "stages on one row" starts
  // both T1 and T2 at R1, and "wrong bound set" names OTHER where the core's bound set is BND.
  return {
      {"MPS syntax", replace(c, " L  R1", " Q  R1"), t, s, ZQERR_SP_CORE_MPS_FILE_MODEL_ERROR, 0},
      {"duplicate period", c, replace(t, "T2", "T1"), s, ZQERR_SP_TIME_FILE_MODEL_ERROR, 4},
      {"time without ENDATA", c, replace(t, "ENDATA\n", ""), s, ZQERR_SP_TIME_FILE_MODEL_ERROR, 0},
      {"no periods", c, "TIME TINY\nPERIODS LP\nENDATA\n", s, ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID, 0},
      {"implicit with ROWS", c, replace(t, "ENDATA", "ROWS\n  R1 T1\nENDATA"), s, ZQERR_SP_TIME_FILE_MODEL_ERROR, 0},
      {"stages on one row", c, replace(t, "Y1        R2", "Y1        R1"), s,
       ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER, 0},
      {"unknown column in time", c, replace(t, "Y1        R2", "Q1        R2"), s, ZQERR_SP_TIME_FILE_MODEL_ERROR, 4},
      {"over-long time line", c, replace(t, "TIME          TINY", "TIME " + std::string(300, 'x')), s,
       ZQERR_SP_TIME_FILE_MODEL_ERROR, 1},
      {"first stoc line", c, t, "STAGE TINY\nENDATA\n", ZQERR_SP_STOC_FILE_DOES_NOT_EXPECTED_TOKEN, 1},
      {"CHANCE first", c, t, head + "CHANCE\nENDATA\n", ZQERR_SP_STOC_FILE_MODEL_ERROR, 2},
      {"stoc without ENDATA", c, t, replace(s, "ENDATA\n", ""), ZQERR_SP_STOC_FILE_MODEL_ERROR, 0},
      {"INDEP FOO", c, t, head + "INDEP FOO\n    RHS R2 1.0 T2 1.0\nENDATA\n",
       ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED, 3},
      {"missing parameter", c, t, head + "INDEP NORMAL\n    RHS R2\nENDATA\n",
       ZQERR_SP_STOC_FILE_PARAMETER_VALUE_MISSING, 3},
      {"wrong bound set", c, t, head + "INDEP DISCRETE\n UP OTHER X1 7.0 T1 1.0\nENDATA\n",
       ZQERR_SP_CORE_FILE_DOES_NOT_VALID_BOUND, 3},
      {"unknown parent", c, t, head + "SCENARIOS DISCRETE\n SC A ROOT 0.5 T1\n SC B NOPE 0.5 T2\nENDATA\n",
       ZQERR_SP_STOC_FILE_DOES_NOT_ROOT_TOKEN, 4},
      {"duplicate scenario", c, t, head + "SCENARIOS DISCRETE\n SC A ROOT 0.5 T1\n SC A ROOT 0.5 T2\nENDATA\n",
       ZQERR_SP_STOC_FILE_MODEL_ERROR, 4},
      {"scenario line before SC", c, t, head + "SCENARIOS DISCRETE\n    RHS R2 1.0\nENDATA\n",
       ZQERR_SP_STOC_FILE_MODEL_ERROR, 3},
      {"unknown row in stoc", c, t, head + "INDEP DISCRETE\n    RHS R9 1.0 1.0\nENDATA\n",
       ZQERR_ROW_TOKEN_NOT_FOUND, 3},
      {"block line before BL", c, t, head + "BLOCKS DISCRETE\n    RHS R2 1.0\nENDATA\n", ZQERR_INTERNAL_ERROR, 3},
      {"INDEP after SCENARIOS header", c, t, head + "SCENARIOS DISCRETE\n SC A ROOT 1 T1\nINDEP DISCRETE\nENDATA\n",
       ZQERR_SP_STOC_FILE_MODEL_ERROR, 4},
      {"LINTRAN unknown", c, t, head + "BLOCKS OTHER\n BL B T2 1.0\nENDATA\n", ZQERR_NOT_SUPPORTED, 3},
  };
}

TEST_F(SmpsReadTest, RefusalsGiveTheirCodesAndLines) {
  int level = 3;
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, level), 0);
  for (const ReadCase &rc : refusal_cases()) {
    // A fresh model for each case keeps an error recorded by one refusal from satisfying the
    // checks of the next.
    ZQmodel *m = new_model();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, level), 0);
    // The same three names are rewritten in each round, so a round must finish reading before the
    // next begins.
    const std::string c = file(".cor", rc.core), t = file(".tim", rc.time), s = file(".sto", rc.stoc);
    EXPECT_EQ(ZQreadSMPSFile(m, c.c_str(), t.c_str(), s.c_str(), 0), rc.code) << rc.what;
    // A refusal may leave the model without stochastic data, so the pointer is tested before the
    // stored code is compared.
    if (m->spdata) {
      EXPECT_EQ(m->spdata->info.errorCode, rc.code) << rc.what;  // kept with the data
    }
    if (rc.line > 0) {
      int line = 0;
      // Zeroed first, so that a buffer the call leaves alone fails the test for a non-empty text.
      char text[1024] = {};
      ZQgetFileError(m, &line, text);
      EXPECT_EQ(line, rc.line) << rc.what;
      EXPECT_NE(text[0], '\0') << rc.what;
    }
    // The level must return to 3 on the failing paths too, and -1 shows up a getter that wrote
    // nothing.
    int after = -1;
    ZQgetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, &after);
    EXPECT_EQ(after, level) << rc.what;
    ZQdeleteModel(&m);
  }
}

// Each case has exactly one path that cannot be opened, so the code tells which of the three files
// was meant. The time file stands in as the stoc path where an earlier file is the bad one.
TEST_F(SmpsReadTest, MissingFilesGiveOpenCodes) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime);
  // Nothing in this test creates a file of this name.
  const std::string none = ::testing::TempDir() + "smps_no_such_file";
  struct Case {
    std::string core, time, stoc;
    int code;
  } cases[] = {
      {none, t, t, ZQERR_SP_UNABLE_OPEN_CORE_FILE},
      {c, none, t, ZQERR_SP_UNABLE_OPEN_TIME_FILE},
      {c, t, none, ZQERR_SP_UNABLE_OPEN_STOC_FILE},
      {c, t, "/" + std::string(300, 'p'), ZQERR_SP_UNABLE_OPEN_STOC_FILE},  // a path that does not fit
  };
  for (const Case &k : cases) {
    ZQmodel *m = new_model();
    EXPECT_EQ(ZQreadSMPSFile(m, k.core.c_str(), k.time.c_str(), k.stoc.c_str(), 0), k.code) << k.stoc;
    ZQdeleteModel(&m);
  }
}

// Every row and every column of the explicit form gets exactly one stage;
// a row left out or named twice, and a period that does not exist, are file
// errors.
TEST_F(SmpsReadTest, ExplicitFormChecksEveryRowAndColumn) {
  const std::string t = kExplicitTime;
  // Case one gives R3 both T3 and T1 and leaves R1 without a stage. The other two assign column Y1
  // and row R2 to T9, which is not among the listed periods T1 to T3.
  const std::string cases[] = {
      replace(replace(t, "    R1        T1\n", "    R3        T1\n"), "ROWS\n", "ROWS\n"),  // R3 twice, R1 never
      replace(t, "    Y1        T2\n", "    Y1        T9\n"),
      replace(t, "    R2        T2\n", "    R2        T9\n"),
  };
  for (const std::string &time : cases) {
    ZQmodel *m = new_model();
    const std::string c = file(".cor", kCore), tf = file(".tim", time);
    // No stoc path is given, so the code belongs to the time file. The core is the one in stage
    // order, which the explicit form accepts as well because it assigns by name.
    EXPECT_EQ(ZQreadSMPSFile(m, c.c_str(), tf.c_str(), nullptr, 0), ZQERR_SP_TIME_FILE_MODEL_ERROR) << time;
    ZQdeleteModel(&m);
  }
}

// ---------------------------------------------------------------------------
// The sample triples.

std::string sample(const std::string &name) {
  return std::string(TARVO_TEST_DATA_DIR) + "/sample/" + name;
}

// Tests one core file and takes it as a sign that the whole sample directory is there.
bool have_samples() {
  std::ifstream in(sample("app0110.cor"));
  return in.good();
}

TEST_F(SmpsReadTest, SampleTriplesReadStagesAndScenarios) {
  // GTEST_FAIL returns from the test, so missing samples show as a failure and not as a skipped
  // test.
  if (!have_samples()) GTEST_FAIL() << "the sample models are absent";
  struct Case {
    const char *stem;
    const char *stoc;
    double row9_value;  // scenario 0's element on core row 9
    int rule;
  } cases[] = {{"app0110", "app0110.stoch", -0.667, SP_RULE_ADD}, {"app0110R", "app0110R.stoch", 2, SP_RULE_REPLACE}};
  for (const Case &k : cases) {
    ZQmodel *m = new_model();
    const std::string core = sample(std::string(k.stem) + ".cor"), time = sample(std::string(k.stem) + ".time");
    ASSERT_EQ(ZQreadSMPSFile(m, core.c_str(), time.c_str(), sample(k.stoc).c_str(), 0), 0) << k.stem;
    const SPCore &c = m->spdata->core;
    EXPECT_EQ(c.numStages, 3);
    // Row and column counts by stage, not start positions: 9 + 4 + 12 = 25 rows and 28 + 8 + 24 =
    // 60 columns.
    EXPECT_EQ(c.stageRows, (std::vector<int>{9, 4, 12})) << k.stem;
    EXPECT_EQ(c.stageCols, (std::vector<int>{28, 8, 24})) << k.stem;
    EXPECT_EQ(m->spdata->stoc.numScenarios, 9) << k.stem;
    // The getter is given no capacity, so these arrays must be at least as long as scenario 0's
    // element list.
    int n = 0, rule = -1, rows[64], cols[64];
    double prob = 0, vals[64];
    ASSERT_EQ(ZQgetScenario(m, 0, nullptr, nullptr, &prob, &n, rows, cols, nullptr, vals, &rule), 0);
    EXPECT_NEAR(prob, 0.111, 1e-12);
    EXPECT_EQ(m->spdata->stoc.scenarios->rule, k.rule) << k.stem;
    // The position of the element in the list is not assumed. The flag makes the test fail when
    // row 9's right-hand side (column code -5) is missing, where the loop alone would pass without
    // comparing anything.
    bool seen = false;
    for (int e = 0; e < n; ++e) {
      if (rows[e] != 9 || cols[e] != -5) continue;
      seen = true;
      EXPECT_NEAR(vals[e], k.row9_value, 1e-9) << k.stem;
    }
    EXPECT_TRUE(seen) << k.stem;
    char name[256];
    ASSERT_EQ(ZQgetStageName(m, 1, name), 0);
    // The two triples name their stages differently, so the name must come from the file that was
    // read.
    EXPECT_STREQ(name, std::string(k.stem) == "app0110" ? "STAGE-2" : "STG00002");
    // The tree: 9 equally likely scenarios over 13 nodes; scenario 0's model
    // has right-hand side 2 in row 9 (2.667 - 0.667, or 2 replaced).
    int scenarios = 0, nodes = 0;
    ASSERT_EQ(ZQgetStocInfo(m, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &scenarios), 0) << k.stem;
    // With 9 leaves and three stages, 13 nodes leave 1 root and 3 nodes in the middle: 1 + 3 + 9.
    ASSERT_EQ(ZQgetStocInfo(m, ZQ_IINFO_STOC_NUM_NODES, -1, &nodes), 0) << k.stem;
    EXPECT_EQ(scenarios, 9) << k.stem;
    EXPECT_EQ(nodes, 13) << k.stem;
    for (int sc = 0; sc < scenarios; ++sc) {
      ASSERT_EQ(ZQgetProbabilityByScenario(m, sc, &prob), 0);
      // The stored 0.111 is about 0.0001 away from 1/9, far outside this tolerance, so the tree
      // must rescale: nine times 0.111 is 0.999, and 0.111 / 0.999 is 1/9.
      EXPECT_NEAR(prob, 1.0 / 9, 1e-9) << k.stem << " scenario " << sc;
    }
    int err = -1;
    // The scenario model is separate from m and is deleted on its own below.
    ZQmodel *first = ZQgetScenarioModel(m, 0, &err);
    ASSERT_EQ(err, 0) << k.stem;
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->ncons, 9);
    EXPECT_NEAR(first->rhs[9], 2.0, 1e-9) << k.stem;
    ZQdeleteModel(&first);
    EXPECT_EQ(m->spdata->info.errorCode, 0);
    ZQdeleteModel(&m);
  }
}

}  // namespace

namespace {

// An instruction-list core with one stochastic parameter d in r2.
const char *kMpiCore =
    "BEGINMODEL sp\n"
    "VARIABLES\n"
    " x 0 0 10 C\n"
    " y 0 0 10 C\n"
    "OBJECTIVES\n"
    " cost MINIMIZE\n"
    "  EP_PUSH_VAR x\n"
    "  EP_PUSH_VAR y\n"
    "  EP_PLUS\n"
    "CONSTRAINTS\n"
    " r1 G\n"
    "  EP_PUSH_VAR x\n"
    "  EP_PUSH_NUM 1\n"
    "  EP_MINUS\n"
    " r2 G\n"
    "  EP_PUSH_VAR x\n"
    "  EP_PUSH_VAR y\n"
    "  EP_PLUS\n"
    "  EP_PUSH_SPAR d\n"
    "  EP_MINUS\n"
    "ENDMODEL\n";

// SPARS gives the core's parameter d its period T2 and the value 3.0, the stage 1 and value that
// ZQgetStocParData must return.
const char *kMpiTime =
    "TIME sp\n"
    "PERIODS IMPLICIT\n"
    " x r1 T1\n"
    " y r2 T2\n"
    "SPARS\n"
    " d T2 3.0\n"
    "ENDATA\n";

TEST_F(SmpsReadTest, InstructionCoreWithStochasticParameter) {
  const std::string c = file(".mpi", kMpiCore), t = file(".tim", kMpiTime);
  // INST lines name a parameter where other stoc lines name a column and a row. The two lines for
  // d form one event with outcomes 2.0 and 4.0.
  const std::string s = file(".sto", "NAME sp\nINDEP DISCRETE\n INST d 2.0 T2 0.5\n INST d 4.0 T2 0.5\nENDATA\n");
  ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), s.c_str()), 0) << log_;
  EXPECT_TRUE(core().instruction());
  // One entry each, because the core has a single stochastic parameter.
  int stages[1] = {-1};
  double values[1] = {0};
  ASSERT_EQ(ZQgetStocParData(model_, stages, values), 0);
  EXPECT_EQ(stages[0], 1);
  EXPECT_DOUBLE_EQ(values[0], 3.0);
  int stv = -1, n = 0;
  double outcomes[2];
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 0, nullptr, nullptr, nullptr, nullptr, &stv, &n, nullptr, outcomes, nullptr), 0);
  // The event is tied to parameter index 0, which is d, so the row and column outputs are not
  // asked for.
  EXPECT_EQ(stv, 0);
  EXPECT_EQ(n, 2);
  int loadtype = -1, subout = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, &loadtype);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, &subout);
  EXPECT_EQ(loadtype, 1);
  EXPECT_EQ(subout, 0);

  // The time file must give every parameter its stage exactly once.
  const std::string no_spars = replace(kMpiTime, "SPARS\n d T2 3.0\n", "");
  // Here d is listed once for T2 and once for T1. The other text drops the SPARS section, so d
  // gets no stage at all.
  const std::string twice = replace(kMpiTime, " d T2 3.0\n", " d T2 3.0\n d T1 2.0\n");
  // Both pairs deduce to the same type, a string and an int, which the braced list needs in order
  // to be iterated.
  for (const auto &[time, code] : {std::pair{no_spars, ZQERR_SP_STOCHASTIC_PARAMETER_TIME_FILE_NOT_FOUND},
                                   std::pair{twice, ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE}}) {
    ZQmodel *m = new_model();
    // Written under its own suffix so that the good time file stays intact for the check on the
    // plain core below.
    const std::string tf = file(".bad.tim", time);
    EXPECT_EQ(ZQreadSMPIFile(m, c.c_str(), tf.c_str(), nullptr), code);
    ZQdeleteModel(&m);
  }

  // A core without stochastic parameters: 2315, the time file is not read.
  std::string plain = kMpiCore;
  plain.replace(plain.find("  EP_PUSH_SPAR d\n"), 16, "  EP_PUSH_NUM 3\n");
  ZQmodel *m = new_model();
  const std::string pc = file(".plain.mpi", plain);
  EXPECT_EQ(ZQreadSMPIFile(m, pc.c_str(), t.c_str(), nullptr), ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE);
  // The refusal comes before any stage is set on the model.
  EXPECT_EQ(m->nstages, 0);
  ZQdeleteModel(&m);
}

}  // namespace
