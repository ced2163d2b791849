// Chains of implications read from two-member GUB rows, for the order in
// which the probing pass visits binaries. A GUB row with two active
// columns says that their literals are never both true, so one literal
// being true forces the other false: literal A true links to B false and B
// true to A false. Following the links gives chains; a binary at an end of
// a long chain is probed early, since its probe propagates along the whole
// chain.
#include <cstdlib>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"

namespace {

bool gub_row(const lpdata *lp, int r) {
  return lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R;
}

// Literal index of integer index t: t for the column at its upper value,
// nint + t at its lower value. `at_upper` says which value makes the
// literal of a GUB row true.
int literal(int t, bool at_upper, int nint) { return at_upper ? t : nint + t; }
int negated(int l, int nint) { return l < nint ? l + nint : l - nint; }

// The other active column of two-member GUB row r beside column j, -1 none.
int partner(const predata *pd, int r, int j, double *coef) {
  const lmat *R = pd->lp->arow;
  for (int q = R->starts[r]; q < R->starts[r + 1]; ++q) {
    const int u = R->indices[q];
    if (R->values[q] != 0.0 && u != j && pd->colcnt[u] >= 0) {
      *coef = R->values[q];
      return u;
    }
  }
  return -1;
}

// Links of every binary's two-member GUB rows: link[l] is 0 or 1 + the
// literal that literal l being true forces true. A later link of the same
// literal replaces an earlier one.
std::vector<int> gub_links(const predata *pd) {
  const lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  const int nint = ip->nint;
  const lmat *A = lp->acol;
  std::vector<int> link(2 * static_cast<size_t>(nint), 0);
  std::vector<char> seen(static_cast<size_t>(lp->m), 0);
  for (int t = 0; t < nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] <= 0 || !mipred::lo_fin(pd, j) || !mipred::up_fin(pd, j) ||
        ip_span(*ip, t) != 1)
      continue;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int r = A->indices[p];
      const double e = A->values[p];
      if (e == 0.0 || !mipred::row_live(lp, r) || seen[r] || !gub_row(lp, r)) continue;
      if (std::abs(lp->rowtype[r]) + 2 != lp->row_nnz[r]) continue;
      seen[r] = 1;
      double s = 0.0;
      const int u = partner(pd, r, j, &s);
      const int pu = u >= 0 ? mipred::intpos(pd, u) : -1;
      if (pu < 0) continue;
      const double sigma = lp->rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
      const int a = literal(t, sigma * e > 0, nint), b = literal(pu, sigma * s > 0, nint);
      link[a] = 1 + negated(b, nint);
      link[b] = 1 + negated(a, nint);
    }
  }
  return link;
}

// Walks the chains: the start and the end of a chain of k literals carry
// k, an inner literal -1, a literal without links 0. A walk that runs
// into a literal an earlier walk marked ends there, that literal turning
// -1.
std::vector<int> chain_marks(const std::vector<int> &link) {
  std::vector<int> mark(link.size(), 0);
  for (size_t L = 0; L < link.size(); ++L) {
    if (!link[L] || mark[L]) continue;
    mark[L] = 1;
    int len = 1;
    for (int M = link[L] - 1;;) {
      if (mark[M] == 1) {
        mark[M] = ++len;
        break;
      }
      if (mark[M] != 0) {
        mark[M] = -1;
        break;
      }
      ++len;
      if (!link[M]) {
        mark[M] = len;
        break;
      }
      mark[M] = -1;
      M = link[M] - 1;
    }
    mark[L] = len;
  }
  return mark;
}

}  // namespace

int setup_gub_link_marker(const predata *pd, std::vector<int> *chain) {
  const int nint = pd->ip->nint;
  const std::vector<int> mark = chain_marks(gub_links(pd));
  chain->assign(static_cast<size_t>(nint), 0);
  int ends = 0;
  for (int t = 0; t < nint; ++t) {
    const int up = mark[t], dn = mark[nint + t];
    if (up > 2 || dn > 2) {
      (*chain)[t] = up > dn ? up : dn;
      ++ends;
    } else {
      (*chain)[t] = up;
    }
  }
  return ends;
}
