// The per-call state of the Gomory/MIR formula and the steps that the mode
// loop of gen_gomory_cut runs on it. Only the formula's own files include it.
#pragma once

#include "mip/cuts/cut_gomory.h"

struct gomory_state {
  // Row and outputs (the row is set first thing by every call; the members
  // below have their starting values here, so that a call's state is set up
  // by a few stores rather than by clearing the whole record)
  mir_row r;               // the working row (indices ~c while complemented)
  double *cut = nullptr;   // [n] cut coefficients (the caller's array)
  double cut_rhs = 0;      // right-hand side of the current cut
  int cut_sense = 0;       // -1 while a cut is held, else 0
  // The held cut's scaled violation zqcoff_lval(r, -1, cut, cut_rhs) over
  // the current complements, when the step that set the cut summed it.
  double cut_viol = 0;
  bool viol_known = false;
  double *work = nullptr;  // caller's work array: best trial, then a row copy
  int work_len = 0;        // its length (0 without one)
  // Settings
  double minviol = 0;             // violation a cut must exceed
  int single_pass = 0;            // 1: mode 1 only, its cut returned as it is
  int strict_cont = 0;            // strict continuous test of the mixed rounding
  int enabled[4] = {0, 1, 1, 1};  // modes still enabled (1..3)
  // What the first mode's preparation found of the integer-like terms,
  // which every mode prepares alike (each starts from the caller's row).
  // The terms a later mode's preparation visits, in row order: the live
  // continuous terms and the integer-like terms the first mode complemented.
  int *later_terms = nullptr;  // [n]
  int nlater = 0;
  // How a later mode treats each listed term (later_kind values), found by
  // the first mode from what no mode changes.
  unsigned char *later_kind = nullptr;  // [n]
  // A term off the later list has been complemented in this mode (repair or
  // complementation trials): taking the marks back then visits every term.
  bool off_list = false;
  // amax, negroom and amin of the first mode (amax does not depend on
  // complementing at all).
  double amax1 = 0, negroom1 = 0, amin1 = 0;
  // The negative room of the integer-like terms as select_scale sums it
  // (terms with |a| above the zero tolerance), taken by the preparation:
  // valid for the first scale choice of a mode while no term has been
  // complemented since (prep_room_ok).
  double prep_room = 0, prep_room1 = 0;
  bool prep_room_ok = false;
  // The third mode's walk over the term list, taken along with the second
  // mode's by gomory_later_mode_barren (the list and the caller's row are
  // the same for both): its right-hand side, whether a term it keeps has a
  // positive coefficient, and how many of those matter.
  bool later3_known = false;
  double later3_b = 0;
  int later3_pos = 0, later3_strong = 0;
  // A cut held by the mode would be certain to fail the acceptance test
  // when the point does not violate it (a minimal violation of 0 or more,
  // no single pass): the first rounding may then be left out when it is
  // proven to give only such cuts.
  bool may_prove_unviolated = false;
  // The first rounding of this mode was left out so (no cut held): a cut
  // it would have held has a negative scaled violation.
  bool held_unviolated = false;
  // Per-mode state
  double b = 0;        // working right-hand side
  double amax = 0;     // largest |coefficient|
  double amin = 0;     // smallest |coefficient| of an integer-like term at a positive value
  double negroom = 0;  // sum |a| u over negative integer-like terms (1e30 unbounded)
  int has_cont = 0;    // the row has a continuous term
  int reducible = 0;   // an integer-like negative coefficient larger than the row can use
  double scale = 0;    // scale of the last rounding
  double mult = 0;     // doubling multiplier of the last all-integer rounding
};

// Scale chosen for a prepared row (steps shared by the first rounding and
// the coefficient strengthening).
struct scale_choice {
  double scale;   // starting scale
  int side;       // 1 positive side, 0 negative side
  int pretest;    // the scale passed the pre-test (no further scale choice)
  double E;       // sum a v over continuous terms with a positive coefficient
  int npos_cont;  // those terms
  double cap;     // largest useful coefficient (b plus the negative room)
  int reducible;  // an integer-like negative coefficient beyond the cap
  // The mixed rounding's pre-check sums over the same row and b, taken
  // along the scale choice's walk.
  mir_cont_sums sums{};
  // The sum of a v over the integer-like terms and the continuous ones
  // with a positive coefficient (|a| above the zero tolerance): close to an
  // upper bound of what mixed_rounding_unviolated must find above the
  // right-hand side.
  double act_up = 0;
};
// What the mixed rounding's pre-checks (round_cont_row) make of a row with
// the chosen scale and right-hand side b: whether they pass, the right-hand
// side B the rounding works on, the part A kept out of it (0, or negative:
// then every continuous term is divided by the fraction), the cap and the
// continuous treatment.
struct mixed_case {
  bool ok = false;
  double B = 0, A = 0, cap = 0;
  int ucont = 0;
};
mixed_case mixed_prechecks_case(const scale_choice &sc, double b, int strict);
// Whether mixed_rounding_unviolated may prove the mixed rounding of the
// chosen scale unviolated at all: false when the row's activity as the
// scale choice summed it falls short of what the proof needs by more than
// a rounding (a screen only: the proof decides).
inline bool mixed_rounding_may_prove(const scale_choice &sc, const mixed_case &mc) {
  const double B = mc.B;
  const double need = B > 0 ? cut_fmax(sc.scale, B + cut_fmin(sc.scale, B)) : 0.0;
  double have = sc.act_up;
  if (mc.ucont == 1) {
    // The negative continuous terms count as well, and their part with
    // the positive ones and the kept part must be positive.
    const double T = sc.E + sc.sums.ac - mc.A;
    if (!(T > -1e-9 * (sc.E - sc.sums.ac - mc.A))) return false;
    have += sc.sums.ac - mc.A;
  }
  return have > need - 1e-9 * (std::fabs(have) + std::fabs(B) + sc.scale);
}
// Chooses the scale of the row r (its term facts at hand) with right-hand
// side b; false: no cut. room (or null): the row's negative room of the
// integer-like terms when the caller has it (else it is summed here).
bool select_scale(mir_row &r, double b, double amax, scale_choice &sc,
                  const double *room = nullptr);
// Whether every cut the mixed rounding (round_cont_row as the pre-checks
// leave it, mc; side flag side; r.P as the scale choice left it) can make
// of r from the scale delta0 is proven not violated
// at the point, with a margin that covers the mapping back and the
// violation measure (need_cont: and it keeps a continuous term, so that it
// is never divided). False when not proven.
bool mixed_rounding_unviolated(const mir_row &r, const mixed_case &mc, double delta0, int side,
                               bool need_cont);
// Rounds r from the chosen scale into cut (best: array for the kept trial
// or null); *sense -1 with *rhs when a cut came. Returns the rounding.
mir_round round_row(mir_row &r, const scale_choice &sc, double b, double *cut, double *best,
                    int replay, double mult, int strict, int prechecks);

// Complements term j (b moves by -u a).
void gomory_complement(mir_row &r, int j, double *b);
// Whether term j may be complemented (an integer-like term needs an integer range).
bool gomory_complementable(const mir_row &r, int j);
// Takes every complement mark back (no right-hand-side change).
void gomory_restore_row(mir_row &r);

// Right-hand-side repair of a row whose b is close to zero.
void repair_rhs(gomory_state &g, int mode);
// Scale selection and rounding; sets g.cut_sense. True for an all-integer rounding.
bool cal_gomory_cut(gomory_state &g);
// Complementation trials of single integer terms after an all-integer cut.
void try_comple_gomory_cut2(gomory_state &g);
// Coefficient strengthening of negative integer coefficients.
void cal_coef_gomory_cut(gomory_state &g);
// Maps the cut back to the uncomplemented terms and divides it.
void improve_gomory(gomory_state &g);
// Whether the cut held, still over the complemented terms, is certain to
// fail the acceptance test that follows improve_gomory (a scaled violation
// above a minimal violation of 0 or more). False when that is not certain.
bool gomory_cut_fails(const gomory_state &g);

// One mode of the formula on g (its row, term facts, term list and work
// set up as gen_gomory_cut_ge does; the first mode run before any later
// one): preparation, repair, rounding and improvements. True when a cut
// was accepted (in g.cut and g.cut_rhs).
bool gomory_run_mode_full(gomory_state &g, int mode, double rhs0);
// Whether later mode `mode` (2 or 3) is certain to give no cut; when it
// is, g holds what gomory_run_mode_full would leave of the mode (the row
// untouched), and the mode need not be run.
bool gomory_later_mode_barren(gomory_state &g, int mode, double rhs0);
