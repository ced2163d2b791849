// The working state of one knapsack-GUB driver call: the records it was
// handed, its limits, the GUB membership index, its lists and flags. The
// passes of the driver are its member functions (gub_stage_spg.cpp); the
// header is shared with the tests, which read the GUB pass's order.
#pragma once

#include <vector>

#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/gub/gub_focus.h"

namespace kgub {

constexpr int KG_OPT_DOUBLETON = 0x10;  // option bit: eliminate doubleton equality GUB rows
constexpr int KG_STOP_TIME = 1000;      // internal: the time limit ended the passes

struct drv {
  // ---- Handed in ----
  predata *pd = nullptr;
  poststack *st = nullptr;
  const prepar *par = nullptr;
  presize *ps = nullptr;
  int *iwork = nullptr;      // caller's int work array (c ints)
  double *dwork = nullptr;   // caller's double work array (e doubles)
  int c = 0, e = 0;
  int equal_switch = 0, final_stage = 0;
  int h = -1;                // row-length limit, negative none
  bool doubleton_ok = false; // doubleton equality GUB rows may be eliminated
  // ---- Sizes ----
  int m = 0, n = 0, M = 0;   // rows, columns, bound on the sets
  // ---- Work memory ----
  std::vector<int> blockA, blockC;
  std::vector<int> active;   // still-active columns of the clean-up
  std::vector<int> ivb_marks, ivb_map;  // [n+1] implied-bound marks, [n] bounded-member map
  std::vector<int> knap_fixed, knap_work;  // [n] each: the general knapsack check's lists
  gubsets g;
  gub_work gw;               // the GUB-row check's work arrays
  int *counts = nullptr;     // [max(m, M)] set or row hit counts
  int *touched = nullptr;    // [M] touched-set list
  int *order = nullptr;      // [M] GUB pass order
  int *colmarks = nullptr;   // [n] column groups
  int *chg = nullptr;        // [n + m] changed-column list
  int *chgmark = nullptr;    // [n] change marks
  int nchg = 0;              // its count
  int *room = nullptr;       // free int room
  int roomlen = 0;
  // ---- Flags ----
  int changed = 0, zeroed = 0, gub_changed = 0, deferred = 0, glb_recheck = 0, room_made = 0;

  bool within(int r) const;
  int status() const;
  int time_check();
  bool obtain(int M_);
  void build_index();
  int sing_rows_of(int j, int limit);
  int singleton_cols_of(int r, bool extended, bool *any);
  int sing_rows_of_list(bool *any);
  kgub_args knap_args(int recheck);
  int knap_check(int r);
  int knap_row(int r);
  int knapsack_pass();
  int ivb_row(int r);
  int ivb_pass();
  void retire_pairs(int r);
  int plant_row(int r);
  int plant_pass();
  int gub_row_prelude(int r);
  void reserve_room(int growth, int grown, int visited);
  int gub_row_call(int r, int restricted, int *extended);
  int gub_row(int r, bool *direct, bool *acted);
  int gub_pass();
  int apply_deferred();
  int deferred_fixings();
  void clear_recheck_marks();
  int glb_recheck_rows();
  int final_stage_run();
  int run(int reclassify);
};

std::vector<int> &active_cols(drv &d);

// The GUB pass's visiting order: rows owning a set that are live and still
// GUB rows, equalities first (longest first), then the others shortest
// first, ties by row index. The number of rows written.
int gub_pass_order(const predata *pd, const gubsets &g, int *order);

}  // namespace kgub
