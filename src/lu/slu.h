// The slu engine: sparse Markowitz LU of a simplex basis with Forrest-Tomlin
// or eta updates. Used by the LU interface (engine mode 4) and directly by
// the sparse-matrix inverse service.
#pragma once

#include "lu/svec.h"

// Parameter ids shared by the LU engines.
enum {
  SLU_IPAR_NUM_CANDITS = 1000,
  SLU_IPAR_MAX_UPDATES = 1001,
  SLU_IPAR_PRINT_LEVEL = 1002,
  SLU_IPAR_UPDATE_TYPE = 1003,
  SLU_IPAR_USE_PIVCOL = 1004,
  SLU_IPAR_MEM_EXP = 1005,
  SLU_IPAR_MODE = 1007,
  SLU_IPAR_PROF_LEVEL = 1008,
  SLU_DPAR_EPS_DIAG = 1100,
  SLU_DPAR_EPS_NONZ = 1101,
  SLU_DPAR_EPS_PIVABS = 1102,
  SLU_DPAR_EPS_PIVREL = 1103,
  SLU_DPAR_INI_RCOND = 1104,
  SLU_DPAR_SPVTOL_UPDATE = 1105,
  SLU_DPAR_SPVTOL_FTRAN = 1106,
  SLU_DPAR_SPVTOL_BTRAN = 1107,
};

// Factor states.
enum { SLU_OK = 0, SLU_SINGULAR = 1, SLU_NOMEM = 2, SLU_INTERNAL = 3, SLU_NOFACTOR = 5 };

// Column access: the number of entries of column `col` of the owner's
// matrix, with its row indices and values. `header` is the basis heading of
// the factorise call. The arrays must stay as they are until the
// factorisation returns: it reads each column twice and asks once.
typedef int (*slu_colfn_t)(void *owner, int col, int **ind, double **val, const int *header);
struct slu;
typedef void (*slu_logfn_t)(struct slu *slu, const char *text, void *owner);

struct slu_prof_entry {
  double start;
  double total;
  int calls;
  int id;
  const char *name;  // the engine's static name of the region
};

// A file of sparse vectors (rows or columns) kept in one pair of arrays, each
// vector with its own reserved room, linked in file order so that a vector
// that must grow can move to the end.
struct slu_file {
  int *idx = nullptr;
  double *val = nullptr;
  int cap = 0;   // capacity of idx (and val when values are kept)
  int vcap = 0;  // capacity of val
  int used = 0;  // end of the used part
  int *beg = nullptr, *len = nullptr, *room = nullptr;  // n+1 entries
  int *next = nullptr, *prev = nullptr;                 // storage list, head at index n
};

// One Forrest-Tomlin move of the pivot sequence: row r and column q go from
// step e to step c, the steps between moving up by one.
struct slu_move {
  int r, q, e, c;
};

// One bucket node per row (or column); heads follow the nodes.
struct slu_bucket {
  int *next = nullptr, *prev = nullptr, *key = nullptr;
};

struct slu_inv {
  int n = 0;
  const int *header = nullptr;
  slu_colfn_t colfn = nullptr;
  void *owner = nullptr;
  // The owner's columns by number, when it keeps them in one table: the
  // factorisation reads them there instead of asking colfn for each.
  const lu_spcol *coltab = nullptr;

  int *piv_row = nullptr, *piv_col = nullptr, *row_step = nullptr, *col_step = nullptr;
  double *dinv = nullptr;
  int rank = 0;
  int *piv_row0 = nullptr, *row_step0 = nullptr;
  int *sing_rows = nullptr, *sing_cols = nullptr;
  int nsing_rows = 0, nsing_cols = 0, nempty_rows = 0, nempty_cols = 0;
  int state = SLU_NOFACTOR;

  slu_file row, col;  // U by rows, U by columns (indices are positions / rows)
  int *col_act = nullptr;

  // L-and-eta file: columns below mark are L, from mark to top updates.
  int *l_idx = nullptr;
  double *l_val = nullptr;
  int *l_beg = nullptr, *l_piv = nullptr;
  int mark = 0, top = 0, cap_l = 0, cap_lcol = 0;

  // Row-wise copy of L, rows by decreasing pivot step: the row of step s
  // (piv_row0[s]) runs from lt_beg[n - 1 - s] to lt_beg[n - s].
  int *lt_beg = nullptr, *lt_idx = nullptr;
  double *lt_val = nullptr;
  int cap_lt = 0;
  // Per row: the L column whose pivot it is (-1 none), for forward solves
  // that visit only the L columns a sparse right-hand side reaches.
  int *l_of_row = nullptr;
  int l_sparse_ok = 0;  // every row pivots at most one L column, in step order

  // Elimination aids. Row nodes 0..n-1, bucket heads n..2n, candidate head 2n+1.
  slu_bucket rb, cb;
  int *cand_pos = nullptr, *cand_cost = nullptr;
  int *in_cand = nullptr;
  double *work = nullptr, *rowmax = nullptr;
  int *marker = nullptr;
  int *heap = nullptr, *heap2 = nullptr;  // solve heaps of steps

  double amax = 0, umax = 0, dmax = 0, dmin = 1e30;
  int lnonz = 0, unonz = 0;
  double eps_nonz = 0, eps_diag = 0, eps_piv = 0, spvtol_update = 0, spvtol_ftran = 0;
  double spvtol_btran = 0.1;
  int num_candits = 4, update_type = 1, timing = 0;
  double eta_pivot = 0;
  int eta_dirflag = 0;
  int grow_row = 5, grow_col = 5;
  int max_updates = 500;
  struct slu *eng = nullptr;  // for timing
  // The arrays of a fixed number of entries per position (n or a few more)
  // share one allocation: a record is made for many an engine, and one
  // allocation per array showed in the node solves. Only the files, L and
  // its copies, the dense block and the move log grow, each on its own.
  void *fixed_block = nullptr;

  // Dense finish of the elimination: once the active submatrix has at least
  // dense_min rows and a share dense_share of its entries filled, it is
  // factorised as a dense block and the factors go back to the files.
  int dense_min = 48;
  double dense_share = 0.35;
  int dense_dim = 0;  // order of the dense block of the last factorisation (0 none)
  double *dense = nullptr;
  long long cap_dense = 0;
  // The block's L stays in `dense` for the solves (column-major, rows in pivot
  // order; below the diagonal by columns, above it by rows): its columns are
  // the L columns from dense_l0 to mark, and dense_rows maps block positions
  // to rows. The row-wise copy of L then holds only the columns before
  // dense_l0.
  int *dense_rows = nullptr;
  int dense_l0 = 0;
  // Whether the solves use the block's L (dense_l0 is then its first column):
  // only when at least dense_l_share of the block's L is filled, since the
  // block pays for its zeros too.
  int dense_l = 0;
  double dense_l_share = 0.5;
  double *dense_x = nullptr;  // the block's part of a vector during a solve

  // Order keys. The sparse solves and the spike elimination order rows and
  // columns by keys that increase along the pivot sequence but leave gaps, so
  // that an update moves one row and column by giving them a key inside a gap
  // instead of renumbering every step it passes (piv_row and piv_col still
  // shift, for the dense sweeps). row_step and col_step are exact only until
  // the first update (steps_stale).
  int *row_key = nullptr;  // order key of each row
  int *col_key = nullptr;  // order key of each column (its row's key)
  int *row_col = nullptr;  // column pivoted with each row
  int *col_row = nullptr;  // row pivoted with each column
  long long *kheap = nullptr;  // solve heap of packed (key, row or column) pairs
  int key_shift = 0;           // log2 of the gap between keys after a renumbering
  int steps_stale = 0;         // row_step / col_step differ from the current positions
  int dinv_fresh = 0;          // dinv holds the factorisation's own pivots (dmax/dmin apply)
  // Pivots moved since the keys were numbered: the step of a key k differs
  // from k >> key_shift by at most key_moves + 1.
  int key_moves = 0;
  // The pivot sequence follows the keys lazily. An update that moves a row
  // and column to a later step gives them their key at once and logs the
  // move; piv_row and piv_col replay the log only when a loop over steps
  // needs them (slu_sync_order), and a factorisation drops it. A chain of
  // updates whose solves stay sparse then never shifts the steps it passes.
  // Positions come from the keys alone: the rows not moved since the keys
  // were numbered still hold key (step at numbering) << key_shift.
  slu_move *pend = nullptr;  // moves not yet replayed on piv_row / piv_col
  int n_pend = 0;            // entries of pend
  int cap_pend = 0;          // capacity of pend
  unsigned char *moved = nullptr;  // per row: moved since the keys were numbered
  int *mv_slot = nullptr;          // sorted: the steps at numbering of those rows
  long long *mv_key = nullptr;     // sorted: packed (key, row) of those rows now
  int n_moved = 0;                 // entries of mv_slot and of mv_key
  long long pend_span = 0;         // steps the logged moves pass, added up
  double order_merge = 4.0;        // rebuild by a merge once pend_span passes this times n
  // The forward U solve finds its rows through the numbering slots
  // (key >> key_shift): slot_row[s] is the row numbered at slot s (-1 once
  // it moved away), and slot_bits has a bit for every slot where a row of
  // the vector being solved may be nonzero (all clear between solves).
  int *slot_row = nullptr;                     // n entries: row of each slot
  unsigned long long *slot_bits = nullptr;     // n + 1 words (n / 64 + 1 used)
  int *ord_row = nullptr, *ord_col = nullptr;  // scratch: the sequence rebuilt whole
  long long *ord_keys = nullptr;               // scratch: the logged rows by key
  // The basis columns as the column access gave them at the start of a
  // factorisation, so that its second pass need not ask again.
  int **bcol_ind = nullptr;     // row indices of each basis column
  double **bcol_val = nullptr;  // values of each basis column
  int *bcol_len = nullptr;      // length of each basis column
  // The basis columns of two or more entries, in basis order: bcol_nmulti
  // of them in ord_col (free scratch while a factorisation runs), listed by
  // the first pass for the passes of the factorisation that read only those.
  int bcol_nmulti = 0;
  // The rows still active when the row singletons were sought, in index
  // order, for the set-up of the kernel that follows: nkern_rows of them in
  // sing_rows (free until the singular positions are listed), -1 when not
  // listed. With kern_lists off the set-up takes every position instead.
  int nkern_rows = -1;
  int kern_lists = 1;
  // cols_ready says the singleton pass has nothing left to do (no column of
  // two or more entries keeps fewer than two active rows): the copy of those
  // columns is then put in the order that pass would leave it. Otherwise,
  // and always with order_on_copy off, the copy keeps the given order and
  // the pass runs row by row.
  int order_on_copy = 1;
  int cols_ready = 0;
  // The least order whose factorisations fetch the basis columns and the
  // rows the singleton passes reach ahead of their use. Below it every
  // array they read stays in the cache (a node solve's basis has a few
  // hundred rows), and the fetches would only add instructions; the passes
  // then read each column as they reach it. The factors are the same.
  int ahead_min = 4096;
};

struct slu {
  int n = 0;
  double eps_nonz, eps_diag, eps_pivrel, eps_pivabs, ini_rcond, eps_pivcur;
  double spvtol_update, spvtol_ftran, spvtol_btran, min_rcond;
  int num_candits, update_type, print_level, max_updates, use_pivcol, mem_exp, mode, prof_level;
  int pnonz = 0, nupdates = 0, iter_stamp = 0, lp_stamp = 0;
  int nok = 0, nstable = 0, ntot = 0, nattempt = 0;
  svec win, wout, win2, wout2, own_spike;
  svec *spike = nullptr;
  slu_inv *inv = nullptr;
  void *owner = nullptr;
  slu_colfn_t colfn = nullptr;
  const lu_spcol *coltab = nullptr;  // the owner's column table, or null (colfn only)
  slu_logfn_t logfn = nullptr;
  void *cbfn = nullptr;
  slu_prof_entry prof[20];
};

// Record, parameters, information.
slu *slu_create(int n, void *owner, slu_colfn_t colfn, int *err);
// slu_create, with the work vectors taken from `donor` (an engine of the
// same order, or null) instead of allocated: they are cleared as new ones
// are, and the donor is left without them (its factors stay; it can still
// hand them over by slu_take_factors and be deleted, but solve nothing).
slu *slu_create_from(int n, void *owner, slu_colfn_t colfn, slu *donor, int *err);
void slu_delete(slu **pslu);
int slu_set_logback(slu *s, slu_logfn_t fn, void *owner);
// The table the next factorisations read the basis columns from (column j of
// the heading is cols[j], the one colfn answers); null goes back to colfn.
void slu_set_column_table(slu *s, const lu_spcol *cols);
int slu_set_callback(slu *s, void *fn, void *owner);
int slu_set_ipar(slu *s, int id, int v);
int slu_get_ipar(slu *s, int id, int *v);
int slu_set_dpar(slu *s, int id, double x);
int slu_get_dpar(slu *s, int id, double *x);
int slu_get_iinfo(slu *s, int id, int *v);
int slu_set_iinfo(slu *s, int id, int v);
int slu_get_dinfo(slu *s, int id, double *x);
int slu_set_dinfo(slu *s, int id, double x);
int slu_set_vinfo(slu *s, int id, svec *v);
void slu_disp_params(slu *s);
int slu_redim(slu *s, int m);

// Factorisation and results.
int slu_do_factor(slu *s, const int *header);
// What slu_do_factor leaves when the factors `s` holds are a clean
// factorisation (one attempt, no update since) made at the engine's present
// settings and pivot tolerance, for a caller that knows they were made of
// the heading stored at `header` over the columns it would read now: the
// same factors, taken as that factorisation's result. 0, or 1 with nothing
// changed (factorise).
int slu_keep_factors(slu *s, const int *header);
// Hands the factors `from` holds to `to`, an engine of the same order and
// parameters: 0 when `from` holds a clean factorisation without updates,
// made in one attempt, and both engines stand at the same pivot tolerance,
// so that `to` holds what its own factorisation of the heading (stored at
// `header`) would give; else nothing moves and 1 is returned.
int slu_take_factors(slu *to, slu *from, const int *header);
// A copy of a clean factorisation (one attempt, no update since) with the
// pivot tolerance it was made at, so that the same heading can later be
// given its factors again without a new factorisation.
struct slu_saved_factors {
  slu_inv *inv = nullptr;  // deep copy of the factor record; owned
  double eps_pivcur = 0, eps_pivrel = 0, min_rcond = 0;  // the engine's tolerances then
  int mode = 0;
};
// Saves the factors `s` holds into `out` (its storage reused); 0, or 1 when
// they are no clean factorisation (nothing kept), SLU_NOMEM.
int slu_save_factors(const slu *s, slu_saved_factors *out);
// Gives `s` the saved factors of the heading stored at `header` when `s`
// stands at the same pivot tolerance and mode as when they were made, so
// that it holds what its own factorisation of that heading would give: 0,
// or 1 (nothing changed), SLU_NOMEM (no factors left: factorise).
int slu_restore_factors(slu *s, const slu_saved_factors *saved, const int *header);
void slu_free_saved_factors(slu_saved_factors *saved);
int slu_get_lu_stat(slu *s);
int slu_get_rank(slu *s);
int slu_get_singular_cnt(slu *s, int *cnt);
int slu_get_singular_idx(slu *s, int *col, int *row, int k);
double slu_get_rcond(slu *s);
double slu_get_condest1(slu *s);
double slu_get_condest2(slu *s);
double slu_get_condest4(slu *s);
int slu_print_fact(slu *s, const char *path);
slu_prof_entry *slu_profiles(slu *s);
int slu_num_profiled(slu *s);
int slu_get_wfact(slu *s, int limit, int minupd);

int slu_num_lnonz(slu *s);
int slu_num_unonz(slu *s);
int slu_num_pnonz(slu *s);
int slu_eta_size(slu *s);
int slu_num_spsize(slu *s, int *rem);
int slu_get_npcand(slu *s);
int slu_lusp_len(slu *s);
void slu_eta_roll(slu *s);
void slu_reset_lusp(slu *s);

// Solves.
int slu_do_ftran_ss(slu *s, svec *in, svec *out, int save);
int slu_do_ftran_sd(slu *s, svec *in, svec *out, int save);
int slu_do_ftran_ssss(slu *s, svec *in1, svec *out1, svec *in2, svec *out2, int save);
// slu_do_ftran_ss and slu_do_ftran_ssss with the result (of the second,
// for the pair) taken straight into the dense array dst and listed in
// dind, entry for entry as scattering the packed result would put them;
// that result vector gets the count only (the row list too where etas
// follow U). Saving, the single solve takes only a result whose columns
// come once each, all nonzero (dst zero on entry then gives what taking
// the packed result does). Return the count, or
// -1 with nothing done when the right-hand side is dense (for the pair:
// unless both have entries) or, saving, when slu_ftran_take_keeps is false.
// With dst_clear the caller vouches that dst holds +0 everywhere, and
// where no etas follow U a dropped column may be written its +0 again.
int slu_do_ftran_ss_take(slu *s, svec *in, svec *out, int save, double *dst, int *dind,
                         bool dst_clear = false);
// Whether slu_do_ftran_ss_take takes a saved result: the update is the
// Forrest-Tomlin one of both the engine and its factors.
bool slu_ftran_take_keeps(const slu *s);
// The pair, given dst1, also takes the saved first result as the single
// solve does (its count in out1->nnz), and is declined unless
// slu_ftran_take_keeps holds.
int slu_do_ftran_ssss_take(slu *s, svec *in1, svec *out1, svec *in2, svec *out2, int save,
                           double *dst2, int *dind2, double *dst1 = nullptr, int *dind1 = nullptr);
int slu_do_btran_ss(slu *s, svec *in, svec *out);
// slu_do_btran_ss for a listed right-hand side (nnz >= 0) into a result
// vector that keeps no sparse form: the result's entries go straight into
// the dense array dst and are listed in dind from position top, exactly as
// a taking of the packed result would put them (a zero, or a row whose dst
// entry is already nonzero, is passed over); out gets the count and the row
// list only. Returns the new list length. With dst_clear the caller vouches
// that dst holds no nonzero (every entry a zero of either sign): the solve
// then finishes in dst itself after U^T, and may leave a zero of either
// sign where no row is listed; out's row list is then in decreasing step
// order (dind's in increasing order, as always).
int slu_do_btran_ss_take(slu *s, svec *in, svec *out, double *dst, int *dind, int top,
                         bool dst_clear = false);
int slu_do_btran_sd(slu *s, svec *in, svec *out);

// Updates.
int slu_update(slu *s, int q);

// Internals shared by the engine's files.
void slu_tic(slu *s, int k);
void slu_toc(slu *s, int k);
slu_inv *slu_new_inv(int n, int max_updates);
int slu_alloc_inv(slu_inv *inv);
void slu_dealloc_inv(slu_inv *inv);
// Deep copy of `from` into `to` (same order n): every array takes the part
// of from's contents in use (growing to from's capacity when it has less
// room), every figure from's value; the column access and the owner stay
// to's. 0, or SLU_NOMEM (to is then no factorisation).
int slu_copy_inv(slu_inv *to, const slu_inv *from);
int slu_resize_lu(slu_inv *inv, int S);
int slu_file_room(slu_inv *inv, slu_file *f, int r, int c, bool values, int grow);
int slu_resize_ll(slu_inv *inv, int need, int pivot, int *start);
int slu_refactor(slu_inv *inv);
int slu_ft_update(slu_inv *inv, int q, svec *spike);
int slu_eta_update_noc(slu_inv *inv, int q, svec *spike);
int slu_eta_update_nom(slu_inv *inv, int q, svec *spike);

// Order keys (slu_order.cpp).
void slu_number_keys(slu_inv *inv);
int slu_key_position(const slu_inv *inv, int key);
int slu_key_step_range(const slu_inv *inv, int key, int *hi);
void slu_sync_steps(slu_inv *inv);
int slu_move_pivot(slu_inv *inv, int r, int q, int e, int c, int key_at_c);
void slu_sync_order(slu_inv *inv);
inline long long slu_pack_key(int key, int idx) {
  return (static_cast<long long>(key) << 32) | static_cast<unsigned>(idx);
}
inline int slu_packed_key(long long p) { return static_cast<int>(p >> 32); }
inline int slu_packed_idx(long long p) { return static_cast<int>(p & 0xffffffffLL); }
