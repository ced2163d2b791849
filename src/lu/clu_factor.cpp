// Native sparse LU factorisation: P B Q = L U by column and row singletons
// and a Markowitz search with a threshold test against the column maxima.
// U rows are written from the front of the element store, L columns from its
// back; the active submatrix lives in the engine's scratch, whose arrays keep
// their capacity from one factorisation to the next.
#include <climits>
#include <new>
#include <cmath>
#include <vector>

#include "lu/clu.h"

namespace {

// Turns a basis into sparse L and U factors, one pivot per step. lufac loads the columns as
// elements listed by row and by column, takes a singleton or asks search for a pivot, writes that
// pivot's U row and L column, then updates the remaining rows. Removed elements are only marked
// and leave the lists at a later purge, while the counts stay exact. The scratch must come from
// clu_scratch_new with the same m.
struct clu_scratch {
  int m = 0;
  std::vector<int> er, ec;  // element row (-1 when removed) and column position
  std::vector<double> ev;
  std::vector<std::vector<int>> rl, cl;  // element lists per row and column
  std::vector<int> rcnt, ccnt;
  std::vector<double> cmax;  // < 0: to be recomputed
  std::vector<int> pos;      // column position -> element while a row is scattered
  std::vector<int> rnext, rprev, rkey, cnext, cprev, ckey;  // count buckets
  std::vector<int> lrows;
  std::vector<double> lmult;
  std::vector<int> ucols;
  std::vector<double> uvals;
};

void bk_out(std::vector<int> &nx, std::vector<int> &pv, std::vector<int> &key, int x) {
  if (key[x] < 0) return;
  nx[pv[x]] = nx[x];
  pv[nx[x]] = pv[x];
  key[x] = -1;
}
// Works for a linked or an unlinked x, since bk_out comes first and ignores a key of -1. With m =
// 5, count 3 has its head at node 8.
void bk_in(std::vector<int> &nx, std::vector<int> &pv, std::vector<int> &key, int m, int x, int k) {
  bk_out(nx, pv, key, x);
  int h = m + k;
  nx[x] = nx[h];
  pv[x] = h;
  pv[nx[h]] = x;
  nx[h] = x;
  key[x] = k;
}

void purge(clu_scratch &S, std::vector<int> &list) {
  size_t w = 0;
  for (size_t k = 0; k < list.size(); ++k)
    if (S.er[list[k]] >= 0) list[w++] = list[k];
  list.resize(w);
}

// A negative cmax forces a rescan, so whoever changes or removes an element of the column must set
// it to -1.
double colmax(clu_scratch &S, int c) {
  if (S.cmax[c] >= 0) return S.cmax[c];
  purge(S, S.cl[c]);
  double mx = 0;
  for (int e : S.cl[c]) mx = std::fmax(mx, std::fabs(S.ev[e]));
  S.cmax[c] = mx;
  return mx;
}

int new_elem(clu_scratch &S, int r, int c, double v) {
  int e = static_cast<int>(S.er.size());
  S.er.push_back(r);
  S.ec.push_back(c);
  S.ev.push_back(v);
  S.rl[r].push_back(e);
  S.cl[c].push_back(e);
  return e;
}

// Markowitz search over the count levels; answers the pivot element or -1.
int search(clu_scratch &S, double thr) {
  int m = S.m;
  long long best = LLONG_MAX;
  double bratio = 0;
  int be = -1, lines = 0;
  auto consider = [&](int e, long long cost) {
    int c = S.ec[e];
    double a = std::fabs(S.ev[e]);
    double cm = colmax(S, c);
    // With thr = 2 and a column maximum of 8, an entry of 5 passes (10 > 8) and one of 4 fails.
    // The strict test also turns away a zero entry.
    if (!(thr * a > cm)) return false;
    double ratio = cm > 0 ? a / cm : 0;
    if (cost < best || (cost == best && ratio > bratio)) {
      best = cost;
      bratio = ratio;
      be = e;
    }
    return true;
  };
  for (int N = 2; N <= m; ++N) {
    // Lines with fewer than N entries were searched already, so an entry not yet seen costs at
    // least (N-1)^2; at N = 3 a best cost of 4 cannot be beaten.
    long long lo = static_cast<long long>(N - 1) * (N - 1);
    if (best <= lo) break;
    for (int c = S.cnext[m + N]; c < m; c = S.cnext[c]) {
      // Done before the loop so that the purge inside colmax finds nothing to move in the list
      // being walked.
      purge(S, S.cl[c]);
      bool any = false;
      for (int e : S.cl[c])
        any |= consider(e, static_cast<long long>(S.rcnt[S.er[e]] - 1) * (N - 1));
      if (any && ++lines >= 4) return be;
      if (best <= lo) return be;
    }
    for (int r = S.rnext[m + N]; r < m; r = S.rnext[r]) {
      purge(S, S.rl[r]);
      bool any = false;
      for (int e : S.rl[r])
        any |= consider(e, static_cast<long long>(N - 1) * (S.ccnt[S.ec[e]] - 1));
      if (any && ++lines >= 4) return be;
      if (best <= lo) return be;
    }
  }
  return be;
}

void kill(clu_scratch &S, int e) { S.er[e] = -1; }

}  // namespace

void *clu_scratch_new(int m) {
  clu_scratch *S = new (std::nothrow) clu_scratch;
  if (!S) return nullptr;
  try {
    S->m = m;
    S->rl.resize(m);
    S->cl.resize(m);
    S->rcnt.assign(m, 0);
    S->ccnt.assign(m, 0);
    S->cmax.assign(m, -1);
    S->pos.assign(m, -1);
    for (auto *v : {&S->rnext, &S->rprev, &S->rkey, &S->cnext, &S->cprev, &S->ckey})
      v->assign(2 * m + 1, -1);
  } catch (...) {
    delete S;
    return nullptr;
  }
  return S;
}

void clu_scratch_free(void *s) { delete static_cast<clu_scratch *>(s); }

int lufac(int m, int, const lu_spcol *col, const int *rbas, clu_rec *urow, clu_rec *lcol,
          double droptol, int *prow, int *pcol, clu_store *lusp, void *scratch, int t) {
  clu_scratch &S = *static_cast<clu_scratch *>(scratch);
  if (t < 1) t = 1;
  double thr = std::ldexp(1.0, t);
  try {
    S.er.clear();
    S.ec.clear();
    S.ev.clear();
    for (int i = 0; i < m; ++i) {
      S.rl[i].clear();
      S.cl[i].clear();
      S.rcnt[i] = S.ccnt[i] = 0;
      S.cmax[i] = -1;
    }
    for (int j = 0; j < m; ++j) {
      const lu_spcol &c = col[rbas[j]];
      for (int k = 0; k < c.len; ++k) {
        if (c.val[k] == 0.0) continue;
        new_elem(S, c.ind[k], j, c.val[k]);
        S.rcnt[c.ind[k]] += 1;
        S.ccnt[j] += 1;
      }
    }
    for (int i = 0; i < m; ++i)
      if (S.rcnt[i] == 0 || S.ccnt[i] == 0) return 1;
    for (int h = m; h <= 2 * m; ++h) {
      S.rnext[h] = S.rprev[h] = h;
      S.cnext[h] = S.cprev[h] = h;
    }
    for (int i = 0; i < m; ++i) {
      // Keys from an earlier run must go first, or bk_in would unlink nodes through stale links.
      S.rkey[i] = S.ckey[i] = -1;
      bk_in(S.rnext, S.rprev, S.rkey, m, i, S.rcnt[i]);
      bk_in(S.cnext, S.cprev, S.ckey, m, i, S.ccnt[i]);
    }
    int head = lusp->head, tail = lusp->tail;
    for (int k = 0; k < m; ++k) {
      // Every unpivoted row and column sits in a bucket, so a filled bucket 0 means one has lost
      // all its entries and the basis is singular.
      if (S.rnext[m] != m || S.cnext[m] != m) return 1;
      int ep = -1;
      // A column singleton has no multipliers, so nothing is eliminated; a row singleton has
      // multipliers but no other U entries, so no remaining value changes.
      if (S.cnext[m + 1] != m + 1) {
        int c = S.cnext[m + 1];
        purge(S, S.cl[c]);
        ep = S.cl[c][0];
      } else if (S.rnext[m + 1] != m + 1) {
        int r = S.rnext[m + 1];
        purge(S, S.rl[r]);
        ep = S.rl[r][0];
        if (S.ev[ep] == 0.0) return 1;
      } else {
        ep = search(S, thr);
        if (ep < 0) return 1;
      }
      int pr = S.er[ep], pc = S.ec[ep];
      double a = S.ev[ep];
      purge(S, S.rl[pr]);
      purge(S, S.cl[pc]);
      int ucnt = S.rcnt[pr], lcnt = S.ccnt[pc];
      // head is the first free slot and tail the last. With head 10, tail 19, 6 U and 4 L entries
      // the test is 16 > 16, so they just fit.
      if (head + ucnt > tail - lcnt + 1) return 4;
      // U row of pr: the pivot first, then the rest of the row.
      urow[pr].beg = head;
      urow[pr].cnt = ucnt;
      lusp->ind[head] = pc;
      lusp->val[head] = a;
      int w = head + 1;
      S.ucols.clear();
      S.uvals.clear();
      for (int e : S.rl[pr]) {
        if (e == ep) continue;
        int c = S.ec[e];
        lusp->ind[w] = c;
        lusp->val[w] = S.ev[e];
        ++w;
        S.ucols.push_back(c);
        S.uvals.push_back(S.ev[e]);
        kill(S, e);
        S.ccnt[c] -= 1;
        S.cmax[c] = -1;
      }
      head = w;
      // L column of pr at the back: the unit diagonal, then the multipliers.
      int lb = tail - lcnt + 1;
      lcol[pr].beg = lb;
      lcol[pr].cnt = lcnt;
      lusp->ind[lb] = pr;
      lusp->val[lb] = 1.0;
      w = lb + 1;
      S.lrows.clear();
      S.lmult.clear();
      for (int e : S.cl[pc]) {
        if (e == ep) continue;
        int r = S.er[e];
        double l = S.ev[e] / a;
        lusp->ind[w] = r;
        lusp->val[w] = l;
        ++w;
        S.lrows.push_back(r);
        S.lmult.push_back(l);
        kill(S, e);
        S.rcnt[r] -= 1;
      }
      tail = lb - 1;
      kill(S, ep);
      S.rcnt[pr] = S.ccnt[pc] = 0;
      bk_out(S.rnext, S.rprev, S.rkey, pr);
      bk_out(S.cnext, S.cprev, S.ckey, pc);
      prow[k] = pr;
      pcol[k] = pc;
      // Eliminate: row r -= l * (U row of pr).
      for (size_t q = 0; q < S.lrows.size(); ++q) {
        int r = S.lrows[q];
        double l = S.lmult[q];
        // Removed elements keep their column in ec, so without this purge pos could point at a
        // dead element.
        purge(S, S.rl[r]);
        for (int e : S.rl[r]) S.pos[S.ec[e]] = e;
        for (size_t u = 0; u < S.ucols.size(); ++u) {
          int c = S.ucols[u];
          double d = l * S.uvals[u];
          int e = S.pos[c];
          if (e >= 0) {
            double v = S.ev[e] - d;
            // With l = 2 and a U value of 3, an entry of 10 becomes 4, and a missing one becomes a
            // new -6 below.
            if (std::fabs(v) < droptol) {
              kill(S, e);
              S.rcnt[r] -= 1;
              S.ccnt[c] -= 1;
            } else {
              S.ev[e] = v;
            }
          } else if (std::fabs(d) >= droptol) {
            new_elem(S, r, c, -d);
            S.rcnt[r] += 1;
            S.ccnt[c] += 1;
          }
          S.cmax[c] = -1;
        }
        // The list still holds the elements killed above, so their columns are reset too; a purge
        // before this would leave stale pos entries.
        for (int e : S.rl[r]) S.pos[S.ec[e]] = -1;
        bk_in(S.rnext, S.rprev, S.rkey, m, r, S.rcnt[r]);
      }
      for (int c : S.ucols) bk_in(S.cnext, S.cprev, S.ckey, m, c, S.ccnt[c]);
    }
    // Stored only on success; a return of 1 (no usable pivot) or 4 (out of room) leaves the
    // caller's head and tail as they were.
    lusp->head = head;
    lusp->tail = tail;
  } catch (...) {
    return 4;
  }
  return 0;
}
