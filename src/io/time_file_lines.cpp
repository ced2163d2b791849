// Line reader of the time and block-structure files. Lines are read whole
// and only their first 255 characters are used; blank lines and lines that
// begin with '*' are passed over, a carriage return counts as a blank. The
// pre-scan counts what the reader must find before any storage is changed.
#include "io/time_file_lines.h"

#include <cstring>

#include "tarvo.h"

void tf_get_line(FILE *fp, tf_line *line) {
  char buf[4096];
  for (;;) {
    std::string raw;
    bool got = false;
    while (std::fgets(buf, sizeof buf, fp)) {
      got = true;
      raw += buf;
      if (!raw.empty() && raw.back() == '\n') break;
    }
    if (!got) {
      line->eof = true;  // the text of the line read last stays
      return;
    }
    ++line->number;
    while (!raw.empty() && raw.back() == '\n') raw.pop_back();
    for (char &c : raw)
      if (c == '\r') c = ' ';
    if (raw.size() > 255) raw.resize(255);
    if (raw.empty() || raw[0] == '*' || raw.find_first_not_of(" \t") == std::string::npos) continue;
    line->text = raw;
    line->eof = false;
    return;
  }
}

int tf_get_tokens(const std::string &text, std::string fields[3]) {
  int n = 0;
  size_t p = 0;
  for (int k = 0; k < 3; ++k) fields[k].clear();
  while (n < 3) {
    p = text.find_first_not_of(" \t", p);
    if (p == std::string::npos) break;
    const size_t e = text.find_first_of(" \t", p);
    fields[n++] = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (e == std::string::npos) break;
    p = e;
  }
  return n;
}

bool tf_is_header(const std::string &text) {
  return !text.empty() && text[0] != ' ' && text[0] != '\t';
}

int tf_get_stage_size(FILE *fp, tf_counts *counts, tf_line *last) {
  enum { NONE, PERIODS, ROWS, COLS, STOCH } section = NONE;
  tf_line line;
  std::string f[3];
  int rc = 0;
  for (tf_get_line(fp, &line); !line.eof; tf_get_line(fp, &line)) {
    const int nf = tf_get_tokens(line.text, f);
    if (tf_is_header(line.text)) {
      if (f[0] == "PERIODS") {
        section = PERIODS;
        counts->explicit_form = f[1] == "EXPLICIT";
      } else if (f[0] == "ROWS" || f[0] == "COLUMNS" || f[0] == "COLS") {
        if (!counts->explicit_form) {
          rc = ZQERR_SP_TIME_FILE_MODEL_ERROR;
          break;
        }
        section = f[0] == "ROWS" ? ROWS : COLS;
      } else if (f[0] == "SPARS" || f[0] == "SVARS") {
        section = STOCH;
      } else {
        section = NONE;
      }
      continue;
    }
    if (section == PERIODS) ++counts->periods;
    if (section == ROWS && nf >= 2) ++counts->rows;
    if (section == COLS && nf >= 2) ++counts->cols;
    if (section == STOCH) ++counts->stoch;
  }
  if (last) *last = line;
  std::rewind(fp);
  return rc;
}
