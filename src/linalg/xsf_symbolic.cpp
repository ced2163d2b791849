// Elimination tree, postorders, column counts, supernodes and the supernodal
// symbolic factorisation (Ng-Peyton), plus the cache blocking and the size of
// the update work array. All arrays 1-based.
#include <algorithm>

#include "linalg/xsf_supernodal.h"

namespace {

// Elimination tree of the permuted matrix, with path compression.
void etree(int n, const int *xadj, const int *adjncy, const int *perm, const int *invp, int *parent,
           int *ancstr) {
  for (int node = 1; node <= n; ++node) {
    parent[node] = 0;
    ancstr[node] = 0;
    const int ode = perm[node];
    for (int j = xadj[ode]; j < xadj[ode + 1]; ++j) {
      int nbr = invp[adjncy[j]];
      if (nbr >= node) continue;
      for (;;) {
        const int next = ancstr[nbr];
        if (next == node) break;
        if (next > 0) {
          ancstr[nbr] = node;
          nbr = next;
          continue;
        }
        parent[nbr] = node;
        ancstr[nbr] = node;
        break;
      }
    }
  }
}

// First-son / brother form; roots chained from n downwards.
void betree(int n, const int *parent, int *fson, int *brothr) {
  for (int i = 1; i <= n; ++i) fson[i] = brothr[i] = 0;
  if (n <= 1) return;
  int lroot = n;
  for (int node = n - 1; node >= 1; --node) {
    const int p = parent[node];
    if (p <= 0 || p == node) {
      brothr[lroot] = node;
      lroot = node;
    } else {
      brothr[node] = fson[p];
      fson[p] = node;
    }
  }
  brothr[lroot] = 0;
}

// First-son / brother form with the child of the largest count last.
void btree2(int n, const int *parent, const int *colcnt, int *fson, int *brothr, int *lson) {
  for (int i = 1; i <= n; ++i) fson[i] = brothr[i] = lson[i] = 0;
  if (n <= 1) return;
  int lroot = n;
  for (int node = n - 1; node >= 1; --node) {
    const int p = parent[node];
    if (p <= 0 || p == node) {
      brothr[lroot] = node;
      lroot = node;
    } else {
      const int l = lson[p];
      if (l != 0) {
        if (colcnt[node] >= colcnt[l]) {
          brothr[node] = fson[p];
          fson[p] = node;
        } else {
          brothr[l] = node;
          lson[p] = node;
        }
      } else {
        fson[p] = node;
        lson[p] = node;
      }
    }
  }
  brothr[lroot] = 0;
}

// Depth-first postorder from root n; parents renumbered into the new order.
void etpost(int n, const int *fson, int *brothr, int *invpos, int *parent, int *stack) {
  int num = 0, itop = 0, node = n;
  for (;;) {
    while (node > 0) {
      stack[++itop] = node;
      node = fson[node];
    }
    if (itop <= 0) break;
    node = stack[itop--];
    invpos[node] = ++num;
    node = brothr[node];
    while (node <= 0 && itop > 0) {
      node = stack[itop--];
      invpos[node] = ++num;
      node = brothr[node];
    }
    if (node <= 0) break;
  }
  for (int v = 1; v <= n; ++v) {
    int p = parent[v];
    if (p > 0) p = invpos[p];
    brothr[invpos[v]] = p;
  }
  for (int v = 1; v <= n; ++v) parent[v] = brothr[v];
}

void invinv(int n, int *invp, const int *invp2, int *perm) {
  for (int i = 1; i <= n; ++i) invp[i] = invp2[invp[i]];
  for (int i = 1; i <= n; ++i) perm[invp[i]] = i;
}

// Column counts of L (diagonal included) by walking the row subtrees of the
// postordered elimination tree.
void column_counts(int n, const int *xadj, const int *adjncy, const int *perm, const int *invp,
                   const int *parent, int *colcnt, int *mark, int *nnzl) {
  for (int j = 1; j <= n; ++j) {
    colcnt[j] = 1;
    mark[j] = 0;
  }
  for (int i = 1; i <= n; ++i) {
    mark[i] = i;
    const int old = perm[i];
    for (int p = xadj[old]; p < xadj[old + 1]; ++p) {
      int k = invp[adjncy[p]];
      if (k >= i) continue;
      while (k > 0 && mark[k] != i) {
        colcnt[k]++;
        mark[k] = i;
        k = parent[k];
      }
    }
  }
  long total = 0;
  for (int j = 1; j <= n; ++j) total += colcnt[j];
  *nnzl = static_cast<int>(total);
}

// Whether a block of width columns holding total entries, zeros of them
// explicit zeros, is worth keeping as one supernode. The bound on the share
// of zeros shrinks as the block grows: merging narrow blocks gains most in
// the dense kernels, and every zero costs in the solves, which read the
// whole factor (interior-point methods solve far more often than they
// factorise).
bool relaxed_merge(long width, long zeros, long total) {
  const double frac = total > 0 ? static_cast<double>(zeros) / static_cast<double>(total) : 0.0;
  if (width <= 4) return frac <= 0.3;
  if (width <= 16) return frac <= 0.1;
  if (width <= 48) return frac <= 0.03;
  return frac <= 0.01;
}

// Amalgamation of the ns fundamental supernodes (xsuper, snode, cnt on the
// final order, parent the elimination tree in that order). In the postorder
// a supernode is preceded by the last block of its subtree; that block is
// merged into it when the parent of the block's last column lies in the
// supernode, so that the merged columns stay contiguous and the last column
// remains an ancestor of all of them. The structure of a merged column k is
// then every column from k to the last plus the rows below the last column.
// gfirst, glast and gtrue (ns entries each) are work arrays.
void amalgamate(int n, const int *parent, int *cnt, int *snode, int *xsuper, int *ns, int *gfirst,
                int *glast, int *gtrue) {
  int ng = 0;
  for (int s = 1; s <= *ns; ++s) {
    const int f = xsuper[s], l = xsuper[s + 1] - 1;
    int own = 0;
    for (int k = f; k <= l; ++k) own += cnt[k];
    // The previous block always ends at column f - 1.
    if (ng > 0) {
      const int p = parent[f - 1];
      if (p >= f && p <= l) {
        const long width = l - gfirst[ng] + 1;
        const long below = cnt[l] - 1;
        const long total = width * (width + 1) / 2 + width * below;
        const long zeros = total - static_cast<long>(gtrue[ng]) - own;
        if (relaxed_merge(width, zeros, total)) {
          glast[ng] = l;
          gtrue[ng] += own;
          continue;
        }
      }
    }
    ++ng;
    gfirst[ng] = f;
    glast[ng] = l;
    gtrue[ng] = own;
  }
  for (int g = 1; g <= ng; ++g) {
    const int f = gfirst[g], l = glast[g];
    const int below = cnt[l] - 1;
    xsuper[g] = f;
    for (int k = f; k <= l; ++k) {
      cnt[k] = l - k + 1 + below;
      snode[k] = g;
    }
  }
  xsuper[ng + 1] = n + 1;
  *ns = ng;
}

}  // namespace

void sfinit_(const int *neqns, const int *, const int *adj_start, const int *adj_list, int *perm,
             int *inv_perm, int *col_count, int *nnzl, int *nsub, int *nsuper, int *col_super,
             int *super_start, const int *iwsiz, int *iwork, int *iflag, const int *relax) {
  const int n = *neqns;
  *iflag = 0;
  if (*iwsiz < 7 * n + 3) {
    *iflag = -1;
    return;
  }
  if (n <= 0) {
    *nnzl = *nsub = *nsuper = 0;
    return;
  }
  const int *xadj = adj_start - 1, *adjncy = adj_list - 1;
  int *pm = perm - 1, *ip = inv_perm - 1, *cnt = col_count - 1, *snode = col_super - 1,
      *xsuper = super_start - 1;
  int *parent = iwork - 1, *fson = parent + n, *brothr = fson + n, *invpos = brothr + n,
      *extra = invpos + n;
  // Elimination tree and its postorder.
  etree(n, xadj, adjncy, pm, ip, parent, invpos);
  betree(n, parent, fson, brothr);
  etpost(n, fson, brothr, invpos, parent, pm);
  invinv(n, ip, invpos, pm);
  // Column counts on the postordered tree.
  column_counts(n, xadj, adjncy, pm, ip, parent, cnt, extra, nnzl);
  // Children reordered so that the largest count comes last, postorder again.
  btree2(n, parent, cnt, fson, brothr, invpos);
  etpost(n, fson, brothr, invpos, parent, pm);
  for (int v = 1; v <= n; ++v) extra[invpos[v]] = cnt[v];
  for (int v = 1; v <= n; ++v) cnt[v] = extra[v];
  invinv(n, ip, invpos, pm);
  // Fundamental supernodes.
  int ns = 1;
  snode[1] = 1;
  long sub = cnt[1];
  for (int k = 2; k <= n; ++k) {
    if (parent[k - 1] == k && cnt[k - 1] == cnt[k] + 1) {
      snode[k] = ns;
    } else {
      snode[k] = ++ns;
      sub += cnt[k];
    }
  }
  int lstsup = ns + 1;
  for (int k = n; k >= 1; --k) {
    const int ksup = snode[k];
    if (ksup != lstsup) xsuper[lstsup] = k + 1;
    lstsup = ksup;
  }
  xsuper[1] = 1;
  if (relax && *relax != 0 && ns > 1) {
    // The tree arrays are free now: fson and brothr hold the first and last
    // column of each merged block, invpos its count of true entries.
    amalgamate(n, parent, cnt, snode, xsuper, &ns, fson, brothr, invpos);
    long total = 0;
    sub = 0;
    for (int k = 1; k <= n; ++k) total += cnt[k];
    for (int s = 1; s <= ns; ++s) sub += cnt[xsuper[s]];
    *nnzl = static_cast<int>(total);
  }
  *nsuper = ns;
  *nsub = static_cast<int>(sub);
}

void symfct_(const int *neqns, const int *, const int *adj_start, const int *adj_list,
             const int *perm, const int *inv_perm, const int *col_count, const int *nsuper,
             const int *super_start, const int *col_super, const int *, int *sub_start,
             int *sub_index, int *value_start, const int *iwsiz, int *iwork, int *flag) {
  const int n = *neqns, ns = *nsuper;
  *flag = 0;
  if (*iwsiz < ns + 2 * n + 1) {
    *flag = -1;
    return;
  }
  if (n <= 0) return;
  const int *xadj = adj_start - 1, *adjncy = adj_list - 1, *pm = perm - 1, *ip = inv_perm - 1,
            *cnt = col_count - 1, *xsuper = super_start - 1, *snode = col_super - 1;
  int *xlindx = sub_start - 1, *lindx = sub_index - 1, *xlnz = value_start - 1;
  int *mrglnk = iwork - 1;
  int *rchlnk = iwork + ns;      // indices 0..n
  int *marker = iwork + ns + n;  // 1-based: marker[1..n]
  int point = 1;
  for (int j = 1; j <= n; ++j) {
    xlnz[j] = point;
    point += cnt[j];
  }
  xlnz[n + 1] = point;
  point = 1;
  for (int s = 1; s <= ns; ++s) {
    mrglnk[s] = 0;
    xlindx[s] = point;
    point += cnt[xsuper[s]];
  }
  xlindx[ns + 1] = point;
  for (int i = 1; i <= n; ++i) marker[i] = 0;
  const int head = 0, tail = n + 1;
  int nzend = 0;
  for (int ksup = 1; ksup <= ns; ++ksup) {
    const int width = xsuper[ksup + 1] - xsuper[ksup];
    const int length = cnt[xsuper[ksup]];
    const int fstcol = xsuper[ksup], lstcol = xsuper[ksup + 1] - 1;
    // The columns of the supernode come first (an amalgamated supernode need
    // not find all of them in the structures below); every other row is
    // larger than lstcol and kept in a sorted list after them.
    rchlnk[head] = fstcol;
    for (int c = fstcol; c < lstcol; ++c) {
      rchlnk[c] = c + 1;
      marker[c] = ksup;
    }
    rchlnk[lstcol] = tail;
    marker[lstcol] = ksup;
    int knz = width;
    // Structures of the children, merged in (each is sorted).
    for (int jsup = mrglnk[ksup]; jsup != 0 && knz < length; jsup = mrglnk[jsup]) {
      const int jw = xsuper[jsup + 1] - xsuper[jsup];
      const int jb = xlindx[jsup] + jw, je = xlindx[jsup + 1] - 1;
      int i = lstcol;
      for (int jptr = jb; jptr <= je; ++jptr) {
        const int newi = lindx[jptr];
        if (newi <= lstcol) continue;
        int nexti;
        do {
          nexti = i;
          i = rchlnk[nexti];
        } while (newi > i);
        if (newi < i) {
          ++knz;
          rchlnk[nexti] = newi;
          rchlnk[newi] = i;
          marker[newi] = ksup;
          i = newi;
        }
      }
    }
    // Structures of the columns of the matrix itself. For a fundamental
    // supernode the first column completes the count and ends the loop.
    for (int col = fstcol; col <= lstcol && knz < length; ++col) {
      const int node = pm[col];
      for (int kptr = xadj[node]; kptr < xadj[node + 1]; ++kptr) {
        const int newi = ip[adjncy[kptr]];
        if (newi > lstcol && marker[newi] != ksup) {
          int i = lstcol, nexti;
          do {
            nexti = i;
            i = rchlnk[nexti];
          } while (i < newi);
          ++knz;
          rchlnk[nexti] = newi;
          rchlnk[newi] = i;
          marker[newi] = ksup;
        }
      }
    }
    const int nzbeg = nzend + 1;
    nzend += knz;
    if (nzend + 1 != xlindx[ksup + 1]) {
      *flag = -2;
      return;
    }
    int i = head;
    for (int kptr = nzbeg; kptr <= nzend; ++kptr) {
      i = rchlnk[i];
      lindx[kptr] = i;
    }
    if (length > width) {
      const int pcol = lindx[xlindx[ksup] + width];
      const int psup = snode[pcol];
      mrglnk[ksup] = mrglnk[psup];
      mrglnk[psup] = ksup;
    }
  }
}

void bfinit_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *sub_start, const int *sub_index, const int *cache_kb, int *temp_size,
             int *block_split) {
  const int n = *neqns, ns = *nsuper;
  const int *xsuper = super_start - 1, *snode = col_super - 1, *xlindx = sub_start - 1,
            *lindx = sub_index - 1;
  int *split = block_split - 1;
  // Size of the update work array.
  long tmpsiz = 0;
  for (int ksup = ns; ksup >= 1; --ksup) {
    const int ncols = xsuper[ksup + 1] - xsuper[ksup];
    const int ibegin = xlindx[ksup] + ncols, iend = xlindx[ksup + 1] - 1;
    long length = iend - ibegin + 1;
    long bound = length * (length + 1) / 2;
    if (bound <= tmpsiz || length <= 0) continue;
    int cursup = snode[lindx[ibegin]];
    int clen = xlindx[cursup + 1] - xlindx[cursup];
    long width = 0;
    for (int i = ibegin; i <= iend; ++i) {
      const int nxtsup = snode[lindx[i]];
      if (nxtsup == cursup) {
        ++width;
        if (i == iend && clen > length)
          tmpsiz = std::max(tmpsiz, length * width - (width - 1) * width / 2);
      } else {
        if (clen > length) tmpsiz = std::max(tmpsiz, length * width - (width - 1) * width / 2);
        length -= width;
        bound = length * (length + 1) / 2;
        if (bound <= tmpsiz) break;
        width = 1;
        cursup = nxtsup;
        clen = xlindx[cursup + 1] - xlindx[cursup];
        if (i == iend && clen > length)
          tmpsiz = std::max(tmpsiz, length * width - (width - 1) * width / 2);
      }
    }
  }
  *temp_size = static_cast<int>(tmpsiz);
  // Cache blocking of every supernode.
  const float cachef = static_cast<float>(*cache_kb) * 1024.0f / 8.0f * 0.9f;
  const long cache = *cache_kb <= 0 ? 2000000000L : static_cast<long>(cachef);
  for (int k = 1; k <= n; ++k) split[k] = 0;
  for (int ksup = 1; ksup <= ns; ++ksup) {
    long height = xlindx[ksup + 1] - xlindx[ksup];
    int fstcol = xsuper[ksup];
    const int lstcol = xsuper[ksup + 1] - 1;
    int curcol = fstcol - 1;
    do {
      ++curcol;
      int ncols;
      long used;
      if (curcol < lstcol) {
        ++curcol;
        ncols = 2;
        used = 3 * height - 1;
        height -= 2;
      } else {
        ncols = 1;
        used = height;
        height -= 1;
      }
      while (used + height < cache && curcol < lstcol) {
        ++curcol;
        ++ncols;
        used += height;
        --height;
      }
      split[fstcol] = ncols;
      ++fstcol;
    } while (curcol < lstcol);
  }
}
