// The kit's control record, laid into the caller's control vector: the
// sizes, limits and callbacks that the definition calls store and the solve
// reads. Private to the kit.
#pragma once

#include "platform/coi/coi_kit.h"

struct CoiControl {
  // Identity
  int magic;        // kCoiMagic once prepared by coidef_ini_
  // Sizes
  int n;            // variables
  int m;            // constraints, the objective (constraint 0) included
  int nz;           // Jacobian entries handed by the matrix callback
  int nlnz;         // of which nonlinear
  int base;         // index base of the callbacks (only 0 is served)
  int optdir;       // -1 minimise, 1 maximise
  int objcon;       // constraint holding the objective
  // Limits and settings
  int itlim;        // iteration limit; at most 0 stops before the first iteration
  int errlim;       // function-evaluation error limit
  int maxsup;       // superbasics limit (the engine has none)
  int num2d;        // Hessian entries of the Lagrangian callback
  int fvinclin;     // row values include the linear terms (only 1 is served)
  double reslim;    // time limit in seconds
  double workfactor;  // workspace multiplier
  void *usrmem;     // user memory handed back to every callback
  // Callbacks
  coi_readmatrix_fn readmatrix;  // matrix hand-over, required
  coi_fdeval_fn fdeval;          // row values and partials, required
  coi_2ddir_fn ddir;             // directional second derivatives, optional
  coi_2dlagr_fn dlagr;           // Hessian of the Lagrangian, optional
  coi_status_fn status;          // statuses, required
  coi_solution_fn solution;      // solution, required
  coi_progress_fn progress;      // progress and stop requests, optional
  coi_option_fn option;          // options, optional
  coi_message_fn message;        // message lines, optional
  coi_errmsg_fn errmsg;          // evaluation error messages, optional
  // Point brackets (the run-time-loaded form): called before the first and
  // after the last row evaluation of a point; null in the linked form.
  int (*point_begin)(void *usrmem, const double *x, int n);
  int (*point_end)(void *usrmem);
};

constexpr int kCoiMagic = 0x434f4931;

// The control record in a prepared vector, null when it was not prepared.
CoiControl *coi_control(int *cntvect);

// The solve on a prepared record.
int coi_run(CoiControl &c);
