// Presolve of linear tasks ahead of the interior point, and its postsolve.
//
// The interior point's cost grows with the rows and columns it carries, and
// many models hold rows and columns whose values follow from the others:
// empty and singleton rows, fixed and empty columns, rows the column bounds
// already satisfy or only just reach (forcing rows), free (or implied
// free) column singletons, column singletons that are an equality's slack, doubleton
// equations, and columns whose cost pushes them to a bound no row resists.
// The presolve removes them from a copy of the task, the interior point
// solves the smaller copy, and the postsolve replays the removals backwards
// to give a full primal and dual interior solution of the task as loaded
// (columns, row activities, row duals and every bound dual), so the
// solution items and the crossover read it as a solution of the unreduced
// task.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/msk/msk_task.h"

namespace tarvo_msk {

// One removal, undone in reverse order by the postsolve.
struct PresolveStep {
  enum Kind : uint8_t {
    kDropRow,        // row left with nothing to hold (empty or implied by the bounds): dual 0
    kRemoveCol,      // column removed at a known value (fixed, empty or dominated)
    kRowToBound,     // singleton row turned into bounds of its column
    kFreeSingleton,  // (implied) free column singleton substituted out; an inequality row
                     // holds at the side the column's cost picks
    kDoubleton,      // equality a x_col + b x_col2 = rhs: col substituted by col2
    kSlackSingleton,  // column singleton of an equality with one bound: the row turns
                      // into an inequality, the column leaves
    kForcingRow,      // row whose bound the column bounds only just reach: its columns
                      // sit at those bounds (their kRemoveCol steps follow)
  };
  Kind kind = kDropRow;  // what was removed
  uint8_t from_row = 0;  // kRowToBound, kDoubleton: bit 0 the (kept) column's lower, bit 1 its
                         // upper bound came from the row (the removed column's bounds);
                         // kSlackSingleton: bit 0 the column's bound is a lower, bit 1 an upper;
                         // kForcingRow: bit 0 the row holds at its lower, bit 1 at its upper
  int row = -1;          // task row of the removal (-1: none)
  int col = -1;          // task column removed (-1: none)
  int col2 = -1;         // kDoubleton: the column kept
  double a = 0;          // coefficient of col in row (every kind with a row and a column)
  double b = 0;          // kDoubleton: coefficient of col2 in row
  double cost = 0;       // col's cost when removed (every kind with a column)
  double rhs = 0;        // kFreeSingleton, kDoubleton, kSlackSingleton: the right-hand
                         // side the row held at then
  int snap_beg = 0;      // live entries then, in IpmPresolve::snap_*: the column's for
  int snap_end = 0;      // kRemoveCol and kDoubleton, the row's for the singleton kinds
                         // and kForcingRow
};

// The reduced task's relation to the task as loaded.
struct IpmPresolve {
  // Index maps.
  std::vector<int> row_of;  // reduced row -> task row [reduced numcon]
  std::vector<int> col_of;  // reduced column -> task column [reduced numvar]
  // Undo record.
  std::vector<PresolveStep> steps;  // removals in the order they were made
  std::vector<double> xfix;         // value of each removed column, 0 for kept ones [numvar]
  std::vector<uint8_t> col_bound;   // removed columns: bit 0 at its lower, bit 1 at its upper bound [numvar]
  std::vector<int> snap_idx;        // row (column snapshot) or column (row snapshot) of each entry
  std::vector<double> snap_val;     // coefficient of each snapshot entry (the matrix changes
                                    // as doubletons are substituted)
  // Figures.
  int removed_rows = 0;  // rows the presolve took out
  int removed_cols = 0;  // columns the presolve took out
};

// Outcome of the presolve.
enum class PresolveOutcome {
  kReduced,    // `reduced` holds the smaller task
  kUnchanged,  // nothing to remove: solve the task as loaded
  kGiveUp,     // infeasibility or unboundedness seen: the task as loaded settles it
};

// Presolves the linear task t into `reduced` (linear data, sense, cfix and
// parameters copied; no callback, streams or solutions) and fills `pre`.
PresolveOutcome ipm_presolve(const msk_task_s *t, IpmPresolve &pre, msk_task_s &reduced);

// Expands the interior solution `red` of the reduced task into the full
// solution `full` of t: primal values, row activities, row duals and the
// bound duals, with the reduced solution's statuses and objective values.
// Keys are left to the caller.
void ipm_postsolve(const msk_task_s *t, const IpmPresolve &pre, const Solution &red,
                   Solution &full);

}  // namespace tarvo_msk
