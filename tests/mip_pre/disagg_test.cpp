// The reductions of the row pass built on variable-bound rows of binaries:
// the disaggregation of z = x1 + x2 under z <= U y, and the binary-split
// elimination of a short equality's singleton column. Small working
// records show the rewritten rows; random fixed-charge models solved with
// the presolve off and on show that no point and no optimum is lost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "mip_pre_fixture.h"
#include "mip/presolve/mip_disagg.h"
#include "common/mip_fixture.h"
#include "mip/presolve/mip_row_pass.h"

namespace {

// A working record over dense rows with per-column bounds and types.
tarvo_test::DenseMip dense(int n, const std::vector<tarvo_test::DenseRow> &rows,
                           std::vector<double> lb, std::vector<double> ub,
                           std::vector<double> cost) {
  tarvo_test::DenseMip d = tarvo_test::make_dense_mip(n, 0, 1, rows, cost);
  d.lb = std::move(lb), d.ub = std::move(ub);
  return d;
}

// Row i of the working record as column -> coefficient over present columns.
std::map<int, double> row_of(MipKernel &k, int i) {
  std::map<int, double> r;
  for (auto [j, v] : k.row(i))
    if (k.present(j) && v != 0.0) r[j] = v;
  return r;
}

void prepare(MipKernel &k) {
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
}

// Columns x1 = 0, x2 = 1, z = 2, y = 3; x1, x2 in [0, 5], z in [0, 10].
struct VubCase {
  const char *what;
  std::vector<double> eq;  // the equality row over x1, x2, z
  std::vector<double> vub; // z's variable-bound row
  double vub_rhs;
  bool eliminated;                          // z leaves
  std::map<int, double> row0, row1;         // rows afterwards (when eliminated)
  double rhs0, rhs1;
};

TEST(Disaggregation, VariableUpperBoundSplitsOverTheTwoColumns) {
  const std::vector<VubCase> cases = {
      {"z <= 10 y", {-1, -1, 1, 0}, {0, 0, 1, -10}, 0, true, {{0, 1}, {3, -5}},
       {{1, 1}, {3, -5}}, 0, 0},
      {"z <= 10 (1 - y)", {-1, -1, 1, 0}, {0, 0, 1, 10}, 10, true, {{0, 1}, {3, 5}},
       {{1, 1}, {3, 5}}, 5, 5},
      {"x1 + x2 - z = 0 complements both and stops", {1, 1, -1, 0}, {0, 0, 1, -10}, 0, false,
       {}, {}, -10, 0},
  };
  for (const VubCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = dense(4, {{c.eq, 'E', 0}, {c.vub, 'L', c.vub_rhs}}, {0, 0, 0, 0},
                         {5, 5, 10, 1}, {-1, -1, 0, 3});
    MipKernel k(d, {false, false, false, true}, 16);
    prepare(k);
    const int before = k.stack()->inuse;
    const int r = mip_disagg_vub(&k.pd, &k.ps, 0, 0, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(!k.present(2), c.eliminated);
    if (!c.eliminated) {
      EXPECT_GT(k.stack()->inuse, before);  // the complements were recorded
      EXPECT_NEAR(k.rhs[0], c.rhs0, 1e-12);
      EXPECT_EQ(k.rowtype[0], 0);
      continue;
    }
    EXPECT_EQ(row_of(k, 0), c.row0);
    EXPECT_EQ(row_of(k, 1), c.row1);
    EXPECT_EQ(k.rowtype[0], 1);
    EXPECT_EQ(k.rowtype[1], 1);
    EXPECT_NEAR(k.rhs[0], c.rhs0, 1e-12);
    EXPECT_NEAR(k.rhs[1], c.rhs1, 1e-12);
    EXPECT_EQ(k.colcnt[0], 1);
    EXPECT_EQ(k.colcnt[3], 2);
    // z comes back from the two flows.
    std::vector<double> xr = {2, 3, 0, 1}, x(4, 0.0);
    int status = -1;
    mip_undo_pre_stack(k.stack(), nullptr, x.data(), xr.data(), &status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(x[2], 5.0, 1e-12);
  }
}

// -x1 - x2 - z = 0 makes z <= 0, so z <= 10 y binds nothing: splitting
// it into x1 <= 5 y and x2 <= 5 y would cut off every point with y = 0
// and positive flows. The row is left as it is.
TEST(Disaggregation, NonPositiveZIsNotTiedToTheBinary) {
  const auto d = dense(4, {{{-1, -1, -1, 0}, 'E', 0}, {{0, 0, 1, -10}, 'L', 0}},
                       {0, 0, -10, 0}, {5, 5, 10, 1}, {-1, -1, 0, 3});
  MipKernel k(d, {false, false, false, true}, 16);
  prepare(k);
  EXPECT_EQ(mip_disagg_vub(&k.pd, &k.ps, 0, 0, 1), 0);
  EXPECT_TRUE(k.present(2));
  EXPECT_EQ(row_of(k, 0), (std::map<int, double>{{0, -1}, {1, -1}, {2, -1}}));
}

// x1 - x2 - z = 0 with x1 in [0, 20], x2 in [0, 5], z in [0, 10] and
// z <= 10 y: the row does not imply z's bounds. When neither cost gains
// from raising x1 and x2 together, some optimum has one of them at 0, so
// x1 needs at most 10 (x2 at 0, z at 10) and x2 nothing (x1 at 0, z at 0).
// A cost that gains from raising them leaves x2's bound alone.
TEST(Disaggregation, CostsLowerTheUpperBoundsOfBothColumns) {
  struct Case {
    const char *what;
    double c1, c2;
    double ub2;  // x2's upper bound afterwards
  } cases[] = {
      {"both costs against raising them", 1, 2, 0},
      {"x2 gains from rising", 1, -2, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = dense(4, {{{1, -1, -1, 0}, 'E', 0}, {{0, 0, 1, -10}, 'L', 0}}, {0, 0, 0, 0},
                         {20, 5, 10, 1}, {c.c1, c.c2, 0, 3});
    MipKernel k(d, {false, false, false, true}, 16);
    prepare(k);
    EXPECT_EQ(mip_disagg_vub(&k.pd, &k.ps, 0, 0, 1), 1);
    EXPECT_EQ(k.ub[1], c.ub2);
    EXPECT_TRUE(k.present(2));
  }
}

// z's third row takes x1 and x2 in its place.
TEST(Disaggregation, OtherRowsOfZTakeBothColumns) {
  // Columns x1, x2, z, y, w: z - x1 - 2 x2 = 0, z <= 12 y, z + w <= 9.
  const auto d = dense(5,
                       {{{-1, -2, 1, 0, 0}, 'E', 0},
                        {{0, 0, 1, -12, 0}, 'L', 0},
                        {{0, 0, 1, 0, 1}, 'L', 9}},
                       {0, 0, 0, 0, 0}, {4, 4, 12, 1, 5}, {-1, -1, 0, 3, -1});
  MipKernel k(d, {false, false, false, true, false}, 16);
  prepare(k);
  ASSERT_EQ(mip_disagg_vub(&k.pd, &k.ps, 0, 0, 1), 1);
  EXPECT_FALSE(k.present(2));
  EXPECT_EQ(row_of(k, 2), (std::map<int, double>{{0, 1}, {1, 2}, {4, 1}}));
  EXPECT_EQ(row_of(k, 0), (std::map<int, double>{{0, 1}, {3, -4}}));
  EXPECT_EQ(row_of(k, 1), (std::map<int, double>{{1, 1}, {3, -4}}));
  EXPECT_EQ(k.colcnt[0], 2);
  EXPECT_EQ(k.colcnt[1], 2);
}

// Columns x0 (the singleton), then the row's others, y last.
struct SplitCase {
  const char *what;
  tarvo_test::DenseMip d;
  std::vector<bool> ints;
  bool eliminated;             // x0 leaves
  bool row_deleted;            // row 0 goes with it
  std::map<int, double> row0;  // row 0 afterwards when rewritten
  double rhs0;
};

TEST(BinarySplit, SingletonBoundsImpliedCaseByCase) {
  std::vector<SplitCase> cases;
  // x0 - x1 - x2 + 2y = 0, x1 <= 3y, x2 <= 3y: y = 0 gives x0 = 0, y = 1
  // gives x0 in [-2, 4]; the bounds alone do not imply x0 <= 4.
  cases.push_back({"implied in both cases",
                   dense(4,
                         {{{1, -1, -1, 2}, 'E', 0},
                          {{0, 1, 0, -3}, 'L', 0},
                          {{0, 0, 1, -3}, 'L', 0}},
                         {-2, 0, 0, 0}, {4, 3, 3, 1}, {1, -1, -1, 2}),
                   {false, false, false, true},
                   true,
                   true,
                   {},
                   0});
  // x0 + w - x1 - 4y = 0, x1 <= 6y: y = 1 implies x0 in [0, 10]; y = 0
  // pins w at 0 and then x0 at 0. The row becomes w <= 4 y.
  cases.push_back({"one case pins a column",
                   dense(4, {{{1, 1, -1, -4}, 'E', 0}, {{0, 0, 1, -6}, 'L', 0}},
                         {0, 0, 0, 0}, {10, 4, 6, 1}, {1, -1, -1, 2}),
                   {false, false, false, true},
                   true,
                   false,
                   {{1, 1}, {3, -4}},
                   0});
  // x0 - w - x1 + 4y = 0 with x1 <= 6 (1 - y): y = 0 implies x0 in
  // [0, 10]; y = 1 pins w at its upper bound 4, then x0 at 0. The row
  // becomes (4 - w) <= 4 (1 - y).
  cases.push_back({"complemented binary",
                   dense(4, {{{1, -1, -1, 4}, 'E', 0}, {{0, 0, 1, 6}, 'L', 6}},
                         {0, 0, 0, 0}, {10, 4, 6, 1}, {1, 1, -1, 2}),
                   {false, false, false, true},
                   true,
                   false,
                   {{1, -1}, {3, 4}},
                   0});
  // Two binaries that occur elsewhere: left alone.
  cases.push_back({"two shared binaries",
                   dense(5,
                         {{{1, -1, -1, 2, 1}, 'E', 0},
                          {{0, 1, 0, -3, 0}, 'L', 0},
                          {{0, 0, 1, 0, -3}, 'L', 0}},
                         {-2, 0, 0, 0, 0}, {4, 3, 3, 1, 1}, {1, -1, -1, 2, 2}),
                   {false, false, false, true, true},
                   false,
                   false,
                   {},
                   0});
  // An integer singleton is not eliminated: the row would no longer
  // hold its integrality.
  cases.push_back({"integer singleton",
                   dense(4,
                         {{{1, -1, -1, 2}, 'E', 0},
                          {{0, 1, 0, -3}, 'L', 0},
                          {{0, 0, 1, -3}, 'L', 0}},
                         {-2, 0, 0, 0}, {4, 3, 3, 1}, {1, -1, -1, 2}),
                   {true, false, false, true},
                   false,
                   false,
                   {},
                   0});
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints, 16);
    prepare(k);
    disagg_work w;
    const int r = mip_binary_split(&k.pd, &k.ps, 0, &w);
    EXPECT_EQ(r, c.eliminated ? 1 : 0);
    EXPECT_EQ(!k.present(0), c.eliminated);
    EXPECT_EQ(!k.row_on(0), c.row_deleted);
    for (int j = 0; j < k.n; ++j) EXPECT_EQ(k.colmarks_v[j], 0) << "mark left on " << j;
    if (c.eliminated && !c.row_deleted) {
      EXPECT_EQ(row_of(k, 0), c.row0);
      EXPECT_EQ(k.rowtype[0], 1);
      EXPECT_NEAR(k.rhs[0], c.rhs0, 1e-12);
    }
  }
}

}  // namespace

namespace mippre_test {
namespace {

// Fixed-charge models: continuous flows x in [l, u] switched by binaries
// (x <= U y, sometimes x <= U (1 - y) or x >= L y), equalities over two to
// four flows and a binary, and a few general rows; many carry the two
// shapes the reductions look for: z = a1 x1 + a2 x2 over two flows of
// their own with z <= U y, and an equality over a continuous column of its
// own, a binary and flows that binary switches.
Spec fixed_charge_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> nbin(1, 3), nflow(3, 6), coef(-3, 3), pick(0, 9), ub(1, 6);
  Spec s;
  const int nb = nbin(rng), nf = nflow(rng);
  const bool disagg = pick(rng) < 5, split = pick(rng) < 5;
  const int n = nb + nf + (disagg ? 3 : 0) + (split ? 1 : 0);
  const int zc = nf + nb, sc = nf + nb + (disagg ? 3 : 0);  // gadget columns
  auto add_col = [&](char type, double lo, double hi, double c) {
    s.types += type, s.lb.push_back(lo), s.ub.push_back(hi), s.cost.push_back(c);
  };
  for (int j = 0; j < nf; ++j)
    add_col(pick(rng) < 2 ? 'I' : 'C', pick(rng) < 2 ? -1 : 0, ub(rng),
            coef(rng) + 0.5 * (pick(rng) < 5));
  for (int j = 0; j < nb; ++j) add_col('B', 0, 1, coef(rng) + 2);
  if (disagg) {
    add_col('C', 0, 2 * ub(rng), coef(rng) * 0.5);                        // z
    add_col('C', pick(rng) < 2 ? 1 : 0, ub(rng), coef(rng) + 0.5);        // x1
    add_col('C', 0, ub(rng), coef(rng) - 0.5);                            // x2
  }
  if (split) add_col('C', pick(rng) < 3 ? -2 : 0, ub(rng) + 2, coef(rng) + 0.5);
  auto row = [&]() { return std::vector<double>(n, 0.0); };
  auto push = [&](const std::vector<double> &r, char sense, double rhs) {
    s.rows.push_back(r), s.sense += sense, s.rhs.push_back(rhs);
  };
  auto some_bin = [&]() { return nf + std::uniform_int_distribution<int>(0, nb - 1)(rng); };
  for (int j = 0; j < nf; ++j) {
    if (pick(rng) < 3) continue;
    std::vector<double> r = row();
    const double U = std::min<double>(s.ub[j], ub(rng));
    const int y = some_bin(), form = pick(rng);
    r[j] = 1;
    if (form < 6) r[y] = -U, push(r, 'L', 0);
    else if (form < 8) r[y] = U, push(r, 'L', U);
    else r[y] = -1, push(r, 'G', 0);
  }
  const int neq = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int e = 0; e < neq; ++e) {
    std::vector<double> r = row();
    const int len = std::uniform_int_distribution<int>(2, 4)(rng);
    for (int t = 0; t < len; ++t)
      r[std::uniform_int_distribution<int>(0, nf - 1)(rng)] =
          t == 0 ? 1 : (pick(rng) < 7 ? -1 : coef(rng));
    if (pick(rng) < 5) r[some_bin()] = coef(rng);
    push(r, 'E', pick(rng) < 7 ? 0 : coef(rng));
  }
  if (disagg) {
    std::vector<double> r = row();
    const int y = some_bin();
    const double U = pick(rng) < 7 ? s.ub[zc] : ub(rng);
    r[zc] = 1;
    if (pick(rng) < 7) r[y] = -U, push(r, 'L', 0);
    else r[y] = U, push(r, 'L', U);
    r = row();
    r[zc] = pick(rng) < 8 ? 1 : -1;
    r[zc + 1] = -(pick(rng) < 7 ? 1 : ub(rng));
    r[zc + 2] = -(pick(rng) < 7 ? 1 : ub(rng));
    if (pick(rng) < 2) r[zc + 1] = -r[zc + 1];
    push(r, 'E', pick(rng) < 8 ? 0 : coef(rng));
    if (pick(rng) < 5) {
      r = row();
      r[zc] = coef(rng) ? coef(rng) : 1;
      r[std::uniform_int_distribution<int>(0, nf - 1)(rng)] = coef(rng);
      push(r, pick(rng) < 5 ? 'L' : 'G', coef(rng) + 3);
    }
  }
  if (split) {
    std::vector<double> r = row();
    const int y = some_bin();
    r[sc] = pick(rng) < 7 ? 1 : -1;
    r[y] = coef(rng);
    const int len = std::uniform_int_distribution<int>(2, 3)(rng);
    for (int t = 0; t < len; ++t) {
      const int j = std::uniform_int_distribution<int>(0, nf - 1)(rng);
      r[j] = pick(rng) < 6 ? -1 : 1;
      if (pick(rng) < 7) {
        std::vector<double> v = row();
        v[j] = 1, v[y] = -s.ub[j];
        push(v, 'L', 0);
      }
    }
    push(r, 'E', pick(rng) < 7 ? 0 : coef(rng));
  }
  if (pick(rng) < 5) {
    std::vector<double> r = row();
    for (int j = 0; j < nf + nb; ++j) r[j] = pick(rng) < 4 ? coef(rng) : 0;
    push(r, pick(rng) < 5 ? 'L' : 'G', coef(rng) + 2);
  }
  s.objsense = pick(rng) < 6 ? ZQ_MIN : ZQ_MAX;
  return s;
}

// Through the whole solve with the presolve off and on (cuts, heuristics
// and the node presolve off, so that only the presolve differs): the same
// status and optimum, and the presolved point meets the loaded model.
// TARVO_HUNT_SEED and TARVO_HUNT_COUNT widen the family for a local run.
TEST_F(PresolvedSolve, FixedChargeModelsKeepTheirOptima) {
  const char *seed_env = std::getenv("TARVO_HUNT_SEED");
  const char *count_env = std::getenv("TARVO_HUNT_COUNT");
  std::mt19937 rng(seed_env ? static_cast<unsigned>(std::strtoul(seed_env, nullptr, 10)) : 24123);
  const int count = count_env ? std::atoi(count_env) : 1500;
  int optimal = 0;
  for (int t = 0; t < count; ++t) {
    const Spec s = fixed_charge_model(rng);
    int status[2] = {0, 0};
    double obj[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      fresh_model();
      ASSERT_EQ(load(s), 0) << "model " << t;
      for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                     ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
        ZQsetModelIntParameter(model_, id, 0);
      ASSERT_EQ(solve(pass ? 3070 : 0, &status[pass]), 0) << "model " << t << " pass " << pass;
      if (status[pass] != ZQ_STATUS_OPTIMAL) continue;
      obj[pass] = mip_obj();
      if (!pass) continue;
      const Loaded loaded = read_loaded(model_);
      const std::vector<double> x = mip_x();
      const Violation v = violation(loaded, x);
      ASSERT_LE(v.rows_bounds, 1e-6) << "model " << t;
      ASSERT_LE(v.integrality, 1e-6) << "model " << t;
    }
    ASSERT_EQ(status[1], status[0]) << "model " << t;
    if (status[0] != ZQ_STATUS_OPTIMAL) continue;
    ++optimal;
    ASSERT_NEAR(obj[1], obj[0], 1e-6) << "model " << t;
  }
  EXPECT_GT(optimal, count / 5);
}

// A fixed-charge hunt model (seed 73005, model 8072) whose presolved
// optimum is 0 where the true one is 2.75 (x3 = 1, x1 = 1, x2 = 2,
// x0 = 0.5). With the bound and coefficient stages (8) and the eliminator
// (16) on, row 0 is the partner row of three substitutions in turn: the
// first cancels x3 there, the second brings x3 back as a new entry, and the
// third must update that entry rather than the cancelled slot beside it.
// Once row 0 held two entries of x3 (2 and 1) and no other column, and the
// forcing-row test fixed x3 at 0.
TEST_F(PresolvedSolve, FixedChargeModelWithEliminatedRowKeepsItsOptimum) {
  Spec s;
  s.rows = {{1, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -2}, {-2, 1, -1, 2}, {0, 0, 0, 0}};
  s.sense = "LGLEL";
  s.rhs = {0, 0, 0, 0, 3};
  s.lb = {-1, 0, 0, 0};
  s.ub = {1, 2, 2, 1};
  s.cost = {2.5, -2.5, 2.5, -1};
  s.types = "CIIB";
  s.objsense = ZQ_MAX;
  for (const int level : {0, 3070}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
      ZQsetModelIntParameter(model_, id, 0);
    int status = 0;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), 2.75, 1e-6);
  }
}

}  // namespace
}  // namespace mippre_test
