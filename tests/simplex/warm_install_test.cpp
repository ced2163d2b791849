// The solution a warm re-solve installs after bounds moved: what the model
// hears through the interface (point, duals, reduced costs, slacks, basis,
// infeasibility measures) is what a cold solve of the changed problem
// gives, whichever space the methods run in; and the install's log counts
// of free and fixed basic columns match the installed basis.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

struct Heard {
  int status = -1;
  double pobj = 0, pinf = 0, dinf = 0;
  std::vector<double> x, y, dj, slack;
  std::vector<int> cbas, rbas;
};

// The installed solution as the interface hands it out.
Heard heard(ZQmodel *md) {
  Heard h;
  const int n = md->nvars, m = md->ncons;
  h.status = md->sol ? md->sol->model_status : -1;
  h.x.resize(n), h.dj.resize(n), h.y.resize(m), h.slack.resize(m);
  h.cbas.resize(n), h.rbas.resize(m);
  EXPECT_EQ(ZQgetObjective(md, &h.pobj), 0);
  EXPECT_EQ(ZQgetPrimalSolution(md, h.x.data()), 0);
  EXPECT_EQ(ZQgetReducedCosts(md, h.dj.data()), 0);
  EXPECT_EQ(ZQgetDualSolution(md, h.y.data()), 0);
  EXPECT_EQ(ZQgetSlacks(md, h.slack.data()), 0);
  EXPECT_EQ(ZQgetBasis(md, h.cbas.data(), h.rbas.data()), 0);
  h.pinf = md->sol ? md->sol->pinfeas : 1;
  h.dinf = md->sol ? md->sol->dinfeas : 1;
  // The order of the basis heading is the methods' own.
  for (int &s : h.cbas) s = s >= 0 ? 0 : s;
  for (int &s : h.rbas) s = s >= 0 ? 0 : s;
  return h;
}

void expect_close(const std::vector<double> &a, const std::vector<double> &b, const char *what,
                  const std::string &tag) {
  ASSERT_EQ(a.size(), b.size()) << what << " " << tag;
  for (size_t k = 0; k < a.size(); ++k)
    EXPECT_NEAR(a[k], b[k], 1e-7 * (1 + std::fabs(b[k]))) << what << "[" << k << "] " << tag;
}

class WarmInstall : public SimplexTest {
 protected:
  // A cold solve of lp in a fresh model.
  Heard cold(const Lp &lp, int method) {
    renew();
    EXPECT_EQ(load(lp), 0);
    EXPECT_EQ(ZQsplexOptimize(model_, method), 0);
    return heard(model_);
  }
};

// The record's bounds move between solves (as a search's nodes move them):
// the re-solve starts from the old basis on a renewed attached record, and
// the solution it installs must be that of the new problem in every part.
TEST_F(WarmInstall, ReSolveAfterBoundMovesInstallsTheNewSolution) {
  for (const bool scaled : {false, true}) {
    for (const int method : {1, 2}) {
      const std::string tag = std::string(scaled ? "scaled" : "unscaled") +
                              (method == 1 ? " primal" : " dual");
      ScopedSpace space(scaled);
      // Its optimum has both rows tight and x0, x1 basic.
      const Lp lp = skewed(two_row_lp(), {1e3, 3e-4}, {7.0, 5e2, 1e-3});
      const Heard first = cold(lp, method);
      ASSERT_EQ(first.status, ZQ_STATUS_BASIC_OPTIMAL) << tag;
      // A basic structural capped at the middle between its lower bound
      // and its value: the old optimum is cut off.
      int j = -1;
      for (int k = 0; k < lp.n() && j < 0; ++k)
        if (first.cbas[k] >= 0 && first.x[k] > lp.lb[k] + 1e-6) j = k;
      ASSERT_GE(j, 0) << tag;
      const double cap = 0.5 * (lp.lb[j] + first.x[j]);
      // The bound goes to the resident record in place, as the search's
      // bound edits send it, and to the model.
      ASSERT_NE(model_->glp_, nullptr) << tag;
      ASSERT_EQ(spx_record_set_bounds(model_->glp_, 1, &j, &cap, false), 0) << tag;
      model_->ub[j] = cap;
      ASSERT_EQ(ZQsplexReoptimize(model_, method), 0) << tag;
      ASSERT_NE(model_->glp_, nullptr) << tag;
      EXPECT_GT(model_->glp_->iter, 0) << tag;
      EXPECT_EQ(glp_bridge_runs_scaled(model_->glp_), scaled) << tag;
      const Heard warm = heard(model_);
      if (scaled) {
        // On the record's own problem the run's heading, basic values,
        // reduced costs and row duals are the record's as they stand.
        const glp *g = model_->glp_;
        const pglp *p = g->solver;
        ASSERT_NE(p, nullptr) << tag;
        for (int i = 0; i < g->m; ++i) {
          EXPECT_EQ(g->rbas[i], p->head[i]) << tag;
          EXPECT_EQ(g->xbar[i], p->xb[i]) << tag;
          EXPECT_EQ(g->rdc[g->n + i], p->dual[i]) << tag;
        }
        for (int k = 0; k < g->n; ++k) EXPECT_EQ(g->rdc[k], p->dj[k]) << tag;
      }

      Lp moved = lp;
      moved.ub[j] = cap;
      const Heard ref = cold(moved, method);
      ASSERT_EQ(ref.status, ZQ_STATUS_BASIC_OPTIMAL) << tag;
      EXPECT_EQ(warm.status, ZQ_STATUS_BASIC_OPTIMAL) << tag;
      EXPECT_NEAR(warm.pobj, ref.pobj, 1e-9 * (1 + std::fabs(ref.pobj))) << tag;
      EXPECT_LE(warm.x[j], cap + 1e-9) << tag;
      expect_close(warm.x, ref.x, "x", tag);
      expect_close(warm.y, ref.y, "y", tag);
      expect_close(warm.dj, ref.dj, "dj", tag);
      expect_close(warm.slack, ref.slack, "slack", tag);
      EXPECT_EQ(warm.cbas, ref.cbas) << tag;
      EXPECT_EQ(warm.rbas, ref.rbas) << tag;
      EXPECT_LT(warm.pinf, 1e-7) << tag;
      EXPECT_LT(warm.dinf, 1e-7) << tag;
    }
  }
}

// The model grows a row between solves, twice (as a search adds cuts): the
// install of each re-solve covers the new row and every column, as a cold
// solve of the grown problem gives them, whichever space the methods run in.
TEST_F(WarmInstall, ReSolvesAfterAddedRowsInstallTheGrownSolution) {
  for (const bool scaled : {false, true}) {
    for (const int method : {1, 2}) {
      const std::string tag = std::string(scaled ? "scaled" : "unscaled") +
                              (method == 1 ? " primal" : " dual");
      ScopedSpace space(scaled);
      Lp lp = skewed(two_row_lp(), {1e3, 3e-4}, {7.0, 5e2, 1e-3});
      Heard at = cold(lp, method);
      ASSERT_EQ(at.status, ZQ_STATUS_BASIC_OPTIMAL) << tag;
      for (int round = 0; round < 2; ++round) {
        // A row over the basic columns that cuts the optimum off.
        std::vector<int> cols;
        std::vector<double> coef;
        double act = 0;
        for (int j = 0; j < lp.n(); ++j)
          if (at.cbas[j] >= 0) {
            cols.push_back(j);
            coef.push_back(1.0);
            act += at.x[j];
          }
        ASSERT_FALSE(cols.empty()) << tag;
        const double rhs = 0.8 * act;
        const int rowbeg[2] = {0, static_cast<int>(cols.size())};
        const char type = 'L';
        ASSERT_EQ(
            ZQaddConstraints(model_, 1, &type, nullptr, rowbeg, coef.data(), cols.data(), &rhs), 0)
            << tag;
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
        ASSERT_EQ(ZQsplexOptimize(model_, method), 0) << tag << " round " << round;
        const Heard warm = heard(model_);
        const Heard ref = cold(grown, method);
        const std::string rt = tag + " round " + std::to_string(round);
        ASSERT_EQ(ref.status, ZQ_STATUS_BASIC_OPTIMAL) << rt;
        EXPECT_EQ(warm.status, ZQ_STATUS_BASIC_OPTIMAL) << rt;
        EXPECT_NEAR(warm.pobj, ref.pobj, 1e-9 * (1 + std::fabs(ref.pobj))) << rt;
        expect_close(warm.x, ref.x, "x", rt);
        expect_close(warm.y, ref.y, "y", rt);
        expect_close(warm.dj, ref.dj, "dj", rt);
        expect_close(warm.slack, ref.slack, "slack", rt);
        EXPECT_EQ(warm.cbas, ref.cbas) << rt;
        EXPECT_EQ(warm.rbas, ref.rbas) << rt;
        // The cold solve left the grown problem in the model: the next
        // round grows it from there.
        lp = grown;
        at = ref;
      }
    }
  }
}

// With the simplex log on, the install reports the free and the fixed
// basic columns; both counts are those of the basis it installed.
TEST_F(WarmInstall, LoggedBasicKindCountsMatchTheBasis) {
  // Column 4 free; columns 0 and 2 fixed.
  Lp lp = small_lp();
  lp.c = {1, -0.2, 3, -0.5, 0};
  lp.lb[0] = lp.ub[0] = 2;
  for (const bool scaled : {false, true}) {
    const std::string tag = scaled ? "scaled" : "unscaled";
    ScopedSpace space(scaled);
    renew();
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRTFG, 1), 0);
    ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
    const Heard h = heard(model_);
    ASSERT_EQ(h.status, ZQ_STATUS_BASIC_OPTIMAL) << tag;
    int nfree = 0, nfixed = 0;
    for (int j = 0; j < lp.n(); ++j) {
      if (h.cbas[j] < 0) continue;
      if (lp.lb[j] <= -1e30 && lp.ub[j] >= 1e30) ++nfree;
      if (lp.ub[j] - lp.lb[j] <= 2.220446049250313e-16) ++nfixed;
    }
    const std::string key = "\nputsolution: nfreebas: ";
    const size_t at = log_.rfind(key);
    ASSERT_NE(at, std::string::npos) << tag;
    int logged_free = -1, logged_fixed = -1;
    ASSERT_EQ(std::sscanf(log_.c_str() + at + key.size(), "%d: nfixedbas:%d", &logged_free,
                          &logged_fixed),
              2)
        << tag;
    EXPECT_EQ(logged_free, nfree) << tag;
    EXPECT_EQ(logged_fixed, nfixed) << tag;
  }
}

}  // namespace
}  // namespace spx_test
