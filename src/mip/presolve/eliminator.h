// Internal records of the column eliminator: the pool of new nonzeros
// (elpool), the work vectors of one call and the context the passes share.
// While the eliminator runs, the column-wise copy holds the values of every
// entry that existed at the start (a cancelled entry becomes 0), the
// row-wise copy only the structure (colpos maps each of its entries to the
// column-wise position), and new entries live in the pool; both copies are
// rebuilt once at the end.
#pragma once

#include <vector>

#include "mip/presolve/mip_reductions.h"

// New nonzeros of one eliminator call.
struct elpool {
  int cap = 0;                 // element slots (the element arrays hold the used ones)
  std::vector<int> rowhead;    // per row: first element, -1 none
  std::vector<int> colhead;    // per column: first element, -1 none
  std::vector<int> colnext;    // per element: next of the same column
  std::vector<int> elrow;      // per element: row
  std::vector<int> rownext;    // per element: next of the same row
  std::vector<int> elcol;      // per element: column
  std::vector<double> elval;   // per element: value (0 once cancelled)
  int used = 0;                // slots handed out
  std::vector<int> colpos;     // per row-wise entry: column-wise position, -1 dropped
  std::vector<char> colmark;   // per column: 4 examined, 2 usable, 8 deferred, 0x10 refused
  std::vector<char> nouse;     // per row: 1 or 2 not a pivot row
  std::vector<int> fillest;    // per column: net fill when last deferred
};

// Column marks of the pool.
enum : int { ELM_USABLE = 2, ELM_EXAMINED = 4, ELM_DEFERRED = 8, ELM_REFUSED = 0x10 };
// Row flags local to one call.
constexpr int ROWF_ELI_DLIST = 0x8;    // in the doubleton-row list
constexpr int ROWF_ELI_CANCEL = 0x800; // a coefficient of the row cancelled
// Column flags of predata::colinfo used by the eliminator.
constexpr int COLI_NOCAND = 0x100;  // never again a candidate when longer than 2
constexpr int COLI_CHANGED = 0x10;  // cleared on every column whose rows change

// A sparse vector of (index, value) with a position map over the other
// dimension for column vectors.
struct el_vec {
  std::vector<int> idx;     // indices of the entries in use (room kept between uses)
  std::vector<double> val;  // their values
  int cnt = 0;              // entries in use
  void clear() { cnt = 0; }
  void push(int i, double v) {
    if (cnt == static_cast<int>(idx.size())) idx.push_back(i), val.push_back(v);
    else idx[cnt] = i, val[cnt] = v;
    ++cnt;
  }
};

// Everything one call of the eliminator shares.
struct elim_ctx {
  // the presolve's records, not owned
  predata *pd = nullptr;        // working record
  lpdata *lp = nullptr;         // working model
  ipdata *ip = nullptr;         // integer data
  const prepar *par = nullptr;  // tolerances
  presize *ps = nullptr;        // size counters
  poststack *st = nullptr;      // postsolve stack the eliminations are written to
  elpool pool;                  // element pool of the pass
  const int *rowpref = nullptr;  // per row, may be null
  const char *impint = nullptr;  // per column, may be null
  int allowvub = 1;              // 0: VUB veto for continuous columns
  int mode = 1;                  // 1 light, 0 full
  int maxfill = 100;             // ceiling of the fill limit
  int e = 0;                    // eliminations so far
  int infeasible = 0;           // set when infeasibility is proved
  int timestat = 0;             // time service answer that stopped the call
  std::vector<int> dlist;       // doubleton equality rows
  std::vector<double> rowmaxa;  // per row: largest |a|
  std::vector<int> rowmap;      // column vector: per row position + 1, 0 none
  el_vec colv;                  // column vector of the column being examined
  el_vec rowv;                  // pivot-row vector
  el_vec partv;                 // partner-row vector
  std::vector<int> seen;        // per row: stamp of the column k last updated
  int stamp = 0;                // current stamp of seen
  std::vector<int> fixlist;     // columns whose bounds met in a substitution
  std::vector<int> sing_rows;   // rows left with one structural term
  // What the last pivot-row choice depended on beyond the model: the marks
  // it set on its column and the fill budgets that give the same answer,
  // fillbudget in (fill_lo, fill_hi].
  int prc_marks = 0;
  int prc_fill_lo = 0, prc_fill_hi = 0;
  // A column pass skips a column whose choice found no row while nothing
  // has changed since (epoch counts the steps that may have changed the
  // model or the pool) and the budget is in the kept range.
  struct no_row {
    int epoch = 0;  // 0: nothing kept
    int fill_lo = 0, fill_hi = 0;
    int marks = 0;
  };
  int epoch = 1;
  std::vector<no_row> norow;  // per column
};

// Set-up of one call (compaction, pool, protected rows, doubleton list,
// position map): 0 ready, -1 nothing to do (no candidates in the light
// mode, no spare room, or no memory). el_finish merges the pool and
// rebuilds both copies (result nonzero) or restores the row-wise values.
int el_setup(elim_ctx &c, int compact, int sepcontlen);
int el_finish(elim_ctx &c, int result);
int sort_cols_nnz(elim_ctx &c, std::vector<int> &list, int U, int Y, int W);

// Entry walks (copy entries through colpos and the pool; zero values and
// entries of removed rows or columns are skipped).
void el_load_col(elim_ctx &c, int j);
void el_clear_col(elim_ctx &c);
double unpack_row(elim_ctx &c, el_vec &v, int i);
double scale_irow(elim_ctx &c, int i, double f);

// Passes and their steps.
int parse_collist(elim_ctx &c, const std::vector<int> &cand, int ncand, int W, int U, int Y);
int parse_dlist(elim_ctx &c, int W);
int mark_not_use_constraints(elim_ctx &c);
int pivot_row_cont(elim_ctx &c, int j, int maxrowlen, int fillbudget, int *free, int *row,
                   double pivtol, int *rowlen);
int test_if_eq_row_free(elim_ctx &c, int j, int i, double *coef);
int test_if_gub_free(elim_ctx &c, int j, int *row);
int sym_pivot(elim_ctx &c, int i, int j, double p, int *N, int *G, int *partner, int gubfree);
int do_pivot(elim_ctx &c, int i, int j, double p, int partner);
int do_check_sing_row(elim_ctx &c, int i);
int look_fixe_slacks(elim_ctx &c, int j, int partner);
int check_dup_sing_cont_eli(elim_ctx &c, int i, const el_vec &row, int k, const int *pos);
