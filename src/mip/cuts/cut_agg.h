// The aggregation cut families: rows that mix integer and continuous columns
// are combined with other rows until the continuous columns that sit away
// from their bounds are gone, and the row families are tried on the result.
//
// One driver call (find_mixed_agg_cuts) owns an agg_env: the pass data (the
// point, the tolerances, the filing budget) and the work areas every service
// shares, sized once per call. The aggregated row lives in the env too: its
// terms by position, a position map by column (p + 1 present at position p,
// -(p + 1) eliminated by a pivot step, 0 absent), the rows on the path and,
// with slack tracking, the multiplier of each inequality row of the path.
//
// Rows may hold slack terms (index n + i: rhs minus activity of row i) while
// the families work on them; eli_slacks_cut2 turns a candidate over slacks
// back into a cut over columns before it is filed.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "mip/cuts/cut_flow.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"

struct slice_work;
struct agg_env;

// The pivot candidates of an aggregated row ranked once for a run of
// failing pivots (see find_j_pivot_ranked).
struct pivot_rank {
  // A candidate's rank as one unsigned number, the first choice smallest:
  // the measure (larger first) above, then for a free candidate its
  // column's nonzeros (more first), then the position in the low 32 bits.
  // Free candidates come before bounded ones by their place in `order`.
  using entry = unsigned __int128;
  std::vector<entry> order;  // listed positions (deferred ones too), first choice first
  size_t count = 0;          // entries of `order` in use
  size_t next = 0;           // first entry not known to be ineligible
  bool valid = false;        // the ranking matches the row
  int retry = -1;            // the retry flag it was ranked for
  // With `tracked` set the caller notes every position whose term it
  // changes (its coefficient, its kind, its column's place, a new term)
  // from one ranking to the next: the next ranking keeps the entries of the
  // other positions, which rank as they did, and ranks the noted ones anew.
  bool tracked = false;
  bool based = false;                       // `order` holds the last ranking
  size_t nfree = 0;                         // its free entries (the first ones)
  std::vector<int> changed;                 // positions noted since
  std::vector<unsigned char> changed_mark;  // [positions] scratch, zero between uses
  std::vector<entry> fresh, merged;         // scratch of a ranking made anew
  // What a read of a valid ranking needs of the working model, set by
  // every ranking: its column count and the column starts of its
  // column-wise matrix (null without one: the read goes the long way).
  int ncols = 0;
  const int *col_starts = nullptr;
  void note(int p) {
    if (tracked) changed.push_back(p);
  }
};

// The outcomes of try_find_agg_cut on rows already tried at the point of
// the call (see try_find_agg_cut). The families read only the row, the
// point, the bounds, the links, the column marks and, for the slacks of
// pooled cuts, the pool, and they start from an empty candidate record: the
// same row tried again with the same switches ends with the same record.
// The entries hold while the count of bound changes (cut_ctx::bound_moves)
// stays as it was, and the count of filed cuts too unless the env of the
// last trial filed them since, in the same call (and, for the memo the
// dispatcher keeps over its calls, while the families' inputs stay; see
// `inputs`).
//
// The cuts an env's own driver files between its trials change none of
// the families' inputs: the rows they get hold columns and the slacks of
// model rows only, so they never read the pool; a filing grows the integer
// map past the columns and rows only; the rows used and the statistics it
// marks are not read by the families; a one-term cut that moves a bound
// counts as a bound move. The column marks the flow covers read are set by
// other families only, which run outside these drivers, and an env that
// reads the memo first compares them with its inputs.
struct agg_memo {
  struct entry {
    uint64_t hash;
    int key_at, nkey;                // key in ints / dbls: switches, level, count; then the terms
    int cut_at;                      // the candidate's terms in ints / dbls
    int nterms, nint, nunit, nint_active, nnz, sense, result;
    double rhs, score;
    char tag[16];
    // The notes of a trial made with every part on a row without slacks
    // (see agg_tried): bit 8 set when the entry holds them, then the parts
    // noted (bits 1 slicing, 2 flow cover, 4 bound substitution) and their
    // offers in `offers`, from offer_at on.
    int offer_at, nslice, nflow, ncover;
    unsigned char parts;
  };
  struct slot {
    uint32_t gen;                    // a slot of another generation is free
    int at;                          // its entry
  };
  bool on = false;                   // used by this env's callers
  int counter = -1;                  // filed cuts at the last trial
  int moves = -1;                    // bound changes the entries were made at
  const agg_env *user = nullptr;     // the env of the last trial
  const double *x = nullptr;         // the point, its count of filed cuts and
  const int *counter_at = nullptr;   // the arrays of the round
  const cutgenar *cg = nullptr;
  // A memo kept over the dispatcher's calls (cut_ctx::agg_memo_kept) also
  // holds, byte for byte, what the families read of the point, the bounds,
  // the links and the marks when its entries were made: a driver that finds
  // them changed empties it before its first use.
  const void *owner = nullptr;  // the cut context that keeps it
  std::vector<unsigned char> inputs;
  std::vector<double> slack_ub;  // the rows' slack bounds (see check_inputs)
  // The derived-bound lists of the record and the round as last seen: a
  // trial that changes them is not kept, and a list that lost an entry or
  // loosened a bound since empties the memo. A kept trial's additions found
  // their bounds in the lists at least as tight, which they stay while the
  // lists only grow and tighten: a served trial leaves them as the
  // computation would.
  std::vector<int> list_keys[2];
  std::vector<double> list_vals[2];
  uint32_t gen = 1;                  // generation of the entries in the table
  std::vector<entry> entries;
  // The keys' columns and the candidates' terms, and their coefficients:
  // the first `used` entries hold them, the rest is room (not zeroed).
  scratch_vec<int> ints;
  scratch_vec<double> dbls;
  size_t used = 0;
  std::vector<best_offer> offers;    // the noted offers of the entries
  std::vector<slot> table;           // open addressing over the hashes (size a power of 2)
  static constexpr size_t kFirstSlots = 1024;  // the table's size for a new generation
  std::vector<int> key_ind;          // the key of the row being tried
  std::vector<double> key_val;
  // The envs of the dispatcher's calls, kept with its memo for the next
  // call (agg_env_init makes a kept env answer as a fresh one). A call
  // takes its env out while it works with it and hands it back after. The
  // mixed-row walk and the mixed aggregations run one after the other and
  // take turns with the second one.
  std::shared_ptr<agg_env> walk_env, mixed_env;
  // The settledness verdicts of the columns (see agg_settle_kept), shared
  // by the envs of one dispatcher call: they all read the call's point and
  // count its filed cuts in one counter, so the verdicts one env made hold
  // for the next one while no cut is filed and no bound moves. A new
  // dispatcher call (`calls`) makes them again. `epoch` counts the times
  // they were made again: an env that found them current for its point
  // and noted the epoch need only compare the counts while it holds (its
  // point, count cell and arrays are set at agg_env_init only).
  struct verdicts {
    std::vector<unsigned char> v;     // [n] 0 not yet read, 1 settled, 2 not
    uint64_t epoch = 1;               // never 0 (an env's "none noted")
    uint64_t call = 0;                // the dispatcher call they were made in
    const double *x = nullptr;        // the point,
    const int *counter_at = nullptr;  // the count of filed cuts and its value,
    const cutgenar *cg = nullptr;     // the round's arrays and the bound moves
    int counter = -1, moves = -1, n = -1;
  };
  verdicts settle;
  uint64_t calls = 0;  // dispatcher calls begun with this memo
  // A new generation starts in a table of the first size (made again
  // before the next use), not in the room a larger one grew: the slots of
  // its lookups then lie in a few cache lines that stay warm.
  void clear() {
    entries.clear(), offers.clear(), used = 0;
    if (++gen == 0 || table.size() > kFirstSlots) table.clear();
  }
};

// ---- Pass data and work areas of one driver call ------------------------------------------------
// The row try_find_agg_cut last handed to its families, and what their
// parts that the final add_slack_cut would run again offered to the
// candidate record: the slicing of the row, its lifted flow cover and its
// first bound-substituted form. With the same row, point, bounds and pass
// they offer the same candidates again; when the record would take none of
// them, running them again leaves it as it is.
struct agg_tried {
  bool valid = false;
  int k = 0;                      // terms of the row (no zero terms)
  std::vector<int> ind;           // [k] its columns
  std::vector<double> val;        // [k] its coefficients
  double rhs = 0;
  const double *x = nullptr;      // the point
  double viol = 0;                // minimum violation of the families
  int cut_level = 0, counter = -1, moves = -1;  // family bits, cuts filed, bound moves
  bool slice = false, flow = false, cover = false;  // the parts whose offers are noted
  std::vector<best_offer> slice_offers, flow_offers, cover_offers;
};

struct agg_env {
  // Search and pass.
  cut_ctx *ctx;          // cut context (search record, working model)
  cutgenar *cg;          // cut-generator arrays of the round
  cut_stats *stats;      // counters raised by filed cuts
  best_cut *best;        // best candidate of the current row
  const double *x;       // relaxation point by column
  const double *slack;   // row slacks of the relaxation (rhs minus activity)
  double viol;           // minimum violation (the absolute cut tolerance when set)
  int cut_level;         // family bits of the round
  int limit;             // the funnel's limit (the round's budget)
  int *counter;          // cuts filed in this round
  // Settings of the current driver call.
  int pass_no;           // repeat index of the dispatcher's loop (0..3)
  int call_no;           // calls of the driver in that loop before this one
  int slack_track;       // 1: inequality rows enter with their slacks
  int agg_steps;         // aggregation steps per starting row (negative: 6)
  int agg_effort;        // longest partner row and continuous-term limit
  int relaxed;           // the last engine call took a partner from a relaxed scan (or met
                         // class rejections while retrying its pivots)
  // The aggregated row.
  int nnz;                    // terms by position
  scratch_vec<int> idx;       // [n + m + 1] columns (slack terms n + i when appended)
  scratch_vec<double> coef;   // [n + m + 1] coefficients
  double rhs;                 // right-hand side of the <= row
  std::vector<int> pos;       // [n] position map (zero between rows)
  std::vector<signed char>
      kind;  // [n + m + 1] candidate kind by position: 0 none, 1 bounded, -1 free
  std::vector<unsigned char> state;  // [n + m + 1] candidate state by position: 1 tried, 2
                                     // deferred, 4 no admissible partner row at its coefficient
  std::vector<int> path;      // rows aggregated so far, starting row first (at most 1000)
  std::vector<double> mult;   // [m] slack multipliers of the path rows (zero between rows)
  pivot_rank rank;            // the engine's ranking of the pivot candidates
  // Scratch.
  scratch_vec<int> tidx;      // [n + m + 1] trial copy of a row
  scratch_vec<double> tval;   // [n + m + 1]
  std::vector<double> dense;  // [n] dense coefficients by column (zero between uses)
  std::vector<unsigned char> cmark;  // [n] columns entered in `dense` (zero between uses)
  scratch_vec<int> ridx;      // [n + m + 1] copy of the aggregated row for the families
  scratch_vec<double> rval;   // [n + m + 1]
  scratch_vec<int> list;      // [n + m + 1] int scratch
  scratch_vec<double> sdbl;   // double work of the row slicing
  scratch_vec<double> scut;   // candidate coefficients of the row slicing
  scratch_vec<int> sint;      // int work of the row slicing
  flow_work flow;             // arc arrays of the flow cover families
  agg_memo memo;              // outcomes of the row families at this point
  agg_memo *shared_memo;      // the dispatcher's memo when it keeps one (else `memo`)
  bool inputs_checked;        // the shared memo's inputs were compared by this env
  bool memo_read = false;     // this env read a memo since agg_env_init
  agg_tried tried;            // the row the families last worked on
  // Settledness of the columns at the point (cut_row_settled_kept): in a
  // dispatcher call the verdicts shared through its memo (agg_memo::settle,
  // for the call settle_call), else the env's own, kept while the memo is
  // on, for one filed-cut count and bound-move count.
  std::vector<unsigned char> settle;  // [n]
  const double *settle_x = nullptr;
  int settle_counter = -1, settle_moves = -1;
  uint64_t settle_call = 0;
  uint64_t settle_epoch = 0;  // the shared verdicts' epoch last found current (0: none)
  // What the engine's partner admission reads of each row that stays as it
  // is over a driver call (see gen_agg_cov): the row's own tests, whether it
  // is read as an equality, whether it is tight, and its slack bound's
  // finiteness once asked. Made for the bound-move count in facts_moves;
  // a driver call keeps them over its engine calls (facts_owned), any other
  // engine call makes them for itself.
  std::vector<unsigned char> row_facts;  // [m]
  std::vector<int> admitted;             // column entries the last partner scan admitted
  std::vector<int> scan_pass;            // [m] scratch of a partner scan
  // Likewise the row tests of the flow aggregation's partner choice (see
  // find_irow_elim_j), for its two tolerances, kept over a flow driver call.
  std::vector<unsigned char> flow_facts;  // [m]
  double flow_facts_tol = 0, flow_facts_slack_tol = 0;
  int flow_facts_moves = -1;
  bool flow_facts_ready = false, flow_facts_owned = false;
  int facts_moves = -1;
  bool facts_ready = false, facts_owned = false;
  // The dimensions the work areas were last sized for (-1: never).
  int sized_n = -1, sized_m = -1;
};

// Sizes the work areas for the working model's dimensions and sets the pass
// data. An env already sized for the same dimensions keeps its arrays: the
// maps and the multipliers are zero again after every use, the rest is
// written before it is read, and what an env remembers of its last call (the
// memo, the tried row, the kept verdicts, the GUB table, the ranking) is
// dropped, so it answers as a fresh env would.
void agg_env_init(agg_env &E, cut_ctx *ctx, cutgenar *cg, cut_stats *stats, best_cut *best,
                  const double *x, double viol, int cut_level, int limit, int *counter);

// Whether E's maps, multipliers and dense scatter are all zero, as every
// use leaves them.
bool agg_env_clear(const agg_env &E);

// Whether the point is settled on the row read as it is (cut_row_settled),
// with the column verdicts kept while the memo is on.
bool agg_row_settled(agg_env &E, int nnz, const int *idx);
// The kept column verdicts at E's point (see agg_row_settled), made current
// for the filed-cut and bound-move counts: the dispatcher call's shared ones
// for an env of that call, else the env's own, null while its memo is off.
unsigned char *agg_settle_kept(agg_env &E);
// agg_settle_kept past the check of the shared verdicts an env found current.
unsigned char *agg_settle_refresh(agg_env &E);
inline unsigned char *agg_settle_kept(agg_env &E) {
  if (const agg_memo *shared = E.shared_memo) {
    const agg_memo::verdicts &S = shared->settle;
    if (S.epoch == E.settle_epoch && S.counter == *E.counter && S.moves == E.ctx->bound_moves &&
        S.n == E.ctx->view.lp->n)
      return const_cast<unsigned char *>(S.v.data());
  }
  return agg_settle_refresh(E);
}
// bnb_zqlice2 whose settledness test reads and keeps the column verdicts in
// `kept` (agg_settle_kept, for the point x; null: none kept) when the normal
// form turned no column round: the row then reads as it is, and
// *settled_out (when given) gets the answer (1 settled, 0 not); it is left
// as it was when the test did not run or read the normal form. *barren_out
// (when given) is set when the row was given up for its terms alone (no
// integer terms, and none of the linked continuous terms asked for): the
// same row gives up the same way in the other orientation and eq_mode.
int slice_row_kept(int sense, double *a, double *x, const double *slack, int nterms, double rhs,
                   double min_score, double tol, int *ind, const slice_work &w, int cut_level,
                   int ncols, cut_ctx *ctx, best_cut *best, int eq_mode, int gomory_first,
                   int row_ref, cutgenar *cg, int caller, unsigned char *kept,
                   int *settled_out = nullptr, bool *barren_out = nullptr);

// Whether slice_row_kept gives up the row (nterms terms, columns below
// ncols) for its terms alone at the cut level (see *barren_out there):
// such a row is left as it is, with the record, in either orientation.
// The terms' columns and their links decide it, not the coefficients.
bool slice_row_barren(const cut_ctx *ctx, const cutgenar *cg, int nterms, const int *ind, int ncols,
                      int cut_level);

// ---- Small services
// --------------------------------------------------------------------------------- Infeasibility
// of a row of type `type` (LPD_ROW_*) at slack s (rhs minus activity). Inline:
// the partner scans ask it of every row of a pivot column.
inline double row_pfeas(int type, double s) {
  switch (type) {
    case LPD_ROW_LE:
      return std::fmax(-s, 0.0);
    case LPD_ROW_GE:
      return std::fmax(s, 0.0);
    case LPD_ROW_EQ:
      return std::fabs(s);
    default:
      return 0.0;
  }
}
// Infeasibility of row i for the given slacks (indexed by row).
double cal_pfeas(const bnbdata *bnb, int row, const double *slack);
// Nonzeros of column j.
int m_b_get_acol_nnzj2(const bnbdata *bnb, int j);

// ---- Slack substitution and cuts from rows with slacks
// -------------------------------------------- Rewrites a candidate over columns and slacks (sense
// +1 <=, -1 >=) into a cut over columns, ascending, each once, then strengthens it. idx and val
// need room for every column the substitution brings in (n entries).
void eli_slacks_cut2(agg_env &E, double *rhs, int *nnz, int *idx, double *val, int sense);
// Tries the row families on a row that may hold slack terms and keeps the
// best candidate; with `file` set the candidate goes through slack
// substitution into the pool. -1 nothing above the threshold (or refused),
// 1 kept in E.best (file off), 2 filed.
int add_slack_cut(agg_env &E, int sense, int nnz, const int *idx, const double *val, double rhs,
                  double threshold, int both, int file, int skip_slicing);

// Row slicing of a row (which it leaves as it was) with the mixed
// families' bits; the candidate goes to E.best. 1 when E.best took it.
// *settled (when given) gets agg_row_settled of the row when the slicing
// found it out on the way, else stays as it was. *barren (when given) is
// set when the row gives nothing to the slicing in either orientation
// (see slice_row_kept), the row and the cut level left as they are.
int agg_slice(agg_env &E, int sense, int nnz, int *idx, double *val, double rhs, int eq_mode,
              int row = -1, int *settled = nullptr, bool *barren = nullptr);
// Whether agg_slice of a row with these terms, in either orientation,
// leaves the row, the record and the cut level as they are for its terms
// alone (it would not run, or slice_row_barren holds at its cut level).
bool agg_slice_barren(const agg_env &E, int nnz, const int *idx);
// Bound substitution of a copy of the row (gen_int_cov_bou, or the second
// form with use_new) in the given mode, then the slicing of the result.
// retry_new (first form, mode 0) gets whether the call in mode 1 on the
// same row could get as far as the slicing (see gen_int_cov_bou). With
// `violated` given, a result whose slack at the point over its columns
// falls below -100 times the feasibility tolerance times (|rhs| + 1) is not
// sliced, and *violated is set (it is left as it was otherwise).
int agg_cover_with_bounds(agg_env &E, int sense, int nnz, const int *idx, const double *val,
                          double rhs, int mode, int use_new, int *retry_new = nullptr,
                          bool *violated = nullptr);
// Files E.best after slack substitution: 2 filed, -1 not.
int agg_file_best(agg_env &E);

// ---- Trial of the families on an aggregated row
// ------------------------------------------------------ Runs the slicing and the bound-substituted
// covers on E's aggregated row (slack terms of the path appended when add_slacks is set);
// candidates go to E.best. 1 when the cover step ran, else 0.
int try_find_agg_cut(agg_env &E, int generators, int add_slacks, int covers);

// ---- Variable-bound substitution of continuous columns
// ------------------------------------------------ Replaces continuous terms of E's row by their
// variable bounds (or through a two-column row); returns how many were replaced.
int eli_sc_vars(agg_env &E);

// ---- Profile of a prospective aggregation
// --------------------------------------------------------------
struct agg_profile {
  int nfrac;      // fractional terms the result would hold
  int nbounded;   // bounded terms
  int dcont;      // change of the continuous-term count
  int dunb;       // change of the unbounded continuous-term count
  int nsubst;     // upper-link substitutions
  double fsum;    // fractionality sum
  double slsum;   // upper-link slack sum
};
// Profile of E's row minus g times row `prow` (pivot column `pivot`), read
// in sense s; 0 when the aggregation must be refused.
int check_agg_row(const agg_env &E, int prow, int s, double g, double tF, double tI, int pivot,
                  int depth, int bound_switch, int ulink_switch, agg_profile *out);
// The same over a row given by its terms (a pooled cut; eq: an equality).
int check_agg_terms(const agg_env &E, int nnz, const int *cols, const double *vals, bool eq, int s,
                    double g, double tF, double tI, int pivot, int depth, int bound_switch,
                    int ulink_switch, agg_profile *out);
// Next pivot position among the untried candidates (retry: deferred ones
// too); -1 when none. *nnzj gets its column's nonzeros (n when none).
int find_j_pivot2(const agg_env &E, int s, int depth, int retry, int *nnzj);
// The same choice as find_j_pivot2 from the ranking in R, which is made
// again when it is not valid or was made for another retry flag: the
// caller marks every pivot it gets tried or deferred (or changes the row)
// and clears R.valid whenever the row changes (with R.tracked, it also
// notes the changed positions; see pivot_rank).
int find_j_pivot_ranked(const agg_env &E, int s, int depth, int retry, int *nnzj,
                        pivot_rank &R);

// The row's arrays as the candidate tests read them (n: the working
// model's columns), taken once for a walk over many positions: the stores
// of a ranking in between would otherwise have every array read again for
// each position. Valid while the row's arrays keep their places.
struct agg_row_view {
  const signed char *kind;
  const unsigned char *state;
  const int *idx, *pos;
  const double *coef;
  int n;
  agg_row_view(const agg_env &E, int ncols)
      : kind(E.kind.data()),
        state(E.state.data()),
        idx(E.idx.data()),
        pos(E.pos.data()),
        coef(E.coef.data()),
        n(ncols) {}
  // Whether position p is a candidate not yet tried (deferred or not).
  bool listed(int p) const {
    if (kind[p] == 0 || (state[p] & 1)) return false;
    const int j = idx[p];
    return j < n && pos[j] == p + 1 && coef[p] != 0;
  }
  // Whether position p may be chosen as the next pivot.
  bool eligible(int p, int retry) const { return listed(p) && (retry || !(state[p] & 2)); }
};

// find_j_pivot_ranked with the read of a valid ranking inline: the engine
// asks for a pivot at every step, and most steps find the ranking as the
// last one left it.
inline int next_ranked_pivot(const agg_env &E, int s, int depth, int retry, int *nnzj,
                             pivot_rank &R) {
  if (!R.valid || !R.col_starts) return find_j_pivot_ranked(E, s, depth, retry, nnzj, R);
  // The deferred candidates come back: the same ranking, read from the top
  // again.
  if (R.retry != retry) R.next = 0, R.retry = retry;
  const pivot_rank::entry *order = R.order.data();
  const agg_row_view V(E, R.ncols);
  size_t next = R.next;
  const size_t count = R.count;
  while (next < count && !V.eligible(static_cast<int>(static_cast<uint32_t>(order[next])), retry))
    ++next;
  R.next = next;
  if (next == count) {
    *nnzj = R.ncols;
    return -1;
  }
  const int p = static_cast<int>(static_cast<uint32_t>(order[next]));
  const int j = E.idx[p];
  *nnzj = R.col_starts[j + 1] - R.col_starts[j];
  return p;
}

// ---- Variable-bound rows combined with their partners
// ----------------------------------------------- A tight two-column row x <= u y (L or G, y
// binary; with cont_partner x must be continuous) plus the multiples of the partner rows of y (*Pu)
// and of x (*Pv) that cancel both: the combined row, read as <=, goes into E's row. False when the
// row does not qualify or lacks partners; *usable is false when a coefficient of the result lies
// outside [1e-5, 1e8].
bool vb_combined_row(agg_env &E, int r, bool cont_partner, int *Pu, int *Pv, bool *usable);

// ---- The mixed aggregation family
// --------------------------------------------------------------------- Aggregation engine for one
// starting row (E's row, read as <=, from model row start_row). 0 nothing, 1 the aggregated row is
// in E, 2 a cut was filed, -1 the final slack step found nothing.
int gen_agg_cov(agg_env &E, int start_row, double *work);
// The driver: walks the rows, aggregates, rewrites, slices and files.
// *signal as the dispatcher reads it (see run_mixed_agg_cuts). Always 0;
// *err gets 2017 or 2023 when the time check stops it.
// *relaxed gets 0 at entry and 1 when an engine call that did not end in a
// cut set its relaxed flag.
int find_mixed_agg_cuts(agg_env &E, int start, int end, int pass_no, int *relaxed,
                        int slack_track, int max_start_len, int *signal, int use_new, int call_no,
                        int *err);
