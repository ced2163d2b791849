// Scale benchmark: generated sparse LPs (chain, staircase, transportation,
// and the elimination-chain shapes eqchain, anchored and backlog) at 10^4,
// 10^5 and 10^6 rows, each written as an MPS file and solved by
// ZQoptimize from it, with every phase timed: reading the file, the
// presolve (from the presolve table of the log), the rest of the solve
// (simplex and postsolve), and the whole. Growth with size shows in the
// per-row times. Usage: scale_bench [max_rows] [time_limit_seconds] [shape]
// [method] (a shape's name runs that shape alone, "all" runs every shape;
// the method is free, primal, dual or barrier, free by default).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The time column of the presolve table's last line (" end ...").
struct LogScan {
  std::string text;
  double presolve_seconds() const {
    const size_t at = text.rfind("\n end ");
    if (at == std::string::npos) return -1;
    const size_t eol = text.find('\n', at + 1);
    const std::string line = text.substr(at + 1, eol == std::string::npos ? eol : eol - at - 1);
    const size_t last = line.find_last_of(' ');
    return std::atof(line.c_str() + last + 1);
  }
};

int log_sink(ZQmodel *, const char *line, void *data) {
  static_cast<LogScan *>(data)->text += line;
  return 0;
}

// The ZQoptimize method named on the command line (free when unknown).
int method_code(const std::string &name) {
  if (name == "primal") return ZQ_METHOD_PSIMPLEX;
  if (name == "dual") return ZQ_METHOD_DSIMPLEX;
  if (name == "barrier") return ZQ_METHOD_BARRIER;
  return ZQ_METHOD_FREE;
}

void run(ZQenv *env, const tarvo_test::ShapeLp &lp, const std::string &dir, double limit,
         int method) {
  int rc = 0;
  const std::string path = dir + "/" + lp.name + std::to_string(lp.nrows()) + ".mps";
  std::filesystem::remove(path);
  {
    ZQmodel *w = ZQcreateModel(env, &rc);
    if (lp.load(w) || ZQwriteMPSFile(w, path.c_str(), 0)) {
      std::printf("%-10s %9d  could not be written\n", lp.name.c_str(), lp.nrows());
      ZQdeleteModel(&w);
      return;
    }
    ZQdeleteModel(&w);
  }
  ZQmodel *m = ZQcreateModel(env, &rc);
  LogScan scan;
  ZQsetModelLogfunc(m, &log_sink, &scan);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  ZQsetModelDouParameter(m, ZQ_DPARAM_SOLVER_TIMLMT, limit);
  const double t0 = now();
  rc = ZQreadMPSFile(m, path.c_str(), 0);
  const double t1 = now();
  int status = 0;
  if (rc == 0) rc = ZQoptimize(m, method, &status);
  const double t2 = now();
  double obj = 0;
  ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  const double pre = scan.presolve_seconds();
  std::printf("%-10s %9d %9d %10.3f %10.3f %10.3f %10.3f %6d %5d %.10g\n", lp.name.c_str(),
              lp.nrows(), lp.ncols(), t1 - t0, pre, (t2 - t1) - (pre > 0 ? pre : 0), t2 - t0, rc,
              status, obj);
  std::fflush(stdout);
  ZQdeleteModel(&m);
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char **argv) {
  const int max_rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const double limit = argc > 2 ? std::atof(argv[2]) : 900;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) return 1;
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tarvo_scale_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir);
  std::printf("%-10s %9s %9s %10s %10s %10s %10s %6s %5s %s\n", "shape", "rows", "cols", "read_s",
              "presolve_s", "solve_s", "total_s", "error", "stat", "objective");
  const std::string only = argc > 3 ? argv[3] : "all";
  const int method = method_code(argc > 4 ? argv[4] : "free");
  auto wanted = [&only](const char *shape) { return only.empty() || only == "all" || only == shape; };
  for (int rows = 10000; rows <= max_rows; rows *= 10) {
    if (wanted("chain")) run(env, tarvo_test::shape_chain(rows), dir, limit, method);
    if (wanted("staircase")) run(env, tarvo_test::shape_staircase(rows / 2), dir, limit, method);
    if (wanted("transport")) run(env, tarvo_test::shape_transport(rows / 2), dir, limit, method);
    if (wanted("eqchain")) run(env, tarvo_test::shape_eqchain(rows), dir, limit, method);
    if (wanted("anchored")) run(env, tarvo_test::shape_anchored(rows), dir, limit, method);
    if (wanted("backlog")) run(env, tarvo_test::shape_backlog(rows), dir, limit, method);
  }
  std::filesystem::remove_all(dir);
  ZQdeleteEnv(&env);
  return 0;
}
