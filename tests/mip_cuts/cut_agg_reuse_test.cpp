// An aggregation env kept over the dispatcher's calls is set up again by
// agg_env_init instead of being built anew. What it remembers of its last
// call (its memo, the tried row, the kept column verdicts) is tied to the
// address of the point and to the counts, which a later call may well meet
// again with other values behind them: a kept env must answer as a fresh
// one after the point, the bounds or the model changed.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class CutAggReuseTest : public AggCutTest {
 protected:
  void prepare(const DenseMip &d, const char *types) {
    if (loaded_) {
      delete_cutgenar(&cg_);
      cg_ = cutgenar{};
      ASSERT_TRUE(fresh_model());
    }
    load(d, types);
    ASSERT_EQ(solve_relaxation(), 2);
    setup_pass(&cg_, &best_, &bind_, &bval_, 8);
  }

  // One trial of the row (terms over columns 0..k-1) in env E at point x,
  // with the env's own memo on.
  cut_record trial(agg_env &E, const double *x, const std::vector<double> &row, double rhs) {
    agg_env_init(E, &ctx_, &cg_, &stats_, &best_, x, 1e-3, 256 | 64, 1000, &filed_);
    E.memo.on = true;
    E.nnz = static_cast<int>(row.size()), E.rhs = rhs;
    for (int p = 0; p < E.nnz; ++p) E.idx[p] = p, E.coef[p] = row[p];
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E, 1, 0, 1);
    EXPECT_TRUE(agg_env_clear(E));
    return cut_record::of(best_);
  }
};

TEST_F(CutAggReuseTest, KeptEnvAnswersAsAFreshOneAfterThePointBoundsOrModelChange) {
  // 2 z - x + 3 w <= 3 over z in [0, 3], x in [0, 10], w in [0, 3].
  DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}}, {1, 1, 1});
  d.ub = {3, 10, 3};
  prepare(d, "ICI");
  const std::vector<double> row{2, -1, 3};
  std::vector<double> x{0.75, 0, 0.5};
  agg_env kept;
  const cut_record first = trial(kept, x.data(), row, 3);
  ASSERT_EQ(first.sense, 1);
  int differ = 0;  // cases whose record is not the first one
  struct {
    const char *what;
    std::function<void()> change;
  } cases[] = {
      {"the same point again", [] {}},
      {"a settled point at the same address",
       [&] {
         x = {1, 0, 0};
       }},
      {"new values at the same address",
       [&] {
         x = {0.9, 0, 0.5};
       }},
      {"a bound moved outside the funnel", [&] { cg_.col_ub[2] = 0.5; }},
      {"the bound back", [&] { cg_.col_ub[2] = 3; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    agg_env fresh;
    const cut_record want = trial(fresh, x.data(), row, 3);
    differ += !(want == first);
    EXPECT_EQ(trial(kept, x.data(), row, 3), want);
    EXPECT_EQ(trial(kept, x.data(), row, 3), want);  // and again at the same inputs
  }
  EXPECT_GE(differ, 2);
  // Another model with fewer columns, 2 z1 + 2 z2 <= 3 over [0, 3]: at
  // (1, 0) the point is settled on the row, at (1.5, 0) in the same array
  // the rounding cut z1 + z2 <= 1 cuts it off.
  prepare(make_dense_mip(2, 0, 3, {{{2, 2}, 'L', 3}}, {-1, -1}), "II");
  const std::vector<double> row2{2, 2};
  std::vector<double> z{1, 0};
  EXPECT_EQ(trial(kept, z.data(), row2, 3).sense, 0);
  z[0] = 1.5;
  {
    agg_env fresh;
    const cut_record want = trial(fresh, z.data(), row2, 3);
    ASSERT_NE(want.sense, 0);
    EXPECT_EQ(trial(kept, z.data(), row2, 3), want);
  }
  // Another model with more columns: the arrays are sized again.
  DenseMip e = make_dense_mip(5, 0, 1, {{{2, -1, 3, 2, 1}, 'L', 4}}, {1, 1, 1, 1, 1});
  e.ub = {3, 10, 3, 3, 10};
  prepare(e, "ICIIC");
  const std::vector<double> row5{2, -1, 3, 2, 1};
  std::vector<double> y{0.75, 0, 0.5, 0.25, 0};
  agg_env fresh;
  const cut_record want = trial(fresh, y.data(), row5, 4);
  EXPECT_EQ(trial(kept, y.data(), row5, 4), want);
  EXPECT_EQ(kept.sized_n, 5);
  EXPECT_GE(static_cast<int>(kept.pos.size()), 5);
}

// The dispatcher hands its envs back to the memo it keeps in the context,
// and the next call takes the same ones.
TEST_F(CutAggReuseTest, DispatcherKeepsItsEnvsWithTheMemo) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}}, {1, 1, 1});
  d.ub = {3, 10, 3};
  prepare(d, "ICI");
  ASSERT_EQ(bnb_init_solve(&b_), 0);
  setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
  const size_t n = b_.lp.n, m = b_.lp.m;
  std::vector<int> ind(4 * (n + m + 1) + 64);
  std::vector<double> val(4 * (n + m + 1) + 64);
  cut_buffers bufs{};
  bufs.ind = ind.data(), bufs.val = val.data();
  bufs.ind_cap = static_cast<int>(ind.size()), bufs.val_cap = static_cast<int>(val.size());
  int round = 0, budget = 100, err = 0;
  const int level = 256 | 64 | CUT_LEVEL_KNAPSACK_COVER;
  find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, level, &stats_, b_.relax.x, &cg_, &best_, &err);
  EXPECT_EQ(err, 0);
  ASSERT_TRUE(ctx_.agg_memo_kept);
  const agg_env *mixed = ctx_.agg_memo_kept->mixed_env.get();
  ASSERT_NE(mixed, nullptr);
  EXPECT_TRUE(agg_env_clear(*mixed));
  find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, level, &stats_, b_.relax.x, &cg_, &best_, &err);
  EXPECT_EQ(ctx_.agg_memo_kept->mixed_env.get(), mixed);
}

// The mixed-row walk takes its env from the memo of the dispatcher's call
// and hands it back; walks at other points and after a bound change, each
// in the env the walk before left, find what walks in new envs find.
TEST_F(CutAggReuseTest, MixedRowWalkInAKeptEnvFindsWhatAFreshOneFinds) {
  // A variable upper bound x <= 10 y next to a mixed row over it.
  DenseMip d = make_dense_mip(
      4, 0, 1, {{{2, -1, 3, 1}, 'L', 3}, {{0, 1, 0, -10}, 'L', 0}, {{1, 1, 2, 0}, 'L', 4}},
      {1, 1, 1, 1});
  d.ub = {3, 10, 3, 1};
  const std::vector<std::vector<double>> points{{0.75, 0, 0.5, 0.2},
                                                {1, 0, 0, 0},
                                                {0.6, 0, 0.6, 0.1},
                                                {0.9, 0, 0.4, 0.3},
                                                {0.7, 0, 0.55, 0.2}};
  const int level = 256 | 64 | CUT_LEVEL_FLOW_COVER;
  struct walk_out {
    int round, err;
    bool counted;
    unsigned flows;
    cut_record best;
    bool operator==(const walk_out &) const = default;
  };
  auto walks = [&](bool kept) {
    prepare(d, "ICIB");
    agg_memo memo;
    ctx_.agg_memo_shared = kept ? &memo : nullptr;
    std::vector<walk_out> out;
    std::vector<double> x(5);
    const agg_env *env = nullptr;
    for (size_t k = 0; k < points.size(); ++k) {
      if (k == 2) cg_.col_ub[2] = 1;  // a bound moved between two walks
      x = points[k];
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      int round = 0, err = 0;
      const cut_stats before = stats_;
      find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, x.data(), 1e-3, level, &round, 100, 0, 0,
                      b_.lp.m, b_.lp.m, 0, &err);
      cut_stats counts = stats_;
      out.push_back({round, err, std::memcmp(&counts, &before, sizeof counts) != 0,
                     counts.flow_cuts + counts.flos_cuts, cut_record::of(best_)});
      std::fill(cg_.row_used, cg_.row_used + b_.lp.m, 0);  // every row offered again
      if (kept) {
        EXPECT_NE(memo.mixed_env, nullptr) << k;
        if (!memo.mixed_env) continue;
        EXPECT_TRUE(agg_env_clear(*memo.mixed_env)) << k;
        if (k == 0) env = memo.mixed_env.get();
        EXPECT_EQ(memo.mixed_env.get(), env) << "the same env every walk";
      }
    }
    ctx_.agg_memo_shared = nullptr;
    return out;
  };
  const std::vector<walk_out> fresh = walks(false);
  const std::vector<walk_out> kept = walks(true);
  ASSERT_EQ(kept.size(), fresh.size());
  int found = 0;
  for (size_t k = 0; k < fresh.size(); ++k) {
    EXPECT_EQ(kept[k], fresh[k]) << k;
    found += fresh[k].round > 0 || fresh[k].best.sense != 0;
  }
  EXPECT_GE(found, 1) << "a walk files a cut";
}

// The implied-bound pass combines a variable-bound row through its two
// partner rows in the env the memo keeps for the mixed rows, which run
// next; passes at other points and after a bound change, each in the env
// the pass before handed back, file what passes in new envs file.
TEST_F(CutAggReuseTest, ImpliedBoundPassInAKeptEnvFindsWhatAFreshOneFinds) {
  // Columns y, x, z, w, y2. x <= 10 y (binary y, continuous x) with its
  // partners y + y2 <= 0.3 w and 1.5 z <= x (both tight at the relaxation)
  // combine into 1.5 z - 3 w <= 0 once y2 is fixed at 0; over z in [0, 9]
  // and w integer its two-term integer cut is z - w <= 4, and z - w <= 3
  // with z <= 7. At the first point the row 1.5 z <= x files its own link
  // cut 1.5 z <= 10 y first and is used up; the second lies between the
  // integer steps; the third gives z - w <= 3, the fourth repeats it (the
  // pool holds it) and the last, with z <= 9 again, gives z - w <= 4.
  DenseMip d = make_dense_mip(
      5, 0, 1,
      {{{-10, 1, 0, 0, 0}, 'L', 0}, {{1, 0, 0, -0.3, 1}, 'L', 0}, {{0, -1, 1.5, 0, 0}, 'L', 0}},
      {0, 0, -1, 0.1, 1});
  d.ub = {1, 10, 9, 10, 1};
  const std::vector<std::vector<double>> points{{1, 10, 9, 4.5, 0},
                                                {1, 10, 9, 5.5, 0},
                                                {1, 10, 7, 3.5, 0},
                                                {1, 10, 7, 3.5, 0},
                                                {1, 10, 9, 4.25, 0}};
  struct pass_out {
    int got, round, err;
    bool operator==(const pass_out &) const = default;
  };
  auto passes = [&](bool kept, std::vector<pooled_cut> *cuts) {
    prepare(d, "BCCIB");
    EXPECT_EQ(bnb_init_solve(&b_), 0);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    EXPECT_EQ(b_.lp.rowclass[0], RCLS_VARBOUND);
    EXPECT_NE(b_.lp.rowclass[1], RCLS_VARBOUND);
    cg_.col_ub[4] = 0;  // y2 fixed at 0 in the pass
    agg_memo memo;
    ctx_.agg_memo_shared = kept ? &memo : nullptr;
    std::vector<pass_out> out;
    std::vector<double> x(5);
    const agg_env *env = nullptr;
    for (size_t k = 0; k < points.size(); ++k) {
      if (k == 2) cg_.col_ub[2] = 7;  // a bound moved between two passes
      if (k == 4) cg_.col_ub[2] = 9;
      x = points[k];
      int round = 0, err = 0;
      const int got =
          find_implied_bound_cuts(&ctx_, &cg_, &stats_, 100, &round, 1e-3, 0.01, x.data(), 0,
                                  32 | CUT_LEVEL_FLOW_COVER, &err, 0, b_.lp.m);
      out.push_back({got, round, err});
      std::fill(cg_.row_used, cg_.row_used + b_.lp.m, 0);  // every row offered again
      if (kept) {
        EXPECT_NE(memo.mixed_env, nullptr) << k;
        if (!memo.mixed_env) continue;
        EXPECT_TRUE(agg_env_clear(*memo.mixed_env)) << k;
        if (k == 0) env = memo.mixed_env.get();
        EXPECT_EQ(memo.mixed_env.get(), env) << "the same env every pass";
      }
    }
    *cuts = pooled_cuts();
    if (kept) {
      // The mixed rows take the env the pass handed back.
      int round = 0, err = 0;
      find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, x.data(), 1e-3, 256 | 64, &round, 100, 0, 0,
                      b_.lp.m, b_.lp.m, 0, &err);
      EXPECT_EQ(memo.mixed_env.get(), env);
    }
    ctx_.agg_memo_shared = nullptr;
    return out;
  };
  std::vector<pooled_cut> fresh_cuts, kept_cuts;
  const std::vector<pass_out> fresh = passes(false, &fresh_cuts);
  const std::vector<pass_out> kept = passes(true, &kept_cuts);
  ASSERT_EQ(kept.size(), fresh.size());
  for (size_t k = 0; k < fresh.size(); ++k) EXPECT_EQ(kept[k], fresh[k]) << k;
  EXPECT_EQ(fresh[0].got, 1);
  EXPECT_EQ(fresh[1].got, 0);
  EXPECT_EQ(fresh[2].got, 1);
  EXPECT_EQ(fresh[3].got, 0) << "the pool holds it";
  EXPECT_EQ(fresh[4].got, 1);
  ASSERT_EQ(kept_cuts.size(), fresh_cuts.size());
  ASSERT_EQ(fresh_cuts.size(), 3u);
  for (int c : {1, 2}) {  // the combined row's cuts
    EXPECT_EQ(fresh_cuts[c].coef, (std::vector<double>{0, 0, 1, -1, 0})) << c;
    EXPECT_EQ(fresh_cuts[c].rhs, c == 1 ? 3 : 4) << c;
  }
  for (size_t c = 0; c < fresh_cuts.size(); ++c) {
    EXPECT_EQ(kept_cuts[c].coef, fresh_cuts[c].coef) << c;
    EXPECT_EQ(kept_cuts[c].sense, fresh_cuts[c].sense) << c;
    EXPECT_EQ(kept_cuts[c].rhs, fresh_cuts[c].rhs) << c;
  }
}

}  // namespace
}  // namespace tarvo_test
