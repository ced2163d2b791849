// The coefficient-list work of the block and discrete source dumps under
// bit 0x10 of the stochastic debug mask (see coef_trace.cpp): for an
// instruction core whose linear coefficients are listed, every parameter of
// a dumped event has the coefficients it defines traced into the dump, and
// the event's values are put into the expression model of the linear form
// (when one exists) and the coefficients evaluated there.
#pragma once

#include <cstdio>
#include <vector>

#include "stoch/spdata.h"

class CoefTrace {
 public:
  // The dump `fp` becomes the trace file of `sp` for the trace's life.
  CoefTrace(SPData *sp, FILE *fp);
  ~CoefTrace();
  CoefTrace(const CoefTrace &) = delete;
  CoefTrace &operator=(const CoefTrace &) = delete;
  // The work runs: bit 0x10, an instruction core, listed coefficients.
  bool on() const { return on_; }
  // The event's values into the expression model's numbers: the first
  // position (0 without an expression model), or an error.
  int append(const std::vector<double> &values, int *first);
  // Traces the coefficients of parameter s and adds them to `list`.
  int trace_param(int s, std::vector<int> *list);
  // Points the pushes of s in the expression model at number v.
  int redirect(int s, int v);
  // Evaluates the coefficients of `list` in the expression model.
  void evaluate(const std::vector<int> &list);

 private:
  SPData *sp_;
  bool on_ = false;
};

// Appends values to the numbers of an expression model: the first index.
int sp_append_expr_numbers(ZQmodel *expr, const std::vector<double> &values, int *first);
