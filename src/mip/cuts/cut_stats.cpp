// Cut statistics of one cut-generation call: the report lines written to the
// model's log callback and the group sums added to the model's MIP solution
// block, whose counters the information items of the MIP results read.
#include <cstdio>

#include "mip/cuts/cuts.h"
#include "model/model.h"
#include "model/results.h"

namespace {

// One report line through the model's log callback, formatted into 256 bytes.
template <class T>
void report(ZQmodel *model, const char *fmt, T value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, value);
  model->cb_log_dispatch(model, buf, model->cb_log_data);
}

void report_text(ZQmodel *model, const char *text) {
  model->cb_log_dispatch(model, text, model->cb_log_data);
}

// A line printed only for a non-zero counter (%u for the unsigned counters,
// %d for the signed ones).
void line_u(ZQmodel *model, const char *fmt, uint32_t v) {
  if (v) report(model, fmt, static_cast<unsigned>(v));
}
void line_d(ZQmodel *model, const char *fmt, int32_t v) {
  if (v) report(model, fmt, static_cast<int>(v));
}

// Sum of every counter but clique and plant-location cuts, and also without
// soft-knapsack, LP-rounding and perspective cuts when asked.
long sum_without(const cut_stats *st, bool skip_softknap_lp_persp) {
  long s = cut_stats_total(st) - st->clique_cuts - st->planloc_cuts;
  if (skip_softknap_lp_persp) s -= static_cast<long>(st->softknap_cuts) + st->lpround_cuts + st->perspective_cuts;
  return s;
}

}  // namespace

long cut_stats_total(const cut_stats *st) {
  const uint32_t *u = reinterpret_cast<const uint32_t *>(st);
  long s = 0;
  for (size_t k = 0; k < sizeof(cut_stats) / sizeof(uint32_t); ++k) {
    // The signed counters are read as themselves.
    const bool is_signed = (u + k == reinterpret_cast<const uint32_t *>(&st->gomory_cuts)) ||
                           (u + k == reinterpret_cast<const uint32_t *>(&st->mir_cuts)) ||
                           (u + k == reinterpret_cast<const uint32_t *>(&st->coef_cuts));
    s += is_signed ? static_cast<long>(static_cast<int32_t>(u[k])) : static_cast<long>(u[k]);
  }
  return s;
}

void print_cuts_added(cut_stats *st, ZQmodel *model) {
  if (!model || !model->cb_log || !model->cb_log_dispatch) return;
  if (sum_without(st, true) != 0) report_text(model, "\n");
  line_u(model, "\n Contra cuts added          :%u", st->contra_cuts);
  line_u(model, "\n Obj cuts added             :%u", st->obj_cuts);
  line_u(model, "\n Gub cuts added             :%u", st->gub_cuts);
  line_u(model, "\n Lift cuts added            :%u", st->lift_cuts);
  line_u(model, "\n Lift cuts added            :%u (basis)", st->lift_basis_cuts);
  line_u(model, "\n Flow cuts added            :%u", st->flow_cuts + st->flos_cuts);
  line_u(model, "\n PFlow cuts added           :%u", st->pflow_cuts);
  line_u(model, "\n Flow cuts added            :%u (basis)", st->flow_basis_cuts + st->flos_basis_cuts);
  line_d(model, "\n MIR cuts added             :%d", st->mir_cuts);
  line_u(model, "\n DISJUN cuts added          :%u", st->disjun_cuts);
  line_u(model, "\n DISJUN cuts added          :%u (basis)", st->disjun_basis_cuts);
  line_d(model, "\n Gomory cuts added          :%d", st->gomory_cuts);
  line_u(model, "\n Gcd cuts added             :%u", st->gcd_cuts);
  line_u(model, "\n Gcd cuts added             :%u (basis)", st->gcd_basis_cuts);
  line_u(model, "\n Clique cuts added          :%u", st->clique_cuts);
  line_u(model, "\n Disagg cuts added          :%u", st->disagg_cuts);
  line_u(model, "\n Planloc cuts added         :%u", st->planloc_cuts);
  line_u(model, "\n Lattice cuts added          :%u", st->lattice_cuts);
  line_u(model, "\n Latice cuts added          :%u (basis)", st->lattice_basis_cuts);
  // Coefficient cuts print only when positive; the counter is reset either way.
  if (st->coef_cuts > 0) report(model, "\n Coef cuts added            :%u", static_cast<unsigned>(st->coef_cuts));
  st->coef_cuts = 0;
  line_u(model, "\n Coef cuts added            :%u (basis)", st->coef_basis_cuts);
  line_u(model, "\n Cover cuts added           :%u", st->cover_cuts);
  line_u(model, "\n Cover cuts added           :%u (basis)", st->cover_basis_cuts);
  line_u(model, "\n Cardinality cuts added     :%u", st->card_cuts);
  line_u(model, "\n ECardinality cuts added    :%u", st->ecard_cuts);
  line_u(model, "\n Soft Knapsack cuts added    :%u", st->softknap_cuts);
  line_u(model, "\n LP Rounding cuts added    :%u", st->lpround_cuts);
  line_u(model, "\n Perspective cuts added    :%u", st->perspective_cuts);
  if (sum_without(st, false) != 0) report_text(model, "\n");
}

void add_cuts_mipsol(const cut_stats *st, ZQmodel *model) {
  if (!model || !model->mipsol) return;
  int *c = model->mipsol->cut_counts;
  c[RS_CUT_OBJ] += st->obj_cuts;
  c[RS_CUT_CONTRA] += st->contra_cuts;
  c[RS_CUT_GUB_COVER] += st->gub_cuts;
  c[RS_CUT_LIFT] += st->lift_cuts + st->lift_basis_cuts;
  c[RS_CUT_FLOW_COVER] +=
      st->flow_cuts + st->flow_basis_cuts + st->pflow_cuts + st->flos_cuts + st->flos_basis_cuts;
  c[RS_CUT_GOMORY] += st->gomory_cuts + st->mir_cuts + st->disjun_cuts + st->disjun_basis_cuts;
  c[RS_CUT_GCD] += st->gcd_cuts + st->gcd_basis_cuts;
  c[RS_CUT_CLIQUE] += st->clique_cuts;
  c[RS_CUT_DISAGG] += st->disagg_cuts;
  c[RS_CUT_PLANT_LOC] += st->planloc_cuts;
  c[RS_CUT_LATTICE] += st->lattice_cuts + st->lattice_basis_cuts;
  c[RS_CUT_COEF_REDC] += st->coef_cuts + st->coef_basis_cuts;
  c[RS_CUT_KNAPSUR_COVER] += st->cover_cuts + st->cover_basis_cuts;
  c[RS_CUT_CARDGUB] += st->card_cuts + st->ecard_cuts;
  c[RS_CUT_FAMILY_A] += st->softknap_cuts;
  c[RS_CUT_FAMILY_C] += st->lpround_cuts;
  // Perspective cuts have the slot after the families (outside the total).
  c[RS_CUT_FAMILIES] += st->perspective_cuts;
}
