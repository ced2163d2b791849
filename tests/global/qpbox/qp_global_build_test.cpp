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
