// The pivot ranking of the aggregation engine keeps its candidates as packed
// unsigned ranks; measures the random ranking test never makes (zeros of
// both signs, negative and infinite measures, ties of the measure decided by
// the column length or by the position) must come out in the scan's order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip_cuts/agg_fixture.h"

namespace tarvo_test {
namespace {

class CutAggRankTest : public AggCutTest {};

TEST_F(CutAggRankTest, PackedRanksOrderEdgeMeasuresLikeTheScan) {
  // Six continuous columns in [0, 4] with 2, 1, 2, 1, 1, 2 nonzeros and a
  // binary; the point the measures read is set below.
  const int n = 6;
  DenseMip d = make_dense_mip(
      n + 1, 0, 4, {{{1, 1, 1, 0, 0, 1, -4}, 'L', 10}, {{1, 0, 1, 1, 1, 1, 0}, 'L', 10}});
  d.ub[n] = 1;
  load(d, std::string(n, 'C') + "B");
  ASSERT_EQ(solve_relaxation(), 2);
  setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(d.n) + d.m + 1);
  agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 256 | 64, 1000, &filed_);
  const double inf = std::numeric_limits<double>::infinity();
  struct term {
    signed char kind;  // 1 bounded, -1 free
    double frac;       // fractionality of the column (the measure's factor)
  };
  struct row_case {
    const char *why;
    std::vector<term> terms;  // column p at position p, coefficient 1
  };
  const std::vector<row_case> cases = {
      {"zeros of both signs tie: the first position wins",
       {{1, -0.0}, {1, 0.0}, {1, -0.0}, {1, 0.0}}},
      {"negative measures rank below zero and below each other",
       {{1, -0.5}, {1, -2.0}, {1, 0.0}, {1, -0.0}, {1, 0.25}}},
      {"an infinite measure first, equal ones by position",
       {{1, 1.0}, {1, inf}, {1, inf}, {1, 1.0}}},
      {"free ties go to the longer column, then the first position",
       {{-1, 0.5}, {-1, 0.5}, {-1, 0.5}, {1, 0.5}, {-1, 0.5}, {-1, 0.75}}},
      {"free before bounded whatever the measure",
       {{1, inf}, {-1, 0.0}, {1, 3.0}, {-1, -0.0}, {-1, 0.5}}},
  };
  std::vector<double> x(n + 1, 0.0);
  E_.x = x.data();
  for (const row_case &c : cases) {
    SCOPED_TRACE(c.why);
    E_.nnz = static_cast<int>(c.terms.size());
    for (int p = 0; p < E_.nnz; ++p) {
      // A free term reads the fractionality on a linked side.
      E_.idx[p] = p, E_.coef[p] = 1, E_.pos[p] = p + 1;
      E_.kind[p] = c.terms[p].kind, E_.state[p] = 0;
      cg_.col_frac[p] = c.terms[p].frac, cg_.ivlb_link[p] = cg_.ivub_link[p] = 1;
    }
    E_.rank.valid = false;
    // Both choices walk the whole row: each pivot is marked tried in turn.
    for (int step = 0; step <= E_.nnz; ++step) {
      int za = -1, zb = -1;
      const int a = find_j_pivot2(E_, 1, 0, 0, &za);
      const int b = find_j_pivot_ranked(E_, 1, 0, 0, &zb, E_.rank);
      ASSERT_EQ(a, b) << "step " << step;
      ASSERT_EQ(za, zb) << "step " << step;
      if (a < 0) {
        EXPECT_EQ(step, E_.nnz);
        break;
      }
      E_.state[a] |= 1;
    }
    for (int p = 0; p < E_.nnz; ++p) {
      E_.pos[p] = 0, E_.kind[p] = 0;
      cg_.ivlb_link[p] = cg_.ivub_link[p] = 0;
    }
  }
  E_.x = b_.relax.x;
}

// A ranking made anew from the positions noted since the last one (the
// engine notes every term it changes) must choose as the scan does: rows
// whose coefficients move (to zero too), whose kinds change, that gain
// terms and lose eliminated ones, between runs of tried and deferred pivots.
TEST_F(CutAggRankTest, RankingMadeAnewFromNotedChangesFollowsTheScan) {
  const int n = 8;
  const DenseMip d = ranking_mip();
  load(d, ranking_mip_types());
  ASSERT_EQ(solve_relaxation(), 2);
  setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(d.n) + d.m + 1);
  agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 256 | 64, 1000, &filed_);
  std::mt19937 rng(11);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<double> x(b_.relax.x, b_.relax.x + n + 1);
  E_.x = x.data();
  pivot_rank &R = E_.rank;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<int> cols = scramble_columns(rng, n, x);
    E_.nnz = pick(1, n - 2);
    for (int p = 0; p < E_.nnz; ++p) {
      const int j = cols[p];
      E_.idx[p] = j, E_.coef[p] = 0.5 * pick(-4, 4), E_.pos[j] = p + 1;
      E_.kind[p] = static_cast<signed char>(pick(-1, 1));
      E_.state[p] = 0;
    }
    const int depth = pick(0, 4);
    R.valid = R.based = false, R.tracked = true, R.changed.clear();
    int retry = 0;
    for (int step = 0; step < 6 * n; ++step) {
      int za = -1, zb = -1;
      const int a = find_j_pivot2(E_, 1, depth, retry, &za);
      const int b = find_j_pivot_ranked(E_, 1, depth, retry, &zb, R);
      ASSERT_EQ(a, b) << "step " << step;
      ASSERT_EQ(za, zb);
      if (a < 0) {
        if (retry) break;
        retry = 1;
        continue;
      }
      const int what = pick(0, 7);
      if (what < 4) {  // the row changes: some terms are noted
        for (int c = pick(1, 3); c > 0; --c) {
          const int q = pick(0, E_.nnz - 1);
          const int how = pick(0, 3);
          if (how == 0)
            E_.coef[q] = 0.5 * pick(-4, 4);
          else if (how == 1)
            E_.kind[q] = static_cast<signed char>(pick(-1, 1)), E_.state[q] = 0;
          else if (how == 2)
            E_.coef[q] = 0, E_.kind[q] = 0, E_.pos[E_.idx[q]] = -(q + 1);
          else
            E_.coef[q] = 0;
          R.note(q);
        }
        if (what == 0 && E_.nnz < n) {  // a new term
          const int q = E_.nnz++, j = cols[q];
          E_.idx[q] = j, E_.coef[q] = 0.5 * pick(-4, 4), E_.pos[j] = q + 1;
          E_.kind[q] = static_cast<signed char>(pick(-1, 1)), E_.state[q] = 0;
          R.note(q);
        }
        R.valid = false;
      } else {
        E_.state[a] |= what == 4 && !retry ? 2 : 1;
      }
    }
    for (int p = 0; p < E_.nnz; ++p) E_.pos[E_.idx[p]] = 0;
  }
  R.tracked = R.based = false;
  E_.x = b_.relax.x;
}

}  // namespace
}  // namespace tarvo_test
