// MPS lines and tokens: block-wise line reading for plain and gzip files,
// the fixed-column and the free tokenizers, and small text utilities.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tarvo/base.h"

struct zqstream;

constexpr int ZQI_MPS_BLOCK = 2621440;   // bytes per block read
constexpr int ZQI_MPS_FIXED_WIDTH = 79;  // fixed lines are padded to this column

struct ZQIBlockBuffer {
  // Bytes
  char *buffer;       // ZQI_MPS_BLOCK + 2 bytes; with `whole`, the whole input
  char *line_end;     // newline of the current line; null when a new block is due
  int block_len;      // bytes held in the buffer
  // Position
  int consumed;       // offset just past the current line's newline
  int prev_consumed;  // consumed before the current line
  int lines_read;     // physical lines, comments and blanks included
  // Source
  int compressed;     // 1 when the input is a zqstream
  int at_eof;         // the file has been read to its end
  int whole;          // 1 when the buffer holds the whole input (see ZQI_HoldWholeFile)
  size_t mapped;      // bytes of a read-only mapping of the file, 0 for heap memory
};

// One line of the file. Lines are kept whole, however long: a number far
// to the right of a free-layout line must not be cut off and read as a
// shorter one.
struct ZQILine {
  // Text
  std::vector<char> store;  // backing bytes of text: line, padding, terminator
  char *text = nullptr;     // the line, tokenized in place (points into store)
  // Position in the block buffer
  const char *start = nullptr;  // start of the line
  int length = 0;               // its length without the newline
  // Tokens
  char *F[7] = {};  // token slots F1..F7, pointers into text or null
  int ntokens = 0;  // number of fields found
};

// Copies `len` bytes of a line into the line record's text, with room for
// the fixed tokenizer's padding; a carriage return before the line end
// becomes a blank. `start` and `length` are the caller's.
void ZQI_SetLineText(ZQILine *line, const char *begin, int len);

// The current line as read (a carriage return at its end as a blank), for
// error reports: taken from the block buffer, which still holds it.
std::string ZQI_LineAsRead(const ZQILine *line);

int ZQI_InitBlockBuffer(ZQIBlockBuffer *b, int compressed);
void ZQI_ResetBlockBuffer(ZQIBlockBuffer *b);
void ZQI_FreeBlockBuffer(ZQIBlockBuffer *b);

// The whole input held at once, for a reader that reads it twice: a plain
// regular file is mapped (no block reads, no copies, and its pages come in
// many at a time), a compressed stream is decompressed once into memory.
// Lines are found as the block reads find them, a line longer than a whole
// block (ZQI_MPS_BLOCK bytes without a newline) still ending the input. The
// buffer `b` must be cleared (zero bytes); on success it is ready and
// ZQI_GetLine / ZQI_GetLineGz read from it (their file arguments unused).
// Returns 1 when held, 0 when the input cannot be held this way (not a
// regular file, too large, no memory): `b` is then left cleared for
// ZQI_InitBlockBuffer.
int ZQI_HoldWholeFile(FILE *fp, ZQIBlockBuffer *b);
int ZQI_HoldWholeStream(ZQenv *env, zqstream *s, ZQIBlockBuffer *b);
// Back to the first line of a held input (its lines counted afresh).
void ZQI_RewindWhole(ZQIBlockBuffer *b);

int ZQI_GetLine(FILE *fp, ZQIBlockBuffer *b, ZQILine *line);
int ZQI_GetLineGz(ZQenv *env, zqstream *s, ZQIBlockBuffer *b, ZQILine *line);
int ZQI_GetFormattedTokens(ZQILine *line);
int ZQI_GetUnformattedTokens(ZQILine *line, unsigned int state);

// The first field of a free-layout line, without tokenizing it: its start in
// *field and its length (0 for a blank line); the text stays as it is.
int ZQI_FirstFreeField(const ZQILine *line, const char **field);

int ZQstrcmp(const char *a, const char *b);
int ZQstrncmp(const char *a, const char *b, int n);
int ZQI_IsNumber(const char *text);
char *ZQI_strrep(char *text, const char *pattern, const char *replacement);

// True when text starts with the keyword (null text never does).
bool io_starts_with(const char *text, const char *keyword);
