// Guess-and-fix dives: a large set of integer columns is fixed from the
// relaxation at hand (modes 0 and 1: the nearly integral basic columns
// rounded, then the nonbasic columns by reduced cost, the pump-guided dive
// first from the pump's partial point; mode 2: the columns where
// relaxation and incumbent agree, at the incumbent's value; every fixing
// followed through its rows and the conflict graph; after an infeasible
// neighbourhood of many reduced-cost fixings the cheapest go back and the
// rest is solved once more), the rest is solved as a sub-MIP by the
// engine under a time budget, and the outcome is learnt from: a contra cut
// that forbids the same fixings again (after a neighbourhood proved
// infeasible before any cutoff existed), and a smaller fixing target after
// an infeasible neighbourhood; after an improvement the incumbent's own
// neighbourhood around the dive's fixings is solved too, and the new
// incumbent goes to the rounding that looks for a cheaper one. The fixings are
// made in the search record and carried to the working model for the
// sub-MIP (and for the packing rule's relaxation solve); the record's and
// the model's own bounds, and the basis with its cut rows, are put back
// before the dive returns, and at the root the relaxation is solved again.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/mip_state.h"
#include "mip/data/lpdata_classify.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kAgreeTol = 1e-5;     // relaxation and incumbent agree on a column
constexpr double kRoundUp = 1e-4;      // added before truncating an incumbent value
constexpr double kIntValueCap = 1e9;   // incumbent values beyond it are not fixed (int range)
constexpr int kGoalCap = 100;          // most the goal is lowered below a large target
constexpr int kTargetFloor = 10;       // least adaptive fixing target
constexpr double kCutViolation = 0.1;  // least violation of a longer contra cut after infeasibility
constexpr double kNoLimitLeft = 36000; // time left without a time limit
constexpr int kNodeLimit = 2000;       // base branch limit of the work-limited sub-MIP
constexpr int kLocationDive = 5;       // location code of the dive's time polls
constexpr double kGapFloor = 1e-4;     // least objective gap of the reduced-cost thresholds
constexpr double kRcShare = 0.99;      // a cost counts as above the gap from this share of it
constexpr double kDmaxFloor = 0.1;     // above it the largest cost caps the gap
constexpr int kSetRowEnough = 10;     // more set-row fixings than this make a neighbourhood
// a relaxation value this close to an integer is nearly integral
constexpr double kFracTol = 0.001;
constexpr double kLongLimit = 900;     // sub-MIP limits from here up are not stretched further
constexpr int kDeepNesting = 3;        // nesting depth from which the sub-MIP is kept plain
constexpr int kLightFew = 10;    // a light sub-MIP with at most this many fixings is not solved
constexpr int kLightSome = 5;    // ... unless more than this many fix over a tenth of the columns
constexpr int kLargeFree = 500;  // free columns and rows that make a light sub-MIP worth a boost
constexpr int kManyInts = 1000;  // integer columns from which an empty dive tries the packing rule
constexpr int kLevelCeiling = 3;       // heuristic levels up to it may be raised for the sub-MIP
constexpr int kRoundingSource = 10;    // caller code of the rounding of the dive's new incumbent
constexpr int kWideRatio = 100;        // columns per row from which the level goes up by two
constexpr int kLargeCols = 1000;  // free columns from which a mostly-packing model gets a boost
constexpr int kManyCols = 2000;        // columns of a model that counts as large
constexpr int kManyRows = 1000;        // rows of a model that counts as large
constexpr int kFewRows = 500;          // rows below which the size test looks at the binaries
constexpr int kManyRowsCap = 10000;    // rows below which one-sided columns stretch the limits
constexpr double kFastLp = 1.0;        // seconds of the longest relaxation solve that count as fast
constexpr int kFewIntsLevel = 100;     // integer columns above which a fast model keeps level 1
constexpr double kExtraSeconds = 10;   // seconds added to the limits of a boosted top-level sub-MIP
constexpr int kResolveKind = 4;        // relaxation solve of the root after a dive
constexpr double kRepairTol = 1e-5;    // least tolerance of the incumbent repair
constexpr int kSmallIntCount = 100;    // below it the repair may give back all but two fixings
// a packing guess this confident needs no relaxation solve in a light sub-MIP
constexpr double kSureGuess = 0.6;
constexpr double kPushTol = 0.25;      // a fixing this far from the relaxation value pushes it
constexpr int kRetryFixings = 21;  // least fixings of an infeasible packing dive that is retried
constexpr int kRetryKeep = 9;          // the retry keeps more than this many fixings ...
constexpr int kRetryFree = 10;         // ... and gives back more than this many

// A light search: a heuristic's sub-MIP (the search that finishes the
// remaining problem, of kind 2 or more, is none).
bool light_nested(const bnbdata *bnb) { return bnb->sub_level != 0 && bnb->sub_kind <= 1; }

// The dive's copies of the integer bounds at entry and its point buffer.
struct dive_state {
  std::vector<int> lb0, ub0;  // integer bounds at entry, by integer position
  std::vector<double> x;      // the sub-MIP's point
  int nf = 0;                 // integer columns the dive fixed
  // The working model's bounds of the integer columns before the dive first
  // put its fixings there (by integer position); on_model while they are.
  std::vector<double> mlb, mub;
  bool on_model = false;
};

// Carries the record's integer bounds to the working model, so that its
// relaxation solves see the fixings; the model's own bounds are kept the
// first time for model_back.
void push_to_model(bnbdata *bnb, dive_state &S) {
  if (!S.on_model) {
    const int nint = bnb->ip.nint;
    S.mlb.resize(static_cast<size_t>(nint));
    S.mub.resize(static_cast<size_t>(nint));
    for (int i = 0; i < nint; ++i) {
      const int j = bnb->ip.intlist[i];
      S.mlb[static_cast<size_t>(i)] = bnb->model->lb[j];
      S.mub[static_cast<size_t>(i)] = bnb->model->ub[j];
    }
    S.on_model = true;
  }
  bnb_apply_int_bounds_prob(bnb, bnb->ip.ilb, bnb->ip.iub);
}

// The working model's integer bounds back to those kept by push_to_model.
void model_back(bnbdata *bnb, dive_state &S) {
  if (!S.on_model) return;
  const ZQmodel *m = bnb->model;
  bound_edits E;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    const double lo = S.mlb[static_cast<size_t>(i)], up = S.mub[static_cast<size_t>(i)];
    if (m->lb[j] != lo) E.lower(m, j, lo);
    if (m->ub[j] != up) E.upper(m, j, up);
  }
  E.send(bnb);
  S.on_model = false;
}

// Each of the two limits below kLongLimit times f.
void stretch_limits(dive_ctl &c, double f) {
  if (c.lim_lp < kLongLimit) c.lim_lp *= f;
  if (c.lim_work < kLongLimit) c.lim_work *= f;
}

void save_entry(bnbdata *bnb, dive_state &S) {
  const int nint = bnb->ip.nint;
  S.lb0.assign(bnb->ip.ilb, bnb->ip.ilb + nint);
  S.ub0.assign(bnb->ip.iub, bnb->ip.iub + nint);
  S.x.assign(static_cast<size_t>(bnb->model->nvars) + 1, 0.0);
}

// Fixes integer position i at v in the search record (row activity kept
// current, lower bound first).
void fix_at(bnbdata *bnb, int i, int v) {
  int *lb = bnb->ip.ilb, *ub = bnb->ip.iub;
  const int j = bnb->ip.intlist[i];
  if (v != lb[i]) lpdata_update_row_lbound(&bnb->lp, j, lb[i], v);
  if (v != ub[i]) lpdata_update_row_ubound(&bnb->lp, j, ub[i], v);
  lb[i] = ub[i] = v;
}

// Fixes integer position i at v and follows the fixing through its rows and
// the conflict graph; *nf counts it with its implications. A column an
// earlier implication fixed is passed over. False when the fixing proved
// infeasible: it goes back (with what its packing rows forced) and the
// walk ends.
bool fix_and_follow(bnbdata *bnb, const dive_state &S, int i, int v, std::vector<int> &queue,
                    int *nf) {
  if (bnb->ip.ilb[i] == bnb->ip.iub[i]) return true;
  const int j = bnb->ip.intlist[i];
  fix_at(bnb, i, v);
  const int implied = imply_bound_tight(bnb, j, S.lb0.data(), S.ub0.data(), queue.data());
  if (implied < 0) {
    give_back_saved(bnb, i, v, S.lb0.data(), S.ub0.data());
    return false;
  }
  *nf += 1 + implied;
  return true;
}

// Reduced costs the dive fixes by: the root's when stored, else those of
// the relaxation at hand.
const double *dive_costs(const bnbdata *bnb) {
  return bnb->have_root_data && bnb->root_dj ? bnb->root_dj : bnb->relax.redcost;
}

// What the reduced-cost rules of one dive read: the statuses of the
// working model's basis, the largest cost and the objective gap the
// thresholds start from. The statuses are read at every call; they count
// as the root relaxation's basis (known) only with the root relaxation at
// hand, which the one sweep over the nonbasic columns needs. Below the root
// they are those of the node solved last, whose point the rules round:
// its basic columns make the fractional rule's first group and the
// threshold rule's marks, as at the root.
struct nonbasic_setup {
  std::vector<int> cstat, rstat;  // column and row statuses of the working model's basis
  bool marks = false;             // the statuses were read
  bool basis = false;             // ... and they are the root relaxation's
  double dmax = 0;                // largest |cost| of a free integer column (minimisation sense)
  double gap = 0;                 // objective gap of the thresholds
  double target_obj = 0;          // objective the gap is measured to
  int target_flag = 0;            // it is the cutoff of an incumbent
  int onesided = 0;               // free one-sided integer columns
  int n_rc = 0;                   // free columns whose cost exceeds the gap
  int nfrac = 0;                  // integer columns farther than the threshold from an integer
};

// Column classes of the held columns whose share sets the boost at set-up.
constexpr int kHeldClassA = 5, kHeldClassB = 7, kHeldClassC = 16;

// The boost at set-up: when the free integer columns of the held classes
// make up more than half the integer columns.
int held_class_boost(const bnbdata *bnb) {
  if (!bnb->lp.colclass) return 0;
  int held = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (bnb->ip.ilb[i] == bnb->ip.iub[i]) continue;
    const int c = bnb->lp.colclass[bnb->ip.intlist[i]];
    held += c == kHeldClassA || c == kHeldClassB || c == kHeldClassC;
  }
  return bnb->ip.nint < 2 * held ? 1 : 0;
}

bool one_sided_class(const bnbdata *bnb, int j) {
  if (!bnb->lp.colclass) return false;
  const int c = bnb->lp.colclass[j];
  return c == 3 || c == 4 || c == 17 || c == 18 || c == 21;
}

}  // namespace

double dive_target(const bnbdata *bnb, int *is_bound) {
  const bool inc = bnb->has_incumbent > 0 && bnb->cutoff < BNB_INF;
  double target = inc ? bnb->cutoff : bnb->obj_estimate;
  *is_bound = inc ? 1 : 0;
  const double s = bnb_sense(bnb);
  if (bnb->usecutoffobj && s * bnb->cutoffobj < target) target = s * bnb->cutoffobj, *is_bound = 1;
  return target;
}

double deep_dive_estimate(const bnbdata *bnb) {
  const double s = bnb_sense(bnb), e = s * bnb->obj_estimate;
  return s * (e < 0 ? e / 10 : 10 * e);
}

namespace {

nonbasic_setup prepare_nonbasic(bnbdata *bnb, const dive_settings &set, const double *d) {
  nonbasic_setup P;
  P.cstat.assign(static_cast<size_t>(bnb->model->nvars) + 1, -1);
  P.rstat.assign(static_cast<size_t>(bnb->model->ncons) + 1, -1);
  P.marks = name_getbasis(bnb, P.cstat.data(), P.rstat.data()) == 0;
  P.basis = set.root_lp && P.marks;
  // The gap is measured from the search's bound, or below the root from
  // the root relaxation's objective.
  P.target_obj = dive_target(bnb, &P.target_flag);
  const double s = bnb_sense(bnb);
  const double B = bnb->have_root_data && !set.root_lp ? s * bnb->root_obj : bnb->best_bound;
  P.gap = std::max(std::fabs(P.target_obj - B), set.gap_add + kGapFloor);
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (bnb->ip.ilb[i] == bnb->ip.iub[i]) continue;
    const int j = bnb->ip.intlist[i];
    P.dmax = std::max(P.dmax, std::fabs(d[j]));
    if (one_sided_class(bnb, j)) ++P.onesided;
  }
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const double v = bnb->relax.x[bnb->ip.intlist[i]], f = std::fabs(v - std::trunc(v));
    if (std::min(f, 1 - f) > std::max({kFracTol, set.frac_tol, bnb->inttol})) ++P.nfrac;
  }
  for (int i = 0; i < bnb->ip.nint; ++i) {
    const int j = bnb->ip.intlist[i];
    if (bnb->ip.ilb[i] != bnb->ip.iub[i] && kRcShare * std::fabs(d[j]) > P.gap) ++P.n_rc;
  }
  if (P.dmax > kDmaxFloor) P.gap = std::max(std::min(P.dmax, P.gap), set.gap_add + kGapFloor);
  return P;
}

// Counts of the set rows that decide which set-row rules run.
struct setrow_counts {
  int gub = 0, gub_int = 0, plant = 0, cover = 0;
};
setrow_counts count_setrows(const bnbdata *bnb) {
  setrow_counts c;
  const lmat *A = bnb->lp.arow;
  if (!A) return c;
  std::vector<char> in_gub(static_cast<size_t>(bnb->lp.n), 0);
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (bnb->lp.rowtype[r] == LPD_ROW_FREE) continue;
    const int cls = bnb->lp.rowclass[r];
    if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) {
      ++c.gub;
      for (int k = A->starts[r]; k < A->starts[r + 1]; ++k)
        in_gub[static_cast<size_t>(A->indices[k])] = 1;
    }
    c.plant += cls == RCLS_SWITCHK || cls == RCLS_SWITCHK_R;
    c.cover += cls == RCLS_COVER || cls == RCLS_COVER_R;
  }
  for (int i = 0; i < bnb->ip.nint; ++i)
    c.gub_int += in_gub[static_cast<size_t>(bnb->ip.intlist[i])];
  return c;
}

}  // namespace

bool int_trivial_rows(const bnbdata *bnb) {
  if (bnb->ip.nint != bnb->lp.n || !bnb->lp.rowflags || !bnb->lp.rowclass) return false;
  for (int r = 0; r < bnb->lp.m; ++r)
    if (!(bnb->lp.rowflags[r] & ROWF_INTCOEF) && bnb->lp.rowclass[r] != RCLS_REMOVED) return false;
  return true;
}

namespace {

// Whether the packing rule's nf fixings are worth a relaxation solve
// before it runs again: many, but under half the integer columns, on a
// linear all-integer model at the root; a light sub-MIP skips it when the
// rule's last guess was confident (literal kSureGuess or more).
bool gub_relaxation_applies(const bnbdata *bnb, int nf, bool root_lp, double last) {
  return nf > kSetRowEnough && !bnb->lp.nnlrow && root_lp && int_trivial_rows(bnb) &&
         !(light_nested(bnb) && last >= kSureGuess) && 2 * nf < bnb->ip.nint;
}

// The relaxation solved with the dive's fixings on the working model; its
// point becomes the one the rules read. True when it solved.
bool resolve_with_fixings(bnbdata *bnb, dive_state &S, dive_ctl &C) {
  push_to_model(bnb, S);
  int st = 0;
  ++runs().gub_resolves;
  bnb_optimizeLP(bnb, &st, kResolveKind, bnb_get_globalbound_opt(bnb), 1);
  C.lp_changed = true;
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) return false;
  return solution_load(&bnb->relax, bnb, 1, nullptr) == 0;
}

// The packing-row rules of the first fixing pass (or, without packing rows
// worth it, the unit and two-of-n equality rows). True when they fixed
// enough for the sub-MIP. When the packing rule drives the dive (more than
// ten fixings, and many against the integer count or a rule result of 2)
// the sub-MIP gets a boost and doubled (light sub-MIP) or tripled limits,
// and *gub_mode is set.
bool fix_by_gubs(bnbdata *bnb, dive_state &S, int goal, bool root_lp, dive_ctl &C,
                 int *gub_mode) {
  const double *x = bnb->relax.x;
  const int nint = bnb->ip.nint, m = bnb->lp.m;
  const setrow_counts c = count_setrows(bnb);
  auto fixed_now = [&] { return count_nfixe(bnb, S.lb0.data(), S.ub0.data()); };
  int nf = 0;
  if (m / 8 < c.gub || nint < 4 * c.gub_int) {
    double last = 1;
    int res =
        look_at_gub_eq(bnb, x, &nf, S.lb0.data(), S.ub0.data(), goal, c.gub_int, nullptr, &last);
    C.gub_fixed = fixed_now();
    if (gub_relaxation_applies(bnb, C.gub_fixed, root_lp, last) &&
        resolve_with_fixings(bnb, S, C)) {
      res =
          look_at_gub_eq(bnb, x, &nf, S.lb0.data(), S.ub0.data(), goal, c.gub_int, nullptr, &last);
      C.gub_fixed = fixed_now();
    }
    if (fixed_now() == 0) look_at_gub_eq2(bnb, x, &nf, S.lb0.data(), S.ub0.data(), goal);
    const int n = fixed_now();
    return gub_drives(bnb, n, res, goal, C, gub_mode);
  }
  // No packing rows worth it: the all-integer unit row, or the two-of-n
  // equality rows.
  const int invar = find_invar_row(bnb);
  int k = 0;
  if (invar >= 1) look_at_invar_row(bnb, x, &k, S.lb0.data(), S.ub0.data(), invar - 1);
  else look_at_invar_eq_rows(bnb, x, &k);
  return k >= std::max(1, nint / 4);
}

// The plant-location and covering-row rules of each fixing pass. True
// when they fixed enough for the sub-MIP.
bool fix_by_plant_cover(bnbdata *bnb, dive_state &S, int goal) {
  const double *x = bnb->relax.x;
  const int nint = bnb->ip.nint, m = bnb->lp.m;
  const setrow_counts c = count_setrows(bnb);
  auto fixed_now = [&] { return count_nfixe(bnb, S.lb0.data(), S.ub0.data()); };
  int nf = 0;
  if (4 * c.plant > std::min(m / 2, 4) &&
      look_at_plantloc2(bnb, x, &nf, S.lb0.data(), S.ub0.data(), goal) > 0 &&
      fixed_now() >= nint / 4)
    return true;
  if (m / 8 < c.cover && look_at_glb(bnb, x, &nf, S.lb0.data(), S.ub0.data()) >= std::max(1, m / 8))
    return true;
  return fixed_now() >= goal;
}

}  // namespace

bool fix_by_links(bnbdata *bnb, const dive_settings &set, int nf, int fix_target, const double *d,
                  dive_ctl &C) {
  if (set.no_nb || light_nested(bnb)) return false;
  const double *x = bnb->relax.x;
  int s = fix_semicont_vars(bnb, x, d, fix_target) + fix_disagg_vars(bnb, x, d, fix_target);
  if (s == 0) s = fix_semicont_vars2(bnb, x, fix_target);
  if (3 * s < (bnb->ip.nint - nf) / 4 && s < fix_target) return false;
  C.boost = 1;
  return true;
}

namespace {

// The reduced-cost rule of a pass: the sorted sweep for dives that ask for
// it, the one sweep over the nonbasic columns when the basis is known and
// the dive is shallow (or on a second pass that finds nothing fixed), the
// threshold rule otherwise.
void fix_by_cost(bnbdata *bnb, const dive_settings &set, dive_state &S, int goal, const double *d,
                 const nonbasic_setup &P, dive_ctl &C, bool second, int nf) {
  const double *x = bnb->relax.x;
  const double *inc = bnb->has_incumbent > 0 ? bnb->inc_x : nullptr;
  const int *cstat = P.marks ? P.cstat.data() : nullptr;
  int implied = 0;
  C.nonbasic = true;
  if (set.no_nb) {
    // The sweep's report (1 when it stopped at a real cost) sets the boost.
    int report = -1;
    fixe_all_nb_sort(bnb, d, S.lb0.data(), S.ub0.data(), cstat, P.marks, set.mode, &report, x, inc,
                     goal, &implied);
    C.boost = report;
    if (report == 1 && !light_nested(bnb)) C.extra_level = 2;
  } else if (P.basis &&
             ((set.depth < 1 && !C.skip_solve && P.dmax != 0) || (second && nf == 0))) {
    fixe_all_nb(bnb, d, S.lb0.data(), S.ub0.data(), x, nullptr, inc, goal, &implied);
  } else {
    scan_nb_args a;
    a.x = x, a.ref2 = inc, a.d = d, a.saved_lb = S.lb0.data(), a.saved_ub = S.ub0.data(),
    a.cstat = cstat;
    a.dmax = P.dmax, a.gap = P.gap, a.obj_ref = P.target_obj, a.gap_floor = set.gap_add;
    a.Z = bnb->relopttol + set.gap_add, a.c = P.onesided, a.e = set.fix_limit < 1 ? bnb->lp.n : set.fix_limit, a.g = set.depth,
    a.h = P.n_rc;
    // A dive with the set-row rules keeps its scans past their share stops;
    // its lead stops a scan once half the integer columns are fixed.
    a.target_flag = P.target_flag, a.no_share_stop = set.nb_pass, a.no_tiny_stop = set.root_lp;
    a.enable = 1, a.use_marks = P.marks ? 1 : 0, a.half_stop = set.lead, a.target = goal;
    scan_nb_result r;
    scan_nb_fixe(bnb, a, &implied, &r);
  }
}

// The fractional rule: nearly integral basic columns rounded. True when
// it ends the fixing.
bool fix_by_fracs(bnbdata *bnb, const dive_settings &set, dive_state &S, int goal, const double *d,
                  nonbasic_setup &P, dive_ctl &C) {
  frac_args f;
  f.x = bnb->relax.x, f.ref2 = bnb->has_incumbent > 0 ? bnb->inc_x : nullptr, f.d = d;
  f.saved_lb = S.lb0.data(), f.saved_ub = S.ub0.data();
  f.use_marks = P.marks, f.marks = P.marks ? P.cstat.data() : nullptr;
  f.threshold = std::max({kFracTol, set.frac_tol, bnb->inttol});
  f.obj_ref = P.target_obj;
  f.dmax = P.dmax, f.gap_floor = set.gap_add, f.limit = goal, f.u = set.depth, f.nfrac = P.nfrac;
  f.no_share_stop = set.light, f.P = set.lead, f.fix_limit = set.fix_limit;
  // Below the root the relaxation at hand is a node's: no re-solve.
  f.resolve = set.root_lp;
  // With the set-row rules on, a fixing an infeasible re-solve gives back
  // frees what it forced in its packing rows too.
  f.gub_release = set.nb_pass;
  if (P.basis) f.cstat = P.cstat.data(), f.rstat = P.rstat.data();
  frac_result fr;
  const int res = fixe_fracs(bnb, f, &fr);
  if (fr.resolved) C.lp_changed = true;
  C.frac_stopped = fr.stopped != 0;
  // Fixings the bound tightening proved infeasible: no sub-MIP, and the
  // later dives' sub-MIPs search harder.
  C.frac_level += fr.infeasible_rounds;
  if (fr.end) C.skip_solve = true;
  // An infeasible re-solve says the neighbourhood holds nothing; a time
  // limit or interrupt during it ends the dive with that code.
  if (fr.relax_infeasible) C.relax_infeasible = true;
  if (fr.status) C.frac_status = fr.status;
  return res != 0;
}

// After the rules of a pass: the sorted sweep's negative report reads as
// no boost, which a large light sub-MIP gets back.
void settle_boost(bnbdata *bnb, int nf, dive_ctl &C) {
  if (C.boost < 0)
    C.boost = bnb->ip.nint - nf > kLargeFree && bnb->lp.m > kLargeFree && light_nested(bnb) ? 1 : 0;
}

// A large model the rules left untouched tries the packing rule once
// more; when that drives the dive its sub-MIP gets a boost and doubled
// limits.
void last_gub_try(bnbdata *bnb, const dive_settings &set, const dive_state &S, int goal,
                  dive_ctl &C) {
  const int nint = bnb->ip.nint, m = bnb->lp.m;
  if (nint <= kManyInts || set.nb_pass || C.skip_solve || set.mode >= 2) return;
  const setrow_counts c = count_setrows(bnb);
  if (m / 8 >= c.gub) return;
  int k = 0;
  double last = 1;
  const int res = look_at_gub_eq(bnb, bnb->relax.x, &k, S.lb0.data(), S.ub0.data(), goal, c.gub_int,
                                 nullptr, &last);
  const int nf = count_nfixe(bnb, S.lb0.data(), S.ub0.data());
  if (nf > kSetRowEnough && (nint < 4 * nf || res > 1)) {
    stretch_limits(C, 2);
    C.boost = 1;
    C.gub_flag = true;
  }
}

// Modes 0 and 1: up to two passes of the rules. The first pass opens with
// the structure rules (the unit rows without the set-row rules, the packing
// rows with them); each pass then runs the plant-location and covering
// rows, the semi-continuous and variable-bound links, the fractional rule
// and a reduced-cost rule, and the integral columns at a bound up to the
// goal. A pass of few fixings with the set-row rules is followed by a
// second one. The number of integer columns fixed.
int fix_nonbasic(bnbdata *bnb, const dive_settings &set, dive_state &S, int goal, int fix_target,
                 const double *d, nonbasic_setup &P, dive_ctl &C, int *gub_mode) {
  const double *x = bnb->relax.x;
  const int nint = bnb->ip.nint;
  auto fixed_now = [&] { return count_nfixe(bnb, S.lb0.data(), S.ub0.data()); };
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      // Without the set-row rules, on a model with a row over every
      // integer column: the unit rows as long as the row count.
      if (!set.nb_pass && count_allint_rows(bnb) >= 1) {
        int k = 0, saturated = 0;
        if (look_at_nall(bnb, x, d, &k, P.gap, set.no_nb, goal, &saturated)) {
          const int nf = fixed_now();
          if (nf >= goal || saturated || nf >= nint / 10) return nf;
        }
      }
      if (set.nb_pass && fix_by_gubs(bnb, S, goal, set.root_lp != 0, C, gub_mode))
        return fixed_now();
    }
    if (set.nb_pass && fix_by_plant_cover(bnb, S, goal)) return fixed_now();
    if (fix_by_links(bnb, set, fixed_now(), fix_target, d, C)) return fixed_now();
    if (fix_by_fracs(bnb, set, S, goal, d, P, C)) return fixed_now();
    int nf = fixed_now();
    if (nf >= goal) return nf;
    fix_by_cost(bnb, set, S, goal, d, P, C, pass == 1, nf);
    nf = fixed_now();
    settle_boost(bnb, nf, C);
    if (nf >= goal) return nf;
    if (pass == 0 && (nf <= kSetRowEnough || nint / 10 >= nf) && set.nb_pass && !C.skip_solve) {
      ++runs().second_fix_passes;
      continue;
    }
    if (nf == 0) last_gub_try(bnb, set, S, goal, C);
    break;
  }
  return fixed_now();
}

// Mode 2: columns where relaxation and incumbent agree, at the incumbent's
// value; interior values only while enough columns stay free.
int fix_by_incumbent(bnbdata *bnb, const dive_state &S) {
  const double *x = bnb->relax.x, *inc = bnb->inc_x;
  const int nint = bnb->ip.nint;
  std::vector<int> value(static_cast<size_t>(nint));
  std::vector<char> agree(static_cast<size_t>(nint), 0);
  int nagree = 0, interior = 0;
  for (int i = 0; i < nint; ++i) {
    const int lb = bnb->ip.ilb[i], ub = bnb->ip.iub[i];
    const int j = bnb->ip.intlist[i];
    if (lb == ub || std::fabs(x[j] - inc[j]) >= kAgreeTol || std::fabs(inc[j]) > kIntValueCap)
      continue;
    const int v = std::clamp(static_cast<int>(std::trunc(inc[j] + kRoundUp)), lb, ub);
    value[static_cast<size_t>(i)] = v;
    agree[static_cast<size_t>(i)] = 1;
    ++nagree;
    if (v > lb && v < ub) ++interior;
  }
  const bool free_ok = 10 * (nagree - interior) <= 9 * nint;
  int nf = 0;
  std::vector<int> queue = implied_queue(bnb);
  for (int i = 0; i < nint && 10 * (nf + 1) <= 9 * nint; ++i) {
    if (!agree[static_cast<size_t>(i)]) continue;
    const int v = value[static_cast<size_t>(i)];
    if (!free_ok && v != bnb->ip.ilb[i] && v != bnb->ip.iub[i]) continue;
    if (v < bnb->ip.ilb[i] || v > bnb->ip.iub[i]) continue;  // an implication moved its bounds
    if (!fix_and_follow(bnb, S, i, v, queue, &nf)) break;
  }
  return nf;
}

// Integer bounds back to their entry values (a column fixed at entry is
// never changed by the dive), in the record and in the working model.
void restore_entry(bnbdata *bnb, dive_state &S) {
  restore_bounds(bnb, S.lb0.data(), S.ub0.data());
  model_back(bnb, S);
}

// Seconds left of the search.
double time_left(bnbdata *bnb) {
  if (!bnb->has_timlim) return kNoLimitLeft;
  return std::max(0.0, bnb->timlim - bnb_seconds_since(bnb->start_time));
}

}  // namespace

// Time and work limits of the sub-MIP (seconds), from those of the set-up
// as the rules left them. Many one-sided columns on few rows stretch them
// first. While ten or more integer columns stay free the time limit is
// capped by a hundred times the presolve and the longest relaxation
// together (the work limit by a hundred relaxations' work).
void dive_sub_limits(bnbdata *bnb, const dive_settings &set, int nf, double R, int onesided,
                     dive_ctl &C) {
  const int nint = bnb->ip.nint, m = bnb->lp.m;
  if (100 * m < nint && m < kManyRowsCap && nint / 2 < onesided) {
    for (double *lim : {&C.lim_work, &C.lim_lp})
      if (*lim < kLongLimit) *lim *= *lim > 2 ? 2 : 3;
  }
  double *lim_lp = &C.lim_lp, *lim_work = &C.lim_work;
  const double L = lt_get_dsec(bnb->max_lp_time);
  const double P = bnb->model->mip ? lt_get_dsec(bnb->model->mip->rs_mip_times[1]) : 0;
  if (bnb->is_nlp && !light_nested(bnb)) *lim_lp *= 1.5, *lim_work *= 1.5;
  *lim_lp = std::max(std::min(set.budget_share * *lim_lp, R), 1.0);
  *lim_work = std::max(set.budget_share * *lim_work, 1.0);
  if (bnb->heu_budget)
    *lim_lp = std::min(R / 2, std::max(*lim_lp, 60.0)), *lim_work = std::max(*lim_work, 60.0);
  if (bnb->heulevel > 10)
    *lim_lp = std::min(std::max(*lim_lp, 100.0), R), *lim_work = std::max(*lim_work, 100.0);
  if (bnb->ip.nint - nf >= 10) {
    *lim_lp = std::min(*lim_lp, std::max(60.0, 100 * (P + L)));
    *lim_work = std::min(*lim_work, std::max(60.0, 100 * bnb->ref_work));
  } else {
    *lim_lp = std::min(std::max(*lim_lp, 3 * L), R);
    *lim_work = std::max(*lim_work, 3 * bnb->ref_work);
  }
}

// Rows whose terms cover every integer column of the model (a row of
// integer columns alone that leaves some out does not count).
int count_allint_rows(const bnbdata *bnb) { return rows_over_all_ints(bnb); }

namespace {

// After infeasible fractional fixings the sub-MIP searches harder: a boost
// of at least 1, and one more level from the second such dive on.
void frac_level_boost(dive_ctl &C) {
  if (C.frac_level <= 0) return;
  C.boost = std::max(C.boost, 1);
  if (C.frac_level >= 2) C.extra_level = 1;
}

// The boost of a large fixing at the root, outside a light sub-MIP.
void root_boost(bnbdata *bnb, const dive_settings &set, int nf, dive_ctl &C) {
  const int nint = bnb->ip.nint;
  if (!light_nested(bnb) && 50 * bnb->lp.m < nint && nint < 2 * nf && set.root_lp && C.boost == 0 &&
      !bnb->lp.nnlrow)
    C.boost = 2;
}

// The heuristic level of the sub-MIP, written into the working model (the
// dive puts level0 back after the solve), and the limits it stretches.
void choose_level(bnbdata *bnb, const dive_settings &set, int nf, int level0, int onesided,
                  double R, dive_ctl &C) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint, depth = bnb->nest_depth;
  const bool light = light_nested(bnb);
  const int q = n / (m + 1);
  const int ngub = count_setrows(bnb).gub;
  const bool S = (q <= 10 || (m > kManyRows && q <= 100)) && (10 * n >= m || n > kManyCols) &&
                 (m >= kFewRows || n >= 2 * bnb->ip.nbin || q <= 7) && nint >= 2 * nf &&
                 count_allint_rows(bnb) == 0 && (set.no_nb == 0 || nf <= kLightFew) &&
                 10 * nint >= n;
  if (!((S || light) && (5 * nint >= n || nint >= 50)) && level0 <= kLevelCeiling &&
      C.extra_level != 2) {
    C.boost = 1;
    if (q > kWideRatio) C.extra_level = 1;
  }
  if (((bnb->lp.nnlrow && light && C.boost > 0 && nf < 100) || depth >= kDeepNesting) &&
      !C.gub_flag && !C.frac_level)
    C.boost = 0;
  if (bnb->ntrees >= 2) C.lim_work *= 2, C.lim_lp *= 2;
  if (2 * ngub >= m && n - nf > kLargeCols && depth <= kDeepNesting) C.boost = 1;
  const bool fast = lt_get_dsec(bnb->max_lp_time) <= kFastLp && level0 < 2 &&
                    nint > kFewIntsLevel && C.boost == 0 && set.no_nb == 0;
  if (fast || depth >= bnb->nest_depth_max) {
    ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, 1);
    return;
  }
  if (C.boost <= 0) return;
  if (!light) C.extra_level = 0;
  if (light && !((set.no_nb && 2 * nf < nint) || C.gub_flag || C.frac_level || ngub == m)) return;
  ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, level0 + C.extra_level + 1);
  if ((C.boost == 1 || (nint / 2 < onesided && nf > nint / 4)) && !bnb->nested)
    C.lim_lp = std::min(R / 2, C.lim_lp + kExtraSeconds), C.lim_work += kExtraSeconds;
}

// The working model's basis saved at entry, put back after the dive: the
// column statuses, then those of the model's rows and the pool's cut rows
// (a basis loaded during a search covers the cut rows too).
struct saved_basis {
  std::vector<int> stat;  // lp.n column statuses, then `rows` row statuses
  int ncons = -1;         // model rows when saved; -1: none saved
  int rows = 0;           // model rows plus cut rows when saved
};

int cut_rows(const bnbdata *bnb) { return bnb->model->mip ? cp_num_cuts(bnb->model) : 0; }

saved_basis save_basis(bnbdata *bnb) {
  saved_basis B;
  const int n = bnb->lp.n;
  if (bnb_get_basis_with_cuts(bnb, &B.stat) != 0) {
    // A nonlinear model without a basis: the column statuses from the
    // relaxation point, the rows left as they are.
    if (!bnb->lp.nnlrow) return B;
    B.stat.assign(static_cast<size_t>(n + bnb->lp.m + cut_rows(bnb)) + 1, 0);
    if (name_getbasis(bnb, B.stat.data(), B.stat.data() + n) != 0) return B;
  }
  B.ncons = bnb->model->ncons;
  B.rows = static_cast<int>(B.stat.size()) - n - 1;
  return B;
}

// Reloads the saved basis while the model has the rows it was saved with;
// cut rows filed since then (the dive's own contra cut) come in basic. The
// next relaxation solve starts from it.
void reload_basis(bnbdata *bnb, saved_basis &B) {
  const int n = bnb->lp.n, rows = bnb->lp.m + cut_rows(bnb);
  if (B.ncons < 0 || B.ncons != bnb->model->ncons || rows < B.rows) return;
  B.stat.resize(static_cast<size_t>(n + rows) + 1, 0);
  for (int i = B.rows; i < rows; ++i) B.stat[static_cast<size_t>(n + i)] = i;
  B.rows = rows;
  if (ZQloadBasis(bnb->model, B.stat.data(), B.stat.data() + n) == 0)
    bnb->start_state = START_USABLE;
}

// The root relaxation solved again after a dive (its bounds back in the
// working model); its point is loaded when usable. The solve's status.
int resolve_root(bnbdata *bnb, int *err) {
  int st = 0;
  bnb_optimizeLP(bnb, &st, kResolveKind, bnb_get_globalbound_opt(bnb), 1);
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) *err = st;
  if (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE)
    solution_load(&bnb->relax, bnb, 1, nullptr);
  return st;
}

// The adaptive target after an infeasible neighbourhood of nf fixings. A
// dive that ran the set-row rules leaves it: those rules fix by the rows,
// not up to the target, and their neighbourhood says nothing of its size.
void lower_target(bnbdata *bnb, const dive_settings &set, int *fix_target, int nf) {
  const int nint = bnb->ip.nint;
  if (set.nb_pass || nf <= std::max(5, nint / 100)) return;
  const int t = std::min(*fix_target / 2, 19 * nf / 20) + 1;
  *fix_target = std::max(kTargetFloor, std::min(t, nint / 2));
}

// Whether the gap between the search's bound and its cutoff is still open.
bool gap_open(const bnbdata *bnb) {
  const double B = bnb->sub_kind ? std::max(bnb->best_bound, bnb->parent_bound) : bnb->best_bound;
  return bnb->cutoff > B + (std::fabs(B) + 1) * std::max(bnb->relopttol, 1e-6);
}

// Whether a cut of the dive holds a big-M column free at the dive's entry
// with a non-zero coefficient: such a cut is not filed.
bool holds_free_bigm(const bnbdata *bnb, const int *cols, const double *coef, int nnz,
                     const int *lb0, const int *ub0) {
  if (!bnb->lp.colflags) return false;
  for (int k = 0; k < nnz; ++k) {
    const int j = cols[k];
    if (coef[k] == 0 || !(bnb->lp.colflags[j] & (COLF_BIGM | COLF_BIGM2))) continue;
    const int p = bnb->ip.intmap[j];
    if (p >= 0 ? lb0[p] != ub0[p] : bnb->lb[j] < bnb->ub[j]) return true;
  }
  return false;
}

// The contra cut after the sub-MIP, filed when it is worth a row. Returns 1
// when a cut (or its bound change) went to the pool. Only a neighbourhood
// proved infeasible without any cutoff gives one: its points are all
// infeasible, so the cut keeps every feasible point of the model, as every
// pool cut must (the pool's rows also bound the final LP at the incumbent).
// After a neighbourhood solved to its optimum, or one that holds nothing
// better than the cutoff, the cut would remove feasible points.
int file_contra_cut(bnbdata *bnb, cut_ctx *ctx, const dive_settings &set, const dive_state &S,
                    int solved, int no_cutoff, int *ncuts) {
  if (!ctx || set.max_cuts <= 0 || *ncuts >= set.max_cuts || !gap_open(bnb)) return 0;
  if (solved < 2 || !no_cutoff) return 0;
  const int n = bnb->model->nvars;
  std::vector<int> cols(static_cast<size_t>(n) + 1);
  std::vector<double> coef(static_cast<size_t>(n) + 1);
  double rhs = 0;
  int nnz = 0;
  make_contra_cut(bnb, &rhs, bnb->ip.ilb, bnb->ip.iub, S.lb0.data(), S.ub0.data(), &nnz,
                  coef.data(), cols.data());
  if (nnz == 0) return 0;
  if (nnz > 1) {
    double act = 0;
    for (int k = 0; k < nnz; ++k)
      act += coef[static_cast<size_t>(k)] * bnb->relax.x[cols[static_cast<size_t>(k)]];
    if (rhs - act <= kCutViolation) return 0;
  }
  if (holds_free_bigm(bnb, cols.data(), coef.data(), nnz, S.lb0.data(), S.ub0.data())) return 0;
  const int before = *ncuts;
  bnb_add_cut(ctx, set.max_cuts, -1, nnz, cols.data(), coef.data(), bnb->zero_tol, rhs, ncuts, 0,
              nullptr, 0, "HEU");
  return *ncuts > before ? 1 : 0;
}

// The row of the objective-row cut: the only row over every integer column
// that the root set-up listed first in its class-partitioned rows, or -1
// when it listed none or more than one.
int sole_allint_row(const bnbdata *bnb) {
  if (!bnb->knap_rows || bnb->n_knap_rows != 1) return -1;
  const int r = bnb->knap_rows[0];
  return r >= 0 && r < bnb->lp.m ? r : -1;
}

}  // namespace

void make_objective_row_cut(const bnbdata *bnb, const int *orig_lb, const int *orig_ub, double *rhs,
                            int *nnz, double *coef, int *cols) {
  *nnz = 0;
  *rhs = 0;
  const int r = sole_allint_row(bnb);
  if (r < 0 || !bnb->lp.rowclass || !bnb->inc_x) return;
  if (bnb->lp.rowclass[r] != RCLS_BIN_UNIT || bnb->lp.rowtype[r] == LPD_ROW_GE ||
      bnb->lp.rowtype[r] == LPD_ROW_FREE)
    return;
  const lmat *A = bnb->lp.arow;
  // A better point with the incumbent's row members at 1 lies in the dive's
  // neighbourhood only when the dive fixed nothing else: an integer column
  // outside the row that was free before the dive (a general integer in a
  // mixed row) may take another value there, and the cut would remove it.
  const int ncols = bnb->lp.n;
  std::vector<char> in_row(static_cast<size_t>(ncols), 0);
  for (int k = A->starts[r]; k < A->starts[r + 1]; ++k)
    if (A->indices[k] >= 0 && A->indices[k] < ncols) in_row[static_cast<size_t>(A->indices[k])] = 1;
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const int j = bnb->ip.intlist[p];
    if (j >= 0 && j < ncols && !in_row[static_cast<size_t>(j)] && orig_lb[p] != orig_ub[p]) return;
  }
  double b = bnb->rhs[r] - 1;
  int n = 0;
  for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
    const int j = A->indices[k];
    if (j < 0 || j >= ncols) continue;
    // A continuous member (a row classed by its open columns can hold a
    // fixed one): the cut is built for all-integer rows only.
    const int p = bnb->ip.intmap[j];
    if (p < 0) return;
    const double a = A->values[k];
    if (orig_lb[p] == orig_ub[p]) {
      b -= a * orig_lb[p];
      continue;
    }
    if (a <= 0) return;  // a free term of negative coefficient: no cut
    if (bnb->inc_x[j] > 0.5) cols[n] = j, coef[n++] = -1;
  }
  *nnz = n;
  *rhs = -b;
}

namespace {

// Files the objective-row cut (a one-term cut as a bound change instead),
// marked as an objective cut. 1 when the pool or a bound took it.
int file_objective_row_cut(bnbdata *bnb, cut_ctx *ctx, const dive_settings &set,
                           const dive_state &S, int *ncuts) {
  if (!ctx || set.max_cuts <= 0 || *ncuts >= set.max_cuts || !gap_open(bnb)) return 0;
  const int n = bnb->model->nvars;
  std::vector<int> cols(static_cast<size_t>(n) + 1);
  std::vector<double> coef(static_cast<size_t>(n) + 1);
  double rhs = 0;
  int nnz = 0;
  make_objective_row_cut(bnb, S.lb0.data(), S.ub0.data(), &rhs, &nnz, coef.data(), cols.data());
  if (nnz == 0 || holds_free_bigm(bnb, cols.data(), coef.data(), nnz, S.lb0.data(), S.ub0.data()))
    return 0;
  if (nnz == 1) {
    const double v = rhs / coef[0];
    const double k = v > 0 ? std::trunc(v + bnb->feas_tol) : std::trunc(v - bnb->feas_tol);
    if (cut_apply_int_bound(ctx, cols[0], coef[0] < 0, k, nullptr) != 1) return 0;
    ++runs().objective_row_cuts;
    return 1;
  }
  const int before = *ncuts;
  bnb_add_cut(ctx, set.max_cuts, -1, nnz, cols.data(), coef.data(), bnb->zero_tol, rhs, ncuts, 0,
              nullptr, 0, "HEU");
  if (*ncuts == before) return 0;
  cp_mark_objective_cut(bnb->model, cp_num_cuts(bnb->model) - 1);
  ++runs().objective_row_cuts;
  return 1;
}

// Time poll; false (with *err set) when the search must stop.
bool time_ok(bnbdata *bnb, int *err) {
  const int t = bnb_timelapsed(bnb, kLocationDive, 1, bnb->has_timlim ? bnb->timlim : -1.0);
  if (t == 0) return true;
  *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
  return false;
}

// Dive fixings that a set-packing row implies: when exactly one column of
// the row that the dive fixed has its literal at 1, the row holds every
// other literal at 0, so the other dive-fixed columns with literal 0 add
// nothing to the contra cut. Marks by column (empty when no row applies).
std::vector<char> gub_implied_fixings(const bnbdata *bnb, const int *lb, const int *ub,
                                      const int *orig_lb, const int *orig_ub) {
  std::vector<char> skip;
  const lmat *A = bnb->lp.arow;
  if (!A || !bnb->lp.rowclass) return skip;
  auto dive_fixed = [&](int p) { return p >= 0 && lb[p] == ub[p] && orig_lb[p] != orig_ub[p]; };
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    const int cls = bnb->lp.rowclass[r];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    const double sign = cls == RCLS_SETPACK ? 1 : -1;
    int ones = 0;
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int p = bnb->ip.intmap[A->indices[k]];
      if (!dive_fixed(p)) continue;
      const double a = sign * A->values[k];
      if ((a > 0 && lb[p] == 1) || (a < 0 && lb[p] == 0)) ++ones;
    }
    if (ones != 1) continue;
    if (skip.empty()) skip.assign(static_cast<size_t>(bnb->lp.n), 0);
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int j = A->indices[k], p = bnb->ip.intmap[j];
      if (!dive_fixed(p)) continue;
      const double a = sign * A->values[k];
      if ((a > 0 && lb[p] == 0) || (a < 0 && lb[p] == 1)) skip[static_cast<size_t>(j)] = 1;
    }
  }
  return skip;
}

// After a packing dive proved its neighbourhood infeasible: the fixings
// that push the relaxation (a bound more than kPushTol beyond its value)
// go back, with what they forced in their packing rows, when that keeps
// more than kRetryKeep fixings and gives back more than kRetryFree. True
// when they went back.
}  // namespace

bool release_pushing(bnbdata *bnb, const std::vector<int> &lb0, const std::vector<int> &ub0) {
  dive_state S;  // the entry bounds only
  S.lb0 = lb0, S.ub0 = ub0;
  const double *x = bnb->relax.x;
  const int nf = count_nfixe(bnb, S.lb0.data(), S.ub0.data());
  std::vector<int> push;  // integer positions; ~p when the upper bound pushes
  for (int p = 0; p < bnb->ip.nint; ++p) {
    const size_t q = static_cast<size_t>(p);
    if (S.lb0[q] == S.ub0[q] || (bnb->ip.ilb[p] == S.lb0[q] && bnb->ip.iub[p] == S.ub0[q]))
      continue;
    const double v = x[bnb->ip.intlist[p]];
    if (bnb->ip.ilb[p] > v + kPushTol) push.push_back(p);
    else if (bnb->ip.iub[p] < v - kPushTol) push.push_back(~p);
  }
  const int keep = nf - static_cast<int>(push.size());
  if (!(keep > kRetryKeep && keep < nf - kRetryFree)) return false;
  for (const int e : push) {
    const int p = e < 0 ? ~e : e;
    const size_t q = static_cast<size_t>(p);
    if (bnb->ip.ilb[p] == S.lb0[q] && bnb->ip.iub[p] == S.ub0[q]) continue;  // freed already
    set_int_bounds(bnb, p, S.lb0[q], S.ub0[q]);
    int freed = 0;
    undo_gubs(bnb, S.lb0.data(), S.ub0.data(), bnb->ip.intlist[p], e < 0 ? 1 : 0, &freed);
  }
  return true;
}

namespace {

// What the solve loop of a dive reports.
struct solve_outcome {
  int solved = 0;  // the engine's solved output of the last solve
};

// The sub-MIP of the dive, with its retries: once after an infeasible
// packing neighbourhood without incumbent (the fixings that push the
// relaxation go back), once after an infeasible neighbourhood of many
// reduced-cost or packing fixings (the weakest go back). The working model
// carries the fixings of every solve.
solve_outcome solve_loop(bnbdata *bnb, const dive_settings &set, dive_state &S, dive_ctl &C,
                         const nonbasic_setup &P, const double *d, double R0, int *fix_target,
                         dive_outputs *out, int *err) {
  const int nint = bnb->ip.nint, target0 = *fix_target;
  double R = R0, &lim_lp = C.lim_lp, &lim_work = C.lim_work;
  int solved = 0, optimal = 0, infeasible = 0, improved = 0, pre_inf = 0, stopped = 0;
  bool released = false;
  // Each retry frees fixings of the solve before, so its neighbourhood holds
  // the one just found to hold nothing better than the cutoff: the retry's
  // child gets that neighbourhood's contra cut as a row and does not search
  // it again.
  child_rows_scope retry_rows(bnb);
  for (int tries = 0;;) {
    ++runs().dive_solves;
    call_mip_red_prob(bnb, S.x.data(), S.nf, err, &solved, &optimal, lim_lp, lim_work, R0, R,
                      &stopped, &infeasible, &improved, &pre_inf, S.lb0.data(), S.ub0.data(),
                      nullptr, set.solve_mode, nullptr, 0, kNodeLimit, kSourceDive);
    out->stopped = stopped;
    out->pre_infeas = pre_inf;
    if (*err == ZQERR_OUT_OF_MEMORY) return {solved};
    if (solved == 2 && !*err && !stopped)
      retry_rows.add(fixings_row(bnb, S.lb0.data(), S.ub0.data()));
    if (!released && C.gub_fixed > 0 && solved == 2 && !*err && bnb->cutoff >= BNB_INF &&
        S.nf >= kRetryFixings && release_pushing(bnb, S.lb0, S.ub0)) {
      released = true;
      S.nf = count_nfixe(bnb, S.lb0.data(), S.ub0.data());
      push_to_model(bnb, S);
      R = time_left(bnb);
      lim_lp = std::max(1.0, std::min(lim_lp, R));
      continue;
    }
    if (solved > 1 && tries == 0) lower_target(bnb, set, fix_target, S.nf);
    // An infeasible neighbourhood of many reduced-cost fixings: the
    // fixings of smallest cost go back and the rest is solved once more.
    // Only after a nonbasic rule or the packing rule: the fixings of the
    // other rules (unit rows, plant rows, links, fractions) are not given
    // back.
    if (tries > 0 || !(C.nonbasic || C.gub_flag) || *err || solved < 2 || optimal || stopped ||
        improved || S.nf < std::min(nint / 2, target0) || bnb_check_if_opt(bnb))
      break;
    // After the packing rule its weakest fixings go back instead, with
    // half the limits.
    const int back = C.gub_flag ? look_at_gub_inv_eq(bnb, bnb->relax.x, S.lb0.data(), S.ub0.data())
                                : scan_nb_unfixe(bnb, d, S.lb0.data(), S.ub0.data(), P.marks,
                                                 P.marks ? P.cstat.data() : nullptr, P.dmax, P.gap);
    if (back == 0) break;
    if (C.gub_flag) lim_lp = std::max(1.0, lim_lp / 2), lim_work = std::max(1.0, lim_work / 2);
    S.nf = count_nfixe(bnb, S.lb0.data(), S.ub0.data());
    if (S.nf == 0) break;
    push_to_model(bnb, S);
    ++tries;
  }
  return {solved};
}

}  // namespace

bool gub_drives(bnbdata *bnb, int nfixed, int rule_result, int goal, dive_ctl &C, int *gub_mode) {
  if (nfixed <= kSetRowEnough || (bnb->ip.nint >= 4 * nfixed && rule_result < 2)) return false;
  *gub_mode = 1;
  stretch_limits(C, light_nested(bnb) ? 2 : 3);
  C.boost = 1;
  C.gub_flag = true;
  return bnb->nest_depth < kDeepNesting || nfixed >= goal;
}

int repair_for_incumbent(bnbdata *bnb, const int *lb0, const int *ub0, int nf) {
  if (nf <= 0 || bnb->has_incumbent <= 0 || !bnb->inc_x) return nf;
  const double tol = std::max(kRepairTol, bnb->feas_tol);
  const int k = mip_diff_fix(bnb, bnb->inc_x, lb0, ub0, tol);
  if (k > 0 && (10 * k < nf || (k < nf - 2 && bnb->ip.nint < kSmallIntCount)))
    nf -= mip_diff_unfix(bnb, bnb->inc_x, lb0, ub0, tol);
  return nf;
}

bool light_skip(const bnbdata *bnb, int nf) {
  return light_nested(bnb) && nf <= kLightFew && !(bnb->ip.nint < 10 * nf && nf > kLightSome);
}

void make_contra_cut(bnbdata *bnb, double *rhs, const int *lb, const int *ub, const int *orig_lb,
                     const int *orig_ub, int *nnz, double *coef, int *cols) {
  *rhs = 1;
  *nnz = 0;
  const std::vector<char> skip = gub_implied_fixings(bnb, lb, ub, orig_lb, orig_ub);
  for (int i = 0; i < bnb->ip.nint; ++i) {
    if (lb[i] == orig_lb[i] && ub[i] == orig_ub[i]) continue;
    if (!skip.empty() && skip[static_cast<size_t>(bnb->ip.intlist[i])]) continue;
    const int j = bnb->ip.intlist[i];
    if (lb[i] == ub[i] && lb[i] == orig_ub[i]) {
      cols[*nnz] = j, coef[(*nnz)++] = -1, *rhs -= orig_ub[i];
    } else if (lb[i] == ub[i] && lb[i] == orig_lb[i]) {
      cols[*nnz] = j, coef[(*nnz)++] = 1, *rhs += orig_lb[i];
    } else {
      *nnz = 0;  // a fixing inside the range: no single move undoes it
      return;
    }
  }
}

child_row fixings_row(bnbdata *bnb, const int *orig_lb, const int *orig_ub) {
  const int n = bnb->model->nvars;
  child_row row;
  row.cols.resize(static_cast<size_t>(n) + 1);
  row.coefs.resize(static_cast<size_t>(n) + 1);
  int nnz = 0;
  make_contra_cut(bnb, &row.rhs, bnb->ip.ilb, bnb->ip.iub, orig_lb, orig_ub, &nnz,
                  row.coefs.data(), row.cols.data());
  row.cols.resize(static_cast<size_t>(nnz));
  row.coefs.resize(static_cast<size_t>(nnz));
  return row;
}

int do_name_guess_branching(bnbdata *bnb, cut_ctx *ctx, cut_stats *stats, const dive_settings &set,
                            int *ncuts, int *fix_target, dive_outputs *out, int *err) {
  const int nint = bnb->ip.nint;
  const bool has_inc = bnb->has_incumbent > 0 && bnb->inc_x;
  if (nint == 0 || (set.mode >= 2 && !has_inc) || !bnb->relax.x) return 0;
  if (*fix_target <= 0) *fix_target = nint;
  const int goal =
      *fix_target > kGoalCap ? *fix_target - std::min(*fix_target / 10, kGoalCap) : *fix_target;
  ++out->dive_calls;
  out->gub_mode = 0;
  out->stopped = out->infeas_flag = out->stop = out->frac_flag = out->pre_infeas = 0;
  if (!time_ok(bnb, err)) return 0;
  const heulevel_scope level(bnb->model);
  const int level0 = level.level();
  dive_state S;
  save_entry(bnb, S);
  saved_basis B = save_basis(bnb);
  dive_ctl C;
  C.frac_level = out->frac_level;
  set_timelimit(bnb, &C.lim_lp, &C.lim_work);
  C.boost = held_class_boost(bnb);
  // The pump's partial point first; its fixings alone make the
  // neighbourhood when they fix anything.
  if (set.pump_list && set.mode < 2 &&
      !use_part_mip_sol_for_fixing(bnb, S.lb0.data(), S.ub0.data(), &S.nf, bnb->relax.x)) {
    restore_entry(bnb, S);
    S.nf = 0;
  }
  const double *d = dive_costs(bnb);
  const bool by_cost = set.mode < 2 && S.nf == 0 && d;
  nonbasic_setup P;
  if (by_cost) P = prepare_nonbasic(bnb, set, d);
  if (S.nf == 0 && set.mode >= 2) S.nf = fix_by_incumbent(bnb, S);
  if (S.nf == 0 && by_cost) {
    S.nf = fix_nonbasic(bnb, set, S, goal, *fix_target, d, P, C, &out->gub_mode);
  }
  // The solve stage: the boost of a large root fixing, the incumbent
  // repair, and no sub-MIP for an empty dive at the root or a light one of few fixings.
  out->frac_level = C.frac_level;
  out->frac_flag = C.frac_stopped ? 1 : 0;
  if (C.relax_infeasible) out->infeas_flag = 1;
  if (C.frac_status) *err = C.frac_status;
  root_boost(bnb, set, S.nf, C);
  // The dive's fixings as its rules left them, before the repair gives
  // some back: the sequence sizes the dives after this one by them.
  out->nfixed = S.nf;
  if (!C.skip_solve && S.nf > 0 && bnb->has_incumbent > 0) frac_level_boost(C);
  if (!C.skip_solve) S.nf = repair_for_incumbent(bnb, S.lb0.data(), S.ub0.data(), S.nf);
  if (light_skip(bnb, S.nf)) C.skip_solve = true;
  // A dive that fixed nothing at the root has nothing to solve; below it
  // (the relaxation at hand is not the root's) its sub-MIP is the whole
  // model under the dive's limits.
  if ((S.nf == 0 && set.root_lp) || C.skip_solve) {
    restore_entry(bnb, S);
    reload_basis(bnb, B);
    if (set.root_lp && !*err) resolve_root(bnb, err);
    return 0;
  }
  const double R = time_left(bnb);
  push_to_model(bnb, S);
  dive_sub_limits(bnb, set, S.nf, R, P.onesided, C);
  choose_level(bnb, set, S.nf, level0, P.onesided, R, C);
  const double cutoff_before = bnb->cutoff, obj_before = bnb->best_obj;
  const solve_outcome O = solve_loop(bnb, set, S, C, P, d, R, fix_target, out, err);
  if (*err == ZQERR_OUT_OF_MEMORY) {
    restore_entry(bnb, S);
    reload_basis(bnb, B);
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQsetModelIntParameter(bnb->model, ZQ_IPARAM_MIP_HEULEVEL, level0);
  int solved = O.solved;
  if (bnb_check_if_opt(bnb)) out->stop = 2, solved = 0;
  // The neighbourhood counts as proved infeasible where its contra cut
  // would be made: with room for a cut and the gap still open.
  if (solved > 1 && set.max_cuts > 0 && *ncuts < set.max_cuts && gap_open(bnb))
    out->infeas_flag = 1;
  int code = bnb->cutoff < cutoff_before ? 1 : 0;
  const int no_cutoff = cutoff_before >= BNB_INF;
  const bool contra =
      solved && !*err && file_contra_cut(bnb, ctx, set, S, solved, no_cutoff, ncuts);
  if (contra) {
    if (stats) ++stats->contra_cuts;
    code = 2;
  }
  // After an improvement: the incumbent's own neighbourhood around the
  // columns the dive fixed.
  std::vector<int> dive_list;
  if (code >= 1 && !light_nested(bnb) && bnb->has_incumbent > 0)
    find_list_fixed_bound(bnb, bnb->ip.ilb, bnb->ip.iub, S.lb0.data(), S.ub0.data(), &dive_list);
  restore_entry(bnb, S);
  reload_basis(bnb, B);
  // The objective-row cut goes in with the entry bounds back, so that a
  // one-term cut tightens the bound the search keeps.
  if (code == 1 && !contra && !*err && !(bnb->lp.nnlrow && bnb->lp.nlp_convex != 1) &&
      file_objective_row_cut(bnb, ctx, set, S, ncuts)) {
    if (stats) ++stats->contra_cuts;
    code = 2;
    reload_basis(bnb, B);
  }
  // The model's bounds moved: the root relaxation is solved again, at once
  // when nothing improved, else after the stored-solution step.
  if (code == 0 && set.root_lp && !*err && !out->stop) resolve_root(bnb, err);
  if (!dive_list.empty() && !*err && !out->stop) {
    fixe_no_fixed_using_mipsol_heu(bnb, dive_list, bnb->inc_x, err);
    if (bnb_check_if_opt(bnb)) out->stop = 2;
  }
  if ((code >= 1 || C.lp_changed) && set.root_lp && !*err && !out->stop) {
    const int st = resolve_root(bnb, err);
    if ((st == RLX_INFEASIBLE || st == RLX_CUTOFF) && code == 2) out->stop = 1;
  }
  if (!*err) time_ok(bnb, err);
  // A new incumbent is rounded towards a cheaper one.
  if (!out->stop && !*err && bnb->has_incumbent > 0 && bnb->inc_x && bnb->best_obj != obj_before) {
    int found = 0;
    bnb_improve_incumbent(bnb, kRoundingSource, &found);
  }
  return solved > 1 ? -std::max(1, code) : code;
}

}  // namespace submip
