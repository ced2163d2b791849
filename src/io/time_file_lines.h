// Line services of the time and block-structure files: the next line that is
// neither blank nor a '*' comment, its first three fields, and the pre-scan
// that counts the period, row and column lines of a file.
#pragma once

#include <cstdio>
#include <string>

// One line delivered by tf_get_line.
struct tf_line {
  std::string text;  // the line, at most 255 characters, carriage returns as blanks
  int number = 0;    // physical line number (comments and blank lines counted)
  bool eof = false;  // true when no further line exists (text keeps the last line)
};

// Reads the next significant line of the file into line.
void tf_get_line(FILE *fp, tf_line *line);

// Splits a line at blanks and tabs into at most three fields; returns the
// number of fields found (missing ones are empty).
int tf_get_tokens(const std::string &text, std::string fields[3]);

// True for a section header (a line that does not begin with a blank or tab).
bool tf_is_header(const std::string &text);

// Counts of the pre-scan.
struct tf_counts {
  int periods = 0;        // data lines of the PERIODS section
  int rows = 0;           // lines with at least two fields in ROWS sections
  int cols = 0;           // lines with at least two fields in COLUMNS sections
  int stoch = 0;          // data lines of SPARS and SVARS sections
  bool explicit_form = false;  // the PERIODS line says EXPLICIT
};

// Pre-scans the whole file and positions it at its start again. A ROWS or
// COLUMNS section in a file that is not in the EXPLICIT form gives 2302.
int tf_get_stage_size(FILE *fp, tf_counts *counts, tf_line *last);
