// A resident model re-solved after a basis load or an edit starts from
// factors an earlier step left (the load's own, the last run's handed to
// the record, or those of a renewed record). Whatever a re-solve takes
// over, it must give bit for bit what a new model given the same data and
// the same starting basis gives: the same pivots (iterations), statuses,
// values, duals and reduced costs. Edits of the matrix (a coefficient of a
// basic column, a new row) make the factors stale and must not be reused.
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

struct Outcome {
  int status = -1;
  int iters = 0;
  std::vector<double> x, y, dj;
  std::vector<int> cb, rb;
};

std::vector<std::uint64_t> bits(const std::vector<double> &v) {
  std::vector<std::uint64_t> b;
  for (double d : v) b.push_back(std::bit_cast<std::uint64_t>(d));
  return b;
}

void expect_same(const Outcome &a, const Outcome &b, const char *what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.iters, b.iters) << what;
  EXPECT_EQ(a.cb, b.cb) << what;
  EXPECT_EQ(a.rb, b.rb) << what;
  EXPECT_EQ(bits(a.x), bits(b.x)) << what;
  EXPECT_EQ(bits(a.y), bits(b.y)) << what;
  EXPECT_EQ(bits(a.dj), bits(b.dj)) << what;
}

// One step of a sequence on the resident model, repeated on a new model.
enum class Step { LoadBasis, BoundOnBasic, Coefficient, NewRow };

class ResidentFactorSequence : public SimplexTest {
 protected:
  void TearDown() override {
    if (fresh_) ZQdeleteModel(&fresh_);
    SimplexTest::TearDown();
  }
  static int load_into(ZQmodel *md, const Lp &lp) {
    std::vector<int> len;
    for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
    return ZQloadLPData(md, lp.m(), lp.n(), lp.objsense, lp.objconst, lp.c.data(), lp.b.data(),
                        lp.types.data(), lp.beg[lp.n()], lp.beg.data(), len.data(),
                        lp.vals.data(), lp.rows.data(), lp.lb.data(), lp.ub.data());
  }
  // Solves by the dual without the LP presolve (which keeps no record of the
  // model's own); the iterations are those of this solve.
  static Outcome solve(ZQmodel *md) {
    Outcome o;
    EXPECT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    EXPECT_EQ(ZQoptimize(md, ZQ_METHOD_DSIMPLEX, &o.status), 0);
    EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_SIM_ITER, &o.iters), 0);
    int m = 0, n = 0;
    EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_NUM_CONS, &m), 0);
    EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_NUM_VARS, &n), 0);
    o.x.resize(n);
    o.dj.resize(n);
    o.cb.resize(n);
    o.y.resize(m);
    o.rb.resize(m);
    EXPECT_EQ(ZQgetPrimalSolution(md, o.x.data()), 0);
    EXPECT_EQ(ZQgetDualSolution(md, o.y.data()), 0);
    EXPECT_EQ(ZQgetReducedCosts(md, o.dj.data()), 0);
    EXPECT_EQ(ZQgetBasis(md, o.cb.data(), o.rb.data()), 0);
    // Statuses only: a basic entry holds its position in the heading.
    for (int &s : o.cb) s = s >= 0 ? ZQ_BASTYPE_BAS : s;
    for (int &s : o.rb) s = s >= 0 ? ZQ_BASTYPE_BAS : s;
    return o;
  }
  // A new model with the data as the resident one has it now, started from
  // the given basis.
  Outcome fresh_solve(const Lp &lp, const std::vector<int> &cb, const std::vector<int> &rb) {
    if (fresh_) ZQdeleteModel(&fresh_);
    int rc = 0;
    fresh_ = ZQcreateModel(env_, &rc);
    EXPECT_EQ(load_into(fresh_, lp), 0);
    EXPECT_EQ(ZQloadBasis(fresh_, cb.data(), rb.data()), 0);
    return solve(fresh_);
  }
  ZQmodel *fresh_ = nullptr;
};

// The step applied to the resident model (and to `lp`, the data it now
// holds), after which both start from the basis `cb`/`rb` (also updated).
void apply(ZQmodel *md, Lp &lp, Step s, const Outcome &at, const Outcome &other,
           std::vector<int> &cb, std::vector<int> &rb) {
  cb = at.cb;
  rb = at.rb;
  int basic = -1;
  for (int j = 0; j < lp.n(); ++j)
    if (at.cb[j] >= 0 && lp.beg[j + 1] > lp.beg[j]) basic = j;
  ASSERT_GE(basic, 0);
  switch (s) {
    case Step::LoadBasis:
      // Another basis of the same model (the optimum of a neighbour).
      cb = other.cb;
      rb = other.rb;
      ASSERT_EQ(ZQloadBasis(md, cb.data(), rb.data()), 0);
      break;
    case Step::BoundOnBasic: {
      // Pushes a basic column below its value: the factors stay good.
      const double ub = at.x[basic] * 0.5;
      lp.ub[basic] = ub;
      ASSERT_EQ(ZQmodifyUpperBounds(md, 1, &basic, &ub), 0);
      break;
    }
    case Step::Coefficient: {
      // A basic column's first entry doubled: the basis matrix changes.
      const int k = lp.beg[basic];
      lp.vals[k] *= 2;
      const int row = lp.rows[k];
      const double v = lp.vals[k];
      ASSERT_EQ(ZQmodifyAj(md, basic, 1, &row, &v), 0);
      break;
    }
    case Step::NewRow: {
      // A row over the basic columns cutting off the optimum; its slack
      // joins the basis.
      std::vector<int> cols;
      std::vector<double> coef;
      double act = 0;
      for (int j = 0; j < lp.n(); ++j)
        if (at.cb[j] >= 0) {
          cols.push_back(j);
          coef.push_back(1.0);
          act += at.x[j];
        }
      const double rhs = act * 0.9;
      const int rowbeg[2] = {0, static_cast<int>(cols.size())};
      const char type = 'L';
      ASSERT_EQ(ZQaddConstraints(md, 1, &type, nullptr, rowbeg, coef.data(), cols.data(), &rhs),
                0);
      // The column-wise data with the new row m.
      const int m = lp.m();
      Lp grown = lp;
      grown.rows.clear();
      grown.vals.clear();
      grown.beg.assign(1, 0);
      size_t q = 0;
      for (int j = 0; j < lp.n(); ++j) {
        for (int k = lp.beg[j]; k < lp.beg[j + 1]; ++k) {
          grown.rows.push_back(lp.rows[k]);
          grown.vals.push_back(lp.vals[k]);
        }
        if (q < cols.size() && cols[q] == j) {
          grown.rows.push_back(m);
          grown.vals.push_back(1.0);
          ++q;
        }
        grown.beg.push_back(static_cast<int>(grown.rows.size()));
      }
      grown.b.push_back(rhs);
      grown.types.push_back('L');
      lp = grown;
      rb.push_back(ZQ_BASTYPE_BAS);
      break;
    }
  }
}

TEST_F(ResidentFactorSequence, ReSolvesMatchNewModelsBitForBit) {
  struct Case {
    const char *name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"load, solve, load the same again", {Step::LoadBasis, Step::LoadBasis}},
      {"bound edits one after another", {Step::BoundOnBasic, Step::BoundOnBasic}},
      {"bound edit, then a load", {Step::BoundOnBasic, Step::LoadBasis}},
      {"coefficient of a basic column", {Step::BoundOnBasic, Step::Coefficient}},
      {"new row after a load", {Step::LoadBasis, Step::NewRow, Step::BoundOnBasic}},
  };
  for (unsigned seed : {3u, 11u}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      renew();
      Lp lp = random_boxed_lp(seed, 14, 22, 0.3);
      // The optimum of a neighbour (one column capped) gives the other basis.
      Lp nb = lp;
      nb.ub[1] = 0.5;
      ASSERT_EQ(load(nb), 0);
      const Outcome other = solve(model_);
      renew();
      ASSERT_EQ(load(lp), 0);
      Outcome at = solve(model_);
      ASSERT_TRUE(at.status == ZQ_STATUS_OPTIMAL || at.status == ZQ_STATUS_BASIC_OPTIMAL);
      for (Step s : c.steps) {
        std::vector<int> cb, rb;
        apply(model_, lp, s, at, other, cb, rb);
        if (HasFatalFailure()) return;
        const Outcome resident = solve(model_);
        expect_same(resident, fresh_solve(lp, cb, rb), c.name);
        at = resident;
      }
    }
  }
}

}  // namespace
}  // namespace spx_test
