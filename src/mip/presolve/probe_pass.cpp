// The probing pass: integer columns are ordered (binaries first, the ones
// in short rows first; then general integers by length times range) and
// visited in up to four sweeps. Each visit splits the column's domain
// (binaries at 0 | 1; general integers in the middle in the first pass,
// near a bound in later ones, the step doubling on repeated success) and
// hands it to the probe of one column, then applies the outcome; the rows
// of a column the outcome changed go through the singleton-row check at
// once, and so do those of the columns it fixes in turn; when its
// coefficient changes left a column with one entry or a row with one term,
// the singleton integer columns or the rows are checked before the next
// visit. Once the call has reduced something, a column's integer bounds
// are first tightened from its rows. A column probed without outcome is skipped until its length or
// range changes or one of its rows is touched. After the probe of a
// binary, the set-packing rows its implications allow take its literal.
// Room for the entries liftings add is reserved ahead: before the sweeps
// for what earlier calls' liftings wanted, during them once set-packing or
// singleton liftings have added many. Work is bounded by a work cap over
// the whole call, ratio tests of work per probe, and the time service
// polled every 100 probes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "mip/data/lpdata_tighten.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_row_pass.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

namespace {

constexpr int kBitMaxPasses = 1024;   // level bit: maximum pass
constexpr int kMaxSweeps = 4;         // sweeps of one call
constexpr int kRowCheckSweeps = 3;    // sweeps followed by the row checks
constexpr int kMaxProbeLen = 20;      // columns at least this long are not probed
constexpr int kCapLen = 32767;        // cap of the remembered length and range
constexpr int kPollEvery = 100;       // probes between time polls
constexpr std::int64_t kWorkFactor = 30;  // work cap: this times (nnzA + 2 nint)
constexpr int kRatioProbes = 2000;    // probes in a sweep before the ratio tests
constexpr int kIdleGeneral = 1000;    // general-integer visits without success
constexpr int kGeneralRate = 200;     // at least one success in this many visits
constexpr int kDensityProbes = 1000;  // probe calls before the implication-density stop
constexpr int kDensityLimit = 300;    // implications per probe call that stop probing
constexpr int kRangeKeyCap = 1000;    // range cap in the ordering key

struct candidate {
  int t;             // integer index
  int binary;        // 1 for a range of at most 1
  std::int64_t key;  // ordering key
};

// Candidate order: key ascending, then integer index ascending.
bool compare_probe_pairs(const candidate &a, const candidate &b) {
  if (a.key != b.key) return a.key < b.key;
  return a.t < b.t;
}

bool ifin_lo(int v) { return v > PRESOLVE_IINF_LO; }
bool ifin_up(int v) { return v < PRESOLVE_IINF_UP; }

// Range of integer index t, without overflow; infinite ranges are huge.
std::int64_t int_range(const ipdata *ip, int t) {
  if (!ifin_lo(ip->ilb[t]) || !ifin_up(ip->iub[t])) return INT64_MAX / 4;
  return static_cast<std::int64_t>(ip->iub[t]) - ip->ilb[t];
}

int capped(std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, kCapLen)); }

// Ordering key of a binary: the terms of its rows (an equality row counts
// half), so columns in short rows come first.
std::int64_t binary_key(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  std::int64_t key = 0;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !mipred::row_live(lp, i)) continue;
    key += lp->rowtype[i] == 0 ? lp->row_nnz[i] / 2 : lp->row_nnz[i] - 1;
  }
  return key;
}

// The candidates of the call by integer index, ascending: the live
// unfixed integer columns with an entry (binaries left out of a restricted
// call).
std::vector<int> candidate_set(const predata *pd, const probe_args &args) {
  const ipdata *ip = pd->ip;
  std::vector<int> set;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] <= 0 || pd->lb[j] == pd->ub[j]) continue;
    if (args.restrict_ && pd->isbin && pd->isbin[j]) continue;
    set.push_back(t);
  }
  return set;
}

// The candidates of set in visiting order. Binaries come first: those at
// the end of a GUB implication chain of more than two literals ahead,
// longest first, with the inner literals of chains next (when any chain
// was found); the rest of them by the terms of their rows. General
// integers follow by length times range.
std::vector<int> candidates(const predata *pd, const std::vector<int> &set) {
  const ipdata *ip = pd->ip;
  std::vector<int> chain;
  const int ends = setup_gub_link_marker(pd, &chain);
  std::vector<candidate> c;
  bool general = false;
  for (int t : set) {
    const int j = ip->intlist[t];
    const std::int64_t range = int_range(ip, t);
    if (range > 1) general = true;
    const std::int64_t key = range <= 1 ? (ends > 0 ? -chain[t] : 0)
                                        : static_cast<std::int64_t>(pd->colcnt[j]) *
                                              std::min<std::int64_t>(range, kRangeKeyCap);
    c.push_back({t, range <= 1 ? 1 : 0, key});
  }
  if (general) std::sort(c.begin(), c.end(), compare_probe_pairs);
  // The leading run of binaries: inner chain literals keep their key, the
  // others take the row-terms key; the run after the kept count is sorted.
  size_t run = 0, kept = 0;
  for (; run < c.size() && c[run].binary; ++run) {
    if (c[run].key > 0) ++kept;
    else c[run].key = binary_key(pd, ip->intlist[c[run].t]);
  }
  if (kept < run) std::sort(c.begin() + kept, c.begin() + run, compare_probe_pairs);
  std::vector<int> out;
  for (const candidate &x : c) out.push_back(x.t);
  return out;
}

// The state of one call.
struct pass_ctx {
  predata *pd;
  presize *ps;
  probe_state *st;
  const probe_args *args;
  probe_scratch s;
  probe_result res;
  int step = 1, k = 0;               // split distance of general integers, successes in a row
  int ints_allowed = 1;              // 0: only binaries are visited
  std::int64_t gen_visits = 0, gen_good = 0, gen_last = 0;
  int changed_in_sweep = 0, stop = 0, sweep = 0;
  std::int64_t work_cap = 0;
  std::vector<int> queue;    // propagation queue of fixed columns, room for 2n
  std::vector<int> scratch;  // lent to the singleton-row check
  int nnz_ref = 0;           // live entries at the last compaction
  int class6 = 1;            // switched rows may still grow by the two-member merge
  int lift_level = 0;        // lifting level of the call (0 once room for lifting failed)
  int space_inserted = 0;    // empty entries were reserved (no compaction takes them back)
  int nonbin_inserted = 0;   // room for singleton liftings was reserved
};

bool max_pass(const pass_ctx &c) { return c.args->max_pass != 0; }

// Time poll; non-zero ends the sweeps with that status.
int poll_time(pass_ctx &c) {
  ZQmodel *model = c.ps->model;
  if (!model) return 0;
  const int loc = model->presolve_running == 1 ? 12 : 5;
  const int r = timelapsed(model, c.pd->tstart, loc, 0, c.pd->tlimit);
  return r > 0 ? PRESOLVE_PASS_TIMELIMIT : (r < 0 ? PRESOLVE_PASS_INTERRUPT : 0);
}

// Whether column j (integer index t) is to be visited in this sweep.
bool wants_visit(const pass_ctx &c, int j, int t) {
  const predata *pd = c.pd;
  if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j]) return false;
  const std::int64_t range = int_range(pd->ip, t);
  if (!c.ints_allowed && range != 1) return false;
  if (pd->colcnt[j] >= kCapLen) return false;
  const probe_col_info &f = c.st->info[j];
  if (f.flags & PROBE_NEVER) return false;
  if (c.args->restrict_ && !(range < INT64_MAX / 4)) return false;
  // A column whose liftings or coefficient reduction found a change they
  // were not allowed to make counts as not probed in a call that may make
  // it.
  const bool denied = (f.flags & PROBE_LIFT_DENIED) && (c.lift_level || c.args->coef_mode > 10);
  if (!(f.flags & PROBE_DONE) || denied) return true;
  if (c.sweep == 0 && (c.args->restrict_ || max_pass(c) || (f.flags & PROBE_AGAIN))) return true;
  return f.len != capped(pd->colcnt[j]) || (f.flags & PROBE_AGAIN) ||
         (range < kCapLen && f.range != range);
}

struct split {
  int dnval, upval;  // highest value of the lower part, lowest of the upper part
};

// The split of column j's domain [L, U] for the pass counter given;
// from_other_end asks for the split of the other parity.
split choose_split(pass_ctx &c, int L, int U, bool from_other_end) {
  int parity = c.args->pass == 0 ? 0 : (c.args->pass % 2 ? 1 : 2);
  if (from_other_end) parity = parity == 2 ? 1 : 2;
  if (!ifin_lo(L)) {
    const int up = ifin_up(U) ? U - c.step + 1 : 1;
    return {up - 1, up};
  }
  if (!ifin_up(U)) return {L + c.step - 1, L + c.step};
  if (parity == 0) {
    const std::int64_t half = (static_cast<std::int64_t>(U) - L) / 2;  // no overflow
    const int up = static_cast<int>(L + std::max<std::int64_t>(half, 1));
    return {up - 1, up};
  }
  if (parity == 1) {
    if (c.step < 2 || L + c.step > U) c.step = 1;
    return {L + c.step - 1, L + c.step};
  }
  if (c.step < 2 || L > U - c.step) c.step = 1;
  return {U - c.step, U - c.step + 1};
}

// Propagation limit of the next probe.
int probe_limit(const pass_ctx &c, std::int64_t range) {
  const std::int64_t calls = c.res.probes;
  if ((calls == 0 || c.s.implications <= 400 * calls) && range <= 2) return 1000;
  if (c.args->level & kBitMaxPasses) return 1000;
  return c.s.implications < 1000 * calls ? 100 : 50;
}

// Moves column j's integer upper (up) or lower bound to v and fixes it
// when its bounds met. 0 or 3.
int move_bound(pass_ctx &c, int j, int v, bool up) {
  predata *pd = c.pd;
  if (up) mipred::set_ub(pd, j, v);
  else mipred::set_lb(pd, j, v);
  mip_mark_rows_j(pd, j);
  if (pd->lb[j] == pd->ub[j] && !remove_fixe_int(pd, &pd->prestate.stack, j, c.ps, 1, "probe"))
    return PRESOLVE_PASS_NOMEM;
  return 0;
}

// General-integer accounting after a probe of range above 1.
void count_general(pass_ctx &c, int r) {
  if (c.args->level & kBitMaxPasses) return;
  ++c.gen_visits;
  if (r != 0) {
    ++c.gen_good, c.gen_last = c.gen_visits;
    return;
  }
  if (c.gen_visits - c.gen_last > kIdleGeneral ||
      (c.gen_visits > kIdleGeneral && c.gen_good * kGeneralRate < c.gen_visits))
    c.ints_allowed = 0;
}

// Longest row whose other columns the singleton-row check tightens.
constexpr int kQueueMaxLen = 20;

// The propagation queue, started with column j and the columns the last
// probe fixed: the rows of every queued
// column go through the singleton-row check, which deletes the rows left
// empty, turns one-column rows into bounds, fixes forcing rows and
// tightens short rows, queueing every column it fixes. self_skip makes
// each queued column the one column the check leaves alone in its own
// rows. A status outside 0..2 is returned, else 0.
int propagate_queue(pass_ctx &c, int j, bool self_skip) {
  predata *pd = c.pd;
  const lmat *A = pd->lp->acol;
  const int n = pd->lp->n;
  int *list = c.queue.data();
  const int cap = static_cast<int>(c.queue.size());
  int count = 1;
  list[0] = j;
  for (int f : c.s.fixed)
    if (f != j && count < n) list[count++] = f;
  c.s.fixed.clear();
  for (int k = 0; k < count; ++k) {
    if (cap - count < n + 1) break;  // a call queues at most one entry per column
    const int q = list[k];
    const int b = A->starts[q], len = A->starts[q + 1] - b;
    const int r = check_sing_rows(pd, &pd->prestate.stack, &pd->par, c.ps, self_skip ? q : -1, len,
                                  A->indices + b, A->values + b, nullptr, nullptr, &count, list,
                                  c.scratch.data(), static_cast<int>(c.scratch.size()), 0,
                                  kQueueMaxLen, 0);
    if (presolve_stops(r)) return r;
    if (r) c.res.ret = 1, c.changed_in_sweep = 1;
  }
  return 0;
}

// Before a visit once the call has reduced something: column j's integer
// bounds from its rows, fixed and propagated when they meet. A status to
// return (infeasible, or a failed push), else 0.
int tighten_before_visit(pass_ctx &c, int j) {
  predata *pd = c.pd;
  ipdata *ip = pd->ip;
  const int r = lpdata_ip_tighing_j(j, pd->lp, nullptr, 0, ip->intmap, pd->par.inttol, 0, 0,
                                    ip->ilb, ip->iub, pd->rhs, pd->lb, pd->ub, pd->colcnt, 1);
  if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
  if (r == 0) return 0;
  mip_mark_rows_j(pd, j);
  if (pd->lb[j] != pd->ub[j]) return 0;
  if (!remove_fixe_int(pd, &pd->prestate.stack, j, c.ps, 1, "probe")) return PRESOLVE_PASS_NOMEM;
  c.changed_in_sweep = 1;
  return propagate_queue(c, j, true);
}

enum class visit_outcome { next, again, stop };

// One visit of column j (integer index t). Sets *ret to a status to return
// (0 to go on).
visit_outcome visit(pass_ctx &c, int j, int t, int *ret) {
  predata *pd = c.pd;
  ipdata *ip = pd->ip;
  probe_col_info &f = c.st->info[j];
  // Implications left by an earlier visit belong to another column.
  probe_clear_implications(&c.s);
  c.s.followup = 0;
  if (c.res.ret == 1) {
    const int r = tighten_before_visit(c, j);
    if (r) return *ret = r, visit_outcome::stop;
    if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j]) return visit_outcome::next;
  }
  f.flags &= ~(PROBE_AGAIN | PROBE_IMPLIED_LO | PROBE_IMPLIED_UP);
  // The test-mode mark holds liftings back until a call that may make them.
  if (c.lift_level || c.args->coef_mode > 10) f.flags &= ~PROBE_LIFT_DENIED;
  const int step0 = c.step, k0 = c.k;
  int L = ip->ilb[t], U = ip->iub[t];
  split sp = choose_split(c, L, U, false);
  int changed = 0, coefchg = 0;
  if (pd->colcnt[j] < kMaxProbeLen) {
    const size_t implied0 = c.s.implied.size();
    c.s.coefred = c.args->coef_mode % 10, c.s.jflags = &f.flags, c.s.level = c.args->level;
    c.s.jinfo = &f, c.s.liftlvl = c.lift_level;
    std::int64_t range = int_range(ip, t);
    int r = probe_column(pd, c.ps, &c.s, j, L, sp.dnval, sp.upval, U, probe_limit(c, range));
    ++c.res.probes;
    coefchg = c.s.coefchg;
    if (r == 0 && pd->colcnt[j] >= 0 && range > 1 && range < INT64_MAX / 4) {
      sp = choose_split(c, L, U, true);
      r = probe_column(pd, c.ps, &c.s, j, L, sp.dnval, sp.upval, U, probe_limit(c, range));
      ++c.res.probes;
      coefchg |= c.s.coefchg;
    }
    // Changed coefficients mark the call and the sweep even when the
    // probe reduced nothing else (gcd changes that kept every term).
    if (coefchg) c.res.sign = 1, c.changed_in_sweep = 1;
    // Columns an implied equation will eliminate are not probed.
    for (size_t e = implied0; e < c.s.implied.size(); ++e)
      c.st->info[c.s.implied[e].c].flags |= PROBE_NEVER;
    if (r == PRESOLVE_PASS_NOMEM) return *ret = r, visit_outcome::stop;
    if (r == -3) return *ret = PRESOLVE_PASS_INFEASIBLE, visit_outcome::stop;
    if (range > 1) count_general(c, r);
    if (r == 1 || (r == 0 && pd->colcnt[j] < 0)) {
      if (!c.res.sign) c.res.sign = -1;
      changed = 1;
      const int q = propagate_queue(c, j, false);
      if (q) return *ret = q, visit_outcome::stop;
    } else if (r == -1 || r == -2) {
      changed = 1;
      if (move_bound(c, j, r == -2 ? sp.dnval : sp.upval, r == -2))
        return *ret = 3, visit_outcome::stop;
      const int q = propagate_queue(c, j, false);
      if (q) return *ret = q, visit_outcome::stop;
      if (pd->colcnt[j] >= 0 && pd->lb[j] < pd->ub[j]) {
        f.flags &= ~PROBE_DONE;
        if (c.k > 0 && int_range(ip, t) / 8 > c.step) c.step *= 2;
        else ++c.k;
        c.res.ret = 1, c.changed_in_sweep = 1;
        return visit_outcome::again;
      }
    }
  }
  // Set-packing rows of j that grew through lifting meet j's other ones;
  // j's two-member rows merge into the switched rows of their partner.
  if (pd->colcnt[j] >= 0) {
    int g = probe_scan_gub_flag(pd, c.ps, &c.s, j, &c.s.fixed);
    if (g == 3 || g < 0) return *ret = g, visit_outcome::stop;
    if (c.class6) g |= probe_class6_lifting(pd, c.ps, j);
    if (g) {
      changed = 1;
      const int q = propagate_queue(c, j, false);
      if (q) return *ret = q, visit_outcome::stop;
    }
  }
  // Set-packing lifting from what the probe implied; once it has added
  // more than a tenth of the entries the call started with, the switched
  // rows stop growing by the two-member merge.
  if (!c.s.rellist.empty()) {
    if (c.s.gub_added > c.s.nnzstart / 10) c.class6 = 0;
    if (pd->colcnt[j] >= 0 && pd->lb[j] < pd->ub[j] &&
        probe_gub_lifting(pd, c.ps, &c.s, j, c.s.rellist)) {
      changed = 1;
      const int q = propagate_queue(c, j, false);
      if (q) return *ret = q, visit_outcome::stop;
    }
    probe_clear_implications(&c.s);
  }
  if (changed) c.res.ret = 1, c.changed_in_sweep = 1;
  if (pd->colcnt[j] >= 0 && c.step == step0 && c.k == k0) {
    f.flags |= c.step == 1 ? PROBE_DONE | (changed || coefchg ? PROBE_AGAIN : 0) : PROBE_AGAIN;
    f.len = static_cast<short>(capped(pd->colcnt[j]));
    f.range = static_cast<short>(capped(int_range(ip, t)));
  }
  c.step = 1, c.k = 0;
  return visit_outcome::next;
}

// The row checks after a sweep that changed something.
int row_checks(pass_ctx &c) {
  const int r = mip_check_rows(c.pd, c.ps, c.args->level, 0, 1);
  return presolve_stops(r) ? r : 0;
}

// After a visit whose coefficient changes left a column with one entry,
// the integer columns with one entry go through the singleton-column
// reduction; after one that left a row with one term, the row checks run.
// A status to return, else 0.
int visit_followups(pass_ctx &c) {
  predata *pd = c.pd;
  ++c.res.followups;
  if (c.s.followup & PROBE_FOLLOW_COLS) {
    const ipdata *ip = pd->ip;
    for (int t = 0; t < ip->nint; ++t) {
      const int j = ip->intlist[t];
      if (pd->colcnt[j] != 1) continue;
      const int r = mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, c.ps, 0, j, 0, 0,
                                            nullptr, nullptr, nullptr);
      if (presolve_stops(r)) return r;
    }
  }
  if (c.s.followup & PROBE_FOLLOW_ROWS) return row_checks(c);
  return 0;
}

// Work limits after a visit; true ends the sweep.
bool work_stop(pass_ctx &c, std::int64_t probes_in_sweep, std::int64_t ncand) {
  if (max_pass(c)) return false;
  if (c.s.work > c.work_cap) {
    c.st->probeon = 0, c.stop = 1;
    return true;
  }
  if (probes_in_sweep <= kRatioProbes) return false;
  const std::int64_t r = c.s.work / probes_in_sweep, p = probes_in_sweep;
  const bool few = p < ncand - 500;
  const bool stop =
      ((r > 300 || (r > 60 && p > 25000) || (r > 35 && p > 50000)) && (few || p > 100000)) ||
      (r > 110 && p > 10000 && p <= 25000 && few) || (r > 9 && r <= 35 && p > 100000);
  if (!stop) return false;
  c.stop = 1;
  if (++c.st->probestop > 2) c.st->probeon = 0;
  return true;
}

// Implication-density stop: true ends the sweep and probing.
bool density_stop(pass_ctx &c) {
  if (c.res.probes <= kDensityProbes || (c.args->level & kBitMaxPasses) || c.res.ret) return false;
  if (c.s.implications / c.res.probes <= kDensityLimit) return false;
  c.st->probeon = 0;
  return true;
}

// Rows touched since the last sweep (the re-examination mark every bound
// change and fixing leaves on its column's rows) re-open the columns in
// them for probing; the marks are cleared.
void check_if_need_prob(predata *pd, probe_state *st) {
  lpdata *lp = pd->lp;
  if (!lp->rowmark) return;
  const lmat *R = lp->arow;
  for (int i = 0; i < lp->m; ++i) {
    if (!(lp->rowmark[i] & ROWM_REEXAMINE)) continue;
    lp->rowmark[i] &= ~ROWM_REEXAMINE;
    if (!mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q)
      if (R->values[q] != 0.0 && pd->colcnt[R->indices[q]] >= 0)
        st->info[R->indices[q]].flags &= ~PROBE_DONE;
  }
}

// Compaction after a visit: once the live entries have fallen by 15 %
// since the last compaction, or by over 1000 with little room left in the
// row-wise copy, both copies drop their dead entries.
constexpr double kCompactShare = 0.85;
constexpr int kCompactDrop = 1000;
constexpr int kRowRoomLow = 100;
void compact_if_shrunk(pass_ctx &c) {
  lpdata *lp = c.pd->lp;
  const lmat *R = lp->arow;
  const int nnz = c.ps->nnzA;
  const bool shrunk = kCompactShare * c.nnz_ref > nnz && !c.space_inserted;
  const bool tight = nnz + kCompactDrop < c.nnz_ref && R->maxnnz - R->starts[R->nvec] < kRowRoomLow;
  if (!shrunk && !tight) return;
  c.nnz_ref = nnz;
  remove_zeros_a(lp, c.pd->colcnt, 1, "probe");
}

// Whether candidate j (integer index t) will be visited by the coming
// sweeps as far as its record tells, for the lifting demand.
bool counts_for_lifting(const pass_ctx &c, int j, int t) {
  const predata *pd = c.pd;
  const probe_col_info &f = c.st->info[j];
  if (pd->colcnt[j] < 0 || pd->lb[j] == pd->ub[j] || pd->colcnt[j] >= kCapLen ||
      (f.flags & PROBE_NEVER))
    return false;
  const std::int64_t range = int_range(pd->ip, t);
  if (c.args->restrict_) return range < INT64_MAX / 4;
  return !(f.flags & PROBE_DONE) || (f.flags & (PROBE_LIFT_DENIED | PROBE_AGAIN)) || max_pass(c) ||
         f.len != capped(pd->colcnt[j]) || (range < kCapLen && f.range != range);
}

// Per-column lifting reserve when the demand is large: a share of the
// nonzeros per column, within these limits.
constexpr int kLiftRoomMin = 4, kLiftRoomMax = 100;

// Before the sweeps, with lifting on: the entries earlier calls found the
// candidates' liftings wanting are reserved in both copies, each column's
// share capped by the lifting reserve. Lifting is off for the call when a
// matrix cannot grow.
void reserve_lifting_room(pass_ctx &c, const std::vector<int> &list) {
  if (!c.lift_level) return;
  predata *pd = c.pd;
  std::int64_t demand = 0;
  for (int t : list) {
    const int j = pd->ip->intlist[t];
    if (counts_for_lifting(c, j, t)) demand += std::max(c.st->info[j].nlift - 1, 0);
  }
  const int nnz = c.ps->nnzA, n = std::max(pd->lp->n, 1);
  c.s.liftroom = kLiftRoomMax;
  if (demand > nnz / 4 && !max_pass(c))
    c.s.liftroom = std::clamp(2 * static_cast<int>(0.25 * nnz) / n, kLiftRoomMin, kLiftRoomMax);
  if (demand == 0) return;
  c.space_inserted = 1;
  if (!probe_insert_empty_spaces_a(pd, c.st, list, c.s.liftroom)) c.lift_level = 0;
}

// Entries the set-packing lifting must have added before its room is
// reserved, and the limits of the per-binary share.
constexpr int kGubAddedMin = 500, kGubAddedMax = 2000, kGubPerPosition = 10;
constexpr int kGubShareMin = 5, kGubShareMax = 30;

// After the visit at position w: once the set-packing lifting has added
// many entries, the binaries from w on and the set-packing rows get a share
// of empty entries (once per call); the lifting stops adding literals
// without a row they make redundant when a matrix cannot grow.
void reserve_gub_room(pass_ctx &c, const std::vector<int> &list, size_t w) {
  const std::int64_t added = c.s.gub_added, big = c.s.gub_max, W = static_cast<std::int64_t>(w);
  if (c.space_inserted || added <= kGubAddedMin) return;
  if (!(added > kGubPerPosition * (W + 1) || (W > 50 && added > big + 2 * W + 2) ||
        added > kGubAddedMax))
    return;
  int share = std::clamp(static_cast<int>(3 * big / 2), kGubShareMin, kGubShareMax);
  if (c.ps->ncons > 100 * c.ps->nbin) share = std::min(4 * share, 50);
  else if (c.ps->ncons > 10 * c.ps->nbin) share = std::min(3 * share, 30);
  c.nnz_ref = c.ps->nnzA;
  remove_zeros_a(c.pd->lp, c.pd->colcnt, 1, "probe");
  c.space_inserted = 1;
  if (!probe_insert_empty_spaces_a_bin(c.pd, list, w, share)) c.s.gubsw = 0;
}

// Singleton liftings that added entries before their columns and rows
// get room of their own (once per call).
constexpr int kSingLiftsForRoom = 8;
void reserve_singleton_room(pass_ctx &c) {
  if (c.nonbin_inserted || c.s.nsinglift <= kSingLiftsForRoom) return;
  c.nonbin_inserted = 1;
  probe_insert_empty_spaces_nonbin_a(c.pd);  // without room the liftings make their own
}

// Whether the call would visit no candidate at all, told before anything
// is set up for its sweeps: no lifting room would be reserved (no demand),
// no row bears the re-examination mark and a live column (so the first
// sweep's check_if_need_prob reopens none), and no candidate wants the
// first sweep's visit. The first sweep then changes nothing and is the
// last. Reads only.
bool visits_none(const pass_ctx &c, const std::vector<int> &list) {
  const predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  if (c.lift_level)
    for (int t : list) {
      const int j = pd->ip->intlist[t];
      if (counts_for_lifting(c, j, t) && c.st->info[j].nlift > 1) return false;
    }
  if (lp->rowmark) {
    const lmat *R = lp->arow;
    for (int i = 0; i < lp->m; ++i) {
      if (!(lp->rowmark[i] & ROWM_REEXAMINE)) continue;
      if (!mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
      for (int q = R->starts[i]; q < R->starts[i + 1]; ++q)
        if (R->values[q] != 0.0 && pd->colcnt[R->indices[q]] >= 0) return false;
    }
  }
  for (int t : list)
    if (wants_visit(c, pd->ip->intlist[t], t)) return false;
  return true;
}

// A call that visits nothing, with exactly the effects its set-up and its
// one sweep would leave: the row margins' set-up takes the sums of every
// unsafe live row up again (in row order), the pass keeps room for the row
// lifting counts, the sweep clears the re-examination marks and polls the
// time once.
void idle_call(pass_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  for (int i = 0; i < lp->m; ++i)
    if (mipred::row_live(lp, i) && !mipred::row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE))
      mipred::refresh_row(pd, i);
  if (c.st->rowlift.size() < static_cast<size_t>(lp->m)) c.st->rowlift.resize(lp->m, 0);
  if (lp->rowmark)
    for (int i = 0; i < lp->m; ++i) lp->rowmark[i] &= ~ROWM_REEXAMINE;
  c.res.status = poll_time(c);
}

// One sweep over the list. Returns a status to return, or 0.
int run_sweep(pass_ctx &c, const std::vector<int> &list) {
  check_if_need_prob(c.pd, c.st);
  c.changed_in_sweep = 0, c.k = 0, c.step = 1;
  std::int64_t probes_in_sweep = 0, polled_at = -1;
  for (size_t w = 0; w < list.size(); ++w) {
    // Once per 100 probes (and before the first): skipped candidates do
    // not poll again.
    if (probes_in_sweep % kPollEvery == 0 && probes_in_sweep != polled_at) {
      polled_at = probes_in_sweep;
      const int tr = poll_time(c);
      if (tr) return c.res.status = tr, 0;
    }
    const int t = list[w], j = c.pd->ip->intlist[t];
    if (!wants_visit(c, j, t)) continue;
    const std::int64_t before = c.res.probes;
    int ret = 0;
    const visit_outcome o = visit(c, j, t, &ret);
    probes_in_sweep += c.res.probes - before;
    if (o == visit_outcome::stop) return ret;
    if (o == visit_outcome::again) --w;
    reserve_gub_room(c, list, w);
    compact_if_shrunk(c);
    if (c.s.followup) {
      const int f = visit_followups(c);
      if (f) return f;
    }
    reserve_singleton_room(c);
    if (density_stop(c) || work_stop(c, probes_in_sweep, static_cast<std::int64_t>(list.size())))
      break;
  }
  if (!c.stop && probes_in_sweep > 1000) c.st->probestop = 0;
  return 0;
}

}  // namespace

probe_result mip_probe_ints(predata *pd, probe_state *st, const probe_args &args, presize *ps) {
  pass_ctx c{pd, ps, st, &args, {}, {}, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, {}, {}, ps->nnzA};
  if (st->info.size() < static_cast<size_t>(pd->lp->n)) st->info.resize(pd->lp->n);
  // A call that would visit nothing is told from the bare candidate set,
  // before their order is worked out.
  const std::vector<int> set = candidate_set(pd, args);
  if (set.empty()) return c.res;
  c.lift_level = args.lift_level;
  if (visits_none(c, set)) {
    idle_call(c);
    return c.res;
  }
  const std::vector<int> list = candidates(pd, set);
  probe_scratch_init(&c.s, pd);
  setup_chg_rb(pd, &c.s);
  if (st->rowlift.size() < static_cast<size_t>(pd->lp->m)) st->rowlift.resize(pd->lp->m, 0);
  c.s.rowlift = st->rowlift.data(), c.s.rowlift_n = static_cast<int>(st->rowlift.size());
  c.s.info = st->info.data(), c.s.info_n = st->info.size(), c.s.nnzstart = ps->nnzA;
  c.queue.assign(2 * static_cast<size_t>(pd->lp->n) + 2, 0);
  c.scratch.assign(static_cast<size_t>(pd->lp->n) + pd->lp->m + 2, 0);
  c.lift_level = args.lift_level;
  reserve_lifting_room(c, list);
  c.work_cap =
      kWorkFactor * (static_cast<std::int64_t>(ps->nnzA) + 2 * static_cast<std::int64_t>(ps->nint));
  const int sweeps = max_pass(c) ? 1 : kMaxSweeps;
  for (c.sweep = 0; c.sweep < sweeps; ++c.sweep) {
    const int r = run_sweep(c, list);
    if (r) return c.res.ret = r, c.res;
    if (c.res.status) break;
    if (c.changed_in_sweep && !max_pass(c) && c.sweep < kRowCheckSweeps) {
      const int rc = row_checks(c);
      if (rc) return c.res.ret = rc, c.res;
    }
    if (!c.changed_in_sweep || c.stop || !st->probeon) break;
  }
  // Both copies end compact when the call changed anything.
  if ((c.res.ret || c.space_inserted) && c.s.implied.empty())
    remove_zeros_a(pd->lp, pd->colcnt, 1, "probe");
  const int e = probe_eliminate_implied(pd, ps, c.s.implied);
  if (e == PRESOLVE_PASS_NOMEM || e == PRESOLVE_PASS_INFEASIBLE) return c.res.ret = e, c.res;
  if (e) c.res.ret = 1;
  c.res.work = c.s.work;
  return c.res;
}
