// The pre-relaxation heuristic on one MIPLIB 3 model. Mode "heu": for each
// level 1 to 3, ZQPreRelaxMIP alone (presolve level 10, as the MIP solve
// hands it) on a fresh copy: the found word (1 installed, 2 nothing, 3 not
// supported), the objective installed and the seconds. Mode "solve": the
// MIP solve with ZQ_IPARAM_MIP_PREHEU_LEVEL as given and a time limit:
// status, objective, agreement with optima.tsv, seconds, branches, and
// whether the heuristic delivered the first incumbent. One line each.
//   prerelax_bench heu MODEL.mps.gz
//   prerelax_bench solve LEVEL LIMIT_SECONDS MODEL.mps.gz
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tarvo.h"

namespace {

constexpr int kHandedPresolveLevel = 10;

struct heu_seen {
  bool found = false;  // the solve logged a point of the heuristic
};

int watch(ZQmodel *, const char *line, void *data) {
  if (std::strstr(line, "found in MIP prerelax heu")) static_cast<heu_seen *>(data)->found = true;
  return 0;
}

double optimum_of(const std::string &model_path, const std::string &name, bool *found) {
  const std::string dir = model_path.substr(0, model_path.find_last_of('/') + 1);
  std::ifstream in(dir + "optima.tsv");
  std::string line;
  *found = false;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string n;
    double v = 0;
    if (ls >> n >> v && n == name) return *found = true, v;
  }
  return 0.0;
}

ZQmodel *read(ZQenv *env, const std::string &path) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (m && ZQreadMPSFile(m, path.c_str(), 0) == 0) return m;
  if (m) ZQdeleteModel(&m);
  return nullptr;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int heuristic_only(ZQenv *env, const std::string &path, const std::string &name) {
  std::printf("%-10s", name.c_str());
  for (int level = 1; level <= 3; ++level) {
    ZQmodel *m = read(env, path);
    if (!m) return 1;
    int found = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = ZQPreRelaxMIP(m, level, kHandedPresolveLevel, 0, &found);
    const double secs = seconds_since(t0);
    double obj = 0;
    if (found == 1) ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    std::printf("  L%d found=%d obj=%-14.8g %6.2fs rc=%d", level, found, found == 1 ? obj : 0.0,
                secs, rc);
    ZQdeleteModel(&m);
  }
  std::printf("\n");
  return 0;
}

int solve(ZQenv *env, const std::string &path, const std::string &name, int level, double limit) {
  ZQmodel *m = read(env, path);
  if (!m) return 1;
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREHEU_LEVEL, level);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, limit);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
  heu_seen seen;
  ZQsetModelLogfunc(m, watch, &seen);
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  const int rc = ZQsolveMIP(m, &status);
  const double secs = seconds_since(t0);
  double obj = 0, bound = 0;
  int branches = 0;
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(m, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  bool have = false;
  const double opt = optimum_of(path, name, &have);
  const bool agrees = have && std::fabs(obj - opt) <= 1e-6 * std::fmax(1.0, std::fabs(opt));
  const char *st = status == ZQ_STATUS_OPTIMAL ? "OPTIMAL" : "STOPPED";
  std::printf("%-10s L%d %8s %16.8g %3s %8.2f %9d %16.8g heu=%d rc=%d\n", name.c_str(), level, st,
              obj, agrees ? "yes" : "no", secs, branches, bound, seen.found ? 1 : 0, rc);
  ZQdeleteModel(&m);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const bool heu = argc == 3 && !std::strcmp(argv[1], "heu");
  const bool full = argc == 5 && !std::strcmp(argv[1], "solve");
  if (!heu && !full) {
    std::fprintf(stderr,
                 "usage: prerelax_bench heu MODEL.mps.gz\n"
                 "       prerelax_bench solve LEVEL LIMIT_SECONDS MODEL.mps.gz\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) return 1;
  rc = heu ? heuristic_only(env, path, name)
           : solve(env, path, name, std::atoi(argv[2]), std::atof(argv[3]));
  if (rc) std::fprintf(stderr, "prerelax_bench: cannot read %s\n", path.c_str());
  ZQdeleteEnv(&env);
  return rc;
}
