// Partial pricing of the primal: after a refactorisation a pass computes the
// reduced costs and orders the variables by magnitude class (101 classes,
// counting sort); at each iteration a pricer walks the ordered list from its
// cursor and stops after a small chunk once it holds a candidate.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "model/model.h"
#include "simplex/primal.h"

namespace {

constexpr int kClasses = 101;

inline int decode(int e) { return e < 0 ? ~e : e; }

inline int base_status(int s) { return s; }

// The exponent std::frexp gives a number a in [2^-25, 2^25) or not a number
// (0 for it), from the exponent bits: a is normal there, a = m 2^e with m
// in [1/2, 1) for e one above its unbiased binary exponent.
inline int frexp_exponent(double a) {
  if (a != a) return 0;
  return static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1022;
}

// Oriented reduced cost: negative means attractive for a bounded variable.
inline double oriented(int s, double d) { return s == -2 ? -d : d; }

void release_rejections(pglp *p) {
  if (p->nreject == 0) return;
  const int N = p->n + p->m;
  for (int j = 0; j < N; ++j)
    if (p->colflag[j] & PCOL_REJECTED) {
      p->colflag[j] &= ~PCOL_REJECTED;
      p->nreject -= 1;
      if (p->prtfg)
        ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : unrejected col %d, total: %d, %s(%d)", p->logch,
                 p->nfactor, p->iter, j, p->nreject, "partial_pricing", __LINE__);
    }
}

bool attractive(const pglp *p, int j, double d, double t) {
  if (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) return false;
  int s = p->cbas[j];
  return (s == -1 && d < -t) || (s == -2 && d > t) || (s == -3 && std::fabs(d) > t);
}

// Counting sort of plist[0..len) by class, descending; within a class in the
// reverse of the input order. `cls` gives the class of each entry; `tmp` is
// scratch of len entries.
void sort_by_class(int *list, int len, const int *cls_of_entry, int *tmp) {
  int count[kClasses + 1] = {};
  for (int k = 0; k < len; ++k) count[cls_of_entry[k]]++;
  // Start positions by descending class.
  int start[kClasses];
  int pos = 0;
  for (int c = kClasses - 1; c >= 0; --c) {
    start[c] = pos + count[c];  // filled from the end of the class slot
    pos += count[c];
  }
  for (int k = 0; k < len; ++k) {
    int c = cls_of_entry[k];
    tmp[--start[c]] = list[k];
  }
  std::copy(tmp, tmp + len, list);
}

// End of the useful part of the list: the top non-empty class and the six
// below it, at least m entries.
void set_pend(pglp *p, const int *cls, int len) {
  const int N = p->n + p->m;
  int count[kClasses] = {};
  for (int k = 0; k < len; ++k) count[cls[k]]++;
  int b = -1;
  for (int c = kClasses - 1; c >= 1; --c)
    if (count[c] > 0) {
      b = c;
      break;
    }
  if (b < 0) {
    p->pend = std::min(p->m, N);
    return;
  }
  int tot = 0;
  for (int c = b; c >= std::max(0, b - 6); --c) tot += count[c];
  p->pend = std::min(N, std::max(p->m, tot));
}

// Shared free-variable rule of the list pricers.
int free_rule(const pglp *p, int choice, double best, int f, double fd, double t) {
  if (f < 0) return choice;
  bool keep = choice >= 0 && (p->npinf == 0 || std::fabs(fd) <= std::sqrt(t)) &&
              std::fabs(fd) < std::fabs(best) / 100;
  return keep ? choice : f;
}

// Moves the kept (marked) entries of plist[from..last] to its end, unmarked,
// the other examined entries before them; returns the new cursor.
int compact_cursor(pglp *p, int from, int last, int kept) {
  int *tmp = p->iwork.data();
  int nk = 0, no = 0;
  int len = last - from + 1;
  // tmp[0..len): others first, then kept ones.
  for (int k = from; k <= last; ++k)
    if (p->plist[k] >= 0) tmp[no++] = p->plist[k];
  for (int k = from; k <= last; ++k)
    if (p->plist[k] < 0) tmp[no + nk++] = ~p->plist[k];
  for (int k = 0; k < len; ++k) {
    p->plist[from + k] = tmp[k];
    tmp[k] = 0;
  }
  (void)kept;
  return last - nk + 1;
}

}  // namespace

int pclass_a(const pglp *p, int j, double t, bool) {
  int s = p->cbas[j];
  if (s >= 0 || s < -3 || s == -4) return 0;
  double d = p->dj[j];
  if (s == -3) return std::fabs(d) > t ? 100 : 99;
  double dp = oriented(s, d);
  double a = std::fabs(dp);
  int e;
  if (a >= 33554432.0)
    e = 25;
  else if (a < 2.98023223876953125e-08)
    e = -25;
  else
    e = frexp_exponent(a);
  int c = dp < 0 ? e + 75 : 25 - e;
  // The class index always stays inside the 101 slots.
  if (c < 0) c = 0;
  if (c > 100) c = 100;
  return c;
}

void pprdc1(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  release_rejections(p);
  p->ndinf = 0;
  int *cls = p->pkey.data();
  for (int j = 0; j < N; ++j) {
    int s = base_status(p->cbas[j]);
    if (s <= -1 && s >= -3) {
      double d = pcomp_dj(p, j);
      p->dj[j] = d;
      if (attractive(p, j, d, t)) p->ndinf += 1;
    } else {
      p->dj[j] = 0.0;
    }
  }
  for (int j = 0; j < N; ++j) {
    p->plist[j] = j;
    cls[j] = pclass_a(p, j, t, false);
  }
  sort_by_class(p->plist.data(), N, cls, p->pkey.data() + N + 1);
  p->pend = N;
}

void pprdc2(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  long long L = 0;
  if (p->pcur != 0) L = static_cast<long long>(std::max(p->pcur, p->m)) * (3LL * p->pwin + 3);
  if (L > N) L = 0;
  p->pwin = L == 0 ? 1 : p->pwin + 1;
  int *cls = p->pkey.data();
  if (L == 0) {
    pprdc1(p);
    // Classes of the sorted list for the end mark.
    for (int k = 0; k < N; ++k) p->pkey[N + 1 + k] = pclass_a(p, p->plist[k], t, true);
    if (p->ndinf > 0) set_pend(p, p->pkey.data() + N + 1, N);
    return;
  }
  // Window mode: walk the list in its current order until L attractive
  // variables were met; re-sort only the walked prefix.
  p->ndinf = 0;
  int k = 0;
  for (; k < N; ++k) {
    int j = decode(p->plist[k]);
    p->plist[k] = j;
    int s = p->cbas[j];
    int c = 0;
    if (s <= -1 && s >= -3) {
      double d = pcomp_dj(p, j);
      p->dj[j] = d;
      if (attractive(p, j, d, t)) p->ndinf += 1;
      c = pclass_a(p, j, t, true);
    }
    cls[k] = c;
    if (p->ndinf >= L) {
      ++k;
      break;
    }
  }
  const int walked = k;
  for (int q = walked; q < N; ++q) p->plist[q] = decode(p->plist[q]);
  sort_by_class(p->plist.data(), walked, cls, p->pkey.data() + N + 1);
  if (p->ndinf > 0) {
    for (int q = 0; q < walked; ++q) cls[q] = pclass_a(p, p->plist[q], t, true);
    set_pend(p, cls, walked);
  }
}

int ppscanfull(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  p->pcur = 0;
  int front = 0, back = N - 1;
  int choice = -1, f = -1;
  double best = -t, fd = 0;
  p->ndinf = 0;
  for (int j = 0; j < N; ++j) {
    int s = p->cbas[j];
    if (s <= -1 && s >= -3) p->dj[j] = pcomp_dj(p, j);
    double d = p->dj[j];
    if (s <= -1 && s >= -3 && attractive(p, j, d, t)) {
      p->plist[front++] = j;
      p->ndinf += 1;
      if (s == -3) {
        if (f < 0 || std::fabs(d) > std::fabs(fd)) {
          f = j;
          fd = d;
        }
      } else {
        double dp = oriented(s, d);
        if (dp < best) {
          best = dp;
          choice = j;
        }
      }
    } else {
      p->plist[back--] = j;
    }
  }
  p->pend = front;
  p->scannedfull = 1;
  choice = free_rule(p, choice, best, f, fd, t);
  p->pivj = choice;
  return choice;
}

namespace {

// The walk of the two list pricers (variant 1 without, variant 2 with the
// end mark and the early free-candidate stop).
int walk_list(pglp *p, bool variant2) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  const int limit = variant2 ? std::min(p->pend, N) : N;
  int choice = -1, f = -1, kept = 0;
  double best = -t, fd = 0;
  int pos = p->pcur, last = p->pcur - 1;
  bool reached_end = true;
  for (; pos < limit; ++pos) {
    int j = decode(p->plist[pos]);
    p->plist[pos] = j;
    last = pos;
    if (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) continue;
    int s = p->cbas[j];
    if (s <= -1 && s >= -3) {
      double d = pcomp_dj(p, j);
      if (s == -3) {
        if (std::fabs(d) > t && (f < 0 || std::fabs(d) > std::fabs(fd))) {
          f = j;
          fd = d;
          p->dj[j] = d;
          if (variant2) {
            p->plist[pos] = ~j;
            ++kept;
          }
        }
      } else {
        double dp = oriented(s, d);
        if (dp < -t) {
          double old = oriented(s, p->dj[j]);
          p->dj[j] = d;
          if (2 * dp < old || old >= -t) {
            p->plist[pos] = ~j;
            ++kept;
            if (dp < best) {
              best = dp;
              choice = j;
            }
          }
        }
      }
    }
    if (variant2 && f >= 0 &&
        (std::fabs(fd) > std::sqrt(t) || std::fabs(fd) >= std::fabs(best) / 100)) {
      choice = f;
      reached_end = false;
      break;
    }
    if (pos - p->pcur > p->plen && kept >= 1) {
      reached_end = false;
      break;
    }
  }
  double xr = 0;
  int xj = zqi_get_xray(p, &xr);
  if (xj >= 0) {
    choice = xj;
  } else if (variant2) {
    if (f >= 0 &&
        (choice < 0 || choice == f || (p->npinf > 0 && std::fabs(fd) > std::max(1e-6, t)) ||
         std::fabs(fd) >= std::fabs(best) / 100))
      choice = f;
  } else {
    choice = free_rule(p, choice, best, f, fd, t);
  }
  // Cursor.
  if (reached_end && limit >= N) {
    for (int q = p->pcur; q < N; ++q) p->plist[q] = decode(p->plist[q]);
    p->pcur = N;
  } else if (last >= p->pcur) {
    p->pcur = compact_cursor(p, p->pcur, last, kept);
  }
  if (choice < 0 && !p->scannedfull) return ppscanfull(p);
  p->pivj = choice;
  return choice;
}

}  // namespace

int pgetpj1(pglp *p) { return walk_list(p, false); }

int pgetpj2(pglp *p) { return walk_list(p, true); }

int pgetp0j(pglp *p) {
  const int N = p->n + p->m;
  const double t = pprice_tol(p);
  p->pcur = 0;
  p->pend = N;
  p->ndinf = 0;
  p->scannedfull = 1;
  for (int j = 0; j < N; ++j) {
    if (p->colflag[j] & (PCOL_REJECTED | PCOL_EXCLUDED)) continue;
    int s = p->cbas[j];
    if (s > -1 || s < -3) continue;
    double d = pcomp_dj(p, j);
    p->dj[j] = d;
    if (attractive(p, j, d, t)) {
      p->ndinf = 1;
      p->pivj = j;
      return j;
    }
  }
  p->pivj = -1;
  return -1;
}

int pgetpLj(pglp *p) {
  p->scannedfull = 0;
  p->ndinf = 0;
  p->pivj = -1;
  if (p->optpool.empty()) return -1;
  const int j = p->optpool.front();
  p->optpool.pop_front();
  // A variable set aside in this selection leaves the rotation.
  if (p->cbas[j] < -5) return -1;
  p->optpool.push_back(j);
  p->pivj = j;
  return j;
}
