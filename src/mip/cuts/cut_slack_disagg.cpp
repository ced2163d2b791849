// Reuse of the pool slots of slack disaggregation and implied-bound cuts.
//
// Disaggregation cuts (class 5) and implied-bound cuts (class 23) stay in
// the pool after the point leaves them slack. Rather than let the pool grow,
// check_slack_disagg_cuts rewrites such a cut in place:
//  - pass 1: a slack two-term disaggregation cut over a continuous column c
//    becomes the variable upper bound x_c <= u_c z of c's recorded binary
//    partner when the point violates that bound by enough (a cut of two
//    binaries is left as it is: it is a clique, not a bound);
//  - pass 2: a slack implied-bound cut is handed back to the implied-bound
//    generator as a row; when that gives a stronger violated cut of more than
//    two terms, it takes the old cut's slot.
// The generator's cuts are held back by the funnel (ctx->held) and only read
// here, so nothing is filed besides the rewrites.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr char kClassDisagg = 5;
constexpr char kClassImplied = 23;
constexpr double kMinRewrite = 1e-4;   // least violation of a rewritten cut
constexpr double kMinGain = 1e-5;      // least gain over the old cut's violation
constexpr int kModeSlackOnly = 2;      // list inactive cuts and active slack ones
constexpr int kModeInactive = 1;       // list inactive cuts and basic slack ones
constexpr int kImpliedMode = 1;        // the generator's row mode for a pooled row
constexpr int kNoLimit = 1 << 30;      // the held cuts are only read: no budget applies
constexpr double kFracTol = 1e-6;      // distance floor handed to the generator
constexpr unsigned char kOwnCoef = 2;  // column byte: the upper link has a coefficient of its own

struct pool_basis {
  bool have = false;
  std::vector<int> cbas, rbas;  // column and row statuses (negative: nonbasic)
  int first_cut_row = 0;        // row of the first pooled cut in rbas
};

// The basis of the working model with the pooled cuts as rows; none when
// the search has no basis or the cuts are not rows of the model.
pool_basis read_basis(const cut_ctx *ctx, int ncuts) {
  pool_basis b;
  ZQmodel *model = ctx->model;
  const search_view &sv = ctx->view;
  if (*sv.start_state == START_NONE || !cp_cuts_in_use(model)) return b;
  b.cbas.assign(model->nvars, 0), b.rbas.assign(model->ncons, 0);
  if (ZQgetBasis(model, b.cbas.data(), b.rbas.data()) != 0) return b;
  b.first_cut_row = model->ncons - ncuts;
  b.have = b.first_cut_row >= 0 && model->nvars >= sv.lp->n;
  return b;
}

bool is_binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

double activity(int nnz, const int *ind, const double *val, const double *x) {
  double a = 0;
  for (int t = 0; t < nnz; ++t) a += val[t] * x[ind[t]];
  return a;
}

// Rewrites slack two-term disaggregation cut k into x_c <= u_c z when the
// point violates that by enough; true when the pool took it.
bool rewrite_two_term(cut_ctx *ctx, cutgenar *cg, int k, const pool_basis &pb, const double *x,
                      double tol, double B) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n;
  char st = 0, sense = 0, cls = 0;
  int nnz = 0, *ind = nullptr;
  double *val = nullptr, rhs = 0;
  ZQgetCutPrt(ctx->model, k, &st, &sense, &cls, &nnz, &ind, &val, &rhs);
  if (nnz != 2 || !ind || !val) return false;
  const double act = activity(nnz, ind, val, x);
  const double o = sense == 'G' ? rhs - act : act - rhs;
  int basic_cols = 0;
  const bool slack_nonbasic = pb.have && pb.rbas[pb.first_cut_row + k] < 0;
  if (slack_nonbasic)
    for (int t = 0; t < 2; ++t) basic_cols += pb.cbas[ind[t]] >= 0;
  if (basic_cols > 1) return false;
  int c = -1;
  for (int t = 0; t < 2 && c < 0; ++t)
    if (!is_binary(sv, cg, ind[t])) c = ind[t];
  if (c < 0) return false;
  const bool c_basic = pb.have && pb.cbas[c] >= 0;
  if (!(o < -tol || (pb.have && (basic_cols == 0 || (basic_cols == 1 && c_basic))))) return false;
  const int p = cg->ivub_link[c];
  const bool own_coef = cg->col_flags && (cg->col_flags[c] & kOwnCoef);
  if (cg->col_lb[c] != 0 || !(cg->col_ub[c] > 0) || own_coef || p <= 0) return false;
  const bool comp = p - 1 >= n;
  const int z = comp ? p - 1 - n : p - 1;
  const double u = cg->col_ub[c], zp = comp ? 1 - x[z] : x[z];
  const double need = std::fmax(B, o + std::fmax(kMinGain, std::fmax(o, 0.0) * B));
  if (!(x[c] - zp * u > need)) return false;
  int ci[2];
  double cv[2];
  const double cz = comp ? u : -u, crhs = comp ? u : 0.0;
  if (c < z) ci[0] = c, cv[0] = 1, ci[1] = z, cv[1] = cz;
  else ci[0] = z, cv[0] = cz, ci[1] = c, cv[1] = 1;
  if (ZQreplaceCut(ctx->model, k, 2, ci, cv, 'L', crhs, kClassDisagg) != 1) return false;
  if (ctx->col_pass) ctx->col_pass[c] |= CUT_MARK_DISAGG;
  return true;
}

// The generator's most violated held cut of more than two terms; its index
// or -1.
int best_held(const held_cuts &h, const double *x, double B) {
  int best = -1;
  double bestv = B;
  for (size_t q = 0; q < h.cuts.size(); ++q) {
    const held_cut &c = h.cuts[q];
    if (c.nnz <= 2 || c.sense == 0) continue;
    const double act = activity(c.nnz, h.ind.data() + c.first, h.val.data() + c.first, x);
    const double v = c.sense > 0 ? act - c.rhs : c.rhs - act;
    if (v > bestv) bestv = v, best = static_cast<int>(q);
  }
  return best;
}

// Regenerates slack implied-bound cut k from its own terms; true when the
// pool slot took the stronger cut.
bool rewrite_implied(cut_ctx *ctx, cutgenar *cg, int k, const double *x, double B,
                     std::vector<int> &iw, std::vector<double> &dw) {
  char st = 0, sense = 0, cls = 0;
  int nnz = 0, *pind = nullptr;
  double *pval = nullptr, rhs = 0;
  ZQgetCutPrt(ctx->model, k, &st, &sense, &cls, &nnz, &pind, &pval, &rhs);
  if (nnz <= 0 || !pind || !pval || (sense != 'L' && sense != 'G')) return false;
  const std::vector<int> ind(pind, pind + nnz);
  const std::vector<double> val(pval, pval + nnz);
  iw.resize(4 * static_cast<size_t>(nnz) + 4), dw.resize(3 * static_cast<size_t>(nnz) + 3);
  held_cuts held;
  held_cuts *saved = ctx->held;
  ctx->held = &held;
  cut_stats scratch{};
  int count = 0, flag = 0;
  gen_im_bound_cuts(ctx, cg, &scratch, kNoLimit, &count, nnz, ind.data(), val.data(), rhs,
                    B, kFracTol, x, sense == 'G' ? -1 : 1, iw.data(),
                    static_cast<int>(iw.size()), dw.data(), static_cast<int>(dw.size()),
                    kImpliedMode, 0, &flag);
  ctx->held = saved;
  const int q = best_held(held, x, B);
  if (q < 0) return false;
  const held_cut &c = held.cuts[q];
  const char new_cls = std::strcmp(c.tag, "IBOU") == 0 ? kClassImplied : kClassDisagg;
  return ZQreplaceCut(ctx->model, k, c.nnz, held.ind.data() + c.first, held.val.data() + c.first,
                      c.sense < 0 ? 'G' : 'L', c.rhs, new_cls) == 1;
}

}  // namespace

int check_slack_disagg_cuts(cut_ctx *ctx, cutgenar *cg, const double *x, double tol, int pass1,
                            int pass2) {
  ZQmodel *model = ctx->model;
  const int n = ctx->view.lp->n;
  int ncuts = 0;
  ZQgetCutsInfo(model, &ncuts, nullptr);
  if (ncuts <= 0 || !cg->ivub_link) return 0;
  const pool_basis pb = read_basis(ctx, ncuts);
  const double B = std::fmax(kMinRewrite, tol);
  std::vector<int> list(static_cast<size_t>(ncuts) + n + 1);
  int rewritten = 0, count = 0;
  if (pass1) {
    cp_get_inactive_cuts_cut_class(model, list.data(), &count, n + 1, kModeSlackOnly, x, tol,
                                   kClassDisagg);
    for (int q = 0; q < count; ++q) rewritten += rewrite_two_term(ctx, cg, list[q], pb, x, tol, B);
  }
  if (pass2) {
    std::vector<unsigned char> marks;
    if (ctx->col_pass) marks.assign(ctx->col_pass, ctx->col_pass + n);
    cp_get_inactive_cuts_cut_class(model, list.data(), &count, static_cast<int>(list.size()),
                                   kModeInactive, x, tol, kClassImplied);
    std::vector<int> iw;
    std::vector<double> dw;
    for (int q = 0; q < count; ++q) rewritten += rewrite_implied(ctx, cg, list[q], x, B, iw, dw);
    if (ctx->col_pass) std::copy(marks.begin(), marks.end(), ctx->col_pass);
  }
  return rewritten;
}
