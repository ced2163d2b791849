// The dual simplex: a three-phase method (auxiliary problem, ordinary dual,
// artificial bounds) on the primal's work record `pglp`, with Harris and
// bound-flipping ratio tests, dual steepest-edge row weights and a row-wise
// matrix copy partitioned nonbasic-first.
//
// One run is one call of `dsimplex`; it leaves its outcome in `xstat` of the
// record (PXSTAT_*) and returns 0 normal, 2 out of memory, 3 numerical
// failure, 9 interrupted. XSTAT_SWITCH asks the caller to continue with the
// primal on the same record.
//
// The state only the dual needs (weights, cost shifts, the partitioned row
// copy, the ratio-test queues, the candidate list of infeasible rows) lives
// in `dual_work`, set up at the start of a run, so an iteration allocates
// nothing; the storage of its arrays and the row copy as built stay on the
// record for its next run (`dual_keep`).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "simplex/primal.h"

enum { DPHASE_NONE = 0, DPHASE_AUX = 1, DPHASE_ORD = 2, DPHASE_ART = 3 };

// Row-weight rules of the leaving-row choice.
enum { DNORM_UNIT = 0, DNORM_DSE = 1, DNORM_MONOTONE = 3, DNORM_ROWLEN = 4 };

// Bits of the dual's own per-run flags.
enum { DFLAG_ARTBOUND = 0x1 };

// Bit of the record's `spxflags` the dual sets when a run has ended: the
// host's cutoff applies to the first dual run on a record only, and the
// host's setting itself is never changed.
enum { DSPX_CUTOFF_USED = 0x40000000 };

// One entry of the row-wise copy in its general form: variable and value
// side by side (12 bytes, the value unaligned), so the pivot row reads each
// row as one short stream.
struct __attribute__((packed, aligned(4))) dual_row_entry {
  int col;
  double val;
};
static_assert(sizeof(dual_row_entry) == 12);

struct dual_known;

struct dual_work {
  pglp *p = nullptr;
  int m = 0, n = 0, N = 0;

  // ---- row-wise copy over all n+m variables, nonbasic entries first --------
  std::vector<int> rbeg;  // m+1
  std::vector<int> rnnb;  // m: nonbasic entries leading each row
  // The entries by row position, in one of two forms. Packed (rcolbits > 0)
  // when the matrix holds few distinct values: 32 bits an entry, the
  // variable in the low rcolbits bits and the index of its value in `rvals`
  // above, a third of the bytes of the general form in `rdat`. The rows a
  // pivot row visits lie scattered over the copy, and the factor solves
  // push it out of the cache between pivot rows: its size is what they pay.
  std::vector<std::uint32_t> rpk;
  std::vector<double> rvals;
  int rcolbits = 0;
  // Sized uncleared by each build, which writes every entry.
  scratch_vec<dual_row_entry> rdat;
  scratch_vec<int> rent;  // per row position: index of the entry in the column-wise copy
  scratch_vec<int> rpos;  // per column entry: its row position

  // ---- bounds, right-hand side and costs of the phase ------------------------
  std::vector<double> lbw, ubw;        // bounds in force (auxiliary ones in phase 1)
  // 1 where the bounds in force are equal: such a variable never enters.
  // One byte read by the candidate pass of every pivot row instead of both
  // bounds; refreshed wherever lbw and ubw are set (dual_sync_wfixed).
  std::vector<unsigned char> wfixed;
  // The same bounds of the basic variable at each basis position, so the row
  // marks of a long pivot column read them in the order of the basic values
  // instead of through the heading, both from one cache line. Refreshed with
  // the bounds and at every full row scan, one position at a pivot.
  struct bounds {
    double lo, hi;
  };
  std::vector<bounds> bpos;
  std::vector<double> rhsw;            // right-hand side in force (0 in phase 1)
  std::vector<double> cshift;          // cost shifts over n+m
  // The storage's cost shifts and tau are all +0.0: the run that used them
  // last ended with no shift in force (each shift made sets pertflag, and
  // only the removal of all of them, to +0.0 each, clears it) and the
  // storage loan of dsimplex cleared tau (`shifts_set`: this run set them
  // for itself), so the next run on the record takes them as they are.
  bool shifts_clean = false;
  bool shifts_set = false;

  // ---- dual row weights per basis position -----------------------------------
  std::vector<double> dnorm;
  int dnormmode = DNORM_DSE;

  // ---- pivot row, row of the inverse, pivot column, flips --------------------
  std::vector<double> alphar;  // dense over n+m, zero between uses
  std::vector<int> arind;
  std::vector<char> armark;  // sized for the run, never read by it
  int artop = 0;
  std::vector<double> rho;  // dense over m
  std::vector<int> rhoind;
  int rhotop = 0;
  // The sum of rho's squares in list order, taken by the pivot row's pass
  // over rho; valid while `rhonorm_ok` (a new or cleared rho drops it).
  double rhonorm2 = 0;
  bool rhonorm_ok = false;
  // The storage's alphar, rho, aq and dx are all zero: the storage loan of
  // dsimplex cleared their listed entries when the run that used them ended
  // (`pivrow_set`: this run set them for itself), so the next run on the
  // record takes them as they are.
  bool pivrow_clean = false;
  bool pivrow_set = false;
  std::vector<double> aq;  // dense over m
  std::vector<int> aqind;
  int aqtop = 0;
  std::vector<double> tau;  // dense over m (weights update)
  std::vector<double> dx;   // dense over m (basic value change of the flips)
  std::vector<int> dxind;  // rows of dx; after the flips, the rows they moved
  int dxtop = 0;           // moved rows in dxind still to be re-marked by update_rhs
  svec *sv_a = nullptr, *sv_b = nullptr;

  // ---- ratio tests -------------------------------------------------------------
  std::vector<int> cand;       // candidate variables of the current pivot row
  std::vector<double> cratio;  // their ratios d_j / a~_j
  std::vector<double> calpha;  // their signed entries a~_j
  int ncand = 0;
  // Least Harris bound over the `hcnt` candidates as collected, at dual
  // tolerance `htol`: the bound-flipping test's first group reads it
  // instead of a second pass over the candidates.
  double hbound = 0, htol = -1;
  int hcnt = -1;
  std::vector<int> flips;  // variables passed by the bound-flipping test
  int nflip = 0;
  // Breakpoints sorted by ratio once a pivot row passes more than one group
  // of them, and the suffix minima of their Harris bounds.
  struct breakpoint {
    double ratio, alpha;
    int j;
  };
  std::vector<breakpoint> bsort;
  std::vector<double> bsufmin;

  // ---- candidate list of infeasible rows ----------------------------------------
  std::vector<int> candlist;   // infeasible basis positions
  std::vector<int> candpos;    // position of a row in candlist, -1 when absent
  // Scratch of the passes over all variables (at most n+m entries, no
  // contents between uses): the variables whose columns a pass goes on to
  // read, listed in order by a first pass without a branch on the status.
  std::vector<int> varlist;
  // Scratch of the phase choice (no contents between uses): the statuses
  // the nonbasic variables had before it set those of phase 2, should the
  // auxiliary problem be chosen instead.
  std::vector<int> varstat;
  // The recompute asks the reduced-cost pass (nblist_want) to list, as it
  // goes, the variables the dual infeasibility scan right after it reads
  // (nonbasic, not fixed): nblist_count of them in varlist when
  // nblist_ready. Nothing moves a status or a bound in between. The phase
  // choice lists them the same way as it sets the statuses.
  bool nblist_want = false, nblist_ready = false;
  int nblist_count = 0;
  std::vector<double> infeas;  // squared violation of a row (0 when feasible)
  // '0' in the walked list, '1' feasible, '2' infeasible and waiting for the
  // next merge into the walked list, '3' rejected.
  std::vector<char> rowmark;
  std::vector<int> rejrow;
  int rejwait = 0;
  int ncinf = 0;
  // Row-choice mode: 0 walks `candlist` sorted by score (rows that became
  // infeasible since are merged in batches); 1 keeps `candlist` exact and
  // scores every listed row; 2 or more multiply each score by a random factor
  // (raised after a factorisation had to repair a singular basis, back to 1
  // after a clean one).
  int dpickrow = 0;
  // The walk of mode 0: next list position, the budget of newly infeasible
  // rows before a merge and the merges left before a refactorisation.
  int walkpos = 0;
  int rhscndmax = 20, cndleft = 20;
  int maxmerge = 0, mergeleft = 0;
  std::vector<double> dwork;  // scores by position while a sort or merge runs
  std::vector<int> iwork;     // the list being merged
  // Running mean length of the pivot columns since the last factorisation;
  // the list is walked while it stays at most m * pcolalfac.
  double pcolal = 0, pcolalfac = 0.1;
  std::vector<int> headsave;  // basis heading before a refactorisation

  // ---- per-run state -------------------------------------------------------------
  int dphase = DPHASE_NONE;
  int pertflag = 0;    // costs carry shifts
  int nshiftcost = 0;  // cost shifts made in this run
  int npertend = 0;    // perturbations ended in this run
  // The perturbation of phase 2 has just ended: the recompute that follows
  // hands a primal feasible basis with true dual infeasibilities to the
  // primal instead of going back to a dual phase.
  int pertended = 0;
  int noshift = 0;     // no more cost shifts for phase 2's dual infeasibilities
  // The phase whose bounds and right-hand side lbw, ubw and rhsw hold
  // (DPHASE_NONE while unknown); the real ones are those of DPHASE_ORD.
  int phase_bounds = DPHASE_NONE;
  // truobj and curobj are those of the values, statuses and shifts as they
  // stand: dual_objective ran in this pass of the main loop and nothing
  // has moved since.
  bool obj_valid = false;
  int usecutoff = 0;   // cutoff in force for this run (copied from the model at entry)
  double cutoffval = 0;
  int inmip = 0;
  int rescaled = 0;
  double ofactor = 1.0;
  double cepsin = 0, pvtepsin = 0;
  bool lowpvt = false;  // pivot tolerance lowered for a small entry of an infeasible row
  int ndinf = 0, ndinftrue = 0, nbasshift = 0;
  double sumdinf = 0, maxdinf = 0;
  double truobj = 0, curobj = 0;
  int nphasechg = 0;
  int pivi = -1, pivikeep = -1;
  int dirlv = -1;     // 1 leaves at its upper bound, 0 at its lower bound
  double delta = 0;   // primal infeasibility of the leaving row
  double dstep = 0;   // dual step of the iteration
  double pivcoe = 0;  // pivot row entry of the entering variable
  int totflip = 0;
  int ndegen = 0;
  int nstall = 0;  // fresh factorisations without progress
  int flags = 0;
  double last_obj = -1e300;
  int last_npinf = -1;
  double last_sumpinf = 1e300;
  // Figures of the phase-2 progress test at its last check and the best seen
  // (the counters nnoimp, nworse and badnum are the record's).
  double curobj_last = 0, curobj_best = -1e50;
  double sumpinf_last = 0, sumpinf_best = -1, sumdinf_last = 0;
  int npinf_last = 0, npinf_best = 0, ndinf_last = 0;
  int scanshift = 0;  // reduced costs the last dual infeasibility scan shifted
  // The primal infeasibility figures of compute_pinfeas, formed by the list
  // rebuild (rhssort_phase2) that comes right before it, when it scanned
  // the values.
  bool pinf_ready = false;
  int pinf_count = 0;
  double pinf_sum = 0, pinf_max = 0;
  std::vector<int> fixbas;
  int nfixbas = 0;
  // Best figures of the progress tests on the dual infeasibility sum
  // (phase 1) and the shifts and row weights kept with the record's saved
  // best basis `savebas`.
  double sumdinf_best = 1e30;
  int ndinf_best = 0;
  std::vector<double> cshiftsave, dnormsave;
  bool cshiftsave_unshifted = false;  // cshiftsave was copied with no shift in force
  // Positions whose steepest-edge weight lost its accuracy to cancellation
  // in an update; their weights are computed anew from the next factors.
  std::vector<int> dnormfix;
  // tau = B^-1 rho of the steepest-edge update, solved with the entering
  // column and scattered into `tau` until the weights are updated:
  // `taulen` positions listed in `tauind`, -1 every position, 0 none.
  std::vector<int> tauind;
  int taulen = 0;
  // tau came out much denser than the pivot column: getcol solves the
  // column first and tau only when the column needs it.
  bool tau_split = false;

  // ---- best rows of the full-scan row choice ------------------------------------
  // In mode 1 the best scores of the last full scan are kept in `pickset`;
  // every row outside it ranked at most (`pickthr`, `pickthr_row`) then, in
  // the choice's order (larger score, then lower row). Rows whose score may
  // have changed since (violation or weight) are listed in `picktouch` and
  // join the set when they score above the threshold, so that a choice scans
  // the set alone while its best stays above the threshold.
  std::vector<int> pickset;            // rows of the kept set
  std::vector<char> inpick;            // 1 for a row in pickset
  std::vector<int> picktouch;          // rows whose score changed since the last choice
  std::vector<char> intouch;           // 1 for a row in picktouch
  std::vector<std::pair<double, int>> pickbuf;  // scores of a full scan
  double pickthr = 0;                  // best score outside the set at the last scan
  int pickthr_row = 0;                 // and its row
  int pickvalid = 0;                   // the set and threshold hold

  // ---- set-up of the run -----------------------------------------------------------
  // The partition of the row copy was made for the statuses as they are and
  // no pivot has moved it since: the first factorisation, when it keeps the
  // heading, leaves it as it is.
  bool nnb_fresh = false;
  // 1 for each variable whose entries the partition holds in front (the
  // statuses it was last made or kept in step for), valid while nnb_known.
  // A refactorisation compares it with the statuses in one pass over the
  // variables: when nothing changed outside the pivots, which keep the
  // partition in step, the whole copy is not read again.
  std::vector<unsigned char> nnbfront;
  bool nnb_known = false;
  // The positions of the row copy the swaps of this run have moved since
  // dual_build_rows took or made the record's kept copy, `nmoved` of them
  // (a position may be listed twice), the two of each swap side by side in
  // the order made, with room for a quarter of the entries. While
  // `moves_listed` holds, the copy is the kept one with only these
  // positions changed, and the next run on the record puts back those (or
  // undoes the swaps) instead of copying the whole kept copy; a run that
  // moves more positions than the room gives the list up. `moves_trusted`
  // is set by the storage loan of dsimplex alone, when it hands a run the
  // storage a run on the same record left: a copy changed in any other way
  // is never put back from the list.
  std::vector<int> moved;
  int nmoved = 0;
  bool moves_listed = false;
  bool moves_trusted = false;
  // The listed moves are those since the record's kept partition of
  // generation `split_gen` was made or put back (dual_keep::split_valid),
  // not since the copy as built.
  bool moves_from_split = false;
  unsigned split_gen = 0;
  // The pairs of positions a partition from the kept sides trades, as made
  // for the kept sides of generation `pairs_gen`.
  std::vector<int> pairbuf;
  unsigned pairs_gen = 0;
  // Room the next pairs are made in while the last ones are read.
  std::vector<int> pairspare;
  // The kept entry whose basic and nonbasic values dual_rhs_fresh has just
  // left in the record (taken from it or kept in it), and the one whose
  // costs dual_redcost_fresh has just found or made the record's; null
  // otherwise.
  dual_known *xb_entry = nullptr;
  dual_known *rc_entry = nullptr;
  // Whether the recompute of this pass keeps its values in a new entry
  // (lookups of kept entries run either way): not after the routine
  // refactorisations of a run outside a tree search (eta file full or
  // grown, list merges or factor space used up), whose headings no later
  // recompute meets again. Their copies would cost three passes over the
  // variables at every refactorisation of a large model.
  bool keep_new = true;
};

// What the dual keeps on its record between runs. Tree searches re-solve
// the same record thousands of times with a few bounds changed and a few
// dozen pivots each, so building the row copy and allocating the run's
// arrays would otherwise cost more than the pivots.
//  - The row copy in its built order, before any partition, with the
//    columns it was built from (the record's arrays, identified by their
//    storage and sizes) and the form asked for, kept once a second run
//    builds it (a single solve pays neither its copy nor its memory), or
//    at the first build of a run in a tree search. A
//    run on the same columns
//    starts from a copy of it; the partition for the run's statuses then
//    comes out as a fresh build gives it, entry for entry, so the pivots
//    are the same.
//  - The storage of the arrays every run sizes anew (`spare`): a run takes
//    it over and gives it back at its end; their contents are set at the
//    start of each run as for a new record.
// Values a recompute made right after a factorisation, kept for the next
// recompute on a factorisation of the same heading (a node re-solved from
// the basis it was solved from, a strong-branching trial put back on the
// node's basis): the factors are then those of the same heading made with
// the same threshold and pivot search, and from the same inputs (costs, or
// the bounds and right-hand side the nonbasic values come from) the solves
// and sums give these values bit for bit. Each part holds its inputs and is
// taken only when they match the record's exactly.
struct dual_known {
  bool valid = false;  // head, thr and cand describe a factorisation
  std::vector<int> head;
  double thr = 0;
  int cand = 0;
  unsigned use = 0;  // last use, for the choice of the entry to replace
  // compute_redcost with no cost shifts: its costs, multipliers, reduced
  // costs and norms.
  bool rc = false;
  std::vector<double> cost, dual, dj;
  double cbnorm = 0, ynorm = 0;
  // compute_rhs: the value of every variable it read (0 for a basic one),
  // as bits, the right-hand side and the basic values.
  bool xb = false;
  std::vector<std::uint64_t> xn;
  std::vector<double> rhs, xbv;
  // dual_objective on the kept basic and nonbasic values (xb), with the
  // kept costs (rc) and no cost shifts: both objectives and the objective
  // factor and constant they were formed with. Dropped whenever the kept
  // values or costs are made anew.
  bool obj = false;
  double truobj = 0, curobj = 0, oscale = 0, objconst = 0;
  // The solution install's test of the kept costs (the first `tame_len`)
  // and multipliers: 1 when each is zero or of a moderate exponent, 0 when
  // not, -1 when not yet made. A function of the kept arrays alone, so it
  // is dropped wherever they are kept anew.
  signed char tame = -1;
  int tame_len = 0;
};

struct dual_keep {
  const int *colind = nullptr;
  const int *rowcol = nullptr;
  const double *rowval = nullptr;
  int m = -1, N = -1, nz = -1;
  bool packed_allowed = false;
  bool valid = false;
  int builds = 0;  // copies built on this record's columns
  std::vector<int> rbeg;
  scratch_vec<int> rent, rpos;
  std::vector<std::uint32_t> rpk;
  std::vector<double> rvals;
  scratch_vec<dual_row_entry> rdat;
  int rcolbits = 0;
  // The sides of the last partition made from the kept copy, while
  // `sides_valid`: per variable (1 in front), per entry of the copy as built
  // (one bit by position, set in front) and per row the count in front. The
  // next partition brings them up to date through the columns whose side
  // changed, and finds each row's entries to trade from the bits.
  std::vector<unsigned char> side;
  std::vector<std::uint64_t> sidebits;
  std::vector<int> nfront;
  bool sides_valid = false;
  // While `touched_valid`: per row 1 when the side of one of its entries
  // changed since the pairs of generation `pairs_gen` were made (0: the
  // row's pairs are those again).
  std::vector<unsigned char> touched;
  bool touched_valid = false;
  // The pairs the last partition from these sides traded, `pairs_len`
  // entries of the storage's pairbuf while it holds generation `pairs_gen`
  // (-1: none): a partition whose sides did not change trades them again.
  int pairs_len = -1;
  unsigned pairs_gen = 0;
  // The last partition made from the kept sides, while `split_valid`, of
  // generation `split_gen`: a run whose sides are those kept starts from
  // it, which is entry for entry what the trades of that partition would
  // give again. No copy of it is kept: the storage the run on it left holds
  // it but for the swaps that run listed, undone in turn from the last
  // (each is its own inverse); storage that lists no such swaps gets the
  // copy as built and the trades of the partition's pairs. Dropped with the
  // sides and whenever the copy is kept anew.
  bool split_valid = false;
  unsigned split_gen = 0;
  // The generation of the pairs whose trades made it.
  unsigned split_pairs_gen = 0;
  dual_work spare;
  // Two headings: the one a run starts from and the one it ends on, so that
  // both a dive (the next run starts where this one ended) and a round of
  // trials (each starts from the node's basis) find theirs.
  dual_known known[2];
  unsigned known_clock = 0;
};

// ---- kept recompute values (dual_known.cpp) -----------------------------------
// Forgets every entry (the record's matrix changed in place).
void dual_known_clear(dual_keep *k);
// The reduced costs and multipliers of compute_redcost on the factorisation
// just made: taken from the kept entry when its inputs match (true), else
// computed and kept.
void dual_redcost_fresh(dual_work &w);
// The basic values of compute_rhs on the factorisation just made, likewise.
void dual_rhs_fresh(dual_work &w);
// dual_objective right after dual_rhs_fresh on the same factorisation:
// taken from the kept entry when the values, costs and objective factors
// are the ones it was formed from and no cost is shifted, else computed
// (and kept on those terms).
void dual_objective_fresh(dual_work &w);
// The kept reduced costs that hold for the record's heading, costs and
// multipliers as they stand, for the solution install: null when none.
// The entry's memo of the install's test may be set through it.
dual_known *dual_known_for_install(const pglp *p);

// Moves the storage of the per-run arrays between a run and what its record
// keeps (in both directions the same exchange).
void dual_swap_storage(dual_work &a, dual_work &b);

// Process-wide counter of dual runs: each run takes its number from it once
// (atomically, so that runs in parallel environments never share one) and
// keeps it in its record's runno.
extern std::atomic<int> dual_runcount;

// ---- main loop (dual_main_loop.cpp) ------------------------------------------
int dsimplex(pglp *p);
int drecover(pglp *p, double *v);

// ---- start and crash basis (dual_start.cpp) ------------------------------------
int dlpini(dual_work &w, const int *start);
int dcrashbas(dual_work &w, int *coldstart);
int double_comp(const void *a, const void *b);
// The nonbasic status a variable takes at its real bounds for a reduced cost.
inline int dual_nb_status(const dual_work &w, int j, double dj) {
  const pglp *p = w.p;
  const double l = p->lb[j], u = p->ub[j], inf = p->lpinf;
  if (l == u) return -4;
  bool lf = l > -inf, uf = u < inf;
  if (!lf && !uf) return -3;
  if (lf && !uf) return -1;
  if (!lf && uf) return -2;
  return dj >= 0 ? -1 : -2;
}

// ---- row partition (dual_row_partition.cpp) ----------------------------------
// Builds the row copy, packed when the values allow it and `allow_packed`.
int dual_build_rows(dual_work &w, bool allow_packed = true);
// Variable and value of the row entry at position pos, in either form.
inline int dual_row_col(const dual_work &w, int pos) {
  return w.rcolbits ? static_cast<int>(w.rpk[pos] & ((1u << w.rcolbits) - 1)) : w.rdat[pos].col;
}
inline double dual_row_val(const dual_work &w, int pos) {
  return w.rcolbits ? w.rvals[w.rpk[pos] >> w.rcolbits] : w.rdat[pos].val;
}
void reset_nnb(dual_work &w);
// Whether the partition holds exactly the variables the statuses put in
// front (a reset_nnb would then move nothing).
bool nnb_in_step(const dual_work &w);
int row_update(dual_work &w, int enter, int leave);
int check_row(const dual_work &w);

// ---- reduced costs and phase (dual_reduced_costs.cpp) ----------------------------
void compute_redcost(dual_work &w);
void compute_dinfeas(dual_work &w);
// The phase choice after a scan of compute_dinfeas. A run whose phase is
// unchosen may leave that scan out (`scan_left_out`): the choice makes the
// bound flips of its boxed variables itself, and the scan's counts are
// formed again after the choice.
void choose_dual_phase(dual_work &w, bool scan_left_out = false);
// dj -= theta_d * alpha_r over the pivot row, which is cleared in the same
// pass (alphar zero, the list empty).
void update_redcost(dual_work &w, double theta_d);
int calc_dinfeas(const dual_work &w, double tol);
void dual_set_phase_bounds(dual_work &w, int phase);
// wfixed from lbw and ubw.
void dual_sync_wfixed(dual_work &w);
void dual_remove_shifts(dual_work &w);

// The passes of a recompute over all columns read or write vectors over the
// rows at the rows of each column, anywhere in them. From kDualFetchRows
// rows on (a vector of doubles many times the size of a core's cache) they
// fetch those entries for the column kDualFetchAhead places ahead; below,
// the entries are at hand and the fetches would only cost their
// instructions.
inline constexpr int kDualFetchRows = 1 << 17;
inline constexpr int kDualFetchAhead = 64;

// ---- primal values (dual_primal_values.cpp) ---------------------------------------
double dual_nbval(const dual_work &w, int j);
void compute_rhs(dual_work &w);
// The basic values of compute_rhs alone (into p->xb), and the row-choice
// set-up that follows them.
// With `xn`, the bits of the value each variable reads (dual_nbval) go there.
void dual_basic_values(dual_work &w, std::uint64_t *xn = nullptr);
void dual_rhs_lists(dual_work &w);
// With `fresh` right after dual_rhs_fresh, the objective through
// dual_objective_fresh.
void compute_pinfeas(dual_work &w, bool fresh = false);
// The monotone row-weight update of a pivot step (dual_update_norms in
// DNORM_MONOTONE mode) for the pass of the step over the pivot column: the
// pivot entry `arq` and the squared norm of the row of the inverse.
struct dual_norm_step {
  double arq;
  double rhonorm2;
};
// With `ns` (theta_p nonzero) the step carries the monotone weight update
// of the pivot column (dual_step_mark_rows).
void update_rhs(dual_work &w, double theta_p, double xq_new, const dual_norm_step *ns = nullptr);
void dual_apply_flips(dual_work &w);
void dual_objective(dual_work &w);

// ---- infeasible rows (dual_infeasible_lists.cpp) -----------------------------------
// Whether the dual walks the sorted list of infeasible rows while pivot
// columns are short (row-choice mode 0). Off: on the netlib set the walk
// costs about a fifth more iterations than scoring every infeasible row
// (the exact list of mode 1) and is slower overall, so every run scores in
// full; the list machinery below stays for the mode.
inline constexpr bool kDualWalkList = false;
void rhssort_phase2(dual_work &w);
void rhsmerg_phase2(dual_work &w);
int dual_walk_list(dual_work &w);
void bisort(int count, int *list, const double *score);
void dual_mark_row(dual_work &w, int i);
void dual_mark_rows(dual_work &w, const int *rows, int cnt);
// xb[i] -= step * dx[i] over rows (all but row `keep`), each row re-marked
// in the same pass. With `ns` (dx the pivot column, keep the pivot row) the
// pass also makes the monotone weight update of each row, the pivot row's
// weight set after it, as dual_update_norms would before the step.
void dual_step_mark_rows(dual_work &w, const int *rows, int cnt, const double *dx, double step,
                         int keep, const dual_norm_step *ns = nullptr);
// xb -= d over the entries of a solve result, each moved row re-marked in
// the same pass (zero entries neither move nor mark); with defer the moved
// rows are only listed in dxind (dxtop) for update_rhs to mark.
void dual_sub_mark_rows(dual_work &w, const svec *d, bool defer);
// bpos from the heading and the bounds in force.
void dual_sync_pos_bounds(dual_work &w);
void rhspar_reset(dual_work &w, int all);
int zqi_init_rhscndmax(int m, double mergefact);
int dual_row_infeasible(const dual_work &w, int i, double *viol);

// ---- row weights (dual_row_weights.cpp) ------------------------------------------
// The weight rule for ZQ_IPARAM_SPLEX_DPRICING (solves inside a MIP use the
// monotone rule).
int dual_norm_mode(int dprice, int inmip);
void dual_reset_norms(dual_work &w);
// Weights for a fresh factorisation requested for `reason`: unit on the
// slack basis; exact steepest-edge weights (one backward solve per row) at
// the start of a run from another basis, unless the run re-enters.
void dual_init_norms(dual_work &w, int reason);
void dual_update_norms(dual_work &w, double rhonorm2);

// ---- leaving row (dual_leaving_row.cpp) -------------------------------------------
int dual_find_pivi_phase2(dual_work &w);
void zqi_unreject_allrow(dual_work &w);
int dual_reject_row(dual_work &w, int r);
int dual_pick_scored(dual_work &w);
void dual_pick_drop(dual_work &w);
inline void dual_pick_touch(dual_work &w, int i) {
  if (w.pickvalid && !w.intouch[i]) {
    w.intouch[i] = 1;
    w.picktouch.push_back(i);
  }
}

// Zeroes v at the n positions listed in ind, two a round (the loop's own
// steps are half of them).
inline void dual_clear_listed(double *__restrict v, const int *__restrict ind, int n) {
  int k = 0;
  for (; k + 1 < n; k += 2) {
    v[ind[k]] = 0.0;
    v[ind[k + 1]] = 0.0;
  }
  if (k < n) v[ind[k]] = 0.0;
}

// ---- solve results (BTRAN of the pivot row, FTRAN of the entering column) ----------
// Moves a solve result into a work vector that is zero between uses and lists
// its nonzeros after the `top` already listed; returns the new count. A dense
// result (nnz < 0) is stored whole and listed by advancing over it, as its
// nonzeros follow no pattern (the list then starts afresh).
inline int dual_take_solve_result(const svec *out, int m, double *__restrict dst,
                                  int *__restrict ind, int top) {
  if (out->nnz < 0) {
    const double *__restrict val = out->val;
    top = 0;
    for (int i = 0; i < m; ++i) {
      const double v = val[i];
      dst[i] = v + 0.0;  // a -0.0 left unlisted would not read as cleared
      ind[top] = i;
      top += v != 0.0 ? 1 : 0;
    }
    return top;
  }
  // The result's arrays in locals and one loop for each place its values
  // are kept; the count a word wide while it indexes ind.
  const int *__restrict oind = out->ind;
  const int nnz = out->nnz;
  std::size_t t = static_cast<std::size_t>(top);
  const auto take = [&](const double *__restrict vals, bool by_row) {
    for (int k = 0; k < nnz; ++k) {
      const int i = oind[k];
      const double v = vals[by_row ? i : k];
      if (v == 0.0 || dst[i] != 0.0) continue;
      dst[i] = v;
      ind[t++] = i;
    }
  };
  if (out->xval)
    take(out->xval, true);
  else
    take(out->val, false);
  return static_cast<int>(t);
}

// ---- entering column (dual_entering.cpp) ---------------------------------------
int getcol(dual_work &w);

// ---- one iteration (dual_iteration.cpp) -------------------------------------------
int getrow(dual_work &w);
void dual_calc_pivrow(dual_work &w, int *dense);
int dual_ratio1_harris(dual_work &w, double *bound, int *ncand);
int dual_ratio2_harris(dual_work &w, int ncand, double bound);
int dual_collect_candidates(dual_work &w);
int dual_btran_row(dual_work &w, int r);
void dual_clear_rho(dual_work &w);

// ---- bound-flipping ratio test (dual_bound_flip.cpp) ---------------------------
int dual_ratios_long_phase2(dual_work &w);
int update_basis_swap(dual_work &w);

// ---- termination (dual_termination.cpp) -----------------------------------------
int check_terminate_phase12(dual_work &w);
int check_if_feas_ceps(const dual_work &w, double tol);
int check_un_oscal_red(const dual_work &w, double tol);
void rescale_oscale(dual_work &w, double f);
void dset_xstat(dual_work &w, int st, int line);
void dreq_wfact(dual_work &w, int reason, int line);
// Ends the perturbation of the costs: the shifts go, and the refactorisation
// for `reason` recomputes the run's figures at the true costs (where a primal
// feasible basis with dual infeasibilities left goes to the primal). Three
// ends in a run stop the shifting of phase 2's dual infeasibilities; more
// than ten hand the run to the primal.
void dual_end_perturbation(dual_work &w, int reason, int line);

// ---- progress (dual_progress.cpp) --------------------------------------------------
void check_progress_phase2(dual_work &w);
void check_progress_phase1(dual_work &w);
void dperturb(dual_work &w, int type);
// One step down of the LU pivot-candidate count, never below 2.
void dual_ratrange_step(dual_work &w);
// After a dual infeasibility scan (phases 2 and 3): perturbs when the pivots
// since the reference point were nearly all degenerate; in phase 3 it also
// answers a jump in the dual infeasibilities with smaller pivot-candidate
// counts and a smaller dual tolerance.
void check_degeneracy(dual_work &w);
void dual_tighten(dual_work &w, int with_reps);

// ---- progress tests of phases 1 and 3, pre-perturbation, best basis -------------
// (dual_progress.cpp)
void check_progress_phase3(dual_work &w, double cepsin);
// Pre-perturbation of the structural costs (ZQ_IPARAM_LP_UMODE bit 0x100):
// one draw per column in index order; columns with a finite lower bound
// take it. Returns the number of columns perturbed.
int zqi_prepert_obj(dual_work &w, double *cshift, double *dj, double ceps);
// True before the first iteration of a fresh record when the update mode
// asks the method of the run (`pord`) to pre-perturb.
int dual_is_prepert(const pglp *p);
// Copies the statuses, heading, cost shifts and row weights of the run as
// its best basis.
void dual_save_curbas(dual_work &w);
// Scales the dual tolerance by f within [cepsmin, cepsmax] (raised to
// cepsmin below it, unchanged above cepsmax); ceps0 follows.
void dual_ceps_step(dual_work &w, double f, int line);

// ---- row weights that lost their accuracy (dual_row_weights.cpp) ---------------
// Computes the weights listed in `dnormfix` exactly from the current factors
// (one backward solve each) and empties the list.
void dual_fix_norms(dual_work &w);

// ---- termination test of the artificial-bound phase (dual_termination.cpp) -----
// Limits, the cutoff, then the status decision on an empty candidate list:
// with updates in the factors a confirming refactorisation (the perturbation
// ends), on a perturbed fresh factorisation a switch or the moves of shifted
// bounded columns, else optimal or infeasible. An infeasibility found under a
// perturbation goes on with the true costs when basic variables carry
// shifts.
int check_terminate_phase3(dual_work &w);

// ---- pivot row with its ratio-test candidates (dual_iteration.cpp) -----------
// dual_calc_pivrow followed by dual_collect_candidates in one pass where the
// product allows it; the same candidates in the same order. Returns their
// count (also in `ncand`).
int dual_pivrow_candidates(dual_work &w, int *dense);
// The bound-flipping ratio test on candidates already collected (`cnt` of
// them); dual_ratios_long_phase2 collects them first.
int dual_ratios_long_cands(dual_work &w, int cnt);
// Empties `tau` as getcol left it (dual_entering.cpp).
void dual_clear_tau(dual_work &w);
