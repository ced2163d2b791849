// What the dual keeps from a recompute for the next recompute on the same
// heading (its multipliers, reduced costs and basic values): a warm re-solve
// that may take them reports the iteration count, solution, reduced costs,
// duals and slacks bit for bit as a methods' record built anew for the
// re-solve, which computes everything; and the installed reduced costs are
// the sums of their columns whether the install reads the kept ones or not.
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/basis_services.h"
#include "model/objective_in_place.h"
#include "simplex/dual.h"
#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class DualKnown : public TwoModelTest {};

int model_status(ZQmodel *md) {
  int s = 0;
  EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_MODEL_STATUS, &s), 0);
  return s;
}

// Whether the methods' record holds kept reduced costs for the heading the
// work record's next run starts from.
bool kept_for_start(const ZQmodel *md) {
  const glp *g = md->glp_;
  const pglp *p = g ? g->solver : nullptr;
  if (!p || !p->dualkeep) return false;
  for (const dual_known &e : p->dualkeep->known)
    if (e.valid && e.rc && static_cast<int>(e.head.size()) == g->m &&
        std::equal(e.head.begin(), e.head.end(), g->rbas))
      return true;
  return false;
}

void expect_same_solution(ZQmodel *a, ZQmodel *b) {
  ASSERT_TRUE(a->glp_ && b->glp_);
  EXPECT_EQ(a->glp_->iter, b->glp_->iter);
  EXPECT_EQ(model_status(a), model_status(b));
  double oa = 0, ob = 0;
  EXPECT_EQ(ZQgetInfo(a, ZQ_DINFO_POBJ, &oa), 0);
  EXPECT_EQ(ZQgetInfo(b, ZQ_DINFO_POBJ, &ob), 0);
  EXPECT_TRUE(same_bits(oa, ob)) << oa << " against " << ob;
  const ZQsol *s = a->sol, *t = b->sol;
  for (int j = 0; j < a->nvars; ++j) {
    ASSERT_TRUE(same_bits(s->x[j], t->x[j])) << "x of column " << j;
    ASSERT_TRUE(same_bits(s->dj[j], t->dj[j])) << "reduced cost of column " << j;
    ASSERT_EQ(s->cbas[j], t->cbas[j]) << "status of column " << j;
  }
  for (int i = 0; i < a->ncons; ++i) {
    ASSERT_TRUE(same_bits(s->y[i], t->y[i])) << "dual of row " << i;
    ASSERT_TRUE(same_bits(s->slack[i], t->slack[i])) << "slack of row " << i;
  }
}

// The edits between the solve and the re-solves, each made on both models
// through the model's interface (the work records take them in place), and
// given back before a second re-solve:
//  - a basic column's bound: the run starts from the heading and values the
//    last one ended on;
//  - the lower bound of a column nonbasic at it: the basic values move;
//  - the cost of a nonbasic column: the reduced costs move;
//  - the optimal basis loaded back in a search before the basic bound's
//    edit and again before it is given back (as before each strong
//    branching trial): the second run starts from the heading of the load;
//  - the objective constant alone: costs, heading and values stay, so the
//    second re-solve finds the objective the first one kept with a
//    constant that no longer holds.
enum class Edit { kBasicBound, kNonbasicBound, kCost, kReload, kObjConst };

struct KnownCase {
  const char *model;
  Edit edit;
  bool scaled_space;  // the space the methods' record runs in
};

std::string describe(const KnownCase &c) {
  static const char *edits[] = {"basic_bound", "nonbasic_bound", "cost", "reload", "objconst"};
  return std::string(c.model) + "_" + edits[static_cast<int>(c.edit)] +
         (c.scaled_space ? "_scaled" : "_unscaled");
}

void PrintTo(const KnownCase &c, std::ostream *os) { *os << describe(c); }

std::string case_name(const testing::TestParamInfo<KnownCase> &info) {
  return describe(info.param);
}

class DualKnownResolve : public DualKnown, public testing::WithParamInterface<KnownCase> {};

TEST_P(DualKnownResolve, WarmResolveMatchesAFreshRecordBitForBit) {
  const KnownCase &c = GetParam();
  ScopedSpace space(c.scaled_space);
  TARVO_READ_NETLIB(model_, c.model, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, c.model, 1);
  for (ZQmodel *md : {model_, ref}) {
    ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    if (c.edit == Edit::kReload) md->SplexPam_->inMIP = 1;  // loads taken in place
  }
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  ASSERT_EQ(model_status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  expect_same_solution(model_, ref);
  const ZQsol *s = model_->sol;
  std::vector<int> cb(model_->nvars), rb(model_->ncons);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);

  // The column of the edit.
  int j = -1;
  for (int k = 0; k < model_->nvars && j < 0; ++k) {
    switch (c.edit) {
      case Edit::kBasicBound:
      case Edit::kReload:
        if (cb[k] >= 0 && s->x[k] > 1e-3 && model_->lb[k] == 0) j = k;
        break;
      case Edit::kNonbasicBound:
        if (cb[k] == ZQ_BASTYPE_ATLO && model_->lb[k] == 0) j = k;
        break;
      case Edit::kCost:
        if (cb[k] == ZQ_BASTYPE_ATLO && s->dj[k] > 1e-3 && model_->lb[k] == 0) j = k;
        break;
      case Edit::kObjConst:
        j = k;
        break;
    }
  }
  if (j < 0) GTEST_SKIP() << "no column for the edit";
  const bool upper = model_->ub[j] < ZQ_INFINITY;
  const double bound = upper ? model_->ub[j] : model_->lb[j], cost = model_->cost[j];
  const double objconst = model_->objconst;
  auto edit = [&](ZQmodel *md, bool back) {
    switch (c.edit) {
      case Edit::kBasicBound:
      case Edit::kReload: {
        // Half the value below, or without an upper bound half as far above.
        const double v = back ? bound : upper ? s->x[j] / 2 : 1.5 * s->x[j];
        return upper ? ZQmodifyUpperBounds(md, 1, &j, &v) : ZQmodifyLowerBounds(md, 1, &j, &v);
      }
      case Edit::kNonbasicBound: {
        const double v = back ? 0.0 : upper ? md->ub[j] / 2 : 1.0;
        return ZQmodifyLowerBounds(md, 1, &j, &v);
      }
      case Edit::kCost: {
        // The column turns attractive: its reduced cost changes sign.
        const double v = back ? cost : cost - 2 * s->dj[j] - 1;
        return model_set_objective_in_place(md, 1, &j, &v, md->objconst);
      }
      case Edit::kObjConst:
        return model_set_objective_in_place(md, 0, nullptr, nullptr,
                                            back ? objconst : objconst + 7.5);
    }
    return -1;
  };
  int kept = 0;
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "edit given back" : "edit made");
    glp *g = model_->glp_;
    if (c.edit == Edit::kReload) {
      ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
      ASSERT_EQ(ZQloadBasis(ref, cb.data(), rb.data()), 0);
    }
    ASSERT_EQ(edit(model_, back), 0);
    ASSERT_EQ(edit(ref, back), 0);
    ASSERT_EQ(model_->glp_, g);  // the record stays resident
    ASSERT_NE(ref->glp_, nullptr);
    glp_bridge_drop(ref->glp_);  // the reference keeps nothing
    kept += kept_for_start(model_) ? 1 : 0;
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    expect_same_solution(model_, ref);
  }
  // Every sequence starts a re-solve from a heading a recompute kept.
  EXPECT_GE(kept, 1);
  model_->SplexPam_->inMIP = ref->SplexPam_->inMIP = 0;
}

std::vector<KnownCase> known_cases() {
  std::vector<KnownCase> out;
  for (const char *m : {"afiro", "sc105", "adlittle"})
    for (const Edit e :
         {Edit::kBasicBound, Edit::kNonbasicBound, Edit::kCost, Edit::kReload, Edit::kObjConst})
      for (const bool scaled : {true, false}) out.push_back({m, e, scaled});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Netlib, DualKnownResolve, testing::ValuesIn(known_cases()), case_name);

// The three-row model of the two tests below with costs c and upper bounds
// ub (lower bounds 0):
//   row 0: x0 + x1 + x3 <= 4   row 1: x0 + x2 <= 10   row 2: x1 + x3 <= 3
Lp three_row_lp(std::vector<double> c, std::vector<double> ub) {
  Lp lp;
  lp.c = std::move(c);
  lp.b = {4, 10, 3};
  lp.types = "LLL";
  lp.beg = {0, 2, 4, 5, 7};
  lp.rows = {0, 1, 0, 2, 1, 0, 2};
  lp.vals = {1, 1, 1, 1, 1, 1, 1};
  lp.lb = {0, 0, 0, 0};
  lp.ub = std::move(ub);
  return lp;
}

// The installed reduced cost of every column is its cost less the sum of
// its entries times the row duals, in column order, after the solve and
// after warm re-solves that start from kept values. Column 2 costs -0.0 and
// meets only a row whose dual is zero: its sum keeps the sign of that zero,
// which a recompute that began the cost as -0.0 + 0.0 would lose.
//   min -x0 - x1 - 0.0 x2 - 0.5 x3
//   row 0: x0 + x1 + x3 <= 4   row 1: x0 + x2 <= 10   row 2: x1 + x3 <= 3
//   0 <= x <= 3
TEST_F(DualKnown, InstalledReducedCostsAreTheSumsOfTheirColumns) {
  const Lp lp = three_row_lp({-1, -1, -0.0, -0.5}, {3, 3, 3, 3});
  for (const bool scaled : {true, false}) {
    SCOPED_TRACE(scaled ? "scaled space" : "unscaled space");
    ScopedSpace space(scaled);
    renew();
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_SCALE, 0), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
    ASSERT_EQ(model_status(model_), ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_TRUE(std::signbit(model_->cost[2]));
    // Upper bounds of x0 moved down and back: re-solves from kept values.
    for (const double u0 : {3.0, 1.0, 3.0}) {
      SCOPED_TRACE("upper bound of x0 " + std::to_string(u0));
      const int j = 0;
      ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &u0), 0);
      ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
      ASSERT_EQ(model_status(model_), ZQ_STATUS_BASIC_OPTIMAL);
      const ZQsol *s = model_->sol;
      EXPECT_EQ(s->y[1], 0.0);
      for (int k = 0; k < lp.n(); ++k) {
        double d = lp.c[k];
        for (int e = lp.beg[k]; e < lp.beg[k + 1]; ++e) d -= lp.vals[e] * s->y[lp.rows[e]];
        EXPECT_TRUE(same_bits(s->dj[k], d)) << "column " << k << ": " << s->dj[k] << " against " << d;
      }
    }
  }
}

int load_into(ZQmodel *md, const Lp &lp) {
  std::vector<int> len;
  for (int j = 0; j < lp.n(); ++j) len.push_back(lp.beg[j + 1] - lp.beg[j]);
  return ZQloadLPData(md, lp.m(), lp.n(), lp.objsense, lp.objconst, lp.c.data(), lp.b.data(),
                      lp.types.data(), lp.beg[lp.n()], lp.beg.data(), len.data(), lp.vals.data(),
                      lp.rows.data(), lp.lb.data(), lp.ub.data());
}

// A column fixed by its bounds, freed, fixed and freed again between
// re-solves on the same record: each run judges the column by the bounds
// it has then (a freed column can enter, a fixed one never does), as a
// record built anew for the re-solve does.
//   min -x0 - x1 - 0.5 x3 + x2
//   row 0: x0 + x1 + x3 <= 4   row 1: x0 + x2 <= 10   row 2: x1 + x3 <= 3
//   0 <= x <= 3, x0 starts fixed at 0
TEST_F(DualKnown, BoundKindsFollowEachRun) {
  Lp lp = three_row_lp({-1, -1, 1, -0.5}, {0, 3, 3, 3});
  for (const bool scaled : {true, false}) {
    SCOPED_TRACE(scaled ? "scaled space" : "unscaled space");
    ScopedSpace space(scaled);
    renew();
    if (other_) ZQdeleteModel(&other_);
    ZQmodel *ref = second();
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(load_into(ref, lp), 0);
    for (ZQmodel *md : {model_, ref}) {
      ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
      ASSERT_EQ(ZQsplexOptimize(md, 2), 0);
    }
    expect_same_solution(model_, ref);
    glp *g = model_->glp_;
    const int j = 0;
    for (const double u0 : {3.0, 0.0, 3.0}) {
      SCOPED_TRACE("upper bound of x0 " + std::to_string(u0));
      ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &u0), 0);
      ASSERT_EQ(ZQmodifyUpperBounds(ref, 1, &j, &u0), 0);
      ASSERT_EQ(model_->glp_, g);  // the record stays resident
      glp_bridge_drop(ref->glp_);
      ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
      ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
      ASSERT_EQ(model_status(model_), ZQ_STATUS_BASIC_OPTIMAL);
      expect_same_solution(model_, ref);
      // Freed, the column enters: the optimum gains a unit.
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
      EXPECT_EQ(obj, u0 > 0 ? -4.0 : -3.0);
      EXPECT_EQ(model_->sol->x[0] > 0, u0 > 0);
    }
  }
}

// A basis loaded back into the record in a search, with the factors of
// loaded bases kept (as around a node's strong-branching trials), takes the
// basic values kept with those factors when the bounds and right-hand side
// they came from are the same: after every load the record's basic values,
// point and infeasibility count are those a computation on its factors
// gives, whether the bounds moved between the loads or not.
TEST_F(DualKnown, LoadedBasisHasTheValuesItsFactorsGive) {
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  model_->SplexPam_->inMIP = 1;
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(model_status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  std::vector<int> cb(model_->nvars), rb(model_->ncons);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  // Column 0 sits at its lower bound 0 in the optimal basis.
  ASSERT_EQ(cb[0], ZQ_BASTYPE_ATLO);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  model_keep_loaded_factors(model_, 1);
  const int j = 0;
  // The lower bound of column 0 before each load: the same twice, moved,
  // given back, the same again.
  for (const double lo : {0.0, 0.0, 0.5, 0.0, 0.0}) {
    SCOPED_TRACE("lower bound of column 0 " + std::to_string(lo));
    ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, &j, &lo), 0);
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_EQ(model_->glp_, g);
    const int m = g->m, N = g->n + g->m;
    const double *point = spx_record_point(g);
    const std::vector<double> xbar(g->xbar, g->xbar + m), x(point, point + N);
    const int npinf = spx_record_npinf(g);
    std::vector<double> out(static_cast<size_t>(N));
    int np = -1;
    zqi_calc_primal(g, out.data(), 0, &np);
    EXPECT_EQ(np, npinf);
    for (int i = 0; i < m; ++i) ASSERT_TRUE(same_bits(xbar[i], g->xbar[i])) << "position " << i;
    for (int k = 0; k < N; ++k) ASSERT_TRUE(same_bits(x[k], out[k])) << "variable " << k;
  }
  model_keep_loaded_factors(model_, 0);
  model_->SplexPam_->inMIP = 0;
}

}  // namespace
}  // namespace spx_test
