// Evaluation of quadratic models for the nonlinear solvers: the record the
// quadratic row callbacks read, its construction, and a guard that installs
// the callbacks on a model for one solve and puts the host's back after it.
#pragma once

#include <vector>

#include "model/model.h"

struct QpEval {
  // Lookup
  std::vector<int> block_of_row;            // [m + 1] by row + 1: block, -1 none
  // Structure
  std::vector<std::vector<int>> block_cols;  // per block: its columns, ascending
  std::vector<std::vector<int>> col_rows;    // per column: its quadratic rows (-1 objective)
  struct LinTerm {
    int col;      // column
    double coef;  // linear coefficient in the row
  };
  std::vector<std::vector<LinTerm>> row_lin;  // per block: its row's linear entries by column
  // Scratch
  std::vector<double> w;  // [n] Q x of the block being evaluated
};

// Builds the record for the model's quadratic blocks (0 or 2001).
int qp_eval_build(ZQmodel *model, QpEval *eval);

// w = Q_b x on the columns of block b (those entries of w are overwritten).
void qp_block_times(const ZQmodel *model, const QpEval &eval, int block, const double *x,
                    double *w);

// Row value and partials in the forms of the model's function and gradient
// callbacks; user data is the QpEval. A row without a quadratic block
// answers 1 (an evaluation error) and writes 0.
int QP_Funcalc(ZQmodel *model, void *data, int row, double *x, int jdiff, double xbase,
               double *value, void *reserved);
int QP_Gradcalc(ZQmodel *model, void *data, int row, double *x, double *lb, double *ub,
                int new_point, int count, int *cols, double *partials);

// Installs QP_Funcalc and QP_Gradcalc (through the general evaluator) for
// its lifetime; the model's own callbacks and gradient mask come back after.
class QpCallbackGuard {
 public:
  QpCallbackGuard(ZQmodel *model, QpEval *eval);
  ~QpCallbackGuard();
  QpCallbackGuard(const QpCallbackGuard &) = delete;
  QpCallbackGuard &operator=(const QpCallbackGuard &) = delete;

 private:
  ZQmodel *m_;                 // the model
  std::vector<void *> saved_;  // function, data, evaluator, data, gradients, data
  char *saved_mask_;           // the host's gradient row mask
  int saved_mask_len_;         // its length
};
