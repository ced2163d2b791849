// One block of a decomposed instruction-list model as a model of its own,
// in two forms. The full-size form keeps every row and column of the model:
// the block's columns keep their bounds while every other column is fixed
// at 0 and read as the number 0 wherever the code pushes it, and the rows
// outside the block become the constant 0 (so a block's solution lies at
// the same indices as the model's). The compact form keeps only the block's
// rows and columns, renumbered in index order.
//
// Both leave a map back into the model in the sub-model's BlockInfo: the
// model's row (column) for a block element, its complement for a linking
// element (mode 1 takes block 0 too), and kNotInBlock for the elements the
// full-size form keeps that belong to no block of the sub-model; the
// solution copy-back skips those.
#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/store.h"
#include "model/model.h"
#include "optimize/decomposition.h"
#include "tarvo.h"

namespace {

constexpr int kLinking = 0;       // block of the linking rows and columns
constexpr int kWithLinking = 1;   // mode: block 0 comes along
constexpr int kNotInBlock = -INT_MAX;  // map entry of an element outside the block

// Which rows and columns of the model the block takes.
struct block_marks {
  std::vector<char> row, col;
};

bool in_block(int blk, int b, int mode) {
  return blk == b || (mode == kWithLinking && blk == kLinking);
}

void mark(const ZQmodel *w, int b, int mode, int nrows, int ncols, block_marks *k) {
  const ZQblockinfo *bi = w->blockinfo;
  k->row.assign(static_cast<size_t>(nrows), 0);
  k->col.assign(static_cast<size_t>(ncols), 0);
  for (int i = 0; i < std::min(nrows, w->ncons); ++i)
    k->row[static_cast<size_t>(i)] = in_block(bi->row_block[i], b, mode);
  for (int j = 0; j < std::min(ncols, w->nvars); ++j)
    k->col[static_cast<size_t>(j)] = in_block(bi->col_block[j], b, mode);
}

// Copies one row's code, pushing 0 for every column outside the block.
int copy_code(const Equation &eq, int r, const std::vector<char> &col, std::vector<int> &out) {
  const int *code = eq.code.data();
  for (int pc = eq.start[r], end = eq.end[r]; pc < end;) {
    const int words = instruction_words(code, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[pc];
    if (op == EP_PUSH_VAR && !col[static_cast<size_t>(code[pc + 1])])
      out.insert(out.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    else if (op != 0)
      out.insert(out.end(), code + pc, code + pc + words);
    pc += words;
  }
  return 0;
}

struct full_size_code {
  std::vector<int> code, objbeg, objlen, conbeg, conlen, sense;
  std::string contypes, vartypes;
  std::vector<double> lb, ub, start;
};

int build_full_size(const ZQmodel *w, const block_marks &k, full_size_code *f) {
  const Instruction &st = *w->instr;
  const int n = st.vars.count;
  f->lb.assign(static_cast<size_t>(n), 0.0), f->ub.assign(static_cast<size_t>(n), 0.0);
  f->start.assign(st.vars.start.begin(), st.vars.start.begin() + n);
  f->vartypes.assign(st.vars.types.begin(), st.vars.types.begin() + n);
  for (int j = 0; j < n; ++j) {
    if (w->vartype && j < w->nvars) f->vartypes[static_cast<size_t>(j)] = w->vartype[j];
    if (!k.col[static_cast<size_t>(j)]) continue;
    f->lb[static_cast<size_t>(j)] = j < w->nvars ? w->lb[j] : st.vars.lb[static_cast<size_t>(j)];
    f->ub[static_cast<size_t>(j)] = j < w->nvars ? w->ub[j] : st.vars.ub[static_cast<size_t>(j)];
  }
  for (int i = 0; i < st.obj.nrows; ++i) {
    f->objbeg.push_back(static_cast<int>(f->code.size()));
    if (int rc = copy_code(st.obj, i, k.col, f->code)) return rc;
    f->objlen.push_back(static_cast<int>(f->code.size()) - f->objbeg.back());
    f->sense.push_back(st.obj.type[static_cast<size_t>(i)] == 'G' ? -1 : 1);
  }
  for (int r = 0; r < st.con.nrows; ++r) {
    f->conbeg.push_back(static_cast<int>(f->code.size()));
    if (k.row[static_cast<size_t>(r)]) {
      if (int rc = copy_code(st.con, r, k.col, f->code)) return rc;
    } else {
      f->code.insert(f->code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    }
    f->conlen.push_back(static_cast<int>(f->code.size()) - f->conbeg.back());
    f->contypes += st.con.type[static_cast<size_t>(r)];
  }
  return 0;
}

int map_entry(int index, int blk, int b, int mode) {
  if (!in_block(blk, b, mode)) return kNotInBlock;
  return blk == kLinking ? ~index : index;
}

bool has_block_arrays(const ZQmodel *w) {
  const ZQblockinfo *bi = w->blockinfo;
  return bi && (bi->row_block || w->ncons == 0) && (bi->col_block || w->nvars == 0);
}

int full_size(ZQmodel *w, ZQmodel *sub, int b, int mode) {
  const Instruction &st = *w->instr;
  block_marks k;
  mark(w, b, mode, st.con.nrows, st.vars.count, &k);
  full_size_code f;
  if (int rc = build_full_size(w, k, &f)) return rc;
  ZQdeleteMatrixData(sub);
  ZQdeleteInstruction(&sub->instr);
  ZQsetModelIntParameter(sub, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  const int m = st.con.nrows, n = st.vars.count;
  if (int rc = ZQloadNLPCode(sub, m, st.obj.nrows, n, st.nums.count, f.sense.data(),
                             f.contypes.c_str(), f.vartypes.c_str(), f.code.data(),
                             std::max(static_cast<int>(f.code.size()), 1), nullptr,
                             st.nums.values.data(), f.start.data(), f.objbeg.data(),
                             f.objlen.data(), f.conbeg.data(), f.conlen.data(), f.lb.data(),
                             f.ub.data()))
    return rc;
  if (int rc = ZQallocateBlockInfo(&sub->blockinfo, m, n)) return rc;
  ZQblockinfo *map = sub->blockinfo;
  const ZQblockinfo *bi = w->blockinfo;
  for (int i = 0; i < m; ++i)
    map->row_block[i] = i < w->ncons ? map_entry(i, bi->row_block[i], b, mode) : kNotInBlock;
  for (int j = 0; j < n; ++j)
    map->col_block[j] = j < w->nvars ? map_entry(j, bi->col_block[j], b, mode) : kNotInBlock;
  sub->parent_block = b;
  return 0;
}

int compact_form(ZQmodel *w, ZQmodel *sub, int b, int mode) {
  const ZQblockinfo *bi = w->blockinfo;
  std::vector<int> colmap(static_cast<size_t>(w->instr->vars.count), -1),
      rowmap(static_cast<size_t>(w->instr->con.nrows), -1), cols, rows;
  for (int i = 0; i < std::min(w->ncons, w->instr->con.nrows); ++i)
    if (in_block(bi->row_block[i], b, mode))
      rowmap[static_cast<size_t>(i)] = static_cast<int>(rows.size()), rows.push_back(i);
  for (int j = 0; j < std::min(w->nvars, w->instr->vars.count); ++j)
    if (in_block(bi->col_block[j], b, mode))
      colmap[static_cast<size_t>(j)] = static_cast<int>(cols.size()), cols.push_back(j);
  if (int rc = ZQIgetCompactSubNLPmodel(w, sub, colmap.data(), rowmap.data(), nullptr)) return rc;
  const int m = static_cast<int>(rows.size()), n = static_cast<int>(cols.size());
  if (int rc = ZQallocateBlockInfo(&sub->blockinfo, m, n)) return rc;
  ZQblockinfo *map = sub->blockinfo;
  for (int r = 0; r < m; ++r) {
    const int i = rows[static_cast<size_t>(r)];
    map->row_block[r] = bi->row_block[i] == kLinking ? ~i : i;
  }
  for (int q = 0; q < n; ++q) {
    const int j = cols[static_cast<size_t>(q)];
    map->col_block[q] = bi->col_block[j] == kLinking ? ~j : j;
  }
  sub->parent_block = b;
  return 0;
}

}  // namespace

int ZQIgetSubNLPmodel(ZQmodel *whole, ZQmodel *sub, int b, int mode) {
  if (!whole || !sub) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!has_block_arrays(whole)) return ZQERR_INFO_NOT_AVAILABLE;
  if (b < 1 || b >= whole->blockinfo->nblocks || (mode != 0 && mode != kWithLinking))
    return ZQERR_ERROR_IN_INPUT;
  if (!whole->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    return full_size(whole, sub, b, mode);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQIgetSubNLPmodel2(ZQmodel *whole, ZQmodel *sub, int b, int mode) {
  if (!whole || !sub) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!has_block_arrays(whole)) return ZQERR_INFO_NOT_AVAILABLE;
  if (!whole->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    return compact_form(whole, sub, b, mode);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
