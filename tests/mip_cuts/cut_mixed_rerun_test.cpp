// A separation of the round loop that follows one which filed nothing, with
// only the tolerances moved in between, does not run the mixed-row family
// again (its tolerance is the base one): what the later separation files,
// counts and keeps must be what a separation that runs the family again
// gives. Any change between the two separations the family reads (the
// point, a bound, a link, a filed cut, the base tolerance, the marks, a
// derived bound) makes it run again.
#include <cstring>
#include <functional>
#include <vector>

#include "mip/cuts/cut_loop.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class MixedRerunTest : public AggCutTest {
 protected:
  void TearDown() override {
    L_.mixed_kept.reset();
    AggCutTest::TearDown();
  }

  // A variable upper bound x <= 10 y next to two mixed rows over it.
  static DenseMip model() {
    DenseMip d = make_dense_mip(
        4, 0, 1, {{{2, -1, 3, 1}, 'L', 3}, {{0, 1, 0, -10}, 'L', 0}, {{1, 1, 2, 0}, 'L', 4}},
        {1, 1, 1, 1});
    d.ub = {3, 10, 3, 1};
    return d;
  }

  // The model loaded again, its relaxation solved and the loop's records
  // set up over it at point x (the slacks follow the point).
  void prepare(const std::vector<double> &x) {
    if (loaded_) {
      delete_cutgenar(&cg_);
      cg_ = cutgenar{};
      ASSERT_TRUE(fresh_model());
    }
    load(model(), "ICIB");
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_EQ(bnb_init_solve(&b_), 0);
    const size_t n = b_.lp.n, m = b_.lp.m;
    setup_pass(&cg_, &best_, &bind_, &bval_, n + m + 1);
    move_point(x);
    ind_.assign(4 * (n + m + 1) + 64, 0), val_.assign(4 * (n + m + 1) + 64, 0.0);
    bufs_ = cut_buffers{};
    bufs_.ind = ind_.data(), bufs_.val = val_.data();
    bufs_.ind_cap = static_cast<int>(ind_.size()), bufs_.val_cap = static_cast<int>(val_.size());
    stats_ = cut_stats{};
    best_.bounds.bound_count = best_.bounds.bound_count2 = 0;
    L_ = cut_loop{};
    cut_loop_defaults(L_);
    L_.ctx = &ctx_, L_.stats = &stats_, L_.cg = &cg_, L_.bufs = &bufs_, L_.best = &best_;
    L_.cut_level = level_, L_.budget = 100, L_.reserve = 0;
    L_.base_tol = 1e-3, L_.tol = 0.25, L_.tol2 = 0.25;
  }

  // Writes x into the relaxation record, with the row slacks it gives.
  void move_point(const std::vector<double> &x) {
    std::copy(x.begin(), x.end(), b_.relax.x);
    for (int i = 0; i < d_.m; ++i) {
      double act = 0;
      for (int j = 0; j < d_.n; ++j) act += d_.at(i, j) * x[j];
      b_.relax.slack[i] = d_.rhs[i] - act;
    }
  }

  // What a separation filed, counted and kept.
  struct outcome {
    int round, err;
    std::vector<unsigned char> stats;
    cut_record best;
    int bounds;
    std::vector<pooled_cut> pool;
    std::vector<double> lb, ub;
    bool operator==(const outcome &o) const {
      if (round != o.round || err != o.err || stats != o.stats || !(best == o.best) ||
          bounds != o.bounds || lb != o.lb || ub != o.ub || pool.size() != o.pool.size())
        return false;
      for (size_t k = 0; k < pool.size(); ++k)
        if (pool[k].coef != o.pool[k].coef || pool[k].sense != o.pool[k].sense ||
            pool[k].rhs != o.pool[k].rhs || pool[k].cls != o.pool[k].cls)
          return false;
      return true;
    }
  };

  // One separation of the loop at its settings; `unchanged` is the loop's
  // word. The derived bounds stay (the loop empties them as a round begins).
  outcome separate(bool unchanged) {
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    int round = 0, err = 0;
    find_cuts_loop(L_, &round, unchanged, &err);
    outcome o{round,         err, {}, cut_record::of(best_), best_.bounds.bound_count,
              pooled_cuts(), {},  {}};
    o.stats.resize(sizeof stats_);
    std::memcpy(o.stats.data(), &stats_, sizeof stats_);
    o.lb.assign(b_.lb, b_.lb + d_.n), o.ub.assign(b_.ub, b_.ub + d_.n);
    return o;
  }

  // A first separation at x that files nothing, then `change`, then a
  // second one at the tolerances the loop lowers to when a round found
  // nothing, given the loop's word or not; the second's outcome and
  // whether it left the mixed-row family out.
  std::pair<outcome, bool> two_separations(const std::vector<double> &x,
                                           const std::function<void()> &change, bool word) {
    prepare(x);
    const outcome first = separate(false);
    EXPECT_EQ(first.round, 0);
    EXPECT_TRUE(first.pool.empty());
    EXPECT_EQ(first.bounds, 0);
    // As the loop begins a round: no derived bound yet.
    best_.bounds.bound_count = best_.bounds.bound_count2 = 0;
    change();
    L_.tol = L_.base_tol, L_.tol2 = 10 * b_.cut_tol, L_.tol_cut = 1;
    const long before = mixed_reruns_saved(L_);
    const outcome second = separate(word);
    return {second, mixed_reruns_saved(L_) > before};
  }

  cut_buffers bufs_{};
  std::vector<int> ind_;
  std::vector<double> val_;
  cut_loop L_{};
  int level_ = 57342;  // the families of the separations
};

TEST_F(MixedRerunTest, SecondSeparationAtAnUnchangedStateFilesWhatARunOfTheFamilyFiles) {
  // At p the first separation (tolerance 0.25) files nothing; at q the
  // mixed-row family files a cut at the base tolerance.
  const std::vector<double> p{1, 0, 0, 0}, q{0.75, 0, 0.5, 0.2};
  std::vector<double> moved = q;
  struct {
    const char *what;
    std::function<void()> change;
    bool left_out;  // the second separation may leave the family out
  } cases[] = {
      {"only the tolerances", [] {}, true},
      {"the point at the same address", [&] { move_point(moved); }, false},
      {"the point alone", [&] { b_.relax.x[2] = 0.5; }, false},
      {"a bound", [&] { cg_.col_ub[2] = 1; }, false},
      {"a link", [&] { cg_.ivub_link[1] = 0; }, false},
      {"a row's slack", [&] { b_.relax.slack[1] += 0.5; }, false},
      {"a dual", [&] { b_.relax.rowdual[0] -= 1; }, false},
      {"a filed cut",
       [&] {
         const int ind[2] = {0, 2};
         const double val[2] = {1, 1};
         int filed = 0;
         ASSERT_EQ(
             bnb_add_cut(&ctx_, 100, 1, 2, ind, val, b_.zero_tol, 5, &filed, 0, nullptr, 0, "FLOW"),
             CUT_FILED);
       },
       false},
      {"the base tolerance", [&] { L_.base_tol = 1e-4; }, false},
      {"a column mark", [&] { ctx_.col_pass[1] ^= CUT_MARK_DISAGG; }, false},
      {"a derived bound", [&] { ASSERT_EQ(bound_list_put(&best_.bounds, 1, 2, 2.0), 1); }, false},
      {"the budget", [&] { --L_.budget; }, false},
  };
  // Every family, and the mixed-row families alone (the row walk before
  // them then reacts to few of the changes).
  for (const int level :
       {57342, CUT_LEVEL_GOMORY | CUT_LEVEL_KNAPSACK_COVER | CUT_LEVEL_FLOW_COVER}) {
    SCOPED_TRACE(level);
    level_ = level;
    int filed = 0;
    for (const auto &c : cases) {
      SCOPED_TRACE(c.what);
      const auto [want, ran_out] = two_separations(p, c.change, false);
      EXPECT_FALSE(ran_out) << "without the loop's word the family always runs";
      const auto [got, left_out] = two_separations(p, c.change, true);
      EXPECT_EQ(left_out, c.left_out);
      EXPECT_TRUE(got == want);
      filed += want.round > 0;
    }
    EXPECT_GE(filed, 1) << "a change lets the second separation file a cut";
  }
}

}  // namespace
}  // namespace tarvo_test
