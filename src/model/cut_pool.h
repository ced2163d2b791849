// A model's cut pool: cut rows kept apart from the model's own rows and
// appended to it, as extra rows, only while a solve uses them.
//
// The pool keeps its cuts row-wise. While the cuts are in use their entries
// sit in the column storage right after each column's own entries, the
// model's row count includes them and their right-hand sides and types
// follow the model's rows; taking them out of use only shortens the columns
// and the row count again, so the model's own data are never moved.
#pragma once

#include <vector>

#include "model/model.h"

struct ZQcutpool {
  std::vector<int> beg{0};   // start of each cut's terms; one more than cuts
  std::vector<int> cols;     // column of each term
  std::vector<double> coef;  // coefficient of each term
  std::vector<double> rhs;   // right-hand side of each cut
  std::vector<char> type;    // 'L', 'G' or 'E'
  int in_use = 0;            // 1 while the cuts are appended to the model
  int used = 0;              // cuts appended (the pool may grow while in use)
  int base_rows = 0;         // the model's own row count while in use
  int inserted = 0;          // cuts are inserted as they are filed
  int count() const { return static_cast<int>(rhs.size()); }
};

// A new empty pool; null (and *error 2001) when memory runs out.
ZQcutpool *cp_create(int *error);
// Releases a pool; a null pool is ignored. The pool must not be in use.
void cp_free(ZQcutpool *pool);
// Drops every cut of a pool that is not in use.
void cp_clear(ZQcutpool *pool);

// Files one cut in `pool`: terms with |coefficient| <= tol are left out;
// sense negative: greater-or-equal, 0: equality, positive: less-or-equal.
// 0, 2010 for a null model, pool or term array, 2049 for a column outside
// the model, 2025 for a negative term count or a non-finite value, 2001.
int cp_insert_one_cut_cutpool2(ZQmodel *model, ZQcutpool *pool, int nterms, const int *cols,
                               const double *coef, double rhs, double tol, int sense);

// Appends the cuts of the model's active pool as rows when the pool holds
// cuts that are not in use: 0, 2049 when a cut refers to a column the model
// no longer has, 2001. A model without a pool, or with its cuts in use, is
// left as it is.
int ZQuseCuts(ZQmodel *model);
// Takes the cut rows of the model's active pool out again. Returns 0.
int ZQunuseCuts(ZQmodel *model);
// 1 while the model's active pool has its cuts appended.
int cp_cuts_in_use(const ZQmodel *model);
