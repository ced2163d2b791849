// Allocation and release of the ipdata integer view. The integer columns
// are listed binaries first (type 'B', or integer with bounds exactly 0 and
// 1), then the other integers, each group in column order; their real
// bounds are rounded once to 32-bit integers with a relative tolerance, so
// the search compares and changes bounds as integers. All per-position
// arrays share one int block owned by intlist; intmap is its own allocation
// so it can grow when columns are added.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mip/data/ipdata.h"
#include "tarvo.h"

namespace {

// Integer lower bound of a real lower bound l (stored infinite below).
int round_lower(double l, double rtol) {
  // Very low bounds are caught before the cast, so a bound such as -1e30 becomes the infinite
  // marker instead of overflowing the conversion to int.
  if (l <= -2147483647.0) return LPD_IINF_LO_STORE;
  // The slack pushes the value away from zero before truncation, so with rtol = 1e-6 a bound of
  // 2.9999999 gives 3 and -2.9999999 gives -3.
  double k = std::trunc(l >= 0 ? l + rtol : l - rtol);
  // Truncation lowers a fractional positive bound, which would admit an integer below l. With rtol
  // = 1e-6, l = 2.4 goes from 2 up to 3, while l = -2.4 stays at -2.
  if (l - 10 * rtol > k) k += 1.0;
  return static_cast<int>(k);
}

int round_upper(double u, double rtol) {
  if (u >= 2147483646.0) return LPD_IINF_UP_STORE;
  double k = std::trunc(u >= 0 ? u + rtol : u - rtol);
  // This mirrors the lower bound: u = -2.4 truncates to -2, which lies above u, and becomes -3,
  // while u = 2.4 stays at 2.
  if (k > u + 10 * rtol) k -= 1.0;
  return static_cast<int>(k);
}

// Model data the allocation reads.
struct int_source {
  std::vector<char> types;
  std::vector<double> cost, lb, ub;
};

int read_source(ZQmodel *model, int n, int_source *s) {
  s->types.assign(static_cast<size_t>(n) + 1, 'C');
  s->cost.assign(static_cast<size_t>(n) + 1, 0.0);
  s->lb.assign(static_cast<size_t>(n) + 1, 0.0);
  s->ub.assign(static_cast<size_t>(n) + 1, 0.0);
  if (n > 0 && ZQgetVarType(model, s->types.data())) return ZQERR_INTERNAL_ERROR;
  if (ZQgetLPData(model, nullptr, nullptr, s->cost.data(), nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, s->lb.data(), s->ub.data()))
    return ZQERR_INTERNAL_ERROR;
  // Retyping here, before anything is counted, makes the counting loop in allocate_body and the
  // placement in fill agree on each column's group. The test is exact, so an upper bound of
  // 0.9999999 leaves the column among the other integers.
  for (int j = 0; j < n; ++j)
    if (s->types[j] != 'C' && s->lb[j] == 0.0 && s->ub[j] == 1.0) s->types[j] = 'B';
  return 0;
}

// Places the arrays inside the int block (h = icap).
void place_arrays(ipdata *ip, int extended) {
  // Needs icap and intlist already set. The base part uses 4 h ints and the extended part 9 h
  // more, which must match block_len in allocate_body.
  const size_t h = static_cast<size_t>(ip->icap);
  int *b = ip->intlist;
  ip->ilb = b + h, ip->iub = b + 2 * h, ip->iflags = b + 3 * h;
  if (!extended) return;
  int *x = b + 4 * h;
  // The float arrays lie in the int block, which relies on float and int having the same size.
  ip->pc_up = reinterpret_cast<float *>(x);
  ip->pc_dn = reinterpret_cast<float *>(x + h);
  ip->frac_cols = x + 2 * h;
  ip->frac_work = x + 4 * h;
  ip->pc_count = x + 6 * h;
  ip->fcost = reinterpret_cast<float *>(x + 7 * h);
  ip->fcost2 = reinterpret_cast<float *>(x + 8 * h);
}

int fill(ipdata *ip, const lpdata *lp, const int_source &s, int n, int extended, double tol,
         double rtol, int *nonint) {
  const float sign = lp && lp->objsign < 0 ? -1.0f : 1.0f;
  // The second counter starts behind the binaries, so nbin must be final before this runs. Types
  // B, I, B in columns 0 to 2 get positions 0, 2, 1.
  int nb = 0, no = ip->nbin;
  ip->int_only_obj = 1, ip->nint_cost = 0;
  for (int j = 0; j < n; ++j) {
    ip->intmap[j] = -1;
    const bool costed = std::fabs(s.cost[j]) > tol;
    if (s.types[j] == 'C') {
      if (costed) ip->int_only_obj = 0;
      continue;
    }
    const int k = s.types[j] == 'B' ? nb++ : no++;
    ip->intlist[k] = j, ip->intmap[j] = k;
    if (costed) ++ip->nint_cost;
    if (extended) ip->fcost[k] = ip->fcost2[k] = static_cast<float>(s.cost[j]) * sign;
    ip->ilb[k] = round_lower(s.lb[j], rtol);
    ip->iub[k] = round_upper(s.ub[j], rtol);
    // Infinite bounds are left out because their stored markers differ from the real values. An
    // upper bound of 2.4 is stored as 2, and the gap of 0.4 sets the flag when tol is smaller.
    if ((lpd_ilb_finite(ip->ilb[k]) && std::fabs(ip->ilb[k] - s.lb[j]) > tol) ||
        (lpd_iub_finite(ip->iub[k]) && std::fabs(ip->iub[k] - s.ub[j]) > tol))
      *nonint = 1;
  }
  return 0;
}

int allocate_body(ZQmodel *model, const lpdata *lp, int extended, int c, int e, ipdata *ip,
                  double tol, double rtol, int always, int *nonint) {
  int n = 0, m = 0, l[9];
  if (int rc = ZQgetDimensions(model, &n, &m, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6],
                               &l[7], &l[8]))
    return rc;
  int_source s;
  if (int rc = read_source(model, n, &s)) return rc;
  for (int j = 0; j < n; ++j)
    if (s.types[j] != 'C') ++ip->nint, ip->nbin += s.types[j] == 'B';
  // On this return the counts are zero and both intlist and intmap stay null.
  if (ip->nint == 0 && !always) return 0;
  ip->iext = e, ip->icap = ip->nint + e;
  const size_t h = static_cast<size_t>(ip->icap);
  ip->block_len = static_cast<int>((extended ? 13 : 4) * h + 1);
  ip->intlist = static_cast<int *>(std::calloc(ip->block_len, sizeof(int)));
  ip->map_cap = m + n + c + e;
  ip->intmap =
      static_cast<int *>(std::malloc((static_cast<size_t>(ip->map_cap) + 1) * sizeof(int)));
  if (!ip->intlist || !ip->intmap) return ZQERR_OUT_OF_MEMORY;
  // Position 0 is a valid entry, so "no position" needs -1 and zeroed memory would not do. The
  // loop includes the extra entry at map_cap.
  for (int k = 0; k <= ip->map_cap; ++k) ip->intmap[k] = -1;
  place_arrays(ip, extended);
  return fill(ip, lp, s, n, extended, tol, rtol, nonint);
}

}  // namespace

int ipdata_allocate(ZQmodel *model, const lpdata *lp, int extended, int c, int e, ipdata *ip,
                    double tol, double rtol, int always, int *nonint) {
  if (!ip) return ZQERR_ILLEGAL_NULL_POINTER;
  // Clearing drops any pointers the record holds, so a record in use must go through ipdata_delete
  // first.
  std::memset(ip, 0, sizeof(*ip));
  int dummy = 0;
  if (!nonint) nonint = &dummy;
  *nonint = 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc;
  try {
    rc = allocate_body(model, lp, extended, c < 0 ? 0 : c, e < 0 ? 0 : e, ip, tol, rtol, always,
                       nonint);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The helpers return at once on failure and leave partial allocations in the record, which are
  // released here.
  if (rc) ipdata_delete(ip);
  return rc;
}

void ipdata_delete(ipdata *ip) {
  if (!ip) return;
  // Bounds, flags and the extended arrays point into this block and must not be freed separately.
  std::free(ip->intlist);
  std::free(ip->intmap);
  std::free(ip->istep);
  std::free(ip->alt_up);
  std::free(ip->alt_dn);
  std::free(ip->raised_lb);
  std::memset(ip, 0, sizeof(*ip));
}

int ipdata_count_ints(ZQmodel *model) {
  int n = 0, m = 0, l[9];
  if (!model || ZQgetDimensions(model, &n, &m, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6],
                                &l[7], &l[8]))
    return -1;
  char *types = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
  if (!types) return -1;
  int count = -1;
  if (n == 0 || ZQgetVarType(model, types) == 0) {
    count = 0;
    for (int j = 0; j < n; ++j) count += types[j] != 'C';
  }
  std::free(types);
  return count;
}

int ipdate_reallocate_var_num(ipdata *ip, int n_new) {
  if (ip->map_cap >= n_new) return 1;
  const int cap = n_new + 1000;
  int *p =
      static_cast<int *>(std::realloc(ip->intmap, (static_cast<size_t>(cap) + 1) * sizeof(int)));
  // A failed realloc leaves the old block valid, and intmap and map_cap have not been changed yet,
  // so the record stays usable.
  if (!p) return 0;
  // Existing positions are kept and just the new tail is set to -1. A null map, left when no
  // integer column was found, is filled from entry 0.
  const int from = ip->intmap ? ip->map_cap + 1 : 0;
  for (int k = from; k <= cap; ++k) p[k] = -1;
  ip->intmap = p;
  ip->map_cap = cap;
  return 1;
}
