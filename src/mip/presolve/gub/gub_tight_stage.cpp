// The GUB and GLB tightening stages as the pass loop runs them, with the
// loop's record of when they last found nothing (which sets the merging
// mode), the compaction after a change and the size-table rows "sg2" and
// "sg3".
#include <algorithm>
#include <new>
#include <vector>

#include "mip/presolve/gub/gub_tightning.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr int kMaxSg2Changes = 5;  // "sg2" runs that changed the model before it is no longer tried
constexpr int kStageCode = 128;    // the size table's code of the two stages

int report(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start, const char *tag) {
  const int v = print_newsize(pd, ps, tag, kStageCode, start, o->print_flag, o->time_limit);
  return v ? v : KG_CHANGED;
}

int run_sg2(predata *pd, presize *ps, const mip_pre_opts *o, tight_loop_state &s) {
  const lpdata *lp = pd->lp;
  const int m = lp->m, n = lp->n, ni = pd->ip->nint;
  const int mode = !s.dirty ? 0 : (s.first_in_state ? 1 : 2);
  s.first_in_state = false;
  std::vector<int> A(2 * static_cast<size_t>(m) + 2 * n + 1),
      B(static_cast<size_t>(std::max(m, 3 * ni + 1)));
  return mip_gub_tightning(pd, &pd->prestate.stack, &pd->par, ps, A.data(),
                           static_cast<int>(A.size()), B.data(), static_cast<int>(B.size()), 0,
                           o->prelevel, mode, 0);
}

}  // namespace

int tight_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                tight_loop_state &s) {
  try {
    if (s.sg2_changes < kMaxSg2Changes) {
      const int r = run_sg2(pd, ps, o, s);
      if (r < 0 || presolve_stops(r)) return r;
      if (r) {
        ++s.sg2_changes;
        remove_zeros_a(pd->lp, pd->colcnt, 1, "sg2");
        return report(pd, ps, o, start, "sg2");
      }
      s.dirty = false;
    }
    const int r = mip_glb_tightning(pd, &pd->prestate.stack, &pd->par, ps, 0);
    if (r < 0 || presolve_stops(r)) return r;
    if (!r) {
      s.dirty = false;
      return KG_NONE;
    }
    return report(pd, ps, o, start, "sg3");
  } catch (const std::bad_alloc &) {
    return KG_NOMEM;
  }
}

}  // namespace kgub
