// A host's session with a model through the public header only: create,
// load, name, extend, edit, read everything back, log and delete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo.h"

namespace {

// Drives a model from creation to deletion and checks its edits by reading the data back. The log
// callback appends each line to the string passed as its data pointer, which lets the first test
// search what the load printed. That test is one long sequence: the arrays expected at its end are
// the sum of the load, the added row and column and the later edits, so moving or dropping a step
// changes them. The second test feeds bad input and checks the returned codes.
int collect(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

TEST(ModelApi, HostBuildsEditsAndReadsBackAModel) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr) << rc;
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr) << rc;
  std::string log;
  ASSERT_EQ(ZQsetModelLogfunc(model, collect, &log), 0);

  // max 3x + 2y + z  s.t.  x + y <= 4,  x + 3z >= 1,  y + z = 2
  const double cost[] = {3, 2, 1}, rhs[] = {4, 1, 2};
  // Columns are packed one after another: y owns entries 2 and 3, so it has a 1 in rows 0 and 2.
  // The closing start, 6, is the nonzero count; with null lengths, each column ends where the next
  // begins.
  const int beg[] = {0, 2, 4, 6}, rows[] = {0, 1, 0, 2, 1, 2};
  const double vals[] = {1, 1, 1, 1, 3, 1};
  const double lb[] = {0, 0, 0}, ub[] = {10, 10, 5};
  ASSERT_EQ(
      ZQloadLPData(model, 3, 3, ZQ_MAX, 1.5, cost, rhs, "LGE", 6, beg, nullptr, vals, rows, lb, ub),
      0);
  EXPECT_NE(log.find("Number of constraints:       3"), std::string::npos) << log;
  ASSERT_EQ(ZQloadVarType(model, "CIS"), 0);
  char *rnames[] = {(char *)"cap", (char *)"dem", (char *)"bal"};
  char *cnames[] = {(char *)"x", (char *)"y", (char *)"z"};
  ASSERT_EQ(
      ZQloadNameData(model, "host", "obj", nullptr, nullptr, nullptr, rnames, cnames, nullptr), 0);

  // Extend: one row and one column, each with names.
  const int rbeg[] = {0, 2}, rcols[] = {0, 2};
  // The new row is 2x - z <= 6 and becomes row 3.
  const double rvals[] = {2, -1}, rrhs[] = {6};
  char *newrow[] = {(char *)"extra"};
  ASSERT_EQ(ZQaddConstraints(model, 1, "L", newrow, rbeg, rvals, rcols, rrhs), 0);
  // Column w names row 3, so the row must be added before it. Its entries come with row 3 ahead of
  // row 0; the readback expects them sorted.
  const int cbeg[] = {0, 2}, crows[] = {3, 0};
  const double cvals[] = {4, 1}, ccost[] = {-1}, clb[] = {-2}, cub[] = {2};
  char *newcol[] = {(char *)"w"};
  ASSERT_EQ(ZQaddVariables(model, 1, "B", newcol, cbeg, nullptr, cvals, crows, ccost, clb, cub), 0);

  // Edit values and types.
  const int r1[] = {1}, c1[] = {1}, c2[] = {2};
  // The lower bound -1e40 reads back below as -1e30, the value used for infinity.
  const double nr[] = {0.5}, nc[] = {7}, nl[] = {-1e40};
  ASSERT_EQ(ZQmodifyRHS(model, 1, r1, nr), 0);
  ASSERT_EQ(ZQmodifyConstraintType(model, 1, r1, "L"), 0);
  ASSERT_EQ(ZQmodifyObjective(model, 1, c1, nc), 0);
  ASSERT_EQ(ZQmodifyLowerBounds(model, 1, c1, nl), 0);
  ASSERT_EQ(ZQmodifyVariableType(model, 1, c1, "C"), 0);
  // Column y had no entry in row 1, so this edit inserts a nonzero: 6 loaded, 2 from the new row,
  // 2 from the new column and this one make the 11 expected below.
  ASSERT_EQ(ZQmodifyAj(model, 1, 1, r1, nr), 0);
  ASSERT_EQ(ZQmodifyObjConstant(model, 2.5), 0);
  const double big[] = {3};
  // Column 2 is z, loaded as type S. The refused call must leave its bound alone, so 5 is still
  // expected in the readback.
  EXPECT_EQ(ZQmodifyUpperBounds(model, 1, c2, big), ZQERR_VALUE_OUT_OF_RANGE);  // semicontinuous

  // Read everything back.
  int sense = 0;
  double objconst = 0;
  std::vector<double> c(4), b(4), l(4), u(4), a(16);
  std::vector<int> cb(5), cl(4), ar(16);
  char ct[4];
  ASSERT_EQ(ZQgetLPData(model, &sense, &objconst, c.data(), b.data(), ct, cb.data(), cl.data(),
                        a.data(), ar.data(), l.data(), u.data()),
            0);
  EXPECT_EQ(sense, ZQ_MAX);
  EXPECT_EQ(objconst, 2.5);
  EXPECT_EQ(c, (std::vector<double>{3, 7, 1, -1}));
  EXPECT_EQ(b, (std::vector<double>{4, 0.5, 2, 6}));
  EXPECT_EQ(std::string(ct, 4), "LLEL");
  EXPECT_EQ(l, (std::vector<double>{0, -1e30, 0, -2}));
  EXPECT_EQ(u, (std::vector<double>{10, 10, 5, 2}));
  EXPECT_EQ(cb, (std::vector<int>{0, 3, 6, 9, 11}));
  // A coefficient edit sorts every column by row first.
  EXPECT_EQ((std::vector<int>(ar.begin(), ar.begin() + 11)),
            (std::vector<int>{0, 1, 3, 0, 1, 2, 1, 2, 3, 0, 3}));
  EXPECT_EQ((std::vector<double>(a.begin(), a.begin() + 11)),
            (std::vector<double>{1, 1, 2, 1, 0.5, 1, 3, 1, -1, 1, 4}));
  char vt[4];
  ASSERT_EQ(ZQgetVarType(model, vt), 0);
  // z reads as C although it was loaded as S; its semicontinuity shows only through
  // ZQgetSemiContData. w keeps type B along with its bounds of -2 and 2.
  EXPECT_EQ(std::string(vt, 4), "CCCB");
  int cnt = 0, cols[4];
  double rv[4];
  char type;
  double r0 = 0;
  ASSERT_EQ(ZQgetLPConstraintDatai(model, 3, &type, &r0, &cnt, cols, rv), 0);
  EXPECT_EQ(cnt, 3);
  EXPECT_EQ(cols[2], 3);
  EXPECT_EQ(rv[2], 4);
  int idx = -1;
  ASSERT_EQ(ZQgetVariableIndex(model, "w", &idx), 0);
  EXPECT_EQ(idx, 3);
  ASSERT_EQ(ZQgetConstraintIndex(model, "extra", &idx), 0);
  EXPECT_EQ(idx, 3);
  char name[32];
  ASSERT_EQ(ZQgetVariableNamej(model, 1, name), 0);
  EXPECT_STREQ(name, "y");
  int nsc = 0, sccol = -1;
  ASSERT_EQ(ZQgetSemiContData(model, &nsc, &sccol, nullptr, nullptr), 0);
  EXPECT_EQ(nsc, 1);
  EXPECT_EQ(sccol, 2);

  // Deletion takes the address of the handle and sets it to null. The model goes before the
  // environment it was created in.
  EXPECT_EQ(ZQdeleteModel(&model), 0);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(ZQdeleteEnv(&env), 0);
}

TEST(ModelApi, BadInputIsAnsweredWithItsCode) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  const double c[] = {1}, b[] = {1};
  const int beg[] = {0, 1}, rows[] = {0};
  const double v[] = {1};
  EXPECT_EQ(
      ZQloadLPData(nullptr, 1, 1, ZQ_MIN, 0, c, b, "L", 1, beg, nullptr, v, rows, nullptr, nullptr),
      ZQERR_ILLEGAL_NULL_POINTER);
  // A refused load leaves the model empty, which is why the next load can succeed.
  EXPECT_EQ(
      ZQloadLPData(model, 1, 1, ZQ_MIN, 0, c, b, "Q", 1, beg, nullptr, v, rows, nullptr, nullptr),
      ZQERR_BAD_CONSTRAINT_TYPE);
  ASSERT_EQ(
      ZQloadLPData(model, 1, 1, ZQ_MIN, 0, c, b, "L", 1, beg, nullptr, v, rows, nullptr, nullptr),
      0);
  const int bad[] = {1};
  EXPECT_EQ(ZQmodifyRHS(model, 1, bad, b), ZQERR_INDEX_OUT_OF_RANGE);
  // beg serves as the index list here: its first entry is 0, a valid row, so only the letter X is
  // at fault.
  EXPECT_EQ(ZQmodifyConstraintType(model, 1, beg, "X"), ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(
      ZQloadLPData(model, 1, 1, ZQ_MIN, 0, c, b, "L", 1, beg, nullptr, v, rows, nullptr, nullptr),
      ZQERR_MODEL_ALREADY_LOADED);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

}  // namespace
