// ZQsolveExternally: solves a loaded model with an external command-line
// program. The model is written as an MPS file into a private directory
// made for the call, the program is started with an argument vector (no
// shell: every option is one argument), its log is followed piece by piece
// while the progress checks run, and the solution file it writes is loaded
// by position. A call that stops early ends and reaps the program; only the
// files the call created are removed, together with its directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "foundation/byte_hash.h"
#include "optimize/external_solve.h"
#include "simplex/poll.h"

extern char **environ;

namespace {

constexpr int kSolverGurobiCl = 4;
constexpr int kSolverSecond = 6;
constexpr size_t kPiece = 128;  // log pieces hold at most 127 characters

// What the call reads from the model before it starts the program.
struct grb_setup {
  bool integer = false;
  int n = 0;                         // number of variables
  int print = 0;                     // print level P
  std::vector<std::string> options;  // one argument per option
  double time_limit = -1;            // seconds, negative none
  int format = 0;                    // MPS layout handed to the writer
};

int int_par(ZQmodel *m, int id, int dflt) {
  int v = dflt;
  return model_get_int_param(m, id, &v) ? dflt : v;
}
double dou_par(ZQmodel *m, int id, double dflt) {
  double v = dflt;
  return model_get_dou_param(m, id, &v) ? dflt : v;
}

std::string opt_e(const char *name, double v) {
  char b[128];
  std::snprintf(b, sizeof b, "%s=%12e", name, v);
  return b;
}
std::string opt_d(const char *name, double v) {
  char b[128];
  const double c = v > 2147483647.0 ? 2147483647.0 : v;
  std::snprintf(b, sizeof b, "%s=%d", name, static_cast<int>(c));
  return b;
}

void build_options(ZQmodel *m, grb_setup *s, const char *input, const std::string &result) {
  if (input) s->options.push_back(std::string("InputFile=") + input);
  s->options.push_back("ResultFile=" + result);
  s->options.push_back(opt_e("OptimalityTol", dou_par(m, ZQ_DPARAM_SOLVER_OPTTOL, -1)));
  s->options.push_back(opt_e("FeasibilityTol", dou_par(m, ZQ_DPARAM_SOLVER_FEASTOL, -1)));
  const double tl = s->integer ? dou_par(m, ZQ_DPARAM_MIP_TIMLIM, 2147483647.0)
                               : dou_par(m, ZQ_DPARAM_SOLVER_TIMLMT, 2147483647.0);
  const double it = s->integer ? dou_par(m, ZQ_DPARAM_MIP_ITRLIM_SIM, 2147483647.0)
                               : dou_par(m, ZQ_DPARAM_LP_ITRLMT, 2147483647.0);
  if (tl >= 0) s->options.push_back(opt_d("TimeLimit", tl)), s->time_limit = tl;
  if (it >= 0) s->options.push_back(opt_d("IterationLimit", it));
  const int threads = m->SplexPam_ ? run_num_threads(m) : 1;
  s->options.push_back(opt_d("Threads", threads > 0 ? threads : 1));
  if (s->integer) {
    const int nodes = int_par(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, 2147483647);
    if (nodes >= 0) s->options.push_back(opt_d("NodeLimit", nodes));
    const struct {
      int id;
      const char *name;
    } tols[] = {{ZQ_DPARAM_MIP_RELOPTTOL, "MIPGap"},
                {ZQ_DPARAM_MIP_ABSOPTTOL, "MIPGapAbs"},
                {ZQ_DPARAM_MIP_INTTOL, "IntFeasTol"}};
    for (auto &t : tols) {
      const double v = dou_par(m, t.id, -1);
      if (v >= 0) s->options.push_back(opt_e(t.name, v));
    }
  }
  s->print = int_par(m, s->integer ? ZQ_IPARAM_MIP_PRINTLEVEL : ZQ_IPARAM_LP_PRINTLEVEL, 0);
}

// The input file named by ZQGRB_PARAM_FILE must be a readable regular file.
int check_input_file(ZQmodel *m, const char *path) {
  struct stat sb;
  if (::stat(path, &sb) == 0 && S_ISREG(sb.st_mode) && ::access(path, R_OK) == 0) return 0;
  ZQlogmod(m, 1, "\nZQGRB_PARAM_FILE does not name a readable regular file: %s", path);
  return ZQERR_CANNOT_OPEN_FILE;
}

// The running program: its process and the read end of its output.
struct grb_child {
  pid_t pid = -1;
  int fd = -1;
};

int start_program(const char *program, const grb_setup &s, const std::string &model_file,
                  grb_child *c) {
  int p[2];
  if (::pipe(p) != 0) return ZQERR_INTERNAL_ERROR;
  std::vector<std::string> args{program};
  args.insert(args.end(), s.options.begin(), s.options.end());
  args.push_back(model_file);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, p[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, p[0]);
  posix_spawn_file_actions_addclose(&fa, p[1]);
  // Its own process group, so that ending it also ends what it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  const int rc = posix_spawnp(&c->pid, program, &fa, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  ::close(p[1]);
  if (rc != 0) {
    ::close(p[0]);
    c->pid = -1;
    return ZQERR_INTERNAL_ERROR;
  }
  c->fd = p[0];
  return 0;
}

// Ends the program when asked (stopped early) and reaps it; the read end is
// closed first, so a program blocked on a full pipe cannot hold the call.
int finish_program(grb_child *c, bool end_it) {
  if (c->fd >= 0) ::close(c->fd), c->fd = -1;
  if (c->pid < 0) return -1;
  if (end_it) ::kill(-c->pid, SIGKILL);
  int status = 0;
  while (::waitpid(c->pid, &status, 0) < 0 && errno == EINTR) {
  }
  c->pid = -1;
  return status;
}

// Reads the program's output in pieces and parses them; 0, or 2017 / 2023
// when a progress check asks to stop.
int follow_log(ZQmodel *m, grb_child *c, grb_run_state *st, const grb_setup &s, lt_time start,
               int *check) {
  std::string pending;
  char buf[4096];
  bool eof = false;
  *check = 0;
  auto handle = [&](const std::string &piece) {
    if (s.print) ZQlogmod(m, 1, "GRB: %s", piece.c_str());
    if (piece.size() < 2) return 0;
    return st->integer ? grb_parse_mip_piece(m, st, piece.c_str())
                       : grb_parse_lp_piece(m, st, piece.c_str());
  };
  // A program that overruns its own time limit by more than a second is ended.
  const double limit = s.time_limit >= 0 ? s.time_limit + 1.0 : -1.0;
  while (!eof) {
    // The limit holds also for a program that keeps printing.
    const lt_time now = lt_get_realtime();
    if (limit >= 0 && lt_get_dsec(lt_diff_time(&now, &start)) > limit)
      return (*check = 1), ZQERR_TIME_LIMIT;
    struct pollfd pf = {c->fd, POLLIN, 0};
    const int pr = ::poll(&pf, 1, 100);
    if (pr == 0) {
      const int v = timelapsed(m, start, st->integer ? 5 : st->method, 0, limit);
      if (v) return (*check = v) > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
      continue;
    }
    const ssize_t got = pr < 0 ? (errno == EINTR ? 0 : -1) : ::read(c->fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) eof = true;
    if (got > 0) pending.append(buf, static_cast<size_t>(got));
    for (;;) {
      const size_t nl = pending.find('\n');
      size_t len = nl == std::string::npos ? std::string::npos : nl + 1;
      if (len == std::string::npos || len > kPiece - 1) {
        if (pending.size() < kPiece - 1 && !eof) break;
        len = std::min(pending.size(), kPiece - 1);
        if (len == 0) break;
      }
      const int v = handle(pending.substr(0, len));
      pending.erase(0, len);
      if (v) return (*check = v) > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
    }
  }
  return 0;
}

// Step 12: the values of the result file, by position, loaded as the solution.
int load_result(ZQmodel *m, const grb_setup &s, const grb_run_state &st, const std::string &file) {
  FILE *fp = std::fopen(file.c_str(), "r");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  std::vector<double> x;
  x.reserve(static_cast<size_t>(s.n));
  char piece[kPiece];
  int count = 0;
  while (std::fgets(piece, sizeof piece, fp)) {
    if (s.print) ZQlogmod(m, 1, "GRBSOL: %s", piece);
    if (piece[0] == '#') continue;
    char a[kPiece], b[kPiece];
    if (std::sscanf(piece, "%127s %127s", a, b) != 2) continue;
    if (count++ < s.n) x.push_back(std::atof(b));
  }
  std::fclose(fp);
  if (count != s.n) {
    ZQlogmod(m, 1, "\nThe result file holds %d values for %d variables.", count, s.n);
    return ZQERR_INTERNAL_ERROR;
  }
  if (s.integer) {
    const int status = st.outcome, zero = 0;
    const double obj = st.incumbent, bound = st.bound, iters = st.iters, dz = 0;
    const int branches = st.explored + st.unexplored, active = st.unexplored;
    ZQloadMIPSolutionInfo(m, x.data(), &status, &obj, &bound, &iters, &dz, &dz, &zero, &branches,
                          &active, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero, &zero,
                          &zero, &zero, &zero, &zero, &zero, &zero, &zero);
    ZQI_DispSolStatsMIP(m);
  } else {
    const int status = st.model_status, method = st.method, secs = static_cast<int>(st.seconds);
    const int iters = static_cast<int>(st.iters), zero = 0, dual = st.dual_status, basic = 13;
    ZQloadPrimalSolution(m, &status, &st.pobj, x.data(), nullptr, &st.pinf);
    ZQloadSolutionInfo(m, &method, &secs, &iters, &zero, &zero, &status, &dual, &basic, &st.pobj,
                       &st.dobj, &st.pinf, &st.dinf);
    if (m->sol) m->sol->model_status = st.model_status;
    ZQI_DispSolStatsLP(m);
  }
  return 0;
}

// Removes a file the call created; 2015 when it exists and cannot be removed.
int remove_created(ZQmodel *m, const std::string &file, int print) {
  if (::access(file.c_str(), F_OK) != 0) return 0;
  if (std::remove(file.c_str()) == 0) {
    ZQlogmod(m, print > 10, "Deleting file %s\n", file.c_str());
    return 0;
  }
  ZQlogmod(m, 1, "Error in deleting file %s\n", file.c_str());
  return ZQERR_INTERNAL_ERROR;
}

int run_program(ZQmodel *m, int method, grb_setup &s, const std::string &dir) {
  char key[17] = {0};
  zqi_hash_now(key);
  const std::string model_file = dir + "/grb" + key + ".mps";
  const std::string result_file = dir + "/grb" + key + ".sol";
  const char *input = std::getenv("ZQGRB_PARAM_FILE");
  if (input)
    if (int rc = check_input_file(m, input)) return rc;
  build_options(m, &s, input, result_file);
  int rc =
      s.integer ? (m->mipsol ? 0 : ZQmipallocateSolution(m)) : (m->sol ? 0 : ZQallocateSolution(m));
  if (rc) return rc;
  std::string joined;
  for (auto &o : s.options) joined += " " + o;
  ZQlogmod(m, s.print > 10, "Options: %s", joined.c_str());
  grb_run_state st;
  st.integer = s.integer;
  st.method = method;
  st.sense = int_par(m, ZQ_IPARAM_OBJSENSE, 1);
  const int E = s.integer ? 1 : 2;
  if ((rc = ZQwriteMPSFile(m, model_file.c_str(), s.format))) {
    remove_created(m, model_file, s.print);
    return rc;
  }
  const lt_time start = lt_get_realtime();
  if (s.integer)
    m->mipsol->opt_time = start;
  else
    m->sol->solve_time = start;
  grb_child child;
  if ((rc = start_program("gurobi_cl", s, model_file, &child))) {
    ZQlogmod(m, 1, "\nThe program %s could not be started.", "gurobi_cl");
  } else {
    int check = 0;
    rc = follow_log(m, &child, &st, s, start, &check);
    const int ws = finish_program(&child, rc != 0);
    ZQlogmod(m, s.print > 10, "\n%s process returned %d\n", "gurobi_cl", ws);
    if (check < 0) ZQlogmod(m, s.print, "User interrupt with CTRL-C (%d)\n", check);
    if (!rc && (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0)) {
      ZQlogmod(m, 1, "\nThe program %s ended abnormally (%d).", "gurobi_cl", ws);
      rc = ZQERR_INTERNAL_ERROR;
    }
    if (!rc && (st.outcome == 5 || st.outcome == E)) rc = load_result(m, s, st, result_file);
  }
  for (const std::string &f : {model_file, result_file})
    if (int r = remove_created(m, f, s.print)) rc = r;
  return rc;
}

}  // namespace

int zqi_hash_now(char *buffer) {
  char stamp[64] = {0};
  ZQdateLocalTimeStamp(stamp);
  std::snprintf(buffer, 17, "%llx",
                static_cast<unsigned long long>(zqi_hash64(stamp, std::strlen(stamp))));
  return 0;
}

int zqi_run_grb(ZQmodel *model, int method, int format) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  grb_setup s;
  s.format = format;
  int ncont = 0;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &s.n)) return rc;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  s.integer = ncont < s.n;
  // The method is checked before anything is written or started.
  if (!s.integer && (method < 0 || method > 2)) return ZQERR_NOT_SUPPORTED;
  const char *tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvo-grb-XXXXXX";
  std::vector<char> dir(templ.begin(), templ.end());
  dir.push_back('\0');
  if (!::mkdtemp(dir.data())) {
    ZQlogmod(model, 1, "\nNo private working directory could be made under %s.", templ.c_str());
    return ZQERR_CANNOT_OPEN_FILE;
  }
  int rc = 0;
  try {
    rc = run_program(model, method, s, dir.data());
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ::rmdir(dir.data());  // only when the program left nothing of its own there
  return rc;
}

int zqi_run_cpx(ZQmodel *, int, int) { return ZQERR_NOT_SUPPORTED; }

// A null model and a solver kind without a program behind it are refused:
// nothing was solved, so the call must not answer success.
extern "C" ZQ_API int ZQsolveExternally(ZQmodel *model, int solver, int method, int format) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (solver == kSolverGurobiCl) return zqi_run_grb(model, method, format);
  if (solver == kSolverSecond) return zqi_run_cpx(model, method, format);
  ZQlogmod(model, 1, "\nNo external solver program is known for solver kind %d.", solver);
  return model_fail(model, ZQERR_EXTSOLVER_NOT_SUPPORTED);
}
