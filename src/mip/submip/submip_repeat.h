// Neighbourhoods the sub-MIP engine has already searched, and what the
// child found in them (see submip_repeat.cpp). Internal to the sub-MIP
// family.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/lt_time.h"

struct bnbdata;
struct ZQmodel;

namespace submip {

// Fingerprint steps of the engine's caches: one value mixed into a hash,
// a double's bits, and whether two solve starts are the same moment.
inline uint64_t hash_mix(uint64_t h, uint64_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}
inline uint64_t double_bits(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}
inline bool same_time(const lt_time &a, const lt_time &b) {
  return a.seconds == b.seconds && a.milliseconds == b.milliseconds;
}

// A neighbourhood as the child sees it: the working model's fingerprint,
// the child's column bounds and the cutoff, with the caller's limits.
struct neighbourhood_key {
  uint64_t problem = 0;        // problem_fingerprint of the working model, the child's rows mixed in
  uint64_t base = 0;           // the same without the rows added to the child
  bool rows = false;           // rows were added to the child (contra cuts, see child_rows_scope)
  std::vector<double> lb, ub;  // the child's column bounds
  double cutoff = 0;           // the caller's cutoff (minimisation sense)
  // mode: the engine's mode as the child sees it (0 for the modes below 2, 2 from there on)
  int source = 0, mode = 0, node_limit = 0;
  double time_limit = 0, work_time = 0;
  // The room the caller's counters leave the child: the branches its
  // branch limit allows past the search's branches (-1: no limit), and the
  // iterations the child counts on from to its iteration limit (the
  // search's at the root, the later the fewer it gets; none once the
  // search has branched).
  int branch_room = -1;
  double iterations = 0;
  // The child's work cap (2 x the work estimate, which grows with the
  // reference relaxation's iterations) less six times the iterations
  // counted, from which its iteration limit (a sixth of the capped budget)
  // shrinks no slower; 1e300 without a cap. And the caller's time cap.
  double cap_room = 1e300;
  double time_cap = 0;
  // The child's own settings that its callers set apart: the MIP parameters
  // of its copy (heuristic level, strong branching, cut passes and levels,
  // branching and node rules, heuristic mode, time shares), its column
  // types, and the nested solve's kind, pump choice, open-node limit,
  // heuristic budget, presolve level and solution limit. A child of other
  // settings searches otherwise: only a search run to its end answers it,
  // and only for a neighbourhood inside its own.
  uint64_t settings = 0;
};

// The engine's outputs of a search that passed no point up.
struct neighbourhood_outcome {
  int solved = 0, optimal = 0, stopped = 0, infeasible = 0, pre_infeasible = 0;
  bool complete = false;  // searched to its end: no limit stopped it
  // Searched to its end: no point of the neighbourhood has an objective
  // below this value (minimisation sense); -1e30 otherwise.
  double empty_below = -1e30;
  bool point_passed = false;  // the child passed a better point up
  // The child's work, as the engine counted it into the search's sub-MIP
  // work: a call that meets the same child again counts it once more.
  double work = 0;
};

// Whether neighbourhoods of this model are kept (not on very wide models).
bool neighbourhoods_kept(const ZQmodel *model);
// Whether the engine keeps the neighbourhoods of a caller (by its source
// code): those that restrict the working model by bounds alone.
bool neighbourhood_source_kept(int source);
// A fingerprint of the model's rows (matrix, right-hand sides, types and
// ranges), its objective, its column types and the equality cuts of its
// pool.
uint64_t problem_fingerprint(ZQmodel *m);
struct child_row;
// The fingerprint h with the rows the engine adds to a child's copy mixed in.
uint64_t mix_child_rows(uint64_t h, const std::vector<child_row> &rows);
// The fingerprint h with the child's MIP parameters and column types mixed in.
uint64_t mix_child_settings(uint64_t h, const ZQmodel *child);
// The key of the child's neighbourhood of the working model (its settings
// from the child's copy; the engine mixes in those of the nested solve).
neighbourhood_key make_neighbourhood_key(ZQmodel *model, const ZQmodel *child, double cutoff,
                                         int source, int mode, int node_limit, double time_limit,
                                         double work_time);
// The outcome of an earlier search of the same neighbourhood of the same
// problem by the same search; else, when an earlier search of the same
// problem proved that a neighbourhood holding this one has no point below
// this cutoff, that search's outcome (when it passed no point up) or that
// of a child that proved the neighbourhood's optimum and passed nothing up
// (solved 1, optimal); else null. *same_child, when given, is set when the
// answer comes from a call whose child this call would build again: the
// same key in every part, the caller's limits and counters included. An
// answer for the same neighbourhood needs the same settings of the child.
const neighbourhood_outcome *searched_before(const bnbdata *bnb, const neighbourhood_key &key,
                                             bool *same_child = nullptr);
void remember_neighbourhood(const bnbdata *bnb, neighbourhood_key key,
                            const neighbourhood_outcome &outcome);
// Drops every kept neighbourhood of this thread.
void forget_neighbourhoods();

}  // namespace submip
