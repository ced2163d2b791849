// Block structures from row blocks and their display order. Row blocks come
// from row names (BNP_<block>_..., the letters in either case) or from the
// structure already loaded; every column then takes the block of its rows,
// or the linking block 0 when its rows lie in two blocks. The display finds
// a structure by the method the branch-and-price parameter names, drops
// blocks without rows and returns the rows and columns block by block, the
// linking ones first. The host's block-finder parameter is never written:
// the chosen finder is called directly.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "decomp/block_gp.h"
#include "model/model.h"
#include "optimize/decomposition.h"

namespace {

constexpr int kUndecided = -1;
constexpr int kNameBuffer = 256;        // a row name of up to 255 characters
constexpr int kDefaultWanted = 4;       // blocks looked for without a count
constexpr int kFindHypergraph = 2, kFindByName = 4, kFindByRowArray = 5;

// Block of every column from the row blocks (see the file comment); a
// column in no block row goes to block 1.
std::vector<int> column_blocks(const ZQmodel *model, const std::vector<int> &rowblk) {
  const int n = model->nvars;
  std::vector<int> colblk(static_cast<size_t>(n), kUndecided);
  for (int j = 0; j < n; ++j) {
    const int b = model->acol_beg[j];
    const int e = model->acol_len ? b + model->acol_len[j] : model->acol_beg[j + 1];
    for (int p = b; p < e; ++p) {
      const int rb = rowblk[model->arow[p]];
      if (rb == 0) continue;
      if (colblk[j] == kUndecided) colblk[j] = rb;
      else if (colblk[j] != rb) colblk[j] = 0;
    }
    if (colblk[j] == kUndecided) colblk[j] = 1;
  }
  return colblk;
}

// 2025 unless every block 1 .. largest has a row.
int check_blocks_used(ZQmodel *model, const std::vector<int> &rowblk, int largest) {
  std::vector<char> used(static_cast<size_t>(largest) + 1, 0);
  for (int b : rowblk) used[b] = 1;
  for (int b = 1; b <= largest; ++b)
    if (!used[b]) {
      ZQlogmod(model, 1, "\nBlock structure: block %d of 1..%d has no row", b, largest);
      return ZQERR_ERROR_IN_INPUT;
    }
  return 0;
}

// Block number of a row name, or -1 when the name is outside the scheme
// or its number reaches `limit`.
int block_of_name(const char *name, int limit) {
  if (std::strlen(name) < 4 || std::toupper(name[0]) != 'B' || std::toupper(name[1]) != 'N' ||
      std::toupper(name[2]) != 'P' || name[3] != '_')
    return -1;
  long long num = 0;
  const char *p = name + 4;
  for (; *p && *p != '_'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    num = num * 10 + (*p - '0');
    if (num >= limit) return -1;
  }
  return *p == '_' ? static_cast<int>(num) : -1;
}

int load_row_blocks(ZQmodel *model, const std::vector<int> &rowblk, int largest) {
  if (int rc = check_blocks_used(model, rowblk, largest)) return model_fail(model, rc);
  const std::vector<int> colblk = column_blocks(model, rowblk);
  return ZQloadBlockStructure(model, largest + 1, rowblk.data(), colblk.data(),
                              ZQ_LINK_BLOCKS_FREE);
}

// Runs the finder the parameter names, leaving the host's parameters alone.
int find_for_display(ZQmodel *model, int wanted) {
  int method = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_BNP_FIND_BLK, &method)) return rc;
  int found = 0;
  switch (method) {
    case kFindHypergraph: return ZQI_findBlockStructureOld(model, wanted, ZQ_LINK_BLOCKS_ROWS);
    case kFindByName: return ZQfindBlockConsName(model, &found);
    case kFindByRowArray: return ZQfindBlockRowArray(model, &found);
    default: found = wanted; return ZQI_findBlockGP(model, &found);
  }
}

}  // namespace

// Drops blocks without rows (their columns become linking) and numbers the
// others densely; *kept gets the number of blocks kept.
int decomp_compact_blocks(ZQmodel *model, int *kept) {
  const int m = model->ncons, n = model->nvars;
  int declared = 0, type = 0;
  std::vector<int> rowblk(static_cast<size_t>(m)), colblk(static_cast<size_t>(n));
  if (ZQgetBlockStructure(model, &declared, rowblk.data(), colblk.data(), &type) || declared < 1)
    return ZQERR_INFO_NOT_AVAILABLE;
  std::vector<int> rows(static_cast<size_t>(declared), 0), num(static_cast<size_t>(declared), 0);
  for (int b : rowblk) {
    if (b < 0 || b >= declared) return ZQERR_INFO_NOT_AVAILABLE;
    ++rows[b];
  }
  int k = 0;
  for (int b = 1; b < declared; ++b) num[b] = rows[b] > 0 ? ++k : 0;
  for (int &b : rowblk) b = num[b];
  for (int &b : colblk) b = b >= 0 && b < declared ? num[b] : 0;
  *kept = k;
  return ZQloadBlockStructure(model, k + 1, rowblk.data(), colblk.data(), type);
}

namespace {

// Appends the members of each block 0 .. k in index order.
void block_order(const std::vector<int> &blk, int k, int *order, int *pos) {
  int next = 0;
  for (int b = 0; b <= k; ++b)
    for (size_t i = 0; i < blk.size(); ++i)
      if (blk[i] == b) pos[i] = next, order[next++] = static_cast<int>(i);
}

}  // namespace

int ZQfindBlockConsName(ZQmodel *model, int *nblocks) {
  if (!model || !nblocks) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons, limit = std::max(model->ncons, model->nvars);
  *nblocks = 0;
  std::vector<int> rowblk(static_cast<size_t>(m), 0);
  char name[kNameBuffer];
  for (int i = 0; i < m; ++i) {
    name[0] = '\0';
    if (model->rowname_off && model->rowname_buf) {
      const char *src = model->rowname_buf + model->rowname_off[i];
      std::strncpy(name, src, kNameBuffer - 1);
      name[kNameBuffer - 1] = '\0';
    }
    rowblk[i] = block_of_name(name, limit);
    if (rowblk[i] < 0) {
      ZQlogmod(model, 1, "\nBlock structure: row %d name '%s' is not BNP_<block>_...", i, name);
      return model_fail(model, ZQERR_ERROR_IN_INPUT);
    }
    *nblocks = std::max(*nblocks, rowblk[i]);
  }
  return load_row_blocks(model, rowblk, *nblocks);
}

int ZQfindBlockRowArray(ZQmodel *model, int *nblocks) {
  if (!model || !nblocks) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQblockinfo *b = model->blockinfo;
  if (!b || !b->row_block) return ZQERR_INFO_NOT_AVAILABLE;
  const int m = model->ncons;
  std::vector<int> rowblk(b->row_block, b->row_block + m);
  int largest = 0;
  for (int &r : rowblk) largest = std::max(largest, r = std::max(r, 0));
  *nblocks = largest;
  if (m == 0 || largest <= 1) return ZQERR_INFO_NOT_AVAILABLE;
  return load_row_blocks(model, rowblk, largest);
}

extern "C" ZQ_API int ZQdisplayBlockStructure(ZQmodel *model, int *nblocks, int *colorder,
                                              int *roworder, int *colpos, int *rowpos) {
  if (!model || !colorder || !roworder || !colpos || !rowpos) return ZQERR_ILLEGAL_NULL_POINTER;
  const int wanted = nblocks ? *nblocks : kDefaultWanted;
  if (wanted < 1) {
    ZQlogmod(model, 1, "\nBlock display: %d blocks wanted, at least 1 needed", wanted);
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  try {
    if (int rc = find_for_display(model, wanted)) return rc;
    int k = 0;
    if (int rc = decomp_compact_blocks(model, &k)) return model_fail(model, rc);
    const ZQblockinfo *b = model->blockinfo;
    const int m = model->ncons, n = model->nvars;
    block_order(std::vector<int>(b->col_block, b->col_block + n), k, colorder, colpos);
    block_order(std::vector<int>(b->row_block, b->row_block + m), k, roworder, rowpos);
    if (nblocks) *nblocks = k;
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
