// Appending rows and block models to a joint model, and the rows that tie
// the block copies of linking columns together.
//
// Rows are read one at a time through the row query of the source and
// added with the ordinary row loader, so every check of the loader applies.
// Every formatted name is written with a bounded write into the caller's
// (or a local) buffer and refused when it does not fit: a truncated name
// could silently collide with another row's.
#include "mip/small/block_models.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "model/model.h"
#include "tarvo.h"

namespace {

// Any other mode value takes the general path in ZQIappendRows, where rows of all types go in.
constexpr int kHalfOfEquality = 2;  // ZQIappendRows mode: the >= halves of equalities
constexpr size_t kLinkNameLen = 16;

// Row i of m: type, right-hand side, entries.
struct row_data {
  char type = 'E';
  double rhs = 0;
  std::vector<int> cols;
  std::vector<double> coef;
};

// Both arrays are first sized for a row with an entry in every column, then cut to the nnz the
// query reports. Because of that cut, a reused row_data must be enlarged again on each call. The
// extra element keeps data() non-null even for a model without columns.
int read_row(ZQmodel *m, int i, row_data *r) {
  r->cols.assign(static_cast<size_t>(m->nvars) + 1, 0);
  r->coef.assign(static_cast<size_t>(m->nvars) + 1, 0.0);
  int nnz = 0;
  if (int rc = ZQgetLPConstraintDatai(m, i, &r->type, &r->rhs, &nnz, r->cols.data(), r->coef.data()))
    return rc;
  r->cols.resize(static_cast<size_t>(nnz)), r->coef.resize(static_cast<size_t>(nnz));
  return 0;
}

// Works on its own copies, so r keeps its unshifted indices. The extra 0 pushed onto each copy
// only keeps data() non-null for a row without entries; beg[1] comes from r.cols.size(), so the
// loader never counts it as an entry. A null name adds the row unnamed.
int add_row(ZQmodel *m, char type, const row_data &r, char *name, int shift = 0) {
  std::vector<int> cols(r.cols);
  for (int &c : cols) c += shift;
  cols.push_back(0);
  std::vector<double> coef(r.coef);
  coef.push_back(0);
  const int beg[2] = {0, static_cast<int>(r.cols.size())};
  char *names[1] = {name};
  return ZQaddConstraints(m, 1, &type, name ? names : nullptr, beg, coef.data(), cols.data(), &r.rhs);
}

// Returns a pointer into the model's own name buffer, not a copy, or null if the model holds no
// row names.
const char *row_name(const ZQmodel *m, int i) {
  return m->rowname_buf && m->rowname_off ? m->rowname_buf + m->rowname_off[i] : nullptr;
}
const char *col_name(const ZQmodel *m, int j) {
  return m->colname_buf && m->colname_off ? m->colname_buf + m->colname_off[j] : nullptr;
}

// An empty joint model takes the block's linear data and column types whole.
int load_whole(ZQmodel *joint, ZQmodel *block) {
  const int n = block->nvars, m = block->ncons;
  int sense = 1;
  double k0 = 0;
  // One spare element each, so that a block with no rows, columns or entries still hands over
  // non-null arrays.
  std::vector<double> cost(static_cast<size_t>(n) + 1), rhs(static_cast<size_t>(m) + 1),
      lb(static_cast<size_t>(n) + 1), ub(static_cast<size_t>(n) + 1),
      coef(static_cast<size_t>(block->nnz) + 1);
  std::vector<char> types(static_cast<size_t>(m) + 1, '\0');
  std::vector<int> beg(static_cast<size_t>(n) + 1), len(static_cast<size_t>(n) + 1),
      rows(static_cast<size_t>(block->nnz) + 1);
  if (int rc = ZQgetLPData(block, &sense, &k0, cost.data(), rhs.data(), types.data(), beg.data(),
                           len.data(), coef.data(), rows.data(), lb.data(), ub.data()))
    return rc;
  if (int rc = ZQloadLPData(joint, m, n, sense, k0, cost.data(), rhs.data(), types.data(),
                            block->nnz, beg.data(), len.data(), coef.data(), rows.data(), lb.data(),
                            ub.data()))
    return rc;
  if (block->vartype) {
    // The length comes from n, and c_str() supplies the terminating null.
    std::string vt(block->vartype, block->vartype + n);
    if (int rc = ZQloadVarType(joint, vt.c_str())) return rc;
  }
  // Names are loaded only if both kinds are available; a block with rows but no row names, say,
  // leaves the joint model without the block's column names too. A dimension of size zero does not
  // count as lacking names.
  if (!row_name(block, 0) && m > 0) return 0;
  if (!col_name(block, 0) && n > 0) return 0;
  std::vector<char *> rn(static_cast<size_t>(m) + 1, nullptr), cn(static_cast<size_t>(n) + 1, nullptr);
  for (int i = 0; i < m; ++i) rn[static_cast<size_t>(i)] = const_cast<char *>(row_name(block, i));
  for (int j = 0; j < n; ++j) cn[static_cast<size_t>(j)] = const_cast<char *>(col_name(block, j));
  return ZQloadNameData(joint, nullptr, nullptr, nullptr, nullptr, nullptr, rn.data(), cn.data(),
                        nullptr);
}

}  // namespace

int ZQIappendRows(ZQmodel *target, ZQmodel *source, const int *rows, int count, char **names,
                  int mode, char *namebuf, size_t namebuf_len) {
  if (!target || !source) return ZQERR_ILLEGAL_NULL_POINTER;
  // Column indices are carried over unshifted, so the two models must agree on their columns.
  if (target->nvars != source->nvars) return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  try {
    row_data r;
    for (int k = 0; k < count; ++k) {
      // An error here or in add_row ends the call at once, and rows added in earlier passes stay
      // in target.
      if (int rc = read_row(source, rows[k], &r)) return rc;
      char *name = names ? names[k] : nullptr;
      // With the other half from mode 2, the equality is whole again: 2x + 3y = 6 gives 2x + 3y <=
      // 6 here and -2x - 3y <= -6 there.
      char type = r.type == 'E' ? 'L' : r.type;
      if (mode == kHalfOfEquality) {
        if (r.type != 'E') continue;
        for (double &a : r.coef) a = -a;
        r.rhs = -r.rhs;
        if (name) {
          const int len = namebuf ? std::snprintf(namebuf, namebuf_len, "%s_E", name) : -1;
          // snprintf returns the length without the terminator, hence >=: "c1" becomes "c1_E",
          // length 4, and needs a buffer of at least 5. A null namebuf is refused by the same
          // test, but only when a name has to be formatted.
          if (len < 0 || static_cast<size_t>(len) >= namebuf_len) return ZQERR_ERROR_IN_INPUT;
          name = namebuf;
        }
        type = 'L';
      }
      if (int rc = add_row(target, type, r, name)) return rc;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQIappendBlockModel(ZQmodel *joint, ZQmodel *block) {
  if (!joint || !block) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    if (joint->nvars == 0 && joint->ncons == 0) return load_whole(joint, block);
    // Taken before any column is added, since it is the joint index of the block's column 0. With
    // 5 columns already there, the block's column 2 becomes column 7.
    const int shift = joint->nvars;
    for (int j = 0; j < block->nvars; ++j) {
      const char type = block->vartype ? block->vartype[j] : 'C';
      // Columns go in empty; their coefficients arrive with the rows below, which can only refer
      // to columns that already exist.
      const int beg[2] = {0, 0}, row = 0;
      const double zero = 0;
      char *name = const_cast<char *>(col_name(block, j));
      char *names[1] = {name};
      if (int rc = ZQaddVariables(joint, 1, &type, name ? names : nullptr, beg, nullptr, &zero,
                                  &row, &block->cost[j], &block->lb[j], &block->ub[j]))
        return rc;
    }
    row_data r;
    for (int i = 0; i < block->ncons; ++i) {
      if (int rc = read_row(block, i, &r)) return rc;
      if (int rc = add_row(joint, r.type, r, const_cast<char *>(row_name(block, i)), shift))
        return rc;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQIappendLinkingConstraints(ZQmodel *joint, ZQmodel **blocks, int K) {
  if (!joint || (K > 0 && !blocks)) return ZQERR_ILLEGAL_NULL_POINTER;
  // A single block has no second copy to tie to.
  if (K < 2) return 0;
  // linking copies of each block: the columns its map marks negative, in order
  std::vector<std::vector<int>> copies(static_cast<size_t>(K));
  // Joint index of the current block's first column. This holds only if the blocks were appended
  // in the order of the array with nothing before them.
  int offset = 0;
  for (int c = 0; c < K; ++c) {
    const ZQmodel *b = blocks[c];
    if (!b) return ZQERR_ILLEGAL_NULL_POINTER;
    for (int j = 0; j < b->nvars; ++j)
      if (b->blockinfo && b->blockinfo->col_block && b->blockinfo->col_block[j] < 0)
        copies[static_cast<size_t>(c)].push_back(offset + j);
    offset += b->nvars;
  }
  const size_t L = copies[0].size();
  int added = 0, entries = 0;
  char name[kLinkNameLen];
  for (int c = 0; c + 1 < K; ++c) {
    // Copies are paired by position t, so each block must list the same linking columns in the
    // same order; only the number is checked here.
    if (copies[static_cast<size_t>(c) + 1].size() != L) return ZQERR_INTERNAL_ERROR;
    for (size_t t = 0; t < L; ++t) {
      row_data r;
      r.type = 'E', r.rhs = 0;
      // With blocks of 5 and 4 columns whose first two are linking, copies are {0, 1} and {5, 6},
      // giving x0 - x5 = 0 as L0000000 and x1 - x6 = 0 as L0000001.
      r.cols = {copies[static_cast<size_t>(c)][t], copies[static_cast<size_t>(c) + 1][t]};
      r.coef = {1.0, -1.0};
      const int len = std::snprintf(name, sizeof name, "L%07d", added);
      if (len < 0 || static_cast<size_t>(len) >= sizeof name) return ZQERR_ERROR_IN_INPUT;
      if (int rc = add_row(joint, 'E', r, name)) return rc;
      ++added, entries += 2;
    }
  }
  // K blocks form K - 1 consecutive pairs: 3 blocks with 2 linking columns need 4 rows and 8
  // entries.
  if (added != static_cast<int>(L) * (K - 1) || entries != 2 * added) return ZQERR_INTERNAL_ERROR;
  // only the first block's copies carry the costs
  for (int c = 1; c < K; ++c)
    for (int j : copies[static_cast<size_t>(c)]) {
      // The tied copies take equal values, so a cost left on each would be charged once per block:
      // a cost of 4 in 3 blocks would count as 12.
      const double zero = 0;
      if (int rc = ZQmodifyObjective(joint, 1, &j, &zero)) return rc;
    }
  return 0;
}

// Each callback is set along with its data pointer, so it is not called with data meant for
// another. Whatever k had before is overwritten, also by null.
void share_block_callbacks(const ZQmodel *from, ZQmodel *k) {
  k->cb_progress = from->cb_progress, k->cb_progress_data = from->cb_progress_data;
  k->cb_mip = from->cb_mip, k->cb_mip_data = from->cb_mip_data;
  k->cb_log = from->cb_log, k->cb_log_dispatch = from->cb_log_dispatch;
  k->cb_log_data = from->cb_log_data;
}

int solve_block_alone(ZQmodel *k, int *status) {
  ZQblockinfo *maps = k->blockinfo;
  // Detached only for the solve and put back whatever the solve returns, since the caller still
  // needs the map to lead results back. An early return between the two assignments would lose it.
  k->blockinfo = nullptr;
  const int rc = ZQsolveMIP(k, status);
  k->blockinfo = maps;
  return rc;
}
