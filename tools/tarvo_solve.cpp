// tarvo_solve: reads a model file, solves it and reports the outcome.
//
// Built on the public header only, as any host program would be. The
// outcome goes to standard output (status by name, objective, iterations,
// time), the solver log to standard error. Exit codes: 0 optimal, 1 a
// failure (file, parameter or solver error), 2 a usage error, 3 solved but
// not optimal, or stopped at the time or iteration limit.
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo.h"

namespace {

struct Options {
  const char *model = nullptr;      // model file
  const char *solution = nullptr;   // solution report to write, or null
  const char *write_mps = nullptr;  // model to write in free MPS, or null
  bool fixed = false;               // read the fixed layout only
  int method = ZQ_METHOD_FREE;      // ZQ_METHOD_* code
  double time_limit = -1;           // seconds; negative: none
  double iter_limit = -1;           // simplex iterations; negative: none
  int presolve = -1;                // LP presolve level; negative: the default
  int print_level = 0;              // 0 silent
};

// Exit codes.
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitNotOptimal = 3;

void usage(FILE *out) {
  std::fprintf(out,
               "usage: tarvo_solve [options] MODEL\n"
               "  MODEL                   model file: .mps or .mps.gz (free MPS, else fixed)\n"
               "  --fixed                 read the file in fixed MPS format only\n"
               "  -m, --method NAME       free, primal, dual or sifting (default free)\n"
               "  -t, --time-limit SEC    time limit in seconds\n"
               "  -i, --iter-limit N      simplex iteration limit\n"
               "  -p, --presolve LEVEL    LP presolve level (0 switches presolve off)\n"
               "  -v, --print-level N     solver log on standard error: 1 summaries,\n"
               "                          2 and more also the simplex iteration lines\n"
               "  -o, --solution FILE     write the solution report to FILE\n"
               "  -w, --write-mps FILE    write the model to FILE in free MPS (replacing it)\n"
               "      --version           print the library version and build\n"
               "  -h, --help              this text\n");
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
  if (!text[0] || *end || !(v == v)) return false;
  *value = v;
  return true;
}

// The methods ZQoptimize runs on a linear model.
bool parse_method(const char *text, int *method) {
  static const struct {
    const char *name;
    int code;
  } kMethods[] = {{"free", ZQ_METHOD_FREE},
                  {"primal", ZQ_METHOD_PSIMPLEX},
                  {"dual", ZQ_METHOD_DSIMPLEX},
                  {"sifting", ZQ_METHOD_SPRINT}};
  for (const auto &m : kMethods)
    if (std::strcmp(text, m.name) == 0) {
      *method = m.code;
      return true;
    }
  return false;
}

void print_version() {
  char version[ZQ_VERSION_TEXT_SIZE] = "", build[ZQ_BUILD_TEXT_SIZE] = "";
  ZQgetVersionInfo(version, build);
  std::printf("tarvo_solve (libtarvo64 %s)\n%s\n", version, build);
}

// One option with a value; false (after a message) when the value is bad.
bool option_value(const char *name, const char *v, Options *opt) {
  auto bad = [&](const char *what) {
    std::fprintf(stderr, "tarvo_solve: bad %s '%s'\n", what, v);
    return false;
  };
  if (!std::strcmp(name, "-m") || !std::strcmp(name, "--method")) {
    if (!parse_method(v, &opt->method)) return bad("method");
  } else if (!std::strcmp(name, "-t") || !std::strcmp(name, "--time-limit")) {
    if (!parse_double(v, &opt->time_limit) || opt->time_limit < 0) return bad("time limit");
  } else if (!std::strcmp(name, "-i") || !std::strcmp(name, "--iter-limit")) {
    if (!parse_double(v, &opt->iter_limit) || opt->iter_limit < 0) return bad("iteration limit");
  } else if (!std::strcmp(name, "-p") || !std::strcmp(name, "--presolve")) {
    if (!parse_int(v, &opt->presolve) || opt->presolve < 0) return bad("presolve level");
  } else if (!std::strcmp(name, "-v") || !std::strcmp(name, "--print-level")) {
    if (!parse_int(v, &opt->print_level) || opt->print_level < 0) return bad("print level");
  } else if (!std::strcmp(name, "-o") || !std::strcmp(name, "--solution")) {
    opt->solution = v;
  } else {
    opt->write_mps = v;
  }
  return true;
}

bool takes_value(const char *a) {
  static const char *const kValued[] = {
      "-m", "--method",      "-t", "--time-limit", "-i", "--iter-limit", "-p", "--presolve",
      "-v", "--print-level", "-o", "--solution",   "-w", "--write-mps"};
  for (const char *k : kValued)
    if (!std::strcmp(a, k)) return true;
  return false;
}

// Returns -1 to go on, else the exit code (0 after --help or --version).
int parse_args(int argc, char **argv, Options *opt) {
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
      usage(stdout);
      return kExitOk;
    } else if (!std::strcmp(a, "--version")) {
      print_version();
      return kExitOk;
    } else if (takes_value(a)) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tarvo_solve: option %s needs a value\n", a);
        return kExitUsage;
      }
      if (!option_value(a, argv[++i], opt)) return kExitUsage;
    } else if (!std::strcmp(a, "--fixed")) {
      opt->fixed = true;
    } else if (a[0] == '-' && a[1]) {
      std::fprintf(stderr, "tarvo_solve: unknown option '%s'\n", a);
      return kExitUsage;
    } else if (opt->model) {
      std::fprintf(stderr, "tarvo_solve: only one model file may be given\n");
      return kExitUsage;
    } else {
      opt->model = a;
    }
  }
  if (!opt->model) {
    usage(stderr);
    return kExitUsage;
  }
  return -1;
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
  char text[ZQ_ERROR_TEXT_SIZE] = "";
  if (env) ZQgetErrorMessage(env, code, text);
  std::fprintf(stderr, "tarvo_solve: %s failed: error %d%s%s\n", what, code, text[0] ? ": " : "",
               text);
  return kExitFailure;
}

// The failing line a read left in the model, if any.
struct FileError {
  int line = 0;
  char text[ZQ_FILE_ERROR_TEXT_SIZE] = "";
};

FileError file_error_of(ZQmodel *model) {
  FileError e;
  ZQgetFileError(model, &e.line, e.text);
  return e;
}

// Reads the model file; without --fixed, a file the free layout refuses is
// tried in the fixed layout (names with blanks only read there). When both
// fail, the free layout's error is the one reported: it names the first
// line the file breaks a rule on as the user most likely wrote it.
int read_model(ZQenv *env, ZQmodel **model, const Options &opt) {
  int rc = ZQreadMPSFile(*model, opt.model, opt.fixed ? 1 : 0);
  if (rc == 0) return 0;
  int first_rc = rc;
  FileError first = file_error_of(*model);
  if (rc == ZQERR_BAD_MPS_FILE && !opt.fixed) {
    if (opt.print_level > 0) std::fputs("\nRetrying in fixed MPS format.\n", stderr);
    ZQmodel *retry = ZQcreateModel(env, &rc);
    if (!retry) return report_error(env, "creating the model", rc ? rc : ZQERR_OUT_OF_MEMORY);
    if (opt.print_level > 0) ZQsetModelLogfunc(retry, log_to_stderr, nullptr);
    ZQcopyParam(*model, retry, 0);
    rc = ZQreadMPSFile(retry, opt.model, 1);
    if (rc == 0) {
      ZQdeleteModel(model);
      *model = retry;
      return 0;
    }
    ZQdeleteModel(&retry);
  }
  report_error(env, "reading the model file", first_rc);
  if (first.line > 0)
    std::fprintf(stderr, "tarvo_solve: %s:%d: %s\n", opt.model, first.line, first.text);
  return kExitFailure;
}

// Parameters from the options, set before the read so that the reader and
// the solver log at the level asked for.
int apply_settings(ZQenv *env, ZQmodel *model, const Options &opt) {
  struct {
    bool on;
    int id;
    double value;
    const char *what;
  } settings[] = {
      {opt.print_level > 0, ZQ_IPARAM_LP_PRINTLEVEL, double(opt.print_level), "the print level"},
      // Iteration lines of the simplex methods come with their log flag.
      {opt.print_level > 1, ZQ_IPARAM_LP_PRTFG, 1.0, "the simplex log flag"},
      {opt.presolve >= 0, ZQ_IPARAM_LP_PRELEVEL, double(opt.presolve), "the presolve level"},
      {opt.time_limit >= 0, ZQ_DPARAM_SOLVER_TIMLMT, opt.time_limit, "the time limit"},
      {opt.iter_limit >= 0, ZQ_DPARAM_LP_ITRLMT, opt.iter_limit, "the iteration limit"},
  };
  for (const auto &s : settings) {
    if (!s.on) continue;
    const bool is_int = s.id == ZQ_IPARAM_LP_PRINTLEVEL || s.id == ZQ_IPARAM_LP_PRTFG ||
                        s.id == ZQ_IPARAM_LP_PRELEVEL;
    const int rc = is_int ? ZQsetModelIntParameter(model, s.id, static_cast<int>(s.value))
                          : ZQsetModelDouParameter(model, s.id, s.value);
    if (rc) return report_error(env, (std::string("setting ") + s.what).c_str(), rc);
  }
  return 0;
}

// Writes the model in free MPS. The writer keeps an existing file and
// writes beside it, so the file is removed first: the user asked for it.
int write_model(ZQenv *env, ZQmodel *model, const char *path) {
  std::remove(path);
  if (int rc = ZQwriteMPSFile(model, path, 0)) return report_error(env, "writing the model", rc);
  std::printf("model       %s\n", path);
  return 0;
}

// Whether the model holds a primal point worth reporting.
bool has_point(ZQmodel *model) {
  int primal = ZQ_STATUS_UNLOADED;
  return ZQgetInfo(model, ZQ_IINFO_PRIMAL_STATUS, &primal) == 0 && primal != ZQ_STATUS_UNLOADED &&
         primal != ZQ_STATUS_LOADED && primal != ZQ_STATUS_UNKNOWN;
}

// Solves and prints the outcome; returns the exit code.
int solve_and_report(ZQenv *env, ZQmodel *model, const Options &opt) {
  const auto t0 = std::chrono::steady_clock::now();
  int status = ZQ_STATUS_UNKNOWN;
  const int rc = ZQoptimize(model, opt.method, &status);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (opt.print_level > 0) std::fputs("\n", stderr);
  const bool limit = rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT;
  if (rc && !limit) {
    report_error(env, "solving", rc);
    std::printf("status      %s\n", status_name(status));
    return kExitFailure;
  }
  const bool point = has_point(model);
  double obj = 0;
  int iters = 0;
  ZQgetInfo(model, ZQ_DINFO_POBJ, &obj);
  ZQgetInfo(model, ZQ_IINFO_SIM_ITER, &iters);
  if (limit)
    std::printf("status      %s\n", rc == ZQERR_TIME_LIMIT ? "TIME LIMIT" : "ITERATION LIMIT");
  else
    std::printf("status      %s\n", status_name(status));
  const bool feasible = status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ||
                        status == ZQ_STATUS_FEASIBLE;
  if (feasible || (limit && point)) std::printf("objective   %.12g\n", obj);
  if (limit && !point) std::printf("objective   (no point found)\n");
  std::printf("iterations  %d\n", iters);
  std::printf("time        %.3f s\n", secs);
  if (opt.solution && (!limit || point)) {
    if (int wrc = ZQwriteSolution(model, opt.solution))
      return report_error(env, "writing the solution file", wrc);
    std::printf("solution    %s\n", opt.solution);
  }
  if (limit) return kExitNotOptimal;
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ? kExitOk
                                                                          : kExitNotOptimal;
}

// Accepts .mps and .mps.gz in any letter case.
bool known_file_type(const char *model) {
  const std::string path = model;
  std::string base =
      ends_with(path, ".gz") || ends_with(path, ".GZ") ? path.substr(0, path.size() - 3) : path;
  for (auto &c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ends_with(base, ".mps");
}

int run(ZQenv *env, ZQmodel **model, const Options &opt) {
  if (opt.print_level > 0) ZQsetModelLogfunc(*model, log_to_stderr, nullptr);
  if (int code = apply_settings(env, *model, opt)) return code;
  if (int code = read_model(env, model, opt)) return code;
  if (opt.write_mps)
    if (int code = write_model(env, *model, opt.write_mps)) return code;
  return solve_and_report(env, *model, opt);
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  if (int code = parse_args(argc, argv, &opt); code >= 0) return code;
  if (!known_file_type(opt.model)) {
    std::fprintf(stderr, "tarvo_solve: '%s': unknown model file type (expected .mps or .mps.gz)\n",
                 opt.model);
    return kExitUsage;
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  if (!env || rc) {
    std::fprintf(stderr, "tarvo_solve: cannot create the environment (error %d)\n", rc);
    return kExitFailure;
  }
  ZQmodel *model = ZQcreateModel(env, &rc);
  int exit_code;
  if (!model || rc)
    exit_code = report_error(env, "creating the model", rc ? rc : ZQERR_OUT_OF_MEMORY);
  else
    exit_code = run(env, &model, opt);
  if (model) ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  return exit_code;
}
