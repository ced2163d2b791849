// Map of stochastic elements onto the core. An element is addressed by a
// row and a column with negative codes for the objective, bounds,
// right-hand sides and instruction parameters; inside the stage blocks it
// lives at a core position (block, position, kind). This file turns an
// address into its core position in a given stage (refusing elements that
// are not in that stage or not in the core), a core position back into an
// address, and reads core values of elements and instruction parameters.
#include <cstdio>
#include <string>

#include "instruct/store.h"
#include "stoch/spdata.h"
#include "tarvo.h"

namespace {

bool in(int v, int lo, int hi) { return v >= lo && v < hi; }

// A row or column name for a message; a negative code stands as its number.
std::string name_for(ZQmodel *m, int index, bool row) {
  char buf[SP_MAX_NAME + 1] = {};
  if (index < 0 || !m) return std::to_string(index);
  const int rc = row ? ZQI_getConstraintNamei(m, index, buf) : ZQI_getVariableNamej(m, index, buf);
  return rc ? std::to_string(index) : std::string(buf);
}

void log_stage_mismatch(SPCore &c, int stage, int row, int col) {
  const int rs = row >= 0 ? ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW) : -1;
  const int cs = col >= 0 ? ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL) : -1;
  sp_log(c.spData, 1,
         "\nERROR: Specified input is for stage %d and cannot be applied to column '%s' (stage "
         "%d) at row '%s' (stage %d)\n",
         stage, name_for(c.coreModel, col, false).c_str(), cs, name_for(c.coreModel, row, true).c_str(),
         rs);
}

int stage_width(const std::vector<int> &beg, int s) {
  return beg[static_cast<size_t>(s) + 1] - beg[static_cast<size_t>(s)];
}

struct place {
  int block = -1, pos = -1, kind = 0;
  double *ptr = nullptr;
};

// A bound, objective or right-hand side element of stage c; -1 position
// when it lies outside the stage.
place diagonal_place(SPCore &c, int stage, int row, int col) {
  place p;
  p.block = SPCore::block_of(stage, stage);
  SPStageBlock &b = c.blocks[static_cast<size_t>(p.block)];
  const bool begins = !c.colStageBeg.empty();
  if (col == SP_ADDR_RHS) {
    p.kind = SP_ADDR_RHS;
    if (c.rowStageBeg.empty()) return p;
    const int at = row - c.rowStageBeg[static_cast<size_t>(stage)];
    if (in(at, 0, stage_width(c.rowStageBeg, stage)) && at < static_cast<int>(b.rhs.size()))
      p.pos = at, p.ptr = &b.rhs[static_cast<size_t>(at)];
    return p;
  }
  p.kind = row;
  if (!begins) {
    // An instruction core keeps its bounds in the core-wide copies.
    if (row == SP_ADDR_OBJ || !in(col, 0, static_cast<int>(c.upperCopy.size()))) return p;
    if (ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL) != stage) return p;
    p.pos = col;
    p.ptr = row == SP_ADDR_LOWER ? &c.lowerCopy[static_cast<size_t>(col)]
                                 : &c.upperCopy[static_cast<size_t>(col)];
    return p;
  }
  const int at = col - c.colStageBeg[static_cast<size_t>(stage)];
  if (!in(at, 0, stage_width(c.colStageBeg, stage))) return p;
  std::vector<double> &v = row == SP_ADDR_OBJ ? b.cost : row == SP_ADDR_LOWER ? b.lower : b.upper;
  if (at < static_cast<int>(v.size())) p.pos = at, p.ptr = &v[static_cast<size_t>(at)];
  return p;
}

}  // namespace

void sp_to_core(const SPCore *c, int *row, int *col) {
  if (!c->permuted()) return;
  if (*row >= 0 && *col != SP_ADDR_SPAR && *row < static_cast<int>(c->rowPos.size()))
    *row = c->rowPos[static_cast<size_t>(*row)];
  if (*col >= 0 && *col < static_cast<int>(c->colPos.size())) *col = c->colPos[static_cast<size_t>(*col)];
}

void sp_to_loaded(const SPCore *c, int *row, int *col) {
  if (!c->permuted()) return;
  if (*row >= 0 && *col != SP_ADDR_SPAR && *row < static_cast<int>(c->rowPerm.size()))
    *row = c->rowPerm[static_cast<size_t>(*row)];
  if (*col >= 0 && *col < static_cast<int>(c->colPerm.size())) *col = c->colPerm[static_cast<size_t>(*col)];
}

int ZOV_getSparCorePos(SPCore *core, int stage, int row, int col, int *block, int *pos,
                       int *kind, double **ptr) {
  if (!core || !block || !pos || !kind) return ZQERR_ILLEGAL_NULL_POINTER;
  SPCore &c = *core;
  if (ptr) *ptr = nullptr;
  if (row == SP_ADDR_OBJ && col == SP_ADDR_SPAR) return ZQERR_INTERNAL_ERROR;
  if (col == SP_ADDR_SPAR) {
    *block = *pos = row, *kind = SP_ADDR_SPAR;
    return 0;
  }
  if (!in(stage, 0, c.numStages) || c.blocks.empty()) return ZQERR_SP_CORE_TIME_DATA_INCONSISTENT;
  place p;
  int rc = ZQERR_SP_CORE_TIME_DATA_INCONSISTENT;
  if (col == SP_ADDR_RHS || (row <= SP_ADDR_OBJ && row >= SP_ADDR_BOTH)) {
    p = diagonal_place(c, stage, row, col);
  } else if (!c.rowStageBeg.empty() && !c.colStageBeg.empty()) {
    const int t = ZOV_getStageByRCIndex(&c, row, SP_STAGE_OF_ROW);
    const int l = ZOV_getStageByRCIndex(&c, col, SP_STAGE_OF_COL);
    p.kind = SP_KIND_COEF;
    if (l >= 0 && l <= stage) {
      p.block = SPCore::block_of(stage, l);
      SPStageBlock &b = c.blocks[static_cast<size_t>(p.block)];
      const int jj = col - c.colStageBeg[static_cast<size_t>(l)];
      const int ii = row - c.rowStageBeg[static_cast<size_t>(stage)];
      for (int k = b.colBeg[static_cast<size_t>(jj)]; k < b.colBeg[static_cast<size_t>(jj) + 1]; ++k)
        if (b.nzRow[static_cast<size_t>(k)] == ii) p.pos = k, p.ptr = &b.nzVal[static_cast<size_t>(k)];
      if (p.pos < 0 && t >= 0 && t <= stage) {
        sp_log(c.spData, 1, "\nERROR: implicit zero for row '%s' and column '%s'\n",
               name_for(c.coreModel, row, true).c_str(), name_for(c.coreModel, col, false).c_str());
        rc = ZQERR_SP_STOCHASTIC_PARAMETER_STOC_FILE_NOT_FOUND;
      }
    }
  }
  if (p.pos < 0) {
    log_stage_mismatch(c, stage, row, col);
    return rc;
  }
  *block = p.block, *pos = p.pos, *kind = p.kind;
  if (ptr) *ptr = p.ptr;
  return 0;
}

namespace {

// The row whose code holds combined-code position `at`: -1 the objective.
int row_of_code_position(const SPCore &c, int at, int *row) {
  if (at < c.conStart) return *row = -1, 0;
  for (size_t r = 0; r < c.conBeg.size(); ++r)
    if (at >= c.conBeg[r] && at < c.conBeg[r] + c.conLen[r]) return *row = static_cast<int>(r), 0;
  return ZQERR_BAD_INSTRUCTION_COUNT;
}

// Code position of an occurrence of instruction parameter k (-1 first).
int occurrence_position(const SPCore &c, int k, int occurrence, int *at) {
  if (!c.stvs || k < 0 || k >= c.stvs->count) return ZQERR_INTERNAL_ERROR;
  const StoEntry &e = c.stvs->entries[static_cast<size_t>(k)];
  const std::vector<int> &list = !e.con_pos.empty() ? e.con_pos : e.obj_pos;
  if (list.empty()) return ZQERR_INTERNAL_ERROR;
  if (occurrence < 0) occurrence = 0;
  if (occurrence >= static_cast<int>(list.size())) return ZQERR_PARAMETER_OUT_OF_RANGE;
  *at = list[static_cast<size_t>(occurrence)];
  return 0;
}

}  // namespace

int ZOV_getOriginalIndex(const SPCore *core, int block, int pos, int kind, int occurrence,
                         int *row, int *col) {
  if (!core || !row || !col) return ZQERR_ILLEGAL_NULL_POINTER;
  const SPCore &c = *core;
  if (kind == SP_ADDR_SPAR) {
    int at = 0;
    if (int rc = occurrence_position(c, block, occurrence, &at)) return rc;
    *col = block;
    return row_of_code_position(c, at, row);
  }
  if (kind == SP_ADDR_OBJ && block < 0) return ZQERR_INTERNAL_ERROR;
  if (block < 0 || block >= static_cast<int>(c.blocks.size())) return ZQERR_INTERNAL_ERROR;
  const SPStageBlock &b = c.blocks[static_cast<size_t>(block)];
  const int t = b.rowStageOfBlock, s = b.colStageOfBlock;
  if (kind <= SP_ADDR_OBJ && kind >= SP_ADDR_BOTH) {
    *row = kind;
    *col = pos + (c.colStageBeg.empty() ? 0 : c.colStageBeg[static_cast<size_t>(s)]);
  } else if (kind == SP_ADDR_RHS) {
    *row = pos + c.rowStageBeg[static_cast<size_t>(t)];
    *col = SP_ADDR_RHS;
  } else {
    *row = b.nzRow[static_cast<size_t>(pos)] + c.rowStageBeg[static_cast<size_t>(t)];
    *col = b.nzCol[static_cast<size_t>(pos)] + c.colStageBeg[static_cast<size_t>(s)];
  }
  return 0;
}

int ZOV_getLPmapIndex(const SPCore *core, int row, int col, int *param, int *elem,
                      int translate) {
  if (!core || !param || !elem || !core->spar) return ZQERR_ILLEGAL_NULL_POINTER;
  *param = -1;
  if (translate) sp_to_loaded(core, &row, &col);
  const SPSpar &sp = *core->spar;
  for (int k = 0; k < sp.numElemLists; ++k) {
    const SPLPElemList &l = sp.elemLists[static_cast<size_t>(k)];
    for (int i = 0; i < l.elCount; ++i)
      if (l.elRow[static_cast<size_t>(i)] == row && l.elCol[static_cast<size_t>(i)] == col) {
        *param = k, *elem = i;
        return 0;
      }
  }
  return 0;
}

int ZOV_getCoreValueByIstv(const SPCore *core, int k, double *value) {
  if (!core || !core->stvs || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  int at = 0;
  if (int rc = occurrence_position(*core, k, -1, &at)) return rc;
  const int e = core->code[static_cast<size_t>(at)];
  if (e < 0 || e >= static_cast<int>(core->numbers.size())) return ZQERR_INTERNAL_ERROR;
  *value = core->numbers[static_cast<size_t>(e)];
  return 0;
}

int sp_core_value(const SPCore *core, int block, int pos, int kind, double *value) {
  const SPCore &c = *core;
  if (kind == SP_ADDR_SPAR || (kind == SP_ADDR_OBJ && block < 0))
    return ZOV_getCoreValueByIstv(core, pos, value);
  if (block < 0 || block >= static_cast<int>(c.blocks.size())) return ZQERR_INTERNAL_ERROR;
  const SPStageBlock &b = c.blocks[static_cast<size_t>(block)];
  const size_t p = static_cast<size_t>(pos);
  auto from = [&](const std::vector<double> &v) {
    if (p >= v.size()) return ZQERR_INTERNAL_ERROR;
    *value = v[p];
    return 0;
  };
  const bool begins = !c.colStageBeg.empty();
  switch (kind) {
    case SP_KIND_COEF: return from(b.nzVal);
    case SP_ADDR_RHS: return from(b.rhs);
    case SP_ADDR_BOTH:
    case SP_ADDR_UPPER: return from(begins ? b.upper : c.upperCopy);
    case SP_ADDR_LOWER: return from(begins ? b.lower : c.lowerCopy);
    case SP_ADDR_OBJ: return from(b.cost);
    default: return ZQERR_INTERNAL_ERROR;
  }
}
