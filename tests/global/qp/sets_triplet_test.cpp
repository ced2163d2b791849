// Semicontinuous columns, sets and all-different groups written as triplet
// rows: the rows of small cases as they must stand, the buffers' growth
// rule, and random small models whose reformulated MILP (sets gone) has the
// optimum the MIP solver finds with the sets kept.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "common/dense_lp.h"
#include "common/env_model_fixture.h"
#include "global/qp/qp_sets_triplet.h"
#include "linalg/triplet_buffers.h"
#include "model/model.h"

namespace {

// The triplet rows written for a model, with a dense view of each row.
struct Written {
  // est sizes the buffers before anything is written, and n holds the counts the writer reports
  // back, so entries past n.nnz or n.rows carry no row data.
  sets_triplet_size est{}, n{};
  std::vector<int> arow, acol;
  std::vector<double> aval, rhs;
  std::vector<char> rtype, vtype;
  // Repeated entries of one column are added up. The scan must stop at n.nnz: the buffers are
  // longer and zero-filled, so the tail would read as a column 0 entry of row 0 and break the
  // exact map comparisons.
  std::map<int, double> row(int r) const {
    std::map<int, double> out;
    for (int k = 0; k < n.nnz; ++k)
      if (arow[k] == r) out[acol[k]] += aval[k];
    return out;
  }
};

// Estimates first, then writes into vectors of the estimated size. The extra element gives data()
// real storage even when an estimate is zero.
Written write(ZQmodel *m) {
  Written w;
  estimate_addsets_triplet(m, &w.est.rows, &w.est.cols, &w.est.nnz);
  w.arow.resize(w.est.nnz + 1);
  w.acol.resize(w.est.nnz + 1);
  w.aval.resize(w.est.nnz + 1);
  w.rhs.resize(w.est.rows + 1);
  w.rtype.resize(w.est.rows + 1);
  // Types of the model's own columns come first and the added columns follow, matching the start
  // index m->nvars passed below; new rows are numbered from 0.
  w.vtype.assign(m->nvars + w.est.cols + 1, 'C');
  for (int j = 0; j < m->nvars; ++j) w.vtype[j] = m->vartype ? m->vartype[j] : 'C';
  EXPECT_EQ(reformulate_sets_triplet(m, 0, m->nvars, w.arow.data(), w.acol.data(), w.aval.data(),
                                     w.rhs.data(), w.rtype.data(), w.vtype.data(), &w.n),
            0);
  return w;
}

class SetsTriplet : public tarvo_test::EnvModelTest {
 protected:
  int rc_ = 0;
  void load(int n, const std::vector<double> &ub) {
    std::vector<double> c(n, 0.0), lb(n, 0.0);
    ASSERT_EQ(tarvo_test::load_dense_lp(model_, 1, c, {}, nullptr, {}, lb, ub), 0);
  }
  // Loads a single set: beg holds its start and its end offset into cols.
  void set(char type, int card, const std::vector<int> &cols) {
    const int beg[] = {0, static_cast<int>(cols.size())};
    ASSERT_EQ(ZQloadSETSData(model_, 1, &type, &card, beg, cols.data()), 0);
  }
};

// The neighbour pairs of bounds 4, 9, 1 give max(4, 9) = 9 and max(9, 1) = 9, hence -9 in each
// link row. Since at most one binary may be 1, at most the two columns next to it can leave zero.
TEST_F(SetsTriplet, Sos2RowsUseTheLargerBoundOfEachNeighbourPair) {
  load(3, {4, 9, 1});
  set(2, 0, {0, 1, 2});
  const Written w = write(model_);
  ASSERT_EQ(w.n.rows, 4);
  EXPECT_EQ(w.n.cols, 3);
  EXPECT_EQ(w.n.nnz, w.est.nnz);
  const int z = 3;
  EXPECT_EQ(w.row(0), (std::map<int, double>{{0, 1}, {z, -9}}));
  EXPECT_EQ(w.row(1), (std::map<int, double>{{1, 1}, {z, -9}, {z + 1, -9}}));
  EXPECT_EQ(w.row(2), (std::map<int, double>{{2, 1}, {z + 1, -9}}));
  // The third binary appears in no link row, just in this limit.
  EXPECT_EQ(w.row(3), (std::map<int, double>{{z, 1}, {z + 1, 1}, {z + 2, 1}}));
  EXPECT_EQ(std::string(w.rtype.data(), 4), "LLLL");
  EXPECT_EQ(w.rhs[3], 1.0);
  for (int j = z; j < z + 3; ++j) EXPECT_EQ(w.vtype[j], 'B');
}

// With a zero right-hand side the two rows read x >= 2z and x <= 1e5 z, so z = 0 forces x to 0 and
// z = 1 allows [2, 1e5]. The coefficient is 1e5 instead of the 1e30 bound.
TEST_F(SetsTriplet, SemicontinuousBigMIsCapped) {
  load(1, {1e30});
  const int col = 0;
  const double lo = 2, up = 1e30;
  ASSERT_EQ(ZQloadSemiContData(model_, 1, &col, &lo, &up), 0);
  const Written w = write(model_);
  ASSERT_EQ(w.n.rows, 2);
  EXPECT_EQ(w.row(0), (std::map<int, double>{{0, 1}, {1, -2}}));
  EXPECT_EQ(w.row(1), (std::map<int, double>{{0, 1}, {1, -1e5}}));
  EXPECT_EQ(w.rtype[0], 'G');
  EXPECT_EQ(w.rtype[1], 'L');
}

TEST_F(SetsTriplet, SizesOfSetsAndAllDifferentForms) {
  struct Case {
    const char *what;
    int kind;  // 0 cardinality set of 5, 1 all-different of 3
    int number, lo, hi;
    int rows, cols;
  };
  // Cardinality 2 of 5 fits one link row per column plus one limit, 5 + 1 = 6. Sequencing fits one
  // binary and two rows for each of the 3 column pairs; assignment has 3 columns times 3 values =
  // 9 binaries.
  const Case cases[] = {
      {"cardinality 5 of 5 adds nothing", 0, 5, 0, 0, 0, 0},
      {"cardinality 2 of 5", 0, 2, 0, 0, 6, 5},
      {"all-different on [1,100]: sequencing", 1, 0, 1, 100, 6, 3},
      {"all-different on [1,3]: assignment", 1, 0, 1, 3, 3 + 2 * 3, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQmodel *m = ZQcreateModel(env_, &rc_);
    // The upper bound 200 is wider than both group ranges, so the last two cases differ just in lo
    // and hi of the group.
    std::vector<double> z(5, 0.0), ub(5, c.kind ? 200.0 : 10.0);
    ASSERT_EQ(tarvo_test::load_dense_lp(m, 1, z, {}, nullptr, {}, z, ub), 0);
    if (c.kind == 0) {
      const char t = 4;
      const int beg[] = {0, 5}, cols[] = {0, 1, 2, 3, 4};
      ASSERT_EQ(ZQloadSETSData(m, 1, &t, &c.number, beg, cols), 0);
    } else {
      ASSERT_EQ(ZQloadVarType(m, "IIICC"), 0);
      const int size = 3, beg[] = {0, 3}, cols[] = {0, 1, 2};
      ASSERT_EQ(ZQloadALLDIFFData(m, 1, &size, &c.lo, &c.hi, beg, cols), 0);
    }
    const Written w = write(m);
    EXPECT_EQ(w.n.rows, c.rows);
    EXPECT_EQ(w.n.cols, c.cols);
    // The estimate has to cover what is written, because write() allocates from it.
    EXPECT_LE(w.n.nnz, w.est.nnz);
    EXPECT_LE(w.n.rows, w.est.rows);
    ZQdeleteModel(&m);
  }
}

// A request fits when used plus added stays strictly below the capacity: 10 + 5 = 15 fits in 16
// but not in 15, which becomes 30.
TEST(TripletBuffers, GrowthDoublesPastTheNeedAndKeepsContents) {
  int cap = 16;
  double *c = nullptr, *l = nullptr, *u = nullptr, *s = nullptr;
  ASSERT_EQ(nvars_realloc(0, 16, &cap, &c, &l, &u, &s), 0);  // 16 does not fit below 16
  EXPECT_EQ(cap, 32);
  // Touches the last slot of the new capacity, which must be real storage.
  c[31] = 7;
  int cap2 = 16;
  ASSERT_EQ(nvars_realloc(10, 5, &cap2, &c, &l, &u, &s), 0);
  EXPECT_EQ(cap2, 16);
  cap2 = 15;
  ASSERT_EQ(nvars_realloc(10, 5, &cap2, &c, &l, &u, &s), 0);
  EXPECT_EQ(cap2, 30);
  std::free(c), std::free(l), std::free(u);
  int *beg = nullptr;
  char *type = nullptr;
  int ccap = 4;
  // Three cones would fit below 4, but the extra begin makes the need 4, so the capacity goes to
  // 8.
  ASSERT_EQ(ncone_realloc(0, 3, &ccap, &beg, &type), 0);  // begins need one more
  EXPECT_EQ(ccap, 8);
  std::free(beg), std::free(type);
}

// Row 0 occurs twice, 1 + 4 = 5, and keeps its place ahead of row 2; nnz is updated in place from
// 3 to 2.
TEST(TripletToColumns, DuplicatesAreMergedInInputOrder) {
  const int row[] = {0, 2, 0}, col[] = {0, 0, 0};
  const double val[] = {1, 3, 4};
  int beg[2], ind[3], cnt[1] = {0}, nnz = 3;
  double out[3];
  ASSERT_EQ(triplet2CCS(3, 1, &nnz, row, col, val, beg, ind, cnt, out), 0);
  EXPECT_EQ(nnz, 2);
  EXPECT_EQ(beg[1], 2);
  EXPECT_EQ(cnt[0], 2);
  EXPECT_EQ(ind[0], 0);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(ind[1], 2);
  EXPECT_EQ(out[1], 3);
}

// Random small models: min c'x over a few rows with sets, semicontinuous
// columns and an all-different group, solved by the MIP with the structures
// kept, and as the plain MILP the triplet rows make of it.
struct RandomModel {
  int n = 0;
  std::vector<double> c, lb, ub, b;
  std::vector<std::vector<double>> a;
  std::string rtypes, vtypes;
};

// Returns NaN unless the status is 1, so callers must test with isnan before comparing values.
double solve(ZQmodel *m) {
  int status = 0;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  EXPECT_EQ(ZQsolveMIP(m, &status), 0);
  if (status != 1) return std::nan("");
  double obj = 0;
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  return obj;
}

TEST_F(SetsTriplet, ReformulatedModelsKeepTheOptimum) {
  // The fixed seed makes a failing trial repeatable with the same standard library.
  std::mt19937 rng(20261230);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int compared = 0;
  for (int trial = 0; trial < 60; ++trial) {
    RandomModel r;
    r.n = 6;
    for (int j = 0; j < r.n; ++j) {
      r.c.push_back(uni(-5, 3));
      r.lb.push_back(0);
      // Finite upper bounds keep each model bounded even where costs are negative.
      r.ub.push_back(uni(1, 6));
    }
    r.vtypes = "CCCCII";
    for (int i = 0; i < 2; ++i) {
      std::vector<double> row;
      for (int j = 0; j < r.n; ++j) row.push_back(uni(0, 3));
      r.a.push_back(row);
      r.b.push_back(uni(4, 12));
      r.rtypes += 'L';
    }
    ZQmodel *m = ZQcreateModel(env_, &rc_);
    ASSERT_EQ(tarvo_test::load_dense_lp(m, 1, r.c, r.a, r.rtypes.c_str(), r.b, r.lb, r.ub), 0);
    ASSERT_EQ(ZQloadVarType(m, r.vtypes.c_str()), 0);
    // The structures overlap on purpose of coverage: column 2 is in both sets, and column 3 is in
    // the second set and semicontinuous.
    const char types[] = {static_cast<char>(uni(1, 2)), 4};
    const int card[] = {0, uni(1, 2)}, beg[] = {0, 3, 5}, cols[] = {0, 1, 2, 2, 3};
    ASSERT_EQ(ZQloadSETSData(m, 2, types, card, beg, cols), 0);
    const int sc = 3;
    // The lower value is 0.5 or 1 and the upper bound is at least 1, so the range is never empty.
    const double sclo = uni(1, 2) * 0.5, scup = r.ub[3];
    ASSERT_EQ(ZQloadSemiContData(m, 1, &sc, &sclo, &scup), 0);
    // hi is at least 1, so the two integer columns have at least two values to differ in.
    const int size = 2, lo = 0, hi = uni(1, 3), abeg[] = {0, 2}, acols[] = {4, 5};
    ASSERT_EQ(ZQloadALLDIFFData(m, 1, &size, &lo, &hi, abeg, acols), 0);
    const double with_sets = solve(m);

    // The plain MILP: the model's rows and columns, then the triplet rows.
    const Written w = write(m);
    const int n = r.n + w.n.cols;
    // The copy keeps the original data in front; resize fills just the added columns, with cost 0
    // and bounds [0, 1].
    RandomModel p = r;
    p.c.resize(n, 0.0);
    p.lb.resize(n, 0.0);
    p.ub.resize(n, 1.0);
    // Bounds are read back from m rather than r, so a change made to them while loading or writing
    // would carry over.
    for (int j = 0; j < r.n; ++j) p.lb[j] = m->lb[j], p.ub[j] = m->ub[j];
    for (auto &row : p.a) row.resize(n, 0.0);
    for (int i = 0; i < w.n.rows; ++i) {
      std::vector<double> row(n, 0.0);
      for (auto [j, v] : w.row(i)) row[j] = v;
      p.a.push_back(row);
      p.b.push_back(w.rhs[i]);
      p.rtypes += w.rtype[i];
    }
    // vtype was sized from the estimate plus one, so it is cut to the n columns in use.
    std::string vt(w.vtype.begin(), w.vtype.begin() + n);
    ZQmodel *q = ZQcreateModel(env_, &rc_);
    ASSERT_EQ(tarvo_test::load_dense_lp(q, 1, p.c, p.a, p.rtypes.c_str(), p.b, p.lb, p.ub), 0);
    ASSERT_EQ(ZQloadVarType(q, vt.c_str()), 0);
    const double plain = solve(q);
    // Both models are freed before the assertions, since a failing ASSERT leaves the test at once.
    ZQdeleteModel(&q);
    ZQdeleteModel(&m);
    SCOPED_TRACE(trial);
    // Either both solves find an optimum or neither does; NaN would fail the EXPECT_NEAR below.
    ASSERT_EQ(std::isnan(with_sets), std::isnan(plain));
    if (!std::isnan(plain)) {
      EXPECT_NEAR(with_sets, plain, 1e-6);
      ++compared;
    }
  }
  // Guards against a pass in which hardly any trial reached an optimum to compare.
  EXPECT_GT(compared, 30);
}

}  // namespace
