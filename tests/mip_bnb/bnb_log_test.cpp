// The iteration log of the search: the header cadence, the wide columns at a
// high MIP print level, the print multiplier on bounds, node lines at print
// level 11, and quiet searches that still keep the solution block current.
#include <cstdio>
#include <string>

#include "bnb_fixture.h"
#include "mip/mip_state.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class BnbLogTest : public BnbTest {
 protected:
  // A loaded record on a small integer model, with the log collected.
  void open(int printlevel) {
    load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1));
    ZQsetModelLogfunc(model_, collect_log, &log_);
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, printlevel,
                       0, now, nullptr, msg_),
              0);
  }
  void TearDown() override {
    bnb_unload(&b_);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[1024];
  std::string log_;
};

TEST_F(BnbLogTest, HeaderPrecedesLinesOneTwentySixAndFiftyOne) {
  open(1);
  std::vector<size_t> headers;
  for (int line = 1; line <= 51; ++line) {
    const size_t before = log_.size();
    print_banner(&b_, 0, 0, -1.0);
    if (log_.find("#BRANCHs", before) != std::string::npos) headers.push_back(line);
  }
  EXPECT_EQ(headers, (std::vector<size_t>{1, 26, 51}));
  EXPECT_NE(log_.find("#BRANCHs  #NODEs    #LPs    BEST BOUND      BEST  IP     RGAP    TIME  OPTIME\n"),
            std::string::npos);
  EXPECT_EQ(count_of(log_, "ITER/NODE"), 0);
}

TEST_F(BnbLogTest, WideColumnsAboveMipPrintLevelFour) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 5);
  open(1);
  print_banner(&b_, 0, 0, -1.0);
  EXPECT_EQ(count_of(log_, "ITER/NODE  #FRAC"), 1) << log_;
}

TEST_F(BnbLogTest, PrintMultiplierAppliesToTheBound) {
  ZQsetModelDouParameter(model_, ZQ_DPARAM_OBJPRINTMUL, -1.0);
  open(1);
  b_.best_bound = -3.5;  // minimisation sense of a maximisation: the bound 3.5
  print_banner(&b_, 0, 0, -1.0);
  EXPECT_NE(log_.find("-3.500000e+00"), std::string::npos) << log_;
}

TEST_F(BnbLogTest, QuietSearchStillCountsLinesAndKeepsTheBlockCurrent) {
  open(0);
  b_.lp_solves = 7;
  b_.best_bound = -4.0;
  print_banner(&b_, 0, 0, -1.0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(model_->mip->rs_mip_bnb_count, 1);
  EXPECT_EQ(model_->mipsol->lp_count, 7);
  EXPECT_EQ(model_->mipsol->mip_bestbound, 4.0);
}

// With print level bit 0x40 every bound update and stop test is traced,
// the updates and the tests each numbered by a running count.
TEST_F(BnbLogTest, TracedBoundUpdatesAndStopTestsAreNumbered) {
  open(0x41);
  b_.bnb_status = BNB_INCUMBENT, b_.best_obj = 1.0, b_.cutoff = -1.0;
  bnb_update_global_bound(&b_, nullptr, 0, 0, 7, -3.0, -1.0);
  bnb_update_global_bound(&b_, nullptr, 0, 0, 7, -2.0, -1.0);
  bnb_check_if_opt(&b_);
  int first = -1, second = -1;
  const size_t p1 = log_.find("\nUpdating GLOBAL_BOUND, k12:");
  ASSERT_NE(p1, std::string::npos) << log_;
  const size_t p2 = log_.find("\nUpdating GLOBAL_BOUND, k12:", p1 + 1);
  ASSERT_NE(p2, std::string::npos) << log_;
  std::sscanf(log_.c_str() + p1, "\nUpdating GLOBAL_BOUND, k12:%d", &first);
  std::sscanf(log_.c_str() + p2, "\nUpdating GLOBAL_BOUND, k12:%d", &second);
  EXPECT_EQ(second, first + 1);
  EXPECT_NE(log_.find("where:7"), std::string::npos);
  EXPECT_GE(count_of(log_, "\nChecked apprx opt. k12:"), 2) << log_;
  EXPECT_GE(count_of(log_, "\nChecked exact opt. k12:"), 1) << log_;
}

struct line_case {
  const char *what;
  int fp_active;
  int cut_round;
  int incumbent;  // an incumbent of 1 exists
  int type, kind;
  const char *expect;  // the line's start, or a part of it
};

// The line forms of the feasibility pump and of a root cut round, and the
// mark of the cardinality-GUB heuristics' lines.
TEST_F(BnbLogTest, PumpAndCutRoundLinesTakeTheirOwnForms) {
  open(1);
  const line_case cases[] = {
      {"pump progress", 1, 0, 0, 0, -1,
       "\n                        7    (2.5e+00)                           "},
      {"pump with an incumbent", 1, 0, 1, 0, 0,
       "\n                        7    (2.5e+00)     1.000000e+00 "},
      {"pump's new incumbent", 1, 0, 1, 1, 12,
       "\n                        7    (2.5e+00)     1.000000e+00 "},
      {"cut round progress", 0, 1, 0, 0, 0, "\nC(   0) (    12)        7  "},
      {"cut round with an incumbent", 0, 1, 1, 0, 0, "\nC(   0) (    12)        7  "},
      {"cardinality heuristics", 0, 0, 0, 0, 20, " (CAT)"},
      {"tree line", 0, 0, 0, 0, 0, "\n        3      0        7  "},
  };
  for (const line_case &c : cases) {
    b_.fp_active = c.fp_active, b_.fp_distance = 2.5;
    b_.cut_round_active = c.cut_round, b_.cut_round_ncuts = 12;
    b_.branches = 3, b_.lp_solves = 7;
    b_.bnb_status = c.incumbent ? BNB_INCUMBENT : BNB_NO_RESULT;
    b_.best_obj = c.incumbent ? 1.0 : -1e30;
    log_.clear();
    print_banner(&b_, c.type, c.kind, -1.0);
    EXPECT_NE(log_.find(c.expect), std::string::npos) << c.what << ":" << log_;
  }
  b_.fp_active = 0, b_.cut_round_active = 0;
}

TEST_F(BnbTest, NodeLinesAndIncumbentLabelsAtPrintLevelEleven) {
  load(make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1));
  plain();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);  // no rounding before the root
  // The node's own incumbent, not the node enumeration's.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ENUM_HEUMODE, 0);
  bnb_run r = run(11, true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_GE(count_of(r.log, "\nCurrent nnum="), 1) << r.log;
  EXPECT_GE(count_of(r.log, "(*)"), 1) << r.log;
  EXPECT_NE(r.log.find("BEGIN ROOT OPTIMIZATION"), std::string::npos);
}

}  // namespace
}  // namespace tarvo_test
