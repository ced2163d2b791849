// The basis round's rounded-multiplier cuts ("GMRY RU" / "GMRY RD") on small
// all-integer knapsack models whose row slacks are integral: filed at once
// by default, kept as the round's best candidate under cut-level bit 16384,
// and each one filed making room for one more candidate in the round's
// budget. The round files through the funnel's hold list, so every cut's
// tag is seen; every cut then goes to the pool and to the shared oracle.
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mip/cuts/cut_basis.h"
#include "mip/data/lpdata_classify.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kBasis = CUT_LEVEL_BASIS;
constexpr int kBasisDisjunctive = CUT_LEVEL_BASIS | CUT_LEVEL_DISJUNCTIVE;

struct filed_cut {
  std::string tag;
  std::vector<double> coef;  // dense over the columns
  int sense;
  double rhs;
};

bool same_cut(const filed_cut &a, const filed_cut &b) {
  if (a.sense != b.sense || std::fabs(a.rhs - b.rhs) > 1e-9) return false;
  for (size_t j = 0; j < a.coef.size(); ++j)
    if (std::fabs(a.coef[j] - b.coef[j]) > 1e-9) return false;
  return true;
}

bool rounded_tag(const std::string &t) { return t == "GMRY RU" || t == "GMRY RD"; }

// Knapsack rows sum a_ij x_j <= b_i over integer columns in [0, 3], costs
// to maximise (negative, minimised).
DenseMip knapsacks(const std::vector<std::vector<double>> &a, const std::vector<double> &b,
                   const std::vector<double> &cost) {
  std::vector<DenseRow> rows;
  for (size_t i = 0; i < a.size(); ++i) rows.push_back(DenseRow{a[i], 'L', b[i]});
  return make_dense_mip(static_cast<int>(cost.size()), 0, 3, rows, cost);
}

class BasisRoundedTest : public CutTest {
 protected:
  // d in a fresh model with its rows classified and their integral slacks
  // marked, as the search's root set-up leaves them.
  void fresh(const DenseMip &d) {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    load(d);
    if (HasFatalFailure()) return;
    lpdata &lp = b_.lp;
    ASSERT_TRUE(lp.rowclass && lp.arow);
    classify_rows();
    ASSERT_EQ(lpdata_create_acol(&lp), 1);
    bnb_mark_int_slacks(&b_);
  }

  // One basis round on d at the root with `level` and `tries` attempts
  // before the stop tests; the cuts it filed, in filing order, after which
  // they are pooled and checked against every integer point of d.
  std::vector<filed_cut> round(const DenseMip &d, int level, int tries) {
    std::vector<filed_cut> out;
    fresh(d);
    if (HasFatalFailure()) return out;
    if (mark_slacks_) mark_slacks_();
    b_.bascuts_donum = tries;
    if (pure_int_) b_.pure_int = 1;
    EXPECT_EQ(solve_relaxation(), 2);
    cutgenar cg{};
    EXPECT_EQ(setup_cutgenar(&cg, &ctx_, 100), 1);
    cg.col_lb = b_.lb, cg.col_ub = b_.ub;
    bound_list bounds{};
    cg.bounds = &bounds;
    load_lb_ub_rhs(&ctx_, &cg);
    cut_stats st{};
    cut_buffers bufs{};
    held_cuts held;
    int added = 0, last = 0;
    ctx_.held = &held;
    EXPECT_EQ(new_basis_gomory_cuts(&ctx_, &cg, 100, &added, 1e-3, &bufs, &st, &last, level), 0);
    ctx_.held = nullptr;
    for (const held_cut &h : held.cuts) {
      filed_cut c{h.tag, std::vector<double>(d.n, 0.0), h.sense, h.rhs};
      for (int t = 0; t < h.nnz; ++t) c.coef[held.ind[h.first + t]] += held.val[h.first + t];
      out.push_back(c);
    }
    EXPECT_EQ(flush_held_cuts(&ctx_, &held), 0);
    delete_cutgenar(&cg);
    // Every cut of these rows is a Gomory-type cut, or a disjunctive one
    // where the rounded multipliers left the row to that family.
    EXPECT_EQ(st.gomory_cuts + static_cast<int>(st.disjun_cuts + st.disjun_basis_cuts), added);
    EXPECT_EQ(static_cast<int>(out.size()), added);
    expect_pool_valid();
    return out;
  }
  bool pure_int_ = false;  // mark the model all-integer, as the root's set-up does
  std::function<void()> mark_slacks_;  // more slack marks after the set-up's own
};

TEST_F(BasisRoundedTest, RoundedCutWaitsAsTheRoundsCandidateUnderTheDisjunctiveBit) {
  // One fractional basic column; its tableau row's round-up cut is good.
  const DenseMip d = knapsacks({{1, 6, 5}, {2, 7, 9}}, {8, 12}, {-4, -1, -5});
  const std::vector<filed_cut> direct = round(d, kBasis, 3);
  ASSERT_EQ(direct.size(), 1u);
  ASSERT_EQ(direct[0].tag, "GMRY RU");
  // Under bit 16384 the same cut is not filed at once: it waits as the
  // round's candidate and, no attempt having filed anything before it
  // could, is filed at the round's end as a Gomory cut.
  const std::vector<filed_cut> held = round(d, kBasisDisjunctive, 3);
  bool found = false;
  for (const filed_cut &c : held) {
    EXPECT_FALSE(rounded_tag(c.tag)) << c.tag;
    found |= c.tag == "GMRY" && same_cut(c, direct[0]);
  }
  EXPECT_TRUE(found) << "the round-up cut did not reach the round's end";
}

TEST_F(BasisRoundedTest, RoundedCutOfOneTermIsFiledAsACut) {
  // max x, 2 x <= 3 over an integer x: its bound 2e5 keeps the row from
  // bounding x itself, and the round-up row -x >= -1.5 gives the one-term
  // cut x <= 1. It is filed under its tag like a longer one (the funnel
  // gets no right-hand sides to turn it into a bound), and the row is done.
  // The row is a singleton, which the slack marks pass over; its slack
  // 3 - 2 x is integral all the same.
  const DenseMip d = make_dense_mip(1, 0, 2e5, {{{2}, 'L', 3}}, {-1});
  mark_slacks_ = [this] { b_.ip.intmap[b_.lp.n] = 0; };
  const std::vector<filed_cut> cuts = round(d, kBasis, 3);
  mark_slacks_ = nullptr;
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].tag, "GMRY RU");
  const double s = cuts[0].sense < 0 ? -1 : 1;
  EXPECT_DOUBLE_EQ(s * cuts[0].coef[0], 1);
  EXPECT_DOUBLE_EQ(s * cuts[0].rhs, 1);
}

TEST_F(BasisRoundedTest, FiledRoundedCutsRaiseTheCandidateBudgetNotTheAttempts) {
  // A candidate budget of 0 (few rows); with one attempt before the stop
  // tests the round would end after its second candidate, but each filed
  // rounded cut makes room for one more: the round files what it files
  // with plenty of attempts.
  struct Case {
    std::vector<std::vector<double>> a;
    std::vector<double> b, cost;
  } cases[] = {
      {{{8, 5, 6, 8, 6, 1, 4}, {7, 2, 3, 4, 9, 7, 6}, {1, 9, 1, 3, 7, 8, 3}, {2, 7, 9, 7, 4, 9, 5}},
       {26, 26, 22, 30},
       {-4, -7, -4, -4, -8, -2, -7}},
      {{{5, 4, 4, 4, 4}, {2, 9, 8, 7, 8}, {3, 7, 1, 8, 8}, {6, 3, 7, 5, 2}},
       {14, 23, 18, 16},
       {-2, -7, -5, -4, -1}},
      {{{5, 6, 9, 2, 4}, {8, 1, 8, 6, 6}, {3, 5, 7, 3, 9}, {3, 4, 1, 3, 8}},
       {18, 20, 18, 13},
       {-1, -4, -8, -5, -1}},
  };
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(k++);
    const DenseMip d = knapsacks(c.a, c.b, c.cost);
    const std::vector<filed_cut> ample = round(d, kBasis, 50);
    const std::vector<filed_cut> tight = round(d, kBasis, 1);
    int rounded = 0;
    for (const filed_cut &f : ample) rounded += rounded_tag(f.tag);
    EXPECT_GE(rounded, 3);
    ASSERT_EQ(tight.size(), ample.size());
    for (size_t t = 0; t < tight.size(); ++t) {
      EXPECT_EQ(tight[t].tag, ample[t].tag) << t;
      EXPECT_TRUE(same_cut(tight[t], ample[t])) << t;
    }
  }
}

TEST_F(BasisRoundedTest, RandomKnapsacksLoseNoIntegerPoint) {
  // Rows whose slacks are integral reach the rounded multipliers; both
  // levels, every cut checked by round() against the integer points.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(1, 9), cost(1, 9), nrows(2, 4), ncols(3, 6);
  int rounded = 0, under_bit = 0;
  for (int trial = 0; trial < 60 && !HasFailure(); ++trial) {
    const int n = ncols(rng), m = nrows(rng);
    std::vector<std::vector<double>> a(m, std::vector<double>(n));
    std::vector<double> b(m), c(n);
    for (int i = 0; i < m; ++i) {
      double s = 0;
      for (int j = 0; j < n; ++j) a[i][j] = coef(rng), s += a[i][j];
      b[i] = std::floor(s * 0.7);
    }
    for (int j = 0; j < n; ++j) c[j] = -cost(rng);
    const DenseMip d = knapsacks(a, b, c);
    for (const filed_cut &f : round(d, kBasis, 1)) rounded += rounded_tag(f.tag);
    for (const filed_cut &f : round(d, kBasisDisjunctive, 3)) {
      EXPECT_FALSE(rounded_tag(f.tag)) << trial;
      ++under_bit;
    }
  }
  EXPECT_GT(rounded, 30);  // the models do reach the rounded cuts
  EXPECT_GT(under_bit, 30);  // and file cuts under bit 16384 too
}

TEST_F(BasisRoundedTest, AllIntegerRowsAreLeftToTheDisjunctiveFamilyUnderItsBit) {
  // On an all-integer model under bit 16384, a tableau row whose slacks are
  // all integral gets no Gomory cut of the whole row: the disjunctive family
  // alone works on it (the part of the row near the source and the round's
  // candidate may still give Gomory cuts). The same models unmarked get more.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coef(1, 9), cost(1, 9), nrows(2, 4), ncols(3, 6);
  int gomory[2] = {0, 0}, filed[2] = {0, 0};
  for (int trial = 0; trial < 60 && !HasFailure(); ++trial) {
    const int n = ncols(rng), m = nrows(rng);
    std::vector<std::vector<double>> a(m, std::vector<double>(n));
    std::vector<double> b(m), c(n);
    for (int i = 0; i < m; ++i) {
      double s = 0;
      for (int j = 0; j < n; ++j) a[i][j] = coef(rng), s += a[i][j];
      b[i] = std::floor(s * 0.7);
    }
    for (int j = 0; j < n; ++j) c[j] = -cost(rng);
    for (const int pure : {0, 1}) {
      pure_int_ = pure == 1;
      for (const filed_cut &f : round(knapsacks(a, b, c), kBasisDisjunctive, 3)) {
        gomory[pure] += f.tag == "GMRY";
        ++filed[pure];
      }
    }
  }
  pure_int_ = false;
  EXPECT_LT(gomory[1], gomory[0]);
  EXPECT_GT(filed[1], 30);  // the marked models still give cuts
}

TEST_F(BasisRoundedTest, CutOfALongRoundedRowDropsTheTermsOfColumnsAtZero) {
  // Eleven columns: the rounded rows hold more than ten, so their cuts are
  // thinned however few terms the cut itself has; a term of a column at its
  // lower bound 0 that only helps the >= cut leaves it (the first round-up
  // cut here has eight terms, three of columns away from 0).
  const DenseMip d = knapsacks({{2, 1, 8, 2, 8, 4, 6, 3, 2, 8, 2},
                                {4, 3, 6, 9, 5, 3, 6, 9, 9, 9, 9},
                                {1, 2, 8, 8, 9, 4, 4, 1, 5, 4, 7}},
                               {13, 21, 15}, {-5, -4, -9, -1, -4, -2, -1, -3, -8, -2, -1});
  const std::vector<filed_cut> cuts = round(d, kBasis, 3);
  int rounded = 0;
  for (const filed_cut &c : cuts) {
    if (!rounded_tag(c.tag)) continue;
    ++rounded;
    ASSERT_LT(c.sense, 0);
    for (int j = 0; j < d.n; ++j)
      EXPECT_FALSE(c.coef[j] < 0 && b_.relax.x[j] == 0.0) << c.tag << " keeps column " << j;
  }
  EXPECT_GE(rounded, 1);
}

TEST_F(CutTest, CountsOfACopiedCutMatchTheCandidateScoring) {
  // Columns 0-1 integer in [0, 3] (x = 2.5, 0), column 2 a binary at 0
  // (integer, unit range), column 3 continuous, column 4 fixed.
  DenseMip d = make_dense_mip(5, 0, 3, {{{1, 1, 1, 1, 1}, 'L', 20}}, {1, 1, 1, 1, 1});
  load(d, "IIBCI");
  ASSERT_FALSE(HasFatalFailure());
  const double lb[5] = {0, 0, 0, 0, 2}, ub[5] = {3, 3, 1, 5, 2};
  const double x[5] = {2.5, 0, 0, 1, 2};
  struct Case {
    std::vector<int> ind;
    std::vector<double> val;
  } cases[] = {
      {{0, 1, 2, 3}, {1, 2, 3, 4}},
      {{0, 4, 3}, {1, 5, 1}},        // the fixed column does not count
      {{0, 1, 2, 3}, {1, 1e-12, 1, 1}},  // nor a term at the zero tolerance
      {{3, 2}, {1, -1}},
  };
  for (const Case &c : cases) {
    const int nnz = static_cast<int>(c.ind.size());
    std::vector<int> ind_a(nnz), ind_b(c.ind);
    std::vector<double> val_a(nnz), val_b(c.val), cand(c.val);
    best_cut scored{}, copied{};
    scored.ind = ind_a.data(), scored.val = val_a.data();
    ASSERT_EQ(compare_best_cut(&scored, 1, nnz, c.ind.data(), cand.data(), "GMRY", 1.0, 0.5, 0.1,
                               b_.zero_tol, b_.inttol, lb, ub, x, nullptr, 5, 1, &ctx_),
              1);
    copied.ind = ind_b.data(), copied.val = val_b.data(), copied.nnz = nnz;
    best_cut_count_terms(&copied, lb, ub, x, 5, b_.zero_tol, b_.inttol, &ctx_);
    EXPECT_EQ(copied.nterms, scored.nterms) << nnz;
    EXPECT_EQ(copied.nint, scored.nint) << nnz;
    EXPECT_EQ(copied.nunit, scored.nunit) << nnz;
    EXPECT_EQ(copied.nint_active, scored.nint_active) << nnz;
  }
}

}  // namespace
}  // namespace tarvo_test
