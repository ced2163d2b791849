// Node throughput of the tree search: each MIPLIB 3 model named on the
// command line (default: the pure search models mas76, mas74, pk1, stein45,
// p0548, p0201, misc03) is solved with a branch limit, so that every run
// does the same search whatever else loads the machine, and the process CPU
// time of the solve is taken (best of the repeats). Prints per model the
// nodes, relaxations, CPU seconds and nodes per CPU second, plus the
// objective and whether the search ended before the limit; a model proved
// optimal is compared with optima.tsv. The models are read from the
// project's tests/data/miplib3, or from the folder TARVO_MIPLIB3_DIR names.
//   mip_node_rate_bench [-n BRANCHES] [-r REPEATS] [MODEL ...]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

struct run {
  int rc = -1, status = -1, branches = 0, lps = 0, iters = 0;
  double obj = 0, cpu = 0;
};

// One solve of the model file with the branch limit, single-threaded.
run solve_once(ZQenv *env, const std::string &path, int limit) {
  run r;
  ZQmodel *model = tarvo_test::read_mps_model(env, path);
  if (!model) return r;
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_BRANCH_LIMIT, limit);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  const std::clock_t c0 = std::clock();
  r.rc = ZQsolveMIP(model, &r.status);
  r.cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &r.obj);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
  ZQgetInfo(model, ZQ_IINFO_MIP_LPCOUNT, &r.lps);
  ZQgetInfo(model, ZQ_IINFO_MIP_SIM_ITER, &r.iters);
  ZQdeleteModel(&model);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  int limit = 5000, repeats = 3;
  std::vector<std::string> names;
  for (int a = 1; a < argc; ++a) {
    const std::string s = argv[a];
    if (s == "-n" && a + 1 < argc)
      limit = std::atoi(argv[++a]);
    else if (s == "-r" && a + 1 < argc)
      repeats = std::atoi(argv[++a]);
    else
      names.push_back(s);
  }
  if (names.empty()) names = {"mas76", "mas74", "pk1", "stein45", "p0548", "p0201", "misc03"};
  const char *env_dir = std::getenv("TARVO_MIPLIB3_DIR");
  const std::string dir =
      env_dir && *env_dir ? std::string(env_dir) : std::string(TARVO_TEST_DATA_DIR) + "/miplib3";
  const auto optima = tarvo_test::read_optima_file(dir + "/optima.tsv");
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  if (!env) {
    std::fprintf(stderr, "mip_node_rate_bench: no environment (%d)\n", err);
    return 1;
  }
  std::printf("%-9s %8s %8s %10s %7s %9s %10s %16s %s\n", "model", "nodes", "lps", "iters",
              "it/node", "cpu_s", "nodes/s", "objective", "end");
  for (const std::string &name : names) {
    run best;
    for (int k = 0; k < repeats; ++k) {
      const run r = solve_once(env, dir + "/" + name + ".mps.gz", limit);
      if (k == 0 || r.cpu < best.cpu) best = r;
    }
    if (best.rc == -1) {
      std::printf("%-9s cannot read %s/%s.mps.gz\n", name.c_str(), dir.c_str(), name.c_str());
      continue;
    }
    if (best.rc != 0 && best.rc != 2037) {
      std::printf("%-9s error %d\n", name.c_str(), best.rc);
      continue;
    }
    std::string end = best.status == ZQ_STATUS_OPTIMAL ? "optimal" : "limit";
    if (best.status == ZQ_STATUS_OPTIMAL && optima.count(name)) {
      const double opt = optima.at(name);
      end += std::fabs(best.obj - opt) <= 1e-6 * std::fmax(1.0, std::fabs(opt)) ? " (= optima.tsv)"
                                                                              : " (WRONG)";
    }
    std::printf("%-9s %8d %8d %10d %7.1f %9.2f %10.0f %16.6f %s\n", name.c_str(), best.branches,
                best.lps, best.iters,
                best.branches > 0 ? static_cast<double>(best.iters) / best.branches : 0.0,
                best.cpu, best.cpu > 0 ? best.branches / best.cpu : 0.0, best.obj, end.c_str());
  }
  ZQdeleteEnv(&env);
  return 0;
}
