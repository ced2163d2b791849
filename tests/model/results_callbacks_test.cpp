// Storing host callbacks and the combined evaluator built from a host's
// value and gradient callbacks.
#include <cmath>

#include "results_fixture.h"

namespace results_test {
namespace {

using Callbacks = ResultsTest;

// The stubs from here to fde serve for their types and addresses; the tests store them and compare
// the pointers.
int progress(ZQmodel *, int, void *) { return 0; }
int mip_cb(ZQmodel *, void *, double, double *) { return 0; }
int ins_sol(ZQmodel *, void *, double *, double) { return 0; }
int ins_obj(ZQmodel *, void *, double *, double *) { return 0; }
int user_fn(ZQmodel *, int, double *, void *, double *) { return 0; }
int hess(ZQmodel *, void *, int, double *, double *, double *, double *, int, int, int *,
         double *) {
  return 0;
}
int fde(ZQmodel *, void *, int, int, int, double *, int, int *, int, double *, double *, int *) {
  return 0;
}

// The model keeps callbacks in void pointer slots, so expected values need the same cast from
// function to object pointer, which POSIX platforms support.
template <typename F>
void *as_ptr(F f) {
  return reinterpret_cast<void *>(f);
}

TEST_F(Callbacks, SettersStoreFunctionAndUserDataAndClear) {
  int tag = 0;
  void *ud = &tag;
  // Each setter takes a different callback type. A lambda without captures hides that difference
  // and converts to a plain function pointer, while the pointers to members name the two fields it
  // must fill, so one loop can check all the setters.
  struct Case {
    const char *what;
    int (*set)(ZQmodel *, void *);
    void *fn;
    void *ZQmodel::*slot;
    void *ZQmodel::*data;
  } cases[] = {
      {"progress", [](ZQmodel *m, void *u) { return ZQsetCallback(m, progress, u); },
       as_ptr(progress), &ZQmodel::cb_progress, &ZQmodel::cb_progress_data},
      {"mip", [](ZQmodel *m, void *u) { return ZQsetMIPCallback(m, mip_cb, u); }, as_ptr(mip_cb),
       &ZQmodel::cb_mip, &ZQmodel::cb_mip_data},
      {"gop", [](ZQmodel *m, void *u) { return ZQsetGOPCallback(m, mip_cb, u); }, as_ptr(mip_cb),
       &ZQmodel::cb_gop, &ZQmodel::cb_gop_data},
      {"insert solution",
       [](ZQmodel *m, void *u) { return ZQsetMIPCallbackInsMIPSol(m, ins_sol, u); },
       as_ptr(ins_sol), &ZQmodel::cb_ins_mipsol, &ZQmodel::cb_ins_mipsol_data},
      {"insert objective",
       [](ZQmodel *m, void *u) { return ZQsetMIPCallbackInsMIPObj(m, ins_obj, u); },
       as_ptr(ins_obj), &ZQmodel::cb_ins_mipobj, &ZQmodel::cb_ins_mipobj_data},
      {"user function", [](ZQmodel *m, void *u) { return ZQsetUsercalc(m, user_fn, u); },
       as_ptr(user_fn), &ZQmodel::cb_userinstruct, &ZQmodel::cb_userinstruct_data},
      {"second derivatives", [](ZQmodel *m, void *u) { return ZQsetHessdccalc(m, hess, u); },
       as_ptr(hess), &ZQmodel::cb_hessdccalc, &ZQmodel::cb_hessdccalc_data},
      {"evaluator", [](ZQmodel *m, void *u) { return ZQsetFDECallback(m, fde, u); }, as_ptr(fde),
       &ZQmodel::cb_fde, &ZQmodel::cb_fde_data},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(c.set(model_, ud), 0) << c.what;
    EXPECT_EQ(model_->*c.slot, c.fn) << c.what;
    EXPECT_EQ(model_->*c.data, ud) << c.what;
    // A null model is refused with an error code by each setter.
    EXPECT_EQ(c.set(nullptr, ud), ZQERR_ILLEGAL_NULL_POINTER) << c.what;
  }
  // A null function clears the slot.
  ASSERT_EQ(ZQsetCallback(model_, nullptr, nullptr), 0);
  EXPECT_EQ(model_->cb_progress, nullptr);
  // The user pointer passed here is not null, yet the data slot must end up null: user data are
  // dropped together with the function.
  ASSERT_EQ(ZQsetHessdccalc(model_, nullptr, ud), 0);
  EXPECT_EQ(model_->cb_hessdccalc_data, nullptr);
}

// Host functions: every row is x0^2 + 3 x1, the objective x0 * x1.
struct Host {
  int value_calls = 0, grad_calls = 0;
  // The tests expect -1, 0 or 4 in these fields, so a leftover 99 means that the callback was not
  // called.
  int last_jdiff = 99, last_new_point = 99;
  std::vector<int> served_rows;
};

// Row -1 stands for the objective. At x0 = 2, x1 = 5 it gives 10, and any other row gives 4 + 15 =
// 19.
int value(ZQmodel *, void *ud, int row, double *x, int jdiff, double, double *f, void *) {
  auto *h = static_cast<Host *>(ud);
  ++h->value_calls;
  h->last_jdiff = jdiff;
  *f = row == -1 ? x[0] * x[1] : x[0] * x[0] + 3 * x[1];
  return 0;
}

// The full layout is indexed by column: the partial for column j goes to partials[j], whatever its
// place in the request list.
int full_grad(ZQmodel *, void *ud, int row, double *x, double *, double *, int new_point, int k,
              int *cols, double *partials) {
  auto *h = static_cast<Host *>(ud);
  ++h->grad_calls;
  h->last_new_point = new_point;
  h->served_rows.push_back(row);
  for (int i = 0; i < k; ++i) {
    const int j = cols[i];
    partials[j] = row == -1 ? (j == 0   ? x[1]
                               : j == 1 ? x[0]
                                        : 0)
                            : (j == 0   ? 2 * x[0]
                               : j == 1 ? 3
                                        : 0);
  }
  return 0;
}

// The compact layout is indexed by request: partials[i] belongs to cols[i]. Any column other than
// 0 is treated as column 1, which holds because eval asks for just those two.
int compact_grad(ZQmodel *, void *ud, int row, double *x, double *, double *, int, int k, int *cols,
                 double *partials) {
  auto *h = static_cast<Host *>(ud);
  ++h->grad_calls;
  h->served_rows.push_back(row);
  for (int i = 0; i < k; ++i) {
    const int j = cols[i];
    partials[i] = row == -1 ? (j == 0 ? x[1] : x[0]) : (j == 0 ? 2 * x[0] : 3);
  }
  return 0;
}

class Evaluator : public ResultsTest {
 protected:
  void SetUp() override {
    ResultsTest::SetUp();
    load_small();
    // The base SetUp and the load come first, since the setter needs the model. Storing a value
    // callback also installs FDE_general as evaluator, with the host as its user data.
    ASSERT_EQ(ZQsetFuncalc(model_, value, &host_), 0);
    ASSERT_EQ(model_->cb_fde, reinterpret_cast<void *>(&FDE_general));
  }
  // Mode 3 for `row` (0-based) at x = (2, 5, 1, 1), columns 0 and 1, base 0.
  double eval(int row, int new_point, std::vector<double> *partials, int *nfail) {
    std::vector<double> x{2, 5, 1, 1};
    int cols[] = {0, 1};
    double f = 0;
    // One slot per model column, zeroed, leaves room for results that are read back by column
    // index.
    partials->assign(4, 0.0);
    // The call goes through the pointer stored in the model, cast back to its function type, so
    // the tests run whatever the setters installed.
    auto fn = reinterpret_cast<ZQ_FDE_FUNC>(model_->cb_fde);
    // EXPECT is needed here because the ASSERT macros return without a value and this method
    // returns a double.
    EXPECT_EQ(fn(model_, model_->cb_fde_data, 0, row, 3, x.data(), new_point, cols, 2, &f,
                 partials->data(), nfail),
              0);
    return f;
  }
  // The model holds this object's address, so it is a member that outlives the test body.
  // GoogleTest builds a new fixture for each test, so the counters start afresh.
  Host host_;
};

TEST_F(Evaluator, FullGradientFollowsTheValueOnANewPoint) {
  // For the full layout a row count of 0 selects all rows, unlike the compact one, where 0 selects
  // none.
  ASSERT_EQ(ZQsetGradcalcFullPartial(model_, full_grad, &host_, 0, nullptr), 0);
  std::vector<double> g;
  int nfail = 0;
  EXPECT_EQ(eval(0, 1, &g, &nfail), 4 + 15);
  // On a new point the value callback is told -1; on a repeated point it is told the number of
  // columns, 4.
  EXPECT_EQ(host_.last_jdiff, -1);
  EXPECT_EQ(host_.last_new_point, 0);  // the value call already saw the point
  EXPECT_EQ(g[0], 4);
  EXPECT_EQ(g[1], 3);
  EXPECT_EQ(eval(-1, 0, &g, &nfail), 10);
  EXPECT_EQ(host_.last_jdiff, 4);  // same point as before: n
  // The objective x0 * x1 has partials x1 = 5 and x0 = 2.
  EXPECT_EQ(g[0], 5);
  EXPECT_EQ(g[1], 2);
  EXPECT_EQ(nfail, 0);
}

TEST_F(Evaluator, RowMasksDecideBetweenCallbackAndDifferences) {
  struct Case {
    const char *what;
    bool full;
    int nrows;
    std::vector<int> rows;
    bool list;
    // The expected rows are in the order of the loop below, because the whole vector is compared.
    std::vector<int> served;  // rows among -1, 0, 1 served by the callback
  } cases[] = {
      {"compact, no list", false, 2, {}, false, {-1, 0, 1}},
      {"compact, 0 rows: none", false, 0, {0}, true, {}},
      {"compact, -1 rows: all", false, -1, {0}, true, {-1, 0, 1}},
      {"compact, listed rows; out of range ignored", false, 4, {0, -1, 7, -2}, true, {-1, 0}},
      {"full, -1 rows: none", true, -1, {0}, true, {}},
      {"full, 0 rows: all", true, 0, {0}, true, {-1, 0, 1}},
      {"full, listed row", true, 1, {1}, true, {1}},
  };
  for (const Case &c : cases) {
    // Both kinds of gradient callback are removed first, otherwise the one from the previous case
    // could still serve rows.
    ASSERT_EQ(ZQsetGradcalc(model_, nullptr, nullptr, -1, nullptr), 0);
    ASSERT_EQ(ZQsetGradcalcFullPartial(model_, nullptr, nullptr, -1, nullptr), 0);
    // The setters take a non-const list, while the case is const, hence the copy.
    std::vector<int> rows = c.rows;
    int *list = c.list ? rows.data() : nullptr;
    if (c.full)
      ASSERT_EQ(ZQsetGradcalcFullPartial(model_, full_grad, &host_, c.nrows, list), 0);
    else
      ASSERT_EQ(ZQsetGradcalc(model_, compact_grad, &host_, c.nrows, list), 0);
    host_.served_rows.clear();
    for (int r : {-1, 0, 1}) {
      std::vector<double> g;
      int nfail = 0;
      eval(r, 1, &g, &nfail);
      // Either way the partials are right (differences to about 1e-6).
      const double want0 = r == -1 ? 5 : 4;  // rows 0 and 1 share one function
      EXPECT_NEAR(g[0], want0, 1e-5) << c.what << " row " << r;
      EXPECT_EQ(nfail, 0) << c.what;
    }
    // Rows missing from this record got their partials from differences. The comparison also
    // catches a row served twice.
    EXPECT_EQ(host_.served_rows, c.served) << c.what;
  }
}

TEST_F(Evaluator, ClearingTheValueCallbackClearsTheEvaluator) {
  int tag = 0;
  // Passing a live user pointer with the null function shows that the evaluator's data are cleared
  // too, not replaced by the tag.
  ASSERT_EQ(ZQsetFuncalc(model_, nullptr, &tag), 0);
  EXPECT_EQ(model_->cb_fde, nullptr);
  EXPECT_EQ(model_->cb_fde_data, nullptr);
  ASSERT_EQ(ZQsetFDECallback(model_, fde, &tag), 0);
  EXPECT_EQ(model_->cb_fde, reinterpret_cast<void *>(fde));
  // The last setter wins: a value callback replaces the evaluator that the host stored directly.
  ASSERT_EQ(ZQsetFuncalc(model_, value, &host_), 0);
  EXPECT_EQ(model_->cb_fde, reinterpret_cast<void *>(&FDE_general));
  EXPECT_EQ(model_->cb_fde_data, &host_);
}

}  // namespace
}  // namespace results_test
