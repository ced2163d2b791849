// The conflict-graph reductions as a stage of the pass loop ("sgc"): the
// work arrays sized for the model, the compaction after a change, and the
// growth test that asks for a run when probing or other passes added many
// edges.
#include <algorithm>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_cgraph.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr int kGrowthSlots = 1000;  // edge slots added since the last run that ask for one

int slots_in_use(const cgraph *g) { return g ? 2 * cgraph_num_egdes(g) : 0; }

}  // namespace

bool cgraph_grew(const predata *pd, const sgc_loop_state &s) {
  return slots_in_use(pd->cg) - s.slots_seen > kGrowthSlots;
}

int cgraph_stage(predata *pd, presize *ps, int reclassify, sgc_loop_state *s) {
  if (!pd->cg) return 0;
  const lpdata *lp = pd->lp;
  const size_t n = static_cast<size_t>(lp->n) + lp->ecap, m = static_cast<size_t>(lp->m);
  int r = 0;
  try {
    // A also serves the classification's column work (2 n + m).
    std::vector<int> A(3 * m + 3 * n + 2), B(3 * m + n + 2);
    r = mip_check_cgraph(pd, &pd->prestate.stack, &pd->par, ps, A.data(),
                         static_cast<int>(A.size()), B.data(), static_cast<int>(B.size()),
                         reclassify, s ? s->lifting : 0);
  } catch (const std::bad_alloc &) {
    return KG_NOMEM;
  }
  if (s) s->slots_seen = slots_in_use(pd->cg);
  if (r == KG_CHANGED || r == KG_ZEROED) remove_zeros_a(pd->lp, pd->colcnt, 1, "sgc");
  return r == KG_ZEROED ? KG_CHANGED : r;
}

}  // namespace kgub
