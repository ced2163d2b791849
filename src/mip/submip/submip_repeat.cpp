// Neighbourhoods the engine has already searched.
//
// The root's heuristic sequences run again after further cut rounds, and
// their dives often fix the same columns at the same values as in the run
// before, on the same incumbent (khb05250: a 0.7 s sub-MIP searched twice;
// bell5: a dive that stops at its branch limit without a point, twice).
// When nothing has moved since the earlier search of a neighbourhood -- the
// same problem, the same column bounds of the child, the same cutoff (or a
// lower one, after the earlier child proved that nothing lies below its
// cutoff) -- the child cannot find a point better than the cutoff that the
// earlier child did not: cuts added since then hold for every point better
// than the cutoff, and bounds fixed since then show in the child's bounds.
// The engine then answers with the earlier outcome instead of searching
// again. A call that would build the very child of the earlier one (the
// same key, the caller's limits and counters included) has the earlier
// child's work counted into the search's sub-MIP work once more, as its
// second search would: the sequences' work budgets read that work.
//
// Only the neighbourhoods that restrict the working model by bounds alone
// are kept: the dives, the partial start, GUB RINS, RINS and its relatives,
// binary agreement, the lift rounds, polishing and knapsack fixing. The
// reduced-cost and bisection heuristics, the objective-level search and the
// others solve under a cut of their own (an equality that allows exactly
// one move, an objective level) that does not stay: what their child proved
// holds under that cut only. As a second guard the fingerprint of the
// problem takes in every equality cut of the pool, the form such cuts take.
//
// An outcome without a passed-up point answers a caller that meets the same
// neighbourhood again with a child of the same settings (its copy's MIP
// parameters, such as the heuristic level its caller set, its column types,
// and the nested solve's kind, pump choice, presolve level and budgets: a
// child of other settings searches otherwise); one that stopped at a limit
// only a caller asking with the same limits whose child would have no more
// room (the branch limit of a work-limited child lies twice the node limit
// past the search's branches, so a later call after more branches gives its
// child more; its iteration limit shrinks as the search's iterations grow at
// the root, where the child counts on from them, and grows with the work
// estimate; its time with the time cap), one
// searched to its end (optimum proved, or nothing better than the cutoff)
// any caller of those settings.
//
// A search run to its end also answers for the smaller neighbourhoods inside
// its own, whether it passed a point up or not. The argument: its child
// proved that no point of its neighbourhood -- the working model's rows,
// the rows added for its caller and its column bounds -- lies below a value
// e (empty_below): its tree pruned nothing that held a point below its
// cutoff, and where its optimality test closed it at a point v, nothing lies
// below v less the tolerances (nested_bnb.cpp hands that value back); a
// child its presolve found empty proved nothing below the cutoff. Pooled
// cuts change nothing: each holds for every point better than the cutoff
// of its time, and the cutoff only falls. A later neighbourhood of the same
// problem (the same rows and types, told by the fingerprint, and the same
// added rows) whose every column bound is at least as tight lies inside the
// first, so it holds no point below e either; under a cutoff at or below e
// its child could find nothing better than the cutoff, which is the answer
// it gets. Bounds fixed since then show in its own bounds, rows added since
// then in the fingerprint. The root's later sequences meet this often:
// after a dive's child found the optimum and proved it, a dive of the next
// cut round fixes more columns at the same values (bell5: a 0.5 s child of
// 20 free columns that stopped at its branch limit, a third of the solve).
// Such a call gets the earlier outcome when that search passed nothing up
// (what it said of its neighbourhood holds for every part of it); after a
// passed-up point, the outcome of a child that proved its neighbourhood's
// optimum and passed nothing up (solved 1, optimal), the answer the child
// itself mostly gives there, since it takes a first point above the cutoff
// and closes its tree at it. The dives read solved 2 as an empty
// neighbourhood and search again with fixings released: answered so,
// bell5's sequence spent 0.85 s on such a retry where the child it replaced
// cost 0.5 s. It is the bound of the earlier child, not its point, that is
// relied on: a child that stopped at its optimality tolerance short of a
// better point answers no cutoff above that bound. The problem is told
// apart by a fingerprint of the model's rows, objective and types, and by
// the searching record, its search number and its start, so that a record
// reused for another search (or a slave allocated where a freed one stood)
// never meets an entry of the one before.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/submip/submip_repeat.h"
#include "mip/mip_state.h"
#include "model/model.h"

namespace submip {

namespace {

constexpr size_t kEntries = 16;  // neighbourhoods kept per thread
// Models of more columns keep nothing: each entry holds two bound vectors,
// and the memory stays below 16 x 2 x 20000 doubles per thread.
constexpr int kMaxColumns = 20000;

struct entry {
  const bnbdata *owner = nullptr;
  uint64_t search = 0;
  lt_time start{};
  neighbourhood_key key;
  neighbourhood_outcome outcome;
};

thread_local std::deque<entry> memo;

bool same_search(const entry &e, const bnbdata *bnb) {
  return e.owner == bnb && e.search == bnb->search_id && same_time(e.start, bnb->solve_start);
}

bool same_limits(const neighbourhood_key &a, const neighbourhood_key &b) {
  return a.settings == b.settings && a.source == b.source && a.mode == b.mode &&
         a.node_limit == b.node_limit && a.time_limit == b.time_limit && a.work_time == b.work_time;
}

// Whether a later call (key) leaves its child no more room than the
// earlier one (kept) had: no more branches past the search's, no fewer
// iterations counted already, no larger work cap past them, and no more
// time.
bool no_more_room(const neighbourhood_key &key, const neighbourhood_key &kept) {
  const bool branches = kept.branch_room < 0 ||
                        (key.branch_room >= 0 && key.branch_room <= kept.branch_room);
  return branches && key.iterations >= kept.iterations && key.cap_room <= kept.cap_room &&
         key.time_cap <= kept.time_cap;
}

// The value below which a kept search proved that the neighbourhood of
// key's problem within the kept child's bounds holds no point (-1e30:
// nothing proved). A search of the same problem proved it for its own
// rows, and for a later child that only adds rows to them. The rows the engine adds to a child are contra cuts of
// neighbourhoods found to hold nothing better than the cutoff of their
// time, which is no lower than the child's own: every point they cut off
// lies in one of those neighbourhoods. Below the child's cutoff its proof
// therefore holds for the neighbourhood without those rows, and so with
// any other rows added (gt2: a dive's retry searched a second time for
// the contra cut of another empty neighbourhood in its rows).
double proved_empty_below(const entry &e, const neighbourhood_key &key) {
  if (!e.outcome.complete) return -1e30;
  // Rows added to the later child only take points away.
  if (e.key.problem == key.problem || (key.rows && e.key.problem == key.base))
    return e.outcome.empty_below;
  if (e.key.rows && e.key.base == key.base) return std::min(e.outcome.empty_below, e.key.cutoff);
  return -1e30;
}

}  // namespace

bool neighbourhood_source_kept(int source) {
  switch (source) {
    case 2:   // guess-and-fix dives
    case 3:   // partial start
    case 6:   // GUB RINS
    case 9:   // RINS, stored points, one-member GUB neighbourhood
    case 12:  // binary agreement
    case 18:  // objective-lift rounds
    case 19:  // polishing
    case 20:  // knapsack fixing
      return true;
    default:
      return false;
  }
}

uint64_t problem_fingerprint(ZQmodel *m) {
  uint64_t h = hash_mix(static_cast<uint64_t>(m->nvars), static_cast<uint64_t>(m->ncons));
  h = hash_mix(h, double_bits(m->objconst));
  for (int j = 0; j < m->nvars; ++j) {
    h = hash_mix(h, double_bits(m->cost ? m->cost[j] : 0.0));
    h = hash_mix(h, m->vartype ? static_cast<uint64_t>(m->vartype[j]) : 0);
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    for (int k = beg; k < beg + len; ++k) {
      h = hash_mix(h, static_cast<uint64_t>(m->arow[k]));
      h = hash_mix(h, double_bits(m->acoef[k]));
    }
  }
  for (int i = 0; i < m->ncons; ++i) {
    h = hash_mix(h, double_bits(m->rhs[i]));
    h = hash_mix(h, static_cast<uint64_t>(m->contype[i]));
    h = hash_mix(h, double_bits(m->rng_val ? m->rng_val[i] : 0.0));
  }
  // Equality cuts of the pool: the temporary restrictions of other heuristics.
  const int ncuts = m->mip && m->mip->cutpool ? cp_num_cuts(m) : 0;
  for (int c = 0; c < ncuts; ++c) {
    char status = 0, sense = 0;
    int nnz = 0, *cols = nullptr;
    double *vals = nullptr, rhs = 0;
    ZQgetCutPrt(m, c, &status, &sense, nullptr, &nnz, &cols, &vals, &rhs);
    if (sense != 'E' || status == CP_INACTIVE) continue;
    h = hash_mix(h, static_cast<uint64_t>(c));
    h = hash_mix(h, double_bits(rhs));
    for (int t = 0; t < nnz; ++t) h = hash_mix(hash_mix(h, static_cast<uint64_t>(cols[t])), double_bits(vals[t]));
  }
  return h;
}

uint64_t mix_child_rows(uint64_t h, const std::vector<child_row> &rows) {
  for (const child_row &r : rows) {
    h = hash_mix(h, double_bits(r.rhs));
    for (size_t t = 0; t < r.cols.size(); ++t)
      h = hash_mix(hash_mix(h, static_cast<uint64_t>(r.cols[t])), double_bits(r.coefs[t]));
  }
  return h;
}

uint64_t mix_child_settings(uint64_t h, const ZQmodel *child) {
  if (const BandBPam *p = child->BandBPam_) {
    // The MIP parameters by which the callers and the engine set one child
    // apart from another: the callers set the heuristic level (level 1, the
    // working model's own, one the budget rule raised), strong branching
    // and the aggregation limit, the branching and node rules and the
    // heuristic mode; the engine the cut passes and levels, the root method
    // and the time shares.
    for (int v : {p->mip_heulevel,        p->mip_strongbranchlevel, p->mip_strongbranchdonum,
                  p->mip_aggcutlim_top,   p->mip_aggcutlim_tree,    p->mip_heu_mode,
                  p->mip_branchrule,      p->mip_nodeselrule,       p->mip_treereorderlevel,
                  p->mip_cutlevel_top,    p->mip_cutlevel_tree,     p->mip_maxcutpass_top,
                  p->mip_maxcutpass_tree, p->mip_maxnonimp_cutpass, p->mip_topopt,
                  p->mip_reopt,           p->mip_localbranchnum,    p->mip_prelevel,
                  p->mip_branch_limit,    p->mip_fp_mode,           p->mip_fp_heu_mode,
                  p->mip_sollim})
      h = hash_mix(h, static_cast<uint64_t>(static_cast<int64_t>(v)));
    for (double v : {p->mip_cuttimlim, p->mip_heumintimlim, p->mip_itrlim, p->mip_itrlim_sim,
                     p->mip_itrlim_ipm, p->mip_itrlim_nlp, p->mip_relopttol, p->mip_peropttol,
                     p->mip_absopttol, p->mip_aopttimlim})
      h = hash_mix(h, double_bits(v));
  }
  // Column types: the engine declares integer the objective columns whose
  // integrality the rows imply.
  for (int j = 0; child->vartype && j < child->nvars; ++j)
    h = hash_mix(h, static_cast<uint64_t>(static_cast<unsigned char>(child->vartype[j])));
  return h;
}

neighbourhood_key make_neighbourhood_key(ZQmodel *model, const ZQmodel *child, double cutoff,
                                         int source, int mode, int node_limit, double time_limit,
                                         double work_time) {
  neighbourhood_key k;
  k.problem = k.base = problem_fingerprint(model);
  k.lb.assign(child->lb, child->lb + child->nvars);
  k.ub.assign(child->ub, child->ub + child->nvars);
  k.cutoff = cutoff;
  // Modes below 2 build the same single child, and so do those from 2 on:
  // the mode tells them apart only by the child's approximate stop and by
  // the block mode, which keeps nothing. A dive of mode 1 after one of mode
  // 0 with the same fixings searches the same neighbourhood again.
  k.source = source, k.mode = mode < 2 ? 0 : 2, k.node_limit = node_limit;
  k.time_limit = time_limit, k.work_time = work_time;
  k.settings = mix_child_settings(0, child);
  return k;
}

bool neighbourhoods_kept(const ZQmodel *model) { return model->nvars <= kMaxColumns; }

// Whether the neighbourhood of key lies inside that of outer: every column
// bound of its child at least as tight.
bool inside(const neighbourhood_key &key, const neighbourhood_key &outer) {
  if (key.lb.size() != outer.lb.size() || key.ub.size() != outer.ub.size()) return false;
  for (size_t j = 0; j < key.lb.size(); ++j)
    if (key.lb[j] < outer.lb[j] || key.ub[j] > outer.ub[j]) return false;
  return true;
}

// Whether a later call (key) builds the very child of the kept one: the
// same neighbourhood, cutoff and limits, and the same room on the caller's
// counters.
bool same_child(const neighbourhood_key &key, const neighbourhood_key &kept) {
  return key.problem == kept.problem && key.lb == kept.lb && key.ub == kept.ub &&
         key.cutoff == kept.cutoff && same_limits(key, kept) &&
         key.branch_room == kept.branch_room && key.iterations == kept.iterations &&
         key.cap_room == kept.cap_room && key.time_cap == kept.time_cap;
}

const neighbourhood_outcome *searched_before(const bnbdata *bnb, const neighbourhood_key &key,
                                             bool *same) {
  if (same) *same = false;
  for (const entry &e : memo) {
    if (!same_search(e, bnb)) continue;
    if (e.outcome.point_passed) continue;
    if (e.key.problem != key.problem || e.key.lb != key.lb || e.key.ub != key.ub) continue;
    // A child of other settings searches the neighbourhood otherwise.
    if (e.key.settings != key.settings) continue;
    // A neighbourhood proved to hold nothing below a cutoff holds nothing
    // below a lower one either; any other outcome needs the same cutoff.
    const bool empty = e.outcome.complete && e.outcome.solved == 2;
    if (empty ? key.cutoff > e.key.cutoff : key.cutoff != e.key.cutoff) continue;
    if (!e.outcome.complete && !(same_limits(e.key, key) && no_more_room(key, e.key))) continue;
    // A stopped child that held a point (one the working model refused)
    // answers only its very child again: with less room the child may stop
    // before it finds that point.
    if (!e.outcome.complete && e.outcome.stopped && !same_child(key, e.key)) continue;
    if (same) *same = same_child(key, e.key);
    return &e.outcome;
  }
  // A neighbourhood inside one searched to its end holds no point below
  // what that search proved for the larger one: with the cutoff at or
  // below it, nothing better than the cutoff lies in it.
  static const neighbourhood_outcome kNothingBetter{1, 1, 0, 0, 0, true, -1e30, false};
  for (const entry &e : memo) {
    if (!same_search(e, bnb)) continue;
    if (key.cutoff > proved_empty_below(e, key)) continue;
    if (inside(key, e.key)) {
      ++runs().inside_skipped;
      return e.outcome.point_passed ? &kNothingBetter : &e.outcome;
    }
  }
  return nullptr;
}

void remember_neighbourhood(const bnbdata *bnb, neighbourhood_key key,
                            const neighbourhood_outcome &outcome) {
  entry e;
  e.owner = bnb;
  e.search = bnb->search_id;
  e.start = bnb->solve_start;
  e.key = std::move(key);
  e.outcome = outcome;
  memo.push_front(std::move(e));
  if (memo.size() > kEntries) memo.pop_back();
}

void forget_neighbourhoods() { memo.clear(); }

}  // namespace submip
