// Duplicate and contradicting rows through ZQsolveMIP: copies of a row
// with other sides prove the model infeasible, a pair of opposite rows
// keeps both of its optima, a GUB row beside a knapsack row keeps the
// optimum, and points come back in the loaded size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_fixture.h"
#include "tarvo.h"

namespace model_test {
namespace {

// Each table entry describes a small integer program by dense rows. The test turns those rows into
// column-wise arrays, loads them into a fresh model, marks every column integer and solves. Status
// is compared first; only optimal cases go on to the objective and to the returned point, which is
// checked against the rows as they were written in the table.
class DupRowsSolve : public ModelTest {};

// One character of senses and one rhs entry belong to each row. All columns share the bounds 0 and
// ub, and obj is not read unless status is optimal.
struct Case {
  const char *what;
  int n;
  std::vector<std::vector<double>> rows;
  std::string senses;
  std::vector<double> rhs, cost;
  double ub;
  int objsense, status;
  double obj;
};

TEST_F(DupRowsSolve, StatusesAndOptima) {
  // In the last case x alone gives 3 < 4, so y = 1 (3 * 0 + 4 = 4) at cost 2 is the cheapest
  // point.
  const Case cases[] = {
      {"x + y + z = 3 and = 4",
       3,
       {{1, 1, 1}, {1, 1, 1}},
       "EE",
       {3, 4},
       {1, 1, 1},
       5,
       ZQ_MIN,
       ZQ_STATUS_INFEASIBLE,
       0},
      {"x + y <= 3 and >= 4",
       2,
       {{1, 1}, {1, 1}},
       "LG",
       {3, 4},
       {1, 1},
       10,
       ZQ_MIN,
       ZQ_STATUS_INFEASIBLE,
       0},
      {"3 <= x + y <= 5, max",
       2,
       {{1, 1}, {1, 1}},
       "LG",
       {5, 3},
       {1, 1},
       10,
       ZQ_MAX,
       ZQ_STATUS_OPTIMAL,
       5},
      {"3 <= x + y <= 5, min",
       2,
       {{1, 1}, {1, 1}},
       "LG",
       {5, 3},
       {1, 1},
       10,
       ZQ_MIN,
       ZQ_STATUS_OPTIMAL,
       3},
      {"GUB row beside a knapsack row",
       3,
       {{1, 1, 1}, {3, 4, 5}},
       "LG",
       {1, 4},
       {1, 2, 3},
       1,
       ZQ_MIN,
       ZQ_STATUS_OPTIMAL,
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new model per case keeps rows and solution of the previous one out.
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    const int m = static_cast<int>(c.rows.size());
    std::vector<int> beg, idx;
    std::vector<double> val;
    // The last case gives beg 0, 2, 4, 6 with val 1, 3, 1, 4, 1, 5.
    for (int j = 0; j < c.n; ++j) {
      beg.push_back(static_cast<int>(val.size()));
      for (int i = 0; i < m; ++i)
        if (c.rows[i][j] != 0) idx.push_back(i), val.push_back(c.rows[i][j]);
    }
    beg.push_back(static_cast<int>(val.size()));
    const std::vector<double> lb(c.n, 0.0), ub(c.n, c.ub);
    ASSERT_EQ(ZQloadLPData(model_, m, c.n, c.objsense, 0.0, c.cost.data(), c.rhs.data(),
                           c.senses.c_str(), static_cast<int>(val.size()), beg.data(), nullptr,
                           val.data(), idx.data(), lb.data(), ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, std::string(c.n, 'I').c_str()), 0);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, c.status);
    if (c.status != ZQ_STATUS_OPTIMAL) continue;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, c.obj, 1e-9);
    // Columns are never below 0, so -7 in the slot after the last column shows that nothing was
    // written there.
    std::vector<double> x(c.n + 2, -7.0);
    ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
    EXPECT_EQ(x[c.n], -7.0);
    for (int i = 0; i < m; ++i) {
      double act = 0;
      for (int j = 0; j < c.n; ++j) act += c.rows[i][j] * x[j];
      // The other branch serves 'G' only, since the 'E' rows belong to an infeasible case that has
      // already left the loop.
      if (c.senses[i] == 'L') {
        EXPECT_LE(act, c.rhs[i] + 1e-6) << "row " << i;
      } else {
        EXPECT_GE(act, c.rhs[i] - 1e-6) << "row " << i;
      }
    }
  }
}

}  // namespace
}  // namespace model_test
