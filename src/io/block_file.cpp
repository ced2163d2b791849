// Block-structure files in the manner of a time file: blocks are periods
// with names, given either by their first column and row ("LP" form, for
// models ordered period by period) or by listing every row and column with
// its period ("EXPLICIT" form). The reader checks the whole file before it
// changes the model: the period names become the model's stage names and
// the structure is loaded only once every line was read without error.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "io/time_file_lines.h"
#include "model/model.h"

namespace {

// Paths longer than this are refused rather than cut.
constexpr size_t kMaxPath = 254;

// Formats a message with one string argument for the model's log callback. Without a callback
// nothing is formatted. Text beyond 1023 characters is cut, and the buffer lives only for the
// duration of the callback. Fixed messages are passed as the argument of a "%s" format.
void bf_log(ZQmodel *model, const char *fmt, const char *arg) {
  if (!model->cb_log_dispatch) return;
  char text[1024];
  std::snprintf(text, sizeof text, fmt, arg);
  model->cb_log_dispatch(model, text, model->cb_log_data);
}
void bf_log_int(ZQmodel *model, const char *fmt, int v) {
  if (!model->cb_log_dispatch) return;
  char text[256];
  std::snprintf(text, sizeof text, fmt, v);
  model->cb_log_dispatch(model, text, model->cb_log_data);
}

// Name of stage k: 2009 when the model holds no stage names, 2012 when k is
// not one of them.
int stage_name(const ZQmodel *model, int k, std::string *out) {
  // The names lie end to end in one buffer and blockname_off[k] is where name k starts, so both
  // arrays are needed to find one.
  if (model->nblocknames <= 0 || !model->blockname_buf || !model->blockname_off)
    return ZQERR_INFO_NOT_AVAILABLE;
  if (k < 0 || k >= model->nblocknames) return ZQERR_INDEX_OUT_OF_RANGE;
  *out = model->blockname_buf + model->blockname_off[k];
  return 0;
}

// A model name or the default one when the model answers 2009.
int name_or_default(ZQmodel *model, bool row, int idx, std::string *out) {
  // The buffer grows with the model's name length limit but never falls below 1280 bytes: a limit
  // of 16 gives 256 + 1024.
  std::vector<char> buf(static_cast<size_t>(std::max(256, model->string_lenlmt + 1)) + 1024);
  const int rc = row ? ZQgetConstraintNamei(model, idx, buf.data())
                     : ZQgetVariableNamej(model, idx, buf.data());
  if (rc == ZQERR_INFO_NOT_AVAILABLE) {
    char d[32];
    // The index is zero-based and padded to seven digits, which is the form default_name_index
    // accepts when the file is read back.
    std::snprintf(d, sizeof d, row ? "R%07d" : "C%07d", idx);
    *out = d;
    return 0;
  }
  if (rc) return rc;
  *out = buf.data();
  return 0;
}

// Only a model without stage names gets a default, such as TIME0000 for period 0. An index outside
// the existing names stays an error, so a bad period number is not hidden behind an invented name.
int period_name(ZQmodel *model, int k, std::string *out) {
  const int rc = stage_name(model, k, out);
  if (rc == ZQERR_INFO_NOT_AVAILABLE) {
    char d[32];
    std::snprintf(d, sizeof d, "TIME%04d", k);
    *out = d;
    return 0;
  }
  return rc;
}

// Writes the LP form when the structure has the first column and row of each stage, and otherwise
// the explicit form from the period of each row and column. The first name that cannot be fetched
// ends the writing with its error code; the caller closes the file.
int write_body(ZQmodel *model, FILE *fp) {
  const ZQblockinfo *b = model->blockinfo;
  const char *title = b->title && b->title[0] ? b->title : "NEWTITLE";
  std::fprintf(fp, "*000000001111111111222222222233333333334444444444555555555566\n");
  std::fprintf(fp, "*>>4>678901<34>678901<34>6789012345<789>123456<89>1234567890<\n");
  std::fprintf(fp, "TIME          %s\n", title);
  std::string a, r, p;
  if (b->stage_col_beg && b->stage_row_beg) {
    std::fprintf(fp, "PERIODS       LP\n");
    for (int k = 0; k < b->nblocks; ++k) {
      const int c0 = b->stage_col_beg[k], r0 = b->stage_row_beg[k];
      if (int rc = c0 < model->nvars ? name_or_default(model, false, c0, &a) : 0) return rc;
      if (int rc = r0 < model->ncons ? name_or_default(model, true, r0, &r) : 0) return rc;
      if (int rc = period_name(model, k, &p)) return rc;
      std::fprintf(fp, "    %-8s  %-8s                 %-8s\n", a.c_str(), r.c_str(), p.c_str());
    }
  } else if (b->row_block && (b->col_block || model->nvars == 0)) {
    std::fprintf(fp, "PERIODS       EXPLICIT\n");
    // The period names come before the rows and columns because read_line looks each one up in the
    // names collected so far.
    for (int k = 0; k < b->nblocks; ++k) {
      if (int rc = period_name(model, k, &p)) return rc;
      std::fprintf(fp, "    %-8s\n", p.c_str());
    }
    std::fprintf(fp, "ROWS\n");
    for (int i = 0; i < model->ncons; ++i) {
      if (int rc = name_or_default(model, true, i, &r)) return rc;
      if (int rc = period_name(model, b->row_block[i], &p)) return rc;
      std::fprintf(fp, "    %-8s  %-8s                 %-8s\n", r.c_str(), p.c_str(), "");
    }
    // This heading is needed even for a model without columns: in the explicit form read_line
    // accepts ENDATA only in the column state.
    std::fprintf(fp, "COLUMNS\n");
    for (int j = 0; j < model->nvars; ++j) {
      if (int rc = name_or_default(model, false, j, &a)) return rc;
      if (int rc = period_name(model, b->col_block[j], &p)) return rc;
      std::fprintf(fp, "    %-8s  %-8s                 %-8s\n", a.c_str(), p.c_str(), "");
    }
  } else {
    return ZQERR_INTERNAL_ERROR;
  }
  std::fprintf(fp, "ENDATA\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Reading.

// What the reader collects before anything reaches the model.
struct bf_work {
  bool explicit_form = false;             // EXPLICIT (else LP) form
  std::vector<std::string> names;         // period names in file order
  std::map<std::string, int> index;       // period name -> period
  std::vector<int> first_row, first_col;  // LP form: first row and column of each period
  std::vector<int> row_period;            // [m] period of each row
  std::vector<int> col_period;            // [n] period of each column
};

// Gives the new period the next number, which is the count of names before the push, so the first
// period is 0. Empty and repeated names are refused, because rows and columns find their period by
// name alone.
int add_period(bf_work &w, const std::string &name) {
  if (name.empty() || w.index.count(name)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  w.index[name] = static_cast<int>(w.names.size());
  w.names.push_back(name);
  return 0;
}

// A model without names answers to the default names the writer uses
// ("R%07d", "C%07d"), so a structure written for it reads back.
int default_name_index(const std::string &name, char lead, int count, int *idx) {
  // Exactly one letter and seven digits are accepted, so the value stays at or below 9999999 and
  // cannot overflow an int. "C0000012" gives 12, which is valid only if the model has at least 13
  // columns.
  if (name.size() != 8 || name[0] != lead) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  int v = 0;
  for (size_t k = 1; k < 8; ++k) {
    if (name[k] < '0' || name[k] > '9') return ZQERR_SP_TIME_FILE_MODEL_ERROR;
    v = v * 10 + (name[k] - '0');
  }
  if (v >= count) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  *idx = v;
  return 0;
}

int row_index(ZQmodel *model, const std::string &name, int *row) {
  if (name.empty()) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  // The objective's name stands for row 0, so a first period that starts at the objective covers
  // the constraints from the first one on. This is tested before the constraint names and wins
  // over an equal one.
  if (model->objname && name == model->objname) {
    *row = 0;
    return 0;
  }
  const int rc = ZQgetConstraintIndex(model, name.c_str(), row);
  // Only the answer that the model has no names leads to the default names. Other failures and
  // negative indices become a file error, since the result is used directly as a subscript.
  if (rc == ZQERR_INFO_NOT_AVAILABLE) return default_name_index(name, 'R', model->ncons, row);
  return rc || *row < 0 ? ZQERR_SP_TIME_FILE_MODEL_ERROR : 0;
}

int col_index(ZQmodel *model, const std::string &name, int *col) {
  if (name.empty()) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  const int rc = ZQgetVariableIndex(model, name.c_str(), col);
  if (rc == ZQERR_INFO_NOT_AVAILABLE) return default_name_index(name, 'C', model->nvars, col);
  return rc || *col < 0 ? ZQERR_SP_TIME_FILE_MODEL_ERROR : 0;
}

// One line of the period, row or column state; *state moves on headers,
// *done becomes true at the end of the reading.
int read_line(ZQmodel *model, bf_work &w, SPLine &line, int *state, bool *done) {
  // HEADING must stay 0, the value read_all starts with.
  enum { HEADING, PERIODS, ROWS, COLS };
  // Section headings start in the first column and data lines start with a blank or tab; this
  // alone tells them apart, whatever the words are.
  const bool header = line.text[0] != ' ' && line.text[0] != '\t';
  XSPIO_getStageTokens(&line);
  const std::string f[3] = {sp_token(line, 0), sp_token(line, 1), sp_token(line, 2)};
  const bool cols_kw = f[0] == "COLUMNS" || f[0] == "COLS";
  switch (*state) {
    case HEADING:
      // Everything before PERIODS is passed over, including the title line and the ruler lines
      // that write_body puts at the top.
      if (header && f[0] == "PERIODS") *state = PERIODS;
      return 0;
    case PERIODS:
      if (header) {
        // The comma expression sets the flag and returns 0 in one statement. The LP form ends here
        // because it has no further sections, while the explicit form must go on to its rows or
        // columns.
        if (f[0] == "ENDATA" && !w.explicit_form) return (*done = true), 0;
        if (w.explicit_form && f[0] == "ROWS") return (*state = ROWS), 0;
        if (w.explicit_form && cols_kw) return (*state = COLS), 0;
        return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      }
      if (w.explicit_form) return add_period(w, f[0]);
      {
        // A line of the LP form holds the first column, the first row and the period name, in this
        // order.
        int c = -1, r = -1;
        if (col_index(model, f[0], &c) || row_index(model, f[1], &r))
          return ZQERR_SP_TIME_FILE_MODEL_ERROR;
        // Both lists grow together with names, so entry k of each describes period k. If
        // add_period then refuses the name, the whole reading stops and the uneven lists are not
        // used.
        w.first_col.push_back(c);
        w.first_row.push_back(r);
        return add_period(w, f[2]);
      }
    case ROWS: {
      if (header) {
        if (cols_kw) return (*state = COLS), 0;
        return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      }
      int r = -1;
      if (row_index(model, f[0], &r)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      auto it = w.index.find(f[1]);
      if (it == w.index.end()) return ZQERR_INTERNAL_ERROR;
      // A row listed twice keeps the period of its last line.
      w.row_period[static_cast<size_t>(r)] = it->second;
      return 0;
    }
    default: {
      if (header) {
        if (f[0] == "ROWS") return (*state = ROWS), 0;
        if (f[0] == "ENDATA") return (*done = true), 0;
        return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      }
      int c = -1;
      if (col_index(model, f[0], &c)) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      auto it = w.index.find(f[1]);
      if (it == w.index.end()) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
      w.col_period[static_cast<size_t>(c)] = it->second;
      return 0;
    }
  }
}

// LP form: each row and column belongs to the period whose range holds it.
void spread_lp_form(bf_work &w, int m, int n) {
  // A period reaches up to the start of the next one and the last reaches the end of the model.
  // With 10 rows and first rows 0, 4 and 7 the periods hold rows 0 to 3, 4 to 6 and 7 to 9. If two
  // periods start at the same row, the earlier gets none.
  const int P = static_cast<int>(w.names.size());
  for (int k = 0; k < P; ++k) {
    const int rend = k + 1 < P ? w.first_row[static_cast<size_t>(k) + 1] : m;
    const int cend = k + 1 < P ? w.first_col[static_cast<size_t>(k) + 1] : n;
    for (int i = w.first_row[static_cast<size_t>(k)]; i < rend && i < m; ++i)
      w.row_period[static_cast<size_t>(i)] = k;
    for (int j = w.first_col[static_cast<size_t>(k)]; j < cend && j < n; ++j)
      w.col_period[static_cast<size_t>(j)] = k;
  }
}

// Packs the names into one buffer, each with its terminating zero, and replaces the model's
// arrays. Both new arrays are allocated before the old ones are freed, so running out of memory
// leaves the model's names untouched. They come from malloc because the model's arrays are
// released with free.
int store_stage_names(ZQmodel *model, const std::vector<std::string> &names) {
  size_t total = 0;
  for (const std::string &s : names) total += s.size() + 1;
  char *buf = static_cast<char *>(std::malloc(total + 1));
  int *off = static_cast<int *>(std::malloc(sizeof(int) * (names.size() + 1)));
  if (!buf || !off) {
    std::free(buf);
    std::free(off);
    return ZQERR_OUT_OF_MEMORY;
  }
  size_t at = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    off[k] = static_cast<int>(at);
    std::memcpy(buf + at, names[k].c_str(), names[k].size() + 1);
    at += names[k].size() + 1;
  }
  // One extra offset marks the end of the last name: "T1" and "T22" give offsets 0, 3 and 7.
  off[names.size()] = static_cast<int>(at);
  std::free(model->blockname_buf);
  std::free(model->blockname_off);
  model->blockname_buf = buf;
  model->blockname_off = off;
  model->nblocknames = static_cast<int>(names.size());
  return 0;
}

int read_all(ZQmodel *model, FILE *fp, bf_work &w, SPLineReader &reader, SPLine &line) {
  SPTimeSizes cnt;
  if (int rc = XSPIO_getStageSize(fp, &reader, &line, &cnt)) return rc;
  // A count of zero is let through; any other count must equal the model's own.
  if ((cnt.rows != 0 && cnt.rows != model->ncons) || (cnt.cols != 0 && cnt.cols != model->nvars))
    return ZQERR_SP_TIME_FILE_MODEL_ERROR;
  if (cnt.periods < 1) return ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID;
  // A model that already has stage names is refused here, before anything in it is changed.
  if (model->nblocknames > 0) return ZQERR_INTERNAL_ERROR;
  w.explicit_form = cnt.explicitForm != 0;
  // Every row and column starts in period 0 and keeps it unless a line or spread_lp_form assigns
  // another. The arrays get their full size here because both write by subscript.
  w.row_period.assign(static_cast<size_t>(model->ncons), 0);
  w.col_period.assign(static_cast<size_t>(model->nvars), 0);
  int state = 0;
  bool done = false;
  // A null cursor after a read means there are no more lines.
  for (XSPIO_getLine(fp, &reader, &line); reader.cursor; XSPIO_getLine(fp, &reader, &line)) {
    if (int rc = read_line(model, w, line, &state, &done)) return rc;
    if (done) return 0;
  }
  // Running out of lines before ENDATA is an error, so a file that was cut short does not load as
  // a smaller structure.
  return ZQERR_SP_TIME_FILE_MODEL_ERROR;
}

int read_block_file(ZQmodel *model, const char *path) {
  // A null path and one longer than 254 characters give the same error as a file that cannot be
  // opened.
  if (!path || std::strlen(path) > kMaxPath) return ZQERR_SP_UNABLE_OPEN_TIME_FILE;
  FILE *fp = std::fopen(path, "r");
  if (!fp) return ZQERR_SP_UNABLE_OPEN_TIME_FILE;
  bf_work w;
  SPOwnedLineReader owned;
  SPLine line;
  int rc = read_all(model, fp, w, owned.reader, line);
  std::fclose(fp);
  if (rc) {
    // The reader's line number and the original text of the last line are kept with the model, so
    // that the caller can find the place of the error.
    io_set_file_error(model, owned.reader.lineNumber, line.original);
    return rc;
  }
  const int P = static_cast<int>(w.names.size());
  bf_log_int(model, "\nModel contains %d explicit blocks.", P);
  // The explicit form has filled both period arrays line by line; the LP form has only the
  // starting points so far.
  if (!w.explicit_form) spread_lp_form(w, model->ncons, model->nvars);
  // The value 1 is the fallback if the parameter query leaves type unset.
  int type = 1;
  model_get_int_param(model, ZQ_IPARAM_DECOMPOSITION_TYPE, &type);
  // From here on the model changes, which is why this step comes after the file has been read to
  // ENDATA and closed.
  if ((rc = store_stage_names(model, w.names))) return rc;
  if ((rc = ZQloadBlockStructure(model, P, w.row_period.data(), w.col_period.data(), type)))
    return rc;
  return ZQI_LoadTimeStats(model);
}

}  // namespace

int ZQI_WriteBlockStructure(ZQmodel *model, const char *path) {
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  const ZQblockinfo *b = model->blockinfo;
  // These first three checks return without a log message; later failures are logged at the end of
  // the function.
  if (!b) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  if (b->nblocks <= 0 || !b->blk_nrows) {
    rc = ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET;
  } else {
    bf_log(model, "\nWriting block/time structure to %s\n", path);
    FILE *fp = std::strlen(path) <= kMaxPath ? std::fopen(path, "w") : nullptr;
    if (!fp) {
      rc = ZQERR_CANNOT_OPEN_FILE;
    } else {
      try {
        // Building names can throw. Catching it here lets the file be closed and turns the
        // exception into an error code before it reaches the C interface.
        rc = write_body(model, fp);
      } catch (const std::bad_alloc &) {
        rc = ZQERR_OUT_OF_MEMORY;
      }
      std::fclose(fp);
    }
  }
  if (rc)
    bf_log(model, "%s", "\nFailed to write time/block structure.");
  else
    bf_log_int(model, "\nDone. Model contains %d explicit blocks.", b->nblocks);
  return rc;
}

int ZQI_ReadBlockStructure(ZQmodel *model, const char *path) {
  // The model is checked before anything else because both the log and the file error record
  // belong to it. A null path is logged as empty text and refused later by read_block_file.
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  bf_log(model, "\nReading block/time structure from %s\n", path ? path : "");
  // The old record is cleared first, so a failure without a line of its own, such as a file that
  // cannot be opened, does not show the position of an earlier error.
  io_clear_file_error(model);
  int rc = 0;
  try {
    rc = read_block_file(model, path);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) bf_log(model, "%s", "\nFailed to read time/block structure.");
  return rc;
}

extern "C" ZQ_API int ZQwriteBlockStructure(ZQmodel *model, const char *path) {
  return ZQI_WriteBlockStructure(model, path);
}

extern "C" ZQ_API int ZQreadBlockStructure(ZQmodel *model, const char *path) {
  return ZQI_ReadBlockStructure(model, path);
}
