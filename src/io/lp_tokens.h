// Token routines of the algebraic model formats (the LP format and the
// library's text model format): character classes, the keyword matcher with
// optional parts, the row-name splitter, the line reader over text in
// memory, line normalisation, and the readers of relations, numbers and
// signed infinities. Also the whole-file reader that hands a model file to
// the in-memory readers. The routines keep no state of their own.
#pragma once

#include "tarvo/base.h"

// Longest name and number text the readers take (longer ones are refused).
constexpr int ZQI_LP_TOKEN_MAX = 255;
// Line buffer of the readers: 1024 characters, a line feed and a zero.
constexpr int ZQI_LP_LINE_BUF = 1026;

// Character classes.
bool zqi_isWhite(int c);   // tab, line feed, carriage return, space
bool zqi_isWhite2(int c);  // white space or ';'
bool zqi_isSense(const char *cur);
bool zqi_isValue(const char *cur);
// An ASCII letter or one of `extra`; false at the end of the text.
bool zqi_isColname(const char *cur, const char *extra);

// Matches `keyword` (lower case, bracketed parts optional, longest prefix of
// each bracket without backtracking) at *cur; the text must end or go on with
// white space or a relation character. Moves *cur past it on a match.
bool zqi_isKeyword(const char **cur, const char *keyword);

// Splits off a row name ending at `delim` (the last run of non-blank
// characters before the first delimiter of the rest of the line). Returns
// true with the name in `name` (ZQI_LP_TOKEN_MAX + 1 bytes) and *cur past the
// delimiter; with only blanks before the delimiter *cur moves past it and the
// result is false. *too_long is set (and the result is false) when the name
// exceeds ZQI_LP_TOKEN_MAX characters.
bool zqi_isRowname(const char **cur, char delim, char *name, int *counter, bool *too_long);

// Reads the next line of an in-memory text into `buf` (ZQI_LP_LINE_BUF bytes)
// and advances *consumed. Null at the end of the text, and null when the line
// holds more than `limit` characters without reaching a line feed or the end
// (*too_long is then set).
char *zqi_sgets(char *buf, int limit, const char *text, long long length, long long *consumed,
                bool *too_long);

// Relation at the cursor ('<', '=' or '>'); the cursor must show one.
char zqi_readSense(const char **cur);
// Number at the cursor (a lone sign or point reads as a unit). Returns false
// when the number text exceeds ZQI_LP_TOKEN_MAX characters. *had_digits tells
// whether the text held digits (may be null).
bool zqi_readValue(const char **cur, double *value, bool *had_digits);
bool zqi_isFree(const char *cur);
bool zqi_isInfinity(const char *cur);
double zqi_readInfinity(const char **cur);

// Normalises a line in place: white space survives only before a blank
// keeper (and not before '.' followed by a number start); every run of signs
// becomes one sign. When `strict` is set, a blank that would join a number or
// name to a following number ("2 3 x", "x1 2") makes the result false, as
// the two tokens would otherwise merge into one. With `keep_blanks` only the
// sign runs are merged.
bool zqi_normalize(char *line, bool keep_blanks, bool strict);

// Reads a whole file (plain or gzip, through the buffered stream) into a new
// zero-terminated text (free with std::free) of *length characters. One
// bounded pass with a 64-bit count: 2002 when the file cannot be opened,
// 2001 when memory runs out or the text would exceed `max_length`.
int zqi_file2str(ZQenv *env, const char *path, char **text, long long *length,
                 long long max_length);
