// The work record's factors after a solve are made on first read: a solve
// leaves them due, and every reader (FTRAN/BTRAN of the basis services, a
// bound edit kept in the resident record) first factorises the final basis.
// What the readers see must be exactly what a fresh factorisation of that
// basis gives, after a first solve and after an edit and warm re-solve.
#include <cmath>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/basis_services.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

// Columns of B^-1 (FTRAN of every unit row vector, by basis position) and
// its rows (BTRAN of every unit position vector, by row), densely, row-major
// by the unit vector solved.
struct Inverse {
  std::vector<double> cols, rows;
};

int dense_solve(ZQmodel *md, bool btran, int k, std::vector<double> &out) {
  const int m = md->ncons;
  int idx = k, nout = 0;
  double one = 1.0;
  std::vector<int> oi(m);
  std::vector<double> ov(m);
  const int rc = btran ? ZQdoBTRAN(md, 1, &idx, &one, &nout, oi.data(), ov.data())
                       : ZQdoFTRAN(md, 1, &idx, &one, &nout, oi.data(), ov.data());
  if (rc) return rc;
  for (int t = 0; t < nout; ++t) out[static_cast<size_t>(k) * m + oi[t]] += ov[t];
  return 0;
}

Inverse read_inverse(ZQmodel *md) {
  const int m = md->ncons;
  Inverse inv;
  inv.cols.assign(static_cast<size_t>(m) * m, 0.0);
  inv.rows.assign(static_cast<size_t>(m) * m, 0.0);
  for (int k = 0; k < m; ++k) {
    EXPECT_EQ(dense_solve(md, false, k, inv.cols), 0) << "FTRAN " << k;
    EXPECT_EQ(dense_solve(md, true, k, inv.rows), 0) << "BTRAN " << k;
  }
  return inv;
}

// Every basic column of the basis the model reports solves to its unit
// vector at the position the basis gives it.
void expect_basis_matches_factors(ZQmodel *md) {
  const int m = md->ncons, n = md->nvars;
  std::vector<int> cbas(n), rbas(m);
  ASSERT_EQ(ZQgetBasis(md, cbas.data(), rbas.data()), 0);
  std::vector<int> idx(m), oi(m);
  std::vector<double> val(m), ov(m), res(m);
  for (int j = 0; j < n; ++j) {
    const int pos = cbas[j];
    if (pos < 0) continue;
    int nin = 0;
    for (int e = md->acol_beg[j]; e < md->acol_beg[j] + md->acol_len[j]; ++e) {
      idx[nin] = md->arow[e];
      val[nin++] = md->acoef[e];
    }
    int nout = 0;
    ASSERT_EQ(ZQdoFTRAN(md, nin, idx.data(), val.data(), &nout, oi.data(), ov.data()), 0);
    std::fill(res.begin(), res.end(), 0.0);
    for (int t = 0; t < nout; ++t) res[oi[t]] += ov[t];
    for (int i = 0; i < m; ++i)
      ASSERT_NEAR(res[i], i == pos ? 1.0 : 0.0, 1e-8) << "col " << j << " position " << i;
  }
}

// The inverse read through the due factors equals, bit for bit, the one a
// fresh factorisation of the same basis gives.
void expect_due_factors_are_fresh(ZQmodel *md) {
  glp *g = md->glp_;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->factors_due, 1);  // the solve made none of its own
  const Inverse lazy = read_inverse(md);
  EXPECT_EQ(g->factors_due, 0);
  EXPECT_EQ(g->wfact, WFACT_NO);
  expect_basis_matches_factors(md);
  ASSERT_EQ(ZQfactorBasis(md), 0);
  ASSERT_EQ(md->glp_, g);
  const Inverse fresh = read_inverse(md);
  ASSERT_EQ(lazy.cols.size(), fresh.cols.size());
  for (size_t k = 0; k < lazy.cols.size(); ++k) {
    ASSERT_EQ(lazy.cols[k], fresh.cols[k]) << "B^-1 column entry " << k;
    ASSERT_EQ(lazy.rows[k], fresh.rows[k]) << "B^-1 row entry " << k;
  }
}

double pobj(ZQmodel *md) {
  double v = 0;
  EXPECT_EQ(ZQgetInfo(md, ZQ_DINFO_POBJ, &v), 0);
  return v;
}

struct DueCase {
  const char *model;
  int method;  // 1 primal, 2 dual
};

class DueFactors : public SimplexTest, public testing::WithParamInterface<DueCase> {};

// A first solve, then the upper bound of a basic column with a positive value
// set between that value and its lower bound (a record that can take the edit brings its basic
// values to it through the due factors; one that cannot is rebuilt) and a
// re-solve.
TEST_P(DueFactors, ReadersSeeAFreshFactorisationOfTheFinalBasis) {
  const DueCase &c = GetParam();
  TARVO_READ_NETLIB_OR_SKIP(model_, c.model, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, c.method), 0);
  {
    SCOPED_TRACE("first solve");
    expect_due_factors_are_fresh(model_);
  }
  glp *g = model_->glp_;
  int j = -1;
  for (int k = 0; k < model_->nvars && j < 0; ++k)
    if (model_->sol->cbas[k] >= 0 && model_->sol->x[k] > 1e-3 && !g->cflip[k]) j = k;
  ASSERT_GE(j, 0) << "no basic column to edit";
  const double x = model_->sol->x[j], l = model_->lb[j];
  const double u = l > -1e30 ? (l + x) / 2 : x / 2;
  const double obj_before = pobj(model_);
  ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &u), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, c.method), 0);
  EXPECT_LE(model_->sol->x[j], u + 1e-7);
  EXPECT_NE(pobj(model_), obj_before);
  SCOPED_TRACE("after the edit and re-solve");
  expect_due_factors_are_fresh(model_);
}

// stair and etamacro end their dual runs with the primal clean-up (a method
// switch), boeing2 has range rows.
INSTANTIATE_TEST_SUITE_P(Small, DueFactors,
                         testing::Values(DueCase{"afiro", 1}, DueCase{"sc105", 2},
                                         DueCase{"boeing2", 2}, DueCase{"stair", 2},
                                         DueCase{"etamacro", 2}),
                         [](const testing::TestParamInfo<DueCase> &info) {
                           return std::string(info.param.model) + "_m" +
                                  std::to_string(info.param.method);
                         });

}  // namespace
}  // namespace spx_test
