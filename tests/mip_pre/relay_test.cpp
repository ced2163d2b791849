// The relay callbacks of a reduced model, called as its solver would: the
// evaluation cache, index bases and checks, incumbent reports in the loaded
// space, and proposals that become the loaded incumbent only after the full
// point check.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_records.h"
#include "mip/presolve/mip_relay.h"
#include "tarvo.h"

namespace {

// What the loaded model's callbacks saw.
struct Seen {
  int fde_calls = 0, fde_row = -9, fde_new = -9, fde_base = -9;
  std::vector<double> fde_x;
  int hess_calls = 0;
  std::vector<double> hess_dir;
  std::vector<double> mip_x;
  double mip_obj = 0;
  std::vector<double> proposal;  // what the proposal callback hands out
  int obj_calls = 0;
};

int fde(ZQmodel *m, void *ud, int base, int row, int, double *x, int new_point, int *cols,
        int ncols, double *value, double *partials, int *) {
  auto *s = static_cast<Seen *>(ud);
  ++s->fde_calls;
  s->fde_row = row, s->fde_new = new_point, s->fde_base = base;
  s->fde_x.assign(x, x + m->nvars);
  if (value) *value = 42.0;
  for (int k = 0; k < ncols; ++k) partials[cols[k]] = 10.0 + cols[k];
  return 0;
}

int hess(ZQmodel *m, void *ud, int, double *, double *dir, double *, double *, int, int, int *,
         double *) {
  auto *s = static_cast<Seen *>(ud);
  ++s->hess_calls;
  s->hess_dir.assign(dir, dir + m->nvars);
  return 0;
}

int on_mip(ZQmodel *m, void *ud, double obj, double *x) {
  auto *s = static_cast<Seen *>(ud);
  s->mip_x.assign(x, x + m->nvars);
  s->mip_obj = obj;
  return 0;
}

int propose(ZQmodel *, void *ud, double *x, double) {
  auto *s = static_cast<Seen *>(ud);
  for (size_t j = 0; j < s->proposal.size(); ++j) x[j] = s->proposal[j];
  return 7;
}

int on_obj(ZQmodel *, void *ud, double *, double *) {
  ++static_cast<Seen *>(ud)->obj_calls;
  return 5;
}

// min x0 - x1 - x2; x0 integer on [3, 4], x1 integer on [-2, 5], x2 in
// [0, 10]; rows x0 + x1 + x2 <= 10, x2 <= 6 (a singleton row the presolve
// turns into a bound, so a reduced model is built), x0 - 3 x1 + x2 >= -2
// and x0 + x1 - x2 = 2 (which keeps the dual moves of the bound stages from
// settling the model; with x2 substituted out, the third row, 2 x0 - 2 x1
// >= 0, binds and keeps x0 and x1 from becoming parallel columns that the
// duplicate-column pass would settle; at -1 the probing of x0 on [3, 4]
// settles the whole model).
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    m_ = ZQcreateModel(env_, &rc);
    const double c[] = {1, -1, -1}, b[] = {10, 6, -2, 2}, lb[] = {3, -2, 0}, ub[] = {4, 5, 10};
    const int beg[] = {0, 3, 6, 10}, rows[] = {0, 2, 3, 0, 2, 3, 0, 1, 2, 3};
    const double vals[] = {1, 1, 1, 1, -3, 1, 1, 1, 1, -1};
    ASSERT_EQ(
        ZQloadLPData(m_, 4, 3, ZQ_MIN, 0.0, c, b, "LLGE", 10, beg, nullptr, vals, rows, lb, ub), 0);
    ASSERT_EQ(ZQloadVarType(m_, "IIC"), 0);
    ZQsetFDECallback(m_, &fde, &seen_);
    ZQsetHessdccalc(m_, &hess, &seen_);
    ZQsetMIPCallback(m_, &on_mip, &seen_);
    ZQsetMIPCallbackInsMIPSol(m_, &propose, &seen_);
    ZQsetMIPCallbackInsMIPObj(m_, &on_obj, &seen_);
    load_extra();  // before the solution blocks: loading data resets them
    ASSERT_EQ(ZQmipallocateSolution(m_), 0);
    const mip_pre_opts o{3070, 0, 1, -1.0};
    int outcome = 0;
    ASSERT_EQ(mip_pre(m_, &st_, &o, &red_, &outcome), 0);
    ASSERT_EQ(outcome, MIPPRE_REDUCED);
    ASSERT_NE(red_, nullptr);
    nred_ = red_->nvars;
    for (int k = 0; k < nred_; ++k)
      if (st_.colmap[k] == 0) k0_ = k;
    ASSERT_GE(k0_, 0);
  }
  virtual void load_extra() {}
  void TearDown() override {
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    ZQdeleteModel(&m_);
    ZQdeleteEnv(&env_);
  }
  // The loaded incumbent: status 5 with objective obj.
  void set_incumbent(double obj) {
    m_->mipsol->MIPstatus = ZQ_STATUS_FEASIBLE;
    m_->mipsol->mip_obj = obj;
    for (int j = 0; j < 3; ++j) m_->mipsol->mip_x[j] = -99;
  }

  ZQenv *env_ = nullptr;
  ZQmodel *m_ = nullptr, *red_ = nullptr;
  poststack st_{};
  Seen seen_;
  int nred_ = 0, k0_ = -1;
};

TEST_F(Relay, UnitRangeColumnIsABinaryOfTheReducedModel) {
  std::vector<char> types(nred_ + 1);
  ASSERT_EQ(ZQgetVarType(red_, types.data()), 0);
  EXPECT_EQ(types[k0_], 'B');
  EXPECT_EQ(red_->lb[k0_], 0.0);
  EXPECT_EQ(red_->ub[k0_], 1.0);
}

TEST_F(Relay, EvaluationMapsThePointOnceAndStartsWithAnInvalidCache) {
  std::vector<double> x(nred_, 0.0);
  double f = 0;
  int err = 0;
  // A first call that says "maybe the last point" still maps: the column
  // shifted onto [0, 1] reads 3 in the loaded space.
  ASSERT_EQ(FDE_presolve(red_, &st_, 0, 0, 1, x.data(), 0, nullptr, 0, &f, nullptr, &err), 0);
  EXPECT_EQ(seen_.fde_calls, 1);
  EXPECT_EQ(seen_.fde_new, 1);
  ASSERT_EQ(seen_.fde_x.size(), 3u);
  EXPECT_EQ(seen_.fde_x[0], 3.0);
  EXPECT_EQ(f, 42.0);
  // The same point again is not mapped again.
  ASSERT_EQ(FDE_presolve(red_, &st_, 0, 0, 1, x.data(), 0, nullptr, 0, &f, nullptr, &err), 0);
  EXPECT_EQ(seen_.fde_new, 0);
  // A changed point is.
  x[k0_] = 1.0;
  ASSERT_EQ(FDE_presolve(red_, &st_, 0, 0, 1, x.data(), 0, nullptr, 0, &f, nullptr, &err), 0);
  EXPECT_EQ(seen_.fde_new, 1);
  EXPECT_EQ(seen_.fde_x[0], 4.0);
}

TEST_F(Relay, EvaluationIndexBasesAndChecks) {
  std::vector<double> x(nred_, 0.0), deriv(nred_ + 1, -1.0);
  double f = 0;
  int err = 0;
  // Base 1: row 0 is the objective, columns count from 1 both ways.
  std::vector<int> cols{k0_ + 1};
  ASSERT_EQ(FDE_presolve(red_, &st_, 1, 0, 3, x.data(), 1, cols.data(), 1, &f, deriv.data(), &err),
            0);
  EXPECT_EQ(seen_.fde_row, -1);
  EXPECT_EQ(seen_.fde_base, 0);
  EXPECT_EQ(deriv[k0_], 10.0 + 0);  // the loaded partial of column 0
  // Solver-supplied indices outside the reduced model are refused.
  const int calls = seen_.fde_calls;
  std::vector<int> bad{nred_};
  EXPECT_EQ(FDE_presolve(red_, &st_, 0, 0, 3, x.data(), 1, bad.data(), 1, &f, deriv.data(), &err),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(FDE_presolve(red_, &st_, 0, red_->ncons, 1, x.data(), 1, nullptr, 0, &f, nullptr, &err),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(seen_.fde_calls, calls);
  // Second derivatives: the reduced direction lands on the loaded columns.
  std::vector<double> dir(nred_, 0.0);
  dir[k0_] = 2.5;
  std::vector<int> hc{k0_};
  double out = 0;
  ASSERT_EQ(Hessdccalc_presolve(red_, &st_, -1, x.data(), dir.data(), nullptr, nullptr, 1, 1,
                                hc.data(), &out),
            0);
  ASSERT_EQ(seen_.hess_dir.size(), 3u);
  EXPECT_EQ(seen_.hess_dir[0], 2.5);
  EXPECT_EQ(seen_.hess_dir[1], 0.0);
}

TEST_F(Relay, IncumbentsReachTheLoadedCallbackAsLoadedPoints) {
  std::vector<double> x(nred_, 0.0);
  x[k0_] = 1.0;
  EXPECT_EQ(layered_MIP_caller(red_, &st_, 12.5, x.data()), 0);
  ASSERT_EQ(seen_.mip_x.size(), 3u);
  EXPECT_EQ(seen_.mip_x[0], 4.0);
  EXPECT_EQ(seen_.mip_obj, 12.5);
  EXPECT_EQ(layered_MIP_caller_install_mip_obj(red_, &st_, nullptr, nullptr), 5);
  EXPECT_EQ(seen_.obj_calls, 1);
}

// A proposal becomes the loaded incumbent only when it is strictly better,
// integral and passes the full point check of the loaded model; the
// callback's result is returned either way.
TEST_F(Relay, ProposalsAreCheckedBeforeTheyBecomeTheIncumbent) {
  struct Case {
    const char *what;
    std::vector<double> point;
    double incumbent;
    bool installed;
  } cases[] = {
      {"feasible, integer at -1", {3, -1, 0}, 100, true},
      {"no better than the incumbent", {3, -1, 0}, 4, false},
      {"fractional integer column", {3, 2.7, 0}, 100, false},
      {"violates a row of the loaded model", {3, -1, 7}, 100, false},
      {"outside a bound of the loaded model", {5, -2, 0}, 100, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    set_incumbent(c.incumbent);
    seen_.proposal = c.point;
    EXPECT_EQ(layered_MIP_caller_install_mip(red_, &st_, nullptr, 0.0), 7);
    const ZQmipsol *s = m_->mipsol;
    if (c.installed) {
      EXPECT_EQ(s->MIPstatus, ZQ_STATUS_FEASIBLE);
      EXPECT_EQ(s->mip_obj, c.point[0] - c.point[1] - c.point[2]);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(s->mip_x[j], c.point[j]);
    } else {
      EXPECT_EQ(s->mip_obj, c.incumbent);
      EXPECT_EQ(s->mip_x[0], -99.0);
    }
  }
}

// A reduced model whose own reduced model evaluates through both relays:
// the evaluation bounds of the inner level reach those of the outer one, so
// the loaded evaluator runs under them. The inner level is made by hand:
// a model over the reduced columns and a stack holding only the identity
// column map.
TEST_F(Relay, NestedRelayPassesItsBoundsUp) {
  int rc = 0;
  ZQmodel *inner = ZQcreateModel(env_, &rc);
  ASSERT_NE(inner, nullptr);
  std::vector<double> c(nred_, 0.0), lb(nred_, 0.0), ub(nred_, 1.0), vals(nred_, 1.0);
  std::vector<int> beg(nred_ + 1), rows(nred_, 0), cols(nred_);
  for (int k = 0; k <= nred_; ++k) beg[k] = k;
  for (int k = 0; k < nred_; ++k) cols[k] = k;
  const double b = 1e6;
  ASSERT_EQ(ZQloadLPData(inner, 1, nred_, ZQ_MIN, 0.0, c.data(), &b, "L", nred_, beg.data(),
                         nullptr, vals.data(), rows.data(), lb.data(), ub.data()),
            0);
  poststack st2{};
  ASSERT_TRUE(allocate_poststack(&st2, 16));
  st2.norig = st2.nred = nred_;
  st2.model = red_;
  ASSERT_EQ(mrec::colmap::push(&st2, nred_, cols.data()), 1);
  ASSERT_EQ(mip_relay_install(inner, &st2), 0);
  // The inner level's bounds, distinct from the outer ones.
  double *elb = st2.valbuf + nred_, *eub = elb + nred_;
  for (int k = 0; k < nred_; ++k) elb[k] = 0.25 + k, eub[k] = 0.75 + k;
  std::vector<double> x(nred_, 0.0);
  double f = 0;
  int err = 0;
  FDE_presolve(inner, &st2, 0, -1, 1, x.data(), 1, nullptr, 0, &f, nullptr, &err);
  EXPECT_EQ(seen_.fde_calls, 1);
  const double *olb = st_.valbuf + st_.norig, *oub = olb + st_.norig;
  for (int k = 0; k < nred_; ++k) {
    EXPECT_EQ(olb[st_.colmap[k]], 0.25 + k) << k;
    EXPECT_EQ(oub[st_.colmap[k]], 0.75 + k) << k;
  }
  deallocate_poststack(&st2);
  ZQdeleteModel(&inner);
}

// The same model with the objective term x2^2 (diagonal value 2).
class RelayQuadratic : public Relay {
 protected:
  void load_extra() override {
    const int r = -1, c = 2;
    const double v = 2.0;
    ASSERT_EQ(ZQloadQCData(m_, 1, &r, &c, &c, &v), 0);
  }
  // Reduced index of loaded column j, -1 when it was removed.
  int reduced_index(int j) const {
    for (int k = 0; k < nred_; ++k)
      if (st_.colmap[k] == j) return k;
    return -1;
  }
};

// A proposal is judged and installed by its whole objective in the loaded
// model: at (3, 1, 2) the linear part is 0 and x2^2 adds 4.
TEST_F(RelayQuadratic, ProposalsAreJudgedByTheirWholeObjective) {
  seen_.proposal = {3, 1, 2};
  set_incumbent(2.0);  // beaten by the linear part alone, not by the whole
  EXPECT_EQ(layered_MIP_caller_install_mip(red_, &st_, nullptr, 0.0), 7);
  EXPECT_EQ(m_->mipsol->mip_obj, 2.0);
  EXPECT_EQ(m_->mipsol->mip_x[0], -99.0);
  set_incumbent(100.0);
  EXPECT_EQ(layered_MIP_caller_install_mip(red_, &st_, nullptr, 0.0), 7);
  EXPECT_EQ(m_->mipsol->mip_obj, 4.0);
  EXPECT_EQ(m_->mipsol->mip_x[2], 2.0);
}

// Rows and an objective without evaluator terms are valued by the reduced
// model itself, quadratic terms included, without calling the loaded
// evaluator.
TEST_F(RelayQuadratic, ObjectiveWithoutEvaluatorTermsKeepsItsQuadraticPart) {
  const int k2 = reduced_index(2);
  ASSERT_GE(k2, 0);
  ASSERT_EQ(ZQallocateSolution(red_), 0);
  ASSERT_NE(red_->sol, nullptr);
  std::vector<double> x(nred_, 0.0);
  x[k2] = 2.0;
  double f = 0, linear = red_->objconst;
  for (int k = 0; k < nred_; ++k) linear += red_->cost[k] * x[k];
  int err = 0;
  ASSERT_EQ(FDE_presolve(red_, &st_, 0, -1, 1, x.data(), 1, nullptr, 0, &f, nullptr, &err), 0);
  EXPECT_EQ(seen_.fde_calls, 0);
  EXPECT_DOUBLE_EQ(f, linear + 4.0);
}

}  // namespace
