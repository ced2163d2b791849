// The callbacks through which the local nonlinear solver kit reads a model
// and hands back its result, and the definition of the model to the linked
// kit. The kit numbers the objective as constraint 0 and model row i as
// constraint i + 1; row values and partials come from the model's general
// evaluation callback in the model's own numbering (objective -1), so
// black-box, instruction-list and quadratic models are served alike (a
// quadratic model hands its quadratic rows' variables over as nonlinear
// entries). The second-derivative callbacks are in kit_hessian.cpp, the
// progress lines in progress_log.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "nlp/kit_state.h"
#include "nlp/nlp.h"
#include "nlp/qp_eval.h"
#include "platform/coi/coi_kit.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// Translates between the model's column-wise storage and the kit's numbering. coitar_init_conopt3
// sizes the problem with kit_definition, defines it and registers the callbacks, after which
// COITAR_Solve3 runs the kit and control returns through them. COITAR_ReadMatrix must deliver
// exactly as many entries as kit_definition counted, which is why both go through walk_column.
// COITAR_Progress, COITAR_Status and COITAR_Solution write into the model's solution record and
// depend on values the others left there. NlpKitState carries the option countdown, the progress
// figures and the iterations of earlier passes.
constexpr double kCoefZeroTol = 1e-10;  // objective coefficients at most this count as absent

ZQmodel *model_of(void *usr) { return static_cast<NlpKitState *>(usr)->model; }

bool nonlinear_in_objective(const ZQmodel *m, int j) {
  return m->nlp_obj_mark && m->nlp_obj_mark[j] > 0;
}

// A nonlinear variable keeps its entry even with cost 0, since its partial still has to be handed
// over; a purely linear cost of 1e-12 is dropped.
bool has_objective_entry(const ZQmodel *m, int j) {
  return std::fabs(m->cost[j]) > kCoefZeroTol || nonlinear_in_objective(m, j);
}

// Whether entry k (position p in column j) is nonlinear.
bool entry_nonlinear(const ZQmodel *m, int j, int p) {
  // nlp_pos holds positions relative to the start of the column, not matrix indices: with acol_beg
  // 10, matrix entry 12 is position 2.
  if (!m->nlp_beg || !m->nlp_len) return false;
  for (int q = m->nlp_beg[j]; q < m->nlp_beg[j] + m->nlp_len[j]; ++q)
    if (m->nlp_pos[q] == p) return true;
  return false;
}

int kit_type(char sense) {
  switch (sense) {
    case 'E': return 0;
    case 'G': return 1;
    case 'L': return 2;
    default: return 3;
  }
}

// Without a stored solution the start is 0 moved into the bounds: 2 for [2, 5], -1 for [-5, -1].
double start_value(const ZQmodel *m, int j, double lo, double up) {
  if (!m->sol || !m->sol->x) return std::min(up, std::max(lo, 0.0));
  double x0 = m->sol->x[j];
  // A stored value below the lower bound is moved by the width of the range: [3, 20] starts at 4,
  // [3, 8] at 3, and [0, 1] at its upper bound 1, because a lower bound of 0 is avoided as a
  // start.
  if (x0 < lo) x0 = up - lo > 10 ? lo + 1 : (lo != 0 ? lo : up);
  return std::min(up, x0);
}

// Whether column j occurs in the quadratic block of `row` (-1 objective).
bool in_quadratic_row(const QpEval *qp, int j, int row) {
  const auto &r = qp->col_rows[j];
  return std::find(r.begin(), r.end(), row) != r.end();
}

// The kit's entries of column j in hand-over order: emit(kit row, value,
// nonlinear flag). A quadratic model hands its quadratic rows' variables as
// nonlinear entries, with value 1.0 where the row has no linear entry.
template <typename Emit>
void walk_column(const ZQmodel *m, const QpEval *qp, int j, Emit emit) {
  const bool quad_obj = qp && in_quadratic_row(qp, j, -1);
  // For a quadratic model the nonlinear flag comes from col_rows alone and the model's objective
  // marks are not consulted.
  if (qp ? (std::fabs(m->cost[j]) > kCoefZeroTol || quad_obj) : has_objective_entry(m, j))
    emit(0, m->cost[j], qp ? (quad_obj ? 1 : 0) : (nonlinear_in_objective(m, j) ? 1 : 0));
  for (int p = 0; p < m->acol_len[j]; ++p) {
    const int e = m->acol_beg[j] + p, row = m->arow[e];
    const int nl = qp ? (in_quadratic_row(qp, j, row) ? 1 : 0) : (entry_nonlinear(m, j, p) ? 1 : 0);
    emit(row + 1, m->acoef[e], nl);
  }
  if (!qp) return;
  // Adds the rows where the column occurs only in quadratic terms. The scan for a linear entry
  // keeps the same row from being emitted twice for one column; a column found only in the
  // quadratic part of row 2 yields (3, 1.0, 1).
  for (int row : qp->col_rows[j]) {
    if (row < 0) continue;
    bool linear_entry = false;
    for (int p = 0; p < m->acol_len[j] && !linear_entry; ++p)
      linear_entry = m->arow[m->acol_beg[j] + p] == row;
    if (!linear_entry) emit(row + 1, 1.0, 1);
  }
}

}  // namespace

int COITAR_ReadMatrix(double *lower, double *curr, double *upper, int *, int *type, double *rhs,
                      int *esta, int *colsta, int *rowno, double *value, int *nlflag, int *, int *,
                      int *, void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  ZQmodel *m = st->model;
  const double inf = m->NLPPam_->nlp_inf;
  for (int j = 0; j < m->nvars; ++j) {
    double lo = m->lb[j] > -inf ? m->lb[j] : -inf;
    const double up = m->ub[j] < inf ? m->ub[j] : inf;
    // Only the upper bound is cut down to inf above, so a larger lower bound would end up beyond
    // it. With inf 1e10, bounds of 1e12 and 1e20 both become 1e10.
    if (lo > inf && up >= inf) lo = inf;
    lower[j] = lo, upper[j] = up;
    curr[j] = start_value(m, j, lo, up);
  }
  type[0] = 3, rhs[0] = -m->objconst;
  for (int i = 0; i < m->ncons; ++i) {
    type[i + 1] = kit_type(m->contype[i]), rhs[i + 1] = m->rhs[i];
    // A quadratic row's value already holds its right-hand side.
    if (st->qp && st->qp->block_of_row[i + 1] >= 0) rhs[i + 1] = 0.0;
  }
  std::fill(esta, esta + m->ncons + 1, 0);
  int k = 0;
  for (int j = 0; j < m->nvars; ++j) {
    // Column starts are running totals with one closing entry after the loop: columns of 2 and 3
    // entries give 0, 2, 5.
    colsta[j] = k;
    walk_column(m, st->qp, j, [&](int row, double v, int nl) {
      rowno[k] = row, value[k] = v, nlflag[k] = nl;
      ++k;
    });
  }
  colsta[m->nvars] = k;
  return 0;
}

namespace {

int COITAR_FDEval(const double *x, double *g, double *jac, int *rowno, int *jcnm, int *mode, int *,
                  int *errcnt, int *newpt, int *, int *nj, void *usr) {
  ZQmodel *m = model_of(usr);
  auto fde = reinterpret_cast<ZQ_FDE_FUNC>(m->cb_fde);
  if (!fde) {
    ++*errcnt;
    return 0;
  }
  fde(m, m->cb_fde_data, 0, *rowno - 1, *mode, const_cast<double *>(x), *newpt, jcnm, *nj, g, jac,
      errcnt);
  return 0;
}

struct StatusRow {
  int model, primal, dual;  // -1 leaves the field unchanged
};

// Maps the kit's solver status S and model status M to the model's codes. M 7 is tested first, so
// S 2 with M 7 gives {5, 5, 12}, while S 2 with M 6 falls through to {14, -1, -1} and keeps the
// primal and dual status.
StatusRow status_for(int S, int M) {
  if (M == 7 && (S == 1 || S == 2 || S == 4 || S == 8)) return {5, 5, 12};
  if (S == 1 || S == 4) {
    switch (M) {
      case 1: return {1, 1, 12};
      case 2: return {8, 8, 12};
      case 3: return {4, 4, 3};
      case 4: return {3, 3, 3};
      case 5: return {9, 9, 9};
      case 6: return {12, 12, 12};
      default: return M < 1 ? StatusRow{1, 1, 12} : StatusRow{-1, -1, -1};
    }
  }
  if (S == 5) return {11, 11, 12};
  return {14, -1, -1};
}

}  // namespace

int COITAR_Status(int *modsta, int *solsta, int *iter, double *objval, void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  ZQmodel *m = st->model;
  ZQsol *sol = m->sol;
  if (!sol) return 0;
  // Logged before the final objective and count are stored, so the solution record still holds the
  // figures of the last progress call.
  zqi_log_conopt_progress_st(st, 1);
  sol->pobj = *objval;
  // A negative count is the mark COITAR_Progress leaves when time runs out. After 41 iterations it
  // stores -42, which becomes 42 here, and the kit's own count is ignored.
  sol->nlp_iter = sol->nlp_iter >= 0 ? *iter : -sol->nlp_iter;
  const int S = *solsta, M = *modsta;
  const StatusRow r = status_for(S, M);
  if (r.model >= 0) sol->model_status = r.model;
  if (r.primal >= 0) sol->primal_status = r.primal;
  if (r.dual >= 0) sol->dual_status = r.dual;
  if (r.primal >= 0) sol->basic_status = 14;
  if (M != 7) {
    if (S == 2 && !m->err_optim) m->err_optim = ZQERR_ITER_LIMIT;
    // A stop requested by COITAR_Progress for the time limit also arrives as an interrupt, so an
    // error already set to the time limit must survive. Running out of memory, below, replaces any
    // earlier code.
    if (S == 8 && (!m->err_optim || m->err_optim != ZQERR_TIME_LIMIT))
      m->err_optim = ZQERR_USER_INTERRUPT;
    if (S == 3) m->err_optim = ZQERR_OUT_OF_MEMORY;
  }
  if (m->cb_progress) {
    // The host sees the total over the passes of this local solve.
    const double own = sol->nlp_iter;
    // Raised only for the duration of the host call: with 100 iterations from earlier passes and
    // 40 in this one the host sees 140, then 40 is put back.
    sol->nlp_iter += st->nlp_accum;
    timelapsed(m, sol->solve_time, 4, 1, -1.0);
    sol->nlp_iter = own;
  }
  return 0;
}

int COITAR_Solution(const double *xval, const double *xmar, const int *xbas, const int *,
                    const double *, const double *ymar, const int *ybas, const int *, int *n,
                    int *, void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  ZQmodel *m = st->model;
  if (!m->sol && ZQallocateSolution(m)) return 0;
  ZQsol *sol = m->sol;
  if (m->cb_fde) {
    // The stored nonlinear coefficients become the tangent at the solution.
    int lin_errors = 0;
    // Work arrays for the update. Errors counted in lin_errors have no effect on the reported
    // status, unlike those of the slack computation below.
    std::vector<double> d(static_cast<size_t>(m->nvars) + 1);
    std::vector<int> c(static_cast<size_t>(m->nvars) + 1);
    ZQupdateNLPelements(m, xval, nullptr, &lin_errors, d.data(), c.data(), nullptr, nullptr);
  }
  std::copy(xval, xval + *n, sol->x);
  std::copy(xmar, xmar + *n, sol->dj);
  int errors = 0;
  ZQcalSlacks(m, sol->x, sol->slack, &errors, 0, 0);
  // If the rows cannot be evaluated at the final point, a status that claims a result is replaced.
  // This reads the status set by COITAR_Status, which therefore has to come first.
  if (errors > 0) {
    const int s = sol->model_status;
    if (s == 1 || s == 3 || s == 4 || s == 5 || s == 8 || s == 9 || s == 12)
      sol->primal_status = sol->dual_status = 12, sol->model_status = 11;
  }
  sol->pinfeas = do_slack_feas2(m, sol->slack, nullptr);
  for (int i = 0; i < m->ncons; ++i) sol->y[i] = ymar[i + 1];
  const double tol = m->NLPPam_->nlp_feastol;
  int basic = 0;
  // Basic variables are numbered consecutively, columns before rows, with one shared counter: xbas
  // {2, 0, 2} gives 0, -1, 1, and the first basic row then gets 2.
  for (int j = 0; j < *n; ++j)
    sol->cbas[j] = xbas[j] == 0 ? -1 : xbas[j] == 1 ? -2 : xbas[j] == 2 ? basic++ : -4;
  // A row reported at a bound is believed only if its slack agrees. With tolerance 1e-6, code 1
  // and slack 0.5 give -4 rather than -1, as do code 0 and slack -0.5.
  for (int i = 0; i < m->ncons; ++i) {
    const int b = ybas[i + 1];
    const double s = sol->slack[i];
    sol->rbas[i] = b == 2   ? basic++
                   : b == 3 ? -4
                   : b == 1 ? (s > tol ? -4 : -1)
                            : (s < -tol ? -4 : -1);
  }
  return 0;
}

int COITAR_Progress(int *, const int *items, int *, const double *reals, const double *,
                    void *usr) {
  auto *st = static_cast<NlpKitState *>(usr);
  ZQmodel *m = st->model;
  ZQsol *sol = m->sol;
  if (sol) {
    sol->nlp_iter = items[0];
    st->phase = items[1], st->ninf = items[2];
    st->prog_obj = reals[1], st->prog_inf = reals[0];
    sol->pinfeas = reals[0], sol->dinfeas = reals[2];
    sol->pobj = sol->dobj = reals[1];
    // In these phases the objective is replaced by the worst value for the sense, 1e30 when
    // minimising and -1e30 when maximising. The state keeps the kit's real figures.
    if (st->phase <= 2) {
      sol->pobj = sol->dobj = m->objsense * 1e30;
      sol->pinfeas = 1.0;
    }
    zqi_log_conopt_progress_st(st, 0);
  }
  if (m->err_optim == ZQERR_USER_INTERRUPT) return 1;
  if (!sol) return 0;
  const double limit = run_solver_timlmt(m);
  const int t = timelapsed(m, sol->solve_time, 4, 1, limit);
  if (t > 0) {
    m->err_optim = ZQERR_TIME_LIMIT;
    // The added 1 keeps the mark negative even when no iteration was done: 0 becomes -1.
    // COITAR_Status turns it back into a positive count.
    sol->nlp_iter = -(sol->nlp_iter + 1);
    return 1;
  }
  return t < 0 ? 1 : 0;
}

namespace {

// Options: 27 per solve, handed from the highest index down, then the end mark.
struct KitOption {
  const char *name;
  char kind;  // 'r' real, 'i' integer, 'l' logical
};
// The index ties each name to its case in option_value, so entries can't be moved alone. LSTCRS
// stands at 6 and 19; as the highest index goes first, the value from nlp_use_crash is handed over
// last.
constexpr KitOption kOptions[kNlpOptionCount] = {
    {"RTMAXV", 'r'}, {"RTMAXJ", 'r'}, {"LFILOG", 'i'}, {"RTNWMI", 'r'}, {"RTNWMA", 'r'},
    {"RTOBJR", 'r'}, {"LSTCRS", 'l'}, {"LSANRM", 'l'}, {"LSESLP", 'l'}, {"RTREDG", 'r'},
    {"LSPOST", 'l'}, {"LSSCAL", 'l'}, {"LS2NDI", 'l'}, {"LS2PTJ", 'l'}, {"LSESQP", 'l'},
    {"LSISMP", 'l'}, {"LSLACK", 'l'}, {"LSPRET", 'l'}, {"LSSQRS", 'l'}, {"LSTCRS", 'l'},
    {"LSTRIA", 'l'}, {"LSTRID", 'l'}, {"LKDEBG", 'l'}, {"DO2DIR", 'l'}, {"DOHESS", 'l'},
    {"LFSTAL", 'i'}, {"RTBNDT", 'r'}};
constexpr int kModeBits[13] = {1, 2, 32, 64, 128, 512, 2048, 4096, 8192, 16384, 32768, 65536,
                               131072};

double option_value(const ZQmodel *m, int idx) {
  const NLPPam *p = m->NLPPam_;
  switch (idx) {
    case 0: return p->nlp_inf;
    case 1: return 1e20;
    case 2: return 1;
    case 3: return p->nlp_feastol;
    case 4: return 2 * p->nlp_feastol;
    case 5: return 1e-8;
    case 6: return p->nlp_use_crash;
    case 7: return p->nlp_use_steepedge;
    case 8: return p->nlp_use_slp;
    case 9: return p->nlp_redgtol;
    case 10: return p->nlp_use_selconeval;
    case 11: return m->SplexPam_ ? run_lp_scale(m) : 1;
    case 25: return p->nlp_stall_itrlmt;
    case 26: return 1e-7;
    // Reached for indices 12 to 24, which select the 13 bits in order: index 19 tests bit 4096 of
    // nlp_xsmode.
    default: return (p->nlp_xsmode & kModeBits[idx - 12]) ? 1 : 0;
  }
}

int COITAR_Option(int *, double *rval, int *ival, int *lval, void *usr, char *name, int) {
  char six[7];
  // The linked kit takes blank-padded text, so eight blanks are laid down first and the six
  // letters are copied without their NUL. An untouched blank name is the end mark.
  std::memcpy(name, "        ", 8);
  if (kit_next_option(static_cast<NlpKitState *>(usr), six, rval, ival, lval))
    std::memcpy(name, six, std::strlen(six));
  return 0;
}

int COITAR_Message(int *, int *nmsg, int *, int *llen, void *usr, char *msgv, int stride) {
  ZQmodel *m = model_of(usr);
  if (m->NLPPam_->nlp_printlevel <= 10 || !m->cb_log_dispatch) return 0;
  for (int k = 0; k < *nmsg; ++k) {
    char line[256];
    const int len = std::min(255, std::max(0, llen[k]));
    // Messages lie in one block at a fixed stride without terminators: with stride 80, message 2
    // starts at offset 160. The clamp on the length leaves room for the NUL.
    std::memcpy(line, msgv + static_cast<size_t>(k) * stride, len);
    line[len] = '\0';
    ZQlogmod(m, 1, "\n%s", line);
  }
  return 0;
}

int COITAR_ErrMsg(int *rowno, int *colno, int *, int *msglen, void *usr, char *msg, int) {
  kit_log_errmsg(model_of(usr), *rowno, *colno, msg, *msglen);
  return 0;
}

int kit_iteration_limit(const ZQmodel *m, double spent) {
  const double lim = m->NLPPam_->nlp_itrlmt;
  // A negative limit means none. The arithmetic stays in double so the cast can't overflow: limit
  // 100 with 30 spent leaves 70, with 120 spent it leaves 0.
  double it = lim < 0 ? 2147483647.0 : std::min(lim, 2147483647.0);
  it -= spent;
  return it < 0 ? 0 : static_cast<int>(it);
}

int kit_superbasics(const ZQmodel *m) {
  const int s = m->NLPPam_->nlp_maxsup, d = m->nvars - m->ncons;
  // A positive parameter is taken as it is. With 8000 columns and 1000 rows, 0 gives 7000 and a
  // negative value 700; neither goes below 500.
  return s > 0 ? s : s == 0 ? std::max(500, d) : std::max(500, d / 10);
}

}  // namespace

bool kit_next_option(NlpKitState *st, char name[7], double *rval, int *ival, int *lval) {
  // The call after the last option rearms the countdown and reports the end, so the next solve
  // gets the full list again. The countdown has to start at kNlpOptionCount, or the first call
  // would end the list at once.
  if (st->option_countdown <= 0) {
    st->option_countdown = kNlpOptionCount;
    name[0] = '\0';
    return false;
  }
  const int idx = --st->option_countdown;
  const double v = option_value(st->model, idx);
  // Copies the NUL as well, which requires every name in the table to have exactly six letters.
  // Afterwards only the output matching the option's kind is written.
  std::memcpy(name, kOptions[idx].name, 7);
  if (kOptions[idx].kind == 'r') *rval = v;
  else if (kOptions[idx].kind == 'i') *ival = static_cast<int>(v);
  else *lval = static_cast<int>(v);
  return true;
}

void kit_log_errmsg(ZQmodel *m, int row, int col, const char *msg, int msglen) {
  if (m->NLPPam_->nlp_printlevel <= 1 || !m->cb_log_dispatch) return;
  char text[256];
  const int len = std::min(255, std::max(0, msglen));
  std::memcpy(text, msg, len);
  text[len] = '\0';
  // An index of -1 means that the message concerns only the other one, a variable or an equation.
  if (row == -1) ZQlogmod(m, 1, "\nVariable %d : ", col);
  else if (col == -1) ZQlogmod(m, 1, "\nEquation %d : ", row);
  else ZQlogmod(m, 1, "\nVariable %d appearing in Equation %d : ", col, row);
  ZQlogmod(m, 1, "\n%s", text);
}

KitDefinition kit_definition(const NlpKitState *st) {
  const ZQmodel *m = st->model;
  KitDefinition d{};
  d.n = m->nvars, d.mc = m->ncons + 1;
  // Counts with the same walk that later fills the arrays; any change to which entries are emitted
  // must stay in walk_column, or the counts and the matrix would disagree.
  for (int j = 0; j < m->nvars; ++j)
    walk_column(m, st->qp, j, [&](int, double, int nl) { ++d.nz, d.nlnz += nl; });
  d.optdir = m->objsense == -1 ? 1 : -1;
  d.itlim = kit_iteration_limit(m, st->nlp_accum);
  // Scales with the rows, objective included: 9 model rows give 10 constraints and a limit of 50.
  d.errlim = d.mc * 5;
  d.maxsup = kit_superbasics(m);
  return d;
}

int coitar_init_conopt3(NlpKitState *st, int **cntvect) {
  ZQmodel *m = st->model;
  const int len = coidef_size_();
  // The vector is passed to the caller before anything can fail further down, so the caller has to
  // free it on an error return too.
  int *cv = static_cast<int *>(std::calloc(static_cast<size_t>(len) + 1, sizeof(int)));
  if (!cv) return ZQERR_OUT_OF_MEMORY;
  *cntvect = cv;
  const KitDefinition d = kit_definition(st);
  const int zero = 0, one = 1;
  const double reslim = 2147483647.0;
  // Initialises the control vector, so it has to precede the definitions; their return codes are
  // added up and tested once.
  int rc = coidef_ini_(cv);
  rc += coidef_numvar_(cv, &d.n) + coidef_numcon_(cv, &d.mc) + coidef_numnz_(cv, &d.nz);
  rc += coidef_numnlnz_(cv, &d.nlnz) + coidef_base_(cv, &zero) + coidef_optdir_(cv, &d.optdir);
  rc += coidef_objcon_(cv, &zero) + coidef_itlim_(cv, &d.itlim) + coidef_errlim_(cv, &d.errlim);
  rc += coidef_stdout_(cv, &zero) + coidef_inistat_(cv, &zero) + coidef_fvforall_(cv, &zero);
  rc += coidef_fvinclin_(cv, &one) + coidef_emptyrow_(cv, &one) + coidef_emptycol_(cv, &one);
  rc += coidef_discont_(cv, &one) + coidef_debug2d_(cv, &zero) + coidef_reslim_(cv, &reslim);
  rc += coidef_debugfv_(cv, &zero) + coidef_maxsup_(cv, &d.maxsup);
  if (st->qp) {
    // Builds the entries first, because hess_keys supplies the count defined next.
    kit_build_hessian(st);
    const int nh = static_cast<int>(st->hess_keys.size());
    rc += coidef_num2d_(cv, &nh);
  }
  if (rc) return ZQERR_INTERNAL_ERROR;
  // All registrations run, in order, while the array is initialised; failures are looked at only
  // afterwards.
  const int reg[] = {coidef_usrmem_(cv, st),
                     coidef_message_(cv, COITAR_Message),
                     coidef_errmsg_(cv, COITAR_ErrMsg),
                     coidef_status_(cv, COITAR_Status),
                     coidef_solution_(cv, COITAR_Solution),
                     coidef_readmatrix_(cv, COITAR_ReadMatrix),
                     coidef_fdeval_(cv, COITAR_FDEval),
                     coidef_option_(cv, COITAR_Option),
                     coidef_progress_(cv, COITAR_Progress)};
  for (int r : reg)
    if (r) return ZQERR_INTERNAL_ERROR;
  if ((st->qp || m->cb_hessdccalc) && coidef_2ddir_(cv, COITAR_2DDir))
    return ZQERR_INTERNAL_ERROR;
  // The full Lagrangian Hessian is registered for quadratic models only; a host Hessian callback
  // serves just the directional form above.
  if (st->qp && coidef_2dlagr_(cv, COITAR_2DLagr)) return ZQERR_INTERNAL_ERROR;
  return 0;
}

int COITAR_Solve3(int *cntvect) { return coi_solve_(cntvect); }

void zqi_COI3_Version(float *version, char *text, int text_len) {
  coi_version_(version, text, text_len);
}

int COITAR_DEF_WorkFactor(int *cntvect, double factor) {
  return coidef_workfactor_(cntvect, &factor);
}
