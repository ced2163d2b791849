// tarvo_solve: reads a model file, solves it and reports the outcome.
//
// Built on the public header only, as any host program would be. The
// outcome goes to standard output (status by name, objective, iterations,
// time; for a model with integer columns the MIP status, best objective,
// best bound, gap and node count), the solver log to standard error. Exit codes: 0 optimal, 1 a
// failure (file, parameter or solver error), 2 a usage error, 3 solved but
// not optimal, or stopped at the time or iteration limit.
//
// A model written with -w goes to a new file beside the target, renamed
// over it once complete; a target that exists and is not a regular file
// (a link, a device, a pipe) is refused, so the program never deletes or
// replaces something that is not a model file.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tarvo.h"

namespace {

struct Options {
  const char *model = nullptr;      // model file
  const char *solution = nullptr;   // solution report to write, or null
  const char *write = nullptr;      // model to write (.mps or .tvf), or null
  bool fixed = false;               // read the fixed layout only
  bool general_markers = false;     // marker integers without bounds: [0, inf), not binary
  int method = ZQ_METHOD_FREE;      // ZQ_METHOD_* code
  double time_limit = -1;           // seconds; negative: none
  double iter_limit = -1;           // simplex iterations; negative: none
  int presolve = -1;                // LP presolve level; negative: the default
  int mip_presolve = -1;            // MIP presolve level; negative: the default
  int mip_fp_mode = -2;             // feasibility-pump mode of the MIP search; -2: the default
  int threads = 0;                  // solver and MIP search threads; 0: the defaults
  int relax = 0;                    // convex relaxation of an instruction-list model; 0 none
  int linearize = -1;               // ZQ_IPARAM_NLP_LINEARZ before the read; -1: the default
  int print_level = 0;              // 0 silent
  const char *files[3] = {};        // positional files: a model, or an SMPS core, time and stoc triple
  int nfiles = 0;                   // positional files given
  int stoc_method = -99;            // --stoc-method value; -99: the default
  bool stoc_sbd = false;            // --stoc-sbd: the equivalent goes to the SBD method
};

// Exit codes.
constexpr int kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitNotOptimal = 3;

void usage(FILE *out) {
  std::fprintf(
      out,
      "usage: tarvo_solve [options] MODEL\n"
      "  MODEL                   model file: .mps (free MPS, else fixed), .lp, .tvf, .mpi,\n"
      "                          .mpx, .nl, .cbf or .dat-s (SDPA); the first four also\n"
      "                          compressed (.gz)\n"
      "  --fixed                 read and write MPS files in the fixed layout only\n"
      "  --general-markers       MPS integer columns between INTORG and INTEND markers\n"
      "                          that no bound names are general integers in [0, inf)\n"
      "                          (default: binary, bounds [0, 1], until a bound says\n"
      "                          otherwise)\n"
      "  -m, --method NAME       free, primal, dual, barrier, sifting, qp or global\n"
      "                          (default free)\n"
      "  -t, --time-limit SEC    time limit in seconds (also of the MIP search)\n"
      "  -i, --iter-limit N      simplex iteration limit\n"
      "  -p, --presolve LEVEL    LP presolve level (0 switches presolve off)\n"
      "      --mip-presolve LEVEL\n"
      "                          MIP presolve level (0 switches it off)\n"
      "      --mip-fp-mode MODE  feasibility pump of the MIP search: -1 or 1 the solver\n"
      "                          decides, 0 off, 2 on until the first solution, 3 on\n"
      "      --threads N         threads of the solvers and of the MIP search (N >= 1)\n"
      "      --relax MODE        relax an instruction-list model (.mpi) as it is read:\n"
      "                          1 defining rows, 2 envelope rows, 3 bounds only,\n"
      "                          -1 to -5 objective rewrites; -w writes the result\n"
      "      --linearize N       linearization of nonlinear rows at the read (0 the\n"
      "                          solver decides, 1 off, 2 and 3 on); logs what it added\n"
      "  -v, --print-level N     solver log on standard error: 1 summaries,\n"
      "                          2 also the simplex iteration lines, 3 and more\n"
      "                          also the simplex's developer traces\n"
      "  -o, --solution FILE     write the solution report to FILE\n"
      "  -w, --write FILE        write the model to FILE (.mps, .tvf, .mpi or .mpx,\n"
      "                          replacing it)\n"
      "                          and solve it\n"
      "      --version           print the library version and build\n"
      "  -h, --help              this text\n"
      "A stochastic model is given as three SMPS files, CORE TIME STOC (in this\n"
      "order, or recognised by their .cor, .tim and .sto extensions):\n"
      "      --stoc-method N     stochastic method (-1 automatic, 0 deterministic\n"
      "                          equivalent, 1 nested Benders, 2 augmented Lagrangian)\n"
      "      --stoc-sbd          solve the deterministic equivalent by SBD decomposition\n"
      "  -w FILE.mps with a stochastic model writes its deterministic equivalent\n"
      "  (built by method 0) after the solve\n");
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

// Pseudo method code: the quadratic front end (ZQoptimizeQP) instead of ZQoptimize.
constexpr int kMethodQP = -100;
// Pseudo method code: the global solver (ZQsolveGOP).
constexpr int kMethodGlobal = -101;

// The methods ZQoptimize runs on a linear model, and "qp".
bool parse_method(const char *text, int *method) {
  static const struct {
    const char *name;
    int code;
  } kMethods[] = {{"free", ZQ_METHOD_FREE},
                  {"primal", ZQ_METHOD_PSIMPLEX},
                  {"dual", ZQ_METHOD_DSIMPLEX},
                  {"barrier", ZQ_METHOD_BARRIER},
                  {"sifting", ZQ_METHOD_SPRINT},
                  {"qp", kMethodQP},
                  {"global", kMethodGlobal}};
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
  } else if (!std::strcmp(name, "--mip-presolve")) {
    if (!parse_int(v, &opt->mip_presolve) || opt->mip_presolve < 0) return bad("MIP presolve level");
  } else if (!std::strcmp(name, "--mip-fp-mode")) {
    if (!parse_int(v, &opt->mip_fp_mode) || opt->mip_fp_mode < -1 || opt->mip_fp_mode > 3)
      return bad("feasibility-pump mode");
  } else if (!std::strcmp(name, "--relax")) {
    if (!parse_int(v, &opt->relax)) return bad("relaxation mode");
  } else if (!std::strcmp(name, "--threads")) {
    if (!parse_int(v, &opt->threads) || opt->threads < 1) return bad("thread count");
  } else if (!std::strcmp(name, "--linearize")) {
    if (!parse_int(v, &opt->linearize) || opt->linearize < 0 || opt->linearize > 3)
      return bad("linearization level");
  } else if (!std::strcmp(name, "-v") || !std::strcmp(name, "--print-level")) {
    if (!parse_int(v, &opt->print_level) || opt->print_level < 0) return bad("print level");
  } else if (!std::strcmp(name, "-o") || !std::strcmp(name, "--solution")) {
    opt->solution = v;
  } else if (!std::strcmp(name, "--stoc-method")) {
    if (!parse_int(v, &opt->stoc_method)) return bad("stochastic method");
  } else {
    opt->write = v;
  }
  return true;
}

bool takes_value(const char *a) {
  static const char *const kValued[] = {
      "-m", "--method",      "-t", "--time-limit", "-i", "--iter-limit", "-p", "--presolve",
      "-v", "--print-level", "-o", "--solution",   "-w", "--write",       "--write-mps",
      "--mip-presolve", "--mip-fp-mode", "--threads", "--stoc-method", "--relax",
      "--linearize"};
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
    } else if (!std::strcmp(a, "--stoc-sbd")) {
      opt->stoc_sbd = true;
    } else if (!std::strcmp(a, "--general-markers")) {
      opt->general_markers = true;
    } else if (a[0] == '-' && a[1]) {
      std::fprintf(stderr, "tarvo_solve: unknown option '%s'\n", a);
      return kExitUsage;
    } else if (opt->nfiles == 3) {
      std::fprintf(stderr, "tarvo_solve: give one model file or three SMPS files\n");
      return kExitUsage;
    } else {
      opt->files[opt->nfiles++] = a;
      opt->model = opt->files[0];
    }
  }
  if (opt->nfiles == 2) {
    std::fprintf(stderr, "tarvo_solve: give one model file or three SMPS files\n");
    return kExitUsage;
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

// The environment's lines (such as the expression library's load note)
// stay out of the report on standard output.
void env_log_to_stderr(ZQenv *, const char *text, void *) { std::fputs(text, stderr); }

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

// Model file formats, chosen by the file's extension (after a ".gz").
enum class Format { kUnknown, kMps, kLp, kTvf, kMpi, kMpx, kNl, kCbf, kSdpa };

Format format_of(const char *path) {
  std::string base = path;
  if (ends_with(base, ".gz") || ends_with(base, ".GZ")) base.resize(base.size() - 3);
  for (auto &c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ends_with(base, ".mps")) return Format::kMps;
  if (ends_with(base, ".lp")) return Format::kLp;
  if (ends_with(base, ".tvf")) return Format::kTvf;
  if (ends_with(base, ".mpi")) return Format::kMpi;
  if (ends_with(base, ".mpx")) return Format::kMpx;
  if (ends_with(base, ".nl")) return Format::kNl;
  if (ends_with(base, ".cbf")) return Format::kCbf;
  if (ends_with(base, ".dat-s") || ends_with(base, ".sdpa")) return Format::kSdpa;
  return Format::kUnknown;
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

// The MPS reader's layout: free or fixed fields, and integer columns
// between markers binary until a bound says otherwise (as MPS files are
// commonly read: a collection's optimum assumes it) or, with
// --general-markers, general integers in [0, inf).
int mps_layout(const Options &opt, bool fixed) {
  if (opt.general_markers) return fixed ? 1 : 0;
  return fixed ? 3 : 2;
}

// Reads the model file; without --fixed, a file the free layout refuses is
// tried in the fixed layout (names with blanks only read there). When both
// fail, the free layout's error is the one reported: it names the first
// line the file breaks a rule on as the user most likely wrote it.
int read_model(ZQenv *env, ZQmodel **model, const Options &opt) {
  const Format format = format_of(opt.model);
  int rc = format == Format::kLp     ? ZQreadLPFile(*model, opt.model)
           : format == Format::kTvf  ? ZQreadTARVOFile(*model, opt.model)
           : format == Format::kMpi  ? ZQreadMPIFile(*model, opt.model)
           : format == Format::kMpx  ? ZQreadMPXFile(*model, opt.model)
           : format == Format::kNl   ? ZQreadNLFile(*model, opt.model)
           : format == Format::kCbf  ? ZQreadCBFFile(*model, opt.model)
           : format == Format::kSdpa ? ZQreadSDPAFile(*model, opt.model)
                                     : ZQreadMPSFile(*model, opt.model, mps_layout(opt, opt.fixed));
  if (rc == 0) return 0;
  int first_rc = rc;
  FileError first = file_error_of(*model);
  if (format == Format::kMps && rc == ZQERR_BAD_MPS_FILE && !opt.fixed) {
    if (opt.print_level > 0) std::fputs("\nRetrying in fixed MPS format.\n", stderr);
    ZQmodel *retry = ZQcreateModel(env, &rc);
    if (!retry) return report_error(env, "creating the model", rc ? rc : ZQERR_OUT_OF_MEMORY);
    if (opt.print_level > 0) ZQsetModelLogfunc(retry, log_to_stderr, nullptr);
    ZQcopyParam(*model, retry, 0);
    rc = ZQreadMPSFile(retry, opt.model, mps_layout(opt, true));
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
      // Iteration lines of the simplex methods come with their log flag;
      // the library adds its developer traces (source positions, clock
      // readings, basis repairs) only from print level 3 on.
      {opt.print_level > 1, ZQ_IPARAM_LP_PRTFG, 1.0, "the simplex log flag"},
      {opt.presolve >= 0, ZQ_IPARAM_LP_PRELEVEL, double(opt.presolve), "the presolve level"},
      {opt.mip_presolve >= 0, ZQ_IPARAM_MIP_PRELEVEL, double(opt.mip_presolve),
       "the MIP presolve level"},
      {opt.mip_fp_mode >= -1, ZQ_IPARAM_MIP_FP_MODE, double(opt.mip_fp_mode), "the feasibility-pump mode"},
      {opt.threads > 0, ZQ_IPARAM_MIP_NUM_THREADS, double(opt.threads), "the MIP thread count"},
      {opt.threads > 0, ZQ_IPARAM_NUM_THREADS, double(opt.threads), "the thread count"},
      {opt.relax != 0, ZQ_IPARAM_NLP_CONVEXRELAX, double(opt.relax), "the relaxation mode"},
      {opt.linearize >= 0, ZQ_IPARAM_NLP_LINEARZ, double(opt.linearize), "the linearization level"},
      {opt.time_limit >= 0, ZQ_DPARAM_SOLVER_TIMLMT, opt.time_limit, "the time limit"},
      {opt.iter_limit >= 0, ZQ_DPARAM_LP_ITRLMT, opt.iter_limit, "the iteration limit"},
  };
  for (const auto &s : settings) {
    if (!s.on) continue;
    const bool is_int = s.id == ZQ_IPARAM_LP_PRINTLEVEL || s.id == ZQ_IPARAM_LP_PRTFG ||
                        s.id == ZQ_IPARAM_LP_PRELEVEL || s.id == ZQ_IPARAM_MIP_PRELEVEL ||
                        s.id == ZQ_IPARAM_MIP_FP_MODE || s.id == ZQ_IPARAM_MIP_NUM_THREADS ||
                        s.id == ZQ_IPARAM_NUM_THREADS || s.id == ZQ_IPARAM_NLP_CONVEXRELAX ||
                        s.id == ZQ_IPARAM_NLP_LINEARZ;
    const int rc = is_int ? ZQsetModelIntParameter(model, s.id, static_cast<int>(s.value))
                          : ZQsetModelDouParameter(model, s.id, s.value);
    if (rc) return report_error(env, (std::string("setting ") + s.what).c_str(), rc);
  }
  return 0;
}

// Whether PATH may be written: it does not exist yet, or it is a regular
// file (a symbolic link is not followed: it is refused like a device).
bool writable_target(const char *path) {
  struct stat st;
  if (::lstat(path, &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

// The folder part of PATH ("." when it has none).
std::string folder_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file name part of PATH.
std::string base_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes the model in the format of the file's extension (MPS in the free
// layout unless --fixed). The writers never replace a file, so the model
// goes to a fresh private folder beside the target (the same file system)
// and is renamed over the target once written.
// With `deteq` the file receives the node-wise deterministic equivalent the
// stochastic solve built (MPS only).
int write_model(ZQenv *env, ZQmodel *model, const char *path, bool fixed, bool deteq = false) {
  std::string dir = folder_of(path) + "/.tarvo_solve-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    std::fprintf(stderr, "tarvo_solve: cannot make a working folder beside '%s'\n", path);
    return kExitFailure;
  }
  const std::string temp = dir + "/" + base_of(path);
  const Format format = format_of(path);
  const int rc = deteq                    ? ZQwriteDeteqMPSFile(model, temp.c_str(), fixed ? 1 : 0, 0)
                 : format == Format::kTvf   ? ZQwriteTARVOFile(model, temp.c_str())
                 : format == Format::kMpi ? ZQwriteMPIFile(model, temp.c_str())
                 : format == Format::kMpx ? ZQwriteMPXFile(model, temp.c_str(), 0)
                                          : ZQwriteMPSFile(model, temp.c_str(), fixed ? 1 : 0);
  // A replaced file keeps its permission bits.
  constexpr mode_t kPermissionBits = 07777;
  struct stat old;
  if (rc == 0 && ::stat(path, &old) == 0) ::chmod(temp.c_str(), old.st_mode & kPermissionBits);
  const bool moved = rc == 0 && std::rename(temp.c_str(), path) == 0;
  if (!moved) std::remove(temp.c_str());
  ::rmdir(dir.c_str());
  if (rc) return report_error(env, "writing the model", rc);
  if (!moved) {
    std::fprintf(stderr, "tarvo_solve: cannot replace '%s'\n", path);
    return kExitFailure;
  }
  std::printf("model       %s\n", path);
  return 0;
}

// Whether the model holds a primal point worth reporting.
bool has_point(ZQmodel *model) {
  int primal = ZQ_STATUS_UNLOADED;
  return ZQgetInfo(model, ZQ_IINFO_PRIMAL_STATUS, &primal) == 0 && primal != ZQ_STATUS_UNLOADED &&
         primal != ZQ_STATUS_LOADED && primal != ZQ_STATUS_UNKNOWN;
}

// What kind of model was solved, for naming its outcome.
struct ModelKind {
  bool quadratic = false;  // quadratic terms
  bool nonlinear = false;  // nonlinear rows or objective (instruction lists, black boxes)
  bool conic = false;      // cones or semidefinite blocks: no basis exists
};

ModelKind kind_of(ZQmodel *model) {
  ModelKind k;
  int qc = 0, nlp = 0, nlpobj = 0, cones = 0, blocks = 0;
  ZQgetInfo(model, ZQ_IINFO_NUM_QC_NONZ, &qc);
  ZQgetInfo(model, ZQ_IINFO_NUM_NLP_NONZ, &nlp);
  ZQgetInfo(model, ZQ_IINFO_NUM_NLPOBJ_NONZ, &nlpobj);
  ZQgetInfo(model, ZQ_IINFO_NUM_CONES, &cones);
  ZQgetPOSDData(model, &blocks, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  k.quadratic = qc > 0;
  k.nonlinear = nlp + nlpobj > 0;
  k.conic = cones > 0 || blocks > 0;
  return k;
}

// The status as reported: an interior-point optimum of a model that has no
// basis (quadratic, conic, semidefinite) is an optimum, not a basic one.
const char *reported_status(int status, const ModelKind &k) {
  if (status == ZQ_STATUS_BASIC_OPTIMAL && (k.quadratic || k.conic || k.nonlinear))
    return status_name(ZQ_STATUS_OPTIMAL);
  return status_name(status);
}

// Statuses whose point is worth an objective line.
bool has_objective(int status) {
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ||
         status == ZQ_STATUS_FEASIBLE || status == ZQ_STATUS_LOCAL_OPTIMAL ||
         status == ZQ_STATUS_NEAR_OPTIMAL;
}

// The nonlinear route ends a quadratic model at a local optimum; when the
// quadratic part is convex (the convexity check solves it by the interior
// point) that optimum is global and the check's status replaces it.
void settle_convex_qp(ZQmodel *model, const ModelKind &k, int *status) {
  if (*status != ZQ_STATUS_LOCAL_OPTIMAL || !k.quadratic || k.nonlinear || k.conic) return;
  int settled = *status;
  if (ZQcheckConvexity(model) == 0 && ZQgetInfo(model, ZQ_IINFO_MODEL_STATUS, &settled) == 0 &&
      (settled == ZQ_STATUS_OPTIMAL || settled == ZQ_STATUS_BASIC_OPTIMAL))
    *status = settled;
}

// A linear model found infeasible or unbounded is solved once more with the
// setting that tells the two apart.
int settle_infeasible_or_unbounded(ZQmodel *model, const Options &opt, const ModelKind &k,
                                   int *status) {
  if (*status != ZQ_STATUS_INFORUNB || k.quadratic || k.nonlinear || k.conic) return 0;
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_SOLVER_IUSOL, 1)) return rc;
  int settled = *status;
  const int rc = ZQoptimize(model, opt.method == kMethodQP ? ZQ_METHOD_FREE : opt.method, &settled);
  if (rc == 0) *status = settled;
  return rc;
}

// Solves with the global solver and prints its status, objective, best
// bound, gap, boxes and time; exit 0 only for a proven optimum.
int solve_global_and_report(ZQenv *env, ZQmodel *model) {
  int status = ZQ_STATUS_UNKNOWN;
  const int rc = ZQsolveGOP(model, &status);
  double obj = 0, bound = 0, boxes = 0;
  int secs = 0;
  ZQgetInfo(model, ZQ_DINFO_GOP_OBJ, &obj);
  ZQgetInfo(model, ZQ_DINFO_GOP_BESTBOUND, &bound);
  ZQgetInfo(model, ZQ_DINFO_GOP_BBITER, &boxes);
  ZQgetInfo(model, ZQ_IINFO_GOP_TOT_TIME, &secs);
  const double gap =
      std::fabs(bound - obj) / std::max({1.0, std::fabs(bound), std::fabs(obj)});
  if (rc) report_error(env, "solving", rc);
  std::printf("status      %s\n", status_name(status));
  std::printf("objective   %.10g\n", obj);
  std::printf("best bound  %.10g\n", bound);
  std::printf("gap         %.3g\n", gap);
  std::printf("boxes       %.0f\n", boxes);
  std::printf("time        %d s\n", secs);
  return rc == 0 && status == ZQ_STATUS_OPTIMAL ? 0 : kExitFailure;
}

// Solves and prints the outcome; returns the exit code.
int solve_and_report(ZQenv *env, ZQmodel *model, const Options &opt) {
  if (opt.method == kMethodGlobal) return solve_global_and_report(env, model);
  const auto t0 = std::chrono::steady_clock::now();
  int status = ZQ_STATUS_UNKNOWN;
  int rc = opt.method == kMethodQP ? ZQoptimizeQP(model, &status)
                                    : ZQoptimize(model, opt.method, &status);
  const ModelKind kind = kind_of(model);
  if (rc == 0) settle_convex_qp(model, kind, &status);
  if (rc == 0) rc = settle_infeasible_or_unbounded(model, opt, kind, &status);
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
    std::printf("status      %s\n", reported_status(status, kind));
  if (has_objective(status) || (limit && point)) std::printf("objective   %.12g\n", obj);
  if (limit && !point) std::printf("objective   (no point found)\n");
  std::printf("iterations  %d\n", iters);
  int bar_iters = 0;
  if (ZQgetInfo(model, ZQ_IINFO_BAR_ITER, &bar_iters) == 0 && bar_iters > 0)
    std::printf("barrier     %d iterations\n", bar_iters);
  std::printf("time        %.3f s\n", secs);
  if (opt.solution) {
    // Infeasible and unbounded outcomes have no point to report: the
    // outcome stands and no file is written.
    if (!point || (!limit && !has_objective(status))) {
      std::printf("solution    (not written: no point)\n");
    } else if (int wrc = ZQwriteSolution(model, opt.solution)) {
      return report_error(env, "writing the solution file", wrc);
    } else {
      std::printf("solution    %s\n", opt.solution);
    }
  }
  if (limit) return kExitNotOptimal;
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ? kExitOk
                                                                          : kExitNotOptimal;
}

// Solves a model with integer columns by branch and bound and prints the MIP
// result lines; the exit code is 0 only for a proven optimum.
int solve_mip(ZQenv *env, ZQmodel *model, const Options &opt) {
  int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, opt.print_level);
  if (rc) return report_error(env, "setting the MIP print level", rc);
  if (opt.time_limit >= 0 &&
      (rc = ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, opt.time_limit)))
    return report_error(env, "setting the MIP time limit", rc);
  const auto t0 = std::chrono::steady_clock::now();
  int status = ZQ_STATUS_UNKNOWN;
  rc = ZQsolveMIP(model, &status);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (opt.print_level > 0) std::fputs("\n", stderr);
  const bool limit = rc == ZQERR_TIME_LIMIT || rc == ZQERR_ITER_LIMIT;
  double obj = 0, bound = 0;
  int nodes = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &nodes);
  if (limit)
    std::printf("status      %s\n", rc == ZQERR_TIME_LIMIT ? "TIME LIMIT" : "ITERATION LIMIT");
  else
    std::printf("status      %s\n", status_name(status));
  const bool found = status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_FEASIBLE ||
                     status == ZQ_STATUS_LOCAL_OPTIMAL;
  if (found) {
    std::printf("objective   %.12g\n", obj);
    std::printf("best bound  %.12g\n", bound);
    const double gap = std::fabs(obj - bound) / std::max(1.0, std::fabs(obj));
    std::printf("gap         %.3g\n", gap);
  }
  std::printf("nodes       %d\n", nodes);
  std::printf("time        %.3f s\n", secs);
  if (rc && !limit) return report_error(env, "solving", rc);
  if (opt.solution && found) {
    if (int wrc = ZQwriteSolution(model, opt.solution))
      return report_error(env, "writing the solution file", wrc);
    std::printf("solution    %s\n", opt.solution);
  }
  return status == ZQ_STATUS_OPTIMAL && !limit ? kExitOk : kExitNotOptimal;
}

bool has_integer_columns(ZQmodel *model) {
  // The type counts, not the information items: those recompute (and log)
  // the model statistics.
  int ncont = 0, nbin = 0, nint = 0;
  return ZQgetVarTypeCount(model, &ncont, &nbin, &nint) == 0 && nint + nbin > 0;
}

bool writable_file_type(const char *path) {
  const std::string p = path;
  const Format f = format_of(path);
  return (f == Format::kMps || f == Format::kTvf || f == Format::kMpi || f == Format::kMpx) &&
         !ends_with(p, ".gz") &&
         !ends_with(p, ".GZ");
}

// What the linearization at the read added, on standard error.
void log_linearization(ZQmodel *model) {
  int rows = 0, cols = 0, ints = 0;
  if (ZQgetLnzInfo(model, nullptr, nullptr, nullptr, &rows, &cols, &ints, nullptr, nullptr, nullptr,
                   nullptr) != 0)
    rows = cols = ints = 0;
  std::fprintf(stderr, "Linearization added %d rows and %d columns (%d integer).\n", rows, cols,
               ints);
}

// The SMPS files by extension when all three have a known one, else in the
// order given (core, time, stoc).
void order_smps(const Options &opt, const char *out[3]) {
  static const char *const kExt[3][3] = {{".cor", ".core", ".mps"}, {".tim", ".time", ".tm"},
                                         {".sto", ".stoc", ".stoch"}};
  const char *found[3] = {};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      for (const char *e : kExt[k])
        if (ends_with(opt.files[i], e) && !found[k]) found[k] = opt.files[i];
  const bool all = found[0] && found[1] && found[2];
  for (int k = 0; k < 3; ++k) out[k] = all ? found[k] : opt.files[k];
}

int solve_stochastic(ZQenv *env, ZQmodel *model, const Options &opt) {
  const char *f[3];
  order_smps(opt, f);
  if (int rc = ZQreadSMPSFile(model, f[0], f[1], f[2], 0)) return report_error(env, "reading the SMPS files", rc);
  if (opt.stoc_method != -99)
    if (int rc = ZQsetModelStocIntParameter(model, ZQ_IPARAM_STOC_METHOD, opt.stoc_method))
      return report_error(env, "setting the stochastic method", rc);
  // The decomposition methods' worker threads follow --threads.
  if (opt.threads > 0) ZQsetModelStocIntParameter(model, ZQ_IPARAM_STOC_NUM_THREADS, opt.threads);
  if (opt.stoc_sbd) {
    ZQsetModelStocIntParameter(model, ZQ_IPARAM_STOC_DEQOPT, 10);
    ZQsetModelStocIntParameter(model, ZQ_IPARAM_STOC_ELIM_FXVAR, 0);
  }
  int status = 0;
  if (int rc = ZQsolveSP(model, &status)) return report_error(env, "solving the stochastic model", rc);
  if (opt.write)
    if (int code = write_model(env, model, opt.write, opt.fixed, true)) return code;
  double ev = 0, evpi = 0, evmu = 0, ws = 0, bench = 0, bench_ev = 0;
  ZQgetStocInfo(model, ZQ_DINFO_STOC_EVOBJ, -1, &ev);
  ZQgetStocInfo(model, ZQ_DINFO_STOC_EVPI, -1, &evpi);
  ZQgetStocInfo(model, ZQ_DINFO_STOC_EVMU, -1, &evmu);
  ZQgetStocInfo(model, 13288, -1, &ws);
  ZQgetStocInfo(model, 13296, -1, &bench);
  ZQgetStocInfo(model, 13289, -1, &bench_ev);
  std::printf("EVOBJ      %.10g\nstatus     %d\nEVPI       %.10g\nEVMU       %.10g\n", ev, status, evpi, evmu);
  std::printf("WS         %.10g\nbenchmark  %.10g\nbench EV   %.10g\n", ws, bench, bench_ev);
  int cuts = 0;
  if (ZQgetStocInfo(model, ZQ_IINFO_STOC_NUM_NBO_CUTS, -1, &cuts) == 0) std::printf("opt cuts   %d\n", cuts);
  return status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL ? kExitOk : kExitNotOptimal;
}

int run(ZQenv *env, ZQmodel **model, const Options &opt) {
  if (opt.print_level > 0) ZQsetModelLogfunc(*model, log_to_stderr, nullptr);
  ZQsetEnvLogfunc(env, env_log_to_stderr, nullptr);
  if (int code = apply_settings(env, *model, opt)) return code;
  if (opt.nfiles == 3) return solve_stochastic(env, *model, opt);
  if (int code = read_model(env, model, opt)) return code;
  if (opt.linearize >= 0) log_linearization(*model);
  if (opt.write)
    if (int code = write_model(env, *model, opt.write, opt.fixed)) return code;
  if (has_integer_columns(*model)) return solve_mip(env, *model, opt);
  return solve_and_report(env, *model, opt);
}

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  if (int code = parse_args(argc, argv, &opt); code >= 0) return code;
  if (opt.nfiles == 1 && format_of(opt.model) == Format::kUnknown) {
    std::fprintf(stderr,
                 "tarvo_solve: '%s': unknown model file type (expected .mps, .lp, .tvf, .mpi, "
                 ".mpx, .nl, .cbf or .dat-s)\n",
                 opt.model);
    return kExitUsage;
  }
  if (opt.write && !writable_file_type(opt.write)) {
    std::fprintf(stderr,
                 "tarvo_solve: '%s': cannot write this file type (expected .mps, .tvf, .mpi or "
                 ".mpx)\n",
                 opt.write);
    return kExitUsage;
  }
  if (opt.write && !writable_target(opt.write)) {
    std::fprintf(stderr,
                 "tarvo_solve: '%s' exists and is not a regular file: it is not replaced\n",
                 opt.write);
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
