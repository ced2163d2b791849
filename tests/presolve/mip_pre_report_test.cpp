// The size table of the MIP presolve: exact header, row and closing line,
// the binary count, the statistics the progress callback reads during the
// presolve, and the interrupt verdict of the time test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/mip_fixture.h"
#include "model/model.h"
#include "mip/presolve/mip_pre_report.h"
#include "tarvo.h"

namespace {

struct ReportTest : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  std::string log;
  std::vector<int> seen;  // item 11902 read inside the progress callback
  int stop_at = -1;       // location at which the progress callback stops

  static int record(ZQmodel *, const char *line, void *ud) {
    static_cast<ReportTest *>(ud)->log += line;
    return 0;
  }
  static int progress(ZQmodel *m, int loc, void *ud) {
    auto *t = static_cast<ReportTest *>(ud);
    int v = -1;
    if (ZQgetCallbackInfo(m, loc, 11902, &v) == 0) t->seen.push_back(v);
    return loc == t->stop_at ? 1 : 0;
  }
  void SetUp() override {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
  }
  void TearDown() override {
    ZQdeleteModel(&model);
    ZQdeleteEnv(&env);
  }
};

// 3 rows, 4 columns, 7 nonzeros; columns 0 (binary) and 1 (in [0, 3])
// integer.
MipKernel small_kernel() {
  auto d = tarvo_test::make_dense_mip(4, 0, 3,
                                      {{{1, 1, 1, 0}, 'L', 4},
                                       {{0, 1, 0, 1}, 'G', 1},
                                       {{1, 0, 0, 1}, 'E', 2}});
  d.ub[0] = 1;
  return MipKernel(d, {true, true, false, false});
}
// The presolve counts binaries itself: nothing marked at the start.
void clear_marks(MipKernel &k) {
  std::fill(k.isbin.begin(), k.isbin.end(), 0);
}

TEST_F(ReportTest, TableLinesAndBinaryCount) {
  ASSERT_EQ(ZQsetModelLogfunc(model, &ReportTest::record, this), 0);
  MipKernel k = small_kernel();
  clear_marks(k);
  presize ps{3, 4, 0, 2, 0, 7, model};
  print_banner_pre(model);
  EXPECT_EQ(print_newsize(&k.pd, &ps, "ini", 0, lt_get_realtime(), 1, -1.0), 0);
  EXPECT_EQ(ps.nbin, 1);
  print_end_pre(model);
  EXPECT_EQ(log,
            "\n\ntpre       ncons      nvars         nnzA      nint     nbin   "
            "\n ini           3          4            7         2        1 "
            "\n\n");
  // A binary is counted once, and a removed one never.
  k.colcnt[0] = -1;
  EXPECT_EQ(print_newsize(&k.pd, &ps, "sp1", 2, lt_get_realtime(), 1, -1.0), 0);
  EXPECT_EQ(ps.nbin, 1);
  EXPECT_EQ(model->rs_presolve_counts[0], 1);  // stage counted
  EXPECT_EQ(model->rs_presolve_counts[1], 2);
}

TEST_F(ReportTest, SilentWithoutPrintFlagOrCallback) {
  MipKernel k = small_kernel();
  presize ps{3, 4, 0, 2, 0, 7, model};
  print_banner_pre(model);  // no callback: nothing to send to
  EXPECT_EQ(print_newsize(&k.pd, &ps, "ini", 0, lt_get_realtime(), 1, -1.0), 0);
  ASSERT_EQ(ZQsetModelLogfunc(model, &ReportTest::record, this), 0);
  EXPECT_EQ(print_newsize(&k.pd, &ps, "ini", 0, lt_get_realtime(), 0, -1.0), 0);
  EXPECT_EQ(log, "");
  EXPECT_EQ(model->rs_presolve_counts[2], 3);  // statistics kept all the same
}

TEST_F(ReportTest, ProgressCallbackReadsSizesAndCanStop) {
  ASSERT_EQ(ZQsetCallback(model, &ReportTest::progress, this), 0);
  MipKernel k = small_kernel();
  presize ps{3, 4, 0, 2, 0, 7, model};
  model->presolve_running = 1;
  EXPECT_EQ(print_newsize(&k.pd, &ps, "ini", 0, lt_get_realtime(), 0, -1.0), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 3);
  stop_at = 12;
  EXPECT_EQ(print_newsize(&k.pd, &ps, "ini", 0, lt_get_realtime(), 0, -1.0), 4);
  model->presolve_running = 0;
  int v = -1;
  EXPECT_EQ(ZQgetCallbackInfo(model, 12, 11902, &v), 2009);  // outside the presolve
}

}  // namespace
