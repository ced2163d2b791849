// Named values of the search record's status fields: the search status
// (bnbdata::bnb_status), why the search ended (stop_reason), the state of the
// working model's basis (start_state) and the verdict of the root judgement.
// Kept apart from the record so that components reading the search through
// search_view.h compare them by name too.
#pragma once

// bnbdata::bnb_status of a search whose root relaxation is unbounded while
// no integer-feasible point is known: infeasible or unbounded.
constexpr int BNB_STATUS_INF_OR_UNB = -6;

// Search status (bnbdata::bnb_status).
enum : int {
  BNB_NO_RESULT = 0,     // no result yet
  BNB_UNBOUNDED = 1,     // the relaxation is unbounded
  BNB_INFEASIBLE = 2,    // no integer point exists
  BNB_INCUMBENT = 3,     // an incumbent exists, not proven optimal
  BNB_OPTIMAL = 4,       // the incumbent is proven optimal
  BNB_TOL_MET = 5,       // stopped by the user's optimality tolerance, with an incumbent
  BNB_TOL_MET_NONE = -5  // the same without an incumbent
};

// Why the search ended (bnbdata::stop_reason).
enum : int {
  STOP_DONE = 0,             // ended normally or decided
  STOP_TIME = 1,             // time limit
  STOP_INTERRUPT = 2,        // user interrupt
  STOP_AT_ROOT = 3,          // the root is still being processed
  STOP_ROOT_FAILED = 5,      // the relaxation solver failed at the root
  STOP_NOT_CONVEX = 6,       // the root relaxation is not convex
  STOP_ITERATIONS = 7,       // iteration limit
  STOP_SOLVER_UNUSABLE = 8   // the root solver cannot be used for the model
};

// State of the working model's basis (bnbdata::start_state).
enum : int {
  START_NONE = 0,      // no usable basis: the next solve starts cold
  START_INSTALLED = 1, // a start point or a basis was installed at the root
  START_USABLE = 2,    // a usable basis is in the working model
  START_CUT_BACK = 3,  // the tree was cut back above the current node
  START_IN_PLACE = 4,  // the last relaxation was solved and its basis is in place
  START_TOP = 5        // counted as a top solve by the relaxation rules; nothing sets it
};

// Verdict of the root judgement (check_lpstatus).
enum : int {
  ROOT_GO_ON = 1,       // the relaxation is solved: go on with the search
  ROOT_DECIDED = -1,    // decided at the root: infeasible, cut off or integral
  ROOT_STOPPED = -2,    // stopped by an error, a limit or an interrupt
  ROOT_UNBOUNDED = -3,  // the root relaxation is unbounded
  ROOT_FAILED = -4      // the relaxation solver failed or cannot be used
};

// Steps that say once per search, at print level 1 and up, that they could
// not run because their input was missing (bnbdata::missing_noted bits).
enum : int {
  MISSING_ENUM_POINT = 0x1  // the binary enumeration heuristic: no relaxation point
};
