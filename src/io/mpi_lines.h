// Lines and tokens of the instruction-list (MPI) format. The whole file is
// read once (gzip files through the library's stream, others through the C
// library) and split into lines kept whole, however long; the readers walk
// the lines that are neither blank nor comments, with their physical line
// numbers for error reports.
#pragma once

#include <string>
#include <vector>

struct ZQenv;

struct MpiLine {
  int number;        // physical line number, from 1
  std::string text;  // the line without its line feed (a final carriage return is a blank)
};

// Reads the file's lines that carry content: a blank line or a line with
// '*', '%' or '!' in its first column is skipped. 0 or 2002.
int mpi_read_lines(ZQenv *env, const char *path, std::vector<MpiLine> &lines);

// Splits a line at runs of blanks and tabs into at most 7 tokens.
struct MpiTokens {
  std::vector<std::string> tok;  // the tokens kept (at most 7)
  int count = 0;                 // tokens on the line, 6 when there are 7 or more
};
MpiTokens mpi_tokens(const std::string &line);

// Reading of operand texts as the format defines them.
double mpi_real(const std::string &text);
// An integer operand: its text read as a real equals its leading decimal
// integer (3 and 3.0 give 3; 3.5 and 1e2 are refused); no digits read as 0.
bool mpi_integer(const std::string &text, long long *value);
// A token beginning with `keyword` (the keyword's own length is compared).
bool mpi_prefix(const std::string &token, const char *keyword);
