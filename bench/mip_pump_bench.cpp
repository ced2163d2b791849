// The feasibility pump on one MIPLIB 3 model: the model is solved through
// ZQsolveMIP with ZQ_IPARAM_MIP_FP_MODE as given (or left at its default
// with "default") and a time limit, and one line is printed: model, status,
// objective, whether it agrees with optima.tsv (1e-6 relative), seconds,
// branches, and the incumbents the pump submitted (progress lines of the
// search tagged "(*FP)"). bench/miplib_pump.sh runs it over the folder.
// With THREADS=N (N >= 2) in the environment the pump runs in N threads
// (ZQ_IPARAM_MIP_NUM_THREADS N, ZQ_IPARAM_MULTITHREAD_MODE 1,
// ZQ_IPARAM_MIP_PARA_FP 1).
//   mip_pump_bench FP_MODE|default LIMIT_SECONDS MODEL.mps.gz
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

struct log_count {
  int pump = 0;  // progress lines of pump incumbents
};

int count_lines(ZQmodel *, const char *line, void *data) {
  if (std::strstr(line, "(*FP)")) ++static_cast<log_count *>(data)->pump;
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

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mip_pump_bench FP_MODE|default LIMIT_SECONDS MODEL.mps.gz\n");
    return 2;
  }
  const std::string path = argv[3];
  std::string name = path.substr(path.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : nullptr;
  if (!m || ZQreadMPSFile(m, path.c_str(), 0)) {
    std::fprintf(stderr, "mip_pump_bench: cannot read %s\n", path.c_str());
    return 1;
  }
  if (std::strcmp(argv[1], "default") != 0) ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_FP_MODE, std::atoi(argv[1]));
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, std::atof(argv[2]));
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 2);
  if (const char *t = std::getenv("THREADS"); t && std::atoi(t) >= 2) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, std::atoi(t));
    ZQsetModelIntParameter(m, ZQ_IPARAM_MULTITHREAD_MODE, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PARA_FP, 1);
  }
  log_count lc;
  ZQsetModelLogfunc(m, count_lines, &lc);
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  rc = ZQsolveMIP(m, &status);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double obj = 0;
  int branches = 0;
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  bool have = false;
  const double opt = optimum_of(path, name, &have);
  const bool agrees = have && std::fabs(obj - opt) <= 1e-6 * std::fmax(1.0, std::fabs(opt));
  const char *st = status == ZQ_STATUS_OPTIMAL ? "OPTIMAL" : "STOPPED";
  std::printf("%-10s %8s %16.8g %3s %8.2f %9d %4d rc=%d\n", name.c_str(), st, obj, agrees ? "yes" : "no", secs,
              branches, lc.pump, rc);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}
