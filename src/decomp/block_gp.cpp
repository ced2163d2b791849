// The graph-partitioning block finder. Rows and columns that touch most of
// the matrix (and the first row after a sharp jump in row lengths) are
// linking from the start; the rest of the matrix becomes a bipartite graph
// (a vertex per column, one per row, an edge per nonzero) padded with
// isolated filler vertices, so that cutting it into a power-of-two number
// of equal parts leaves the real vertices in about the wanted number of
// parts. The parts come from recursive multilevel bisection, a vertex
// separator turns the cut edges into linking rows and columns, and the used
// parts are numbered densely. The generator has a fixed seed, so one model
// and one wanted count always give one structure.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "decomp/block_gp.h"
#include "decomp/gp_graph.h"
#include "foundation/random_generators.h"
#include "model/model.h"

namespace {

constexpr int kMersenneTwister = -1;
constexpr int kFinderSeed = 10009;
constexpr double kDenseShare = 0.8;      // rows/columns denser than this share are linking
constexpr double kQuietJump = 3.5;       // a flagged jump must follow only jumps below this
constexpr double kSharpJump = 7.0;       // row-length ratio that flags a row
constexpr double kFillerSlack = 0.001;   // share of extra filler vertices

struct col_span {
  int beg, end;
};

col_span column(const ZQmodel *model, int j) {
  const int b = model->acol_beg[j];
  return {b, model->acol_len ? b + model->acol_len[j] : model->acol_beg[j + 1]};
}

// The row flagged by the first sharp jump in sorted row lengths, or -1.
int jump_row(const std::vector<int> &rowcnt) {
  const int m = static_cast<int>(rowcnt.size());
  std::vector<int> order(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return rowcnt[a] < rowcnt[b]; });
  double run_max = 0.0;
  int flagged = -1;
  for (int k = 1; k < m; ++k) {
    const double ratio =
        static_cast<double>(rowcnt[order[k]]) / static_cast<double>(rowcnt[order[k - 1]]);
    if (flagged < 0 && run_max < kQuietJump && ratio > kSharpJump) flagged = order[k];
    if (!std::isnan(ratio)) run_max = std::max(run_max, ratio);
  }
  return flagged;
}

// The matrix without its linking rows and columns: kept lists and the
// new index of each kept row (-1 for a linking one).
struct kept_matrix {
  std::vector<int> rows, cols;  // kept rows and columns of the model, in index order
  std::vector<int> rowmap;      // [m] position among the kept rows, -1 linking
  long long nnz = 0;            // entries between kept rows and columns
};

kept_matrix strip_linking(const ZQmodel *model) {
  const int m = model->ncons, n = model->nvars;
  std::vector<int> rowcnt(static_cast<size_t>(m), 0);
  for (int j = 0; j < n; ++j)
    for (int p = column(model, j).beg; p < column(model, j).end; ++p) ++rowcnt[model->arow[p]];
  const int flagged = jump_row(rowcnt);
  kept_matrix k;
  k.rowmap.assign(static_cast<size_t>(m), -1);
  for (int i = 0; i < m; ++i)
    if (!(rowcnt[i] > kDenseShare * n) && i != flagged) {
      k.rowmap[i] = static_cast<int>(k.rows.size());
      k.rows.push_back(i);
    }
  for (int j = 0; j < n; ++j) {
    const col_span c = column(model, j);
    if (c.end - c.beg > kDenseShare * m) continue;
    k.cols.push_back(j);
    for (int p = c.beg; p < c.end; ++p) k.nnz += k.rowmap[model->arow[p]] >= 0;
  }
  return k;
}

// Bipartite graph of the kept matrix: columns first, then rows, then
// `filler` isolated vertices; unit weights.
void build_graph(const ZQmodel *model, const kept_matrix &k, int nvtx, GPGraph *g) {
  const int nc = static_cast<int>(k.cols.size()), nr = static_cast<int>(k.rows.size());
  ZQgpMallocGraph(g, nvtx, nvtx, static_cast<int>(k.nnz));
  std::vector<std::vector<int>> rowadj(static_cast<size_t>(nr));
  int pos = 0;
  for (int c = 0; c < nc; ++c) {
    const col_span s = column(model, k.cols[c]);
    g->xadj[c] = pos;
    for (int p = s.beg; p < s.end; ++p) {
      const int r = k.rowmap[model->arow[p]];
      if (r < 0) continue;
      g->adjncy[pos++] = nc + r;
      rowadj[r].push_back(c);
    }
    g->deg[c] = pos - g->xadj[c];
  }
  for (int r = 0; r < nr; ++r) {
    g->xadj[nc + r] = pos;
    for (int c : rowadj[r]) g->adjncy[pos++] = c;
    g->deg[nc + r] = pos - g->xadj[nc + r];
  }
  for (int v = nc + nr; v < nvtx; ++v) g->xadj[v] = pos, g->deg[v] = 0;
  std::fill(g->ewgt.begin(), g->ewgt.end(), 1);
  std::fill(g->vwgt.begin(), g->vwgt.end(), 1);
}

// Parts used by the real vertices renumbered 1 .. k (0 stays 0).
int renumber_parts(std::vector<int> &where, int nreal, int nparts) {
  std::vector<int> newnum(static_cast<size_t>(nparts) + 1, 0);
  for (int v = 0; v < nreal; ++v) newnum[where[v]] = 1;
  newnum[0] = 0;
  int k = 0;
  for (int p = 1; p <= nparts; ++p)
    if (newnum[p]) newnum[p] = ++k;
  for (int v = 0; v < nreal; ++v) where[v] = newnum[where[v]];
  return k;
}

// Partitions the kept matrix; blocks land in rowblk/colblk of the model.
int partition_kept(ZQmodel *model, const kept_matrix &k, int wanted, int nparts, int *found,
                   std::vector<int> &rowblk, std::vector<int> &colblk) {
  const long long s = static_cast<long long>(k.cols.size() + k.rows.size());
  const long long nvtx = s + s * (nparts - wanted) / wanted +
                         static_cast<long long>(kFillerSlack * static_cast<double>(s));
  if (nvtx > std::numeric_limits<int>::max() / 2) return ZQERR_OUT_OF_MEMORY;
  RG *rg = ZQcreateRG(model->env, kMersenneTwister);
  if (!rg) return ZQERR_OUT_OF_MEMORY;
  zqi_set_rg_seed(rg, kFinderSeed);
  GPGraph g1, g2;
  int rc = 0;
  try {
    build_graph(model, k, static_cast<int>(nvtx), &g1);
    rc = ZQgpPreMatch(0, &g1, &g2);
    if (!rc) rc = ZQgpK_WayPartition(rg, &g2, nparts, kGpMatchHeavyEdge, kGpInitGrowing,
                                     kGpRefineWeighted);
    if (!rc) rc = ZQgpGetPartition(&g2, nparts);
    if (!rc) ZQgpPostMatch(&g1, g2);
    if (!rc) rc = gp_vertex_separator(&g1);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  ZQdisposeRG(&rg);
  if (rc) return rc;
  const int nc = static_cast<int>(k.cols.size());
  *found = renumber_parts(g1.where, static_cast<int>(s), nparts);
  for (int c = 0; c < nc; ++c) colblk[k.cols[c]] = g1.where[c];
  for (size_t r = 0; r < k.rows.size(); ++r) rowblk[k.rows[r]] = g1.where[nc + r];
  return 0;
}

}  // namespace

int ZQI_findBlockGP(ZQmodel *model, int *nblocks) {
  if (!model || !nblocks) return ZQERR_ILLEGAL_NULL_POINTER;
  if (*nblocks < 1 || *nblocks > (1 << 29)) {
    ZQlogmod(model, 1, "\nGraph-partitioning block finder: %d blocks wanted, at least 1 needed",
             *nblocks);
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  const int wanted = *nblocks;
  const int nparts =
      static_cast<int>(std::pow(2.0, std::ceil(std::log(wanted) / std::log(2.0))));
  const int m = model->ncons, n = model->nvars;
  try {
    const kept_matrix k = strip_linking(model);
    std::vector<int> rowblk(static_cast<size_t>(m), 0), colblk(static_cast<size_t>(n), 0);
    if (k.rows.empty() || k.cols.empty()) {
      *nblocks = 0;
      return ZQloadBlockStructure(model, 1, rowblk.data(), colblk.data(), ZQ_LINK_BLOCKS_FREE);
    }
    int found = 0;
    if (int rc = partition_kept(model, k, wanted, nparts, &found, rowblk, colblk))
      return model_fail(model, rc);
    if (int rc = ZQloadBlockStructure(model, nparts + 1, rowblk.data(), colblk.data(),
                                      ZQ_LINK_BLOCKS_FREE))
      return rc;
    *nblocks = found;
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
