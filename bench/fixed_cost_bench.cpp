// Fixed costs of one solve, as a command-line solve pays them: environment
// creation, model creation, reading the MPS file, the dual simplex through
// the default route, and tearing both down again. Each phase is timed on its
// own over many repetitions, so the costs that small models pay whatever
// their size become visible (and can be profiled: run under perf with a
// large --repeat). Models are read uncompressed from a folder given by
// --dir, else from the shared netlib folder (gzip-compressed). With --env N
// only environment creation and deletion are timed, N times each (every
// creation also searches for the analytics library, and repeats the search
// while it is missing).
//
//   fixed_cost_bench [--repeat N] [--dir DIR] [--method M] [MODEL...]
//   fixed_cost_bench --env N
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Phase times of one model, in microseconds, summed over the repetitions.
struct PhaseTimes {
  // Pipeline
  double env = 0;       // ZQcreateEnv
  double model = 0;     // ZQcreateModel
  double read = 0;      // ZQreadMPSFile
  double optimize = 0;  // ZQoptimize
  double teardown = 0;  // ZQdeleteModel and ZQdeleteEnv
  // Outcome of the last repetition
  double objective = 0;  // primal objective
  int status = -1;       // solution status
  int reps = 0;          // repetitions that ran
};

bool run_once(const std::string &path, int method, PhaseTimes &t) {
  int rc = 0;
  auto t0 = Clock::now();
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  t.env += since(t0);
  if (!env) return false;
  t0 = Clock::now();
  ZQmodel *model = ZQcreateModel(env, &rc);
  t.model += since(t0);
  t0 = Clock::now();
  bool ok = model && (ZQreadMPSFile(model, path.c_str(), 0) == 0 ||
                      ZQreadMPSFile(model, path.c_str(), 1) == 0);
  t.read += since(t0);
  if (ok) {
    t0 = Clock::now();
    ZQoptimize(model, method, &t.status);
    t.optimize += since(t0);
    ZQgetInfo(model, ZQ_DINFO_POBJ, &t.objective);
  }
  t0 = Clock::now();
  if (model) ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  t.teardown += since(t0);
  t.reps++;
  return ok;
}

// Environment creation and deletion alone, n times; false when a creation
// fails.
bool time_environments(int n) {
  double create = 0, destroy = 0;
  for (int r = 0; r < n; ++r) {
    int rc = 0;
    auto t0 = Clock::now();
    ZQenv *env = ZQcreateEnv(&rc, nullptr);
    create += since(t0);
    if (!env) return false;
    t0 = Clock::now();
    ZQdeleteEnv(&env);
    destroy += since(t0);
  }
  std::printf("environments %d: create %.1f, delete %.1f  (microseconds each)\n", n, create / n,
              destroy / n);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir;
  int repeat = 200, method = ZQ_METHOD_DSIMPLEX;
  std::vector<std::string> models;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--repeat") && more)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--dir") && more)
      dir = argv[++i];
    else if (!std::strcmp(argv[i], "--method") && more)
      method = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--env") && more)
      return time_environments(std::max(1, std::atoi(argv[++i]))) ? 0 : 1;
    else
      models.emplace_back(argv[i]);
  }
  if (models.empty()) models = {"afiro", "sc50a", "sc50b", "adlittle", "blend", "kb2"};
  std::printf("%-10s %9s %9s %9s %9s %9s %9s  (microseconds per solve)\n", "model", "env", "model",
              "read", "optimize", "teardown", "total");
  for (const std::string &name : models) {
    const std::string path =
        dir.empty() ? tarvo_test::netlib_path(name) : dir + "/" + name + ".mps";
    PhaseTimes t;
    bool ok = true;
    for (int r = 0; r < repeat && ok; ++r) ok = run_once(path, method, t);
    if (!ok) {
      std::printf("%-10s unreadable\n", name.c_str());
      continue;
    }
    const double n = t.reps;
    std::printf("%-10s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f  status %d objective %.10g\n",
                name.c_str(), t.env / n, t.model / n, t.read / n, t.optimize / n, t.teardown / n,
                (t.env + t.model + t.read + t.optimize + t.teardown) / n, t.status, t.objective);
  }
  return 0;
}
