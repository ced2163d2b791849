// Probing against the enumeration oracle: on random small models with set,
// GUB and general rows, every fixing, bound and row-type change probing
// makes must keep the enumerated optimum (or prove the model empty), and
// after the call the working integer bounds agree with the real ones and
// every row's activity bounds are current.
#include <gtest/gtest.h>

#include <random>

#include "mip/probe/probe.h"
#include "mip_tighten/tight_fixture.h"

namespace tarvo_test {
namespace {

// A random model: binaries and small general integers, a few set rows
// (packing or partitioning), and general rows.
DenseMip random_model(std::mt19937 &g, int n, bool generals) {
  std::uniform_int_distribution<int> coef(-4, 5), pick(0, n - 1), flip(0, 1), cost(-5, 5);
  DenseMip d = make_dense_mip(n, 0, 1, {});
  auto add = [&](std::vector<double> a, char s, double r) {
    d.a.insert(d.a.end(), a.begin(), a.end());
    d.sense.push_back(s);
    d.rhs.push_back(r);
    ++d.m;
  };
  if (generals)
    for (int j = n - 2; j < n; ++j) d.lb[j] = -2, d.ub[j] = 3;
  const int nbin = generals ? n - 2 : n;
  for (int r = 0; r < 3; ++r) {  // set rows over binaries
    std::vector<double> a(n, 0.0);
    const int len = 2 + r % 3;
    for (int t = 0; t < len; ++t) a[pick(g) % nbin] = 1.0;
    add(a, r == 0 && flip(g) ? 'E' : 'L', 1.0);
  }
  for (int r = 0; r < 3; ++r) {
    std::vector<double> a(n, 0.0);
    double act = 0.0;
    for (int j = 0; j < n; ++j)
      if (flip(g)) a[j] = coef(g), act += std::fabs(a[j]);
    const char s = r == 0 ? 'G' : 'L';
    add(a, s, std::floor(act / 3) * (s == 'G' ? -1 : 1));
  }
  // an equality through a random point of the box
  std::vector<double> a(n, 0.0);
  double at = 0.0;
  for (int j = 0; j < n; ++j) {
    if (flip(g)) a[j] = coef(g);
    at += a[j] * (d.lb[j] + (pick(g) % static_cast<int>(d.ub[j] - d.lb[j] + 1)));
  }
  add(a, 'E', at);
  for (int j = 0; j < n; ++j) d.cost[j] = cost(g);
  return d;
}

class ProbeOracle : public TightTest {
 protected:
  // GUB references as the root set-up keeps them: the last set row of each member.
  void gub_refs() {
    bnbdata &b = *bnb_;
    refs_.assign(static_cast<size_t>(d_.n + d_.m) + 1, 0);
    for (int i = 0; i < d_.m; ++i) {
      const int c = static_cast<unsigned char>(b.lp.rowclass[i]);
      if (c != 3 && c != 15) continue;
      for (int j = 0; j < d_.n; ++j)
        if (d_.at(i, j) != 0) refs_[j] = d_.at(i, j) > 0 ? i + 1 : -(i + 1);
    }
    b.colrow_work = refs_.data();
  }
  void TearDown() override {
    if (bnb_) bnb_->colrow_work = nullptr;
    TightTest::TearDown();
  }

  // The model as the search leaves it: bounds and row types of the working model.
  DenseMip reduced() const {
    DenseMip r = d_;
    for (int j = 0; j < d_.n; ++j) r.lb[j] = model_->lb[j], r.ub[j] = model_->ub[j];
    for (int i = 0; i < d_.m; ++i) r.sense[i] = model_->contype[i];
    return r;
  }

  void expect_consistent() {
    bnbdata &b = *bnb_;
    for (int k = 0; k < b.ip.nint; ++k) {
      const int j = b.ip.intlist[k];
      EXPECT_EQ(b.ip.ilb[k], b.lb[j]) << "column " << j;
      EXPECT_EQ(b.ip.iub[k], b.ub[j]) << "column " << j;
    }
    for (int i = 0; i < d_.m; ++i)
      if (!(b.lp.rowflags[i] & ROWF_REMOVED)) expect_activity_current(i);
  }

  std::vector<int> refs_;
  std::vector<double> x_;
};

TEST_F(ProbeOracle, RandomModelsKeepTheirOptimum) {
  std::mt19937 g(20261220);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int levels[] = {4 | 128 | 2, 4, 4 | 128 | 0x20 | 1024, 4 | 2 | 1024};
  int fixed_models = 0;
  for (int trial = 0; trial < 160; ++trial) {
    SCOPED_TRACE(trial);
    const bool generals = trial % 2 == 1;
    const DenseMip d = random_model(g, 7, generals);
    const auto before = oracle_optimum(d);
    TearDown();
    SetUp();
    build(d);
    classify_columns();
    gub_refs();
    bnbdata &b = *bnb_;
    b.prelevel_tree = levels[trial % 4];
    b.timlim = 1e30;
    x_.resize(d.n);
    for (int j = 0; j < d.n; ++j) x_[j] = d.lb[j] + (d.ub[j] - d.lb[j]) * u(g);
    std::vector<double> slack(d.m, 0.3);
    b.relax.x = x_.data();
    b.relax.slack = slack.data();
    int nf = 0, err = 0, st = 0;
    bnb_do_probe(&b, 1, 0, 0, 1, &nf, &err, &st);
    b.relax.x = nullptr, b.relax.slack = nullptr;
    ASSERT_EQ(err, 0);
    EXPECT_EQ(st, -1);
    const auto after = oracle_optimum(reduced());
    if (nf < 0) {
      EXPECT_FALSE(before.has_value()) << "probing declared a feasible model infeasible";
      continue;
    }
    ASSERT_EQ(before.has_value(), after.has_value());
    if (before) {
      EXPECT_NEAR(*before, *after, 1e-9);
    }
    expect_consistent();
    fixed_models += nf > 0;
  }
  EXPECT_GT(fixed_models, 10);
}

}  // namespace
}  // namespace tarvo_test
