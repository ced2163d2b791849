// The knapsack-GUB presolve driver. It builds the GUB membership index once
// per call and then runs its row passes, each handing one row at a time to
// a reduction of the family and cleaning up after it through the kernel:
// knapsack and other binary rows against the sets, plant-location rows,
// the GUB rows themselves (in a fixed order, up to three sweeps, with room
// reserved in the matrices when they grow) and a final stage of deferred
// fixings and GLB re-checks. All work memory is obtained zero-filled at
// entry and released on every exit; the reductions below it allocate
// nothing and hand their marks back cleared.
#include <algorithm>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_driver.h"
#include "mip/presolve/gub/gub_family.h"
#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_live;
using mipred::row_nl;
using mipred::struct_nnz;

constexpr int kSingRowLen = 100;     // row length of the kernel's extra checks after a change
constexpr int kSingRowLenList = 20;  // the same for the rows of listed columns
constexpr int kKnapRepeats = 10;     // knapsack calls on one row at most
constexpr int kIvbTimeEvery = 500;   // rows between time checks of the implied-bound pass
constexpr int kKnapTimeEvery = 300;  // rows between time checks of the knapsack pass
constexpr int kGubTimeEvery = 300;   // positions between time checks of the GUB pass
constexpr int kGubSweeps = 3;        // sweeps of the GUB pass at most
constexpr int kLongGubRow = 200;     // GUB rows longer than this skip the singleton scan
constexpr int kGlbRecheckFlag = ROWF_SEMIFREE_SEEN;  // row flag 8: the GLB re-check mark

bool knap_class(int c) {
  switch (c) {
    case 1: case 2: case 4: case 9: case 14: case 17: case 22: case 23: case 25: case 28:
    case 33: case 36:
      return true;
    default:
      return false;
  }
}

bool removed(const lpdata *lp, int r) { return !row_live(lp, r); }
bool singleton_row(const lpdata *lp, int r) { return struct_nnz(lp, r) == 1; }

// Outcome of the common clean-up: a status that ends the driver (or 0),
// and whether a kernel call in it changed something or reported 2.
struct cleanup_result {
  int stop = 0;
  bool noted = false;
};

cleanup_result stop_with(int s) {
  cleanup_result c;
  c.stop = s;
  return c;
}

}  // namespace

bool drv::within(int r) const { return h < 0 || pd->lp->row_nnz[r] <= h; }
int drv::status() const { return (changed ? 1 : 0) + (zeroed ? 1 : 0); }

// Runs the kernel's row checks on the rows of column j. The status.
int drv::sing_rows_of(int j, int limit) {
  const lmat *ac = pd->lp->acol;
  const int b = ac->starts[j], len = ac->starts[j + 1] - b;
  return check_sing_rows(pd, st, par, ps, -1, len, ac->indices + b, ac->values + b, nullptr,
                         nullptr, &nchg, chg, room, roomlen, 0, limit, 0);
}

// Offers the singleton columns of row r to the kernel's singleton-column
// reduction, listing the ones it removes. A status outside 0 .. 2, or 0.
int drv::singleton_cols_of(int r, bool extended, bool *any) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] != 1) continue;
    const int s = extended ? mip_check_singleton_col(pd, st, par, ps, 0, j, 1, e,
                                                     reinterpret_cast<int *>(dwork), nullptr,
                                                     nullptr)
                           : mip_check_singleton_col(pd, st, par, ps, 0, j, 0, 0, nullptr,
                                                     nullptr, nullptr);
    if (presolve_stops(s)) return s;
    if (s && any) *any = true;
    if (pd->colcnt[j] < 0) chg[nchg++] = j;
  }
  return 0;
}

// The kernel's row checks (limit 20) on the rows of every listed column;
// the list may grow meanwhile. A status outside 0 .. 2, or 0.
int drv::sing_rows_of_list(bool *any) {
  for (int k = 0; k < nchg; ++k) {
    const int s = sing_rows_of(chg[k], kSingRowLenList);
    if (presolve_stops(s)) return s;
    if (s && any) *any = true;
  }
  return 0;
}

// The clean-up after a reduction on row r that returned s.
namespace {
cleanup_result common_cleanup(drv &d, int r, int s) {
  predata *pd = d.pd;
  if (s == 0 && d.nchg == 0) return {};
  cleanup_result out;
  // Removed columns stay listed; the active ones get the row checks.
  active_cols(d).clear();
  int kept = 0;
  for (int k = 0; k < d.nchg; ++k) {
    const int j = d.chg[k];
    if (pd->colcnt[j] < 0) {
      d.chg[kept++] = j;
      d.chgmark[j] = 0;
    } else {
      active_cols(d).push_back(j);
    }
  }
  d.nchg = kept;
  int last = s;
  for (int j : active_cols(d)) {
    last = d.sing_rows_of(j, kSingRowLen);
    if (presolve_stops(last)) return stop_with(last);
    if (last) out.noted = true;
    d.chgmark[j] = 0;
  }
  if (last >= 2 || (d.nchg == 0 && singleton_row(pd->lp, r))) {
    if (const int t = d.singleton_cols_of(r, false, &out.noted)) return stop_with(t);
    if (d.nchg == 0 && singleton_row(pd->lp, r)) {
      const lmat *ar = pd->lp->arow;
      for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
        if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] > 0) {
          d.chg[d.nchg++] = ar->indices[q];
          break;
        }
    }
    if (last == 2) d.zeroed = 1, out.noted = true;
  }
  if (d.nchg > 0)
    if (const int t = d.sing_rows_of_list(&out.noted)) return stop_with(t);
  d.changed = 1;
  return out;
}
}  // namespace

std::vector<int> &active_cols(drv &d) { return d.active; }

// A time check: KG_STOP_TIME at the time limit (the driver returns its
// changes so far), KG_INTERRUPT on an interrupt, else 0.
int drv::time_check() {
  const int t = gub_time_check(pd, ps);
  return t == KG_TIMELIMIT ? KG_STOP_TIME : t;
}

// ---- Memory and index ------------------------------------------------------------

namespace {

// Class 10 for removed rows; the bound M on the sets; *plant_rows the
// class-6 rows that are not removed.
int set_bound(lpdata *lp, int *plant_rows) {
  int M = 0;
  *plant_rows = 0;
  for (int r = 0; r < lp->m; ++r) {
    if (removed(lp, r)) lp->rowclass[r] = RCLS_REMOVED;
    const int c = lp->rowclass[r];
    if (gub_row_class(c)) ++M;
    else if (c == RCLS_SWITCHK) M += struct_nnz(lp, r) - 1, ++*plant_rows;
  }
  return M;
}

bool has_set_rows(const lpdata *lp) {
  for (int r = 0; r < lp->m; ++r) {
    const int c = lp->rowclass[r];
    if (c == RCLS_SWITCHK || gub_row_class(c)) return true;
  }
  return false;
}

}  // namespace

// Carves blocks A and C and the caller's int work array into the index and
// the driver's lists; false when the caller's array is too short (the
// reduction is skipped) . Throws std::bad_alloc.
bool drv::obtain(int M_) {
  const lpdata *lp = pd->lp;
  m = lp->m, n = lp->n, M = M_;
  const bool own_origins = M > m;
  const long long need = static_cast<long long>(n) + 1 + (own_origins ? 0 : M);
  if (c < need + 1) return false;
  blockA.assign(static_cast<size_t>(std::max(m, M)) + 3 * static_cast<size_t>(M) + m +
                    (own_origins ? M : 0),
                0);
  int *p = blockA.data();
  counts = p, p += std::max(m, M);
  touched = p, p += M;
  g.row_set = p, p += m;
  order = p, p += M;
  g.origin = own_origins ? p : iwork;
  g.start = own_origins ? iwork : iwork + M;
  room = g.start + n + 1;
  roomlen = static_cast<int>(c - need);
  std::fill(iwork, iwork + (c - roomlen), 0);
  return true;
}

void drv::build_index() {
  const lpdata *lp = pd->lp;
  g.nsets = mip_gubelcon(lp, pd->ip, &g.nmember, g.origin, g.start, lp->rowclass, pd->lb, pd->ub);
  gub_row_set_map(g, m);
  blockC.assign(static_cast<size_t>(g.nmember) + 4 * static_cast<size_t>(n) + m, 0);
  int *p = blockC.data();
  g.list = p, p += g.nmember;
  colmarks = p, p += n;
  chg = p, p += n + m;
  chgmark = p;
  active.reserve(n);
  mip_gubcol(lp, pd->ip, g.nsets, g.list, g.origin, g.start, pd->lb, pd->ub);
}

// ---- Knapsack pass ----------------------------------------------------------------

kgub_args drv::knap_args(int recheck) {
  kgub_args a;
  a.g = &g, a.st = st, a.par = par, a.ps = ps;
  a.group = colmarks, a.hits = counts, a.touched = touched;
  a.dwork = dwork, a.dlen = e, a.room = room, a.roomlen = roomlen;
  a.equal_switch = equal_switch, a.recheck = recheck;
  a.chg = chg, a.nchg = &nchg;
  a.glb_recheck = recheck ? nullptr : &glb_recheck;
  a.no_sets_ok = recheck ? 0 : 1;
  a.colwork = pd->colmarks, a.chgmark = chgmark;
  return a;
}

// The general knapsack check on a class-2 row, again while it acts.
int drv::knap_check(int r) {
  const lpdata *lp = pd->lp;
  while (!removed(lp, r) && lp->rowclass[r] == RCLS_KNAPSACK) {
    knap_fixed.resize(static_cast<size_t>(n));
    knap_work.resize(static_cast<size_t>(n));
    const int s = ::gknap_check(pd, r, st, par, ps, knap_fixed.data(), knap_work.data(), n);
    if (presolve_stops(s)) return s;
    if (!s) break;
    changed = 1;
  }
  return 0;
}

int drv::knap_row(int r) {
  for (int calls = 0; calls < kKnapRepeats;) {
    nchg = 0;
    const int s = kgub_pre(pd, r, knap_args(0));
    ++calls;
    if (s == KG_NOMEM) return KG_NOMEM;
    if (s < 0) return KG_INFEASIBLE;
    if (s == 0 && nchg == 0) break;
    const cleanup_result c = common_cleanup(*this, r, s);
    if (c.stop) return c.stop;
    if (s >= KG_ZEROED) zeroed = 1;
    if (const int t = knap_check(r)) return t;
    if (!c.noted || removed(pd->lp, r)) break;
  }
  return 0;
}

int drv::knapsack_pass() {
  const lpdata *lp = pd->lp;
  for (int r = 0; r < m; ++r) {
    if (!knap_class(lp->rowclass[r]) || removed(lp, r) || row_nl(lp, r) || !within(r)) continue;
    if (r % kKnapTimeEvery == 0)
      if (const int t = time_check()) return t;
    if (const int t = knap_row(r)) return t;
  }
  return 0;
}

// ---- Implied-bound pass -----------------------------------------------------------

bool ivb_class(int c) {
  return c == RCLS_MIXED || c == RCLS_CONT || c == RCLS_CONT_EQ || c == RCLS_INT_GEN ||
         c == RCLS_CARD;
}

int drv::ivb_row(int r) {
  nchg = 0;
  const int s = kgub_pre_ivbndup(pd, r, knap_args(0), ivb_marks.data(), ivb_map.data());
  if (s == KG_NOMEM) return KG_NOMEM;
  if (s < 0) return KG_INFEASIBLE;
  if (s <= 1 && nchg == 0 && !singleton_row(pd->lp, r)) {
    if (s) changed = 1;
    return 0;
  }
  const cleanup_result c = common_cleanup(*this, r, s);
  if (s >= KG_ZEROED) zeroed = 1;
  return c.stop;
}

// Mixed rows whose bounded columns ride on the sets of their binaries;
// skipped when at most one column is marked.
int drv::ivb_pass() {
  ivb_marks.assign(static_cast<size_t>(n) + 1, 0);
  if (setup_ivbndup(pd, par, ivb_marks.data(), g.start) <= 1) {
    std::vector<int>().swap(ivb_marks);
    return 0;
  }
  ivb_map.assign(static_cast<size_t>(n), 0);
  const lpdata *lp = pd->lp;
  for (int r = 0; r < m; ++r) {
    if (!ivb_class(lp->rowclass[r]) || removed(lp, r) || row_nl(lp, r) || !within(r)) continue;
    if (r % kIvbTimeEvery == 0)
      if (const int t = time_check()) return t;
    if (const int t = ivb_row(r)) return t;
  }
  return 0;
}

// ---- Plant-location pass -------------------------------------------------------

void drv::retire_pairs(int r) {
  for (int s = 0; s < g.nsets; ++s)
    if (g.origin[s] == -(r + 1)) g.origin[s] -= m + 1;
}

int drv::plant_row(int r) {
  nchg = 0;
  const int s = kgub_pre_plant(pd, r, g, st, ps, par, colmarks, chg, &nchg, counts, touched);
  if (s == KG_NOMEM) return KG_NOMEM;
  if (s < 0) return KG_INFEASIBLE;
  if (s == 0) return 0;
  if (presolve_stops(s)) return s;
  retire_pairs(r);
  changed = 1;
  if (s == KG_ZEROED) zeroed = 1;
  const lpdata *lp = pd->lp;
  if (!removed(lp, r) && singleton_row(lp, r)) {
    const lmat *ar = lp->arow;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0) {
        const int t = sing_rows_of(ar->indices[q], kSingRowLenList);
        if (presolve_stops(t)) return t;
        break;
      }
  }
  if (const int t = sing_rows_of_list(nullptr)) return t;
  return singleton_cols_of(r, true, nullptr);
}

int drv::plant_pass() {
  const lpdata *lp = pd->lp;
  for (int r = 0; r < m; ++r)
    if (lp->rowclass[r] == RCLS_SWITCHK && !removed(lp, r) && within(r))
      if (const int t = plant_row(r)) return t;
  return 0;
}

// ---- GUB pass --------------------------------------------------------------

int gub_pass_order(const predata *pd, const gubsets &g, int *order) {
  const lpdata *lp = pd->lp;
  int k = 0;
  for (int s = 0; s < g.nsets; ++s) {
    const int r = g.origin[s];
    if (r >= 0 && !removed(lp, r) && gub_row_class(lp->rowclass[r])) order[k++] = r;
  }
  auto key = [lp](int r) {
    return lp->rowtype[r] == LPD_ROW_EQ ? -lp->row_nnz[r] : lp->row_nnz[r];
  };
  std::sort(order, order + k, [&](int a, int b) {
    const int ka = key(a), kb = key(b);
    return ka != kb ? ka < kb : a < b;
  });
  return k;
}

// The singleton-row and doubleton steps ahead of a GUB row's own check.
int drv::gub_row_prelude(int r) {
  const lpdata *lp = pd->lp;
  if (singleton_row(lp, r)) {
    const lmat *ar = lp->arow;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
      if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0) {
        const int s = sing_rows_of(ar->indices[q], kSingRowLen);
        if (presolve_stops(s)) return s;
        if (s) changed = 1;
        break;
      }
  } else if (lp->rowtype[r] == LPD_ROW_EQ && struct_nnz(lp, r) == 2 && doubleton_ok) {
    const int s = mip_eli_doubleton(pd, st, par, ps, r, nullptr, nullptr,
                                    reinterpret_cast<int *>(dwork), 2 * e, 1, 1);
    if (presolve_stops(s)) return s;
    if (s) changed = 1;
  }
  return 0;
}

// Room for growing GUB rows, reserved once per call when the rows grew.
void drv::reserve_room(int growth, int grown, int visited) {
  if (room_made || growth <= 0) return;
  const bool by_growth =
      m < 100 || (growth > 500 && (growth / (visited + 1) > 10 ||
                                   (visited > 50 && 2 * grown + 2 < growth) || growth > 2000));
  if (!by_growth && !(2 * grown > visited && grown > 50)) return;
  room_made = 1;
  const int q = std::max(5, grown ? 4 * growth / grown : 5);
  int per_row = std::min(q, 50), per_bin = 10;
  const long long rows = ps->ncons, bins = ps->nbin;
  if (rows > 100 * bins) per_bin = 50, per_row = std::min(per_bin, 40);
  else if (rows > 10 * bins) per_bin = 30, per_row = std::min(per_bin, 30);
  else if (bins > 100 * rows) per_bin = 10, per_row = std::min(q, 100);
  else if (bins > 10 * rows) per_bin = 20, per_row = std::min(q, 75);
  remove_zeros_a(pd->lp, pd->colcnt, 1, "spg");
  insert_empty_spaces_a_bin2(pd, g.start, reinterpret_cast<int *>(dwork), per_bin, per_row, 2 * e);
}

// The GUB-row check of row r with the driver's lists.
int drv::gub_row_call(int r, int restricted, int *extended) {
  focus_call fc;
  fc.pd = pd, fc.st = st, fc.ps = ps, fc.g = &g, fc.w = &gw;
  fc.chg = chg, fc.nchg = &nchg, fc.extended = extended, fc.deferred = &deferred;
  return kgub_pre_gub(fc, r, restricted);
}

// One GUB row's visit in a sweep. A stop status or 0; *acted when a call
// reported a change.
int drv::gub_row(int r, bool *direct, bool *acted) {
  if (const int t = gub_row_prelude(r)) return t;
  const lpdata *lp = pd->lp;
  if (removed(lp, r) || !gub_row_class(lp->rowclass[r]) || !within(r)) return 0;
  for (;;) {
    int extended = 0;
    nchg = 0;
    const int s = gub_row_call(r, 0, &extended);
    if (s > 0 || extended) *acted = true, *direct = true;
    if (s == KG_NOMEM) return KG_NOMEM;
    if (s < 0) return KG_INFEASIBLE;
    if (s < 1) return 0;
    gub_changed = 1, changed = 1;
    if (g.row_set[r]) g.origin[g.row_set[r] - 1] = -(r + 1) - (m + 1);
    if (s >= KG_ZEROED) zeroed = 1;
    bool kernel = false;
    if (!(s <= 1 && struct_nnz(lp, r) > kLongGubRow && !singleton_row(lp, r)))
      if (const int t = singleton_cols_of(r, false, &kernel)) return t;
    if (const int t = sing_rows_of_list(&kernel)) return t;
    if (!(s >= KG_ZEROED || extended || kernel) || removed(lp, r)) return 0;
  }
}

int drv::gub_pass() {
  const int k = gub_pass_order(pd, g, order);
  bool direct = false;
  int growth = 0, grown = 0;
  for (int sweep = 0; sweep < kGubSweeps; ++sweep) {
    bool acted = false;
    for (int p = 0; p < k; ++p) {
      if (p % kGubTimeEvery == 0)
        if (const int t = time_check()) return t;
      const int r = order[p];
      if (removed(pd->lp, r)) continue;
      const int before = pd->lp->arow->starts[r + 1] - pd->lp->arow->starts[r];
      if (const int t = gub_row(r, &direct, &acted)) return t;
      const int after = pd->lp->arow->starts[r + 1] - pd->lp->arow->starts[r];
      if (after > before) growth += after - before, ++grown;
      reserve_room(growth, grown, p + 1);
    }
    if (!acted) break;
  }
  return 0;
}

// ---- Final stage ----------------------------------------------------------------

// Applies the listed deferred fixings (v > 0: column v-1 at its upper
// bound; v < 0: column -v-1 at its lower bound). 3 when a push failed.
int drv::apply_deferred() {
  if (zeroed) remove_zeros_arow(pd->lp, pd->colcnt, 1, "spg");
  focus_call fc;
  fc.pd = pd, fc.st = st, fc.ps = ps, fc.g = &g, fc.w = &gw;
  fc.chg = chg, fc.nchg = &nchg;
  const int s = gub_apply_proposals(fc);
  changed = 1;
  nchg = 0;
  return s;
}

int drv::deferred_fixings() {
  nchg = 0;
  const lpdata *lp = pd->lp;
  for (int s = 0; s < g.nsets; ++s) {
    const int r = g.origin[s];
    if (r < 0 || removed(lp, r) || !within(r)) continue;
    for (;;) {
      int extended = 0;
      const int t = gub_row_call(r, 1, &extended);
      if (t == KG_NOMEM) return KG_NOMEM;
      if (t < 0) return KG_INFEASIBLE;
      if (t >= 1) changed = 1;
      if (t == 1 || t == 2) g.origin[s] = -(r + 1) - (m + 1);
      if (t >= 2) zeroed = 1;
      if (t <= 3) break;
    }
  }
  return nchg ? apply_deferred() : 0;
}

void drv::clear_recheck_marks() {
  lpdata *lp = pd->lp;
  for (int r = 0; r < m; ++r) lp->rowflags[r] &= ~kGlbRecheckFlag;
}

int drv::glb_recheck_rows() {
  lpdata *lp = pd->lp;
  for (int r = 0; r < m; ++r) {
    const int cls = lp->rowclass[r];
    const bool marked = (lp->rowflags[r] & kGlbRecheckFlag) != 0;
    lp->rowflags[r] &= ~kGlbRecheckFlag;
    if (!marked || removed(lp, r) || !within(r) ||
        (cls != RCLS_BIN_UNIT && cls != RCLS_COVER && cls != RCLS_COVER_R))
      continue;
    nchg = 0;
    const int s = kgub_pre(pd, r, knap_args(1));
    if (s == KG_NOMEM) return KG_NOMEM;
    if (s < 0) return KG_INFEASIBLE;
    if (s) changed = 1, zeroed = 1;
  }
  return 0;
}

int drv::final_stage_run() {
  if (!deferred && glb_recheck <= 0) return 0;
  if (final_stage && !gub_changed) {
    if (deferred)
      if (const int t = deferred_fixings()) return t;
    if (glb_recheck > 0) return glb_recheck_rows();
    return 0;
  }
  if (glb_recheck > 0) clear_recheck_marks();
  return 0;
}

// ---- The driver ---------------------------------------------------------------

int drv::run(int reclassify) {
  lpdata *lp = pd->lp;
  if (reclassify) {
    int infeasible = 0;
    if (mip_rowclass(pd, st, par, ps, iwork, nullptr, &infeasible)) return KG_NOMEM;
    if (infeasible < 0) return KG_INFEASIBLE;
  }
  if (!has_set_rows(lp)) return 0;
  int plant_rows = 0;
  const int M_ = set_bound(lp, &plant_rows);
  if (M_ == 0) return 0;
  if (!obtain(M_)) return 0;
  build_index();
  int t = ivb_pass();
  if (!t) t = knapsack_pass();
  if (!t && plant_rows) t = plant_pass();
  if (!t) t = gub_pass();
  if (!t) t = final_stage_run();
  // No row leaves the call with the re-check mark, however it ends.
  if (glb_recheck > 0) clear_recheck_marks();
  if (t == KG_STOP_TIME) return status();
  return t ? t : status();
}

int mip_gub_fixing(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                   double *dwork, int c, int e, int reclassify, int equal_switch,
                   int final_stage, int h, int options) {
  drv d;
  d.pd = pd, d.st = st, d.par = par, d.ps = ps;
  d.iwork = iwork, d.dwork = dwork, d.c = c, d.e = e;
  d.equal_switch = equal_switch, d.final_stage = final_stage, d.h = h;
  d.doubleton_ok = (options & KG_OPT_DOUBLETON) != 0;
  try {
    return d.run(reclassify);
  } catch (const std::bad_alloc &) {
    return KG_NOMEM;
  }
}

}  // namespace kgub
