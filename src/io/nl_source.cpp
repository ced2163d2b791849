// The byte source of the AMPL NL reader: text values are read field by
// field inside the current line, binary values as little-endian 4-byte
// integers and 8-byte reals.
#include <cstdlib>
#include <cstring>

#include "io/nl_model.h"

// A successful read moves the cursor `at` past what it took, so calls must follow the order of the
// input. Text numbers go through text_field, which stops at a line end or '#'; end_line then steps
// to the next line.
bool NlSource::text_field() {
  while (at < data.size() && (data[at] == ' ' || data[at] == '\t')) ++at;
  return at < data.size() && data[at] != '\n' && data[at] != '\r' && data[at] != '#';
}

void NlSource::end_line() {
  if (binary) return;
  while (at < data.size() && data[at] != '\n') ++at;
  if (at < data.size()) ++at;
}

bool NlSource::read_bytes(void *out, size_t n) {
  // Were `at` past the end, the unsigned subtraction would wrap to a huge value and pass the first
  // test; the second one catches that.
  if (data.size() - at < n || at > data.size()) return false;
  std::memcpy(out, data.data() + at, n);
  at += n;
  return true;
}

bool NlSource::read_int(long long *v) {
  if (binary) {
    int32_t x = 0;
    if (!read_bytes(&x, 4)) return false;
    *v = x;
    return true;
  }
  // strtoll skips line breaks itself, so without this test an empty field would take its number
  // from the next line.
  if (!text_field()) return false;
  const char *s = data.c_str() + at;
  char *end = nullptr;
  *v = std::strtoll(s, &end, 10);
  if (end == s) return false;
  at += static_cast<size_t>(end - s);
  return true;
}

bool NlSource::read_real(double *v) {
  if (binary) return read_bytes(v, 8);
  if (!text_field()) return false;
  const char *s = data.c_str() + at;
  char *end = nullptr;
  *v = std::strtod(s, &end);
  if (end == s) return false;
  at += static_cast<size_t>(end - s);
  return true;
}

bool NlSource::read_string(std::string *s) {
  if (binary) {
    int32_t n = 0;
    if (!read_bytes(&n, 4) || n < 0 || static_cast<size_t>(n) > data.size() - at) return false;
    s->assign(data, at, static_cast<size_t>(n));
    at += static_cast<size_t>(n);
    return true;
  }
  // The result is ignored because an empty text is a valid string.
  text_field();
  const size_t b = at;
  while (at < data.size() && data[at] != '\n') ++at;
  s->assign(data, b, at - b);
  return true;
}
