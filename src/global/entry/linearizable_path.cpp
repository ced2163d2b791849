// The linearizable path of the global entry: a model whose operators all
// have an exact mixed-integer linear form is copied into a linearized child
// (its code loaded again at the linearization level of the global solver),
// the child is solved by the linear path (or, when products of continuous
// variables stay quadratic, by the quadratic path), and the child's solution
// becomes the model's. When the child still has nonlinear parts the answer
// is 2054 and the entry goes on to its next test with the model untouched.
#include "global/entry/entry.h"
#include "global/linearize/linearize.h"
#include "tarvo.h"

namespace {

constexpr int kLinearizeLevel = 3;  // the level the global solver asks for
constexpr int kClassLinLP = 10, kClassLinMILP = 15;

// Builds the child with the build flag of the model raised; *infeasible
// when bound tightening proved the model infeasible.
int build_child(ZQmodel *model, ZQmodel **child, bool *infeasible) {
  int &flag = model->GOPPam_->inGOP;
  const int saved = flag;
  flag = 1;
  int status = 0;
  const int rc = setup_linearized_model(child, model, kLinearizeLevel, &status);
  flag = saved;
  *infeasible = rc == 0 && status == ZQ_STATUS_INFEASIBLE;
  if (rc && *child) ZQdeleteModel(child);
  return rc;
}

// Still nonlinear after the linearization: nonlinear row or objective entries.
bool still_nonlinear(const ZQmodel *L) { return L->nnlp_nnz > 0 || L->nnlp_obj_nnz > 0; }

int copy_back(gop_call &c, ZQmodel *L, bool integer, int sub_rc) {
  bool copied = false;
  const int rc = gop_copy_back(c.model, L, integer, &copied);
  if (rc) return rc;
  return copied ? 0 : sub_rc;
}

// Quadratic terms left: the quadratic path on the child; 2054 when it declines.
int solve_quadratic(gop_call &c, ZQmodel *L, bool integer, bool child_integer) {
  int rc;
  {
    gop_mip_callback_scope cb(L);
    rc = ZQsolveGOP_QP(L, c.status, c.trace, c.print);
  }
  if (rc == kGopPathNotApplicable) return kGopNotLinear;
  c.model->model_type_override = L->model_type_override;
  rc = copy_back(c, L, integer, rc);
  gop_trace(c, 131, child_integer ? "End Solving MIQP after linearization"
                                  : "End Solving QP after linearization");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d \n");
  return rc;
}

int solve_linear(gop_call &c, ZQmodel *L, bool integer, bool child_integer) {
  c.model->model_type_override = child_integer ? kClassLinMILP : kClassLinLP;
  int rc;
  {
    gop_mip_callback_scope cb(L);
    rc = ZQsolveGOP_LP(L, c.status, c.trace, c.print);
  }
  rc = copy_back(c, L, integer, rc);
  gop_trace(c, 132, child_integer ? "End Solving completely linearizable MILP"
                                  : "End Solving linearizable LP");
  gop_trace_result(c, "\t\t objective = %12.8f, status = %d \n");
  return rc;
}

int solve(gop_call &c) {
  ZQmodel *model = c.model;
  const bool integer = gop_integer_model(model);
  ZQmodel *L = nullptr;
  bool infeasible = false;
  if (int rc = build_child(model, &L, &infeasible)) return rc;
  if (infeasible || !L) return infeasible ? gop_mark_infeasible(c, integer) : kGopNotLinear;
  L->GOPPam_->inGOP = 0;
  int rc = kGopNotLinear;
  if (!still_nonlinear(L)) {
    const bool child_integer = gop_integer_model(L);
    // The child reports new incumbents to the host's global-solver callback.
    L->cb_gop = model->cb_gop, L->cb_gop_data = model->cb_gop_data;
    if (!child_integer) L->cb_gop = nullptr;
    rc = L->nqc_nnz > 0 ? solve_quadratic(c, L, integer, child_integer)
                        : solve_linear(c, L, integer, child_integer);
  }
  ZQdeleteModel(&L);
  return rc;
}

}  // namespace

int ZQsolveGOP_LNZ(ZQmodel *model, int *status, FILE *trace, int print) {
  gop_call c{model, status, trace, print};
  return solve(c);
}
