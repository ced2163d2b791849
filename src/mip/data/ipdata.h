// ipdata: the integer view of a model for presolve and branch and bound -
// the integer columns (binaries first), the map from a column to its
// position among them, and 32-bit integer copies of their bounds rounded
// once with a tolerance - and the integrality tests every MIP part applies
// to a point (is it integral, how many and which columns are fractional, in
// which order for branching and cuts).
//
// The record is a plain structure embedded in the caller's working record;
// ipdata_allocate fills it, ipdata_delete frees what it owns and clears it.
// All per-position arrays live in one int block owned by intlist.
#pragma once

#include "mip/data/lpdata.h"

struct ZQmodel;

// Integer-column flag word (ipdata.iflags), kept by the search.
constexpr int IPF_PC_UP_SEEN = 0x1;    // up pseudo-cost observed from a solved branch
constexpr int IPF_PC_DN_SEEN = 0x2;    // down pseudo-cost observed
constexpr int IPF_PC_SEEDED = 0x8;     // pseudo-costs seeded from a basis row
constexpr int IPF_TREE_CHANGED = 0x10; // a bound changed in the tree / fixed by a branch
constexpr int IPF_NOT_INT = 0x20;      // handled as not integer
constexpr int IPF_BASIS_SEEN = 0x80;   // examined on a basis row
constexpr int IPF_ALT_UP_OBJ = 0x100;  // alternative up estimate from its own cost
constexpr int IPF_ALT_DN_OBJ = 0x200;  // alternative down estimate from its own cost

struct ipdata {
  // Integer columns
  int nint;       // integer columns (type other than 'C')
  int nbin;       // binaries among them (type 'B', or integer with bounds exactly 0 and 1)
  int iext;       // extra integer room e given at allocation
  int block_len;  // ints in the int block
  int *intlist;   // icap: binaries in column order, then the other integers; owns the block
  int map_cap;    // entries of intmap
  int *intmap;    // per column (then row slacks, extra rows/columns): position, -1 none; owned
  int icap;       // nint + e

  // Integer bounds by position (int block)
  int *ilb;  // icap: integer lower bounds; -2147483648 infinite
  int *iub;  // icap: integer upper bounds; 2147483647 infinite

  // Per-position arrays for the search (int block)
  int *iflags;      // icap: IPF_* word (always present)
  float *pc_up;     // icap: up pseudo-costs (extended mode)
  float *pc_dn;     // icap: down pseudo-costs (extended mode)
  int *frac_cols;   // 2 icap: fractional-candidate list of the last point (extended mode)
  int *frac_work;   // 2 icap: second candidate work list (extended mode)
  int *pc_count;    // icap: pseudo-cost observation counts (extended mode)
  float *fcost;     // icap: cost times objsign (extended mode)
  float *fcost2;    // icap: second copy of fcost (extended mode)

  // Arrays attached by the branch-and-bound (freed with the record)
  int *istep;     // per-position threshold of the violation lists, or null
  float *alt_up;  // alternative up estimates, or null
  float *alt_dn;  // alternative down estimates, or null
  int *raised_lb;  // nint: integer lower bounds raised by the steps of the all-integer equality
                   // rows and the semi-continuous links at the root set-up, or null

  // Objective summary
  int int_only_obj;  // 1 when no continuous column has |cost| above the tolerance
  int nint_cost;     // integer columns with |cost| above the tolerance
  const int *colflags_ref;  // per-column flag word of the owner (not owned); reads 0x800, 0x2000

  // Search bookkeeping kept with the integer view
  int nint_dropped;  // integer columns removed from the list by compression
  int nfrac;         // entries of frac_cols in use
  int frac_off2;     // offset of the second candidate list in frac_cols
  int use_alt;       // 1 when the scoring rules use alt_up/alt_dn
  int nset_pack;     // rows of class 3, 15 or 14 counted by the last classification
  int two_cost;        // 1 when the objective takes only k0 + two_cost_obj + i cost_a + k cost_b
                       // (minimisation sense above the offset; i, k >= 0 integers)
  double cost_a;       // first objective step
  double cost_b;       // second objective step
  double two_cost_obj; // objective offset of the steps (model sign, without the constant k0)
  int two_values;    // 1 when unfixed costs take exactly two magnitudes
  double value1;     // the first of those magnitudes
  int ncuts;         // cuts added so far
  int nspecial_cuts; // special cuts added so far
  int gub_cover_max; // most columns of one row that share a GUB through their binaries
};

// Width of the integer box at position k, in 64 bits: an infinite bound is
// stored as the int limit, and the 32-bit difference would overflow.
inline long long ip_span(const ipdata &ip, int k) {
  return static_cast<long long>(ip.iub[k]) - ip.ilb[k];
}

// Fills a cleared record. Returns 0, 2001 or 2015; *nonint = 1 when an
// integer column's bound was not integral within tol. With no integer
// column and always == 0 nothing is allocated.
int ipdata_allocate(ZQmodel *model, const lpdata *lp, int extended, int c, int e, ipdata *ip,
                    double tol, double rtol, int always, int *nonint);
void ipdata_delete(ipdata *ip);
// Variables whose type is not 'C'; -1 on any failure.
int ipdata_count_ints(ZQmodel *model);
// Grows intmap to n_new + 1000 entries when needed; 1, or 0 on failure.
int ipdate_reallocate_var_num(ipdata *ip, int n_new);

// Integrality of one value under the tolerances (big-M: tight limit).
int ipdata_value_is_int(double x, double atol, double rtol, int bigm);
// 1 when every integer column of x is integral and inside its bounds.
int ipdata_is_x_int(const ipdata *ip, const double *x, double *sum, int ignored, double atol,
                    double rtol);
int ipdata_is_x_int3(const ipdata *ip, const double *x, int *count, double atol, double rtol);
// Number of integer columns of x that are not integral (bounds not tested).
int ipdata_numfrac_x(const ipdata *ip, const double *x, double atol, double rtol);
int ipdata_is_x_int2(const ipdata *ip, const double *x, double atol, double rtol);
void ipdata_vio_ints(const ipdata *ip, const double *x, int *count, int *cols, int *ints,
                     double *fracs, double atol, double rtol, int *strong);
void ipdata_compute_fracs(const ipdata *ip, const double *x, int *count, int *cols, int *ints,
                          double *fracs, int at_bound_only);
int ipdata_x_vio_list(const ipdata *ip, const double *x, int *list, int *nsecond, int *nfixfrac,
                      int ignored, double atol, double rtol);
int ipdata_x_vio_list_basis(const ipdata *ip, const int *status, const double *x, int *list,
                            int *nsecond, int *nthird, double atol, double rtol, int *nfixfrac);
