// Time file of a stochastic model: the periods (stages) and the stage of
// every row and column of the core, either as the first row and column of
// each period (implicit form, a core already in stage order) or listed one
// by one (explicit form), and for an instruction-list core the stage and
// core value of every stochastic parameter. The file is pre-scanned so the
// counts are checked before any stage table is written; the results are the
// stage tables of the core part and the model's stage names.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "instruct/store.h"
#include "io/file_error.h"
#include "io/smps_io.h"
#include "io/time_file_lines.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Stage of a row or column an explicit file has not named yet; the final
// count refuses a table that still holds it.
constexpr int kNoStage = -2;

enum class TimeState { Start, Periods, Rows, Cols, Spars, Done };

struct TimeRead {
  SPData *d = nullptr;
  ZQmodel *m = nullptr;
  FILE *fp = nullptr;
  SPOwnedLineReader rd;
  SPLine line;
  SPTimeSizes sizes;
  std::vector<std::string> names;                 // period names in file order
  std::unordered_map<std::string, int> index;     // period name -> stage
  TimeState state = TimeState::Start;
  int sparsRead = 0;                              // SPARS lines read
  StoLPData *stv = nullptr;                       // the instruction core's parameters
};

bool is(const char *token, const char *word) { return std::strcmp(token, word) == 0; }
bool cols_word(const char *t) { return is(t, "COLS") || is(t, "COLUMNS"); }
bool spars_word(const char *t) { return is(t, "SPARS") || is(t, "SVARS"); }

StoLPData *instruction_parameters(ZQmodel *m) {
  return m->instr && m->instr->sto.count > 0 ? &m->instr->sto : nullptr;
}

int stage_of(const TimeRead &r, const char *name, int missing) {
  auto it = r.index.find(name);
  return it == r.index.end() ? missing : it->second;
}

int add_period(TimeRead &r, const char *name) {
  if (!*name || r.index.count(name)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  r.index.emplace(name, static_cast<int>(r.names.size()));
  r.names.emplace_back(name);
  ++r.d->core.numStages;
  ++r.m->nstages;
  return 0;
}

// Implicit period line: first column, first row, period name.
int implicit_period(TimeRead &r) {
  SPCore &c = r.d->core;
  const size_t t = r.names.size();
  if (t >= c.colStageBeg.size() - 1) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  int col = -1, row = -1;
  if (ZOV_getVariableIndex(r.d, sp_token(r.line, 0), &col)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  const char *rname = sp_token(r.line, 1);
  if (ZOV_getConstraintIndex(r.d, rname, &row)) {
    if (!r.m->objname || !*rname || !is(rname, r.m->objname)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
    row = 0;  // the objective row's name starts the stage at row 0
  }
  c.colStageBeg[t] = col;
  c.rowStageBeg[t] = row;
  return add_period(r, sp_token(r.line, 2));
}

void set_last_begins(TimeRead &r) {
  SPCore &c = r.d->core;
  const size_t T = static_cast<size_t>(c.numStages);
  c.rowStageBeg.resize(T + 1);
  c.colStageBeg.resize(T + 1);
  c.rowStageBeg[T] = r.m->ncons;
  c.colStageBeg[T] = r.m->nvars;
}

// Stage table of the explicit form, made on its section's first header.
void open_table(std::vector<int> &table, int n) {
  if (table.size() != static_cast<size_t>(n)) table.assign(static_cast<size_t>(n), kNoStage);
}

int periods_keyword(TimeRead &r, const char *t0) {
  SPCore &c = r.d->core;
  if (!r.sizes.explicitForm) {
    if (is(t0, "ENDATA")) return set_last_begins(r), r.state = TimeState::Done, 0;
    if (spars_word(t0)) return set_last_begins(r), r.state = TimeState::Spars, 0;
    return ZQERR_SP_TIME_FILE_MODEL_ERROR;  // ROWS, COLUMNS
  }
  if (is(t0, "ROWS")) return open_table(c.rowStage, r.m->ncons), r.state = TimeState::Rows, 0;
  if (cols_word(t0)) return open_table(c.colStage, r.m->nvars), r.state = TimeState::Cols, 0;
  return ZQERR_SP_TIME_FILE_MODEL_ERROR;  // SPARS, ENDATA
}

// ROWS or COLUMNS line: a row or column and its period. A name given twice
// would leave another one without a stage, so it is refused.
int explicit_entry(TimeRead &r, bool row) {
  SPCore &c = r.d->core;
  int k = -1;
  const int rc = row ? ZOV_getConstraintIndex(r.d, sp_token(r.line, 0), &k)
                     : ZOV_getVariableIndex(r.d, sp_token(r.line, 0), &k);
  std::vector<int> &table = row ? c.rowStage : c.colStage;
  if (rc || k < 0 || static_cast<size_t>(k) >= table.size()) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  const int s = stage_of(r, sp_token(r.line, 1), -1);
  if (s < 0 || table[static_cast<size_t>(k)] != kNoStage) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  table[static_cast<size_t>(k)] = s;
  return 0;
}

// SPARS line: parameter, period, core value.
int spars_entry(TimeRead &r) {
  int k = -1;
  if (int rc = ZQgetStocParIndex(r.m, sp_token(r.line, 0), &k)) return rc;
  const int s = stage_of(r, sp_token(r.line, 1), -1);
  if (s < 0 || !r.line.tokens[2]) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  if (r.stv && k >= 0 && k < r.stv->count) {
    StoEntry &e = r.stv->entries[static_cast<size_t>(k)];
    e.stage = s;
    e.core_value = sp_token_number(r.line.tokens[2]);
  }
  ++r.sparsRead;
  return 0;
}

int handle_line(TimeRead &r) {
  if (r.line.overLong) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  XSPIO_getStageTokens(&r.line);
  const char *t0 = sp_token(r.line, 0);
  SPCore &c = r.d->core;
  switch (r.state) {
    case TimeState::Start:
      if (is(t0, "PERIODS")) r.state = TimeState::Periods;
      else if (r.line.tokens[1]) r.d->timeName.assign(r.line.tokens[1], r.line.tokens[1] + std::strlen(r.line.tokens[1]) + 1);
      return 0;
    case TimeState::Periods:
      if (is(t0, "ROWS") || cols_word(t0) || spars_word(t0) || is(t0, "ENDATA"))
        return periods_keyword(r, t0);
      return r.sizes.explicitForm ? add_period(r, t0) : implicit_period(r);
    case TimeState::Rows:
      if (cols_word(t0)) return open_table(c.colStage, r.m->nvars), r.state = TimeState::Cols, 0;
      if (spars_word(t0)) return r.state = TimeState::Spars, 0;
      if (is(t0, "ENDATA")) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      return explicit_entry(r, true);
    case TimeState::Cols:
      if (spars_word(t0)) return r.state = TimeState::Spars, 0;
      if (is(t0, "ROWS")) return open_table(c.rowStage, r.m->ncons), r.state = TimeState::Rows, 0;
      if (is(t0, "ENDATA")) return r.state = TimeState::Done, 0;
      return explicit_entry(r, false);
    case TimeState::Spars:
      if (is(t0, "ENDATA")) return r.state = TimeState::Done, 0;
      return spars_entry(r);
    case TimeState::Done:
      return 0;
  }
  return 0;
}

// Steps 3 to 7: counts, tables, then every line up to ENDATA.
int read_body(TimeRead &r) {
  SPCore &c = r.d->core;
  if (int rc = XSPIO_getStageSize(r.fp, &r.rd.reader, &r.line, &r.sizes)) return rc;
  if ((r.sizes.rows && r.sizes.rows != r.m->ncons) || (r.sizes.cols && r.sizes.cols != r.m->nvars))
    return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  if (r.sizes.periods < 1) return ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID;
  if (r.m->stage_names && r.m->stage_names->count() > 0) return ZQERR_INTERNAL_ERROR;
  const size_t P = static_cast<size_t>(r.sizes.periods);
  // The file gives every stage: nothing loaded before it stays.
  c.numStages = 0;
  r.m->nstages = 0;
  c.rowStage.clear(), c.colStage.clear(), c.rowStageBeg.clear(), c.colStageBeg.clear();
  r.index.reserve(P);
  if (!r.sizes.explicitForm) {
    c.rowStageBeg.assign(P + 1, 0);
    c.colStageBeg.assign(P + 1, 0);
  }
  c.stageRows.assign(P, 0);
  c.stageCols.assign(P, 0);
  r.stv = instruction_parameters(r.m);
  if (r.stv && r.sizes.spars == 0) return ZQERR_SP_STOCHASTIC_PARAMETER_TIME_FILE_NOT_FOUND;
  if (r.m->instr && !r.stv && r.sizes.spars > 0)
    return ZQERR_SP_STOCHASTIC_PARAMETER_NOT_EXPECTED_TIME_FILE;
  for (XSPIO_getLine(r.fp, &r.rd.reader, &r.line); r.rd.reader.cursor;
       XSPIO_getLine(r.fp, &r.rd.reader, &r.line)) {
    if (int rc = handle_line(r)) return rc;
    if (r.state == TimeState::Done) break;
  }
  if (r.state != TimeState::Done) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  if (r.stv && r.sparsRead != r.stv->count)
    return ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE;
  return 0;
}

// Counts of rows and columns of each stage, from whichever form was read.
int count_stages(SPCore &c) {
  const size_t T = static_cast<size_t>(c.numStages);
  c.stageRows.assign(T, 0);
  c.stageCols.assign(T, 0);
  if (!c.colStageBeg.empty()) {
    if (c.rowStageBeg.empty()) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
    for (size_t t = 0; t < T; ++t) {
      c.stageCols[t] = c.colStageBeg[t + 1] - c.colStageBeg[t];
      c.stageRows[t] = c.rowStageBeg[t + 1] - c.rowStageBeg[t];
      if (c.stageCols[t] < 1 || c.stageRows[t] < 1) return ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER;
    }
    return 0;
  }
  if (!c.rowStageBeg.empty() || c.rowStage.empty() != c.colStage.empty())
    return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  for (int s : c.colStage) {
    if (s < 0) return ZQERR_SP_TIME_FILE_MODEL_ERROR;  // a column left without a stage
    ++c.stageCols[static_cast<size_t>(s)];
  }
  for (int s : c.rowStage) {
    if (s < 0) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
    ++c.stageRows[static_cast<size_t>(s)];
  }
  return 0;
}

// Step 9: stage names into the model, then the per-stage counts.
int finish(TimeRead &r) {
  SPCore &c = r.d->core;
  sp_log(r.d, 1, "Core model contains %d explicit stages.\n", c.numStages);
  std::vector<const char *> ptrs;
  for (const std::string &s : r.names) ptrs.push_back(s.c_str());
  if (int rc = sp_set_stage_names(r.m, static_cast<int>(ptrs.size()), ptrs.data())) return rc;
  c.numRows = r.m->ncons;
  c.numCols = r.m->nvars;
  if (int rc = count_stages(c)) return rc;
  return ZQI_LoadTimeStats(r.m);
}

int read_time(SPData *d, const char *path) {
  char expanded[SP_PATH_ROOM];
  if (int rc = sp_take_path(d, path, SP_FILE_TIME, ZQERR_SP_UNABLE_OPEN_TIME_FILE, expanded))
    return rc;
  sp_log(d, 1, "\nReading time structure from %s\n", expanded);
  io_clear_file_error(d->model);
  TimeRead r;
  r.d = d, r.m = d->model;
  r.fp = std::fopen(expanded, "r");
  if (!r.fp) return ZQERR_SP_UNABLE_OPEN_TIME_FILE;
  int rc = read_body(r);
  std::fclose(r.fp);
  if (rc) {
    io_set_file_error(r.m, r.rd.reader.lineNumber, r.line.original);
    return rc;
  }
  return finish(r);
}

int lookup(SPData *data, const char *name, int *index, bool row) {
  if (!data || !data->model || !name || !index) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = data->model;
  const int rc = row ? ZQgetConstraintIndex(m, name, index) : ZQgetVariableIndex(m, name, index);
  if (rc) return rc;
  const std::vector<int> &pos = row ? data->core.rowPos : data->core.colPos;
  if (*index >= 0 && static_cast<size_t>(*index) < pos.size()) *index = pos[static_cast<size_t>(*index)];
  return 0;
}

}  // namespace

int ZOV_getConstraintIndex(SPData *data, const char *name, int *index) {
  return lookup(data, name, index, true);
}

int ZOV_getVariableIndex(SPData *data, const char *name, int *index) {
  return lookup(data, name, index, false);
}

int XSPIO_readTimeFile(SPData *data, const char *path) {
  if (!data || !data->model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return read_time(data, path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
