// The rewrite of sets, semicontinuous columns, all-different groups and
// indicator constraints: small models solved through ZQsolveMIP against a
// brute-force enumeration that checks each structure directly, the sizes of
// the rewritten forms, the model put back after the solve, the implied
// bounds of ZQgetBestBounds and the file writer that keeps the model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "mip/entry/sets_reform.h"
#include "mip/mip_state.h"
#include "model/model_fixture.h"
#include "tarvo.h"

namespace model_test {
namespace {

struct SetSpec {
  char type;
  int card;
  std::vector<int> members;
};
struct ScSpec {
  int col;
  double l, u;
};
struct AllDiffSpec {
  int lo, hi;
  std::vector<int> members;
};
struct IndSpec {
  int row, col, val;
};
struct RowSpec {
  std::vector<double> a;
  char sense;
  double b;
};

// A small all-integer model with structures.
struct StructMip {
  const char *name;
  std::vector<double> lb, ub, cost;
  std::vector<RowSpec> rows;
  std::vector<SetSpec> sets;
  std::vector<ScSpec> sc;
  std::vector<AllDiffSpec> alldiff;
  std::vector<IndSpec> ind;
};

bool row_holds(const RowSpec &r, const std::vector<double> &x) {
  double s = 0;
  for (size_t j = 0; j < x.size(); ++j) s += r.a[j] * x[j];
  if (r.sense == 'L') return s <= r.b + 1e-6;
  if (r.sense == 'G') return s >= r.b - 1e-6;
  return std::fabs(s - r.b) <= 1e-6;
}

bool set_holds(const SetSpec &s, const std::vector<double> &x) {
  std::vector<int> nz;
  for (size_t i = 0; i < s.members.size(); ++i)
    if (std::fabs(x[static_cast<size_t>(s.members[i])]) > 1e-6) nz.push_back(static_cast<int>(i));
  switch (s.type) {
    case 1:
      return nz.size() <= 1;
    case 2:
      return nz.size() <= 1 || (nz.size() == 2 && nz[1] == nz[0] + 1);
    case 3:
      return nz.size() == 1 && std::fabs(x[static_cast<size_t>(s.members[nz[0]])] - 1) < 1e-6;
    default:
      return static_cast<int>(nz.size()) <= s.card;
  }
}

// Feasibility of a point, every structure checked as such.
bool feasible(const StructMip &d, const std::vector<double> &x) {
  for (size_t j = 0; j < x.size(); ++j)
    if (x[j] < d.lb[j] - 1e-6 || x[j] > d.ub[j] + 1e-6 || std::fabs(x[j] - std::round(x[j])) > 1e-6)
      return false;
  for (size_t i = 0; i < d.rows.size(); ++i) {
    bool active = true;
    for (const IndSpec &c : d.ind)
      if (c.row == static_cast<int>(i)) active = std::lround(x[static_cast<size_t>(c.col)]) == c.val;
    if (active && !row_holds(d.rows[i], x)) return false;
  }
  for (const SetSpec &s : d.sets)
    if (!set_holds(s, x)) return false;
  for (const ScSpec &s : d.sc) {
    const double v = x[static_cast<size_t>(s.col)];
    if (std::fabs(v) > 1e-6 && (v < s.l - 1e-6 || v > s.u + 1e-6)) return false;
  }
  for (const AllDiffSpec &a : d.alldiff)
    for (size_t i = 0; i < a.members.size(); ++i) {
      const double v = x[static_cast<size_t>(a.members[i])];
      if (v < a.lo - 1e-6 || v > a.hi + 1e-6) return false;
      for (size_t k = i + 1; k < a.members.size(); ++k)
        if (std::fabs(v - x[static_cast<size_t>(a.members[k])]) < 0.5) return false;
    }
  return true;
}

// Brute-force minimum over the integer box; NaN when infeasible.
double brute_force(const StructMip &d) {
  const size_t n = d.lb.size();
  std::vector<double> x(d.lb);
  double best = std::numeric_limits<double>::quiet_NaN();
  while (true) {
    if (feasible(d, x)) {
      double obj = 0;
      for (size_t j = 0; j < n; ++j) obj += d.cost[j] * x[j];
      if (std::isnan(best) || obj < best) best = obj;
    }
    size_t j = 0;
    while (j < n && x[j] >= d.ub[j]) x[j] = d.lb[j], ++j;
    if (j == n) break;
    x[j] += 1;
  }
  return best;
}

class SetsReformTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  // Loads d into a fresh model (structures of an earlier case are gone).
  void load(const StructMip &d) {
    if (loaded_) {
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
    }
    loaded_ = true;
    const int n = static_cast<int>(d.lb.size()), m = static_cast<int>(d.rows.size());
    std::vector<int> beg{0}, rows;
    std::vector<double> vals, rhs;
    std::string types;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i)
        if (d.rows[i].a[j] != 0) rows.push_back(i), vals.push_back(d.rows[i].a[j]);
      beg.push_back(static_cast<int>(rows.size()));
    }
    for (const RowSpec &r : d.rows) types.push_back(r.sense), rhs.push_back(r.b);
    rows.push_back(0), vals.push_back(0);
    std::vector<double> lb(d.lb), ub(d.ub), cost(d.cost);
    ASSERT_EQ(ZQloadLPData(model_, m, n, ZQ_MIN, 0.0, cost.data(), rhs.data(), types.c_str(),
                           beg[n], beg.data(), nullptr, vals.data(), rows.data(), lb.data(),
                           ub.data()),
              0);
    ASSERT_EQ(ZQloadVarType(model_, std::string(n, 'I').c_str()), 0);
    if (!d.sets.empty()) {
      std::string t;
      std::vector<int> card, sbeg{0}, cols;
      for (const SetSpec &s : d.sets) {
        t.push_back(s.type), card.push_back(s.card);
        cols.insert(cols.end(), s.members.begin(), s.members.end());
        sbeg.push_back(static_cast<int>(cols.size()));
      }
      ASSERT_EQ(ZQloadSETSData(model_, static_cast<int>(d.sets.size()), t.c_str(), card.data(),
                               sbeg.data(), cols.data()),
                0);
    }
    if (!d.sc.empty()) {
      std::vector<int> cols;
      std::vector<double> l, u;
      for (const ScSpec &s : d.sc) cols.push_back(s.col), l.push_back(s.l), u.push_back(s.u);
      ASSERT_EQ(ZQloadSemiContData(model_, static_cast<int>(cols.size()), cols.data(), l.data(),
                                   u.data()),
                0);
    }
    if (!d.alldiff.empty()) {
      std::vector<int> sizes, lo, hi, abeg{0}, cols;
      for (const AllDiffSpec &a : d.alldiff) {
        sizes.push_back(static_cast<int>(a.members.size())), lo.push_back(a.lo), hi.push_back(a.hi);
        cols.insert(cols.end(), a.members.begin(), a.members.end());
        abeg.push_back(static_cast<int>(cols.size()));
      }
      ASSERT_EQ(ZQloadALLDIFFData(model_, static_cast<int>(sizes.size()), sizes.data(), lo.data(),
                                  hi.data(), abeg.data(), cols.data()),
                0);
    }
    if (!d.ind.empty()) {
      std::vector<int> r, c, v;
      for (const IndSpec &k : d.ind) r.push_back(k.row), c.push_back(k.col), v.push_back(k.val);
      ASSERT_EQ(ZQloadIndData(model_, static_cast<int>(r.size()), r.data(), c.data(), v.data()), 0);
    }
  }
  bool loaded_ = false;
};

// Rows x + y + ... over n columns with all coefficients 1.
RowSpec ones(int n, char sense, double b) { return {std::vector<double>(n, 1.0), sense, b}; }

TEST_F(SetsReformTest, StructuredModelsSolveToTheEnumeratedOptimum) {
  const StructMip cases[] = {
      // Maximize a sum while at most one member is non-zero.
      {"sos1", {0, 0, 0}, {3, 3, 3}, {-1, -2, -3}, {ones(3, 'L', 5)}, {{1, 0, {0, 1, 2}}}, {}, {}, {}},
      // Two adjacent members at most; the best pair is not the two cheapest.
      {"sos2", {0, 0, 0, 0}, {2, 2, 2, 2}, {-3, -1, -1, -3}, {ones(4, 'L', 6)},
       {{2, 0, {0, 1, 2, 3}}}, {}, {}, {}},
      // A member that can go negative: x0 = -2 pays off only with x1 next to it.
      {"sos2-negative", {-2, 0, 0}, {2, 3, 3}, {2, -1, -2}, {{{1, 1, 1}, 'L', 4}},
       {{2, 0, {0, 1, 2}}}, {}, {}, {}},
      // Exactly one of three binaries.
      {"type3", {0, 0, 0, 0}, {1, 1, 1, 3}, {2, 1, 3, -1}, {{{1, 1, 1, 1}, 'L', 2}},
       {{3, 0, {0, 1, 2}}}, {}, {}, {}},
      // At most two of four non-zero.
      {"cardinality", {0, 0, 0, 0}, {2, 2, 2, 2}, {-1, -2, -3, -1}, {ones(4, 'L', 7)},
       {{4, 2, {0, 1, 2, 3}}}, {}, {}, {}},
      // x is 0 or in [3, 5]: x + y >= 2 is cheaper with y.
      {"semicontinuous", {0, 0}, {5, 4}, {1, 3}, {{{1, 1}, 'G', 2}}, {}, {{0, 3, 5}}, {}, {}},
      // The same with a need that only x can meet.
      {"semicontinuous-on", {0, 0}, {5, 1}, {1, 3}, {{{1, 1}, 'G', 2}}, {}, {{0, 3, 5}}, {}, {}},
      // Three different values in 1..3 (assignment form) with a cost.
      {"alldiff-assign", {0, 0, 0}, {5, 5, 5}, {3, 1, 2}, {}, {}, {}, {{1, 3, {0, 1, 2}}}, {}},
      // Three different values in 1..60 (sequencing form) below a row limit.
      {"alldiff-sequence", {1, 1, 1}, {60, 60, 60}, {1, 2, 3}, {ones(3, 'L', 100)}, {}, {},
       {{1, 60, {0, 1, 2}}}, {}},
      // z = 1 enforces x >= 3; z is rewarded.
      {"indicator", {0, 0}, {4, 1}, {1, -2}, {{{1, 0}, 'G', 3}}, {}, {}, {}, {{0, 1, 1}}},
  };
  // The pre-relaxation heuristic runs on the rewritten model inside the
  // solve and must leave the rewrite the solve made in place.
  for (const int preheu : {0, 1, 2, 3})
    for (const StructMip &d : cases) {
      SCOPED_TRACE(d.name);
      SCOPED_TRACE(preheu);
      load(d);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_LEVEL, preheu), 0);
      const double expect = brute_force(d);
      ASSERT_FALSE(std::isnan(expect));
      const int m0 = model_->ncons, n0 = model_->nvars, nsets = model_->nsets;
      int status = -1;
      ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
      EXPECT_NEAR(obj, expect, 1e-6);
      std::vector<double> x(static_cast<size_t>(n0));
      ASSERT_EQ(ZQgetMIPPrimalSolution(model_, x.data()), 0);
      EXPECT_TRUE(feasible(d, x));
      EXPECT_EQ(model_->ncons, m0);
      EXPECT_EQ(model_->nvars, n0);
      EXPECT_EQ(model_->nsets, nsets);
      EXPECT_EQ(model_->mip->naux_rows + model_->mip->naux_cols + model_->mip->sets_reformulated,
                0);
      EXPECT_EQ(model_->ind_applied, 0);
    }
}

TEST_F(SetsReformTest, RewrittenFormsHaveTheirSizes) {
  struct Case {
    const char *name;
    int n;
    std::vector<SetSpec> sets;
    std::vector<AllDiffSpec> alldiff;
    int method;
    int rows, cols;
  } cases[] = {
      {"type-2 of three", 3, {{2, 0, {0, 1, 2}}}, {}, -1, 4, 2},
      {"type-2 of two", 2, {{2, 0, {0, 1}}}, {}, -1, 0, 0},
      {"type-1 of one", 1, {{1, 0, {0}}}, {}, -1, 0, 0},
      {"type-4 of one, card 0", 1, {{4, 0, {0}}}, {}, -1, 3, 1},
      {"alldiff 1..48", 3, {}, {{1, 48, {0, 1, 2}}}, -1, 54, 144},
      {"alldiff 1..49", 3, {}, {{1, 49, {0, 1, 2}}}, -1, 6, 3},
      {"alldiff 1..49 by assignment", 3, {}, {{1, 49, {0, 1, 2}}}, 2, 55, 147},
      {"alldiff of one", 1, {}, {{1, 5, {0}}}, -1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StructMip d{c.name, std::vector<double>(c.n, 0), std::vector<double>(c.n, 60),
                std::vector<double>(c.n, 1), {ones(c.n, 'L', 100)}, c.sets, {}, c.alldiff, {}};
    load(d);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_ALLDIFF_METHOD, c.method), 0);
    ASSERT_EQ(bnb_add_sets_prob(model_, nullptr), 0);
    EXPECT_EQ(model_->ncons - 1, c.rows);
    EXPECT_EQ(model_->nvars - c.n, c.cols);
    bnb_del_sets_prob(model_);
    EXPECT_EQ(model_->ncons, 1);
    EXPECT_EQ(model_->nvars, c.n);
    EXPECT_EQ(model_->mip->sets_reformulated, 0);
  }
}

TEST_F(SetsReformTest, CallerVectorGetsDerivedBinaries) {
  // Type-1 set over x0..x2 and a type-2 set over x3..x6, point (0, 2, 0 | 0, 1, 1, 0).
  StructMip d{"derive", std::vector<double>(7, 0), std::vector<double>(7, 3),
              std::vector<double>(7, 1), {ones(7, 'L', 20)},
              {{1, 0, {0, 1, 2}}, {2, 0, {3, 4, 5, 6}}}, {}, {}, {}};
  load(d);
  double *v = static_cast<double *>(std::malloc(7 * sizeof(double)));
  const double pt[] = {0, 2, 0, 0, 1, 1, 0};
  for (int j = 0; j < 7; ++j) v[j] = pt[j];
  ASSERT_EQ(bnb_add_sets_prob(model_, &v), 0);
  ASSERT_EQ(model_->nvars, 7 + 3 + 3);
  const double expect[] = {0, 2, 0, 0, 1, 1, 0, /*z type 1*/ 0, 1, 0, /*z type 2*/ 0, 1, 0};
  for (int j = 0; j < 13; ++j) EXPECT_EQ(v[j], expect[j]) << j;
  std::free(v);
  bnb_del_sets_prob(model_);
  EXPECT_EQ(model_->nvars, 7);
}

TEST_F(SetsReformTest, PartialStartIsRedirectedAndPutBack) {
  StructMip d{"part", {0, 0}, {5, 4}, {1, 3}, {{{1, 1}, 'G', 2}}, {}, {{0, 3, 5}}, {}, {}};
  load(d);
  model_->nmip_var_start_part = 1;
  model_->mip_var_start_part_idx = static_cast<int *>(std::malloc(sizeof(int)));
  model_->mip_var_start_part_val = static_cast<double *>(std::malloc(sizeof(double)));
  model_->mip_var_start_part_idx[0] = 0;
  model_->mip_var_start_part_val[0] = 4.0;
  ASSERT_EQ(bnb_add_sets_prob(model_, nullptr), 0);
  EXPECT_EQ(model_->mip_var_start_part_idx[0], 2);  // the switch binary
  EXPECT_EQ(model_->mip_var_start_part_val[0], 1.0);
  bnb_del_sets_prob(model_);
  EXPECT_EQ(model_->mip_var_start_part_idx[0], 0);
  EXPECT_EQ(model_->mip_var_start_part_val[0], 4.0);
  EXPECT_EQ(model_->nvars, 2);
}

// A rewrite that fails half way (a type-3 member that is semicontinuous
// cannot be made binary) still puts the resident MIP solution and the
// starts it set aside back in place, and ZQsolveMIP reports the failure.
TEST_F(SetsReformTest, FailedRewriteReattachesSolutionAndStarts) {
  StructMip d{"fail", {0, 0, 0}, {5, 5, 5}, {1, 1, 1}, {ones(3, 'L', 9)},
              {{3, 0, {0, 1}}}, {{0, 3, 5}}, {}, {}};
  load(d);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  const double start[] = {1, 0, 2};
  ASSERT_EQ(ZQloadMIPVarStartPoint(model_, start), 0);
  const int pcols[] = {2}, pvals[] = {2};
  ASSERT_EQ(ZQloadMIPVarStartPointPartial(model_, 1, pcols, pvals), 0);
  ZQmipsol *mipsol = model_->mipsol;
  double *mip_start = model_->mip_var_start;
  int *part_idx = model_->mip_var_start_part_idx;
  ASSERT_NE(mip_start, nullptr);
  ASSERT_NE(part_idx, nullptr);
  EXPECT_EQ(bnb_add_sets_prob(model_, nullptr), ZQERR_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(model_->mipsol, mipsol);
  EXPECT_EQ(model_->mip_var_start, mip_start);
  EXPECT_EQ(model_->mip_var_start_part_idx, part_idx);
  EXPECT_EQ(model_->nmip_var_start_part, 1);
  EXPECT_EQ(model_->mip_var_start[2], 2);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->nvars, 3);
  EXPECT_EQ(model_->mip->sets_reformulated, 0);
  int status = -1;
  EXPECT_EQ(ZQsolveMIP(model_, &status), ZQERR_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(model_->mip_var_start, mip_start);
  EXPECT_EQ(model_->nvars, 3);
}

// z - t <= 0 bounds z above by t's upper bound; z's own huge lower bound
// enters the row's least activity and is taken out again, which in floating
// point loses the digits of the result below the bound's last place. The
// implied bound must not come out below the true one (it would cut off z's
// best values); widened by the rounding it may carry, it is still a bound.
TEST_F(SetsReformTest, BestBoundsHoldBesideAHugeBoundOfTheColumn) {
  struct Case {
    char sense;
    double zlo, zup, tlo, tup, expect;
  } cases[] = {{'L', -1.7e12, 1e30, 0, 201.715636, 201.715636},
               {'G', -1e30, 1.7e12, -201.715636, 0, -201.715636},
               {'L', -3.3e15, 1e30, 0, 0.123456789, 0.123456789}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.zlo);
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    const int beg[] = {0, 1, 2}, rows[] = {0, 0};
    double vals[] = {1, -1}, cost[] = {-1, 0}, rhs[] = {0};
    double lb[] = {k.zlo, k.tlo}, ub[] = {k.zup, k.tup};
    const char types[] = {k.sense, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 2, ZQ_MIN, 0.0, cost, rhs, types, 2, beg, nullptr, vals, rows,
                           lb, ub),
              0);
    double lo[2], up[2];
    ASSERT_EQ(ZQgetBestBounds(m, lo, up), 0);
    if (k.sense == 'L') {
      EXPECT_GE(up[0], k.expect);
      EXPECT_LE(up[0], k.expect + 1e-14 * std::fabs(k.zlo));  // still a bound
    } else {
      EXPECT_LE(lo[0], k.expect);
      EXPECT_GE(lo[0], k.expect - 1e-14 * std::fabs(k.zup));
    }
    ZQdeleteModel(&m);
  }
}

TEST_F(SetsReformTest, BestBoundsFollowRowsAndIntegrality) {
  StructMip d{"bb", {0, 0}, {10, 10}, {1, 1}, {{{1, 2}, 'L', 4}}, {}, {}, {}, {}};
  load(d);
  double lo[2], up[2];
  ASSERT_EQ(ZQgetBestBounds(model_, lo, up), 0);
  EXPECT_EQ(up[0], 4.0);
  EXPECT_EQ(up[1], 2.0);
  EXPECT_EQ(lo[0], 0.0);
  EXPECT_EQ(ZQgetBestBounds(model_, nullptr, nullptr), 0);
  EXPECT_EQ(ZQgetBestBounds(nullptr, lo, up), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(model_->ub[0], 10.0);  // the model keeps its bounds
}

TEST_F(SetsReformTest, WriterKeepsTheModelAndWritesTheRows) {
  // A type-3 set makes its members binary and all-different clamps bounds;
  // the writer puts both back.
  StructMip d{"write", {0, 0, 0}, {5, 5, 5}, {1, 1, 1}, {ones(3, 'L', 9)},
              {{3, 0, {0, 1}}}, {}, {{1, 3, {0, 1, 2}}}, {}};
  load(d);
  const std::vector<double> lb(model_->lb, model_->lb + 3), ub(model_->ub, model_->ub + 3);
  const std::string path = ::testing::TempDir() + "sets_reform_write.mps";
  ASSERT_EQ(ZQwriteWithSetsAndSC(model_, path.c_str(), 0), 0);
  FILE *f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  while (size_t k = std::fread(buf, 1, sizeof buf, f)) text.append(buf, k);
  std::fclose(f);
  std::remove(path.c_str());
  // One row of the model, one for the type-3 set and 2 + 2 * 3 + 1 for the
  // all-different group in assignment form.
  const size_t rows_at = text.find("ROWS"), cols_at = text.find("COLUMNS");
  ASSERT_NE(rows_at, std::string::npos);
  ASSERT_NE(cols_at, std::string::npos);
  int nrows = 0;
  for (size_t p = text.find('\n', rows_at); p < cols_at; p = text.find('\n', p + 1))
    if (p + 2 < cols_at && text[p + 2] != 'N') ++nrows;
  EXPECT_EQ(nrows, 11);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->nvars, 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(model_->lb[j], lb[j]) << j;
    EXPECT_EQ(model_->ub[j], ub[j]) << j;
    EXPECT_EQ(model_->vartype[j], 'I') << j;
  }
  // A writer failure is returned and still leaves the model as it was.
  EXPECT_NE(ZQwriteWithSetsAndSC(model_, "/nonexistent-dir/x.mps", 0), 0);
  EXPECT_EQ(model_->ncons, 1);
  EXPECT_EQ(model_->ub[2], ub[2]);
  EXPECT_EQ(model_->vartype[0], 'I');
}

}  // namespace
}  // namespace model_test
