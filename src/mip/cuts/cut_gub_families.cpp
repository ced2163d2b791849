// The GUB-row families of one dispatcher pass, run before the row walk:
// the pooled clique-cut list and the pooled variable-bound table are
// refreshed every pass, and under cut-level bit 2 the GUB cover cuts, the
// clique cuts over the conflict graph and the GUB rows and the CROSS cuts run in that order, each
// counted in the statistics by the rise of the round's cut counter. The GUB
// covers run only when the caller lets them (covers: the loop's first call of
// the root driver, its tolerance not just lowered) and the model has GUB rows
// or pooled cliques; the other two run under the bit alone.
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"

int run_gub_families(cut_ctx *ctx, cutgenar *cg, cut_stats *stats, const double *x,
                     int *cuts_round, int budget, double tol2, double viol, int cut_level,
                     best_cut *best, bool covers) {
  const search_view &sv = ctx->view;
  find_list_clique_cuts(ctx, cg, stats);
  if (*sv.stored_ivub_link) setup_ivbndup_tub(ctx, cg, x, nullptr);
  if (!(cut_level & CUT_LEVEL_GUB_COVER) || budget <= 0) return 0;
  int gub_found = -1;
  if (covers && *sv.n_knap_gub_rows + cg->clique_list_len != 0) {
    gub_found = bnb_gub(ctx, cg, x, budget, cuts_round, tol2, viol);
    if (gub_found > 0) stats->gub_cuts += gub_found;
  }
  int before = *cuts_round;
  if (bnb_check_imply_cuts(ctx, cg, cuts_round, budget, tol2, x, best))
    stats->clique_cuts += *cuts_round - before;
  before = *cuts_round;
  if (bnb_check_for_CROSS_cuts(ctx, cg, cuts_round, budget, viol, x))
    stats->gub_cuts += *cuts_round - before;
  return gub_found;
}
