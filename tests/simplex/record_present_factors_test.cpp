// Factors kept at the moment a basis is handed out. Strong branching takes
// a node's basis while the work record holds its factors; when those are
// what a reload of the basis would factorise (the heading a reload makes,
// a clean factorisation at the engine's present pivot tolerance) the record
// keeps them at once, and the first reload takes them instead of
// factorising. A trial from such a reload must run bit for bit as a trial
// from a factorisation does; factors a reload would not make are not kept.
// The basic values and point computed on kept factors are kept with them
// and serve a reload at the same bounds.
#include <bit>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "model/basis_services.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

// A trial that halves a basic column's upper bound needs pivots here.
Lp trial_lp() { return random_boxed_lp(11, 10, 18, 0.35); }

struct Outcome {
  int status = -1, iters = 0;
  std::vector<std::uint64_t> x, y;
  std::vector<int> cb, rb;
};

std::vector<std::uint64_t> bits(const std::vector<double> &v) {
  std::vector<std::uint64_t> b;
  for (double d : v) b.push_back(std::bit_cast<std::uint64_t>(d));
  return b;
}

class RecordPresentFactors : public SimplexTest {
 protected:
  void TearDown() override {
    if (model_ && model_->SplexPam_) model_->SplexPam_->inMIP = 0;
    SimplexTest::TearDown();
  }
  Outcome solve() {
    Outcome o;
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &o.status), 0);
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_SIM_ITER, &o.iters), 0);
    std::vector<double> x(model_->nvars), y(model_->ncons);
    EXPECT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
    EXPECT_EQ(ZQgetDualSolution(model_, y.data()), 0);
    o.x = bits(x);
    o.y = bits(y);
    o.cb.assign(model_->nvars, 0);
    o.rb.assign(model_->ncons, 0);
    EXPECT_EQ(ZQgetBasis(model_, o.cb.data(), o.rb.data()), 0);
    return o;
  }
  // A trial as strong branching makes one: column j's upper bound lowered,
  // the model solved, the bound given back.
  Outcome trial(int j, double ub) {
    const double ub0 = model_->ub[j];
    EXPECT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &ub), 0);
    Outcome o = solve();
    EXPECT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &ub0), 0);
    return o;
  }
  // The model solved in a search with its work record in place; its
  // optimal statuses in cb/rb and a basic column j with the positive value xj.
  void start() {
    ASSERT_EQ(load(trial_lp()), 0);
    model_->SplexPam_->inMIP = 1;
    const Outcome at = solve();
    ASSERT_EQ(at.status, ZQ_STATUS_BASIC_OPTIMAL);
    cb = at.cb;
    rb = at.rb;
    j = -1;
    for (int k = 0; k < model_->nvars && j < 0; ++k)
      if (at.cb[k] >= 0 && std::bit_cast<double>(at.x[k]) > 0.5)
        j = k, xj = std::bit_cast<double>(at.x[k]);
    ASSERT_GE(j, 0);
    ASSERT_NE(model_->glp_, nullptr);
  }
  std::vector<int> cb, rb;
  int j = -1;
  double xj = 0;
};

void expect_same(const Outcome &a, const Outcome &b, const char *what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.iters, b.iters) << what;
  EXPECT_EQ(a.cb, b.cb) << what;
  EXPECT_EQ(a.rb, b.rb) << what;
  EXPECT_EQ(a.x, b.x) << what;
  EXPECT_EQ(a.y, b.y) << what;
}

// The factors a reload made are kept when the basis is taken; the trial
// after the next reload (which takes them) runs as the trial after a
// factorisation of the basis does, the first trial included, and the
// condition figures are those of a factorisation.
TEST_F(RecordPresentFactors, AReloadTakingFactorsKeptAtTakeTrialsAsAFactorisationDoes) {
  ASSERT_NO_FATAL_FAILURE(start());
  glp *g = model_->glp_;
  // Loaded with keeping off: a factorisation of the heading a load makes.
  ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
  ASSERT_EQ(model_->glp_, g);
  const double cond[3] = {g->cond2est, ZQI_lu_cond4est(g), g->rcond};
  ASSERT_TRUE(spx_record_keep_present_factors(g));
  const Outcome fresh = trial(j, xj / 2);
  ASSERT_EQ(fresh.status, ZQ_STATUS_BASIC_OPTIMAL);
  ASSERT_GT(fresh.iters, 0);
  model_keep_loaded_factors(model_, 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    EXPECT_EQ(g->cond2est, cond[0]);
    EXPECT_EQ(ZQI_lu_cond4est(g), cond[1]);
    EXPECT_EQ(g->rcond, cond[2]);
    expect_same(trial(j, xj / 2), fresh, "trial after the reload");
  }
  model_keep_loaded_factors(model_, 0);
}

// Factors a reload would not make are not kept, and the next reload runs
// as a factorisation does: a heading out of index order (a reload sorts
// it), factors of another heading than the one held, a pivot tolerance
// moved since the factorisation.
TEST_F(RecordPresentFactors, FactorsAReloadWouldNotMakeAreNotKept) {
  enum class Spoil { HeadingOrder, FactorsBehind, ToleranceMoved };
  for (const Spoil s : {Spoil::HeadingOrder, Spoil::FactorsBehind, Spoil::ToleranceMoved}) {
    SCOPED_TRACE(static_cast<int>(s));
    ASSERT_NO_FATAL_FAILURE(start());
    glp *g = model_->glp_;
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_GE(g->m, 2);
    auto swap_first_two = [&] {
      std::swap(g->rbas[0], g->rbas[1]);
      g->cbas[g->rbas[0]] = 0;
      g->cbas[g->rbas[1]] = 1;
    };
    switch (s) {
      case Spoil::HeadingOrder:
        swap_first_two();
        ASSERT_EQ(spx_factor(g), 0);
        break;
      case Spoil::FactorsBehind:
        // Factors of the swapped heading under the heading a reload makes.
        swap_first_two();
        ASSERT_EQ(spx_factor(g), 0);
        swap_first_two();
        break;
      case Spoil::ToleranceMoved: {
        double piv = 0, moved = 0;
        ASSERT_EQ(ZQI_lu_get_dpar(g, 1103, &piv), 0);
        ASSERT_EQ(ZQI_lu_set_dpar(g, 1103, 0.9), 0);
        ASSERT_EQ(ZQI_lu_get_dpar(g, 1103, &moved), 0);
        ASSERT_NE(moved, piv);
        break;
      }
    }
    EXPECT_FALSE(spx_record_keep_present_factors(g));
    // A reload while keeping, which would take factors wrongly kept, and
    // one after keeping went off (a factorisation at the present settings).
    model_keep_loaded_factors(model_, 1);
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    const Outcome kept = trial(j, xj / 2);
    model_keep_loaded_factors(model_, 0);
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    expect_same(kept, trial(j, xj / 2), "trial after the reload");
    model_->SplexPam_->inMIP = 0;
    renew();
  }
}

// The values kept with the factors serve a reload only at the bounds they
// came from: after every reload the record's basic values, point and
// infeasibility count are those a computation on its factors gives, as a
// nonbasic column's lower bound moves and comes back (twice at each value,
// so that a reload after a moved bound finds values of its own kept).
TEST_F(RecordPresentFactors, AReloadsValuesFollowTheBoundsTheyCameFrom) {
  ASSERT_NO_FATAL_FAILURE(start());
  glp *g = model_->glp_;
  int c = -1;
  for (int k = 0; k < model_->nvars && c < 0; ++k)
    if (cb[k] == ZQ_BASTYPE_ATLO && model_->ub[k] > 1) c = k;
  ASSERT_GE(c, 0);
  model_keep_loaded_factors(model_, 1);
  for (const double lo : {0.0, 0.0, 0.5, 0.5, 0.0, 0.0}) {
    SCOPED_TRACE(lo);
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &c, &lo), 0);
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    const int m = g->m, N = g->n + g->m;
    const double *point = spx_record_point(g);
    const std::vector<double> xbar(g->xbar, g->xbar + m), x(point, point + N);
    const int npinf = spx_record_npinf(g);
    std::vector<double> out(static_cast<size_t>(N));
    int np = -1;
    zqi_calc_primal(g, out.data(), 0, &np);
    EXPECT_EQ(np, npinf);
    EXPECT_EQ(bits(xbar), bits(std::vector<double>(g->xbar, g->xbar + m)));
    EXPECT_EQ(bits(x), bits(out));
  }
  model_keep_loaded_factors(model_, 0);
}

// The infeasibility count a reload leaves, read through the record, is the
// count of the values the reload gave, over a table of reloads that move
// it both ways (a slack basis with the columns at their upper bounds,
// infeasible here, and the optimal basis), with keeping on and off and a
// reload of the basis just loaded (which takes the kept values).
TEST_F(RecordPresentFactors, AReloadsInfeasibilityCountIsThatOfItsValues) {
  ASSERT_NO_FATAL_FAILURE(start());
  glp *g = model_->glp_;
  const std::vector<int> scb(cb.size(), ZQ_BASTYPE_ATUP), srb(rb.size(), ZQ_BASTYPE_BAS);
  struct Load {
    bool slack, keep;
  };
  const Load loads[] = {{true, false}, {false, false}, {true, true}, {false, true},
                        {false, true}, {true, true},   {true, true}, {false, false}};
  bool some_infeasible = false, some_feasible = false;
  for (const Load &l : loads) {
    SCOPED_TRACE(testing::Message() << (l.slack ? "slack" : "optimal") << " keep " << l.keep);
    model_keep_loaded_factors(model_, l.keep ? 1 : 0);
    ASSERT_EQ(
        ZQloadBasis(model_, l.slack ? scb.data() : cb.data(), l.slack ? srb.data() : rb.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    const int read = spx_record_npinf(g);
    std::vector<double> out(static_cast<size_t>(g->n + g->m));
    int np = -1;
    zqi_calc_primal(g, out.data(), 0, &np);
    EXPECT_EQ(read, np);
    (np > 0 ? some_infeasible : some_feasible) = true;
  }
  model_keep_loaded_factors(model_, 0);
  EXPECT_TRUE(some_infeasible);
  EXPECT_TRUE(some_feasible);
}

}  // namespace
}  // namespace spx_test
