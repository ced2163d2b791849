// The state the one-GUB rounding program shares with its repair phases
// (heur_onegub_repair.cpp) and exchange phases (heur_onegub_exchange.cpp):
// work point, work slacks, running objective, objective rates, the int
// block (chosen flags or GUB links, active and semi-free row counts, a row
// list), the down and up counts and the move-record room. Only the program,
// its phases and their tests include this header.
#pragma once

#include <cstddef>
#include <cstring>

#include "mip/heur/heur.h"

struct onegub {
  heur_ctx *h;
  const double *x;   // point to round
  double *p;         // work point
  double *s;         // work slacks [nrows]
  double z;          // running objective (model's sense)
  double *c;         // objective rates in minimisation form [ncols]
  double *rec;       // room of ncols wide move records (2 doubles each)
  int *chosen;       // [ncols] chosen flag, later the GUB link
  int *act;          // [ncols] active rows
  int *semi;         // [ncols] semi-free rows
  int *rowlist;      // [nrows]
  int *down, *up;    // [ncols] lock counts (iwork)
  int *cs, *rs;      // column and row states (int_work, int_work2)
  int repairs;       // moves made from row move lists
};

// Record k of the program's packed {column, count, value} list, kept in two
// doubles each and copied bytewise (no type punning).
inline void onegub_put_rec(onegub &g, int k, int col, int count, double value) {
  const heur_wide r{col, count, value};
  std::memcpy(g.rec + 2 * k, &r, sizeof r);
}
inline heur_wide onegub_get_rec(const onegub &g, int k) {
  heur_wide r;
  std::memcpy(&r, g.rec + 2 * k, sizeof r);
  return r;
}

bool onegub_active(const heur_ctx *h, int i);
bool onegub_semi_free(const heur_ctx *h, int i);
bool onegub_gub_row(const heur_ctx *h, int i);
double onegub_sign_factor(const heur_ctx *h, int i);
bool onegub_holds(const heur_ctx *h, int i, double s);
double onegub_up_target(const onegub &g, int j, double a, double s);
double onegub_down_target(const onegub &g, int j, double a, double s);

// Row repair (two passes) and GUB cover repair; false aborts the program.
bool onegub_row_repair(onegub &g);
void onegub_cover_repair(onegub &g);
// The exchange phases (never abort).
void onegub_exchanges(onegub &g);
