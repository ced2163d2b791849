// Row infeasibility test, step rounding and the restore of saved integer
// bounds of the node tightening.
#include <gtest/gtest.h>

#include "tight_fixture.h"

namespace tarvo_test {
namespace {

// x, y integer in [0, 3]; rows 0-1 redundant, 2 binding, 3 infeasible.
DenseMip rows_model() {
  return make_dense_mip(2, 0, 3,
                        {{{1, 1}, 'L', 10}, {{1, -1}, 'G', -5}, {{1, 1}, 'G', 1}, {{1, 1}, 'L', -1}});
}

TEST_F(TightTest, RowTestAnswersByClassAndMarksRedundantRows) {
  struct Case {
    int cls;       // class given to the infeasible row
    int expected;  // answer of the row test
  };
  for (const Case c : {Case{3, -1}, Case{28, -1}, Case{25, -4}, Case{2, -4}}) {
    SCOPED_TRACE(c.cls);
    build(rows_model());
    bnbdata &b = *bnb_;
    b.lp.rowclass[3] = static_cast<char>(c.cls);
    std::vector<int> mark(4, -7);
    EXPECT_EQ(bnb_test_infeas_rows(&b, &b.lp, mark.data(), b.lb, b.ub, 0, 1e-7, 1e-10), c.expected);
    // rows before the infeasible one are judged, the binding one is not redundant
    EXPECT_EQ(mark[0], 1);
    EXPECT_EQ(mark[1], 1);
    EXPECT_EQ(mark[2], 0);
    TearDown();
    SetUp();
  }
}

TEST_F(TightTest, RowTestWritesRedundantClassOnlyWhenAsked) {
  build(make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 10}, {{1, 1}, 'E', 3}}));
  bnbdata &b = *bnb_;
  // fix both columns so the equality's activity range is a single point
  b.ip.ilb[0] = b.ip.iub[0] = 1, b.ip.ilb[1] = b.ip.iub[1] = 2;
  lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub);
  std::vector<int> mark(2, 0);
  const char before = b.lp.rowclass[1];
  EXPECT_EQ(bnb_test_infeas_rows(&b, &b.lp, mark.data(), b.lb, b.ub, 0, 1e-7, 1e-10), 0);
  EXPECT_EQ(b.lp.rowclass[1], before);
  EXPECT_EQ(mark[0], 1);
  EXPECT_EQ(mark[1], 0);  // an equality is never marked redundant
  EXPECT_EQ(bnb_test_infeas_rows(&b, &b.lp, mark.data(), b.lb, b.ub, 1, 1e-7, 1e-10), 0);
  EXPECT_EQ(static_cast<unsigned char>(b.lp.rowclass[0]), 10);
  EXPECT_EQ(static_cast<unsigned char>(b.lp.rowclass[1]), 10);
  EXPECT_EQ(mark[1], 0);
}

// Crossed integer bounds leave a row's greatest activity below its least
// one: the row test answers infeasible through that crossing alone (each
// case's other rules pass), and the same row over bounds in order passes.
TEST_F(TightTest, RowTestAnswersCrossedActivities) {
  struct Case {
    char sense;
    double rhs, tol;
    int xlo, xup, yup;
    int expected;
  };
  for (const Case c : {Case{'L', 10, 1e-7, 5, 1, 3, -1}, Case{'L', 10, 1e-7, 1, 1, 3, 0},
                       Case{'G', 0, 1e-7, 5, 1, 3, -1}, Case{'G', 0, 1e-7, 1, 1, 3, 0},
                       Case{'E', 4.5, 0.6, 5, 4, 0, -1}, Case{'E', 4.5, 0.6, 4, 5, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sense << " x in [" << c.xlo << ", " << c.xup << "]");
    build(make_dense_mip(2, 0, 3, {{{1, 1}, c.sense, c.rhs}}));
    bnbdata &b = *bnb_;
    b.ip.ilb[0] = c.xlo, b.ip.iub[0] = c.xup, b.ip.ilb[1] = 0, b.ip.iub[1] = c.yup;
    lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub);
    b.lp.rowclass[0] = 3;  // a class whose sums are taken as they stand
    EXPECT_EQ(bnb_test_infeas_rows(&b, &b.lp, nullptr, b.lb, b.ub, 0, c.tol, 1e-10), c.expected);
    TearDown();
    SetUp();
  }
}

// Inequality rows whose sums are finite on both sides are read by a short
// path; a row flagged unsafe has its sums recomputed and is read by the
// general rules. Both readings must agree on the answer, the redundancy
// marks and the class written, on rows placed at each of the thresholds
// (feasibility tolerance, redundancy margin, fixed range), integral or not,
// with a trusted class or not, with and without marks.
TEST_F(TightTest, RowTestShortPathAgreesWithGeneralRules) {
  struct Case {
    char sense;
    double a0, a1, rhs;
  };
  // x, y in [0, 3]: the activity spans [0, 3 (a0 + a1)] for positive coefficients
  const Case cases[] = {{'L', 1, 1, 6},
                        {'L', 1, 1, 6 + 1e-9},
                        {'L', 1, 1, 6 - 1e-9},
                        {'L', 1, 1, 6 - 1e-6},
                        {'L', 1, 1, 1e-9},
                        {'L', 1, 1, -1e-9},
                        {'L', 1, 1, -1e-6},
                        {'L', 1, 1, 3},
                        {'L', 0.5, 1.5, 6},
                        {'L', 0.5, 1.5, -5e-8},
                        {'L', 0.5, 1.5, -2e-7},
                        {'L', 1, -1, 3},
                        {'L', 1, -1, -3},
                        {'L', 1, -1, -3 - 1e-6},
                        {'G', 1, 1, 0},
                        {'G', 1, 1, 1e-9},
                        {'G', 1, 1, -1e-9},
                        {'G', 1, 1, 6},
                        {'G', 1, 1, 6 + 1e-9},
                        {'G', 1, 1, 6 + 1e-6},
                        {'G', 0.5, 1.5, 6 + 5e-8},
                        {'G', 0.5, 1.5, 6 + 2e-7},
                        {'G', 1, -1, -3},
                        {'G', 1, -1, 3 + 1e-6}};
  for (const Case &c : cases)
    for (const int cls : {3, 2})
      for (const int markclass : {0, 1})
        for (const bool marks : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << c.sense << " " << c.a0 << "x + " << c.a1 << "y, rhs " << c.rhs
                       << ", class " << cls << ", markclass " << markclass << ", marks " << marks);
          int answer[2], mark[2];
          unsigned char cls_out[2];
          for (int general = 0; general < 2; ++general) {
            build(make_dense_mip(2, 0, 3, {{{c.a0, c.a1}, c.sense, c.rhs}}));
            bnbdata &b = *bnb_;
            b.lp.rowclass[0] = static_cast<char>(cls);
            if (general) b.lp.rowflags[0] |= ROWF_UNSAFE;
            std::vector<int> mk(1, -7);
            answer[general] = bnb_test_infeas_rows(&b, &b.lp, marks ? mk.data() : nullptr, b.lb,
                                                   b.ub, markclass, 1e-7, 1e-10);
            mark[general] = mk[0];
            cls_out[general] = static_cast<unsigned char>(b.lp.rowclass[0]);
            TearDown();
            SetUp();
          }
          EXPECT_EQ(answer[0], answer[1]);
          EXPECT_EQ(mark[0], mark[1]);
          EXPECT_EQ(cls_out[0], cls_out[1]);
        }
}

TEST_F(TightTest, StepRoundingMovesInwardAndReportsCrossings) {
  build(make_dense_mip(1, -2000000000, 7, {{{1}, 'L', 100}}));
  bnbdata &b = *bnb_;
  struct Case {
    int a, d, lo, up, lo_out, up_out;
  };
  // 3x even: x even; a lower 3 rises to 4, an upper 7 falls to 6; a large
  // negative bound rounds without overflow.
  for (const Case c : {Case{3, 2, 3, 7, 4, 6}, Case{1, 5, -7, 7, -5, 5},
                       Case{3, 2, -1999999999, 7, -1999999998, 6}}) {
    b.ip.ilb[0] = c.lo, b.ip.iub[0] = c.up;
    int lo = c.lo, up = c.up;
    bnb_improve_bound_use_frac(&b, 0, c.a, c.d, &lo, &up);
    EXPECT_EQ(lo, c.lo_out);
    EXPECT_EQ(up, c.up_out);
  }
  // no multiple inside [5, 5]: the lower bound passes the upper one
  b.ip.ilb[0] = 5, b.ip.iub[0] = 5;
  int lo = 5, up = 5;
  bnb_improve_bound_use_frac(&b, 0, 1, 2, &lo, &up);
  EXPECT_EQ(lo, 6);
  EXPECT_EQ(up, 4);
}

TEST_F(TightTest, NodeTighteningRoundsToStepDataAndReportsACrossing) {
  // 2x + 4y + 3z = 8 makes z even
  build(make_dense_mip(3, 0, 4, {{{2, 4, 3}, 'E', 8}}));
  bnbdata &b = *bnb_;
  tight_state *t = tight_get(&b);
  ASSERT_NE(t, nullptr);
  t->step_a = static_cast<int *>(std::calloc(8, sizeof(int)));
  t->step_d = t->step_a + 4;
  t->step_a[2] = 3, t->step_d[2] = 2;
  const int k = b.ip.intmap[2];
  std::vector<int> work(3 + 3 + 1);
  int nfixed = 0;
  // z in [1, 3] becomes [2, 2]
  b.ip.ilb[k] = 1, b.ip.iub[k] = 3;
  lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub);
  EXPECT_GE(bnb_bound_tighting(&b, &nfixed, work.data(), static_cast<int>(work.size()), -1,
                               nullptr, nullptr, b.lb, b.ub),
            1);
  EXPECT_EQ(ilb(2), 2);
  EXPECT_EQ(iub(2), 2);
  expect_activity_current(0);
  // z in [1, 1]: no even value left
  b.ip.ilb[k] = 1, b.ip.iub[k] = 1;
  lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub);
  EXPECT_EQ(bnb_bound_tighting(&b, &nfixed, work.data(), static_cast<int>(work.size()), -1,
                               nullptr, nullptr, b.lb, b.ub),
            -1);
}

TEST_F(TightTest, RestoreOfSavedBoundsReachesActivityAndModel) {
  build(make_dense_mip(2, 0, 5, {{{1, 2}, 'L', 20}}));
  bnbdata &b = *bnb_;
  const std::vector<int> lo0(b.ip.ilb, b.ip.ilb + 2), up0(b.ip.iub, b.ip.iub + 2);
  for (int tomodel = 0; tomodel < 2; ++tomodel) {
    for (int batch = 0; batch < 2; ++batch) {
      modification m{};
      m.kind = MOD_INT_UB, m.index = 1, m.old_value = 5, m.new_value = 2;
      int inf = 0;
      upperbound_apply(&m, &b, 0, 0, &inf);
      m = modification{};
      m.kind = MOD_INT_LB, m.index = 0, m.old_value = 0, m.new_value = 3;
      lowerbound_apply(&m, &b, 0, 0, &inf);
      std::vector<int> cols(4);
      std::vector<double> vals(4);
      bnb_restore_int_bounds(&b, lo0.data(), up0.data(), batch ? cols.data() : nullptr,
                             batch ? vals.data() : nullptr, tomodel);
      EXPECT_EQ(ilb(0), 0);
      EXPECT_EQ(iub(1), 5);
      expect_activity_current(0);
      if (tomodel) {
        EXPECT_EQ(model_->lb[0], 0.0);
        EXPECT_EQ(model_->ub[1], 5.0);
      }
    }
  }
}

}  // namespace
}  // namespace tarvo_test
