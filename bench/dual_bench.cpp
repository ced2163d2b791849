// The dual simplex on netlib models: dual iterations, bound flips of the
// ratio test, solve time and the objective against the published optimum,
// one line per model, through the default route (LP presolve, then the
// dual). Models are named on the command line (default: a fixed set of
// models where the dual needs many iterations).
//
//   dual_bench [--repeat N] [--presolve LEVEL] [--dratio R] [--log N]
//              [--ipar ID=VALUE]... [MODEL...]
//
// --log N sets the simplex print flags (the log goes to standard error);
// --dratio R selects the ratio test (1 bound flipping, 0 Harris); --ipar
// sets any integer parameter by its number. These are set on the model as
// read: --presolve 0 compares them on the dual itself.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

#ifndef TARVO_SHARED_DATA_DIR
#define TARVO_SHARED_DATA_DIR "../shared/data"
#endif

namespace {

int log_to_stderr(ZQmodel *, const char *text, void *) {
  std::fputs(text, stderr);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/netlib";
  std::vector<std::string> models;
  int repeat = 1, presolve = -1, dratio = -1, log = 0;
  std::vector<std::pair<int, int>> ipars;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--repeat") && more) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--presolve") && more) {
      presolve = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--dratio") && more) {
      dratio = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--log") && more) {
      log = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--ipar") && more && std::strchr(argv[i + 1], '=')) {
      const char *a = argv[++i];
      ipars.emplace_back(std::atoi(a), std::atoi(std::strchr(a, '=') + 1));
    } else {
      models.emplace_back(argv[i]);
    }
  }
  if (models.empty())
    models = {"grow15",   "grow22", "fit1d",  "fit1p", "fit2d",  "nesm",   "d6cube",
              "stocfor2", "woodw",  "wood1p", "maros", "israel", "degen3", "pilotnov"};
  const auto optima = tarvo_test::read_optima_file(dir + "/optima.tsv");
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) {
    std::fprintf(stderr, "dual_bench: no environment (%d)\n", rc);
    return 1;
  }
  std::printf("%-10s %8s %8s %10s %18s %10s\n", "model", "status", "iters", "secs", "objective",
              "rel.err");
  double total = 0;
  int nbad = 0;
  for (const std::string &name : models) {
    const std::string path = dir + "/" + name + ".mps.gz";
    double best = 1e30, obj = 0;
    int status = -1, iters = 0;
    for (int r = 0; r < repeat; ++r) {
      ZQmodel *model = ZQcreateModel(env, &rc);
      // Free layout first, then the fixed one (forplan needs it).
      if (!model || (ZQreadMPSFile(model, path.c_str(), 0) != 0 &&
                     ZQreadMPSFile(model, path.c_str(), 1) != 0)) {
        std::printf("%-10s unreadable\n", name.c_str());
        if (model) ZQdeleteModel(&model);
        break;
      }
      if (log > 0) {
        ZQsetModelLogfunc(model, log_to_stderr, nullptr);
        ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRTFG, log);
      }
      if (presolve >= 0) ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, presolve);
      if (dratio >= 0) ZQsetModelIntParameter(model, ZQ_IPARAM_LP_DRATIO, dratio);
      for (const auto &[id, value] : ipars) ZQsetModelIntParameter(model, id, value);
      const auto t0 = std::chrono::steady_clock::now();
      ZQoptimize(model, ZQ_METHOD_DSIMPLEX, &status);
      const double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, secs);
      ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
      ZQgetInfo(model, ZQ_IINFO_SIM_ITER, &iters);
      ZQdeleteModel(&model);
    }
    if (best >= 1e30) continue;
    total += best;
    auto it = optima.find(name);
    const double err = it == optima.end()
                           ? NAN
                           : std::fabs(obj - it->second) / std::max(1.0, std::fabs(it->second));
    if (!(err <= 1e-6)) ++nbad;
    std::printf("%-10s %8d %8d %10.3f %18.10g %10.2e\n", name.c_str(), status, iters, best, obj,
                err);
  }
  std::printf("%-10s %8s %8s %10.3f   models off the optimum: %d\n", "total", "", "", total, nbad);
  ZQdeleteEnv(&env);
  return nbad ? 1 : 0;
}
