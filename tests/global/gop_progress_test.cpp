// The progress table of the global search as it reaches the model's log
// callback, the statistics update with its limit tests, and the bound
// operations over a pool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "global/box_fixture.h"

namespace {

using tarvo_test::BoxPtr;
using tarvo_test::fill_box;

// Collects what the search reports and compares it with exact text. The fixture registers capture
// as the model's log callback, so each piece of text that consol_log sends becomes one element of
// lines_, in order. Other tests read printed text back from a temporary file or a string, or check
// the numbers that the statistics and floor updates leave in the model, in a pool or in their
// output arguments.
class Progress : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    // The base set-up must run first, because the callback is registered on model_.
    EnvModelTest::SetUp();
    ZQsetModelLogfunc(model_, &Progress::capture, &lines_);
  }
  // Static so that it can serve as a plain function pointer; the vector to fill arrives through
  // data, the address registered in SetUp.
  static int capture(ZQmodel *, const char *text, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(text);
    return 0;
  }
  std::vector<std::string> lines_;
};

TEST_F(Progress, HeaderAndAMaximisationLine) {
  // The final -1 turns the signs, so -10 and -12 print as 10 and 12. The gap is 2 / 12 = 1.7e-01,
  // and the time 2.7 is cut to 2.
  ASSERT_EQ(consol_log(model_, 3, 1, 3, 0, 0, 0, 2.7, -10, -12, 0, 1, -1), 0);
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0], "\n\n #NODEs  BOXES   ");
  EXPECT_EQ(lines_[1], "LOWER BOUND     UPPER BOUND      RGAP   TIME(s)\n\n");
  EXPECT_EQ(lines_[2], "     1       3  1.000000e+01  1.200000e+01  1.7e-01      2  \n");
}

TEST_F(Progress, LinesFollowTheFrequencyAndCarryTheirMarks) {
  std::vector<int> printed;
  for (int nodes : {1, 2, 99, 100, 150, 200, 4000}) {
    // One call can send several pieces, as the header does, so a call counts as printed when the
    // list has grown at all.
    const size_t before = lines_.size();
    consol_log(model_, 0, nodes, 2, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    if (lines_.size() > before) printed.push_back(nodes);
  }
  EXPECT_EQ(printed, (std::vector<int>{1, 100, 200, 4000}));
  const size_t before = lines_.size();
  // Node 7 is off the schedule of 1 and the multiples of 100, yet its line appears because the
  // mark arguments 2, 1 and 6 are set.
  consol_log(model_, 0, 7, 2, 2, 1, 0, 0, 1, 0, 6, 1, 1);
  ASSERT_EQ(lines_.size(), before + 1);
  EXPECT_NE(lines_.back().find("(*I-)(*N)(*ERX)"), std::string::npos) << lines_.back();
  // Level without bit 1: nothing; level 5: the ITERS column.
  consol_log(model_, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1);
  EXPECT_EQ(lines_.size(), before + 1);
  consol_log(model_, 0, 1, 6, 0, 0, 42, 0, 1, 0, 0, 1, 1);
  // The list held before + 1 pieces, so the header's first piece is at that index and the one with
  // the column titles follows it.
  EXPECT_EQ(lines_[before + 2], "ITERS    LOWER BOUND     UPPER BOUND      RGAP   TIME(s)\n\n");
}

TEST_F(Progress, StatisticsUpdateStopsAtTheBranchLimit) {
  BoxPtr pool(2, 1), w(1, 1);
  fill_box(w, {0}, {1}, {0}, 5);
  ASSERT_EQ(put_box(pool, w, 0), 0);
  const lt_time now = lt_get_cputime();
  int iter_hit = 0, time_hit = 0, branch_hit = 0;
  double used = 0;
  // Only the iteration count varies between runs. Both time arguments are the same reading, which
  // keeps the time limit out of play, and the values -3 and -4 are stored with their signs turned.
  const auto run = [&](double iterations) {
    return update_gop_stat(model_, pool, now, now, &used, &iter_hit, -3, 0.5, iterations, -4, 1,
                           2, 3, 4, &time_hit, &branch_hit, -1, 5, 6, 7, 0, 0, 0, 1, -1, 100, -1,
                           -1);
  };
  EXPECT_EQ(run(100), 0);
  EXPECT_EQ(model_->gopsol->gop_obj, 3);  // in the model's own sense
  EXPECT_EQ(model_->gopsol->gop_bestbound, 4);
  EXPECT_EQ(model_->gopsol->active_boxes, 1);
  EXPECT_EQ(pool->box_flag[0] & 1, 1);
  EXPECT_EQ(model_->gopsol->sim_iter, 4);  // a host's model keeps its own totals
  // The limit is 100 and a count equal to it still passes; the first count above it returns the
  // error and sets branch_hit.
  EXPECT_EQ(run(101), ZQERR_GOP_BRANCH_LIMIT);
  EXPECT_EQ(branch_hit, 1);
  EXPECT_EQ(time_hit, 0);
}

TEST(FloorValues, SmallestOrLargestBound) {
  BoxPtr pool(4, 1), w(1, 1);
  for (double b : {5.0, 3.0, 7.0}) {
    fill_box(w, {0}, {1}, {0}, b);
    ASSERT_EQ(put_box(pool, w, 0), 0);
  }
  // The working box takes part as well, but its 4 lies between the pool's 3 and 7 and so decides
  // neither result.
  fill_box(w, {0}, {1}, {0}, 4);
  double v = 0;
  update_glob_floorval2(1, pool, w, &v);
  EXPECT_EQ(v, 3.0);
  update_glob_floorval2(-1, pool, w, &v);
  EXPECT_EQ(v, 7.0);
  // Starts above each bound in the pool, so the 3 must come from the boxes.
  double f = 10;
  update_glob_floorval(pool, &f);
  EXPECT_EQ(f, 3.0);
}

TEST(TracePrinters, OpcodeNames) {
  const struct {
    int op;
    const char *want;
  } cases[] = {{0, " EP_NO_OP "},      {EP_PLUS, " EP_PLUS "},   {1072, " EP_SUMIF   "},
               {1089, "EP_INT "},      {1096, " EP_LNPSNX  "}, {1097, " EP_LNCPSN  "},
               {1191, " ?????? "},     {-4, " ?????? "}};
  for (const auto &c : cases) {
    // The leading mark shows that the name is appended and earlier text kept. Spacing is part of
    // the expected text and differs between names.
    std::string text = ">";
    fnc_printout(text, c.op);
    EXPECT_EQ(text, std::string(">") + c.want) << c.op;
  }
}

TEST_F(Progress, ResultPrintoutOfAContinuousSolve) {
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->model_status = 1, model_->sol->pobj = 2.5;
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(tst_result_printout(model_, f, 0, 0, 0), 0);
  // The stream was just written, so it must be repositioned before it can be read.
  std::rewind(f);
  std::string text;
  // ch is an int so that EOF stays distinct from every byte value.
  for (int ch; (ch = std::fgetc(f)) != EOF;) text += static_cast<char>(ch);
  std::fclose(f);
  EXPECT_NE(text.find("\t\t LP/NLP Solution status = 1 \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\tobj = 2.500000e+00"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t Model is nonlinear.\n\n"), std::string::npos) << text;
}

TEST_F(Progress, TraceLinesOnlyUnderTheirPrintLevelBit) {
  // Without bit 0x8000 nothing is written (and no file is made).
  EXPECT_EQ(print_line(model_, "x"), 0);
  EXPECT_FALSE(gop_trace_on(model_));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0x8000 | 0x10000);
  EXPECT_FALSE(gop_trace_on(model_));  // silenced
  // Bit 0x10000 overrides 0x8000; setting the level again without it replaces the old value and
  // turns tracing on.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_GOP_PRINTLEVEL, 0x8000);
  EXPECT_TRUE(gop_trace_on(model_));
}

TEST(TracePrinters, TraceFilesAreNeverOpenedThroughALink) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/gop_trace_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string target = std::string(dir) + "/target", link = std::string(dir) + "/trace.dat";
  // The target does not exist, so an ordinary open for writing would create it through the link;
  // both the null result and the absent target are checked.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(open_trace_file(link.c_str()), nullptr);
  EXPECT_NE(access(target.c_str(), F_OK), 0);  // nothing was created behind the link
  // A plain path in the same directory opens, which ties the refusal above to the link.
  const std::string plain = std::string(dir) + "/plain.dat";
  FILE *f = open_trace_file(plain.c_str());
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // rmdir removes only an empty directory, so both entries go first.
  unlink(link.c_str()), unlink(plain.c_str()), rmdir(dir);
}

}  // namespace
