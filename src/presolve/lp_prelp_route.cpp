// The simplex driver's presolve step.
#include "presolve/lp_presolve_driver.h"

int zqi_lp_prelp(ZQmodel *model, int method, int *handled) {
  (void)model;
  (void)method;
  if (handled) *handled = 0;
  return 0;
}
