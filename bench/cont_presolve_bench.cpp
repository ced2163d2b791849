// Netlib benchmark of the continuous presolve: every model (or those named
// on the command line) is solved through ZQoptimize with the presolve off
// and on. Prints how much the presolve shrinks each model (rows, columns,
// nonzeros of the reduced model), the processor time of the presolve alone
// (best of a few runs on the model as read), both solve times and simplex
// iteration counts, agreement with the published optimum, and whether the
// presolved solve came back with a basis of m basic entries; totals at the
// end. --presolve-only skips the solves (sizes and presolve times only).
//
//   cont_presolve_bench [--data DIR] [--level L] [--repeat R] [--presolve-only] [model ...]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "model/model.h"
#include "presolve/cont/cont_presolve.h"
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
  int rc = -1, status = 0, basics = -1, iters = 0;
  bool reopt = false;  // the postsolved solution was not accepted
  double obj = 0, seconds = 0;
  int red[3] = {0, 0, 0};
};

// Free-format MPS first; names with blanks only read in the fixed layout.
int read_model(ZQmodel *model, const std::string &file) {
  const int rc = ZQreadMPSFile(model, file.c_str(), 0);
  return rc == 0 ? 0 : ZQreadMPSFile(model, file.c_str(), 1);
}

Run solve(ZQenv *env, const std::string &file, int level) {
  Run run;
  int err = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  if (!model || read_model(model, file) != 0) {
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
  ZQgetInfo(model, ZQ_IINFO_SIM_ITER, &run.iters);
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

// Processor time of the calling thread: steadier than the wall clock on a
// shared machine, and the same thing for a single-threaded presolve.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The presolve alone, with the arguments the LP route gives it: the best
// processor time of `repeat` runs, and the reduced model's rows, columns and
// nonzeros (the model's own when nothing was reduced).
struct PreRun {
  double seconds = -1;
  int red[3] = {0, 0, 0};
};

PreRun presolve_only(ZQenv *env, const std::string &file, int level, int repeat) {
  PreRun out;
  int err = 0;
  ZQmodel *model = ZQcreateModel(env, &err);
  if (!model || read_model(model, file) != 0) {
    if (model) ZQdeleteModel(&model);
    return out;
  }
  const SplexPam *sp = model->SplexPam_;
  for (int k = 0; k < repeat; ++k) {
    cont_poststack rec{};
    ZQmodel *child = nullptr;
    int st = 0;
    const double t0 = thread_seconds();
    const int rc = gen_pre(model, &child, &rec, level, sp->solver_pre_elim_fill, 0, -1.0, &st, 0, 1,
                           1, sp->solver_iusol, 1);
    const double t = thread_seconds() - t0;
    if (rc == 0 && (out.seconds < 0 || t < out.seconds)) out.seconds = t;
    if (child) {
      out.red[0] = child->ncons;
      out.red[1] = child->nvars;
      out.red[2] = child->nnz;
    } else {
      out.red[0] = st == 2 ? 0 : model->ncons;
      out.red[1] = st == 2 ? 0 : model->nvars;
      out.red[2] = st == 2 ? 0 : model->nnz;
    }
    if (child) ZQdeleteModel(&child);
    cont_poststack_free(&rec);
  }
  ZQdeleteModel(&model);
  return out;
}

bool agrees(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

}  // namespace

int main(int argc, char **argv) {
  std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/netlib";
  int level = 254, repeat = 3;
  bool only = false;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--data") && a + 1 < argc)
      dir = argv[++a];
    else if (!std::strcmp(argv[a], "--level") && a + 1 < argc)
      level = std::atoi(argv[++a]);
    else if (!std::strcmp(argv[a], "--repeat") && a + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++a]));
    else if (!std::strcmp(argv[a], "--presolve-only"))
      only = true;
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
  std::printf("%-10s %6s %6s %7s   %6s %6s %7s  %8s", "model", "rows", "cols", "nnz", "rrows",
              "rcols", "rnnz", "pre(s)");
  if (!only)
    std::printf("  %8s %8s %7s %7s  %s", "off(s)", "on(s)", "it_off", "it_on", "off/on ok, basis");
  std::printf("\n");
  double t_off = 0, t_on = 0, t_pre = 0;
  long long s_rows = 0, s_cols = 0, s_nnz = 0, r_rows = 0, r_cols = 0, r_nnz = 0;
  long long it_off = 0, it_on = 0;
  int n_ok_off = 0, n_ok_on = 0, n_basis = 0, n_reopt = 0, total = 0;
  for (const std::string &name : names) {
    const std::string file = dir + "/" + name + ".mps.gz";
    auto it = opt.find(name);
    if (it == opt.end() || !std::ifstream(file)) continue;  // listed but not in the folder
    ++total;
    int rows = 0, cols = 0, nnz = 0;
    {
      ZQmodel *model = ZQcreateModel(env, &err);
      if (model && read_model(model, file) == 0) {
        ZQgetInfo(model, ZQ_IINFO_NUM_CONS, &rows);
        ZQgetInfo(model, ZQ_IINFO_NUM_VARS, &cols);
        ZQgetInfo(model, ZQ_IINFO_NUM_NONZ, &nnz);
      }
      if (model) ZQdeleteModel(&model);
    }
    const PreRun pre = presolve_only(env, file, level, repeat);
    t_pre += std::max(pre.seconds, 0.0);
    s_rows += rows, s_cols += cols, s_nnz += nnz;
    r_rows += pre.red[0];
    r_cols += pre.red[1];
    r_nnz += pre.red[2];
    std::printf("%-10s %6d %6d %7d   %6d %6d %7d  %8.4f", name.c_str(), rows, cols, nnz, pre.red[0],
                pre.red[1], pre.red[2], pre.seconds);
    if (!only) {
      const Run off = solve(env, file, 0);
      const Run on = solve(env, file, level);
      const bool ok_off = off.rc == 0 && agrees(off.obj, it->second);
      const bool ok_on = on.rc == 0 && agrees(on.obj, it->second);
      n_ok_off += ok_off;
      n_ok_on += ok_on;
      n_basis += on.basics == 1;
      n_reopt += on.reopt;
      t_off += off.seconds;
      t_on += on.seconds;
      it_off += off.iters;
      it_on += on.iters;
      std::printf("  %8.3f %8.3f %7d %7d  %s/%s %s%s", off.seconds, on.seconds, off.iters, on.iters,
                  ok_off ? "ok" : "--", ok_on ? "ok" : "--", on.basics == 1 ? "m" : "-",
                  on.reopt ? " reoptimized" : "");
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("\n%d models", total);
  if (!only)
    std::printf(
        ": optimum reached %d (presolve off) and %d (on); basis of m entries %d; "
        "postsolve reoptimized %d",
        n_ok_off, n_ok_on, n_basis, n_reopt);
  std::printf("\nsizes: rows %lld -> %lld, columns %lld -> %lld, nonzeros %lld -> %lld\n", s_rows,
              r_rows, s_cols, r_cols, s_nnz, r_nnz);
  std::printf("presolve time: %.3f s\n", t_pre);
  if (!only)
    std::printf("total time: off %.2f s, on %.2f s; simplex iterations: off %lld, on %lld\n", t_off,
                t_on, it_off, it_on);
  ZQdeleteEnv(&env);
  return 0;
}
