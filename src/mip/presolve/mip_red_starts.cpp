// What a reduced model inherits of the loaded model's search data: the
// branching priorities of its kept columns, the MIP start point and the
// partial MIP start carried forward through the postsolve records, and an
// incumbent the loaded model already holds, which the reduced model takes
// over only when the mapped point keeps its objective and meets the
// reduced model's rows, bounds and integrality.
#include <cmath>
#include <vector>

#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/presolve/mip_red_starts.h"
#include "mip/presolve/mip_relay.h"
#include "tarvo.h"

namespace {

// A copy of the stack that admits the working copy's slack columns, so a
// map through records that name them can proceed.
poststack with_slacks(const poststack *st, int nslack) {
  poststack s = *st;
  s.nslack = nslack;
  return s;
}

int load_priorities(ZQmodel *model, ZQmodel *child, const std::vector<int> &cols) {
  if (!model->var_priority) return 0;
  std::vector<int> prio(cols.size() + 1, 0);
  for (size_t t = 0; t < cols.size(); ++t)
    if (cols[t] >= 0 && cols[t] < model->nvars) prio[t] = model->var_priority[cols[t]];
  return ZQloadVarPriorities(child, prio.data());
}

// The MIP start point, when it maps (skipped otherwise).
void load_mip_start(ZQmodel *model, ZQmodel *child, const poststack &s) {
  if (!model->mip_var_start) return;
  const BandBPam *bb = model->BandBPam_;
  if (bb && bb->mip_usecutoffobj && bb->mip_cutoffobj < 1e30) return;
  std::vector<int> iw((s.inuse + 2) / 2 + 2);
  std::vector<double> dw(static_cast<size_t>(s.norig + s.nslack) + 1), xr(s.nred + 1);
  if (mip_use_pre_stack_red_x(&s, xr.data(), model->mip_var_start, iw.data(),
                              static_cast<int>(iw.size()), dw.data(), 1))
    ZQloadMIPVarStartPoint(child, xr.data());
}

// The partial MIP start, when it maps to at least one entry.
int load_partial_start(ZQmodel *model, ZQmodel *child, const poststack &s) {
  const int cnt = model->nmip_var_start_part;
  const BandBPam *bb = model->BandBPam_;
  if (cnt <= 0 || !bb || bb->mip_use_partialsol_level == 0) return 0;
  std::vector<int> vals(cnt), iw((s.inuse + 2) / 2 + 2);
  for (int t = 0; t < cnt; ++t)
    vals[t] = static_cast<int>(std::lround(model->mip_var_start_part_val[t]));
  const size_t room = static_cast<size_t>(std::max(cnt, s.nred)) + 1;
  std::vector<int> oc(room), ov(room), mark(2 * static_cast<size_t>(s.norig + s.nslack) + 2);
  int out = 0;
  if (!mip_use_pre_stack_red_int_list_x(&s, cnt, model->mip_var_start_part_idx, vals.data(), &out,
                                        oc.data(), ov.data(), iw.data(),
                                        static_cast<int>(iw.size()), mark.data()) ||
      out < 1)
    return 0;
  return ZQloadMIPVarStartPointPartial(child, out, oc.data(), ov.data());
}

// The loaded model's incumbent as the reduced model's, when it holds there.
void hand_over_incumbent(ZQmodel *model, ZQmodel *child, const poststack *st) {
  const ZQmipsol *s = model->mipsol;
  ZQmipsol *r = child->mipsol;
  if (!s || !r || !s->mip_x || !r->mip_x || s->MIPstatus != ZQ_STATUS_FEASIBLE) return;
  std::vector<int> iw((st->inuse + 2) / 2 + 2);
  std::vector<double> dw(static_cast<size_t>(st->norig) + 1);
  if (!mip_use_pre_stack_red_x(st, r->mip_x, s->mip_x, iw.data(), static_cast<int>(iw.size()),
                               dw.data(), 0))
    return;
  const double obj = mip_relay_objective(child, r->mip_x);
  if (!(std::fabs(obj - s->mip_obj) < 1e-8)) return;
  double pinf = 0.0, iinf = 0.0;
  int errs = 0;
  const int measured = mip_check_feas_omodel(child, &pinf, &iinf, &errs, 0, 0, nullptr);
  // The measure leaves the linear objective in the block.
  r->mip_obj = obj;
  if (measured != 1 || errs) return;
  const BandBPam *bb = model->BandBPam_;
  const double feastol = bb && bb->mip_feastol > 0 ? bb->mip_feastol : 1e-7;
  const double inttol = bb && bb->mip_inttol > 0 ? bb->mip_inttol : 1e-6;
  if (pinf < feastol && iinf < inttol) r->MIPstatus = ZQ_STATUS_FEASIBLE;
}

}  // namespace

int mip_red_model_starts(ZQmodel *model, ZQmodel *child, const poststack *st,
                         const std::vector<int> &cols, int nslack) {
  const poststack s = with_slacks(st, nslack);
  if (int rc = load_priorities(model, child, cols)) return rc;
  load_mip_start(model, child, s);
  if (int rc = load_partial_start(model, child, s)) return rc;
  hand_over_incumbent(model, child, st);
  return 0;
}
