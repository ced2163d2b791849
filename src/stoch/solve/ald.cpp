// Augmented Lagrangian decomposition of a stochastic model.
#include "stoch/solve/sp_solve.h"
#include "tarvo.h"

struct ALDData {
  int unused = 0;
};

int ZOV_solveALD(SPData *, int *) { return ZQERR_NOT_SUPPORTED; }

void ZOV_deleteALD(ALDData **ald) {
  if (!ald) return;
  delete *ald;
  *ald = nullptr;
}
