// Buffered line reader of the time, stoc and block-structure files. The
// file is read in chunks of SP_LINE_CHUNK bytes and lines are found in place
// in the chunk; the incomplete line at the end of a chunk is read again with
// the next one, and a last line without a newline still counts. Only the
// first SP_LINE_TEXT characters of a line are copied into the line record;
// the record says when more than that (trailing blanks aside) was cut, so a
// reader can refuse such a line rather than read a shortened one.
#include "io/time_file_lines.h"

#include <cstring>

#include "tarvo.h"

namespace {

constexpr const char *kDelims = " \t";

bool white(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the next chunk, first stepping back over the incomplete line that
// ended the previous one.
void refill(FILE *fp, SPLineReader *r) {
  const size_t back = r->chunkLen > r->nextOff ? r->chunkLen - r->nextOff : 0;
  if (back > 0) std::fseek(fp, -static_cast<long>(back), SEEK_CUR);
  r->chunkLen = std::fread(r->buffer, 1, SP_LINE_CHUNK, fp);
  r->buffer[r->chunkLen] = '\0';
  r->curOff = r->nextOff = 0;
}

char *find_newline(SPLineReader *r, size_t start) {
  if (start >= r->chunkLen) return nullptr;
  return static_cast<char *>(std::memchr(r->buffer + start, '\n', r->chunkLen - start));
}

// Copies the line [start, newline) into the record.
void take_line(SPLineReader *r, SPLine *line, size_t start, char *nl) {
  const size_t end = static_cast<size_t>(nl - r->buffer);
  r->curOff = start;
  r->nextOff = end + 1;
  r->cursor = nl;
  line->start = r->buffer + start;
  line->length = end - start;
  const size_t copy = line->length < SP_LINE_TEXT ? line->length : SP_LINE_TEXT;
  std::memcpy(line->text, line->start, copy);
  if (copy > 0 && copy == line->length && line->text[copy - 1] == '\r') line->text[copy - 1] = ' ';
  line->text[copy] = '\0';
  std::memcpy(line->original, line->text, copy + 1);
  size_t used = line->length;
  while (used > 0 && white(line->start[used - 1])) --used;
  line->overLong = used > SP_LINE_TEXT;
  for (char *&t : line->tokens) t = nullptr;
  line->tokenCount = 0;
  ++r->lineNumber;
}

bool skipped(const SPLine &line) {
  if (line.length > 0 && line.start[0] == '*') return true;
  for (size_t k = 0; k < line.length; ++k)
    if (!white(line.start[k])) return false;
  return true;
}

// Cuts up to `keep` tokens; the count stops at `most`.
void split(SPLine *line, int keep, int most) {
  for (int k = 0; k < keep; ++k) line->tokens[k] = nullptr;
  line->tokenCount = 0;
  char *p = line->text;
  int found = 0;
  while (found < keep) {
    p += std::strspn(p, kDelims);
    if (!*p) break;
    line->tokens[found++] = p;
    p += std::strcspn(p, kDelims);
    if (!*p) break;
    *p++ = '\0';
  }
  line->tokenCount = found < most ? found : most;
}

bool prefix(const char *token, const char *word) {
  return std::strncmp(token, word, std::strlen(word)) == 0;
}

}  // namespace

void XSPIO_resetReader(SPLineReader *reader) {
  char *buffer = reader->buffer;
  *reader = SPLineReader{};
  reader->buffer = buffer;
}

int XSPIO_getLine(FILE *fp, SPLineReader *r, SPLine *line) {
  for (;;) {
    bool refilled = false;
    size_t start = r->nextOff;
    if (!r->cursor) {
      refill(fp, r);
      refilled = true;
      start = 0;
    }
    char *nl = find_newline(r, start);
    // A last line without a newline gets one (the chunk is short then, so
    // the newline and the terminator fit).
    if (!nl && r->chunkLen > start && std::feof(fp) && r->chunkLen < SP_LINE_CHUNK) {
      r->buffer[r->chunkLen++] = '\n';
      r->buffer[r->chunkLen] = '\0';
      nl = r->buffer + r->chunkLen - 1;
    }
    if (!nl) {
      r->cursor = nullptr;
      if (refilled) return 0;  // end of input (or a line longer than a chunk)
      continue;
    }
    take_line(r, line, start, nl);
    if (!skipped(*line)) return 0;
  }
}

int XSPIO_getStageTokens(SPLine *line) {
  split(line, 3, 2);
  return 0;
}

int XSPIO_getStocTokens(SPLine *line) {
  split(line, SP_LINE_TOKENS, 5);
  return 0;
}

int XSPIO_getStageSize(FILE *fp, SPLineReader *r, SPLine *line, SPTimeSizes *sizes) {
  enum { NONE, ROWS, COLS, PERIODS, SPARS } section = NONE;
  *sizes = SPTimeSizes{};
  for (XSPIO_getLine(fp, r, line); r->cursor; XSPIO_getLine(fp, r, line)) {
    const bool column1 = line->text[0] != ' ' && line->text[0] != '\t';
    XSPIO_getStageTokens(line);
    const char *t0 = sp_token(*line, 0);
    const bool two = line->tokens[1] != nullptr;
    if (column1) {
      if (prefix(t0, "ROWS")) section = ROWS;
      else if (prefix(t0, "COLS") || prefix(t0, "COLUMNS")) section = COLS;
      else if (prefix(t0, "PERIODS")) section = PERIODS;
      else if (prefix(t0, "SP") || prefix(t0, "SV")) section = SPARS;
      else if (prefix(t0, "ENDATA")) section = NONE;
    }
    switch (section) {
      case PERIODS:
        if (std::strcmp(t0, "PERIODS") != 0) ++sizes->periods;
        else if (two && prefix(line->tokens[1], "EXPLICIT")) sizes->explicitForm = 1;
        break;
      case ROWS:
      case COLS:
        if (!sizes->explicitForm) return ZQERR_SP_TIME_FILE_MODEL_ERROR;
        if (two) ++(section == ROWS ? sizes->rows : sizes->cols);
        break;
      case SPARS:
        if (two) ++sizes->spars;
        break;
      default:
        break;
    }
  }
  std::rewind(fp);
  XSPIO_resetReader(r);
  return 0;
}
