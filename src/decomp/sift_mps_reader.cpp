// The sifting solve's MPS cursors. Blocks of 100 bytes are completed to the
// end of their last line (at most 103 more characters), so a cursor holds
// only whole lines. A field is a run of characters above the space; spaces
// separate fields and any other control character ends the fields of its
// line. Format errors give the section's code and the number of lines
// before the offending one. Names over 29 characters, over-long line tails
// and row names that ROWS does not declare are refused, not cut or guessed.
#include "decomp/sift_mps_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr size_t kBlockBytes = 100;      // bytes read per block
constexpr int kCompletionLimit = 103;    // characters read to finish a block's last line
constexpr size_t kFieldLimit = 29;       // characters of one field
// This must not exceed the size of mps_line::field, which is 6. A line with more fields still gets
// its full count, so callers can refuse it.
constexpr int kFieldsKept = 6;

// Called after leading spaces are skipped, so an indented '*' also marks a comment line.
bool is_blank_start(char c) { return c == '\n' || c == '\r' || c == '*'; }

// Splits one line (without its newline) into fields.
void split_fields(const char *p, const char *end, mps_line *line) {
  // Only the count is reset; strings from an earlier line stay in field[], so an entry at or
  // beyond count is stale and must not be read.
  line->count = 0;
  line->too_long = false;
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    // The cast keeps bytes above 127 from comparing as negative where char is signed, which would
    // end the line early.
    if (p >= end || static_cast<unsigned char>(*p) < 33) return;
    const char *s = p;
    while (p < end && static_cast<unsigned char>(*p) > 32) ++p;
    // 29 characters pass and 30 set the flag. The field is still stored whole; refusing it is left
    // to the section readers.
    if (static_cast<size_t>(p - s) > kFieldLimit) line->too_long = true;
    if (line->count < kFieldsKept) line->field[line->count].assign(s, p);
    ++line->count;
    if (p < end && *p != ' ') return;  // a tab or other control character ends the fields
  }
}

double num(const std::string &s) { return std::atof(s.c_str()); }

void set_error_line(const DataBlock *r, int64_t *error_line) {
  // lineCount already includes the offending line, hence the minus one: an error on the third
  // counted line reports 2.
  if (error_line) *error_line = r->lineCount - 1;
}

// The section's format code with the error line set.
int format_error(const DataBlock *r, int code, int64_t *error_line) {
  set_error_line(r, error_line);
  return code;
}

}  // namespace

int ZQIreadBlockOfLines(DataBlock *r) {
  r->tail_overlong = false;
  // atEnd is set when the last block is loaded, not when it is used up. sift_next_line asks for a
  // block only after consuming the current one, so the last lines are still delivered.
  if (r->atEnd) {
    r->block.clear();
    r->blockLength = r->position = 0;
    return ZQERR_READ_PAST_EOF;
  }
  char buf[kBlockBytes];
  const size_t got = std::fread(buf, 1, kBlockBytes, r->file);
  r->block.assign(buf, got);
  // feof is raised only by a read that runs into the end. A file of exactly 100 bytes ending in a
  // newline therefore needs a second call, which gets nothing and yields a block holding one blank
  // line.
  if (std::feof(r->file) || got == 0) {  // the end, or a read error taken as the end
    r->atEnd = 1;
    // Every block must end in a newline, because sift_next_line uses the result of its memchr
    // without a null test.
    if (r->block.empty() || r->block.back() != '\n') r->block.push_back('\n');
  } else if (r->block.back() != '\n') {
    // The tail past the completion limit is dropped and the line marked,
    // so the reader that meets the line refuses it with its own code.
    int extra = 0, c = 0;
    // The loop runs on to the newline even past the limit, so the next block starts at the
    // beginning of a line. A block thus holds at most 100 + 103 + 1 = 204 characters.
    while ((c = std::fgetc(r->file)) != EOF && c != '\n')
      if (++extra <= kCompletionLimit) r->block.push_back(static_cast<char>(c));
    r->tail_overlong = extra > kCompletionLimit;
    r->block.push_back('\n');
    if (c == EOF) r->atEnd = 1;
  }
  r->blockLength = static_cast<int>(r->block.size());
  r->position = 0;
  return 0;
}

int sift_next_line(DataBlock *r, mps_line *line, bool count_blank, int overlong_code) {
  for (;;) {
    if (r->position >= r->blockLength)
      if (int rc = ZQIreadBlockOfLines(r)) return rc;
    const char *base = r->block.data();
    const char *p = base + r->position;
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', r->blockLength - r->position));
    r->position = static_cast<int>(nl - base) + 1;
    // Only the last line of a block can have been cut, so the mark applies once the position has
    // reached the block's end.
    const bool cut = r->tail_overlong && r->position >= r->blockLength;
    // ROWS skips tabs and carriage returns at the start of a line as well.
    while (p < nl && (*p == ' ' || (!count_blank && (*p == '\t' || *p == '\r')))) ++p;
    const bool blank = p == nl || is_blank_start(*p);
    // A cut line is not skipped even if it looks blank or is a comment, so a non-zero
    // overlong_code refuses it too.
    if (blank && !cut) {
      // Without count_blank, comment lines still count but empty ones do not, which shifts the
      // error lines reported for ROWS.
      if (count_blank || (p < nl && *p == '*')) ++r->lineCount;
      continue;
    }
    ++r->lineCount;
    // This returns before the split, so the line still holds its previous fields, while lineCount
    // already covers the refused line as format_error expects.
    if (cut && overlong_code) return overlong_code;
    split_fields(p, nl, line);
    // Reached when the first character is a control character, such as a leading tab in the
    // sections that do not skip tabs. The line has been counted but has no fields.
    if (line->count == 0) continue;
    return 0;
  }
}

int sift_skip_to(DataBlock *r, const char *header) {
  mps_line line;
  for (;;) {
    // An over-long line ahead of the header gives the same code as reaching the end of the file.
    if (int rc = sift_next_line(r, &line, true, ZQERR_READ_PAST_EOF)) return rc;
    if (line.field[0] == header) return 0;
  }
}

int ZQIcheckForMandatoryTags(const char *path) {
  FILE *f = std::fopen(path, "r");
  if (!f) {
    std::printf("MPS file not found\n");
    return ZQERR_CANNOT_OPEN_FILE;
  }
  struct tag {
    const char *label, *name;
    size_t prefix;  // characters compared (0: the whole field)
    int code;
  };
  const tag tags[] = {{"ROWS", "ROWS", 0, ZQERR_MISSING_ROWS_TAG},
                      {"COLUMNS", "COLUMNS", 0, ZQERR_MISSING_COLUMNS_TAG},
                      {"RHS", "RHS", 3, ZQERR_MISSING_RHS_TAG},
                      {"ENDATA", "ENDATA", 0, ZQERR_MISSING_ENDATA_TAG}};
  DataBlock r;
  r.file = f;
  mps_line line;
  int rc = 0;
  // One cursor serves all the tags, so each search starts after the line that matched the previous
  // tag. The tags must therefore appear in this order, and other lines, such as a BOUNDS section
  // before ENDATA, are passed over.
  for (const tag &t : tags) {
    std::printf("Checking for %s tag\n", t.label);
    for (;;) {
      // With overlong_code 0 a cut line is read as it stands, so a non-zero result here means the
      // file ended before the tag was found.
      if (sift_next_line(&r, &line, true, 0)) {
        rc = t.code;
        break;
      }
      const std::string &f0 = line.field[0];
      if (t.prefix ? f0.compare(0, t.prefix, t.name) == 0 : f0 == t.name) break;
    }
    if (rc) break;
  }
  std::fclose(f);
  return rc;
}

int ZQIgetConstraintInfoFromMpsFile(DataBlock *r, sift_rows *rows, int64_t *error_line) {
  if (int rc = sift_skip_to(r, "ROWS")) return rc;
  mps_line line;
  bool have_objective = false;
  for (;;) {
    if (int rc = sift_next_line(r, &line, false, ZQERR_EXTRA_VALUE_ROWS))
      return rc == ZQERR_READ_PAST_EOF ? rc : format_error(r, rc, error_line);
    // Tested before the field counts, since a header of one field would be refused as a missing
    // value. The cursor is left just past it, where ZQIgetNoOfColumns starts.
    if (line.field[0] == "COLUMNS") return 0;
    if (line.count > 2 || line.too_long) return format_error(r, ZQERR_EXTRA_VALUE_ROWS, error_line);
    if (line.count < 2) return format_error(r, ZQERR_MISSING_VALUE_ROWS, error_line);
    // The objective row gets no position. With N COST, L R1, G R2 the index holds R1 = 0 and R2 =
    // 1, matching names, types and the right-hand sides.
    if (line.field[0] == "N") {
      if (have_objective) return ZQERR_MULTIPLE_OBJECTIVE_ROWS;
      have_objective = true;
      rows->objective = line.field[1];
      continue;
    }
    rows->index.emplace(line.field[1], static_cast<int>(rows->names.size()));
    rows->names.push_back(line.field[1]);
    rows->types.push_back(line.field[0][0]);
    if (line.field[0][0] == 'E') ++rows->n_e_rows;
  }
}

namespace {

// Checks a COLUMNS line: fields, lengths and declared rows.
int check_column_line(const DataBlock *r, const mps_line &line, const sift_rows &rows,
                      int64_t *error_line) {
  // A valid line is a column name with one or two row/value pairs, so only 3 or 5 fields pass; 4
  // means a row name without its value.
  if (line.count >= 6 || line.too_long)
    return format_error(r, ZQERR_EXTRA_VALUE_COLUMNS, error_line);
  if (line.count < 3 || line.count == 4)
    return format_error(r, ZQERR_MISSING_VALUE_COLUMNS, error_line);
  for (int k = 1; k < line.count; k += 2)
    if (line.field[k] != rows.objective && !rows.index.count(line.field[k])) {
      if (r->log_model)
        ZQlogmod(r->log_model, 1, "\nRow '%s' of column '%s' is not in ROWS",
                 line.field[k].c_str(), line.field[0].c_str());
      return format_error(r, ZQERR_MISSING_VALUE_COLUMNS, error_line);
    }
  return 0;
}

}  // namespace

// A column is a run of consecutive lines with the same first field. The lines X1 COST 2 R1 1, then
// X1 R2 4, then X2 R1 3 give 2 columns, 3 nonzeros and a largest cost of 2.
// ZQIgetNextColumnFromMpsFile splits columns by the same rule, so both passes number them alike.
int ZQIgetNoOfColumns(DataBlock *r, const sift_rows &rows, int64_t *n_cols, int64_t *n_nonzeros,
                      double *max_abs_cost, int64_t *error_line) {
  *n_cols = *n_nonzeros = 0;
  *max_abs_cost = 0.0;
  mps_line line;
  std::string current;
  double cost = 0.0;
  bool open = false;
  auto close_column = [&] {
    if (open) *max_abs_cost = std::max(*max_abs_cost, std::fabs(cost));
  };
  for (;;) {
    if (int rc = sift_next_line(r, &line, true, ZQERR_EXTRA_VALUE_COLUMNS))
      return rc == ZQERR_READ_PAST_EOF ? rc : format_error(r, rc, error_line);
    if (line.field[0] == "RHS") break;
    if (int rc = check_column_line(r, line, rows, error_line)) return rc;
    if (!open || line.field[0] != current) {
      close_column();
      current = line.field[0];
      cost = 0.0;
      open = true;
      ++*n_cols;
    }
    for (int k = 1; k < line.count; k += 2) {
      // A later cost entry replaces an earlier one, so the maximum is taken only when the column
      // closes. Other entries count as nonzeros whatever their value.
      if (line.field[k] == rows.objective) cost = num(line.field[k + 1]);
      else ++*n_nonzeros;
    }
  }
  // No following name closes the last column, so its cost would otherwise be missed.
  close_column();
  return 0;
}

int ZQIgetRhsInfoFromMpsFile(DataBlock *r, const sift_rows &rows, std::vector<double> *rhs,
                             double *objective_constant, int *bounds_flag, int64_t *error_line) {
  // Rows that the section does not mention keep a right-hand side of 0.
  rhs->assign(rows.names.size(), 0.0);
  *objective_constant = 0.0;
  mps_line line;
  for (;;) {
    if (int rc = sift_next_line(r, &line, true, ZQERR_EXTRA_VALUE_RHS))
      return rc == ZQERR_READ_PAST_EOF ? rc : format_error(r, rc, error_line);
    if (line.field[0] == "BOUNDS" || line.field[0] == "ENDATA") {
      *bounds_flag = line.field[0] == "BOUNDS";
      return 0;
    }
    if (line.count >= 6 || line.too_long) return format_error(r, ZQERR_EXTRA_VALUE_RHS, error_line);
    if (line.count < 3 || line.count == 4)
      return format_error(r, ZQERR_MISSING_VALUE_RHS, error_line);
    for (int k = 1; k < line.count; k += 2) {
      const std::string &row = line.field[k];
      // The objective's entry is stored with its sign reversed: COST 5 gives a constant of -5.
      if (row == rows.objective) {
        *objective_constant = -num(line.field[k + 1]);
        continue;
      }
      auto it = rows.index.find(row);
      if (it == rows.index.end()) return format_error(r, ZQERR_MISSING_VALUE_RHS, error_line);
      (*rhs)[static_cast<size_t>(it->second)] = num(line.field[k + 1]);
    }
  }
}

namespace {

// Applies one BOUNDS line to its column's record; 0 or a format code.
int apply_bound_line(const mps_line &line, sift_bound *b) {
  // The fields are tag, set name, column and value; the set name is not examined.
  const std::string &t = line.field[0];
  const bool with_value = t == "UP" || t == "LO" || t == "FX";
  const bool without_value = t == "MI" || t == "PL" || t == "FR";
  // Unsupported tags are tested before the field counts, so they give their own code even on a
  // short line.
  if (t == "UI" || t == "LI") return ZQERR_INTEGER_VARS_IN_MPS;
  if (t == "BV") return ZQERR_BINARY_VARS_IN_MPS;
  if (t == "SC") return ZQERR_SEMICONT_VARS_IN_MPS;
  if (!with_value && !without_value) return ZQERR_UNKNOWN_BOUND_TAG;
  if (line.count < 3 || (with_value && line.count < 4)) return ZQERR_MISSING_VALUE_BOUNDS;
  if (without_value && line.count > 3) return ZQERR_EXTRA_VALUE_BOUNDS;
  const double v = with_value ? num(line.field[3]) : 0.0;
  if (t == "UP") b->upper = v;
  // The flag is only ever raised, so LO 0 leaves an earlier one standing. initial_solve reads it
  // and does not end phase 1 at once if any column has it.
  if (t == "LO") b->lower = v, b->nonzero_lower |= v != 0.0;
  if (t == "MI") b->lower = -1e30, b->nonzero_lower = true;
  if (t == "PL") b->upper = 1e30;
  if (t == "FX") b->lower = b->upper = v, b->nonzero_lower = true;
  if (t == "FR") b->lower = -1e30, b->upper = 1e30, b->nonzero_lower = true;
  return 0;
}

}  // namespace

int sift_read_bounds(DataBlock *r, std::unordered_map<std::string, sift_bound> *bounds,
                     int64_t *error_line) {
  mps_line line;
  for (;;) {
    if (int rc = sift_next_line(r, &line, true, ZQERR_EXTRA_VALUE_BOUNDS))
      return rc == ZQERR_READ_PAST_EOF ? rc : format_error(r, rc, error_line);
    if (line.field[0] == "ENDATA") return 0;
    if (line.count >= 5 || line.too_long)
      return format_error(r, ZQERR_EXTRA_VALUE_BOUNDS, error_line);
    // A line too short to name a column gets an empty name here, but apply_bound_line refuses it
    // before anything is stored.
    const std::string column = line.count >= 3 ? line.field[2] : std::string();
    // Starting from the stored record lets several lines combine: UP 10 and LO 2 give [2, 10] in
    // either order. Working on a copy leaves the table unchanged if the line is refused.
    sift_bound b = bounds->count(column) ? (*bounds)[column] : sift_bound{};
    if (int rc = apply_bound_line(line, &b)) return format_error(r, rc, error_line);
    (*bounds)[column] = b;
  }
}

// The cursor must already stand past the COLUMNS line. Callers must stop once end_flag is set,
// because the RHS line has then been consumed and another call would read right-hand sides as
// columns.
int ZQIgetNextColumnFromMpsFile(DataBlock *r, const sift_rows &rows, sift_column *col,
                                int *end_flag) {
  col->name.clear();
  col->cost = 0.0;
  col->rows.clear();
  col->values.clear();
  *end_flag = 0;
  mps_line line;
  for (;;) {
    if (r->has_pending) {
      line = r->pending;
      r->has_pending = false;
    } else if (int rc = sift_next_line(r, &line, true, ZQERR_EXTRA_VALUE_COLUMNS)) {
      return rc;
    }
    if (line.field[0] == "RHS") {
      *end_flag = 1;
      return 0;
    }
    if (!col->name.empty() && line.field[0] != col->name) {
      // Only the next column's first line shows that this one is complete, so it is parked for the
      // next call instead of being lost.
      r->pending = line;
      r->has_pending = true;
      return 0;
    }
    col->name = line.field[0];
    // Field counts are not checked again here; the two conditions keep k + 1 within the fields
    // that were read and kept.
    for (int k = 1; k + 1 < line.count && k < 5; k += 2) {
      if (line.field[k] == rows.objective) {
        col->cost = num(line.field[k + 1]);
        continue;
      }
      auto it = rows.index.find(line.field[k]);
      if (it == rows.index.end()) return ZQERR_MISSING_VALUE_COLUMNS;  // the file changed
      col->rows.push_back(it->second);
      col->values.push_back(num(line.field[k + 1]));
    }
  }
}
