// The basis services and the resident work record of a solved model: a
// solution-block basis the services cannot build a record of is refused
// again without another build while the block stays as it was; any other
// basis is built as before.
#include <cmath>
#include <vector>

#include "mip/pool/cutpool.h"
#include "model/basis_services.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

class ResidentRecordServices : public SimplexTest {
 protected:
  // Solves the LP and makes the services build their record of its basis.
  void solve_and_build(const Lp &lp) {
    // The event counters count the records built.
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 0x800), 0);
    if (!model_->prof_counters) {
      ASSERT_EQ(ZQIprofNew(model_), 0);
    }
    ASSERT_NE(model_->prof_counters, nullptr);
    ASSERT_EQ(load(lp), 0);
    int st = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
    ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) << st;
    ASSERT_EQ(is_tran_ok(model_), 1);
    ASSERT_NE(model_->glp_, nullptr);
  }
  int builds() const { return model_->prof_counters[SPX_EVT_LPINI].count; }
  // Writes statuses into the solution block as a later step of a search
  // would (the resident record keeps its own basis).
  void write_block(const std::vector<int> &cbas, const std::vector<int> &rbas) {
    for (int j = 0; j < model_->nvars; ++j) model_->sol->cbas[j] = cbas[j];
    for (int i = 0; i < model_->ncons; ++i) model_->sol->rbas[i] = rbas[i];
  }
  int btran_row(int pos, std::vector<double> *dense) {
    const int m = model_->ncons;
    std::vector<int> out(static_cast<size_t>(m));
    std::vector<double> val(static_cast<size_t>(m));
    double one = 1.0;
    int nout = 0;
    const int rc = ZQdoBTRAN(model_, 1, &pos, &one, &nout, out.data(), val.data());
    if (rc == 0 && dense) {
      dense->assign(static_cast<size_t>(m), 0.0);
      for (int k = 0; k < nout; ++k) (*dense)[out[k]] = val[k];
    }
    return rc;
  }
};

TEST_F(ResidentRecordServices, UnbuildableBlockBasisIsRefusedAgainWithoutABuild) {
  const Lp lp = two_row_lp();
  solve_and_build(lp);
  const std::vector<int> good_c(model_->sol->cbas, model_->sol->cbas + lp.n());
  const std::vector<int> good_r(model_->sol->rbas, model_->sol->rbas + lp.m());
  std::vector<double> y_good;
  ASSERT_EQ(btran_row(0, &y_good), 0);

  // x0 and the slack of row 0 are the same column: {x0, slack 0} is singular.
  const std::vector<int> bad_c = {0, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO};
  const std::vector<int> bad_r = {1, ZQ_BASTYPE_ATLO};
  ASSERT_NE(bad_c, good_c);
  write_block(bad_c, bad_r);
  const int b0 = builds();
  EXPECT_EQ(btran_row(0, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(builds(), b0 + 1);
  EXPECT_EQ(model_->glp_, nullptr);
  // The same statuses: refused at once, by every service.
  EXPECT_EQ(btran_row(1, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(is_tran_ok(model_), 0);
  EXPECT_EQ(ZQfactorBasis(model_), ZQERR_INVALID_BASIS);
  EXPECT_EQ(builds(), b0 + 1);

  // Other statuses are built again, and answer as before.
  write_block(good_c, good_r);
  std::vector<double> y;
  ASSERT_EQ(btran_row(0, &y), 0);
  EXPECT_EQ(builds(), b0 + 2);
  ASSERT_EQ(y.size(), y_good.size());
  for (size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(y[i], y_good[i]) << i;
  // A record was made since the failure: the bad statuses are tried anew.
  write_block(bad_c, bad_r);
  EXPECT_EQ(btran_row(0, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(builds(), b0 + 3);

  // A solve from the good statuses is not hindered by the failure.
  write_block(good_c, good_r);
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  EXPECT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) << st;
  EXPECT_EQ(is_tran_ok(model_), 1);
}

// A block the build has to repair (more or fewer basic entries than rows)
// gives a record whose basis differs from the block: the next question on
// the same block is answered by that record instead of another build, and
// a solve on the record makes the next question build again.
TEST_F(ResidentRecordServices, RepairedBlockIsBuiltOnceUntilTheRecordChanges) {
  const Lp lp = two_row_lp();
  solve_and_build(lp);
  const struct {
    const char *what;
    std::vector<int> c, r;
  } blocks[] = {
      {"three basic", {0, 1, ZQ_BASTYPE_ATLO}, {2, ZQ_BASTYPE_ATLO}},
      {"one basic", {0, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO}, {ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO}},
  };
  int repaired = 0;
  for (const auto &b : blocks) {
    SCOPED_TRACE(b.what);
    write_block(b.c, b.r);
    const int b0 = builds();
    std::vector<double> y1, y2;
    if (btran_row(0, &y1) != 0) continue;  // not repaired: refused as above
    ++repaired;
    EXPECT_EQ(builds(), b0 + 1);
    glp *const built = model_->glp_;
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(btran_row(0, &y2), 0);
    EXPECT_EQ(builds(), b0 + 1);
    EXPECT_EQ(model_->glp_, built);
    EXPECT_EQ(y1, y2);
    // An edit of the record: the same block is built again.
    built->services_nfact = -1;
    ASSERT_EQ(btran_row(0, &y2), 0);
    EXPECT_EQ(builds(), b0 + 2);
    EXPECT_EQ(y1, y2);
  }
  EXPECT_GE(repaired, 1);
}

TEST_F(ResidentRecordServices, FactorisableBlockBasisReplacesTheRecord) {
  const Lp lp = two_row_lp();
  solve_and_build(lp);
  // The slack basis: B = I (the rows' scaling cancels in the solve), so
  // B^-T e_0 is e_0 whatever the record held.
  write_block({ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO, ZQ_BASTYPE_ATLO}, {0, 1});
  const int b0 = builds();
  std::vector<double> y;
  ASSERT_EQ(btran_row(0, &y), 0);
  EXPECT_EQ(builds(), b0 + 1);
  EXPECT_NE(model_->glp_, nullptr);
  EXPECT_EQ(is_tran_ok(model_), 1);
  ASSERT_EQ(y.size(), 2u);
  EXPECT_DOUBLE_EQ(y[0], 1.0);
  EXPECT_DOUBLE_EQ(y[1], 0.0);
}

// The record's basic set is compared with the block's over every variable,
// not only the leading ones: a block that differs from the record only far
// down its column list (past a few hundred entries) still replaces it.
TEST_F(ResidentRecordServices, BlockDifferingOnlyInLateColumnsReplacesTheRecord) {
  // Many copies of x0's column (cost +1, so at their lower bound) ahead of
  // the three columns of the two-row LP.
  const Lp base = two_row_lp();
  constexpr int kCopies = 297;
  Lp lp;
  lp.b = base.b;
  lp.types = base.types;
  lp.beg = {0};
  for (int j = 0; j < kCopies; ++j) {
    lp.c.push_back(1.0);
    lp.rows.push_back(0);
    lp.vals.push_back(1.0);
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    lp.lb.push_back(0.0);
    lp.ub.push_back(10.0);
  }
  for (int j = 0; j < base.n(); ++j) {
    lp.c.push_back(base.c[j]);
    for (int k = base.beg[j]; k < base.beg[j + 1]; ++k) {
      lp.rows.push_back(base.rows[k]);
      lp.vals.push_back(base.vals[k]);
    }
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    lp.lb.push_back(base.lb[j]);
    lp.ub.push_back(base.ub[j]);
  }
  solve_and_build(lp);
  const int x0 = kCopies, late_copy = kCopies - 20;
  ASSERT_GE(model_->sol->cbas[x0], 0);
  ASSERT_LT(model_->sol->cbas[late_copy], 0);
  int b0 = builds();
  std::vector<double> y_before;
  ASSERT_EQ(btran_row(0, &y_before), 0);
  EXPECT_EQ(builds(), b0);  // the block's own basis: the record stands
  // A copy of x0's column takes its place: same matrix, another basic set,
  // differing only in two late columns.
  std::vector<int> cb(model_->sol->cbas, model_->sol->cbas + lp.n());
  std::vector<int> rb(model_->sol->rbas, model_->sol->rbas + lp.m());
  cb[late_copy] = cb[x0];
  cb[x0] = ZQ_BASTYPE_ATLO;
  write_block(cb, rb);
  std::vector<double> y;
  ASSERT_EQ(btran_row(0, &y), 0);
  EXPECT_EQ(builds(), b0 + 1);
  EXPECT_GE(model_->glp_->cbas[late_copy], 0);
  EXPECT_LT(model_->glp_->cbas[x0], 0);
  EXPECT_EQ(y, y_before);
}

// In a tree search the pooled cuts are rows of the solve record after the
// model's own even while they are out of use (the model then counts its own
// rows only). The services answer for the model's rows, so they answer
// nothing for such a record, and the record, which the next node solve
// starts from, stays where it is: no rebuild, no lost warm start.
TEST_F(ResidentRecordServices, SearchRecordWithPooledCutsOutOfUseStaysResident) {
  const Lp lp = two_row_lp();
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 0x800), 0);
  if (!model_->prof_counters) {
    ASSERT_EQ(ZQIprofNew(model_), 0);
  }
  ASSERT_EQ(load(lp), 0);
  // The cut x0 + x2 <= 3 as a pooled row.
  const char status = 1, sense = 'L';
  const int starts[2] = {0, 2}, cols[2] = {0, 2};
  const double vals[2] = {1, 1}, rhs = 3;
  ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals, 0.0, cols, &rhs, 0, 0), 0);
  model_->SplexPam_->inMIP = 1;
  ASSERT_EQ(ZQreallocateSolution(model_), 0);
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_TRUE(st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) << st;
  glp *const record = model_->glp_;
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->m, lp.m() + 1);
  ASSERT_EQ(model_->ncons, lp.m());
  const int b0 = builds();
  std::vector<double> y;
  EXPECT_EQ(btran_row(0, &y), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(is_tran_ok(model_), 0);
  EXPECT_EQ(model_->glp_, record);
  EXPECT_EQ(builds(), b0);
  // With the cuts in use the model counts them: the record answers.
  ASSERT_EQ(ZQuseCuts(model_), 0);
  EXPECT_EQ(is_tran_ok(model_), 1);
  EXPECT_EQ(model_->glp_, record);
  ASSERT_EQ(ZQunuseCuts(model_), 0);
  model_->SplexPam_->inMIP = 0;
}

// A position the model's basis reports names the variable the backward
// solve at that position answers for: y = e_p' B^-1 gives 1 on the column
// basic at p and 0 on the other basic columns and on the rows whose slacks
// are basic. The block may hold basic codes that are no one heading (a cut
// row filed basic, statuses moved down after deleted cuts leave a code past
// the last position and a hole), or the record may stand in another heading
// of the same basic set; either way the reported positions become the
// record's.
TEST_F(ResidentRecordServices, ReportedPositionsNameTheRowsTheBackwardSolveGives) {
  const Lp lp = random_boxed_lp(7, 6, 14, 0.35);
  const int n = lp.n(), m = lp.m();
  enum class shape { code_past_the_end, permuted_heading };
  for (const shape sh : {shape::code_past_the_end, shape::permuted_heading}) {
    SCOPED_TRACE(sh == shape::code_past_the_end ? "code past the end" : "permuted heading");
    renew();
    solve_and_build(lp);
    std::vector<int> cb(model_->sol->cbas, model_->sol->cbas + n);
    std::vector<int> rb(model_->sol->rbas, model_->sol->rbas + m);
    std::vector<int *> basic;  // the basic entries of the block, by position
    basic.assign(static_cast<size_t>(m), nullptr);
    int nbasic_cols = 0;
    for (int j = 0; j < n; ++j)
      if (cb[j] >= 0) basic[cb[j]] = &cb[j], ++nbasic_cols;
    for (int i = 0; i < m; ++i)
      if (rb[i] >= 0) basic[rb[i]] = &rb[i];
    ASSERT_GE(nbasic_cols, 3);
    for (const int *e : basic) ASSERT_NE(e, nullptr);
    const int b0 = builds();
    if (sh == shape::code_past_the_end) {
      // The entry at position 1 takes code m, leaving position 1 unheld.
      *basic[1] = m;
    } else {
      // Every basic entry moves one position on: same basic set.
      for (int p = 0; p < m; ++p) *basic[p] = (p + 1) % m;
    }
    write_block(cb, rb);
    ASSERT_EQ(is_tran_ok(model_), 1);
    if (sh == shape::permuted_heading) EXPECT_EQ(builds(), b0);  // the record stands

    std::vector<int> gc(static_cast<size_t>(n)), gr(static_cast<size_t>(m));
    ASSERT_EQ(ZQgetBasis(model_, gc.data(), gr.data()), 0);
    for (int j = 0; j < n; ++j) ASSERT_EQ(gc[j] >= 0, cb[j] >= 0) << j;
    for (int i = 0; i < m; ++i) ASSERT_EQ(gr[i] >= 0, rb[i] >= 0) << i;
    for (int j = 0; j < n; ++j) {
      if (gc[j] < 0) continue;
      std::vector<double> y;
      ASSERT_EQ(btran_row(gc[j], &y), 0) << j;
      for (int k = 0; k < n; ++k) {
        if (gc[k] < 0) continue;
        double d = 0;
        for (int t = lp.beg[k]; t < lp.beg[k + 1]; ++t) d += y[lp.rows[t]] * lp.vals[t];
        EXPECT_NEAR(d, k == j ? 1.0 : 0.0, 1e-9) << "row of column " << j << ", column " << k;
      }
      for (int i = 0; i < m; ++i)
        if (gr[i] >= 0) EXPECT_NEAR(y[i], 0.0, 1e-9) << "row of column " << j << ", slack " << i;
    }
  }
}

}  // namespace
// The sparse solves keep their work vectors from call to call: a run of
// them (repeated indices, a refused call, a model of another size between)
// gives each time what the dense solve gives on the same right-hand side.
TEST_F(ResidentRecordServices, SparseSolvesInARunMatchTheDenseSolve) {
  struct Case {
    std::vector<int> idx;
    std::vector<double> val;
  };
  const std::vector<Case> cases = {
      {{0}, {1.0}}, {{2, 1}, {-3.0, 0.5}}, {{1, 1}, {2.0, 0.25}}, {{}, {}}, {{2}, {7.0}}};
  const auto check_run = [&](int m) {
    for (int btran = 0; btran < 2; ++btran) {
      for (const Case &c : cases) {
        std::vector<double> rhs(static_cast<size_t>(m), 0.0), dense(static_cast<size_t>(m));
        std::vector<int> idx;
        std::vector<double> val;
        for (size_t k = 0; k < c.idx.size(); ++k)
          if (c.idx[k] < m) {
            idx.push_back(c.idx[k]);
            val.push_back(c.val[k]);
            rhs[c.idx[k]] += c.val[k];
          }
        ASSERT_EQ((btran ? ZQdoDenseBTRAN : ZQdoDenseFTRAN)(model_, rhs.data(), dense.data()), 0);
        std::vector<int> out(static_cast<size_t>(m));
        std::vector<double> outv(static_cast<size_t>(m));
        int nout = -1;
        const int nin = static_cast<int>(idx.size());
        ASSERT_EQ((btran ? ZQdoBTRAN : ZQdoFTRAN)(model_, nin, idx.data(), val.data(), &nout,
                                                  out.data(), outv.data()),
                  0);
        std::vector<double> got(static_cast<size_t>(m), 0.0);
        for (int k = 0; k < nout; ++k) got[out[k]] = outv[k];
        EXPECT_EQ(got, dense) << "btran " << btran << ", " << nin << " entries";
        // A refused call (an index out of range) leaves nothing behind.
        int bad[] = {0, m};
        double badv[] = {5.0, 1.0};
        EXPECT_EQ(ZQdoBTRAN(model_, 2, bad, badv, &nout, out.data(), outv.data()),
                  ZQERR_INDEX_OUT_OF_RANGE);
      }
    }
  };
  Lp three = small_lp();
  three.lb[3] = three.lb[4] = -5.0;  // bounded below: an optimum
  solve_and_build(three);
  check_run(3);
  renew();
  solve_and_build(two_row_lp());
  check_run(2);
  renew();
  solve_and_build(three);
  check_run(3);
}

}  // namespace spx_test
