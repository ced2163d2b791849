// The pass of nested Benders decomposition when the stochastic solve asks
// for several threads. Node programs of one level share the core instance
// of the stochastic data, which every program build, move, cut and
// right-hand-side update sets to one node after another; the pass runs the
// serial walk over the whole tree so that every level, however many there
// are, is solved, and books its processor time on the calling thread.
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

NBDNode *ZOV_solveNBDNodeMT(SPData *d, NBDTree *t, int *error) {
  const double start = ZQgetTic();
  NBDNode *q = ZOV_solveNBDNode(d, t, t->root, 0, error);
  if (!t->threadWork.empty()) t->threadWork[0] += ZQgetTic() - start;
  return q;
}
