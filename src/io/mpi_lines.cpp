// Lines and tokens of the instruction-list (MPI) format: whole-file input,
// comment and blank-line filtering, tokens and operand texts.
#include "io/mpi_lines.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/stream.h"
#include "tarvo.h"

namespace {

// Loads a whole file into one string, cuts it into numbered content lines and breaks those into
// tokens and numbers. The file is read once by mpi_read_lines, and the parsing helpers keep no
// state, so both passes can walk the same lines. A path ending in .gz in either letter case, with
// at least one character before the dot, goes through the library stream; other paths go through
// the C library.
bool gz_path(const char *path) {
  const size_t n = std::strlen(path);
  return n >= 4 && path[n - 3] == '.' &&
         std::tolower(static_cast<unsigned char>(path[n - 2])) == 'g' &&
         std::tolower(static_cast<unsigned char>(path[n - 1])) == 'z';
}

int read_all(ZQenv *env, const char *path, std::string &text) {
  char buf[65536];
  if (gz_path(path)) {
    zqstream *s = zqs_fopen(env, path, "r");
    if (!s) return ZQERR_CANNOT_OPEN_FILE;
    int got;
    while ((got = zqs_fread(env, s, buf, sizeof buf)) > 0)
      text.append(buf, static_cast<size_t>(got));
    // Both the end of the data and a failed read leave the loop, so the stream's error state tells
    // them apart; it has to be fetched before the stream is closed.
    const bool bad = zqs_ioerr(s);
    zqs_fclose(env, s);
    return bad ? ZQERR_CANNOT_OPEN_FILE : 0;
  }
  std::FILE *f = std::fopen(path, "r");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  std::fclose(f);
  return 0;
}

bool blank(const std::string &s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

int mpi_read_lines(ZQenv *env, const char *path, std::vector<MpiLine> &lines) {
  std::string text;
  if (int rc = read_all(env, path, text)) return rc;
  int number = 0;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    // Counted before the filter below, so skipped lines still advance the number used in error
    // reports.
    ++number;
    if (!line.empty() && line.back() == '\r') line.back() = ' ';
    if (blank(line) || line[0] == '*' || line[0] == '%' || line[0] == '!') continue;
    lines.push_back({number, std::move(line)});
  }
  return 0;
}

MpiTokens mpi_tokens(const std::string &line) {
  MpiTokens t;
  size_t at = 0;
  int seen = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (seen < 7) t.tok.push_back(line.substr(at, end - at));
    ++seen;
    at = end;
  }
  // A line of eight tokens keeps seven in tok but reports a count of 6, so tok.size() and count
  // can differ.
  t.count = seen >= 7 ? 6 : seen;
  return t;
}

double mpi_real(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

bool mpi_integer(const std::string &text, long long *value) {
  const double r = std::strtod(text.c_str(), nullptr);
  const long long i = std::strtoll(text.c_str(), nullptr, 10);
  // Texts such as nan or inf also fail here, since strtoll gives 0 for them, and *value is then
  // left untouched.
  if (static_cast<double>(i) != r) return false;
  *value = i;
  return true;
}

bool mpi_prefix(const std::string &token, const char *keyword) {
  return token.compare(0, std::strlen(keyword), keyword) == 0;
}
