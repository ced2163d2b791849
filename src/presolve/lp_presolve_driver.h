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
