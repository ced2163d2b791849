// The MIP presolve on MIPLIB 3 models: each named model (or every model of
// the folder) is solved with the presolve off and at its default level; the
// program prints the presolve's size table (first and last row), the solve
// times, the optima and whether they agree with the published ones, and the
// presolve's own time: from its size table's header to its last size row.
// TARVO_MIP_PRELEVEL in the environment sets the presolve level of the
// presolved solve (default 3070), so a stage family can be compared with
// its level bit off.
//   mip_pre_bench [time-limit-seconds] [model ...]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Run {
  int rc = 0, status = 0;
  double obj = 0.0, seconds = 0.0;
  std::string table;  // the presolve's size table
  clock_type::time_point header, last_row;  // when the table began and its last row came
  bool have_header = false, table_done = false;  // the first table only (searches may presolve again)
  double presolve_seconds() const {
    return have_header ? std::chrono::duration<double>(last_row - header).count() : 0.0;
  }
};

int record(ZQmodel *, const char *line, void *out) {
  Run *r = static_cast<Run *>(out);
  r->table += line;
  const std::string l(line);
  if (r->table_done) return 0;
  if (l.find("tpre ") != std::string::npos) {
    r->header = r->last_row = clock_type::now();
    r->have_header = true;
  } else if (r->have_header && l == "\n\n") {
    r->table_done = true;
  } else if (r->have_header && l.size() > 2 && l[0] == '\n' && l[1] == ' ' && l[2] != ' ') {
    r->last_row = clock_type::now();
  }
  return 0;
}

Run solve(ZQenv *env, const std::string &path, int prelevel, double limit) {
  Run r;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return r.rc = rc, r;
  ZQsetModelLogfunc(m, record, &r);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PREPRINTLEVEL, prelevel ? 1 : 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, prelevel);
  ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, limit);
  r.rc = ZQreadMPSFile(m, path.c_str(), 0);
  if (!r.rc) {
    const auto t0 = std::chrono::steady_clock::now();
    r.rc = ZQsolveMIP(m, &r.status);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &r.obj);
  }
  ZQdeleteModel(&m);
  return r;
}

std::map<std::string, double> optima(const std::string &dir) {
  std::map<std::string, double> out;
  std::ifstream in(dir + "/optima.tsv");
  std::string line, name, value;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    if (ls >> name >> value) out[name] = std::atof(value.c_str());
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/miplib3";
  const double limit = argc > 1 ? std::atof(argv[1]) : 60.0;
  const auto best = optima(dir);
  std::vector<std::string> names;
  for (int k = 2; k < argc; ++k) names.push_back(argv[k]);
  if (names.empty())
    for (const auto &e : best) names.push_back(e.first);
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) return std::fprintf(stderr, "no environment (%d)\n", rc), 1;
  std::printf("%-10s %9s %7s %16s   %9s %7s %16s  %-5s %9s\n", "model", "off_s", "off_st",
              "off_obj", "pre_s", "pre_st", "pre_obj", "agree", "presolve_s");
  for (const auto &name : names) {
    const std::string path = dir + "/" + name + ".mps.gz";
    const char *lv = std::getenv("TARVO_MIP_PRELEVEL");
    const int level = lv ? std::atoi(lv) : 3070;
    const Run off = solve(env, path, 0, limit), on = solve(env, path, level, limit);
    const double ref = best.count(name) ? best.at(name) : on.obj;
    const double tol = 1e-6 * std::fmax(1.0, std::fabs(ref));
    const bool ok = on.rc == 0 && std::fabs(on.obj - ref) <= tol;
    std::printf("%-10s %9.2f %7d %16.6f   %9.2f %7d %16.6f  %-5s %9.3f\n", name.c_str(),
                off.seconds, off.status, off.obj, on.seconds, on.status, on.obj, ok ? "yes" : "NO",
                on.presolve_seconds());
    std::fputs(on.table.c_str(), stdout);
    std::fflush(stdout);
  }
  ZQdeleteEnv(&env);
  return 0;
}
