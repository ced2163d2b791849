// A row whose slack changes sign inside the resident work record (a cut row
// switched to or from 'G' between two solves of a search) must reach the
// next warm re-solve. The methods' attached record keeps the matrix of its
// build, logical columns included: reused as it was, it solved the old row
// and answered for the wrong model (a node holding the optimum came back
// infeasible, or a cut came back as its reverse). Each case edits the row in
// place the way the cut pool does, re-solves warm and compares with a cold
// solve of the edited model.
#include <cmath>
#include <string>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

// min -x0 - x1 over 0 <= x <= 5 with row 0: x0 + x1 (type) 1 and
// row 1: x0 - x1 <= 3.
int load(ZQmodel *model, char type0) {
  const double cost[2] = {-1, -1}, rhs[2] = {1, 3}, lb[2] = {0, 0}, ub[2] = {5, 5};
  const double val[4] = {1, 1, 1, -1};
  const int beg[3] = {0, 2, 4}, rows[4] = {0, 1, 0, 1};
  const char types[3] = {type0, 'L', '\0'};
  return ZQloadLPData(model, 2, 2, ZQ_MIN, 0.0, cost, rhs, types, 4, beg, nullptr, val, rows, lb,
                      ub);
}

// The new sense of row `row` written into the model and its resident work
// record without rebuilding either: the slack's coefficient, its entry in
// the row copy, its bounds (saved ones too) and a nonbasic status.
void switch_in_place(ZQmodel *model, int row, char sense) {
  glp *g = model->glp_;
  const int k = g->n + row;
  const double coef = sense == 'G' ? -1.0 : 1.0;
  const bool free_row = sense == 'N';
  g->col[k].val[0] = coef;
  if (g->row) {  // the row copy, when one was built
    lu_spcol &r = g->row[row];
    for (int t = 0; t < r.len; ++t)
      if (r.ind[t] == k) r.val[t] = coef;
  }
  g->clb[k] = g->clb0[k] = free_row ? -g->inf : 0.0;
  g->cub[k] = g->cub0[k] = g->inf;
  if (g->cbas[k] < 0) g->cbas[k] = free_row ? -3 : -1;
  if (free_row)
    g->cflag[k] |= CFLAG_FREE;
  else
    g->cflag[k] &= ~CFLAG_FREE;
  g->recompute = 1;
  model->contype[row] = sense;
}

double solve(ZQmodel *model, int *status) {
  *status = 0;
  EXPECT_EQ(ZQoptimize(model, ZQ_METHOD_DSIMPLEX, status), 0);
  double obj = 0;
  ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
  return obj;
}

class AttachedRecordSign : public EnvModelTest {};

TEST_F(AttachedRecordSign, WarmReSolveSeesARowWhoseSlackChangedSign) {
  struct Case {
    char from, to;
  };
  // x0 + x1 >= 1 gives -10; x0 + x1 <= 1 gives -1; a free row -10.
  const Case cases[] = {{'G', 'L'}, {'L', 'G'}, {'G', 'N'}, {'N', 'G'}};
  for (const Case &c : cases) {
    const std::string name = std::string(1, c.from) + " -> " + std::string(1, c.to);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load(model_, c.from), 0) << name;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0);
    int status = 0;
    solve(model_, &status);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL) << name;
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr) << name;
    ASSERT_NE(g->solver, nullptr) << name;  // the methods' record stays attached

    switch_in_place(model_, 0, c.to);
    const double warm = solve(model_, &status);
    EXPECT_EQ(model_->glp_, g) << name << ": the re-solve ran on the resident record";
    const int warm_status = status;

    ZQmodel *cold_model = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load(cold_model, c.to), 0) << name;
    ZQsetModelIntParameter(cold_model, ZQ_IPARAM_LP_PRELEVEL, 0);
    const double cold = solve(cold_model, &status);
    ZQdeleteModel(&cold_model);
    EXPECT_EQ(warm_status, status) << name;
    EXPECT_NEAR(warm, cold, 1e-9) << name;
  }
}

}  // namespace
}  // namespace tarvo_test
