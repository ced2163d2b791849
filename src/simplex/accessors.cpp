// Read-out of a finished simplex solve, solves with its factors, the model's
// nine print levels as one set, and bit updates of integer parameters.
#include <cmath>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// Reads results out of a simplex record once its status is 2, 3 or 5, and solves with its factors
// in status 4 as well. Primal values and slacks go through compsol, which rebuilds the full point
// from the basic values, while duals and reduced costs are unscaled here. The rest serves the
// model: its print levels are saved to and restored from one slot per level, so a save has to
// precede its restore and a second save overwrites the first.
bool finished(const glp *g) { return g && (g->xstat == 2 || g->xstat == 3 || g->xstat == 5); }
bool factored(const glp *g) { return finished(g) || (g && g->xstat == 4); }

// The nine print levels in a fixed order; null for a missing record.
int *printlevel_field(ZQmodel *model, int k) {
  // k is also the slot in saved_printlevel, so save and restore must see the same numbering.
  // Levels 1, 5, 6 and 8 live in one record and are skipped together when it is null.
  switch (k) {
    case 0:
      return model->SplexPam_ ? &model->SplexPam_->lp_printlevel : nullptr;
    case 1:
      return model->BandBPam_ ? &model->BandBPam_->mip_printlevel : nullptr;
    case 2:
      return model->GOPPam_ ? &model->GOPPam_->gop_printlevel : nullptr;
    case 3:
      return model->SPPam_ ? &model->SPPam_->stoc_print_level : nullptr;
    case 4:
      return model->NLPPam_ ? &model->NLPPam_->nlp_printlevel : nullptr;
    case 5:
      return model->BandBPam_ ? &model->BandBPam_->mip_preprintlevel : nullptr;
    case 6:
      return model->BandBPam_ ? &model->BandBPam_->mip_preheu_print_level : nullptr;
    case 7:
      return model->IISPam_ ? &model->IISPam_->iis_print_level : nullptr;
    case 8:
      return model->BandBPam_ ? &model->BandBPam_->bnp_print_level : nullptr;
    default:
      return nullptr;
  }
}

// kIISLevel has to equal the case number of iis_print_level above, and kNumLevels the number of
// cases.
enum { kIISLevel = 7, kNumLevels = 9 };

}  // namespace

int computeFtran(glp *g, svec *rhs, svec *result) {
  if (!factored(g)) return 1;
  return ZQI_lu_ftran(g, rhs, result, 0);
}

int computeBtran(glp *g, svec *rhs, svec *result) {
  if (!factored(g)) return 1;
  return ZQI_lu_btran(g, rhs, result);
}

int getObjective(glp *g, double *obj) {
  if (!g || !obj) return 1;
  switch (g->xstat) {
    case 2:
      *obj = g->objval;
      return 0;
    case 3:
      *obj = g->prgstat3;
      return 0;
    case 5:
      *obj = -g->inf;
      return 0;
    default:
      return 1;
  }
}

int getSolution(glp *g, double *x) {
  if (!finished(g) || !x) return 1;
  if (g->x) {
    // Writing into g->x also clears x_due, so spx_record_point does not rebuild the point again.
    compsol(g, g->xbar, g->x);
    std::memcpy(x, g->x, sizeof(double) * g->n);
  }
  return 0;
}

int getSlack(glp *g, double *s) {
  if (!finished(g) || !s) return 1;
  if (g->x) {
    compsol(g, g->xbar, g->x);
    // Slack values follow the n structural ones in the point.
    std::memcpy(s, g->x + g->n, sizeof(double) * g->m);
  }
  return 0;
}

int getDual(glp *g, double *y) {
  if (!finished(g) || !y) return 1;
  for (int i = 0; i < g->m; ++i) {
    double v = g->rdc[g->n + i];
    // A scaled dual is multiplied by its row scale and divided by the objective scale: 6 with
    // rscal 0.5 and oscal 2 gives 1.5.
    y[i] = g->rscal ? v * g->rscal[i] / g->oscal : v / g->oscal;
  }
  return 0;
}

int getReducedCost(glp *g, double *d) {
  if (!finished(g) || !d) return 1;
  for (int j = 0; j < g->n; ++j) {
    const lu_spcol &c = g->col[j];
    double v = g->objv[j];
    // The row duals sit in rdc from position n on. Cost 5 with one entry 2 and dual 1.5 gives 2
    // before unscaling; cscal 4 and oscal 0.5 leave 1.
    for (int e = 0; e < c.len; ++e) v -= c.val[e] * g->rdc[g->n + c.ind[e]];
    v /= g->cscal ? g->cscal[j] * g->oscal : g->oscal;
    d[j] = g->cflip[j] ? -v : v;
  }
  return 0;
}

int getNumberIteration(glp *g, double *iter) {
  if (g && iter) *iter = g->iter;
  return 0;
}

int getBasis(glp *g, int *stat) {
  if (!finished(g) || !stat) return 1;
  const int N = g->n + g->m;
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    // A flipped column is held negated, so its lower bound in the record is the upper bound for
    // the caller.
    if (j < g->n && g->cflip[j] && (s == -1 || s == -2)) s = s == -1 ? -2 : -1;
    stat[j] = s;
  }
  return 0;
}

int ZQI_sav_printlevel(ZQmodel *model, int level) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < kNumLevels; ++k) {
    int *f = printlevel_field(model, k);
    if (!f) continue;
    model->saved_printlevel[k] = *f;
    // The smallest int as level means save only; the levels then keep their values.
    if (level != static_cast<int>(0x80000000u)) *f = level;
  }
  return 0;
}

int ZQI_restore_printlevel(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int k = 0; k < kNumLevels; ++k)
    if (int *f = printlevel_field(model, k)) *f = model->saved_printlevel[k];
  return 0;
}

int ZQI_max_printlevel(ZQmodel *model) {
  if (!model) return 0;
  for (int k = 0; k < kNumLevels; ++k) {
    // The result is a yes or no, not a level, and the IIS level has no say in it.
    if (k == kIISLevel) continue;
    int *f = printlevel_field(model, k);
    if (f && *f > 0) return 1;
  }
  return 0;
}

int ZQI_getenv_base_printlevel(ZQenv *env, int *level) {
  if (!env || !level) return ZQERR_ILLEGAL_NULL_POINTER;
  // *level is an input too: it can rise but not fall, so 1 on entry with levels 0, 2 and 0 becomes
  // 2.
  if (env->splexPam && env->splexPam->lp_printlevel > *level) *level = env->splexPam->lp_printlevel;
  if (env->bandbPam && env->bandbPam->mip_printlevel > *level)
    *level = env->bandbPam->mip_printlevel;
  if (env->nlpPam && env->nlpPam->nlp_printlevel > *level) *level = env->nlpPam->nlp_printlevel;
  return 0;
}

extern "C" ZQ_API int ZQupdate_bitmask_on(ZQmodel *model, int id, int mask) {
  int value = 0;
  if (int rc = model_get_int_param(model, id, &value)) return rc;
  // Bits already set stay set: 5 with mask 2 stores 7.
  return ZQsetModelIntParameter(model, id, value | mask);
}

extern "C" ZQ_API int ZQupdate_bitmask_off(ZQmodel *model, int id, int mask) {
  int value = 0;
  if (int rc = model_get_int_param(model, id, &value)) return rc;
  return ZQsetModelIntParameter(model, id, value & ~mask);
}

int ZQI_DisplayStats(ZQmodel *model, int, double *cmax, double *cmin, double *amax, double *amin) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  double a = 0, b = 0, c = 0, d = 0;
  glp *g = model->glp_;
  if (g) {
    // The matrix range goes to c and d and the cost range to a and b, as in the branch below.
    coemax(g->n, g->m, g->col, g->objv, &c, &d, &a, &b);
  } else {
    a = vec_absmax(model->cost, model->nvars, "double", 1);
    b = vec_absmin(model->cost, model->nvars, "double", 1);
    c = vec_absmax(model->acoef, model->nnz_used, "double", 1);
    d = vec_absmin(model->acoef, model->nnz_used, "double", 1);
  }
  if (cmax) *cmax = a;
  if (cmin) *cmin = b;
  if (amax) *amax = c;
  if (amin) *amin = d;
  return 0;
}
