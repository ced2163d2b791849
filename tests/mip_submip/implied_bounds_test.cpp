// Implied bounds of one fixing on a loaded search record: what a fixed
// binary forces through its set-packing, plant-location and covering rows,
// when the fixing is contradictory, what a release gives back, and the
// row feasibility test of one column; the fixings taken from a stored point
// and the list of the fixings in force. After every call the row activity
// bounds the record keeps agree with a recount over the current bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/submip/submip.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

class ImpliedBoundsTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d, const std::vector<int> &classes) {
    d_ = d;
    ASSERT_EQ(load_dense_mip(model_, d_), 0);
    const lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now, nullptr, msg_), 0);
    loaded_ = true;
    for (size_t r = 0; r < classes.size(); ++r) b_.lp.rowclass[r] = static_cast<char>(classes[r]);
    // The search sets the activity bounds up before its heuristics run.
    ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, b_.model, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb,
                                        b_.ip.iub));
    saved_lb_.assign(b_.ip.ilb, b_.ip.ilb + b_.ip.nint);
    saved_ub_.assign(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    queue_ = submip::implied_queue(&b_);
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    EnvModelTest::TearDown();
  }
  // A new model and record for the next case of a table.
  void fresh() {
    if (loaded_) bnb_unload(&b_);
    loaded_ = false;
    b_ = bnbdata{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  int pos(int j) const { return b_.ip.intmap[j]; }
  void fix(int j, int v) { submip::fix_int_at(&b_, pos(j), v); }
  // Fixed columns by value (free ones left out).
  std::map<int, int> fixed() const {
    std::map<int, int> out;
    for (int j = 0; j < d_.n; ++j)
      if (pos(j) >= 0 && b_.ip.ilb[pos(j)] == b_.ip.iub[pos(j)]) out[j] = b_.ip.ilb[pos(j)];
    return out;
  }
  // The kept activity bounds of every row equal a fresh computation.
  void expect_activities_current() {
    for (int i = 0; i < b_.lp.m; ++i) {
      lpdata_activity a{};
      double coef = 0;
      lpdata_setup_rowbounds_irow2(&b_.lp, b_.rhs, b_.lb, b_.ub, b_.ip.intmap, b_.ip.ilb, b_.ip.iub, i, nullptr, -1,
                                   &a, &coef);
      EXPECT_EQ(a.nmin, b_.lp.row_nmin[i]) << "row " << i;
      EXPECT_EQ(a.nmax, b_.lp.row_nmax[i]) << "row " << i;
      EXPECT_NEAR(a.minres, b_.lp.row_minres[i], 1e-9) << "row " << i;
      EXPECT_NEAR(a.maxres, b_.lp.row_maxres[i], 1e-9) << "row " << i;
    }
  }
  DenseMip d_;
  bnbdata b_{};
  bool loaded_ = false;
  char msg_[1024];
  std::vector<int> saved_lb_, saved_ub_, queue_;
};

struct tight_case {
  std::string name;
  DenseMip model;
  std::vector<int> classes;
  std::vector<std::pair<int, int>> before;  // fixings made earlier (no propagation)
  std::pair<int, int> fixing;               // the fixing propagated
  int result;                               // imply_bound_tight's answer
  std::map<int, int> after;                 // every fixed column afterwards (ignored for -1)
};

std::vector<tight_case> tight_cases() {
  const DenseMip pack = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 1}});
  const DenseMip prec = make_dense_mip(2, 0, 1, {{{1, -1}, 'L', 0}});
  const DenseMip plant = make_dense_mip(4, 0, 1, {{{1, 1, 1, -3}, 'L', 0}});
  const DenseMip cover = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'G', 1}});
  const DenseMip cover_rev = make_dense_mip(3, 0, 1, {{{-1, -1, -1}, 'L', -1}});
  const DenseMip two_rows = make_dense_mip(4, 0, 1, {{{1, 1, 0, 0}, 'L', 1}, {{0, 1, 1, 1}, 'G', 1}});
  return {
      {"packing one fixes the others", pack, {RCLS_SETPACK}, {}, {0, 1}, 2, {{0, 1}, {1, 0}, {2, 0}}},
      {"packing with a member at one", pack, {RCLS_SETPACK}, {{1, 1}}, {0, 1}, -1, {}},
      {"packing zero forces nothing", pack, {RCLS_SETPACK}, {}, {0, 0}, 0, {{0, 0}}},
      {"complemented literal", prec, {RCLS_SETPACK}, {}, {0, 1}, 1, {{0, 1}, {1, 1}}},
      {"plant closed", plant, {RCLS_SWITCHK}, {}, {3, 0}, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"plant served opens it", plant, {RCLS_SWITCHK}, {}, {1, 1}, 1, {{1, 1}, {3, 1}}},
      {"plant closed before", plant, {RCLS_SWITCHK}, {{3, 0}}, {1, 1}, -1, {}},
      {"cover last column", cover, {RCLS_COVER}, {{0, 0}}, {1, 0}, 1, {{0, 0}, {1, 0}, {2, 1}}},
      // A fixed literal of 1 already covers the row: the last column stays free.
      {"cover already met", cover, {RCLS_COVER}, {{0, 1}}, {1, 0}, 0, {{0, 1}, {1, 0}}},
      {"reversed cover", cover_rev, {RCLS_COVER_R}, {{0, 0}}, {1, 0}, 1, {{0, 0}, {1, 0}, {2, 1}}},
      // One level deep: x0 zeroes x1 in the packing row; x1's covering row is not scanned.
      {"one level deep", two_rows, {RCLS_SETPACK, RCLS_COVER}, {{2, 0}}, {0, 1}, 1, {{0, 1}, {1, 0}, {2, 0}}},
  };
}

TEST_F(ImpliedBoundsTest, FixingsFollowTheRowClasses) {
  for (const tight_case &c : tight_cases()) {
    SCOPED_TRACE(c.name);
    fresh();
    load(c.model, c.classes);
    for (const auto &[j, v] : c.before) fix(j, v);
    fix(c.fixing.first, c.fixing.second);
    EXPECT_EQ(submip::imply_bound_tight(&b_, c.fixing.first, saved_lb_.data(), saved_ub_.data(), queue_.data()),
              c.result);
    if (c.result >= 0) {
      EXPECT_EQ(fixed(), c.after);
    }
    expect_activities_current();
  }
}

// A random row of eight binaries: a packing or covering row over two to
// four literals (some complemented), or a plant-location row.
DenseRow random_row(std::mt19937 &rng, int n, int *cls) {
  std::vector<int> cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cols[static_cast<size_t>(j)] = j;
  std::shuffle(cols.begin(), cols.end(), rng);
  std::vector<double> a(static_cast<size_t>(n), 0.0);
  const int kind = static_cast<int>(rng() % 3);
  const int k = 2 + static_cast<int>(rng() % 3);
  if (kind == 2) {  // x1 + ... + xk - k y <= 0
    for (int t = 0; t < k; ++t) a[static_cast<size_t>(cols[static_cast<size_t>(t)])] = 1;
    a[static_cast<size_t>(cols[static_cast<size_t>(k)])] = -k;
    *cls = RCLS_SWITCHK;
    return {a, 'L', 0};
  }
  int neg = 0;
  for (int t = 0; t < k; ++t) {
    const bool comp = rng() % 4 == 0;
    a[static_cast<size_t>(cols[static_cast<size_t>(t)])] = comp ? -1 : 1;
    neg += comp ? 1 : 0;
  }
  *cls = kind == 0 ? RCLS_SETPACK : RCLS_COVER;
  return {a, kind == 0 ? 'L' : 'G', 1.0 - neg};
}

TEST_F(ImpliedBoundsTest, RandomFixingsKeepEveryFeasiblePoint) {
  // After random earlier fixings and one more, every feasible point inside
  // the bounds before the propagation stays inside the bounds after it, and
  // a contradiction is reported only when no such point exists.
  std::mt19937 rng(20261220);
  const int n = 8;
  int contradictions = 0, implied = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<DenseRow> rows;
    std::vector<int> classes;
    const int m = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < m; ++i) {
      int cls = 0;
      rows.push_back(random_row(rng, n, &cls));
      classes.push_back(cls);
    }
    const DenseMip d = make_dense_mip(n, 0, 1, rows);
    fresh();
    load(d, classes);
    std::vector<int> cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cols[static_cast<size_t>(j)] = j;
    std::shuffle(cols.begin(), cols.end(), rng);
    const int before = static_cast<int>(rng() % 4);
    for (int t = 0; t < before; ++t) fix(cols[static_cast<size_t>(t)], static_cast<int>(rng() % 2));
    const int j = cols[static_cast<size_t>(before)];
    fix(j, static_cast<int>(rng() % 2));
    const std::vector<int> lb(b_.ip.ilb, b_.ip.ilb + b_.ip.nint), ub(b_.ip.iub, b_.ip.iub + b_.ip.nint);
    auto inside = [&](const std::vector<double> &x, const int *l, const int *u) {
      for (int c = 0; c < n; ++c)
        if (x[static_cast<size_t>(c)] < l[pos(c)] || x[static_cast<size_t>(c)] > u[pos(c)]) return false;
      return true;
    };
    std::vector<std::vector<double>> region;
    for (const auto &x : oracle_points(d))
      if (inside(x, lb.data(), ub.data())) region.push_back(x);
    const int r = submip::imply_bound_tight(&b_, j, saved_lb_.data(), saved_ub_.data(), queue_.data());
    SCOPED_TRACE("trial " + std::to_string(trial));
    if (r < 0) {
      ++contradictions;
      EXPECT_TRUE(region.empty());
      continue;
    }
    implied += r;
    for (const auto &x : region) EXPECT_TRUE(inside(x, b_.ip.ilb, b_.ip.iub));
    expect_activities_current();
  }
  // The table of models reaches both outcomes.
  EXPECT_GT(contradictions, 0);
  EXPECT_GT(implied, 0);
}

TEST_F(ImpliedBoundsTest, ColumnsOutsideTheRuleAreLeftAlone) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{1, 1, 1}, 'L', 5}});
  d.ub[0] = 5;  // a general integer
  load(d, {RCLS_SETPACK});
  // Not fixed: nothing.
  EXPECT_EQ(submip::imply_bound_tight(&b_, 1, saved_lb_.data(), saved_ub_.data(), queue_.data()), 0);
  // A general integer fixed at 3 is not followed when saved bounds are given.
  fix(0, 3);
  EXPECT_EQ(submip::imply_bound_tight(&b_, 0, saved_lb_.data(), saved_ub_.data(), queue_.data()), 0);
  EXPECT_EQ(fixed(), (std::map<int, int>{{0, 3}}));
}

TEST_F(ImpliedBoundsTest, ReleaseGivesBackWhatThePackingRowForced) {
  load(make_dense_mip(4, 0, 1, {{{1, 1, 1, 0}, 'L', 1}, {{0, 0, 1, -3}, 'L', 0}}), {RCLS_SETPACK, RCLS_SWITCHK});
  fix(3, 0);  // fixed by the caller before: free in the saved bounds too, so it comes back
  fix(0, 1);
  ASSERT_EQ(submip::imply_bound_tight(&b_, 0, saved_lb_.data(), saved_ub_.data(), queue_.data()), 2);
  // x0 released: the members it set to 0 come back; x3 is no member of x0's rows.
  b_.ip.ilb[pos(0)] = 0;
  lpdata_update_row_lbound(&b_.lp, 0, 1, 0);
  EXPECT_EQ(submip::imply_bound_untight(&b_, 0, 1, saved_lb_.data(), saved_ub_.data()), 2);
  EXPECT_EQ(fixed(), (std::map<int, int>{{3, 0}}));
  // Released as if it had been fixed at 0: nothing to give back.
  fix(1, 0);
  EXPECT_EQ(submip::imply_bound_untight(&b_, 0, 0, saved_lb_.data(), saved_ub_.data()), 0);
  // A small plant column at 1 while the big one is closed: contradictory.
  fix(2, 1);
  ASSERT_EQ(submip::imply_bound_tight(&b_, 2, saved_lb_.data(), saved_ub_.data(), queue_.data()), -1);
  expect_activities_current();
}

TEST_F(ImpliedBoundsTest, RowFeasibilityOfOneColumn) {
  const double ft = 1e-7;
  // x0 <= r with x0 at 1: the least activity exceeds r by 2 tol, then by half a tol.
  const double r_bad = (1 - 2 * ft) / (1 + 2 * ft), r_ok = (1 - 0.5 * ft) / (1 + 0.5 * ft);
  load(make_dense_mip(2, 0, 1, {{{1, 0}, 'L', r_bad}, {{0, 1}, 'L', r_ok}, {{1, 1}, 'E', 1}}), {});
  b_.feas_tol = ft;
  EXPECT_EQ(submip::bnb_test_infeas_j(&b_, 0), 0);
  fix(0, 1);
  EXPECT_EQ(submip::bnb_test_infeas_j(&b_, 0), ~0);
  fix(1, 1);
  // Row 1 holds within the tolerance; the equality x0 + x1 = 1 does not.
  EXPECT_EQ(submip::bnb_test_infeas_j(&b_, 1), ~2);
  // An unsafe row is recomputed before the test.
  b_.lp.rowflags[1] |= ROWF_UNSAFE;
  b_.lp.row_minres[1] = -1;
  b_.ip.ilb[pos(1)] = 0;
  b_.ip.iub[pos(1)] = 0;
  b_.lp.rowflags[2] |= ROWF_REMOVED;
  EXPECT_EQ(submip::bnb_test_infeas_j(&b_, 1), 0);
}

// Two packing rows x0 + x1 + x2 <= 1 and x3 + x4 <= 1 and a binary x5 outside
// them; the stored point sets x1, x3 and x5 to 1.
DenseMip stored_point_model() {
  return make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}, {{0, 0, 0, 1, 1, 0}, 'L', 1}});
}
const std::vector<double> kStored = {0, 1, 0, 1, 0, 1};
const std::vector<double> kRelax = {0.1, 0.8, 0.1, 0.3, 0.7, 0.9};

TEST_F(ImpliedBoundsTest, StoredPointFixesWhereTheRelaxationAgrees) {
  struct stored_case {
    std::string name;
    std::vector<int> marked;
    int limit;
    std::vector<int> list;
    int nfix;
    std::map<int, int> after;
  };
  // x1's literal agrees (0.8 against 1) and brings x0, x2 to 0; x3 does not
  // (0.3); x5 agrees within 0.4. Row candidates come first.
  const std::vector<stored_case> cases = {
      {"all candidates", {}, 100, {1, 5}, 4, {{0, 0}, {1, 1}, {2, 0}, {5, 1}}},
      {"limit 0 takes the first candidate only", {}, 0, {1}, 3, {{0, 0}, {1, 1}, {2, 0}}},
      {"a marked member is left alone", {1}, 100, {5}, 1, {{5, 1}}},
  };
  for (const stored_case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load(stored_point_model(), {RCLS_SETPACK, RCLS_SETPACK});
    std::vector<int> marks(6, 0), list;
    for (int j : c.marked) marks[static_cast<size_t>(j)] = 1;
    int nfix = 0;
    submip::fixe_primal_not_marker(&b_, kRelax.data(), &nfix, saved_lb_.data(), saved_ub_.data(), kStored.data(),
                                   &list, marks.data(), c.limit);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(nfix, c.nfix);
    EXPECT_EQ(fixed(), c.after);
    expect_activities_current();
  }
}

TEST_F(ImpliedBoundsTest, StoredPointStopsAtAContradiction) {
  // x0 at 1 already: the stored point's x1 contradicts it; x1 goes back and
  // the rule stops before x5.
  load(stored_point_model(), {RCLS_SETPACK, RCLS_SETPACK});
  fix(0, 1);
  std::vector<int> marks(6, 0), list;
  int nfix = 0;
  submip::fixe_primal_not_marker(&b_, kRelax.data(), &nfix, saved_lb_.data(), saved_ub_.data(), kStored.data(),
                                 &list, marks.data(), 100);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(nfix, 0);
  EXPECT_EQ(fixed().count(1), 0u);
  EXPECT_EQ(fixed().count(5), 0u);
  expect_activities_current();
}

TEST_F(ImpliedBoundsTest, ListOfFixingsLeavesOutForcedPackingMembers) {
  // x0 + x1 + x2 <= 1 with x1 at 1 forces x0, x2 to 0: they are left out;
  // x4 at 0 and the general integer x5 at its upper bound 5 are listed. A
  // general integer x3 whose bound moved inside its range ends the list.
  DenseMip d = make_dense_mip(6, 0, 1, {{{1, 1, 1, 0, 0, 0}, 'L', 1}});
  d.ub[3] = d.ub[5] = 5;
  load(d, {RCLS_SETPACK});
  fix(0, 0), fix(1, 1), fix(2, 0), fix(4, 0), fix(5, 5);
  std::vector<int> list;
  submip::find_list_fixed_bound(&b_, b_.ip.ilb, b_.ip.iub, saved_lb_.data(), saved_ub_.data(), &list);
  std::vector<int> all = {1, ~4, 5};
  auto by_position = [&](int a, int b) { return pos(a >= 0 ? a : ~a) < pos(b >= 0 ? b : ~b); };
  std::sort(all.begin(), all.end(), by_position);
  EXPECT_EQ(list, all);
  submip::set_int_bounds(&b_, pos(3), 1, 5);
  submip::find_list_fixed_bound(&b_, b_.ip.ilb, b_.ip.iub, saved_lb_.data(), saved_ub_.data(), &list);
  std::vector<int> before;
  for (int e : all)
    if (pos(e >= 0 ? e : ~e) < pos(3)) before.push_back(e);
  EXPECT_EQ(list, before);
  EXPECT_LT(list.size(), all.size());
}

}  // namespace
}  // namespace tarvo_test
