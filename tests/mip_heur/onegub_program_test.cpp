// One-GUB rounding program: its work-area gates and allocations (counted and
// failed through the allocator seam), the GUB assignment with its fallback
// and forced members, the hand-over of a point the final descent leaves
// alone, and random GUB models of problem class 8 through the dispatcher
// against the oracle.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

int g_allocs = 0;
bool g_fail = false;
void *counting_calloc(size_t n, size_t sz) {
  ++g_allocs;
  return g_fail ? nullptr : std::calloc(n, sz);
}

struct SeamGuard {
  SeamGuard() {
    g_allocs = 0, g_fail = false;
    heur_onegub_calloc = counting_calloc;
  }
  ~SeamGuard() { heur_onegub_calloc = std::calloc; }
};

void gub_model(HeurModel &m, int n, const std::vector<std::vector<int>> &sets, char sense,
               std::vector<double> cost, std::vector<DenseRow> extra = {}) {
  std::vector<DenseRow> rows;
  for (const auto &s : sets) {
    DenseRow r{std::vector<double>(n, 0.0), sense, 1.0};
    for (int j : s) r.coef[j] = 1;
    rows.push_back(r);
  }
  rows.insert(rows.end(), extra.begin(), extra.end());
  m.d = make_dense_mip(n, 0, 1, rows, cost);
  m.build();
  for (size_t i = 0; i < sets.size(); ++i) m.rclass[i] = 3;
  m.h.prob_class = 8;
}

int run_prg(HeurModel &m, const std::vector<double> &x, std::vector<double> &p, int *found,
            int ilen, int slen) {
  std::vector<int> iwork(2 * m.d.n + 4);
  std::vector<double> scratch(m.d.m + 2 * m.d.n + 4);
  p.assign(m.d.n, -7.0);
  int ret = 0;
  EXPECT_TRUE(m.scratch_clear());
  const int r = bnb_try_get_mip_sol_onegub_round_prg(&m.h, x.data(), p.data(), found, iwork.data(),
                                                     scratch.data(), ilen, slen, &ret);
  EXPECT_TRUE(m.scratch_clear()) << "one-GUB program left marks";
  return r;
}

TEST(HeurOneGub, WorkGatesAndAllocations) {
  HeurModel m;
  gub_model(m, 3, {{0, 1, 2}}, 'E', {1, 2, 3});
  const int n = m.d.n, rows = m.d.m;
  std::vector<double> p;
  int found = 0;
  SeamGuard seam;
  // iwork one short: nothing runs, the work point stays as it was.
  EXPECT_EQ(run_prg(m, {0.2, 0.3, 0.5}, p, &found, 2 * n - 1, rows + 2 * n), 0);
  EXPECT_EQ(p, std::vector<double>(n, -7.0));
  EXPECT_EQ(g_allocs, 0);
  // Scratch of nrows + 2 ncols: only the int block is allocated.
  run_prg(m, {0.2, 0.3, 0.5}, p, &found, 2 * n, rows + 2 * n);
  EXPECT_EQ(g_allocs, 1);
  // One less: the program brings its own scratch too.
  g_allocs = 0;
  run_prg(m, {0.2, 0.3, 0.5}, p, &found, 2 * n, rows + 2 * n - 1);
  EXPECT_EQ(g_allocs, 2);
  // A failed allocation gives 0 and hands nothing over.
  HeurModel f;
  gub_model(f, 3, {{0, 1, 2}}, 'E', {1, 2, 3});
  g_fail = true;
  EXPECT_EQ(run_prg(f, {0.2, 0.3, 0.5}, p, &found, 2 * n, rows + 2 * n - 1), 0);
  EXPECT_TRUE(f.handed.empty());
}

TEST(HeurOneGub, EqualityRowWithoutQualifyingMemberTakesItsCheapestFallback) {
  HeurModel m;
  gub_model(m, 3, {{0, 1, 2}}, 'E', {3, 1, 2});
  std::vector<double> p;
  int found = 0;
  EXPECT_EQ(run_prg(m, {0.3, 0.3, 0.4}, p, &found, 2 * m.d.n, m.d.m + 2 * m.d.n), 1);
  ASSERT_EQ(m.handed.size(), 1u);
  m.expect_handed_feasible();
  EXPECT_EQ(found, 1);
}

TEST(HeurOneGub, IntegralPointWithoutDescentMoveIsStillOffered) {
  // Already integral and feasible: nothing moves, the point is offered.
  HeurModel m;
  gub_model(m, 2, {{0, 1}}, 'E', {1, 2});
  std::vector<double> p;
  int found = 0;
  EXPECT_EQ(run_prg(m, {1, 0}, p, &found, 2 * m.d.n, m.d.m + 2 * m.d.n), 1);
  ASSERT_EQ(m.handed.size(), 1u);
  EXPECT_EQ(m.handed[0], (std::vector<double>{1, 0}));
  // Not better than the incumbent: not offered.
  HeurModel w;
  gub_model(w, 2, {{0, 1}}, 'E', {1, 2});
  w.h.mip_status = 3, w.h.incumbent_obj = 1;
  EXPECT_EQ(run_prg(w, {1, 0}, p, &found, 2 * w.d.n, w.d.m + 2 * w.d.n), 0);
  EXPECT_TRUE(w.handed.empty());
}

TEST(HeurOneGub, TwoMembersAlreadyAtOneAbort) {
  // Rows {0} and {1} commit both columns at one; row {0, 1} then holds two
  // settled members at one and the program gives up.
  HeurModel m;
  gub_model(m, 2, {{0}, {1}, {0, 1}}, 'L', {-1, -1});
  std::vector<double> p;
  int found = 0;
  EXPECT_EQ(run_prg(m, {1, 1}, p, &found, 2 * m.d.n, m.d.m + 2 * m.d.n), 0);
  EXPECT_TRUE(m.handed.empty());
}

TEST(HeurOneGub, RandomGubModelsThroughTheDispatcher) {
  std::mt19937 rng(131);
  std::uniform_int_distribution<int> coin(0, 2), coef(-2, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 4 + trial % 5, ng = 1 + trial % 3;
    std::vector<std::vector<int>> sets(ng);
    for (int j = 0; j < n; ++j) sets[rng() % ng].push_back(j);
    std::vector<DenseRow> extra;
    for (int e = 0; e < trial % 3; ++e) {
      DenseRow r{std::vector<double>(n), "LG"[coin(rng) % 2], 1.0 + coin(rng)};
      for (double &a : r.coef) a = coin(rng) ? 1 : 0;
      extra.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    HeurModel m;
    gub_model(m, n, sets, trial % 2 ? 'E' : 'L', cost, extra);
    m.h.prob_class = 8 + trial % 2;
    for (int j = 0; j < n; ++j) {
      if (coin(rng) == 0) m.cflags[j] |= 0x2;
      if (coin(rng) == 0) m.cclass[j] = coin(rng) ? 4 : 3;
    }
    std::vector<double> x(n);
    std::vector<int> list;
    for (int j = 0; j < n; ++j) {
      x[j] = coin(rng) == 0 ? 0.0 : unit(rng);
      if (x[j] != 0.0) list.push_back(j);
    }
    HeurWork w(m);
    int found = 0;
    double obj = 0;
    for (int j = 0; j < n; ++j) obj += cost[j] * x[j];
    const int dlen = trial % 4 == 0 ? m.d.n + m.d.m : static_cast<int>(w.dwork.size());
    heur_try_round_solution(&m.h, x.data(), nullptr, static_cast<int>(list.size()), 0, obj, 0,
                            list.data(), &found, w.iwork.data(), w.dwork.data(),
                            static_cast<int>(w.iwork.size()), dlen, 100, -1);
    EXPECT_TRUE(m.scratch_clear());
    ASSERT_NO_FATAL_FAILURE(m.expect_handed_sound());
    handed += static_cast<int>(m.handed.size());
  }
  EXPECT_GT(handed, 30);
}

}  // namespace
}  // namespace tarvo_test
