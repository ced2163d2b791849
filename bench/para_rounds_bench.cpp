// Where the parallel search spends its time: each MIPLIB 3 model named on
// the command line is solved with the thread counts given (default 1 and 8),
// and per run the objective (checked against optima.tsv), branches, LPs,
// simplex iterations, wall and process CPU seconds are printed together with
// the round counts of the parallel search (rounds, splits, worker blocks
// the calling thread took back because their round was over before the
// worker began, seconds of the serial phase, of the parallel regions and
// between them, and the share of the regions' thread-seconds the slaves
// used).
//
//   para_rounds_bench [-T 1,8] [-r REPEATS] [-t TIMLIM] [-i INIT_NODE] [-b RND_ITRLMT]
//                     [-s SYMMETRY_MODE] [-m ITR_MODE] [-P ID=VALUE]... [-d DATA_DIR] MODEL ...
// MODEL is a name in the shared MIPLIB 3 folder or a path to a model file;
// -P sets any further model parameter by its id (an integer parameter when
// the id names one, else a double).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mip/para/para.h"
#include "common/netlib_data.h"
#include "tarvo.h"

namespace {

struct settings {
  int threads = 1;
  double timlim = 120, init_node = -1, rnd_itrlmt = 0;
  int sym = -99, itr_mode = -1;
  std::vector<std::pair<int, double>> params;  // further parameters, by id (-P ID=VALUE)
};

struct run {
  int rc = -1, status = -1, branches = 0, lps = 0, iters = 0;
  double obj = 0, wall = 0, cpu = 0;
  para_round_counts rounds;
  para_dive_counts dive;
};

para_round_counts minus(const para_round_counts &a, const para_round_counts &b) {
  para_round_counts d;
  d.searches = a.searches - b.searches, d.rounds = a.rounds - b.rounds;
  d.splits = a.splits - b.splits, d.serial_s = a.serial_s - b.serial_s;
  d.region_s = a.region_s - b.region_s, d.team_s = a.team_s - b.team_s;
  d.busy_s = a.busy_s - b.busy_s, d.between_s = a.between_s - b.between_s;
  d.taken_back = a.taken_back - b.taken_back;
  d.wake_s = a.wake_s - b.wake_s, d.tail_s = a.tail_s - b.tail_s, d.post_s = a.post_s - b.post_s;
  d.spread_s = a.spread_s - b.spread_s, d.busy_cpu_s = a.busy_cpu_s - b.busy_cpu_s;
  d.straggler_rounds = a.straggler_rounds - b.straggler_rounds;
  d.fold_s = a.fold_s - b.fold_s, d.cuts_s = a.cuts_s - b.cuts_s;
  d.split_s = a.split_s - b.split_s, d.push_s = a.push_s - b.push_s;
  d.slave_submip_units = a.slave_submip_units - b.slave_submip_units;
  d.submip_rounds = a.submip_rounds - b.submip_rounds;
  return d;
}

run solve_once(ZQenv *env, const std::string &path, const settings &s) {
  run r;
  ZQmodel *model = tarvo_test::read_mps_model(env, path);
  if (!model) return r;
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, s.threads);
  ZQsetModelIntParameter(model, ZQ_IPARAM_NUM_THREADS, s.threads);
  ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, s.timlim);
  if (s.init_node > 0) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_PARA_INIT_NODE, s.init_node);
  if (s.rnd_itrlmt > 0) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, s.rnd_itrlmt);
  if (s.sym != -99) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_SYMMETRY_MODE, s.sym);
  if (s.itr_mode >= 0) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PARA_ITR_MODE, s.itr_mode);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  for (const auto &[id, value] : s.params)
    if (ZQsetModelIntParameter(model, id, static_cast<int>(value)) != 0)
      ZQsetModelDouParameter(model, id, value);
  const para_round_counts before = para_round_stats();
  const para_dive_counts dive_before = para_dive_stats();
  const auto w0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  r.rc = ZQsolveMIP(model, &r.status);
  r.cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  r.rounds = minus(para_round_stats(), before);
  const para_dive_counts dive_after = para_dive_stats();
  r.dive.enumerations = dive_after.enumerations - dive_before.enumerations;
  r.dive.reduced = dive_after.reduced - dive_before.reduced;
  r.dive.settled = dive_after.settled - dive_before.settled;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &r.obj);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
  ZQgetInfo(model, ZQ_IINFO_MIP_LPCOUNT, &r.lps);
  ZQgetInfo(model, ZQ_IINFO_MIP_SIM_ITER, &r.iters);
  ZQdeleteModel(&model);
  return r;
}

std::vector<int> parse_list(const char *s) {
  std::vector<int> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  settings s;
  std::vector<int> threads = {1, 8};
  int repeats = 1;
  std::vector<std::string> names;
  std::string data = TARVO_SHARED_DATA_DIR;
  for (int a = 1; a < argc; ++a) {
    const std::string o = argv[a];
    if (o == "-T" && a + 1 < argc) threads = parse_list(argv[++a]);
    else if (o == "-r" && a + 1 < argc) repeats = std::atoi(argv[++a]);
    else if (o == "-t" && a + 1 < argc) s.timlim = std::atof(argv[++a]);
    else if (o == "-i" && a + 1 < argc) s.init_node = std::atof(argv[++a]);
    else if (o == "-b" && a + 1 < argc) s.rnd_itrlmt = std::atof(argv[++a]);
    else if (o == "-d" && a + 1 < argc) data = argv[++a];
    else if (o == "-s" && a + 1 < argc) s.sym = std::atoi(argv[++a]);
    else if (o == "-m" && a + 1 < argc) s.itr_mode = std::atoi(argv[++a]);
    else if (o == "-P" && a + 1 < argc) {
      const std::string kv = argv[++a];
      const size_t eq = kv.find('=');
      if (eq != std::string::npos)
        s.params.emplace_back(std::atoi(kv.substr(0, eq).c_str()), std::atof(kv.substr(eq + 1).c_str()));
    }
    else names.push_back(o);
  }
  const std::string dir = data + "/miplib3";
  const auto optima = tarvo_test::read_optima_file(dir + "/optima.tsv");
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  if (!env) return 1;
  std::printf("%-9s %3s %8s %8s %9s %8s %8s %6s %6s %6s %7s %7s %7s %5s %s\n", "model", "thr",
              "branches", "lps", "iters", "wall_s", "cpu_s", "rounds", "splits", "takenb", "serial",
              "region", "between", "busy%", "objective");
  for (const std::string &name : names) {
    const bool path = name.find('/') != std::string::npos;
    const std::string file = path ? name : dir + "/" + name + ".mps.gz";
    for (int t : threads) {
      s.threads = t;
      for (int k = 0; k < repeats; ++k) {
        const run r = solve_once(env, file, s);
        std::string check;
        if (!path && optima.count(name) && r.status == ZQ_STATUS_OPTIMAL) {
          const double opt = optima.at(name);
          check = std::fabs(r.obj - opt) <= 1e-6 * std::fmax(1.0, std::fabs(opt)) ? "ok" : "WRONG";
        }
        const para_round_counts &c = r.rounds;
        std::printf("%-9s %3d %8d %8d %9d %8.3f %8.3f %6ld %6ld %6ld %7.3f %7.3f %7.3f %5.1f %.9g %s\n",
                    name.c_str(), t, r.branches, r.lps, r.iters, r.wall, r.cpu, c.rounds,
                    c.splits, c.taken_back, c.serial_s, c.region_s, c.between_s,
                    c.team_s > 0 ? 100.0 * c.busy_s / c.team_s : 0.0, r.obj, check.c_str());
        if (r.dive.enumerations || r.dive.reduced)
          std::printf("  node dives: %ld enumerations, %ld reduced searches, %ld nodes settled\n",
                      r.dive.enumerations, r.dive.reduced, r.dive.settled);
        if (c.rounds > 0)
          std::printf("  rounds: offered %.3f busy %.3f (cpu %.3f) wake %.3f post %.3f tail %.3f "
                      "(thread-s); spread %.3f s, %ld of %ld rounds with a straggler; between: fold "
                      "%.3f cuts %.3f split %.3f push %.3f s\n",
                      c.team_s, c.busy_s, c.busy_cpu_s, c.wake_s, c.post_s, c.tail_s, c.spread_s,
                      c.straggler_rounds,
                      c.rounds, c.fold_s, c.cuts_s, c.split_s, c.push_s);
        if (c.rounds > 0)
          std::printf("  slaves' sub-MIPs: %.3f thousand simplex iterations, in %ld of %ld rounds\n",
                      c.slave_submip_units, c.submip_rounds, c.rounds);
        std::fflush(stdout);
      }
    }
  }
  ZQdeleteEnv(&env);
  return 0;
}
