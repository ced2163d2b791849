// The pieces of the GUB rounding shared by its files: flip and switch
// prices of GUB members (heur_gub_flip_costs.cpp), the double switches in
// tight GUB rows (heur_gub_double_switch.cpp) and the semi-free row repair
// with the local improvement of a rounded point (heur_semi_free_repair.cpp).
// Only the GUB rounding and its tests include this header.
#pragma once

#include "mip/heur/heur.h"

// ---- GUB rows and members -------------------------------------------------------------
bool heur_is_gub_row(const heur_ctx *h, int i);        // class 3 or 15, not free
double heur_gub_sign(const heur_ctx *h, int i, double a);  // a, negated in a class-15 row
int heur_first_gub_row(const heur_ctx *h, int j);     // -1 for none
double heur_coef_in(const heur_ctx *h, int j, int i);  // 0 when j is not in row i
int heur_gub_partner(const heur_ctx *h, int g, int j, const double *p);
// Integral move targets within tol: up to the smallest whole value not below
// v - tol (capped at col_ub), down to floor(v + tol) (raised to col_lb);
// continuous columns take v within their bounds.
double heur_up_value(const heur_ctx *h, int m, double v, double tol);
double heur_down_value(const heur_ctx *h, int m, double v, double tol);
double heur_gub_repair_cost(const heur_ctx *h, int r, const double *p, double u, double tol);
int heur_gub_surplus_move(const heur_ctx *h, int r, const double *p, double u, double tol,
                          double *nv);

// ---- Flip and switch prices ------------------------------------------------------------
double cal_slack_go_to_one(heur_ctx *h, int j, const double *p, const double *s, int *count,
                           double tol);
double cal_cost_go_to_one(heur_ctx *h, int j, const double *p, const double *s, double tol);
int test_if_round_up_gub_eq(heur_ctx *h, int j, const double *p, const double *s, double tol);
// Leaves p and obj as found and s as found up to rounding.
double cal_cost_go_swith_to_j(heur_ctx *h, int j, double *p, double *s, double *obj, double tol);
int go_swith_to_j(heur_ctx *h, int j, double *p, double *s, double *obj, double tol);

// ---- Double switches (cand: cand_cap packed triple records) ------------------------------
int try_improve_obj_use_gubs(heur_ctx *h, double *p, double *s, double *obj, int *marks, int *map,
                             double min_gain, double tol, unsigned char *cand, int cand_cap);

// ---- Semi-free repair and local improvement ---------------------------------------------
int set_semi_free_rows(heur_ctx *h, double *obj, double *p, double *s, double tol);
// list: list_cap ints for the moved columns; marks (int_work) zero at entry and exit.
void do_improve_round_vars(heur_ctx *h, double *obj, double *p, double *s, int *marks, int *list,
                           int list_cap, double tol);
