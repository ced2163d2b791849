// Quadratic branch and bound on small nonconvex models with known optima:
// the global optimum with a proven bound, the solution limit, and an
// infeasible model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <unistd.h>

#include "env/param_records.h"
#include "global/qp/qp.h"
#include "global/qpbox/dnn.h"
#include "global/qpbox/qpbox.h"
#include "qp_fixture.h"

using tarvo_test::QpModel;
using tarvo_test::QpData;
using tarvo_test::QTerm;

namespace {

TEST(QuadBnb, FindsTheGlobalOptimumWithAProvenBound) {
  struct Case {
    const char *name;
    QpData data;
    double opt;
    std::vector<double> at;  // empty: several optimal points
  };
  const Case cases[] = {
      {"min xy on [-1, 1]^2", {"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}}, -1, {}},
      {"max xy, x + y <= 2 on [0, 2]^2",
       {"CC", {0, 0}, {2, 2}, {}, {{1, 1}}, "L", {2}, {{-1, 0, 1, 1}}, ZQ_MAX}, 1, {1, 1}},
      {"min -x^2 - y^2, x + y <= 1.5 on [0, 1]^2",
       {"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "L", {1.5}, {{-1, 0, 0, -2}, {-1, 1, 1, -2}}}, -1.25, {}},
      // -(x - 0.3)^2 = -x^2 + 0.6 x - 0.09; the constant goes into the row-free form below.
      {"min -(x - 0.3)^2 on [0, 1]", {"CC", {0, 0}, {1, 1}, {0.6, 0}, {{0, 1}}, "L", {1}, {{-1, 0, 0, -2}}}, -0.49 + 0.09, {1, -1}},
      {"binary times continuous", {"BC", {0, -1}, {1, 2}, {0, 1}, {{1, 1}}, "L", {3}, {{-1, 0, 1, -2}}}, -2, {1, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QpModel q(c.data);
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    const ZQgopsol *g = q.m->gopsol;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GOPstatus, 1);
    EXPECT_NEAR(g->gop_obj, c.opt, 1e-5);
    const int s = c.data.objsense == ZQ_MAX ? -1 : 1;
    // The bound is on the safe side of the optimum and close to it.
    EXPECT_LE(s * g->gop_bestbound, s * c.opt + 1e-7);
    EXPECT_NEAR(g->gop_bestbound, c.opt, 1e-5);
    for (size_t j = 0; j < c.at.size(); ++j)
      if (c.at[j] >= 0) {
        EXPECT_NEAR(g->gop_x[j], c.at[j], 1e-4);
      }
    double v = 0;
    EXPECT_TRUE(gopquad_point_feasible(q.m, g->gop_x, 1e-6, &v));
    EXPECT_NEAR(v, g->gop_obj, 1e-9);
  }
}

TEST(QuadBnb, SolutionLimitEndsAfterTheFirstIncumbent) {
  QpModel q(QpData{"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}});
  q.m->GOPPam_->gop_sollim = 1;
  EXPECT_EQ(ZQsolveGOPQuad(q.m, nullptr), 2089);
  EXPECT_EQ(q.m->gopsol->nsols, 1);
  EXPECT_NE(q.m->gopsol->GOPstatus, 1);
  EXPECT_EQ(q.m->GOPPam_->inGOP, 0);
}

TEST(QuadBnb, InfeasibleModelAndRefusedModel) {
  // x + y >= 3 on [0, 1]^2 cannot hold.
  QpModel q(QpData{"CC", {0, 0}, {1, 1}, {}, {{1, 1}}, "G", {3}, {{-1, 0, 1, 1}}});
  ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
  EXPECT_EQ(q.m->gopsol->GOPstatus, 3);
  QpModel lin(QpData{"CC", {0, 0}, {1, 1}, {1, 1}, {{1, 1}}, "L", {1}, {}});
  EXPECT_EQ(ZQsolveGOPQuad(lin.m, nullptr), 2029);
}

}  // namespace

namespace {

TEST(QuadBnb, ExactRootClosesAtTheFirstBox) {
  // Convex: min x^2 + y^2 - x - y on [0, 2]^2; the relaxation keeps it whole.
  QpModel q(QpData{"CC", {0, 0}, {2, 2}, {-1, -1}, {{1, 1}}, "L", {4}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}});
  ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
  const ZQgopsol *g = q.m->gopsol;
  EXPECT_EQ(g->GOPstatus, 1);
  EXPECT_NEAR(g->gop_obj, -0.5, 1e-6);
  EXPECT_EQ(g->bb_iter, 1);
  EXPECT_EQ(g->nbox, 1);
  EXPECT_LE(g->gop_bestbound, g->gop_obj + 1e-9);
}

TEST(QuadBnb, IntegerFixingRoundsToNearest) {
  QpModel q(QpData{"ICI", {-5, 0, 0}, {5, 1, 1}, {}, {{1, 1, 1}}, "L", {9}, {}});
  const double x[3] = {-2.3, 0.7, 0.6};
  ASSERT_EQ(gopquad_local_fix_int_var(q.m, x), 0);
  EXPECT_EQ(q.m->lb[0], -2);
  EXPECT_EQ(q.m->ub[0], -2);
  EXPECT_EQ(q.m->lb[1], 0);  // continuous column untouched
  EXPECT_EQ(q.m->ub[1], 1);
  EXPECT_EQ(q.m->lb[2], 1);
  EXPECT_EQ(q.m->ub[2], 1);
}

}  // namespace

namespace {

TEST(QuadBnb, UnboundedModelGetsNoVerdict) {
  // min x y with x free and y in [0, 1] falls without bound along y = 1.
  QpModel q(QpData{"CC", {-1e30, 0}, {1e30, 1}, {}, {{0, 1}}, "L", {1}, {{-1, 0, 1, 1}}});
  q.m->GOPPam_->gop_timlim = 20;
  const int rc = ZQsolveGOPQuad(q.m, nullptr);
  EXPECT_TRUE(rc == 0 || rc == 2017) << rc;
  const ZQgopsol *g = q.m->gopsol;
  EXPECT_NE(g->GOPstatus, 1);
  EXPECT_NE(g->GOPstatus, 3);
  EXPECT_LE(g->gop_bestbound, -1e3);  // no finite bound is claimed
}

}  // namespace

namespace {

// An objective constant moves every value and bound by the same amount and
// changes nothing else: min 2x + 4y - x^2 - y^2 - 5 on [0, 3]^2 is -8 at
// (3, 0) (the origin gives -5, (1, 2) gives 0), with and without a row.
TEST(QuadBnb, ObjectiveConstantShiftsValuesAndBounds) {
  const std::vector<QTerm> concave = {{-1, 0, 0, -2}, {-1, 1, 1, -2}};
  const QpData cases[] = {
      {"CC", {0, 0}, {3, 3}, {2, 4}, {}, "", {}, concave, ZQ_MIN, -5},
      {"CC", {0, 0}, {3, 3}, {2, 4}, {{1, 1}}, "L", {10}, concave, ZQ_MIN, -5},
      // max of the negated objective: 8 at (3, 0)
      {"CC", {0, 0}, {3, 3}, {-2, -4}, {}, "", {}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}, ZQ_MAX, 5},
  };
  for (const QpData &d : cases) {
    SCOPED_TRACE(d.objsense == ZQ_MAX ? "max" : d.rows.empty() ? "no row" : "one row");
    const double opt = d.objsense == ZQ_MAX ? 8 : -8;
    const int s = d.objsense == ZQ_MAX ? -1 : 1;
    {
      QpModel q(d);
      ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
      const ZQgopsol *g = q.m->gopsol;
      EXPECT_EQ(g->GOPstatus, 1);
      EXPECT_NEAR(g->gop_obj, opt, 1e-6);
      EXPECT_NEAR(g->gop_bestbound, opt, 1e-5);
      EXPECT_NEAR(g->gop_x[0], 3, 1e-6);
      EXPECT_NEAR(g->gop_x[1], 0, 1e-6);
    }
    {
      QpModel q(d);
      ZQsetModelIntParameter(q.m, ZQ_IPARAM_GOP_PRINTLEVEL, 0);
      int status = 0;
      ASSERT_EQ(ZQsolveGOP_boxQP(q.m, &status), 0);
      EXPECT_EQ(status, 1);
      const ZQgopsol *g = q.m->gopsol;
      EXPECT_NEAR(g->gop_obj, opt, 1e-5);
      EXPECT_LE(s * g->gop_bestbound, s * opt + 1e-7);
      EXPECT_NEAR(g->gop_bestbound, opt, 1e-3);
      EXPECT_NEAR(g->gop_x[0], 3, 1e-4);
      EXPECT_NEAR(g->gop_x[1], 0, 1e-4);
    }
    {
      // The global QP model turns x and y into choices between their bounds
      // (binaries with linking rows): the search then runs on a MIP.
      QpModel q(d);
      ZQmodel *b = nullptr;
      ASSERT_EQ(gopquadsub2(&b, q.m), 0);
      EXPECT_DOUBLE_EQ(b->objconst, d.objconst);
      ASSERT_EQ(ZQsolveGOPQuad(b, nullptr), 0);
      ASSERT_EQ(gop_qp_row_sol(q.m, b), 0);
      const ZQgopsol *g = b->gopsol;
      EXPECT_EQ(g->GOPstatus, 1);
      EXPECT_NEAR(g->gop_obj, opt, 1e-6);
      EXPECT_NEAR(g->gop_bestbound, opt, 1e-5);
      EXPECT_NEAR(g->gop_x[0], 3, 1e-6);
      EXPECT_NEAR(g->gop_x[1], 0, 1e-6);
      ZQdeleteModel(&b);
    }
  }
}

}  // namespace

namespace {

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

std::string slurp(const char *name) {
  std::string s;
  if (std::FILE *f = std::fopen(name, "r")) {
    char buf[4096];
    size_t k = 0;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, k);
    std::fclose(f);
  }
  return s;
}

// Messages go to the model's log under bit 0x2; the trace "gopquad.log"
// is written only under bit 0x4000, from the start, and never through a
// link (the link's target stays as it was).
TEST(QuadBnb, MessagesAndTraceFileUnderTheirBits) {
  char dir[] = "/tmp/quadbnb_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  const QpData d{"CC", {-1, -1}, {1, 1}, {}, {{1, 1}}, "L", {5}, {{-1, 0, 1, 1}}};
  {
    QpModel q(d);
    std::string log;
    ZQsetModelLogfunc(q.m, collect, &log);
    q.m->GOPPam_->gop_printlevel = 0x2;
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    EXPECT_NE(log.find("Start ZQsolveGOPQuad"), std::string::npos);
    EXPECT_NE(log.find("Starting Main Loop..."), std::string::npos);
    EXPECT_NE(log.find("Terminating global search ..."), std::string::npos);
    EXPECT_NE(access("gopquad.log", F_OK), 0);  // no trace without its bit
  }
  {
    QpModel q(d);
    q.m->GOPPam_->gop_printlevel = 0x4000;
    std::FILE *f = std::fopen("gopquad.log", "w");
    std::fputs("old text\n", f);
    std::fclose(f);
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    const std::string t = slurp("gopquad.log");
    EXPECT_EQ(t.find("old text"), std::string::npos);
    EXPECT_EQ(t.rfind("Line ", 0), 0u);
    EXPECT_NE(t.find("Start ZQsoleGOPQuad"), std::string::npos);
    EXPECT_NE(t.find("Begin of while loop iter = 1"), std::string::npos);
    EXPECT_NE(t.find("\tGOPstatus=1\n"), std::string::npos);
  }
  {
    // Bit 0x10000 keeps the start lines only.
    QpModel q(d);
    q.m->GOPPam_->gop_printlevel = 0x14000;
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    const std::string t = slurp("gopquad.log");
    EXPECT_NE(t.find("Start ZQsoleGOPQuad"), std::string::npos);
    EXPECT_EQ(t.find("Begin of while loop"), std::string::npos);
    EXPECT_EQ(t.find("GOPstatus="), std::string::npos);
  }
  {
    unlink("gopquad.log");
    std::FILE *f = std::fopen("target.txt", "w");
    std::fputs("keep\n", f);
    std::fclose(f);
    ASSERT_EQ(symlink("target.txt", "gopquad.log"), 0);
    QpModel q(d);
    q.m->GOPPam_->gop_printlevel = 0x4000;
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    EXPECT_EQ(q.m->gopsol->GOPstatus, 1);
    EXPECT_EQ(slurp("target.txt"), "keep\n");
  }
  unlink("gopquad.log"), unlink("target.txt");
  ASSERT_EQ(chdir(old), 0);
  rmdir(dir);
}

}  // namespace

namespace {

// Random concave box QPs with an objective constant: the optimum sits at a
// vertex, so vertex enumeration gives it; the search must reach it with a
// bound never above it.
TEST(QuadBnb, RandomConcaveBoxesMatchVertexEnumeration) {
  std::mt19937 gen(1213);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int trial = 0; trial < 9; ++trial) {
    const int n = 2 + trial % 3;
    SCOPED_TRACE(trial);
    QpData d;
    d.types.assign(n, 'C');
    std::vector<double> M(n * n);
    for (double &v : M) v = u(gen);
    std::vector<double> Q(n * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += M[i * n + k] * M[j * n + k];
        Q[i * n + j] = -s - (i == j ? 0.05 : 0);
      }
    for (int j = 0; j < n; ++j) {
      d.lb.push_back(-1 + 0.5 * u(gen)), d.ub.push_back(1 + 0.5 * u(gen)), d.cost.push_back(u(gen));
      for (int k = j; k < n; ++k) d.terms.push_back({-1, j, k, Q[j * n + k]});
    }
    d.rows = {std::vector<double>(n, 1.0)}, d.sense = "L", d.rhs = {10.0 * n};
    d.objconst = 10 * u(gen);
    double opt = 1e300;
    std::vector<double> x(n);
    for (int mask = 0; mask < (1 << n); ++mask) {
      for (int j = 0; j < n; ++j) x[j] = (mask >> j & 1) ? d.ub[j] : d.lb[j];
      double f = d.objconst;
      for (int i = 0; i < n; ++i) {
        f += d.cost[i] * x[i];
        for (int j = 0; j < n; ++j) f += 0.5 * Q[i * n + j] * x[i] * x[j];
      }
      opt = std::min(opt, f);
    }
    QpModel q(d);
    ASSERT_EQ(ZQsolveGOPQuad(q.m, nullptr), 0);
    const ZQgopsol *g = q.m->gopsol;
    EXPECT_EQ(g->GOPstatus, 1);
    EXPECT_NEAR(g->gop_obj, opt, 1e-5 * (1 + std::fabs(opt)));
    EXPECT_LE(g->gop_bestbound, opt + 1e-7);
  }
}

}  // namespace
