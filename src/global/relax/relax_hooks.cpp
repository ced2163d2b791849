// The relaxation's calls into subsystems that are still being built: the
// envelope builders, the multilinear relaxations, atomization and the global
// kernel's poll. Each default below does what relax_frame.h says until its
// owner lands, so the driver and the members run end to end meanwhile: the
// envelope hooks are the envelope builders' bow cuts and convex-concave
// envelopes, the power hook is the power relaxation, the atomization hook
// is absent (the row passes run), the bilinear term list, its
// discretization and the trilinear facets are the multilinear family's, the
// atomic-function hook does nothing. The gap and the point placement are small enough to keep here in the form the global kernel
// gives them.
#include <algorithm>
#include <cmath>

#include "global/envelope/envelope.h"
#include "global/multilinear/multilinear.h"
#include "global/relax/relax_frame.h"
#include "model/model.h"

namespace {

int nothing(ZQmodel *) { return 0; }

}  // namespace

relax_hooks &relax_hooks_table() {
  static relax_hooks hooks{BuildBowCuts, BuildConvexcaveEnvlp, DoPOWERRelax, nullptr, nothing,
                           TLT_add_terms, BLT_add_terms,       BLT_initialization, nothing};
  return hooks;
}

double relax_calc_gap(int mode, double a, double b, double tol) {
  const double d = a - b;
  if (mode == 0) return d;
  if (mode != 1 && mode != 2) return 0.0;
  const double m = std::max(std::fabs(a), std::fabs(b));
  const double r = tol > m ? d : d / m;
  if (mode == 1) return r;
  return std::fabs(r) <= std::fabs(d) ? r : d;
}

int relax_set_point_in_model(ZQmodel *model) {
  if (!model || !model->instr) return 0;
  VariableTable &v = model->instr->vars;
  for (int j = 0; j < v.count; ++j) {
    double &x = v.start[j];
    const double lo = v.lb[j], up = v.ub[j];
    if (x < lo) x = lo - x < 1e-10 ? lo : 0.5 * (lo + up);
    else if (x > up) x = x - up < 1e-10 ? up : 0.5 * (lo + up);
  }
  return 0;
}
