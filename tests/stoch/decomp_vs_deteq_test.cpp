// The decomposition methods against the deterministic equivalent solved as
// one LP: random small two- and three-stage models (fixed seeds, random
// right-hand sides in every later stage, penalty columns so that every
// first-stage point has a recourse) and the SMPS models of tests/data/stoch,
// each solved by the equivalent, by nested Benders on one, two and three
// threads (the parallel pass on two levels, the serial walk on a deeper
// tree) and, for two stages, by SBD. Every optimum must agree with the
// equivalent's to 1e-6 relative, and the parallel pass must leave the same
// node solutions as the serial one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "stoch/nbd/nbd.h"
#include "stoch/stoch_fixture.h"

namespace stoch_test {
namespace {

struct Rng {
  std::uint64_t s;
  double uniform() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
  double in(double a, double b) { return a + (b - a) * uniform(); }
};

// A random model of T stages: per stage `cols` decision columns (bounded)
// and, from stage 1 on, `rows` rows  a' prev + w' cur + e >= h  with one
// penalty column e per row (cost 20); stage 0 has one row  sum x <= 12.
// Every later-stage right-hand side is random with `outcomes` values.
struct RandomSp {
  DenseLp lp;
  std::vector<int> rowStage, colStage;
  struct Event { int row; std::vector<double> p, v; };
  std::vector<Event> events;
};

RandomSp random_sp(int T, int cols, int rows, int outcomes, std::uint64_t seed) {
  Rng g{seed};
  RandomSp r;
  const int ncol = cols + (T - 1) * (cols + rows);
  const int nrow = 1 + (T - 1) * rows;
  DenseLp &lp = r.lp;
  lp.m = nrow, lp.n = ncol;
  lp.a.assign(static_cast<size_t>(nrow * ncol), 0.0);
  auto at = [&](int i, int j) -> double & { return lp.a[static_cast<size_t>(i * ncol + j)]; };
  auto stage_col = [&](int t) { return t == 0 ? 0 : cols + (t - 1) * (cols + rows); };
  for (int j = 0; j < cols; ++j) {
    at(0, j) = 1;
    lp.cost.push_back(g.in(-3, 2)), lp.lb.push_back(0), lp.ub.push_back(10), r.colStage.push_back(0);
  }
  lp.rhs.push_back(12), lp.types += 'L', r.rowStage.push_back(0);
  for (int t = 1; t < T; ++t) {
    const int c0 = stage_col(t), p0 = stage_col(t - 1);
    for (int j = 0; j < cols; ++j)
      lp.cost.push_back(g.in(0.5, 4)), lp.lb.push_back(0), lp.ub.push_back(40), r.colStage.push_back(t);
    for (int k = 0; k < rows; ++k)
      lp.cost.push_back(20), lp.lb.push_back(0), lp.ub.push_back(1e30), r.colStage.push_back(t);
    for (int k = 0; k < rows; ++k) {
      const int i = 1 + (t - 1) * rows + k;
      for (int j = 0; j < cols; ++j) at(i, p0 + j) = std::round(g.in(-1.5, 1.5) * 4) / 4;
      for (int j = 0; j < cols; ++j) at(i, c0 + j) = std::round(g.in(0.25, 2) * 4) / 4;
      at(i, c0 + cols + k) = 1;
      lp.rhs.push_back(0), lp.types += 'G', r.rowStage.push_back(t);
      RandomSp::Event e{i, {}, {}};
      double total = 0;
      for (int o = 0; o < outcomes; ++o) e.p.push_back(g.in(0.5, 1.5)), total += e.p.back();
      for (double &p : e.p) p /= total;
      for (int o = 0; o < outcomes; ++o) e.v.push_back(std::round(g.in(1, 12)));
      lp.rhs.back() = e.v[0];
      r.events.push_back(e);
    }
  }
  return r;
}

enum class Way { Deteq, Nbd, NbdNoAggr, Sbd };

struct Case {
  const char *name;
  int T, cols, rows, outcomes;
  std::uint64_t seed;
};

class DecompVsDeteq : public StochTest {
 protected:
  void fresh() {
    TearDown();
    log_.clear();
    SetUp();
  }
  void load_random(const RandomSp &r) {
    ASSERT_EQ(load(r.lp), 0);
    ASSERT_EQ(staged(static_cast<int>(r.rowStage.empty() ? 1 : 1 + *std::max_element(r.rowStage.begin(), r.rowStage.end())),
                     r.rowStage, r.colStage),
              0)
        << log_;
    for (const RandomSp::Event &e : r.events)
      ASSERT_EQ(ZQaddDiscreteIndep(model_, e.row, -5, -1, static_cast<int>(e.p.size()), e.p.data(), e.v.data(), 0), 0);
  }
  void read_smps(const std::string &stem, const std::string &time, const std::string &stoc) {
    const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/stoch/";
    ASSERT_EQ(ZQreadSMPSFile(model_, (dir + stem).c_str(), (dir + time).c_str(), (dir + stoc).c_str(), 0), 0) << log_;
  }
  // Solves the loaded model one way; the expected objective, or NaN.
  double solve(Way w, int threads, int *status) {
    int method = w == Way::Deteq || w == Way::Sbd ? 0 : 1;
    EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, method), 0);
    if (w == Way::Sbd) {
      EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_DEQOPT, 10), 0);
      EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_ELIM_FXVAR, 0), 0);
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SBD_NUM_THREADS, threads), 0);
    } else {
      EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, threads), 0);
    }
    if (w == Way::NbdNoAggr) {
      EXPECT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_AUTOAGGR, 0), 0);
    }
    *status = -1;
    if (int rc = ZQsolveSP(model_, status)) {
      ADD_FAILURE() << "solve error " << rc << "\n" << log_;
      return std::nan("");
    }
    double ev = std::nan("");
    EXPECT_EQ(ZQgetStocInfo(model_, ZQ_DINFO_STOC_EVOBJ, -1, &ev), 0);
    return ev;
  }
  std::vector<double> scenario_point(int s, int n) {
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    EXPECT_EQ(ZQgetScenarioPrimalSolution(model_, s, x.data(), nullptr), 0);
    return x;
  }
};

bool solved(int st) { return st == 1 || st == 2; }

void expect_close(double a, double b, const std::string &what) {
  EXPECT_LE(std::fabs(a - b), 1e-6 * std::max(1.0, std::fabs(b))) << what << ": " << a << " vs " << b;
}

TEST_F(DecompVsDeteq, RandomTwoAndThreeStageModels) {
  const Case cases[] = {
      {"2 stages, 2x2, 2 outcomes", 2, 2, 2, 2, 11},  {"2 stages, 3x2, 3 outcomes", 2, 3, 2, 3, 12},
      {"2 stages, 2x3, 2 outcomes", 2, 2, 3, 2, 13},  {"2 stages, 4x3, 2 outcomes", 2, 4, 3, 2, 14},
      {"3 stages, 2x1, 2 outcomes", 3, 2, 1, 2, 21},  {"3 stages, 2x2, 2 outcomes", 3, 2, 2, 2, 22},
      {"3 stages, 3x1, 3 outcomes", 3, 3, 1, 3, 23},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const RandomSp r = random_sp(c.T, c.cols, c.rows, c.outcomes, c.seed);
    fresh();
    load_random(r);
    int st = 0;
    const double ref = solve(Way::Deteq, 0, &st);
    ASSERT_TRUE(solved(st)) << st;
    struct Run { Way w; int threads; const char *what; };
    std::vector<Run> runs = {{Way::Nbd, 0, "nested Benders"},
                             {Way::Nbd, 2, "nested Benders, 2 threads"},
                             {Way::Nbd, 3, "nested Benders, 3 threads"}};
    if (c.T == 2) runs.push_back({Way::Sbd, 1, "SBD"}), runs.push_back({Way::Sbd, 3, "SBD, 3 threads"});
    else runs.push_back({Way::NbdNoAggr, 2, "nested Benders, 2 threads, 3 levels"});
    for (const Run &run : runs) {
      fresh();
      load_random(r);
      const double v = solve(run.w, run.threads, &st);
      EXPECT_TRUE(solved(st)) << run.what << " status " << st;
      expect_close(v, ref, run.what);
    }
  }
}

// The SMPS models of the test data, by every applicable method. The stage
// structure of app0110R is not a staircase (later rows reach back past the
// previous stage), so nested Benders needs its stages aggregated and
// several threads, which cannot have that aggregation, are refused.
TEST_F(DecompVsDeteq, TestDataModels) {
  struct File { const char *cor, *time, *stoc; bool sbd; };
  const File files[] = {{"farmer.cor", "farmer.time", "farmer.sto", true},
                        {"app0110R.cor", "app0110R.time", "app0110R.stoch", false}};
  for (const File &f : files) {
    SCOPED_TRACE(f.cor);
    fresh();
    read_smps(f.cor, f.time, f.stoc);
    int st = 0;
    const double ref = solve(Way::Deteq, 0, &st);
    ASSERT_TRUE(solved(st)) << st;
    for (int threads : {0, 2, 3}) {
      fresh();
      read_smps(f.cor, f.time, f.stoc);
      if (threads > 0 && !f.sbd) {
        ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_METHOD, 1), 0);
        ASSERT_EQ(ZQsetModelStocIntParameter(model_, ZQ_IPARAM_STOC_NUM_THREADS, threads), 0);
        EXPECT_EQ(ZQsolveSP(model_, &st), ZQERR_SP_AGGREGATION_STRUCTURE_NOT_COMPATIBLE_MODEL_STAGE);
        continue;
      }
      expect_close(solve(Way::Nbd, threads, &st), ref, "nested Benders, threads " + std::to_string(threads));
      EXPECT_TRUE(solved(st)) << st;
    }
    if (!f.sbd) continue;
    fresh();
    read_smps(f.cor, f.time, f.stoc);
    expect_close(solve(Way::Sbd, 2, &st), ref, "SBD");
  }
}

// The parallel pass leaves the node solutions of the serial pass (a model
// with a unique optimum: five outcomes of one right-hand side), and no
// program of level 1 belongs to two threads.
TEST_F(DecompVsDeteq, ParallelPassLeavesTheSerialSolutions) {
  RandomSp r = random_sp(2, 2, 1, 5, 31);
  std::vector<std::vector<double>> serial;
  for (int threads : {0, 2, 4}) {
    fresh();
    load_random(r);
    int st = 0;
    solve(Way::Nbd, threads, &st);
    ASSERT_TRUE(solved(st)) << st;
    int scen = 0;
    ASSERT_EQ(ZQgetStocInfo(model_, ZQ_IINFO_STOC_NUM_SCENARIOS, -1, &scen), 0);
    ASSERT_EQ(scen, 5);
    // Level 1 shares one program per thread, over the contiguous blocks
    // the pass hands out (5 nodes on 2 threads: 3 and 2); the serial walk
    // shares one.
    const NBDTree *t = model_->spdata->nbd->tree;
    const int T = std::max(threads, 1);
    EXPECT_EQ(t->models.size(), static_cast<size_t>(1 + std::min(T, 5)));
    std::vector<const NBDNode *> level;
    for (const NBDNode *w = t->root->children[0]; w; w = w->next) level.push_back(w);
    ASSERT_EQ(level.size(), 5u);
    for (int a = 0; a < 5; ++a)
      for (int b = 0; b < 5; ++b) {
        int la = 0, ha = 0, lb = 0, hb = 0;
        for (int k = 0; k < T; ++k) {
          int lo = 0, hi = 0;
          nbd_thread_block(5, T, k, &lo, &hi);
          if (a >= lo && a < hi) la = lo, ha = hi;
          if (b >= lo && b < hi) lb = lo, hb = hi;
        }
        EXPECT_EQ(level[static_cast<size_t>(a)]->model == level[static_cast<size_t>(b)]->model, la == lb && ha == hb)
            << threads << ": nodes " << a << ", " << b;
      }
    for (int s = 0; s < scen; ++s) {
      const std::vector<double> x = scenario_point(s, r.lp.n);
      if (threads == 0) {
        serial.push_back(x);
        continue;
      }
      for (int j = 0; j < r.lp.n; ++j)
        EXPECT_NEAR(x[static_cast<size_t>(j)], serial[static_cast<size_t>(s)][static_cast<size_t>(j)], 1e-6)
            << "threads " << threads << " scenario " << s << " column " << j;
    }
  }
}

}  // namespace
}  // namespace stoch_test
