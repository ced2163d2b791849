// Netlib benchmark of the continuous presolve: every model (or those named
// on the command line) is solved through ZQoptimize with the presolve off
// and on. Prints how much the presolve shrinks each model (rows, columns,
// nonzeros of the reduced model), both solve times, agreement with the
// published optimum, and whether the presolved solve came back with a basis
// of m basic entries; totals at the end.
//
//   cont_presolve_bench [--data DIR] [--level L] [model ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

#ifndef TARVO_SHARED_DATA_DIR
#define TARVO_SHARED_DATA_DIR "../shared/data"
#endif

namespace {

int capture_log(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

struct Run {
  int rc = -1, status = 0, basics = -1;
  bool reopt = false;  // the postsolved solution was not accepted
  double obj = 0, seconds = 0;
  int red[3] = {0, 0, 0};
};

Run solve(ZQenv *env, const std::string &file, int level) {
  Run run;
  int err = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  if (!model || ZQreadMPSFile(model, file.c_str(), 0) != 0) {
    if (model) ZQdeleteModel(&model);
    return run;
  }
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, level);
  std::string log;
  ZQsetModelLogfunc(model, capture_log, &log);
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  const auto t0 = std::chrono::steady_clock::now();
  run.rc = ZQoptimize(model, ZQ_METHOD_FREE, &run.status);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ZQgetInfo(model, ZQ_DINFO_POBJ, &run.obj);
  run.reopt = log.find("Performing postsolve reoptimization") != std::string::npos;
  int n = 0, m = 0;
  ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &n);
  ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &m);
  std::vector<int> cb(n > 0 ? n : 1), rb(m > 0 ? m : 1);
  if (ZQgetBasis(model, cb.data(), rb.data()) == 0) {
    run.basics = 0;
    for (int j = 0; j < n; ++j) run.basics += cb[j] >= 0;
    for (int i = 0; i < m; ++i) run.basics += rb[i] >= 0;
    run.basics = run.basics == m ? 1 : 0;
  }
  ZQgetReducedDim(model, &run.red[1], &run.red[0], &run.red[2], nullptr);
  ZQdeleteModel(&model);
  return run;
}

bool agrees(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

}  // namespace

int main(int argc, char **argv) {
  std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/netlib";
  int level = 254;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--data") && a + 1 < argc)
      dir = argv[++a];
    else if (!std::strcmp(argv[a], "--level") && a + 1 < argc)
      level = std::atoi(argv[++a]);
    else
      names.push_back(argv[a]);
  }
  const auto opt = tarvo_test::read_optima_file(dir + "/optima.tsv");
  if (opt.empty()) {
    std::fprintf(stderr, "no optima.tsv under %s\n", dir.c_str());
    return 1;
  }
  if (names.empty())
    for (const auto &o : opt) names.push_back(o.first);
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  if (!env) return 1;
  std::printf("%-10s %6s %6s %7s   %6s %6s %7s  %8s %8s  %s\n", "model", "rows", "cols", "nnz",
              "rrows", "rcols", "rnnz", "off(s)", "on(s)", "off/on ok, basis");
  double t_off = 0, t_on = 0;
  long long s_rows = 0, s_cols = 0, s_nnz = 0, r_rows = 0, r_cols = 0, r_nnz = 0;
  int n_ok_off = 0, n_ok_on = 0, n_basis = 0, n_reopt = 0, total = 0;
  for (const std::string &name : names) {
    const std::string file = dir + "/" + name + ".mps.gz";
    auto it = opt.find(name);
    if (it == opt.end()) continue;
    ++total;
    const Run off = solve(env, file, 0);
    const Run on = solve(env, file, level);
    int rows = 0, cols = 0, nnz = 0;
    {
      ZQmodel *model = ZQcreateModel(env, &err);
      if (model && ZQreadMPSFile(model, file.c_str(), 0) == 0) {
        ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &rows);
        ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &cols);
        ZQgetInfo(model, ZQ_IINFO_NUM_NONZ, &nnz);
      }
      if (model) ZQdeleteModel(&model);
    }
    const bool ok_off = off.rc == 0 && agrees(off.obj, it->second);
    const bool ok_on = on.rc == 0 && agrees(on.obj, it->second);
    n_ok_off += ok_off;
    n_ok_on += ok_on;
    n_basis += on.basics == 1;
    n_reopt += on.reopt;
    t_off += off.seconds;
    t_on += on.seconds;
    s_rows += rows, s_cols += cols, s_nnz += nnz;
    const int *red = on.red;
    const bool presolved = red[0] + red[1] > 0;
    r_rows += presolved ? red[0] : rows;
    r_cols += presolved ? red[1] : cols;
    r_nnz += presolved ? red[2] : nnz;
    std::printf("%-10s %6d %6d %7d   %6d %6d %7d  %8.3f %8.3f  %s/%s %s%s\n", name.c_str(), rows,
                cols, nnz, red[0], red[1], red[2], off.seconds, on.seconds, ok_off ? "ok" : "--",
                ok_on ? "ok" : "--", on.basics == 1 ? "m" : "-", on.reopt ? " reoptimized" : "");
    std::fflush(stdout);
  }
  std::printf(
      "\n%d models: optimum reached %d (presolve off) and %d (on); basis of m entries %d; "
      "postsolve reoptimized %d\n",
      total, n_ok_off, n_ok_on, n_basis, n_reopt);
  std::printf("sizes: rows %lld -> %lld, columns %lld -> %lld, nonzeros %lld -> %lld\n", s_rows,
              r_rows, s_cols, r_cols, s_nnz, r_nnz);
  std::printf("total time: off %.2f s, on %.2f s\n", t_off, t_on);
  ZQdeleteEnv(&env);
  return 0;
}
