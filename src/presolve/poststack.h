// The postsolve stack shared by every presolve of the library.
//
// Each reduction writes one record: a run of ints on istack whose topmost
// int is the opcode, and a run of doubles on rstack (possibly empty). A
// replay walks both stacks from the top down with private copies of the
// in-use counts, so a finished stack can be replayed any number of times
// and by several readers at once.
//
// Column indices that carry a flag are stored complemented (~j). Indices at
// or above norig address entry (index - norig) of xext, the auxiliary
// columns the presolve itself created.
#pragma once

struct ZQmodel;
struct predata;

struct poststack {
  int *istack;     // record operands and opcodes
  int isize;       // capacity of istack
  int inuse;       // ints in use; the top opcode is istack[inuse - 1]
  double *rstack;  // record operands (doubles)
  int rsize;       // capacity of rstack
  int rinuse;      // doubles in use
  int *nlrowcnt;   // per row: nonlinear columns still in the row (nonlinear models only)
  int *nlwork;     // receives the nonlinear rows of one column
  ZQmodel *model;  // model whose nonlinear structure is queried
  int norig;       // columns of the point a replay writes
  int nred;        // columns of the reduced model
  double *xext;    // auxiliary column values during a replay
  int nslack;      // entries of xext (slack columns the presolve added)
  double obj_const;  // objective constant when the presolve decided the whole model
  // Mapping workspaces, filled by the presolve drivers; owned here.
  int *colmap;      // reduced -> original column
  int *rowmap;      // reduced -> original row
  double *lastx;    // last point mapped
  double *valbuf;   // values of reduced-model callbacks
  int *basbuf;      // basis statuses of reduced-model callbacks
  int nslices;      // per-worker workspace slices
  double **slices;  // one point buffer per worker
  int *colflag;     // the working model's column flags (shared, not owned)
};

// Life cycle and growth. Unless stated, 1 success and 0 failure.
int allocate_poststack(poststack *st, int count);
void deallocate_poststack(poststack *st);
int *get_post_stack_ispace(poststack *st, int n);
double *get_post_stack_rspace(poststack *st, int n);
int reallocate_post_istack(poststack *st, int count);
int reallocate_post_rstack(poststack *st, int count);
int check_last_num_on_stack(const poststack *st, const char *where);
// Frees the per-worker slices of the mapping workspaces.
void genpre_deinstall_par_model_post_stack(poststack *st, ZQmodel *model);

// Pushes that need no working model (1 pushed, 0 no space; nothing pushed then).
int store_post_bound_move(int j, poststack *st, predata *pd, double s);
int store_post_mul_bound_move(int j, poststack *st, double s, double m);
int store_post_bound_mul(int j, poststack *st, predata *pd, double m);
int store_post_fixed_minbin(int j, int compl_flag, int cnt, const int *cols, const int *sign,
                            poststack *st);
int store_elimination_row2(predata *pd, poststack *st, const double *lb, const double *ub,
                           const int *ridx, const double *rval, int rcnt, int j, double rhs,
                           double aj);

// Replays the MIP records from the top down into x (norig entries). xr is
// the reduced point (may be null). *status is 0, or 2015 on an unknown
// record, a record longer than what is left on the stacks, or a column
// operand outside 0 .. norig + nslack - 1; what was written before stays.
void mip_undo_pre_stack(const poststack *st, ZQmodel *model, double *x, const double *xr,
                        int *status);
// Carries a point of the loaded model (xfull, norig entries) through the
// records from the oldest up into the reduced space (xred, nred entries).
// iwork: iwork_len ints (one per record); dwork: norig + nslack doubles.
// 1 mapped; 0 not (slack columns while allow_slacks is 0, too many
// records, or a record the map cannot read).
int mip_use_pre_stack_red_x(const poststack *st, double *xred, const double *xfull, int *iwork,
                            int iwork_len, double *dwork, int allow_slacks);
// The same for a partial integer start (count columns with their values):
// *out_count pairs in out_cols/out_vals (room for max(count, nred)).
// mark_work: 2 (norig + nslack) ints. 1 mapped, 0 not.
int mip_use_pre_stack_red_int_list_x(const poststack *st, int count, const int *cols,
                                     const int *vals, int *out_count, int *out_cols,
                                     int *out_vals, int *iwork, int iwork_len, int *mark_work);
