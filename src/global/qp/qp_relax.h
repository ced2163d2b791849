// The relaxation model of a quadratic model for bounding boxes: convex parts
// of each quadratic block stay quadratic, nonconvex remainders become auxiliary
// columns fenced by secant and McCormick rows, each recorded in the term
// list so a box search can re-tighten them.
#pragma once

#include <vector>

struct ZQmodel;

// Terms replaced by auxiliary columns, and the relaxation built.
struct dsave {
  int count = 0;                  // recorded terms
  int capacity = 0;               // room of the per-term arrays
  std::vector<int> first_row;     // first relaxation row of each term
  std::vector<int> aux;           // auxiliary column standing for the term
  std::vector<int> col1, col2;    // model columns (equal for a square)
  std::vector<double> weight;     // sum of |coefficients| the auxiliary column carries
  ZQmodel *relaxation = nullptr;  // owned
};
void dsave_reset(dsave *d, int ignored);

// Work lists of the builder.
struct vars_list {
  int used = 0;
  std::vector<double> cost, lb, ub;
  std::vector<char> type;
};
struct cons_list {
  int used = 0;
  std::vector<double> rhs;
  std::vector<char> sense;
};
struct QC_list {
  int used = 0;
  std::vector<int> row, col1, col2;
  std::vector<double> val;
};
struct AT_list {
  int used = 0;
  std::vector<int> row, col;
  std::vector<double> val;
};
int vars_allocate(vars_list *l, int cap);
void vars_delete(vars_list *l);
int cons_allocate(cons_list *l, int cap);
void cons_delete(cons_list *l);
int QC_allocate(QC_list *l, int cap);
void QC_delete(QC_list *l);
int AT_allocate(AT_list *l, int cap);
void AT_delete(AT_list *l);

// Builds the relaxation over [lower, upper] (point may be null) into d.
int gopquad_relax_0(ZQmodel *model, const double *lower, const double *upper, const double *point,
                    dsave *d);
