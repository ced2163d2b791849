// The size table of the MIP presolve. Rows go to the model's log callback
// only; the sizes also go into the model's presolve statistics, which the
// progress callback reads (items 11900 .. 11905) while the statistics flag
// of the model is 1. The time test after each row polls the host at
// callback location 12 in a top-level presolve (forced) and location 5 in
// a nested one.
#include "mip/presolve/mip_pre_report.h"

#include <cstdio>

#include "model/model.h"
#include "mip/presolve/mip_red_util.h"
#include "simplex/poll.h"

namespace {

void send(ZQmodel *model, const char *text) {
  if (model && model->cb_log_dispatch) model->cb_log_dispatch(model, text, model->cb_log_data);
}

// Marks and counts the present integer columns with bounds 0 and 1 that
// were not counted before.
void count_new_binaries(predata *pd, presize *ps) {
  if (!pd->isbin || !pd->ip || !pd->ip->intmap) return;
  for (int j = 0; j < pd->lp->n; ++j) {
    if (pd->colcnt[j] < 0 || pd->isbin[j]) continue;
    const int t = pd->ip->intmap[j];
    if (t < 0 || pd->ip->ilb[t] != 0 || pd->ip->iub[t] != 1) continue;
    pd->isbin[j] = 1;
    ++ps->nbin;
  }
}

}  // namespace

void print_banner_pre(ZQmodel *model) {
  send(model, "\n\ntpre       ncons      nvars         nnzA      nint     nbin   ");
}

void print_end_pre(ZQmodel *model) { send(model, "\n\n"); }

int print_newsize(predata *pd, presize *ps, const char *tag, int stage_code, lt_time start,
                  int print_flag, double time_limit) {
  count_new_binaries(pd, ps);
  ZQmodel *model = ps->model;
  if (!model) return 0;
  if (print_flag && model->cb_log_dispatch) {
    char line[128];
    std::snprintf(line, sizeof line, "\n %s      %6u     %6u     %8u    %6u   %6u ", tag,
                  static_cast<unsigned>(ps->ncons), static_cast<unsigned>(ps->nvars),
                  static_cast<unsigned>(ps->nnzA), static_cast<unsigned>(ps->nint),
                  static_cast<unsigned>(ps->nbin));
    send(model, line);
  }
  int *st = model->rs_presolve_counts;
  if (stage_code) ++st[0];
  st[1] = stage_code, st[2] = ps->ncons, st[3] = ps->nvars, st[4] = ps->nnzA, st[5] = ps->nint;
  const bool top = model->presolve_running == 1;
  const int r = timelapsed(model, start, top ? 12 : 5, top ? 1 : 0, time_limit);
  return r > 0 ? 5 : (r < 0 ? 4 : 0);
}
