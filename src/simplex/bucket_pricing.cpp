// Bucket partial pricing: the nonbasic variables sit in 101 first-in
// first-out buckets by the base-2 magnitude class of their reduced cost. The
// pricer walks the buckets from the top, files the variables it examined two
// classes lower, and every few updates promotes the lower buckets by one
// class so that long-waiting variables come up again.
#include <algorithm>
#include <cmath>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

constexpr double kBig = 1.71795e10;
constexpr double kSmall = 3.051758e-6;

void empty_bucket(pglp *p, int b) { p->bhead[b] = p->btail[b] = -1; }

}  // namespace

// Links run through plist, so j must not still sit in another bucket: resetting plist[j] would cut
// that chain. Buckets outside 1..100 are silently ignored, which is how class 0 stays unfiled.
void pbucket_append(pglp *p, int b, int j) {
  if (b < 1 || b > 100 || j < 0) return;
  p->plist[j] = -1;
  if (p->btail[b] >= 0)
    p->plist[p->btail[b]] = j;
  else
    p->bhead[b] = j;
  p->btail[b] = j;
}

// Reads the stored dj, so refresh dj[j] first. Basic variables and statuses below -3 get 0.
int pclass_b(const pglp *p, int j) {
  int s = p->cbas[j];
  if (s >= 0 || s < -3) return 0;
  double d = p->dj[j];
  if (s == -3) return std::fabs(d) < kSmall ? 99 : 100;
  double dp = s == -2 ? -d : d;
  double a = std::fabs(dp);
  int e;
  // The cap also keeps infinity out of frexp, whose exponent is unspecified there.
  if (a >= kBig)
    e = 34;
  else if (a < kSmall)
    e = -15;
  else
    std::frexp(a, &e);
  // At the lower bound, d = -3 is 0.75 * 2^2, so e = 2 and the class is 67; d = +3 gives 33.
  int c = dp < 0 ? e + 65 : 35 - e;
  return std::clamp(c, 0, 100);
}

void pprdc3(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  // Rejections are lifted before the count below, so those variables can count in ndinf again.
  if (p->nreject) {
    for (int j = 0; j < N; ++j)
      if (p->colflag[j] & PCOL_REJECTED) {
        p->colflag[j] &= ~PCOL_REJECTED;
        p->nreject -= 1;
      }
  }
  p->ndinf = 0;
  for (int b = 0; b < 101; ++b) empty_bucket(p, b);
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    if (s <= -1 && s >= -3) {
      double d = pcomp_dj(p, j);
      p->dj[j] = d;
      if (!(p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) &&
          ((s == -1 && d < -t) || (s == -2 && d > t) || (s == -3 && std::fabs(d) > t)))
        p->ndinf += 1;
    } else {
      p->dj[j] = 0.0;
    }
    int c = pclass_b(p, j);
    if (c > 0) pbucket_append(p, c, j);
  }
}

int pgetpj3(pglp *p) {
  const double t = pprice_tol(p);
  int start = -1;
  for (int b = 100; b >= 1; --b)
    if (p->bhead[b] >= 0) {
      start = b;
      break;
    }
  p->pivj = -1;
  if (start < 0) return -1;
  // The list of examined variables borrows the part of pkey past the first n+m+1 entries; the
  // re-filing loop zeroes the entries it used.
  int *chain = p->pkey.data() + (p->n + p->m) + 1;
  int nchain = 0;
  int choice = -1, f = -1, found = 0;
  double best = -t, fd = 0;
  int u = start, stopj = -1;
  bool stopped = false;
  for (; u >= 1 && !stopped; --u) {
    for (int j = p->bhead[u]; j >= 0; j = p->plist[j]) {
      chain[nchain++] = j;
      stopj = j;
      if (!(p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED))) {
        int s = p->cbas[j];
        if (s <= -1 && s >= -3) {
          double d = pcomp_dj(p, j);
          p->dj[j] = d;
          if (s == -3) {
            if (std::fabs(d) > t && (f < 0 || std::fabs(d) > std::fabs(fd))) {
              f = j;
              fd = d;
            }
          } else {
            // The sign flip makes a negative dp improving at either bound.
            double dp = s == -2 ? -d : d;
            if (dp < -t) {
              ++found;
              if (dp < best) {
                best = dp;
                choice = j;
              }
            }
          }
        }
      }
      double xr = 0;
      int xj = zqi_get_xray(p, &xr);
      if (xj >= 0) {
        choice = xj;
        stopped = true;
        break;
      }
      // A free candidate wins at a hundredth of the best bounded value: with best = -1, |fd| =
      // 0.02 is enough.
      if (f >= 0 && (choice < 0 || (p->npinf > 0 && std::fabs(fd) > std::sqrt(t)) ||
                     std::fabs(fd) >= std::fabs(best) / 100))
        choice = f;
      if (nchain > p->plen && found + (f >= 0) >= 1) {
        stopped = true;
        break;
      }
    }
    // Leaving here skips the loop's --u, so u still names the bucket where the walk stopped.
    if (stopped) break;
  }
  if (!stopped) u = 0;
  // Bucket bookkeeping: the examined variables leave their buckets.
  if (u >= 1) {
    // The unexamined tail must be saved before re-filing resets plist[stopj].
    int rest = p->plist[stopj];
    int upd = p->fiter;
    if (u < 100 && p->plen > 0 && upd % p->plen == p->plen - 1) {
      // Ageing: every bucket below the stop bucket moves up one class.
      int h = rest, tl = rest >= 0 ? p->btail[u] : -1;
      // Going downward copies each bucket before it is overwritten. With u = 7, the rest of 7 goes
      // to 8, 6 to 7, and so on down to 1 to 2; bucket 8 was already examined or empty.
      for (int k = u; k >= 1; --k) {
        if (k == u) {
          p->bhead[k + 1] = h;
          p->btail[k + 1] = tl;
        } else {
          p->bhead[k + 1] = p->bhead[k];
          p->btail[k + 1] = p->btail[k];
        }
      }
      empty_bucket(p, 1);
      for (int k = u + 2; k <= start; ++k) empty_bucket(p, k);
    } else {
      if (rest >= 0)
        p->bhead[u] = rest;
      else
        empty_bucket(p, u);
      for (int k = u + 1; k <= start; ++k) empty_bucket(p, k);
    }
  } else {
    for (int k = 1; k <= start; ++k) empty_bucket(p, k);
  }
  // Re-file the examined bounded variables two classes lower.
  for (int k = 0; k < nchain; ++k) {
    int v = chain[k];
    chain[k] = 0;
    p->plist[v] = -1;
    if (v == choice) continue;
    int s = p->cbas[v];
    if (s != -1 && s != -2) continue;
    int c = pclass_b(p, v);
    // Class 67 is filed in 65. Classes 1 to 3 all land in 1, because the append would drop
    // anything lower.
    pbucket_append(p, std::max(c - 2, 1), v);
  }
  p->pivj = choice;
  return choice;
}
