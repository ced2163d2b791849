// The primal simplex on larger netlib models: iterations, solve time and the
// objective against the published optimum, one line per model. Models are
// named on the command line (default: a fixed set); a name with a '/' is a
// path to an MPS file of any LP (e.g. the relaxation of a zero-objective 0-1
// puzzle of bench/puzzles, integer markers removed, in the free layout),
// shown without optimum.
//
//   primal_bench [--repeat N] [MODEL...]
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

namespace {}  // namespace

int main(int argc, char **argv) {
  std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/netlib";
  // A worktree beside the main checkout has no shared folder next to it.
  if (!std::ifstream(dir + "/optima.tsv")) dir = "/work/shared/data/netlib";
  std::vector<std::string> models;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else
      models.emplace_back(argv[i]);
  }
  if (models.empty())
    models = {"25fv47", "degen3", "greenbea", "fit2p", "d2q06c", "pilot", "pilot87"};
  const auto optima = tarvo_test::read_optima_file(dir + "/optima.tsv");
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) {
    std::fprintf(stderr, "primal_bench: no environment (%d)\n", rc);
    return 1;
  }
  std::printf("%-10s %8s %10s %10s %18s %10s\n", "model", "status", "iters", "secs", "objective",
              "rel.err");
  double total = 0;
  for (const std::string &name : models) {
    const bool is_path = name.find('/') != std::string::npos;
    const std::string path = is_path ? name : dir + "/" + name + ".mps.gz";
    double best = 1e30, obj = 0;
    int status = -1, iters = 0;
    for (int r = 0; r < repeat; ++r) {
      ZQmodel *model = ZQcreateModel(env, &rc);
      // Netlib files are in the fixed layout, the others in the free one.
      if (!model || ZQreadMPSFile(model, path.c_str(), is_path ? 0 : 1) != 0) {
        std::printf("%-10s unreadable\n", name.c_str());
        if (model) ZQdeleteModel(&model);
        break;
      }
      const auto t0 = std::chrono::steady_clock::now();
      ZQsplexOptimize(model, 1);
      const double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      best = std::min(best, secs);
      ZQgetInfo(model, ZQ_IINFO_MODEL_STATUS, &status);
      ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
      ZQgetInfo(model, ZQ_IINFO_SIM_ITER, &iters);
      ZQdeleteModel(&model);
    }
    if (best >= 1e30) continue;
    total += best;
    auto it = is_path ? optima.end() : optima.find(name);
    const double err = it == optima.end()
                           ? NAN
                           : std::fabs(obj - it->second) / std::max(1.0, std::fabs(it->second));
    std::string shown = name;
    if (is_path) {
      shown = shown.substr(shown.find_last_of('/') + 1);
      shown = shown.substr(0, shown.find('.'));
    }
    std::printf("%-10s %8d %10d %10.3f %18.10g %10.2e\n", shown.c_str(), status, iters, best, obj,
                err);
  }
  std::printf("%-10s %8s %10s %10.3f\n", "total", "", "", total);
  ZQdeleteEnv(&env);
  return 0;
}
