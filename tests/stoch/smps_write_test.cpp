// Writing stochastic models back as file triples: a shipped sample triple
// read, written and read again gives the same stages, scenarios, names and
// scenario models; the time file's two forms; the refusals; what changes on
// the way back (discrete outcomes reversed) and what the writer keeps
// (weighted chance sets); a sampled copy's own stoc file; and an
// instruction-list core's parameters through the MPI triple.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stoch/stoc_dumps.h"
#include "stoch/stoch_fixture.h"

namespace {

std::string sample(const std::string &name) {
  return std::string(TARVO_TEST_DATA_DIR) + "/sample/" + name;
}

// One core file stands for the whole sample directory.
bool have_samples() { return std::ifstream(sample("app0110.cor")).good(); }

// A file that cannot be opened gives an empty string and no error. Tests that need the file must
// therefore check for non-empty text or look for a known piece of it.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True when the file can be opened for reading. An empty file counts, so a refused write must not
// even have created its output.
bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Counted from 0, R1, R2 and R3 are rows 0 to 2 with right-hand sides 10, 2 and 3, and X1, Y1 and
// Z1 are columns 0 to 2. The expected indices below rest on this order.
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

// Gives the column and row where each period starts. It fits a core already in stage order, and
// the writer answers it with the same "PERIODS LP" form.
const char *kTime =
    "TIME          TINY\n"
    "PERIODS       LP\n"
    "    X1        R1                       T1\n"
    "    Y1        R2                       T2\n"
    "    Z1        R3                       T3\n"
    "ENDATA\n";

// Rows R3, R1, R2 and columns Y1, X1, Z1: out of stage order.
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

// Goes with kPermutedCore: it names the stage of each row and column, since their loaded order
// does not follow the stages.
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

// One event of each kind: discrete on R2, normal on Z1's cost, and a block with two realizations
// that set R3's right-hand side and Z1's upper bound together. The unequal probabilities 0.25 and
// 0.75 make a change in the order of outcomes visible.
const char *kStoc =
    "STOCH         TINY\n"
    "INDEP         DISCRETE\n"
    "    RHS       R2        1.0      T2    0.25\n"
    "    RHS       R2        3.0      T2    0.75\n"
    "INDEP         NORMAL\n"
    "    Z1        COST      3.0      T3    0.5\n"
    "BLOCKS        DISCRETE\n"
    " BL BLK1      T3             0.4\n"
    "    RHS       R3        5.0\n"
    "    UP        BND       Z1   7.0\n"
    " BL BLK1      T3             0.6\n"
    "    RHS       R3        6.0\n"
    "    UP        BND       Z1   9.0\n"
    "ENDATA\n";

// Tests here write through the library as well as to input files, so an output path is registered
// for removal before the file exists. round_trip() is the common route: write a model's triple,
// then read it into a second model for comparison.
class SmpsWriteTest : public stoch_test::StochTest {
 protected:
  // Some registered paths were never created, because their write was refused, or stand in the
  // list twice. std::remove simply fails on those, and the result is ignored.
  void TearDown() override {
    for (const std::string &p : paths_) std::remove(p.c_str());
    StochTest::TearDown();
  }
  // Names a file and registers it, but does not create it. The same suffix gives the same path
  // again, which is how tests find the files that round_trip() wrote, as with path("app.tim").
  std::string path(const std::string &suffix) {
    const std::string p = ::testing::TempDir() + "smpsw_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    paths_.push_back(p);
    return p;
  }
  // The unnamed stream closes at the end of its statement, so the text is on disk before the path
  // is returned.
  std::string file(const std::string &suffix, const std::string &text) {
    const std::string p = path(suffix);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Returns null after reporting a failed creation. The caller deletes the model.
  ZQmodel *new_model() {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    EXPECT_NE(m, nullptr) << rc;
    return m;
  }
  // Writes the model's triple and reads it into a new model.
  ZQmodel *round_trip(ZQmodel *m, const std::string &tag) {
    // The tag keeps these outputs apart from the test's input files, so a tag must not repeat an
    // input suffix; otherwise the source would be overwritten while it is still needed.
    const std::string c = path(tag + ".cor"), t = path(tag + ".tim"), s = path(tag + ".sto");
    EXPECT_EQ(ZQwriteSMPSFile(m, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
    ZQmodel *back = new_model();
    // On failure the written time and stoc texts are printed, since they show what the reader
    // could not take. The caller owns the returned model.
    EXPECT_EQ(ZQreadSMPSFile(back, c.c_str(), t.c_str(), s.c_str(), 0), 0) << slurp(t) << slurp(s);
    return back;
  }
  std::vector<std::string> paths_;
};

// Joins the scenario's right-hand sides, upper bounds and costs, in that order, into ncons + 2 *
// nvars numbers. Matrix coefficients and lower bounds are left out, so a difference there would
// not be seen by a comparison of two results.
std::vector<double> scenario_rhs(ZQmodel *m, int s) {
  int err = -1;
  ZQmodel *sc = ZQgetScenarioModel(m, s, &err);
  EXPECT_EQ(err, 0);
  // An empty vector stands for a scenario model that could not be made, and the callers' size
  // comparison comes before any entry is read.
  if (!sc) return {};
  std::vector<double> out(sc->rhs, sc->rhs + sc->ncons);
  out.insert(out.end(), sc->ub, sc->ub + sc->nvars);
  out.insert(out.end(), sc->cost, sc->cost + sc->nvars);
  ZQdeleteModel(&sc);
  return out;
}

TEST_F(SmpsWriteTest, SampleTripleReadsBackTheSame) {
  if (!have_samples()) GTEST_FAIL() << "the sample models are absent";
  const std::string core = sample("app0110.cor"), time = sample("app0110.time"), stoc = sample("app0110.stoch");
  ASSERT_EQ(ZQreadSMPSFile(model_, core.c_str(), time.c_str(), stoc.c_str(), 0), 0) << log_;
  ZQmodel *back = round_trip(model_, "app");
  ASSERT_NE(back->spdata, nullptr);
  // The names repeat round_trip()'s tag and suffixes, so these are the files it has just written.
  const std::string written_time = slurp(path("app.tim")), written_stoc = slurp(path("app.sto"));
  const std::string ruler = "*000000001111111111222222222233333333334444444444555555555566\n";
  // rfind with position 0 can match at the very start and nowhere else, so this tests that the
  // file begins with the ruler line.
  EXPECT_EQ(written_time.rfind(ruler, 0), 0u);
  EXPECT_EQ(written_stoc.rfind(ruler, 0), 0u);
  EXPECT_NE(written_time.find("PERIODS       LP\n"), std::string::npos);

  const SPCore &a = model_->spdata->core, &b = back->spdata->core;
  EXPECT_EQ(b.stageRows, a.stageRows);
  EXPECT_EQ(b.stageCols, a.stageCols);
  EXPECT_EQ(back->spdata->timeName, model_->spdata->timeName);
  EXPECT_EQ(back->spdata->stocName, model_->spdata->stocName);
  int scenarios = 0, again = 0;
  ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &scenarios), 0);
  // The tree's scenario count is compared before the loop, because the loop indexes both models
  // with the same s.
  ASSERT_EQ(ZQgetStocInfo(back, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &again), 0) << log_;
  ASSERT_EQ(again, scenarios);
  for (int s = 0; s < scenarios; ++s) {
    double p = 0, q = 0;
    ASSERT_EQ(ZQgetProbabilityByScenario(model_, s, &p), 0);
    ASSERT_EQ(ZQgetProbabilityByScenario(back, s, &q), 0);
    EXPECT_NEAR(p, q, 1e-9) << s;
    char n1[256], n2[256];
    ASSERT_EQ(ZQgetScenarioName(model_, s, n1), 0);
    ASSERT_EQ(ZQgetScenarioName(back, s, n2), 0);
    EXPECT_STREQ(n1, n2);
    // Compares the finished scenario models and not just the event lists, so a value read back
    // onto the wrong row or column would show.
    const std::vector<double> x = scenario_rhs(model_, s), y = scenario_rhs(back, s);
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-9) << "scenario " << s << " entry " << i;
  }
  ZQdeleteModel(&back);
}

// Independent, parametric and block events come back (discrete outcomes in
// reverse order); a core reordered by stage is written in the explicit form.
TEST_F(SmpsWriteTest, EventsAndBothTimeForms) {
  for (bool permuted : {false, true}) {
    ZQmodel *m = new_model();
    // The core and the time file must be chosen together: the permuted core has no contiguous
    // stages for the implicit form to mark.
    const std::string c = file(".in.cor", permuted ? kPermutedCore : kCore);
    const std::string t = file(".in.tim", permuted ? kExplicitTime : kTime), s = file(".in.sto", kStoc);
    ASSERT_EQ(ZQreadSMPSFile(m, c.c_str(), t.c_str(), s.c_str(), 0), 0) << permuted;
    ZQmodel *back = round_trip(m, permuted ? "p" : "u");
    const std::string time = slurp(path(permuted ? "p.tim" : "u.tim"));
    // The form is chosen by the model's order. The core in stage order is written with start
    // positions, while the reordered one needs its rows and columns listed by name.
    EXPECT_NE(time.find(permuted ? "PERIODS       EXPLICIT\n" : "PERIODS       LP\n"), std::string::npos) << time;
    const SPEventTree &e = back->spdata->stoc;
    EXPECT_EQ(e.numDiscrete, 1);
    EXPECT_EQ(e.numParam, 1);
    EXPECT_EQ(e.numBlocks, 1);
    int n = 0, row = 0, col = 0;
    double probs[2], values[2];
    // The input gave 1.0 with 0.25 first. After the round trip 3.0 comes first and carries its own
    // 0.75, so value and probability are reversed together.
    ASSERT_EQ(ZQgetDiscreteIndep(back, 0, nullptr, nullptr, &row, &col, nullptr, &n, probs, values, nullptr), 0);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(values[0], 3.0);
    EXPECT_DOUBLE_EQ(probs[0], 0.75);
    int kind = 0, nparams = 0;
    double params[3];
    ASSERT_EQ(ZQgetParamDistIndep(back, 0, &kind, nullptr, &row, &col, nullptr, &nparams, params, nullptr), 0);
    EXPECT_EQ(kind, 811);
    EXPECT_EQ(row, -1);
    // Z1 is the last column in both cores, so its loaded index is 2 either way.
    EXPECT_EQ(col, permuted ? 2 : 2);
    ASSERT_EQ(nparams, 2);
    EXPECT_DOUBLE_EQ(params[1], 0.5);
    int rows[4], cols[4];
    // Realization 1 is still the one with R3 = 6.0 and Z1's bound 9.0: block realizations keep
    // their order, unlike the discrete outcomes above.
    ASSERT_EQ(ZQgetDiscreteBlockOutcomes(back, 0, 1, &n, rows, cols, nullptr, values), 0);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(values[0], 6.0);
    EXPECT_DOUBLE_EQ(values[1], 9.0);
    std::vector<int> s1(3), s2(3);
    ASSERT_EQ(ZQgetConstraintStages(m, s1.data()), 0);
    ASSERT_EQ(ZQgetConstraintStages(back, s2.data()), 0);
    // Both answers are by row as loaded, so the reordered core must give 2, 0, 1 for R3, R1, R2
    // after the round trip as well.
    EXPECT_EQ(s1, s2);
    ZQdeleteModel(&back);
    ZQdeleteModel(&m);
  }
}

TEST_F(SmpsWriteTest, RefusalsWriteNoFile) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime);
  // Core and time only: no events, no scenarios.
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), nullptr, 0), 0) << log_;
  const std::string out = path(".out.sto");
  // A null path leaves that file out, so the stoc file alone is asked for here. The refusal must
  // come before the file is opened, or the next check would find an empty one.
  EXPECT_EQ(ZQwriteSMPSFile(model_, nullptr, nullptr, out.c_str(), 0), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(ZQwriteSMPSFile(nullptr, nullptr, nullptr, nullptr, 0), ZQERR_ILLEGAL_NULL_POINTER);
  const std::string unopenable = ::testing::TempDir() + "no_such_dir/x.tim";
  // The directory in the path does not exist, so the open itself fails. The model does have
  // stages, which keeps this apart from the stage refusal below.
  EXPECT_EQ(ZQwriteSMPSFile(model_, nullptr, unopenable.c_str(), nullptr, 0), ZQERR_CANNOT_OPEN_FILE);

  // Stochastic data without stages: the time file is refused.
  ZQmodel *m = new_model();
  ASSERT_EQ(ZQreadMPSFile(m, c.c_str(), 0), 0);
  // A plain MPS read followed by this call gives a model that has stochastic data but no stages,
  // the one state that leads to the stage refusal.
  ASSERT_EQ(ZQallocateSPData(m), 0);
  const std::string time = path(".nostage.tim");
  EXPECT_EQ(ZQwriteSMPSFile(m, nullptr, time.c_str(), nullptr, 0), ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET);
  EXPECT_FALSE(exists(time));
  ZQdeleteModel(&m);
  // Without stochastic data at all.
  m = new_model();
  EXPECT_EQ(ZQwriteSMPSFile(m, nullptr, time.c_str(), nullptr, 0), ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  ZQdeleteModel(&m);
}

// A user distribution has no stoc-file name: the write fails before any
// file is made instead of writing a section the reader refuses.
TEST_F(SmpsWriteTest, UnreadableDistributionRefusesTheWrite) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", kStoc);
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
  // Puts a user distribution on R3's right-hand side (row 2, column code -5), beside the events
  // already read from kStoc. The lambda captures nothing, so it converts to the plain function
  // pointer the call takes.
  ASSERT_EQ(ZQaddUserDist(model_, 2, -5, -1, [](ZQsamp *, int, double *, int, double *, void *) { return 0; }, 0,
                          nullptr, nullptr, 0),
            0)
      << log_;
  const std::string out = path(".out.sto");
  // The single event without a name refuses the whole file, although the events from kStoc could
  // be written.
  EXPECT_EQ(ZQwriteSMPSFile(model_, nullptr, nullptr, out.c_str(), 0), ZQERR_NOT_SUPPORTED);
  EXPECT_FALSE(exists(out));
}

// Weighted chance sets are written with their weight and read back so.
TEST_F(SmpsWriteTest, ChanceSetsKeepTheirWeight) {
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
  const std::string c = file(".cor", kCore), t = file(".tim", time), s = file(".sto", stoc);
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
  ZQmodel *back = round_trip(model_, "cc");
  const SPChanceSets &cs = back->spdata->chance;
  ASSERT_EQ(cs.numSets, 2);
  EXPECT_EQ(cs.sets[0].rows, (std::vector<int>{1}));
  EXPECT_DOUBLE_EQ(cs.sets[0].prob, 0.9);
  EXPECT_EQ(cs.sets[1].sense, 'L');
  EXPECT_DOUBLE_EQ(cs.sets[1].weight, 2.5);
  EXPECT_EQ(cs.sets[1].rows, (std::vector<int>{0, 2}));
  EXPECT_STREQ(back->spdata->chanceNames.name(1), "JOINT");
  // The writer numbers the sets itself, so the second one is CC1 and not the C2 that was read. The
  // set's own name JOINT is kept, and the weight 2.5 follows the probability. The search text
  // depends on the exact column spacing.
  EXPECT_NE(slurp(path("cc.sto")).find(" NL CC1       JOINT     0.8  2.5\n"), std::string::npos) << slurp(path("cc.sto"));
  ZQdeleteModel(&back);
}

// Explicit scenarios keep names, parents, branching stages and values.
TEST_F(SmpsWriteTest, ScenariosReadBack) {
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
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", stoc);
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
  ZQmodel *back = round_trip(model_, "sc");
  ASSERT_EQ(back->spdata->stoc.numScenarios, 3);
  for (int j = 0; j < 3; ++j) {
    // Four entries are enough here, as the longest scenario, SC1, has two elements.
    int p1 = 0, p2 = 0, st1 = 0, st2 = 0, n1 = 0, n2 = 0, r1[4], r2[4], c1[4], c2[4];
    double q1 = 0, q2 = 0, v1[4], v2[4];
    ASSERT_EQ(ZQgetScenario(model_, j, &p1, &st1, &q1, &n1, r1, c1, nullptr, v1, nullptr), 0);
    ASSERT_EQ(ZQgetScenario(back, j, &p2, &st2, &q2, &n2, r2, c2, nullptr, v2, nullptr), 0);
    EXPECT_EQ(p1, p2) << j;
    EXPECT_EQ(st1, st2) << j;
    EXPECT_DOUBLE_EQ(q1, q2) << j;
    ASSERT_EQ(n1, n2) << j;
    // Compared position by position, so the elements of a scenario must also come back in the
    // order in which they were read.
    for (int k = 0; k < n1; ++k) EXPECT_DOUBLE_EQ(v1[k], v2[k]) << j << " " << k;
  }
  EXPECT_STREQ(back->spdata->scenNames.name(2), "SC3");
  ZQdeleteModel(&back);
}

// A sampled copy's stoc file goes beside the model's as "<stem>_1.<ext>",
// holding one block event per sampled stage.
TEST_F(SmpsWriteTest, SampledCopyGetsItsOwnStocFile) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", kStoc);
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
  // One entry for each of the three stages. kStoc has no random element in T1, which takes -1,
  // while T2 asks for 3 samples and T3 for 4.
  const int sizes[] = {-1, 3, 4};
  ASSERT_EQ(ZQloadSampleSizes(model_, sizes), 0) << log_;
  // The library builds the second name itself by putting "_1" before the extension. Spelling it
  // out here finds the file and also registers it for removal.
  const std::string out = path(".smp.sto"), sampled = path(".smp_1.sto");
  ASSERT_EQ(ZQwriteSMPSFile(model_, nullptr, nullptr, out.c_str(), 0), 0) << log_;
  ASSERT_TRUE(exists(out));
  const std::string text = slurp(sampled);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("BLOCKS        DISCRETE\n"), std::string::npos);
  EXPECT_NE(text.find(" BL BLK1 "), std::string::npos) << text;
  // The independent and normal events have been replaced by their sampled outcomes, which are
  // written as blocks, so no INDEP section may be left.
  EXPECT_EQ(text.find("INDEP"), std::string::npos);
}

// Scenario model files: a given path, or beside the core file read, named
// after it and the scenario code; the average instance's title.
TEST_F(SmpsWriteTest, ScenarioFilesBesideTheCore) {
  // Two outcomes for R2 and two realizations of BLK1 give 2 * 2 = 4 scenarios, with indices 0 to
  // 3.
  const char *stoc =
      "STOCH         TINY\n"
      "INDEP         DISCRETE\n"
      "    RHS       R2        1.0      T2    0.25\n"
      "    RHS       R2        3.0      T2    0.75\n"
      "BLOCKS        DISCRETE\n"
      " BL BLK1      T3             0.4\n"
      "    RHS       R3        5.0\n"
      " BL BLK1      T3             0.6\n"
      "    RHS       R3        6.0\n"
      "ENDATA\n";
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", stoc);
  ASSERT_EQ(ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0), 0) << log_;
  // With a null path the file is named after the full core path, its extension included, then "_",
  // the scenario code and the new extension. For the average instance the code is -2, which gives
  // "_-2.mps".
  const std::string mps = c + "_-2.mps", tvf = c + "_1.tvf";
  // Registered by hand because path() did not make these names.
  paths_.push_back(mps), paths_.push_back(tvf);
  ASSERT_EQ(ZQwriteScenarioTARVOFile(model_, 1, nullptr), 0) << log_;
  EXPECT_TRUE(exists(tvf)) << tvf;
  ASSERT_EQ(ZQwriteScenarioMPSFile(model_, -2, nullptr, 0), 0) << log_;
  EXPECT_NE(slurp(mps).find("Scenario -2, Probability=1"), std::string::npos) << slurp(mps);
  EXPECT_EQ(ZQwriteScenarioMPSFile(model_, -5, path(".bad.mps").c_str(), 0), ZQERR_INDEX_OUT_OF_RANGE);
  // The scenario written to a given path reads back with its values.
  const std::string given = path(".given.mps");
  ASSERT_EQ(ZQwriteScenarioMPSFile(model_, 3, given.c_str(), 0), 0);
  ZQmodel *m = new_model();
  ASSERT_EQ(ZQreadMPSFile(m, given.c_str(), 0), 0);
  // Scenario 3 is the last of the four and takes the second outcome of both events: R2 = 3.0 in
  // row 1 and R3 = 6.0 in row 2.
  EXPECT_DOUBLE_EQ(m->rhs[1], 3.0);
  EXPECT_DOUBLE_EQ(m->rhs[2], 6.0);
  ZQdeleteModel(&m);
  // An equivalent never built.
  EXPECT_EQ(ZQwriteDeteqMPSFile(model_, path(".deq.mps").c_str(), 0, 1), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(ZQwriteDeteqTARVOFile(model_, path(".deq.tvf").c_str(), 1), ZQERR_INFO_NOT_AVAILABLE);
}

// Under bit 0x4 of the stochastic debug mask a read leaves "addstoc.c" in
// the working directory: C blocks that load the events again, which
// compile against the public header.
TEST_F(SmpsWriteTest, StocDumpOfAReadCompiles) {
  if (!have_samples()) GTEST_FAIL() << "the sample models are absent";
  // The dump goes under a fixed name into the working directory, so the test moves into a
  // directory of its own. The working directory belongs to the whole process and must be restored
  // before the test ends.
  const std::string dir = ::testing::TempDir() + "smpsw_dump";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A dump left by an earlier run must not be taken for this one's.
  std::remove("addstoc.c");
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x4), 0);
  const std::string core = sample("app0110.cor"), time = sample("app0110.time"), stoc = sample("app0110.stoch");
  // The result is kept and asserted after the change back. A failing ASSERT returns at once and
  // would leave the following tests in this directory.
  const int rc = ZQreadSMPSFile(model_, core.c_str(), time.c_str(), stoc.c_str(), 0);
  const std::string text = slurp("addstoc.c");
  // The dump is a run of statements and not a complete source file, so it is included inside a
  // function whose parameter pModel is the name its calls use.
  std::ofstream("host.c") << "#include <stdio.h>\n#include <stdlib.h>\n#include \"tarvo.h\"\n"
                             "void load(ZQmodel *pModel) {\n#include \"addstoc.c\"\n}\n";
  const std::string include = std::string(TARVO_TEST_DATA_DIR) + "/../../include";
  // Checks syntax and types against the header and links nothing, so the library itself is not
  // needed.
  const int compiled = std::system(("cc -std=c99 -fsyntax-only -I'" + include + "' host.c 2>&1").c_str());
  std::remove("host.c");
  std::remove("addstoc.c");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(rc, 0) << log_;
  size_t blocks = 0;
  // Counts the calls by searching again one character past each hit. Nine scenarios dumped once as
  // they are added and once in the full list make 18.
  for (size_t at = text.find("ZQaddScenario(pModel"); at != std::string::npos; at = text.find("ZQaddScenario(pModel", at + 1))
    ++blocks;
  // Each scenario as the reader added it, then the whole list once more.
  EXPECT_EQ(blocks, 18u) << text;
  EXPECT_EQ(compiled, 0) << text;
}

// The dump never follows a symbolic link in place of its fixed name: the
// read answers 2002 and the link's target stays as it was.
TEST_F(SmpsWriteTest, StocDumpRefusesASymbolicLink) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", kStoc);
  const std::string dir = ::testing::TempDir() + "smpsw_link";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // symlink() fails when the name is already taken, so a leftover has to go first.
  std::remove("addstoc.c");
  std::ofstream("victim") << "keep\n";
  // Kept and asserted later, for the working directory's sake. Without the link in place the two
  // checks at the end would prove nothing.
  const int linked = symlink("victim", "addstoc.c");
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x4), 0);
  const int rc = ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0);
  // Read before the files are removed, and read directly, so the text shows whether the write went
  // through the link.
  const std::string kept = slurp("victim");
  std::remove("addstoc.c");
  std::remove("victim");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(linked, 0);
  EXPECT_EQ(rc, ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(kept, "keep\n");
}

// A sample drawn under bit 0x4: the model's dump gets the sample sizes, the
// sampled copy writes its own numbered dump with its block events.
TEST_F(SmpsWriteTest, SampledCopyWritesItsOwnDump) {
  const std::string c = file(".cor", kCore), t = file(".tim", kTime), s = file(".sto", kStoc);
  const std::string dir = ::testing::TempDir() + "smpsw_sdump";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEBUG_MASK, 0x4), 0);
  int rc = ZQreadSMPSFile(model_, c.c_str(), t.c_str(), s.c_str(), 0);
  const int sizes[] = {-1, 3, 4};
  // Sampling is tried only after a good read, and rc keeps the first failure for the assertion
  // that follows the change back.
  if (rc == 0) rc = ZQloadSampleSizes(model_, sizes);
  // The model and its sampled copy dump under different names, so neither overwrites the other.
  const std::string own = slurp("addstoc.c"), sampled = slurp("addstoc01.c");
  std::remove("addstoc.c");
  std::remove("addstoc01.c");
  ASSERT_EQ(chdir(here), 0);
  ASSERT_EQ(rc, 0) << log_;
  EXPECT_NE(own.find("errorcode=ZQloadSampleSizes(pModel,panSampleSize);"), std::string::npos) << own;
  EXPECT_NE(sampled.find("ZQaddDiscreteBlocks(pModel"), std::string::npos) << sampled;
  // The normal event of kStoc has become sampled block outcomes in the copy, so no parametric call
  // may appear.
  EXPECT_EQ(sampled.find("ZQaddParamDistIndep"), std::string::npos) << sampled;
  // A sampled copy's sample sizes are not dumped.
  EXPECT_EQ(ZOV_srcDumpSampleSizes(model_->spdata->sampled, sizes), ZQERR_INTERNAL_ERROR);
}

// Constraint r2 subtracts the stochastic parameter d, which must survive the write as a parameter
// and not turn into a number.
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

// Gives d its stage T2 and the value 3.0, both compared after the round trip.
const char *kMpiTime =
    "TIME sp\n"
    "PERIODS IMPLICIT\n"
    " x r1 T1\n"
    " y r2 T2\n"
    "SPARS\n"
    " d T2 3.0\n"
    "ENDATA\n";

TEST_F(SmpsWriteTest, InstructionCoreThroughTheMpiTriple) {
  const std::string c = file(".mpi", kMpiCore), t = file(".tim", kMpiTime);
  const std::string s = file(".sto", "NAME sp\nINDEP DISCRETE\n INST d 2.0 T2 0.5\n INST d 4.0 T2 0.5\nENDATA\n");
  ASSERT_EQ(ZQreadSMPIFile(model_, c.c_str(), t.c_str(), s.c_str()), 0) << log_;
  // The ".out" suffixes keep the inputs intact; the first core path is needed again below for the
  // scenario file.
  const std::string c2 = path(".out.mpi"), t2 = path(".out.tim"), s2 = path(".out.sto");
  ASSERT_EQ(ZQwriteSMPIFile(model_, c2.c_str(), t2.c_str(), s2.c_str()), 0) << log_;
  EXPECT_NE(slurp(s2).find("STOCH        sp\n"), std::string::npos);
  ZQmodel *back = new_model();
  ASSERT_EQ(ZQreadSMPIFile(back, c2.c_str(), t2.c_str(), s2.c_str()), 0) << slurp(c2) << slurp(t2) << slurp(s2);
  int stages[1] = {-1};
  double values[1] = {0};
  ASSERT_EQ(ZQgetStocParData(back, stages, values), 0);
  EXPECT_EQ(stages[0], 1);
  EXPECT_DOUBLE_EQ(values[0], 3.0);
  char name[256];
  // The parameter's name is carried by the core and by the stoc lines alike, so the triple reads
  // back only if the files agree on it.
  ASSERT_EQ(ZQgetStocParName(back, 0, name), 0);
  EXPECT_STREQ(name, "d");
  int stv = -1, n = 0;
  double outcomes[2];
  ASSERT_EQ(ZQgetDiscreteIndep(back, 0, nullptr, nullptr, nullptr, nullptr, &stv, &n, nullptr, outcomes, nullptr), 0);
  EXPECT_EQ(stv, 0);
  ASSERT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(outcomes[0], 4.0);  // reversed
  EXPECT_EQ(back->spdata->core.numStages, 2);
  ZQdeleteModel(&back);

  // Scenario 1 as an MPI file beside the core; without a core file read,
  // "scen_1.mpi" in the working directory.
  const std::string beside = c + "_1.mpi";
  // The second name is relative, so it is removed from whatever the working directory is at
  // teardown.
  paths_.push_back(beside), paths_.push_back("scen_1.mpi");
  ASSERT_EQ(ZQwriteScenarioMPIFile(model_, 1, nullptr), 0) << log_;
  EXPECT_NE(slurp(beside).find("EP_PUSH_NUM"), std::string::npos) << slurp(beside);
  // Cuts the stored core path to nothing, so that the next call no longer finds a file to write
  // beside. This has to follow the first write, which took its name from that path.
  model_->spdata->fileNames[SP_FILE_CORE + 1][0] = '\0';
  ASSERT_EQ(ZQwriteScenarioMPIFile(model_, 1, nullptr), 0) << log_;
  EXPECT_TRUE(exists("scen_1.mpi"));
}

}  // namespace
