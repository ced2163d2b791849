// GUB branching: the child of a binary split in which the rest of a GUB row
// through the branching column stays free is split once more over that
// row. Its free binary members are divided into two sides and each of two
// sons puts one side at its zero side, so the three children are: j at its
// one side, or j at its zero side with the first side fixed, or with the
// second. find_gub_frac_feas chooses the row (the most fractional members),
// the partition (alternating by distance from the nearest integer, so both
// sides get a share of the fractional mass) and, for an inequality row,
// which son also makes the row tight; make_gub_sons creates the sons, whose
// fixings are bin-node entries.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr int kMinFree = 5;     // a chosen row needs this many other free binaries
constexpr int kWideRow = 10;    // a row this much wider replaces an equal count

bool free_binary(const bnbdata *bnb, int k) {
  const int i = bnb->ip.intmap[k];
  return i >= 0 && bnb->ip.ilb[i] == 0 && bnb->ip.iub[i] == 1;
}

bool fractional(const bnbdata *bnb, const double *x, int k) {
  const double v = x[k];
  return std::fabs(v - std::round(v)) > bnb->inttol;
}

double row_sign(const bnbdata *bnb, int r) {
  return bnb->lp.rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
}

bool gub_class(const bnbdata *bnb, int r) {
  const int c = bnb->lp.rowclass[r];
  return c == RCLS_SETPACK || c == RCLS_SETPACK_R;
}

// An inequality the sons may make tight.
bool slack_row(const bnbdata *bnb, int r) {
  const int t = bnb->lp.rowtype[r];
  return (t == 1 || t == -1) && !(bnb->lp.rowflags[r] & ROWF_EQLIKE) &&
         (!bnb->model->contype || bnb->model->contype[r] != 'E');
}

struct row_score {
  int row = -1, K = 0, nf = 0;
  double wmin = 0, wmax = 0;
};

row_score score_row(const bnbdata *bnb, const double *x, int j, int r) {
  const lmat *ar = bnb->lp.arow;
  const double s = row_sign(bnb, r);
  row_score S;
  S.row = r;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == j || !free_binary(bnb, k)) continue;
    ++S.K;
    if (!fractional(bnb, x, k)) continue;
    const double w = s * ar->values[q] < 0 ? 1 - x[k] : x[k];
    if (S.nf == 1) S.wmin = S.wmax = w;
    else if (S.nf > 1) S.wmin = std::min(S.wmin, w), S.wmax = std::max(S.wmax, w);
    ++S.nf;
  }
  return S;
}

bool better(const row_score &c, const row_score &best) {
  if (best.row < 0 || c.nf > best.nf) return true;
  if (c.nf < best.nf) return false;
  return (best.wmax > c.wmax && c.wmin > best.wmin) || c.K - kWideRow > best.K;
}

}  // namespace

int find_gub_frac_feas(bnbdata *bnb, int j, const double *x, std::vector<int> *sides,
                       int *slackside, int *splitdown) {
  *slackside = 0;
  if (!free_binary(bnb, j) || !bnb->colrow_work || bnb->colrow_work[j] == 0 || !bnb->lp.arow ||
      !bnb->lp.acol)
    return -1;
  const lmat *ac = bnb->lp.acol, *ar = bnb->lp.arow;
  row_score best;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const int r = ac->indices[t];
    if (!gub_class(bnb, r)) continue;
    const row_score S = score_row(bnb, x, j, r);
    if (S.nf >= 2 && better(S, best)) best = S;
  }
  if (best.row < 0 || best.nf < 2 || best.K < kMinFree) return -1;
  const int R = best.row, b0 = ar->starts[R], len = ar->starts[R + 1] - b0;
  const double s = row_sign(bnb, R);
  sides->assign(len, 0);
  std::vector<std::pair<int, double>> pairs;
  for (int q = 0; q < len; ++q) {
    const int k = ar->indices[b0 + q];
    if (k == j) *splitdown = s * ar->values[b0 + q] > 0 ? 1 : 0;
    if (k == j || !free_binary(bnb, k) || !fractional(bnb, x, k)) continue;
    pairs.push_back({q, std::min(x[k], 1 - x[k])});
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
  const bool rest = static_cast<int>(pairs.size()) < best.K;
  int p = 1, m = 1;
  for (size_t t = 0; t < pairs.size(); ++t) {
    int side;
    if (t == 0) side = 1;
    else if (t == 1) side = rest ? 1 : -1;
    else if (m > p || rest) side = 1, ++p;
    else side = -1, ++m;
    (*sides)[pairs[t].first] = side;
  }
  for (int q = 0; q < len; ++q) {
    const int k = ar->indices[b0 + q];
    if (k == j || !free_binary(bnb, k) || fractional(bnb, x, k)) continue;
    if (m <= p || rest) (*sides)[q] = -1, ++m;
    else (*sides)[q] = 1, ++p;
  }
  if (slack_row(bnb, R)) *slackside = p < m && !rest ? 1 : -1;
  return R;
}

int make_gub_sons(bnbdata *bnb, int node, int nfrac, int j, int row, const std::vector<int> &sides,
                  double est1, double est2, int slackside) {
  NodePool &p = bnb->pool;
  int A, B;
  if (node_get_freeNode(&p, &A)) return ZQERR_OUT_OF_MEMORY;
  if (int rc = take_second_son(bnb, node, A, &B)) return rc;
  const bool dive = !sons_to_heap(bnb, p.nodes[node]) && bnb->nlocal <= 2;
  for (int son : {A, B}) {
    if (dive) {
      p.nodes[son].flags |= NODE_IN_LIST;
      bnb->dive[bnb->nlocal++] = son;
    } else if (heap_insert(&bnb->heap, son, &p)) {
      return ZQERR_OUT_OF_MEMORY;
    }
    if (!bnb->is_nlp) node_inc_usebasic(&bnb->bpool, p.nodes[son].basis);
    Node &S = p.nodes[son];
    S.estimate = static_cast<float>(son == A ? est1 : est2);
    S.frac = 0.5f;
    S.nfrac = static_cast<int16_t>(std::min(nfrac, 32767));
    S.mod = modification{};
    S.mod.kind = MOD_SET;
    S.mod.index = son == A ? ~row : ~row - bnb->lp.m;
  }
  const lmat *ar = bnb->lp.arow;
  const int b0 = ar->starts[row];
  const double s = row_sign(bnb, row);
  auto prepend = [&](int son, int code) {
    int e;
    if (node_get_freebinNode(&p, &e)) return false;
    p.bin_nodes[e].code = code;
    p.bin_nodes[e].next = p.nodes[son].binhead;
    p.nodes[son].binhead = e;
    return true;
  };
  for (int q = b0; q < ar->starts[row + 1]; ++q) {
    const int k = ar->indices[q];
    if (k == j || !free_binary(bnb, k)) continue;
    if (!prepend(sides[q - b0] > 0 ? A : B, s * ar->values[q] > 0 ? ~k : k))
      return ZQERR_OUT_OF_MEMORY;
  }
  if (slackside != 0 && slack_row(bnb, row) && !prepend(slackside > 0 ? A : B, bnb->lp.n + row))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}
