// Knapsack relaxation and bound substitution of rows: the worked rows, the
// refusals that must leave the row alone, and random mixed rows with
// variable-bound links whose rewrites must keep every point of the row and
// its links (checked by enumerating the integer columns and the vertices of
// the continuous box they leave).
#include <random>

#include "mip/cuts/cut_knap_relax.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

// A variable-bound link of a continuous column x on a binary y:
// x <= c y (upper) or x >= c y (lower), y read as 1 - y when comp.
struct Link {
  int x, y;
  bool upper, comp;
  double c;
  bool own;  // upper link with its own coefficient (else the column's upper bound)
};

class KnapRelaxTest : public CutTest {
 protected:
  // Loads rows over columns of the given types and bounds, and builds the
  // cut-generator arrays the rewrites read, links included.
  void build(const std::vector<DenseRow> &rows, const std::string &types,
             const std::vector<double> &lb, const std::vector<double> &ub,
             const std::vector<Link> &links) {
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    if (built_) {  // a fresh model for every build of a test
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    }
    built_ = true;
    const int n = static_cast<int>(types.size());
    DenseMip d = make_dense_mip(n, 0, 1, rows, std::vector<double>(n, 1.0));
    d.lb = lb, d.ub = ub;
    load(d, types);
    const int m = d.m;
    lb_ = lb, ub_ = ub;
    ivlb_.assign(n + m, 0), ivub_.assign(n + m, 0);
    lbc_.assign(n, 0.0), ubc_.assign(n, 0.0);
    marks_.assign(m + n, 0);
    rrhs_ = d.rhs;
    pos_.assign(n, 0);
    for (const Link &l : links) {
      const int code = l.comp ? l.y + 1 + n : l.y + 1;
      if (l.upper) {
        ivub_[l.x] = code;
        if (l.own) ubc_[l.x] = l.c, marks_[m + l.x] |= 2;
      } else {
        ivlb_[l.x] = code, lbc_[l.x] = l.c;
      }
    }
    cg_ = cutgenar{};
    cg_.col_lb = lb_.data(), cg_.col_ub = ub_.data();
    cg_.ivlb_link = ivlb_.data(), cg_.ivub_link = ivub_.data();
    cg_.ivlb_coef = lbc_.data(), cg_.ivub_coef = ubc_.data();
    cg_.row_marks = marks_.data(), cg_.col_flags = marks_.data() + m;
    cg_.row_rhs = rrhs_.data();
    links_ = links;
  }

  struct Row {
    std::vector<int> ind;
    std::vector<double> a;
    double rhs;
  };
  std::vector<double> dense(const Row &r) const {
    std::vector<double> c(lb_.size(), 0.0);
    for (size_t k = 0; k < r.ind.size(); ++k) c[r.ind[k]] += r.a[k];
    return c;
  }

  // Number of points of the row (and the links) that the rewrite r removes.
  int lost(const Row &orig, int sense, const Row &r, const std::string &types) const {
    const int n = static_cast<int>(types.size());
    std::vector<int> ints;
    for (int j = 0; j < n; ++j)
      if (types[j] != 'C') ints.push_back(j);
    std::vector<double> xi(n, 0.0);
    int bad = 0;
    std::function<void(size_t)> rec = [&](size_t p) {
      if (p < ints.size()) {
        for (double v = lb_[ints[p]]; v <= ub_[ints[p]]; v += 1) xi[ints[p]] = v, rec(p + 1);
        return;
      }
      MixedRow mr{dense(orig), sense < 0 ? 'G' : 'L', orig.rhs, lb_, ub_, types};
      for (int j : ints) mr.lb[j] = mr.ub[j] = xi[j];
      for (const Link &l : links_) {
        const double v = l.comp ? 1 - xi[l.y] : xi[l.y];
        const double c = l.upper && !l.own ? ub_[l.x] : l.c;
        if (l.upper) mr.ub[l.x] = std::min(mr.ub[l.x], c * v);
        else mr.lb[l.x] = std::max(mr.lb[l.x], c * v);
        if (mr.lb[l.x] > mr.ub[l.x]) return;
      }
      bad += mixed_row_lost(mr, dense(r), sense < 0 ? -1 : 1, r.rhs, 1e-7);
    };
    rec(0);
    return bad;
  }

  bool pos_clear() const {
    for (int v : pos_)
      if (v) return false;
    return true;
  }

  int knap(Row &r, int sense, const std::vector<double> &x) {
    int nnz = static_cast<int>(r.ind.size());
    const int rc = gen_knapsack_cov(&b_, &nnz, sense, r.ind.data(), r.a.data(), &r.rhs, &cg_,
                                    x.data(), pos_.data());
    r.ind.resize(nnz), r.a.resize(nnz);
    return rc;
  }
  // kind 0: first form (retry from the argument), 1: second form.
  int subst(Row &r, int sense, const std::vector<double> &x, int kind, int mode, int retry = 0) {
    int nnz = static_cast<int>(r.ind.size());
    const int rc =
        kind == 0 ? gen_int_cov_bou(&b_, &cg_, &nnz, sense, 0, r.ind.data(), nullptr, r.a.data(),
                                    &r.rhs, x.data(), nullptr, pos_.data(), mode, retry)
                  : gen_int_cov_bou_new(&b_, &cg_, &nnz, sense, 0, r.ind.data(), nullptr,
                                        r.a.data(), &r.rhs, x.data(), nullptr, pos_.data(), mode);
    r.ind.resize(nnz), r.a.resize(nnz);
    return rc;
  }

  cutgenar cg_{};
  std::vector<double> lb_, ub_, lbc_, ubc_, rrhs_;
  std::vector<int> ivlb_, ivub_, pos_;
  std::vector<unsigned char> marks_;
  std::vector<Link> links_;
  bool built_ = false;
};

TEST_F(KnapRelaxTest, WorkedRowsOfTheKnapsackRelaxation) {
  // Columns x1, y1, z, z2: 2 x1 + 3 y1 - 10 z <= 4, y1 in [0, 5] with y1 <= 5 z2.
  build({{{2, 3, -10, 0}, 'L', 4}}, "BCBB", {0, 0, 0, 0}, {1, 5, 1, 1},
        {{1, 3, true, false, 5, false}});
  const std::vector<double> x{0.5, 2, 0.3, 0.4};
  Row r{{0, 1, 2}, {2, 3, -10}, 4};
  ASSERT_EQ(knap(r, 1, x), 0);
  EXPECT_EQ(dense(r), (std::vector<double>{2, 0, -10, 0}));
  EXPECT_DOUBLE_EQ(r.rhs, 4);
  // With -3 y1 the link is used: 2 x1 - 10 z - 15 z2 <= 4.
  Row s{{0, 1, 2}, {2, -3, -10}, 4};
  ASSERT_EQ(knap(s, 1, x), 0);
  EXPECT_EQ(dense(s), (std::vector<double>{2, 0, -10, -15}));
  EXPECT_DOUBLE_EQ(s.rhs, 4);
  EXPECT_TRUE(pos_clear());

  // The smallest kept coefficient 0.5 doubles the row; 0.0005 and 1 leave it.
  const struct {
    double small;
    double factor;
  } scale[] = {{0.5, 2}, {0.0005, 1}, {1.0, 1}};
  for (const auto &c : scale) {
    Row t{{0, 1, 2}, {c.small, 1, 3}, 2};
    ASSERT_EQ(knap(t, 1, x), 0);
    EXPECT_DOUBLE_EQ(dense(t)[0], c.small * c.factor) << c.small;
    EXPECT_DOUBLE_EQ(t.rhs, 2 * c.factor) << c.small;
  }
}

TEST_F(KnapRelaxTest, UnsuitableRowsAreLeftAsTheyWere) {
  build({{{2, 3, -10, 0}, 'L', 4}}, "BCBB", {0, -1e30, 0, 0}, {1, 5, 1, 1}, {});
  const std::vector<double> x{0.5, 2, 0.3, 0.4};
  // Only binaries: 2 for <=, 3 for >=.
  for (int sense : {1, -1}) {
    Row r{{0, 2, 3}, {2, -10, 1}, 4};
    EXPECT_EQ(knap(r, sense, x), sense < 0 ? 3 : 2);
    EXPECT_EQ(r.ind, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(r.a, (std::vector<double>{2, -10, 1}));
  }
  // A lower-side continuous term without a finite lower bound: neither family relaxes it.
  Row k{{0, 1, 2}, {2, 3, -10}, 4};
  EXPECT_EQ(knap(k, 1, x), 2);
  for (int kind : {0, 1}) {
    Row s{{0, 1, 2}, {2, 3, -10}, 4};
    EXPECT_EQ(subst(s, 1, x, kind, 0), 2) << kind;
    EXPECT_EQ(s.a, (std::vector<double>{2, 3, -10}));
  }
  EXPECT_TRUE(pos_clear());

  // Continuous columns only: nothing for the slicing unless a variable bound
  // on the side the relaxation needs brings in a binary. 2 c0 - 3 c1 <= 4
  // with c1 <= 5 b2 (upper side of c1) or c0 >= 1 b2 (lower side of c0);
  // a link on the other side (c1 >= 1 b2) does not help.
  const struct {
    std::vector<Link> links;
    int want;
  } conts[] = {{{}, 2},
               {{{1, 2, true, false, 5, false}}, 0},
               {{{0, 2, false, false, 1, false}}, 0},
               {{{1, 2, false, false, 1, false}}, 2}};
  for (const auto &c : conts)
    for (int kind : {0, 1}) {
      build({{{2, -3, 0}, 'L', 4}}, "CCB", {0, 0, 0}, {5, 5, 1}, c.links);
      Row s{{0, 1}, {2, -3}, 4};
      EXPECT_EQ(subst(s, 1, {1, 2, 0.5}, kind, 0), c.want) << kind << " " << c.links.size();
      if (c.want == 2) {
        EXPECT_EQ(s.a, (std::vector<double>{2, -3})) << kind;
      }
      EXPECT_TRUE(pos_clear());
    }
}

// A bound substitution that refuses the row after it has already replaced
// a term by its binary must still hand the row back untouched: -3 c0 would
// become -15 b2 (c0 <= 5 b2), and then a later term (c1 without a lower
// bound) or the row's activity (above its rhs) refuses the row.
TEST_F(KnapRelaxTest, RowsRefusedAfterASubstitutionAreLeftAsTheyWere) {
  const struct {
    double lb1;
    std::vector<double> x;
    int want;
  } cases[] = {{-1e30, {1, 0, 0.5}, 2}, {0, {1, 5, 0.5}, -1}};
  for (const auto &c : cases)
    for (int kind : {0, 1}) {
      build({{{-3, 2, 0}, 'L', 4}}, "CCB", {0, c.lb1, 0}, {5, 5, 1},
            {{0, 2, true, false, 5, false}});
      Row r{{0, 1}, {-3, 2}, 4};
      EXPECT_EQ(subst(r, 1, c.x, kind, 0), c.want) << kind << " " << c.lb1;
      EXPECT_EQ(r.ind, (std::vector<int>{0, 1})) << kind << " " << c.lb1;
      EXPECT_EQ(r.a, (std::vector<double>{-3, 2})) << kind << " " << c.lb1;
      EXPECT_EQ(r.rhs, 4);
      EXPECT_TRUE(pos_clear());
    }
  // The same row with c1 >= 0 and its activity within the rhs is rewritten
  // (c1 goes to its lower bound).
  build({{{-3, 2, 0}, 'L', 4}}, "CCB", {0, 0, 0}, {5, 5, 1}, {{0, 2, true, false, 5, false}});
  Row r{{0, 1}, {-3, 2}, 4};
  ASSERT_EQ(subst(r, 1, {1, 1, 0.5}, 1, 0), 0);
  EXPECT_EQ(dense(r), (std::vector<double>{0, 0, -15}));
  EXPECT_EQ(r.rhs, 4);
  EXPECT_TRUE(pos_clear());
}

TEST_F(KnapRelaxTest, RowImpliedBoundsAndSecondPasses) {
  // Row 0: 2 x0 + 3 y - 5 b <= 4 (y continuous in [0, 10]); row 1 bounds y
  // from below by its other columns.
  // Three free columns in row 1: the rewrite is abandoned.
  build({{{2, 3, -5, 0, 0}, 'L', 4}, {{0, -1, 0, 1, 1}, 'L', 0}}, "BCBII", {0, 0, 0, 0, 0},
        {1, 10, 1, 3, 3}, {});
  ivlb_[1] = -(1 + 1);  // y's lower bound comes from row 1
  const std::vector<double> x{0.5, 1, 0.4, 1, 1};
  Row r{{0, 1, 2}, {2, 3, -5}, 4};
  EXPECT_EQ(subst(r, 1, x, 0, 0), 2);
  EXPECT_TRUE(r.ind.empty());
  EXPECT_EQ(r.rhs, 0);
  EXPECT_TRUE(pos_clear());

  // Two free columns: y >= z from row 1 (z - y <= 0) gives 2 x0 + 3 z - 5 b <= 4.
  build({{{2, 3, -5, 0}, 'L', 4}, {{0, -1, 0, 1}, 'L', 0}}, "BCBI", {0, 0, 0, 0}, {1, 10, 1, 3},
        {});
  ivlb_[1] = -(1 + 1);
  Row s{{0, 1, 2}, {2, 3, -5}, 4};
  ASSERT_EQ(subst(s, 1, {0.5, 1, 0.4, 1}, 0, 0), 0);
  EXPECT_EQ(dense(s), (std::vector<double>{2, 0, -5, 3}));
  EXPECT_DOUBLE_EQ(s.rhs, 4);
  // The same row read the other way (z - y >= 0 bounds y from above) keeps y.
  b_.lp.rowtype[1] = LPD_ROW_GE;
  Row u{{0, 1, 2}, {2, 3, -5}, 4};
  ASSERT_EQ(subst(u, 1, {0.5, 1, 0.4, 1}, 0, 0), 0);
  EXPECT_EQ(dense(u), (std::vector<double>{2, 3, -5, 0}));

  // Second pass of the first form over a row whose continuous terms sit at
  // their bounds: nothing new, no terms.
  build({{{2, 3, -5, 0}, 'L', 4}}, "BCBI", {0, 0, 0, 0}, {1, 10, 1, 3}, {});
  Row v{{0, 1, 2}, {2, 3, -5}, 4};
  EXPECT_EQ(subst(v, 1, {0.5, 0, 0.4, 1}, 0, 1, 1), -1);
  EXPECT_TRUE(v.ind.empty());
  // All-integer rows give nothing new to try.
  Row w{{0, 2, 3}, {2, -5, 1}, 4};
  EXPECT_EQ(subst(w, 1, {0.5, 0, 0.4, 1}, 0, 0), -1);
}

// The first pass of the first form tells whether the repeated second pass
// of the same row could give anything; the callers skip that pass when it
// could not, so the answer must match the pass itself: on random mixed rows
// with links used and unused, points at and away from the bounds, and
// row-implied links that abandon the rewrite.
TEST_F(KnapRelaxTest, FirstPassForeseesTheRepeatedSecondPass) {
  const std::string types = "BBBICCC";
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> coef(-6, 6), pick(0, 2), coin(0, 1), spot(0, 3);
  int runs = 0, empty = 0;
  for (int trial = 0; trial < 1500; ++trial) {
    std::vector<double> lb{0, 0, 0, 0, 0, 0, 0}, ub{1, 1, 1, 3, 4, 6, 5};
    if (trial % 5 == 0) lb[6] = -2;
    if (trial % 7 == 0) ub[5] = 1e30;  // a continuous column without a usable upper bound
    std::vector<double> a(7);
    for (double &v : a) v = coef(rng);
    a[6] = a[6] / 2;
    const int sense = coin(rng) ? 1 : -1;
    const double rhs = coef(rng) + 0.5;
    std::vector<Link> links;
    for (int x = 4; x < 7; ++x) {
      const int kind = pick(rng);
      if (lb[x] != 0 || kind == 0 || ub[x] > 100) continue;
      const bool upper = kind == 1;
      const bool own = upper && coin(rng);
      links.push_back({x, pick(rng), upper, coin(rng) == 1, upper ? (own ? ub[x] + 1 : ub[x]) : 1.5,
                       own});
    }
    build({{a, sense < 0 ? 'G' : 'L', rhs}, {{0, 0, 0, 0, -1, 1, 0}, 'L', 0}}, types, lb, ub,
          links);
    // Now and then a continuous column's bound comes from the second row.
    if (trial % 11 == 0 && ivlb_[4] == 0 && ivub_[4] == 0) ivlb_[4] = -(1 + 1);
    std::vector<double> x(7);
    for (int j = 0; j < 7; ++j) {
      const double hi = ub[j] > 100 ? lb[j] + 8 : ub[j];
      const int s = spot(rng);
      x[j] = s == 0 ? lb[j] : s == 1 ? hi : lb[j] + (hi - lb[j]) * (s == 2 ? 0.5 : 0.25);
    }
    const Row orig{{0, 1, 2, 3, 4, 5, 6}, a, rhs};
    Row first = orig;
    int nnz = 7, retry_new = -1;
    gen_int_cov_bou(&b_, &cg_, &nnz, sense, 0, first.ind.data(), nullptr, first.a.data(),
                    &first.rhs, x.data(), nullptr, pos_.data(), 0, 0, &retry_new);
    Row second = orig;
    const int rc = subst(second, sense, x, 0, 1, 1);
    EXPECT_TRUE(pos_clear()) << "trial " << trial;
    ASSERT_TRUE(retry_new == 0 || retry_new == 1) << "trial " << trial;
    EXPECT_EQ(retry_new == 1, rc == KREL_DONE) << "trial " << trial << " rc " << rc;
    (retry_new ? runs : empty) += 1;
  }
  // Both answers occur.
  EXPECT_GT(runs, 20);
  EXPECT_GT(empty, 20);
}

TEST_F(KnapRelaxTest, RandomMixedRowsKeepEveryPoint) {
  // Columns: three binaries, a general integer, three continuous columns.
  const std::string types = "BBBICCC";
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coef(-6, 6), pick(0, 2), coin(0, 1);
  int rewrites = 0;
  for (int trial = 0; trial < 120; ++trial) {
    std::vector<double> lb{0, 0, 0, 0, 0, 0, 0}, ub{1, 1, 1, 3, 4, 6, 5};
    if (trial % 5 == 0) lb[6] = -2;
    std::vector<double> a(7);
    for (double &v : a) v = coef(rng);
    a[6] = a[6] / 2;  // non-integral data
    const int sense = coin(rng) ? 1 : -1;
    const double rhs = coef(rng) + 0.5;
    std::vector<Link> links;
    for (int x = 4; x < 7; ++x) {
      const int kind = pick(rng);
      if (lb[x] != 0 || kind == 0) continue;
      const bool upper = kind == 1;
      const bool own = upper && coin(rng);
      links.push_back({x, pick(rng), upper, coin(rng) == 1, upper ? (own ? ub[x] + 1 : ub[x]) : 1.5,
                       own});
    }
    build({{a, sense < 0 ? 'G' : 'L', rhs}}, types, lb, ub, links);
    std::vector<double> x(7);
    for (int j = 0; j < 7; ++j) x[j] = lb[j] + (ub[j] - lb[j]) * (coin(rng) ? 0.5 : 0.0);
    const Row orig{{0, 1, 2, 3, 4, 5, 6}, a, rhs};
    auto check = [&](Row &r, int rc, const char *what) {
      EXPECT_TRUE(pos_clear()) << what << " trial " << trial;
      if (rc != 0) return;
      ++rewrites;
      EXPECT_EQ(lost(orig, sense, r, types), 0) << what << " trial " << trial;
    };
    Row r = orig;
    check(r, knap(r, sense, x), "knapsack");
    for (int mode = 0; mode < 2; ++mode)
      for (int retry = 0; retry < 2; ++retry) {
        Row s = orig;
        check(s, subst(s, sense, x, 0, mode, retry), "first form");
      }
    for (int mode = 0; mode < 3; ++mode) {
      Row s = orig;
      check(s, subst(s, sense, x, 1, mode), "second form");
    }
  }
  EXPECT_GT(rewrites, 200);
}

}  // namespace
}  // namespace tarvo_test
