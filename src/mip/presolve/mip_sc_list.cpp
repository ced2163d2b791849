// The presolve's list of semicontinuous links. The column classification
// marks switched columns and their binaries; the list pairs them with
// their two linking rows, and is rebuilt whenever the classes are, so the
// coefficient and gap stages see the links of the current working copy.
#include <cstddef>
#include <vector>

#include "mip/presolve/mip_sc_bounds.h"

void mip_refresh_sclist(predata *pd) {
  SClist *sc = pd->sclist;
  if (!sc || !pd->lp || !pd->ip) return;
  std::vector<int> marks(static_cast<std::size_t>(pd->lp->n) + 1);
  lpdata_setup_SClist(nullptr, pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc, marks.data(),
                      pd->colcnt);
}
