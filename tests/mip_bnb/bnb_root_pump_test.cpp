// The pump block at the root: once the first pump has found solutions the
// root is solved again and one probing pass (no iterations beyond the first)
// runs with the new cutoff before the second pump and the probing with
// propagation; without a solution that pass is left out. Read from the
// search's log at MIP print level 7, on published models whose optimum the
// search must still prove.
#include <cmath>
#include <string>
#include <vector>

#include "bnb_fixture.h"
#include "common/netlib_data.h"

namespace tarvo_test {
namespace {

struct pump_case {
  const char *name;
  bool pump_finds;  // the first pump finds a solution on this model (p0033: the rounding of the
                    // root point found its point already; stein27: none at all)
  bool moves = false;  // the block improves the cutoff or leaves the root point outside its
                       // bounds (p0033, enigma: the pumps find nothing better)
};

// Loads a MIPLIB 3 model at MIP print level 7 and gives its published
// optimum (NaN when the data are missing, with the test failed).
double load_logged_miplib(ZQmodel *model, const std::string &name) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima_file(dir + "/optima.tsv");
  if (optima.empty()) {
    ADD_FAILURE() << "no MIPLIB 3 models in " << dir;
    return std::nan("");
  }
  EXPECT_EQ(ZQreadMPSFile(model, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  return optima.at(name);
}

class RootPumpProbe : public BnbTest, public ::testing::WithParamInterface<pump_case> {};

TEST_P(RootPumpProbe, ProbesOnceBetweenThePumpsWhenThePumpFound) {
  const pump_case c = GetParam();
  const double opt = load_logged_miplib(model_, c.name);
  if (std::isnan(opt) || HasFailure()) return;
  const bnb_run r = run(1, true);
  const std::string &log = r.log;
  const size_t pump_end = log.find("Terminated FP (");
  const size_t first = log.find("Started probe_bound_loop (maxiter:0,");
  const size_t with_propagation = log.find("Started probe_bound_loop (maxiter:3,");
  ASSERT_NE(pump_end, std::string::npos) << log;
  ASSERT_NE(with_propagation, std::string::npos) << log;
  if (c.pump_finds) {
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(pump_end, first);
    EXPECT_LT(first, with_propagation);
    const size_t fp2 = log.find("Started FP2");
    if (fp2 != std::string::npos) {
      EXPECT_LT(first, fp2);
    }
  } else {
    EXPECT_EQ(first, std::string::npos) << log;
  }
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(Models, RootPumpProbe,
                         ::testing::Values(pump_case{"p0033", false}, pump_case{"lseu", true},
                                           pump_case{"stein27", false}),
                         [](const ::testing::TestParamInfo<pump_case> &i) {
                           return std::string(i.param.name);
                         });

// What the search record showed at each log line: the relaxations solved so
// far, the cutoff, and whether the root point lay outside the working bounds.
struct log_mark {
  size_t pos;  // offset of the line in the log
  int lp_solves;
  double cutoff;
  bool outside;
};

struct marked_log {
  const bnbdata *b = nullptr;
  std::string text;
  std::vector<log_mark> marks;
};

bool root_point_outside(const bnbdata &b) {
  if (!b.relax.x || !b.lb || !b.ub) return false;
  for (int j = 0; j < b.lp.n; ++j)
    if (b.relax.x[j] < b.lb[j] - b.feas_tol || b.relax.x[j] > b.ub[j] + b.feas_tol) return true;
  return false;
}

int mark_log(ZQmodel *, const char *line, void *data) {
  auto *l = static_cast<marked_log *>(data);
  if (l->b) l->marks.push_back({l->text.size(), l->b->lp_solves, l->b->cutoff, root_point_outside(*l->b)});
  l->text.append(line);
  return 0;
}

// The mark of the log line that holds the first occurrence of text, or null.
const log_mark *mark_of(const marked_log &l, const char *text) {
  const size_t at = l.text.find(text);
  const log_mark *hit = nullptr;
  if (at == std::string::npos) return hit;
  for (const log_mark &m : l.marks)
    if (m.pos <= at) hit = &m;
  return hit;
}

class RootPumpResolve : public BnbTest, public ::testing::WithParamInterface<pump_case> {};

// After each pump the top is solved again only when the block moved it:
// after the first pump (with solutions) when the root point left its
// bounds, after the block when the point left its bounds or the cutoff
// improved. Otherwise no relaxation is solved between the pump and the
// probing that follows it.
TEST_P(RootPumpResolve, SolvesTheTopAgainOnlyWhenTheBlockMovedIt) {
  const pump_case c = GetParam();
  const double opt = load_logged_miplib(model_, c.name);
  if (std::isnan(opt) || HasFailure()) return;
  marked_log l;
  ZQsetModelLogfunc(model_, mark_log, &l);
  const bnb_run r = run(1, false, [&](bnbdata &b) { l.b = &b; }, [&](bnbdata &) { l.b = nullptr; });
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  const log_mark *start = mark_of(l, "\nStarted FP (");
  const log_mark *fp1 = mark_of(l, "\nTerminated FP (");
  const log_mark *fp2 = mark_of(l, "\nTerminated FP2 (");
  const log_mark *between = mark_of(l, "\nStarted probe_bound_loop (maxiter:0,");
  const log_mark *after = mark_of(l, "\nStarted probe_bound_loop (maxiter:3,");
  ASSERT_TRUE(start && fp1 && after) << l.text;
  if (between) {
    // Solutions from the first pump: the probing pass between the pumps.
    ASSERT_LT(fp1->pos, between->pos);
    if (!fp1->outside) {
      EXPECT_EQ(between->lp_solves, fp1->lp_solves) << c.name;
    }
  }
  const log_mark *end = fp2 ? fp2 : fp1;
  ASSERT_LT(end->pos, after->pos);
  const bool moved = end->outside || end->cutoff < start->cutoff;
  if (moved)
    EXPECT_GT(after->lp_solves, end->lp_solves) << c.name;
  else
    EXPECT_EQ(after->lp_solves, end->lp_solves) << c.name;
  EXPECT_EQ(moved, c.moves) << c.name;
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, opt, 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

INSTANTIATE_TEST_SUITE_P(Models, RootPumpResolve,
                         ::testing::Values(pump_case{"p0033", false, false},
                                           pump_case{"lseu", true, true},
                                           pump_case{"stein27", false, true},
                                           pump_case{"enigma", false, false}),
                         [](const ::testing::TestParamInfo<pump_case> &i) {
                           return std::string(i.param.name);
                         });

// The approximate-optimality test decides the second pump only: an
// incumbent already within the approximate tolerance (here the root
// rounding's point on p0033, with the tolerance met at once) still has the
// first pump run, and the second left out.
TEST_F(BnbTest, ApproximateOptimalityLeavesOutTheSecondPumpOnly) {
  if (std::isnan(load_logged_miplib(model_, "p0033")) || HasFailure()) return;
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_AOPTTIMLIM, 0.0);
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_PEROPTTOL, 1.0);
  const bnb_run r = run(1, true);
  const std::string &log = r.log;
  EXPECT_NE(log.find("Started FP ("), std::string::npos) << log;
  EXPECT_NE(log.find("Terminated FP ("), std::string::npos) << log;
  EXPECT_EQ(log.find("Started FP2"), std::string::npos) << log;
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.mip_status == ZQ_STATUS_OPTIMAL || r.mip_status == ZQ_STATUS_FEASIBLE);
}

// The three knapsacks over ten binaries, maximised, with at most four ones
// held by a nonlinear constraint: the quadratic row x0^2 + ... + x9^2 <= 4.5,
// or the cone t >= ||x|| over a column t fixed at the square root of 4.5.
// The optimum is 37; the root is fractional and no rounding before the
// pump finds a point.
struct nonlinear_pump_case {
  const char *name;
  bool cone;
  int convex;       // ZQ_IPARAM_NLP_CONVEX
  bool pumped;      // the root pump block runs and gives the first incumbent
};

void load_held_knapsacks(ZQmodel *model, bool cone) {
  DenseMip d = make_dense_mip(10, 0, 1,
                              {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                               {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                               {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'L', 16.5}},
                              {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
  std::vector<int> cols(10);
  for (int j = 0; j < 10; ++j) cols[static_cast<size_t>(j)] = j;
  if (cone) {
    d.n = 11;
    std::vector<double> a;
    for (int i = 0; i < d.m; ++i) {
      a.insert(a.end(), d.a.begin() + i * 10, d.a.begin() + (i + 1) * 10);
      a.push_back(0.0);
    }
    d.a = a;
    d.lb.push_back(std::sqrt(4.5)), d.ub.push_back(std::sqrt(4.5)), d.cost.push_back(0.0);
    ASSERT_EQ(load_dense_mip(model, d, false), 0);
    ASSERT_EQ(ZQloadVarType(model, "IIIIIIIIIIC"), 0);
    std::vector<int> members{10};
    members.insert(members.end(), cols.begin(), cols.end());
    const int beg[] = {0, 11};
    ASSERT_EQ(ZQloadConeData(model, 1, "Q", nullptr, beg, members.data()), 0);
  } else {
    d.a.insert(d.a.end(), 10, 0.0), d.sense.push_back('L'), d.rhs.push_back(4.5), ++d.m;
    ASSERT_EQ(load_dense_mip(model, d), 0);
    std::vector<int> rows(10, 3);
    std::vector<double> q(10, 2.0);  // 1/2 x'Qx with Q = 2 I
    ASSERT_EQ(ZQloadQCData(model, 10, rows.data(), cols.data(), cols.data(), q.data()), 0);
  }
}

class RootPumpNonlinear : public EnvModelTest,
                          public ::testing::WithParamInterface<nonlinear_pump_case> {};

// The root pump block works on quadratic and conic models declared convex,
// and leaves those declared not convex alone: through the public solve,
// the first incumbent is the pump's (the log's first new-incumbent line,
// marked FP, lies in the second pump's run), and the search proves the
// optimum. The block once ran on linear models alone.
TEST_P(RootPumpNonlinear, TheRootPumpGivesTheFirstIncumbentOnConvexModels) {
  const nonlinear_pump_case c = GetParam();
  load_held_knapsacks(model_, c.cone);
  if (HasFailure()) return;
  ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEX, c.convex);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  int status = -1;
  const int rc = ZQsolveMIP(model_, &status);
  ZQsetModelLogfunc(model_, nullptr, nullptr);
  const size_t start = log.find("\nStarted FP (");
  const size_t fp2 = log.find("\nStarted FP2 (");
  const size_t fp2_end = log.find("\nTerminated FP2 (");
  const size_t first = log.find("(*");
  if (c.pumped) {
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(fp2, std::string::npos) << log;
    ASSERT_NE(fp2_end, std::string::npos) << log;
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_LT(fp2, first) << log;
    EXPECT_LT(first, fp2_end) << log;
    EXPECT_EQ(log.compare(first, 5, "(*FP)"), 0) << log;
  } else {
    EXPECT_EQ(start, std::string::npos) << log;
    EXPECT_EQ(fp2, std::string::npos) << log;
  }
  if (c.convex == 0) return;  // no proof is asked of a model not declared convex
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
  EXPECT_NEAR(obj, 37.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Models, RootPumpNonlinear,
                         ::testing::Values(nonlinear_pump_case{"quadratic_row", false, 1, true},
                                           nonlinear_pump_case{"cone", true, 1, true},
                                           nonlinear_pump_case{"not_convex", false, 0, false}),
                         [](const ::testing::TestParamInfo<nonlinear_pump_case> &i) {
                           return std::string(i.param.name);
                         });

}  // namespace
}  // namespace tarvo_test
