// The Gomory/MIR formula: one row over shifted terms turned into a cut.
//
// gen_gomory_cut orients the row as a >= row and tries up to three ways of
// complementing its continuous terms (modes). In each mode it prepares the
// terms (integer-like terms above half their range are complemented),
// repairs a right-hand side that is too close to zero by complementing
// single terms, picks a scale from the smallest significant coefficients and
// rounds the scaled row (cut_mir_round.cpp). A cut found is improved by
// complementation trials and coefficient strengthening (cut_gomory_improve
// .cpp), mapped back to the uncomplemented terms, divided by the common
// divisor of its integer coefficients, and accepted when violated enough.
//
// Complement marks (an index stored as ~column, its coefficient negated) and
// the orientation live only inside one call: scope guards put the caller's
// indices and coefficients back on every path.
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/fast_round.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory.h"
#include "mip/cuts/cut_gomory_impl.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;

// Puts the caller's orientation back (negated coefficients of a <= row).
struct orientation_guard {
  double *a;
  int n;
  bool negated;
  ~orientation_guard() {
    if (negated)
      for (int j = 0; j < n; ++j) a[j] = -a[j];
  }
};

// Takes every complement mark back.
struct complement_guard {
  mir_row &r;
  ~complement_guard() {
    gomory_restore_row(r);
    for (int j = 0; j < r.n; ++j) assert(r.ind[j] >= 0);
  }
};

// Whether term j takes part: its |a| and range decide, which complementing
// leaves alone.
bool live(const double *a, const double *u, int j) { return std::fabs(a[j]) > 1e-12 && u[j] > 0; }

// Continuous-term complementation rule of a mode.
bool mode_rule(int mode, double m, double y, double u) {
  if (mode == 1) return 2 * y > u;
  if (mode == 2) return (2 * y > u && m < 0) || (2 * y < u && m > 0);
  return m > 0 && y > 0;
}

// Counts of one preparation that the later steps read.
struct prep_counts {
  int strong_cont = 0;   // continuous terms kept with a positive coefficient that matters
  int unbounded_pos = 0; // positive continuous terms without a usable range
  int mode2_cand = 0;    // positive continuous terms below half their range
};

// What one preparation accumulates over the terms, held in locals while
// the terms are walked (the row's coefficients change under complementing).
struct prep_acc {
  double amax, amin, negroom, b;
  int fracflag, has_cont;
  double room = 0;  // select_scale's negative room (terms beyond the zero tolerance)
};

// The row's arrays and term facts in locals for the preparation walk (the
// facts are always at hand there: gen_gomory_cut reads them first).
struct prep_view {
  double *a;
  int *ind;
  const double *u;
  const mir_term *t;
  double feas_tol;
  double zero_tol;
  bool marked;
  // gomory_complement over the locals.
  void complement(int j, double *b) {
    *b -= u[j] * a[j];
    a[j] = -a[j];
    ind[j] = ~ind[j];
    marked = true;
  }
};

// The first mode's step for an integer-like term; true when it was
// complemented.
bool prepare_intlike(prep_view &v, prep_acc &s, int j, int mode) {
  const double m = v.a[j], u = v.u[j];
  const double y = v.t[j].y;
  // gomory_complementable of an integer-like term: an integer range.
  const bool f = 2 * y > u && 100 * std::fabs(m) * u > 1e-4 && std::fabs(m) * u < kBig &&
                 (u < kBig && distance_to_integer(u) <= 1e-9);
  if (f) v.complement(j, &s.b);
  const double c = v.a[j];
  if (c < 0) s.negroom = (u >= kBig || s.negroom >= kInf) ? kInf : s.negroom + std::fabs(c) * u;
  // select_scale's sum, in its order over the same terms.
  if (c < 0 && std::fabs(c) > v.zero_tol)
    s.room = (u >= kBig || s.room >= kInf) ? kInf : s.room + std::fabs(c) * u;
  if (mode == 1 && !s.fracflag) {
    const double ac = std::fabs(c);
    if (ac < 0.999999999999 || distance_to_integer(c) > (ac + 1) * 1e-12) s.fracflag = 1;
  }
  // (No NaN comes here: a live term's |a| exceeds 1e-12.)
  const double ac = std::fabs(c);
  if ((f ? u - y : y) > 0) s.amin = s.amin < ac ? s.amin : ac;
  return f;
}

// How a later mode treats a listed term: its continuous-term rule depends
// on the mode only through mode_rule; an integer-like term on the list was
// complemented by the first mode and is complemented again.
enum later_kind : unsigned char { kNever, kAlways, kByRule, kIntlike };

// The first mode's step for a continuous term; returns the term's kind for
// the later modes. Inlined: the accumulators then stay in registers.
__attribute__((always_inline)) inline unsigned char prepare_continuous(prep_view &v, prep_acc &s,
                                                                       int j, prep_counts &pc) {
  const double m = v.a[j], u = v.u[j];
  const double y = v.t[j].y;
  s.has_cont = 1;
  if (m > 0 && u >= kBig && y > 0) ++pc.unbounded_pos;
  if (m > 0 && u < kBig && u > 2 * y) ++pc.mode2_cand;
  unsigned char kind = kNever;
  bool flip = false;
  if (u < kInf && std::fabs(m) * u < kBig) {
    // The term is not complemented yet: a structural column has an index
    // below ncols, and only such a column has a vub (its value 0 otherwise).
    const bool vub = v.t[j].has_vub;
    const double w = v.t[j].vub;
    const bool half = 2 * y > u;
    if (100 * std::fabs(m) * u > 1e-4) {
      if (!vub || (w > 0 && y >= w))
        kind = vub && half ? kAlways : kByRule;
      else
        kind = half ? kAlways : kNever;
    } else {
      kind = vub && half ? kAlways : kNever;
    }
    flip = kind == kAlways || (kind == kByRule && mode_rule(1, m, y, u));
    if (flip) v.complement(j, &s.b);
  }
  const double c = v.a[j];
  if (c > 0) {
    s.fracflag = 1;
    if ((flip ? u - y : y) * c > v.feas_tol) ++pc.strong_cont;
  }
  return kind;
}

// A later mode's step for a listed continuous term of the given kind.
__attribute__((always_inline)) inline void later_continuous(prep_view &v, prep_acc &s, int j,
                                                            int mode, unsigned char kind,
                                                            prep_counts &pc) {
  const double m = v.a[j], u = v.u[j], y = v.t[j].y;
  const bool flip = kind == kAlways || (kind == kByRule && mode_rule(mode, m, y, u));
  if (flip) v.complement(j, &s.b);
  const double c = v.a[j];
  if (c > 0) {
    s.fracflag = 1;
    if ((flip ? u - y : y) * c > v.feas_tol) ++pc.strong_cont;
  }
}

// Term preparation of one mode; clears the enable flags of later modes.
void prepare_terms(gomory_state &g, int mode) {
  mir_row &r = g.r;
  prep_acc s{0, kInf, 0, g.b, mode == 1 ? 0 : r.fracflag, mode == 1 ? 0 : g.has_cont};
  prep_counts pc;
  assert(r.term);
  prep_view v{r.a, r.ind, r.u, r.term, r.bnb->feas_tol, r.bnb->zero_tol, false};
  const int n = r.n;
  // After the first mode the integer-like terms are taken as it left them:
  // the same complements (b moves in the same order), the same measures.
  // The later modes visit only the terms the first one lists for them.
  const bool first = mode == 1;
  if (first) {
    int *later = g.later_terms, nlater = 0;
    unsigned char *kind = g.later_kind;
    for (int j = 0; j < n; ++j) {
      if (!live(v.a, v.u, j)) continue;
      const double fa = std::fabs(v.a[j]);  // not NaN: the term is live
      s.amax = s.amax > fa ? s.amax : fa;
      if (!v.t[j].intlike) {
        kind[nlater] = prepare_continuous(v, s, j, pc);
        later[nlater++] = j;
      } else if (prepare_intlike(v, s, j, mode)) {
        kind[nlater] = kIntlike;
        later[nlater++] = j;
      }
    }
    g.nlater = nlater;
  } else {
    const int *later = g.later_terms;
    const unsigned char *kind = g.later_kind;
    // The count in a local: the complement stores could reach g.
    const int nlater = g.nlater;
    for (int i = 0; i < nlater; ++i) {
      const int j = later[i];
      if (kind[i] != kIntlike)
        later_continuous(v, s, j, mode, kind[i], pc);
      else
        v.complement(j, &s.b);
    }
  }
  if (first)
    g.amax1 = s.amax, g.negroom1 = s.negroom, g.amin1 = s.amin, g.prep_room1 = s.room;
  else
    s.amax = g.amax1, s.negroom = g.negroom1, s.amin = g.amin1, s.room = g.prep_room1;
  // The continuous terms complemented below do not enter the room.
  g.prep_room = s.room, g.prep_room_ok = true;
  if (v.marked) r.marked = true;
  g.amax = s.amax, g.amin = s.amin, g.negroom = s.negroom, g.b = s.b;
  r.fracflag = s.fracflag, g.has_cont = s.has_cont;
  if (pc.strong_cont == 0 || pc.unbounded_pos > 0 || r.n == 0) g.enabled[3] = 0;
  if (mode == 1 && pc.mode2_cand == 0) g.enabled[2] = 0;
  if (mode != 1 || !(r.bnb->feas_tol > g.negroom + g.b)) return;
  for (int j = 0; j < r.n; ++j) {
    const double a = r.a[j], u = r.u[j];
    if (mir_intlike(r, j) || !live(r.a, r.u, j) || u >= kInf) continue;
    if (!(100 * std::fabs(a) * u > 1e-4 && std::fabs(a) * u < kBig && a < 0)) continue;
    gomory_complement(r, j, &g.b);
    g.r.fracflag = 1;
  }
}

}  // namespace

void gomory_complement(mir_row &r, int j, double *b) {
  *b -= r.u[j] * r.a[j];
  r.a[j] = -r.a[j];
  r.ind[j] = ~r.ind[j];
  r.marked = true;
}

bool gomory_complementable(const mir_row &r, int j) {
  if (!mir_intlike(r, j)) return true;
  // The complement of an integer variable is integer only over an integer range.
  const double u = r.u[j];
  return u < kBig && distance_to_integer(u) <= 1e-9;
}

namespace {

// Takes term j's mark back, if it has one, by masks: the index's bits
// flipped back and the coefficient's sign bit flipped (the negation, bit for
// bit).
inline void unmark_term(int *ind, double *a, int j) {
  const int m = ind[j] >> 31;  // all ones for a marked term
  ind[j] ^= m;
  const std::uint64_t flip = static_cast<std::uint64_t>(static_cast<std::int64_t>(m)) << 63;
  a[j] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(a[j]) ^ flip);
}

}  // namespace

void gomory_restore_row(mir_row &r) {
  if (!r.marked) return;
  // Through locals: the index stores would have the row's length read again.
  // Which terms are marked is close to random, so every term is rewritten
  // by masks instead of a branch on its sign.
  const int n = r.n;
  int *ind = r.ind;
  double *a = r.a;
  for (int j = 0; j < n; ++j) unmark_term(ind, a, j);
  r.marked = false;
}

namespace {

// The thread-owned tables of a call, reached through one thread-local
// object (each thread-local variable costs a lookup of its own at every use).
struct gomory_tables {
  std::vector<mir_term> terms;
  std::vector<int> later_terms;
  std::vector<unsigned char> later_kind;
};

gomory_tables &tables() {
  thread_local gomory_tables t;
  return t;
}

constexpr int kLocalTerms = 64;  // rows up to this length keep their term list on the stack

// Takes the marks of a mode back: only listed terms are marked unless a
// term off the list was complemented.
void restore_marks(gomory_state &g) {
  mir_row &r = g.r;
  if (g.off_list || !r.marked) {
    gomory_restore_row(r);
    return;
  }
  int *ind = r.ind;
  double *a = r.a;
  const int *later = g.later_terms;
  const int nlater = g.nlater;
  for (int i = 0; i < nlater; ++i) unmark_term(ind, a, later[i]);
  r.marked = false;
}

}  // namespace

// A later mode whose prepared row is certain to give no cut: its
// right-hand side leaves nothing for the repair to do and either keeps the
// scale choice from being asked at all or fails its first test (no room
// above the feasibility tolerance, the room being the first mode's). The
// preparation's steps are taken here over the term list without touching
// the row: the right-hand side in the same order, and what the mode leaves
// for the modes after it (the fractional-row flag, the third mode's
// enable flag). True, with the mode's state as its full run leaves it,
// when the mode is certain to give nothing.
bool gomory_later_mode_barren(gomory_state &g, int mode, double rhs0) {
  mir_row &r = g.r;
  // The room the scale choice would take is the preparation's only at a
  // zero tolerance of 1e-12 or more (cal_gomory_cut).
  if (!(r.bnb->zero_tol >= 1e-12)) return false;
  const double *a = r.a, *u = r.u;
  const mir_term *t = r.term;
  const double feas_tol = r.bnb->feas_tol;
  const int *later = g.later_terms;
  const unsigned char *kind = g.later_kind;
  const int nlater = g.nlater;
  double b = rhs0;
  int fracflag = r.fracflag, strong_cont = 0;
  // One term's step of mode md: its part of the right-hand side bb, and
  // whether it keeps a positive coefficient (pos) that matters (strong).
  const auto later_step = [&](int md, int i, double &bb, int &pos, int &strong) {
    const int j = later[i];
    const double m = a[j], uj = u[j];
    if (kind[i] == kIntlike) {
      bb -= uj * m;
      return;
    }
    const double y = t[j].y;
    const bool flip = kind[i] == kAlways || (kind[i] == kByRule && mode_rule(md, m, y, uj));
    if (flip) bb -= uj * m;
    const double c = flip ? -m : m;
    if (c > 0) {
      pos = 1;
      if ((flip ? uj - y : y) * c > feas_tol) ++strong;
    }
  };
  if (mode == 3 && g.later3_known) {
    b = g.later3_b, strong_cont = g.later3_strong;
    if (g.later3_pos) fracflag = 1;
  } else if (mode == 2) {
    // The third mode's steps ride along.
    double b3 = rhs0;
    int pos3 = 0, strong3 = 0;
    for (int i = 0; i < nlater; ++i) {
      later_step(2, i, b, fracflag, strong_cont);
      later_step(3, i, b3, pos3, strong3);
    }
    g.later3_known = true, g.later3_b = b3, g.later3_pos = pos3, g.later3_strong = strong3;
  } else {
    for (int i = 0; i < nlater; ++i) later_step(mode, i, b, fracflag, strong_cont);
  }
  const double amin = g.amin1;
  const bool repairs =
      amin < kInf && 2 * r.n < g.work_len && std::fabs(b) < 0.001 && !(mode == 3 && g.has_cont);
  if (repairs) return false;
  const bool scales = amin < kBig && std::fabs(b) > 1e-4;
  if (scales && !(feas_tol >= b + g.prep_room1)) return false;
  // The state the full run leaves.
  r.fracflag = fracflag;
  if (strong_cont == 0 || r.n == 0) g.enabled[3] = 0;
  g.amax = g.amax1, g.amin = amin, g.negroom = g.negroom1, g.b = b;
  g.prep_room = g.prep_room1, g.prep_room_ok = true;
  g.off_list = false;
  g.cut_sense = 0, g.viol_known = false, g.reducible = 0;
  return true;
}

bool gomory_run_mode_full(gomory_state &g, int mode, double rhs0) {
  mir_row &r = g.r;
  g.b = rhs0;
  g.off_list = false;  // every mode starts from the unmarked row
  g.may_prove_unviolated = g.minviol >= 0 && !(mode == 1 && g.single_pass);
  g.held_unviolated = false;
  prepare_terms(g, mode);
  repair_rhs(g, mode);
  g.cut_sense = 0;
  g.viol_known = false;
  g.reducible = 0;
  bool allint = false;
  if (g.amin < kBig && std::fabs(g.b) > 1e-4) allint = cal_gomory_cut(g);
  if (g.cut_sense != 0 && allint) try_comple_gomory_cut2(g);
  if (g.reducible && g.work_len >= 2 * r.n && mode == 1 && g.has_cont) cal_coef_gomory_cut(g);
  if (g.cut_sense != 0) {
    // Most cuts here are not violated at all: those that are certain to
    // stay so are dropped before the mapping (with no cut the caller reads
    // nothing of the cut array).
    if (!(mode == 1 && g.single_pass) && gomory_cut_fails(g)) {
      restore_marks(g);
      g.cut_sense = 0;
      return false;
    }
    improve_gomory(g);
    const double v = zqcoff_lval(r, -1, g.cut, g.cut_rhs);
    if (v > g.minviol || (r.n == 1 && v > 0) || (mode == 1 && g.single_pass)) return true;
    g.cut_sense = 0;
  } else {
    restore_marks(g);
  }
  return false;
}

namespace {

// One mode: preparation, repair, rounding and improvements, or nothing for
// a later mode certain to give no cut. True when a cut was accepted (in
// g.cut / g.cut_rhs).
bool run_mode(gomory_state &g, int mode, double rhs0) {
  if (mode > 1 && gomory_later_mode_barren(g, mode, rhs0)) return false;
  return gomory_run_mode_full(g, mode, rhs0);
}

// Whether the point lies in the convex hull of the row's mixed-integer set
// X = {v : sum a v >= rhs, 0 <= v <= u, v integral on the integer-like
// terms}, by a sufficient test: every vertex of the box that rounds each
// fractional integer-like value down or up satisfies the row. The point is
// the mean of those vertices when each value is rounded up with the
// probability of its fraction, independently, so it lies in conv(X) and no
// inequality valid for X cuts it off. The least activity over the vertices
// is the point's activity less, for each fractional term, a times its
// fraction (a > 0) or |a| times the rest to the next integer (a < 0).
// Every cut the formula builds is valid for X: its roundings read nothing
// but the row, its ranges and which terms are integer-like, except where a
// term has an implied variable bound or a least positive value above one
// (such rows are not tested). False as well for a value outside its range
// or whose round-up passes it, for a coefficient the zero tolerances of
// the formula could read either way, and for a margin within the rounding
// of the sums.
bool point_in_row_hull(const mir_row &r, double rhs) {
  const mir_term *t = r.term;
  const double *a = r.a, *u = r.u;
  const int n = r.n;
  if (!(r.bnb->zero_tol <= 1e-9)) return false;
  double act = -rhs, loss = 0, mag = std::fabs(rhs);
  for (int j = 0; j < n; ++j) {
    const double aj = a[j], uj = u[j];
    // The formula drops a term without a positive range (its value is 0).
    if (aj == 0.0 || !(uj > 0)) continue;
    const double fa = std::fabs(aj), y = t[j].y;
    if (!(fa > 1e-9) || t[j].has_vub || t[j].split) return false;
    if (!(y >= 0 && y <= uj) || !(uj < kInf)) return false;
    act += aj * y;
    mag += fa * y;
    if (!t[j].intlike) continue;
    const double fl = mir_trunc_nonneg(y);  // the floor: y >= 0
    if (y == fl) continue;
    if (!(fl + 1 <= uj)) return false;
    loss += aj > 0 ? aj * (y - fl) : fa * (fl + 1 - y);
  }
  // Each sum is within n + 2 units of the last place of its magnitude.
  return act - loss > 1e-14 * (n + 4) * (mag + loss) && act - loss < kInf;
}

}  // namespace

void gen_gomory_cut_ge(const bnbdata *bnb, const cutgenar *cg, int n, double *a, const double *x,
                       const double *slack, double rhs, double eps, double minviol,
                       const double *lb, const double *u, double *cut, double *cut_rhs, int *ind,
                       int *cut_sense, double *work, int work_len, int single_pass, int strict_cont,
                       const mir_term *facts, bool hull_tested) {
  *cut_sense = 0;
  if (n < 1) return;
  gomory_state g;
  g.r = mir_row{n, ind, a, u, x, lb, slack, bnb, cg, bnb->lp.n, eps, 0.0, 0};
  // The rounding reads each term's column facts many times over (every
  // mode, scale and trial); they are read once here.
  // The slicing hands over the facts it read for all its generators. Its
  // rows are mostly short: their later-mode term list then lives on the
  // stack, and the thread's tables are not looked up at all.
  int later_local[kLocalTerms];
  unsigned char kind_local[kLocalTerms];
  if (facts && n <= kLocalTerms) {
    g.later_terms = later_local;
    g.later_kind = kind_local;
  } else {
    gomory_tables &T = tables();
    if (!facts) {
      if (T.terms.size() < static_cast<size_t>(n)) T.terms.resize(n);
      mir_fill_terms(g.r, T.terms.data());
      facts = T.terms.data();
    }
    if (T.later_terms.size() < static_cast<size_t>(n)) T.later_terms.resize(n);
    if (T.later_kind.size() < static_cast<size_t>(n)) T.later_kind.resize(n);
    g.later_terms = T.later_terms.data();
    g.later_kind = T.later_kind.data();
  }
  g.r.term = facts;
  // A cut must be violated by more than a minimal violation above 0: none
  // is when the point lies in the hull of the row's mixed-integer set.
  if (minviol > 0 && !single_pass && n >= 2 && !hull_tested && point_in_row_hull(g.r, rhs)) return;
  complement_guard cgd{g.r};
  g.cut = cut, g.work = work, g.work_len = work ? work_len : 0;
  g.minviol = minviol, g.single_pass = single_pass, g.strict_cont = strict_cont;
  bool found = false;
  for (int mode = 1; mode <= 3 && !found; ++mode) {
    if (!g.enabled[mode]) continue;
    found = run_mode(g, mode, rhs);
    if (found) break;
    if (!g.has_cont || (mode == 1 && single_pass) || n > 1000) break;
  }
  if (!found) return;
  *cut_rhs = g.cut_rhs;
  *cut_sense = -1;
}

void gen_gomory_cut(const bnbdata *bnb, const cutgenar *cg, int n, double *a, const double *x,
                    const double *slack, double rhs, double eps, double minviol, const double *lb,
                    int sense, const double *u, double *cut, double *cut_rhs, int *ind,
                    int *cut_sense, double *work, int work_len, int single_pass, int strict_cont,
                    const mir_term *facts) {
  *cut_sense = 0;
  if (n < 1) return;
  orientation_guard og{a, n, sense == 1};
  if (og.negated) {
    for (int j = 0; j < n; ++j) a[j] = -a[j];
    rhs = -rhs;
  }
  gen_gomory_cut_ge(bnb, cg, n, a, x, slack, rhs, eps, minviol, lb, u, cut, cut_rhs, ind, cut_sense,
                    work, work_len, single_pass, strict_cont, facts);
  if (*cut_sense == 0 || !og.negated) return;
  for (int j = 0; j < n; ++j) cut[j] = -cut[j];
  *cut_rhs = -*cut_rhs;
  *cut_sense = 1;
}
