// The bound-flipping ratio test on long pivot rows: after the first group of
// breakpoints the rest is ordered chunk by chunk, which must pass exactly the
// groups, flip exactly the variables and pick exactly the entering variable
// that the plain group-by-group scan would; within the last group the
// breakpoints that fit under the slope pass one by one in key order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

struct Outcome {
  int rc = 0, enter = -1;
  double step = 0;
  std::vector<int> flips;
};

// The plain scan: each group is every remaining breakpoint within the
// smallest Harris bound of the remaining ones.
Outcome reference(const std::vector<int> &js, const std::vector<double> &a,
                  const std::vector<double> &dj, const std::vector<double> &range, double slope,
                  double tol, double reps) {
  Outcome o;
  std::vector<int> rest(js.size());
  for (size_t k = 0; k < js.size(); ++k) rest[k] = static_cast<int>(k);
  while (!rest.empty()) {
    double bound = std::numeric_limits<double>::infinity();
    for (int k : rest)
      bound = std::min(bound, a[k] > 0 ? (dj[k] + tol) / a[k] : (dj[k] - tol) / a[k]);
    std::vector<int> group, left;
    for (int k : rest) (dj[k] / a[k] <= bound ? group : left).push_back(k);
    double red = 0, best = 0;
    int bk = -1;
    for (int k : group) {
      red += std::fabs(a[k]) * range[k];
      if (std::fabs(a[k]) > best) {
        best = std::fabs(a[k]);
        bk = k;
      }
    }
    if (slope - red > reps) {
      if (left.empty()) {
        o.rc = 2;
        o.flips.clear();
        return o;
      }
      for (int k : group) o.flips.push_back(js[k]);
      slope -= red;
      rest = left;
      continue;
    }
    // The last group, in order of the keys (d + 0.995 tol)/a (index on
    // ties): breakpoints pass one by one while the slope stays above the
    // tolerance; of the rest, the first by key whose entry is at least half
    // the largest enters.
    const double G = 0.995 * tol;
    auto key = [&](int k) { return a[k] > 0 ? (dj[k] + G) / a[k] : (dj[k] - G) / a[k]; };
    std::sort(group.begin(), group.end(), [&](int x, int y) {
      return key(x) < key(y) || (key(x) == key(y) && js[x] < js[y]);
    });
    size_t first = 0;
    for (; first + 1 < group.size(); ++first) {
      const int k = group[first];
      if (slope - std::fabs(a[k]) * range[k] <= reps) break;
      slope -= std::fabs(a[k]) * range[k];
      o.flips.push_back(js[k]);
    }
    double amax = 0;
    for (size_t t = first; t < group.size(); ++t) amax = std::max(amax, std::fabs(a[group[t]]));
    for (size_t t = first; t < group.size(); ++t)
      if (std::fabs(a[group[t]]) >= 0.5 * amax) {
        bk = group[t];
        break;
      }
    o.enter = js[bk];
    o.step = dj[bk] / a[bk];
    return o;
  }
  o.rc = 2;
  return o;
}

// Pivot-row length, largest infeasibility of the leaving row and trials: a
// short row, and long rows whose passed breakpoints run over several chunks
// of the ordered prefix.
struct FlipCase {
  int n;
  double slope;
  int trials;
};

class DualBoundFlip : public ::testing::TestWithParam<FlipCase> {};

TEST_P(DualBoundFlip, SortedGroupsMatchThePlainScan) {
  const int n = GetParam().n;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  ZQmodel *model = ZQcreateModel(env, &rc);
  ASSERT_NE(model, nullptr);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // One row with n boxed columns; the pivot row is set by hand below.
  std::vector<double> c(n, 1.0), lb(n, 0.0), ub(n), a(n, 1.0);
  std::vector<int> beg(n + 1), len(n, 1), rows(n, 0);
  for (int j = 0; j <= n; ++j) beg[j] = j;
  for (int j = 0; j < n; ++j) ub[j] = 0.05 + u(rng);
  double b = 1;
  ASSERT_EQ(ZQloadLPData(model, 1, n, 1, 0.0, c.data(), &b, "L", n, beg.data(), len.data(),
                         a.data(), rows.data(), lb.data(), ub.data()),
            0);
  pglp *p = primal_lpini(model, &rc);
  ASSERT_NE(p, nullptr);
  auto w = std::make_unique<dual_work>();
  w->p = p;
  ASSERT_EQ(dlpini(*w, nullptr), 0);

  int multi = 0;
  const int trials = GetParam().trials;
  for (int trial = 0; trial < trials; ++trial) {
    std::vector<int> js;
    std::vector<double> al, dj, range;
    w->artop = 0;
    // Every other trial crowds the breakpoints within the Harris tolerance,
    // where a group's bound comes from a later breakpoint than its first.
    const double scale = trial % 2 ? 1.0 : 10 * p->ceps;
    for (int j = 0; j < n; ++j) {
      p->cbas[j] = -1;
      p->dj[j] = u(rng) < 0.1 ? -0.5 * p->ceps * u(rng) : scale * u(rng);
      double alpha = -(0.001 + 2 * u(rng));  // leaving below its lower bound: a = -alpha
      if (u(rng) < 0.2) alpha = -alpha;      // wrong sign: no breakpoint
      w->alphar[j] = alpha;
      w->armark[j] = 1;
      w->arind[w->artop++] = j;
      if (alpha < 0) {
        js.push_back(j);
        al.push_back(-alpha);
        dj.push_back(p->dj[j]);
        range.push_back(p->ub[j] - p->lb[j]);
      }
    }
    w->dirlv = 0;
    w->delta = -(0.5 + GetParam().slope * u(rng));
    Outcome ref = reference(js, al, dj, range, -w->delta, p->ceps, p->reps);
    int got = dual_ratios_long_phase2(*w);
    ASSERT_EQ(got, ref.rc) << "trial " << trial;
    if (got == 0) {
      EXPECT_EQ(p->pivj, ref.enter) << "trial " << trial;
      EXPECT_DOUBLE_EQ(w->dstep, ref.step) << "trial " << trial;
      std::vector<int> f(w->flips.begin(), w->flips.begin() + w->nflip);
      std::sort(f.begin(), f.end());
      std::sort(ref.flips.begin(), ref.flips.end());
      EXPECT_EQ(f, ref.flips) << "trial " << trial;
      if (!ref.flips.empty()) ++multi;
    }
    for (int k = 0; k < w->artop; ++k) {
      w->alphar[w->arind[k]] = 0;
      w->armark[w->arind[k]] = 0;
    }
    w->artop = 0;
  }
  EXPECT_GT(multi, trials / 6);  // most trials pass several groups

  lu_free_svec(w->sv_a);
  lu_free_svec(w->sv_b);
  primal_freeglp(p);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
}

INSTANTIATE_TEST_SUITE_P(Rows, DualBoundFlip,
                         ::testing::Values(FlipCase{60, 30.0, 300}, FlipCase{800, 150.0, 200},
                                           FlipCase{800, 600.0, 20}));

// One <= row over n boxed columns of range 1 with unit entries and unit
// costs, in a primal record and a dual run's work: the tie tests set the
// pivot row and the reduced costs themselves.
struct UnitRow {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  pglp *p = nullptr;
  std::unique_ptr<dual_work> w;

  void open(int n) {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env, nullptr);
    model = ZQcreateModel(env, &rc);
    ASSERT_NE(model, nullptr);
    std::vector<double> c(n, 1.0), lb(n, 0.0), ub(n, 1.0), a(n, 1.0);
    std::vector<int> beg(n + 1), len(n, 1), rows(n, 0);
    for (int j = 0; j <= n; ++j) beg[j] = j;
    double b = 1;
    ASSERT_EQ(ZQloadLPData(model, 1, n, 1, 0.0, c.data(), &b, "L", n, beg.data(), len.data(),
                           a.data(), rows.data(), lb.data(), ub.data()),
              0);
    p = primal_lpini(model, &rc);
    ASSERT_NE(p, nullptr);
    w = std::make_unique<dual_work>();
    w->p = p;
    ASSERT_EQ(dlpini(*w, nullptr), 0);
  }
  ~UnitRow() {
    if (w) lu_free_svec(w->sv_a), lu_free_svec(w->sv_b);
    if (p) primal_freeglp(p);
    if (model) ZQdeleteModel(&model);
    if (env) ZQdeleteEnv(&env);
  }
};

// Ties: ten boxed columns of range 1 with equal reduced costs and pivot
// entries (rows of identical columns) and a leaving row 3.5 beyond its
// bound. Three breakpoints pass and the fourth enters in one iteration,
// where the whole group could not pass and a single pivot would remove only
// one unit of the infeasibility.
TEST(DualBoundFlipTies, PassesTheTiesTheSlopeAllows) {
  const int n = 10;
  UnitRow R;
  ASSERT_NO_FATAL_FAILURE(R.open(n));
  pglp *p = R.p;
  dual_work *w = R.w.get();
  w->artop = 0;
  for (int j = 0; j < n; ++j) {
    p->cbas[j] = -1;
    p->dj[j] = 0.0;
    w->alphar[j] = -1.0;
    w->armark[j] = 1;
    w->arind[w->artop++] = j;
  }
  w->dirlv = 0;
  w->delta = -3.5;
  ASSERT_EQ(dual_ratios_long_phase2(*w), 0);
  EXPECT_EQ(w->nflip, 3);
  std::vector<int> f(w->flips.begin(), w->flips.begin() + w->nflip);
  EXPECT_EQ(f, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(p->pivj, 3);
  EXPECT_EQ(w->dstep, 0.0);

  // A slope the first tie already uses up passes nothing.
  w->delta = -0.5;
  ASSERT_EQ(dual_ratios_long_phase2(*w), 0);
  EXPECT_EQ(w->nflip, 0);
  EXPECT_EQ(p->pivj, 0);
}

// Near-ties in shuffled order: twenty boxed columns of range 1 whose reduced
// costs differ within the Harris tolerance, so that they form one group. The
// breakpoints pass in key order, each the least of those left, however many
// pass (a few or more than a handful), and the least of the rest enters.
TEST(DualBoundFlipTies, PassesNearTiesInKeyOrder) {
  const int n = 20;
  UnitRow R;
  ASSERT_NO_FATAL_FAILURE(R.open(n));
  pglp *p = R.p;
  dual_work *w = R.w.get();
  // Column order[r] has rank r: its reduced cost grows with the rank, and
  // the pivot row lists the columns in index order.
  std::vector<int> order(n), rank(n);
  for (int j = 0; j < n; ++j) order[j] = j;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (int r = 0; r < n; ++r) rank[order[r]] = r;
  for (const int passes : {2, 7, 8, 9, 15}) {
    w->artop = 0;
    for (int j = 0; j < n; ++j) {
      p->cbas[j] = -1;
      p->dj[j] = 1e-3 * p->ceps * (rank[j] + 1);
      w->alphar[j] = -1.0;
      w->armark[j] = 1;
      w->arind[w->artop++] = j;
    }
    w->dirlv = 0;
    w->delta = -(passes + 0.5);
    ASSERT_EQ(dual_ratios_long_phase2(*w), 0) << passes;
    std::vector<int> f(w->flips.begin(), w->flips.begin() + w->nflip);
    EXPECT_EQ(f, std::vector<int>(order.begin(), order.begin() + passes)) << passes;
    EXPECT_EQ(p->pivj, order[passes]) << passes;
    EXPECT_EQ(w->dstep, p->dj[order[passes]]) << passes;
    for (int k = 0; k < w->artop; ++k) {
      w->alphar[w->arind[k]] = 0;
      w->armark[w->arind[k]] = 0;
    }
    w->artop = 0;
  }
}

}  // namespace
