// Reader of the library's text model format (.tvf): an optional title line,
// the objective after MAXIMIZE or MINIMIZE, the constraints after SUBJECT TO
// (each "name)" terms, relation, right-hand side), END, then one entry per
// line: FREE name, INT name (binary), GIN name (general integer), SLB name
// value and SUB name value. Rows are read as in the LP format and go to the
// row-wise builder; files are read line by line through the buffered stream
// (compressed ones too), or through the C library's input by the plain
// variant. ZQreadTARVOFile hands the file to the grammar reader
// instead when the model's copy mode asks for it.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "io/algebraic_rows.h"
#include "io/file_error.h"
#include "io/line_source.h"
#include "io/stream.h"
#include "io/tvf_reader.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr NameChars kTvfNames = {"\"#$%&(,.;?@_'`{}~", " \t\n\r+-<>=!)"};
// Bit of ZQ_IPARAM_COPY_MODE that selects the grammar reader.
constexpr int kGrammarReaderBit = 0x400;

enum Section { kEntryDone = 0, kStart, kTitle, kObjective, kConstraints, kInt, kGin, kSlb, kSub,
               kFree, kAfterEnd };

struct TvfReader {
  ZQmodel *model;     // the model being read
  ReadContext ctx;    // row-wise builder
  RowState row;       // row being read
  int section;        // one of Section
  int sense;          // objective sense from the keyword
  int lines;          // lines read
  bool end_seen;      // the END mark was met
  int verbosity;      // messages to standard output from 2 up
  std::string title;  // title from the file, when the model has none
  bool have_title;

  void say(const char *fmt, int arg) const {
    if (verbosity >= 2) std::printf(fmt, arg);
  }
};

bool subject_to(const char **cur) {
  return zqi_isKeyword(cur, "s[ubject][   ]t[o]") || zqi_isKeyword(cur, "s[uch][    ]t[hat]") ||
         zqi_isKeyword(cur, "s[.][    ]t[.]");
}

bool entry_keyword(TvfReader &r, const char **cur) {
  static const struct {
    const char *kw;
    int section;
  } kWords[] = {{"free", kFree}, {"int", kInt}, {"gin", kGin}, {"slb", kSlb}, {"sub", kSub}};
  for (const auto &w : kWords)
    if (zqi_isKeyword(cur, w.kw)) {
      r.section = w.section;
      return true;
    }
  if (!zqi_isKeyword(cur, "end")) return false;
  r.end_seen = true;
  r.section = kAfterEnd;
  *cur += std::strlen(*cur);
  return true;
}

int line_start(TvfReader &r, const char **cur) {
  char name[ZQI_LP_TOKEN_MAX + 1];
  bool too_long = false;
  if (r.section == kStart || r.section == kTitle) {
    const bool max = zqi_isKeyword(cur, "max[imize]");
    if (max || zqi_isKeyword(cur, "min[imize]")) {
      r.sense = max ? -1 : 1;
      r.section = kObjective;
      zqi_isRowname(cur, ')', name, nullptr, &too_long);
    } else if (zqi_isKeyword(cur, "title")) {
      r.section = kTitle;
    }
  } else if (r.section == kObjective) {
    if (subject_to(cur)) {
      if (int rc = zqi_store_objective(&r.ctx, &r.row, r.sense)) return rc;
      zqi_row_reset(&r.row);
      r.section = kConstraints;
      r.row.row_named = zqi_isRowname(cur, ')', r.row.rowname, nullptr, &too_long);
    } else {
      zqi_isRowname(cur, ')', name, nullptr, &too_long);
    }
  } else if (!entry_keyword(r, cur)) {
    if (r.section == kConstraints && zqi_isRowname(cur, ')', name, nullptr, &too_long)) {
      std::memcpy(r.row.rowname, name, sizeof name);
      r.row.row_named = true;
    }
    if (r.section == kAfterEnd) *cur += std::strlen(*cur);
  }
  return too_long ? ZQERR_ERROR_IN_INPUT : 0;
}

// One FREE, INT, GIN, SLB or SUB entry.
int entry(TvfReader &r, const char **cur) {
  if (!zqi_isColname(*cur, kTvfNames.start_extra)) return ZQERR_ERROR_IN_INPUT;
  const char *before = *cur;
  const int col = zqi_readColname(&r.ctx, cur, false, kTvfNames.terminators);
  if (col == -2 || *cur == before) return ZQERR_ERROR_IN_INPUT;
  if (col < 0) {
    if (r.section == kFree || r.section == kSlb || r.section == kSub) {
      const char *kind = r.section == kFree ? "FREE" : r.section == kSlb ? "SLB" : "SUB";
      if (r.verbosity >= 2) std::printf("\n%s: Ignoring unknown variable at line %d.", kind, r.lines);
      *cur += std::strlen(*cur);
      return 0;
    }
    if (r.section == kInt) r.say("\nINT: Ignoring unknown variable at line %d.", r.lines);
    r.section = kEntryDone;
    return 0;
  }
  int rc = 0;
  if (r.section == kFree) {
    rc = zqi_putBoundByIndex(&r.ctx, col, 3, 1e30);
  } else if (r.section == kInt) {
    zqi_putBoundByIndex(&r.ctx, col, 0, 0.0);
    zqi_putBoundByIndex(&r.ctx, col, 1, 1.0);
    rc = zqi_changeVarTypeByIndex(&r.ctx, col, 'B');
  } else if (r.section == kGin) {
    rc = zqi_addProblem(&r.ctx);
    if (!rc) rc = zqi_changeVarTypeByIndex(&r.ctx, col, 'I');
  } else {
    while (zqi_isWhite(**cur)) ++*cur;
    double v = 0;
    if (!zqi_isValue(*cur) || !zqi_readValue(cur, &v, nullptr)) return ZQERR_ERROR_IN_INPUT;
    rc = zqi_putBoundByIndex(&r.ctx, col, r.section == kSlb ? 0 : 1, v);
  }
  while (zqi_isWhite(**cur)) ++*cur;
  r.section = kEntryDone;
  return rc;
}

int read_tokens(TvfReader &r, const char **cur) {
  while (**cur) {
    const char *before = *cur;
    int rc = 0;
    switch (r.section) {
      case kEntryDone:
      case kStart:
        if (r.verbosity >= 2) std::printf("\nUnexpected or missing token. Invalid TARVO format. ");
        return ZQERR_ERROR_IN_INPUT;
      case kTitle:
        if (!r.model->title && !r.have_title) {
          r.title = *cur;
          r.have_title = true;
        }
        *cur += std::strlen(*cur);
        break;
      case kObjective:
        rc = zqi_read_objective_terms(&r.ctx, &r.row, cur, kTvfNames);
        break;
      case kConstraints:
        rc = zqi_read_constraint_terms(&r.ctx, &r.row, cur, kTvfNames);
        break;
      case kAfterEnd:
        *cur += std::strlen(*cur);
        break;
      default:
        rc = entry(r, cur);
        break;
    }
    if (rc) return rc;
    if (**cur && *cur == before) return ZQERR_ERROR_IN_INPUT;
  }
  return 0;
}

int read_line(TvfReader &r, char *line) {
  const char *cur = line;
  while (zqi_isWhite(*cur)) ++cur;
  if (char *comment = std::strchr(line, '!')) *comment = '\0';
  if (int rc = line_start(r, &cur)) return rc;
  while (zqi_isWhite(*cur)) ++cur;
  char *rest = const_cast<char *>(cur);
  const bool raw = r.section == kSlb || r.section == kSub;
  const bool strict = r.section == kObjective || r.section == kConstraints;
  if (!zqi_normalize(rest, raw, strict)) return ZQERR_ERROR_IN_INPUT;
  if (!*rest) return 0;
  const char *p = rest;
  return read_tokens(r, &p);
}

int read_lines(TvfReader &r, LineSource &src) {
  char line[ZQI_LP_LINE_BUF];
  bool too_long = false;
  while (src.next(line, &too_long)) {
    // This format takes 1023 characters and the line feed.
    if (std::strlen(line) >= ZQI_LP_LINE_BUF - 1) {
      too_long = true;
      break;
    }
    ++r.lines;
    if (int rc = read_line(r, line)) return rc;
  }
  if (too_long) {
    ++r.lines;
    r.say("\nLimit of %d chars per line exceeded.", 1024);
    return ZQERR_BAD_MPS_FILE;
  }
  if (r.lines == 0 || r.ctx.ncols == 0) return ZQERR_BAD_MPS_FILE;
  return 0;
}

int finish(TvfReader &r, const char *title, double t0) {
  if (r.verbosity >= 2 && !r.end_seen) std::printf("\nMissing token 'END'");
  if (r.verbosity >= 2)
    ZQlogmod(r.model, ZQI_max_printlevel(r.model),
             "\nProcessed %d lines in TARVO format (%.2f secs).\n", r.lines, ZQgetTic() - t0);
  const char *t = r.have_title ? r.title.c_str() : title;
  return ZQtransposeModel(r.model, &r.ctx, TransposeOptions{t, false, false});
}

int read_source(ZQmodel *model, LineSource &src, const char *title) {
  TvfReader r{};
  r.model = model;
  r.section = kStart;
  r.sense = 1;
  zqi_row_reset(&r.row);
  if (int rc = zqi_reader_verbosity(model, &r.verbosity)) return rc;
  io_clear_file_error(model);
  const double t0 = ZQgetTic();
  int rc = zqi_open_context(&r.ctx, model);
  if (!rc) rc = read_lines(r, src);
  if (!rc) rc = finish(r, title, t0);
  zqi_close_context(&r.ctx);
  if (rc) {
    char text[64];
    std::snprintf(text, sizeof text, "Error at line %d.", r.lines);
    io_set_file_error(model, r.lines, text);
    if (r.verbosity >= 2) std::printf("\n%s", text);
  }
  std::fflush(stdout);
  return rc;
}

int check_empty(ZQmodel *model) {
  if (model->ncons > 0 || model->nvars > 0) return ZQERR_MODEL_ALREADY_LOADED;
  return 0;
}

}  // namespace

namespace {

// A read from a file (mode 0: through the buffered stream, or the C
// library's input when `plain`) or from text in memory (mode 1).
int read_tvf(ZQmodel *model, int mode, const char *path_or_text, long long length, bool plain) {
  if (!model || (!path_or_text && (mode == 0 || length > 0))) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = check_empty(model)) return model_fail(model, rc);
  try {
    LineSource src;
    src.env = model->env;
    int rc = 0;
    if (mode == 0) {
      if (plain)
        src.plain = std::fopen(path_or_text, "r");
      else
        src.stream = zqs_fopen(model->env, path_or_text, "r");
      if (!src.plain && !src.stream) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
      // Closed on every way out, a memory failure too.
      struct Closer {
        LineSource &s;
        ~Closer() {
          if (s.plain) std::fclose(s.plain);
          if (s.stream) zqs_fclose(s.env, s.stream);
        }
      } closer{src};
      io_break_path_name(path_or_text, model->file_lastdir, model->file_name, model->file_dir);
      rc = read_source(model, src, path_or_text);
    } else if (length <= 0) {
      int verbosity = 0;
      zqi_reader_verbosity(model, &verbosity);
      if (verbosity >= 2) std::printf("\nTVF stream is too short.");
      rc = ZQERR_BAD_MPS_FILE;
    } else {
      src.text = path_or_text;
      src.length = length;
      char title[64];
      std::snprintf(title, sizeof title, "stream_%p", static_cast<const void *>(path_or_text));
      rc = read_source(model, src, title);
    }
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

}  // namespace

int zqi_readTVFFile(ZQmodel *model, int mode, const char *path_or_text, long long length) {
  return read_tvf(model, mode, path_or_text, length, false);
}

int zqi_readTVFFilePlain(ZQmodel *model, int mode, const char *path_or_text, long long length) {
  return read_tvf(model, mode, path_or_text, length, true);
}

extern "C" ZQ_API int ZQreadTARVOFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQlogmod(model, ZQI_max_printlevel(model), "\nReading %s in TARVO format", path);
  int mode = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_COPY_MODE, &mode)) return rc;
  if (mode & kGrammarReaderBit) return ZQreadTARVOFileX(model, path);
  return zqi_readTVFFile(model, 0, path, -1);
}

extern "C" ZQ_API int ZQreadTARVOStream(ZQmodel *model, const char *text, int length) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQlogmod(model, ZQI_max_printlevel(model), "\nReading from stream at 0x%p in TARVO format",
           static_cast<const void *>(text));
  return zqi_readTVFFile(model, 1, text, length);
}
