// The row facts the aggregation engine reads its partner admission from:
// an engine call of its own reads the rows as they stand, and facts kept
// over a walk's engine calls are made again once a bound moved (a moved
// bound changes the right-hand sides with fixed columns moved out). The
// flow aggregation's partner choice reads its facts only when they were
// made for its tolerances and the bounds as they stand.
#include <string>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class CutAggFactsTest : public AggCutTest {
 protected:
  // Columns y0 (binary), x1, x2 (continuous), z3 (integer); the starting row
  // 3 y0 - x1 <= 1 and the equality x1 - x2 + z3 = 2, the only partner of
  // the pivot x1.
  void SetUp() override {
    AggCutTest::SetUp();
    DenseMip d =
        make_dense_mip(4, 0, 1, {{{3, -1, 0, 0}, 'L', 1}, {{0, 1, -1, 1}, 'E', 2}}, {1, 1, 1, 1});
    d.ub = {1, 10, 10, 5};
    load(d, "BCCI");
    ASSERT_EQ(solve_relaxation(), 2);
    setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(d.n) + d.m + 1);
    slack_ = {1.5, 0};
  }

  void init(agg_env &E) {
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, point_.data(), 1e-3, 256 | 64, 1000, &filed_);
    E.slack = slack_.data();
    E.pass_no = 0, E.call_no = 0, E.agg_steps = -1, E.slack_track = 0;
  }

  // One engine call on the starting row in env E: its result and the row
  // it leaves (dense by column).
  std::pair<int, std::vector<double>> engine_call(agg_env &E) {
    E.nnz = 2, E.idx[0] = 0, E.coef[0] = 3, E.idx[1] = 1, E.coef[1] = -1, E.rhs = 1;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    double work = 0;
    const int got = gen_agg_cov(E, 0, &work);
    std::vector<double> row(4, 0.0);
    for (int p = 0; p < E.nnz; ++p) row[E.idx[p]] += E.coef[p];
    return {got, row};
  }

  // The call of a fresh env under the inputs as they stand.
  std::pair<int, std::vector<double>> fresh_call() {
    agg_env F;
    init(F);
    return engine_call(F);
  }

  const std::vector<double> point_ = {0, 0.5, 0.5, 2};
  std::vector<double> slack_;
};

TEST_F(CutAggFactsTest, EngineCallOfItsOwnReadsTheRowsAsTheyStand) {
  init(E_);
  const auto partnered = engine_call(E_);
  ASSERT_EQ(partnered.first, 1);  // x1 eliminated through the equality
  EXPECT_EQ(partnered.second[1], 0.0);
  slack_[1] = 0.5;  // the equality is violated at the point: no partner
  const auto fresh = fresh_call();
  ASSERT_NE(fresh, partnered);
  EXPECT_EQ(engine_call(E_), fresh);
}

TEST_F(CutAggFactsTest, FactsKeptOverAWalkAreMadeAgainAfterABoundMove) {
  init(E_);
  E_.facts_owned = true;  // as a walk holds them over its engine calls
  const auto partnered = engine_call(E_);
  ASSERT_EQ(partnered.first, 1);
  EXPECT_EQ(engine_call(E_), partnered);
  cg_.row_rhs[1] = 1e9;  // a right-hand side no partner may have
  ++ctx_.bound_moves;
  const auto fresh = fresh_call();
  ASSERT_NE(fresh, partnered);
  EXPECT_EQ(engine_call(E_), fresh);
  E_.facts_owned = false;
}

TEST_F(CutAggFactsTest, FlowPartnerChoiceReadsFactsOnlyForItsTolerancesAndBounds) {
  init(E_);
  ASSERT_NE(b_.relax.rowdual, nullptr);
  b_.relax.rowdual[1] = 5e-4;  // binding for a tolerance of 1e-5, not for 1e-3
  E_.nnz = 2, E_.idx[0] = 0, E_.coef[0] = 3, E_.idx[1] = 1, E_.coef[1] = -1, E_.rhs = 1;
  E_.pos[0] = 1, E_.pos[1] = 2;
  auto partner = [&](double gTol) {
    int rejected = 0;
    return find_irow_elim_j(E_, 1, -1, 1, 1e-4, gTol, 1e-3, 50, 0, 0, &rejected);
  };
  ASSERT_EQ(partner(1e-5), 1);
  ASSERT_EQ(partner(1e-3), -1);
  E_.flow_facts_owned = true;
  flow_facts_for(E_, 1e-5, 1e-3);
  EXPECT_EQ(partner(1e-5), 1);
  EXPECT_EQ(partner(1e-3), -1);  // facts of another tolerance are not read
  const double rhs = cg_.row_rhs[1];
  cg_.row_rhs[1] = 1e9;  // a right-hand side no partner may have, after a bound move
  ++ctx_.bound_moves;
  EXPECT_EQ(partner(1e-5), -1);
  flow_facts_for(E_, 1e-5, 1e-3);
  EXPECT_EQ(partner(1e-5), -1);
  cg_.row_rhs[1] = rhs;
  E_.flow_facts_owned = E_.flow_facts_ready = false;
  E_.pos[0] = E_.pos[1] = 0;
}

}  // namespace
}  // namespace tarvo_test
