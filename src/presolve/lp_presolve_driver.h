// Entry of the LP presolve for the simplex driver.
#pragma once

struct ZQmodel;

// The LP presolve switches: prelp 0 off, 2 presolve, solve and hand back
// the mapped basis (the caller finishes on the full model), 1 install the
// mapped point directly (handled like 2 until the simplex's solution install
// is available); the reduction settings prefill, prefree, predual, prebnd.
struct prep_control {
  int prelp;
  int prefill;
  int prefree;
  int predual;
  int prebnd;
};

// Presolves model and, unless outmodel is given, solves the presolved LP
// (method 2 dual, else primal). On the path that hands a basis back, *bas
// (n + m statuses) and *x (n + m values, columns then logicals) are
// allocated with malloc for the caller. *done is 1 when the model's
// statuses are final. With outmodel the presolved LP is written there as a
// new model of the same environment instead. Clears ctl->prelp when it
// decides not to presolve. Returns an error code.
int prepOptimize(ZQmodel *model, int method, int **bas, double **x, int *done, int *prestat,
                 ZQmodel **outmodel, prep_control *ctl);

// The simplex driver's presolve step. When the LP presolve level of the
// model's parameters asks for it, presolves, solves the reduced LP and maps
// the outcome back onto the full model; *handled is 1 when the model's
// solution is final (nothing left for the caller), 0 when the caller solves
// the full model itself (presolve off or declined, or a basis was handed back
// through the model's stored statuses as a warm start). Returns an error code.
int zqi_lp_prelp(ZQmodel *model, int method, int *handled);
