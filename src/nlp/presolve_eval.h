// Evaluation of a presolved (reduced) nonlinear model: the nonlinear part
// of each function is the full model's, evaluated at the full point that
// the presolve's primal replay rebuilds from the reduced point; its linear
// part is the reduced model's own, which the presolve has transformed
// together with the right-hand sides and the objective constant. The record below maps rows and
// columns between the two models and caches the last expanded point, one
// slice per worker when several worker models evaluate one reduced model
// at once (the expansion and the full model's evaluation then run one at a
// time, since the full model's evaluator need not be thread-safe).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "model/model.h"

struct cont_poststack;

struct NlpPresolveMap {
  // Models
  ZQmodel *full;          // the model presolved
  cont_poststack *ps;     // its postsolve record
  int n, m;               // full columns and rows
  int nred, mred;         // reduced columns and rows
  // Maps
  std::vector<int> colmap;  // [nred] full column of each reduced column (>= n: slack column)
  std::vector<int> rowmap;  // [mred] full row of each reduced row
  std::vector<int> rowinv;  // [m] reduced row of each full row, -1 removed
  // Linear parts of the nonlinear rows (index 0 the objective, r + 1 row r)
  struct LinTerm {
    int col;      // column in its model's numbering
    double coef;  // coefficient
  };
  std::vector<std::vector<LinTerm>> full_lin;  // [mred + 1] by reduced row: the full row's
  std::vector<std::vector<LinTerm>> red_lin;   // [mred + 1] the reduced row's
  // Per-worker workspaces (slice 0: the reduced model itself)
  struct Slice {
    std::vector<double> xfull;  // [n] expanded full point
    std::vector<double> sfull;  // [m] full slacks of the expansion
    std::vector<double> deriv;  // [n] full partials
    std::vector<double> last;   // [nred] last reduced point expanded
    std::vector<double> sred;   // [mred + 1] reduced slacks of that point
    std::vector<int> mapped;    // [nred] full columns of a request's column list
    bool cached = false;        // last holds an expanded point
    std::vector<double> last_dir;  // [nred] last reduced direction scattered
    std::vector<double> dfull;     // [n] that direction in the full columns
    bool dir_cached = false;       // last_dir holds a scattered direction
  };
  std::vector<Slice> slices;
  std::vector<ZQmodel *> workers;  // [K] worker models by slice (empty: serial only)
  std::mutex full_lock;            // one expansion and full evaluation at a time (workers)
};

// Reads the maps from the postsolve record and sizes one slice; false when
// the record's top does not hold the two maps.
bool nlp_presolve_map_build(NlpPresolveMap *map, ZQmodel *full, cont_poststack *ps);

// Gives the reduced model the full model's nonlinear structure (mapped),
// the full right-hand sides of its nonlinear rows and the evaluator below.
// 0, or an error code of the data interface; 2029 when the presolve removed
// a nonlinear row (such a reduced model is not solved).
int nlp_presolve_attach(NlpPresolveMap *map, ZQmodel *reduced);

// The reduced model's general evaluator (user data: the NlpPresolveMap), in
// the form of ZQ_FDE_FUNC, and its per-worker variant.
int FDE_gen_presolve(ZQmodel *reduced, void *map, int base, int row, int mode, double *x,
                     int new_point, int *cols, int ncols, double *value, double *partials,
                     int *nfail);
int FDE_gen_presolve_par(ZQmodel *worker, void *map, int base, int row, int mode, double *x,
                         int new_point, int *cols, int ncols, double *value, double *partials,
                         int *nfail);

// The reduced model's second derivatives along a direction (user data: the
// NlpPresolveMap), in the form of ZQ_HESSDC_FUNC: the full model's
// callback at the expanded point, along the direction carried into the
// full columns, for the mapped column list; results are by list position.
// The bound arguments are not read. Installed by nlp_presolve_attach when
// the full model has a second-derivative callback.
int Hessdccalc_gen_presolve(ZQmodel *reduced, void *map, int row, double *x, double *dir,
                            double *lb, double *ub, int new_point, int ncols, int *cols,
                            double *result);
int Hessdccalc_gen_presolve_par(ZQmodel *worker, void *map, int row, double *x, double *dir,
                                double *lb, double *ub, int new_point, int ncols, int *cols,
                                double *result);

// Per-worker slices for K worker models evaluating the reduced model, their
// evaluator switched to the per-worker variant; the deinstall switches them
// back. 0 or 2001 (nothing changed then).
int genpre_install_par_model_post_stack(NlpPresolveMap *map, int k, ZQmodel **workers);
void genpre_deinstall_par_model_post_stack(NlpPresolveMap *map, ZQmodel **workers);

// A full point carried into the reduced columns (slack columns take their
// row's full slack); false when a column cannot be mapped.
bool genpre_use_pre_stack_red_x(const NlpPresolveMap *map, double *xred, const double *xfull,
                                const double *sfull);
