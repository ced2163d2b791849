// The methods running on the work record's scaled problem: the installed
// solution is the one an unscaled run gives, the attached record survives
// the install unchanged, unscaling rebuilds it, and badly scaled netlib
// models still reach their published optima.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "model/objective_in_place.h"
#include "simplex/dual.h"
#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

using tarvo_test::read_optima;

// small_lp with its rows and columns multiplied by factors far from powers of
// two, so that the scaler leaves factors other than 1 everywhere; costs that
// keep it bounded.
Lp badly_scaled_lp() {
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  return skewed(lp, {1e3, 3e-4, 7.0}, {1.0, 5e2, 1e-3, 30.0, 0.02});
}

struct Installed {
  double pobj = 0;
  std::vector<double> x, y, dj, slack;
  std::vector<int> cbas, rbas;
};

Installed installed(const ZQmodel *md) {
  const ZQsol *s = md->sol;
  Installed r;
  r.pobj = s->pobj;
  r.x.assign(s->x, s->x + md->nvars);
  r.dj.assign(s->dj, s->dj + md->nvars);
  r.cbas.assign(s->cbas, s->cbas + md->nvars);
  r.y.assign(s->y, s->y + md->ncons);
  r.slack.assign(s->slack, s->slack + md->ncons);
  r.rbas.assign(s->rbas, s->rbas + md->ncons);
  return r;
}

// Statuses with every basic position as 0 (the order of the basis heading
// is the methods' own).
std::vector<int> statuses(std::vector<int> s) {
  for (int &v : s) v = v >= 0 ? 0 : v;
  return s;
}

void expect_near_all(const std::vector<double> &a, const std::vector<double> &b, const char *what,
                     const std::string &tag) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t k = 0; k < a.size(); ++k)
    EXPECT_NEAR(a[k], b[k], 1e-7 * (1 + std::fabs(b[k]))) << what << "[" << k << "] " << tag;
}

class ScaledSpace : public SimplexTest {
 protected:
  // Solves LP from scratch with the given method, the attached record built
  // in the given space; answers the installed solution.
  Installed solve(const Lp &lp, int method, bool scaled) {
    renew();
    ScopedSpace space(scaled);
    EXPECT_EQ(load(lp), 0);
    EXPECT_EQ(ZQsplexOptimize(model_, method), 0);
    EXPECT_NE(model_->sol, nullptr);
    EXPECT_EQ(model_->sol ? model_->sol->model_status : -1, ZQ_STATUS_BASIC_OPTIMAL);
    return model_->sol ? installed(model_) : Installed{};
  }
};

// The model hears the same optimum, duals, reduced costs, slacks and basis
// whichever space the methods ran in: the install maps a scaled-space result
// back through every factor.
TEST_F(ScaledSpace, BothSpacesInstallTheSameSolution) {
  Lp maxi = badly_scaled_lp();
  maxi.objsense = -1;
  for (double &c : maxi.c) c = -c;
  struct {
    const char *name;
    Lp lp;
  } cases[] = {{"min", badly_scaled_lp()}, {"max", maxi}, {"plain", small_lp()}};
  cases[2].lp.c = {1, -0.2, 3, -0.5, 0};
  for (const auto &c : cases) {
    for (int method : {1, 2}) {
      const std::string tag = std::string(c.name) + (method == 1 ? " primal" : " dual");
      const Installed ref = solve(c.lp, method, false);
      const Installed got = solve(c.lp, method, true);
      ASSERT_NE(model_->glp_, nullptr) << tag;
      // The run really took the scaled problem.
      EXPECT_TRUE(model_->glp_->scale != 0) << tag;
      EXPECT_TRUE(glp_bridge_runs_scaled(model_->glp_)) << tag;
      // A genuine optimum passes the unscaled check without a cleanup.
      EXPECT_EQ(log_.find("\nReoptimizing unscaled model"), std::string::npos) << tag;
      EXPECT_NEAR(got.pobj, ref.pobj, 1e-9 * (1 + std::fabs(ref.pobj))) << tag;
      expect_near_all(got.x, ref.x, "x", tag);
      expect_near_all(got.y, ref.y, "y", tag);
      expect_near_all(got.dj, ref.dj, "dj", tag);
      expect_near_all(got.slack, ref.slack, "slack", tag);
      EXPECT_EQ(statuses(got.cbas), statuses(ref.cbas)) << tag;
      EXPECT_EQ(statuses(got.rbas), statuses(ref.rbas)) << tag;
    }
  }
}

// Installing a solution must leave the attached record as it was, bit for
// bit, or the next warm run starts from altered data.
TEST_F(ScaledSpace, InstallLeavesTheAttachedRecordAsItWas) {
  ScopedSpace space(true);
  ASSERT_EQ(load(badly_scaled_lp()), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->solver, nullptr);
  ASSERT_TRUE(glp_bridge_runs_scaled(g));
  const pglp *p = g->solver;
  const auto snapshot = [p] {
    std::vector<std::vector<double>> v = {std::vector<double>(p->colval.begin(), p->colval.end()),
                                          p->cost,
                                          p->lb,
                                          p->ub,
                                          p->lb0,
                                          p->ub0,
                                          p->rhs,
                                          p->xb,
                                          p->dual,
                                          p->dj};
    return v;
  };
  const auto before = snapshot();
  ASSERT_EQ(spx_methods.install_sol(g, model_), 0);
  const auto after = snapshot();
  ASSERT_EQ(before.size(), after.size());
  for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(before[k], after[k]) << "array " << k;
  // A warm re-solve from the optimum finds nothing to do.
  const double obj = model_->sol->pobj;
  ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(model_->glp_->iter, 0);
  EXPECT_NEAR(model_->sol->pobj, obj, 1e-9 * (1 + std::fabs(obj)));
}

// Every value the model hears from a scaled-space record: the install reads
// the record through its power-of-two factors and must give the bits an
// install of the record mapped whole into unscaled space gives (each value
// times its factor: structurals c, slacks 1/r, costs the inverse, duals r,
// matrix entries 1/(r c)).
struct InstalledBits {
  double pobj = 0, dobj = 0, pinfeas = 0, dinfeas = 0;
  std::vector<double> x, y, dj, slack;
  std::vector<int> cbas, rbas;
  bool operator==(const InstalledBits &) const = default;
};

InstalledBits installed_bits(const ZQmodel *md) {
  const ZQsol *s = md->sol;
  InstalledBits r;
  r.pobj = s->pobj, r.dobj = s->dobj, r.pinfeas = s->pinfeas, r.dinfeas = s->dinfeas;
  r.x.assign(s->x, s->x + md->nvars);
  r.dj.assign(s->dj, s->dj + md->nvars);
  r.cbas.assign(s->cbas, s->cbas + md->nvars);
  r.y.assign(s->y, s->y + md->ncons);
  r.slack.assign(s->slack, s->slack + md->ncons);
  r.rbas.assign(s->rbas, s->rbas + md->ncons);
  return r;
}

// The attached record mapped into unscaled space (out) or back, in place.
void map_record(const glp *g, pglp *p, bool out) {
  const int n = g->n, m = g->m, N = n + m;
  auto vf = [g, n](int k) { return k < n ? g->cscal[k] : 1.0 / g->rscal[k - n]; };
  auto by = [out](double &v, double f) { v *= out ? f : 1.0 / f; };
  for (int j = 0; j < n; ++j)
    for (int e = p->colbeg[j]; e < p->colbeg[j + 1]; ++e)
      by(p->colval[e], (1.0 / g->rscal[p->colind[e]]) * (1.0 / g->cscal[j]));
  for (int k = 0; k < N; ++k) {
    for (double *b : {&p->lb[k], &p->ub[k], &p->lb0[k], &p->ub0[k]})
      if (std::fabs(*b) < p->lpinf) by(*b, vf(k));
    by(p->cost[k], 1.0 / vf(k));
  }
  for (int i = 0; i < m; ++i) {
    by(p->rhs[i], 1.0 / g->rscal[i]);
    by(p->dual[i], g->rscal[i]);
    const int v = p->head[i];
    if (v >= 0 && v < N && std::fabs(p->xb[i]) < p->lpinf) by(p->xb[i], vf(v));
  }
}

bool power_of_two(double f) {
  int e = 0;
  return f > 0 && std::frexp(f, &e) == 0.5;
}

TEST_F(ScaledSpace, InstallThroughTheFactorsGivesTheBitsOfAMappedRecord) {
  struct Case {
    const char *name;  // netlib model, or null for the badly scaled small LP
    int method;
  };
  for (const Case &k : {Case{nullptr, 2}, Case{nullptr, 1}, Case{"boeing1", 2}, Case{"sc205", 2},
                        Case{"share1b", 1}, Case{"grow15", 2}}) {
    const std::string tag = k.name ? k.name : "small";
    SCOPED_TRACE(tag);
    renew();
    ScopedSpace space(true);
    if (k.name) {
      TARVO_READ_NETLIB(model_, k.name, 1);
    } else {
      ASSERT_EQ(load(badly_scaled_lp()), 0);
    }
    ASSERT_EQ(ZQsplexOptimize(model_, k.method), 0);
    glp *g = model_->glp_;
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(glp_bridge_runs_scaled(g));
    ASSERT_TRUE(g->scale && g->rscal && g->cscal);
    bool pow2 = true, nontrivial = false;
    for (int i = 0; i < g->m; ++i) pow2 &= power_of_two(g->rscal[i]), nontrivial |= g->rscal[i] != 1;
    for (int j = 0; j < g->n; ++j) pow2 &= power_of_two(g->cscal[j]), nontrivial |= g->cscal[j] != 1;
    ASSERT_TRUE(pow2);
    ASSERT_TRUE(nontrivial);
    pglp *p = g->solver;
    ASSERT_EQ(spx_methods.install_sol(g, model_), 0);
    const InstalledBits through = installed_bits(model_);
    map_record(g, p, true);
    ASSERT_EQ(zqi_spx_install_sol(p, model_), 0);
    map_record(g, p, false);
    const InstalledBits mapped = installed_bits(model_);
    EXPECT_TRUE(through == mapped);
    EXPECT_EQ(through.x, mapped.x);
    EXPECT_EQ(through.y, mapped.y);
    EXPECT_EQ(through.dj, mapped.dj);
    EXPECT_EQ(through.slack, mapped.slack);
  }
}

// The install through power-of-two factors takes the reduced costs the
// dual's last recompute kept for the final heading, each times its column's
// factor: after a warm re-solve that moved a bound or changed a cost, it
// must give the bits of an install that computes every sum through the
// factors (the kept values forgotten).
TEST_F(ScaledSpace, KeptReducedCostsInstallThroughTheFactorsAsComputed) {
  struct Edit {
    const char *name;
    int col;
    bool cost;  // a cost, else an upper bound
    double value;
  };
  const Lp lp = badly_scaled_lp();
  for (const Edit &e : {Edit{"bound", 0, false, 1.5}, Edit{"cost", 1, true, -0.4},
                        Edit{"cost of a basic column", 3, true, -2.0}}) {
    SCOPED_TRACE(e.name);
    renew();
    ScopedSpace space(true);
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
    glp *g = model_->glp_;
    const int j = e.col;
    // Edits that keep the resident record (a cost as the feasibility pump
    // writes one).
    ASSERT_EQ(e.cost ? model_set_objective_in_place(model_, 1, &j, &e.value, model_->objconst)
                     : ZQmodifyUpperBounds(model_, 1, &j, &e.value),
              0);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(model_->sol->model_status, ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(model_->glp_, g);  // the warm re-solve ran on the resident record
    ASSERT_TRUE(glp_bridge_runs_scaled(g));
    pglp *p = g->solver;
    ASSERT_NE(dual_known_for_install(p), nullptr);
    const InstalledBits kept = installed_bits(model_);
    dual_known_clear(p->dualkeep);
    ASSERT_EQ(dual_known_for_install(p), nullptr);
    ASSERT_EQ(spx_methods.install_sol(g, model_), 0);
    const InstalledBits computed = installed_bits(model_);
    EXPECT_EQ(kept.dj, computed.dj);
    EXPECT_TRUE(kept == computed);
  }
}

// The install keeps, with the entry of the dual's kept reduced costs, its
// test of whether those costs and multipliers allow the kept sums through
// the factors (each zero or within [2^-255, 2^256)). The test belongs to the
// kept arrays: a cost written since, through either writer of the costs,
// reaches the entry only by a recompute that keeps the arrays anew, and the
// install's test must then be made again on them and agree with them.
bool kept_values_moderate(const dual_known &e, int ncols, int m) {
  const auto moderate = [](double v) {
    if (v == 0) return true;
    int x = 0;
    std::frexp(v, &x);  // |v| in [2^(x-1), 2^x)
    return x - 1 >= -255 && x - 1 < 256;
  };
  return std::all_of(e.cost.begin(), e.cost.begin() + ncols, moderate) &&
         std::all_of(e.dual.begin(), e.dual.begin() + m, moderate);
}

// The objective hook's cost, written during a run.
struct HookCost {
  int j = -1;
  double value = 0;
};
HookCost g_hook_cost;

int write_hook_cost(glp *g, int) {
  g->objv[g_hook_cost.j] = g_hook_cost.value;
  return 0;
}

TEST_F(ScaledSpace, InstallTestOfKeptCostsFollowsEveryCostWritten) {
  enum Writer { kInPlace, kRecord, kHook };
  struct Edit {
    const char *name;
    Writer writer;  // the feasibility pump's, the work record's own, the hook
    double value;
    bool moderate;  // the value passes the test
  };
  const Lp lp = badly_scaled_lp();
  renew();
  ScopedSpace space(true);
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(glp_bridge_runs_scaled(g));
  const auto check = [&](bool moderate) {
    const pglp *p = g->solver;
    ASSERT_NE(p, nullptr);
    const dual_known *kn = dual_known_for_install(p);
    ASSERT_NE(kn, nullptr);
    // The install made its test on this entry, for the columns the model
    // hears, and it agrees with the entry's arrays.
    EXPECT_EQ(kn->tame_len, model_->nvars);
    EXPECT_EQ(kn->tame, kept_values_moderate(*kn, model_->nvars, p->m) ? 1 : 0);
    EXPECT_EQ(kn->tame == 1, moderate);
  };
  check(true);
  // A column at a bound at the optimum: a tiny cost keeps the heading, so
  // the recompute of the re-solve lands on the entry the last one kept.
  int j = -1;
  for (int k = 0; k < model_->nvars && j < 0; ++k)
    if (model_->sol->cbas[k] < 0) j = k;
  ASSERT_GE(j, 0);
  for (const Edit &e : {Edit{"tiny cost in place", kInPlace, 1e-300, false},
                        Edit{"moderate cost in place", kInPlace, 0.25, true},
                        Edit{"tiny cost in the record", kRecord, -1e-290, false},
                        Edit{"moderate cost in the record", kRecord, 2.0, true},
                        Edit{"huge cost by the hook", kHook, 1e290, false},
                        Edit{"moderate cost by the hook", kHook, 0.5, true}}) {
    SCOPED_TRACE(e.name);
    // The work record holds the costs in its own space.
    const double in_record = e.value * (g->scale && g->cscal ? g->cscal[j] : 1.0) * g->oscal;
    if (e.writer == kInPlace)
      ASSERT_EQ(model_set_objective_in_place(model_, 1, &j, &e.value, model_->objconst), 0);
    else if (e.writer == kRecord)
      g->objv[j] = in_record;
    g_hook_cost = HookCost{j, in_record};
    if (e.writer == kHook) g->objhook = write_hook_cost;
    const int rc = ZQsplexReoptimize(model_, 2);
    g->objhook = nullptr;
    ASSERT_EQ(rc, 0);
    // A run with the hook keeps no recompute (its costs move during the
    // run): the next one keeps them on the costs the hook left.
    if (e.writer == kHook) {
      ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    }
    ASSERT_EQ(model_->sol->model_status, ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_EQ(model_->glp_, g);
    ASSERT_TRUE(glp_bridge_runs_scaled(g));
    check(e.moderate);
  }
  // The kept sums give the bits of the computed ones.
  const InstalledBits kept = installed_bits(model_);
  dual_known_clear(g->solver->dualkeep);
  ASSERT_EQ(spx_methods.install_sol(g, model_), 0);
  EXPECT_TRUE(kept == installed_bits(model_));
}

// Unscaling the record after a scaled-space run drops the attached record,
// whose matrix is the scaled one: the re-solve on the unscaled record must
// run on a record built from it and keep the optimum.
TEST_F(ScaledSpace, UnscalingRebuildsTheAttachedRecordInUnscaledSpace) {
  ScopedSpace space(true);
  ASSERT_EQ(load(badly_scaled_lp()), 0);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  const double obj = model_->sol->pobj;
  glp *g = model_->glp_;
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(glp_bridge_runs_scaled(g));
  ASSERT_EQ(zqi_unscale_opt(g, 1, 1), 0);
  EXPECT_EQ(g->scale, 0);
  ASSERT_NE(g->solver, nullptr);
  EXPECT_FALSE(glp_bridge_runs_scaled(g));
  // The objective of the re-solve in the model's sense.
  EXPECT_NEAR(g->objval, obj, 1e-7 * (1 + std::fabs(obj)));
  ASSERT_EQ(spx_methods.install_sol(g, model_), 0);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(model_->sol->pobj, obj, 1e-7 * (1 + std::fabs(obj)));
}

// A column whose coefficient dwarfs the rest of its row gets a tiny scale
// factor, and with it a tiny scaled reduced cost: min -x0 - 1e-6 x1 subject
// to x0 + 1e9 x1 <= 10, x0 in [0, 5], x1 in [0, 1]. Unscaled, x1's reduced
// cost -1e-6 is beyond the tolerance and x1 comes in up to the row's limit
// 5e-9; the scaled run must end at the same point (directly or after its
// cleanup on the unscaled problem).
TEST_F(ScaledSpace, TinyScaledReducedCostStillCountsUnscaled) {
  Lp lp;
  lp.c = {-1, -1e-6};
  lp.b = {10};
  lp.types = "L";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 0};
  lp.vals = {1, 1e9};
  lp.lb = {0, 0};
  lp.ub = {5, 1};
  for (bool scaled : {false, true}) {
    const Installed got = solve(lp, 2, scaled);
    ASSERT_EQ(got.x.size(), 2u);
    EXPECT_NEAR(got.x[0], 5, 1e-12) << scaled;
    EXPECT_NEAR(got.x[1], 5e-9, 1e-15) << scaled;
    EXPECT_GE(got.cbas[1], 0) << scaled;
  }
}

// Badly scaled netlib models solved on the scaled problem reach their
// published optima, within tolerance in the model's own space, and the
// unscaled check accepts those optima without a cleanup (it reads a slack's
// entry as its row's dual, whose sign differs from the slack's reduced cost).
TEST_F(ScaledSpace, BadlyScaledNetlibModelsReachTheirOptima) {
  const auto optima = read_optima();
  for (const char *name : {"grow15", "scagr25", "sc205", "share1b"}) {
    renew();
    TARVO_READ_NETLIB(model_, name, 1);
    ScopedSpace space(true);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0) << name;
    ASSERT_EQ(model_->sol->model_status, ZQ_STATUS_BASIC_OPTIMAL) << name;
    const double ref = optima.at(name);
    EXPECT_NEAR(model_->sol->pobj, ref, 1e-6 * std::max(1.0, std::fabs(ref))) << name;
    EXPECT_LE(model_->sol->pinfeas, 1e-6) << name;
    EXPECT_LE(model_->sol->dinfeas, 1e-6) << name;
    // Their scaled optima hold unscaled as they are.
    EXPECT_EQ(log_.find("\nReoptimizing unscaled model"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace spx_test
