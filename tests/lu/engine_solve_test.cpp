// Both live engines behind the LU interface on bases of netlib models:
// factorise, solve forward and backward with sparse and dense right-hand
// sides against a dense reference, and follow basis changes by updates until
// the engine advises a refactorisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "lu_fixture.h"

namespace {

using namespace lutest;

struct Case {
  const char *model;
  int mode;     // engine mode
  int updtype;  // slu update type (ignored by clu)
  unsigned seed;
};

std::string case_name(const testing::TestParamInfo<Case> &info) {
  return std::string(info.param.model) + "_mode" + std::to_string(info.param.mode) + "_upd" +
         std::to_string(info.param.updtype) + "_s" + std::to_string(info.param.seed);
}

class EngineSolve : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string path = data_dir() + "/netlib/" + GetParam().model + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
    ColMatrix A;
    ASSERT_TRUE(read_mps_columns(path, &A));
    cs.build(A);
  }

  // Sets up the work-record members for the engine and basis.
  void make(int mode, int updtype) { make_record(g, alpha, mode, updtype); }
  void make_record(glp_lu &r, std::unique_ptr<Vec> &col, int mode, int updtype) {
    r.m = cs.m;
    r.n = cs.n;
    r.nnz = cs.nnz();
    r.col = cs.col.data();
    r.rbas = basis.data();
    r.lucore = mode;
    r.luupdtype = updtype;
    r.refactfrq = 60;
    r.refactmin = 10;
    r.aijeps = 1e-13;
    col = std::make_unique<Vec>(cs.m);
    r.svec_m1 = &col->v;
  }

  void check_solves(std::mt19937 &rng, const char *when) {
    int m = cs.m;
    std::vector<double> B = dense_basis(cs, basis);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<double> b(m, 0.0);
      bool sparse = trial % 2 == 0;
      if (sparse) {
        for (int k = 0; k < 3; ++k) b[rng() % m] = u(rng);
      } else {
        for (double &v : b) v = u(rng);
      }
      for (int transposed = 0; transposed < 2; ++transposed) {
        std::vector<double> ref;
        ASSERT_TRUE(dense_solve(B, m, b, transposed, &ref)) << when;
        Vec rhs(m), res(m);
        if (sparse) {
          rhs.set_sparse(b);
        } else {
          rhs.set_dense(b);
        }
        if (transposed) {
          ZQI_lu_btran(&g, &rhs.v, &res.v);
        } else {
          ZQI_lu_ftran(&g, &rhs.v, &res.v, 0);
        }
        EXPECT_EQ(res.v.ndense + res.v.nsparse, 1);
        EXPECT_LT(max_rel_diff(res.dense(m), ref), 1e-8)
            << when << (transposed ? " btran" : " ftran") << (sparse ? " sparse" : " dense");
        if (transposed)
          check_take(b, sparse, res, rng() % m, when);
        else
          check_ftran_take(b, sparse, res, when);
      }
    }
  }

  // The backward solve of b taken straight into a dense array (one entry,
  // at row `held`, there before): the array, its list and the result's
  // count and row list are bit for bit what taking the packed result
  // `plain` of the same solve gives, and the engine's work vectors are left
  // clear (the plain solve again gives the same bits). A dense right-hand
  // side or another engine is declined with nothing done.
  void check_take(const std::vector<double> &b, bool sparse, const Vec &plain, int held,
                  const char *when) {
    const int m = cs.m;
    Vec rhs(m), res(m);
    if (sparse) {
      rhs.set_sparse(b);
    } else {
      rhs.set_dense(b);
    }
    std::vector<double> dst(m, 0.0), want(m, 0.0);
    std::vector<int> dind(m + 1, -1), wind(m + 1, -1);
    dst[held] = want[held] = 0.5;
    dind[0] = wind[0] = held;
    const int top = ZQI_lu_btran_take(&g, &rhs.v, &res.v, dst.data(), dind.data(), 1);
    if (!sparse || g.lucore != LU_CORE_SLU || plain.v.nnz < 0) {
      EXPECT_EQ(top, -1) << when;
      EXPECT_EQ(dst, want) << when;
      return;
    }
    int wtop = 1;
    for (int k = 0; k < plain.v.nnz; ++k) {
      const int i = plain.v.ind[k];
      const double v = plain.v.xval ? plain.v.xval[i] : plain.v.val[k];
      if (v == 0.0 || want[i] != 0.0) continue;
      want[i] = v;
      wind[wtop++] = i;
    }
    ASSERT_EQ(top, wtop) << when;
    ASSERT_EQ(res.v.nnz, plain.v.nnz) << when;
    EXPECT_EQ(std::memcmp(res.v.ind, plain.v.ind, sizeof(int) * plain.v.nnz), 0) << when;
    EXPECT_EQ(res.v.nsparse, 1) << when;
    EXPECT_EQ(std::memcmp(dst.data(), want.data(), sizeof(double) * m), 0) << when;
    EXPECT_TRUE(std::equal(dind.begin(), dind.begin() + top, wind.begin())) << when;
    {
      // Into an array the caller vouches is clear (zeros of either sign,
      // nothing listed): the same values bit for bit and the same list as
      // the packed result's taking, every other entry still a zero.
      Vec crhs(m), cres(m);
      crhs.set_sparse(b);
      std::vector<double> clr(m, 0.0), cwant(m, 0.0);
      for (int i = 0; i < m; i += 3) clr[i] = -0.0;
      std::vector<int> cind(m + 1, -1), cwind;
      const int ctop =
          ZQI_lu_btran_take(&g, &crhs.v, &cres.v, clr.data(), cind.data(), 0, /*dst_clear=*/true);
      for (int k = 0; k < plain.v.nnz; ++k) {
        const int i = plain.v.ind[k];
        const double v = plain.v.xval ? plain.v.xval[i] : plain.v.val[k];
        if (v == 0.0 || cwant[i] != 0.0) continue;
        cwant[i] = v;
        cwind.push_back(i);
      }
      ASSERT_EQ(ctop, static_cast<int>(cwind.size())) << when;
      EXPECT_EQ(cres.v.nnz, plain.v.nnz) << when;
      EXPECT_TRUE(std::equal(cwind.begin(), cwind.end(), cind.begin())) << when;
      for (int i = 0; i < m; ++i) {
        if (cwant[i] != 0.0)
          EXPECT_EQ(std::memcmp(&clr[i], &cwant[i], sizeof(double)), 0) << when << " row " << i;
        else
          EXPECT_EQ(clr[i], 0.0) << when << " row " << i;
      }
    }
    Vec again(m);
    rhs.set_sparse(b);
    ZQI_lu_btran(&g, &rhs.v, &again.v);
    ASSERT_EQ(again.v.nnz, plain.v.nnz) << when;
    EXPECT_EQ(std::memcmp(again.v.ind, plain.v.ind, sizeof(int) * plain.v.nnz), 0) << when;
    EXPECT_EQ(std::memcmp(again.v.val, plain.v.val, sizeof(double) * plain.v.nnz), 0) << when;
  }

  // The forward solve of b taken straight into a dense array, alone and as
  // the second of a pair (the first a unit column): the array and its list
  // are bit for bit what scattering the packed result `plain` in list order
  // gives, the first of the pair is the packed result its own solve gives,
  // and the work vectors are left clear (the plain solve again gives the
  // same bits). A dense right-hand side or another engine is declined.
  void check_ftran_take(const std::vector<double> &b, bool sparse, const Vec &plain,
                        const char *when) {
    const int m = cs.m;
    auto load = [&](Vec &v) {
      if (sparse)
        v.set_sparse(b);
      else
        v.set_dense(b);
    };
    std::vector<double> e(m, 0.0);
    e[m / 2] = 1.0;
    Vec first(m), first_plain(m);
    {
      Vec rhs(m);
      rhs.set_sparse(e);
      ZQI_lu_ftran(&g, &rhs.v, &first_plain.v, 0);
    }
    for (int pair = 0; pair < 2; ++pair) {
      Vec rhs(m), res(m), rhs1(m);
      load(rhs);
      rhs1.set_sparse(e);
      std::vector<double> dst(m, 0.0);
      std::vector<int> dind(m + 1, -1);
      const int len = pair ? ZQI_lu_ftran2_take(&g, &rhs1.v, &first.v, &rhs.v, &res.v, 0,
                                                dst.data(), dind.data())
                           : ZQI_lu_ftran_take(&g, &rhs.v, &res.v, 0, dst.data(), dind.data());
      if (!sparse || g.lucore != LU_CORE_SLU || plain.v.nnz < 0) {
        EXPECT_EQ(len, -1) << when;
        EXPECT_EQ(dst, std::vector<double>(m, 0.0)) << when;
        continue;
      }
      std::vector<double> want(m, 0.0);
      for (int k = 0; k < plain.v.nnz; ++k) want[plain.v.ind[k]] = plain.v.val[k];
      ASSERT_EQ(len, plain.v.nnz) << when << " pair " << pair;
      EXPECT_EQ(res.v.nnz, plain.v.nnz) << when;
      EXPECT_EQ(std::memcmp(dst.data(), want.data(), sizeof(double) * m), 0) << when;
      EXPECT_EQ(std::memcmp(dind.data(), plain.v.ind, sizeof(int) * len), 0) << when;
      if (pair) {
        ASSERT_EQ(first.v.nnz, first_plain.v.nnz) << when;
        EXPECT_EQ(std::memcmp(first.v.val, first_plain.v.val, sizeof(double) * first.v.nnz), 0)
            << when;
      } else {
        // Into an array the caller vouches holds +0 everywhere: the same
        // bits in every entry and the same list.
        Vec crhs(m), cres(m);
        load(crhs);
        std::vector<double> clr(m, 0.0);
        std::vector<int> cind(m + 1, -1);
        const int clen = ZQI_lu_ftran_take(&g, &crhs.v, &cres.v, 0, clr.data(), cind.data(),
                                           /*dst_clear=*/true);
        ASSERT_EQ(clen, len) << when;
        EXPECT_EQ(std::memcmp(clr.data(), want.data(), sizeof(double) * m), 0) << when;
        EXPECT_EQ(std::memcmp(cind.data(), plain.v.ind, sizeof(int) * len), 0) << when;
      }
      Vec again(m);
      load(rhs);
      ZQI_lu_ftran(&g, &rhs.v, &again.v, 0);
      ASSERT_EQ(again.v.nnz, plain.v.nnz) << when;
      EXPECT_EQ(std::memcmp(again.v.val, plain.v.val, sizeof(double) * plain.v.nnz), 0) << when;
    }
  }

  // A random basis that the dense reference finds nonsingular.
  void pick_basis(unsigned seed) {
    for (unsigned t = 0; t < 20; ++t) {
      basis = random_basis(cs, cs.m / 2, seed + 101 * t);
      std::vector<double> x;
      if (dense_solve(dense_basis(cs, basis), cs.m, std::vector<double>(cs.m, 1.0), false, &x))
        break;
    }
  }

  // A random structural column not in the basis enters at the row of its
  // largest entry: the engine's update code (-1 when the column drawn does
  // not suit).
  int update_once(std::mt19937 &rng, std::vector<char> &inbasis) {
    int j = rng() % cs.n;
    if (inbasis[j] || cs.col[j].len == 0) return -1;
    Vec a(cs.m);
    std::vector<double> aj(cs.m, 0.0);
    for (int e = 0; e < cs.col[j].len; ++e) aj[cs.col[j].ind[e]] = cs.col[j].val[e];
    a.set_sparse(aj);
    ZQI_lu_ftran(&g, &a.v, &alpha->v, 1);
    std::vector<double> al = alpha->dense(cs.m);
    int p = -1;
    double best = 0;
    for (int i = 0; i < cs.m; ++i)
      if (std::fabs(al[i]) > best) {
        best = std::fabs(al[i]);
        p = i;
      }
    if (p < 0 || best < 1e-3) return -1;
    g.pivi = p;
    g.pivcoe = al[p];
    g.pivdir = 0;
    g.pivnz = alpha->v.nnz < 0 ? cs.m : alpha->v.nnz;
    int urc = ZQI_lu_update(&g);
    inbasis[basis[p]] = 0;
    inbasis[j] = 1;
    basis[p] = j;
    g.nupd += 1;
    return urc;
  }

  ColumnSource cs;
  std::vector<int> basis;
  glp_lu g;
  std::unique_ptr<Vec> alpha;
};

TEST_P(EngineSolve, FactoriseSolveAndUpdateUntilAdvised) {
  const Case &c = GetParam();
  std::mt19937 rng(c.seed);
  pick_basis(c.seed);
  make(c.mode, c.updtype);
  ASSERT_EQ(ZQI_lu_create(&g), 0);
  if (c.mode == LU_CORE_SLU) {
    ASSERT_EQ(ZQI_lu_set_ipar(&g, 1003, c.updtype), 0);
  }
  ASSERT_EQ(ZQI_lu_stat(&g), 5);
  ASSERT_EQ(ZQI_lu_fact(&g), 0);
  EXPECT_EQ(ZQI_lu_stat(&g), 0);
  EXPECT_EQ(ZQI_lu_get_rank(&g), cs.m);
  check_solves(rng, "after factorisation");

  std::vector<char> inbasis(cs.n + cs.m, 0);
  for (int j : basis) inbasis[j] = 1;
  int updates = 0, refacts = 0;
  for (int it = 0; it < 150 && refacts < 2; ++it) {
    const int urc = update_once(rng, inbasis);
    if (urc == -1) continue;
    ++updates;
    if (urc != 0 || ZQI_lu_get_wfact(&g) != 0) {
      ASSERT_EQ(ZQI_lu_fact(&g), 0) << "refactorisation after " << updates << " updates";
      g.nupd = 0;
      ++refacts;
    }
    if (updates % 7 == 0) check_solves(rng, "after updates");
  }
  EXPECT_GT(updates, 10);
  check_solves(rng, "at the end");
  ZQI_lu_delete(&g);
}

// The log-sum condition estimate is taken from the factors when it is first
// read. Read after updates, after a factorisation that failed and after the
// engine was released, it is still the figure of the last factorisation that
// succeeded, as read straight after that factorisation.
TEST_P(EngineSolve, LogSumEstimateReadLaterIsThatOfTheFactorisation) {
  const Case &c = GetParam();
  if (c.mode != LU_CORE_SLU) GTEST_SKIP() << "only slu gives a log-sum estimate of its pivots";
  std::mt19937 rng(c.seed);
  pick_basis(c.seed);
  make(c.mode, c.updtype);
  ASSERT_EQ(ZQI_lu_create(&g), 0);
  ASSERT_EQ(ZQI_lu_set_ipar(&g, 1003, c.updtype), 0);
  ASSERT_EQ(ZQI_lu_fact(&g), 0);
  const double first = ZQI_lu_get_condest(&g, 4);
  EXPECT_EQ(ZQI_lu_cond4est(&g), first);
  EXPECT_EQ(ZQI_lu_cond4est(&g), first);

  // Read only after updates (those that replace pivots change the current
  // estimate).
  ASSERT_EQ(ZQI_lu_fact(&g), 0);
  const double factored = ZQI_lu_get_condest(&g, 4);
  std::vector<char> inbasis(cs.n + cs.m, 0);
  for (int j : basis) inbasis[j] = 1;
  int updates = 0;
  for (int it = 0; it < 200 && updates < 4; ++it) {
    const int urc = update_once(rng, inbasis);
    if (urc == -1) continue;
    ASSERT_EQ(urc, 0);
    ++updates;
  }
  ASSERT_EQ(updates, 4);
  if (c.updtype == 1) {
    EXPECT_NE(ZQI_lu_get_condest(&g, 4), factored);  // the pivots moved
  }
  EXPECT_EQ(ZQI_lu_cond4est(&g), factored);

  // A factorisation that fails: the figure of the one before it.
  ASSERT_EQ(ZQI_lu_fact(&g), 0);
  const double before = ZQI_lu_get_condest(&g, 4);
  const std::vector<int> good = basis;
  basis[1] = basis[0];
  ASSERT_NE(ZQI_lu_fact(&g), 0);
  EXPECT_EQ(ZQI_lu_cond4est(&g), before);

  // The engine released before any read.
  basis = good;
  ASSERT_EQ(ZQI_lu_fact(&g), 0);
  const double last = ZQI_lu_get_condest(&g, 4);
  ZQI_lu_delete(&g);
  EXPECT_EQ(ZQI_lu_cond4est(&g), last);
}

// The entering column's forward solve kept for the update and taken straight
// into a dense array, alone and as the first of a pair, against a twin record
// on the same basis that solves it packed and takes it as the simplex does
// (zeros and rows already set passed over): through a run of updates and
// refactorisations the arrays, their lists and the counts agree bit for bit,
// the pair's second result is the packed one scattered, and later solves of
// the two records agree (a spike the take left stale would update the
// factors otherwise).
// Where the update keeps no spike of its own, or on another engine, the take
// is declined with nothing done.
TEST_P(EngineSolve, KeptColumnTakenAsThePackedSolveIsTaken) {
  const Case &c = GetParam();
  std::mt19937 rng(c.seed);
  pick_basis(c.seed);
  glp_lu twin;
  std::unique_ptr<Vec> twin_col;
  make(c.mode, c.updtype);
  make_record(twin, twin_col, c.mode, c.updtype);
  for (glp_lu *r : {&g, &twin}) {
    ASSERT_EQ(ZQI_lu_create(r), 0);
    if (c.mode == LU_CORE_SLU) {
      ASSERT_EQ(ZQI_lu_set_ipar(r, 1003, c.updtype), 0);
    }
    ASSERT_EQ(ZQI_lu_fact(r), 0);
  }
  const int m = cs.m;
  const bool takes = c.mode == LU_CORE_SLU && c.updtype == 1;
  std::uniform_real_distribution<double> u(-1, 1);
  // Both records solve b the same way and give the same bits.
  auto same_solves = [&](const char *when) {
    std::vector<double> b(m, 0.0);
    for (int k = 0; k < 4; ++k) b[rng() % m] = u(rng);
    for (int transposed = 0; transposed < 2; ++transposed) {
      Vec rhs(m), x(m), y(m);
      rhs.set_sparse(b);
      transposed ? ZQI_lu_btran(&g, &rhs.v, &x.v) : ZQI_lu_ftran(&g, &rhs.v, &x.v, 0);
      rhs.set_sparse(b);
      transposed ? ZQI_lu_btran(&twin, &rhs.v, &y.v) : ZQI_lu_ftran(&twin, &rhs.v, &y.v, 0);
      EXPECT_EQ(x.dense(m), y.dense(m)) << when << (transposed ? " btran" : " ftran");
    }
  };
  std::vector<char> inbasis(cs.n + cs.m, 0);
  for (int j : basis) inbasis[j] = 1;
  std::vector<double> aq(m), want(m);
  std::vector<int> aqind(m + 1), wind(m + 1);
  int updates = 0, taken = 0;
  for (int it = 0; it < 300 && updates < 40; ++it) {
    const int j = rng() % cs.n;
    if (inbasis[j] || cs.col[j].len == 0) continue;
    std::vector<double> aj(m, 0.0);
    for (int e = 0; e < cs.col[j].len; ++e) aj[cs.col[j].ind[e]] = cs.col[j].val[e];
    Vec a(m);
    a.set_sparse(aj);
    // Every other column is solved with a second right-hand side, as the
    // steepest-edge update does; that second result is taken into tau.
    const bool pair = it % 2 == 1;
    std::vector<double> b2(m, 0.0);
    for (int k = 0; k < 3; ++k) b2[rng() % m] = u(rng);
    Vec rhs2(m), res2(m), twin_res2(m);
    rhs2.set_sparse(b2);
    if (pair)
      ZQI_lu_ftran2(&g, &a.v, &alpha->v, &rhs2.v, &res2.v, 1);
    else
      ZQI_lu_ftran(&g, &a.v, &alpha->v, 1);
    std::fill(want.begin(), want.end(), 0.0);
    int wtop = 0;
    const svec &pc = alpha->v;
    for (int k = 0; k < (pc.nnz < 0 ? m : pc.nnz); ++k) {
      const int i = pc.nnz < 0 ? k : pc.ind[k];
      const double v = pc.nnz < 0 || pc.xval ? (pc.xval ? pc.xval[i] : pc.val[i]) : pc.val[k];
      if (v == 0.0 || want[i] != 0.0) continue;
      want[i] = v;
      wind[wtop++] = i;
    }
    std::fill(aq.begin(), aq.end(), 0.0);
    std::vector<double> tau(m, 0.0);
    std::vector<int> tauind(m + 1);
    a.set_sparse(aj);
    rhs2.set_sparse(b2);
    int len = pair ? ZQI_lu_ftran2_take(&twin, &a.v, &twin_col->v, &rhs2.v, &twin_res2.v, 1,
                                        tau.data(), tauind.data(), aq.data(), aqind.data())
                   : ZQI_lu_ftran_take(&twin, &a.v, &twin_col->v, 1, aq.data(), aqind.data());
    if (pair && len >= 0) {
      const int tlen = len;
      len = twin_col->v.nnz;
      ASSERT_EQ(tlen, res2.v.nnz);
      EXPECT_EQ(tau, res2.dense(m));
      EXPECT_EQ(std::memcmp(tauind.data(), res2.v.ind, sizeof(int) * tlen), 0);
    }
    if (!takes || pc.nnz < 0) {
      EXPECT_EQ(len, -1);
      EXPECT_EQ(aq, std::vector<double>(m, 0.0));
      EXPECT_EQ(tau, std::vector<double>(m, 0.0));
      if (pair)
        ZQI_lu_ftran2(&twin, &a.v, &twin_col->v, &rhs2.v, &twin_res2.v, 1);
      else
        ZQI_lu_ftran(&twin, &a.v, &twin_col->v, 1);
    } else {
      ASSERT_EQ(len, wtop) << "update " << updates;
      EXPECT_EQ(twin_col->v.nnz, pc.nnz);
      EXPECT_EQ(twin_col->v.nsparse, pc.nsparse);
      EXPECT_EQ(std::memcmp(aq.data(), want.data(), sizeof(double) * m), 0) << "update " << updates;
      EXPECT_TRUE(std::equal(aqind.begin(), aqind.begin() + len, wind.begin()));
      ++taken;
    }
    int p = -1;
    double best = 1e-3;
    for (int k = 0; k < wtop; ++k)
      if (std::fabs(want[wind[k]]) > best) {
        best = std::fabs(want[wind[k]]);
        p = wind[k];
      }
    if (p < 0) continue;
    int urc[2];
    int at = 0;
    for (glp_lu *r : {&g, &twin}) {
      r->pivi = p;
      r->pivcoe = want[p];
      r->pivdir = 0;
      r->pivnz = wtop;
      urc[at++] = ZQI_lu_update(r);
      r->nupd += 1;
    }
    ASSERT_EQ(urc[0], urc[1]);
    inbasis[basis[p]] = 0;
    inbasis[j] = 1;
    basis[p] = j;
    ++updates;
    ASSERT_EQ(ZQI_lu_get_wfact(&g), ZQI_lu_get_wfact(&twin));
    if (urc[0] != 0 || ZQI_lu_get_wfact(&g) != 0) {
      for (glp_lu *r : {&g, &twin}) {
        ASSERT_EQ(ZQI_lu_fact(r), 0);
        r->nupd = 0;
      }
    }
    if (updates % 5 == 0) same_solves("after updates");
  }
  EXPECT_GT(updates, 10);
  if (takes) {
    EXPECT_GT(taken, 10);
  }
  ZQI_lu_delete(&twin);
  ZQI_lu_delete(&g);
}

INSTANTIATE_TEST_SUITE_P(Netlib, EngineSolve,
                         testing::Values(Case{"afiro", 4, 1, 1}, Case{"sc50a", 4, 1, 2},
                                         Case{"adlittle", 4, 1, 3}, Case{"blend", 4, 1, 4},
                                         Case{"sc105", 4, 1, 5}, Case{"afiro", 4, 0, 6},
                                         Case{"adlittle", 4, 0, 7}, Case{"share2b", 4, 0, 8},
                                         Case{"afiro", 3, 1, 9}, Case{"sc50a", 3, 1, 10},
                                         Case{"adlittle", 3, 1, 11}, Case{"blend", 3, 1, 12},
                                         Case{"share2b", 3, 1, 13}),
                         case_name);

}  // namespace

// Random bases that the dense reference finds singular: slu reports state 1
// with the unpivoted positions; clu reports failure with status 4.
TEST(EngineSingular, RandomSingularBasesAreReported) {
  std::string path = data_dir() + "/netlib/adlittle.mps.gz";
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
  ColMatrix A;
  ASSERT_TRUE(read_mps_columns(path, &A));
  ColumnSource cs;
  cs.build(A);
  int found = 0;
  for (unsigned seed = 1; seed < 200 && found < 3; ++seed) {
    std::vector<int> basis = random_basis(cs, cs.m, seed);
    std::vector<double> x;
    if (dense_solve(dense_basis(cs, basis), cs.m, std::vector<double>(cs.m, 1.0), false, &x))
      continue;
    ++found;
    for (int mode : {LU_CORE_SLU, LU_CORE_CLU}) {
      glp_lu g;
      g.m = cs.m;
      g.n = cs.n;
      g.nnz = cs.nnz();
      g.col = cs.col.data();
      g.rbas = basis.data();
      g.lucore = mode;
      ASSERT_EQ(ZQI_lu_create(&g), 0);
      EXPECT_EQ(ZQI_lu_fact(&g), 1) << "mode " << mode << " seed " << seed;
      if (mode == LU_CORE_SLU) {
        EXPECT_EQ(ZQI_lu_stat(&g), 1);
        EXPECT_LT(ZQI_lu_get_rank(&g), cs.m);
        int cnt = -1;
        ZQI_lu_sing_num(&g, &cnt);
        EXPECT_GT(cnt, 0);
        int row = -2, col = -2;
        ZQI_lu_sing_idx(&g, &row, &col, 0);
        EXPECT_GE(row, 0);
        EXPECT_GE(col, 0);
        EXPECT_LT(col, cs.m);
      } else {
        EXPECT_EQ(ZQI_lu_stat(&g), 4);
        int cnt = -1;
        ZQI_lu_sing_num(&g, &cnt);
        EXPECT_EQ(cnt, 0);
        int row = 0, col = 0;
        EXPECT_EQ(ZQI_lu_sing_idx(&g, &row, &col, 0), 2009);
        EXPECT_EQ(row, -1);
      }
      ZQI_lu_delete(&g);
    }
  }
  EXPECT_GT(found, 0);
}
