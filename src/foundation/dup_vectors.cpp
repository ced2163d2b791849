// Duplicate and proportional vectors of a sparse matrix.
#include "foundation/dup_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/lmat.h"
#include "model/model.h"

namespace {

// Read-only view of n vectors: vector j has len[j] entries from beg[j].
struct VecView {
  int n;
  const int *beg;
  const int *len;  // null: lengths from beg[j+1] - beg[j]
  const int *ind;
  const double *val;  // may be null (no proportional pass then)

  int length(int j) const { return len ? len[j] : beg[j + 1] - beg[j]; }
};

struct RKey {
  double key;
  int vec;
};

// Larger key first.
int compare_rkey(const RKey &a, const RKey &b) {
  if (a.key > b.key) return -1;
  if (a.key < b.key) return 1;
  return 0;
}

// Stable counting sort of the pairs src[0..cnt) (vector, key) into dst by key,
// buckets in the order in which their keys first occur. counters and used
// (m ints each) must be zero on entry and are zero again on return. Returns
// the number of distinct keys; bucket b's first pair position is written to
// the key's counter slot during the sort only.
int bucket_pairs(const int *src, int cnt, int *dst, int *counters, int *used,
                 int *bucket_of_pair_first) {
  int nused = 0;
  for (int i = 0; i < cnt; ++i) {
    int k = src[2 * i + 1];
    if (counters[k]++ == 0) used[nused++] = k;
  }
  // Running sums in first-occurrence order; remember where each bucket starts.
  int at = 0;
  for (int b = 0; b < nused; ++b) {
    int k = used[b];
    int c = counters[k];
    counters[k] = at;
    if (bucket_of_pair_first) bucket_of_pair_first[b] = at;
    at += c;
  }
  for (int i = 0; i < cnt; ++i) {
    int k = src[2 * i + 1];
    int p = counters[k]++;
    dst[2 * p] = src[2 * i];
    dst[2 * p + 1] = k;
  }
  for (int b = 0; b < nused; ++b) counters[used[b]] = 0;
  return nused;
}

// Proportional pass: splits every pattern group into proportional vectors.
// Returns n less the count of groups and singles met in the scan.
int find_depcols(const VecView &v, int *group, const int *skip, double tol, int *work, RKey *rec) {
  const int n = v.n;
  int *list = work;
  int *mark = work + n;
  int *pos = work + 2 * n;
  for (int i = 0; i < 3 * n; ++i) work[i] = 0;
  auto clen = [&](int j) { return v.length(j) - (skip ? skip[j] : 0); };
  // Writes a chain over members[0..cnt) in that order (first = head).
  auto chain = [&](const int *members, int cnt) {
    if (cnt == 1) {
      group[members[0]] = -(members[0] + 1);
      return;
    }
    group[members[0]] = -(members[1] + 1);
    for (int t = 1; t + 1 < cnt; ++t) group[members[t]] = members[t + 1] + 1;
    group[members[cnt - 1]] = 0;
  };

  int count = 0;
  for (int j = 0; j < n; ++j) {
    int g = group[j];
    if (g == -(j + 1)) {
      ++count;
      continue;
    }
    if (g >= 0) continue;       // a member, not a head
    if (pos[j] != 0) continue;  // a head made by this pass
    ++count;
    // Collect the group in chain order.
    int nrec = 0;
    for (int k = j;;) {
      rec[nrec].vec = k;
      rec[nrec].key = 1.0;
      ++nrec;
      pos[k] = 2;
      int e = group[k];
      int next = e < 0 ? -e - 1 : e - 1;
      if (e == 0) break;
      k = next;
    }
    const int len = clen(j);
    if (len >= 2) {
      for (int r = 0; r < nrec; ++r) {
        const double *x = v.val + v.beg[rec[r].vec];
        rec[r].key = x[1] / x[0];
      }
      // A zero first entry gives an infinite or undefined ratio; undefined
      // keys sort last so that the order stays a strict weak ordering.
      std::stable_sort(rec, rec + nrec, [](const RKey &a, const RKey &b) {
        if (std::isnan(a.key) || std::isnan(b.key)) return !std::isnan(a.key) && std::isnan(b.key);
        return compare_rkey(a, b) < 0;
      });
    }
    for (int r0 = 0; r0 < nrec;) {
      int r1 = r0 + 1;
      while (r1 < nrec && std::fabs(rec[r1].key - rec[r0].key) < tol) ++r1;
      const int run = r1 - r0;
      if (len == 1) {
        for (int r = r0; r < r1; ++r) list[r - r0] = rec[r].vec;
        chain(list, run);
      } else if (len == 0 || len == 2 || run < 1000) {
        for (int r = r0; r < r1; ++r) {
          const int w = rec[r].vec;
          if (pos[w] < 0) continue;  // consumed by an earlier leader
          int nlist = 0;
          list[nlist++] = w;
          if (len != 0) {
            const double *xw = v.val + v.beg[w];
            for (int s = r + 1; s < r1; ++s) {
              const int u = rec[s].vec;
              if (pos[u] < 0 || mark[u] != mark[w] || pos[u] != pos[w]) continue;
              mark[u] = w + 1;
              const double *xu = v.val + v.beg[u];
              const double a0 = xw[0], b0 = xu[0];
              int l = pos[w];
              for (; l < len; ++l) {
                const double a = xw[l], b = xu[l];
                const double d = std::max(std::fabs(a / b - a0 / b0), std::fabs(b / a - b0 / a0));
                const double thr = std::max(std::fabs(a), std::fabs(b)) < 1 ? 30 * tol : 10 * tol;
                if (d > thr) break;  // a NaN difference passes
              }
              pos[u] = l;
              if (l == len) {
                list[nlist++] = u;
                pos[u] = -1;  // consumed
              }
            }
          }
          pos[w] = -1;
          chain(list, nlist);
        }
      } else {
        for (int r = r0; r < r1; ++r) group[rec[r].vec] = -(rec[r].vec + 1);
      }
      r0 = r1;
    }
    // Members keep a non-zero position so that new heads are not taken again.
    for (int r = 0; r < nrec; ++r) pos[rec[r].vec] = 2;
  }
  return n - count;
}

int same_col_struc(const VecView &v, int m, int *work, int *group, const int *skip,
                   int proportional, double tol) {
  const int n = v.n;
  int *counters = work;
  int *used = work + m;
  int *cursor = work + 2 * m;
  int *P = work + 2 * m + n;
  int *S = work + 2 * m + 3 * n;
  for (int i = 0; i < 2 * m; ++i) work[i] = 0;
  auto clen = [&](int j) { return v.length(j) - (skip ? skip[j] : 0); };

  // 1-2. Non-empty vectors enter P with key length - 1; empty ones are chained.
  int np = 0, last_empty = -1;
  for (int j = 0; j < n; ++j) {
    cursor[j] = 0;
    int len = clen(j);
    if (len <= 0) {
      group[j] = last_empty < 0 ? 0 : last_empty + 1;
      last_empty = j;
    } else {
      P[2 * np] = j;
      P[2 * np + 1] = len - 1;
      ++np;
    }
  }
  if (last_empty >= 0)
    group[last_empty] = group[last_empty] == 0 ? -(last_empty + 1) : -group[last_empty];

  // 3. Initial groups by length.
  int ngroups = 0;
  if (np > 0) {
    int nb = bucket_pairs(P, np, S, counters, used, nullptr);
    (void)nb;
    for (int i = 0; i < np; ++i) {
      P[2 * i] = S[2 * i];
      if (i > 0 && S[2 * i + 1] != S[2 * i - 1]) ++ngroups;
      P[2 * i + 1] = ngroups;
    }
    ++ngroups;  // group numbers 0 .. ngroups-1 are in use
  }

  // 4-5. Refinement from the end of P; final groups go to the output in S.
  int top = np;  // pairs in P
  int nout = 0;  // pairs in the output S[0 .. 2*nout)
  while (top > 0) {
    const int gnum = P[2 * (top - 1) + 1];
    int first = top - 1;
    while (first > 0 && P[2 * (first - 1) + 1] == gnum) --first;
    const int c = top - first;
    const int j0 = P[2 * first];
    if (c == 1 || cursor[j0] == clen(j0)) {
      for (int i = top - 1; i >= first; --i) {
        S[2 * nout] = P[2 * i];
        S[2 * nout + 1] = gnum;
        ++nout;
      }
      top = first;
      continue;
    }
    bool all_equal = true;
    int key0 = 0;
    for (int i = first; i < top; ++i) {
      const int j = P[2 * i];
      const int key = v.ind[v.beg[j] + cursor[j]];
      ++cursor[j];
      P[2 * i + 1] = key;
      if (i == first)
        key0 = key;
      else if (key != key0)
        all_equal = false;
    }
    if (all_equal) {
      for (int i = first; i < top; ++i) P[2 * i + 1] = gnum;
      continue;
    }
    int *scratch = S + 2 * nout;
    bucket_pairs(P + 2 * first, c, scratch, counters, used, nullptr);
    int g = gnum;
    for (int i = 0; i < c; ++i) {
      if (i > 0 && scratch[2 * i + 1] != scratch[2 * i - 1]) g = ngroups++;
      P[2 * (first + i)] = scratch[2 * i];
      P[2 * (first + i) + 1] = g;
    }
  }

  // 6. Chains: the lowest-numbered member heads its group, members ascend.
  for (int s = 0; s < nout;) {
    int e = s + 1;
    while (e < nout && S[2 * e + 1] == S[2 * s + 1]) ++e;
    // The group lies in S in descending vector order.
    if (e - s == 1) {
      const int j = S[2 * s];
      group[j] = -(j + 1);
    } else {
      const int head = S[2 * (e - 1)];
      group[head] = -(S[2 * (e - 2)] + 1);
      for (int i = e - 2; i > s; --i) group[S[2 * i]] = S[2 * (i - 1)] + 1;
      group[S[2 * s]] = 0;
    }
    s = e;
  }

  const int result = ngroups > 0 ? ngroups : 1;
  if (!proportional) return result;
  // 7. Proportional pass.
  RKey *rec = static_cast<RKey *>(std::malloc(sizeof(RKey) * static_cast<size_t>(n > 0 ? n : 1)));
  if (!rec) return 0;
  int dep = find_depcols(v, group, skip, tol, work, rec);
  std::free(rec);
  return 1 + dep;
}

}  // namespace

int lmat_same_col_struc(const lmat *a, int m, int *work, int *group, const int *skip,
                        int proportional, double tol) {
  VecView v{a->nvec, a->starts, nullptr, a->indices, a->values};
  if (!a->values) proportional = 0;
  return same_col_struc(v, m, work, group, skip, proportional, tol);
}

int lmat_same_col_struc_prob(const ZQmodel *model, int m, int *work, int *group, const int *skip,
                             int proportional, double tol) {
  if (!model->acol_sorted) return 0;
  VecView v{model->nvars, model->acol_beg, model->acol_len, model->arow, model->acoef};
  return same_col_struc(v, m, work, group, skip, proportional, tol);
}
