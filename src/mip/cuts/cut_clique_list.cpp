// Tables of pooled cuts that the GUB and variable-bound separators read.
//
// find_list_clique_cuts lists the pooled inequality cuts that carry the
// clique flag: each is a GUB set for the GUB cover cuts, besides the GUB
// rows. setup_ivbndup_tub finds, per continuous column, the shortest tight
// pooled cut (3 to 10 terms, of the flow-cover, disaggregation, FLOP or
// implied-bound class) that bounds the column through its upper link: the
// link's binary lies in the cut on the side that lets the column grow, so
// the cut acts as a variable upper bound x <= v(y). The table records +(k+1)
// when the column is below its link's bound at the point, -(k+1) when it
// sits on it.
//
// Cut rows are read through ZQgetCutPrt one at a time and nothing is kept
// of them across pool changes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_clique.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "model/results.h"

namespace {

constexpr int kMinTerms = 3;   // shortest pooled cut read as a variable bound
constexpr int kMaxTerms = 10;  // longest
// Pool classes of the funnel: flow cover, disaggregation, FLOP, implied bound.
bool vb_class(int cls) { return cls == 2 || cls == 5 || cls == 22 || cls == 23; }

struct pool_row {
  char status = 0, sense = 0, cls = 0;
  int nnz = 0;
  int *cols = nullptr;
  double *vals = nullptr;
  double rhs = 0;
};

pool_row read_cut(ZQmodel *model, int k) {
  pool_row r;
  ZQgetCutPrt(model, k, &r.status, &r.sense, &r.cls, &r.nnz, &r.cols, &r.vals, &r.rhs);
  return r;
}

bool is_binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

// Best pooled cut of a column so far.
struct vb_entry {
  int cut = -1, terms = 0;
  double v = 0;
};

// The literal of link l as a term of cut row r (marks: position + 1 of
// each binary, negative when s a > 0). True with the bound value v.
bool link_in_cut(int l, int n, const std::vector<int> &mark, const pool_row &r, int s, double rr,
                 double *v) {
  if (l <= 0) return false;
  const bool plain = l - 1 < n;
  const int y = plain ? l - 1 : l - 1 - n;
  const int p = mark[y];
  if (p == 0) return false;
  const double a = s * r.vals[std::abs(p) - 1];
  if (plain && !(a > 0)) return *v = rr, true;
  if (!plain && a > 0) return *v = rr - std::fabs(r.vals[std::abs(p) - 1]), true;
  return false;
}

void scan_cut(const search_view &sv, const cutgenar *cg, int k, const pool_row &r,
              std::vector<int> &mark, std::vector<vb_entry> &best) {
  const int n = sv.lp->n, s = r.sense == 'G' ? -1 : 1;
  const double rr = s * r.rhs;
  std::vector<int> bins;
  for (int t = 0; t < r.nnz; ++t) {
    const int j = r.cols[t];
    if (!is_binary(sv, cg, j)) continue;
    mark[j] = s * r.vals[t] > 0 ? -(t + 1) : t + 1;
    bins.push_back(j);
  }
  for (int t = 0; !bins.empty() && t < r.nnz; ++t) {
    const int j = r.cols[t];
    if (mark[j] != 0 || cg->col_lb[j] == cg->col_ub[j] || !(s * r.vals[t] > 0)) continue;
    const int up = cg->ivub_link[j];
    if (up <= 0) continue;
    double v = 0;
    const int st = *sv.stored_ivub_link ? (*sv.stored_ivub_link)[j] : 0;
    if (!link_in_cut(up, n, mark, r, s, rr, &v) &&
        !(st != up && link_in_cut(st, n, mark, r, s, rr, &v)))
      continue;
    vb_entry &e = best[j];
    if (e.cut < 0 || r.nnz < e.terms || (r.nnz == e.terms && v < e.v)) e = {k, r.nnz, v};
  }
  for (int j : bins) mark[j] = 0;
}

}  // namespace

void find_list_clique_cuts(cut_ctx *ctx, cutgenar *cg, const cut_stats *stats) {
  ZQmodel *model = ctx->model;
  const int ncuts = cp_num_cuts(model);
  const int kept = model->mipsol ? model->mipsol->cut_counts[RS_CUT_CLIQUE] : 0;
  if (ncuts == 0 || (kept == 0 && (!stats || stats->clique_cuts == 0))) return;
  std::vector<int> list;
  int sum = 0;
  for (int k = 0; k < ncuts; ++k) {
    char flag = 0;
    ZQgetCutsFlag(model, 1, &k, &flag);
    if (!(flag & CP_FLAG_CLIQUE)) continue;
    const pool_row r = read_cut(model, k);
    if (r.sense == 'E') continue;
    list.push_back(k);
    sum += r.nnz;
  }
  if (list.empty()) return;
  const int len = static_cast<int>(list.size());
  if (!cg->clique_list || cg->clique_list_len < len) {
    std::free(cg->clique_list);
    cg->clique_list_len = 0;
    cg->clique_list = static_cast<int *>(std::malloc(sizeof(int) * list.size()));
    if (!cg->clique_list) return;
  }
  for (int t = 0; t < len; ++t) cg->clique_list[t] = list[t];
  cg->clique_list_len = len;
  cg->clique_list_sum = sum;
}

void setup_ivbndup_tub(cut_ctx *ctx, cutgenar *cg, const double *x, const double *slacks) {
  const search_view &sv = ctx->view;
  const int n = sv.lp->n, m = sv.lp->m;
  const int ncuts = cp_num_cuts(ctx->model);
  if (ncuts == 0 || !*sv.stored_ivub_link) return;
  const double tol = std::fmax(1e-6, sv.feas_tol);
  std::vector<int> mark(n, 0);
  std::vector<vb_entry> best(n);
  bool any = false;
  for (int k = 0; k < ncuts; ++k) {
    const pool_row r = read_cut(ctx->model, k);
    double act = 0;
    for (int t = 0; t < r.nnz; ++t) act += r.vals[t] * x[r.cols[t]];
    const double slack = slacks ? slacks[m + k] : r.rhs - act;
    if (std::fabs(slack) > tol || r.status == 0 || r.nnz < kMinTerms || r.nnz > kMaxTerms ||
        r.sense == 'E' || !vb_class(r.cls))
      continue;
    scan_cut(sv, cg, k, r, mark, best);
  }
  for (int j = 0; j < n && !any; ++j) any = best[j].cut >= 0;
  if (!any) {
    if (cg->ivbndup_tub) std::fill(cg->ivbndup_tub, cg->ivbndup_tub + n, 0);
    return;
  }
  if (!cg->ivbndup_tub) cg->ivbndup_tub = static_cast<int *>(std::calloc(n + 1, sizeof(int)));
  if (!cg->ivbndup_tub) return;
  for (int j = 0; j < n; ++j) {
    const vb_entry &e = best[j];
    if (e.cut < 0) { cg->ivbndup_tub[j] = 0; continue; }
    const int l = cg->ivub_link[j];
    const double yv = l - 1 < n ? x[l - 1] : 1 - x[l - 1 - n];
    cg->ivbndup_tub[j] = x[j] < yv * cg->col_ub[j] - 10 * tol ? e.cut + 1 : -(e.cut + 1);
  }
}
