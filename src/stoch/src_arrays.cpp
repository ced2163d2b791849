// Text pieces shared by the source writers: comment lines, arrays and
// strings in the form of each language (C arrays closed by a sentinel
// element, VB arrays with line continuations and one more element -1, Lua
// tables; characters as a C array or a VB or Lua string).
#include "stoch/src_arrays.h"

#include <string>

namespace src_text {

namespace {

constexpr int kLuaCharsPerLine = 12;  // characters of a Lua string before a break
constexpr double kSentinel = -1.0;  // closing element of the VB arrays

void line_break(const Out &o, int k) {
  if ((k + 1) % kSrcPerLine == 0) o.put("\n   ", " _\n   ", "\n   ");
}

void open_array(const Out &o, const char *ctype, const char *vbtype, const char *name) {
  if (o.lang == Lang::C)
    std::fprintf(o.fp, "\n  %s  %s[]= \n  {\n   ", ctype, name);
  else if (o.lang == Lang::VB)
    std::fprintf(o.fp, "\n  Dim  %s as %s() = new %s() _\n  { _\n   ", name, vbtype, vbtype);
  else
    std::fprintf(o.fp, "\n  local  %s= \n  {\n   ", name);
}

}  // namespace

void comment(const Out &o, const char *c_text) {
  std::string s(c_text);
  const char mark = o.lang == Lang::C ? '/' : o.lang == Lang::VB ? '\'' : '-';
  for (size_t k = s[0] == '\n' ? 1 : 0; k < s.size() && s[k] == '/'; ++k) s[k] = mark;
  std::fputs(s.c_str(), o.fp);
}

void doubles(const Out &o, const char *name, const double *v, int n, const char *c_end) {
  if (o.lang == Lang::VB && !v) return;
  open_array(o, "double", "Double", name);
  const char *fmt = o.pick(" %.16g, ", " %14.7g, ", " %.16g, ");
  for (int k = 0; v && k < n; ++k) {
    std::fprintf(o.fp, fmt, v[k]);
    line_break(o, k);
  }
  if (o.lang == Lang::C)
    std::fputs(c_end, o.fp);
  else if (o.lang == Lang::VB)
    std::fprintf(o.fp, " %14.7g _\n  }\n", kSentinel);
  else
    std::fputs("  \n  };\n", o.fp);
}

void ints(const Out &o, const char *name, const int *v, int n) {
  if (o.lang == Lang::VB && !v) return;
  open_array(o, "int", "Integer", name);
  const char *fmt = o.pick(" %12d, ", " %14d, ", " %12d, ");
  for (int k = 0; v && k < n; ++k) {
    std::fprintf(o.fp, fmt, v[k]);
    line_break(o, k);
  }
  if (o.lang == Lang::C)
    std::fputs("  -1\n  };\n", o.fp);
  else if (o.lang == Lang::VB)
    std::fprintf(o.fp, " %14d _\n  }\n", -1);
  else
    std::fputs("  \n  };\n", o.fp);
}

void chars(const Out &o, const char *name, const char *v, int n, const char *c_end) {
  if (o.lang == Lang::C) {
    open_array(o, "char", "Char", name);
    for (int k = 0; v && k < n; ++k) {
      std::fprintf(o.fp, " '%c', ", v[k]);
      line_break(o, k);
    }
    std::fputs(c_end, o.fp);
    return;
  }
  if (o.lang == Lang::VB) {
    if (!v) return;
    std::fprintf(o.fp, "\n  Dim  %s as String", name);
    std::fprintf(o.fp, "\n  %s = _\n      \"", name);
    for (int k = 0; k < n; ++k) {
      std::fputc(v[k], o.fp);
      if ((k + 1) % kSrcPerLine == 0) std::fputs("\" + _\n      \"", o.fp);
    }
    std::fputs("\" \n", o.fp);
    return;
  }
  std::fprintf(o.fp, "\n  local  %s= \n   \"", name);
  for (int k = 0; v && k < n; ++k) {
    std::fputc(v[k], o.fp);
    if ((k + 1) % kLuaCharsPerLine == 0) std::fputs("\"..\n   \"", o.fp);
  }
  std::fputs("\"\n\n", o.fp);
}


void vb_char_array(FILE *fp, const char *name, const char *v, int n) {
  std::fprintf(fp, "\n  Dim  %s as Char() = new Char() _\n  { _\n   ", name);
  for (int k = 0; k < n; ++k) {
    std::fprintf(fp, " \"%c\", ", v[k]);
    if ((k + 1) % kSrcPerLine == 0) std::fputs(" _\n   ", fp);
  }
  std::fprintf(fp, " \"%c\" _\n  }\n", '0');
}

}  // namespace src_text
