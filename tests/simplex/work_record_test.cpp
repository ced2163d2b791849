// Building the work record: sizes, parameter copies, computational form of
// the matrix, the row-wise copy and sub-instances.
#include <algorithm>
#include <set>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

using WorkRecord = SimplexTest;

// Gives the (index, value) pairs in stored order, so comparisons with it check the order of the
// entries as well as their values.
std::vector<std::pair<int, double>> entries(const lu_spcol &c) {
  std::vector<std::pair<int, double>> out;
  for (int e = 0; e < c.len; ++e) out.emplace_back(c.ind[e], c.val[e]);
  return out;
}

// The perturbations' generator is made when first asked for, once, and
// draws what one made and seeded with the record would.
TEST_F(WorkRecord, RandomGeneratorIsMadeOnFirstUseAsSeeded) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->rg, nullptr);
  RG *rg = spx_rg(g);
  ASSERT_NE(rg, nullptr);
  // A second request must return the same generator; a new one would restart the sequence of
  // draws.
  EXPECT_EQ(spx_rg(g), rg);
  RG *ref = ZQcreateRG(env_, -1);
  ASSERT_NE(ref, nullptr);
  // The reference gets the seed the record is expected to use. Neither generator has been drawn
  // from yet, so the first five numbers must agree exactly.
  ZQsetRGSeed(ref, 10007);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ZQgetDoubleRV(rg), ZQgetDoubleRV(ref)) << k;
  ZQdisposeRG(&ref);
}

TEST_F(WorkRecord, SizesAndComputationalForm) {
  // Scaling off keeps the stored numbers equal to the model's, apart from signs, so they can be
  // compared exactly.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->m, 3);
  EXPECT_EQ(g->n, 5);
  // The nine entries of the structural columns plus one for each of the three slacks.
  EXPECT_EQ(g->nnz, 12);
  EXPECT_EQ(g->xstat, XSTAT_CONT);
  EXPECT_EQ(g->wfact, WFACT_INIT);
  EXPECT_EQ(g->nobasis, 1);
  EXPECT_EQ(g->npinf, -1);
  EXPECT_NE(g->slu, nullptr);  // engine 0 selects slu
  EXPECT_EQ(g->lucore, LU_CORE_SLU);
  EXPECT_EQ(g->rg, nullptr);  // made on its first use
  EXPECT_NE(spx_rg(g), nullptr);
  EXPECT_EQ(g->row, nullptr);
  // Slack columns: +1 for L and E rows, -1 for G rows; bounds by type.
  EXPECT_EQ(entries(g->col[5]), (std::vector<std::pair<int, double>>{{0, 1.0}}));
  EXPECT_EQ(entries(g->col[6]), (std::vector<std::pair<int, double>>{{1, -1.0}}));
  EXPECT_EQ(entries(g->col[7]), (std::vector<std::pair<int, double>>{{2, 1.0}}));
  EXPECT_EQ(g->clb[5], 0);
  EXPECT_EQ(g->cub[5], 1e30);
  // The slack of an E row is fixed at zero, which is what makes the row an equality.
  EXPECT_EQ(g->clb[7], 0);
  EXPECT_EQ(g->cub[7], 0);
  // Column 3 (only an upper bound 6) is flipped: bounds [-6, inf), values
  // and cost negated; column 4 is free.
  EXPECT_EQ(g->nflip, 1);
  EXPECT_EQ(g->flipidx[0], 3);
  EXPECT_EQ(g->cflip[3], 1);
  // The bound x <= 6 becomes -x >= -6, so the flipped column has a finite lower bound and none
  // above.
  EXPECT_EQ(g->clb[3], -6);
  EXPECT_EQ(g->cub[3], 1e30);
  EXPECT_EQ(g->objv[3], -0.5);
  EXPECT_EQ(entries(g->col[3]),
            (std::vector<std::pair<int, double>>{{0, -1.0}, {1, -1.0}, {2, -1.0}}));
  EXPECT_TRUE(g->cflag[4] & CFLAG_FREE);
  EXPECT_FALSE(g->cflag[3] & CFLAG_FREE);
  EXPECT_EQ(g->objv[1], -2);
  EXPECT_EQ(g->rhs[2], 5);
  // Geometric mean of the nonzero costs (1, 2, 3, 0.5).
  EXPECT_NEAR(g->objgmean, std::pow(3.0, 0.25), 1e-12);
  EXPECT_TRUE(g->state & GLP_STATE_COST_BUILT);
  EXPECT_FALSE(g->state & GLP_STATE_SCALED);
}

// The record always minimises here: costs 1 and -2 are stored as -1 and 2, and the constant 7 as
// -7.
TEST_F(WorkRecord, MaximisationStoresNegatedCostsAndConstant) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  Lp lp = small_lp();
  lp.objsense = -1;
  lp.objconst = 7;
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->objv[0], -1);
  EXPECT_EQ(g->objv[1], 2);
  EXPECT_EQ(g->objv[3], 0.5);  // negated for the maximisation, then for the flip
  EXPECT_EQ(g->objconst, -7);
  EXPECT_EQ(g->objconst0, -7);
}

TEST_F(WorkRecord, ObjectiveRowModeGrowsByOneRowAndColumn) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 4), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  // The objective becomes a row of its own: the costs stand in row 3, and a free variable with
  // entry -1 and cost 1 carries their sum. Structural columns are now 0 to 5 and slacks 6 to 9, so
  // index 5, a slack in the plain form, is the objective variable.
  EXPECT_EQ(g->m, 4);
  EXPECT_EQ(g->n, 6);
  EXPECT_EQ(g->nnz, 19);
  EXPECT_TRUE(g->state & GLP_STATE_OBJROW);
  // The objective variable: free, -1 in the last row, cost 1; others cost 0.
  EXPECT_EQ(entries(g->col[5]), (std::vector<std::pair<int, double>>{{3, -1.0}}));
  EXPECT_TRUE(g->cflag[5] & CFLAG_FREE);
  EXPECT_EQ(g->objv[5], 1.0);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(g->objv[j], 0.0) << j;
  // Costs appear in the objective row (negated with the flipped column).
  EXPECT_TRUE(g->cflag[0] & CFLAG_OBJROW);
  // Column 4 has cost zero, so it gets no entry in the objective row.
  EXPECT_FALSE(g->cflag[4] & CFLAG_OBJROW);
  EXPECT_EQ(entries(g->col[1]),
            (std::vector<std::pair<int, double>>{{0, 2.0}, {2, 3.0}, {3, -2.0}}));
  EXPECT_EQ(entries(g->col[3]).back(), (std::pair<int, double>{3, -0.5}));
  EXPECT_EQ(entries(g->col[9]), (std::vector<std::pair<int, double>>{{3, 1.0}}));
  EXPECT_NE(log_.find("\nEnabled objective row, m:4, n:6, nonz:19"), std::string::npos);
}

TEST_F(WorkRecord, EmptyAndZeroColumnsAreTold) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  Lp lp;
  lp.c = {1, 1, 1};
  lp.b = {1};
  lp.types = "L";
  lp.beg = {0, 1, 1, 2};  // column 1 is empty, column 2 holds a stored zero
  lp.rows = {0, 0};
  lp.vals = {1, 0.0};
  lp.lb = {0, 0, 0};
  lp.ub = {1, 1, 1};
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  // Both columns end with length 0, but the flag is for the one that had no entries at all. Column
  // 2 had a stored zero, which is dropped without setting the flag.
  EXPECT_TRUE(g->cflag[1] & CFLAG_EMPTY);
  EXPECT_EQ(g->col[1].len, 0);
  EXPECT_FALSE(g->cflag[2] & CFLAG_EMPTY);
  EXPECT_EQ(g->col[2].len, 0);
}

TEST_F(WorkRecord, ParameterCopyRules) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_BASRECOV_METHOD, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_MAXMERGE, 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SPLEX_REFACFRQ, 300), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PCOLAL_FACTOR, 0), 0);
  Lp lp = small_lp();
  // ten rows: pad the LP with seven empty-row constraints
  for (int i = 0; i < 7; ++i) {
    // Only b and types grow. No column refers to rows 3 to 9, so they are empty and the matrix
    // arrays stay valid.
    lp.b.push_back(1);
    lp.types += "L";
  }
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  // A parameter of 0 is not copied as it stands: the recovery method becomes 1, the merge limit
  // 2000 and the column factor 0.1.
  EXPECT_EQ(g->basrecov, 1);
  EXPECT_EQ(g->maxmerge, 2000);
  EXPECT_DOUBLE_EQ(g->pcolal, 0.1);
  EXPECT_EQ(g->lucore, LU_CORE_SLU);
  EXPECT_EQ(g->refactmin, 50);
  EXPECT_EQ(g->cond1est, 1);
  // A top of -1 means that no pivot has been recorded yet.
  EXPECT_EQ(g->simhist->top, -1);
  EXPECT_EQ(g->simhist->size, 600);
  EXPECT_EQ(g->simhist2->kind, 2);
  EXPECT_EQ(g->rhscndmax, 20);
}

TEST_F(WorkRecord, NullModelAndReleaseOfNothing) {
  int rc = 0;
  EXPECT_EQ(lpini(nullptr, 1, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, &rc),
            nullptr);
  // The failure is told twice, by the null return and by the code written through the last
  // argument.
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  // Releasing a null record or sparse vector must do nothing, so cleanup code may call these
  // without a check.
  freeglp(nullptr);
  freesparsv(nullptr);
  freesparsv2(nullptr);
  EXPECT_EQ(ZQI_spx_getmod(nullptr), nullptr);
  EXPECT_EQ(ZQI_spx_getenv(nullptr), nullptr);
}

TEST_F(WorkRecord, ResidentRecordIsReleasedWithTheModel) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  model_->glp_ = g;
  glp_ = nullptr;  // now owned by the model
  ZQfreeLPSolverMemory(model_);
  // The pointer has to be cleared along with the release; otherwise the model would still hold a
  // freed record when the fixture tears it down.
  EXPECT_EQ(model_->glp_, nullptr);
}

// Each entry is stored twice, by row and by column, and aux links the copies: in a row it gives
// the entry's place in the column, and in a column the place in the row. Following the link both
// ways must lead back to the same entry.
TEST_F(WorkRecord, RowCopyHasCrossReferencesAndIsBuiltOnce) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(zqi_build_rows(g), 0);
  lu_spcol *rows = g->row;
  ASSERT_NE(rows, nullptr);
  int total = 0;
  for (int i = 0; i < g->m; ++i) {
    const lu_spcol &r = rows[i];
    total += r.len;
    for (int e = 0; e < r.len; ++e) {
      const lu_spcol &c = g->col[r.ind[e]];
      // This has to stop the test, since the next lines use the value as an index into the column.
      ASSERT_LT(r.aux[e], c.len);
      EXPECT_EQ(c.ind[r.aux[e]], i);
      EXPECT_EQ(c.val[r.aux[e]], r.val[e]);
      EXPECT_EQ(c.aux[r.aux[e]], e);
      // Strictly increasing indices also rule out a column appearing twice in a row.
      if (e > 0) {
        EXPECT_LT(r.ind[e - 1], r.ind[e]);
      }
    }
  }
  EXPECT_EQ(total, g->nnz);
  // The columns must be sorted by row too, slacks included.
  for (int j = 0; j < g->n + g->m; ++j)
    for (int e = 1; e < g->col[j].len; ++e) EXPECT_LT(g->col[j].ind[e - 1], g->col[j].ind[e]);
  // The addresses are compared, not the contents, because a rebuild would produce equal contents
  // and go unnoticed.
  int *first = g->row[0].ind;
  ASSERT_EQ(zqi_build_rows(g), 0);
  EXPECT_EQ(g->row, rows);
  EXPECT_EQ(g->row[0].ind, first);
}

TEST_F(WorkRecord, SubInstanceOverChosenColumns) {
  Lp lp = small_lp();
  glp *g = build(lp);
  ASSERT_NE(g, nullptr);
  // Column 0 of the sub-instance is column 1 of g, and column 1 is column 3 of g.
  int cols[] = {1, 3};
  int rc = -1;
  glp *sub = zqi_spx_glpsub(g, g->m, nullptr, 2, cols, 0, 0, &rc);
  ASSERT_NE(sub, nullptr) << rc;
  EXPECT_EQ(sub->n, 2);
  EXPECT_EQ(sub->m, 3);
  // Column 3 is flipped in g and is copied in that form, with its bound of -6. The sub-instance
  // takes it as its own original, so it counts no flips.
  EXPECT_EQ(sub->nflip, 0);
  EXPECT_EQ(sub->nlogc, -1);
  EXPECT_EQ(sub->scale, 0);
  EXPECT_EQ(entries(sub->col[0]), entries(g->col[1]));
  EXPECT_EQ(entries(sub->col[1]), entries(g->col[3]));
  for (int i = 0; i < 3; ++i) {
    // Slacks follow the structurals in both records, so row i's slack is at 2 + i in the
    // sub-instance and at g->n + i in g.
    EXPECT_EQ(entries(sub->col[2 + i]), entries(g->col[g->n + i])) << i;
    EXPECT_EQ(sub->rhs[i], g->rhs[i]);
  }
  EXPECT_EQ(sub->clb[1], g->clb[3]);
  EXPECT_EQ(sub->objv[0], g->objv[1]);
  // The sub-instance belongs to the test, unlike g, which the fixture holds.
  freeglp(sub);
}

TEST_F(WorkRecord, EventCountersUnderTheProfilerBit) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROFILER_LEVEL, 0x800), 0);
  if (!model_->prof_counters) {
    ASSERT_EQ(ZQIprofNew(model_), 0);
  }
  ASSERT_NE(model_->prof_counters, nullptr);
  // The counters add up over the life of the model, so the test compares differences and not
  // absolute counts.
  int before = model_->prof_counters[SPX_EVT_LPINI].count;
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(model_->prof_counters[SPX_EVT_LPINI].count, before + 1);
  int freed = model_->prof_counters[SPX_EVT_FREEGLP].count;
  freeglp(g);
  // The record was released by hand to count the event; the fixture must not release it again.
  glp_ = nullptr;
  EXPECT_EQ(model_->prof_counters[SPX_EVT_FREEGLP].count, freed + 1);
}

TEST_F(WorkRecord, ResetTimeMovesBothClocks) {
  glp *g = build(small_lp());
  ASSERT_NE(g, nullptr);
  model_->glp_ = g;
  // Both clocks are set to zero so that a reset that missed one of them would show.
  g->tstart = {0, 0};
  model_->create_time = {0, 0};
  ZQsplexResetTime(model_);
  EXPECT_GT(g->tstart.seconds, 0);
  EXPECT_EQ(model_->create_time.seconds, g->tstart.seconds);
  // The fixture still holds the record in glp_, so the model has to let go of it before teardown.
  model_->glp_ = nullptr;
}

}  // namespace
}  // namespace spx_test
