// The search hands the dispatcher its work areas as the previous rounding
// left them. Every path must write its part of them before reading it: the
// same model and point give the same return, the same found flag and the same
// handed-over points whether the areas come zeroed or full of stale values.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

struct Outcome {
  int ret = 0, found = 0;
  std::vector<std::vector<double>> handed;
  std::vector<double> handed_obj;
};

enum class Fill { zero, stale_ones, stale_negative, stale_nan };

void fill_work(HeurWork &w, Fill f) {
  switch (f) {
    case Fill::zero:
      std::fill(w.dwork.begin(), w.dwork.end(), 0.0);
      std::fill(w.iwork.begin(), w.iwork.end(), 0);
      break;
    case Fill::stale_ones:
      std::fill(w.dwork.begin(), w.dwork.end(), 0.5);
      std::fill(w.iwork.begin(), w.iwork.end(), 1);
      break;
    case Fill::stale_negative:
      std::fill(w.dwork.begin(), w.dwork.end(), -3.0);
      std::fill(w.iwork.begin(), w.iwork.end(), -1);
      break;
    case Fill::stale_nan:
      std::memset(w.dwork.data(), 0xff, sizeof(double) * w.dwork.size());
      std::fill(w.iwork.begin(), w.iwork.end(), 2);
      break;
  }
}

// One scenario: a model builder with its point and candidate list; the
// model is built afresh for every fill so that no state carries over.
struct Scenario {
  std::function<void(HeurModel &)> build;
  std::vector<double> x;
  std::vector<int> list;
  int max_hard = 100;
};

Outcome run(const Scenario &sc, Fill f) {
  HeurModel m;
  sc.build(m);
  HeurWork w(m, 8);
  fill_work(w, f);
  double obj = m.d.objconst;
  for (int j = 0; j < m.d.n; ++j) obj += m.d.cost[j] * sc.x[j];
  Outcome o;
  o.ret = heur_try_round_solution(&m.h, sc.x.data(), nullptr, static_cast<int>(sc.list.size()), 0,
                                  obj, 0, sc.list.data(), &o.found, w.iwork.data(), w.dwork.data(),
                                  static_cast<int>(w.iwork.size()),
                                  static_cast<int>(w.dwork.size()), sc.max_hard, -1);
  EXPECT_TRUE(m.scratch_clear());
  o.handed = m.handed, o.handed_obj = m.handed_obj;
  return o;
}

// Rows over 0/1 columns from sets of column indices.
std::vector<DenseRow> set_rows(int n, const std::vector<std::vector<int>> &sets, char sense) {
  std::vector<DenseRow> rows;
  for (const auto &s : sets) {
    DenseRow r{std::vector<double>(n, 0.0), sense, 1.0};
    for (int j : s) r.coef[j] = 1;
    rows.push_back(r);
  }
  return rows;
}

// Random scenarios over the dispatcher's paths: general integer models
// (main path, class kernels, flagged groups, round rows, the rounding
// program), set covering and partitioning, one-GUB models and penalty models.
Scenario random_scenario(std::mt19937 &rng, int trial) {
  std::uniform_int_distribution<int> coef(-3, 4), coin(0, 2), bound(1, 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Scenario sc;
  const int kind = trial % 5;
  const int n = 3 + trial % 5, m = 1 + (trial / 5) % 3;
  const unsigned seed = rng();
  if (kind == 0) {  // general integer model
    std::mt19937 r2(seed);
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LGE"[r2() % 3], 0.0};
      for (double &a : r.coef) a = static_cast<int>(r2() % 8) - 3;
      r.rhs = static_cast<int>(r2() % 8) - 1;
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = static_cast<int>(r2() % 8) - 3;
    const int ub = 1 + static_cast<int>(r2() % 3), variant = static_cast<int>(r2() % 4);
    sc.build = [=](HeurModel &hm) {
      hm.d = make_dense_mip(n, 0, ub, rows, cost, variant % 2 ? -1 : 1);
      hm.build();
      for (int j = 0; j < n; ++j) {
        if (variant == 1) hm.cclass[j] = static_cast<int16_t>(j % 2 ? 3 : 4);
        if (variant == 2 && j % 2) hm.cflags[j] |= 0x800000;
        if (variant == 3 && j % 3 == 0) hm.cflags[j] |= 0x2;
        if (variant == 3 && j % 3 == 1) hm.cclass[j] = 4;
      }
      if (variant == 3) {
        for (int i = 0; i < m; ++i) hm.round_rows.push_back(i);
        hm.fill();
      }
    };
    for (int j = 0; j < n; ++j) sc.x.push_back(unit(rng) * ub), sc.list.push_back(j);
    sc.max_hard = trial % 3 ? 100 : 0;
    return sc;
  }
  // 0/1 models over random sets.
  std::vector<std::vector<int>> sets(m);
  for (int j = 0; j < n; ++j) sets[rng() % m].push_back(j);
  for (auto &s : sets)
    if (s.empty()) s.push_back(static_cast<int>(rng() % n));
  std::vector<double> cost(n);
  for (double &c : cost) c = coef(rng);
  if (kind == 1 || kind == 2) {  // covering, partitioning
    sc.build = [=](HeurModel &hm) {
      hm.d = make_dense_mip(n, 0, 1, set_rows(n, sets, kind == 1 ? 'G' : 'E'), cost);
      hm.build();
      for (auto &c : hm.rclass) c = kind == 1 ? 4 : 3;
      if (kind == 1)
        for (auto &c : hm.cclass) c = 4;
      hm.h.prob_class = kind == 1 ? 13 : 5;
    };
  } else if (kind == 3) {  // one-GUB model with an extra row
    DenseRow extra{std::vector<double>(n), "LG"[coin(rng) % 2], 1.0 + coin(rng)};
    for (double &a : extra.coef) a = coin(rng) ? 1 : 0;
    const int pc = 8 + trial % 2;
    sc.build = [=](HeurModel &hm) {
      auto rows = set_rows(n, sets, trial % 2 ? 'E' : 'L');
      rows.push_back(extra);
      hm.d = make_dense_mip(n, 0, 1, rows, cost);
      hm.build();
      for (int i = 0; i < m; ++i) hm.rclass[i] = 3;
      hm.h.prob_class = pc;
    };
  } else {  // penalty model: one penalty column per row
    const int nb = n, np = m;
    std::vector<DenseRow> rows;
    for (int i = 0; i < np; ++i) {
      DenseRow r{std::vector<double>(nb + np), 'E', 2.0 + coef(rng)};
      for (int j = 0; j < nb; ++j) r.coef[j] = coin(rng) ? coef(rng) : 0;
      r.coef[nb + i] = 2;
      rows.push_back(r);
    }
    std::vector<double> pcost(cost);
    for (int i = 0; i < np; ++i) pcost.push_back(coef(rng));
    sc.build = [=](HeurModel &hm) {
      hm.d = make_dense_mip(nb + np, 0, 1, rows, pcost);
      for (int j = nb; j < nb + np; ++j) hm.d.lb[j] = -4, hm.d.ub[j] = 4;
      hm.build();
      hm.h.prob_class = 14;
    };
    for (int j = 0; j < nb; ++j) sc.x.push_back(unit(rng)), sc.list.push_back(j);
    for (int i = 0; i < np; ++i) sc.x.push_back(0.0);
    return sc;
  }
  for (int j = 0; j < n; ++j) {
    sc.x.push_back(coin(rng) == 0 ? 0.0 : unit(rng));
    if (sc.x[j] != 0.0) sc.list.push_back(j);
  }
  return sc;
}

TEST(HeurDirtyWork, StaleWorkAreasGiveTheSameRounding) {
  std::mt19937 rng(5858);
  int handed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const Scenario sc = random_scenario(rng, trial);
    const Outcome ref = run(sc, Fill::zero);
    handed += static_cast<int>(ref.handed.size());
    for (Fill f : {Fill::stale_ones, Fill::stale_negative, Fill::stale_nan}) {
      SCOPED_TRACE(static_cast<int>(f));
      const Outcome o = run(sc, f);
      EXPECT_EQ(o.ret, ref.ret);
      EXPECT_EQ(o.found, ref.found);
      EXPECT_EQ(o.handed, ref.handed);
      EXPECT_EQ(o.handed_obj, ref.handed_obj);
    }
  }
  EXPECT_GT(handed, 40) << "the scenarios should reach the hand-over often";
}

}  // namespace
}  // namespace tarvo_test
