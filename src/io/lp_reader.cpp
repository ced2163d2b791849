// LP-format reader: an objective (maximize or minimize), constraints after a
// subject-to line, then optional bounds, integer, binary, general and SOS
// sections and an end mark. The text (in memory, or a plain file) is read
// line by line, each line is normalised and its tokens are read according to
// the section; rows go to the row-wise builder, which installs the model at
// the end. Columns come in the order they are first named in the objective,
// the constraints or the bounds. A read that
// fails leaves the model unloaded, with the failing line for ZQgetFileError.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io/algebraic_rows.h"
#include "io/file_error.h"
#include "io/line_source.h"
#include "io/lp_reader.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Name characters of the LP format.
constexpr NameChars kLpNames = {"!\"#$%&(),.;?@_'`{}~", " \t\n\r+-<>="};
// Largest text the stream reader takes (its length is an int).
constexpr long long kMaxText = 0x7ffffffe;

enum Section { kStart = 1, kObjective, kConstraints, kBounds, kIntegers, kBinaries, kGenerals,
               kSos, kAfterEnd };

struct LpReader {
  ZQmodel *model;      // the model being read
  ReadContext ctx;     // row-wise builder
  RowState row;        // row being read
  int section;         // one of Section
  int sense;           // objective sense from the keyword
  int lines;           // lines read, empty ones included
  bool end_seen;       // the end mark was met
  int verbosity;       // messages go to standard output from 2 up
  bool message_pending;

  void say(const char *fmt, int arg) const {
    if (verbosity >= 2) std::printf(fmt, arg);
  }
};

// Section keywords at the start of a line in sections 3 to 9.
bool section_keyword(LpReader &r, const char **cur) {
  static const struct {
    const char *kw;
    int section;
  } kWords[] = {{"bound[s]", kBounds},   {"bin[ary]", kBinaries}, {"bin[aries]", kBinaries},
                {"gen[erals]", kGenerals}, {"int[egers]", kIntegers}, {"sos", kSos}};
  for (const auto &w : kWords)
    if (zqi_isKeyword(cur, w.kw)) {
      r.section = w.section;
      return true;
    }
  if (zqi_isKeyword(cur, "end")) {
    r.end_seen = true;
    r.section = kAfterEnd;
    *cur += std::strlen(*cur);
    return true;
  }
  return false;
}

bool subject_to(const char **cur) {
  return zqi_isKeyword(cur, "s[ubject][   ]t[o]") || zqi_isKeyword(cur, "s[uch][    ]t[hat]") ||
         zqi_isKeyword(cur, "s[.][    ]t[.]");
}

// Keywords and row names at the start of a line. 0, or an error code.
int line_start(LpReader &r, const char **cur) {
  char name[ZQI_LP_TOKEN_MAX + 1];
  bool too_long = false;
  if (r.section == kStart) {
    if (zqi_isKeyword(cur, "max[imize]"))
      r.sense = -1;
    else if (zqi_isKeyword(cur, "min[imize]"))
      r.sense = 1;
    else
      return 0;
    r.section = kObjective;
    zqi_isRowname(cur, ':', name, nullptr, &too_long);
  } else if (r.section == kObjective) {
    if (subject_to(cur)) {
      if (int rc = zqi_store_objective(&r.ctx, &r.row, r.sense)) return rc;
      zqi_row_reset(&r.row);
      r.section = kConstraints;
      r.row.row_named = zqi_isRowname(cur, ':', r.row.rowname, nullptr, &too_long);
    } else {
      zqi_isRowname(cur, ':', name, nullptr, &too_long);
    }
  } else if (!section_keyword(r, cur)) {
    if (r.section == kConstraints && zqi_isRowname(cur, ':', name, nullptr, &too_long)) {
      std::memcpy(r.row.rowname, name, sizeof name);
      r.row.row_named = true;
    }
    if (r.section == kAfterEnd) *cur += std::strlen(*cur);
  }
  return too_long ? ZQERR_ERROR_IN_INPUT : 0;
}

// Bound value after a relation: a number or a signed infinity.
bool bound_value(const char **cur, double *v) {
  if (zqi_isInfinity(*cur)) {
    *v = zqi_readInfinity(cur);
    return true;
  }
  return zqi_isValue(*cur) && zqi_readValue(cur, v, nullptr);
}

void set_by_relation(ReadContext *ctx, int col, char rel, double v, bool value_first) {
  // "v <= x" is a lower bound, "x <= v" an upper one.
  const bool lower = (rel == '<') == value_first;
  if (rel == '=')
    zqi_putBoundByIndex(ctx, col, 4, v);
  else
    zqi_putBoundByIndex(ctx, col, lower ? 0 : 1, v);
}

int bounds_entry(LpReader &r, const char **cur) {
  double lead = 0;
  char lead_rel = 0;
  if (zqi_isInfinity(*cur) || zqi_isValue(*cur)) {
    if (!bound_value(cur, &lead) || !zqi_isSense(*cur)) return ZQERR_ERROR_IN_INPUT;
    lead_rel = zqi_readSense(cur);
  }
  if (!zqi_isColname(*cur, kLpNames.start_extra)) return ZQERR_ERROR_IN_INPUT;
  const char *before = *cur;
  // A name met first here is a column of the model all the same (one with
  // no entries): dropping it would lose the column and its bounds.
  const int col = zqi_readColname(&r.ctx, cur, true, kLpNames.terminators);
  if (col == -3) return ZQERR_OUT_OF_MEMORY;
  if (col < 0 || *cur == before) return ZQERR_ERROR_IN_INPUT;
  double v = 0;
  if (lead_rel) set_by_relation(&r.ctx, col, lead_rel, lead, true);
  if (zqi_isFree(*cur)) {
    *cur += 4;
    zqi_putBoundByIndex(&r.ctx, col, 3, 1e30);
    return 0;
  }
  if (zqi_isSense(*cur)) {
    const char rel = zqi_readSense(cur);
    if (!bound_value(cur, &v)) return ZQERR_ERROR_IN_INPUT;
    set_by_relation(&r.ctx, col, rel, v, false);
    return 0;
  }
  return lead_rel ? 0 : ZQERR_ERROR_IN_INPUT;
}

// Integer, general and binary sections: one name per token.
int kind_entry(LpReader &r, const char **cur) {
  if (!zqi_isColname(*cur, kLpNames.start_extra)) return ZQERR_ERROR_IN_INPUT;
  const char *before = *cur;
  const int col = zqi_readColname(&r.ctx, cur, false, kLpNames.terminators);
  if (col == -2 || *cur == before) return ZQERR_ERROR_IN_INPUT;
  if (col < 0) {
    if (r.section == kBinaries) r.say("\nBinaries: Ignoring unknown variable at line %d.", r.lines);
    return 0;
  }
  if (r.section == kBinaries) {
    zqi_putBoundByIndex(&r.ctx, col, 0, 0.0);
    zqi_putBoundByIndex(&r.ctx, col, 1, 1.0);
    return zqi_changeVarTypeByIndex(&r.ctx, col, 'B');
  }
  if (int rc = zqi_addProblem(&r.ctx)) return rc;
  return zqi_changeVarTypeByIndex(&r.ctx, col, 'I');
}

int read_tokens(LpReader &r, const char **cur) {
  switch (r.section) {
    case kStart:
      if (r.verbosity >= 2) std::printf("\nUnexpected or missing token. Invalid LP format. ");
      return ZQERR_ERROR_IN_INPUT;
    case kObjective:
      return zqi_read_objective_terms(&r.ctx, &r.row, cur, kLpNames);
    case kConstraints:
      return zqi_read_constraint_terms(&r.ctx, &r.row, cur, kLpNames);
    case kSos:
      r.say("\nSOS: Ignoring unknown tags at line %d. ", r.lines);
      *cur += std::strlen(*cur);
      return 0;
    case kAfterEnd:
      *cur += std::strlen(*cur);
      return 0;
    default:
      break;
  }
  while (**cur) {
    while (zqi_isWhite(**cur)) ++*cur;
    if (!**cur) break;
    const int rc = r.section == kBounds ? bounds_entry(r, cur) : kind_entry(r, cur);
    if (rc) return rc;
  }
  return 0;
}

int read_line(LpReader &r, char *line) {
  const char *cur = line;
  while (zqi_isWhite(*cur)) ++cur;
  if (char *comment = std::strchr(line, '\\')) *comment = '\0';
  if (int rc = line_start(r, &cur)) return rc;
  while (zqi_isWhite(*cur)) ++cur;
  char *rest = const_cast<char *>(cur);
  const bool strict = r.section == kObjective || r.section == kConstraints || r.section == kBounds;
  if (!zqi_normalize(rest, false, strict)) return ZQERR_ERROR_IN_INPUT;
  if (!*rest) return 0;
  const char *p = rest;
  return read_tokens(r, &p);
}

// Reads every line; 0 when the input was read to its end.
int read_lines(LpReader &r, LineSource &src) {
  char line[ZQI_LP_LINE_BUF];
  bool too_long = false;
  while (src.next(line, &too_long)) {
    ++r.lines;
    if (int rc = read_line(r, line)) return rc;
  }
  if (too_long) {
    ++r.lines;
    r.say("\nLimit of %d chars per line exceeded.", 1024);
    return ZQERR_BAD_MPS_FILE;
  }
  return 0;
}

void record_failure(LpReader &r) {
  char text[64];
  std::snprintf(text, sizeof text, "Error at line %d.", r.lines);
  io_set_file_error(r.model, r.lines, text);
  if (r.verbosity >= 2) std::printf("\n%s", text);
}

// Reads the lines of `src`; `title` becomes the model's title when it has
// none.
int read_source(ZQmodel *model, LineSource &src, const char *title) {
  LpReader r{};
  r.model = model;
  if (int rc = zqi_reader_verbosity(model, &r.verbosity)) return rc;
  io_clear_file_error(model);
  int rc = zqi_open_context(&r.ctx, model);
  r.section = kStart;
  r.sense = 1;
  zqi_row_reset(&r.row);
  if (!rc) {
    rc = read_lines(r, src);
    if (rc) record_failure(r);
  }
  if (!rc) {
    if (!r.end_seen && r.verbosity >= 2) std::printf("\nMissing token 'END'");
    ZQlogmod(model, r.verbosity, "\nProcessed %d lines in LP format.\n", r.lines);
    rc = ZQtransposeModel(model, &r.ctx, TransposeOptions{title, false, false});
  }
  zqi_close_context(&r.ctx);
  std::fflush(stdout);
  return rc;
}

// Text in memory: too short when empty, else titled by its address.
int read_text(ZQmodel *model, const char *text, long long length) {
  if (length <= 0) {
    int verbosity = 0;
    if (int rc = zqi_reader_verbosity(model, &verbosity)) return rc;
    io_clear_file_error(model);
    if (verbosity >= 2) std::printf("\nLP stream is too short.");
    std::fflush(stdout);
    return ZQERR_BAD_MPS_FILE;
  }
  LineSource src;
  src.text = text;
  src.length = length;
  char title[64];
  std::snprintf(title, sizeof title, "stream_%p", static_cast<const void *>(text));
  return read_source(model, src, title);
}

// A plain file read line by line through the C library's buffered input;
// the model records the file's name and directory and takes the path as
// its title.
int read_plain_file(ZQmodel *model, const char *path) {
  LineSource src;
  src.plain = std::fopen(path, "r");
  if (!src.plain) return ZQERR_CANNOT_OPEN_FILE;
  struct Closer {
    std::FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{src.plain};
  io_break_path_name(path, model->file_lastdir, model->file_name, model->file_dir);
  return read_source(model, src, path);
}

}  // namespace

int zqi_readLPFile(ZQmodel *model, int mode, const char *path_or_text, long long length) {
  if (!model || (!path_or_text && (mode == 0 || length > 0))) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  try {
    const int rc = mode == 0 ? read_plain_file(model, path_or_text)
                             : read_text(model, path_or_text, length);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQreadLPStream(ZQmodel *model, const char *text, int length) {
  return zqi_readLPFile(model, 1, text, length);
}

extern "C" ZQ_API int ZQreadLPFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  char *text = nullptr;
  long long length = 0;
  if (int rc = zqi_file2str(model->env, path, &text, &length, kMaxText))
    return model_fail(model, rc);
  const int rc = zqi_readLPFile(model, 1, text, length);
  std::free(text);
  return rc;
}
