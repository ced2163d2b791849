// Small nonlinear models loaded through the public interface, linearized at
// load and solved as mixed-integer programs: each case checks the optimum
// and the columns and rows the linearization added, so a rewrite that
// loses a point, cuts off the optimum or writes other rows shows up here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;

// One row of the table below. The optimum is worked out from the model as written, while cols and
// rows pin the exact size of the rewrite, so a different but equally correct formulation also
// fails.
struct ModelCase {
  const char *name;
  int linearz;                        // ZQ_IPARAM_NLP_LINEARZ at load
  std::function<void(Lists &)> build;  // the model
  double obj;                         // optimum
  int cols, rows;                     // columns and rows added
};

class LinearizeModels : public tarvo_test::EnvModelTest {
 protected:
  // Loads, solves and reads back the objective and the counts.
  void run(const ModelCase &c, double *obj, int *cols, int *rows) {
    // Must come before the load, because the rewriting happens while the lists are loaded.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, c.linearz);
    Lists l;
    c.build(l);
    ASSERT_EQ(l.load(model_), 0) << c.name;
    int rb = 0, cb = 0, ib = 0;
    *rows = 0, *cols = 0;
    // A nonzero return is read as "nothing was added" and not as a failure. Rows come before
    // columns in this call, the reverse of run's own parameters.
    if (ZQgetLnzInfo(model_, &rb, &cb, &ib, rows, cols, nullptr, nullptr, nullptr, nullptr,
                     nullptr) != 0)
      *rows = 0, *cols = 0;
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << c.name;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, obj), 0) << c.name;
  }
};

// max ABS(x) - 0.5x on [-4, 2]
void abs_model(Lists &l) {
  // The optimum is at the left end: x = -4 gives 4 + 2 = 6, while x = 2 gives only 2 - 1 = 1. The
  // row x + 10 >= 0 never binds within these bounds.
  l.nvars = 1, l.lb = {-4}, l.ub = {2};
  l.objective(ZQ_MAX).x(0).op(EP_ABS).c(0.5).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('G').x(0).c(-10).op(EP_MINUS);
}

const ModelCase kCases[] = {
    {"abs default", 0, abs_model, 6, 4, 4},
    {"max of three", 0,
     [](Lists &l) {
       // EP_MAX is followed by its operand count, 3. The best point is x1 = 8, x2 = -1: 8 - 4 + 1
       // = 5.
       l.nvars = 3, l.lb = {0, 2, -1}, l.ub = {3, 8, 1};
       l.objective(ZQ_MAX).x(0).x(1).x(2).words({EP_MAX, 3}).c(0.5).x(1).op(EP_MULTIPLY)
           .op(EP_MINUS).x(2).op(EP_MINUS);
       l.constraint('G').x(0).c(-10).op(EP_MINUS);
     },
     5, 4, 7},
    {"if of a comparison", 3,
     [](Lists &l) {
       // The objective is 5 + 0.5x from x = 2 on and 7 + 0.5x below it, so the minimum sits
       // exactly on the switch: 5 + 1 = 6, against 7 at x = 0.
       l.nvars = 1, l.lb = {0}, l.ub = {10};
       l.objective(ZQ_MIN).x(0).c(2).op(EP_GTOREQ).c(5).c(7).op(EP_IF).c(0.5).x(0)
           .op(EP_MULTIPLY).op(EP_PLUS);
       l.constraint('G').x(0).c(-10).op(EP_MINUS);
     },
     6, 3, 4},
    {"binary times continuous", 0,
     [](Lists &l) {
       // With x0 = 1 the row allows x1 down to -2, giving -2; with x0 = 0 the product is 0.
       l.nvars = 2, l.vartypes = "BC", l.lb = {0, -3}, l.ub = {1, 5};
       l.objective(ZQ_MIN).x(0).x(1).op(EP_MULTIPLY);
       l.constraint('G').x(1).c(4).x(0).op(EP_MULTIPLY).op(EP_PLUS).c(2).op(EP_MINUS);
     },
     -2, 1, 4},
    {"short integer times continuous", 0,
     [](Lists &l) {
       // Integrality matters here: x1 = 4 with x0 = 3.5 gives 14, while the continuous peak 3.75 *
       // 3.75 would give 14.0625.
       l.nvars = 2, l.vartypes = "CI", l.lb = {0, 0}, l.ub = {10, 10};
       l.objective(ZQ_MAX).x(0).x(1).op(EP_MULTIPLY);
       l.constraint('L').x(0).x(1).op(EP_PLUS).c(7.5).op(EP_MINUS);
     },
     14, 9, 18},
    {"function of an integer sum", 0,
     [](Lists &l) {
       // The best integer sum is 14, where the sine is about 0.9906, just above 0.9894 at 8. The
       // 101 columns equal the 10 * 10 integer pairs plus one.
       l.nvars = 2, l.vartypes = "II", l.lb = {0, 0}, l.ub = {9, 9};
       l.objective(ZQ_MIN).x(0).x(1).op(EP_PLUS).op(EP_SIN).op(EP_NEGATE);
       l.constraint('G').x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(5).op(EP_MINUS);
     },
     -0.990607356, 101, 4},
    {"mod by a constant", 0,
     [](Lists &l) {
       // x = 27 leaves remainder 6 and adds 0.27, which beats x = 30 with 2 + 0.3.
       l.nvars = 1, l.vartypes.assign(1, 'I'), l.lb = {0}, l.ub = {30};
       l.objective(ZQ_MAX).x(0).c(7).op(EP_MOD).c(0.01).x(0).op(EP_MULTIPLY).op(EP_PLUS);
       l.constraint('G').x(0).c(-10).op(EP_MINUS);
     },
     6.27, 2, 3},
    {"product fixed at zero", 0,
     [](Lists &l) {
       // One factor has to be 0, so the best sum is 0 + 3 = 3.
       l.nvars = 2, l.lb = {-2, -2}, l.ub = {3, 3};
       l.objective(ZQ_MAX).x(0).x(1).op(EP_PLUS);
       l.constraint('E').x(0).x(1).op(EP_MULTIPLY);
     },
     3, 3, 5},
};

TEST_F(LinearizeModels, OptimaAndAddedColumnsAndRows) {
  for (const ModelCase &c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new model, so that columns, rows and parameters of the previous one cannot
    // affect its counts.
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    double obj = 0;
    // The -1 values match no expected count, so the checks below also fail when run stops at an
    // early ASSERT.
    int cols = -1, rows = -1;
    run(c, &obj, &cols, &rows);
    EXPECT_NEAR(obj, c.obj, 1e-6);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(LinearizeModels, LevelOneLoadLeavesAbsAndTheDriverRewritesItLater) {
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
  Lists l;
  abs_model(l);
  ASSERT_EQ(l.load(model_), 0);
  int rows = -1, cols = -1;
  if (ZQgetLnzInfo(model_, nullptr, nullptr, nullptr, &rows, &cols, nullptr, nullptr, nullptr,
                   nullptr, nullptr) != 0)
    rows = 0, cols = 0;
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  // Only the return code is checked here, not the columns and rows the later rewrite adds.
  EXPECT_EQ(ZQlinearizeModel(model_, 1), 0);
}

TEST_F(LinearizeModels, NoListsIsRefused) {
  // The fixture's model has had nothing loaded into it at this point. A null model gets an error
  // code of its own.
  EXPECT_EQ(ZQlinearizeModel(model_, 2), ZQERR_INSTRUCT_NOT_LOADED);
  EXPECT_EQ(ZQlinearizeModel(nullptr, 2), ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
