// Fixture of the result-side suites: the small LP of the model fixture with
// solution blocks filled the way a solver leaves them.
#pragma once

#include <vector>

#include "model/results.h"
#include "model_fixture.h"

namespace results_test {

class ResultsTest : public model_test::ModelTest {
 protected:
  // A finished simplex solve of the small LP: optimal, with recognisable
  // values (x_j = 10 + j, y_i = 20 + i, slack_i = 30 + i, dj_j = 40 + j).
  void solve_lp() {
    if (model_->status == ZQ_STATUS_UNLOADED) load_small();
    ASSERT_EQ(ZQallocateSolution(model_), 0);
    ZQsol *s = model_->sol;
    for (int j = 0; j < model_->nvars; ++j) {
      s->x[j] = 10 + j;
      s->dj[j] = 40 + j;
      s->cbas[j] = j < 2 ? j : ZQ_BASTYPE_ATLO;
    }
    for (int i = 0; i < model_->ncons; ++i) {
      s->y[i] = 20 + i;
      s->slack[i] = 30 + i;
      s->rbas[i] = i == 0 ? 2 : ZQ_BASTYPE_ATUP;
    }
    s->pobj = 7.5;
    s->dobj = 7.25;
    s->pinfeas = 1e-9;
    s->dinfeas = 2e-9;
    s->model_status = ZQ_STATUS_OPTIMAL;
    s->primal_status = ZQ_STATUS_OPTIMAL;
    s->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
    s->dual_status = ZQ_STATUS_OPTIMAL;
    s->method = 2;  // stored plus one
    s->sim_iter = 12;
    s->bar_iter = 3;
    s->nlp_iter = 0;
  }

  // A MIP block with an incumbent x = (1, 2, 3, 4).
  void solve_mip(int status) {
    if (model_->status == ZQ_STATUS_UNLOADED) load_small();
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    ZQmipsol *s = model_->mipsol;
    for (int j = 0; j < model_->nvars; ++j) s->mip_x[j] = j + 1;
    s->mip_obj = 11.0;
    s->mip_bestbound = 10.0;
    s->MIPstatus = status;
  }

  int info_int(int item, int *rc = nullptr) {
    int v = -12345;
    int r = ZQgetInfo(model_, item, &v);
    if (rc)
      *rc = r;
    else
      EXPECT_EQ(r, 0) << item;
    return v;
  }
  double info_dou(int item, int *rc = nullptr) {
    double v = -12345.0;
    int r = ZQgetInfo(model_, item, &v);
    if (rc)
      *rc = r;
    else
      EXPECT_EQ(r, 0) << item;
    return v;
  }
};

}  // namespace results_test
