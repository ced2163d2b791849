// Sort orders of the search's steps (for qsort) and the element records they
// read. Tightening, probing, lifting, the knapsack objective bound and the
// rounding levels fill arrays of these records and sort them with the
// matching order; only the key fields matter here.
#pragma once

#include <cstdint>

// Key (second word) descending, ties by the float ascending.
struct bnb_if_el {
  int32_t index;  // payload
  int32_t key;    // sort key
  float f;        // tie-breaker
};
// Two floats: see compare_if_sort2.
struct bnb_iff_el {
  int32_t index;  // payload
  float a;        // first key
  float b;        // second key
};
// Six words, the second the key (ascending).
struct bnb_lift_el {
  int32_t w0;     // payload
  int32_t key;    // sort key
  int32_t w2, w3, w4, w5;  // payload
};
// An int and a float key.
struct bnb_wf_el {
  int32_t index;  // payload
  float key;      // sort key
};
// Four 64-bit words, the fourth a double key (ascending).
struct bnb_key_el {
  int64_t w0, w1, w2;  // payload
  double key;          // sort key
};
// One 64-bit word, then a double key (ascending).
struct bnb_sortar_el {
  int64_t w0;   // payload
  double key;   // sort key
};
// A double key (|key| descending), then one 64-bit word.
struct bnb_cost_el {
  double key;   // sort key
  int64_t w1;   // payload
};

int compare_if_sort(const void *a, const void *b);
int compare_if_sort2(const void *a, const void *b);
int compare_lift_el_i(const void *a, const void *b);
int compare_f_sort2(const void *a, const void *b);
int compare_w_sort2(const void *a, const void *b);
int compare_w_sort_inv(const void *a, const void *b);
int compare_key_sort(const void *a, const void *b);
int compare_sortar(const void *a, const void *b);
int compare_mod_cost_sort(const void *a, const void *b);
