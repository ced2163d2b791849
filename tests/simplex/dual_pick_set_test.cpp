// The dual's full-scan row choice with the kept set of best rows: over a
// long run of score changes (violations and weights of the rows an
// iteration touches, rows turning feasible and infeasible, rejections and
// their release, equal scores) it must pick exactly the row a plain scan of
// the candidate list picks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "simplex/dual.h"

namespace {

// The plain scan: largest infeas / dnorm, lowest row among equal scores,
// rejected rows skipped; -1 when nothing scores above 0.
int plain_scan(const dual_work &w) {
  int best = -1;
  double bscore = 0;
  for (int k = 0; k < w.ncinf; ++k) {
    const int i = w.candlist[k];
    if (w.rowmark[i] == '3') continue;
    const double s = w.infeas[i] / w.dnorm[i];
    if (s > bscore || (s == bscore && best >= 0 && i < best)) {
      bscore = s;
      best = i;
    }
  }
  return best;
}

// Sets the violation of row i and keeps the candidate list exact, as the
// dual's row marking does in full-scan mode.
void set_infeas(dual_work &w, int i, double v) {
  w.infeas[i] = v;
  dual_pick_touch(w, i);
  if (v > 0 && w.candpos[i] < 0) {
    w.candpos[i] = w.ncinf;
    w.candlist[w.ncinf++] = i;
  } else if (v <= 0 && w.candpos[i] >= 0) {
    const int k = w.candpos[i], last = w.candlist[--w.ncinf];
    w.candlist[k] = last;
    w.candpos[last] = k;
    w.candpos[i] = -1;
  }
}

struct PickCase {
  const char *name;
  int m;
  double infeasible_share;
  int levels;      // 0: continuous scores; k: scores from k values (many ties)
  int min_kept;    // choices the kept set must answer without a scan
};

class DualPickSet : public testing::TestWithParam<PickCase> {};

TEST_P(DualPickSet, ChoosesWhatAPlainScanChooses) {
  const PickCase &c = GetParam();
  dual_work w;
  w.m = c.m;
  w.dpickrow = 1;
  w.candlist.assign(c.m, 0);
  w.candpos.assign(c.m, -1);
  w.infeas.assign(c.m, 0.0);
  w.dnorm.assign(c.m, 1.0);
  w.rowmark.assign(c.m, '1');
  w.inpick.assign(c.m, 0);
  w.intouch.assign(c.m, 0);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto value = [&]() { return c.levels ? 1.0 + double(rng() % c.levels) : 0.01 + u(rng); };
  for (int i = 0; i < c.m; ++i)
    if (u(rng) < c.infeasible_share) set_infeas(w, i, value());
  std::vector<int> rejected;
  int kept_choices = 0;
  for (int it = 0; it < 3000; ++it) {
    // A full scan refills the score buffer: a marker left at its end
    // tells a choice the kept set answered.
    w.pickbuf.emplace_back(-1.0, -1);
    const int got = dual_pick_scored(w);
    ASSERT_EQ(got, plain_scan(w)) << "iteration " << it;
    if (!w.pickbuf.empty() && w.pickbuf.back().second == -1) {
      ++kept_choices;
      w.pickbuf.pop_back();
    }
    // The chosen row leaves: feasible, with a fresh weight.
    if (got >= 0) {
      set_infeas(w, got, 0.0);
      w.dnorm[got] = 1.0;
    }
    // The pivot column touches a few rows: violations and weights move.
    for (int t = 0; t < 6; ++t) {
      const int i = rng() % c.m;
      const double r = u(rng);
      if (r < 0.3) {
        set_infeas(w, i, 0.0);
      } else if (r < 0.7) {
        set_infeas(w, i, value());
      } else {
        w.dnorm[i] = c.levels ? 1.0 + double(rng() % 2) : 0.5 + 2 * u(rng);
        dual_pick_touch(w, i);
      }
    }
    // Now and then a row is rejected, and later all are released.
    if (it % 37 == 5 && w.ncinf > 0) {
      const int i = w.candlist[rng() % w.ncinf];
      w.rowmark[i] = '3';
      rejected.push_back(i);
    }
    if (it % 401 == 400) {
      w.rejrow = rejected;
      zqi_unreject_allrow(w);
      rejected.clear();
    }
  }
  // On long lists the kept set answers most choices (without a full scan);
  // otherwise it saves nothing.
  EXPECT_GE(kept_choices, c.min_kept);
}

const PickCase kPickCases[] = {
    {"long_list", 4000, 0.5, 0, 1500},
    {"ties", 3000, 0.4, 3, 1500},
    // Every violation the same, as when all rows start one unit off: the
    // kept set must still answer.
    {"all_scores_equal", 3000, 0.9, 1, 2500},
    {"list_shrinks_below_the_kept_minimum", 400, 0.7, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, DualPickSet, testing::ValuesIn(kPickCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
