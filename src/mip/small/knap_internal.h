// The working record of one knapsack kernel solve, shared by the greedy and
// bound stage (knap_kernel.cpp) and the partial-solution pass with its
// rebuild (knap_states.cpp). It only points into the caller's arrays and
// stores; nothing in it is owned.
#pragma once

#include "foundation/lt_time.h"

struct ZQmodel;

struct knap_kernel {
  // Items (caller's arrays, indexed by item)
  const double *w;  // weights
  const double *p;  // profits
  const int *u;     // item bounds, null: 1
  int *list;        // listed items; free items first once the bound has fixed some
  int *xint;        // solution by item

  // Time service
  ZQmodel *model;   // polled for the time limit and stop requests
  double timlim;    // seconds since start; <= -2 no checks
  lt_time start;    // start stamp of the limit

  // Partial-solution store: 0 null, 1 list head, 2 empty solution
  int S;            // states the store holds
  double *sw;       // [S] weight of a state
  double *sp;       // [S] profit of a state
  int *snext;       // [S] next (lighter) state, 0 at the end
  int *slevel;      // [S] 1 + free position of the item that created it, 0 empty
  int used;         // states in use (the next free index)

  // Bound data after the greedy and the reduction
  double wtol;      // relative weight tolerance
  double cap;       // capacity left for the free items
  int nfree;        // free items at the front of list
  int brk_free;     // free position of the break item (nfree when it is fixed)
  double D;         // profit per weight of the break item
  double B;         // linear (Dantzig) bound of the whole knapsack
  double L;         // best known profit (greedy or exchange)
  double Pf;        // profit of the fixed items
  int exch_item;    // item lowered by the exchange, -1 none
  int exch_orig;    // its greedy count before the exchange
  int exch_fixed_val;  // value the bound fixed the exchanged item at, 0 when free
};

// Greedy count of item i before the exchange.
inline int knap_greedy_count(const knap_kernel &K, int i) {
  return i == K.exch_item ? K.exch_orig : K.xint[i];
}

// Times item i can be taken within the free capacity.
int knap_item_reach(const knap_kernel &K, int i);

// The state-list pass over the free items and the rebuild of its best
// state into xint. *V gets Pf + best profit when the pass beats L, L when
// it does not, -1 when the store overflowed or no rebuild was found.
// Result 0, 2017 or 2023.
int knap_state_pass(knap_kernel &K, double *V);

// Time check of the kernel's limit: 0, 2017 or 2023 (none when <= -2).
int knap_time_check(const knap_kernel &K);
// Time check of a limit in seconds since start: 0, 2017 or 2023.
int knap_poll(ZQmodel *model, lt_time start, double timlim);
