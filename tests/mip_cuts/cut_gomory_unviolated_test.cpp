// The Gomory/MIR formula leaves out a mixed rounding that is proven to give
// only cuts the point does not violate (mixed_rounding_unviolated). The
// proof must hold for whatever the rounding does: every row here is rounded
// in full as well, and a proven row must come out with no cut or a cut of
// negative scaled violation, in the rounding's own form and, for the proof
// that also covers the mapping back, after improve_gomory (which may drop
// the continuous part). The rows mix integer-like and continuous terms of
// both signs, complemented terms, capped coefficients, implied-bound terms
// (continuous and split integer ones), values a rounding error beyond their
// bounds and right-hand sides of both signs, with slacks from violated rows
// to rows far from binding, so that both proven rows and rows with violated
// cuts come up.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_gomory_impl.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class GomoryUnviolatedTest : public CutTest {
 protected:
  void SetUp() override {
    CutTest::SetUp();
    // A loaded record for the tolerances the rounding reads.
    load(make_dense_mip(2, 0, 1, {{{1.0, 1.0}, 'G', 1.0}}), "IC");
  }
};

struct random_row {
  int n = 0;
  std::vector<int> ind;
  std::vector<double> a, u, x, lb;
  std::vector<mir_term> facts;
  double b = 0;
};

// A >= row over shifted terms with hand-made term facts (structural columns
// 0..n-1 with lower bound 0 unless said otherwise).
random_row make_row(std::mt19937 &rng, int trial) {
  std::uniform_int_distribution<int> coin(0, 1), die(0, 5), nterms(2, 9), width(1, 6);
  std::uniform_real_distribution<double> unit(0, 1);
  random_row R;
  const int n = R.n = nterms(rng);
  R.ind.resize(n), R.a.resize(n), R.u.resize(n), R.x.assign(n, 0.0), R.lb.assign(n, 0.0);
  R.facts.resize(n);
  double act = 0, amax = 0;
  for (int j = 0; j < n; ++j) {
    mir_term &t = R.facts[j];
    t = mir_term{};
    t.intlike = j == 0 || coin(rng);
    const double ub = t.intlike ? width(rng) : (die(rng) == 0 ? 1e30 : 0.5 + 10 * unit(rng));
    R.u[j] = ub;
    t.ub = ub, t.lb = die(rng) == 0 ? 1.0 : 0.0, t.lb0 = t.lb == 0.0;
    if (t.lb0 && die(rng) < 2) {
      t.has_vub = true;
      // Bound values below, at and above the upper bound (the last one
      // must keep the proof off for a continuous term).
      const int k = die(rng);
      t.vub =
          k < 3 ? 0.25 + 0.5 * k : (k < 5 ? (ub < 1e30 ? ub : 2.0) : 1.5 * (ub < 1e30 ? ub : 2));
      t.ival = t.vub > 1 ? t.vub : 0.0;
      t.split = t.vub > 1;
    }
    const double mag = (t.intlike ? 0.5 + die(rng) + 0.5 * coin(rng) : 0.3 + 7 * unit(rng));
    R.a[j] = coin(rng) ? mag : -mag;
    const double span = ub < 1e30 ? ub : 12.0;
    double y = unit(rng) * span;
    if (die(rng) == 0) y = 0.0;
    if (die(rng) == 0 && ub < 1e30) y = ub;
    if (trial % 7 == 0 && j == 1) y = -2e-18;
    if (trial % 11 == 0 && j == 1 && ub < 1e30) y = ub * (1 + 4e-15);
    t.y = y;
    R.x[j] = y;
    R.ind[j] = j;
    act += R.a[j] * y;
    amax = std::max(amax, std::fabs(R.a[j]));
  }
  // Slacks from violated to far from binding, on a grid of the row's scale.
  const double slack = (0.25 * (trial % 20) - 0.5) * amax * (1 + unit(rng));
  R.b = act - slack;
  if (std::fabs(R.b) < 0.01) R.b += 0.37;
  // Complement some terms with a finite range, as the formula's preparation does.
  for (int j = 0; j < n; ++j)
    if (R.u[j] < 1e28 && die(rng) < 2) R.b -= R.u[j] * R.a[j], R.a[j] = -R.a[j], R.ind[j] = ~j;
  return R;
}

// The formula's row over R, with R's term facts, and its largest |a|.
mir_row row_of(random_row &R, const bnbdata *b, const cutgenar *cg, int trial, double *amax) {
  const int n = R.n;
  mir_row r{n, R.ind.data(), R.a.data(), R.u.data(), R.x.data(), R.lb.data(), nullptr,
            b, cg,           n,          1e-6,       0.0,        trial % 2};
  r.term = R.facts.data();
  *amax = 0;
  for (int j = 0; j < n; ++j) *amax = std::max(*amax, std::fabs(R.a[j]));
  return r;
}

// Rounds r as round_cont_row does with or without its pre-checks and checks
// the kept cut (and the single-trial cut) against the proof for that form.
// The formula's state over copies of r's indices and coefficients, holding
// the cut (cut, rhs) of r's >= row for the mapping back.
struct mapped_cut {
  std::vector<int> ind;
  std::vector<double> a;
  gomory_state g;
  mapped_cut(const mir_row &r, double *cut, double rhs)
      : ind(r.ind, r.ind + r.n), a(r.a, r.a + r.n) {
    g.r = r;
    g.r.ind = ind.data(), g.r.a = a.data(), g.r.marked = true;
    g.cut = cut, g.cut_rhs = rhs, g.cut_sense = -1;
  }
};

struct proof_check {
  int rounded = 0, proven = 0, proven_mapped = 0, violated = 0, violated_mapped = 0;
  void run(const mir_row &r, const scale_choice &sc, double b, int strict, int prechecks,
           const std::string &at) {
    mixed_case mc;
    if (prechecks) {
      mc = mixed_prechecks_case(sc, b, strict);
      if (!mc.ok) return;
    } else {
      mc.ok = true, mc.B = b, mc.A = 0, mc.cap = sc.cap, mc.ucont = 0;
    }
    const int n = r.n;
    const bool proof = mixed_rounding_unviolated(r, mc, sc.scale, sc.side, false);
    const bool proof_mapped = mixed_rounding_unviolated(r, mc, sc.scale, sc.side, true);
    // The mapped form's proof asks for more.
    if (proof_mapped) {
      EXPECT_TRUE(proof) << at;
    }
    {
      std::vector<double> cut(n, 0.0);
      mir_round o{cut.data(), nullptr, 0, 0.0, 0.0, 1.0, 0, 0.0};
      round_cont_row(r, sc.scale, b, sc.cap, sc.E, sc.side, strict, prechecks, o);
      if (o.sense != 0 && proof) {
        EXPECT_LT(zqcoff_lval(r, -1, cut.data(), o.cut_rhs), 0) << at;
      }
    }
    std::vector<double> cut(n, 0.0), best(n, 0.0);
    mir_round o{cut.data(), best.data(), 0, 0.0, 0.0, 1.0, 0, 0.0};
    round_cont_row(r, sc.scale, b, sc.cap, sc.E, sc.side, strict, prechecks, o);
    ++rounded;
    proven += proof, proven_mapped += proof_mapped;
    if (!o.success) return;
    const double v = zqcoff_lval(r, -1, best.data(), o.rhs);
    if (proof) {
      EXPECT_LT(v, 0) << at;
    }
    violated += v > 0;
    // Mapped back (and maybe the continuous part dropped) over the plain
    // terms, on copies of the row.
    mapped_cut mapped(r, best.data(), o.rhs);
    gomory_state &g = mapped.g;
    improve_gomory(g);
    const double vm = zqcoff_lval(g.r, -1, g.cut, g.cut_rhs);
    if (proof_mapped) {
      EXPECT_LT(vm, 0) << at;
    }
    violated_mapped += vm > 0;
  }
};

TEST_F(GomoryUnviolatedTest, ProvenRoundingsGiveNoViolatedCut) {
  std::mt19937 rng(4411);
  cutgenar cg{};
  proof_check plain, checked, kept;
  for (int trial = 0; trial < 6000; ++trial) {
    random_row R = make_row(rng, trial);
    double amax = 0;
    mir_row r = row_of(R, &b_, &cg, trial, &amax);
    scale_choice sc;
    if (!select_scale(r, R.b, amax, sc) || sc.npos_cont == 0) continue;
    const std::string at = "trial " + std::to_string(trial);
    plain.run(r, sc, R.b, 0, 0, at + " without pre-checks");
    const int strict = trial % 3 == 0;
    const mixed_case mc = mixed_prechecks_case(sc, R.b, strict);
    (mc.ucont == 1 ? kept : checked).run(r, sc, R.b, strict, 1, at + " with pre-checks");
  }
  // Both sides of the proof come up in each form.
  for (const proof_check *c : {&plain, &checked, &kept}) {
    EXPECT_GT(c->rounded, 300);
    EXPECT_GT(c->proven, 50);
    EXPECT_GT(c->proven_mapped, 20);
    EXPECT_GT(c->violated, 10);
    EXPECT_GT(c->violated_mapped, 10);
  }
}

// A row far from binding is proven; the same row with its right-hand side
// raised to a violated cut is not, and neither is a continuous term whose
// bound value exceeds its upper bound (its coefficient is then unbounded
// below as the fraction falls).
TEST_F(GomoryUnviolatedTest, FixedRowsOnBothSides) {
  cutgenar cg{};
  // 2 y0 + 3 y1 + 1.5 z >= b, y integer in [0, 3], z continuous in [0, 10].
  std::vector<int> ind{0, 1, 2};
  std::vector<double> a{2, 3, 1.5}, u{3, 3, 10}, x{1.5, 0.5, 4}, lb(3, 0.0);
  std::vector<mir_term> facts(3);
  for (int j = 0; j < 3; ++j) facts[j].y = x[j], facts[j].ub = u[j], facts[j].lb0 = true;
  facts[0].intlike = facts[1].intlike = true;
  const auto proven = [&](double b, bool need_cont) {
    mir_row r{3,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
              &b_, &cg,        3,        1e-6,     0.0,      1};
    r.term = facts.data();
    scale_choice sc;
    EXPECT_TRUE(select_scale(r, b, 3.0, sc));
    mixed_case mc;
    mc.ok = true, mc.B = b, mc.A = 0, mc.cap = sc.cap, mc.ucont = 0;
    return mixed_rounding_unviolated(r, mc, sc.scale, sc.side, need_cont);
  };
  // Activity 3 + 1.5 + 6 = 10.5.
  EXPECT_TRUE(proven(1.2, false));
  EXPECT_TRUE(proven(1.2, true));
  EXPECT_FALSE(proven(10.2, false));
  facts[2].has_vub = true, facts[2].vub = 12.0;  // bound value above the upper bound
  EXPECT_FALSE(proven(1.2, false));
  facts[2].vub = 2.0;
  EXPECT_TRUE(proven(1.2, false));
}

// The all-integer rounding is left out when int_rounding_unviolated proves
// that every cut it can keep, mapped back to the plain terms and divided by
// the common divisor of its integer coefficients (improve_gomory), is not
// violated. The rows are the random rows above with their positive
// continuous terms turned negative (the all-integer rounding's rows), so
// that integer-like terms of both signs, complemented terms, caps, negative
// continuous terms with and without implied bounds and split terms come up;
// each is rounded in full from the first trial's scale, with the kept trial
// as the formula keeps it.
TEST_F(GomoryUnviolatedTest, ProvenIntegerRoundingsGiveNoViolatedCut) {
  std::mt19937 rng(9127);
  cutgenar cg{};
  int rounded = 0, proven = 0, violated = 0, divided = 0;
  for (int trial = 0; trial < 8000; ++trial) {
    random_row R = make_row(rng, trial);
    const int n = R.n;
    for (int j = 0; j < n; ++j)
      if (!R.facts[j].intlike && R.a[j] > 0) R.a[j] = -R.a[j];
    // Integer-like coefficients that share a divisor, now and then.
    if (trial % 4 == 0)
      for (int j = 0; j < n; ++j)
        if (R.facts[j].intlike) R.a[j] = 2 * std::round(R.a[j] + (R.a[j] > 0 ? 0.5 : -0.5));
    double amax = 0;
    mir_row r = row_of(R, &b_, &cg, trial, &amax);
    scale_choice sc;
    if (!select_scale(r, R.b, amax, sc) || sc.npos_cont != 0) continue;
    // The first trial's scale as the formula starts it.
    double s = sc.scale;
    if (!sc.pretest)
      s = R.b <= 0 ? cal_scale_neg_rhs(r, sc.side, R.b, s) : cal_scale_pos_rhs(r, sc.side, R.b, s);
    double delta1 = 0;
    if (!round_int_first_scale(r, s, R.b, &delta1)) continue;
    const bool proof = int_rounding_unviolated(r, R.b, sc.cap, delta1);
    std::vector<double> cut(n, 0.0), best(n, 0.0);
    mir_round o{cut.data(), best.data(), 0, 0.0, 0.0, 1.0, 0, 0.0};
    round_int_row(r, s, R.b, sc.cap, o, 0);
    ++rounded;
    proven += proof;
    // The first trial is reached: a trial is always kept.
    ASSERT_TRUE(o.success) << "trial " << trial;
    const std::string at = "trial " + std::to_string(trial);
    if (proof) {
      EXPECT_LT(zqcoff_lval(r, -1, best.data(), o.rhs), 0) << at;
    }
    mapped_cut mapped(r, best.data(), o.rhs);
    gomory_state &g = mapped.g;
    const double rhs_mapped = o.rhs - [&] {
      double m = 0;
      for (int j = 0; j < n; ++j)
        if (r.ind[j] < 0) m += r.u[j] * best[j];
      return m;
    }();
    improve_gomory(g);
    divided += g.cut_rhs != rhs_mapped && g.cut_rhs != 0.0;
    const double vm = zqcoff_lval(g.r, -1, g.cut, g.cut_rhs);
    if (proof) {
      EXPECT_LT(vm, 0) << at;
    }
    violated += vm > 0;
  }
  // Both sides of the proof come up, and so do divided cuts.
  EXPECT_GT(rounded, 1000);
  EXPECT_GT(proven, 100);
  EXPECT_GT(violated, 100);
  EXPECT_GT(divided, 20);
}

// A row far from binding is proven; the same row near binding (a violated
// cut) is not, nor is a row with a split term (its coefficient rule lowers
// the round-up) or, for a right-hand side of 0 or more, one too close to
// the scale (a raise may then go to any scale).
TEST_F(GomoryUnviolatedTest, FixedIntegerRows) {
  cutgenar cg{};
  // 2 y0 + 3 y1 + 5 y2 >= b, y integer in [0, 4].
  std::vector<int> ind{0, 1, 2};
  std::vector<double> a{2, 3, 5}, u{4, 4, 4}, x{3.5, 2.5, 3.2}, lb(3, 0.0);
  std::vector<mir_term> facts(3);
  for (int j = 0; j < 3; ++j)
    facts[j].y = x[j], facts[j].ub = u[j], facts[j].lb0 = true, facts[j].intlike = true;
  mir_row r{3,   ind.data(), a.data(), u.data(), x.data(), lb.data(), nullptr,
            &b_, &cg,        3,        1e-6,     0.0,      1};
  r.term = facts.data();
  // Activity 7 + 7.5 + 16 = 30.5.
  EXPECT_TRUE(int_rounding_unviolated(r, 4.5, 1e30, 1.0));
  EXPECT_FALSE(int_rounding_unviolated(r, 27.5, 1e30, 1.0));
  EXPECT_FALSE(int_rounding_unviolated(r, 1.5, 1e30, 1.0));  // b below twice the raise's scale
  EXPECT_TRUE(int_rounding_unviolated(r, -4.5, 1e30, 1.0));
  facts[1].has_vub = true, facts[1].vub = facts[1].ival = 2.0, facts[1].split = true;
  EXPECT_FALSE(int_rounding_unviolated(r, 4.5, 1e30, 1.0));
}

}  // namespace
}  // namespace tarvo_test
