// Pivot history ring, cycling tests, column marks, basic count, and the
// vector measures and fingerprints.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "simplex_fixture.h"

namespace spx_test {
namespace {

class History : public SimplexTest {
 protected:
  // Builds the small LP on the first call and returns the same record afterwards. A test that
  // needs another LP fills glp_ itself and does not call this.
  glp *g() {
    if (!glp_) build(small_lp());
    return glp_;
  }
  // Sets the pivot fields by hand and records them, so no solve is needed. The first g() call
  // guarantees that glp_ exists by the time the last line uses it directly.
  void pivot(int j, int i, int leave) {
    g()->pivj = j;
    g()->pivi = i;
    g()->vleave = leave;
    g()->iter += 1;
    simhist_update(glp_, glp_->simhist);
  }
  // A history of `size` entries in place of the one built.
  void resize(int size) {
    glp_hist *h = g()->simhist;
    std::free(h->entries);
    h->entries = static_cast<glp_hist_entry *>(std::calloc(size, sizeof(glp_hist_entry)));
    h->size = size;
    // A top of -1 marks the ring as empty, so the next recorded pivot goes to slot 0.
    h->top = -1;
    h->tail = h->nwrap = 0;
  }
};

TEST_F(History, RingWrapsAndSkipsNonPivots) {
  resize(4);
  // Pivots 0 to 3 fill slots 0 to 3, then 4 and 5 overwrite slots 0 and 1. The newest is at slot
  // 1, the oldest survivor (pivot 2) at slot 2, and the ring has wrapped once.
  for (int k = 0; k < 6; ++k) pivot(k, 0, 10 + k);
  glp_hist *h = glp_->simhist;
  EXPECT_EQ(h->top, 1);
  EXPECT_EQ(h->tail, 2);
  EXPECT_EQ(h->nwrap, 1);
  EXPECT_EQ(h->entries[1].pivj, 5);
  pivot(7, -2, 3);  // no pivot row: not recorded
  EXPECT_EQ(h->top, 1);
  pivot(7, -1, 3);  // bound flip: the entering variable also leaves
  EXPECT_EQ(h->top, 2);
  EXPECT_EQ(h->entries[2].vleave, 7);
  EXPECT_EQ(h->tail, 3);
}

TEST_F(History, CyclingIsDetectedAfterEnoughIterations) {
  resize(60);
  g()->iter = 0;
  // Columns 1 and 4 replace each other in turn, and the 60 slots hold all 50 pivots without
  // wrapping.
  for (int k = 0; k < 50; ++k) {
    pivot(k % 2 ? 4 : 1, 0, k % 2 ? 1 : 4);
    if (glp_->iter < 60) {
      EXPECT_EQ(simhist_chkcyc(glp_, glp_->simhist, -1, -1, -1, 1), -1);  // too early
    }
  }
  // Raising the counter by hand passes the minimum iteration count without adding entries, so the
  // history judged is still the 50 alternating pivots.
  glp_->iter = 100;
  EXPECT_EQ(simhist_chkcyc(glp_, glp_->simhist, -1, -1, -1, 1), 4);
  EXPECT_EQ(simhist_chkcyc(glp_, glp_->simhist, -1, -1, 50, 1), -1);  // limit not reached
  // The nine latest pivots are k = 41 to 49, and column 4 enters at the odd ones: 5 times. A
  // window of -1 finds nothing.
  EXPECT_EQ(simhist_search_pivj(glp_, 9, 4), 5);
  EXPECT_EQ(simhist_search_pivj(glp_, -1, 4), 0);
}

TEST_F(History, MarksCountOnce) {
  glp *gg = g();
  zqi_reject_col(gg, 2, nullptr, 0);
  zqi_reject_col(gg, 2, nullptr, 0);
  zqi_reject_col(gg, 5, "caller.cpp", 17);
  EXPECT_EQ(gg->nreject, 2);
  zqi_unreject_col(gg, 3, nullptr, 0);
  EXPECT_EQ(gg->nreject, 2);
  // Exclusion has its own flag and counter, so clearing all rejections returns 2 (columns 2 and 5)
  // and leaves column 1 marked.
  zqi_exclude_col(gg, 1, nullptr, 0);
  EXPECT_EQ(zqi_unreject_allcol(gg), 2);
  EXPECT_EQ(gg->nreject, 0);
  EXPECT_FALSE(gg->cflag[2] & CFLAG_REJECTED);
  EXPECT_TRUE(gg->cflag[1] & CFLAG_EXCLUDED);
  EXPECT_EQ(zqi_unexclude_allcol(gg), 1);
  EXPECT_EQ(gg->nexclude, 0);
}

TEST_F(History, CountBasis) {
  glp *gg = g();
  ZQI_spx_set_biden(gg, gg->cbas, gg->rbas);
  EXPECT_EQ(countbas(gg, "test"), 0);
  // With three rows, a fourth basic entry gives code 1. Taking it back and dropping the first
  // slack leaves two, which gives code 2.
  gg->cbas[0] = 3;
  EXPECT_EQ(countbas(gg, "test"), 1);
  gg->cbas[0] = -1;
  gg->cbas[5] = -1;
  EXPECT_EQ(countbas(gg, "test"), 2);
}

TEST_F(History, IntegerColumnsAndZeroReducedCosts) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_XMODE, 0x80), 0);
  Lp lp = small_lp();
  ASSERT_EQ(load(lp), 0);
  // The types must be in the model before the record is made from it. "BICIC" gives one binary
  // (column 0) and two general integers (1 and 3).
  ASSERT_EQ(ZQloadVarType(model_, "BICIC"), 0);
  ASSERT_EQ(ZQI_LoadAllStats(model_), 0);
  int rc = 0;
  glp_ = spx_lpini_model(model_, &rc);
  ASSERT_NE(glp_, nullptr) << rc;
  ASSERT_NE(glp_->intidx, nullptr);
  EXPECT_EQ(glp_->nintcol, 3);
  EXPECT_EQ(glp_->nbincol, 1);
  EXPECT_EQ(glp_->ngincol, 2);
  EXPECT_TRUE(glp_->cflag[0] & CFLAG_BINARY);
  EXPECT_TRUE(glp_->cflag[3] & CFLAG_GENINT);
  EXPECT_TRUE(glp_->state & GLP_STATE_INTMARKED);
  // Zero reduced costs among nonbasic, non-empty variables.
  glp_->npinf = 0;
  glp_->oprf_b[4] = 0;
  std::vector<int> stat = {-1, -2, 0, -3, -1, 1, 2, -1};
  // Entries 2, 5 and 6 are basic and drop out, and 0.5 is above the tolerance 1e-7. Both 1e-9 and
  // -1e-8 pass, so the size is compared, not the sign.
  std::vector<double> rdc = {0, 1e-9, 0, 0.5, -1e-8, 0, 0, 0};
  glp_->djlist = list_create(1000);
  int cnt = -1;
  zqi_calc_djnul(glp_, stat.data(), rdc.data(), &cnt, 1e-7);
  EXPECT_EQ(cnt, 4);  // x0, x1, x4 and the slack of row 2
  EXPECT_EQ(static_cast<int>(list_count(glp_->djlist)), 4);
}

TEST(Measures, DenseVectors) {
  double d[] = {3, 4};
  EXPECT_DOUBLE_EQ(vec_normp(d, 2, "double", 2), 5);
  double z[] = {0, 0, 0};
  // A last argument of 1 skips zeros. Nothing is left here, so the starting value -1e50 comes
  // back; with 0 the zeros count and the result is 0.
  EXPECT_EQ(vec_absmax(z, 3, "double", 1), -1e50);
  EXPECT_EQ(vec_absmax(z, 3, "double", 0), 0);
  int iv[] = {-7, 0, 2};
  EXPECT_EQ(vec_absmax(iv, 3, "int", 0), 7);
  EXPECT_EQ(vec_absmin(iv, 3, "int", 1), 2);
  EXPECT_EQ(vec_absmin(iv, 3, "float", 0), 1e50);
  EXPECT_EQ(vecmax(iv, 0, "int"), -1e50);
  EXPECT_EQ(vecmin(iv, 3, "int"), -7);
}

TEST(Measures, SparseVectorsAndNormFile) {
  svec *v = spx_new_svec(4, true);
  ASSERT_NE(v, nullptr);
  v->val[0] = 3;
  v->val[1] = -4;
  v->nnz = 0;
  EXPECT_EQ(zqi_spvec_norm2(v, 2), 0);
  // A count of -1 means dense: values are read by position up to the given length, so the indices
  // need not be set. A count of 0 means empty, whatever the values hold.
  v->nnz = -1;
  EXPECT_DOUBLE_EQ(zqi_spvec_norm2(v, 2), 5);
  EXPECT_EQ(zqi_spvec_norminf(v, 2), 4);
  // The file goes into the current directory, whatever directory is named.
  std::string path = "spx_norm_" + std::to_string(::getpid()) + ".txt";
  std::string named = ::testing::TempDir() + path;
  // The call returns the squared norm, 9 + 16 = 25, while the file holds its root, 5.
  EXPECT_EQ(dbg_svec_norm(v, 2, named.c_str(), nullptr), 25);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "norm=                 5.00000000000");
  std::remove(path.c_str());
  freesparsv(v);
}

TEST_F(History, FingerprintsFollowTheData) {
  glp *gg = g();
  ZQI_spx_set_biden(gg, gg->cbas, gg->rbas);
  uint64_t h1 = simhist_hash(gg, nullptr);
  // Same sequence of nonbasic codes, different variables basic.
  std::vector<int> stat(gg->cbas, gg->cbas + 8);
  // Entry 5 is a basic slack and column 4 is nonbasic, so the swap moves a code past a basic entry
  // only. Equal fingerprints therefore do not prove equal bases.
  std::swap(stat[4], stat[5]);
  EXPECT_EQ(simhist_hash(gg, stat.data()), h1);
  stat[0] = -2;
  EXPECT_NE(simhist_hash(gg, stat.data()), h1);
  std::memcpy(gg->clb0, gg->clb, sizeof(double) * 8);
  std::memcpy(gg->cub0, gg->cub, sizeof(double) * 8);
  uint64_t d1 = zqi_lpdata_hash(gg, 0);
  gg->col[1].val[0] *= 2;
  EXPECT_NE(zqi_lpdata_hash(gg, 0), d1);
  // The second argument tells what the pointer is: 0 for a solver record, 1 for a model.
  uint64_t m1 = zqi_lpdata_hash(model_, 1);
  EXPECT_EQ(zqi_lpdata_hash(model_, 1), m1);
  EXPECT_EQ(zqi_lpdata_hash(nullptr, 1), 0u);
}

}  // namespace
}  // namespace spx_test
