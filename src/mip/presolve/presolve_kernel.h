// Elementary operations of the presolve kernel on the working record:
// matrix maintenance (compaction, room for new nonzeros, row renumbering)
// and column fixing, column removal and row deletion.
#pragma once

#include "mip/presolve/presolve_data.h"

// Matrix maintenance. The tag arguments name the caller for diagnostics.
void remove_zeros_a(lpdata *lp, int *colcnt, int transpose, const char *tag);
void remove_zeros_arow(lpdata *lp, int *colcnt, int transpose, const char *tag);
// remove_zeros_a then remove_zeros_arow, both with the transpose: both
// copies compacted, the row copy rebuilt and the column copy rebuilt from
// it (its columns then list their rows in order).
void remove_zeros_both(lpdata *lp, int *colcnt, const char *tag);
int remove_zeros_a_no_compress(lpdata *lp, int *colcnt, const char *tag);
int remove_zeros_arow_no_compress(lpdata *lp, int *colcnt, const char *tag);
int make_room_col2(lpdata *lp, int *colcnt, int j, int n, int c);
// 1 when k places were appended to column j's slot; 0 (matrix unchanged
// apart from a compaction) when the room is still short after compacting.
int make_room_col(lpdata *lp, int *colcnt, int j, int k);
int make_room_row(lpdata *lp, int *colcnt, int i, int k);
int mip_insert_extra_nnz_a_matrixs(predata *pd);
void mip_clean_extra_nnz(predata *pd);
void mip_renumber_rows_to_begin(predata *pd, int *work, int compact);

// Column fixing and removal, row deletion.
int remove_fixe_int(predata *pd, poststack *st, int j, presize *ps, int propagate, const char *tag);
int remove_fixe_int2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                     const double *cval, int ccnt);
int remove_fixe_cont(predata *pd, poststack *st, int j, presize *ps);
int remove_fixe_cont2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                      const double *cval, int ccnt);
void remove_var(predata *pd, poststack *st, int j, presize *ps, double x);
void remove_var2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                 const double *cval, int ccnt, double x);
int delete_row(int i, predata *pd, presize *ps, int check, int scnt, int *work, int *listlen,
               int *list, int listflag, const char *tag);
// delete_row2 hands the caller's bound copies (both null or both given) to
// the singleton-column check; scnt and work are that check's list capacity
// and list.
int delete_row2(int i, predata *pd, presize *ps, int check, int scnt, int *work, int *listlen,
                int *list, int listflag, double *savlb, double *savub, const char *tag);
void mip_mark_rows_j(predata *pd, int j);
double get_acol_aijmin(const predata *pd, int j);
int mip_local_bound_tig();

// The singleton-column reduction (and dual fixing of short columns) that
// row deletion offers new singleton columns to; see singleton_col.cpp.
int mip_check_singleton_col(predata *pd, poststack *st, const prepar *par, presize *ps,
                            int allowslack, int j, int trydup, int cap, int *list, double *savlb,
                            double *savub);

// The column pass's visit of singleton column j (the dual argument, the
// substitution of an implied free column, the column as the slack of its
// equality row, else the forcing-row test and, with elim, the doubleton
// elimination of a two-term equality). *candidate is set to 1 when the
// column could serve as its equality row's slack. 0 nothing, 1 changed,
// 2 rows changed too, or a status outside 0..2.
int mip_column_pass_singleton(predata *pd, poststack *st, const prepar *par, presize *ps,
                              int allowslack, int j, int elim, int cap, int *list, int *candidate);

// Pushes that read the working model.
int store_elimination_row(predata *pd, poststack *st, lpdata *lp, const double *lb,
                          const double *ub, double *cost, double aj, const double *rhs, int *colcnt,
                          int flag, int i, int j, presize *ps, int rcode);
int store_invbin_poststack(predata *pd, poststack *st, int c, int k);

// Development check: for every present row, the nonzeros of present
// columns must equal rownnz minus the slack term. Reports each mismatch on
// stderr naming the caller; returns the number of mismatches.
int check_arow_nnz(const predata *pd, const char *caller);
