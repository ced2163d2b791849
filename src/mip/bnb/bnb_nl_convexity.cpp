// Whether a model's general nonlinear rows may feed the search's cut
// families. The cut families read every row as the linear row its stored
// coefficients make, and for a row with nonlinear terms those coefficients
// are the partials of the last nonlinear solve: a linearisation at one
// point. A linearisation bounds the feasible set only when the row is
// convex (a convex function kept below its right-hand side, a concave one
// kept above); for any other row it can cut off feasible points, and the
// search, taking the cut rows as valid, would then call a feasible model
// infeasible. The curvature comes from the convexity analysis of the
// instruction-list front end (the row property); a model declared convex
// (ZQ_IPARAM_NLP_CONVEX 1) is taken at its word.
#include "mip/bnb/bnb_internal.h"
#include "env/param_records.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kPropConstant = 1, kPropLinear = 2, kPropConvex = 3, kPropConcave = 4;

// The row's linearisation is an outer approximation: its curvature is known
// and agrees with its sense.
bool convex_row(ZQmodel *model, int row) {
  int prop = 0;
  if (!model->instr || ZQgetConstraintProperty(model, row, &prop)) return false;
  const char type = model->contype ? model->contype[row] : 'E';
  if (prop == kPropConstant || prop == kPropLinear) return true;
  if (prop == kPropConvex) return type == 'L' || type == 'N';
  if (prop == kPropConcave) return type == 'G' || type == 'N';
  return false;
}

}  // namespace

bool bnb_has_nonconvex_nl_rows(ZQmodel *model) {
  if (!model || model->nnlp_nnz <= 0) return false;
  if (model->BandBPam_ && model->BandBPam_->nlp_convex == 1) return false;
  for (int i = 0; i < model->ncons; ++i) {
    // Without the per-row counts every row may hold nonlinear terms.
    const bool nonlinear = !model->nlp_rowcnt || model->nlp_rowcnt[i] > 0;
    if (nonlinear && !convex_row(model, i)) return true;
  }
  return false;
}
