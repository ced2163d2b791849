// Row slicing: one row brought to the normal form over the current bounds,
// the cut generators chosen by the row's content and the cut-level bits run
// on it, each candidate scored and offered to the pass's best-candidate
// record, and the winner written back over the unshifted columns.
//
// Order of the generators: knapsack covers of the raw row (bit 8, unless the
// caller ran them already), then on
// the normal form lifted covers of all-binary rows (bit 8), lattice cuts
// (bit 128, never a cut), Gomory/MIR (bit 256), disjunctive cuts of
// all-integer equalities (bit 16384), coefficient reduction (bit 512), GCD
// cuts (bit 1024) and disjunctive cuts of other equalities. The normal form
// changes the caller's coefficients, point and column lower bounds in place;
// a scope guard puts them back on every path.
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_agg.h"
#include "mip/cuts/cut_cover.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kHuge = 1e28;
constexpr double kInfRange = 1e30;  // the range the normal form gives a mirrored term

enum cut_type : int {
  kLift = 1,
  kGomory = 2,
  kCoefRed = 3,
  kGcd = 4,
  kDisjunctive = 5,
  kLattice = 6
};

bool slack_turned(const bnbdata *bnb, int k, int ncols) {
  const int s = k - ncols, m = bnb->lp.m;
  if (s < m) return bnb->lp.rowtype[s] < 0;
  return cut_pool_sense(bnb->model, s - m) == 'G';
}

// Undoes the normal form on every path, and the >= form of a <= row when
// the row is left in it (*ge_form).
struct normal_form_guard {
  const bnbdata *bnb;
  double *a;
  double *x;
  const int *ind;
  const double *ranges;
  cutgenar *cg;
  int n;
  int ncols;
  bool active;
  bool *ge_form;
  double *rhs;
  void restore() {
    if (!active) return;
    active = false;
    if (*ge_form) {
      *ge_form = false, *rhs = -*rhs;
      for (int t = 0; t < n; ++t) a[t] = -a[t];
    }
    for (int t = 0; t < n; ++t) {
      const int k = ind[t];
      if (k >= ncols) {
        if (slack_turned(bnb, k, ncols)) a[t] = -a[t];
        continue;
      }
      // A mirrored term has an infinite range and a finite upper bound; a
      // shifted term with finite bounds has a finite range, however large.
      if (ranges[t] >= kInfRange && cg->col_ub[k] < kHuge && cg->col_lb[k] > -1e30) {
        a[t] = -a[t];
        x[k] = -x[k];
        cg->col_lb[k] = -1e30;
      }
    }
  }
  ~normal_form_guard() { restore(); }
};

// Everything one slicing call hands to the generators.
struct slice_call {
  cut_ctx *ctx;
  const bnbdata *bnb;
  cutgenar *cg;
  double *a;
  double *x;
  const double *slack;
  int n;
  double rhs;
  double min_score;
  double tol;
  int *ind;
  const slice_work *w;
  int ncols;
  best_cut *best;
  int eq_mode;
  // The term facts of the normal form, read once for the Gomory,
  // coefficient-reduction and GCD generators (null until then).
  const mir_term *facts = nullptr;
  // Column verdicts of the settledness test kept at the point (or null),
  // and where the test's answer on the row read as it is goes (or null).
  unsigned char *kept = nullptr;
  int *settled_out = nullptr;
  // The settledness test before the form (with or without kept verdicts)
  // already found the row, read as it came, unsettled.
  bool kept_unsettled = false;
  // The row was found before its form to hold only binary terms (every
  // range one, no slack): the lifted covers are asked of it.
  bool plain_binary = false;
  // The coefficients and right-hand side of a <= row negated for the
  // generators that work on a >= row.
  bool ge_form = false;
  // The hull test of the >= form (form_hull): -1 not taken yet, else
  // whether the point passed it, and which generators may then be left out.
  int hull = -1;
  bool hull_gomory = false, hull_coef_red = false;
};

// Brings the row to the >= form the Gomory, coefficient-reduction and GCD
// generators work on (ge) or back to its own: a <= row is negated once for
// those three when they run one after another.
void set_ge_form(slice_call &S, bool ge) {
  if (S.ge_form == ge) return;
  S.ge_form = ge;
  double *a = S.a;
  for (int t = 0; t < S.n; ++t) a[t] = -a[t];
  S.rhs = -S.rhs;
}

// Whether the point lies in the convex hull of the >= form's mixed-integer
// set X = {v : sum a v >= rhs, 0 <= v <= u, v integral on the integer-like
// terms}, by the sufficient test the Gomory formula takes at its start
// (point_in_row_hull in cut_gomory.cpp): every vertex of the box that
// rounds each fractional integer-like value down or up satisfies the row,
// with a margin for the rounding of the sums. The point is then a mean of
// points of X, and an inequality valid for X does not cut it off.
//
// The test is taken once for the three generators of the >= form, which
// read the same row, ranges and facts: the GCD cuts are valid for X (they
// read nothing but the row, its ranges and which terms are integer-like:
// relaxations by the bounds, dropped negative terms, divisions and
// roundings). The Gomory formula's cuts are, unless a term has an implied
// variable upper bound or a least positive value above one (or the zero
// tolerance is above 1e-9); the coefficient-reduction cuts are, unless a
// term has an implied upper bound's value (the scaling of a reduced term)
// or its column is in a GUB (the GUB tightening). Such a cut is then
// satisfied at the point: its score is at most 0 (a rounding of the sums
// aside, far below a positive minimal score) and the best-candidate
// record refuses it for a row of two terms or more. Those generators are
// left out; the others are run.
void form_hull(slice_call &S) {
  S.hull = 0;
  S.hull_gomory = S.hull_coef_red = false;
  const mir_term *t = S.facts;
  const double *a = S.a, *u = S.w->ranges;
  const int n = S.n;
  if (!t || !(S.min_score > 0) || n < 2) return;
  const search_view &sv = S.ctx->view;
  const int *colrow = sv.colrow_work;
  const int ncols = sv.lp->n;
  const int *ind = S.ind;
  bool implied = false, side = false;
  double act = -S.rhs, loss = 0, mag = std::fabs(S.rhs);
  for (int j = 0; j < n; ++j) {
    const double aj = a[j], uj = u[j];
    // Every generator drops a term without a positive range (its value is 0).
    if (aj == 0.0 || !(uj > 0)) continue;
    const double fa = std::fabs(aj), y = t[j].y;
    if (!(fa > 1e-9)) return;
    if (!(y >= 0 && y <= uj) || !(uj < kInfRange)) return;
    implied |= t[j].has_vub | t[j].split;
    const int k = ind[j];
    side |= t[j].vub != 0.0 || (colrow && k >= 0 && k < ncols && colrow[k] != 0);
    act += aj * y;
    mag += fa * y;
    if (!t[j].intlike) continue;
    const double fl = mir_trunc_nonneg(y);  // the floor: y >= 0
    if (y == fl) continue;
    if (!(fl + 1 <= uj)) return;
    loss += aj > 0 ? aj * (y - fl) : fa * (fl + 1 - y);
  }
  // Each sum is within n + 2 units of the last place of its magnitude.
  if (!(act - loss > 1e-14 * (n + 4) * (mag + loss) && act - loss < kInfRange)) return;
  S.hull = 1;
  S.hull_gomory = !implied && S.bnb->zero_tol <= 1e-9;
  S.hull_coef_red = !side;
}

const char *type_tag(int type) {
  switch (type) {
    case kLift: return "LIFT";
    case kGomory: return "GMRY";
    case kCoefRed: return "COFR";
    case kGcd: return "GCDC";
    case kDisjunctive: return "MIGC";
    default: return "LATC";
  }
}

// One cut type on the normal form; *score gets the candidate's score.
int gen_cuttype_cut(slice_call &S, int sgn, int type, double *score) {
  if (type < kLift || type > kLattice) return 0;
  const bnbdata *bnb = S.bnb;
  double *c = S.w->cut;
  double crhs = 0;
  int cs = 0;
  *score = 0;
  const bool ge_type = type == kGomory || type == kCoefRed || type == kGcd;
  set_ge_form(S, ge_type && sgn > 0);
  if (ge_type && S.hull < 0) form_hull(S);
  switch (type) {
    case kGomory:
      if (S.hull_gomory) return 0;
      gen_gomory_cut_ge(bnb, S.cg, S.n, S.a, S.x, S.slack, S.rhs, S.tol, S.min_score, S.cg->col_lb,
                        S.w->ranges, c, &crhs, S.ind, &cs, S.w->work, S.w->work_len, 0, 0, S.facts,
                        S.facts != nullptr);
      break;
    case kCoefRed:
      if (S.hull_coef_red) return 0;
      zqcred_ge(S.ctx->view, S.n, S.a, S.x, S.slack, S.cg->col_lb, S.rhs, 0.01, S.min_score / 2,
                S.w->ranges, c, &crhs, S.ind, &cs, S.cg, S.facts);
      break;
    case kGcd:
      if (S.hull == 1) return 0;
      zqcgcd_ge(S.ctx->view, S.n, S.a, S.w->ranges, c, S.rhs, &crhs, S.ind, &cs, S.x, S.slack,
                S.cg->col_lb, S.w->iwork, S.w->iwork_len, S.facts);
      break;
    case kLift: {
      const int n = S.n, room = S.w->ranges_cap - n;
      double viol = 0;
      if (room < n || S.w->iwork_len < 2 * n) break;
      bnb_lift_cut(S.ctx->view, n, S.ind, S.a, c, &crhs, S.rhs, S.tol, S.min_score, &cs, S.x,
                   S.slack, S.cg->col_lb, S.w->ranges, &viol, S.w->ranges + n, S.w->work,
                   S.w->work_len, sgn, S.ncols, S.w->iwork);
      break;
    }
    case kDisjunctive:
      disjunk_intcoef_eq_row_cut(S.ctx->view, S.n, S.ind, S.a, c, S.x, S.slack, S.rhs, S.cg->col_lb,
                                 S.w->ranges, S.min_score, S.tol, &crhs, &cs, S.ncols);
      if (cs != 0) break;
      gen_dis_gomory_cut_eq(S.ctx->view, S.n, S.ind, S.a, c, S.x, S.slack, S.rhs, S.cg->col_lb,
                            S.w->ranges, &crhs, &cs, S.ncols, S.cg);
      S.hull = -1;  // it may leave the row otherwise than it found it
      break;
    default:
      zqlatc(S.n, &cs);
      break;
  }
  if (cs == 0) return 0;
  // A cut of the >= form is scored as it is: over the <= row, its negation
  // sums the same products negated in the same order and scores the same.
  // Only a cut that is offered is turned back over the <= row.
  zqcoff3(S.n, cs, c, S.x, S.slack, S.cg->col_lb, crhs, S.cg->col_ub, S.ind, score, 1, 1, bnb);
  if (!(*score > 0)) return 0;
  if (S.ge_form) {
    for (int t = 0; t < S.n; ++t) c[t] = -c[t];
    crhs = -crhs;
    cs = 1;
  }
  return compare_best_cut(S.best, cs, S.n, S.ind, c, type_tag(type), crhs, *score, S.min_score,
                          bnb->zero_tol, bnb->inttol, S.cg->col_lb, S.cg->col_ub, S.x,
                          S.w->ranges, S.ncols, 0, S.ctx);
}

// Counts of the row that choose the cut types.
struct row_content {
  bool has_int = false;   // some term integer
  int nonbin = 0;         // slack, continuous and non-binary integer terms
  int nlinked = 0;        // continuous terms with an active implied upper bound on the row's side
  bool all_int = true;    // every term integer
  bool may_link = false;  // a continuous column linked above and below to one literal
};

// Whether column k is integer for the counts of the slicing.
inline bool slice_int_col(int k, int map_cap, const int *intmap, int flag_cap,
                          const int *colflags) {
  return (k < map_cap && intmap[k] >= 0) || (k < flag_cap && (colflags[k] & 8));
}

// Whether some integer term has a coefficient other than +-1 (the normal
// form only turns coefficients round, so the row reads the same before
// and after it). Asked only of a row with a huge right-hand side.
bool has_nonunit_integer(const slice_call &S) {
  const ipdata &ip = S.bnb->ip;
  const int *colflags = S.bnb->lp.colflags;
  const int flag_cap = colflags ? S.ncols : 0;
  for (int t = 0; t < S.n; ++t)
    if (slice_int_col(S.ind[t], ip.map_cap, ip.intmap, flag_cap, colflags) &&
        std::fabs(S.a[t]) != 1.0)
      return true;
  return false;
}

// Whether structural column k is linked above and below to one literal
// and may take part as such (row_content::may_link), read without a
// branch.
inline bool may_link_col(const int *ivub, const int *ivlb, const unsigned char *col_flags, int k) {
  const int l = ivub[k];
  return (l > 0) & (ivlb[k] == l) & !(col_flags[k] & 2);
}

// Whether some structural term of the row is linked above and below to
// one literal (row_content::may_link). Out of line: its one caller is in
// the slicing's hot path, which runs better without the loop in it.
__attribute__((noinline)) bool some_may_link(const slice_call &S) {
  const cutgenar *cg = S.cg;
  const int ncols = S.ncols, n = S.n;
  const int *ind = S.ind;
  const int *ivub = cg->ivub_link, *ivlb = cg->ivlb_link;
  if (!ivub || !ivlb || ncols <= 0) return false;
  const unsigned char *col_flags = cg->col_flags;
  // Whether a term is linked follows no pattern along a row: the verdict
  // is taken without a branch (a slack term reads column 0 and is refused
  // by its index), and only a linked term leaves the loop.
  for (int t = 0; t < n; ++t) {
    const int k = ind[t];
    const bool structural = k < ncols;
    if (structural & may_link_col(ivub, ivlb, col_flags, structural ? k : 0)) return true;
  }
  return false;
}

// The readings that do not depend on the normal form, taken before the
// form is built: whether the row has integer terms, whether all its terms
// are integer and, for a row without integer terms (the only rows it
// decides anything for), whether some column may link. Only these verdicts
// are read, so the walk stops as soon as they are settled: at the first
// integer term, when a term that is not came before it, or else at the
// first term that is not integer.
void read_integer_terms(const slice_call &S, row_content &rc) {
  const ipdata &ip = S.bnb->ip;
  const int map_cap = ip.map_cap, ncols = S.ncols, n = S.n;
  const int *intmap = ip.intmap;
  const int *colflags = S.bnb->lp.colflags;
  const int flag_cap = colflags ? ncols : 0;  // columns whose flags may be read
  const int *ind = S.ind;
  // A column that both tables cover is read without a branch on its two
  // verdicts (a set sign bit of ~intmap[k] is intmap[k] >= 0); any other
  // index is read as before.
  const int both = flag_cap < map_cap ? flag_cap : map_cap;
  auto integer = [&](int k) {
    if (k < both)
      return ((static_cast<unsigned>(~intmap[k]) >> 31) | ((colflags[k] >> 3) & 1)) != 0;
    return slice_int_col(k, map_cap, intmap, flag_cap, colflags);
  };
  int t = 0;
  while (t < n && !integer(ind[t])) ++t;
  if (t == n) {
    if (n > 0) rc.all_int = false;
    rc.may_link = some_may_link(S);
    return;
  }
  rc.has_int = true;
  if (t > 0) {
    rc.all_int = false;
    return;
  }
  int u = 1;
  while (u < n && integer(ind[u])) ++u;
  if (u < n) rc.all_int = false;
}

// The counts of the normal form: the terms that are not binary (read only
// for a row of integer terms; any other row has one) and, for a row without
// integer terms, the linked continuous terms on the row's side.
void count_form_terms(const slice_call &S, int sense, bool need_nonbin, row_content &rc) {
  if (!rc.all_int || (need_nonbin && S.kept_unsettled && !S.plain_binary)) {
    // A row the settledness test took before its form was found by
    // plain_form to hold a term that is not binary when the lifted covers
    // are asked for (unless it found them all binary), and only whether
    // there is one is read.
    rc.nonbin = 1;
  } else if (need_nonbin && S.plain_binary) {
    // plain_form read the ranges the form gives: all of them one.
  } else if (need_nonbin) {
    const int n = S.n, ncols = S.ncols;
    const int *ind = S.ind;
    const double *ranges = S.w->ranges;
    int nonbin = 0;
    for (int t = 0; t < n; ++t)
      if (ind[t] >= ncols || ranges[t] != 1.0) ++nonbin;
    rc.nonbin += nonbin;
  }
  if (rc.has_int || !rc.may_link) return;
  for (int t = 0; t < S.n; ++t) {
    const int k = S.ind[t];
    if (k >= S.ncols || S.cg->col_lb[k] != 0.0) continue;
    const int l = S.cg->ivub_link[k];
    if (l > 0 && S.cg->ivlb_link[k] == l && !(S.cg->col_flags[k] & 2) &&
        (S.a[t] > 0) == (sense > 0))
      ++rc.nlinked;
  }
}

// Whether the normal form turned a term round, or holds a term of
// unbounded range with a finite upper bound: the settledness test then
// reads the form's ranges. Without such terms the point and the bounds of
// the row's columns are as they came, and the ranges decide nothing. A
// shifted term of a finite range beyond the huge threshold is taken here
// too although its column reads as it came: that only gives up the kept
// verdicts, and the ranges test's refusal of such a term when it is linked
// is a cautious answer, never a wrong one.
bool form_turned(const slice_call &S) {
  const double *ranges = S.w->ranges, *ub = S.cg->col_ub;
  for (int t = 0; t < S.n; ++t) {
    const int k = S.ind[t];
    if (ranges[t] >= kHuge && k < S.ncols && ub[k] < kHuge) return true;
  }
  return false;
}

// Whether the normal form of the row would leave every structural term as
// it came (no term mirrored, no lower bound at or below the huge threshold,
// no finite range beyond it) and, when the lifted covers are asked for
// (lift), whether they would be refused for a term that is not binary or
// give nothing at a settled point. The ranges are those setup_lval would
// give. Such a row's settledness test reads the point and the bounds as
// they are now, and nothing before it could give a cut: the test can be
// taken before the form is built. *whole_units tells whether every
// structural term whose bounds are one apart has an integral lower bound,
// *binary whether every term is structural with a range of one.
//
// The lifted covers of a row of binary terms give nothing at a settled
// point when the terms' lower bounds are integral and the tolerance lies
// well between 1e-9 and a half: every item's shifted value (or its
// complement) is then within 1e-9 of an integer, and the rounding of the
// shift adds no more than a few units in the last place to values near 0
// or 1. The cover search takes the items at tol or more below 1 as being
// at one and starts the cover among the items between tol and 1 - tol;
// there is none, so no cover is found and no cut given (the relaxation's
// other exits give none either).
bool plain_form(const slice_call &S, bool lift, bool *whole_units, bool *binary) {
  const double *lb = S.cg->col_lb, *ub = S.cg->col_ub;
  const int n = S.n, ncols = S.ncols;
  const int *ind = S.ind;
  bool nonbin = false, whole = true;
  for (int t = 0; t < n; ++t) {
    const int k = ind[t];
    if (k >= ncols) {
      nonbin = true;
      continue;
    }
    if (k < 0) return false;
    const double l = lb[k], u = ub[k];
    double range = u;
    if (l != 0.0) {
      if (l <= -kHuge) return false;
      range = u >= kHuge ? kInfRange : u - l;
      if (range >= kHuge && u < kHuge) return false;
      // The covers' items are the integer terms whose bounds are one apart.
      if (u - l == 1.0 && l != std::trunc(l)) whole = false;
    }
    nonbin |= range != 1.0;
  }
  *whole_units = whole;
  *binary = !nonbin;
  return !lift || nonbin || (whole && S.tol >= 1e-8 && S.tol < 0.5);
}

// The rounding, coefficient-reduction, GCD and disjunctive families cannot
// cut a point that is settled on the row (cut_row_settled).
bool settled_point(const slice_call &S) {
  // A row found unsettled before its form was a row whose form turns
  // nothing round (plain_form), and nothing since has changed the ranges.
  if (S.kept_unsettled) {
    if (S.settled_out) *S.settled_out = 0;
    return false;
  }
  if (S.kept && !form_turned(S)) {
    // The form left the point and the bounds as they came: a row the
    // kept test found unsettled before the form is unsettled still.
    const bool settled =
        cut_row_settled_kept(S.ctx->view, S.cg, S.x, S.slack, S.n, S.ind, S.ncols, S.kept);
    if (S.settled_out) *S.settled_out = settled ? 1 : 0;
    return settled;
  }
  return cut_row_settled(S.ctx->view, S.cg, S.x, S.slack, S.n, S.ind, S.ncols, S.w->ranges);
}

// Writes the kept candidate back over the unshifted columns (the normal
// form is already undone).
void write_back(const slice_call &S) {
  best_cut *best = S.best;
  const bnbdata *bnb = S.bnb;
  std::memcpy(best->ind, S.ind, sizeof(int) * S.n);
  best->nnz = S.n;
  for (int t = 0; t < S.n; ++t) {
    const int k = S.ind[t];
    double &c = best->val[t];
    if (k >= S.ncols) {
      if (slack_turned(bnb, k, S.ncols)) c = -c;
      continue;
    }
    const double lb = S.cg->col_lb[k], ub = S.cg->col_ub[k];
    if (lb == 0.0) continue;
    if (lb <= -kHuge) {
      if (ub < kHuge) best->rhs -= ub * c, c = -c;
      continue;
    }
    best->rhs += lb * c;
  }
}

// Reads the facts of the normal form's terms into S.facts.
void read_facts(slice_call &S) {
  thread_local std::vector<mir_term> store;
  if (store.size() < static_cast<size_t>(S.n)) store.resize(S.n);
  // Member by member, as the slicing's own record.
  mir_row r;
  r.n = S.n, r.ind = S.ind, r.a = S.a, r.u = S.w->ranges, r.x = S.x, r.lb = S.cg->col_lb;
  r.slack = S.slack, r.bnb = S.bnb, r.cg = S.cg, r.ncols = S.bnb->lp.n, r.eps = S.tol, r.P = 0.0;
  r.fracflag = 0;
  mir_fill_terms(r, store.data());
  S.facts = store.data();
}

void raw_row_covers(slice_call &S, int sense, int row_ref, int caller) {
  const int L = S.n;
  const slice_work &w = *S.w;
  if (w.iwork_len < L + 100 || w.work_len < 8 * L) return;
  double *d = w.work;
  gen_knapsack_cover_sep(S.ctx, S.cg, S.x, L, sense, S.ind, S.rhs, S.tol, S.min_score, S.a, w.cut,
                         w.iwork, d, d + 5 * L, d + 7 * L, w.iwork_len, 5 * L, 2 * L,
                         L, S.best, 0, row_ref < 0 ? -1 : row_ref);
  (void)caller;
}

}  // namespace

void zqlatc(int, int *cut_sense) { *cut_sense = 0; }

int bnb_zqlice2(int sense, double *a, double *x, const double *slack, int nterms, double rhs,
                double min_score, double tol, int *ind, const slice_work &w, int cut_level,
                int ncols, cut_ctx *ctx, best_cut *best, int eq_mode, int gomory_first,
                int row_ref, cutgenar *cg, int caller) {
  return slice_row_kept(sense, a, x, slack, nterms, rhs, min_score, tol, ind, w, cut_level, ncols,
                        ctx, best, eq_mode, gomory_first, row_ref, cg, caller, nullptr);
}

bool slice_row_barren(const cut_ctx *ctx, const cutgenar *cg, int nterms, const int *ind, int ncols,
                      int cut_level) {
  if (nterms < 1) return false;
  // Any integer term answers (read_integer_terms takes one), and so
  // does a term that may link (some_may_link) when the linked families are
  // asked for: one walk over the terms takes both verdicts.
  const bnbdata *bnb = ctx->bnb;
  const int *colflags = bnb->lp.colflags;
  const int flag_cap = colflags ? ncols : 0;
  const int map_cap = bnb->ip.map_cap;
  const int *intmap = bnb->ip.intmap;
  const int linked_bits = CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION | CUT_LEVEL_DISJUNCTIVE;
  const int *ivub = cg->ivub_link, *ivlb = cg->ivlb_link;
  if (!(cut_level & linked_bits) || !ivub || !ivlb || ncols <= 0) {
    for (int t = 0; t < nterms; ++t)
      if (slice_int_col(ind[t], map_cap, intmap, flag_cap, colflags)) return false;
    return true;
  }
  const unsigned char *col_flags = cg->col_flags;
  // A column that both tables cover is read without a branch on its
  // verdicts (see read_integer_terms and some_may_link); any other index
  // is read as before.
  const int both = flag_cap < map_cap ? flag_cap : map_cap;
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    if (k < both) {
      if ((intmap[k] >= 0) | ((colflags[k] & 8) != 0) | may_link_col(ivub, ivlb, col_flags, k))
        return false;
      continue;
    }
    if (slice_int_col(k, map_cap, intmap, flag_cap, colflags)) return false;
    if (k < ncols && may_link_col(ivub, ivlb, col_flags, k)) return false;
  }
  return true;
}

int slice_row_kept(int sense, double *a, double *x, const double *slack, int nterms, double rhs,
                   double min_score, double tol, int *ind, const slice_work &w, int cut_level,
                   int ncols, cut_ctx *ctx, best_cut *best, int eq_mode, int gomory_first,
                   int row_ref, cutgenar *cg, int caller, unsigned char *kept, int *settled_out,
                   bool *barren_out) {
  const bnbdata *bnb = ctx->bnb;
  // Member by member: the braced form has the whole record cleared by a
  // string store first, which costs more than the stores themselves.
  slice_call S;
  S.ctx = ctx, S.bnb = bnb, S.cg = cg, S.a = a, S.x = x, S.slack = slack, S.n = nterms;
  S.rhs = rhs, S.min_score = min_score, S.tol = tol, S.ind = ind, S.w = &w, S.ncols = ncols;
  S.best = best, S.eq_mode = eq_mode;
  S.kept = kept, S.settled_out = settled_out;
  const bool lift_ok = (cut_level & CUT_LEVEL_LIFTING) != 0;
  const bool raw_covers = lift_ok && best && nterms > 0 && caller != 1;
  if (nterms < 1 || nterms > w.ranges_cap || !best) {
    if (raw_covers) raw_row_covers(S, sense, row_ref, caller);
    return 0;
  }
  row_content rc;
  read_integer_terms(S, rc);
  // The knapsack covers take their items from the integer columns alone: a
  // row without integer terms offers them nothing, and they read the row
  // only (the counts come out the same before or after them, and so does
  // the settledness test, which reads none of their work areas).
  const bool covers = raw_covers && rc.has_int;
  // Without integer terms only the families of linked continuous terms are
  // left; a row with none of those is given up before its normal form.
  const int linked_bits = CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION | CUT_LEVEL_DISJUNCTIVE;
  if (!rc.has_int && !(rc.may_link && (cut_level & linked_bits))) {
    if (barren_out) *barren_out = true;
    return 0;
  }
  // A row with integer terms whose normal form turns nothing round (and,
  // when it is all binary and the lifted covers are asked for, whose lower
  // bounds are integral: see plain_form) is tested for settledness first:
  // a settled row gives nothing, and its form need not be built (nor
  // undone). Its covers give nothing either
  // when its columns with bounds one apart have integral lower bounds: the
  // covers' items are the integer ones among them, each within 1e-9 of an
  // integer at a settled point, and so is its value shifted by an integral
  // bound; the covers take an item that near 0 or 1 (their tolerance is
  // 1e-6 or more) as settled and give up a row without a fractional item
  // before anything else. The test reads the integer columns as the covers
  // do when the view's integer data are the search's own.
  // Without kept verdicts the row is read as it is (its form would give
  // the same ranges test nothing to refuse).
  bool whole_units = false, binary = false;
  if (rc.has_int && plain_form(S, lift_ok && rc.all_int, &whole_units, &binary)) {
    const bool settled =
        kept ? cut_row_settled_kept(ctx->view, cg, x, slack, nterms, ind, ncols, kept)
             : cut_row_settled(ctx->view, cg, x, slack, nterms, ind, ncols, nullptr);
    if (settled) {
      if (covers && !(whole_units && ctx->view.ip == &bnb->ip))
        raw_row_covers(S, sense, row_ref, caller);
      if (settled_out) *settled_out = 1;
      return 0;
    }
    S.kept_unsettled = true;
    S.plain_binary = binary;
  }
  if (covers) raw_row_covers(S, sense, row_ref, caller);
  normal_form_guard guard{bnb, a, x, ind, w.ranges, cg, nterms, ncols, true, &S.ge_form, &S.rhs};
  const int ok = setup_lval(bnb, cg->col_lb, cg->col_ub, x, w.ranges, &S.rhs, 0, nterms, ind, a, 1,
                            ncols);
  if (!ok) return 0;
  count_form_terms(S, sense, lift_ok, rc);
  if (!rc.has_int) {
    if (!rc.nlinked) return 0;
    cut_level &= linked_bits;
  }
  if (std::fabs(S.rhs) > 1e8 && !has_nonunit_integer(S)) return 0;
  const int sgn = sense > 0 ? 1 : -1;
  bool found = false, gomory = false;
  double score = 0;
  if (lift_ok && rc.nonbin == 0) found |= gen_cuttype_cut(S, sgn, kLift, &score) == 1;
  if ((cut_level & CUT_LEVEL_LATTICE) && eq_mode != 0)
    found |= gen_cuttype_cut(S, 0, kLattice, &score) == 1;
  if (settled_point(S)) {
    guard.restore();
    if (!found) return 0;
    write_back(S);
    return 1;
  }
  if (cut_level & (CUT_LEVEL_GOMORY | CUT_LEVEL_COEF_REDUCTION | CUT_LEVEL_GCD)) read_facts(S);
  // Only the Gomory call or the first disjunctive one tells whether a
  // Gomory cut was found; a lifted cover found before them does not.
  if (cut_level & CUT_LEVEL_GOMORY) gomory = gen_cuttype_cut(S, sgn, kGomory, &score) == 1;
  if ((cut_level & CUT_LEVEL_DISJUNCTIVE) && eq_mode == 2 && !gomory)
    gomory = gen_cuttype_cut(S, sgn, kDisjunctive, &score) == 1;
  found |= gomory;
  if (!(gomory_first && gomory)) {
    if (cut_level & CUT_LEVEL_COEF_REDUCTION)
      found |= gen_cuttype_cut(S, sgn, kCoefRed, &score) == 1;
    if (cut_level & CUT_LEVEL_GCD) found |= gen_cuttype_cut(S, sgn, kGcd, &score) == 1;
    if ((cut_level & CUT_LEVEL_DISJUNCTIVE) && eq_mode == 1 && (!found || score < 0.5))
      found |= gen_cuttype_cut(S, sgn, kDisjunctive, &score) == 1;
  }
  guard.restore();
  if (!found) return 0;
  write_back(S);
  return 1;
}
