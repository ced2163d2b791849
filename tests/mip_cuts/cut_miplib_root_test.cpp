// The root cut phase on published models: after the rounds the root bound is
// never below the plain relaxation and never above the published optimum
// (a cut that lost the optimum would push it past). Prints both bounds.
// On flow models with a stored optimal point every cut the rounds pooled
// must keep that point, which catches an invalid cut even when it does not
// move the bound past the optimum.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "mip/submip/submip.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class CutMiplibRootTest : public CutTest, public ::testing::WithParamInterface<const char *> {};

std::vector<double> read_point(const std::string &path, int n);
bool have_point(const std::string &name);

TEST_P(CutMiplibRootTest, RootBoundRisesButNeverPassesTheOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg_),
            0);
  loaded_ = true;
  int perr = 0;
  ASSERT_EQ(bnb_round_int_bounds(&b_, &perr), 0);
  ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, model_, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap,
                                      b_.ip.ilb, b_.ip.iub));
  ASSERT_EQ(solve_relaxation(), 2) << name;
  ASSERT_EQ(bnb_init_solve(&b_), 0);
  const double s = b_.lp.objsign < 0 ? -1.0 : 1.0;
  const double before = s * b_.relax.obj, opt = s * optima.at(name);
  b_.best_bound = before;  // as the root judgement leaves it
  int st = 0;
  ASSERT_EQ(bnb_top_cuts_heu(&b_, &st), 0) << name;
  // Cut off with an incumbent: the root closed the gap, and the incumbent
  // must then be optimal; cut off without one (or infeasible) is wrong.
  const bool closed = st == RLX_CUTOFF && b_.bnb_status >= 3;
  const double after = closed ? s * b_.best_obj
                       : st == RLX_INFEASIBLE || st == RLX_CUTOFF ? 1e30 : s * b_.relax.obj;
  std::printf("%s: root %.6f, with cuts %.6f (%d cuts), optimum %.6f\n", name.c_str(), s * before,
              s * after, cp_num_cuts(model_), s * opt);
  EXPECT_GE(after, before - 1e-6 * (std::fabs(before) + 1)) << name;
  EXPECT_LE(after, opt + 1e-6 * (std::fabs(opt) + 1)) << name;
  // While the incumbent is worse than a stored optimal point, the bounds the
  // phase left (its fixings, the heuristics' reduced-cost fixing and
  // probing) must all keep that point, even where the bound stayed below.
  if (!have_point(name) || (b_.bnb_status >= 3 && s * b_.best_obj <= opt + 1e-6 * (std::fabs(opt) + 1)))
    return;
  const std::vector<double> x =
      read_point(std::string(TARVO_TEST_DATA_DIR) + "/optimal_points/" + name + ".txt", b_.lp.n);
  int lost = 0;
  for (int j = 0; j < b_.lp.n; ++j) {
    if (x[j] >= b_.lb[j] - 1e-9 && x[j] <= b_.ub[j] + 1e-9) continue;
    if (++lost <= 5)
      ADD_FAILURE() << name << ": column " << j << " at " << x[j] << " in the optimal point, bounds ["
                    << b_.lb[j] << ", " << b_.ub[j] << "] after the root";
  }
  for (int k = 0; k < b_.ip.nint; ++k) {
    const int j = b_.ip.intlist[k];
    if (x[j] < b_.ip.ilb[k] - 1e-9 || x[j] > b_.ip.iub[k] + 1e-9) ++lost;
  }
  EXPECT_EQ(lost, 0) << name << ": bounds that cut off the optimal point";
}

// An optimal point stored as "index value" lines of its nonzeros (tests/data/optimal_points).
std::vector<double> read_point(const std::string &path, int n) {
  std::vector<double> x(n, 0.0);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int j = -1;
    double v = 0;
    if (f >> j >> v && j >= 0 && j < n) x[j] = v;
  }
  return x;
}

bool have_point(const std::string &name) {
  return std::ifstream(std::string(TARVO_TEST_DATA_DIR) + "/optimal_points/" + name + ".txt").good();
}

// How far x is from satisfying sum val x (sense) rhs; 0 when it does.
double excess(char sense, double act, double rhs) {
  if (sense == 'L') return act - rhs;
  if (sense == 'G') return rhs - act;
  if (sense == 'E') return std::fabs(act - rhs);
  return 0;
}

class CutRootKeepsOptimumTest : public CutTest,
                                public ::testing::WithParamInterface<const char *> {};

TEST_P(CutRootKeepsOptimumTest, EveryPooledCutKeepsTheStoredOptimalPoint) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  // pp08aCUTS is pp08a with cut rows added: the same columns and optimum.
  const std::string point_of = name == "pp08aCUTS" ? "pp08a" : name;
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  // Without heuristics no incumbent lifts the bound through objective cuts,
  // which hold only for points better than the incumbent.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg_),
            0);
  loaded_ = true;
  const int n = b_.lp.n, m = b_.lp.m;
  const std::vector<double> x =
      read_point(std::string(TARVO_TEST_DATA_DIR) + "/optimal_points/" + point_of + ".txt", n);
  // The stored point is an optimal point of the model: in its bounds,
  // integral where it must be, on every row, at the published value.
  double obj = b_.lp.objconst;
  for (int t = 0; t < b_.lp.obj_nnz; ++t) obj += b_.lp.obj_val[t] * x[b_.lp.obj_ind[t]];
  ASSERT_NEAR(obj, optima.at(name), 1e-6 * (1 + std::fabs(optima.at(name)))) << name;
  for (int j = 0; j < n; ++j) {
    ASSERT_GE(x[j], b_.lb[j] - 1e-9) << name << " column " << j;
    ASSERT_LE(x[j], b_.ub[j] + 1e-9) << name << " column " << j;
    if (b_.ip.intmap[j] >= 0) {
      ASSERT_NEAR(x[j], std::round(x[j]), 1e-9) << name << " column " << j;
    }
  }
  const lmat *ar = b_.lp.arow;
  for (int i = 0; i < m; ++i) {
    if (b_.lp.rowtype[i] == LPD_ROW_FREE) continue;
    double act = 0;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) act += ar->values[p] * x[ar->indices[p]];
    const char sense = b_.lp.rowtype[i] == LPD_ROW_EQ ? 'E' : b_.lp.rowtype[i] == LPD_ROW_LE ? 'L' : 'G';
    ASSERT_LE(excess(sense, act, b_.rhs[i]), 1e-6 * (1 + std::fabs(b_.rhs[i]))) << name << " row " << i;
  }
  int perr = 0;
  ASSERT_EQ(bnb_round_int_bounds(&b_, &perr), 0);
  ASSERT_TRUE(lpdata_setup_rowbounds2(&b_.lp, model_, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap,
                                      b_.ip.ilb, b_.ip.iub));
  ASSERT_EQ(solve_relaxation(), 2) << name;
  ASSERT_EQ(bnb_init_solve(&b_), 0);
  b_.best_bound = b_.relax.obj;
  int st = 0;
  ASSERT_EQ(bnb_top_cuts_heu(&b_, &st), 0) << name;
  const bool incumbent = b_.bnb_status >= 3;
  const int k = cp_num_cuts(model_);
  ASSERT_GT(k, 0) << name;
  std::vector<int> cols(n);
  std::vector<double> vals(n);
  int lost = 0;
  for (int c = 0; c < k; ++c) {
    int nnz = 0;
    char status = 0, flags = 0, cls = 0, sense = 0;
    double rhs = 0;
    ZQgetCut(model_, c, &status, &flags, &cls, &sense, &nnz, cols.data(), vals.data(), &rhs);
    if (incumbent && (cls == 10 || (flags & CP_FLAG_OBJECTIVE))) continue;
    double act = 0, scale = 1;
    for (int t = 0; t < nnz; ++t)
      act += vals[t] * x[cols[t]], scale = std::fmax(scale, std::fabs(vals[t]));
    const double by = excess(sense, act, rhs);
    if (by > 1e-6 * (scale + std::fabs(rhs))) {
      ++lost;
      ADD_FAILURE() << name << ": pooled cut " << c << " (class " << int(cls) << ", " << nnz
                    << " terms) cuts off the optimal point by " << by;
    }
  }
  std::printf("%s: %d pooled cuts, %d lose the optimal point\n", name.c_str(), k, lost);
}

// The sequence of the cut rounds runs at most once per root phase, in its
// first outer round (the repeat in the second found nothing and cost rout
// 5 s), and only behind the top gate: pp08a, whose FS rows pass the gate's
// share, runs none there, fixnet6 one. The gated sequence after the loop
// call runs in the first round only, since that round leaves an incumbent
// (pp08a files cuts in both outer rounds); the closing sequence with
// raised budgets is left to root phases the tree repeats. Each root stops
// at a branch limit of one; its incumbent and bound hold the published
// optimum. (vpm2's second outer round files no
// cut, so the gate after it rightly stays closed.)
TEST_F(CutTest, RootSequenceOfTheRoundsRunsOncePerRootPhase) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const struct {
    const char *name;
    int during;  // sequences of the rounds in the first outer round
    int after;   // sequences after the loop call of the second outer round
  } cases[] = {{"pp08a", 0, 0}, {"fixnet6", 1, 0}};
  for (const auto &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr) << rc;
    ASSERT_EQ(ZQreadMPSFile(m, (dir + "/" + c.name + ".mps.gz").c_str(), 0), 0) << c.name;
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
    auto &R = submip::runs();
    const int during0 = R.root_round_sequences[0], late0 = R.root_round_sequences[1];
    const int after0 = R.root_after_sequences[1], closing0 = R.root_closing_sequences;
    int status = 0;
    ZQsolveMIP(m, &status);
    EXPECT_EQ(R.root_round_sequences[0] - during0, c.during) << c.name;
    EXPECT_EQ(R.root_round_sequences[1] - late0, 0) << c.name;
    EXPECT_EQ(R.root_after_sequences[1] - after0, c.after) << c.name;
    EXPECT_EQ(R.root_closing_sequences - closing0, 0) << c.name;
    double obj = 0, bound = 0;
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(m, ZQ_DINFO_MIP_BESTBOUND, &bound);
    // The incumbent's continuous part is an LP point: its value may lie a
    // few units of the simplex tolerance below the optimum.
    const double opt = optima.at(c.name), tol = 1e-9 * std::fabs(opt);
    EXPECT_GE(obj, opt - tol) << c.name;
    EXPECT_LE(bound, opt + tol) << c.name;
    ZQdeleteModel(&m);
  }
}

// misc06 has 96 FS rows of its 454 after presolve: the top gate keeps the
// sequence out of its cut rounds (it ran at the sixth round, where its first
// sub-MIP found the optimum and three more found nothing), so the gated
// sequence after the loop call is the phase's only one.
TEST_F(CutTest, ManyFsRowsKeepTheSequenceOutOfTheRounds) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/misc06.mps.gz").c_str(), 0), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
  auto &R = submip::runs();
  const int during0 = R.root_round_sequences[0] + R.root_round_sequences[1];
  const int after0 = R.root_after_sequences[0], late0 = R.root_after_sequences[1];
  int status = 0;
  ZQsolveMIP(model_, &status);
  EXPECT_EQ(R.root_round_sequences[0] + R.root_round_sequences[1] - during0, 0);
  EXPECT_EQ(R.root_after_sequences[0] - after0, 1);
  EXPECT_EQ(R.root_after_sequences[1] - late0, 0);
  double obj = 0, bound = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model_, ZQ_DINFO_MIP_BESTBOUND, &bound);
  const double opt = optima.at("misc06"), tol = 1e-6 * std::fabs(opt);
  EXPECT_GE(obj, opt - tol);
  EXPECT_LE(bound, opt + tol);
}

// Dispatcher passes from the root point of a miplib3 model, each followed by
// the relaxation with the cuts, as a cut loop without a time measure runs
// them (untimed 1) or one with it (0). loop 1 runs them with the root loop's
// settings (the top cut level, the tolerance falling from 0.1 towards the
// base tolerance), else at a fixed tolerance and cut level. The pool's cuts
// afterwards, each checked against the model's stored optimal point.
class UntimedPassTest : public CutTest {
 protected:
  struct pass_cut {
    std::vector<int> cols;
    std::vector<double> vals;
    char sense;
    double rhs;
    bool operator==(const pass_cut &o) const {
      return cols == o.cols && vals == o.vals && sense == o.sense && rhs == o.rhs;
    }
  };
  std::vector<pass_cut> passes(const char *name, int npass, int untimed, bool loop) {
    const std::string dir = data_dir() + "/miplib3";
    if (loaded_) bnb_unload(&b_), loaded_ = false;
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    EXPECT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
    lt_time now = lt_get_realtime();
    EXPECT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
    loaded_ = true;
    const int n = b_.lp.n;
    const std::vector<double> x =
        read_point(std::string(TARVO_TEST_DATA_DIR) + "/optimal_points/" + name + ".txt", n);
    int perr = 0;
    EXPECT_EQ(bnb_round_int_bounds(&b_, &perr), 0);
    EXPECT_TRUE(lpdata_setup_rowbounds2(&b_.lp, model_, b_.rhs, 0, b_.lb, b_.ub, b_.ip.intmap,
                                        b_.ip.ilb, b_.ip.iub));
    EXPECT_EQ(solve_relaxation(), 2) << name;
    EXPECT_EQ(bnb_init_solve(&b_), 0);
    cut_ctx_init(&ctx_, &b_, 0);
    const double base_tol = 0.0055625;
    int err = 0;
    for (int pass = 0; pass < npass && err == 0; ++pass) {
      cutgenar cg{};
      best_cut best{};
      cg.bounds = &best.bounds;
      EXPECT_EQ(setup_cutgenar(&cg, &ctx_, 0), 1);
      ctx_.col_pass = cg.col_flags;
      load_lb_ub_rhs(&ctx_, &cg);
      setup_ivbnd2(&ctx_, &cg, b_.relax.x, 0);
      std::vector<int> bind(n + b_.lp.m + 1);
      std::vector<double> bval(n + b_.lp.m + 1);
      best.ind = bind.data(), best.val = bval.data();
      cut_buffers bufs{};
      EXPECT_EQ(alloc_bufs(&ctx_, &bufs, 500, 1000, 0, 0), 1);
      cut_stats st{};
      int round = 0, budget = 500;
      const double tol = loop ? std::fmax(base_tol, 0.1 / (1 << pass)) : 1e-3;
      find_cuts(&ctx_, &bufs, &round, &budget, tol, loop ? b_.cutlevel_top : 57342, &st,
                b_.relax.x, &cg, &best, &err, nullptr, nullptr, loop ? base_tol : -1, -1, 0,
                pass > 0, 1, untimed);
      dealloc_buffers(&bufs);
      delete_cutgenar(&cg);
      if (round == 0 || solve_relaxation() != 2) break;
    }
    EXPECT_EQ(err, 0) << name;
    std::vector<pass_cut> out;
    const int k = cp_num_cuts(model_);
    std::vector<int> cols(n);
    std::vector<double> vals(n);
    for (int c = 0; c < k; ++c) {
      int nnz = 0;
      char status = 0, flags = 0, cls = 0, sense = 0;
      double rhs = 0, act = 0, scale = 1;
      ZQgetCut(model_, c, &status, &flags, &cls, &sense, &nnz, cols.data(), vals.data(), &rhs);
      for (int t = 0; t < nnz; ++t)
        act += vals[t] * x[cols[t]], scale = std::fmax(scale, std::fabs(vals[t]));
      EXPECT_LE(excess(sense, act, rhs), 1e-6 * (scale + std::fabs(rhs)))
          << name << " untimed " << untimed << ": cut " << c << " (class " << int(cls)
          << ") loses the optimal point";
      out.push_back({std::vector<int>(cols.begin(), cols.begin() + nnz),
                     std::vector<double>(vals.begin(), vals.begin() + nnz), sense, rhs});
    }
    return out;
  }
};

// A loop without a time measure hands the dispatcher its untimed switch,
// under which the mixed-row search and the mixed aggregation rewrite their
// rows by the second form of the bound substitution. Four dispatcher passes
// from the root point of flow models with a stored optimal point: every
// cut, with the switch and without it, keeps the optimal point.
TEST_F(UntimedPassTest, UntimedDispatcherPassesKeepTheOptimalPoint) {
  int with_cuts = 0;
  for (const char *name : {"vpm2", "fixnet6", "khb05250", "pp08a", "set1ch", "gen"}) {
    for (int untimed : {0, 1}) {
      const std::vector<pass_cut> cuts = passes(name, 4, untimed, false);
      if (untimed) with_cuts += !cuts.empty();
    }
  }
  EXPECT_GT(with_cuts, 0);
}

// The switch reaches the two families: with the root loop's settings the
// passes on vpm2 file other cuts with it than without it (the rows the
// mixed aggregation hands back are rewritten by the other form).
TEST_F(UntimedPassTest, TheUntimedSwitchReachesTheMixedFamilies) {
  const std::vector<pass_cut> timed = passes("vpm2", 12, 0, true);
  const std::vector<pass_cut> untimed = passes("vpm2", 12, 1, true);
  EXPECT_FALSE(timed.empty());
  EXPECT_FALSE(untimed == timed) << timed.size() << " cuts either way, all equal";
}

INSTANTIATE_TEST_SUITE_P(FlowModels, CutRootKeepsOptimumTest,
                         ::testing::Values("fixnet6", "khb05250", "pp08a", "pp08aCUTS", "vpm2",
                                           "set1ch", "egout", "gen", "qnet1", "p0282"));

INSTANTIATE_TEST_SUITE_P(SmallModels, CutMiplibRootTest,
                         ::testing::Values("p0033", "flugpl", "stein27", "lseu", "p0201", "misc03",
                                           "egout", "mod008", "enigma", "bell5", "pk1", "p0282", "vpm1", "vpm2", "fixnet6",
                                           "gt2", "qnet1", "fiber"));

}  // namespace
}  // namespace tarvo_test
