// Objective-only variables of the global QP model turned into choices
// between their bounds: which variables convert, the linking row of a
// non-[0, 1] variable, and the ones that must stay (convex square, rows,
// integer type, sets, infinite bounds).
#include <gtest/gtest.h>

#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpModel;
using tarvo_test::QpData;

namespace {

// Column 0 is x, column 1 is y (linear in the objective), column 2 sits in the row.
QpData base(double lx, double ux, std::vector<tarvo_test::QTerm> terms, int sense = ZQ_MIN) {
  QpData s{"CCC", {lx, 0, 0}, {ux, 1, 1}, {0, 1, 0}, {{0, 0, 1}}, "L", {1}, terms};
  s.objsense = sense;
  return s;
}

TEST(QpIntvar, ConvertsOnlyObjectiveOnlyNonconvexColumns) {
  struct Case {
    const char *name;
    QpData data;
    const char *types;  // letters of the first three columns afterwards
    int added;
  };
  QpData in_row = base(0, 1, {{-1, 0, 0, -2}});
  in_row.rows[0][0] = 1;
  QpData row_term = base(0, 1, {{-1, 0, 0, -2}, {0, 0, 2, 1}});
  QpData integer = base(0, 1, {{-1, 0, 0, -2}});
  integer.types = "ICC";
  const Case cases[] = {
      {"concave on [0, 1]", base(0, 1, {{-1, 0, 0, -2}}), "BCC", 0},
      {"concave on [2, 5]", base(2, 5, {{-1, 0, 0, -2}}), "CCC", 1},
      {"convex square, minimised", base(0, 1, {{-1, 0, 0, 2}}), "CCC", 0},
      {"concave square, maximised", base(0, 1, {{-1, 0, 0, -2}}, ZQ_MAX), "CCC", 0},
      {"bilinear pair", base(0, 1, {{-1, 0, 1, 0.5}}), "BBC", 0},
      {"tiny coefficient", base(0, 1, {{-1, 0, 0, -1e-14}}), "CCC", 0},
      {"linear entry", in_row, "CCC", 0},
      {"term in a row", row_term, "CCC", 0},
      {"integer type", integer, "ICC", 0},
      {"infinite upper bound", base(0, 1e30, {{-1, 0, 0, -2}}), "CCC", 0},
      {"infinite lower bound", base(-1e30, 1, {{-1, 0, 0, -2}}), "CCC", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    ASSERT_EQ(gopquad_intvar(q.m), 0);
    EXPECT_EQ(std::string(q.m->vartype, 3), c.types);
    EXPECT_EQ(q.m->nvars, 3 + c.added);
    EXPECT_EQ(q.m->ncons, 1 + c.added);
  }
}

TEST(QpIntvar, LinkingRowTiesTheColumnToItsBounds) {
  QpModel q(base(2, 5, {{-1, 0, 0, -2}}));
  ASSERT_EQ(gopquad_intvar(q.m), 0);
  ASSERT_EQ(q.m->nvars, 4);
  EXPECT_EQ(q.m->vartype[3], 'B');
  EXPECT_EQ(q.m->lb[3], 0);
  EXPECT_EQ(q.m->ub[3], 1);
  EXPECT_EQ(q.m->cost[3], 0);
  EXPECT_EQ(q.m->contype[1], 'E');
  EXPECT_DOUBLE_EQ(q.m->rhs[1], 2);
  // x = 2 + 3 z: the entries of the new row.
  auto entry = [&](int j) {
    for (int p = q.m->acol_beg[j]; p < q.m->acol_beg[j] + q.m->acol_len[j]; ++p)
      if (q.m->arow[p] == 1) return q.m->acoef[p];
    return 0.0;
  };
  EXPECT_DOUBLE_EQ(entry(0), 1);
  EXPECT_DOUBLE_EQ(entry(3), -3);
}

TEST(QpIntvar, SetMembersStayContinuous) {
  QpModel q(base(-2, 3, {{-1, 0, 0, -2}}));
  const char type = 1;  // SOS1
  const int card = 1, beg[2] = {0, 2}, cols[2] = {0, 2};
  ASSERT_EQ(ZQloadSETSData(q.m, 1, &type, &card, beg, cols), 0);
  ASSERT_EQ(gopquad_intvar(q.m), 0);
  EXPECT_EQ(q.m->vartype[0], 'C');
  EXPECT_EQ(q.m->nvars, 3);
}

}  // namespace
