// GUB lifting by column probing and the conflict graph it feeds. The
// presolve's graph keeps room for added columns, so it is wider than the
// model and addresses the complement of column k as k + (its own column
// count). The probe's edges are checked on such graphs against the
// enumerated points: each names columns of the model and excludes no
// feasible point. Then whole solves of random set-partitioning models with a
// planted point, at the presolve levels in use and at the maximum one,
// against the enumerated optimum: a planted model is never declared
// infeasible.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mip/pool/cgraph.h"
#include "mip_pre/gub_fix_fixture.h"
#include "mip_pre/mip_pre_fixture.h"

namespace gubfix_test {
namespace {

using tarvo_test::DenseMip;
using tarvo_test::DenseRow;
using tarvo_test::make_dense_mip;

DenseRow row(int n, const std::map<int, double> &coef, char sense, double rhs) {
  std::vector<double> c(n, 0.0);
  for (auto [j, v] : coef) c[j] = v;
  return {c, sense, rhs};
}

// The kernel with a conflict graph of n + room columns, owned here.
struct GraphKernel {
  GubKernel k;
  cgraph *g;
  GraphKernel(const DenseMip &d, int room) : k(d), g(cgraph_create(d.n + room, 4 * d.n + 100)) {
    k.pd.cg = g;
  }
  ~GraphKernel() {
    k.pd.cg = nullptr;
    cgraph_destroy(&g);
  }
  GraphKernel(const GraphKernel &) = delete;
  GraphKernel &operator=(const GraphKernel &) = delete;
};

// One call of the lifting over the candidates; the scratch comes back zero.
int lift(GubKernel &k, const std::vector<int> &cand) {
  std::vector<int> rowcount(k.lp.m, 0), colforce(k.n, 0), ilist(k.n + k.lp.m, 0),
      rowbuf(k.lp.m + 2 * k.n + 8, 0);
  const int r = lift_gub_use_col_probe(&k.pd, static_cast<int>(cand.size()), cand.data(),
                                       k.stack(), &k.par, &k.ps, rowcount.data(), colforce.data(),
                                       ilist.data(), rowbuf.data(),
                                       static_cast<int>(rowbuf.size()), 50, k.lp.m, 0, 1);
  for (int v : rowcount) EXPECT_EQ(v, 0);
  for (int v : colforce) EXPECT_EQ(v, 0);
  return r;
}

// The graph's edges as text "x3=1 x5=0" for the failures; each must name
// model columns, and no feasible point may hold both of its literals.
std::vector<std::string> bad_edges(const cgraph *g, const DenseMip &d) {
  const int N = g->n;
  const std::vector<std::vector<double>> pts = tarvo_test::oracle_points(d);
  std::vector<std::string> bad;
  auto text = [N](int l) {
    std::string s = "x";
    s += std::to_string(l < N ? l : l - N);
    s += l < N ? "=1" : "=0";
    return s;
  };
  for (int a = 0; a < 2 * N; ++a)
    for (int s = g->head[a]; s >= 0; s = g->next[s]) {
      const int b = g->target[s];
      const int ca = a < N ? a : a - N, cb = b < N ? b : b - N;
      if (ca >= d.n || cb >= d.n) {
        bad.push_back(text(a) + " " + text(b) + " names no model column");
        continue;
      }
      for (const std::vector<double> &x : pts)
        if ((x[ca] == 1.0) == (a < N) && (x[cb] == 1.0) == (b < N)) {
          bad.push_back(text(a) + " " + text(b) + " excludes a feasible point");
          break;
        }
    }
  return bad;
}

// x0 in x0 + x1 + x2 = 1 and x0 + x3 <= 1; x1 + x3 + x4 = 1. Probing x0 = 1
// forces x1, x2 and x3 to 0, which leaves x4 alone in the last equation:
// the edge "x0 = 1 excludes x4 = 0". Its complement literal must be
// addressed with the graph's width, whatever room the graph keeps.
TEST(GubLiftGraph, ProbeEdgesOfAWiderGraphKeepEveryPoint) {
  const int n = 6;
  const DenseMip d = make_dense_mip(
      n, 0, 1,
      {row(n, {{0, 1}, {1, 1}, {2, 1}}, 'E', 1), row(n, {{0, 1}, {3, 1}}, 'L', 1),
       row(n, {{1, 1}, {3, 1}, {4, 1}}, 'E', 1), row(n, {{4, 1}, {5, 1}}, 'L', 1)},
      {1, 2, -1, 3, 1, -2});
  for (int room : {0, 1, 2, 5, 40}) {
    SCOPED_TRACE("graph room " + std::to_string(room));
    GraphKernel gk(d, room);
    ASSERT_NE(gk.g, nullptr);
    lift(gk.k, {0});
    ASSERT_TRUE(cgraph_exsist_egde(gk.g, 0, 4 + n + room)) << "the probe's edge is missing";
    EXPECT_EQ(bad_edges(gk.g, d), std::vector<std::string>{});
    expect_consistent(gk.k);
    expect_replay(gk.k, tarvo_test::oracle_optimum(d));
  }
}

// A random model of binaries around a planted point: set-partitioning rows
// holding exactly one column the point sets, set-packing rows holding at
// most one, and general rows the point meets (tight or one unit slack).
DenseMip planted_model(std::mt19937 &g, int n, int nset, int ngen, bool zero_cost,
                       std::vector<double> *point = nullptr) {
  std::uniform_int_distribution<int> coin(0, 9), coef(-4, 6), cost(-3, 3), len(1, 4);
  std::vector<double> x(n);
  std::vector<int> ones, zeros;
  for (int j = 0; j < n; ++j) {
    x[j] = coin(g) < 4 ? 1.0 : 0.0;
    (x[j] == 1.0 ? ones : zeros).push_back(j);
  }
  if (ones.empty()) x[0] = 1.0, ones.push_back(0), zeros.erase(zeros.begin());
  if (zeros.empty()) x[n - 1] = 0.0, zeros.push_back(n - 1), ones.pop_back();
  std::vector<DenseRow> rows;
  for (int r = 0; r < nset; ++r) {
    std::vector<double> a(n, 0.0);
    const bool packing = coin(g) < 3;
    if (!packing || coin(g) < 5) a[ones[std::uniform_int_distribution<int>(0, ones.size() - 1)(g)]] = 1;
    for (int t = len(g); t > 0; --t)
      a[zeros[std::uniform_int_distribution<int>(0, zeros.size() - 1)(g)]] = 1;
    rows.push_back({a, packing ? 'L' : 'E', 1.0});
  }
  for (int r = 0; r < ngen; ++r) {
    std::vector<double> a(n, 0.0);
    double act = 0.0;
    for (int j = 0; j < n; ++j)
      if (coin(g) < 4) a[j] = coef(g), act += a[j] * x[j];
    const bool ge = coin(g) < 5;
    const double slack = coin(g) < 5 ? 0.0 : 1.0;
    rows.push_back({a, ge ? 'G' : 'L', ge ? act - slack : act + slack});
  }
  std::vector<double> c(n, 0.0);
  if (!zero_cost)
    for (double &v : c) v = cost(g);
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, coin(g) < 5 ? 1 : -1);
  EXPECT_TRUE(tarvo_test::oracle_feasible(d, x)) << "the planted point";
  if (point) *point = x;
  return d;
}

// The lifting over every binary of random planted models, on graphs of
// random room: every edge keeps every point, and the reduced model keeps
// the optimum.
TEST(GubLiftGraph, RandomPlantedModelsKeepTheirPointsAndOptimum) {
  std::mt19937 g(4094);
  std::uniform_int_distribution<int> room(0, 12), size(6, 10);
  int with_edges = 0;
  for (int t = 0; t < 300; ++t) {
    SCOPED_TRACE("model " + std::to_string(t));
    const int n = size(g);
    const DenseMip d = planted_model(g, n, n, 1, t % 3 == 0);
    GraphKernel gk(d, room(g));
    ASSERT_NE(gk.g, nullptr);
    std::vector<int> cand(n);
    for (int j = 0; j < n; ++j) cand[j] = j;
    lift(gk.k, cand);
    with_edges += cgraph_num_egdes(gk.g) > 0;
    ASSERT_EQ(bad_edges(gk.g, d), std::vector<std::string>{});
    expect_consistent(gk.k);
    expect_replay(gk.k, tarvo_test::oracle_optimum(d));
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(with_edges, 100) << "the family gives the probe edges to add";
}

}  // namespace
}  // namespace gubfix_test

namespace mippre_test {
namespace {

mippre_test::Spec to_spec(const tarvo_test::DenseMip &d) {
  Spec s;
  for (int i = 0; i < d.m; ++i)
    s.rows.emplace_back(d.a.begin() + static_cast<size_t>(i) * d.n,
                        d.a.begin() + static_cast<size_t>(i + 1) * d.n);
  s.sense.assign(d.sense.begin(), d.sense.end());
  s.rhs = d.rhs, s.lb = d.lb, s.ub = d.ub, s.cost = d.cost;
  s.types.assign(d.n, 'B');
  s.objsense = d.objsense == 1 ? ZQ_MIN : ZQ_MAX;
  return s;
}

// A set-partitioning model of 22 binaries (six in no row: the graph's room
// for added columns is smaller than the model, as in a large model) whose
// only cost is 3 x12. x12 = 0 forces x15 = x16 = 1 and leaves a point of
// cost 0; a conflict edge the GUB lifting addressed with the model's width
// named another column's literal and cut that point off (the solve then
// answered 3).
TEST_F(PresolvedSolve, GubLiftingKeepsTheOptimumOfAPartitioningModel) {
  const int n = 22;
  const std::vector<std::pair<std::map<int, double>, char>> rows = {
      {{{4, 1}, {6, 1}, {21, 1}}, 'E'},          {{{12, 1}, {15, 1}}, 'E'},
      {{{1, 1}, {2, 1}, {7, 1}}, 'E'},           {{{12, 1}, {16, 1}}, 'E'},
      {{{4, 1}, {5, 1}, {13, 1}}, 'L'},          {{{3, 1}}, 'E'},
      {{{6, 1}, {7, 1}, {15, 1}, {20, 1}}, 'E'}, {{{0, 1}, {21, 1}}, 'L'},
      {{{1, 1}, {5, 1}}, 'E'},                   {{{6, 1}, {11, 1}, {13, 1}}, 'E'},
      {{{4, 1}, {9, 1}, {15, 1}}, 'E'}};
  Spec s;
  for (const auto &[coef, sense] : rows) {
    std::vector<double> r(n, 0.0);
    for (auto [j, v] : coef) r[j] = v;
    s.rows.push_back(r), s.sense += sense, s.rhs.push_back(1.0);
  }
  std::vector<double> knap(n, 0.0);
  knap[0] = 2, knap[11] = 3, knap[12] = 4, knap[21] = -1;
  s.rows.push_back(knap), s.sense += 'L', s.rhs.push_back(4.0);
  s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.cost.assign(n, 0.0), s.types.assign(n, 'B');
  s.cost[12] = 3;
  // The point of cost 0 (the costs are nonnegative, so 0 is the optimum).
  std::vector<double> x(n, 0.0);
  for (int j : {1, 3, 13, 15, 16, 21}) x[j] = 1;
  tarvo_test::DenseMip d;
  d.n = n, d.m = static_cast<int>(s.rows.size()), d.lb = s.lb, d.ub = s.ub, d.cost = s.cost;
  for (const auto &r : s.rows) d.a.insert(d.a.end(), r.begin(), r.end());
  d.sense.assign(s.sense.begin(), s.sense.end()), d.rhs = s.rhs;
  ASSERT_TRUE(tarvo_test::oracle_feasible(d, x));
  for (int level : {0, 3070, 4094, 2 | 4 | 128 | 1024, 2 | 128 | 1024}) expect_optimum_at(s, level, 0.0);
}

// Solves of random planted set-partitioning models (enough small GUB rows
// for the GUB lifting to run) at the levels in use, at the maximum level
// and at the probing and GUB bits alone: each is optimal at the enumerated
// optimum, at a point of the loaded model. TARVO_HUNT_SEED and
// TARVO_HUNT_COUNT widen the run.
TEST_F(PresolvedSolve, PlantedSetPartitioningModelsStayFeasibleAtEveryLevel) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 g(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 25);
  const int count = count_env ? std::atoi(count_env) : 150;
  std::uniform_int_distribution<int> size(13, 16), extra(0, 1);
  const int levels[] = {0, 3070, 4094, 2 | 4 | 128 | 1024, 2 | 128 | 1024, 2 | 4 | 1024};
  for (int t = 0; t < count; ++t) {
    const int n = size(g);
    const tarvo_test::DenseMip d = gubfix_test::planted_model(g, n, 10 + extra(g), 1, t % 3 == 0);
    const std::optional<double> opt = tarvo_test::oracle_optimum(d);
    ASSERT_TRUE(opt.has_value());
    const Spec s = to_spec(d);
    for (int level : levels) {
      SCOPED_TRACE("model " + std::to_string(t) + " level " + std::to_string(level));
      expect_optimum_at(s, level, *opt);
      if (HasFatalFailure()) return;
    }
  }
}

// Wider planted models (more columns than the graph keeps room for, as in
// large models, where the room is capped): too many points to enumerate,
// so each level is held to the planted point (optimal, no worse than it)
// and to the solve without presolve.
TEST_F(PresolvedSolve, WidePlantedSetPartitioningModelsAgreeWithoutPresolve) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 g(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 1158);
  const int count = count_env ? std::atoi(count_env) : 100;
  std::uniform_int_distribution<int> size(26, 34), extra(0, 2);
  const int levels[] = {3070, 4094, 2 | 4 | 128 | 1024, 2 | 128 | 1024};
  for (int t = 0; t < count; ++t) {
    const int n = size(g);
    std::vector<double> planted;
    const tarvo_test::DenseMip d =
        gubfix_test::planted_model(g, n, 10 + extra(g), 1, t % 3 == 0, &planted);
    const Spec s = to_spec(d);
    const double at_planted = tarvo_test::oracle_objective(d, planted);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    int status = 0;
    ASSERT_EQ(solve(0, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << "model " << t << " without presolve";
    const double ref = mip_obj();
    ASSERT_LE(d.objsense * ref, d.objsense * at_planted + 1e-6);
    for (int level : levels) {
      SCOPED_TRACE("model " + std::to_string(t) + " level " + std::to_string(level));
      expect_optimum_at(s, level, ref);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace mippre_test
