// Third presolve of a quadratic model: slack rows, single-entry bounds, the
// cost and quadratic terms of an implied-free column carried through its
// equality row, substitution into inequality rows, the term merge, and the
// whole path (presolve, global search, mapping back) keeping the optimum.
#include <gtest/gtest.h>

#include <cmath>

#include "global/qp/qp.h"
#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpData;
using tarvo_test::QpModel;

namespace {

struct Built {
  ZQmodel *qp = nullptr;
  ~Built() { ZQdeleteModel(&qp); }
};

double entry(const ZQmodel *m, int r, int j) {
  for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
    if (m->arow[p] == r) return m->acoef[p];
  return 0;
}

int records(ZQmodel *m) {
  const qp_state *s = qp_state_of(m, false);
  return s ? s->qpsub : 0;
}

TEST(QpReform3, SlackAndSingletonRows) {
  // x + y - 2 s = 4: s in [0, inf) makes the row 'G' (rhs kept); [0, 5] does not.
  for (double us : {1e30, 5.0}) {
    SCOPED_TRACE(us);
    QpModel q({"CCC", {0, 0, 0}, {3, 3, us}, {}, {{1, 1, -2}}, "E", {4}, {{-1, 0, 1, 1}}});
    Built b;
    ASSERT_EQ(gopquadsub3(&b.qp, q.m), 0);
    EXPECT_EQ(b.qp->contype[0], us > 1e29 ? 'G' : 'E');
    EXPECT_DOUBLE_EQ(b.qp->rhs[0], 4);
    EXPECT_EQ(b.qp->acol_len[2], us > 1e29 ? 0 : 1);
  }
  // x <= 10 keeps an upper bound 5 and tightens 20 to 10.
  for (double ux : {5.0, 20.0}) {
    QpModel q({"CC", {0, 0}, {ux, 1}, {}, {{1, 0}}, "L", {10}, {{-1, 0, 1, -1}}});
    Built b;
    ASSERT_EQ(gopquadsub3(&b.qp, q.m), 0);
    EXPECT_DOUBLE_EQ(b.qp->ub[0], std::min(ux, 10.0));
  }
}

TEST(QpReform3, CostOfAFreeColumnMovesThroughItsRow) {
  // min 4x - y z, x free only in x + 2y = 10: objective constant 40, y's cost -8.
  QpModel q({"CCC", {-1e30, 0, 0}, {1e30, 1, 1}, {4, 0, 0}, {{1, 2, 0}}, "E", {10}, {{-1, 1, 2, -1}}});
  Built b;
  ASSERT_EQ(gopquadsub3(&b.qp, q.m), 0);
  EXPECT_DOUBLE_EQ(b.qp->cost[0], 0);
  EXPECT_DOUBLE_EQ(b.qp->cost[1], -8);
  EXPECT_DOUBLE_EQ(b.qp->objconst, 40);
  // The row is used up: it keeps only x, at a value of x's bounds.
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 1), 0);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 0), 1);
  EXPECT_DOUBLE_EQ(b.qp->rhs[0], 0);
  EXPECT_EQ(b.qp->acol_len[0], 1);
  ASSERT_EQ(records(q.m), 1);
  // Finite bounds the row does not strictly imply keep the column.
  QpModel keep({"CCC", {0, 0, 0}, {3, 20, 1}, {4, 0, 0}, {{1, 1, 0}}, "E", {10}, {{-1, 1, 2, -1}}});
  Built k;
  ASSERT_EQ(gopquadsub3(&k.qp, keep.m), 0);
  EXPECT_DOUBLE_EQ(k.qp->cost[0], 4);
  for (int r = 0; r < records(keep.m); ++r) EXPECT_NE(qp_state_of(keep.m, false)->qpsub_col[r], 0);
}

TEST(QpReform3, TermsOfOnePairMerge) {
  const int f[3] = {0, 1, 2}, s[3] = {1, 0, 2};
  const double v[3] = {1, 2, 5};
  int map[3] = {0, 0, 0}, list[3], cnt = 0, of[3], os[3];
  double ov[3];
  ASSERT_EQ(Qt2QCData(3, 3, f, s, v, map, list, &cnt, of, os, ov), 0);
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(of[0], 0);
  EXPECT_EQ(os[0], 1);
  EXPECT_DOUBLE_EQ(ov[0], 3);
  EXPECT_DOUBLE_EQ(ov[1], 5);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 3);
  // capacity doubling
  int cap = 2, *a = static_cast<int *>(std::malloc(2 * sizeof(int))), *b = static_cast<int *>(std::malloc(2 * sizeof(int)));
  double *c = static_cast<double *>(std::malloc(2 * sizeof(double)));
  ASSERT_EQ(qnnz_realloc(1, 4, &cap, &a, &b, &c), 0);
  EXPECT_EQ(cap, 8);
  int zero = 0;
  EXPECT_EQ(qnnz_realloc(1, 4, &zero, &a, &b, &c), 0);
  EXPECT_EQ(zero, 0);
  std::free(a), std::free(b), std::free(c);
}

TEST(QpReform3, PresolvedModelsKeepTheOptimumAndMapBack) {
  struct Case {
    const char *name;
    QpData data;
    double opt;
  };
  const Case cases[] = {
      // min w^2 - x y, w = x + y - 1 (w free): the square is carried through the row.
      {"square substituted",
       {"CCC", {-1e30, 0, 0}, {1e30, 1, 1}, {}, {{1, -1, -1}}, "E", {-1}, {{-1, 0, 0, 2}, {-1, 1, 2, -1}}}, -1.0 / 3},
      // min 2w - x y, w free in w + x - y = 0.5 only
      {"cost", {"CCC", {-1e30, 0, 0}, {1e30, 1, 1}, {2, 0, 0}, {{1, 1, -1}}, "E", {0.5}, {{-1, 1, 2, -1}}}, -1},
      // min -x y with x + v <= 1.5, v - y = 0 (v free, costless)
      {"inequality",
       {"CCC", {0, 0, -1e30}, {1, 1, 1e30}, {}, {{1, 0, 1}, {0, -1, 1}}, "LE", {1.5, 0}, {{-1, 0, 1, -1}}}, -0.5625},
      // min -x^2 - y^2 with x + y + s = 1.5, s >= 0 a slack
      {"slack", {"CCC", {0, 0, 0}, {1, 1, 1e30}, {}, {{1, 1, 1}}, "E", {1.5}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, -1.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    Built b;
    ASSERT_EQ(gopquadsub3(&b.qp, q.m), 0);
    EXPECT_GT(records(q.m), 0);
    ASSERT_EQ(ZQsolveGOPQuad(b.qp, nullptr), 0);
    ASSERT_EQ(gop_qp_row_sol(q.m, b.qp), 0);
    EXPECT_EQ(b.qp->gopsol->GOPstatus, 1);
    EXPECT_NEAR(b.qp->gopsol->gop_obj, c.opt, 1e-5);
    double v = 0;
    EXPECT_TRUE(gopquad_point_feasible(q.m, b.qp->gopsol->gop_x, 1e-6, &v));
    EXPECT_NEAR(v, c.opt, 1e-5);
  }
}

}  // namespace
