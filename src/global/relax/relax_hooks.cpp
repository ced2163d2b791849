// The relaxation's calls into other subsystems of the global solver: the
// envelope builders (bow cuts and convex-concave envelopes), the power
// relaxation, the atomizer (atomic form of the rows and the rewrite of
// defining rows into atomic functions), the multilinear family (bilinear term
// list, its discretization, the trilinear facets) and the kernel's poll (none
// yet: nothing is polled). Kept in one table so that tests can replace an
// entry. The gap and the point placement are small enough to keep here in
// the form the global kernel gives them.
#include <algorithm>
#include <cmath>

#include "global/atomize/atomize.h"
#include "global/envelope/envelope.h"
#include "global/multilinear/multilinear.h"
#include "global/relax/relax_frame.h"
#include "model/model.h"

namespace {

int nothing(ZQmodel *) { return 0; }

}  // namespace

relax_hooks &relax_hooks_table() {
  static relax_hooks hooks{BuildBowCuts,  BuildConvexcaveEnvlp, DoPOWERRelax,
                           ZQatomizeModel, ZQreformAtomicModel, TLT_add_terms,
                           BLT_add_terms, BLT_initialization,  nothing};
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
