// Binary enumeration heuristic (bnb_enum_bin_heu): every unit-range integer
// column the relaxation point holds at one of its two values is fixed there,
// a few of them are freed again (those fixed against their safe direction,
// smallest reduced cost first) until 12 are open, and the simple enumerator
// searches every completion of that partial assignment, offering each better
// point to the incumbent update itself. When it found a point and searched
// to the end, the assignment is exhausted and a cut excluding exactly it,
// tagged "ENUM", goes through the cut funnel; the relaxation may be solved
// again with it. Rounds repeat while the incumbent keeps improving. Every
// integer bound is given back after each round. The enumerator is reached
// through hooks (a test may hand its own); by default the library's simple
// enumerator answers.
#include <cmath>
#include <vector>

#include "env/param_records.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pump/pump_internal.h"
#include "mip/small/simple_enum.h"
#include "mip/tree/solution.h"

namespace {

constexpr int kMaxOpen = 15;          // this many open unit-range columns end the rounds
constexpr int kWantOpen = 12;         // freeing stops once this many are open
constexpr double kAtBoundMin = 0.001; // least distance that counts as at a bound
constexpr double kTie = 1e-7;         // reduced costs this close tie
constexpr double kLargeViol = 0.001;  // violation of a large cut
constexpr double kLargeViolImp = 1e-4;// ... when the incumbent improved in the round
constexpr double kDropTol = 1e-10;    // coefficients the funnel drops

// The library's simple enumerator behind the hooks: its structure test
// decides whether a model suits it, and it searches the completions of the
// integer bounds the round fixed, steered by the relaxation point.
int enumerator_suits(bnbdata *bnb, void *) {
  // Its row tests read the row activity bounds: without them it proves nothing.
  if (!bnb->lp.row_nmin) return 0;
  std::vector<int> list(static_cast<size_t>(bnb->lp.n) + 1), rows(static_cast<size_t>(bnb->lp.m) + 1);
  int nfree = 0;
  return bnb_check_if_simple_enum(bnb, &nfree, list.data(), rows.data());
}
int enumerator_run(bnbdata *bnb, const double *x, int *complete, void *) {
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  std::vector<int> iw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  std::vector<double> dw(static_cast<size_t>(3 * (n + m) + 2 * nint + 10));
  int found = 0;
  const int rc = bnb_simple_enumerator(bnb, x, nullptr, &found, iw.data(), dw.data(),
                                       static_cast<int>(iw.size()), static_cast<int>(dw.size()), 0,
                                       0, nullptr, nullptr, nullptr, nullptr);
  *complete = found == 1;
  return rc;
}
const enum_bin_hooks kLibraryHooks{enumerator_suits, enumerator_run, nullptr};

// Without a relaxation point there is nothing to fix: said once per search.
void note_no_point(bnbdata *bnb) {
  if (bnb->missing_noted & MISSING_ENUM_POINT) return;
  bnb->missing_noted |= MISSING_ENUM_POINT;
  if (bnb->model->BandBPam_ && bnb->model->BandBPam_->mip_printlevel >= 1)
    ZQlogmod(bnb->model, 1, "\nBinary enumeration heuristic skipped: no relaxation point.\n");
}

struct saved_bounds {
  std::vector<int> lo, up;
};

bool unit_range(const bnbdata *bnb, int p) { return bnb->ip.iub[p] == bnb->ip.ilb[p] + 1; }

void set_int_bounds(bnbdata *bnb, int p, int lo, int up) {
  ipdata &ip = bnb->ip;
  const int j = ip.intlist[p];
  if (ip.iub[p] != up) {
    if (bnb->lp.row_nmin) lpdata_update_row_ubound(&bnb->lp, j, ip.iub[p], up);
    ip.iub[p] = up;
  }
  if (ip.ilb[p] != lo) {
    if (bnb->lp.row_nmin) lpdata_update_row_lbound(&bnb->lp, j, ip.ilb[p], lo);
    ip.ilb[p] = lo;
  }
}

// Fixes the unit-range columns at bounds (step 3); the number left open.
int fix_at_bounds(bnbdata *bnb, const double *x, saved_bounds &S, std::vector<int> &fixed) {
  ipdata &ip = bnb->ip;
  const double at = std::fmax(kAtBoundMin, bnb->inttol);
  S.lo.assign(ip.ilb, ip.ilb + ip.nint), S.up.assign(ip.iub, ip.iub + ip.nint);
  int open = 0;
  for (int p = 0; p < ip.nint; ++p) {
    if (!unit_range(bnb, p)) continue;
    const int j = ip.intlist[p];
    const int lo = ip.ilb[p], up = ip.iub[p];
    if (std::fabs(x[j] - lo) <= at) set_int_bounds(bnb, p, lo, lo), fixed.push_back(~j);
    else if (std::fabs(x[j] - up) <= at) set_int_bounds(bnb, p, up, up), fixed.push_back(j);
    else ++open;
  }
  return open;
}

// Frees fixed columns fixed against their safe direction until kWantOpen
// are open (step 4).
void free_some(bnbdata *bnb, const saved_bounds &S, std::vector<int> &fixed, int open) {
  const double *d = bnb->relax.redcost, *c = bnb->model->cost;
  while (fixed.size() > 1 && open < kWantOpen) {
    int best = -1;
    for (int t = 0; t < static_cast<int>(fixed.size()); ++t) {
      const bool lower = fixed[t] < 0;
      const int j = lower ? ~fixed[t] : fixed[t], cl = pump_colclass(bnb, j);
      if (!(lower ? pump_rises_free(cl) : pump_falls_free(cl))) continue;
      if (best < 0) { best = t; continue; }
      const int b = fixed[best] < 0 ? ~fixed[best] : fixed[best];
      const double dj = std::fabs(d[j]), db = std::fabs(d[b]);
      if (dj < db - kTie || (std::fabs(dj - db) <= kTie && std::fabs(c[j]) < std::fabs(c[b])))
        best = t;
    }
    if (best < 0) return;
    const int j = fixed[best] < 0 ? ~fixed[best] : fixed[best], p = bnb->ip.intmap[j];
    fixed[best] = fixed.back();
    fixed.pop_back();
    set_int_bounds(bnb, p, S.lo[p], S.up[p]);
    ++open;
  }
}

void restore_all(bnbdata *bnb, const saved_bounds &S) {
  for (int p = 0; p < bnb->ip.nint; ++p) set_int_bounds(bnb, p, S.lo[p], S.up[p]);
}

// Whether the cut of violation viol is filed (step 8).
bool worth_filing(double viol, bool improved, double abscuttol) {
  const bool large = (improved && viol > kLargeViolImp) || viol > kLargeViol;
  if (large) return abscuttol <= 0 || viol > abscuttol;
  return abscuttol > 0 && viol > abscuttol;
}

// Re-solve with the new cut (step 11); false when the call must end.
bool resolve(bnbdata *bnb, int *err, int *outcome) {
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) *outcome = 1;
  else if (st == RLX_UNBOUNDED) *outcome = -1;
  else if (st == RLX_UNDECIDED) return *outcome = -1, *err = ZQERR_NUMERIC_INSTABILITY, false;
  else if (st == 25) return *err = ZQERR_NUMERIC_INSTABILITY, false;
  else if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT)
    return *err = st, false;
  if (*outcome == 0 && (st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_UNRELIABLE))
    solution_load(&bnb->relax, bnb, 0, nullptr);
  return true;
}

}  // namespace

enum_cut enum_exclusion_cut(const std::vector<int> &fixed, const int *ilb, const int *intmap) {
  enum_cut c;
  int nup = 0;
  double shift = 0;
  for (int e : fixed) {
    const bool lower = e < 0;
    const int j = lower ? ~e : e;
    const double lo = ilb[intmap[j]];
    c.ind.push_back(j);
    c.val.push_back(lower ? -1.0 : 1.0);
    shift += lower ? -lo : lo;
    nup += !lower;
  }
  c.rhs = nup - 1 + shift;
  return c;
}

int bnb_enum_bin_heu(bnbdata *bnb, cut_ctx *ctx, int limit, int *count, int *err, int *outcome,
                     int resolve_flag, const enum_bin_hooks *hooks) {
  *err = 0, *outcome = 0;
  if (!hooks) hooks = &kLibraryHooks;
  if (!bnb || bnb->lp.is_nonlinear) return 0;
  if (!bnb->relax.x) return note_no_point(bnb), 0;
  if (!hooks->suits(bnb, hooks->data)) return 0;
  int result = 0;
  double cutoff = bnb->cutoff;
  for (;;) {
    const double *x = bnb->relax.x;
    const double round_cutoff = bnb->cutoff;
    saved_bounds S;
    std::vector<int> fixed;
    const int open = fix_at_bounds(bnb, x, S, fixed);
    if (open >= kMaxOpen) return restore_all(bnb, S), result;
    free_some(bnb, S, fixed, open);
    int complete = 0;
    const int rc = hooks->run(bnb, x, &complete, hooks->data);
    restore_all(bnb, S);
    const enum_cut cut = enum_exclusion_cut(fixed, bnb->ip.ilb, bnb->ip.intmap);
    double viol = -cut.rhs;
    for (size_t t = 0; t < cut.ind.size(); ++t) viol += cut.val[t] * x[cut.ind[t]];
    if (rc) return *err = rc, result;
    if (!complete || !ctx || !count || *count >= limit || cut.ind.empty()) return result;
    if (!worth_filing(viol, bnb->cutoff != round_cutoff, bnb->abscuttol)) return result;
    if (bnb_add_cut(ctx, limit, 1, static_cast<int>(cut.ind.size()), cut.ind.data(), cut.val.data(),
                    kDropTol, cut.rhs, count, 0, nullptr, 0, "ENUM") != CUT_FILED)
      return result;
    if ((*err = bnb_increase_work(bnb))) return 1;
    if (resolve_flag && !resolve(bnb, err, outcome)) return result;
    result = 1;
    if (bnb->cutoff == cutoff) return 1;
    cutoff = bnb->cutoff;
  }
}
