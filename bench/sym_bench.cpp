// Symmetry benchmark on the MIPLIB 3 models of the shared data: for every
// model (or those named on the command line) the time of the symmetry search
// at level 2 with its generator and column-orbit counts; with --solve also
// the MIP solve with ZQ_IPARAM_MIP_SYMMETRY_MODE 0 and 2 (branches, time,
// objective, and whether orbital fixing was on), under a time limit per
// solve.
//
//   sym_bench [--data DIR] [--solve] [--timlim SECONDS] [model ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo.h"

#ifndef TARVO_SHARED_DATA_DIR
// A relative path, resolved against the working directory at run time; a build may define its own.
#define TARVO_SHARED_DATA_DIR "../shared/data"
#endif

namespace {

// Bare names: main adds the directory in front and .mps.gz behind.
const char *const kModels[] = {"bell3a", "bell5",   "blend2",   "egout",     "enigma", "fiber",
                               "fixnet6", "flugpl", "gen",      "gt2",       "khb05250", "lseu",
                               "mas74",  "mas76",   "misc03",   "misc06",    "mod008", "p0033",
                               "p0201",  "p0282",   "p0548",    "pk1",       "pp08a",  "pp08aCUTS",
                               "qnet1",  "qnet1_o", "rout",     "set1ch",    "stein27", "stein45",
                               "vpm1",   "vpm2"};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Returns null when the model can't be created. After a failed read it returns m as
// ZQdeleteModel(&m) left it, so the callers' null test relies on that call clearing the pointer.
ZQmodel *read_model(ZQenv *env, const std::string &path) {
  int err = 0;
  ZQmodel *m = ZQcreateModel(env, &err);
  if (!m) return nullptr;
  if (ZQreadMPSFile(m, path.c_str(), 0) != 0) ZQdeleteModel(&m);
  return m;
}

// An unreadable model gives no line at all. The clock covers ZQfindSymmetry alone, not the
// reading, and the error code is printed beside the counts.
void search(ZQenv *env, const std::string &path, const char *name) {
  ZQmodel *m = read_model(env, path);
  if (!m) return;
  ZQsetModelIntParameter(m, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
  int err = 0, ngen = 0, norb = 0, n = 0;
  const auto t0 = std::chrono::steady_clock::now();
  ZQsymInfo *h = ZQfindSymmetry(m, &err);
  const double dt = seconds_since(t0);
  // The two null arguments leave out the arrays; only the counts are wanted.
  ZQgetOrbitInfo(h, &ngen, &norb, nullptr, nullptr);
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  std::printf("%-10s %7d %5d %6d %8d %9.4f\n", name, n, err, ngen, norb, dt);
  ZQdeleteSymmetry(&h);
  ZQdeleteModel(&m);
}

// Each mode reads the file again, so the mode 2 run takes over nothing from the mode 0 run. The
// limit holds per solve: at the default 60, one model may take about 120 seconds for both modes.
void solve(ZQenv *env, const std::string &path, const char *name, int timlim) {
  for (int mode : {0, 2}) {
    ZQmodel *m = read_model(env, path);
    if (!m) return;
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_SYMMETRY_MODE, mode);
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_TIMLIM, timlim);
    int status = 0, branches = 0, mask = 0;
    double obj = 0.0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = ZQsolveMIP(m, &status);
    const double dt = seconds_since(t0);
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
    ZQgetInfo(m, ZQ_IINFO_MIP_STRATEGY_MASK, &mask);
    // Only the lowest bit of the mask tells of orbital fixing: a mask of 5 prints the note, a mask
    // of 4 does not.
    std::printf("%-10s mode %d  rc %4d  status %d  branches %8d  time %8.2f  obj %.6g%s\n", name,
                mode, rc, status, branches, dt, obj, (mask & 1) ? "  (orbital fixing)" : "");
    ZQdeleteModel(&m);
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir = std::string(TARVO_SHARED_DATA_DIR) + "/miplib3/";
  bool with_solve = false;
  int timlim = 60;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    // The slash is added because file names are appended directly to dir. The i + 1 < argc test
    // keeps ++i inside argv; an option that lacks its value as the last argument is taken as a
    // model name.
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) dir = std::string(argv[++i]) + "/";
    else if (!std::strcmp(argv[i], "--solve")) with_solve = true;
    else if (!std::strcmp(argv[i], "--timlim") && i + 1 < argc) timlim = std::atoi(argv[++i]);
    else names.push_back(argv[i]);
  }
  // Naming even one model replaces the whole built-in set.
  if (names.empty())
    for (const char *m : kModels) names.push_back(m);
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  if (!env) return 1;
  std::printf("%-10s %7s %5s %6s %8s %9s\n", "model", "cols", "err", "gens", "corbits", "seconds");
  // All searches finish before the first solve, so their table stays in one piece under its header
  // and the solve lines, which have another layout, follow it.
  for (const std::string &nm : names) search(env, dir + nm + ".mps.gz", nm.c_str());
  if (with_solve)
    for (const std::string &nm : names) solve(env, dir + nm + ".mps.gz", nm.c_str(), timlim);
  ZQdeleteEnv(&env);
  return 0;
}
