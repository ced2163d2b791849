// Progress lines of a single local nonlinear solve: a table of iteration,
// phase, violated rows, objective, infeasibilities and time, its header
// repeated every 26 lines, thinned to one line per interval of iterations
// unless a line is forced (the final status report forces one).
#include <algorithm>

#include "foundation/lt_time.h"
#include "nlp/kit_state.h"
#include "nlp/msw.h"
#include "tarvo.h"

void zqi_log_conopt_progress_st(NlpKitState *st, int forced) {
  ZQmodel *m = st->model;
  // Solves of a multistart run report through the run's own line.
  if ((m->msw_worker || m->nworkers > 0) && !(m->SplexPam_ && m->SplexPam_->inMIP)) {
    zqi_log_multis_progress_mt(m, forced);
    return;
  }
  const int level = m->NLPPam_->nlp_printlevel;
  if (level <= 0 || level > 10 || !m->cb_log_dispatch || !m->sol) return;
  ZQsol *sol = m->sol;
  const double iters = sol->nlp_iter + st->nlp_accum;
  const int every = std::max(1, m->NLPPam_->nlp_iters_per_logline);
  if (!forced && static_cast<long long>(iters) % every != 0) return;
  if (st->log_lines % 26 == 0) {
    ZQlogmod(m, 1, "\n%6s  %5s  %5s  %16s  %11s  %11s  %8s", "Iter", "Phase", "nInf", "Objective",
             "Pinf(sum)", "Dinf(rgmax)", "Time");
    ++st->log_lines;
  }
  lt_time now = lt_get_realtime();
  lt_time start = sol->solve_time;
  const double elapsed = lt_get_dsec(lt_diff_time(&now, &start));
  ZQlogmod(m, 1, "\n%6g  %5u  %5u  %16.8e  %11.3e  %11.3e  %8.2f", iters,
           static_cast<unsigned>(st->phase), static_cast<unsigned>(st->ninf), sol->pobj,
           sol->pinfeas, sol->dinfeas, elapsed);
  ++st->log_lines;
}
