// Build of the global QP model: single-entry rows bound their column, fixed
// columns leave the quadratic part, a model
// without type letters is continuous; and the whole path (build, global
// search, mapping back) on the small nonconvex models.
#include <gtest/gtest.h>

#include <cmath>

#include "global/qp/qp.h"
#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpModel;
using tarvo_test::QpData;

namespace {

struct Built {
  ZQmodel *qp = nullptr;
  ~Built() { ZQdeleteModel(&qp); }
};

TEST(QpGlobalBuild, SingleEntryRowsBoundTheirColumn) {
  struct Case {
    const char *name;
    double lb, ub, a, rhs;
    char sense;
    double new_lb, new_ub;
  };
  const Case cases[] = {
      {"x >= 2 raises 0", 0, 10, 1, 2, 'G', 2, 10},
      {"x >= 2 keeps 5", 5, 10, 1, 2, 'G', 5, 10},
      {"-x >= -4 lowers", 0, 10, -1, -4, 'G', 0, 4},
      {"2x = 6 fixes", 0, 10, 2, 6, 'E', 3, 3},
      {"2x = 6 outside [0, 1] stays empty", 0, 1, 2, 6, 'E', 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(QpData{"CC", {c.lb, -1}, {c.ub, 1}, {}, {{c.a, 0}}, std::string(1, c.sense), {c.rhs},
                     {{-1, 0, 1, 1}}});
    Built b;
    ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
    EXPECT_DOUBLE_EQ(b.qp->lb[0], c.new_lb);
    EXPECT_DOUBLE_EQ(b.qp->ub[0], c.new_ub);
    EXPECT_EQ(b.qp->contype[0], c.sense);  // the row stays as it was
  }
}

TEST(QpGlobalBuild, FixedColumnsFoldAndPairsSum) {
  // min 3 x y + 1/2 4 z^2 - 2 y w, x fixed at 2, z fixed at 3.
  QpModel q(QpData{"CCCC", {2, 0, 3, 0}, {2, 1, 3, 1}, {}, {{0, 1, 0, 1}}, "L", {2},
                   {{-1, 0, 1, 3}, {-1, 2, 2, 4}, {-1, 1, 3, -2}}});
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
  EXPECT_DOUBLE_EQ(b.qp->cost[1], 6);       // 3 x y with x = 2
  EXPECT_DOUBLE_EQ(b.qp->objconst, 18);     // 1/2 4 z^2 with z = 3
  ASSERT_EQ(b.qp->nqc_nnz, 1);
  EXPECT_DOUBLE_EQ(b.qp->qc_val[0], -2);    // y w stays
}

TEST(QpGlobalBuild, BothFixedAndRowTerms) {
  // row: 3 x y + z <= 40 with x = 2, y = 5; objective -z^2 keeps the model quadratic.
  QpModel q(QpData{"CCC", {2, 5, 0}, {2, 5, 4}, {}, {{0, 0, 1}}, "L", {40}, {{0, 0, 1, 3}, {-1, 2, 2, -2}}});
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
  EXPECT_DOUBLE_EQ(b.qp->rhs[0], 10);
  EXPECT_EQ(b.qp->nqc_nnz, 1);
}

TEST(QpGlobalBuild, UntypedModelIsContinuous) {
  QpModel q(QpData{"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}});
  std::free(q.m->vartype);
  q.m->vartype = nullptr;
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
  ASSERT_NE(b.qp->vartype, nullptr);
  EXPECT_EQ(b.qp->vartype[0], 'C');
  EXPECT_EQ(b.qp->vartype[1], 'C');
}

TEST(QpGlobalBuild, GlobalPathFromBuildToMapping) {
  struct Case {
    const char *name;
    QpData data;
    int status;
    double opt;
  };
  const Case cases[] = {
      {"min xy on [-1, 1]^2", {"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}}, 1, -1},
      {"max xy, x + y <= 2", {"CC", {0, 0}, {2, 2}, {}, {{1, 1}}, "L", {2}, {{-1, 0, 1, 1}}, ZQ_MAX}, 1, 1},
      {"min -x^2 - y^2, x + y <= 1.5", {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1.5}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, 1, -1.25},
      {"2x = 6 on [0, 1]", {"CC", {0, -1}, {1, 1}, {}, {{2, 0}}, "E", {6}, {{-1, 0, 1, 1}}}, 3, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    Built b;
    ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
    ASSERT_EQ(ZQsolveGOPQuad(b.qp, nullptr), 0);
    ASSERT_EQ(gop_qp_row_sol(q.m, b.qp), 0);
    EXPECT_EQ(b.qp->gopsol->GOPstatus, c.status);
    if (c.status != 1) continue;
    EXPECT_NEAR(b.qp->gopsol->gop_obj, c.opt, 1e-5);
    EXPECT_NEAR(b.qp->gopsol->gop_bestbound, c.opt, 1e-5);
    double v = 0;
    EXPECT_TRUE(gopquad_point_feasible(q.m, b.qp->gopsol->gop_x, 1e-6, &v));
    EXPECT_NEAR(v, c.opt, 1e-5);
  }
}

}  // namespace

namespace {

// Entry of row r in column j of a built model (0 when none).
double entry(const ZQmodel *m, int r, int j) {
  for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
    if (m->arow[p] == r) return m->acoef[p];
  return 0;
}

int records(ZQmodel *m) {
  const qp_state *s = qp_state_of(m, false);
  return s ? s->qpsub : 0;
}

TEST(QpGlobalBuild, SlackColumnsChangeTheRowType) {
  struct Case {
    const char *name;
    double a, lb, ub, cost;
    bool quad;  // the slack in a term with an unfixed column
    char type;
  };
  const Case cases[] = {
      {"[0, inf) positive", 1, 0, 1e30, 0, false, 'L'},
      {"[0, inf) negative", -2, 0, 1e30, 0, false, 'G'},
      {"(-inf, 0] positive", 1, -1e30, 0, 0, false, 'G'},
      {"(-inf, 0] negative", -1, -1e30, 0, 0, false, 'L'},
      {"[0, 5] stays", 1, 0, 5, 0, false, 'E'},
      {"with cost stays", 1, 0, 1e30, 1, false, 'E'},
      {"quadratic stays", 1, 0, 1e30, 0, true, 'E'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // x + y + a s = 4, objective x y (+ s x when quad)
    QpData d{"CCC", {0, 0, c.lb}, {3, 3, c.ub}, {0, 0, c.cost}, {{1, 1, c.a}}, "E", {4}, {{-1, 0, 1, 1}}};
    if (c.quad) d.terms.push_back({-1, 0, 2, 1});
    QpModel q(d);
    Built b;
    ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
    EXPECT_EQ(b.qp->contype[0], c.type);
    if (c.type == 'E') continue;
    EXPECT_EQ(b.qp->acol_len[2], 0);  // the slack leaves the row
    EXPECT_DOUBLE_EQ(b.qp->rhs[0], 4);
    ASSERT_EQ(records(q.m), 1);
    EXPECT_EQ(qp_state_of(q.m, false)->qpsub_col[0], 2);
  }
  // Of two slacks of one row only the first is used.
  QpModel two({"CCCC", {0, 0, 0, 0}, {3, 3, 1e30, 1e30}, {}, {{1, 1, 1, -1}}, "E", {4}, {{-1, 0, 1, 1}}});
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, two.m), 0);
  EXPECT_EQ(b.qp->contype[0], 'L');
  EXPECT_EQ(b.qp->acol_len[2], 0);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 3), -1);
}

TEST(QpGlobalBuild, CostMovesOntoTheRowOfAnImpliedFreeColumn) {
  // min 4x - z w, x free, x + y = 10, y in [0, 20]
  QpModel q({"CCCC", {-1e30, 0, 0, 0}, {1e30, 20, 1, 1}, {4, 0, 0, 0}, {{1, 1, 0, 0}}, "E", {10},
             {{-1, 2, 3, -1}}});
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
  EXPECT_DOUBLE_EQ(b.qp->cost[0], 0);
  EXPECT_DOUBLE_EQ(b.qp->cost[1], -4);
  EXPECT_DOUBLE_EQ(b.qp->objconst, 40);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 0), 1);  // the row stays
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 1), 1);
  ASSERT_EQ(records(q.m), 1);
  EXPECT_EQ(qp_state_of(q.m, false)->qpsub_row[0], 0);
  // The row's quadratic block moves into the objective times -4; the row is emptied.
  QpModel qq({"CCCC", {-1e30, 0, 0, 0}, {1e30, 20, 1, 1}, {4, 0, 0, 0}, {{1, 1, 0, 0}}, "E", {10},
              {{-1, 2, 3, -1}, {0, 2, 3, 1}}});
  Built b2;
  ASSERT_EQ(gopquadsub2(&b2.qp, qq.m), 0);
  EXPECT_DOUBLE_EQ(b2.qp->rhs[0], 0);
  EXPECT_DOUBLE_EQ(entry(b2.qp, 0, 0), 0);
  EXPECT_DOUBLE_EQ(entry(b2.qp, 0, 1), 0);
  ASSERT_EQ(b2.qp->nqc_nnz, 1);  // -z w - 4 z w in one term
  EXPECT_DOUBLE_EQ(b2.qp->qc_val[0], -5);
  EXPECT_EQ(b2.qp->qc_row[0], -1);
  // With bounds [0, 3] and y in [0, 20] the row does not imply them: left alone.
  QpModel keep({"CCCC", {0, 0, 0, 0}, {3, 20, 1, 1}, {4, 0, 0, 0}, {{1, 1, 0, 0}}, "E", {10}, {{-1, 2, 3, -1}}});
  Built b3;
  ASSERT_EQ(gopquadsub2(&b3.qp, keep.m), 0);
  EXPECT_DOUBLE_EQ(b3.qp->cost[0], 4);
  EXPECT_EQ(records(keep.m), 0);
}

TEST(QpGlobalBuild, EqualitySubstitutedIntoAnInequality) {
  // x + z <= 5, z - y = 1 with z free and costless: x + y <= 4.
  QpModel q({"CCCC", {0, 0, -1e30, 0}, {3, 3, 1e30, 1}, {}, {{1, 0, 1, 0}, {0, -1, 1, 0}}, "LE", {5, 1},
             {{-1, 0, 3, -1}}});
  Built b;
  ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
  EXPECT_DOUBLE_EQ(b.qp->rhs[0], 4);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 0), 1);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 1), 1);
  EXPECT_DOUBLE_EQ(entry(b.qp, 0, 2), 0);
  EXPECT_DOUBLE_EQ(entry(b.qp, 1, 2), 1);  // the equality row stays whole
  ASSERT_EQ(records(q.m), 1);
  EXPECT_EQ(qp_state_of(q.m, false)->qpsub_row[0], 1);
  EXPECT_EQ(qp_state_of(q.m, false)->qpsub_col[0], 2);
}

TEST(QpGlobalBuild, RewrittenModelsSolveToTheSameOptimumAndMapBack) {
  struct Case {
    const char *name;
    QpData data;
    double opt;
  };
  const Case cases[] = {
      // min -x^2 - y^2 with x + y + s = 1.5, s >= 0 a slack
      {"slack", {"CCC", {0, 0, 0}, {1, 1, 1e30}, {}, {{1, 1, 1}}, "E", {1.5}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, -1.25},
      // min 2w - x y, w free in w + x - y = 0.5 only
      {"cost move",
       {"CCC", {-1e30, 0, 0}, {1e30, 1, 1}, {2, 0, 0}, {{1, 1, -1}}, "E", {0.5}, {{-1, 1, 2, -1}}}, -1},
      // min -x y with x + z <= 1.5, z - y = 0 (z free, costless)
      {"substitution",
       {"CCC", {0, 0, -1e30}, {1, 1, 1e30}, {}, {{1, 0, 1}, {0, -1, 1}}, "LE", {1.5, 0}, {{-1, 0, 1, -1}}}, -0.5625},
      // min 2w - x y, w free in w + x - y + x y = 0.5: the row's product moves
      // into the objective (1 - 2x + 2y - 3xy) and the row is used up: -2 at (1, 1)
      {"cost move through a quadratic row",
       {"CCC", {-1e30, 0, 0}, {1e30, 1, 1}, {2, 0, 0}, {{1, 1, -1}}, "E", {0.5}, {{-1, 1, 2, -1}, {0, 1, 2, 1}}}, -2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    q.m->GOPPam_->gop_timlim = 60;  // a search that cannot close ends, and fails below
    Built b;
    ASSERT_EQ(gopquadsub2(&b.qp, q.m), 0);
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
