// Tableau solves of a model whose LP solves are routed to an installed
// external solver: they go to the back end's relays with the caller's
// arguments, and fail with 2009 when the back end cannot answer.
#include <gtest/gtest.h>

#include <vector>

#include "env/param_records.h"
#include "model/basis_services.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Holds what the last call brought, plus a running count. nin starts at -99, a count that no check
// here expects (they look for 1, 0 and -1), so a record no relay has touched cannot pass for a
// call.
struct Relay {
  int calls = 0, fail = 0, nin = -99;
  // Kept only to be compared by address. Equality with the caller's arrays shows that the arrays
  // themselves arrived, not copies with equal contents.
  const int *idx = nullptr;
  const double *val = nullptr;
};
Relay g_ftran, g_btran, g_dftran;

// Shared body of the three solve slots. The call is recorded before the failure switch is read, so
// a failing call still counts. A successful one ignores its input and answers with a single entry,
// index 1 and value 42.0, which the tests can recognise.
int relay(Relay &r, int nin, const int *idx, const double *val, int *nout, int *oidx,
          double *oval) {
  r.calls++;
  r.nin = nin;
  r.idx = idx;
  r.val = val;
  if (r.fail) return 1;
  *nout = 1;
  // The index array may be null, as a dense result needs none; nout and oval are written without a
  // test and must be valid.
  if (oidx) oidx[0] = 1;
  oval[0] = 42.0;
  return 0;
}
int ftran(ZQmodel *, void *, int n, const int *i, const double *v, int *no, int *oi, double *ov) {
  return relay(g_ftran, n, i, v, no, oi, ov);
}
int btran(ZQmodel *, void *, int n, const int *i, const double *v, int *no, int *oi, double *ov) {
  return relay(g_btran, n, i, v, no, oi, ov);
}
int dftran(ZQmodel *, void *, int n, const int *i, const double *v, int *no, int *oi, double *ov) {
  return relay(g_dftran, n, i, v, no, oi, ov);
}
// The slots an installation requires; none of them runs here.
void *create_model(ZQmodel *, void *, int *) { return nullptr; }
int delete_model(void **m) {
  *m = nullptr;
  return 0;
}
int load_lp(ZQmodel *, void *, int, int, int, double, const double *, const double *, const char *,
            int, const int *, const int *, const double *, const int *, const double *,
            const double *) {
  return 0;
}
int load_basis(ZQmodel *, void *, const int *, const int *) { return 0; }
int set_int(ZQmodel *, void *, int, int) { return 0; }
int set_dou(ZQmodel *, void *, int, double) { return 0; }
int solve(ZQmodel *, void *, int, int *) { return 0; }
int get_info(ZQmodel *, void *, int, void *) { return 0; }
int get_solution(ZQmodel *, void *, int *, int *, int *, double *, double *, double *, double *,
                 double *, double *) {
  return 0;
}

class DualExternalSolves : public ::testing::Test {
 protected:
  void SetUp() override {
    // The records are file-level and outlive a test, so counts and failure switches must be
    // cleared before each one.
    g_ftran = g_btran = g_dftran = Relay{};
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    // Static, so the address handed to the installation stays valid after SetUp returns.
    static int ext_env = 0;
    // The null between btran and ftran leaves dense BTRAN without a relay; the missing-slot check
    // below depends on that gap.
    ASSERT_EQ(ZQinstalExternalSolver(env_, 1, &ext_env, nullptr, create_model, delete_model,
                                     load_lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     load_basis, set_int, set_dou, solve, get_info, get_solution,
                                     btran, nullptr, ftran, dftran, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr),
              0);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    // min -x0 - x1, x0 + x1 <= 4, x0 <= 3 (2 rows, 2 columns).
    double c[] = {-1, -1}, b[] = {4, 3}, lb[] = {0, 0}, ub[] = {1e30, 1e30}, a[] = {1, 1, 1};
    // Column 0 owns entries 0 and 1 (rows 0 and 1), column 1 owns entry 2 (row 0).
    int beg[] = {0, 2, 3}, len[] = {2, 1}, rows[] = {0, 1, 0};
    ASSERT_EQ(ZQloadLPData(model_, 2, 2, 1, 0.0, c, b, "LL", 3, beg, len, a, rows, lb, ub), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);  // the native record for the route-off case
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when there may be no model yet.
    if (model_) {
      // The handle is the address of a fixture member, not something create_model returned, so it
      // is detached before the model is deleted.
      model_->ext_model = nullptr;
      ZQdeleteModel(&model_);
    }
    ZQdeleteEnv(&env_);
  }
  // Sets the two conditions separately: on without handle gives the case of a routed model that
  // has no back-end model. The relays never look at the handle, so any non-null address serves.
  void Route(bool on, bool handle) {
    model_->SplexPam_->splex_use_external = on ? 1 : 0;
    model_->ext_model = handle ? static_cast<void *>(&handle_) : nullptr;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  int handle_ = 0;
};

TEST_F(DualExternalSolves, SparseSolvesGoToTheRelaysWithTheCallersArguments) {
  Route(true, true);
  int in[] = {0}, nout = 0, out[2] = {-1, -1};
  double v[] = {2.5}, ov[2] = {0, 0};
  ASSERT_EQ(ZQdoFTRAN(model_, 1, in, v, &nout, out, ov), 0);
  EXPECT_EQ(g_ftran.calls, 1);
  EXPECT_EQ(g_ftran.nin, 1);
  EXPECT_EQ(g_ftran.idx, in);
  EXPECT_EQ(g_ftran.val, v);
  EXPECT_EQ(nout, 1);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(ov[0], 42.0);
  ASSERT_EQ(ZQdoBTRAN(model_, 1, in, v, &nout, out, ov), 0);
  EXPECT_EQ(g_btran.calls, 1);
  // A failing relay, a missing back-end model or a missing slot: 2009.
  g_ftran.fail = 1;
  EXPECT_EQ(ZQdoFTRAN(model_, 1, in, v, &nout, out, ov), ZQERR_INFO_NOT_AVAILABLE);
  Route(true, false);
  EXPECT_EQ(ZQdoBTRAN(model_, 1, in, v, &nout, out, ov), ZQERR_INFO_NOT_AVAILABLE);
  // Still 1 from the earlier success: without a back-end model the call fails before reaching the
  // relay.
  EXPECT_EQ(g_btran.calls, 1);
  Route(true, true);
  std::vector<double> rhs = {1.0, 2.0}, res(2, 0.0);
  EXPECT_EQ(ZQdoDenseBTRAN(model_, rhs.data(), res.data()), ZQERR_INFO_NOT_AVAILABLE);
  // The dense relay gets the right-hand side as a dense vector (count -1).
  ASSERT_EQ(ZQdoDenseFTRAN(model_, rhs.data(), res.data()), 0);
  EXPECT_EQ(g_dftran.nin, -1);
  EXPECT_EQ(g_dftran.idx, nullptr);
  EXPECT_EQ(g_dftran.val, rhs.data());
  EXPECT_EQ(res[0], 42.0);
  // Route off: the model's own basis answers and no relay runs.
  Route(false, true);
  // Clears the count, which stood at 2, and the failure switch left on above, so the zero below
  // speaks for the native solve alone.
  g_ftran = Relay{};
  ASSERT_EQ(ZQdoFTRAN(model_, 1, in, v, &nout, out, ov), 0);
  EXPECT_EQ(g_ftran.calls, 0);
}

TEST_F(DualExternalSolves, TranOkAsksTheBackEndWithAnEmptySolve) {
  Route(true, true);
  ASSERT_NE(model_->sol, nullptr);
  EXPECT_EQ(is_tran_ok(model_), 1);
  EXPECT_EQ(g_btran.calls, 1);
  // A count of 0 means no entries, unlike the -1 that marks a dense vector.
  EXPECT_EQ(g_btran.nin, 0);
  g_btran.fail = 1;
  EXPECT_EQ(is_tran_ok(model_), 0);
  g_btran.fail = 0;
  // Saved and put back so that the checks after it depend on the route alone.
  const int bs = model_->sol->basic_status;
  // The relay would succeed again at this point, so the refusal comes from the status.
  model_->sol->basic_status = 13;  // unloaded
  EXPECT_EQ(is_tran_ok(model_), 0);
  model_->sol->basic_status = bs;
  Route(true, false);
  EXPECT_EQ(is_tran_ok(model_), 0);
  Route(false, false);
  EXPECT_EQ(is_tran_ok(model_), 1);  // the native record solved the model
}

}  // namespace
