// tarvo_solve: reads a model file, solves it and reports the outcome.
//
// Built on the public header only, as any host program would be.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo.h"

namespace {

struct Options {
  const char *model = nullptr;
  const char *solution = nullptr;
  int method = ZQ_METHOD_FREE;
  double time_limit = -1;
  int presolve = -1;
  int print_level = 0;
};

void usage(FILE *out) {
  std::fprintf(out,
               "usage: tarvo_solve [options] MODEL\n"
               "  MODEL                 model file: .mps or .mps.gz (free MPS, else fixed)\n"
               "  --fixed               read the file in fixed MPS format only\n"
               "  -m, --method NAME     free, primal, dual or barrier (default free)\n"
               "  -t, --time-limit SEC  time limit in seconds\n"
               "  -p, --presolve LEVEL  LP presolve level (0 switches presolve off)\n"
               "  -v, --print-level N   solver log level (log goes to standard error)\n"
               "  -o, --solution FILE   write the solution report to FILE\n"
               "  -h, --help            this text\n");
}

bool ends_with(const std::string &s, const char *suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool parse_int(const char *text, int *value) {
  char *end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || v < -2147483647L || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

bool parse_double(const char *text, double *value) {
  char *end = nullptr;
  double v = std::strtod(text, &end);
  if (!text[0] || *end) return false;
  *value = v;
  return true;
}

bool parse_method(const char *text, int *method) {
  static const struct {
    const char *name;
    int code;
  } kMethods[] = {{"free", ZQ_METHOD_FREE},
                  {"primal", ZQ_METHOD_PSIMPLEX},
                  {"dual", ZQ_METHOD_DSIMPLEX},
                  {"barrier", ZQ_METHOD_BARRIER}};
  for (const auto &m : kMethods)
    if (std::strcmp(text, m.name) == 0) {
      *method = m.code;
      return true;
    }
  return false;
}

// Returns 0 on success, 2 on a usage error.
int parse_args(int argc, char **argv, Options *opt, bool *fixed) {
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    auto value = [&](const char *name) -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvo_solve: option %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
      usage(stdout);
      std::exit(0);
    } else if (!std::strcmp(a, "-m") || !std::strcmp(a, "--method")) {
      const char *v = value(a);
      if (!v) return 2;
      if (!parse_method(v, &opt->method)) {
        std::fprintf(stderr, "tarvo_solve: unknown method '%s'\n", v);
        return 2;
      }
    } else if (!std::strcmp(a, "-t") || !std::strcmp(a, "--time-limit")) {
      const char *v = value(a);
      if (!v) return 2;
      if (!parse_double(v, &opt->time_limit) || opt->time_limit < 0) {
        std::fprintf(stderr, "tarvo_solve: bad time limit '%s'\n", v);
        return 2;
      }
    } else if (!std::strcmp(a, "-p") || !std::strcmp(a, "--presolve")) {
      const char *v = value(a);
      if (!v) return 2;
      if (!parse_int(v, &opt->presolve) || opt->presolve < 0) {
        std::fprintf(stderr, "tarvo_solve: bad presolve level '%s'\n", v);
        return 2;
      }
    } else if (!std::strcmp(a, "-v") || !std::strcmp(a, "--print-level")) {
      const char *v = value(a);
      if (!v) return 2;
      if (!parse_int(v, &opt->print_level) || opt->print_level < 0) {
        std::fprintf(stderr, "tarvo_solve: bad print level '%s'\n", v);
        return 2;
      }
    } else if (!std::strcmp(a, "-o") || !std::strcmp(a, "--solution")) {
      const char *v = value(a);
      if (!v) return 2;
      opt->solution = v;
    } else if (!std::strcmp(a, "--fixed")) {
      *fixed = true;
    } else if (a[0] == '-' && a[1]) {
      std::fprintf(stderr, "tarvo_solve: unknown option '%s'\n", a);
      return 2;
    } else if (opt->model) {
      std::fprintf(stderr, "tarvo_solve: only one model file may be given\n");
      return 2;
    } else {
      opt->model = a;
    }
  }
  if (!opt->model) {
    usage(stderr);
    return 2;
  }
  return 0;
}

int log_to_stderr(ZQmodel *, const char *text, void *) {
  std::fputs(text, stderr);
  return 0;
}

const char *status_name(int s) {
  static const char *kNames[] = {"N/A",
                                 "OPTIMAL",
                                 "BASIC OPTIMAL",
                                 "INFEASIBLE",
                                 "UNBOUNDED",
                                 "FEASIBLE",
                                 "INFEASIBLE OR UNBOUNDED",
                                 "NEAR OPTIMAL",
                                 "LOCAL OPTIMAL",
                                 "LOCAL INFEASIBLE",
                                 "CUTOFF",
                                 "NUMERICAL ERROR",
                                 "UNKNOWN",
                                 "UNLOADED",
                                 "LOADED",
                                 "BOUNDED"};
  return s >= 0 && s <= 15 ? kNames[s] : "N/A";
}

int report_error(ZQenv *env, const char *what, int code) {
  char text[1024] = "";
  if (env) ZQgetErrorMessage(env, code, text);
  std::fprintf(stderr, "tarvo_solve: %s failed: error %d%s%s\n", what, code, text[0] ? ": " : "",
               text);
  return 1;
}

// Solves a model with integer columns by branch and bound and prints the MIP
// result lines; the exit code is 0 only for a proven optimum.
int solve_mip(ZQenv *env, ZQmodel *model, const Options &opt) {
  int rc = 0;
  if (opt.print_level > 0 &&
      (rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, opt.print_level)))
    return report_error(env, "setting the MIP print level", rc);
  if (opt.print_level == 0) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  if (opt.time_limit >= 0 &&
      (rc = ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, opt.time_limit)))
    return report_error(env, "setting the MIP time limit", rc);
  const auto t0 = std::chrono::steady_clock::now();
  int status = ZQ_STATUS_UNKNOWN;
  rc = ZQsolveMIP(model, &status);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double obj = 0, bound = 0;
  int nodes = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &nodes);
  // Earlier notes on standard output may lack their line end.
  std::printf("\n");
  std::printf("status      %s\n", status_name(status));
  const bool found = status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_FEASIBLE;
  if (found) {
    std::printf("objective   %.12g\n", obj);
    std::printf("best bound  %.12g\n", bound);
    const double gap = std::fabs(obj - bound) / std::max(1.0, std::fabs(obj));
    std::printf("gap         %.3g\n", gap);
  }
  std::printf("nodes       %d\n", nodes);
  std::printf("time        %.3f s\n", secs);
  if (rc) return report_error(env, "solving", rc);
  if (opt.solution && (rc = ZQwriteSolution(model, opt.solution)))
    return report_error(env, "writing the solution file", rc);
  return status == ZQ_STATUS_OPTIMAL ? 0 : 3;
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  bool fixed = false;
  if (int rc = parse_args(argc, argv, &opt, &fixed)) return rc;
  const std::string path = opt.model;
  std::string base = ends_with(path, ".gz") ? path.substr(0, path.size() - 3) : path;
  for (auto &c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!ends_with(base, ".mps")) {
    std::fprintf(stderr, "tarvo_solve: '%s': unknown model file type (expected .mps or .mps.gz)\n",
                 opt.model);
    return 2;
  }

  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env || rc) {
    std::fprintf(stderr, "tarvo_solve: cannot create the environment (error %d)\n", rc);
    return 1;
  }
  ZQmodel *model = ZQcreateModel(env, &rc);
  if (!model || rc) {
    int code = report_error(env, "creating the model", rc ? rc : ZQERR_OUT_OF_MEMORY);
    ZQdeleteEnv(&env);
    return code;
  }
  int exit_code = 0;
  auto t0 = std::chrono::steady_clock::now();
  do {
    if (opt.print_level > 0) ZQsetModelLogfunc(model, log_to_stderr, nullptr);
    rc = ZQreadMPSFile(model, opt.model, fixed ? 1 : 0);
    if (rc == ZQERR_BAD_MPS_FILE && !fixed) {
      // Names with blanks only read in the fixed-column layout.
      if (opt.print_level > 0) std::fputs("\nRetrying in fixed MPS format.\n", stderr);
      rc = ZQreadMPSFile(model, opt.model, 1);
    }
    if (rc) {
      exit_code = report_error(env, "reading the model file", rc);
      break;
    }
    if (opt.print_level > 0 &&
        (rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, opt.print_level))) {
      exit_code = report_error(env, "setting the print level", rc);
      break;
    }
    if (opt.presolve >= 0 &&
        (rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRELEVEL, opt.presolve))) {
      exit_code = report_error(env, "setting the presolve level", rc);
      break;
    }
    if (opt.time_limit >= 0 &&
        (rc = ZQsetModelDouParameter(model, ZQ_DPARAM_SOLVER_TIMLMT, opt.time_limit))) {
      exit_code = report_error(env, "setting the time limit", rc);
      break;
    }
    int nint = 0, nbin = 0;
    ZQgetInfo(model, ZQ_IINFO_NUM_INT, &nint);
    ZQgetInfo(model, ZQ_IINFO_NUM_BIN, &nbin);
    if (nint + nbin > 0) {
      exit_code = solve_mip(env, model, opt);
      break;
    }
    t0 = std::chrono::steady_clock::now();
    int status = ZQ_STATUS_UNKNOWN;
    rc = ZQoptimize(model, opt.method, &status);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (opt.print_level > 0) std::fputs("\n", stderr);
    if (rc) {
      exit_code = report_error(env, "solving", rc);
      std::printf("status      %s\n", status_name(status));
      break;
    }
    double obj = 0;
    int iters = 0;
    ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
    ZQgetInfo(model, ZQ_IINFO_SIM_ITER, &iters);
    std::printf("status      %s\n", status_name(status));
    if (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ||
        status == ZQ_STATUS_FEASIBLE)
      std::printf("objective   %.12g\n", obj);
    std::printf("iterations  %d\n", iters);
    int bar_iters = 0;
    if (ZQgetInfo(model, ZQ_IINFO_BAR_ITER, &bar_iters) == 0 && bar_iters > 0)
      std::printf("barrier     %d iterations\n", bar_iters);
    std::printf("time        %.3f s\n", secs);
    if (opt.solution) {
      rc = ZQwriteSolution(model, opt.solution);
      if (rc) {
        exit_code = report_error(env, "writing the solution file", rc);
        break;
      }
    }
    if (status != ZQ_STATUS_OPTIMAL && status != ZQ_STATUS_BASIC_OPTIMAL) exit_code = 3;
  } while (false);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  return exit_code;
}
