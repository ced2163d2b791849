// Scale benchmark: generated sparse LPs (chain, staircase, transportation,
// the elimination-chain shapes eqchain, anchored and backlog, and the square
// feasibility systems lowtri, bintree and grid whose singleton rows cascade
// through the whole model) at 10^4, 10^5 and 10^6 rows, the square ones at
// 2^20 rows as well, each written as an MPS file and solved by ZQoptimize
// from it, with every phase timed: reading the file, the presolve (from the
// presolve table of the log), the rest of the solve (simplex and
// postsolve), and the whole; the point found is checked against the rows
// and bounds of the generated model (largest violations in row_viol and
// bnd_viol, -1 when there is no point); iters is the simplex iteration
// count of the solve. Growth with size shows in the
// per-row times. Usage: scale_bench [max_rows] [time_limit_seconds] [shape]
// [method] [dir] (a shape's name runs that shape alone, "square" the three
// square systems, "all" every shape; the method is free, primal, dual or
// barrier, free by default; with a dir the MPS files are written there and
// kept, for the peers in bench/scale_peers.sh; a sixth argument sets the
// simplex's refactorisation interval ZQ_IPARAM_SPLEX_REFACFRQ, 0 keeps the
// default; a seventh the thread count ZQ_IPARAM_NUM_THREADS, with which a
// linear model under the free method goes to the concurrent run, 0 keeps
// the default).
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// The time column of the presolve table's last line (" end ...", or the
// pass that emptied the model).
struct LogScan {
  std::string text;
  double presolve_seconds() const {
    size_t at = text.rfind("tpre ");
    if (at == std::string::npos) return -1;
    double t = -1;
    for (at = text.find('\n', at); at != std::string::npos && at + 5 < text.size();) {
      const size_t eol = text.find('\n', at + 1);
      const std::string line = text.substr(at + 1, eol == std::string::npos ? eol : eol - at - 1);
      if (line.size() < 5 || line[0] != ' ' || line[4] != ' ') break;
      t = std::atof(line.c_str() + line.find_last_of(' ') + 1);
      at = eol;
    }
    return t;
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
         int method, bool keep, int refactor, int threads) {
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
  if (refactor > 0) ZQsetModelIntParameter(m, ZQ_IPARAM_SPLEX_REFACFRQ, refactor);
  if (threads > 0) ZQsetModelIntParameter(m, ZQ_IPARAM_NUM_THREADS, threads);
  const double t0 = now();
  rc = ZQreadMPSFile(m, path.c_str(), 0);
  const double t1 = now();
  int status = 0;
  if (rc == 0) rc = ZQoptimize(m, method, &status);
  const double t2 = now();
  double obj = 0;
  int iters = 0;
  ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  ZQgetInfo(m, ZQ_IINFO_SIM_ITER, &iters);
  double rv = -1, bv = -1;
  std::vector<double> x(static_cast<size_t>(lp.ncols()));
  if (rc == 0 && ZQgetPrimalSolution(m, x.data()) == 0)
    tarvo_test::shape_point_violation(lp, x, &rv, &bv);
  const double pre = scan.presolve_seconds();
  std::printf("%-10s %9d %9d %10.3f %10.3f %10.3f %10.3f %6d %5d %9d %9.1e %9.1e %.10g\n",
              lp.name.c_str(), lp.nrows(), lp.ncols(), t1 - t0, pre,
              (t2 - t1) - (pre > 0 ? pre : 0), t2 - t0, rc, status, iters, rv, bv, obj);
  std::fflush(stdout);
  ZQdeleteModel(&m);
  if (!keep) std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char **argv) {
  const int max_rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const double limit = argc > 2 ? std::atof(argv[2]) : 900;
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) return 1;
  const bool keep = argc > 5;
  const std::string dir =
      keep
          ? std::string(argv[5])
          : (std::filesystem::temp_directory_path() / ("tarvo_scale_" + std::to_string(::getpid())))
                .string();
  std::filesystem::create_directories(dir);
  std::printf("%-10s %9s %9s %10s %10s %10s %10s %6s %5s %9s %9s %9s %s\n", "shape", "rows", "cols",
              "read_s", "presolve_s", "solve_s", "total_s", "error", "stat", "iters", "row_viol",
              "bnd_viol", "objective");
  const std::string only = argc > 3 ? argv[3] : "all";
  const int method = method_code(argc > 4 ? argv[4] : "free");
  const int refactor = argc > 6 ? std::atoi(argv[6]) : 0;
  const int threads = argc > 7 ? std::atoi(argv[7]) : 0;
  auto wanted = [&only](const char *shape) {
    return only.empty() || only == "all" || only == shape;
  };
  auto square = [&only, &wanted](const char *shape) { return only == "square" || wanted(shape); };
  std::vector<int> sizes;
  for (int rows = 10000; rows <= max_rows; rows *= 10) sizes.push_back(rows);
  for (int rows : sizes) {
    if (wanted("chain"))
      run(env, tarvo_test::shape_chain(rows), dir, limit, method, keep, refactor, threads);
    if (wanted("staircase"))
      run(env, tarvo_test::shape_staircase(rows / 2), dir, limit, method, keep, refactor, threads);
    if (wanted("transport"))
      run(env, tarvo_test::shape_transport(rows / 2), dir, limit, method, keep, refactor, threads);
    if (wanted("eqchain"))
      run(env, tarvo_test::shape_eqchain(rows), dir, limit, method, keep, refactor, threads);
    if (wanted("anchored"))
      run(env, tarvo_test::shape_anchored(rows), dir, limit, method, keep, refactor, threads);
    if (wanted("backlog"))
      run(env, tarvo_test::shape_backlog(rows), dir, limit, method, keep, refactor, threads);
    if (square("lowtri"))
      run(env, tarvo_test::shape_lowtri(rows), dir, limit, method, keep, refactor, threads);
    if (square("bintree"))
      run(env, tarvo_test::shape_bintree(rows), dir, limit, method, keep, refactor, threads);
    if (square("grid"))
      run(env, tarvo_test::shape_grid(rows), dir, limit, method, keep, refactor, threads);
  }
  // The square systems at 2^20 rows as well, the size of the public
  // feasibility model of this kind.
  if (max_rows >= (1 << 20)) {
    const int rows = 1 << 20;
    if (square("lowtri"))
      run(env, tarvo_test::shape_lowtri(rows), dir, limit, method, keep, refactor, threads);
    if (square("bintree"))
      run(env, tarvo_test::shape_bintree(rows), dir, limit, method, keep, refactor, threads);
    if (square("grid"))
      run(env, tarvo_test::shape_grid(rows), dir, limit, method, keep, refactor, threads);
  }
  if (!keep) std::filesystem::remove_all(dir);
  ZQdeleteEnv(&env);
  return 0;
}
