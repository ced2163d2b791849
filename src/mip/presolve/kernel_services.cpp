// Small services of the presolve kernel: pass status to error code. (The
// conflict-graph operations the reductions use live with the graph itself,
// mip/pool/cgraph.cpp.)
#include "mip/presolve/presolve_data.h"
#include "tarvo.h"

int presolve_pass_status_error(int status) {
  switch (status) {
    case PRESOLVE_PASS_NOMEM:
      return ZQERR_OUT_OF_MEMORY;
    case PRESOLVE_PASS_INTERRUPT:
      return ZQERR_USER_INTERRUPT;
    case PRESOLVE_PASS_TIMELIMIT:
      return ZQERR_TIME_LIMIT;
    default:
      return 0;
  }
}
