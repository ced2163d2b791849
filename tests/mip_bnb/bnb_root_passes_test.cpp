// Root passes after the cut rounds: probing, bound tightening and a
// re-solve of the root move the root relaxation up while the reduced costs
// kept for the tree's fixings still come from the earlier solve. The model
// below (found by the scan-back hunt) lost its optimum -41 to -39 when the
// re-solve's objective was paired with those older reduced costs; with the
// passes on and off the search must prove the enumerated optimum.
#include <cmath>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

DenseMip retighten_model() {
  const std::vector<DenseRow> rows = {
      {{-5, 1, 2, 7, 1, 5, 7}, 'G', -19.0 / 6},
      {{-5, -2, 1, 4, -1, -2, 4}, 'G', -13.0 / 6},
      {{-3, 3, 4, -3, 3, 2, -3}, 'G', -2.5},
      {{-1, 6, -2, -5, 0, -2, 0}, 'E', 2},
  };
  DenseMip d = make_dense_mip(7, 0, 1, rows, {0, -6, -6, -6, -6, -1, -3}, 1);
  d.ub = {4, 3, 3, 1, 1, 3, 1};
  return d;
}

class RootPasses : public BnbTest {
 protected:
  // Load, solve, unload with the passes switched as asked.
  bnb_run solve(bool passes) {
    bnb_run r;
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    r.rc = bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                    nullptr, msg);
    b.root_retighten = passes ? 1 : 0;
    // The nodes' objective cuts solve their nodes again as well; without
    // them the count of solves below tells the root passes' re-solve apart.
    b.cutlevel_tree &= ~2048;
    if (r.rc == 0) r.rc = bnb_solve(&b, 1);
    r.lp_solves = b.lp_solves;
    bnb_unload(&b);
    r.mip_status = model_->mipsol->MIPstatus;
    r.obj = model_->mipsol->mip_obj;
    r.bound = model_->mipsol->mip_bestbound;
    r.x.assign(model_->mipsol->mip_x, model_->mipsol->mip_x + model_->nvars);
    return r;
  }
};

TEST_F(RootPasses, ReSolvedRootKeepsTheOptimumUnderEveryNodeRule) {
  const DenseMip d = retighten_model();
  ASSERT_EQ(*oracle_optimum(d), -41);
  for (int rule = 1; rule <= 7; ++rule) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NODESELRULE, rule);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERMODE, 4);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TREEREORDERLEVEL, 0);
    plain();
    load(d);
    const bnb_run on = solve(true), off = solve(false);
    for (const bnb_run *r : {&on, &off}) {
      ASSERT_EQ(r->rc, 0) << "rule " << rule;
      EXPECT_EQ(r->mip_status, ZQ_STATUS_OPTIMAL) << "rule " << rule;
      EXPECT_NEAR(r->obj, -41, 1e-9) << "rule " << rule;
      EXPECT_NEAR(r->bound, -41, 1e-6) << "rule " << rule;
      EXPECT_TRUE(oracle_feasible(d, r->x, 1e-6)) << "rule " << rule;
    }
    // The passes re-solved the root at least once more.
    EXPECT_GT(on.lp_solves, off.lp_solves) << "rule " << rule;
  }
}

}  // namespace
}  // namespace tarvo_test
