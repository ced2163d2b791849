// The probing scan over the ordered candidate list, and the binary trial.
//
// A binary is set to 1 and then to 0; each side is propagated through the
// conflict graph and the rows' activity bounds (no LP). A side that cannot
// hold fixes the binary the other way; bounds that both sides imply become
// global; a side that forces another binary where no row says so adds a
// conflict edge; the root's reduced costs may cut a side off. After every
// side the working bounds are put back to the saved ones. The scan stops
// after P candidates, when the work total reaches 10 n, after 100
// candidates without a new fixing, or at the time limit.
#include <algorithm>
#include <cmath>

#include "mip/pool/cgraph.h"
#include "mip/probe/probe_internal.h"

namespace probe {

namespace {

constexpr int SKIP_RAISE = 3;  // skipped sides that raise the probe limit by one

void skip_side(scan &s) {
  if (++s.skip > SKIP_RAISE) s.skip = 0, raise_p(s);
}

void fetch_neighbours(scan &s, int literal) {
  s.nadj = 0;
  const cgraph *g = static_cast<const cgraph *>(s.b->cgraph);
  if (!g) return;
  int cnt = 0;
  cgraph_get_adj_edges(g, literal, &cnt, nullptr);
  if (static_cast<size_t>(cnt) > s.adj.size()) s.adj.resize(static_cast<size_t>(cnt));
  cgraph_get_adj_edges(g, literal, &s.nadj, s.adj.data());
}

// The root's reduced costs over the side's bounds: <0 cuts the side off.
int dual_tests(scan &s, int t) {
  bnbdata *b = s.b;
  const tight_state *ts = b->tight;
  if (!b->have_root_data || !b->root_dj || !ts || !ts->root_dual_ok) return t;
  const int r = bnb_try_fixe_on_local_use_dual(b, b->root_dj, b->ip.ilb, b->ip.iub, rlo(s), rup(s),
                                               ts->root_dual_obj);
  if (r < 0) return -1;
  if (r > 0) {
    t += r;
    if (bnb_test_infeas_rows(b, &b->lp, nullptr, rlo(s), rup(s), 0, b->feas_tol, b->zero_tol) < 0)
      return -1;
  }
  return t;
}

// Stores lower (or upper) as the snapshot value of general integer j, when
// j is in the root data's snapshot: later updates of the estimate measure
// from the bound the estimate was taken at.
void store_snapshot(tight_state *ts, int j, bool lower, int value) {
  int *end = ts->gsnap_col + ts->ngsnap, *at = std::lower_bound(ts->gsnap_col, end, j);
  if (at == end || *at != j) return;
  const long e = at - ts->gsnap_col;
  if (lower && value >= ILO + 1) ts->gsnap_lb[e] = value;
  if (!lower && value < IUP) ts->gsnap_ub[e] = value;
}

// The root's dual bound over the side's bounds is a bound on every point of
// the side: it raises j's up estimate (side 1) or down estimate (side 0).
void objective_estimate(scan &s, int j, int side) {
  bnbdata *b = s.b;
  tight_state *ts = b->tight;
  if (!(b->redcostfix_cutoff > 0) || !b->have_root_data || !b->root_dj || !ts ||
      !ts->root_dual_ok || !b->root_up || !b->root_down)
    return;
  int nunb = 0;
  const double L = bnb_cal_var_dual_obj_local(b, b->root_dj, b->ip.ilb, b->ip.iub, rlo(s), rup(s),
                                              ts->root_dual_obj, &nunb);
  if (nunb) return;
  const double d = (L - b->root_obj) * (b->lp.objsign < 0 ? -1.0 : 1.0);
  constexpr double REL_MIN = 1e-6, MARGIN = 1e-5;
  if (!(d > (std::fabs(b->root_obj) + 1) * REL_MIN)) return;
  const int k = ipos(b, j);
  if (side == 1 && d > static_cast<double>(b->root_up[j]) + MARGIN) {
    b->root_up[j] = static_cast<float>(d);
    store_snapshot(ts, j, true, s.savedlb[k]);
  } else if (side == 0 && static_cast<double>(b->root_down[j]) - MARGIN > -d) {
    b->root_down[j] = static_cast<float>(-d);
    store_snapshot(ts, j, false, s.savedub[k]);
  }
}

}  // namespace

int side_trial(scan &s, int j, int side, const double *x, int gubmode, bool *passed) {
  bnbdata *b = s.b;
  if (passed) *passed = false;
  const int k = ipos(b, j);
  if (side == 1) set_ilb(b, k, b->ip.iub[k]);
  else set_iub(b, k, b->ip.ilb[k]);
  fetch_neighbours(s, side == 1 ? j : j + s.n);
  const int r = propagate(s, j, side == 1 ? 0 : 1);
  if (r < 0) {
    fixe_var(s, j, side);
    restore(s);
    restore_cont_bounds(s);
    return 1;
  }
  if (r == 0) {
    restore(s);
    if (gubmode == NOT_GUB) s.c = 0;
    return 0;
  }
  const bool gub = gubmode != NOT_GUB;
  int t = tighten_side(s, j, s.q, gub);
  if (t >= 0) t = dual_tests(s, t);
  if (t >= 0 && s.lift && lift_side(s, j, side, x) < 0) t = -1;
  bool infeasible = false;
  if (t < 0) {
    fixe_var(s, j, side);
    infeasible = true;
  } else {
    update_cgraph_probe(s, j);
    objective_estimate(s, j, side);
  }
  const int before = s.nfix;
  if (infeasible && gub) {
    restore_cont_bounds(s);
  } else if (infeasible) {
    // A side cut off after its propagation still concludes: side 1 records
    // what it implied, side 0 combines the list with what it reached (every
    // point of the model lies in the side kept, so the wider bounds hold).
    check_collist(s, j, side == 1, x);
  } else if (gub) {
    check_collist_gub(s, j, gubmode, x);
    if (passed) *passed = true;
  } else {
    check_collist(s, j, side == 1, x);
  }
  if (s.nfix > before) raise_p(s);
  restore(s);
  s.w += s.c;
  return infeasible ? 1 : 0;
}

namespace {

bool fixed_now(const scan &s, int j) {
  const int k = ipos(s.b, j);
  return s.savedlb[k] == s.savedub[k];
}

}  // namespace

int probe_binary(scan &s, int j, const double *x) {
  bnbdata *b = s.b;
  s.c = 0;
  const int bits = test_if_drop_up_down(j, s);
  const int cls = b->lp.colclass ? b->lp.colclass[j] : 0;
  for (int side = 1; side >= 0; --side) {
    const bool skip = side == 1 ? (cls == 4 || cls == 18 || x[j] == 1.0 || (bits & 2))
                                : (cls == 3 || cls == 17 || x[j] == 0.0 || (bits & 4));
    if (skip) {
      skip_side(s);
      continue;
    }
    if (side_trial(s, j, side, x, NOT_GUB, nullptr)) raise_p(s);
    if (fixed_now(s, j)) {
      const int f = after_fixed(s, j);
      if (f < 0) return -1;
      s.nfix += f;
      return 0;
    }
  }
  // binaries both sides fixed: their consequences follow
  if (s.c > 0 && (b->prelevel_tree & TIGHT_CGRAPH)) {
    const std::vector<int> bins(s.list.begin(), s.list.begin() + s.c);
    s.c = 0;
    for (int h : bins) {
      const int f = after_fixed(s, h);
      if (f < 0) return -1;
      s.nfix += f;
    }
  }
  s.c = 0;
  return 0;
}

int scan_list_do_probe(scan &s, std::vector<int> &cand, const double *x) {
  bnbdata *b = s.b;
  *s.err = 0;
  s.nfix = s.w = s.skip = 0;
  s.maxpass = (b->prelevel_tree & BIT_MAXPASS) != 0;
  s.q = s.maxpass ? -1 : LEN_LIMIT;
  long_column_edges(s);
  if (b->colrow_work) choose_gub_rows(s, cand);
  if (s.P < 1) return s.nfix;
  int check_at = 0, check_nfix = 0;
  for (int a = 0; a < s.P && a < static_cast<int>(cand.size()); ++a) {
    const int e = cand[a];
    if (e >= 0) b->lp.colflags[e] |= COLF_PROBED;
    if (a - check_at > STALL_WINDOW && !s.maxpass) {
      if (s.nfix == check_nfix) return s.nfix;
      check_at = a, check_nfix = s.nfix;
    }
    const int k = e >= 0 ? ipos(b, e) : -1;
    const bool binary = k >= 0 && b->ip.ilb[k] == 0 && b->ip.iub[k] == 1;
    if ((e < 0 || binary) && a % TIME_EVERY == 0 && time_up(s)) return 0;
    int r = 0;
    if (e < 0) r = probe_gub_row(s, -e - 1, x);
    else if (binary) r = probe_binary(s, e, x);
    else if (k >= 0 && b->ip.ilb[k] < b->ip.iub[k]) r = probe_general(s, e, x);
    if (*s.err) return 0;
    if (r < 0) return -1;
    if (!s.maxpass && s.w >= 10 * s.n) break;
  }
  return s.nfix;
}

}  // namespace probe
