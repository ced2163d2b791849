// The improvements of a flow cover run through improve_cover, which skips
// each one that cannot change the cover as it stands (told whether two arcs
// share a switch literal), against the four run one after the other: the
// same members and the same excess, bit for bit, on covers where exactly
// one improvement sits on the edge of its scan and on random covers drawn
// from capacities close to the excess.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_flow_impl.h"
#include "mip/cuts/cuts.h"

namespace tarvo_test {
namespace {

constexpr int kBinaries = 4;  // switching binaries: columns 0..3, complements 4..7

struct arc {
  int kind;    // +1 inflow, -1 outflow (+-2 a binary term)
  int member;  // 1 in the cover (C1 inflows, C2 outflows)
  double capy, flow, sw;
  int sw_bin;  // -1 none
};

struct cover {
  std::vector<arc> arcs;
  double lambda, M;
  double eps = 1e-6;
};

// The cover's state after the improvements: its members and its excess.
struct outcome {
  std::vector<int> inC;
  double lambda;
};

class FlowImproveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mark_.assign(kBinaries, 0), list_.assign(kBinaries, 0), sum_.assign(kBinaries, 0.0);
    cg_.vb_mark = mark_.data(), cg_.mark_list = list_.data(), cg_.vb_sum = sum_.data();
    E_.cg = &cg_;
  }
  outcome run(const cover &c, bool gated) {
    const int n = static_cast<int>(c.arcs.size());
    W_.size_for(n), W_.ready(n);
    for (int k = 0; k < n; ++k) {
      const arc &a = c.arcs[k];
      W_.kind[k] = a.kind, W_.inC[k] = a.member, W_.capy[k] = a.capy, W_.flow[k] = a.flow;
      W_.sw[k] = a.sw, W_.sw_bin[k] = a.sw_bin, W_.col[k] = k, W_.rep[k] = k, W_.mark[k] = 0;
    }
    flowcov::arc_set S{};
    S.E = &E_, S.W = &W_, S.n = kBinaries, S.narcs = n, S.eps = c.eps;
    S.lambda = c.lambda, S.M = c.M;
    if (gated) {
      flowcov::improve_cover(S, flowcov::shares_switch(S));
    } else {
      flowcov::exchange_near_lambda(S);
      flowcov::exchange_small_inflow(S);
      flowcov::improve_flow_sets(S);
      flowcov::improve_flow3(S);
    }
    EXPECT_TRUE(flow_marks_clear(kBinaries, &cg_));
    return {std::vector<int>(W_.inC.begin(), W_.inC.begin() + n), S.lambda};
  }
  // Both paths on c: the same outcome; true when the improvements changed it.
  bool expect_same(const cover &c) {
    const outcome plain = run(c, false), gated = run(c, true);
    EXPECT_EQ(gated.inC, plain.inC);
    EXPECT_EQ(std::memcmp(&gated.lambda, &plain.lambda, sizeof(double)), 0)
        << gated.lambda << " against " << plain.lambda;
    std::vector<int> before;
    for (const arc &a : c.arcs) before.push_back(a.member);
    return plain.inC != before || plain.lambda != c.lambda;
  }

  agg_env E_{};
  cutgenar cg_{};
  flow_work W_;
  std::vector<int> mark_, list_;
  std::vector<double> sum_;
};

// Each cover lets one improvement change it, with the arc that makes it
// possible right on the edge of that improvement's scan; the gate must let
// it run. With M = 0 and eps = 2^-20 the span O = (|M| + 1) eps is exact,
// and so are the edges lambda +- O and 10 O.
TEST_F(FlowImproveTest, EachImprovementRunsWhereItChangesTheCover) {
  const double O = 0x1p-20, lam = 10, w = 10 * O;
  const struct {
    const char *what;
    cover c;
  } cases[] = {
      // Two inflows within O of lambda, the outsider with the larger flow.
      {"near lambda, the member at lambda + O",
       {{{1, 1, lam + O, 1, 0.5, 0}, {1, 0, lam, 4, 0.5, 1}, {1, 1, 6, 6, 1, -1}}, lam, 0, O}},
      {"near lambda, the outsider at lambda - O",
       {{{1, 1, lam, 1, 0.5, 0}, {1, 0, lam - O, 4, 0.5, 1}, {1, 1, 6, 6, 1, -1}}, lam, 0, O}},
      {"near lambda, the member just above 10 O, the outsider at 10 O",
       {{{1, 1, w + O, 2 * O, 0.5, 0}, {1, 0, w, 5 * O, 0.5, 1}}, w + O, 0, O}},
      // A small inflow outside for the member at lambda + O with the largest flow.
      {"small inflow, the member at lambda + O",
       {{{1, 1, lam + O, 9, 0.2, 0}, {1, 0, 3, 2.9, 0.1, 1}, {1, 1, 30, 20, 0.1, 2}}, lam, 0, O}},
      // Saturated inflows outside C1 with the outflow of least slack.
      {"saturated inflow, flow just above its capacity / 1.01",
       {{{1, 0, 2, 2 / 1.01 + 1e-9, 1, -1}, {-1, 0, 11, 3, 1, -1}, {1, 1, 30, 20, 0.1, 0}},
        lam,
        0,
        O}},
      // A member alone on its binary for an inflow whose binary switches a member.
      {"member alone on its binary",
       {{{1, 1, 8, 1, 0.9, 0}, {1, 0, 7, 5, 0.1, 1}, {1, 1, 12, 4, 0.5, 1}}, lam, 0, O}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_TRUE(expect_same(t.c));
  }
}

// Random covers on capacities at, just inside and just outside the edges of
// the scans, with shared binaries of both polarities: the gated run matches
// the plain one everywhere, and the improvements change a good share of
// the covers (so the runs that change nothing are no accident).
TEST_F(FlowImproveTest, GatedRunMatchesThePlainOneOnRandomCovers) {
  std::mt19937 rng(90417);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const double eps = 1e-6;
  int changed = 0, trials = 0;
  for (; trials < 4000; ++trials) {
    cover c;
    c.M = pick(0, 1) ? 9 : real(-5, 40);
    const double O = (std::fabs(c.M) + 1) * eps;
    c.lambda = pick(0, 2) ? 10 : real(2 * O, 20);
    const double lam = c.lambda;
    const double caps[] = {lam,          lam + O, lam - O,          lam + 2 * O, 10 * O,
                           lam - 10 * O, O,       real(0, 2 * lam), real(0, 30), 1e30};
    const int n = pick(1, 9);
    for (int k = 0; k < n; ++k) {
      arc a;
      a.kind = pick(0, 4) == 0 ? -1 : 1;
      if (pick(0, 9) == 0) a.kind *= 2;
      a.member = pick(0, 1);
      a.capy = caps[pick(0, 9)];
      if (a.capy >= 1e30 && pick(0, 1)) a.capy = real(0, 30);
      const int f = pick(0, 3);
      a.flow = f == 0   ? a.capy / 1.01
               : f == 1 ? 0
               : f == 2 ? eps
                        : real(0, a.capy < 100 ? a.capy : 30);
      a.sw_bin = pick(0, 3) == 0 ? -1 : pick(0, 2 * kBinaries - 1);
      a.sw = a.sw_bin < 0 ? 1.0 : real(0, 1);
      c.arcs.push_back(a);
    }
    SCOPED_TRACE(::testing::Message() << "trial " << trials);
    changed += expect_same(c);
    if (HasFailure()) break;
  }
  EXPECT_GT(changed, trials / 10);
}

}  // namespace
}  // namespace tarvo_test
