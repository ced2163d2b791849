// The statistics and progress table of the global search: after every round
// of boxes the driver writes the state into the model's solution blocks and
// tests the time, iteration and branch limits, then prints one line of the
// progress table through the model's log callback. Also the bound
// operations over a box pool, the counter reset before a solve, and two
// printers of trace files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "global/bnb/gop.h"
#include "io/opcode_names.h"
#include "simplex/poll.h"

namespace {

constexpr int kPollLocation = 10;        // callback location of the global search
constexpr int kFinalLine = 99999;        // line kind of the last line
constexpr int kQuietSeconds = 20;        // a line is due after this long without one
constexpr int kHeaderEvery = 40;         // header repeated every 40 line periods
constexpr int kWideLevel = 5;            // from this level the table has an ITERS column
constexpr int kTraceBit = 0x8000;        // print-level bit asking for the search's trace files
constexpr int kTraceSilenceBit = 0x10000;  // print-level bit silencing them

// The marks after the time column: heuristic, line kind, error.
std::string line_marks(int heuristic, int kind, int error) {
  static const char *const kHeur[] = {"", "(*I)", "(*I-)", "(*WA)", "(*WM)"};
  std::string s;
  if (heuristic >= 1 && heuristic <= 4) s += kHeur[heuristic];
  if (kind == 1) s += "(*N)";
  if (kind == kFinalLine) s += "(*F)";
  if (error >= 1 && error <= 5) s += "(*E" + std::to_string(error) + ")";
  if (error == 6) s += "(*ERX)";
  if (error == 100) s += "(*E100)";
  return s;
}

void log_text(ZQmodel *model, const char *text) {
  model->cb_log_dispatch(model, text, model->cb_log_data);
}

// The model whose global block holds the search's running totals: the
// parent of a sub-model, the model itself for a run on the host's model.
ZQmodel *counter_owner(ZQmodel *model) { return model->parent ? model->parent : model; }

}  // namespace

int update_gop_stat(ZQmodel *model, const Box *pool, lt_time start, lt_time poll_start,
                    double *time_used, int *iter_hit, double obj, double gap, double iterations,
                    double bound, double lp_count, double nlp_count, double mip_count, double sim,
                    int *time_hit, int *branch_hit, int sense, double ipm, double nlp,
                    double branches, int lu_ok, int lu_stb, int lu_tot, int mark_boxes,
                    double time_limit, double branch_limit, double last_sol_iteration,
                    double branch_limit_since_sol) {
  const double used = get_time_used(start);
  const lt_time elapsed = get_ltime_used(start);
  if (time_used) *time_used = used;
  ZQgopsol *g = model->gopsol;
  if (!g) {
    if (int rc = ZQgopallocateSolution(model)) return rc;
    g = model->gopsol;
  }
  g->gop_obj = obj * sense, g->gop_bestbound = sense * bound, g->gop_abs_gap = gap;
  g->bb_iter = iterations;
  if (pool) g->nbox = pool->box_count, g->active_boxes = pool->last_box + 1,
            g->max_depth = pool->max_active;
  g->tot_time = std::trunc(used);
  g->lp_count = lp_count, g->nlp_count = nlp_count, g->mip_count = mip_count;
  if (model->mipsol) model->mipsol->mip_bestbound = g->gop_bestbound;
  const ZQgopsol *p = counter_owner(model)->gopsol;
  const double s = std::max(sim, p ? p->sim_iter : sim), b = std::max(ipm, p ? p->bar_iter : ipm);
  const double n = std::max(nlp, p ? p->nlp_iter : nlp);
  for (ZQgopsol *t : {g, counter_owner(model)->gopsol})
    if (t) t->sim_iter = s, t->bar_iter = b, t->nlp_iter = n;
  g->mip_branch = branches, g->nfact_ok = lu_ok, g->nfact_stb = lu_stb, g->nfact = lu_tot;
  if (model->sol) model->sol->solve_time = elapsed;
  if (model->mipsol) model->mipsol->tot_time = elapsed;
  if (time_limit > -1 && used > time_limit) return *time_hit = 1, ZQERR_TIME_LIMIT;
  const double itlim = model->SplexPam_ ? model->SplexPam_->lp_itrlmt : -1;
  if (itlim > -1 && sim + ipm + nlp > itlim) return *iter_hit = 1, ZQERR_ITER_LIMIT;
  if (branch_limit > -1 && iterations > branch_limit) return *branch_hit = 1, ZQERR_GOP_BRANCH_LIMIT;
  if (branch_limit_since_sol >= 0 && last_sol_iteration > -1 &&
      iterations - last_sol_iteration > branch_limit_since_sol)
    return *branch_hit = 1, ZQERR_GOP_BRANCH_LIMIT;
  if (mark_boxes && pool)
    for (int k = 0; k <= pool->last_box; ++k) pool->box_flag[k] |= 1;
  if (timelapsed(counter_owner(model), poll_start, kPollLocation, 1, -1) < 0)
    return ZQERR_USER_INTERRUPT;
  return 0;
}

int consol_log(ZQmodel *model, int boxes, int nodes, int level, int heuristic, int kind,
               double iterations, double seconds, double upper, double lower, int error,
               int frequency, int sense) {
  if (!model->cb_log_dispatch || !(level & 2)) return 0;
  const int f = std::max(1, frequency) * 100;
  const lt_time now = lt_get_realtime();
  const bool due = nodes > 0 && (nodes % f < frequency || nodes == 1 || kind != 0 || error != 0 ||
                                 heuristic != 0);
  if (!due && now.seconds - model->gop_log_time.seconds <= kQuietSeconds) return 0;
  model->gop_log_time = now;
  const bool wide = level >= kWideLevel;
  if (nodes > 0 && kind != kFinalLine && (nodes % (kHeaderEvery * f) < frequency || nodes == 1)) {
    log_text(model, "\n\n #NODEs  BOXES   ");
    log_text(model, wide ? "ITERS    LOWER BOUND     UPPER BOUND      RGAP   TIME(s)\n\n"
                         : "LOWER BOUND     UPPER BOUND      RGAP   TIME(s)\n\n");
  }
  const double lo = sense == -1 ? -upper : lower, up = sense == -1 ? -lower : upper;
  const double rgap = std::fabs(up - lo) / std::max({std::fabs(lo), std::fabs(up), 1.0});
  const std::string marks = line_marks(heuristic, kind, error);
  char line[256];
  if (wide)
    std::snprintf(line, sizeof line, "%6d  %6d  %6d  %8.6e  %8.6e  %2.1e  %5d %s \n", nodes, boxes,
                  static_cast<int>(iterations), lo, up, rgap, static_cast<int>(seconds),
                  marks.c_str());
  else
    std::snprintf(line, sizeof line, "%6d  %6d  %8.6e  %8.6e  %2.1e  %5d %s \n", nodes, boxes, lo,
                  up, rgap, static_cast<int>(seconds), marks.c_str());
  log_text(model, line);
  return 0;
}

int update_glob_floorval(const Box *pool, double *value) {
  for (int k = 0; k <= pool->last_box; ++k) *value = std::min(*value, pool->box_bnd[k]);
  return 0;
}

int update_glob_floorval2(int sense, const Box *pool, const Box *box, double *out) {
  if (!pool || pool->last_box < 0) return 0;
  double v = box->box_bnd[0];
  for (int k = 0; k <= pool->last_box; ++k) {
    if (sense == 1) v = std::min(v, pool->box_bnd[k]);
    if (sense == -1) v = std::max(v, pool->box_bnd[k]);
  }
  *out = v;
  return 0;
}

int reset_sol_counts(ZQmodel *model) {
  if (!model) return 0;
  if (ZQsol *s = model->sol) {
    s->bar_iter = s->sim_iter = s->nlp_iter = 0;
    s->msw_saved_iter[0] = s->msw_saved_iter[1] = s->msw_saved_iter[2] = 0;
    s->method = -2;
  }
  if (ZQmipsol *m = model->mipsol) {
    m->sim_iter = m->bar_iter = m->nlp_iter = 0;
    m->lp_count = m->branch_count = m->active_nodes = 0;
  }
  if (ZQgopsol *g = model->gopsol) {
    g->lp_count = g->nlp_count = g->mip_count = 0;
    g->sim_iter = g->bar_iter = g->nlp_iter = g->mip_branch = 0;
    g->loaded = 0, g->nsols = 0;
    g->bb_iter = 0, g->nbox = 0, g->active_boxes = 0, g->best_iter = 0, g->max_depth = 0;
    g->tot_time = 0;
    g->first_time = g->best_time = 1e30;
  }
  return 0;
}

int print_log_bound(FILE *file, int n, const double *lo, const double *hi) {
  if (!file) return 0;
  for (int i = 0; i < n; ++i) std::fprintf(file, "[%18.12e, %18.12e]\n", lo[i], hi[i]);
  return 0;
}

bool gop_trace_on(const ZQmodel *model) {
  if (!model || !model->GOPPam_) return false;
  const int level = model->GOPPam_->gop_printlevel;
  return (level & kTraceBit) && !(level & kTraceSilenceBit);
}

FILE *open_trace_file(const char *name) {
  // Appended to, never followed through a link: a trace file is plain output
  // in the working directory.
  const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

int print_line(const ZQmodel *model, const char *text) {
  if (!text || !gop_trace_on(model)) return 0;
  FILE *f = open_trace_file("gopmip.dat");
  if (!f) return 0;
  std::fputs(text, f);
  std::fclose(f);
  return 0;
}

void fnc_printout(std::string &text, int opcode) {
  if (opcode == 0) {
    text += " EP_NO_OP ";
    return;
  }
  if (opcode < 1001 || opcode > 1190) {
    text += " ?????? ";
    return;
  }
  switch (opcode) {
    case 1072: text += " EP_SUMIF   "; return;
    case 1089: text += "EP_INT "; return;
    case 1096: text += " EP_LNPSNX  "; return;
    case 1097: text += " EP_LNCPSN  "; return;
    default: break;
  }
  char name[kOpcodeNameSize];
  code2str(opcode, name);
  text += ' ';
  text += name;
  text += ' ';
}
