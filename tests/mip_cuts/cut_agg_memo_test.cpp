// The aggregation families' memo shared by the drivers over the dispatcher's
// calls: a second env (another driver) trying a row the first one tried at
// the same point gets the first trial's record back; a memo made at another
// point (or other values at the same address), under other bounds or column
// marks, at another filed-cut count or for another counter is emptied
// before another env reads it.
#include <functional>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class CutAggMemoTest : public AggCutTest {
 protected:
  // The row 2 z - x + 3 w <= 3 over z in [0, 3], x in [0, 10], w in [0, 3].
  void prepare_row() {
    DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}}, {1, 1, 1});
    d.ub = {3, 10, 3};
    prepare(d, "ICI");
  }

  // Loads d with the column types and sets up the cut record at the
  // relaxation's point.
  void prepare(const DenseMip &d, const char *types) {
    load(d, types);
    ASSERT_EQ(solve_relaxation(), 2);
    setup_pass(&cg_, &best_, &bind_, &bval_, 8);
  }

  // One trial of the row (right-hand side rhs) in env E at point x (the
  // memo on unless `memo` is false).
  cut_record trial(agg_env &E, const double *x, int *counter, bool memo = true, double rhs = 3) {
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, x, 1e-3, 256 | 64, 1000, counter);
    E.memo.on = memo;
    E.nnz = 3, E.rhs = rhs;
    E.idx[0] = 0, E.coef[0] = 2, E.idx[1] = 1, E.coef[1] = -1, E.idx[2] = 2, E.coef[2] = 3;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E, 1, 0, 1);
    return cut_record::of(best_);
  }
};

TEST_F(CutAggMemoTest, DriversShareTheRecordsOfTheirRowsWhileTheirInputsStay) {
  prepare_row();
  std::vector<double> p1 = {0.75, 0, 0.5};
  const std::vector<double> p2 = p1;
  int filed = 0, other = 0;
  agg_memo shared;
  ctx_.agg_memo_shared = &shared;
  agg_env first, second;
  const cut_record r1 = trial(first, p1.data(), &filed);
  ASSERT_EQ(r1.sense, 1);
  EXPECT_EQ(shared.entries.size(), 1u);
  EXPECT_TRUE(first.memo.entries.empty());  // the env's own memo is not used
  EXPECT_EQ(trial(second, p1.data(), &filed), r1);
  EXPECT_EQ(shared.entries.size(), 1u);  // served
  const double ub2 = cg_.col_ub[2];
  struct {
    const char *what;
    std::function<void()> change;
    const double *x;
    int *counter;
  } cases[] = {
      {"new values at the same address",
       [&] {
         p1 = {0.9, 0, 0.5};
       },
       p1.data(), &filed},
      {"the same values at another address", [] {}, p2.data(), &filed},
      {"a bound moved outside the funnel", [&] { cg_.col_ub[2] = 0.5; }, p1.data(), &filed},
      {"the bound back", [&] { cg_.col_ub[2] = ub2; }, p1.data(), &filed},
      {"a column mark", [&] { cg_.col_flags[2] ^= 0x80; }, p1.data(), &filed},
      {"another counter", [] {}, p1.data(), &other},
      {"a filed cut", [&] { ++filed; }, p1.data(), &filed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    ctx_.agg_memo_shared = nullptr;
    agg_env plain;
    const cut_record fresh = trial(plain, c.x, c.counter, false);
    ctx_.agg_memo_shared = &shared;
    agg_env E;
    EXPECT_EQ(trial(E, c.x, c.counter), fresh);
    EXPECT_EQ(shared.entries.size(), 1u);  // emptied, then the new trial kept
    EXPECT_EQ(trial(second, c.x, c.counter), fresh);
    EXPECT_EQ(shared.entries.size(), 1u);
  }
  cg_.col_flags[2] ^= 0x80;
  // A bound moved by the funnel: the memo must not serve the old record.
  ASSERT_EQ(cut_apply_int_bound(&ctx_, 0, false, 1.0, nullptr), 1);
  ctx_.agg_memo_shared = nullptr;
  agg_env plain;
  const cut_record moved = trial(plain, p1.data(), &filed, false);
  ctx_.agg_memo_shared = &shared;
  EXPECT_EQ(trial(first, p1.data(), &filed), moved);
  EXPECT_EQ(trial(second, p1.data(), &filed), moved);
  ctx_.agg_memo_shared = nullptr;
}

// Within one driver call the cuts the driver files leave the families'
// inputs as they were: the env's records stay and are what a fresh trial
// gives after the filing. A bound the funnel moved, the next call of the
// same env, or a trial of another driver in between still empty them.
TEST_F(CutAggMemoTest, CutsTheDriverFilesKeepItsRecordsForTheRestOfTheCall) {
  prepare_row();
  const std::vector<double> p = {0.75, 0, 0.5};
  int filed = 0;
  // Row a is the fixture's row, row b its first two terms.
  auto offer = [&](agg_env &E, bool full) {
    E.nnz = full ? 3 : 2, E.rhs = full ? 3 : 2;
    E.idx[0] = 0, E.coef[0] = 2, E.idx[1] = 1, E.coef[1] = -1, E.idx[2] = 2, E.coef[2] = 3;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E, 1, 0, 1);
    return cut_record::of(best_);
  };
  auto start = [&](agg_env &E) {
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, p.data(), 1e-3, 256 | 64, 1000, &filed);
    E.memo.on = true;
  };
  auto fresh = [&](bool full) {
    ctx_.agg_memo_shared = nullptr;
    agg_env plain;
    start(plain);
    plain.memo.on = false;
    return offer(plain, full);
  };
  auto file_one = [&] {
    const int ind[2] = {0, 2};
    const double val[2] = {1, 1};
    ASSERT_EQ(
        bnb_add_cut(&ctx_, 1000, 1, 2, ind, val, b_.zero_tol, 5, &filed, 0, nullptr, 0, "FLOW"),
        CUT_FILED);
  };
  agg_memo shared;
  agg_env E, other;
  const cut_record a = fresh(true), b = fresh(false);
  ASSERT_EQ(a.sense, 1);
  ctx_.agg_memo_shared = &shared;
  start(E);
  EXPECT_EQ(offer(E, true), a);
  EXPECT_EQ(offer(E, false), b);
  ASSERT_EQ(shared.entries.size(), 2u);
  file_one();
  EXPECT_EQ(filed, 1);
  EXPECT_EQ(offer(E, true), a);
  EXPECT_EQ(shared.entries.size(), 2u);  // served
  EXPECT_EQ(fresh(true), a);             // and what the families give after the filing
  ctx_.agg_memo_shared = &shared;
  struct {
    const char *what;
    std::function<void()> between;
  } cases[] = {
      {"the next call of the env", [&] { file_one(), start(E); }},
      {"another driver's trial", [&] { start(other), offer(other, false), file_one(); }},
      {"a bound the funnel moved",
       [&] { ASSERT_EQ(cut_apply_int_bound(&ctx_, 0, false, 1.0, nullptr), 1); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    offer(E, false);
    ASSERT_EQ(shared.entries.size(), 2u);
    c.between();
    const cut_record now = fresh(true);
    ctx_.agg_memo_shared = &shared;
    EXPECT_EQ(offer(E, true), now);
    EXPECT_EQ(shared.entries.size(), 1u);  // emptied, then the new trial kept
  }
  ctx_.agg_memo_shared = nullptr;
}

// A basis round between two dispatcher calls may shrink a row's slack
// bound in place (no bound move, no filed cut): the families read it for
// the row's slack term, so the next driver must not get the old record.
TEST_F(CutAggMemoTest, ARowSlackBoundShrunkBetweenCallsEmptiesTheMemo) {
  prepare_row();
  const std::vector<double> p = {0.75, 0, 0.5};
  int filed = 0;
  auto trial_with_slack = [&](bool memo) {
    agg_env E;
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, p.data(), 1e-3, 256 | 64, 1000, &filed);
    E.memo.on = memo;
    E.nnz = 3, E.rhs = 3;
    E.idx[0] = 0, E.coef[0] = 2, E.idx[1] = 1, E.coef[1] = -1, E.idx[2] = 2, E.coef[2] = 3;
    E.path = {0};
    E.mult[0] = 1;  // the row's own slack term
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E, 1, 1, 1);
    E.mult[0] = 0;
    return cut_record::of(best_);
  };
  agg_memo shared;
  ctx_.agg_memo_shared = &shared;
  const cut_record wide = trial_with_slack(true);
  ASSERT_EQ(shared.entries.size(), 1u);
  b_.row_slack_ub[0] = 0.5;
  ctx_.agg_memo_shared = nullptr;
  const cut_record shrunk = trial_with_slack(false);
  ASSERT_NE(shrunk, wide);  // the bound matters to the families
  ctx_.agg_memo_shared = &shared;
  EXPECT_EQ(trial_with_slack(true), shrunk);
  ctx_.agg_memo_shared = nullptr;
}

// A trial whose one-term candidate becomes a derived bound is not kept, and
// a bound list that changed empties the memo: a served trial must leave the
// list as the trial would (the round loop empties it between rounds at the
// same point).
TEST_F(CutAggMemoTest, TrialsThatDeriveBoundsLeaveTheListAsTheComputationWould) {
  DenseMip d = make_dense_mip(2, 0, 1, {{{2, 0}, 'L', 3}}, {1, 1});
  d.ub = {3, 3};
  prepare(d, "II");
  const std::vector<double> point = {1.5, 0};
  agg_memo shared;
  ctx_.agg_memo_shared = &shared;
  int filed = 0;
  auto run = [&] {
    agg_env E;
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, point.data(), 1e-3, 256 | 64, 1000, &filed);
    E.memo.on = true;
    E.nnz = 1, E.rhs = 3, E.idx[0] = 0, E.coef[0] = 2;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E, 1, 0, 1);
  };
  best_.bounds.bound_count = 0;
  run();
  ASSERT_EQ(best_.bounds.bound_count, 1);  // z <= 1
  EXPECT_EQ(best_.bounds.value[0], 1.0);
  EXPECT_TRUE(shared.entries.empty());  // the trial added to the list
  run();
  EXPECT_EQ(best_.bounds.bound_count, 1);
  EXPECT_EQ(shared.entries.size(), 1u);  // the list as it was: kept
  run();
  EXPECT_EQ(shared.entries.size(), 1u);  // served
  best_.bounds.bound_count = 0;          // the next round
  run();
  EXPECT_EQ(best_.bounds.bound_count, 1);
  EXPECT_TRUE(shared.entries.empty());
  ctx_.agg_memo_shared = nullptr;
}

// A generation of entries that grew the table past its first size is
// followed by one that starts in a table of that size again: its rows are
// kept and served there, and none of the old generation's is served.
TEST_F(CutAggMemoTest, ANewGenerationStartsInATableOfTheFirstSize) {
  prepare_row();
  const std::vector<double> p = {0.75, 0, 0.5};
  int filed = 0;
  agg_memo shared;
  ctx_.agg_memo_shared = &shared;
  agg_env E;
  const int rows = static_cast<int>(agg_memo::kFirstSlots);  // grows the table twice
  for (int i = 0; i < rows; ++i) trial(E, p.data(), &filed, true, 3 + 1e-3 * i);
  ASSERT_EQ(shared.entries.size(), static_cast<size_t>(rows));
  ASSERT_GT(shared.table.size(), agg_memo::kFirstSlots);
  ++filed;  // the next trial empties the memo
  for (double rhs : {3.0, 3.5}) {
    SCOPED_TRACE(rhs);
    ctx_.agg_memo_shared = nullptr;
    agg_env plain;
    const cut_record fresh = trial(plain, p.data(), &filed, false, rhs);
    ctx_.agg_memo_shared = &shared;
    const size_t before = rhs == 3.0 ? 0 : 1;
    EXPECT_EQ(trial(E, p.data(), &filed, true, rhs), fresh);
    EXPECT_EQ(shared.entries.size(), before + 1);  // made anew, not served from the old one
    EXPECT_EQ(shared.table.size(), agg_memo::kFirstSlots);
    EXPECT_EQ(trial(E, p.data(), &filed, true, rhs), fresh);
    EXPECT_EQ(shared.entries.size(), before + 1);  // served
  }
  ctx_.agg_memo_shared = nullptr;
}

// The dispatcher keeps the memo in the cut context over its calls.
TEST_F(CutAggMemoTest, DispatcherKeepsTheMemoOverItsCalls) {
  prepare_row();
  ASSERT_EQ(bnb_init_solve(&b_), 0);
  setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
  const size_t n = b_.lp.n, m = b_.lp.m;
  std::vector<int> ind(4 * (n + m + 1) + 64);
  std::vector<double> val(4 * (n + m + 1) + 64);
  cut_buffers bufs{};
  bufs.ind = ind.data(), bufs.val = val.data();
  bufs.ind_cap = static_cast<int>(ind.size()), bufs.val_cap = static_cast<int>(val.size());
  int round = 0, budget = 100, err = 0;
  find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, 256 | 64, &stats_, b_.relax.x, &cg_, &best_, &err);
  EXPECT_EQ(err, 0);
  ASSERT_TRUE(ctx_.agg_memo_kept);
  EXPECT_EQ(ctx_.agg_memo_kept->owner, &ctx_);
  EXPECT_EQ(ctx_.agg_memo_shared, nullptr);  // only inside a call
  const agg_memo *kept = ctx_.agg_memo_kept.get();
  find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, 256 | 64, &stats_, b_.relax.x, &cg_, &best_, &err);
  EXPECT_EQ(ctx_.agg_memo_kept.get(), kept);
  // A copy of the context gets a memo of its own.
  cut_ctx copy = ctx_;
  find_cuts(&copy, &bufs, &round, &budget, 1e-3, 256 | 64, &stats_, b_.relax.x, &cg_, &best_, &err);
  EXPECT_NE(copy.agg_memo_kept.get(), kept);
  EXPECT_EQ(ctx_.agg_memo_kept.get(), kept);
}

}  // namespace
}  // namespace tarvo_test
