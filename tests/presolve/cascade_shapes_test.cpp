// Square feasibility systems whose singleton rows cascade through the whole
// model (the lowtri, bintree and grid shapes of the scale benchmark, small):
// the presolve empties them in one walk down the cascade, and the point it
// hands back must satisfy the rows and bounds of the model as loaded, with
// the same status as a solve without the presolve. Broken right-hand sides
// make a cascade meet an infeasible row: both routes then say infeasible.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

struct Outcome {
  int status = -1;
  std::vector<double> x;
  std::string log;
};

int collect_log(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

// Largest violation of the rows of lp (relative to 1 + |rhs|) and of its
// bounds by x; every row of these shapes is an equality.
double violation(const tarvo_test::ShapeLp &lp, const std::vector<double> &x) {
  for (int i = 0; i < lp.nrows(); ++i) EXPECT_EQ(lp.types[static_cast<size_t>(i)], 'E');
  return tarvo_test::shape_violation(lp, x);
}

class CascadeShapes : public tarvo_test::EnvModelTest {
 protected:
  // Solves lp by the dual simplex with the presolve at its default (on) or
  // off (prelevel 0).
  Outcome solve(const tarvo_test::ShapeLp &lp, bool presolve) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    Outcome out;
    EXPECT_EQ(lp.load(model_), 0);
    if (!presolve) {
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    }
    EXPECT_EQ(ZQsetModelLogfunc(model_, &collect_log, &out.log), 0);
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
    ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &out.status);
    out.x.assign(static_cast<size_t>(lp.ncols()), 0.0);
    if (out.status == ZQ_STATUS_BASIC_OPTIMAL || out.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_EQ(ZQgetPrimalSolution(model_, out.x.data()), 0);
    }
    return out;
  }
};

struct Case {
  const char *shape;
  int rows;
  uint64_t seed;
};

tarvo_test::ShapeLp make(const Case &c) {
  const std::string s = c.shape;
  if (s == "lowtri") return tarvo_test::shape_lowtri(c.rows, c.seed);
  if (s == "bintree") return tarvo_test::shape_bintree(c.rows, c.seed);
  return tarvo_test::shape_grid(c.rows, c.seed);
}

const Case kCases[] = {
    {"lowtri", 1000, 7},  {"lowtri", 4000, 11},  {"lowtri", 10000, 12},
    {"bintree", 1000, 8}, {"bintree", 4095, 13}, {"bintree", 10000, 14},
    {"grid", 1024, 9},    {"grid", 4096, 15},    {"grid", 10000, 16},
};

TEST_F(CascadeShapes, PresolveEmptiesTheModelAndItsPointSatisfiesTheRows) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.rows) + " seed " +
                 std::to_string(c.seed));
    const auto lp = make(c);
    const Outcome on = solve(lp, true);
    ASSERT_EQ(on.status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_LE(violation(lp, on.x), 1e-6);
    // The presolve table ends with every row and column gone.
    const size_t table = on.log.rfind("tpre ");
    ASSERT_NE(table, std::string::npos) << on.log;
    const size_t last = on.log.find("\n\n", table + 5);
    const std::string tail = on.log.substr(on.log.rfind('\n', last - 1) + 1);
    char tag[8] = {};
    unsigned rows = 1, cols = 1;
    ASSERT_EQ(std::sscanf(tail.c_str(), " %7s %u %u", tag, &rows, &cols), 3) << tail;
    EXPECT_EQ(rows, 0u) << tail;
    EXPECT_EQ(cols, 0u) << tail;

    const Outcome off = solve(lp, false);
    EXPECT_EQ(off.status, on.status);
    EXPECT_LE(violation(lp, off.x), 1e-6);
  }
}

// A right-hand side pushed far below what the nonnegative columns reach: the
// cascade reaches that row and finds its column's value below 0, or the
// row's activity out of reach; without the presolve the simplex finds no
// point either.
TEST_F(CascadeShapes, BrokenRowStopsTheCascadeAsInfeasible) {
  const Case cases[] = {{"lowtri", 2000, 21}, {"bintree", 2000, 22}, {"grid", 2025, 23}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.shape);
    auto lp = make(c);
    // The last row of the file: the end of the reversed band, an inner row
    // of the tree, a cell of the shuffled grid.
    const size_t i = lp.b.size() - 1;
    lp.b[i] = -1e7;
    EXPECT_EQ(solve(lp, true).status, ZQ_STATUS_INFEASIBLE);
    EXPECT_EQ(solve(lp, false).status, ZQ_STATUS_INFEASIBLE);
  }
}

// Interrupts the solve at the given call of the progress callback from the
// presolve (location 12), counting from the first.
struct PresolveStop {
  int calls = 0;
  int stop_at = 0;
};

int stop_in_presolve(ZQmodel *, int location, void *data) {
  auto *s = static_cast<PresolveStop *>(data);
  if (location != 12) return 0;
  return ++s->calls >= s->stop_at ? 1 : 0;
}

// The probing copy's log: the callback calls made when the first pass's
// line (the cascade's "sp1") arrived.
struct FirstPassCalls {
  const PresolveStop *count = nullptr;
  int at_first_pass = -1;
};

int note_first_pass(ZQmodel *, const char *line, void *data) {
  auto *f = static_cast<FirstPassCalls *>(data);
  if (f->at_first_pass < 0 && std::strstr(line, " sp1 ")) f->at_first_pass = f->count->calls;
  return 0;
}

// A stop inside the cascade of a large model: the presolve asks the clock
// while it walks the cascade, the solve ends as interrupted (no optimal
// status), and the model is as it was: the next solve, with no stop, finds a
// point that satisfies the rows.
TEST_F(CascadeShapes, StopInsideTheCascadeLeavesTheModelWhole) {
  for (const Case &c : {Case{"lowtri", 100000, 31}, Case{"grid", 100000, 32}}) {
    SCOPED_TRACE(c.shape);
    const auto lp = make(c);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(lp.load(model_), 0);
    ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
    // A first copy counts the presolve's calls of the callback up to the
    // end of the pass that holds the cascade; the stop comes at half their
    // number, well inside that pass (one call follows the loading, the rest
    // are nearly all the pass's own; the later passes over the emptied
    // model ask the clock too).
    PresolveStop count;
    count.stop_at = 1 << 30;
    FirstPassCalls first;
    first.count = &count;
    {
      ZQmodel *probe = ZQcreateModel(env_, &rc);
      ASSERT_EQ(lp.load(probe), 0);
      ASSERT_EQ(ZQsetModelDouParameter(probe, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
      ASSERT_EQ(ZQsetCallback(probe, &stop_in_presolve, &count), 0);
      ASSERT_EQ(ZQsetModelLogfunc(probe, &note_first_pass, &first), 0);
      ASSERT_EQ(ZQsetModelIntParameter(probe, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
      int st = -1;
      EXPECT_EQ(ZQoptimize(probe, ZQ_METHOD_DSIMPLEX, &st), 0);
      EXPECT_EQ(st, ZQ_STATUS_BASIC_OPTIMAL);
      ZQdeleteModel(&probe);
    }
    std::string log;
    ASSERT_EQ(ZQsetModelLogfunc(model_, &collect_log, &log), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
    PresolveStop stop;
    ASSERT_GT(first.at_first_pass, 2);
    stop.stop_at = first.at_first_pass / 2;
    ASSERT_EQ(ZQsetCallback(model_, &stop_in_presolve, &stop), 0);
    int status = -1;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), ZQERR_USER_INTERRUPT);
    EXPECT_EQ(stop.calls, stop.stop_at);
    EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
    // The pass stopped part of the way down the cascade, and its line says
    // how far it got.
    const size_t at = log.find("\n sp1 ");
    ASSERT_NE(at, std::string::npos) << log;
    unsigned rows = 0, cols = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, " sp1 %u %u", &rows, &cols), 2);
    EXPECT_GT(rows, 0u);
    EXPECT_LT(rows, static_cast<unsigned>(lp.nrows()));

    ASSERT_EQ(ZQsetCallback(model_, nullptr, nullptr), 0);
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    std::vector<double> x(static_cast<size_t>(lp.ncols()));
    ASSERT_EQ(ZQgetPrimalSolution(model_, x.data()), 0);
    EXPECT_LE(violation(lp, x), 1e-6);
  }
}

// A time limit far below what the presolve of a large cascade needs: the
// solve answers the time limit, never an optimal status.
TEST_F(CascadeShapes, SmallTimeLimitOnALargeCascade) {
  const auto lp = tarvo_test::shape_grid(500000, 33);
  int rc = 0;
  ASSERT_EQ(lp.load(model_), 0);
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_TIMLMT, 0.05), 0);
  int status = -1;
  rc = ZQoptimize(model_, ZQ_METHOD_FREE, &status);
  EXPECT_EQ(rc, ZQERR_TIME_LIMIT);
  EXPECT_NE(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NE(status, ZQ_STATUS_OPTIMAL);
}

}  // namespace
