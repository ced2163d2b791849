// The probe of one integer column and the conclusions drawn from its two
// sides. The upper part [upval, hi] is propagated first and the bounds it
// implies on other columns are kept aside; the working model is restored and
// the lower part [lo, dnval] propagated. Every solution lies on one side,
// so a bound that holds on both sides (the weaker of the two) holds
// globally, and when one side is infeasible everything the other side
// implies holds globally. Only integer columns take such bounds here;
// columns whose bounds meet are fixed through remove_fixe_int. A binary
// that fixes another binary on one side gives a conflict-graph edge: the
// two literals that side rules out are never both 1. A column in long rows
// is not probed: its sides would each cost a scan of those rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/pool/cgraph.h"

namespace {

// Edges added per column of the graph at most (the graph's own limit).
constexpr int kEdgesPerColumn = 3;
// Terms above which a column's rows make a probe too costly: over its
// at-most-one rows (set packing either way, switched unit rows with a big
// coefficient), or in its shortest row.
constexpr int kMaxProbeTerms = 1000;
// A coefficient of a switched unit row above this is its switch.
constexpr double kSwitchCoef = 1.5;

// Rows whose every other column a side can force (their lengths add up).
bool forcing_class(int cls, double a) {
  return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R ||
         (cls == RCLS_SWITCHK && std::fabs(a) > kSwitchCoef);
}

bool was_binary(const predata *pd, const probe_saved_bound &b) {
  return mipred::is_int(pd, b.j) && b.lb == 0.0 && b.ub == 1.0;
}

// The literals the side just propagated rules out together with the
// probed column's literal: for each binary it fixed at v, the literal
// "x = 1 - v" (column c for 1, c + n for 0, n the conflict graph's column
// count, which may exceed the model's: the graph keeps room for added
// columns).
void ruled_out(const predata *pd, const probe_scratch *s, int probed, std::vector<int> *lits) {
  lits->clear();
  const int n = pd->cg && pd->cg->n >= pd->lp->n ? pd->cg->n : pd->lp->n;
  for (const probe_saved_bound &b : s->stack)
    if (b.j != probed && was_binary(pd, b) && pd->lb[b.j] == pd->ub[b.j])
      lits->push_back(pd->lb[b.j] == 0.0 ? b.j : b.j + n);
}

// Edges of literal lit to each literal of lits that is not a neighbour
// yet, in the order of lits; the number added. The neighbours are marked
// once in mark (zero again on return) instead of walking lit's chain for
// every literal: an edge found marked is one the duplicate check of the
// graph would refuse, and each edge added is marked at once.
int add_edges_from(cgraph *cg, int lit, const std::vector<int> &lits, int limit,
                   std::vector<char> *mark) {
  if (lits.empty()) return 0;
  char *mk = mark->data();
  for (int sl = cg->head[lit]; sl >= 0; sl = cg->next[sl]) mk[cg->target[sl]] = 1;
  int added = 0;
  for (int t : lits) {
    if (mk[t]) continue;
    if (cgraph_add_edge(cg, lit, t, 0, limit) == 1) ++added, mk[t] = 1;
  }
  for (int sl = cg->head[lit]; sl >= 0; sl = cg->next[sl]) mk[cg->target[sl]] = 0;
  return added;
}

// Conflict edges of probed binary j: literal j (x_j = 1) against what the
// up side ruled out, literal j + n (x_j = 0) against the down side's.
// The number of new edges.
int add_implication_edges(predata *pd, probe_scratch *s, int j, const std::vector<int> &up,
                          const std::vector<int> &dn) {
  cgraph *cg = pd->cg;
  if (!cg || cg->n < pd->lp->n || !mipred::is_bin(pd, j)) return 0;
  const int n = cg->n, limit = kEdgesPerColumn * n;
  const size_t lits = 2 * static_cast<size_t>(n);
  if (s->litmark.size() < lits) s->litmark.assign(lits, 0);
  return add_edges_from(cg, j, up, limit, &s->litmark) +
         add_edges_from(cg, j + n, dn, limit, &s->litmark);
}

using implied_bound = probe_bound;

// The bounds of the side just propagated, for the stacked integer columns
// other than the probed one, into *out.
void side_bounds(const predata *pd, const probe_scratch *s, int probed,
                 std::vector<implied_bound> *out) {
  out->clear();
  for (const probe_saved_bound &b : s->stack)
    if (b.j != probed && mipred::is_int(pd, b.j)) out->push_back({b.j, pd->lb[b.j], pd->ub[b.j]});
}

void keep_up_side(const predata *pd, probe_scratch *s, int probed) {
  for (const probe_saved_bound &b : s->stack) {
    if (b.j == probed || !mipred::is_int(pd, b.j)) continue;
    s->uplist.push_back(b.j);
    s->upmark[b.j] = 1, s->uplb[b.j] = pd->lb[b.j], s->upub[b.j] = pd->ub[b.j];
  }
}

void clear_up_side(probe_scratch *s) {
  for (int c : s->uplist) s->upmark[c] = 0;
  s->uplist.clear();
}

// Bounds implied on both sides: for columns changed on both, the weaker
// of the two bounds, kept where it is tighter than the column's bound.
void both_sides(const predata *pd, const probe_scratch *s, int probed,
                std::vector<implied_bound> *out) {
  out->clear();
  for (const probe_saved_bound &b : s->stack) {
    if (b.j == probed || !s->upmark[b.j] || !mipred::is_int(pd, b.j)) continue;
    const double lo = std::min(pd->lb[b.j], s->uplb[b.j]);
    const double hi = std::max(pd->ub[b.j], s->upub[b.j]);
    if (lo > b.lb || hi < b.ub) out->push_back({b.j, std::max(lo, b.lb), std::min(hi, b.ub)});
  }
}

void up_side_list(const probe_scratch *s, std::vector<implied_bound> *out) {
  out->clear();
  for (int c : s->uplist) out->push_back({c, s->uplb[c], s->upub[c]});
}

// Applies bounds that hold globally; the columns fixed go to *fixed. 1
// when something changed, 0 when nothing, 3 when a push failed, -1 when
// bounds crossed.
int apply_global(predata *pd, presize *ps, const std::vector<implied_bound> &list,
                 std::vector<int> *fixed) {
  int changed = 0;
  for (const implied_bound &b : list) {
    const int k = b.j;
    if (pd->colcnt[k] < 0 || !mipred::is_int(pd, k)) continue;
    const double lo = std::max(b.lb, pd->lb[k]), hi = std::min(b.ub, pd->ub[k]);
    if (lo > hi) return PRESOLVE_PASS_INFEASIBLE;
    if (lo == pd->lb[k] && hi == pd->ub[k]) continue;
    if (lo > pd->lb[k]) mipred::set_lb(pd, k, lo);
    if (hi < pd->ub[k]) mipred::set_ub(pd, k, hi);
    mip_mark_rows_j(pd, k);
    changed = 1;
    if (pd->lb[k] != pd->ub[k]) continue;
    if (!remove_fixe_int(pd, &pd->prestate.stack, k, ps, 1, "probe")) return PRESOLVE_PASS_NOMEM;
    fixed->push_back(k);
  }
  return changed;
}

// Integer columns c that the up side fixed at l1 and the down side (still
// in the working bounds) at l0 != l1 follow the probed column j of the two
// values lo and lo + 1: x_c = l0 + (l1 - l0)(x_j - lo), an equation
// aj x_j - x_c = lo aj - l0 with aj = l1 - l0. A general integer c is
// substituted the same way as a binary (its two values are whole, so the
// substitution keeps it integral); continuous columns are left out, since
// a side keeps their bounds only widened.
void record_implied(const predata *pd, probe_scratch *s, int j, int lo, int hi) {
  if (!mipred::is_int(pd, j) || hi - lo != 1 || mipred::col_nl(pd->lp, j)) return;
  for (const probe_saved_bound &b : s->stack) {
    if (static_cast<int>(s->implied.size()) >= kProbeMaxImplied) return;
    const int c = b.j;
    if (c == j || !s->upmark[c] || !mipred::is_int(pd, c) || pd->colcnt[c] < 0 ||
        mipred::col_nl(pd->lp, c))
      continue;
    const double l0 = pd->lb[c], l1 = s->uplb[c];
    if (pd->ub[c] != l0 || s->upub[c] != l1 || l0 == l1) continue;
    const double aj = l1 - l0;
    s->implied.push_back({j, c, aj, lo * aj - l0});
  }
}

// Coefficient reduction of j while a side is in force: only when the side
// implied something beyond j's own bound, the coefficient mode or j's
// unmarked state allows it, and j's bounds are finite integers.
int side_coef_reduction(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int hi,
                        bool up_side) {
  if (s->stack.size() < 2 || lo <= LPD_IINF_LO || hi >= LPD_IINF_UP) return 0;
  if (up_side ? pd->lb[j] != lo + 1 : pd->ub[j] != hi - 1) return 0;
  if (!s->coefred && s->jflags && (*s->jflags & PROBE_LIFT_DENIED)) return 0;
  int none = 0;
  probe_side_exact_bounds(pd, s);
  const int r = probe_coef_reduction(pd, ps, j, lo, hi, up_side, s->coefred,
                                     s->jflags ? s->jflags : &none, s->sc_ok, &s->followup);
  probe_side_widened_bounds(pd, s);
  // The reduction edits a row only when its result says so (the bounds
  // above go back exactly).
  if (r != 0) s->side_edited = true;
  s->coefchg = std::max(s->coefchg, r);
  return r;
}

// Row lifting of j while a side is in force: only when the side implied
// something beyond j's own bound, the side is j's next value (lo + 1 up,
// hi - 1 down), j's bounds are finite, and the lifting level, j's unmarked
// state or its uncounted demand allows it. 1 the matrix changed.
int side_row_lifting(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int hi,
                     bool up_side) {
  if (s->stack.size() < 2 || lo <= LPD_IINF_LO || hi >= LPD_IINF_UP || !s->jinfo) return 0;
  if (up_side ? pd->lb[j] != lo + 1 : pd->ub[j] != hi - 1) return 0;
  if (!s->liftlvl && (s->jinfo->flags & PROBE_LIFT_DENIED) && s->jinfo->nlift != 0) return 0;
  // Only a lifting that reports a change edited a row (room made for
  // entries that were then not inserted keeps every row's live entries in
  // their order).
  const int r = probe_row_lifting(pd, ps, s, j, lo, hi, up_side);
  if (r != 0) s->side_edited = true;
  return r > 0 ? 1 : 0;
}

// Two-branch lifting of binary j while a side that implied something is
// in force: 0 nothing, 1 the model changed, 3 a postsolve record failed.
int side_two_branch(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int hi,
                    bool up_side) {
  if (s->stack.size() < 2 || lo != 0 || hi != 1) return 0;
  int reduced = 0;
  const int r = probe_two_branch_lifting(pd, ps, s, j, up_side, &reduced);
  if (r != 0) s->side_edited = true;
  return r == 3 ? 3 : r > 0 ? 1 : 0;
}

// Columns other than j that the side just propagated fixed, as facts of
// side u for the singleton lifting (continuous bounds implied by a side
// carry a small margin, so a range within the tolerance counts as fixed).
void keep_fixed(const predata *pd, probe_scratch *s, int j, int u, int lo, int hi) {
  for (const probe_saved_bound &b : s->stack)
    if (b.j != j && pd->ub[b.j] - pd->lb[b.j] <= probe_fixed_tol(pd))
      s->facts.push_back({j, b.j, u, lo, hi, pd->lb[b.j], pd->ub[b.j]});
}

// Singleton lifting of the facts of both sides: 1 something changed, 0
// nothing, 3 a fixing's postsolve record failed.
int lift_facts(predata *pd, presize *ps, probe_scratch *s) {
  int changed = 0, status = 0;
  if (s->relbits.size() < static_cast<size_t>(pd->lp->n)) s->relbits.resize(pd->lp->n, 0);
  if (s->liftmark.size() < static_cast<size_t>(pd->lp->m)) s->liftmark.resize(pd->lp->m, 0);
  for (const probe_lift_fact &f : s->facts)
    if (f.cl == f.cu && (f.cl == 0.0 || f.cl == 1.0) && mipred::is_bin(pd, f.c)) {
      if (!s->relbits[f.c]) s->rellist.push_back(f.c);
      s->relbits[f.c] |= f.u ? (f.cl == 0.0 ? 2 : 4) : (f.cl == 0.0 ? 8 : 0x10);
    }
  for (const probe_lift_fact &f : s->facts) {
    const int r = probe_singleton_lifting(pd, ps, f, s->level, &s->fixed, s);
    if (r == 3) {
      status = 3;
      break;
    }
    changed |= r > 0;
  }
  for (int r : s->liftmarked) s->liftmark[r] = 0;
  s->liftmarked.clear();
  s->facts.clear();
  return status ? status : changed;
}

// Restores the working model and the up-side list after the down side.
void finish_sides(predata *pd, probe_scratch *s) {
  probe_side_restore(pd, s);
  clear_up_side(s);
}

}  // namespace

bool probe_too_costly(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::int64_t forcing = 0;
  int shortest = lp->n;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !mipred::row_live(lp, i)) continue;
    if (forcing_class(lp->rowclass[i], a->values[p])) forcing += lp->row_nnz[i];
    shortest = std::min(shortest, lp->row_nnz[i]);
  }
  return forcing > kMaxProbeTerms || shortest > kMaxProbeTerms;
}

void probe_clear_implications(probe_scratch *s) {
  for (int c : s->rellist) s->relbits[c] = 0;
  s->rellist.clear();
}

int probe_column(predata *pd, presize *ps, probe_scratch *s, int j, int lo, int dnval, int upval,
                 int hi, int climit) {
  s->fixed.clear();
  probe_clear_implications(s);
  s->coefchg = 0;
  if (probe_too_costly(pd, j)) return 0;
  s->sc_ok = probe_sc_link_holds(pd, j);
  const probe_side_result up = probe_side(pd, s, j, upval, hi, climit);
  std::vector<int> &up_lits = s->lits_up, &dn_lits = s->lits_dn;
  up_lits.clear(), dn_lits.clear();
  int coefs = 0, two_branch = 0;
  if (up == probe_side_result::feasible) {
    keep_up_side(pd, s, j), ruled_out(pd, s, j, &up_lits);
    s->facts.clear();
    if (lo == 0 && hi == 1) keep_fixed(pd, s, j, 1, lo, hi);
    if (upval == lo + 1) {
      coefs = side_coef_reduction(pd, ps, s, j, lo, hi, true);
      if (side_row_lifting(pd, ps, s, j, lo, hi, true)) s->coefchg = std::max(s->coefchg, 1);
    }
    const int tb = side_two_branch(pd, ps, s, j, lo, hi, true);
    if (tb == 3) return finish_sides(pd, s), PRESOLVE_PASS_NOMEM;
    two_branch |= tb;
  }
  probe_side_restore(pd, s);
  const bool up_ok = up == probe_side_result::feasible;
  const probe_side_result dn = probe_side(pd, s, j, lo, dnval, climit);
  const bool dn_ok = dn == probe_side_result::feasible;
  if (up_ok && dn_ok && dnval == hi - 1)
    coefs = std::max(coefs, side_coef_reduction(pd, ps, s, j, lo, hi, false));
  if (dn_ok && dnval == hi - 1 && side_row_lifting(pd, ps, s, j, lo, hi, false))
    s->coefchg = std::max(s->coefchg, 1);
  if (dn_ok) {
    const int tb = side_two_branch(pd, ps, s, j, lo, hi, false);
    if (tb == 3) return finish_sides(pd, s), PRESOLVE_PASS_NOMEM;
    two_branch |= tb;
  }
  if (!up_ok || !dn_ok) s->facts.clear();
  else if (lo == 0 && hi == 1) keep_fixed(pd, s, j, 0, lo, hi);
  if (!up_ok && !dn_ok) {
    finish_sides(pd, s);
    return -3;
  }
  std::vector<implied_bound> &global = s->global;
  if (!up_ok)
    side_bounds(pd, s, j, &global);
  else if (!dn_ok)
    up_side_list(s, &global);
  else
    both_sides(pd, s, j, &global), ruled_out(pd, s, j, &dn_lits), record_implied(pd, s, j, lo, hi);
  finish_sides(pd, s);
  const int edges = up_ok && dn_ok ? add_implication_edges(pd, s, j, up_lits, dn_lits) : 0;
  int r = apply_global(pd, ps, global, &s->fixed);
  if (r == PRESOLVE_PASS_NOMEM) return r;
  if (r < 0) return -3;
  if (!up_ok) return -2;
  if (!dn_ok) return -1;
  const int lifted = lift_facts(pd, ps, s);
  if (lifted == 3) return PRESOLVE_PASS_NOMEM;
  return r || edges || coefs > 1 || lifted || two_branch ? 1 : 0;
}
