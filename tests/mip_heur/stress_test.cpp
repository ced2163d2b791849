// Random stress of the rounding entries: models with mixed integer and
// continuous columns, negative bounds, and class codes, flags and row
// classes set at random (so every kernel runs, also on labels that do not
// hold). Whatever the labels, a handed-over point must be integral and meet
// every row, the slacks the routines keep must match the point, and no
// scratch mark may be left behind.
#include <random>

#include "mip_heur/heur_fixture.h"

namespace tarvo_test {
namespace {

void randomise_labels(HeurModel &m, std::mt19937 &rng) {
  static const int16_t classes[] = {0, 3, 4, 6, 9, 12, 14, 15, 17, 18, 19, 20, 21, 22, 23};
  static const char rclasses[] = {0, 1, 3, 15, 28, 9, 12};
  std::uniform_int_distribution<int> pick_c(0, 14), pick_r(0, 6), coin(0, 3);
  for (int j = 0; j < m.d.n; ++j) {
    m.cclass[j] = classes[pick_c(rng)];
    if (coin(rng) == 0) m.cflags[j] |= 0x800000;
    if (coin(rng) == 0) m.cflags[j] |= 0x200000;
  }
  for (int i = 0; i < m.d.m; ++i) {
    m.rclass[i] = rclasses[pick_r(rng)];
    if (coin(rng) == 0) m.rflags[i] |= 0x2000;
    if (m.sense[i] == 0 && coin(rng) == 0) m.rflags[i] |= 0x40000;
  }
}

TEST(HeurStress, RandomLabelsNeverYieldAnInfeasibleHandOver) {
  std::mt19937 rng(2027);
  std::uniform_int_distribution<int> coef(-3, 4), sen(0, 2), coin(0, 2);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int handed = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 3 + trial % 6, m = 1 + trial % 4;
    std::vector<DenseRow> rows;
    for (int i = 0; i < m; ++i) {
      DenseRow r{std::vector<double>(n), "LGE"[sen(rng)], 0.0};
      for (double &a : r.coef) a = coin(rng) ? coef(rng) : 0;
      r.rhs = coef(rng) + 2;
      rows.push_back(r);
    }
    std::vector<double> cost(n);
    for (double &c : cost) c = coef(rng);
    HeurModel hm;
    hm.d = make_dense_mip(n, trial % 3 == 0 ? -2 : 0, 3, rows, cost, trial % 2 ? -1 : 1);
    hm.types.assign(n, 'I');
    for (int j = 0; j < n; ++j)
      if (coin(rng) == 0) hm.types[j] = 'C';
    hm.build();
    randomise_labels(hm, rng);
    hm.fill();
    std::vector<double> x(n);
    std::vector<int> list;
    for (int j = 0; j < n; ++j) {
      x[j] = hm.d.lb[j] + unit(rng) * (hm.d.ub[j] - hm.d.lb[j]);
      if (hm.types[j] != 'C') list.push_back(j);
    }
    HeurWork w(hm);
    int found = 0;
    double obj = 0.0;
    for (int j = 0; j < n; ++j) obj += hm.d.cost[j] * x[j];
    heur_try_round_solution(&hm.h, x.data(), nullptr, static_cast<int>(list.size()), 0, obj, 0,
                            list.data(), &found, w.iwork.data(), w.dwork.data(),
                            static_cast<int>(w.iwork.size()), static_cast<int>(w.dwork.size()),
                            trial % 4 ? 100 : 0, -1);
    EXPECT_TRUE(hm.scratch_clear());
    hm.expect_handed_feasible();
    // Improve every accepted point once more.
    if (!hm.handed.empty()) {
      const std::vector<double> inc = hm.handed.back();
      HeurWork w2(hm);
      heur_try_round_int_solution(&hm.h, inc.data(), &found, w2.dwork.data(), w2.iwork.data(),
                                  static_cast<int>(w2.dwork.size()), hm.h.incumbent_obj,
                                  static_cast<int>(w2.iwork.size()), 1);
      EXPECT_TRUE(hm.scratch_clear());
      hm.expect_handed_feasible();
    }
    handed += static_cast<int>(hm.handed.size());
  }
  EXPECT_GT(handed, 40);
}

}  // namespace
}  // namespace tarvo_test
