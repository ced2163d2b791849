// Nonlinear integer models in the parallel search: random all-integer
// models whose objective and one row only the host's evaluator values,
// solved at 2 and 4 threads with a start threshold of 2 open nodes, so the
// rounds run and the slaves solve node relaxations on worker threads. The
// evaluator counts the threads inside it at once (never more than one: the
// slaves reach it through one lock) and the calls made from threads other
// than the caller's; every answer is the enumerated optimum. The host hands
// over a combined value-and-derivative function, or a row function with or
// without its gradient function. Quadratic models of the same shape go
// through the rounds too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mip_para/para_solve_info.h"
#include "tarvo.h"

using namespace tarvo_test;

namespace {

constexpr int kCols = 5;

struct Model {
  std::vector<std::vector<double>> rows;  // row 0 is the evaluator row (its linear part)
  std::vector<double> rhs, lb, ub;
  std::string types;
  double c = 0, radius = 0;  // row 0: x0^2 + x1^2 + c x2 <= radius
  double w[kCols] = {}, t[kCols] = {};
  bool quadratic = false;  // loaded as quadratic data (no exp term), not valued by the host
};

double row0_value(const Model &m, const double *x) {
  return x[0] * x[0] + x[1] * x[1] + m.c * x[2];
}

double objective(const Model &m, const double *x) {
  double g = m.quadratic ? 0.0 : std::exp(x[4] / 2);
  for (int j = 0; j < kCols; ++j) g += m.w[j] * (x[j] - m.t[j]) * (x[j] - m.t[j]);
  return g;
}

// The host's side: the model, and what the evaluator saw.
struct Host {
  const Model *m = nullptr;
  std::thread::id caller;
  std::atomic<int> inside{0}, most_inside{0};
  std::atomic<long> calls{0}, other_thread_calls{0};
  bool out_of_bounds = false;  // written only inside the evaluator
};

// One evaluator call: counts the threads inside at once and the calls from
// other threads than the caller's, and checks the point is in the box.
class Visit {
 public:
  Visit(Host *h, const double *x) : h_(h) {
    const int now = h->inside.fetch_add(1) + 1;
    int seen = h->most_inside.load();
    while (now > seen && !h->most_inside.compare_exchange_weak(seen, now)) {
    }
    h->calls.fetch_add(1);
    if (std::this_thread::get_id() != h->caller) h->other_thread_calls.fetch_add(1);
    const Model &m = *h->m;
    for (int j = 0; j < kCols; ++j)
      if (x[j] < m.lb[j] - 1e-7 || x[j] > m.ub[j] + 1e-7) h->out_of_bounds = true;
    // A little work, so that two threads would meet inside if nothing kept
    // them apart.
    std::this_thread::yield();
  }
  ~Visit() { h_->inside.fetch_sub(1); }

 private:
  Host *h_;
};

// The gradient of row (-1 the objective) at x.
void gradient(const Model &m, int row, const double *x, double *g) {
  if (row < 0) {
    for (int j = 0; j < kCols; ++j) g[j] = 2 * m.w[j] * (x[j] - m.t[j]);
    g[4] += std::exp(x[4] / 2) / 2;
  } else {
    for (int j = 0; j < kCols; ++j) g[j] = 0;
    g[0] = 2 * x[0], g[1] = 2 * x[1], g[2] = m.c;
  }
}

int host_fde(ZQmodel *, void *ud, int base, int row, int mode, double *x, int, int *, int,
             double *value, double *partials, int *) {
  Host *h = static_cast<Host *>(ud);
  const Visit visit(h, x);
  const Model &m = *h->m;
  row -= base;
  if ((mode == 1 || mode == 3) && value) *value = row < 0 ? objective(m, x) : row0_value(m, x);
  if ((mode == 2 || mode == 3) && partials) gradient(m, row, x, partials);
  return 0;
}

// The row-at-a-time form: values here, derivatives by the library's own
// combined evaluator (which calls this again) or the gradient below.
int host_funcalc(ZQmodel *, void *ud, int row, double *x, int, double, double *value, void *) {
  Host *h = static_cast<Host *>(ud);
  const Visit visit(h, x);
  *value = row < 0 ? objective(*h->m, x) : row0_value(*h->m, x);
  return 0;
}

int host_gradcalc(ZQmodel *, void *ud, int row, double *x, double *, double *, int, int ncols,
                  int *cols, double *partials) {
  Host *h = static_cast<Host *>(ud);
  const Visit visit(h, x);
  double g[kCols];
  gradient(*h->m, row, x, g);
  for (int k = 0; k < ncols; ++k) partials[k] = g[cols[k]];
  return 0;
}

// How the host hands its functions over.
enum class Style { kCombined, kRowValues, kRowValuesAndGradients };

Model random_model(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-2, 2), side(0, 5), coin(0, 4), rad(3, 7);
  std::uniform_real_distribution<double> target(-2.5, 2.5), weight(0.5, 2.0);
  Model m;
  m.lb.assign(kCols, -2), m.ub.assign(kCols, 2), m.types.assign(kCols, 'I');
  for (int j = 0; j < kCols; ++j) {
    if (coin(rng) == 0) m.lb[j] = 0, m.ub[j] = 1, m.types[j] = 'B';
    m.w[j] = weight(rng), m.t[j] = target(rng) + 0.5 * (j % 2 ? 1 : -1) * 0.37;
  }
  m.c = coef(rng), m.radius = rad(rng);
  m.rows.push_back({0, 0, m.c, 0, 0}), m.rhs.push_back(m.radius);
  for (int r = 0; r < 2; ++r) {
    std::vector<double> row(kCols);
    for (double &v : row) v = coef(rng);
    m.rows.push_back(row), m.rhs.push_back(side(rng));
  }
  return m;
}

struct Best {
  bool feasible = false;
  double obj = 0;
};

Best oracle(const Model &m) {
  Best best;
  double x[kCols];
  std::vector<int> at(kCols);
  for (int j = 0; j < kCols; ++j) at[j] = static_cast<int>(m.lb[j]);
  for (;;) {
    for (int j = 0; j < kCols; ++j) x[j] = at[j];
    bool ok = row0_value(m, x) <= m.radius + 1e-9;
    for (size_t r = 1; r < m.rows.size() && ok; ++r) {
      double a = 0;
      for (int j = 0; j < kCols; ++j) a += m.rows[r][j] * x[j];
      ok = a <= m.rhs[r] + 1e-9;
    }
    const double g = objective(m, x);
    if (ok && (!best.feasible || g < best.obj)) best = {true, g};
    int j = 0;
    while (j < kCols && at[j] == static_cast<int>(m.ub[j])) at[j] = static_cast<int>(m.lb[j]), ++j;
    if (j == kCols) break;
    ++at[j];
  }
  return best;
}

struct Solved {
  int rc = -1, status = 0;
  double obj = 0;
  std::vector<double> x;
  bool rounds = false;
  std::vector<int> params_before, params_after;  // the thread-count parameters
};

Solved solve(ZQenv *env, const Model &M, Host *host, int threads,
             Style style = Style::kCombined) {
  Solved s;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return s;
  const int n = kCols, rows = static_cast<int>(M.rows.size());
  std::vector<int> beg(n + 1, 0), idx;
  std::vector<double> val, cost(n, 0.0);
  double objconst = 0;
  if (M.quadratic)
    for (int j = 0; j < n; ++j)
      cost[j] = -2 * M.w[j] * M.t[j], objconst += M.w[j] * M.t[j] * M.t[j];
  for (int j = 0; j < n; ++j) {
    beg[j] = static_cast<int>(idx.size());
    for (int i = 0; i < rows; ++i)
      if (M.rows[i][j] != 0) idx.push_back(i), val.push_back(M.rows[i][j]);
  }
  beg[n] = static_cast<int>(idx.size());
  const std::string sense(static_cast<size_t>(rows), 'L');
  s.rc = ZQloadLPData(m, rows, n, ZQ_MIN, objconst, cost.data(), M.rhs.data(), sense.c_str(),
                      beg[n], beg.data(), nullptr, val.data(), idx.data(), M.lb.data(),
                      M.ub.data());
  if (!s.rc) s.rc = ZQloadVarType(m, M.types.c_str());
  if (M.quadratic) {
    // 1/2 z'Qz: w (x - t)^2 is w x^2 - 2 w t x + w t^2; row 0 holds x0^2 + x1^2.
    std::vector<int> qrow, q1, q2;
    std::vector<double> qv;
    for (int j = 0; j < n; ++j)
      qrow.push_back(-1), q1.push_back(j), q2.push_back(j), qv.push_back(2 * M.w[j]);
    for (int j = 0; j < 2; ++j)
      qrow.push_back(0), q1.push_back(j), q2.push_back(j), qv.push_back(2);
    if (!s.rc)
      s.rc = ZQloadQCData(m, static_cast<int>(qv.size()), qrow.data(), q1.data(), q2.data(),
                          qv.data());
  } else {
    // x0 and x1 are nonlinear in row 0; every column is in the objective.
    const int nlbeg[] = {0, 1, 2, 2, 2, 2}, nlcnt[] = {1, 1, 0, 0, 0}, nlrows[] = {0, 0};
    const int objcols[] = {0, 1, 2, 3, 4};
    if (!s.rc) s.rc = ZQloadNLPData(m, nlbeg, nlcnt, nullptr, nlrows, kCols, objcols, nullptr);
    if (!s.rc && style == Style::kCombined) s.rc = ZQsetFDECallback(m, &host_fde, host);
    if (!s.rc && style != Style::kCombined) s.rc = ZQsetFuncalc(m, &host_funcalc, host);
    if (!s.rc && style == Style::kRowValuesAndGradients)
      s.rc = ZQsetGradcalc(m, &host_gradcalc, host, -1, nullptr);
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_CONVEX, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, 0);  // keep a tree to share out
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, threads);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_INIT_NODE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, 0.01);  // short rounds
  if (s.rc) {
    ZQdeleteModel(&m);
    return s;
  }
  s.params_before = thread_params(m);
  host->caller = std::this_thread::get_id();
  s.rc = ZQsolveMIP(m, &s.status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &s.obj);
  std::vector<double> x(static_cast<size_t>(n) + 1);
  if (ZQgetMIPPrimalSolution(m, x.data()) == 0) s.x.assign(x.begin(), x.begin() + n);
  s.rounds = rounds_ran(m);
  s.params_after = thread_params(m);
  ZQdeleteModel(&m);
  return s;
}

TEST(ParaNonlinear, EvaluatorModelsRunRoundsWithOneThreadInTheEvaluatorAtATime) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(683);
  int judged = 0, with_rounds = 0;
  long worker_calls = 0;
  for (int trial = 0; trial < 8 && judged < 3; ++trial) {
    const Model M = random_model(rng);
    const Best want = oracle(M);
    if (!want.feasible) continue;
    ++judged;
    for (int threads : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " threads " << threads);
      Host host;
      host.m = &M;
      const Solved s = solve(env, M, &host, threads);
      ASSERT_EQ(s.rc, 0);
      EXPECT_EQ(host.most_inside.load(), 1);
      EXPECT_FALSE(host.out_of_bounds);
      ASSERT_EQ(s.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(s.obj, want.obj, 1e-5);
      ASSERT_EQ(s.x.size(), static_cast<size_t>(kCols));
      EXPECT_NEAR(objective(M, s.x.data()), want.obj, 1e-5);
      EXPECT_LE(row0_value(M, s.x.data()), M.radius + 1e-6);
      EXPECT_EQ(s.params_after, s.params_before);
      with_rounds += s.rounds;
      worker_calls += host.other_thread_calls.load();
    }
  }
  EXPECT_EQ(judged, 3);
  // The lock was put to the test: the slaves ran on worker threads and
  // called the evaluator from there.
  EXPECT_GT(with_rounds, 0);
  EXPECT_GT(worker_calls, 0);
  ZQdeleteEnv(&env);
}

// The host's row-at-a-time function, alone (derivatives by the library's
// combined evaluator, which enters the row function again from inside the
// lock) or with its gradient function: each entry of the host is reached
// through the lock, and the answers are the enumerated optima.
TEST(ParaNonlinear, RowFunctionsAndGradientsAreEnteredByOneThreadAtATime) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  for (Style style : {Style::kRowValues, Style::kRowValuesAndGradients}) {
    std::mt19937 rng(685);
    int judged = 0;
    long worker_calls = 0;
    for (int trial = 0; trial < 8 && judged < 1; ++trial) {
      const Model M = random_model(rng);
      const Best want = oracle(M);
      if (!want.feasible) continue;
      ++judged;
      for (int threads : {4}) {
        SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(style) << " trial "
                                        << trial << " threads " << threads);
        Host host;
        host.m = &M;
        const Solved s = solve(env, M, &host, threads, style);
        ASSERT_EQ(s.rc, 0);
        EXPECT_EQ(host.most_inside.load(), 1);
        EXPECT_FALSE(host.out_of_bounds);
        ASSERT_EQ(s.status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(s.obj, want.obj, 1e-5);
        ASSERT_EQ(s.x.size(), static_cast<size_t>(kCols));
        EXPECT_NEAR(objective(M, s.x.data()), want.obj, 1e-5);
        worker_calls += host.other_thread_calls.load();
      }
    }
    EXPECT_EQ(judged, 1);
    EXPECT_GT(worker_calls, 0) << static_cast<int>(style);
  }
  ZQdeleteEnv(&env);
}

// Quadratic integer models (no host function) take the same rounds: the
// node relaxations of every slave come from the library's own quadratic
// solvers, each on its thread's model copy; the answers are the enumerated
// optima.
TEST(ParaNonlinear, QuadraticModelsRunRoundsAndMeetTheEnumeratedOptimum) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(684);
  int judged = 0, with_rounds = 0;
  for (int trial = 0; trial < 8 && judged < 3; ++trial) {
    Model M = random_model(rng);
    M.quadratic = true;
    const Best want = oracle(M);
    if (!want.feasible) continue;
    ++judged;
    for (int threads : {2, 4}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " threads " << threads);
      Host host;
      host.m = &M;
      const Solved s = solve(env, M, &host, threads);
      ASSERT_EQ(s.rc, 0);
      ASSERT_EQ(s.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(s.obj, want.obj, 1e-5);
      ASSERT_EQ(s.x.size(), static_cast<size_t>(kCols));
      EXPECT_NEAR(objective(M, s.x.data()), want.obj, 1e-4);
      EXPECT_LE(row0_value(M, s.x.data()), M.radius + 1e-6);
      EXPECT_EQ(s.params_after, s.params_before);
      EXPECT_EQ(host.calls.load(), 0);
      with_rounds += s.rounds;
    }
  }
  EXPECT_EQ(judged, 3);
  EXPECT_GT(with_rounds, 0);
  ZQdeleteEnv(&env);
}

}  // namespace
