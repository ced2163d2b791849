// The root's per-column up and down costs against enumeration: for random
// small programs with set rows, covering rows, rows of one big coefficient,
// zero right-hand-side equalities and two-member rows linking a binary to a
// general integer, every column's up cost must not exceed what the best
// point with the column one unit above its lower bound loses against the
// root relaxation, and its down cost likewise one unit below its upper
// bound, unless no point on that side beats the incumbent. Reduced-cost
// fixing reads these costs: one too large would cut the optimum off. The
// same models with the row-based strengthening of the link, big-member and
// zero rows switched off show that those rows add costs the reduced costs
// alone do not give.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <random>

#include "bnb_fixture.h"

namespace tarvo_test {
namespace {

// Row kinds of the generator; a model takes most of its rows from one kind.
enum RowKind { kSet, kCover, kBig, kZeroEq, kLink, kKinds };

DenseMip cost_rows_mip(std::mt19937 &g, int focus) {
  std::uniform_int_distribution<int> ncol(6, 10), cost(-9, 9), pick(0, 99);
  const int n = ncol(g);
  // Column 0 and 1 are general integers in [0, 3] for the link rows.
  const int ngen = focus == kLink ? 2 : 0;
  std::vector<DenseRow> rows;
  const int m = 2 + static_cast<int>(g() % 4);
  for (int i = 0; i < m; ++i) {
    DenseRow r{std::vector<double>(static_cast<size_t>(n), 0.0), 'L', 1};
    const int kind = pick(g) < 70 ? focus : static_cast<int>(g() % kLink);
    for (int j = ngen; j < n; ++j)
      if (pick(g) < 45) r.coef[static_cast<size_t>(j)] = 1;
    if (kind == kSet) {
      r.sense = 'L', r.rhs = 1;
    } else if (kind == kCover) {
      r.sense = 'G', r.rhs = 1;
    } else if (kind == kBig) {
      // one big coefficient against unit members
      const int b = ngen + static_cast<int>(g() % (n - ngen));
      r.coef[static_cast<size_t>(b)] = -(2 + static_cast<double>(g() % 3));
      const bool ge = g() % 2;
      if (ge)
        for (double &a : r.coef) a = -a;
      r.sense = ge ? 'G' : 'L', r.rhs = 0;
    } else if (kind == kZeroEq) {
      for (int j = ngen; j < n; ++j)
        if (r.coef[static_cast<size_t>(j)] != 0 && g() % 2) r.coef[static_cast<size_t>(j)] = -1;
      r.sense = 'E', r.rhs = 0;
    } else {
      // x_k <= P x_j, or x_k >= ... written both ways, k general
      std::fill(r.coef.begin(), r.coef.end(), 0.0);
      const int k = static_cast<int>(g() % 2), j = 2 + static_cast<int>(g() % (n - 2));
      const double P = 1 + static_cast<double>(g() % 3);
      r.coef[static_cast<size_t>(k)] = 1, r.coef[static_cast<size_t>(j)] = -P;
      const bool ge = g() % 2;
      if (ge) r.coef[static_cast<size_t>(k)] = -1, r.coef[static_cast<size_t>(j)] = P;
      r.sense = ge ? 'G' : 'L', r.rhs = 0;
      if (g() % 3 == 0) {  // the other form: x_k + P x_j <= P (x_j at 1 holds x_k at 0)
        r.coef[static_cast<size_t>(k)] = 1, r.coef[static_cast<size_t>(j)] = P;
        r.sense = 'L', r.rhs = P;
      }
    }
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(g));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, g() % 2 ? 1 : -1);
  for (int j = 0; j < ngen; ++j) d.ub[static_cast<size_t>(j)] = 3;
  // Now and then a zero right-hand-side equality holds a member that may go
  // below 0 and so balance the row from its own side.
  if (focus == kZeroEq && g() % 3 == 0) d.lb[0] = -1;
  return d;
}

// The model as text for a failure message.
std::string show(const DenseMip &d) {
  std::string t = d.objsense > 0 ? "min" : "max";
  for (int j = 0; j < d.n; ++j)
    t += " " + std::to_string(static_cast<int>(d.cost[j])) + "x" + std::to_string(j);
  for (int i = 0; i < d.m; ++i) {
    t += "\n ";
    for (int j = 0; j < d.n; ++j)
      if (d.at(i, j) != 0) t += " " + std::to_string(static_cast<int>(d.at(i, j))) + "x" + std::to_string(j);
    t += std::string(" ") + d.sense[i] + " " + std::to_string(d.rhs[i]);
  }
  for (int j = 0; j < d.n; ++j)
    if (d.ub[j] != 1 || d.lb[j] != 0)
      t += "\n " + std::to_string(d.lb[j]) + " <= x" + std::to_string(j) + " <= " +
           std::to_string(d.ub[j]);
  return t;
}

struct RootCosts {
  bool ok = false;
  double z = 0;                 // root objective, minimisation sense
  double inc = 1e30;            // incumbent at the end, minimisation sense (1e30 none)
  std::vector<double> lb, ub;   // working bounds at the root
  std::vector<double> up, down; // up costs and -down costs
};

class RootCostsOracle : public BnbTest {
 public:
  // strict: no probing and no two-column rule, whose estimates only hold
  // for the points an optimum may take (a point the rule sets aside is
  // beaten by one on the other side).
  RootCosts root_costs(const DenseMip &d, bool rows_on, bool strict) {
    RootCosts out;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    if (strict) {
      int pre = 0;
      ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, &pre);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, pre & ~(4 | 0x20));
    }
    load(d);
    bnbdata b{};
    char msg[1024];
    lt_time now = lt_get_realtime();
    if (bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                 nullptr, msg) != 0)
      return out;
    b.root_rows_costs = rows_on ? 1 : 0;
    const int solved = bnb_solve(&b, 1);
    if (solved == ZQERR_BRANCH_LIMIT && b.have_root_data && b.root_up && b.root_down &&
        b.lp.n == d.n) {
      out.ok = true;
      out.z = d.objsense * b.root_obj;
      if (std::fabs(b.best_obj) < 1e30) out.inc = d.objsense * b.best_obj;
      for (int j = 0; j < d.n; ++j) {
        out.lb.push_back(b.lb[j]), out.ub.push_back(b.ub[j]);
        out.up.push_back(b.root_up[j]), out.down.push_back(-b.root_down[j]);
      }
    }
    bnb_unload(&b);
    return out;
  }
};

// Runs the hunt: strict, every side's cost against its best point; else
// only a side that holds every optimum must keep its best point.
void hunt(RootCostsOracle &t, bool strict, int (&stronger)[kKinds], int &checked) {
  // TARVO_COSTS_HUNT_SEED and TARVO_COSTS_HUNT_TRIALS run longer hunts
  // outside the suite.
  const char *seed = std::getenv("TARVO_COSTS_HUNT_SEED");
  const char *count = std::getenv("TARVO_COSTS_HUNT_TRIALS");
  std::mt19937 g(seed ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 90210u);
  const int trials = count ? std::atoi(count) : 600;
  for (int trial = 0; trial < trials; ++trial) {
    const int focus = trial % kKinds;
    const DenseMip d = cost_rows_mip(g, focus);
    const std::optional<double> opt = oracle_optimum(d);
    if (!opt) continue;
    const double s = d.objsense, zopt = s * *opt;
    const RootCosts on = t.root_costs(d, true, strict), off = t.root_costs(d, false, strict);
    if (!on.ok || !off.ok) continue;
    for (const RootCosts *rc : {&on, &off}) {
      for (int j = 0; j < d.n; ++j) {
        if (rc->lb[j] == rc->ub[j]) continue;
        // Best objective (minimisation sense) inside the root box with x_j
        // at least one above its lower bound, and one below its upper.
        double best[2] = {1e30, 1e30};
        oracle_enumerate(d, [&](const std::vector<double> &x) {
          for (int k = 0; k < d.n; ++k)
            if (x[k] < rc->lb[k] - 1e-9 || x[k] > rc->ub[k] + 1e-9) return true;
          const double v = s * oracle_objective(d, x);
          if (x[j] >= rc->lb[j] + 1 - 1e-9) best[1] = std::fmin(best[1], v);
          if (x[j] <= rc->ub[j] - 1 + 1e-9) best[0] = std::fmin(best[0], v);
          return true;
        });
        // A side holding no point better than the incumbent may cost
        // anything: the fixings the costs make only need to keep the
        // better points.
        const double tol = 1e-5 * (1 + std::fabs(rc->z));
        double want[2] = {best[0], best[1]};
        for (int side = 0; side < 2; ++side) {
          if (want[side] >= rc->inc - tol) want[side] = 1e30;
          if (!strict && !(best[side] <= zopt + tol && best[1 - side] > zopt + tol))
            want[side] = 1e30;
        }
        const char *which = rc == &on ? "on" : "off";
        if (want[1] < 1e30) {
          EXPECT_LE(rc->z + rc->up[j], want[1] + tol)
              << "trial " << trial << " column " << j << " up, rows " << which << "\n"
              << show(d);
          ++checked;
        }
        if (want[0] < 1e30) {
          EXPECT_LE(rc->z + rc->down[j], want[0] + tol)
              << "trial " << trial << " column " << j << " down, rows " << which << "\n"
              << show(d);
          ++checked;
        }
      }
    }
    if (on.lb != off.lb || on.ub != off.ub) continue;
    for (int j = 0; j < d.n; ++j)
      stronger[focus] += on.up[j] > off.up[j] + 1e-6 || on.down[j] > off.down[j] + 1e-6;
  }
}

TEST_F(RootCostsOracle, CostsNeverExceedTheLossOfTheBestPointOnThatSide) {
  int checked = 0, stronger[kKinds] = {0, 0, 0, 0, 0};
  hunt(*this, true, stronger, checked);
  if (std::getenv("TARVO_COSTS_HUNT_TRIALS")) return;
  EXPECT_GT(checked, 1000);
  // The link, big-member and zero rows each strengthen some costs.
  EXPECT_GT(stronger[kBig], 0);
  EXPECT_GT(stronger[kZeroEq], 0);
  EXPECT_GT(stronger[kLink], 0);
  RecordProperty("checked", checked);
  for (int k = 0; k < kKinds; ++k)
    RecordProperty("stronger_" + std::to_string(k), stronger[k]);
}

// With probing and its two-column rule the costs may set aside points that
// a better point on the other side beats; the optimum must stay.
TEST_F(RootCostsOracle, WithProbingTheCostsKeepAnOptimum) {
  int checked = 0, stronger[kKinds] = {0, 0, 0, 0, 0};
  hunt(*this, false, stronger, checked);
  if (std::getenv("TARVO_COSTS_HUNT_TRIALS")) return;
  EXPECT_GT(checked, 100);
  RecordProperty("checked", checked);
}

}  // namespace
}  // namespace tarvo_test
