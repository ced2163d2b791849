// Sort orders of the neighbourhood heuristics: the comparison functions
// over the four item records of submip.h. The heuristics rank columns, rows
// and candidate fixings with them through qsort; ties are left to the sort.
// Two of the orders are the rounding heuristics' own (heur_pair_i ascending
// by key, heur_pair_f ascending by its float), which have the same layout:
// those are shared, not written twice.
#include <cmath>
#include <cstring>

#include "mip/heur/heur.h"
#include "mip/submip/submip.h"

namespace submip {

static_assert(sizeof(int_key_item) == sizeof(heur_pair_i), "int_key_item is heur_pair_i");
static_assert(sizeof(weight_item) == sizeof(heur_pair_f), "weight_item is heur_pair_f");

namespace {

template <class T>
T load(const void *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// -1 when a sorts first in ascending order, 1 when b does, 0 otherwise
// (a NaN compares equal to everything).
template <class T>
int ascending(T a, T b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

}  // namespace

int compare_int2(const void *a, const void *b) { return ::compare_int2(a, b); }

int compare_w_sort(const void *a, const void *b) {
  const double wa = std::fabs(static_cast<double>(load<weight_item>(a).weight));
  const double wb = std::fabs(static_cast<double>(load<weight_item>(b).weight));
  return ascending(wb, wa);
}

int compare_w_sort2(const void *a, const void *b) { return ::compare_w_sort2(a, b); }

int compare_w_sort_min(const void *a, const void *b) {
  return ascending(load<weight_item>(b).weight, load<weight_item>(a).weight);
}

int compare_dsort(const void *a, const void *b) {
  return ascending(load<weight_item>(b).weight, load<weight_item>(a).weight);
}

int compare_d_index_min(const void *a, const void *b) {
  return ascending(load<index_value_item>(b).index, load<index_value_item>(a).index);
}

int compare_if_sort(const void *a, const void *b) {
  const weight2_item x = load<weight2_item>(a), y = load<weight2_item>(b);
  if (int c = ascending(y.weight, x.weight)) return c;
  return ascending(x.weight2, y.weight2);
}

int compare_if2_sort(const void *a, const void *b) {
  const weight2_item x = load<weight2_item>(a), y = load<weight2_item>(b);
  const bool nx = x.index < 0, ny = y.index < 0;
  if (nx != ny) return nx ? -1 : 1;
  if (int c = ascending(x.weight, y.weight)) return c;
  return ascending(x.weight2, y.weight2);
}

}  // namespace submip
