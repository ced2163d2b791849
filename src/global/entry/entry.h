// The global solve entry and its class paths: the shared call record (the
// model, the status pointer, the trace file and the print-level word), the
// messages and trace lines every path writes, and the paths themselves. Only
// src/global/entry/ includes this header.
#pragma once

#include <cstdio>

#include "model/model.h"

// Bits of the print-level word.
constexpr int kGopPrintLog = 2;          // progress messages to the model's log callback
constexpr int kGopPrintTrace = 0x4000;   // write the trace file
constexpr int kGopPrintNoTrace = 0x10000;  // never write the trace file

// Results with a dispatch meaning.
constexpr int kGopPathNotApplicable = 2029;  // the path does not apply: try the next one
constexpr int kGopNotLinear = 2054;          // the linearized model is not linear

// Assigned class codes written by the paths.
constexpr int kClassConic = 12, kClassMIConic = 17, kClassQP = 20, kClassMIQP = 22;

// One call of a class path.
struct gop_call {
  ZQmodel *model;   // the working model
  int *status;      // receives the solution status, may be null
  FILE *trace;      // the trace file, or null
  int print;        // print-level word
};

// True for an integer model: integer columns, sets or semicontinuous columns.
bool gop_integer_model(ZQmodel *model);
// True when the model has nonlinear rows, a nonlinear objective or quadratic terms.
bool gop_nonlinear_model(const ZQmodel *model);
// Sends a formatted message to the model's log callback under bit value 2
// (formatted into a bounded buffer).
void gop_say(const gop_call &c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Writes "Line %5d: " and the event text to the trace file, flushed.
void gop_trace(const gop_call &c, int line, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Writes the objective line of the model's global block (or its absence).
void gop_trace_result(const gop_call &c, const char *fmt);
// Opens "gopopt.log" for writing without following a link; null on failure.
FILE *gop_open_trace(int print);

// Saves a parameter and sets it for the life of the scope.
struct gop_int_scope {
  ZQmodel *m;
  int id, old = 0, rc = 0;
  bool set = false;
  gop_int_scope(ZQmodel *model, int pid, int value);
  ~gop_int_scope();
};
struct gop_dou_scope {
  ZQmodel *m;
  int id, rc = 0;
  double old = 0;
  bool set = false;
  gop_dou_scope(ZQmodel *model, int pid, double value);
  ~gop_dou_scope();
};

// While alive, the model's new-MIP-solution callback is its global-solver
// callback, reached through an adapter of the MIP callback's signature (the
// host's MIP callback and data come back at the end). Nothing changes when
// the model has no global-solver callback.
struct gop_mip_callback_scope {
  ZQmodel *m;
  void *old_cb, *old_data;
  struct target {
    void *cb;    // the global-solver callback
    void *data;  // its user data
  } t;
  explicit gop_mip_callback_scope(ZQmodel *model);
  ~gop_mip_callback_scope();
};

// Replaces the model's global block by one filled from sol (continuous) or
// mipsol (integer) of `from`; 0 without a block to copy. 2001 on allocation.
int gop_install_result(ZQmodel *model, ZQmodel *from, bool integer, bool add_counters);

// Drops the model's global, MIP and continuous solution blocks.
void gop_drop_solutions(ZQmodel *model);
// Gives the model fresh blocks with status 3 (global, and MIP or continuous
// by `integer`), stores 3 through the status pointer and says so.
int gop_mark_infeasible(const gop_call &c, bool integer);
// Replaces the model's blocks by those of a child solved in its place: the
// child's MIP block (integer child) or continuous block fills the model's own
// block of its kind (first columns) and a fresh global block with the
// child's counters; *copied is false when the child has no block.
int gop_copy_back(ZQmodel *model, ZQmodel *from, bool model_integer, bool *copied);

// The class paths (each answers an error code; 2029 means "does not apply").
int ZQsolveGOP_LP(ZQmodel *model, int *status, FILE *trace, int print);
int ZQsolveGOP_NLP(ZQmodel *model, int *status, FILE *trace, int print);
int ZQsolveGOP_QP(ZQmodel *model, int *status, FILE *trace, int print);
int ZQsolveGOP_LFP(ZQmodel *model, int *status, FILE *trace, int print);
// Answers 2054 when the linearized model is not linear.
int ZQsolveGOP_LNZ(ZQmodel *model, int *status, FILE *trace, int print);
// The union of conic programs of a presolved model (split-variable list of
// its quadratic presolve record), best solution kept in its global block.
int ZQsolveGOP_subConic(ZQmodel *q, int integer, int *status);
// The derived model searched whole or block by block.
int ZQsolveGOP_block(ZQmodel *model, int *status);

// Dual values by one local solve at the global point (host asked for duals).
int gop_calcDualSolution(ZQmodel *model);
