// Line services of the time, stoc and block-structure files: a buffered
// reader that hands out the next line that is neither blank nor a '*'
// comment, the splitters that cut a line into its first three or six
// tokens in place, and the pre-scan that counts the period, row, column and
// stochastic-parameter lines of a time-like file. They keep no state beyond
// the reader and line records their caller owns.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

// Bytes read from the file at a time; the buffer holds one more for the
// terminator (a newline appended at the end of input always follows a
// chunk shorter than a full one).
constexpr size_t SP_LINE_CHUNK = 2621440;
constexpr size_t SP_LINE_BUFFER = SP_LINE_CHUNK + 1;
// Characters of a line the line record keeps (the text holds a terminator
// after them).
constexpr size_t SP_LINE_TEXT = 255;
constexpr int SP_LINE_TOKENS = 6;

struct SPLineReader {
  char *buffer = nullptr;   // [SP_LINE_BUFFER] one chunk of the file, caller-owned
  char *cursor = nullptr;   // newline ending the current line; null: none pending
  size_t chunkLen = 0;      // bytes read into the buffer by the last refill
  size_t nextOff = 0;       // offset of the first byte after the current line's newline
  size_t curOff = 0;        // offset where the current line starts
  int lineNumber = 0;       // physical lines taken so far, blank and comment lines included
};

// The reader with a buffer of its own (the readers' usual way to hold one).
struct SPOwnedLineReader {
  std::vector<char> storage = std::vector<char>(SP_LINE_BUFFER);
  SPLineReader reader;
  SPOwnedLineReader() { reader.buffer = storage.data(); }
  void reset() { reader = SPLineReader{}, reader.buffer = storage.data(); }
};

struct SPLine {
  char text[SP_LINE_TEXT + 1] = {};            // the line, carriage return before the newline a blank
  const char *start = nullptr;                 // its first byte in the chunk buffer
  size_t length = 0;                           // its length without the newline
  char *tokens[SP_LINE_TOKENS] = {};           // tokens cut out of text; the others null
  int tokenCount = 0;                          // tokens found (at most 2 or 5, by the splitter)
  bool overLong = false;                       // the line (trailing blanks aside) did not fit text
  char original[SP_LINE_TEXT + 1] = {};        // text as read, untouched by the splitters (error reports)
};

// Pre-scan counts of a time-like file.
struct SPTimeSizes {
  int rows = 0;      // ROWS entries
  int cols = 0;      // COLUMNS entries
  int periods = 0;   // PERIODS entries
  int explicitForm = 0;  // 1 when the PERIODS line says EXPLICIT
  int spars = 0;     // SPARS entries
};

// Next line that is neither blank nor a comment; afterwards the reader's
// cursor is null when the file held no further line. Always 0.
int XSPIO_getLine(FILE *fp, SPLineReader *reader, SPLine *line);
// Cut the line's text in place at blanks and tabs into at most three (six)
// tokens. Always 0.
int XSPIO_getStageTokens(SPLine *line);
int XSPIO_getStocTokens(SPLine *line);
// Pre-scans the whole file into `sizes` (0, or 2302 for a ROWS or COLUMNS
// section in a file that is not of the explicit form, without a rewind);
// on success the file is rewound and the reader reset.
int XSPIO_getStageSize(FILE *fp, SPLineReader *reader, SPLine *line, SPTimeSizes *sizes);
// Puts a reader back into its fresh state (the buffer stays).
void XSPIO_resetReader(SPLineReader *reader);
// Token k of the line or an empty text.
inline const char *sp_token(const SPLine &line, int k) {
  return line.tokens[k] ? line.tokens[k] : "";
}
