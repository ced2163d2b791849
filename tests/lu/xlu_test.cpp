// The xlu engine: parameters, the factorisation with its singular ends, the
// sparse and dense solves against a dense reference, column updates through
// the eta file, and what the LU interface routes to it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "lu/xlu.h"
#include "lu_fixture.h"

namespace {

using namespace lutest;

// Owns one engine for the length of a scope, so an ASSERT that leaves the test early still frees
// it. Pass it by reference: a copy would hold the same pointer and delete it again.
struct XluHandle {
  xlu *x;
  explicit XluHandle(int n, glp_lu *owner = nullptr) : x(xlu_new(n, owner)) {}
  ~XluHandle() { xlu_delete(&x); }
};

// A return of 0 does not mean the argument was stored as given: 1 for 1005 reads back as 5, and -1
// for 1101 as the double epsilon. The refused 0 for 1000 leaves the field at 4.
TEST(Xlu, ParametersStoreAsDocumented) {
  XluHandle h(4);
  EXPECT_EQ(xlu_set_ipar(h.x, 1000, 0), 2024);
  EXPECT_EQ(h.x->num_candits, 4);
  EXPECT_EQ(xlu_set_ipar(h.x, 1000, -1), 0);
  EXPECT_EQ(h.x->num_candits, 4);
  EXPECT_EQ(xlu_set_ipar(h.x, 1005, 1), 0);
  EXPECT_EQ(h.x->mem_exp, 5);
  EXPECT_EQ(xlu_set_ipar(h.x, 1001, 0), 0);
  EXPECT_EQ(h.x->max_updates, 0);
  EXPECT_EQ(xlu_set_ipar(h.x, 1006, 0), 2011);
  EXPECT_EQ(xlu_set_ipar(nullptr, 1000, 1), 2010);
  EXPECT_EQ(xlu_set_dpar(h.x, 1101, -1), 0);
  EXPECT_EQ(h.x->eps_nonz, 2.220446049250313e-16);
  EXPECT_EQ(xlu_set_dpar(h.x, 1108, 1), 2011);
  int v = 0;
  // v starts at 0, so the -1 read back must have been written by this call.
  EXPECT_EQ(xlu_get_iinfo(h.x, 3007, &v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(xlu_get_iinfo(h.x, 3015, &v), -1);
  EXPECT_EQ(xlu_get_info(h.x, 3004, &v), -1);
  EXPECT_EQ(xlu_num_spsize(h.x), 0);
  EXPECT_EQ(xlu_num_lnonz(h.x), -1);  // no factors yet
}

TEST(Xlu, InterfaceRoutesOnlyRankAndStatus) {
  glp_lu g;
  g.lucore = LU_CORE_XLU;
  EXPECT_EQ(ZQI_lu_create(&g), 2029);
  EXPECT_EQ(g.xlu, nullptr);
  EXPECT_EQ(ZQI_lu_stat(&g), 5);
  EXPECT_EQ(ZQI_lu_get_rank(&g), 0);
  int code = -1;
  EXPECT_EQ(xlu_create(&g, &code), nullptr);
}

TEST(Xlu, DoesNotReplaceTheCLibraryRandomGenerator) {
  // The engine's generator has a private name; drand48 stays the C library's.
  srand48(7);
  for (int k = 0; k < 20; ++k) {
    double d = drand48();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  EXPECT_GE(xlu_rand48(), 0.0);
}

struct LogCapture {
  std::string text;
  // The model pointer is really a LogCapture, cast by the test, and is only cast back here. It
  // must never be read as a model.
  static void log(ZQmodel *m, const char *t) { reinterpret_cast<LogCapture *>(m)->text += t; }
};

TEST(Xlu, SingularBasesEndWithTheirMessages) {
  // Both bases lose one of three pivots, the first through an empty column, the second through a
  // 1e-9 entry. The number in the message tells the two endings apart.
  struct {
    std::vector<std::vector<double>> cols;
    const char *msg;
    int rank;
  } cases[] = {
      {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, "singular matrix(0). xlu->rank deficiency = 1", 2},
      {{{1, 0, 0}, {0, 1e-9, 0}, {0, 0, 1}}, "singular matrix(1). xlu->rank deficiency = 1", 2},
  };
  for (auto &c : cases) {
    std::vector<std::vector<int>> ind(3);
    std::vector<std::vector<double>> val(3);
    std::vector<lu_spcol> cols(3);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i)
        if (c.cols[j][i] != 0.0) {
          ind[j].push_back(i);
          val[j].push_back(c.cols[j][i]);
        }
      // The pointers are taken only after the column's last push_back, which could have moved its
      // storage.
      cols[j].len = static_cast<int>(ind[j].size());
      cols[j].ind = ind[j].data();
      cols[j].val = val[j].data();
    }
    LogCapture cap;
    // Declared before the handle, so the log target and the owner outlive the engine.
    glp_lu owner;
    owner.model = reinterpret_cast<ZQmodel *>(&cap);
    owner.lusrv.log = LogCapture::log;
    XluHandle h(3, &owner);
    h.x->print_level = 1;
    int basis[3] = {0, 1, 2};
    EXPECT_EQ(xlufac(h.x, 3, cols.data(), basis, 0), 1);
    EXPECT_EQ(xlu_get_rank(h.x), c.rank);
    EXPECT_EQ(xlu_get_lu_stat(h.x), 1);
    EXPECT_NE(cap.text.find(c.msg), std::string::npos) << cap.text;
    // A right-hand side outside the range of B is inconsistent.
    double v[3] = {0, 1, 0};
    int ix[3] = {0, 1, 2}, cnt = 3;
    v[0] = 1;
    v[2] = 1;
    // v is now all ones. Row 1 of the first basis has no entry that could produce its 1, and the
    // second has only the 1e-9 that was not counted in the rank.
    EXPECT_EQ(xlu_sftran(h.x, 3, v, ix, &cnt, 0), 3);
  }
}

class XluNetlib : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = data_dir() + "/netlib/sc50a.mps.gz";
    if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
    ColMatrix A;
    ASSERT_TRUE(read_mps_columns(path, &A));
    cs.build(A);
    // Tries up to 20 bases and keeps the first that the dense solver can solve, so that the
    // reference exists. The solution x itself is not used.
    for (unsigned t = 0; t < 20; ++t) {
      basis = random_basis(cs, cs.m / 2, 3 + t);
      std::vector<double> x;
      if (dense_solve(dense_basis(cs, basis), cs.m, std::vector<double>(cs.m, 1.0), false, &x))
        break;
    }
  }
  ColumnSource cs;
  std::vector<int> basis;
};

TEST_F(XluNetlib, SolvesAgreeWithDenseReferenceBeforeAndAfterUpdates) {
  int m = cs.m;
  XluHandle h(m);
  ASSERT_EQ(xlufac(h.x, m, cs.col.data(), basis.data(), 0), 0);
  EXPECT_EQ(xlu_get_lu_stat(h.x), 0);
  EXPECT_EQ(h.x->nok, 1);
  std::mt19937 rng(3);
  // Captures by reference, so each call rebuilds B from the basis as exchanged so far. An ASSERT
  // in here leaves only the lambda, not the test.
  auto check = [&](const char *when) {
    std::vector<double> B = dense_basis(cs, basis);
    std::vector<double> b(m, 0.0);
    // Two draws may hit the same row; the later value then replaces the earlier, leaving fewer
    // than four nonzeros.
    for (int k = 0; k < 4; ++k) b[rng() % m] = 1.0 + k;
    std::vector<double> xf, xb;
    ASSERT_TRUE(dense_solve(B, m, b, false, &xf));
    ASSERT_TRUE(dense_solve(B, m, b, true, &xb));
    std::vector<double> val(m), dv = b;
    std::vector<int> ind(m);
    int cnt = 0;
    for (int i = 0; i < m; ++i)
      if (b[i] != 0) {
        ind[cnt] = i;
        val[cnt++] = b[i];
      }
    // The solve overwrites val, ind and cnt with the result, which can have more entries than b;
    // hence the arrays of length m and the refill before sbtran.
    ASSERT_EQ(xlu_sftran(h.x, m, val.data(), ind.data(), &cnt, 0), 0);
    std::vector<double> got(m, 0.0);
    for (int k = 0; k < cnt; ++k) got[ind[k]] = val[k];
    EXPECT_LT(max_rel_diff(got, xf), 1e-9) << when << " sftran";
    cnt = 0;
    for (int i = 0; i < m; ++i)
      if (b[i] != 0) {
        ind[cnt] = i;
        val[cnt++] = b[i];
      }
    ASSERT_EQ(xlu_sbtran(h.x, m, val.data(), ind.data(), &cnt), 0);
    // Scattering writes only the listed positions, so values left from the first solve would pass
    // for results.
    std::fill(got.begin(), got.end(), 0.0);
    for (int k = 0; k < cnt; ++k) got[ind[k]] = val[k];
    EXPECT_LT(max_rel_diff(got, xb), 1e-9) << when << " sbtran";
  };
  check("after factorisation");
  std::vector<double> dv(m, 1.0), ref;
  ASSERT_TRUE(dense_solve(dense_basis(cs, basis), m, dv, false, &ref));
  ASSERT_EQ(xlu_dftran(h.x, m, dv.data()), 0);
  EXPECT_LT(max_rel_diff(dv, ref), 1e-9);

  int done = 0;
  for (int it = 0; it < 200 && done < 8; ++it) {
    int j = rng() % cs.n;
    // A column already in the basis would make it singular if entered twice, as would an empty
    // one.
    if (std::find(basis.begin(), basis.end(), j) != basis.end() || cs.col[j].len == 0) continue;
    std::vector<double> val(m);
    std::vector<int> ind(m);
    int cnt = cs.col[j].len;
    for (int e = 0; e < cnt; ++e) {
      ind[e] = cs.col[j].ind[e];
      val[e] = cs.col[j].val[e];
    }
    // xupdate receives only a position, so the entering column must reach it through this solve,
    // made with last argument 1 where the plain solves pass 0. Keep other solves from coming
    // between the two.
    ASSERT_EQ(xlu_sftran(h.x, m, val.data(), ind.data(), &cnt, 1), 0);
    int p = -1;
    double best = 0;
    // The largest entry picks the leaving position. The new determinant is the old one times this
    // entry, so a nonzero pivot keeps the basis regular and a large one keeps it well conditioned.
    for (int k = 0; k < cnt; ++k)
      if (std::fabs(val[k]) > best) {
        best = std::fabs(val[k]);
        p = ind[k];
      }
    ASSERT_GE(p, 0);
    ASSERT_EQ(xupdate(h.x, p), 0);
    // Mirrors the exchange in the test's own list; without it the dense reference would still
    // describe the old basis.
    basis[p] = j;
    ++done;
    check("after updates");
  }
  EXPECT_EQ(xlu_eta_size(h.x), done);
  EXPECT_EQ(xlu_get_wfact(h.x, done, 0), 2);
}

TEST(XluTree, OrderedPositionSet) {
  // The set is shared state with no handle, so it is emptied before use and again at the end.
  xlu_tree_kill();
  for (int k : {5, 2, 8, 1, 3, 9, 2}) xlu_tree_add(k);
  std::vector<int> up, down;
  // A negative result ends the walk, so keys must not be negative. The second 2 added above
  // appears once.
  for (int k = xlu_tree_first(); k >= 0; k = xlu_tree_next()) up.push_back(k);
  EXPECT_EQ(up, (std::vector<int>{1, 2, 3, 5, 8, 9}));
  EXPECT_EQ(xlu_tree_del(2), 0);
  // Deleting an absent key returns the key itself, where a successful deletion returns 0.
  EXPECT_EQ(xlu_tree_del(4), 4);
  for (int k = xlu_tree_last(); k >= 0; k = xlu_tree_prev()) down.push_back(k);
  EXPECT_EQ(down, (std::vector<int>{9, 8, 5, 3, 1}));
  xlu_tree_kill();
  EXPECT_EQ(xlu_tree_first(), -1);
}

}  // namespace
