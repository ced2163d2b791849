// The part of a model's stochastic data that the model copies carry: the
// time structure (stages of rows, columns and stochastic parameters, and the
// parameters' values), the events (explicit scenarios, discrete independent
// and block distributions, parametric distributions) and the chance
// constraints. A model without stochastic data has no record.
#pragma once

#include <vector>

#include "env/param_records.h"
#include "model/model.h"
#include "tarvo/stoch.h"

// One stochastic element: a position of the core (row and column; a
// negative index stands for the objective or the right-hand side) or a
// stochastic parameter (its index, -1 when the element is given by
// position), and its value.
struct stoc_element {
  int row = -1, col = -1, spar = -1;
  double value = 0;
  bool operator==(const stoc_element &) const = default;
};

struct stoc_scenario {
  int parent = -1, stage = 0;
  double prob = 0;
  std::vector<stoc_element> elems;
  int rule = 0;  // how the elements modify the core
  bool operator==(const stoc_scenario &) const = default;
};

// A discrete distribution of one position or parameter.
struct stoc_indep {
  int row = -1, col = -1, spar = -1;
  std::vector<double> probs, values;
  int rule = 0;
  bool operator==(const stoc_indep &) const = default;
};

// A block of elements whose realizations occur together.
struct stoc_block {
  struct realization {
    double prob = 0;
    std::vector<stoc_element> elems;
    bool operator==(const realization &) const = default;
  };
  int stage = 0;
  std::vector<realization> reals;
  int rule = 0;
  bool operator==(const stoc_block &) const = default;
};

// A parametric distribution of one position or parameter.
struct stoc_param {
  int row = -1, col = -1, spar = -1;
  int dist = 0;
  std::vector<double> params;
  int rule = 0;
  bool operator==(const stoc_param &) const = default;
};

struct stoc_chance {
  int sense = 'G';
  std::vector<int> rows;
  double prob = 0, weight = 0;
  bool operator==(const stoc_chance &) const = default;
};

struct ZQstocdata {
  // The record's own stochastic settings, seeded from the model's block when
  // the record is made; the model's setters keep both in step.
  SPPam pam{};
  int nstages = 0;
  std::vector<int> row_stage, col_stage;  // empty until loaded
  std::vector<int> spar_stage;            // one per stochastic parameter
  std::vector<double> spar_value;
  std::vector<stoc_scenario> scenarios;
  std::vector<stoc_indep> indeps;
  std::vector<stoc_block> blocks;
  std::vector<stoc_param> params;
  std::vector<stoc_chance> chances;

  int nspars() const { return static_cast<int>(spar_value.size()); }
  // The rows that hold stochastic elements, ascending.
  std::vector<int> stoc_rows() const;
};

// The model's record, created empty when missing (null when memory runs out).
ZQstocdata *stoc_data_get(ZQmodel *model, bool create);
// Releases the model's record.
void ZQfreeStocMemory(ZQmodel *model);

// Time structure: stage count, row and column stages (arrays of ncons and
// nvars entries, null for none) and the stochastic parameters' stages and
// values (nspars entries each; null stages are 0, null values 0). 0, 2010,
// 2012 for a stage outside [0, stages), 2025 for a negative count, 2001.
int stoc_load_time(ZQmodel *model, int nstages, const int *row_stage, const int *col_stage,
                   int nspars, const int *spar_stage, const double *spar_value);

// Chance constraints: ZQaddChanceConstraint and ZQgetChanceConstraint of
// tarvo/stoch.h.

// Time and stochastic data of `source` into `target` in one pass, rows and
// columns renumbered by the permutations (entry i: the old index of new
// position i; both null: unchanged). 0, 2010, 2009 when the source has no
// stochastic parameters, stages or stochastic rows, 2012 when the sizes
// differ, 2052 / 2049 for a permutation entry out of range, 2001.
int ZQcopyStocTimeData(ZQmodel *source, ZQmodel *target, const int *rowperm, const int *colperm);
