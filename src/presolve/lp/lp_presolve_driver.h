// Entry of the LP presolve for the simplex driver.
#pragma once

struct ZQmodel;

// The LP presolve switches: prelp 0 off, 2 presolve, solve and hand back
// the mapped basis (the caller finishes on the full model), 1 install the
// mapped solution directly when it proves optimal on the full model (else
// handled like 2); the reduction settings prefill, prefree, predual, prebnd.
struct prep_control {
  int prelp;    // presolve the LP at all (0 off)
  int prefill;  // fill allowed per substitution
  int prefree;  // free-column substitution on
  int predual;  // dual reductions on
  int prebnd;   // bound tightening level
};

// Presolves model and, unless outmodel is given, solves the presolved LP
// (method 2 dual, else primal). On the path that hands a basis back, *bas
// (n + m statuses in the form of the model's basis statuses, columns then
// one logical per row) and *x (n + m values; a logical's value is its slack)
// are allocated with malloc for the caller. *done is 1 when the model's
// statuses are final. With outmodel the presolved LP is written there as a
// new model of the same environment instead. Clears ctl->prelp when it
// decides not to presolve. Returns an error code.
int prepOptimize(ZQmodel *model, int method, int **bas, double **x, int *done, int *prestat,
                 ZQmodel **outmodel, prep_control *ctl);

// Installs a point mapped back from the presolved LP in the model's
// solution block as its basic optimal solution: values over n + m (columns,
// then slacks), basis statuses over n + m, row duals and reduced costs in
// the model's sense, the violation maxima and the iteration count. Returns
// 0, 2015 for a row status no row of its type can have (nothing is written
// then), or the error of allocating the block.
int putsolution2(ZQmodel *model, const double *val, const int *bas, const double *y,
                 const double *dj, double pinf, double dinf, double iters);

// The simplex driver's presolve step. When the model's simplex settings ask
// for the LP presolve (the dispatcher's prelp switch, where the settings
// record carries it, or the low-memory presolve bit 8192 of the LP presolve
// level), presolves, solves the reduced LP and maps the outcome back onto
// the full model. *handled is 1 when the model's solution is final (the
// presolve or the reduced solve settled it, or an error is returned), 2 when
// the mapped basis was left in the model's basis statuses (basic status
// "LOADED") and the presolved solve's iterations in the solution block, for
// the caller's full solve to start from, 0 when presolve is off or declined.
// Returns an error code.
int zqi_lp_prelp(ZQmodel *model, int method, int *handled);
