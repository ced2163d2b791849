// Start-point checks of the serial MIP solve (start_points.h).
//
// Every check puts a point into the MIP solution block, measures it with the
// presolve's feasibility check and applies one acceptance test: feasible
// within mip_feastol (a looser bound for models with nonlinear rows),
// integral within the integrality tolerance, strictly better than a cutoff
// in force and, for start points, strictly better than the incumbent the
// block held. An accepted point gets status 5, becomes the objective cutoff
// (ZQ_IPARAM_MIP_USECUTOFFOBJ 2) and is reported to the MIP callback. A
// stored incumbent whose own objective is the cutoff in force (a presolved
// model's inherited incumbent) is kept on the feasibility items alone and
// not reported again.
#include "mip/entry/start_points.h"
#include "mip/mip_state.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "nlp/nlp.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

// One measured point.
struct measured {
  bool ok;      // the feasibility check ran and measured the point
  double pinf;  // largest bound and row violation
  double iinf;  // largest integrality violation
  double z;     // objective
};

bool has_incumbent(const ZQmipsol *s) {
  return s && (s->MIPstatus == ZQ_STATUS_OPTIMAL || s->MIPstatus == ZQ_STATUS_FEASIBLE ||
               s->MIPstatus == ZQ_STATUS_LOCAL_OPTIMAL);
}

double sense_of(const ZQmodel *m) { return m->objsense == ZQ_MAX ? -1.0 : 1.0; }

bool nonlinear(const ZQmodel *m) { return m->nnlp_nnz > 0; }

void say(ZQmodel *m, int printlevel, char *buf, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
void say(ZQmodel *m, int printlevel, char *buf, const char *fmt, ...) {
  if (printlevel <= 0 || !m->cb_log) return;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, 1024, fmt, ap);
  va_end(ap);
  m->cb_log(m, buf, m->cb_log_data);
}

// Measures the block's point with objective z.
measured measure(ZQmodel *m, double z) {
  measured r{false, 0, 0, z};
  int evals = 0, mismatch = 0;
  m->mipsol->mip_obj = z;
  r.ok = mip_check_feas_omodel(m, &r.pinf, &r.iinf, &evals, 0, 0, &mismatch) != 0;
  return r;
}

// Items 1 to 3 of the acceptance test.
bool feasible(const ZQmodel *m, const measured &p, double nl_bound) {
  const BandBPam *bp = m->BandBPam_;
  if (!p.ok) return false;
  const bool primal = p.pinf < bp->mip_feastol || (nonlinear(m) && p.pinf < nl_bound);
  return primal && p.iinf < bp->mip_inttol;
}

// Items 4 and 5: strictly better than the cutoff and the previous incumbent.
bool improves(const ZQmodel *m, const measured &p, const double *prev_obj) {
  const BandBPam *bp = m->BandBPam_;
  const double s = sense_of(m);
  if (bp->mip_usecutoffobj != 0 && !(s * bp->mip_cutoffobj > s * p.z)) return false;
  return !prev_obj || s * *prev_obj > s * p.z;
}

// The cutoff in force is the one an accepted incumbent at objective z put
// there (a presolved model inherits the loaded model's incumbent together
// with the cutoff it set): the point is that incumbent, not a rival of it.
bool own_cutoff(const ZQmodel *m, double z) {
  const BandBPam *bp = m->BandBPam_;
  return bp->mip_usecutoffobj == 2 &&
         std::fabs(bp->mip_cutoffobj - z) <= 1e-9 * (1.0 + std::fabs(z));
}

// Makes the measured point the incumbent and puts it in force as cutoff;
// report calls the MIP callback (off for a point the host has heard of).
void accept(ZQmodel *m, const measured &p, int *known, bool report) {
  BandBPam *bp = m->BandBPam_;
  ZQmipsol *s = m->mipsol;
  s->MIPstatus = ZQ_STATUS_FEASIBLE;
  s->mip_obj = p.z;
  m->mip->rs_mip_pinf[0] = p.pinf;
  m->mip->rs_mip_intinf[0] = p.iinf;
  bp->mip_usecutoffobj = 2;
  bp->mip_cutoffobj = p.z;
  *known = 1;
  if (report && m->cb_mip)
    reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(m->cb_mip)(m, m->cb_mip_data, p.z, s->mip_x);
}

void log_point(ZQmodel *m, int pl, char *buf, const measured &p, const char *indent,
               const char *what) {
  say(m, pl, buf, "\n%sObjvalue                         : %e  (%s)", indent, p.z * m->obj_print_mul,
      what);
  say(m, pl, buf, "\n%sInfeasibility of solution        : %2.1e", indent, p.pinf);
  say(m, pl, buf, "\n%sInteger infeasibility of solution: %2.1e\n\n", indent, p.iinf);
}

// The rounding repair: on success the rounded point and objective replace
// the block's and the point is measured again. *interrupted is set on 2023.
bool round_repair(ZQmodel *m, const double *point, int useopti, measured *p, int *interrupted) {
  std::vector<double> xr(static_cast<size_t>(m->nvars) + 1);
  double robj = 0, rinf = 0;
  int rstatus = 0;
  const int rc = ZQgetRoundMIPsolution(m, point, xr.data(), &robj, &rinf, &rstatus, useopti);
  if (rc == ZQERR_USER_INTERRUPT) *interrupted = 1;
  if (rc) return false;
  if (useopti && rstatus != 1 && rstatus != 2 && rstatus != 5 && rstatus != 7 && rstatus != 8)
    return false;
  if (m->BandBPam_->mip_feastol < rinf) return false;
  std::copy(xr.begin(), xr.begin() + m->nvars, m->mipsol->mip_x);
  *p = measure(m, robj);
  return true;
}

}  // namespace

int check_mip_solution(ZQmodel *m, char *buf, int *known, int printlevel) {
  ZQmipsol *s = m->mipsol;
  if (!s || !s->mip_x ||
      (s->MIPstatus != ZQ_STATUS_OPTIMAL && s->MIPstatus != ZQ_STATUS_FEASIBLE))
    return 0;
  const double z = s->mip_obj;
  s->MIPstatus = 0;
  s->mip_bestbound = 0;
  s->mip_abs_gap = s->mip_rel_gap = 0;
  s->lp_count = s->branch_count = s->active_nodes = s->new_ipsol = 0;
  s->sim_iter = s->bar_iter = s->nlp_iter = 0;
  const measured p = measure(m, z);
  const double nl_bound = std::min(0.001, 10000 * m->BandBPam_->mip_feastol);
  if (!feasible(m, p, nl_bound)) return 0;
  if (own_cutoff(m, z)) {
    accept(m, p, known, false);
  } else {
    if (!improves(m, p, nullptr)) return 0;
    accept(m, p, known, true);
  }
  log_point(m, printlevel, buf, p, "", "current solution");
  return 0;
}

int check_start_point(ZQmodel *m, char *buf, int *known, int printlevel, const double *point) {
  ZQmipsol *s = m->mipsol;
  const BandBPam *bp = m->BandBPam_;
  const int n = m->nvars;
  std::vector<double> inc_x;
  double inc_obj = 0;
  bool have_inc = false;
  if (has_incumbent(s)) {
    inc_x.assign(s->mip_x, s->mip_x + n);
    inc_obj = s->mip_obj;
    have_inc = true;
  }
  std::copy(point, point + n, s->mip_x);
  int errors = 0;
  measured p = measure(m, ZQcalObjective(m, s->mip_x, &errors));
  const double nl_bound = std::min(0.001, m->NLPPam_->nlp_feastol);
  int interrupted = 0;
  const bool near = p.ok && (p.pinf > bp->mip_feastol || p.iinf > bp->mip_inttol) &&
                    p.iinf < std::min(1000 * bp->mip_inttol, 0.01) &&
                    p.pinf < std::min(1000 * bp->mip_feastol, 0.001);
  if (!have_inc && near) round_repair(m, point, 0, &p, &interrupted);
  if (feasible(m, p, nl_bound)) {
    if (improves(m, p, have_inc ? &inc_obj : nullptr)) {
      accept(m, p, known, true);
      inc_x.assign(s->mip_x, s->mip_x + n);
      inc_obj = p.z;
      have_inc = true;
      say(m, printlevel, buf, "\nStartpoint info (*):");
    } else {
      say(m, printlevel, buf, "\nStartpoint info:");
    }
    log_point(m, printlevel, buf, p, "", "startpoint");
  } else if (!errors) {
    say(m, printlevel, buf, "\nStartpoint info (not feasible):");
    log_point(m, printlevel, buf, p, "  ", "startpoint");
  }
  // Second repair: the continuous columns re-optimised around the rounding.
  if (!errors && p.ok && p.iinf < std::min(1000 * bp->mip_inttol, 0.01)) {
    measured q = p;
    if (round_repair(m, s->mip_x, 1, &q, &interrupted) && feasible(m, q, nl_bound) &&
        improves(m, q, have_inc ? &inc_obj : nullptr)) {
      accept(m, q, known, true);
      return interrupted ? ZQERR_USER_INTERRUPT : 0;
    }
  }
  if (have_inc) {
    std::copy(inc_x.begin(), inc_x.end(), s->mip_x);
    s->mip_obj = inc_obj;
    if (*known) s->MIPstatus = ZQ_STATUS_FEASIBLE;
  } else {
    s->mip_obj = 0;
  }
  return interrupted ? ZQERR_USER_INTERRUPT : 0;
}

int check_partial_mip_start_point(ZQmodel *m, char *buf, int *known, int level, int printlevel,
                                  int count, const int *cols, const double *vals, int nip,
                                  lt_time start) {
  if (!(level & 6) || count <= 0 || !m->vartype || nip <= 0) return 0;
  ZQmipsol *s = m->mipsol;
  const int n = m->nvars;
  std::vector<int> sel;
  std::vector<double> val, lb, ub;
  sel.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const int j = cols[k];
    if (j < 0 || j >= n) continue;
    const char t = m->vartype[j];
    if ((t == 'I' || t == 'B') && vals[k] >= m->lb[j] && vals[k] <= m->ub[j])
      sel.push_back(j), val.push_back(vals[k]);
  }
  // Only a start that gives every integer column is used.
  if (static_cast<int>(sel.size()) != nip) return 0;
  std::vector<double> inc_x;
  double inc_obj = 0;
  const bool have_inc = has_incumbent(s);
  if (have_inc) inc_x.assign(s->mip_x, s->mip_x + n), inc_obj = s->mip_obj;
  for (int j : sel) lb.push_back(m->lb[j]), ub.push_back(m->ub[j]);
  const int cnt = static_cast<int>(sel.size());
  ZQmodifyLowerBounds(m, cnt, sel.data(), val.data());
  ZQmodifyUpperBounds(m, cnt, sel.data(), val.data());
  bool accepted = false;
  auto *bnb = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (bnb && !bnb_load_reduced(bnb, m, m->BandBPam_, start, printlevel, buf)) {
    int status = 0;
    if (!bnb_solve_opt_only(bnb, &status, "fixing ints from partial startpoint") &&
        (status == 1 || status == 2) && m->sol && m->sol->x) {
      std::copy(m->sol->x, m->sol->x + n, s->mip_x);
      int errors = 0;
      const double z = ZQcalObjective(m, s->mip_x, &errors);
      ZQmodifyLowerBounds(m, cnt, sel.data(), lb.data());
      ZQmodifyUpperBounds(m, cnt, sel.data(), ub.data());
      const measured p = measure(m, z);
      if (feasible(m, p, std::min(0.001, m->NLPPam_->nlp_feastol)) &&
          improves(m, p, have_inc ? &inc_obj : nullptr)) {
        accept(m, p, known, true);
        accepted = true;
        log_point(m, printlevel, buf, p, "", "startpoint");
      }
    }
  }
  if (bnb) bnb_unload(bnb);
  std::free(bnb);
  ZQmodifyLowerBounds(m, cnt, sel.data(), lb.data());
  ZQmodifyUpperBounds(m, cnt, sel.data(), ub.data());
  if (have_inc && !accepted) {
    std::copy(inc_x.begin(), inc_x.end(), s->mip_x);
    s->mip_obj = inc_obj;
  }
  return 0;
}

int mip_start_points_stage(ZQmodel *m, char *buf, int *known, int printlevel, int nip,
                           lt_time start, int use_start_points) {
  *known = 0;
  if (m->mipsol) {
    // The resize drops the block's dual and basis arrays and marks it
    // unknown; the point and its status are kept, so an incumbent the block
    // holds (a presolved model gets the loaded model's) is checked below.
    const int held = m->mipsol->MIPstatus;
    if (int rc = ZQmipreallocateSolution(m)) return rc;
    m->mipsol->MIPstatus = held;
    if (int rc = check_mip_solution(m, buf, known, printlevel)) return rc;
  } else if (int rc = ZQmipallocateSolution(m)) {
    return rc;
  }
  if (use_start_points == 1 && m->mip_var_start)
    if (int rc = check_start_point(m, buf, known, printlevel, m->mip_var_start)) return rc;
  const int level = m->BandBPam_->mip_use_partialsol_level;
  if (m->nmip_var_start_part > 0 && level != 0)
    return check_partial_mip_start_point(m, buf, known, level, printlevel, m->nmip_var_start_part,
                                         m->mip_var_start_part_idx, m->mip_var_start_part_val,
                                         nip, start);
  return 0;
}

void mip_settle_known_solution(ZQmodel *m, int known) {
  ZQmipsol *s = m->mipsol;
  if (!known || !s || s->MIPstatus != ZQ_STATUS_INFEASIBLE) return;
  // The strict cutoff left nothing better: the known point is optimal.
  s->MIPstatus = ZQ_STATUS_OPTIMAL;
  s->mip_obj = m->BandBPam_->mip_cutoffobj;
  s->mip_bestbound = s->mip_obj;
  s->mip_abs_gap = s->mip_rel_gap = 0;
}
