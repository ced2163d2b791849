// Cut statistics of one cut-generation call: the report lines written to the
// model's log callback and the group sums added to the model's MIP solution
// block, whose counters the information items of the MIP results read.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "mip/cuts/cuts.h"
#include "model/model.h"
#include "model/results.h"

namespace {

// cut_stats is 30 32-bit counters in the order of cut_slot.
constexpr size_t slot_offset(cut_slot k) { return static_cast<size_t>(k) * sizeof(uint32_t); }
static_assert(sizeof(cut_stats) == static_cast<size_t>(cut_slot::count) * sizeof(uint32_t));
static_assert(offsetof(cut_stats, obj_cuts) == slot_offset(cut_slot::obj));
static_assert(offsetof(cut_stats, contra_cuts) == slot_offset(cut_slot::contra));
static_assert(offsetof(cut_stats, gub_cuts) == slot_offset(cut_slot::gub));
static_assert(offsetof(cut_stats, lift_cuts) == slot_offset(cut_slot::lift));
static_assert(offsetof(cut_stats, flow_cuts) == slot_offset(cut_slot::flow));
static_assert(offsetof(cut_stats, flos_cuts) == slot_offset(cut_slot::flos));
static_assert(offsetof(cut_stats, pflow_cuts) == slot_offset(cut_slot::pflow));
static_assert(offsetof(cut_stats, gomory_cuts) == slot_offset(cut_slot::gomory));
static_assert(offsetof(cut_stats, mir_cuts) == slot_offset(cut_slot::mir));
static_assert(offsetof(cut_stats, disjun_cuts) == slot_offset(cut_slot::disjun));
static_assert(offsetof(cut_stats, gcd_cuts) == slot_offset(cut_slot::gcd));
static_assert(offsetof(cut_stats, clique_cuts) == slot_offset(cut_slot::clique));
static_assert(offsetof(cut_stats, disagg_cuts) == slot_offset(cut_slot::disagg));
static_assert(offsetof(cut_stats, planloc_cuts) == slot_offset(cut_slot::planloc));
static_assert(offsetof(cut_stats, lattice_cuts) == slot_offset(cut_slot::lattice));
static_assert(offsetof(cut_stats, coef_cuts) == slot_offset(cut_slot::coef));
static_assert(offsetof(cut_stats, cover_cuts) == slot_offset(cut_slot::cover));
static_assert(offsetof(cut_stats, softknap_cuts) == slot_offset(cut_slot::softknap));
static_assert(offsetof(cut_stats, lpround_cuts) == slot_offset(cut_slot::lpround));
static_assert(offsetof(cut_stats, disjun_basis_cuts) == slot_offset(cut_slot::disjun_basis));
static_assert(offsetof(cut_stats, lift_basis_cuts) == slot_offset(cut_slot::lift_basis));
static_assert(offsetof(cut_stats, flow_basis_cuts) == slot_offset(cut_slot::flow_basis));
static_assert(offsetof(cut_stats, flos_basis_cuts) == slot_offset(cut_slot::flos_basis));
static_assert(offsetof(cut_stats, gcd_basis_cuts) == slot_offset(cut_slot::gcd_basis));
static_assert(offsetof(cut_stats, lattice_basis_cuts) == slot_offset(cut_slot::lattice_basis));
static_assert(offsetof(cut_stats, coef_basis_cuts) == slot_offset(cut_slot::coef_basis));
static_assert(offsetof(cut_stats, cover_basis_cuts) == slot_offset(cut_slot::cover_basis));
static_assert(offsetof(cut_stats, card_cuts) == slot_offset(cut_slot::card));
static_assert(offsetof(cut_stats, ecard_cuts) == slot_offset(cut_slot::ecard));
static_assert(offsetof(cut_stats, perspective_cuts) == slot_offset(cut_slot::perspective));

// The result groups are the model's result counters.
static_assert(static_cast<int>(cut_group::contra) == RS_CUT_CONTRA);
static_assert(static_cast<int>(cut_group::obj) == RS_CUT_OBJ);
static_assert(static_cast<int>(cut_group::flow_cover) == RS_CUT_FLOW_COVER);
static_assert(static_cast<int>(cut_group::knapsur_cover) == RS_CUT_KNAPSUR_COVER);
static_assert(static_cast<int>(cut_group::family_c) == RS_CUT_FAMILY_C);
static_assert(static_cast<int>(cut_group::families) == RS_CUT_FAMILIES);

// Every counter has exactly one row of kCutCounters.
constexpr bool every_counter_once() {
  for (int k = 0; k < static_cast<int>(cut_slot::count); ++k) {
    int rows = 0;
    for (const cut_counter &c : kCutCounters) rows += static_cast<int>(c.slot) == k;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(every_counter_once());

uint32_t raw(const cut_stats *st, cut_slot k) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const char *>(st) + slot_offset(k), sizeof v);
  return v;
}

void set_raw(cut_stats *st, cut_slot k, uint32_t v) {
  std::memcpy(reinterpret_cast<char *>(st) + slot_offset(k), &v, sizeof v);
}

// A counter's value, the signed ones read as themselves.
long value(const cut_stats *st, const cut_counter &c) {
  const uint32_t v = raw(st, c.slot);
  return c.is_signed ? static_cast<long>(static_cast<int32_t>(v)) : static_cast<long>(v);
}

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

// The line of counter c: printed for a non-zero value (a positive one for
// the positive-only counters, which are cleared afterwards), with %u for the
// unsigned counters and %d for the signed ones.
void report_line(cut_stats *st, ZQmodel *model, const cut_counter &c) {
  if (!c.line) return;
  const uint32_t v = raw(st, c.slot) + (c.with == cut_slot::none ? 0u : raw(st, c.with));
  if (c.positive_only) {
    if (static_cast<int32_t>(v) > 0) report(model, c.line, static_cast<unsigned>(v));
    set_raw(st, c.slot, 0);
  } else if (v) {
    if (c.is_signed)
      report(model, c.line, static_cast<int>(static_cast<int32_t>(v)));
    else
      report(model, c.line, static_cast<unsigned>(v));
  }
}

// Sum of every counter but clique and plant-location cuts, and also without
// soft-knapsack, LP-rounding and perspective cuts when asked.
long sum_without(const cut_stats *st, bool skip_softknap_lp_persp) {
  long s = cut_stats_total(st) - st->clique_cuts - st->planloc_cuts;
  if (skip_softknap_lp_persp)
    s -= static_cast<long>(st->softknap_cuts) + st->lpround_cuts + st->perspective_cuts;
  return s;
}

}  // namespace

long cut_stats_total(const cut_stats *st) {
  long s = 0;
  for (const cut_counter &c : kCutCounters) s += value(st, c);
  return s;
}

void cut_stats_bump(cut_stats *st, cut_slot k) {
  if (k != cut_slot::none) set_raw(st, k, raw(st, k) + 1);
}

void agg_count_tag(cut_stats *st, const char *tag) {
  for (const cut_family &f : kCutFamilies)
    if (std::strcmp(tag, f.tag) == 0) return cut_stats_bump(st, f.slot);
}

void print_cuts_added(cut_stats *st, ZQmodel *model) {
  if (!model || !model->cb_log || !model->cb_log_dispatch) return;
  if (sum_without(st, true) != 0) report_text(model, "\n");
  for (const cut_counter &c : kCutCounters) report_line(st, model, c);
  if (sum_without(st, false) != 0) report_text(model, "\n");
}

void add_cuts_mipsol(const cut_stats *st, ZQmodel *model) {
  if (!model || !model->mipsol) return;
  int *counts = model->mipsol->cut_counts;
  for (const cut_counter &c : kCutCounters)
    counts[static_cast<int>(c.group)] += static_cast<int>(raw(st, c.slot));
}
