// Zero-point trial of the root set-up: the point with the binaries off and
// the integers that may be 0 at 0 (continuous columns solved for) becomes a
// first incumbent when it holds. The searches keep the true optimum (found
// by enumerating the integer columns and solving each remaining LP) of the
// models that once went wrong with the trial, of the trial's relaxation as
// the LP presolve sees it, and of random small mixed models.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/hunt_env.h"
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"

namespace tarvo_test {
namespace {

class ZeroPoint : public BnbTest {
 protected:
  // Optimum of lp (all columns continuous) over the integer columns ints in
  // [lb, ub] by enumeration, one LP per combination; false when none is
  // feasible.
  static bool enumerate_lp(ZQmodel *lp, const std::vector<int> &ints, const std::vector<double> &lb,
                           const std::vector<double> &ub, int objsense, double *best) {
    std::vector<double> v(ints.size());
    bool found = false;
    for (size_t t = 0; t < ints.size(); ++t) v[t] = lb[t];
    for (;;) {
      ZQmodifyLowerBounds(lp, static_cast<int>(ints.size()), ints.data(), v.data());
      ZQmodifyUpperBounds(lp, static_cast<int>(ints.size()), ints.data(), v.data());
      int st = 0;
      if (ZQoptimize(lp, ZQ_METHOD_FREE, &st) == 0 &&
          (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)) {
        double obj = 0;
        ZQgetInfo(lp, ZQ_DINFO_POBJ, &obj);
        if (!found || (objsense < 0 ? obj > *best : obj < *best)) *best = obj;
        found = true;
      }
      size_t t = 0;
      for (; t < ints.size(); ++t) {
        if (v[t] < ub[t]) {
          v[t] += 1;
          break;
        }
        v[t] = lb[t];
      }
      if (t == ints.size()) return found;
    }
  }

  // The same for a dense model whose column types are given.
  bool enumerate(const DenseMip &d, const std::string &types, double *best) {
    int rc = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    EXPECT_EQ(load_dense_mip(lp, d, false), 0);
    ZQsetModelIntParameter(lp, ZQ_IPARAM_LP_PRELEVEL, 0);
    std::vector<int> ints;
    std::vector<double> lb, ub;
    for (int j = 0; j < d.n; ++j)
      if (types[static_cast<size_t>(j)] != 'C')
        ints.push_back(j), lb.push_back(d.lb[static_cast<size_t>(j)]), ub.push_back(d.ub[static_cast<size_t>(j)]);
    const bool found = enumerate_lp(lp, ints, lb, ub, d.objsense, best);
    ZQdeleteModel(&lp);
    return found;
  }

  // Presolve, cuts, heuristics and tree tightening off: the root set-up
  // (and its trial) and plain branching are all that act.
  void plain_search() {
    for (int id : {ZQ_IPARAM_MIP_PRELEVEL, ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE,
                   ZQ_IPARAM_MIP_HEULEVEL, ZQ_IPARAM_MIP_PRELEVEL_TREE})
      ASSERT_EQ(ZQsetModelIntParameter(model_, id, 0), 0);
  }
};

TEST_F(ZeroPoint, MixedModelKeepsItsOptimumWithAndWithoutPresolve) {
  std::vector<DenseRow> rows = {
      {{2, 0, 0, 0, 0, -4, -4, 2, 2}, 'G', 4},
      {{4, 0, 0, -3, 0, 0, 0, -2, 0}, 'L', 3},
      {{0, 2, 0, 2, 3, 0, 4, 0, 0}, 'E', 3},
      {{0, -3, 0, 3, -1, 0, 3, 0, 0}, 'G', 5},
  };
  DenseMip d = make_dense_mip(9, 0, 1, rows, {4, -2.5, -4, -1.5, 2.5, 3, 4, 1, 0}, -1);
  d.lb = {-2, -2, 0, -1, -1, 0, -1, 0, 0};
  d.ub = {-1, 0, 5, 2, 3, 1, 4, 1, 1};
  const std::string types = "ICICCBIIB";
  double want = 0;
  ASSERT_TRUE(enumerate(d, types, &want));
  ASSERT_EQ(load_dense_mip(model_, d, false), 0);
  ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
  for (const int pre : {0, 3070}) {
    SCOPED_TRACE(pre);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, pre);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6);
  }
}

// Maximisations with a continuous column of negative bounds in one equality
// row, searched with presolve, cuts, heuristics and tree tightening off: the
// trial's point (binaries off) is worse than the optimum, and the search
// must still find the optimum instead of closing its root at the trial's
// value (it once ended "optimal" at -1.5 and -4.5).
TEST_F(ZeroPoint, PlainSearchKeepsTheOptimumAfterTheTrial) {
  struct Case {
    const char *name;
    DenseMip d;
    std::string types;
  };
  DenseMip a = make_dense_mip(3, 0, 1, {{{-1, 1, -1}, 'E', 2}}, {0.75, 3, 0}, -1);
  a.lb = {-2, 0, 0}, a.ub = {-4.0 / 3.0, 1, 1};
  DenseMip b = make_dense_mip(4, 0, 1, {{{-3, 3, -3, 1}, 'E', -2}}, {-3, 4, -3, 2.25}, -1);
  b.lb = {0, 0, 0, -2}, b.ub = {1, 1, 1, -1.5};
  const Case cases[] = {{"three columns", a, "CII"}, {"four columns", b, "IIIC"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double want = 0;
    ASSERT_TRUE(enumerate(c.d, c.types, &want));
    int rc = 0;
    ZQdeleteModel(&model_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(load_dense_mip(model_, c.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, c.types.c_str()), 0);
    plain_search();
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6);
  }
}

// The trial's relaxation is solved with the LP presolve on. On this model
// (a minimisation, binaries and general integers with negative lower
// bounds, continuous columns in an equality row) the presolve once fixed a
// column by a domination test that read a row with a column already
// taken out but its share of the right-hand side still in: the trial's
// relaxation came back "optimal" at a point breaking a row, the point was
// integral, and the search ended "optimal" at -3 with that point.
TEST_F(ZeroPoint, TrialPointOfAPlainSearchHoldsEveryRow) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/zero_point_trial_search.mps";
  int rc = 0;
  ZQmodel *lp = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQreadMPSFile(lp, path.c_str(), 0), 0);
  std::vector<int> ints;
  std::vector<double> lb, ub;
  for (int j = 0; j < lp->nvars; ++j)
    if (lp->vartype && lp->vartype[j] != 'C') ints.push_back(j), lb.push_back(lp->lb[j]), ub.push_back(lp->ub[j]);
  ASSERT_EQ(ints.size(), 4u);
  const std::string cont(static_cast<size_t>(lp->nvars), 'C');
  ASSERT_EQ(ZQloadVarType(lp, cont.c_str()), 0);
  ZQsetModelIntParameter(lp, ZQ_IPARAM_LP_PRELEVEL, 0);
  double want = 0;
  ASSERT_TRUE(enumerate_lp(lp, ints, lb, ub, lp->objsense, &want));
  ZQdeleteModel(&lp);

  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  plain_search();
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  std::vector<double> x(static_cast<size_t>(model_->nvars));
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, x.data()), 0);
  EXPECT_NEAR(obj, want, 1e-6);
  // Every row holds at the reported point.
  std::vector<double> act(static_cast<size_t>(model_->ncons), 0.0);
  for (int j = 0; j < model_->nvars; ++j)
    for (int k = model_->acol_beg[j]; k < model_->acol_beg[j] + model_->acol_len[j]; ++k)
      act[static_cast<size_t>(model_->arow[k])] += model_->acoef[k] * x[static_cast<size_t>(j)];
  for (int i = 0; i < model_->ncons; ++i) {
    SCOPED_TRACE(i);
    const double a = act[static_cast<size_t>(i)], b = model_->rhs[i];
    const char t = model_->contype[i];
    EXPECT_TRUE(t != 'L' || a <= b + 1e-7) << a << " <= " << b;
    EXPECT_TRUE(t != 'G' || a >= b - 1e-7) << a << " >= " << b;
    EXPECT_TRUE(t != 'E' || std::fabs(a - b) <= 1e-7) << a << " = " << b;
  }
}

// The relaxation of that trial, cut down to the four columns that show the
// presolve fault: min -3.5x0 + x1 + 1.5x2 + 3.5x3 with x2 >= 3,
// -3x0 + 4x1 - 3x2 >= -2 and x0 = x3. Its column singletons of the middle
// row are parallel; x2 is dominated and fixed at 3, after which x1's lower
// side must still read the row with x2's 9 on the right: optimum 5.5 (x1 =
// 1), not 3.5 (x1 = -1, breaking the middle row).
TEST_F(ZeroPoint, PresolvedTrialRelaxationKeepsItsOptimum) {
  DenseMip d = make_dense_mip(4, 0, 1,
                              {{{0, 0, 1, 0}, 'G', 3}, {{-3, 4, -3, 0}, 'G', -2}, {{3, 0, 0, -3}, 'E', 0}},
                              {-3.5, 1, 1.5, 3.5}, 1);
  d.lb = {-1, -1, -1, -2}, d.ub = {0, 3, 4, 3};
  ASSERT_EQ(load_dense_mip(model_, d, false), 0);
  for (const int pre : {0, 2, 510}) {
    SCOPED_TRACE(pre);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, pre), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    ASSERT_TRUE(status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) << status;
    double obj = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    EXPECT_NEAR(obj, 5.5, 1e-7);
  }
}

// The model as text, so that a failure can be turned into a fixture.
std::string describe(const DenseMip &d) {
  std::string out = d.objsense > 0 ? "min" : "max";
  char buf[64];
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " %+gx%d", d.cost[static_cast<size_t>(j)], j);
    out += buf;
  }
  for (int i = 0; i < d.m; ++i) {
    out += "\n ";
    for (int j = 0; j < d.n; ++j)
      if (d.at(i, j) != 0.0) {
        std::snprintf(buf, sizeof buf, " %+gx%d", d.at(i, j), j);
        out += buf;
      }
    std::snprintf(buf, sizeof buf, " %c %g", d.sense[static_cast<size_t>(i)], d.rhs[static_cast<size_t>(i)]);
    out += buf;
  }
  out += "\n bounds";
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " [%g,%g]", d.lb[static_cast<size_t>(j)], d.ub[static_cast<size_t>(j)]);
    out += buf;
  }
  return out;
}

// Random small mixed models of the kind the trial acts on: binaries and
// general integers from 0 (fixed at 0 by the trial), a general integer and
// continuous columns with negative bounds, equality rows among them. The
// search must meet the enumerated optimum (or call the model infeasible)
// with everything but the root set-up off and at default settings, and
// leave the loaded bounds and rows as they were. TARVO_ZERO_HUNT_SEED and
// TARVO_ZERO_HUNT_MODELS change the first seed and the model count.
DenseMip zero_point_model(std::mt19937 &gen, std::string *types) {
  std::uniform_int_distribution<int> ncol(4, 8), nrow(1, 4), coef(-4, 4), cost(-7, 7);
  const int n = ncol(gen), m = nrow(gen);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(static_cast<size_t>(n), 0.0), 'L', 0.0};
    for (double &a : r.coef) a = gen() % 3 == 0 ? 0.0 : coef(gen);
    const int kind = static_cast<int>(gen() % 4);
    r.sense = kind == 0 ? 'L' : (kind == 1 ? 'G' : 'E');
    r.rhs = static_cast<double>(static_cast<int>(gen() % 7) - 3) + (gen() % 4 == 0 ? 0.5 : 0.0);
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen) * 0.5);
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  types->assign(static_cast<size_t>(n), 'C');
  int nint = 0;
  for (int j = 0; j < n; ++j) {
    const size_t k = static_cast<size_t>(j);
    const int kind = static_cast<int>(gen() % 5);
    if (kind <= 1 && nint < 5) {  // binary
      (*types)[k] = 'B', ++nint;
    } else if (kind == 2 && nint < 5) {  // general integer, from 0 or below
      (*types)[k] = 'I', ++nint;
      d.lb[k] = gen() % 3 == 0 ? -1.0 : 0.0;
      d.ub[k] = 1.0 + static_cast<double>(gen() % 3);
    } else {  // continuous, often with negative bounds
      d.lb[k] = -static_cast<double>(gen() % 3);
      d.ub[k] = d.lb[k] + 0.5 * static_cast<double>(1 + gen() % 8);
    }
  }
  if (nint == 0) (*types)[0] = 'B', d.lb[0] = 0, d.ub[0] = 1;
  return d;
}

TEST_F(ZeroPoint, RandomMixedModelsMeetTheEnumeratedOptimum) {
  const unsigned seed = static_cast<unsigned>(env_int("TARVO_ZERO_HUNT_SEED", 3));
  const int count = env_int("TARVO_ZERO_HUNT_MODELS", 200);
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "root set-up alone" : "default settings");
    std::mt19937 gen(seed);
    int wrong = 0;
    for (int t = 0; t < count && wrong < 5; ++t) {
      std::string types;
      const DenseMip d = zero_point_model(gen, &types);
      double want = 0;
      const bool feasible = enumerate(d, types, &want);
      int rc = 0;
      ZQdeleteModel(&model_);
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d, false), 0);
      ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
      if (plain) plain_search();
      const std::vector<double> lb(model_->lb, model_->lb + d.n), ub(model_->ub, model_->ub + d.n);
      const std::string rowtypes(model_->contype, model_->contype + d.m);
      int status = -1;
      double obj = 0;
      rc = ZQsolveMIP(model_, &status);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      const bool right = rc == 0 && (feasible ? status == ZQ_STATUS_OPTIMAL && std::fabs(obj - want) <= 1e-6
                                              : status == ZQ_STATUS_INFEASIBLE);
      const bool kept = lb == std::vector<double>(model_->lb, model_->lb + d.n) &&
                        ub == std::vector<double>(model_->ub, model_->ub + d.n) &&
                        rowtypes == std::string(model_->contype, model_->contype + d.m);
      if (right && kept) continue;
      ++wrong;
      ADD_FAILURE() << "seed " << seed << " model " << t << " (" << types << "): rc " << rc << " status "
                    << status << " obj " << obj << ", enumeration "
                    << (feasible ? std::to_string(want) : std::string("infeasible"))
                    << (kept ? "" : ", bounds or rows not as loaded") << "\n" << describe(d);
    }
  }
}

// A sparse relaxation of the kind the trial leaves: most columns in one or
// two rows, rows of one to four entries (bounds, doubleton equalities and
// rows whose columns are all singletons), costs on a grid of 0.5 so that
// parallel columns often cost alike; in half of them some bounds are
// infinite.
DenseMip sparse_relaxation(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(3, 7), nrow(2, 4), coef(-4, 4), cost(-4, 4);
  const int n = ncol(gen), m = nrow(gen);
  DenseMip d = make_dense_mip(n, 0, 1, {}, {}, gen() % 2 ? 1 : -1);
  const bool open_sides = gen() % 2;  // some bounds infinite
  d.m = m;
  d.a.assign(static_cast<size_t>(m) * n, 0.0);
  for (int j = 0; j < n; ++j) {
    const int rows = 1 + static_cast<int>(gen() % 4 == 0);
    for (int r = 0; r < rows; ++r) {
      double a = 0;
      while (a == 0) a = coef(gen);
      d.at(static_cast<int>(gen() % m), j) = a;
    }
    d.cost[static_cast<size_t>(j)] = 0.5 * cost(gen);
    d.lb[static_cast<size_t>(j)] = -static_cast<double>(gen() % 3);
    d.ub[static_cast<size_t>(j)] = d.lb[static_cast<size_t>(j)] + static_cast<double>(gen() % 6);
    if (open_sides && gen() % 4 == 0) d.lb[static_cast<size_t>(j)] = -1e30;
    if (open_sides && gen() % 4 == 0) d.ub[static_cast<size_t>(j)] = 1e30;
  }
  for (int i = 0; i < m; ++i) {
    const int kind = static_cast<int>(gen() % 3);
    d.sense.push_back(kind == 0 ? 'L' : (kind == 1 ? 'G' : 'E'));
    d.rhs.push_back(static_cast<double>(static_cast<int>(gen() % 9) - 4));
  }
  return d;
}

// The trial's relaxations, solved with the LP presolve level the trial uses
// and without presolve: the random mixed models above with their integer
// columns relaxed and those from 0 fixed at 0, as the trial leaves them,
// and sparse relaxations. Both solves must agree on status and optimum.
TEST_F(ZeroPoint, TrialRelaxationsAgreeWithAndWithoutTheLpPresolve) {
  const unsigned seed = static_cast<unsigned>(env_int("TARVO_ZERO_HUNT_SEED", 22));
  const int count = env_int("TARVO_ZERO_HUNT_MODELS", 200);
  std::mt19937 gen(seed);
  int wrong = 0;
  for (int t = 0; t < 2 * count && wrong < 5; ++t) {
    std::string types;
    DenseMip d = t % 2 ? sparse_relaxation(gen) : zero_point_model(gen, &types);
    for (int j = 0; j < d.n && !types.empty(); ++j)
      if (types[static_cast<size_t>(j)] != 'C' && d.lb[static_cast<size_t>(j)] == 0) d.ub[static_cast<size_t>(j)] = 0;
    int status[2] = {-1, -1};
    double obj[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      int rc = 0;
      ZQdeleteModel(&model_);
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_EQ(load_dense_mip(model_, d, false), 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, k == 0 ? 0 : 510);
      ZQoptimize(model_, ZQ_METHOD_FREE, &status[k]);
      if (status[k] == ZQ_STATUS_BASIC_OPTIMAL) status[k] = ZQ_STATUS_OPTIMAL;
      ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj[k]);
    }
    // "Infeasible or unbounded" agrees with either of the two.
    const bool same = status[1] == status[0] || status[0] == ZQ_STATUS_INFORUNB ||
                      status[1] == ZQ_STATUS_INFORUNB;
    const bool solved = status[0] == ZQ_STATUS_OPTIMAL;
    if (same && (!solved || std::fabs(obj[0] - obj[1]) <= 1e-7 * (1 + std::fabs(obj[0])))) continue;
    ++wrong;
    ADD_FAILURE() << "seed " << seed << " model " << t << ": without presolve status " << status[0] << " obj "
                  << obj[0] << ", with presolve status " << status[1] << " obj " << obj[1] << "\n"
                  << describe(d);
  }
}

}  // namespace
}  // namespace tarvo_test
