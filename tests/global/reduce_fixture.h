// Helpers of the reduction and aggregation tests: instruction-list models
// written with the Lists builder, the reduced or aggregated child that a
// call hands back, and evaluation of a model's rows at a point.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "global/reduce/elimination_record.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace tarvo_test {

// Rows load as general nonlinear rows (no quadratic recognition), as the
// global solver's models do.
class ReduceTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void TearDown() override {
    if (child_ && child_ != model_) ZQdeleteModel(&child_);
    ListsTest::TearDown();
  }
  // Row i's code of model m at x (list 1), or the objective (list 0).
  static double value(ZQmodel *m, int list, int row, const std::vector<double> &x) {
    double f = 0;
    EXPECT_EQ(ZQexecuteInstruct(m, 1, list, row, 0, 0, 0, x.data(), nullptr, nullptr, &f, nullptr,
                                nullptr, nullptr),
              0);
    return f;
  }
  // Gives the child a continuous solution (point and row duals).
  static void give_solution(ZQmodel *m, const std::vector<double> &x, const std::vector<double> &y) {
    ASSERT_EQ(ZQallocateSolution(m), 0);
    std::copy(x.begin(), x.end(), m->sol->x);
    std::copy(y.begin(), y.end(), m->sol->y);
    m->sol->model_status = ZQ_STATUS_LOCAL_OPTIMAL;
  }
  static int list_count(ZQmodel *m, ElimList which) {
    const reform_subst_list *l = elim_list(m, which);
    return l ? l->count : 0;
  }
  ZQmodel *child_ = nullptr;
  int status_ = -1;
};

}  // namespace tarvo_test
