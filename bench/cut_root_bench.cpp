// Root cut phase of MIPLIB 3 models: each model named on the command line (or
// a default set) is solved with the branch limit 1, so the search stops after
// the root node and its cut rounds. Prints the root bound, the cuts filed, the
// simplex iterations, the wall time and how many times a stored basis had to
// be repaired on loading ("dropping N basic columns" log lines): a warm start
// that loses basics re-solves from a weaker basis.
//   cut_root_bench [MODEL ...]    (names of miplib3 models without .mps.gz)
// TARVO_BENCH_BRANCH_LIMIT (default 1; -1 solves to the end),
// TARVO_BENCH_PRELEVEL (MIP presolve level), TARVO_BENCH_CUTOFF (a user
// cutoff in use), TARVO_BENCH_CUTLEVEL (the cut level of the top and of the
// tree; "-N" clears the bits N from the defaults), TARVO_BENCH_TREECUTLEVEL
// (the tree's level alone, after it; "-N" as before), TARVO_BENCH_IPARAMS
// (integer parameters by id, "ID=V,ID=V"), TARVO_BENCH_TIMELIMIT (the
// search's time limit in seconds), TARVO_BENCH_PRINTLEVEL (the log at
// that print level on standard error), TARVO_BENCH_HEULEVEL (the heuristic
// level; 0 shows the cut rounds' own bound) and TARVO_BENCH_AGGCUTLIM (the
// root aggregation limit) change the run. The line ends with
// the flow cover cuts among the cuts, the branches of the search, the
// bound after the top node's last cut round ("root"; "bound" may already
// include the first branching), the top node's progress lines (one per
// counted cut round), and the seconds from the solve's start to the first
// line whose bound is within 1e-4 of the root bound ("settled") and to the
// last line ("last"): the rounds in between left the bound where it was.
// TARVO_BENCH_ROUNDS=1 adds a line per model with every top-node progress
// line as seconds:bound and, after each, the share of the bound's whole
// rise from the first line that the rounds up to it gave ("rounds NAME
// 0.031:3192.04:0.000 ..."): where the root's time goes against its bound.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarvo.h"

namespace {

// The value of a TARVO_BENCH_* setting; an empty value counts as unset (a
// "CUTLEVEL= cut_root_bench" run would otherwise read as cut level 0 and
// switch every family off).
const char *setting(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

struct log_count {
  int dropped = 0;  // basis repairs seen in the log
  bool echo = false;  // copy the log to standard error
  double bound = -1e30;  // "Best Bound" of the MIP summary
  double cut_root = -1e30;  // bound of the last progress line of the top node
  bool below_root = false;  // a progress line of a later node was seen
  std::chrono::steady_clock::time_point t0;  // start of the solve
  std::vector<std::pair<double, double>> rounds;  // (seconds, bound) of each top-node line
};

// A progress line "BRANCHES NODES LPS BOUND ...": the bound while the node
// count is still 0, that is after each cut round of the top node. The
// search's "Best Bound" may already include the first branching.
void read_progress(log_count *c, const char *line) {
  long branches = 0, nodes = 0, lps = 0;
  double b = 0;
  char rest = 0;
  if (c->below_root || std::sscanf(line, " %ld %ld %ld %lf%c", &branches, &nodes, &lps, &b, &rest) != 5)
    return;
  if (nodes > 0) {
    c->below_root = true;
    return;
  }
  c->cut_root = b;
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - c->t0).count();
  c->rounds.emplace_back(t, b);
}

// Where the top node's bound settled: the time of its first progress line
// within 1e-4 (relative) of the last one, and of the last one. The rounds
// between the two are the root's flat tail.
void settle_times(const log_count &c, double *settled, double *last) {
  *settled = *last = 0;
  if (c.rounds.empty()) return;
  const double final_bound = c.rounds.back().second;
  *last = c.rounds.back().first;
  for (const auto &[t, b] : c.rounds)
    if (std::fabs(b - final_bound) <= 1e-4 * (std::fabs(final_bound) + 1)) {
      *settled = t;
      return;
    }
}

int count_lines(ZQmodel *, const char *line, void *data) {
  log_count *c = static_cast<log_count *>(data);
  if (std::strstr(line, "dropping")) ++c->dropped;
  if (const char *b = std::strstr(line, "Best Bound")) {
    const char *colon = std::strchr(b, ':');
    if (colon) c->bound = std::atof(colon + 1);
  }
  read_progress(c, line);
  if (c->echo) std::fputs(line, stderr);
  return 0;
}

int run(ZQenv *env, const std::string &dir, const std::string &name) {
  int rc = 0;
  ZQmodel *model = ZQcreateModel(env, &rc);
  if (!model) return 1;
  const std::string path = dir + "/" + name + ".mps.gz";
  if (ZQreadMPSFile(model, path.c_str(), 0) != 0) {
    std::printf("%-10s cannot read %s\n", name.c_str(), path.c_str());
    ZQdeleteModel(&model);
    return 1;
  }
  log_count seen;
  // TARVO_BENCH_PRINTLEVEL=N shows the MIP log at print level N on stderr.
  // The summary holds the root bound of the presolved model (the bound
  // info item of a search stopped by the branch limit may not).
  // Print level 2 writes a progress line after every cut round.
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 2);
  if (const char *pl = setting("TARVO_BENCH_PRINTLEVEL")) {
    seen.echo = true;
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, std::atoi(pl));
  }
  ZQsetModelLogfunc(model, count_lines, &seen);
  // TARVO_BENCH_BRANCH_LIMIT and TARVO_BENCH_PRELEVEL change the branch
  // limit (default 1) and the MIP presolve level.
  const char *bl = setting("TARVO_BENCH_BRANCH_LIMIT");
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_BRANCH_LIMIT, bl ? std::atoi(bl) : 1);
  if (const char *pl = setting("TARVO_BENCH_PRELEVEL"))
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRELEVEL, std::atoi(pl));
  if (const char *co = setting("TARVO_BENCH_CUTOFF")) {
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
    ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_CUTOFFOBJ, std::atof(co));
  }
  // A cut level as given, or "-N": the default level less the bits of N.
  auto set_cut_level = [model](int id, const char *text) {
    int level = std::atoi(text);
    if (text[0] == '-') {
      ZQgetModelIntParameter(model, id, &level);
      level &= ~std::atoi(text + 1);
    }
    ZQsetModelIntParameter(model, id, level);
  };
  if (const char *cl = setting("TARVO_BENCH_CUTLEVEL"))
    for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE}) set_cut_level(id, cl);
  // TARVO_BENCH_TREECUTLEVEL then sets the tree's level alone.
  if (const char *tl = setting("TARVO_BENCH_TREECUTLEVEL"))
    set_cut_level(ZQ_IPARAM_MIP_CUTLEVEL_TREE, tl);
  // TARVO_BENCH_IPARAMS="ID=V,ID=V" sets integer parameters by their ids
  // (for settings without a variable of their own).
  if (const char *ip = setting("TARVO_BENCH_IPARAMS")) {
    for (const char *p = ip; *p;) {
      int id = 0, v = 0, used = 0;
      if (std::sscanf(p, "%d=%d%n", &id, &v, &used) != 2) break;
      ZQsetModelIntParameter(model, id, v);
      p += used;
      if (*p == ',') ++p;
    }
  }
  // TARVO_BENCH_HEULEVEL 0 leaves out the root heuristics, whose incumbent
  // lifts the bound (objective and contra cuts): the bound is then the cut
  // rounds' own. TARVO_BENCH_AGGCUTLIM sets the root aggregation limit.
  if (const char *hl = setting("TARVO_BENCH_HEULEVEL"))
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_HEULEVEL, std::atoi(hl));
  if (const char *al = setting("TARVO_BENCH_AGGCUTLIM"))
    ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_AGGCUTLIM_TOP, std::atoi(al));
  if (const char *tl = setting("TARVO_BENCH_TIMELIMIT"))
    ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, std::atof(tl));
  int status = 0, cuts = 0, iters = 0, flow_cuts = 0, branches = 0;
  double bound = 0;
  const auto t0 = std::chrono::steady_clock::now();
  seen.t0 = t0;
  rc = ZQsolveMIP(model, &status);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &bound);
  if (!(bound > -1e29)) bound = seen.bound;
  ZQgetInfo(model, ZQ_IINFO_MIP_NUM_TOTAL_CUTS, &cuts);
  ZQgetInfo(model, ZQ_IINFO_MIP_SIM_ITER, &iters);
  double obj = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model, ZQ_IINFO_MIP_FLOW_COVER_CUTS, &flow_cuts);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  double settled = 0, last = 0;
  settle_times(seen, &settled, &last);
  std::printf("%-10s rc %d bound %14.6f obj %14.6f cuts %5d iters %7d time %7.3f s repairs %d"
              " flow %d branches %d root %14.6f lines %zu settled %.3f last %.3f\n",
              name.c_str(), rc, bound, obj, cuts, iters, secs, seen.dropped, flow_cuts, branches,
              seen.cut_root, seen.rounds.size(), settled, last);
  if (setting("TARVO_BENCH_ROUNDS") && !seen.rounds.empty()) {
    const double first = seen.rounds.front().second, rise = seen.rounds.back().second - first;
    std::printf("rounds %s", name.c_str());
    for (const auto &[t, b] : seen.rounds)
      std::printf(" %.3f:%.6g:%.3f", t, b, rise > 0 ? (b - first) / rise : 1.0);
    std::printf("\n");
  }
  ZQdeleteModel(&model);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) names.emplace_back(argv[i]);
  if (names.empty()) names = {"p0548", "mas76", "vpm2", "pp08a"};
  const char *data_env = std::getenv("TARVO_BENCH_DATA");
  const std::string dir =
      data_env && *data_env ? std::string(data_env) : std::string(TARVO_SHARED_DATA_DIR) + "/miplib3";
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env) {
    std::fprintf(stderr, "cut_root_bench: no environment (%d)\n", rc);
    return 1;
  }
  int failed = 0;
  for (const auto &n : names) failed += run(env, dir, n);
  ZQdeleteEnv(&env);
  return failed ? 1 : 0;
}
