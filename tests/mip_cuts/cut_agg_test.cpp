// The aggregation cut families (mixed aggregation, mixed-row cuts) and their
// shared services: slack substitution on hand-made candidates, the profile
// and pivot refusals, and random fixed-charge models (flows x <= u y tied by
// balance rows) whose root cuts must keep every mixed-integer point (checked
// per integer assignment by LP) and whose optimum must not move.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow.h"
#include "mip/data/lpdata_classify.h"
#include "mip_cuts/agg_fixture.h"
#include "mip_cuts/mixed_mip_oracle.h"

namespace tarvo_test {
namespace {

// Random fixed-charge network: k arcs with binaries y_i and flows x_i in
// [0, u_i], x_i <= u_i y_i; two or three balance rows over the flows (some
// with a bounded continuous inventory), fractional demands; sometimes a
// general integer column in a balance row. Columns: y (k), x (k), extras.
struct FcModel {
  DenseMip d;
  std::string types;
};

FcModel random_fc(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int k = pick(3, 5), nodes = pick(2, 3);
  const bool inventory = pick(0, 1), general = pick(0, 2) == 0;
  const int n = 2 * k + (inventory ? 1 : 0) + (general ? 1 : 0);
  FcModel f;
  DenseMip &d = f.d;
  d = make_dense_mip(n, 0, 1, {});
  f.types.assign(n, 'C');
  for (int i = 0; i < k; ++i) {
    f.types[i] = 'B';
    d.ub[k + i] = pick(2, 9);
    d.cost[i] = pick(2, 12);
    d.cost[k + i] = 0.5 * pick(0, 4);
    std::vector<double> row(n, 0.0);
    row[k + i] = 1, row[i] = -d.ub[k + i];
    d.a.insert(d.a.end(), row.begin(), row.end()), d.sense.push_back('L'), d.rhs.push_back(0);
  }
  const int inv = inventory ? 2 * k : -1, gen = general ? n - 1 : -1;
  if (inventory) d.ub[inv] = pick(1, 4), d.cost[inv] = 0.5;
  if (general) f.types[gen] = 'I', d.ub[gen] = 3, d.cost[gen] = pick(1, 5);
  for (int v = 0; v < nodes; ++v) {
    std::vector<double> row(n, 0.0);
    for (int i = 0; i < k; ++i)
      if (pick(0, 2) > 0) row[k + i] = pick(0, 4) == 0 ? -1 : 1;
    if (inventory && pick(0, 1)) row[inv] = v % 2 ? 1 : -1;
    if (general && pick(0, 1)) row[gen] = pick(1, 2);
    const char sense = pick(0, 2) == 0 ? 'G' : 'E';
    d.a.insert(d.a.end(), row.begin(), row.end()), d.sense.push_back(sense);
    d.rhs.push_back(0.5 * pick(2, 14));
  }
  if (pick(0, 1)) {  // at most k arcs open: a partner row of the binaries
    std::vector<double> row(n, 0.0);
    for (int i = 0; i < k; ++i) row[i] = 1;
    d.a.insert(d.a.end(), row.begin(), row.end()), d.sense.push_back('L');
    d.rhs.push_back(pick(1, k - 1));
  }
  d.m = static_cast<int>(d.sense.size());
  return f;
}

class CutAggTest : public AggCutTest {
 protected:
  // Loads a model, solves the relaxation and sets up the arrays of a pass.
  void prepare(const DenseMip &d, const std::string &types) {
    load(d, types);
    ASSERT_EQ(solve_relaxation(), 2);
    setup_pass(&cg_, &best_, &bind_, &bval_, static_cast<size_t>(d.n) + d.m + 1);
    agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 256 | 64, 1000, &filed_);
  }

  // Runs the root cut phase at the given cut level on the model; returns
  // the pool's cuts.
  std::vector<pooled_cut> root_cuts(const FcModel &f, int level) {
    if (level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
    load(f.d, f.types);
    EXPECT_EQ(solve_relaxation(), 2);
    EXPECT_EQ(bnb_init_solve(&b_), 0);
    b_.best_bound = b_.lp.objsign * b_.relax.obj;
    int st = 0;
    EXPECT_EQ(bnb_top_cuts_heu(&b_, &st), 0);
    return pooled_cuts();
  }

  void fresh_model() {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    delete_cutgenar(&cg_);
    cg_ = cutgenar{};
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
  }

  // A fresh model of d with a pass prepared over it; false if preparing
  // failed.
  bool fresh_pass(const DenseMip &d, const std::string &types) {
    fresh_model();
    prepare(d, types);
    return !::testing::Test::HasFatalFailure();
  }

  // Sets the point of a pass and its row slacks: the root point for p == 0,
  // else a point of quarter steps between the column bounds drawn from rng.
  void set_point(const DenseMip &d, int p, std::mt19937 &rng) {
    if (p == 0) {
      E_.x = b_.relax.x, E_.slack = b_.relax.slack;
      return;
    }
    std::vector<double> &px = point_x_, &ps = point_slack_;
    px.resize(d.n), ps.resize(d.m);
    for (int j = 0; j < d.n; ++j) {
      const double lo = cg_.col_lb[j], hi = cg_.col_ub[j];
      px[j] = lo + (hi - lo) * 0.25 * std::uniform_int_distribution<int>(0, 4)(rng);
    }
    for (int i = 0; i < d.m; ++i) {
      ps[i] = d.rhs[i];
      for (int j = 0; j < d.n; ++j) ps[i] -= d.at(i, j) * px[j];
    }
    E_.x = px.data(), E_.slack = ps.data();
  }

  // Row i, or rows i and i2 added (i2 < 0: row i alone), read as <=: its
  // coefficients over every column go to a; returns its right-hand side.
  static double row_as_le(const DenseMip &d, int i, int i2, std::vector<double> &a) {
    a.assign(d.n, 0.0);
    double rhs = 0;
    for (int r : {i, i2}) {
      if (r < 0) continue;
      const double s = d.sense[r] == 'G' ? -1 : 1;
      for (int j = 0; j < d.n; ++j) a[j] += s * d.at(r, j);
      rhs += s * d.rhs[r];
    }
    return rhs;
  }

  // An empty record with no derived bounds.
  void clear_record() {
    best_.sense = 0, best_.nnz = 0, best_.score = 0, best_.bounds.bound_count = 0;
  }

  std::vector<double> point_x_, point_slack_;  // the point set_point drew
};

// A small mixed model: y binary, x in [0, 4] with x <= 4 y, rows
//   r0: x - 4y <= 0,  r1: x + z >= 1.5 (z in [0, 3] continuous),  r2: x = z2 + 1.
DenseMip small_mixed() {
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{-4, 1, 0, 0}, 'L', 0},
                               {{0, 1, 1, 0}, 'G', 1.5},
                               {{0, 1, 0, -1}, 'E', 1}},
                              {3, 1, 1, 0});
  d.ub = {1, 4, 3, 3};
  return d;
}

TEST_F(CutAggTest, SlackSubstitutionDropsWeakeningSlacksAndExpandsTheOthers) {
  prepare(small_mixed(), "BCCC");
  const int n = 4;
  struct Case {
    const char *what;
    std::vector<int> idx;
    std::vector<double> val;
    double rhs;
    int sense;
    std::vector<int> out_idx;
    std::vector<double> out_val;
    double out_rhs;
  };
  // Slack of r1 (G row, slack <= 0), of r0 (L row, slack >= 0), of r2 (E).
  const std::vector<Case> cases = {
      {"L slack with a positive coefficient in a <= cut only weakens it",
       {1, 2, n + 0}, {2, 1, 3}, 5, 1, {1, 2}, {2, 1}, 5},
      {"equality slack alone leaves nothing", {n + 2}, {1}, 7, 1, {}, {}, 7},
      {"G slack with a positive coefficient in a <= cut is substituted",
       {3, n + 1}, {1, 2}, 3, 1, {1, 2, 3}, {-2, -2, 1}, 0},
      {"terms that cancel disappear and the result is sorted",
       {2, 3, n + 1}, {1, 1, 1}, 2, 1, {1, 3}, {-1, 1}, 0.5},
  };
  for (const Case &c : cases) {
    std::vector<int> idx(n + 3);
    std::vector<double> val(n + 3);
    std::copy(c.idx.begin(), c.idx.end(), idx.begin());
    std::copy(c.val.begin(), c.val.end(), val.begin());
    int nnz = static_cast<int>(c.idx.size());
    double rhs = c.rhs;
    std::strcpy(best_.tag, "GMRY");
    eli_slacks_cut2(E_, &rhs, &nnz, idx.data(), val.data(), c.sense);
    ASSERT_EQ(nnz, static_cast<int>(c.out_idx.size())) << c.what;
    for (int t = 0; t < nnz; ++t) {
      EXPECT_EQ(idx[t], c.out_idx[t]) << c.what;
      EXPECT_NEAR(val[t], c.out_val[t], 1e-12) << c.what;
    }
    EXPECT_NEAR(rhs, c.out_rhs, 1e-12) << c.what;
  }
  for (int j = 0; j < n; ++j) {
    EXPECT_EQ(E_.cmark[j], 0);
    EXPECT_EQ(E_.dense[j], 0.0);
  }
}

TEST_F(CutAggTest, RowInfeasibilityByRowType) {
  prepare(small_mixed(), "BCCC");
  // r0 L, r1 G, r2 E.
  const std::vector<double> slack = {-0.5, 0.25, -0.125};
  EXPECT_DOUBLE_EQ(cal_pfeas(&b_, 0, slack.data()), 0.5);
  EXPECT_DOUBLE_EQ(cal_pfeas(&b_, 1, slack.data()), 0.25);
  EXPECT_DOUBLE_EQ(cal_pfeas(&b_, 2, slack.data()), 0.125);
  const std::vector<double> ok = {0.5, -0.25, 0};
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(cal_pfeas(&b_, i, ok.data()), 0.0);
  EXPECT_EQ(m_b_get_acol_nnzj2(&b_, 1), 3);
}

TEST_F(CutAggTest, ProfileRefusesHugeCoefficientsAndPivotChoiceNeedsCandidates) {
  prepare(small_mixed(), "BCCC");
  // Row r1 (x + z >= 1.5 read as -x - z <= -1.5) with pivot x; partner r0.
  E_.nnz = 2, E_.idx[0] = 1, E_.coef[0] = -1, E_.idx[1] = 2, E_.coef[1] = -1, E_.rhs = -1.5;
  E_.pos[1] = 1, E_.pos[2] = 2;
  agg_profile pr{};
  EXPECT_EQ(check_agg_row(E_, 0, 1, -1, 1e-5, 1e-6, 1, 0, 0, 0, &pr), 1);
  EXPECT_EQ(pr.nbounded, 1);  // y enters
  // A multiplier that makes y's coefficient 2e8 is refused.
  EXPECT_EQ(check_agg_row(E_, 0, 1, -5e7, 1e-5, 1e-6, 1, 0, 0, 0, &pr), 0);
  // An eliminated column that the partner would bring back is refused.
  E_.pos[2] = -2;
  EXPECT_EQ(check_agg_row(E_, 1, 1, 1, 1e-5, 1e-6, 1, 0, 0, 0, &pr), 0);
  E_.pos[1] = E_.pos[2] = 0;
  int nnzj = 0;
  E_.kind[0] = E_.kind[1] = 0;
  EXPECT_EQ(find_j_pivot2(E_, 1, 0, 0, &nnzj), -1);
  EXPECT_EQ(nnzj, 4);
}

// The engine takes its pivots from a ranking made once per row state; the
// choice must stay the scan's through runs of failing pivots (each marked
// tried or deferred), a retry that brings the deferred ones back, and rows
// that change, with ties of the measure and of the column lengths (the
// first position wins) and positions that hold no candidate.
TEST_F(CutAggTest, RankedPivotChoiceFollowsTheScan) {
  const int n = 8;
  const DenseMip d = ranking_mip();
  prepare(d, ranking_mip_types());
  std::mt19937 rng(7);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<double> x(b_.relax.x, b_.relax.x + n + 1);
  E_.x = x.data();
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    std::vector<int> cols = scramble_columns(rng, n, x);
    E_.nnz = pick(1, n);
    for (int p = 0; p < E_.nnz; ++p) {
      const int j = cols[p];
      E_.idx[p] = j, E_.coef[p] = 0.5 * pick(-4, 4);
      E_.kind[p] = static_cast<signed char>(pick(-1, 1));
      E_.state[p] = static_cast<unsigned char>(pick(0, 3) == 0 ? 2 : 0);
      E_.pos[j] = pick(0, 5) == 0 ? -(p + 1) : p + 1;
    }
    const int depth = pick(0, 4);
    // The rule spelled out: free candidates (at depth 3 or less) before
    // bounded ones; free ones by the distance of the point to the bound
    // the term leans on (the fractionality on a linked side), then the
    // longer column; bounded ones by fractionality times |coefficient|;
    // the first position on a tie.
    auto expected = [&](int retry) {
      int best = -1, best_nz = 0;
      bool best_free = false;
      double best_meas = 0;
      for (int p = 0; p < E_.nnz; ++p) {
        const int j = E_.idx[p];
        if (E_.kind[p] == 0 || (E_.state[p] & 1) || ((E_.state[p] & 2) && !retry)) continue;
        if (E_.pos[j] != p + 1 || E_.coef[p] == 0) continue;
        const bool free = depth <= 3 && E_.kind[p] == -1;
        double meas = cg_.col_frac[j] * std::fabs(E_.coef[p]);
        if (free) {
          meas = cg_.col_frac[j];
          if (!cg_.ivlb_link[j] && E_.coef[p] > 0) meas = x[j] - cg_.col_lb[j];
          else if (!cg_.ivub_link[j] && E_.coef[p] < 0) meas = cg_.col_ub[j] - x[j];
          meas = std::fabs(meas);
        }
        const int nz = m_b_get_acol_nnzj2(&b_, j);
        bool take = best < 0 || (free && !best_free);
        if (!take && free == best_free)
          take = meas > best_meas || (free && meas == best_meas && nz > best_nz);
        if (take) best = p, best_free = free, best_meas = meas, best_nz = nz;
      }
      return best;
    };
    int retry = 0;
    E_.rank.valid = false;
    for (int step = 0; step < 4 * n; ++step) {
      int za = -1, zb = -1;
      const int a = find_j_pivot2(E_, 1, depth, retry, &za);
      const int b = find_j_pivot_ranked(E_, 1, depth, retry, &zb, E_.rank);
      ASSERT_EQ(a, expected(retry)) << "step " << step;
      ASSERT_EQ(a, b) << "step " << step;
      ASSERT_EQ(za, zb);
      if (a < 0) {
        if (retry) break;
        retry = 1;
        continue;
      }
      const int what = pick(0, 5);
      if (what == 0) {  // the row changes: a coefficient moves
        const int q = pick(0, E_.nnz - 1);
        E_.coef[q] = 0.5 * pick(-4, 4);
        E_.rank.valid = false;
      } else {
        E_.state[a] |= what == 1 && !retry ? 2 : 1;
      }
    }
    for (int p = 0; p < E_.nnz; ++p) E_.pos[E_.idx[p]] = 0;
  }
  E_.x = b_.relax.x;
}

// A row added to the FS aggregation enters whole or not at all: a column
// dropped earlier comes back at a new position, and a work row without room
// for it refuses the row and leaves itself as it was (a term left out would
// turn the sum into a row the model does not imply).
TEST_F(CutAggTest, FsRowAdditionEntersEveryTermOrNone) {
  prepare(small_mixed(), "BCCC");
  ASSERT_EQ(E_.idx.size(), 8u);  // n + m + 1
  for (int used : {7, 8}) {
    SCOPED_TRACE(used);
    // 2 x - ... <= 3 with z2 dropped earlier (its slot keeps a zero) and
    // stale zeros filling the work row up to `used` terms.
    std::fill(E_.pos.begin(), E_.pos.end(), 0);
    E_.nnz = used, E_.rhs = 3;
    for (int p = 0; p < used; ++p) E_.idx[p] = 0, E_.coef[p] = 0;
    E_.idx[0] = 1, E_.coef[0] = 2, E_.pos[1] = 1;
    E_.idx[1] = 3, E_.pos[3] = -2;
    // Eliminate x through r2 (x - z2 = 1): -2 (x - z2) brings back +2 z2.
    const int got = fs_add_row(E_, 2, 1, 2);
    if (used == 8) {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(E_.nnz, 8);
      EXPECT_EQ(E_.rhs, 3);
      EXPECT_EQ(E_.coef[0], 2);
      EXPECT_EQ(E_.pos[1], 1);
      EXPECT_EQ(E_.pos[3], -2);
      continue;
    }
    EXPECT_EQ(got, 1);
    ASSERT_EQ(E_.nnz, 8);
    EXPECT_EQ(E_.rhs, 1);
    EXPECT_EQ(E_.coef[0], 0);
    EXPECT_EQ(E_.pos[1], -1);
    EXPECT_EQ(E_.idx[7], 3);
    EXPECT_EQ(E_.coef[7], 2);
    EXPECT_EQ(E_.pos[3], 8);
  }
  std::fill(E_.pos.begin(), E_.pos.end(), 0);
}

// Five arcs y0..y4 with flows x5..x9 and an inventory x10 in [0, 4] over three
// balances. The FS aggregation of the presolved model brings dropped flows
// back until its work row is full; the terms that found no room were left
// out, and the cut -2 y0 - y2 - 2 y4 - x6 - x5 <= -5.5 cut off the
// optimum 19.875 (y2 = y3 = y4 = 1): the search ended at 20.33.
TEST_F(CutAggTest, FsAggregationThatFillsItsWorkRowKeepsTheOptimum) {
  const std::vector<DenseRow> rows = {
      {{-7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 'L', 0},
      {{0, -2, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 'L', 0},
      {{0, 0, -4, 0, 0, 0, 0, 1, 0, 0, 0}, 'L', 0},
      {{0, 0, 0, -6, 0, 0, 0, 0, 1, 0, 0}, 'L', 0},
      {{0, 0, 0, 0, -8, 0, 0, 0, 0, 1, 0}, 'L', 0},
      {{0, 0, 0, 0, 0, 0, 1, 1, 1, -1, -1}, 'E', 2.5},
      {{0, 0, 0, 0, 0, 1, 0, 1, -1, 1, 1}, 'E', 1},
      {{0, 0, 0, 0, 0, 1, 1, -1, 1, 1, -1}, 'E', 3.5}};
  FcModel f;
  f.d = make_dense_mip(11, 0, 1, rows, {7, 10, 8, 3, 8, 1.5, 2, 0.5, 0, 0, 0.5});
  f.d.ub = {1, 1, 1, 1, 1, 7, 2, 4, 6, 8, 4};
  f.types = "BBBBBCCCCCC";
  MixedOracle oracle(env_, f.d, f.types);
  ASSERT_NEAR(oracle.optimum().value_or(0), 19.875, 1e-9);
  for (int level : {4, -1}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load_dense_mip(model_, f.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, f.types.c_str()), 0);
    if (level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
    int st = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, 19.875, 1e-6);
  }
}

// Every cut the root phase files on random fixed-charge models keeps every
// mixed-integer point, at the default levels, with the covers bit alone (the
// mixed families) and with the disaggregation and flow-cover bits alone
// (implied-bound cuts); with the covers bit alone some models get cuts.
TEST_F(CutAggTest, RootCutsOfRandomFixedChargeModelsKeepEveryMixedPoint) {
  std::mt19937 rng(7);
  int with_cuts = 0;
  for (int t = 0; t < 60; ++t) {
    const FcModel f = random_fc(rng);
    MixedOracle oracle(env_, f.d, f.types);
    const std::optional<double> opt = oracle.optimum();
    if (!opt) continue;
    // The oracle itself: a cut through the optimum's level is caught.
    ASSERT_GT(oracle.violated_assignments(f.d.cost, f.d.objsense > 0 ? 'G' : 'L',
                                          *opt + f.d.objsense * 0.5, 1e-7),
              0);
    for (int level : {64, 36, -1}) {
      fresh_model();
      const std::vector<pooled_cut> cuts = root_cuts(f, level);
      if (level == 64 && !cuts.empty()) ++with_cuts;
      // With an incumbent the rounds fix columns by their reduced costs:
      // the cuts then keep every point that beats the cutoff.
      std::optional<double> beat;
      if (b_.bnb_status >= 3) {
        const double s = f.d.objsense > 0 ? 1.0 : -1.0;
        beat = s * (b_.cutoff - 1e-6 * (1 + std::fabs(b_.cutoff)));
      }
      for (const pooled_cut &c : cuts)
        EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7, beat), 0)
            << "model " << t << " level " << level << " cut rhs " << c.rhs;
    }
  }
  EXPECT_GT(with_cuts, 0);
}

// The whole search on random fixed-charge models meets the brute-force
// optimum with the default cut levels and with the mixed families alone.
// TARVO_AGG_HUNT_SEED and TARVO_AGG_HUNT_MODELS set a longer run outside
// the suite.
TEST_F(CutAggTest, SearchOnRandomFixedChargeModelsMeetsTheOptimum) {
  const char *seed = std::getenv("TARVO_AGG_HUNT_SEED"), *count = std::getenv("TARVO_AGG_HUNT_MODELS");
  std::mt19937 rng(seed ? std::atoi(seed) : 11);
  const int models = count ? std::atoi(count) : 60;
  for (int t = 0; t < models; ++t) {
    const FcModel f = random_fc(rng);
    MixedOracle oracle(env_, f.d, f.types);
    const std::optional<double> opt = oracle.optimum();
    for (int level : {64, -1}) {
      fresh_model();
      ASSERT_EQ(load_dense_mip(model_, f.d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, f.types.c_str()), 0);
      if (level >= 0) {
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, level);
        ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, level);
      }
      int st = 0;
      ASSERT_EQ(ZQsolveMIP(model_, &st), 0) << t;
      if (!opt) {
        EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE) << "model " << t;
        continue;
      }
      double obj = 0;
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      EXPECT_NEAR(obj, *opt, 1e-6 * (1 + std::fabs(*opt))) << "model " << t << " level " << level;
    }
  }
}

// A packing row that holds as many columns as the model has integer columns
// is not yet a row over all of them: here it carries a continuous column
// fixed at 1 (as fixed binaries become in a sub-MIP copy) while the general
// integer z lies outside it. Taken as the row of the GUB dive, each trial
// "member at 1" region was solved as if it were continuous, its fractional z
// made the member look hopeless, the member was fixed at 0 for good and the
// search reported the model infeasible (optimum 14 at y2 = 1, z = 1). In the
// hunt model the same happened inside a sub-MIP: its false infeasibility gave
// a contra cut y0 <= 0 and the search ended at 16.25 instead of 14.
TEST_F(CutAggTest, PackingRowWithAContinuousColumnIsNoRowOverAllIntegers) {
  struct Case {
    const char *name;
    FcModel f;
    int prelevel;  // -1 keeps the default
    int cutlevel;  // -1 keeps the default
  };
  std::vector<Case> cases(2);
  {
    // The reduced copy: c0 continuous in [1, 1], y1..y3 binaries, flows
    // x4..x7, z integer in [0, 3].
    const double u6 = 29.0 / 6;
    const std::vector<DenseRow> rows = {
        {{-3, 0, 0, 0, 1, 0, 0, 0, 0}, 'L', 0},
        {{0, -6, 0, 0, 0, 1, 0, 0, 0}, 'L', 0},
        {{0, 0, -u6, 0, 0, 0, 1, 0, 0}, 'L', 0},
        {{0, 0, 0, -4, 0, 0, 0, 1, 0}, 'L', 0},
        {{0, 0, 0, 0, 1, 0, 1, -1, 2}, 'E', 3.5},
        {{0, 0, 0, 0, 0.5, -1, -1.5, 1.5, 0}, 'E', 0.25},
        {{1, 1, 1, 1, 0, 0, 0, 0, 0}, 'L', 2}};
    FcModel &f = cases[0].f;
    f.d = make_dense_mip(9, 0, 1, rows, {7, 7, 2, 4, 2, 0.5, 2, 2, 2});
    f.d.lb[0] = 1;
    f.d.ub = {1, 1, 1, 1, 3, 6, u6, 4, 3};
    f.types = "CBBBCCCCI";
    cases[0].name = "copy, presolve off", cases[0].prelevel = 0, cases[0].cutlevel = -1;
  }
  {
    // The hunt's model (seed 1020, model 1162): y0..y3, flows x4..x7, an
    // unused inventory x8 and z = x9.
    const std::vector<DenseRow> rows = {
        {{-3, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 'L', 0},
        {{0, -6, 0, 0, 0, 1, 0, 0, 0, 0}, 'L', 0},
        {{0, 0, -5, 0, 0, 0, 1, 0, 0, 0}, 'L', 0},
        {{0, 0, 0, -4, 0, 0, 0, 1, 0, 0}, 'L', 0},
        {{0, 0, 0, 0, 1, 0, 1, -1, 0, 2}, 'E', 3.5},
        {{0, 0, 0, 0, 1, -1, -1, 1, 0, 1}, 'E', 2},
        {{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 'L', 2}};
    FcModel &f = cases[1].f;
    f.d = make_dense_mip(10, 0, 1, rows, {7, 7, 2, 4, 2, 0.5, 2, 2, 0.5, 2});
    f.d.ub = {1, 1, 1, 1, 3, 6, 5, 4, 3, 3};
    f.types = "BBBBCCCCCI";
    cases[1].name = "whole search, cut level 64", cases[1].prelevel = -1, cases[1].cutlevel = 64;
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MixedOracle oracle(env_, c.f.d, c.f.types);
    ASSERT_NEAR(oracle.optimum().value_or(0), 14, 1e-9);
    fresh_model();
    ASSERT_EQ(load_dense_mip(model_, c.f.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, c.f.types.c_str()), 0);
    if (c.prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, c.prelevel);
    if (c.cutlevel >= 0) {
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TOP, c.cutlevel);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_CUTLEVEL_TREE, c.cutlevel);
    }
    int st = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
    EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    EXPECT_NEAR(obj, 14, 1e-6);
  }
}

// The dispatcher hands the mixed-row family the whole budget as its filing
// limit and the reserve apart: with every slot of the budget held back the
// walked rows file nothing, yet the mixed row 2 z - x + 3 w <= 3 (a tail row
// of the first block) still gets its rounding cut.
TEST_F(CutAggTest, MixedRowsFileUpToTheWholeBudgetOfTheDispatcher) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}, {{1, 0, 1}, 'L', 100}}, {1, 1, 1});
  d.ub = {3, 10, 3};
  const std::vector<double> point = {0.75, 0, 0.5};
  const struct {
    int budget, reserve, cuts;
  } cases[] = {{5, 0, 1}, {5, 5, 1}, {0, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.budget << " " << c.reserve);
    fresh_model();
    prepare(d, "ICI");
    b_.lp.rowclass[0] = RCLS_INT_GEN;
    cg_.row_order[0] = 0, cg_.row_order[1] = 1;
    cg_.n_order_kind2 = 2, cg_.n_order_kind1 = 0;
    cut_buffers bufs{};
    ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 10, 100, 0, 0), 1);
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    int round = 0, err = 0, reserve_round = 0, budget = c.budget, reserve = c.reserve;
    find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, 64 | 256, &stats_, point.data(), &cg_, &best_,
              &err, &reserve_round, &reserve);
    dealloc_buffers(&bufs);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(round, c.cuts);
    EXPECT_EQ(cp_num_cuts(model_), c.cuts);
    EXPECT_EQ(reserve_round, 0);  // not a reserve-counted family
  }
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// A pivot that no model row can eliminate is eliminated through the pooled
// cut recorded as its variable upper bound. Columns y0 (binary), x1, z2; x1
// sits only in the starting row -x1 + 3 y0 <= 1, so no row is its partner.
// The pooled cut x1 - 10 y0 + z2 <= 0 bounds it: adding it removes x1 and
// brings z2, -7 y0 + z2 <= 1, which the engine hands back after that step
// (the table's entry marks the cut, whether its bound is slack or tight).
TEST_F(CutAggTest, PivotWithoutAModelRowIsEliminatedThroughItsPooledUpperBound) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{3, -1, 0}, 'L', 1}, {{0, 0, 1}, 'L', 100}}, {1, 1, 1});
  d.ub = {1, 10, 10};
  prepare(d, "BCC");
  const std::vector<int> ind = {0, 1, 2};
  const std::vector<double> val = {-10, 1, 1};
  int count = 0;
  ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, 3, ind.data(), val.data(), 1e-10, 0, &count, 0, nullptr, 0,
                        "FLOW"),
            CUT_FILED);
  const std::vector<double> point = {0.5, 3, 1};
  E_.x = point.data();
  E_.pass_no = 0, E_.call_no = 0, E_.agg_steps = -1;
  cg_.ivbndup_tub = static_cast<int *>(std::calloc(b_.lp.n + 1, sizeof(int)));
  E_.slack_track = 0;
  const struct {
    int entry, want;
  } cases[] = {{0, 0}, {1, 1}, {-1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry);
    cg_.ivbndup_tub[1] = c.entry;
    E_.nnz = 2, E_.idx[0] = 0, E_.coef[0] = 3, E_.idx[1] = 1, E_.coef[1] = -1, E_.rhs = 1;
    double work = 0;
    ASSERT_EQ(gen_agg_cov(E_, 0, &work), c.want);
    for (int j = 0; j < b_.lp.n; ++j) EXPECT_EQ(E_.pos[j], 0) << j;
    for (int i = 0; i < b_.lp.m; ++i) EXPECT_EQ(cg_.row_used[i], 0) << i;
    if (c.want != 1) continue;
    std::vector<double> row(3, 0.0);
    for (int p = 0; p < E_.nnz; ++p) row[E_.idx[p]] += E_.coef[p];
    EXPECT_EQ(row, (std::vector<double>{-7, 0, 1}));
    EXPECT_DOUBLE_EQ(E_.rhs, 1);
  }
}

class CutAggEffortTest : public CutAggTest {};

// The mixed aggregation's effort persists over the search and follows the
// family's success: a call that offered rows to the engine doubles it
// (from below 50) when the engine succeeded and halves it (down to above
// 10) when it did not; a call that offered nothing leaves it.
TEST_F(CutAggEffortTest, EffortFollowsTheFamilysSuccess) {
  // x continuous in [0, 4], y binary, 22 binaries b in one packing row:
  //   x - 4 y <= 0,  x + 2 b0 >= 1.5,  sum b <= 11.
  const int n = 24;
  std::vector<DenseRow> rows(3, DenseRow{std::vector<double>(n, 0.0), 'L', 0});
  rows[0].coef[0] = 1, rows[0].coef[1] = -4;
  rows[1].coef[0] = 1, rows[1].coef[2] = 2, rows[1].sense = 'G', rows[1].rhs = 1.5;
  for (int j = 2; j < n; ++j) rows[2].coef[j] = 1;
  rows[2].rhs = 11;
  std::vector<double> cost(n, 0.0);
  cost[0] = 1, cost[1] = 3, cost[2] = 2;
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  d.ub[0] = 4;
  struct {
    int start, level, useless, productive;  // the effort after the call
  } cases[] = {{40, 64 | 256, 20, 80}, {11, 64 | 256, 5, 22}, {60, 64 | 256, 30, 60},
               {10, 64 | 256, 10, 20}, {40, 4, 40, 40}};
  int productive = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.level);
    fresh_model();
    prepare(d, "C" + std::string(n - 1, 'B'));
    if (c.level == 4) {
      EXPECT_EQ(productive, 4);  // the engine succeeds on this model
    }
    EXPECT_EQ(b_.agg_effort, 100);  // as the search starts
    b_.agg_effort = c.start;
    // The order of the classified model: the packing row first, alone in
    // the first block.
    cg_.row_order[0] = 2, cg_.row_order[1] = 0, cg_.row_order[2] = 1, cg_.n_order_kind2 = 1;
    int round = 0, err = 0;
    run_mixed_agg_cuts(&ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 1e-3, 0.0055625,
                       c.level, &round, 1000, 0, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(b_.agg_effort == c.useless || b_.agg_effort == c.productive) << b_.agg_effort;
    if (c.level == 64 + 256) productive += b_.agg_effort == c.productive;
  }
}

// The mixed aggregation starts from the rows after the first block of the
// row order (rows with continuous columns and the rest; the first block's
// pure integer rows are left to the row walk), in the order's sequence: on
// the model above only x + 2 b0 >= 1.5 (row 1) lets the engine succeed.
TEST_F(CutAggEffortTest, StartRowsAreTheRowOrderAfterItsFirstBlock) {
  const int n = 24;
  std::vector<DenseRow> rows(3, DenseRow{std::vector<double>(n, 0.0), 'L', 0});
  rows[0].coef[0] = 1, rows[0].coef[1] = -4;
  rows[1].coef[0] = 1, rows[1].coef[2] = 2, rows[1].sense = 'G', rows[1].rhs = 1.5;
  for (int j = 2; j < n; ++j) rows[2].coef[j] = 1;
  rows[2].rhs = 11;
  std::vector<double> cost(n, 0.0);
  cost[0] = 1, cost[1] = 3, cost[2] = 2;
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  d.ub[0] = 4;
  struct {
    const char *what;
    std::vector<int> order;
    int first_block;
    int effort;  // after the call, from 20
  } cases[] = {
      {"the packing row alone in the block", {2, 0, 1}, 1, 40},
      {"every row in the block", {0, 1, 2}, 3, 20},
      {"row 1 alone after the block", {2, 0, 1}, 2, 40},
      {"row 1 in the block", {1, 2, 0}, 1, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    prepare(d, "C" + std::string(n - 1, 'B'));
    std::copy(c.order.begin(), c.order.end(), cg_.row_order);
    cg_.n_order_kind2 = c.first_block;
    b_.agg_effort = 20;
    int round = 0, err = 0;
    run_mixed_agg_cuts(&ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 1e-3, 0.0055625,
                       64 | 256, &round, 1000, 0, 1, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b_.agg_effort, c.effort);
  }
}

// The row families' memo serves a row tried again at the same point with
// the record of its first trial, and only while no cut was filed and no
// bound moved: the row 2 z - x + 3 w <= 3 at z = 0.75, w = 0.5 gives the
// rounding cut z - x + w <= 1 over the bounds z in [0, 3], and -x / 2 + w
// <= 0 once z's lower bound is raised to 1 (through the one-term cut path).
TEST_F(CutAggTest, RowFamiliesMemoHoldsWhileNoCutIsFiledAndNoBoundMoves) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}}, {1, 1, 1});
  d.ub = {3, 10, 3};
  prepare(d, "ICI");
  const std::vector<double> point = {0.75, 0, 0.5};
  E_.x = point.data();
  auto trial = [&](bool memo) {
    E_.memo.on = memo;
    E_.nnz = 3, E_.rhs = 3;
    E_.idx[0] = 0, E_.coef[0] = 2, E_.idx[1] = 1, E_.coef[1] = -1, E_.idx[2] = 2, E_.coef[2] = 3;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_find_agg_cut(E_, 1, 0, 1);
    return cut_record::of(best_);
  };
  const cut_record first = trial(true);
  ASSERT_EQ(first.sense, 1);
  EXPECT_DOUBLE_EQ(first.rhs, 1);
  EXPECT_EQ(trial(true), first);
  EXPECT_EQ(E_.memo.entries.size(), 1u);  // the second trial was served
  // A filed cut empties the memo.
  ++filed_;
  EXPECT_EQ(trial(true), first);
  EXPECT_EQ(E_.memo.entries.size(), 1u);
  EXPECT_EQ(E_.memo.counter, filed_);
  // A moved bound changes the record: the memo must not serve the old one.
  ASSERT_EQ(cut_apply_int_bound(&ctx_, 0, false, 1.0, nullptr), 1);
  const cut_record fresh = trial(false);
  EXPECT_FALSE(fresh == first);
  EXPECT_EQ(trial(true), fresh);
  EXPECT_EQ(trial(true), fresh);
}

// The per-row link counters are the row order's: its set-up counts the
// rows with continuous columns (kind 1) and the all-integer rows of the
// first block; a one-binary switch row such as x1 + x2 >= 6 y0 (kind 3)
// keeps 0, though both x carry an upper link (x1 <= 4 y1, x2 <= 4 y2) that
// counts on its >= side. A dispatcher pass (the implied-bound, flow,
// mixed-row and mixed aggregation families) leaves the counters as the
// set-up left them.
TEST_F(CutAggTest, DispatcherPassKeepsTheRowOrdersLinkCounters) {
  // Columns y0, y1, y2 (binary), x1, x2 (continuous in [0, 4]).
  const std::vector<DenseRow> rows = {{{0, -4, 0, 1, 0}, 'L', 0},
                                      {{0, 0, -4, 0, 1}, 'L', 0},
                                      {{-6, 0, 0, 1, 1}, 'G', 0}};
  DenseMip d = make_dense_mip(5, 0, 1, rows, {2, 1, 1, -0.3, -0.3});
  d.ub[3] = d.ub[4] = 4;
  prepare(d, "BBBCC");
  ASSERT_EQ(bnb_init_solve(&b_), 0);  // classifies the rows
  setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
  const int n = b_.lp.n, m = b_.lp.m;
  ASSERT_NE(cg_.ivub_link[3], 0);
  ASSERT_NE(cg_.ivub_link[4], 0);
  const std::vector<int> lo(cg_.ivlb_link + n, cg_.ivlb_link + n + m);
  const std::vector<int> up(cg_.ivub_link + n, cg_.ivub_link + n + m);
  EXPECT_EQ(lo[2] + up[2], 0);
  cut_buffers bufs{};
  ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 50, 100, 0, 0), 1);
  best_.sense = 0, best_.nnz = 0, best_.score = 0;
  int round = 0, err = 0, budget = 50;
  find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, 57342, &stats_, b_.relax.x, &cg_, &best_, &err);
  dealloc_buffers(&bufs);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::vector<int>(cg_.ivlb_link + n, cg_.ivlb_link + n + m), lo);
  EXPECT_EQ(std::vector<int>(cg_.ivub_link + n, cg_.ivub_link + n + m), up);
}

// A loop without a time measure (untimed) has the mixed-row search and the
// mixed aggregation rewrite their rows by the second form of the bound
// substitution. On random fixed-charge models every cut the dispatcher's
// pass files, with the switch and without it, keeps every mixed point, and
// some models get cuts.
TEST_F(CutAggTest, UntimedPassKeepsEveryMixedPoint) {
  std::mt19937 rng(11);
  int with_cuts = 0;
  for (int t = 0; t < 60; ++t) {
    // Padded by continuous columns outside every row: starting rows need
    // twenty times their continuous terms below the column count.
    const FcModel g = random_fc(rng);
    FcModel f = g;
    const int pad = 120, n = g.d.n + pad;
    f.d.n = n, f.types += std::string(pad, 'C');
    f.d.a.assign(static_cast<size_t>(n) * g.d.m, 0.0);
    for (int i = 0; i < g.d.m; ++i)
      for (int j = 0; j < g.d.n; ++j) f.d.at(i, j) = g.d.at(i, j);
    f.d.lb.resize(n, 0.0), f.d.ub.resize(n, 1.0), f.d.cost.resize(n, 0.0);
    MixedOracle oracle(env_, f.d, f.types);
    if (!oracle.optimum()) continue;
    std::vector<pooled_cut> by[2];
    for (int untimed : {0, 1}) {
      fresh_model();
      prepare(f.d, f.types);
      // Every row after the walk's block: the mixed aggregation starts from each.
      for (int i = 0; i < f.d.m; ++i) cg_.row_order[i] = i;
      cg_.n_order_kind2 = 0, cg_.n_order_kind1 = 0;
      cut_buffers bufs{};
      ASSERT_EQ(alloc_bufs(&ctx_, &bufs, 50, 100, 0, 0), 1);
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      int round = 0, err = 0, budget = 50;
      find_cuts(&ctx_, &bufs, &round, &budget, 1e-3, 64 | 256 | 8 | 512, &stats_, b_.relax.x,
                &cg_, &best_, &err, nullptr, nullptr, -1, -1, 0, 0, 1, untimed);
      dealloc_buffers(&bufs);
      EXPECT_EQ(err, 0);
      by[untimed] = pooled_cuts();
      for (const pooled_cut &c : by[untimed])
        EXPECT_EQ(oracle.violated_assignments(c.coef, c.sense, c.rhs, 1e-7), 0)
            << "model " << t << " untimed " << untimed << " cut rhs " << c.rhs;
    }
    with_cuts += !by[1].empty();
  }
  EXPECT_GT(with_cuts, 0);
}

// A noted offer tells what the record would do with the candidate: random
// candidates (scores from 0.001 to 1, any family, any mix of integer and
// continuous terms) are offered in turn; then each of them, and as many
// others, offered to the final record is taken exactly when
// best_cut_would_take says so of its note (a note does not depend on the
// record it was taken against).
TEST_F(CutAggTest, NotedOffersTellWhatTheRecordWouldTake) {
  const int n = 8;
  DenseMip d = make_dense_mip(n, 0, 1, {{std::vector<double>(n, 1.0), 'L', 3.5}},
                              std::vector<double>(n, -1.0));
  prepare(d, "BBBICCCC");
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 1);
  const char *tags[] = {"COFR", "MIGC", "GMRY", "LIFT", "FLOW", "MIR", "COV", "DISJ"};
  struct cand {
    std::vector<int> ind;
    std::vector<double> val;
    const char *tag;
    double score;
  };
  auto random_cand = [&] {
    cand c;
    for (int j = 0; j < n; ++j)
      if (u(rng) < 0.6) c.ind.push_back(j), c.val.push_back(1 + std::floor(3 * u(rng)));
    if (c.ind.size() < 2) c.ind = {0, 5}, c.val = {1, 1};
    c.tag = tags[static_cast<int>(8 * u(rng))];
    c.score = std::pow(10.0, -3 * u(rng));
    return c;
  };
  std::vector<double> point(n);
  for (int j = 0; j < n; ++j) point[j] = u(rng);
  auto offer = [&](best_cut *b, cand c) {
    return compare_best_cut(b, 1, static_cast<int>(c.ind.size()), c.ind.data(), c.val.data(),
                            c.tag, 1, c.score, 1e-4, b_.zero_tol, b_.inttol, cg_.col_lb,
                            cg_.col_ub, point.data(), nullptr, n, 1, &ctx_);
  };
  std::vector<int> sind(n);
  std::vector<double> sval(n);
  int taken = 0, refused = 0;
  for (int t = 0; t < 200; ++t) {
    std::vector<cand> cs;
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    for (int k = 0; k < 12; ++k) cs.push_back(random_cand()), offer(&best_, cs.back());
    for (int k = 0; k < 12; ++k) cs.push_back(random_cand());
    const best_cut final_record = best_;
    const std::vector<int> ind(best_.ind, best_.ind + best_.nnz);
    const std::vector<double> val(best_.val, best_.val + best_.nnz);
    for (size_t k = 0; k < cs.size(); ++k) {
      // The note, from an empty scratch record.
      std::vector<best_offer> notes;
      best_cut scratch{};
      scratch.ind = sind.data(), scratch.val = sval.data(), scratch.offers = &notes;
      offer(&scratch, cs[k]);
      ASSERT_EQ(notes.size(), 1u);
      best_ = final_record;
      std::copy(ind.begin(), ind.end(), best_.ind);
      std::copy(val.begin(), val.end(), best_.val);
      const bool would = best_cut_would_take(&best_, notes[0]);
      EXPECT_EQ(offer(&best_, cs[k]) == 1, would) << "trial " << t << " candidate " << k;
      (would ? taken : refused) += 1;
    }
    best_ = final_record;
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(refused, 0);
}

// The final add_slack_cut of a row the families have just tried leaves out
// the parts whose noted offers the record would all turn down: on the rows
// of random fixed-charge models and on sums of two of them, read as <=, at
// the root point and at points of quarter steps within the bounds, the
// record (its counts and tag too) and the derived bounds after the call are
// the same whether the families' notes are used or not; a row that changed
// since the trial is never taken for the tried one. The row comes to the
// trial as the aggregation leaves it, with zero terms or terms below the
// zero tolerance on columns it cancelled, and the final call gets it as the
// trial left it, zero terms still in place; each family level of a table
// is tried on its own.
TEST_F(CutAggTest, FinalSlackCutOfTheTriedRowKeepsTheRecord) {
  std::mt19937 rng(23);
  struct state {
    best_cut b;
    std::vector<int> ind, keys;
    std::vector<double> val, values;
    bool operator==(const state &o) const {
      return b.sense == o.b.sense && b.nnz == o.b.nnz && b.nterms == o.b.nterms &&
             b.nint == o.b.nint && b.nunit == o.b.nunit && b.nint_active == o.b.nint_active &&
             b.rhs == o.b.rhs && b.score == o.b.score && std::strcmp(b.tag, o.b.tag) == 0 &&
             ind == o.ind && val == o.val && keys == o.keys && values == o.values;
    }
  };
  auto show = [](const state &s) {
    return std::string(s.b.sense ? s.b.tag : "none") + " nnz " + std::to_string(s.b.nnz) +
           " score " + std::to_string(s.b.score) + " bounds " + std::to_string(s.keys.size());
  };
  auto now = [&] {
    const bound_list &bl = best_.bounds;
    return state{best_, std::vector<int>(best_.ind, best_.ind + best_.nnz),
                 std::vector<int>(bl.key, bl.key + bl.bound_count),
                 std::vector<double>(best_.val, best_.val + best_.nnz),
                 std::vector<double>(bl.value, bl.value + bl.bound_count)};
  };
  // Back to a saved state: the whole record, its terms and its bounds.
  auto restore = [&](const state &s) {
    int *const ind = best_.ind;
    double *const val = best_.val;
    bound_list bl = best_.bounds;
    best_ = s.b, best_.ind = ind, best_.val = val, best_.bounds = bl;
    std::copy(s.ind.begin(), s.ind.end(), ind);
    std::copy(s.val.begin(), s.val.end(), val);
    best_.bounds.bound_count = static_cast<int>(s.keys.size());
    std::copy(s.keys.begin(), s.keys.end(), best_.bounds.key);
    std::copy(s.values.begin(), s.values.end(), best_.bounds.value);
  };
  // The terms the aggregation may leave on columns outside the row: none,
  // zeros on the binaries, zeros on every integer column, zeros on every
  // other column, or coefficients below the zero tolerance on the integer
  // columns (the trial zeroes those in place).
  enum extra { kNone, kBinaryZeros, kIntegerZeros, kEveryOther, kTinyIntegers };
  const int levels[] = {57342, 8 | 64 | 256 | 512 | 1024 | 16384, 4, 8 | 64, 256 | 4, 512 | 1024};
  int rows = 0, noted = 0;
  for (int t = 0; t < 40; ++t) {
    const FcModel f = random_fc(rng);
    MixedOracle oracle(env_, f.d, f.types);
    if (!oracle.optimum()) continue;
    if (!fresh_pass(f.d, f.types)) return;
    const int n = f.d.n, m = f.d.m;
    // Row i (or rows i and i2 added), read as <=, with the extra terms.
    auto load_row = [&](int i, int i2, extra x) {
      std::vector<double> a;
      E_.nnz = 0, E_.rhs = row_as_le(f.d, i, i2, a);
      int own = 0;
      for (int j = 0; j < n; ++j) {
        const bool integer = f.types[j] != 'C';
        if (a[j] != 0) {
          E_.idx[E_.nnz] = j, E_.coef[E_.nnz++] = a[j], ++own;
          continue;
        }
        const bool put = (x == kBinaryZeros && f.types[j] == 'B') ||
                         ((x == kIntegerZeros || x == kTinyIntegers) && integer) ||
                         (x == kEveryOther && j % 2 == 0);
        if (put) E_.idx[E_.nnz] = j, E_.coef[E_.nnz++] = x == kTinyIntegers ? 1e-12 : 0.0;
      }
      return own;
    };
    // The root point first, then two points of quarter steps between the
    // bounds.
    for (int p = 0; p < 3; ++p) {
      set_point(f.d, p, rng);
      for (const int level : levels)
        for (int i = 0; i < m; ++i)
          for (int i2 = -1; i2 < m; ++i2)
            for (const extra x : {kNone, kBinaryZeros, kIntegerZeros, kEveryOther, kTinyIntegers}) {
              if (i2 == i) continue;
              E_.cut_level = level;
              if (load_row(i, i2, x) == 0) continue;
              clear_record();
              try_find_agg_cut(E_, 1, 0, 1);
              const state tried = now();
              const int nnz = E_.nnz;
              const std::vector<int> idx(E_.idx.begin(), E_.idx.begin() + nnz);
              const std::vector<double> val(E_.coef.begin(), E_.coef.begin() + nnz);
              const double rhs = E_.rhs;
              const agg_tried keep = E_.tried;
              ++rows, noted += keep.valid;
              add_slack_cut(E_, 1, nnz, idx.data(), val.data(), rhs, 1e-3, 0, 0, 0);
              const state with_notes = now();
              // Again from the record the trial left, without the notes.
              restore(tried);
              E_.tried.valid = false;
              add_slack_cut(E_, 1, nnz, idx.data(), val.data(), rhs, 1e-3, 0, 0, 0);
              auto where = [&] {
                return "model " + std::to_string(t) + " point " + std::to_string(p) + " level " +
                       std::to_string(level) + " rows " + std::to_string(i) + " " +
                       std::to_string(i2) + " extra " + std::to_string(x);
              };
              const state without = now();
              EXPECT_TRUE(without == with_notes)
                  << show(without) << " / with the notes " << show(with_notes) << ": " << where();
              // A changed right-hand side is another row.
              E_.tried = keep;
              const double moved = rhs + 0.5;
              clear_record();
              add_slack_cut(E_, 1, nnz, idx.data(), val.data(), moved, 1e-3, 0, 0, 0);
              const state other = now();
              clear_record();
              E_.tried.valid = false;
              add_slack_cut(E_, 1, nnz, idx.data(), val.data(), moved, 1e-3, 0, 0, 0);
              EXPECT_TRUE(now() == other) << where();
            }
    }
  }
  EXPECT_GT(noted, rows / 2);
}

// Rows of random fixed-charge models (and sums of two of them) with zero or
// tiny terms on the integer columns they leave out (the balance rows have
// no other integer terms): every cut the trial of the families (the row
// read as <=) or the final slack step (read either way) keeps, under the
// slicing's bits and the flow cover's, at the root point and at points of
// quarter steps within the bounds, keeps every mixed point of the model
// (checked per integer assignment by LP). The first lost point is reported
// with its row, point and cut.
TEST_F(CutAggTest, RowsWithZeroIntegerTermsGiveValidCuts) {
  std::mt19937 rng(37);
  const int levels[] = {512, 256, 1024, 16384, 8, 4, 64, 8 | 64 | 256 | 512 | 1024 | 16384};
  int offered = 0;
  std::string first;
  for (int t = 0; t < 30; ++t) {
    const FcModel f = random_fc(rng);
    MixedOracle oracle(env_, f.d, f.types);
    if (!oracle.optimum()) continue;
    if (!fresh_pass(f.d, f.types)) return;
    const int n = f.d.n, m = f.d.m;
    for (int p = 0; p < 3; ++p) {
      set_point(f.d, p, rng);
      for (int i = 0; i < m; ++i)
        for (int i2 = -1; i2 < m; ++i2) {
          if (i2 == i) continue;
          // The row (sum) as <=, its integer columns, if any, as they are;
          // the integer columns it leaves out get zero (or tiny) terms.
          std::vector<double> a;
          const double rhs = row_as_le(f.d, i, i2, a);
          bool continuous = false;
          for (int j = 0; j < n; ++j) continuous |= f.types[j] == 'C' && a[j] != 0;
          if (!continuous) continue;
          for (const double tiny : {-1.0, 0.0, 1e-12})
            for (const int dir : {1, -1})
              for (const int level : levels) {
                // tiny < 0: no extra terms.
                E_.nnz = 0, E_.rhs = dir * rhs;
                for (int j = 0; j < n; ++j) {
                  const bool integer = f.types[j] != 'C';
                  if (a[j] == 0 && (!integer || tiny < 0)) continue;
                  E_.idx[E_.nnz] = j, E_.coef[E_.nnz++] = a[j] != 0 ? dir * a[j] : tiny;
                }
                const int nnz = E_.nnz;
                const std::vector<int> idx(E_.idx.begin(), E_.idx.begin() + nnz);
                const std::vector<double> val(E_.coef.begin(), E_.coef.begin() + nnz);
                auto where = [&](const char *who) {
                  std::string w = std::string(who) + " model " + std::to_string(t) + " point " +
                                  std::to_string(p) + " level " + std::to_string(level) + " rows " +
                                  std::to_string(i) + " " + std::to_string(i2) + " dir " +
                                  std::to_string(dir) + " tiny " + std::to_string(tiny) + "; row:";
                  for (int q = 0; q < nnz; ++q)
                    w += " " + std::to_string(val[q]) + " x" + std::to_string(idx[q]);
                  w += (dir > 0 ? " <= " : " >= ") + std::to_string(dir * rhs) + "; point:";
                  for (int j = 0; j < n; ++j) w += " " + std::to_string(E_.x[j]);
                  w += "; cut " + std::string(best_.tag) + ":";
                  for (int q = 0; q < best_.nnz; ++q)
                    w += " " + std::to_string(best_.val[q]) + " x" + std::to_string(best_.ind[q]);
                  return w + (best_.sense > 0 ? " <= " : " >= ") + std::to_string(best_.rhs);
                };
                auto take = [&](const char *who) {
                  if (!best_.sense) return;
                  std::vector<double> c(n, 0.0);
                  for (int q = 0; q < best_.nnz; ++q) {
                    if (best_.ind[q] >= n) return;  // over a slack: not this check's
                    c[best_.ind[q]] += best_.val[q];
                  }
                  ++offered;
                  if (oracle.violated_assignments(c, best_.sense > 0 ? 'L' : 'G', best_.rhs, 1e-6) >
                          0 &&
                      first.empty())
                    first = where(who);
                };
                E_.cut_level = level;
                E_.tried.valid = false;
                if (dir > 0) {  // the trial reads its row as <=
                  clear_record();
                  try_find_agg_cut(E_, 1, 0, 1);
                  take("trial");
                  E_.tried.valid = false;
                }
                clear_record();
                add_slack_cut(E_, dir, nnz, idx.data(), val.data(), dir * rhs, 1e-3, 0, 0, 0);
                take("final slack step");
              }
        }
    }
  }
  EXPECT_EQ(first, "");
  EXPECT_GT(offered, 0);
}

// A trial the memo serves leaves the notes of its row for the final
// add_slack_cut as the trial that made the entry left them: on the rows of
// random fixed-charge models and on sums of two of them, tried once each
// and then again in the same order, the notes after a served trial are
// those of the first trial of the same row, never those of the row tried
// just before, and the final call on them ends with the record and the
// derived bounds it ends with when the notes are dropped.
TEST_F(CutAggTest, ServedTrialKeepsTheNotesOfItsRow) {
  std::mt19937 rng(29);
  auto same_offers = [](const std::vector<best_offer> &a, const std::vector<best_offer> &b) {
    if (a.size() != b.size()) return false;
    for (size_t t = 0; t < a.size(); ++t)
      if (std::memcmp(&a[t].score, &b[t].score, sizeof(double)) != 0 ||
          std::memcmp(&a[t].weighted, &b[t].weighted, sizeof(double)) != 0 ||
          a[t].nint != b[t].nint)
        return false;
    return true;
  };
  auto same_notes = [&](const agg_tried &a, const agg_tried &b) {
    return a.valid == b.valid && a.k == b.k && a.ind == b.ind && a.val == b.val && a.rhs == b.rhs &&
           a.x == b.x && a.viol == b.viol && a.cut_level == b.cut_level && a.counter == b.counter &&
           a.moves == b.moves && a.slice == b.slice && a.flow == b.flow && a.cover == b.cover &&
           same_offers(a.slice_offers, b.slice_offers) &&
           same_offers(a.flow_offers, b.flow_offers) && same_offers(a.cover_offers, b.cover_offers);
  };
  // The whole record (its counts, tag and derived bounds too) and its terms.
  struct saved {
    best_cut b;
    std::vector<int> ind;
    std::vector<double> val;
  };
  auto save = [&] {
    return saved{best_, std::vector<int>(best_.ind, best_.ind + best_.nnz),
                 std::vector<double>(best_.val, best_.val + best_.nnz)};
  };
  auto restore = [&](const saved &r) {
    int *ind = best_.ind;
    double *val = best_.val;
    best_ = r.b, best_.ind = ind, best_.val = val;
    std::copy(r.ind.begin(), r.ind.end(), ind);
    std::copy(r.val.begin(), r.val.end(), val);
  };
  auto same_record = [](const saved &a, const saved &b) {
    const bound_list &p = a.b.bounds, &q = b.b.bounds;
    return cut_record::of(a.b) == cut_record::of(b.b) && a.ind == b.ind && a.val == b.val &&
           std::strcmp(a.b.tag, b.b.tag) == 0 && p.bound_count == q.bound_count &&
           std::equal(p.key, p.key + p.bound_count, q.key) &&
           std::equal(p.value, p.value + p.bound_count, q.value);
  };
  int served = 0;
  for (int t = 0; t < 30; ++t) {
    const FcModel f = random_fc(rng);
    MixedOracle oracle(env_, f.d, f.types);
    if (!oracle.optimum()) continue;
    if (!fresh_pass(f.d, f.types)) return;
    E_.cut_level = 57342;
    E_.memo.on = true;
    best_.bounds.bound_count = 0;
    const int n = f.d.n, m = f.d.m;
    struct row {
      std::vector<int> idx;
      std::vector<double> val;
      double rhs;
    };
    std::vector<row> rows;
    for (int i = 0; i < m; ++i)
      for (int i2 = -1; i2 < m; ++i2) {
        if (i2 == i) continue;
        std::vector<double> a;
        row r{{}, {}, row_as_le(f.d, i, i2, a)};
        for (int j = 0; j < n; ++j)
          if (a[j] != 0) r.idx.push_back(j), r.val.push_back(a[j]);
        if (!r.idx.empty()) rows.push_back(r);
      }
    // The derived bounds only grow over the trials: the memo keeps its entries.
    auto trial = [&](const row &r) {
      E_.nnz = static_cast<int>(r.idx.size()), E_.rhs = r.rhs;
      std::copy(r.idx.begin(), r.idx.end(), E_.idx.begin());
      std::copy(r.val.begin(), r.val.end(), E_.coef.begin());
      best_.sense = 0, best_.nnz = 0, best_.score = 0;
      const size_t had = E_.memo.entries.size();
      try_find_agg_cut(E_, 1, 0, 1);
      return E_.memo.entries.size() > had;
    };
    std::vector<agg_tried> first;
    std::vector<bool> kept;
    for (const row &r : rows) kept.push_back(trial(r)), first.push_back(E_.tried);
    struct served_trial {
      size_t row;
      agg_tried notes;
      saved record;
    };
    std::vector<served_trial> again;
    for (size_t q = 0; q < rows.size(); ++q) {
      const bool added = trial(rows[q]);
      if (!kept[q] || !first[q].valid) continue;
      EXPECT_FALSE(added);
      EXPECT_TRUE(same_notes(E_.tried, first[q])) << "model " << t << " row " << q;
      again.push_back({q, E_.tried, save()});
    }
    // The final call after each served trial, with its notes and without.
    for (const served_trial &s : again) {
      const row &r = rows[s.row];
      const int nnz = static_cast<int>(r.idx.size());
      restore(s.record), E_.tried = s.notes;
      add_slack_cut(E_, 1, nnz, r.idx.data(), r.val.data(), r.rhs, 1e-3, 0, 0, 0);
      const saved with_notes = save();
      restore(s.record), E_.tried.valid = false;
      add_slack_cut(E_, 1, nnz, r.idx.data(), r.val.data(), r.rhs, 1e-3, 0, 0, 0);
      EXPECT_TRUE(same_record(save(), with_notes)) << "model " << t << " row " << s.row;
      ++served;
    }
  }
  EXPECT_GT(served, 20);
}

// The mixed rows are walked by their positions in the row order, from the
// start position on: of the rows 2 z - x + 3 w <= 3 (a rounding cut at
// z = 0.75, w = 0.5) and z + w <= 100 (none), a cut comes exactly when the
// first row sits in the walked stretch of the order.
TEST_F(CutAggTest, MixedRowsAreWalkedByTheirPositionsInTheRowOrder) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{2, -1, 3}, 'L', 3}, {{1, 0, 1}, 'L', 100}}, {1, 1, 1});
  d.ub = {3, 10, 3};
  const std::vector<double> point = {0.75, 0, 0.5};
  const struct {
    const char *what;
    int order[2], start, end;
    bool cut;
  } cases[] = {
      {"the cut row second, from position 1", {1, 0}, 1, 2, true},
      {"the cut row first, from position 1", {0, 1}, 1, 2, false},
      {"the cut row second, position 0 only", {1, 0}, 0, 1, false},
      {"the cut row first, position 0 only", {0, 1}, 0, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    prepare(d, "ICI");
    cg_.row_order[0] = c.order[0], cg_.row_order[1] = c.order[1];
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    int round = 0, err = 0;
    find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, point.data(), 1e-3, 64 | 256, &round, 1000, 0,
                    c.start, c.start, c.end, 0, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(round > 0, c.cut) << round;
  }
}

// The repeat loop's second pass (the first with slack tracking) runs only
// when an aggregation of the first pass set its relaxed flag. On x + z =
// 4.5 with x <= 4 y (y binary at 1, x at 4 in [0, 4], z in [0, 10]) and 40
// binaries in a packing row, read as -x - z <= -4.5 neither pivot finds a
// partner: the variable-bound row of x is turned away as a class rejection
// (x has its link), z has no other row; when the deferred pivots are
// retried, the rejection sets the flag. The point is integral: no pass
// files a cut, and without the flag the loop makes passes 0, 2 and 3.
TEST_F(CutAggEffortTest, SecondPassNeedsARelaxedScanInTheFirst) {
  const int n = 43;  // y, x, z, b
  std::vector<DenseRow> rows(3, DenseRow{std::vector<double>(n, 0.0), 'L', 0});
  rows[0].coef[1] = 1, rows[0].coef[0] = -4;
  rows[1].coef[1] = 1, rows[1].coef[2] = 1, rows[1].sense = 'E', rows[1].rhs = 4.5;
  for (int j = 3; j < n; ++j) rows[2].coef[j] = 1;
  rows[2].rhs = 20;
  std::vector<double> cost(n, 0.0);
  cost[0] = -1, cost[2] = 1;
  DenseMip d = make_dense_mip(n, 0, 1, rows, cost);
  d.ub[1] = 4, d.ub[2] = 10;
  const struct {
    const char *what;
    int first_block;  // rows of the order's first block (no starts)
    int relaxed;      // the cell after the first pass
    int passes;       // of the repeat loop (no cuts filed: it runs to its last)
  } cases[] = {
      {"x + z = 4.5 a start", 1, 1, 4},
      {"no start row", 3, 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    load(d, "BCC" + std::string(n - 3, 'B'));
    ASSERT_EQ(solve_relaxation(), 2);
    ASSERT_EQ(bnb_init_solve(&b_), 0);  // classifies the rows
    cg_.bounds = &best_.bounds;
    ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
    ctx_.col_pass = cg_.col_flags;
    load_lb_ub_rhs(&ctx_, &cg_);
    setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
    bind_.assign(static_cast<size_t>(n) + 4, 0), bval_.assign(static_cast<size_t>(n) + 4, 0.0);
    best_.ind = bind_.data(), best_.val = bval_.data();
    agg_env_init(E_, &ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 256 | 64, 1000, &filed_);
    ASSERT_NE(cg_.ivub_link[1], 0);
    cg_.row_order[0] = 2, cg_.row_order[1] = 1, cg_.row_order[2] = 0;
    cg_.n_order_kind2 = c.first_block;
    count_row_links(&b_, &cg_);
    E_.agg_steps = -1;
    int relaxed = 7, signal = 0, err = 0;
    find_mixed_agg_cuts(E_, cg_.n_order_kind2, b_.lp.m, 0, &relaxed, 0, -1, &signal, 0, 0, &err);
    EXPECT_EQ(relaxed, c.relaxed);
    EXPECT_EQ(filed_, 0);
    int round = 0;
    EXPECT_EQ(run_mixed_agg_cuts(&ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 1e-3, 0.0055625,
                                 64 | 256, &round, 1000, 0, 1, &err),
              c.passes);
    EXPECT_EQ(round, 0);
    EXPECT_EQ(err, 0);
  }
}

// The mixed rows of the variable-upper-bound classes (one binary switching
// bounded columns, 7 and 19) are worked on with the flow-cover bit alone:
// x1 + x2 <= 10 y with x1, x2 in [0, 4] at y = 0.5, x1 = 4 gets no
// one-binary implication cut x1 <= 4 y from the family, whatever the
// round's bits; the same row as a plain one-binary mixed row (class 8)
// gets it.
TEST_F(CutAggTest, VariableUpperBoundRowsTakeTheFlowCoverBitAlone) {
  DenseMip d = make_dense_mip(3, 0, 1, {{{-10, 1, 1}, 'L', 0}}, {1, -1, -1});
  d.ub = {1, 4, 4};
  const std::vector<double> point = {0.5, 4, 0};
  const struct {
    int cls;
    bool onebin;  // one-binary cuts expected
  } cases[] = {{RCLS_VUB, false}, {RCLS_VUB_EXACT, false}, {RCLS_MIX1BIN, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cls);
    if (!fresh_pass(d, "BCC")) return;
    b_.lp.rowclass[0] = static_cast<char>(c.cls);
    cg_.row_order[0] = 0;
    stats_ = cut_stats{};
    int round = 0, err = 0;
    find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, point.data(), 1e-3, 4 | 32 | 64 | 256, &round,
                    1000, 0, 0, 0, 1, 0, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(stats_.disagg_cuts > 0, c.onebin) << stats_.disagg_cuts;
  }
}

// A tight variable-bound row combined with the partner rows of its two
// columns goes to the families of rows without a cover, which take the
// combined row as it stands. Of x - 4 y <= 0, y - 0.5 b <= 0 and
// -x + 4 b + w <= 1.5 (y, b binary at 0.25 and 0.5, x at 1) the combination
// is 2 b + w <= 1.5, with w >= 0.5 y2 (y2 binary at 1, w at 0.5): none of
// those families cuts it, while the bound-substituted form 2 b + 0.5 y2 <=
// 1.5 would give b + y2 <= 1. Nothing is filed, and the partner rows stay
// open for their own attempts.
TEST_F(CutAggTest, VariableBoundAggregationTakesTheCombinedRowAsItStands) {
  // Columns y, x, b, w, y2.
  DenseMip d = make_dense_mip(5, 0, 1,
                              {{{-4, 1, 0, 0, 0}, 'L', 0},
                               {{1, 0, -0.5, 0, 0}, 'L', 0},
                               {{0, -1, 4, 1, 0}, 'L', 1.5},
                               {{0, 0, 0, 1, -0.5}, 'G', 0}},
                              {0, 0, -1, 0, -1});
  d.ub = {1, 4, 1, 1, 1};
  fresh_model();
  load(d, "BCBCB");
  ASSERT_EQ(solve_relaxation(), 2);
  ASSERT_EQ(bnb_init_solve(&b_), 0);  // classifies the rows
  ASSERT_EQ(b_.lp.rowclass[0], RCLS_VARBOUND);
  cg_.bounds = &best_.bounds;
  ASSERT_EQ(setup_cutgenar(&cg_, &ctx_, 0), 1);
  ctx_.col_pass = cg_.col_flags;
  load_lb_ub_rhs(&ctx_, &cg_);
  setup_ivbnd2(&ctx_, &cg_, b_.relax.x, 0);
  ASSERT_NE(cg_.ivlb_link[3], 0);  // w >= 0.5 y2
  bind_.assign(10, 0), bval_.assign(10, 0.0);
  best_.ind = bind_.data(), best_.val = bval_.data();
  const double expect[] = {0.25, 1, 0.5, 0.5, 1};
  for (int j = 0; j < 5; ++j) ASSERT_NEAR(b_.relax.x[j], expect[j], 1e-9) << j;
  for (int i = 0; i < 4; ++i) cg_.row_order[i] = i;
  int round = 0, err = 0;
  // The variable-bound row alone is walked.
  find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, b_.relax.x, 1e-3, 32 | 64 | 256, &round, 1000, 0, 0,
                  0, 1, 0, &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(round, 0);
  EXPECT_EQ(cg_.row_used[1], 0);
  EXPECT_EQ(cg_.row_used[2], 0);
}

// The partner rows of a tight variable-bound row are compared by their
// term counts, an inequality's slack included: of y + b + c <= 2 and
// y - b - c = 0 (the same three entries) the equation is the shorter
// partner of y in x - 4 y <= 0, and an inequality of 49 entries (50 terms)
// is too long to be one at all (y - b >= 0 bounds y from the wrong side).
// -x + w <= 0 is the partner of x.
TEST_F(CutAggTest, VariableBoundPartnersAreComparedByTermCount) {
  const int wide = 49;  // entries of the long inequality of the second case
  const struct {
    const char *what;
    bool long_row;  // y's first candidate is the long inequality (else y + b + c <= 2)
    int want_pu;    // partner of y; -1 no aggregation
  } cases[] = {
      {"an equation beats an inequality of as many entries", false, 2},
      {"an inequality of 49 entries is no partner", true, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Columns y, x, w, then the binaries b_k.
    const int n = 3 + wide;
    std::vector<DenseRow> rows(4, DenseRow{std::vector<double>(n, 0.0), 'L', 0});
    rows[0].coef[1] = 1, rows[0].coef[0] = -4;
    const int nb = c.long_row ? wide - 1 : 2;
    rows[1].coef[0] = 1, rows[1].rhs = 2;
    for (int k = 0; k < nb; ++k) rows[1].coef[3 + k] = 1;
    rows[2].coef[0] = 1, rows[2].sense = 'E';
    rows[2].coef[3] = rows[2].coef[4] = -1;
    if (c.long_row) rows[2].sense = 'G', rows[2].coef[4] = 0;  // y - b >= 0: no partner of y
    rows[3].coef[1] = -1, rows[3].coef[2] = 1;
    DenseMip d = make_dense_mip(n, 0, 1, rows);
    d.ub[1] = d.ub[2] = 4;
    if (!fresh_pass(d, "BCC" + std::string(wide, 'B'))) return;
    // Every row tight at y = 0.5, x = w = 2, b = 0.25.
    std::vector<double> point(n, 0.25), slack(d.m, 0.0);
    point[0] = 0.5, point[1] = point[2] = 2;
    E_.x = point.data(), E_.slack = slack.data();
    int Pu = -1, Pv = -1;
    bool usable = false;
    const bool formed = vb_combined_row(E_, 0, false, &Pu, &Pv, &usable);
    if (c.want_pu < 0) {
      EXPECT_FALSE(formed);
      continue;
    }
    ASSERT_TRUE(formed);
    EXPECT_EQ(Pu, c.want_pu);
    EXPECT_EQ(Pv, 3);
  }
}

// The walk goes on at the cut limit: the funnel refuses every cut there,
// but the row families still derive bounds from one-column candidates. Of
// 2 z - x + 3 w <= 3 (a cut at z = 0.75, w = 0.5), g2 + z2 <= 100 (none)
// and 2 g + f <= 3 (f fixed at 0, g at 1.5: g <= 1), walked in that order
// with room for one cut, the first row takes the room and the last still
// gives the bound.
TEST_F(CutAggTest, WalkAtTheCutLimitStillDerivesBounds) {
  // Columns z, x, w, g2, z2, g, f.
  DenseMip d = make_dense_mip(7, 0, 1,
                              {{{2, -1, 3, 0, 0, 0, 0}, 'L', 3},
                               {{0, 0, 0, 1, 1, 0, 0}, 'L', 100},
                               {{0, 0, 0, 0, 0, 2, 1}, 'L', 3}},
                              {1, 1, 1, 1, 1, -1, 0});
  d.ub = {3, 10, 3, 10, 10, 5, 0};
  const std::vector<double> point = {0.75, 0, 0.5, 0, 0, 1.5, 0};
  for (const int budget : {1, 1000}) {
    SCOPED_TRACE(budget);
    if (!fresh_pass(d, "ICIICIC")) return;
    for (int i = 0; i < 3; ++i) cg_.row_order[i] = i;
    clear_record();
    int round = 0, err = 0;
    find_mixed_cuts(&ctx_, &cg_, &stats_, &best_, point.data(), 1e-3, 64 | 256, &round, budget, 0,
                    0, 0, 3, 0, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(round, 1);
    bool bound = false;
    for (int t = 0; t < best_.bounds.bound_count; ++t)
      bound = bound || (best_.bounds.key[t] == 5 && best_.bounds.value[t] == 1);
    EXPECT_TRUE(bound);
  }
}

// A candidate of the slack pass that had its slack substituted holds other
// terms than the ones it was weighed with: the record's term counts (which
// the next candidate is weighed against) are those of its terms. Random
// rows of general integers and continuous columns, tight at a random
// point, go through the families of rows without a cover, unfiled.
TEST_F(CutAggTest, SlackPassRecordCountsItsOwnTerms) {
  std::mt19937 rng(20270101);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int held = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int n = pick(3, 6);
    std::string types(n, 'I');
    std::vector<double> point(n), ub(n), row(n);
    double act = 0;
    for (int j = 0; j < n; ++j) {
      if (j > 0 && pick(0, 3) == 0) types[j] = 'C';
      ub[j] = pick(1, 6);
      point[j] = ub[j] * pick(0, 8) / 8.0;
      row[j] = pick(-6, 9) * 0.5;
      act += row[j] * point[j];
    }
    DenseMip d =
        make_dense_mip(n, 0, 1, {{row, 'L', act}, {std::vector<double>(n, 1.0), 'L', 100}});
    d.ub = ub;
    if (!fresh_pass(d, types)) return;
    std::vector<double> slack(2, 0.0);
    E_.x = point.data(), E_.slack = slack.data();
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if (row[j] != 0) ind.push_back(j), val.push_back(row[j]);
    const int nnz = static_cast<int>(ind.size());
    ind.push_back(0), val.push_back(0);
    best_.sense = 0, best_.nnz = 0, best_.score = 0;
    try_cut_no_cov(E_, 0, cg_.row_rhs[0], 1e-3, nnz, ind.data(), val.data(), 64 | 256, 1, 0);
    if (best_.sense == 0) continue;
    ++held;
    best_cut counted = best_;
    best_cut_count_terms(&counted, cg_.col_lb, cg_.col_ub, point.data(), n, b_.zero_tol, b_.inttol,
                         &ctx_);
    EXPECT_EQ(best_.nterms, counted.nterms) << trial;
    EXPECT_EQ(best_.nint, counted.nint) << trial;
    EXPECT_EQ(best_.nunit, counted.nunit) << trial;
    EXPECT_EQ(best_.nint_active, counted.nint_active) << trial;
  }
  EXPECT_GT(held, 20);
}

// The bound-substituted forms of an aggregated row are sliced only while
// the point keeps the form's columns within the noise of its right-hand
// side (the form may hold the slack of a path row, which the point's
// columns alone then overrun). Row 0 of the model with the slack of row 0
// appended reads 2 y0 + 2 y1 + 3 y2 + c + s0 <= 4; the substitution drops
// c (at its bound) and keeps the slack. At points that overrun the columns
// by more than 100 feasibility tolerances times (|rhs| + 1), the families'
// trial (slacks on, generators off) offers nothing from the form, where the
// form sliced at its own will still gives a candidate; at points within
// that margin the families offer what the slicing of the form does.
TEST_F(CutAggTest, ViolatedBoundSubstitutedFormsAreNotSliced) {
  // Columns 4..9 are not in the row: they size the work areas for the
  // families' cover step.
  const int n = 10;
  DenseMip d = make_dense_mip(n, 0, 1, {{{2, 2, 3, 1, 0, 0, 0, 0, 0, 0}, 'L', 4}});
  d.ub[3] = 4;
  prepare(d, "BBBCCCCCCC");
  E_.memo.on = false;
  E_.cut_level = 8 | 64 | 256 | 512 | 1024;
  const double ftol = b_.feas_tol, margin = 100 * ftol * 5;
  struct point_case {
    double y1, y2;  // y0 = 1, c = 0
    bool over;      // the form's columns overrun its right-hand side beyond the margin
  };
  const point_case cases[] = {
      {0.5, 1.0 / 3, false},                     // tight
      {1.0, 1.0 / 3, true},                      // over by 1
      {0.5, 1.0 / 3 + 0.5 * margin / 3, false},  // over by half the margin
      {0.5, 1.0 / 3 + 2 * margin / 3, true},     // over by twice the margin
  };
  int offered = 0;
  for (const point_case &pc : cases) {
    std::vector<double> x = {1, pc.y1, pc.y2, 0, 0, 0, 0, 0, 0, 0};
    const double act = 2 + 2 * pc.y1 + 3 * pc.y2;
    std::vector<double> slack = {4 - act};
    E_.x = x.data(), E_.slack = slack.data();
    const std::vector<int> idx = {0, 1, 2, 3, n};
    const std::vector<double> val = {2, 2, 3, 1, 1};
    // The form sliced at its own will (the final slack step's way).
    clear_record();
    agg_cover_with_bounds(E_, 1, 5, idx.data(), val.data(), 4, 0, 0);
    const int free_sense = best_.sense;
    const double free_score = best_.score;
    // The same form in the families' way.
    clear_record();
    bool violated = false;
    agg_cover_with_bounds(E_, 1, 5, idx.data(), val.data(), 4, 0, 0, nullptr, &violated);
    EXPECT_EQ(violated, pc.over) << pc.y1 << " " << pc.y2;
    if (pc.over) {
      EXPECT_NE(free_sense, 0) << "the fixture slices nothing at " << pc.y1 << " " << pc.y2;
      EXPECT_EQ(best_.sense, 0);
    } else {
      EXPECT_EQ(best_.sense, free_sense);
      EXPECT_EQ(best_.score, free_score);
    }
    // The families' trial on the row with the path's slack appended.
    E_.nnz = 4;
    for (int t = 0; t < 4; ++t) E_.idx[t] = idx[t], E_.coef[t] = val[t];
    E_.rhs = 4;
    E_.path = {0};
    E_.mult[0] = 1;
    clear_record();
    try_find_agg_cut(E_, 0, 1, 1);
    E_.mult[0] = 0;
    if (pc.over) {
      EXPECT_EQ(best_.sense, 0) << pc.y1 << " " << pc.y2;
    } else {
      EXPECT_EQ(best_.sense, free_sense) << pc.y1 << " " << pc.y2;
      offered += best_.sense != 0;
    }
  }
  EXPECT_GT(offered, 0);
}

}  // namespace
}  // namespace tarvo_test
